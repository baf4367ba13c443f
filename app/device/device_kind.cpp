#include "device_kind.h"

#include "dev_info_manager.h"
#include "dkv_dev_info.h"
#include "vantora_client_function.h"

#include <QStringList>

#include <cstring>

bool deviceKindIsCloud(uint32_t kind) { return kind - 2u < 2u; }
bool deviceKindIsNvr(uint32_t kind) { return kind == 1 || kind == 3; }
bool deviceKindIsCamera(uint32_t kind) { return kind == 0 || kind == 2 || kind == 4 || kind == 8; }
bool deviceKindIsLowPower(uint32_t kind, uint64_t feature, int netWorkMode)
{
    return kind == 2 && (feature & DEV_FEATURE_BATTERY) && netWorkMode != 1;
}

namespace {

bool remindBlocks(int remind) { return remind == 1 || remind == 2 || remind == 5; }

} // namespace

bool dataPlanBlocksPlay(int isTstCard, int comboType, int remind, int netWorkMode, int online4g,
                bool offline)
{
    if (comboType == 1)
        return isTstCard != 0 && (netWorkMode == 2 || online4g != 0);
    return isTstCard != 0 && (offline || netWorkMode == 2) && remindBlocks(remind);
}

namespace {

DevInfoManager *registry()
{
    VantoraClientFunction *client = g_clientFunction;
    return client ? client->getDevInfoManager() : nullptr;
}

} // namespace

bool isCloudDevice(const DKV_DEV_INFO *d) { return d && deviceKindIsCloud(d->eDevKind); }
bool isNvrDevice(const DKV_DEV_INFO *d) { return d && deviceKindIsNvr(d->eDevKind); }
bool isIpcDevice(const DKV_DEV_INFO *d) { return d && deviceKindIsCamera(d->eDevKind); }
bool isOnvifDevice(const DKV_DEV_INFO *d) { return d && (d->eDevKind == 4 || d->eDevKind == 8); }
bool isMultiChannelIpcDevice(const DKV_DEV_INFO *d)
{
    return d && deviceKindIsCamera(d->eDevKind) && (d->feature & DEV_FEATURE_TWO_LENSES);
}
bool is4GDevice(const DKV_DEV_INFO *d) { return d && d->eDevKind == 2 && d->NetWorkMode == 2; }
bool isLowPowerDevice(const DKV_DEV_INFO *d)
{
    return d && deviceKindIsLowPower(d->eDevKind, d->feature, d->NetWorkMode);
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
    if (!d || !deviceKindIsCloud(d->eDevKind) || (d->devSubType != 3 && d->devSubType != 6))
        return false;
    return dataPlanBlocksPlay(d->isTstCard, d->comboType, d->remind, d->NetWorkMode, d->onlineStatus4g,
                      d->iOnlineState == 0);
}

bool hasSharePermission(const DKV_DEV_INFO *d, const QString &code)
{
    if (!d)
        return false;
    if (!deviceKindIsCloud(d->eDevKind) || d->isBinder != 0)
        return true;
    const QString perms = QString::fromLatin1(fieldBytes(d->sharePermission));
    return perms.contains(code, Qt::CaseSensitive);
}

bool isDeviceOnline(const DKV_DEV_INFO *d, bool checkRecorderParent)
{
    if (!d)
        return false;
    if (d->iOnlineState == 1)
        return true;
    const bool lensChannel = deviceKindIsCamera(d->eDevKind) && (d->feature & DEV_FEATURE_TWO_LENSES);
    const bool recorderChannel = checkRecorderParent && deviceKindIsNvr(d->eDevKind);
    if (d->iChannel > 0 && (lensChannel || recorderChannel)) {
        DevInfoManager *reg = registry();
        DKV_DEV_INFO *parent = nullptr;
        if (!reg || reg->getDevInfo(QString::fromUtf8(fieldBytes(d->szDevKey)), &parent) != 0 || !parent)
            return false;
        return parent->iOnlineState == 1;
    }
    if (deviceKindIsLowPower(d->eDevKind, d->feature, d->NetWorkMode))
        return d->onlineStatus4g == 1;
    return false;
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
