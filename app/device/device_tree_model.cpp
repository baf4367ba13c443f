#include "device_tree_model.h"

#include "app_globals.h"
#include "dev_info_manager.h"
#include "device_kind.h"
#include "dkv_dev_info.h"
#include "vantora_client_function.h"

#include <QBrush>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTextCodec>

#include <arpa/inet.h>

#include <algorithm>
#include <string>

namespace {

const char *const kIconFiles[] = {
    "icnOnline.png", "icnOffline.png", "icnService.png", "icnGroup.png", "icnRecord.png",
    "icnPlay.png", "icnPlayRecord.png", "icnAlarm.png", "icnErrPwNvrDev.png",
    "icnErrPwCamera.png", "icnNvrDev.png", "icn4gDormancy.png", "icnGunBall.png",
    "icnGunBallErrPw.png", "icn4GGunBallDormancy.png", "icnGunOnline.png", "icnGunOffline.png",
    "icnGunPlay.png", "icnGunRecord.png", "icnGunPlayRecord.png", "icnGunErrPw.png",
    "icn4GGunDormancy.png", "icnBallOnline.png", "icnBallOffline.png", "icnBallPlay.png",
    "icnBallRecord.png", "icnBallPlayRecord.png", "icnBallErrPw.png", "icn4GBallDormancy.png",
};

QString deviceKey(const DKV_DEV_INFO *d) { return QString::fromUtf8(fieldBytes(d->szDevKey)); }

QString channelId(const QString &key, int channel)
{
    return QStringLiteral("%1-CH-%2").arg(key).arg(channel);
}

// Channel names are kept in the devices' 8-bit code page.
QString localText(const QByteArray &bytes)
{
    static QTextCodec *const gbk = QTextCodec::codecForName("GBK");
    return gbk ? gbk->toUnicode(bytes) : QString::fromLocal8Bit(bytes);
}

// The key read as a dotted IPv4 address, so that devices sort by address, not by text.
uint addressNumber(const DKV_DEV_INFO *d)
{
    const QByteArray key = fieldBytes(d->szDevKey);
    return ntohl(inet_addr(key.constData()));
}

DevInfoManager *registry()
{
    VantoraClientFunction *client = g_clientFunction;
    return client ? client->getDevInfoManager() : nullptr;
}

DKV_DEV_INFO *registeredRecord(const QString &key)
{
    DevInfoManager *devices = registry();
    DKV_DEV_INFO *record = nullptr;
    if (!devices || devices->getDevInfo(key, &record) != 0)
        return nullptr;
    return record;
}

struct StreamState {
    bool watched = false;
    bool playing = false;
    bool recording = false;
};

// The slots' windows and schedule flags are written by other threads under the slot's lock.
StreamState streamState(const DKV_DEV_INFO *d)
{
    StreamState s;
    for (const TStreamSlot &slot : d->streamSlots) {
        QMutexLocker lock(const_cast<QMutex *>(&slot.wndMutex));
        s.watched = s.watched || !slot.lstStreamWnd.isEmpty();
        s.playing = s.playing || slot.bPlaying;
        s.recording = s.recording || slot.bManualRecording || slot.bScheduleRecording;
    }
    return s;
}

} // namespace

DeviceTreeModel::DeviceTreeModel(QObject *parent)
    : QObject(parent), m_itemModel(new QStandardItemModel(this))
{
    m_itemModel->setSortRole(SortRole);
    loadIcons();
    createRoots();
}

DeviceTreeModel::~DeviceTreeModel()
{
    releaseAll();
}

void DeviceTreeModel::loadIcons()
{
    static_assert(sizeof kIconFiles / sizeof kIconFiles[0] == IconCount, "one file per icon");
    const QString folder = appRootDir + QStringLiteral("/Skin/Default/MainWinodw/");
    for (int i = 0; i < IconCount; ++i) {
        m_icons[i] = QIcon();
        m_icons[i].addFile(folder + QLatin1String(kIconFiles[i]));
    }
}

void DeviceTreeModel::createRoots()
{
    auto *local = new DeviceTreeItemData;
    local->kind = DeviceTreeItemData::LocalRoot;
    m_localRoot = newItem(IcnService, tr("Local Device"), local);
    m_itemModel->appendRow(m_localRoot);
    auto *cloud = new DeviceTreeItemData;
    cloud->kind = DeviceTreeItemData::CloudRoot;
    m_cloudRoot = newItem(IcnService, tr("Cloud Device"), cloud);
    m_itemModel->appendRow(m_cloudRoot);
}

QStandardItem *DeviceTreeModel::newItem(IconId icon, const QString &text, DeviceTreeItemData *data)
{
    auto *item = new QStandardItem(m_icons[icon], text);
    item->setEditable(false);
    item->setData(quint64(reinterpret_cast<quintptr>(data)), ItemDataRole);
    return item;
}

DeviceTreeItemData *DeviceTreeModel::itemData(const QStandardItem *item)
{
    if (!item)
        return nullptr;
    return reinterpret_cast<DeviceTreeItemData *>(quintptr(item->data(ItemDataRole).toULongLong()));
}

void DeviceTreeModel::setIcon(QStandardItem *item, IconId icon, bool keepForeground)
{
    item->setIcon(m_icons[icon]);
    if (keepForeground)
        return;
    const bool red = icon == IcnRecord || icon == IcnPlayRecord || icon == IcnGunRecord
        || icon == IcnGunPlayRecord || icon == IcnBallRecord || icon == IcnBallPlayRecord;
    item->setForeground(QBrush(red ? Qt::red : Qt::black));
}

const DeviceTreeModel::FamilyIcons &DeviceTreeModel::familyIcons(Family family)
{
    static const FamilyIcons plain{IcnOnline, IcnOffline, IcnPlay, IcnRecord, IcnPlayRecord,
                                   IcnErrPwCamera, Icn4gDormancy};
    static const FamilyIcons first{IcnGunOnline, IcnGunOffline, IcnGunPlay, IcnGunRecord,
                                   IcnGunPlayRecord, IcnGunErrPw, Icn4GGunDormancy};
    static const FamilyIcons other{IcnBallOnline, IcnBallOffline, IcnBallPlay, IcnBallRecord,
                                   IcnBallPlayRecord, IcnBallErrPw, Icn4GBallDormancy};
    return family == FirstLens ? first : family == OtherLens ? other : plain;
}

bool DeviceTreeModel::isParentRecord(const DKV_DEV_INFO *d)
{
    return (isNvrDevice(d) || isMultiChannelIpcDevice(d)) && d->iChannel == 0;
}

DeviceTreeModel::Family DeviceTreeModel::familyOf(const DKV_DEV_INFO *d)
{
    if (!isMultiChannelIpcDevice(d))
        return Plain;
    return d->iChannel == 1 ? FirstLens : OtherLens;
}

DeviceTreeModel::Family DeviceTreeModel::channelFamily(const DKV_DEV_INFO *parent, int channel)
{
    if (!isMultiChannelIpcDevice(parent))
        return Plain;
    return channel == 1 ? FirstLens : OtherLens;
}

int DeviceTreeModel::addGroup(const QString &groupName, int seq, bool isCloud)
{
    if (groupName.isEmpty())
        return -1;
    QMap<QString, QStandardItem *> &groups = groupIndex(isCloud);
    const auto found = groups.constFind(groupName);
    if (found != groups.cend()) {
        if (QStandardItem *item = found.value()) {
            if (DeviceTreeItemData *data = itemData(item))
                data->order = seq;
            item->setData(seq, GroupSeqRole);
        }
        return -2;
    }
    if (!m_localRoot && !m_cloudRoot)
        createRoots();   // after clear()

    auto *data = new DeviceTreeItemData;
    data->kind = isCloud ? DeviceTreeItemData::CloudGroup : DeviceTreeItemData::LanGroup;
    data->order = seq;
    data->text = groupName;
    QStandardItem *item = newItem(IcnGroup, groupName, data);
    item->setData(seq, GroupSeqRole);
    item->setData(int(data->kind), GroupKindRole);
    (isCloud ? m_cloudRoot : m_localRoot)->appendRow(item);
    groups.insert(groupName, item);
    emit groupAdded(groupName, seq, isCloud);
    return 0;
}

int DeviceTreeModel::addDevice(DKV_DEV_INFO *device)
{
    if (!device)
        return -1;
    const bool cloud = isCloudDevice(device);
    QStandardItem *group = groupIndex(cloud).value(QString::fromUtf8(fieldBytes(device->szGroupName)), nullptr);
    if (!group)
        return -2;
    const QString key = deviceKey(device);
    QMap<QString, QStandardItem *> &devices = deviceIndex(cloud);
    if (devices.contains(key))
        return 0;

    IconId icon;
    if (isParentRecord(device))
        icon = isMultiChannelIpcDevice(device) ? IcnGunBall : IcnNvrDev;
    else
        icon = familyIcons(familyOf(device)).offline;
    auto *data = new DeviceTreeItemData;
    data->kind = cloud ? DeviceTreeItemData::CloudDevice : DeviceTreeItemData::LanDevice;
    data->device = device;
    const QString name = QString::fromUtf8(fieldBytes(device->szDevName));
    QStandardItem *item = newItem(icon, name, data);
    item->setToolTip(name);
    item->setData(addressNumber(device), SortRole);
    group->appendRow(item);
    devices.insert(key, item);
    emit deviceAdded(device, cloud);
    return 0;
}

void DeviceTreeModel::addNvrChannels(DKV_DEV_INFO *device)
{
    if (!device || device->iChannelCount <= 0)
        return;
    const bool cloud = isCloudDevice(device);
    QMap<QString, QStandardItem *> &devices = deviceIndex(cloud);
    const QString key = deviceKey(device);
    QStandardItem *parent = devices.value(key, nullptr);
    if (!parent)
        return;
    for (int n = 1; n <= device->iChannelCount; ++n) {
        const QString id = channelId(key, n);
        if (devices.contains(id))
            continue;
        DKV_DEV_INFO *channel = registeredRecord(id);
        if (!channel)
            continue;
        auto *data = new DeviceTreeItemData;
        data->kind = cloud ? DeviceTreeItemData::CloudDevice : DeviceTreeItemData::LanDevice;
        data->device = channel;
        const QString name = localText(fieldBytes(channel->szDevName));
        QStandardItem *item = newItem(familyIcons(channelFamily(device, n)).offline, name, data);
        item->setToolTip(name);
        parent->appendRow(item);
        devices.insert(id, item);
    }
    emit nvrChannelsAdded(device);
}

void DeviceTreeModel::appendToRoot(bool isCloud, QStandardItem *item)
{
    QStandardItem *root = isCloud ? m_cloudRoot : m_localRoot;
    if (item && root)
        root->appendRow(item);
}

int DeviceTreeModel::updateDevice(DKV_DEV_INFO *device)
{
    if (!device)
        return -1;
    const bool cloud = isCloudDevice(device);
    const QString key = (device->iChannel == 0 || cloud) ? deviceKey(device)
                                                          : channelId(deviceKey(device), int(device->iChannel));
    QStandardItem *item = deviceIndex(cloud).value(key, nullptr);
    if (!item)
        return -2;
    const QByteArray bytes = fieldBytes(device->szDevName);
    const QString name = device->iChannel > 0 ? localText(bytes) : QString::fromUtf8(bytes);
    item->setText(name);
    item->setToolTip(name);
    emit deviceUpdated(device, cloud);
    return 0;
}

void DeviceTreeModel::setActivityIcon(QStandardItem *item, const DKV_DEV_INFO *streams,
                                      const DKV_DEV_INFO *plan, Family family)
{
    const FamilyIcons &icons = familyIcons(family);
    if (is4GDormant(plan)) {
        setIcon(item, icons.dormant);
        return;
    }
    const StreamState s = streamState(streams);
    if (!s.watched)
        setIcon(item, icons.online);
    else if (s.playing && s.recording)
        setIcon(item, icons.playRecord);
    else if (s.recording)
        setIcon(item, icons.record);
    else if (s.playing)
        setIcon(item, icons.play);
    else
        setIcon(item, icons.online);
}

int DeviceTreeModel::updateDeviceStatus(DKV_DEV_INFO *device)
{
    if (!device)
        return -1;
    const bool cloud = isCloudDevice(device);
    const bool multi = isMultiChannelIpcDevice(device);
    const QString key = deviceKey(device);
    QString itemKey = key;
    if (!isIpcDevice(device) || (device->feature & DEV_FEATURE_TWO_LENSES)) {
        if (!isNvrDevice(device) && !multi)
            return -2;
        if (!cloud && device->iChannel != 0)
            itemKey = channelId(key, int(device->iChannel));
    }
    const QMap<QString, QStandardItem *> &devices = deviceIndex(cloud);
    QStandardItem *item = devices.value(itemKey, nullptr);
    if (!item)
        return -2;

    const bool parent = isParentRecord(device);
    const bool online = device->iOnlineState == 1
        || (isLowPowerDevice(device) && device->onlineStatus4g == 1);
    if (online) {
        if (!parent)
            setActivityIcon(item, device, device, familyOf(device));
        else if (is4GDormant(device))
            setIcon(item, Icn4GGunBallDormancy, true);
        else
            setIcon(item, multi ? IcnGunBall : IcnNvrDev);
    } else if (device->iOnlineState == 0) {
        if (!parent) {
            setIcon(item, familyIcons(familyOf(device)).offline);
        } else {
            device->strChannelStates = std::string(size_t(std::max(device->iChannelCount, 0)), '0');
            for (int n = 1; n <= device->iChannelCount; ++n) {
                QStandardItem *channel = devices.value(channelId(key, n), nullptr);
                if (!channel)
                    continue;
                setIcon(channel, familyIcons(channelFamily(device, n)).offline);
                if (DeviceTreeItemData *data = itemData(channel))
                    if (data->device)
                        data->device->iOnlineState = 0;
            }
        }
    } else if (device->iOnlineState == 2) {
        if (parent)
            setIcon(item, multi ? IcnGunBallErrPw : IcnErrPwNvrDev);
        else
            setIcon(item, familyIcons(familyOf(device)).errPw);
    }
    emit deviceUpdated(device, cloud);
    return 0;
}

int DeviceTreeModel::updateChannelStatus(DKV_DEV_INFO *device)
{
    if (!device || (!isNvrDevice(device) && !isMultiChannelIpcDevice(device)))
        return -1;
    if (device->iChannel > 0)
        return -2;
    const bool cloud = isCloudDevice(device);
    const QMap<QString, QStandardItem *> &devices = deviceIndex(cloud);
    const QString key = deviceKey(device);
    for (int n = 1; n <= device->iChannelCount; ++n) {
        const QString id = channelId(key, n);
        DKV_DEV_INFO *channel = registeredRecord(id);
        if (!channel)
            continue;
        QStandardItem *item = devices.value(id, nullptr);
        if (!item)
            continue;
        const Family family = channelFamily(device, n);
        if (device->iOnlineState == 2)
            setIcon(item, familyIcons(family).errPw);
        else if (channel->iOnlineState != 1 && channel->onlineStatus4g != 1)
            setIcon(item, familyIcons(family).offline);
        else
            setActivityIcon(item, channel, device, family);
    }
    return 0;
}

int DeviceTreeModel::removeDevice(DKV_DEV_INFO *device)
{
    if (!device)
        return -1;
    const bool cloud = isCloudDevice(device);
    QMap<QString, QStandardItem *> &devices = deviceIndex(cloud);
    const QString key = deviceKey(device);
    // a LAN channel record carries its recorder's key: only the channel goes
    const QString itemKey = (!cloud && device->iChannel > 0) ? channelId(key, int(device->iChannel)) : key;
    QStandardItem *item = devices.value(itemKey, nullptr);
    if (!item)
        return -3;

    if (item->hasChildren() && (isNvrDevice(device) || isMultiChannelIpcDevice(device))
        && device->iChannel == 0) {
        for (int n = 1; n <= device->iChannelCount; ++n) {
            const auto found = devices.find(channelId(key, n));
            if (found == devices.end() || !found.value())
                continue;
            releaseItemData(found.value());
            devices.erase(found);
        }
    }
    // channels beyond the current channel count are still under the item
    removeItemsFromIndex(item, cloud);
    releaseItemData(item);
    if (QStandardItem *parent = item->parent())
        parent->removeRow(item->row());
    else
        m_itemModel->removeRow(item->row());
    devices.remove(itemKey);
    emit deviceRemoved(device, cloud);
    return 0;
}

void DeviceTreeModel::dropGroup(const QString &groupName, QStandardItem *group, bool isCloud)
{
    removeItemsFromIndex(group, isCloud);
    releaseItemData(group);
    if (QStandardItem *parent = group->parent())
        parent->removeRow(group->row());
    else
        m_itemModel->removeRow(group->row());
    groupIndex(isCloud).remove(groupName);
    emit groupRemoved(groupName, isCloud);
}

int DeviceTreeModel::removeGroup(const QString &groupName, bool isCloud)
{
    if (groupName.isEmpty())
        return -1;
    QStandardItem *group = groupIndex(isCloud).value(groupName, nullptr);
    if (!group)
        return -2;
    dropGroup(groupName, group, isCloud);
    return 0;
}

void DeviceTreeModel::removeAllCloudGroups()
{
    const QList<QString> names = m_cloudGroupIndex.keys();
    for (const QString &name : names) {
        QStandardItem *group = m_cloudGroupIndex.value(name, nullptr);
        if (!name.isEmpty() && group)
            dropGroup(name, group, true);
    }
}

void DeviceTreeModel::releaseAll()
{
    for (int row = 0; row < m_itemModel->rowCount(); ++row)
        releaseItemData(m_itemModel->item(row));
    m_lanGroupIndex.clear();
    m_cloudGroupIndex.clear();
    m_lanDeviceIndex.clear();
    m_cloudDeviceIndex.clear();
    m_itemModel->clear();
    m_localRoot = nullptr;
    m_cloudRoot = nullptr;
}

void DeviceTreeModel::clear()
{
    releaseAll();
}

QStandardItem *DeviceTreeModel::findDeviceItem(const QString &key, bool isCloud) const
{
    return (isCloud ? m_cloudDeviceIndex : m_lanDeviceIndex).value(key, nullptr);
}

QStandardItem *DeviceTreeModel::findGroupItem(const QString &groupName, bool isCloud) const
{
    return (isCloud ? m_cloudGroupIndex : m_lanGroupIndex).value(groupName, nullptr);
}

QList<QString> DeviceTreeModel::getGroupNames(bool isCloud) const
{
    return (isCloud ? m_cloudGroupIndex : m_lanGroupIndex).keys();
}

int DeviceTreeModel::getChildCount(const DKV_DEV_INFO *device) const
{
    if (!device)
        return 0;
    const QStandardItem *item = findDeviceItem(deviceKey(device), isCloudDevice(device));
    return item ? item->rowCount() : 0;
}

DKV_DEV_INFO *DeviceTreeModel::getItemDevice(const QStandardItem *item) const
{
    const DeviceTreeItemData *data = itemData(item);
    return data ? data->device : nullptr;
}

bool DeviceTreeModel::is4GDormant(const DKV_DEV_INFO *d) const
{
    return isCloudDevice(d) && (d->NetWorkMode == 2 || d->onlineStatus4g == 1)
        && (d->devSubType == 3 || d->devSubType == 6) && isDataPlanBlocked(d->remind, d->comboType);
}

void DeviceTreeModel::sortGroupDevices(bool isCloud)
{
    // a copy: the walk must not see the index change under it
    const QList<QStandardItem *> groups = (isCloud ? m_cloudGroupIndex : m_lanGroupIndex).values();
    for (QStandardItem *group : groups)
        sortDevicesOfGroup(group);
}

void DeviceTreeModel::sortDevicesOfGroup(QStandardItem *group)
{
    if (!group)
        return;
    QList<QStandardItem *> items;
    while (group->rowCount() > 0)
        items.append(group->takeRow(0).value(0));
    items.removeAll(nullptr);
    const auto before = [](const QStandardItem *a, const QStandardItem *b) {
        const DeviceTreeItemData *da = itemData(a);
        const DeviceTreeItemData *db = itemData(b);
        if (da && db && da->device && db->device) {
            if (bool(da->device->isTop) != bool(db->device->isTop))
                return bool(db->device->isTop);
            if (da->device->seq != db->device->seq)
                return da->device->seq > db->device->seq;
        }
        return a->text() < b->text();
    };
    // Items without a record make the order inconsistent; a merge sort stays inside the
    // list whatever the order says.
    std::stable_sort(items.begin(), items.end(), before);
    for (QStandardItem *item : qAsConst(items))
        group->insertRow(0, item);
    for (int row = 0; row < group->rowCount(); ++row) {
        QStandardItem *child = group->child(row);
        if (child && child->hasChildren())
            child->sortChildren(0, Qt::AscendingOrder);
    }
}

void DeviceTreeModel::sortAscending(QStandardItem *item)
{
    if (!item)
        return;
    item->sortChildren(0, Qt::AscendingOrder);
}

void DeviceTreeModel::sortDescending(QStandardItem *item)
{
    if (!item)
        return;
    // Qt sorts every level in the one order: the grandchildren go back to ascending
    item->sortChildren(0, Qt::DescendingOrder);
    for (int row = 0; row < item->rowCount(); ++row) {
        QStandardItem *child = item->child(row);
        if (child && child->hasChildren())
            child->sortChildren(0, Qt::AscendingOrder);
    }
}

void DeviceTreeModel::releaseItemData(QStandardItem *item)
{
    if (!item)
        return;
    for (int row = 0; row < item->rowCount(); ++row)
        releaseItemData(item->child(row));
    if (DeviceTreeItemData *data = itemData(item)) {
        delete data;
        item->setData(quint64(0), ItemDataRole);
    }
}

void DeviceTreeModel::removeItemsFromIndex(QStandardItem *item, bool isCloud)
{
    if (!item)
        return;
    QMap<QString, QStandardItem *> &devices = deviceIndex(isCloud);
    for (int row = 0; row < item->rowCount(); ++row) {
        QStandardItem *child = item->child(row);
        if (!child)
            continue;
        removeItemsFromIndex(child, isCloud);
        for (auto it = devices.begin(); it != devices.end(); ++it) {
            if (it.value() == child) {
                devices.erase(it);
                break;
            }
        }
    }
}
