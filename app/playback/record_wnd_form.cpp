// The device playback window's form: device tree and calendar on the left, the cell grid,
// the time line and the control bar on the right; and how a chosen device's recordings
// reach the time line and the calendar.

#include "record_wnd.h"

#include "app_globals.h"
#include "dev_tree_node_data.h"
#include "device_kind.h"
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

#include <algorithm>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

QString RecordWnd::currentDay() const
{
    return m_calendar->selectedDate().toString(QStringLiteral("yyyyMMdd"));
}

void RecordWnd::onDeviceTreeClicked(const QModelIndex &index)
{
    const DevTreeNodeData *node = SimpleDevTreeModel::nodeData(m_deviceTree->sourceItem(index));
    if (!node || !node->device
        || (node->kind != DEV_TREE_NODE_CLOUD_DEVICE && node->kind != DEV_TREE_NODE_LAN_DEVICE))
        return;
    const DKV_DEV_INFO *rec = node->device;
    const QString id = QString::fromUtf8(rec->szDevId);
    const bool channelRow = !isCloudDevice(rec) && rec->iChannelCount >= 2 && rec->iChannel >= 1;
    auto g = Global::instance();
    if (!channelRow && !g->findRecordWndDevice(id))
        g->addDevice(rec);   // the registry copies the record and makes the players
    PlayerDevicePtr top = g->findRecordWndDevice(id);
    if (!top && channelRow) {
        const DevTreeNodeData *parentNode = SimpleDevTreeModel::nodeData(m_deviceTree->sourceItem(index.parent()));
        if (parentNode && parentNode->device)
            g->addDevice(parentNode->device);
        top = g->findRecordWndDevice(id);
    }
    if (!top)
        return;
    // LAN devices log in on first use; a recorder's channels play on its login
    if (!isCloudPlayer(top) && top->m_login_handle == 0)
        top->login();
    PlayerDevicePtr player = top;
    if (channelRow) {
        if (top->getChannelDevices().empty() && rec->iChannelCount > 0)
            createChannelPlayers(top, int(rec->iChannelCount));
        player = g->findRecordWndDevice(makeChannelKey(id, int(rec->iChannel) - 1));
    }
    if (player)
        selectDevice(player);
}

void RecordWnd::selectDevice(PlayerDevicePtr device)
{
    m_curDevice = device;
    m_timeLine->clearRecords();
    m_calendar->setRecordDays(std::string(), std::string());
    if (!device)
        return;
    const QDate shown(m_calendar->yearShown(), m_calendar->monthShown(), 1);
    const QByteArray month = shown.toString(QStringLiteral("yyyyMM")).toUtf8();
    device->queryRecordsOfDay(month.constData());
    queryDay(device);
}

void RecordWnd::queryDay(const PlayerDevicePtr &device)
{
    const QDate day = m_calendar->selectedDate();
    device->m_day = day.toString(QStringLiteral("yyyyMMdd"));
    device->m_day_start = day.startOfDay().toMSecsSinceEpoch();
    device->recordQuery = device->m_day;
    m_timeLine->setDate(device->m_day_start);
    m_timeLine->clearRecords();
    m_lblCurrentDevice->setText(QString::fromStdString(device->getDisplayName()) + QLatin1String("  ")
                        + day.toString(QStringLiteral("yyyy-MM-dd")));
    device->queryDeviceRecords();
}

void RecordWnd::refreshRecordView()
{
    if (!m_curDevice)
        return;
    const QByteArray day = m_curDevice->m_day.toUtf8();
    const QList<ArchiveRecordPtr> records = m_curDevice->getRecords(day.constData());
    // only a changed list resets the time line's position
    const std::vector<ArchiveRecordPtr> &shown = m_timeLine->records();
    if (!std::equal(records.begin(), records.end(), shown.begin(), shown.end()))
        m_timeLine->setRecords(records);
    const QString month = QDate(m_calendar->yearShown(), m_calendar->monthShown(), 1).toString(QStringLiteral("yyyyMM"));
    const std::string mask = m_curDevice->getRecordDayMask(month).toStdString();
    if (mask != m_calendar->recordDayFlags() || month.toStdString() != m_calendar->recordMonth())
        m_calendar->setRecordDays(month.toStdString(), mask);
}

void RecordWnd::onRecordSelected(ArchiveRecordPtr record, int, int64_t time)
{
    if (!record || !m_curDevice)
        return;
    m_timeLine->setCurrentTime(time);
    playInCell(m_curDevice, 0, time);
}

int RecordWnd::playInCell(const PlayerDevicePtr &player, int cellIndex, int64_t time)
{
    const VideoWnd::CellWidgets cell = m_videoWnd->cell(cellIndex);
    if (!player || (!cell.gl && !cell.d3d))
        return -1;
    // the cell's previous player stops drawing into it
    for (const PlayerDevicePtr &other : m_cellPlayers)
        if (other != player && other->m_cell_index == cellIndex) {
            other->stopReplay();
            other->glRender = nullptr;
            other->d3dRender = nullptr;
            other->boundToCell = false;
            other->m_cell_index = -1;
            other->m_play_status = 7;
        }
    if (player->m_replay_active)
        player->stopReplay();
    const std::string id = player->m_dev_id.toStdString();
    if (cell.gl) {
        player->glRender = cell.gl;
        player->m_gl_cell = cell.gl;
        cell.gl->setDevId(id);
        cell.gl->recordPlayVideo();
        cell.gl->setStopped(false);
    } else {
        player->d3dRender = cell.d3d;
        player->m_d3d_cell = cell.d3d;
        cell.d3d->setDevId(id);
        cell.d3d->recordPlayVideo();
        cell.d3d->setStopped(false);
    }
    player->boundToCell = true;
    player->m_cell_index = cellIndex;
    if (std::find(m_cellPlayers.begin(), m_cellPlayers.end(), player) == m_cellPlayers.end())
        m_cellPlayers.push_back(player);
    const QByteArray at = QDateTime::fromMSecsSinceEpoch(time).toString(QStringLiteral("yyyyMMddHHmmss")).toUtf8();
    const int rc = player->startReplayAt(at.constData());
    player->m_play_status = rc == 0 ? 0 : 7;
    return rc;
}

void RecordWnd::followPlayTime()
{
    if (!m_curDevice || m_curDevice->m_play_status.load() != 0)
        return;
    const int64_t t = int64_t(m_curDevice->currentPlayTime());
    if (t <= 0)
        return;
    m_timeLine->setCurrentTime(t);
    m_timeLine->followPlayTime(t);
    m_timeLine->update();
}

void RecordWnd::onSpeedItemClicked(QString name, int speed)
{
    m_speedList->hide();
    m_btnMultiple->setText(name);
    if (m_curDevice)
        m_curDevice->setSpeed(speed);
}

void RecordWnd::onRenderChecked() { ++m_renderChecked; }
void RecordWnd::onCaptured(char *, FrameBufferPtr, int) {}
void RecordWnd::onRenderMousePress(QMouseEvent *) {}
void RecordWnd::onRenderTimeout(int) {}
