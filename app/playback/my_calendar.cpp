#include "my_calendar.h"

#include <QEvent>
#include <QSignalBlocker>
#include <QHeaderView>
#include <QPainter>
#include <QTableView>
#include <QTextCharFormat>

MyCalendar::MyCalendar(QWidget *parent) : QCalendarWidget(parent) { applyCellSize(); }

void MyCalendar::setCellSize(int width, int height)
{
    m_cellWidth = width;
    m_cellHeight = height;
    applyCellSize();
}

void MyCalendar::setRecordDays(const std::string &month, const std::string &dayFlags)
{
    if (&month != &m_recordMonth)
        m_recordMonth = month;
    if (&dayFlags != &m_recordDayFlags)
        m_recordDayFlags = dayFlags;
    updateCells();
}

void MyCalendar::applyCellSize()
{
    auto *view = findChild<QTableView *>(QStringLiteral("qt_calendar_calendarview"));
    if (!view)
        return;
    view->verticalHeader()->setMinimumSectionSize(m_cellHeight);
    view->verticalHeader()->setDefaultSectionSize(m_cellHeight);
    view->horizontalHeader()->setMinimumSectionSize(m_cellWidth);
    view->horizontalHeader()->setDefaultSectionSize(m_cellWidth);
    view->updateGeometry();
    updateGeometry();
    fitWeekdayNames();
}

// Short weekday names that do not fit a narrow cell are cut to "W..."; the header row
// takes a smaller size where needed.
void MyCalendar::fitWeekdayNames()
{
    QFont f = font();
    const qreal full = f.pointSizeF() > 0 ? f.pointSizeF() : 9;
    qreal size = full;
    for (; size > 6; size -= 0.5) {
        f.setPointSizeF(size);
        const QFontMetrics metrics(f);
        int widest = 0;
        for (int day = Qt::Monday; day <= Qt::Sunday; ++day)
            widest = qMax(widest, metrics.horizontalAdvance(locale().dayName(day, QLocale::ShortFormat)));
        if (widest <= m_cellWidth - 6)
            break;
    }
    QTextCharFormat header = headerTextFormat();
    if (size < full)
        header.setFontPointSize(size);
    else
        header.clearProperty(QTextFormat::FontPointSize);
    setHeaderTextFormat(header);
}

void MyCalendar::showEvent(QShowEvent *event)
{
    QCalendarWidget::showEvent(event);
    applyCellSize();
}

void MyCalendar::paintCell(QPainter *painter, const QRect &rect, const QDate &date) const
{
    QCalendarWidget::paintCell(painter, rect, date);
    if (m_recordDayFlags.empty() || m_recordMonth.size() < 6)
        return;
    bool okYear = false, okMonth = false;
    const int year = QString::fromStdString(m_recordMonth.substr(0, 4)).toInt(&okYear);
    const int month = QString::fromStdString(m_recordMonth.substr(4, 2)).toInt(&okMonth);
    if (!okYear || !okMonth || year != date.year() || month != date.month())
        return;
    const size_t day = size_t(date.day());
    if (day - 1 >= m_recordDayFlags.size() || m_recordDayFlags[day - 1] != '1')
        return;
    painter->setBrush(QBrush(Qt::red, Qt::SolidPattern));
    painter->drawEllipse(QPoint(rect.x() + rect.width() - 5, rect.y() + 5), 3, 3);
}

void MyCalendar::changeEvent(QEvent *event)
{
    QCalendarWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fitWeekdayNames();
    if (event->type() != QEvent::LocaleChange)
        return;
    fitWeekdayNames();
    // A locale with another first weekday moves the days' columns, but the widget keeps
    // highlighting the old cell (a day off); selecting again redraws the selection where
    // the date now stands, without telling the window of a change.
    const QSignalBlocker quiet(this);
    const QDate selected = selectedDate();
    setSelectedDate(selected == maximumDate() ? selected.addDays(-1) : selected.addDays(1));
    setSelectedDate(selected);
}
