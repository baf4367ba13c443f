// The software Direct3D layer on a real X server: YUV surfaces written through their
// locked memory come out of a stretch copy as the expected RGB, a destination rectangle
// leaves black bands, a present scales the back buffer (or a part of it) to the window
// from another thread and the window's paint shows it, line strips land where they are
// drawn, and handles of destroyed windows and bad arguments are refused.

#include "d3d9.h"
#include "d3d9_test_hooks.h"
#include "d3d9_window.h"
#include "test_support.h"

#include <QColor>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>

using vantora::test::waitFor;

namespace {

// A window that shows what its devices present, as the renderers do.
class PresentWindow : public QWidget
{
public:
    PresentWindow()
    {
        setAttribute(Qt::WA_DontCreateNativeAncestors);
        handle = d3d9RegisterWindow(this);
    }
    HWND handle = 0;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        if (d3d9PaintWindow(handle, &p))
            ++paints;
    }
};

// What a decoder's BT.601 limited-range picture means in RGB.
QColor bt601(int y, int u, int v)
{
    const double Y = 1.164 * (y - 16), U = u - 128, V = v - 128;
    auto c = [](double x) { return int(std::lround(std::clamp(x, 0.0, 255.0))); };
    return QColor(c(Y + 1.596 * V), c(Y - 0.392 * U - 0.813 * V), c(Y + 2.017 * U));
}

int distance(QRgb a, const QColor &b)
{
    return std::max({std::abs(qRed(a) - b.red()), std::abs(qGreen(a) - b.green()), std::abs(qBlue(a) - b.blue())});
}

struct Yuv {
    int y, u, v;
};
const Yuv kQuadrant[4] = {{60, 90, 200}, {150, 200, 90}, {100, 60, 60}, {200, 180, 180}};

// Writes a picture into a locked YUV surface with the layout the renderers write; yuvAt
// gives the sample of each 2 x 2 block.
void writeSurface(IDirect3DSurface9 *surface, bool planar, int w, int h, const std::function<Yuv(int, int)> &yuvAt,
                  int *pitchSeen = nullptr)
{
    D3DLOCKED_RECT lr{};
    QCOMPARE(surface->LockRect(&lr, nullptr, D3DLOCK_DONOTWAIT), S_OK);
    const int p = lr.Pitch;
    if (pitchSeen)
        *pitchSeen = p;
    auto *bits = static_cast<uint8_t *>(lr.pBits);
    // the whole pitch x height x 3/2 is there for either layout (padding included)
    std::memset(bits, 0x33, size_t(p) * h * 3 / 2);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            bits[r * p + c] = uint8_t(yuvAt(c, r).y);
    uint8_t *chroma = bits + size_t(h) * p;
    for (int r = 0; r < h / 2; ++r)
        for (int c = 0; c < w / 2; ++c) {
            const Yuv s = yuvAt(2 * c, 2 * r);
            if (planar) {
                chroma[r * (p / 2) + c] = uint8_t(s.v);
                chroma[(h / 2) * (p / 2) + r * (p / 2) + c] = uint8_t(s.u);
            } else {
                chroma[r * p + 2 * c] = uint8_t(s.u);
                chroma[r * p + 2 * c + 1] = uint8_t(s.v);
            }
        }
    QCOMPARE(surface->UnlockRect(), S_OK);
}

std::function<Yuv(int, int)> quadrants(int w, int h)
{
    return [w, h](int x, int y) { return kQuadrant[(y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0)]; };
}

QImage backBufferImage(IDirect3DDevice9 *device)
{
    IDirect3DSurface9 *bb = nullptr;
    if (device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb) != S_OK)
        return QImage();
    D3DSURFACE_DESC desc{};
    bb->GetDesc(&desc);
    D3DLOCKED_RECT lr{};
    QImage copy;
    if (bb->LockRect(&lr, nullptr, 0) == S_OK) {
        copy = QImage(static_cast<const uchar *>(lr.pBits), int(desc.Width), int(desc.Height), lr.Pitch,
                      QImage::Format_ARGB32)
                   .copy();
        bb->UnlockRect();
    }
    bb->Release();
    return copy;
}

struct Objects {
    IDirect3D9 *d3d = nullptr;
    IDirect3DDevice9 *device = nullptr;
    IDirect3DSurface9 *surface = nullptr;
    ~Objects()
    {
        if (surface)
            surface->Release();
        if (device)
            device->Release();
        if (d3d)
            d3d->Release();
    }
    HRESULT make(HWND window, int bw, int bh)
    {
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        if (!d3d)
            return E_FAIL;
        D3DPRESENT_PARAMETERS pp{};
        pp.Windowed = TRUE;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.BackBufferWidth = UINT(bw);
        pp.BackBufferHeight = UINT(bh);
        return d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                 &pp, &device);
    }
};

} // namespace

class TestD3d9 : public QObject
{
    Q_OBJECT

private slots:
    // Both layouts, with a pitch equal to and above the width: the four quadrants come out
    // in BT.601 limited range, opaque.
    void stretchConvertsYuv_data()
    {
        QTest::addColumn<bool>("planar");
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::newRow("YV12") << true << 64 << 32;
        QTest::newRow("NV12") << false << 64 << 32;
        QTest::newRow("YV12 padded pitch") << true << 72 << 30;
        QTest::newRow("NV12 padded pitch") << false << 72 << 30;
    }
    void stretchConvertsYuv()
    {
        QFETCH(bool, planar);
        QFETCH(int, w);
        QFETCH(int, h);
        PresentWindow window;
        window.resize(w, h);
        Objects o;
        QCOMPARE(o.make(window.handle, w, h), S_OK);
        QCOMPARE(o.device->CreateOffscreenPlainSurface(UINT(w), UINT(h), planar ? D3DFMT_YV12 : D3DFMT_NV12,
                                                       D3DPOOL_DEFAULT, &o.surface, nullptr),
                 S_OK);
        int pitch = 0;
        writeSurface(o.surface, planar, w, h, quadrants(w, h), &pitch);
        QVERIFY(pitch >= w && pitch % 2 == 0);

        IDirect3DSurface9 *bb = nullptr;
        QCOMPARE(o.device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb), S_OK);
        QCOMPARE(o.device->StretchRect(o.surface, nullptr, bb, nullptr, D3DTEXF_LINEAR), S_OK);
        bb->Release();
        const QImage image = backBufferImage(o.device);
        QCOMPARE(image.size(), QSize(w, h));
        for (int q = 0; q < 4; ++q) {
            const int x = (q % 2) * w / 2 + w / 4, y = (q / 2) * h / 2 + h / 4;
            const QRgb px = image.pixel(x, y);
            const Yuv s = kQuadrant[q];
            QVERIFY2(distance(px, bt601(s.y, s.u, s.v)) <= 4,
                     qPrintable(QString("quadrant %1: %2").arg(q).arg(QColor(px).name())));
            QCOMPARE(qAlpha(px), 255);
        }
    }

    // Into a destination rectangle of a cleared back buffer: black bands outside it. Then
    // presented from a decoder-like thread to a window twice the size, and a part of it
    // presented: the window's paint shows each, one repaint for presents in a row.
    void letterboxAndPresent()
    {
        const int w = 64, h = 32;
        PresentWindow window;
        window.resize(2 * w, 2 * h);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        Objects o;
        QCOMPARE(o.make(window.handle, w, h), S_OK);
        QCOMPARE(o.device->CreateOffscreenPlainSurface(w, h, D3DFMT_YV12, D3DPOOL_DEFAULT, &o.surface, nullptr), S_OK);
        // left half red-ish, right half blue-ish
        const Yuv left{80, 90, 220}, right{80, 220, 90};
        writeSurface(o.surface, true, w, h, [&](int x, int) { return x < w / 2 ? left : right; });

        const RECT dest{0, 8, w, 24};
        QImage firstShown;   // drawn straight at the window's size from the frame as asked
        std::thread decoder([&] {
            IDirect3DSurface9 *bb = nullptr;
            o.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000, 1.0f, 0);
            o.device->BeginScene();
            o.device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
            o.device->StretchRect(o.surface, nullptr, bb, &dest, D3DTEXF_LINEAR);
            o.device->EndScene();
            for (int i = 0; i < 3; ++i) {
                o.device->Present(nullptr, nullptr, 0, nullptr);
                if (i == 0)
                    firstShown = d3d9PresentedImage(window.handle);
            }
            bb->Release();
        });
        decoder.join();
        const QImage bb = backBufferImage(o.device);
        for (int y : {0, 7, 24, 31})
            QCOMPARE(bb.pixel(w / 4, y) & 0xffffff, 0u);
        QVERIFY(distance(bb.pixel(w / 4, 16), bt601(left.y, left.u, left.v)) <= 4);
        // the dest rectangle squeezed the picture vertically, not horizontally
        QVERIFY(distance(bb.pixel(3 * w / 4, 16), bt601(right.y, right.u, right.v)) <= 4);

        for (const QImage &image : {firstShown, d3d9PresentedImage(window.handle)}) {
            QCOMPARE(image.size(), QSize(2 * w, 2 * h));
            for (int y : {0, 14, 50, 63})
                QCOMPARE(image.pixel(w / 2, y) & 0xffffff, 0u);
            QVERIFY(distance(image.pixel(w / 2, h), bt601(left.y, left.u, left.v)) <= 6);
            QVERIFY(distance(image.pixel(3 * w / 2, h), bt601(right.y, right.u, right.v)) <= 6);
        }
        QCOMPARE(d3d9TestPresents(window.handle), 3);
        QVERIFY(waitFor([&] { return window.paints >= 1; }));
        QCoreApplication::processEvents();
        QCOMPARE(window.paints, 1);
        QImage shown = window.grab().toImage();
        QCOMPARE(shown.size(), QSize(2 * w, 2 * h));
        QCOMPARE(shown.pixel(w / 2, 4) & 0xffffff, 0u);   // band, scaled
        QVERIFY(distance(shown.pixel(w / 2, h), bt601(left.y, left.u, left.v)) <= 6);
        QVERIFY(distance(shown.pixel(3 * w / 2, h), bt601(right.y, right.u, right.v)) <= 6);

        // the right half of the picture, over the whole window
        const RECT part{w / 2, 8, w, 24};
        QCOMPARE(o.device->Present(&part, nullptr, 0, nullptr), S_OK);
        QVERIFY(waitFor([&] { return window.paints == 2; }));
        shown = d3d9PresentedImage(window.handle);
        QCOMPARE(shown.size(), QSize(2 * w, 2 * h));
        for (const QPoint at : {QPoint(1, 1), QPoint(w, h), QPoint(2 * w - 2, 2 * h - 2)})
            QVERIFY2(distance(shown.pixel(at), bt601(right.y, right.u, right.v)) <= 6,
                     qPrintable(QColor(shown.pixel(at)).name()));

        // a window resize is followed by the next present
        window.resize(w, h);
        QCoreApplication::processEvents();
        QCOMPARE(o.device->Present(nullptr, nullptr, 0, nullptr), S_OK);
        QCOMPARE(d3d9PresentedImage(window.handle).size(), QSize(w, h));
    }

    // A closed strip two pixels wide, antialiased, in its colour; inside it stays as it was.
    void lineStrip()
    {
        const int w = 64, h = 32;
        PresentWindow window;
        Objects o;
        QCOMPARE(o.make(window.handle, w, h), S_OK);
        ID3DXLine *line = nullptr;
        QCOMPARE(D3DXCreateLine(o.device, &line), S_OK);
        QCOMPARE(line->SetWidth(2.0f), S_OK);
        QCOMPARE(line->SetAntialias(TRUE), S_OK);
        QCOMPARE(line->GetAntialias(), TRUE);
        const D3DXVECTOR2 border[5] = {{1, 1}, {float(w - 2), 1}, {float(w - 2), float(h - 2)}, {1, float(h - 2)}, {1, 1}};
        o.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000, 1.0f, 0);
        QCOMPARE(line->Begin(), S_OK);
        QCOMPARE(line->Draw(border, 5, 0xff00ff00), S_OK);
        QCOMPARE(line->End(), S_OK);
        QCOMPARE(line->Draw(border, 1, 0xff00ff00), D3DERR_INVALIDCALL);
        const QImage bb = backBufferImage(o.device);
        for (const QPoint at : {QPoint(w / 2, 1), QPoint(w - 2, h / 2), QPoint(w / 2, h - 2), QPoint(1, h / 2)})
            QVERIFY2(qGreen(bb.pixel(at)) > 200 && qRed(bb.pixel(at)) < 40, qPrintable(QColor(bb.pixel(at)).name()));
        QCOMPARE(bb.pixel(w / 2, h / 2) & 0xffffff, 0u);
        line->Release();
    }

    // Handles of destroyed windows, foreign handles and bad arguments.
    void refusals()
    {
        QVERIFY(!Direct3DCreate9(31));
        QCOMPARE(IsWindow(0), FALSE);
        QCOMPARE(IsWindow(HWND(0x12345)), FALSE);
        HWND gone;
        {
            PresentWindow window;
            gone = window.handle;
            QCOMPARE(IsWindow(gone), TRUE);
        }
        QCOMPARE(IsWindow(gone), FALSE);
        {
            Objects o;
            QCOMPARE(o.make(gone, 64, 32), D3DERR_INVALIDCALL);
            QVERIFY(!o.device);
        }

        PresentWindow window;
        Objects o;
        QCOMPARE(o.make(window.handle, 64, 32), S_OK);
        IDirect3DSurface9 *s = nullptr;
        struct Bad {
            UINT w, h;
            D3DFORMAT f;
        };
        for (const Bad b : {Bad{0, 32, D3DFMT_YV12}, Bad{64, 0, D3DFMT_NV12}, Bad{9000, 32, D3DFMT_YV12},
                            Bad{64, 32, D3DFMT_X8R8G8B8}}) {
            QCOMPARE(o.device->CreateOffscreenPlainSurface(b.w, b.h, b.f, D3DPOOL_DEFAULT, &s, nullptr),
                     D3DERR_INVALIDCALL);
            QVERIFY(!s);
        }
        QCOMPARE(o.device->CreateOffscreenPlainSurface(64, 32, D3DFMT_NV12, D3DPOOL_DEFAULT, &o.surface, nullptr), S_OK);
        IDirect3DSurface9 *bb = nullptr;
        QCOMPARE(o.device->GetBackBuffer(0, 1, D3DBACKBUFFER_TYPE_MONO, &bb), D3DERR_INVALIDCALL);
        QCOMPARE(o.device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb), S_OK);
        const RECT outside{0, 0, 65, 32};
        QCOMPARE(o.device->StretchRect(o.surface, nullptr, bb, &outside, D3DTEXF_LINEAR), D3DERR_INVALIDCALL);
        const RECT empty{10, 10, 10, 20};
        QCOMPARE(o.device->Present(&empty, nullptr, 0, nullptr), D3DERR_INVALIDCALL);
        // a locked surface is neither locked twice nor read by a stretch copy
        D3DLOCKED_RECT lr{};
        QCOMPARE(o.surface->LockRect(&lr, nullptr, D3DLOCK_DONOTWAIT), S_OK);
        QCOMPARE(o.surface->LockRect(&lr, nullptr, D3DLOCK_DONOTWAIT), D3DERR_INVALIDCALL);
        QCOMPARE(o.device->StretchRect(o.surface, nullptr, bb, nullptr, D3DTEXF_LINEAR), D3DERR_INVALIDCALL);
        QCOMPARE(o.surface->UnlockRect(), S_OK);
        QCOMPARE(o.surface->UnlockRect(), D3DERR_INVALIDCALL);
        QCOMPARE(o.device->StretchRect(o.surface, nullptr, bb, nullptr, D3DTEXF_LINEAR), S_OK);
        bb->Release();
        QCOMPARE(o.device->BeginScene(), S_OK);
        QCOMPARE(o.device->BeginScene(), D3DERR_INVALIDCALL);
        QCOMPARE(o.device->EndScene(), S_OK);
        // the simulated failures of tests
        d3d9TestSetLockFailing(window.handle, true);
        QCOMPARE(o.surface->LockRect(&lr, nullptr, D3DLOCK_DONOTWAIT), D3DERR_WASSTILLDRAWING);
        d3d9TestSetLockFailing(window.handle, false);
        d3d9TestSetPresentResult(window.handle, D3DERR_DEVICELOST);
        QCOMPARE(o.device->Present(nullptr, nullptr, 0, nullptr), D3DERR_DEVICELOST);
        d3d9TestSetPresentResult(window.handle, S_OK);
        d3d9TestSetCooperativeLevel(window.handle, D3DERR_DEVICENOTRESET);
        QCOMPARE(o.device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
        d3d9TestSetCooperativeLevel(window.handle, S_OK);
        QCOMPARE(o.device->TestCooperativeLevel(), S_OK);
    }
};

VANTORA_TEST_MAIN(TestD3d9)
#include "tst_d3d9.moc"
