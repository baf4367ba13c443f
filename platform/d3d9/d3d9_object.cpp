#include "d3d9_device.h"
#include "d3d9_registry.h"
#include "d3d9_test_hooks.h"

#include <atomic>
#include <new>

namespace {

std::atomic<uint32_t> g_displayFormat{D3DFMT_X8R8G8B8};
std::atomic<uint32_t> g_devCaps{D3DDEVCAPS_HWTRANSFORMANDLIGHT};
std::atomic<bool> g_createFails{false};

} // namespace

void d3d9TestSetDisplayFormat(D3DFORMAT format)
{
    g_displayFormat = format;
}

void d3d9TestSetDevCaps(DWORD devCaps)
{
    g_devCaps = devCaps;
}

void d3d9TestSetCreateFails(bool fails)
{
    g_createFails = fails;
}

namespace d3d9 {

Direct3D::Direct3D()
    : m_displayFormat(D3DFORMAT(g_displayFormat.load())), m_devCaps(g_devCaps.load())
{
}

ULONG Direct3D::AddRef()
{
    return ++m_refs;
}

ULONG Direct3D::Release()
{
    const ULONG left = --m_refs;
    if (left == 0)
        delete this;
    return left;
}

HRESULT Direct3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE *mode)
{
    if (adapter != D3DADAPTER_DEFAULT || !mode)
        return D3DERR_INVALIDCALL;
    // The desktop's size is not needed by any caller: a usual mode is reported.
    mode->Width = 1920;
    mode->Height = 1080;
    mode->RefreshRate = 60;
    mode->Format = D3DFORMAT(g_displayFormat.load());
    return S_OK;
}

HRESULT Direct3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9 *caps)
{
    if (adapter != D3DADAPTER_DEFAULT || !caps)
        return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL && type != D3DDEVTYPE_REF && type != D3DDEVTYPE_SW)
        return D3DERR_INVALIDCALL;
    *caps = D3DCAPS9{};
    caps->DeviceType = type;
    caps->AdapterOrdinal = adapter;
    caps->DevCaps = g_devCaps.load();
    caps->MaxTextureWidth = kMaxSize;
    caps->MaxTextureHeight = kMaxSize;
    return S_OK;
}

HRESULT Direct3D::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                               D3DPRESENT_PARAMETERS *params, IDirect3DDevice9 **device)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (adapter != D3DADAPTER_DEFAULT || !params)
        return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL && type != D3DDEVTYPE_REF && type != D3DDEVTYPE_SW)
        return D3DERR_INVALIDCALL;
    // Exactly one way of vertex processing, as the real runtime demands.
    const DWORD vp = behaviorFlags
        & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING
           | D3DCREATE_MIXED_VERTEXPROCESSING);
    if (vp != D3DCREATE_SOFTWARE_VERTEXPROCESSING && vp != D3DCREATE_HARDWARE_VERTEXPROCESSING
        && vp != D3DCREATE_MIXED_VERTEXPROCESSING)
        return D3DERR_INVALIDCALL;
    if (!params->Windowed)
        return D3DERR_NOTAVAILABLE;   // full-screen devices do not exist here
    const HWND window = params->hDeviceWindow ? params->hDeviceWindow : focusWindow;
    QSize size;
    if (!IsWindow(window) || !windowSize(window, &size))
        return D3DERR_INVALIDCALL;
    const D3DFORMAT format = params->BackBufferFormat;
    if (format != D3DFMT_UNKNOWN && format != D3DFMT_X8R8G8B8 && format != D3DFMT_A8R8G8B8)
        return D3DERR_NOTAVAILABLE;
    if (params->MultiSampleType != D3DMULTISAMPLE_NONE || params->BackBufferCount > 3)
        return D3DERR_INVALIDCALL;
    // A windowed device without a size takes the window's.
    if (params->BackBufferWidth == 0)
        params->BackBufferWidth = UINT(qMax(1, size.width()));
    if (params->BackBufferHeight == 0)
        params->BackBufferHeight = UINT(qMax(1, size.height()));
    if (params->BackBufferWidth > kMaxSize || params->BackBufferHeight > kMaxSize)
        return D3DERR_INVALIDCALL;
    if (format == D3DFMT_UNKNOWN)
        params->BackBufferFormat = m_displayFormat;
    if (params->BackBufferCount == 0)
        params->BackBufferCount = 1;

    D3DDEVICE_CREATION_PARAMETERS creation{adapter, type, focusWindow, behaviorFlags};
    auto *d = new (std::nothrow) Device(this, window, creation, *params);
    if (!d)
        return E_OUTOFMEMORY;
    if (!d->valid()) {
        d->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    countDevice(window);
    *device = d;
    return S_OK;
}

} // namespace d3d9

IDirect3D9 *Direct3DCreate9(UINT sdkVersion)
{
    if (sdkVersion != D3D_SDK_VERSION || g_createFails)
        return nullptr;
    return new (std::nothrow) d3d9::Direct3D;
}
