#include "dev_name_management.h"

#include "dev_info_convert.h"
#include "dev_info_manager.h"
#include "dev_name_manager.h"
#include "dev_name_text.h"
#include "device_kind.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "local_config.h"
#include "login_flags.h"
#include "module_signal_ctrl.h"
#include "stavel.h"
#include "t_db_dev_info.h"
#include "t_nvr_channel_name.h"
#include "text_encoding.h"
#include "vantora_client_function.h"

#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kRowCapacity = 1024;

DevInfoManager *nameRegistry()
{
    VantoraClientFunction *client = g_clientFunction;
    return client ? client->getDevInfoManager() : nullptr;
}

bool isChannelOfMultiLens(const DKV_DEV_INFO *d) { return isMultiChannelIpcDevice(d) && d->iChannel > 0; }

void copyRaw(char *dst, size_t width, const char *src, size_t srcWidth)
{
    devname::copyUtf8(dst, width, QByteArray(src, int(fieldLength(src, srcWidth))));
}

} // namespace

DevNameManagement *DevNameManagement::instance()
{
    // made on first use and kept to the end: callers reach it during shutdown
    static DevNameManagement *const manager = new DevNameManagement;
    return manager;
}

DevNameManagement::DevNameManagement()
    : m_checkTimer(new QTimer(this))
{
    m_checkTimer->setSingleShot(true);
    m_checkTimer->setInterval(kCheckIntervalMs);
    LocalConfig *config = LocalConfig::instance();
    m_osdSync = config && config->isDevNameSynOsdEnabled();
    connect(m_checkTimer, &QTimer::timeout, this, &DevNameManagement::slotCheckAllDevNameSynDevOSDTimeout);
    connect(ModuleSignalCtrl::instance(), &ModuleSignalCtrl::signalSetDevNameSynDevOSD, this,
            &DevNameManagement::slotSetDevNameSynDevOSD);
    if (m_osdSync)
        m_checkTimer->start();
}

bool DevNameManagement::isCheckTimerActive() const
{
    return m_checkTimer->isActive();
}

// ---- names of the database

void DevNameManagement::getLocalName(const DKV_DEV_INFO *d, char *buffer, int size)
{
    if (!d || !buffer || size <= 0)
        return;
    buffer[0] = '\0';
    const QByteArray key = fieldBytes(d->szDevId);
    auto give = [&](const char *field, size_t width) {
        const size_t n = std::min(fieldLength(field, width), size_t(size - 1));
        std::memcpy(buffer, field, n);
        buffer[n] = '\0';
    };
    if (int(d->iChannel) <= 0) {
        const bool cloud = isCloudDevice(d);
        std::unique_ptr<RowCache> &cache = cloud ? m_cloudRows : m_lanRows;
        if (!cache)
            cache = std::make_unique<RowCache>();
        if (!cache->loaded) {
            cache->rows.assign(kRowCapacity, TDbDevInfo{});
            std::memset(cache->rows.data(), 0, cache->rows.size() * sizeof(TDbDevInfo));
            int count = kRowCapacity;
            const QByteArray owner = (cloud ? cloudAccountName : localUserName).toUtf8().left(31);
            if (cms_db_getDevices(owner.constData(), cache->rows.data(), &count, 0) != 0)
                count = 0;
            cache->count = std::max(0, std::min(count, kRowCapacity));
            cache->loaded = true;
        }
        for (int i = 0; i < cache->count; ++i) {
            const TDbDevInfo &row = cache->rows[size_t(i)];
            if (fieldBytes(row.szDevId) == key) {
                give(row.szName, sizeof row.szName);
                return;
            }
        }
        return;
    }
    auto it = m_channelNames.find(QString::fromUtf8(key));
    if (it == m_channelNames.end()) {
        auto rows = std::make_shared<std::vector<TNvrChannelName>>(NVR_CHANNEL_NAME_CAPACITY);
        std::memset(rows->data(), 0, rows->size() * sizeof(TNvrChannelName));
        int count = NVR_CHANNEL_NAME_CAPACITY;
        QByteArray owner;
        if (isCloudDevice(d)) {
            char a[256] = {}, b[256] = {}, userId[256] = {};
            owner = DVK_GetLoginInfo(a, b, userId) == 0 && userId[0] ? QByteArray(userId, int(strnlen(userId, 255)))
                                                                     : cloudUserId.toUtf8().left(255);
        } else {
            owner = localUserName.toUtf8().left(31);
        }
        if (cms_db_getNVRChannelName(owner.constData(), key.constData(), rows->data(), &count) != 0)
            rows.reset();   // a failed read answers empty names until the cache is cleared
        it = m_channelNames.insert(QString::fromUtf8(key), rows);
    }
    const ChannelNames &rows = it.value();
    const int c = int(d->iChannel);
    if (!rows || c > NVR_CHANNEL_NAME_CAPACITY)
        return;
    const TNvrChannelName &r = (*rows)[size_t(c - 1)];
    if (r.iChannel == c)
        give(r.szChannelName, sizeof r.szChannelName);
}

void DevNameManagement::clearNameCache()
{
    m_lanRows.reset();
    m_cloudRows.reset();
    m_channelNames.clear();
}

QString DevNameManagement::getSearchDeviceName(const __NetSDK_IPC_ENTRYV2 *entry) const
{
    if (!entry)
        return QString();
    if (m_osdSync && !(entry->u64Feature & 1)) {
        const QString title = devname::decodeTitleHex(fieldBytes(entry->szTitleHex)).trimmed().left(16);
        if (!title.isEmpty())
            return title;
    }
    return QString::fromLatin1(fieldBytes(entry->szIp));
}

void DevNameManagement::toDbDeviceRecord(const DKV_DEV_INFO *d, TDbDevInfo *first, TDbDevInfo *second)
{
    if (first)
        std::memset(first, 0, sizeof *first);
    if (second)
        std::memset(second, 0, sizeof *second);
    if (!d || !first)
        return;
    devInfoToDbRow(d, first, DbRowStyle::NameRecord);
    // the row's short fields never end inside a character
    copyRaw(first->szName, sizeof first->szName, d->szDevName, sizeof d->szDevName);
    copyRaw(first->szGroupName, sizeof first->szGroupName, d->szGroupName, sizeof d->szGroupName);
    copyRaw(first->szUser, sizeof first->szUser, d->devLoginUser, sizeof d->devLoginUser);
    copyRaw(first->szPassword, sizeof first->szPassword, d->devLoginPassword, sizeof d->devLoginPassword);
    if (second)
        std::memcpy(second, first, sizeof *second);
}

// ---- renames

DevNameManager *DevNameManagement::createManager()
{
    auto *op = new DevNameManager(QUuid::createUuid().toString(), m_osdSync, this);
    if (!op->isValid()) {
        delete op;
        return nullptr;
    }
    m_operations.insert(op->requestId(), op);
    connect(op, &DevNameManager::signalFinished, this, &DevNameManagement::slotDevNameOperationFinished);
    return op;
}

void DevNameManagement::dropOperation(const QString &requestId)
{
    DevNameManager *op = m_operations.take(requestId);
    if (!op)
        return;
    op->setWaiting(false);
    disconnect(op, nullptr, this, nullptr);
    // never inside the emission of its own signal
    op->deleteLater();
}

void DevNameManagement::renameDevice(DKV_DEV_INFO *record, const QString &name)
{
    DevNameManager *op = createManager();
    if (!op)
        return;
    if (op->renameDevice(record, name, true) != DevNameManager::RenameWaiting)
        dropOperation(op->requestId());
}

void DevNameManagement::renameNvrChannel(DKV_DEV_INFO *record, const QString &name)
{
    DevNameManager *op = createManager();
    if (!op)
        return;
    if (op->renameChannel(record, name, true) != DevNameManager::RenameWaiting)
        dropOperation(op->requestId());
}

void DevNameManagement::setChannelOsdTitle(int deviceKey, const QString &title, int channelIndex)
{
    DevNameManager *op = createManager();
    if (op && !op->setChannelOsdTitle(deviceKey, title, channelIndex))
        dropOperation(op->requestId());
}

void DevNameManagement::renameChannels(int deviceKey, const QMap<int, QString> &titles)
{
    DevNameManager *op = createManager();
    if (op && !op->setPendingTitles(deviceKey, titles))
        dropOperation(op->requestId());
}

QString DevNameManagement::formatOsdTitle(const QString &name)
{
    QString result;
    const QStringList parts = name.split(QLatin1Char('^'));
    for (const QString &part : parts) {
        int width = 0;
        int keep = 0;
        for (const QChar c : part) {
            const int w = (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) ? 2 : 1;
            if (width + w > 30)
                break;
            width += w;
            ++keep;
        }
        if (!result.isEmpty())
            result += QLatin1Char('^');
        result += part.left(keep);
    }
    return result;
}

// ---- title sync

void DevNameManagement::channelQueueKey(const DKV_DEV_INFO *d, QString *key, QString *cameraId)
{
    const QString id = QString::fromUtf8(fieldBytes(d->szDevKey));
    if (isCloudDevice(d)) {
        *key = id;   // a cloud lens's id already ends in "-CH-" and the channel
        *cameraId = id.section(QStringLiteral("-CH-"), 0, 0);
    } else {
        *cameraId = id;
        *key = QStringLiteral("%1-CH-%2").arg(id).arg(d->iChannel);
    }
}

void DevNameManagement::startOsdSync(DKV_DEV_INFO *d)
{
    if (!d || d->iOnlineState != 1)
        return;
    if (int(d->iChannel) < 1 && (isMultiChannelIpcDevice(d) || isNvrDevice(d)))
        return;   // their channels are synced one by one
    if (isChannelOfMultiLens(d)) {
        QString key, cameraId;
        channelQueueKey(d, &key, &cameraId);
        if (m_channelQueue.contains(key))
            return;
        bool busy = false;
        for (auto it = m_channelQueue.constBegin(); it != m_channelQueue.constEnd(); ++it)
            busy = busy || it.key().section(QStringLiteral("-CH-"), 0, 0) == cameraId;
        m_channelQueue.insert(key, d);
        if (busy)
            return;   // starts when the lens before it finished
    }
    DevNameManager *op = createManager();
    if (!op)
        return;
    if (op->start(d) != 0) {
        // never started: dropped at once, and the camera's next lens may go
        dropOperation(op->requestId());
        if (isChannelOfMultiLens(d)) {
            QString key, cameraId;
            channelQueueKey(d, &key, &cameraId);
            m_channelQueue.remove(key);
        }
    }
}

void DevNameManagement::slotCheckAllDevNameSynDevOSDTimeout()
{
    m_checkTimer->stop();
    DevInfoManager *reg = nameRegistry();
    if (!reg)
        return;
    QMap<QString, DKV_DEV_INFO *> lan;
    reg->getDevInfoMap(lan, false);
    for (DKV_DEV_INFO *d : qAsConst(lan))
        startOsdSync(d);
    m_checkTimer->start(kCheckIntervalMs);
}

void DevNameManagement::syncAllDevNamesToOsd()
{
    DevInfoManager *reg = nameRegistry();
    if (!reg || !m_osdSync)
        return;
    QMap<QString, DKV_DEV_INFO *> cloud;
    reg->getDevInfoMap(cloud, true);
    for (DKV_DEV_INFO *d : qAsConst(cloud))
        startOsdSync(d);
}

void DevNameManagement::syncDevNameToOsd(const char *registryId)
{
    DevInfoManager *reg = nameRegistry();
    if (!reg || !m_osdSync || !registryId)
        return;
    const QString id = QString::fromUtf8(registryId);
    DKV_DEV_INFO *d = nullptr;
    if (reg->getDevInfo(id, &d) != 0 || !d)
        return;
    if (!isMultiChannelIpcDevice(d) || id.contains(QLatin1String("-CH-"))) {
        startOsdSync(d);
        return;
    }
    for (int ch = 1; ch <= d->iChannelCount; ++ch)
        syncDevNameToOsd(QStringLiteral("%1-CH-%2").arg(id).arg(ch).toUtf8().constData());
}

void DevNameManagement::slotDevNameOperationFinished(QString requestId)
{
    DevNameManager *op = m_operations.value(requestId);
    if (!op)
        return;
    DKV_DEV_INFO *d = op->device();
    dropOperation(requestId);
    if (!d || !isChannelOfMultiLens(d))
        return;
    QString key, cameraId;
    channelQueueKey(d, &key, &cameraId);
    m_channelQueue.remove(key);
    DevInfoManager *reg = nameRegistry();
    // the camera's next waiting lens; one that cannot start makes way for the one after
    for (auto it = m_channelQueue.begin(); it != m_channelQueue.end();) {
        if (it.key().section(QStringLiteral("-CH-"), 0, 0) != cameraId) {
            ++it;
            continue;
        }
        DKV_DEV_INFO *next = it.value();
        DevNameManager *nextOp = (reg && !reg->isDevInfoValid(next)) ? nullptr : createManager();
        if (nextOp && nextOp->start(next) == 0)
            return;   // stays queued while it runs
        if (nextOp)
            dropOperation(nextOp->requestId());
        it = m_channelQueue.erase(it);
    }
}

void DevNameManagement::slotSetDevNameSynDevOSD(bool bEnable)
{
    VantoraClientFunction *client = g_clientFunction;
    if (bEnable == m_osdSync || !client)
        return;
    m_osdSync = bEnable;
    if (bEnable) {
        slotCheckAllDevNameSynDevOSDTimeout();
    } else {
        m_checkTimer->stop();
        m_channelQueue.clear();
        const QStringList ids = m_operations.keys();
        for (const QString &id : ids)
            dropOperation(id);
        clearNameCache();   // the names typed since the cache was read count
        reloadLocalNames(true);
        reloadLocalNames(false);
        clearNameCache();
    }
    client->refreshDeviceListNow();
}

void DevNameManagement::reloadLocalNames(bool cloud)
{
    DevInfoManager *reg = nameRegistry();
    if (!reg)
        return;
    QMap<QString, DKV_DEV_INFO *> map;
    reg->getDevInfoMap(map, cloud);
    char buffer[1024];
    for (DKV_DEV_INFO *d : qAsConst(map)) {
        const bool channel = (isNvrDevice(d) || isMultiChannelIpcDevice(d)) && d->iChannel != 0;
        if (!channel && isCloudDevice(d))
            continue;   // the cloud list refresh brings those back
        getLocalName(d, buffer, sizeof buffer);
        DevNameManager op(QStringLiteral("123"), false);
        if (channel) {
            QString name = devname::fromGbk(QByteArray(buffer));
            if (name.isEmpty())
                name = QString::asprintf("%s%02d", "CH_", int(d->iChannel));
            op.renameChannel(d, name, false);
        } else {
            QString name = QString::fromUtf8(buffer);
            if (name.isEmpty())
                name = QString::fromUtf8(fieldBytes(d->szDevKey));
            op.renameDevice(d, name, false);
        }
    }
}

void DevNameManagement::cancelDeviceSync(const DKV_DEV_INFO *record)
{
    if (!record)
        return;
    const QStringList ids = m_operations.keys();
    for (const QString &id : ids)
        if (m_operations.value(id)->device() == record)
            dropOperation(id);
    if (isMultiChannelIpcDevice(record)) {
        QString key, cameraId;
        channelQueueKey(record, &key, &cameraId);
        m_channelQueue.remove(key);
    }
}

void DevNameManagement::stopAll()
{
    ++m_stopAllCount;
    const QStringList ids = m_operations.keys();
    for (const QString &id : ids)
        dropOperation(id);
    m_channelQueue.clear();
    m_checkTimer->stop();
}
