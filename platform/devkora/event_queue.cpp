#include "event_queue.h"

#include <pthread.h>

EventQueue::EventQueue(const char *name) : m_name(name) {}

EventQueue::~EventQueue()
{
    stop();
}

void EventQueue::start()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_thread.joinable())
        return;
    m_stopping = false;
    m_thread = std::thread([this] { run(); });
}

void EventQueue::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_thread.joinable())
            return;
        m_stopping = true;
    }
    m_wake.notify_all();
    if (onQueueThread()) {
        m_thread.detach();
        return;
    }
    m_thread.join();
}

void EventQueue::post(std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_thread.joinable())
            return;   // not running: nothing may be delivered
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
}

bool EventQueue::onQueueThread() const
{
    return std::this_thread::get_id() == m_thread.get_id();
}

void EventQueue::run()
{
    pthread_setname_np(pthread_self(), m_name);
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
            if (m_tasks.empty())
                return;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
    }
}
