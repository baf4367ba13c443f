#include "udp_transport.h"

#include "live_connection.h"
#include "payload_crypto.h"
#include "rtp_stream.h"
#include "zelrtc_config.h"

#include <cstring>

namespace zelrtc {

UdpTransport::UdpTransport(LiveConnection *connection, const std::string &sessionId)
    : UdpLeg("UdpTransport", sessionId), m_connection(connection)
{
    dbg_printf(DBG_INFO, "UdpTransport: [%u] Constructor started (%p)\n", GetConnID(), (void *)this);
}

UdpTransport::~UdpTransport()
{
    dbg_printf(DBG_INFO, "UdpTransport: [%u] Destructor ended (%p)\n", GetConnID(), (void *)this);
}

unsigned UdpTransport::GetConnID() const
{
    return m_connection ? m_connection->GetConnID() : 0;
}

bool UdpTransport::OwnerUsesUdp() const
{
    return m_connection->GetFsm()->current == m_connection->UdpStateHandler();
}

void UdpTransport::OnLoginFallback()
{
    if (m_connection->ChangeTransport("tcp") == 0)
        ZelrtcFsm::Transit(m_connection->GetFsm(), 5);
}

void UdpTransport::OnRoundTrip(uint32_t avgRtt, uint32_t sample)
{
    if (m_connection->IsUsingUDP())
        m_connection->UpdateRTT(avgRtt, sample);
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
    if (Retired() || !FromServer(from))
        return;
    ExtHelper::ItemMap items;
    if (ext && extLen)
        ExtHelper::ParseExtHeader(ext, (unsigned)extLen, items);
    // The server need not name the session, but a frame that names another one is not ours.
    const std::weak_ptr<bool> alive = Alive();
    std::string sid;
    if (items.count(kTagSessionId) &&
        (ExtHelper::Read(&items, kTagSessionId, sid) != 0 || sid != GetConnectionId()))
        return;
    if (type == kMsgHandshake) {
        dbg_printf(DBG_INFO, "UdpTransport: [%u] UDP handshake succeeded\n", GetConnID());
        LoggedIn();
        if (!m_connection->TcpAnnounced())
            ZelrtcFsm::Transit(m_connection->GetFsm(), 6);
        m_connection->SetMediaTransport(0);
        if (alive.expired())
            return;
    } else if (IsLoggedIn()) {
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
    if (alive.expired())
        return;
    Received();
}

} // namespace zelrtc
