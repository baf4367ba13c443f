#include "my_calendar.h"

#include <QEvent>
#include <QSignalBlocker>
#include <QPainter>

namespace {

// The decimal number at the start of the text, 0 when it starts with no digit.
int leadingNumber(const QByteArray &text)
{
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

MyCalendar::MyCalendar(QWidget *parent) : QCalendarWidget(parent) {}

void MyCalendar::SetMonthRecordDays(const QByteArray &monthKey, const QByteArray &dayFlags)
{
    if (&monthKey != &m_monthKey)
        m_monthKey = monthKey;
    if (&dayFlags != &m_dayFlags)
        m_dayFlags = dayFlags;
    updateCells();
    update();
}

bool MyCalendar::IsMarked(const QDate &date) const
{
    if (m_dayFlags.isEmpty() || m_monthKey.isEmpty())
        return false;
    const int year = leadingNumber(m_monthKey.left(4));
    const int month = leadingNumber(m_monthKey.mid(4, 2));
    if (date.year() != year || date.month() != month)
        return false;
    const int index = date.day() - 1;
    // flags shorter than the month leave the later days unmarked
    return index < m_dayFlags.size() && m_dayFlags.at(index) == '1';
}

void MyCalendar::paintCell(QPainter *painter, const QRect &rect, const QDate &date) const
{
    QCalendarWidget::paintCell(painter, rect, date);
    if (!IsMarked(date))
        return;
    painter->save();
    painter->setBrush(QBrush(Qt::red, Qt::SolidPattern));
    painter->drawEllipse(QPoint(rect.right() - 4, rect.top() + 5), 3, 3);
    painter->restore();
}

void MyCalendar::changeEvent(QEvent *event)
{
    QCalendarWidget::changeEvent(event);
    if (event->type() != QEvent::LocaleChange)
        return;
    // A locale with another first weekday moves the days' columns, but the widget keeps
    // highlighting the old cell (a day off); selecting again redraws the selection where
    // the date now stands, without telling the window of a change.
    const QSignalBlocker quiet(this);
    const QDate selected = selectedDate();
    setSelectedDate(selected == maximumDate() ? selected.addDays(-1) : selected.addDays(1));
    setSelectedDate(selected);
}
