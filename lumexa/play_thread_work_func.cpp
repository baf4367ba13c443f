#include "play_thread_work_func.h"

#include "audio_player.h"
#include "log_file.h"
#include "lumexa.h"
#include "movira.h"
#include "my_event.h"
#include "play_clock.h"
#include "torvane.h"
#include "video_control_widget.h"
#include "video_widget_rgb.h"
#include "video_wnd.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace {
// One player in the process. The reader's callback is the only writer while a stream
// runs; OnStopPlay resets it once that callback can no longer run.
int s_playPort = 0;
bool s_isPortOpen = false;
int s_lastVideoFrameType = 0;
std::atomic<int> s_lastDecodedTime{0};
std::atomic<VideoWnd *> s_videoWnd{nullptr};

// Pacing: the frames of the played lens go out when the clock says they are due. The
// worker's slots ask for a new start of the clock (start, seek, resume) and wake a
// callback that is waiting, so a stop or seek never waits out a long frame spacing.
PlayClock s_clock;
int64_t s_lastFrameNo[2] = {-1, -1};   // video, audio: the last frame number handed on
std::atomic<bool> s_restartClock{true};
std::mutex s_waitMutex;
std::condition_variable s_waitWake;
unsigned s_wakeCount = 0;   // under s_waitMutex

int64_t monotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch()).count();
}

void wakeWaitingFrame(bool restartClock)
{
    if (restartClock)
        s_restartClock = true;
    {
        std::lock_guard<std::mutex> lock(s_waitMutex);
        ++s_wakeCount;
    }
    s_waitWake.notify_all();
}

// Waits until the frame is due, or until a slot wakes the wait.
void waitUntilDue(const QL_FrameInfo *f, bool video)
{
    if (s_restartClock.exchange(false)) {
        s_clock.Restart();
        s_lastFrameNo[0] = s_lastFrameNo[1] = -1;
    }
    int64_t &last = s_lastFrameNo[video ? 0 : 1];
    const bool continuous = last >= 0 && int64_t(f->iFrameNo) == last + 1;
    last = f->iFrameNo;
    const int64_t wait = s_clock.Wait(f->llTimeStamp, continuous, monotonicMs());
    if (wait <= 0)
        return;
    std::unique_lock<std::mutex> lock(s_waitMutex);
    const unsigned count = s_wakeCount;
    s_waitWake.wait_for(lock, std::chrono::milliseconds(wait), [count] { return s_wakeCount != count; });
}

void postToWindow(int type, int value2 = 0)
{
    if (VideoWnd *w = s_videoWnd.load())
        QCoreApplication::postEvent(w, new MyEvent(type, 0, value2));
}

void closePort()
{
    MVR_Stop(s_playPort);
    MVR_SetDecCallBack(s_playPort, nullptr, nullptr);
    MVR_FreePort(s_playPort);
    s_playPort = 0;
    s_isPortOpen = false;
}

void openPort(int frameType)
{
    LogPrint(DEBUG, "PlayThreadWorkFunc:: PlayCallBackFunc() Initialize playback parameters");
    TV_VideoParams video;
    std::memset(&video, 0, sizeof video);
    std::strcpy(video.szCodec, frameType == QL_FRAME_H265 ? "H265" : "H264");
    video.iWidth = 2304;
    video.iHeight = 1296;
    video.iReserved = 8;
    video.iFrameRate = 15;
    video.iBitRate = 2000;
    TV_AudioParams audio;
    std::memset(&audio, 0, sizeof audio);
    std::strcpy(audio.szCodec, "G711U");
    audio.iSampleRate = 8000;
    audio.iBitsPerSample = 16;
    audio.iChannels = 1;
    audio.iReserved = 20;
    audio.iBitRate = 64000;

    s_playPort = MVR_GetPort();
    int ret = MVR_OpenStream(s_playPort, &video, int(sizeof video), MVR_STREAM_VIDEO, MVR_OPEN_STREAM_DEFAULT);
    if (ret != 0)
        LogPrint(ERROR, "PlayThreadWorkFunc:: PlayCallBackFunc() MVR_OpenStream video failed, ret = %d, lPlayPort = %d",
                 ret, s_playPort);
    AudioPlayer *player = AudioPlayer::instance();
    player->setFormat(8000, 16, 1);
    emit player->startPlay(1);
    ret = MVR_OpenStream(s_playPort, &audio, int(sizeof audio), MVR_STREAM_AUDIO, MVR_OPEN_STREAM_DEFAULT);
    if (ret != 0)
        LogPrint(ERROR, "PlayThreadWorkFunc:: PlayCallBackFunc() MVR_OpenStream audio failed, ret = %d, lPlayPort = %d",
                 ret, s_playPort);
    MVR_SetDecCallBack(s_playPort, &PlayThreadWorkFunc::DecDataCallBackFunc, nullptr);
    MVR_SetStreamPlayMode(s_playPort, STREAM_PLAY_MODE_REAL_TIME);
    MVR_Play(s_playPort, nullptr);
    s_isPortOpen = true;
    s_lastVideoFrameType = frameType;
}
} // namespace

PlayThreadWorkFunc::PlayThreadWorkFunc(QObject *parent) : QObject(parent) {}

PlayThreadWorkFunc::~PlayThreadWorkFunc()
{
    if (m_playHandle)
        OnStopPlay();
}

void PlayThreadWorkFunc::SetVideoWnd(VideoWnd *wnd)
{
    s_videoWnd = wnd;
}

int PlayThreadWorkFunc::PlayPort()
{
    return s_playPort;
}

bool PlayThreadWorkFunc::IsPortOpen()
{
    return s_isPortOpen;
}

int PlayThreadWorkFunc::LastVideoFrameType()
{
    return s_lastVideoFrameType;
}

bool PlayThreadWorkFunc::CreatePlayHandle(long start, long end)
{
    LogPrint(DEBUG, "PlayThreadWorkFunc:: CreatePlayHandle() Enter");
    m_playHandle = QL_CreateDataPopper(time_t(start), time_t(end), -1, &PlayThreadWorkFunc::PlayCallBackFunc);
    if (!m_playHandle) {
        LogPrint(ERROR, "PlayThreadWorkFunc:: CreatePlayHandle() Exit, handle creation failed");
        return false;
    }
    m_start = int32_t(start);
    m_end = int32_t(end);
    LogPrint(DEBUG, "PlayThreadWorkFunc:: CreatePlayHandle() Exit");
    return true;
}

void PlayThreadWorkFunc::ReleasePlayHandle()
{
    LogPrint(DEBUG, "PlayThreadWorkFunc:: ReleasePlayHandle() Enter");
    if (m_playHandle) {
        QL_DestroyDataPopper(m_playHandle);
        m_playHandle = nullptr;
    }
    LogPrint(DEBUG, "PlayThreadWorkFunc:: ReleasePlayHandle() Exit");
}

void PlayThreadWorkFunc::OnStartPlay(long tStartSeekTime, long tEndSeekTime)
{
    LogPrint(DEBUG, "PlayThreadWorkFunc:: OnStartPlay() Enter");
    if (m_playHandle)
        OnStopPlay();
    if (!CreatePlayHandle(tStartSeekTime, tEndSeekTime)) {
        LogPrint(ERROR, "PlayThreadWorkFunc:: OnStartPlay() Exit, ret = %d", -1);
        // The window reports the failure and leaves its playing state.
        postToWindow(1004, -1);
        return;
    }
    OnPlaySeek(tStartSeekTime);
    LogPrint(DEBUG, "PlayThreadWorkFunc:: OnStartPlay() Exit");
}

void PlayThreadWorkFunc::OnPlaySeek(long time)
{
    LogPrint(DEBUG, "PlayThreadWorkFunc:: OnPlaySeek() Enter");
    if (!m_playHandle) {
        LogPrint(ERROR, "PlayThreadWorkFunc:: OnPlaySeek() Exit, m_playHandle = NULL");
        return;
    }
    AudioPlayer::instance()->pausePlay(false);
    QThread::msleep(10);
    wakeWaitingFrame(false);
    QL_SeekDataPopper(m_playHandle, time_t(time));
    wakeWaitingFrame(true);
    LogPrint(DEBUG, "PlayThreadWorkFunc:: OnPlaySeek() Exit");
}

void PlayThreadWorkFunc::OnPausePlay()
{
    LogPrint(DEBUG, "PlayThreadWorkFunc:: OnPausePlay() Enter");
    if (!m_playHandle) {
        LogPrint(ERROR, "PlayThreadWorkFunc:: OnPausePlay() Exit, m_playHandle is NULL");
        return;
    }
    QL_PauseDataPopper(m_playHandle);
    wakeWaitingFrame(false);
    AudioPlayer::instance()->pausePlay(true);
    LogPrint(DEBUG, "PlayThreadWorkFunc:: OnPausePlay() Exit");
}

void PlayThreadWorkFunc::OnResumePlay()
{
    LogPrint(DEBUG, "PlayThreadWorkFunc:: OnResumePlay() Enter");
    if (!m_playHandle) {
        LogPrint(ERROR, "PlayThreadWorkFunc:: OnResumePlay() Exit, m_playHandle = NULL");
        return;
    }
    wakeWaitingFrame(true);
    QL_ResumeDataPopper(m_playHandle);
    AudioPlayer::instance()->pausePlay(false);
    LogPrint(DEBUG, "PlayThreadWorkFunc:: OnResumePlay() Exit");
}

void PlayThreadWorkFunc::OnStopPlay()
{
    LogPrint(DEBUG, "PlayThreadWorkFunc:: OnStopPlay() Enter");
    // The reader goes first: its destruction waits for a running frame callback, which
    // may still feed or even reopen the port.
    wakeWaitingFrame(true);
    ReleasePlayHandle();
    if (s_playPort != 0) {
        MVR_SetDecCallBack(s_playPort, nullptr, nullptr);
        MVR_Stop(s_playPort);
        MVR_FreePort(s_playPort);
    }
    s_playPort = 0;
    s_isPortOpen = false;
    s_lastVideoFrameType = 0;
    s_lastDecodedTime = 0;
    s_restartClock = true;
    AudioPlayer::instance()->stopPlay(1);
    LogPrint(DEBUG, "PlayThreadWorkFunc:: OnStopPlay() Exit");
}

int PlayThreadWorkFunc::PlayCallBackFunc(hDataPopper handle, const QL_FrameInfo *pFrameInfo, int status)
{
    if (!handle) {
        LogPrint(ERROR, "PlayThreadWorkFunc:: PlayCallBackFunc() Exit, hDataPopper is NULL");
        return 0;
    }
    if (status == QL_FRAME_END) {
        postToWindow(1002);
        return 0;
    }
    if (status != QL_FRAME_OK || !pFrameInfo) {
        postToWindow(1004);
        return 0;
    }
    const QL_FrameInfo *f = pFrameInfo;
    LogPrint(ALLLOG, "PlayThreadWorkFunc:: PlayCallBackFunc() , [ iFrameChnid=%d, iFrameType=%d, iFrameNo=%d, iShowTime=%ld]",
             int(f->iFrameChnid), int(f->iFrameType), int(f->iFrameNo), long(f->iShowTime));
    if (int(f->iFrameChnid) != g_curChannel)
        return 0;
    const bool video = f->iFrameType == QL_FRAME_H264 || f->iFrameType == QL_FRAME_H265;
    if (video && s_isPortOpen && (s_lastVideoFrameType == QL_FRAME_H264 || s_lastVideoFrameType == QL_FRAME_H265) &&
        int(f->iFrameType) != s_lastVideoFrameType) {
        LogPrint(DEBUG, "PlayThreadWorkFunc:: PlayCallBackFunc() video codec changed from %d to %d",
                 s_lastVideoFrameType, int(f->iFrameType));
        closePort();
    }
    if (!s_isPortOpen) {
        if (!video)
            return 0;
        openPort(f->iFrameType);
    }
    // a frame of the stream is handed on when it is due
    if (video || f->iFrameType == QL_FRAME_G711U)
        waitUntilDue(f, video);
    const char *data = reinterpret_cast<const char *>(f->pFrameData);
    if (video) {
        const int key = (f->iFrameType == QL_FRAME_H264 && f->iFrameSubType == 1) ||
                                (f->iFrameType == QL_FRAME_H265 && (f->iFrameSubType == 1 || f->iFrameSubType == 2))
                            ? 1
                            : 0;
        const int ret = MVR_InputVideoData(s_playPort, data, int(f->iFrameLen), key, f->iShowTime);
        if (ret != 0)
            LogPrint(ERROR, "PlayThreadWorkFunc:: PlayCallBackFunc() MVR_InputVideoData failed, ret = %d, lPlayPort = %d",
                     ret, s_playPort);
    } else if (f->iFrameType == QL_FRAME_G711U) {
        const int ret = MVR_InputAudioData(s_playPort, data, int(f->iFrameLen), f->iShowTime);
        if (ret != 0)
            LogPrint(ERROR, "PlayThreadWorkFunc:: PlayCallBackFunc() MVR_InputAudioData failed, ret = %d, lPlayPort = %d",
                     ret, s_playPort);
    } else {
        LogPrint(ERROR, "PlayThreadWorkFunc:: PlayCallBackFunc() Not supported in other cases, pFrameInfo->iFrameType = %d",
                 int(f->iFrameType));
    }
    return 0;
}

int PlayThreadWorkFunc::DecDataCallBackFunc(int, FRAME_INFO *pFrameInfo, void *)
{
    if (!pFrameInfo) {
        LogPrint(ERROR, "PlayThreadWorkFunc:: DecDataCallBackFunc() Exit, pFrameInfo is NULL");
        return 0;
    }
    if (!pFrameInfo->pData[0]) {
        LogPrint(ERROR, "PlayThreadWorkFunc:: DecDataCallBackFunc() Exit, pFrameInfo->data[0] is NULL");
        return 0;
    }
    VideoWnd *wnd = s_videoWnd.load();
    if (pFrameInfo->nType != MVR_FRAME_AUDIO) {
        if (!wnd)
            return 0;
        const int *L = pFrameInfo->nLinesize;
        const bool nv12 = L[0] > 0 && L[1] > 0 && L[2] == 0;
        wnd->videoWidget()->InputFrame(pFrameInfo, nv12 ? 0 : 1);
        const int t = pFrameInfo->nStamp;
        if (t != s_lastDecodedTime.exchange(t)) {
            QPointer<VideoControlWidget> bar = wnd->controlWidget();
            QMetaObject::invokeMethod(bar, [bar, t] {
                if (bar)
                    bar->SetCurrentTime(long(t));
            }, Qt::QueuedConnection);
        }
    } else {
        AudioPlayer::instance()->inputData(1, pFrameInfo);
    }
    return 0;
}
