#include "pane_surface.h"

#include "movira.h"
#include "paint_tick.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <QMutexLocker>

#include <climits>
#include <utility>

PanePictureBuffer::~PanePictureBuffer()
{
    sws_freeContext(m_scaler);
}

void PanePictureBuffer::setTargetSize(QSize size)
{
    m_targetWidth.store(std::max(0, size.width()), std::memory_order_relaxed);
    m_targetHeight.store(std::max(0, size.height()), std::memory_order_relaxed);
}

// libswscale writes whole blocks of pixels, so a row may run past its last pixel: each
// row ends in 64 bytes or more of padding and one spare row follows the picture.
void PanePictureBuffer::fit(Picture &p, QSize size)
{
    if (p.image.size() == size)
        return;
    const size_t stride = ((size_t(size.width()) * 4 + 63) & ~size_t(63)) + 64;
    const size_t bytes = stride * (size_t(size.height()) + 1) + 64;
    if (stride > size_t(INT_MAX) || bytes > size_t(INT_MAX)) {
        p.pixels.clear();
        p.first = nullptr;
        p.image = QImage();
        return;
    }
    p.pixels.assign(bytes, 0);
    // the first row on a 64-byte boundary, for the scaler's vector stores
    const size_t skew = (64 - reinterpret_cast<uintptr_t>(p.pixels.data()) % 64) % 64;
    p.first = p.pixels.data() + skew;
    p.image = QImage(p.first, size.width(), size.height(), int(stride), QImage::Format_RGB32);
}

void PanePictureBuffer::swapPictures(Picture &a, Picture &b)
{
    // the images point into their own pixel vectors, which move with them
    std::swap(a.pixels, b.pixels);
    std::swap(a.first, b.first);
    std::swap(a.image, b.image);
    std::swap(a.source, b.source);
    std::swap(a.stamp, b.stamp);
}

PanePictureBuffer::Handed PanePictureBuffer::scale(const FRAME_INFO *frame, int planar, int stamp, bool queue)
{
    const int tw = m_targetWidth.load(std::memory_order_relaxed);
    const int th = m_targetHeight.load(std::memory_order_relaxed);
    if (!frame || tw <= 0 || th <= 0)
        return Handed::Failed;
    const int w = frame->nWidth, h = frame->nHeight;
    const int l0 = frame->nLinesize[0], l1 = frame->nLinesize[1], l2 = frame->nLinesize[2];
    const bool threePlanes = planar == 1;
    if (w <= 0 || h <= 0 || !frame->pData[0] || !frame->pData[1] || (threePlanes && !frame->pData[2]) || l0 < w
        || (threePlanes ? (l1 < (w + 1) / 2 || l2 < (w + 1) / 2) : l1 < w))
        return Handed::Failed;

    const AVPixelFormat format = threePlanes ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_NV12;
    // Two-tap filtering, as the GL pane's linear texture sampling draws a larger picture.
    SwsContext *ctx = sws_getCachedContext(m_scaler, w, h, format, tw, th, AV_PIX_FMT_BGRA, SWS_FAST_BILINEAR,
                                           nullptr, nullptr, nullptr);
    if (!ctx)
        return Handed::Failed;
    const int key[5] = {w, h, int(format), tw, th};
    if (ctx != m_scaler || !std::equal(key, key + 5, m_scalerKey)) {
        // full-range BT.601, the conversion of the GL pane's shader
        const int *coefficients = sws_getCoefficients(SWS_CS_ITU601);
        sws_setColorspaceDetails(ctx, coefficients, 1, coefficients, 1, 0, 1 << 16, 1 << 16);
        std::copy(key, key + 5, m_scalerKey);
    }
    m_scaler = ctx;

    fit(m_back, QSize(tw, th));
    if (m_back.image.isNull())
        return Handed::Failed;
    const uint8_t *const planes[4] = {frame->pData[0], frame->pData[1], threePlanes ? frame->pData[2] : nullptr,
                                      nullptr};
    const int strides[4] = {l0, l1, threePlanes ? l2 : 0, 0};
    // written through the buffer itself: the image is only a view, and a view a paint
    // still shared would be copied (without padding) by a write through it
    uint8_t *const out[4] = {m_back.first, nullptr, nullptr, nullptr};
    const int outStrides[4] = {int(m_back.image.bytesPerLine()), 0, 0, 0};
    if (sws_scale(ctx, planes, strides, 0, h, out, outStrides) <= 0)
        return Handed::Failed;
    m_back.source = QSize(w, h);
    m_back.stamp = stamp;

    QMutexLocker lock(&m_lock);
    if (!m_readyNew) {
        swapPictures(m_back, m_ready);
        m_readyNew = true;
        return Handed::Next;
    }
    if (m_queuedNew) {
        // the oldest waiting gives way, so a late paint still shows the newest two
        swapPictures(m_ready, m_queued);
        swapPictures(m_back, m_queued);
        return Handed::Replaced;
    }
    if (queue) {
        swapPictures(m_back, m_queued);
        m_queuedNew = true;
        return Handed::Queued;
    }
    swapPictures(m_back, m_ready);
    return Handed::Replaced;
}

int PanePictureBuffer::takeNext()
{
    QMutexLocker lock(&m_lock);
    if (!m_readyNew)
        return 0;
    swapPictures(m_ready, m_front);
    m_readyNew = m_queuedNew;
    if (m_queuedNew)
        swapPictures(m_queued, m_ready);
    m_queuedNew = false;
    return m_readyNew ? 2 : 1;
}

void PanePictureBuffer::clear()
{
    QMutexLocker lock(&m_lock);
    m_readyNew = false;
    m_queuedNew = false;
    m_front.image = QImage();
    m_front.pixels.clear();
    m_front.first = nullptr;
    m_front.source = QSize();
}

PaneSurface::PaneSurface(QWidget *pane, PaintFunction paint)
    : QWidget(pane), m_paint(std::move(paint))
{
    setObjectName(QStringLiteral("paneSurface"));
    // A window of its own is flushed alone; its parent is not made native (that would
    // compose the pane through GL again).
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // clicks, the wheel, menus and drops go on to the pane, which handles them
    setFocusPolicy(Qt::NoFocus);
}

PaneSurface::~PaneSurface()
{
    PaintTick::forget(this);
}

void PaneSurface::paintEvent(QPaintEvent *event)
{
    if (m_paint)
        m_paint(event);
}
