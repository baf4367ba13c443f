#pragma once
// The player pane of the main window: the picture, the control bar with the time line,
// and the play thread that reads the chosen range from the card and decodes it. It can
// go full screen on the screen under the cursor.

#include "archive_record.h"

#include <QDate>
#include <QList>
#include <QWidget>

class QThread;
class QTimer;
class PlayThreadWorkFunc;
class VideoControlWidget;
class VideoWidget_RGB;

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

    VideoWidget_RGB *videoWidget() const { return m_videoWidget; }
    VideoControlWidget *controlWidget() const { return m_controlWidget; }
    PlayThreadWorkFunc *worker() const { return m_worker; }
    QThread *playThread() const { return m_playThread; }
    bool isFullScreenMode() const { return m_isFullScreen; }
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

public slots:
    void OnRenderMousePress(QMouseEvent *e);
    void OnMouseSignalClicked();
    void OnRenderMouseMove();
    void OnFullScreen(bool value);
    void OnPlayEndTimeout();
    void OnPausePlay();
    void OnResumePlay();
    void OnPlaySeek(long time);
    void OnFullShowTimeout();
    void OnClipSelectTime(long time1, long time2);

protected:
    void customEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void PausePlay();
    void ResumePlay();
    void RefreshUI();
    void SetFullScreenValue(bool value);

    QWidget *m_parent;
    VideoWidget_RGB *m_videoWidget = nullptr;
    VideoControlWidget *m_controlWidget = nullptr;
    QThread *m_playThread = nullptr;
    PlayThreadWorkFunc *m_worker = nullptr;
    QTimer *m_playEndTimer = nullptr;
    QTimer *m_fullShowTimer = nullptr;
    bool m_isFullScreen = false;
    bool m_isPlaying = false;
    bool m_isClip = false;
    long m_playStart = 0;
    long m_playEnd = 0;
    int m_startCount = 0;
    int m_stopCount = 0;
    QDate m_day;
    QList<ArchiveRecordPtr> m_records;
};
