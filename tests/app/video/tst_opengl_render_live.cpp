// Live streams of devsim drawn by OpenGL panes: the stream comes through the device SDK
// into a playback-library port whose decode callback hands every picture to the pane, and
// the camera's burned-in time code is read back from the drawn pixels. A 2 x 2 grid of
// playing panes is grabbed from the screen.

#include "render_fixture.h"

#include "dev_sim.h"
#include "devkora.h"
#include "pattern_encoder.h"
#include "socket_log_manager.h"
#include "test_support.h"

#include <QDateTime>
#include <QDir>
#include <QGridLayout>
#include <QScreen>
#include <QSet>
#include <QVBoxLayout>

#include <atomic>
#include <memory>

using vantora::test::waitFor;

namespace {

constexpr int kW = 320, kH = 180;

DevSimConfig simConfig()
{
    DevSimConfig c;
    c.dataDir = DevSim::builtInDataDir();
    DeviceConfig d;
    d.name = "GL Cam";
    d.password = "glpw";
    d.serial = "SIMGL01";
    d.model = "IPC-S2";
    d.main = {kW, kH, 25, 300000};
    c.devices << d;
    return c;
}

QMutex g_loginMutex;
QSet<qint64> g_loggedIn;   // guarded by g_loginMutex

long onStatus(int64_t handle, int event, const char *, void *)
{
    if (event == DVK_EVENT_LOGGED_IN) {
        QMutexLocker l(&g_loginMutex);
        g_loggedIn.insert(handle);
    }
    return 0;
}

// One stream decoded into one pane, as the live stream control wires it.
struct LiveFeed {
    OpenglRender *render = nullptr;
    int port = 0;
    int64_t stream = 0;
    std::atomic<bool> opened{false};
    std::atomic<int> drawn{0};

    // Stops before the pane goes, also when a check ends the test early.
    ~LiveFeed()
    {
        if (stream > 0)
            DVK_Loc_StopRealPlay(stream);
        if (port > 0) {
            MVR_SetDecCallBack(port, nullptr, nullptr);
            MVR_FreePort(port);
        }
    }
};

int decodeToPane(int, FRAME_INFO *frame, void *user)
{
    if (frame->nType != MVR_FRAME_VIDEO)
        return 0;
    auto *feed = static_cast<LiveFeed *>(user);
    feed->render->inputFrame(frame, frame->nLinesize[2] != 0 ? 1 : 0);
    return 0;
}

int streamToPort(int64_t, int type, char *data, int length, DKV_FRAME_HEADER *h)
{
    auto *feed = static_cast<LiveFeed *>(h->pUser);
    if (type == DVK_DATA_STREAM_HEADER && length == int(sizeof(StreamHeader))) {
        const auto *sh = reinterpret_cast<const StreamHeader *>(data);
        if (MVR_OpenStream(feed->port, &sh->video, int(sizeof sh->video), MVR_STREAM_VIDEO,
                           MVR_OPEN_STREAM_DEFAULT) == 0)
            feed->opened = true;
    } else if (type == DVK_DATA_VIDEO && feed->opened) {
        while (MVR_InputVideoData(feed->port, data, length, h->iFrameType, int(h->dTimeStamp))
               == MVR_ERR_QUEUE_FULL)
            QThread::msleep(5);
    }
    return 0;
}

// The time code of the picture drawn at (x, y) of an image, read from its grey levels.
bool timeCodeAt(const QImage &image, int x, int y, quint32 *seconds)
{
    QByteArray luma(kW * kH, '\0');
    for (int r = 0; r < kH; ++r)
        for (int c = 0; c < kW; ++c)
            luma[r * kW + c] = char(qGray(image.pixel(x + c, y + r)));
    return PatternEncoder::readTimeCode(reinterpret_cast<const uint8_t *>(luma.constData()), kW, kW,
                                        kH, seconds);
}

void save(const QImage &image, const QString &name)
{
    const QString dir = qEnvironmentVariable("VANTORA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    image.save(dir + "/" + name);
}

} // namespace

class TestOpenglRenderLive : public QObject
{
    Q_OBJECT

    DevSim m_sim;
    int64_t m_login = 0;

    bool startFeed(LiveFeed *feed)
    {
        feed->port = MVR_GetPort();
        if (feed->port <= 0)
            return false;
        MVR_SetStreamPlayMode(feed->port, STREAM_PLAY_MODE_REAL_TIME);
        MVR_SetDecCallBack(feed->port, decodeToPane, feed);
        if (MVR_Play(feed->port, nullptr) != 0)
            return false;
        RealPlayParam p{};
        p.iMediaPort = 554;
        p.iOne = 1;
        p.iStreamSelector = 0;
        p.pUser = feed;
        p.iChannel = -1;
        feed->stream = DVK_Loc_RealPlayEx(m_login, "zel://127.0.0.1", "admin", "", streamToPort, &p, "");
        return feed->stream > 0;
    }

private slots:
    void initTestCase()
    {
        QString why;
        QVERIFY2(canMakeGlContext(&why), qPrintable(why));
        DVK_SetStatusEventCallBack(onStatus, nullptr);
        QCOMPARE(DVK_Init(), 0);
        QCOMPARE(MVR_Init(), 0);
        QString error;
        QVERIFY2(m_sim.start(simConfig(), &error), qPrintable(error));
        m_login = DVK_Loc_Login("127.0.0.1", m_sim.port(0), "admin", "glpw", nullptr, "", -1);
        QVERIFY(m_login > 0);
        QVERIFY(waitFor([&] {
            QMutexLocker l(&g_loginMutex);
            return g_loggedIn.contains(m_login);
        }));
    }

    void cleanupTestCase()
    {
        DVK_Loc_LogoutAll();
        DVK_SetStatusEventCallBack(nullptr, nullptr);
        DVK_Cleanup();
        MVR_Cleanup();
        m_sim.stop();
        SocketLogManager::instance()->stop();
    }

    // A 320 x 180 stream in a pane one pixel larger: the drawn picture sits at row 1 and
    // holds the camera's time code, which advances with the camera's clock.
    void liveStreamIsDrawn()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *render = new TestRender(&window);
        render->setFixedSize(kW + 1, kH + 1);
        layout->addWidget(render);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(waitFor([&] { return bool(render->m_glReady); }));
        render->setStopped(false);

        LiveFeed feed;
        feed.render = render;
        render->setDrawnFrameObserver([&](int) { ++feed.drawn; });
        QVERIFY(startFeed(&feed));
        QVERIFY(waitFor([&] { return feed.drawn > 5; }, 5000));

        quint32 first = 0, later = 0;
        QImage shot = render->grabFramebuffer();
        QVERIFY2(timeCodeAt(shot, 0, 1, &first), "no time code in the drawn picture");
        QVERIFY(qAbs(qint64(first) - QDateTime::currentSecsSinceEpoch()) <= 2);
        const int drawnBefore = feed.drawn;
        QTest::qWait(2300);
        QVERIFY2(feed.drawn >= drawnBefore + 30, qPrintable(QString::number(feed.drawn - drawnBefore)));
        shot = render->grabFramebuffer();
        QVERIFY(timeCodeAt(shot, 0, 1, &later));
        QVERIFY2(later >= first + 2 && later <= first + 4, qPrintable(QString("%1 -> %2").arg(first).arg(later)));
        save(shot, "opengl_render_live.png");
        QVERIFY(render->isRealPlaying());
        render->setDrawnFrameObserver({});
    }

    // Four playing panes in a 2 x 2 grid, the first one selected: each shows its picture
    // and its border, green on the selected one and black on the others.
    void gridScreenshot()
    {
        QWidget window;
        window.setAutoFillBackground(true);
        QPalette pal = window.palette();
        pal.setColor(QPalette::Window, QColor(64, 64, 64));
        window.setPalette(pal);
        auto *grid = new QGridLayout(&window);
        grid->setContentsMargins(4, 4, 4, 4);
        grid->setSpacing(4);
        LiveFeed feeds[4];
        OpenglRender *panes[4];
        for (int i = 0; i < 4; ++i) {
            panes[i] = new OpenglRender(&window);
            panes[i]->setFixedSize(kW + 1, kH + 1);
            grid->addWidget(panes[i], i / 2, i % 2);
            feeds[i].render = panes[i];
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (int i = 0; i < 4; ++i) {
            panes[i]->setStopped(false);
            OpenglRender *pane = panes[i];
            LiveFeed *feed = &feeds[i];
            pane->setDrawnFrameObserver([feed](int) { ++feed->drawn; });
        }
        panes[0]->setChecked(true);
        for (int i = 0; i < 4; ++i)
            QVERIFY(startFeed(&feeds[i]));
        QVERIFY(waitFor([&] {
            for (auto &f : feeds)
                if (f.drawn < 10)
                    return false;
            return true;
        }, 8000));
        QTest::qWait(300);
        QCoreApplication::processEvents();

        const QRect g = window.geometry();
        const QImage shot = window.screen()->grabWindow(0, g.x(), g.y(), g.width(), g.height()).toImage();
        save(shot, "opengl_render_grid.png");
        for (int i = 0; i < 4; ++i) {
            const QPoint at = panes[i]->mapTo(&window, QPoint(0, 0));
            quint32 seconds = 0;
            QVERIFY2(timeCodeAt(shot, at.x(), at.y() + 1, &seconds), qPrintable(QString("pane %1").arg(i)));
            QVERIFY(qAbs(qint64(seconds) - QDateTime::currentSecsSinceEpoch()) <= 2);
            // the border: top row, bottom row and the two sides (the GL paint engine puts an
            // aliased line on either pixel beside its coordinate)
            const QColor want = i == 0 ? QColor(Qt::green) : QColor(Qt::black);
            auto border = [&](std::initializer_list<QPoint> candidates) {
                for (const QPoint p : candidates)
                    if (colorDistance(shot.pixelColor(at + p), want) <= 8)
                        return true;
                return false;
            };
            QVERIFY2(border({QPoint(kW / 2, 0)}), qPrintable(QString("pane %1 top").arg(i)));
            QVERIFY2(border({QPoint(kW / 2, kH)}), qPrintable(QString("pane %1 bottom").arg(i)));
            QVERIFY2(border({QPoint(0, kH / 2), QPoint(1, kH / 2)}), qPrintable(QString("pane %1 left").arg(i)));
            QVERIFY2(border({QPoint(kW - 1, kH / 2), QPoint(kW, kH / 2)}), qPrintable(QString("pane %1 right").arg(i)));
            // and the picture inside it is not border-coloured
            QVERIFY(colorDistance(shot.pixelColor(at + QPoint(kW / 2, kH / 2)), want) > 8);
        }
    }
};

VANTORA_TEST_MAIN(TestOpenglRenderLive)
#include "tst_opengl_render_live.moc"
