#pragma once
// The player's picture without graphics acceleration: decoded frames are packed into a
// small pool on the decoder thread; a timer at the stream's rate converts the pending one
// to RGB and shows it scaled on the label.

#include <QByteArray>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QMutex>
#include <QSharedPointer>

struct FRAME_INFO;
class QTimer;

struct FrameBuffer
{
    bool free = true;
    int planar = 1;
    int width = 0;
    int height = 0;
    int lineSize[4] = {0, 0, 0, 0};
    QByteArray data;
};
typedef QSharedPointer<FrameBuffer> FrameBufferPtr;

class VideoWidget_RGB : public QLabel
{
    Q_OBJECT
public:
    explicit VideoWidget_RGB(QWidget *parent = nullptr);
    ~VideoWidget_RGB() override;

    void InputFrame(const FRAME_INFO *frame, int planar);
    void SetStop(bool stop);
    bool isStopped() const { return m_stop; }
    void SetFullScreen(bool value) { m_fullScreen = value; }
    void Clear();

    // A copy of the pool and the last converted picture, for inspection.
    QList<FrameBuffer> buffers();
    QImage lastImage();
    int renderInterval() const;
    bool renderActive() const;

signals:
    void sig_fullScreen(bool value);
    void sig_mouseMove();
    void sig_frameRateChanged();

public slots:
    void onUpdateSurface();
    int YUV2RGB(int width, int height, int *pLineSize, char *pYuvBuffer, char *pRgbBuffer, int nBits);

protected:
    bool event(QEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    FrameBufferPtr takeBuffer();
    void onFrameRateChanged();

    QList<FrameBufferPtr> m_pool;
    QMutex m_mutex;
    bool m_fullScreen = false;
    int m_frameRate = 0;
    QTimer *m_renderTimer = nullptr;
    bool m_stop = false;
    QImage m_lastImage;
};
