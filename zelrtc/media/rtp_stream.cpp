#include "rtp_stream.h"

#include "zelrtc_config.h"

#include <cstring>

namespace zelrtc {

RtpStream::RtpStream(ConnectionContext *context, StreamChannel *channel,
                     const ZELRTC_MediaMetadata *metadata, bool retain)
    : m_context(context), m_channel(channel), m_retain(retain)
{
    memset(&m_metadata, 0, sizeof(m_metadata));
    if (metadata)
        m_metadata = *metadata;
    m_metadata.streamId[sizeof(m_metadata.streamId) - 1] = 0;
    dbg_printf(DBG_INFO, "RtpStream: [%u] Creating media streamId: %s\n", ConnectionId(),
               m_metadata.streamId);
}

RtpStream::~RtpStream()
{
    delete m_videoMuxer;
    delete m_audioMuxer;
    Release();
    dbg_printf(DBG_INFO, "RtpStream: [%u] Destructor ended streamId: %s\n", ConnectionId(),
               m_metadata.streamId);
}

int RtpStream::OnRtpPacket(const uint8_t *data, uint32_t size, uint32_t timestamp,
                           uint32_t retransmission, void *param, RtpMuxer *muxer, Packet *packet)
{
    auto *self = static_cast<RtpStream *>(param);
    if (!self || !data || size <= RTP_FIXED_HEADER)
        return -1;
    uint8_t parameterSet = 0;
    const bool video = muxer && muxer == self->m_videoMuxer;
    if (video) {
        uint8_t first = 0;
        parameterSet = muxer->Is_VPS_SPS_PPS(data, size, first) ? 1 : 0;
        if (!retransmission)
            self->m_lastSentVideoTimestamp = timestamp;
        if (parameterSet && first)
            dbg_printf(DBG_DEBUG,
                       "RtpStream: [%u] Send keyframe with streamId: %s channelId: %d "
                       "streamType: %u pts: %u\n",
                       self->ConnectionId(), self->m_metadata.streamId,
                       self->m_metadata.streamChannel, self->m_metadata.streamType,
                       rtp_read_u32(data + 4));
    }
    if (video && Config::Instance()->EnableRtpPacer() && self->IsPacerRunning()) {
        if (!packet) {
            packet = new Packet;
            packet->data.assign(data, data + size);
            packet->size = size;
            packet->timestamp = timestamp;
            packet->muxer = muxer;
            packet->parameterSet = parameterSet;
        }
        packet->retransmission = retransmission;
        self->EnqueuePacket(packet);
        return 0;
    }
    if (!self->m_channel)
        return -1;
    self->m_channel->RtpPacket(self->m_metadata.streamId, data, (int)size, timestamp,
                               (int)retransmission, parameterSet != 0);
    if (muxer && !retransmission)
        muxer->CacheRtpPacket(data, size, timestamp, retransmission, muxer, parameterSet,
                              nullptr);
    return 0;
}

int RtpStream::PacedSend(Packet *packet)
{
    if (!m_channel || !packet)
        return -1;
    m_channel->RtpPacket(m_metadata.streamId, packet->data.data(), (int)packet->size,
                         packet->timestamp, (int)packet->retransmission, packet->parameterSet != 0);
    if (packet->muxer)
        return packet->muxer->CacheRtpPacket(nullptr, 0, 0, 0, nullptr, 0, packet);
    return -1;
}

} // namespace zelrtc
