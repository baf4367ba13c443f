#include "os_disk_space.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QMutex>
#include <QStorageInfo>


namespace {

QMutex s_overrideMutex;                // guards s_overrides
QMap<QString, int64_t> s_overrides;    // cleaned absolute folder -> bytes

QString cleanAbsolute(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool overrideFor(const QString &path, int64_t *bytes)
{
    QMutexLocker lock(&s_overrideMutex);
    if (s_overrides.isEmpty())
        return false;
    const QString p = cleanAbsolute(path);
    int best = -1;
    for (auto it = s_overrides.cbegin(); it != s_overrides.cend(); ++it) {
        const QString &f = it.key();
        const bool below = p == f || p.startsWith(f.endsWith('/') ? f : f + '/');
        if (below && f.size() > best) {
            best = f.size();
            *bytes = it.value();
        }
    }
    return best >= 0;
}

} // namespace

bool osFreeDiskBytes(const QString &path, uint64_t *bytes)
{
    if (path.isEmpty())
        return false;
    int64_t forced = 0;
    if (overrideFor(path, &forced)) {
        if (forced < 0 || !QFileInfo::exists(path))
            return false;
        if (bytes)
            *bytes = static_cast<uint64_t>(forced);
        return true;
    }
    if (!QFileInfo::exists(path))
        return false;
    QStorageInfo info(path);
    if (!info.isValid() || !info.isReady())
        return false;
    const qint64 free = info.bytesFree();
    if (free < 0)
        return false;
    if (bytes)
        *bytes = static_cast<uint64_t>(free);
    return true;
}

void osSetFreeDiskBytesOverride(const QString &folder, int64_t bytes)
{
    QMutexLocker lock(&s_overrideMutex);
    s_overrides.insert(cleanAbsolute(folder), bytes);
}

void osClearFreeDiskBytesOverrides()
{
    QMutexLocker lock(&s_overrideMutex);
    s_overrides.clear();
}
