#include "remote_cfg_sender.h"

#include "device_kind.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "remote_cfg_commands.h"

#include <QMutex>

#include <atomic>
#include <cstring>

const char *const RemoteCfgSender::kChannelListCloudBody = "<REQUEST_PARAM\r\nDivideResponse=\"2\"\r\n/>";

namespace {

int bodyLength(const char *body) { return body ? int(std::strlen(body)) : 0; }

// the cloud twins of get and set carry the channel only for a recorder
int cloudChannel(const DKV_DEV_INFO *device, int channel) { return isNvrDevice(device) ? channel : -1; }

} // namespace

RemoteCfgSender *RemoteCfgSender::instance()
{
    static std::atomic<RemoteCfgSender *> object{nullptr};
    static QMutex mutex;
    RemoteCfgSender *p = object.load(std::memory_order_acquire);
    if (!p) {
        QMutexLocker lock(&mutex);
        p = object.load(std::memory_order_relaxed);
        if (!p) {
            p = new RemoteCfgSender;   // never destroyed: callers may send during shutdown
            object.store(p, std::memory_order_release);
        }
    }
    return p;
}

int RemoteCfgSender::getConfig(DKV_DEV_INFO *device, int code, const char *body, int channel)
{
    if (!device)
        return -1;
    if (isCloudDevice(device))
        return DVK_GetChannelConfig(device->szDevId, code, body, cloudChannel(device, channel));
    int reply = 0;   // the SDK's reply word is not used
    return DVK_Loc_GetConfig(device->lLoginHandle, code, 0, body, bodyLength(body), &reply, channel);
}

int RemoteCfgSender::setConfig(DKV_DEV_INFO *device, int code, const char *body, int channel)
{
    if (!device)
        return -1;
    if (isCloudDevice(device))
        return DVK_SetChannelConfig(device->szDevId, code, body, cloudChannel(device, channel));
    return DVK_Loc_SetConfig(device->lLoginHandle, code, 0, body, bodyLength(body), channel);
}

int RemoteCfgSender::sendCommand(DKV_DEV_INFO *device, int code, int subCode, const char *body, int channel)
{
    if (!device)
        return -1;
    if (isCloudDevice(device))
        return DVK_SendCommand(device->szDevId, code, body);
    return DVK_Loc_SendCommand(device->lLoginHandle, code, subCode, body, channel);
}

int RemoteCfgSender::sendDataCommand(DKV_DEV_INFO *device, int code, int subCode, const char *data, int channel)
{
    if (!device)
        return -1;
    if (isCloudDevice(device))
        return DVK_SendData(device->szDevId, code, data);
    return DVK_Loc_SendData(device->lLoginHandle, code, subCode, data, channel);
}

int RemoteCfgSender::sendLanCommand(DKV_DEV_INFO *device, int code, int subCode, const char *data)
{
    if (!device)
        return -1;
    if (isCloudDevice(device))
        return 0;
    return DVK_Loc_SendCommandEx(device->lLoginHandle, code, subCode, data);
}

int RemoteCfgSender::requestNvrChannelList(DKV_DEV_INFO *device)
{
    if (!device || !isNvrDevice(device) || device->iChannel != 0 || device->iOnlineState != 1)
        return -1;
    if (isCloudDevice(device))
        return DVK_GetChannelConfig(device->szDevId, CMD_NVR_GET_CHANNEL_LIST, kChannelListCloudBody, -1);
    int reply = 0;
    return DVK_Loc_GetConfig(device->lLoginHandle, CMD_NVR_GET_CHANNEL_LIST, 0, "", 0, &reply, -1);
}
