#pragma once
// The tool's log writer: one file of the day, lines appended from any thread.

enum LOG_LEVEL {
    NONE = 0,
    ERROR = 1,
    DEBUG = 2,
    ALLLOG = 3,
};

// Longest line (prefix and message) and the path buffer, NUL included.
constexpr int LOG_LINE_MAX = 51198;
constexpr int LOG_PATH_MAX = 260;

// path: UTF-8 bytes; at most 259 of them are kept. Levels of 4 or more are ignored.
void LogInit(int level, const char *path);
void LogSetLevel(int level);
int LogLevel();
void LogPrint(int level, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
// Appends text and CR LF; returns the byte count of its last write (2 after a whole
// append), 0 when the file could not be opened in three tries.
int LogAppendLine(const char *path, const char *text, int length);
