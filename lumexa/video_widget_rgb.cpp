#include "video_widget_rgb.h"

#include "log_file.h"
#include "movira.h"

#include <QKeyEvent>
#include <QMutexLocker>
#include <QPixmap>
#include <QTimer>

#include <cstring>

VideoWidget_RGB::VideoWidget_RGB(QWidget *parent) : QLabel(parent)
{
    for (int i = 0; i < 3; ++i)
        m_pool << FrameBufferPtr::create();
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::All, QPalette::Window, QColor(75, 75, 75));
    setPalette(pal);
    setFocusPolicy(Qt::WheelFocus);
    setMouseTracking(true);
    setAlignment(Qt::AlignCenter);
    setScaledContents(false);
    m_renderTimer = new QTimer;
    connect(m_renderTimer, &QTimer::timeout, this, &VideoWidget_RGB::onUpdateSurface);
    connect(this, &VideoWidget_RGB::sig_frameRateChanged, this, &VideoWidget_RGB::onFrameRateChanged,
            Qt::QueuedConnection);
}

VideoWidget_RGB::~VideoWidget_RGB()
{
    m_renderTimer->stop();
    delete m_renderTimer;
}

void VideoWidget_RGB::onFrameRateChanged()
{
    int rate;
    {
        QMutexLocker lock(&m_mutex);
        rate = m_frameRate;
    }
    if (rate > 0)
        m_renderTimer->start(1000 / rate);
}

FrameBufferPtr VideoWidget_RGB::takeBuffer()
{
    for (const FrameBufferPtr &b : m_pool)
        if (b->free)
            return b;
    return m_pool.last();
}

void VideoWidget_RGB::InputFrame(const FRAME_INFO *frame, int planar)
{
    if (m_stop || !frame || frame->nWidth > frame->nLinesize[0] || frame->nWidth <= 0 || frame->nHeight <= 0)
        return;
    const int W = frame->nWidth, H = frame->nHeight;
    const int *L = frame->nLinesize;
    if (!frame->pData[0] || !frame->pData[1] || (planar && !frame->pData[2]))
        return;
    // Packing stays under the lock so that Clear never meets a half-filled buffer.
    QMutexLocker lock(&m_mutex);
    FrameBufferPtr b = takeBuffer();
    b->planar = planar;
    b->width = W;
    b->height = H;
    std::memcpy(b->lineSize, L, sizeof(b->lineSize));
    QByteArray &d = b->data;
    d.clear();
    auto rows = [&d](const uint8_t *p, int stride, int count, int len) {
        for (int r = 0; r < count; ++r)
            d.append(reinterpret_cast<const char *>(p) + qsizetype(r) * stride, len);
    };
    const uint8_t *const *P = frame->pData;
    if (planar) {
        if (W == L[0]) {
            d.reserve(L[0] * H + (L[2] + L[1]) * (H / 2));
            d.append(reinterpret_cast<const char *>(P[0]), L[0] * H);
            d.append(reinterpret_cast<const char *>(P[2]), L[2] * (H / 2));
            d.append(reinterpret_cast<const char *>(P[1]), L[1] * (H / 2));
        } else {
            d.reserve(W * H + W * (H / 2));
            rows(P[0], L[0], H, W);
            rows(P[2], L[2], H / 2, W / 2);
            rows(P[1], L[1], H / 2, W / 2);
        }
    } else {
        if (W == L[0]) {
            d.reserve(L[0] * H + L[1] * (H / 2));
            d.append(reinterpret_cast<const char *>(P[0]), L[0] * H);
            d.append(reinterpret_cast<const char *>(P[1]), L[1] * (H / 2));
        } else {
            d.reserve(W * H + W * (H / 2));
            rows(P[0], L[0], H, W);
            rows(P[1], L[1], H / 2, W);
        }
    }
    b->free = false;
    if (frame->nFrameRate != m_frameRate) {
        m_frameRate = frame->nFrameRate;
        emit sig_frameRateChanged();
    }
}

void VideoWidget_RGB::onUpdateSurface()
{
    QMutexLocker lock(&m_mutex);
    const FrameBufferPtr b = m_pool.first();
    if (b->free)
        return;
    const int W = b->width, H = b->height;
    QImage image(W, H, QImage::Format_RGB888);
    if (image.bytesPerLine() != W * 3) {
        b->free = true;
        return;
    }
    char *out = reinterpret_cast<char *>(image.bits());
    if (b->planar) {
        if (b->lineSize[0] > W) {
            b->lineSize[0] = W;
            b->lineSize[1] = W / 2;
            b->lineSize[2] = W / 2;
            b->lineSize[3] = 0;
        }
        MVR_YUVToRGB24(W, H, b->lineSize, b->data.constData(), out, 24);
    } else {
        MVR_NV12ToRGB24(W, H, b->data.constData(), out);
    }
    b->free = true;
    m_lastImage = image;
    QPixmap pix = QPixmap::fromImage(image);
    if (width() >= 1 && height() >= 1)
        pix = pix.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    setPixmap(pix);
}

int VideoWidget_RGB::YUV2RGB(int width, int height, int *pLineSize, char *pYuvBuffer, char *pRgbBuffer, int nBits)
{
    if (pLineSize[0] > width) {
        pLineSize[0] = width;
        pLineSize[1] = width / 2;
        pLineSize[2] = width / 2;
        pLineSize[3] = 0;
    }
    return MVR_YUVToRGB24(width, height, pLineSize, pYuvBuffer, pRgbBuffer, nBits);
}

void VideoWidget_RGB::SetStop(bool stop)
{
    if (stop == m_stop)
        return;
    m_stop = stop;
    if (!stop) {
        {
            QMutexLocker lock(&m_mutex);
            m_frameRate = 0;
        }
        m_renderTimer->stop();
    }
}

void VideoWidget_RGB::Clear()
{
    {
        QMutexLocker lock(&m_mutex);
        for (const FrameBufferPtr &b : m_pool) {
            b->free = true;
            b->data = QByteArray();
        }
        m_lastImage = QImage();
    }
    setPixmap(QPixmap());
}

QList<FrameBuffer> VideoWidget_RGB::buffers()
{
    QMutexLocker lock(&m_mutex);
    QList<FrameBuffer> out;
    for (const FrameBufferPtr &b : m_pool)
        out << *b;
    return out;
}

QImage VideoWidget_RGB::lastImage()
{
    QMutexLocker lock(&m_mutex);
    return m_lastImage;
}

int VideoWidget_RGB::renderInterval() const
{
    return m_renderTimer->interval();
}

bool VideoWidget_RGB::renderActive() const
{
    return m_renderTimer->isActive();
}

bool VideoWidget_RGB::event(QEvent *e)
{
    if (e->type() == QEvent::MouseButtonDblClick)
        emit sig_fullScreen(!m_fullScreen);
    return QLabel::event(e);
}

void VideoWidget_RGB::mouseMoveEvent(QMouseEvent *e)
{
    if (m_fullScreen)
        emit sig_mouseMove();
    QLabel::mouseMoveEvent(e);
}

void VideoWidget_RGB::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape && m_fullScreen)
        emit sig_fullScreen(false);
    e->accept();
}
