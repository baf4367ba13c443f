#pragma once
// The engine's own event loop, timers, log and scratch buffer. They keep libre's
// function names, so that libre's socket code (linked from libre.a without its own
// loop, timer, memory and log members) registers its sockets on this loop.
//
// Only the libre headers of the parts we keep are included here; libre's re_main.h,
// re_tmr.h and re_dbg.h describe the members we replaced and must not be included.

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

/* libre was built with these; without them its headers redefine bool, true and false
 * as macros (also in C++) and turn on buffer debugging traps. */
#ifndef HAVE_STDBOOL_H
#define HAVE_STDBOOL_H 1
#endif
#ifndef HAVE_INET6
#define HAVE_INET6 1
#endif
#ifndef RELEASE
#define RELEASE 1
#endif
#include <stdbool.h>

#ifdef __cplusplus
#include <sys/socket.h>
#include <netinet/in.h>
extern "C" {
#endif
/* libre's headers carry no C++ guards of their own. */
#include <re/re_types.h>
#include <re/re_fmt.h>
#include <re/re_list.h>
#include <re/re_mbuf.h>
#include <re/re_mem.h>
#include <re/re_sa.h>
#include <re/re_sys.h>
#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- event loop ---------------------------------------------------------- */

enum {
    FD_READ = 1 << 0,
    FD_WRITE = 1 << 1,
    FD_EXCEPT = 1 << 2,
};

/* The polling methods, numbered as libre numbers them. Only poll() is accepted:
 * select() cannot hold descriptors above 1023 on Linux. */
enum poll_method {
    METHOD_NULL = 0,
    METHOD_POLL = 1,
    METHOD_SELECT = 2,
};

#define RE_MAX_FDS 20000

typedef void(fd_h)(int flags, void *arg);
typedef void(re_signal_h)(int sig);
typedef void(re_init_h)(void *arg);
typedef void(re_async_h)(void *arg);

int fd_listen_real(int fd, int flags, fd_h *fh, void *arg, const char *name);
/* The function form (called by libre's compiled socket code) names the handler
 * itself where it can. */
int(fd_listen)(int fd, int flags, fd_h *fh, void *arg);
#define fd_listen(fd, flags, fh, arg) fd_listen_real((fd), (flags), (fh), (arg), #fh)
void fd_close(int fd);
int fd_setsize(int maxfds);
void fd_debug(void);
int poll_method_set(enum poll_method method);
const char *poll_method_name(enum poll_method method);

int re_main(re_signal_h *signalh, re_init_h *inith, void *arg);
void re_cancel(void);
bool libre_running(void);
int re_async_send(re_async_h *handler, void *arg);
int re_debug(struct re_printf *pf, void *unused);
int re_thread_init(void);
void re_thread_close(void);
void re_thread_enter(void);
void re_thread_leave(void);
void re_set_mutex(void *mutexp);
/* Releases a libre object; inside a descriptor handler the release waits until that
 * handler has returned, since libre may still use the object. */
void re_defer_deref(void *obj);

/* libre's own (init.c): seeds its random generator, starts the socket library. */
int libre_init(void);
void libre_close(void);

/* Engine start and stop. */
typedef void(zelrtc_engine_h)(void *arg);
int zelrtc_engine_init(zelrtc_engine_h *starth, zelrtc_engine_h *readyh, void *arg);
void zelrtc_engine_destroy(void);
void zelrtc_engine_signal_handler(int sig);

/* Diagnostics for tests: the table state of the loop. */
int re_fd_count(void);                  /* nfds */
int re_fd_flags(int fd);                /* flags of a watched descriptor, 0 otherwise */
const char *re_fd_name(int fd);         /* handler name of an entry, null outside the table */
uint64_t re_loop_rounds(void);          /* passes of the loop since the process started */

/* ---- timers -------------------------------------------------------------- */

typedef void(tmr_h)(void *arg);

struct tmr {
    struct le le;
    tmr_h *th;
    void *arg;
    uint64_t jfs;
    const char *name;
};

uint64_t tmr_jiffies(void);
uint64_t tmr_unix_timestamp(void);
void tmr_init(struct tmr *tmr);
void tmr_start_real(struct tmr *tmr, uint64_t delay, tmr_h *th, void *arg, const char *name);
void(tmr_start)(struct tmr *tmr, uint64_t delay, tmr_h *th, void *arg);
#define tmr_start(tmr, delay, th, arg) tmr_start_real((tmr), (delay), (th), (arg), #th)
void tmr_cancel(struct tmr *tmr);
uint64_t tmr_get_expire(const struct tmr *tmr);
int tmr_is_pending(const struct tmr *tmr);
void tmr_cancel_all(bool flag);
bool tmr_is_canceled(void);
uint64_t tmr_next_timeout(struct list *tmrl);
void tmr_poll(struct list *tmrl);
int tmr_status(struct re_printf *pf, void *unused);
void tmr_debug(void);
struct list *tmrl_get(void);
uint64_t tmr_get_diff(void);
void tmr_set_diff(uint64_t diff);

static inline bool tmr_isrunning(const struct tmr *tmr)
{
    return tmr ? NULL != tmr->th : false;
}

/* Test hooks: a replacement clock, and the number of list elements the insertions
 * and polls have looked at since the last reset. */
typedef uint64_t(tmr_clock_h)(void);
void tmr_set_clock(tmr_clock_h *clock);
uint64_t tmr_scan_count(bool reset);

/* ---- log ------------------------------------------------------------------ */

enum {
    DBG_ALERT = 0,
    DBG_ERROR = 1,
    DBG_WARN = 2,
    DBG_INFO = 3,
    DBG_DEBUG = 4,
    DBG_TRACE = 5,
};

enum {
    DBG_TIME = 1 << 0,
    DBG_ANSI = 1 << 1,
};

typedef void(dbg_print_h)(int level, const char *p, size_t len, void *arg);

void dbg_init(int level, int flags);
int dbg_logfile_set(const char *name);
void dbg_close(void);
void dbg_handler_set(dbg_print_h *ph, void *arg);
void dbg_printf(int level, const char *fmt, ...);
void dbg_alert(const char *fmt, ...);
void dbg_error(const char *fmt, ...);
void dbg_warning(const char *fmt, ...);
void dbg_info(const char *fmt, ...);
void dbg_debug(const char *fmt, ...);
void dbg_trace(const char *fmt, ...);
void dbg_console(int level, const char *fmt, va_list ap);
void dbg_file(int level, const char *fmt, va_list ap);
void dbg_noprintf(const char *fmt, ...);
const char *dbg_level_str(int level);
int dbg_get_level(void);
/* Test hook: the size above which a log file is rolled over (128 MiB). */
void dbg_set_roll_size(uint64_t bytes);

/* ---- scratch buffer ------------------------------------------------------- */

int mem_set_pool(uint32_t maxsize, uint32_t threshold);
void *mem_get_pool(uint32_t size);
void mem_free_pool(void);
uint32_t mem_pool_size(void);

/* ---- name resolution ------------------------------------------------------ */

int sa_domain_resolv(const char *host, const char *service, char *ipv4, char *ipv6,
                     size_t len);

#ifdef __cplusplus
}
#endif
