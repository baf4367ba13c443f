// The playback cells of both families on a real X server: the reminder over the bound
// player's state, the purchase request, the idle-monitor rule, the record-status strip,
// the digital zoom of the Direct3D cell by wheel steps and on the presented picture, and
// the Direct3D cell's floating overlays, shown only while the cell is on top.

#include "playback_render_fixture.h"

#include "combo_remind_widget.h"
#include "d3d9_window.h"
#include "error_texts.h"
#include "global.h"
#include "mouse_monitor.h"
#include "opengl_render.h"
#include "socket_log_manager.h"
#include "test_support.h"
#include "video_record_status.h"
#include "video_widget.h"
#include "video_widget_d3d.h"

#include <QLabel>
#include <QGridLayout>
#include <QLoggingCategory>
#include <QScreen>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

using vantora::test::waitFor;

namespace {

constexpr int kW = 320, kH = 240;

class D3DCell : public VideoWidget_D3D
{
public:
    using VideoWidget_D3D::VideoWidget_D3D;
    QImage presented() const { return d3d9PresentedImage(m_hwnd); }
    QRectF zoomRect()
    {
        QMutexLocker lock(&m_zoomMutex);
        return m_zoomRect;
    }
    double zoomFactor()
    {
        QMutexLocker lock(&m_zoomMutex);
        return m_zoomFactor;
    }
};

// A cell of either family behind one face.
struct AnyCell {
    QWidget window;
    VideoWidget *gl = nullptr;
    D3DCell *d3d = nullptr;

    explicit AnyCell(bool direct3d)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        if (direct3d)
            d3d = new D3DCell(&window);
        else
            gl = new VideoWidget(&window);
        widget()->setFixedSize(kW, kH);
        layout->addWidget(widget());
    }
    QWidget *widget() const { return gl ? static_cast<QWidget *>(gl) : d3d; }
    bool show()
    {
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }
    void setDevId(const std::string &id) { gl ? gl->setDevId(id) : d3d->setDevId(id); }
    void setStopped(bool on) { gl ? gl->setStopped(on) : d3d->setStopped(on); }
    ComboRemindWidget *remind() const { return gl ? gl->remindWidget() : d3d->remindWidget(); }
    QLabel *monitor() const { return gl ? gl->monitorLabel() : d3d->monitorLabel(); }
    VideoRecordStatus *strip() const { return gl ? gl->recordStatusStrip() : d3d->recordStatusStrip(); }
    void showMonitorMessage(const QString &t) { gl ? gl->showMonitorMessage(t) : d3d->showMonitorMessage(t); }
    void setRecordStatus(bool on) { gl ? gl->setRecordStatus(on) : d3d->setRecordStatus(on); }
    void setRecordTimePaused(bool on) { gl ? gl->setRecordTimePaused(on) : d3d->setRecordTimePaused(on); }
    bool needIdleMonitor() const { return gl ? gl->needIdleMonitor() : d3d->needIdleMonitor(); }
    void startIdleMonitor() { gl ? gl->startIdleMonitor() : d3d->startIdleMonitor(); }
    void repaint()
    {
        widget()->repaint();
        QCoreApplication::processEvents();
    }
};

PlayerDevicePtr cloudCamera(const QString &id)
{
    auto p = PlayerDevice::create();
    p->m_dev_id = id;
    p->m_kind = 2;
    p->m_online = 1;
    p->m_network_mode = 0;
    p->isTstCard = 0;
    p->m_dev_name = "Porch camera";
    p->m_dev_sn = "SNPORCH01";
    std::snprintf(p->m_login_addr, sizeof p->m_login_addr, "%s", qPrintable(id));
    return p;
}

// A frame whose luma rises with x: column c holds 16 + c * 200 / (w - 1).
TestFrame ramp(int w, int h)
{
    return TestFrame::make(w, h, true, 0, [w](int x, int) { return 16 + x * 200 / (w - 1); },
                           [](int, int) { return 128; }, [](int, int) { return 128; });
}

void wheel(QWidget *w, const QPoint &at, int delta)
{
    QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

} // namespace

class TestVideoWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules("default.debug=false");
        QString why;
        QVERIFY2(canMakeGlContext(&why), qPrintable(why));
    }
    void cleanup()
    {
        Global::instance()->removeAllDevices(true);
        Global::instance()->removeAllDevices(false);
    }
    void cleanupTestCase() { SocketLogManager::instance()->stop(); }

    // The reminder as a table over the player's state, on both families: the reason code
    // picks the text, the data plan offers the purchase by the computer-plan flag, and a
    // shown reminder is stored with the player and hides the monitor label.
    void reminder_data()
    {
        QTest::addColumn<bool>("direct3d");
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("code");   // 1: panel hidden
        QTest::addColumn<bool>("purchase");
        const struct {
            const char *state;
            int code;
            bool purchase;
        } rows[] = {
            {"plan blocked, computer plan", 0, true},
            {"plan blocked", 0, false},
            {"online asleep", -304, false},
            {"4G online asleep", -304, false},
            {"password refused, factory restored", -305, false},
            {"password refused", -301, false},
            {"online remote networking", -306, false},
            {"online", 1, false},
            {"offline camera", -302, false},
            {"offline recorder remote networking", -306, false},
            {"offline recorder", 1, false},
            {"not registered", 1, false},
        };
        for (bool d3d : {false, true})
            for (const auto &r : rows)
                QTest::newRow(qPrintable(QString("%1: %2").arg(d3d ? "D3D" : "GL", r.state)))
                    << d3d << QString(r.state) << r.code << r.purchase;
    }
    void reminder()
    {
        QFETCH(bool, direct3d);
        QFETCH(QString, state);
        QFETCH(int, code);
        QFETCH(bool, purchase);
        auto p = cloudCamera("100101");
        p->lastHeartTime = 1700000000000ull;
        p->remind = 2;
        p->m_is_owner = 1;
        if (state.startsWith("plan blocked")) {
            p->isTstCard = 1;
            p->comboType = 1;
            p->m_network_mode = 2;
            p->isLifeFree = state.contains("computer") ? 1 : 0;
        }
        if (state.contains("asleep"))
            p->m_feature = 8;
        if (state.startsWith("4G")) {
            p->m_online = 0;
            p->m_online_4g = 1;
        }
        if (state.startsWith("password")) {
            p->m_password_ok = false;
            p->factoryRestored = state.contains("factory");
        }
        if (state.contains("remote networking"))
            p->m_network_mode = 3;
        if (state.startsWith("offline"))
            p->m_online = 0;
        if (state.contains("recorder"))
            p->m_kind = 3;
        if (state != "not registered")
            Global::instance()->addRecordWndDevice(p, true);

        AnyCell cell(direct3d);
        QVERIFY(cell.show());
        cell.setDevId("100101");
        cell.setStopped(true);
        cell.showMonitorMessage("idle");
        cell.repaint();
        if (code == 1) {
            QVERIFY(cell.remind()->isHidden());
            QVERIFY(p->reminderText.isEmpty());
            return;
        }
        const QString text = code == 0 ? dataPlanStateText(2, 1, 1, purchase) : deviceErrorText(code, 1700000000000);
        QVERIFY(!text.isEmpty());
        QVERIFY(!cell.remind()->isHidden());
        QCOMPARE(cell.remind()->remindText(), text);
        QCOMPARE(cell.remind()->isPurchaseVisible(), purchase);
        QCOMPARE(p->reminderText, text);
        QVERIFY(cell.monitor()->isHidden());
        // centred in the cell and inside it
        const QRect g = cell.remind()->geometry();
        QVERIFY2(QRect(0, 0, kW, kH).contains(g), qPrintable(QString("%1,%2 %3x%4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height())));
        QVERIFY(std::abs(g.center().x() - kW / 2) <= 1 && std::abs(g.center().y() - kH / 2) <= 1);

        // a device that is not registered any more: the cell leaves the panel as it was
        Global::instance()->removeAllDevices(true);
        Global::instance()->removeAllDevices(false);
        p->reminderText.clear();
        cell.repaint();
        QVERIFY(!cell.remind()->isHidden());
        QVERIFY(p->reminderText.isEmpty());
        // starting the play hides it; a cell without a device hides it too
        cell.setStopped(false);
        QVERIFY(cell.remind()->isHidden());
        cell.remind()->show();
        cell.setDevId("");
        cell.repaint();
        QVERIFY(cell.remind()->isHidden());
    }

    // The purchase button asks the owner to open the purchase for the cell's device, with
    // the player's name and serial number; a device gone from the registry asks nothing.
    void purchase_data()
    {
        QTest::addColumn<bool>("direct3d");
        QTest::newRow("GL") << false;
        QTest::newRow("D3D") << true;
    }
    void purchase()
    {
        QFETCH(bool, direct3d);
        Global::instance()->addRecordWndDevice(cloudCamera("100102"), true);
        AnyCell cell(direct3d);
        cell.setDevId("100102");
        if (direct3d)
            cell.d3d->setViewIndex(2);
        else
            cell.gl->setViewIndex(2);
        QSignalSpy spy(cell.widget(), SIGNAL(signalPurchaseBtnClicked(int, QString, QString, QString)));
        emit cell.remind()->signalPurchaseBtnClicked();
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy[0], (QVariantList{2, QString("Porch camera"), QString("SNPORCH01"), QString("100102")}));
        Global::instance()->removeAllDevices(true);
        Global::instance()->removeAllDevices(false);
        emit cell.remind()->signalPurchaseBtnClicked();
        QCOMPARE(spy.size(), 1);
    }

    // Only a playing battery or 4G camera is watched for idleness (15 minutes); stopping
    // the cell takes it off the monitor.
    void idleMonitor_data()
    {
        QTest::addColumn<bool>("direct3d");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("playing");
        QTest::addColumn<bool>("watched");
        for (bool d3d : {false, true}) {
            const char *f = d3d ? "D3D" : "GL";
            QTest::newRow(qPrintable(QString("%1 battery playing").arg(f))) << d3d << "battery" << true << true;
            QTest::newRow(qPrintable(QString("%1 4G playing").arg(f))) << d3d << "4G" << true << true;
            QTest::newRow(qPrintable(QString("%1 mains camera playing").arg(f))) << d3d << "mains" << true << false;
            QTest::newRow(qPrintable(QString("%1 battery stopped").arg(f))) << d3d << "battery" << false << false;
            QTest::newRow(qPrintable(QString("%1 not registered").arg(f))) << d3d << "none" << true << false;
        }
    }
    void idleMonitor()
    {
        QFETCH(bool, direct3d);
        QFETCH(QString, kind);
        QFETCH(bool, playing);
        QFETCH(bool, watched);
        auto p = cloudCamera("100103");
        if (kind == "battery")
            p->m_feature = 2;
        if (kind == "4G")
            p->m_network_mode = 2;
        if (kind != "none")
            Global::instance()->addRecordWndDevice(p, true);
        AnyCell cell(direct3d);
        cell.setDevId("100103");
        cell.setStopped(!playing);
        QCOMPARE(cell.needIdleMonitor(), watched);
        cell.startIdleMonitor();
        QCOMPARE(MouseMonitor::instance()->isMonitoring(cell.widget()), watched);
        if (watched)
            QCOMPARE(MouseMonitor::instance()->idleTime(cell.widget()), 900000);
        cell.setStopped(true);
        QVERIFY(!MouseMonitor::instance()->isMonitoring(cell.widget()));
    }

    // The strip shows and counts while recording (not while its time is paused); the
    // Direct3D cell hides it with the record status off and stops its check.
    void recordStrip_data()
    {
        QTest::addColumn<bool>("direct3d");
        QTest::newRow("GL") << false;
        QTest::newRow("D3D") << true;
    }
    void recordStrip()
    {
        QFETCH(bool, direct3d);
        AnyCell cell(direct3d);
        QVERIFY(cell.show());
        if (direct3d)
            QVERIFY(waitFor([&] { return !cell.d3d->isCheckShownPending(); }));
        cell.setRecordStatus(true);
        VideoRecordStatus *strip = cell.strip();
        QVERIFY(waitFor([&] { return strip->isVisible(); }));
        QVERIFY(strip->isTimeVisible());
        const QString start = strip->timeText();
        QVERIFY(waitFor([&] { return strip->timeText() != start; }, 2500));
        if (direct3d) {
            // a window of its own over the cell's top edge, in screen coordinates
            QVERIFY(strip->isWindow());
            QCOMPARE(strip->geometry(), QRect(cell.d3d->mapToGlobal(QPoint(0, 3)), QSize(kW, 20)));
        } else {
            QCOMPARE(strip->geometry(), QRect(0, 3, kW, 20));
        }
        cell.setRecordTimePaused(true);
        const QString held = strip->timeText();
        QTest::qWait(1200);
        QCOMPARE(strip->timeText(), held);
        cell.setRecordTimePaused(false);
        QVERIFY(waitFor([&] { return strip->timeText() != held; }, 2500));

        if (direct3d) {
            // covered again: the check polls; record status off hides the strip and stops it
            cell.d3d->hide();
            QWidget cover;
            cover.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
            cover.setGeometry(QRect(cell.window.mapToGlobal(QPoint(kW / 2 - 20, kH / 2 - 20)), QSize(40, 40)));
            cover.show();
            QVERIFY(QTest::qWaitForWindowExposed(&cover));
            cell.d3d->show();
            QVERIFY(cell.d3d->isCheckShownPending());
            cell.setRecordStatus(false);
            QVERIFY(strip->isHidden());
            QVERIFY(!cell.d3d->isCheckShownPending());
        } else {
            cell.setRecordStatus(false);
            QVERIFY(!strip->isTimeVisible());
            QVERIFY(!strip->isTimerRunning());
        }
    }

    // The floating overlays of the Direct3D cell appear only once the cell is on top: a
    // window over the cell's centre keeps them hidden until it moves away; hiding the
    // cell hides them; they follow the cell when the owner moves it.
    void floatingOverlays()
    {
        AnyCell cell(true);
        D3DCell *c = cell.d3d;
        c->ctrlMessageLabel("Paused");
        c->showMonitorMessage("No operation for a long time");
        c->setRecordStatus(true);
        QVERIFY(cell.show());
        QVERIFY(waitFor([&] { return c->messageLabel()->isVisible(); }));
        QVERIFY(c->recordStatusStrip()->isVisible());
        QVERIFY(c->monitorLabel()->isVisible());
        QCOMPARE(c->messageLabel()->geometry(), QRect(c->mapToGlobal(QPoint(9, kH - 29)), QSize(100, 20)));
        // placed 100 above the bottom when shown, 90 by the layout that the check runs
        QCOMPARE(c->monitorLabel()->geometry(), QRect(c->mapToGlobal(QPoint(10, kH - 90)), QSize(kW - 20, 80)));

        c->hide();
        QVERIFY(c->messageLabel()->isHidden());
        QVERIFY(c->recordStatusStrip()->isHidden());
        QVERIFY(c->monitorLabel()->isHidden());

        QWidget cover;
        cover.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
        const QPoint centre = cell.window.mapToGlobal(QPoint(kW / 2, kH / 2));
        cover.setGeometry(centre.x() - 30, centre.y() - 30, 60, 60);
        cover.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cover));
        c->show();
        QTest::qWait(400);
        QVERIFY(c->isCheckShownPending());
        QVERIFY(c->messageLabel()->isHidden());
        QVERIFY(c->recordStatusStrip()->isHidden());
        QVERIFY(c->monitorLabel()->isHidden());

        cover.move(centre.x() + kW, centre.y());
        QVERIFY(waitFor([&] { return c->messageLabel()->isVisible(); }, 2000));
        QVERIFY(c->recordStatusStrip()->isVisible());
        QVERIFY(c->monitorLabel()->isVisible());
        QVERIFY(!c->isCheckShownPending());

        // the owner moved the window: the overlays follow when it says so
        cell.window.move(cell.window.pos() + QPoint(37, 11));
        QVERIFY(waitFor([&] { return c->recordStatusStrip()->pos() != c->mapToGlobal(QPoint(0, 3)); }));
        c->updateOverlaysIfVisible();
        QCOMPARE(c->recordStatusStrip()->pos(), c->mapToGlobal(QPoint(0, 3)));

        // hiding the monitor message clears it, so the next check does not show it again
        c->hideMonitorMessage();
        QVERIFY(c->monitorLabel()->text().isEmpty());
        c->slotCheckShown();
        QVERIFY(c->monitorLabel()->isHidden());
    }

    // Digital zoom by wheel steps: ten steps in stop at 1.9 with the tenth leaving the
    // rectangle; nine steps out give the full frame and 1.0 again; the presented picture
    // is the rectangle; a step out at x = 0 keeps the left edge and grows to the right,
    // moved back at the frame's right side; the end of the play resets the record.
    void digitalZoom()
    {
        AnyCell cell(true);
        D3DCell *c = cell.d3d;
        auto p = cloudCamera("100104");
        Global::instance()->addRecordWndDevice(p, true);
        c->setDevId("100104");
        c->setWindowKind(1);
        c->setDisplayMode(3);
        QVERIFY(cell.show());
        c->setStopped(false);
        const int fw = 640, fh = 480;
        const TestFrame f = ramp(fw, fh);
        QCOMPARE(c->inputFrame(&f.info, 1), 0);
        const QPoint mid(kW / 2, kH / 2);

        // zoom mode off or a stopped cell: the wheel does nothing
        wheel(c, mid, 120);
        QCOMPARE(c->zoomFactor(), 1.0);
        c->setZoomMode(true);
        QCOMPARE(c->cursor().shape(), Qt::CrossCursor);
        c->setStopped(true);
        wheel(c, mid, 120);
        QCOMPARE(c->zoomFactor(), 1.0);
        c->setStopped(false);
        QCOMPARE(c->inputFrame(&f.info, 1), 0);

        QRectF before;
        for (int i = 1; i <= 10; ++i) {
            if (i == 10)
                before = c->zoomRect();
            wheel(c, mid, 120);
        }
        QVERIFY2(std::abs(c->zoomFactor() - 1.9) < 1e-6, qPrintable(QString::number(c->zoomFactor())));
        QCOMPARE(c->zoomRect(), before);
        // each step in at the centre takes a twentieth of the frame off each side
        QVERIFY2(std::abs(before.left() - 9 * fw / 20.0) < 0.01, qPrintable(QString::number(before.left())));
        QVERIFY(std::abs(before.right() - (fw - 9 * fw / 20.0)) < 0.01);

        // the presented picture is the rectangle: its left column shows the frame's column at the left edge
        QCOMPARE(c->inputFrame(&f.info, 1), 0);
        const QImage shot = c->presented();
        const int expected = 16 + int(before.left()) * 200 / (fw - 1);
        const int seen = qGray(shot.pixel(3, kH / 2));
        QVERIFY2(std::abs(seen - expected) <= 12, qPrintable(QString("%1 vs %2").arg(seen).arg(expected)));
        const int right = qGray(shot.pixel(kW - 4, kH / 2));
        const int expectedRight = 16 + int(before.right()) * 200 / (fw - 1);
        QVERIFY2(std::abs(right - expectedRight) <= 12, qPrintable(QString("%1 vs %2").arg(right).arg(expectedRight)));

        for (int i = 0; i < 9; ++i)
            wheel(c, mid, -120);
        QCOMPARE(c->zoomFactor(), 1.0);
        QCOMPARE(c->zoomRect(), QRectF(0, 0, fw, fh));

        // in three times at the centre, out once with the cursor at x = 0
        for (int i = 0; i < 3; ++i)
            wheel(c, mid, 120);
        QRectF r = c->zoomRect();
        wheel(c, QPoint(0, kH / 2), -120);
        QRectF out = c->zoomRect();
        QCOMPARE(out.left(), r.left());
        QVERIFY(std::abs(out.right() - (r.right() + fw / 10.0)) < 0.01);
        // at the right edge: in with the cursor at the right, then out at x = 0 runs past
        // the frame's right side and is moved back
        c->setZoomMode(false);
        c->setZoomMode(true);
        c->recordStopVideo("100104", true, QString());
        QCOMPARE(c->zoomFactor(), 1.0);
        QVERIFY(c->zoomRect().isEmpty());
        wheel(c, QPoint(kW, kH / 2), 120);
        r = c->zoomRect();
        QCOMPARE(r.right(), double(fw));
        QVERIFY(std::abs(r.left() - fw / 10.0) < 0.01);
        wheel(c, QPoint(kW, kH / 2), 120);
        r = c->zoomRect();
        wheel(c, QPoint(0, kH / 2), -120);
        out = c->zoomRect();
        QCOMPARE(out.right(), double(fw));
        QVERIFY(std::abs(out.left() - (r.left() - fw / 10.0)) < 0.01);
        QCOMPARE(out.width(), r.width() + fw / 10.0);

        // leaving zoom mode in the local window restores the full frame
        c->setWindowKind(0);
        Global::instance()->addLocalReplayDevice(p, true);
        c->setZoomMode(false);
        QCOMPARE(c->cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(c->zoomFactor(), 1.0);
        QCOMPARE(c->zoomRect(), QRectF(0, 0, fw, fh));
        c->setStopped(true);
        Global::instance()->removeLocalReplayDevice(p);
    }

    // The OpenGL cell frames itself on every repaint: green while selected, black
    // otherwise, and a stopped cell is filled black inside the frame; alike drawn with GL
    // and presented on a raster child (where GL draws in software, VANTORA_LIVE_DRAWING).
    void openglBorder()
    {
        AnyCell cell(false);
        VideoWidget *c = cell.gl;
        QCOMPARE(c->softwarePresentation(), OpenglRender::softwarePresentationPreferred());
        QVERIFY(cell.show());
        QVERIFY(waitFor([&] { return c->isValid(); }));
        c->setStopped(false);
        const TestFrame f = TestFrame::solid(kW, kH, 200, 128, 128);
        c->inputFrame(&f.info, 1);
        auto grab = [&] {
            c->repaint();
            QTest::qWait(100);
            const QPoint at = c->mapToGlobal(QPoint(0, 0));
            return c->screen()->grabWindow(0, at.x(), at.y(), kW, kH).toImage();
        };
        c->setChecked(true);
        QImage shot = grab();
        // the frame's left and top lines, inside the cell
        for (const QPoint &p : {QPoint(0, kH / 2), QPoint(kW / 2, 0), QPoint(kW / 2, kH - 1)}) {
            const QColor edge = shot.pixelColor(p);
            QVERIFY2(edge.green() > 200 && edge.red() < 60, qPrintable(edge.name()));
        }
        QVERIFY(qGray(shot.pixel(kW / 2, kH / 2)) > 150);
        c->setChecked(false);
        shot = grab();
        QCOMPARE(shot.pixelColor(0, kH / 2), QColor(Qt::black));
        QVERIFY(qGray(shot.pixel(kW / 2, kH / 2)) > 150);
        c->setStopped(true);
        shot = grab();
        QCOMPARE(shot.pixelColor(kW / 2, kH / 2), QColor(Qt::black));
    }

    // Wide pictures in a 2 x 2 grid of playback cells, the first selected: the bands beside
    // each picture stay black at every repaint, with and without a new frame, and so does
    // the selected cell once stopped, while its green frame stays on its edge.
    void letterboxBandsStayBlack()
    {
        const int w = 838, h = 410;
        QWidget window;
        auto *grid = new QGridLayout(&window);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(2);
        QList<VideoWidget *> cells;
        for (int i = 0; i < 4; ++i) {
            auto *c = new VideoWidget(&window);
            c->setFixedSize(w, h);
            grid->addWidget(c, i / 2, i % 2);
            cells << c;
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(waitFor([&] { return cells[0]->isValid(); }));
        for (VideoWidget *c : cells)
            c->setStopped(false);
        cells[0]->setChecked(true);
        VideoWidget *c = cells[0];
        const TestFrame f = TestFrame::solid(1280, 720, 200, 128, 128);
        auto grab = [&] {
            QTest::qWait(100);
            const QPoint at = c->mapToGlobal(QPoint(0, 0));
            return c->screen()->grabWindow(0, at.x(), at.y(), w, h).toImage();
        };
        for (int round = 0; round < 3; ++round) {
            for (VideoWidget *cell : cells)
                cell->inputFrame(&f.info, 1);
            const QImage framed = grab();
            for (VideoWidget *cell : cells)
                cell->repaint();   // no new frame
            const QImage repainted = grab();
            for (const QImage &shot : {framed, repainted}) {
                QVERIFY(qGray(shot.pixel(w / 2, h / 2)) > 150);
                for (const QPoint &p : {QPoint(20, h / 2), QPoint(w - 20, h / 2), QPoint(10, 10)})
                    QVERIFY2(qGray(shot.pixel(p)) < 30, qPrintable(QString("round %1, %2,%3: %4").arg(round).arg(p.x())
                                                                    .arg(p.y()).arg(shot.pixelColor(p).name())));
                QVERIFY(shot.pixelColor(w / 2, 0).green() > 200);
            }
        }
        // stopped, the selected cell is black inside its green frame
        c->setStopped(true);
        c->repaint();
        const QImage stopped = grab();
        QVERIFY2(qGray(stopped.pixel(w / 2, h / 2)) < 30, qPrintable(stopped.pixelColor(w / 2, h / 2).name()));
        QVERIFY(stopped.pixelColor(w / 2, 0).green() > 200);
    }

    // A cell destroyed right after a resize: its deferred re-layout is dropped with it.
    void resizeThenDestroy()
    {
        for (bool d3d : {false, true}) {
            auto cell = std::make_unique<AnyCell>(d3d);
            QVERIFY(cell->show());
            cell->widget()->setFixedSize(kW + 40, kH + 20);
            QCoreApplication::processEvents();
            cell.reset();
            QTest::qWait(20);
        }
    }
};

QTEST_MAIN(TestVideoWidget)
#include "tst_video_widget.moc"
