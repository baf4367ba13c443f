// Recordings of devsim cameras played back by time through the device SDK into a
// playback-library port whose decode callback hands every picture to a playback cell, as
// the playback stream callbacks wire it. The time code burned into the recording is read
// back from the drawn pixels, and a 2 x 2 grid of playing cells is grabbed from the screen.

#include "playback_render_fixture.h"
#include "playback_live_support.h"

#include "app_globals.h"
#include "d3d9_window.h"
#include "d3d_render2.h"
#include "dev_sim.h"
#include "devkora.h"
#include "pattern_encoder.h"
#include "socket_log_manager.h"
#include "test_support.h"

#include <QDateTime>
#include <QDir>
#include <QGridLayout>
#include <QLoggingCategory>
#include <QScreen>
#include <QSet>
#include <QVBoxLayout>

#include <atomic>
#include <functional>

using vantora::test::waitFor;

namespace {


// A Direct3D cell as the playback cells make it, showing messages nowhere.
class D3DCell : public D3DRender2
{
public:
    using D3DRender2::D3DRender2;
    void ctrlMessageLabel(const QString &) override {}
    QImage presented() const { return d3d9PresentedImage(m_hwnd); }
};

} // namespace

class TestPlaybackRenderLive : public QObject
{
    Q_OBJECT

    DevSim m_sim;
    int64_t m_logins[kCameras] = {};

    // Plays camera i's recording from `hms` today into the feed.
    bool startPlayback(PlaybackFeed *feed, int camera, const char *hms)
    {
        feed->login = m_logins[camera];
        feed->port = MVR_GetPort();
        if (feed->port <= 0)
            return false;
        MVR_SetStreamPlayMode(feed->port, STREAM_PLAY_MODE_REAL_TIME);
        MVR_SetDecCallBack(feed->port, decodeToCell, feed);
        if (MVR_Play(feed->port, nullptr) != 0)
            return false;
        {
            QMutexLocker l(&g_feedMutex);
            g_feeds.insert(feed->login, feed);
        }
        return DVK_Loc_PlayBackByTime(feed->login, 0, todayAt(hms).toLatin1().constData(), DVK_RECORD_ALL, -1) == 0;
    }

    void stopPlayback(PlaybackFeed *feed)
    {
        DVK_Loc_PlayBackControl(feed->login, 0, DVK_PLAY_STOP, 0, 0, nullptr, -1);
        {
            QMutexLocker l(&g_feedMutex);
            g_feeds.remove(feed->login);
        }
        if (feed->port > 0) {
            MVR_SetDecCallBack(feed->port, nullptr, nullptr);
            MVR_FreePort(feed->port);
            feed->port = 0;
        }
    }

    // Seconds of today's recording time at hms.
    static qint64 secondsOf(const char *hms)
    {
        return QDateTime::fromString(todayAt(hms), "yyyyMMddHHmmss").toSecsSinceEpoch();
    }

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules("default.debug=false");   // the GL extension list
        appRootDir = vantora::test::builtSkinDir();   // the skin's wait animation
        QString why;
        QVERIFY2(canMakeGlContext(&why), qPrintable(why));
        DVK_SetStatusEventCallBack(onStatus, nullptr);
        DVK_SetReplayDataCallBack(replayToPort, nullptr);
        QCOMPARE(DVK_Init(), 0);
        QCOMPARE(MVR_Init(), 0);
        QString error;
        QVERIFY2(m_sim.start(simConfig(), &error), qPrintable(error));
        for (int i = 0; i < kCameras; ++i) {
            m_logins[i] = DVK_Loc_Login("127.0.0.1", m_sim.port(i), "admin", "pbpw", nullptr, "", -1);
            QVERIFY(m_logins[i] > 0);
        }
        QVERIFY(waitFor([&] {
            QMutexLocker l(&g_loginMutex);
            for (int64_t h : m_logins)
                if (!g_loggedIn.contains(h))
                    return false;
            return true;
        }));
    }

    void cleanupTestCase()
    {
        DVK_Loc_LogoutAll();
        DVK_SetReplayDataCallBack(nullptr, nullptr);
        DVK_SetStatusEventCallBack(nullptr, nullptr);
        DVK_Cleanup();
        MVR_Cleanup();
        m_sim.stop();
        SocketLogManager::instance()->stop();
    }

    // A recording from 01:30:00 in an OpenGL cell one pixel larger than the picture: the
    // drawn picture holds the recording's time code, which advances as the playback goes on.
    void openglPlaybackIsDrawn()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *cell = new TestRender2(&window);
        cell->setFixedSize(kW + 1, kH + 1);
        layout->addWidget(cell);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(waitFor([&] { return bool(cell->m_glResourcesReady); }));
        cell->recordPlayVideo();
        cell->setStopped(false);

        PlaybackFeed feed;
        feed.toCell = [cell](const FRAME_INFO *f, int planar) { cell->inputFrame(f, planar, false); };
        QVERIFY(startPlayback(&feed, 0, "013000"));
        QVERIFY(waitFor([&] { return feed.decoded > 10; }, 8000));
        QTest::qWait(200);
        quint32 first = 0, later = 0;
        QImage shot = cell->grabFramebuffer();
        QVERIFY2(timeCodeAt(shot, 0, 1, &first), "no time code in the drawn picture");
        QVERIFY2(qint64(first) >= secondsOf("013000") && qint64(first) <= secondsOf("013000") + 4,
                 qPrintable(QString::number(qint64(first) - secondsOf("013000"))));
        QTest::qWait(2200);
        shot = cell->grabFramebuffer();
        QVERIFY(timeCodeAt(shot, 0, 1, &later));
        QVERIFY2(later >= first + 1 && later <= first + 4, qPrintable(QString("%1 -> %2").arg(first).arg(later)));
        save(shot, "opengl_playback_cell.png");

        // the recording stops coming: 6 s later the wait animation shows over the last picture
        stopPlayback(&feed);
        QVERIFY(waitFor([&] { return !cell->framePending(); }));
        QTest::qWait(100);
        const QRect g = window.geometry();
        const QImage before = window.screen()->grabWindow(0, g.x(), g.y(), g.width(), g.height()).toImage();
        cell->clock += 6001;
        cell->repaint();
        QVERIFY(cell->isWaitShown());
        QTest::qWait(200);
        const QImage waiting = window.screen()->grabWindow(0, g.x(), g.y(), g.width(), g.height()).toImage();
        save(waiting, "opengl_playback_wait.png");
        int changed = 0;
        for (int y = 0; y < waiting.height(); ++y)
            for (int x = 0; x < waiting.width(); ++x)
                changed += waiting.pixel(x, y) != before.pixel(x, y);
        QVERIFY2(changed > 100, qPrintable(QString::number(changed)));
        cell->setStopped(true);
        cell->recordStopVideo("SIMPB01", false, QString());
    }

    // A recording in a Direct3D cell of the picture's size: the presented picture holds
    // the recording's time code. Paused while the recording keeps coming, the cell refuses
    // the frames with -2 and keeps showing the first paused one; a stop takes it away.
    void d3dPlaybackPausedAndStopped()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *cell = new D3DCell(&window);
        cell->setFixedSize(kW, kH);
        layout->addWidget(cell);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        cell->setStopped(false);

        std::atomic<int> drawn{0}, refused{0};
        PlaybackFeed feed;
        feed.toCell = [&](const FRAME_INFO *f, int planar) {
            const int r = cell->inputFrame(f, planar);
            if (r == 0)
                ++drawn;
            else if (r == -2)
                ++refused;
        };
        QVERIFY(startPlayback(&feed, 1, "020000"));
        QVERIFY(waitFor([&] { return drawn > 10; }, 8000));
        quint32 playing = 0;
        QVERIFY2(timeCodeAt(cell->presented(), 0, 0, &playing), "no time code in the presented picture");
        QVERIFY2(qint64(playing) >= secondsOf("020000") && qint64(playing) <= secondsOf("020000") + 4,
                 qPrintable(QString::number(qint64(playing) - secondsOf("020000"))));

        cell->setPaused(true);
        QVERIFY(waitFor([&] { return refused > 0; }));
        QTest::qWait(300);
        quint32 paused = 0;
        QVERIFY(timeCodeAt(cell->presented(), 0, 0, &paused));
        const int refusedBefore = refused;
        QTest::qWait(2200);
        QVERIFY2(refused >= refusedBefore + 30, qPrintable(QString::number(refused - refusedBefore)));
        quint32 still = 0;
        const QImage shown = cell->grab().toImage();
        save(shown, "d3d_playback_paused.png");
        QVERIFY(timeCodeAt(shown, 0, 0, &still));
        QCOMPARE(still, paused);
        QVERIFY(timeCodeAt(cell->presented(), 0, 0, &still));
        QCOMPARE(still, paused);

        cell->setStopped(true);
        QCoreApplication::processEvents();
        const QImage stopped = cell->grab().toImage();
        QCOMPARE(stopped.pixelColor(kW / 2, kH / 2), QColor(Qt::black));
        QCOMPARE(stopped.pixelColor(20, 12), QColor(Qt::black));
        stopPlayback(&feed);
    }

    // Four cells of each family playing four recordings in a 2 x 2 grid: each shows its
    // own recording's time code on the screen.
    void gridScreenshot_data()
    {
        QTest::addColumn<bool>("direct3d");
        QTest::newRow("OpenGL") << false;
        QTest::newRow("Direct3D") << true;
    }
    void gridScreenshot()
    {
        QFETCH(bool, direct3d);
        QWidget window;
        window.setAutoFillBackground(true);
        QPalette pal = window.palette();
        pal.setColor(QPalette::Window, QColor(64, 64, 64));
        window.setPalette(pal);
        auto *grid = new QGridLayout(&window);
        grid->setContentsMargins(4, 4, 4, 4);
        grid->setSpacing(4);
        PlaybackFeed feeds[kCameras];
        QWidget *cells[kCameras];
        const char *starts[kCameras] = {"010000", "013000", "020000", "023000"};
        for (int i = 0; i < kCameras; ++i) {
            if (direct3d) {
                auto *cell = new D3DCell(&window);
                cell->setViewIndex(i);
                feeds[i].toCell = [cell](const FRAME_INFO *f, int planar) { cell->inputFrame(f, planar); };
                cells[i] = cell;
            } else {
                auto *cell = new OpenglRender2(&window);
                cell->setViewIndex(i);
                feeds[i].toCell = [cell](const FRAME_INFO *f, int planar) { cell->inputFrame(f, planar); };
                cells[i] = cell;
            }
            // one pixel more for OpenGL, whose viewport is one pixel smaller than the cell
            cells[i]->setFixedSize(kW + (direct3d ? 0 : 1), kH + (direct3d ? 0 : 1));
            grid->addWidget(cells[i], i / 2, i % 2);
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (int i = 0; i < kCameras; ++i) {
            if (direct3d)
                static_cast<D3DCell *>(cells[i])->setStopped(false);
            else
                static_cast<OpenglRender2 *>(cells[i])->setStopped(false);
            QVERIFY(startPlayback(&feeds[i], i, starts[i]));
        }
        QVERIFY(waitFor([&] {
            for (auto &f : feeds)
                if (f.decoded < 10)
                    return false;
            return true;
        }, 10000));
        QTest::qWait(300);
        QCoreApplication::processEvents();

        const QRect g = window.geometry();
        const QImage shot = window.screen()->grabWindow(0, g.x(), g.y(), g.width(), g.height()).toImage();
        save(shot, direct3d ? "d3d_playback_grid.png" : "opengl_playback_grid.png");
        for (int i = 0; i < kCameras; ++i) {
            const QPoint at = cells[i]->mapTo(&window, QPoint(0, 0));
            quint32 seconds = 0;
            QVERIFY2(timeCodeAt(shot, at.x(), at.y() + (direct3d ? 0 : 1), &seconds), qPrintable(QString("cell %1").arg(i)));
            const qint64 off = qint64(seconds) - secondsOf(starts[i]);
            QVERIFY2(off >= 0 && off <= 5, qPrintable(QString("cell %1: %2 s").arg(i).arg(off)));
        }
        for (auto &f : feeds)
            stopPlayback(&f);
    }
};

VANTORA_TEST_MAIN(TestPlaybackRenderLive)
#include "tst_playback_render_live.moc"
