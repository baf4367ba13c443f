#include "dev_cmd_helper.h"

#include "device_kind.h"
#include "devkora.h"
#include "dkv_dev_info.h"

#include <QDebug>

#include <cstdio>
#include <cstring>

namespace {

bool isCloudKind(const DKV_DEV_INFO *d)
{
    return d->eDevKind == DEV_KIND_CLOUD_IPC || d->eDevKind == DEV_KIND_CLOUD_NVR;
}

} // namespace

bool DevCmdHelper::format(const DKV_DEV_INFO *device, const char *cmd, bool withPrefix, char *buffer)
{
    std::memset(buffer, 0, kBufferSize);
    // A cut command could still be valid XML that does something else: refuse it whole.
    const int n = withPrefix
        ? std::snprintf(buffer, kBufferSize, "<channelid>%d</channelid>\n%s", int(device->iChannel) - 1, cmd)
        : std::snprintf(buffer, kBufferSize, "%s", cmd);
    if (n < 0 || n >= kBufferSize) {
        std::memset(buffer, 0, kBufferSize);
        qWarning("PTZ command of %d characters refused: longer than %d", n, kBufferSize - 1);
        return false;
    }
    return true;
}

int DevCmdHelper::send(const DKV_DEV_INFO *device, const char *buffer)
{
    if (!isCloudKind(device))
        return DVK_Loc_PtzControlXml(device->lLoginHandle, buffer);
    if (device->eDevKind == DEV_KIND_CLOUD_NVR && (device->bIotPtzControl || device->bIotPtz232))
        return DVK_PtzControlXmlByChannel(device->szDevKey, buffer, int(device->iChannel) - 1);
    return DVK_PtzControlXml(device->szDevKey, buffer);
}

int DevCmdHelper::ptzControlEx(const DKV_DEV_INFO *device, const char *cmd)
{
    if (!device || !cmd)
        return -1;
    const bool plain = device->eDevKind == DEV_KIND_CLOUD_IPC || device->supportPlatform == 6;
    char buffer[kBufferSize];
    if (!format(device, cmd, !plain, buffer))
        return -1;
    return send(device, buffer);
}

int DevCmdHelper::sendPtzXmlCmd(const DKV_DEV_INFO *device, const char *cmd)
{
    if (!device || !cmd)
        return -1;
    if (isMultiChannelIpcDevice(device) && device->iChannel != 2)
        return -2;
    const bool prefix = device->eDevKind == DEV_KIND_LAN_NVR || device->eDevKind == DEV_KIND_CLOUD_NVR;
    char buffer[kBufferSize];
    if (!format(device, cmd, prefix, buffer))
        return -1;
    return send(device, buffer);
}
