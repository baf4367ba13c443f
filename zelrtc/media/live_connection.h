#pragma once
// One session with the cloud live service: a framed TLS link that logs in with an access
// token, publishes local streams and subscribes to remote ones by stream id, follows the
// server's notices and transport decisions, and carries the streams' RTP, feedback and
// reports over the link or over a UDP leg. Engine thread only, except the send ring
// writes of the host send calls (made under the manager's connection lock).

#include "connection_context.h"
#include "ext_helper.h"
#include "ring_buffer.h"
#include "rtp_stream.h"
#include "tcp_client.h"
#include "zelrtc.h"
#include "zelrtc_fsm.h"

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zelrtc {

class UdpTransport;

// One RTP packet that arrived before its stream.
struct LiveRtpCache {
    std::vector<uint8_t> data;
    uint32_t length = 0;
    uint64_t arrivedAt = 0;   // set on the first entry of a list only
    uint8_t retransmit = 0;
};

class LiveConnection : public ConnectionContext,
                       public RtpStream::StreamChannel,
                       public TcpClient::ConnectionImpl,
                       public TcpClient {
public:
    LiveConnection(uint32_t connId, const std::string &host, uint16_t port,
                   const std::string &token, int32_t keyVersion, ZELRTC_EventCallback onEvent,
                   ZELRTC_DataCallback onData, void *user, bool tcpOnly, bool useIpMapping,
                   const std::string &pendingStreamId, const std::string &pendingUsername,
                   const std::string &pendingPassword);
    ~LiveConnection() override;

    // ConnectionContext
    bool EnableRtpCache() override;
    void NotifyReceiveData(const uint8_t *data, uint64_t len, int kind,
                           const char *streamId) override;
    void FeedbackQoS() override;
    // StreamChannel
    int RtpPacket(const char *streamId, const uint8_t *packet, int size, uint32_t timestamp,
                  int retransmit, bool encryptMark) override;
    int RtpFeedback(int type, const char *streamId, const uint8_t *data, int size,
                    int payloadType) override;
    // ConnectionImpl
    bool OnReconnectThreshold(int reason) override;
    void OnConnectFailed(const std::string &host, uint16_t port, int error) override;
    // TcpClient
    bool UseIpMapping() const override { return m_useIpMapping; }
    int PreConnect() override;
    void OnTcpConnectionEstablished() override;
    void OnTcpConnectionClosed() override;
    int OnTcpSendHeartbeat(uint64_t now) override;
    void OnTcpConnectionTimeout() override;
    int OnTcpConnectionPacketReceived(uint16_t type, const uint8_t *ext, uint64_t extLen,
                                      const uint8_t *payload, uint64_t payloadLen) override;
    unsigned GetConnID() const override { return m_connId; }

    // Control plane
    int Start();
    void Stop();
    void Shutdown();
    int Login();
    int Redirect(const std::string &host, uint16_t port, const std::string &token,
                 int32_t keyVersion, bool tcpOnly, bool useIpMapping);
    int UpdateFeature();
    int SetAsyncIOInterval(uint32_t ms);
    bool IsReady() const;
    bool IsUsingTCP() const;
    bool IsUsingUDP() const;
    Fsm *GetFsm() { return &m_fsm; }
    const Fsm *GetFsm() const { return &m_fsm; }
    static FsmState UdpStateHandler() { return UdpState; }
    void ResumeEventNotifications();
    void NotifyEvent(int event, int code, const uint8_t *data, unsigned len);

    // Stream signalling
    int Publish(const ZELRTC_MediaMetadata *metadata, const std::string &username,
                const std::string &password, const std::string &profile);
    int Unpublish(const std::string &streamId);
    int Subscribe(const std::string &streamId, const std::string &username,
                  const std::string &password);
    int Unsubscribe(const std::string &streamId, bool &last);
    void OnRecvMediaMetadata(const ZELRTC_MediaMetadata *record);

    // Media plane (the first four on host threads under the connection lock)
    int SendMediaPacket(const char *streamId, const uint8_t *data, uint32_t len,
                        uint16_t extraLen, uint16_t tailLen, int kind, uint32_t timestamp,
                        uint8_t slice);
    int SendMediaPacket(const char *streamId, const uint8_t *part1, uint32_t len1,
                        const uint8_t *part2, uint16_t len2, const uint8_t *part3,
                        uint16_t len3, int kind, uint32_t timestamp, uint8_t slice);
    int SendData(const uint8_t *data, uint32_t len, uint8_t flag, const char *label);
    int IsBufferFull(uint32_t &freeBytes);
    void PrioritySending(const uint8_t *data, uint32_t len, uint8_t kind, const std::string &label);
    int OpenMediaChannel(const ZELRTC_MediaMetadata *metadata);
    int CloseMediaChannel(const std::string &streamId);
    void CloseMediaChannels();
    RtpStream *GetMediaChannel(const std::string &streamId);
    int WriteableHandler();
    int HandleRtpPacket(const std::string &streamId, const uint8_t *packet, uint32_t len,
                        uint8_t retransmit, uint8_t keepCache);
    void PutRtpCache(const std::string &streamId, const uint8_t *packet, uint32_t len,
                     uint8_t retransmit);
    void GetRtpCache(const std::string &streamId, uint32_t ssrc);
    void CleanExpiredRtpCache(uint64_t now);
    void UpdateRTT(uint32_t avgRtt, uint32_t latestRtt);
    static bool IsMediaFrame(int kind) { return kind >= 0 && kind < 5; }
    uint32_t AddExtLen(int type, int extValue, bool encrypted) const;
    void AddExtData(int type, int extValue, uint8_t *frame, uint32_t &pos, bool encrypted) const;

    // Transport switching
    int ChangeTransport(const std::string &protocol);
    int SetMediaTransport(uint8_t useTcp);
    void MaybeChangeUdpTransport();
    void CheckStreamHealth();
    int CrateUdpTransport();
    void CloseUdpTransport();
    void ResetUdpTransport();

    // Read by the UDP leg and by tests.
    bool TcpAnnounced() const { return m_tcpAnnounced; }
    bool EncryptionActive() const { return m_encryptionActive; }
    const uint32_t *StreamKey() const { return m_streamKey; }
    const std::string &SessionId() const { return m_sessionId; }
    UdpTransport *GetUdpTransport() const { return m_udpTransport; }
    uint32_t AvgRtt() const { return m_avgRtt; }
    uint8_t TcpCongestionCount() const { return m_tcpCongestionCount; }
    size_t RtpCacheSize(const std::string &streamId) const;
    const std::map<std::string, RtpStream *> &Streams() const { return m_streams; }

    // The masked form of a JSON text for the log: tokens, session ids, user names and
    // passwords as "***", and the token inside a URL.
    static std::string MaskedJson(const char *text, size_t len);
    static std::string MaskedUrl(const std::string &url);

private:
    static void InitState(unsigned event, void *user);
    static void TcpState(unsigned event, void *user);
    static void UdpState(unsigned event, void *user);
    static void ShutdownState(unsigned event, void *user);
    static void EventLoopHandler(void *arg);
    static void OnCheckStreamHealth(void *arg);

    bool inState(FsmState state) const;
    void SetHashKeys();
    int OnHandshake(const uint8_t *payload, uint64_t len);
    bool takeUdpTransport(const void *object);
    void OnHeartbeat(const ExtHelper::ItemMap &items);
    void OnRecvMulticastData(const ExtHelper::ItemMap &items, const uint8_t *payload,
                             uint64_t len);
    void OnPublishResponse(const ExtHelper::ItemMap &items, const uint8_t *payload,
                           uint64_t len);
    void OnSubscribeResponse(const ExtHelper::ItemMap &items, const uint8_t *payload,
                             uint64_t len);
    void OnNotifyStreamerEvent(int event, int module, const ExtHelper::ItemMap &items,
                               const uint8_t *payload, uint64_t len);
    void OnReqKeyFrame(const ExtHelper::ItemMap &items);
    void OnRecvRtpPacket(const ExtHelper::ItemMap &items, const uint8_t *payload, uint64_t len);
    void RecvRtpPacket(const std::string &streamId, const uint8_t *packet, uint64_t len,
                       uint8_t retransmit);
    void OnRecvRtpFeedback(int kind, const ExtHelper::ItemMap &items, const uint8_t *payload,
                           uint64_t len);
    void OnRecvRtpReport(const ExtHelper::ItemMap &items, const uint8_t *payload, uint64_t len);
    void OnTransportChaned(const uint8_t *payload, uint64_t len);
    int SendPacket(int kind, uint8_t flag, const std::string &label, const uint8_t *data,
                   uint32_t len, uint16_t extraLen, uint16_t tailLen, uint32_t timestamp,
                   const std::string &streamId, uint8_t slice);
    int SendData(int type, const std::string &streamId, const std::string &label,
                 const uint8_t *payload, uint32_t len, int extValue, bool encrypted);
    int SendData(int type, int tag, const std::string &value, uint64_t stamp);
    int SendRtpPacket(const char *streamId, const uint8_t *packet, uint32_t len, int retransmit,
                      bool encrypted);
    int SendRtpFeedback(int kind, const char *streamId, const uint8_t *body, uint32_t len,
                        int payloadType);
    void SendRtpReport(const char *streamId, const std::string &json);
    void ReportStatistics(RtpStream *stream);
    bool pullingStreamRunning() const;
    void releaseRing();
    void dropRetiredLegs();

    Fsm m_fsm{};
    std::string m_host;
    std::string m_pendingUsername;
    std::string m_pendingPassword;
    std::string m_pendingStreamId;
    uint32_t m_ioInterval = 10;
    UdpTransport *m_udpTransport = nullptr;
    // Closed legs wait for the next IO tick: a leg may be closed inside its own handler.
    std::vector<UdpTransport *> m_retiredLegs;
    std::string m_sessionId;
    std::string m_udpHost;
    uint16_t m_udpPort = 0;
    std::string m_token;
    int32_t m_keyVersion = 0;
    bool m_tokenExpired = false;
    bool m_readyNotified = false;
    bool m_closedNotified = false;
    bool m_disconnectNotified = false;
    bool m_encryptionActive = false;
    bool m_tcpOnly = false;
    bool m_useIpMapping = false;
    bool m_tcpAnnounced = false;
    bool m_switchingToTcp = false;
    bool m_started = false;
    uint64_t m_createdAt = 0;
    uint64_t m_lastTickAt = 0;
    uint64_t m_lastReportAt = 0;
    uint64_t m_idleSince = 0;
    struct tmr m_healthTimer;
    struct tmr m_ioTimer;
    std::unique_ptr<RingBuffer> m_sendRing;
    uint8_t m_tcpCongestionCount = 0;
    std::map<std::string, RtpStream *> m_streams;
    std::map<std::string, std::list<LiveRtpCache>> m_rtpCache;
    ZELRTC_EventCallback m_eventCallback = nullptr;
    ZELRTC_DataCallback m_dataCallback = nullptr;
    void *m_user = nullptr;
    uint8_t m_progress = 0;
    uint32_t m_avgRtt = 0;
    uint32_t m_rttSum = 0;
    std::deque<uint32_t> m_rttSamples;
    uint32_t m_rttWindow = 10;
    uint32_t m_streamKey[4] = {0, 0, 0, 0};
};

} // namespace zelrtc
