#include "dkv_dev_info.h"

#include <cstring>

TStreamSlot::TStreamSlot() = default;

void TStreamSlot::reset()
{
    iPlayPort = 0;
    bPlaying = 0;
    bStartIssued = 0;
    bManualRecording = 0;
    bScheduleRecording = 0;
    bSoundOn = 0;
    bSoundSpare = 0;
    std::memset(streamHeader, 0, sizeof streamHeader);
    bPortOpen = 0;
    llRecordHandle = 0;
    iRecordState = 0;
    iStreamError = 0;
}

DKV_DEV_INFO::DKV_DEV_INFO() = default;
DKV_DEV_INFO::~DKV_DEV_INFO() = default;

void resetDevInfo(DKV_DEV_INFO *d)
{
    if (!d)
        return;
    d->eDevKind = DEV_KIND_LAN_IPC;
    d->devType = 0;
    std::memset(d->szDevKey, 0, sizeof d->szDevKey);
    d->bAddressEdited = 0;
    std::memset(d->szEditedAddress, 0, sizeof d->szEditedAddress);
    std::memset(d->szDevId, 0, sizeof d->szDevId);
    std::memset(d->devSn, 0, sizeof d->devSn);
    std::memset(d->devLoginUser, 0, sizeof d->devLoginUser);
    std::memset(d->devLoginPassword, 0, sizeof d->devLoginPassword);
    std::memset(d->szGroupName, 0, sizeof d->szGroupName);
    std::memset(d->szDevName, 0, sizeof d->szDevName);
    std::memset(d->szVersionInfo, 0, sizeof d->szVersionInfo);
    d->iOrder = 0;
    d->iAddFlag = 0;
    d->NetWorkMode = -1;
    d->FunctionLimt = 0;
    d->isTstCard = 1;
    d->comboType = 0;
    d->remind = 0;
    d->isLifeFree = 0;
    d->llComboQueryTime = 0;
    d->iPort = DEV_DEFAULT_MEDIA_PORT;
    d->iCmdPort = DEV_DEFAULT_CMD_PORT;
    d->iChannelCount = 0;
    d->iChannel = 0;
    d->iPlayLayout = 0;
    d->strChannelStates.clear();
    d->lLoginHandle = 0;
    d->iLocateStatus = 0;
    d->iOnlineState = 0;
    d->bStatePushed = 0;
    for (TStreamSlot &s : d->streamSlots)
        s.reset();
    d->bStreamOnZel = 0;
    d->bAudioSupport = 0;
    std::memset(d->audioParams, 0, sizeof d->audioParams);
    std::memset(d->sharePermission, 0, sizeof d->sharePermission);
    d->isBinder = 0;
    d->lastHeartTime = 0;
    d->feature = 0;
    d->devSubType = 0;
    d->bMultipleIp = 0;
    d->bGb28181Nvr = 0;
    d->bGb28181AlarmInput = 0;
    d->bPtzOrbitLocate = 0;
    d->bIotPtzControl = 0;
    d->bIotPtz232 = 0;
    d->bMaintainRestore = 0;
    d->bAgingDataReset = 0;
    d->bDateFormatV2 = 0;
    d->bRtspAdd = 0;
    d->bIotDriveAway = 0;
    d->funcCodes.clear();
}

int defaultCmdPort(uint32_t kind, int typedPort)
{
    if (kind == DEV_KIND_LAN_NVR || kind == DEV_KIND_CLOUD_NVR)
        return DEV_NVR_CMD_PORT;
    if (kind == DEV_KIND_ONVIF_SEARCHED || kind == DEV_KIND_ONVIF)
        return typedPort;
    return DEV_DEFAULT_CMD_PORT;
}

int recordCmdPort(uint32_t kind, int port)
{
    if (kind == DEV_KIND_ONVIF_SEARCHED || kind == DEV_KIND_ONVIF)
        return port;
    const bool recorder = kind == DEV_KIND_LAN_NVR || kind == DEV_KIND_CLOUD_NVR;
    if (port > 0 && port <= 65535 && !(recorder && port == DEV_DEFAULT_CMD_PORT))
        return port;
    return defaultCmdPort(kind, port);
}

size_t fieldLength(const char *field, size_t width)
{
    if (!field)
        return 0;
    const void *nul = std::memchr(field, 0, width);
    return nul ? static_cast<size_t>(static_cast<const char *>(nul) - field) : width;
}

void copyText(char *dst, size_t width, const char *src)
{
    if (!dst || width == 0)
        return;
    std::memset(dst, 0, width);
    if (!src)
        return;
    size_t n = 0;
    while (n + 1 < width && src[n])
        ++n;
    std::memcpy(dst, src, n);
}

void copyText(char *dst, size_t width, const QByteArray &src)
{
    if (!dst || width == 0)
        return;
    std::memset(dst, 0, width);
    // stop at an embedded NUL as a C string would
    const size_t len = fieldLength(src.constData(), static_cast<size_t>(src.size()));
    std::memcpy(dst, src.constData(), len < width - 1 ? len : width - 1);
}
