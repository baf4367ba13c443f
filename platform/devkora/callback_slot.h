#pragma once
// One registration slot of a callback. invoke() calls the registered function without
// holding the slot's lock; set() returns only when no other thread is still inside the
// old function, so nothing fires after a callback was replaced or set to null. A set()
// from inside the callback itself does not wait for its own call.

#include <condition_variable>
#include <mutex>
#include <thread>

class CallbackSlotBase {
protected:
    // per-thread count of calls in progress on this slot
    int ownDepth() const;
    void enter();
    void leave();
};

template <typename Fn> class CallbackSlot : public CallbackSlotBase {
public:
    void set(Fn fn, void *user = nullptr)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_fn = fn;
        m_user = user;
        const int own = ownDepth();
        m_idle.wait(lock, [&] { return m_active <= own; });
    }

    bool isSet() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_fn != nullptr;
    }

    void *user() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_user;
    }

    // f (fn, user) is called with the registered function; false when none is set
    template <typename F> bool invoke(F &&f)
    {
        Fn fn;
        void *user;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_fn)
                return false;
            fn = m_fn;
            user = m_user;
            ++m_active;
        }
        enter();
        f(fn, user);
        leave();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            --m_active;
        }
        m_idle.notify_all();
        return true;
    }

private:
    mutable std::mutex m_mutex;   // guards m_fn, m_user, m_active
    std::condition_variable m_idle;
    Fn m_fn = nullptr;
    void *m_user = nullptr;
    int m_active = 0;
};
