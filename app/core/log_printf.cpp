#include "log_printf.h"

#include "memory_manager.h"
#include "socket_log_manager.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {
// Written once early at start-up, read without a lock from every logging thread.
std::atomic<uint32_t> g_logMask{0x0FFFFFFFu};
std::atomic<LogTap> g_logTap{nullptr};
} // namespace

void logPrintf(int level, const char *format, ...)
{
    if (!(g_logMask.load(std::memory_order_relaxed) & (1u << (unsigned(level) % 32u))))
        return;
    char *line = static_cast<char *>(MemoryManager::malloc(kLogLineSize));
    if (!line)
        return;
    va_list args;
    va_start(args, format);
    const int ret = std::vsnprintf(line, kLogLineSize - 1, format ? format : "", args);
    va_end(args);
    if (ret < 0)
        std::snprintf(line, kLogLineSize - 1, "LOG ERROR: encoding failed,ret=%d\n", -1);
    if (LogTap tap = g_logTap.load(std::memory_order_acquire))
        tap(line);
    SocketLogManager::instance()->addLog(line);
}

void setLogLevelMask(int level)
{
    uint32_t mask = 0;
    for (int i = 0; i <= level && i < 32; ++i)
        mask |= 1u << i;
    g_logMask.store(mask, std::memory_order_relaxed);
}

uint32_t logLevelMask()
{
    return g_logMask.load(std::memory_order_relaxed);
}

void setLogTap(LogTap tap)
{
    g_logTap.store(tap, std::memory_order_release);
}
