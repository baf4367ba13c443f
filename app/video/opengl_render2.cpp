#include "opengl_render2.h"

#include "app_globals.h"
#include "log_printf.h"
#include "memory_manager.h"
#include "movira.h"
#include "opengl_render.h"
#include "pane_surface.h"
#include "render_clock.h"
#include "skin_utils.h"

#include <QChildEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QMovie>
#include <QOpenGLContext>
#include <QPainter>
#include <QRegion>
#include <QResizeEvent>
#include <QSurfaceFormat>
#include <QVBoxLayout>
#include <QtDebug>

#include <algorithm>
#include <limits>

namespace {

constexpr qint64 kWaitAfterMs = 6000;
constexpr qint64 kRenderTimeoutMs = 60000;

const char *kVertexShader =
    "attribute vec4 vPosition;\n"
    "attribute vec2 textureCoords;\n"
    "varying vec2 tc;\n"
    "void main()\n"
    "{\n"
    "    gl_Position = vPosition;\n"
    "    tc = textureCoords;\n"
    "}\n";

// Style 0 (Y plus interleaved UV) takes V from the alpha of the chroma texture and lowers
// luma by 0.063; the three-plane styles use luma as it is.
const char *kFragmentShader =
    "#ifndef GL_ES\n"
    "#define highp\n"
    "#define mediump\n"
    "#define lowp\n"
    "#else\n"
    "precision highp float;\n"
    "#endif\n"
    "varying vec2 tc;\n"
    "uniform sampler2D yTexture;\n"
    "uniform sampler2D uTexture;\n"
    "uniform sampler2D vTexture;\n"
    "uniform int iYuvStyle;\n"
    "void main()\n"
    "{\n"
    "    mediump vec3 yuv;\n"
    "    if (iYuvStyle == 0) {\n"
    "        yuv.x = texture2D(yTexture, tc).r - 0.063;\n"
    "        yuv.y = texture2D(uTexture, tc).r - 0.5;\n"
    "        yuv.z = texture2D(uTexture, tc).a - 0.5;\n"
    "    } else {\n"
    "        yuv.x = texture2D(yTexture, tc).r;\n"
    "        yuv.y = texture2D(uTexture, tc).r - 0.5;\n"
    "        yuv.z = texture2D(vTexture, tc).r - 0.5;\n"
    "    }\n"
    "    lowp vec3 rgb = mat3(1.0, 1.0, 1.0,\n"
    "                         -0.001, -0.3441, 1.772,\n"
    "                         1.402, -0.7141, 0.001) * yuv;\n"
    "    gl_FragColor = vec4(rgb, 1.0);\n"
    "}\n";

// A strip over the whole viewport; texture row 0 (the picture's top) at the top.
const GLfloat kPositions[] = {-1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f, -1.0f};
const GLfloat kTexCoords[] = {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f};

// The uploads read width x height luma bytes and two quarter-size chroma planes from the
// copy: a copy that holds fewer (rows shorter than the picture, no memory) is not drawn.
bool drawable(const FrameBuffer &f)
{
    if (!f.data || f.width <= 0 || f.height <= 0 || f.dataSize <= 0)
        return false;
    const qint64 luma = qint64(f.width) * f.height;
    const qint64 chroma = qint64(f.width / 2) * (f.height / 2);
    return qint64(f.capacity) >= luma + 2 * chroma;
}

} // namespace

OpenglRender2::OpenglRender2(QWidget *parent)
    : QOpenGLWidget(parent)
{
    setContextMenuPolicy(Qt::CustomContextMenu);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);

    auto *layout = new QVBoxLayout(this);
    layout->addStretch();

    m_waitLabel = new QLabel(this);
    m_waitLabel->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    m_waitLabel->setAlignment(Qt::AlignBottom | Qt::AlignHCenter);
    m_waitLabel->setStyleSheet("QLabel {background: transparent; border:none}");
    m_waitMovie = new QMovie(skinFilePath(SkinPlayback, QStringLiteral("wait.gif")));
    m_waitMovie->setScaledSize(QSize(32, 32));
    m_waitLabel->setMovie(m_waitMovie);
    m_waitLabel->hide();
    layout->addWidget(m_waitLabel);

    m_centreMessageLabel = new QLabel(this);
    m_centreMessageLabel->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    m_centreMessageLabel->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    m_centreMessageLabel->setStyleSheet(
        "QLabel {color: #FFFFFF; font-size: 14pt; font-weight: Bold;border:none}");
    m_centreMessageLabel->hide();
    layout->addWidget(m_centreMessageLabel);
    layout->addStretch();

    m_messageLabel = new QLabel(this);
    m_messageLabel->setStyleSheet("QLabel{color:white;font:bold 14px;}");
    m_messageLabel->setFont(font());
    layout->addWidget(m_messageLabel);

    setStyleSheet("QOpenGLWidget {border:0px solid red}");
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    // The last picture stays in the framebuffer when a repaint brings no new frame.
    setUpdateBehavior(QOpenGLWidget::PartialUpdate);
    QSurfaceFormat format;
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    format.setRenderableType(QSurfaceFormat::DefaultRenderableType);
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    // a 2.0 context has no profiles: asking for the core one made Qt's image drawing look
    // for 3.2 core functions that such a context lacks
    format.setVersion(2, 0);
    setFormat(format);
}

OpenglRender2::~OpenglRender2()
{
    PaneSurface *surface = m_surface;   // gone before the picture buffer its paints read
    m_surface = nullptr;
    delete surface;
    // The base class destroys the context after this part of the object is gone: the GL
    // names go now, and the context's signal must not reach cleanup then.
    if (QOpenGLContext *ctx = context())
        disconnect(ctx, &QOpenGLContext::aboutToBeDestroyed, this, &OpenglRender2::cleanup);
    cleanup();
    delete m_waitMovie;
}

qint64 OpenglRender2::nowMs() const
{
    return renderClockMs();
}

void OpenglRender2::initializeGL()
{
    m_glInitialised = true;
    initializeOpenGLFunctions();
    for (auto [name, label] : {std::pair<GLenum, const char *>{GL_VERSION, "OpenGL:GL_VERSION %s."},
                               {GL_VENDOR, "OpenGL:GL_VENDOR %s."},
                               {GL_RENDERER, "OpenGL:GL_RENDERER %s."}}) {
        if (const GLubyte *s = glGetString(name))
            logPrintf(3, label, reinterpret_cast<const char *>(s));
    }
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &OpenglRender2::cleanup,
            Qt::DirectConnection);
    // opaque black: Qt composes the cell's texture into the window as it is, and where it was
    // cleared to no alpha the window showed white (an idle cell, the bands beside a picture)
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

void OpenglRender2::resizeGL(int w, int h)
{
    m_viewLimitW = w - 1;
    m_viewLimitH = h - 1;
    setupGraphics();
    glViewport(m_offsetX, m_offsetY, w - 1, h - 1);
}

void OpenglRender2::setupGraphics()
{
    if (m_program)
        return;
    for (auto [name, label] : {std::pair<GLenum, const char *>{GL_VERSION, "Version"},
                               {GL_VENDOR, "Vendor"},
                               {GL_RENDERER, "Renderer"},
                               {GL_EXTENSIONS, "Extensions"}}) {
        const GLubyte *s = glGetString(name);
        qDebug("GL %s = %s", label, s ? reinterpret_cast<const char *>(s) : "");
    }
    m_vertexShader = loadShader(GL_VERTEX_SHADER, kVertexShader);
    if (!m_vertexShader)
        return;
    m_fragmentShader = loadShader(GL_FRAGMENT_SHADER, kFragmentShader);
    if (!m_fragmentShader) {
        // Nothing half-made is kept: the next resize starts again.
        glDeleteShader(m_vertexShader);
        m_vertexShader = 0;
        return;
    }
    GLuint program = glCreateProgram();
    if (program) {
        glAttachShader(program, m_vertexShader);
        drainGlErrors("glAttachShader");
        glAttachShader(program, m_fragmentShader);
        drainGlErrors("glAttachShader");
        glLinkProgram(program);
        GLint linked = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (linked != GL_TRUE) {
            GLint length = 0;
            glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
            if (length > 0) {
                QByteArray log(length, '\0');
                glGetProgramInfoLog(program, length, nullptr, log.data());
            }
            glDeleteProgram(program);
            program = 0;
        }
    }
    if (!program) {
        glDeleteShader(m_vertexShader);
        glDeleteShader(m_fragmentShader);
        m_vertexShader = m_fragmentShader = 0;
        return;
    }
    m_program = program;
    m_positionAttrib = glGetAttribLocation(m_program, "vPosition");
    m_texCoordAttrib = glGetAttribLocation(m_program, "textureCoords");
    drainGlErrors("glGetAttribLocation");

    glGenTextures(3, m_textures);
    for (GLuint texture : m_textures) {
        glBindTexture(GL_TEXTURE_2D, texture);
        drainGlErrors("glBindTexture");
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        drainGlErrors("glTexParameteri-1");
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        drainGlErrors("glTexParameteri-2");
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        drainGlErrors("glTexParameteri-3");
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        drainGlErrors("glTexParameteri-4");
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    m_glResourcesReady = true;
}

GLuint OpenglRender2::loadShader(GLenum type, const char *source)
{
    GLuint shader = glCreateShader(type);
    if (!shader)
        return 0;
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (!compiled) {
        GLint length = 0;
        glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
        if (length > 0) {
            QByteArray log(length, '\0');
            glGetShaderInfoLog(shader, length, nullptr, log.data());
        }
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

void OpenglRender2::drainGlErrors(const char *step)
{
    for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError())
        qDebug("after %s() glError (0x%x)", step, error);
}

void OpenglRender2::inputFrame(const FRAME_INFO *frame, int planar, bool)
{
    if (!frame)
        return;
    const bool software = m_softwareDrawing;
    if (!m_glResourcesReady && !software)
        return;   // before the first resizeGL: neither drawn nor counted
    const bool held = m_stopped || m_paused;
    m_playTracker.onFrame(held);
    if (held)
        return;
    FrameBufferPtr copy;
    if (software) {
        // Scaled to the picture's rectangle here; the whole picture is copied only for a snapshot.
        if (m_picture->scale(frame, planar, frame->nStamp) == PanePictureBuffer::Handed::Failed)
            return;   // nothing to draw (no size yet, rows shorter than the picture): the last picture stays
        bool snapshot;
        {
            QMutexLocker lock(&m_frameMutex);
            snapshot = m_capturePending;
        }
        if (snapshot) {
            copy = std::make_shared<FrameBuffer>();
            copyDecodedFrame(copy.get(), frame, planar == 1 ? 1 : 0);
        }
    } else {
        // Every frame gets its own copy, made outside the lock: the decoder never writes a
        // buffer the GUI thread draws or a capture receiver keeps.
        copy = std::make_shared<FrameBuffer>();
        copyDecodedFrame(copy.get(), frame, planar == 1 ? 1 : 0);
    }
    bool wasPending;
    {
        QMutexLocker lock(&m_frameMutex);
        wasPending = m_framePending;
        if (copy || !software)
            m_pendingFrame.swap(copy);
        m_lastVideoSize = QSize(frame->nWidth, frame->nHeight);
        m_framePending = true;
        if (m_seekHeldSince.exchange(0) != 0)
            m_seekPictureCame = true;
    }
    // One queued repaint per pending frame: a newer frame only replaces the copy. The
    // repaint is asked for only if a frame still waits then: a seek drops the frame.
    if (!wasPending && !m_repaintPosted.exchange(true))
        QMetaObject::invokeMethod(this, "onFramePosted", Qt::QueuedConnection);
    // `copy` holds the replaced frame, freed here outside the lock.
}

void OpenglRender2::paintEvent(QPaintEvent *event)
{
    if (m_surface) {
        if (!m_paintingSurface) {
            // the cell's own texture lies under its raster child, which shows the cell
            m_surface->update();
            return;
        }
        QPainter painter(paintTarget());
        if (painter.isActive())
            surfaceFrameStep(&painter);
        return;
    }
    {
        QPainter painter(this);
        if (painter.isActive())
            frameStep(&painter);
    }
    QOpenGLWidget::paintEvent(event);
}

void OpenglRender2::frameStep(QPainter *painter)
{
    if (m_stopped || m_paused)
        return;
    const qint64 now = nowMs();
    FrameBufferPtr frame;
    bool pending;
    {
        QMutexLocker lock(&m_frameMutex);
        frame = m_pendingFrame;
        pending = m_framePending;
        m_framePending = false;
    }
    if (pending) {
        if (!m_waitLabel->isHidden())
            hideWait();
        m_lastFrameTime = now;
        ++m_drawnPictures;
        drawFrame(painter, frame);
        return;
    }
    pictureWaitChecks(now);
}

void OpenglRender2::checkPictureWait()
{
    if (m_stopped || m_paused)
        return;
    {
        QMutexLocker lock(&m_frameMutex);
        if (m_framePending)
            return;   // its repaint is on the way, and draws it
    }
    pictureWaitChecks(nowMs());
}

void OpenglRender2::pictureWaitChecks(qint64 now)
{
    if (!m_renderTimeoutCheck)
        return;
    // No frame yet counts as waiting for ever.
    const quint64 elapsed = m_lastFrameTime == 0 ? std::numeric_limits<quint64>::max()
                                                 : quint64(now - m_lastFrameTime);
    if (m_waitLabel->isHidden() && elapsed > quint64(kWaitAfterMs)) {
        m_waitMovie->start();
        m_waitLabel->show();
        m_centreMessageLabel->show();
    }
    if (m_lastFrameTime != 0 && elapsed > quint64(kRenderTimeoutMs)) {
        m_lastFrameTime = 0;   // once per arming
        emit renderTimeout(m_viewIndex);
    }
}

void OpenglRender2::drawFrame(QPainter *painter, const FrameBufferPtr &frame)
{
    if (!m_glResourcesReady || !frame)
        return;
    bool capture;
    {
        QMutexLocker lock(&m_frameMutex);
        capture = m_capturePending;
        m_capturePending = false;
    }
    if (capture)
        emit captured(m_capturePath.data(), frame, m_viewIndex);
    if (!drawable(*frame))
        return;   // keep the last picture
    const int fw = frame->width, fh = frame->height;

    if (frameImageMode) {
        updateViewport(fw, fh);
        if (m_viewport != rect())
            clearNatively(painter);
        uint8_t *pixels = nullptr;
        const QImage image = frameBufferToImage(frame.get(), &pixels, true);
        if (!image.isNull())
            painter->drawImage(m_viewport, image);
        MemoryManager::free(pixels);
        return;
    }

    painter->beginNativePainting();
    updateViewport(fw, fh);
    clearToBlack();
    glUseProgram(m_program);
    glBindBuffer(GL_ARRAY_BUFFER, 0);   // the strip comes from client memory
    glVertexAttribPointer(GLuint(m_positionAttrib), 2, GL_FLOAT, GL_FALSE, 0, kPositions);
    glEnableVertexAttribArray(GLuint(m_positionAttrib));
    glVertexAttribPointer(GLuint(m_texCoordAttrib), 2, GL_FLOAT, GL_FALSE, 0, kTexCoords);
    glEnableVertexAttribArray(GLuint(m_texCoordAttrib));
    // Packed rows of any width, not only multiples of four.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    m_yuvStyle = frame->format;
    const uint8_t *data = frame->data;
    const size_t luma = size_t(fw) * size_t(fh);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_textures[0]);
    glUniform1i(glGetUniformLocation(m_program, "iYuvStyle"), m_yuvStyle);
    glUniform1i(glGetUniformLocation(m_program, "yTexture"), 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, fw, fh, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, data);
    if (m_yuvStyle == 0) {
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, m_textures[1]);
        glUniform1i(glGetUniformLocation(m_program, "uTexture"), 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, fw / 2, fh / 2, 0, GL_LUMINANCE_ALPHA,
                     GL_UNSIGNED_BYTE, data + luma);
    } else if (m_yuvStyle == 1 || m_yuvStyle == 2) {
        // The three-plane copy holds Y, V, U: U from w*h*5/4, V from w*h.
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, m_textures[1]);
        glUniform1i(glGetUniformLocation(m_program, "uTexture"), 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, fw / 2, fh / 2, 0, GL_LUMINANCE,
                     GL_UNSIGNED_BYTE, data + luma * 5 / 4);
        glActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_2D, m_textures[2]);
        glUniform1i(glGetUniformLocation(m_program, "vTexture"), 2);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, fw / 2, fh / 2, 0, GL_LUMINANCE,
                     GL_UNSIGNED_BYTE, data + luma);
    }
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

    // Leave the state as the painter expects it.
    glDisableVertexAttribArray(GLuint(m_positionAttrib));
    glDisableVertexAttribArray(GLuint(m_texCoordAttrib));
    glActiveTexture(GL_TEXTURE0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glUseProgram(0);
    painter->endNativePainting();
}

QRect OpenglRender2::pictureRect(int fw, int fh) const
{
    // the GL limits come with resizeGL; a raster child's paint may come first
    const int W = m_viewLimitW > 0 ? m_viewLimitW : width() - 1, H = m_viewLimitH > 0 ? m_viewLimitH : height() - 1;
    if (m_displayMode == kModeStandard && fw > 0 && fh > 0 && W > 0 && H > 0) {
        const float s = std::min(float(W) / float(fw), float(H) / float(fh));
        const float cw = float(fw) * s, ch = float(fh) * s;
        float x = 0.0f, y = 0.0f;
        if (float(W) / cw <= float(H) / ch)
            y = (float(H) - ch) / 2.0f;
        else
            x = (float(W) - cw) / 2.0f;
        return QRect(int(float(m_offsetX) + x), int(float(m_offsetY) + y), int(m_scale * cw), int(m_scale * ch));
    }
    return QRect(0, 0, W, H);
}

void OpenglRender2::updateViewport(int fw, int fh)
{
    m_viewport = pictureRect(fw, fh);
    if (!frameImageMode) {
        glViewport(m_viewport.x(), m_viewport.y(), m_viewport.width(), m_viewport.height());
        glEnable(GL_SCISSOR_TEST);
        glScissor(m_viewport.x(), m_viewport.y(), m_viewport.width(), m_viewport.height());
        glDisable(GL_SCISSOR_TEST);
    }
}

void OpenglRender2::clearNatively(QPainter *painter)
{
    painter->beginNativePainting();
    clearToBlack();
    painter->endNativePainting();
}

void OpenglRender2::clearToBlack()
{
    if (!m_glInitialised)
        return;
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

void OpenglRender2::cleanup()
{
    m_stopped = true;
    m_paused = false;
    // Outside a paint the context is made current first; without one there is nothing.
    if (!m_glInitialised || !context())
        return;
    makeCurrent();
    clearToBlack();
    glDeleteTextures(3, m_textures);
    m_textures[0] = m_textures[1] = m_textures[2] = 0;
    if (m_glResourcesReady) {
        m_glResourcesReady = false;
        glDeleteShader(m_vertexShader);
        glDeleteShader(m_fragmentShader);
        glDeleteProgram(m_program);
        m_vertexShader = m_fragmentShader = m_program = 0;
    }
    doneCurrent();
}

void OpenglRender2::onFramePosted()
{
    m_repaintPosted = false;
    bool pending;
    {
        QMutexLocker lock(&m_frameMutex);
        pending = m_framePending;
    }
    if (!pending)
        return;
    // a raster child's repaint composes nothing: the picture is shown at once
    if (m_surface)
        showSurfacePicture();
    else
        update();
    if (m_seekPictureCame.exchange(false))
        emit seekPictureCame();
}

void OpenglRender2::dropPictureBeforeSeek()
{
    FrameBufferPtr old;   // freed outside the lock
    QMutexLocker lock(&m_frameMutex);
    old.swap(m_pendingFrame);
    m_framePending = false;
    m_seekPictureCame = false;
    m_seekHeldSince = std::max<qint64>(1, nowMs());
}

bool OpenglRender2::awaitingSeekPicture() const
{
    const qint64 since = m_seekHeldSince;
    return since != 0 && nowMs() - since < kSeekHoldMs;
}

bool OpenglRender2::capture(const char *path)
{
    QMutexLocker lock(&m_frameMutex);
    m_capturePath = path ? path : "";
    m_capturePending = true;
    return true;
}

void OpenglRender2::setRenderTimeoutCheck(bool on)
{
    m_renderTimeoutCheck = on;
    if (on)
        m_lastFrameTime = nowMs();
}

void OpenglRender2::setChecked(bool on)
{
    m_selected = on;
    repaintPicture();
}

void OpenglRender2::hideWait()
{
    m_waitMovie->stop();
    m_waitLabel->hide();
    m_centreMessageLabel->hide();
    m_centreMessageLabel->clear();
}

bool OpenglRender2::isWaitShown() const
{
    return !m_waitLabel->isHidden();
}

void OpenglRender2::setPaused(bool on)
{
    m_paused = on;
    if (on) {
        hideWait();
        return;
    }
    if (m_renderTimeoutCheck)
        m_lastFrameTime = nowMs();
    // A frame left pending by a paint that ran while paused would otherwise wait for
    // ever: its repaint is spent, and newer frames only replace it.
    repaintPicture();
}

void OpenglRender2::setStopped(bool on)
{
    m_stopped = on;
    if (on)
        hideWait();
    else if (m_renderTimeoutCheck)
        m_lastFrameTime = nowMs();
    {
        QMutexLocker lock(&m_frameMutex);
        m_framePending = false;
    }
    if (m_picture) {
        m_picture->clear();   // a new start shows black until its first picture, as under GL
    } else if (m_glInitialised && isValid()) {
        makeCurrent();
        clearToBlack();
        doneCurrent();
    }
    repaintPicture();
}

void OpenglRender2::setMessageText(const QString &text)
{
    m_messageLabel->setText(text);
    // over a raster child an empty label is a window of its own drawn again with each picture
    if (m_surface)
        m_messageLabel->setVisible(!text.isEmpty());
}

void OpenglRender2::ctrlMessageLabel(QString message)
{
    m_centreMessageLabel->setText(message);
}

void OpenglRender2::recordPlayVideo()
{
    m_playTracker.start(false);
}

void OpenglRender2::recordStopVideo(std::string devId, bool bCloudDev, QString failReason)
{
    m_playTracker.finishPlayback(std::move(devId), bCloudDev, failReason);
}

void OpenglRender2::onUpdate()
{
    if (!m_stopped && !m_paused)
        repaintPicture();
}

void OpenglRender2::timerEvent(QTimerEvent *)
{
    repaintPicture();
}

void OpenglRender2::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit checked();
    QWidget::mousePressEvent(event);
}

void OpenglRender2::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit mouseDoubleClick();
}

void OpenglRender2::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && isFullScreen()) {
        emit fullScreen(false);
        repaintPicture();
    }
    // Keys are not passed on to the owner.
    event->accept();
}

// ---------------------------------------------------------------- software presentation

void OpenglRender2::repaintPicture()
{
    if (m_surface)
        m_surface->update();
    else
        update();
}

QPaintDevice *OpenglRender2::paintTarget()
{
    if (!m_surface)
        return this;
    if (!m_paintingSurface)
        return nullptr;
    return m_presentingDirectly ? static_cast<QPaintDevice *>(&m_canvas) : m_surface;
}

void OpenglRender2::setSoftwarePresentation()
{
    if (m_surface)
        return;
    m_picture = std::make_unique<PanePictureBuffer>();
    m_surface = new PaneSurface(this, [this](QPaintEvent *event) {
        m_paintingSurface = true;
        takeSurfacePicture();
        paintEvent(event);   // the most derived paint, drawing on the surface
        m_paintingSurface = false;
    });
    m_surface->setGeometry(rect());
    m_surface->show();
    {
        QMutexLocker lock(&m_frameMutex);
        fitSurfaceTarget(m_lastVideoSize);
    }
    m_softwareDrawing = true;
    if (m_messageLabel->text().isEmpty())
        m_messageLabel->hide();
    m_surface->raisePaneChildren();
}

// The picture fills its rectangle of the display mode; it is scaled to that size rounded up
// to even sizes (odd ones halve the scaler's speed) and drawn cut to it.
static QSize evenSize(QSize s)
{
    auto even = [](int v) { return v <= 0 ? 0 : (v + 1) & ~1; };
    return QSize(even(s.width()), even(s.height()));
}

void OpenglRender2::fitSurfaceTarget(QSize video)
{
    // before the first picture its size is not known: the cell's size until then, and the
    // first picture is drawn scaled once
    const QRect r = video.isValid() ? pictureRect(video.width(), video.height()) : QRect(0, 0, width() - 1, height() - 1);
    const QSize target = evenSize(r.size());
    if (target == m_surfaceTarget)
        return;
    m_surfaceTarget = target;
    m_picture->setTargetSize(target);
}

void OpenglRender2::takeSurfacePicture()
{
    m_surfaceTook = false;
    m_canvasHoldsPicture = false;
    if (m_stopped)
        return;
    // taken and marked drawn under one lock, so a picture handed over meanwhile keeps its
    // own paint request
    QMutexLocker lock(&m_frameMutex);
    if (m_framePending)
        m_surfaceTook = m_picture->takeNext() > 0;
    m_framePending = false;
}

void OpenglRender2::surfaceFrameStep(QPainter *painter)
{
    if (m_stopped) {
        painter->fillRect(rect(), Qt::black);
        return;
    }
    const qint64 now = nowMs();
    if (m_surfaceTook) {
        if (!m_waitLabel->isHidden())
            hideWait();
        m_lastFrameTime = now;
        ++m_drawnPictures;
        FrameBufferPtr snapshot;
        {
            QMutexLocker lock(&m_frameMutex);
            if (m_capturePending && m_pendingFrame) {
                m_capturePending = false;
                snapshot.swap(m_pendingFrame);
            }
        }
        if (snapshot)
            emit captured(m_capturePath.data(), snapshot, m_viewIndex);
    } else if (!m_paused) {
        pictureWaitChecks(now);
    }
    drawSurfacePicture(painter);
}

void OpenglRender2::drawSurfacePicture(QPainter *painter)
{
    // the last picture is drawn again by every paint, also while paused
    const QImage &picture = m_picture->front();
    if (picture.isNull()) {
        painter->fillRect(rect(), Qt::black);
        return;
    }
    const QSize source = m_picture->frontSource();
    const QRect r = pictureRect(source.width(), source.height());
    m_viewport = r;
    fitSurfaceTarget(source);   // the next pictures come at the rectangle's size
    const bool ownSize = picture.size() == evenSize(r.size());
    const QRect drawn = ownSize ? QRect(r.topLeft(), r.size().boundedTo(picture.size())) : r;
    // black only where the picture does not go: filling the whole cell first wrote every
    // pixel twice
    for (const QRect &band : QRegion(rect()).subtracted(QRegion(drawn)))
        painter->fillRect(band, Qt::black);
    if (ownSize) {
        if (!m_canvasHoldsPicture)
            painter->drawImage(drawn.topLeft(), picture, QRect(QPoint(0, 0), drawn.size()));
    } else {
        painter->drawImage(r, picture);   // resized, or the first picture: scaled until the next one
    }
}

void OpenglRender2::prepareCanvas()
{
    // The front picture is drawn on where the cell shows it at its top left as it is (the
    // border goes over it); a picture placed elsewhere, of another size, or a stopped cell
    // goes on a canvas of its own.
    const QImage &picture = m_picture->front();
    bool onFront = !m_stopped && !picture.isNull();
    if (onFront) {
        const QSize source = m_picture->frontSource();
        const QRect r = pictureRect(source.width(), source.height());
        onFront = r.topLeft() == QPoint(0, 0) && picture.size() == evenSize(r.size());
    }
    m_canvas = onFront ? m_picture->canvas(size(), true) : QImage();
    m_canvasHoldsPicture = !m_canvas.isNull();
    if (m_canvas.isNull())
        m_canvas = m_picture->canvas(size(), false);
}

void OpenglRender2::showSurfacePicture()
{
    m_surface->checkWindow(m_picture.get());
    if (!m_surface->direct() || !m_surface->isVisible()) {
        m_surface->update();
        return;
    }
    // drawn as a paint of the raster child would draw it, on the picture's own memory (or a
    // canvas), then put by the server; Qt's own paints still go through the backing store
    m_paintingSurface = true;
    m_presentingDirectly = true;
    takeSurfacePicture();
    prepareCanvas();
    QPaintEvent event(m_surface->rect());
    paintEvent(&event);   // the most derived paint, drawing on the canvas
    m_presentingDirectly = false;
    m_paintingSurface = false;
    m_canvas = QImage();
    m_picture->putCanvas(m_surface->windowId(), m_surface->windowDepth());
    m_surface->redrawUnderChildren();
}

void OpenglRender2::resizeEvent(QResizeEvent *event)
{
    QOpenGLWidget::resizeEvent(event);
    if (m_surface) {
        m_surface->setGeometry(rect());
        QSize video;
        {
            QMutexLocker lock(&m_frameMutex);
            video = m_lastVideoSize;
        }
        fitSurfaceTarget(video);
    }
}

void OpenglRender2::moveEvent(QMoveEvent *event)
{
    QOpenGLWidget::moveEvent(event);
    if (m_surface)
        m_surface->placePaneChildWindows();
}

void OpenglRender2::childEvent(QChildEvent *event)
{
    QOpenGLWidget::childEvent(event);
    if (m_surface)
        m_surface->paneChildEvent(event);
}
