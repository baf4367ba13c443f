#include "p2p_connection.h"

#include "ext_helper.h"
#include "media_metadata.h"
#include "payload_crypto.h"
#include "rtc_connection.h"
#include "rtc_connection_manager.h"
#include "rtp_stream.h"
#include "signaling_exchange.h"
#include "zelrtc_config.h"
#include "zelrtc_fsm.h"

#include <cjson/cJSON.h>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace zelrtc {

namespace {

constexpr uint64_t kCandidateLifeMs = 15000;
constexpr uint32_t kEchoSize = 13;
constexpr uint32_t kMaxRttSample = 10000;

uint32_t be32(const uint8_t *p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

bool validCandidate(const cJSON *c, std::string &ip, uint16_t &port, uint8_t &type)
{
    const cJSON *i = cJSON_GetObjectItem(c, "ip");
    const cJSON *p = cJSON_GetObjectItem(c, "port");
    const cJSON *t = cJSON_GetObjectItem(c, "type");
    if (!cJSON_IsString(i) || !i->valuestring || !*i->valuestring || !cJSON_IsNumber(p) ||
        !cJSON_IsNumber(t))
        return false;
    if (p->valuedouble <= 0 || p->valuedouble > 65535 || t->valuedouble < 0 || t->valuedouble > 255)
        return false;
    ip = i->valuestring;
    port = (uint16_t)p->valuedouble;
    type = (uint8_t)t->valuedouble;
    return true;
}

int natOf(const cJSON *root)
{
    const cJSON *n = cJSON_GetObjectItem(root, "nat");
    if (!cJSON_IsNumber(n))
        return 0;
    const int v = (int)n->valuedouble;
    return v >= 1 && v <= 4 ? v : 0;
}

} // namespace

P2PConnection::P2PConnection(RtcConnection *connection)
    : data_pack_(connection, this,
                 (uint32_t)std::max(0, Config::Instance()->GetReliableTransmissionSndBufSize())),
      data_unpack_(connection,
                   (uint32_t)std::max(0, Config::Instance()->GetReliableTransmissionSndBufSize())),
      connection_(connection)
{
    tmr_init(&gather_timer_);
    tmr_init(&p2p_timer_);
    dbg_printf(DBG_INFO, "P2PConnection: [%u] Constructor started (%p)\n", connection_->GetConnID(),
               (void *)this);
}

P2PConnection::~P2PConnection()
{
    tmr_cancel(&gather_timer_);
    tmr_cancel(&p2p_timer_);
    Stop(false);
    dbg_printf(DBG_INFO, "P2PConnection: [%u] Destructor ended (%p)\n", connection_->GetConnID(),
               (void *)this);
}

// ---- lifecycle ---------------------------------------------------------------------------

int P2PConnection::Start(uint8_t launch)
{
    const unsigned id = connection_->GetConnID();
    dbg_printf(DBG_INFO, "P2PConnection: [%u] Launch P2P: %u\n", id, launch);
    over_ = false;
    CreateChannels(launch);
    if (transports_.empty()) {
        dbg_printf(DBG_WARN, "P2PConnection: [%u] Unable to start P2P without obtaining local IP\n",
                   id);
        over_ = true;
        return -1;
    }
    Config *cfg = Config::Instance();
    if (launch == 1)
        tmr_start(&gather_timer_, cfg->GetIceGatherTimeout(), GatherTimeoutCallback, this);
    tmr_start(&p2p_timer_, cfg->GetP2PTimeout(), P2PTimeoutCallback, this);
    return 0;
}

void P2PConnection::Stop(bool keepFresh)
{
    for (P2PTransport *t : transports_)
        delete t;
    transports_.clear();
    RemovePeerCandidates(keepFresh);
    over_ = true;
    active_transport_ = nullptr;
}

void P2PConnection::DropTransports()
{
    for (P2PTransport *t : transports_)
        delete t;
    transports_.clear();
    active_transport_ = nullptr;
}

void P2PConnection::CreateChannels(uint8_t launch)
{
    const std::vector<NicInfo> nics = Config::Instance()->GetNicList();
    for (const NicInfo &n : nics)
        if (n.family == 2 && n.ip != "127.0.0.1")
            CreateChannel(n.ip, launch);
}

int P2PConnection::CreateChannel(const std::string &localIp, uint8_t launch)
{
    for (const P2PTransport *t : transports_)
        if (t->GetLanIp() == localIp)
            return -1;
    auto *t = new P2PTransport(connection_, this, localIp, launch);
    if (t->StartGather() != 0) {
        delete t;
        return -1;
    }
    transports_.push_back(t);
    return 0;
}

void P2PConnection::deleteTransport(P2PTransport *t)
{
    if (t == active_transport_)
        active_transport_ = nullptr;
    transports_.erase(std::remove(transports_.begin(), transports_.end(), t), transports_.end());
    delete t;
}

void P2PConnection::CloseUnavailableChannel()
{
    std::vector<P2PTransport *> keep;
    for (P2PTransport *t : transports_) {
        if (t->IsPunched()) {
            keep.push_back(t);
        } else {
            if (t == active_transport_)
                active_transport_ = nullptr;
            delete t;
        }
    }
    transports_.swap(keep);
}

void P2PConnection::RemovePeerCandidates(bool onlyExpired)
{
    const uint64_t now = tmr_jiffies();
    std::vector<CandidatePeer *> keep;
    for (CandidatePeer *c : peer_candidates_) {
        if (!onlyExpired || c->expiry < now)
            delete c;
        else
            keep.push_back(c);
    }
    peer_candidates_.swap(keep);
}

bool P2PConnection::AnyOneGatherDone() const
{
    for (const P2PTransport *t : transports_)
        if (t->IsGathered())
            return true;
    return false;
}

int P2PConnection::AttachTransport(P2PTransport *transport)
{
    if (!transport)
        return -1;
    transport->Attach(connection_, this);
    transports_.push_back(transport);
    return 0;
}

int P2PConnection::DetachTransport(P2PTransport *transport)
{
    auto it = std::find(transports_.begin(), transports_.end(), transport);
    if (it == transports_.end())
        return -1;
    if (transport == active_transport_)
        active_transport_ = nullptr;
    transports_.erase(it);
    return 0;
}

// ---- descriptions --------------------------------------------------------------------------

std::string P2PConnection::candidatesJson(P2PTransport *trickle) const
{
    const unsigned id = connection_->GetConnID();
    Config *cfg = Config::Instance();
    cJSON *root = cJSON_CreateObject();
    if (!root) {
        dbg_printf(DBG_ERROR, "P2PConnection: [%u] Failed to cJSON_CreateObject\n", id);
        return std::string();
    }
    if (trickle) {
        if (trickle->GetLaunch() == 2)
            cJSON_AddNumberToObject(root, "launch", 2);
        else if (trickle->GetLaunch() == 0 && connection_->GetUserRole() == 0)
            cJSON_AddNumberToObject(root, "launch", 1);
    }
    cJSON *array = cJSON_CreateArray();
    if (!array) {
        dbg_printf(DBG_ERROR, "P2PConnection: [%u] Failed to cJSON_CreateArray for candidates\n", id);
        cJSON_Delete(root);
        return std::string();
    }
    cJSON_AddItemToObject(root, "candidates", array);
    auto add = [&](const std::string &ip, uint16_t port, int type) {
        cJSON *c = cJSON_CreateObject();
        if (!c) {
            dbg_printf(DBG_ERROR, type ? "P2PConnection: [%u] Failed to cJSON_CreateObject for wan-candidate\n"
                                       : "P2PConnection: [%u] Failed to cJSON_CreateObject for lan-candidate\n",
                       id);
            return;
        }
        cJSON_AddStringToObject(c, "ip", ip.c_str());
        cJSON_AddNumberToObject(c, "port", port);
        cJSON_AddNumberToObject(c, "type", type);
        cJSON_AddItemToArray(array, c);
    };
    if (trickle) {
        add(trickle->GetWanIp(), trickle->GetWanPort(), 1);
        const std::string &second = cfg->GetSecondWanIP();
        if (cfg->GetNatType() == 4 && !second.empty() && second != trickle->GetWanIp())
            add(second, trickle->GetWanPort(), 1);
        add(trickle->GetLanIp(), trickle->GetLanPort(), 0);
    } else {
        for (const P2PTransport *t : transports_) {
            add(t->GetLanIp(), t->GetLanPort(), 0);
            if (!t->GetWanIp().empty() && t->GetWanPort())
                add(t->GetWanIp(), t->GetWanPort(), 1);
        }
    }
    cJSON_AddNumberToObject(root, "nat", cfg->GetNatType());
    char *text = cJSON_PrintUnformatted(root);
    cJSON_Delete(root);
    if (!text) {
        dbg_printf(DBG_ERROR, trickle ? "P2PConnection: [%u] GenerateCandidates cJSON_PrintUnformatted failed\n"
                                      : "P2PConnection: [%u] GenerateSdp cJSON_PrintUnformatted failed\n",
                   id);
        return std::string();
    }
    std::string out(text);
    cJSON_free(text);
    return out;
}

int P2PConnection::SetLocalDescription(P2PTransport *transport)
{
    const unsigned id = connection_->GetConnID();
    SignalingExchange *sig = RtcConnectionManager::Instance()->GetSignalingConnection();
    if (local_description_sent_ && transport) {
        if (transport->GetWanIp().empty() || transport->GetWanPort() == 0)
            return 0;
        const std::string json = candidatesJson(transport);
        if (json.empty())
            return -1;
        dbg_printf(DBG_INFO, "P2PConnection: [%u] Send candidates to peer\n", id);
        if (sig)
            sig->SendCandidates(connection_, connection_->GetPeerId(),
                                connection_->GetCalledRelayId(), connection_->GetUsrRouting(), json);
        return 0;
    }
    const std::string json = candidatesJson(nullptr);
    if (json.empty())
        return -1;
    dbg_printf(DBG_INFO, "P2PConnection: [%u] Local description ready\n", id);
    local_description_sent_ = true;
    if (connection_->GetUserRole() == 1)
        return connection_->SendOfferWithSDP(json);
    return connection_->SendAnswerWithSDP(json);
}

void P2PConnection::GatherTimeoutCallback(void *arg)
{
    auto *self = static_cast<P2PConnection *>(arg);
    if (!self->local_description_sent_)
        self->SetLocalDescription(nullptr);
}

int P2PConnection::parseCandidates(const cJSON *array, bool skipKnown, int *added)
{
    int n = 0;
    const int size = cJSON_GetArraySize(array);
    for (int i = 0; i < size; ++i) {
        std::string ip;
        uint16_t port = 0;
        uint8_t type = 0;
        if (!validCandidate(cJSON_GetArrayItem(array, i), ip, port, type))
            continue;
        if (skipKnown) {
            bool known = false;
            for (const CandidatePeer *c : peer_candidates_)
                if (c->ip == ip && c->port == port) {
                    known = true;
                    break;
                }
            if (known)
                continue;
        }
        auto *c = new CandidatePeer;
        c->ip = ip;
        c->port = port;
        c->type = type;
        c->expiry = tmr_jiffies() + kCandidateLifeMs;
        peer_candidates_.push_back(c);
        if (skipKnown) {
            dbg_printf(DBG_INFO, "P2PConnection: [%u] Add candidate: %s:%u\n",
                       connection_->GetConnID(), ip.c_str(), port);
            for (P2PTransport *t : transports_)
                t->RequestCandidate(c, 0);
        }
        ++n;
    }
    if (added)
        *added = n;
    return n;
}

int P2PConnection::SetRemoteDescription(const std::string &json)
{
    const unsigned id = connection_->GetConnID();
    if (connection_->IsUsingP2P() && connection_->EnableReliableTransport())
        connection_->NotifyEvent(1, 0, nullptr, 0);
    cJSON *root = cJSON_Parse(json.c_str());
    const cJSON *array = root ? cJSON_GetObjectItem(root, "candidates") : nullptr;
    if (root && natOf(root))
        connection_->SetPeerNatType(natOf(root));
    int added = 0;
    if (cJSON_IsArray(array))
        parseCandidates(array, false, &added);
    cJSON_Delete(root);
    if (added == 0) {
        dbg_printf(DBG_ERROR, "P2PConnection: [%u] Failed to parse remote description\n", id);
        return -1;
    }
    dbg_printf(DBG_INFO, "P2PConnection: [%u] Remote description ready, peer NAT:%d\n", id,
               connection_->GetPeerNatType());
    int rc = 0;
    if (connection_->GetUserRole() == 1) {
        if (!connection_->IsUsingP2P()) {
            if (transports_.empty() && !launch_handled_)
                GatherAndSendCandidates();
            for (P2PTransport *t : transports_) {
                t->HolePunching(peer_candidates_, 2);
                if (t->IsPunched())
                    break;
            }
        }
    } else {
        bool failed = false;
        if (Config::Instance()->NotEnumNetworkAdapters()) {
            dbg_printf(DBG_WARN, "P2PConnection: [%u] Local P2P not ready, restart later\n", id);
            connection_->EnableDelayRestartP2P();
            failed = true;
        } else if (Start(1) != 0) {
            failed = true;
        }
        if (failed)
            rc = connection_->NoP2P();
    }
    remote_description_received_ = true;
    return rc;
}

int P2PConnection::AddCandidates(const std::string &json)
{
    const unsigned id = connection_->GetConnID();
    if (connection_->GetUserRole() == 1 && !local_description_sent_)
        return -1;
    cJSON *root = cJSON_Parse(json.c_str());
    if (root && natOf(root))
        connection_->SetPeerNatType(natOf(root));
    if (connection_->IsUsingP2P()) {
        dbg_printf(DBG_WARN, "P2PConnection: [%u] P2P has been established, ignoring candidates\n", id);
        cJSON_Delete(root);
        return 0;
    }
    const cJSON *array = root ? cJSON_GetObjectItem(root, "candidates") : nullptr;
    if (!cJSON_IsArray(array) || cJSON_GetArraySize(array) == 0) {
        dbg_printf(DBG_ERROR, "P2PConnection: [%u] Failed to parse candidates\n", id);
        cJSON_Delete(root);
        return -1;
    }
    const cJSON *launch = cJSON_GetObjectItem(root, "launch");
    Config *cfg = Config::Instance();
    if (cJSON_IsNumber(launch) && !launch_handled_) {
        const int l = (int)launch->valuedouble;
        if (l == 1 && connection_->GetUserRole() == 1) {
            launch_handled_ = true;
            dbg_printf(DBG_INFO, "P2PConnection: [%u] Append transport for cone\n", id);
            CloseUnavailableChannel();
            CreateChannels(1);
            tmr_start(&p2p_timer_, cfg->GetP2PTimeout(), P2PTimeoutCallback, this);
        } else if (l == 2 && connection_->GetUserRole() == 0) {
            launch_handled_ = true;
            dbg_printf(DBG_INFO, "P2PConnection: [%u] Restart P2P hole punching\n", id);
            Stop(false);
            retry_count_ = 0;
            symmetric_appended_ = false;
            Start(2);
        }
    } else if (transports_.empty()) {
        if (cfg->UnknowNatType())
            RtcConnectionManager::Instance()->StartNatTest(false);
        if (connection_->MaybeRestartP2P(true) != 0 && !cfg->UnknowNatType() && !launch_handled_) {
            launch_handled_ = true;
            GatherAndSendCandidates();
        }
    }
    parseCandidates(array, true, nullptr);
    cJSON_Delete(root);
    return 0;
}

// ---- punching attempts -------------------------------------------------------------------

void P2PConnection::punchAll(uint8_t repeat)
{
    for (P2PTransport *t : transports_) {
        t->HolePunching(peer_candidates_, repeat);
        if (t->IsPunched())
            break;
    }
}

void P2PConnection::P2PTimeoutCallback(void *arg)
{
    auto *self = static_cast<P2PConnection *>(arg);
    RtcConnection *c = self->connection_;
    const unsigned id = c->GetConnID();
    Config *cfg = Config::Instance();
    const int peer = c->GetPeerNatType();
    const int local = (int)cfg->GetNatType();
    if (c->IsUsingP2P() || !self->local_description_sent_ || !self->remote_description_received_ ||
        (peer == 4 && local == 4)) {
        self->giveUp();
        return;
    }
    ++self->retry_count_;
    bool punch = true;
    if ((peer == 4 && local == 3) || (peer == 3 && local == 4)) {
        if (self->retry_count_ > cfg->GetCollisionThreshold()) {
            dbg_printf(DBG_WARN, "P2PConnection: [%u] (Collision) Retry failed, unable to P2P\n", id);
            self->giveUp();
            return;
        }
        if (peer == 4) {
            punch = false;
            for (P2PTransport *t : self->transports_) {
                t->Collision(self->peer_candidates_);
                if (t->IsPunched())
                    break;
            }
        } else if (!self->symmetric_appended_) {
            self->AppendTransportForSymmetric();
        }
    } else if (local != 4) {
        if (self->retry_count_ > 5) {
            dbg_printf(DBG_WARN, "P2PConnection: [%u] Retry failed, unable to P2P\n", id);
            self->giveUp();
            return;
        }
        if (c->GetUserRole() == 0) {
            dbg_printf(DBG_INFO, "P2PConnection: [%u] Append transport for cone\n", id);
            self->CloseUnavailableChannel();
            self->CreateChannels(0);
            punch = false;
        }
    }
    if (punch)
        self->punchAll(0);
    tmr_start(&self->p2p_timer_, cfg->GetP2PTimeout(), P2PTimeoutCallback, self);
}

void P2PConnection::giveUp()
{
    RtcConnection *c = connection_;
    dbg_printf(DBG_WARN, "P2PConnection: [%u] Retry P2P hole punch times: %u\n", c->GetConnID(),
               retry_count_);
    if (!AnyOneGatherDone()) {
        ++restart_count_;
        if (restart_count_ == 1) {
            retry_count_ = 0;
            symmetric_appended_ = false;
            tmr_start(&p2p_timer_, 0, P2PTimeoutCallback, this);
            return;
        }
    }
    CloseUnavailableChannel();
    if (transports_.empty() && c->IsInInitState() && !local_description_sent_ &&
        c->GetNetworkMode() != 2)
        local_description_sent_ = true;
    RemovePeerCandidates(false);
    launch_handled_ = false;
    over_ = true;
}

void P2PConnection::AppendTransportForCone(uint8_t launch)
{
    dbg_printf(DBG_INFO, "P2PConnection: [%u] Append transport for cone\n", connection_->GetConnID());
    CloseUnavailableChannel();
    CreateChannels(launch);
}

void P2PConnection::AppendTransportForSymmetric()
{
    dbg_printf(DBG_INFO, "P2PConnection: [%u] Append transport for symmetric\n",
               connection_->GetConnID());
    symmetric_appended_ = true;
    const CandidatePeer *target = nullptr;
    for (const CandidatePeer *c : peer_candidates_)
        if (c->type == 1) {
            target = c;
            break;
        }
    if (!target || target->port == 0)
        return;
    const std::string ip = target->ip;
    const uint16_t port = target->port;
    const size_t n = transports_.size();
    const int s = Config::Instance()->GetCollisionSockets();
    for (size_t i = 0; i < n; ++i) {
        const std::string lan = transports_[i]->GetLanIp();
        for (int k = 0; k < s; ++k) {
            auto *t = new P2PTransport(connection_, this, lan, 1);
            if (t->HolePunching(ip, port, 0) != 0) {
                delete t;
                continue;
            }
            transports_.push_back(t);
        }
    }
}

int P2PConnection::GatherAndSendCandidates()
{
    if (!transports_.empty())
        Stop(true);
    retry_count_ = 0;
    symmetric_appended_ = false;
    local_description_sent_ = true;
    remote_description_received_ = true;
    return Start(1);
}

void P2PConnection::NoCandidates()
{
    if (!local_description_sent_ && connection_->DirectlyThroughRelay() == 0)
        local_description_sent_ = true;
}

int P2PConnection::MaybeRestartP2P()
{
    if (!transports_.empty() || !peer_candidates_.empty())
        return -1;
    const unsigned id = connection_->GetConnID();
    dbg_printf(DBG_WARN, "P2PConnection: [%u] Restart P2P right now\n", id);
    dbg_printf(DBG_INFO, "P2PConnection: [%u] Restart P2P hole punching\n", id);
    Stop(false);
    retry_count_ = 0;
    symmetric_appended_ = false;
    return Start(2);
}

int P2PConnection::RetryP2P()
{
    dbg_printf(DBG_INFO, "P2PConnection: [%u] Restart P2P hole punching\n", connection_->GetConnID());
    Stop(false);
    retry_count_ = 0;
    symmetric_appended_ = false;
    return Start(2);
}

void P2PConnection::SwitchToRelay()
{
    RtcConnection *c = connection_;
    const unsigned id = c->GetConnID();
    // The state machine may retire this object while it handles the event; the
    // connection then frees it later from the engine loop, so the rest below is safe.
    ZelrtcFsm::Transit(c->GetFsm(), 4);
    dbg_printf(DBG_WARN, "P2PConnection: [%u] Switch to the Relay line\n", id);
    launch_handled_ = false;
    if (c->GetUserRole() == 1) {
        if (p2p_score_ >= 60) {
            dbg_printf(DBG_INFO, "P2PConnection: [%u] Restart P2P hole punching\n", id);
            Stop(false);
            retry_count_ = 0;
            symmetric_appended_ = false;
            Start(2);
        } else {
            dbg_printf(DBG_WARN, "P2PConnection: [%u] No need to retry P2P\n", id);
            c->StopP2PRetry();
        }
    } else {
        Stop(false);
    }
    data_pack_.TaskHandover();
}

// ---- active path and echo ------------------------------------------------------------------

bool P2PConnection::IsPNP() const
{
    return active_transport_ && active_transport_->IsPNP();
}

void P2PConnection::ResetRTT()
{
    rtt_samples_.clear();
    rtt_sum_ = 0;
    avg_rtt_ = 0;
}

void P2PConnection::SetActiveTransport(P2PTransport *transport)
{
    if (!transport)
        return;
    p2p_enabled_ = true;
    if (!active_transport_ || transport->IsPNP()) {
        dbg_printf(DBG_INFO, "P2PConnection: [%u] Active transport: %s\n", connection_->GetConnID(),
                   transport->GetSessionId().c_str());
        active_transport_ = transport;
        ResetRTT();
    }
    SendEchoMessage(transport, echo_seq_++, tmr_jiffies(), false);
}

int P2PConnection::SetActiveTransport()
{
    for (P2PTransport *t : transports_) {
        if (!t->IsPunched() || t == active_transport_)
            continue;
        dbg_printf(DBG_INFO, "P2PConnection: [%u] Change transport: %s\n", connection_->GetConnID(),
                   t->GetSessionId().c_str());
        active_transport_ = t;
        ResetRTT();
        return 0;
    }
    return -1;
}

int P2PConnection::CloseActiveTransport()
{
    if (!active_transport_)
        return -1;
    P2PTransport *t = active_transport_;
    dbg_printf(DBG_INFO, "P2PConnection: [%u] Delete P2P transport %s\n", connection_->GetConnID(),
               t->GetSessionId().c_str());
    active_transport_ = nullptr;
    deleteTransport(t);
    return SetActiveTransport();
}

int P2PConnection::SendEchoMessage(P2PTransport *transport, uint16_t seq, uint64_t timestamp,
                                   bool reply)
{
    if (!transport)
        return -1;
    uint8_t m[kEchoSize];
    m[0] = (uint8_t)(seq >> 8);
    m[1] = (uint8_t)seq;
    for (int i = 0; i < 8; ++i)
        m[2 + i] = (uint8_t)(timestamp >> (56 - 8 * i));
    m[10] = (uint8_t)(avg_rtt_ >> 8);
    m[11] = (uint8_t)avg_rtt_;
    m[12] = reply ? 1 : 0;
    if (!reply)
        dbg_printf(DBG_DEBUG, "P2PConnection: [%u] Send echo message(%u) to %s:%u\n",
                   connection_->GetConnID(), seq, transport->GetPeerIp().c_str(),
                   transport->GetPeerPort());
    return transport->SendFrame(kMsgHandshake, m, kEchoSize);
}

void P2PConnection::addRttSample(uint32_t rtt)
{
    rtt_samples_.push_back(rtt);
    rtt_sum_ += rtt;
    if (rtt_samples_.size() > rtt_window_) {
        rtt_sum_ -= rtt_samples_.front();
        rtt_samples_.pop_front();
    }
    avg_rtt_ = (uint32_t)std::lround((float)rtt_sum_ / (float)rtt_samples_.size());
}

void P2PConnection::OnRecvEchoMessage(P2PTransport *transport, const uint8_t *data,
                                      uint64_t length)
{
    if (!data || length != kEchoSize)
        return;
    const uint16_t seq = (uint16_t)(data[0] << 8 | data[1]);
    uint64_t ts = 0;
    for (int i = 0; i < 8; ++i)
        ts = ts << 8 | data[2 + i];
    if (data[12] == 0) {
        SendEchoMessage(transport, seq, ts, true);
        return;
    }
    if (!transport || transport != active_transport_)
        return;
    const uint32_t rtt = (uint32_t)(tmr_jiffies() - ts);
    if (rtt > kMaxRttSample)
        return;
    addRttSample(rtt);
    dbg_printf(DBG_DEBUG, "P2PConnection: [%u] Received echo message(%u) from %s:%u RTT: %u AVG_RTT: %u\n",
               connection_->GetConnID(), seq, transport->GetPeerIp().c_str(),
               transport->GetPeerPort(), rtt, avg_rtt_);
    if (connection_->IsUsingP2P())
        connection_->UpdateRTT(avg_rtt_, rtt);
    data_pack_.UpdateRTT(avg_rtt_);
}

void P2PConnection::CheckP2PConnectionAlive()
{
    RtcConnection *c = connection_;
    const unsigned id = c->GetConnID();
    for (size_t i = 0; i < transports_.size();) {
        P2PTransport *t = transports_[i];
        if (t->IsReceivedTimeout()) {
            if (t == active_transport_)
                active_transport_ = nullptr;
            dbg_printf(DBG_INFO, "P2PConnection: [%u] Delete timeout transport %s\n", id,
                       t->GetSessionId().c_str());
            transports_.erase(transports_.begin() + (long)i);
            delete t;
            continue;
        }
        if (t->IsPunched())
            SendEchoMessage(t, echo_seq_++, tmr_jiffies(), false);
        ++i;
    }
    if (!active_transport_ && SetActiveTransport() != 0) {
        dbg_printf(DBG_WARN, "P2PConnection: [%u] No available P2P transport!\n", id);
        if (c->GetNetworkMode() == 1)
            c->Shutdown();
        else
            SwitchToRelay();
        return;
    }
    std::vector<std::string> ids;
    for (const auto &e : c->GetRtpStreamChannels())
        ids.push_back(e.first);
    for (const std::string &sid : ids) {
        RtpStream *s = c->GetMediaChannel(sid);
        if (!s || s->CheckStreamHealth() == 0)
            continue;
        if (CloseActiveTransport() != 0) {
            dbg_printf(DBG_WARN, "P2PConnection: [%u] Abnormal P2P stream transmission!\n", id);
            p2p_score_ -= 20;
            SwitchToRelay();
            return;
        }
    }
}

void P2PConnection::CheckRetransmit()
{
    if (active_transport_)
        data_pack_.Retransmit(active_transport_);
}

// ---- sending -------------------------------------------------------------------------------

int P2PConnection::SendData(int kind, const uint8_t *data, uint32_t length, uint16_t extraLen,
                            uint16_t tailLen, uint32_t timestamp, const std::string &streamId,
                            uint8_t slice)
{
    if (!active_transport_)
        return -1;
    if (kind != 0 && RtcConnection::IsMediaFrame(kind)) {
        RtpStream *s = connection_->GetMediaChannel(streamId);
        if (!s)
            return -1;
        return s->PrepareEncodeMediaPacket(kind, data, length, extraLen, tailLen, timestamp, slice);
    }
    if (connection_->EnableReliableTransport())
        return data_pack_.Input(data, length, active_transport_);
    return active_transport_->SendFrame(kMsgUserData, data, length);
}

int P2PConnection::SendMediaMetadata(const ZELRTC_MediaMetadata *metadata)
{
    const unsigned id = connection_->GetConnID();
    if (!active_transport_ || !metadata)
        return -1;
    cJSON *root = cJSON_CreateObject();
    if (!root) {
        dbg_printf(DBG_ERROR, "P2PConnection: [%u] Failed to cJSON_CreateObject for sendMediaMetadata\n", id);
        return -1;
    }
    cJSON *meta = MediaMetadata::MediaMetadataToJson(metadata, nullptr);
    if (!meta) {
        dbg_printf(DBG_ERROR, "P2PConnection: [%u] MediaMetadataToJson failed\n", id);
        cJSON_Delete(root);
        return -1;
    }
    cJSON_AddItemToObject(root, "meta", meta);
    char *text = cJSON_PrintUnformatted(root);
    cJSON_Delete(root);
    if (!text) {
        dbg_printf(DBG_ERROR, "P2PConnection: [%u] SendMediaMetadata cJSON_PrintUnformatted failed\n", id);
        return -1;
    }
    const int rc = active_transport_->SendFrame(kMsgMediaMetadata,
                                                reinterpret_cast<const uint8_t *>(text),
                                                (uint32_t)strlen(text));
    cJSON_free(text);
    return rc;
}

int P2PConnection::SendMediaControl(const std::string &streamId, uint32_t ssrc, int cmd)
{
    const unsigned id = connection_->GetConnID();
    if (!active_transport_)
        return -1;
    cJSON *root = cJSON_CreateObject();
    if (!root) {
        dbg_printf(DBG_ERROR, "P2PConnection: [%u] Failed to cJSON_CreateObject for sendMediaControl\n", id);
        return -1;
    }
    cJSON_AddNumberToObject(root, "cmd", cmd);
    cJSON_AddNumberToObject(root, "ssrc", ssrc);
    cJSON_AddStringToObject(root, "streamId", streamId.c_str());
    char *text = cJSON_PrintUnformatted(root);
    cJSON_Delete(root);
    if (!text) {
        dbg_printf(DBG_ERROR, "P2PConnection: [%u] SendMediaControl cJSON_PrintUnformatted failed\n", id);
        return -1;
    }
    const int rc = active_transport_->SendFrame(kMsgMediaControl,
                                                reinterpret_cast<const uint8_t *>(text),
                                                (uint32_t)strlen(text));
    cJSON_free(text);
    return rc;
}

void P2PConnection::SendRtpPacket(const char *streamId, const uint8_t *packet, int length,
                                  int retransmit, bool encrypted)
{
    if (!active_transport_ || !packet || length < 12)
        return;
    dbg_printf(DBG_TRACE,
               "P2PConnection: [%u] streamId: %s SSRC: %u, send rtp seq: %u pt: %u length: %u mark: %u retransmit: %d\n",
               connection_->GetConnID(), streamId ? streamId : "", be32(packet + 8),
               (unsigned)(packet[2] << 8 | packet[3]), packet[1] & 0x7f, (unsigned)length,
               packet[1] >> 7, retransmit);
    active_transport_->SendMediaData(kMsgRtp, streamId ? streamId : "", packet, (uint32_t)length,
                                     retransmit, encrypted);
}

void P2PConnection::SendRtpFeedback(int kind, const char *streamId, const uint8_t *data,
                                    int length, int value)
{
    if (!active_transport_ || length < 0)
        return;
    active_transport_->SendMediaData(kind ? kMsgRtpNack2 : kMsgRtpNack, streamId ? streamId : "",
                                     data, (uint32_t)length, value, false);
}

void P2PConnection::SendRtpReport(const char *streamId, const std::string &json)
{
    if (!active_transport_)
        return;
    active_transport_->SendQoS(kMsgRtpReport, streamId ? streamId : "",
                               reinterpret_cast<const uint8_t *>(json.data()), (uint32_t)json.size());
}

// ---- receiving -----------------------------------------------------------------------------

void P2PConnection::HandleMessage(P2PTransport *from, uint16_t type, const std::string &streamId,
                                  uint8_t tlv5, const uint8_t *payload, uint32_t length,
                                  uint8_t tlv10, uint8_t tlv4)
{
    switch (type) {
    case kMsgHandshake:
        OnRecvEchoMessage(from, payload, length);
        break;
    case kMsgUserData:
        if (!connection_->EnableReliableTransport()) {
            if (payload && length)
                connection_->NotifyReceiveData(payload, length, 0, nullptr);
        } else {
            HandleMessage(from, payload, length);
        }
        break;
    case kMsgMediaMetadata:
        if (payload && length)
            connection_->SetRemoteMediaMetadata(
                std::string(reinterpret_cast<const char *>(payload), length));
        break;
    case kMsgMediaControl:
        if (payload && length)
            connection_->OnMediaControl(payload, length);
        break;
    case kMsgRtp: {
        if (!payload || length < 12)
            break;
        if (tlv10 && Config::Instance()->EnableVideoEncryption() && connection_->EnableEncryptStream()) {
            const std::vector<uint8_t> plain = DecryptRtpPacket(payload, length, connection_->GetStreamKey());
            if (plain.size() > 11)
                OnRecvRtpPacket(streamId, plain.data(), (uint32_t)plain.size(), tlv4);
        } else {
            OnRecvRtpPacket(streamId, payload, length, tlv4);
        }
        break;
    }
    case kMsgRtpNack:
    case kMsgRtpNack2:
        OnRecvRtpFeedback(type == kMsgRtpNack ? 0 : 1, streamId, tlv5, payload, length);
        break;
    case kMsgRtpReport:
        if (payload && length)
            if (RtpStream *s = connection_->GetMediaChannel(streamId))
                s->ParseReport(std::string(reinterpret_cast<const char *>(payload), length), true);
        break;
    default:
        break;
    }
}

void P2PConnection::HandleMessage(P2PTransport *from, const uint8_t *data, uint32_t length)
{
    if (!data || length < 19)
        return;
    const int kind = data[0] >> 3;
    if (kind == 1)
        data_unpack_.Input(data, length, from);
    else if (kind == 2)
        data_pack_.Feedback(data, length);
}

void P2PConnection::OnRecvRtpFeedback(int kind, const std::string &streamId, uint8_t value,
                                      const uint8_t *data, uint32_t length)
{
    if (RtpStream *s = connection_->GetMediaChannel(streamId))
        s->ParseRtpFeedback(kind, data, length, value);
}

void P2PConnection::OnRecvRtpPacket(const std::string &streamId, const uint8_t *packet,
                                    uint32_t length, uint8_t retransmitted)
{
    if (length <= 11)
        return;
    if (HandleRtpPacket(streamId.c_str(), packet, (int)length, retransmitted, 0) != 0) {
        dbg_printf(DBG_TRACE, "P2PConnection: [%u] demuxer is not ready, buffer first %s\n",
                   connection_->GetConnID(), streamId.c_str());
        connection_->PutRtpCache(streamId, packet, (int)length, retransmitted);
    }
}

int P2PConnection::HandleRtpPacket(const char *streamId, const uint8_t *packet, int length,
                                   uint8_t retransmit, uint8_t fromCache)
{
    const std::string id = streamId ? streamId : "";
    if (!connection_->GetMediaChannel(id) || !packet || length < 12)
        return -1;
    if (!fromCache)
        connection_->GetRtpCache(id, be32(packet + 8), this);
    // Replaying the cache may have closed the channel (a host callback): look again.
    if (RtpStream *s = connection_->GetMediaChannel(id))
        s->DecodeRtpPacket(packet, (uint64_t)length, retransmit);
    return 0;
}

} // namespace zelrtc
