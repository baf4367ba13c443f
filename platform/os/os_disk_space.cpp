#include "os_disk_space.h"

#include <QFileInfo>
#include <QStorageInfo>

bool osFreeDiskBytes(const QString &path, uint64_t *bytes)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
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
