#include "video_wnd.h"

#include "audio_player.h"
#include "log_file.h"
#include "my_event.h"
#include "play_thread_work_func.h"
#include "time_line.h"
#include "video_control_widget.h"
#include "video_widget_rgb.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <cmath>

VideoWnd::VideoWnd(QWidget *parent) : QWidget(parent), m_parent(parent)
{
    setObjectName(QStringLiteral("VideoWnd"));
    resize(650, 410);
    setWindowTitle(tr("VideoWnd"));
    PlayThreadWorkFunc::SetVideoWnd(this);
    m_isFullScreen = false;
    m_isPlaying = false;

    m_videoWidget = new VideoWidget_RGB(this);
    connect(m_videoWidget, &VideoWidget_RGB::sig_mouseMove, this, &VideoWnd::OnRenderMouseMove);
    connect(m_videoWidget, &VideoWidget_RGB::sig_fullScreen, this, &VideoWnd::OnFullScreen);

    m_controlWidget = new VideoControlWidget(this);
    connect(m_controlWidget, &VideoControlWidget::sig_PausePlay, this, &VideoWnd::OnPausePlay);
    connect(m_controlWidget, &VideoControlWidget::sig_ResumePlay, this, &VideoWnd::OnResumePlay);
    connect(m_controlWidget, &VideoControlWidget::sig_FullScreen, this, &VideoWnd::OnFullScreen);
    connect(m_controlWidget, &VideoControlWidget::sig_PlaySeek, this, &VideoWnd::OnPlaySeek);
    connect(m_controlWidget, &VideoControlWidget::sig_ClipSelectTime, this, &VideoWnd::OnClipSelectTime);

    m_playThread = new QThread(this);
    m_worker = new PlayThreadWorkFunc;
    m_worker->moveToThread(m_playThread);
    connect(this, &VideoWnd::sig_StartPlay, m_worker, &PlayThreadWorkFunc::OnStartPlay, Qt::QueuedConnection);
    // Stopping waits for the worker, so that no reader, port or callback outlives it.
    connect(this, &VideoWnd::sig_StopPlay, m_worker, &PlayThreadWorkFunc::OnStopPlay, Qt::BlockingQueuedConnection);
    connect(this, &VideoWnd::sig_PausePlay, m_worker, &PlayThreadWorkFunc::OnPausePlay, Qt::QueuedConnection);
    connect(this, &VideoWnd::sig_ResumePlay, m_worker, &PlayThreadWorkFunc::OnResumePlay, Qt::QueuedConnection);
    connect(this, &VideoWnd::sig_PlaySeek, m_worker, &PlayThreadWorkFunc::OnPlaySeek, Qt::QueuedConnection);
    m_playThread->start();

    m_playEndTimer = new QTimer(this);
    connect(m_playEndTimer, &QTimer::timeout, this, &VideoWnd::OnPlayEndTimeout);
    m_fullShowTimer = new QTimer(this);
    connect(m_fullShowTimer, &QTimer::timeout, this, &VideoWnd::OnFullShowTimeout);
    LogPrint(DEBUG, "VideoWnd:: The video playback window is initialized");
}

VideoWnd::~VideoWnd()
{
    // The worker is stopped and its thread ended before either goes.
    if (m_playThread->isRunning()) {
        emit sig_StopPlay();
        m_playThread->quit();
        m_playThread->wait();
    }
    delete m_worker;
    m_worker = nullptr;
    PlayThreadWorkFunc::SetVideoWnd(nullptr);
}

void VideoWnd::StartPlay(long tStartSeekTime, long tEndSeekTime)
{
    LogPrint(DEBUG, "VideoWnd:: StartPlay() Enter");
    m_playStart = tStartSeekTime;
    m_playEnd = tEndSeekTime;
    ++m_startCount;
    m_playEndTimer->stop();
    m_videoWidget->SetStop(false);
    emit sig_StartPlay(tStartSeekTime, tEndSeekTime);
    m_controlWidget->SetCurrentTime(tStartSeekTime);
    m_controlWidget->SetPlayButtonStatus(true);
    m_isPlaying = true;
    QThread::msleep(50);
    LogPrint(DEBUG, "VideoWnd:: StartPlay() Exit");
}

void VideoWnd::StopPlay()
{
    LogPrint(DEBUG, "VideoWnd:: StopPlay() Enter");
    ++m_stopCount;
    m_playEndTimer->stop();
    m_videoWidget->SetStop(true);
    m_videoWidget->Clear();
    m_controlWidget->Clear();
    m_controlWidget->SetPlayButtonStatus(false);
    if (m_playThread->isRunning())
        emit sig_StopPlay();
    m_isPlaying = false;
    // Frames decoded before the stop may still have been packed; the picture stays blank.
    m_videoWidget->Clear();
    LogPrint(DEBUG, "VideoWnd:: StopPlay() Exit");
}

void VideoWnd::SetRecords(const QList<ArchiveRecordPtr> &records, const QDate &day)
{
    m_records = records;
    m_day = day;
    m_controlWidget->SetRecords(records, day);
}

void VideoWnd::SetClip(bool clip)
{
    m_isClip = clip;
    m_controlWidget->timeLine()->SetClip(clip);
}

void VideoWnd::RefreshLanguage()
{
    setWindowTitle(tr("VideoWnd"));
    m_controlWidget->RefreshLanguage();
}

void VideoWnd::OnRenderMousePress(QMouseEvent *)
{
    LogPrint(DEBUG, "VideoWnd:: OnRenderMousePress() Enter");
    LogPrint(DEBUG, "VideoWnd:: OnRenderMousePress() Exit");
}

void VideoWnd::OnMouseSignalClicked()
{
    LogPrint(DEBUG, "VideoWnd:: OnMouseSignalClicked() Enter");
    LogPrint(DEBUG, "VideoWnd:: OnMouseSignalClicked() Exit");
}

void VideoWnd::OnRenderMouseMove()
{
    if (!m_isFullScreen)
        return;
    m_controlWidget->show();
    m_fullShowTimer->start(2000);
}

void VideoWnd::OnFullShowTimeout()
{
    m_fullShowTimer->stop();
    if (m_isFullScreen)
        m_controlWidget->hide();
}

void VideoWnd::OnClipSelectTime(long time1, long time2)
{
    emit sig_ClipSelectTime(time1, time2);
}

void VideoWnd::OnPausePlay()
{
    LogPrint(DEBUG, "VideoWnd:: OnPausePlay() Enter");
    m_controlWidget->SetPlayButtonStatus(false);
    if (m_isPlaying)
        PausePlay();
    LogPrint(DEBUG, "VideoWnd:: OnPausePlay() Exit");
}

void VideoWnd::PausePlay()
{
    LogPrint(DEBUG, "VideoWnd:: PausePlay()");
    m_videoWidget->SetStop(true);
    emit sig_PausePlay();
}

void VideoWnd::OnResumePlay()
{
    LogPrint(DEBUG, "VideoWnd:: OnResumePlay() Enter");
    if (m_isPlaying) {
        m_controlWidget->SetPlayButtonStatus(true);
        ResumePlay();
        m_videoWidget->SetStop(false);
    } else {
        m_controlWidget->SetPlayButtonStatus(false);
    }
    LogPrint(DEBUG, "VideoWnd:: OnResumePlay() Exit");
}

void VideoWnd::ResumePlay()
{
    LogPrint(DEBUG, "VideoWnd:: ResumePlay()");
    emit sig_ResumePlay();
}

void VideoWnd::OnPlaySeek(long time)
{
    LogPrint(DEBUG, "VideoWnd:: PlaySeek(), time = %ld", time);
    m_playEndTimer->stop();
    emit sig_PlaySeek(time);
    m_videoWidget->SetStop(false);
    m_controlWidget->SetPlayButtonStatus(true);
    OnResumePlay();
}

void VideoWnd::customEvent(QEvent *event)
{
    auto *e = static_cast<MyEvent *>(event);
    switch (int(event->type())) {
    case 1002:
        LogPrint(DEBUG, "VideoWnd:: customEvent(), play end");
        m_playEndTimer->start(300);
        break;
    case 1004:
        LogPrint(ERROR, "VideoWnd:: customEvent(), play error");
        // A reader that could not be made leaves nothing playing.
        if (e->m_value2 == -1)
            m_isPlaying = false;
        m_playEndTimer->start(300);
        emit sig_PlayError();
        break;
    default:
        QWidget::customEvent(event);
    }
}

void VideoWnd::OnPlayEndTimeout()
{
    LogPrint(DEBUG, "VideoWnd:: OnPlayEndTimeout()");
    m_playEndTimer->stop();
    m_videoWidget->SetStop(true);
    m_videoWidget->Clear();
    m_controlWidget->SetPlayButtonStatus(false);
    AudioPlayer::instance()->pausePlay(true);
}

void VideoWnd::SetFullScreenValue(bool value)
{
    LogPrint(DEBUG, "VideoWnd:: SetFullScreenValue(), value = %d", int(value));
    m_isFullScreen = value;
    m_videoWidget->SetFullScreen(value);
    m_controlWidget->SetFullScreenValue(value);
}

void VideoWnd::OnFullScreen(bool value)
{
    LogPrint(DEBUG, "VideoWnd:: OnFullScreen(), value = %d", int(value));
    if (value) {
        QRect area;
        const QPoint cursor = QCursor::pos();
        for (QScreen *s : QGuiApplication::screens()) {
            area = s->availableGeometry();
            if (s->geometry().contains(cursor))
                break;
        }
        setGeometry(area);
        setWindowFlags(Qt::Window);
        showFullScreen();
        SetFullScreenValue(true);
    } else {
        setWindowFlags(Qt::SubWindow);
        showNormal();
        SetFullScreenValue(false);
    }
    RefreshUI();
}

void VideoWnd::RefreshUI()
{
    LogPrint(DEBUG, "VideoWnd:: RefreshUI(), m_isFullScreen = %d", int(m_isFullScreen));
    if (!m_isFullScreen) {
        m_controlWidget->show();
        emit sig_RefreshUI();
        return;
    }
    const int W = width(), H = height();
    m_videoWidget->setGeometry(0, 0, W, H);
    m_videoWidget->show();
    m_videoWidget->setFocus();
    const int w = m_controlWidget->width(), h = m_controlWidget->height();
    m_controlWidget->move((W - w) / 2, H - h);
    m_controlWidget->show();
    m_controlWidget->raise();
    m_fullShowTimer->start(2000);
    update();
}

void VideoWnd::AdjustLayout()
{
    const int W = width(), H = height();
    if (float(double(W) / double(H)) > 1.6f) {
        const int c = int(std::trunc(H / 10.0 * 16));
        const int x0 = (W - c) / 2;
        const int barTop = H - int(std::trunc(H / 10.0));
        m_controlWidget->setGeometry(x0, barTop, c, H - barTop);
        m_videoWidget->setGeometry(x0, 0, c, int(std::trunc(0.9 * H)));
    } else {
        const int barTop = H - int(std::trunc(W / 16.0));
        m_controlWidget->setGeometry(0, barTop, W, H - barTop);
        const int top = int(std::trunc((H - 0.625 * W) / 2));
        m_videoWidget->setGeometry(0, top, W, int(std::trunc(0.5625 * W)));
    }
    m_controlWidget->AdjustLayout();
    m_videoWidget->setFocus(Qt::OtherFocusReason);
    update();
}

void VideoWnd::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
}
