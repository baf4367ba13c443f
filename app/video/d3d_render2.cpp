#include "d3d_render2.h"

#include "d3d9_window.h"
#include "d3d_manager.h"
#include "log_printf.h"
#include "movira.h"
#include "render_clock.h"
#include "skin_utils.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr qint64 kWaitAfterMs = 6000;
constexpr int kLockRetries = 10;
constexpr int kPresentFailLimit = 125;

// A FRAME_INFO over a packed copy, for the paused redraw.
FRAME_INFO frameOf(const FrameBuffer &f)
{
    FRAME_INFO info{};
    info.nWidth = f.width;
    info.nHeight = f.height;
    info.nType = MVR_FRAME_VIDEO;
    const int w = f.width, h = f.height;
    uint8_t *d = f.data;
    info.pData[0] = d;
    info.nLinesize[0] = w;
    if (f.format == 1) {   // Y, V, U
        info.pData[1] = d + size_t(w) * h * 5 / 4;
        info.pData[2] = d + size_t(w) * h;
        info.nLinesize[1] = info.nLinesize[2] = w / 2;
    } else {
        info.pData[1] = d + size_t(w) * h;
        info.nLinesize[1] = w;
    }
    return info;
}

} // namespace

D3DRender2::D3DRender2(QWidget *parent)
    : QWidget(parent)
{
    setContextMenuPolicy(Qt::CustomContextMenu);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_waitLabel = new QLabel(this);
    m_waitLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_waitLabel->setAlignment(Qt::AlignBottom | Qt::AlignHCenter);
    m_waitLabel->setStyleSheet("QLabel {background: #000000; border:none}");
    m_waitMovie = new QMovie(skinFilePath(SkinMainWindow, QStringLiteral("wait.gif")));
    m_waitMovie->setScaledSize(QSize(32, 32));
    m_waitLabel->setMovie(m_waitMovie);
    m_waitLabel->hide();
    layout->addWidget(m_waitLabel);

    m_centreMessageLabel = new QLabel(this);
    m_centreMessageLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_centreMessageLabel->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    m_centreMessageLabel->setStyleSheet(
        "QLabel {background: #000000; color: #FFFFFF; font-size: 14pt; font-weight: Bold;border:none}");
    m_centreMessageLabel->hide();
    layout->addWidget(m_centreMessageLabel);

    // Outside the layout: the playback cell turns it into a floating window.
    m_messageLabel = new QLabel(this);
    m_messageLabel->setStyleSheet("QLabel{color:white;font:bold 14px;}");
    m_messageLabel->setFont(font());

    m_captureBuffer = std::make_shared<FrameBuffer>();

    m_waitCheckTimer = new QTimer(this);
    connect(m_waitCheckTimer, &QTimer::timeout, this, &D3DRender2::onCheckWiatTimer);
    m_waitCheckTimer->start(1000);

    m_hwnd = d3d9RegisterWindow(this);
}

D3DRender2::~D3DRender2()
{
    {
        QMutexLocker lock(&m_frameLock);
        releaseDeviceObjects();
    }
    delete m_waitMovie;
}

qint64 D3DRender2::nowMs() const
{
    return renderClockMs();
}

void D3DRender2::setPaintOnScreen(bool on)
{
    // State only: the widget paints normally, drawing the presented picture while on.
    m_paintOnScreen = on;
}

int D3DRender2::inputFrame(const FRAME_INFO *frame, int planar)
{
    if (!frame)
        return -1;
    m_playTracker.onFrame(m_stopped || m_paused);
    if (m_stopped)
        return -1;
    if (!m_paintOnScreen)
        setPaintOnScreen(true);
    if (m_paused) {
        QMutexLocker lock(&m_frameLock);
        if (!m_pausePictureKept) {
            // Only the first picture of the pause is kept, as the cell's own copy.
            auto copy = std::make_shared<FrameBuffer>();
            copyDecodedFrame(copy.get(), frame, planar == 1 ? 1 : 0);
            m_pauseFrame = std::move(copy);
            m_pausePictureKept = true;
            lock.unlock();
            QMetaObject::invokeMethod(this, [this] {
                m_pausePresented = false;
                update();
            }, Qt::QueuedConnection);
        }
        return -2;
    }
    bool capture;
    {
        QMutexLocker lock(&m_frameLock);
        m_pausePictureKept = false;
        capture = m_capturePending;
        m_capturePending = false;
        if (capture)
            m_servedPath = m_capturePath;
    }
    if (capture) {
        // A receiver may still hold the last capture: it keeps its copy unchanged.
        if (m_captureBuffer.use_count() > 1)
            m_captureBuffer = std::make_shared<FrameBuffer>();
        const int format = frame->nLinesize[0] > 0 && frame->nLinesize[1] > 0 && frame->nLinesize[2] == 0 ? 0 : 1;
        copyDecodedFrame(m_captureBuffer.get(), frame, format);
        emit captured(m_servedPath.data(), m_captureBuffer, m_viewIndex);
    }
    return DisplayYuvBuffer(frame, planar);
}

int D3DRender2::DisplayYuvBuffer(const FRAME_INFO *frame, int planar)
{
    QMutexLocker lock(&m_frameLock);
    m_shownWithoutFrame = false;
    const int w = frame->nWidth, h = frame->nHeight;
    if (w <= 0 || h <= 0)
        return -1;
    if (!m_deviceReady || w != m_lastFrameWidth || h != m_lastFrameHeight || planar != m_lastPlanar) {
        releaseDeviceObjects();
        createDeviceObjects(m_hwnd, w, h, planar);
        m_lastFrameWidth = w;
        m_lastFrameHeight = h;
        m_lastPlanar = planar;
    }
    if (!m_surface)
        return -2;
    m_lastFrameTime = nowMs();
    updateDestRect(w, h, m_displayMode);

    D3DLOCKED_RECT locked{};
    HRESULT hr = m_surface->LockRect(&locked, nullptr, D3DLOCK_DONOTWAIT);
    for (int i = 0; hr != S_OK && i < kLockRetries; ++i)
        hr = m_surface->LockRect(&locked, nullptr, D3DLOCK_DONOTWAIT);
    if (hr != S_OK) {
        if (++m_lockFailCount > m_lockFailLimit) {
            releaseDeviceObjects();
            m_lockFailLimit += 50;
            m_lockFailCount = 0;
            logPrintf(3, "D3DRender::DisplayYuvBuffer() lock buffer return error, hResult=%d", int(hr));
        }
        return -3;
    }

    const int p = locked.Pitch;
    auto *bits = static_cast<uint8_t *>(locked.pBits);
    if (planar == 1) {
        // Every plane must be there, and no line may be longer than its surface row.
        if (!frame->pData[0] || !frame->pData[1] || !frame->pData[2]) {
            m_surface->UnlockRect();
            return -8;
        }
        const int ly = frame->nLinesize[0], lu = frame->nLinesize[1], lv = frame->nLinesize[2];
        if (ly <= 0 || lu <= 0 || lv <= 0 || ly > p || lu > p / 2 || lv > p / 2) {
            m_surface->UnlockRect();
            return -9;
        }
        for (int row = 0; row < h; ++row)
            memcpy(bits + size_t(row) * p, frame->pData[0] + size_t(row) * ly, size_t(ly));
        uint8_t *chroma = bits + size_t(h) * p;
        for (int row = 0; row < h / 2; ++row, chroma += p / 2)
            memcpy(chroma, frame->pData[2] + size_t(row) * lv, size_t(lv));
        for (int row = 0; row < h / 2; ++row, chroma += p / 2)
            memcpy(chroma, frame->pData[1] + size_t(row) * lu, size_t(lu));
    } else {
        if (!frame->pData[0] || !frame->pData[1]) {
            m_surface->UnlockRect();
            return -8;
        }
        // Rows of frame width are read from each plane and written into each surface row.
        const int ly = frame->nLinesize[0], luv = frame->nLinesize[1];
        if (w > p || ly < w || luv < w) {
            m_surface->UnlockRect();
            return -9;
        }
        for (int row = 0; row < h; ++row)
            memcpy(bits + size_t(row) * p, frame->pData[0] + size_t(row) * ly, size_t(w));
        for (int row = 0; row < h / 2; ++row)
            memcpy(bits + size_t(h + row) * p, frame->pData[1] + size_t(row) * luv, size_t(w));
    }
    m_surface->UnlockRect();

    if (!m_device)
        return -4;
    hr = m_device->TestCooperativeLevel();
    if (hr == D3DERR_DEVICELOST)
        return -6;
    if (hr == D3DERR_DEVICENOTRESET) {
        releaseDeviceObjects();
        createDeviceObjects(m_hwnd, w, h, planar);
        if (!m_deviceReady)
            return -7;
    }

    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000, 1.0f, 0);
    m_device->BeginScene();
    IDirect3DSurface9 *backBuffer = nullptr;
    m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
    if (backBuffer)
        m_device->StretchRect(m_surface, nullptr, backBuffer, &m_destRect, D3DTEXF_LINEAR);

    if (m_line) {
        m_borderVertices[0] = {1.0f, 1.0f};
        m_borderVertices[1] = {float(w - 2), 1.0f};
        m_borderVertices[2] = {float(w - 2), float(h - 2)};
        m_borderVertices[3] = {1.0f, float(h - 2)};
        m_borderVertices[4] = {1.0f, 1.0f};
        const int W = m_widgetWidth, H = m_widgetHeight;
        // About one screen pixel after the present's stretch (1 before the first resize).
        const float width = W > 0 && H > 0 ? std::max(float(w) / float(W), float(h) / float(H)) : 1.0f;
        m_line->SetWidth(width);
        m_line->SetAntialias(TRUE);
        m_line->Begin();
        m_line->Draw(m_borderVertices, 5, m_selected ? 0xff00ff00 : 0xff000000);
        m_line->End();
    }
    m_device->EndScene();

    RECT source{};
    bool cropped = false;
    if (m_zoomMode) {
        QMutexLocker zoom(&m_zoomMutex);
        if (m_zoomFactor != 1.0) {
            source = {int32_t(m_zoomRect.left()), int32_t(m_zoomRect.top()), int32_t(m_zoomRect.right()),
                      int32_t(m_zoomRect.bottom())};
            cropped = true;
        }
    }
    hr = m_device->Present(cropped ? &source : nullptr, nullptr, 0, nullptr);
    if (backBuffer)
        backBuffer->Release();
    if (hr == D3DERR_DEVICELOST) {
        if (++m_presentFailCount > kPresentFailLimit) {
            releaseDeviceObjects();
            m_presentFailCount = 0;
            logPrintf(3, "D3DRender::DisplayYuvBuffer() present return error, hResult=%d", int(hr));
        }
        return -5;
    }
    m_presentFailCount = 0;
    return 0;
}

int D3DRender2::createDeviceObjects(HWND window, int width, int height, int planar)
{
    if (m_deviceReady)
        return -1;
    m_device = D3DManager::instance()->createDevice(window, width, height);
    if (!m_device) {
        releaseDeviceObjects();
        return -4;
    }
    if (FAILED(D3DXCreateLine(m_device, &m_line)) || !m_line) {
        releaseDeviceObjects();
        return -5;
    }
    const D3DFORMAT format = planar == 1 ? D3DFMT_YV12 : D3DFMT_NV12;
    if (FAILED(m_device->CreateOffscreenPlainSurface(UINT(width), UINT(height), format, D3DPOOL_DEFAULT,
                                                     &m_surface, nullptr))
        || !m_surface) {
        releaseDeviceObjects();
        return -6;
    }
    m_deviceReady = 1;
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000, 1.0f, 0);
    return 0;
}

void D3DRender2::releaseDeviceObjects()
{
    if (m_line) {
        m_line->Release();
        m_line = nullptr;
    }
    if (m_surface) {
        m_surface->Release();
        m_surface = nullptr;
    }
    if (m_device) {
        m_device->Release();
        m_device = nullptr;
    }
    m_deviceReady = 0;
}

void D3DRender2::updateDestRect(int fw, int fh, int mode)
{
    const int W = m_widgetWidth, H = m_widgetHeight;
    if (mode != kModeStandard || W <= 0 || H <= 0 || fw <= 0 || fh <= 0) {
        // Full mode, or no widget size yet: the whole back buffer.
        m_destRect = {0, 0, fw, fh};
        return;
    }
    const float sx = float(W) / float(fw), sy = float(H) / float(fh);
    const float s = std::min(sx, sy);
    const float cw = float(fw) * s, ch = float(fh) * s;
    float xo = 0.0f, yo = 0.0f;
    if (sx > sy)
        xo = (float(W) - cw) / sx * 0.5f;
    else
        yo = (float(H) - ch) / sy * 0.5f;
    m_destRect.left = int32_t(std::trunc(xo));
    m_destRect.top = int32_t(std::trunc(yo));
    m_destRect.right = int32_t(std::trunc(std::trunc(cw / sx * m_scale) + xo));
    m_destRect.bottom = int32_t(std::trunc(std::trunc(ch / sy * m_scale) + yo));
}

void D3DRender2::clearBackBuffer()
{
    if (m_device)
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000, 1.0f, 0);
}

void D3DRender2::paintEvent(QPaintEvent *)
{
    if (m_stopped) {
        d3d9PaintWindow(m_hwnd, nullptr);   // taken, so that the next present posts again
        return;
    }
    if (m_paused) {
        // The kept picture is presented again when it is new or the cell changed size:
        // a present posts a repaint, so redrawing on every paint would never rest.
        FrameBufferPtr kept;
        {
            QMutexLocker lock(&m_frameLock);
            kept = m_pauseFrame;
        }
        if (kept && kept->dataSize > 0 && !m_pausePresented) {
            m_pausePresented = true;
            const FRAME_INFO info = frameOf(*kept);
            DisplayYuvBuffer(&info, kept->format == 1 ? 1 : 0);
        }
        QPainter painter(this);
        d3d9PaintWindow(m_hwnd, &painter);
        return;
    }
    if (m_shownWithoutFrame) {
        m_shownWithoutFrame = false;
        setPaintOnScreen(false);
        {
            QMutexLocker lock(&m_frameLock);
            clearBackBuffer();
        }
        update();
    }
    if (!m_paintOnScreen) {
        d3d9PaintWindow(m_hwnd, nullptr);
        return;
    }
    QPainter painter(this);
    d3d9PaintWindow(m_hwnd, &painter);
}

void D3DRender2::resizeEvent(QResizeEvent *event)
{
    // Nothing is re-created: the back buffer follows the frame, not the widget.
    m_widgetWidth = event->size().width();
    m_widgetHeight = event->size().height();
    m_pausePresented = false;
}

void D3DRender2::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_stopped && !m_paused)
        m_shownWithoutFrame = true;
}

void D3DRender2::hideWait()
{
    m_waitMovie->stop();
    m_waitLabel->hide();
    m_centreMessageLabel->hide();
    m_centreMessageLabel->clear();
}

bool D3DRender2::isWaitShown() const
{
    return !m_waitLabel->isHidden();
}

void D3DRender2::onCheckWiatTimer()
{
    if (m_stopped || m_paused) {
        hideWait();
        return;
    }
    const qint64 last = m_lastFrameTime;
    if (last != 0 && nowMs() - last > kWaitAfterMs) {
        m_lastFrameTime = 1;   // holds until the next frame
        if (m_waitLabel->isHidden()) {
            m_waitMovie->start();
            m_waitLabel->show();
            m_centreMessageLabel->show();
            setPaintOnScreen(false);
            update();
        }
        return;
    }
    if (!m_waitLabel->isHidden())
        hideWait();
}

bool D3DRender2::capture(const char *path)
{
    QMutexLocker lock(&m_frameLock);
    m_capturePath = path ? path : "";
    m_capturePending = true;
    return true;
}

void D3DRender2::setRenderTimeoutCheck(bool on)
{
    m_renderTimeoutCheck = on;
    if (on)
        m_lastFrameTime = nowMs();
}

void D3DRender2::setChecked(bool on)
{
    m_selected = on;
    update();
}

void D3DRender2::setPaused(bool on)
{
    m_paused = on;
    if (on) {
        hideWait();
        setPaintOnScreen(false);
    } else if (m_renderTimeoutCheck) {
        m_lastFrameTime = nowMs();
    }
}

void D3DRender2::setStopped(bool on)
{
    m_stopped = on;
    m_shownWithoutFrame = false;
    {
        QMutexLocker lock(&m_frameLock);
        m_pauseFrame.reset();
        m_pausePictureKept = false;
    }
    if (on) {
        hideWait();
        setPaintOnScreen(false);
    }
    {
        QMutexLocker lock(&m_frameLock);
        clearBackBuffer();
    }
    update();
}

void D3DRender2::cleanup()
{
    m_stopped = true;
    m_paused = false;
    QMutexLocker lock(&m_frameLock);
    clearBackBuffer();
}

void D3DRender2::recordPlayVideo()
{
    m_playTracker.start(false);
}

void D3DRender2::recordStopVideo(std::string devId, bool bCloudDev, QString failReason)
{
    {
        QMutexLocker zoom(&m_zoomMutex);
        m_zoomRect = QRectF(0, 0, 0, 0);
        m_zoomFactor = 1.0;
        m_wheelPoint = QPoint(0, 0);
        m_mappedPoint = QPointF(0, 0);
    }
    m_playTracker.finishPlayback(std::move(devId), bCloudDev, failReason);
}

void D3DRender2::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit checked();
}

void D3DRender2::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit mouseDoubleClick();
}

void D3DRender2::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && isFullScreen()) {
        emit fullScreen(false);
        update();
    }
    event->accept();
}
