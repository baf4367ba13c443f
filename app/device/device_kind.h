#pragma once
// The one place that interprets a device's kind word, feature bits, online state
// and 4G data-plan fields (the playback controller's copy: player_kind.h).
// Stateless; safe from any thread.

#include <QString>

#include <cstdint>

#include <string>

struct DKV_DEV_INFO;

// The rules on the raw fields, shared with the playback controller's copy of them.
bool deviceKindIsCloud(uint32_t kind);
bool deviceKindIsNvr(uint32_t kind);
bool deviceKindIsCamera(uint32_t kind);
bool deviceKindIsLowPower(uint32_t kind, uint64_t feature, int netWorkMode);
// The data-plan rule after the kind test.
bool dataPlanBlocksPlay(int isTstCard, int comboType, int remind, int netWorkMode, int online4g, bool offline);

bool isCloudDevice(const DKV_DEV_INFO *info);
bool isNvrDevice(const DKV_DEV_INFO *info);
bool isIpcDevice(const DKV_DEV_INFO *info);
bool isOnvifDevice(const DKV_DEV_INFO *info);
bool isMultiChannelIpcDevice(const DKV_DEV_INFO *info);
bool is4GDevice(const DKV_DEV_INFO *info);
bool isLowPowerDevice(const DKV_DEV_INFO *info);
bool isWakeableLowPowerDevice(const DKV_DEV_INFO *info);
bool hasDriveAwayCapability(const DKV_DEV_INFO *info);

// False for an empty text, a "DV_" identity and the placeholders whose first eight
// characters are "FFFFFFFF", "ffffffff" or "00000000".
bool isValidDeviceSerial(const QString &serial);
bool isDataPlanBlocked(int remind, int comboType);
bool isPlayBlockedByDataPlan(const DKV_DEV_INFO *info);
bool hasSharePermission(const DKV_DEV_INFO *info, const QString &code);
bool isDeviceOnline(const DKV_DEV_INFO *info, bool checkRecorderParent);
DKV_DEV_INFO *findDeviceInfo(const std::string &id, bool wholeId);
QString deviceIdFromChannelKey(const char *key);
bool getLastPlayPosition(const DKV_DEV_INFO *info, int *window, int *stream);
