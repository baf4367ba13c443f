#include "low_multiple_manager.h"

#include "av_decode_manager.h"
#include "movira.h"

#include <QDateTime>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace {

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// A frame above this size is fed directly (the playback library refuses it anyway), so a
// broken source cannot make the queue hold huge copies.
constexpr int kMaxQueuedFrameBytes = MVR_MAX_FRAME_BYTES;

} // namespace

namespace ostrel {

LowMultipleManager::LowMultipleManager() = default;

LowMultipleManager::~LowMultipleManager()
{
    stop();
}

void LowMultipleManager::setDecodeHandle(int port)
{
    m_port = port;
}

void LowMultipleManager::setFrameRate(int framesPerSecond)
{
    m_frameRate = std::max(3, framesPerSecond);
}

void LowMultipleManager::setPlaySpeed(int speed)
{
    if (speed == m_speed)
        return;
    if (speed < 0) {
        const int n = std::abs(speed);
        m_maxSpacing = n * 1000;
        m_sleepStep = (1000 / m_frameRate) / 2;
        m_highWater = 4000 / n;
        m_lowWater = 1000 / n;
        std::lock_guard<std::mutex> lock(m_threadMutex);
        m_speed = speed;
        if (!m_running) {
            // the previous thread has left its loop (it clears running under this lock)
            if (m_thread.joinable())
                m_thread.join();
            m_running = true;
            ++m_threadStarts;
            m_thread = std::thread([this] { pacingLoop(); });
        }
        return;
    }
    m_speed = speed;
    if (m_paused.exchange(false))
        emitPause(false);
    dropQueue();
    m_lastFeedTime = -1;
    m_lastArrival = -1;
}

bool LowMultipleManager::queueVideoData(const char *data, int length, int frameType,
                                        double timeStamp)
{
    const qint64 now = nowMs();
    if (m_port < 0 || m_speed >= 0 || m_lastFeedTime < 0 || !data || length <= 0 ||
        length > kMaxQueuedFrameBytes) {
        m_lastFeedTime = now;
        m_lastArrival = now;
        return false;
    }
    auto *frame = new TSlowPlayFrame;
    frame->frameType = frameType;
    frame->timeStamp = timeStamp;
    frame->data = QByteArray(data, length);
    frame->arrivalTime = now;
    int queued = 0;
    {
        QMutexLocker lock(&m_queueMutex);
        m_queue.append(frame);
        queued = m_queue.size();
    }
    bool wasPaused = false;
    if (queued > m_highWater && m_paused.compare_exchange_strong(wasPaused, true))
        emitPause(true);
    return true;
}

void LowMultipleManager::clearQueue()
{
    dropQueue();
    m_paused = false;
    m_lastFeedTime = -1;
    m_lastArrival = -1;
}

void LowMultipleManager::stop()
{
    m_speed = 0;
    std::thread t;
    {
        // the loop ends at its next pass; wait for it, then join so nothing of the pacer
        // is touched once stop returns
        while (m_running)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::lock_guard<std::mutex> lock(m_threadMutex);
        t = std::move(m_thread);
    }
    if (t.joinable()) {
        if (t.get_id() == std::this_thread::get_id())
            t.detach();
        else
            t.join();
    }
    clearQueue();
}

int LowMultipleManager::queueLength() const
{
    QMutexLocker lock(&m_queueMutex);
    return m_queue.size();
}

void LowMultipleManager::pacingLoop()
{
    for (;;) {
        if (m_speed >= 0) {
            std::lock_guard<std::mutex> lock(m_threadMutex);
            if (m_speed >= 0) {
                m_running = false;
                return;
            }
        }
        const int n = std::abs(m_speed.load());
        TSlowPlayFrame *fed = nullptr;
        int left = 0;
        {
            QMutexLocker lock(&m_queueMutex);
            if (!m_queue.isEmpty()) {
                TSlowPlayFrame *frame = m_queue.first();
                const qint64 now = nowMs();
                const qint64 elapsed = now - m_lastFeedTime;
                const qint64 due = std::min<qint64>(qint64(frame->arrivalTime - m_lastArrival) * n,
                                                    m_maxSpacing.load());
                if (elapsed >= due) {
                    m_lastFeedTime = now;
                    m_lastArrival = frame->arrivalTime;
                    fed = m_queue.takeFirst();
                }
            }
            left = m_queue.size();
        }
        if (fed) {
            MVR_InputVideoData(m_port, fed->data.constData(), fed->data.size(), fed->frameType,
                               playLibraryStamp(fed->timeStamp));
            delete fed;
        }
        bool wasPaused = true;
        if (left < m_lowWater && m_paused.compare_exchange_strong(wasPaused, false))
            emitPause(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(m_sleepStep.load()));
    }
}

void LowMultipleManager::emitPause(bool pause)
{
    emit TSingleton<AVDecodeManager>::_instance().signalPauseReplayPlay(m_port, pause);
}

void LowMultipleManager::dropQueue()
{
    QList<TSlowPlayFrame *> dropped;
    {
        QMutexLocker lock(&m_queueMutex);
        dropped.swap(m_queue);
    }
    qDeleteAll(dropped);
}

} // namespace ostrel
