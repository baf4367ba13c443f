// The alternative video widget with its off-screen surface: YV12 and NV12 frames drawn,
// the destination rectangle modes, the wait animation, the still picture while paused and
// the cell's single and double clicks.

#include "lumexa_fixture.h"
#include "movira.h"
#include "video_widget_d3d.h"

#include <QLabel>
#include <QMovie>
#include <QSignalSpy>

#include <vector>

using namespace lumexatest;

namespace {
// A frame of one colour: planes with strides wider than the picture.
struct Frame {
    FRAME_INFO info{};
    QByteArray y, u, v, uv;
    Frame(int w, int h, bool nv12, uint8_t Y, uint8_t U, uint8_t V)
    {
        info.nWidth = w;
        info.nHeight = h;
        info.nType = MVR_FRAME_VIDEO;
        const int stride = w + 16;
        y = QByteArray(stride * h, char(Y));
        info.pData[0] = reinterpret_cast<uint8_t *>(y.data());
        info.nLinesize[0] = stride;
        if (nv12) {
            uv.resize(stride * h / 2);
            for (int i = 0; i < uv.size(); ++i)
                uv[i] = char(i % 2 == 0 ? U : V);
            info.pData[1] = reinterpret_cast<uint8_t *>(uv.data());
            info.nLinesize[1] = stride;
        } else {
            u = QByteArray(stride / 2 * h / 2, char(U));
            v = QByteArray(stride / 2 * h / 2, char(V));
            info.pData[1] = reinterpret_cast<uint8_t *>(u.data());
            info.pData[2] = reinterpret_cast<uint8_t *>(v.data());
            info.nLinesize[1] = info.nLinesize[2] = stride / 2;
        }
    }
};
} // namespace

class TestLumexaD3DWidget : public QObject {
    Q_OBJECT

    ToolDir m_dir;

private slots:
    void initTestCase() { QCOMPARE(MVR_Init(), 0); }
    void cleanupTestCase() { MVR_Cleanup(); }

    void framesDrawn()
    {
        D3DRender2 r;
        r.resize(640, 480);
        r.show();
        QVERIFY(QTest::qWaitForWindowExposed(&r));
        Frame red(320, 180, false, 81, 90, 240);   // BT.601 red
        QCOMPARE(r.inputFrame(&red.info, 1), -1);   // stopped at first
        r.setStopped(false);
        QCOMPARE(r.inputFrame(&red.info, 1), 0);
        QVERIFY(r.isDeviceCreated());
        QColor c = r.surfaceImage().pixelColor(160, 90);
        QVERIFY2(c.red() > 200 && c.green() < 60 && c.blue() < 60, qPrintable(c.name()));
        // drawn into the kept-aspect rectangle: red in the middle, black bars above and below
        QImage shown = r.grab().toImage();
        QVERIFY(shown.pixelColor(320, 240).red() > 200);
        QCOMPARE(shown.pixelColor(320, 20), QColor(Qt::black));
        // NV12 of another size: the surface is made again for it
        Frame blue(160, 120, true, 41, 240, 110);
        QCOMPARE(r.inputFrame(&blue.info, 0), 0);
        QCOMPARE(r.surfaceImage().size(), QSize(160, 120));
        c = r.surfaceImage().pixelColor(80, 60);
        QVERIFY2(c.blue() > 200 && c.red() < 60, qPrintable(c.name()));
        // no window handle: -2; a surface already made: -1
        D3DRender2 other;
        QCOMPARE(other.initDevice(0, 64, 64, 1), -2);
        QCOMPARE(other.initDevice(other.winId(), 64, 64, 1), 0);
        QCOMPARE(other.initDevice(other.winId(), 64, 64, 1), -1);
    }

    void destRect()
    {
        D3DRender2 r;
        QVERIFY(r.initDevice(r.winId(), 320, 180, 1) == 0);
        // the rectangle in the surface's pixels: widget 640 x 480, frame 320 x 180
        const struct { int mode; float zoom; QRect rect; } cases[] = {
            {1, 1.0f, QRect(QPoint(0, 22), QPoint(319, 156))},
            {4, 1.0f, QRect(QPoint(0, 22), QPoint(319, 156))},
            {4, 0.5f, QRect(QPoint(80, 56), QPoint(239, 122))},
            {3, 1.0f, QRect(0, 0, 320, 180)},
            {0, 1.0f, QRect(QPoint(80, 56), QPoint(239, 122))},
            {2, 1.0f, QRect(QPoint(80, 56), QPoint(239, 122))},
        };
        for (const auto &c : cases) {
            r.setZoom(c.zoom);
            r.setDestRect(-1, -1, -1, -1);
            r.calcDestRect(640, 480, c.mode);
            QCOMPARE(r.destRect(), c.rect);
        }
        // a frame larger than the widget is clipped to it (modes 0 and 2)
        r.calcDestRect(200, 100, 0);
        QCOMPARE(r.destRect(), QRect(0, 0, 320, 180));
        // other modes leave it as it was
        r.setDestRect(1, 2, 3, 4);
        r.calcDestRect(640, 480, 7);
        QCOMPARE(r.destRect(), QRect(QPoint(1, 2), QPoint(2, 3)));
    }

    void waitAndPause()
    {
        ToolDir tool;
        D3DRender2 r;
        QVERIFY(r.waitLabel()->movie() && r.waitLabel()->movie()->isValid());   // the skin's animation
        r.resize(320, 240);
        r.show();
        r.setStopped(false);
        Frame f(64, 64, false, 120, 128, 128);
        QCOMPARE(r.inputFrame(&f.info, 1), 0);
        r.onCheckWiatTimer();
        QVERIFY(r.waitLabel()->isHidden());
        // more than 6 s without a frame: the animation shows and stays
        r.setLastFrameTime(QDateTime::currentMSecsSinceEpoch() - 6100);
        r.onCheckWiatTimer();
        QVERIFY(!r.waitLabel()->isHidden());
        QCOMPARE(r.lastFrameTime(), qint64(1));
        r.onCheckWiatTimer();
        QVERIFY(!r.waitLabel()->isHidden());
        // a new frame takes it away
        QCOMPARE(r.inputFrame(&f.info, 1), 0);
        r.onCheckWiatTimer();
        QVERIFY(r.waitLabel()->isHidden());
        // paused: the first frame asks once for the still picture, every frame gives -2
        QSignalSpy still(&r, &D3DRender2::savePausePictue);
        r.setPaused(true);
        QVERIFY(!r.isPlaying());
        QCOMPARE(r.inputFrame(&f.info, 1), -2);
        QCOMPARE(r.inputFrame(&f.info, 1), -2);
        QCOMPARE(still.count(), 1);
        QTRY_VERIFY(!r.pausePicture().isNull());
        r.setLastFrameTime(QDateTime::currentMSecsSinceEpoch() - 7000);
        r.onCheckWiatTimer();
        QVERIFY(r.waitLabel()->isHidden());   // not while paused
        r.setPaused(false);
        QCOMPARE(r.inputFrame(&f.info, 1), 0);
        r.cleanup();
        QCOMPARE(r.inputFrame(&f.info, 1), -1);
    }

    void cellClicks()
    {
        VideoWidget_D3D w;
        w.resize(200, 100);
        w.show();
        QSignalSpy single(&w, &VideoWidget_D3D::sig_MouseSingleClicked);
        QSignalSpy full(&w, &VideoWidget_D3D::sig_fullScreen);
        QSignalSpy checked(&w, &D3DRender2::checked);
        QTest::mouseClick(&w, Qt::LeftButton);
        QCOMPARE(checked.count(), 1);
        QCOMPARE(single.count(), 0);
        QTRY_COMPARE(single.count(), 1);
        // a double click asks for full screen and never makes a single click
        QTest::mouseClick(&w, Qt::LeftButton);
        QTest::mouseDClick(&w, Qt::LeftButton);
        QTest::mouseRelease(&w, Qt::LeftButton);
        QCOMPARE(full.count(), 1);
        QCOMPARE(full.at(0).at(0).toBool(), true);
        QTest::qWait(350);
        QCOMPARE(single.count(), 1);
        w.SetFullScreenValue(true);
        QTest::keyClick(&w, Qt::Key_Escape);
        QCOMPARE(full.count(), 2);
        QCOMPARE(full.at(1).at(0).toBool(), false);
        w.setPaused(true);
        QVERIFY(w.isPaused());
        QVERIFY(w.D3DRender2::isPaused());
    }
};

VANTORA_TEST_MAIN(TestLumexaD3DWidget)
#include "tst_lumexa_d3d_widget.moc"
