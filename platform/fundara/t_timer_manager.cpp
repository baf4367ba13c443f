#include "t_timer_manager.h"

#include "t_timer.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutexLocker>
#include <QThread>

#include <atomic>

namespace {
// Outlives the manager object, so calls after its destruction see the shutdown.
std::atomic<bool> g_shutdown{false};

void shutdownAtApplicationEnd()
{
    if (!g_shutdown.load())
        TTimerManager::shutdown();
}
}

TTimerManager::TTimerManager()
    : m_timers(new QSet<TTimer *>)
{
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("TTimerManager"));
    m_thread->start();
    // Timers must stop while Qt is still whole, not at static destruction.
    qAddPostRoutine(shutdownAtApplicationEnd);
}

TTimerManager::~TTimerManager()
{
    doShutdown();
    qRemovePostRoutine(shutdownAtApplicationEnd);
}

TTimer *TTimerManager::createTimer(int ms)
{
    // Without an application object a secondary thread cannot run an event loop.
    if (g_shutdown.load() || !QCoreApplication::instance())
        return nullptr;
    TTimerManager &self = _instance();
    QMutexLocker lock(&self.m_mutex);
    if (g_shutdown.load() || !self.m_thread)
        return nullptr;
    auto *timer = new TTimer(ms);
    timer->moveToThread(self.m_thread);
    self.m_timers->insert(timer);
    return timer;
}

void TTimerManager::releaseTimer(TTimer *timer)
{
    if (!timer)
        return;
    if (g_shutdown.load()) {
        // The manager may be gone; the timer stays as it is until the process ends.
        return;
    }
    TTimerManager &self = _instance();
    QMutexLocker lock(&self.m_mutex);
    if (!self.m_timers->remove(timer))
        return;
    timer->stop();
    timer->deleteLater();   // runs on the timer thread
}

void TTimerManager::shutdown()
{
    if (g_shutdown.load())
        return;
    _instance().doShutdown();
}

bool TTimerManager::isShutdown()
{
    return g_shutdown.load();
}

QThread *TTimerManager::timerThread()
{
    if (g_shutdown.load())
        return nullptr;
    TTimerManager &self = _instance();
    QMutexLocker lock(&self.m_mutex);
    return self.m_thread;
}

void TTimerManager::doShutdown()
{
    QThread *thread;
    QList<TTimer *> timers;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_thread)
            return;
        g_shutdown.store(true);
        thread = m_thread;
        m_thread = nullptr;
        timers = m_timers->values();
    }
    auto stopAll = [timers] {
        for (TTimer *t : timers)
            t->shutdownOnOwnThread();
    };
    if (QThread::currentThread() == thread) {
        // Called from a timer slot: the thread cannot wait for itself.
        stopAll();
        thread->quit();
        return;
    }
    // Any timer is a context on the timer thread; without timers there is nothing to stop.
    if (!timers.isEmpty() && thread->isRunning())
        QMetaObject::invokeMethod(timers.first(), stopAll, Qt::BlockingQueuedConnection);
    thread->quit();
    thread->wait();
    delete thread;
}
