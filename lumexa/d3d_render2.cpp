#include "d3d_render2.h"

#include "d3d9_window.h"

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
    // Only the widget gets a native window, not its ancestors.
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    m_ownWindow = d3d9RegisterWindow(this);
}

D3DRender2::~D3DRender2()
{
    releaseDevice();
    d3d9UnregisterWindow(this);
}

int D3DRender2::initDevice(WId window, int width, int height, int layout)
{
    if (m_created)
        return -1;
    if (window == 0 || !IsWindow(HWND(window)))
        return -2;
    if (width <= 0 || height <= 0)
        return -6;
    QMutexLocker lock(&m_deviceLock);
    m_d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!m_d3d)
        return -3;
    D3DDISPLAYMODE mode{};
    m_d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode);
    D3DCAPS9 caps;
    std::memset(&caps, 0, sizeof caps);
    m_d3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps);
    const DWORD flags = (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) ? D3DCREATE_HARDWARE_VERTEXPROCESSING
                                                                       : D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    std::memset(&m_presentParams, 0, sizeof m_presentParams);
    m_presentParams.Windowed = TRUE;
    m_presentParams.SwapEffect = D3DSWAPEFFECT_DISCARD;
    m_presentParams.BackBufferFormat = mode.Format;
    m_presentParams.BackBufferWidth = UINT(width);
    m_presentParams.BackBufferHeight = UINT(height);
    // Each step that fails leaves nothing half made behind.
    auto fail = [this](int code) {
        releaseObjects();
        return code;
    };
    if (FAILED(m_d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, HWND(window), flags, &m_presentParams,
                                   &m_device))
        || !m_device)
        return fail(-4);
    if (FAILED(D3DXCreateLine(m_device, &m_line)) || !m_line)
        return fail(-5);
    m_line->SetAntialias(TRUE);
    if (FAILED(m_device->CreateOffscreenPlainSurface(UINT(width), UINT(height), layout == 1 ? D3DFMT_YV12 : D3DFMT_NV12,
                                                     D3DPOOL_DEFAULT, &m_surface, nullptr))
        || !m_surface)
        return fail(-6);
    m_window = window;
    m_surfaceWidth = width;
    m_surfaceHeight = height;
    m_surfaceLayout = layout;
    setDestRect(0, 0, width, height);
    m_created = true;
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000, 1.0f, 0);
    return 0;
}

void D3DRender2::releaseObjects()
{
    if (m_line)
        m_line->Release();
    if (m_surface)
        m_surface->Release();
    if (m_device)
        m_device->Release();
    if (m_d3d)
        m_d3d->Release();
    m_line = nullptr;
    m_surface = nullptr;
    m_device = nullptr;
    m_d3d = nullptr;
}

int D3DRender2::releaseDevice()
{
    QMutexLocker lock(&m_deviceLock);
    releaseObjects();
    m_surfaceWidth = m_surfaceHeight = 0;
    m_created = false;
    return 0;
}

QImage D3DRender2::surfaceImage()
{
    QMutexLocker lock(&m_deviceLock);
    IDirect3DSurface9 *bb = nullptr;
    if (!m_device || m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb) != S_OK)
        return QImage();
    QImage copy;
    D3DSURFACE_DESC desc{};
    D3DLOCKED_RECT lr{};
    if (bb->GetDesc(&desc) == S_OK && bb->LockRect(&lr, nullptr, 0) == S_OK) {
        copy = QImage(static_cast<const uchar *>(lr.pBits), int(desc.Width), int(desc.Height), lr.Pitch,
                      QImage::Format_RGB32)
                   .copy();
        bb->UnlockRect();
    }
    bb->Release();
    return copy;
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
        initDevice(m_window ? m_window : WId(m_ownWindow), w, h, layout);
    if (!m_created || !m_surface)
        return -4;
    m_lastFrameMs = QDateTime::currentMSecsSinceEpoch();
    calcDestRect(m_lastSize.width(), m_lastSize.height(), m_mode);

    D3DLOCKED_RECT locked{};
    HRESULT hr = m_surface->LockRect(&locked, nullptr, D3DLOCK_DONOTWAIT);
    for (int i = 0; i < 10 && hr != S_OK; ++i)
        hr = m_surface->LockRect(&locked, nullptr, D3DLOCK_DONOTWAIT);
    if (hr != S_OK) {
        if (++m_lockFailCount > m_lockFailLimit) {
            releaseDevice();
            m_lockFailLimit += 50;
            m_lockFailCount = 0;
        }
        return -3;
    }
    auto *bits = static_cast<uint8_t *>(locked.pBits);
    const int p = locked.Pitch;
    const int *L = frame->nLinesize;
    // Rows of the frame's width, each read at its plane's stride; a plane whose rows are
    // shorter than that would be read past its end.
    auto rows = [&](uint8_t *dst, int pitch, const uint8_t *src, int stride, int count, int len) {
        for (int r = 0; r < count; ++r)
            std::memcpy(dst + size_t(r) * pitch, src + size_t(r) * stride, size_t(len));
    };
    if (layout == 1) {
        if (!frame->pData[1] || !frame->pData[2] || L[0] < w || L[1] < w / 2 || L[2] < w / 2) {
            m_surface->UnlockRect();
            return -4;
        }
        uint8_t *vOut = bits + size_t(h) * p;
        uint8_t *uOut = vOut + size_t(h / 2) * (p / 2);
        rows(bits, p, frame->pData[0], L[0], h, w);
        rows(vOut, p / 2, frame->pData[2], L[2], h / 2, w / 2);
        rows(uOut, p / 2, frame->pData[1], L[1], h / 2, w / 2);
    } else {
        // The two-plane surface holds luma and one chroma plane: further planes of the frame
        // would be written past its end.
        for (int n = 0; n < 2 && frame->pData[n] && L[n] >= w; ++n)
            rows(bits + size_t(n) * h * p, p, frame->pData[n], L[n], n == 0 ? h : h / 2, w);
    }
    m_surface->UnlockRect();
    if (!m_device)
        return -4;

    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000, 1.0f, 0);
    m_device->BeginScene();
    IDirect3DSurface9 *backBuffer = nullptr;
    m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
    const RECT dest{m_left, m_top, m_right, m_bottom};
    if (backBuffer)
        m_device->StretchRect(m_surface, nullptr, backBuffer, &dest, D3DTEXF_LINEAR);
    drawBorder(m_lastSize.width(), m_lastSize.height());
    m_device->EndScene();
    hr = m_device->Present(nullptr, nullptr, 0, nullptr);
    if (backBuffer)
        backBuffer->Release();
    if (hr == D3DERR_DEVICELOST) {
        if (++m_presentFailCount > 125) {
            releaseDevice();
            m_presentFailCount = 0;
        }
        return -5;
    }
    m_presentFailCount = 0;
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
    if (!m_line || w <= 0 || h <= 0 || width <= 0 || height <= 0)
        return;
    // About one widget pixel wide, in back-buffer pixels.
    m_line->SetWidth(float(qMax(double(w) / width, double(h) / height)));
    const D3DXVECTOR2 points[5] = {{1, 1}, {w - 2.0f, 1}, {w - 2.0f, h - 2.0f}, {1, h - 2.0f}, {1, 1}};
    m_line->Begin();
    m_line->Draw(points, 5, m_checked ? 0xff00ff00 : 0xff000000);
    m_line->End();
}

void D3DRender2::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (m_paused && m_pausePictureSent && !m_pausePicture.isNull()) {
        d3d9PaintWindow(m_ownWindow, nullptr);
        p.drawPixmap(rect(), m_pausePicture);
        return;
    }
    // What the device presented, composed at this widget's size by the Direct3D layer.
    d3d9PaintWindow(m_ownWindow, m_created && m_hasFrame ? &p : nullptr);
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
    if (m_device) {
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000, 1.0f, 0);
        m_device->Present(nullptr, nullptr, 0, nullptr);
    }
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
