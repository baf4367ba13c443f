#pragma once
// A thread that runs posted tasks in order: the library's LAN event thread and cloud
// answer thread. Posting never blocks on the tasks.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class EventQueue {
public:
    explicit EventQueue(const char *name);
    ~EventQueue();

    void start();
    // runs what was posted before, then ends the thread (not from the queue's own thread)
    void stop();
    void post(std::function<void()> task);
    bool onQueueThread() const;

private:
    void run();

    const char *m_name;
    std::mutex m_mutex;   // guards m_tasks, m_stopping
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    bool m_stopping = false;
    std::thread m_thread;
};
