#include "d3d_render2.h"

#include "log_file.h"
#include "movira.h"
#include "program_dir.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMovie>
#include <QMutexLocker>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <cstring>

D3DRender2::D3DRender2(QWidget *parent) : QWidget(parent)
{
    setContextMenuPolicy(Qt::CustomContextMenu);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    m_waitLabel = new QLabel(this);
    m_waitLabel->setFixedSize(40, 40);
    m_waitLabel->setStyleSheet(QStringLiteral("QLabel {background: transparent; border:none}"));
    m_waitMovie = new QMovie(ProgramDir() + QStringLiteral("/Skin/Lumexo/") + QStringLiteral("wait.gif"), QByteArray(),
                             this);
    m_waitMovie->setScaledSize(QSize(32, 32));
    m_waitLabel->setMovie(m_waitMovie);
    m_waitLabel->hide();
    m_messageLabel = new QLabel(this);
    m_messageLabel->setStyleSheet(QStringLiteral("QLabel{color:white;font:bold 14px;}"));
    m_messageLabel->setFont(font());
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_waitLabel);
    layout->addStretch();
    layout->addWidget(m_messageLabel);
    m_checkTimer = new QTimer(this);
    connect(m_checkTimer, &QTimer::timeout, this, &D3DRender2::onCheckWiatTimer);
    connect(this, &D3DRender2::savePausePictue, this, &D3DRender2::onSavePausePicture, Qt::QueuedConnection);
    m_checkTimer->start(1000);
}

D3DRender2::~D3DRender2()
{
    releaseDevice();
}

int D3DRender2::initDevice(WId window, int width, int height, int layout)
{
    if (m_created)
        return -1;
    if (window == 0)
        return -2;
    if (width <= 0 || height <= 0)
        return -6;
    QMutexLocker lock(&m_deviceLock);
    m_window = window;
    m_surfaceWidth = width;
    m_surfaceHeight = height;
    m_surfaceLayout = layout;
    m_surface = QByteArray(width * height * 3 / 2, 0);
    m_surfaceRgb = QImage(width, height, QImage::Format_RGB888);
    m_surfaceRgb.fill(Qt::black);
    m_created = true;
    return 0;
}

int D3DRender2::releaseDevice()
{
    QMutexLocker lock(&m_deviceLock);
    m_surface.clear();
    m_surfaceRgb = QImage();
    m_surfaceWidth = m_surfaceHeight = 0;
    m_created = false;
    return 0;
}

int D3DRender2::inputFrame(const FRAME_INFO *frame, int layout)
{
    if (m_stopped)
        return -1;
    m_hasFrame = true;
    if (m_paused) {
        if (!m_pausePictureSent) {
            m_pausePictureSent = true;
            emit savePausePictue();
        }
        return -2;
    }
    if (!frame || frame->nWidth <= 0 || frame->nHeight <= 0 || !frame->pData[0])
        return -4;
    const int w = frame->nWidth, h = frame->nHeight;
    if (m_created && (w != m_surfaceWidth || h != m_surfaceHeight || layout != m_surfaceLayout))
        releaseDevice();
    if (!m_created)
        initDevice(m_window ? m_window : winId(), w, h, layout);
    if (!m_created)
        return -4;
    m_lastFrameMs = QDateTime::currentMSecsSinceEpoch();
    calcDestRect(m_lastSize.width(), m_lastSize.height(), m_mode);
    // Copy into the surface: rows of the frame width, each plane with its stride.
    char *dst = m_surface.data();
    auto rows = [&](const uint8_t *src, int stride, int count, int len) {
        for (int r = 0; r < count; ++r, dst += len)
            std::memcpy(dst, src + qsizetype(r) * stride, size_t(len));
    };
    const int *L = frame->nLinesize;
    if (layout == 1) {
        if (!frame->pData[1] || !frame->pData[2])
            return -4;
        rows(frame->pData[0], L[0], h, w);
        rows(frame->pData[2], L[2], h / 2, w / 2);
        rows(frame->pData[1], L[1], h / 2, w / 2);
        const int ls[4] = {w, w / 2, w / 2, 0};
        MVR_YUVToRGB24(w, h, ls, m_surface.constData(), reinterpret_cast<char *>(m_surfaceRgb.bits()), 24);
    } else {
        for (int n = 0; n < 4 && frame->pData[n]; ++n)
            rows(frame->pData[n], L[n], n == 0 ? h : h / 2, w);
        MVR_NV12ToRGB24(w, h, m_surface.constData(), reinterpret_cast<char *>(m_surfaceRgb.bits()));
    }
    update();
    return 0;
}

void D3DRender2::calcDestRect(int W, int H, int mode)
{
    const int w = m_surfaceWidth, h = m_surfaceHeight;
    if (w <= 0 || h <= 0 || W <= 0 || H <= 0)
        return;
    // Worked out in widget pixels, kept in the surface's (back buffer's) pixels.
    double l, t, r, b;
    switch (mode) {
    case 1:
    case 4: {
        const double s = qMin(double(W) / w, double(H) / h) * (mode == 4 ? m_zoom : 1.0f);
        const double pw = w * s, ph = h * s;
        l = (W - pw) / 2;
        t = (H - ph) / 2;
        r = l + pw;
        b = t + ph;
        break;
    }
    case 3:
        setDestRect(0, 0, w, h);
        return;
    case 0:
    case 2:
        l = w < W ? (W - w) / 2 : 0;
        t = h < H ? (H - h) / 2 : 0;
        r = w < W ? l + w : W;
        b = h < H ? t + h : H;
        break;
    default:
        return;
    }
    const double sx = double(w) / W, sy = double(h) / H;
    setDestRect(int(l * sx), int(t * sy), int(r * sx), int(b * sy));
}

void D3DRender2::setDestRect(int left, int top, int right, int bottom)
{
    m_left = left;
    m_top = top;
    m_right = right;
    m_bottom = bottom;
}

void D3DRender2::drawBorder(int width, int height)
{
    const int w = m_surfaceWidth, h = m_surfaceHeight;
    if (w <= 0 || h <= 0 || width <= 0 || height <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(double(width) / w, double(height) / h);
    QPen pen(m_checked ? QColor(0, 255, 0) : QColor(0, 0, 0));
    pen.setWidthF(qMax(double(w) / width, double(h) / height));
    p.setPen(pen);
    const QPointF pts[5] = {{1, 1}, {w - 2.0, 1}, {w - 2.0, h - 2.0}, {1, h - 2.0}, {1, 1}};
    p.drawPolyline(pts, 5);
}

void D3DRender2::paintEvent(QPaintEvent *)
{
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        if (m_paused && m_pausePictureSent && !m_pausePicture.isNull()) {
            p.drawPixmap(rect(), m_pausePicture);
            return;
        }
        if (!m_created || m_surfaceRgb.isNull() || !m_hasFrame)
            return;
        // the back buffer is the surface's size, presented over the whole widget
        p.scale(double(width()) / m_surfaceWidth, double(height()) / m_surfaceHeight);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(m_left, m_top, m_right - m_left, m_bottom - m_top), m_surfaceRgb);
    }
    drawBorder(width(), height());
}

void D3DRender2::resizeEvent(QResizeEvent *e)
{
    m_lastSize = e->size();
    QWidget::resizeEvent(e);
}

void D3DRender2::onCheckWiatTimer()
{
    if (m_stopped || m_paused) {
        m_waitMovie->stop();
        m_waitLabel->hide();
        return;
    }
    if (m_lastFrameMs != 0 && QDateTime::currentMSecsSinceEpoch() - m_lastFrameMs > 6000) {
        m_lastFrameMs = 1;
        if (m_waitLabel->isHidden())
            showWaitAnimation();
    } else if (!m_waitLabel->isHidden()) {
        m_waitMovie->stop();
        m_waitLabel->hide();
    }
}

void D3DRender2::showWaitAnimation()
{
    m_waitMovie->start();
    m_waitLabel->show();
    update();
}

void D3DRender2::cleanup()
{
    m_stopped = true;
    m_paused = false;
    m_hasFrame = false;
    update();
}

void D3DRender2::onSavePausePicture()
{
    if (QScreen *s = QGuiApplication::primaryScreen())
        m_pausePicture = s->grabWindow(winId());
    if (m_pausePicture.isNull())
        m_pausePicture = grab();
    update();
}

void D3DRender2::setPaused(bool paused)
{
    m_paused = paused;
    if (!paused)
        m_pausePictureSent = false;
    update();
}

void D3DRender2::setChecked(bool value)
{
    m_checked = value;
    update();
}

void D3DRender2::setMessageText(const QString &text)
{
    m_messageLabel->setText(text);
}

void D3DRender2::setFullScreen(bool value)
{
    if (value && !m_fullScreenShown) {
        m_fullScreenShown = true;
        setWindowFlags(Qt::WindowFlags(15));
        showFullScreen();
        emit fullScreen(true);
    } else if (!value && m_fullScreenShown) {
        m_fullScreenShown = false;
        emit fullScreen(false);
    }
    update();
}

void D3DRender2::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        emit checked();
    QWidget::mousePressEvent(e);
}

void D3DRender2::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        emit mouseDoubleClick();
    QWidget::mouseDoubleClickEvent(e);
}

void D3DRender2::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape && m_fullScreenShown) {
        emit fullScreen(false);
        update();
        return;
    }
    QWidget::keyPressEvent(e);
}
