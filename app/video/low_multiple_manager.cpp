#include "low_multiple_manager.h"

#include "module_signal_ctrl.h"
#include "play_pool_calls.h"

#include <algorithm>
#include <pthread.h>
#include <chrono>

LowMultipleManager::LowMultipleManager(QObject *parent) : QObject(parent) {}

LowMultipleManager::~LowMultipleManager()
{
    stop();
}

void LowMultipleManager::setFrameRate(int frameRate)
{
    m_frameRate = std::max(3, frameRate);
}

int LowMultipleManager::queuedCount() const
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    return int(m_queue.size());
}

void LowMultipleManager::setPlaySpeed(int speed)
{
    if (speed == m_speed)
        return;
    if (speed < 0) {
        const int n = -speed;
        m_spacingCap = n * 1000;
        m_sleepStep = (1000 / m_frameRate) / 2;
        m_highWater = 4000 / n;
        m_lowWater = 1000 / n;
        m_speed = speed;
        std::lock_guard<std::mutex> threadLock(m_threadMutex);
        bool start = false;
        {
            std::lock_guard<std::mutex> lock(m_queueMutex);
            // Checked under the queue mutex, where the thread clears the flag as it
            // leaves, so a thread on its way out is never taken for a running one.
            if (!m_running) {
                m_running = true;
                start = true;
            }
        }
        if (start) {
            if (m_thread.joinable())
                m_thread.join();   // an earlier thread that has already left its loop
            m_thread = std::thread(&LowMultipleManager::pacingLoop, this);
            // named, so the pacing threads can be told apart (top, perf, the tests)
            pthread_setname_np(m_thread.native_handle(), "slow-pacer");
        }
        return;
    }
    m_speed = speed;
    if (m_paused.exchange(false))
        emit ModuleSignalCtrl::instance()->signalPausePlay(m_port, false);
    std::lock_guard<std::mutex> lock(m_queueMutex);
    m_queue.clear();
    m_lastFeed = -1;
    m_lastArrival = -1;
}

bool LowMultipleManager::enqueueIfPacing(const char *data, int length, int frameType, double timeStamp)
{
    const int64_t now = playPoolCalls().nowMs();
    bool askPause = false;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        if (m_port < 0 || m_speed >= 0 || m_lastFeed < 0) {
            m_lastFeed = now;
            m_lastArrival = now;
            return false;
        }
        QueuedFrame frame;
        frame.frameType = frameType;
        frame.timeStamp = timeStamp;
        frame.data = QByteArray(data, std::max(0, length));
        frame.arrival = now;
        m_queue.push_back(std::move(frame));
        if (!m_paused && int(m_queue.size()) > m_highWater) {
            m_paused = true;
            askPause = true;
        }
    }
    if (askPause)
        emit ModuleSignalCtrl::instance()->signalPausePlay(m_port, true);
    return true;
}

void LowMultipleManager::pacingLoop()
{
    for (;;) {
        QueuedFrame frame;
        bool feed = false;
        const int speed = m_speed;
        {
            std::lock_guard<std::mutex> lock(m_queueMutex);
            if (speed >= 0) {
                m_running = false;
                return;
            }
            if (!m_queue.empty()) {
                const int64_t now = playPoolCalls().nowMs();
                const QueuedFrame &oldest = m_queue.front();
                const int64_t gap = m_lastArrival < 0 ? 0 : oldest.arrival - m_lastArrival;
                const int64_t due = std::min<int64_t>(m_spacingCap, gap * int64_t(-speed));
                if (now - m_lastFeed >= due) {
                    m_lastFeed = now;
                    m_lastArrival = oldest.arrival;
                    frame = std::move(m_queue.front());
                    m_queue.pop_front();
                    feed = true;
                }
            }
        }
        if (feed) {
            // Fed outside the queue mutex so the stream thread never waits on the decoder.
            const int ret = playPoolCalls().inputVideoData(m_port, frame.data.constData(), frame.data.size(),
                                                            frame.frameType, decoderStamp(frame.timeStamp));
            emit signalInputVideoDataError(ret);
        }
        if (m_paused && queuedCount() < m_lowWater && m_paused.exchange(false))
            emit ModuleSignalCtrl::instance()->signalPausePlay(m_port, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(m_sleepStep.load()));
    }
}

void LowMultipleManager::clearLocked()
{
    m_queue.clear();
    m_paused = false;
    m_lastFeed = -1;
    m_lastArrival = -1;
}

void LowMultipleManager::clearQueue()
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    clearLocked();
}

void LowMultipleManager::joinThread()
{
    std::lock_guard<std::mutex> threadLock(m_threadMutex);
    if (m_thread.joinable())
        m_thread.join();
}

void LowMultipleManager::stop()
{
    m_speed = 0;
    joinThread();   // before the queue it reads can go away
    clearQueue();
}
