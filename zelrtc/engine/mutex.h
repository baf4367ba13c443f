#pragma once
// A recursive lock: the holder may take it again and releases it as often.

#include <mutex>

namespace zelrtc {

class Mutex {
public:
    Mutex() = default;
    Mutex(const Mutex &) = delete;
    Mutex &operator=(const Mutex &) = delete;
    void enter() { m_lock.lock(); }
    void leave() { m_lock.unlock(); }
    // BasicLockable, so std::lock_guard<Mutex> works.
    void lock() { enter(); }
    void unlock() { leave(); }

private:
    std::recursive_mutex m_lock;
};

} // namespace zelrtc
