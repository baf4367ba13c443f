#include "p2p_transport.h"

#include "ext_helper.h"
#include "p2p_connection.h"
#include "rtc_connection.h"
#include "rtc_connection_manager.h"
#include "zelrtc_config.h"
#include "zelrtc_fsm.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zelrtc {

namespace {

std::atomic<uint16_t> g_transportCounter{0};

std::string makeSessionId()
{
    const char *user = Config::Instance()->GetUserId();
    char rnd[9] = {0};
    static const char kChars[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int i = 0; i < 8; ++i)
        rnd[i] = kChars[rand_u32() % 62];
    return std::string(user ? user : "") + "-" + rnd + "-" +
           std::to_string((unsigned)g_transportCounter.fetch_add(1));
}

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

} // namespace

P2PTransport::P2PTransport(RtcConnection *connection, P2PConnection *p2p,
                           const std::string &lanIp, uint8_t launch)
    : UdpConnection(makeSessionId()), connection_(connection), p2p_connection_(p2p),
      lan_ip_(lanIp), launch_(launch)
{
    tmr_init(&collision_timer_);
    dbg_printf(DBG_INFO, "P2PTransport: [%u] P2P transport session ID: %s\n", GetConnID(),
               GetSessionId().c_str());
}

P2PTransport::~P2PTransport()
{
    tmr_cancel(&collision_timer_);
    for (auto &e : requests_)
        delete e.second;
    requests_.clear();
    dbg_printf(DBG_INFO, "P2PTransport: [%u] Destructor ended (%s)\n", GetConnID(),
               GetSessionId().c_str());
    Close();
}

void P2PTransport::Attach(RtcConnection *connection, P2PConnection *p2p)
{
    connection_ = connection;
    p2p_connection_ = p2p;
}

unsigned P2PTransport::GetConnID() const
{
    return connection_ ? connection_->GetConnID() : 0;
}

void P2PTransport::pointTo(const std::string &ip, uint16_t port)
{
    SetEndpoint(ip, port);
    endpoint_ip_ = ip;
    endpoint_port_ = port;
}

void P2PTransport::restorePeerEndpoint()
{
    if (punched_ && (endpoint_ip_ != peer_ip_ || endpoint_port_ != peer_port_))
        pointTo(peer_ip_, peer_port_);
}

bool P2PTransport::localAddressExcluded() const
{
    const std::string &local = Config::Instance()->GetLocalIp();
    return !local.empty() && local != lan_ip_;
}

uint16_t P2PTransport::newRequestId() const
{
    // Random ids: a stranger who sees one request cannot predict the next one.
    for (;;) {
        const uint16_t id = rand_u16();
        if (id != 0 && !requests_.count(id))
            return id;
    }
}

// ---- requests ----------------------------------------------------------------------------

int P2PTransport::SendRR(uint16_t id, const std::string &sessionId, int type, uint8_t repeat)
{
    std::string relayId;
    if (!sessionId.empty() && connection_)
        relayId = connection_->GetRelayPeerId();
    uint32_t extLen = 4;
    if (!sessionId.empty())
        extLen += 2 + (uint32_t)sessionId.size() + 2 + (uint32_t)relayId.size();
    if (extLen > 255)
        return -1;
    uint8_t *buf = static_cast<uint8_t *>(mem_get_pool(6 + extLen));
    if (!buf) {
        dbg_printf(DBG_ERROR, "P2PTransport: [%u] Out of memory!\n", GetConnID());
        return -1;
    }
    uint32_t pos = 0;
    ExtHelper::WithoutPayloadHeader(buf, pos, (uint8_t)type, (uint8_t)extLen);
    ExtHelper::Write(buf, pos, kTagTransaction, id);
    if (!sessionId.empty()) {
        ExtHelper::Write(buf, pos, kTagP2PSessionId, sessionId);
        ExtHelper::Write(buf, pos, kTagRelayLocalId, relayId);
    }
    int rc = 0;
    for (int i = 0; i <= repeat; ++i)
        rc |= Send(buf, pos, nullptr);
    return rc;
}

int P2PTransport::CreateRequest(OperationCB::Handler handler, const std::string &sessionId,
                                uint64_t timeoutMs)
{
    auto *r = new OperationCB;
    r->id = newRequestId();
    r->owner = this;
    r->handler = handler;
    r->targetAddress = endpoint_ip_;
    r->targetPort = endpoint_port_;
    const int rc = SendRR(r->id, sessionId, kMsgHolePunch, 0);
    ++requests_sent_;
    r->state = rc != 0 ? OperationCB::kSendFailed : OperationCB::kWaiting;
    requests_[r->id] = r;
    tmr_start(&r->th, timeoutMs, onRequestTimer, r);
    return rc;
}

int P2PTransport::Remove(OperationCB *r)
{
    if (!r)
        return -1;
    auto it = requests_.find(r->id);
    if (it == requests_.end() || it->second != r)
        return -1;
    const int state = r->state;
    requests_.erase(it);
    delete r;
    return state;
}

// ---- gathering ---------------------------------------------------------------------------

int P2PTransport::StartGather()
{
    Config *cfg = Config::Instance();
    if (cfg->GetNatTraversalIP().empty() ||
        Connect(lan_ip_, 0, cfg->GetNatTraversalIP(), cfg->GetNatTraversalPort()) != 0)
        return -1;
    std::string ip;
    if (GetLocalAddr(ip, lan_port_) != 0) {
        dbg_printf(DBG_ERROR, "P2PTransport: [%u] getsockname failed, when gather WAN IP\n",
                   GetConnID());
        return -1;
    }
    gather_timeout_ms_ = 200;
    gather_attempts_ = 1;
    pointTo(cfg->GetNatTraversalIP(), cfg->GetNatTraversalPort());
    CreateRequest(GatherHandler, std::string(), gather_timeout_ms_);
    return 0;
}

void P2PTransport::GatherDone()
{
    if (gathered_)
        return;
    if (p2p_connection_)
        p2p_connection_->SetLocalDescription(this);
    if (connection_ && p2p_connection_ && connection_->GetUserRole() == 0 &&
        !connection_->IsUsingP2P() && launch_ != 0)
        HolePunching(p2p_connection_->GetPeerCandidates(), 2);
}

void P2PTransport::GatherHandler(OperationCB *r)
{
    auto *self = static_cast<P2PTransport *>(r->owner);
    if (r->state == OperationCB::kAnswered) {
        self->gathered_ = true;
        self->wan_ip_ = r->wanAddress;
        self->wan_port_ = r->wanPort;
        dbg_printf(DBG_INFO,
                   "P2PTransport: [%u] Received response from P2P server, LAN: %s:%u, WAN: %s:%u\n",
                   self->GetConnID(), self->lan_ip_.c_str(), self->lan_port_,
                   self->wan_ip_.c_str(), self->wan_port_);
        r->state = OperationCB::kFinished;
        if (self->p2p_connection_)
            self->p2p_connection_->SetLocalDescription(self);
        if (self->connection_ && self->p2p_connection_ && self->connection_->GetUserRole() == 0 &&
            !self->connection_->IsUsingP2P() && self->launch_ != 0)
            self->HolePunching(self->p2p_connection_->GetPeerCandidates(), 2);
        return;
    }
    if (r->state == OperationCB::kWaiting && self->gather_attempts_ < 10) {
        dbg_printf(DBG_WARN, "P2PTransport: [%u] Received timeout from P2P server, retry gather!\n",
                   self->GetConnID());
        self->gather_timeout_ms_ += 200;
        if (self->gather_timeout_ms_ > 1000)
            self->gather_timeout_ms_ = 200;
        ++self->gather_attempts_;
        Config *cfg = Config::Instance();
        self->pointTo(cfg->GetNatTraversalIP(), cfg->GetNatTraversalPort());
        self->CreateRequest(GatherHandler, std::string(), self->gather_timeout_ms_);
        self->Remove(r);
        return;
    }
    if (r->state == OperationCB::kWaiting) {
        dbg_printf(DBG_WARN, "P2PTransport: [%u] Received timeout from P2P server: UDP forbidden!\n",
                   self->GetConnID());
        dbg_printf(DBG_WARN, "P2PTransport: [%u] Gather response timeout %s:%u -> %s:%u\n",
                   self->GetConnID(), self->lan_ip_.c_str(), self->lan_port_,
                   r->targetAddress.c_str(), r->targetPort);
    }
    self->Remove(r);
    self->GatherDone();
}

// ---- punching ----------------------------------------------------------------------------

void P2PTransport::HolePunching(const std::vector<CandidatePeer *> &candidates, uint8_t repeat)
{
    if (localAddressExcluded() || !IsOpen())
        return;
    const std::string &session = GetSessionId();
    if (symmetric_target_port_ != 0) {
        pointTo(symmetric_target_ip_, symmetric_target_port_);
        for (int i = 0; i <= repeat; ++i)
            CreateRequest(P2PTravelHandler, session, 2000);
        restorePeerEndpoint();
        return;
    }
    for (const CandidatePeer *c : candidates) {
        if (!c || c->port == 0)
            continue;
        pointTo(c->ip, c->port);
        for (int i = 0; i <= repeat; ++i)
            CreateRequest(P2PTravelHandler, session, 2000);
    }
    restorePeerEndpoint();
}

int P2PTransport::HolePunching(const std::string &ip, uint16_t port, uint8_t repeat)
{
    if (localAddressExcluded())
        return 0;
    if (!IsOpen()) {
        if (port == 0 || Connect(lan_ip_, 0, ip, port) != 0)
            return -1;
        symmetric_target_ip_ = ip;
        symmetric_target_port_ = port;
        std::string local;
        if (GetLocalAddr(local, lan_port_) != 0) {
            dbg_printf(DBG_ERROR,
                       "P2PTransport: [%u] getsockname failed! Hole punching via symmetric(NAT)\n",
                       GetConnID());
            return -1;
        }
    } else if (port == 0) {
        return -1;
    }
    pointTo(ip, port);
    int rc = 0;
    for (int i = 0; i <= repeat; ++i)
        rc |= CreateRequest(P2PTravelHandler, GetSessionId(), 2000);
    restorePeerEndpoint();
    return rc;
}

int P2PTransport::RequestCandidate(const CandidatePeer *candidate, uint8_t repeat)
{
    return candidate ? RequestCandidate(candidate->ip, candidate->port, repeat) : -1;
}

int P2PTransport::RequestCandidate(const std::string &ip, uint16_t port, uint8_t repeat)
{
    if (port == 0 || !IsOpen())
        return -1;
    pointTo(ip, port);
    int rc = 0;
    for (int i = 0; i <= repeat; ++i)
        rc |= CreateRequest(P2PTravelHandler, GetSessionId(), 2000);
    restorePeerEndpoint();
    return rc;
}

void P2PTransport::P2PTravelHandler(OperationCB *r)
{
    auto *self = static_cast<P2PTransport *>(r->owner);
    if (r->state == OperationCB::kAnswered) {
        r->state = OperationCB::kFinished;
        if (!self->punched_)
            self->PunchSuccessed(r->targetAddress, r->targetPort);
        return;
    }
    self->Remove(r);
}

void P2PTransport::PunchSuccessed(const std::string &ip, uint16_t port)
{
    last_recv_ms_ = tmr_jiffies();
    dbg_printf(DBG_INFO, "P2PTransport: [%u] P2P tunnel successfully connected from %s:%u to %s:%u (%s)\n",
               GetConnID(), lan_ip_.c_str(), lan_port_, ip.c_str(), port, GetSessionId().c_str());
    punched_ = true;
    peer_ip_ = ip;
    peer_port_ = port;
    pnp_ = ip == wan_ip_ || (IsPrivateIPv4(lan_ip_) && IsPrivateIPv4(ip));
    if (connection_)
        connection_->SetPrivateNetworkPeeringFlag(pnp_);
    pointTo(ip, port);
    tmr_cancel(&collision_timer_);
    collision_index_ = 0;
    if (p2p_connection_)
        p2p_connection_->SetActiveTransport(this);
    if (connection_ && !connection_->IsUsingP2P()) {
        if (connection_->GetNetworkMode() == 2)
            connection_->SetNetworkMode(0);
        ZelrtcFsm::Transit(connection_->GetFsm(), 3);
        connection_->NotifyEvent(4, 0, nullptr, 0);
        if (connection_->EnableReliableTransport() || connection_->GetNetworkMode() == 1)
            connection_->NotifyEvent(1, 0, nullptr, 0);
    }
    used_ports_.clear();
}

bool P2PTransport::IsPrivateIPv4(const std::string &ip)
{
    int part[4];
    size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t dot = ip.find('.', start);
        if ((i < 3) != (dot != std::string::npos))
            return false;
        const std::string s = ip.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (s.empty() || s.size() > 3 || s.find_first_not_of("0123456789") != std::string::npos)
            return false;
        part[i] = atoi(s.c_str());
        start = dot + 1;
    }
    if (part[0] == 10)
        return true;
    if (part[0] == 172 && part[1] >= 16 && part[1] <= 31)
        return true;
    return part[0] == 192 && part[1] == 168;
}

bool P2PTransport::IsReceivedTimeout() const
{
    return tmr_jiffies() > last_recv_ms_ + Config::Instance()->GetP2PDataTimeout();
}

// ---- receiving -----------------------------------------------------------------------------

void P2PTransport::HandleMessage(const struct sa *from, uint16_t type, const uint8_t *ext,
                                 uint64_t extLen, const uint8_t *payload, uint64_t payloadLen)
{
    if (!from)
        return;
    ExtHelper::ItemMap items;
    if (ext && extLen)
        ExtHelper::ParseExtHeader(ext, (unsigned)extLen, items);
    const std::string src = addrText(from);
    const uint16_t srcPort = sa_port(from);
    if (type != kMsgHolePunch && type != kMsgHolePunchAnswer) {
        // Once punched, the path is the peer's endpoint alone: anything else is a stranger
        // (or a stale mapping) and must not reach the connection.
        if (!punched_ || src != peer_ip_ || srcPort != peer_port_) {
            ++dropped_;
            dbg_printf(DBG_DEBUG, "P2PTransport: [%u] Frame %u from %s:%u dropped (%u)\n",
                       GetConnID(), type, src.c_str(), srcPort, dropped_);
            return;
        }
        last_recv_ms_ = tmr_jiffies();
        std::string streamId;
        uint8_t tlv5 = 0, tlv10 = 0, tlv4 = 0;
        ExtHelper::Read(&items, kTagStreamId, streamId);
        ExtHelper::Read(&items, kTagNackPayloadType, tlv5);
        ExtHelper::Read(&items, kTagEncrypted, tlv10);
        ExtHelper::Read(&items, kTagRetransmit, tlv4);
        if (p2p_connection_)
            p2p_connection_->HandleMessage(this, type, streamId, tlv5, payload,
                                           (uint32_t)payloadLen, tlv10, tlv4);
        return;
    }
    uint16_t id = 0, wanPort = 0;
    std::string wanIp, session, relayId;
    const bool has161 = ExtHelper::Read(&items, kTagTransaction, id) == 0;
    const bool has164 = ExtHelper::Read(&items, kTagMappedIp, wanIp) == 0;
    const bool has165 = ExtHelper::Read(&items, kTagMappedPort, wanPort) == 0;
    const bool has166 = items.count(kTagP2PSessionId) != 0;
    ExtHelper::Read(&items, kTagP2PSessionId, session);
    ExtHelper::Read(&items, kTagRelayLocalId, relayId);
    if (!has161)
        return;
    if (!has166 && has164 == has165) {
        handleAnswer(from, id, has164 ? &wanIp : nullptr, has165 ? &wanPort : nullptr);
        return;
    }
    if (has166 && !has164 && !has165) {
        if (session == GetSessionId())
            handleAnswer(from, id, nullptr, nullptr);
        else
            handlePeerRequest(from, id, session, relayId);
    }
}

void P2PTransport::handleAnswer(const struct sa *from, uint16_t id, const std::string *wanIp,
                                const uint16_t *wanPort)
{
    dbg_printf(DBG_DEBUG, "P2PTransport: [%u] Received hole punching response seq:%u\n",
               GetConnID(), id);
    auto it = requests_.find(id);
    if (it == requests_.end())
        return;
    OperationCB *r = it->second;
    // An answer counts only from the endpoint its request went to.
    if (addrText(from) != r->targetAddress || sa_port(from) != r->targetPort) {
        ++dropped_;
        dbg_printf(DBG_DEBUG, "P2PTransport: [%u] Answer %u from %s:%u ignored\n", GetConnID(), id,
                   addrText(from).c_str(), sa_port(from));
        return;
    }
    last_recv_ms_ = tmr_jiffies();
    r->state = OperationCB::kAnswered;
    if (wanIp && wanPort) {
        r->wanAddress = *wanIp;
        r->wanPort = *wanPort;
    }
    r->handler(r);
}

void P2PTransport::handlePeerRequest(const struct sa *from, uint16_t id,
                                     const std::string &session, const std::string &relayId)
{
    const std::string src = addrText(from);
    const uint16_t srcPort = sa_port(from);
    if (!relayId.empty() && connection_ && relayId != connection_->GetRelayLocalId()) {
        if (punched_)
            return;
        P2PConnection *oldOwner = p2p_connection_;
        if (RtcConnectionManager::Instance()->AttachTransport(relayId, this, connection_) == 0) {
            if (oldOwner)
                oldOwner->DetachTransport(this);
            return;
        }
    }
    dbg_printf(DBG_DEBUG, "P2PTransport: [%u] Received hole punching request from %s:%u to %s:%u\n",
               GetConnID(), src.c_str(), srcPort, lan_ip_.c_str(), lan_port_);
    if (punched_)
        last_recv_ms_ = src == peer_ip_ && srcPort == peer_port_ ? tmr_jiffies() : last_recv_ms_;
    pointTo(src, srcPort);
    SendRR(id, session, kMsgHolePunchAnswer, 1);
    if (punched_) {
        pointTo(peer_ip_, peer_port_);
        return;
    }
    if (!p2p_connection_)
        return;
    std::vector<CandidatePeer *> &cands = p2p_connection_->GetPeerCandidates();
    bool known = false;
    for (const CandidatePeer *c : cands)
        if (c->ip == src && c->port == srcPort) {
            known = true;
            break;
        }
    if (known) {
        RequestCandidate(src, srcPort, 0);
        dbg_printf(DBG_INFO, "P2PTransport: [%u] Send response %s:%u\n", GetConnID(), src.c_str(),
                   srcPort);
    } else {
        auto *c = new CandidatePeer;
        c->ip = src;
        c->port = srcPort;
        c->type = 2;
        c->expiry = tmr_jiffies() + 15000;
        cands.push_back(c);
        RequestCandidate(src, srcPort, 0);
        dbg_printf(DBG_INFO, "P2PTransport: [%u] Add prflx candidate %s:%u\n", GetConnID(),
                   src.c_str(), srcPort);
    }
    PunchSuccessed(src, srcPort);
}

// ---- port collision ------------------------------------------------------------------------

void P2PTransport::Collision(const std::vector<CandidatePeer *> &candidates)
{
    if (localAddressExcluded() || used_ports_.size() > 64510 || collision_index_ > 0)
        return;
    const int n = Config::Instance()->GetCollisionSampleSize();
    if (n < 1) {
        dbg_printf(DBG_WARN, "P2PTransport: [%u] The collision sample size is less than 1\n",
                   GetConnID());
        return;
    }
    collision_peer_ips_.clear();
    int a = -1;
    for (const CandidatePeer *c : candidates) {
        if (!c || c->type != 1)
            continue;
        collision_peer_ips_.insert(c->ip);
        if (a < 0)
            a = c->port;
    }
    if (a < 0)
        return;
    collision_samples_.assign((size_t)n, 0);
    int next = 0;
    if (used_ports_.empty() && n > 20) {
        auto wrap = [](int v) {
            if (v < 1025)
                v += 64511;
            else if (v > 65535)
                v -= 64511;
            return (uint16_t)v;
        };
        for (int i = 0; i < 10; ++i) {
            collision_samples_[i] = wrap(a - 1 - i);
            collision_samples_[10 + i] = wrap(a + 1 + i);
        }
        collision_samples_[20] = (uint16_t)a;
        for (int i = 0; i <= 20; ++i)
            used_ports_.insert(collision_samples_[i]);
        next = 21;
    }
    CollectRandomSamples(next, n);
    if (collision_samples_[0] != 0)
        CollisionHandler(this);
}

void P2PTransport::CollectRandomSamples(int first, int count)
{
    if (used_ports_.size() > 64510)
        return;
    int idx = first;
    const long freePorts = 64511 - (long)used_ports_.size();
    if (freePorts > 3L * count) {
        for (long draws = 0; idx < count && used_ports_.size() <= 64510 && draws <= 2L * count;
             ++draws) {
            const uint16_t port = (uint16_t)(rand_u32() % 64511 + 1025);
            if (used_ports_.insert(port).second)
                collision_samples_[(size_t)idx++] = port;
        }
    }
    if (idx < count)
        CollectOrderedSamples(1025, 65535, 64511, idx, count);
}

void P2PTransport::CollectOrderedSamples(int from, int to, int maxUsed, int first, int count)
{
    int idx = first;
    for (int port = from; port <= to && idx < count && (int)used_ports_.size() < maxUsed; ++port)
        if (used_ports_.insert((uint16_t)port).second)
            collision_samples_[(size_t)idx++] = (uint16_t)port;
}

void P2PTransport::CollisionHandler(void *arg)
{
    auto *self = static_cast<P2PTransport *>(arg);
    const int n = Config::Instance()->GetCollisionSampleSize();
    if (n < 1 || self->collision_samples_.size() < (size_t)n) {
        self->collision_index_ = 0;
        return;
    }
    const std::string session = self->GetSessionId();
    for (int k = 0; k < 20; ++k) {
        // Checked before aiming at the next sample: a punched path must keep its endpoint,
        // or every later frame goes to a random port.
        if (self->punched_ || (self->connection_ && self->connection_->IsUsingP2P())) {
            self->collision_index_ = 0;
            if (self->used_ports_.size() >= 64511)
                self->used_ports_.clear();
            self->restorePeerEndpoint();
            return;
        }
        const int i = self->collision_index_;
        for (const std::string &ip : self->collision_peer_ips_) {
            const uint16_t port = self->collision_samples_[(size_t)(i % n)];
            if (port == 0)
                break;
            self->pointTo(ip, port);
            self->CreateRequest(P2PTravelHandler, session, 2000);
        }
        ++self->collision_index_;
        if (self->collision_index_ >= n) {
            self->collision_index_ = 0;
            if (self->used_ports_.size() >= 64511)
                self->used_ports_.clear();
            return;
        }
    }
    tmr_start(&self->collision_timer_, (uint64_t)(20000 / n), CollisionHandler, self);
}

// ---- sending -------------------------------------------------------------------------------

int P2PTransport::SendFrame(int type, const uint8_t *data, uint32_t length)
{
    return Send(type, data, length, nullptr);
}

int P2PTransport::SendMediaData(int type, const std::string &streamId, const uint8_t *data,
                                uint32_t length, int value, bool flag)
{
    uint32_t extLen = 2 + (uint32_t)streamId.size();
    if (value == 1)
        extLen += 3;
    if (type == 7 || type == 13)
        extLen += 3;
    if (flag)
        extLen += 3;
    if (extLen > 255)
        return -1;
    uint8_t *buf = static_cast<uint8_t *>(mem_get_pool(10 + extLen + length));
    if (!buf) {
        dbg_printf(DBG_ERROR, "P2PTransport: [%u] Out of memory!\n", GetConnID());
        return -1;
    }
    uint32_t pos = 0;
    ExtHelper::FullHeader(buf, pos, (uint8_t)type, (uint8_t)extLen, length);
    ExtHelper::Write(buf, pos, kTagStreamId, streamId);
    if (value == 1)
        ExtHelper::Write(buf, pos, kTagRetransmit, (uint8_t)1);
    if (type == 7 || type == 13)
        ExtHelper::Write(buf, pos, kTagNackPayloadType, (uint8_t)value);
    if (flag)
        ExtHelper::Write(buf, pos, kTagEncrypted, (uint8_t)1);
    ExtHelper::Write(buf, pos, data, length);
    return Send(buf, pos, nullptr);
}

int P2PTransport::SendQoS(int type, const std::string &streamId, const uint8_t *data,
                          uint32_t length)
{
    const uint32_t extLen = 2 + (uint32_t)streamId.size();
    if (extLen > 255)
        return -1;
    uint8_t *buf = static_cast<uint8_t *>(mem_get_pool(10 + extLen + length));
    if (!buf) {
        dbg_printf(DBG_ERROR, "P2PTransport: [%u] Out of memory!\n", GetConnID());
        return -1;
    }
    uint32_t pos = 0;
    ExtHelper::FullHeader(buf, pos, (uint8_t)type, (uint8_t)extLen, length);
    ExtHelper::Write(buf, pos, kTagStreamId, streamId);
    ExtHelper::Write(buf, pos, data, length);
    return Send(buf, pos, nullptr);
}

} // namespace zelrtc
