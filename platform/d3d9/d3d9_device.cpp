#include "d3d9_device.h"

#include "d3d9_registry.h"

#include <QMutexLocker>

#include <climits>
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
    if (m_memory)
        m_device->Release();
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
        m_device->settleClearLocked();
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

void Device::settleClear()
{
    if (!m_clearPending)
        return;
    m_clearPending = false;
    m_backBuffer.fill(m_clearPixel);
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
        m_clearPending = true;
        m_clearPixel = pixel;
        return S_OK;
    }
    settleClear();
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

    QMutexLocker lock(&m_lock);
    if (!src->beginRead())
        return D3DERR_INVALIDCALL;   // still locked by its writer
    const int p = src->pitch();
    const int h = sh;
    uint8_t *base = src->bits();
    const uint8_t *planes[4] = {nullptr, nullptr, nullptr, nullptr};
    int strides[4] = {0, 0, 0, 0};
    AVPixelFormat format;
    const size_t cy = size_t(s.top / 2);
    if (src->format() == D3DFMT_YV12) {
        format = AV_PIX_FMT_YUV420P;
        const size_t vOffset = size_t(p) * h;
        const size_t uOffset = vOffset + size_t(p / 2) * size_t(h / 2);
        planes[0] = base + size_t(s.top) * p + s.left;
        planes[1] = base + uOffset + cy * (p / 2) + s.left / 2;
        planes[2] = base + vOffset + cy * (p / 2) + s.left / 2;
        strides[0] = p;
        strides[1] = strides[2] = p / 2;
    } else {
        format = AV_PIX_FMT_NV12;
        planes[0] = base + size_t(s.top) * p + s.left;
        planes[1] = base + size_t(p) * h + cy * p + s.left;
        strides[0] = strides[1] = p;
    }
    const int cw = s.right - s.left, ch = s.bottom - s.top;
    const int dw = d.right - d.left, dh = d.bottom - d.top;
    auto fill = [&](int l, int t, int r, int b) {
        for (int y = t; y < b; ++y) {
            auto *row = reinterpret_cast<uint32_t *>(m_backBuffer.scanLine(y));
            std::fill(row + l, row + r, m_clearPixel);
        }
    };
    const bool clearing = m_clearPending;
    if (clearing) {
        // Only what the copy leaves uncovered is filled.
        m_clearPending = false;
        const int bw = m_backBuffer.width(), bh = m_backBuffer.height();
        fill(0, 0, bw, d.top);
        fill(0, d.bottom, bw, bh);
        fill(0, d.top, d.left, d.bottom);
        fill(d.right, d.top, bw, d.bottom);
    }
    const int flags = filter == D3DTEXF_POINT || filter == D3DTEXF_NONE ? SWS_POINT : SWS_BILINEAR;
    m_stretch = sws_getCachedContext(m_stretch, cw, ch, format, dw, dh, AV_PIX_FMT_BGRA, flags, nullptr,
                                     nullptr, nullptr);
    HRESULT result = D3DERR_INVALIDCALL;
    // A rectangle short of the right edge is converted aside first, so that the overrun of
    // its rows never paints over the pixels beside it.
    const bool direct = d.right == m_backBuffer.width();
    if (!direct && m_stretchAside.size() != QSize(dw, dh))
        m_stretchAside = paddedImage(dw, dh);
    if (m_stretch && (direct || !m_stretchAside.isNull())) {
        QImage &target = direct ? m_backBuffer : m_stretchAside;
        uint8_t *out[4] = {direct ? m_backBuffer.bits() + size_t(d.top) * m_backBuffer.bytesPerLine()
                                        + size_t(d.left) * 4
                                  : m_stretchAside.bits(),
                           nullptr, nullptr, nullptr};
        int outStride[4] = {int(target.bytesPerLine()), 0, 0, 0};
        if (sws_scale(m_stretch, planes, strides, 0, ch, out, outStride) > 0)
            result = S_OK;
        if (result == S_OK && !direct)
            for (int y = 0; y < dh; ++y)
                std::memcpy(m_backBuffer.scanLine(d.top + y) + size_t(d.left) * 4, m_stretchAside.constScanLine(y),
                            size_t(dw) * 4);
    }
    // A failed copy leaves the rectangle as the clear made it.
    if (result != S_OK && clearing)
        fill(d.left, d.top, d.right, d.bottom);
    src->endRead();
    return result;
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
    settleClear();
    const int bw = m_backBuffer.width(), bh = m_backBuffer.height();
    RECT s = sourceRect ? *sourceRect : RECT{0, 0, bw, bh};
    if (!rectInside(s, bw, bh))
        return D3DERR_INVALIDCALL;
    // A picture a paint still holds is left to it: writing would copy it without padding.
    if (m_composed.size() != size || !m_composed.isDetached())
        m_composed = paddedImage(size.width(), size.height());
    if (m_composed.isNull())
        return E_OUTOFMEMORY;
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
