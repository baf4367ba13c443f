#include "playback_device_sync.h"

#include "dkv_dev_info.h"

bool isRecordStreamRecording(const DKV_DEV_INFO *device)
{
    for (const TStreamSlot &s : device->streamSlots)
        if (s.bManualRecording || s.bScheduleRecording)
            return true;
    return false;
}

bool isRecordStreamLive(const DKV_DEV_INFO *device)
{
    return device->streamSlots[0].bPlaying || device->streamSlots[1].bPlaying;
}

PlayerDevicePtr playerForRecord(const PlayerDevicePtr &devicePlayer, const DKV_DEV_INFO *device)
{
    if (!devicePlayer || device->iChannel == 0)
        return devicePlayer;
    return devicePlayer->getChannelDevice(int(device->iChannel) - 1);
}
