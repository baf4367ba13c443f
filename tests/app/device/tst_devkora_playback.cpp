// The playback SDK facade end to end against devsim on loopback: live video and device
// recordings reach OpenGL playback cells through the stream callbacks and the decoder
// port pool. The time code burned into devsim's pictures is read back from the cells.

#include "../video/playback_render_fixture.h"

#include "app_globals.h"
#include "dev_sim.h"
#include "virtual_device.h"
#include "devkora.h"
#include "devkora_impl.h"
#include "global.h"
#include "low_multiple_manager.h"
#include "pattern_encoder.h"
#include "play_management.h"
#include "player_device.h"
#include "socket_log_manager.h"
#include "test_support.h"

#include <QDateTime>
#include <QDir>
#include <QHBoxLayout>
#include <QLoggingCategory>

using vantora::test::TempProgramDir;
using vantora::test::waitFor;

namespace {

constexpr int kW = 320, kH = 180;

DevSimConfig simConfig()
{
    DevSimConfig c;
    c.dataDir = DevSim::builtInDataDir();
    DeviceConfig cam;
    cam.name = "Playback Cam";
    cam.password = "pw7";
    cam.serial = "SIMPF100";
    cam.model = "IPC-S2";
    cam.main = {kW, kH, 25, 300000};
    cam.sub = {192, 108, 15, 100000};
    c.devices << cam;
    DeviceConfig rec = cam;
    rec.name = "Playback Rec";
    rec.recorder = true;
    rec.channels = 2;
    rec.serial = "SIMPFR1";
    rec.model = "NVR-S4";
    c.devices << rec;
    return c;
}

QString todayAt(const char *hms)
{
    return QDate::currentDate().toString("yyyyMMdd") + hms;
}

qint64 secondsOf(const char *hms)
{
    return QDateTime::fromString(todayAt(hms), "yyyyMMddHHmmss").toSecsSinceEpoch();
}

// The time code of the picture drawn at (x, y).
bool timeCodeAt(const QImage &image, int x, int y, quint32 *seconds)
{
    QByteArray luma(kW * kH, '\0');
    for (int r = 0; r < kH; ++r)
        for (int c = 0; c < kW; ++c)
            luma[r * kW + c] = char(qGray(image.pixel(x + c, y + r)));
    return PatternEncoder::readTimeCode(reinterpret_cast<const uint8_t *>(luma.constData()), kW, kW, kH, seconds);
}

qint64 shownSecond(TestRender2 *cell)
{
    quint32 s = 0;
    return timeCodeAt(cell->grabFramebuffer(), 0, 1, &s) ? qint64(s) : -1;
}

void save(const QImage &image, const QString &name)
{
    const QString dir = qEnvironmentVariable("VANTORA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    image.save(dir + "/" + name);
}

PlayerDevicePtr lanPlayer(int kind, const QString &id, quint16 port)
{
    auto d = PlayerDevice::create();
    d->m_dev_id = id;
    d->m_kind = kind;
    qstrncpy(d->m_login_addr, "127.0.0.1", sizeof d->m_login_addr);
    d->m_dev_port = port;
    qstrncpy(d->m_login_user_text, "admin", sizeof d->m_login_user_text);
    qstrncpy(d->m_login_password_text, "pw7", sizeof d->m_login_password_text);
    return d;
}

} // namespace

class TestDevkoraPlayback : public QObject {
    Q_OBJECT

    DevSim m_sim;
    TempProgramDir m_dir;
    std::shared_ptr<DevkoraImpl> m_facade;
    QWidget *m_window = nullptr;
    TestRender2 *m_cells[2] = {};

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules("default.debug=false");
        appRootDir = vantora::test::builtSkinDir();   // the skin's wait animation
        QString why;
        QVERIFY2(canMakeGlContext(&why), qPrintable(why));
        renderMode = 0;
        QCOMPARE(DVK_Init(), 0);
        QCOMPARE(MVR_Init(), 0);
        DVK_SetOption("link/command_timeout_ms", "4000");
        QVERIFY2(m_sim.start(simConfig(), &why), qPrintable(why));
        Global::instance()->setDatabasePath(m_dir.filePath("Vantora.db"));
        m_facade = DevkoraImpl::instance();
        QCOMPARE(m_facade->init(), 0);

        m_window = new QWidget;
        auto *layout = new QHBoxLayout(m_window);
        layout->setContentsMargins(0, 0, 0, 0);
        for (auto *&cell : m_cells) {
            cell = new TestRender2(m_window);
            cell->setFixedSize(kW + 1, kH + 1);
            layout->addWidget(cell);
        }
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        for (TestRender2 *cell : m_cells) {
            QVERIFY(waitFor([&] { return bool(cell->m_glResourcesReady); }));
            cell->recordPlayVideo();
            cell->setStopped(false);
        }
    }

    void cleanupTestCase()
    {
        m_facade->uninit();
        delete m_window;
        DVK_Loc_LogoutAll();
        DVK_Cleanup();
        PlayManagement::instance()->stopAllVideo();
        MVR_Cleanup();
        m_sim.stop();
        SocketLogManager::instance()->stop();   // the log sender the pool's lines started
    }

    // Live video of a LAN camera started inside a playback window is drawn in its cell.
    void liveInACell()
    {
        auto cam = lanPlayer(0, "SIMPF100", m_sim.port(0));
        QVERIFY(m_facade->login(cam) > 0);
        cam->glRender = m_cells[0];
        cam->m_live_stream = 0;   // the main stream: the picture the time code is read from
        QVERIFY(m_facade->startRealPlay(cam) > 0);
        QVERIFY(waitFor([&] { return cam->currentPlayTime() > 0; }, 8000));
        QVERIFY(cam->livePort > 0);
        QTest::qWait(200);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const qint64 shown = shownSecond(m_cells[0]);
        QVERIFY2(shown >= now - 3 && shown <= now + 1, qPrintable(QString::number(shown - now)));
        const int64_t port = cam->livePort;
        QCOMPARE(m_facade->stopRealPlay(cam), 0);
        QCOMPARE(cam->livePort, int64_t(-1));
        QVERIFY(!m_facade->deviceByPort(port));
        m_facade->logout(cam);
    }

    // Playback by time starts at the asked second and follows the controls: pause,
    // resume, speed 2, speed -2 through the pool's pacer, a seek at -2, single frame, stop.
    void playbackByTimeAndControls()
    {
        auto cam = lanPlayer(0, "SIMPF100", m_sim.port(0));
        QVERIFY(m_facade->login(cam) > 0);
        cam->glRender = m_cells[0];
        const QByteArray at = todayAt("013000").toLatin1();
        QCOMPARE(m_facade->startPlayback(cam, at.constData()), 0);
        QVERIFY(waitFor([&] { return cam->currentPlayTime() > 0; }, 8000));
        const qint64 firstMs = qint64(cam->currentPlayTime());
        const qint64 asked = secondsOf("013000");
        QVERIFY2(firstMs / 1000 >= asked && firstMs / 1000 <= asked + 1,
                 qPrintable(QString::number(firstMs / 1000 - asked)));
        QTest::qWait(300);
        const qint64 shown = shownSecond(m_cells[0]);
        QVERIFY2(shown >= asked && shown <= asked + 2, qPrintable(QString::number(shown - asked)));
        save(m_cells[0]->grabFramebuffer(), "facade_playback_cell.png");

        QCOMPARE(m_facade->playControl(cam, 1, 0), 0);   // pause
        QTest::qWait(500);
        const double paused = cam->currentPlayTime();
        QTest::qWait(800);
        QCOMPARE(cam->currentPlayTime(), paused);
        QCOMPARE(m_facade->playControl(cam, 2, 0), 0);   // resume
        QVERIFY(waitFor([&] { return cam->currentPlayTime() > paused; }, 3000));

        QCOMPARE(m_facade->playControl(cam, 3, 2), 0);   // twice as fast
        QCOMPARE(cam->m_speed.load(), 2);
        const double fastFrom = cam->currentPlayTime();
        QTest::qWait(1500);
        QVERIFY2(cam->currentPlayTime() - fastFrom > 2000, qPrintable(QString::number(cam->currentPlayTime() - fastFrom)));

        // half speed: the device sends at its pace, the pool's pacer holds frames back
        QCOMPARE(m_facade->playControl(cam, 3, -2), 0);
        LowMultipleManager *pacer = PlayManagement::instance()->pacer(int(cam->m_play_port));
        QVERIFY(pacer);
        QVERIFY(waitFor([&] { return pacer->queuedCount() > 10; }, 4000));
        const double slowFrom = cam->currentPlayTime();
        QTest::qWait(2000);
        const double slowGain = cam->currentPlayTime() - slowFrom;
        QVERIFY2(slowGain > 300 && slowGain < 1600, qPrintable(QString::number(slowGain)));

        // a seek at -2 drops the held frames first, so the cell goes to the target
        const qint64 target = secondsOf("020000");
        QCOMPARE(m_facade->playControl(cam, 5, target), 0);
        QVERIFY(pacer->queuedCount() < 10);
        QVERIFY2(waitFor([&] { return qint64(cam->currentPlayTime()) / 1000 >= target; }, 6000),
                 qPrintable(QString::number(qint64(cam->currentPlayTime()) / 1000 - target)));

        QCOMPARE(m_facade->playControl(cam, 3, 0), 0);
        QCOMPARE(m_facade->playControl(cam, 6, 0), 0);   // single frame
        QCOMPARE(m_facade->stopPlayback(cam), 0);
        QCOMPARE(cam->m_replay_active, uint8_t(0));
        QCOMPARE(cam->m_play_port, int64_t(-1));
        QCOMPARE(cam->headerFlags, 0);
        m_facade->logout(cam);
    }

    // The controller on a camera and on a recorder channel (its parent's login): start at a
    // second, a slow speed kept on this side, pacing pauses only for its own port, a
    // restart where playback is, stop.
    void controllerReplay_data()
    {
        QTest::addColumn<bool>("channel");
        QTest::newRow("camera") << false;
        QTest::newRow("recorder channel") << true;
    }
    void controllerReplay()
    {
        QFETCH(bool, channel);
        auto dev = lanPlayer(channel ? 1 : 0, channel ? "SIMPFR1" : "SIMPF100", m_sim.port(channel ? 1 : 0));
        QVERIFY(m_facade->login(dev) > 0);
        PlayerDevicePtr p = dev;
        if (channel) {
            p = PlayerDevice::create();
            p->m_dev_id = makeChannelKey(dev->m_dev_id, 0);
            p->m_kind = 1;
            p->m_channel_index = 0;
            dev->addChannelDevice(p);
        }
        p->glRender = m_cells[0];
        QCOMPARE(p->startReplayAt(todayAt("013000").toLatin1().constData()), 0);
        QCOMPARE(p->m_start_time, todayAt("013000").toStdString());
        QVERIFY(waitFor([&] { return p->currentPlayTime() > 0; }, 8000));
        const qint64 asked = secondsOf("013000");
        QVERIFY2(qint64(p->currentPlayTime()) / 1000 - asked <= 1, qPrintable(QString::number(p->currentPlayTime())));

        // a quarter: the device goes on at its own pace (speed 0), the port's pacer holds back
        QCOMPARE(p->playControl(3, -4), 0);
        QCOMPARE(p->m_speed.load(), -4);
        LowMultipleManager *pacer = PlayManagement::instance()->pacer(int(p->m_play_port));
        QVERIFY(pacer);
        QVERIFY(waitFor([&] { return pacer->queuedCount() > 10; }, 4000));
        QTest::qWait(1000);   // the pacer settles on its spacing
        double from = p->currentPlayTime();
        QTest::qWait(2000);
        const double gain = p->currentPlayTime() - from;
        QVERIFY2(gain > 250 && gain < 800, qPrintable(QString::number(gain)));
        QCOMPARE(p->playControl(3, 0), 0);
        QCOMPARE(p->m_speed.load(), 0);

        // the pacing signal of another port changes nothing; of its own, it pauses and resumes
        p->slotPausePlay(int(p->m_play_port) + 100, true);
        from = p->currentPlayTime();
        QVERIFY(waitFor([&] { return p->currentPlayTime() > from + 500; }, 3000));
        p->slotPausePlay(int(p->m_play_port), true);
        QTest::qWait(500);
        const double held = p->currentPlayTime();
        QTest::qWait(700);
        QCOMPARE(p->currentPlayTime(), held);
        p->slotPausePlay(int(p->m_play_port), false);
        QVERIFY(waitFor([&] { return p->currentPlayTime() > held; }, 3000));

        // the restart goes on from the position reached
        const double reached = p->currentPlayTime();
        QCOMPARE(p->restartAtCurrentTime(), 0);
        QVERIFY(waitFor([&] { return p->currentPlayTime() > 0; }, 8000));
        QVERIFY2(std::abs(p->currentPlayTime() - reached) < 2500, qPrintable(QString::number(p->currentPlayTime() - reached)));

        QCOMPARE(p->stopReplay(), 0);
        QCOMPARE(p->m_play_port, int64_t(-1));
        const double last = p->currentPlayTime();
        QTest::qWait(500);
        QCOMPARE(p->currentPlayTime(), last);
        if (channel)
            dev->release();
        else
            m_facade->logout(dev);
    }

    // release logs an own login out once; a local twin never logs in.
    void releaseLogsOutOnce()
    {
        VirtualDevice *sim = m_sim.device(0);
        QTest::qWait(300);   // earlier tests' connections have gone
        const int before = sim->connectionCount();
        auto cam = lanPlayer(0, "SIMPF100", m_sim.port(0));
        QVERIFY(cam->login() > 0);
        QVERIFY(waitFor([&] { return sim->connectionCount() == before + 1; }, 3000));
        QCOMPARE(cam->login(), cam->m_login_handle);   // no second login
        auto twin = lanPlayer(0, "SIMPF100", m_sim.port(0));
        twin->m_local_source = true;
        twin->sharedLogin = 1;
        QCOMPARE(twin->login(), int64_t(0));
        QTest::qWait(200);
        QCOMPARE(sim->connectionCount(), before + 1);
        cam->release();
        QVERIFY(waitFor([&] { return sim->connectionCount() == before; }, 3000));
        QCOMPARE(cam->m_login_handle, int64_t(0));
        cam->release();   // nothing left to log out
        twin->release();
    }

    // Two channels of one recorder play back at once, each into its own cell, on the
    // recorder's login (the channel players have none of their own).
    void twoRecorderChannelsInTheirCells()
    {
        auto rec = lanPlayer(1, "SIMPFR1", m_sim.port(1));
        QVERIFY(m_facade->login(rec) > 0);
        PlayerDevicePtr ch[2];
        const char *starts[2] = {"010000", "030000"};
        for (int i = 0; i < 2; ++i) {
            ch[i] = PlayerDevice::create();
            ch[i]->m_dev_id = makeChannelKey(rec->m_dev_id, i);
            ch[i]->m_kind = 1;
            ch[i]->m_channel_index = i;
            rec->addChannelDevice(ch[i]);
            ch[i]->glRender = m_cells[i];
            QCOMPARE(m_facade->startPlayback(ch[i], todayAt(starts[i]).toLatin1().constData()), 0);
        }
        for (int i = 0; i < 2; ++i)
            QVERIFY(waitFor([&] { return ch[i]->currentPlayTime() > 0; }, 8000));
        QTest::qWait(500);
        save(m_window->grab().toImage(), "facade_two_channels.png");
        for (int i = 0; i < 2; ++i) {
            const qint64 shown = shownSecond(m_cells[i]);
            QVERIFY2(shown >= secondsOf(starts[i]) && shown <= secondsOf(starts[i]) + 3,
                     qPrintable(QString("channel %1: %2").arg(i).arg(shown - secondsOf(starts[i]))));
        }
        QCOMPARE(m_facade->stopPlayback(ch[0]), 0);
        const double other = ch[1]->currentPlayTime();
        QVERIFY(waitFor([&] { return ch[1]->currentPlayTime() > other + 500; }, 3000));
        QCOMPARE(m_facade->stopPlayback(ch[1]), 0);
        rec->release();
    }
};

QTEST_MAIN(TestDevkoraPlayback)
#include "tst_devkora_playback.moc"
