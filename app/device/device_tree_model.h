#pragma once
// A device tree model that builds its own items from device records: two roots
// ("Local Device", "Cloud Device"), one item per group, per device and per channel of
// a recorder or two-lens camera, with status icons and text colours chosen from each
// record's online, password, playing, recording and 4G data-plan state. Four ordered
// index tables map group names and device keys or channel ids ("<key>-CH-<n>") to
// items; every item carries a DeviceTreeItemData (role 257) that the model owns.
// GUI thread only; the model takes no lock of its own.
//
// Choices:
// - After clear() no root exists; addGroup() makes both roots again before it adds
//   the group, so the model is usable again.
// - A LAN channel record carries its recorder's key. removeDevice() given one removes
//   only that channel's item (found under "<key>-CH-<n>", as updateDevice() finds it)
//   and its index entry, never the recorder's, and answers -3 when the channel has no
//   item. Removing a device also drops every index entry that still points into its
//   subtree, so no entry outlives its item (the channel count may have shrunk since
//   the channels were added).
// - The single instance is DeviceTreeModel::_instance() (TSingleton); nothing in the
//   program creates it or connects to its signals. Tests build their own.

#include "t_singleton.h"

#include <QIcon>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <cstdint>

class QStandardItem;
class QStandardItemModel;
struct DKV_DEV_INFO;

// The record behind every item (its address under role 257).
struct DeviceTreeItemData {
    enum Kind : int32_t {
        CloudRoot = 0,
        LocalRoot = 1,
        CloudGroup = 2,
        LanGroup = 3,
        CloudDevice = 4,   // cloud device or cloud channel
        LanDevice = 5,     // LAN device or LAN channel
    };
    int32_t kind = CloudRoot;
    int32_t order = 65535;           // a group's sequence number; 65535 for other items
    DKV_DEV_INFO *device = nullptr;  // owned by the device registry, never by the model
    QString text;                    // a group's name; empty for other items
};

class DeviceTreeModel : public QObject, public TSingleton<DeviceTreeModel> {
    Q_OBJECT
    friend class TSingleton<DeviceTreeModel>;

public:
    enum Role {
        ItemDataRole = 257,   // quint64 address of the item's DeviceTreeItemData, 0 once released
        SortRole = 258,       // device items: the key as an IPv4 address in host order
        GroupSeqRole = 259,   // group items: sequence number
        GroupKindRole = 260,  // group items: 2 cloud, 3 LAN
    };

    explicit DeviceTreeModel(QObject *parent = nullptr);
    ~DeviceTreeModel() override;

    QStandardItemModel *itemModel() const { return m_itemModel; }
    QStandardItem *localRoot() const { return m_localRoot; }
    QStandardItem *cloudRoot() const { return m_cloudRoot; }

    void loadIcons();

    // 0 added; -2 the name exists (its order and role 259 take seq); -1 empty name.
    int addGroup(const QString &groupName, int seq, bool isCloud);
    // 0 added or already indexed; -2 the device's group has no item; -1 null.
    int addDevice(DKV_DEV_INFO *device);
    // The channel items of a recorder or two-lens camera, from the registry's records.
    void addNvrChannels(DKV_DEV_INFO *device);
    // Appends an item no index holds under that side's root, when both exist.
    void appendToRoot(bool isCloud, QStandardItem *item);
    // 0 text and tool tip refreshed; -2 no item; -1 null.
    int updateDevice(DKV_DEV_INFO *device);
    // 0 icon and colour refreshed; -2 no item or a kind without status icons; -1 null.
    int updateDeviceStatus(DKV_DEV_INFO *device);
    // 0 channel icons refreshed; -2 a channel record; -1 null or no multi-channel device.
    int updateChannelStatus(DKV_DEV_INFO *device);
    // 0 removed; -3 no item; -1 null.
    int removeDevice(DKV_DEV_INFO *device);
    // 0 removed with everything under it; -2 no item; -1 empty name.
    int removeGroup(const QString &groupName, bool isCloud);
    void removeAllCloudGroups();
    // Releases every record, empties the indexes and the item model, roots included.
    void clear();

    QStandardItem *findDeviceItem(const QString &key, bool isCloud) const;
    QStandardItem *findGroupItem(const QString &groupName, bool isCloud) const;
    QList<QString> getGroupNames(bool isCloud) const;
    int getChildCount(const DKV_DEV_INFO *device) const;
    DKV_DEV_INFO *getItemDevice(const QStandardItem *item) const;
    // A cloud 4G camera of a dormant-capable sub-type whose data plan is blocked.
    bool is4GDormant(const DKV_DEV_INFO *device) const;

    void sortGroupDevices(bool isCloud);
    // Pinned devices first, then ascending seq, then names in descending order; the
    // channels of each device ascending by address.
    void sortDevicesOfGroup(QStandardItem *group);
    void sortAscending(QStandardItem *item);
    void sortDescending(QStandardItem *item);

    // Frees the records of the item and of everything under it; twice is harmless.
    void releaseItemData(QStandardItem *item);
    // Drops from that side's device index the entries of every item under the item.
    void removeItemsFromIndex(QStandardItem *item, bool isCloud);

    static DeviceTreeItemData *itemData(const QStandardItem *item);

signals:
    void deviceAdded(DKV_DEV_INFO *pDevInfo, bool isCloud);
    void deviceRemoved(DKV_DEV_INFO *pDevInfo, bool isCloud);
    void deviceUpdated(DKV_DEV_INFO *pDevInfo, bool isCloud);
    void groupAdded(QString groupName, int seq, bool isCloud);
    void groupRemoved(QString groupName, bool isCloud);
    void nvrChannelsAdded(DKV_DEV_INFO *pDevInfo);

private:
    // Icon order of the skin table; icons 1..29.
    enum IconId {
        IcnOnline, IcnOffline, IcnService, IcnGroup, IcnRecord, IcnPlay, IcnPlayRecord,
        IcnAlarm, IcnErrPwNvrDev, IcnErrPwCamera, IcnNvrDev, Icn4gDormancy, IcnGunBall,
        IcnGunBallErrPw, Icn4GGunBallDormancy, IcnGunOnline, IcnGunOffline, IcnGunPlay,
        IcnGunRecord, IcnGunPlayRecord, IcnGunErrPw, Icn4GGunDormancy, IcnBallOnline,
        IcnBallOffline, IcnBallPlay, IcnBallRecord, IcnBallPlayRecord, IcnBallErrPw,
        Icn4GBallDormancy, IconCount
    };
    enum Family { Plain, FirstLens, OtherLens };
    struct FamilyIcons {
        IconId online, offline, play, record, playRecord, errPw, dormant;
    };

    static const FamilyIcons &familyIcons(Family family);
    static Family familyOf(const DKV_DEV_INFO *device);
    static Family channelFamily(const DKV_DEV_INFO *parent, int channel);
    static bool isParentRecord(const DKV_DEV_INFO *device);

    void createRoots();
    QStandardItem *newItem(IconId icon, const QString &text, DeviceTreeItemData *data);
    void setIcon(QStandardItem *item, IconId icon, bool keepForeground = false);
    // Playing, recording and data-plan state of `streams` shown with `family`'s icons;
    // `plan` is the record whose data plan counts.
    void setActivityIcon(QStandardItem *item, const DKV_DEV_INFO *streams,
                         const DKV_DEV_INFO *plan, Family family);
    void dropGroup(const QString &groupName, QStandardItem *group, bool isCloud);
    void releaseAll();

    QMap<QString, QStandardItem *> &groupIndex(bool isCloud)
    {
        return isCloud ? m_cloudGroupIndex : m_lanGroupIndex;
    }
    QMap<QString, QStandardItem *> &deviceIndex(bool isCloud)
    {
        return isCloud ? m_cloudDeviceIndex : m_lanDeviceIndex;
    }

    QStandardItemModel *m_itemModel = nullptr;
    QStandardItem *m_localRoot = nullptr;
    QStandardItem *m_cloudRoot = nullptr;
    QMap<QString, QStandardItem *> m_lanGroupIndex;
    QMap<QString, QStandardItem *> m_cloudGroupIndex;
    QMap<QString, QStandardItem *> m_lanDeviceIndex;
    QMap<QString, QStandardItem *> m_cloudDeviceIndex;
    QIcon m_icons[IconCount];
};
