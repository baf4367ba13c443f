#include "opengl_render.h"

#include "app_globals.h"
#include "dkv_dev_info.h"
#include "log_printf.h"
#include "memory_manager.h"
#include "movira.h"
#include "paint_tick.h"
#include "pane_surface.h"
#include "pane_x11.h"
#include "render_clock.h"
#include "skin_utils.h"

#include <QChildEvent>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QMovie>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QPainter>
#include <QRegion>
#include <QResizeEvent>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <QtDebug>

#include <chrono>
#include <climits>
#include <cstring>
#include <exception>

namespace {

constexpr int kNoVideoMs = 10000;
constexpr int kFailTextMs = 20000;

const char *kVertexShader =
    "attribute vec4 vPosition;\n"
    "attribute vec2 textureCoords;\n"
    "varying vec2 tc;\n"
    "void main()\n"
    "{\n"
    "    gl_Position = vPosition;\n"
    "    tc = textureCoords;\n"
    "}\n";

// Full-range BT.601; style 0 takes V from the alpha of the interleaved chroma texture.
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
    "    yuv.x = texture2D(yTexture, tc).r;\n"
    "    if (iYuvStyle == 0) {\n"
    "        yuv.y = texture2D(uTexture, tc).r - 0.5;\n"
    "        yuv.z = texture2D(uTexture, tc).a - 0.5;\n"
    "    } else {\n"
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

// Bytes the uploads read from a packed copy; a copy holding fewer is not drawn.
qint64 packedBytes(const FrameBuffer &f)
{
    const qint64 luma = qint64(f.width) * f.height;
    const qint64 chroma = qint64(f.width / 2) * (f.height / 2);
    return luma + 2 * chroma;
}

bool drawable(const FrameBuffer &f)
{
    return f.data && f.width > 0 && f.height > 0 && (f.format == 0 || f.format == 1 || f.format == 2)
        && f.dataSize > 0 && qint64(f.capacity) >= packedBytes(f);
}

class PainterOverlaySink : public OverlaySink
{
public:
    explicit PainterOverlaySink(QPainter *painter) : m_painter(painter) {}
    void line(QPoint a, QPoint b, QRgb colour, float width) override
    {
        m_painter->setPen(pen(colour, width));
        m_painter->drawLine(a, b);
    }
    void rect(QPoint a, QPoint b, QRgb colour, float width) override
    {
        m_painter->setPen(pen(colour, width));
        m_painter->setBrush(Qt::NoBrush);
        m_painter->drawRect(QRect(a, b).normalized());
    }

private:
    static QPen pen(QRgb colour, float width)
    {
        if (width <= 0)
            return QPen(QColor::fromRgba(colour));
        return QPen(QBrush(QColor::fromRgba(colour)), qreal(width), Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    }
    QPainter *m_painter;
};

} // namespace

OpenglRender::OpenglRender(QWidget *parent)
    : QOpenGLWidget(parent)
{
    setContextMenuPolicy(Qt::CustomContextMenu);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Expanding));

    m_waitLabel = new QLabel(this);
    m_waitLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_waitLabel->setStyleSheet("QLabel {background: transparent; border:none}");
    m_waitMovie = new QMovie(skinFilePath(SkinMainWindow, QStringLiteral("wait.gif")));
    m_waitMovie->setScaledSize(QSize(32, 32));
    m_waitLabel->setMovie(m_waitMovie);
    m_waitLabel->setAlignment(Qt::AlignHCenter);
    m_waitLabel->hide();
    layout->addWidget(m_waitLabel);

    m_messageLabel = new QLabel(this);
    m_messageLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_messageLabel->setStyleSheet(
        "QLabel {color: #FFFFFF; font-size: 14pt; font-weight: Bold;border:none}");
    m_messageLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_messageLabel->hide();
    layout->addWidget(m_messageLabel);

    m_failTimer = new QTimer(this);
    m_failTimer->setSingleShot(true);
    connect(m_failTimer, &QTimer::timeout, this, &OpenglRender::onFailTimer);

    setAttribute(Qt::WA_DontCreateNativeAncestors);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setBrush(QPalette::All, QPalette::Window, QBrush(Qt::black));
    setPalette(pal);
    setStyleSheet("QOpenGLWidget {border:0px solid red}");
    // The last picture stays in the framebuffer when a repaint brings no new frame.
    setUpdateBehavior(QOpenGLWidget::PartialUpdate);
    setAttribute(Qt::WA_MouseTracking);
}

OpenglRender::~OpenglRender()
{
    // The base class destroys the context after this part of the object is gone: the
    // GL names are released now, and the context's signal must not reach cleanup then.
    if (QOpenGLContext *ctx = context())
        disconnect(ctx, &QOpenGLContext::aboutToBeDestroyed, this, &OpenglRender::cleanup);
    cleanup();
    m_softwareDrawing = false;
    PaintTick::forget(this);
    delete m_waitMovie;
}

qint64 OpenglRender::nowMs() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void OpenglRender::setDrawnFrameObserver(DrawnFrameObserver observer)
{
    m_drawnObserver = std::move(observer);
}

void OpenglRender::setInputFrameObserver(DrawnFrameObserver observer)
{
    m_inputObserver = std::move(observer);
}

void OpenglRender::initializeGL()
{
    m_glInitialized = true;
    initializeOpenGLFunctions();
    for (auto [name, label] : {std::pair<GLenum, const char *>{GL_VERSION, "GL_VERSION:%s."},
                               {GL_VENDOR, "GL_VENDOR:%s."},
                               {GL_RENDERER, "GL_RENDERER:%s."}}) {
        if (const GLubyte *s = glGetString(name))
            logPrintf(3, label, reinterpret_cast<const char *>(s));
    }
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &OpenglRender::cleanup,
            Qt::DirectConnection);
    // opaque black: Qt composes the cell's texture into the window as it is, and where it was
    // cleared to no alpha the window showed white (an idle cell, the bands beside a picture)
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // A context made again after a cleanup (the pane moved to another window) gets no
    // resize when the size stayed: the program and textures are built here then.
    if (m_rebuildPending && width() > 0 && height() > 0)
        resizeGL(width(), height());
}

void OpenglRender::resizeGL(int w, int h)
{
    m_viewWidthLess1 = w - 1;
    m_viewHeightLess1 = h - 1;
    setupGraphics(w, h);
    if (!m_glReady) {
        glViewport(0, 0, w, h);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, w, h);
        glDisable(GL_SCISSOR_TEST);
    }
}

bool OpenglRender::setupGraphics(int width, int height)
{
    if (m_program) {
        logPrintf(3, "setupGraphics:m_program already exists");
        return true;
    }
    m_setupWidth = width;
    m_setupHeight = height;

    m_vertexShader = loadShader(GL_VERTEX_SHADER, kVertexShader);
    if (!m_vertexShader)
        logPrintf(3, "createProgram:loadShader m_vertexShader GL_VERTEX_SHADER failed");
    m_pixelShader = loadShader(GL_FRAGMENT_SHADER, kFragmentShader);
    if (!m_pixelShader)
        logPrintf(3, "createProgram:loadShader m_pixelShader GL_FRAGMENT_SHADER failed");
    GLuint program = 0;
    if (m_vertexShader && m_pixelShader) {
        program = glCreateProgram();
        if (!program)
            logPrintf(3, "createProgram:glCreateProgram program failed");
    }
    if (program) {
        glAttachShader(program, m_vertexShader);
        checkGlError("glAttachShader");
        glAttachShader(program, m_pixelShader);
        checkGlError("glAttachShader");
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
        logPrintf(3, "setupGraphics:m_program createProgram failed");
        // Nothing half-made is kept: the next resize starts again.
        if (m_vertexShader)
            glDeleteShader(m_vertexShader);
        if (m_pixelShader)
            glDeleteShader(m_pixelShader);
        m_vertexShader = m_pixelShader = 0;
        return false;
    }
    m_program = program;

    m_positionAttrib = glGetAttribLocation(m_program, "vPosition");
    m_texCoordAttrib = glGetAttribLocation(m_program, "textureCoords");
    checkGlError("glGetAttribLocation");

    glGenTextures(3, m_textures);
    for (int i = 0; i < 3; ++i) {
        m_textureWidth[i] = m_textureHeight[i] = 0;
        m_textureFormat[i] = 0;
    }
    for (GLuint texture : m_textures) {
        glBindTexture(GL_TEXTURE_2D, texture);
        checkGlError("glBindTexture");
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        checkGlError("glTexParameteri-1");
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        checkGlError("glTexParameteri-2");
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        checkGlError("glTexParameteri-3");
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        checkGlError("glTexParameteri-4");
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    m_glReady = true;
    m_rebuildPending = false;
    if (m_resumeAfterRebuild) {
        // the context went with a move to another window (the floating window and back):
        // the owner learns it once this resize is done and may start the pane again
        m_resumeAfterRebuild = false;
        QMetaObject::invokeMethod(this, [this] {
            if (m_stopped && m_glReady)
                graphicsRebuilt();
        }, Qt::QueuedConnection);
    }
    return true;
}

GLuint OpenglRender::loadShader(GLenum type, const char *source)
{
    GLuint shader = glCreateShader(type);
    if (!shader) {
        logPrintf(3, "glCreateShader:loadShader shaderType %d failed", int(type));
        return 0;
    }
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

void OpenglRender::checkGlError(const char *step)
{
    for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError())
        qDebug("after %s() glError (0x%x)", step, error);
}

void OpenglRender::inputFrame(const FRAME_INFO *frame, int planar)
{
    if (!frame)
        return;
    // the stream delivers also while the pane cannot draw (no context yet or any more)
    if (!m_stopped)
        m_lastReceivedMs.store(renderClockMs(), std::memory_order_relaxed);
    if (!m_glReady)
        return;
    m_playTracker.onFrame(m_stopped);
    if (m_stopped)
        return;
    if (m_inputObserver)
        m_inputObserver(frame->nStamp);
    // a picture that comes within half a frame interval of the one before is one of a
    // bunch (the network or the decoder held them up), drawn after it rather than instead
    bool bunched = false;
    {
        // the pane's frame interval, smoothed over about eight pictures; a gap of a
        // second or more (a stall, a restart) is left out
        const qint64 now = std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count();
        const qint64 gapUs = now - m_lastInputUs.exchange(now, std::memory_order_relaxed);
        const int interval = m_frameIntervalMs.load(std::memory_order_relaxed);
        bunched = interval > 0 && gapUs >= 0 && gapUs * 2 < qint64(interval) * 1000;
        if (gapUs > 0 && gapUs < 1000000) {
            const int gapMs = int((gapUs + 500) / 1000);
            const int was = m_frameIntervalMs.load(std::memory_order_relaxed);
            m_frameIntervalMs.store(was > 0 ? (was * 7 + gapMs + 4) / 8 : gapMs, std::memory_order_relaxed);
        }
    }
    FrameBufferPtr copy;
    PanePictureBuffer::Handed handed = PanePictureBuffer::Handed::Next;
    if (m_softwareDrawing) {
        // Scaled to the pane here; the whole picture is copied only for a snapshot.
        handed = m_picture->scale(frame, planar, frame->nStamp, bunched);
        if (handed == PanePictureBuffer::Handed::Failed)
            return;   // nothing to draw (no size yet, rows shorter than the picture): the last picture stays
        bool snapshot;
        {
            QMutexLocker lock(&m_frameLock);
            snapshot = m_captureRequested;
        }
        if (snapshot) {
            copy = std::make_shared<FrameBuffer>();
            copyDecodedFrame(copy.get(), frame, planar == 1 ? 1 : 0);
        }
    } else {
        // The copy is made outside the lock; the lock only covers the hand-over.
        copy = std::make_shared<FrameBuffer>();
        copyDecodedFrame(copy.get(), frame, planar == 1 ? 1 : 0);
    }
    bool wasPending;
    {
        QMutexLocker lock(&m_frameLock);
        wasPending = m_pendingFrame;
        if (copy || !m_softwareDrawing)
            m_currentFrame.swap(copy);
        m_lastVideoSize = QSize(frame->nWidth, frame->nHeight);
        m_currentStamp = frame->nStamp;
        m_pendingFrame = true;
    }
    if (m_softwareDrawing ? handed == PanePictureBuffer::Handed::Replaced : wasPending)
        ++m_droppedFrames;
    else if (!wasPending && m_repaintOnFrame)
        QMetaObject::invokeMethod(this, "requestFramePaint", Qt::QueuedConnection);
    // `copy` now holds the replaced frame; it is freed here, outside the lock, unless a
    // paint still draws it.
}

void OpenglRender::requestFramePaint()
{
    // The pane repaints with the others at the tick: each repaint of a GL pane composes
    // the whole window again.
    // A raster child's repaint composes nothing: it is drawn at once (repaints of one turn
    // of the event loop are still made together).
    if (m_surface) {
        showSurfacePicture();
        return;
    }
    if (PaintTick *tick = PaintTick::instance())
        tick->request(this, m_frameIntervalMs.load(std::memory_order_relaxed));
    else
        update();
}

void OpenglRender::paintEvent(QPaintEvent *)
{
    if (m_surface && !m_paintingSurface) {
        // The pane's own texture lies under its raster child, which shows the pane.
        m_surface->update();
        return;
    }
    if (!m_glReady && !m_paintingSurface)
        return;
    QPaintDevice *device = this;
    if (m_paintingSurface)
        device = m_presentingDirectly ? static_cast<QPaintDevice *>(&m_canvas) : m_surface;
    QPainter painter(device);
    if (!painter.isActive())
        return;
    if (m_paintingSurface) {
        drawSurfaceFrame(&painter);
    } else if (m_stopped) {
        painter.beginNativePainting();
        clearBackground();
        glFlush();
        painter.endNativePainting();
    }
    onUpdateSurface(&painter);
    // Analysis overlays are drawn here when any is visible; without them, the border.
    PainterOverlaySink sink(&painter);
    if (!drawOverlayShapes(*this, width(), height(), sink, 2.0f)) {
        // the outline drawRect(1, 0, width() - 2, height() - 1) draws, as four fills: the
        // raster engine stroked it span by span, a twentieth of a large pane's CPU
        const QColor border = m_checked ? Qt::green : Qt::black;
        const int w = width(), h = height();
        painter.fillRect(1, 0, w - 1, 1, border);
        painter.fillRect(1, h - 1, w - 1, 1, border);
        painter.fillRect(1, 0, 1, h, border);
        painter.fillRect(w - 1, 0, 1, h, border);
    }
    drawZoomBand(*this, sink, 0.0f);
    if (m_maskEditMode == 1) {
        prepareMaskDrawingLocked();
        QVector<QRect> rects;
        for (const MaskRect &r : m_maskRects)
            if (r.state == 2 || r.state == 3)
                rects << QRect(QPoint(r.x1, r.y1), QPoint(r.x2, r.y2)).normalized();
        painter.setPen(QPen(QBrush(Qt::green), 4));
        painter.setBrush(Qt::NoBrush);
        painter.drawRects(rects);
    }
}

QSize OpenglRender::maskVideoSize() const
{
    QMutexLocker lock(&m_frameLock);
    if (m_softwareDrawing)
        return m_lastVideoSize;
    if (!m_currentFrame || m_currentFrame->width <= 0 || m_currentFrame->height <= 0)
        return QSize();
    return QSize(m_currentFrame->width, m_currentFrame->height);
}

void OpenglRender::overlaySelected()
{
    m_checked = true;
    repaintPicture();
    emit checked();
}

void OpenglRender::onUpdateSurface(QPainter *painter)
{
    if (m_stopped)
        return;
    const qint64 now = nowMs();
    const qint64 elapsed = now - m_lastFrameMs;
    FrameBufferPtr frame;
    bool pending;
    int stamp;
    {
        QMutexLocker lock(&m_frameLock);
        frame = m_currentFrame;
        if (m_paintingSurface) {
            // the raster child's paint took its picture already
            pending = m_surfaceTook > 0;
            stamp = m_picture->frontStamp();
        } else {
            pending = m_pendingFrame;
            m_pendingFrame = false;
            stamp = m_currentStamp;
        }
    }
    if (m_paintingSurface && m_surfaceTook == 2) {
        // shown half a frame interval later, between this picture and the next
        const int interval = m_frameIntervalMs.load(std::memory_order_relaxed);
        QTimer::singleShot(qBound(4, interval / 2, 40), m_surface, [this] { showSurfacePicture(); });
    }
    if (pending) {
        if (!m_realPlaying) {
            m_realPlaying = true;
            emit sigIsRealPlaying(this, true);
        }
        if (!m_waitLabel->isHidden()) {
            m_waitMovie->stop();
            m_waitLabel->hide();
            m_messageLabel->hide();
            m_messageLabel->clear();
            m_failTimer->stop();
        }
        m_lastFrameMs = now;
        try {
            drawFrame(painter, frame);
        } catch (const std::exception &e) {
            logPrintf(0, "OpenglRender::onUpdateSurface, exception, msg=%s", e.what());
        }
        if (m_drawnObserver)
            m_drawnObserver(stamp);
        return;
    }
    if (m_waitLabel->isHidden() && elapsed > kNoVideoMs) {
        m_realPlaying = false;
        emit sigIsRealPlaying(this, false);
        m_waitMovie->start();
        m_waitLabel->show();
        m_messageLabel->show();
        m_failTimer->start(kFailTextMs);
    }
    if (m_lastFrameMs != 0 && elapsed > kNoVideoMs) {
        m_lastFrameMs = 0;
        emit renderTimeout(m_viewIndex);
    }
}

void OpenglRender::drawFrame(QPainter *painter, FrameBufferPtr frame)
{
    if (m_paintingSurface) {
        // the picture itself was drawn before; a snapshot is served from the copy
        bool snapshot;
        {
            QMutexLocker lock(&m_frameLock);
            snapshot = m_captureRequested;
        }
        if (snapshot && frame) {
            captureFrame(frame);
            QMutexLocker lock(&m_frameLock);
            if (m_currentFrame == frame)
                m_currentFrame.reset();   // a later snapshot waits for its own copy
        }
        return;
    }
    if (!m_glReady || !frame)
        return;
    bool snapshot;
    {
        QMutexLocker lock(&m_frameLock);
        snapshot = m_captureRequested;
    }
    if (snapshot) {
        painter->beginNativePainting();
        captureFrame(frame);
        painter->endNativePainting();
    }
    if (!drawable(*frame))
        return;   // nothing was copied (rows shorter than the picture, no memory): keep the last picture
    m_videoWidth = frame->width;
    m_videoHeight = frame->height;
    m_yuvStyle = frame->format;
    if (m_motionEditable) {
        // The pane's own copy: Y, then V and U (three planes) or interleaved UV.
        const int w = frame->width, h = frame->height;
        uint8_t *y = frame->data, *chroma = y + size_t(w) * h;
        if (frame->format == 1)
            drawMotionGrid(*this, w, h, y, w, chroma + size_t(w / 2) * (h / 2), w / 2, chroma, w / 2, nullptr, 0);
        else
            drawMotionGrid(*this, w, h, y, w, nullptr, 0, nullptr, 0, chroma, w);
    }

    if (frameImageMode) {
        updateViewport(m_videoWidth, m_videoHeight, m_displayMode);
        if (m_viewportRect != rect())
            painter->fillRect(rect(), Qt::black);
        uint8_t *rgb = nullptr;
        const QImage image = frameBufferToImage(frame.get(), &rgb, true);
        if (!image.isNull())
            painter->drawImage(m_viewportRect, image);
        MemoryManager::free(rgb);
        return;
    }
    painter->beginNativePainting();
    updateViewport(m_videoWidth, m_videoHeight, m_displayMode);
    clearBackground();
    drawTextures(*frame);
    painter->endNativePainting();
}

void OpenglRender::drawTextures(const FrameBuffer &frame)
{
    if (!drawable(frame))
        return;
    const int w = frame.width, h = frame.height;
    const uint8_t *data = frame.data;
    // A snapshot is drawn before the paint notes the frame's style: take it from the frame.
    m_yuvStyle = frame.format;
    glUseProgram(m_program);
    glBindBuffer(GL_ARRAY_BUFFER, 0);   // the strip comes from client memory
    glVertexAttribPointer(GLuint(m_positionAttrib), 2, GL_FLOAT, GL_FALSE, 0, kPositions);
    glEnableVertexAttribArray(GLuint(m_positionAttrib));
    glVertexAttribPointer(GLuint(m_texCoordAttrib), 2, GL_FLOAT, GL_FALSE, 0, kTexCoords);
    glEnableVertexAttribArray(GLuint(m_texCoordAttrib));
    // Packed rows of any width, not only multiples of four.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    glUniform1i(glGetUniformLocation(m_program, "iYuvStyle"), m_yuvStyle);
    glUniform1i(glGetUniformLocation(m_program, "yTexture"), 0);
    uploadPlane(0, GL_LUMINANCE, w, h, data);
    const size_t luma = size_t(w) * size_t(h);
    glUniform1i(glGetUniformLocation(m_program, "uTexture"), 1);
    if (m_yuvStyle == 0) {
        uploadPlane(1, GL_LUMINANCE_ALPHA, w / 2, h / 2, data + luma);
    } else {
        uploadPlane(1, GL_LUMINANCE, w / 2, h / 2, data + luma * 5 / 4);
        glUniform1i(glGetUniformLocation(m_program, "vTexture"), 2);
        uploadPlane(2, GL_LUMINANCE, w / 2, h / 2, data + luma);
    }
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

    glDisableVertexAttribArray(GLuint(m_positionAttrib));
    glDisableVertexAttribArray(GLuint(m_texCoordAttrib));
    glActiveTexture(GL_TEXTURE0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glUseProgram(0);
}

void OpenglRender::uploadPlane(int i, GLenum format, int w, int h, const uint8_t *pixels)
{
    glActiveTexture(GLenum(GL_TEXTURE0 + i));
    glBindTexture(GL_TEXTURE_2D, m_textures[i]);
    // A new image per picture makes the driver free and allocate the texture's storage
    // each time; a picture of the same size only replaces the pixels.
    if (m_textureWidth[i] == w && m_textureHeight[i] == h && m_textureFormat[i] == format) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, format, GL_UNSIGNED_BYTE, pixels);
        return;
    }
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), w, h, 0, format, GL_UNSIGNED_BYTE, pixels);
    m_textureWidth[i] = w;
    m_textureHeight[i] = h;
    m_textureFormat[i] = format;
}

void OpenglRender::updateViewport(int width, int height, int mode)
{
    Q_UNUSED(width)
    Q_UNUSED(height)
    Q_UNUSED(mode)   // the only placement in use fills the widget
    setViewport(0, 0, m_viewWidthLess1, m_viewHeightLess1);
}

void OpenglRender::setViewport(int x, int y, int w, int h)
{
    if (!frameImageMode) {
        glViewport(x, y, w, h);
        glEnable(GL_SCISSOR_TEST);
        glScissor(x, y, w, h);
        glDisable(GL_SCISSOR_TEST);
    }
    m_viewportRect = QRect(x, y, w, h);
}

void OpenglRender::clearBackground()
{
    if (!m_glInitialized)
        return;
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // A context made again after a cleanup (the pane moved to another window) gets no
    // resize when the size stayed: the program and textures are built here then.
    if (m_rebuildPending && width() > 0 && height() > 0)
        resizeGL(width(), height());
}

bool OpenglRender::capture(const char *path)
{
    QMutexLocker lock(&m_frameLock);
    m_capturePath = QString::fromUtf8(path ? path : "");
    m_captureRequested = true;
    return true;
}

void OpenglRender::captureFrame(FrameBufferPtr frame)
{
    QString path;
    {
        QMutexLocker lock(&m_frameLock);
        m_captureRequested = false;
        path = m_capturePath;
    }
    if (!frame)
        return;
    // The raw form is chosen by the file's suffix, not by "yuv" somewhere in its folders.
    if (path.endsWith(QLatin1String(".yuv"), Qt::CaseInsensitive)) {
        QFile file(path);
        // Truncated: an older, longer file must not keep bytes of its own at the end.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || (frame->dataSize > 0
                && file.write(reinterpret_cast<const char *>(frame->data), frame->dataSize)
                       != frame->dataSize))
            logPrintf(3, "OpenglRender::captureFrame, cannot write %s", qPrintable(path));
        return;
    }
    bool saved = false;
    if (frameImageMode || m_surface) {
        uint8_t *rgb = nullptr;
        const QImage image = frameBufferToImage(frame.get(), &rgb, false);
        saved = !image.isNull() && image.save(path);
        MemoryManager::free(rgb);
    } else {
        saved = renderToImage(frame);
    }
    emit captured(saved, path, m_viewIndex);
}

bool OpenglRender::renderToImage(FrameBufferPtr frame)
{
    if (!m_glReady || !frame || !drawable(*frame))
        return false;
    QString path;
    {
        QMutexLocker lock(&m_frameLock);
        path = m_capturePath;
    }
    const int w = frame->width, h = frame->height;
    GLuint fbo = 0, texture = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    // The widget draws into a framebuffer object of its own: that is the default here.
    const GLuint widgetFbo = defaultFramebufferObject();
    auto release = [&] {
        glBindFramebuffer(GL_FRAMEBUFFER, widgetFbo);
        glBindTexture(GL_TEXTURE_2D, 0);
        glDeleteFramebuffers(1, &fbo);
        glDeleteTextures(1, &texture);
    };
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        release();
        return false;
    }
    glViewport(0, 0, w, h);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    drawTextures(*frame);
    glFinish();

    bool saved = false;
    const qint64 bytes = qint64(w) * h * 4;
    auto *pixels = bytes <= INT_MAX ? static_cast<uint8_t *>(MemoryManager::malloc(int(bytes))) : nullptr;
    if (pixels) {
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        // The read-back starts at the bottom row.
        const size_t stride = size_t(w) * 4;
        QByteArray row(int(stride), Qt::Uninitialized);
        for (int i = 0; i < h / 2; ++i) {
            uint8_t *a = pixels + size_t(i) * stride;
            uint8_t *b = pixels + size_t(h - 1 - i) * stride;
            memcpy(row.data(), a, stride);
            memcpy(a, b, stride);
            memcpy(b, row.constData(), stride);
        }
        saved = QImage(pixels, w, h, int(stride), QImage::Format_RGBA8888).save(path);
        MemoryManager::free(pixels);
    }
    release();
    glViewport(0, 0, m_viewWidthLess1, m_viewHeightLess1);
    return saved;
}

void OpenglRender::cleanup()
{
    m_resumeAfterRebuild = m_resumeAfterRebuild || !m_stopped;
    m_stopped = true;
    m_videoWidth = m_videoHeight = 0;
    if (!m_glReady)
        return;
    makeCurrent();
    clearBackground();
    glDeleteTextures(3, m_textures);
    m_textures[0] = m_textures[1] = m_textures[2] = 0;
    for (int i = 0; i < 3; ++i) {
        m_textureWidth[i] = m_textureHeight[i] = 0;
        m_textureFormat[i] = 0;
    }
    m_glReady = false;
    m_rebuildPending = true;
    glDeleteShader(m_vertexShader);
    glDeleteShader(m_pixelShader);
    glDeleteProgram(m_program);
    m_vertexShader = m_pixelShader = m_program = 0;
    doneCurrent();
}

bool OpenglRender::isReceivingFrames() const
{
    const qint64 last = m_lastReceivedMs.load(std::memory_order_relaxed);
    return !m_stopped && last != 0 && renderClockMs() - last <= kNoVideoMs;
}

void OpenglRender::setStopped(bool stop)
{
    m_resumeAfterRebuild = false;   // the owner's word holds
    m_realPlaying = false;
    m_lastReceivedMs.store(0, std::memory_order_relaxed);   // a start counts only its own frames
    m_stopped = stop;
    if (stop) {
        m_waitMovie->stop();
        m_waitLabel->hide();
        m_messageLabel->hide();
        m_messageLabel->clear();
        m_failTimer->stop();
        m_videoWidth = m_videoHeight = 0;
    }
    {
        QMutexLocker lock(&m_frameLock);
        m_pendingFrame = false;
    }
    if (m_picture)
        m_picture->clear();   // a new start shows black until its first picture, as the GL pane
    repaintPicture();
}

void OpenglRender::showWaiting()
{
    if (!m_waitLabel->isHidden())
        return;
    m_waitMovie->start();
    m_waitLabel->show();
    m_messageLabel->show();
    m_failTimer->start(kFailTextMs);
}

void OpenglRender::setChecked(bool value)
{
    m_checked = value;
    repaintPicture();
}

bool OpenglRender::isWaitHidden() const
{
    return m_waitLabel->isHidden();
}

void OpenglRender::onUpdate()
{
    if (!m_stopped)
        repaintPicture();
}

void OpenglRender::onFailTimer()
{
    if (m_devInfo && m_devInfo->iOnlineState == 1)
        m_messageLabel->setText(tr("Play failed, the current network is not strong"));
}

void OpenglRender::timerEvent(QTimerEvent *)
{
    repaintPicture();
}

void OpenglRender::mousePressEvent(QMouseEvent *event)
{
    // With no analysis shape being edited, a left click selects the pane.
    if (event->button() == Qt::LeftButton)
        overlayLeftPress(event->pos());
    else if (event->button() == Qt::RightButton)
        overlayRightPress();
    repaintPicture();
}

void OpenglRender::mouseDoubleClickEvent(QMouseEvent *event)
{
    overlayDoubleClick();
    repaintPicture();
    event->accept();
}

void OpenglRender::keyPressEvent(QKeyEvent *event)
{
    event->accept();
}

// The picture fills the rectangle one pixel smaller than the pane; it is scaled to that
// size rounded up to even sizes (odd ones halve the scaler's speed) and drawn cut to it.
QSize OpenglRender::surfacePictureSize(QSize pane)
{
    auto even = [](int v) { return v <= 0 ? 0 : (v + 1) & ~1; };
    return QSize(even(pane.width() - 1), even(pane.height() - 1));
}

void OpenglRender::repaintPicture()
{
    if (m_surface)
        m_surface->update();
    else
        update();
}

bool OpenglRender::softwarePresentationPreferred()
{
    const QByteArray chosen = qgetenv("VANTORA_LIVE_DRAWING").trimmed().toLower();
    if (chosen == "gl")
        return false;
    if (chosen == "software")
        return true;
    // one look at the driver per process, on the GUI thread
    static const bool software = [] {
        QOpenGLContext context;
        if (!context.create())
            return true;
        QOffscreenSurface surface;
        surface.setFormat(context.format());
        surface.create();
        if (!context.makeCurrent(&surface))
            return true;
        const auto *name = reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER));
        const QByteArray renderer = name ? QByteArray(name) : QByteArray();
        context.doneCurrent();
        const bool found = renderer.isEmpty() || renderer.contains("llvmpipe") || renderer.contains("softpipe")
            || renderer.contains("Software Rasterizer") || renderer.contains("SWR") || renderer.contains("swrast");
        logPrintf(3, "OpenglRender: GL_RENDERER %s, live panes drawn %s", renderer.constData(),
                  found ? "in software" : "with GL");
        return found;
    }();
    return software;
}

void OpenglRender::setSoftwarePresentation()
{
    if (m_surface)
        return;
    m_picture = std::make_unique<PanePictureBuffer>();
    m_picture->setTargetSize(surfacePictureSize(size()));
    m_surface = new PaneSurface(this, [this](QPaintEvent *event) {
        m_paintingSurface = true;
        takeSurfacePicture();
        paintEvent(event);   // the most derived paint, drawing on the surface
        m_paintingSurface = false;
    });
    m_surface->setGeometry(rect());
    m_surface->show();
    m_softwareDrawing = true;
    m_surface->raisePaneChildren();
}

void OpenglRender::childEvent(QChildEvent *event)
{
    QOpenGLWidget::childEvent(event);
    if (m_surface)
        m_surface->paneChildEvent(event);
}

void OpenglRender::resizeEvent(QResizeEvent *event)
{
    QOpenGLWidget::resizeEvent(event);
    if (m_surface) {
        m_surface->setGeometry(rect());
        m_picture->setTargetSize(surfacePictureSize(size()));
    }
}

void OpenglRender::moveEvent(QMoveEvent *event)
{
    QOpenGLWidget::moveEvent(event);
    if (m_surface)
        m_surface->placePaneChildWindows();
}

void OpenglRender::drawSurfaceFrame(QPainter *painter)
{
    // The frame-image placement: the picture in the rectangle one pixel smaller than the
    // pane, on black; the last picture is drawn again by every paint.
    if (m_stopped) {
        painter->fillRect(rect(), Qt::black);
        return;
    }
    const QImage &picture = m_picture->front();
    if (picture.isNull()) {
        painter->fillRect(rect(), Qt::black);
        return;
    }
    m_viewportRect = QRect(0, 0, m_viewWidthLess1 > 0 ? m_viewWidthLess1 : width() - 1,
                           m_viewHeightLess1 > 0 ? m_viewHeightLess1 : height() - 1);
    const bool ownSize = picture.size() == surfacePictureSize(size());
    const QRect drawn = ownSize ? QRect(m_viewportRect.topLeft(), m_viewportRect.size().boundedTo(picture.size()))
                                : m_viewportRect;
    // black only where the picture does not go: filling the whole pane first wrote every
    // pixel twice
    for (const QRect &r : QRegion(rect()).subtracted(QRegion(drawn)))
        painter->fillRect(r, Qt::black);
    m_videoWidth = m_picture->frontSource().width();
    m_videoHeight = m_picture->frontSource().height();
    if (ownSize) {
        if (!m_canvasHoldsPicture)
            painter->drawImage(drawn.topLeft(), picture, QRect(QPoint(0, 0), drawn.size()));
    } else
        painter->drawImage(m_viewportRect, picture);   // the pane was resized since: scaled until the next picture
}

void OpenglRender::takeSurfacePicture()
{
    m_surfaceTook = 0;
    m_canvasHoldsPicture = false;
    if (m_stopped)
        return;
    // taken and marked drawn under one lock, so a picture handed over meanwhile keeps its
    // own paint request
    QMutexLocker lock(&m_frameLock);
    m_surfaceTook = m_pendingFrame ? m_picture->takeNext() : 0;
    if (m_pendingFrame)
        m_pendingFrame = m_surfaceTook == 2;
}

void OpenglRender::prepareCanvas()
{
    // The front picture is drawn on where the pane shows it as it is (the border and the
    // black edge go over it, each paint drawing all of them again); overlays that come and
    // go, a picture of another size and a stopped pane go on a canvas of their own.
    const QImage &picture = m_picture->front();
    const bool passing = anyShapeVisible() || m_zoomDragging || m_maskEditMode == 1;
    const bool onFront = !m_stopped && !passing && !picture.isNull() && picture.size() == surfacePictureSize(size());
    m_canvas = onFront ? m_picture->canvas(size(), true) : QImage();
    m_canvasHoldsPicture = !m_canvas.isNull();
    if (m_canvas.isNull())
        m_canvas = m_picture->canvas(size(), false);
}

void OpenglRender::showSurfacePicture()
{
    m_surface->checkWindow(m_picture.get());
    if (!m_surface->direct() || !m_surface->isVisible()) {
        m_surface->update();
        return;
    }
    // A new picture goes straight into the window: drawn as a paint of the surface would
    // draw it, on the picture's own memory (or a canvas), then put by the server. Qt's
    // paints (exposes, children, the pane's own repaints) still draw through the backing
    // store, which then holds the picture under translucent children.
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
