#include "record_folders.h"

#include "device_kind.h"
#include "dkv_dev_info.h"
#include "file_utils.h"
#include "record_scheme.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

QString recordDeviceFolderName(const DKV_DEV_INFO *device)
{
    if (!device)
        return QString();
    const QString id = QString::fromUtf8(fieldBytes(device->szDevKey));
    if (id.isEmpty())
        return QString();
    // the id comes from a device or an operator: only safe characters reach the path
    QString name = safeFolderName(id);
    if (isNvrDevice(device) || isMultiChannelIpcDevice(device))
        name += QStringLiteral("-CH-%1").arg(device->iChannel);
    return name;
}

QString recordRootFolder(const QString &storagePath)
{
    QString root = storagePath;
    if (!root.endsWith('/') && !root.endsWith('\\'))
        root += '/';
    return root + QStringLiteral("record/");
}

QString recordDeviceFolder(const QString &storagePath, const DKV_DEV_INFO *device)
{
    const QString name = recordDeviceFolderName(device);
    if (name.isEmpty())
        return QString();
    return recordRootFolder(storagePath) + name + '/';
}

QString recordDayFolder(const QString &storagePath, const DKV_DEV_INFO *device, const QDate &day)
{
    const QString dev = recordDeviceFolder(storagePath, device);
    if (dev.isEmpty())
        return QString();
    return dev + day.toString(QStringLiteral("yyyyMMdd")) + '/';
}

QByteArray loadRecordIndex(const QString &dayFolder)
{
    QByteArray index;
    QFile f(dayFolder + QLatin1String(kRecordIndexName));
    if (f.exists() && f.open(QIODevice::ReadOnly)) {
        index = f.read(kRecordIndexSize);
        const int nul = index.indexOf('\0');
        if (nul >= 0)
            index.truncate(nul);
    }
    if (index.size() < kRecordIndexSize)
        index.append(QByteArray(kRecordIndexSize - index.size(), 'C'));
    return index;
}

bool writeRecordIndex(const QString &dayFolder, const QByteArray &index)
{
    if (index.size() != kRecordIndexSize)
        return false;
    QFile f(dayFolder + QLatin1String(kRecordIndexName));
    // ReadWrite keeps what lies beyond the 1,440 bytes
    if (!f.open(QIODevice::ReadWrite))
        return false;
    const bool ok = f.seek(0) && f.write(index) == index.size();
    f.close();
    return ok;
}

int minuteOfDay(const QDateTime &t)
{
    if (!t.isValid() || !t.time().isValid())
        return 0;
    const int m = t.time().msecsSinceStartOfDay() / 60000;
    return m >= 0 && m < kRecordIndexSize ? m : 0;
}

int removeOldestDayFolder(const QString &storagePath, const QString &deviceFolderName, QString *removed)
{
    static const QRegularExpression dayName(QStringLiteral("^\\d{8}$"));
    if (deviceFolderName.isEmpty() || deviceFolderName.contains('/') || deviceFolderName.startsWith('.'))
        return 0;
    const QString root = QFileInfo(storagePath).canonicalFilePath();
    if (root.isEmpty())
        return 0;
    // where the day folders must be: the real folders below the storage path, no link
    const QString base = QDir::cleanPath(root + QStringLiteral("/record/") + deviceFolderName);
    QDir dir(recordRootFolder(storagePath) + deviceFolderName);
    if (!dir.exists() || QFileInfo(dir.path()).canonicalFilePath() != base)
        return 0;
    // links are not listed: a link to elsewhere is never taken for a day folder
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Time | QDir::Reversed);
    for (const QFileInfo &e : entries) {
        if (e.isSymLink() || !dayName.match(e.fileName()).hasMatch()
            || !QDate::fromString(e.fileName(), QStringLiteral("yyyyMMdd")).isValid())
            continue;
        const QString canonical = e.canonicalFilePath();
        if (canonical.isEmpty() || QFileInfo(canonical).path() != base)
            continue;
        if (removed)
            *removed = canonical;
        return QDir(canonical).removeRecursively() ? 1 : -1;
    }
    return 0;
}

bool isInSchedule(const RecordScheme &scheme, const QDateTime &now)
{
    const int weekday = now.isValid() ? now.date().dayOfWeek() : 1;   // 1 Monday ... 7 Sunday
    if (weekday < 1 || weekday > 7)
        return false;
    const RecordSchemeDay &day = scheme.weekSchedule[weekday - 1];
    const int minute = minuteOfDay(now);
    const int count = qBound(0, int(day.iRangeCount), kRecordSchemeMaxRanges);
    for (int i = 0; i < count; ++i)
        if (day.ranges[i].sStartMinute <= minute && minute <= day.ranges[i].sEndMinute)
            return true;
    return false;
}
