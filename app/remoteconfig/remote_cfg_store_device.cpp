// Which device's answers the store holds (kept apart from the parsers, which need no
// device record).

#include "remote_cfg_store.h"

#include "device_kind.h"
#include "dkv_dev_info.h"

#include <cstring>

bool RemoteCfgStore::adoptDevice(const DKV_DEV_INFO *device)
{
    Owner next;
    if (device) {
        next.known = true;
        next.cloud = isCloudDevice(device);
        if (next.cloud)
            next.cloudId.assign(device->szDevId, strnlen(device->szDevId, sizeof device->szDevId));
        else
            next.loginHandle = device->lLoginHandle;
        next.channel = device->iChannel;
    }
    if (next == m_owner)
        return false;
    reset();
    m_owner = next;
    return true;
}
