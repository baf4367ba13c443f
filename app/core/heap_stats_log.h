#pragma once
// For soak runs only: with VANTORA_HEAP_STATS=FILE in the environment the program rewrites
// FILE every VANTORA_HEAP_STATS_MS (default 5000) with one line of the allocator's figures
// (mallinfo2), so a benchmark can tell the heap in use from the resident size. Off unless
// the variable is set; the file is rewritten, never appended to.

#include <QObject>
#include <QString>

class HeapStatsLog : public QObject
{
    Q_OBJECT
public:
    // Starts the timer when the variable is set; call on the GUI thread.
    explicit HeapStatsLog(QObject *parent = nullptr);

    // "ms=<monotonic> in_use=<bytes> arena=<bytes> mmap=<bytes> free=<bytes>
    // releasable=<bytes> arenas=<n>" for the heap now.
    static QByteArray line();
    // The allocator's arenas (malloc_info's <heap> elements): one per thread group it made.
    static int arenaCount();

private:
    void timerEvent(QTimerEvent *) override;

    QString m_path;
};
