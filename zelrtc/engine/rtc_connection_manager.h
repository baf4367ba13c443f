#pragma once
// The process-wide object behind the exported API: the engine thread and its loop, the
// call queue through which host threads hand work to it, the session maps, the
// signalling exchange, the NAT test control and the loop's wake-up socket.

#include "mutex.h"
#include "rtc_asyn_call_params.h"
#include "signaling_event.h"
#include "thread.h"
#include "udp_connection.h"
#include "zelrtc.h"
#include "zelrtc_config.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct tmr;

namespace zelrtc {

class SignalingExchange;
class RtcConnection;
class LiveConnection;
class NatDetector;
class P2PTransport;

// The values of a peer's offer or answer that the session takes.
struct IncomingHandshakeInfo {
    std::string id, peer, routing, callerRelayId, calledRelayId, type, sdp;
    int network = 0;
    int nat = 0;
    int alwaysTcp = 0;
    int reliableTransport = 1;
    int encryptStream = 0;
    int disableP2P = 0;
    std::vector<RelayNode> relays;
    std::string token;
    int keyIndex = 0;
    std::vector<ZELRTC_MediaMetadata> metadata;
    int rtcGroups = 0;
    int qosInterval = 0;
};

class RtcConnectionManager {
public:
    static RtcConnectionManager *Instance();
    ~RtcConnectionManager();

    int Startup(const char *natTestServer, ZELRTC_LogCallback log, void *user, int highPriority,
                int priority);
    int AsynInitSignaling(ZELRTC_IncomingCallCallback incoming, ZELRTC_SendSignalCallback send,
                          ZELRTC_GetExtensionCallback getExtension,
                          ZELRTC_OnExtensionCallback onExtension, void *user);
    void AsynUninit();
    bool EngineStopped() const;
    bool SignalingReady() const { return m_signalingReady.load(); }

    int PushStack(RtcAsynCallParams *params);
    RtcAsynCallParams *PopStack();
    void AsynSend();

    void *PostAsynCall(void *timer, int delayMs, ZELRTC_AsynCall function, void *argument);
    int CancelAsynCall(void *timer);

    SignalingExchange *GetSignalingConnection() const { return m_signaling.get(); }
    int UpdateServices(const std::string &text);
    void SetExtSignalingCallback(SignalingEvent *listener);
    void PostSignalingEvent(void *handle, int event, int code, const uint8_t *data,
                            unsigned length);
    int CreateWakeupFd();
    void WakeupIO();
    void StartNatTest(bool asynchronous);
    void CloseNatTest();
    bool NatTestRunning() const;
    // Hands a P2P transport to the connection of the same peer whose local relay id is
    // relayId; that connection's result, or -1.
    int AttachTransport(const std::string &relayId, P2PTransport *transport, RtcConnection *from);
    bool IsPNP(void *handle);

    // Session side used by the signalling exchange.
    void *IncomingHandshake(const IncomingHandshakeInfo &info);
    int SetEndpointInfo(int receipt, const std::string &callerRelayId,
                        const std::string &calledRelayId);
    int AddCandidates(const std::string &id, const std::string &peer,
                      const std::string &calledRelayId, const std::string &type,
                      const std::string &candidates);
    int UpdateTURN(const std::string &id, const std::string &peer,
                   const std::string &calledRelayId, const std::string &type,
                   const std::vector<RelayNode> &relays, const std::string &token, int keyIndex);

    // Peer sessions.
    ZELRTC_Handle ConnectPeer(int networkMode, int peerNetworkOperator, const char *peerId,
                              const char *peerRouting, ZELRTC_EventCallback onEvent,
                              ZELRTC_DataCallback onData, const char *relayList,
                              const char *relayToken, int keyIndex, void *user,
                              const ZELRTC_MediaMetadata *metadata, int metadataCount,
                              bool connectOfferedRelays, bool alwaysUseTcp, bool useIspMapping,
                              int rtcGroups, const ZELRTC_RingbufferConfig *ring);
    ZELRTC_Handle AnswerPeer(ZELRTC_EventCallback onEvent, ZELRTC_DataCallback onData, void *user,
                             const ZELRTC_MediaMetadata *metadata, int metadataCount,
                             const ZELRTC_RingbufferConfig *ring);
    int DisconnectPeer(void *handle);
    // Host-thread calls made under the connection lock; 13 for an unknown handle.
    int WithPeer(void *handle, int (*call)(RtcConnection *, void *), void *arg);
    RtcConnection *FindConnection(void *handle);
    void *FindConnection(const std::string &peerId);
    void *FindConnection(const std::string &peerId, const std::string &calledRelayId);
    size_t PeerCount();

    // Live sessions.
    ZELRTC_Handle OpenMulticast(const std::string &host, uint16_t port, const std::string &token,
                                int keyIndex, ZELRTC_EventCallback onEvent,
                                ZELRTC_DataCallback onData, void *user, bool tcpOnly,
                                bool useIpMapping, const std::string &pendingStreamId,
                                const std::string &pendingUsername,
                                const std::string &pendingPassword);
    // Host-thread calls made under the connection lock; 13 for an unknown handle.
    int WithLive(void *handle, int (*call)(LiveConnection *, void *), void *arg);
    LiveConnection *FindLive(void *handle);
    size_t LiveCount();

    // Session lookups.
    bool HasPeerSession(void *handle);
    bool HasLiveSession(void *handle);
    Mutex &ConnectionLock() { return m_connectionLock; }

    // Test hook: the engine thread fails to start on the next Startup.
    static void FailNextThreadStart();

private:
    RtcConnectionManager();
    static bool EngineProc(void *arg);
    static void InitApp(void *arg);
    static void NetworkInitialized(void *arg);
    static void EventHandler(void *arg);
    static void NatTimerProc(void *arg);
    static void FreeNatDetector(void *arg);
    void AsynCallImpl(RtcAsynCallParams *params);
    void InitSignaling(RtcAsynInitSignaling *params);
    void Uninit();
    void runNatTest();
    void closeRtcConnection(void *handle);
    int updateRelayServers(RtcAsynCallParams *p);
    void mediaCall(RtcAsynMedia *p);
    void liveCall(RtcAsynCallParams *p);
    void closeLiveSessions();
    RtcConnection *findByPeer(const std::string &peer, const std::string &calledRelayId,
                              bool emptyMatchesAll);

    Thread m_thread;
    std::unique_ptr<UdpConnection> m_wakeup;
    std::mutex m_readyLock;
    std::condition_variable m_readyCond;
    bool m_ready = false;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_appReady{false};
    std::atomic<bool> m_signalingReady{false};
    ZELRTC_IncomingCallCallback m_incoming = nullptr;
    void *m_user = nullptr;
    std::unique_ptr<SignalingExchange> m_signaling;
    SignalingEvent *m_listener = nullptr;
    int m_natRetries = 0;
    struct tmr *m_natTimer;
    struct tmr *m_natFreeTimer;
    NatDetector *m_nat = nullptr;
    NatDetector *m_retiredNat = nullptr;
    std::map<void *, RtcConnection *> m_peers;
    std::map<void *, LiveConnection *> m_lives;
    std::deque<RtcAsynCallParams *> m_queue;
    Mutex m_queueLock;
    Mutex m_connectionLock;
    int m_sessionCounter = 0;
    std::string m_services;
};

} // namespace zelrtc
