#include "video_management.h"

#include "devkora.h"
#include "dkv_dev_info.h"

int VideoManagement::setTimeSync(DKV_DEV_INFO *device, bool enabled, int maxTimeError, int interval)
{
    if (!device)
        return -1;
    if (device->eDevKind == 2 || device->eDevKind == 3)
        return 0;
    DVK_Loc_SetTimeSync(device->lLoginHandle, enabled ? 1 : 0, maxTimeError, interval);
    return 0;
}
