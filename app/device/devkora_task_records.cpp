// Recording answers of devices and the cloud, turned into the time-line segments of the
// players' day lists.

#include "devkora_task.h"

#include "devkora_impl.h"
#include "global.h"
#include "record_file_query.h"

#include <QDateTime>
#include <QDomDocument>

#include <cstring>

namespace {

const QString kDayFormat = QStringLiteral("yyyyMMdd");

// The root element of an answer, null when the text is not XML or the root is another.
QDomElement answerRoot(QDomDocument &doc, const char *xml)
{
    if (!xml || !doc.setContent(QString::fromLatin1(xml)))
        return QDomElement();
    QDomElement root = doc.documentElement();
    return root.tagName() == QLatin1String("RESPONSE_PARAM") ? root : QDomElement();
}

// Key of the player an answer about recordings is for: a recorder counts its channels from
// 1 in the answer, a two-lens camera its lenses from 0. The key is built on the answering
// device's own id, so an answer can only fill that device's players.
QString segmentKey(const PlayerDevice &p, const QDomElement &root)
{
    const bool lenses = p.feature & 0x1;
    if (p.devKind == 0 && !lenses)
        return p.devId;
    int n = root.attribute(QStringLiteral("ChannelId")).toInt();
    if (!lenses)
        n -= 1;
    return makeChannelKey(p.devId, n);
}

ArchiveRecordPtr newSegment(const PlayerDevice &q, const QString &type, uint32_t color, int64_t start)
{
    auto seg = std::make_shared<ArchiveRecord>();
    seg->m_deviceId = q.devId.toStdString();
    seg->m_recordType = type.toStdString();
    seg->m_color = color;
    seg->m_startTime = start;
    return seg;
}

void finish(ArchiveRecord &seg, int64_t length)
{
    seg.m_duration = length;
    seg.m_rangeStart = seg.m_startTime;
    seg.m_rangeLength = length;
}

QByteArray dayArg(const QString &day) { return day.toUtf8(); }

} // namespace

bool recordTypeColor(const PlayerDevice &player, const QString &letter, uint32_t *color)
{
    if (color)
        *color = 0x0000FF;
    if (letter.isEmpty())
        return false;
    int flag = 0;
    uint32_t c = 0x0000FF;
    switch (letter.at(0).unicode()) {
    case 'A': flag = 0; c = 0x0000FF; break;
    case 'B': flag = 1; c = 0x00FF00; break;
    case 'C': return false;   // no recording
    case 'D': flag = 2; c = 0xFF0000; break;
    case 'E': case 'F': case 'G': flag = 6; c = 0xFFFF00; break;
    case 'H': flag = 8; c = 0x008080; break;
    case 'I': flag = 7; c = 0x800000; break;
    case 'J': flag = 5; c = 0xFF00FF; break;
    case 'K': flag = 9; c = 0x808000; break;
    case 'M': flag = 10; c = 0xF08080; break;
    case 'N': flag = 11; c = 0xC0FF00; break;
    case 'O': flag = 12; c = 0xFF007E; break;
    default: break;
    }
    if (!player.recordTypeFilter[flag])
        return false;
    if (color)
        *color = c;
    return true;
}

int parseSliceTimes(const QString &day, const QString &entry, int64_t *start, int64_t *length)
{
    if (day.isEmpty() || entry.isEmpty())
        return -1;
    const QStringList parts = entry.split(QLatin1Char('-'));
    if (parts.size() < 3)
        return -1;
    const QDate date = QDate::fromString(day, kDayFormat);
    const QTime from = QTime::fromString(parts[0], QStringLiteral("hhmmss"));
    if (!date.isValid() || !from.isValid())
        return -1;
    const QDateTime begin(date, from);
    QDateTime end;
    if (parts[1] == QLatin1String("240000")) {
        end = date.addDays(1).startOfDay();
    } else {
        const QTime to = QTime::fromString(parts[1], QStringLiteral("hhmmss"));
        if (!to.isValid())
            return -1;
        end = QDateTime(date, to);
    }
    const int64_t ms = begin.msecsTo(end);
    // a slice that ends before it starts would draw backwards over the time line
    if (ms <= 0)
        return -1;
    *start = begin.toMSecsSinceEpoch();
    *length = ms;
    return 0;
}

int DevkoraTask::buildSegmentsFromMinuteMap(const QString &key, const QString &day, const QByteArray &map)
{
    if (map.size() < 1440)
        return -2;
    const PlayerDevicePtr q = Global::instance()->findRecordWndDevice(key);
    if (!q)
        return -1;
    // an answer that names its day fills that day, not whatever day is shown now
    const QString dayText = day.isEmpty() ? q->currentDay : day;
    const QDate date = QDate::fromString(dayText, kDayFormat);
    if (!date.isValid())
        return -1;
    const QByteArray dayKey = dayArg(dayText);
    q->clearRecords(dayKey.constData());
    int64_t t = date.startOfDay().toMSecsSinceEpoch();
    char current = 'C';
    ArchiveRecordPtr open;
    for (int m = 0; m < 1440; ++m, t += 60000) {
        const char ch = map.at(m);
        if (ch == current)
            continue;
        if (open) {
            finish(*open, t - open->m_startTime);
            q->addRecord(open, dayKey.constData());
            open.reset();
        }
        current = ch;
        uint32_t color = 0;
        const QString letter = QString(QLatin1Char(ch));
        if (recordTypeColor(*q, letter, &color))
            open = newSegment(*q, letter, color, t);
    }
    if (open) {
        finish(*open, t - open->m_startTime);
        q->addRecord(open, dayKey.constData());
    }
    return 0;
}

int DevkoraTask::buildSegmentsFromSlices(const QString &key, const QString &day, const QString &slices)
{
    const QStringList entries = slices.split(QLatin1Char(','));
    const PlayerDevicePtr q = Global::instance()->findRecordWndDevice(key);
    if (!q)
        return -1;
    const QString dayText = day.isEmpty() ? q->currentDay : day;
    if (!QDate::fromString(dayText, kDayFormat).isValid())
        return -1;
    const QByteArray dayKey = dayArg(dayText);
    q->clearRecords(dayKey.constData());
    for (const QString &entry : entries) {
        if (entry.isEmpty())
            continue;
        const QString letter = entry.right(1);
        uint32_t color = 0;
        if (!recordTypeColor(*q, letter, &color))
            continue;
        int64_t start = 0, length = 0;
        if (parseSliceTimes(dayText, entry, &start, &length) != 0)
            continue;
        ArchiveRecordPtr seg = newSegment(*q, letter, color, start);
        finish(*seg, length);
        q->addRecord(seg, dayKey.constData());
    }
    return 0;
}

int DevkoraTask::parseCapabilityAnswer(qint64 loginHandle, const char *xml, bool secondList)
{
    const PlayerDevicePtr p = DevkoraImpl::instance()->getDeviceByHandle(loginHandle);
    if (!p || !xml)
        return -1;
    QDomDocument doc;
    const QDomElement root = answerRoot(doc, xml);
    if (root.isNull())
        return -1;
    if (secondList)
        p->capabilityV2Text = root.attribute(QStringLiteral("CapabilityV2List"));
    else
        p->capabilityText = root.attribute(QStringLiteral("SystemConfigString"));
    return 0;
}

int DevkoraTask::parseRecordMinuteMap(qint64 loginHandle, const char *xml)
{
    const PlayerDevicePtr p = DevkoraImpl::instance()->getDeviceByHandle(loginHandle);
    if (!p || !xml)
        return -1;
    QDomDocument doc;
    const QDomElement root = answerRoot(doc, xml);
    if (root.isNull())
        return -1;
    return buildSegmentsFromMinuteMap(segmentKey(*p, root), root.attribute(QStringLiteral("Time")),
                                      root.attribute(QStringLiteral("Stream")).toLatin1());
}

int DevkoraTask::parseRecordSlices(qint64 loginHandle, const char *xml)
{
    const PlayerDevicePtr p = DevkoraImpl::instance()->getDeviceByHandle(loginHandle);
    if (!p || !xml)
        return -1;
    QDomDocument doc;
    const QDomElement root = answerRoot(doc, xml);
    if (root.isNull())
        return -1;
    return buildSegmentsFromSlices(segmentKey(*p, root), root.attribute(QStringLiteral("Time")),
                                   root.attribute(QStringLiteral("TimeSliceInfo")));
}

int DevkoraTask::parseRecordFileList(qint64 loginHandle, const char *xml)
{
    RecordFileQuery query;
    const int rc = query.parseResponse(xml);
    if (rc != 0)
        return rc;
    const PlayerDevicePtr p = DevkoraImpl::instance()->getDeviceByHandle(loginHandle);
    if (!p)
        return -1;
    const QDate date = QDate::fromString(p->currentDay, kDayFormat);
    if (!date.isValid())
        return -1;
    for (const RecordFileInfo &file : query.m_files) {
        // the device's path is kept as the segment's text only; nothing opens it here
        const QString path = QString::fromStdString(file.filePath);
        const int slash = path.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            continue;
        const QString name = path.mid(slash + 1, 6);
        auto pair = [&](int i) {
            bool ok = false;
            const int v = name.mid(i * 2, 2).toInt(&ok);
            return ok ? v : 0;
        };
        const QTime time(pair(0), pair(1), pair(2));
        if (!time.isValid())
            continue;   // no time of day: a segment there would lie outside the day
        auto seg = std::make_shared<ArchiveRecord>();
        seg->m_deviceId = p->devId.toStdString();
        seg->m_duration = file.durationMs;
        seg->m_filePath = file.filePath;
        seg->m_startTime = QDateTime(date, time).toMSecsSinceEpoch();
        p->addRecord(seg, nullptr);
    }
    return 0;
}

int DevkoraTask::parseCloudMinuteMap(const char *record, int length)
{
    if (!record || length < 36)
        return -1;
    const QString devId = QString::fromUtf8(record, int(strnlen(record, size_t(std::min(length, 36)))));
    const char *map = record + 36;
    const QByteArray stream(map, int(strnlen(map, size_t(length - 36))));
    return buildSegmentsFromMinuteMap(devId, QString(), stream);
}

int DevkoraTask::parseCloudSlices(const QString &devId, const QString &slices)
{
    return buildSegmentsFromSlices(devId, QString(), slices);
}
