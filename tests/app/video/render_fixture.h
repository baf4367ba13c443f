#pragma once
// Shared pieces of the OpenGL renderer tests: a renderer whose clock the test moves and
// whose inner state it can read, decoded frames built in memory, and the colour the
// shader makes of a YUV triple.

#include "frame_buffer.h"
#include "movira.h"
#include "opengl_render.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>

class TestRender : public OpenglRender
{
public:
    using OpenglRender::OpenglRender;

    qint64 clock = 5'000'000;   // far from 0, which means "no frame yet"
    qint64 nowMs() const override { return clock; }

    using OpenglRender::m_devInfo;
    using OpenglRender::m_failTimer;
    using OpenglRender::m_glInitialized;
    using OpenglRender::m_glReady;
    using OpenglRender::m_messageLabel;
    using OpenglRender::m_playTracker;
    using OpenglRender::m_program;
    using OpenglRender::m_stopped;
    using OpenglRender::m_textures;
    using OpenglRender::m_viewIndex;
    using OpenglRender::m_viewportRect;
    using OpenglRender::m_yuvStyle;
    using OpenglRender::onFailTimer;
    QSize videoSizeForTest() const { return maskVideoSize(); }

    bool hasCurrentFrame()
    {
        QMutexLocker lock(&m_frameLock);
        return bool(m_currentFrame);
    }

    // The value the program holds for "iYuvStyle" after the last draw.
    int programYuvStyle()
    {
        makeCurrent();
        GLint v = -1;
        glGetUniformiv(m_program, glGetUniformLocation(m_program, "iYuvStyle"), &v);
        doneCurrent();
        return v;
    }

    std::function<void()> beforePaint;

protected:
    void paintEvent(QPaintEvent *e) override
    {
        if (beforePaint)
            beforePaint();
        OpenglRender::paintEvent(e);
    }
};

// One decoded picture in memory: planar (Y, U, V) or NV12 (Y, UV), rows padded to the
// given line sizes. The pixel functions give each luma / chroma sample.
struct TestFrame {
    QByteArray planes[3];
    FRAME_INFO info{};
    int planar = 1;

    using Sample = std::function<int(int x, int y)>;

    static TestFrame make(int w, int h, bool planar, int pad, const Sample &y, const Sample &u,
                          const Sample &v)
    {
        TestFrame f;
        f.planar = planar ? 1 : 0;
        const int ly = w + pad;
        const int cw = (w + 1) / 2, ch = (h + 1) / 2;   // chroma of an odd size covers its last pixel
        const int lc = planar ? cw + pad : 2 * cw + pad;
        f.planes[0] = QByteArray(ly * h, char(0x55));   // padding holds a value of its own
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
                f.planes[0][r * ly + c] = char(y(c, r));
        if (planar) {
            f.planes[1] = QByteArray(lc * ch, char(0x55));
            f.planes[2] = QByteArray(lc * ch, char(0x55));
            for (int r = 0; r < ch; ++r)
                for (int c = 0; c < cw; ++c) {
                    f.planes[1][r * lc + c] = char(u(c, r));
                    f.planes[2][r * lc + c] = char(v(c, r));
                }
        } else {
            f.planes[1] = QByteArray(lc * ch, char(0x55));
            for (int r = 0; r < ch; ++r)
                for (int c = 0; c < cw; ++c) {
                    f.planes[1][r * lc + 2 * c] = char(u(c, r));
                    f.planes[1][r * lc + 2 * c + 1] = char(v(c, r));
                }
        }
        f.info.nWidth = w;
        f.info.nHeight = h;
        f.info.nType = MVR_FRAME_VIDEO;
        f.info.nLinesize[0] = ly;
        f.info.nLinesize[1] = lc;
        f.info.nLinesize[2] = planar ? lc : 0;
        f.fix();
        return f;
    }

    static TestFrame solid(int w, int h, int y, int u, int v, bool planar = true)
    {
        return make(w, h, planar, 0, [=](int, int) { return y; }, [=](int, int) { return u; },
                    [=](int, int) { return v; });
    }

    void fix()
    {
        for (int i = 0; i < 3; ++i)
            info.pData[i] = planes[i].isEmpty() ? nullptr : reinterpret_cast<uint8_t *>(planes[i].data());
    }
    TestFrame() = default;
    TestFrame(const TestFrame &o) : info(o.info), planar(o.planar)
    {
        for (int i = 0; i < 3; ++i)
            planes[i] = o.planes[i];
        fix();
    }
    TestFrame &operator=(const TestFrame &o)
    {
        for (int i = 0; i < 3; ++i)
            planes[i] = o.planes[i];
        info = o.info;
        planar = o.planar;
        fix();
        return *this;
    }
};

// What the fragment shader makes of one sample (full-range luma, the same matrix).
inline QColor shaderColor(int y, int u, int v)
{
    const double Y = y / 255.0, U = u / 255.0 - 0.5, V = v / 255.0 - 0.5;
    auto px = [](double c) { return int(std::lround(std::clamp(c, 0.0, 1.0) * 255.0)); };
    return QColor(px(Y - 0.001 * U + 1.402 * V), px(Y - 0.3441 * U - 0.7141 * V),
                  px(Y + 1.772 * U + 0.001 * V));
}

inline int colorDistance(const QColor &a, const QColor &b)
{
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                     std::abs(a.blue() - b.blue())});
}

// A GL context can be made on this display at all: the tests fail, not skip, without one.
inline bool canMakeGlContext(QString *why)
{
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext ctx;
    if (!ctx.create()) {
        *why = "no OpenGL context can be made (is Xvfb with Mesa running?)";
        return false;
    }
    if (!ctx.makeCurrent(&surface)) {
        *why = "the OpenGL context cannot be made current";
        return false;
    }
    ctx.doneCurrent();
    return true;
}
