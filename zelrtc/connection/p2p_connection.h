#pragma once
// The P2P half of one peer connection: a hole-punching transport per usable local IPv4
// address (plus extra ones against a symmetric NAT), the peer's candidates, the
// candidates JSON of the signalling, the gather and punching timers, the active path with
// its echo keep-alive and liveness check, and the reliable-data sender and receiver.
// Engine thread only.

#include "connection_context.h"
#include "data_pack.h"
#include "data_unpack.h"
#include "p2p_transport.h"
#include "re_engine.h"

#include <deque>
#include <string>
#include <vector>

struct mbuf;
struct cJSON;

typedef struct ZELRTC_MediaMetadata ZELRTC_MediaMetadata;

namespace zelrtc {

class RtcConnection;

class P2PConnection : public RtpFeed {
public:
    explicit P2PConnection(RtcConnection *connection);
    ~P2PConnection() override;
    P2PConnection(const P2PConnection &) = delete;
    P2PConnection &operator=(const P2PConnection &) = delete;

    // RtpFeed
    int HandleRtpPacket(const char *streamId, const uint8_t *packet, int length,
                        uint8_t retransmit, uint8_t fromCache) override;

    int Start(uint8_t launch);
    void Stop(bool keepFresh);
    int GatherAndSendCandidates();
    int MaybeRestartP2P();
    int RetryP2P();
    void NoCandidates();
    void SwitchToRelay();
    int SetLocalDescription(P2PTransport *transport);
    int SetRemoteDescription(const std::string &json);
    int AddCandidates(const std::string &json);
    std::vector<CandidatePeer *> &GetPeerCandidates() { return peer_candidates_; }
    int AttachTransport(P2PTransport *transport);
    int DetachTransport(P2PTransport *transport);
    void CreateChannels(uint8_t launch);
    int CreateChannel(const std::string &localIp, uint8_t launch);
    void CloseUnavailableChannel();
    void RemovePeerCandidates(bool onlyExpired);
    bool AnyOneGatherDone() const;
    void AppendTransportForCone(uint8_t launch);
    void AppendTransportForSymmetric();
    bool IsOver() const { return over_; }
    bool P2PEnabled() const { return p2p_enabled_; }
    static void GatherTimeoutCallback(void *arg);
    static void P2PTimeoutCallback(void *arg);

    // Path, echo and routing
    void OnRecvRtpPacket(const std::string &streamId, const uint8_t *packet, uint32_t length,
                         uint8_t retransmitted);
    void OnRecvRtpFeedback(int kind, const std::string &streamId, uint8_t value,
                           const uint8_t *data, uint32_t length);
    void HandleMessage(P2PTransport *from, uint16_t type, const std::string &streamId,
                       uint8_t tlv5, const uint8_t *payload, uint32_t length, uint8_t tlv10,
                       uint8_t tlv4);
    void HandleMessage(P2PTransport *from, const uint8_t *data, uint32_t length);
    int SendData(int kind, const uint8_t *data, uint32_t length, uint16_t extraLen,
                 uint16_t tailLen, uint32_t timestamp, const std::string &streamId, uint8_t slice);
    int SendMediaMetadata(const ZELRTC_MediaMetadata *metadata);
    int SendMediaControl(const std::string &streamId, uint32_t ssrc, int cmd);
    void SendRtpPacket(const char *streamId, const uint8_t *packet, int length, int retransmit,
                       bool encrypted);
    void SendRtpFeedback(int kind, const char *streamId, const uint8_t *data, int length,
                         int value);
    void SendRtpReport(const char *streamId, const std::string &json);
    int SendEchoMessage(P2PTransport *transport, uint16_t seq, uint64_t timestamp, bool reply);
    void OnRecvEchoMessage(P2PTransport *transport, const uint8_t *data, uint64_t length);
    void SetActiveTransport(P2PTransport *transport);
    int SetActiveTransport();
    int CloseActiveTransport();
    void ResetRTT();
    void CheckP2PConnectionAlive();
    void CheckRetransmit();
    bool IsDataPackerFinished() const { return data_pack_.IsFinished(); }
    bool IsPNP() const;

    // Inspection (tests and the state report)
    const std::vector<P2PTransport *> &GetTransports() const { return transports_; }
    P2PTransport *GetActiveTransport() const { return active_transport_; }
    uint32_t GetAvgRtt() const { return avg_rtt_; }
    size_t RttSampleCount() const { return rtt_samples_.size(); }
    int GetScore() const { return p2p_score_; }
    uint8_t GetRetryCount() const { return retry_count_; }
    bool LocalDescriptionSent() const { return local_description_sent_; }
    bool RemoteDescriptionReceived() const { return remote_description_received_; }
    void SetDescriptionFlags(bool local, bool remote)   // tests
    {
        local_description_sent_ = local;
        remote_description_received_ = remote;
    }
    DataPack &Packer() { return data_pack_; }
    DataUnPack &Unpacker() { return data_unpack_; }
    RtcConnection *Connection() const { return connection_; }
    void DropTransports();   // tests: as if every transport went away

private:
    std::string candidatesJson(P2PTransport *trickle) const;
    void punchAll(uint8_t repeat);
    void giveUp();
    void deleteTransport(P2PTransport *t);
    void addRttSample(uint32_t rtt);
    int parseCandidates(const ::cJSON *array, bool skipKnown, int *added);

    struct tmr gather_timer_;
    struct tmr p2p_timer_;
    DataPack data_pack_;
    DataUnPack data_unpack_;
    std::vector<P2PTransport *> transports_;
    std::vector<CandidatePeer *> peer_candidates_;
    RtcConnection *connection_;
    P2PTransport *active_transport_ = nullptr;
    uint16_t echo_seq_ = 0;
    uint32_t avg_rtt_ = 0;
    uint32_t rtt_sum_ = 0;
    std::deque<uint32_t> rtt_samples_;
    uint32_t rtt_window_ = 10;
    uint8_t retry_count_ = 0;
    bool symmetric_appended_ = false;
    bool launch_handled_ = false;
    uint8_t restart_count_ = 0;
    int p2p_score_ = 100;
    bool p2p_enabled_ = false;
    bool over_ = true;
    bool local_description_sent_ = false;
    bool remote_description_received_ = false;
};

} // namespace zelrtc
