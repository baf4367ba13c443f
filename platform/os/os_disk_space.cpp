#include "os_disk_space.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QMutex>
#include <QStandardPaths>
#include <QStorageInfo>

#include <algorithm>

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

bool diskFileSystem(const QByteArray &type)
{
    static const QList<QByteArray> refused = {
        "tmpfs", "devtmpfs", "ramfs", "proc", "sysfs", "overlay", "squashfs", "nfs", "nfs4",
        "cifs", "smb3", "smbfs", "sshfs", "fuse.sshfs", "9p", "afs", "ceph", "glusterfs",
        "fuse.gvfsd-fuse", "autofs", "cgroup", "cgroup2", "devpts", "mqueue", "debugfs",
        "tracefs", "securityfs", "pstore", "bpf", "configfs", "fusectl", "hugetlbfs",
        "efivarfs", "binfmt_misc", "iso9660", "udf", "nsfs", "rpc_pipefs", "fuse.portal"};
    return !type.isEmpty() && !refused.contains(type);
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

QStringList osProbeStorageRoots()
{
    QList<QStorageInfo> volumes = QStorageInfo::mountedVolumes();
    std::sort(volumes.begin(), volumes.end(),
              [](const QStorageInfo &a, const QStorageInfo &b) { return a.rootPath() < b.rootPath(); });
    const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    QStringList roots;
    QList<QByteArray> devices;
    for (const QStorageInfo &v : volumes) {
        if (!v.isValid() || !v.isReady() || v.isReadOnly() || !diskFileSystem(v.fileSystemType()))
            continue;
        // a volume mounted again elsewhere (a bind mount) is the one volume
        if (devices.contains(v.device()))
            continue;
        devices << v.device();
        QString root;
        if (QFileInfo(v.rootPath()).isWritable()) {
            root = v.rootPath();
        } else if (!videos.isEmpty()) {
            // the user's own folder, when the volume holds it
            QString existing = videos;
            while (!existing.isEmpty() && !QFileInfo::exists(existing))
                existing = QFileInfo(existing).path();
            if (QStorageInfo(existing).rootPath() == v.rootPath())
                root = videos;
        }
        if (!root.isEmpty() && !roots.contains(root))
            roots << root;
    }
    return roots;
}
