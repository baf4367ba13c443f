#pragma once
// The capability records of every device seen in this run: LAN devices by login handle
// (channel records share their device's), cloud devices and cloud channels by key. Fed
// by the main window with the devices' capability and algorithm answers; pages get
// copies. Entries are never removed. GUI thread only; only the creation is guarded.

#include "t_dev_capability_info.h"

#include <QByteArray>
#include <QMap>

#include <cstdint>

struct DKV_DEV_INFO;

class DevCapabilityManager {
public:
    // The command a capability text with "SupportAlgorithmService" makes us ask.
    static constexpr int kAlgorithmListCode = 1428;

    static DevCapabilityManager *instance();

    // Parses the answer (from its RESPONSE_PARAM on), takes the device's identity, stores
    // the record under the device's key and returns a copy.
    TDevCapabilityInfo updateCapability(DKV_DEV_INFO *device, const char *answer);
    // The stored record, or a fresh one
    TDevCapabilityInfo getCapability(const DKV_DEV_INFO *device) const;
    bool hasCapability(const DKV_DEV_INFO *device) const;
    // The stored record of the device or null; refining it in place (algorithm list).
    TDevCapabilityInfo *storedCapability(const DKV_DEV_INFO *device);

    // 0, or -1 (target untouched) for an empty answer
    int parseSystemConfigString(TDevCapabilityInfo *target, DKV_DEV_INFO *device, const char *answer);
    int parseAlgorithmList(TDevCapabilityInfo *target, DKV_DEV_INFO *device, const char *answer);

private:
    DevCapabilityManager() = default;

    QMap<int64_t, TDevCapabilityInfo> m_localCaps;
    QMap<QByteArray, TDevCapabilityInfo> m_cloudCaps;
};
