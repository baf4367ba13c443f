// The cloud account's devices in the main window: the device list (first and later
// lists), the group list, share permissions, the device-cloud token and client id, the
// recorder channel names of the push channel and the removal of a cloud device.

#include "main_window.h"

#include "c_device_video_playback.h"
#include "dev_info_manager.h"
#include "dev_name_management.h"
#include "device_kind.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "global.h"
#include "local_config.h"
#include "log_printf.h"
#include "login_flags.h"
#include "main_view.h"
#include "mainview_device_list.h"
#include "player_device.h"
#include "stavel.h"
#include "t_cloud_response_info.h"
#include "t_db_dev_info.h"
#include "t_nvr_channel_name.h"
#include "vantora_client_function.h"
#include "video_management.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

MainWindow::CloudDevListSink MainWindow::s_cloudDevListSink;

namespace {

constexpr int kMaxChannelCount = 256;            // the most channels a record takes
constexpr double kMaxExactInteger = 9007199254740991.0;   // 2^53 - 1: exact in a JSON double
constexpr int kOsdNameSyncDelayMs = 10000;
constexpr int kAutoPlayDelayMs = 10;

DevInfoManager *registry()
{
    VantoraClientFunction *client = g_clientFunction;
    return client ? client->getDevInfoManager() : nullptr;
}

QString keyOf(const DKV_DEV_INFO *d) { return QString::fromUtf8(fieldBytes(d->szDevKey)); }
QString channelKey(const QString &key, int n) { return QStringLiteral("%1-CH-%2").arg(key).arg(n); }

QString defaultGroupName()
{
    LocalConfig *config = LocalConfig::instance();
    return config ? config->getDefaultGroupName() : QString();
}

// An integral JSON number within [low, high]; anything else is refused.
bool boundedInteger(const QJsonValue &v, double low, double high, qint64 *out)
{
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    if (!std::isfinite(d) || d != std::floor(d) || d < low || d > high)
        return false;
    *out = qint64(d);
    return true;
}

// Numbers that only fill a field: a missing or out-of-range value gives the fallback.
qint64 intOr(const QJsonObject &o, const char *key, qint64 low, qint64 high, qint64 fallback)
{
    qint64 n = 0;
    return boundedInteger(o.value(QLatin1String(key)), double(low), double(high), &n) ? n : fallback;
}

// "feature" and "lastHeartTime" come as doubles; negatives and non-numbers give 0.
uint64_t unsignedOr0(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isDouble())
        return 0;
    const double d = v.toDouble();
    if (!std::isfinite(d) || d < 0 || d > kMaxExactInteger)
        return 0;
    return uint64_t(d);
}

// The decimal id text of "devId", or empty when it is no positive integer.
QString devIdText(const QJsonObject &o)
{
    qint64 id = 0;
    if (!boundedInteger(o.value(QLatin1String("devId")), 1, kMaxExactInteger, &id))
        return QString();
    return QString::number(id);
}

// The channel count of an object, refused (with a log line) above the limit.
int channelCountOf(const QJsonObject &o, const QString &id)
{
    const QJsonValue v = o.value(QLatin1String("devChannelCount"));
    qint64 n = 0;
    if (v.isUndefined() || v.isNull())
        return 0;
    if (!boundedInteger(v, 0, kMaxChannelCount, &n)) {
        logPrintf(0, "channel count of cloud device %s refused", qPrintable(id));
        return 0;
    }
    return int(n);
}

QString groupNameOf(const QJsonObject &o)
{
    QString name;
    if (intOr(o, "groupId", INT64_MIN / 2, INT64_MAX / 2, 0) != 0)
        name = o.value(QLatin1String("groupName")).toString();
    // a named group without a name would leave the device outside every tree row
    return name.isEmpty() ? defaultGroupName() : name;
}

uint32_t onlineStateOf(const QJsonObject &o)
{
    if (intOr(o, "devIsOnline", INT32_MIN, INT32_MAX, 0) != 1)
        return 0;
    return intOr(o, "isCorrectPassword", INT32_MIN, INT32_MAX, 1) != 0 ? 1 : 2;
}

QStringList servicesOf(const QJsonObject &o)
{
    return o.value(QLatin1String("vaServices")).toString().split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

bool isMultiEntry(const DKV_DEV_INFO *d) { return isNvrDevice(d) || isMultiChannelIpcDevice(d); }

// The text of a record or of the kept text; null when neither holds any.
QByteArray textOf(const TCloudResponseInfo *info, const QString &kept)
{
    if (info)
        return info->data ? QByteArray(info->data) : QByteArray();
    return kept.isEmpty() ? QByteArray() : kept.toUtf8();
}

// A JSON array, or false (logged) for any other text: an unreadable list is never an
// empty one, which would remove every cloud device.
bool parseArray(const QByteArray &text, const char *what, QJsonArray *out)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) {
        logPrintf(0, "%s ignored: not a JSON array (%d bytes)", what, text.size());
        return false;
    }
    *out = doc.array();
    return true;
}

bool slotInUse(DKV_DEV_INFO *d)
{
    for (TStreamSlot &slot : d->streamSlots) {
        QMutexLocker lock(&slot.wndMutex);
        if (slot.bStartIssued || slot.bPlaying || !slot.lstStreamWnd.isEmpty())
            return true;
    }
    return false;
}

} // namespace

// ---- device list

bool MainWindow::isRemoteNetworkLimited(const QJsonObject &object)
{
    for (const QJsonValue &v : object.value(QLatin1String("limitServices")).toArray())
        if (v.toString() == QLatin1String("remote_network"))
            return true;
    return false;
}

DKV_DEV_INFO *MainWindow::createCloudDevice(const QJsonObject &o)
{
    const QString id = devIdText(o);
    if (id.isEmpty()) {
        logPrintf(0, "cloud device without a usable devId skipped");
        return nullptr;
    }
    auto d = std::make_unique<DKV_DEV_INFO>();
    if (DevInfoManager *devices = registry())
        devices->initDevInfo(d.get());
    else
        resetDevInfo(d.get());
    const QByteArray idBytes = id.toUtf8();
    copyText(d->szDevKey, idBytes);
    copyText(d->szDevId, idBytes);
    copyText(d->devSn, o.value(QLatin1String("devSn")).toString().toUtf8());
    d->seq = intOr(o, "seq", -qint64(kMaxExactInteger), qint64(kMaxExactInteger), 0);
    d->isTop = intOr(o, "isTop", INT32_MIN, INT32_MAX, 0) != 0 ? 1 : 0;
    d->groupId = intOr(o, "groupId", -qint64(kMaxExactInteger), qint64(kMaxExactInteger), 0);
    copyText(d->szGroupName, groupNameOf(o).toUtf8());
    d->isBinder = int32_t(intOr(o, "isBinder", INT32_MIN, INT32_MAX, 0));
    d->isCorrectPassword = intOr(o, "isCorrectPassword", INT32_MIN, INT32_MAX, 1) != 0 ? 1 : 0;
    d->iOnlineState = onlineStateOf(o);
    d->bStatePushed = 0;
    d->onlineStatus4g = 0;
    d->supportPlatform = int32_t(intOr(o, "supportPlatform", INT32_MIN, INT32_MAX, 0));
    copyText(d->devLoginUser, o.value(QLatin1String("devLoginUser")).toString().toUtf8());
    copyText(d->devLoginPassword, o.value(QLatin1String("devLoginPassword")).toString().toUtf8());
    d->feature = unsignedOr0(o, "feature");
    d->lastHeartTime = unsignedOr0(o, "lastHeartTime");
    d->devSubType = int32_t(intOr(o, "devSubType", INT32_MIN, INT32_MAX, 0));
    d->isBindVersion = intOr(o, "isBindVersion", INT32_MIN, INT32_MAX, 0) != 0 ? 1 : 0;
    d->devType = int32_t(intOr(o, "devType", INT32_MIN, INT32_MAX, 0));
    d->eDevKind = d->devType == 200 || d->devType == 201 ? DEV_KIND_CLOUD_NVR : DEV_KIND_CLOUD_IPC;
    const QString name = o.value(QLatin1String("devName")).toString();
    copyText(d->szDevName, (name.isEmpty() ? id : name).toUtf8());
    d->vaServices = servicesOf(o);

    if (d->eDevKind == DEV_KIND_CLOUD_NVR) {
        d->iChannelCount = channelCountOf(o, id);
        std::string states = o.value(QLatin1String("devChannelStates")).toString().toStdString();
        if (states.size() > size_t(kMaxChannelCount))
            states.resize(size_t(kMaxChannelCount));
        if (d->iOnlineState != 1)
            std::replace(states.begin(), states.end(), '1', '0');
        d->strChannelStates = states;
    } else if (d->feature & DEV_FEATURE_TWO_LENSES) {
        d->iChannelCount = 2;
        const char c = char('0' + d->iOnlineState);
        d->strChannelStates = std::string(2, c);
    } else {
        d->iChannelCount = 0;
    }
    return d.release();
}

void MainWindow::queueDataPlanQuery(DKV_DEV_INFO *d, QStringList &serials)
{
    if (!d || d->eDevKind != DEV_KIND_CLOUD_IPC || (d->devSubType != 3 && d->devSubType != 6))
        return;
    const bool offline = d->iOnlineState == 0;
    if (d->NetWorkMode != 2 && !offline && d->llComboQueryTime != 0)
        return;
    const QString sn = QString::fromUtf8(fieldBytes(d->devSn));
    if (!isValidDeviceSerial(sn))
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (d->llComboQueryTime != 0) {
        qint64 limit = -1;
        if (offline || d->remind == 1 || d->remind == 2 || d->remind == 5)
            limit = 60000;
        else if (d->remind == 3)
            limit = 120000;
        else if (d->remind == 0 || d->remind == 4)
            limit = 3600000;
        if (limit < 0 || now - d->llComboQueryTime < limit)
            return;
    }
    serials << sn;
    d->llComboQueryTime = now;
}

int MainWindow::onCloudDeviceList(const TCloudResponseInfo *info)
{
    const QByteArray text = textOf(info, m_lastCloudDeviceListText);
    if (!info)
        m_lastCloudDeviceListText.clear();
    DevInfoManager *devices = registry();
    if (text.isNull() || !devices || !g_clientFunction)
        return -1;
    QJsonArray array;
    if (!parseArray(text, "cloud device list", &array))
        return -1;

    QStringList serials, nvrIds, removed;
    const QStringList playbackIds = Global::instance()->getDeviceMap(true).keys();
    const bool first = playbackIds.isEmpty();
    {
        DeviceEventLock lock(this);
        if (first) {
            for (const QJsonValue &v : qAsConst(array)) {
                const QJsonObject o = v.toObject();
                if (isRemoteNetworkLimited(o))
                    continue;
                DKV_DEV_INFO *record = createCloudDevice(o);
                if (!record)
                    continue;
                if (isMultiEntry(record))
                    nvrIds << keyOf(record);
                const QString key = keyOf(record);
                addCloudDevice(record, record->iChannelCount);   // frees the record
                DKV_DEV_INFO *own = nullptr;
                devices->findDevInfo(key, &own, true);
                queueDataPlanQuery(own, serials);
            }
            if (m_mainView)
                m_mainView->deviceList()->refreshGroupItems(true);
            DevInfoManager::clearStoredDevInfoCache();
        } else {
            updateCloudDevices(array, playbackIds, &removed);
        }
    }
    // the removals may ask a box: never under the mutex
    for (const QString &id : qAsConst(removed))
        slotDeviceRemoved(id, QString());

    const QByteArray compact = QJsonDocument(array).toJson(QJsonDocument::Compact);
    if (first) {
        DVK_SetCloudDevList(compact.constData());
        if (s_cloudDevListSink)
            s_cloudDevListSink(compact);
        if (!serials.isEmpty())
            g_clientFunction->requestGet4GComboInfoList(serials);
        if (m_devNameSyncOsd) {
            if (m_osdNameSyncTimer)
                killTimer(m_osdNameSyncTimer);
            m_osdNameSyncTimer = startTimer(kOsdNameSyncDelayMs);
        } else if (!nvrIds.isEmpty()) {
            g_clientFunction->requestNVRChannelNames(nvrIds);
        }
        return 0;
    }

    {
        DeviceEventLock lock(this);
        // a vanished group goes once no device row is left under it; else it waits
        QStringList waiting;
        for (const QString &name : qAsConst(m_vanishedCloudGroups)) {
            if (m_mainView && m_mainView->deviceList()->groupDeviceCount(name, true) > 0) {
                waiting << name;
                continue;
            }
            if (m_mainView)
                m_mainView->deviceList()->removeGroupItem(name, true);
            devices->removeGroup(name, true);
        }
        m_vanishedCloudGroups = waiting;
    }
    DVK_SetCloudDevList(compact.constData());
    if (s_cloudDevListSink)
        s_cloudDevListSink(compact);
    slotGetNVRChannelListTimeout();
    return 0;
}

void MainWindow::updateCloudDevices(const QJsonArray &array, const QStringList &playbackIds, QStringList *removed)
{
    DevInfoManager *devices = registry();
    if (!devices || !g_clientFunction)
        return;
    MainviewDeviceList *list = m_mainView ? m_mainView->deviceList() : nullptr;
    QStringList serials, nvrIds;
    QSet<QString> seen;
    bool nameOrNew = false;
    for (const QJsonValue &v : array) {
        const QJsonObject o = v.toObject();
        const QString id = devIdText(o);
        if (id.isEmpty()) {
            logPrintf(0, "cloud device without a usable devId skipped");
            continue;
        }
        if (isRemoteNetworkLimited(o)) {
            if (removed)
                *removed << id;
            continue;
        }
        seen.insert(id);
        const QByteArray idBytes = id.toUtf8();
        DKV_DEV_INFO *d = nullptr;
        devices->getDevInfoByDevId(idBytes.constData(), &d);
        if (!d || !isCloudDevice(d)) {
            DKV_DEV_INFO *record = createCloudDevice(o);
            if (!record)
                continue;
            if (isMultiEntry(record))
                nvrIds << id;
            addCloudDevice(record, record->iChannelCount);
            DKV_DEV_INFO *own = nullptr;
            devices->findDevInfo(id, &own, true);
            queueDataPlanQuery(own, serials);
            nameOrNew = true;
            continue;
        }
        if (isMultiEntry(d))
            nvrIds << id;
        d->isBinder = int32_t(intOr(o, "isBinder", INT32_MIN, INT32_MAX, d->isBinder));
        d->seq = intOr(o, "seq", -qint64(kMaxExactInteger), qint64(kMaxExactInteger), d->seq);
        d->isTop = intOr(o, "isTop", INT32_MIN, INT32_MAX, 0) != 0 ? 1 : 0;
        d->groupId = intOr(o, "groupId", -qint64(kMaxExactInteger), qint64(kMaxExactInteger), d->groupId);
        d->isCorrectPassword = intOr(o, "isCorrectPassword", INT32_MIN, INT32_MAX, 1) != 0 ? 1 : 0;
        // a state a push message set stays until the next push
        const int state = d->bStatePushed ? int(d->iOnlineState) : int(onlineStateOf(o));
        setDevOnlineStatus(idBytes.constData(), state, false);
        if (d->eDevKind == DEV_KIND_CLOUD_NVR && d->iOnlineState == 1) {
            const QString states = o.value(QLatin1String("devChannelStates")).toString();
            for (int i = 0; i < states.size() && i < kMaxChannelCount; ++i) {
                DKV_DEV_INFO *channel = nullptr;
                const QByteArray key = channelKey(id, i + 1).toUtf8();
                if (devices->getDevInfo(QString::fromUtf8(key), &channel) != 0 || !channel || channel->bStatePushed)
                    continue;
                const QChar c = states.at(i);
                const int s = c == QLatin1Char('1') ? 1 : c == QLatin1Char('2') ? 2 : c == QLatin1Char('3') ? 3 : 0;
                setDevOnlineStatus(key.constData(), s, false);
            }
        }
        const QString group = groupNameOf(o);
        const bool moved = group != QString::fromUtf8(fieldBytes(d->szGroupName));
        copyText(d->devLoginUser, o.value(QLatin1String("devLoginUser")).toString().toUtf8());
        copyText(d->devLoginPassword, o.value(QLatin1String("devLoginPassword")).toString().toUtf8());
        const QString name = o.value(QLatin1String("devName")).toString();
        if (!name.isEmpty() && !m_devNameSyncOsd && name.toUtf8() != fieldBytes(d->szDevName)) {
            copyText(d->szDevName, name.toUtf8());
            nameOrNew = true;
        }
        d->isBindVersion = intOr(o, "isBindVersion", INT32_MIN, INT32_MAX, 0) != 0 ? 1 : 0;
        d->feature = unsignedOr0(o, "feature");
        d->lastHeartTime = unsignedOr0(o, "lastHeartTime");
        d->vaServices = servicesOf(o);
        if (isMultiChannelIpcDevice(d))
            for (int k = 1; k <= 2; ++k) {
                DKV_DEV_INFO *lens = nullptr;
                if (devices->getDevInfo(channelKey(id, k), &lens) != 0 || !lens)
                    continue;
                lens->isBinder = d->isBinder;
                lens->feature = d->feature;
                lens->lastHeartTime = d->lastHeartTime;
                copyText(lens->devLoginUser, fieldBytes(d->devLoginUser));
                copyText(lens->devLoginPassword, fieldBytes(d->devLoginPassword));
            }
        if (list) {
            list->updateDeviceName(d);
            if (moved) {
                list->removeDeviceItem(d);
                copyText(d->szGroupName, group.toUtf8());
                // the row of a group the group list has not brought yet comes first
                list->addGroupItem(group, 65535, true);
                list->addDeviceItem(d);
                m_mainView->refreshDeviceItem(d);
                Global::instance()->refreshDeviceChannels(d);
                if (isMultiEntry(d)) {
                    for (int k = 1; k <= d->iChannelCount; ++k) {
                        DKV_DEV_INFO *channel = nullptr;
                        if (devices->getDevInfo(channelKey(id, k), &channel) == 0 && channel)
                            copyText(channel->szGroupName, group.toUtf8());
                    }
                    list->addChannelItems(d);
                    updateChannelStates(d);
                }
            }
        } else if (moved) {
            copyText(d->szGroupName, group.toUtf8());
        }
        Global::instance()->updateDevice(d);
    }
    if (!serials.isEmpty())
        g_clientFunction->requestGet4GComboInfoList(serials);
    if (m_devNameSyncOsd)
        DevNameManagement::instance()->syncAllDevNamesToOsd();
    else if (!nvrIds.isEmpty())
        g_clientFunction->requestNVRChannelNames(nvrIds);
    if (removed)
        for (const QString &id : playbackIds)
            if (!seen.contains(id) && !removed->contains(id))
                *removed << id;
    if (nameOrNew) {
        if (list)
            list->refreshGroupItems(true);
        if (m_devicePlayback)
            m_devicePlayback->sortDeviceTree(true);
    }
}

// ---- groups

void MainWindow::onCloudGroupList(QJsonArray groups)
{
    if (groups.isEmpty())
        groups = m_lastCloudGroups;
    if (!m_mainView)
        return;
    DeviceEventLock lock(this);
    MainviewDeviceList *list = m_mainView->deviceList();
    m_vanishedCloudGroups = list->getGroupNames(true);
    m_vanishedCloudGroups.removeAll(defaultGroupName());
    QList<QPair<qint64, QString>> ordered;
    for (const QJsonValue &v : qAsConst(groups)) {
        const QJsonObject o = v.toObject();
        const QString name = o.value(QLatin1String("groupName")).toString();
        if (name.isEmpty())
            continue;
        ordered << qMakePair(intOr(o, "seq", INT32_MIN, INT32_MAX, 0), name);
    }
    std::sort(ordered.begin(), ordered.end());
    for (const auto &g : qAsConst(ordered)) {
        list->addGroupItem(g.second, int(g.first), true);
        m_vanishedCloudGroups.removeAll(g.second);
    }
}

// ---- share permissions

void MainWindow::onCloudSharePermissions(const TCloudResponseInfo *info)
{
    const QByteArray text = textOf(info, m_lastSharePermissionText);
    if (!info)
        m_lastSharePermissionText.clear();
    DevInfoManager *devices = registry();
    QJsonArray array;
    if (text.isNull() || !devices || !parseArray(text, "share permission list", &array))
        return;
    {
        DeviceEventLock lock(this);
        for (const QJsonValue &v : qAsConst(array)) {
            const QJsonObject o = v.toObject();
            const QByteArray id = devIdText(o).toUtf8();
            DKV_DEV_INFO *d = nullptr;
            if (id.isEmpty() || devices->getDevInfoByDevId(id.constData(), &d) != 0 || !d)
                continue;
            copyText(d->sharePermission, o.value(QLatin1String("sharePermission")).toString().toUtf8());
            const QByteArray permission = fieldBytes(d->sharePermission);
            const qint64 type = intOr(o, "devTypeId", INT32_MIN, INT32_MAX, 0);
            if (type == 200 || type == 201) {
                const QString perChannel = o.value(QLatin1String("channelPermissions")).toString();
                const qint64 count = intOr(o, "devChannelCount", 0, kMaxChannelCount, 0);
                for (int j = 0; j < count && j < perChannel.size(); ++j) {
                    DKV_DEV_INFO *channel = nullptr;
                    if (devices->getChannelInfoByDevId(id.constData(), j + 1, &channel) != 0 || !channel)
                        continue;
                    copyText(channel->sharePermission,
                             perChannel.at(j) == QLatin1Char('1') ? permission : QByteArray());
                    Global::instance()->updateChannel(channel, j);
                }
            } else if (isMultiChannelIpcDevice(d)) {
                for (int j = 0; j < 2; ++j) {
                    DKV_DEV_INFO *lens = nullptr;
                    if (devices->getChannelInfoByDevId(id.constData(), j + 1, &lens) != 0 || !lens)
                        continue;
                    copyText(lens->sharePermission, permission);
                    Global::instance()->updateChannel(lens, j);
                }
            }
            Global::instance()->updateDevice(d);
        }
    }
    if (!m_autoPlayRestored && !m_autoPlayTimer)
        m_autoPlayTimer = startTimer(kAutoPlayDelayMs);
}

// ---- token and client id

void MainWindow::saveCloudToken(const TCloudResponseInfo *info)
{
    if (!info || !info->data || !g_clientFunction)
        return;
    const QJsonObject o{{QStringLiteral("token"), QString::fromUtf8(info->data)}};
    // the database layer keeps a record with a token encrypted at rest
    const long rc = cms_db_saveJsonData(g_clientFunction->authDomainKey(),
                                        QJsonDocument(o).toJson(QJsonDocument::Indented).toStdString());
    if (rc != 0)
        logPrintf(0, "device-cloud token not stored (%ld)", rc);
}

void MainWindow::saveIotClientId(const TCloudResponseInfo *info)
{
    if (info && info->data)
        cms_db_saveViotClientId(info->data);
}

// ---- recorder channel names of the push channel

int MainWindow::slotGetNVRChannelNameResult(QList<TNVR_ChannelInfo> entries)
{
    DevInfoManager *devices = registry();
    if (!devices)
        return entries.size();
    DeviceEventLock lock(this);
    for (const TNVR_ChannelInfo &entry : qAsConst(entries)) {
        DKV_DEV_INFO *d = nullptr;
        if (devices->getDevInfo(entry.devId, &d) != 0 || !d) {
            // the push channel may name a channel "<recorder>-<n>"
            const int dash = entry.devId.lastIndexOf(QLatin1Char('-'));
            bool ok = false;
            const int n = dash > 0 ? entry.devId.mid(dash + 1).toInt(&ok) : 0;
            if (!ok || n < 1 || devices->getDevInfo(channelKey(entry.devId.left(dash), n), &d) != 0 || !d)
                continue;
        }
        // channel names are kept in GBK, cut on a whole character as a stored name is
        const TNvrChannelName named = TNvrChannelName::make(QByteArray(), QByteArray(), 0, entry.devChName);
        copyText(d->szDevName, fieldBytes(named.szChannelName));
        if (m_mainView)
            m_mainView->deviceList()->updateDeviceName(d);
        // a channel record carries its recorder's device id: its own player is the
        // one of its key, and the recorder's keeps its name
        if (d->iChannel > 0) {
            if (PlayerDevicePtr p = Global::instance()->findRecordWndDevice(keyOf(d))) {
                p->m_channel_name = entry.devChName;
                Global::instance()->emitRecordWndDevStatusChange(p);
            }
        } else {
            Global::instance()->updateDevice(d);
        }
    }
    return entries.size();
}

// ---- removal

void MainWindow::slotDeviceRemoved(QString id, QString type)
{
    Q_UNUSED(type)
    if (!g_clientFunction || g_clientFunction->isStopping() || m_closing || !registry() || id.isEmpty())
        return;
    const QByteArray idBytes = id.toUtf8();
    DVK_DelDevice(idBytes.constData());
    bool inUse = false;
    QString name;
    {
        DeviceEventLock lock(this);
        DevInfoManager *devices = registry();
        DKV_DEV_INFO *d = nullptr;
        if (devices->getDevInfo(id, &d) != 0 || !d)
            return;
        name = QString::fromUtf8(fieldBytes(d->szDevName));
        const bool multi = isMultiEntry(d) && d->iChannel == 0 && d->iChannelCount > 0;
        if (!multi) {
            inUse = slotInUse(d);
        } else {
            for (int k = 1; k <= d->iChannelCount && !inUse; ++k) {
                DKV_DEV_INFO *channel = nullptr;
                if (devices->getDevInfo(channelKey(id, k), &channel) == 0 && channel)
                    inUse = slotInUse(channel);
            }
        }
        if (!inUse) {
            if (PlayerDevicePtr p = Global::instance()->findRecordWndDevice(fieldBytes(d->szDevId).constData())) {
                inUse = p->m_play_status.load() == 0;
                for (int k = 0; multi && !inUse && k < d->iChannelCount; ++k)
                    if (PlayerDevicePtr c = p->getChannelDevice(k))
                        inUse = c->m_play_status.load() == 0;
            }
        }
        removeDevice(d);
        if (m_mainView)
            m_mainView->deviceList()->refreshGroupItems(true);
    }
    if (inUse) {
        QMessageBox box(QMessageBox::Information, tr("Hint"), tr("Device[%1] has been deleted").arg(name),
                        QMessageBox::Ok, nullptr);
        box.setObjectName(QStringLiteral("deviceRemovedBox"));
        box.setTextFormat(Qt::PlainText);
        box.setButtonText(QMessageBox::Ok, tr("OK"));
        box.exec();
    }
}

void MainWindow::removeDevice(DKV_DEV_INFO *d)
{
    DevInfoManager *devices = registry();
    if (!d || !devices)
        return;
    TDbDevInfo row{};
    DevNameManagement::toDbDeviceRecord(d, &row, nullptr);
    const QByteArray owner = cloudAccountName.toUtf8();
    cms_db_delDevices(owner.constData(), &row, 1);
    if (m_mainView)
        m_mainView->deviceList()->removeDeviceItem(d);
    Global::instance()->removeDevice(d);
    // channel records of a recorder or two-lens camera go before the device itself
    if (isMultiEntry(d) && d->iChannel == 0) {
        const QString key = keyOf(d);
        for (int k = 1; k <= std::min(d->iChannelCount, kMaxChannelCount); ++k) {
            DKV_DEV_INFO *channel = nullptr;
            if (devices->getDevInfo(channelKey(key, k), &channel) != 0 || !channel)
                continue;
            if (VideoManagement *video = g_clientFunction->getVideoManagement()) {
                video->logoutDevice2(channel);
                video->removeDevice(channel);   // leaves the registry and is freed
            } else {
                devices->delDevInfo(channelKey(key, k));
                delete channel;
            }
        }
    }
    // deleteDevices reads the array only while the record still lives
    auto copy = std::make_unique<DKV_DEV_INFO>();
    resetDevInfo(copy.get());
    copy->eDevKind = d->eDevKind;
    copyText(copy->szDevKey, fieldBytes(d->szDevKey));
    copyText(copy->szDevId, fieldBytes(d->szDevId));
    deleteDevices(copy.get(), 1);
}
