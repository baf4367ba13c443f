#include "relay_connection.h"

#include "p2p_connection.h"

#include "iot_config.h"
#include "media_metadata.h"
#include "payload_crypto.h"
#include "re_engine.h"
#include "rtc_connection.h"
#include "udp_relay.h"
#include "zelrtc_config.h"

#include <cjson/cJSON.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace zelrtc {

namespace {

constexpr uint64_t kHeartbeatMs = 5000;
constexpr uint64_t kHealthMs = 1000;
constexpr uint32_t kMaxRttSample = 10000;
// A login or transport answer is a few hundred bytes; anything far larger is not one.
constexpr uint64_t kMaxAnswerBytes = 64 * 1024;

void maskItems(cJSON *o)
{
    for (cJSON *c = o ? o->child : nullptr; c; c = c->next) {
        if (c->string && cJSON_IsString(c) &&
            (!strcmp(c->string, "token") || !strcmp(c->string, "sessionId")))
            cJSON_SetValuestring(c, "***");
        else if (cJSON_IsObject(c) || cJSON_IsArray(c))
            maskItems(c);
    }
}

std::string jsonText(cJSON *o)
{
    char *p = cJSON_PrintUnformatted(o);
    std::string out = p ? p : "";
    cJSON_free(p);
    return out;
}

const char *str(const cJSON *o, const char *key)
{
    const cJSON *i = cJSON_GetObjectItem(o, key);
    return cJSON_IsString(i) && i->valuestring ? i->valuestring : nullptr;
}

} // namespace

std::string MaskedRelayJson(const char *text, size_t len)
{
    cJSON *o = cJSON_ParseWithLength(text, len);
    if (!o)
        return std::string();
    maskItems(o);
    const std::string out = jsonText(o);
    cJSON_Delete(o);
    return out;
}

RelayConnection::RelayConnection(RtcConnection *connection, const std::string &host,
                                 uint16_t port, int network, const std::string &token,
                                 int keyVersion, bool attachOnLogin)
    : TcpClient(connection, host, port, kHeartbeatMs,
                (uint64_t)Config::Instance()->GetTcpRecvBufferSize()),
      m_connection(connection), m_token(token), m_keyVersion(keyVersion), m_network(network),
      m_attachOnLogin(attachOnLogin), m_bgpNode(network == 4)
{
    EnableRestransmit(true);
    MapServerAddress();
    // The login carries the access token: TLS unless this server is known to offer none.
    EnableTls(!Config::Instance()->PlainTcpAllowed(host, port) &&
              !Config::Instance()->PlainTcpAllowed(GetServerIp(), port));
    tmr_init(&m_healthTimer);
    tmr_start(&m_healthTimer, kHealthMs, OnCheckStreamHealth, this);
    ZelrtcFsm::Initialize(&m_fsm, InitState, nullptr, this);
    dbg_printf(DBG_INFO, "TcpRelay: [%u] Constructor started (%p)\n", GetConnID(), (void *)this);
}

RelayConnection::~RelayConnection()
{
    tmr_cancel(&m_healthTimer);
    ZelrtcFsm::Dispose(&m_fsm);
    dbg_printf(DBG_INFO, "TcpRelay: [%u] Close relay UDP transport\n", GetConnID());
    delete m_udpRelay;
    m_udpRelay = nullptr;
    dbg_printf(DBG_INFO, "TcpRelay: [%u] Destructor ended (%p)\n", GetConnID(), (void *)this);
}

int RelayConnection::PreConnect()
{
    if (m_reconnectOff)
        return -1;
    return m_token.empty() ? -1 : 0;
}

unsigned RelayConnection::GetConnID() const
{
    return m_connection ? m_connection->GetConnID() : 0;
}

bool RelayConnection::UseIpMapping() const
{
    return m_connection && m_connection->UseIspMappingRelay();
}

bool RelayConnection::Matches(const std::string &host, uint16_t port) const
{
    return port == GetPort() && (host == GetHost() || host == GetServerIp());
}

bool RelayConnection::inState(FsmState state) const
{
    return m_fsm.current == state || m_fsm.next == state;
}

bool RelayConnection::IsReady() const
{
    return inState(TcpState) || inState(UdpState);
}

bool RelayConnection::IsUsingTCP() const
{
    return inState(TcpState);
}

bool RelayConnection::IsUsingUDP() const
{
    return inState(UdpState);
}

bool RelayConnection::fsmInit() const
{
    return !IsReady();
}

bool RelayConnection::isActive()
{
    return m_connection->PeekActiveRelay() == this;
}

void RelayConnection::SetToken(const std::string &token, int keyVersion)
{
    m_token = token;
    m_keyVersion = keyVersion;
    dbg_printf(DBG_INFO, "TcpRelay: [%u] Token updated, key index: %d\n", GetConnID(), keyVersion);
}

// ---- login -------------------------------------------------------------------------------

void RelayConnection::OnTcpConnectionEstablished()
{
    dbg_printf(DBG_INFO, "TcpRelay: [%u] Connected to server %s:%u\n", GetConnID(),
               GetServerIp().c_str(), GetPort());
    m_progress |= 1;
    m_connection->NotifyEvent(7, 0, nullptr, 0);
    Login();
}

int RelayConnection::Login()
{
    m_tokenExpired = false;
    std::string clientId = zeliot::Config::Instance()->GetClientID();
    const size_t us = clientId.find('_');
    if (us != std::string::npos)
        clientId.resize(us);
    cJSON *o = cJSON_CreateObject();
    if (!o) {
        dbg_printf(DBG_ERROR, "TcpRelay: [%u] Failed to cJSON_CreateObject for login\n",
                   GetConnID());
        return -1;
    }
    cJSON_AddStringToObject(o, "id",
                            (m_connection->GetUserRole() == 1 ? m_connection->GetCallerRelayId()
                                                              : m_connection->GetCalledRelayId())
                                .c_str());
    if (!clientId.empty())
        cJSON_AddStringToObject(o, "clientId", clientId.c_str());
    if (!m_sessionId.empty())
        cJSON_AddStringToObject(o, "sessionId", m_sessionId.c_str());
    cJSON_AddNumberToObject(o, "timestamp", (double)tmr_unix_timestamp());
    cJSON_AddStringToObject(o, "token", m_token.c_str());
    cJSON_AddNumberToObject(o, "keyVersion", m_keyVersion);
    char *text = cJSON_PrintUnformatted(o);
    if (!text) {
        dbg_printf(DBG_ERROR, "TcpRelay: [%u] Login cJSON_PrintUnformatted failed\n", GetConnID());
        cJSON_Delete(o);
        return -1;
    }
    const int rc = Send(kMsgHandshake, reinterpret_cast<const uint8_t *>(text),
                        (uint32_t)strlen(text));
    maskItems(o);
    dbg_printf(DBG_INFO, "TcpRelay: [%u] Login: %s\n", GetConnID(), jsonText(o).c_str());
    cJSON_free(text);
    cJSON_Delete(o);
    return rc;
}

bool RelayConnection::takeUdpTransport(const void *udpObject)
{
    const cJSON *udp = static_cast<const cJSON *>(udpObject);
    const char *ip = str(udp, "ip");
    const cJSON *port = cJSON_GetObjectItem(udp, "port");
    if (!cJSON_IsObject(udp) || !ip || !*ip || !cJSON_IsNumber(port))
        return false;
    if (port->valueint <= 0 || port->valueint > 65535)
        return false;
    m_udpHost = ip;
    m_udpPort = (uint16_t)port->valueint;
    // The UDP leg always goes to the address the TCP link reached.
    if (m_udpHost != GetServerIp())
        m_udpHost = GetServerIp();
    dbg_printf(DBG_INFO, "TcpRelay: [%u] UDP sessionId: %s, UDP endpoint: %s:%u\n", GetConnID(),
               "***", ip, m_udpPort);
    return true;
}

int RelayConnection::OnHandshake(const uint8_t *payload, uint64_t len)
{
    m_progress |= 2;
    if (len > kMaxAnswerBytes) {
        dbg_printf(DBG_ERROR, "TcpRelay: [%u] Handshake response of %llu bytes refused\n",
                   GetConnID(), (unsigned long long)len);
        m_connection->NotifyEvent(9, 0x30012, nullptr, 0);
        return -1;
    }
    cJSON *o = cJSON_ParseWithLength(reinterpret_cast<const char *>(payload), (size_t)len);
    if (!o || !cJSON_IsObject(o)) {
        cJSON_Delete(o);
        dbg_printf(DBG_ERROR, "TcpRelay: [%u] Failed to parse handshake response message\n",
                   GetConnID());
        m_connection->NotifyEvent(9, 0x30012, nullptr, 0);
        return -1;
    }
    {
        cJSON *copy = cJSON_Duplicate(o, 1);
        maskItems(copy);
        dbg_printf(DBG_INFO, "TcpRelay: [%u] OnHandshake response: %s\n", GetConnID(),
                   jsonText(copy).c_str());
        cJSON_Delete(copy);
    }
    const cJSON *err = cJSON_GetObjectItem(o, "error");
    if (!err) {
        dbg_printf(DBG_ERROR, "TcpRelay: [%u] No error code in handshake response\n", GetConnID());
        cJSON_Delete(o);
        m_connection->NotifyEvent(9, 0x30006, nullptr, 0);
        return -1;
    }
    const int error = cJSON_IsNumber(err) ? err->valueint : -1;
    if (error != 0x30000) {
        const char *msg = str(o, "msg");
        if (msg && *msg)
            dbg_printf(DBG_ERROR, "TcpRelay: [%u] %s\n", GetConnID(), msg);
        else
            dbg_printf(DBG_ERROR, "TcpRelay: [%u] Handshake failed\n", GetConnID());
        if ((error & 0xFFFF) == 3) {
            dbg_printf(DBG_ERROR, "TcpRelay: [%u] The jwt token has expired and will be cleaned up\n",
                       GetConnID());
            m_tokenExpired = true;
        }
        cJSON_Delete(o);
        m_connection->NotifyEvent(9, error, nullptr, 0);
        return -1;
    }
    if (const char *sid = str(o, "sessionId"))
        m_sessionId = sid;
    const cJSON *ka = cJSON_GetObjectItem(o, "keepalive");
    if (cJSON_IsNumber(ka) && ka->valuedouble > 0) {
        SetHeartbeatInterval((uint64_t)ka->valuedouble);
        dbg_printf(DBG_INFO, "TcpRelay: [%u] Set heartbeat interval: %d ms\n", GetConnID(),
                   ka->valueint);
    }
    if (takeUdpTransport(cJSON_GetObjectItem(o, "udpTransport")))
        CrateUdpTransport();
    cJSON_Delete(o);
    dbg_printf(DBG_INFO, "TcpRelay: [%u] Handshake succeeded\n", GetConnID());
    SetState(Ready);
    m_handshakeFailures = 0;
    m_loginTime = tmr_jiffies();
    ZelrtcFsm::Transit(&m_fsm, 5);
    if (m_attachOnLogin)
        m_connection->AttachMediaStreams(this);
    m_connection->SetActiveRelayConnection();
    ZelrtcFsm::Transit(m_connection->GetFsm(), 1);
    OnTcpSendHeartbeat(m_loginTime);
    m_connection->NotifyEvent(8, 0, nullptr, 0);
    m_connection->NotifyEvent(1, 0, nullptr, 0);
    return 0;
}

// ---- receiving ---------------------------------------------------------------------------

int RelayConnection::OnTcpConnectionPacketReceived(uint16_t type, const uint8_t *ext,
                                                   uint64_t extLen, const uint8_t *payload,
                                                   uint64_t payloadLen)
{
    ExtHelper::ItemMap items;
    if (ext && extLen)
        ExtHelper::ParseExtHeader(ext, (unsigned)extLen, items);
    switch (type) {
    case kMsgHandshake:
        return OnHandshake(payload, payloadLen);
    case kMsgHeartbeat:
        OnHeartbeat(items, payload, payloadLen);
        break;
    case kMsgUserData:
    case kMsgUserDataFlag3:
        OnRecvRelayData(items, payload, payloadLen);
        break;
    case kMsgMediaMetadata:
        m_connection->SetRemoteMediaMetadata(
            std::string(reinterpret_cast<const char *>(payload), (size_t)payloadLen));
        break;
    case kMsgMediaControl:
        m_connection->OnMediaControl(payload, payloadLen);
        break;
    case kMsgRtp:
        if (extLen)
            OnRecvRtpPacket(items, payload, payloadLen);
        break;
    case kMsgRtpNack:
        if (extLen)
            OnRecvRtpFeedback(0, items, payload, payloadLen);
        break;
    case kMsgRtpNack2:
        if (extLen)
            OnRecvRtpFeedback(1, items, payload, payloadLen);
        break;
    case kMsgChangeTransport:
        OnTransportChaned(payload, payloadLen);
        break;
    case kMsgRelayChanged:
        OnConnectionChanged(payload, payloadLen);
        break;
    case kMsgStopP2P:
        OnStopP2P();
        break;
    case kMsgRtpReport:
        if (extLen && payloadLen)
            OnRecvRtpReport(items, payload, payloadLen);
        break;
    default:
        break;
    }
    return 0;
}

void RelayConnection::OnHeartbeat(const ExtHelper::ItemMap &items, const uint8_t *payload,
                                  uint64_t len)
{
    const uint64_t now = tmr_jiffies();
    uint64_t sent = 0;
    if (ExtHelper::Read(&items, kTagClock, sent) == 0 && sent != 0 && IsUsingTCP()) {
        const uint32_t sample = (uint32_t)(now - sent);
        if (sample > kMaxRttSample)
            return;
        m_rttSamples.push_back(sample);
        m_rttSum += sample;
        if (m_rttSamples.size() > m_rttWindow) {
            m_rttSum -= m_rttSamples.front();
            m_rttSamples.pop_front();
        }
        m_avgRtt = (uint32_t)std::lround((double)m_rttSum / (double)m_rttSamples.size());
        dbg_printf(DBG_DEBUG, "TcpRelay: [%u] Heartbeat RTT: %u AVG_RTT: %u\n", GetConnID(),
                   sample, m_avgRtt);
        if (isActive() && !m_connection->IsUsingP2P())
            m_connection->UpdateRTT(m_avgRtt, sample);
    }
    std::string peer;
    if (len != 1 || ExtHelper::Read(&items, kTagRelayId, peer) != 0 ||
        peer != m_connection->GetRelayPeerId())
        return;
    const bool online = payload[0] != 0;
    if (online || m_connection->IsUsingP2P()) {
        m_peerOfflineCount = 0;
        if (online) {
            if (!m_connection->IsPeerOnline()) {
                dbg_printf(DBG_INFO, "TcpRelay: [%u] Peer is online\n", GetConnID());
                m_connection->SetPeerOnline();
            }
            if (!isActive()) {
                dbg_printf(DBG_WARN, "TcpRelay: [%u] Set activated relay %s:%u\n", GetConnID(),
                           GetServerIp().c_str(), GetPort());
                m_connection->SetActiveRelayConnection(this);
            }
        }
        return;
    }
    if (m_peerOfflineCount <= 9 && now - m_loginTime < 10000) {
        ++m_peerOfflineCount;
        if (!m_connection->IsPeerOnline() && now - m_loginTime > 3000) {
            NotifyTimeout();
            dbg_printf(DBG_WARN, "TcpRelay: [%u] Peer is not online yet, switch to BGP node\n",
                       GetConnID());
            m_connection->ChangeRelayConnection((uint8_t)1);
        }
        return;
    }
    if (isActive()) {
        dbg_printf(DBG_WARN, "TcpRelay: [%u] The peer is offline\n", GetConnID());
        ZelrtcFsm::Transit(m_connection->GetFsm(), 2);
    }
}

void RelayConnection::OnTransportChaned(const uint8_t *payload, uint64_t len)
{
    Config *cfg = Config::Instance();
    if (len == 1) {
        m_tcpAnnounced = payload[0] == 1;
        dbg_printf(DBG_WARN, "TcpRelay: [%u] Transport changed: %s\n", GetConnID(),
                   m_tcpAnnounced ? "TCP" : "UDP");
        if (payload[0] == 1) {
            ZelrtcFsm::Transit(&m_fsm, 5);
            m_connection->SetAlwaysUseTcpTransport(true);
        } else {
            if (m_udpRelay) {
                m_udpRelay->ResetKeepAlive();
                ZelrtcFsm::Transit(&m_fsm, 6);
            } else {
                CrateUdpTransport();
            }
            if (!cfg->EnableAlwaysUseTcpTransport())
                m_connection->SetAlwaysUseTcpTransport(false);
        }
        return;
    }
    if (len > kMaxAnswerBytes) {
        dbg_printf(DBG_ERROR, "TcpRelay: [%u] Failed to parse transport message\n", GetConnID());
        return;
    }
    cJSON *o = cJSON_ParseWithLength(reinterpret_cast<const char *>(payload), (size_t)len);
    if (!o) {
        dbg_printf(DBG_ERROR, "TcpRelay: [%u] Failed to parse transport message\n", GetConnID());
        return;
    }
    const cJSON *err = cJSON_GetObjectItem(o, "error");
    if (!err) {
        dbg_printf(DBG_ERROR, "TcpRelay: [%u] No error code in response\n", GetConnID());
    } else if (cJSON_IsNumber(err) && err->valueint == 0x80000) {
        if (takeUdpTransport(cJSON_GetObjectItem(o, "udpTransport"))) {
            if (m_udpRelay)
                m_udpRelay->ResetKeepAlive();
            else
                CrateUdpTransport();
        }
        m_connection->NotifyEvent(10, 0, nullptr, 0);
    } else {
        const char *msg = str(o, "msg");
        if (msg && *msg)
            dbg_printf(DBG_INFO, "TcpRelay: [%u] %s\n", GetConnID(), msg);
        else
            dbg_printf(DBG_ERROR, "TcpRelay: [%u] Unable to change transport protocol\n",
                       GetConnID());
    }
    cJSON_Delete(o);
}

void RelayConnection::OnConnectionChanged(const uint8_t *payload, uint64_t len)
{
    cJSON *o = len <= kMaxAnswerBytes
                   ? cJSON_ParseWithLength(reinterpret_cast<const char *>(payload), (size_t)len)
                   : nullptr;
    if (!o) {
        dbg_printf(DBG_ERROR, "TcpRelay: [%u] Failed to parse relay-change message\n",
                   GetConnID());
        return;
    }
    const char *host = str(o, "host");
    const cJSON *port = cJSON_GetObjectItem(o, "port");
    if (!host || !*host || !cJSON_IsNumber(port) || port->valueint <= 0 ||
        port->valueint > 65535) {
        cJSON_Delete(o);
        return;
    }
    const uint16_t p = (uint16_t)port->valueint;
    if (Matches(host, p)) {
        cJSON_Delete(o);
        return;
    }
    if (!m_connection->IsKnownRelayNode(host, p)) {
        dbg_printf(DBG_ERROR, "TcpRelay: [%u] Relay change to unknown node %s:%u refused\n",
                   GetConnID(), host, p);
        cJSON_Delete(o);
        return;
    }
    const cJSON *net = cJSON_GetObjectItem(o, "network");
    const cJSON *key = cJSON_GetObjectItem(o, "key");
    const char *token = str(o, "token");
    const std::string h = host;
    const int network = cJSON_IsNumber(net) ? net->valueint : 0;
    const int k = cJSON_IsNumber(key) ? key->valueint : 0;
    const std::string t = token && *token ? token : "";
    cJSON_Delete(o);
    m_connection->ChangeRelayConnection(h, p, network, t, k);
}

// ---- link state ------------------------------------------------------------------------

bool RelayConnection::CheckAccessToken(int &code)
{
    if (m_connection->GetUserRole() != 1)
        return false;
    Config *cfg = Config::Instance();
    bool listed = false;
    for (const RelayNode &n : cfg->GetRelayList())
        if ((n.host == GetHost() || n.host == GetServerIp()) && n.port == GetPort())
            listed = true;
    if (!listed)
        return false;
    if (cfg->GetRelayAccessToken() == m_token)
        return false;
    code = 0;
    m_token = cfg->GetRelayAccessToken();
    m_keyVersion = (int)cfg->GetRelayAccessKeyIndex();
    dbg_printf(DBG_INFO, "TcpRelay: [%u] Update token from config\n", GetConnID());
    return true;
}

void RelayConnection::OnTcpConnectionClosed()
{
    dbg_printf(DBG_WARN, "TcpRelay: [%u] Disconnected to server %s:%u\n", GetConnID(),
               GetServerIp().c_str(), GetPort());
    int code = 0;
    if (m_tokenExpired) {
        int c = 0x30017;
        if (!CheckAccessToken(c)) {
            m_token.clear();
            code = 0x30017;
            dbg_printf(DBG_ERROR, "TcpRelay: [%u] Token is invalid\n", GetConnID());
        }
    }
    ZelrtcFsm::Initialize(&m_fsm, InitState, nullptr, this);
    dbg_printf(DBG_INFO, "TcpRelay: [%u] Close relay UDP transport\n", GetConnID());
    CloseUdpTransport();
    if (m_connection->IsShuttingDown()) {
        dbg_printf(DBG_INFO, "TcpRelay: [%u] Transmission channel is closing\n", GetConnID());
        return;
    }
    RelayConnection *active = m_connection->GetActiveRelayConnection();
    if (!active || active == this) {
        if (m_connection->ChangeRelayConnection((uint8_t)0) != 0) {
            m_connection->SetRelayDisabled();
            if (!m_connection->IsUsingP2P())
                m_connection->NotifyEvent(6, m_connection->GetUserRole() == 1 ? code : 0,
                                          nullptr, 0);
        }
        if (!active && m_connection->IsUsingP2P())
            m_connection->NotifyEvent(1, 0, nullptr, 0);
        return;
    }
    if (active->IsBgpNode() && !m_bgpNode) {
        m_reconnectOff = true;
        dbg_printf(DBG_INFO, "TcpRelay: [%u] Non-BGP connections will no longer be reconnected\n",
                   GetConnID());
    }
}

void RelayConnection::OnTcpConnectionTimeout()
{
    if (m_connection->IsUsingP2P())
        return;
    if (IsUsingUDP() && m_udpRelay && !m_udpRelay->CheckConnectionTimeout())
        return;
    if (!isActive())
        return;
    if (m_connection->ChangeRelayConnection((uint8_t)0) != 0) {
        dbg_printf(DBG_WARN, "TcpRelay: [%u] Timeout received from server, will close data channel\n",
                   GetConnID());
        ZelrtcFsm::Transit(m_connection->GetFsm(), 2);
    }
}

int RelayConnection::OnTcpSendHeartbeat(uint64_t now)
{
    if (GetState() != Ready)
        return 0;
    if (now == 0 || !isActive()) {
        SendData(kMsgHeartbeat, 0, std::string(), tmr_jiffies());
    } else if (now - m_lastPeerHeartbeat > 4999) {
        SendData(kMsgHeartbeat, kTagRelayId, m_connection->GetRelayPeerId(), tmr_jiffies());
        m_lastPeerHeartbeat = now;
    }
    if (IsUsingTCP() && m_udpRelay && m_udpRelay->IsLoggedIn())
        return 0;
    const uint32_t rule = Config::Instance()->GetAutoTransportRule();
    if (!m_udpTimeoutSwitched && isActive() && m_udpRelay && rule != 0 &&
        m_udpRelay->CheckConnectionTimeout()) {
        dbg_printf(DBG_WARN, "TcpRelay: [%u] Timeout received from UDP server, will change to TCP\n",
                   GetConnID());
        m_udpTimeoutSwitched = true;
        ChangeTransport("tcp", rule == 1 ? std::string() : m_connection->GetRelayPeerId());
        ZelrtcFsm::Transit(&m_fsm, 5);
    }
    return 0;
}

void RelayConnection::NotifyTimeout()
{
    char text[128];
    snprintf(text, sizeof(text), "%s:%u", GetServerIp().c_str(), GetPort());
    if (!(m_progress & 1))
        m_connection->NotifyEvent(17, 0, reinterpret_cast<const uint8_t *>(text),
                                  (unsigned)strlen(text));
    else if (!(m_progress & 2))
        m_connection->NotifyEvent(18, 0, reinterpret_cast<const uint8_t *>(text),
                                  (unsigned)strlen(text));
}

void RelayConnection::NotifyTransport()
{
    if (inState(TcpState))
        m_connection->NotifyEvent(13, 0, nullptr, 0);
    else if (inState(UdpState))
        m_connection->NotifyEvent(14, 0, nullptr, 0);
}

// ---- transport state machine -------------------------------------------------------------

void RelayConnection::InitState(unsigned event, void *user)
{
    auto *self = static_cast<RelayConnection *>(user);
    dbg_printf(DBG_INFO, "TcpRelay: [%u] FSM -> %u\n", self->GetConnID(), event);
    const bool notify = self->isActive() && !self->m_connection->IsUsingP2P();
    if (event == 5) {
        dbg_printf(DBG_INFO, "TcpRelay: [%u] FSM -> change to TCP\n", self->GetConnID());
        ZelrtcFsm::Change(&self->m_fsm, TcpState);
        if (notify)
            self->m_connection->NotifyEvent(13, 0, nullptr, 0);
    } else if (event == 6) {
        dbg_printf(DBG_INFO, "TcpRelay: [%u] FSM -> change to UDP\n", self->GetConnID());
        ZelrtcFsm::Change(&self->m_fsm, UdpState);
        if (notify)
            self->m_connection->NotifyEvent(14, 0, nullptr, 0);
    }
}

void RelayConnection::TcpState(unsigned event, void *user)
{
    auto *self = static_cast<RelayConnection *>(user);
    dbg_printf(DBG_INFO, "TcpRelay: [%u] FSM -> %u\n", self->GetConnID(), event);
    if (event == 6) {
        dbg_printf(DBG_INFO, "TcpRelay: [%u] FSM -> change to UDP\n", self->GetConnID());
        ZelrtcFsm::Change(&self->m_fsm, UdpState);
        self->m_udpTimeoutSwitched = false;
        if (self->isActive() && !self->m_connection->IsUsingP2P())
            self->m_connection->NotifyEvent(14, 0, nullptr, 0);
    }
}

void RelayConnection::UdpState(unsigned event, void *user)
{
    auto *self = static_cast<RelayConnection *>(user);
    dbg_printf(DBG_INFO, "TcpRelay: [%u] FSM -> %u\n", self->GetConnID(), event);
    if (event == 5) {
        dbg_printf(DBG_INFO, "TcpRelay: [%u] FSM -> change to TCP\n", self->GetConnID());
        ZelrtcFsm::Change(&self->m_fsm, TcpState);
        if (self->isActive() && !self->m_connection->IsUsingP2P())
            self->m_connection->NotifyEvent(13, 0, nullptr, 0);
    }
}

int RelayConnection::ChangeTransport(const std::string &transport, const std::string &peerId)
{
    cJSON *o = cJSON_CreateObject();
    if (!o) {
        dbg_printf(DBG_ERROR, "TcpRelay: [%u] Failed to cJSON_CreateObject for changeTransport\n",
                   GetConnID());
        return -1;
    }
    cJSON_AddStringToObject(o, "transport", transport.c_str());
    if (!peerId.empty()) {
        cJSON *peer = cJSON_AddObjectToObject(o, "peer");
        cJSON_AddStringToObject(peer, "id", peerId.c_str());
        cJSON_AddStringToObject(peer, "transport", transport.c_str());
    }
    dbg_printf(DBG_INFO, "TcpRelay: [%u] Notify changed transport protocol: %s\n", GetConnID(),
               transport.c_str());
    char *text = cJSON_PrintUnformatted(o);
    cJSON_Delete(o);
    if (!text) {
        dbg_printf(DBG_ERROR, "TcpRelay: [%u] ChangeTransport cJSON_PrintUnformatted failed\n",
                   GetConnID());
        return -1;
    }
    Send(kMsgChangeTransport, reinterpret_cast<const uint8_t *>(text), (uint32_t)strlen(text));
    cJSON_free(text);
    if (transport == "udp" && m_udpRelay) {
        m_udpRelay->ResetKeepAlive();
        m_connection->ResetStreamHealth();
    }
    m_tcpAnnounced = transport == "tcp";
    return 0;
}

void RelayConnection::ResetUdpTransport()
{
    if (!m_udpRelay)
        return;
    m_udpRelay->ResetKeepAlive();
    m_connection->ResetStreamHealth();
}

void RelayConnection::CloseUdpTransport()
{
    delete m_udpRelay;
    m_udpRelay = nullptr;
}

int RelayConnection::CrateUdpTransport()
{
    dbg_printf(DBG_INFO, "TcpRelay: [%u] Close relay UDP transport\n", GetConnID());
    CloseUdpTransport();
    if (m_connection->EnableAlwaysUseTcpRelay() || Config::Instance()->EnableAlwaysUseTcpTransport())
        return -1;
    dbg_printf(DBG_INFO, "TcpRelay: [%u] Create relay UDP transport\n", GetConnID());
    m_udpRelay = new UdpRelay(m_connection, this, m_sessionId);
    return m_udpRelay->Connect("0.0.0.0", 0, m_udpHost, m_udpPort);
}

int RelayConnection::ChangeConnection(const std::string &host, uint16_t port, int network,
                                      const std::string &token, int key)
{
    cJSON *o = cJSON_CreateObject();
    if (!o) {
        dbg_printf(DBG_ERROR, "TcpRelay: [%u] Failed to cJSON_CreateObject for changeConnection\n",
                   GetConnID());
        return -1;
    }
    cJSON_AddStringToObject(o, "host", host.c_str());
    cJSON_AddNumberToObject(o, "port", port);
    cJSON_AddNumberToObject(o, "network", network);
    cJSON_AddStringToObject(o, "token", token.c_str());
    cJSON_AddNumberToObject(o, "key", key);
    char *text = cJSON_PrintUnformatted(o);
    cJSON_Delete(o);
    if (!text) {
        dbg_printf(DBG_ERROR, "TcpRelay: [%u] ChangeConnection cJSON_PrintUnformatted failed\n",
                   GetConnID());
        return -1;
    }
    SendData(kMsgRelayChanged, m_connection->GetRelayPeerId(), std::string(), "relay-changed",
             reinterpret_cast<const uint8_t *>(text), (uint32_t)strlen(text), -1, false);
    cJSON_free(text);
    return 0;
}

void RelayConnection::OnCheckStreamHealth(void *arg)
{
    auto *self = static_cast<RelayConnection *>(arg);
    self->CheckStreamHealth();
    tmr_start(&self->m_healthTimer, kHealthMs, OnCheckStreamHealth, self);
}

void RelayConnection::CheckStreamHealth()
{
    // The health of a stream comes from the media streams; with none a relay is never
    // judged unhealthy.
    if (!isActive() || !IsReady())
        return;
    const uint32_t rule = Config::Instance()->GetAutoTransportRule();
    if (rule == 0 || m_connection->IsUsingP2P())
        return;
    bool unhealthy = false;
    for (const auto &e : m_connection->GetRtpStreamChannels())
        if (e.second->CheckStreamHealth() != 0) {
            unhealthy = true;
            break;
        }
    if (!unhealthy)
        return;
    const bool notify = rule == 1 ? false : !m_connection->PeerAlwaysUseTcpTransport();
    const int threshold = (int)Config::Instance()->GetAutoTransportThreshold();
    if (inState(TcpState) && m_bgpNode)
        return;
    if (inState(UdpState)) {
        if (m_transportSwitches < threshold || m_bgpNode || !m_connection->HasBgpRelay()) {
            dbg_printf(DBG_WARN, "TcpRelay: [%u] Change to TCP\n", GetConnID());
            ++m_transportSwitches;
            m_connection->SetRelayMediaTransport(1, notify ? 1 : 0);
        }
        return;
    }
    if (m_udpRelay && m_udpRelay->IsLoggedIn() && m_transportSwitches < threshold &&
        !m_connection->EnableAlwaysUseTcpRelay() &&
        !Config::Instance()->EnableAlwaysUseTcpTransport()) {
        dbg_printf(DBG_WARN, "TcpRelay: [%u] Change back to UDP\n", GetConnID());
        ++m_transportSwitches;
        m_connection->SetRelayMediaTransport(0, notify ? 1 : 0);
        return;
    }
    if (m_bgpNode)
        return;
    dbg_printf(DBG_WARN, "TcpRelay: [%u] Change to next realy\n", GetConnID());
    m_connection->ChangeRelayConnection(0);
    if (!m_connection->IsChangedToBGP())
        m_transportSwitches = 0;
    m_connection->NotifyEvent(12, 0, nullptr, 0);
}

// ---- frames ------------------------------------------------------------------------------

uint32_t RelayConnection::AddExtLen(int type, int extra, bool encrypted) const
{
    uint32_t n = 0;
    if ((type == kMsgRtpNack || type == kMsgRtpNack2) && extra >= 0)
        n = type == kMsgRtpNack2 ? 6 : 3;
    else if (extra == 1 || extra == 8)
        n = 3;
    return n + (encrypted ? 3 : 0);
}

void RelayConnection::AddExtData(int type, int extra, uint8_t *buf, uint32_t &pos,
                                 bool encrypted) const
{
    if ((type == kMsgRtpNack || type == kMsgRtpNack2) && extra >= 0) {
        ExtHelper::Write(buf, pos, kTagNackPayloadType, (uint8_t)extra);
        if (type == kMsgRtpNack2)
            ExtHelper::Write(buf, pos, kTagMark, (uint8_t)(m_connection->IsUsingP2P() ? 0 : 1));
    } else if (extra == 1) {
        ExtHelper::Write(buf, pos, kTagRetransmit, (uint8_t)1);
    } else if (extra == 8) {
        ExtHelper::Write(buf, pos, kTagMark, (uint8_t)1);
    }
    if (encrypted)
        ExtHelper::Write(buf, pos, kTagEncrypted, (uint8_t)1);
}

int RelayConnection::SendData(int type, const std::string &peerId, const std::string &streamId,
                              const std::string &name, const uint8_t *payload, uint32_t length,
                              int extra, bool encrypted)
{
    const uint32_t extLen = (2 + (uint32_t)peerId.size()) +
                            (streamId.empty() ? 0 : 2 + (uint32_t)streamId.size()) +
                            (name.empty() ? 0 : 2 + (uint32_t)name.size()) +
                            AddExtLen(type, extra, encrypted);
    if (extLen > 255 || peerId.size() > 253 || streamId.size() > 253 || name.size() > 253) {
        dbg_printf(DBG_ERROR, "TcpRelay: [%u] Extension items too long\n", GetConnID());
        return -1;
    }
    uint8_t *buf = static_cast<uint8_t *>(mem_get_pool(length + extLen + 10));
    if (!buf) {
        dbg_printf(DBG_ERROR, "TcpRelay: [%u] Out of memory!\n", GetConnID());
        return -1;
    }
    uint32_t pos = 0;
    ExtHelper::FullHeader(buf, pos, (uint8_t)type, (uint8_t)extLen, length);
    ExtHelper::Write(buf, pos, kTagRelayId, peerId);
    if (!streamId.empty())
        ExtHelper::Write(buf, pos, kTagStreamId, streamId);
    if (!name.empty())
        ExtHelper::Write(buf, pos, kTagPayloadName, name);
    AddExtData(type, extra, buf, pos, encrypted);
    if (length)
        ExtHelper::Write(buf, pos, payload, length);
    return Send(buf, pos);
}

int RelayConnection::SendData(int type, uint8_t tag, const std::string &text, uint64_t time)
{
    const uint32_t extLen = (text.empty() ? 0 : 2 + (uint32_t)text.size()) + (time ? 10 : 0);
    if (extLen > 255)
        return -1;
    uint8_t *buf = static_cast<uint8_t *>(mem_get_pool(extLen + 6));
    if (!buf) {
        dbg_printf(DBG_ERROR, "TcpRelay: [%u] Out of memory!\n", GetConnID());
        return -1;
    }
    uint32_t pos = 0;
    if (extLen)
        ExtHelper::WithoutPayloadHeader(buf, pos, (uint8_t)type, (uint8_t)extLen);
    else
        ExtHelper::Header(buf, pos, (uint8_t)type);
    if (!text.empty())
        ExtHelper::Write(buf, pos, tag, text);
    if (time)
        ExtHelper::Write(buf, pos, kTagClock, time);
    return Send(buf, pos);
}

int RelayConnection::SendData(int kind, const std::string &peerId, const uint8_t *data,
                              uint32_t length, uint16_t extraLen, uint16_t tailLen,
                              uint32_t timestamp, const std::string &streamId,
                              const std::string &name, uint8_t cls, uint8_t slice)
{
    if (fsmInit())
        return -1;
    if (kind != 0 && RtcConnection::IsMediaFrame(kind)) {
        RtpStream *stream = m_connection->GetMediaChannel(streamId);
        if (!stream)
            return -1;
        return stream->PrepareEncodeMediaPacket(kind, data, length, extraLen, tailLen, timestamp,
                                                slice);
    }
    dbg_printf(DBG_TRACE, "TcpRelay: [%u] Transmit message(%d) by relay\n", GetConnID(), kind);
    return SendData(cls == 3 ? kMsgUserDataFlag3 : kMsgUserData, peerId, streamId, name, data,
                    length, -1, false);
}

int RelayConnection::ProxySendData(uint32_t kind, const std::string &peerId, const uint8_t *data,
                                   uint32_t length)
{
    const uint32_t extLen = (uint32_t)peerId.size() + 8;
    if (extLen > 255)
        return -1;
    uint8_t *buf = static_cast<uint8_t *>(mem_get_pool(length + extLen + 10));
    if (!buf) {
        dbg_printf(DBG_ERROR, "TcpRelay: [%u] Out of memory!\n", GetConnID());
        return -1;
    }
    uint32_t pos = 0;
    ExtHelper::FullHeader(buf, pos, kMsgUserData, (uint8_t)extLen, length);
    ExtHelper::Write(buf, pos, kTagRelayId, peerId);
    ExtHelper::Write(buf, pos, kTagDataKind, kind);
    ExtHelper::Write(buf, pos, data, length);
    return Send(buf, pos);
}

int RelayConnection::DisableP2P()
{
    if (m_stoppingP2P)
        return 0;
    const std::string &peer = m_connection->GetRelayPeerId();
    if (peer.empty())
        return SendData(kMsgStopP2P, 0, std::string(), 0);
    return SendData(kMsgStopP2P, kTagRelayId, peer, 0);
}

void RelayConnection::SendRtpPacket(const char *streamId, const uint8_t *packet, int length,
                                    int retransmit, bool encrypted)
{
    if (length >= 12)
        dbg_printf(DBG_TRACE,
                   "TcpRelay: [%u] streamId: %s SSRC: %u, send rtp seq: %u pt: %u pts: %u length: "
                   "%u mark: %u retransmit: %d\n",
                   GetConnID(), streamId,
                   (unsigned)((packet[8] << 24) | (packet[9] << 16) | (packet[10] << 8) | packet[11]),
                   (unsigned)((packet[2] << 8) | packet[3]), (unsigned)(packet[1] & 0x7F),
                   (unsigned)((packet[4] << 24) | (packet[5] << 16) | (packet[6] << 8) | packet[7]),
                   (unsigned)length, (unsigned)(packet[1] >> 7), retransmit);
    Config *cfg = Config::Instance();
    const bool tcp = (retransmit == 1 && cfg->EnableRetransmitByTCP()) ||
                     m_connection->EnableAlwaysUseTcpRelay() || cfg->EnableAlwaysUseTcpTransport();
    if (!tcp && IsUsingUDP() && m_udpRelay && m_udpRelay->IsLoggedIn()) {
        m_udpRelay->SendData(kMsgRtp, m_connection->GetRelayPeerId(), streamId, packet,
                             (uint32_t)length, retransmit, encrypted);
        return;
    }
    SendData(kMsgRtp, m_connection->GetRelayPeerId(), streamId, std::string(), packet,
             (uint32_t)length, retransmit, encrypted);
}

void RelayConnection::SendRtpFeedback(int kind, const char *streamId, const uint8_t *data,
                                      int length, int payloadType)
{
    const int type = kind != 0 ? kMsgRtpNack2 : kMsgRtpNack;
    Config *cfg = Config::Instance();
    const bool udp = !(kind == 1 && cfg->EnableAckByTCP()) &&
                     !m_connection->EnableAlwaysUseTcpRelay() &&
                     !cfg->EnableAlwaysUseTcpTransport() && IsUsingUDP() && m_udpRelay &&
                     m_udpRelay->IsLoggedIn() && !cfg->EnableNackByTCP();
    if (udp) {
        m_udpRelay->SendData(type, m_connection->GetRelayPeerId(), streamId, data,
                             (uint32_t)length, payloadType, false);
        return;
    }
    SendData(type, m_connection->GetRelayPeerId(), streamId, std::string(), data,
             (uint32_t)length, payloadType, false);
}

void RelayConnection::SendRtpReport(const char *streamId, const std::string &report)
{
    SendData(kMsgRtpReport, m_connection->GetRelayPeerId(), streamId, "report",
             reinterpret_cast<const uint8_t *>(report.data()), (uint32_t)report.size(), -1, false);
}

int RelayConnection::SendMediaMetadata(const ZELRTC_MediaMetadata *metadata)
{
    cJSON *o = cJSON_CreateObject();
    if (!o) {
        dbg_printf(DBG_ERROR, "TcpRelay: [%u] Failed to cJSON_CreateObject for sendMediaMetadata\n",
                   GetConnID());
        return -1;
    }
    cJSON *array = cJSON_CreateArray();
    cJSON *meta = array && MediaMetadata::MediaMetadataToJson(metadata, array)
                      ? cJSON_DetachItemFromArray(array, 0)
                      : nullptr;
    cJSON_Delete(array);
    if (!meta) {
        dbg_printf(DBG_ERROR, "TcpRelay: [%u] MediaMetadataToJson failed\n", GetConnID());
        cJSON_Delete(o);
        return -1;
    }
    cJSON_AddItemToObject(o, "meta", meta);
    char *text = cJSON_PrintUnformatted(o);
    cJSON_Delete(o);
    if (!text) {
        dbg_printf(DBG_ERROR, "TcpRelay: [%u] SendMediaMetadata cJSON_PrintUnformatted failed\n",
                   GetConnID());
        return -1;
    }
    dbg_printf(DBG_INFO, "TcpRelay: [%u] Send media metadata: %s\n", GetConnID(), text);
    const int rc = SendData(kMsgMediaMetadata, m_connection->GetRelayPeerId(), std::string(),
                            "metadata", reinterpret_cast<const uint8_t *>(text),
                            (uint32_t)strlen(text), isActive() ? -1 : 8, false);
    cJSON_free(text);
    return rc;
}

int RelayConnection::SendMediaControl(const char *streamId, uint32_t ssrc, int cmd, bool force)
{
    cJSON *o = cJSON_CreateObject();
    if (!o) {
        dbg_printf(DBG_ERROR, "TcpRelay: [%u] Failed to cJSON_CreateObject for sendMediaControl\n",
                   GetConnID());
        return -1;
    }
    cJSON_AddNumberToObject(o, "cmd", cmd);
    cJSON_AddNumberToObject(o, "ssrc", ssrc);
    cJSON_AddStringToObject(o, "streamId", streamId ? streamId : "");
    char *text = cJSON_PrintUnformatted(o);
    cJSON_Delete(o);
    if (!text) {
        dbg_printf(DBG_ERROR, "TcpRelay: [%u] SendMediaControl cJSON_PrintUnformatted failed\n",
                   GetConnID());
        return -1;
    }
    dbg_printf(DBG_INFO, "TcpRelay: [%u] Send media control: %s\n", GetConnID(), text);
    const int rc = SendData(kMsgMediaControl, m_connection->GetRelayPeerId(),
                            streamId ? streamId : "", "media-control",
                            reinterpret_cast<const uint8_t *>(text), (uint32_t)strlen(text),
                            (force || !isActive()) ? 8 : -1, false);
    cJSON_free(text);
    return rc;
}

void RelayConnection::deliverRtp(const std::string &streamId, const uint8_t *packet, int len,
                                 uint8_t retransmit)
{
    if (HandleRtpPacket(streamId.c_str(), packet, len, retransmit, 0) != 0) {
        dbg_printf(DBG_TRACE, "TcpRelay: [%u] demuxer is not ready, buffer first %s\n",
                   GetConnID(), streamId.c_str());
        m_connection->PutRtpCache(streamId, packet, len, retransmit);
    }
}

void RelayConnection::OnRecvRtpPacket(const ExtHelper::ItemMap &items, const uint8_t *payload,
                                      uint64_t len)
{
    m_connection->SetActiveRelayConnection(this);
    uint8_t encrypted = 0, retransmit = 0;
    ExtHelper::Read(&items, kTagEncrypted, encrypted);
    ExtHelper::Read(&items, kTagRetransmit, retransmit);
    std::string streamId;
    if (ExtHelper::Read(&items, kTagStreamId, streamId) != 0 || streamId.empty()) {
        dbg_printf(DBG_ERROR, "TcpRelay: [%u] No stream ID in extension header\n", GetConnID());
        return;
    }
    if (len < 12)
        return;
    Config *cfg = Config::Instance();
    if (encrypted && cfg->EnableVideoEncryption() && m_connection->EnableEncryptStream()) {
        const std::vector<uint8_t> plain =
            DecryptRtpPacket(payload, (size_t)len, m_connection->GetStreamKey());
        if (plain.size() >= 12)
            deliverRtp(streamId, plain.data(), (int)plain.size(), retransmit);
    } else {
        deliverRtp(streamId, payload, (int)len, retransmit);
    }
    m_mediaPath = 1;
}

void RelayConnection::OnUdpRtpPacket(const ExtHelper::ItemMap &items, const uint8_t *payload,
                                     uint64_t len)
{
    if (len < 12)
        return;
    uint8_t retransmit = 0, encrypted = 0;
    ExtHelper::Read(&items, kTagRetransmit, retransmit);
    ExtHelper::Read(&items, kTagEncrypted, encrypted);
    std::string streamId;
    ExtHelper::Read(&items, kTagStreamId, streamId);
    m_connection->SetActiveRelayConnection(this);
    if (encrypted && Config::Instance()->EnableVideoEncryption() &&
        m_connection->EnableEncryptStream()) {
        const std::vector<uint8_t> plain =
            DecryptRtpPacket(payload, (size_t)len, m_connection->GetStreamKey());
        if (plain.size() >= 12)
            deliverRtp(streamId, plain.data(), (int)plain.size(), retransmit);
    } else {
        deliverRtp(streamId, payload, (int)len, retransmit);
    }
    m_mediaPath = 2;
}

int RelayConnection::HandleRtpPacket(const char *streamId, const uint8_t *packet, int length,
                                     uint8_t retransmit, uint8_t fromCache)
{
    const std::string id = streamId ? streamId : "";
    if (!m_connection->GetMediaChannel(id) || !packet || length < 12)
        return -1;
    if (!fromCache) {
        const uint32_t ssrc = (uint32_t)packet[8] << 24 | (uint32_t)packet[9] << 16 |
                              (uint32_t)packet[10] << 8 | packet[11];
        m_connection->GetRtpCache(id, ssrc, this);
    }
    // Replaying the cache may have closed the channel (a host callback): look again.
    if (RtpStream *stream = m_connection->GetMediaChannel(id))
        stream->DecodeRtpPacket(packet, (uint64_t)length, retransmit);
    return 0;
}

void RelayConnection::OnRecvRtpFeedback(int kind, const ExtHelper::ItemMap &items,
                                        const uint8_t *payload, uint64_t len)
{
    std::string streamId;
    if (ExtHelper::Read(&items, kTagStreamId, streamId) != 0 || streamId.empty()) {
        dbg_printf(DBG_ERROR, "TcpRelay: [%u] There is no stream ID in the message extension header\n",
                   GetConnID());
        return;
    }
    uint8_t pt = 0;
    ExtHelper::Read(&items, kTagNackPayloadType, pt);
    dbg_printf(DBG_TRACE, "TcpRelay: [%u] RTP feedback(%d) for %s pt %u\n", GetConnID(), kind,
               streamId.c_str(), pt);
    if (RtpStream *stream = m_connection->GetMediaChannel(streamId))
        stream->ParseRtpFeedback(kind, payload, (uint32_t)len, pt);
}

void RelayConnection::OnUdpRtpFeedback(int kind, const ExtHelper::ItemMap &items,
                                       const uint8_t *payload, uint64_t len)
{
    OnRecvRtpFeedback(kind, items, payload, len);
}

void RelayConnection::OnRecvRtpReport(const ExtHelper::ItemMap &items, const uint8_t *payload,
                                      uint64_t len)
{
    if (!payload || len == 0)
        return;
    std::string streamId;
    ExtHelper::Read(&items, kTagStreamId, streamId);
    dbg_printf(DBG_TRACE, "TcpRelay: [%u] RTP report for %s\n", GetConnID(), streamId.c_str());
    if (RtpStream *stream = m_connection->GetMediaChannel(streamId))
        stream->ParseReport(std::string(reinterpret_cast<const char *>(payload), (size_t)len),
                            false);
}

void RelayConnection::OnRecvRelayData(const ExtHelper::ItemMap &items, const uint8_t *payload,
                                      uint64_t len)
{
    std::string streamId;
    ExtHelper::Read(&items, kTagStreamId, streamId);
    uint32_t proxy = 0;
    ExtHelper::Read(&items, kTagDataKind, proxy);
    if (proxy == 1) {
        // Reliable segments the peer handed over from its P2P path: they come without a
        // transport, so they are never acknowledged.
        if (P2PConnection *p2p = m_connection->GetP2PConnection())
            p2p->HandleMessage(nullptr, payload, (uint32_t)len);
        return;
    }
    // Host data carries its sender's tag as the frame's name; the host sees it as the id.
    if (streamId.empty())
        ExtHelper::Read(&items, kTagPayloadName, streamId);
    m_connection->NotifyReceiveData(payload, len, 0, streamId.empty() ? nullptr : streamId.c_str());
}

void RelayConnection::OnStopP2P()
{
    m_stoppingP2P = true;
    dbg_printf(DBG_WARN, "TcpRelay: [%u] Notify to stop P2P!\n", GetConnID());
    m_stoppingP2P = false;
}

} // namespace zelrtc
