#include "d3d9_device.h"

#include "d3d9_registry.h"

#include <QColor>
#include <QMutexLocker>
#include <QPainter>
#include <QPen>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <new>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace d3d9 {

namespace {

// Luma rows are 16-byte aligned, so chroma rows (half of it) stay even.
int yuvPitch(UINT width)
{
    return int((width + 15u) & ~15u);
}

// Bytes of a YUV surface: luma, h/2 chroma rows at the layout's offsets, and one more
// chroma row for odd heights, which the conversion reads as (h + 1) / 2 rows.
size_t yuvBytes(int pitch, UINT height)
{
    return size_t(pitch) * height + size_t(pitch) * ((height + 1) / 2) + size_t(pitch);
}

uint32_t opaque(D3DCOLOR c)
{
    return 0xff000000u | (c & 0x00ffffffu);
}

void freeBuffer(void *data)
{
    std::free(data);
}

// Each byte of a and b mixed, weight w of 256 for b: red and blue, then alpha and green,
// as two 16-bit lanes at once.
inline uint32_t mix(uint32_t a, uint32_t b, uint32_t w)
{
    const uint32_t v = 256 - w;
    const uint32_t rb = (((a & 0xff00ffu) * v + (b & 0xff00ffu) * w) >> 8) & 0xff00ffu;
    const uint32_t ag = (((a >> 8) & 0xff00ffu) * v + ((b >> 8) & 0xff00ffu) * w) & 0xff00ff00u;
    return rb | ag;
}

// Bilinear stretch of 32-bit pixels with pixel centres mapped onto each other: four
// source pixels per destination pixel, as a present's linear stretch samples them.
void stretchBilinear(const uint8_t *src, int srcStride, int sw, int sh, uint8_t *dst, int dstStride, int dw, int dh,
                     std::vector<int> *columns, std::vector<uint32_t> *columnWeights)
{
    auto step = [](int from, int to) { return (int64_t(from) << 16) / to; };
    const int64_t xStep = step(sw, dw), yStep = step(sh, dh);
    columns->resize(size_t(dw));
    columnWeights->resize(size_t(dw));
    for (int x = 0; x < dw; ++x) {
        int64_t fx = (int64_t(x) * xStep) + xStep / 2 - 0x8000;
        if (fx < 0)
            fx = 0;
        int ix = int(fx >> 16);
        uint32_t wx = uint32_t((fx >> 8) & 0xff);
        if (ix >= sw - 1) {
            ix = sw - 1;
            wx = 0;
        }
        (*columns)[size_t(x)] = ix;
        (*columnWeights)[size_t(x)] = wx;
    }
    for (int y = 0; y < dh; ++y) {
        int64_t fy = (int64_t(y) * yStep) + yStep / 2 - 0x8000;
        if (fy < 0)
            fy = 0;
        int iy = int(fy >> 16);
        uint32_t wy = uint32_t((fy >> 8) & 0xff);
        if (iy >= sh - 1) {
            iy = sh - 1;
            wy = 0;
        }
        const auto *r0 = reinterpret_cast<const uint32_t *>(src + size_t(iy) * srcStride);
        const auto *r1 = reinterpret_cast<const uint32_t *>(src + size_t(std::min(iy + 1, sh - 1)) * srcStride);
        auto *out = reinterpret_cast<uint32_t *>(dst + size_t(y) * dstStride);
        for (int x = 0; x < dw; ++x) {
            const int ix = (*columns)[size_t(x)];
            const int ix1 = std::min(ix + 1, sw - 1);
            const uint32_t wx = (*columnWeights)[size_t(x)];
            const uint32_t top = mix(r0[ix], r0[ix1], wx);
            const uint32_t bottom = mix(r1[ix], r1[ix1], wx);
            out[x] = mix(top, bottom, wy) | 0xff000000u;
        }
    }
}

} // namespace

// libswscale writes whole blocks of pixels: a row may run a few pixels past its end.
// Each row therefore ends in 16 pixels or more of padding, and one more row follows the
// last one, so a conversion that ends at the right edge never reaches a neighbour.
QImage paddedImage(int width, int height)
{
    if (width <= 0 || height <= 0)
        return QImage();
    const size_t bpl = ((size_t(width) * 4 + 63) & ~size_t(63)) + 64;
    const size_t bytes = bpl * (size_t(height) + 1);
    if (bpl > size_t(INT_MAX) || bytes > size_t(INT_MAX))
        return QImage();
    void *data = std::aligned_alloc(64, bytes);
    if (!data)
        return QImage();
    return QImage(static_cast<uchar *>(data), width, height, int(bpl), QImage::Format_RGB32, freeBuffer, data);
}

namespace {

} // namespace

bool rectInside(const RECT &r, int w, int h)
{
    return r.left >= 0 && r.top >= 0 && r.right <= w && r.bottom <= h && r.left < r.right && r.top < r.bottom;
}

// ---------------------------------------------------------------------------------------
// Surface

Surface::Surface(Device *device, D3DFORMAT format, UINT width, UINT height)
    : m_device(device), m_format(format), m_width(width), m_height(height), m_pitch(yuvPitch(width))
{
    const size_t bytes = yuvBytes(m_pitch, height);
    m_memory.reset(new (std::nothrow) uint8_t[bytes]);
    if (!m_memory)
        return;
    // Black until the first upload (real surfaces start undefined).
    const size_t luma = size_t(m_pitch) * height;
    std::memset(m_memory.get(), 16, luma);
    std::memset(m_memory.get() + luma, 128, bytes - luma);
    m_device->AddRef();
}

Surface::Surface(Device *device, QImage *backBuffer, D3DFORMAT format)
    : m_device(device), m_backBuffer(backBuffer), m_format(format), m_width(UINT(backBuffer->width())),
      m_height(UINT(backBuffer->height())), m_pitch(int(backBuffer->bytesPerLine()))
{
}

Surface::~Surface()
{
    if (m_memory) {
        m_device->sourceWillChange(this);
        m_device->Release();
    }
}

bool Surface::isLocked()
{
    QMutexLocker lock(&m_stateLock);
    return m_locked;
}

uint8_t *Surface::bits() const
{
    return m_backBuffer ? m_backBuffer->bits() : m_memory.get();
}

ULONG Surface::AddRef()
{
    if (m_backBuffer)
        return m_device->AddRef();
    return ++m_refs;
}

ULONG Surface::Release()
{
    if (m_backBuffer)
        return m_device->Release();
    const ULONG left = --m_refs;
    if (left == 0)
        delete this;
    return left;
}

HRESULT Surface::GetDevice(IDirect3DDevice9 **device)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    m_device->AddRef();
    *device = m_device;
    return S_OK;
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC *desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    *desc = D3DSURFACE_DESC{};
    desc->Format = m_format;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Usage = m_backBuffer ? D3DUSAGE_RENDERTARGET : 0;
    desc->Pool = D3DPOOL_DEFAULT;
    desc->Width = m_width;
    desc->Height = m_height;
    return S_OK;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT *locked, const RECT *rect, DWORD flags)
{
    if (!locked)
        return D3DERR_INVALIDCALL;
    locked->pBits = nullptr;
    locked->Pitch = 0;
    WindowSwitches switches;
    if (windowSwitches(m_device->window(), &switches) && switches.lockFailing)
        return D3DERR_WASSTILLDRAWING;
    // Parts of a YUV surface cannot be addressed by one pointer and pitch.
    if (rect && (!m_backBuffer || !rectInside(*rect, int(m_width), int(m_height))))
        return D3DERR_INVALIDCALL;
    // A frame still waiting to be drawn from this surface is drawn (or, once presented,
    // dropped) before the surface can change.
    if (!m_backBuffer && !isLocked())
        m_device->sourceWillChange(this);
    {
        QMutexLocker lock(&m_stateLock);
        if (m_locked)
            return D3DERR_INVALIDCALL;
        while (m_readers > 0) {
            if (flags & D3DLOCK_DONOTWAIT)
                return D3DERR_WASSTILLDRAWING;
            m_readDone.wait(&m_stateLock);
        }
        m_locked = true;
    }
    if (m_backBuffer)
        m_device->settleLocked();
    uint8_t *p = bits();
    if (rect)
        p += size_t(rect->top) * m_pitch + size_t(rect->left) * 4;
    locked->pBits = p;
    locked->Pitch = m_pitch;
    return S_OK;
}

HRESULT Surface::UnlockRect()
{
    QMutexLocker lock(&m_stateLock);
    if (!m_locked)
        return D3DERR_INVALIDCALL;
    m_locked = false;
    return S_OK;
}

bool Surface::beginRead()
{
    QMutexLocker lock(&m_stateLock);
    if (m_locked)
        return false;
    ++m_readers;
    return true;
}

void Surface::endRead()
{
    QMutexLocker lock(&m_stateLock);
    if (--m_readers == 0)
        m_readDone.wakeAll();
}

// ---------------------------------------------------------------------------------------
// Device

Device::Device(Direct3D *owner, HWND window, const D3DDEVICE_CREATION_PARAMETERS &creation,
               const D3DPRESENT_PARAMETERS &params)
    : m_owner(owner), m_window(window), m_creation(creation), m_params(params)
{
    m_owner->AddRef();
    m_backBuffer = paddedImage(int(params.BackBufferWidth), int(params.BackBufferHeight));
    if (m_backBuffer.isNull())
        return;
    m_backBuffer.fill(0xff000000u);
    m_backSurface.reset(new Surface(this, &m_backBuffer, params.BackBufferFormat));
}

Device::~Device()
{
    m_backSurface.reset();
    sws_freeContext(m_stretch);
    sws_freeContext(m_presentStretch);
    m_owner->Release();
}

ULONG Device::AddRef()
{
    return ++m_refs;
}

ULONG Device::Release()
{
    const ULONG left = --m_refs;
    if (left == 0)
        delete this;
    return left;
}

HRESULT Device::TestCooperativeLevel()
{
    WindowSwitches switches;
    if (windowSwitches(m_window, &switches))
        return switches.cooperativeLevel;
    return S_OK;
}

HRESULT Device::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS *params)
{
    if (!params)
        return D3DERR_INVALIDCALL;
    *params = m_creation;
    return S_OK;
}

HRESULT Device::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL,
                                            IDirect3DSurface9 **surface, void **sharedHandle)
{
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (sharedHandle)
        return D3DERR_INVALIDCALL;   // no sharing between devices here
    if (format != D3DFMT_YV12 && format != D3DFMT_NV12)
        return D3DERR_INVALIDCALL;
    if (width == 0 || height == 0 || width > kMaxSize || height > kMaxSize)
        return D3DERR_INVALIDCALL;
    auto *s = new (std::nothrow) Surface(this, format, width, height);
    if (!s)
        return E_OUTOFMEMORY;
    if (!s->allocated()) {
        delete s;
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *surface = s;
    return S_OK;
}

void Device::settle()
{
    if (m_deferred) {
        m_deferred = false;
        // Needs the source as it was: every change of it comes through sourceWillChange.
        stretchInto(m_op.source, m_op.s, m_backBuffer, m_op.d, m_op.filter, &m_stretch, &m_stretchAside);
        QPainter painter(&m_backBuffer);
        painter.translate(0.5, 0.5);   // Direct3D's pixel centres lie on whole coordinates
        for (const LineOp &l : m_lines)
            paintLine(&painter, l);
        m_lines.clear();
    }
    if (!m_clearPending)
        return;
    m_clearPending = false;
    m_backBuffer.fill(m_clearPixel);
}

void Device::sourceWillChange(Surface *surface)
{
    QMutexLocker lock(&m_lock);
    if (!m_deferred || m_op.source != surface)
        return;
    if (m_presented) {
        // Presented with a discarding swap: the back buffer is undefined from then on.
        m_deferred = false;
        m_lines.clear();
        return;
    }
    settle();
}

void Device::paintLine(QPainter *painter, const LineOp &line)
{
    painter->setRenderHint(QPainter::Antialiasing, line.antialias);
    painter->setPen(QPen(QColor::fromRgba(line.color), qreal(line.width), Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter->drawPolyline(line.points.constData(), line.points.size());
}

HRESULT Device::drawLine(const D3DXVECTOR2 *vertices, DWORD count, float width, bool antialias, D3DCOLOR color)
{
    LineOp line;
    line.points.resize(int(count));
    for (DWORD i = 0; i < count; ++i)
        line.points[int(i)] = QPointF(vertices[i].x, vertices[i].y);
    line.width = width;
    line.antialias = antialias;
    line.color = color;
    QMutexLocker lock(&m_lock);
    if (m_deferred && !m_presented) {
        m_lines.push_back(std::move(line));
        return S_OK;
    }
    settle();
    QPainter painter(&m_backBuffer);
    if (!painter.isActive())
        return D3DERR_INVALIDCALL;
    painter.translate(0.5, 0.5);   // Direct3D's pixel centres lie on whole coordinates
    paintLine(&painter, line);
    return S_OK;
}

HRESULT Device::Clear(DWORD count, const RECT *rects, DWORD flags, D3DCOLOR color, float, DWORD)
{
    if (count > 0 && !rects)
        return D3DERR_INVALIDCALL;
    if (!(flags & D3DCLEAR_TARGET))
        return S_OK;   // no depth or stencil buffer to clear
    QMutexLocker lock(&m_lock);
    const uint32_t pixel = opaque(color);
    if (count == 0) {
        // Whatever waited is covered by the clear.
        m_deferred = false;
        m_lines.clear();
        m_clearPending = true;
        m_clearPixel = pixel;
        return S_OK;
    }
    settle();
    const int w = m_backBuffer.width(), h = m_backBuffer.height();
    for (DWORD i = 0; i < count; ++i) {
        const RECT &r = rects[i];
        const int l = qMax(0, r.left), t = qMax(0, r.top), rr = qMin(w, r.right), b = qMin(h, r.bottom);
        for (int y = t; y < b; ++y) {
            auto *row = reinterpret_cast<uint32_t *>(m_backBuffer.scanLine(y));
            for (int x = l; x < rr; ++x)
                row[x] = pixel;
        }
    }
    return S_OK;
}

HRESULT Device::BeginScene()
{
    QMutexLocker lock(&m_lock);
    if (m_inScene)
        return D3DERR_INVALIDCALL;
    m_inScene = true;
    return S_OK;
}

HRESULT Device::EndScene()
{
    QMutexLocker lock(&m_lock);
    if (!m_inScene)
        return D3DERR_INVALIDCALL;
    m_inScene = false;
    return S_OK;
}

HRESULT Device::GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE, IDirect3DSurface9 **surface)
{
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (swapChain != 0 || backBuffer != 0 || !m_backSurface)
        return D3DERR_INVALIDCALL;
    m_backSurface->AddRef();
    *surface = m_backSurface.get();
    return S_OK;
}

HRESULT Device::StretchRect(IDirect3DSurface9 *source, const RECT *sourceRect, IDirect3DSurface9 *dest,
                            const RECT *destRect, D3DTEXTUREFILTERTYPE filter)
{
    auto *src = dynamic_cast<Surface *>(source);
    auto *dst = dynamic_cast<Surface *>(dest);
    // Only the road the renderers take: a YUV surface of this device into its back buffer.
    if (!src || !dst || src->device() != this || dst != m_backSurface.get() || src->isBackBuffer())
        return D3DERR_INVALIDCALL;
    const int sw = int(src->width()), sh = int(src->height());
    RECT s = sourceRect ? *sourceRect : RECT{0, 0, sw, sh};
    RECT d = destRect ? *destRect : RECT{0, 0, m_backBuffer.width(), m_backBuffer.height()};
    if (!rectInside(s, sw, sh) || !rectInside(d, m_backBuffer.width(), m_backBuffer.height()))
        return D3DERR_INVALIDCALL;
    // Chroma is sampled per 2 x 2 block: a part starts on an even pixel.
    s.left &= ~1;
    s.top &= ~1;
    if (src->isLocked())
        return D3DERR_INVALIDCALL;   // still locked by its writer

    QMutexLocker lock(&m_lock);
    // The usual frame (a whole clear, one stretch, lines, a present) is kept as it was
    // asked for and drawn by the present straight at the window's size: the back buffer
    // is only filled when someone reads it.
    if (m_clearPending && !m_deferred && m_params.SwapEffect == D3DSWAPEFFECT_DISCARD) {
        m_op = {src, s, d, filter};
        m_deferred = true;
        m_presented = false;
        return S_OK;
    }
    settle();
    return stretchInto(src, s, m_backBuffer, d, filter, &m_stretch, &m_stretchAside) ? S_OK : D3DERR_INVALIDCALL;
}

bool Device::stretchInto(Surface *src, RECT s, QImage &target, RECT d, D3DTEXTUREFILTERTYPE filter, SwsContext **ctx,
                         QImage *aside)
{
    auto fill = [&](int l, int t, int r, int b) {
        for (int y = t; y < b; ++y) {
            auto *row = reinterpret_cast<uint32_t *>(target.scanLine(y));
            std::fill(row + l, row + r, m_clearPixel);
        }
    };
    // A pending whole clear: only what the copy leaves uncovered is filled.
    const bool clearing = m_clearPending && &target == &m_backBuffer;
    if (clearing) {
        m_clearPending = false;
        const int bw = target.width(), bh = target.height();
        fill(0, 0, bw, d.top);
        fill(0, d.bottom, bw, bh);
        fill(0, d.top, d.left, d.bottom);
        fill(d.right, d.top, bw, d.bottom);
    }
    if (!src->beginRead()) {
        if (clearing)
            fill(d.left, d.top, d.right, d.bottom);
        return false;
    }
    const int sh = int(src->height());
    const int p = src->pitch();
    uint8_t *base = src->bits();
    const uint8_t *planes[4] = {nullptr, nullptr, nullptr, nullptr};
    int strides[4] = {0, 0, 0, 0};
    AVPixelFormat format;
    const size_t cy = size_t(s.top / 2);
    if (src->format() == D3DFMT_YV12) {
        format = AV_PIX_FMT_YUV420P;
        const size_t vOffset = size_t(p) * sh;
        const size_t uOffset = vOffset + size_t(p / 2) * size_t(sh / 2);
        planes[0] = base + size_t(s.top) * p + s.left;
        planes[1] = base + uOffset + cy * (p / 2) + s.left / 2;
        planes[2] = base + vOffset + cy * (p / 2) + s.left / 2;
        strides[0] = p;
        strides[1] = strides[2] = p / 2;
    } else {
        format = AV_PIX_FMT_NV12;
        planes[0] = base + size_t(s.top) * p + s.left;
        planes[1] = base + size_t(p) * sh + cy * p + s.left;
        strides[0] = strides[1] = p;
    }
    const int cw = s.right - s.left, ch = s.bottom - s.top;
    const int dw = d.right - d.left, dh = d.bottom - d.top;
    int flags = filter == D3DTEXF_POINT || filter == D3DTEXF_NONE ? SWS_POINT : SWS_BILINEAR;
    // Scaled, the plain rounding is a few levels off; unscaled it is exact and accurate
    // rounding would leave the fast converter.
    if (cw != dw || ch != dh)
        flags |= SWS_ACCURATE_RND;
    *ctx = sws_getCachedContext(*ctx, cw, ch, format, dw, dh, AV_PIX_FMT_BGRA, flags, nullptr, nullptr, nullptr);
    bool done = false;
    // A rectangle short of the right edge is converted aside first, so that the overrun of
    // its rows never paints over the pixels beside it.
    const bool direct = d.right == target.width();
    if (!direct && aside->size() != QSize(dw, dh))
        *aside = paddedImage(dw, dh);
    if (*ctx && (direct || !aside->isNull())) {
        QImage &into = direct ? target : *aside;
        uint8_t *out[4] = {direct ? target.bits() + size_t(d.top) * target.bytesPerLine() + size_t(d.left) * 4
                                  : aside->bits(),
                           nullptr, nullptr, nullptr};
        int outStride[4] = {int(into.bytesPerLine()), 0, 0, 0};
        done = sws_scale(*ctx, planes, strides, 0, ch, out, outStride) > 0;
        if (done && !direct)
            for (int y = 0; y < dh; ++y)
                std::memcpy(target.scanLine(d.top + y) + size_t(d.left) * 4, aside->constScanLine(y), size_t(dw) * 4);
    }
    src->endRead();
    // A failed copy leaves the rectangle as the clear made it.
    if (!done && clearing)
        fill(d.left, d.top, d.right, d.bottom);
    return done;
}

void Device::composeDeferred(const QSize &size)
{
    // The frame as the back buffer would hold it, scaled to the window: the clear, the
    // picture converted and scaled in one pass, the lines through the same mapping.
    const double sx = double(size.width()) / m_backBuffer.width();
    const double sy = double(size.height()) / m_backBuffer.height();
    m_composed.fill(m_clearPixel);
    const RECT d{int(std::lround(m_op.d.left * sx)), int(std::lround(m_op.d.top * sy)),
                 int(std::lround(m_op.d.right * sx)), int(std::lround(m_op.d.bottom * sy))};
    if (d.left < d.right && d.top < d.bottom)
        stretchInto(m_op.source, m_op.s, m_composed, d, m_op.filter, &m_presentStretch, &m_presentAside);
    if (m_lines.empty())
        return;
    QPainter painter(&m_composed);
    painter.scale(sx, sy);
    painter.translate(0.5, 0.5);   // Direct3D's pixel centres lie on whole coordinates
    for (const LineOp &l : m_lines)
        paintLine(&painter, l);
}

HRESULT Device::Present(const RECT *sourceRect, const RECT *destRect, HWND destWindowOverride,
                        const RGNDATA *dirtyRegion)
{
    if (destRect || dirtyRegion)
        return D3DERR_INVALIDCALL;
    WindowSwitches switches;
    if (windowSwitches(m_window, &switches) && switches.presentResult != S_OK)
        return switches.presentResult;
    const HWND target = destWindowOverride ? destWindowOverride : m_window;
    QSize size;
    if (!windowSize(target, &size))
        return D3DERR_INVALIDCALL;   // the window is gone
    if (size.isEmpty())
        return S_OK;                 // nothing to show it in

    QMutexLocker lock(&m_lock);
    const int bw = m_backBuffer.width(), bh = m_backBuffer.height();
    RECT s = sourceRect ? *sourceRect : RECT{0, 0, bw, bh};
    if (!rectInside(s, bw, bh))
        return D3DERR_INVALIDCALL;
    // A picture a paint still holds is left to it: writing would copy it without padding.
    if (m_composed.size() != size || !m_composed.isDetached())
        m_composed = paddedImage(size.width(), size.height());
    if (m_composed.isNull())
        return E_OUTOFMEMORY;
    if (m_deferred && !m_presented && !sourceRect) {
        composeDeferred(size);
        m_presented = true;
        return publish(target, &m_composed) ? S_OK : D3DERR_INVALIDCALL;
    }
    settle();
    const int sw = s.right - s.left, sh = s.bottom - s.top;
    const uint8_t *from = m_backBuffer.constBits() + size_t(s.top) * m_backBuffer.bytesPerLine() + size_t(s.left) * 4;
    if (sw == size.width() && sh == size.height()) {
        for (int y = 0; y < sh; ++y)
            std::memcpy(m_composed.scanLine(y), from + size_t(y) * m_backBuffer.bytesPerLine(), size_t(sw) * 4);
    } else {
        stretchBilinear(from, int(m_backBuffer.bytesPerLine()), sw, sh, m_composed.bits(),
                        int(m_composed.bytesPerLine()), size.width(), size.height(), &m_columns, &m_columnWeights);
    }
    if (!publish(target, &m_composed))
        return D3DERR_INVALIDCALL;
    return S_OK;
}

} // namespace d3d9
