#include "d3d_manager.h"

#include <cstring>

D3DManager::D3DManager() = default;

D3DManager::~D3DManager()
{
    // Devices handed out are their owners' to release.
    if (m_d3d)
        m_d3d->Release();
    m_d3d = nullptr;
}

IDirect3DDevice9 *D3DManager::createDevice(HWND window, int width, int height)
{
    // A window that is gone never reaches Direct3D, and the lock is not taken for it.
    if (!window || !IsWindow(window))
        return nullptr;
    QMutexLocker lock(&m_lock);
    if (!m_d3d) {
        IDirect3D9 *d3d = Direct3DCreate9(D3D_SDK_VERSION);
        if (!d3d)
            return nullptr;
        // The mode and the capabilities are read once: later devices keep this format.
        D3DDISPLAYMODE mode{};
        d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode);
        D3DCAPS9 caps;
        std::memset(&caps, 0, sizeof caps);
        d3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps);
        m_behaviourFlags = (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) ? D3DCREATE_HARDWARE_VERTEXPROCESSING
                                                                           : D3DCREATE_SOFTWARE_VERTEXPROCESSING;
        std::memset(&m_presentParams, 0, sizeof m_presentParams);
        m_presentParams.Windowed = TRUE;
        m_presentParams.SwapEffect = D3DSWAPEFFECT_DISCARD;
        m_presentParams.BackBufferFormat = mode.Format;
        m_d3d = d3d;
    }
    m_presentParams.BackBufferWidth = UINT(width);
    m_presentParams.BackBufferHeight = UINT(height);
    // CreateDevice writes what it chose into the record it gets: the template stays as set.
    D3DPRESENT_PARAMETERS params = m_presentParams;
    IDirect3DDevice9 *device = nullptr;
    const HRESULT hr = m_d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, m_behaviourFlags,
                                           &params, &device);
    if (FAILED(hr)) {
        if (device)
            device->Release();
        return nullptr;
    }
    return device;
}
