#include "time_line.h"

#include "log_file.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include <cmath>

namespace {
struct Level
{
    int stepsPerHour, major, medium, label, minutes;
};

Level levelOf(float zoom)
{
    const double p = (zoom - 1.0) / 239.0 * 100.0;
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
} // namespace

TimeLine::TimeLine(QWidget *parent) : QWidget(parent)
{
    setMouseTracking(true);
}

qint64 TimeLine::dayStart() const
{
    return QDateTime(m_day.date(), QTime(0, 0, 0)).toSecsSinceEpoch();
}

qint64 TimeLine::dayEnd() const
{
    return QDateTime(m_day.date(), QTime(23, 59, 59)).toSecsSinceEpoch();
}

double TimeLine::xOfTime(qint64 t) const
{
    const float X0 = m_offset + 16.0f, X1 = m_offset + m_scaleWidth - 16.0f;
    const float L = X1 - X0;
    const qint64 D0 = dayStart(), D1 = dayEnd();
    return double(t - D0) / double(D1 - D0) * L + X0;
}

qint64 TimeLine::timeOfX(double x) const
{
    const float X0 = m_offset + 16.0f, X1 = m_offset + m_scaleWidth - 16.0f;
    const float L = X1 - X0;
    const qint64 D0 = dayStart(), D1 = dayEnd();
    return qint64(std::trunc((x - X0) / L * double(D1 - D0) + D0));
}

bool TimeLine::contains(const ArchiveRecordPtr &r, qint64 t)
{
    return r->startTime <= t && t < qint64(r->startTime) + r->duration;
}

void TimeLine::SetDate(const QDateTime &day)
{
    m_day = day;
    update();
}

void TimeLine::SetCurrentTime(long time)
{
    m_currentTime = time;
    update();
}

void TimeLine::SetRecords(const QList<ArchiveRecordPtr> &records)
{
    m_records = records;
    if (!m_records.isEmpty())
        m_currentTime = m_records.first()->startTime;
    update();
}

void TimeLine::SetClip(bool on)
{
    LogPrint(DEBUG, "TimeLine:: SetClip(), isClip = %d", int(on));
    if (on) {
        m_isClip = true;
        if (!m_records.isEmpty()) {
            qint64 lo = m_records.first()->startTime, hi = qint64(m_records.first()->startTime) + m_records.first()->duration;
            for (const ArchiveRecordPtr &r : m_records) {
                lo = qMin<qint64>(lo, r->startTime);
                hi = qMax<qint64>(hi, qint64(r->startTime) + r->duration);
            }
            m_clipStart = long(lo);
            m_clipEnd = long(hi);
        }
    } else {
        m_isClip = false;
        m_clipStart = m_clipEnd = -1;
    }
    update();
}

void TimeLine::Clear()
{
    m_records.clear();
    m_currentTime = 0;
    m_zoom = 1.0f;
    m_offset = 0;
    m_scaleWidth = width();
    update();
}

void TimeLine::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    m_width = width();
    m_height = height();
    m_offset = 0;
    m_scaleWidth = m_width;
    m_zoom = 1.0f;
}

void TimeLine::keepCursorOnScale()
{
    if (m_offset > m_cursorX - 16)
        m_offset = int(std::trunc(m_cursorX - 16));
    if (m_cursorX + 16 > m_scaleWidth + m_offset)
        m_offset = int(std::trunc(m_cursorX + 16 - m_scaleWidth));
}

void TimeLine::zoomStep(bool in, double w)
{
    const int W = m_width;
    const double s = W * 0.125 * (in ? 1 : -1);
    if ((in && m_zoom < 240) || (!in && m_zoom > 1)) {
        float f = float(((m_zoom - 1.0) * 4 / 239 + 1) * (s / W) + 1);
        const float z = m_zoom * f;
        if (z > 240) {
            f = f * 240 / z;
            m_zoom = 240;
        } else if (z < 1) {
            f = f / z;
            m_zoom = 1;
        } else {
            m_zoom = z;
        }
        m_scaleWidth = int(std::trunc(m_scaleWidth * double(f)));
        m_offset = int(std::trunc(w - (w - m_offset) * double(f)));
        if (w <= 20)
            m_offset += 16;
        else if (w >= W - 20)
            m_offset -= 16;
        keepCursorOnScale();
    }
    if (m_zoom == 1.0f) {
        m_offset = 0;
        m_scaleWidth = W;
    }
}

void TimeLine::wheelEvent(QWheelEvent *e)
{
    m_wheelX = e->position().x();
    const int n = (e->angleDelta().y() / 8) / 15;
    zoomStep(n > 0, m_wheelX);
    update();
    e->accept();
}

QList<TimeLine::Tick> TimeLine::ticks() const
{
    QList<Tick> out;
    const Level lv = levelOf(m_zoom);
    const float X0 = m_offset + 16.0f, X1 = m_offset + m_scaleWidth - 16.0f;
    const double step = (m_scaleWidth - 32) / 24.0 / lv.stepsPerHour;
    if (step <= 0)
        return out;
    const int W = m_width;
    double x = X0;
    int minutes = 0;
    for (int i = 0; int(std::trunc(x)) <= int(std::trunc(X1 + 0.001)); ++i) {
        const bool labelled = i % lv.label == 0;
        if (x >= 0 && x <= W) {
            int len = 6;
            if (i % lv.major == 0)
                len = 12;
            else if (lv.medium == 0 || i % lv.medium == 0)
                len = 9;
            QString label;
            if (labelled) {
                if (x + step > X1 + 0.001 - 16)
                    label = QStringLiteral("24:00");
                else
                    label = QString::asprintf("%02d:%02d", (minutes / 60) % 24, minutes % 60);
            }
            out << Tick{int(std::trunc(x)), len, label};
        }
        x += step;
        if (labelled)
            minutes += lv.minutes;
    }
    return out;
}

void TimeLine::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const int W = m_width, H = m_height;
    p.fillRect(rect(), QColor(m_bgColor));
    auto visible = [W](double x1, double x2) {
        return (x1 >= 0 && x1 < W) || (x2 > 0 && x2 <= W) || (x1 <= 0 && x2 >= W);
    };
    for (const ArchiveRecordPtr &r : m_records) {
        const double x1 = xOfTime(r->startTime), x2 = xOfTime(qint64(r->startTime) + r->duration);
        if (!visible(x1, x2))
            continue;
        const bool own = r->rangeStart != 0 && r->rangeStart + r->rangeLength != 0;
        p.fillRect(QRect(int(std::trunc(x1)), 0, int(std::trunc(x2 - x1 + 1)), H),
                   QColor(own ? QRgb(r->color) : m_recordColor));
    }
    if (m_isClip && m_clipStart != -1 && m_clipEnd != -1) {
        const double x1 = xOfTime(qMin(m_clipStart, m_clipEnd)), x2 = xOfTime(qMax(m_clipStart, m_clipEnd));
        if (visible(x1, x2))
            p.fillRect(QRect(int(std::trunc(x1)), 0, int(std::trunc(x2 - x1 + 1)), H), QColor(0xFF8040));
    }
    if (dayStart() <= m_currentTime && m_currentTime <= dayEnd()) {
        const double x = m_cursorDragged ? m_cursorX : xOfTime(m_currentTime);
        if (x >= 0 && x <= W) {
            p.fillRect(QRect(int(std::trunc(x)), 0, 1, H), QColor(m_cursorColor));
            m_cursorX = x;
        }
    }
    QFont bold = p.font();
    bold.setWeight(75);
    for (const Tick &t : ticks()) {
        p.setFont(font());
        p.drawLine(t.x, 0, t.x, t.length);
        if (!t.label.isEmpty()) {
            p.setFont(bold);
            const int tw = p.fontMetrics().horizontalAdvance(t.label);
            // centred on its tick, but kept whole at the two ends of the bar
            p.drawText(qBound(0, int(std::trunc(t.x - tw / 2.0)), qMax(0, int(W) - tw)), 24, t.label);
        }
    }
}

void TimeLine::mousePressEvent(QMouseEvent *e)
{
    setFocus();
    if (e->button() == Qt::LeftButton) {
        m_leftDragging = true;
        m_lastMouseX = e->localPos().x();
        setCursor(Qt::PointingHandCursor);
    } else if (e->button() == Qt::RightButton) {
        m_lastMouseX = e->localPos().x();
        m_rightPressed = true;
    }
}

void TimeLine::mouseMoveEvent(QMouseEvent *e)
{
    const double mx = e->localPos().x();
    if (m_leftDragging) {
        setCursor(Qt::ClosedHandCursor);
        m_offset = int(std::trunc(m_offset + mx - m_lastMouseX));
        m_lastMouseX = mx;
        keepCursorOnScale();
        m_cursorDragged = true;
    } else if (m_rightPressed) {
        if (m_isClip) {
            const double xs = xOfTime(m_clipStart), xe = xOfTime(m_clipEnd);
            const int hs = int(std::trunc(xs - 10)), he = int(std::trunc(xe - 10));
            if (mx >= hs && mx < hs + 20) {
                setCursor(Qt::SizeHorCursor);
                double nx = int(std::trunc(mx - m_lastMouseX)) + xs;
                nx = qBound(0.0, nx, xe - 10);
                m_clipStart = long(qMax(timeOfX(nx), dayStart()));
            } else if (mx >= he && mx < he + 20) {
                setCursor(Qt::SizeHorCursor);
                double nx = int(std::trunc(mx - m_lastMouseX)) + xe;
                nx = qBound(xs + 10, nx, double(m_width));
                m_clipEnd = long(qMin(timeOfX(nx), dayEnd()));
            } else {
                setCursor(Qt::ArrowCursor);
            }
            m_lastMouseX = mx;
        }
    } else {
        const QString text = QDateTime::fromSecsSinceEpoch(timeOfX(mx)).toString(QStringLiteral("hh:mm:ss"));
        QToolTip::showText(e->globalPos(), text, this, QRect(), 1500);
        m_hoverText = text;
        bool resize = false;
        if (m_isClip) {
            const double xs = xOfTime(m_clipStart), xe = xOfTime(m_clipEnd);
            const int a = int(std::trunc(xs)), b = int(std::trunc(xe - 10));
            resize = (mx >= a && mx < a + 10) || (mx >= b && mx < b + 10);
        }
        setCursor(resize ? Qt::SizeHorCursor : Qt::ArrowCursor);
    }
    update();
}

void TimeLine::mouseReleaseEvent(QMouseEvent *e)
{
    setFocus();
    if (e->button() == Qt::LeftButton) {
        setCursor(Qt::ArrowCursor);
        const double x = m_cursorDragged ? m_cursorX : e->localPos().x();
        qint64 t = timeOfX(x);
        m_leftDragging = false;
        ArchiveRecordPtr chosen;
        for (const ArchiveRecordPtr &r : m_records)
            if (contains(r, t)) {
                chosen = r;
                break;
            }
        if (!chosen && m_cursorDragged) {
            for (const ArchiveRecordPtr &r : m_records)
                if (r->startTime > t && (!chosen || r->startTime < chosen->startTime))
                    chosen = r;
        }
        m_cursorDragged = false;
        if (chosen) {
            if (!contains(chosen, t))
                t = chosen->startTime;
            emit recordSelected(long(t));
            m_currentTime = m_selectedTime = long(t);
        }
    } else if (e->button() == Qt::RightButton) {
        m_rightPressed = false;
        if (m_isClip)
            emit sig_ClipSelectTime(m_clipStart, m_clipEnd);
    }
    update();
}
