// The engine's event loop: one loop per process, readiness by poll() over a table
// indexed by descriptor, a wait bounded by the timers, and a small ring through which
// other threads hand the loop a handler to run.

#include "re_engine.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <vector>

namespace {

struct FdEntry {
    int flags;
    fd_h *fh;
    void *arg;
    const char *name;
};

constexpr int kLongBlockMs = 100;

// Async ring: a 120-byte area cut into 24-byte slots; the placement rules below only
// ever use the first three, so at most three entries are outstanding.
struct AsyncSlot {
    re_async_h *handler;
    void *arg;
    std::atomic<uint8_t> taken;
    std::atomic<uint8_t> valid;
};
static_assert(sizeof(AsyncSlot) == 24, "async slot is 24 bytes");
constexpr int kSlotBytes = 24;
constexpr int kAreaBytes = 120;
constexpr int kSlots = kAreaBytes / kSlotBytes;
constexpr int kNone = -1;

struct GlobalRe {
    FdEntry *fds = nullptr;
    struct pollfd *pfds = nullptr;
    int maxfds = 0;
    int nfds = 0;
    int method = METHOD_NULL;
    bool update = false;
    std::atomic<bool> polling{false};
    std::atomic<int> sig{0};
    struct list tmrl = LIST_INIT;
    // Ring positions are byte offsets into the area (kNone = no position); the area
    // exists only while re_main runs.
    AsyncSlot ringArea[kSlots];
    std::atomic<AsyncSlot *> ring{nullptr};
    std::atomic<int> ringW{kNone};
    std::atomic<int> ringR{kNone};
    std::atomic<uint64_t> rounds{0};   // loop passes, for the tests
};

GlobalRe global_re;

// Objects released from inside a descriptor handler: libre may still touch them until
// its handler returns, so they are freed right after it.
bool inDispatch = false;
std::vector<void *> deferred;

void flushDeferred()
{
    while (!deferred.empty()) {
        void *obj = deferred.back();
        deferred.pop_back();
        mem_deref(obj);
    }
}

// Names of libre's socket handlers, which its compiled code cannot pass to us.
extern "C" {
void tcp_recv_handler(int flags, void *arg) __attribute__((weak));
void tcp_conn_handler(int flags, void *arg) __attribute__((weak));
void udp_read_handler(int flags, void *arg) __attribute__((weak));
void udp_read_handler6(int flags, void *arg) __attribute__((weak));
}

const char *libreHandlerName(fd_h *fh)
{
    if (!fh)
        return "null";
    if (fh == &tcp_recv_handler)
        return "tcp_recv_handler";
    if (fh == &tcp_conn_handler)
        return "tcp_conn_handler";
    if (fh == &udp_read_handler)
        return "udp_read_handler";
    if (fh == &udp_read_handler6)
        return "udp_read_handler6";
    return "null";
}

void pollClose()
{
    dbg_printf(DBG_DEBUG, "main: poll close\n");
    mem_deref(global_re.fds);
    mem_deref(global_re.pfds);
    global_re.fds = nullptr;
    global_re.pfds = nullptr;
    global_re.maxfds = 0;
}

int allocTable()
{
    if (global_re.maxfds == 0)
        global_re.maxfds = RE_MAX_FDS;
    if (!global_re.fds) {
        dbg_printf(DBG_INFO, "main: fd_setsize: maxfds=%d, allocating %u bytes\n",
                   global_re.maxfds, (unsigned)(global_re.maxfds * sizeof(FdEntry)));
        global_re.fds = static_cast<FdEntry *>(
            mem_zalloc(global_re.maxfds * sizeof(FdEntry), nullptr));
        // The poll set lives beside the table, so no round allocates.
        global_re.pfds = static_cast<struct pollfd *>(
            mem_zalloc(global_re.maxfds * sizeof(struct pollfd), nullptr));
        if (!global_re.fds || !global_re.pfds) {
            pollClose();
            return ENOMEM;
        }
    }
    return 0;
}

int pollSetup()
{
    int err = allocTable();
    if (err)
        return err;
    if (global_re.method == METHOD_NULL) {
        err = poll_method_set(METHOD_POLL);
        if (err) {
            pollClose();
            return err;
        }
        dbg_printf(DBG_INFO, "main: poll setup: poll method not set - set to `%s'\n",
                   poll_method_name(METHOD_POLL));
    }
    dbg_printf(DBG_DEBUG, "main: poll init (maxfds=%d)\n", global_re.maxfds);
    if (global_re.maxfds == 0) {
        dbg_printf(DBG_ERROR, "main: poll init: maxfds is 0\n");
        pollClose();
        return EINVAL;
    }
    return 0;
}

// A descriptor poll() reported as not open (closed without fd_close). Left in the set it
// would be reported again at once every round and the loop would spin, so its entry is
// dropped. Its handler is not called: the descriptor is gone, and handing a closed
// number to a handler could make it act on whatever is opened under that number next.
// An earlier handler of this round may have opened a new descriptor under the same
// number and registered it; that one is open, and stays.
void dropClosed(int fd)
{
    if (fd < 0 || fd >= global_re.maxfds || !global_re.fds)
        return;
    FdEntry &e = global_re.fds[fd];
    if (!e.fh && !e.flags)
        return;
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
        return;
    dbg_printf(DBG_WARN,
               "main: fd=%d (h=%s) was closed without fd_close - removed from the poll set\n",
               fd, e.name ? e.name : "null");
    e.flags = 0;
    e.fh = nullptr;
    e.arg = nullptr;
    e.name = "NULL";
}

int fdPoll()
{
    const uint64_t wait = tmr_next_timeout(&global_re.tmrl);
    if (global_re.method != METHOD_POLL) {
        dbg_printf(DBG_ERROR, "main: no polling method set\n");
        return EINVAL;
    }
    if (global_re.nfds == 0)
        return 0;

    int count = 0;
    for (int fd = 0; fd < global_re.nfds && fd < global_re.maxfds; ++fd) {
        const FdEntry &e = global_re.fds[fd];
        if (!e.fh)
            continue;
        short events = 0;
        if (e.flags & FD_READ)
            events |= POLLIN;
        if (e.flags & FD_WRITE)
            events |= POLLOUT;
        if (e.flags & FD_EXCEPT)
            events |= POLLPRI;
        global_re.pfds[count].fd = fd;
        global_re.pfds[count].events = events;
        global_re.pfds[count].revents = 0;
        ++count;
    }

    const int n = poll(global_re.pfds, count, (int)wait);
    if (n < 0)
        return errno;
    if (n == 0)
        return 0;

    int served = 0;
    for (int i = 0; i < count && served < n; ++i) {
        if (global_re.method != METHOD_POLL)
            return EINVAL;
        const struct pollfd &p = global_re.pfds[i];
        if (!p.revents)
            continue;
        ++served;
        if (p.revents & POLLNVAL) {
            dropClosed(p.fd);
            continue;
        }
        // What select() would report: errors and hang-ups make a descriptor readable
        // (and writable when write readiness was asked for).
        int flags = 0;
        if (p.revents & (POLLIN | POLLHUP | POLLERR))
            flags |= FD_READ;
        if ((p.events & POLLOUT) && (p.revents & (POLLOUT | POLLERR | POLLHUP)))
            flags |= FD_WRITE;
        if (p.revents & POLLPRI)
            flags |= FD_EXCEPT;
        const FdEntry &e = global_re.fds[p.fd];
        flags &= e.flags;
        if (e.fh && flags) {
            const char *name = e.name;
            const uint64_t start = tmr_jiffies();
            inDispatch = true;
            e.fh(flags, e.arg);
            inDispatch = false;
            flushDeferred();
            const uint64_t took = tmr_jiffies() - start;
            if (took > kLongBlockMs)
                dbg_printf(DBG_WARN, "main: long async blocking: %u>%u ms (h=%s)\n",
                           (unsigned)took, kLongBlockMs, name);
        }
        if (global_re.update) {
            global_re.update = false;
            return 0;
        }
    }
    return 0;
}

AsyncSlot *slotAt(int offset)
{
    return &global_re.ringArea[offset / kSlotBytes];
}

// Takes at most one entry from the ring (engine thread only).
void asyncTake()
{
    if (!global_re.ring)
        return;
    const int S = 0;
    int R = global_re.ringR.load(std::memory_order_acquire);
    if (R == kNone)
        return;
    AsyncSlot *e = slotAt(R);
    if (!e->valid.load(std::memory_order_acquire))
        return;
    re_async_h *handler = nullptr;
    void *arg = nullptr;
    if (!e->taken.load(std::memory_order_relaxed)) {
        e->taken.store(1, std::memory_order_relaxed);
        handler = e->handler;
        arg = e->arg;
    }
    const int W = global_re.ringW.load(std::memory_order_acquire);
    if (R < W) {
        if (R + kSlotBytes < W)
            R += kSlotBytes;
    } else if (R > W) {
        const int next = R + kSlotBytes;
        if (next < kAreaBytes && slotAt(next)->valid.load(std::memory_order_acquire))
            R = next;
        else if (S < W)
            R = S;
    }
    global_re.ringR.store(R, std::memory_order_release);
    if (handler)
        handler(arg);
}

} // namespace

extern "C" {

void re_defer_deref(void *obj)
{
    if (!obj)
        return;
    if (!inDispatch) {
        mem_deref(obj);
        return;
    }
    deferred.push_back(obj);
}

int fd_listen_real(int fd, int flags, fd_h *fh, void *arg, const char *name)
{
    dbg_printf(DBG_DEBUG, "main: fd_listen: fd=%d flags=0x%02x\n", fd, flags);
    if (fd < 0) {
        dbg_printf(DBG_ERROR, "main: fd_listen: corrupt fd %d\n", fd);
        return EBADF;
    }
    if (flags || fh) {
        const int err = pollSetup();
        if (err)
            return err;
    }
    if (fd >= global_re.maxfds) {
        if (flags)
            dbg_printf(DBG_ERROR, "main: fd_listen: fd=%d flags=0x%02x - Max %d fds\n", fd,
                       flags, global_re.maxfds);
        return EMFILE;
    }
    if (global_re.fds) {
        FdEntry &e = global_re.fds[fd];
        // libre makes its sockets without close-on-exec; this is the first the engine sees
        // of each, so a program started later does not keep it open.
        if (!e.fh && !e.flags && flags)
            fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
        e.flags = flags;
        e.fh = fh;
        e.arg = arg;
        e.name = name ? name : "null";
    }
    if (fd + 1 > global_re.nfds)
        global_re.nfds = fd + 1;
    return 0;
}

int(fd_listen)(int fd, int flags, fd_h *fh, void *arg)
{
    return fd_listen_real(fd, flags, fh, arg, libreHandlerName(fh));
}

void fd_close(int fd)
{
    dbg_printf(DBG_DEBUG, "main: fd_listen: fd=%d flags=0x%02x\n", fd, 0);
    if (fd < 0) {
        dbg_printf(DBG_ERROR, "main: fd_listen: corrupt fd %d\n", fd);
        return;
    }
    if (fd >= global_re.maxfds)
        return;
    if (global_re.fds) {
        FdEntry &e = global_re.fds[fd];
        e.flags = 0;
        e.fh = nullptr;
        e.arg = nullptr;
        e.name = "NULL";
    }
    if (fd + 1 > global_re.nfds)
        global_re.nfds = fd + 1;
}

int fd_setsize(int maxfds)
{
    if (maxfds > 0) {
        if (global_re.maxfds == 0)
            global_re.maxfds = maxfds > RE_MAX_FDS ? RE_MAX_FDS : maxfds;
        return allocTable();
    }
    fd_debug();
    mem_deref(global_re.fds);
    mem_deref(global_re.pfds);
    global_re.fds = nullptr;
    global_re.pfds = nullptr;
    global_re.maxfds = 0;
    return 0;
}

void fd_debug(void)
{
    if (!global_re.fds)
        return;
    for (int fd = 0; fd < global_re.nfds && fd < global_re.maxfds; ++fd) {
        const FdEntry &e = global_re.fds[fd];
        if (!e.flags)
            continue;
        fprintf(stderr, "fd %d in use: flags=%x fh=%p arg=%p\n", fd, e.flags,
                reinterpret_cast<void *>(e.fh), e.arg);
    }
}

const char *poll_method_name(enum poll_method method)
{
    switch (method) {
    case METHOD_POLL:
        return "poll";
    case METHOD_SELECT:
        return "select";
    default:
        return "???";
    }
}

int poll_method_set(enum poll_method method)
{
    int err = allocTable();
    if (err)
        return err;
    if (method != METHOD_POLL) {
        dbg_printf(DBG_ERROR, "main: poll method not supported: '%s'\n",
                   poll_method_name(method));
        return EINVAL;
    }
    if (global_re.maxfds > RE_MAX_FDS) {
        dbg_printf(DBG_ERROR, "main: POLL: maxfds > %d\n", RE_MAX_FDS);
        return EMFILE;
    }
    global_re.update = true;
    global_re.method = method;
    dbg_printf(DBG_INFO, "main: Setting async I/O polling method to '%s'\n",
               poll_method_name(method));
    dbg_printf(DBG_DEBUG, "main: poll init (maxfds=%d)\n", global_re.maxfds);
    if (global_re.maxfds == 0) {
        dbg_printf(DBG_ERROR, "main: poll init: maxfds is 0\n");
        return EINVAL;
    }
    dbg_printf(DBG_DEBUG, "main: rebuilding fds (nfds=%d)\n", global_re.nfds);
    return 0;
}

int re_main(re_signal_h *signalh, re_init_h *inith, void *arg)
{
    if (global_re.polling.load()) {
        dbg_printf(DBG_ERROR, "main: main loop already polling\n");
        return EALREADY;
    }
    int err = pollSetup();
    if (err) {
        global_re.polling = false;
        return err;
    }
    for (AsyncSlot &s : global_re.ringArea) {
        s.handler = nullptr;
        s.arg = nullptr;
        s.taken.store(0);
        s.valid.store(0);
    }
    global_re.ringR.store(kNone);
    global_re.ringW.store(0);
    global_re.ring.store(global_re.ringArea);
    global_re.polling = true;
    tmr_cancel_all(false);
    dbg_printf(DBG_INFO, "main: Using async I/O polling method: `%s'\n",
               poll_method_name(METHOD_POLL));

    if (inith)
        inith(arg);

    for (;;) {
        global_re.rounds.fetch_add(1, std::memory_order_relaxed);
        const int sig = global_re.sig.exchange(0);
        if (sig && signalh)
            signalh(sig);
        asyncTake();
        if (!global_re.polling.load())
            break;
        if (global_re.nfds == 0 && list_isempty(&global_re.tmrl))
            sys_usleep(10000);
        err = fdPoll();
        if (err && err != ENOENT && err != EINTR && err != EBADF)
            break;
        err = 0;
        tmr_poll(&global_re.tmrl);
    }

    global_re.polling = false;
    // Puts check the ring under the callers' lock; clearing the pointer makes later
    // puts fail with -1 until the next loop.
    global_re.ring.store(nullptr);
    global_re.ringW.store(kNone);
    global_re.ringR.store(kNone);
    return err;
}

void re_cancel(void)
{
    global_re.polling = false;
    tmr_cancel_all(true);
}

bool libre_running(void)
{
    return global_re.polling.load();
}

int re_async_send(re_async_h *handler, void *arg)
{
    AsyncSlot *ring = global_re.ring.load();
    if (!handler || !ring || !global_re.polling.load())
        return -1;
    const int S = 0;
    const int E = kAreaBytes - 1;
    int W = global_re.ringW.load(std::memory_order_acquire);
    const int R = global_re.ringR.load(std::memory_order_acquire);
    if (W == kNone)
        return -1;
    int at;
    if (R == kNone || R < W) {
        if (W + 48 <= E) {
            at = W;
        } else {
            if (R == kNone || R <= S + kSlotBytes)
                return 1;
            if (W + kSlotBytes <= E) {
                for (int off = W; off + kSlotBytes <= kAreaBytes; off += kSlotBytes)
                    slotAt(off)->valid.store(0, std::memory_order_release);
            }
            at = S;
        }
    } else {
        if (W + kSlotBytes < R)
            at = W;
        else
            return 1;
    }
    AsyncSlot *e = slotAt(at);
    e->handler = handler;
    e->arg = arg;
    e->taken.store(0, std::memory_order_relaxed);
    e->valid.store(1, std::memory_order_release);
    global_re.ringW.store(at + kSlotBytes, std::memory_order_release);
    if (R == kNone)
        global_re.ringR.store(at, std::memory_order_release);
    return 0;
}

int re_debug(struct re_printf *pf, void *)
{
    int err = re_hprintf(pf, "re main loop:\n");
    err |= re_hprintf(pf, "  maxfds:  %d\n", global_re.maxfds);
    err |= re_hprintf(pf, "  nfds:    %d\n", global_re.nfds);
    err |= re_hprintf(pf, "  method:  %d (%s)\n", global_re.method,
                      poll_method_name((enum poll_method)global_re.method));
    return err;
}

int re_thread_init(void)
{
    return ENOSYS;
}
void re_thread_close(void) {}
void re_thread_enter(void) {}
void re_thread_leave(void) {}
void re_set_mutex(void *) {}

struct list *tmrl_get(void)
{
    return &global_re.tmrl;
}

int re_fd_count(void)
{
    return global_re.nfds;
}

int re_fd_flags(int fd)
{
    if (!global_re.fds || fd < 0 || fd >= global_re.maxfds)
        return 0;
    return global_re.fds[fd].flags;
}

uint64_t re_loop_rounds(void)
{
    return global_re.rounds.load(std::memory_order_relaxed);
}

const char *re_fd_name(int fd)
{
    if (!global_re.fds || fd < 0 || fd >= global_re.maxfds)
        return nullptr;
    return global_re.fds[fd].name;
}

void zelrtc_engine_signal_handler(int sig)
{
    dbg_printf(DBG_INFO, "zelrtc-impl: Got signal: %d, terminating...\n", sig);
    re_cancel();
}

int zelrtc_engine_init(zelrtc_engine_h *starth, zelrtc_engine_h *readyh, void *arg)
{
    if (libre_running()) {
        if (starth)
            starth(arg);
        return 0;
    }
    if (libre_init() != 0) {
        dbg_printf(DBG_ALERT, "zelrtc-impl: Kernel init failed\n");
        if (readyh)
            readyh(arg);
        return -1;
    }
    if (starth)
        starth(arg);
    re_main(zelrtc_engine_signal_handler, readyh, arg);
    dbg_printf(DBG_ALERT, "zelrtc-impl: Kernel terminated\n");
    if (readyh)
        readyh(arg);
    return -1;
}

void zelrtc_engine_destroy(void)
{
    re_cancel();
    dbg_printf(DBG_INFO, "zelrtc-impl: Kernel destroy\n");
}

} // extern "C"
