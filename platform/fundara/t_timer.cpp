#include "t_timer.h"

#include "t_timer_manager.h"

#include <QMetaObject>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

TTimer::TTimer(int ms)
    : m_timer(new QTimer(this))
    , m_interval(ms < 0 ? 0 : ms)
{
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &TTimer::onFire);
}

TTimer::~TTimer() = default;

void TTimer::start(int ms)
{
    if (TTimerManager::isShutdown())
        return;
    quint64 generation;
    int interval;
    {
        QMutexLocker lock(&m_mutex);
        if (ms >= 0)
            m_interval = ms;
        m_active = true;
        generation = ++m_generation;
        interval = m_interval;
    }
    // The QTimer is touched only on its own thread.
    if (QThread::currentThread() == thread())
        arm(generation, interval);
    else
        QMetaObject::invokeMethod(this, [this, generation, interval] { arm(generation, interval); },
                                  Qt::QueuedConnection);
}

void TTimer::stop()
{
    quint64 generation;
    {
        QMutexLocker lock(&m_mutex);
        m_active = false;
        generation = ++m_generation;
    }
    if (TTimerManager::isShutdown())
        return;
    if (QThread::currentThread() == thread())
        disarm(generation);
    else
        QMetaObject::invokeMethod(this, [this, generation] { disarm(generation); },
                                  Qt::QueuedConnection);
}

bool TTimer::isActive() const
{
    QMutexLocker lock(&m_mutex);
    return m_active;
}

int TTimer::interval() const
{
    QMutexLocker lock(&m_mutex);
    return m_interval;
}

void TTimer::arm(quint64 generation, int ms)
{
    {
        QMutexLocker lock(&m_mutex);
        if (generation != m_generation)
            return;   // superseded by a later start or stop
        m_armedGeneration = generation;
    }
    m_timer->start(ms);
}

void TTimer::disarm(quint64 generation)
{
    {
        QMutexLocker lock(&m_mutex);
        if (generation != m_generation)
            return;   // a later start re-arms the QTimer itself
    }
    m_timer->stop();
}

void TTimer::onFire()
{
    int interval;
    {
        QMutexLocker lock(&m_mutex);
        // A start or stop posted after this arming wins over the expiry.
        if (!m_active || m_armedGeneration != m_generation)
            return;
        m_active = false;
        interval = m_interval;
    }
    emit signalTimeout(interval);
}

void TTimer::shutdownOnOwnThread()
{
    {
        QMutexLocker lock(&m_mutex);
        m_active = false;
        ++m_generation;
    }
    m_timer->stop();
}
