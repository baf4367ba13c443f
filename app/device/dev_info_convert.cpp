#include "dev_info_convert.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cstring>

namespace {

bool isNvrKind(uint32_t kind) { return kind == DEV_KIND_LAN_NVR || kind == DEV_KIND_CLOUD_NVR; }
bool isCameraKind(uint32_t kind)
{
    return kind == DEV_KIND_LAN_IPC || kind == DEV_KIND_CLOUD_IPC
        || kind == DEV_KIND_ONVIF_SEARCHED || kind == DEV_KIND_ONVIF;
}
bool isCloudKind(uint32_t kind) { return kind - 2u < 2u; }

// The cloud sends flags and numbers as JSON numbers, booleans or decimal texts.
qint64 toInt64(const QJsonValue &v, qint64 def = 0)
{
    if (v.isBool())
        return v.toBool() ? 1 : 0;
    if (v.isDouble())
        return static_cast<qint64>(v.toDouble());
    if (v.isString()) {
        bool ok = false;
        const qint64 n = v.toString().toLongLong(&ok);
        return ok ? n : def;
    }
    return def;
}

quint64 toUInt64(const QJsonValue &v)
{
    if (v.isString())
        return v.toString().toULongLong();
    if (v.isDouble()) {
        const double d = v.toDouble();
        return d > 0 ? static_cast<quint64>(d) : 0;
    }
    return toInt64(v) > 0 ? static_cast<quint64>(toInt64(v)) : 0;
}

QByteArray toText(const QJsonValue &v)
{
    if (v.isString())
        return v.toString().toUtf8();
    if (v.isDouble())
        return QByteArray::number(static_cast<qint64>(v.toDouble()));
    return QByteArray();
}

} // namespace

void devInfoToDbRow(const DKV_DEV_INFO *d, TDbDevInfo *row, DbRowStyle style)
{
    if (!row)
        return;
    std::memset(row, 0, sizeof *row);
    if (!d)
        return;
    row->iOrder = d->iOrder;
    copyText(row->szId, d->szDevKey);
    copyText(row->szName, d->szDevName);
    copyText(row->szDevId, d->szDevId);
    copyText(row->szGroupName, d->szGroupName);
    row->iDevKind = static_cast<int32_t>(d->eDevKind);
    copyText(row->szUser, d->devLoginUser);
    copyText(row->szPassword, d->devLoginPassword);
    copyText(row->szPlayStatus, d->strPlayStatus.c_str());
    row->iCmdPort = d->iCmdPort;
    row->iPort = d->iPort;
    const int lenses = (d->feature & DEV_FEATURE_TWO_LENSES) ? 2 : 1;
    if (style == DbRowStyle::SaveDevices) {
        row->iPlayLayout = d->iPlayLayout;
        row->iLensCount = lenses;
    } else {
        row->iLensCount = isCameraKind(d->eDevKind) ? lenses : 0;
    }
}

int dbRowToDevInfo(const TDbDevInfo &row, DKV_DEV_INFO *d, const QString &defaultGroupName,
                   QString *error)
{
    if (!d)
        return DB_ROW_NULL;
    resetDevInfo(d);
    const int check = TDbDevInfo::validate(row, error);
    if (check != DB_ROW_OK)
        return check;
    d->eDevKind = static_cast<uint32_t>(row.iDevKind);
    d->iOrder = row.iOrder;
    copyText(d->szDevKey, row.szId);
    copyText(d->szDevId, row.szDevId);
    copyText(d->devLoginUser, row.szUser);
    copyText(d->devLoginPassword, row.szPassword);
    copyText(d->szGroupName, row.szGroupName);
    d->strPlayStatus = row.szPlayStatus;
    d->iPlayLayout = row.iPlayLayout;
    if (d->szGroupName[0] == '\0')
        copyText(d->szGroupName, defaultGroupName.toUtf8());
    copyText(d->szDevName, row.szName);
    // the stored port is the one the device was reached on (a recorder's 18555, a forwarded
    // port): only a row without one falls back to the kind's default
    d->iCmdPort = recordCmdPort(d->eDevKind, row.iCmdPort);
    if (row.iPort > 0)
        d->iPort = row.iPort;
    if (row.iLensCount == 2) {
        d->feature = DEV_FEATURE_TWO_LENSES;
        d->iChannelCount = 2;
    }
    return DB_ROW_OK;
}

int cloudEntryToDevInfo(const QJsonObject &e, DKV_DEV_INFO *d, const QString &defaultGroupName)
{
    if (!d)
        return -1;
    resetDevInfo(d);
    const QByteArray id = toText(e.value(QStringLiteral("devId")));
    if (id.isEmpty())
        return -2;
    copyText(d->szDevKey, id);
    copyText(d->szDevId, id);
    copyText(d->devSn, toText(e.value(QStringLiteral("devSn"))));
    d->seq = toInt64(e.value(QStringLiteral("seq")));
    d->isTop = toInt64(e.value(QStringLiteral("isTop"))) ? 1 : 0;
    d->groupId = toInt64(e.value(QStringLiteral("groupId")));
    if (d->groupId != 0)
        copyText(d->szGroupName, toText(e.value(QStringLiteral("groupName"))));
    else
        copyText(d->szGroupName, defaultGroupName.toUtf8());
    d->isBinder = static_cast<int32_t>(toInt64(e.value(QStringLiteral("isBinder"))));
    d->iOnlineState = toInt64(e.value(QStringLiteral("devIsOnline"))) == 1 ? 1 : 0;
    d->bStatePushed = 0;
    d->onlineStatus4g = 0;
    d->isCorrectPassword = toInt64(e.value(QStringLiteral("isCorrectPassword")), 1) ? 1 : 0;
    if (d->iOnlineState == 1 && !d->isCorrectPassword)
        d->iOnlineState = 2;
    d->supportPlatform = static_cast<int32_t>(toInt64(e.value(QStringLiteral("supportPlatform"))));
    copyText(d->devLoginUser, toText(e.value(QStringLiteral("devLoginUser"))));
    copyText(d->devLoginPassword, toText(e.value(QStringLiteral("devLoginPassword"))));
    d->feature = toUInt64(e.value(QStringLiteral("feature")));
    d->lastHeartTime = toUInt64(e.value(QStringLiteral("lastHeartTime")));
    d->devSubType = static_cast<int32_t>(toInt64(e.value(QStringLiteral("devSubType"))));
    d->isBindVersion = toInt64(e.value(QStringLiteral("isBindVersion"))) ? 1 : 0;
    d->devType = static_cast<int32_t>(toInt64(e.value(QStringLiteral("devType"))));
    d->eDevKind = (d->devType == 200 || d->devType == 201) ? DEV_KIND_CLOUD_NVR : DEV_KIND_CLOUD_IPC;
    const QByteArray name = toText(e.value(QStringLiteral("devName")));
    copyText(d->szDevName, name.isEmpty() ? QByteArray(d->szDevKey) : name);
    const QString services = e.value(QStringLiteral("vaServices")).toString();
    d->vaServices = services.isEmpty() ? QStringList() : services.split(QLatin1Char('|'));

    if (d->eDevKind == DEV_KIND_CLOUD_NVR) {
        d->iChannelCount = static_cast<int32_t>(toInt64(e.value(QStringLiteral("devChannelCount"))));
        std::string states = toText(e.value(QStringLiteral("devChannelStates"))).toStdString();
        if (d->iOnlineState == 0) {
            for (char &c : states)
                if (c == '1')
                    c = '0';
        }
        d->strChannelStates = states;
    } else if (d->feature & DEV_FEATURE_TWO_LENSES) {
        const char digit = static_cast<char>('0' + (d->iOnlineState % 10));
        d->strChannelStates = std::string(2, digit);
        d->iChannelCount = 2;
    } else {
        d->iChannelCount = 0;
    }
    return 0;
}

QString channelKey(const QString &parentKey, int channel)
{
    return QStringLiteral("%1-CH-%2").arg(parentKey).arg(channel);
}

void fillChannelDevInfo(const DKV_DEV_INFO &p, int channel, const TNvrChannelName *stored,
                        DKV_DEV_INFO *d)
{
    if (!d)
        return;
    resetDevInfo(d);
    const bool cloud = isCloudKind(p.eDevKind);
    d->eDevKind = p.eDevKind;
    d->devType = isNvrKind(p.eDevKind) ? 201 : p.devType;
    if (cloud)
        copyText(d->szDevKey, channelKey(QString::fromUtf8(fieldBytes(p.szDevKey)), channel).toUtf8());
    else
        copyText(d->szDevKey, p.szDevKey);
    copyText(d->szDevId, p.szDevId);
    copyText(d->devSn, p.devSn);
    copyText(d->devLoginUser, p.devLoginUser);
    copyText(d->devLoginPassword, p.devLoginPassword);
    copyText(d->szGroupName, p.szGroupName);
    // stored names are GBK; record names are UTF-8
    if (stored && stored->iChannel == channel && TNvrChannelName::validate(*stored) == DB_ROW_OK
        && stored->szChannelName[0] != '\0')
        copyText(d->szDevName, stored->channelName().toUtf8());
    else
        copyText(d->szDevName, QByteArray("CH_") + QByteArray::number(channel).rightJustified(2, '0'));
    d->iChannel = static_cast<uint32_t>(channel);
    d->iChannelCount = p.iChannelCount;
    d->lLoginHandle = p.lLoginHandle;
    d->isCorrectPassword = p.isCorrectPassword;
    d->supportPlatform = p.supportPlatform;
    d->isBinder = p.isBinder;
    d->feature = p.feature;
    d->lastHeartTime = p.lastHeartTime;
    d->FunctionLimt = p.FunctionLimt;
    d->devSubType = p.devSubType;
    if (p.iOnlineState == 2) {
        d->iOnlineState = 2;
    } else {
        const size_t i = static_cast<size_t>(channel - 1);
        const char c = (channel >= 1 && i < p.strChannelStates.size()) ? p.strChannelStates[i] : '0';
        d->iOnlineState = (c == '1') ? 1 : (c == '2') ? 2 : (c == '3') ? 3 : 0;
    }
    d->bStatePushed = 0;
}
