#include "udp_leg.h"

#include "ext_helper.h"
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

UdpLeg::UdpLeg(const char *tag, const std::string &sessionId)
    : UdpConnection(sessionId), m_tag(tag)
{
    tmr_init(&m_heartbeatTimer);
    tmr_init(&m_handshakeTimer);
    memset(&m_remote, 0, sizeof(m_remote));
    tmr_start_real(&m_heartbeatTimer, 1000, HeartbeatHandler, this, "HeartbeatHandler");
}

UdpLeg::~UdpLeg()
{
    tmr_cancel(&m_heartbeatTimer);
    tmr_cancel(&m_handshakeTimer);
}

int UdpLeg::Connect(const std::string &localHost, uint16_t localPort,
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

void UdpLeg::Retire()
{
    tmr_cancel(&m_heartbeatTimer);
    tmr_cancel(&m_handshakeTimer);
    m_state = 0;
    m_retired = true;
}

void UdpLeg::Close()
{
    UdpConnection::Close();
    m_state = 0;
}

int UdpLeg::sendLogin()
{
    return Send(kMsgHandshake, nullptr);
}

bool UdpLeg::FromServer(const struct sa *from) const
{
    return m_remoteSet && from && sa_cmp(from, &m_remote, SA_ALL);
}

bool UdpLeg::CheckConnectionTimeout() const
{
    if (m_lastReceive == 0)
        return false;
    return tmr_jiffies() - m_lastReceive > Config::Instance()->GetRelayUdpDataTimeout();
}

void UdpLeg::restartLogin()
{
    dbg_printf(DBG_WARN, "%s: [%u] Login handshake again\n", m_tag, GetConnID());
    m_handshakeTries = 0;
    tmr_start_real(&m_handshakeTimer, kHandshakeRetryMs, HandshakeTimeoutHandler, this,
                   "HandshakeTimeoutHandler");
    sendLogin();
}

void UdpLeg::ResetKeepAlive()
{
    m_lastReceive = tmr_jiffies();
    if (m_state != 1)
        restartLogin();
}

void UdpLeg::Received()
{
    m_lastReceive = tmr_jiffies();
    if (m_state != 1)
        restartLogin();
}

void UdpLeg::HandshakeTimeoutHandler(void *arg)
{
    auto *self = static_cast<UdpLeg *>(arg);
    if (self->m_state == 1)
        return;
    if (Config::Instance()->GetAutoTransportRule() != 0 && self->m_handshakeTries == 3) {
        dbg_printf(DBG_WARN, "%s: [%u] Handshake timeout! Possible UDP restrictions\n",
                   self->m_tag, self->GetConnID());
        const std::weak_ptr<bool> alive = self->m_alive;
        self->OnLoginFallback();
        if (alive.expired())
            return;
    }
    if (self->m_handshakeTries > 9) {
        dbg_printf(DBG_WARN, "%s: [%u] Handshake failure reaches threshold, not retry\n",
                   self->m_tag, self->GetConnID());
        return;
    }
    dbg_printf(DBG_WARN, "%s: [%u] Handshake timeout, retry it\n", self->m_tag, self->GetConnID());
    ++self->m_handshakeTries;
    tmr_start_real(&self->m_handshakeTimer, kHandshakeRetryMs, HandshakeTimeoutHandler, self,
                   "HandshakeTimeoutHandler");
    self->sendLogin();
}

void UdpLeg::HeartbeatHandler(void *arg)
{
    auto *self = static_cast<UdpLeg *>(arg);
    if (self->m_state == 1) {
        if (self->m_echoSeq > 9 && !self->OwnerUsesUdp()) {
            tmr_start_real(&self->m_heartbeatTimer, 5000, HeartbeatHandler, self,
                           "HeartbeatHandler");
            return;
        }
        const uint16_t seq = self->m_echoSeq++;
        self->SendEchoMessage(seq, tmr_jiffies(), false, nullptr);
        dbg_printf(DBG_DEBUG, "%s: [%u] Send echo message(%u) to %s:%u\n", self->m_tag,
                   self->GetConnID(), seq, self->GetHost().c_str(), self->GetPort());
    }
    tmr_start_real(&self->m_heartbeatTimer, self->m_echoSeq > 9 ? 5000 : 1000, HeartbeatHandler,
                   self, "HeartbeatHandler");
}

void UdpLeg::SendEchoMessage(uint16_t seq, uint64_t time, bool reply, const struct sa *to)
{
    uint8_t payload[13];
    put16(payload, seq);
    put64(payload + 2, time);
    put16(payload + 10, (uint16_t)m_avgRtt);
    payload[12] = reply ? 1 : 0;
    Send(kMsgEcho, payload, sizeof(payload), to);
}

void UdpLeg::OnRecvEchoMessage(const uint8_t *payload, uint64_t len, const struct sa *from)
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
    dbg_printf(DBG_DEBUG, "%s: [%u] Received echo message(%u) from %s:%u RTT: %u AVG_RTT: %u\n",
               m_tag, GetConnID(), seq, addr, from ? sa_port(from) : 0, sample, m_avgRtt);
    OnRoundTrip(m_avgRtt, sample);
}

} // namespace zelrtc
