#include "nat_detector.h"

#include "ext_helper.h"
#include "rtc_connection_manager.h"
#include "zelrtc_config.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#include <cstring>

namespace zelrtc {

namespace {

uint64_t g_lastGatherTime = 0;
uint16_t g_firstPort = 3489;
constexpr int kMaxPortTries = 64;

std::string addrText(const struct sa *a)
{
    char buf[64] = {0};
    if (a)
        sa_ntop(a, buf, sizeof(buf));
    return buf;
}

void onRequestTimer(void *arg)
{
    auto *r = static_cast<OperationCB *>(arg);
    if (r->handler)
        r->handler(r);
}

// The text of the host's first IPv4 address (a host-name lookup for a name).
bool resolveIPv4(const std::string &host, std::string &ip)
{
    struct addrinfo hints;
    memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    struct addrinfo *res = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res)
        return false;
    char buf[INET_ADDRSTRLEN] = {0};
    const auto *in = reinterpret_cast<const struct sockaddr_in *>(res->ai_addr);
    const bool ok = inet_ntop(AF_INET, &in->sin_addr, buf, sizeof(buf)) != nullptr;
    freeaddrinfo(res);
    if (ok)
        ip = buf;
    return ok;
}

std::vector<std::string> split(const std::string &text, char sep)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t p = text.find(sep, start);
        out.push_back(text.substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (p == std::string::npos)
            return out;
        start = p + 1;
    }
}

} // namespace

void NatDetector::SetFirstPort(uint16_t port)
{
    g_firstPort = port;
}

NatDetector::NatDetector(const std::string &servers) : UdpConnection(std::string())
{
    Config *cfg = Config::Instance();
    const std::vector<std::string> items = split(servers, ',');
    if (cfg->GetNatTraversalIP().empty() && !items.empty() && !items[0].empty())
        cfg->SetNatTraversalServer(items[0]);
    for (const std::string &item : items) {
        const std::vector<std::string> parts = split(item, ':');
        if (parts.size() != 2)
            continue;
        std::string ip;
        if (parts[0].empty() || !resolveIPv4(parts[0], ip)) {
            dbg_printf(DBG_ERROR, "NAT: Domain name resolution failed\n");
            continue;
        }
        EndpointAddr e;
        e.address = ip;
        e.port = (uint16_t)strtoul(parts[1].c_str(), nullptr, 10);
        servers_.push_back(e);
    }
    GatherNicList();
    dbg_printf(DBG_INFO, "NAT: Constructor started (%p)\n", (void *)this);
}

NatDetector::~NatDetector()
{
    for (auto &e : pending_)
        delete e.second;
    pending_.clear();
    dbg_printf(DBG_INFO, "NAT: Destructor ended (%p)\n", (void *)this);
    Close();
}

int NatDetector::Start()
{
    if (servers_.size() < 2) {
        dbg_printf(DBG_WARN, "NAT: No NAT test server\n");
        return -1;
    }
    uint32_t p = g_firstPort;
    for (int tries = 0;; ++tries) {
        if (Connect("0.0.0.0", (uint16_t)p, servers_[0].address, servers_[0].port) == 0)
            break;
        // Every port refused: no socket can be opened at all, so the search ends here.
        if (tries + 1 >= kMaxPortTries)
            return -1;
        p = p + 1;
        if (p > 65535)
            p = 0;
        if (p < 1025)
            p = 1025;
        dbg_printf(DBG_WARN, "NAT: Attempt to bind port: %u\n", p);
    }
    local_port_ = (uint16_t)p;
    dbg_printf(DBG_INFO, "NAT: Send request to No.1 server\n");
    return CreateRequest(ReachabilityHandler, 0, 0, 1000, 0);
}

uint16_t NatDetector::newRequestId() const
{
    // Random ids: an answer must name a request nobody outside could have seen coming.
    for (;;) {
        const uint16_t id = rand_u16();
        if (id != 0 && !pending_.count(id))
            return id;
    }
}

int NatDetector::SendRequest(uint16_t id, uint8_t extraTag, uint8_t repeat)
{
    const bool extra = extraTag == kTagOtherAddress || extraTag == kTagOtherPort;
    const uint8_t extLen = extra ? 6 : 4;
    uint8_t *buf = static_cast<uint8_t *>(mem_get_pool(6 + extLen));
    if (!buf) {
        dbg_printf(DBG_ERROR, "NAT: Out of memory!\n");
        return -1;
    }
    uint32_t pos = 0;
    ExtHelper::WithoutPayloadHeader(buf, pos, kMsgHolePunch, extLen);
    ExtHelper::Write(buf, pos, kTagTransaction, id);
    if (extra)
        ExtHelper::Write(buf, pos, extraTag);
    int rc = 0;
    for (int i = 0; i <= repeat; ++i)
        rc |= Send(buf, pos, nullptr);
    return rc;
}

int NatDetector::CreateRequest(OperationCB::Handler handler, uint8_t extraTag, int server,
                               uint64_t timeoutMs, uint8_t repeat)
{
    if (server < 0 || (size_t)server >= servers_.size())
        return -1;
    const EndpointAddr &s = servers_[(size_t)server];
    SetEndpoint(s.address, s.port);
    const uint16_t id = newRequestId();
    const int rc = SendRequest(id, extraTag, repeat);
    auto *r = new OperationCB;
    r->id = id;
    r->owner = this;
    r->handler = handler;
    r->extraTag = extraTag;
    r->server = server;
    r->targetAddress = s.address;
    r->targetPort = s.port;
    pending_[id] = r;
    const int op = Config::Instance()->GetNetworkOperator();
    tmr_start(&r->th, (op >= 1 && op <= 3) ? timeoutMs : 2 * timeoutMs, onRequestTimer, r);
    return rc;
}

int NatDetector::Remove(OperationCB *request)
{
    if (!request)
        return -1;
    auto it = pending_.find(request->id);
    if (it == pending_.end() || it->second != request)
        return -1;
    const int state = request->state;
    pending_.erase(it);
    delete request;
    return state;
}

void NatDetector::HandleMessage(const struct sa *from, uint16_t, const uint8_t *ext,
                                uint64_t extLen, const uint8_t *, uint64_t)
{
    if (!from || !ext)
        return;
    bool hasId = false, hasWan = false;
    uint16_t id = 0, port = 0;
    std::string wan;
    for (uint64_t i = 0; i + 2 <= extLen;) {
        const uint8_t tag = ext[i], len = ext[i + 1];
        if (i + 2 + len > extLen)
            break;
        const uint8_t *v = ext + i + 2;
        if (tag == kTagTransaction && len == 2) {
            id = (uint16_t)(v[0] << 8 | v[1]);
            hasId = true;
        } else if (tag == kTagMappedIp && len > 0) {
            wan.assign(reinterpret_cast<const char *>(v), len);
            hasWan = true;
        } else if (tag == kTagMappedPort && len == 2) {
            port = (uint16_t)(v[0] << 8 | v[1]);
        }
        i += 2 + (uint64_t)len;
    }
    if (!hasId || !hasWan)
        return;
    auto it = pending_.find(id);
    if (it == pending_.end())
        return;
    OperationCB *r = it->second;
    // A plain request is answered by the server it went to; one asking for another port
    // is answered from that server's address. Only the other-address request may be
    // answered from elsewhere, by design.
    const std::string src = addrText(from);
    if (r->extraTag != kTagOtherAddress) {
        if (src != r->targetAddress)
            return;
        if (r->extraTag != kTagOtherPort && sa_port(from) != r->targetPort)
            return;
    }
    r->state = OperationCB::kAnswered;
    r->wanAddress = wan;
    r->wanPort = port;
    r->handler(r);
}

bool NatDetector::IsWAN(const std::string &address)
{
    for (const NicInfo &n : Config::Instance()->GetNicList())
        if (n.ip == address)
            return true;
    return false;
}

void NatDetector::GatherNicList()
{
    Config *cfg = Config::Instance();
    std::vector<NicInfo> &list = cfg->GetNicList();
    const uint64_t now = tmr_jiffies();
    if (!list.empty() && now - g_lastGatherTime < 1000)
        return;
    list.clear();
    struct ifaddrs *ifs = nullptr;
    if (getifaddrs(&ifs) == 0) {
        for (struct ifaddrs *i = ifs; i; i = i->ifa_next) {
            if (!i->ifa_addr || (i->ifa_addr->sa_family != AF_INET && i->ifa_addr->sa_family != AF_INET6))
                continue;
            struct sa a;
            sa_init(&a, i->ifa_addr->sa_family);
            if (sa_set_sa(&a, i->ifa_addr) != 0)
                continue;
            char text[64] = {0};
            if (sa_ntop(&a, text, sizeof(text)) != 0 || !*text)
                continue;
            dbg_printf(DBG_INFO, "NAT: ifname:%s inet:%s\n", i->ifa_name, text);
            NicInfo n;
            n.name = i->ifa_name ? i->ifa_name : "";
            n.ip = text;
            n.family = i->ifa_addr->sa_family == AF_INET ? 2 : 23;
            list.push_back(n);
        }
        freeifaddrs(ifs);
    }
    g_lastGatherTime = now;
}

void NatDetector::endTest()
{
    if (ended_)
        return;
    ended_ = true;
    // The manager frees the detector from the engine loop, after this handler returns.
    RtcConnectionManager::Instance()->CloseNatTest();
}

// ---- handlers ------------------------------------------------------------------------------

void NatDetector::ReachabilityHandler(OperationCB *r)
{
    auto *self = static_cast<NatDetector *>(r->owner);
    if (r->state == OperationCB::kWaiting) {
        if (self->retries_ < 4) {
            ++self->retries_;
            self->CreateRequest(ReachabilityHandler, 0, 0, 1000, 0);
            self->Remove(r);
            return;
        }
        dbg_printf(DBG_WARN, "NAT: Received timeout from No.1 server: UDP forbidden!\n");
        Config::Instance()->SetNatType(5);
        self->Remove(r);
        self->endTest();
        return;
    }
    if (r->state == OperationCB::kAnswered) {
        dbg_printf(DBG_INFO, "NAT: Received response from No.1 server, WAN: %s:%u\n",
                   r->wanAddress.c_str(), r->wanPort);
        self->retries_ = 0;
        self->firstWanAddress_ = r->wanAddress;
        self->firstWanPort_ = r->wanPort;
        r->state = OperationCB::kFinished;
        if (IsWAN(r->wanAddress)) {
            dbg_printf(DBG_INFO, "NAT: Is WAN, Send request to No.1 server\n");
            self->CreateRequest(PublicHostHandler, kTagOtherAddress, 0, 1000, 0);
        } else {
            dbg_printf(DBG_INFO, "NAT: Under NAT, Send request to No.1 server\n");
            self->CreateRequest(FullConeHandler, kTagOtherAddress, 0, 1000, 0);
        }
        return;
    }
    self->Remove(r);
}

void NatDetector::PublicHostHandler(OperationCB *r)
{
    auto *self = static_cast<NatDetector *>(r->owner);
    if (r->state == OperationCB::kWaiting) {
        dbg_printf(DBG_WARN, "NAT: Received timeout from No.1 server(Different NIC): With firewall! Symmetric\n");
        Config::Instance()->SetNatType(4);
        self->Remove(r);
        self->endTest();
        return;
    }
    if (r->state == OperationCB::kAnswered) {
        dbg_printf(DBG_INFO, "NAT: Received response from No.1 server(Different NIC): No firewall! FullCone\n");
        Config::Instance()->SetNatType(1);
        r->state = OperationCB::kFinished;
        return;
    }
    self->Remove(r);
    self->endTest();
}

void NatDetector::FullConeHandler(OperationCB *r)
{
    auto *self = static_cast<NatDetector *>(r->owner);
    if (r->state == OperationCB::kWaiting) {
        dbg_printf(DBG_WARN, "NAT: Received timeout from No.1 server(Different NIC), Send request to No.2 server\n");
        self->CreateRequest(SymmetricHandler, 0, 1, 1000, 0);
        self->Remove(r);
        return;
    }
    if (r->state == OperationCB::kAnswered) {
        dbg_printf(DBG_INFO, "NAT: Received response from No.1 server(Different NIC): FullCone\n");
        Config::Instance()->SetNatType(1);
        r->state = OperationCB::kFinished;
        return;
    }
    self->Remove(r);
    self->endTest();
}

void NatDetector::SymmetricHandler(OperationCB *r)
{
    auto *self = static_cast<NatDetector *>(r->owner);
    if (r->state == OperationCB::kWaiting) {
        dbg_printf(DBG_WARN, "NAT: Received timeout from No.2 server\n");
        if (self->retries_ < 4) {
            ++self->retries_;
            self->CreateRequest(SymmetricHandler, 0, 1, 1000, 0);
            self->Remove(r);
            return;
        }
        self->Remove(r);
        self->endTest();
        return;
    }
    if (r->state == OperationCB::kAnswered) {
        self->retries_ = 0;
        if (r->wanAddress != self->firstWanAddress_ || r->wanPort != self->firstWanPort_) {
            dbg_printf(DBG_INFO, "NAT: Received response from No.2 server, WAN: %s:%u -> Symmetric\n",
                       r->wanAddress.c_str(), r->wanPort);
            Config::Instance()->SetNatType(4);
            if (r->wanAddress != self->firstWanAddress_) {
                dbg_printf(DBG_WARN, "NAT: Maybe Symmetric NAT + CGN (Carrier-Grade NAT)\n");
                Config::Instance()->SetSecondWanIP(r->wanAddress);
            }
            r->state = OperationCB::kFinished;
        } else {
            dbg_printf(DBG_INFO, "NAT: Received response from No.2 server, Send request to No.1 server\n");
            r->state = OperationCB::kFollowUp;
            self->CreateRequest(RestrictedHandler, kTagOtherPort, 0, 1000, 0);
        }
        return;
    }
    const bool finished = r->state == OperationCB::kFinished;
    self->Remove(r);
    if (finished)
        self->endTest();
}

void NatDetector::RestrictedHandler(OperationCB *r)
{
    auto *self = static_cast<NatDetector *>(r->owner);
    if (r->state == OperationCB::kWaiting) {
        dbg_printf(DBG_WARN, "NAT: Received timeout from No.1 server(Different Port): PortRestrictedCone\n");
        Config::Instance()->SetNatType(3);
        self->Remove(r);
        self->endTest();
        return;
    }
    if (r->state == OperationCB::kAnswered) {
        dbg_printf(DBG_INFO, "NAT: Received response from No.1 server(Different Port): RestrictedCone\n");
        Config::Instance()->SetNatType(2);
        r->state = OperationCB::kFinished;
        return;
    }
    self->Remove(r);
    self->endTest();
}

} // namespace zelrtc
