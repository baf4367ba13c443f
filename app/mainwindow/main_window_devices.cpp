// The main window's custom events and its device data: adds, online states, channel
// states and the low-power and data-plan answers.

#include "main_window.h"

#include "c_device_management.h"
#include "c_device_video_playback.h"
#include "c_local_video_playback.h"
#include "c_sys_basic_config.h"
#include "c_system_config.h"
#include "dev_info_manager.h"
#include "device_kind.h"
#include "player_kind.h"
#include "devkora.h"
#include "dev_name_management.h"
#include "dkv_dev_info.h"
#include "global.h"
#include "player_device.h"
#include "local_config.h"
#include "local_config_records.h"
#include "login_flags.h"
#include "log_printf.h"
#include "login_flags.h"
#include "main_view.h"
#include "main_view_console_form.h"
#include "mainview_device_list.h"
#include "mainview_ptz_widget.h"
#include "mainview_video_widget.h"
#include "module_signal_ctrl.h"
#include "patrol_scheme_manager.h"
#include "record_schedule.h"
#include "record_schedule_manager.h"
#include "universal_list_selector_dialog.h"
#include "remote_cfg_sender.h"
#include "t_dev_response_info.h"
#include "vantora_client_function.h"
#include "vantora_event.h"
#include "video_management.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include <cstddef>
#include <cstring>

namespace {

DevInfoManager *registry()
{
    VantoraClientFunction *client = g_clientFunction;
    return client ? client->getDevInfoManager() : nullptr;
}

QString keyOf(const DKV_DEV_INFO *d) { return QString::fromUtf8(fieldBytes(d->szDevKey)); }
QString channelKey(const QString &key, int n) { return QStringLiteral("%1-CH-%2").arg(key).arg(n); }

} // namespace

// ---- the device-event mutex

MainWindow::DeviceEventLock::DeviceEventLock(MainWindow *window) : m_window(window)
{
    // not recursive: a handler that takes it again would wait for itself
    Q_ASSERT_X(m_window->m_deviceEventOwner.load() != QThread::currentThreadId(), "DeviceEventLock",
               "the device-event mutex is taken twice on one thread");
    m_window->m_deviceEventMutex.lock();
    m_window->m_deviceEventOwner.store(QThread::currentThreadId());
}

MainWindow::DeviceEventLock::~DeviceEventLock()
{
    m_window->m_deviceEventOwner.store(nullptr);
    m_window->m_deviceEventMutex.unlock();
}

// ---- events

void MainWindow::customEvent(QEvent *event)
{
    const int type = int(event->type());
    auto *e = static_cast<VantoraEvent *>(event);
    // the answer handlers free their records, also while closing
    if (type == EVT_LAN_DEVICE_RESPONSE) {
        onLanDeviceResponse(reinterpret_cast<TDevResponseInfo *>(e->payload));
        return;
    }
    if (type == EVT_CLOUD_DEVICE_RESPONSE) {
        onCloudDeviceResponse(reinterpret_cast<TCloudResponseInfo *>(e->payload));
        return;
    }
    if (m_closing) {
        // the handlers free what was posted to them; nobody else will
        freeEventPayload(type, e);
        return;
    }
    switch (type) {
    case EVT_OPEN_TOOL_PAGE:
        switchPage(int(e->payload));
        break;
    case EVT_ADD_DEVICES: {
        auto *records = reinterpret_cast<DKV_DEV_INFO *>(e->payload);
        // a count beyond what one add can carry is refused whole, never walked
        const qint64 count = e->value;
        if (count > 0 && count <= kMaxAddedDevices) {
            DeviceEventLock lock(this);
            addDevices(records, int(count));
        } else if (records) {
            logPrintf(0, "EVT_ADD_DEVICES refused a count of %lld", static_cast<long long>(count));
        }
        delete[] records;
        if (m_mainView)
            m_mainView->videoWidget()->clearPatrolPosition();
        break;
    }
    case EVT_DELETE_DEVICES: {
        DeviceEventLock lock(this);
        auto *records = reinterpret_cast<DKV_DEV_INFO *>(e->payload);
        // the group marks are read from the rows while the devices are still there
        if (m_mainView)
            m_mainView->deviceList()->clearGroupMarksForRemoval(records, int(e->value));
        deleteDevices(records, int(e->value));
        // the removed records may hold the patrol position
        if (m_mainView)
            m_mainView->videoWidget()->clearPatrolPosition();
        break;
    }
    case EVT_ONE_CLICK_ADD: {
        switchPage(PAGE_LIVE_VIEW);
        int added = 0;
        // the add takes the device-event mutex itself, after its dialogs
        if (oneClickAdd(&added)) {
            m_moreThanNine = added > 9;
            if (m_oneClickPatrolTimer)
                killTimer(m_oneClickPatrolTimer);
            m_oneClickPatrolTimer = startTimer(kOneClickPatrolDelayMs);
        }
        break;
    }
    case EVT_PATROL_TURN_PAGE:
        if (m_currentPage == PAGE_LIVE_VIEW && m_mainView) {
            DeviceEventLock lock(this);
            PatrolSchemeManager *schemes = PatrolSchemeManager::instance();
            const QVector<DKV_DEV_INFO *> devices = schemes->isDefaultSchemeEnabled()
                                                        ? m_mainView->deviceList()->getDevicesInTreeOrder()
                                                        : schemes->getEnableSchemeDevices();
            m_mainView->videoWidget()->playNextPatrolGroup(devices);
        }
        break;
    case EVT_MODIFY_DEVICES: {
        DeviceEventLock lock(this);
        modifyDevices(reinterpret_cast<DKV_DEV_INFO *>(e->payload), int(e->value));
        break;
    }
    case EVT_GROUP_RECORD: {
        // the sender marks the group from the outcome it reads back here
        const char *group = reinterpret_cast<const char *>(e->payload);
        e->setAccepted(group && onGroupRecord(QString::fromUtf8(group), int(e->value) == 1));
        break;
    }
    case EVT_PLAYER_EVENT: {
        auto *info = reinterpret_cast<TPlayerEventInfo *>(e->payload);
        if (info && info->event == 9) {
            if (m_systemConfig && m_systemConfig->basicPage())
                m_systemConfig->basicPage()->disableHardwareAccel();
            if (m_mainView) {
                const int words[2] = {info->port, info->event};
                m_mainView->funcEventCallBack(words);
            }
        }
        delete info;
        break;
    }
    case EVT_SET_CONFIG_CHANNEL:
        m_configChannel = int(e->payload);
        break;
    case EVT_LOW_POWER_STATUS:
        m_lowPowerStatusReceived = true;
        if (int(e->value) == 1)
            onLowPowerStatus(reinterpret_cast<QJsonArray *>(e->payload));
        break;
    case EVT_CLOUD_GROUP_LIST:
        if (int(e->value) == 1) {
            auto *array = reinterpret_cast<QJsonArray *>(e->payload);
            if (array)
                m_lastCloudGroups = *array;
            delete array;
            if (m_mainView)
                onCloudGroupList(m_lastCloudGroups);
        }
        break;
    case EVT_DEVICE_STATUS:
        onDeviceStatusEvent(reinterpret_cast<TDevResponseInfo *>(e->payload));
        freeEventPayload(type, e);
        break;
    default:
        break;
    }
}

void MainWindow::freeEventPayload(int type, VantoraEvent *e)
{
    switch (type) {
    case EVT_ADD_DEVICES:
        delete[] reinterpret_cast<DKV_DEV_INFO *>(e->payload);
        break;
    case EVT_PLAYER_EVENT:
        delete reinterpret_cast<TPlayerEventInfo *>(e->payload);
        break;
    case EVT_DEVICE_STATUS:
    case EVT_LAN_DEVICE_RESPONSE:
        if (auto *info = reinterpret_cast<TDevResponseInfo *>(e->payload)) {
            delete[] info->data;
            delete info;
        }
        break;
    case EVT_LOW_POWER_STATUS:
    case EVT_CLOUD_GROUP_LIST:
        if (int(e->value) == 1)
            delete reinterpret_cast<QJsonArray *>(e->payload);
        break;
    default:
        break;
    }
}

// ---- group recording

bool MainWindow::onGroupRecord(const QString &group, bool start)
{
    if (!m_recordSchedule)
        return false;
    if (!start) {
        DeviceEventLock lock(this);
        m_recordSchedule->stopGroupSchemes(group);
        return true;
    }
    QStringList names;
    {
        DeviceEventLock lock(this);
        if (g_clientFunction && g_clientFunction->recordScheduleManager())
            names = g_clientFunction->recordScheduleManager()->getSchemeNames();
    }
    // no lock while a dialog runs: the recording threads would wait on it
    UniversalListSelectorDialog chooser(nullptr);
    chooser.setTitleAndDescription(tr("Strategy Choice"), tr("Please select a strategy:"));
    chooser.setItems(names);
    if (chooser.exec() != QDialog::Accepted)
        return false;
    const QString strategy = chooser.currentItem();
    int conflicts = 0;
    {
        DeviceEventLock lock(this);
        conflicts = m_recordSchedule->countGroupDevicesInOtherSchemes(group, strategy);
    }
    if (conflicts > 0) {
        QMessageBox box(QMessageBox::Information, tr("Hint"),
                        tr("%1 devices in the group already exist in other policies. \nIf you continue to enable all "
                           "videos, conflicting devices in other policies will be removed")
                            .arg(conflicts),
                        QMessageBox::Yes | QMessageBox::No, nullptr,
                        Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
        box.setButtonText(QMessageBox::Yes, tr("Continue"));
        box.setButtonText(QMessageBox::No, tr("Cancel"));
        if (box.exec() != QMessageBox::Yes)
            return false;
        DeviceEventLock lock(this);
        m_recordSchedule->removeGroupDevicesFromOtherSchemes(group, strategy);
    }
    QPair<int, int> counts;
    {
        DeviceEventLock lock(this);
        m_recordSchedule->onRecordScheduleToStop(strategy, 0);
        // a strategy the page does not list would leave the group in the one on display
        if (!m_recordSchedule->selectScheme(strategy))
            return false;
        m_recordSchedule->addGroupDevicesToScheme(group, counts);
    }
    if (counts.second > counts.first)
        QMessageBox::information(this, tr("Hint"),
                                 tr("The device in the policy has reached the upper limit(%1)")
                                     .arg(RecordSchedule::kGroupSchemeLimit),
                                 QMessageBox::Ok);
    return counts.first > 0;
}

// ---- adds

int MainWindow::addDevices(DKV_DEV_INFO *records, int count)
{
    DevInfoManager *devices = registry();
    if (!records || count <= 0 || !devices)
        return -1;
    TTimeSyncSettings sync {};
    getLocalConfig(CFG_ITEM_TIME_SYNC, &sync);
    VideoManagement *video = g_clientFunction ? g_clientFunction->getVideoManagement() : nullptr;
    MainviewDeviceList *list = m_mainView ? m_mainView->deviceList() : nullptr;
    for (int i = 0; i < count; ++i) {
        DKV_DEV_INFO *stored = nullptr;
        // a known id only takes the new user, password and name; no second row or login
        if (devices->addOrUpdateDevInfo(&records[i], &stored) != 0 || !stored)
            continue;
        stored->iOrder = i + 1;
        // the port a search entry reported is the one the device listens on
        stored->iCmdPort = recordCmdPort(stored->eDevKind, records[i].iCmdPort);
        if (list) {
            list->addGroupItem(QString::fromUtf8(fieldBytes(stored->szGroupName)), 65535, isCloudDevice(stored));
            list->addDeviceItem(stored);
        }
        if (video && !isCloudDevice(stored)) {
            video->loginDevice(stored);
            video->setTimeSync(stored, sync.enabled != 0, sync.maxTimeError, sync.syncInterval);
        }
        Global::instance()->addDevice(stored);
        if (isMultiChannelIpcDevice(stored) && stored->iChannel == 0) {
            addChannelRows(stored);
            Global::instance()->postDeviceEvent(stored->lLoginHandle, 50, "2");
            if (m_mainView)
                m_mainView->refreshDeviceItem(stored);
        }
    }
    return 0;
}

void MainWindow::addCloudDevice(DKV_DEV_INFO *record, int channelCount)
{
    DevInfoManager *devices = registry();
    if (!record || !devices)
        return;
    const bool storedBefore = devices->loadStoredDevInfo(record) == 0;
    record->iChannelCount = channelCount;
    addDevices(record, 1);
    // the rest works on the registry's own record; the caller's is a temporary
    DKV_DEV_INFO *own = nullptr;
    devices->findDevInfo(keyOf(record), &own, true);
    if (own && own != record) {
        if (!storedBefore && g_clientFunction)
            g_clientFunction->saveDevicesAsync(own, 1);
        if (own->eDevKind == DEV_KIND_CLOUD_NVR && own->isCorrectPassword) {
            addChannelRows(own);
            updateChannelStates(own);
        }
        if (m_mainView)
            m_mainView->refreshDeviceItem(own);
        delete record;
    }
}

int MainWindow::addChannelRows(DKV_DEV_INFO *record)
{
    if (!record || (!isNvrDevice(record) && !(record->feature & DEV_FEATURE_TWO_LENSES)))
        return -1;
    if (DevInfoManager *devices = registry())
        devices->loadNvrChannels(record);
    if (m_mainView)
        m_mainView->deviceList()->addChannelItems(record);
    return 0;
}

int MainWindow::updateChannelStates(DKV_DEV_INFO *record)
{
    if (!record || (!isNvrDevice(record) && !isMultiChannelIpcDevice(record)))
        return -1;
    DevInfoManager *devices = registry();
    const QString key = keyOf(record);
    for (int i = 0; i < record->iChannelCount && devices; ++i) {
        DKV_DEV_INFO *channel = nullptr;
        if (devices->getDevInfo(channelKey(key, i + 1), &channel) != 0 || !channel)
            continue;
        const char c = size_t(i) < record->strChannelStates.size() ? record->strChannelStates[size_t(i)] : '0';
        channel->iOnlineState = c >= '0' && c <= '9' ? uint32_t(c - '0') : 0;
        channel->onlineStatus4g = record->onlineStatus4g;
        channel->isBindVersion = record->isBindVersion;
    }
    if (m_mainView)
        m_mainView->deviceList()->updateChannelStatus(record);
    return 0;
}

// ---- LAN logins and their status events

void MainWindow::onLoginTimer(bool autoPlay)
{
    if (m_loginTimer) {
        killTimer(m_loginTimer);
        m_loginTimer = 0;
    }
    DevInfoManager *devices = registry();
    VideoManagement *video = g_clientFunction ? g_clientFunction->getVideoManagement() : nullptr;
    if (!devices || !video)
        return;
    QMap<QString, DKV_DEV_INFO *> map;
    devices->getDevInfoMap(map, false);
    if (map.isEmpty()) {
        // nothing of a last run to restore: a local-only login looks for devices instead
        if (localUserLoggedIn && !cloudAccountLoggedIn)
            startOneClickAdd();
        return;
    }
    TTimeSyncSettings sync {};
    getLocalConfig(CFG_ITEM_TIME_SYNC, &sync);
    for (DKV_DEV_INFO *d : qAsConst(map)) {
        // channel and lens records share their device's login
        if (d->iChannel > 0)
            continue;
        video->loginDevice(d);
        video->setTimeSync(d, sync.enabled != 0, sync.maxTimeError, sync.syncInterval);
        Global::instance()->addDevice(d);
        if (isMultiChannelIpcDevice(d)) {
            addChannelRows(d);
            Global::instance()->postDeviceEvent(d->lLoginHandle, 50, "2");
            if (m_mainView)
                m_mainView->refreshDeviceItem(d);
        }
    }
    // the start-up login reopens the panes of the last run once the logins are under way
    // (the cloud device list starts the same restore for a cloud login); a login added
    // later restores nothing
    if (autoPlay && !m_autoPlayRestored && !m_autoPlayTimer && m_mainView) {
        m_mainView->deviceList()->setTreeEnabled(false);
        m_autoPlayTimer = startTimer(2500, Qt::CoarseTimer);
    }
}

void MainWindow::onAutoPlayTimer()
{
    killTimer(m_autoPlayTimer);
    m_autoPlayTimer = 0;
    // the cloud panes wait for the low-power states, or they would wake nothing; a cloud
    // that never sends them delays the restore by 3 s, it does not cancel it
    if (cloudAccountLoggedIn && !m_lowPowerStatusReceived && m_autoPlayWaits < 10) {
        ++m_autoPlayWaits;
        m_autoPlayTimer = startTimer(300, Qt::CoarseTimer);
        return;
    }
    m_autoPlayRestored = true;
    if (!m_mainView)
        return;
    MainviewVideoWidget *grid = m_mainView->videoWidget();
    if (cloudAccountLoggedIn && !m_liveViewSuspended) {
        grid->stopPlayByDevId(QString(), true);
        grid->restoreCloudPlayStatus();
    }
    if (localUserLoggedIn)
        grid->restoreLocalPlayStatus(0);
    m_mainView->deviceList()->setTreeEnabled(true);
    TLiveViewState state {};
    if (getLocalConfig(CFG_ITEM_LIVE_VIEW, &state) != 0)
        return;
    if (state.fullScreen == 1)
        m_mainView->setFullScreen(true);
    if (state.patrolRunning == 1)
        m_mainView->consoleForm()->on_m_btnPatrol_clicked();
    if (state.displayMode == 1)
        m_mainView->consoleForm()->on_m_btnDisplayMode_clicked();
}

namespace {

// The SDK's binary event record of events 23 and 79; only the alarm kind is read.
struct TDevEventRecord {
    uint8_t head[28];
    int32_t alarmKind;   // 48 and 50: the device's capabilities changed
    uint8_t rest[136];
};
static_assert(sizeof(TDevEventRecord) == 168, "binary event record size");
static_assert(offsetof(TDevEventRecord, alarmKind) == 28, "alarm kind offset");

constexpr int kMaxChannelCount = 256;

} // namespace

void MainWindow::sendIdentityQueries(DKV_DEV_INFO *d)
{
    const int64_t h = d->lLoginHandle;
    if (isIpcDevice(d))
        DVK_Loc_SendCommand(h, 1030, 0, nullptr, -1);
    else
        RemoteCfgSender::instance()->requestNvrChannelList(d);
    if (isIpcDevice(d))
        DVK_Loc_SendCommand(h, 1019, 0, "", -1);
    else if (d->eDevKind == DEV_KIND_LAN_NVR)
        DVK_Loc_SendCommand(h, 3000, 0, "", -1);
    if (d->szVersionInfo[0] == 0)
        DVK_Loc_SendCommand(h, 1012, 0, "", -1);
    // the capability list sets the record's PTZ and feature flags (the live view's PTZ
    // panel reads them); nothing else asks a LAN device for it over this login
    DVK_Loc_SendCommand(h, 1020, 0, nullptr, -1);
    if (g_runMode == 2 && d->funcCodes.isEmpty())
        DVK_Loc_SendCommand(h, 1700, 0, "", -1);
}

int MainWindow::onDeviceStatusEvent(const TDevResponseInfo *info)
{
    DevInfoManager *devices = registry();
    if (!info || !devices)
        return 255;
    if (m_closing)
        return 0;
    DKV_DEV_INFO *d = nullptr;
    if (info->code == 24 || info->code == 76 || info->code == DVK_EVENT_RECORD_STOPPED)
        devices->getDevOrChannelInfoByHandle(info->loginHandle, &d);
    else
        devices->getDevInfoByHandle(info->loginHandle, &d);
    if (!d)
        return 254;
    if (isCloudDevice(d))
        return 253;
    auto setState = [&](uint32_t state, const char *lenses) {
        d->iOnlineState = state;
        if (isMultiChannelIpcDevice(d) && d->iChannel == 0) {
            d->strChannelStates = lenses;
            updateChannelStates(d);
        }
        if (m_mainView)
            m_mainView->refreshDeviceItem(d);
        if (m_deviceManagement)
            m_deviceManagement->updateDeviceStatus(d);
    };
    switch (info->code) {
    case 2:
    case 3:
    case 5:
        // version, file-system and device identity lie together and go together
        std::memset(d->szVersionInfo, 0, sizeof d->szVersionInfo);
        if (d->iOnlineState != 2)
            setState(0, "00");
        break;
    case 4:
        d->isCorrectPassword = 1;
        setState(1, "11");
        sendIdentityQueries(d);
        break;
    case 6:
    case 7:
    case 8:
    case 9:
    case 24:
    case 76:
    case DVK_EVENT_RECORD_STOPPED:
        if (m_mainView && m_mainView->videoWidget())
            m_mainView->videoWidget()->onTalkResponse(d, info);
        break;
    case 21:
        if (m_mainView && m_mainView->deviceList() && m_mainView->deviceList()->ptzWidget())
            m_mainView->deviceList()->ptzWidget()->handleDeviceResponse(info, false);
        break;
    case 23:
    case 79: {
        TDevEventRecord record;
        if (!info->data || info->dataLength < sizeof record)
            break;
        std::memcpy(&record, info->data, sizeof record);
        if (record.alarmKind == 48 || record.alarmKind == 50) {
            DVK_Loc_SendCommand(d->lLoginHandle, 1020, 0, nullptr, -1);
            DVK_Loc_SendCommand(d->lLoginHandle, 1800, 0, nullptr, -1);
        }
        break;
    }
    case 31:
        d->isCorrectPassword = 0;
        setState(2, "22");
        break;
    case 50: {
        d->iOnlineState = 1;
        MainviewDeviceList *list = m_mainView ? m_mainView->deviceList() : nullptr;
        if (d->iChannelCount < 1 || (list && list->channelItemCount(d) < 1)) {
            bool ok = false;
            const int count = info->data ? QByteArray(info->data).trimmed().toInt(&ok) : 0;
            if (!ok || count < 0 || count > kMaxChannelCount) {
                logPrintf(0, "channel count of %s refused", d->szDevKey);
            } else {
                d->iChannelCount = count;
                addChannelRows(d);
            }
        }
        if (m_mainView)
            m_mainView->refreshDeviceItem(d);
        break;
    }
    case 51:
        if (info->data && d->strChannelStates != info->data) {
            d->strChannelStates = info->data;
            updateChannelStates(d);
        }
        break;
    default:
        break;
    }
    if (m_deviceManagement)
        m_deviceManagement->onBatchDeviceStateChanged(const_cast<TDevResponseInfo *>(info));
    return 0;
}

// ---- online states

void MainWindow::setDevOnlineStatus(const char *id, int state, bool pushed)
{
    DevInfoManager *devices = registry();
    if (!id || !devices)
        return;
    const QString key = QString::fromUtf8(id);
    const int marker = key.indexOf(QLatin1String("-CH-"));
    const int channelIndex = marker >= 0 ? key.mid(marker + 4).toInt() - 1 : -1;
    DKV_DEV_INFO *record = nullptr;
    devices->getDevInfo(key, &record);
    if (!record) {
        // only the playback object knows the id
        if (PlayerDevicePtr player = Global::instance()->findRecordWndDevice(key)) {
            if (!player->m_parent && isNvrPlayer(player) && channelIndex == -1)
                setNvrOnlineStatus(id, state);
            else
                setChannelOnlineStatus(id, state);
        }
        return;
    }
    if (!record->bStatePushed)
        record->bStatePushed = pushed ? 1 : 0;
    const int old = int(record->iOnlineState);
    if (isNvrDevice(record) && channelIndex == -1)
        setNvrOnlineStatus(id, state);
    else
        setChannelOnlineStatus(id, state);
    RemoteCfgSender::instance()->requestNvrChannelList(record);
    if (m_devNameSyncOsd && old != 1 && state == 1)
        DevNameManagement::instance()->syncDevNameToOsd(id);
    if (old == 1 && state == 0 && record->onlineStatus4g == 1 && !(record->feature & DEV_FEATURE_LOW_POWER_STATE)
        && isLowPowerDevice(record)) {
        logPrintf(0, "[%s]MainWindow::setDevOnlineStatus,devId=%s,emit signalLowPowerDeviceSleep",
                  qPrintable(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd hh:mm:ss.zzz"))), id);
        emit ModuleSignalCtrl::instance()->signalLowPowerDeviceSleep(key);
    }
}

void MainWindow::setChannelOnlineStatus(const char *id, int state)
{
    DevInfoManager *devices = registry();
    if (!id || !devices)
        return;
    const QString key = QString::fromUtf8(id);
    const QStringList parts = key.split(QStringLiteral("-CH-"));
    const int channel = parts.size() == 2 ? parts[1].toInt() : 0;
    const char digit = state == 1 ? '1' : '0';
    DKV_DEV_INFO *record = nullptr;
    devices->getDevInfo(key, &record);
    if (record) {
        record->iOnlineState = uint32_t(state);
        if (isNvrDevice(record)) {
            DKV_DEV_INFO *parent = nullptr;
            devices->getDevInfo(parts[0], &parent);
            if (parent && channel >= 1) {
                if (parent->strChannelStates.size() < size_t(channel))
                    parent->strChannelStates.resize(size_t(channel), '0');
                parent->strChannelStates[size_t(channel - 1)] = digit;
            }
        } else if (isMultiChannelIpcDevice(record) && record->iChannel == 0) {
            record->strChannelStates = state == 1 ? "11" : state == 2 ? "22" : "00";
            updateChannelStates(record);
        } else {
            record->strChannelStates = std::string(1, digit);
        }
    }
    if (PlayerDevicePtr player = Global::instance()->findRecordWndDevice(key))
        player->m_online = state == 1 ? 1 : 0;
    if (record)
        refreshDeviceViews(record);
}

void MainWindow::setNvrOnlineStatus(const char *id, int state)
{
    DevInfoManager *devices = registry();
    if (!id || !devices)
        return;
    DKV_DEV_INFO *record = nullptr;
    devices->getDevInfo(QString::fromUtf8(id), &record);
    if (record) {
        record->iOnlineState = uint32_t(state);
        if (state != 1) {
            // the channel states come back with the channel list once it is online again
            record->strChannelStates.assign(size_t(qMax(0, record->iChannelCount)), '0');
            updateChannelStates(record);
        }
    }
    if (PlayerDevicePtr player = Global::instance()->findRecordWndDevice(QString::fromUtf8(id))) {
        player->m_online = state != 0 ? 1 : 0;
        if (record) {
            player->boundVersion = record->isBindVersion;
            if (isCloudDevice(record))
                player->m_password_ok = state != 2 && record->isCorrectPassword;
        }
    }
    if (record)
        refreshDeviceViews(record);
}

void MainWindow::onLowPowerStatus(QJsonArray *array)
{
    DevInfoManager *devices = registry();
    if (array && devices) {
        for (const QJsonValue &v : qAsConst(*array)) {
            const QJsonObject o = v.toObject();
            const QByteArray sn = o.value(QStringLiteral("devSn")).toString().toUtf8();
            DKV_DEV_INFO *record = nullptr;
            if (sn.isEmpty() || devices->getDevInfoBySn(sn.constData(), &record) != 0 || !record)
                continue;
            record->onlineStatus4g = o.value(QStringLiteral("onlineStatus4g")).toInt();
            refreshDeviceViews(record);
            if (isMultiChannelIpcDevice(record))
                for (int k = 1; k <= record->iChannelCount; ++k) {
                    DKV_DEV_INFO *lens = nullptr;
                    if (devices->getDevInfo(channelKey(keyOf(record), k), &lens) == 0 && lens) {
                        lens->onlineStatus4g = record->onlineStatus4g;
                        refreshDeviceViews(lens);
                    }
                }
            if (record->onlineStatus4g == 0 && record->iOnlineState == 0)
                DVK_WakeUpDevice(record->szDevId);
        }
    }
    delete array;
}

void MainWindow::slotGet4GComboInfoResult(QString devSN, T4GComboInfo info)
{
    DevInfoManager *devices = registry();
    if (!g_clientFunction || g_clientFunction->isStopping() || !devices)
        return;
    DKV_DEV_INFO *record = nullptr;
    const QByteArray sn = devSN.toUtf8();
    if (devices->getDevInfoBySn(sn.constData(), &record) != 0 || !record)
        return;
    auto apply = [&](DKV_DEV_INFO *d) {
        d->isTstCard = info.isTstCard;
        d->comboType = info.comboType;
        d->remind = info.remind;
        d->isLifeFree = info.isLifeFree ? 1 : 0;
        refreshDataPlanState(d);
    };
    apply(record);
    if (isMultiChannelIpcDevice(record))
        for (int k = 1; k <= record->iChannelCount; ++k) {
            DKV_DEV_INFO *lens = nullptr;
            if (devices->getDevInfo(channelKey(keyOf(record), k), &lens) == 0 && lens)
                apply(lens);
        }
}
