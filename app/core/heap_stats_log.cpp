#include "heap_stats_log.h"

#include <QFile>
#include <QSaveFile>

#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

HeapStatsLog::HeapStatsLog(QObject *parent)
    : QObject(parent)
    , m_path(qEnvironmentVariable("VANTORA_HEAP_STATS"))
{
    if (m_path.isEmpty())
        return;
    bool ok = false;
    int ms = qEnvironmentVariableIntValue("VANTORA_HEAP_STATS_MS", &ok);
    if (!ok || ms < 100)
        ms = 5000;
    startTimer(ms);
    timerEvent(nullptr);
}

int HeapStatsLog::arenaCount()
{
    char *text = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    if (!out)
        return -1;
    malloc_info(0, out);
    fclose(out);
    const int n = QByteArray::fromRawData(text, int(size)).count("<heap nr=");
    free(text);
    return n;
}

QByteArray HeapStatsLog::line()
{
    const struct mallinfo2 m = mallinfo2();
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const qint64 ms = qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    // in use: what the program holds, in the arenas and in blocks of their own (mmap)
    return QByteArray("ms=") + QByteArray::number(ms) + " in_use=" + QByteArray::number(qulonglong(m.uordblks + m.hblkhd))
           + " arena=" + QByteArray::number(qulonglong(m.arena)) + " mmap=" + QByteArray::number(qulonglong(m.hblkhd))
           + " free=" + QByteArray::number(qulonglong(m.fordblks))
           + " releasable=" + QByteArray::number(qulonglong(m.keepcost)) + " arenas=" + QByteArray::number(arenaCount())
           + "\n";
}

void HeapStatsLog::timerEvent(QTimerEvent *)
{
    // a reader never sees half a line
    QSaveFile f(m_path);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(line());
        f.commit();
    }
}
