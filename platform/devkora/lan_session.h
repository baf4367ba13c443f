#pragma once
// One LAN login: a TCP connection to the device, the login handshake, commands with
// their pending answers, keep-alive, time sync and reconnecting after a loss. Runs one
// link thread; every callback goes out through the core's LAN event thread.

#include "link_cipher.h"
#include "link_decoder.h"
#include "link_frame.h"

#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class MediaStream;

class LanSession : public std::enable_shared_from_this<LanSession> {
public:
    struct Params {
        QByteArray address;
        int port = 0;
        QByteArray user;
        QByteArray password;
        int lens = -1;
    };

    LanSession(int64_t handle, Params params);
    ~LanSession();

    int64_t handle() const { return m_handle; }

    // connects and logs in on the calling thread; 0 or a DVK_ERR_ value
    int loginNow();
    // starts the link thread; with connectFirst it connects and logs in there
    void startThread(bool connectFirst);
    // ends the session: no callback carries the handle once this returns
    void close();
    bool closed() const { return m_closed; }

    // hands a command over; 0 or negative (not connected, too large)
    int sendCommand(devkora::link::CommandKind kind, int code, int subCode, int channel,
                    const char *body, int length);
    void setTimeSync(bool enabled, int maxErrorSeconds, int intervalSeconds);

    // A command whose answer goes to onAnswer on the link thread (status -102 when the
    // connection drops first, -119 after the time-out) instead of the AUX callback.
    using AnswerFn = std::function<void(const devkora::link::LinkAnswer &)>;
    int sendRequest(devkora::link::CommandKind kind, int code, int subCode, int channel,
                    const QByteArray *body, AnswerFn onAnswer, int timeoutMs = 0);
    // the same, waiting for the answer; the answer's status (or -102/-119)
    int request(devkora::link::CommandKind kind, int code, int subCode, int channel,
                const QByteArray *body, devkora::link::LinkAnswer *answer, int timeoutMs = 0);
    // any frame to the device (talk audio, upload data); false when not connected
    bool send(devkora::link::LinkType type, const QByteArray &payload);
    // one upload chunk, sealed straight from the caller's bytes into sealBuffer (the
    // caller's, reused from chunk to chunk); false when not connected
    bool sendUploadData(uint32_t transferId, uint32_t offset, const char *data, int size, QByteArray &sealBuffer);

    // media streams of this session by the device's stream id (link thread delivers)
    void addStream(uint32_t id, const std::shared_ptr<MediaStream> &stream);
    void removeStream(uint32_t id);
    // the connection is gone: the device forgot its streams (playbacks and downloads end)
    void orphanStreams();
    std::shared_ptr<MediaStream> stream(uint32_t id) const;
    // upload progress for DVK_Loc_GetUpgradeProgress: 0..100, -1 failed, -2 none
    std::atomic<int> uploadProgress{-2};
    std::atomic<bool> uploading{false};
    std::thread uploadThread;   // joined by close()
    // While a transfer runs, the link thread's reports that must follow its event 14 or 15
    // (a firmware's verdict, the connection lost or ended by the device's reboot, the new
    // login) are held and posted, in order, once the upload thread has reported.
    void holdReports();
    void releaseReports();
    // posts now, or after the transfer's report when held
    void report(std::function<void()> post);

    // held while a callback for this session runs, so close() can wait for it
    std::recursive_mutex &dispatchGate() { return m_dispatchGate; }

    // Test hook: called on the link thread under the state mutex between the check of the
    // closed flag and the start of an interruptible sleep (a test slows that step to show
    // that close() cannot slip its wake-up in there). Null: none.
    static void setSleepHook(void (*hook)());

private:
    struct Pending {
        devkora::link::CommandKind kind;
        int code;
        int64_t deadline;
        AnswerFn onAnswer;
    };
    void answerPending(Pending &p, int status);

    std::mutex m_reportMutex;   // guards the two below
    bool m_holdReports = false;
    std::vector<std::function<void()>> m_heldReports;

    int connectAndLogin(int *fdOut, devkora::link::LinkDecoder &decoder,
                        devkora::link::LinkCipher &cipher);
    // the connection is up: its socket and session keys become the session's
    bool adopt(int fd, devkora::link::LinkCipher &cipher);
    void run(bool connectFirst);
    bool serve();   // reads until the connection ends; true when the device said Bye
    int handleFrame(const devkora::link::LinkFrame &frame);   // 0 go on, 1 bye, -1 close
    void dropConnection();
    void failPending(int status);
    void expirePending(int64_t now);
    bool sendFrame(devkora::link::LinkType type, uint32_t seq, const QByteArray &payload);
    uint32_t nextSequence();
    bool sleepInterruptible(int ms);
    void syncTimeIfDue(int64_t now);

    const int64_t m_handle;
    Params m_params;

    std::atomic<bool> m_closed{false};
    std::atomic<bool> m_connected{false};
    std::atomic<int> m_fd{-1};
    std::atomic<uint32_t> m_sequence{0};

    std::mutex m_writeMutex;   // serialises writes to m_fd and the sealing half of m_cipher
    // keys of the current connection; its opening half is used by the link thread only
    devkora::link::LinkCipher m_cipher;
    std::mutex m_pendingMutex; // guards m_pending
    std::map<uint32_t, Pending> m_pending;

    // guards the sleep below and the time-sync values; m_closed is set under it, so the
    // sleeping link thread cannot miss the wake-up of close()
    std::mutex m_stateMutex;
    std::condition_variable m_wake;
    bool m_syncEnabled = false;
    int m_syncMaxError = 0;
    int m_syncInterval = 0;
    int64_t m_nextSync = 0;

    int64_t m_lastReceive = 0;
    int64_t m_lastPing = 0;
    devkora::link::LinkDecoder m_decoder;

    mutable std::mutex m_streamsMutex;   // guards m_streams
    std::map<uint32_t, std::shared_ptr<MediaStream>> m_streams;

    std::recursive_mutex m_dispatchGate;
    std::thread m_thread;
};
