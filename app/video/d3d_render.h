#pragma once
// Base of every live video pane drawn with Direct3D. The decoder thread uploads each
// picture into an off-screen YV12 or NV12 surface of the pane's own device, stretches it
// into the back buffer, draws the pane border and presents; the layer hands the presented
// picture to the pane's paint. The pane also serves snapshots, shows a wait animation
// when pictures stop, and tells its owner when real playing starts and stops.

#include "d3d9.h"
#include "overlay_editor.h"
#include "play_result_tracker.h"

#include <QMutex>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <atomic>
#include <functional>
#include <vector>

class QLabel;
class QMovie;
class QTimer;
struct DKV_DEV_INFO;
struct FRAME_INFO;

class D3DRender : public QWidget, public OverlayEditor
{
    Q_OBJECT

public:
    explicit D3DRender(QWidget *parent = nullptr);
    ~D3DRender() override;

    // Decoder thread. planar 1: three planes (YV12 surface); anything else: NV12.
    int inputFrame(const FRAME_INFO *frame, int planar);
    // Decoder thread: the result codes below.
    int DisplayYuvBuffer(const FRAME_INFO *frame, int planar);
    // Snapshot of the next frame into path (UTF-8): ".yuv" writes the packed planes, any
    // other suffix an image. Always true.
    bool capture(const char *path);

    void setStopped(bool stop);
    void showWaiting();
    void setChecked(bool value);
    bool isChecked() const { return m_checked; }
    // 3 stretches the picture over the pane, 4 keeps its aspect ratio, centred.
    void setDisplayMode(int mode) { m_displayMode = mode; update(); }
    // Repaints what the pane shows (the live pane's common name for it).
    void repaintPicture() { update(); }
    int displayMode() const { return m_displayMode; }
    bool isRealPlaying() const { return m_realPlaying; }
    // Frames of the bound stream reach the pane: here the real-playing flag already
    // follows the frames handed over, drawn or not.
    bool isReceivingFrames() const { return m_realPlaying; }
    bool isWaitHidden() const;
    // Presents the last uploaded picture again (after the pane moved or was resized).
    void clearSurface();

    // The device the pane is bound to; the live decode callback draws only its frames.
    DKV_DEV_INFO *devInfo() const { return m_devInfo; }
    void setDevInfo(DKV_DEV_INFO *device) { m_devInfo = device; }

    // Called on the GUI thread with the decoder time stamp of every newly presented
    // picture a paint draws, for benchmarks; an empty function removes it.
    using DrawnFrameObserver = std::function<void(int stamp)>;
    void setDrawnFrameObserver(DrawnFrameObserver observer);
    // Called on the decoder thread with the time stamp of every frame handed to a playing
    // pane, for benchmarks.
    void setInputFrameObserver(DrawnFrameObserver observer);
    // Frames handed to the playing pane that never reached the screen: not presented
    // (a failure), or presented and replaced by the next before a paint drew them.
    quint64 droppedFrames() const { return m_droppedFrames; }

    // Result codes of DisplayYuvBuffer.
    enum {
        kPresented = 0,
        kStopped = -1,
        kNoSurface = -2,
        kLockFailed = -3,
        kNoDevice = -4,
        kPresentLost = -5,
        kDeviceLost = -6,
        kResetFailed = -7,
        kPlaneMissing = -8,
        kLineTooLong = -9,
    };

signals:
    void captured(bool success, QString path, int viewIndex);
    void sigIsRealPlaying(QWidget *videoForm, bool isRealPlaying);

public slots:
    void onCheckWiatTimer();

protected:
    // The overlay editor's questions: the decoder thread asks them under m_frameLock.
    QSize overlayWidgetSize() const override { return QSize(m_widgetWidth, m_widgetHeight); }
    QSize maskWidgetSize() const override { return QSize(m_widgetWidth, m_widgetHeight); }
    QSize maskVideoSize() const override { return QSize(m_lastWidth, m_lastHeight); }
    QSize motionAspectSize() const override { return QSize(m_widgetWidth, m_widgetHeight); }
    void overlaySelected() override { setChecked(true); }
    QMutex *overlayLock() const override { return &m_frameLock; }

    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

    // Monotonic milliseconds: every time check of the pane reads this clock.
    virtual qint64 nowMs() const;

    int createDeviceObjects(HWND window, int width, int height, int planar);
    void releaseDeviceObjects();
    void updateDestRect(int width, int height, int mode);

protected slots:
    // The fail timer ran out while no picture came.
    void onFailTimer();

protected:
    std::atomic<bool> m_stopped{true};       // read by the decoder thread
    std::atomic<bool> m_paintOnScreen{false};
    std::atomic<bool> m_zoomActive{false};   // set by the derived pane, read by the decoder thread
    QMutex m_zoomLock;
    double m_zoomScale = 1.0;                // m_zoomLock
    double m_zoomCenterX = 0;
    double m_zoomCenterY = 0;
    double m_zoomStep = 0;
    QRectF m_zoomSourceRect;                 // m_zoomLock; frame pixels
    std::atomic<int> m_widgetWidth{0};
    std::atomic<int> m_widgetHeight{0};
    int m_displayMode = 3;
    float m_zoomFactor = 1.0f;
    DKV_DEV_INFO *m_devInfo = nullptr;
    RECT m_destRect{0, 0, 0, 0};
    PlayResultTracker m_playTracker;
    std::atomic<bool> m_realPlaying{false};
    int m_deviceReady = 0;
    IDirect3DDevice9 *m_d3dDevice = nullptr;
    IDirect3DSurface9 *m_d3dSurface = nullptr;
    ID3DXLine *m_d3dLine = nullptr;
    D3DXVECTOR2 m_borderVertices[5]{};
    int m_viewIndex = -1;
    mutable QMutex m_frameLock;              // the device objects, the pending snapshot, the overlay fields
    bool m_captureRequested = false;         // m_frameLock
    QString m_capturePath;                   // m_frameLock
    std::atomic<bool> m_checked{false};
    QLabel *m_waitLabel = nullptr;
    QLabel *m_topMessageLabel = nullptr;
    QLabel *m_messageLabel = nullptr;
    QMovie *m_waitMovie = nullptr;
    QTimer *m_checkTimer = nullptr;
    QTimer *m_failTimer = nullptr;
    HWND m_hwnd = 0;
    int m_lockFailLimit = 125;
    int m_lockFailCount = 0;
    int m_presentFailCount = 0;
    std::atomic<qint64> m_lastFrameMs{0};    // 0 none yet; 1 a reported time-out
    int m_lastWidth = 0;
    int m_lastHeight = 0;
    int m_lastPlanar = 1;

private:
    void serveSnapshot(const FRAME_INFO *frame, const QString &path);
    void hideWaiting();
    // Qt's paint-on-screen attribute is kept as state only: the pane paints what the
    // device presented through the widget's ordinary paint.
    void setPaintOnScreen(bool on);

    // The picture's planes with the motion grid drawn in (decoder thread): the decoder's
    // own planes are shared by every pane of the stream and belong to the library.
    std::vector<uint8_t> m_gridPlanes[3];

    DrawnFrameObserver m_drawnObserver;
    DrawnFrameObserver m_inputObserver;
    std::atomic<quint64> m_droppedFrames{0};
    std::atomic<int> m_presentedStamp{0};    // of the picture presented last
    std::atomic<quint64> m_presentedCount{0};
    quint64 m_lastObservedCount = 0;         // GUI thread
};
