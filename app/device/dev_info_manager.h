#pragma once
// In-memory registry of the device records: LAN and cloud records apart, each in a
// map ordered by key, plus the set of every registered pointer so that callback
// threads can test a pointer before they touch it. The maps do not own the
// records: whoever removes one frees it. Groups are kept per side in their own list.

#include "dkv_dev_info.h"
#include "t_dev_group_info.h"

#include <QList>
#include <QMap>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>

class DevInfoManager {
public:
    DevInfoManager();
    ~DevInfoManager();
    DevInfoManager(const DevInfoManager &) = delete;
    DevInfoManager &operator=(const DevInfoManager &) = delete;

    // Resets a record to the values every new record starts from.
    int initDevInfo(DKV_DEV_INFO *info);

    // 0; -1 null record; -2 key present (the refused record stays unregistered).
    int addDevInfo(const QString &key, DKV_DEV_INFO *info);
    // 0 added (out = the new record), -1 null source, -2 empty key, -3 a record of the
    // key existed and got the source's user, password and name (out unchanged).
    int addOrUpdateDevInfo(const DKV_DEV_INFO *source, DKV_DEV_INFO **out);
    // Removes the key from both maps; frees nothing.
    int delDevInfo(const QString &key);
    bool isDevInfoValid(const DKV_DEV_INFO *info) const;

    // out = the record of the key in the chosen map, or null. Always 0.
    int findDevInfo(const QString &key, DKV_DEV_INFO **out, bool cloud) const;
    // LAN map first, then the cloud map. 0 found, -1 not found (out null).
    int getDevInfo(const QString &key, DKV_DEV_INFO **out) const;
    // First device-level record whose login handle, or nonzero stream handle, is the
    // handle; cloud map first. 0 or -1.
    int getDevInfoByHandle(int64_t handle, DKV_DEV_INFO **out) const;
    // The same over every record, channel records included.
    int getDevOrChannelInfoByHandle(int64_t handle, DKV_DEV_INFO **out) const;
    // First device-level record with that device id, cloud map first. 0 or -1.
    int getDevInfoByDevId(const char *devId, DKV_DEV_INFO **out) const;
    // First record with that device id and channel (0: the device), cloud map
    // first. 0, -1 not found, -2 null id or negative channel.
    int getChannelInfoByDevId(const char *devId, int channel, DKV_DEV_INFO **out) const;
    // First device-level record with that serial, cloud map first. 0 or -1.
    int getDevInfoBySn(const char *sn, DKV_DEV_INFO **out) const;
    // A copy of one map; the pointers stay owned by the registry.
    int getDevInfoMap(QMap<QString, DKV_DEV_INFO *> &out, bool cloud) const;
    // Cloud ids of the low-power cameras, in key order.
    QList<int> getLowPowerDevIds() const;
    // Stores a play handle in stream slot 0 or 1 of the registered record of the key
    // (in the map of the given record's kind). 0, -1 null record, -2 key absent.
    int setStreamHandle(const QString &key, const DKV_DEV_INFO *info, int stream, int64_t handle);

    // Stored groups and devices of one side, from the local database.
    void loadFromDb(bool cloud);
    void loadGroups(bool cloud);
    void loadDevices(bool cloud);
    // Channel records of a recorder or two-lens camera, named from the stored names.
    // 0, -1 null or not a multi-channel device.
    int loadNvrChannels(const DKV_DEV_INFO *device);
    // Play layout and status of the record from the stored rows (read once and cached
    // until clearStoredDevInfoCache). 0, -1 not stored or the database failed.
    int loadStoredDevInfo(DKV_DEV_INFO *info);
    static void clearStoredDevInfoCache();

    // Groups (names compared exactly).
    int addGroup(const TDevGroupInfo &group, bool cloud);
    int removeGroup(const QString &name, bool cloud);
    bool getGroupInfo(const QString &name, TDevGroupInfo &out, bool cloud) const;
    int getGroupList(QList<TDevGroupInfo> &out, bool cloud) const;
    void getGroupNames(QStringList &names, bool cloud) const;

    // A record that is neither a recorder nor a two-lens camera, or a channel 0 record.
    static bool isDeviceLevel(const DKV_DEV_INFO *info);

private:
    template <typename Pred> DKV_DEV_INFO *scan(bool cloud, Pred pred) const;
    template <typename Pred> DKV_DEV_INFO *scanCloudFirst(Pred pred) const;

    QMap<QString, DKV_DEV_INFO *> m_localDevs;
    QList<TDevGroupInfo> m_localGroups;
    QMap<QString, DKV_DEV_INFO *> m_cloudDevs;
    QList<TDevGroupInfo> m_cloudGroups;
    mutable QMutex m_devMutex;     // guards both maps and m_liveSet
    mutable QMutex m_groupMutex;   // guards both group lists
    QSet<const DKV_DEV_INFO *> m_liveSet;
};
