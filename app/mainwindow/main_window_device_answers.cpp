// The main window's device answers (LAN by login handle, cloud by DevId) and cloud push
// messages: the answers the window asks for itself (aging time, factory reset, serial,
// version, capabilities, function codes), online-state and token pushes, and the hand-over
// of every answer to the open remote configuration dialog. Answer texts are never logged:
// they carry passwords.

#include "main_window.h"

#include "c_device_management.h"
#include "c_device_video_playback.h"
#include "dev_capability_manager.h"
#include "dev_info_manager.h"
#include "device_kind.h"
#include "device_manage_widget.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "global.h"
#include "log_printf.h"
#include "c_nvr_config.h"
#include "main_view.h"
#include "mainview_device_list.h"
#include "mainview_ptz_widget.h"
#include "mainview_video_widget.h"
#include "module_signal_ctrl.h"
#include "player_device.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_sender.h"
#include "remote_cfg_store.h"
#include "remote_config_setting.h"
#include "t_cloud_response_info.h"
#include "t_dev_response_info.h"
#include "text_encoding.h"
#include "vantora_client_function.h"

#include <QDateTime>
#include <QDomDocument>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include <array>

#include <cstring>
#include <memory>

namespace {

struct TextDeleter {
    void operator()(char *p) const { delete[] p; }
};
using TextPtr = std::unique_ptr<char, TextDeleter>;

DevInfoManager *answerRegistry()
{
    return g_clientFunction ? g_clientFunction->getDevInfoManager() : nullptr;
}

QString answerKeyOf(const DKV_DEV_INFO *d) { return QString::fromUtf8(fieldBytes(d->szDevKey)); }

// Root element of the text; a null element when it is not well-formed.
QDomElement rootOf(const QByteArray &xml)
{
    QDomDocument doc;
    if (xml.isEmpty() || !doc.setContent(xml))
        return QDomElement();
    return doc.documentElement();
}

using PtzFlags = std::array<uint8_t, 4>;
PtzFlags ptzFlags(const DKV_DEV_INFO *d)
{
    return {d->bPtzOrbitLocate, d->bIotPtzControl, d->bIotPtz232, d->bIotPtzDigScale};
}

// The lens records of a multi-lens camera's device-level record.
QList<DKV_DEV_INFO *> lensRecords(const DKV_DEV_INFO *device)
{
    QList<DKV_DEV_INFO *> out;
    DevInfoManager *devices = answerRegistry();
    if (!devices || !device || !isMultiChannelIpcDevice(device) || device->iChannel != 0)
        return out;
    for (int n = 1; n <= device->iChannelCount; ++n) {
        DKV_DEV_INFO *lens = nullptr;
        if (devices->getDevInfo(QStringLiteral("%1-CH-%2").arg(answerKeyOf(device)).arg(n), &lens) == 0 && lens)
            out << lens;
    }
    return out;
}

// The cloud answer's device id and its RESPONSE_PARAM element; false when either is missing.
bool cloudParam(const char *text, QString *id, QDomElement *param, const char *rootName = "RESPONSE_PARAM")
{
    if (!text)
        return false;
    const QByteArray raw(text);
    const int idEnd = raw.indexOf("</DevId>");
    if (idEnd < 0)
        return false;
    *id = parseDevIdTag(QString::fromUtf8(raw.left(idEnd + 8)));
    const int at = raw.indexOf(QByteArray("<") + rootName);
    if (id->isEmpty() || at < 0)
        return false;
    *param = rootOf(raw.mid(at));
    return param->tagName() == QLatin1String(rootName);
}

} // namespace

DKV_DEV_INFO *MainWindow::resolveConfigChannel(DKV_DEV_INFO *device) const
{
    // a multi-lens camera answers for the lens the dialog is for
    if (!device || !isMultiChannelIpcDevice(device) || QByteArray(device->szDevKey).contains("CH"))
        return device;
    DevInfoManager *devices = answerRegistry();
    DKV_DEV_INFO *lens = nullptr;
    const QString key = QStringLiteral("%1-CH-%2").arg(QString::fromUtf8(device->szDevKey)).arg(m_configChannel + 1);
    if (!devices || devices->getDevInfo(key, &lens) != 0)
        return nullptr;
    return lens;
}

void MainWindow::routeToRemoteConfig(DKV_DEV_INFO *record, const char *text, int answerWord)
{
    // only while the dialog is open, and only its own record's answers (it checks)
    if (m_remoteConfig && m_configDialogOpen && record)
        m_remoteConfig->onDeviceResponse(record, text, answerWord);
}

void MainWindow::showHintBox(const QString &text)
{
    QMessageBox box(QMessageBox::Information, tr("Hint"), text, QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("deviceAnswerHint"));
    box.setTextFormat(Qt::PlainText);   // device texts never render as markup
    box.exec();
}

void MainWindow::onSerialNumberAnswer(DKV_DEV_INFO *device, const QDomElement &root)
{
    if (!device || !root.hasAttribute(QStringLiteral("SerialNumber")))
        return;
    const QByteArray serial = root.attribute(QStringLiteral("SerialNumber")).toUtf8().left(31);
    if (serial == fieldBytes(device->szDevId))
        return;
    DevInfoManager *devices = answerRegistry();
    DKV_DEV_INFO *holder = nullptr;
    if (devices && devices->getDevInfo(QString::fromUtf8(serial), &holder) == 0 && holder && holder != device) {
        // another record already carries that id: re-keying would merge two devices
        logPrintf(0, "serial number of %s names another device, ignored", device->szDevKey);
        return;
    }
    if (m_deviceManagement && m_deviceManagement->page())
        m_deviceManagement->page()->onDeviceIdChanged(serial.constData(), device->szDevKey);
}

int MainWindow::onLanDeviceResponse(TDevResponseInfo *info)
{
    if (!info)
        return -1;
    std::unique_ptr<TDevResponseInfo> owner(info);
    TextPtr text(info->data);
    info->data = nullptr;
    if (m_closing)
        return 0;
    const int word = info->code;
    const int code = word & 0xFFFFFF;
    const int status = int(int8_t(uint32_t(word) >> 24));
    const QByteArray body = text ? QByteArray(text.get()) : QByteArray();
    DevInfoManager *devices = answerRegistry();
    DKV_DEV_INFO *device = nullptr;
    if (devices)
        devices->getDevInfoByHandle(info->loginHandle, &device);
    MainviewDeviceList *list = m_mainView ? m_mainView->deviceList() : nullptr;
    MainviewVideoWidget *grid = m_mainView ? m_mainView->videoWidget() : nullptr;

    switch (code) {
    case CMD_GET_NETWORK_CONFIG: {
        if (!device)
            return -1;
        DKV_DEV_INFO *record = resolveConfigChannel(device);
        if (!record)
            return -1;
        // the store holds the answering device's values only, then keeps this answer
        RemoteCfgStore::instance()->adoptDevice(record);
        RemoteCfgStore::instance()->parseResponse(text.get(), CMD_GET_NETWORK_CONFIG);
        text.reset();
        owner.reset();
        openRemoteConfig(record, m_configChannel);   // modal
        return 0;
    }
    case 207: {
        if (!device)
            return -1;
        const QDomElement root = rootOf(body);
        QString message = tr("Get aging time failed");
        if (root.tagName() == QLatin1String("RESPONSE_PARAM")) {
            const bool hasSensor = root.hasAttribute(QStringLiteral("TSENSOR_TIME"));
            const bool hasUptime = root.hasAttribute(QStringLiteral("MAX_UPTIME"));
            if (hasSensor && root.attribute(QStringLiteral("TSENSOR_TIME")) == QLatin1String("0"))
                message = tr("Aging time reset succeed");
            else if (hasUptime && root.attribute(QStringLiteral("MAX_UPTIME")) == QLatin1String("0"))
                message = tr("Aging time reset succeed");
            else if (hasSensor || hasUptime)
                message = tr("Aging time reset failed");
        }
        showHintBox(message);
        break;
    }
    case 1001:
    case 1009:
    case 1022:
    case 1030:
    // restart, reset and time-sync results go to the batch operation dialog with their status
    case 1005:
    case 1007:
    case 3010:
    case 1096:
    case 1801:
    case 3022:
        if (m_deviceManagement) {
            TDevResponseInfo forwarded = *info;
            forwarded.data = text.get();
            m_deviceManagement->onDeviceTypeResponse(&forwarded);
        }
        break;
    case 1012:
        parseVersionInfo(text.get(), info->loginHandle);
        break;
    case 1019:
    case 3000: {
        const QDomElement root = rootOf(body);
        if (root.tagName() != QLatin1String(code == 1019 ? "RESPONSE_PARAM" : "SystemInfo"))
            return -1;
        onSerialNumberAnswer(device, root);
        break;
    }
    case CMD_GET_SYSTEM_CONFIG_STRING: {
        if (!device)
            return -1;
        // a failure answer carries no capability list; the old one stays
        if (!text || status != 0)
            break;
        const TDevCapabilityInfo capability = DevCapabilityManager::instance()->updateCapability(device, text.get());
        DKV_DEV_INFO *record = device;
        if (isMultiChannelIpcDevice(device) && !fieldBytes(device->szDevKey).contains("CH")) {
            record = resolveConfigChannel(device);
            if (record)
                DevCapabilityManager::instance()->updateCapability(record, text.get());
        }
        if (m_remoteConfig && m_remoteConfig->isVisible() && record)
            m_remoteConfig->updateCapability(record, capability);
        parseSystemConfigString(info->loginHandle, body);
        break;
    }
    case 1205:
        if (!device)
            return -1;
        if (device->eDevKind == DEV_KIND_LAN_NVR)
            showHintBox(status == 0 ? tr("Aging time reset succeed") : tr("Aging time reset failed"));
        break;
    case 1206:
        // the open dialog's maintenance page shows the result itself
        if (m_configDialogOpen)
            break;
        {
            const QString message = status == 0    ? tr("Factory reset succeed")
                                    : status == -1 ? tr("Factory reset failed(Failed to get the serial number)")
                                                   : tr("Factory reset failed");
            if (list)
                list->showHint(message);
            else {
                QMessageBox box(QMessageBox::Information, QString(), message, QMessageBox::Ok, this);
                box.setObjectName(QStringLiteral("deviceAnswerHint"));
                box.setTextFormat(Qt::PlainText);
                box.exec();
            }
            if (device)
                RemoteCfgSender::instance()->sendCommand(device, 1007, 0, "", -1);
        }
        break;
    case 1428:
        if (!device)
            return -1;
        if (TDevCapabilityInfo *capability = DevCapabilityManager::instance()->storedCapability(device))
            DevCapabilityManager::instance()->parseAlgorithmList(capability, device, text.get());
        break;
    case 1549:
        if (device)
            showHintBox(status == 0    ? tr("Clear function code succeed")
                        : status == -1 ? tr("Clear function code failed")
                                       : tr("The clear function is not supported"));
        break;
    case 1700: {
        const QDomElement root = rootOf(body);
        if (root.tagName() != QLatin1String("RESPONSE_PARAM"))
            return -1;
        const QString codes = root.attribute(QStringLiteral("FuncCode"));
        if (!codes.isEmpty() && device)
            device->funcCodes = codes.split(QLatin1Char(','));
        break;
    }
    case 1800:
        parseCapabilityV2(info->loginHandle, body);
        break;
    case 3803:
        // the device list takes the channels' names and protocols, the grid's channel manager the table
        if (m_mainView && text)
            m_mainView->deviceList()->onDivideResponse(info->loginHandle, text.get(), m_devNameSyncOsd);
        if (grid)
            grid->onNvrChannelListResponse(info->loginHandle, text.get());
        break;
    case 3801:
        if (grid)
            grid->onIpcSearchResponse(info->loginHandle, text.get());
        break;
    case 3809:
        if (grid)
            grid->onNvrChannelModifyIpResponse(info->loginHandle, text.get());
        break;
    case 3810:
        if (grid)
            grid->onNvrChannelBatchModifyIpResponse(info->loginHandle, text.get());
        break;
    case 3805:
    case 3811:
        // the recorder needs a moment before its channel list shows the change
        QThread::msleep(code == 3805 ? 100 : 200);
        Q_FALLTHROUGH();
    case 3804:
        if (device)
            RemoteCfgSender::instance()->requestNvrChannelList(device);
        break;
    default:
        emit ModuleSignalCtrl::instance()->signalDeviceAUXResponse(int(info->loginHandle), word, body);
        break;
    }

    // an open recorder window takes the recorder's answers
    if (grid) {
        if (grid->isNvrConfigVisible())
            grid->nvrConfigWindow()->onDeviceResponse(device, text.get(), word);
        else if (grid->isChannelManagerVisible() && ((code ^ 0x800000) - 0x800000) == 2550)
            grid->onChannelNameResponse(info->loginHandle, text.get());
    }

    if (m_remoteConfig && m_configDialogOpen) {
        if (!device)
            return -1;
        DKV_DEV_INFO *record = resolveConfigChannel(device);
        if (!record)
            return -1;
        routeToRemoteConfig(record, text.get(), word);
    }
    return 0;
}

int MainWindow::onCloudDeviceResponse(TCloudResponseInfo *info)
{
    if (!info)
        return -1;
    std::unique_ptr<TCloudResponseInfo> owner(info);
    TextPtr text(info->data);
    info->data = nullptr;
    if (m_closing)
        return 0;
    if (!g_clientFunction)
        return -1;
    const int code = info->type;
    const char *raw = text.get();
    DevInfoManager *devices = answerRegistry();

    switch (code) {
    case CMD_GET_NETWORK_CONFIG: {
        if (!raw)
            return 0;
        const QByteArray body(raw);
        const int idEnd = body.indexOf("</DevId>");
        const QString devId = idEnd < 0 ? QString() : parseDevIdTag(QString::fromUtf8(body.left(idEnd + 8)));
        const int at = body.indexOf("<NetworkConfig");
        DKV_DEV_INFO *device = nullptr;
        if (devId.isEmpty() || at < 0 || !devices || devices->getDevInfo(devId, &device) != 0 || !device)
            return 0;
        DKV_DEV_INFO *record = resolveConfigChannel(device);
        if (!record)
            return 0;
        RemoteCfgStore::instance()->adoptDevice(record);
        RemoteCfgStore::instance()->parseResponse(body.mid(at).constData(), CMD_GET_NETWORK_CONFIG);
        text.reset();
        owner.reset();
        openRemoteConfig(record, m_configChannel);   // modal
        return 0;
    }
    case 1012:
        if (raw)
            parseVersionInfo(raw, -1);
        break;
    case CMD_GET_SYSTEM_CONFIG_STRING:
        onCloudSystemConfigString(raw);
        break;
    case 1112:
        onCloudNetworkMode(raw);
        break;
    case 1529:
        emit ModuleSignalCtrl::instance()->signalCloundDeviceAUXResponse(code, QByteArray(raw));
        break;
    case 1800:
        onCloudCapabilityV2(raw);
        break;
    case 3804:
    case 3805:
    case 3811: {
        QString id;
        if (raw) {
            const QByteArray body(raw);
            const int idEnd = body.indexOf("</DevId>");
            if (idEnd >= 0)
                id = parseDevIdTag(QString::fromUtf8(body.left(idEnd + 8)));
        }
        if (id.isEmpty())
            return -1;
        if (code != 3804)
            QThread::msleep(code == 3805 ? 100 : 200);
        DKV_DEV_INFO *device = nullptr;
        if (devices && devices->getDevInfo(id, &device) == 0 && device)
            RemoteCfgSender::instance()->requestNvrChannelList(device);
        break;
    }
    case 3902:
        onCloudLowPowerReport(raw);
        break;
    case 3803:
        if (m_mainView && raw)
            m_mainView->deviceList()->onNvrChannelInfoResponse(QString::fromUtf8(raw), m_devNameSyncOsd);
        Q_FALLTHROUGH();
    case 3801:
    case 3809:
    case 3810:
    case 501:
    case 2550:
        if (MainviewVideoWidget *grid = m_mainView ? m_mainView->videoWidget() : nullptr) {
            const QString reply = raw ? QString::fromUtf8(raw) : QString();
            if (code == 3801)
                grid->onCloudIpcSearchResponse(reply);
            else if (code == 3803)
                grid->onCloudNvrChannelListResponse(reply);
            else if (code == 3809)
                grid->onCloudNvrChannelModifyIpResponse(reply);
            else if (code == 3810)
                grid->onCloudNvrChannelBatchModifyIpResponse(reply);
            else if (grid->isChannelManagerVisible())
                grid->onCloudChannelNameResponse(reply);
        }
        break;
    case 8195:
    case 8261: {
        if (!raw)
            break;
        // without the live-view page the text waits until the page is built
        if (!m_mainView) {
            (code == 8195 ? m_lastCloudDeviceListText : m_lastSharePermissionText) = QString::fromUtf8(raw);
            break;
        }
        TCloudResponseInfo view;
        view.type = code;
        view.data = text.get();
        if (code == 8195)
            onCloudDeviceList(&view);
        else
            onCloudSharePermissions(&view);
        view.data = nullptr;
        break;
    }
    case 8275: {
        TCloudResponseInfo view;
        view.type = code;
        view.data = text.get();
        saveCloudToken(&view);
        view.data = nullptr;
        break;
    }
    case 8196:
        if (m_mainView && raw)
            m_mainView->repaintDeviceWindow(raw);
        break;
    case 8197:
        if (m_mainView && m_mainView->deviceList() && m_mainView->deviceList()->ptzWidget() && raw) {
            TDevResponseInfo event;
            event.data = text.get();
            m_mainView->deviceList()->ptzWidget()->handleDeviceResponse(&event, true);
        }
        break;
    case DVK_CLOUD_MSG_RECORD_STOPPED:
        if (m_mainView && m_mainView->videoWidget() && raw)
            m_mainView->videoWidget()->onCloudRecordStopped(QByteArray(raw, int(info->length)));
        break;
    case 8198:
    case 8199:
        if (m_mainView && m_mainView->videoWidget() && raw)
            m_mainView->videoWidget()->onCloudTalkResponse(code, QByteArray(raw, int(info->length)));
        break;
    case 8202:
    case 8208: {
        setDevOnlineStatus(raw, 1, true);
        // a cloud recorder's channel states come only with the cloud's device list: one
        // back after an outage would keep its channels offline until the next refresh
        DKV_DEV_INFO *record = nullptr;
        if (raw && answerRegistry() && answerRegistry()->getDevInfo(QString::fromUtf8(raw), &record) == 0 && record
            && record->eDevKind == DEV_KIND_CLOUD_NVR && record->iChannel == 0 && g_clientFunction)
            g_clientFunction->refreshDeviceListNow();
        break;
    }
    case 8205:
    case 8206:
    case 8207:
    case 8209:
        setDevOnlineStatus(raw, 0, true);
        break;
    case 8215:
        setDevOnlineStatus(raw, 2, true);
        break;
    case 8240: {
        QMessageBox box(QMessageBox::Critical, tr("Error"), tr("Login status is invalid, please login again and use"),
                        QMessageBox::NoButton, nullptr);
        box.setObjectName(QStringLiteral("loginInvalidBox"));
        QPushButton *again = box.addButton(tr("Login again"), QMessageBox::YesRole);
        box.exec();
        if (box.clickedButton() == again) {
            // the user switch of the main menu; without it a restart brings the login back
            if (!QMetaObject::invokeMethod(this, "onActChangeUser"))
                emit ModuleSignalCtrl::instance()->signalCloseApp(true, QString());
        } else {
            emit ModuleSignalCtrl::instance()->signalCloseApp(false, QString());
        }
        break;
    }
    case 8272: {
        QString message;
        if (raw)
            g_clientFunction->parseTokenResponse(raw, &message);
        break;
    }
    case 8280:
        if (m_mainView && m_mainView->videoWidget() && raw)
            m_mainView->videoWidget()->stopDeviceVideo(raw);
        break;
    default:
        break;
    }

    // the recorder window takes a cloud recorder's version answer under its own code
    if (MainviewVideoWidget *grid = m_mainView ? m_mainView->videoWidget() : nullptr)
        if (grid->isNvrConfigVisible() && raw)
            grid->nvrConfigWindow()->onCloudResponse(
                QString::fromUtf8(raw), code == CMD_GET_VERSION_INFO ? CMD_NVR_CLOUD_VERSION_INFO : code);

    // common tail: the open dialog gets the body after the DevId of its own device
    if (!m_configDialogOpen || !raw)
        return 0;
    const QByteArray body(raw);
    const int end = body.indexOf("</DevId>");
    if (end < 0)
        return 0;
    const QString devId = parseDevIdTag(QString::fromUtf8(body.left(end + 8)));
    DKV_DEV_INFO *device = nullptr;
    if (devId.isEmpty() || !devices || devices->getDevInfo(devId, &device) != 0 || !device)
        return 0;
    if (DKV_DEV_INFO *record = resolveConfigChannel(device))
        routeToRemoteConfig(record, raw + end + int(sizeof("</DevId>") - 1), code);
    return 0;
}

// ---- capabilities

int MainWindow::parseSystemConfigString(int64_t loginHandle, const QByteArray &text)
{
    DevInfoManager *devices = answerRegistry();
    DKV_DEV_INFO *d = nullptr;
    if (!devices || devices->getDevInfoByHandle(loginHandle, &d) != 0 || !d)
        return -2;
    auto has = [&](const char *token) -> uint8_t { return text.contains(token) ? 1 : 0; };
    const PtzFlags before = ptzFlags(d);
    d->bStreamOnZel = has("stream_on_zel");
    if (d->eDevKind == DEV_KIND_LAN_IPC) {
        d->bAudioSupport = has("audio_support");
        d->bMaintainRestore = has("support_maintian_restore");
    }
    if (d->eDevKind == DEV_KIND_LAN_NVR) {
        d->bGb28181Nvr = has("GB28181_NVR");
        // the alarm input is a part of the GB28181 service, never alone
        d->bGb28181AlarmInput = d->bGb28181Nvr ? has("GB28181_ALARM_INPUT") : 0;
        d->bRtspAdd = has("SupportRtspAdd");
        d->bMultipleIp = has("Multiple_IP");
        d->bAgingDataReset = has("AgingData_Reset");
        d->bDateFormatV2 = has("DateFormat_V2");
    }
    d->bIotDriveAway = has("iot_drive_away");
    d->bPtzOrbitLocate = has("Ptz_Orbit_Locus_Locate");
    d->bIotPtzControl = has("iot_ptz_control");
    d->bIotPtz232 = has("iot_ptz_232_support");
    d->bIotPtzDigScale = has("iot_ptz_dig_scale");
    for (DKV_DEV_INFO *lens : lensRecords(d)) {
        lens->bStreamOnZel = d->bStreamOnZel;
        lens->bAudioSupport = d->bAudioSupport;
        lens->bMaintainRestore = d->bMaintainRestore;
        lens->bGb28181AlarmInput = d->bGb28181AlarmInput;
        lens->bMultipleIp = d->bMultipleIp;
        lens->bAgingDataReset = d->bAgingDataReset;
        lens->bDateFormatV2 = d->bDateFormatV2;
        lens->bIotDriveAway = d->bIotDriveAway;
        lens->bPtzOrbitLocate = d->bPtzOrbitLocate;
        lens->bIotPtzControl = d->bIotPtzControl;
        lens->bIotPtz232 = d->bIotPtz232;
        lens->bIotPtzDigScale = d->bIotPtzDigScale;
    }
    if (ptzFlags(d) != before)
        refreshPtzPanelOf(d);
    return 0;
}

void MainWindow::refreshPtzPanelOf(DKV_DEV_INFO *device)
{
    // The PTZ panel was fitted to the flags the device had when its pane was selected;
    // a capability answer that comes later changes what the panel may offer.
    MainviewDeviceList *list = m_mainView ? m_mainView->deviceList() : nullptr;
    DKV_DEV_INFO *shown = list ? list->ptzDevice() : nullptr;
    if (!shown || (shown != device && !lensRecords(device).contains(shown)))
        return;
    list->updatePtzPanel(shown, list->isPtzLive());
    if (list->isPtzLive())
        list->requestPtzLists(shown);
}

int MainWindow::parseCapabilityV2(int64_t loginHandle, const QByteArray &text)
{
    DevInfoManager *devices = answerRegistry();
    DKV_DEV_INFO *d = nullptr;
    if (!devices || devices->getDevInfoByHandle(loginHandle, &d) != 0 || !d)
        return -2;
    d->bDistributorRestore = text.contains("distributor_simple_restore") ? 1 : 0;
    for (DKV_DEV_INFO *lens : lensRecords(d))
        lens->bDistributorRestore = d->bDistributorRestore;
    return 0;
}

void MainWindow::onCloudSystemConfigString(const char *text)
{
    QString id;
    QDomElement param;
    if (!cloudParam(text, &id, &param))
        return;
    PlayerDevicePtr player = Global::instance()->findRecordWndDevice(id);
    if (!player)
        return;
    const QString value = param.attribute(QStringLiteral("SystemConfigString"));
    player->m_capability_text = value;
    if (m_devicePlayback)
        m_devicePlayback->updateDownloadPanel(player);
    DevInfoManager *devices = answerRegistry();
    DKV_DEV_INFO *d = nullptr;
    if (!devices || devices->getDevInfo(id, &d) != 0 || !d)
        return;
    auto has = [&](const char *token) -> uint8_t { return value.contains(QLatin1String(token)) ? 1 : 0; };
    const PtzFlags before = ptzFlags(d);
    d->bIotDriveAway = has("iot_drive_away");
    d->bPtzOrbitLocate = has("Ptz_Orbit_Locus_Locate");
    d->bIotPtzControl = has("iot_ptz_control");
    d->bIotPtz232 = has("iot_ptz_232_support");
    d->bIotPtzDigScale = has("iot_ptz_dig_scale");
    if (has("capability_v2"))
        DVK_SendCommand(d->szDevId, 1800, "");
    const QByteArray from = QByteArray(text).mid(QByteArray(text).indexOf("<RESPONSE_PARAM"));
    const TDevCapabilityInfo capability = DevCapabilityManager::instance()->updateCapability(d, from.constData());
    const bool dialogShown = m_remoteConfig && m_remoteConfig->isVisible();
    if (dialogShown)
        m_remoteConfig->updateCapability(d, capability);
    for (DKV_DEV_INFO *lens : lensRecords(d)) {
        lens->bIotPtzControl = d->bIotPtzControl;
        lens->bIotPtz232 = d->bIotPtz232;
        lens->bIotDriveAway = d->bIotDriveAway;
        lens->bIotPtzDigScale = d->bIotPtzDigScale;
        const TDevCapabilityInfo own = DevCapabilityManager::instance()->updateCapability(lens, from.constData());
        if (dialogShown)
            m_remoteConfig->updateCapability(lens, own);
    }
    if (ptzFlags(d) != before)
        refreshPtzPanelOf(d);
}

void MainWindow::onCloudCapabilityV2(const char *text)
{
    QString id;
    QDomElement param;
    if (!cloudParam(text, &id, &param))
        return;
    PlayerDevicePtr player = Global::instance()->findRecordWndDevice(id);
    if (!player)
        return;
    const QString list = param.attribute(QStringLiteral("CapabilityV2List"));
    player->capabilityV2Text = list;
    DevInfoManager *devices = answerRegistry();
    DKV_DEV_INFO *d = nullptr;
    if (!devices || devices->getDevInfo(id, &d) != 0 || !d)
        return;
    d->bDistributorRestore = list.contains(QLatin1String("distributor_simple_restore")) ? 1 : 0;
    for (DKV_DEV_INFO *lens : lensRecords(d))
        lens->bDistributorRestore = d->bDistributorRestore;
}

void MainWindow::onCloudNetworkMode(const char *text)
{
    QString id;
    QDomElement param;
    DevInfoManager *devices = answerRegistry();
    DKV_DEV_INFO *d = nullptr;
    if (!cloudParam(text, &id, &param) || !devices || devices->getDevInfo(id, &d) != 0 || !d)
        return;
    const int old = d->NetWorkMode;
    d->NetWorkMode = param.attribute(QStringLiteral("NetWorkMode")).toInt();
    d->FunctionLimt = param.attribute(QStringLiteral("FunctionLimt")).toUInt();
    refreshNetworkState(d);
    if (d->NetWorkMode == old)
        return;
    QList<DKV_DEV_INFO *> records{d};
    records << lensRecords(d);
    for (DKV_DEV_INFO *r : qAsConst(records)) {
        refreshDataPlanState(r);
        refreshDeviceViews(r);
    }
}

void MainWindow::onCloudLowPowerReport(const char *text)
{
    QString id;
    QDomElement param;
    DevInfoManager *devices = answerRegistry();
    DKV_DEV_INFO *d = nullptr;
    if (!cloudParam(text, &id, &param, "LOWER_REPORT_PARAM") || !devices || devices->getDevInfo(id, &d) != 0 || !d)
        return;
    if (param.attribute(QStringLiteral("superlowpower")).toInt() != 0) {
        setChannelOnlineStatus(d->szDevKey, 0);
        d->feature |= DEV_FEATURE_LOW_POWER_STATE;
        d->lastHeartTime = uint64_t(QDateTime::currentMSecsSinceEpoch());
    } else {
        d->feature &= ~uint64_t(DEV_FEATURE_LOW_POWER_STATE);
    }
    refreshNetworkState(d);
}

// ---- version and identities

void MainWindow::parseVersionInfo(const char *text, int64_t handle)
{
    if (!text)
        return;
    DevInfoManager *devices = answerRegistry();
    if (!devices)
        return;
    DKV_DEV_INFO *d = nullptr;
    QByteArray xml(text);
    if (handle >= 1) {
        devices->getDevInfoByHandle(handle, &d);
    } else {
        const int idEnd = xml.indexOf("</DevId>");
        const QString id = idEnd < 0 ? QString() : parseDevIdTag(QString::fromUtf8(xml.left(idEnd + 8)));
        if (id.isEmpty())
            return;
        devices->getDevInfo(id, &d);
        const int at = xml.indexOf("<RESPONSE_PARAM");
        xml = at < 0 ? QByteArray() : xml.mid(at);
    }
    if (!d)
        return;
    const QDomElement root = rootOf(xml);
    QByteArray version, fsIdentity, devIdentity;
    if (isIpcDevice(d) || d->eDevKind == DEV_KIND_CLOUD_NVR) {
        if (root.tagName() != QLatin1String("RESPONSE_PARAM"))
            return;
        if (root.hasAttribute(QStringLiteral("KernelVersion")) && root.hasAttribute(QStringLiteral("FileSystemVersion"))) {
            version = root.attribute(QStringLiteral("FileSystemVersion")).toUtf8();
            fsIdentity = root.attribute(QStringLiteral("FileSystemIdentify")).toUtf8();
        }
        devIdentity = root.attribute(QStringLiteral("DeviceIdentify")).toUtf8();
    } else if (d->eDevKind == DEV_KIND_LAN_NVR) {
        if (root.tagName() != QLatin1String("SystemInfo"))
            return;
        const QString model = root.attribute(QStringLiteral("ProductModel"));
        QString software = root.attribute(QStringLiteral("SoftwareVersion"));
        version = (model + QLatin1Char(' ') + software).toUtf8();
        software.replace(QLatin1Char('V'), QLatin1Char('-')).remove(QStringLiteral("Build"));
        devIdentity = (model + software).toUtf8();
    } else {
        return;
    }
    copyText(d->szVersionInfo, kVersionTextSize, version);
    if (!fsIdentity.isEmpty())
        copyText(d->szVersionInfo + kFsIdentityOffset, kFsIdentitySize, fsIdentity);
    if (!devIdentity.isEmpty())
        copyText(d->szVersionInfo + kDevIdentityOffset, kDevIdentitySize, devIdentity);
    if (m_deviceManagement && m_deviceManagement->page())
        m_deviceManagement->page()->updateFileSystemVersion(d);
}
