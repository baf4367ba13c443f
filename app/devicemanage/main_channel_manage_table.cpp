// The channel half of the recorder channel manager: the channel table refreshed from the
// recorder's channel list, adding searched cameras to free channels, deleting channels,
// and the add, edit and rename dialogs.

#include "main_channel_manage_widget.h"

#include "channel_login_dlgs.h"
#include "dev_info_manager.h"
#include "device_kind.h"
#include "dkv_dev_info.h"
#include "edit_channel_name_dlg.h"
#include "global.h"
#include "player_device.h"
#include "remote_cfg_sender.h"
#include "skin_utils.h"
#include "vantora_client_function.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHostAddress>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QThread>
#include <QTimer>

#include <cstring>

using namespace nvrchannel;

namespace {

constexpr int kChannelListMs = 3000;

QString prefixOf(const QString &address) { return address.left(address.lastIndexOf(QLatin1Char('.')) + 1); }

} // namespace

QString MainChannelManageWidget::recorderRegistryId() const
{
    return m_device ? QString::fromUtf8(m_device->szDevId, int(qstrnlen(m_device->szDevId, sizeof m_device->szDevId)))
                    : QString();
}

const TIPCChannelInfo *MainChannelManageWidget::channelRecord(int row) const
{
    return row >= 0 && size_t(row) < m_rowRecords.size() ? m_rowRecords[size_t(row)].get() : nullptr;
}

bool MainChannelManageWidget::rowOccupied(int row) const
{
    QTableWidgetItem *cell = m_AddDevTableWidget->item(row, 1);
    return cell && !cell->text().isEmpty();
}

void MainChannelManageWidget::initChannelTable()
{
    placeHeaderBoxes();
    m_searchHeaderBox->raise();
    m_channelHeaderBox->raise();
    m_channelListTimer->start(kChannelListMs);
    const int rows = m_device ? int(qMin<uint32_t>(m_device->iChannelCount, 256)) : 0;
    m_AddDevTableWidget->setRowCount(rows);
    m_rowRecords.resize(size_t(rows));
}

void MainChannelManageWidget::clearChannelTable()
{
    m_rowRecords.clear();
    m_AddDevTableWidget->clearContents();
    m_AddDevTableWidget->setRowCount(0);
}

void MainChannelManageWidget::OnGetNVRListTimer()
{
    if (m_device)
        RemoteCfgSender::instance()->requestNvrChannelList(m_device);
}

int MainChannelManageWidget::onChannelInfoResult(DKV_DEV_INFO *recorder, const char *text)
{
    // matched by record or registry id: cloud recorders all carry login handle 0
    if (!recorder || !m_device || !text || !fromMyRecorder(recorder))
        return -1;
    const QVector<ChannelListEntry> list = readChannelList(QByteArray(text));
    DevInfoManager *registry = g_clientFunction ? g_clientFunction->getDevInfoManager() : nullptr;
    const QString registryId = recorderRegistryId();
    const int rows = m_AddDevTableWidget->rowCount();
    if (m_rowRecords.size() < size_t(rows))
        m_rowRecords.resize(size_t(rows));
    for (const ChannelListEntry &c : list) {
        const int n = c.channelId, row = n - 1;
        QString address = c.address;
        if (c.protocol == NVR_PROTO_RTSP && address.isEmpty())
            address = c.rtspDomain;
        // registries: the channel's protocol (another protocol text leaves them alone)
        if (c.protocol >= 0) {
            DKV_DEV_INFO *channel = nullptr;
            if (registry && registry->getDevInfo(QStringLiteral("%1-CH-%2").arg(registryId).arg(n), &channel) == 0 &&
                channel) {
                channel->iChannelProtocol = c.protocol;
                emit signalChannelChanged(channel);
            }
            const QString playerKey = QStringLiteral("%1-CH-%2").arg(registryId).arg(n);
            if (PlayerDevicePtr player = Global::instance()->findRecordWndDevice(playerKey))
                player->m_channel_protocol = c.protocol;
        }
        // a camera reported as a channel leaves the search table, except once after its
        // channel was deleted
        for (int r = 0; r < m_model->rowCount(); ++r) {
            if (!m_model->item(r, 0) || m_model->item(r, 0)->text() != address)
                continue;
            TIPCSearchInfo *back = nullptr;
            for (TIPCSearchInfo *e : qAsConst(m_cameras))
                if (QString::fromLatin1(fieldText(e->address)) == address && e->state == 2) {
                    back = e;
                    break;
                }
            if (back)
                back->state = 0;
            else
                m_model->removeRow(r);
            break;
        }
        if (row < 0 || row >= rows)
            continue;   // a channel number the table has no row for
        QTableWidgetItem *old = m_AddDevTableWidget->item(row, 1);
        const bool same = old && !old->text().isEmpty() && old->text() == address;
        if (!same) {
            m_rowRecords[size_t(row)].reset();
            auto *number = new QTableWidgetItem(QString::number(n));
            number->setCheckState(Qt::Unchecked);
            number->setTextAlignment(Qt::AlignCenter);
            m_AddDevTableWidget->setItem(row, 0, number);
            auto *cell = new QTableWidgetItem(address);
            cell->setTextAlignment(Qt::AlignCenter);
            m_AddDevTableWidget->setItem(row, 1, cell);
            if (!address.isEmpty()) {
                auto rec = std::make_unique<TIPCChannelInfo>();
                std::memset(rec.get(), 0, sizeof *rec);
                rec->channelId = n;
                rec->protocol = c.protocol < 0 ? 0 : c.protocol;
                rec->ctrlPort = c.ctrlPort;
                copyField(rec->address, c.address.toLatin1());
                copyField(rec->userName, c.userName.toUtf8());
                copyField(rec->password, c.password.toUtf8());
                if (c.protocol == NVR_PROTO_RTSP) {
                    copyField(rec->rtspDomain, c.rtspDomain.toUtf8());
                    rec->rtspMainPort = c.rtspMainPort;
                    copyField(rec->rtspMainPath, c.rtspMainPath.toUtf8());
                    rec->rtspSubPort = c.rtspSubPort;
                    copyField(rec->rtspSubPath, c.rtspSubPath.toUtf8());
                }
                m_rowRecords[size_t(row)] = std::move(rec);
                auto *del = new QPushButton(m_AddDevTableWidget);
                del->setFixedSize(25, 25);
                setButtonSkin(del, 3, QStringLiteral("ptz_presetDelete.png"), QStringLiteral("ptz_presetDeleteA.png"),
                              QStringLiteral("ptz_presetDeleteA.png"));
                connect(del, &QPushButton::clicked, this, &MainChannelManageWidget::onDelBtnClicked);
                m_AddDevTableWidget->setCellWidget(row, 5, del);
            } else {
                m_AddDevTableWidget->removeCellWidget(row, 5);
            }
        }
        auto *protocol = new QTableWidgetItem(address.isEmpty() ? QString() : c.protocolText);
        protocol->setTextAlignment(Qt::AlignCenter);
        protocol->setToolTip(!address.isEmpty() && c.protocol == NVR_PROTO_ZRTC ? tr("Remote networking channel")
                                                                                : QString());
        m_AddDevTableWidget->setItem(row, 2, protocol);
        if (same) {
            if (TIPCChannelInfo *rec = m_rowRecords[size_t(row)].get()) {
                rec->protocol = c.protocol < 0 ? rec->protocol : c.protocol;
                rec->ctrlPort = c.ctrlPort;
                rec->channelId = n;
                copyField(rec->userName, c.userName.toUtf8());
                copyField(rec->password, c.password.toUtf8());
                copyField(rec->rtspDomain, c.rtspDomain.toUtf8());
                rec->rtspMainPort = c.rtspMainPort;
                copyField(rec->rtspMainPath, c.rtspMainPath.toUtf8());
                rec->rtspSubPort = c.rtspSubPort;
                copyField(rec->rtspSubPath, c.rtspSubPath.toUtf8());
            }
        }
        auto *name = new QTableWidgetItem(localText(c.nameBytes.left(254).constData()));
        name->setTextAlignment(Qt::AlignCenter);
        m_AddDevTableWidget->setItem(row, 3, name);
        auto *state = new QTableWidgetItem(tr(channelStatusText(c.status)));
        state->setTextAlignment(Qt::AlignCenter);
        m_AddDevTableWidget->setItem(row, 4, state);
    }
    return 0;
}

int MainChannelManageWidget::onChannelNameResult(DKV_DEV_INFO *recorder, const char *text)
{
    if (!text || !recorder || !m_device || !fromMyRecorder(recorder))
        return -1;
    m_channelNameDlg->onChannelOsdAnswer(text);
    return 0;
}

void MainChannelManageWidget::AddWidgetHeaderCheckBoxStateChanged(int state)
{
    for (int row = 0; row < m_AddDevTableWidget->rowCount(); ++row)
        if (QTableWidgetItem *item = m_AddDevTableWidget->item(row, 0))
            if (item->flags() & Qt::ItemIsEnabled)
                item->setCheckState(Qt::CheckState(state));
}

void MainChannelManageWidget::AddWidgetTableItemClicked(QTableWidgetItem *item)
{
    if (!item || item->column() != 0)
        return;
    // A click on a row's check box leaves the selection where it was; the row just
    // ticked is the one the operator means for Edit and renaming.
    if (item->checkState() == Qt::Checked && QGuiApplication::keyboardModifiers() == Qt::NoModifier &&
        !m_AddDevTableWidget->selectionModel()->isRowSelected(item->row(), QModelIndex()))
        m_AddDevTableWidget->selectRow(item->row());
    bool all = m_AddDevTableWidget->rowCount() > 0;
    for (int row = 0; row < m_AddDevTableWidget->rowCount() && all; ++row)
        all = m_AddDevTableWidget->item(row, 0) && m_AddDevTableWidget->item(row, 0)->checkState() == Qt::Checked;
    if (all) {
        m_channelHeaderBox->setChecked(true);
    } else {
        const bool blocked = m_channelHeaderBox->blockSignals(true);
        m_channelHeaderBox->setChecked(false);
        m_channelHeaderBox->blockSignals(blocked);
    }
}

// ---- adding

void MainChannelManageWidget::takeDeviceAt(const QModelIndex &index, int freeChannels, int *count,
                                           QList<TIPCSearchInfo> *out)
{
    const QStandardItem *first = m_model->item(index.row(), 0);
    const QString address = first ? first->text() : QString();
    if (address.isEmpty() || isAddressInChannelTable(address))
        return;
    for (TIPCSearchInfo *e : qAsConst(m_cameras)) {
        if (QString::fromLatin1(fieldText(e->address)) != address || e->state == 1)
            continue;
        const int need = (e->feature & 1) ? 2 : 1;
        if (*count + need > freeChannels)
            continue;
        *count += need;
        e->state = 1;
        out->append(*e);
        return;
    }
}

void MainChannelManageWidget::takeCheckedDevices(bool all, bool prefixRule, int freeChannels, int *count,
                                                 QList<TIPCSearchInfo> *out)
{
    const QString id = recorderRegistryId();
    const bool idHasDot = id.contains(QLatin1Char('.'));
    for (int row = 0; row < m_model->rowCount() && *count < freeChannels; ++row) {
        const QStandardItem *first = m_model->item(row, 0);
        if (!first || (!all && first->checkState() != Qt::Checked))
            continue;
        const QString address = first->text();
        if (address.isEmpty() || isAddressInChannelTable(address))
            continue;
        if (prefixRule && (!idHasDot || prefixOf(address) != prefixOf(id)))
            continue;
        for (TIPCSearchInfo *e : qAsConst(m_cameras)) {
            if (QString::fromLatin1(fieldText(e->address)) != address || e->state == 1)
                continue;
            const int need = (e->feature & 1) ? 2 : 1;
            if (*count + need > freeChannels)
                continue;
            *count += need;
            e->state = 1;
            out->append(*e);
            break;
        }
    }
}

int MainChannelManageWidget::addSelectedDevices(bool all, const QModelIndex &searchIndex)
{
    if (!m_device)
        return -1;
    int occupied = 0;
    for (int row = 0; row < m_AddDevTableWidget->rowCount(); ++row)
        occupied += rowOccupied(row);
    const int freeChannels = int(m_device->iChannelCount) - occupied;
    if (freeChannels <= 0)
        return -1;
    QList<TIPCSearchInfo> candidates;
    int count = 0;
    if (searchIndex.isValid()) {
        takeDeviceAt(searchIndex, freeChannels, &count, &candidates);
    } else {
        takeCheckedDevices(all, true, freeChannels, &count, &candidates);
        if (count < freeChannels)
            takeCheckedDevices(all, false, freeChannels, &count, &candidates);
    }
    QVector<TIPCChannelInfo> records;
    int next = 0;
    for (int row = 0; row < m_AddDevTableWidget->rowCount() && next < candidates.size(); ++row) {
        if (rowOccupied(row))
            continue;
        const TIPCSearchInfo &e = candidates.at(next++);
        TIPCChannelInfo r;
        std::memset(&r, 0, sizeof r);
        r.channelId = row;
        r.protocol = e.protocol;
        r.ctrlPort = e.protocol == NVR_PROTO_ONVIF ? e.onvifPort : e.zelPort;
        copyField(r.address, fieldText(e.address));
        copyField(r.userName, fieldText(e.userName));
        copyField(r.password, fieldText(e.password));
        copyField(r.channelName, QByteArray(e.osdName, int(qstrnlen(e.osdName, sizeof e.osdName))));
        r.devSubType = e.devSubType;
        r.feature = e.feature;
        records << r;
    }
    if (records.isEmpty())
        return -1;
    return addChannels(records.constData(), records.size());
}

void MainChannelManageWidget::onAddDevBtnClicked() { addSelectedDevices(false, QModelIndex()); }
void MainChannelManageWidget::onAddAllDevBtnClicked() { addSelectedDevices(true, QModelIndex()); }
void MainChannelManageWidget::onSearchDevTableViewDoubleClicked(const QModelIndex &index)
{
    if (index.isValid())
        addSelectedDevices(false, index);
}

// ---- deleting

int MainChannelManageWidget::deleteChannels(const QVector<int> &indexes)
{
    if (!m_device || indexes.isEmpty())
        return -1;
    const QByteArray body = deleteChannelsRequest(indexes);
    return RemoteCfgSender::instance()->setConfig(m_device, CMD_NVR_DELETE_CHANNEL, body.constData(), -1);
}

void MainChannelManageWidget::relistSearchEntry(const QString &address)
{
    bool shown = false;
    for (int r = 0; r < m_model->rowCount() && !shown; ++r)
        shown = m_model->item(r, 0) && m_model->item(r, 0)->text() == address;
    if (!shown) {
        for (TIPCSearchInfo *e : qAsConst(m_cameras)) {
            if (QString::fromLatin1(fieldText(e->address)) != address)
                continue;
            QList<QStandardItem *> row;
            auto *first = new QStandardItem(address);
            first->setCheckable(true);
            first->setCheckState(Qt::Unchecked);
            first->setData(QHostAddress(address).toIPv4Address(), Qt::UserRole);
            row << first;
            const QString protocol = QString::fromLatin1(protocolWord(e->protocol));
            for (const QString &text : {protocol, localText(e->osdName), QString::fromUtf8(fieldText(e->version))}) {
                auto *item = new QStandardItem(text);
                item->setData(text, Qt::UserRole);
                row << item;
            }
            row[1]->setToolTip(e->protocol == NVR_PROTO_ZRTC ? tr("Remote networking channel") : QString());
            for (QStandardItem *item : row)
                item->setTextAlignment(Qt::AlignCenter);
            m_model->appendRow(row);
            e->state = 2;
            break;
        }
    }
    m_model->setSortRole(Qt::UserRole);
    m_sortFirst = 2;
    m_searchHeader->setSortIndicatorShown(true);
    m_model->sort(0, Qt::AscendingOrder);
    m_searchHeader->setSortIndicator(0, Qt::AscendingOrder);
}

void MainChannelManageWidget::afterChannelDeleted(int row, const QString &address)
{
    relistSearchEntry(address);
    const TIPCChannelInfo *rec = channelRecord(row);
    DevInfoManager *registry = g_clientFunction ? g_clientFunction->getDevInfoManager() : nullptr;
    DKV_DEV_INFO *channel = nullptr;
    if (rec && registry &&
        registry->getDevInfo(QStringLiteral("%1-CH-%2").arg(recorderRegistryId()).arg(rec->channelId), &channel) == 0 &&
        channel)
        emit signalShowChannelWindow(channel);
}

void MainChannelManageWidget::onDelBtnClicked()
{
    auto *button = qobject_cast<QWidget *>(sender());
    if (!button)
        return;
    const QPoint at = button->mapTo(m_AddDevTableWidget->viewport(), QPoint(0, 0));
    const QModelIndex index = m_AddDevTableWidget->indexAt(at);
    if (!index.isValid() || index.column() != 5 || !m_AddDevTableWidget->cellWidget(index.row(), 5) ||
        !rowOccupied(index.row()))
        return;
    const int row = index.row();
    const QString address = m_AddDevTableWidget->item(row, 1)->text();
    if (deleteChannels({row}) != 0)
        return;
    afterChannelDeleted(row, address);
    QThread::msleep(500);
}

void MainChannelManageWidget::onDelDevBtnClicked()
{
    QVector<int> rows;
    QStringList addresses;
    for (int row = 0; row < m_AddDevTableWidget->rowCount(); ++row) {
        QTableWidgetItem *number = m_AddDevTableWidget->item(row, 0);
        if (!number || number->checkState() != Qt::Checked || !rowOccupied(row))
            continue;
        rows << row;
        addresses << m_AddDevTableWidget->item(row, 1)->text();
    }
    if (rows.isEmpty() || deleteChannels(rows) != 0)
        return;
    for (int i = 0; i < rows.size(); ++i)
        afterChannelDeleted(rows.at(i), addresses.at(i));
}

// ---- editing, renaming, the recorder's network

void MainChannelManageWidget::editChannelRow(int row)
{
    if (row < 0 || row >= m_AddDevTableWidget->rowCount() || !m_AddDevTableWidget->item(row, 1))
        return;
    if (!rowOccupied(row)) {
        m_addChannelDlg->setChannel(row, m_device && m_device->bRtspAdd);
        m_addChannelDlg->show();
        return;
    }
    if (m_AddDevTableWidget->item(row, 2) && m_AddDevTableWidget->item(row, 2)->text() == QLatin1String("ZRTC")) {
        hint(tr("Remote networking channel access devices do not support channel edit"));
        return;
    }
    const TIPCChannelInfo *rec = channelRecord(row);
    if (!rec)
        return;
    TIPCSearchInfo e;
    std::memset(&e, 0, sizeof e);
    e.protocol = rec->protocol;
    if (rec->protocol == NVR_PROTO_ZEL) {
        e.zelPort = rec->ctrlPort;
    } else if (rec->protocol == NVR_PROTO_ONVIF) {
        e.onvifPort = rec->ctrlPort;
    } else {
        e.rtspSubPort = rec->rtspSubPort;
        e.rtspMainPort = rec->rtspMainPort;
        copyField(e.rtspDomain, fieldText(rec->rtspDomain));
        copyField(e.rtspSubPath, fieldText(rec->rtspSubPath));
        copyField(e.rtspMainPath, fieldText(rec->rtspMainPath));
    }
    copyField(e.address, fieldText(rec->address));
    copyField(e.userName, fieldText(rec->userName));
    copyField(e.password, QByteArray(rec->password, int(qstrnlen(rec->password, sizeof rec->password))).left(31));
    m_editChannelDlg->setChannelInfo(&e, m_device, row);
    m_editChannelDlg->show();
}

void MainChannelManageWidget::onAddDevTableWidgetDoubleClicked(const QModelIndex &index)
{
    if (index.isValid())
        editChannelRow(index.row());
}

// The row Edit and renaming act on: the first selected one, else (rows ticked through the
// header box, nothing selected) the first ticked one; -1 for none.
int MainChannelManageWidget::chosenChannelRow() const
{
    const QModelIndexList rows = m_AddDevTableWidget->selectionModel()
                                     ? m_AddDevTableWidget->selectionModel()->selectedRows()
                                     : QModelIndexList();
    if (!rows.isEmpty())
        return rows.first().row();
    for (int row = 0; row < m_AddDevTableWidget->rowCount(); ++row)
        if (QTableWidgetItem *number = m_AddDevTableWidget->item(row, 0))
            if (number->checkState() == Qt::Checked)
                return row;
    return -1;
}

void MainChannelManageWidget::onEditDevBtnClicked()
{
    const int row = chosenChannelRow();
    if (row >= 0)
        editChannelRow(row);
}

void MainChannelManageWidget::onEditChannelBtnClicked()
{
    const int row = chosenChannelRow();
    if (row < 0 || !rowOccupied(row))
        return;
    m_channelNameDlg->setDevice(m_device, row);
    m_channelNameDlg->show();
}

void MainChannelManageWidget::onNVRNetBtnClicked()
{
    if (!m_device)
        return;
    // the recorder configuration window on its network group
    emit signalShowRecorderConfig(m_device, int(m_device->iChannel), 7);
}
