#include "global.h"

#include "device_kind.h"
#include "devkora_task.h"
#include "local_config.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutexLocker>

#include <cstring>

std::shared_ptr<Global> Global::instance()
{
    static std::shared_ptr<Global> g(new Global);
    return g;
}

Global::Global() : m_recordWorker(new DevkoraTask), m_localWorker(new DevkoraTask)
{
    // The workers handle their events on the GUI thread even when the first caller of
    // instance() is an SDK thread.
    if (QCoreApplication *app = QCoreApplication::instance()) {
        m_recordWorker->moveToThread(app->thread());
        m_localWorker->moveToThread(app->thread());
    }
}

Global::~Global()
{
    delete m_recordWorker;
    delete m_localWorker;
}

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
    m_recordWorker->stopPosting();
    m_localWorker->stopPosting();
}

void Global::setSystemConfig(const char *manualRecordPath, const char *snapshotPath,
                             const char *backupPath, int word)
{
    Q_UNUSED(word);
    const char *paths[3] = {manualRecordPath, snapshotPath, backupPath};
    QMutexLocker lock(&m_mutex);
    for (int i = 0; i < 3; ++i) {
        if (!paths[i])
            continue;
        QString p = QString::fromUtf8(paths[i], int(strnlen(paths[i], LOCAL_CONFIG_PATH_SIZE)));
        if (p.isEmpty())
            continue;
        if (!p.endsWith(QLatin1Char('/')))
            p += QLatin1Char('/');
        m_dirs[i] = p;
        QDir().mkpath(p);
    }
}

void Global::reloadSystemConfig()
{
    m_recordWorker->resumePosting();
    m_localWorker->resumePosting();
    TStoragePaths paths;
    std::memset(&paths, 0, sizeof paths);
    if (getLocalConfig(CFG_ITEM_PATHS, &paths) == 0)
        setSystemConfig(paths.manualRecordPath, paths.snapshotPath, paths.backupPath, paths.pathsReserved);
}

QString Global::manualRecordDir() const { QMutexLocker l(&m_mutex); return m_dirs[0]; }
QString Global::snapshotDir() const { QMutexLocker l(&m_mutex); return m_dirs[1]; }
QString Global::backupDir() const { QMutexLocker l(&m_mutex); return m_dirs[2]; }

void Global::addRecordWndDevice(const PlayerDevicePtr &device, bool cloud)
{
    if (!device)
        return;
    QMutexLocker lock(&m_mutex);
    (cloud ? m_recordCloud : m_recordLan).insert(device->devId, device);
}

void Global::addLocalReplayDevice(const PlayerDevicePtr &device, bool cloud)
{
    if (!device)
        return;
    QMutexLocker lock(&m_mutex);
    (cloud ? m_localCloud : m_localLan).insert(device->devId, device);
}

void Global::removeAllDevices()
{
    QMutexLocker lock(&m_mutex);
    m_recordCloud.clear();
    m_recordLan.clear();
    m_localCloud.clear();
    m_localLan.clear();
}

PlayerDevicePtr Global::findRecordWndDevice(const QString &devId) const
{
    QMutexLocker lock(&m_mutex);
    if (auto d = m_recordCloud.value(devId))
        return d;
    return m_recordLan.value(devId);
}

PlayerDevicePtr Global::findLocalReplayDevice(const QString &devId) const
{
    QMutexLocker lock(&m_mutex);
    if (auto d = m_localLan.value(devId))
        return d;
    return m_localCloud.value(devId);
}

void Global::registerChannelDevices(PlayerDevicePtr device)
{
    if (!device)
        return;
    const bool cloud = isCloudPlayer(device);
    const auto channels = device->getChannelDevices();
    {
        QMutexLocker lock(&m_mutex);
        QMap<QString, PlayerDevicePtr> &map = cloud ? m_recordCloud : m_recordLan;
        for (const auto &c : channels)
            if (!map.contains(c.first))
                map.insert(c.first, c.second);
    }
    emitRecordWndDevStatusChange(device);
    const PlayerDevicePtr twin = findLocalReplayDevice(device->devId);
    if (!twin || twin == device)
        return;
    for (const auto &entry : channels) {
        const PlayerDevicePtr &c = entry.second;
        PlayerDevicePtr t = twin->getChannelDevice(c->channel);
        const bool made = !t;
        if (made)
            t = std::make_shared<PlayerDevice>();
        qstrncpy(t->szDevId, c->szDevId, sizeof t->szDevId);
        t->devKind = c->devKind;
        qstrncpy(t->szUser, c->szUser, sizeof t->szUser);
        qstrncpy(t->szPassword, c->szPassword, sizeof t->szPassword);
        t->loginUser = c->loginUser;
        t->loginPassword = c->loginPassword;
        qstrncpy(t->szAddress, c->szAddress, sizeof t->szAddress);
        t->iCmdPort = c->iCmdPort;
        t->iMediaPort = c->iMediaPort;
        t->devName = c->devName;
        t->devSn = c->devSn;
        t->groupName = c->groupName;
        t->channel = c->channel;
        t->isOnline = c->isOnline;
        t->isBindVersion = c->isBindVersion;
        t->feature = c->feature;
        t->lastHeartTime = c->lastHeartTime;
        t->devSubType = c->devSubType;
        t->remind = c->remind;
        t->comboType = c->comboType;
        t->isLifeFree = c->isLifeFree;
        t->localSource = twin->localSource;
        // keyed by the channel, not the list position: the list is in key order, where 10 sorts before 2
        t->devId = makeChannelKey(twin->devId, c->channel);
        if (made)
            twin->addChannelDevice(t);
        else
            t->parent = twin;
    }
    {
        QMutexLocker lock(&m_mutex);
        QMap<QString, PlayerDevicePtr> &map = cloud ? m_localCloud : m_localLan;
        for (const auto &c : twin->getChannelDevices())
            if (!map.contains(c.first))
                map.insert(c.first, c.second);
    }
    emitLocalReplayDevStatusChange(twin);
}

void Global::emitRecordWndDevStatusChange(PlayerDevicePtr device) { emit signalRecordWndDevStatusChange(device); }
void Global::emitLocalReplayDevStatusChange(PlayerDevicePtr device) { emit signalLocalReplayDevStatusChange(device); }

QString Global::databasePath() const
{
    QMutexLocker lock(&m_mutex);
    if (!m_databasePath.isEmpty())
        return m_databasePath;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Vantora.db");
}

void Global::setDatabasePath(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    m_databasePath = path;
}
