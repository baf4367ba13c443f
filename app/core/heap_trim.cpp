#include "heap_trim.h"

#include <QThread>
#include <QThreadPool>

#include <malloc.h>

void HeapTrim::fixMmapThreshold()
{
    mallopt(M_MMAP_THRESHOLD, kMmapThresholdBytes);
}

void HeapTrim::capArenas()
{
    mallopt(M_ARENA_MAX, kArenaMax);
}

HeapTrim *HeapTrim::instance()
{
    static HeapTrim *trim = new HeapTrim;   // lives as long as the process: pool tasks may outlast the window
    return trim;
}

HeapTrim::HeapTrim(int settleMs, int longestWaitMs, int healthyIntervalMs, QObject *parent)
    : QObject(parent)
    , m_settleMs(settleMs)
    , m_longestWaitMs(longestWaitMs)
    , m_healthyIntervalMs(healthyIntervalMs)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &HeapTrim::trim);
    m_healthy.setSingleShot(true);
    connect(&m_healthy, &QTimer::timeout, this, &HeapTrim::trim);
    m_healthy.start(m_healthyIntervalMs);
}

HeapTrim::~HeapTrim()
{
    // a trim in flight reads nothing of this object but its counters
    while (m_trimming.load())
        QThread::msleep(1);
}

void HeapTrim::streamStarted()
{
    if (!m_timer.isActive())
        m_burst.start();
    // a burst that never settles is trimmed anyway, at most every longest wait
    const qint64 left = m_longestWaitMs - m_burst.elapsed();
    m_timer.start(int(qBound<qint64>(0, left, m_settleMs)));
}

void HeapTrim::trim()
{
    m_healthy.start(m_healthyIntervalMs);   // counts from the latest trim, a burst's included
    if (m_trimming.exchange(true))
        return;   // the last one is still at work: this burst's garbage is its too
    QThreadPool::globalInstance()->start([this] {
        malloc_trim(0);
        ++m_trims;
        m_trimming = false;
    });
}
