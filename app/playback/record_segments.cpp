#include "record_segments.h"

#include "record_file_query.h"

#include <QDate>
#include <QStringList>

namespace {

const QString kDayFormat = QStringLiteral("yyyyMMdd");

ArchiveRecordPtr newSegment(const PlayerDevice &p, char letter, uint32_t color, int64_t start, int64_t length)
{
    auto seg = std::make_shared<ArchiveRecord>();
    seg->m_deviceId = p.m_dev_id.toStdString();
    seg->m_recordType = std::string(1, letter);
    seg->m_color = color;
    seg->m_startTime = start;
    seg->m_duration = length;
    seg->m_rangeStart = start;
    seg->m_rangeLength = length;
    return seg;
}

bool acceptLetter(const PlayerDevice &p, char letter, uint32_t *color)
{
    *color = RecordTypes::kDefaultColor;
    if (letter == '\0')
        return false;
    const RecordTypeInfo info = RecordTypes::lookup(letter);
    if (info.filter < 0 || !p.m_type_filter[info.filter])
        return false;
    *color = info.color;
    return true;
}

} // namespace

const std::vector<RecordTypeInfo> &RecordTypes::table()
{
    static const std::vector<RecordTypeInfo> letters = {
        {'A', 0, 0x0000FF}, {'B', 1, 0x00FF00}, {'C', -1, 0},        {'D', 2, 0xFF0000},
        {'E', 6, 0xFFFF00}, {'F', 6, 0xFFFF00}, {'G', 6, 0xFFFF00}, {'H', 8, 0x008080},
        {'I', 7, 0x800000}, {'J', 5, 0xFF00FF}, {'K', 9, 0x808000}, {'M', 10, 0xF08080},
        {'N', 11, 0xC0FF00}, {'O', 12, 0xFF007E},
    };
    return letters;
}

RecordTypeInfo RecordTypes::lookup(char letter)
{
    for (const RecordTypeInfo &info : table())
        if (info.letter == letter)
            return info;
    return {letter, 0, kDefaultColor};
}

uint32_t RecordTypes::filterColor(int filter)
{
    for (const RecordTypeInfo &info : table())
        if (info.filter == filter)
            return info.color;
    return kDefaultColor;
}

bool recordTypeColor(const PlayerDevice &player, const QString &letter, uint32_t *color)
{
    uint32_t c = RecordTypes::kDefaultColor;
    const bool ok = !letter.isEmpty() && letter.at(0).unicode() < 128
                    && acceptLetter(player, char(letter.at(0).unicode()), &c);
    if (color)
        *color = ok ? c : RecordTypes::kDefaultColor;
    return ok;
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

int RecordSegments::fillFromMinuteMap(PlayerDevice &q, const QString &day, const QByteArray &map)
{
    if (map.size() < 1440)
        return -2;
    // an answer that names its day fills that day, not whatever day is shown now
    const QString dayText = day.isEmpty() ? q.m_day : day;
    const QDate date = QDate::fromString(dayText, kDayFormat);
    if (!date.isValid())
        return -1;
    const QByteArray dayKey = dayText.toUtf8();
    q.clearRecords(dayKey.constData());
    const int64_t dayStart = date.startOfDay().toMSecsSinceEpoch();
    int m = 0;
    while (m < 1440) {
        const char ch = map.at(m);
        int end = m + 1;
        while (end < 1440 && map.at(end) == ch)
            ++end;
        uint32_t color = 0;
        if (acceptLetter(q, ch, &color))
            q.addRecord(newSegment(q, ch, color, dayStart + int64_t(m) * 60000, int64_t(end - m) * 60000),
                        dayKey.constData());
        m = end;
    }
    return 0;
}

int RecordSegments::fillFromSlices(PlayerDevice &q, const QString &day, const QString &slices)
{
    const QString dayText = day.isEmpty() ? q.m_day : day;
    if (!QDate::fromString(dayText, kDayFormat).isValid())
        return -1;
    const QByteArray dayKey = dayText.toUtf8();
    q.clearRecords(dayKey.constData());
    for (const QString &entry : slices.split(QLatin1Char(','))) {
        if (entry.isEmpty())
            continue;
        const QChar last = entry.at(entry.size() - 1);
        uint32_t color = 0;
        if (last.unicode() >= 128 || !acceptLetter(q, char(last.unicode()), &color))
            continue;
        int64_t start = 0, length = 0;
        if (parseSliceTimes(dayText, entry, &start, &length) != 0)
            continue;
        q.addRecord(newSegment(q, char(last.unicode()), color, start, length), dayKey.constData());
    }
    return 0;
}

int RecordSegments::addFromFileList(PlayerDevice &p, const std::vector<RecordFileInfo> &files)
{
    const QDate date = QDate::fromString(p.m_day, kDayFormat);
    if (!date.isValid())
        return -1;
    int added = 0;
    for (const RecordFileInfo &file : files) {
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
        seg->m_deviceId = p.m_dev_id.toStdString();
        seg->m_duration = file.durationMs;
        seg->m_filePath = file.filePath;
        seg->m_startTime = QDateTime(date, time).toMSecsSinceEpoch();
        p.addRecord(seg, nullptr);
        ++added;
    }
    return added;
}

ArchiveRecordPtr RecordSegments::pcFileSegment(const PlayerDevice &player, const std::string &path,
                                               const QDateTime &start, int seconds, char indexChar)
{
    const char *type = "0";
    uint32_t color = 0x0000FF;
    switch (indexChar) {
    case 'B': type = "1"; color = 0x00FF00; break;
    case 'C': type = "3"; break;
    case 'I': type = "4"; break;
    default: break;   // 'A', any other character, a minute beyond the index
    }
    auto seg = std::make_shared<ArchiveRecord>();
    seg->m_deviceId = player.m_dev_id.toStdString();
    seg->m_filePath = path;
    seg->m_startTime = start.toMSecsSinceEpoch();
    seg->m_duration = int64_t(seconds) * 1000;
    seg->m_recordType = type;
    seg->m_color = color;
    seg->m_rangeStart = seg->m_startTime;
    seg->m_rangeLength = seg->m_duration;
    return seg;
}
