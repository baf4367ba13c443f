#include "my_calendar.h"

#include <QEvent>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QTableView>
#include <QTextCharFormat>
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
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LocaleChange)
        fitWeekdayNames();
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

void MyCalendar::resizeEvent(QResizeEvent *event)
{
    QCalendarWidget::resizeEvent(event);
    fitWeekdayNames();
}

// Short weekday names that do not fit a narrow column are cut to "W..."; the header row
// takes a smaller size where needed.
void MyCalendar::fitWeekdayNames()
{
    const auto *view = findChild<QTableView *>(QStringLiteral("qt_calendar_calendarview"));
    const int column = view && view->columnWidth(0) > 0 ? view->columnWidth(0) : width() / 7;
    if (column <= 0)
        return;
    QFont f = font();
    const qreal full = f.pointSizeF() > 0 ? f.pointSizeF() : 9;
    qreal size = full;
    for (; size > 6; size -= 0.5) {
        f.setPointSizeF(size);
        const QFontMetrics metrics(f);
        int widest = 0;
        for (int day = Qt::Monday; day <= Qt::Sunday; ++day)
            widest = qMax(widest, metrics.horizontalAdvance(locale().dayName(day, QLocale::ShortFormat)));
        if (widest <= column - 8)
            break;
    }
    QTextCharFormat header = headerTextFormat();
    if (size < full)
        header.setFontPointSize(size);
    else
        header.clearProperty(QTextFormat::FontPointSize);
    if (header != headerTextFormat())
        setHeaderTextFormat(header);
}
