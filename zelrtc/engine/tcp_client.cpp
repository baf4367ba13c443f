#include "tcp_client.h"

#include "dns_cache.h"
#include "ext_helper.h"
#include "ip_mapping.h"
#include "zelrtc_config.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace zelrtc {

namespace {

constexpr uint64_t kTickMs = 1000;
constexpr uint64_t kConnectTimeoutMs = 10000;
constexpr uint64_t kHandshakeTimeoutMs = 5000;
constexpr uint64_t kRetransmitTickMs = 10;

TcpClient::Resolver g_resolver = nullptr;

bool systemResolve(const std::string &host, std::string &address)
{
    char v4[65] = {0};
    char v6[65] = {0};
    if (sa_domain_resolv(host.c_str(), nullptr, v4, v6, sizeof(v4)) != 0)
        return false;
    if (v4[0])
        address = v4;
    else if (v6[0])
        address = v6;
    else
        return false;
    return true;
}

} // namespace

void TcpClient::SetResolver(Resolver resolver)
{
    g_resolver = resolver;
}

TcpClient::TcpClient(ConnectionImpl *listener, const std::string &host, uint16_t port,
                     uint64_t heartbeatMs, uint64_t receiveBufferSize)
    : m_listener(listener), m_host(host), m_serverIp(host), m_port(port),
      m_capacity(receiveBufferSize ? receiveBufferSize : 65536)
{
    SetHeartbeatInterval(heartbeatMs);
    std::string resolved = host;
    if (DomainResolv(resolved) && resolved != host) {
        dbg_printf(DBG_ALERT, "TcpClient: [%u] %s resolves to %s\n", GetConnID(), host.c_str(),
                   resolved.c_str());
        DnsCache::Instance()->Verify(host, resolved);
        m_serverIp = resolved;
    }
    tmr_init(&m_connectTimer);
    tmr_init(&m_handshakeTimer);
    tmr_init(&m_heartbeatTimer);
    tmr_init(&m_reconnectTimer);
    tmr_init(&m_retransTimer);
}

TcpClient::~TcpClient()
{
    m_reconnectEnabled = false;
    m_sock.estabh = nullptr;
    m_sock.recvh = nullptr;
    m_sock.closeh = nullptr;
    tmr_cancel(&m_connectTimer);
    tmr_cancel(&m_handshakeTimer);
    tmr_cancel(&m_heartbeatTimer);
    tmr_cancel(&m_reconnectTimer);
    tmr_cancel(&m_retransTimer);
    m_state = Closing;
    zelrtc_engine_tcp_close(&m_sock);
    m_state = Idle;
    m_sock.tls = nullptr;
    if (m_tls)
        re_defer_deref(m_tls);
    m_tls = nullptr;
    free(m_buffer);
    m_buffer = nullptr;
    dropQueue();
    dbg_printf(DBG_DEBUG, "TcpClient: [%u] Destructor ended\n", 0u);
}

void TcpClient::SetState(State state)
{
    m_state = state;
    m_connectRefused = false;
}

bool TcpClient::DomainResolv(std::string &host)
{
    std::string address;
    const bool ok = g_resolver ? g_resolver(host, address) : systemResolve(host, address);
    if (!ok || address.empty())
        return false;
    host = address;
    return true;
}

void TcpClient::MapBGPToCarrierIP(std::string &ip)
{
    Config *cfg = Config::Instance();
    if (!UseIpMapping() && !cfg->EnableUseIspIpMapping())
        return;
    const std::string mapped = IpMapping::Instance()->Get(ip, cfg->GetNetworkOperator());
    if (!mapped.empty() && mapped != ip) {
        dbg_printf(DBG_INFO, "TcpClient: [%u] %s mapping to %s\n", GetConnID(), ip.c_str(),
                   mapped.c_str());
        ip = mapped;
    }
}

void TcpClient::SetHeartbeatInterval(uint64_t ms)
{
    if (ms == 0)
        return;
    m_heartbeatInterval = ms;
    // The tick runs every second: a heartbeat goes out up to a tick after the interval,
    // so the silence allowed is at least one interval and two ticks. Otherwise a short
    // interval from a server times the link out before its answer can arrive.
    const uint64_t byRatio = (uint64_t)((double)ms * 1.5);
    const uint64_t byTick = ms + 2 * kTickMs;
    m_receiveTimeout = byRatio > byTick ? byRatio : byTick;
}

void TcpClient::SetDelayBackoffStrategy(uint64_t increment, uint64_t threshold)
{
    m_delayIncrement = increment;
    m_reconnectThreshold = threshold > m_initialDelay ? threshold : m_initialDelay;
    dbg_printf(DBG_INFO, "TcpClient: [%u] backoff interval: %llu, reconnect threshold: %llu\n",
               GetConnID(), (unsigned long long)m_delayIncrement,
               (unsigned long long)m_reconnectThreshold);
}

int TcpClient::SetEndpoint(const std::string &host, uint16_t port, bool noDelay, bool replace,
                           uint64_t heartbeatMs)
{
    std::string address = host;
    if (!DomainResolv(address)) {
        dbg_printf(DBG_ERROR, "TcpClient: [%u] Domain resolution failed: %s\n", GetConnID(),
                   host.c_str());
        if (m_listener)
            m_listener->OnReconnectThreshold(6);
        return -1;
    }
    m_host = host;
    if (address != host) {
        dbg_printf(DBG_ALERT, "TcpClient: [%u] %s resolves to %s\n", GetConnID(), host.c_str(),
                   address.c_str());
        DnsCache::Instance()->Verify(host, address);
    }
    MapBGPToCarrierIP(address);
    if (replace && (address != m_serverIp || port != m_port)) {
        dbg_printf(DBG_WARN, "TcpClient: [%u] Endpoint changed %s:%u\n", GetConnID(),
                   address.c_str(), port);
        m_serverIp = address;
        m_port = port;
        SetHeartbeatInterval(heartbeatMs);
        closeSocket();
        SetState(Idle);
    }
    return Connect(noDelay);
}

int TcpClient::Connect(bool noDelay)
{
    m_connectRefused = false;
    if (m_state != Idle) {
        m_connectRefused = true;
        return -1;
    }
    dbg_printf(DBG_ALERT, "TcpClient: [%u] Connect to server %s:%u\n", GetConnID(),
               m_serverIp.c_str(), m_port);
    if (!tmr_isrunning(&m_heartbeatTimer))
        tmr_start(&m_heartbeatTimer, kTickMs, HeartbeatHandler, this);
    const int family = zelrtc_engine_sa_family(m_serverIp.c_str());
    if (family != AF_INET && family != AF_INET6) {
        dbg_printf(DBG_ERROR, "TcpClient: [%u] Illegal IP: %s\n", GetConnID(), m_serverIp.c_str());
        if (m_listener)
            m_listener->OnReconnectThreshold(6);
        return -1;
    }
    m_sock.family = family;
    m_sock.estabh = EstablishedHandler;
    m_sock.recvh = ReceiveHandler;
    m_sock.closeh = ClosedHandler;
    m_sock.user = this;
    m_sock.tls = nullptr;
    m_sock.servername = nullptr;
    if (m_tlsEnabled) {
        // A host name is checked against the certificate's names, an address against
        // its addresses.
        const bool named = zelrtc_engine_sa_family(m_host.c_str()) != AF_INET &&
                           zelrtc_engine_sa_family(m_host.c_str()) != AF_INET6;
        m_tlsName = named ? m_host : m_serverIp;
        if (zelrtc_engine_tls_client(&m_tls, Config::Instance()->GetTlsCaFile().c_str(),
                                     m_tlsName.c_str()) != 0) {
            dbg_printf(DBG_ERROR, "TcpClient: [%u] TLS cannot be set up for %s\n", GetConnID(),
                       m_tlsName.c_str());
            if (m_listener)
                m_listener->OnConnectFailed(m_serverIp, m_port, EINVAL);
            return EINVAL;
        }
        m_sock.tls = m_tls;
        m_sock.servername = named ? m_tlsName.c_str() : nullptr;
    }
    SetState(Connecting);
    m_lastReceived = tmr_jiffies();
    m_noDelay = noDelay;
    tmr_start(&m_connectTimer, kConnectTimeoutMs, ConnectTimeout, this);
    Config *cfg = Config::Instance();
    const int err = zelrtc_engine_tcp_connect(&m_sock, m_serverIp.c_str(), m_port, noDelay,
                                              (size_t)cfg->GetTcpSocketSndBufSize(),
                                              (size_t)cfg->GetTcpSocketRcvBufSize());
    if (err == 0)
        return 0;
    tmr_cancel(&m_connectTimer);
    if (m_listener)
        m_listener->OnConnectFailed(m_serverIp, m_port, err);
    return err;
}

void TcpClient::closeSocket()
{
    zelrtc_engine_tcp_close(&m_sock);
}

void TcpClient::Close(int notify)
{
    closeSocket();
    if (notify == 0) {
        SetState(Idle);
        return;
    }
    closedSequence();
}

void TcpClient::closedSequence()
{
    if (m_state == Connected) {
        ++m_handshakeFailures;
        if (m_handshakeFailures > 2)
            m_currentDelay = m_reconnectThreshold;
    }
    SetState(Idle);
    OnTcpConnectionClosed();
    if (tmr_is_pending(&m_reconnectTimer) != 0)
        Reconnect(false);
}

void TcpClient::closeWithSequence()
{
    closeSocket();
    closedSequence();
}

void TcpClient::Reconnect(bool immediately)
{
    if (immediately) {
        if (m_state == Idle || m_state == Connecting) {
            closeSocket();
            SetState(Idle);
            tmr_start(&m_reconnectTimer, 0, ReconnectHandler, this);
        }
        return;
    }
    uint64_t d = m_currentDelay;
    if (d >= m_reconnectThreshold) {
        if (m_listener && m_listener->OnReconnectThreshold(4))
            return;
        d = m_initialDelay;
        m_handshakeFailures = 0;
        m_currentDelay = d;
    }
    if (m_reconnectEnabled) {
        tmr_start(&m_reconnectTimer, d, ReconnectHandler, this);
        m_currentDelay += m_delayIncrement;
    }
}

void TcpClient::ReconnectHandler(void *arg)
{
    auto *self = static_cast<TcpClient *>(arg);
    if (self->m_state != Idle || !self->m_reconnectEnabled)
        return;
    if (self->PreConnect() != 0) {
        self->m_currentDelay = 1000;
        self->Reconnect(false);
        return;
    }
    self->Connect(self->m_noDelay);
}

void TcpClient::EstablishedHandler(void *user)
{
    auto *self = static_cast<TcpClient *>(user);
    tmr_cancel(&self->m_connectTimer);
    dbg_printf(DBG_INFO, "TcpClient: [%u] Connection succeeded\n", self->GetConnID());
    self->resetBuffer();
    self->SetState(Connected);
    self->m_currentDelay = self->m_initialDelay;
    self->m_lastHeartbeatSent = self->m_lastReceived = tmr_jiffies();
    self->OnTcpConnectionEstablished();
    tmr_start(&self->m_handshakeTimer, kHandshakeTimeoutMs, HandshakeTimeout, self);
}

void TcpClient::ClosedHandler(int err, void *user)
{
    auto *self = static_cast<TcpClient *>(user);
    tmr_cancel(&self->m_connectTimer);
    dbg_printf(DBG_ALERT, "TcpClient: [%u] Connection closed(%d) %s:%u\n", self->GetConnID(), err,
               self->m_serverIp.c_str(), self->m_port);
    self->closedSequence();
}

void TcpClient::ConnectTimeout(void *arg)
{
    auto *self = static_cast<TcpClient *>(arg);
    if (self->m_state != Connecting)
        return;
    dbg_printf(DBG_WARN, "TcpClient: [%u] Connect timeout\n", self->GetConnID());
    self->closeWithSequence();
}

void TcpClient::HandshakeTimeout(void *arg)
{
    auto *self = static_cast<TcpClient *>(arg);
    if (self->m_state != Connected)
        return;
    dbg_printf(DBG_WARN, "TcpClient: [%u] Handshake timeout\n", self->GetConnID());
    self->closeWithSequence();
}

void TcpClient::HeartbeatHandler(void *arg)
{
    auto *self = static_cast<TcpClient *>(arg);
    uint64_t now = tmr_jiffies();
    if (self->m_state == Ready && now - self->m_lastHeartbeatSent > self->m_heartbeatInterval) {
        self->OnTcpSendHeartbeat(0);
        self->m_lastHeartbeatSent = now;
    }
    now = tmr_jiffies();
    if ((self->m_state == Connected || self->m_state == Ready) &&
        now - self->m_lastReceived > self->m_receiveTimeout)
        self->OnTcpConnectionTimeout();
    tmr_start(&self->m_heartbeatTimer, kTickMs, HeartbeatHandler, self);
}

void TcpClient::resetBuffer()
{
    if (m_buffer)
        memset(m_buffer, 0, m_capacity);
    m_readOffset = 0;
    m_held = 0;
    ++m_bufferGeneration;
}

void TcpClient::Reset()
{
    resetBuffer();
    SetState(Connected);
    m_currentDelay = m_initialDelay;
    m_lastHeartbeatSent = m_lastReceived = tmr_jiffies();
}

void TcpClient::ReceiveHandler(const uint8_t *data, size_t len, void *user)
{
    static_cast<TcpClient *>(user)->onReceive(data, len);
}

void TcpClient::onReceive(const uint8_t *data, size_t len)
{
    if (!len)
        return;
    if (m_held + len < m_held) {
        dbg_printf(DBG_ERROR, "TcpClient: [%u] Packet too large, closing connection\n",
                   GetConnID());
        closeWithSequence();
        return;
    }
    if (!m_buffer) {
        m_buffer = static_cast<uint8_t *>(calloc(1, m_capacity));
        if (!m_buffer) {
            dbg_printf(DBG_ERROR, "TcpClient: [%u] Out of memory for the receive buffer\n",
                       GetConnID());
            closeWithSequence();
            return;
        }
    }
    if (m_held + len > m_capacity) {
        const uint64_t unread = m_held - m_readOffset;
        if (unread && m_readOffset)
            memmove(m_buffer, m_buffer + m_readOffset, unread);
        m_held = unread;
        m_readOffset = 0;
        if (m_held + len > m_capacity) {
            // Only reached for frames within the cap: their size was checked when the
            // header arrived, so the growth is bounded.
            const uint64_t cap = m_held + len;
            uint8_t *grown = static_cast<uint8_t *>(realloc(m_buffer, cap));
            if (!grown) {
                dbg_printf(DBG_ERROR, "TcpClient: [%u] Out of memory for the receive buffer\n",
                           GetConnID());
                closeWithSequence();
                return;
            }
            m_buffer = grown;
            m_capacity = cap;
        }
    }
    memcpy(m_buffer + m_held, data, len);
    m_held += len;
    m_lastReceived = tmr_jiffies();

    const uint64_t maxFrame = Config::Instance()->GetMaxFrameSize();
    while ((m_state == Connected || m_state == Ready) && m_held - m_readOffset > 4) {
        FrameView f;
        const ExtHelper::ParseResult r =
            ExtHelper::ParseStreamFrame(m_buffer + m_readOffset, m_held - m_readOffset, f);
        if (r == ExtHelper::kIllegal) {
            dbg_printf(DBG_ERROR, "TcpClient: [%u] Illegal message, closing the connection\n",
                       GetConnID());
            closeWithSequence();
            return;
        }
        if (f.frameSize > maxFrame) {
            dbg_printf(DBG_ERROR,
                       "TcpClient: [%u] Frame of %llu bytes exceeds the limit of %llu, closing "
                       "the connection\n",
                       GetConnID(), (unsigned long long)f.frameSize,
                       (unsigned long long)maxFrame);
            closeWithSequence();
            return;
        }
        if (r == ExtHelper::kIncomplete)
            break;
        const uint64_t generation = m_bufferGeneration;
        const int rc = OnTcpConnectionPacketReceived(f.type, f.ext, f.extLen, f.payload,
                                                     f.payloadLen);
        if (rc != 0) {
            closeWithSequence();
            return;
        }
        if (generation != m_bufferGeneration)
            return;   // the subclass reset the link inside its handler
        m_readOffset += f.frameSize;
        if (m_readOffset == m_held)
            m_readOffset = m_held = 0;
    }
    if (m_readOffset) {
        const uint64_t unread = m_held - m_readOffset;
        memmove(m_buffer, m_buffer + m_readOffset, unread);
        m_held = unread;
        m_readOffset = 0;
    }
}

int TcpClient::Send(int type)
{
    uint8_t frame[5];
    uint32_t pos = 0;
    ExtHelper::Header(frame, pos, (uint8_t)type);
    return Send(frame, pos);
}

int TcpClient::Send(int type, const uint8_t *data, uint32_t len)
{
    uint8_t *buf = static_cast<uint8_t *>(mem_get_pool(9 + len));
    if (!buf) {
        dbg_printf(DBG_ERROR, "TcpClient: Out of memory!\n");
        return -1;
    }
    uint32_t pos = 0;
    ExtHelper::WithoutExtHeader(buf, pos, (uint8_t)type, len);
    ExtHelper::Write(buf, pos, data, len);
    return Send(buf, pos);
}

int TcpClient::DoSend(const uint8_t *frame, uint64_t len, uint64_t &unsent)
{
    if (m_state != Connected && m_state != Ready)
        return -1;
    size_t left = 0;
    int err = zelrtc_engine_tcp_send(&m_sock, frame, (size_t)len, &left);
    unsent = left;
    if (err == 0)
        return 0;
    dbg_printf(DBG_ERROR, "TcpClient: [%u] TCP(%s:%u) send error: %d\n", GetConnID(),
               m_serverIp.c_str(), m_port, err);
    if (err == ENOSPC)
        return EBUSY;
    if (err == EINVAL) {
        closeWithSequence();
        return EINVAL;
    }
    return err;
}

int TcpClient::Send(const uint8_t *frame, uint64_t len)
{
    if (!m_retransmit) {
        uint64_t unsent = 0;
        return DoSend(frame, len, unsent);
    }
    if (!m_queue.empty()) {
        if (m_state == Connected || m_state == Ready)
            queuePacket(frame, len);
        return 0;
    }
    if (m_state != Connected && m_state != Ready)
        return -1;
    size_t unsent = 0;
    const int err = zelrtc_engine_tcp_send(&m_sock, frame, (size_t)len, &unsent);
    if (err == 0)
        return 0;
    dbg_printf(DBG_ERROR, "TcpClient: [%u] TCP(%s:%u) send error: %d\n", GetConnID(),
               m_serverIp.c_str(), m_port, err);
    if (err == EBUSY || err == ENOSPC) {
        if ((m_state == Connected || m_state == Ready) && unsent)
            queuePacket(frame + (len - unsent), unsent);
        return EBUSY;
    }
    if (err == EINVAL) {
        closeWithSequence();
        return EINVAL;
    }
    return err;
}

void TcpClient::queuePacket(const uint8_t *data, uint64_t len)
{
    if (!len || len > UINT32_MAX)
        return;
    auto *p = new RetransmissionPacket;
    p->data = static_cast<uint8_t *>(malloc(len));
    if (!p->data) {
        delete p;
        return;
    }
    memcpy(p->data, data, len);
    p->next = p->data;
    p->remaining = p->length = (uint32_t)len;
    m_queue.push_back(p);
    tmr_start(&m_retransTimer, 0, RetransmissionHandler, this);
}

void TcpClient::popQueue()
{
    RetransmissionPacket *p = m_queue.front();
    m_queue.pop_front();
    free(p->data);
    delete p;
}

void TcpClient::dropQueue()
{
    while (!m_queue.empty())
        popQueue();
}

void TcpClient::RetransmissionHandler(void *arg)
{
    auto *self = static_cast<TcpClient *>(arg);
    if (self->m_queue.empty())
        return;
    if (self->m_state != Connected && self->m_state != Ready) {
        self->dropQueue();
        return;
    }
    RetransmissionPacket *head = self->m_queue.front();
    size_t unsent = 0;
    const int err = zelrtc_engine_tcp_send(&self->m_sock, head->next, head->remaining, &unsent);
    if (err == ENOSPC || err == EBUSY) {
        if (unsent < head->remaining) {
            const uint32_t went = head->remaining - (uint32_t)unsent;
            head->next += went;
            head->remaining -= went;
        }
    } else {
        if (err)
            dbg_printf(DBG_WARN, "TcpClient: [%u] TCP send error: %d\n", self->GetConnID(), err);
        self->popQueue();
    }
    if (!self->m_queue.empty())
        tmr_start(&self->m_retransTimer, kRetransmitTickMs, RetransmissionHandler, self);
}

bool TcpClient::IsSendBufferFull(uint64_t)
{
    const size_t capacity = zelrtc_engine_tcp_get_txq_capacity(&m_sock);
    const size_t waiting = zelrtc_engine_tcp_get_txq_size(&m_sock);
    return waiting >= (size_t)((double)capacity * 0.9) || m_queue.size() > 2;
}

int TcpClient::GetLocalAddr(std::string &ip, uint16_t &port) const
{
    struct sa local;
    if (zelrtc_engine_tcp_local_addr(&m_sock, &local) != 0)
        return -1;
    char buf[64] = {0};
    sa_ntop(&local, buf, sizeof(buf));
    ip = buf;
    port = sa_port(&local);
    return 0;
}

} // namespace zelrtc
