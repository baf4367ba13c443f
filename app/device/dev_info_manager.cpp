#include "dev_info_manager.h"

#include <QDebug>
#include <QMutexLocker>

#include <cstring>

namespace {
bool cloudKind(uint32_t kind) { return kind - 2u < 2u; }
bool sameText(const char *field, size_t width, const char *text)
{
    const size_t n = fieldLength(field, width);
    return std::strlen(text) == n && std::memcmp(field, text, n) == 0;
}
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
    m_liveSet.insert(info);
    if (map.contains(key))
        return -2;
    map.insert(key, info);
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
    const bool nvr = d->eDevKind == DEV_KIND_LAN_NVR || d->eDevKind == DEV_KIND_CLOUD_NVR;
    const bool camera = d->eDevKind == DEV_KIND_LAN_IPC || d->eDevKind == DEV_KIND_CLOUD_IPC
        || d->eDevKind == DEV_KIND_ONVIF_SEARCHED || d->eDevKind == DEV_KIND_ONVIF;
    const bool twoLens = camera && (d->feature & DEV_FEATURE_TWO_LENSES);
    return (!nvr && !twoLens) || d->iChannel == 0;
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

int DevInfoManager::getDevInfoByDevId(const char *devId, DKV_DEV_INFO **out) const
{
    if (out)
        *out = nullptr;
    if (!devId)
        return -1;
    auto pred = [devId](const DKV_DEV_INFO *d) {
        return isDeviceLevel(d) && sameText(d->szDevId, sizeof d->szDevId, devId);
    };
    DKV_DEV_INFO *found = scan(true, pred);
    if (!found)
        found = scan(false, pred);
    if (out)
        *out = found;
    return found ? 0 : -1;
}

int DevInfoManager::getChannelInfoByDevId(const char *devId, int channel, DKV_DEV_INFO **out) const
{
    if (out)
        *out = nullptr;
    if (!devId || channel < 0)
        return -2;
    auto pred = [devId, channel](const DKV_DEV_INFO *d) {
        return d->iChannel == static_cast<uint32_t>(channel)
            && sameText(d->szDevId, sizeof d->szDevId, devId);
    };
    DKV_DEV_INFO *found = scan(true, pred);
    if (!found)
        found = scan(false, pred);
    if (out)
        *out = found;
    return found ? 0 : -1;
}

int DevInfoManager::getDevInfoMap(QMap<QString, DKV_DEV_INFO *> &out, bool cloud) const
{
    QMutexLocker lock(&m_devMutex);
    out = cloud ? m_cloudDevs : m_localDevs;
    return 0;
}
