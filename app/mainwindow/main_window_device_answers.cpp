// The main window's device answers (LAN by login handle, cloud by DevId): the network
// configuration answer that opens the remote configuration dialog, the capability answer,
// and the hand-over of every answer to the open dialog. Answer texts are never logged:
// they carry passwords.

#include "main_window.h"

#include "dev_capability_manager.h"
#include "dev_info_manager.h"
#include "device_kind.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "main_view.h"
#include "mainview_device_list.h"
#include "mainview_ptz_widget.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_store.h"
#include "remote_config_setting.h"
#include "t_cloud_response_info.h"
#include "t_dev_response_info.h"
#include "text_encoding.h"
#include "vantora_client_function.h"

#include <memory>

namespace {

struct TextDeleter {
    void operator()(char *p) const { delete[] p; }
};
using TextPtr = std::unique_ptr<char, TextDeleter>;

DevInfoManager *registry()
{
    return g_clientFunction ? g_clientFunction->getDevInfoManager() : nullptr;
}

} // namespace

DKV_DEV_INFO *MainWindow::resolveConfigChannel(DKV_DEV_INFO *device) const
{
    // a multi-lens camera answers for the lens the dialog is for
    if (!device || !isMultiChannelIpcDevice(device) || QByteArray(device->szDevKey).contains("CH"))
        return device;
    DevInfoManager *devices = registry();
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

int MainWindow::onLanDeviceResponse(TDevResponseInfo *info)
{
    if (!info)
        return -1;
    std::unique_ptr<TDevResponseInfo> owner(info);
    TextPtr text(info->data);
    info->data = nullptr;
    if (m_closing)
        return 0;
    const int code = info->code & 0xFFFFFF;
    DevInfoManager *devices = registry();
    DKV_DEV_INFO *device = nullptr;
    if (devices)
        devices->getDevInfoByHandle(info->loginHandle, &device);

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
    case CMD_GET_SYSTEM_CONFIG_STRING:
        if (!device)
            return -1;
        if (text && (info->code >> 24) == 0) {
            const TDevCapabilityInfo capability = DevCapabilityManager::instance()->updateCapability(device, text.get());
            if (m_remoteConfig)
                m_remoteConfig->updateCapability(device, capability);
        }
        break;
    default:
        break;
    }

    if (device) {
        DKV_DEV_INFO *record = resolveConfigChannel(device);
        if (record)
            routeToRemoteConfig(record, text.get(), info->code);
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
    if (!text)
        return 0;
    if (code == DVK_CLOUD_MSG_PTZ_ANSWER) {
        // the panel checks that the answer names its device
        if (m_mainView && m_mainView->deviceList() && m_mainView->deviceList()->ptzWidget()) {
            TDevResponseInfo answer;
            answer.code = code;
            answer.data = text.get();
            m_mainView->deviceList()->ptzWidget()->handleDeviceResponse(&answer, true);
        }
        return 0;
    }
    const QString body = QString::fromUtf8(text.get());
    // the answer begins with its DevId element; the body follows it
    const int idEnd = body.indexOf(QLatin1String("</DevId>"));
    const QString devId = idEnd < 0 ? QString() : parseDevIdTag(body.left(idEnd + 8));
    if (devId.isEmpty())
        return 0;
    DevInfoManager *devices = registry();
    DKV_DEV_INFO *device = nullptr;
    if (!devices || devices->getDevInfo(devId, &device) != 0 || !device)
        return 0;

    if (code == CMD_GET_NETWORK_CONFIG) {
        const int at = body.indexOf(QLatin1String("<NetworkConfig"));
        if (at < 0)
            return 0;
        DKV_DEV_INFO *record = resolveConfigChannel(device);
        if (!record)
            return 0;
        RemoteCfgStore::instance()->adoptDevice(record);
        RemoteCfgStore::instance()->parseResponse(body.mid(at).toUtf8().constData(), CMD_GET_NETWORK_CONFIG);
        text.reset();
        owner.reset();
        openRemoteConfig(record, m_configChannel);   // modal
        return 0;
    }

    const QByteArray raw(text.get());
    const int end = raw.indexOf("</DevId>");
    if (end < 0)
        return 0;
    if (DKV_DEV_INFO *record = resolveConfigChannel(device))
        routeToRemoteConfig(record, raw.constData() + end + int(sizeof("</DevId>") - 1), code);
    return 0;
}
