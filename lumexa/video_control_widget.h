#pragma once
// The strip under the player's picture: play/pause, full screen and the time line. It
// only turns clicks into signals; the player window sets the buttons' state.

#include "archive_record.h"

#include <QDate>
#include <QList>
#include <QWidget>

class QPushButton;
class QTimer;
class TimeLine;

class VideoControlWidget : public QWidget
{
    Q_OBJECT
public:
    explicit VideoControlWidget(QWidget *parent = nullptr);

    void SetPlayButtonStatus(bool playing);
    void SetFullScreenValue(bool value);
    void SetRecords(const QList<ArchiveRecordPtr> &records, const QDate &day);
    void SetCurrentTime(long time);
    void SetClip(bool clip);
    void Clear();
    void AdjustLayout();
    void RefreshLanguage();

    TimeLine *timeLine() const { return m_timeLine; }
    QPushButton *playButton() const { return m_btnPlay; }
    QPushButton *fullScreenButton() const { return m_btnFullScreen; }
    bool isFullScreen() const { return m_isFullScreen; }
    QTimer *hideTimer() const { return m_hideTimer; }
    // Desktop width used for the button size; read once at construction.
    void setDesktopWidth(int width) { m_desktopWidth = width; }

signals:
    void sig_PausePlay();
    void sig_ResumePlay();
    void sig_FullScreen(bool value);
    void sig_PlaySeek(long tStartSeekTime);
    void sig_ClipSelectTime(long time1, long time2);

public slots:
    void OnBtnPlayClicked(bool checked);
    void OnBtnFullScreenClicked(bool checked);
    void OnTimeLineRecordSelected(long time);
    void OnTimeLineClipSelectTime(long time1, long time2);
    void OnFullShowTimeout();

protected:
    void enterEvent(QEvent *e) override;
    void leaveEvent(QEvent *e) override;

private:
    QString look(const QString &normal, const QString &hover) const;
    void showPlayLook(bool playing);
    void showFullScreenLook(bool full);

    QWidget *m_parent;
    QPushButton *m_btnPlay = nullptr;
    QPushButton *m_btnFullScreen = nullptr;
    TimeLine *m_timeLine = nullptr;
    QTimer *m_hideTimer = nullptr;
    bool m_isFullScreen = false;
    int m_desktopWidth = 0;
    int m_desktopHeight = 0;
    QString m_appDir;
};
