#include "log_file.h"

#include <QDateTime>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

namespace {

std::atomic<int> s_threshold{0};
// Written once at set-up on the GUI thread, before any worker thread logs.
char s_path[LOG_PATH_MAX] = {};
std::mutex s_writeLock;

const char *levelName(int level)
{
    switch (level) {
    case ERROR: return "ERROR";
    case DEBUG: return "DEBUG";
    case ALLLOG: return "ALLLOG";
    default: return "NONE";
    }
}

bool writeAll(int fd, const char *data, size_t length, int *last)
{
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        *last = int(n);
        data += n;
        length -= size_t(n);
    }
    return true;
}

} // namespace

void LogInit(int level, const char *path)
{
    if (level < 4)
        s_threshold = level;
    if (path) {
        memset(s_path, 0, sizeof s_path);
        strncpy(s_path, path, LOG_PATH_MAX - 1);
    }
}

void LogSetLevel(int level)
{
    if (level < 4)
        s_threshold = level;
}

int LogLevel()
{
    return s_threshold;
}

void LogPrint(int level, const char *format, ...)
{
    if (level > s_threshold || level > ALLLOG)
        return;
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    static thread_local char line[LOG_LINE_MAX + 2];
    int n = snprintf(line, sizeof line - 2, " [%s][%02d/%02d %02d:%02d:%02d.%03d]", levelName(level),
                     d.day(), d.month(), t.hour(), t.minute(), t.second(), t.msec());
    if (n < 0)
        return;
    va_list args;
    va_start(args, format);
    // vsnprintf cuts a message that would pass the line's limit; it never overruns
    const int m = vsnprintf(line + n, size_t(LOG_LINE_MAX + 1 - n), format, args);
    va_end(args);
    if (m > 0)
        n = qMin(LOG_LINE_MAX, n + m);
    if (s_path[0] == 0)
        return;
    std::lock_guard<std::mutex> lock(s_writeLock);
    LogAppendLine(s_path, line, n);
}

int LogAppendLine(const char *path, const char *text, int length)
{
    int last = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0) {
            QThread::msleep(50);
            continue;
        }
        // O_APPEND puts every write at the end, so a line is never split by another writer
        if (writeAll(fd, text, size_t(qMax(0, length)), &last) && writeAll(fd, "\r\n", 2, &last))
            ::fdatasync(fd);
        ::close(fd);
        return last;
    }
    return 0;
}
