#pragma once
// Feeds a port's video to the decoder below normal speed (-N is 1/N): frames are
// queued as they arrive and handed on N times further apart than they came, and the
// stream's owner is asked (ModuleSignalCtrl::signalPausePlay) to pause delivery while
// too many frames wait. One pacing thread per pacer, owned and joined here.

#include <QByteArray>
#include <QObject>

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

struct QueuedFrame {
    int frameType = 0;       // the SDK's frame type, passed through
    double timeStamp = 0;    // ms
    QByteArray data;         // owned copy: the SDK's buffer is reused after the call
    int64_t arrival = 0;     // monotonic ms
};

class LowMultipleManager : public QObject
{
    Q_OBJECT
public:
    explicit LowMultipleManager(QObject *parent = nullptr);
    ~LowMultipleManager() override;

    void setPlaySpeed(int speed);
    // Ends pacing, joins the thread and drops the queue (no resume request).
    void stop();
    // Drops the queue and the pacing reference; an outstanding pause is forgotten.
    void clearQueue();

    // Queues a copy of the frame when pacing has a reference; false when the caller is
    // to hand the frame to the decoder itself (which then becomes the reference).
    bool enqueueIfPacing(const char *data, int length, int frameType, double timeStamp);

    void setPort(int port) { m_port = port; }
    int port() const { return m_port; }
    void setFrameRate(int frameRate);
    int frameRate() const { return m_frameRate; }
    int speed() const { return m_speed; }

    // Settings of the current negative speed.
    int highWater() const { return m_highWater; }
    int lowWater() const { return m_lowWater; }
    int sleepStep() const { return m_sleepStep; }
    int spacingCap() const { return m_spacingCap; }
    bool isPaused() const { return m_paused; }
    bool isRunning() const { return m_running; }
    int queuedCount() const;

    void pacingLoop();

signals:
    void signalInputVideoDataError(int ret);

private:
    void clearLocked();
    void joinThread();

    std::atomic<int> m_port{-1};
    std::atomic<int> m_speed{0};
    std::atomic<int> m_frameRate{25};
    std::atomic<int> m_highWater{0};
    std::atomic<int> m_lowWater{0};
    std::atomic<int> m_sleepStep{20};
    std::atomic<int> m_spacingCap{0};

    mutable std::mutex m_queueMutex;   // guards m_queue, m_lastFeed, m_lastArrival, m_running changes
    std::deque<QueuedFrame> m_queue;
    int64_t m_lastFeed = -1;
    int64_t m_lastArrival = -1;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_paused{false};

    std::mutex m_threadMutex;          // guards m_thread between setPlaySpeed and stop
    std::thread m_thread;
};
