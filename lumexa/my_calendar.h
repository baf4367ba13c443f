#pragma once
// The month calendar of the main window: a red dot on every day with recordings.

#include <QByteArray>
#include <QCalendarWidget>

class MyCalendar : public QCalendarWidget
{
    Q_OBJECT
public:
    explicit MyCalendar(QWidget *parent = nullptr);

    // monthKey "yyyymm"; dayFlags one '0' or '1' per day of that month from day 1.
    void SetMonthRecordDays(const QByteArray &monthKey, const QByteArray &dayFlags);
    QByteArray monthKey() const { return m_monthKey; }
    QByteArray dayFlags() const { return m_dayFlags; }
    // Whether the cell of that date carries the dot.
    bool IsMarked(const QDate &date) const;

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintCell(QPainter *painter, const QRect &rect, const QDate &date) const override;

private:
    void fitWeekdayNames();

    QByteArray m_monthKey;
    QByteArray m_dayFlags;
};
