#pragma once
// Live previews of the remote configuration pages that edit something drawn over the
// picture: one more window of a device's stream slot, whose mouse input goes to the
// renderer's overlay editors. ZEL_VideoView_RmCfg draws with OpenGL, ZEL_VideoView_RmCfg_D3D
// with Direct3D; the behaviour is written once in ConfigPreview.

#include "d3d_render.h"
#include "opengl_render.h"

#include <cstdint>

class QEnterEvent;
struct DKV_DEV_INFO;

template <class Render>
class ConfigPreview : public Render
{
public:
    ConfigPreview(QObject *ownerPage, int unused);
    ~ConfigPreview() override;

    // 0, or -1 for a null device.
    int startPreview(DKV_DEV_INFO *device, void *ownerValue, int stream);
    int stopPreview(DKV_DEV_INFO *device, int stream);
    bool isPreviewing() const { return m_previewing; }

    bool isFullScreenPreview() const { return m_fullScreen; }
    int64_t previewStreamHandle() const { return m_streamHandle; }
    void *ownerValue() const { return m_ownerValue; }
    // the window index carried by the render's capture and time-out signals (-1 at first)
    void setWindowIndex(int index) { this->m_viewIndex = index; }
    int windowIndex() const { return this->m_viewIndex; }

    // The decoded picture's size (0 x 0 until a picture came) and the size the mask
    // editor converts with: the sizes the pages scale stored masks by.
    QSize previewVideoSize() const;
    QSize previewViewSize() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool editing() const { return m_previewing && m_streamHandle != 0 && !m_fullScreen; }
    void postToOwner(int type, qint64 payload);

    QObject *m_ownerPage = nullptr;
    void *m_ownerValue = nullptr;
    bool m_previewing = false;
    int64_t m_streamHandle = 0;
    int m_streamIndex = 0;
    bool m_fullScreen = false;
};

class ZEL_VideoView_RmCfg : public ConfigPreview<OpenglRender>
{
    Q_OBJECT
public:
    explicit ZEL_VideoView_RmCfg(QObject *ownerPage = nullptr, int unused = 0)
        : ConfigPreview<OpenglRender>(ownerPage, unused)
    {
    }
};

class ZEL_VideoView_RmCfg_D3D : public ConfigPreview<D3DRender>
{
    Q_OBJECT
public:
    explicit ZEL_VideoView_RmCfg_D3D(QObject *ownerPage = nullptr, int unused = 0)
        : ConfigPreview<D3DRender>(ownerPage, unused)
    {
    }
};
