#pragma once
// Free space of the volume (mount point) that holds a path, and the volumes a user can
// record to.

#include <QString>
#include <QStringList>

#include <cstdint>

// Total free bytes of the volume (not only those available to this user); false
// when the path or its volume cannot be found.
bool osFreeDiskBytes(const QString &path, uint64_t *bytes);

// Tests: the free figure of a folder and of everything below it (the deepest folder
// set wins); a negative figure makes the read fail. Any thread.
void osSetFreeDiskBytesOverride(const QString &folder, int64_t bytes);
void osClearFreeDiskBytesOverrides();

// The folders that stand for the machine's recording volumes, in mount-point order: each
// mounted local volume that is ready, writable and on a disk filesystem, given by its
// mount point when the user may write there, else by the user's video folder when that
// lies on the volume; other volumes are left out, and a volume mounted more than once
// counts at its first mount point.
QStringList osProbeStorageRoots();
