// Four playback cells of each family in a 2 x 2 grid, three playing devsim recordings
// through the device SDK and the playback library, one showing the reminder of an offline
// cloud camera and one the record-status strip of a manual recording; the grid is grabbed
// from the screen and each playing cell shows its own recording's time code.

#include "playback_render_fixture.h"
#include "playback_live_support.h"

#include "app_globals.h"
#include "combo_remind_widget.h"
#include "dev_sim.h"
#include "devkora.h"
#include "error_texts.h"
#include "global.h"
#include "pattern_encoder.h"
#include "socket_log_manager.h"
#include "test_support.h"
#include "video_record_status.h"
#include "video_widget.h"
#include "video_widget_d3d.h"

#include <QDateTime>
#include <QDir>
#include <QGridLayout>
#include <QLoggingCategory>
#include <QScreen>
#include <QSet>

#include <atomic>
#include <functional>

using vantora::test::waitFor;

class TestVideoWidgetLive : public QObject
{
    Q_OBJECT

    DevSim m_sim;
    int64_t m_logins[kCameras] = {};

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

    static qint64 secondsOf(const char *hms)
    {
        return QDateTime::fromString(todayAt(hms), "yyyyMMddHHmmss").toSecsSinceEpoch();
    }

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules("default.debug=false");
        appRootDir = vantora::test::builtSkinDir();   // the skin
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
        Global::instance()->removeAllDevices(true);
        Global::instance()->removeAllDevices(false);
        DVK_Loc_LogoutAll();
        DVK_SetReplayDataCallBack(nullptr, nullptr);
        DVK_SetStatusEventCallBack(nullptr, nullptr);
        DVK_Cleanup();
        MVR_Cleanup();
        m_sim.stop();
        SocketLogManager::instance()->stop();
    }

    void gridScreenshot_data()
    {
        QTest::addColumn<bool>("direct3d");
        QTest::newRow("OpenGL") << false;
        QTest::newRow("Direct3D") << true;
    }
    void gridScreenshot()
    {
        QFETCH(bool, direct3d);
        // cell 1 shows an offline cloud camera, which cannot play
        auto offline = PlayerDevice::create();
        offline->m_dev_id = "100301";
        offline->m_kind = 2;
        offline->m_online = 0;
        offline->lastHeartTime = 1700000000000ull;
        Global::instance()->addRecordWndDevice(offline, true);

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
        VideoWidget *gl[kCameras] = {};
        VideoWidget_D3D *d3d[kCameras] = {};
        const char *starts[kCameras] = {"010000", nullptr, "020000", "023000"};
        for (int i = 0; i < kCameras; ++i) {
            if (direct3d) {
                d3d[i] = new VideoWidget_D3D(&window);
                d3d[i]->setViewIndex(i);
                auto *c = d3d[i];
                feeds[i].toCell = [c](const FRAME_INFO *f, int planar) { c->inputFrame(f, planar); };
                cells[i] = c;
            } else {
                gl[i] = new VideoWidget(&window);
                gl[i]->setViewIndex(i);
                auto *c = gl[i];
                feeds[i].toCell = [c](const FRAME_INFO *f, int planar) { c->inputFrame(f, planar); };
                cells[i] = c;
            }
            cells[i]->setFixedSize(kW + (direct3d ? 0 : 1), kH + (direct3d ? 0 : 1));
            grid->addWidget(cells[i], i / 2, i % 2);
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (int i = 0; i < kCameras; ++i) {
            if (!starts[i]) {
                direct3d ? d3d[i]->setDevId("100301") : gl[i]->setDevId("100301");
                continue;
            }
            direct3d ? d3d[i]->setStopped(false) : gl[i]->setStopped(false);
            QVERIFY(startPlayback(&feeds[i], i, starts[i]));
        }
        // a manual recording of the playback in cell 2
        direct3d ? d3d[2]->setRecordStatus(true) : gl[2]->setRecordStatus(true);
        QVERIFY(waitFor([&] {
            for (int i = 0; i < kCameras; ++i)
                if (starts[i] && feeds[i].decoded < 10)
                    return false;
            return true;
        }, 10000));
        ComboRemindWidget *remind = direct3d ? d3d[1]->remindWidget() : gl[1]->remindWidget();
        VideoRecordStatus *strip = direct3d ? d3d[2]->recordStatusStrip() : gl[2]->recordStatusStrip();
        cells[1]->update();
        QVERIFY(waitFor([&] { return remind->isVisible() && strip->isVisible(); }));
        QTest::qWait(1300);   // the strip counts a second
        QCoreApplication::processEvents();
        QCOMPARE(remind->remindText(), deviceErrorText(-302, 1700000000000));
        QVERIFY(strip->timeText() != QString());

        const QRect g = window.geometry();
        const QImage shot = window.screen()->grabWindow(0, g.x(), g.y(), g.width(), g.height()).toImage();
        save(shot, direct3d ? "d3d_playback_cells_grid.png" : "opengl_playback_cells_grid.png");
        for (int i = 0; i < kCameras; ++i) {
            if (!starts[i])
                continue;
            const QPoint at = cells[i]->mapTo(&window, QPoint(0, 0));
            quint32 seconds = 0;
            // below the strip's 23 rows; the time code sits in the picture's lower part
            QVERIFY2(timeCodeAt(shot, at.x(), at.y() + (direct3d ? 0 : 1), &seconds), qPrintable(QString("cell %1").arg(i)));
            const qint64 off = qint64(seconds) - secondsOf(starts[i]);
            QVERIFY2(off >= 0 && off <= 6, qPrintable(QString("cell %1: %2 s").arg(i).arg(off)));
        }
        // the reminder's text on the screen inside its panel
        const QRect r = remind->geometry().translated(cells[1]->mapTo(&window, QPoint(0, 0)));
        int light = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                light += qGray(shot.pixel(x, y)) > 200;
        QVERIFY2(light > 20, qPrintable(QString::number(light)));
        // the strip shows its time in red over the picture, which stays visible beside it
        const QRect s = strip->geometry().translated(direct3d ? -window.mapToGlobal(QPoint(0, 0))
                                                              : cells[2]->mapTo(&window, QPoint(0, 0)));
        int red = 0;
        for (int y = s.top(); y <= s.bottom(); ++y)
            for (int x = s.left(); x <= s.right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                red += c.red() > 180 && c.green() < 80 && c.blue() < 80;
            }
        QVERIFY2(red > 10, qPrintable(QString::number(red)));
        for (auto &f : feeds)
            if (f.port > 0)
                stopPlayback(&f);
    }
};

VANTORA_TEST_MAIN(TestVideoWidgetLive)
#include "tst_video_widget_live.moc"
