#pragma once
// The process-wide store of every tunable of the transport library. The host sets most
// values by property id through ZELRTC_SetProperties; the engine sets what it learns
// (NAT type, interfaces, local address, operator). No lock: values are read fresh at
// each use, strings are written before start-up or on the engine thread.

#include <cstdint>
#include <string>
#include <vector>

namespace zelrtc {

struct RelayNode {
    std::string host;
    uint16_t port = 0;
    uint16_t network = 0;
};

struct NicInfo {
    std::string name;
    std::string ip;
    uint16_t family = 2;   // 2 IPv4, 23 IPv6
};

// What the configuration asks of the engine manager; the manager fills these in when it
// exists. Without them the calls are no-ops (and a relay list is parsed at once).
struct ConfigEngineHooks {
    bool (*engineRunning)() = nullptr;
    void (*queueRelayList)(const std::string &text) = nullptr;
    void (*startNatTest)() = nullptr;
    void (*featureChanged)() = nullptr;
    void (*natTypeEvent)(uint32_t natType) = nullptr;
    int (*setServices)(const std::string &text) = nullptr;
};

class Config {
public:
    static Config *Instance();
    ~Config();

    void SetEngineHooks(const ConfigEngineHooks &hooks) { m_hooks = hooks; }

    // Property entry point: 0 or -1.
    int SetProperty(unsigned id, const char *value);

    int SetUserId(const std::string &id);
    const char *GetUserId() const { return m_userId; }
    int SetLogLevel(const std::string &name);
    int GetLogLevel() const { return m_logLevel; }
    int SetLogPath(const std::string &dir);
    const std::string &GetLogPath() const { return m_logPath; }
    int SetNatTestServer(const std::string &text, bool noTest);
    const std::string &GetNatTestServer() const { return m_natTestServer; }
    int SetNatTraversalServer(const std::string &text);
    const std::string &GetNatTraversalIP() const { return m_natTraversalIp; }
    uint16_t GetNatTraversalPort() const { return m_natTraversalPort; }
    int SetRelayAccessToken(const std::string &token);
    const std::string &GetRelayAccessToken() const { return m_relayToken; }
    int SetRelayAccessKeyIndex(const std::string &text);
    int SetRelayAccessKeyIndex(unsigned index);
    uint32_t GetRelayAccessKeyIndex() const { return m_relayKeyIndex; }
    int SetAutoTransportRule(const std::string &text);
    uint32_t GetAutoTransportRule() const { return m_autoTransportRule; }
    int SetNetworkOperator(int op);
    int GetNetworkOperator() const { return m_networkOperator; }
    int SetLocalIp(const std::string &ip);
    const std::string &GetLocalIp() const { return m_localIp; }
    void SetSecondWanIP(const std::string &ip) { m_secondWanIp = ip; }
    const std::string &GetSecondWanIP() const { return m_secondWanIp; }
    int SetServices(const std::string &text);
    int SetFeature(const std::string &text);
    const std::string &GetFeature() const { return m_feature; }
    void SetNatType(uint32_t type);
    void NotifyNatChanged();
    uint32_t GetNatType() const { return m_natType; }
    bool UnknowNatType() const { return m_natType == 0 || m_natType == 5; }
    int SetBandwidthLimits(const std::string &text);
    int AssignRelayServer(const std::string &text, std::vector<RelayNode> *list);

    bool NotEnumNetworkAdapters() const { return m_nics.empty(); }
    std::vector<NicInfo> &GetNicList() { return m_nics; }
    std::vector<RelayNode> &GetRelayList() { return m_relays; }
    bool AssignedRelayServer() const { return m_relayAssigned; }

    int SetNumberThreshold(const std::string &text, unsigned id);
    int SetBufferSize(const std::string &text, unsigned id);
    int SetBool(const std::string &text, unsigned id);

    int GetP2pNetworkMode() const { return m_p2pNetworkMode; }
    uint64_t GetIceGatherTimeout() const { return m_iceGatherTimeout; }
    uint64_t GetRtcOpenTimeout() const { return m_rtcOpenTimeout; }
    uint64_t GetP2PTimeout() const { return m_p2pTimeout; }
    uint64_t GetP2PDataTimeout() const { return m_p2pDataTimeout; }
    uint64_t GetRelayUdpDataTimeout() const { return m_relayUdpDataTimeout; }
    int GetSendQueueSize() const { return m_sendQueueSize; }
    int GetSendQueueParticleSize() const { return m_sendQueueParticleSize; }
    int GetSendQueueParticleSpaceThreshold() const { return m_sendQueueParticleSpaceThreshold; }
    int GetTcpRecvBufferSize() const { return m_tcpRecvBufferSize; }
    int GetUdpSocketSndBufSize() const { return m_udpSndBuf; }
    int GetUdpSocketRcvBufSize() const { return m_udpRcvBuf; }
    int GetTcpSocketSndBufSize() const { return m_tcpSndBuf; }
    int GetTcpSocketRcvBufSize() const { return m_tcpRcvBuf; }
    int GetReliableTransmissionSndBufSize() const { return m_reliableSndBuf; }
    int GetAudioRtpCachePackets() const { return m_audioRtpCache; }
    int GetVideoRtpCachePackets() const { return m_videoRtpCache; }
    int GetRtpFeedbackInterval() const { return m_rtpFeedbackInterval; }
    int GetRtpNackInterval() const { return m_rtpNackInterval; }
    int GetRtpNackMaxCount() const { return m_rtpNackMaxCount; }
    bool EnableNackByTCP() const { return m_nackByTcp; }
    bool EnableAckByTCP() const { return m_ackByTcp; }
    bool EnableStatRtpLossrate() const { return m_statRtpLossrate; }
    int GetMinBandwidth() const { return m_minBandwidth; }
    int GetMaxBandwidth() const { return m_maxBandwidth; }
    int GetBaselineBandwidth() const { return m_baselineBandwidth; }
    int GetRtpDemuxerJitterBufferDelay() const { return m_jitterBufferDelay; }
    int GetMaxsizePerRtpPacket() const { return m_maxRtpPacket; }
    bool EnableRetransmitByTCP() const { return m_retransmitByTcp; }
    bool EnableRtpPacer() const { return m_rtpPacer; }
    int GetRtpPacerQueueThreshold() const { return m_pacerQueueThreshold; }
    bool BgpRelayActived() const { return m_bgpRelayActive; }
    int GetCollisionSampleSize() const { return m_collisionSampleSize; }
    int GetCollisionThreshold() const { return m_collisionThreshold; }
    int GetCollisionSockets() const { return m_collisionSockets; }
    bool EnableVideoEncryption() const { return m_videoEncryption; }
    bool EnableDelayedP2P() const { return m_delayedP2P; }
    int GetMempoolMaxBytes() const { return m_mempoolMaxBytes; }
    int GetMempoolScalableThreshold() const { return m_mempoolThreshold; }
    bool EnableAlwaysUseTcpTransport() const { return m_alwaysTcp; }
    int GetRtpPreCacheMaxSize() const { return m_rtpPreCache; }
    int GetRtpTimebase() const { return m_rtpTimebase; }
    int GetStallingSensitivity() const { return m_stallingSensitivity; }
    int GetExplicitBandwidth() const { return m_explicitBandwidth; }
    uint64_t GetNoReadableDataDurationThreshold() const { return m_noReadableData; }
    int GetAutoTransportThreshold() const { return m_autoTransportThreshold; }
    bool PreferredUdpTransport() const { return m_preferredUdp; }
    bool EnableUseIspIpMapping() const { return m_ispIpMapping; }
    bool DisableQosFeedback() const { return m_qosFeedbackDisabled; }

    const std::string &GetTlsCaFile() const { return m_tlsCaFile; }
    // Whether a server link may go without TLS (the server offers none).
    bool PlainTcpAllowed(const std::string &host, uint16_t port) const;

    // Largest frame a TCP link accepts from the network; larger announcements close it.
    uint64_t GetMaxFrameSize() const { return m_maxFrameSize; }
    void SetMaxFrameSize(uint64_t bytes) { m_maxFrameSize = bytes ? bytes : m_maxFrameSize; }
    // Words 0 and 1 of every media session key; peers must share them.
    void GetMediaKeyConstant(uint32_t key[2]) const;
    void SetMediaKeyConstant(uint32_t word0, uint32_t word1);

    // Back to the defaults (tests).
    void ResetForTest();

private:
    Config();
    void setDefaults();

    ConfigEngineHooks m_hooks;

    int m_logLevel;
    std::string m_logPath;
    char *m_userId = nullptr;
    std::string m_localIp;
    std::string m_natTraversalIp;
    uint16_t m_natTraversalPort;
    std::string m_natTestServer;
    uint32_t m_natType;
    std::vector<NicInfo> m_nics;
    std::string m_secondWanIp;
    int m_p2pNetworkMode;
    int m_networkOperator;
    std::string m_relayToken;
    uint32_t m_relayKeyIndex;
    uint32_t m_autoTransportRule;
    int m_autoTransportThreshold;
    bool m_preferredUdp;
    bool m_relayAssigned;
    std::vector<RelayNode> m_relays;
    bool m_bgpRelayActive, m_ispIpMapping, m_nackByTcp, m_ackByTcp, m_retransmitByTcp,
        m_alwaysTcp, m_rtpPacer, m_videoEncryption, m_delayedP2P, m_qosFeedbackDisabled,
        m_statRtpLossrate;
    uint64_t m_iceGatherTimeout, m_rtcOpenTimeout, m_p2pTimeout, m_p2pDataTimeout,
        m_relayUdpDataTimeout;
    int m_sendQueueSize, m_sendQueueParticleSize, m_sendQueueParticleSpaceThreshold,
        m_tcpRecvBufferSize, m_udpSndBuf, m_udpRcvBuf, m_tcpSndBuf, m_tcpRcvBuf,
        m_reliableSndBuf, m_audioRtpCache, m_videoRtpCache, m_rtpFeedbackInterval,
        m_rtpNackInterval, m_rtpNackMaxCount, m_minBandwidth, m_maxBandwidth,
        m_baselineBandwidth, m_jitterBufferDelay, m_maxRtpPacket, m_pacerQueueThreshold,
        m_collisionSampleSize, m_collisionThreshold, m_collisionSockets, m_mempoolMaxBytes,
        m_mempoolThreshold, m_rtpPreCache, m_rtpTimebase, m_stallingSensitivity,
        m_explicitBandwidth;
    uint64_t m_noReadableData;
    std::string m_feature;
    uint64_t m_maxFrameSize;
    std::string m_tlsCaFile;
    std::string m_plainTcpServers;
    uint32_t m_keyWord0, m_keyWord1;
};

} // namespace zelrtc
