#pragma once
// The main program's log: printf-style lines with a numeric level, filtered by a
// process-wide level mask and mirrored as UDP datagrams to 127.0.0.1:3000 (or the port
// of VANTORA_LOG_PORT) by SocketLogManager. Callable from any thread; the caller pays a
// bit test, one allocation, one formatting call and a short locked append.

#include <cstdint>

// Size of one line buffer; a formatted line keeps at most kLogLineSize - 2 characters.
constexpr int kLogLineSize = 10600;

void logPrintf(int level, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Enables levels 0 to `level` (bit numbers modulo 32); a negative level silences all.
void setLogLevelMask(int level);

// The current mask: bit n set means level n is logged. Before the first
// setLogLevelMask it is 0x0FFFFFFF.
uint32_t logLevelMask();

// Tests: a function that also sees every line that passes the mask, on the logging
// thread; null removes it.
using LogTap = void (*)(const char *line);
void setLogTap(LogTap tap);
