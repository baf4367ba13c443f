#include "dev_info_manager.h"

#include "dev_info_convert.h"
#include "device_kind.h"
#include "local_config.h"
#include "log_printf.h"
#include "login_flags.h"
#include "stavel.h"
#include "t_nvr_channel_name.h"

#include <QDebug>
#include <QMutexLocker>

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kStoredRowCapacity = 1024;

bool cloudKind(uint32_t kind) { return kind - 2u < 2u; }
bool nvrKind(uint32_t kind) { return kind == DEV_KIND_LAN_NVR || kind == DEV_KIND_CLOUD_NVR; }

bool sameText(const char *field, size_t width, const char *text)
{
    const size_t n = fieldLength(field, width);
    return std::strlen(text) == n && std::memcmp(field, text, n) == 0;
}

bool matchesHandle(const DKV_DEV_INFO *d, int64_t handle)
{
    if (d->lLoginHandle == handle)
        return true;
    // an idle slot holds 0, which must never match handle 0
    for (const TStreamSlot &s : d->streamSlots)
        if (s.iStreamHandle != 0 && s.iStreamHandle == handle)
            return true;
    return false;
}

QByteArray deviceOwner(bool cloud) { return (cloud ? cloudAccountName : localUserName).toUtf8(); }
QByteArray channelNameOwner(bool cloud) { return (cloud ? cloudUserId : localUserName).toUtf8(); }

QString defaultGroupName()
{
    LocalConfig *config = LocalConfig::instance();
    return config ? config->getDefaultGroupName() : QString();
}

// The rows of loadStoredDevInfo: one cache per process, filled on first use.
QMutex s_cacheMutex;
TDbDevInfo *s_storedRows = nullptr;
int s_storedRowCount = kStoredRowCapacity;

} // namespace

DevInfoManager::DevInfoManager() = default;
DevInfoManager::~DevInfoManager() = default;

int DevInfoManager::initDevInfo(DKV_DEV_INFO *info)
{
    resetDevInfo(info);
    return 0;
}

int DevInfoManager::addDevInfo(const QString &key, DKV_DEV_INFO *info)
{
    if (!info)
        return -1;
    QMutexLocker lock(&m_devMutex);
    auto &map = cloudKind(info->eDevKind) ? m_cloudDevs : m_localDevs;
    // a refused record is not registered, so nobody takes it for a live one
    if (map.contains(key))
        return -2;
    map.insert(key, info);
    m_liveSet.insert(info);
    return 0;
}

int DevInfoManager::addOrUpdateDevInfo(const DKV_DEV_INFO *src, DKV_DEV_INFO **out)
{
    if (!src)
        return -1;
    if (src->szDevKey[0] == '\0')
        return -2;
    const QString key = QString::fromUtf8(fieldBytes(src->szDevKey));
    DKV_DEV_INFO *existing = nullptr;
    {
        QMutexLocker lock(&m_devMutex);
        existing = m_localDevs.value(key, nullptr);
        if (!existing)
            existing = m_cloudDevs.value(key, nullptr);
    }
    if (existing) {
        copyText(existing->devLoginUser, src->devLoginUser);
        copyText(existing->devLoginPassword, src->devLoginPassword);
        copyText(existing->szDevName, src->szDevName);
        return -3;
    }

    auto d = std::make_unique<DKV_DEV_INFO>();
    initDevInfo(d.get());
    d->eDevKind = src->eDevKind;
    d->devType = src->devType;
    d->iOnlineState = src->iOnlineState;
    d->bStatePushed = src->bStatePushed;
    d->onlineStatus4g = src->onlineStatus4g;
    d->isCorrectPassword = src->isCorrectPassword;
    d->supportPlatform = src->supportPlatform;
    d->isBindVersion = src->isBindVersion;
    copyText(d->szDevKey, src->szDevKey);
    copyText(d->szDevId, src->szDevId);
    copyText(d->devSn, src->devSn);
    copyText(d->devLoginUser, src->devLoginUser);
    copyText(d->devLoginPassword, src->devLoginPassword);
    copyText(d->szGroupName, src->szGroupName);
    copyText(d->szDevName, src->szDevName);
    d->iChannelCount = src->iChannelCount;
    d->iPlayLayout = src->iPlayLayout;
    d->iPort = src->iPort;
    d->iCmdPort = src->iCmdPort;
    d->isBinder = src->isBinder;
    d->seq = src->seq;
    d->isTop = src->isTop;
    d->groupId = src->groupId;
    d->feature = src->feature;
    d->lastHeartTime = src->lastHeartTime;
    d->FunctionLimt = src->FunctionLimt;
    d->devSubType = src->devSubType;
    d->remind = src->remind;
    d->comboType = src->comboType;
    d->isLifeFree = src->isLifeFree;
    d->llComboQueryTime = src->llComboQueryTime;
    d->strPlayStatus = src->strPlayStatus;
    d->strChannelStates = src->strChannelStates;
    d->vaServices = src->vaServices;
    if (d->szGroupName[0] == '\0')
        copyText(d->szGroupName, defaultGroupName().toUtf8());
    if (d->szDevName[0] == '\0')
        copyText(d->szDevName, d->szDevKey);
    d->iCmdPort = defaultCmdPort(d->eDevKind, src->iCmdPort);

    DKV_DEV_INFO *record = d.get();
    if (addDevInfo(key, record) != 0)
        return -2;   // added by another thread in between; ours is dropped
    d.release();
    if (out)
        *out = record;
    return 0;
}

int DevInfoManager::delDevInfo(const QString &key)
{
    qDebug().noquote() << QStringLiteral("delDevInfo(%1)").arg(key);
    QMutexLocker lock(&m_devMutex);
    for (auto *map : {&m_localDevs, &m_cloudDevs}) {
        auto it = map->find(key);
        if (it != map->end()) {
            m_liveSet.remove(it.value());
            map->erase(it);
        }
    }
    return 0;
}

bool DevInfoManager::isDevInfoValid(const DKV_DEV_INFO *info) const
{
    if (!info)
        return false;
    QMutexLocker lock(&m_devMutex);
    return m_liveSet.contains(info);
}

int DevInfoManager::findDevInfo(const QString &key, DKV_DEV_INFO **out, bool cloud) const
{
    QMutexLocker lock(&m_devMutex);
    if (out)
        *out = (cloud ? m_cloudDevs : m_localDevs).value(key, nullptr);
    return 0;
}

int DevInfoManager::getDevInfo(const QString &key, DKV_DEV_INFO **out) const
{
    DKV_DEV_INFO *found = nullptr;
    {
        QMutexLocker lock(&m_devMutex);
        found = m_localDevs.value(key, nullptr);
        if (!found)
            found = m_cloudDevs.value(key, nullptr);
    }
    if (out)
        *out = found;
    return found ? 0 : -1;
}

bool DevInfoManager::isDeviceLevel(const DKV_DEV_INFO *d)
{
    const bool camera = d->eDevKind == DEV_KIND_LAN_IPC || d->eDevKind == DEV_KIND_CLOUD_IPC
        || d->eDevKind == DEV_KIND_ONVIF_SEARCHED || d->eDevKind == DEV_KIND_ONVIF;
    const bool twoLens = camera && (d->feature & DEV_FEATURE_TWO_LENSES);
    return (!nvrKind(d->eDevKind) && !twoLens) || d->iChannel == 0;
}

template <typename Pred> DKV_DEV_INFO *DevInfoManager::scan(bool cloud, Pred pred) const
{
    QMutexLocker lock(&m_devMutex);
    const auto &map = cloud ? m_cloudDevs : m_localDevs;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.value() && pred(it.value()))
            return it.value();
    }
    return nullptr;
}

template <typename Pred> DKV_DEV_INFO *DevInfoManager::scanCloudFirst(Pred pred) const
{
    DKV_DEV_INFO *found = scan(true, pred);
    return found ? found : scan(false, pred);
}

namespace {
int result(DKV_DEV_INFO *found, DKV_DEV_INFO **out)
{
    if (out)
        *out = found;
    return found ? 0 : -1;
}
} // namespace

int DevInfoManager::getDevInfoByHandle(int64_t handle, DKV_DEV_INFO **out) const
{
    return result(scanCloudFirst([handle](const DKV_DEV_INFO *d) {
                      return isDeviceLevel(d) && matchesHandle(d, handle);
                  }), out);
}

int DevInfoManager::getDevOrChannelInfoByHandle(int64_t handle, DKV_DEV_INFO **out) const
{
    return result(scanCloudFirst([handle](const DKV_DEV_INFO *d) { return matchesHandle(d, handle); }),
                  out);
}

int DevInfoManager::getDevInfoByDevId(const char *devId, DKV_DEV_INFO **out) const
{
    if (!devId)
        return result(nullptr, out);
    return result(scanCloudFirst([devId](const DKV_DEV_INFO *d) {
                      return isDeviceLevel(d) && sameText(d->szDevId, sizeof d->szDevId, devId);
                  }), out);
}

int DevInfoManager::getChannelInfoByDevId(const char *devId, int channel, DKV_DEV_INFO **out) const
{
    if (!devId || channel < 0) {
        result(nullptr, out);
        return -2;
    }
    return result(scanCloudFirst([devId, channel](const DKV_DEV_INFO *d) {
                      return d->iChannel == static_cast<uint32_t>(channel)
                          && sameText(d->szDevId, sizeof d->szDevId, devId);
                  }), out);
}

int DevInfoManager::getDevInfoBySn(const char *sn, DKV_DEV_INFO **out) const
{
    if (!sn)
        return result(nullptr, out);
    return result(scanCloudFirst([sn](const DKV_DEV_INFO *d) {
                      return isDeviceLevel(d) && sameText(d->devSn, sizeof d->devSn, sn);
                  }), out);
}

int DevInfoManager::getDevInfoMap(QMap<QString, DKV_DEV_INFO *> &out, bool cloud) const
{
    QMutexLocker lock(&m_devMutex);
    out = cloud ? m_cloudDevs : m_localDevs;
    return 0;
}

QList<int> DevInfoManager::getLowPowerDevIds() const
{
    QList<int> ids;
    QMutexLocker lock(&m_devMutex);
    for (auto it = m_cloudDevs.cbegin(); it != m_cloudDevs.cend(); ++it)
        if (isLowPowerDevice(it.value()))
            ids << fieldBytes(it.value()->szDevKey).toInt();
    return ids;
}

int DevInfoManager::setStreamHandle(const QString &key, const DKV_DEV_INFO *info, int stream,
                                    int64_t handle)
{
    if (!info)
        return -1;
    if (stream < 0 || stream > 1)
        return -2;   // there are two slots only
    QMutexLocker lock(&m_devMutex);
    const auto &map = cloudKind(info->eDevKind) ? m_cloudDevs : m_localDevs;
    DKV_DEV_INFO *target = map.value(key, nullptr);
    if (!target)
        return -2;
    target->streamSlots[stream].iStreamHandle = handle;
    return 0;
}

void DevInfoManager::loadFromDb(bool cloud)
{
    loadGroups(cloud);
    loadDevices(cloud);
}

void DevInfoManager::loadGroups(bool cloud)
{
    std::vector<TDevGroupInfo> rows(kStoredRowCapacity);
    std::memset(rows.data(), 0, rows.size() * sizeof(TDevGroupInfo));
    int count = kStoredRowCapacity;
    const QByteArray owner = deviceOwner(cloud);
    if (cms_db_loadDeviceGroup(owner.constData(), rows.data(), &count) != 0)
        return;
    if (count == 0) {
        TDevGroupInfo group = TDevGroupInfo::make(defaultGroupName());
        group.iGroupId = 0;
        if (cms_db_saveDeviceGroup(owner.constData(), &group, 1) == 0)
            addGroup(group, cloud);
        return;
    }
    for (int i = 0; i < count && i < kStoredRowCapacity; ++i) {
        TDevGroupInfo group;
        std::memset(&group, 0, sizeof group);
        group.iGroupId = rows[i].iGroupId;
        copyText(group.szGroupName, rows[i].szGroupName);
        group.iGroupValue1 = rows[i].iGroupValue1;
        group.iGroupValue2 = rows[i].iGroupValue2;
        addGroup(group, cloud);
    }
}

void DevInfoManager::loadDevices(bool cloud)
{
    std::vector<TDbDevInfo> rows(kStoredRowCapacity);
    std::memset(rows.data(), 0, rows.size() * sizeof(TDbDevInfo));
    int count = kStoredRowCapacity;
    const QByteArray owner = deviceOwner(cloud);
    const int rc = cms_db_getDevices(owner.constData(), rows.data(), &count, 0);
    if (rc != 0) {
        logPrintf(0, "cms_db_getDevices return error code=%d,iCount=%d", rc, count);
        return;
    }
    const QString defaultGroup = defaultGroupName();
    for (int i = 0; i < count && i < kStoredRowCapacity; ++i) {
        auto d = std::make_unique<DKV_DEV_INFO>();
        initDevInfo(d.get());
        QString error;
        if (dbRowToDevInfo(rows[i], d.get(), defaultGroup, &error) != DB_ROW_OK) {
            logPrintf(1, "stored device row %d skipped: %s", i, qPrintable(error));
            continue;
        }
        const QString key = QString::fromUtf8(fieldBytes(d->szDevKey));
        if (addDevInfo(key, d.get()) == 0)
            d.release();   // the registry holds it now
        // a second row of a registered key is dropped with its record
    }
}

int DevInfoManager::loadNvrChannels(const DKV_DEV_INFO *device)
{
    if (!device)
        return -1;
    const bool camera = device->eDevKind == DEV_KIND_LAN_IPC || device->eDevKind == DEV_KIND_CLOUD_IPC
        || device->eDevKind == DEV_KIND_ONVIF_SEARCHED || device->eDevKind == DEV_KIND_ONVIF;
    const bool twoLens = camera && (device->feature & DEV_FEATURE_TWO_LENSES);
    if (!nvrKind(device->eDevKind) && !twoLens)
        return -1;

    std::vector<TNvrChannelName> rows(NVR_CHANNEL_NAME_CAPACITY);
    std::memset(rows.data(), 0, rows.size() * sizeof(TNvrChannelName));
    int count = NVR_CHANNEL_NAME_CAPACITY;
    const QByteArray owner = channelNameOwner(cloudKind(device->eDevKind));
    const QByteArray devId = fieldBytes(device->szDevId);
    const int rc = cms_db_getNVRChannelName(owner.constData(), devId.constData(), rows.data(), &count);
    logPrintf(0, "cms_db_getNVRChannelName return error code=%d,iCount=%d", rc, count);
    // only rows the database filled are read: a recorder may report more channels
    // than the array holds
    const int named = rc == 0 ? qBound(0, count, NVR_CHANNEL_NAME_CAPACITY) : 0;

    const QString parentKey = QString::fromUtf8(fieldBytes(device->szDevKey));
    for (int j = 1; j <= device->iChannelCount; ++j) {
        auto d = std::make_unique<DKV_DEV_INFO>();
        initDevInfo(d.get());
        fillChannelDevInfo(*device, j, j - 1 < named ? &rows[size_t(j - 1)] : nullptr, d.get());
        if (addDevInfo(channelKey(parentKey, j), d.get()) == 0)
            d.release();
    }
    return 0;
}

int DevInfoManager::loadStoredDevInfo(DKV_DEV_INFO *info)
{
    if (!info)
        return -1;
    QMutexLocker lock(&s_cacheMutex);
    if (!s_storedRows) {
        s_storedRows = new TDbDevInfo[kStoredRowCapacity];
        std::memset(s_storedRows, 0, sizeof(TDbDevInfo) * kStoredRowCapacity);
        s_storedRowCount = kStoredRowCapacity;
        const QByteArray owner = deviceOwner(cloudKind(info->eDevKind));
        const int rc = cms_db_getDevices(owner.constData(), s_storedRows, &s_storedRowCount, 0);
        if (rc != 0) {
            logPrintf(0, "cms_db_getDevices return error code=%d,iCount=%d", rc, s_storedRowCount);
            return -1;
        }
    }
    const QByteArray key = fieldBytes(info->szDevKey);
    const int n = qBound(0, s_storedRowCount, kStoredRowCapacity);
    for (int i = 0; i < n; ++i) {
        const TDbDevInfo &row = s_storedRows[i];
        if (!sameText(row.szId, sizeof row.szId, key.constData()))
            continue;
        info->strPlayStatus.assign(row.szPlayStatus, fieldLength(row.szPlayStatus, sizeof row.szPlayStatus));
        info->iPlayLayout = row.iPlayLayout;
        return 0;
    }
    return -1;
}

void DevInfoManager::clearStoredDevInfoCache()
{
    QMutexLocker lock(&s_cacheMutex);
    delete[] s_storedRows;
    s_storedRows = nullptr;
    s_storedRowCount = kStoredRowCapacity;
}

int DevInfoManager::addGroup(const TDevGroupInfo &group, bool cloud)
{
    QMutexLocker lock(&m_groupMutex);
    auto &list = cloud ? m_cloudGroups : m_localGroups;
    for (const TDevGroupInfo &g : qAsConst(list))
        if (std::strncmp(g.szGroupName, group.szGroupName, sizeof g.szGroupName) == 0)
            return 0;
    list.append(group);
    return 0;
}

int DevInfoManager::removeGroup(const QString &name, bool cloud)
{
    const QByteArray text = name.toUtf8();
    QMutexLocker lock(&m_groupMutex);
    auto &list = cloud ? m_cloudGroups : m_localGroups;
    for (int i = 0; i < list.size(); ++i) {
        if (sameText(list[i].szGroupName, sizeof list[i].szGroupName, text.constData())) {
            list.removeAt(i);
            break;
        }
    }
    return 0;
}

bool DevInfoManager::getGroupInfo(const QString &name, TDevGroupInfo &out, bool cloud) const
{
    const QByteArray text = name.toUtf8();
    QMutexLocker lock(&m_groupMutex);
    for (const TDevGroupInfo &g : cloud ? m_cloudGroups : m_localGroups) {
        if (sameText(g.szGroupName, sizeof g.szGroupName, text.constData())) {
            out = g;
            return true;
        }
    }
    return false;
}

int DevInfoManager::getGroupList(QList<TDevGroupInfo> &out, bool cloud) const
{
    QMutexLocker lock(&m_groupMutex);
    out = cloud ? m_cloudGroups : m_localGroups;
    return 0;
}

void DevInfoManager::getGroupNames(QStringList &names, bool cloud) const
{
    QMutexLocker lock(&m_groupMutex);
    for (const TDevGroupInfo &g : cloud ? m_cloudGroups : m_localGroups)
        names << g.groupName();
}
