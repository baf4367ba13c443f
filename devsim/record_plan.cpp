#include "record_plan.h"

#include <QRegularExpression>

namespace {

QString attribute(const QByteArray &request, const char *name)
{
    const QRegularExpression re(QString("\\b%1\\s*=\\s*\"([^\"]*)\"").arg(name));
    const auto m = re.match(QString::fromLatin1(request));
    return m.hasMatch() ? m.captured(1) : QString();
}

QByteArray hms(int seconds)
{
    return QString("%1%2%3").arg(seconds / 3600, 2, 10, QChar('0')).arg(seconds / 60 % 60, 2, 10, QChar('0'))
        .arg(seconds % 60, 2, 10, QChar('0')).toLatin1();
}

constexpr int kFileSeconds = 1800;
constexpr int kFilesPerPage = 20;

} // namespace

RecordPlan::RecordPlan()
{
    m_segments = {{0, 6 * 3600, 'A'},
                  {6 * 3600, 6 * 3600 + 1800, 'B'},
                  // 06:30 - 07:00 nothing recorded
                  {7 * 3600, 12 * 3600, 'A'},
                  {12 * 3600, 12 * 3600 + 600, 'D'},
                  {12 * 3600 + 600, 86400, 'A'}};
}

bool RecordPlan::hasDay(const QDate &day, const QDate &today) const
{
    return day.isValid() && day <= today && day.daysTo(today) < m_days;
}

QVector<RecordPlan::Segment> RecordPlan::day(const QDate &d, const QDate &today) const
{
    return hasDay(d, today) ? m_segments : QVector<Segment>();
}

QByteArray RecordPlan::minuteMap(const QDate &d, const QDate &today) const
{
    QByteArray map(1440, 'C');
    for (const Segment &s : day(d, today))
        for (int m = s.start / 60; m < (s.end + 59) / 60 && m < 1440; ++m)
            if (map[m] == 'C' || map[m] == 'A')
                map[m] = s.type;
    return map;
}

QByteArray RecordPlan::slices(const QDate &d, const QDate &today) const
{
    QByteArrayList parts;
    for (const Segment &s : day(d, today))
        parts << hms(s.start) + "-" + hms(s.end) + "-" + QByteArray(1, s.type);
    return parts.join(',');
}

QByteArray RecordPlan::monthMask(int year, int month, const QDate &today) const
{
    const QDate first(year, month, 1);
    if (!first.isValid())
        return {};
    QByteArray mask;
    for (int i = 1; i <= first.daysInMonth(); ++i)
        mask += hasDay(QDate(year, month, i), today) ? '1' : '0';
    return mask;
}

QDateTime RecordPlan::nextRecorded(const QDateTime &t, const QDate &today, char *type, QDateTime *until) const
{
    const QDate d = t.date();
    const int sec = t.time().msecsSinceStartOfDay() / 1000;
    for (const Segment &s : day(d, today)) {
        if (s.end <= sec)
            continue;
        if (type)
            *type = s.type;
        if (until)
            *until = d.startOfDay().addSecs(s.end);
        return s.start <= sec ? t : d.startOfDay().addSecs(s.start);
    }
    return {};
}

QByteArray RecordPlan::answerDay(const QByteArray &request, bool seconds, const QDate &today, int answerChannel) const
{
    const QString time = attribute(request, "Time");
    const QString channel = answerChannel >= 0 ? QString::number(answerChannel) : attribute(request, "ChannelId");
    const QDate d = QDate::fromString(time, "yyyyMMdd");
    QByteArray body = "<RESPONSE_PARAM ChannelId=\"" + channel.toLatin1() + "\" Time=\"" + time.toLatin1() + "\" ";
    if (seconds)
        body += "TimeSliceInfo=\"" + slices(d, today) + "\"";
    else
        body += "Stream=\"" + minuteMap(d, today) + "\"";
    return body + " />";
}

QByteArray RecordPlan::answerMonth(const QByteArray &request, const QDate &today, int answerChannel) const
{
    const QString time = attribute(request, "Time");
    const QString channel = answerChannel >= 0 ? QString::number(answerChannel) : attribute(request, "ChannelId");
    const QDate d = QDate::fromString(time + "01", "yyyyMMdd");
    return "<RESPONSE_PARAM Time=\"" + time.toLatin1() + "\" ChannelId=\"" +
           channel.toLatin1() + "\" RecordData=\"" +
           (d.isValid() ? monthMask(d.year(), d.month(), today) : QByteArray()) + "\" />";
}

QByteArray RecordPlan::answerFiles(const QByteArray &request, const QDate &today) const
{
    const QDateTime from = QDateTime::fromString(attribute(request, "StartTime"), "yyyyMMdd HH:mm:ss");
    const QDateTime to = QDateTime::fromString(attribute(request, "EndTime"), "yyyyMMdd HH:mm:ss");
    const int page = attribute(request, "Page").toInt();
    struct File {
        QDateTime start;
        int seconds;
    };
    QVector<File> files;
    if (from.isValid() && to.isValid()) {
        for (QDate d = from.date(); d <= to.date(); d = d.addDays(1))
            for (const Segment &s : day(d, today))
                for (int t = s.start; t < s.end; t += kFileSeconds) {
                    const QDateTime start = d.startOfDay().addSecs(t);
                    if (start >= from && start <= to)
                        files.push_back({start, std::min(kFileSeconds, s.end - t)});
                }
    }
    QByteArray body = "<RESPONSE_PARAM FileCount=\"" + QByteArray::number(files.size()) + "\">";
    for (int i = page * kFilesPerPage; i >= 0 && i < files.size() && i < (page + 1) * kFilesPerPage; ++i) {
        const File &f = files[i];
        body += "<File FilePath=\"/mnt/sd/record/" + f.start.toString("yyyyMMdd").toLatin1() + "/" +
                f.start.toString("HHmmss").toLatin1() + ".mp4\" FileLength=\"" +
                QByteArray::number(qint64(f.seconds) * 125000) + "\" FileDuration=\"" +
                QByteArray::number(f.seconds) + "\" />";
    }
    return body + "</RESPONSE_PARAM>";
}
