#pragma once
// Direct3D 9 and D3DX9 as the video renderers use them, in software: devices bound to a
// registered widget, YV12 / NV12 off-screen surfaces, a back buffer of the picture's size
// (QImage RGB32), stretch copies through libswscale, antialiased line strips through
// QPainter, and a present that scales the back buffer (or a part of it) to the widget's
// size and hands the result to the widget's paint (d3d9_window.h). Objects are reference
// counted and released with Release; every call may come from any thread.

#include <cstdint>

// ---------------------------------------------------------------------------------------
// Basic types

using HRESULT = int32_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using BOOL = int32_t;
using ULONG = uint32_t;
using D3DCOLOR = uint32_t;   // 0xAARRGGBB
using HWND = uintptr_t;      // a registered widget's winId(); 0 none
using HMONITOR = void *;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

struct RECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

struct RGNDATA;   // dirty regions are not supported: Present takes null only

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = HRESULT(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000Eu);
constexpr HRESULT D3DERR_INVALIDCALL = HRESULT(0x8876086Cu);
constexpr HRESULT D3DERR_NOTAVAILABLE = HRESULT(0x8876086Au);
constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = HRESULT(0x8876017Cu);
constexpr HRESULT D3DERR_WASSTILLDRAWING = HRESULT(0x8876021Cu);
constexpr HRESULT D3DERR_DEVICELOST = HRESULT(0x88760868u);
constexpr HRESULT D3DERR_DEVICENOTRESET = HRESULT(0x88760869u);

inline bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline bool FAILED(HRESULT hr) { return hr < 0; }

constexpr UINT D3D_SDK_VERSION = 32;
constexpr UINT D3DADAPTER_DEFAULT = 0;

// D3DCOLOR helpers
constexpr D3DCOLOR D3DCOLOR_ARGB(unsigned a, unsigned r, unsigned g, unsigned b)
{
    return ((a & 0xffu) << 24) | ((r & 0xffu) << 16) | ((g & 0xffu) << 8) | (b & 0xffu);
}
constexpr D3DCOLOR D3DCOLOR_XRGB(unsigned r, unsigned g, unsigned b) { return D3DCOLOR_ARGB(0xff, r, g, b); }

constexpr uint32_t MAKEFOURCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | (uint32_t(uint8_t(b)) << 8) | (uint32_t(uint8_t(c)) << 16)
        | (uint32_t(uint8_t(d)) << 24);
}

// ---------------------------------------------------------------------------------------
// Enumerations

enum D3DFORMAT : uint32_t {
    D3DFMT_UNKNOWN = 0,
    D3DFMT_A8R8G8B8 = 21,
    D3DFMT_X8R8G8B8 = 22,
    D3DFMT_R5G6B5 = 23,
    D3DFMT_YV12 = 0x32315659,   // MAKEFOURCC('Y','V','1','2'): Y, then V, then U
    D3DFMT_NV12 = 0x3231564E,   // MAKEFOURCC('N','V','1','2'): Y, then interleaved U,V
};

enum D3DDEVTYPE : uint32_t {
    D3DDEVTYPE_HAL = 1,
    D3DDEVTYPE_REF = 2,
    D3DDEVTYPE_SW = 3,
};

enum D3DPOOL : uint32_t {
    D3DPOOL_DEFAULT = 0,
    D3DPOOL_MANAGED = 1,
    D3DPOOL_SYSTEMMEM = 2,
    D3DPOOL_SCRATCH = 3,
};

enum D3DSWAPEFFECT : uint32_t {
    D3DSWAPEFFECT_DISCARD = 1,
    D3DSWAPEFFECT_FLIP = 2,
    D3DSWAPEFFECT_COPY = 3,
};

enum D3DMULTISAMPLE_TYPE : uint32_t {
    D3DMULTISAMPLE_NONE = 0,
};

enum D3DBACKBUFFER_TYPE : uint32_t {
    D3DBACKBUFFER_TYPE_MONO = 0,
    D3DBACKBUFFER_TYPE_LEFT = 1,
    D3DBACKBUFFER_TYPE_RIGHT = 2,
};

enum D3DTEXTUREFILTERTYPE : uint32_t {
    D3DTEXF_NONE = 0,
    D3DTEXF_POINT = 1,
    D3DTEXF_LINEAR = 2,
};

enum D3DRESOURCETYPE : uint32_t {
    D3DRTYPE_SURFACE = 1,
};

// Flags
constexpr DWORD D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
constexpr DWORD D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40;
constexpr DWORD D3DCREATE_MIXED_VERTEXPROCESSING = 0x80;
constexpr DWORD D3DCREATE_MULTITHREADED = 0x4;
constexpr DWORD D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x10000;
constexpr DWORD D3DLOCK_READONLY = 0x10;
constexpr DWORD D3DLOCK_DISCARD = 0x2000;
constexpr DWORD D3DLOCK_DONOTWAIT = 0x4000;
constexpr DWORD D3DCLEAR_TARGET = 0x1;
constexpr DWORD D3DCLEAR_ZBUFFER = 0x2;
constexpr DWORD D3DCLEAR_STENCIL = 0x4;
constexpr DWORD D3DUSAGE_RENDERTARGET = 0x1;

// ---------------------------------------------------------------------------------------
// Records

struct D3DDISPLAYMODE {
    UINT Width;
    UINT Height;
    UINT RefreshRate;
    D3DFORMAT Format;
};

// The capability fields the renderers read; the rest of the real record is not kept.
struct D3DCAPS9 {
    D3DDEVTYPE DeviceType;
    UINT AdapterOrdinal;
    DWORD Caps;
    DWORD Caps2;
    DWORD DevCaps;
    DWORD MaxTextureWidth;
    DWORD MaxTextureHeight;
};

struct D3DPRESENT_PARAMETERS {
    UINT BackBufferWidth;     // 0: the window's client width
    UINT BackBufferHeight;    // 0: the window's client height
    D3DFORMAT BackBufferFormat;   // D3DFMT_UNKNOWN, D3DFMT_X8R8G8B8 or D3DFMT_A8R8G8B8
    UINT BackBufferCount;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    DWORD MultiSampleQuality;
    D3DSWAPEFFECT SwapEffect;
    HWND hDeviceWindow;       // null: the focus window
    BOOL Windowed;            // only windowed devices exist here
    BOOL EnableAutoDepthStencil;
    D3DFORMAT AutoDepthStencilFormat;
    DWORD Flags;
    UINT FullScreen_RefreshRateInHz;
    UINT PresentationInterval;
};

struct D3DDEVICE_CREATION_PARAMETERS {
    UINT AdapterOrdinal;
    D3DDEVTYPE DeviceType;
    HWND hFocusWindow;
    DWORD BehaviorFlags;
};

struct D3DSURFACE_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    DWORD MultiSampleQuality;
    UINT Width;
    UINT Height;
};

struct D3DLOCKED_RECT {
    int32_t Pitch;   // bytes from one row to the next (YUV: of the luma rows)
    void *pBits;
};

struct D3DXVECTOR2 {
    float x;
    float y;
};

// ---------------------------------------------------------------------------------------
// Interfaces

struct IUnknownLike {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknownLike() = default;
};

struct IDirect3DDevice9;

// YUV off-screen plain surfaces and the back buffer. Memory of a YUV surface (pitch p,
// height h): h rows of Y from pBits; YV12: h/2 rows of V then h/2 rows of U, rows p/2
// apart, from h x p; NV12: h/2 rows of interleaved U,V, rows p apart, from h x p. The
// back buffer is 32-bit 0xffRRGGBB pixels.
struct IDirect3DSurface9 : IUnknownLike {
    virtual HRESULT GetDevice(IDirect3DDevice9 **device) = 0;
    virtual HRESULT GetDesc(D3DSURFACE_DESC *desc) = 0;
    // With D3DLOCK_DONOTWAIT a surface that a stretch copy is reading answers
    // D3DERR_WASSTILLDRAWING instead of waiting.
    virtual HRESULT LockRect(D3DLOCKED_RECT *locked, const RECT *rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect() = 0;
};

struct IDirect3DDevice9 : IUnknownLike {
    virtual HRESULT TestCooperativeLevel() = 0;
    virtual HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS *params) = 0;
    virtual HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                IDirect3DSurface9 **surface, void **sharedHandle) = 0;
    // count 0 and rects null: the whole target. Only D3DCLEAR_TARGET has a target here.
    virtual HRESULT Clear(DWORD count, const RECT *rects, DWORD flags, D3DCOLOR color, float z,
                          DWORD stencil) = 0;
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    virtual HRESULT GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type,
                                  IDirect3DSurface9 **surface) = 0;
    // Converts a YV12 / NV12 surface (or part of it) into a rectangle of the back buffer,
    // scaling with the filter (BT.601, limited range, as decoders deliver).
    virtual HRESULT StretchRect(IDirect3DSurface9 *source, const RECT *sourceRect, IDirect3DSurface9 *dest,
                                const RECT *destRect, D3DTEXTUREFILTERTYPE filter) = 0;
    // Shows the back buffer, or sourceRect of it, scaled to the window's client area.
    // destRect must be null; dirtyRegion must be null.
    virtual HRESULT Present(const RECT *sourceRect, const RECT *destRect, HWND destWindowOverride,
                            const RGNDATA *dirtyRegion) = 0;
};

struct IDirect3D9 : IUnknownLike {
    virtual UINT GetAdapterCount() = 0;
    virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE *mode) = 0;
    virtual HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9 *caps) = 0;
    virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                                 D3DPRESENT_PARAMETERS *params, IDirect3DDevice9 **device) = 0;
};

// Draws connected line strips into the back buffer of its device.
struct ID3DXLine : IUnknownLike {
    virtual HRESULT GetDevice(IDirect3DDevice9 **device) = 0;
    virtual HRESULT Begin() = 0;
    virtual HRESULT Draw(const D3DXVECTOR2 *vertices, DWORD count, D3DCOLOR color) = 0;
    virtual HRESULT End() = 0;
    virtual HRESULT SetWidth(float width) = 0;   // back-buffer pixels, default 1
    virtual float GetWidth() = 0;
    virtual HRESULT SetAntialias(BOOL antialias) = 0;
    virtual BOOL GetAntialias() = 0;
};

// ---------------------------------------------------------------------------------------
// Entry points

// Null for any other version.
IDirect3D9 *Direct3DCreate9(UINT sdkVersion);

HRESULT D3DXCreateLine(IDirect3DDevice9 *device, ID3DXLine **line);

// True only for the handle of a registered widget that still lives (d3d9_window.h).
BOOL IsWindow(HWND window);
