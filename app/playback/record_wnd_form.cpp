// The device playback window's form: device tree and calendar on the left, the cell grid,
// the time line and the control bar on the right; and how a chosen device's recordings
// reach the time line and the calendar.

#include "record_wnd.h"

#include "app_globals.h"
#include "dev_tree_node_data.h"
#include "device_kind.h"
#include "player_kind.h"
#include "device_tree.h"
#include "devkora_task.h"
#include "dkv_dev_info.h"
#include "global.h"
#include "multiple_list_widget.h"
#include "my_calendar.h"
#include "simple_dev_tree_model.h"
#include "time_line.h"
#include "video_widget.h"
#include "video_widget_d3d.h"
#include "video_wnd.h"

#include <QDate>
#include <QComboBox>
#include <QMessageBox>

#include "devkora_impl.h"
#include "error_texts.h"

#include <algorithm>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QApplication>
#include "opengl_render2.h"
#include "d3d_render2.h"

QString RecordWnd::currentDay() const
{
    return m_calendar->selectedDate().toString(QStringLiteral("yyyyMMdd"));
}

// The row's controller: a device by its id, a channel by "id-CH-n"; the registry gets the
// device the first time it is chosen. Empty for the row of a multi-channel device itself.
PlayerDevicePtr RecordWnd::rowController(const QModelIndex &index)
{
    const DevTreeNodeData *node = SimpleDevTreeModel::nodeData(m_deviceTree->sourceItem(index));
    if (!node || !node->device)
        return {};
    const DKV_DEV_INFO *rec = node->device;
    const QString id = QString::fromUtf8(rec->szDevId);
    const bool multi = rec->iChannelCount >= 2;
    if (multi && rec->iChannel < 1)
        return {};
    auto g = Global::instance();
    const QString key = multi ? QStringLiteral("%1-CH-%2").arg(id).arg(rec->iChannel) : id;
    if (PlayerDevicePtr found = g->findRecordWndDevice(key))
        return found;
    const DKV_DEV_INFO *top = rec;
    if (multi) {
        const DevTreeNodeData *parentNode = SimpleDevTreeModel::nodeData(m_deviceTree->sourceItem(index.parent()));
        if (parentNode && parentNode->device)
            top = parentNode->device;
    }
    if (!g->findRecordWndDevice(id))
        g->addDevice(top);   // the registry copies the record and makes the players
    PlayerDevicePtr device = g->findRecordWndDevice(id);
    if (multi && device && device->getChannelDevices().empty())
        createChannelPlayers(device, int(rec->iChannelCount));
    return g->findRecordWndDevice(key);
}

void RecordWnd::onDeviceItemClicked(const QModelIndex &index)
{
    PlayerDevicePtr player = rowController(index);
    if (!player)
        return;
    if (player->isOnvif()) {
        QMessageBox::critical(this, tr("Error"), tr("ONVIF devices do not support remote playback"));
        setDownloadEnabled(false);
        return;
    }
    if (isCloudPlayer(player) && !player->m_is_owner && !hasSharePermissionPlayer(player, QStringLiteral("002"))) {
        QMessageBox::information(this, tr("Error"), tr("No video playback permission"));
        return;
    }
    if (!player->m_password_ok || !isPlayerOnline(player))
        m_calendar->setRecordDays(std::string(), std::string());
    if (isCloudPlayer(player)) {
        // the main window stops what would compete with the cloud stream
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->inherits("MainWindow"))
                QMetaObject::invokeMethod(top, "stopLiveForPlayback", Qt::DirectConnection, Q_ARG(int, 0));
    }
    const QDate shown = m_calendar->selectedDate();
    m_calendar->setCurrentPage(shown.year(), shown.month());
    m_curDevId = player->m_dev_id.toStdString();
    player = Global::instance()->findRecordWndDevice(player->m_dev_id);
    if (!player)
        return;
    QString label = QString::fromStdString(player->m_dev_name);
    if (player->isNvrChannel() || player->isMultiChannelIpcChannel())
        label += QLatin1Char('(') + QString::fromStdString(player->getDisplayName()) + QLatin1Char(')');
    m_lblCurrentDevice->setText(fontMetrics().elidedText(label, Qt::ElideRight, 150));
    m_lblCurrentDevice->setToolTip(label);
    m_cbxSource->setCurrentIndex(0);
    m_cbxRecordType->setEnabled(false);
    m_cbxMediaType->setEnabled(false);
    m_cbxStream->setEnabled(false);

    if (player == m_curDevice && player->m_frame_shown)
        return;
    auto renderOf = [](const PlayerDevicePtr &p) -> QWidget * {
        return renderMode == 1 ? static_cast<QWidget *>(p->m_d3d_cell.data()) : p->m_gl_cell.data();
    };
    if ((player->m_live_active || player->m_replay_active) && player->m_cell_index >= 0
        && player->m_cell_index < 4 && renderOf(player)) {
        // it already shows in its cell: the cell's own click makes it the selected one
        if (auto *gl = qobject_cast<OpenglRender2 *>(renderOf(player)))
            emit gl->checked();
        else if (auto *d3d = qobject_cast<D3DRender2 *>(renderOf(player)))
            emit d3d->checked();
        return;
    }
    int k = player->m_cell_index;
    if (k < 0) {
        for (int i = 0; i < int(VideoWnd::kCellCount) && k < 0; ++i)
            if (!cellPlayer(i))
                k = i;
    }
    if (k < 0) {
        // every cell is bound: the selected device gives up its cell
        if (!m_curDevice)
            return;
        if (m_curDevice->m_live_active) {
            DevkoraImpl::instance()->stopRealPlay(m_curDevice);
            eraseCellPlayer(m_curDevice->m_cell_index);
        }
        k = m_curDevice->m_cell_index;
        stopPlayer(m_curDevice);
        if (renderMode == 1)
            m_curDevice->m_d3d_cell.clear();
        else
            m_curDevice->m_gl_cell.clear();
        if (k < 0)
            return;
    }
    if (k != m_curCellIndex)
        m_videoWnd->setCellChecked(m_curCellIndex, false);
    const VideoWnd::CellWidgets cell = m_videoWnd->cell(k);
    if (!cell.gl && !cell.d3d)
        return;
    m_curDevice = player;
    updateSpeedButton();
    player->m_cell_index = k;
    player->m_replay_active = false;
    player->setSpeed(0);
    player->m_live_stream = 0;
    player->watchOption = 0;
    m_timeLine->clearRecords();
    m_curCellIndex = k;
    const std::string id = player->m_dev_id.toStdString();
    if (cell.d3d) {
        player->m_d3d_cell = cell.d3d;
        cell.d3d->ctrlMessageLabel(QString());
        cell.d3d->setDevId(id);
        cell.d3d->setChecked(true);
        cell.d3d->hideMonitorMessage();
    } else {
        player->m_gl_cell = cell.gl;
        cell.gl->setMessageText(QString());
        cell.gl->setDevId(id);
        cell.gl->setChecked(true);
        cell.gl->hideMonitorMessage();
    }
    QString reason;
    if (!canOperatePlayer(player, &reason)) {
        // the cell shows the device's state itself; no login is tried
        if (cell.d3d)
            cell.d3d->update();
        else
            cell.gl->update();
        player->m_replay_active = true;
        bindCellPlayer(player, m_curCellIndex);
        setDownloadEnabled(false);
        onUpdatePlayButtons();
        return;
    }
    openDevice(player);
}
