#pragma once
// The process-wide owner of the Direct3D object. Every Direct3D video widget asks it for
// a device of its own, bound to the widget's window and sized to the decoded picture;
// presenting stretches the device's back buffer over the window.

#include "d3d9.h"
#include "t_singleton.h"

#include <QMutex>
#include <QObject>

class D3DManager : public QObject, public TSingleton<D3DManager>
{
    Q_OBJECT
    friend class TSingleton<D3DManager>;

public:
    static D3DManager *instance() { return &_instance(); }

    // A device owned by the caller (released with Release), or null for a window that is
    // not (or no longer) a window, no Direct3D, or a failed creation. Any thread.
    IDirect3DDevice9 *createDevice(HWND window, int width, int height);

private:
    D3DManager();
    ~D3DManager() override;

    QMutex m_lock;                   // serialises createDevice
    DWORD m_behaviourFlags = 0;
    IDirect3D9 *m_d3d = nullptr;     // made on the first request
    D3DPRESENT_PARAMETERS m_presentParams{};
};
