#pragma once
// Slow play of one decode port: video frames wait in a queue and a pacing thread feeds
// them to the playback library with their arrival spacing stretched N times (speed -N).
// The source is asked to pause when the queue runs long and to resume when it drains,
// through AVDecodeManager::signalPauseReplayPlay.

#include "ostrel_global.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

// The main program has a pacer and a frame record of the same names; the library's live in
// a namespace of their own so the two never stand in for each other at load time.
namespace ostrel {

// The playback library keeps 32 bits of a frame's time stamp. Device stamps are ms since
// the epoch, beyond int: the low 32 bits are kept, so spacing between frames stays exact.
inline int playLibraryStamp(double timeStamp)
{
    return int(uint32_t(uint64_t(int64_t(timeStamp))));
}

struct OSTREL_INTERNAL TSlowPlayFrame {
    int frameType = 0;
    double timeStamp = 0;
    QByteArray data;
    qint64 arrivalTime = 0;   // ms since the epoch, when queued
};

class OSTREL_INTERNAL LowMultipleManager : public QObject
{
    Q_OBJECT

public:
    LowMultipleManager();
    ~LowMultipleManager() override;

    void setDecodeHandle(int port);
    void setFrameRate(int framesPerSecond);   // below 3 counts as 3
    void setPlaySpeed(int speed);
    // true: queued (the caller must not feed it); false: the caller feeds it directly
    bool queueVideoData(const char *data, int length, int frameType, double timeStamp);
    void clearQueue();
    void stop();

    int playSpeed() const { return m_speed; }
    int frameRate() const { return m_frameRate; }
    int highWater() const { return m_highWater; }
    int lowWater() const { return m_lowWater; }
    int sleepStep() const { return m_sleepStep; }
    int maxSpacing() const { return m_maxSpacing; }
    bool isRunning() const { return m_running; }
    bool isPaused() const { return m_paused; }
    int queueLength() const;
    // pacing threads started over the pacer's life (one at a time)
    int threadStarts() const { return m_threadStarts; }

private:
    void pacingLoop();
    void emitPause(bool pause);
    void dropQueue();

    std::atomic<int> m_port{-1};
    std::atomic<int> m_speed{0};
    std::atomic<int> m_frameRate{25};
    std::atomic<int> m_highWater{0};
    std::atomic<int> m_lowWater{0};
    std::atomic<int> m_sleepStep{0};
    std::atomic<int> m_maxSpacing{0};

    mutable QMutex m_queueMutex;    // guards m_queue
    QList<TSlowPlayFrame *> m_queue;

    std::mutex m_threadMutex;       // guards m_thread and the start and end of pacing
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_paused{false};
    std::atomic<qint64> m_lastFeedTime{-1};
    std::atomic<qint64> m_lastArrival{-1};
    std::atomic<int> m_threadStarts{0};
};

} // namespace ostrel

using ostrel::LowMultipleManager;
using ostrel::TSlowPlayFrame;
