#pragma once
// Base of every live video pane drawn with OpenGL. The decoder thread copies each
// picture into a new FrameBuffer and publishes it as the pending frame; the GUI thread's
// paint uploads the newest one as luminance textures and converts it to RGB in a
// fragment shader (or, in frame-image mode, draws it as a converted image), then the
// pane border goes on top with QPainter.

#include "frame_buffer.h"
#include "overlay_editor.h"
#include "play_result_tracker.h"

#include <QImage>
#include <QMutex>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QRect>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class PanePictureBuffer;
class PaneSurface;
class QLabel;
class QMovie;
class QTimer;
struct DKV_DEV_INFO;
struct FRAME_INFO;

class OpenglRender : public QOpenGLWidget, protected QOpenGLFunctions, public OverlayEditor
{
    Q_OBJECT

public:
    explicit OpenglRender(QWidget *parent = nullptr);
    ~OpenglRender() override;

    // Decoder thread. planar 1: three planes (Y, U, V); anything else: Y and interleaved UV.
    void inputFrame(const FRAME_INFO *frame, int planar);
    // The device the pane is bound to; the live decode callback draws only its frames.
    DKV_DEV_INFO *devInfo() const { return m_devInfo; }
    void setDevInfo(DKV_DEV_INFO *device) { m_devInfo = device; }
    // Snapshot of the next drawn frame into path (UTF-8): ".yuv" writes the packed
    // planes, any other suffix an image. Always true.
    bool capture(const char *path);

    void setStopped(bool stop);
    void showWaiting();
    void setChecked(bool value);
    bool isChecked() const { return m_checked; }
    // 3 stretches the picture over the pane, 4 keeps its aspect ratio, centred.
    void setDisplayMode(int mode) { m_displayMode = mode; repaintPicture(); }
    int displayMode() const { return m_displayMode; }
    bool isRealPlaying() const { return m_realPlaying; }
    // Frames of the bound stream reach the pane, drawn or not: the real-playing flag is
    // set by a paint, and a pane on a hidden page or behind another window paints
    // nothing while its stream (and a recording of it) goes on. GUI thread.
    bool isReceivingFrames() const;
    bool isWaitHidden() const;

    // Called on the GUI thread with the decoder time stamp of every frame drawn, for
    // benchmarks; an empty function removes it.
    using DrawnFrameObserver = std::function<void(int stamp)>;
    void setDrawnFrameObserver(DrawnFrameObserver observer);
    // Called on the decoder thread with the time stamp of every frame handed to the pane,
    // for benchmarks; set it before frames come.
    void setInputFrameObserver(DrawnFrameObserver observer);
    // Frames replaced by a newer one before a paint drew them (the pane keeps only the
    // newest picture, so a slow paint drops and never queues).
    quint64 droppedFrames() const { return m_droppedFrames; }
    // Whether a new picture asks for a paint (default). Off, the owner repaints the pane
    // itself (the configuration pages' 40 ms timers) and a picture waits for that paint.
    void setRepaintOnFrame(bool on) { m_repaintOnFrame = on; }

    // Software presentation (pane_surface.h): pictures are scaled to the pane on the
    // decoder thread and drawn, with the overlays and the border, on a native raster child
    // (under X11 with shared memory put into its window directly), so a new picture does
    // not compose the window through GL. The pane's child widgets
    // are given windows of their own to stay above it. GUI thread, before pictures come;
    // it stays on for the pane's life.
    void setSoftwarePresentation();
    bool softwarePresentation() const { return m_surface != nullptr; }
    // Whether the live grid draws so here: VANTORA_LIVE_DRAWING "gl" or "software" if set,
    // else when the GL driver is a software rasteriser or no GL context can be made.
    static bool softwarePresentationPreferred();
    // Repaints what the pane shows: its raster child in software presentation.
    void repaintPicture();

signals:
    void checked();
    void captured(bool success, QString path, int viewIndex);
    void renderTimeout(int index);
    void sigIsRealPlaying(QWidget *videoForm, bool isRealPlaying);

public slots:
    void cleanup();
    void onUpdate();

protected:
    QSize overlayWidgetSize() const override { return size(); }
    QSize maskWidgetSize() const override { return QSize(m_setupWidth, m_setupHeight); }
    QSize maskVideoSize() const override;
    QSize motionAspectSize() const override { return QSize(m_videoWidth, m_videoHeight); }
    void overlaySelected() override;
    // The program and textures were built again after a cleanup stopped the pane while it
    // played (its context went with a move to another window). The pane stays stopped:
    // the owner starts it again if it still plays (the live pane does).
    virtual void graphicsRebuilt() {}

    void timerEvent(QTimerEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void childEvent(QChildEvent *event) override;
    void initializeGL() override;
    void resizeGL(int w, int h) override;

    bool setupGraphics(int width, int height);
    GLuint loadShader(GLenum type, const char *source);
    void checkGlError(const char *step);
    void onUpdateSurface(QPainter *painter);
    void drawFrame(QPainter *painter, FrameBufferPtr frame);
    void updateViewport(int width, int height, int mode);
    void setViewport(int x, int y, int w, int h);
    void clearBackground();
    void captureFrame(FrameBufferPtr frame);
    bool renderToImage(FrameBufferPtr frame);

    // Monotonic milliseconds: every time check of the pane reads this clock.
    virtual qint64 nowMs() const;

protected slots:
    // The fail timer ran out while no picture came.
    void onFailTimer();

protected:
    int m_viewWidthLess1 = 0;
    int m_viewHeightLess1 = 0;
    int m_displayMode = 3;
    float m_zoomFactor = 1.0f;
    DKV_DEV_INFO *m_devInfo = nullptr;
    PlayResultTracker m_playTracker;
    bool m_realPlaying = false;
    QRect m_viewportRect;
    std::atomic<bool> m_stopped{true};   // read by the decoder thread
    bool m_resumeAfterRebuild = false;   // cleanup stopped a playing pane: play on once rebuilt
    bool m_rebuildPending = false;       // cleanup freed the program: the next context builds it
    std::atomic<bool> m_glReady{false};  // read by the decoder thread
    int m_viewIndex = -1;
    int m_setupWidth = 0;
    int m_setupHeight = 0;
    int m_yuvStyle = 1;
    GLuint m_program = 0;
    GLuint m_vertexShader = 0;
    GLuint m_pixelShader = 0;
    int m_positionAttrib = -1;
    int m_texCoordAttrib = -1;
    GLuint m_textures[3] = {0, 0, 0};
    bool m_checked = false;
    mutable QMutex m_frameLock;
    bool m_pendingFrame = false;
    FrameBufferPtr m_currentFrame;
    bool m_captureRequested = false;
    QString m_capturePath;
    QLabel *m_waitLabel = nullptr;
    QMovie *m_waitMovie = nullptr;
    QLabel *m_messageLabel = nullptr;
    qint64 m_lastFrameMs = 0;
    QTimer *m_failTimer = nullptr;
    bool m_glInitialized = false;
    int m_videoWidth = 0;
    int m_videoHeight = 0;

private:
    // Draws the frame's planes with the program into the bound framebuffer.
    void drawTextures(const FrameBuffer &frame);
    // Uploads one plane into texture slot i, reusing its storage when the size and
    // format are those of the last upload.
    void uploadPlane(int i, GLenum format, int w, int h, const uint8_t *pixels);
    // GUI thread, queued by the decoder thread: the new picture waits for the paint tick.
    Q_INVOKABLE void requestFramePaint();
    void drawSurfaceFrame(QPainter *painter);
    // The raster child's paint: takes the next picture; picks what a direct paint draws on
    // (m_canvas).
    void takeSurfacePicture();
    void prepareCanvas();
    // A new picture on the raster child: put into its window directly where it can be,
    // else a repaint of it.
    void showSurfacePicture();
    static QSize surfacePictureSize(QSize pane);

    PaneSurface *m_surface = nullptr;
    std::unique_ptr<PanePictureBuffer> m_picture;
    std::atomic<bool> m_softwareDrawing{false};   // read by the decoder thread
    bool m_paintingSurface = false;               // the paint in progress draws on m_surface
    int m_surfaceTook = 0;   // this paint's picture: 0 none new, 1 new, 2 new and one behind (m_frameLock)
    QImage m_canvas;                // a direct paint's target
    bool m_presentingDirectly = false;   // the paint in progress draws on m_canvas
    bool m_canvasHoldsPicture = false;   // m_canvas is the front picture's memory
    QSize m_lastVideoSize;                        // m_frameLock

    int m_currentStamp = 0;          // decoder time stamp of m_currentFrame (m_frameLock)
    DrawnFrameObserver m_drawnObserver;
    DrawnFrameObserver m_inputObserver;
    std::atomic<quint64> m_droppedFrames{0};
    std::atomic<bool> m_repaintOnFrame{true};   // read by the decoder thread
    // Time between pictures handed to the pane (decoder thread writes, GUI thread reads).
    std::atomic<qint64> m_lastInputUs{0};
    std::atomic<qint64> m_lastReceivedMs{0};   // the last frame handed over since the pane was started, 0 none
    std::atomic<int> m_frameIntervalMs{0};
    int m_textureWidth[3] = {0, 0, 0};
    int m_textureHeight[3] = {0, 0, 0};
    GLenum m_textureFormat[3] = {0, 0, 0};
};
