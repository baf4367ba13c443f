#pragma once
// Shared pieces of the playback renderer tests: the OpenGL playback cell with a clock the
// test moves, and the colour its shader makes of a YUV triple for each frame style.

#include "render_fixture.h"

#include "opengl_render2.h"

#include <QMetaType>
#include <QOpenGLFunctions_1_0>

Q_DECLARE_METATYPE(FrameBufferPtr)

class TestRender2 : public OpenglRender2
{
public:
    using OpenglRender2::OpenglRender2;

    qint64 clock = 5'000'000;   // far from 0, which means "no frame yet"
    qint64 nowMs() const override { return clock; }

    using OpenglRender2::m_glResourcesReady;
    using OpenglRender2::m_lastFrameTime;
    using OpenglRender2::m_playTracker;
    using OpenglRender2::m_program;
    using OpenglRender2::m_stopped;
    using OpenglRender2::m_textures;
    using OpenglRender2::m_yuvStyle;

    bool framePending()
    {
        QMutexLocker lock(&m_frameMutex);
        return m_framePending;
    }

    struct TexInfo {
        int width = -1, height = -1, alphaBits = -1, luminanceBits = -1;
    };
    // Size and channels of one of the three textures as the GL keeps it.
    TexInfo texture(int i)
    {
        makeCurrent();
        TexInfo t;
        glBindTexture(GL_TEXTURE_2D, m_textures[i]);
        auto *f = context()->versionFunctions<QOpenGLFunctions_1_0>();
        if (f) {
            f->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &t.width);
            f->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &t.height);
            f->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_ALPHA_SIZE, &t.alphaBits);
            f->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_LUMINANCE_SIZE, &t.luminanceBits);
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        doneCurrent();
        return t;
    }
};

// The shader's colour: style 0 lowers luma by 0.063 before the full-range matrix.
inline QColor playbackShaderColor(int y, int u, int v, int style)
{
    const double Y = y / 255.0 - (style == 0 ? 0.063 : 0.0), U = u / 255.0 - 0.5, V = v / 255.0 - 0.5;
    auto px = [](double c) { return int(std::lround(std::clamp(c, 0.0, 1.0) * 255.0)); };
    return QColor(px(Y - 0.001 * U + 1.402 * V), px(Y - 0.3441 * U - 0.7141 * V),
                  px(Y + 1.772 * U + 0.001 * V));
}
