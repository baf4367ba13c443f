#include "video_control_widget.h"

#include "audio_player.h"
#include "log_file.h"
#include "program_dir.h"
#include "time_line.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

VideoControlWidget::VideoControlWidget(QWidget *parent) : QWidget(parent), m_parent(parent)
{
    setObjectName(QStringLiteral("VideoControlWidget"));
    resize(400, 300);
    setWindowTitle(tr("VideoControlWidget"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setBrush(QPalette::All, QPalette::Window, QBrush(QColor(235, 235, 235)));
    setPalette(pal);
    m_hideTimer = new QTimer(this);
    connect(m_hideTimer, &QTimer::timeout, this, &VideoControlWidget::OnFullShowTimeout);
    m_isFullScreen = false;
    AudioPlayer::instance()->setIdentity(1);
    m_timeLine = new TimeLine(this);
    m_timeLine->setCursorColor(0xFF0000);
    connect(m_timeLine, &TimeLine::recordSelected, this, &VideoControlWidget::OnTimeLineRecordSelected);
    connect(m_timeLine, &TimeLine::sig_ClipSelectTime, this, &VideoControlWidget::OnTimeLineClipSelectTime);
    m_appDir = ProgramDir();
    m_btnPlay = new QPushButton(this);
    m_btnPlay->setCheckable(true);
    m_btnPlay->setToolTip(tr("Play"));
    showPlayLook(false);
    connect(m_btnPlay, &QPushButton::clicked, this, &VideoControlWidget::OnBtnPlayClicked);
    m_btnFullScreen = new QPushButton(this);
    m_btnFullScreen->setCheckable(true);
    m_btnFullScreen->setToolTip(tr("Full Screen"));
    showFullScreenLook(false);
    connect(m_btnFullScreen, &QPushButton::clicked, this, &VideoControlWidget::OnBtnFullScreenClicked);
    const QRect desk = QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry() : QRect();
    m_desktopWidth = desk.width();
    m_desktopHeight = desk.height();
    LogPrint(DEBUG, "VideoControlWidget:: Video control window initialization completed");
}

QString VideoControlWidget::look(const QString &normal, const QString &hover) const
{
    const QString dir = m_appDir + QStringLiteral("/Skin/Lumexo/");
    return QStringLiteral("QPushButton {border-image:url(") + dir + normal +
           QStringLiteral("); font-size:25px;} QPushButton:hover:pressed {border-image:url(") + dir + hover +
           QStringLiteral(");font-size:25px;} QPushButton:hover:!pressed {border-image:url(") + dir + hover +
           QStringLiteral(");font-size:25px;} ");
}

void VideoControlWidget::showPlayLook(bool playing)
{
    m_btnPlay->setStyleSheet(playing ? look("pause.png", "pauseA.png") : look("play.png", "playA.png"));
}

void VideoControlWidget::showFullScreenLook(bool full)
{
    m_btnFullScreen->setStyleSheet(full ? look("exit_full_screen.png", "exit_full_screenA.png")
                                        : look("full_screen.png", "full_screenA.png"));
}

void VideoControlWidget::SetPlayButtonStatus(bool playing)
{
    m_btnPlay->setChecked(playing);
    m_btnPlay->setToolTip(playing ? tr("Pause") : tr("Play"));
    showPlayLook(playing);
    update();
    LogPrint(DEBUG, "VideoControlWidget:: SetPlayButtonStatus(), value = %d", int(playing));
}

void VideoControlWidget::SetFullScreenValue(bool value)
{
    LogPrint(DEBUG, "VideoControlWidget:: SetFullScreenValue(), value = %d", int(value));
    m_isFullScreen = value;
    m_btnFullScreen->setChecked(value);
    m_btnFullScreen->setToolTip(value ? tr("Exit Full Screen") : tr("Full Screen"));
    showFullScreenLook(value);
    update();
}

void VideoControlWidget::OnBtnPlayClicked(bool checked)
{
    if (checked)
        emit sig_ResumePlay();
    else
        emit sig_PausePlay();
}

void VideoControlWidget::OnBtnFullScreenClicked(bool checked)
{
    emit sig_FullScreen(checked);
    m_btnFullScreen->setChecked(checked);
    m_btnFullScreen->setToolTip(checked ? tr("Exit Full Screen") : tr("Full Screen"));
    showFullScreenLook(checked);
    update();
}

void VideoControlWidget::OnTimeLineRecordSelected(long time)
{
    emit sig_PlaySeek(time);
}

void VideoControlWidget::OnTimeLineClipSelectTime(long time1, long time2)
{
    emit sig_ClipSelectTime(time1, time2);
}

void VideoControlWidget::OnFullShowTimeout()
{
    m_hideTimer->stop();
    if (m_isFullScreen)
        hide();
}

void VideoControlWidget::SetRecords(const QList<ArchiveRecordPtr> &records, const QDate &day)
{
    LogPrint(DEBUG, "VideoControlWidget:: SetRecords()");
    const QDateTime midnight(day, QTime(0, 0, 0, 0));
    m_timeLine->SetDate(midnight);
    m_timeLine->SetCurrentTime(long(midnight.toSecsSinceEpoch()));
    m_timeLine->SetRecords(records);
}

void VideoControlWidget::SetCurrentTime(long time)
{
    m_timeLine->SetCurrentTime(time);
}

void VideoControlWidget::SetClip(bool clip)
{
    m_timeLine->SetClip(clip);
}

void VideoControlWidget::Clear()
{
    LogPrint(DEBUG, "VideoControlWidget:: Clear()");
    m_timeLine->Clear();
}

void VideoControlWidget::AdjustLayout()
{
    const int W = width(), H = height();
    const int b = m_desktopWidth / 128 > 15 ? 2 * (m_desktopWidth / 128) : 30;
    const int c = (H - b) / 2;
    m_btnPlay->setGeometry(5, c, b, b);
    m_btnPlay->setIconSize(QSize(b, b));
    m_btnFullScreen->setGeometry(W - b - 5, c, b, b);
    m_btnFullScreen->setIconSize(QSize(b, b));
    m_timeLine->setGeometry(b + 10, c, W - 2 * b - 20, b);
    update();
}

void VideoControlWidget::RefreshLanguage()
{
    setWindowTitle(tr("VideoControlWidget"));
    m_btnPlay->setToolTip(m_btnPlay->isChecked() ? tr("Pause") : tr("Play"));
    m_btnFullScreen->setToolTip(m_btnFullScreen->isChecked() ? tr("Exit Full Screen") : tr("Full Screen"));
}

void VideoControlWidget::enterEvent(QEvent *e)
{
    if (m_isFullScreen)
        show();
    QWidget::enterEvent(e);
}

void VideoControlWidget::leaveEvent(QEvent *e)
{
    if (m_isFullScreen)
        m_hideTimer->start(2000);
    QWidget::leaveEvent(e);
}
