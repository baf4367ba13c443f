#pragma once
// Helpers for the transport engine tests: run the engine loop on the test thread until
// a condition holds, and capture log lines through the host log callback.

#include "re_engine.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace zelrtc_test {

class LogCapture {
public:
    explicit LogCapture(int level = DBG_TRACE)
    {
        dbg_init(level, DBG_TIME | DBG_ANSI);
        dbg_handler_set(&LogCapture::handler, this);
    }
    ~LogCapture() { dbg_handler_set(nullptr, nullptr); }

    bool contains(const std::string &text) const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (const std::string &l : m_lines)
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }
    int count(const std::string &text) const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        int n = 0;
        for (const std::string &l : m_lines)
            if (l.find(text) != std::string::npos)
                ++n;
        return n;
    }
    std::vector<std::string> lines() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_lines;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_lines.clear();
    }

private:
    static void handler(int, const char *p, size_t len, void *arg)
    {
        auto *self = static_cast<LogCapture *>(arg);
        std::lock_guard<std::mutex> lock(self->m_lock);
        self->m_lines.emplace_back(p, len);
    }
    mutable std::mutex m_lock;
    std::vector<std::string> m_lines;
};

// Runs the loop on this thread: init once it is up, then until done() or the time-out.
// Returns whether done() became true.
inline bool runLoop(const std::function<void()> &init, const std::function<bool()> &done,
                    uint64_t timeoutMs = 5000)
{
    struct Ctx {
        std::function<void()> init;
        std::function<bool()> done;
        uint64_t deadline;
        bool ok;
        struct tmr check;
    } ctx{init, done, 0, false, {}};
    tmr_init(&ctx.check);
    struct Fns {
        static void check(void *arg)
        {
            auto *c = static_cast<Ctx *>(arg);
            if ((c->done && c->done()) || tmr_jiffies() >= c->deadline) {
                c->ok = c->done ? c->done() : true;
                re_cancel();
                return;
            }
            tmr_start(&c->check, 2, check, c);
        }
        static void start(void *arg)
        {
            auto *c = static_cast<Ctx *>(arg);
            c->deadline = tmr_jiffies() + (uint64_t)0 + c->deadline;
            if (c->init)
                c->init();
            tmr_start(&c->check, 1, check, c);
        }
    };
    ctx.deadline = timeoutMs;
    re_main(nullptr, Fns::start, &ctx);
    tmr_cancel(&ctx.check);
    return ctx.ok;
}

} // namespace zelrtc_test
