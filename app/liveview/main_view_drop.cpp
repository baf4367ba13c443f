// The live-view page's drag and drop: a device dragged from the tree plays in the pane it
// is dropped on; a pane dragged onto another exchanges the two panes' content.

#include "main_view.h"

#include "device_kind.h"
#include "dev_tree_node_data.h"
#include "dkv_dev_info.h"
#include "log_printf.h"
#include "mainview_device_list.h"
#include "mainview_video_widget.h"
#include "playback_device_sync.h"
#include "simple_dev_tree_model.h"
#include "video_form.h"
#include "video_form_d3d.h"

#include <QAbstractProxyModel>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>

namespace {

constexpr int kSwapGuardMs = 1000;
constexpr int kWaitDelayMs = 50;

const QString kNoAuthorityLogo = QStringLiteral("No_Authority.png");

bool showsNoAuthority(const QString &logoPath) { return logoPath.endsWith(kNoAuthorityLogo); }

// Exchanges the content of two panes of one renderer; target is the pane released on.
template <class P>
void swapContent(MainviewVideoWidget *grid, P *target, P *source, bool d3d)
{
    DKV_DEV_INFO *td = target->device(), *sd = source->device();
    int ts = 0, ss = 0;
    target->getStreamIndex(ts);
    source->getStreamIndex(ss);
    const bool tSound = target->isSoundOn(), sSound = source->isSoundOn();
    const int tTalk = target->talkState(), sTalk = source->talkState();

    if (target->isRealPlaying()) {
        // a selected pane without a device has nothing to exchange
        if (!td || !sd)
            return;
        const bool tWaiting = !target->isWaitHidden(), sWaiting = !source->isWaitHidden();
        // the no-permission picture travels with the content it belongs to
        if (target->isLogoHidden() && !source->isLogoHidden() && showsNoAuthority(source->logoPath())) {
            source->setStopped(false);
            target->setLogoImage(kNoAuthorityLogo);
            target->setStopped(true);
        } else if (!target->isLogoHidden() && showsNoAuthority(target->logoPath())) {
            target->setStopped(false);
            if (source->isLogoHidden()) {
                source->setLogoImage(kNoAuthorityLogo);
                source->setStopped(true);
            }
        }
        target->swapDriveAway(source);
        target->swapStreamWindow(source);
        source->swapStreamWindow(target);
        target->setStreamIndex(ss);
        target->setDevice(sd);
        target->setSoundState(sSound);
        source->setStreamIndex(ts);
        source->setDevice(td);
        source->setSoundState(tSound);
        grid->locateDevicePane(sd);
        if (sSound)
            target->openSound();
        else
            target->closeSound();
        target->setTalkState(sTalk);
        if (tSound)
            source->openSound();
        else
            source->closeSound();
        source->setTalkState(tTalk);
        if (tWaiting || sWaiting) {
            if (!d3d) {
                target->setStopped(true);
                source->setStopped(true);
            }
            QPointer<P> t(target), s(source);
            QTimer::singleShot(kWaitDelayMs, grid, [t, s, tWaiting, sWaiting, d3d] {
                if (!t || !s)
                    return;
                if (!d3d) {
                    t->setStopped(false);
                    s->setStopped(false);
                }
                if (tWaiting)
                    s->showWaiting();
                if (sWaiting)
                    t->showWaiting();
            });
        }
        return;
    }
    if (!sd)
        return;
    source->swapDriveAway(target);
    source->swapStreamWindow(target);
    source->setDevice(nullptr);
    source->setSoundState(false);
    source->setRealPlaying(false);
    source->setLogoImage(QStringLiteral("video_logo.png"));
    source->setStopped(true);
    target->setStreamIndex(ss);
    target->setDevice(sd);
    target->setSoundState(sSound);
    target->setRealPlaying(true);
    if (sSound)
        target->openSound();
    else
        target->closeSound();
    target->setTalkState(sTalk);
    source->setTalkState(tTalk);
    grid->locateDevicePane(sd);
}

// The pane of the grid that holds w (w itself or one of its children), else null.
QWidget *paneHolding(const MainviewVideoWidget *grid, QWidget *w)
{
    for (; w; w = w->parentWidget())
        if (w->parentWidget() == grid && (dynamic_cast<VideoForm *>(w) || dynamic_cast<VideoForm_D3D *>(w)))
            return w;
    return nullptr;
}

} // namespace

void MainView::dragEnterEvent(QDragEnterEvent *event)
{
    if (!qobject_cast<QTreeView *>(event->source()))
        return;
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void MainView::dropEvent(QDropEvent *event)
{
    auto *tree = qobject_cast<QTreeView *>(event->source());
    if (!tree || !m_deviceList || !m_deviceList->treeModel())
        return;
    // the row the tree has current, not the one under the drop point
    QModelIndex index = tree->currentIndex();
    if (auto *proxy = qobject_cast<QAbstractProxyModel *>(tree->model()))
        index = proxy->mapToSource(index);
    QStandardItemModel *model = m_deviceList->treeModel()->itemModel();
    if (!index.isValid() || index.model() != model)
        return;
    const TDevTreeNode *node = SimpleDevTreeModel::nodeData(model->itemFromIndex(index));
    if (!node || (node->kind != DEV_TREE_NODE_CLOUD_DEVICE && node->kind != DEV_TREE_NODE_LAN_DEVICE))
        return;
    dropDevice(node->device, event->pos());
    // taken as a copy: a move would make the tree remove the dragged row
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

int MainView::dropDevice(DKV_DEV_INFO *d, const QPoint &point)
{
    if (!d)
        return -1;
    // a recorder or a two-lens camera plays by its channel rows
    if ((isNvrDevice(d) || isMultiChannelIpcDevice(d)) && d->iChannel == 0)
        return -2;
    if (isRecordStreamLive(d))
        return -3;
    if (isCloudDevice(d) && !hasSharePermission(d, QStringLiteral("001")) && d->isBinder == 0) {
        QMessageBox::information(this, tr("Error"), tr("No video preview permission"), QMessageBox::Ok);
        return -4;
    }
    QWidget *w = nullptr;
    int slot = -1;
    if (m_videoWidget->paneAt(w, slot, point) != 0 || !w)
        return -5;
    if (d->iOnlineState == 0)
        return -6;
    const int stream = MainviewVideoWidget::streamForDevice(d, m_videoWidget->splitCount(), slot);
    auto play = [&](auto *p) {
        if (p->isRealPlaying())
            p->stopPlay(true);
        p->playDevice(d, stream);
    };
    if (auto *gl = dynamic_cast<VideoForm *>(w))
        play(gl);
    else if (auto *d3d = dynamic_cast<VideoForm_D3D *>(w))
        play(d3d);
    m_videoWidget->locateDevicePane(d);
    m_videoWidget->markPlayStatusChanged();
    return 0;
}

int MainView::swapPanesAt(const QPoint &point)
{
    if (!m_dragging || !m_swapReady)
        return -1;
    m_dragging = false;
    QWidget *targetPane = nullptr, *sourcePane = nullptr;
    int target = -1, source = -1;
    if (m_videoWidget->paneAt(targetPane, target, point) != 0 || !targetPane)
        return -2;
    m_videoWidget->getCurrentVideoForm(sourcePane, source);
    if (!sourcePane || target == source)
        return -3;
    m_videoWidget->swapRecordThumbnails(target, source);
    m_swapReady = false;
    QPointer<MainView> self(this);
    QTimer::singleShot(kSwapGuardMs, this, [self] {
        if (self)
            self->m_swapReady = true;
    });
    auto *tgl = dynamic_cast<VideoForm *>(targetPane), *sgl = dynamic_cast<VideoForm *>(sourcePane);
    auto *td3d = dynamic_cast<VideoForm_D3D *>(targetPane), *sd3d = dynamic_cast<VideoForm_D3D *>(sourcePane);
    if (tgl && sgl) {
        swapContent(m_videoWidget, tgl, sgl, false);
    } else if (td3d && sd3d) {
        swapContent(m_videoWidget, td3d, sd3d, true);
        td3d->repaint();
        sd3d->repaint();
    }
    // a stopped pane repaints its frame only when asked
    targetPane->update();
    sourcePane->update();
    m_videoWidget->markPlayStatusChanged();
    return 0;
}

void MainView::mouseReleaseEvent(QMouseEvent *event)
{
    swapPanesAt(event->pos());
    QWidget::mouseReleaseEvent(event);
}

void MainView::mousePressEvent(QMouseEvent *event)
{
    QWidget *w = nullptr;
    int slot = -1;
    // a press a pane took and passed on is not given to it again
    if (m_videoWidget->splitCount() > 1 && !paneHolding(m_videoWidget, childAt(event->pos()))
        && m_videoWidget->paneAt(w, slot, event->pos()) == 0 && w) {
        QMouseEvent copy(event->type(), w->mapFrom(this, event->pos()), event->windowPos(), event->screenPos(),
                         event->button(), event->buttons(), event->modifiers());
        QCoreApplication::sendEvent(w, &copy);
        return;
    }
    QWidget::mousePressEvent(event);
}

void MainView::mouseDoubleClickEvent(QMouseEvent *event)
{
    QWidget *w = nullptr;
    int slot = -1;
    if (m_videoWidget->splitCount() > 1 && !paneHolding(m_videoWidget, childAt(event->pos()))
        && m_videoWidget->paneAt(w, slot, event->pos()) == 0 && w) {
        QMouseEvent copy(event->type(), w->mapFrom(this, event->pos()), event->windowPos(), event->screenPos(),
                         event->button(), event->buttons(), event->modifiers());
        QCoreApplication::sendEvent(w, &copy);
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}
