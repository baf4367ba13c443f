#pragma once
// The synthetic recordings of a virtual device: every day of the last `days` days (up to
// today, local time) holds the same segments of given record types; other days none.
// Answers the day, slice, month and file searches and tells playback what exists when.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QVector>

class RecordPlan {
public:
    struct Segment {
        int start = 0;   // seconds from midnight
        int end = 0;     // exclusive; 86400 = midnight
        char type = 'A'; // minute-map letter
    };

    RecordPlan();
    void setSegments(const QVector<Segment> &segments) { m_segments = segments; }
    void setDays(int days) { m_days = days; }
    const QVector<Segment> &segments() const { return m_segments; }

    bool hasDay(const QDate &day, const QDate &today) const;
    QVector<Segment> day(const QDate &day, const QDate &today) const;

    // 1,440 letters, 'C' where nothing was recorded
    QByteArray minuteMap(const QDate &day, const QDate &today) const;
    // "hhmmss-hhmmss-L,..." (an end at midnight is "240000")
    QByteArray slices(const QDate &day, const QDate &today) const;
    // one '0'/'1' per day of the month
    QByteArray monthMask(int year, int month, const QDate &today) const;
    // the first recorded moment at or after t within t's day; invalid when none. until: the
    // end of the segment it lies in, so a caller walking forward need not ask per frame
    QDateTime nextRecorded(const QDateTime &t, const QDate &today, char *type = nullptr,
                           QDateTime *until = nullptr) const;

    // answer bodies of the searches (requests as the SDK sends them)
    // answerChannel: the ChannelId the answer names (a recorder counts its channels from 1
    // there); negative: the request's, as a camera answers
    QByteArray answerDay(const QByteArray &request, bool seconds, const QDate &today, int answerChannel = -1) const;
    QByteArray answerMonth(const QByteArray &request, const QDate &today, int answerChannel = -1) const;
    // one page (20 files) of the record-file list; an answer without files ends paging
    QByteArray answerFiles(const QByteArray &request, const QDate &today) const;

private:
    QVector<Segment> m_segments;
    int m_days = 15;
};
