#include "global.h"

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
