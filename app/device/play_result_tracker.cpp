#include "play_result_tracker.h"

#include "data_acquision_ctrl.h"
#include "device_kind.h"
#include "dkv_dev_info.h"
#include "error_texts.h"
#include "usage_clock.h"

#include <climits>

PlayResultTracker::PlayResultTracker()
    : m_lastFrame(UsageClock::tickCount())
{
}

PlayResultTracker::PlayResultTracker(const PlayResultTracker &other)
{
    *this = other;
}

PlayResultTracker &PlayResultTracker::operator=(const PlayResultTracker &other)
{
    if (this == &other)
        return *this;
    std::scoped_lock lock(m_mutex, other.m_mutex);
    m_start = other.m_start;
    m_firstFrameTime = other.m_firstFrameTime;
    m_lastFrame = other.m_lastFrame;
    m_stallCount = other.m_stallCount;
    m_longestGap = other.m_longestGap;
    m_held = other.m_held;
    m_awakeEnter = other.m_awakeEnter;
    m_duration = other.m_duration;
    return *this;
}

void PlayResultTracker::start(bool awakeEnter)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const qint64 now = UsageClock::tickCount();
    m_held = false;
    m_start = m_lastFrame = now;
    m_awakeEnter = awakeEnter;
    m_stallCount = 0;
    m_longestGap = 0;
    m_firstFrameTime = -1;
}

void PlayResultTracker::onFrame(bool held)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_start < 0)
        return;
    const qint64 now = UsageClock::tickCount();
    const int gap = int(qBound<qint64>(0, now - m_lastFrame, INT_MAX));
    if (m_firstFrameTime < 0)
        m_firstFrameTime = gap;
    if (!held && !m_held) {
        if (gap > kStallGapMs)
            ++m_stallCount;
        if (gap > m_longestGap)
            m_longestGap = gap;
    }
    m_held = held;
    m_lastFrame = now;
}

void PlayResultTracker::resetLocked(qint64 now)
{
    m_held = false;
    m_lastFrame = now;
    m_firstFrameTime = -1;
    m_stallCount = 0;
    m_longestGap = 0;
    m_awakeEnter = false;
    m_start = -1;
}

bool PlayResultTracker::finishLocked(PlayResultTracker &report, bool *longEnough)
{
    if (m_start < 0 || m_held)
        return false;
    const qint64 now = UsageClock::tickCount();
    const int gap = int(qBound<qint64>(0, now - m_lastFrame, INT_MAX));
    if (gap > kStallGapMs)
        ++m_stallCount;
    if (gap > m_longestGap)
        m_longestGap = gap;
    m_duration = (now - m_start) / 1000;
    *longEnough = m_duration > kMinReportedSeconds;
    // The copy is made field by field: the report's own mutex is not involved.
    report.m_start = m_start;
    report.m_firstFrameTime = m_firstFrameTime;
    report.m_lastFrame = m_lastFrame;
    report.m_stallCount = m_stallCount;
    report.m_longestGap = m_longestGap;
    report.m_held = m_held;
    report.m_awakeEnter = m_awakeEnter;
    report.m_duration = m_duration;
    resetLocked(now);
    return true;
}

void PlayResultTracker::finishRealPlay(DKV_DEV_INFO *device, int stream)
{
    PlayResultTracker report;
    bool longEnough = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!finishLocked(report, &longEnough))
            return;
    }
    if (!longEnough)
        return;
    DataAcquisionCtrl *usage = DataAcquisionCtrl::instance();
    if (report.m_firstFrameTime >= 0) {
        usage->reportRealPlayResult(report, device, stream, QString());
        return;
    }
    if (!canOperateDevice(device, nullptr, false))
        return;   // offline or asleep: not a failure of the viewing
    QString reason;
    if (device->iWakeState == 3) {
        reason = QStringLiteral("设备唤醒失败");
    } else {
        int code = 0;
        if (stream == 0 || stream == 1)
            code = device->streamSlots[stream].iStreamError;
        if (code == 0)
            code = device->eWatchError;
        if (code == 0 && device->iOnlineState == 2)
            code = -301;
        reason = deviceErrorText(code, -1);
    }
    usage->reportRealPlayResult(report, device, stream, reason);
}

void PlayResultTracker::finishPlayback(std::string deviceId, bool isCloud, const QString &failReason)
{
    PlayResultTracker report;
    bool longEnough = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!finishLocked(report, &longEnough))
            return;
    }
    if (longEnough)
        DataAcquisionCtrl::instance()->reportPlaybackResult(report, deviceId, failReason, isCloud);
}

qint64 PlayResultTracker::startTick() const { std::lock_guard<std::mutex> l(m_mutex); return m_start; }
int PlayResultTracker::firstFrameTime() const { std::lock_guard<std::mutex> l(m_mutex); return m_firstFrameTime; }
qint64 PlayResultTracker::lastFrameTick() const { std::lock_guard<std::mutex> l(m_mutex); return m_lastFrame; }
int PlayResultTracker::stallCount() const { std::lock_guard<std::mutex> l(m_mutex); return m_stallCount; }
int PlayResultTracker::longestGap() const { std::lock_guard<std::mutex> l(m_mutex); return m_longestGap; }
bool PlayResultTracker::isHeld() const { std::lock_guard<std::mutex> l(m_mutex); return m_held; }
bool PlayResultTracker::isAwakeEnter() const { std::lock_guard<std::mutex> l(m_mutex); return m_awakeEnter; }
qint64 PlayResultTracker::duration() const { std::lock_guard<std::mutex> l(m_mutex); return m_duration; }
