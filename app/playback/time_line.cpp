#include "time_line.h"

#include "app_globals.h"
#include "opengl_render.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>

#include <cmath>

TimeLine::TimeLine(QWidget *parent)
    : QWidget(parent), m_date(QDateTime::currentDateTime()), m_clickTimer(new QTimer(this)),
      m_changeTimer(new QTimer(this))
{
    setMouseTracking(true);
    connect(m_clickTimer, &QTimer::timeout, this, &TimeLine::onTimeout1);
    connect(m_changeTimer, &QTimer::timeout, this, &TimeLine::onTimeout2);
}

void TimeLine::presentOnOwnWindowIfCellsDo()
{
    if (renderMode == 1 || !OpenglRender::softwarePresentationPreferred())
        return;
    setAttribute(Qt::WA_OpaquePaintEvent);   // its paint fills it whole
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    setAttribute(Qt::WA_NativeWindow);
}

void TimeLine::onTimeout1()
{
    m_clickTimer->stop();
    m_clickHold = false;
    repaintIfMarkerMoves();
}

void TimeLine::onTimeout2()
{
    m_changeTimer->stop();
    m_changeHold = false;
    repaintIfMarkerMoves();
}

void TimeLine::setCurrentTime(int64_t ms)
{
    m_currentTime = ms;
    repaintIfMarkerMoves();
}

void TimeLine::repaintIfMarkerMoves()
{
    // the paint moves the marker to the current time once no hold keeps it
    if (!m_clickHold && !m_changeHold && m_currentTime != m_heldTime)
        update();
}

void TimeLine::setRecords(const QList<ArchiveRecordPtr> &records)
{
    m_records.assign(records.begin(), records.end());
    if (!m_records.empty() && m_records.front())
        m_currentTime = m_records.front()->m_startTime;
    update();
}

void TimeLine::clearRecords()
{
    m_records.clear();
    m_currentTime = 0;
    update();
}

void TimeLine::setDate(int64_t ms)
{
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(ms);
    if (date == m_date)
        return;
    m_date = date;
    update();   // nothing else repaints the bar for a new day without records
}

int64_t TimeLine::dayStart() const { return m_date.date().startOfDay().toMSecsSinceEpoch(); }

int64_t TimeLine::dayEnd() const { return QDateTime(m_date.date(), QTime(23, 59, 59, 999)).toMSecsSinceEpoch(); }

int TimeLine::timeToX(int64_t t) const
{
    const double start = double(dayStart()), end = double(dayEnd());
    return int((double(t) - start) / (end - start) * (spanX1() - spanX0()) + spanX0());
}

int64_t TimeLine::xToTime(int x) const
{
    const double start = double(dayStart()), end = double(dayEnd());
    const double x0 = spanX0(), x1 = spanX1();
    if (x1 <= x0)
        return dayStart();
    return int64_t((double(x) - x0) / (x1 - x0) * (end - start) + start);
}

int TimeLine::indexContaining(int64_t t) const
{
    for (size_t i = 0; i < m_records.size(); ++i)
        if (m_records[i] && m_records[i]->contains(t))
            return int(i);
    return -1;
}

int TimeLine::indexOfNextStart(int64_t t) const
{
    int best = -1;
    for (size_t i = 0; i < m_records.size(); ++i) {
        const ArchiveRecordPtr &r = m_records[i];
        if (!r || r->m_startTime <= t)
            continue;
        if (best < 0 || r->m_startTime < m_records[size_t(best)]->m_startTime)
            best = int(i);
    }
    return best;
}

void TimeLine::followPlayTime(int64_t t)
{
    if (m_records.empty() || indexContaining(t) >= 0)
        return;
    const int next = indexOfNextStart(t);
    if (next < 0) {
        emit timestampOverAllRecord();
        return;
    }
    const ArchiveRecordPtr r = m_records[size_t(next)];
    m_currentTime = r->m_startTime;
    repaintIfMarkerMoves();
    emit recordSelected(r, next, r->m_startTime);
}

void TimeLine::selectRecordAt(int64_t t)
{
    const int i = indexContaining(t);
    if (i < 0) {
        emit recordNotFound();
        return;
    }
    emit recordSelected(m_records[size_t(i)], i, t);
}

ArchiveRecordPtr TimeLine::nextRecord(int index) const
{
    if (index < -1 || index + 1 >= int(m_records.size()))
        return ArchiveRecordPtr();
    return m_records[size_t(index + 1)];
}

ArchiveRecordPtr TimeLine::prevRecord(int index) const
{
    if (index <= 0 || index >= int(m_records.size()))
        return ArchiveRecordPtr();
    return m_records[size_t(index - 1)];
}

ArchiveRecordPtr TimeLine::firstRecord() const { return m_records.empty() ? ArchiveRecordPtr() : m_records.front(); }

int64_t TimeLine::latestRecordEnd() const
{
    int64_t latest = 0;
    for (const ArchiveRecordPtr &r : m_records)
        if (r)
            latest = std::max(latest, r->m_startTime + r->m_duration);
    return latest;
}

TimeLine::ScaleRow TimeLine::scaleRow(float zoom)
{
    const double p = (double(zoom) - 1.0) / 239.0 * 100.0;
    if (p < 0.5)
        return {1, 2, 0, 4, 240};
    if (p < 1.5)
        return {2, 4, 2, 4, 120};
    if (p < 4)
        return {6, 6, 3, 6, 60};
    if (p < 8)
        return {12, 6, 3, 6, 30};
    if (p < 30)
        return {60, 10, 5, 10, 10};
    if (p < 75)
        return {120, 10, 2, 10, 5};
    return {360, 6, 3, 6, 1};
}

void TimeLine::scaleLayout(std::vector<Tick> *ticks, std::vector<Label> *labels) const
{
    const ScaleRow row = scaleRow(m_zoom);
    const double step = (m_scaledWidth - 32.0 * m_marginFactor) / 24.0 / row.ticksPerHour;
    if (step <= 0)
        return;
    const double x0 = spanX0(), x1 = spanX1();
    const int lastX = int(x1 + 0.001);
    int minutes = 0;
    for (int n = 0;; ++n) {
        const double x = x0 + n * step;
        if (int(x) > lastX)
            break;
        const bool inside = x >= 0 && x <= m_width;
        if (inside && ticks) {
            int length = 6;
            if (n == 0 || n % row.major == 0)
                length = 12;
            else if (row.medium == 0 || n % row.medium == 0)
                length = 9;
            ticks->push_back({int(x), length});
        }
        if (n % row.labelEvery == 0) {
            if (inside && labels) {
                QString text = QTime(0, 0).addSecs(minutes * 60).toString(QStringLiteral("HH:mm"));
                if (x + step > x1 - 16)
                    text = QStringLiteral("24:00");
                labels->push_back({text, int(x)});
            }
            minutes += row.minutesPerLabel;
        }
    }
}

void TimeLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(QRgb(m_backgroundColor)));

    const int64_t start = dayStart(), end = dayEnd();
    for (const ArchiveRecordPtr &r : m_records) {
        if (!r)
            continue;
        const int xs = timeToX(r->m_startTime);
        const int xe = timeToX(r->m_startTime + r->m_duration);
        if ((xs >= 0 && xs < m_width) || (xe > 0 && xe <= m_width) || (xs <= 0 && xe >= m_width)) {
            const bool ranged = r->rangeStart() != 0 && r->rangeEnd() != 0;
            painter.fillRect(xs, 0, xe - xs + 1, m_height, QColor(QRgb(ranged ? r->m_color : m_recordColor)));
        }
    }

    if (m_currentTime >= start && m_currentTime <= end) {
        if (m_clickHold || m_changeHold) {
            m_currentTime = m_heldTime;
        } else if (m_currentTime != m_heldTime) {
            m_heldTime = m_currentTime;
            m_changeTimer->start(kHoldMs);
            m_changeHold = true;
        }
        const int x = m_dragged ? m_markerX : timeToX(m_heldTime);
        if (x >= 0 && x <= m_width) {
            painter.fillRect(x, 0, 3, m_height, QColor(QRgb(m_markerColor)));
            m_markerX = x;
        }
    }

    std::vector<Tick> ticks;
    std::vector<Label> labels;
    scaleLayout(&ticks, &labels);
    painter.setPen(Qt::black);
    for (const Tick &t : ticks)
        painter.drawLine(t.x, 0, t.x, t.length);
    QFont font = painter.font();
    font.setWeight(75);
    font.setPointSize(14);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    for (const Label &l : labels) {
        // centred on its tick, but kept whole at the two ends of the bar
        const int w = metrics.horizontalAdvance(l.text);
        const int left = qBound(0, l.x - w / 2, qMax(0, m_width - w));
        painter.drawText(left, 24, l.text);
    }
}

void TimeLine::resizeEvent(QResizeEvent *event)
{
    m_width = event->size().width();
    m_height = event->size().height();
    m_scaledWidth = m_width;
    m_offset = 0;
    m_zoom = 1.0f;
    QWidget::resizeEvent(event);
}

void TimeLine::keepMarkerInside()
{
    if (m_offset > m_markerX - 16)
        m_offset = m_markerX - 16;
    if (m_markerX + 16 > m_offset + m_scaledWidth)
        m_offset = m_markerX + 16 - m_scaledWidth;
}

void TimeLine::zoomStep(bool in)
{
    const int x = m_wheelX;
    const float s = in ? 0.125f : -0.125f;
    if ((in && m_zoom < kMaxZoom) || (!in && m_zoom > 1.0f)) {
        float k = 1.0f + s * (1.0f + 4.0f * (m_zoom - 1.0f) / 239.0f);
        const float old = m_zoom;
        m_zoom = old * k;
        if (m_zoom > kMaxZoom) {
            m_zoom = kMaxZoom;
            k = kMaxZoom / old;
        } else if (m_zoom < 1.0f) {
            m_zoom = 1.0f;
            k = 1.0f / old;
        }
        m_scaledWidth = int(m_scaledWidth * k);
        m_offset = int(x - (x - m_offset) * k);
        if (x <= 20)
            m_offset += 16;
        else if (x >= m_width - 20)
            m_offset -= 16;
        keepMarkerInside();
    }
    if (m_zoom == 1.0f) {
        m_offset = 0;
        m_scaledWidth = m_width;
    }
}

void TimeLine::wheelEvent(QWheelEvent *event)
{
    m_wheelX = int(event->position().x());
    const int notches = event->angleDelta().y() / 120;
    // a high-resolution wheel's small steps count as no notch, and so zoom out
    zoomStep(notches > 0);
    update();
    event->accept();
}

void TimeLine::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::OtherFocusReason);
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    m_lastDragX = event->pos().x();
    setCursor(Qt::PointingHandCursor);
}

void TimeLine::mouseMoveEvent(QMouseEvent *event)
{
    const int x = event->pos().x();
    if (m_pressed) {
        setCursor(Qt::ClosedHandCursor);
        m_offset += x - m_lastDragX;
        m_lastDragX = x;
        keepMarkerInside();
        m_dragged = true;
    } else {
        const QString text = QDateTime::fromMSecsSinceEpoch(xToTime(x)).toString(QStringLiteral("hh:mm:ss"));
        QToolTip::showText(event->globalPos(), text, this, QRect(), 1000);
    }
    update();
}

void TimeLine::mouseReleaseEvent(QMouseEvent *event)
{
    setFocus(Qt::OtherFocusReason);
    if (event->button() != Qt::LeftButton)
        return;
    setCursor(Qt::ArrowCursor);
    int64_t t = xToTime(m_dragged ? m_markerX : event->pos().x());
    m_pressed = false;
    int index = indexContaining(t);
    if (index < 0 && m_dragged)
        index = indexOfNextStart(t);
    m_dragged = false;
    if (index < 0)
        return;   // a click into a gap chooses nothing
    const ArchiveRecordPtr r = m_records[size_t(index)];
    if (!r->contains(t))
        t = r->m_startTime;
    emit recordSelected(r, index, t);
    m_currentTime = t;
    m_heldTime = t;
    m_clickTimer->start(kHoldMs);
    m_clickHold = true;
    update();
}
