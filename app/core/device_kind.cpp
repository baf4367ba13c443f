#include "device_kind.h"

#include "dev_info_manager.h"
#include "dkv_dev_info.h"
#include "vantora_client_function.h"

#include <QStringList>

#include <cstring>

namespace {

bool cloudKind(uint32_t kind) { return kind - 2u < 2u; }
bool nvrKind(uint32_t kind) { return kind == 1 || kind == 3; }
bool cameraKind(uint32_t kind) { return kind == 0 || kind == 2 || kind == 4 || kind == 8; }
bool lowPower(uint32_t kind, uint64_t feature, int netWorkMode)
{
    return kind == 2 && (feature & DEV_FEATURE_BATTERY) && netWorkMode != 1;
}
bool remindBlocks(int remind) { return remind == 1 || remind == 2 || remind == 5; }

// Steps of the data-plan rule after the kind test.
bool planBlocks(int isTstCard, int comboType, int remind, int netWorkMode, int online4g,
                bool offline)
{
    if (comboType == 1)
        return isTstCard != 0 && (netWorkMode == 2 || online4g != 0);
    return isTstCard != 0 && (offline || netWorkMode == 2) && remindBlocks(remind);
}

DevInfoManager *registry()
{
    VantoraClientFunction *client = g_clientFunction;
    return client ? client->getDevInfoManager() : nullptr;
}

} // namespace

bool isCloudDevice(const DKV_DEV_INFO *d) { return d && cloudKind(d->eDevKind); }
bool isCloudPlayerDevice(const PlayerDevice *p)
{
    return p && cloudKind(static_cast<uint32_t>(p->m_kind));
}
bool isCloudPlayer(PlayerDevicePtr p) { return isCloudPlayerDevice(p.get()); }
bool isNvrDevice(const DKV_DEV_INFO *d) { return d && nvrKind(d->eDevKind); }
bool isNvrPlayer(PlayerDevicePtr p) { return p && nvrKind(static_cast<uint32_t>(p->m_kind)); }
bool isIpcDevice(const DKV_DEV_INFO *d) { return d && cameraKind(d->eDevKind); }
bool isOnvifDevice(const DKV_DEV_INFO *d) { return d && (d->eDevKind == 4 || d->eDevKind == 8); }
bool isMultiChannelIpcDevice(const DKV_DEV_INFO *d)
{
    return d && cameraKind(d->eDevKind) && (d->feature & DEV_FEATURE_TWO_LENSES);
}
bool isMultiChannelIpcPlayer(PlayerDevicePtr p)
{
    return p && cameraKind(static_cast<uint32_t>(p->m_kind)) && (p->m_feature & DEV_FEATURE_TWO_LENSES);
}
bool is4GDevice(const DKV_DEV_INFO *d) { return d && d->eDevKind == 2 && d->NetWorkMode == 2; }
bool is4GPlayer(PlayerDevicePtr p) { return p && p->m_kind == 2 && p->m_network_mode == 2; }
bool isLowPowerDevice(const DKV_DEV_INFO *d)
{
    return d && lowPower(d->eDevKind, d->feature, d->NetWorkMode);
}
bool isLowPowerPlayer(PlayerDevicePtr p)
{
    return p && lowPower(static_cast<uint32_t>(p->m_kind), p->m_feature, p->m_network_mode);
}
bool isWakeableLowPowerDevice(const DKV_DEV_INFO *d)
{
    return isLowPowerDevice(d) && d->onlineStatus4g == 1 && d->iOnlineState == 0;
}
bool hasDriveAwayCapability(const DKV_DEV_INFO *d) { return d && d->bIotDriveAway != 0; }

bool isValidDeviceSerial(const QString &serial)
{
    if (serial.isEmpty() || serial.startsWith(QLatin1String("DV_")))
        return false;
    const QString head = serial.left(8);
    return head != QLatin1String("FFFFFFFF") && head != QLatin1String("ffffffff")
        && head != QLatin1String("00000000");
}

bool isDataPlanBlocked(int remind, int comboType)
{
    return comboType == 1 || remindBlocks(remind);
}

bool isPlayBlockedByDataPlan(const DKV_DEV_INFO *d)
{
    if (!d || !cloudKind(d->eDevKind) || (d->devSubType != 3 && d->devSubType != 6))
        return false;
    return planBlocks(d->isTstCard, d->comboType, d->remind, d->NetWorkMode, d->onlineStatus4g,
                      d->iOnlineState == 0);
}

bool isPlayBlockedByDataPlanPlayer(PlayerDevicePtr p)
{
    if (!isCloudPlayer(p))
        return false;
    return planBlocks(p->isTstCard, p->comboType, p->remind, p->m_network_mode, p->m_online_4g,
                      p->m_online == 0);
}

bool hasSharePermission(const DKV_DEV_INFO *d, const QString &code)
{
    if (!d)
        return false;
    if (!cloudKind(d->eDevKind) || d->isBinder != 0)
        return true;
    const QString perms = QString::fromLatin1(fieldBytes(d->sharePermission));
    return perms.contains(code, Qt::CaseSensitive);
}

bool hasSharePermissionPlayer(PlayerDevicePtr p, const QString &code)
{
    if (!p)
        return false;
    if (!cloudKind(static_cast<uint32_t>(p->m_kind)) || p->m_is_owner != 0)
        return true;
    return p->m_share_permission.contains(code, Qt::CaseSensitive);
}

bool isDeviceOnline(const DKV_DEV_INFO *d, bool checkRecorderParent)
{
    if (!d)
        return false;
    if (d->iOnlineState == 1)
        return true;
    const bool lensChannel = cameraKind(d->eDevKind) && (d->feature & DEV_FEATURE_TWO_LENSES);
    const bool recorderChannel = checkRecorderParent && nvrKind(d->eDevKind);
    if (d->iChannel > 0 && (lensChannel || recorderChannel)) {
        DevInfoManager *reg = registry();
        DKV_DEV_INFO *parent = nullptr;
        if (!reg || reg->getDevInfo(QString::fromUtf8(fieldBytes(d->szDevKey)), &parent) != 0 || !parent)
            return false;
        return parent->iOnlineState == 1;
    }
    if (lowPower(d->eDevKind, d->feature, d->NetWorkMode))
        return d->onlineStatus4g == 1;
    return false;
}

bool isPlayerOnline(PlayerDevicePtr p)
{
    if (!p)
        return false;
    const bool whole = isCloudPlayer(p);
    const std::string id = p->m_dev_id.toStdString();
    p.reset();
    return isDeviceOnline(findDeviceInfo(id, whole), true);
}

DKV_DEV_INFO *findDeviceInfo(const std::string &id, bool wholeId)
{
    DevInfoManager *reg = registry();
    if (!reg || id.empty())
        return nullptr;
    DKV_DEV_INFO *found = nullptr;
    const QString text = QString::fromStdString(id);
    if (wholeId) {
        reg->getDevInfo(text, &found);
        return found;
    }
    const QStringList parts = text.split(QStringLiteral("-CH-"), Qt::KeepEmptyParts);
    if (parts.size() == 2) {
        const QByteArray devId = parts.at(0).toUtf8();
        reg->getChannelInfoByDevId(devId.constData(), parts.at(1).toInt(), &found);
    } else {
        const QByteArray devId = parts.at(0).toUtf8();
        reg->getDevInfoByDevId(devId.constData(), &found);
    }
    return found;
}

QString deviceIdFromChannelKey(const char *key)
{
    if (!key)
        return QString();
    const QString text = QString::fromLatin1(key);
    const int at = text.indexOf(QLatin1String("-CH-"));
    return at < 0 ? text : text.left(qMin(at, 20));
}

bool getLastPlayPosition(const DKV_DEV_INFO *d, int *window, int *stream)
{
    if (!d)
        return false;
    const uint32_t word = static_cast<uint32_t>(d->iPlayLayout);
    if (window)
        *window = static_cast<int>(word & 0xFFFFu);
    const int state = static_cast<int16_t>(word >> 16);
    if (state != 2 && state != 3)
        return false;
    if (stream)
        *stream = state == 2 ? 0 : 1;
    return true;
}
