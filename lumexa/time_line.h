#pragma once
// The 24-hour scale of the player's control bar: the day's segments as bands, the play
// cursor, a tick scale that refines with the wheel zoom, and in clip mode the export band.

#include "archive_record.h"

#include <QDateTime>
#include <QList>
#include <QWidget>

class TimeLine : public QWidget
{
    Q_OBJECT
public:
    explicit TimeLine(QWidget *parent = nullptr);

    void SetDate(const QDateTime &day);
    void SetCurrentTime(long time);
    void SetRecords(const QList<ArchiveRecordPtr> &records);
    void SetClip(bool on);
    void Clear();
    void setCursorColor(QRgb color) { m_cursorColor = color; }

    // Wheel zoom by one notch (positive in, otherwise out) around mouse x.
    void zoomStep(bool in, double wheelX);
    // The pixel of a time and the time of a pixel on the current scale.
    double xOfTime(qint64 t) const;
    qint64 timeOfX(double x) const;

    float zoom() const { return m_zoom; }
    int scaleOffset() const { return m_offset; }
    int scaleWidth() const { return m_scaleWidth; }
    long currentTime() const { return m_currentTime; }
    long clipStart() const { return m_clipStart; }
    long clipEnd() const { return m_clipEnd; }
    bool isClip() const { return m_isClip; }
    QDateTime date() const { return m_day; }
    QList<ArchiveRecordPtr> records() const { return m_records; }
    QRgb cursorColor() const { return m_cursorColor; }
    QString hoverText() const { return m_hoverText; }

    struct Tick
    {
        int x;
        int length;
        QString label;   // empty when the tick carries none
    };
    // The ticks of the scale as painted, left to right.
    QList<Tick> ticks() const;

signals:
    void recordSelected(long time);
    void sig_ClipSelectTime(long time1, long time2);

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    qint64 dayStart() const;
    qint64 dayEnd() const;
    void keepCursorOnScale();
    static bool contains(const ArchiveRecordPtr &r, qint64 t);

    int m_width = 0;
    int m_height = 0;
    int m_offset = 0;
    int m_scaleWidth = 0;
    QRgb m_bgColor = 0xF0F0F0;
    QRgb m_recordColor = 0x0000FF;
    QRgb m_cursorColor = 0xB62716;
    long m_currentTime = 0;
    float m_zoom = 1.0f;
    double m_wheelX = 0;
    double m_lastMouseX = 0;
    mutable double m_cursorX = 16.0;
    long m_selectedTime = 0;
    bool m_leftDragging = false;
    bool m_cursorDragged = false;
    QDateTime m_day = QDateTime::currentDateTime();
    QList<ArchiveRecordPtr> m_records;
    bool m_rightPressed = false;
    long m_clipStart = -1;
    long m_clipEnd = -1;
    bool m_isClip = false;
    QString m_hoverText;
};
