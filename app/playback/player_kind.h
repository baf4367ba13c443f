#pragma once
// The device kind rules and the operate check for the playback controller, which keeps
// its own copy of its record's fields (device_kind.h and error_texts.h hold the record's).
// Stateless; safe from any thread.

#include "player_device.h"

#include <QString>

bool isCloudPlayerDevice(const PlayerDevice *player);
bool isCloudPlayer(PlayerDevicePtr player);
bool isNvrPlayer(PlayerDevicePtr player);
bool isMultiChannelIpcPlayer(PlayerDevicePtr player);
bool is4GPlayer(PlayerDevicePtr player);
bool isLowPowerPlayer(PlayerDevicePtr player);
bool isPlayBlockedByDataPlanPlayer(PlayerDevicePtr player);
bool hasSharePermissionPlayer(PlayerDevicePtr player, const QString &code);
bool isPlayerOnline(PlayerDevicePtr player);
bool canOperatePlayer(PlayerDevicePtr player, QString *reason);
