#pragma once
// The month calendar of the playback windows: a red dot on every day of the shown month
// on which the selected device has recordings.

#include <QCalendarWidget>

#include <string>

class MyCalendar : public QCalendarWidget
{
    Q_OBJECT
public:
    explicit MyCalendar(QWidget *parent = nullptr);

    void setCellSize(int width, int height);
    // month "yyyyMM"; one character per day from the 1st, '1' for a day with recordings.
    void setRecordDays(const std::string &month, const std::string &dayFlags);
    void applyCellSize();

    const std::string &recordMonth() const { return m_recordMonth; }
    const std::string &recordDayFlags() const { return m_recordDayFlags; }
    int cellWidth() const { return m_cellWidth; }
    int cellHeight() const { return m_cellHeight; }

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintCell(QPainter *painter, const QRect &rect, const QDate &date) const override;

private:
    void fitWeekdayNames();

    std::string m_recordMonth;
    std::string m_recordDayFlags;
    int m_cellWidth = 40;
    int m_cellHeight = 40;
};
