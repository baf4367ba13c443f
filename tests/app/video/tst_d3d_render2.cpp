// The Direct3D playback cell on the software Direct3D layer, on a real X server: device
// objects rebuilt for a new size or plane layout, frames its surface cannot take refused,
// letterboxing and the zoom crop on the presented picture, the lock- and present-failure
// counts, the paused cell redrawing its own copy of the first paused picture, the wait
// check on the cell's clock, snapshots, keys and clicks, and the decoder and GUI threads
// on one cell at once.

#include "playback_render_fixture.h"

#include "d3d9_test_hooks.h"
#include "d3d9_window.h"
#include "d3d_render2.h"
#include "socket_log_manager.h"
#include "test_support.h"

#include <QLoggingCategory>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <atomic>
#include <thread>

using vantora::test::waitFor;

namespace {

class TestD3DRender2 : public D3DRender2
{
public:
    using D3DRender2::D3DRender2;

    qint64 clock = 5'000'000;   // far from 0 and 1
    qint64 nowMs() const override { return clock; }

    QString message;
    void ctrlMessageLabel(const QString &m) override { message = m; }

    using D3DRender2::m_deviceReady;
    using D3DRender2::m_hwnd;
    using D3DRender2::m_lastFrameTime;
    using D3DRender2::m_lockFailLimit;
    using D3DRender2::m_paintOnScreen;
    using D3DRender2::m_playTracker;
    using D3DRender2::onCheckWiatTimer;

    void setZoom(bool on, double factor, const QRectF &rect)
    {
        m_zoomMode = on;
        QMutexLocker lock(&m_zoomMutex);
        m_zoomFactor = factor;
        m_zoomRect = rect;
    }
    double zoomFactor()
    {
        QMutexLocker lock(&m_zoomMutex);
        return m_zoomFactor;
    }
    QRect destRect()
    {
        QMutexLocker lock(&m_frameLock);
        return QRect(QPoint(m_destRect.left, m_destRect.top), QPoint(m_destRect.right - 1, m_destRect.bottom - 1));
    }
    D3DSURFACE_DESC surfaceDesc()
    {
        QMutexLocker lock(&m_frameLock);
        D3DSURFACE_DESC d{};
        if (m_surface)
            m_surface->GetDesc(&d);
        return d;
    }
    int devices() const { return d3d9TestDevicesCreated(m_hwnd); }
    QImage presented() const { return d3d9PresentedImage(m_hwnd); }
    // What the cell shows: its own paint.
    QImage shown() { return grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

struct Cell {
    QWidget window;
    TestD3DRender2 *render;
    Cell(int w, int h)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        render = new TestD3DRender2(&window);
        render->setFixedSize(w, h);
        layout->addWidget(render);
        window.show();
    }
    bool ready()
    {
        return QTest::qWaitForWindowExposed(&window) && waitFor([&] { return render->width() > 0; });
    }
};

// What a decoder's BT.601 limited-range sample is in RGB.
QColor bt601(int y, int u, int v)
{
    const double Y = 1.164 * (y - 16), U = u - 128, V = v - 128;
    auto c = [](double x) { return int(std::lround(std::clamp(x, 0.0, 255.0))); };
    return QColor(c(Y + 1.596 * V), c(Y - 0.392 * U - 0.813 * V), c(Y + 2.017 * U));
}

bool near(const QColor &a, const QColor &b, int tolerance = 6) { return colorDistance(a, b) <= tolerance; }

// Four quadrants of their own colours.
const int kY[4] = {60, 170, 110, 200};
const int kU[4] = {200, 90, 60, 128};
const int kV[4] = {90, 200, 160, 128};

TestFrame quadrants(int w, int h, bool planar)
{
    auto q = [](int x, int y, int cw, int ch) { return (y >= ch / 2 ? 2 : 0) + (x >= cw / 2 ? 1 : 0); };
    return TestFrame::make(
        w, h, planar, 0, [=](int x, int y) { return kY[q(x, y, w, h)]; },
        [=](int x, int y) { return kU[q(x, y, w / 2, h / 2)]; },
        [=](int x, int y) { return kV[q(x, y, w / 2, h / 2)]; });
}

} // namespace

class TestD3dRender2 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qRegisterMetaType<FrameBufferPtr>("FrameBufferPtr");
        QLoggingCategory::setFilterRules("default.debug=false");
    }
    void cleanupTestCase() { SocketLogManager::instance()->stop(); }

    // Frames while stopped are counted and dropped; the first one playing makes a device.
    void stoppedFramesAreDropped()
    {
        Cell cell(64, 32);
        QVERIFY(cell.ready());
        TestD3DRender2 *r = cell.render;
        const TestFrame f = TestFrame::solid(64, 32, 128, 128, 128);
        QCOMPARE(r->inputFrame(nullptr, 1), -1);
        r->recordPlayVideo();
        QCOMPARE(r->inputFrame(&f.info, 1), -1);
        QVERIFY(r->m_playTracker.isHeld());
        QCOMPARE(r->devices(), 0);
        r->setStopped(false);
        QCOMPARE(r->inputFrame(&f.info, 1), 0);
        QVERIFY(!r->m_playTracker.isHeld());
        QCOMPARE(r->devices(), 1);
        TestFrame empty = f;
        empty.info.nWidth = 0;
        QCOMPARE(r->DisplayYuvBuffer(&empty.info, 1), -1);
    }

    // A new size, or three planes to two at one size, rebuilds the device objects before
    // the frame shows: the first new frame is presented in its own colour.
    void deviceObjectsRebuilt_data()
    {
        QTest::addColumn<QSize>("firstSize");
        QTest::addColumn<bool>("firstPlanar");
        QTest::addColumn<QSize>("secondSize");
        QTest::addColumn<bool>("secondPlanar");
        QTest::newRow("size change") << QSize(320, 180) << true << QSize(640, 360) << true;
        QTest::newRow("three planes to two") << QSize(64, 32) << true << QSize(64, 32) << false;
        QTest::newRow("two planes to three") << QSize(64, 32) << false << QSize(64, 32) << true;
    }
    void deviceObjectsRebuilt()
    {
        QFETCH(QSize, firstSize);
        QFETCH(bool, firstPlanar);
        QFETCH(QSize, secondSize);
        QFETCH(bool, secondPlanar);
        Cell cell(96, 54);
        QVERIFY(cell.ready());
        TestD3DRender2 *r = cell.render;
        r->setDisplayMode(3);
        r->setStopped(false);
        const TestFrame a = TestFrame::solid(firstSize.width(), firstSize.height(), 60, 200, 90, firstPlanar);
        const TestFrame b = TestFrame::solid(secondSize.width(), secondSize.height(), 170, 90, 200, secondPlanar);
        QCOMPARE(r->inputFrame(&a.info, a.planar), 0);
        QCOMPARE(r->inputFrame(&a.info, a.planar), 0);
        QCOMPARE(r->devices(), 1);
        QCOMPARE(r->surfaceDesc().Format, firstPlanar ? D3DFMT_YV12 : D3DFMT_NV12);
        QCOMPARE(r->inputFrame(&b.info, b.planar), 0);
        QCOMPARE(r->devices(), 2);
        const D3DSURFACE_DESC desc = r->surfaceDesc();
        QCOMPARE(desc.Format, secondPlanar ? D3DFMT_YV12 : D3DFMT_NV12);
        QCOMPARE(QSize(int(desc.Width), int(desc.Height)), secondSize);
        const QColor got = r->presented().pixelColor(48, 27);
        QVERIFY2(near(got, bt601(170, 90, 200)), qPrintable(got.name()));
    }

    // Frames the surface cannot take are refused before anything is copied: a missing
    // plane (-8), a line longer than the surface's pitch, or a chroma line longer than
    // half of it (-9); the surface keeps the last picture and stays usable. (The pitch of a
    // 64-pixel surface is 64.) Run in the sanitizer build too, where a copy past the
    // surface would stop the test.
    void refusedFrames_data()
    {
        QTest::addColumn<bool>("planar");
        QTest::addColumn<int>("dropPlane");   // -1 none
        QTest::addColumn<QVector<int>>("lineSizes");
        QTest::addColumn<int>("result");
        QTest::newRow("three planes, no Y") << true << 0 << QVector<int>{64, 32, 32} << -8;
        QTest::newRow("three planes, no U") << true << 1 << QVector<int>{64, 32, 32} << -8;
        QTest::newRow("three planes, no V") << true << 2 << QVector<int>{64, 32, 32} << -8;
        QTest::newRow("two planes, no UV") << false << 1 << QVector<int>{64, 64, 0} << -8;
        QTest::newRow("Y longer than the pitch") << true << -1 << QVector<int>{256, 32, 32} << -9;
        QTest::newRow("U longer than half the pitch") << true << -1 << QVector<int>{64, 160, 32} << -9;
        QTest::newRow("V longer than half the pitch") << true << -1 << QVector<int>{64, 32, 160} << -9;
        QTest::newRow("two planes, UV rows shorter than the width") << false << -1 << QVector<int>{64, 32, 0} << -9;
        QTest::newRow("lines at the pitch") << true << -1 << QVector<int>{64, 32, 32} << 0;
    }
    void refusedFrames()
    {
        QFETCH(bool, planar);
        QFETCH(int, dropPlane);
        QFETCH(QVector<int>, lineSizes);
        QFETCH(int, result);
        Cell cell(64, 32);
        QVERIFY(cell.ready());
        TestD3DRender2 *r = cell.render;
        r->setDisplayMode(3);
        r->setStopped(false);
        const TestFrame good = TestFrame::solid(64, 32, 60, 200, 90, planar);
        QCOMPARE(r->inputFrame(&good.info, good.planar), 0);
        // planes long enough for the longest rows of the table, so only the surface could overflow
        TestFrame f = TestFrame::make(64, 32, planar, 200, [](int, int) { return 200; }, [](int, int) { return 60; },
                                      [](int, int) { return 180; });
        for (int i = 0; i < 3; ++i)
            f.info.nLinesize[i] = lineSizes[i];
        if (dropPlane >= 0)
            f.info.pData[dropPlane] = nullptr;
        QCOMPARE(r->inputFrame(&f.info, f.planar), result);
        if (result != 0) {   // nothing of it reached the picture
            const QColor got = r->presented().pixelColor(32, 16);
            QVERIFY2(near(got, bt601(60, 200, 90)), qPrintable(got.name()));
        }
        QCOMPARE(r->inputFrame(&good.info, good.planar), 0);   // the surface was unlocked
    }

    // Standard mode keeps the aspect ratio: 704 x 576 in a cell of 801 x 451 goes to
    // (109, 0)-(593, 576) of the back buffer, so the presented picture has black bands
    // left and right; full mode fills the cell. A selected cell's border is green.
    void placement_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QRect>("dest");
        QTest::newRow("standard") << 4 << QRect(QPoint(109, 0), QPoint(592, 575));
        QTest::newRow("full") << 3 << QRect(0, 0, 704, 576);
    }
    void placement()
    {
        QFETCH(int, mode);
        QFETCH(QRect, dest);
        Cell cell(801, 451);
        QVERIFY(cell.ready());
        TestD3DRender2 *r = cell.render;
        r->setDisplayMode(mode);
        r->setStopped(false);
        r->setChecked(true);
        const TestFrame f = TestFrame::solid(704, 576, 150, 128, 128);
        QCOMPARE(r->inputFrame(&f.info, 1), 0);
        QCOMPARE(r->destRect(), dest);
        const QImage shot = r->presented();
        QCOMPARE(shot.size(), QSize(801, 451));
        const QColor grey = bt601(150, 128, 128);
        QVERIFY(near(shot.pixelColor(400, 225), grey));
        const bool bands = mode == 4;
        // the picture spans about x 124 to 675 in the cell
        for (int x : {60, 110, 690, 740})
            QVERIFY2(near(shot.pixelColor(x, 225), bands ? QColor(Qt::black) : grey) , qPrintable(QString::number(x)));
        QVERIFY(near(shot.pixelColor(130, 225), grey));
        QVERIFY(near(shot.pixelColor(668, 225), grey));
        // the one-pixel border at the back buffer's edges
        QVERIFY2(shot.pixelColor(400, 1).green() > 150 && shot.pixelColor(400, 1).red() < 100,
                 qPrintable(shot.pixelColor(400, 1).name()));
    }

    // With zoom mode on and a factor of exactly 1.0 the whole back buffer is presented;
    // with 1.5 only the zoom rectangle (here the top-left quadrant) fills the cell.
    void zoomCrop_data()
    {
        QTest::addColumn<bool>("zoomMode");
        QTest::addColumn<double>("factor");
        QTest::addColumn<bool>("cropped");
        QTest::newRow("zoom mode, factor 1.0") << true << 1.0 << false;
        QTest::newRow("zoom mode, factor 1.5") << true << 1.5 << true;
        QTest::newRow("zoom mode off, factor 1.5") << false << 1.5 << false;
    }
    void zoomCrop()
    {
        QFETCH(bool, zoomMode);
        QFETCH(double, factor);
        QFETCH(bool, cropped);
        const int w = 128, h = 64;
        Cell cell(w, h);
        QVERIFY(cell.ready());
        TestD3DRender2 *r = cell.render;
        r->setDisplayMode(3);
        r->setStopped(false);
        r->setZoom(zoomMode, factor, QRectF(0, 0, w / 2, h / 2));
        const TestFrame f = quadrants(w, h, true);
        QCOMPARE(r->inputFrame(&f.info, 1), 0);
        const QImage shot = r->presented();
        const QColor q0 = bt601(kY[0], kU[0], kV[0]), q3 = bt601(kY[3], kU[3], kV[3]);
        QVERIFY(near(shot.pixelColor(w / 4, h / 4), q0));
        const QColor farCorner = shot.pixelColor(3 * w / 4, 3 * h / 4);
        QVERIFY2(near(farCorner, cropped ? q0 : q3), qPrintable(farCorner.name()));

        // the end of the play resets the zoom record
        r->recordStopVideo("dev", false, QString());
        QCOMPARE(r->zoomFactor(), 1.0);
    }

    // Failing locks are tolerated up to 125 (successful frames between do not reset the
    // count); the 126th releases the objects, the next frame makes them again, and then
    // 175 are tolerated.
    void lockFailureLimit()
    {
        Cell cell(64, 32);
        QVERIFY(cell.ready());
        TestD3DRender2 *r = cell.render;
        r->setStopped(false);
        const TestFrame f = TestFrame::solid(64, 32, 128, 128, 128);
        QCOMPARE(r->inputFrame(&f.info, 1), 0);
        auto fail = [&](int n) {
            d3d9TestSetLockFailing(r->m_hwnd, true);
            bool all = true;
            for (int i = 0; i < n; ++i)
                all = all && r->inputFrame(&f.info, 1) == -3;
            d3d9TestSetLockFailing(r->m_hwnd, false);
            return all;
        };
        QVERIFY(fail(100));
        QCOMPARE(r->inputFrame(&f.info, 1), 0);
        QVERIFY(fail(25));
        QCOMPARE(r->m_deviceReady, 1);
        QVERIFY(fail(1));
        QCOMPARE(r->m_deviceReady, 0);
        QCOMPARE(r->m_lockFailLimit, 175);
        QCOMPARE(r->devices(), 1);
        QVERIFY(fail(175));
        QCOMPARE(r->devices(), 2);
        QCOMPARE(r->m_deviceReady, 1);
        QVERIFY(fail(1));
        QCOMPARE(r->m_deviceReady, 0);
        QCOMPARE(r->m_lockFailLimit, 225);
        QCOMPARE(r->inputFrame(&f.info, 1), 0);
        QCOMPARE(r->devices(), 3);
    }

    // Presents reporting a lost device: 125 in a row keep the objects, the 126th releases
    // them; another present result resets the count and returns 0. A lost device drops
    // the frame (-6); one that wants a reset is made again at once.
    void presentFailures()
    {
        Cell cell(64, 32);
        QVERIFY(cell.ready());
        TestD3DRender2 *r = cell.render;
        r->setStopped(false);
        const TestFrame f = TestFrame::solid(64, 32, 128, 128, 128);
        QCOMPARE(r->inputFrame(&f.info, 1), 0);
        auto lose = [&](int n) {
            d3d9TestSetPresentResult(r->m_hwnd, D3DERR_DEVICELOST);
            bool all = true;
            for (int i = 0; i < n; ++i)
                all = all && r->inputFrame(&f.info, 1) == -5;
            d3d9TestSetPresentResult(r->m_hwnd, S_OK);
            return all;
        };
        QVERIFY(lose(125));
        QCOMPARE(r->m_deviceReady, 1);
        d3d9TestSetPresentResult(r->m_hwnd, E_FAIL);
        QCOMPARE(r->inputFrame(&f.info, 1), 0);
        d3d9TestSetPresentResult(r->m_hwnd, S_OK);
        QVERIFY(lose(125));
        QCOMPARE(r->m_deviceReady, 1);
        QVERIFY(lose(1));
        QCOMPARE(r->m_deviceReady, 0);
        QCOMPARE(r->inputFrame(&f.info, 1), 0);
        QCOMPARE(r->devices(), 2);

        d3d9TestSetCooperativeLevel(r->m_hwnd, D3DERR_DEVICELOST);
        QCOMPARE(r->inputFrame(&f.info, 1), -6);
        d3d9TestSetCooperativeLevel(r->m_hwnd, D3DERR_DEVICENOTRESET);
        QCOMPARE(r->inputFrame(&f.info, 1), 0);
        QCOMPARE(r->devices(), 3);
        d3d9TestSetCooperativeLevel(r->m_hwnd, S_OK);
    }

    // A cell paused while playing shows the first frame that came during the pause, from
    // its own copy: later frames are refused with -2, the decoder reusing the planes of
    // the kept one changes nothing, and a resize draws the copy again. A stop takes it away.
    void pausedCellShowsTheFirstPausedFrame()
    {
        Cell cell(64, 32);
        QVERIFY(cell.ready());
        TestD3DRender2 *r = cell.render;
        r->setDisplayMode(3);
        r->setStopped(false);
        const TestFrame playing = TestFrame::solid(64, 32, 60, 200, 90);
        QCOMPARE(r->inputFrame(&playing.info, 1), 0);
        r->recordPlayVideo();
        r->setPaused(true);
        TestFrame first = TestFrame::solid(64, 32, 170, 90, 200);
        const TestFrame later = TestFrame::solid(64, 32, 120, 60, 60);
        QCOMPARE(r->inputFrame(&first.info, 1), -2);
        QVERIFY(r->m_playTracker.isHeld());
        for (int i = 0; i < 3; ++i)
            QCOMPARE(r->inputFrame(&later.info, 1), -2);
        first.planes[0].fill(char(16));   // the decoder writes its next pictures there
        first.planes[1].fill(char(128));
        first.planes[2].fill(char(128));
        QVERIFY(waitFor([&] { return near(r->presented().pixelColor(32, 16), bt601(170, 90, 200)); }));
        QVERIFY(near(r->shown().pixelColor(32, 16), bt601(170, 90, 200)));
        const int presents = d3d9TestPresents(r->m_hwnd);
        QTest::qWait(100);   // the paused paint does not present again and again
        QVERIFY(d3d9TestPresents(r->m_hwnd) <= presents + 1);

        r->setFixedSize(96, 48);
        QVERIFY(waitFor([&] { return r->presented().size() == QSize(96, 48); }));
        QVERIFY(near(r->presented().pixelColor(48, 24), bt601(170, 90, 200)));

        r->setStopped(true);
        QCoreApplication::processEvents();
        QVERIFY(near(r->shown().pixelColor(48, 24), Qt::black, 2));
        QCOMPARE(r->inputFrame(&later.info, 1), -1);

        // a later pause keeps its own first frame again
        r->setStopped(false);
        r->setPaused(false);
        QCOMPARE(r->inputFrame(&playing.info, 1), 0);
        r->setPaused(true);
        QCOMPARE(r->inputFrame(&later.info, 1), -2);
        QVERIFY(waitFor([&] { return near(r->presented().pixelColor(48, 24), bt601(120, 60, 60)); }));
    }

    // The one-second wait check: never before a first frame (and never armed), 6 s after
    // the last frame, until the next one; hidden while paused. No render time-out ever.
    void waitCheck()
    {
        Cell cell(64, 32);
        QVERIFY(cell.ready());
        TestD3DRender2 *r = cell.render;
        QSignalSpy timeout(r, &D3DRender2::renderTimeout);
        r->setStopped(false);
        r->clock += 120000;
        r->onCheckWiatTimer();
        QVERIFY(!r->isWaitShown());
        const TestFrame f = TestFrame::solid(64, 32, 128, 128, 128);
        QCOMPARE(r->inputFrame(&f.info, 1), 0);
        QVERIFY(r->m_paintOnScreen);
        r->clock += 6000;
        r->onCheckWiatTimer();
        QVERIFY(!r->isWaitShown());
        r->clock += 1;
        r->onCheckWiatTimer();
        QVERIFY(r->isWaitShown());
        QCOMPARE(qint64(r->m_lastFrameTime), qint64(1));
        QVERIFY(!r->m_paintOnScreen);
        r->clock += 120000;
        r->onCheckWiatTimer();
        QVERIFY(r->isWaitShown());
        QCOMPARE(r->inputFrame(&f.info, 1), 0);
        r->onCheckWiatTimer();
        QVERIFY(!r->isWaitShown());
        r->clock += 7000;
        r->onCheckWiatTimer();
        QVERIFY(r->isWaitShown());
        r->setPaused(true);
        QVERIFY(!r->isWaitShown());
        r->onCheckWiatTimer();
        QVERIFY(!r->isWaitShown());
        QCOMPARE(timeout.count(), 0);
    }

    // capture twice before a frame: one captured with the second path and the view index,
    // a picture the receiver can keep: the next snapshot goes to a buffer of its own.
    void captureServedWithTheNextFrame()
    {
        Cell cell(64, 32);
        QVERIFY(cell.ready());
        TestD3DRender2 *r = cell.render;
        r->setViewIndex(3);
        r->setStopped(false);
        QStringList paths;
        QList<FrameBufferPtr> frames;
        QList<int> indexes;
        connect(r, &D3DRender2::captured, this, [&](char *path, FrameBufferPtr frame, int index) {
            paths << QString::fromUtf8(path);
            frames << frame;
            indexes << index;
        });
        QVERIFY(r->capture("/tmp/a.jpg"));
        QVERIFY(r->capture("/tmp/b.jpg"));
        const TestFrame f = TestFrame::solid(64, 32, 77, 99, 111);
        QCOMPARE(r->inputFrame(&f.info, 1), 0);
        QCOMPARE(r->inputFrame(&f.info, 1), 0);
        QCOMPARE(paths, QStringList{"/tmp/b.jpg"});
        QCOMPARE(indexes, QList<int>{3});
        QCOMPARE(int(frames[0]->data[0]), 77);
        r->capture("/tmp/c.jpg");
        const TestFrame g = TestFrame::solid(64, 32, 201, 99, 111);
        QCOMPARE(r->inputFrame(&g.info, 1), 0);
        QCOMPARE(paths.size(), 2);
        QCOMPARE(paths[1], QString("/tmp/c.jpg"));
        QVERIFY(frames[0] != frames[1]);
        QCOMPARE(int(frames[0]->data[0]), 77);
        QCOMPARE(int(frames[1]->data[0]), 201);
        QCOMPARE(frames[1]->format, 1);
    }

    // Escape on a cell that is not full screen does nothing; while full screen it emits
    // fullScreen (false). A left press emits checked, a right one nothing; a left double
    // click emits mouseDoubleClick.
    void keysAndClicks()
    {
        TestD3DRender2 r;
        r.resize(64, 48);
        r.show();
        QVERIFY(QTest::qWaitForWindowExposed(&r));
        QSignalSpy full(&r, &D3DRender2::fullScreen);
        QSignalSpy checked(&r, &D3DRender2::checked);
        QSignalSpy doubled(&r, &D3DRender2::mouseDoubleClick);
        QTest::keyClick(&r, Qt::Key_Escape);
        QCOMPARE(full.count(), 0);
        r.showFullScreen();
        QVERIFY(waitFor([&] { return r.isFullScreen(); }));
        QTest::keyClick(&r, Qt::Key_Escape);
        QCOMPARE(full.count(), 1);
        QCOMPARE(full.at(0).at(0).toBool(), false);
        QTest::mouseClick(&r, Qt::RightButton, {}, QPoint(5, 5));
        QCOMPARE(checked.count(), 0);
        QTest::mouseClick(&r, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(checked.count(), 1);
        QTest::mouseDClick(&r, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(doubled.count(), 1);
    }

    // A decoder thread draws while the GUI thread pauses, resumes, paints and clears the
    // same cell: no crash, no dead lock, and the cell plays on afterwards.
    void decoderAndGuiThreadsTogether()
    {
        Cell cell(96, 54);
        QVERIFY(cell.ready());
        TestD3DRender2 *r = cell.render;
        r->setStopped(false);
        std::atomic<bool> run{true};
        std::atomic<int> presented{0};
        std::thread decoder([&] {
            TestFrame f = TestFrame::solid(64, 32, 128, 128, 128);
            TestFrame g = TestFrame::solid(32, 16, 100, 100, 100, false);
            for (int i = 0; run; ++i) {
                const TestFrame &t = i % 7 == 0 ? g : f;
                if (r->inputFrame(&t.info, t.planar) == 0)
                    ++presented;
            }
        });
        QElapsedTimer t;
        t.start();
        for (int i = 0; t.elapsed() < 700; ++i) {
            r->setPaused(i % 3 == 0);
            if (i % 5 == 0)
                r->setStopped(true);
            r->setStopped(false);
            r->repaint();
            QCoreApplication::processEvents();
        }
        run = false;
        decoder.join();
        r->setPaused(false);
        QVERIFY(presented > 0);
        const TestFrame f = TestFrame::solid(64, 32, 170, 90, 200);
        QCOMPARE(r->inputFrame(&f.info, 1), 0);
    }
};

VANTORA_TEST_MAIN(TestD3dRender2)
#include "tst_d3d_render2.moc"
