// The OpenGL live pane on a real X server with Mesa: what the shader draws from planar,
// two-plane and padded pictures, the hand-over of fast streams to a slower paint, the
// frames it drops, the frame-image mode, the wait animation and time-outs, snapshots,
// and a context that goes away and comes back.

#include "render_fixture.h"

#include "app_globals.h"
#include "dkv_dev_info.h"
#include "memory_manager.h"
#include "socket_log_manager.h"
#include "test_support.h"

#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <thread>

using vantora::test::waitFor;

Q_DECLARE_METATYPE(QWidget *)

namespace {

// A window holding one pane of the given size, shown and with its GL set up.
struct Pane {
    QWidget window;
    TestRender *render;
    explicit Pane(int w, int h)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        render = new TestRender(&window);
        render->setFixedSize(w, h);
        layout->addWidget(render);
        window.show();
    }
    bool ready() { return QTest::qWaitForWindowExposed(&window) && waitFor([&] { return bool(render->m_glReady); }); }
};

void paintNow(OpenglRender *r)
{
    r->repaint();
    QCoreApplication::processEvents();
}

// Four quadrants, each with a luma and chroma of its own.
const int kY[4] = {100, 150, 80, 200};
const int kU[4] = {90, 200, 60, 180};
const int kV[4] = {200, 90, 60, 180};

TestFrame quadrants(int w, int h, bool planar, int pad)
{
    auto q = [w, h](int x, int y, int cw, int ch) { return (y >= ch / 2 ? 2 : 0) + (x >= cw / 2 ? 1 : 0); };
    return TestFrame::make(
        w, h, planar, pad, [=](int x, int y) { return kY[q(x, y, w, h)]; },
        [=](int x, int y) { return kU[q(x, y, w / 2, h / 2)]; },
        [=](int x, int y) { return kV[q(x, y, w / 2, h / 2)]; });
}

// Dark at the top, bright at the bottom, chroma ramps that linear filtering barely moves;
// padded rows.
TestFrame rampFrame(int w, int h, bool planar)
{
    return TestFrame::make(
        w, h, planar, 8, [=](int, int y) { return 30 + y * 190 / h; },
        [=](int x, int) { return 100 + x; }, [=](int, int y) { return 120 + 2 * y; });
}

} // namespace

class TestOpenglRender : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qRegisterMetaType<QWidget *>();
        QString why;
        QVERIFY2(canMakeGlContext(&why), qPrintable(why));
    }

    // the program log's sender runs on the global pool, which the application waits for
    void cleanupTestCase() { SocketLogManager::instance()->stop(); }

    void init() { frameImageMode = false; }

    // Planar frames take U from w*h*5/4 and V from w*h and set style 1; two-plane frames
    // take one luminance-alpha chroma texture and set style 0; padding changes nothing.
    void planesReachTheShader_data()
    {
        QTest::addColumn<bool>("planar");
        QTest::addColumn<int>("pad");
        QTest::addColumn<int>("w");
        QTest::newRow("planar") << true << 0 << 64;
        QTest::newRow("planar padded") << true << 32 << 64;
        QTest::newRow("two planes") << false << 0 << 64;
        QTest::newRow("two planes padded") << false << 16 << 64;
        // chroma rows of 18 bytes: not a multiple of the default unpack alignment
        QTest::newRow("planar, chroma rows of 18") << true << 0 << 36;
        QTest::newRow("two planes, rows of 36") << false << 0 << 36;
    }
    void planesReachTheShader()
    {
        QFETCH(bool, planar);
        QFETCH(int, pad);
        QFETCH(int, w);
        const int h = 48;
        Pane pane(w + 1, h + 1);
        QVERIFY(pane.ready());
        pane.render->setStopped(false);
        const TestFrame f = quadrants(w, h, planar, pad);
        pane.render->inputFrame(&f.info, f.planar);
        paintNow(pane.render);
        QCOMPARE(pane.render->m_yuvStyle, planar ? 1 : 0);
        QCOMPARE(pane.render->programYuvStyle(), planar ? 1 : 0);
        const QImage shot = pane.render->grabFramebuffer();
        // The picture fills the viewport one pixel smaller than the pane, at its bottom-left
        // in GL terms: picture row r is row r + 1 of the pane.
        for (int i = 0; i < 4; ++i) {
            const int x = (i % 2) * w / 2 + w / 4, y = (i / 2) * h / 2 + h / 4;
            const QColor got = shot.pixelColor(x, y + 1);
            const QColor want = shaderColor(kY[i], kU[i], kV[i]);
            QVERIFY2(colorDistance(got, want) <= 3,
                     qPrintable(QString("quadrant %1: %2 want %3").arg(i).arg(got.name(), want.name())));
        }
    }

    // Frames before GL is ready are not even counted; a stopped pane counts and drops them.
    void framesDroppedBeforeReadyAndWhileStopped()
    {
        const TestFrame f = TestFrame::solid(32, 16, 128, 128, 128);
        {
            TestRender hidden;   // never shown: no context, no resize
            hidden.m_playTracker.start(false);
            hidden.setStopped(false);
            hidden.inputFrame(&f.info, 1);
            QCOMPARE(hidden.m_playTracker.firstFrameTime(), -1);
            QVERIFY(!hidden.hasCurrentFrame());
        }
        Pane pane(33, 17);
        QVERIFY(pane.ready());
        pane.render->m_playTracker.start(false);
        pane.render->inputFrame(&f.info, 1);   // stopped from the start
        QVERIFY(pane.render->m_playTracker.firstFrameTime() >= 0);
        QVERIFY(pane.render->m_playTracker.isHeld());
        QVERIFY(!pane.render->hasCurrentFrame());
        pane.render->setStopped(false);
        pane.render->inputFrame(&f.info, 1);
        QVERIFY(pane.render->hasCurrentFrame());
        QVERIFY(!pane.render->m_playTracker.isHeld());
    }

    // Frames handed over count as received without a paint: in a pane never shown (no
    // context), in a hidden one, and only since the pane was last started.
    void framesReceivedWithoutAPaint()
    {
        const TestFrame f = TestFrame::solid(32, 16, 128, 128, 128);
        TestRender never;
        never.setStopped(false);
        QVERIFY(!never.isReceivingFrames());
        never.inputFrame(&f.info, 1);
        QVERIFY(never.isReceivingFrames());
        QVERIFY(!never.isRealPlaying());

        Pane pane(33, 17);
        QVERIFY(pane.ready());
        TestRender *r = pane.render;
        r->inputFrame(&f.info, 1);   // stopped from the start
        QVERIFY(!r->isReceivingFrames());
        r->setStopped(false);
        r->inputFrame(&f.info, 1);
        paintNow(r);
        QVERIFY(r->isRealPlaying() && r->isReceivingFrames());
        pane.window.hide();
        r->setStopped(true);
        QVERIFY(!r->isReceivingFrames());
        r->setStopped(false);   // started again while hidden: its own frames count, unpainted
        QVERIFY(!r->isReceivingFrames());
        r->inputFrame(&f.info, 1);
        QCoreApplication::processEvents();
        QVERIFY(r->isReceivingFrames());
        QVERIFY(!r->isRealPlaying());
    }

    // 60 frames a second against 20 paints a second: every paint draws the newest copy, one
    // repaint is queued per painted frame, and the pixel blocks are reused.
    void fastStreamSlowPaint()
    {
        const int w = 1920, h = 1080;
        Pane pane(480, 270);
        QVERIFY(pane.ready());
        pane.render->setStopped(false);
        const TestFrame f = TestFrame::solid(w, h, 120, 100, 150);

        std::atomic<int> lastFed{-1};
        std::atomic<bool> run{true};
        QList<QPair<int, int>> draws;   // (stamp drawn, newest stamp fed before the paint)
        int fedAtPaint = -1;
        pane.render->beforePaint = [&] { fedAtPaint = lastFed.load(); };
        pane.render->setDrawnFrameObserver([&](int stamp) { draws << qMakePair(stamp, fedAtPaint); });
        int queued = 0;
        struct Counter : QObject {
            int *n;
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (e->type() == QEvent::MetaCall)
                    ++*n;
                return false;
            }
        } counter;
        counter.n = &queued;
        pane.render->installEventFilter(&counter);

        const qint64 blocksBefore = MemoryManager::outstandingBlocks();
        qint64 allocationsMid = 0;
        std::thread feeder([&] {
            FRAME_INFO info = f.info;
            for (int i = 0; run; ++i) {
                info.nStamp = i;
                pane.render->inputFrame(&info, 1);
                lastFed = i;
                std::this_thread::sleep_for(std::chrono::microseconds(16667));
            }
        });
        QElapsedTimer t;
        t.start();
        int loops = 0;
        while (t.elapsed() < 3000) {
            QTest::qSleep(50);   // a busy GUI thread
            QCoreApplication::processEvents();
            if (++loops == 20)
                allocationsMid = MemoryManager::systemAllocations();
        }
        run = false;
        feeder.join();
        QCoreApplication::processEvents();
        pane.render->setDrawnFrameObserver({});

        QVERIFY2(draws.size() >= 20, qPrintable(QString::number(draws.size())));
        QVERIFY2(lastFed > draws.size() + 20, "frames were not dropped between paints");
        for (const auto &d : draws)
            QVERIFY2(d.first >= d.second, qPrintable(QString("drew %1 after %2 was fed").arg(d.first).arg(d.second)));
        QVERIFY2(queued <= draws.size() + 1, qPrintable(QString("%1 queued for %2 draws").arg(queued).arg(draws.size())));
        // one copy held by the pane, at most one on its way and one being replaced
        QVERIFY(MemoryManager::outstandingBlocks() <= blocksBefore + 3);
        QVERIFY2(MemoryManager::systemAllocations() - allocationsMid <= 4,
                 qPrintable(QString::number(MemoryManager::systemAllocations() - allocationsMid)));
    }

    // Frame-image mode draws no shader picture: the converted image fills the rectangle one
    // pixel smaller than the pane (from its top-left), on black.
    void frameImageModeDrawsAnImage()
    {
        const int w = 40, h = 24;
        Pane pane(w + 1, h + 1);
        QVERIFY(pane.ready());
        pane.render->setStopped(false);
        const TestFrame white = TestFrame::solid(w, h, 250, 128, 128);
        pane.render->inputFrame(&white.info, 1);
        paintNow(pane.render);
        QVERIFY(pane.render->grabFramebuffer().pixelColor(0, h).lightness() > 200);   // GL picture

        frameImageMode = true;
        const TestFrame f = quadrants(w, h, true, 0);
        pane.render->inputFrame(&f.info, 1);
        paintNow(pane.render);
        const QImage shot = pane.render->grabFramebuffer().convertToFormat(QImage::Format_RGB888);
        QCOMPARE(pane.render->m_viewportRect, QRect(0, 0, w, h));
        FrameBuffer fb;
        copyDecodedFrame(&fb, &f.info, 1);
        uint8_t *rgb = nullptr;
        const QImage want = frameBufferToImage(&fb, &rgb, true);
        for (int y = 1; y < h - 1; ++y)
            for (int x = 2; x < w - 1; ++x)
                QVERIFY2(shot.pixelColor(x, y) == want.pixelColor(x, y),
                         qPrintable(QString("(%1,%2) %3 want %4").arg(x).arg(y).arg(shot.pixelColor(x, y).name(), want.pixelColor(x, y).name())));
        MemoryManager::free(rgb);
        // below the picture, left of the border: the black fill
        QCOMPARE(shot.pixelColor(0, h), QColor(Qt::black));
        frameImageMode = false;
    }

    // 10.5 s after the last frame a repaint shows the wait animation and reports once.
    void waitAnimationAndTimeout()
    {
        Pane pane(33, 17);
        QVERIFY(pane.ready());
        TestRender *r = pane.render;
        r->m_viewIndex = 7;
        r->setStopped(false);
        QSignalSpy playing(r, &OpenglRender::sigIsRealPlaying);
        QSignalSpy timeout(r, &OpenglRender::renderTimeout);
        const TestFrame f = TestFrame::solid(32, 16, 128, 128, 128);
        r->inputFrame(&f.info, 1);
        paintNow(r);
        QCOMPARE(playing.count(), 1);
        QCOMPARE(playing.at(0).at(1).toBool(), true);
        QVERIFY(r->isRealPlaying());

        r->clock += 9900;
        paintNow(r);
        QVERIFY(r->isWaitHidden());
        r->clock += 600;
        paintNow(r);
        QVERIFY(!r->isWaitHidden());
        QVERIFY(!r->isRealPlaying());
        QCOMPARE(playing.count(), 2);
        QCOMPARE(playing.at(1).at(1).toBool(), false);
        QCOMPARE(timeout.count(), 1);
        QCOMPARE(timeout.at(0).at(0).toInt(), 7);
        QVERIFY(r->m_failTimer->isActive());
        QCOMPARE(r->m_failTimer->interval(), 20000);
        QVERIFY(r->m_messageLabel->text().isEmpty());

        r->clock += 30000;
        paintNow(r);
        QCOMPARE(playing.count(), 2);
        QCOMPARE(timeout.count(), 1);

        // the next frame plays again and takes the animation away
        r->inputFrame(&f.info, 1);
        paintNow(r);
        QVERIFY(r->isWaitHidden());
        QVERIFY(!r->m_failTimer->isActive());
        QCOMPARE(playing.count(), 3);
        QCOMPARE(playing.at(2).at(1).toBool(), true);
    }

    // A repaint without a new frame (here a selection change, by a click or by the owner) keeps the last picture and
    // draws the border in the new colour.
    void repaintKeepsLastPicture()
    {
        const int w = 32, h = 16;
        Pane pane(w + 1, h + 1);
        QVERIFY(pane.ready());
        pane.render->setStopped(false);
        const TestFrame f = TestFrame::solid(w, h, 150, 44, 21);
        pane.render->inputFrame(&f.info, 1);
        paintNow(pane.render);
        // a left click selects the pane
        QSignalSpy checked(pane.render, &OpenglRender::checked);
        QTest::mouseClick(pane.render, Qt::RightButton, {}, QPoint(w / 2, h / 2));
        QVERIFY(!pane.render->isChecked());
        QTest::mouseClick(pane.render, Qt::LeftButton, {}, QPoint(w / 2, h / 2));
        QVERIFY(pane.render->isChecked());
        QCOMPARE(checked.count(), 1);
        paintNow(pane.render);
        QImage shot = pane.render->grabFramebuffer();
        QVERIFY2(colorDistance(shot.pixelColor(w / 2, h / 2), shaderColor(150, 44, 21)) <= 3,
                 qPrintable(shot.pixelColor(w / 2, h / 2).name()));
        QCOMPARE(shot.pixelColor(w / 2, 0), QColor(Qt::green));
        pane.render->setChecked(false);
        paintNow(pane.render);
        shot = pane.render->grabFramebuffer();
        QCOMPARE(shot.pixelColor(w / 2, 0), QColor(Qt::black));
        QVERIFY(colorDistance(shot.pixelColor(w / 2, h / 2), shaderColor(150, 44, 21)) <= 3);
    }

    // A frame whose rows are shorter than its width copies nothing: it is not uploaded
    // (the GL would read past the copy) and the last picture stays.
    void emptyCopyIsNotDrawn()
    {
        const int w = 32, h = 16;
        Pane pane(w + 1, h + 1);
        QVERIFY(pane.ready());
        pane.render->setStopped(false);
        const TestFrame f = TestFrame::solid(w, h, 150, 44, 21);
        pane.render->inputFrame(&f.info, 1);
        paintNow(pane.render);
        TestFrame wide = TestFrame::solid(w, h, 30, 200, 200);
        wide.info.nWidth = 2 * w;   // rows of w bytes for a picture 2w wide
        pane.render->inputFrame(&wide.info, 1);
        paintNow(pane.render);
        const QColor got = pane.render->grabFramebuffer().pixelColor(w / 2, h / 2);
        QVERIFY2(colorDistance(got, shaderColor(150, 44, 21)) <= 3, qPrintable(got.name()));
    }

    // The fail text comes with the fail timer, and only for a device that is online.
    void failTextOnlyWhenOnline_data()
    {
        QTest::addColumn<int>("onlineState");
        QTest::addColumn<bool>("shown");
        QTest::newRow("online") << 1 << true;
        QTest::newRow("offline") << 0 << false;
        QTest::newRow("other state") << 2 << false;
    }
    void failTextOnlyWhenOnline()
    {
        QFETCH(int, onlineState);
        QFETCH(bool, shown);
        TestRender r;
        DKV_DEV_INFO device;
        device.iOnlineState = uint32_t(onlineState);
        r.m_devInfo = &device;
        r.showWaiting();
        QVERIFY(r.m_failTimer->isActive());
        QVERIFY(r.m_messageLabel->text().isEmpty());
        r.onFailTimer();
        QCOMPARE(r.m_messageLabel->text(), shown ? QString("Play failed, the current network is not strong") : QString());
        r.m_devInfo = nullptr;
    }

    // A .png snapshot goes through a framebuffer object: the picture's top row first, the
    // colours of the CPU conversion of the same copy; also when the first frame of the
    // pane is a two-plane one.
    void snapshotImage_data()
    {
        QTest::addColumn<bool>("planar");
        QTest::newRow("planar") << true;
        QTest::newRow("two planes") << false;
    }
    void snapshotImage()
    {
        QFETCH(bool, planar);
        QTemporaryDir dir;
        const int w = 64, h = 32;
        Pane pane(w + 1, h + 1);
        QVERIFY(pane.ready());
        TestRender *r = pane.render;
        r->m_viewIndex = 3;
        r->setStopped(false);
        const TestFrame f = rampFrame(w, h, planar);
        FrameBuffer packed;
        copyDecodedFrame(&packed, &f.info, f.planar);
        QSignalSpy captured(r, &OpenglRender::captured);
        const QString png = dir.filePath("shot.png");
        r->capture(png.toUtf8().constData());
        r->inputFrame(&f.info, f.planar);
        paintNow(r);
        QCOMPARE(captured.count(), 1);
        QCOMPARE(captured.at(0).at(0).toBool(), true);
        QCOMPARE(captured.at(0).at(1).toString(), png);
        QCOMPARE(captured.at(0).at(2).toInt(), 3);
        const QImage image = QImage(png).convertToFormat(QImage::Format_RGB888);
        QCOMPARE(image.size(), QSize(w, h));
        uint8_t *rgb = nullptr;
        const QImage cpu = frameBufferToImage(&packed, &rgb, false);
        int worst = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                worst = std::max(worst, colorDistance(image.pixelColor(x, y), cpu.pixelColor(x, y)));
        MemoryManager::free(rgb);
        QVERIFY2(worst <= 6, qPrintable(QString::number(worst)));
        QVERIFY(image.pixelColor(w / 2, 0).lightness() < image.pixelColor(w / 2, h - 1).lightness());
    }

    // Raw snapshots chosen by the suffix and written over an older file, images under a
    // folder named with "yuv", failures reported.
    void snapshotFiles()
    {
        QTemporaryDir dir;
        const int w = 64, h = 32;
        Pane pane(w + 1, h + 1);
        QVERIFY(pane.ready());
        TestRender *r = pane.render;
        r->m_viewIndex = 3;
        r->setStopped(false);
        const TestFrame f = rampFrame(w, h, true);
        FrameBuffer packed;
        copyDecodedFrame(&packed, &f.info, 1);
        QSignalSpy captured(r, &OpenglRender::captured);
        auto shoot = [&](const QString &path) {
            r->capture(path.toUtf8().constData());
            r->inputFrame(&f.info, 1);
            paintNow(r);
        };

        // raw planes, whatever the case of the suffix, over a longer older file; no signal
        const QString raw = dir.filePath("shot.YUV");
        {
            QFile old(raw);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(QByteArray(packed.dataSize * 2, 'x'));
        }
        shoot(raw);
        QCOMPARE(captured.count(), 0);
        QFile rawFile(raw);
        QVERIFY(rawFile.open(QIODevice::ReadOnly));
        QCOMPARE(rawFile.readAll(), QByteArray(reinterpret_cast<const char *>(packed.data), packed.dataSize));

        // "yuv" in a folder name does not make a picture raw
        QVERIFY(QDir().mkpath(dir.filePath("yuval/Pictures")));
        const QString jpg = dir.filePath("yuval/Pictures/shot.jpg");
        shoot(jpg);
        QCOMPARE(captured.count(), 1);
        QCOMPARE(captured.at(0).at(0).toBool(), true);
        QCOMPARE(captured.at(0).at(1).toString(), jpg);
        QCOMPARE(QImage(jpg).size(), QSize(w, h));

        // a folder that is not there: reported as failed, in both image paths
        for (bool imageMode : {false, true}) {
            frameImageMode = imageMode;
            shoot(dir.filePath("missing/shot.png"));
            QCOMPARE(captured.last().at(0).toBool(), false);
        }
        frameImageMode = false;
        QCOMPARE(captured.count(), 3);
    }

    // The context goes when the pane moves to another window; the next resize builds the
    // program and textures again and playing resumes once the owner starts the pane.
    void contextRecreated()
    {
        const int w = 32, h = 16;
        Pane pane(w + 1, h + 1);
        QVERIFY(pane.ready());
        TestRender *r = pane.render;
        r->setStopped(false);
        const TestFrame red = TestFrame::solid(w, h, 76, 85, 255);
        r->inputFrame(&red.info, 1);
        paintNow(r);
        QVERIFY(colorDistance(r->grabFramebuffer().pixelColor(w / 2, h / 2), shaderColor(76, 85, 255)) <= 3);

        QWidget other;
        auto *layout = new QVBoxLayout(&other);
        r->setParent(&other);
        QVERIFY(!r->m_glReady);
        QVERIFY(r->m_stopped);
        QCOMPARE(r->m_program, GLuint(0));
        layout->addWidget(r);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        QVERIFY(waitFor([&] { return bool(r->m_glReady); }));
        QVERIFY(r->m_program != 0);
        QVERIFY(r->m_textures[0] != 0);

        const TestFrame blue = TestFrame::solid(w, h, 29, 255, 107);
        r->m_playTracker.start(false);
        r->inputFrame(&blue.info, 1);   // still stopped: counted and dropped
        QVERIFY(r->m_playTracker.isHeld());
        r->setStopped(false);
        r->inputFrame(&blue.info, 1);
        paintNow(r);
        const QColor got = r->grabFramebuffer().pixelColor(w / 2, h / 2);
        QVERIFY2(colorDistance(got, shaderColor(29, 255, 107)) <= 3, qPrintable(got.name()));
        r->setParent(nullptr);
        delete r;
    }
};

VANTORA_TEST_MAIN(TestOpenglRender)
#include "tst_opengl_render.moc"
