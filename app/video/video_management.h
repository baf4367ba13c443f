#pragma once

struct DKV_DEV_INFO;

// Live streams of the devices and the device-side settings tied to them.
class VideoManagement
{
public:
    // Hands LAN time synchronisation to the device: 0 (nothing done) for a cloud
    // device, -1 for a null record, else 0 whatever the device answers.
    int setTimeSync(DKV_DEV_INFO *device, bool enabled, int maxTimeError, int interval);
};
