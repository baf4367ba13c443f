#pragma once
// The player pane of the main window. This is its least form: it keeps the day's
// records, the play range and the clip flag, and draws the day's segments; reading,
// decoding, the control bar and full screen come with the player's own work.

#include "archive_record.h"

#include <QDate>
#include <QList>
#include <QWidget>

class VideoWnd : public QWidget
{
    Q_OBJECT
public:
    explicit VideoWnd(QWidget *parent = nullptr);
    ~VideoWnd() override;

    void StartPlay(long tStartSeekTime, long tEndSeekTime);
    void StopPlay();
    void SetRecords(const QList<ArchiveRecordPtr> &records, const QDate &day);
    void SetClip(bool clip);
    void AdjustLayout();
    void RefreshLanguage();

    bool isPlaying() const { return m_isPlaying; }
    bool isClip() const { return m_isClip; }
    long playStart() const { return m_playStart; }
    long playEnd() const { return m_playEnd; }
    QList<ArchiveRecordPtr> records() const { return m_records; }
    int startCount() const { return m_startCount; }
    int stopCount() const { return m_stopCount; }

signals:
    void sig_StartPlay(long tStartSeekTime, long tEndSeekTime);
    void sig_StopPlay();
    void sig_PausePlay();
    void sig_ResumePlay();
    void sig_PlaySeek(long time);
    void sig_ClipSelectTime(long time1, long time2);
    void sig_RefreshUI();
    void sig_PlayError();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_isPlaying = false;
    bool m_isClip = false;
    long m_playStart = 0;
    long m_playEnd = 0;
    int m_startCount = 0;
    int m_stopCount = 0;
    QDate m_day;
    QList<ArchiveRecordPtr> m_records;
};
