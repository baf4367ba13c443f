#pragma once
// What the playback containers copy from a device record into the player devices of
// their windows.

#include "player_device.h"

struct DKV_DEV_INFO;

// Either record flag of either stream slot is set.
bool isRecordStreamRecording(const DKV_DEV_INFO *device);
// The main or the sub stream is shown live.
bool isRecordStreamLive(const DKV_DEV_INFO *device);
// The player device of a record: the device's own for a device record, its channel
// player (channel number - 1) for a channel record; empty when there is none.
PlayerDevicePtr playerForRecord(const PlayerDevicePtr &devicePlayer, const DKV_DEV_INFO *device);
