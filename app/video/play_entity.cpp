#include "play_entity.h"

#include "low_multiple_manager.h"
#include "play_pool_calls.h"

#include <limits>

PlayEntity::PlayEntity() : m_pacer(new LowMultipleManager)
{
    m_lastAccepted = playPoolCalls().nowMs();
    // Direct: the pacing thread has no event loop to queue to, and the entity outlives
    // every call because deleting it joins the pacing thread first.
    connect(m_pacer, &LowMultipleManager::signalInputVideoDataError, this,
            &PlayEntity::slotInputVideoDataError, Qt::DirectConnection);
}

PlayEntity::~PlayEntity()
{
    delete m_pacer;
}

void PlayEntity::accountInputResult(int ret)
{
    const int64_t now = playPoolCalls().nowMs();
    std::lock_guard<std::mutex> lock(m_failureMutex);
    if (ret != 0) {
        const int64_t total = int64_t(m_failureTotal) + (now - m_lastAccepted);
        m_failureTotal = int(std::min<int64_t>(total, std::numeric_limits<int>::max()));
    } else {
        m_failureTotal = 0;
        m_lastAccepted = now;
    }
}

void PlayEntity::resetFailures()
{
    const int64_t now = playPoolCalls().nowMs();
    std::lock_guard<std::mutex> lock(m_failureMutex);
    m_failureTotal = 0;
    m_lastAccepted = now;
}

int PlayEntity::failureTotal() const
{
    std::lock_guard<std::mutex> lock(m_failureMutex);
    return m_failureTotal;
}

void PlayEntity::slotInputVideoDataError(int ret)
{
    accountInputResult(ret);
}
