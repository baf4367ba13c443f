#pragma once
// A restartable single-shot timer that lives on the timer manager's thread.
//
// Every start gives exactly one signalTimeout after the interval; a start before the
// time-out re-arms it; stop cancels it. start and stop may be called from any thread:
// the work is posted to the timer's own thread. signalTimeout is emitted on that thread
// and reaches receivers through the usual connection types (queued to a receiver on
// another thread, direct when connected with Qt::DirectConnection). A time-out already
// queued to a receiver on another thread when stop is called is still delivered there.
//
// Timers are made and owned by TTimerManager; never delete one yourself.

#include <QMutex>
#include <QObject>

class QTimer;

class TTimer : public QObject
{
    Q_OBJECT
    friend class TTimerManager;

public:
    // ms >= 0 sets a new interval; -1 (or any negative value) keeps the current one.
    void start(int ms = -1);
    void stop();
    bool isActive() const;
    int interval() const;

signals:
    // The argument is the interval of the start that fired.
    void signalTimeout(int ms);

private:
    explicit TTimer(int ms);
    ~TTimer() override;

    void arm(quint64 generation, int ms);
    void disarm(quint64 generation);
    void onFire();
    void shutdownOnOwnThread();

    QTimer *m_timer = nullptr;
    mutable QMutex m_mutex;
    int m_interval = 0;
    bool m_active = false;
    quint64 m_generation = 0;        // bumped by every start and stop
    quint64 m_armedGeneration = 0;   // generation the QTimer currently runs for
};
