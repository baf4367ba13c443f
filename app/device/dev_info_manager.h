#pragma once
// In-memory registry of the device records: LAN and cloud records apart, each in a
// map ordered by key, plus the set of every registered pointer so that callback
// threads can test a pointer before they touch it. The maps do not own the
// records: whoever removes one frees it.

#include "dkv_dev_info.h"

#include <QMap>
#include <QMutex>
#include <QSet>
#include <QString>

class DevInfoManager {
public:
    DevInfoManager();
    ~DevInfoManager();
    DevInfoManager(const DevInfoManager &) = delete;
    DevInfoManager &operator=(const DevInfoManager &) = delete;

    // Resets a record to the values every new record starts from.
    int initDevInfo(DKV_DEV_INFO *info);

    // 0; -1 null record; -2 key present (the pointer is still marked live).
    int addDevInfo(const QString &key, DKV_DEV_INFO *info);
    // Removes the key from both maps; frees nothing.
    int delDevInfo(const QString &key);
    bool isDevInfoValid(const DKV_DEV_INFO *info) const;

    // LAN map first, then the cloud map. 0 found, -1 not found (out null).
    int getDevInfo(const QString &key, DKV_DEV_INFO **out) const;
    // First device-level record with that device id, cloud map first. 0 or -1.
    int getDevInfoByDevId(const char *devId, DKV_DEV_INFO **out) const;
    // First record with that device id and channel (0: the device), cloud map
    // first. 0, -1 not found, -2 null id or negative channel.
    int getChannelInfoByDevId(const char *devId, int channel, DKV_DEV_INFO **out) const;
    // A copy of one map; the pointers stay owned by the registry.
    int getDevInfoMap(QMap<QString, DKV_DEV_INFO *> &out, bool cloud) const;

    // A record that is neither a recorder nor a two-lens camera, or a channel 0 record.
    static bool isDeviceLevel(const DKV_DEV_INFO *info);

private:
    template <typename Pred> DKV_DEV_INFO *scan(bool cloud, Pred pred) const;

    QMap<QString, DKV_DEV_INFO *> m_localDevs;
    QMap<QString, DKV_DEV_INFO *> m_cloudDevs;
    QSet<const DKV_DEV_INFO *> m_liveSet;
    mutable QMutex m_devMutex;   // guards both maps and m_liveSet
};
