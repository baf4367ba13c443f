// The engine log: console (standard error, coloured), a daily file rolled over by size,
// and the host's callback. One lock keeps a line whole.

#include "re_engine.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>

namespace {

struct LevelInfo {
    const char *name;
    const char *tag;
    const char *colour;
};

const LevelInfo kLevels[] = {
    {"ALERT", "[ALERT] ", "\033[34m"},  {"ERROR", "[ERROR] ", "\033[31m"},
    {"WARNING", "[WARN] ", "\033[33m"}, {"INFO", "[INFO] ", "\033[32m"},
    {"DEBUG", "[DEBUG] ", nullptr},     {"TRACE", "[TRACE] ", nullptr},
};

constexpr size_t kLineBytes = 10240;

struct DbgState {
    uint64_t tick = 0;
    int level = 0;
    int flags = 0;
    dbg_print_h *ph = nullptr;
    void *arg = nullptr;
    FILE *f = nullptr;
    char stem[256] = {0};
    int mday = 0;
    unsigned rolls = 0;
    uint64_t rollSize = 134217728ull;
};

DbgState dbg;
std::recursive_mutex dbgLock;

const LevelInfo *levelInfo(int level)
{
    if (level < 0 || level > 5)
        return nullptr;
    return &kLevels[level];
}

struct tm localNow(uint64_t ms)
{
    const time_t t = (time_t)(ms / 1000);
    struct tm tm;
    localtime_r(&t, &tm);
    return tm;
}

void timeText(char *buf, size_t len)
{
    dbg.tick = tmr_unix_timestamp();
    const struct tm tm = localNow(dbg.tick);
    char base[32];
    strftime(base, sizeof(base), "%Y-%m-%d %H:%M:%S", &tm);
    snprintf(buf, len, "%s.%03llu", base, (unsigned long long)(dbg.tick % 1000));
}

bool endsWithNewline(const char *s)
{
    const size_t n = s ? strlen(s) : 0;
    return n && s[n - 1] == '\n';
}

// Opens today's file under the stored stem (or the given one); the lock is held.
int openFile(const char *name)
{
    if (dbg.f) {
        fclose(dbg.f);
        dbg.f = nullptr;
    }
    if (!name)
        return 0;
    dbg.tick = tmr_unix_timestamp();
    const struct tm tm = localNow(dbg.tick);
    char date[16];
    strftime(date, sizeof(date), "%Y%m%d", &tm);
    const char *stem = dbg.stem[0] ? dbg.stem : name;
    char path[512];
    if (dbg.rolls == 0)
        snprintf(path, sizeof(path), "%s.%s.log", stem, date);
    else
        snprintf(path, sizeof(path), "%s.%s.%u.log", stem, date, dbg.rolls);
    FILE *f = fopen(path, "a+e");
    if (!f)
        return errno;
    dbg.f = f;
    dbg.mday = tm.tm_mday;
    if (!dbg.stem[0])
        snprintf(dbg.stem, sizeof(dbg.stem), "%s", name);
    const time_t t = (time_t)(dbg.tick / 1000);
    char ct[64];
    ctime_r(&t, ct);
    fprintf(f, "===== Log Started: %s", ct);
    fflush(f);
    return 0;
}

void consolePart(int level, const char *fmt, va_list ap)
{
    if (level > dbg.level || dbg.ph)
        return;
    const LevelInfo *info = levelInfo(level);
    const char *tag = "";
    if (dbg.flags & DBG_ANSI) {
        if (info && info->colour)
            fputs(info->colour, stderr);
        tag = info ? info->tag : "";
    }
    if (dbg.flags & DBG_TIME) {
        char t[48];
        timeText(t, sizeof(t));
        fprintf(stderr, "[%s] %s", t, tag);
    }
    va_list aq;
    va_copy(aq, ap);
    re_vfprintf(stderr, fmt, aq);
    va_end(aq);
    if ((dbg.flags & DBG_ANSI) && level < DBG_TRACE)
        fputs("\033[;m", stderr);
    if (!endsWithNewline(fmt))
        fputc('\n', stderr);
}

void filePart(int level, const char *fmt, va_list ap)
{
    if (level > dbg.level || (!dbg.ph && !dbg.f))
        return;
    const LevelInfo *info = levelInfo(level);
    const char *tag = info ? info->tag : "";
    char t[48];
    timeText(t, sizeof(t));
    if (dbg.f) {
        const struct tm tm = localNow(dbg.tick);
        if (tm.tm_mday != dbg.mday) {
            dbg.rolls = 0;
            openFile(dbg.stem);
        }
        dbg.mday = tm.tm_mday;
    }
    char buf[kLineBytes];
    va_list aq;
    va_copy(aq, ap);
    const int n = re_vsnprintf(buf, sizeof(buf), fmt, aq);
    va_end(aq);
    if (n <= 0 || (size_t)n >= sizeof(buf))
        return;
    if (dbg.ph)
        dbg.ph(level, buf, (size_t)n, dbg.arg);
    if (dbg.f) {
        if (fprintf(dbg.f, "[%s] %s", t, tag) >= 0 && fwrite(buf, 1, (size_t)n, dbg.f) == (size_t)n)
            fflush(dbg.f);
        if (buf[n - 1] != '\n')
            fputc('\n', dbg.f);
        const long pos = ftell(dbg.f);
        if (pos > 0 && (uint64_t)pos > dbg.rollSize) {
            ++dbg.rolls;
            openFile(dbg.stem);
        }
    }
}

} // namespace

extern "C" {

void dbg_init(int level, int flags)
{
    std::lock_guard<std::recursive_mutex> lock(dbgLock);
    dbg.tick = tmr_unix_timestamp();
    dbg.level = level;
    dbg.flags = flags;
}

int dbg_get_level(void)
{
    return dbg.level;
}

int dbg_logfile_set(const char *name)
{
    std::lock_guard<std::recursive_mutex> lock(dbgLock);
    return openFile(name);
}

void dbg_close(void)
{
    std::lock_guard<std::recursive_mutex> lock(dbgLock);
    if (dbg.f) {
        fclose(dbg.f);
        dbg.f = nullptr;
    }
}

void dbg_handler_set(dbg_print_h *ph, void *arg)
{
    std::lock_guard<std::recursive_mutex> lock(dbgLock);
    dbg.ph = ph;
    dbg.arg = arg;
}

void dbg_set_roll_size(uint64_t bytes)
{
    std::lock_guard<std::recursive_mutex> lock(dbgLock);
    dbg.rollSize = bytes;
}

void dbg_console(int level, const char *fmt, va_list ap)
{
    std::lock_guard<std::recursive_mutex> lock(dbgLock);
    consolePart(level, fmt, ap);
}

void dbg_file(int level, const char *fmt, va_list ap)
{
    std::lock_guard<std::recursive_mutex> lock(dbgLock);
    filePart(level, fmt, ap);
}

static void vprint(int level, const char *fmt, va_list ap)
{
    if (level > dbg.level)
        return;   // cheap early exit; the parts check again under the lock
    std::lock_guard<std::recursive_mutex> lock(dbgLock);
    consolePart(level, fmt, ap);
    filePart(level, fmt, ap);
}

void dbg_printf(int level, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vprint(level, fmt, ap);
    va_end(ap);
}

#define ZELRTC_DBG_LEVEL_FN(fn, lvl)                                                     \
    void fn(const char *fmt, ...)                                                        \
    {                                                                                    \
        va_list ap;                                                                      \
        va_start(ap, fmt);                                                               \
        vprint(lvl, fmt, ap);                                                            \
        va_end(ap);                                                                      \
    }

ZELRTC_DBG_LEVEL_FN(dbg_alert, DBG_ALERT)
ZELRTC_DBG_LEVEL_FN(dbg_error, DBG_ERROR)
ZELRTC_DBG_LEVEL_FN(dbg_warning, DBG_WARN)
ZELRTC_DBG_LEVEL_FN(dbg_info, DBG_INFO)
ZELRTC_DBG_LEVEL_FN(dbg_debug, DBG_DEBUG)
ZELRTC_DBG_LEVEL_FN(dbg_trace, DBG_TRACE)

void dbg_noprintf(const char *, ...) {}

const char *dbg_level_str(int level)
{
    const LevelInfo *info = levelInfo(level);
    return info ? info->name : "???";
}

} // extern "C"
