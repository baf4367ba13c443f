#include "udp_transport.h"

#include "live_connection.h"
#include "payload_crypto.h"
#include "rtp_stream.h"
#include "zelrtc_config.h"

#include <cmath>
#include <cstring>

namespace zelrtc {

namespace {

constexpr uint64_t kHandshakeRetryMs = 2000;
constexpr uint32_t kMaxRttSample = 10000;

void put16(uint8_t *p, uint16_t v)
{
    p[0] = (uint8_t)(v >> 8);
    p[1] = (uint8_t)v;
}

void put64(uint8_t *p, uint64_t v)
{
    for (int i = 7; i >= 0; --i) {
        p[i] = (uint8_t)v;
        v >>= 8;
    }
}

uint64_t get64(const uint8_t *p)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | p[i];
    return v;
}

} // namespace

UdpTransport::UdpTransport(LiveConnection *connection, const std::string &sessionId)
    : UdpConnection(sessionId), m_connection(connection)
{
    tmr_init(&m_heartbeatTimer);
    tmr_init(&m_handshakeTimer);
    memset(&m_remote, 0, sizeof(m_remote));
    tmr_start_real(&m_heartbeatTimer, 1000, HeartbeatHandler, this, "HeartbeatHandler");
    dbg_printf(DBG_INFO, "UdpTransport: [%u] Constructor started (%p)\n", GetConnID(), (void *)this);
}

UdpTransport::~UdpTransport()
{
    tmr_cancel(&m_heartbeatTimer);
    tmr_cancel(&m_handshakeTimer);
    dbg_printf(DBG_INFO, "UdpTransport: [%u] Destructor ended (%p)\n", GetConnID(), (void *)this);
}

unsigned UdpTransport::GetConnID() const
{
    return m_connection ? m_connection->GetConnID() : 0;
}

int UdpTransport::Connect(const std::string &localHost, uint16_t localPort,
                          const std::string &remoteHost, uint16_t remotePort)
{
    const int rc = UdpConnection::Connect(localHost, localPort, remoteHost, remotePort);
    if (rc != 0)
        return rc;
    m_remoteSet = sa_set_str(&m_remote, remoteHost.c_str(), remotePort) == 0;
    tmr_start_real(&m_handshakeTimer, kHandshakeRetryMs, HandshakeTimeoutHandler, this,
                   "HandshakeTimeoutHandler");
    return sendLogin();
}

void UdpTransport::Close()
{
    UdpConnection::Close();
    m_state = 0;
}

int UdpTransport::sendLogin()
{
    return Send(kMsgHandshake, nullptr);
}

bool UdpTransport::fromServer(const struct sa *from) const
{
    return m_remoteSet && from && sa_cmp(from, &m_remote, SA_ALL);
}

bool UdpTransport::CheckConnectionTimeout() const
{
    if (m_lastReceive == 0)
        return false;
    return tmr_jiffies() - m_lastReceive > Config::Instance()->GetRelayUdpDataTimeout();
}

void UdpTransport::ResetKeepAlive()
{
    m_lastReceive = tmr_jiffies();
    if (m_state == 1)
        return;
    dbg_printf(DBG_WARN, "UdpTransport: [%u] Login handshake again\n", GetConnID());
    m_handshakeTries = 0;
    tmr_start_real(&m_handshakeTimer, kHandshakeRetryMs, HandshakeTimeoutHandler, this,
                   "HandshakeTimeoutHandler");
    sendLogin();
}

void UdpTransport::HandshakeTimeoutHandler(void *arg)
{
    auto *self = static_cast<UdpTransport *>(arg);
    if (self->m_state == 1)
        return;
    if (Config::Instance()->GetAutoTransportRule() != 0 && self->m_handshakeTries == 3) {
        dbg_printf(DBG_WARN, "UdpTransport: [%u] Handshake timeout! Possible UDP restrictions\n",
                   self->GetConnID());
        if (self->m_connection->ChangeTransport("tcp") == 0)
            ZelrtcFsm::Transit(self->m_connection->GetFsm(), 5);
    }
    if (self->m_handshakeTries > 9) {
        dbg_printf(DBG_WARN, "UdpTransport: [%u] Handshake failure reaches threshold, not retry\n",
                   self->GetConnID());
        return;
    }
    dbg_printf(DBG_WARN, "UdpTransport: [%u] Handshake timeout, retry it\n", self->GetConnID());
    ++self->m_handshakeTries;
    tmr_start_real(&self->m_handshakeTimer, kHandshakeRetryMs, HandshakeTimeoutHandler, self,
                   "HandshakeTimeoutHandler");
    self->sendLogin();
}

void UdpTransport::HeartbeatHandler(void *arg)
{
    auto *self = static_cast<UdpTransport *>(arg);
    if (self->m_state == 1) {
        if (self->m_echoSeq > 9 && !self->m_connection->IsUsingUDP()) {
            tmr_start_real(&self->m_heartbeatTimer, 5000, HeartbeatHandler, self,
                           "HeartbeatHandler");
            return;
        }
        const uint16_t seq = self->m_echoSeq++;
        self->SendEchoMessage(seq, tmr_jiffies(), false, nullptr);
        dbg_printf(DBG_DEBUG, "UdpTransport: [%u] Send echo message(%u) to %s:%u\n",
                   self->GetConnID(), seq, self->GetHost().c_str(), self->GetPort());
    }
    tmr_start_real(&self->m_heartbeatTimer, self->m_echoSeq > 9 ? 5000 : 1000, HeartbeatHandler,
                   self, "HeartbeatHandler");
}

void UdpTransport::SendEchoMessage(uint16_t seq, uint64_t time, bool reply, const struct sa *to)
{
    uint8_t payload[13];
    put16(payload, seq);
    put64(payload + 2, time);
    put16(payload + 10, (uint16_t)m_avgRtt);
    payload[12] = reply ? 1 : 0;
    Send(kMsgEcho, payload, sizeof(payload), to);
}

void UdpTransport::OnRecvEchoMessage(const uint8_t *payload, uint64_t len, const struct sa *from)
{
    if (len != 13)
        return;
    const uint16_t seq = (uint16_t)((payload[0] << 8) | payload[1]);
    const uint64_t time = get64(payload + 2);
    if (payload[12] == 0) {
        SendEchoMessage(seq, time, true, from);
        return;
    }
    const uint32_t sample = (uint32_t)(tmr_jiffies() - time);
    if (sample > kMaxRttSample)
        return;
    m_rttSamples.push_back(sample);
    m_rttSum += sample;
    if (m_rttSamples.size() > m_rttWindow) {
        m_rttSum -= m_rttSamples.front();
        m_rttSamples.pop_front();
    }
    m_avgRtt = (uint32_t)std::lround((double)m_rttSum / (double)m_rttSamples.size());
    char addr[64] = {0};
    if (from)
        sa_ntop(from, addr, sizeof(addr));
    dbg_printf(DBG_DEBUG,
               "UdpTransport: [%u] Received echo message(%u) from %s:%u RTT: %u AVG_RTT: %u\n",
               GetConnID(), seq, addr, from ? sa_port(from) : 0, sample, m_avgRtt);
    if (m_connection->IsUsingUDP())
        m_connection->UpdateRTT(m_avgRtt, sample);
}

int UdpTransport::SendData(int type, const std::string &streamId, const uint8_t *payload,
                           uint32_t length, int extra, bool encrypted)
{
    const std::string &sid = GetConnectionId();
    const uint32_t extLen = (2 + (uint32_t)sid.size()) +
                            (streamId.empty() ? 0 : 2 + (uint32_t)streamId.size()) +
                            m_connection->AddExtLen(type, extra, encrypted);
    if (extLen > 255)
        return -1;
    uint8_t *buf = static_cast<uint8_t *>(mem_get_pool(length + extLen + 10));
    if (!buf) {
        dbg_printf(DBG_ERROR, "UdpTransport: [%u] Out of memory!\n", GetConnID());
        return -1;
    }
    uint32_t pos = 0;
    ExtHelper::FullHeader(buf, pos, (uint8_t)type, (uint8_t)extLen, length);
    ExtHelper::Write(buf, pos, kTagSessionId, sid);
    if (!streamId.empty())
        ExtHelper::Write(buf, pos, kTagStreamId, streamId);
    m_connection->AddExtData(type, extra, buf, pos, encrypted);
    ExtHelper::Write(buf, pos, payload, length);
    return Send(buf, pos, nullptr);
}

void UdpTransport::OnRecvRtpPacket(const ExtHelper::ItemMap &items, const uint8_t *payload,
                                   uint64_t len)
{
    if (len < 12)
        return;
    uint8_t retransmit = 0, encrypted = 0;
    ExtHelper::Read(&items, kTagRetransmit, retransmit);
    ExtHelper::Read(&items, kTagEncrypted, encrypted);
    std::string streamId;
    ExtHelper::Read(&items, kTagStreamId, streamId);
    std::vector<uint8_t> plain;
    if (encrypted && len > 12 && Config::Instance()->EnableVideoEncryption() &&
        m_connection->EncryptionActive()) {
        plain = DecryptRtpPacket(payload, (size_t)len, m_connection->StreamKey());
        if (plain.size() < 12)
            return;
        payload = plain.data();
        len = plain.size();
    }
    if (m_connection->HandleRtpPacket(streamId, payload, (uint32_t)len, retransmit, 0) != 0)
        m_connection->PutRtpCache(streamId, payload, (uint32_t)len, retransmit);
}

void UdpTransport::OnRecvRtpFeedback(int kind, const ExtHelper::ItemMap &items,
                                     const uint8_t *payload, uint64_t len)
{
    std::string streamId;
    ExtHelper::Read(&items, kTagStreamId, streamId);
    uint8_t pt = 0;
    ExtHelper::Read(&items, kTagNackPayloadType, pt);
    if (RtpStream *s = m_connection->GetMediaChannel(streamId))
        s->ParseRtpFeedback(kind, payload, (uint32_t)len, pt);
}

void UdpTransport::HandleMessage(const struct sa *from, uint16_t type, const uint8_t *ext,
                                 uint64_t extLen, const uint8_t *payload, uint64_t payloadLen)
{
    // Only the live server's endpoint speaks on this socket: a datagram from elsewhere
    // would otherwise log the leg in or inject media.
    if (!fromServer(from))
        return;
    ExtHelper::ItemMap items;
    if (ext && extLen)
        ExtHelper::ParseExtHeader(ext, (unsigned)extLen, items);
    // The server need not name the session, but a frame that names another one is not ours.
    std::string sid;
    if (items.count(kTagSessionId) &&
        (ExtHelper::Read(&items, kTagSessionId, sid) != 0 || sid != GetConnectionId()))
        return;
    if (type == kMsgHandshake) {
        dbg_printf(DBG_INFO, "UdpTransport: [%u] UDP handshake succeeded\n", GetConnID());
        m_state = 1;
        if (!m_connection->TcpAnnounced())
            ZelrtcFsm::Transit(m_connection->GetFsm(), 6);
        m_connection->SetMediaTransport(0);
    } else if (m_state == 1) {
        switch (type) {
        case kMsgRtp:
            if (payloadLen)
                OnRecvRtpPacket(items, payload, payloadLen);
            break;
        case kMsgRtpNack:
        case kMsgRtpNack2:
            OnRecvRtpFeedback(type == kMsgRtpNack ? 0 : 1, items, payload, payloadLen);
            break;
        case kMsgHeartbeat:
            dbg_printf(DBG_DEBUG, "UdpTransport: [%u] Received heartbeat response\n", GetConnID());
            break;
        case kMsgEcho:
            if (payloadLen == 13)
                OnRecvEchoMessage(payload, payloadLen, from);
            break;
        default:
            break;
        }
    }
    m_lastReceive = tmr_jiffies();
    if (m_state != 1) {
        dbg_printf(DBG_WARN, "UdpTransport: [%u] Login handshake again\n", GetConnID());
        m_handshakeTries = 0;
        tmr_start_real(&m_handshakeTimer, kHandshakeRetryMs, HandshakeTimeoutHandler, this,
                       "HandshakeTimeoutHandler");
        sendLogin();
    }
}

} // namespace zelrtc
