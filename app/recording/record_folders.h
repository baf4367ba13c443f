#pragma once
// The folder tree of scheduled recordings below a storage path, the per-day minute index
// "record.idx", and the weekly schedule test. Stateless; any thread.
//
//   <path>/record/<device folder>/<yyyyMMdd>/  recording files and record.idx
//
// The device folder is the record's registry id, with "-CH-<n>" for a recorder channel
// and for a lens of a multi-lens camera.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

struct DKV_DEV_INFO;
struct RecordScheme;

constexpr int kRecordIndexSize = 1440;
constexpr char kRecordIndexName[] = "record.idx";

// Empty when the registry id gives no usable folder name.
QString recordDeviceFolderName(const DKV_DEV_INFO *device);
// "<path>[/]record/" as stored, forward slashes after it.
QString recordRootFolder(const QString &storagePath);
// "<root><device folder>/"; empty when the device gives no folder name.
QString recordDeviceFolder(const QString &storagePath, const DKV_DEV_INFO *device);
QString recordDayFolder(const QString &storagePath, const DKV_DEV_INFO *device, const QDate &day);

// The index of a day folder as the engine starts from it: the first 1,440 bytes of an
// existing file up to a NUL, filled up with 'C'; 1,440 'C' when there is none or it
// cannot be read.
QByteArray loadRecordIndex(const QString &dayFolder);
// Writes the 1,440 bytes over the start of the folder's file (created when missing,
// never shortened). False when it cannot be written.
bool writeRecordIndex(const QString &dayFolder, const QByteArray &index);
// Minute of the day (0-1439) of a local time; an invalid time counts as minute 0.
int minuteOfDay(const QDateTime &t);

// Removes the oldest day folder (by modification time) of a device below a storage path:
// only a real folder named yyyyMMdd whose canonical path lies in
// <path>/record/<device folder>/, never a link and nothing a linked record or device
// folder leads to. 1 removed (*removed names it), 0 none there, -1 the removal failed.
int removeOldestDayFolder(const QString &storagePath, const QString &deviceFolderName, QString *removed);

// True when one of the day's ranges holds the minute of the local time (day 0 Monday).
bool isInSchedule(const RecordScheme &scheme, const QDateTime &now);
