#pragma once
// The library's process-wide state: callback slots, the event threads, LAN sessions,
// handle numbering and logging.

#include "callback_slot.h"
#include "devkora.h"
#include "event_queue.h"

#include <QByteArray>
#include <QSet>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

class LanSession;
class LanSearch;

class DevkoraCore {
public:
    static DevkoraCore &instance();

    void init();
    void cleanup();
    bool initialized() const { return m_initialized; }

    // handles of every kind: positive, below 2^31, never reused, never a cloud id
    int64_t newHandle();
    void setCloudIds(const QSet<int64_t> &ids);

    void addSession(const std::shared_ptr<LanSession> &session);
    std::shared_ptr<LanSession> session(int64_t handle) const;
    std::shared_ptr<LanSession> takeSession(int64_t handle);
    std::map<int64_t, std::shared_ptr<LanSession>> takeAllSessions();

    // delivery on the LAN event thread, in posting order
    void postStatus(int64_t handle, int event, const QByteArray &data, bool hasData,
                    const std::shared_ptr<LanSession> &session);
    void postAnswer(int64_t handle, int word, const QByteArray &xml, bool hasXml,
                    const std::shared_ptr<LanSession> &session);
    // delivery on the cloud answer thread
    void postCloud(unsigned type, const QByteArray &data);
    EventQueue &cloudQueue() { return m_cloudQueue; }

    LanSearch &search() { return *m_search; }

    CallbackSlot<DVK_LogCallBack> logSlot;
    CallbackSlot<DVK_StatusEventCallBack> statusSlot;
    CallbackSlot<DVK_AUXResponseCallBack> auxSlot;
    CallbackSlot<DVK_CloudAUXResponseCallBack> cloudAuxSlot;
    CallbackSlot<DVK_CloudStreamCallBack> cloudStreamSlot;
    CallbackSlot<DVK_ReplayDataCallBack> replaySlot;
    CallbackSlot<DVK_SearchCallBack> searchSlot;
    std::atomic<int> logLevel{-1};

    static void log(int level, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
    static void notSupported(const char *function);
    static void setLastError(int code);
    static int lastError();

private:
    DevkoraCore();

    std::atomic<bool> m_initialized{false};
    std::mutex m_initMutex;   // serialises init and cleanup

    mutable std::mutex m_sessionsMutex;   // guards m_sessions
    std::map<int64_t, std::shared_ptr<LanSession>> m_sessions;

    std::mutex m_handleMutex;   // guards m_nextHandle, m_cloudIds
    int64_t m_nextHandle = 1;
    QSet<int64_t> m_cloudIds;

    EventQueue m_lanQueue{"dvk-lan-events"};
    EventQueue m_cloudQueue{"dvk-cloud"};
    std::unique_ptr<LanSearch> m_search;
};

// libavutil's cap on one allocation, which holds for the whole process: set once (DVK_Init,
// and before the first open of a file or stream from outside), never changed while other
// threads allocate. Files and peers that claim huge tables then fail instead of allocating.
constexpr size_t kMaxMediaAllocation = 64u * 1024 * 1024;   // an 8K picture plane needs 35 MiB
void capMediaAllocations();
