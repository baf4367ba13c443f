#pragma once
// The 24-hour strip under the playback cells: a device's segments of one day in their
// colours, a scale that zooms up to 240 times around the cursor, and the play-time marker.
// A click or drag chooses where replay continues (recordSelected).

#include "archive_record.h"

#include <QDateTime>
#include <QList>
#include <QWidget>

#include <cstdint>
#include <vector>

class QTimer;

class TimeLine : public QWidget
{
    Q_OBJECT
public:
    explicit TimeLine(QWidget *parent = nullptr);
    // Where the playback cells present their pictures on raster children (GL drawing in
    // software): the strip becomes a native window of its own, flushed alone as a copy of its
    // area. In a window of GL cells each move of the marker composed the whole window (40 to
    // 70 ms of a software rasteriser's CPU, once or twice a second while a cell plays).
    void presentOnOwnWindowIfCellsDo();

    static constexpr float kMaxZoom = 240.0f;
    static constexpr int kHoldMs = 2000;

    void setRecords(const QList<ArchiveRecordPtr> &records);
    void clearRecords();
    void setDate(int64_t ms);
    // Repaints only when the marker moves (it waits kHoldMs after each move).
    void setCurrentTime(int64_t ms);
    int64_t currentTime() const { return m_currentTime; }
    // After each change of the play time: a time in a gap moves on to the next segment.
    void followPlayTime(int64_t t);
    void selectRecordAt(int64_t t);
    ArchiveRecordPtr nextRecord(int index) const;
    ArchiveRecordPtr prevRecord(int index) const;
    ArchiveRecordPtr firstRecord() const;
    int64_t latestRecordEnd() const;
    void setMarkerColor(uint32_t rgb) { m_markerColor = rgb; update(); }

    // Geometry of the drawn day, for the windows and tests.
    int64_t dayStart() const;
    int64_t dayEnd() const;
    int timeToX(int64_t t) const;
    int64_t xToTime(int x) const;
    float zoom() const { return m_zoom; }
    int offset() const { return m_offset; }
    int scaledWidth() const { return m_scaledWidth; }
    int markerX() const { return m_markerX; }
    uint32_t markerColor() const { return m_markerColor; }
    const std::vector<ArchiveRecordPtr> &records() const { return m_records; }

    // One row of the scale table, chosen by the zoom level.
    struct ScaleRow {
        int ticksPerHour;
        int major;
        int medium;
        int labelEvery;
        int minutesPerLabel;
    };
    static ScaleRow scaleRow(float zoom);
    // The scale as painted: each tick's x and length, and each drawn label's text and x.
    struct Tick {
        int x;
        int length;
    };
    struct Label {
        QString text;
        int x;   // the tick's x; the text is centred on it
    };
    void scaleLayout(std::vector<Tick> *ticks, std::vector<Label> *labels) const;

signals:
    void recordSelected(ArchiveRecordPtr record, int index, int64_t time);
    void recordNotFound();
    void dateChanged(int64_t time);
    void timestampOverAllRecord();

public slots:
    void onTimeout1();
    void onTimeout2();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    double margin() const { return 16.0 * m_marginFactor; }
    double spanX0() const { return m_offset + margin(); }
    double spanX1() const { return m_offset + m_scaledWidth - margin(); }
    void zoomStep(bool in);
    void repaintIfMarkerMoves();
    void keepMarkerInside();
    int indexContaining(int64_t t) const;
    int indexOfNextStart(int64_t t) const;

    int m_width = 0;
    int m_height = 0;
    int m_offset = 0;
    int m_scaledWidth = 0;
    uint32_t m_backgroundColor = 0xF0F0F0;
    uint32_t m_recordColor = 0x0000FF;
    uint32_t m_markerColor = 0xB62716;
    int64_t m_currentTime = 0;
    float m_zoom = 1.0f;
    float m_marginFactor = 1.0f;
    int m_wheelX = 0;
    int m_lastDragX = 0;
    int m_markerX = 16;
    int64_t m_heldTime = 0;
    bool m_pressed = false;
    bool m_dragged = false;
    bool m_clickHold = false;
    bool m_changeHold = false;
    QDateTime m_date;
    QTimer *m_clickTimer = nullptr;
    QTimer *m_changeTimer = nullptr;
    std::vector<ArchiveRecordPtr> m_records;
};
