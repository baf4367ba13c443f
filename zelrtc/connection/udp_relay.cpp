#include "udp_relay.h"

#include "ext_helper.h"
#include "relay_connection.h"
#include "rtc_connection.h"
#include "zelrtc_config.h"

#include <cstring>

namespace zelrtc {

UdpRelay::UdpRelay(RtcConnection *connection, RelayConnection *relay, const std::string &sessionId)
    : UdpLeg("UdpRelay", sessionId), m_connection(connection), m_relay(relay)
{
    dbg_printf(DBG_INFO, "UdpRelay: [%u] Constructor started (%p)\n", GetConnID(), (void *)this);
}

UdpRelay::~UdpRelay()
{
    dbg_printf(DBG_INFO, "UdpRelay: [%u] Destructor ended (%p)\n", GetConnID(), (void *)this);
}

unsigned UdpRelay::GetConnID() const
{
    return m_connection ? m_connection->GetConnID() : 0;
}

bool UdpRelay::OwnerUsesUdp() const
{
    return m_relay->IsUsingUDP();
}

void UdpRelay::OnLoginFallback()
{
    const uint32_t rule = Config::Instance()->GetAutoTransportRule();
    const std::string peer = rule == 1 ? std::string() : m_connection->GetRelayPeerId();
    if (m_relay->ChangeTransport("tcp", peer) == 0)
        ZelrtcFsm::Transit(m_relay->GetFsm(), 5);
}

void UdpRelay::OnRoundTrip(uint32_t avgRtt, uint32_t sample)
{
    if (m_connection->PeekActiveRelay() == m_relay && !m_connection->IsUsingP2P() &&
        m_relay->IsUsingUDP())
        m_connection->UpdateRTT(avgRtt, sample);
}

int UdpRelay::SendData(int type, const std::string &peerId, const std::string &streamId,
                       const uint8_t *payload, uint32_t length, int extra, bool encrypted)
{
    const std::string &sid = GetConnectionId();
    const uint32_t extLen = (2 + (uint32_t)sid.size()) + (2 + (uint32_t)peerId.size()) +
                            (streamId.empty() ? 0 : 2 + (uint32_t)streamId.size()) +
                            m_relay->AddExtLen(type, extra, encrypted);
    if (extLen > 255)
        return -1;
    uint8_t *buf = static_cast<uint8_t *>(mem_get_pool(length + extLen + 10));
    if (!buf) {
        dbg_printf(DBG_ERROR, "UdpRelay: [%u] Out of memory!\n", GetConnID());
        return -1;
    }
    uint32_t pos = 0;
    ExtHelper::FullHeader(buf, pos, (uint8_t)type, (uint8_t)extLen, length);
    ExtHelper::Write(buf, pos, kTagSessionId, sid);
    ExtHelper::Write(buf, pos, kTagRelayId, peerId);
    if (!streamId.empty())
        ExtHelper::Write(buf, pos, kTagStreamId, streamId);
    m_relay->AddExtData(type, extra, buf, pos, encrypted);
    ExtHelper::Write(buf, pos, payload, length);
    return Send(buf, pos, nullptr);
}

void UdpRelay::HandleMessage(const struct sa *from, uint16_t type, const uint8_t *ext,
                             uint64_t extLen, const uint8_t *payload, uint64_t payloadLen)
{
    // Only the relay's own endpoint speaks on this socket, and only for this session: a
    // datagram from elsewhere or for another session would otherwise log the leg in or
    // inject media.
    if (!FromServer(from))
        return;
    ExtHelper::ItemMap items;
    if (ext && extLen)
        ExtHelper::ParseExtHeader(ext, (unsigned)extLen, items);
    std::string sid;
    if (ExtHelper::Read(&items, kTagSessionId, sid) != 0 || sid.empty()) {
        dbg_printf(DBG_ERROR, "UdpRelay: [%u] No session ID in extension header(%u)\n", GetConnID(),
                   type);
        return;
    }
    if (sid != GetConnectionId())
        return;
    if (type == kMsgHandshake) {
        dbg_printf(DBG_INFO, "UdpRelay: [%u] UDP handshake succeeded\n", GetConnID());
        LoggedIn();
        if (!m_relay->TcpAnnounced())
            ZelrtcFsm::Transit(m_relay->GetFsm(), 6);
        if (m_relay->AttachOnLogin()) {
            m_connection->SetActiveRelayConnection(m_relay);
            m_relay->Inactive();
        }
        // the transport change may end the relay's link, and the leg with it: nothing of
        // the leg is touched after it
        m_connection->SetRelayMediaTransport(0, 0);
        return;
    }
    const std::weak_ptr<bool> alive = Alive();
    if (IsLoggedIn()) {
        switch (type) {
        case kMsgRtp:
            if (payloadLen)
                m_relay->OnUdpRtpPacket(items, payload, payloadLen);
            break;
        case kMsgRtpNack:
        case kMsgRtpNack2:
            m_relay->OnUdpRtpFeedback(type == kMsgRtpNack ? 0 : 1, items, payload, payloadLen);
            break;
        case kMsgHeartbeat:
            dbg_printf(DBG_DEBUG, "UdpRelay: [%u] Received heartbeat response\n", GetConnID());
            break;
        case kMsgEcho:
            if (payloadLen == 13)
                OnRecvEchoMessage(payload, payloadLen, from);
            break;
        default:
            break;
        }
    }
    if (alive.expired())
        return;
    Received();
}

} // namespace zelrtc
