#pragma once
// The status badge along a video pane's upper edge: a blinking record icon with the
// elapsed recording time, a talk icon and a sound icon. Live panes and playback cells
// set it from their record, talk and sound operations.

#include <QWidget>

class QTimer;
namespace Ui { class VideoRecordStatus; }

class VideoRecordStatus : public QWidget
{
    Q_OBJECT
public:
    explicit VideoRecordStatus(QWidget *parent = nullptr);
    ~VideoRecordStatus() override;

    // type 0 all off, 1 manual record (startMs: ms since the epoch, 0 counts from now),
    // 2 sound icon, 3 talk icon; other types change nothing.
    void setStatus(int type, bool on, qint64 startMs = 0);

    // A manual recording whose device went away: the record icon stays lit without
    // blinking and the time gives way to "Waiting for the device"; a record start (type 1
    // on) or any stop ends it.
    void setWaiting(bool waiting);
    bool isWaiting() const { return m_waiting; }

    // While set (and no start time was given) the ticks do not advance the elapsed time;
    // a manual record start clears it.
    void setTimePaused(bool paused) { m_timePaused = paused; }
    bool isTimePaused() const { return m_timePaused; }

    // For a strip shown as a window of its own: it then covers only its shown icons and
    // time, so the picture stays visible around them where no compositor blends windows.
    void setShapedToContent(bool on);

    QString timeText() const;
    bool isRecordIconVisible() const;
    bool isTimeVisible() const;
    bool isTalkVisible() const;
    bool isSoundVisible() const;
    bool isTimerRunning() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onTick();
    void updateShape();

    Ui::VideoRecordStatus *ui;
    qint64 m_startMs = 0;
    qint64 m_ticks = 0;
    bool m_timePaused = false;
    bool m_waiting = false;
    bool m_shaped = false;
    QTimer *m_timer;
};
