// The Direct3D live pane and its device manager on the software Direct3D layer, on a real
// X server: devices keep the first display mode, the pane drops frames while stopped,
// rebuilds its surface for a new size or layout, refuses frames its surface cannot hold,
// rebuilds after repeated lock failures and lost presents, reports real playing and the
// wait animation by its clock, serves snapshots, and shows the border colour and the
// zoomed part with the next frame.

#include "render_fixture.h"

#include "d3d9_test_hooks.h"
#include "d3d9_window.h"
#include "d3d_manager.h"
#include "d3d_render.h"
#include "dkv_dev_info.h"
#include "frame_buffer.h"
#include "socket_log_manager.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>
#include <QVBoxLayout>

using vantora::test::waitFor;

Q_DECLARE_METATYPE(QWidget *)

namespace {

class TestD3DRender : public D3DRender
{
public:
    using D3DRender::D3DRender;

    qint64 clock = 5'000'000;   // far from 0 and 1, which mean "no frame" and "timed out"
    qint64 nowMs() const override { return clock; }

    using D3DRender::m_deviceReady;
    using D3DRender::m_devInfo;
    using D3DRender::m_failTimer;
    using D3DRender::m_hwnd;
    using D3DRender::m_lockFailLimit;
    using D3DRender::m_messageLabel;
    using D3DRender::m_playTracker;
    using D3DRender::m_viewIndex;
    using D3DRender::m_zoomActive;
    using D3DRender::m_zoomLock;
    using D3DRender::m_zoomScale;
    using D3DRender::m_zoomSourceRect;
    using D3DRender::onFailTimer;

    D3DSURFACE_DESC surfaceDesc()
    {
        QMutexLocker lock(&m_frameLock);
        D3DSURFACE_DESC d{};
        if (m_d3dSurface)
            m_d3dSurface->GetDesc(&d);
        return d;
    }
    int devices() const { return d3d9TestDevicesCreated(m_hwnd); }
    QImage presented() const { return d3d9PresentedImage(m_hwnd); }
};

// A shown window holding one pane of the given size.
struct Pane {
    QWidget window;
    TestD3DRender *render;
    Pane(int w, int h)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        render = new TestD3DRender(&window);
        render->setFixedSize(w, h);
        layout->addWidget(render);
        window.show();
    }
    bool ready() { return QTest::qWaitForWindowExposed(&window) && waitFor([&] { return render->width() > 0; }); }
};

// What a decoder's BT.601 limited-range sample means in RGB.
QColor bt601(int y, int u, int v)
{
    const double Y = 1.164 * (y - 16), U = u - 128, V = v - 128;
    auto c = [](double x) { return int(std::lround(std::clamp(x, 0.0, 255.0))); };
    return QColor(c(Y + 1.596 * V), c(Y - 0.392 * U - 0.813 * V), c(Y + 2.017 * U));
}

const QColor kGreen(0, 255, 0);
const QColor kBlack(0, 0, 0);

// Program log lines received so far that contain the text.
int logCount(QUdpSocket &log, QStringList *seen, const char *text)
{
    while (log.hasPendingDatagrams()) {
        QByteArray d(int(log.pendingDatagramSize()), 0);
        log.readDatagram(d.data(), d.size());
        *seen << QString::fromUtf8(d);
    }
    int n = 0;
    for (const QString &line : *seen)
        n += line.contains(QLatin1String(text)) ? 1 : 0;
    return n;
}

} // namespace

class TestD3dRender : public QObject
{
    Q_OBJECT

    QUdpSocket m_log;   // the program log's datagrams
    QStringList m_logLines;

    // Waits a little for log lines on their way, then counts.
    int logged(const char *text, int expected)
    {
        waitFor([&] { return logCount(m_log, &m_logLines, text) >= expected; }, 2000);
        QTest::qWait(50);
        return logCount(m_log, &m_logLines, text);
    }

private slots:
    void initTestCase()
    {
        // a log port of our own: other programs on this machine log to the default one
        QVERIFY(m_log.bind(QHostAddress(QHostAddress::LocalHost), 0));
        SocketLogManager::setPort(m_log.localPort());
    }
    void cleanupTestCase() { SocketLogManager::instance()->stop(); }

    // The first request reads the display mode and capabilities; a later desktop change
    // does not reach later devices. Devices have the requested size, not the window's.
    void managerKeepsTheFirstMode()
    {
        QWidget window;
        window.setAttribute(Qt::WA_DontCreateNativeAncestors);
        const HWND handle = d3d9RegisterWindow(&window);
        d3d9TestSetDisplayFormat(D3DFMT_A8R8G8B8);
        d3d9TestSetDevCaps(D3DDEVCAPS_HWTRANSFORMANDLIGHT);
        auto check = [&](IDirect3DDevice9 *device, int w, int h) {
            QVERIFY(device);
            D3DDEVICE_CREATION_PARAMETERS cp{};
            QCOMPARE(device->GetCreationParameters(&cp), S_OK);
            QCOMPARE(cp.BehaviorFlags, D3DCREATE_HARDWARE_VERTEXPROCESSING);
            QCOMPARE(cp.hFocusWindow, handle);
            IDirect3DSurface9 *bb = nullptr;
            QCOMPARE(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb), S_OK);
            D3DSURFACE_DESC desc{};
            bb->GetDesc(&desc);
            bb->Release();
            QCOMPARE(desc.Format, D3DFMT_A8R8G8B8);
            QCOMPARE(int(desc.Width), w);
            QCOMPARE(int(desc.Height), h);
            device->Release();
        };
        check(D3DManager::instance()->createDevice(handle, 320, 180), 320, 180);
        d3d9TestSetDisplayFormat(D3DFMT_X8R8G8B8);
        d3d9TestSetDevCaps(0);
        check(D3DManager::instance()->createDevice(handle, 64, 32), 64, 32);
    }

    // Null and gone windows get no device.
    void managerRefusesGoneWindows()
    {
        QCOMPARE(D3DManager::instance()->createDevice(0, 64, 32), nullptr);
        HWND gone;
        {
            QWidget window;
            window.setAttribute(Qt::WA_DontCreateNativeAncestors);
            gone = d3d9RegisterWindow(&window);
            IDirect3DDevice9 *d = D3DManager::instance()->createDevice(gone, 64, 32);
            QVERIFY(d);
            d->Release();
        }
        QCOMPARE(D3DManager::instance()->createDevice(gone, 64, 32), nullptr);
    }

    // Counted by the play tracker and dropped before any device is made.
    void stoppedFramesAreDropped()
    {
        Pane pane(64, 32);
        QVERIFY(pane.ready());
        const TestFrame f = TestFrame::solid(64, 32, 128, 128, 128);
        pane.render->m_playTracker.start(false);
        QCOMPARE(pane.render->inputFrame(&f.info, 1), int(D3DRender::kStopped));
        QVERIFY(pane.render->m_playTracker.firstFrameTime() >= 0);
        QVERIFY(pane.render->m_playTracker.isHeld());
        QCOMPARE(pane.render->devices(), 0);
        pane.render->setStopped(false);
        QCOMPARE(pane.render->inputFrame(&f.info, 1), int(D3DRender::kPresented));
        QVERIFY(!pane.render->m_playTracker.isHeld());
        QCOMPARE(pane.render->devices(), 1);
    }

    // A new size or plane layout gets a new surface before the frame is uploaded: the
    // first new frame is presented in its own colour.
    void surfaceRebuilds_data()
    {
        QTest::addColumn<QSize>("firstSize");
        QTest::addColumn<bool>("firstPlanar");
        QTest::addColumn<QSize>("secondSize");
        QTest::addColumn<bool>("secondPlanar");
        QTest::newRow("720p to 1080p") << QSize(1280, 720) << true << QSize(1920, 1080) << true;
        QTest::newRow("planar to two planes") << QSize(64, 32) << true << QSize(64, 32) << false;
    }
    void surfaceRebuilds()
    {
        QFETCH(QSize, firstSize);
        QFETCH(bool, firstPlanar);
        QFETCH(QSize, secondSize);
        QFETCH(bool, secondPlanar);
        Pane pane(96, 54);
        QVERIFY(pane.ready());
        pane.render->setStopped(false);
        const TestFrame a = TestFrame::solid(firstSize.width(), firstSize.height(), 60, 200, 90, firstPlanar);
        const TestFrame b = TestFrame::solid(secondSize.width(), secondSize.height(), 170, 90, 200, secondPlanar);
        QCOMPARE(pane.render->inputFrame(&a.info, a.planar), 0);
        QCOMPARE(pane.render->inputFrame(&a.info, a.planar), 0);
        QCOMPARE(pane.render->devices(), 1);
        QCOMPARE(pane.render->surfaceDesc().Format, firstPlanar ? D3DFMT_YV12 : D3DFMT_NV12);
        QCOMPARE(pane.render->inputFrame(&b.info, b.planar), 0);
        QCOMPARE(pane.render->devices(), 2);
        const D3DSURFACE_DESC desc = pane.render->surfaceDesc();
        QCOMPARE(desc.Format, secondPlanar ? D3DFMT_YV12 : D3DFMT_NV12);
        QCOMPARE(QSize(int(desc.Width), int(desc.Height)), secondSize);
        const QImage shown = pane.render->presented();
        QCOMPARE(shown.size(), QSize(96, 54));
        QVERIFY2(colorDistance(shown.pixelColor(48, 27), bt601(170, 90, 200)) <= 5, qPrintable(shown.pixelColor(48, 27).name() + " " + bt601(170, 90, 200).name()));
    }

    // Frames the surface cannot take: a missing plane, rows longer than its pitch (chroma:
    // half of it). The surface of a 64-pixel picture has a pitch of 64.
    void badFrames_data()
    {
        QTest::addColumn<bool>("planar");
        QTest::addColumn<int>("plane");      // the plane to drop, or -1
        QTest::addColumn<int>("lineSize0");  // 0: keep
        QTest::addColumn<int>("lineSize1");
        QTest::addColumn<int>("lineSize2");
        QTest::addColumn<int>("result");
        QTest::newRow("planar without Y") << true << 0 << 0 << 0 << 0 << -8;
        QTest::newRow("planar without V") << true << 2 << 0 << 0 << 0 << -8;
        QTest::newRow("two planes without UV") << false << 1 << 0 << 0 << 0 << -8;
        QTest::newRow("Y above the pitch") << true << -1 << 80 << 0 << 0 << -9;
        QTest::newRow("U above half the pitch") << true << -1 << 0 << 40 << 0 << -9;
        QTest::newRow("V above half the pitch") << true << -1 << 0 << 0 << 40 << -9;
        QTest::newRow("Y at the pitch") << true << -1 << 64 << 32 << 32 << 0;
    }
    void badFrames()
    {
        QFETCH(bool, planar);
        QFETCH(int, plane);
        QFETCH(int, lineSize0);
        QFETCH(int, lineSize1);
        QFETCH(int, lineSize2);
        QFETCH(int, result);
        Pane pane(64, 32);
        QVERIFY(pane.ready());
        pane.render->setStopped(false);
        const TestFrame good = TestFrame::solid(64, 32, 128, 128, 128, planar);
        QCOMPARE(pane.render->inputFrame(&good.info, good.planar), 0);
        // planes padded enough for the longest rows of the table
        TestFrame f = TestFrame::make(64, 32, planar, 16, [](int, int) { return 128; }, [](int, int) { return 128; },
                                      [](int, int) { return 128; });
        int *ls = f.info.nLinesize;
        ls[0] = lineSize0 ? lineSize0 : 64;
        ls[1] = lineSize1 ? lineSize1 : (planar ? 32 : 64);
        ls[2] = planar ? (lineSize2 ? lineSize2 : 32) : 0;
        if (plane >= 0)
            f.info.pData[plane] = nullptr;
        QCOMPARE(pane.render->inputFrame(&f.info, f.planar), result);
        // the surface was left unlocked: the next good frame goes through
        QCOMPARE(pane.render->inputFrame(&good.info, good.planar), 0);
    }

    // Failing locks: every frame that fails counts, good frames between do not reset it;
    // the 126th rebuilds with one log line, the next rebuild comes with the 176th further one.
    void lockFailuresRebuild()
    {
        Pane pane(64, 32);
        QVERIFY(pane.ready());
        TestD3DRender *r = pane.render;
        r->setStopped(false);
        const TestFrame f = TestFrame::solid(64, 32, 128, 128, 128);
        QCOMPARE(r->inputFrame(&f.info, 1), 0);
        auto fail = [&](int n) {
            d3d9TestSetLockFailing(r->m_hwnd, true);
            for (int i = 0; i < n; ++i)
                if (r->inputFrame(&f.info, 1) != D3DRender::kLockFailed)
                    return false;
            d3d9TestSetLockFailing(r->m_hwnd, false);
            return true;
        };
        QVERIFY(fail(60));
        QCOMPARE(r->inputFrame(&f.info, 1), 0);
        const char *line = "D3DRender::DisplayYuvBuffer() lock buffer return error, hResult=";
        QVERIFY(fail(65));
        QCOMPARE(r->m_deviceReady, 1);
        QCOMPARE(logged(line, 0), 0);
        QVERIFY(fail(1));   // the 126th
        QCOMPARE(r->m_deviceReady, 0);
        QCOMPARE(r->m_lockFailLimit, 175);
        QCOMPARE(logged(line, 1), 1);
        QCOMPARE(r->devices(), 1);
        QVERIFY(fail(175));   // the first of them makes a new device
        QCOMPARE(r->devices(), 2);
        QCOMPARE(r->m_deviceReady, 1);
        QVERIFY(fail(1));
        QCOMPARE(r->m_deviceReady, 0);
        QCOMPARE(r->m_lockFailLimit, 225);
        QCOMPARE(logged(line, 2), 2);
        QCOMPARE(r->inputFrame(&f.info, 1), 0);
        QCOMPARE(r->devices(), 3);
    }

    // Lost presents: 125 in a row keep the device, another result resets the count, the
    // 126th in a row rebuilds with one log line. A lost device drops frames; one that needs a reset is
    // rebuilt at once.
    void lostDevices()
    {
        Pane pane(64, 32);
        QVERIFY(pane.ready());
        TestD3DRender *r = pane.render;
        r->setStopped(false);
        const TestFrame f = TestFrame::solid(64, 32, 128, 128, 128);
        QCOMPARE(r->inputFrame(&f.info, 1), 0);
        auto lose = [&](int n) {
            d3d9TestSetPresentResult(r->m_hwnd, D3DERR_DEVICELOST);
            for (int i = 0; i < n; ++i)
                if (r->inputFrame(&f.info, 1) != D3DRender::kPresentLost)
                    return false;
            d3d9TestSetPresentResult(r->m_hwnd, S_OK);
            return true;
        };
        QVERIFY(lose(125));
        QCOMPARE(r->m_deviceReady, 1);
        QCOMPARE(r->inputFrame(&f.info, 1), 0);
        QVERIFY(lose(125));
        QCOMPARE(r->m_deviceReady, 1);
        const char *line = "D3DRender::DisplayYuvBuffer() present return error, hResult=";
        QCOMPARE(logged(line, 0), 0);
        QVERIFY(lose(1));
        QCOMPARE(r->m_deviceReady, 0);
        QCOMPARE(logged(line, 1), 1);
        QCOMPARE(r->inputFrame(&f.info, 1), 0);
        QCOMPARE(r->devices(), 2);

        d3d9TestSetCooperativeLevel(r->m_hwnd, D3DERR_DEVICELOST);
        QCOMPARE(r->inputFrame(&f.info, 1), int(D3DRender::kDeviceLost));
        QCOMPARE(r->devices(), 2);
        d3d9TestSetCooperativeLevel(r->m_hwnd, D3DERR_DEVICENOTRESET);
        QCOMPARE(r->inputFrame(&f.info, 1), 0);
        QCOMPARE(r->devices(), 3);
        d3d9TestSetCooperativeLevel(r->m_hwnd, S_OK);
    }

    // 6.5 s without a frame: one "not playing" and the wait animation, nothing more on
    // later ticks; the next frame reports playing once and the next tick hides the wait.
    void waitAndRealPlaying()
    {
        qRegisterMetaType<QWidget *>();
        Pane pane(64, 32);
        QVERIFY(pane.ready());
        TestD3DRender *r = pane.render;
        QSignalSpy playing(r, &D3DRender::sigIsRealPlaying);
        r->setStopped(false);
        const TestFrame f = TestFrame::solid(64, 32, 128, 128, 128);
        QCOMPARE(r->inputFrame(&f.info, 1), 0);
        QCOMPARE(r->inputFrame(&f.info, 1), 0);
        QCOMPARE(playing.count(), 1);
        QCOMPARE(playing.at(0).at(1).toBool(), true);
        QVERIFY(r->isRealPlaying());
        r->clock += 5900;
        r->onCheckWiatTimer();
        QVERIFY(r->isWaitHidden());
        r->clock += 600;
        r->onCheckWiatTimer();
        QCOMPARE(playing.count(), 2);
        QCOMPARE(playing.at(1).at(1).toBool(), false);
        QVERIFY(!r->isWaitHidden());
        QVERIFY(!r->isRealPlaying());
        QVERIFY(r->m_failTimer->isActive());
        for (int i = 0; i < 3; ++i) {
            r->clock += 1000;
            r->onCheckWiatTimer();
        }
        QCOMPARE(playing.count(), 2);
        QCOMPARE(r->inputFrame(&f.info, 1), 0);
        QCOMPARE(r->inputFrame(&f.info, 1), 0);
        QCOMPARE(playing.count(), 3);
        QCOMPARE(playing.at(2).at(1).toBool(), true);
        r->clock += 1000;
        r->onCheckWiatTimer();
        QVERIFY(r->isWaitHidden());
        QVERIFY(!r->m_failTimer->isActive());
        // stopping hides everything and the next start reports playing again
        r->setStopped(true);
        r->setStopped(false);
        QCOMPARE(r->inputFrame(&f.info, 1), 0);
        QCOMPARE(playing.count(), 4);
    }

    void failTextOnlyWhenOnline_data()
    {
        QTest::addColumn<bool>("bound");
        QTest::addColumn<int>("online");
        QTest::addColumn<bool>("shown");
        QTest::newRow("online") << true << 1 << true;
        QTest::newRow("offline") << true << 0 << false;
        QTest::newRow("no device") << false << 1 << false;
    }
    void failTextOnlyWhenOnline()
    {
        QFETCH(bool, bound);
        QFETCH(int, online);
        QFETCH(bool, shown);
        TestD3DRender r;
        DKV_DEV_INFO device;
        device.iOnlineState = uint32_t(online);
        r.m_devInfo = bound ? &device : nullptr;
        r.setStopped(false);
        r.showWaiting();
        QVERIFY(r.m_failTimer->isActive());
        QCOMPARE(r.m_failTimer->interval(), 20000);
        r.onFailTimer();
        QCOMPARE(!r.m_messageLabel->text().isEmpty(), shown);
    }

    // Raw planes by the suffix (any case) over a longer older file and no signal; an image
    // under a folder named with "yuv" is saved and reported; a missing folder fails.
    void snapshots()
    {
        QTemporaryDir dir;
        Pane pane(64, 32);
        QVERIFY(pane.ready());
        TestD3DRender *r = pane.render;
        r->m_viewIndex = 3;
        r->setStopped(false);
        const TestFrame f = TestFrame::make(64, 32, true, 0, [](int, int y) { return 30 + y * 5; },
                                            [](int x, int) { return 100 + x; }, [](int, int y) { return 120 + y; });
        FrameBuffer packed;
        copyDecodedFrame(&packed, &f.info, 1);
        QSignalSpy captured(r, &D3DRender::captured);
        auto shoot = [&](const QString &path) {
            r->capture(path.toUtf8().constData());
            return r->inputFrame(&f.info, 1);
        };

        const QString raw = dir.filePath("shot.YUV");
        {
            QFile old(raw);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(QByteArray(packed.dataSize * 2, 'x'));
        }
        QCOMPARE(shoot(raw), 0);
        QCOMPARE(captured.count(), 0);
        QFile rawFile(raw);
        QVERIFY(rawFile.open(QIODevice::ReadOnly));
        QCOMPARE(rawFile.readAll(), QByteArray(reinterpret_cast<const char *>(packed.data), packed.dataSize));

        QVERIFY(QDir().mkpath(dir.filePath("yuval/Pictures")));
        const QString jpg = dir.filePath("yuval/Pictures/shot.jpg");
        QCOMPARE(shoot(jpg), 0);
        QCOMPARE(captured.count(), 1);
        QCOMPARE(captured.at(0).at(0).toBool(), true);
        QCOMPARE(captured.at(0).at(1).toString(), jpg);
        QCOMPARE(captured.at(0).at(2).toInt(), 3);
        const QImage image(jpg);
        QCOMPARE(image.size(), QSize(64, 32));
        QVERIFY(image.pixelColor(32, 1).lightness() < image.pixelColor(32, 30).lightness());

        QCOMPARE(shoot(dir.filePath("missing/shot.png")), 0);
        QCOMPARE(captured.count(), 2);
        QCOMPARE(captured.at(1).at(0).toBool(), false);
        // served once: the next frame takes no snapshot
        QCOMPARE(r->inputFrame(&f.info, 1), 0);
        QCOMPARE(captured.count(), 2);
    }

    // The border turns green with the next frame, not at setChecked; the presented picture
    // fills the pane and the paint shows it; a zoom presents only its part of the frame.
    void borderAndZoom()
    {
        const int w = 64, h = 32;
        Pane pane(2 * w, 2 * h);
        QVERIFY(pane.ready());
        TestD3DRender *r = pane.render;
        r->setStopped(false);
        // left half dark, right half bright
        const TestFrame f = TestFrame::make(w, h, true, 0, [&](int x, int) { return x < w / 2 ? 60 : 200; },
                                            [](int, int) { return 128; }, [](int, int) { return 128; });
        QCOMPARE(r->inputFrame(&f.info, 1), 0);
        QImage shown = r->presented();
        QCOMPARE(shown.size(), QSize(2 * w, 2 * h));
        // the border is one frame pixel (two pane pixels) wide, blended at its edges by the scaling
        QVERIFY2(colorDistance(shown.pixelColor(w / 2, 2), kBlack) <= 20, qPrintable(shown.pixelColor(w / 2, 2).name()));
        QVERIFY(colorDistance(shown.pixelColor(w / 2, h), bt601(60, 128, 128)) <= 5);

        r->setChecked(true);
        QCOMPARE(r->presented(), shown);
        QCOMPARE(r->inputFrame(&f.info, 1), 0);
        shown = r->presented();
        for (const QPoint at : {QPoint(w / 2, 2), QPoint(w / 2, 2 * h - 3), QPoint(2, h), QPoint(2 * w - 3, h)})
            QVERIFY2(colorDistance(shown.pixelColor(at), kGreen) <= 70, qPrintable(shown.pixelColor(at).name()));
        QVERIFY(waitFor([&] {
            const QImage g = r->grab().toImage();
            return colorDistance(g.pixelColor(w / 2, 2), kGreen) <= 70
                && colorDistance(g.pixelColor(3 * w / 2, h), bt601(200, 128, 128)) <= 5;
        }));

        {
            QMutexLocker lock(&r->m_zoomLock);
            r->m_zoomScale = 2.0;
            r->m_zoomSourceRect = QRectF(w / 2 + 4, 4, w / 2 - 8, h - 8);
        }
        r->m_zoomActive = true;
        QCOMPARE(r->inputFrame(&f.info, 1), 0);
        shown = r->presented();
        for (const QPoint at : {QPoint(1, 1), QPoint(w, h), QPoint(2 * w - 2, 2 * h - 2)})
            QVERIFY2(colorDistance(shown.pixelColor(at), bt601(200, 128, 128)) <= 5,
                     qPrintable(shown.pixelColor(at).name()));
    }
};

VANTORA_TEST_MAIN(TestD3dRender)
#include "tst_d3d_render.moc"
