#pragma once
// Inside the layer: the Direct3D object, devices, surfaces and the line drawer.

#include "d3d9.h"

#include <QImage>
#include <QPointF>
#include <QVector>
#include <QMutex>
#include <QWaitCondition>

#include <atomic>
#include <memory>
#include <vector>

struct SwsContext;
class QPainter;

namespace d3d9 {

constexpr UINT kMaxSize = 8192;   // larger surfaces and back buffers are refused

class Direct3D;
class Device;

class Surface final : public IDirect3DSurface9
{
public:
    // A YUV plain surface (owns its memory) or the device's back buffer (its references
    // are the device's).
    Surface(Device *device, D3DFORMAT format, UINT width, UINT height);
    Surface(Device *device, QImage *backBuffer, D3DFORMAT format);

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice9 **device) override;
    HRESULT GetDesc(D3DSURFACE_DESC *desc) override;
    HRESULT LockRect(D3DLOCKED_RECT *locked, const RECT *rect, DWORD flags) override;
    HRESULT UnlockRect() override;

    bool allocated() const { return m_memory != nullptr || m_backBuffer != nullptr; }
    bool isBackBuffer() const { return m_backBuffer != nullptr; }
    D3DFORMAT format() const { return m_format; }
    UINT width() const { return m_width; }
    UINT height() const { return m_height; }
    int pitch() const { return m_pitch; }
    uint8_t *bits() const;
    Device *device() const { return m_device; }

    // A stretch copy reads the surface between these; false while it is locked.
    bool isLocked();
    bool beginRead();
    void endRead();

    ~Surface() override;

private:
    std::atomic<ULONG> m_refs{1};
    Device *m_device;
    QImage *m_backBuffer = nullptr;
    D3DFORMAT m_format;
    UINT m_width;
    UINT m_height;
    int m_pitch = 0;
    std::unique_ptr<uint8_t[]> m_memory;
    QMutex m_stateLock;
    QWaitCondition m_readDone;
    bool m_locked = false;   // m_stateLock
    int m_readers = 0;       // m_stateLock
};

class Device final : public IDirect3DDevice9
{
public:
    Device(Direct3D *owner, HWND window, const D3DDEVICE_CREATION_PARAMETERS &creation,
           const D3DPRESENT_PARAMETERS &params);

    bool valid() const { return !m_backBuffer.isNull(); }
    HWND window() const { return m_window; }

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT TestCooperativeLevel() override;
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS *params) override;
    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9 **surface, void **sharedHandle) override;
    HRESULT Clear(DWORD count, const RECT *rects, DWORD flags, D3DCOLOR color, float z,
                  DWORD stencil) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type,
                          IDirect3DSurface9 **surface) override;
    HRESULT StretchRect(IDirect3DSurface9 *source, const RECT *sourceRect, IDirect3DSurface9 *dest,
                        const RECT *destRect, D3DTEXTUREFILTERTYPE filter) override;
    HRESULT Present(const RECT *sourceRect, const RECT *destRect, HWND destWindowOverride,
                    const RGNDATA *dirtyRegion) override;

    // A strip of the line drawer, in back-buffer pixels.
    HRESULT drawLine(const D3DXVECTOR2 *vertices, DWORD count, float width, bool antialias, D3DCOLOR color);
    // For a lock of the back buffer: what waits is drawn into it first.
    void settleLocked()
    {
        QMutexLocker lock(&m_lock);
        settle();
    }
    // The surface is about to be written or freed.
    void sourceWillChange(Surface *surface);

private:
    struct StretchOp {
        Surface *source;
        RECT s;
        RECT d;
        D3DTEXTUREFILTERTYPE filter;
    };
    struct LineOp {
        QVector<QPointF> points;
        float width = 1.0f;
        bool antialias = false;
        D3DCOLOR color = 0;
    };

    ~Device() override;
    // Draws what waits (a clear, a stretch and its lines) into the back buffer. m_lock.
    void settle();
    void composeDeferred(const QSize &size);
    bool stretchInto(Surface *src, RECT s, QImage &target, RECT d, D3DTEXTUREFILTERTYPE filter, SwsContext **ctx,
                     QImage *aside);
    static void paintLine(QPainter *painter, const LineOp &line);

    // A frame kept as asked for until it is presented or read. m_lock.
    bool m_deferred = false;
    bool m_presented = false;   // the kept frame was presented
    StretchOp m_op{};
    std::vector<LineOp> m_lines;
    SwsContext *m_presentStretch = nullptr;
    QImage m_presentAside;

    // A whole-target clear is kept pending: a stretch copy over the whole back buffer
    // then never pays for filling it first. m_lock.
    bool m_clearPending = false;
    uint32_t m_clearPixel = 0;

    std::atomic<ULONG> m_refs{1};
    Direct3D *m_owner;
    HWND m_window;
    D3DDEVICE_CREATION_PARAMETERS m_creation;
    D3DPRESENT_PARAMETERS m_params;
    // Serialises drawing, presenting and clearing: callers draw from decoder threads and
    // clear from the GUI thread without a common lock of their own.
    QMutex m_lock;
    QImage m_backBuffer;                  // RGB32, the requested size
    std::unique_ptr<Surface> m_backSurface;
    bool m_inScene = false;               // m_lock
    SwsContext *m_stretch = nullptr;      // m_lock
    std::vector<int> m_columns;           // m_lock: the present's stretch, per column
    std::vector<uint32_t> m_columnWeights;
    QImage m_composed;                    // m_lock: the next picture for the window
    QImage m_stretchAside;                // m_lock: a stretch copy short of the right edge
};

class Direct3D final : public IDirect3D9
{
public:
    Direct3D();

    ULONG AddRef() override;
    ULONG Release() override;
    UINT GetAdapterCount() override { return 1; }
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE *mode) override;
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9 *caps) override;
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS *params, IDirect3DDevice9 **device) override;

private:
    ~Direct3D() override = default;

    std::atomic<ULONG> m_refs{1};
    D3DFORMAT m_displayFormat;
    DWORD m_devCaps;
};

// An RGB32 image whose rows end in padding, with a spare row behind the last.
QImage paddedImage(int width, int height);

// Clips r to (0, 0, w, h); false when nothing is left or r reaches outside.
bool rectInside(const RECT &r, int w, int h);

} // namespace d3d9
