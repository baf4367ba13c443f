#include "global.h"

#include "app_globals.h"
#include "device_kind.h"
#include "player_kind.h"
#include "devkora_impl.h"
#include "devkora_task.h"
#include "dkv_dev_info.h"
#include "local_config.h"
#include "local_video_replay_wnd.h"
#include "record_wnd.h"
#include "vantora_client_function.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutexLocker>

#include <cstring>

namespace {

QString text(const char *s, size_t size)
{
    return QString::fromUtf8(s, int(strnlen(s, size)));
}

template <size_t N>
QString text(const char (&s)[N])
{
    return text(s, N);
}

template <size_t N>
std::string bytes(const char (&s)[N])
{
    return std::string(s, strnlen(s, N));
}

// The copy rule from a device record; the local twin leaves out the marked fields.
void fillFromRecord(PlayerDevice &p, const DKV_DEV_INFO &r, bool localTwin)
{
    p.m_dev_id = text(r.szDevId);
    qstrncpy(p.m_dev_id_text, r.szDevId, sizeof p.m_dev_id_text);
    p.m_dev_name = bytes(r.szDevName);
    p.m_dev_sn = bytes(r.devSn);
    p.groupName = text(r.szGroupName);
    p.m_login_user = bytes(r.devLoginUser);
    p.m_login_password = bytes(r.devLoginPassword);
    qstrncpy(p.m_login_user_text, r.devLoginUser, sizeof p.m_login_user_text);
    qstrncpy(p.m_login_password_text, r.devLoginPassword, sizeof p.m_login_password_text);
    p.m_kind = int32_t(r.eDevKind);
    p.seq = r.seq;
    p.isTop = r.isTop;
    p.groupId = r.groupId;
    p.m_online = r.iOnlineState != 0;
    if (isCloudDevice(&r))
        p.m_password_ok = r.iOnlineState != 2 && r.isCorrectPassword;
    p.boundVersion = r.isBindVersion;
    p.m_feature = r.feature;
    p.lastHeartTime = r.lastHeartTime;
    p.devSubType = r.devSubType;
    qstrncpy(p.m_login_addr, r.szDevKey, sizeof p.m_login_addr);
    p.m_dev_port = r.iCmdPort;
    p.m_rtsp_port = r.iPort;
    p.m_login_handle = r.lLoginHandle;
    if (localTwin)
        return;
    p.m_channel_states = r.strChannelStates;
    p.m_is_owner = r.isBinder;
    p.remind = r.remind;
    p.comboType = r.comboType;
    p.isLifeFree = r.isLifeFree;
}

void copyIdentity(PlayerDevice &to, const PlayerDevice &from)
{
    std::memcpy(to.m_dev_id_text, from.m_dev_id_text, sizeof to.m_dev_id_text);
    to.m_kind = from.m_kind;
    std::memcpy(to.m_login_addr, from.m_login_addr, sizeof to.m_login_addr);
    std::memcpy(to.m_login_user_text, from.m_login_user_text, sizeof to.m_login_user_text);
    std::memcpy(to.m_login_password_text, from.m_login_password_text, sizeof to.m_login_password_text);
    to.m_login_user = from.m_login_user;
    to.m_login_password = from.m_login_password;
    to.m_dev_port = from.m_dev_port;
    to.m_rtsp_port = from.m_rtsp_port;
    to.m_dev_name = from.m_dev_name;
    to.m_dev_sn = from.m_dev_sn;
    to.groupName = from.groupName;
}

QString withSeparator(QString path)
{
    if (!path.endsWith(QLatin1Char('/')) && !path.endsWith(QLatin1Char('\\')))
        path += QLatin1Char('/');
    return path;
}

// The stream manager asks whether a cloud recorder channel's capabilities are known.
const bool s_playbackRegistryHooks = [] {
    clientPartHooks().channelCapabilityKnown = [](const char *devKey) {
        const PlayerDevicePtr controller = Global::instance()->findRecordWndDevice(QString::fromUtf8(devKey));
        return controller && !controller->m_capability_text.isEmpty();
    };
    clientPartHooks().renamePlayers = [](const QString &key, int lensCount, const std::string &name) {
        const std::shared_ptr<Global> playback = Global::instance();
        if (PlayerDevicePtr p = playback->findRecordWndDevice(key))
            p->m_dev_name = name;
        for (int ch = 1; ch <= lensCount; ++ch)
            if (PlayerDevicePtr p = playback->findRecordWndDevice(QStringLiteral("%1-CH-%2").arg(key).arg(ch)))
                p->m_dev_name = name;
    };
    return true;
}();

} // namespace

std::shared_ptr<Global> Global::instance()
{
    // A function-local static is built exactly once even when its first callers race.
    static std::shared_ptr<Global> g(new Global);
    return g;
}

Global::Global() : m_recordWorker(new DevkoraTask), m_localWorker(new DevkoraTask)
{
    m_appDir = !appRootDir.isEmpty() ? appRootDir
             : QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    if (m_appDir.endsWith(QLatin1Char('/')))
        m_appDir.chop(1);
    m_pictureDir = m_appDir + QStringLiteral("/picture");
    m_recordDir = m_appDir + QStringLiteral("/record");
    m_videoDir = m_appDir + QStringLiteral("/video");
    // The database keeps the owner-only mode it was created with: it holds passwords.
    // The workers handle their events on the GUI thread even when the first caller of
    // instance() is an SDK thread.
    if (QCoreApplication *app = QCoreApplication::instance()) {
        m_recordWorker->moveToThread(app->thread());
        m_localWorker->moveToThread(app->thread());
    }
}

Global::~Global()
{
    // a channel player holds its device player, which holds it: the links are cut so that
    // the maps' references, the last ones at exit, free both
    for (auto &side : m_maps)
        for (Maps &m : side)
            for (const PlayerMap *map : {&m.devices, &m.channels})
                for (const PlayerDevicePtr &p : *map) {
                    if (!p)
                        continue;
                    p->m_parent.reset();
                    for (const auto &channel : p->getChannelDevices())
                        if (channel.second)
                            channel.second->m_parent.reset();
                }
    delete m_recordWorker;
    delete m_localWorker;
}

// ---------------------------------------------------------------- windows and posting

void Global::setRecordWnd(QObject *window)
{
    m_recordWnd = window;
    m_recordWorker->setReceiver(window);
}

void Global::setLocalReplayWnd(QObject *window)
{
    m_localReplayWnd = window;
    m_localWorker->setReceiver(window);
}

void Global::postDeviceEvent(qint64 loginHandle, int event, const char *text)
{
    m_recordWorker->postDeviceEvent(loginHandle, event, text);
}

void Global::postLanResponse(qint64 loginHandle, int answerWord, const char *xml)
{
    m_recordWorker->postLanResponse(loginHandle, answerWord, xml);
}

void Global::postCloudMessage(int type, const void *data, int length)
{
    if (length < 0)
        return;
    m_recordWorker->postCloudMessage(unsigned(type), data, unsigned(length));
}

void Global::postDevicePlayStatus(qint64 code, const char *devId, qint64 flag, qint64 value)
{
    m_recordWorker->postPlayStatus(code, devId, flag, value, nullptr);
}

void Global::postPlayStatus(qint64 code, const char *devId, qint64 flag, qint64 value, const char *text)
{
    m_localWorker->postPlayStatus(code, devId, flag, value, text);
}

void Global::shutdown()
{
    QList<PlayerDevicePtr> players;
    {
        QMutexLocker lock(&m_mapMutex[Record]);
        players << maps(Record, true).channels.values() << maps(Record, false).channels.values()
                << maps(Record, true).devices.values() << maps(Record, false).devices.values();
    }
    for (const PlayerDevicePtr &p : players)
        if (p)
            p->release();
    m_recordWorker->stopPosting();
    m_localWorker->stopPosting();
    QMutexLocker lock(&m_folderMutex);
    std::memset(&m_pathSettings, 0, sizeof m_pathSettings);
}

// ---------------------------------------------------------------- window signals

void Global::emitDevDataChange(Side side, const PlayerDevicePtr &device, const PlayerDevicePtr &old)
{
    if (side == Record) {
        if (auto *w = qobject_cast<RecordWnd *>(m_recordWnd.data()))
            emit w->devDataChange(device, old);
    } else if (auto *w = qobject_cast<LocalVideoReplayWnd *>(m_localReplayWnd.data())) {
        emit w->devDataChange(device, old);
    }
}

void Global::emitDevDataChange(Side side)
{
    if (side == Record) {
        if (auto *w = qobject_cast<RecordWnd *>(m_recordWnd.data()))
            emit w->devDataChange();
    } else if (auto *w = qobject_cast<LocalVideoReplayWnd *>(m_localReplayWnd.data())) {
        emit w->devDataChange();
    }
}

void Global::emitDevStatusChange(Side side)
{
    if (side == Record) {
        if (auto *w = qobject_cast<RecordWnd *>(m_recordWnd.data()))
            emit w->devStatusChange();
    } else if (auto *w = qobject_cast<LocalVideoReplayWnd *>(m_localReplayWnd.data())) {
        emit w->devStatusChange();
    }
}

void Global::emitDevSnChange(Side side, const QString &oldId, const PlayerDevicePtr &device)
{
    if (side == Record) {
        if (auto *w = qobject_cast<RecordWnd *>(m_recordWnd.data()))
            emit w->devSNChange(oldId, device);
    } else if (auto *w = qobject_cast<LocalVideoReplayWnd *>(m_localReplayWnd.data())) {
        emit w->devSNChange(oldId, device);
    }
}

void Global::callRemoveDevice(Side side, const PlayerDevicePtr &device)
{
    if (side == Record) {
        if (auto *w = qobject_cast<RecordWnd *>(m_recordWnd.data()))
            w->removeDevice(device);
    } else if (auto *w = qobject_cast<LocalVideoReplayWnd *>(m_localReplayWnd.data())) {
        w->removeDevice(device);
    }
}

void Global::emitRecordWndDevStatusChange(PlayerDevicePtr device)
{
    if (!device)
        return;
    emit signalRecordWndDevStatusChange(device);
    if (auto *w = qobject_cast<RecordWnd *>(m_recordWnd.data()))
        emit w->devStatusChange(device);
}

void Global::emitLocalReplayDevStatusChange(PlayerDevicePtr device)
{
    if (!device)
        return;
    emit signalLocalReplayDevStatusChange(device);
    if (auto *w = qobject_cast<LocalVideoReplayWnd *>(m_localReplayWnd.data()))
        emit w->devStatusChange(device);
}

// ---------------------------------------------------------------- lookups

PlayerDevicePtr Global::find(Side side, const QString &devId) const
{
    // Device playback: cloud first; local playback: LAN first. Device maps before channels.
    const int order[2] = {side == Record ? 0 : 1, side == Record ? 1 : 0};
    QMutexLocker lock(&m_mapMutex[side]);
    for (int group : order) {
        const Maps &m = m_maps[side][group];
        for (const PlayerMap *map : {&m.devices, &m.channels}) {
            auto it = map->constFind(devId);
            if (it != map->constEnd() && *it)
                return *it;
        }
    }
    return {};
}

PlayerDevicePtr Global::findRecordWndDevice(const QString &devId) const { return find(Record, devId); }
PlayerDevicePtr Global::findLocalReplayDevice(const QString &devId) const { return find(Local, devId); }

PlayerDevicePtr Global::findRecordWndDevice(const char *devId) const
{
    return devId ? find(Record, QString::fromUtf8(devId)) : PlayerDevicePtr();
}

PlayerDevicePtr Global::findLocalReplayDevice(const char *devId) const
{
    return devId ? find(Local, QString::fromUtf8(devId)) : PlayerDevicePtr();
}

Global::PlayerMap Global::getDeviceMap(bool cloud) const
{
    QMutexLocker lock(&m_mapMutex[Record]);
    return m_maps[Record][cloud ? 0 : 1].devices;
}

// ---------------------------------------------------------------- registering

void Global::addPlayer(Side side, const PlayerDevicePtr &device, bool notify)
{
    if (!device)
        return;
    PlayerDevicePtr registered;
    {
        QMutexLocker lock(&m_mapMutex[side]);
        PlayerMap &map = maps(side, isCloudPlayer(device)).devices;
        registered = map.value(device->m_dev_id);
        if (!registered)
            map.insert(device->m_dev_id, device);
    }
    if (!registered) {
        if (notify) {
            emitDevDataChange(side, device, {});
            if (side == Local)
                emitDevDataChange(Record, device, {});
        }
        return;
    }
    emitDevDataChange(side, device, registered);
    if (registered == device)
        return;
    PlayerDevice &r = *registered;
    const PlayerDevice &n = *device;
    copyIdentity(r, n);
    r.m_dev_id = n.m_dev_id;
    r.m_feature = n.m_feature;
    r.lastHeartTime = n.lastHeartTime;
    r.devSubType = n.devSubType;
    r.boundVersion = n.boundVersion;
    if (side == Record) {
        r.m_online = n.m_online;
        r.remind = n.remind;
        r.comboType = n.comboType;
        r.isLifeFree = n.isLifeFree;
        r.m_password_ok = n.m_password_ok;
    } else {
        r.seq = n.seq;
        r.isTop = n.isTop;
        r.groupId = n.groupId;
    }
}

void Global::addRecordWndDevice(const PlayerDevicePtr &device, bool notify) { addPlayer(Record, device, notify); }
void Global::addLocalReplayDevice(const PlayerDevicePtr &device, bool notify) { addPlayer(Local, device, notify); }

void Global::removePlayer(Side side, const PlayerDevicePtr &device)
{
    if (!device)
        return;
    device->release();
    if (side == Record)
        emitRecordWndDevStatusChange(device);
    else
        emitLocalReplayDevStatusChange(device);
    callRemoveDevice(side, device);
    QMutexLocker lock(&m_mapMutex[side]);
    Maps &m = maps(side, isCloudPlayer(device));
    // only the entry of this player: a re-added id holds a new one
    for (PlayerMap *map : {&m.channels, &m.devices}) {
        auto it = map->find(device->m_dev_id);
        if (it != map->end() && (!*it || *it == device))
            map->erase(it);
    }
}

void Global::removeRecordWndDevice(const PlayerDevicePtr &device) { removePlayer(Record, device); }
void Global::removeLocalReplayDevice(const PlayerDevicePtr &device) { removePlayer(Local, device); }

void Global::registerChannelDevices(const PlayerDevicePtr &device)
{
    if (!device)
        return;
    const PlayerDevice::ChannelList channels = device->getChannelDevices();
    const bool cloud = isCloudPlayer(device);
    {
        QMutexLocker lock(&m_mapMutex[Record]);
        PlayerMap &map = maps(Record, cloud).channels;
        for (const auto &entry : channels) {
            const QString key = QString::fromStdString(entry.first);
            if (!map.contains(key))
                map.insert(key, entry.second);
        }
    }
    emitDevDataChange(Record);
    emitRecordWndDevStatusChange(device);

    PlayerDevicePtr twin;
    {
        QMutexLocker lock(&m_mapMutex[Local]);
        twin = maps(Local, cloud).devices.value(device->m_dev_id);
    }
    if (!twin)
        return;
    for (const auto &entry : channels) {
        const PlayerDevicePtr &c = entry.second;
        if (!c)
            continue;
        PlayerDevicePtr l = twin->getChannelDevice(c->m_channel_index);
        if (!l)
            l = PlayerDevice::create();
        copyIdentity(*l, *c);
        l->m_channel_index = c->m_channel_index;
        l->m_online = c->m_online;
        l->boundVersion = c->boundVersion;
        l->m_feature = c->m_feature;
        l->lastHeartTime = c->lastHeartTime;
        l->devSubType = c->devSubType;
        l->remind = c->remind;
        l->comboType = c->comboType;
        l->isLifeFree = c->isLifeFree;
        // keyed by the channel, not the list position: a list with gaps would shift the keys
        l->m_dev_id = makeChannelKey(twin->m_dev_id, c->m_channel_index);
        l->m_local_source = true;
        l->sharedLogin = 1;
        l->m_parent = twin;
        twin->addChannelDevice(l);
    }
    {
        QMutexLocker lock(&m_mapMutex[Local]);
        PlayerMap &map = maps(Local, cloud).channels;
        for (const auto &entry : twin->getChannelDevices())
            map.insert(QString::fromStdString(entry.first), entry.second);
    }
    emitDevDataChange(Local);
    emitDevStatusChange(Local);
}

void Global::createChannelDevice(const DKV_DEV_INFO *record, int channelIndex)
{
    if (!record)
        return;
    const PlayerDevicePtr p = findRecordWndDevice(record->szDevId);
    if (!isNvrPlayer(p) && !isMultiChannelIpcPlayer(p))
        return;
    PlayerDevicePtr c = p->getChannelDevice(channelIndex);
    const bool created = !c;
    if (created)
        c = PlayerDevice::create();
    copyIdentity(*c, *p);
    c->m_dev_sn = p->m_dev_id.toStdString();
    c->m_dev_id = makeChannelKey(p->m_dev_id, channelIndex);
    c->m_channel_index = channelIndex;
    c->m_is_owner = p->m_is_owner;
    c->m_share_permission = text(record->sharePermission);
    c->m_feature = record->feature;
    c->lastHeartTime = record->lastHeartTime;
    c->devSubType = record->devSubType;
    c->remind = record->remind;
    c->comboType = record->comboType;
    c->isLifeFree = record->isLifeFree;
    c->boundVersion = record->isBindVersion;
    c->m_online = 0;
    if (created)
        p->addChannelDevice(c);
    registerChannelDevices(p);
}

// ---------------------------------------------------------------- the device list

void Global::addDevice(const DKV_DEV_INFO *record)
{
    if (!record)
        return;
    auto facade = DevkoraImpl::instance();
    if (const PlayerDevicePtr old = findRecordWndDevice(record->szDevId)) {
        old->stopReplay();
        facade->unregisterLogin(old);
        removeRecordWndDevice(old);
    }
    auto p = PlayerDevice::create();
    fillFromRecord(*p, *record, false);
    addRecordWndDevice(p, true);
    // LAN recorders get theirs from the device's channel-count event.
    if (isCloudDevice(record) || (isMultiChannelIpcPlayer(p) && record->iChannel == 0))
        createChannelPlayers(p, int(record->iChannelCount));
    if (record->lLoginHandle != 0)
        facade->registerLogin(record->lLoginHandle, p);

    PlayerDevicePtr twin = findLocalReplayDevice(record->szDevId);
    if (!twin)
        twin = PlayerDevice::create();
    twin->stopLocalReplay();
    facade->unregisterLogin(twin);
    fillFromRecord(*twin, *record, true);
    twin->sharedLogin = 1;
    twin->m_local_source = true;
    addLocalReplayDevice(twin, true);
    // The channel players were made before the twin was registered: give it its own now.
    if (!p->getChannelDevices().empty())
        registerChannelDevices(p);
}

void Global::removeDevice(const DKV_DEV_INFO *record)
{
    if (!record)
        return;
    removeRecordWndDevice(findRecordWndDevice(record->szDevId));
    removeLocalReplayDevice(findLocalReplayDevice(record->szDevId));
}

void Global::updateDevice(const DKV_DEV_INFO *record)
{
    if (!record)
        return;
    const PlayerDevicePtr p = findRecordWndDevice(record->szDevId);
    if (!p)
        return;
    auto update = [record](PlayerDevice &d, bool local) {
        qstrncpy(d.m_login_user_text, record->devLoginUser, sizeof d.m_login_user_text);
        qstrncpy(d.m_login_password_text, record->devLoginPassword, sizeof d.m_login_password_text);
        d.m_dev_name = bytes(record->szDevName);
        d.m_dev_sn = bytes(record->devSn);
        d.groupName = text(record->szGroupName);
        d.m_online = record->iOnlineState != 0;
        if (isCloudDevice(record))
            d.m_password_ok = record->iOnlineState != 2 && record->isCorrectPassword;
        d.m_channel_index = int32_t(record->iChannel) - 1;
        d.boundVersion = record->isBindVersion;
        d.m_feature = record->feature;
        d.lastHeartTime = record->lastHeartTime;
        d.devSubType = record->devSubType;
        if (local)
            return;
        d.seq = record->seq;
        d.isTop = record->isTop;
        d.groupId = record->groupId;
        d.m_share_permission = text(record->sharePermission);
        d.m_is_owner = record->isBinder;
        d.remind = record->remind;
        d.comboType = record->comboType;
        d.isLifeFree = record->isLifeFree;
    };
    update(*p, false);
    if (const PlayerDevicePtr twin = findLocalReplayDevice(record->szDevId)) {
        update(*twin, true);
        emitDevDataChange(Local, twin, {});
        emitDevDataChange(Record, twin, {});
    }
}

void Global::updateChannel(const DKV_DEV_INFO *record, int channelIndex)
{
    if (!record)
        return;
    const PlayerDevicePtr p = findRecordWndDevice(record->szDevId);
    if (!isNvrPlayer(p) && !isMultiChannelIpcPlayer(p))
        return;
    if (const PlayerDevicePtr c = p->getChannelDevice(channelIndex))
        c->m_share_permission = text(record->sharePermission);
    else
        createChannelDevice(record, channelIndex);
}

void Global::refreshDeviceChannels(const DKV_DEV_INFO *record)
{
    if (!record)
        return;
    const QString group = text(record->szGroupName);
    if (const PlayerDevicePtr p = findRecordWndDevice(record->szDevId)) {
        for (const auto &entry : p->getChannelDevices())
            callRemoveDevice(Record, entry.second);
        callRemoveDevice(Record, p);
        p->groupName = group;
        emitRecordWndDevStatusChange(p);
    }
    if (const PlayerDevicePtr l = findLocalReplayDevice(record->szDevId)) {
        for (const auto &entry : l->getChannelDevices())
            callRemoveDevice(Local, entry.second);
        callRemoveDevice(Local, l);
        l->groupName = group;
        emitLocalReplayDevStatusChange(l);
    }
}

void Global::renameDeviceId(const DKV_DEV_INFO *record, const std::string &newId)
{
    if (!record)
        return;
    const QString oldId = text(record->szDevId);
    const QString id = QString::fromStdString(newId);
    const bool cloud = isCloudDevice(record);
    for (Side side : {Record, Local}) {
        PlayerDevicePtr p;
        {
            QMutexLocker lock(&m_mapMutex[side]);
            PlayerMap &devices = maps(side, cloud).devices;
            auto it = devices.find(oldId);
            if (it == devices.end())
                continue;
            p = *it;
            devices.erase(it);
            if (p) {
                p->m_dev_sn = newId;
                p->m_dev_id = id;
                qstrncpy(p->m_dev_id_text, newId.c_str(), sizeof p->m_dev_id_text);
                PlayerMap &channels = maps(side, cloud).channels;
                for (const auto &entry : p->getChannelDevices())
                    channels.remove(QString::fromStdString(entry.first));
            }
        }
        if (!p)
            continue;
        p->changeDeviceId(newId);
        {
            QMutexLocker lock(&m_mapMutex[side]);
            PlayerMap &channels = maps(side, cloud).channels;
            for (const auto &entry : p->getChannelDevices())
                channels.insert(QString::fromStdString(entry.first), entry.second);
            maps(side, cloud).devices.insert(id, p);
        }
        emitDevSnChange(Local, oldId, p);
        emitDevSnChange(Record, oldId, p);
    }
}

void Global::removeAllDevices(bool cloud)
{
    PlayerMap players;
    {
        QMutexLocker lock(&m_mapMutex[Record]);
        players = maps(Record, cloud).devices;
    }
    for (const PlayerDevicePtr &p : players) {
        if (!p)
            continue;
        p->release();
        emitRecordWndDevStatusChange(p);
        callRemoveDevice(Record, p);
    }
    QMutexLocker lock(&m_mapMutex[Record]);
    maps(Record, cloud).devices.clear();
}

// ---------------------------------------------------------------- folders

bool Global::setSystemConfig(const TStoragePaths *paths)
{
    if (!paths)
        return false;
    {
        QMutexLocker lock(&m_folderMutex);
        std::memcpy(&m_pathSettings, paths, sizeof m_pathSettings);
    }
    return applyFolders();
}

bool Global::reloadSystemConfig()
{
    m_recordWorker->resumePosting();
    m_localWorker->resumePosting();
    TStoragePaths paths;
    std::memset(&paths, 0, sizeof paths);
    getLocalConfig(CFG_ITEM_PATHS, &paths);
    {
        QMutexLocker lock(&m_folderMutex);
        std::memcpy(&m_pathSettings, &paths, sizeof m_pathSettings);
    }
    return applyFolders();
}

bool Global::applyFolders()
{
    QString dirs[3];
    {
        QMutexLocker lock(&m_folderMutex);
        const QString picture = text(m_pathSettings.snapshotPath);
        const QString record = text(m_pathSettings.backupPath);
        const QString video = text(m_pathSettings.manualRecordPath);
        if (!picture.isEmpty())
            m_pictureDir = withSeparator(picture);
        if (!record.isEmpty())
            m_recordDir = withSeparator(record);
        if (!video.isEmpty())
            m_videoDir = withSeparator(video);
        dirs[0] = m_pictureDir;
        dirs[1] = m_recordDir;
        dirs[2] = m_videoDir;
    }
    // each folder only when the one before it could be made
    for (const QString &d : dirs)
        if (!QDir().mkpath(d))
            return false;
    return true;
}

QString Global::pictureDir() const { QMutexLocker l(&m_folderMutex); return m_pictureDir; }
QString Global::recordDir() const { QMutexLocker l(&m_folderMutex); return m_recordDir; }
QString Global::videoDir() const { QMutexLocker l(&m_folderMutex); return m_videoDir; }
int Global::pictureFormat() const { QMutexLocker l(&m_folderMutex); return m_pathSettings.pathsReserved; }

QString Global::databasePath() const
{
    QMutexLocker lock(&m_folderMutex);
    if (!m_databasePath.isEmpty())
        return m_databasePath;
    return m_appDir + QStringLiteral("/Vantora.db");
}

void Global::setDatabasePath(const QString &path)
{
    QMutexLocker lock(&m_folderMutex);
    m_databasePath = path;
}
