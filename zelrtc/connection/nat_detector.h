#pragma once
// The NAT type test: small UDP requests to two test servers, and what their answers say
// about the NAT in front of this host (full cone, restricted, port-restricted, symmetric
// or UDP blocked). The result goes to the configuration; the connection manager owns the
// detector and ends it when the test is over. Engine thread only.

#include "operation_cb.h"
#include "udp_connection.h"

#include <map>
#include <string>
#include <vector>

namespace zelrtc {

struct EndpointAddr {
    std::string address;
    uint16_t port = 0;
};

class NatDetector : public UdpConnection {
public:
    explicit NatDetector(const std::string &servers);
    ~NatDetector() override;

    int Start();
    void HandleMessage(const struct sa *from, uint16_t type, const uint8_t *ext, uint64_t extLen,
                       const uint8_t *payload, uint64_t payloadLen) override;
    int CreateRequest(OperationCB::Handler handler, uint8_t extraTag, int server,
                      uint64_t timeoutMs, uint8_t repeat);
    int SendRequest(uint16_t id, uint8_t extraTag, uint8_t repeat);
    int Remove(OperationCB *request);
    static bool IsWAN(const std::string &address);
    static void GatherNicList();

    const std::vector<EndpointAddr> &Servers() const { return servers_; }
    uint16_t LocalPort() const { return local_port_; }
    size_t PendingCount() const { return pending_.size(); }
    // The port the search begins at (tests move it away from a port in use).
    static void SetFirstPort(uint16_t port);

    static void ReachabilityHandler(OperationCB *r);
    static void PublicHostHandler(OperationCB *r);
    static void FullConeHandler(OperationCB *r);
    static void SymmetricHandler(OperationCB *r);
    static void RestrictedHandler(OperationCB *r);

private:
    void endTest();
    uint16_t newRequestId() const;

    std::vector<EndpointAddr> servers_;
    std::map<uint16_t, OperationCB *> pending_;
    uint16_t retries_ = 0;
    uint16_t firstWanPort_ = 0;
    std::string firstWanAddress_;
    uint16_t local_port_ = 0;
    bool ended_ = false;
};

} // namespace zelrtc
