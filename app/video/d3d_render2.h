#pragma once
// Base of the Direct3D playback cell. Each decoded picture is copied on the decoder
// thread into an off-screen YV12 or NV12 surface of the cell's own device, stretched into
// the back buffer with the display mode's letterboxing, framed with a one-pixel border
// and presented, cropped to the digital-zoom rectangle while zoomed. It also keeps the
// stopped and paused state (a paused cell redraws its own copy of the first paused
// picture), the wait animation, the snapshot of the next frame and the play statistics.

#include "d3d9.h"
#include "frame_buffer.h"
#include "play_result_tracker.h"

#include <QMutex>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <atomic>
#include <string>

class QLabel;
class QMouseEvent;
class QMovie;
class QTimer;
struct FRAME_INFO;

class D3DRender2 : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kModeFull = 3;
    static constexpr int kModeStandard = 4;

    explicit D3DRender2(QWidget *parent = nullptr);
    ~D3DRender2() override;

    // Decoder thread. 0 drawn; -1 no frame or stopped; -2 paused; else DisplayYuvBuffer's.
    int inputFrame(const FRAME_INFO *frame, int planar);
    // 0 presented; -1 width or height 0; -2 no surface; -3 lock failed; -4 no device;
    // -5 present reported a lost device; -6 device lost; -7 device not re-created;
    // -8 a plane of the frame is missing; -9 a line is longer than the surface row.
    int DisplayYuvBuffer(const FRAME_INFO *frame, int planar);

    QString getDevId() const { return QString::fromStdString(m_devId); }
    void setDevId(const std::string &id) { m_devId = id; }
    int viewIndex() const { return m_viewIndex; }
    void setViewIndex(int index) { m_viewIndex = index; }
    // The folder frames of this cell may be dumped into (the playback picture folder).
    void setFrameDumpDir(const QString &dir) { m_frameDumpDir = dir; }
    QString frameDumpDir() const { return m_frameDumpDir; }
    // 1: the cell plays for the device playback window, 0 for the local playback window.
    void setSourceKind(int kind) { m_sourceKind = kind; }
    int sourceKind() const { return m_sourceKind; }
    int windowKind() const { return m_windowKind; }
    void setWindowKind(int kind) { m_windowKind = kind; }
    void setDisplayMode(int mode) { m_displayMode = mode; }
    int displayMode() const { return m_displayMode; }
    void setScale(float scale) { m_scale = scale; }

    bool capture(const char *path);
    void setRenderTimeoutCheck(bool on);
    bool isPaused() const { return m_paused; }
    bool isPlaying() const { return !m_stopped && !m_paused; }
    void setChecked(bool on);
    bool isChecked() const { return m_selected; }
    void setPaused(bool on);
    void setStopped(bool on);
    bool isWaitShown() const;

    // Shows a message on the cell; the playback cell decides where.
    virtual void ctrlMessageLabel(const QString &message) = 0;

signals:
    void checked();
    // path points into the renderer and stays valid until the next capture is served;
    // the frame stays valid and unchanged for as long as the receiver holds it.
    void captured(char *path, FrameBufferPtr frameBuf, int viewIndex);
    void renderTimeout(int index);   // declared for the owner's connection; never emitted here
    void fullScreen(bool val);
    void mouseDoubleClick();
    void mousePress(QMouseEvent *e);   // for the owner's connection; never emitted here

public slots:
    void recordPlayVideo();
    void recordStopVideo(std::string devId, bool bCloudDev, QString failReason);
    void cleanup();
    void onCheckWiatTimer();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

    int createDeviceObjects(HWND window, int width, int height, int planar);
    void releaseDeviceObjects();
    void updateDestRect(int frameWidth, int frameHeight, int mode);

    // Monotonic milliseconds: every time check of the cell reads this clock.
    virtual qint64 nowMs() const;

    std::atomic<bool> m_stopped{true};   // read by the decoder thread
    std::atomic<bool> m_zoomMode{false};   // read by the decoder thread
    // Digital zoom, written by the cell, read by the presenter.
    QMutex m_zoomMutex;
    double m_zoomFactor = 1.0;   // m_zoomMutex
    QPoint m_wheelPoint;         // m_zoomMutex, widget pixels
    QPointF m_mappedPoint;       // m_zoomMutex, frame pixels
    QRectF m_zoomRect;           // m_zoomMutex, frame pixels
    std::atomic<bool> m_paintOnScreen{false};
    std::atomic<bool> m_paused{false};   // read by the decoder thread
    bool m_pausePictureKept = false;     // m_frameLock
    bool m_renderTimeoutCheck = true;
    std::atomic<int> m_widgetWidth{0};
    std::atomic<int> m_widgetHeight{0};
    std::atomic<int> m_displayMode{kModeStandard};   // read by the decoder thread
    std::atomic<float> m_scale{1.0f};
    RECT m_destRect{0, 0, 0, 0};
    PlayResultTracker m_playTracker;
    int m_deviceReady = 0;
    IDirect3DDevice9 *m_device = nullptr;
    IDirect3DSurface9 *m_surface = nullptr;
    ID3DXLine *m_line = nullptr;
    D3DXVECTOR2 m_borderVertices[5] = {};
    // The cell's own copy of the first picture that came during the pause: the decoder's
    // planes are reused after a few more pictures.
    FrameBufferPtr m_pauseFrame;          // m_frameLock
    std::atomic<bool> m_shownWithoutFrame{false};
    bool m_pausePresented = false;        // GUI thread: the kept picture is on screen at this size
    int m_windowKind = -1;
    std::atomic<int> m_viewIndex{-1};
    std::string m_devId;
    QString m_frameDumpDir;
    int m_sourceKind = 1;
    bool m_capturePending = false;        // m_frameLock
    FrameBufferPtr m_captureBuffer;       // decoder thread
    std::string m_capturePath;            // m_frameLock
    std::atomic<bool> m_selected{false};
    QLabel *m_waitLabel = nullptr;
    QLabel *m_centreMessageLabel = nullptr;
    QMovie *m_waitMovie = nullptr;
    QTimer *m_waitCheckTimer = nullptr;
    HWND m_hwnd = 0;
    int m_lockFailLimit = 125;
    int m_lockFailCount = 0;
    int m_presentFailCount = 0;
    std::atomic<qint64> m_lastFrameTime{0};
    int m_lastFrameWidth = 0;
    int m_lastFrameHeight = 0;
    int m_lastPlanar = 1;
    QLabel *m_messageLabel = nullptr;

    // Serialises the device between the decoder thread (drawing) and the GUI thread
    // (the paused redraw and the clears); also guards the capture request and the pause copy.
    QMutex m_frameLock;

private:
    void setPaintOnScreen(bool on);
    void hideWait();
    void clearBackBuffer();   // caller holds m_frameLock
    std::string m_servedPath;   // decoder thread: the path handed out with `captured`
};
