#include "test_support.h"

#include "app_globals.h"
#include "dkv_dev_info.h"
#include "drop_shadow_widget.h"
#include "floating_window.h"
#include "mainview_video_widget.h"
#include "page_turn_manager.h"
#include "prompt_waiting_dlg.h"
#include "push_button.h"
#include "qline_edit_password.h"
#include "qnvr_web_message_box.h"
#include "skin_utils.h"
#include "t_action_widget.h"
#include "t_widget_action.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QSet>
#include <QSignalSpy>
#include <QTimer>

class TestSharedWidgets : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { appRootDir = vantora::test::builtSkinDir(); }

    // --- skins and screens -------------------------------------------------------------
    void buttonSkinRules_data()
    {
        QTest::addColumn<int>("folder");
        QTest::addColumn<QString>("checked");
        QTest::addColumn<QString>("disabled");
        QTest::addColumn<QString>("expected");
        const QString mw = appRootDir + "/Skin/Default/MainWinodw/";
        QTest::newRow("main window folder, all five")
            << 1 << "c.png" << "d.png"
            << QString("QPushButton {border-image:url(%1n.png); font-size:12pt;}"
                       "QPushButton:hover:pressed {border-image:url(%1p.png);}"
                       "QPushButton:hover:!pressed:!checked {border-image:url(%1h.png);}"
                       "QPushButton:checked {border-image:url(%1c.png);}"
                       "QPushButton:disabled{border-image:url(%1d.png);}").arg(mw);
        const QString bare = "QPushButton {border-image:url(n.png); font-size:12pt;}"
                             "QPushButton:hover:pressed {border-image:url(p.png);}"
                             "QPushButton:hover:!pressed:!checked {border-image:url(h.png);}"
                             "QPushButton:checked {border-image:url(p.png);}";
        QTest::newRow("folder 4 bare, checked falls back to pressed") << 4 << "" << "" << bare;
        QTest::newRow("folder -1 bare") << -1 << "" << "" << bare;
    }
    void buttonSkinRules()
    {
        QFETCH(int, folder);
        QFETCH(QString, checked);
        QFETCH(QString, disabled);
        QFETCH(QString, expected);
        QPushButton b;
        b.setFocusPolicy(Qt::StrongFocus);
        setButtonSkin(&b, folder, "n.png", "p.png", "h.png", checked, disabled);
        QCOMPARE(b.styleSheet(), expected);
        QCOMPARE(b.focusPolicy(), Qt::NoFocus);
        setButtonSkin(nullptr, folder, "n.png", "p.png", "h.png");   // no crash
    }

    void searchEditAndFont()
    {
        QLineEdit e;
        setSearchEditStyle(&e, "Search");
        QCOMPARE(e.placeholderText(), QString("Search"));
        QCOMPARE(e.actions().size(), 1);
        setSearchEditStyle(nullptr, "x");

        QLabel l;
        setWidgetFont(&l, QColor(10, 20, 30), 17);
        QCOMPARE(l.font().pixelSize(), 17);
        QCOMPARE(l.font().weight(), 75);
        QCOMPARE(l.palette().color(QPalette::Inactive, QPalette::WindowText), QColor(10, 20, 30));
        setWidgetFont(nullptr, Qt::red, 10);
    }

    void screenGeometry()
    {
        QScreen *primary = QGuiApplication::primaryScreen();
        QVERIFY(primary);
        const QPoint inside = primary->geometry().center();
        QCOMPARE(screenGeometryAt(inside), primary->geometry());
        QCOMPARE(screenIndexAt(inside), 0);
        const QPoint outside(-100000, -100000);
        QVERIFY(screenGeometryAt(outside).isNull());
        QCOMPARE(screenIndexAt(outside), -1);
        QCOMPARE(primaryScreenWidth(), primary->geometry().width());
        QCOMPARE(availableDesktopWidth(), primary->availableGeometry().width());
    }

    // --- dialog base and message box ---------------------------------------------------
    void dragOnlyWithLeftButton()
    {
        DropShadowWidget w;
        w.resize(200, 100);
        w.move(100, 100);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QPoint start = w.pos();
        QTest::mousePress(&w, Qt::RightButton, Qt::NoModifier, QPoint(50, 50));
        QMouseEvent move(QEvent::MouseMove, QPoint(80, 80), w.mapToGlobal(QPoint(80, 80)),
                         Qt::NoButton, Qt::RightButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &move);
        QCOMPARE(w.pos(), start);
        QVERIFY(!w.isDragging());
        QTest::mouseRelease(&w, Qt::RightButton, Qt::NoModifier, QPoint(80, 80));

        QTest::mousePress(&w, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
        QVERIFY(w.isDragging());
        QMouseEvent drag(QEvent::MouseMove, QPoint(80, 70), w.mapToGlobal(QPoint(80, 70)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &drag);
        QCOMPARE(w.pos(), start + QPoint(30, 20));
        QTest::mouseRelease(&w, Qt::LeftButton, Qt::NoModifier, QPoint(80, 70));
        QVERIFY(!w.isDragging());
        QCOMPARE(w.windowFlags() & Qt::FramelessWindowHint, Qt::FramelessWindowHint);
    }

    void messageBoxResetsOnEveryClose()
    {
        QNvrWebMessageBox box;
        QVERIFY(!box.isCancelVisible());
        QVERIFY(box.text().isEmpty());
        box.setCancelVisible(true);
        box.setText(QString(60, QLatin1Char('x')));
        box.show();
        QVERIFY(box.width() > 188);
        box.setText("short");
        box.close();
        QCOMPARE(box.width(), 188);
        QVERIFY(box.height() <= qMax(50, box.minimumSizeHint().height()));
        QVERIFY(!box.isCancelVisible());
    }

    void messageBoxResults_data()
    {
        QTest::addColumn<int>("how");   // 0 OK, 1 Cancel, 2 title-bar close
        QTest::addColumn<int>("result");
        QTest::newRow("ok") << 0 << 1;
        QTest::newRow("cancel") << 1 << 0;
        QTest::newRow("title bar close") << 2 << 0;
    }
    void messageBoxResults()
    {
        QFETCH(int, how);
        QFETCH(int, result);
        QNvrWebMessageBox box;
        box.setCancelVisible(true);
        box.setText("Delete?");
        QTimer::singleShot(50, &box, [&] {
            if (how == 0) box.onbtnOkClicked();
            else if (how == 1) box.onbtnCancleClicked();
            else box.close();
        });
        QCOMPARE(box.exec(), result);
        QVERIFY(!box.isCancelVisible());
        // back to 188 by 50, as far as the layout lets a visible box shrink
        QCOMPARE(box.width(), 188);
        QVERIFY(box.height() <= qMax(50, box.minimumSizeHint().height()));
    }

    void messageBoxCentredOnCursorScreen()
    {
        QNvrWebMessageBox box;
        box.setText("Centred");
        box.show();
        QScreen *screen = QGuiApplication::primaryScreen();
        const QRect avail = screen->availableGeometry();
        QCOMPARE(box.pos(), QPoint(avail.left() + (avail.width() - box.width()) / 2,
                                   avail.top() + (avail.height() - box.height()) / 2));
        box.move(5, 5);
        box.show();   // already visible: not placed again
        QCOMPARE(box.pos(), QPoint(5, 5));
    }

    // --- image button --------------------------------------------------------------------
    void imageButtonClicks()
    {
        PushButton b;
        b.resize(75, 23);
        b.setImagePath(vantora::test::binDir() + "/Skin/Default/MainWinodw/mw_button");
        b.setButtonText("Save");
        QCOMPARE(b.text(), QString("Save"));
        b.show();
        QSignalSpy clicked(&b, &QPushButton::clicked);

        QTest::mouseClick(&b, Qt::RightButton);
        QCOMPARE(clicked.count(), 0);
        QCOMPARE(b.visualState(), int(PushButton::Normal));

        QTest::mousePress(&b, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        QCOMPARE(b.visualState(), int(PushButton::Pressed));
        QTest::mouseRelease(&b, Qt::LeftButton, Qt::NoModifier, QPoint(200, 10));
        QCOMPARE(clicked.count(), 0);
        QCOMPARE(b.visualState(), int(PushButton::Pressed));

        QTest::mouseRelease(&b, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(clicked.first().first().toBool(), false);
        QCOMPARE(b.visualState(), int(PushButton::Hovered));
    }

    void imageButtonHoverUsesTwin()
    {
        PushButton b;
        b.resize(75, 23);
        b.setImagePath(vantora::test::binDir() + "/Skin/Default/MainWinodw/mw_button");
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(&b, &enter);
        QVERIFY(b.currentImageFile().endsWith("mw_buttonA.png"));
        const QImage shown = b.grab().toImage();
        const QImage twin = QImage(b.currentImageFile()).scaled(75, 23);
        QVERIFY(!twin.isNull());
        QCOMPARE(shown.pixelColor(37, 12).rgb(), twin.pixelColor(37, 12).rgb());
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&b, &leave);
        QVERIFY(b.currentImageFile().endsWith("mw_button.png"));
        QVERIFY(b.grab().toImage().pixelColor(37, 12).rgb() != twin.pixelColor(37, 12).rgb());
    }

    // --- waiting prompt ----------------------------------------------------------------
    void waitingPromptLimits_data()
    {
        QTest::addColumn<int>("timeout");
        QTest::addColumn<int>("limit");
        QTest::newRow("30 s") << 30000 << 100;
        QTest::newRow("10 s") << 10000 << 33;
        QTest::newRow("below one tick") << 200 << 0;
    }
    void waitingPromptLimits()
    {
        QFETCH(int, timeout);
        QFETCH(int, limit);
        PromptWaiting_Dlg dlg;
        dlg.startWaiting(nullptr, timeout);
        QCOMPARE(dlg.tickLimit(), limit);
        QCOMPARE(dlg.size(), QSize(312, 112));
        QVERIFY(dlg.movie() && dlg.movie()->isValid());
    }

    void waitingPromptOutcomes()
    {
        PromptWaiting_Dlg dlg;
        QElapsedTimer t;

        t.start();
        dlg.startWaiting(nullptr, 900);
        QCOMPARE(dlg.exec(), int(QDialog::Rejected));
        QVERIFY2(t.elapsed() >= 850, qPrintable(QString::number(t.elapsed())));

        DKV_DEV_INFO online;
        online.iOnlineState = 1;
        t.restart();
        dlg.startWaiting(&online, 30000);   // reused dialog: a fresh wait
        QCOMPARE(dlg.exec(), int(QDialog::Accepted));
        QVERIFY(t.elapsed() < 2000);

        DKV_DEV_INFO offline;
        offline.iOnlineState = 0;
        QTimer::singleShot(700, [&] { offline.iOnlineState = 1; });
        t.restart();
        dlg.startWaiting(&offline, 30000);
        QCOMPARE(dlg.exec(), int(QDialog::Accepted));
        QVERIFY(t.elapsed() >= 650 && t.elapsed() < 3000);

        t.restart();
        dlg.startWaiting(nullptr, 100);   // limit 0: the first tick rejects
        QCOMPARE(dlg.exec(), int(QDialog::Rejected));
        QVERIFY(t.elapsed() >= 250);
    }

    // --- page-turn arithmetic ----------------------------------------------------------
    void pageTurnEverySize()
    {
        for (int size = 1; size <= 64; ++size) {
            PageTurnManager m;
            m.setPageSize(size);
            QCOMPARE(m.pageSize(), size);
            QCOMPARE(m.pageCount(), (64 + size - 1) / size);
            QSet<int> seen;
            for (int page = 1; page <= m.pageCount(); ++page) {
                const QList<int> items = m.pageItems(page);
                QVERIFY(!items.isEmpty() && items.size() <= size);
                for (int i : items) {
                    QVERIFY(!seen.contains(i));
                    seen.insert(i);
                    QCOMPARE(m.pageOfItem(i), page);
                }
            }
            QCOMPARE(seen.size(), 64);
            QVERIFY(m.pageItems(0).isEmpty());
            QVERIFY(m.pageItems(m.pageCount() + 1).isEmpty());
        }
    }

    void pageTurnEdges()
    {
        PageTurnManager m;
        QSignalSpy spy(&m, &PageTurnManager::signalUpdatePageInfo);
        QCOMPARE(m.pageCount(), 8);
        QCOMPARE(m.pageItems(8), QList<int>{63});
        QVERIFY(m.previousPageItems().isEmpty());
        QCOMPARE(m.nextPageItems().first(), 9);
        m.setPageSize(0);
        m.setPageSize(65);
        QCOMPARE(m.pageSize(), 9);

        m.setCurrentPage(0);
        m.setCurrentPage(9);
        QCOMPARE(spy.count(), 0);
        m.setCurrentPage(8);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.last(), QList<QVariant>({8, 8}));
        QVERIFY(m.nextPageItems().isEmpty());
        QVERIFY(!m.hasNextPage() && m.hasPreviousPage());
        m.setCurrentPage(8);   // the current page again still reports
        QCOMPARE(spy.count(), 2);

        m.setPageSize(16);
        QCOMPARE(m.currentPage(), 4);
        QCOMPARE(m.currentPageItems().first(), 48);
        QCOMPARE(spy.count(), 2);
        QCOMPARE(m.pageOfItem(64), -1);
        QCOMPARE(m.pageOfItem(-1), -1);
        m.setPageSize(64);
        QCOMPARE(m.pageCount(), 1);
        QCOMPARE(m.currentPage(), 1);
    }

    // --- floating window ---------------------------------------------------------------
    void floatingWindowThrottlesRelayout()
    {
        MainviewVideoWidget grid;
        FloatingWindow w(&grid);
        const int base = grid.relayoutCount();
        QElapsedTimer t;
        t.start();
        int sent = 0;
        while (t.elapsed() < 300 || sent <= 30) {   // a grid of 64 panes lays out slower
            QResizeEvent ev(QSize(840 + sent, 448), QSize(840, 448));
            QCoreApplication::sendEvent(&w, &ev);
            ++sent;
            QTest::qWait(5);
        }
        const qint64 lastEvent = t.elapsed();
        QTRY_VERIFY_WITH_TIMEOUT(w.isRelayoutArmed(), 500);
        const int relayouts = grid.relayoutCount() - base;
        QVERIFY2(sent > 30, qPrintable(QString::number(sent)));
        // at most one per 50 ms window, plus the one after the last event
        QVERIFY2(relayouts >= 1 && relayouts <= int(lastEvent / 50) + 2,
                 qPrintable(QString("%1 relayouts for %2 events").arg(relayouts).arg(sent)));
        QVERIFY(!grid.isFullScreenLayout());

        FloatingWindow empty(nullptr);
        QMoveEvent mv(QPoint(1, 1), QPoint(0, 0));
        QCoreApplication::sendEvent(&empty, &mv);
        QTRY_VERIFY(empty.isRelayoutArmed());
    }

    void floatingWindowCloseSignalsOnce()
    {
        FloatingWindow w(nullptr);
        QSignalSpy spy(&w, &FloatingWindow::sigShowNormal);
        w.show();
        w.close();
        QCOMPARE(spy.count(), 1);
        QVERIFY(!w.isVisible());
        QCOMPARE(w.windowTitle(), QString("Vantora - Floating Window"));
    }

    // --- password edit -----------------------------------------------------------------
    void passwordEditKeepsCurrentDirectory()
    {
        vantora::test::TempProgramDir elsewhere;
        const QString before = QDir::currentPath();
        QDir::setCurrent(elsewhere.path());
        QLineEditPassword edit;
        QCOMPARE(QDir::currentPath(), QDir(elsewhere.path()).canonicalPath());
        QDir::setCurrent(before);
        // the style sheet came from the program directory, with absolute image paths
        QVERIFY(edit.styleSheet().contains(appRootDir + "/Skin/Default/Login/pwd_eye_close.png"));

        edit.setText("secret");
        QCOMPARE(edit.echoMode(), QLineEdit::Password);
        edit.eyeButton()->click();
        QCOMPARE(edit.echoMode(), QLineEdit::Normal);
        edit.eyeButton()->click();
        QCOMPARE(edit.echoMode(), QLineEdit::Password);
        QCOMPARE(edit.text(), QString("secret"));
    }

    void passwordEditWithoutStyleFile()
    {
        vantora::test::TempProgramDir dir;
        const QString saved = appRootDir;
        appRootDir = dir.path();
        QLineEditPassword edit;
        appRootDir = saved;
        QVERIFY(edit.styleSheet().isEmpty());
        QVERIFY(edit.eyeButton()->isCheckable());
    }

    // --- menu action widget ------------------------------------------------------------
    void actionWidgetClicks()
    {
        QWidget parent;
        TWidgetAction checkable("Boot Automatic", &parent);
        checkable.setCheckable(true);
        QSignalSpy triggered(&checkable, &QAction::triggered);
        TActionWidget *w = checkable.actionWidget();
        QLabel *label = w->findChild<QLabel *>("label");
        QVERIFY(label);
        QCOMPARE(label->text(), QString("Boot Automatic"));
        QVERIFY(!w->isMarkVisible());

        QTest::mousePress(label, Qt::LeftButton);
        QVERIFY(checkable.isChecked() && w->isMarkVisible());
        QTest::mouseRelease(label, Qt::LeftButton);
        QTest::mousePress(label, Qt::LeftButton);
        QVERIFY(!checkable.isChecked() && !w->isMarkVisible());
        QCOMPARE(triggered.count(), 2);

        TWidgetAction plain("Lock screen", &parent);
        QSignalSpy plainTriggered(&plain, &QAction::triggered);
        QCheckBox *box = plain.actionWidget()->findChild<QCheckBox *>("checkBox");
        QTest::mousePress(box, Qt::LeftButton);
        QVERIFY(!plain.isChecked());
        QCOMPARE(plainTriggered.count(), 1);
        plain.setChecked(true);
        QVERIFY(plain.actionWidget()->isMarkVisible());
    }
};

VANTORA_TEST_MAIN(TestSharedWidgets)
#include "tst_shared_widgets.moc"
