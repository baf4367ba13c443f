#pragma once
// One weekday's recording ranges as a bar from 00:00 to 24:00 that the operator draws on
// with the left mouse button. The arithmetic lives in plain functions so that the page
// and tests can use it without a widget.

#include <QList>
#include <QWidget>

#include <cstdint>
#include <memory>

struct _TimeRangeRecord {
    uint8_t bValid = 1;       // 0 while the range is being merged, so it never matches itself
    uint8_t bEdgeDrag = 0;    // 1 while an edge is dragged, 0 while the whole range moves
    int64_t iStartTime = 0;   // seconds since the epoch, a moment of the editor's day
    int64_t iEndTime = 0;     // the end second belongs to the range
    int32_t iType = 0;
    uint32_t iColor = 0;      // 0xAARRGGBB
};

using TimeRangePtr = std::shared_ptr<_TimeRangeRecord>;
using TimeRangeList = QList<TimeRangePtr>;

constexpr int64_t kTimeRangeMinLength = 180;   // three minutes
constexpr int kTimeRangeMargin = 16;           // pixels left free at both ends of the bar
constexpr uint32_t kTimeRangeDefaultColor = 0xFFB9CC88;

// x in widget coordinates to a time, and back; left/right are rect().left()/right().
int64_t timeRangePixelToTime(int x, int left, int right, int64_t dayStart, int64_t dayEnd);
double timeRangeTimeToPixel(int64_t t, int left, int width, int64_t dayStart, int64_t dayEnd);
// The first valid range holding t, or -1.
int timeRangeIndexAt(const TimeRangeList &list, int64_t t);
// t within three minutes of either bound of the range.
bool timeRangeOnEdge(const _TimeRangeRecord &r, int64_t t);
// One mouse step d (seconds) applied to a dragged end, a dragged start or a moved range.
void timeRangeStretchEnd(_TimeRangeRecord &r, int64_t d, int64_t dayEnd);
void timeRangeStretchStart(_TimeRangeRecord &r, int64_t d, int64_t dayStart);
void timeRangeMove(_TimeRangeRecord &r, int64_t d, int64_t dayStart, int64_t dayEnd);
// Merges r (a member of list) with the ranges it touches or overlaps; touching bounds
// count. Afterwards no two valid ranges of the list overlap or touch.
void timeRangeMerge(TimeRangeList &list, const TimeRangePtr &r);
// The strategy record's minutes of a range (0-1440) and a range of stored minutes.
int timeRangeStartMinute(const _TimeRangeRecord &r, int64_t dayStart);
int timeRangeEndMinute(const _TimeRangeRecord &r, int64_t dayStart);
TimeRangePtr timeRangeFromMinutes(int startMinute, int endMinute, int64_t dayStart);

class TimeRangeCtrl : public QWidget
{
    Q_OBJECT
public:
    explicit TimeRangeCtrl(QWidget *parent = nullptr);

    void setDayIndex(int day) { m_dayIndex = day; }
    int dayIndex() const { return m_dayIndex; }
    void setMaxRangeCount(int count) { m_maxRangeCount = count; }
    void clearRanges();
    void addRange(const TimeRangePtr &range);
    void setWholeDay(int type, unsigned int color);
    TimeRangeList ranges() const { return m_ranges; }
    int64_t dayStart() const { return m_dayStart; }
    int64_t dayEnd() const { return m_dayEnd; }
    int64_t timeOfDay(int hour, int minute, int second) const;
    int rangeAt(int64_t t) const { return timeRangeIndexAt(m_ranges, t); }
    void mergeRange(const TimeRangePtr &range) { timeRangeMerge(m_ranges, range); }

    // Pixel positions of times with the widget's current width (tests drive the mouse with them).
    int64_t timeAtX(int x) const;
    int xOfTime(int64_t t) const;

signals:
    void timeRangeChanged(int dayIndex);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int m_dayIndex = -1;
    int m_defaultType = 0;
    uint32_t m_defaultColor = kTimeRangeDefaultColor;
    int m_maxRangeCount = 8;
    int64_t m_dayStart = 0;
    int64_t m_dayEnd = 0;
    int m_width = 0;
    int m_height = 0;
    int m_scaleWidth = 0;
    bool m_hasLastTime = false;
    int64_t m_lastTime = 0;
    TimeRangeList m_ranges;
    TimeRangePtr m_creating;
    TimeRangePtr m_editing;
    bool m_dragEnd = false;   // edge mode: the end (true) or the start is dragged
};
