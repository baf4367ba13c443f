#include "rtp_muxer.h"

#include "rtp_stream.h"
#include "zelrtc_config.h"

#include <algorithm>

namespace zelrtc {

RtpMuxer::RtpMuxer(PacketCallback packetCallback, void *param, uint64_t cacheCapacity)
    : m_packetCallback(packetCallback), m_param(param), m_cacheCapacity(cacheCapacity)
{
    dbg_printf(DBG_INFO, "RtpMuxer: Constructor started (%p)\n", (void *)this);
}

RtpMuxer::~RtpMuxer()
{
    rtp_payload_encode_destroy(m_encoder);
    for (auto &e : m_cache)
        delete e.second;
    m_cache.clear();
    m_cacheOrder.clear();
    dbg_printf(DBG_INFO, "RtpMuxer: Destructor ended (%p)\n", (void *)this);
}

int RtpMuxer::Init(int payloadType, const std::string &encodingName, uint16_t firstSeq,
                   uint32_t ssrc, int maxPacketSize)
{
    dbg_printf(DBG_INFO, "RtpMuxer: Create RTP muxer \"%s\" payload: %d, ssrc: %u, seq: %u\n",
               encodingName.c_str(), payloadType, ssrc, firstSeq);
    rtp_packet_setsize(maxPacketSize);
    rtp_payload_t handler = {&RtpMuxer::RtpAlloc, &RtpMuxer::RtpFree, &RtpMuxer::RtpPacket};
    rtp_payload_encode_destroy(m_encoder);
    m_encoder = rtp_payload_encode_create(payloadType, encodingName.c_str(), firstSeq, ssrc,
                                          &handler, this);
    if (!m_encoder) {
        dbg_printf(DBG_ERROR, "RtpMuxer: Failed to create RTP muxer\n");
        return -1;
    }
    m_payloadType = (uint8_t)payloadType;
    m_codec = encodingName == "H264" ? 1 : encodingName == "H265" ? 2
            : encodingName == "PCMA" ? 6 : encodingName == "PCMU" ? 7
            : encodingName == "mpeg4-generic" ? 8 : 0;
    return 0;
}

void RtpMuxer::IncSSRC(uint32_t &ssrc)
{
    if (!m_encoder)
        return;
    rtp_payload_encode_getinfo(m_encoder, nullptr, nullptr, &ssrc);
    ++ssrc;
    if (ssrc == 0)
        ssrc = 1;
    rtp_payload_encode_setinfo(m_encoder, ssrc);
}

bool RtpMuxer::Is_VPS_SPS_PPS(const uint8_t *p, uint32_t size, uint8_t &first) const
{
    if (m_codec == 2 && size > 14) {
        int type = (p[12] >> 1) & 0x3f;
        if (type == 49) {
            if (!(p[14] & 0x80))
                return false;
            type = p[14] & 0x3f;
        }
        if (type >= 32 && type <= 34) {
            first = type == 32;
            return true;
        }
    } else if (m_codec == 1 && size > 13) {
        int type = p[12] & 0x1f;
        if (type == 28) {
            if (!(p[13] & 0x80))
                return false;
            type = p[13] & 0x1f;
        }
        if (type == 7 || type == 8) {
            first = type == 7;
            return true;
        }
    }
    return false;
}

int RtpMuxer::InputFrame(const uint8_t *data, uint32_t size, uint32_t tailBytes,
                         uint32_t timestamp)
{
    if (!m_encoder || !data || size == 0 || size > (uint32_t)RTP_PAYLOAD_MAX_SIZE)
        return -1;
    return rtp_payload_encode_input(m_encoder, data, (int)size, (int)tailBytes, timestamp);
}

uint8_t *RtpMuxer::AllocRtpBuffer(int bytes)
{
    if (bytes <= 0)
        return nullptr;
    if (m_sendBuffer.size() < (size_t)bytes) {
        if (!m_sendBuffer.empty())
            dbg_printf(DBG_DEBUG, "RtpMuxer: Free %d bytes for RTP muxer (%u)\n",
                       (int)m_sendBuffer.size(), m_payloadType);
        m_sendBuffer.assign((size_t)bytes, 0);
        dbg_printf(DBG_DEBUG, "RtpMuxer: Malloc %d bytes for RTP muxer (%u)\n", bytes,
                   m_payloadType);
    }
    return m_sendBuffer.data();
}

int RtpMuxer::OutputRtpPacket(const uint8_t *data, int bytes, uint32_t timestamp)
{
    if (bytes > RTP_FIXED_HEADER && m_packetCallback)
        m_packetCallback(data, (uint32_t)bytes, timestamp, 0, m_param, this, nullptr);
    return 0;
}

void *RtpMuxer::RtpAlloc(void *param, int bytes)
{
    return static_cast<RtpMuxer *>(param)->AllocRtpBuffer(bytes);
}

void RtpMuxer::RtpFree(void *, void *) {}

int RtpMuxer::RtpPacket(void *param, const void *packet, int bytes, uint32_t timestamp, int)
{
    return static_cast<RtpMuxer *>(param)->OutputRtpPacket(static_cast<const uint8_t *>(packet),
                                                           bytes, timestamp);
}

int RtpMuxer::CacheRtpPacket(const uint8_t *data, uint32_t size, uint32_t timestamp,
                             uint32_t retransmission, RtpMuxer *muxer, uint8_t parameterSet,
                             Packet *packet)
{
    if (m_cacheCapacity == 0)
        return -1;
    const uint8_t *bytes = packet ? packet->data.data() : data;
    const uint32_t n = packet ? packet->size : size;
    if (!bytes || n < RTP_FIXED_HEADER)
        return -1;
    while (m_cacheOrder.size() >= m_cacheCapacity) {
        const uint16_t old = m_cacheOrder.front();
        m_cacheOrder.pop_front();
        auto it = m_cache.find(old);
        if (it != m_cache.end()) {
            delete it->second;
            m_cache.erase(it);
        }
    }
    const uint16_t seq = rtp_read_u16(bytes + 2);
    if (m_cache.size() >= m_cacheCapacity || m_cache.count(seq))
        return -1;
    if (!packet) {
        packet = new Packet;
        packet->data.assign(data, data + size);
        packet->size = size;
        packet->timestamp = timestamp;
        packet->retransmission = retransmission;
        packet->muxer = muxer;
        packet->parameterSet = parameterSet;
    }
    m_cache[seq] = packet;
    m_cacheOrder.push_back(seq);
    return 0;
}

bool RtpMuxer::PacerTakesPart() const
{
    auto *stream = static_cast<RtpStream *>(m_param);
    return Config::Instance()->EnableRtpPacer() && stream && stream->IsPacerRunning() &&
           (m_codec == 1 || m_codec == 2);
}

int RtpMuxer::HandleRtpFeedback(int type, const std::vector<uint16_t> &seqs,
                                uint32_t nowTimestamp)
{
    if (type == 0) {
        const bool pacer = PacerTakesPart();
        int resent = 0;
        for (uint16_t seq : seqs) {
            if (m_cache.empty())
                return resent;
            auto it = m_cache.find(seq);
            if (it == m_cache.end())
                continue;
            Packet *p = it->second;
            // with the pacer the queue owns the record from here; its number stays in order
            if (pacer)
                m_cache.erase(it);
            p->retransmission = 1;
            // the record goes along only when the queue takes it over; otherwise the cache
            // keeps it and a pacer on its way copies it
            if (m_packetCallback)
                m_packetCallback(p->data.data(), p->size, p->timestamp, 1, m_param, this,
                                 pacer ? p : nullptr);
            ++resent;
        }
        return resent;
    }
    if (type != 1)
        return 0;
    if (seqs.empty())
        return -1;
    const bool pacer = PacerTakesPart();
    auto *stream = static_cast<RtpStream *>(m_param);
    uint32_t maxAcked = 0;
    for (uint16_t seq : seqs) {
        auto it = m_cache.find(seq);
        if (it != m_cache.end()) {
            if (nowTimestamp != 0 && it->second->size >= RTP_FIXED_HEADER) {
                const uint32_t ts = rtp_read_u32(it->second->data.data() + 4);
                if (ts > maxAcked)
                    maxAcked = ts;
            }
            delete it->second;
            m_cache.erase(it);
        }
        auto o = std::find(m_cacheOrder.begin(), m_cacheOrder.end(), seq);
        if (o != m_cacheOrder.end())
            m_cacheOrder.erase(o);
        if (pacer)
            stream->RemovePacket(m_payloadType, seq, nowTimestamp, maxAcked);
    }
    if (nowTimestamp == 0 || maxAcked == 0 || m_lastAckedTimestamp >= maxAcked ||
        nowTimestamp < maxAcked)
        return -1;
    m_lastAckedTimestamp = maxAcked;
    return (int)(nowTimestamp - maxAcked);
}

} // namespace zelrtc
