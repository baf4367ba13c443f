// One-shot millisecond timers on the engine thread, kept in due order in the loop's
// list. A clock seen going backwards moves every pending timer back by the same step,
// so each keeps its remaining time.

#include "re_engine.h"

#include <atomic>
#include <cstring>
#include <ctime>

namespace {

constexpr uint64_t kLongBlockMs = 100;

uint64_t cache_jfs = 0;
uint64_t tmr_diff = 0;
std::atomic<bool> tmr_canceled{false};
tmr_clock_h *clockHook = nullptr;
uint64_t scanCount = 0;

uint64_t nowMs()
{
    return clockHook ? clockHook() : tmr_jiffies();
}

// Lowers the due time of every timer that is at least the step ahead of zero.
void adjustBackwards(struct list *tmrl, uint64_t now)
{
    dbg_printf(DBG_ERROR, "tmr: Adjust the clock to an earlier time\n");
    const uint64_t step = cache_jfs - now;
    for (struct le *le = list_head(tmrl); le; le = le->next) {
        struct tmr *t = static_cast<struct tmr *>(le->data);
        if (t->jfs >= step)
            t->jfs -= step;
    }
    tmr_diff = step;
}

} // namespace

extern "C" {

uint64_t tmr_jiffies(void)
{
    struct timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0)
        return 0;
    return (uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u;
}

uint64_t tmr_unix_timestamp(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return (uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u;
}

void tmr_set_clock(tmr_clock_h *clock)
{
    clockHook = clock;
    cache_jfs = 0;
    tmr_diff = 0;
}

uint64_t tmr_scan_count(bool reset)
{
    const uint64_t n = scanCount;
    if (reset)
        scanCount = 0;
    return n;
}

void tmr_init(struct tmr *tmr)
{
    if (!tmr)
        return;
    memset(tmr, 0, sizeof(*tmr));
}

void tmr_start_real(struct tmr *tmr, uint64_t delay, tmr_h *th, void *arg, const char *name)
{
    const uint64_t now = nowMs();
    if (!tmr)
        return;
    struct list *tmrl = tmrl_get();
    if (tmr->th)
        list_unlink(&tmr->le);
    tmr->th = th;
    tmr->arg = arg;
    tmr->name = name ? name : "null";
    if (!th)
        return;
    tmr->jfs = now + delay;
    if (now < cache_jfs)
        adjustBackwards(tmrl, now);
    cache_jfs = now;

    if (delay == 0) {
        struct le *le = list_head(tmrl);
        while (le) {
            ++scanCount;
            if (static_cast<struct tmr *>(le->data)->jfs > tmr->jfs)
                break;
            le = le->next;
        }
        if (le)
            list_insert_before(tmrl, le, &tmr->le, tmr);
        else
            list_append(tmrl, &tmr->le, tmr);
    } else {
        struct le *le = list_tail(tmrl);
        while (le) {
            ++scanCount;
            if (static_cast<struct tmr *>(le->data)->jfs <= tmr->jfs)
                break;
            le = le->prev;
        }
        if (le)
            list_insert_after(tmrl, le, &tmr->le, tmr);
        else
            list_prepend(tmrl, &tmr->le, tmr);
    }
}

void(tmr_start)(struct tmr *tmr, uint64_t delay, tmr_h *th, void *arg)
{
    tmr_start_real(tmr, delay, th, arg, "null");
}

void tmr_cancel(struct tmr *tmr)
{
    if (!tmr)
        return;
    if (tmr->th)
        list_unlink(&tmr->le);
    tmr->th = nullptr;
    tmr->arg = nullptr;
    tmr->name = "NULL";
}

uint64_t tmr_get_expire(const struct tmr *tmr)
{
    if (!tmr || !tmr->th)
        return 0;
    const uint64_t now = nowMs();
    return tmr->jfs > now ? tmr->jfs - now : 0;
}

int tmr_is_pending(const struct tmr *tmr)
{
    if (!tmr)
        return -1;
    return tmr->le.list ? 0 : -1;
}

void tmr_cancel_all(bool flag)
{
    tmr_canceled.store(flag);
}

bool tmr_is_canceled(void)
{
    return tmr_canceled.load();
}

uint64_t tmr_get_diff(void)
{
    return tmr_diff;
}

void tmr_set_diff(uint64_t diff)
{
    tmr_diff = diff;
}

uint64_t tmr_next_timeout(struct list *tmrl)
{
    const uint64_t now = nowMs();
    struct le *le = list_head(tmrl);
    if (!le)
        return 1;
    const struct tmr *t = static_cast<const struct tmr *>(le->data);
    if (t->jfs > now) {
        const uint64_t left = t->jfs - now;
        return left <= 100 ? left : 10;
    }
    return 1;
}

void tmr_poll(struct list *tmrl)
{
    uint64_t now = nowMs();
    if (now < cache_jfs)
        adjustBackwards(tmrl, now);
    cache_jfs = now;
    tmr_diff = 0;
    for (;;) {
        struct le *le = list_head(tmrl);
        if (!le)
            break;
        ++scanCount;
        if (tmr_diff >= 1 && tmr_diff <= now) {
            now -= tmr_diff;
            tmr_diff = 0;
        }
        struct tmr *t = static_cast<struct tmr *>(le->data);
        if (now < t->jfs)
            return;
        tmr_h *th = t->th;
        void *arg = t->arg;
        const char *name = t->name;
        t->th = nullptr;
        list_unlink(&t->le);
        if (!th)
            continue;
        if (tmr_canceled.load())
            return;
        const uint64_t start = tmr_jiffies();
        th(arg);
        const uint64_t took = tmr_jiffies() - start;
        if (took > kLongBlockMs)
            dbg_printf(DBG_WARN, "tmr: long async blocking: %u>%u ms (h=%s)\n",
                       (unsigned)took, (unsigned)kLongBlockMs, name);
    }
    if (tmr_diff >= 1 && tmr_diff <= now)
        tmr_diff = 0;
}

int tmr_status(struct re_printf *pf, void *)
{
    struct list *tmrl = tmrl_get();
    const uint32_t n = list_count(tmrl);
    if (!n)
        return 0;
    int err = re_hprintf(pf, "Timers (%u):\n", n);
    for (struct le *le = list_head(tmrl); le; le = le->next) {
        const struct tmr *t = static_cast<const struct tmr *>(le->data);
        err |= re_hprintf(pf, "  %p: th=%p expire=%llums\n", (const void *)t,
                          reinterpret_cast<void *>(t->th),
                          (unsigned long long)tmr_get_expire(t));
    }
    if (n > 100)
        err |= re_hprintf(pf, "    (Dumped Timers: %u)\n", n);
    return err;
}

void tmr_debug(void)
{
    if (!list_isempty(tmrl_get()))
        re_fprintf(stderr, "%H", tmr_status, nullptr);
}

} // extern "C"
