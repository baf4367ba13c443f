#pragma once
// Makes and owns the library's timers and runs them on one dedicated thread.
//
// After shutdown (explicit, or when the QCoreApplication goes away, or at process exit)
// createTimer returns null and start/stop of existing timers do nothing. Timers made
// before shutdown stay valid objects until the process ends, so late callers (for
// example destructors of other singletons) can still call stop or releaseTimer.

#include "t_singleton.h"

#include <QMutex>
#include <QSet>

class QThread;
class TTimer;

class TTimerManager : public TSingleton<TTimerManager>
{
    friend class TSingleton<TTimerManager>;

public:
    // A stopped timer with the interval `ms` (negative counts as 0); null after shutdown
    // and before a QCoreApplication exists.
    static TTimer *createTimer(int ms);
    // Stops and deletes a timer made by createTimer; unknown pointers and null are ignored.
    static void releaseTimer(TTimer *timer);
    // Stops every timer and ends the timer thread. Safe to call more than once.
    static void shutdown();
    static bool isShutdown();
    // The thread the timers live on (null after shutdown).
    static QThread *timerThread();

private:
    TTimerManager();
    ~TTimerManager();

    void doShutdown();

    QMutex m_mutex;
    QThread *m_thread = nullptr;
    QSet<TTimer *> *m_timers = nullptr;   // never freed: pointers stay valid until exit
};
