#pragma once
// Base of the OpenGL playback cell. The decoder thread copies each picture into a new
// FrameBuffer and leaves it in the one pending slot; the GUI thread's paint uploads the
// newest copy as textures and converts it to RGB in a fragment shader (or, in frame-image
// mode, paints it as a converted image), placed by the display mode. It also keeps the
// stopped and paused state of the cell, the wait animation, the render time-out, the
// snapshot of the next frame and the play statistics.

#include "frame_buffer.h"
#include "play_result_tracker.h"

#include <QMutex>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QRect>
#include <QString>

#include <QImage>
#include <QSize>

#include <atomic>
#include <memory>
#include <string>

class PanePictureBuffer;
class PaneSurface;
class QLabel;
class QMouseEvent;
class QMovie;
struct FRAME_INFO;

class OpenglRender2 : public QOpenGLWidget, protected QOpenGLFunctions
{
    Q_OBJECT

public:
    // Display modes.
    static constexpr int kModeFull = 3;       // fills the cell
    static constexpr int kModeStandard = 4;   // aspect ratio kept

    explicit OpenglRender2(QWidget *parent = nullptr);
    ~OpenglRender2() override;

    // Decoder thread. planar 1: three planes; anything else: Y and interleaved UV. The
    // third argument has no effect.
    void inputFrame(const FRAME_INFO *frame, int planar, bool unused = false);

    QString getDevId() const { return QString::fromStdString(m_devId); }
    void setDevId(const std::string &id) { m_devId = id; }
    int viewIndex() const { return m_viewIndex; }
    void setViewIndex(int index) { m_viewIndex = index; }
    // The folder frames of this cell may be dumped into (the playback picture folder).
    void setFrameDumpDir(const QString &dir) { m_frameDumpDir = dir; }
    QString frameDumpDir() const { return m_frameDumpDir; }
    // The owning window's full-mode and standard-mode actions.
    void setDisplayMode(int mode) { m_displayMode = mode; }
    int displayMode() const { return m_displayMode; }
    void setScale(float scale) { m_scale = scale; }
    void setPictureOffset(int x, int y) { m_offsetX = x; m_offsetY = y; }
    QRect viewport() const { return m_viewport; }

    // The next drawn frame goes to `captured` with this path. Always true.
    bool capture(const char *path);
    // Any thread, once the decoder holds no picture from before a seek: the picture waiting
    // to be drawn is from before it and is dropped with its repaint, and until the first
    // picture after the seek comes (at most kSeekHoldMs) `awaitingSeekPicture` is true, so
    // the owner holds back its own repaints of the cell, each a paint of the old picture.
    void dropPictureBeforeSeek();
    bool awaitingSeekPicture() const;
    static constexpr qint64 kSeekHoldMs = 500;
    void setRenderTimeoutCheck(bool on);
    // GUI thread, from the owner's tick: the wait animation and the render time-out of a
    // cell that gets no pictures, as a paint without a new picture runs them, without
    // drawing anything (each repaint of a cell composes its whole window again).
    void checkPictureWait();
    bool isPaused() const { return m_paused; }
    bool isPlaying() const { return !m_stopped && !m_paused; }
    void setChecked(bool on);
    bool isChecked() const { return m_selected; }
    void setPaused(bool on);
    void setStopped(bool on);
    void setMessageText(const QString &text);
    bool isWaitShown() const;

    // Software presentation, as the live panes have it where the GL driver is a software
    // rasteriser (OpenglRender::softwarePresentationPreferred; pane_surface.h): pictures are
    // scaled to the cell's picture rectangle on the decoder thread and drawn, with the
    // border, on a native raster child (under X11 with shared memory put into its window
    // directly), so a new picture does not compose the whole window through GL. GUI thread,
    // before pictures come; it stays on for the cell's life.
    void setSoftwarePresentation();
    bool softwarePresentation() const { return m_surface != nullptr; }
    // New pictures drawn since the cell was made, either way (GUI thread; for tests).
    quint64 drawnPictures() const { return m_drawnPictures; }
    // Repaints what the cell shows: its raster child in software presentation.
    void repaintPicture();

signals:
    void checked();
    // path points into the renderer and stays valid until the next capture call; the
    // frame stays valid for as long as the receiver holds it.
    void captured(char *path, FrameBufferPtr frameBuf, int viewIndex);
    void renderTimeout(int index);
    // The first picture after dropPictureBeforeSeek is about to be drawn (update() was called).
    void seekPictureCame();
    void fullScreen(bool val);
    void mouseDoubleClick();
    void mousePress(QMouseEvent *e);   // for the owner's connection; never emitted here

public slots:
    void recordPlayVideo();
    void recordStopVideo(std::string devId, bool bCloudDev, QString failReason);
    void ctrlMessageLabel(QString message);
    void cleanup();
    void onUpdate();

private slots:
    void onFramePosted();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void childEvent(QChildEvent *event) override;
    void initializeGL() override;
    void resizeGL(int w, int h) override;

    void setupGraphics();
    GLuint loadShader(GLenum type, const char *source);
    void drainGlErrors(const char *step);
    void frameStep(QPainter *painter);
    void pictureWaitChecks(qint64 now);
    void drawFrame(QPainter *painter, const FrameBufferPtr &frame);
    void updateViewport(int frameWidth, int frameHeight);
    // The picture's rectangle in the cell by the display mode, in the painter's coordinates.
    QRect pictureRect(int frameWidth, int frameHeight) const;
    // Where the paint in progress draws (the most derived paint draws there too): the cell
    // itself, or in software presentation its raster child or the canvas of a direct put;
    // null for a paint of the cell that only passed the repaint on to the raster child.
    QPaintDevice *paintTarget();
    void clearToBlack();
    // Black through OpenGL itself. With several cells in a window, a painter's solid fill
    // came out in the colour of the cell's frame drawn before it (seen with Mesa): the bands
    // beside a letterboxed picture, or a whole stopped cell, turned green.
    void clearNatively(QPainter *painter);

    // Monotonic milliseconds: every time check of the cell reads this clock.
    virtual qint64 nowMs() const;

    PlayResultTracker m_playTracker;
    std::atomic<bool> m_stopped{true};              // read by the decoder thread
    std::atomic<bool> m_paused{false};              // read by the decoder thread
    bool m_renderTimeoutCheck = true;
    std::atomic<bool> m_glResourcesReady{false};    // read by the decoder thread
    int m_viewIndex = -1;
    int m_yuvStyle = 1;
    GLuint m_program = 0;
    GLuint m_vertexShader = 0;
    GLuint m_fragmentShader = 0;
    int m_positionAttrib = -1;
    int m_texCoordAttrib = -1;
    GLuint m_textures[3] = {0, 0, 0};
    bool m_selected = false;
    int m_displayMode = kModeStandard;
    float m_scale = 1.0f;
    int m_offsetX = 0;
    int m_offsetY = 0;
    int m_viewLimitW = 0;
    int m_viewLimitH = 0;
    QRect m_viewport;
    std::string m_devId;
    QString m_frameDumpDir;
    QMutex m_frameMutex;
    bool m_framePending = false;      // m_frameMutex
    FrameBufferPtr m_pendingFrame;    // m_frameMutex
    bool m_capturePending = false;    // m_frameMutex
    std::atomic<bool> m_repaintPosted{false};   // an onFramePosted call is queued
    std::atomic<qint64> m_seekHeldSince{0};     // nowMs() of dropPictureBeforeSeek, 0: none
    std::atomic<bool> m_seekPictureCame{false};  // the frame pending is the first after it
    std::string m_capturePath;
    QLabel *m_waitLabel = nullptr;
    QMovie *m_waitMovie = nullptr;
    qint64 m_lastFrameTime = 0;       // 0: none
    QLabel *m_messageLabel = nullptr;
    QLabel *m_centreMessageLabel = nullptr;
    bool m_glInitialised = false;

private:
    void hideWait();
    // Software presentation (the live pane's way, OpenglRender): the raster child's paint
    // takes the next picture and draws it; a new picture is put into the child's window
    // directly where it can be, else the child is repainted.
    void takeSurfacePicture();
    void surfaceFrameStep(QPainter *painter);
    void drawSurfacePicture(QPainter *painter);
    void prepareCanvas();
    void showSurfacePicture();
    void fitSurfaceTarget(QSize video);

    PaneSurface *m_surface = nullptr;
    std::unique_ptr<PanePictureBuffer> m_picture;
    std::atomic<bool> m_softwareDrawing{false};   // read by the decoder thread
    bool m_paintingSurface = false;      // the paint in progress draws on m_surface or m_canvas
    bool m_presentingDirectly = false;   // the paint in progress draws on m_canvas
    bool m_surfaceTook = false;          // this paint's picture is new
    bool m_canvasHoldsPicture = false;   // m_canvas is the front picture's memory
    QImage m_canvas;
    QSize m_lastVideoSize;               // m_frameMutex
    QSize m_surfaceTarget;               // the size pictures are scaled to now
    quint64 m_drawnPictures = 0;
};
