// Records deleted and edited by the device pages, and cloud devices the account lost:
// the registry, the tree, the grid, the playback registry, the strategies, the logins
// and the device management page follow.

#include "main_window.h"

#include "c_device_management.h"
#include "dev_info_manager.h"
#include "dev_name_management.h"
#include "device_kind.h"
#include "device_manage_widget.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "drive_away_management.h"
#include "global.h"
#include "local_config.h"
#include "local_config_records.h"
#include "log_printf.h"
#include "login_flags.h"
#include "main_view.h"
#include "mainview_device_list.h"
#include "mainview_video_widget.h"
#include "player_device.h"
#include "record_schedule.h"
#include "record_schedule_manager.h"
#include "stavel.h"
#include "t_db_dev_info.h"
#include "t_dev_response_info.h"
#include "vantora_client_function.h"
#include "vantora_event.h"
#include "video_management.h"

#include <QMessageBox>

#include <cstring>
#include <memory>

namespace {

DevInfoManager *deviceRegistry() { return g_clientFunction ? g_clientFunction->getDevInfoManager() : nullptr; }
VideoManagement *videos() { return g_clientFunction ? g_clientFunction->getVideoManagement() : nullptr; }
QString recordKeyOf(const DKV_DEV_INFO *d) { return QString::fromUtf8(fieldBytes(d->szDevKey)); }
QString channelKeyOf(const QString &key, int n) { return QStringLiteral("%1-CH-%2").arg(key).arg(n); }

// A recorder, or the device-level record of a camera with several lenses.
bool isContainer(const DKV_DEV_INFO *d) { return (isNvrDevice(d) || isMultiChannelIpcDevice(d)) && d->iChannel == 0; }

bool slotStarted(DKV_DEV_INFO *d, int stream)
{
    TStreamSlot &slot = d->streamSlots[stream];
    QMutexLocker lock(&slot.wndMutex);
    return slot.iStreamHandle != 0 || slot.bPlaying || slot.bStartIssued || !slot.lstStreamWnd.isEmpty();
}

bool liveInUse(DKV_DEV_INFO *d) { return slotStarted(d, 0) || slotStarted(d, 1); }

bool playerPlays(const PlayerDevicePtr &p)
{
    // 0 playing, 1 paused: the playback window shows the device either way
    return p && (p->m_play_status.load() == 0 || p->m_play_status.load() == 1);
}

// The one way a record is freed: its registry entry (by the key it is registered under;
// a LAN channel record carries its device's key) and drive-away controller go, then both
// stream slots are closed and the record freed.
void destroyRecord(DKV_DEV_INFO *d, const QString &registeredKey)
{
    if (DevInfoManager *reg = deviceRegistry()) {
        DKV_DEV_INFO *registered = nullptr;
        if (reg->getDevInfo(registeredKey, &registered) == 0 && registered == d)
            reg->delDevInfo(registeredKey);
    }
    DriveAwayManagement::dropDevice(d);
    if (VideoManagement *video = videos())
        video->removeDevice(d);
    else
        delete d;
}

// Stops every pane that shows the record (a device may be open in more than one).
void stopPanes(MainView *view, DKV_DEV_INFO *d)
{
    if (!view || !view->videoWidget())
        return;
    int stopped = 0;
    while (stopped < MainviewVideoWidget::kPaneCount && view->videoWidget()->findDeviceWindow(d) == 0)
        ++stopped;
}

} // namespace

int MainWindow::deleteDevices(DKV_DEV_INFO *records, int count)
{
    DevInfoManager *reg = deviceRegistry();
    if (!records || count <= 0 || !reg)
        return -1;
    VideoManagement *video = videos();
    MainviewDeviceList *list = m_mainView ? m_mainView->deviceList() : nullptr;
    DevNameManagement *names = DevNameManagement::instance();
    const bool cloud = isCloudDevice(&records[0]);
    for (int i = 0; i < count; ++i) {
        DKV_DEV_INFO *s = nullptr;
        const QString key = recordKeyOf(&records[i]);
        reg->findDevInfo(key, &s, cloud);
        if (!s)
            continue;
        if (isContainer(s)) {
            for (int n = 1; n <= s->iChannelCount; ++n) {
                DKV_DEV_INFO *ch = nullptr;
                if (reg->getDevInfo(channelKeyOf(key, n), &ch) != 0 || !ch)
                    continue;
                if (m_recordSchedule)
                    emit m_recordSchedule->delDevice(ch);
                names->cancelDeviceSync(ch);
                stopPanes(m_mainView, ch);
                if (video)
                    video->logoutDevice2(ch);
                destroyRecord(ch, channelKeyOf(key, n));
            }
        }
        if (m_recordSchedule)
            emit m_recordSchedule->delDevice(s);
        names->cancelDeviceSync(s);
        Global::instance()->removeDevice(s);
        stopPanes(m_mainView, s);
        if (list)
            list->removeDeviceItem(s);
        if (video)
            video->logoutDevice2(s);
        DVK_DelDevice(key.toUtf8().constData());
        destroyRecord(s, key);
    }
    return 0;
}

int MainWindow::modifyDevices(DKV_DEV_INFO *records, int count)
{
    DevInfoManager *reg = deviceRegistry();
    if (!records || count <= 0 || !reg)
        return -1;
    VideoManagement *video = videos();
    MainviewDeviceList *list = m_mainView ? m_mainView->deviceList() : nullptr;
    RecordScheduleManager *recorder = g_clientFunction ? g_clientFunction->recordScheduleManager() : nullptr;
    Global *playback = Global::instance().get();
    const bool cloud = isCloudDevice(&records[0]);
    for (int i = 0; i < count; ++i) {
        const DKV_DEV_INFO &edit = records[i];
        DKV_DEV_INFO *s = nullptr;
        QString key = recordKeyOf(&edit);
        const bool channelEdit = edit.iChannel != 0 && !cloud;
        if (channelEdit)
            key = channelKeyOf(key, int(edit.iChannel));
        reg->findDevInfo(key, &s, cloud && !channelEdit);
        if (!s)
            continue;

        if (fieldBytes(edit.szDevName) != fieldBytes(s->szDevName)) {
            copyText(s->szDevName, fieldBytes(edit.szDevName));
            if (list)
                list->updateDeviceName(s);
            if (m_deviceManagement && m_deviceManagement->page())
                m_deviceManagement->page()->updateDeviceName(s);
            playback->updateDevice(s);
        }
        if (fieldBytes(edit.szGroupName) != fieldBytes(s->szGroupName)) {
            if (list)
                list->removeDeviceItem(s);
            copyText(s->szGroupName, fieldBytes(edit.szGroupName));
            if (list) {
                list->addGroupItem(QString::fromUtf8(fieldBytes(s->szGroupName)), 65535, false);
                list->addDeviceItem(s);
            }
            if (m_mainView)
                m_mainView->refreshDeviceItem(s);
            playback->refreshDeviceChannels(s);
            if (isContainer(s)) {
                for (int n = 1; n <= s->iChannelCount; ++n) {
                    DKV_DEV_INFO *ch = nullptr;
                    if (reg->getDevInfo(channelKeyOf(key, n), &ch) == 0 && ch)
                        copyText(ch->szGroupName, fieldBytes(s->szGroupName));
                }
                if (list)
                    list->addChannelItems(s);
                updateChannelStates(s);
            }
        }

        const bool moved = edit.bAddressEdited && edit.szEditedAddress[0] != 0
                           && fieldBytes(edit.szEditedAddress) != fieldBytes(s->szDevKey);
        if (!moved && fieldBytes(edit.devLoginUser) == fieldBytes(s->devLoginUser)
            && fieldBytes(edit.devLoginPassword) == fieldBytes(s->devLoginPassword) && edit.iPort == s->iPort
            && edit.iCmdPort == s->iCmdPort && edit.eDevKind == s->eDevKind)
            continue;

        // the device logs in again with the new data
        if (liveInUse(s))
            stopPanes(m_mainView, s);
        const bool container = isContainer(s);
        if (container) {
            for (int n = 1; n <= edit.iChannelCount; ++n) {
                DKV_DEV_INFO *ch = nullptr;
                if (reg->getDevInfo(channelKeyOf(key, n), &ch) != 0 || !ch)
                    continue;
                if (recorder)
                    recorder->stopDeviceRecord(ch);
                stopPanes(m_mainView, ch);
                if (video)
                    video->logoutDevice2(ch);
                destroyRecord(ch, channelKeyOf(key, n));
            }
            if (list)
                list->removeDeviceItem(s);
            playback->removeDevice(s);
            s->iChannelCount = edit.iChannelCount;
            s->strChannelStates.assign(size_t(qMax(0, edit.iChannelCount)), '0');
        } else {
            if (recorder)
                recorder->stopDeviceRecord(s);
            playback->removeDevice(s);
        }
        if (video)
            video->logoutDevice2(s);
        copyText(s->devLoginUser, fieldBytes(edit.devLoginUser));
        copyText(s->devLoginPassword, fieldBytes(edit.devLoginPassword));
        s->iPort = edit.iPort;
        s->iCmdPort = edit.iCmdPort;
        s->eDevKind = edit.eDevKind;
        if (container) {
            s->feature = edit.feature;
            s->FunctionLimt = edit.FunctionLimt;
            s->lastHeartTime = edit.lastHeartTime;
        }

        if (moved) {
            const QByteArray newKey = fieldBytes(edit.szEditedAddress);
            DKV_DEV_INFO *taken = nullptr;
            if (reg->getDevInfo(QString::fromUtf8(newKey), &taken) == 0 && taken) {
                // another record holds the new id: this one keeps its old one
                logPrintf(0, "id change of %s refused: the new id is in use", qPrintable(key));
            } else {
                s->iOnlineState = 0;
                if (m_deviceManagement)
                    m_deviceManagement->updateDeviceStatus(s);
                auto *n = new DKV_DEV_INFO;
                reg->initDevInfo(n);
                std::memcpy(n->szDevKey, s->szDevKey, sizeof n->szDevKey);
                std::memcpy(n->szDevId, s->szDevId, sizeof n->szDevId);
                std::memcpy(n->devSn, s->devSn, sizeof n->devSn);
                std::memcpy(n->szDevName, s->szDevName, sizeof n->szDevName);
                std::memcpy(n->szGroupName, s->szGroupName, sizeof n->szGroupName);
                std::memcpy(n->devLoginUser, s->devLoginUser, sizeof n->devLoginUser);
                std::memcpy(n->devLoginPassword, s->devLoginPassword, sizeof n->devLoginPassword);
                n->eDevKind = s->eDevKind;
                n->devType = s->devType;
                n->iChannel = s->iChannel;
                n->iChannelCount = s->iChannelCount;
                n->lLoginHandle = s->lLoginHandle;
                n->iPort = s->iPort;
                n->iCmdPort = s->iCmdPort;
                n->feature = s->feature;
                n->FunctionLimt = s->FunctionLimt;
                n->lastHeartTime = s->lastHeartTime;
                n->devSubType = s->devSubType;
                n->isTstCard = s->isTstCard;
                n->comboType = s->comboType;
                n->remind = s->remind;
                n->isLifeFree = s->isLifeFree;
                n->llComboQueryTime = s->llComboQueryTime;
                n->strChannelStates = s->strChannelStates;
                if (!container && list)
                    list->removeDeviceItem(s);
                destroyRecord(s, key);
                s = n;
                copyText(s->szDevKey, newKey);
                s->iOnlineState = 0;
                s->bStatePushed = 0;
                reg->addDevInfo(QString::fromUtf8(newKey), s);   // the key was checked free above
                if (!container && list)
                    list->addDeviceItem(s);
            }
        }

        if (video) {
            TTimeSyncSettings sync {};
            getLocalConfig(CFG_ITEM_TIME_SYNC, &sync);
            video->loginDevice(s);
            video->setTimeSync(s, sync.enabled != 0, sync.maxTimeError, sync.syncInterval);
        }
        if (container && list)
            list->addDeviceItem(s);
        playback->addDevice(s);
        if (isMultiChannelIpcDevice(s) && s->iChannel == 0) {
            addChannelRows(s);
            playback->postDeviceEvent(s->lLoginHandle, 50, "2");
            if (m_mainView)
                m_mainView->refreshDeviceItem(s);
        }
    }
    return 0;
}

// ---- cloud removals


