#include "live_connection.h"

#include "media_metadata.h"
#include "payload_crypto.h"
#include "re_engine.h"
#include "rtc_connection_manager.h"
#include "udp_transport.h"
#include "zelrtc_config.h"

#include <cjson/cJSON.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace zelrtc {

namespace {

constexpr uint64_t kHeartbeatMs = 5000;
constexpr uint64_t kRedirectHeartbeatMs = 15000;
constexpr uint64_t kHealthMs = 1000;
constexpr uint64_t kTickMs = 1000;
constexpr uint64_t kRtpCacheMs = 30000;
constexpr uint32_t kMaxRttSample = 10000;
// Answers, notices and transport decisions are a few hundred bytes; a larger one is not
// parsed (the frame cap of the link bounds everything else).
constexpr uint64_t kMaxJsonBytes = 64 * 1024;
constexpr int kMetadataBytes = (int)sizeof(ZELRTC_MediaMetadata);

bool isSecretKey(const char *k)
{
    return !strcmp(k, "token") || !strcmp(k, "sessionId") || !strcmp(k, "password") ||
           !strcmp(k, "username");
}

void maskItems(cJSON *o)
{
    for (cJSON *c = o ? o->child : nullptr; c; c = c->next) {
        if (c->string && cJSON_IsString(c) && isSecretKey(c->string))
            cJSON_SetValuestring(c, "***");
        else if (c->string && cJSON_IsString(c) && !strcmp(c->string, "url") && c->valuestring)
            cJSON_SetValuestring(c, LiveConnection::MaskedUrl(c->valuestring).c_str());
        else if (cJSON_IsObject(c) || cJSON_IsArray(c))
            maskItems(c);
    }
}

std::string jsonText(const cJSON *o)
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

cJSON *parseJson(const uint8_t *payload, uint64_t len)
{
    if (!payload || !len || len > kMaxJsonBytes)
        return nullptr;
    cJSON *o = cJSON_ParseWithLength(reinterpret_cast<const char *>(payload), (size_t)len);
    if (o && !cJSON_IsObject(o)) {
        cJSON_Delete(o);
        return nullptr;
    }
    return o;
}

std::string streamIdOf(const ExtHelper::ItemMap &items)
{
    std::string id;
    ExtHelper::Read(&items, kTagStreamId, id);
    return id;
}

uint32_t ssrcOf(const uint8_t *p)
{
    return (uint32_t)p[8] << 24 | (uint32_t)p[9] << 16 | (uint32_t)p[10] << 8 | p[11];
}

std::string recordStreamId(const ZELRTC_MediaMetadata *m)
{
    char id[sizeof(m->streamId) + 1] = {0};
    memcpy(id, m->streamId, sizeof(m->streamId));
    return id;
}

} // namespace

std::string LiveConnection::MaskedUrl(const std::string &url)
{
    std::string out = url;
    for (const char *key : {"token=", "password=", "username="}) {
        size_t at = 0;
        while ((at = out.find(key, at)) != std::string::npos) {
            if (at > 0 && out[at - 1] != '?' && out[at - 1] != '&') {
                at += strlen(key);
                continue;
            }
            const size_t from = at + strlen(key);
            const size_t end = out.find('&', from);
            out.replace(from, (end == std::string::npos ? out.size() : end) - from, "***");
            at = from + 3;
        }
    }
    return out;
}

std::string LiveConnection::MaskedJson(const char *text, size_t len)
{
    cJSON *o = cJSON_ParseWithLength(text, len);
    if (!o)
        return std::string();
    maskItems(o);
    const std::string out = jsonText(o);
    cJSON_Delete(o);
    return out;
}

LiveConnection::LiveConnection(uint32_t connId, const std::string &host, uint16_t port,
                               const std::string &token, int32_t keyVersion,
                               ZELRTC_EventCallback onEvent, ZELRTC_DataCallback onData,
                               void *user, bool tcpOnly, bool useIpMapping,
                               const std::string &pendingStreamId,
                               const std::string &pendingUsername,
                               const std::string &pendingPassword)
    : ConnectionContext(connId),
      TcpClient(this, host, port, kHeartbeatMs, (uint64_t)Config::Instance()->GetTcpRecvBufferSize()),
      m_host(host), m_pendingUsername(pendingUsername), m_pendingPassword(pendingPassword),
      m_pendingStreamId(pendingStreamId), m_token(token), m_keyVersion(keyVersion),
      m_tcpOnly(tcpOnly), m_useIpMapping(useIpMapping), m_eventCallback(onEvent),
      m_dataCallback(onData), m_user(user)
{
    Config *cfg = Config::Instance();
    m_createdAt = m_lastTickAt = m_lastReportAt = tmr_jiffies();
    m_sendRing.reset(new RingBuffer((uint32_t)cfg->GetSendQueueSize(),
                                    (uint32_t)cfg->GetSendQueueParticleSize(),
                                    (uint32_t)cfg->GetSendQueueParticleSpaceThreshold()));
    EnableRestransmit(true);
    MapServerAddress();
    // The login carries the access token: TLS unless this server is known to offer none.
    EnableTls(!cfg->PlainTcpAllowed(host, port) && !cfg->PlainTcpAllowed(GetServerIp(), port));
    if (cfg->EnableVideoEncryption())
        SetHashKeys();
    tmr_init(&m_healthTimer);
    tmr_init(&m_ioTimer);
    dbg_printf(DBG_INFO, "TcpTransport: [%u] Constructor started (%p)\n", m_connId, (void *)this);
}

LiveConnection::~LiveConnection()
{
    Stop();
    if (m_eventCallback)
        NotifyEvent(15, 0, nullptr, 0);
    dbg_printf(DBG_INFO, "TcpTransport: [%u] Destructor ended (%p)\n", m_connId, (void *)this);
}

// ---- lifecycle ------------------------------------------------------------------------

int LiveConnection::Start()
{
    if (m_started || tmr_isrunning(&m_ioTimer))
        return 0;
    m_started = true;
    tmr_start_real(&m_ioTimer, 10, EventLoopHandler, this, "EventLoopHandler");
    tmr_start_real(&m_healthTimer, kHealthMs, OnCheckStreamHealth, this, "OnCheckStreamHealth");
    ZelrtcFsm::Initialize(&m_fsm, InitState, nullptr, this);
    NotifyEvent(0, 0, nullptr, 0);
    return Connect(true);
}

void LiveConnection::Stop()
{
    dbg_printf(DBG_INFO, "TcpTransport: [%u] Stop multicast connection\n", m_connId);
    CloseMediaChannels();
    tmr_cancel(&m_ioTimer);
    tmr_cancel(&m_healthTimer);
    ZelrtcFsm::Dispose(&m_fsm);
    CloseUdpTransport();
    dropRetiredLegs();
    m_rtpCache.clear();
}

void LiveConnection::Shutdown()
{
    ZelrtcFsm::Change(&m_fsm, ShutdownState);
    RtcConnectionManager::Instance()->PushStack(new RtcAsynCallParams(23, this));
    NotifyEvent(3, 0, nullptr, 0);
}

bool LiveConnection::inState(FsmState state) const
{
    return m_fsm.current == state || m_fsm.next == state;
}

bool LiveConnection::IsReady() const
{
    return inState(TcpState) || inState(UdpState);
}

bool LiveConnection::IsUsingTCP() const
{
    return inState(TcpState);
}

bool LiveConnection::IsUsingUDP() const
{
    return inState(UdpState);
}

void LiveConnection::ResumeEventNotifications()
{
    m_readyNotified = m_closedNotified = m_disconnectNotified = false;
}

void LiveConnection::NotifyEvent(int event, int code, const uint8_t *data, unsigned len)
{
    // The latches move even without a callback: the IO loop sends only once the ready
    // latch is set, and a host that gave no event callback still sends.
    if (event == 1) {
        if (m_readyNotified)
            return;
        m_readyNotified = true;
    } else if (event == 3) {
        if (m_closedNotified)
            return;
        m_closedNotified = true;
    } else if (event == 6) {
        m_readyNotified = false;
        if (m_disconnectNotified)
            return;
        m_disconnectNotified = true;
    }
    if (!m_eventCallback)
        return;
    dbg_printf(DBG_DEBUG, "TcpTransport: [%u] Callback event: %d\n", m_connId, event);
    m_eventCallback(this, event, code, data, len, m_user);
    dbg_printf(DBG_DEBUG, "TcpTransport: [%u] Callback event (%d) return\n", m_connId, event);
}

void LiveConnection::NotifyReceiveData(const uint8_t *data, uint64_t len, int kind,
                                       const char *streamId)
{
    if (m_dataCallback)
        m_dataCallback(this, streamId, kind, data, (unsigned)len, m_user);
}

int LiveConnection::SetAsyncIOInterval(uint32_t ms)
{
    if (ms < 1 || ms > 100)
        return -1;
    m_ioInterval = ms;
    dbg_printf(DBG_WARN, "TcpTransport: [%u] Set IO interval: %u\n", m_connId, ms);
    return 0;
}

void LiveConnection::SetHashKeys()
{
    MakeLiveSessionKey(m_host, GetPort(), m_streamKey);
}

// ---- the link --------------------------------------------------------------------------

void LiveConnection::OnTcpConnectionEstablished()
{
    dbg_printf(DBG_INFO, "TcpTransport: [%u] Connected to server %s:%u\n", m_connId,
               GetServerIp().c_str(), GetPort());
    m_progress |= 1;
    ResumeEventNotifications();
    NotifyEvent(7, 0, nullptr, 0);
    Login();
}

int LiveConnection::Login()
{
    m_tokenExpired = false;
    Config *cfg = Config::Instance();
    cJSON *o = cJSON_CreateObject();
    if (!o) {
        dbg_printf(DBG_ERROR, "TcpTransport: [%u] Failed to cJSON_CreateObject for login\n",
                   m_connId);
        return -1;
    }
    char id[128];
    snprintf(id, sizeof(id), "%s_%u", cfg->GetUserId() ? cfg->GetUserId() : "", m_connId);
    cJSON_AddStringToObject(o, "id", id);
    if (!m_sessionId.empty())
        cJSON_AddStringToObject(o, "sessionId", m_sessionId.c_str());
    cJSON_AddNumberToObject(o, "timestamp", (double)tmr_unix_timestamp());
    cJSON_AddStringToObject(o, "token", m_token.c_str());
    cJSON_AddNumberToObject(o, "keyVersion", m_keyVersion);
    if (cfg->EnableVideoEncryption())
        cJSON_AddNumberToObject(o, "encryptStream", 1);
    if (!cfg->GetFeature().empty())
        cJSON_AddStringToObject(o, "feature", cfg->GetFeature().c_str());
    char *text = cJSON_PrintUnformatted(o);
    if (!text) {
        dbg_printf(DBG_ERROR, "TcpTransport: [%u] Login cJSON_PrintUnformatted failed\n", m_connId);
        cJSON_Delete(o);
        return -1;
    }
    maskItems(o);
    dbg_printf(DBG_INFO, "TcpTransport: [%u] Send handshake message: %s\n", m_connId,
               jsonText(o).c_str());
    const int rc = TcpClient::Send(kMsgHandshake, reinterpret_cast<const uint8_t *>(text),
                                   (uint32_t)strlen(text));
    cJSON_free(text);
    cJSON_Delete(o);
    return rc;
}

bool LiveConnection::takeUdpTransport(const void *object)
{
    const cJSON *udp = static_cast<const cJSON *>(object);
    const char *ip = str(udp, "ip");
    const cJSON *port = cJSON_GetObjectItem(udp, "port");
    if (!cJSON_IsObject(udp) || !ip || !*ip || !cJSON_IsNumber(port) || port->valueint <= 0 ||
        port->valueint > 65535)
        return false;
    m_udpPort = (uint16_t)port->valueint;
    // The UDP leg always goes to the address the link reached.
    m_udpHost = GetServerIp();
    dbg_printf(DBG_INFO, "TcpTransport: [%u] UDP sessionId: %s, UDP endpoint: %s:%u\n", m_connId,
               "***", ip, m_udpPort);
    return true;
}

int LiveConnection::OnHandshake(const uint8_t *payload, uint64_t len)
{
    cJSON *o = parseJson(payload, len);
    if (!o) {
        dbg_printf(DBG_ERROR, "TcpTransport: [%u] Failed to parse handshake response message\n",
                   m_connId);
        NotifyEvent(9, 0x30012, nullptr, 0);
        return -1;
    }
    {
        cJSON *copy = cJSON_Duplicate(o, 1);
        maskItems(copy);
        dbg_printf(DBG_INFO, "TcpTransport: [%u] OnHandshake response: %s\n", m_connId,
                   jsonText(copy).c_str());
        cJSON_Delete(copy);
    }
    const cJSON *err = cJSON_GetObjectItem(o, "error");
    if (!err) {
        dbg_printf(DBG_ERROR, "TcpTransport: [%u] No error code in handshake response\n", m_connId);
        cJSON_Delete(o);
        NotifyEvent(9, 0x30006, nullptr, 0);
        return -1;
    }
    const int error = cJSON_IsNumber(err) ? err->valueint : -1;
    if (error != 0x30000) {
        const char *msg = str(o, "msg");
        if (msg && *msg)
            dbg_printf(DBG_ERROR, "TcpTransport: [%u] %s\n", m_connId, msg);
        else
            dbg_printf(DBG_ERROR, "TcpTransport: [%u] Handshake failed\n", m_connId);
        if ((error & 0xFFFF) == 3) {
            dbg_printf(DBG_ERROR,
                       "TcpTransport: [%u] The jwt token has expired and will be cleaned up\n",
                       m_connId);
            m_tokenExpired = true;
        }
        cJSON_Delete(o);
        NotifyEvent(9, error, nullptr, 0);
        return -1;
    }
    if (const char *sid = str(o, "sessionId"))
        m_sessionId = sid;
    const cJSON *ka = cJSON_GetObjectItem(o, "keepalive");
    if (cJSON_IsNumber(ka) && ka->valuedouble > 0) {
        SetHeartbeatInterval((uint64_t)ka->valuedouble);
        dbg_printf(DBG_INFO, "TcpTransport: [%u] Set heartbeat interval: %d ms\n", m_connId,
                   ka->valueint);
    }
    if (takeUdpTransport(cJSON_GetObjectItem(o, "udpTransport")))
        CrateUdpTransport();
    const cJSON *hp = cJSON_GetObjectItem(o, "httpPort");
    const int httpPort = cJSON_IsNumber(hp) ? hp->valueint : 0;
    cJSON_Delete(o);
    dbg_printf(DBG_INFO, "TcpTransport: [%u] Handshake succeeded\n", m_connId);
    SetState(Ready);
    m_handshakeFailures = 0;
    ZelrtcFsm::Transit(&m_fsm, 5);
    if (!m_pendingStreamId.empty()) {
        Subscribe(m_pendingStreamId, m_pendingUsername, m_pendingPassword);
        m_pendingStreamId.clear();
        m_pendingUsername.clear();
        m_pendingPassword.clear();
    }
    if (httpPort > 0) {
        uint8_t data[4];
        const int32_t v = httpPort;
        memcpy(data, &v, 4);
        NotifyEvent(8, 0, data, 4);
    } else {
        NotifyEvent(8, 0, nullptr, 0);
    }
    NotifyEvent(1, 0, nullptr, 0);
    return 0;
}

int LiveConnection::OnTcpSendHeartbeat(uint64_t now)
{
    if (GetState() != Ready)
        return 0;
    if (now == 0)
        SendData(kMsgHeartbeat, 0, std::string(), tmr_jiffies());
    // UDP silence: media leaves a UDP leg that stopped answering.
    if (IsUsingTCP() && m_udpTransport && m_udpTransport->IsLoggedIn())
        return 0;
    if (!m_switchingToTcp && m_udpTransport && m_udpTransport->CheckConnectionTimeout() &&
        Config::Instance()->GetAutoTransportRule() != 0) {
        dbg_printf(DBG_WARN,
                   "TcpTransport: [%u] Timeout received from UDP server, will change to TCP\n",
                   m_connId);
        m_switchingToTcp = true;
        ChangeTransport("tcp");
        ZelrtcFsm::Transit(&m_fsm, 5);
    }
    return 0;
}

void LiveConnection::OnTcpConnectionTimeout()
{
    if (inState(UdpState) && m_udpTransport && !m_udpTransport->CheckConnectionTimeout())
        return;
    dbg_printf(DBG_WARN,
               "TcpTransport: [%u] Timeout received from server, will close data channel\n",
               m_connId);
    Shutdown();
}

void LiveConnection::releaseRing()
{
    Mutex &lock = RtcConnectionManager::Instance()->ConnectionLock();
    lock.enter();
    m_sendRing->Release();
    lock.leave();
}

void LiveConnection::OnTcpConnectionClosed()
{
    dbg_printf(DBG_WARN, "TcpTransport: [%u] Disconnected to server %s:%u\n", m_connId,
               GetServerIp().c_str(), GetPort());
    int code = 0;
    if (m_tokenExpired) {
        m_token.clear();
        dbg_printf(DBG_ERROR, "TcpTransport: [%u] Token is invalid\n", m_connId);
        code = 0x30017;
    }
    if (m_fsm.current != ShutdownState && m_fsm.next != ShutdownState)
        ZelrtcFsm::Initialize(&m_fsm, InitState, nullptr, this);
    CloseUdpTransport();
    NotifyEvent(6, code, nullptr, 0);
    releaseRing();
}

int LiveConnection::PreConnect()
{
    ResumeEventNotifications();
    return m_token.empty() ? -1 : 0;
}

bool LiveConnection::OnReconnectThreshold(int reason)
{
    NotifyEvent(6, 0x30000 | reason, nullptr, 0);
    return false;
}

void LiveConnection::OnConnectFailed(const std::string &host, uint16_t port, int error)
{
    char text[64];
    snprintf(text, sizeof(text), "%s:%u", host.c_str(), port);
    dbg_printf(DBG_WARN, "TcpTransport: [%u] Failed to connect multicast server %s:%u, err: %d\n",
               m_connId, host.c_str(), port, error);
    NotifyEvent(20, 0x30000 | error, reinterpret_cast<const uint8_t *>(text),
                (unsigned)strlen(text));
}

int LiveConnection::Redirect(const std::string &host, uint16_t port, const std::string &token,
                             int32_t keyVersion, bool tcpOnly, bool useIpMapping)
{
    m_host = host;
    m_token = token;
    m_keyVersion = keyVersion;
    m_tcpOnly = tcpOnly;
    m_useIpMapping = useIpMapping;
    if (Config::Instance()->EnableVideoEncryption())
        SetHashKeys();
    ResumeEventNotifications();
    dbg_printf(DBG_WARN, "TcpTransport: [%u] Authentication credentials updated\n", m_connId);
    const int rc = SetEndpoint(host, port, true, true, kRedirectHeartbeatMs);
    if (rc != 0 && GetState() == Idle && !m_token.empty())
        Reconnect(false);   // an unchanged endpoint still waits on its back-off
    return rc;
}

int LiveConnection::UpdateFeature()
{
    if (!IsReady())
        return -1;
    const std::string &feature = Config::Instance()->GetFeature();
    uint8_t *buf = static_cast<uint8_t *>(mem_get_pool((uint32_t)feature.size() + 10));
    if (!buf) {
        dbg_printf(DBG_ERROR, "TcpTransport: [%u] Out of memory!\n", m_connId);
        return -1;
    }
    uint32_t pos = 0;
    if (feature.empty()) {
        ExtHelper::Header(buf, pos, kMsgFeatureUpdate);
    } else {
        ExtHelper::WithoutExtHeader(buf, pos, kMsgFeatureUpdate, (uint32_t)feature.size());
        ExtHelper::Write(buf, pos, reinterpret_cast<const uint8_t *>(feature.data()),
                         (uint32_t)feature.size());
    }
    return TcpClient::Send(buf, pos);
}

// ---- frame dispatch ---------------------------------------------------------------------

int LiveConnection::OnTcpConnectionPacketReceived(uint16_t type, const uint8_t *ext,
                                                  uint64_t extLen, const uint8_t *payload,
                                                  uint64_t payloadLen)
{
    ExtHelper::ItemMap items;
    if (ext && extLen)
        ExtHelper::ParseExtHeader(ext, (unsigned)extLen, items);
    switch (type) {
    case kMsgHandshake:
        m_progress |= 2;
        return OnHandshake(payload, payloadLen);
    case kMsgHeartbeat:
        OnHeartbeat(items);
        break;
    case kMsgUserData:
    case kMsgUserDataFlag3:
    case kMsgPriorityData:
        OnRecvMulticastData(items, payload, payloadLen);
        break;
    case kMsgMediaMetadata:
        // Exactly one record of 68 bytes; anything else is not an announcement.
        if (payloadLen == (uint64_t)kMetadataBytes) {
            ZELRTC_MediaMetadata m;
            memcpy(&m, payload, sizeof(m));
            OnRecvMediaMetadata(&m);
        }
        break;
    case kMsgRtp:
        if (extLen)
            OnRecvRtpPacket(items, payload, payloadLen);
        break;
    case kMsgRtpNack:
    case kMsgRtpNack2:
        if (extLen)
            OnRecvRtpFeedback(type == kMsgRtpNack ? 0 : 1, items, payload, payloadLen);
        break;
    case kMsgChangeTransport:
        OnTransportChaned(payload, payloadLen);
        break;
    case kMsgRtpReport:
        if (extLen && payloadLen)
            OnRecvRtpReport(items, payload, payloadLen);
        break;
    case kMsgPublish:
        if (extLen && payloadLen)
            OnPublishResponse(items, payload, payloadLen);
        break;
    case kMsgSubscribe:
        if (extLen && payloadLen)
            OnSubscribeResponse(items, payload, payloadLen);
        break;
    case kMsgUnpublish:
        if (extLen && payloadLen)
            OnNotifyStreamerEvent(21, 9, items, payload, payloadLen);
        break;
    case kMsgUnsubscribe:
        if (extLen && payloadLen)
            OnNotifyStreamerEvent(22, 10, items, payload, payloadLen);
        break;
    case kMsgKeyFrameRequest:
        OnReqKeyFrame(items);
        break;
    default:
        break;
    }
    return 0;
}

// ---- state machine ----------------------------------------------------------------------

void LiveConnection::InitState(unsigned event, void *user)
{
    auto *self = static_cast<LiveConnection *>(user);
    dbg_printf(DBG_INFO, "TcpTransport: [%u] FSM -> %u\n", self->m_connId, event);
    if (event == 5) {
        dbg_printf(DBG_INFO, "TcpTransport: [%u] FSM -> change to TCP\n", self->m_connId);
        ZelrtcFsm::Change(&self->m_fsm, TcpState);
        self->NotifyEvent(13, 0, nullptr, 0);
    } else if (event == 6) {
        dbg_printf(DBG_INFO, "TcpTransport: [%u] FSM -> change to UDP\n", self->m_connId);
        ZelrtcFsm::Change(&self->m_fsm, UdpState);
        self->NotifyEvent(14, 0, nullptr, 0);
    }
}

void LiveConnection::TcpState(unsigned event, void *user)
{
    auto *self = static_cast<LiveConnection *>(user);
    dbg_printf(DBG_INFO, "TcpTransport: [%u] FSM -> %u\n", self->m_connId, event);
    if (event == 6) {
        dbg_printf(DBG_INFO, "TcpTransport: [%u] FSM -> change to UDP\n", self->m_connId);
        self->m_switchingToTcp = false;
        ZelrtcFsm::Change(&self->m_fsm, UdpState);
        self->NotifyEvent(14, 0, nullptr, 0);
    }
}

void LiveConnection::UdpState(unsigned event, void *user)
{
    auto *self = static_cast<LiveConnection *>(user);
    dbg_printf(DBG_INFO, "TcpTransport: [%u] FSM -> %u\n", self->m_connId, event);
    if (event == 5) {
        dbg_printf(DBG_INFO, "TcpTransport: [%u] FSM -> change to TCP\n", self->m_connId);
        ZelrtcFsm::Change(&self->m_fsm, TcpState);
        self->NotifyEvent(13, 0, nullptr, 0);
    }
}

void LiveConnection::ShutdownState(unsigned event, void *user)
{
    auto *self = static_cast<LiveConnection *>(user);
    dbg_printf(DBG_INFO, "TcpTransport: [%u] FSM -> %u\n", self->m_connId, event);
}

// ---- stream signalling ------------------------------------------------------------------

int LiveConnection::Publish(const ZELRTC_MediaMetadata *metadata, const std::string &username,
                            const std::string &password, const std::string &profile)
{
    if (!metadata)
        return -1;
    const std::string id = recordStreamId(metadata);
    if (!IsReady()) {
        dbg_printf(DBG_WARN, "TcpTransport: [%u] Multicast connection not ready\n", m_connId);
        NotifyEvent(21, 0x90020, reinterpret_cast<const uint8_t *>(id.data()),
                    (unsigned)id.size());
        return -1;
    }
    if (OpenMediaChannel(metadata) != 0)
        return -1;
    cJSON *o = cJSON_CreateObject();
    if (!o) {
        dbg_printf(DBG_ERROR, "TcpTransport: [%u] Failed to cJSON_CreateObject for publish\n",
                   m_connId);
        return -1;
    }
    cJSON *array = cJSON_CreateArray();
    cJSON *meta = array && MediaMetadata::MediaMetadataToJson(metadata, array)
                      ? cJSON_DetachItemFromArray(array, 0)
                      : nullptr;
    cJSON_Delete(array);
    if (!meta) {
        dbg_printf(DBG_ERROR, "TcpTransport: [%u] MediaMetadataToJson failed\n", m_connId);
        cJSON_Delete(o);
        return -1;
    }
    cJSON_AddItemToObject(o, "metadata", meta);
    if (!username.empty()) {
        cJSON_AddStringToObject(o, "username", username.c_str());
        cJSON_AddStringToObject(o, "password", password.c_str());
    }
    if (!profile.empty())
        cJSON_AddStringToObject(o, "profile", profile.c_str());
    char *text = cJSON_PrintUnformatted(o);
    if (!text) {
        dbg_printf(DBG_ERROR, "TcpTransport: [%u] Publish cJSON_PrintUnformatted failed\n",
                   m_connId);
        cJSON_Delete(o);
        return -1;
    }
    maskItems(o);
    dbg_printf(DBG_INFO, "TcpTransport: [%u] Publish metadata: %s\n", m_connId,
               jsonText(o).c_str());
    cJSON_Delete(o);
    const int rc = SendData(kMsgPublish, id, "publish", reinterpret_cast<const uint8_t *>(text),
                            (uint32_t)strlen(text), -1, false);
    cJSON_free(text);
    return rc;
}

void LiveConnection::OnPublishResponse(const ExtHelper::ItemMap &items, const uint8_t *payload,
                                       uint64_t len)
{
    const std::string id = streamIdOf(items);
    const uint8_t *idData = reinterpret_cast<const uint8_t *>(id.data());
    cJSON *o = parseJson(payload, len);
    if (!o) {
        dbg_printf(DBG_ERROR, "TcpTransport: [%u] Failed to parse publish response message\n",
                   m_connId);
        NotifyEvent(21, 0x90012, idData, (unsigned)id.size());
        return;
    }
    {
        cJSON *copy = cJSON_Duplicate(o, 1);
        maskItems(copy);
        dbg_printf(DBG_INFO, "TcpTransport: [%u] OnPublish response: %s\n", m_connId,
                   jsonText(copy).c_str());
        cJSON_Delete(copy);
    }
    const cJSON *err = cJSON_GetObjectItem(o, "error");
    if (!err) {
        dbg_printf(DBG_ERROR, "TcpTransport: [%u] No error code in publish response\n", m_connId);
        NotifyEvent(21, 0x90006, idData, (unsigned)id.size());
    } else if (!cJSON_IsNumber(err) || err->valueint != 0x90000) {
        const char *msg = str(o, "msg");
        if (msg && *msg)
            dbg_printf(DBG_ERROR, "TcpTransport: [%u] %s\n", m_connId, msg);
        NotifyEvent(21, cJSON_IsNumber(err) ? err->valueint : -1, idData, (unsigned)id.size());
    } else if (const char *url = str(o, "url")) {
        NotifyReceiveData(reinterpret_cast<const uint8_t *>(url), strlen(url), 8,
                          id.empty() ? nullptr : id.c_str());
    } else {
        dbg_printf(DBG_ERROR, "TcpTransport: [%u] No URL in publish response\n", m_connId);
        NotifyEvent(21, 0x90006, idData, (unsigned)id.size());
    }
    cJSON_Delete(o);
}

int LiveConnection::Subscribe(const std::string &streamId, const std::string &username,
                              const std::string &password)
{
    if (!IsReady()) {
        dbg_printf(DBG_WARN, "TcpTransport: [%u] Multicast connection not ready\n", m_connId);
        NotifyEvent(22, 0xA0020, reinterpret_cast<const uint8_t *>(streamId.data()),
                    (unsigned)streamId.size());
        return -1;
    }
    if (username.empty())
        return SendData(kMsgSubscribe, kTagStreamId, streamId, 0);
    cJSON *o = cJSON_CreateObject();
    if (!o) {
        dbg_printf(DBG_ERROR, "TcpTransport: [%u] Failed to cJSON_CreateObject for subscribe\n",
                   m_connId);
        return -1;
    }
    cJSON_AddStringToObject(o, "username", username.c_str());
    cJSON_AddStringToObject(o, "password", password.c_str());
    char *text = cJSON_PrintUnformatted(o);
    if (!text) {
        dbg_printf(DBG_ERROR, "TcpTransport: [%u] Subscribe cJSON_PrintUnformatted failed\n",
                   m_connId);
        cJSON_Delete(o);
        return -1;
    }
    maskItems(o);
    dbg_printf(DBG_INFO, "TcpTransport: [%u] Subscribe stream: %s\n", m_connId,
               jsonText(o).c_str());
    cJSON_Delete(o);
    const int rc = SendData(kMsgSubscribe, streamId, "subscribe",
                            reinterpret_cast<const uint8_t *>(text), (uint32_t)strlen(text), -1,
                            false);
    cJSON_free(text);
    return rc;
}

void LiveConnection::OnSubscribeResponse(const ExtHelper::ItemMap &items, const uint8_t *payload,
                                         uint64_t len)
{
    const std::string id = streamIdOf(items);
    const uint8_t *idData = reinterpret_cast<const uint8_t *>(id.data());
    cJSON *o = parseJson(payload, len);
    if (!o) {
        dbg_printf(DBG_ERROR, "TcpTransport: [%u] Failed to parse subscribe response message\n",
                   m_connId);
        NotifyEvent(22, 0xA0012, idData, (unsigned)id.size());
        return;
    }
    dbg_printf(DBG_INFO, "TcpTransport: [%u] OnSubscribe response: %s\n", m_connId,
               MaskedJson(reinterpret_cast<const char *>(payload), (size_t)len).c_str());
    const cJSON *err = cJSON_GetObjectItem(o, "error");
    if (!err) {
        dbg_printf(DBG_ERROR, "TcpTransport: [%u] No error code in subscribe response\n",
                   m_connId);
        NotifyEvent(22, 0xA0006, idData, (unsigned)id.size());
        cJSON_Delete(o);
        return;
    }
    if (!cJSON_IsNumber(err) || err->valueint != 0xA0000) {
        const char *msg = str(o, "msg");
        if (msg && *msg)
            dbg_printf(DBG_ERROR, "TcpTransport: [%u] %s\n", m_connId, msg);
        NotifyEvent(22, cJSON_IsNumber(err) ? err->valueint : -1, idData, (unsigned)id.size());
        cJSON_Delete(o);
        return;
    }
    ZELRTC_MediaMetadata m;
    memset(&m, 0, sizeof(m));
    const cJSON *meta = cJSON_GetObjectItem(o, "metadata");
    if (!cJSON_IsObject(meta) || MediaMetadata::JsonToMediaMetadata(meta, &m) != 0) {
        dbg_printf(DBG_ERROR, "TcpTransport: [%u] No media metadata in subscribe response\n",
                   m_connId);
        NotifyEvent(22, 0xA0006, idData, (unsigned)id.size());
        cJSON_Delete(o);
        return;
    }
    cJSON_Delete(o);
    OnRecvMediaMetadata(&m);
}

void LiveConnection::OnRecvMediaMetadata(const ZELRTC_MediaMetadata *record)
{
    if (!record || record->direction != 1)
        return;
    ZELRTC_MediaMetadata copy = *record;
    copy.direction = 0;
    copy.streamId[sizeof(copy.streamId) - 1] = 0;
    if (OpenMediaChannel(&copy) != 0)
        return;
    NotifyReceiveData(reinterpret_cast<const uint8_t *>(&copy), sizeof(copy), 1, copy.streamId);
}

int LiveConnection::Unpublish(const std::string &streamId)
{
    if (!IsReady()) {
        dbg_printf(DBG_WARN, "TcpTransport: [%u] Multicast connection not ready\n", m_connId);
        return -1;
    }
    RtpStream *s = GetMediaChannel(streamId);
    if (!s || s->GetMediaMetadata()->direction != 1 || CloseMediaChannel(streamId) != 0)
        return -1;
    return SendData(kMsgUnpublish, kTagStreamId, streamId, 0);
}

int LiveConnection::Unsubscribe(const std::string &streamId, bool &last)
{
    last = false;
    if (!IsReady()) {
        dbg_printf(DBG_WARN, "TcpTransport: [%u] Multicast connection not ready\n", m_connId);
        return -1;
    }
    RtpStream *s = GetMediaChannel(streamId);
    if (!s || s->GetMediaMetadata()->direction != 0)
        return -1;
    last = m_streams.size() == 1;
    if (CloseMediaChannel(streamId) != 0)
        return -1;
    return SendData(kMsgUnsubscribe, kTagStreamId, streamId, 0);
}

void LiveConnection::OnNotifyStreamerEvent(int event, int module, const ExtHelper::ItemMap &items,
                                           const uint8_t *payload, uint64_t len)
{
    const std::string id = streamIdOf(items);
    const uint8_t *idData = reinterpret_cast<const uint8_t *>(id.data());
    cJSON *o = parseJson(payload, len);
    if (!o) {
        dbg_printf(DBG_ERROR, "TcpTransport: [%u] Failed to parse notification message\n",
                   m_connId);
        NotifyEvent(event, (module << 16) + 18, idData, (unsigned)id.size());
        return;
    }
    dbg_printf(DBG_INFO, "TcpTransport: [%u] Notification message: %s\n", m_connId,
               MaskedJson(reinterpret_cast<const char *>(payload), (size_t)len).c_str());
    const cJSON *err = cJSON_GetObjectItem(o, "error");
    if (!err) {
        dbg_printf(DBG_ERROR, "TcpTransport: [%u] No error code in notification message\n",
                   m_connId);
        NotifyEvent(event, (module << 16) + 6, idData, (unsigned)id.size());
    } else {
        const int code = cJSON_IsNumber(err) ? err->valueint : -1;
        const char *msg = str(o, "msg");
        if (code != (module << 16) && msg && *msg)
            dbg_printf(DBG_INFO, "TcpTransport: [%u] %s\n", m_connId, msg);
        NotifyEvent(event, code, idData, (unsigned)id.size());
    }
    cJSON_Delete(o);
}

void LiveConnection::OnRecvMulticastData(const ExtHelper::ItemMap &items, const uint8_t *payload,
                                         uint64_t len)
{
    const std::string id = streamIdOf(items);
    NotifyReceiveData(payload, len, 9, id.empty() ? nullptr : id.c_str());
}

void LiveConnection::OnReqKeyFrame(const ExtHelper::ItemMap &items)
{
    const std::string id = streamIdOf(items);
    if (!id.empty())
        NotifyReceiveData(nullptr, 0, 3, id.c_str());
}

// ---- media streams -----------------------------------------------------------------------

RtpStream *LiveConnection::GetMediaChannel(const std::string &streamId)
{
    auto it = m_streams.find(streamId);
    return it == m_streams.end() ? nullptr : it->second;
}

int LiveConnection::OpenMediaChannel(const ZELRTC_MediaMetadata *metadata)
{
    if (!metadata)
        return -1;
    const std::string id = recordStreamId(metadata);
    RtpStream *stream = GetMediaChannel(id);
    if (!stream) {
        stream = new RtpStream(this, this, metadata, false);
        m_streams[id] = stream;
    } else {
        bool onlyAudio = false;
        if (stream->CompareMetadata(metadata, onlyAudio) == 0) {
            dbg_printf(DBG_WARN, "TcpTransport: [%u] Media stream ID(%s) exists! \n", m_connId,
                       id.c_str());
            if (onlyAudio) {
                stream->SetMediaMetadata(metadata);
                stream->Start(false, true);
            }
            return 0;
        }
        dbg_printf(DBG_WARN, "TcpTransport: [%u] Media stream ID(%s) exists! Metadata was changed.\n",
                   m_connId, id.c_str());
        stream->SetMediaMetadata(metadata);
    }
    if (stream->Start(true, true) != 0) {
        CloseMediaChannel(id);
        return -1;
    }
    if (stream->GetMediaMetadata()->direction == 1)
        return 0;
    return stream->MediaControl(4);
}

int LiveConnection::CloseMediaChannel(const std::string &streamId)
{
    dbg_printf(DBG_INFO, "TcpTransport: [%u] Close media channel, streamId: %s\n", m_connId,
               streamId.c_str());
    auto it = m_streams.find(streamId);
    if (it == m_streams.end())
        return -1;
    RtpStream *s = it->second;
    m_streams.erase(it);
    delete s;
    return 0;
}

void LiveConnection::CloseMediaChannels()
{
    std::map<std::string, RtpStream *> streams;
    streams.swap(m_streams);
    for (auto &e : streams)
        delete e.second;
}

bool LiveConnection::pullingStreamRunning() const
{
    for (const auto &e : m_streams)
        if (e.second->IsPullingStream())
            return true;
    return false;
}

// ---- queueing (host threads) ---------------------------------------------------------------

int LiveConnection::SendMediaPacket(const char *streamId, const uint8_t *data, uint32_t len,
                                    uint16_t extraLen, uint16_t tailLen, int kind,
                                    uint32_t timestamp, uint8_t slice)
{
    if (kind < 0 || kind > 4)
        return -1;
    const int rc = m_sendRing->Put(data, len, "", kind, 0, extraLen, tailLen, timestamp,
                                   streamId ? streamId : "", slice);
    return rc == 1 ? 16 : rc;
}

int LiveConnection::SendMediaPacket(const char *streamId, const uint8_t *part1, uint32_t len1,
                                    const uint8_t *part2, uint16_t len2, const uint8_t *part3,
                                    uint16_t len3, int kind, uint32_t timestamp, uint8_t slice)
{
    if (kind < 0 || kind > 4)
        return -1;
    const int rc = m_sendRing->PutEx(part1, len1, "", kind, 0, part2, len2, part3, len3,
                                     timestamp, streamId ? streamId : "", slice);
    return rc == 1 ? 16 : rc;
}

int LiveConnection::SendData(const uint8_t *data, uint32_t len, uint8_t flag, const char *label)
{
    const int rc = m_sendRing->Put(data, len, label ? label : "", 5, flag, 0, 0, 0, "", 0);
    return rc == 1 ? 16 : rc;
}

int LiveConnection::IsBufferFull(uint32_t &freeBytes)
{
    uint32_t free = 0;
    const bool full = m_sendRing->IsFull(&free, 1);
    freeBytes = free;
    return full ? 16 : 0;
}

// ---- IO loop ----------------------------------------------------------------------------

void LiveConnection::EventLoopHandler(void *arg)
{
    auto *self = static_cast<LiveConnection *>(arg);
    self->dropRetiredLegs();
    if (self->m_fsm.current == ShutdownState || !self->m_fsm.current)
        return;
    for (int i = 0; i < 10; ++i) {
        if (self->WriteableHandler() != 0)
            break;
        if (self->m_sendRing->CurrentCacheLevel() <= 0.3f)
            break;
    }
    if (self->m_fsm.current != ShutdownState && self->m_fsm.current)
        tmr_start_real(&self->m_ioTimer, self->m_ioInterval, EventLoopHandler, self,
                       "EventLoopHandler");
}

int LiveConnection::WriteableHandler()
{
    const uint64_t now = tmr_jiffies();
    Config *cfg = Config::Instance();
    if (m_fsm.current == InitState && now - m_createdAt > cfg->GetRtcOpenTimeout() &&
        m_progress != 3) {
        dbg_printf(DBG_WARN, "TcpTransport: [%u] Connection timed out\n", m_connId);
        char text[128];
        snprintf(text, sizeof(text), "%s:%u", GetServerIp().c_str(), GetPort());
        NotifyEvent((m_progress & 1) ? 18 : 17, 0, reinterpret_cast<const uint8_t *>(text),
                    (unsigned)strlen(text));
        Shutdown();
        return -1;
    }
    int result = 0;
    if (m_readyNotified) {
        bool pacerFull = false;
        if (cfg->EnableRtpPacer())
            for (auto &e : m_streams)
                if (e.second->IsPacerRunning() && e.second->PacerQueueFull()) {
                    pacerFull = true;
                    break;
                }
        if (inState(TcpState) && IsSendBufferFull(m_sendRing->GetPendingLength())) {
            ++m_tcpCongestionCount;
            MaybeChangeUdpTransport();
            result = 16;
        } else {
            m_tcpCongestionCount = 0;
            if (pacerFull) {
                MaybeChangeUdpTransport();
                result = 16;
            } else if (m_sendRing->GetPendingLength() > 0) {
                struct mbuf *mb = nullptr;
                int kind = 0;
                uint8_t flag = 0, slice = 0;
                uint16_t extraLen = 0, tailLen = 0;
                uint32_t timestamp = 0;
                char streamId[40] = {0};
                char label[40] = {0};
                m_sendRing->Get(&mb, &kind, &flag, &extraLen, &tailLen, &timestamp, streamId,
                                label, &slice);
                if (mb)
                    SendPacket(kind, flag, label, mbuf_buf(mb), (uint32_t)mbuf_get_left(mb),
                               extraLen, tailLen, timestamp, streamId, slice);
            }
        }
    }
    if (m_sendRing->GetPendingLength() > 0) {
        m_idleSince = 0;
    } else if (m_idleSince == 0) {
        m_idleSince = now;
    } else if (now - m_idleSince > cfg->GetNoReadableDataDurationThreshold()) {
        Mutex &lock = RtcConnectionManager::Instance()->ConnectionLock();
        lock.enter();
        if (m_sendRing->GetPendingLength() == 0)
            m_sendRing->Release();
        lock.leave();
        m_idleSince = 0;
    }
    if (now - m_lastTickAt > kTickMs) {
        m_lastTickAt = now;
        dbg_printf(DBG_DEBUG, "TcpTransport: [%u] Ringbuffer: %u bytes\n", m_connId,
                   (unsigned)m_sendRing->Allocated());
        KeepAlive(now);
        if (cfg->EnableStatRtpLossrate() &&
            now - m_lastReportAt > (uint64_t)cfg->GetRtpFeedbackInterval()) {
            for (auto &e : m_streams)
                ReportStatistics(e.second);
            m_lastReportAt = now;
        }
        if (!pullingStreamRunning() && !m_rtpCache.empty())
            CleanExpiredRtpCache(now);
    }
    return result;
}

int LiveConnection::SendPacket(int kind, uint8_t flag, const std::string &label,
                               const uint8_t *data, uint32_t len, uint16_t extraLen,
                               uint16_t tailLen, uint32_t timestamp, const std::string &streamId,
                               uint8_t slice)
{
    (void)flag;
    if (!IsReady())
        return -1;
    if (kind >= 1 && kind <= 4) {
        RtpStream *stream = GetMediaChannel(streamId);
        if (!stream)
            return -1;
        return stream->PrepareEncodeMediaPacket(kind, data, len, extraLen, tailLen, timestamp,
                                                slice);
    }
    dbg_printf(DBG_TRACE, "TcpTransport: [%u] Transmit message(%d) by multicast\n", m_connId, kind);
    return SendData(kMsgPriorityData, streamId, label, data, len, -1, false);
}

void LiveConnection::PrioritySending(const uint8_t *data, uint32_t len, uint8_t kind,
                                     const std::string &label)
{
    (void)kind;
    if (!IsReady())
        return;
    dbg_printf(DBG_TRACE, "TcpTransport: [%u] Transmit message(%d) by multicast\n", m_connId, 5);
    SendData(kMsgPriorityData, std::string(), label, data, len, -1, false);
}

// ---- frame builders ------------------------------------------------------------------------

uint32_t LiveConnection::AddExtLen(int type, int extValue, bool encrypted) const
{
    uint32_t n = 0;
    if ((type == kMsgRtpNack || type == kMsgRtpNack2) && extValue >= 0)
        n = type == kMsgRtpNack2 ? 6 : 3;
    else if (extValue == 1 || extValue == 8)
        n = 3;
    return n + (encrypted ? 3 : 0);
}

void LiveConnection::AddExtData(int type, int extValue, uint8_t *frame, uint32_t &pos,
                                bool encrypted) const
{
    if ((type == kMsgRtpNack || type == kMsgRtpNack2) && extValue >= 0) {
        ExtHelper::Write(frame, pos, kTagNackPayloadType, (uint8_t)extValue);
        if (type == kMsgRtpNack2)
            ExtHelper::Write(frame, pos, kTagMark, (uint8_t)1);
    } else if (extValue == 1) {
        ExtHelper::Write(frame, pos, kTagRetransmit, (uint8_t)1);
    } else if (extValue == 8) {
        ExtHelper::Write(frame, pos, kTagMark, (uint8_t)1);
    }
    if (encrypted)
        ExtHelper::Write(frame, pos, kTagEncrypted, (uint8_t)1);
}

int LiveConnection::SendData(int type, const std::string &streamId, const std::string &label,
                             const uint8_t *payload, uint32_t len, int extValue, bool encrypted)
{
    const uint32_t extLen = (streamId.empty() ? 0 : 2 + (uint32_t)streamId.size()) +
                            (label.empty() ? 0 : 2 + (uint32_t)label.size()) +
                            AddExtLen(type, extValue, encrypted);
    // The extension length is one byte: items that do not fit are refused, not cut.
    if (extLen > 255 || streamId.size() > 253 || label.size() > 253) {
        dbg_printf(DBG_ERROR, "TcpTransport: [%u] Extension items too long\n", m_connId);
        return -1;
    }
    uint8_t *buf = static_cast<uint8_t *>(mem_get_pool(extLen + len + 10));
    if (!buf) {
        dbg_printf(DBG_ERROR, "TcpTransport: [%u] Out of memory!\n", m_connId);
        return -1;
    }
    uint32_t pos = 0;
    ExtHelper::FullHeader(buf, pos, (uint8_t)type, (uint8_t)extLen, len);
    if (!streamId.empty())
        ExtHelper::Write(buf, pos, kTagStreamId, streamId);
    if (!label.empty())
        ExtHelper::Write(buf, pos, kTagPayloadName, label);
    AddExtData(type, extValue, buf, pos, encrypted);
    if (len)
        ExtHelper::Write(buf, pos, payload, len);
    return TcpClient::Send(buf, pos);
}

int LiveConnection::SendData(int type, int tag, const std::string &value, uint64_t stamp)
{
    const uint32_t extLen = (value.empty() ? 0 : 2 + (uint32_t)value.size()) + (stamp ? 10 : 0);
    if (extLen > 255) {
        dbg_printf(DBG_ERROR, "TcpTransport: [%u] Extension items too long\n", m_connId);
        return -1;
    }
    uint8_t *buf = static_cast<uint8_t *>(mem_get_pool(extLen + 6));
    if (!buf) {
        dbg_printf(DBG_ERROR, "TcpTransport: [%u] Out of memory!\n", m_connId);
        return -1;
    }
    uint32_t pos = 0;
    if (extLen)
        ExtHelper::WithoutPayloadHeader(buf, pos, (uint8_t)type, (uint8_t)extLen);
    else
        ExtHelper::Header(buf, pos, (uint8_t)type);
    if (!value.empty())
        ExtHelper::Write(buf, pos, (uint8_t)tag, value);
    if (stamp)
        ExtHelper::Write(buf, pos, kTagClock, stamp);
    return TcpClient::Send(buf, pos);
}

// ---- RTP out ---------------------------------------------------------------------------------

int LiveConnection::RtpPacket(const char *streamId, const uint8_t *packet, int size,
                              uint32_t timestamp, int retransmit, bool encryptMark)
{
    (void)timestamp;
    if (!packet || size <= 0)
        return -1;
    std::vector<uint8_t> ciphered;
    bool encrypted = false;
    if (encryptMark && size > 12 && Config::Instance()->EnableVideoEncryption() &&
        m_encryptionActive) {
        ciphered = EncryptRtpPacket(packet, (size_t)size, m_streamKey);
        packet = ciphered.data();
        size = (int)ciphered.size();
        encrypted = true;
    }
    return SendRtpPacket(streamId, packet, (uint32_t)size, retransmit, encrypted);
}

int LiveConnection::SendRtpPacket(const char *streamId, const uint8_t *packet, uint32_t len,
                                  int retransmit, bool encrypted)
{
    if (len >= 12)
        dbg_printf(DBG_TRACE,
                   "TcpTransport: [%u] streamId: %s SSRC: %u, send rtp seq: %u pt: %u length: %u "
                   "mark: %u retransmit: %d\n",
                   m_connId, streamId, ssrcOf(packet), (unsigned)((packet[2] << 8) | packet[3]),
                   (unsigned)(packet[1] & 0x7F), len, (unsigned)(packet[1] >> 7), retransmit);
    Config *cfg = Config::Instance();
    const bool tcp = (retransmit == 1 && cfg->EnableRetransmitByTCP()) || m_tcpOnly ||
                     cfg->EnableAlwaysUseTcpTransport();
    if (!tcp && inState(UdpState) && m_udpTransport && m_udpTransport->IsLoggedIn())
        return m_udpTransport->SendData(kMsgRtp, streamId ? streamId : "", packet, len,
                                        retransmit, encrypted);
    return SendData(kMsgRtp, streamId ? streamId : "", std::string(), packet, len, retransmit,
                    encrypted);
}

int LiveConnection::RtpFeedback(int type, const char *streamId, const uint8_t *data, int size,
                                int payloadType)
{
    if (!data || size <= 0)
        return -1;
    return SendRtpFeedback(type, streamId, data, (uint32_t)size, payloadType);
}

int LiveConnection::SendRtpFeedback(int kind, const char *streamId, const uint8_t *body,
                                    uint32_t len, int payloadType)
{
    Config *cfg = Config::Instance();
    const int type = kind != 0 ? kMsgRtpNack2 : kMsgRtpNack;
    const bool udp = !(kind == 1 && cfg->EnableAckByTCP()) && !m_tcpOnly &&
                     !cfg->EnableAlwaysUseTcpTransport() && inState(UdpState) &&
                     m_udpTransport && m_udpTransport->IsLoggedIn() && !cfg->EnableNackByTCP();
    if (udp)
        return m_udpTransport->SendData(type, streamId ? streamId : "", body, len, payloadType,
                                        false);
    return SendData(type, streamId ? streamId : "", std::string(), body, len, payloadType, false);
}

void LiveConnection::SendRtpReport(const char *streamId, const std::string &json)
{
    SendData(kMsgRtpReport, streamId ? streamId : "", "report",
             reinterpret_cast<const uint8_t *>(json.data()), (uint32_t)json.size(), -1, false);
}

void LiveConnection::ReportStatistics(RtpStream *stream)
{
    std::string text;
    if (!stream || stream->StatLossRate(text) != 0 || text.empty())
        return;
    const char *id = stream->GetMediaMetadata()->streamId;
    dbg_printf(DBG_DEBUG, "TcpTransport: [%u] streamId: %s, %s\n", m_connId, id, text.c_str());
    SendRtpReport(id, text);
    stream->ResetDemuxerStat();
    NotifyReceiveData(reinterpret_cast<const uint8_t *>(text.data()), text.size(), 4, id);
}

void LiveConnection::FeedbackQoS()
{
    for (auto &e : m_streams) {
        RtpStream *s = e.second;
        if (!s->IsPushingStream())
            continue;
        const ZELRTC_StreamQos &q = s->Qos();
        NotifyReceiveData(reinterpret_cast<const uint8_t *>(&q), sizeof(q), 6,
                          s->GetMediaMetadata()->streamId);
    }
}

bool LiveConnection::EnableRtpCache()
{
    if (m_tcpOnly)
        return false;
    return !Config::Instance()->EnableAlwaysUseTcpTransport();
}

// ---- RTP in -----------------------------------------------------------------------------------

void LiveConnection::OnRecvRtpPacket(const ExtHelper::ItemMap &items, const uint8_t *payload,
                                     uint64_t len)
{
    uint8_t encrypted = 0, retransmit = 0;
    ExtHelper::Read(&items, kTagEncrypted, encrypted);
    ExtHelper::Read(&items, kTagRetransmit, retransmit);
    const std::string id = streamIdOf(items);
    if (id.empty()) {
        dbg_printf(DBG_ERROR, "TcpTransport: [%u] No stream ID in extension header\n", m_connId);
        return;
    }
    if (len < 12)
        return;
    if (encrypted && len > 12 && Config::Instance()->EnableVideoEncryption() &&
        m_encryptionActive) {
        const std::vector<uint8_t> plain = DecryptRtpPacket(payload, (size_t)len, m_streamKey);
        if (plain.size() > 11)
            RecvRtpPacket(id, plain.data(), plain.size(), retransmit);
        return;
    }
    RecvRtpPacket(id, payload, len, retransmit);
}

void LiveConnection::RecvRtpPacket(const std::string &streamId, const uint8_t *packet,
                                   uint64_t len, uint8_t retransmit)
{
    if (len <= 11)
        return;
    if (!GetMediaChannel(streamId)) {
        dbg_printf(DBG_TRACE, "TcpTransport: [%u] demuxer is not ready, buffer first %s\n",
                   m_connId, streamId.c_str());
        PutRtpCache(streamId, packet, (uint32_t)len, retransmit);
        return;
    }
    if (!m_rtpCache.empty())
        GetRtpCache(streamId, ssrcOf(packet));
    // Replaying the cache calls the host, which may have closed the stream.
    if (RtpStream *s = GetMediaChannel(streamId))
        s->DecodeRtpPacket(packet, len, retransmit);
}

int LiveConnection::HandleRtpPacket(const std::string &streamId, const uint8_t *packet,
                                    uint32_t len, uint8_t retransmit, uint8_t keepCache)
{
    if (!packet || len < 12 || !GetMediaChannel(streamId))
        return -1;
    if (!keepCache && !m_rtpCache.empty())
        GetRtpCache(streamId, ssrcOf(packet));
    if (RtpStream *s = GetMediaChannel(streamId))
        s->DecodeRtpPacket(packet, len, retransmit);
    return 0;
}

void LiveConnection::PutRtpCache(const std::string &streamId, const uint8_t *packet, uint32_t len,
                                 uint8_t retransmit)
{
    if (!packet || len == 0)
        return;
    std::list<LiveRtpCache> &l = m_rtpCache[streamId];
    if (l.size() > (size_t)std::max(0, Config::Instance()->GetRtpPreCacheMaxSize())) {
        dbg_printf(DBG_WARN, "TcpTransport: [%u] RTP cache full! streamId: %s\n", m_connId,
                   streamId.c_str());
        return;
    }
    LiveRtpCache c;
    c.data.assign(packet, packet + len);
    c.length = len;
    c.retransmit = retransmit;
    c.arrivedAt = l.empty() ? tmr_jiffies() : 0;
    l.push_back(std::move(c));
}

void LiveConnection::GetRtpCache(const std::string &streamId, uint32_t ssrc)
{
    auto it = m_rtpCache.find(streamId);
    if (it == m_rtpCache.end())
        return;
    // Taken out first: decoding calls the host, which may touch the cache again.
    std::list<LiveRtpCache> entries;
    entries.swap(it->second);
    m_rtpCache.erase(it);
    for (const LiveRtpCache &c : entries) {
        if (c.length < 12 || ssrcOf(c.data.data()) != ssrc)
            continue;
        if (RtpStream *s = GetMediaChannel(streamId))
            s->DecodeRtpPacket(c.data.data(), c.length, c.retransmit);
    }
}

void LiveConnection::CleanExpiredRtpCache(uint64_t now)
{
    for (auto it = m_rtpCache.begin(); it != m_rtpCache.end();) {
        if (!it->second.empty() && now - it->second.front().arrivedAt > kRtpCacheMs)
            it = m_rtpCache.erase(it);
        else
            ++it;
    }
}

size_t LiveConnection::RtpCacheSize(const std::string &streamId) const
{
    auto it = m_rtpCache.find(streamId);
    return it == m_rtpCache.end() ? 0 : it->second.size();
}

void LiveConnection::OnRecvRtpFeedback(int kind, const ExtHelper::ItemMap &items,
                                       const uint8_t *payload, uint64_t len)
{
    uint8_t pt = 0;
    ExtHelper::Read(&items, kTagNackPayloadType, pt);
    const std::string id = streamIdOf(items);
    if (id.empty()) {
        dbg_printf(DBG_ERROR,
                   "TcpTransport: [%u] There is no stream ID in the message extension header\n",
                   m_connId);
        return;
    }
    if (RtpStream *s = GetMediaChannel(id))
        s->ParseRtpFeedback(kind, payload, (uint32_t)len, pt);
}

void LiveConnection::OnRecvRtpReport(const ExtHelper::ItemMap &items, const uint8_t *payload,
                                     uint64_t len)
{
    if (len > kMaxJsonBytes)
        return;
    if (RtpStream *s = GetMediaChannel(streamIdOf(items)))
        s->ParseReport(std::string(reinterpret_cast<const char *>(payload), (size_t)len), false);
}

void LiveConnection::OnHeartbeat(const ExtHelper::ItemMap &items)
{
    uint64_t sent = 0;
    if (ExtHelper::Read(&items, kTagClock, sent) != 0 || sent == 0 || !inState(TcpState))
        return;
    const uint32_t sample = (uint32_t)(tmr_jiffies() - sent);
    if (sample > kMaxRttSample)
        return;
    m_rttSamples.push_back(sample);
    m_rttSum += sample;
    if (m_rttSamples.size() > m_rttWindow) {
        m_rttSum -= m_rttSamples.front();
        m_rttSamples.pop_front();
    }
    m_avgRtt = (uint32_t)std::lround((float)m_rttSum / (float)m_rttSamples.size());
    for (auto &e : m_streams)
        e.second->UpdateRTT(m_avgRtt, sample);
}

void LiveConnection::UpdateRTT(uint32_t avgRtt, uint32_t latestRtt)
{
    for (auto &e : m_streams)
        e.second->UpdateRTT(avgRtt, latestRtt);
}

// ---- transport switching ---------------------------------------------------------------------

void LiveConnection::OnCheckStreamHealth(void *arg)
{
    auto *self = static_cast<LiveConnection *>(arg);
    self->CheckStreamHealth();
    tmr_start_real(&self->m_healthTimer, kHealthMs, OnCheckStreamHealth, self,
                   "OnCheckStreamHealth");
}

int LiveConnection::ChangeTransport(const std::string &protocol)
{
    cJSON *o = cJSON_CreateObject();
    if (!o) {
        dbg_printf(DBG_ERROR, "TcpTransport: [%u] Failed to cJSON_CreateObject for changeTransport\n",
                   m_connId);
        return -1;
    }
    cJSON_AddStringToObject(o, "transport", protocol.c_str());
    char *text = cJSON_PrintUnformatted(o);
    cJSON_Delete(o);
    if (!text) {
        dbg_printf(DBG_ERROR, "TcpTransport: [%u] ChangeTransport cJSON_PrintUnformatted failed\n",
                   m_connId);
        return -1;
    }
    dbg_printf(DBG_INFO, "TcpTransport: [%u] Notify changed transport protocol: %s\n", m_connId,
               protocol.c_str());
    TcpClient::Send(kMsgChangeTransport, reinterpret_cast<const uint8_t *>(text),
                    (uint32_t)strlen(text));
    cJSON_free(text);
    if (protocol == "udp")
        ResetUdpTransport();
    m_tcpAnnounced = protocol == "tcp";
    return 0;
}

int LiveConnection::SetMediaTransport(uint8_t useTcp)
{
    if (useTcp == 1) {
        if (ChangeTransport("tcp") != 0)
            return -1;
        ZelrtcFsm::Transit(&m_fsm, 5);
        return 0;
    }
    if (useTcp == 0 && !m_tcpOnly && !Config::Instance()->EnableAlwaysUseTcpTransport() &&
        m_udpTransport && m_udpTransport->IsLoggedIn()) {
        if (ChangeTransport("udp") != 0)
            return -1;
        ZelrtcFsm::Transit(&m_fsm, 6);
        return 0;
    }
    return -1;
}

void LiveConnection::MaybeChangeUdpTransport()
{
    Config *cfg = Config::Instance();
    if (m_tcpOnly || cfg->EnableAlwaysUseTcpTransport() || cfg->GetAutoTransportRule() == 0 ||
        !inState(TcpState) || !m_udpTransport || !m_udpTransport->IsLoggedIn() ||
        m_tcpCongestionCount <= 100)
        return;
    dbg_printf(DBG_INFO, "TcpTransport: [%u] TCP transmission congestion, switch to UDP\n",
               m_connId);
    SetMediaTransport(0);
}

void LiveConnection::CheckStreamHealth()
{
    if (!IsReady() || Config::Instance()->GetAutoTransportRule() == 0)
        return;
    for (auto &e : m_streams) {
        if (e.second->CheckStreamHealth() == 0)
            continue;
        if (inState(TcpState) || !inState(UdpState))
            return;
        dbg_printf(DBG_WARN, "TcpTransport: [%u] Change to TCP\n", m_connId);
        SetMediaTransport(1);
        return;
    }
}

void LiveConnection::OnTransportChaned(const uint8_t *payload, uint64_t len)
{
    if (len == 1) {
        m_tcpAnnounced = payload[0] == 1;
        dbg_printf(DBG_WARN, "TcpTransport: [%u] Transport changed: %s\n", m_connId,
                   m_tcpAnnounced ? "TCP" : "UDP");
        if (payload[0] == 1) {
            ZelrtcFsm::Transit(&m_fsm, 5);
        } else if (!m_udpTransport) {
            CrateUdpTransport();
        } else {
            m_udpTransport->ResetKeepAlive();
            ZelrtcFsm::Transit(&m_fsm, 6);
        }
        return;
    }
    cJSON *o = parseJson(payload, len);
    if (!o) {
        dbg_printf(DBG_ERROR, "TcpTransport: [%u] Failed to parse transport message\n", m_connId);
        return;
    }
    const cJSON *err = cJSON_GetObjectItem(o, "error");
    if (!err) {
        dbg_printf(DBG_ERROR, "TcpTransport: [%u] No error code in response\n", m_connId);
    } else if (!cJSON_IsNumber(err) || err->valueint != 0x80000) {
        const char *msg = str(o, "msg");
        if (msg && *msg)
            dbg_printf(DBG_INFO, "TcpTransport: [%u] %s\n", m_connId, msg);
        else
            dbg_printf(DBG_ERROR, "TcpTransport: [%u] Unable to change transport protocol\n",
                       m_connId);
    } else {
        const cJSON *enc = cJSON_GetObjectItem(o, "enableEncryptStream");
        if (cJSON_IsNumber(enc) && enc->valueint == 1)
            m_encryptionActive = true;
        if (takeUdpTransport(cJSON_GetObjectItem(o, "udpTransport"))) {
            if (m_udpTransport)
                m_udpTransport->ResetKeepAlive();
            else
                CrateUdpTransport();
        }
        NotifyEvent(10, 0, nullptr, 0);
    }
    cJSON_Delete(o);
}

int LiveConnection::CrateUdpTransport()
{
    CloseUdpTransport();
    if (m_tcpOnly || Config::Instance()->EnableAlwaysUseTcpTransport())
        return -1;
    dbg_printf(DBG_INFO, "TcpTransport: [%u] Create multicast UDP transport\n", m_connId);
    m_udpTransport = new UdpTransport(this, m_sessionId);
    return m_udpTransport->Connect("0.0.0.0", 0, m_udpHost, m_udpPort);
}

void LiveConnection::CloseUdpTransport()
{
    if (!m_udpTransport)
        return;
    dbg_printf(DBG_INFO, "TcpTransport: [%u] Close multicast UDP transport\n", m_connId);
    m_udpTransport->Retire();
    m_retiredLegs.push_back(m_udpTransport);
    m_udpTransport = nullptr;
}

void LiveConnection::dropRetiredLegs()
{
    std::vector<UdpTransport *> legs;
    legs.swap(m_retiredLegs);
    for (UdpTransport *leg : legs)
        delete leg;
}

void LiveConnection::ResetUdpTransport()
{
    if (!m_udpTransport)
        return;
    m_udpTransport->ResetKeepAlive();
    for (auto &e : m_streams)
        e.second->ResetDemuxerTiming();
}

} // namespace zelrtc
