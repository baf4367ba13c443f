#pragma once
// One decoder port of the pool: whether it is handed out or idle, the headers its
// streams were opened with, its pacer, and the input failure total that decides
// whether the port is kept for reuse or closed when its stream ends.

#include "movira.h"

#include <QObject>

#include <cstdint>
#include <mutex>

class LowMultipleManager;

class PlayEntity : public QObject
{
    Q_OBJECT
public:
    PlayEntity();
    ~PlayEntity() override;

    // Failure accounting of one decoder input result: an error adds the time since the
    // last accepted input, a success clears the total.
    void accountInputResult(int ret);
    void resetFailures();
    int failureTotal() const;

    // Guarded by the pool mutex.
    int port = 0;
    bool playing = false;
    bool idle = false;
    int videoOpenResult = -1;
    VideoMediaHeader videoHeader{};
    int audioOpenResult = -1;
    AudioMediaHeader audioHeader{};

    LowMultipleManager *pacer() const { return m_pacer; }

public slots:
    void slotInputVideoDataError(int ret);

private:
    LowMultipleManager *m_pacer;
    mutable std::mutex m_failureMutex;   // stream thread and pacing thread both account
    int m_failureTotal = 0;
    int64_t m_lastAccepted = 0;
};
