#pragma once
// The device and channel name manager: one per process. This form runs its check timer
// and stops on request; the name writers, the cache and the on-screen title sync grow
// into it.

#include <QObject>

class QTimer;

class DevNameManagement : public QObject
{
    Q_OBJECT
public:
    static DevNameManagement *instance();

    // Stops the name writers and the check timer (at exit).
    void stopAll();
    bool isCheckTimerActive() const;
    int stopAllCount() const { return m_stopAllCount; }

private:
    DevNameManagement();

    QTimer *m_checkTimer;
    int m_stopAllCount = 0;
};
