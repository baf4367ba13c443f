#include "d3d9_device.h"

#include <QColor>
#include <QMutexLocker>
#include <QPainter>
#include <QPointF>
#include <QVarLengthArray>

#include <atomic>
#include <cmath>
#include <new>

namespace {

class Line final : public ID3DXLine
{
public:
    explicit Line(d3d9::Device *device) : m_device(device) { m_device->AddRef(); }

    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        const ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT GetDevice(IDirect3DDevice9 **device) override
    {
        if (!device)
            return D3DERR_INVALIDCALL;
        m_device->AddRef();
        *device = m_device;
        return S_OK;
    }
    HRESULT Begin() override
    {
        if (m_begun.exchange(true))
            return D3DERR_INVALIDCALL;
        return S_OK;
    }
    HRESULT End() override
    {
        if (!m_begun.exchange(false))
            return D3DERR_INVALIDCALL;
        return S_OK;
    }
    HRESULT SetWidth(float width) override
    {
        if (!(width > 0.0f) || !std::isfinite(width))
            return D3DERR_INVALIDCALL;
        m_width = width;
        return S_OK;
    }
    float GetWidth() override { return m_width; }
    HRESULT SetAntialias(BOOL antialias) override
    {
        m_antialias = antialias != FALSE;
        return S_OK;
    }
    BOOL GetAntialias() override { return m_antialias ? TRUE : FALSE; }

    // A strip through the points in back-buffer pixels (Draw outside Begin/End begins and
    // ends by itself, as the real drawer does).
    HRESULT Draw(const D3DXVECTOR2 *vertices, DWORD count, D3DCOLOR color) override
    {
        if (!vertices || count < 2)
            return D3DERR_INVALIDCALL;
        return m_device->drawLine(vertices, count, m_width.load(), m_antialias.load(), color);
    }

private:
    ~Line() override { m_device->Release(); }

    std::atomic<ULONG> m_refs{1};
    d3d9::Device *m_device;
    std::atomic<float> m_width{1.0f};
    std::atomic<bool> m_antialias{false};
    std::atomic<bool> m_begun{false};
};

} // namespace

HRESULT D3DXCreateLine(IDirect3DDevice9 *device, ID3DXLine **line)
{
    if (!line)
        return D3DERR_INVALIDCALL;
    *line = nullptr;
    auto *d = dynamic_cast<d3d9::Device *>(device);
    if (!d)
        return D3DERR_INVALIDCALL;
    auto *l = new (std::nothrow) Line(d);
    if (!l)
        return E_OUTOFMEMORY;
    *line = l;
    return S_OK;
}
