// The PC's own recordings: the segments of a day and the record-day mask of a month, read
// from every place the program writes them: scheduled recordings in
// record/<device folder>/<yyyyMMdd>/ below every storage root, manual recordings in
// <video path>/<device>/<yyyyMMdd>/[CH_nn/] and downloads in <record path>/<address>/CH_nn/,
// those two named by their start "yyyyMMddHHmmss".

#include "devkora_task.h"

#include "device_kind.h"
#include "devkora_impl.h"
#include "file_utils.h"
#include "global.h"
#include "local_config.h"
#include "record_folders.h"
#include "record_segments.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPair>
#include <QSet>

namespace {

const QString kDayFormat = QStringLiteral("yyyyMMdd");

// A folder found by a name filter may be a link leading elsewhere: keep it only when it
// really lies inside its parent.
bool liesInside(const QString &path, const QString &parent)
{
    const QString p = QFileInfo(path).canonicalFilePath();
    const QString r = QFileInfo(parent).canonicalFilePath();
    return !p.isEmpty() && !r.isEmpty() && p.startsWith(r + QLatin1Char('/'));
}

// Whole recordings only: a file in writing is "*.mp4.part" (not matched by the filter) and
// one the recorder gave up on is "-incomplete".
QStringList recordFiles(const QString &dayFolder)
{
    QStringList names = QDir(dayFolder).entryList({QStringLiteral("*.mp4")}, QDir::Files, QDir::Name);
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const QString &n) {
                                   return n.contains(QLatin1String("-incomplete"), Qt::CaseInsensitive);
                               }),
                names.end());
    return names;
}

// The leading decimal digits of a name part ("3" of "3.mp4"); -1 when there are none.
int leadingNumber(const QString &part)
{
    int i = 0;
    while (i < part.size() && i < 9 && part.at(i).isDigit() && part.at(i).unicode() < 128)
        ++i;
    return i == 0 ? -1 : part.left(i).toInt();
}

char minuteChar(const QByteArray &index, int minute)
{
    return minute < index.size() ? index.at(minute) : '\0';
}

QByteArray readIndex(const QString &dayFolder)
{
    QByteArray index(kRecordIndexSize, 'C');
    QFile f(dayFolder + QLatin1Char('/') + QLatin1String(kRecordIndexName));
    if (!f.exists())
        return index;
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    // a file being rewritten is read as what it holds at this moment
    const QByteArray head = f.read(kRecordIndexSize);
    if (head.isEmpty())
        return QByteArray();
    index.replace(0, head.size(), head);
    return index;
}

// Where the PC's recordings of one local player lie. The writers name a device's folders by
// its registry id (a LAN device's address), which for a LAN device is not the player's id
// (its serial): the record of the player gives the names they use.
struct PcRecordPlaces {
    QStringList scheduledKeys;   // device folder names below <storage root>/record/
    const DKV_DEV_INFO *record = nullptr;
    QString downloadRoot;
    QString downloadFolder;
};

PcRecordPlaces placesOf(const PlayerDevice &l)
{
    PcRecordPlaces p;
    p.record = findDeviceInfo(l.m_dev_id.toStdString(), false);
    if (p.record) {
        const QString k = recordDeviceFolderName(p.record);
        if (!k.isEmpty())
            p.scheduledKeys << k;
    }
    // the folder name is the one recording writes: only safe characters, no wildcards
    const QString own = safeFolderName(QString::fromStdString(l.getChannelKey()));
    if (!own.isEmpty() && !p.scheduledKeys.contains(own))
        p.scheduledKeys << own;
    p.downloadRoot = Global::instance()->recordDir();
    p.downloadFolder = downloadFolderOf(p.downloadRoot, QString::fromLatin1(l.m_login_addr), l.m_channel_index);
    return p;
}

// The manual recordings' day folder of the player's record, when it lies in the video path.
QString manualFolderOf(const PcRecordPlaces &p, const QDate &day)
{
    if (!p.record)
        return QString();
    const QString folder = manualRecordDayDir(p.record, day);
    const QString root = Global::instance()->videoDir();
    if (folder.isEmpty() || !QFileInfo(folder).isDir() || !liesInside(folder, root))
        return QString();
    return folder;
}

// Files named by their start ("yyyyMMddHHmmss", a "(n)" may follow) that began on the day,
// with their start times.
QList<QPair<QString, QDateTime>> timeNamedFiles(const QString &folder, const QDate &day)
{
    QList<QPair<QString, QDateTime>> out;
    if (folder.isEmpty())
        return out;
    for (const QString &name : recordFiles(folder)) {
        const QDateTime start = QDateTime::fromString(name.left(14), QStringLiteral("yyyyMMddHHmmss"));
        if (start.isValid() && start.date() == day)
            out << qMakePair(folder + name, start);
    }
    return out;
}

QString downloadFolderFound(const PcRecordPlaces &p)
{
    if (p.downloadFolder.isEmpty() || !QFileInfo(p.downloadFolder).isDir()
        || !liesInside(p.downloadFolder, p.downloadRoot))
        return QString();
    return p.downloadFolder;
}

} // namespace

QString DevkoraTask::findDayFolder(const QString &root, const QString &channelKey, const QString &day)
{
    const QString recordRoot = recordRootFolder(root);
    const QStringList devices = QDir(recordRoot).entryList({channelKey}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    if (devices.isEmpty())
        return QString();
    const QString deviceFolder = recordRoot + devices.first();
    const QStringList days = QDir(deviceFolder).entryList({day}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    if (days.isEmpty())
        return QString();
    const QString dayFolder = deviceFolder + QLatin1Char('/') + days.first();
    return liesInside(dayFolder, recordRoot) ? dayFolder : QString();
}

int DevkoraTask::GetRecordTimeFromFile(const char *devId, const char *day)
{
    const PlayerDevicePtr l = Global::instance()->findLocalReplayDevice(QString::fromUtf8(devId ? devId : ""));
    if (!l || !day)
        return -1;
    const QString dayText = QString::fromUtf8(day);
    const QDate date = QDate::fromString(dayText, kDayFormat);
    if (!date.isValid())
        return -1;   // the day is also a folder name filter: only a real date is one
    // gathered apart and handed over whole: the day may be playing while it is read again,
    // and its end must not meet a list half filled
    QList<ArchiveRecordPtr> found;
    const PcRecordPlaces places = placesOf(*l);
    QStringList dayFolders;
    for (const QString &root : LocalConfig::instance()->getStorageRoots())
        for (const QString &key : places.scheduledKeys) {
            const QString dayFolder = findDayFolder(root, key, dayText);
            if (!dayFolder.isEmpty() && !dayFolders.contains(dayFolder))
                dayFolders << dayFolder;
        }
    for (const QString &dayFolder : qAsConst(dayFolders)) {
        if (m_stopped)
            return -1;
        const QByteArray index = readIndex(dayFolder);
        const QStringList names = recordFiles(dayFolder);
        for (const QString &name : names) {
            if (m_stopped)
                return -1;
            const QStringList parts = name.split(QLatin1Char('-'), Qt::SkipEmptyParts);
            if (parts.size() < 3)
                continue;
            if (l->m_media_filter == 1 && parts[1] != QLatin1String("vv"))
                continue;
            if (l->m_media_filter == 0 && parts[1] != QLatin1String("av"))
                continue;
            if (l->m_stream_filter > 0 && leadingNumber(parts[2]) + 1 != l->m_stream_filter)
                continue;
            const QTime time = QTime::fromString(name.left(6), QStringLiteral("HHmmss"));
            if (!time.isValid())
                continue;
            const QString path = dayFolder + QLatin1Char('/') + name;
            const QByteArray utf8 = path.toUtf8();
            const int seconds = DevkoraImpl::instance()->getFileRecordTime(utf8.constData());
            if (seconds < 0) {
                qDebug("GetRecordTimeFromFile: fname=%s, ret=%d", utf8.constData(), seconds);
                continue;
            }
            const ArchiveRecordPtr seg = RecordSegments::pcFileSegment(
                *l, utf8.toStdString(), QDateTime(date, time), seconds,
                minuteChar(index, time.hour() * 60 + time.minute()));
            PlayerDevice::insertByStart(found, seg);
        }
    }
    // manual recordings and downloads: every whole file, whatever the filters (their names
    // carry no media or stream tag); no minute index, so the type of an unmarked minute
    QList<QPair<QString, QDateTime>> timed = timeNamedFiles(manualFolderOf(places, date), date);
    timed += timeNamedFiles(downloadFolderFound(places), date);
    for (const auto &f : qAsConst(timed)) {
        if (m_stopped)
            return -1;
        const QByteArray utf8 = f.first.toUtf8();
        const int seconds = DevkoraImpl::instance()->getFileRecordTime(utf8.constData());
        if (seconds < 0) {
            qDebug("GetRecordTimeFromFile: fname=%s, ret=%d", utf8.constData(), seconds);
            continue;
        }
        PlayerDevice::insertByStart(found, RecordSegments::pcFileSegment(*l, utf8.toStdString(), f.second, seconds, 'C'));
    }
    l->setDayRecords(found, day);
    return 0;
}

int DevkoraTask::scanLocalRecordMonth(const char *devId, const char *day)
{
    const PlayerDevicePtr l = Global::instance()->findLocalReplayDevice(QString::fromUtf8(devId ? devId : ""));
    if (!l || !day)
        return -1;
    QDate d = QDate::fromString(QString::fromUtf8(day), kDayFormat);
    if (!d.isValid())
        return -1;
    const int month = d.month();
    const QString monthKey = d.toString(QStringLiteral("yyyyMM"));
    const PcRecordPlaces places = placesOf(*l);
    const QStringList roots = LocalConfig::instance()->getStorageRoots();
    // downloads lie in one folder for all days: the days their files began on
    QSet<QDate> downloaded;
    if (const QString folder = downloadFolderFound(places); !folder.isEmpty())
        for (const QString &name : recordFiles(folder))
            downloaded.insert(QDateTime::fromString(name.left(14), QStringLiteral("yyyyMMddHHmmss")).date());
    QString mask;
    for (;;) {
        if (m_stopped)
            return -1;
        if (d.month() != month) {
            l->setRecordDayMask(monthKey, mask);
            return 0;
        }
        bool recorded = downloaded.contains(d) || !timeNamedFiles(manualFolderOf(places, d), d).isEmpty();
        const QString dayText = d.toString(kDayFormat);
        for (int r = 0; r < roots.size() && !recorded; ++r) {
            for (const QString &key : places.scheduledKeys) {
                const QString dayFolder = findDayFolder(roots[r], key, dayText);
                if (!dayFolder.isEmpty() && !recordFiles(dayFolder).isEmpty()) {
                    recorded = true;
                    break;
                }
            }
        }
        mask += recorded ? QLatin1Char('1') : QLatin1Char('0');
        d = d.addDays(1);
    }
}
