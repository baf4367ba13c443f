#pragma once
// Free space of the volume (mount point) that holds a path.

#include <QString>

#include <cstdint>

// Total free bytes of the volume (not only those available to this user); false
// when the path or its volume cannot be found.
bool osFreeDiskBytes(const QString &path, uint64_t *bytes);

// Tests: the free figure of a folder and of everything below it (the deepest folder
// set wins); a negative figure makes the read fail. Any thread.
void osSetFreeDiskBytesOverride(const QString &folder, int64_t bytes);
void osClearFreeDiskBytesOverrides();
