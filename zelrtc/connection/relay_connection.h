#pragma once
// The TCP link of one peer connection to one relay server: login with the relay token,
// heartbeats carrying the peer's presence and the round-trip time, the media transport
// state machine (TCP or the UDP leg), relay changes, and the media and data frames
// relayed to and from the peer. Engine thread only.

#include "connection_context.h"
#include "ext_helper.h"
#include "tcp_client.h"
#include "zelrtc.h"
#include "zelrtc_fsm.h"

#include <cstdint>
#include <deque>
#include <string>

namespace zelrtc {

class RtcConnection;
class UdpRelay;

class RelayConnection : public TcpClient, public RtpFeed {
public:
    RelayConnection(RtcConnection *connection, const std::string &host, uint16_t port,
                    int network, const std::string &token, int keyVersion, bool attachOnLogin);
    ~RelayConnection() override;

    // TcpClient
    int PreConnect() override;
    unsigned GetConnID() const override;
    bool UseIpMapping() const override;
    void OnTcpConnectionEstablished() override;
    void OnTcpConnectionClosed() override;
    int OnTcpSendHeartbeat(uint64_t now) override;
    void OnTcpConnectionTimeout() override;
    int OnTcpConnectionPacketReceived(uint16_t type, const uint8_t *ext, uint64_t extLen,
                                      const uint8_t *payload, uint64_t payloadLen) override;
    // RtpFeed
    int HandleRtpPacket(const char *streamId, const uint8_t *packet, int length,
                        uint8_t retransmit, uint8_t fromCache) override;

    Fsm *GetFsm() { return &m_fsm; }
    bool IsReady() const;
    bool IsUsingTCP() const;
    bool IsUsingUDP() const;
    void Inactive() { m_attachOnLogin = false; }
    bool AttachOnLogin() const { return m_attachOnLogin; }
    bool TcpAnnounced() const { return m_tcpAnnounced; }
    void SetToken(const std::string &token, int keyVersion);
    int ChangeTransport(const std::string &transport, const std::string &peerId);
    void ResetUdpTransport();
    void CloseUdpTransport();
    int CrateUdpTransport();
    int ChangeConnection(const std::string &host, uint16_t port, int network,
                         const std::string &token, int key);
    void NotifyTransport();
    void NotifyTimeout();
    void CheckStreamHealth();
    UdpRelay *GetUdpRelay() const { return m_udpRelay; }
    int GetNetwork() const { return m_network; }
    bool IsBgpNode() const { return m_bgpNode; }
    uint32_t GetAvgRtt() const { return m_avgRtt; }
    uint8_t GetMediaPath() const { return m_mediaPath; }
    const std::string &GetSessionId() const { return m_sessionId; }
    bool Matches(const std::string &host, uint16_t port) const;
    void DisableReconnect() { m_reconnectOff = true; }
    bool ReconnectDisabled() const { return m_reconnectOff; }

    // Frames (the data side)
    int SendData(int type, const std::string &peerId, const std::string &streamId,
                 const std::string &name, const uint8_t *payload, uint32_t length, int extra,
                 bool encrypted);
    int SendData(int type, uint8_t tag, const std::string &text, uint64_t time);
    int SendData(int kind, const std::string &peerId, const uint8_t *data, uint32_t length,
                 uint16_t extraLen, uint16_t tailLen, uint32_t timestamp,
                 const std::string &streamId, const std::string &name, uint8_t cls,
                 uint8_t slice);
    int ProxySendData(uint32_t kind, const std::string &peerId, const uint8_t *data,
                      uint32_t length);
    int DisableP2P();
    void SendRtpPacket(const char *streamId, const uint8_t *packet, int length, int retransmit,
                       bool encrypted);
    void SendRtpFeedback(int kind, const char *streamId, const uint8_t *data, int length,
                         int payloadType);
    void SendRtpReport(const char *streamId, const std::string &report);
    int SendMediaMetadata(const ZELRTC_MediaMetadata *metadata);
    int SendMediaControl(const char *streamId, uint32_t ssrc, int cmd, bool force);
    uint32_t AddExtLen(int type, int extra, bool encrypted) const;
    void AddExtData(int type, int extra, uint8_t *buf, uint32_t &pos, bool encrypted) const;

    // Receive handlers of the UDP leg.
    void OnUdpRtpPacket(const ExtHelper::ItemMap &items, const uint8_t *payload,
                        uint64_t len);
    void OnUdpRtpFeedback(int kind, const ExtHelper::ItemMap &items, const uint8_t *payload,
                          uint64_t len);
    void SetMediaPath(uint8_t path) { m_mediaPath = path; }

private:
    static void InitState(unsigned event, void *user);
    static void TcpState(unsigned event, void *user);
    static void UdpState(unsigned event, void *user);
    static void OnCheckStreamHealth(void *arg);

    int Login();
    int OnHandshake(const uint8_t *payload, uint64_t len);
    void OnHeartbeat(const ExtHelper::ItemMap &items, const uint8_t *payload, uint64_t len);
    void OnTransportChaned(const uint8_t *payload, uint64_t len);
    void OnConnectionChanged(const uint8_t *payload, uint64_t len);
    void OnRecvRtpPacket(const ExtHelper::ItemMap &items, const uint8_t *payload, uint64_t len);
    void OnRecvRtpFeedback(int kind, const ExtHelper::ItemMap &items, const uint8_t *payload,
                           uint64_t len);
    void OnRecvRtpReport(const ExtHelper::ItemMap &items, const uint8_t *payload, uint64_t len);
    void OnRecvRelayData(const ExtHelper::ItemMap &items, const uint8_t *payload, uint64_t len);
    void OnStopP2P();
    bool CheckAccessToken(int &code);
    bool takeUdpTransport(const void *udpObject);
    bool isActive();
    bool inState(FsmState state) const;
    bool fsmInit() const;
    void deliverRtp(const std::string &streamId, const uint8_t *packet, int len,
                    uint8_t retransmit);

    Fsm m_fsm{};
    UdpRelay *m_udpRelay = nullptr;
    RtcConnection *m_connection;
    std::string m_token;
    int m_keyVersion;
    bool m_tokenExpired = false;
    std::string m_sessionId;
    std::string m_udpHost;
    uint16_t m_udpPort = 0;
    int m_network;
    int m_transportSwitches = 0;
    bool m_attachOnLogin;
    bool m_bgpNode;
    bool m_tcpAnnounced = false;
    bool m_stoppingP2P = false;
    bool m_udpTimeoutSwitched = false;
    bool m_reconnectOff = false;
    uint32_t m_peerOfflineCount = 0;
    uint64_t m_lastPeerHeartbeat = 0;
    uint64_t m_loginTime = 0;
    uint8_t m_progress = 0;
    struct tmr m_healthTimer;
    uint8_t m_mediaPath = 0;
    uint32_t m_avgRtt = 0;
    uint32_t m_rttSum = 0;
    std::deque<uint32_t> m_rttSamples;
    uint32_t m_rttWindow = 10;
};

// A JSON text from a relay for the log, with tokens and session ids masked.
std::string MaskedRelayJson(const char *text, size_t len);

} // namespace zelrtc
