#include "config_preview.h"

#include "device_kind.h"
#include "dkv_dev_info.h"
#include "vantora_client_function.h"
#include "vantora_event.h"
#include "video_management.h"

#include <QCoreApplication>
#include <QMouseEvent>

namespace {

VideoManagement *previewVideoManagement()
{
    VantoraClientFunction *c = __atomic_load_n(&g_clientFunction, __ATOMIC_ACQUIRE);
    return c ? c->getVideoManagement() : nullptr;
}

// A cloud device carries one stream at a time: the one already open, else the asked one.
int cloudOpenSlot(const DKV_DEV_INFO *device, int stream)
{
    if (device->streamSlots[1].iStreamHandle != 0)
        return 1;
    if (device->streamSlots[0].iStreamHandle != 0)
        return 0;
    return stream;
}

int packed(const QMouseEvent *event) { return packOverlayPosition(event->pos().x(), event->pos().y()); }

} // namespace

template <class Render>
ConfigPreview<Render>::ConfigPreview(QObject *ownerPage, int unused)
    : Render(qobject_cast<QWidget *>(ownerPage))
    , m_ownerPage(ownerPage)
{
    Q_UNUSED(unused)
    // Moves reach the editors without a button held.
    this->setMouseTracking(true);
}

template <class Render>
ConfigPreview<Render>::~ConfigPreview()
{
    // Out of both slots before the widget goes, so no decoded frame meets it.
    if (DKV_DEV_INFO *device = this->m_devInfo)
        if (VideoManagement *vm = previewVideoManagement()) {
            vm->stopVideo(device, this, 0, false);
            vm->stopVideo(device, this, 1, false);
        }
    this->m_devInfo = nullptr;
}

template <class Render>
int ConfigPreview<Render>::startPreview(DKV_DEV_INFO *device, void *ownerValue, int stream)
{
    if (!device)
        return -1;
    m_previewing = true;
    this->setStopped(false);
    VideoManagement *vm = previewVideoManagement();
    if (isCloudDevice(device)) {
        const int open = cloudOpenSlot(device, stream);
        if (open != stream) {
            if (stream == 1) {
                stream = 0;   // the main stream runs: join it
            } else if (vm) {
                vm->switchAllStream(device, 0);
                stream = 0;
            }
        }
    }
    // Bound before the stream starts: the decode callback drops windows of another device.
    this->m_devInfo = device;
    if (vm)
        vm->startVideo(device, this, stream);
    m_streamHandle = device->streamSlots[stream].iStreamHandle;
    m_streamIndex = stream;
    m_ownerValue = ownerValue;
    return 0;
}

template <class Render>
int ConfigPreview<Render>::stopPreview(DKV_DEV_INFO *device, int stream)
{
    this->setStopped(true);
    if (!device)
        return -1;
    if (isCloudDevice(device))
        stream = cloudOpenSlot(device, stream);
    if (VideoManagement *vm = previewVideoManagement())
        vm->stopVideo(device, this, stream, false);
    m_previewing = false;
    m_streamHandle = 0;
    this->m_devInfo = nullptr;
    m_ownerValue = nullptr;
    return 0;
}

template <class Render>
QSize ConfigPreview<Render>::previewVideoSize() const
{
    // The Direct3D pane's decoder thread writes the size under the overlay lock.
    QMutex *lock = this->overlayLock();
    if (lock)
        lock->lock();
    const QSize size = this->maskVideoSize();
    if (lock)
        lock->unlock();
    return size;
}

template <class Render>
QSize ConfigPreview<Render>::previewViewSize() const
{
    return this->maskWidgetSize();
}

template <class Render>
void ConfigPreview<Render>::mousePressEvent(QMouseEvent *event)
{
    Render::mousePressEvent(event);
    if (!editing())
        return;
    if (event->button() == Qt::LeftButton) {
        this->maskMouseEvent(OverlayMsg::kLeftDown, 0, packed(event));
        this->motionGridMouseEvent(OverlayMsg::kLeftDown, 0, packed(event));
    } else if (event->button() == Qt::RightButton) {
        this->motionGridMouseEvent(OverlayMsg::kRightDown, 0, packed(event));
    }
    this->update();
}

template <class Render>
void ConfigPreview<Render>::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    if (!editing())
        return;
    if (event->button() == Qt::LeftButton) {
        this->maskMouseEvent(OverlayMsg::kLeftUp, 0, packed(event));
        this->motionGridMouseEvent(OverlayMsg::kLeftUp, 0, packed(event));
    } else if (event->button() == Qt::RightButton) {
        this->motionGridMouseEvent(OverlayMsg::kRightUp, 0, packed(event));
    }
    this->update();
}

template <class Render>
void ConfigPreview<Render>::mouseMoveEvent(QMouseEvent *event)
{
    QWidget::mouseMoveEvent(event);
    if (!editing())
        return;
    this->maskMouseEvent(OverlayMsg::kMouseMove, 0, packed(event));
    this->motionGridMouseEvent(OverlayMsg::kMouseMove, 0, packed(event));
    this->trackOverlayMouseMove(event);
    this->update();
}

template <class Render>
void ConfigPreview<Render>::enterEvent(QEvent *event)
{
    QWidget::enterEvent(event);
    postToOwner(EVT_PREVIEW_HOVER, 1);
}

template <class Render>
void ConfigPreview<Render>::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    postToOwner(EVT_PREVIEW_HOVER, 0);
}

template <class Render>
void ConfigPreview<Render>::postToOwner(int type, qint64 payload)
{
    if (m_ownerPage)
        QCoreApplication::postEvent(m_ownerPage, new VantoraEvent(type, payload, 0));
}

template <class Render>
void ConfigPreview<Render>::mouseDoubleClickEvent(QMouseEvent *event)
{
    Render::mouseDoubleClickEvent(event);
    if (this->m_regionVisible || this->m_crossLineVisible || this->m_faceAreaVisible || this->m_plateAreaVisible
        || this->m_motionEditable)
        return;
    if (!m_fullScreen) {
        m_fullScreen = true;
        this->setWindowFlags(Qt::Dialog);
        this->showFullScreen();
        this->setMaskEditMode(0);
    } else {
        m_fullScreen = false;
        this->setWindowFlags(Qt::SubWindow);
        this->showNormal();
        postToOwner(EVT_PREVIEW_PRESS, 0);
    }
    Render::mouseDoubleClickEvent(event);
}

template class ConfigPreview<OpenglRender>;
template class ConfigPreview<D3DRender>;
