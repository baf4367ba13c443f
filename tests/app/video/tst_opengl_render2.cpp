// The OpenGL playback cell on a real X server with Mesa: where the picture goes in each
// display mode, what the shader makes of both frame styles, frame-image mode, the one
// pending slot, a seek's dropped picture, the wait animation and render time-out on a moved
// clock, snapshots, pause and stop, keys and clicks, and a context that goes away and comes
// back.

#include "playback_render_fixture.h"

#include "app_globals.h"
#include "memory_manager.h"
#include "socket_log_manager.h"
#include "test_support.h"

#include <QLoggingCategory>
#include <QSignalSpy>
#include <QVBoxLayout>

using vantora::test::waitFor;

namespace {

// A window holding one cell of the given size, shown and with its GL set up.
struct Cell {
    QWidget window;
    TestRender2 *render;
    Cell(int w, int h)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        render = new TestRender2(&window);
        render->setFixedSize(w, h);
        layout->addWidget(render);
        window.show();
    }
    bool ready()
    {
        return QTest::qWaitForWindowExposed(&window)
            && waitFor([&] { return bool(render->m_glResourcesReady); });
    }
};

void paintNow(OpenglRender2 *r)
{
    r->repaint();
    QCoreApplication::processEvents();
}

// Four quadrants, each with a luma and chroma of its own (U and V differ, so a swap shows).
const int kY[4] = {100, 150, 80, 200};
const int kU[4] = {90, 200, 60, 180};
const int kV[4] = {200, 90, 60, 140};

TestFrame quadrants(int w, int h, bool planar, int pad)
{
    auto q = [](int x, int y, int cw, int ch) { return (y >= ch / 2 ? 2 : 0) + (x >= cw / 2 ? 1 : 0); };
    return TestFrame::make(
        w, h, planar, pad, [=](int x, int y) { return kY[q(x, y, w, h)]; },
        [=](int x, int y) { return kU[q(x, y, w / 2, h / 2)]; },
        [=](int x, int y) { return kV[q(x, y, w / 2, h / 2)]; });
}

// Counts the queued calls (the repaints asked for by the decoder side) a widget receives.
struct QueuedCalls : QObject {
    int count = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::MetaCall)
            ++count;
        return false;
    }
};

bool isBlack(const QColor &c) { return c.red() < 8 && c.green() < 8 && c.blue() < 8; }

} // namespace

class TestOpenglRender2 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qRegisterMetaType<FrameBufferPtr>("FrameBufferPtr");
        QLoggingCategory::setFilterRules("default.debug=false");   // the GL extension list
        QString why;
        QVERIFY2(canMakeGlContext(&why), qPrintable(why));
    }

    // the program log's sender runs on the global pool, which the application waits for
    void cleanupTestCase() { SocketLogManager::instance()->stop(); }

    void init() { frameImageMode = false; }

    // Frame-image mode runs no shader: the style 0 luma offset is absent (the colour is the
    // CPU conversion's), and the picture fills the viewport on a black cell. First, so the
    // process's first cell draws an image (Qt's image drawing once met a context asked for
    // a profile that a 2.0 context does not have).
    void drawsAsImage()
    {
        const int w = 64, h = 32;
        Cell cell(129, 33);   // limits 128 x 32: the picture 64 x 32 in the middle
        QVERIFY(cell.ready());
        TestRender2 *r = cell.render;
        r->setStopped(false);
        ::frameImageMode = true;
        const TestFrame f = TestFrame::solid(w, h, 120, 90, 170, false);
        r->inputFrame(&f.info, 0);
        paintNow(r);
        QCOMPARE(r->viewport(), QRect(32, 0, 64, 32));
        FrameBuffer fb;
        copyDecodedFrame(&fb, &f.info, 0);
        uint8_t *rgb = nullptr;
        const QColor cpu = frameBufferToImage(&fb, &rgb, true).pixelColor(w / 2, h / 2);
        MemoryManager::free(rgb);
        const QImage shot = r->grabFramebuffer();
        const QColor got = shot.pixelColor(64, 16);
        QVERIFY2(colorDistance(got, cpu) <= 2, qPrintable(got.name() + " want " + cpu.name()));
        QVERIFY(colorDistance(got, playbackShaderColor(120, 90, 170, 0)) > 8);
        QVERIFY(isBlack(shot.pixelColor(10, 16)));
        QVERIFY(isBlack(shot.pixelColor(120, 16)));
        ::frameImageMode = false;
    }

    // Placement of a 704 x 576 picture in a cell of 801 x 451 (limits 800 x 450), checked on
    // the viewport and on the grabbed picture: the picture where the viewport says, black
    // around it. GL rows count from the bottom of the cell.
    void placement_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<float>("scale");
        QTest::addColumn<QPoint>("offset");
        QTest::addColumn<QRect>("viewport");
        QTest::newRow("standard") << 4 << 1.0f << QPoint() << QRect(125, 0, 550, 450);
        QTest::newRow("full") << 3 << 1.0f << QPoint() << QRect(0, 0, 800, 450);
        QTest::newRow("standard, half scale") << 4 << 0.5f << QPoint() << QRect(125, 0, 275, 225);
        QTest::newRow("standard, offset") << 4 << 1.0f << QPoint(40, 20) << QRect(165, 20, 550, 450);
        QTest::newRow("standard, scale and offset") << 4 << 0.5f << QPoint(-100, 30) << QRect(25, 30, 275, 225);
        QTest::newRow("full ignores scale and offset") << 3 << 0.5f << QPoint(40, 20) << QRect(0, 0, 800, 450);
    }
    void placement()
    {
        QFETCH(int, mode);
        QFETCH(float, scale);
        QFETCH(QPoint, offset);
        QFETCH(QRect, viewport);
        Cell cell(801, 451);
        QVERIFY(cell.ready());
        TestRender2 *r = cell.render;
        r->setDisplayMode(mode);
        r->setScale(scale);
        r->setPictureOffset(offset.x(), offset.y());
        r->setStopped(false);
        const TestFrame f = TestFrame::solid(704, 576, 180, 128, 128);
        r->inputFrame(&f.info, 1);
        paintNow(r);
        QCOMPARE(r->viewport(), viewport);

        const QImage shot = r->grabFramebuffer();
        const int H = shot.height();
        // the viewport in the grabbed image's top-down rows
        const QRect inImage(viewport.x(), H - viewport.y() - viewport.height(), viewport.width(), viewport.height());
        const QColor grey = playbackShaderColor(180, 128, 128, 1);
        const QRect visible = inImage & shot.rect();
        const QPoint centre = visible.center();
        QVERIFY2(colorDistance(shot.pixelColor(centre), grey) <= 3, qPrintable(shot.pixelColor(centre).name()));
        for (const QPoint &p : {visible.topLeft() + QPoint(1, 1), visible.bottomRight() - QPoint(1, 1)})
            QVERIFY2(colorDistance(shot.pixelColor(p), grey) <= 3, qPrintable(QString("(%1,%2)").arg(p.x()).arg(p.y())));
        const QPoint outside[] = {QPoint(inImage.left() - 2, centre.y()), QPoint(inImage.right() + 2, centre.y()),
                                  QPoint(centre.x(), inImage.top() - 2), QPoint(centre.x(), inImage.bottom() + 2)};
        for (const QPoint &p : outside)
            if (shot.rect().contains(p))
                QVERIFY2(isBlack(shot.pixelColor(p)),
                         qPrintable(QString("(%1,%2) %3").arg(p.x()).arg(p.y()).arg(shot.pixelColor(p).name())));
        if (mode == 4 && scale == 1.0f && offset.isNull()) {   // the bands of the standard mode
            QVERIFY(isBlack(shot.pixelColor(60, 225)));
            QVERIFY(isBlack(shot.pixelColor(740, 225)));
        }
    }

    // Style 0 (Y, interleaved UV) uploads Y and one half-size luminance-alpha texture from
    // w*h and lowers luma by 0.063; style 1 uploads three luminance textures with U from
    // w*h*5/4 and V from w*h. Each quadrant's colour comes out of either within tolerance;
    // padded rows and rows of odd lengths change nothing.
    void stylesReachTheShader_data()
    {
        QTest::addColumn<bool>("planar");
        QTest::addColumn<int>("pad");
        QTest::addColumn<int>("w");
        QTest::newRow("style 1") << true << 0 << 64;
        QTest::newRow("style 1 padded") << true << 24 << 64;
        QTest::newRow("style 1, chroma rows of 18") << true << 0 << 36;
        QTest::newRow("style 0") << false << 0 << 64;
        QTest::newRow("style 0 padded") << false << 16 << 64;
        QTest::newRow("style 0, rows of 36") << false << 0 << 36;
    }
    void stylesReachTheShader()
    {
        QFETCH(bool, planar);
        QFETCH(int, pad);
        QFETCH(int, w);
        const int h = 48;
        Cell cell(w + 1, h + 1);
        QVERIFY(cell.ready());
        TestRender2 *r = cell.render;
        r->setDisplayMode(3);
        r->setStopped(false);
        const TestFrame f = quadrants(w, h, planar, pad);
        r->inputFrame(&f.info, f.planar);
        paintNow(r);
        const int style = planar ? 1 : 0;
        QCOMPARE(r->m_yuvStyle, style);

        const auto y = r->texture(0), u = r->texture(1), v = r->texture(2);
        QCOMPARE(QSize(y.width, y.height), QSize(w, h));
        QCOMPARE(y.alphaBits, 0);
        QCOMPARE(QSize(u.width, u.height), QSize(w / 2, h / 2));
        if (planar) {
            QCOMPARE(u.alphaBits, 0);
            QCOMPARE(QSize(v.width, v.height), QSize(w / 2, h / 2));
        } else {
            QVERIFY(u.alphaBits > 0 && u.luminanceBits > 0);   // luminance-alpha
        }

        const QImage shot = r->grabFramebuffer();
        for (int i = 0; i < 4; ++i) {
            // picture row r is row r + 1 of the cell (the viewport is one pixel smaller)
            const int x = (i % 2) * w / 2 + w / 4, yy = (i / 2) * h / 2 + h / 4 + 1;
            const QColor got = shot.pixelColor(x, yy);
            const QColor want = playbackShaderColor(kY[i], kU[i], kV[i], style);
            QVERIFY2(colorDistance(got, want) <= 3,
                     qPrintable(QString("quadrant %1: %2 want %3").arg(i).arg(got.name(), want.name())));
        }
    }

    // Frames before the first resizeGL are neither drawn nor counted; frames while stopped
    // or paused are counted and dropped.
    void framesDroppedBeforeReadyAndWhileHeld()
    {
        const TestFrame f = TestFrame::solid(32, 16, 128, 128, 128);
        {
            TestRender2 hidden;   // never shown: no context, no resize
            hidden.recordPlayVideo();
            hidden.setStopped(false);
            hidden.inputFrame(&f.info, 1);
            QCOMPARE(hidden.m_playTracker.firstFrameTime(), -1);
            QVERIFY(!hidden.framePending());
        }
        Cell cell(33, 17);
        QVERIFY(cell.ready());
        TestRender2 *r = cell.render;
        r->recordPlayVideo();
        r->inputFrame(&f.info, 1);   // stopped from the start
        QVERIFY(r->m_playTracker.firstFrameTime() >= 0);
        QVERIFY(r->m_playTracker.isHeld());
        QVERIFY(!r->framePending());
        r->setStopped(false);
        QVERIFY(r->isPlaying());
        r->setPaused(true);
        QVERIFY(!r->isPlaying() && r->isPaused());
        r->inputFrame(&f.info, 1);
        QVERIFY(r->m_playTracker.isHeld());
        QVERIFY(!r->framePending());
        r->setPaused(false);
        r->inputFrame(&f.info, 1);
        QVERIFY(!r->m_playTracker.isHeld());
        QVERIFY(r->framePending());
    }

    // Two frames before one repaint: one queued repaint, and the second frame is drawn.
    void onePendingSlot()
    {
        Cell cell(33, 17);
        QVERIFY(cell.ready());
        TestRender2 *r = cell.render;
        r->setStopped(false);
        QCoreApplication::processEvents();
        QueuedCalls calls;
        r->installEventFilter(&calls);
        const TestFrame first = TestFrame::solid(32, 16, 40, 200, 60);
        const TestFrame second = TestFrame::solid(32, 16, 200, 80, 150);
        r->inputFrame(&first.info, 1);
        r->inputFrame(&second.info, 1);
        QVERIFY(waitFor([&] { return !r->framePending(); }));
        QCoreApplication::processEvents();
        QCOMPARE(calls.count, 1);
        const QColor got = r->grabFramebuffer().pixelColor(16, 9);
        QVERIFY2(colorDistance(got, playbackShaderColor(200, 80, 150, 1)) <= 3, qPrintable(got.name()));
        r->removeEventFilter(&calls);
    }

    // A seek: the picture from before it, still waiting for its queued repaint, is dropped
    // and the repaint does not paint the cell; the wait for the first picture after the seek
    // ends with that picture (one signal, the picture drawn) or after kSeekHoldMs.
    void aSeekDropsThePictureBeforeIt()
    {
        Cell cell(33, 17);
        QVERIFY(cell.ready());
        TestRender2 *r = cell.render;
        r->setStopped(false);
        const TestFrame before = TestFrame::solid(32, 16, 40, 200, 60);
        r->inputFrame(&before.info, 1);
        QVERIFY(waitFor([&] { return !r->framePending(); }));
        QCoreApplication::processEvents();
        QSignalSpy came(r, &OpenglRender2::seekPictureCame);
        struct Paints : QObject {
            int count = 0;
            bool eventFilter(QObject *, QEvent *e) override
            {
                count += e->type() == QEvent::Paint;
                return false;
            }
        } paints;
        r->installEventFilter(&paints);

        const TestFrame stale = TestFrame::solid(32, 16, 200, 80, 150);
        r->inputFrame(&stale.info, 1);   // its repaint is queued...
        QVERIFY(!r->awaitingSeekPicture());
        r->dropPictureBeforeSeek();      // ...when the seek comes
        QVERIFY(!r->framePending());
        QVERIFY(r->awaitingSeekPicture());
        QTest::qWait(50);
        QCOMPARE(paints.count, 0);
        QCOMPARE(came.count(), 0);
        r->clock += OpenglRender2::kSeekHoldMs - 1;
        QVERIFY(r->awaitingSeekPicture());
        r->clock += 1;
        QVERIFY(!r->awaitingSeekPicture());   // no picture: the wait ends

        r->dropPictureBeforeSeek();
        const TestFrame after = TestFrame::solid(32, 16, 90, 60, 220);
        r->inputFrame(&after.info, 1);
        QVERIFY(!r->awaitingSeekPicture());
        QVERIFY(waitFor([&] { return !r->framePending(); }));
        QCoreApplication::processEvents();
        QCOMPARE(came.count(), 1);
        QVERIFY(paints.count >= 1);
        const QColor got = r->grabFramebuffer().pixelColor(16, 9);
        QVERIFY2(colorDistance(got, playbackShaderColor(90, 60, 220, 1)) <= 3, qPrintable(got.name()));
        // later pictures are no seek's
        r->inputFrame(&stale.info, 1);
        QVERIFY(waitFor([&] { return !r->framePending(); }));
        QCoreApplication::processEvents();
        QCOMPARE(came.count(), 1);
        r->removeEventFilter(&paints);
    }

    // A frame left pending by a paint during a pause is drawn once play resumes, and later
    // frames queue their repaints again (the cell does not freeze).
    void resumeDrawsTheFrameLeftPending()
    {
        Cell cell(33, 17);
        QVERIFY(cell.ready());
        TestRender2 *r = cell.render;
        r->setStopped(false);
        const TestFrame a = TestFrame::solid(32, 16, 40, 200, 60);
        r->inputFrame(&a.info, 1);     // its repaint is queued...
        r->setPaused(true);            // ...and runs while paused
        paintNow(r);
        QTest::qWait(50);
        QVERIFY(r->framePending());
        r->setPaused(false);
        QVERIFY(waitFor([&] { return !r->framePending(); }));
        const TestFrame b = TestFrame::solid(32, 16, 200, 80, 150);
        r->inputFrame(&b.info, 1);
        QVERIFY(waitFor([&] { return !r->framePending(); }));
        const QColor got = r->grabFramebuffer().pixelColor(16, 9);
        QVERIFY2(colorDistance(got, playbackShaderColor(200, 80, 150, 1)) <= 3, qPrintable(got.name()));
    }

    // An armed cell without frames: the wait animation after 6 s, renderTimeout once after
    // 60 s and not 60 s later; again only after a frame or a new arming. Unarmed, nothing.
    void waitAnimationAndRenderTimeout()
    {
        Cell cell(33, 17);
        QVERIFY(cell.ready());
        TestRender2 *r = cell.render;
        r->setViewIndex(2);
        QSignalSpy timeout(r, &OpenglRender2::renderTimeout);
        r->setStopped(false);   // armed from construction: the clock starts here
        r->clock += 6000;
        paintNow(r);
        QVERIFY(!r->isWaitShown());
        r->clock += 1;
        paintNow(r);
        QVERIFY(r->isWaitShown());
        QCOMPARE(timeout.count(), 0);
        r->clock += 54000;   // 60 001 ms
        paintNow(r);
        QCOMPARE(timeout.count(), 1);
        QCOMPARE(timeout.at(0).at(0).toInt(), 2);
        r->clock += 60001;
        paintNow(r);
        QCOMPARE(timeout.count(), 1);
        QVERIFY(r->isWaitShown());   // the animation stays

        // a frame re-arms it and takes the animation away
        const TestFrame f = TestFrame::solid(32, 16, 128, 128, 128);
        r->inputFrame(&f.info, 1);
        paintNow(r);
        QVERIFY(!r->isWaitShown());
        r->clock += 60001;
        paintNow(r);
        QCOMPARE(timeout.count(), 2);
        // so does a new arming
        r->setRenderTimeoutCheck(true);
        r->clock += 60001;
        paintNow(r);
        QCOMPARE(timeout.count(), 3);

        // the owner's tick runs the same checks without a paint, and leaves a pending
        // frame to its own repaint
        {
            Cell other(33, 17);
            QVERIFY(other.ready());
            TestRender2 *t = other.render;
            QSignalSpy ticked(t, &OpenglRender2::renderTimeout);
            t->setStopped(false);
            t->clock += 6001;
            t->checkPictureWait();
            QVERIFY(t->isWaitShown());
            t->clock += 54000;
            t->checkPictureWait();
            QCOMPARE(ticked.count(), 1);
            const TestFrame g = TestFrame::solid(32, 16, 128, 128, 128);
            t->inputFrame(&g.info, 1);
            t->checkPictureWait();
            QVERIFY(t->framePending());
        }

        // unarmed: neither the animation nor a time-out
        r->setStopped(true);
        QVERIFY(!r->isWaitShown());
        r->setRenderTimeoutCheck(false);
        r->setStopped(false);
        r->clock += 120000;
        paintNow(r);
        QVERIFY(!r->isWaitShown());
        QCOMPARE(timeout.count(), 3);

        // a pause hides the animation and the time-outs count from the resume
        r->setRenderTimeoutCheck(true);
        r->clock += 7000;
        paintNow(r);
        QVERIFY(r->isWaitShown());
        r->setPaused(true);
        QVERIFY(!r->isWaitShown());
        r->clock += 120000;
        paintNow(r);
        QVERIFY(!r->isWaitShown());
        QCOMPARE(timeout.count(), 3);
        r->setPaused(false);
        r->clock += 59000;
        paintNow(r);
        QCOMPARE(timeout.count(), 3);
        r->clock += 1001;
        paintNow(r);
        QCOMPARE(timeout.count(), 4);
    }

    // capture twice before a frame: one captured, with the second path, the view index and
    // the drawn frame, which the receiver can keep while later frames come and go.
    void captureServedWithTheNextFrame()
    {
        Cell cell(33, 17);
        QVERIFY(cell.ready());
        TestRender2 *r = cell.render;
        r->setViewIndex(5);
        r->setStopped(false);
        QStringList paths;
        QList<FrameBufferPtr> frames;
        QList<int> indexes;
        connect(r, &OpenglRender2::captured, this, [&](char *path, FrameBufferPtr frame, int index) {
            paths << QString::fromUtf8(path);
            frames << frame;
            indexes << index;
        });
        QVERIFY(r->capture("/tmp/first.jpg"));
        QVERIFY(r->capture("/tmp/second.jpg"));
        const TestFrame f = TestFrame::solid(32, 16, 77, 99, 111);
        r->inputFrame(&f.info, 1);
        paintNow(r);
        QCOMPARE(paths, QStringList{"/tmp/second.jpg"});
        QCOMPARE(indexes, QList<int>{5});
        const FrameBufferPtr kept = frames.value(0);
        QVERIFY(kept);
        for (int i = 0; i < 5; ++i) {
            const TestFrame other = TestFrame::solid(32, 16, 200 + i, 10, 10);
            r->inputFrame(&other.info, 1);
            paintNow(r);
        }
        QCOMPARE(paths.size(), 1);
        QCOMPARE(QSize(kept->width, kept->height), QSize(32, 16));
        QCOMPARE(int(kept->data[0]), 77);
        QCOMPARE(int(kept->data[32 * 16 - 1]), 77);
    }

    // A stop hides the animation, drops the pending frame and blacks the cell out.
    void stopClearsTheCell()
    {
        Cell cell(33, 17);
        QVERIFY(cell.ready());
        TestRender2 *r = cell.render;
        r->setStopped(false);
        const TestFrame f = TestFrame::solid(32, 16, 200, 128, 128);
        r->inputFrame(&f.info, 1);
        paintNow(r);
        QVERIFY(!isBlack(r->grabFramebuffer().pixelColor(16, 9)));
        r->clock += 7000;
        paintNow(r);
        QVERIFY(r->isWaitShown());
        r->inputFrame(&f.info, 1);
        r->setStopped(true);
        QVERIFY(!r->isWaitShown());
        QVERIFY(!r->framePending());
        QCoreApplication::processEvents();
        QVERIFY(isBlack(r->grabFramebuffer().pixelColor(16, 9)));
    }

    // Escape on a cell that is not full screen does nothing; while full screen it emits
    // fullScreen (false). A left press emits checked, a right press nothing; a left double
    // click emits mouseDoubleClick.
    void keysAndClicks()
    {
        TestRender2 r;
        r.resize(64, 48);
        r.show();
        QVERIFY(QTest::qWaitForWindowExposed(&r));
        QSignalSpy full(&r, &OpenglRender2::fullScreen);
        QSignalSpy checked(&r, &OpenglRender2::checked);
        QSignalSpy doubled(&r, &OpenglRender2::mouseDoubleClick);
        QTest::keyClick(&r, Qt::Key_Escape);
        QCOMPARE(full.count(), 0);
        r.showFullScreen();
        QVERIFY(waitFor([&] { return r.isFullScreen(); }));
        QTest::keyClick(&r, Qt::Key_A);
        QCOMPARE(full.count(), 0);
        QTest::keyClick(&r, Qt::Key_Escape);
        QCOMPARE(full.count(), 1);
        QCOMPARE(full.at(0).at(0).toBool(), false);

        QTest::mouseClick(&r, Qt::RightButton, {}, QPoint(5, 5));
        QCOMPARE(checked.count(), 0);
        QTest::mouseClick(&r, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(checked.count(), 1);
        QTest::mouseDClick(&r, Qt::RightButton, {}, QPoint(5, 5));
        QCOMPARE(doubled.count(), 0);
        QTest::mouseDClick(&r, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(doubled.count(), 1);
    }

    // The context goes (the cell moves to another window): the cell is stopped and its GL
    // names freed; frames are dropped uncounted until the new context's first resize
    // builds them again, and playing resumes after setStopped (false).
    void contextLossAndBack()
    {
        auto *cell = new Cell(33, 17);
        QVERIFY(cell->ready());
        TestRender2 *r = cell->render;
        r->setStopped(false);
        QVERIFY(r->m_program != 0);

        QWidget other;
        auto *layout = new QVBoxLayout(&other);
        layout->setContentsMargins(0, 0, 0, 0);
        r->setParent(&other);
        QVERIFY(!r->m_glResourcesReady);
        QVERIFY(r->m_stopped);
        QCOMPARE(r->m_program, GLuint(0));
        r->recordPlayVideo();
        const TestFrame f = TestFrame::solid(32, 16, 29, 255, 107);
        r->inputFrame(&f.info, 1);
        QCOMPARE(r->m_playTracker.firstFrameTime(), -1);
        delete cell;

        layout->addWidget(r);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        QVERIFY(waitFor([&] { return bool(r->m_glResourcesReady); }));
        QVERIFY(r->m_program != 0);
        r->setStopped(false);
        r->inputFrame(&f.info, 1);
        paintNow(r);
        const QColor got = r->grabFramebuffer().pixelColor(16, 9);
        QVERIFY2(colorDistance(got, playbackShaderColor(29, 255, 107, 1)) <= 3, qPrintable(got.name()));
    }
};

VANTORA_TEST_MAIN(TestOpenglRender2)
#include "tst_opengl_render2.moc"
