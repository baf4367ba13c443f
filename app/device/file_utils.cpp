#include "file_utils.h"

#include "app_globals.h"
#include "device_kind.h"
#include "dkv_dev_info.h"
#include "local_config.h"
#include "os_disk_space.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstring>

namespace {

bool recordingForbidden(const DKV_DEV_INFO *d)
{
    const bool offlineOr4G = d->iOnlineState == 0 || d->NetWorkMode == 2;
    const bool blocked = d->comboType == 1 || d->remind == 1 || d->remind == 2 || d->remind == 5;
    return offlineOr4G && d->isTstCard == 1 && blocked;
}

QString stem(const QString &name)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.left(dot);
}

} // namespace

QString safeFolderName(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const bool ok = (c.unicode() < 128 && c.isLetterOrNumber()) || c == QLatin1Char('-')
            || c == QLatin1Char('_') || c == QLatin1Char('.');
        out += ok ? c : QLatin1Char('_');
    }
    if (out.startsWith(QLatin1Char('.')))
        out[0] = QLatin1Char('_');
    return out;
}

QString buildManualRecordDir(const DKV_DEV_INFO *d)
{
    if (!d || recordingForbidden(d))
        return QString();
    return manualRecordDayDir(d, QDate::currentDate());
}

QString manualRecordDayDir(const DKV_DEV_INFO *d, const QDate &date)
{
    if (!d || !date.isValid())
        return QString();
    QString base;
    if (LocalConfig *cfg = LocalConfig::instance()) {
        TStoragePaths paths;
        std::memset(&paths, 0, sizeof paths);
        if (cfg->getStoragePaths(&paths) == 0)
            base = QString::fromUtf8(fieldBytes(paths.manualRecordPath));
    }
    if (base.isEmpty())
        base = appRootDir + QStringLiteral("/video");   // the folder LocalConfig fills in
    // either separator already ends the folder
    if (!base.endsWith(QLatin1Char('/')) && !base.endsWith(QLatin1Char('\\')))
        base += QLatin1Char('/');
    const QString day = date.toString(QStringLiteral("yyyyMMdd"));
    QString device;
    QString tail;
    if (isNvrDevice(d) || isMultiChannelIpcDevice(d)) {
        device = deviceIdFromChannelKey(fieldBytes(d->szDevKey).constData());
        tail = QStringLiteral("%1/CH_%2/").arg(day).arg(d->iChannel, 2, 10, QLatin1Char('0'));
    } else {
        device = QString::fromLatin1(fieldBytes(d->szDevKey));
        tail = day + QLatin1Char('/');
    }
    device = safeFolderName(device);
    if (device.isEmpty())
        return QString();
    return base + device + QLatin1Char('/') + tail;
}

QString downloadFolderOf(const QString &recordRoot, const QString &loginAddress, int channelIndex)
{
    QString root = recordRoot;
    if (root.isEmpty())
        return QString();
    // the address is outside text: one plain folder name, inside the record folder
    const QString address = safeFolderName(loginAddress);
    if (address.isEmpty())
        return QString();
    if (!root.endsWith(QLatin1Char('/')) && !root.endsWith(QLatin1Char('\\')))
        root += QLatin1Char('/');
    return root + address + QLatin1Char('/') + QStringLiteral("CH_%1/").arg(channelIndex + 1, 2, 10, QLatin1Char('0'));
}

bool ensureDirExists(const char *path)
{
    if (!path || !*path)
        return false;
    const QString p = QFile::decodeName(path);
    if (QFileInfo(p).isDir())
        return true;
    return QDir().mkpath(p);
}

bool getDiskFreeSpaceGB(const QString &path, uint64_t *gigabytes)
{
    uint64_t bytes = 0;
    if (!osFreeDiskBytes(path, &bytes))
        return false;
    if (gigabytes)
        *gigabytes = bytes >> 30;
    return true;
}

bool matchesFileStem(const QString &fileName, const QStringList &names)
{
    const QString s = stem(fileName);
    if (s.isEmpty())
        return false;
    for (const QString &n : names) {
        if (stem(n) == s)
            return true;
    }
    return false;
}

QString fileMd5Hex(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Md5);
    char block[8192];
    for (;;) {
        const qint64 n = file.read(block, sizeof block);
        if (n < 0)
            return QString();
        if (n == 0)
            break;
        hash.addData(block, static_cast<int>(n));
    }
    return QString::fromLatin1(hash.result().toHex());
}

QString formatDuration(int seconds)
{
    const int hours = seconds / 3600;
    const int minutes = (seconds % 3600) / 60;
    const int secs = seconds % 60;
    const QLatin1Char zero('0');
    if (hours <= 0)
        return QStringLiteral("%1:%2").arg(minutes, 2, 10, zero).arg(secs, 2, 10, zero);
    return QStringLiteral("%1:%2:%3")
        .arg(hours, 2, 10, zero).arg(minutes, 2, 10, zero).arg(secs, 2, 10, zero);
}

void formatBuildDateFrom(const char *dateText, char *buffer, int size)
{
    if (!buffer || size <= 0 || !dateText)
        return;
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    int month = 0;
    if (std::strlen(dateText) >= 11) {
        for (int i = 0; i < 12; ++i) {
            if (std::strncmp(dateText, months[i], 3) == 0)
                month = i + 1;
        }
    }
    if (month == 0) {
        std::snprintf(buffer, static_cast<size_t>(size), "%s", dateText);
        return;
    }
    const char d0 = dateText[4] == ' ' ? '0' : dateText[4];
    std::snprintf(buffer, static_cast<size_t>(size), "%.4s-%02d-%c%c", dateText + 7, month, d0,
                  dateText[5]);
}

void formatBuildDate(char *buffer, int size)
{
    formatBuildDateFrom(__DATE__, buffer, size);
}
