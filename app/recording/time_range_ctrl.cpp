#include "time_range_ctrl.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

int64_t timeRangePixelToTime(int x, int left, int right, int64_t dayStart, int64_t dayEnd)
{
    const double span = double((right - kTimeRangeMargin) - (left + kTimeRangeMargin));
    if (span <= 0)
        return dayStart;
    // Multiplied before dividing, so that whole pixel ratios give whole seconds exactly.
    const double offset = double(x - (left + kTimeRangeMargin)) * double(dayEnd - dayStart) / span;
    return dayStart + int64_t(offset);   // truncated toward zero
}

double timeRangeTimeToPixel(int64_t t, int left, int width, int64_t dayStart, int64_t dayEnd)
{
    if (dayEnd == dayStart)
        return left + kTimeRangeMargin;
    return (left + kTimeRangeMargin)
        + double(t - dayStart) * double(width - kTimeRangeMargin - (left + kTimeRangeMargin)) / double(dayEnd - dayStart);
}

int timeRangeIndexAt(const TimeRangeList &list, int64_t t)
{
    for (int i = 0; i < list.size(); ++i) {
        const _TimeRangeRecord &r = *list[i];
        if (r.bValid == 1 && r.iStartTime <= t && t <= r.iEndTime)
            return i;
    }
    return -1;
}

bool timeRangeOnEdge(const _TimeRangeRecord &r, int64_t t)
{
    return std::llabs(r.iStartTime - t) < kTimeRangeMinLength || std::llabs(r.iEndTime - t) < kTimeRangeMinLength;
}

void timeRangeStretchEnd(_TimeRangeRecord &r, int64_t d, int64_t dayEnd)
{
    if (r.iEndTime - r.iStartTime <= kTimeRangeMinLength && d < 0)
        r.iEndTime = r.iStartTime + kTimeRangeMinLength;
    else if (r.iEndTime + d < dayEnd)
        r.iEndTime += d;
}

void timeRangeStretchStart(_TimeRangeRecord &r, int64_t d, int64_t dayStart)
{
    if (r.iEndTime - r.iStartTime <= kTimeRangeMinLength && d > 0)
        r.iStartTime = r.iEndTime - kTimeRangeMinLength;
    else if (r.iStartTime + d > dayStart)
        r.iStartTime += d;
}

void timeRangeMove(_TimeRangeRecord &r, int64_t d, int64_t dayStart, int64_t dayEnd)
{
    // A step that would cross a bound is dropped whole: the range stops, the cursor goes on.
    if ((d < 0 && r.iStartTime + d > dayStart) || (d > 0 && r.iEndTime + d <= dayEnd)) {
        r.iStartTime += d;
        r.iEndTime += d;
    }
}

namespace {

bool valid(const TimeRangePtr &q) { return q && q->bValid == 1; }

} // namespace

void timeRangeMerge(TimeRangeList &list, const TimeRangePtr &r)
{
    if (!r || !list.contains(r))
        return;
    r->bValid = 0;
    const auto restore = [&] { r->bValid = 1; };

    for (const TimeRangePtr &q : list)
        if (valid(q) && q->iStartTime <= r->iStartTime && q->iEndTime >= r->iEndTime) {
            list.removeAll(r);
            restore();
            return;
        }

    for (int i = list.size() - 1; i >= 0; --i) {
        const TimeRangePtr q = list[i];
        if (valid(q) && q->iStartTime >= r->iStartTime && q->iEndTime <= r->iEndTime)
            list.removeAt(i);
    }

    for (const TimeRangePtr &q : list)
        if (valid(q) && q->iStartTime <= r->iStartTime && r->iStartTime <= q->iEndTime) {
            if (q->iEndTime < r->iEndTime) {
                q->iEndTime = r->iEndTime;
                list.removeAll(r);
            }
            break;
        }

    for (const TimeRangePtr &q : list)
        if (valid(q) && q->iStartTime <= r->iEndTime && r->iEndTime <= q->iEndTime) {
            if (q->iStartTime > r->iStartTime) {
                q->iStartTime = r->iStartTime;
                list.removeAll(r);
            }
            break;
        }
    restore();

    // A range that bridged two others leaves both of them overlapping: join them into
    // the one earlier in the list, so that the list never holds overlapping ranges.
    bool joined = true;
    while (joined) {
        joined = false;
        for (int i = 0; i < list.size() && !joined; ++i) {
            const TimeRangePtr a = list[i];
            if (!valid(a))
                continue;
            for (int j = i + 1; j < list.size(); ++j) {
                const TimeRangePtr b = list[j];
                if (!valid(b) || b->iStartTime > a->iEndTime || a->iStartTime > b->iEndTime)
                    continue;
                a->iStartTime = std::min(a->iStartTime, b->iStartTime);
                a->iEndTime = std::max(a->iEndTime, b->iEndTime);
                list.removeAt(j);
                joined = true;
                break;
            }
        }
    }
}

int timeRangeStartMinute(const _TimeRangeRecord &r, int64_t dayStart)
{
    return int(std::max<int64_t>(0, r.iStartTime - dayStart) / 60);
}

int timeRangeEndMinute(const _TimeRangeRecord &r, int64_t dayStart)
{
    return int(std::min<int64_t>(1440, std::max<int64_t>(0, r.iEndTime - dayStart) / 60 + 1));
}

TimeRangePtr timeRangeFromMinutes(int startMinute, int endMinute, int64_t dayStart)
{
    auto r = std::make_shared<_TimeRangeRecord>();
    r->iStartTime = dayStart + int64_t(startMinute) * 60;
    r->iEndTime = dayStart + int64_t(endMinute) * 60 - 1;
    return r;
}

TimeRangeCtrl::TimeRangeCtrl(QWidget *parent) : QWidget(parent)
{
    // The reference day is fixed for the widget's life, also past midnight.
    const QDate today = QDate::currentDate();
    m_dayStart = QDateTime(today, QTime(0, 0, 0)).toSecsSinceEpoch();
    m_dayEnd = QDateTime(today, QTime(23, 59, 59)).toSecsSinceEpoch();
    setAttribute(Qt::WA_MouseTracking);
    m_width = width();
    m_height = height();
    m_scaleWidth = width();
}

int64_t TimeRangeCtrl::timeOfDay(int hour, int minute, int second) const
{
    const QDate day = QDateTime::fromSecsSinceEpoch(m_dayStart).date();
    return QDateTime(day, QTime(hour, minute, second, 0)).toSecsSinceEpoch();
}

int64_t TimeRangeCtrl::timeAtX(int x) const
{
    return timeRangePixelToTime(x, rect().left(), rect().right(), m_dayStart, m_dayEnd);
}

int TimeRangeCtrl::xOfTime(int64_t t) const
{
    return int(timeRangeTimeToPixel(t, rect().left(), width(), m_dayStart, m_dayEnd));
}

void TimeRangeCtrl::clearRanges()
{
    m_ranges.clear();
    update();
}

void TimeRangeCtrl::addRange(const TimeRangePtr &range)
{
    if (!range || range->iStartTime >= range->iEndTime || range->iEndTime - range->iStartTime < kTimeRangeMinLength)
        return;
    if (range->iType == 0)
        range->iType = m_defaultType;
    if (range->iColor == 0)
        range->iColor = m_defaultColor;
    m_ranges.append(range);
    timeRangeMerge(m_ranges, range);
    update();
}

void TimeRangeCtrl::setWholeDay(int type, unsigned int color)
{
    auto r = std::make_shared<_TimeRangeRecord>();
    r->iStartTime = m_dayStart;
    r->iEndTime = m_dayEnd;
    r->iType = type;
    r->iColor = color;
    addRange(r);
    emit timeRangeChanged(m_dayIndex);
}

void TimeRangeCtrl::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int64_t t = timeAtX(event->pos().x());
    if (t < m_dayStart || t > m_dayEnd)
        return;
    const int index = rangeAt(t);
    if (index < 0) {
        if (m_ranges.size() >= m_maxRangeCount)
            return;
        auto r = std::make_shared<_TimeRangeRecord>();
        r->iStartTime = t;
        r->iEndTime = 0;
        r->iType = m_defaultType;
        r->iColor = m_defaultColor;
        m_ranges.append(r);
        m_creating = r;
        return;
    }
    m_editing = m_ranges[index];
    if (timeRangeOnEdge(*m_editing, t)) {
        m_editing->bEdgeDrag = 1;
        m_dragEnd = t >= m_editing->iStartTime + (m_editing->iEndTime - m_editing->iStartTime) / 2;
        setCursor(Qt::SizeHorCursor);
    } else {
        m_editing->bEdgeDrag = 0;
        setCursor(Qt::ClosedHandCursor);
    }
    update();
}

void TimeRangeCtrl::mouseMoveEvent(QMouseEvent *event)
{
    const int64_t t = timeAtX(event->pos().x());
    const int64_t d = m_hasLastTime ? t - m_lastTime : 0;
    m_lastTime = t;
    m_hasLastTime = true;

    if (m_editing) {
        if (m_editing->bEdgeDrag == 1) {
            if (m_dragEnd)
                timeRangeStretchEnd(*m_editing, d, m_dayEnd);
            else
                timeRangeStretchStart(*m_editing, d, m_dayStart);
        } else {
            timeRangeMove(*m_editing, d, m_dayStart, m_dayEnd);
        }
    } else {
        setCursor(Qt::ArrowCursor);
        if (m_creating) {
            m_creating->iEndTime = t <= m_creating->iStartTime ? m_creating->iStartTime : std::min(t, m_dayEnd);
        } else {
            const int index = rangeAt(t);
            if (index >= 0)
                setCursor(timeRangeOnEdge(*m_ranges[index], t) ? Qt::SizeHorCursor : Qt::OpenHandCursor);
        }
    }
    update();
}

void TimeRangeCtrl::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int64_t t = std::min(timeAtX(event->pos().x()), m_dayEnd);
    if (!m_editing && !m_creating)
        return;
    if (m_editing) {
        if (event->pos().y() < -10) {
            m_ranges.removeAll(m_editing);
        } else {
            timeRangeMerge(m_ranges, m_editing);
            setCursor(Qt::OpenHandCursor);
        }
        m_editing.reset();
    }
    if (m_creating) {
        m_creating->iEndTime = t;
        if (m_creating->iStartTime < m_creating->iEndTime
            && m_creating->iEndTime - m_creating->iStartTime >= kTimeRangeMinLength)
            timeRangeMerge(m_ranges, m_creating);
        else
            m_ranges.removeAll(m_creating);
        m_creating.reset();
    }
    update();
    emit timeRangeChanged(m_dayIndex);
}

void TimeRangeCtrl::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter p(this);
    const QRect r = rect();
    const int w = width();
    const int h = height();

    for (const TimeRangePtr &range : qAsConst(m_ranges)) {
        if (range->iStartTime >= range->iEndTime || range->iEndTime - range->iStartTime < kTimeRangeMinLength)
            continue;
        const int x1 = int(timeRangeTimeToPixel(range->iStartTime, r.left(), w, m_dayStart, m_dayEnd));
        const int x2 = int(timeRangeTimeToPixel(range->iEndTime, r.left(), w, m_dayStart, m_dayEnd));
        if ((x1 >= 0 && x1 < w) || (x2 > 0 && x2 <= w))
            p.fillRect(QRect(x1, 0, x2 - x1, h), QColor::fromRgba(range->iColor));
    }

    const double step = double(m_scaleWidth - 2 * kTimeRangeMargin) / 24.0;
    const QFontMetrics fm(font());
    QTime clock(0, 0);
    for (int k = 0;; ++k) {
        const double x = r.left() + kTimeRangeMargin + k * step;
        if (x > r.right() - kTimeRangeMargin + 1.5 || step <= 0)
            break;
        const int xi = int(x);
        if (x >= 0 && x <= w)
            p.drawLine(xi, 0, xi, (k % 2 == 0) ? 12 : 9);
        if (k % 4 == 0) {
            const bool last = r.left() + kTimeRangeMargin + (k + 1) * step > r.right() - kTimeRangeMargin + 1.5;
            const QString text = last ? QStringLiteral("24:00") : clock.toString(QStringLiteral("HH:mm"));
            p.drawText(QPoint(int(x - fm.horizontalAdvance(text) / 2.0), 24), text);
            clock = clock.addSecs(4 * 3600);
        }
    }

    const TimeRangePtr shown = m_creating ? m_creating : m_editing;
    if (shown) {
        const QString text = QDateTime::fromSecsSinceEpoch(shown->iStartTime).toString(QStringLiteral("HH:mm"))
            + QStringLiteral("--") + QDateTime::fromSecsSinceEpoch(shown->iEndTime).toString(QStringLiteral("HH:mm"));
        p.drawText(QPoint(w / 2 - fm.horizontalAdvance(text) / 2, r.bottom() - 10), text);
    }
}

void TimeRangeCtrl::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_width = width();
    m_height = height();
    m_scaleWidth = width();
}
