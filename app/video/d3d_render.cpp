#include "d3d_render.h"

#include "d3d9_window.h"
#include "d3d_manager.h"
#include "dkv_dev_info.h"
#include "frame_buffer.h"
#include "log_printf.h"
#include "memory_manager.h"
#include "movira.h"
#include "skin_utils.h"

#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace {

constexpr int kCheckIntervalMs = 1000;
constexpr qint64 kNoVideoMs = 6000;
constexpr int kFailTextMs = 20000;
constexpr int kLockRetries = 10;
constexpr int kPresentFailLimit = 125;
constexpr int kLockFailStep = 50;
constexpr D3DCOLOR kBlack = 0xff000000;
constexpr D3DCOLOR kGreen = 0xff00ff00;

const char *kLabelStyle = "QLabel {background: #000000; color: #FFFFFF; font-size: 14pt; font-weight: Bold;border:none}";

// Widget pixels to back-buffer pixels: the back buffer has the picture's size.
class D3DOverlaySink : public OverlaySink
{
public:
    D3DOverlaySink(ID3DXLine *line, int frameWidth, int frameHeight, int widgetWidth, int widgetHeight)
        : m_line(line)
    {
        if (widgetWidth > 0 && widgetHeight > 0) {
            m_sx = float(frameWidth) / float(widgetWidth);
            m_sy = float(frameHeight) / float(widgetHeight);
        }
    }
    void line(QPoint a, QPoint b, QRgb colour, float width) override
    {
        const D3DXVECTOR2 v[2] = {map(a), map(b)};
        draw(v, 2, colour, width);
    }
    void rect(QPoint a, QPoint b, QRgb colour, float width) override
    {
        const D3DXVECTOR2 v[5] = {map(a), map(QPoint(b.x(), a.y())), map(b), map(QPoint(a.x(), b.y())), map(a)};
        draw(v, 5, colour, width);
    }

private:
    D3DXVECTOR2 map(QPoint p) const { return {float(p.x()) * m_sx, float(p.y()) * m_sy}; }
    void draw(const D3DXVECTOR2 *v, DWORD n, QRgb colour, float width)
    {
        if (!m_line)
            return;
        m_line->SetWidth(width * std::max(m_sx, m_sy));
        m_line->Begin();
        m_line->Draw(v, n, D3DCOLOR(colour));
        m_line->End();
    }
    ID3DXLine *m_line;
    float m_sx = 1.0f, m_sy = 1.0f;
};

} // namespace

D3DRender::D3DRender(QWidget *parent)
    : QWidget(parent)
{
    setContextMenuPolicy(Qt::CustomContextMenu);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_waitLabel = new QLabel(this);
    m_waitLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_waitLabel->setStyleSheet("QLabel {background: #000000; border:none}");
    m_waitMovie = new QMovie(skinFilePath(SkinMainWindow, QStringLiteral("wait.gif")));
    m_waitMovie->setScaledSize(QSize(32, 32));
    m_waitLabel->setMovie(m_waitMovie);
    m_waitLabel->setAlignment(Qt::AlignCenter);
    m_waitLabel->hide();

    m_topMessageLabel = new QLabel(this);
    m_topMessageLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_topMessageLabel->setStyleSheet(kLabelStyle);
    m_topMessageLabel->hide();
    m_messageLabel = new QLabel(this);
    m_messageLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_messageLabel->setStyleSheet(kLabelStyle);
    m_messageLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_messageLabel->hide();
    layout->addWidget(m_topMessageLabel);
    layout->addWidget(m_waitLabel);
    layout->addWidget(m_messageLabel);

    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setBrush(QPalette::All, QPalette::Window, QBrush(Qt::black));
    setPalette(pal);

    m_checkTimer = new QTimer(this);
    connect(m_checkTimer, &QTimer::timeout, this, &D3DRender::onCheckWiatTimer);
    m_checkTimer->start(kCheckIntervalMs);
    m_failTimer = new QTimer(this);
    m_failTimer->setSingleShot(true);
    connect(m_failTimer, &QTimer::timeout, this, &D3DRender::onFailTimer);

    // Only the pane gets a native window, not its ancestors.
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    m_hwnd = d3d9RegisterWindow(this);
    setAttribute(Qt::WA_MouseTracking);
}

D3DRender::~D3DRender()
{
    delete m_waitMovie;
    m_waitMovie = nullptr;
    {
        QMutexLocker lock(&m_frameLock);
        releaseDeviceObjects();
    }
    d3d9UnregisterWindow(this);
}

qint64 D3DRender::nowMs() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void D3DRender::setDrawnFrameObserver(DrawnFrameObserver observer)
{
    m_drawnObserver = std::move(observer);
}

void D3DRender::setInputFrameObserver(DrawnFrameObserver observer)
{
    m_inputObserver = std::move(observer);
}

int D3DRender::inputFrame(const FRAME_INFO *frame, int planar)
{
    if (!frame)
        return kStopped;
    m_playTracker.onFrame(m_stopped);
    if (m_stopped)
        return kStopped;
    if (m_inputObserver)
        m_inputObserver(frame->nStamp);
    const int result = DisplayYuvBuffer(frame, planar);
    if (result != kPresented)
        ++m_droppedFrames;
    return result;
}

int D3DRender::DisplayYuvBuffer(const FRAME_INFO *frame, int planar)
{
    if (!frame || m_stopped)
        return kStopped;
    planar = planar == 1 ? 1 : 0;
    if (!m_realPlaying.exchange(true))
        emit sigIsRealPlaying(this, true);
    if (!m_paintOnScreen)
        setPaintOnScreen(true);

    const int w = frame->nWidth, h = frame->nHeight;
    bool snapshot;
    QString snapshotPath;
    {
        QMutexLocker lock(&m_frameLock);
        if (!m_deviceReady || w != m_lastWidth || h != m_lastHeight || planar != m_lastPlanar) {
            releaseDeviceObjects();
            createDeviceObjects(m_hwnd, w, h, planar);
            // Kept also when creation failed: the next frame tries again (not ready).
            m_lastWidth = w;
            m_lastHeight = h;
            m_lastPlanar = planar;
        }
        snapshot = m_captureRequested;
        m_captureRequested = false;
        snapshotPath = m_capturePath;
    }
    if (snapshot)
        serveSnapshot(frame, snapshotPath);

    QMutexLocker lock(&m_frameLock);
    if (!m_d3dSurface)
        return kNoSurface;
    m_lastFrameMs = nowMs();
    updateDestRect(w, h, m_displayMode);
    if (m_maskEditMode == 1)
        prepareMaskDrawingLocked();
    // The editor's fields as they stand for this frame; the GUI thread changes them
    // under the same lock.
    const OverlayState overlay = *this;
    FRAME_INFO gridFrame;
    if (overlay.m_motionEditable && overlay.motionGridUsable() && w >= 10 && h >= 10) {
        gridFrame = *frame;
        const int rows[3] = {h, h / 2, h / 2};
        const int planes = planar == 1 ? 3 : 2;
        bool copied = true;
        for (int p = 0; p < planes; ++p) {
            if (!frame->pData[p] || frame->nLinesize[p] <= 0) {
                copied = false;
                break;
            }
            m_gridPlanes[p].resize(size_t(frame->nLinesize[p]) * size_t(rows[p]));
            std::memcpy(m_gridPlanes[p].data(), frame->pData[p], m_gridPlanes[p].size());
            gridFrame.pData[p] = m_gridPlanes[p].data();
        }
        if (copied) {
            if (planar == 1)
                drawMotionGrid(overlay, w, h, gridFrame.pData[0], gridFrame.nLinesize[0], gridFrame.pData[1],
                               gridFrame.nLinesize[1], gridFrame.pData[2], gridFrame.nLinesize[2], nullptr, 0);
            else
                drawMotionGrid(overlay, w, h, gridFrame.pData[0], gridFrame.nLinesize[0], nullptr, 0, nullptr, 0,
                               gridFrame.pData[1], gridFrame.nLinesize[1]);
            frame = &gridFrame;
        }
    }

    D3DLOCKED_RECT locked{};
    HRESULT hr = m_d3dSurface->LockRect(&locked, nullptr, D3DLOCK_DONOTWAIT);
    for (int i = 0; i < kLockRetries && hr != S_OK; ++i)
        hr = m_d3dSurface->LockRect(&locked, nullptr, D3DLOCK_DONOTWAIT);
    if (hr != S_OK) {
        // Every frame that still fails counts, successful ones in between do not reset it.
        if (++m_lockFailCount > m_lockFailLimit) {
            releaseDeviceObjects();
            m_lockFailCount = 0;
            m_lockFailLimit += kLockFailStep;
            logPrintf(3, "D3DRender::DisplayYuvBuffer() lock buffer return error, hResult=%d", int(hr));
        }
        return kLockFailed;
    }

    if (locked.pBits) {
        auto *bits = static_cast<uint8_t *>(locked.pBits);
        const int pitch = locked.Pitch;
        const int ly = frame->nLinesize[0], lu = frame->nLinesize[1], lv = frame->nLinesize[2];
        const uint8_t *y = frame->pData[0], *u = frame->pData[1], *v = frame->pData[2];
        if (planar == 1) {
            if (!y || !u || !v) {
                m_d3dSurface->UnlockRect();
                return kPlaneMissing;
            }
            // Rows longer than the surface's, or no rows at all, would write past it.
            if (ly > pitch || lu > pitch / 2 || lv > pitch / 2 || ly <= 0 || lu <= 0 || lv <= 0) {
                m_d3dSurface->UnlockRect();
                return kLineTooLong;
            }
            for (int r = 0; r < h; ++r)
                std::memcpy(bits + size_t(r) * pitch, y + size_t(r) * ly, size_t(ly));
            uint8_t *vOut = bits + size_t(h) * pitch;
            uint8_t *uOut = vOut + size_t(h / 2) * (pitch / 2);
            for (int r = 0; r < h / 2; ++r)
                std::memcpy(vOut + size_t(r) * (pitch / 2), v + size_t(r) * lv, size_t(lv));
            for (int r = 0; r < h / 2; ++r)
                std::memcpy(uOut + size_t(r) * (pitch / 2), u + size_t(r) * lu, size_t(lu));
        } else {
            if (!y || !u) {
                m_d3dSurface->UnlockRect();
                return kPlaneMissing;
            }
            // Each row is the picture's width: the planes must hold rows that long.
            if (ly < w || lu < w || w > pitch) {
                m_d3dSurface->UnlockRect();
                return kLineTooLong;
            }
            for (int r = 0; r < h; ++r)
                std::memcpy(bits + size_t(r) * pitch, y + size_t(r) * ly, size_t(w));
            uint8_t *uvOut = bits + size_t(h) * pitch;
            for (int r = 0; r < h / 2; ++r)
                std::memcpy(uvOut + size_t(r) * pitch, u + size_t(r) * lu, size_t(w));
        }
    }
    m_d3dSurface->UnlockRect();

    if (!m_d3dDevice)
        return kNoDevice;
    hr = m_d3dDevice->TestCooperativeLevel();
    if (hr == D3DERR_DEVICELOST)
        return kDeviceLost;
    if (hr == D3DERR_DEVICENOTRESET) {
        releaseDeviceObjects();
        if (createDeviceObjects(m_hwnd, m_lastWidth, m_lastHeight, m_lastPlanar) != 0)
            return kResetFailed;
    }

    m_d3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
    m_d3dDevice->BeginScene();
    IDirect3DSurface9 *backBuffer = nullptr;
    m_d3dDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
    if (backBuffer)
        m_d3dDevice->StretchRect(m_d3dSurface, nullptr, backBuffer, &m_destRect, D3DTEXF_LINEAR);

    // With any analysis overlay visible the overlays are drawn here instead of the border.
    D3DOverlaySink sink(m_d3dLine, w, h, m_widgetWidth, m_widgetHeight);
    if (!drawOverlayShapes(overlay, m_widgetWidth, m_widgetHeight, sink, 2.0f)) {
        m_borderVertices[0] = {1.0f, 1.0f};
        m_borderVertices[1] = {float(w - 2), 1.0f};
        m_borderVertices[2] = {float(w - 2), float(h - 2)};
        m_borderVertices[3] = {1.0f, float(h - 2)};
        m_borderVertices[4] = {1.0f, 1.0f};
        // Two widget pixels wide; a pane not laid out yet counts as the picture's size.
        const int ww = m_widgetWidth, wh = m_widgetHeight;
        const float scale = ww > 0 && wh > 0 ? std::max(float(w) / float(ww), float(h) / float(wh)) : 1.0f;
        m_d3dLine->SetWidth(2.0f * scale);
        m_d3dLine->Begin();
        m_d3dLine->Draw(m_borderVertices, 5, m_checked ? kGreen : kBlack);
        m_d3dLine->End();
    }
    drawZoomBand(overlay, sink, 3.0f);
    if (overlay.m_maskEditMode == 1)
        drawMaskRects(overlay, sink, 3.0f);
    m_d3dDevice->EndScene();

    RECT source{};
    bool cropped = false;
    if (m_zoomActive) {
        QMutexLocker zoom(&m_zoomLock);
        if (m_zoomScale != 1.0) {
            source = {int(m_zoomSourceRect.left()), int(m_zoomSourceRect.top()), int(m_zoomSourceRect.right()),
                      int(m_zoomSourceRect.bottom())};
            cropped = true;
        }
    }
    hr = m_d3dDevice->Present(cropped ? &source : nullptr, nullptr, 0, nullptr);
    if (backBuffer)
        backBuffer->Release();
    if (hr == D3DERR_DEVICELOST) {
        if (++m_presentFailCount > kPresentFailLimit) {
            releaseDeviceObjects();
            m_presentFailCount = 0;
            logPrintf(3, "D3DRender::DisplayYuvBuffer() present return error, hResult=%d", int(hr));
        }
        return kPresentLost;
    }
    m_presentFailCount = 0;
    // Noted after the present: a paint that already draws this picture reports the one
    // before, so a measured latency is never shorter than the real one.
    m_presentedStamp = frame->nStamp;
    ++m_presentedCount;
    return kPresented;
}

void D3DRender::serveSnapshot(const FRAME_INFO *frame, const QString &path)
{
    FrameBuffer copy;
    const bool twoPlanes = frame->nLinesize[0] > 0 && frame->nLinesize[1] > 0 && frame->nLinesize[2] == 0;
    copyDecodedFrame(&copy, frame, twoPlanes ? 0 : 1);
    // The raw form is chosen by the file's suffix, not by "yuv" somewhere in its folders.
    if (path.endsWith(QLatin1String(".yuv"), Qt::CaseInsensitive)) {
        QFile file(path);
        // Truncated: an older, longer file must not keep bytes of its own at the end.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || (copy.dataSize > 0
                && file.write(reinterpret_cast<const char *>(copy.data), copy.dataSize) != copy.dataSize))
            logPrintf(3, "D3DRender::capture, cannot write %s", qPrintable(path));
        return;
    }
    bool saved = false;
    // A copy that holds nothing (rows shorter than the picture) is no picture to save.
    if (copy.dataSize > 0) {
        uint8_t *rgb = nullptr;
        const QImage image = frameBufferToImage(&copy, &rgb, false);
        saved = !image.isNull() && image.save(path);
        MemoryManager::free(rgb);
    }
    emit captured(saved, path, m_viewIndex);
}

bool D3DRender::capture(const char *path)
{
    QMutexLocker lock(&m_frameLock);
    m_capturePath = QString::fromUtf8(path ? path : "");
    m_captureRequested = true;
    return true;
}

void D3DRender::hideWaiting()
{
    m_waitMovie->stop();
    m_waitLabel->hide();
    m_topMessageLabel->hide();
    m_messageLabel->hide();
    m_messageLabel->clear();
    m_failTimer->stop();
}

void D3DRender::onCheckWiatTimer()
{
    if (m_stopped) {
        hideWaiting();
        return;
    }
    const qint64 last = m_lastFrameMs;
    if (last != 0 && nowMs() - last > kNoVideoMs) {
        // A frame that came meanwhile keeps its time.
        qint64 expected = last;
        m_lastFrameMs.compare_exchange_strong(expected, 1);
        m_realPlaying = false;
        if (m_waitLabel->isHidden()) {
            emit sigIsRealPlaying(this, false);
            m_waitMovie->start();
            m_waitLabel->show();
            m_topMessageLabel->show();
            m_messageLabel->show();
            m_failTimer->start(kFailTextMs);
            setPaintOnScreen(false);
            update();
        }
        return;
    }
    if (!m_waitLabel->isHidden() && last != 0)
        hideWaiting();
}

void D3DRender::onFailTimer()
{
    if (m_devInfo && m_devInfo->iOnlineState == 1)
        m_messageLabel->setText(tr("Play failed, the current network is not strong"));
}

void D3DRender::showWaiting()
{
    if (!m_waitLabel->isHidden())
        return;
    m_lastFrameMs = 0;
    m_waitMovie->start();
    m_waitLabel->show();
    m_topMessageLabel->show();
    m_messageLabel->show();
    m_failTimer->start(kFailTextMs);
}

void D3DRender::setStopped(bool stop)
{
    m_realPlaying = false;
    m_stopped = stop;
    if (stop) {
        hideWaiting();
        setPaintOnScreen(false);
    }
    update();
}

void D3DRender::setChecked(bool value)
{
    m_checked = value;
    // A playing pane shows the new border colour with its next frame.
    if (m_stopped || !m_waitLabel->isHidden())
        update();
}

bool D3DRender::isWaitHidden() const
{
    return m_waitLabel->isHidden();
}

void D3DRender::clearSurface()
{
    QMutexLocker lock(&m_frameLock);
    if (!m_d3dDevice || !m_d3dSurface)
        return;
    m_d3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
    m_d3dDevice->BeginScene();
    IDirect3DSurface9 *backBuffer = nullptr;
    m_d3dDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
    if (backBuffer)
        m_d3dDevice->StretchRect(m_d3dSurface, nullptr, backBuffer, &m_destRect, D3DTEXF_LINEAR);
    m_d3dDevice->EndScene();
    m_d3dDevice->Present(nullptr, nullptr, 0, nullptr);
    if (backBuffer)
        backBuffer->Release();
}

int D3DRender::createDeviceObjects(HWND window, int width, int height, int planar)
{
    if (m_deviceReady)
        return -1;
    m_d3dDevice = D3DManager::instance()->createDevice(window, width, height);
    if (!m_d3dDevice) {
        releaseDeviceObjects();
        return -4;
    }
    if (FAILED(D3DXCreateLine(m_d3dDevice, &m_d3dLine)) || !m_d3dLine) {
        releaseDeviceObjects();
        return -5;
    }
    m_d3dLine->SetAntialias(TRUE);
    const D3DFORMAT format = planar == 1 ? D3DFMT_YV12 : D3DFMT_NV12;
    if (FAILED(m_d3dDevice->CreateOffscreenPlainSurface(UINT(width), UINT(height), format, D3DPOOL_DEFAULT,
                                                        &m_d3dSurface, nullptr))
        || !m_d3dSurface) {
        releaseDeviceObjects();
        return -6;
    }
    m_d3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
    m_deviceReady = 1;
    return 0;
}

void D3DRender::releaseDeviceObjects()
{
    if (m_d3dLine)
        m_d3dLine->Release();
    if (m_d3dSurface)
        m_d3dSurface->Release();
    if (m_d3dDevice)
        m_d3dDevice->Release();
    m_d3dLine = nullptr;
    m_d3dSurface = nullptr;
    m_d3dDevice = nullptr;
    m_deviceReady = 0;
}

void D3DRender::updateDestRect(int width, int height, int mode)
{
    Q_UNUSED(mode)   // the only placement in use fills the whole back buffer
    m_destRect = {0, 0, width, height};
}

void D3DRender::setPaintOnScreen(bool on)
{
    m_paintOnScreen = on;
}

void D3DRender::paintEvent(QPaintEvent *)
{
    // Always taken, so that the next present posts a repaint again.
    if (!m_paintOnScreen) {
        d3d9PaintWindow(m_hwnd, nullptr);
        return;
    }
    QPainter painter(this);
    if (!d3d9PaintWindow(m_hwnd, &painter))
        return;
    const quint64 count = m_presentedCount;
    if (count == m_lastObservedCount)
        return;
    // Pictures presented since the last paint and never drawn were replaced by this one.
    if (count > m_lastObservedCount + 1)
        m_droppedFrames += count - m_lastObservedCount - 1;
    m_lastObservedCount = count;
    if (m_drawnObserver)
        m_drawnObserver(m_presentedStamp);
}

void D3DRender::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_widgetWidth = width();
    m_widgetHeight = height();
}

void D3DRender::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        overlayLeftPress(event->pos());
    else if (event->button() == Qt::RightButton)
        overlayRightPress();
    QWidget::mousePressEvent(event);
}

void D3DRender::mouseDoubleClickEvent(QMouseEvent *event)
{
    overlayDoubleClick();
    QWidget::mouseDoubleClickEvent(event);
}
