#include "thread.h"

#include "re_engine.h"

#include <atomic>
#include <cerrno>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zelrtc {

namespace {
std::atomic<bool> failNextStart{false};
}

struct Thread::Private {
    std::string name;
    uint32_t stackSize = 0;
    Thread *owner = nullptr;
    Callback callback = nullptr;
    void *user = nullptr;
    std::atomic<bool> running{false};
    pthread_t handle{};
    bool hasHandle = false;
    std::atomic<pid_t> tid{0};
};

static void *threadBody(void *arg)
{
    auto *d = static_cast<Thread::Private *>(arg);
    d->tid = (pid_t)syscall(SYS_gettid);
    while (d->running.load() && d->callback(d->user)) {
    }
    return nullptr;
}

Thread::Thread(const char *name, uint32_t stackSize) : d(new Private)
{
    d->name = (name && *name) ? name : "ZELRTC_THREAD_DEF";
    d->stackSize = stackSize;
    d->owner = this;
}

Thread::~Thread() = default;

void Thread::FailNextStart(bool fail)
{
    failNextStart = fail;
}

int Thread::Start(Callback callback, void *user, bool highestPriority, int priority)
{
    if (d->running.load())
        return 0;
    if (!callback)
        return 0;
    d->callback = callback;
    d->user = user;
    d->running = true;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (d->stackSize)
        pthread_attr_setstacksize(&attr, d->stackSize);
    int rc = failNextStart.exchange(false) ? EAGAIN
                                           : pthread_create(&d->handle, &attr, threadBody, d.get());
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        d->running = false;
        dbg_printf(DBG_ERROR, "Thread: Failed to create thread %s: %d\n", d->name.c_str(), rc);
        return 0;
    }
    d->hasHandle = true;
    pthread_setname_np(d->handle, d->name.substr(0, 15).c_str());

    // Priorities are best effort: an ordinary user may not raise them.
    if (highestPriority) {
        struct sched_param sp;
        sp.sched_priority = sched_get_priority_max(SCHED_RR);
        rc = pthread_setschedparam(d->handle, SCHED_RR, &sp);
        if (rc != 0)
            dbg_printf(DBG_WARN, "Thread: %s runs at normal priority, raise refused: %d\n",
                       d->name.c_str(), rc);
    } else if (priority > 0) {
        while (d->tid.load() == 0 && d->running.load())
            sched_yield();
        if (d->tid.load() && setpriority(PRIO_PROCESS, (id_t)d->tid.load(), -5) != 0)
            dbg_printf(DBG_WARN, "Thread: %s runs at normal priority, raise refused: %d\n",
                       d->name.c_str(), errno);
    }
    return 1;
}

void Thread::Stop()
{
    d->running = false;
    if (d->hasHandle) {
        if (!pthread_equal(d->handle, pthread_self()))
            pthread_join(d->handle, nullptr);
        else
            pthread_detach(d->handle);
        d->hasHandle = false;
    }
}

void Thread::Detach()
{
    if (d->hasHandle) {
        pthread_detach(d->handle);
        d->hasHandle = false;
    }
}

bool Thread::IsRunning() const
{
    return d->running.load();
}

const char *Thread::GetName() const
{
    return d->name.c_str();
}

uint64_t Thread::GetThreadId()
{
    return (uint64_t)syscall(SYS_gettid);
}

} // namespace zelrtc
