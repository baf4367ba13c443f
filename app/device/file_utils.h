#pragma once
// Folders and files on the PC and a few fixed text formats: manual recording
// folders, folder creation, free space, file stems, MD5 digests, durations and the
// build date.

#include <QDate>
#include <QString>
#include <QStringList>

#include <cstdint>

struct DKV_DEV_INFO;

// base/device/yyyyMMdd/CH_nn/ for recorders and two-lens cameras, base/id/yyyyMMdd/
// otherwise, always ending in "/"; empty for a null record, a record whose data plan
// forbids recording, or an id that gives no usable folder name.
QString buildManualRecordDir(const DKV_DEV_INFO *info);
// The folder of the manual recordings of a device on a day, by the rule above, whatever
// the data plan (local playback reads what was recorded before).
QString manualRecordDayDir(const DKV_DEV_INFO *info, const QDate &day);
// The folder downloads of a device's recordings go to: root/<login address>/CH_nn/ with nn
// the channel index + 1 (00 for a camera); empty when the address gives no folder name.
QString downloadFolderOf(const QString &root, const QString &loginAddress, int channelIndex);
bool ensureDirExists(const char *path);
bool getDiskFreeSpaceGB(const QString &path, uint64_t *gigabytes);
bool matchesFileStem(const QString &fileName, const QStringList &names);
QString fileMd5Hex(const QString &path);
QString formatDuration(int seconds);
void formatBuildDate(char *buffer, int size);
// The same from a compiler date text ("Mmm dd yyyy").
void formatBuildDateFrom(const char *dateText, char *buffer, int size);

// A folder name from outside text: letters, digits, '-', '_' and '.' kept, any
// other character becomes '_', and a leading '.' becomes '_'.
QString safeFolderName(const QString &text);
