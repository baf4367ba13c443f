#pragma once
// The one place that interprets a device's kind word, feature bits, online state
// and 4G data-plan fields, for the device record and for the playback controller.
// Stateless; safe from any thread.

#include "player_device.h"

#include <QString>

#include <string>

struct DKV_DEV_INFO;
class PlayerDevice;

bool isCloudDevice(const DKV_DEV_INFO *info);
bool isCloudPlayerDevice(const PlayerDevice *player);
bool isCloudPlayer(PlayerDevicePtr player);
bool isNvrDevice(const DKV_DEV_INFO *info);
bool isNvrPlayer(PlayerDevicePtr player);
bool isIpcDevice(const DKV_DEV_INFO *info);
bool isOnvifDevice(const DKV_DEV_INFO *info);
bool isMultiChannelIpcDevice(const DKV_DEV_INFO *info);
bool isMultiChannelIpcPlayer(PlayerDevicePtr player);
bool is4GDevice(const DKV_DEV_INFO *info);
bool is4GPlayer(PlayerDevicePtr player);
bool isLowPowerDevice(const DKV_DEV_INFO *info);
bool isLowPowerPlayer(PlayerDevicePtr player);
bool isWakeableLowPowerDevice(const DKV_DEV_INFO *info);
bool hasDriveAwayCapability(const DKV_DEV_INFO *info);

// False for an empty text, a "DV_" identity and the placeholders whose first eight
// characters are "FFFFFFFF", "ffffffff" or "00000000".
bool isValidDeviceSerial(const QString &serial);
bool isDataPlanBlocked(int remind, int comboType);
bool isPlayBlockedByDataPlan(const DKV_DEV_INFO *info);
bool isPlayBlockedByDataPlanPlayer(PlayerDevicePtr player);
bool hasSharePermission(const DKV_DEV_INFO *info, const QString &code);
bool hasSharePermissionPlayer(PlayerDevicePtr player, const QString &code);
bool isDeviceOnline(const DKV_DEV_INFO *info, bool checkRecorderParent);
bool isPlayerOnline(PlayerDevicePtr player);
DKV_DEV_INFO *findDeviceInfo(const std::string &id, bool wholeId);
QString deviceIdFromChannelKey(const char *key);
bool getLastPlayPosition(const DKV_DEV_INFO *info, int *window, int *stream);
