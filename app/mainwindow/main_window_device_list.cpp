// Records deleted and edited by the device pages: the registry, the logins and the
// device management page follow.

#include "main_window.h"

#include "c_device_management.h"
#include "dev_info_manager.h"
#include "device_kind.h"
#include "device_manage_widget.h"
#include "dkv_dev_info.h"
#include "local_config.h"
#include "t_dev_response_info.h"
#include "vantora_client_function.h"
#include "vantora_event.h"
#include "video_management.h"

#include <cstring>
#include <memory>

namespace {
DevInfoManager *deviceRegistry() { return g_clientFunction ? g_clientFunction->getDevInfoManager() : nullptr; }
VideoManagement *videos() { return g_clientFunction ? g_clientFunction->getVideoManagement() : nullptr; }
} // namespace

int MainWindow::deleteDevices(DKV_DEV_INFO *records, int count)
{
    DevInfoManager *reg = deviceRegistry();
    if (!records || count <= 0 || !reg)
        return -1;
    VideoManagement *video = videos();
    const bool cloud = isCloudDevice(&records[0]);
    for (int i = 0; i < count; ++i) {
        DKV_DEV_INFO *s = nullptr;
        reg->findDevInfo(QString::fromUtf8(fieldBytes(records[i].szDevKey)), &s, cloud);
        if (!s)
            continue;
        if (video) {
            video->logoutDevice2(s);
            video->removeDevice(s);   // leaves the registry and is freed
        } else {
            reg->delDevInfo(QString::fromUtf8(fieldBytes(s->szDevKey)));
            delete s;
        }
    }
    return 0;
}

int MainWindow::modifyDevices(DKV_DEV_INFO *records, int count)
{
    DevInfoManager *reg = deviceRegistry();
    if (!records || count <= 0 || !reg)
        return -1;
    VideoManagement *video = videos();
    const bool cloud = isCloudDevice(&records[0]);
    for (int i = 0; i < count; ++i) {
        const DKV_DEV_INFO &edit = records[i];
        DKV_DEV_INFO *s = nullptr;
        QString key = QString::fromUtf8(fieldBytes(edit.szDevKey));
        if (edit.iChannel != 0 && !cloud)
            key = QStringLiteral("%1-CH-%2").arg(key).arg(edit.iChannel);
        reg->findDevInfo(key, &s, cloud && edit.iChannel == 0);
        if (!s)
            continue;
        copyText(s->szDevName, fieldBytes(edit.szDevName));
        copyText(s->szGroupName, fieldBytes(edit.szGroupName));
        if (m_deviceManagement && m_deviceManagement->page())
            m_deviceManagement->page()->updateDeviceName(s);
        const bool moved = edit.bAddressEdited && edit.szEditedAddress[0] != 0;
        if (!moved && fieldBytes(edit.devLoginUser) == fieldBytes(s->devLoginUser)
            && fieldBytes(edit.devLoginPassword) == fieldBytes(s->devLoginPassword) && edit.iPort == s->iPort
            && edit.iCmdPort == s->iCmdPort && edit.eDevKind == s->eDevKind)
            continue;
        if (video)
            video->logoutDevice2(s);
        copyText(s->devLoginUser, fieldBytes(edit.devLoginUser));
        copyText(s->devLoginPassword, fieldBytes(edit.devLoginPassword));
        s->iPort = edit.iPort;
        s->iCmdPort = edit.iCmdPort;
        s->eDevKind = edit.eDevKind;
        if (moved) {
            // the record goes under its new address
            reg->delDevInfo(key);
            copyText(s->szDevKey, fieldBytes(edit.szEditedAddress));
            s->bAddressEdited = 0;
            std::memset(s->szEditedAddress, 0, sizeof s->szEditedAddress);
            s->iOnlineState = 0;
            s->bStatePushed = 0;
            if (reg->addDevInfo(QString::fromUtf8(fieldBytes(s->szDevKey)), s) != 0) {
                delete s;   // another record holds the address: nothing points here any more
                continue;
            }
        }
        if (video)
            video->loginDevice(s);
    }
    return 0;
}
