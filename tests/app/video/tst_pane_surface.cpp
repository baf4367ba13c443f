// The OpenGL live pane drawing without GL composition: pictures scaled on the decoder
// thread and drawn on the pane's native raster child, read back from the X screen; a new
// picture must not compose the window; the pane's own children stay visible above the
// picture, and clicks and menus on the picture still reach the pane.

#include "render_fixture.h"

#include "app_globals.h"
#include "pane_surface.h"
#include "test_support.h"

#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

using vantora::test::waitFor;

namespace {

constexpr int kPaneW = 320, kPaneH = 180;

struct Pane {
    QWidget window;
    TestRender *render;
    std::atomic<int> drawn{0};
    QList<int> stamps;          // of the pictures drawn, in order
    QList<qint64> drawnAt;      // monotonic ms of those paints
    QElapsedTimer clock;
    explicit Pane(bool software)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        render = new TestRender(&window);
        render->setFixedSize(kPaneW, kPaneH);
        layout->addWidget(render);
        if (software)
            render->setSoftwarePresentation();
        clock.start();
        render->setDrawnFrameObserver([this](int stamp) {
            stamps << stamp;
            drawnAt << clock.elapsed();
            ++drawn;
        });
        window.show();
    }
    bool ready()
    {
        if (!QTest::qWaitForWindowExposed(&window) || !waitFor([&] { return bool(render->m_glReady); }))
            return false;
        render->setStopped(false);
        return true;
    }
    // hands the frame over as the decoder thread does and waits for the paint that draws it
    bool show(TestFrame &f)
    {
        const int before = drawn;
        std::thread([&] { render->inputFrame(&f.info, f.planar); }).join();
        return waitFor([&] { return drawn > before; }, 3000);
    }
    QImage screen() const
    {
        QCoreApplication::processEvents();
        const QPoint at = render->mapToGlobal(QPoint(0, 0));
        return QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), kPaneW, kPaneH).toImage();
    }
};

TestFrame quadrants(int w, int h, bool planar)
{
    static const int y[4] = {100, 150, 80, 200}, u[4] = {90, 200, 60, 180}, v[4] = {200, 90, 60, 180};
    auto q = [w, h](int x, int r, int cw, int ch) { return (r >= ch / 2 ? 2 : 0) + (x >= cw / 2 ? 1 : 0); };
    return TestFrame::make(
        w, h, planar, 8, [=](int x, int r) { return y[q(x, r, w, h)]; },
        [=](int x, int r) { return u[q(x, r, w / 2, h / 2)]; }, [=](int x, int r) { return v[q(x, r, w / 2, h / 2)]; });
}

} // namespace

class TestPaneSurface : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString why;
        QVERIFY2(canMakeGlContext(&why), qPrintable(why));
        frameImageMode = false;
    }

    // Both decoder layouts, upright and with their chroma in place, in the GL pane's colours.
    void pictureOnScreen_data()
    {
        QTest::addColumn<bool>("planar");
        QTest::newRow("three planes") << true;
        QTest::newRow("interleaved chroma") << false;
    }
    void pictureOnScreen()
    {
        QFETCH(bool, planar);
        Pane pane(true);
        QVERIFY(pane.ready());
        TestFrame f = quadrants(1280, 720, planar);
        QVERIFY(pane.show(f));
        const QImage shot = pane.screen();
        const QPoint at[4] = {{kPaneW / 4, kPaneH / 4}, {3 * kPaneW / 4, kPaneH / 4}, {kPaneW / 4, 3 * kPaneH / 4},
                              {3 * kPaneW / 4, 3 * kPaneH / 4}};
        static const int y[4] = {100, 150, 80, 200}, u[4] = {90, 200, 60, 180}, v[4] = {200, 90, 60, 180};
        for (int i = 0; i < 4; ++i) {
            const QColor got = shot.pixelColor(at[i]), want = shaderColor(y[i], u[i], v[i]);
            QVERIFY2(colorDistance(got, want) <= 4,
                     qPrintable(QString("quadrant %1: %2 against %3").arg(i).arg(got.name(), want.name())));
        }
        QCOMPARE(pane.render->videoSizeForTest(), QSize(1280, 720));
    }

    // The point of it: pictures drawn on the raster child leave the window's GL composition
    // alone, where the GL pane composes it for every picture.
    void newPictureComposesNothing_data()
    {
        QTest::addColumn<bool>("software");
        QTest::newRow("software") << true;
        QTest::newRow("gl") << false;
    }
    void newPictureComposesNothing()
    {
        QFETCH(bool, software);
        Pane pane(software);
        QVERIFY(pane.ready());
        TestFrame a = TestFrame::solid(640, 360, 90, 100, 200), b = TestFrame::solid(640, 360, 180, 60, 90);
        QVERIFY(pane.show(a));
        QTest::qWait(100);
        QSignalSpy composed(pane.render, &QOpenGLWidget::frameSwapped);
        for (int i = 0; i < 12; ++i)
            QVERIFY(pane.show(i % 2 ? a : b));
        QTest::qWait(100);
        if (software)
            QVERIFY2(composed.count() <= 1, qPrintable(QString::number(composed.count())));
        else
            QVERIFY2(composed.count() >= 10, qPrintable(QString::number(composed.count())));
    }

    // Children of the pane, made before and after, show above the picture; clicks and the
    // menu on the picture go to the pane.
    void childrenAndInput()
    {
        Pane pane(true);
        QVERIFY(pane.ready());
        auto *label = new QLabel(pane.render);
        label->setGeometry(10, 10, 60, 30);
        label->setStyleSheet("background: white;");
        label->show();
        TestFrame f = TestFrame::solid(640, 360, 60, 200, 100);
        QVERIFY(pane.show(f));
        QVERIFY(waitFor([&] { return label->testAttribute(Qt::WA_NativeWindow); }));
        QVERIFY(waitFor([&] { return pane.screen().pixelColor(40, 25) == QColor(Qt::white); }));
        const QImage shot = pane.screen();
        QVERIFY(colorDistance(shot.pixelColor(200, 120), shaderColor(60, 200, 100)) <= 4);
        QVERIFY(pane.render->isWaitHidden());

        auto *surface = pane.render->findChild<PaneSurface *>();
        QVERIFY(surface);
        QSignalSpy selected(pane.render, &OpenglRender::checked);
        QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(150, 100));
        QCOMPARE(selected.count(), 1);
        QVERIFY(pane.render->isChecked());
        QSignalSpy menu(pane.render, &QWidget::customContextMenuRequested);
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(150, 100), surface->mapToGlobal(QPoint(150, 100)));
        QApplication::sendEvent(surface, &event);
        QCOMPARE(menu.count(), 1);
        QCOMPARE(menu.at(0).at(0).toPoint(), QPoint(150, 100));
    }

    // A snapshot is the decoded picture at its own size; a frame that cannot be drawn
    // keeps the last picture; a stopped pane is black, and so is a restarted one until its
    // first picture.
    void snapshotBadFrameAndStop()
    {
        Pane pane(true);
        QVERIFY(pane.ready());
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        TestFrame f = TestFrame::solid(640, 360, 150, 90, 200);
        QVERIFY(pane.show(f));
        QSignalSpy captured(pane.render, &OpenglRender::captured);
        const QString path = dir.filePath("shot.png");
        pane.render->capture(path.toUtf8().constData());
        QVERIFY(pane.show(f));
        QVERIFY(waitFor([&] { return captured.count() == 1; }));
        QCOMPARE(captured.at(0).at(0).toBool(), true);
        const QImage saved(path);
        QCOMPARE(saved.size(), QSize(640, 360));
        QVERIFY(colorDistance(saved.pixelColor(320, 180), shaderColor(150, 90, 200)) <= 4);

        TestFrame bad = TestFrame::solid(640, 360, 20, 200, 60);
        bad.info.nLinesize[0] = 320;   // rows shorter than the picture
        const int drawn = pane.drawn;
        std::thread([&] { pane.render->inputFrame(&bad.info, bad.planar); }).join();
        QTest::qWait(150);
        QCOMPARE(int(pane.drawn), drawn);
        QVERIFY(colorDistance(pane.screen().pixelColor(160, 90), shaderColor(150, 90, 200)) <= 4);

        pane.render->setStopped(true);
        QVERIFY(waitFor([&] { return pane.screen().pixelColor(160, 90) == QColor(Qt::black); }));
        pane.render->setStopped(false);
        QTest::qWait(100);
        QCOMPARE(pane.screen().pixelColor(160, 90), QColor(Qt::black));
    }

    // Pictures that come close together (a bunch held up by the network or the decoder)
    // are drawn one after the other, paced apart, instead of the later replacing the
    // earlier before its paint; a picture late by a whole interval still replaces the one
    // waiting, and of three in a bunch the oldest gives way.
    void bunchedPicturesAreAllDrawn()
    {
        Pane pane(true);
        QVERIFY(pane.ready());
        TestFrame f[4] = {TestFrame::solid(640, 360, 150, 90, 200), TestFrame::solid(640, 360, 60, 200, 90),
                          TestFrame::solid(640, 360, 200, 120, 120), TestFrame::solid(640, 360, 90, 60, 60)};
        int stamp = 0;
        auto feed = [&](std::initializer_list<int> which, int gapMs) {
            std::thread([&] {
                for (int i : which) {
                    f[i].info.nStamp = ++stamp;
                    pane.render->inputFrame(&f[i].info, f[i].planar);
                    if (gapMs > 0)
                        std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
                }
            }).join();
        };
        for (int i = 0; i < 10; ++i) {   // the pane learns its interval: 40 ms
            feed({i % 4}, 0);
            QTest::qWait(40);
        }
        auto drawnSince = [&](int from) { return pane.stamps.mid(from); };

        int from = pane.stamps.size();
        const quint64 dropped = pane.render->droppedFrames();
        feed({0, 1}, 0);   // two at once, while the GUI thread waits
        QVERIFY(waitFor([&] { return pane.stamps.size() >= from + 2; }, 3000));
        QCOMPARE(drawnSince(from), QList<int>({stamp - 1, stamp}));
        QVERIFY2(pane.drawnAt.last() - pane.drawnAt[from] >= 10,
                 qPrintable(QString::number(pane.drawnAt.last() - pane.drawnAt[from])));
        QVERIFY(colorDistance(pane.screen().pixelColor(160, 90), shaderColor(60, 200, 90)) <= 4);
        QCOMPARE(pane.render->droppedFrames(), dropped);

        QTest::qWait(60);
        from = pane.stamps.size();
        feed({2, 3, 0}, 0);   // three at once: the newest two are drawn
        QVERIFY(waitFor([&] { return pane.stamps.size() >= from + 2; }, 3000));
        QTest::qWait(100);
        QCOMPARE(drawnSince(from), QList<int>({stamp - 1, stamp}));
        QCOMPARE(pane.render->droppedFrames(), dropped + 1);

        QTest::qWait(60);
        from = pane.stamps.size();
        feed({1, 2}, 30);   // the second a good part of an interval later: it replaces the first
        QVERIFY(waitFor([&] { return pane.stamps.size() >= from + 1; }, 3000));
        QTest::qWait(100);
        QCOMPARE(drawnSince(from), QList<int>({stamp}));
        QCOMPARE(pane.render->droppedFrames(), dropped + 2);
    }

    // Pictures two or more times the pane's size are box-halved before scaling: a fine
    // pattern comes out as its average (point sampling would keep one of its values), U and
    // V of interleaved chroma are each averaged with their own kind, and a size that cannot
    // be halved evenly goes through the scaler alone.
    void scaledPictureValues_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<bool>("planar");
        QTest::addColumn<bool>("fine");
        QTest::newRow("halved once, three planes") << 640 << 360 << true << true;
        QTest::newRow("halved once, interleaved chroma") << 640 << 360 << false << true;
        QTest::newRow("halved twice, interleaved chroma") << 1280 << 720 << false << true;
        QTest::newRow("halved twice, three planes") << 1280 << 720 << true << true;
        QTest::newRow("not halved, three planes") << 642 << 362 << true << false;
        QTest::newRow("not halved, interleaved chroma") << 642 << 362 << false << false;
        QTest::newRow("the pane's own size, three planes") << 320 << 180 << true << false;
    }
    void scaledPictureValues()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(bool, planar);
        QFETCH(bool, fine);
        // fine: luma alternates 40 / 160 by pixel and row, U alternates 60 / 180 by column,
        // V stays 200; averaged: luma 100, U 120, V 200
        TestFrame f = TestFrame::make(
            w, h, planar, 24, [&](int x, int r) { return fine ? ((x + r) % 2 ? 160 : 40) : 100; },
            [&](int x, int) { return fine ? (x % 2 ? 180 : 60) : 120; }, [](int, int) { return 200; });
        PanePictureBuffer buffer;
        buffer.setTargetSize(QSize(320, 180));
        QCOMPARE(int(buffer.scale(&f.info, f.planar, 7)), int(PanePictureBuffer::Handed::Next));
        QCOMPARE(buffer.takeNext(), 1);
        QCOMPARE(buffer.front().size(), QSize(320, 180));
        QCOMPARE(buffer.frontSource(), QSize(w, h));
        QCOMPARE(buffer.frontStamp(), 7);
        for (const QPoint at : {QPoint(0, 0), QPoint(161, 90), QPoint(319, 179)}) {
            const QColor c = buffer.front().pixelColor(at);
            QVERIFY2(colorDistance(c, shaderColor(100, 120, 200)) <= 6,
                     qPrintable(QString("%1,%2: %3").arg(at.x()).arg(at.y()).arg(c.name())));
        }
    }

    // A pane between half and twice the picture's size samples it as the GL pane does: each
    // output pixel the two-tap blend at its centre. Luma teeth of slope 4 a pixel across and
    // down show a sample taken a pixel off; grey chroma draws luma as the grey level.
    void scaledAsSampled_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("pane");
        QTest::newRow("1080p in split 1") << QSize(1920, 1080) << QSize(1674, 948);
        QTest::newRow("1080p in split 4") << QSize(1920, 1080) << QSize(838, 474);
        QTest::newRow("sub stream in split 1") << QSize(640, 360) << QSize(1674, 948);
        QTest::newRow("own size") << QSize(1920, 1080) << QSize(1920, 1080);
    }
    void scaledAsSampled()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, pane);
        auto tooth = [](double v) { return 4.0 * std::fmod(v, 25.0); };
        TestFrame f = TestFrame::make(
            picture.width(), picture.height(), true, 24, [&](int x, int r) { return int(20 + tooth(x) + tooth(r)); },
            [](int, int) { return 128; }, [](int, int) { return 128; });
        PanePictureBuffer buffer;
        buffer.setTargetSize(pane);
        QCOMPARE(int(buffer.scale(&f.info, f.planar, 1)), int(PanePictureBuffer::Handed::Next));
        QCOMPARE(buffer.takeNext(), 1);
        const QImage &out = buffer.front();
        QCOMPARE(out.size(), pane);
        auto at = [](int o, int outSize, int inSize) {
            return std::clamp((o + 0.5) * inSize / outSize - 0.5, 0.0, double(inSize - 1));
        };
        // a halving's box and the blend reach two source pixels either way: not across an edge
        auto nearEdge = [](double v) { return std::fmod(v + 2.5, 25.0) < 5.0; };
        int checked = 0, worst = 0;
        QString where;
        for (int oy = 0; oy < pane.height(); oy += 7) {
            const double sy = at(oy, pane.height(), picture.height());
            if (nearEdge(sy))
                continue;
            for (int ox = 0; ox < pane.width(); ox += 5) {
                const double sx = at(ox, pane.width(), picture.width());
                if (nearEdge(sx))
                    continue;
                const int want = shaderColor(int(std::lround(20 + tooth(sx) + tooth(sy))), 128, 128).green();
                const int got = qGreen(out.pixel(ox, oy));
                if (std::abs(got - want) > worst) {
                    worst = std::abs(got - want);
                    where = QString("%1,%2: %3 for %4").arg(ox).arg(oy).arg(got).arg(want);
                }
                ++checked;
            }
        }
        QVERIFY(checked > 1000);
        QVERIFY2(worst <= 3, qPrintable(where));
    }

    // Every output pixel of the two-tap scaling is the blend of its two rows, then of its
    // two samples of that row, at the positions and in the 64ths the GL sampler's linear
    // filter takes (grey chroma: the picture's green is the scaled luma itself). Luma that
    // differs from pixel to pixel shows a sample taken from a neighbour, a group's taps
    // shifted or a row's end left out; chroma that differs too (colour) shows a pixel
    // converted with another pixel's chroma, each pixel within one step of the shader's
    // colour of its scaled luma and chroma.
    void scaledEveryPixelAsTwoTaps_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("pane");
        QTest::addColumn<bool>("colour");
        QTest::newRow("1080p in split 1") << QSize(1920, 1080) << QSize(1674, 948) << false;
        QTest::newRow("1080p in split 1, colour") << QSize(1920, 1080) << QSize(1674, 948) << true;
        QTest::newRow("1080p in a pane just over half its size") << QSize(1920, 1080) << QSize(963, 541) << false;
        QTest::newRow("720p, width no multiple of 8") << QSize(1280, 720) << QSize(1001, 563) << false;
        QTest::newRow("720p, width no multiple of 8, colour") << QSize(1280, 720) << QSize(1001, 563) << true;
        QTest::newRow("sub stream in split 1") << QSize(640, 360) << QSize(1674, 948) << false;
    }
    void scaledEveryPixelAsTwoTaps()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, pane);
        QFETCH(bool, colour);
        using Plane = std::function<int(int, int)>;
        const Plane luma = [](int x, int r) { return (x * 37 + r * 91 + (x * r) % 7) % 256; };
        const Plane cb = colour ? Plane([](int x, int r) { return (x * 53 + r * 17 + 30) % 256; })
                                : Plane([](int, int) { return 128; });
        const Plane cr = colour ? Plane([](int x, int r) { return 255 - (x * 29 + r * 71) % 256; })
                                : Plane([](int, int) { return 128; });
        TestFrame f = TestFrame::make(picture.width(), picture.height(), true, 0, luma, cb, cr);
        PanePictureBuffer buffer;
        buffer.setTargetSize(pane);
        QCOMPARE(int(buffer.scale(&f.info, f.planar, 1)), int(PanePictureBuffer::Handed::Next));
        QCOMPARE(buffer.takeNext(), 1);
        const QImage &out = buffer.front();
        QCOMPARE(out.size(), pane);
        // the first of an output's two source samples and the second one's weight of 64
        auto tap = [](int o, int outSize, int inSize, int *first, int *weight) {
            const double at = std::max(0.0, (o + 0.5) * inSize / outSize - 0.5);
            int i = int(at), w = int(std::lround((at - i) * 64));
            if (w >= 64) {
                ++i;
                w = 0;
            }
            if (i >= inSize - 1) {
                i = inSize - 2;
                w = 64;
            }
            *first = i;
            *weight = w;
        };
        // one scaled plane, row by row: its two source rows blended, then two samples of that
        struct Scaled {
            Plane plane;
            QSize in, out;
            int row = -1;
            std::vector<int> blended;
        };
        auto sample = [&](Scaled &s, int ox, int oy) {
            if (s.row != oy) {
                int r, wy;
                tap(oy, s.out.height(), s.in.height(), &r, &wy);
                s.blended.resize(size_t(s.in.width()));
                for (int x = 0; x < s.in.width(); ++x)
                    s.blended[size_t(x)] = (s.plane(x, r) * (64 - wy) + s.plane(x, r + 1) * wy + 32) >> 6;
                s.row = oy;
            }
            int i, wx;
            tap(ox, s.out.width(), s.in.width(), &i, &wx);
            return (s.blended[size_t(i)] * (64 - wx) + s.blended[size_t(i) + 1] * wx + 32) >> 6;
        };
        const QSize chromaIn((picture.width() + 1) / 2, (picture.height() + 1) / 2);
        const QSize chromaOut((pane.width() + 1) / 2, (pane.height() + 1) / 2);
        Scaled y{luma, picture, pane}, u{cb, chromaIn, chromaOut}, v{cr, chromaIn, chromaOut};
        int wrong = 0;
        QString where;
        for (int oy = 0; oy < pane.height(); ++oy)
            for (int ox = 0; ox < pane.width(); ++ox) {
                const int wantY = sample(y, ox, oy);
                const QRgb got = out.pixel(ox, oy);
                const bool right = colour ? colorDistance(QColor(got), shaderColor(wantY, sample(u, ox / 2, oy / 2),
                                                                                  sample(v, ox / 2, oy / 2))) <= 1
                                          : qGreen(got) == wantY;
                if (!right && wrong++ == 0)
                    where = QString("%1,%2: %3 for luma %4").arg(ox).arg(oy).arg(QColor(got).name()).arg(wantY);
            }
        QVERIFY2(wrong == 0, qPrintable(QString("%1 pixels wrong, first %2").arg(wrong).arg(where)));
    }

    // Every pixel converted as the GL pane's shader converts it, through each width of the
    // vector code (32 pixels at a time and the block that ends a row, 16, then one by one)
    // with its chroma pair.
    void conversionOfEveryPixel_data()
    {
        QTest::addColumn<int>("w");
        QTest::newRow("2 x 32 + 16 + 8") << 88;
        QTest::newRow("odd, the last pixel one by one") << 75;
        QTest::newRow("below one block of 32") << 20;
    }
    void conversionOfEveryPixel()
    {
        QFETCH(int, w);
        constexpr int h = 6;
        auto luma = [](int x, int r) { return (x * 37 + r * 91) % 256; };
        auto cb = [](int x, int r) { return (x * 53 + r * 17 + 30) % 256; };
        auto cr = [](int x, int r) { return 255 - (x * 29 + r * 71) % 256; };
        TestFrame f = TestFrame::make(w, h, true, 0, luma, cb, cr);
        PanePictureBuffer buffer;
        buffer.setTargetSize(QSize(w, h));
        QCOMPARE(int(buffer.scale(&f.info, f.planar, 1)), int(PanePictureBuffer::Handed::Next));
        QCOMPARE(buffer.takeNext(), 1);
        int worst = 0;
        QString where;
        for (int r = 0; r < h; ++r)
            for (int x = 0; x < w; ++x) {
                const QColor got = buffer.front().pixelColor(x, r);
                const QColor want = shaderColor(luma(x, r), cb(x / 2, r / 2), cr(x / 2, r / 2));
                if (colorDistance(got, want) > worst) {
                    worst = colorDistance(got, want);
                    where = QString("%1,%2: %3 for %4").arg(x).arg(r).arg(got.name(), want.name());
                }
            }
        QVERIFY2(worst <= 1, qPrintable(where));
    }

    // Under X with shared memory the pane's window takes new pictures straight from the
    // decoder's buffer (VANTORA_LIVE_SHM=0: through the backing store, the other run of this
    // test); the border, the selection and a zoom band are drawn over the picture either
    // way, a band gone leaves the picture as it was, and a translucent child shows the
    // newest picture under it.
    void overlaysOverThePicture()
    {
        Pane pane(true);
        QVERIFY(pane.ready());
        auto *badge = new QLabel(QStringLiteral("REC"), pane.render);
        badge->setGeometry(0, 3, kPaneW, 20);
        badge->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        badge->setStyleSheet("background: transparent; color: red;");
        badge->show();
        TestFrame f = TestFrame::solid(1280, 720, 150, 90, 200), other = TestFrame::solid(1280, 720, 60, 200, 100);
        QVERIFY(pane.show(f));
        auto *surface = pane.render->findChild<PaneSurface *>();
        QVERIFY(surface);
        const bool shared = qgetenv("VANTORA_LIVE_SHM") != "0";
        QVERIFY(waitFor([&] { return surface->direct() == shared; }));
        QVERIFY(pane.show(f));   // drawn the way the pane draws from now on
        const QColor picture = shaderColor(150, 90, 200);
        auto near = [](const QColor &a, const QColor &b) { return colorDistance(a, b) <= 4; };
        auto screenShows = [&](const QList<QPair<QPoint, QColor>> &want) {
            return waitFor([&] {
                const QImage shot = pane.screen();
                for (const auto &p : want)
                    if (!near(shot.pixelColor(p.first), p.second))
                        return false;
                return true;
            });
        };
        const QPoint inside(100, 100), leftLine(1, 90), rightLine(kPaneW - 1, 90), bottom(160, kPaneH - 1);
        QVERIFY(screenShows({{inside, picture}, {leftLine, Qt::black}, {rightLine, Qt::black}, {bottom, Qt::black},
                             {QPoint(0, 90), picture}}));

        pane.render->setChecked(true);
        pane.render->repaintPicture();
        QVERIFY(screenShows({{inside, picture}, {leftLine, Qt::green}, {rightLine, Qt::green}}));

        pane.render->m_zoomDragging = true;
        pane.render->m_zoomStart = QPoint(50, 40);
        pane.render->m_zoomEnd = QPoint(200, 140);
        pane.render->repaintPicture();
        QVERIFY(screenShows({{QPoint(120, 40), Qt::green}, {inside, picture}}));
        QVERIFY(pane.show(f));   // a new picture keeps the band
        QVERIFY(screenShows({{QPoint(120, 40), Qt::green}, {inside, picture}}));
        pane.render->m_zoomDragging = false;
        QVERIFY(pane.show(f));   // and the next one, with the band gone, has none of it
        QVERIFY(screenShows({{QPoint(120, 40), picture}, {inside, picture}, {leftLine, Qt::green}}));
        pane.render->repaintPicture();
        QVERIFY(screenShows({{QPoint(120, 40), picture}, {inside, picture}}));

        // the badge's empty part shows the picture beneath, the newest one
        QVERIFY(screenShows({{QPoint(100, 12), picture}}));
        QVERIFY(pane.show(other));
        QVERIFY(screenShows({{QPoint(100, 12), shaderColor(60, 200, 100)}, {inside, shaderColor(60, 200, 100)}}));
    }

    void choiceByEnvironment()
    {
        qputenv("VANTORA_LIVE_DRAWING", "gl");
        QVERIFY(!OpenglRender::softwarePresentationPreferred());
        qputenv("VANTORA_LIVE_DRAWING", "Software");
        QVERIFY(OpenglRender::softwarePresentationPreferred());
        qunsetenv("VANTORA_LIVE_DRAWING");
        // Mesa's software driver under Xvfb (the tests' display) counts as no graphics card
        QVERIFY(OpenglRender::softwarePresentationPreferred());
    }
};

QTEST_MAIN(TestPaneSurface)
#include "tst_pane_surface.moc"
