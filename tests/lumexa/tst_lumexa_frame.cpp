// The main window's own frame: the press regions, moving by the title bar, resizing by
// edges and corners within 660 x 671, the maximised state and the placing on the screen
// (run under Xvfb on 1366 x 728 and 1024 x 600 screens for the last).

#include "lumexa_fixture.h"

#include "video_wnd.h"

#include <QMouseEvent>
#include <QScreen>
#include <QSettings>

using namespace lumexatest;

namespace {

void mouse(QWidget *w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent e(type, pos, w->mapToGlobal(pos), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// One drag: press at `from`, one move to `to`, release there.
void drag(QWidget *w, QPoint from, QPoint to)
{
    mouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    mouse(w, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    mouse(w, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

} // namespace

class TestLumexaFrame : public QObject {
    Q_OBJECT

    struct Window {
        ToolDir dir;
        BoxWatcher boxes;
        std::unique_ptr<Lumexa> w;
        Window()
        {
            QSettings s(dir.path() + "/LumexoConfig.ini", QSettings::IniFormat);
            s.setValue("CONFIG/Language", 1);
            s.sync();
            g_autoLoadPending = false;
            // the font the tool gets on X: offscreen's default is larger, and the window
            // would widen for the button texts it no longer holds
            QApplication::setFont(QFont(QStringLiteral("Sans Serif"), 9));
            w.reset(new Lumexa);
            w->driveTimer()->stop();
            w->show();
        }
    };

private slots:
    void pressRegions()
    {
        if (!qEnvironmentVariableIsEmpty("VANTORA_PLACE_EXPECT"))
            QSKIP("placing run only");
        Window win;
        Lumexa *w = win.w.get();
        QCOMPARE(w->size(), QSize(660, 701));
        const QRect *r = w->edgeRects();
        QCOMPARE(r[0], QRect(QPoint(0, 5), QPoint(4, 695)));
        QCOMPARE(r[7], QRect(QPoint(655, 696), QPoint(659, 700)));
        // which region a press takes: (2, 2) top-left, (2, 10) left, (10, 10) the title
        const struct { QPoint at; int flag; bool dragging; } presses[] = {
            {{2, 2}, 4, false}, {{2, 10}, 0, false}, {{10, 10}, -1, true}, {{657, 2}, 6, false},
            {{300, 698}, 3, false}, {{300, 300}, -1, false},
        };
        for (const auto &p : presses) {
            mouse(w, QEvent::MouseButtonPress, p.at, Qt::LeftButton, Qt::LeftButton);
            for (int i = 0; i < 8; ++i)
                QCOMPARE(w->edgeFlags()[i], i == p.flag);
            QCOMPARE(w->isDragging(), p.dragging);
            mouse(w, QEvent::MouseButtonRelease, p.at, Qt::LeftButton, Qt::NoButton);
            QVERIFY(!w->isDragging());
        }
        // the cursor follows the region under the pointer
        const struct { QPoint at; Qt::CursorShape shape; } cursors[] = {
            {{2, 300}, Qt::SizeHorCursor}, {{300, 2}, Qt::SizeVerCursor}, {{2, 2}, Qt::SizeFDiagCursor},
            {{657, 2}, Qt::SizeBDiagCursor}, {{300, 300}, Qt::ArrowCursor},
        };
        for (const auto &c : cursors) {
            mouse(w, QEvent::MouseMove, c.at, Qt::NoButton, Qt::NoButton);
            QCOMPARE(w->cursor().shape(), c.shape);
        }
    }

    void resizeLimits()
    {
        if (!qEnvironmentVariableIsEmpty("VANTORA_PLACE_EXPECT"))
            QSKIP("placing run only");
        Window win;
        Lumexa *w = win.w.get();
        w->setGeometry(50, 40, 700, 701);
        QTRY_COMPARE(w->size(), QSize(700, 701));
        // the left edge: 659 is refused, 660 applied (the window moves right by dx)
        drag(w, {2, 300}, {43, 300});
        QCOMPARE(w->geometry(), QRect(50, 40, 700, 701));
        drag(w, {2, 300}, {42, 300});
        QTRY_COMPARE(w->geometry(), QRect(90, 40, 660, 701));
        // the bottom edge: 670 is refused, 671 applied
        drag(w, {300, 698}, {300, 667});
        QCOMPARE(w->height(), 701);
        drag(w, {300, 698}, {300, 668});
        QTRY_COMPARE(w->geometry(), QRect(90, 40, 660, 671));
        // widening again, and the player follows the layout
        drag(w, {657, 300}, {757, 300});
        QTRY_COMPARE(w->width(), 760);
        QCOMPARE(w->videoWnd()->width(), 750);
        // placed again (a card loaded), it keeps the size the drag gave
        w->PlaceWindow();
        QTRY_COMPARE(w->size(), QSize(760, 671));
        w->move(90, 40);
        // the top-right corner inward past the width limit: only the top moves
        drag(w, {757, 2}, {600, -28});
        QTRY_COMPARE(w->geometry(), QRect(90, 10, 760, 701));
    }

    void maximised()
    {
        if (!qEnvironmentVariableIsEmpty("VANTORA_PLACE_EXPECT"))
            QSKIP("placing run only");
        Window win;
        Lumexa *w = win.w.get();
        QVERIFY(QMetaObject::invokeMethod(w, "On_m_btn_maximize_Clicked"));
        QVERIFY(w->isMaximizedState());
        QTRY_VERIFY(w->width() > 0);
        const QRect g = w->geometry();
        // no resize from an edge and the arrow over it
        drag(w, {2, 300}, {60, 300});
        QCOMPARE(w->size(), g.size());
        mouse(w, QEvent::MouseMove, {2, 300}, Qt::NoButton, Qt::NoButton);
        QCOMPARE(w->cursor().shape(), Qt::ArrowCursor);
        // the title bar still moves it
        const QPoint before = w->pos();
        drag(w, {100, 10}, {130, 25});
        QTRY_COMPARE(w->pos(), before + QPoint(30, 15));
        QVERIFY(QMetaObject::invokeMethod(w, "On_m_btn_maximize_Clicked"));
        QVERIFY(!w->isMaximizedState());
    }

    void placing()
    {
        // "x,y,warning" on the screen this run has
        const QStringList expect = qEnvironmentVariable("VANTORA_PLACE_EXPECT").split(',');
        if (expect.size() != 3)
            QSKIP("needs a screen of a known size (run under Xvfb)");
        Window win;
        QTest::qWait(200);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(win.w->size(), QSize(660, 701));
        QCOMPARE(win.w->geometry().topLeft() - area.topLeft(), QPoint(expect[0].toInt(), expect[1].toInt()));
        const QString warning = "The current resolution is too low, and the software interface is not fully displayed";
        QCOMPARE(win.boxes.saw(warning), expect[2] == "1");
        QCOMPARE(win.w->videoWnd()->geometry(), QRect(5, 30, 650, 411));
    }
};

VANTORA_TEST_MAIN(TestLumexaFrame)
#include "tst_lumexa_frame.moc"
