#pragma once
// LAN search: UDP queries to the search destination (a setting), answers kept as
// 3,504-byte entries with stable indexes, and the searched-device operations (network
// change, factory reset, production test) that need no login.

#include "devkora.h"
#include "link_messages.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class LanSearch {
public:
    ~LanSearch();

    // clearResults: a new search (results are kept across passes otherwise)
    int start(const QStringList &localIps, int hopLimit, bool clearResults, bool onvif = false);
    void stop();
    bool searching() const { return m_running; }
    int count() const;
    int result(int index, __NetSDK_IPC_ENTRYV2 *entry) const;
    void setTestMode(int flag) { m_testMode = flag; }

    int modifyNetParam(int index, const __NetSDK_IPC_ENTRYV2 *entry);
    int restore(int index);
    int productionTest(const QByteArray &address);

private:
    struct Result {
        QByteArray key;   // serial, or address:port without a usable serial
        __NetSDK_IPC_ENTRYV2 entry;
    };

    void run(QStringList localIps, int hopLimit, uint32_t passId, bool onvif);
    // false when the answer names a new device while the list already holds cap devices
    bool onAnswer(const devkora::link::LinkSearchAnswer &answer, int cap);
    // reads one WS-Discovery datagram; false when a match was dropped by the cap
    bool onProbeMatch(int fd, const QByteArray &probeId, int cap);
    // sends one datagram to address:searchPort and waits for the OpResult of requestId
    int request(const QByteArray &address, devkora::link::LinkType type, const QByteArray &payload,
                uint32_t requestId);

    mutable std::mutex m_resultsMutex;   // guards m_results, m_index
    QVector<Result> m_results;
    QHash<QByteArray, int> m_index;      // key -> index in m_results

    std::mutex m_runMutex;   // guards m_thread, m_wake
    std::condition_variable m_wake;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_testMode{0};
    std::atomic<uint32_t> m_passId{0};
    std::atomic<uint32_t> m_requestId{0};
};
