#pragma once
// A Direct3D video widget: the decoded frame goes into an off-screen surface of the frame's
// own size (YV12 or NV12), is stretched into a chosen destination rectangle of the back
// buffer with a thin frame line, and presented to the widget's window. It shows a waiting
// animation when frames stop and a still picture while paused.

#include "d3d9.h"

#include <QImage>
#include <QMutex>
#include <QPixmap>
#include <QRect>
#include <QWidget>

struct FRAME_INFO;
class QLabel;
class QMovie;
class QTimer;

class D3DRender2 : public QWidget
{
    Q_OBJECT
public:
    explicit D3DRender2(QWidget *parent = nullptr);
    ~D3DRender2() override;

    int inputFrame(const FRAME_INFO *frame, int layout);
    int initDevice(WId window, int width, int height, int layout);
    int releaseDevice();
    void calcDestRect(int width, int height, int mode);
    void drawBorder(int width, int height);
    void setFullScreen(bool value);
    void setWindowHandle(WId window) { m_window = window; }
    void setMessageText(const QString &text);
    void setDestRect(int left, int top, int right, int bottom);
    void showWaitAnimation();
    void setRenderTimeoutCheck(bool check) { m_timeoutCheck = check; }
    bool isPaused() const { return m_paused; }
    bool isPlaying() const { return !m_stopped && !m_paused; }
    void setChecked(bool checked);
    void setPaused(bool paused);
    void setStopped(bool stopped) { m_stopped = stopped; }
    QString getDevId() const { return m_devId; }

    void setAspectMode(int mode) { m_mode = mode; }
    void setZoom(float zoom) { m_zoom = zoom; }
    QRect destRect() const { return QRect(QPoint(m_left, m_top), QPoint(m_right - 1, m_bottom - 1)); }
    bool isDeviceCreated() const { return m_created; }
    // The back buffer (the frame's size) as last drawn, the wait label and its time.
    QImage surfaceImage();
    QLabel *waitLabel() const { return m_waitLabel; }
    void setLastFrameTime(qint64 ms) { m_lastFrameMs = ms; }
    qint64 lastFrameTime() const { return m_lastFrameMs; }
    QPixmap pausePicture() const { return m_pausePicture; }

signals:
    void checked();
    void captured(char *path, int width, int height, int *pLineSize, int frame_format, char *data, int size);
    void renderTimeout(int index);
    void fullScreen(bool val);
    void mouseDoubleClick();
    void mousePress(QMouseEvent *e);
    void savePausePictue();

public slots:
    void onCheckWiatTimer();
    void cleanup();
    void onSavePausePicture();

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

    bool m_fullScreenShown = false;

private:
    void releaseObjects();

    bool m_stopped = true;
    bool m_hasFrame = false;
    bool m_paused = false;
    bool m_pausePictureSent = false;
    bool m_checked = false;
    bool m_timeoutCheck = false;
    bool m_created = false;
    QSize m_lastSize;
    int m_mode = 4;
    float m_zoom = 1.0f;
    int m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;
    WId m_window = 0;
    HWND m_ownWindow = 0;        // this widget, registered with the Direct3D layer
    int m_surfaceWidth = 0, m_surfaceHeight = 0, m_surfaceLayout = 0;
    IDirect3D9 *m_d3d = nullptr;
    IDirect3DDevice9 *m_device = nullptr;
    IDirect3DSurface9 *m_surface = nullptr;
    ID3DXLine *m_line = nullptr;
    D3DPRESENT_PARAMETERS m_presentParams{};
    int m_lockFailLimit = 125;
    int m_lockFailCount = 0;
    int m_presentFailCount = 0;
    qint64 m_lastFrameMs = 0;
    QLabel *m_waitLabel = nullptr;
    QLabel *m_messageLabel = nullptr;
    QMovie *m_waitMovie = nullptr;
    QTimer *m_checkTimer = nullptr;
    QPixmap m_pausePicture;
    QMutex m_deviceLock;
    QString m_devId;
};
