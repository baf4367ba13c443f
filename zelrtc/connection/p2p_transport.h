#pragma once
// One UDP hole-punching socket on one local IPv4 address: asks the P2P server for its
// public address, punches toward the peer's candidates, answers the peer's requests,
// learns peer-reflexive addresses, runs the port-collision pass against a symmetric NAT
// and, once punched, carries every P2P frame of its peer connection. Engine thread only.

#include "operation_cb.h"
#include "udp_connection.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zelrtc {

class RtcConnection;
class P2PConnection;

struct CandidatePeer {
    std::string ip;
    uint16_t port = 0;
    uint8_t type = 0;   // 0 LAN, 1 WAN seen by the P2P server, 2 peer-reflexive
    uint64_t expiry = 0;
};

class P2PTransport : public UdpConnection {
public:
    P2PTransport(RtcConnection *connection, P2PConnection *p2p, const std::string &lanIp,
                 uint8_t launch);
    ~P2PTransport() override;

    void Attach(RtcConnection *connection, P2PConnection *p2p);
    unsigned GetConnID() const override;
    void HandleMessage(const struct sa *from, uint16_t type, const uint8_t *ext, uint64_t extLen,
                       const uint8_t *payload, uint64_t payloadLen) override;

    int StartGather();
    static void GatherHandler(OperationCB *r);
    static void P2PTravelHandler(OperationCB *r);
    void GatherDone();

    int CreateRequest(OperationCB::Handler handler, const std::string &sessionId,
                      uint64_t timeoutMs);
    int Remove(OperationCB *r);
    int SendRR(uint16_t id, const std::string &sessionId, int type, uint8_t repeat);

    void HolePunching(const std::vector<CandidatePeer *> &candidates, uint8_t repeat);
    int HolePunching(const std::string &ip, uint16_t port, uint8_t repeat);
    int RequestCandidate(const CandidatePeer *candidate, uint8_t repeat);
    int RequestCandidate(const std::string &ip, uint16_t port, uint8_t repeat);
    void PunchSuccessed(const std::string &ip, uint16_t port);

    void Collision(const std::vector<CandidatePeer *> &candidates);
    static void CollisionHandler(void *arg);
    void CollectRandomSamples(int first, int count);
    void CollectOrderedSamples(int from, int to, int maxUsed, int first, int count);

    // A frame with the session id (types 1, 3, 4, 5); virtual so tests can catch it.
    virtual int SendFrame(int type, const uint8_t *data, uint32_t length);
    int SendMediaData(int type, const std::string &streamId, const uint8_t *data,
                      uint32_t length, int value, bool flag);
    int SendQoS(int type, const std::string &streamId, const uint8_t *data, uint32_t length);

    bool IsReceivedTimeout() const;
    static bool IsPrivateIPv4(const std::string &ip);

    const std::string &GetSessionId() const { return GetConnectionId(); }
    const std::string &GetLanIp() const { return lan_ip_; }
    uint16_t GetLanPort() const { return lan_port_; }
    const std::string &GetWanIp() const { return wan_ip_; }
    uint16_t GetWanPort() const { return wan_port_; }
    const std::string &GetPeerIp() const { return peer_ip_; }
    uint16_t GetPeerPort() const { return peer_port_; }
    bool IsGathered() const { return gathered_; }
    bool IsPunched() const { return punched_; }
    bool IsPNP() const { return pnp_; }
    uint8_t GetLaunch() const { return launch_; }
    bool IsSymmetricTarget() const { return symmetric_target_port_ != 0; }
    uint32_t DroppedFrames() const { return dropped_; }
    const std::vector<uint16_t> &CollisionSamples() const { return collision_samples_; }
    const std::set<uint16_t> &UsedPorts() const { return used_ports_; }
    size_t PendingRequests() const { return requests_.size(); }
    uint32_t RequestsSent() const { return requests_sent_; }
    void SetLastReceive(uint64_t ms) { last_recv_ms_ = ms; }

private:
    void pointTo(const std::string &ip, uint16_t port);
    // Back to the punched peer after a request aimed elsewhere.
    void restorePeerEndpoint();
    void handlePeerRequest(const struct sa *from, uint16_t id, const std::string &session,
                           const std::string &relayId);
    void handleAnswer(const struct sa *from, uint16_t id, const std::string *wanIp,
                      const uint16_t *wanPort);
    uint16_t newRequestId() const;
    bool localAddressExcluded() const;

    struct tmr collision_timer_;
    RtcConnection *connection_;
    P2PConnection *p2p_connection_;
    std::string lan_ip_;
    uint16_t lan_port_ = 0;
    std::string wan_ip_;
    uint16_t wan_port_ = 0;
    std::string peer_ip_;
    uint16_t peer_port_ = 0;
    std::map<uint16_t, OperationCB *> requests_;
    uint16_t request_seq_ = 0;
    bool gathered_ = false;
    bool punched_ = false;
    uint8_t launch_;
    uint64_t last_recv_ms_ = 0;
    int collision_index_ = 0;
    std::vector<uint16_t> collision_samples_;
    std::set<std::string> collision_peer_ips_;
    std::string symmetric_target_ip_;
    uint16_t symmetric_target_port_ = 0;
    uint32_t gather_timeout_ms_ = 200;
    std::set<uint16_t> used_ports_;
    bool pnp_ = false;
    // Gather requests sent so far: the ids are random, so they cannot count the tries.
    int gather_attempts_ = 0;
    std::string endpoint_ip_;
    uint16_t endpoint_port_ = 0;
    uint32_t dropped_ = 0;
    uint32_t requests_sent_ = 0;
};

} // namespace zelrtc
