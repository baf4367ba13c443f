#pragma once
// One media session with one peer: its relay connections and the choice of the active
// relay, its state machine (Init, P2P, Relay, Shutdown), the send ring for host data, a
// cache of RTP that arrived before its stream, and the host's event and data callbacks.
// Engine thread only, except the caller constructor and the ring writes of the host
// send calls (made under the manager's connection lock).

#include "connection_context.h"
#include "ring_buffer.h"
#include "rtp_stream.h"
#include "tcp_client.h"
#include "zelrtc.h"
#include "zelrtc_config.h"
#include "zelrtc_fsm.h"

#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct tmr;
struct cJSON;

namespace zelrtc {

class RelayConnection;
class P2PConnection;
class P2PTransport;

struct RtpCache {
    std::vector<uint8_t> packet;
    uint8_t retransmit = 0;
    uint64_t time = 0;
};

class RtcConnection : public TcpClient::ConnectionImpl,
                      public ConnectionContext,
                      public RtpStream::StreamChannel {
public:
    // Caller.
    RtcConnection(uint32_t id, const ZELRTC_RingbufferConfig *ring, int networkMode,
                  int peerNetworkOperator, const char *peerId, const char *peerRouting,
                  ZELRTC_EventCallback onEvent, ZELRTC_DataCallback onData,
                  const char *relayList, const char *relayToken, int relayKeyIndex, void *user,
                  const ZELRTC_MediaMetadata *metadata, int metadataCount,
                  bool connectOfferedRelays, bool alwaysUseTcp, bool useIspMapping,
                  int rtcGroups);
    // Answerer.
    RtcConnection(uint32_t id, const ZELRTC_RingbufferConfig *ring, ZELRTC_EventCallback onEvent,
                  ZELRTC_DataCallback onData, void *user, const ZELRTC_MediaMetadata *metadata,
                  int metadataCount);
    ~RtcConnection() override;
    RtcConnection(const RtcConnection &) = delete;
    RtcConnection &operator=(const RtcConnection &) = delete;

    // TcpClient::ConnectionImpl (called by the relay connections)
    bool OnReconnectThreshold(int err) override;
    void OnConnectFailed(const std::string &host, uint16_t port, int err) override;
    // ConnectionContext
    void NotifyReceiveData(const uint8_t *data, uint64_t len, int kind,
                           const char *streamId) override;
    bool EnableRtpCache() override;
    void FeedbackConnectionState() override;
    void FeedbackQoS() override;
    bool EnableBandwidthEstimation() override;
    // RtpStream::StreamChannel
    int RtpPacket(const char *streamId, const uint8_t *packet, int size, uint32_t timestamp,
                  int retransmit, bool encryptMark) override;
    int RtpFeedback(int type, const char *streamId, const uint8_t *data, int size,
                    int payloadType) override;

    // Lifecycle
    int Init();
    int Start(bool relayOnly);
    void Stop();
    void Shutdown();
    Fsm *GetFsm() { return &m_fsm; }
    uint32_t GetConnID() const { return m_connId; }

    // Offer and answer
    int IncomingCall(const std::string &type, const std::string &sdp,
                     const std::vector<RelayNode> &relays);
    int ConnectPeerWithoutSDP();
    int AnswerPeerWithoutSDP();
    int SendOfferWithSDP(const std::string &sdp);
    int DirectlyThroughRelay();
    int NoP2P();
    int MaybeRestartP2P(bool delayed);

    // Relays
    void CreateRelayConnections(const std::vector<RelayNode> &nodes);
    RelayConnection *ConnectToRelay(const RelayNode &node);
    RelayConnection *ConnectToRelay(const std::string &host, uint16_t port, int network,
                                    const std::string &token, int key);
    RelayConnection *SetActiveRelayConnection();
    void SetActiveRelayConnection(RelayConnection *relay);
    RelayConnection *GetActiveRelayConnection();
    RelayConnection *GetActiveRelayConnectionNonBGP();
    void SetRelayDisabled();
    bool IsChangedToBGP() const;
    int ChangeRelayConnection(uint8_t toBgp);
    int ChangeRelayConnection(const std::string &host, uint16_t port, int network,
                              const std::string &token, int key);
    int UpdateRelayServers(const std::vector<RelayNode> &nodes, const std::string &token,
                           int keyIndex);
    void CloseRelayConnections();
    int SetRelayMediaTransport(uint8_t toTcp, uint8_t withPeerId);
    void MaybeChangeUdpTransport();
    bool IsKnownRelayNode(const std::string &host, uint16_t port) const;
    const std::list<RelayConnection *> &GetRelayConnections() const { return m_relays; }
    // For the state report and the relay-server query: the active relay without choosing.
    RelayConnection *PeekActiveRelay() const { return m_activeRelay; }

    // Media and data (host threads for the first three, under the connection lock)
    int SendData(const uint8_t *data, uint32_t len, uint8_t flag, const char *tag);
    int SendMediaPacket(const char *streamId, const uint8_t *data, uint32_t len,
                        uint16_t extraLen, uint16_t tailLen, int kind, uint32_t timestamp,
                        uint8_t slice);
    int SendMediaPacketEx(const char *streamId, const uint8_t *data, uint32_t len,
                          const uint8_t *part2, uint16_t part2Len, const uint8_t *part3,
                          uint16_t part3Len, int kind, uint32_t timestamp, uint8_t slice);
    int IsBufferFull(uint32_t *freeBytes);
    void PrioritySending(const uint8_t *data, uint32_t len, uint8_t flag, const char *tag);
    RtpStream *GetMediaChannel(const std::string &streamId);
    const std::map<std::string, RtpStream *> &GetRtpStreamChannels() const { return m_streams; }

    // Media channels (engine thread)
    int OpenMediaChannel(const ZELRTC_MediaMetadata *metadata, bool start);
    int OpenMediaChannels(const ZELRTC_MediaMetadata *array, int count, uint8_t *results,
                          bool start);
    int CloseMediaChannel(const std::string &streamId, bool tellPeer);
    int CloseMediaChannel(RtpStream *stream);
    void CloseMediaChannels();
    int MediaMetadataChanged(const ZELRTC_MediaMetadata *metadata);
    int SetRemoteMediaMetadata(const ZELRTC_MediaMetadata *record, bool start);
    int SetRemoteMediaMetadata(const cJSON *object);
    int SetRemoteMediaMetadata(const std::string &json);
    void SendMediaMetadata(const ZELRTC_MediaMetadata *metadata);
    void AttachMediaStreams(RelayConnection *relay);
    int GetMediaMetadata(int direction, ZELRTC_MetadataCallback callback, void *user);
    ZELRTC_MediaMetadata *CreateMediaMetadataArray(int &count);
    int MediaControl(const std::string &streamId, uint8_t command);
    void OnMediaControl(const uint8_t *data, uint64_t len);
    bool RemoteMetadataUnstarted() const { return m_remoteMetadataUnstarted; }

    // Early RTP
    void PutRtpCache(const std::string &streamId, const uint8_t *packet, int len,
                     uint8_t retransmit);
    void GetRtpCache(const std::string &streamId, uint32_t ssrc, RtpFeed *feed);
    size_t RtpCacheSize() const;
    size_t RtpCacheSize(const std::string &streamId) const;
    void DropExpiredRtpCache(uint64_t now) { dropExpiredRtpCache(now); }

    // Reports
    void ReportStatistics(RtpStream *stream, bool send);
    void ResetStreamHealth();
    void UpdateRTT(uint32_t avgRtt, uint32_t sample);
    const std::string &GetLastConnectionState() const { return m_lastState; }
    uint32_t GetRtt() const { return m_rtt; }

    // Host notification
    void NotifyEvent(int event, int code, const uint8_t *data, unsigned len);

    // Setters and getters
    void SetPeerId(const std::string &id);
    void SetHashKeys();
    void SetUsrRouting(const std::string &routing);
    const std::string &GetUsrRouting() const { return m_routing; }
    int SetEndpointInfo(const std::string &callerId, const std::string &calledId);
    const std::string &GetPeerId() const { return m_peerId; }
    const std::string &GetCallerRelayId() const { return m_callerRelayId; }
    const std::string &GetCalledRelayId() const { return m_calledRelayId; }
    const std::string &GetRelayLocalId() const;
    const std::string &GetRelayPeerId() const;
    int SetRelayAuthInfo(const std::string &token, int keyIndex);
    void SetNetworkMode(int mode) { m_networkMode = mode; }
    int GetNetworkMode() const { return m_networkMode; }
    int GetUserRole() const { return m_role; }
    void SetPeerNetworkOperator(int op);
    int GetRemoteNetworkOperator() const { return m_peerOperator; }
    void SetPeerNatType(int type);
    int GetPeerNatType() const { return m_peerNatType; }
    void SetPeerQosFeedbackInterval(int ms) { m_peerQosInterval = ms; }
    void SetDisableReliableTransport();
    bool EnableReliableTransport() const { return m_reliableTransport; }
    void SetDisableP2P();
    void SetEnableEncryptStream();
    bool EnableEncryptStream() const { return m_peerEncrypt; }
    void SetAlwaysUseTcpTransport();
    bool PeerAlwaysUseTcpTransport() const { return m_peerAlwaysTcp; }
    void SetAlwaysUseTcpTransport(bool on) { m_alwaysTcp = on; }
    bool EnableAlwaysUseTcpRelay() const { return m_alwaysTcp; }
    bool UseIspMappingRelay() const { return m_useIspMapping; }
    void SetPrivateNetworkPeeringFlag(bool on);
    void SetPeerOnline() { m_peerOnline = true; }
    bool IsPeerOnline() const { return m_peerOnline; }
    void EnableDelayRestartP2P() { m_delayedRestart = true; }
    void StopP2PRetry() { m_p2pRetriesStopped = true; }
    int SetAsyncIOInterval(int ms);
    int AttachTransport(P2PTransport *transport);
    int AddCandidates(const std::string &text);
    P2PConnection *GetP2PConnection() const { return m_p2p; }
    // The answer carrying this side's P2P description as its SDP.
    int SendAnswerWithSDP(const std::string &sdp);
    bool IsInInitState() const;
    bool IsPNP() const;
    bool IsUsingP2P() const;
    bool IsShuttingDown() const;
    static bool IsMediaFrame(int kind) { return kind >= 0 && kind <= 4; }
    bool IsAssignRelay() const { return !m_relayListText.empty(); }
    bool HasBgpRelay() const { return m_hasBgp; }
    const std::vector<RelayNode> &GetRelayList() const { return m_relayNodes; }
    const std::string &GetRelayToken() const { return m_token; }
    const uint32_t *GetStreamKey() const { return m_streamKey; }
    int GetRelayKeyIndex() const { return m_keyIndex; }

    // The process-wide counter of relay ids (tests).
    static void SetRelayIdCounter(uint16_t value);

private:
    static void InitState(unsigned event, void *user);
    static void P2PState(unsigned event, void *user);
    static void RelayState(unsigned event, void *user);
    static void ShutdownState(unsigned event, void *user);
    static void EventLoopHandler(void *arg);

    void commonInit(const ZELRTC_RingbufferConfig *ring, ZELRTC_EventCallback onEvent,
                    ZELRTC_DataCallback onData, void *user);
    void makeRelayIds();
    int WriteableHandler();
    int sendStep();
    void statisticsCycle(uint64_t now);
    bool pullingStreamExists() const;
    void sendPacket(int kind, uint8_t flag, const char *tag, const uint8_t *data, uint32_t len,
                    uint16_t extraLen, uint16_t tailLen, uint32_t timestamp,
                    const char *streamId, uint8_t slice);
    int relayCheck();
    void p2pRestartCheck();
    void dropExpiredRtpCache(uint64_t now);
    int offer(const std::string &sdp);
    int incomingP2P(const std::string &sdp);
    bool inState(FsmState state) const;
    void toRelayState();

    Fsm m_fsm{};
    int m_role = 0;
    int m_networkMode = 0;
    int m_peerOperator = 0;
    std::atomic<uint32_t> m_interval{10};
    bool m_connectedReported = false;
    bool m_closedReported = false;
    bool m_disconnectedReported = false;
    bool m_keepActive = false;
    bool m_hasBgp = false;
    bool m_delayedRestart = false;
    bool m_p2pRetriesStopped = false;
    bool m_peerNoP2P = false;
    bool m_reliableTransport = true;
    bool m_peerEncrypt = false;
    bool m_peerAlwaysTcp = false;
    bool m_peerOnline = false;
    bool m_privatePeering = false;
    bool m_connectOfferedRelays = false;
    bool m_alwaysTcp = false;
    bool m_useIspMapping = false;
    int m_rtcGroups = 0;
    int m_peerQosInterval = 0;
    uint64_t m_created = 0;
    uint64_t m_lastTick = 0;
    uint64_t m_lastStats = 0;
    uint64_t m_lastTcpSwitch = 0;
    uint64_t m_idleStart = 0;
    std::string m_routing, m_peerId, m_callerRelayId, m_calledRelayId, m_token, m_relayListText;
    int m_keyIndex = 0;
    int m_peerNatType = 0;
    std::list<RelayConnection *> m_relays;
    std::vector<RelayNode> m_relayNodes;
    RelayConnection *m_activeRelay = nullptr;
    RelayConnection *m_nonBgpRelay = nullptr;
    int m_relayWait = 0;
    int m_p2pRestarts = 0;
    std::map<std::string, RtpStream *> m_streams;
    std::unique_ptr<RingBuffer> m_ring;
    uint8_t m_tcpCongestion = 0;
    std::map<std::string, std::list<RtpCache>> m_rtpCache;
    ZELRTC_EventCallback m_onEvent = nullptr;
    ZELRTC_DataCallback m_onData = nullptr;
    void *m_user = nullptr;
    uint32_t m_streamKey[4] = {0, 0, 0, 0};
    struct tmr *m_loopTimer = nullptr;
    uint32_t m_rtt = 0;
    bool m_stopped = false;
    // The P2P half, and one that the state machine retired while it was running: that one
    // is freed from the engine loop, never inside its own call.
    P2PConnection *m_p2p = nullptr;
    P2PConnection *m_retiredP2P = nullptr;
    struct tmr *m_retireTimer = nullptr;
    static void FreeRetiredP2P(void *arg);
    void retireP2P();
    std::vector<ZELRTC_MediaMetadata> m_localMetadata;
    bool m_remoteMetadataUnstarted = false;
    std::string m_lastState;
};

} // namespace zelrtc
