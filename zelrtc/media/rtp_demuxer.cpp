#include "rtp_demuxer.h"

#include "rtp-profile.h"
#include "zelrtc_config.h"

#include <cstdlib>
#include <cstring>

namespace zelrtc {

namespace {

void nackTimerHandler(void *arg) { static_cast<RtpDemuxer *>(arg)->OnLossPacket(); }
void cacheTimerHandler(void *arg) { static_cast<RtpDemuxer *>(arg)->CacheTimerHandler(); }

// A unit that ends with the frame trailer: 00 00 01 and a 16-bit extra length.
bool endsWithTrailer(const uint8_t *p, int n)
{
    return n >= 5 && p[n - 5] == 0 && p[n - 4] == 0 && p[n - 3] == 1;
}

} // namespace

RtpDemuxer::RtpDemuxer(FrameCallback frameCallback, FeedbackCallback feedbackCallback,
                       void *param, uint8_t isVideo)
    : m_frameCallback(frameCallback), m_feedbackCallback(feedbackCallback), m_param(param),
      m_isVideo(isVideo)
{
    dbg_printf(DBG_INFO, "RtpDemuxer: Constructor started (%p)\n", (void *)this);
    tmr_init(&m_nackTimer);
    tmr_init(&m_cacheTimer);
    m_waitingForKeyframe = isVideo != 0;
}

RtpDemuxer::~RtpDemuxer()
{
    tmr_cancel(&m_nackTimer);
    tmr_cancel(&m_cacheTimer);
    rtp_demuxer_destroy(&m_chain);
    free(m_frameBuffer);
    dbg_printf(DBG_INFO, "RtpDemuxer: Destructor ended (%p)\n", (void *)this);
}

int RtpDemuxer::Init(int payloadType, const std::string &encodingName, int jitterDelay)
{
    if (m_chain) {
        dbg_printf(DBG_WARN, "RtpDemuxer: RTP demuxer created\n");
        return -1;
    }
    if (encodingName.empty()) {
        dbg_printf(DBG_ERROR, "RtpDemuxer: Encoding name cannot be empty\n");
        return -1;
    }
    dbg_printf(DBG_INFO, "RtpDemuxer: Create RTP demuxer \"%s\" payload: %d\n",
               encodingName.c_str(), payloadType);
    const rtp_profile_t *profile = rtp_profile_find(payloadType);
    const int clockRate = profile ? profile->frequency : 90000;
    m_chain = rtp_demuxer_create(jitterDelay, clockRate, payloadType, encodingName.c_str(),
                                 &RtpDemuxer::OnFrame, this);
    if (!m_chain) {
        dbg_printf(DBG_ERROR, "RtpDemuxer: Failed to create RTP demuxer\n");
        return -1;
    }
    m_encodingName = encodingName;
    m_payloadType = (uint32_t)payloadType;
    m_codec = encodingName == "H264" ? 1 : encodingName == "H265" ? 2
            : encodingName == "mpeg4-generic" ? 3 : 0;
    if (jitterDelay > 0)
        m_lostInfoExpiry = jitterDelay;
    tmr_start(&m_cacheTimer, 1000, cacheTimerHandler, this);
    return 0;
}

int RtpDemuxer::SetADTS(uint32_t sampleRate, uint8_t channels)
{
    if (channels == 0)
        return -1;
    m_adtsChannels = channels;
    static const uint32_t rates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                     22050, 16000, 12000, 11025, 8000,  7350};
    for (int i = 0; i < 13; ++i) {
        if (rates[i] == sampleRate) {
            m_adtsFrequencyIndex = i;
            return 0;
        }
    }
    return -1;
}

void RtpDemuxer::UpdateRTT(uint32_t ms)
{
    if (ms > 10 && ms <= 9999)
        m_rtt = ms;
}

void RtpDemuxer::AddLossSeq(uint16_t seq) { m_missingSet.insert(seq); }

float RtpDemuxer::StatLossRate(float &minRate, float &maxRate)
{
    const float ratio = rtp_demuxer_stats(
        m_chain, (uint16_t)((m_recoveredSet.size() + m_missingSet.size()) % 65536));
    if (ratio > m_maxLossRate)
        m_maxLossRate = ratio;
    if (ratio < m_minLossRate || m_minLossRate == 0.0f)
        m_minLossRate = ratio;
    minRate = m_minLossRate;
    maxRate = m_maxLossRate;
    return ratio;
}

void RtpDemuxer::ResetStat()
{
    m_recoveredSet.clear();
    m_missingSet.clear();
    rtp_demuxer_reset_stats(m_chain);
}

int RtpDemuxer::InputRtpPacket(const uint8_t *packet, uint32_t size, uint8_t retransmitted)
{
    if (!m_chain || !packet || size == 0)
        return -1;
    if (size < RTP_FIXED_HEADER || size > RTP_PAYLOAD_MAX_SIZE)
        return RTP_ERR_INVALID;
    const uint16_t seq = rtp_read_u16(packet + 2);
    MakeACK(seq);
    if (Config::Instance()->EnableStatRtpLossrate()) {
        m_missingSet.erase(seq);
        if (retransmitted)
            m_recoveredSet.insert(seq);
    }
    if (m_isVideo && m_waitingForKeyframe)
        return WaitForKeyframe(packet, size);
    const int r = rtp_demuxer_input(m_chain, packet, (int)size, &RtpDemuxer::AfterInput, this);
    if (r != 0)
        dbg_printf(DBG_TRACE, "RtpDemuxer: Input rtp packet to demuxer failed seq:%u, pt:%u\n",
                   seq, packet[1] & 0x7f);
    return r;
}

/* ---- first key frame ------------------------------------------------------ */

int RtpDemuxer::WaitForKeyframe(const uint8_t *packet, uint32_t size)
{
    const uint16_t seq = rtp_read_u16(packet + 2);
    if (m_startupCache.count(seq))
        return 0;
    CachePacket &c = m_startupCache[seq];
    c.data.assign(packet, packet + size);
    c.size = size;
    tmr_start(&m_nackTimer, 10, nackTimerHandler, this);

    int type = -1;
    if (m_codec == 1 && size > 12) {
        type = packet[12] & 0x1f;
        if (type == 28)
            type = (size > 13 && (packet[13] & 0x80)) ? packet[13] & 0x1f : -1;
    } else if (m_codec == 2 && size > 12) {
        type = (packet[12] >> 1) & 0x3f;
        if (type == 49)
            type = (size > 14 && (packet[14] & 0x80)) ? packet[14] & 0x3f : -1;
    }
    const uint32_t ssrc = rtp_read_u32(packet + 8);
    if (seq == 0) {
        ReleaseCache(true, ssrc);
        return 0;
    }
    const size_t held = m_startupCache.size();
    if (type == 7 || type == 32 || held >= 100) {
        ReleaseCache(false, ssrc);
        if (held >= 100) {
            dbg_printf(DBG_WARN, "RtpDemuxer: RTP out of order > 100\n");
            return 100;
        }
        return 0;
    }
    if (held % 10 == 0)
        NackForFirstKeyframe((int)held);
    return 0;
}

int RtpDemuxer::ReleaseCache(bool onlySsrc, uint32_t ssrc)
{
    bool accepted = false;
    // moved out first: the chain's callbacks may come back into this demuxer
    std::map<uint16_t, CachePacket> cache;
    cache.swap(m_startupCache);
    m_waitingForKeyframe = false;
    for (auto &e : cache) {
        const CachePacket &c = e.second;
        if (onlySsrc && rtp_read_u32(c.data.data() + 8) != ssrc)
            continue;
        if (rtp_demuxer_input(m_chain, c.data.data(), (int)c.size, &RtpDemuxer::AfterInput,
                              this) == 0)
            accepted = true;
    }
    if (accepted)
        m_keyframeSsrc = ssrc;
    dbg_printf(DBG_INFO, "RtpDemuxer: Dump RTP cache\n");
    return 0;
}

bool RtpDemuxer::AcceptRequest(uint16_t seq, uint64_t now)
{
    auto it = m_lostInfo.find(seq);
    if (it == m_lostInfo.end()) {
        LostSeqInfo info;
        info.lastRequestTime = now;
        info.requestCount = 1;
        m_lostInfo[seq] = info;
        return true;
    }
    LostSeqInfo &info = it->second;
    if (now - info.lastRequestTime >= m_rtt &&
        (int)info.requestCount <= Config::Instance()->GetRtpNackMaxCount()) {
        ++info.requestCount;
        info.lastRequestTime = now;
        return true;
    }
    return false;
}

void RtpDemuxer::NackForFirstKeyframe(int count)
{
    const uint64_t now = Now();
    int n = 0;
    for (int s = 0; s < count && n < 100; ++s) {
        if (m_startupCache.count((uint16_t)s) || !AcceptRequest((uint16_t)s, now))
            continue;
        rtp_write_u16(m_nackList + 2 * n, (uint16_t)s);
        ++n;
    }
    if (n > 0) {
        dbg_printf(DBG_TRACE, "RtpDemuxer: NACK for RTP cache\n");
        if (m_feedbackCallback)
            m_feedbackCallback(0, m_nackList, 2 * n, (int)m_payloadType, m_param);
    }
}

/* ---- NACK and ACK ----------------------------------------------------------- */

int RtpDemuxer::OnStatPacket(uint16_t seq, void *param)
{
    auto *self = static_cast<RtpDemuxer *>(param);
    return self->AcceptRequest(seq, self->m_filterNow) ? 0 : -1;
}

void RtpDemuxer::AfterInput(void *param) { static_cast<RtpDemuxer *>(param)->OnLossPacket(); }

void RtpDemuxer::OnLossPacket()
{
    const uint64_t now = Now();
    if (m_lastNackTime == 0)
        m_lastNackTime = now;
    int interval = Config::Instance()->GetRtpNackInterval();
    if (interval <= 9)
        interval = (int)m_rtt;
    if (now - m_lastNackTime > (uint64_t)interval) {
        if (m_isVideo && m_waitingForKeyframe) {
            NackForFirstKeyframe((int)m_startupCache.size());
        } else if (m_chain) {
            m_filterNow = now;
            const int n = rtp_demuxer_missing(m_chain, m_nackList, sizeof(m_nackList),
                                              &RtpDemuxer::OnStatPacket, this);
            if (n > 0 && m_feedbackCallback)
                m_feedbackCallback(0, m_nackList, n, (int)m_payloadType, m_param);
        }
        m_lastNackTime = now;
    }
    tmr_start(&m_nackTimer, 10, nackTimerHandler, this);
}

void RtpDemuxer::CacheTimerHandler()
{
    const uint64_t now = Now();
    for (auto it = m_lostInfo.begin(); it != m_lostInfo.end();) {
        if (now - it->second.lastRequestTime > (uint64_t)m_lostInfoExpiry)
            it = m_lostInfo.erase(it);
        else
            ++it;
    }
    tmr_start(&m_cacheTimer, 1000, cacheTimerHandler, this);
}

void RtpDemuxer::MakeACK(uint16_t seq)
{
    m_ackSet.insert(seq);
    if (m_ackSet.size() <= 32)
        return;
    std::vector<uint8_t> out;
    out.reserve(64);
    auto put = [&out](uint16_t base, uint32_t mask) {
        if (out.size() + 6 > 1024)
            return;   // a full buffer drops the rest
        uint8_t e[6];
        rtp_write_u16(e, base);
        rtp_write_u32(e + 2, mask);
        out.insert(out.end(), e, e + 6);
    };
    auto it = m_ackSet.begin();
    uint16_t base = *it;
    uint32_t mask = 0;
    for (++it; it != m_ackSet.end(); ++it) {
        const uint16_t d = (uint16_t)(*it - base);
        if (d <= 32) {
            mask |= 1u << (d - 1);
        } else {
            put(base, mask);
            base = *it;
            mask = 0;
        }
    }
    put(base, mask);
    m_ackSet.clear();
    if (!m_feedbackCallback || out.empty())
        return;
    m_feedbackCallback(1, out.data(), (int)out.size(), (int)m_payloadType, m_param);
    if (!Config::Instance()->EnableAckByTCP())
        m_feedbackCallback(1, out.data(), (int)out.size(), (int)m_payloadType, m_param);
}

/* ---- units and frames ------------------------------------------------------- */

int RtpDemuxer::OnFrame(void *param, const void *unit, int bytes, uint32_t timestamp, int flags)
{
    auto *self = static_cast<RtpDemuxer *>(param);
    if (!unit || bytes <= 0)
        return 0;
    self->HandleUnit(static_cast<const uint8_t *>(unit), bytes, timestamp, flags);
    return 0;
}

int RtpDemuxer::HandleUnit(const uint8_t *unit, int bytes, uint32_t timestamp, int flags)
{
    if (m_codec == 3 && !(bytes >= 2 && unit[0] == 0xff && unit[1] >= 0xf0)) {
        int aac = bytes;
        if (endsWithTrailer(unit, bytes)) {
            const int extra = rtp_read_u16(unit + bytes - 2);
            if (extra + 5 <= bytes)
                aac = bytes - extra - 5;
        }
        const uint32_t len = (uint32_t)aac + 7;
        if (len > 0x1fff) {
            dbg_printf(DBG_WARN, "RtpDemuxer: AAC unit of %d bytes too large for ADTS\n", aac);
            return 0;
        }
        m_adtsBuffer.resize((size_t)bytes + 7);
        uint8_t *h = m_adtsBuffer.data();
        const uint8_t ch = m_adtsChannels;
        h[0] = 0xff;
        h[1] = 0xf1;
        h[2] = (uint8_t)(0x40 | (m_adtsFrequencyIndex << 2) | (ch >> 2));
        h[3] = (uint8_t)(((ch & 3) << 6) | (len >> 11));
        h[4] = (uint8_t)((len >> 3) & 0xff);
        h[5] = (uint8_t)(((len & 7) << 5) | 0x1f);
        h[6] = 0xfc;
        memcpy(h + 7, unit, (size_t)bytes);
        return OutputFrame(h, bytes + 7, timestamp, flags);
    }
    return OutputFrame(unit, bytes, timestamp, flags);
}

bool RtpDemuxer::GrowFrame(uint32_t needed)
{
    if (needed <= m_frameCapacity && m_frameBuffer)
        return true;
    auto *p = static_cast<uint8_t *>(realloc(m_frameBuffer, (size_t)needed + 1));
    if (!p)
        return false;
    m_frameBuffer = p;
    m_frameCapacity = needed;
    return true;
}

void RtpDemuxer::DeliverPending(int flags)
{
    const uint32_t length = m_frameLength;
    m_frameLength = 0;
    m_frameFlags = 0;
    if (m_frameCallback)
        m_frameCallback(m_frameBuffer + 1, length, m_frameTimestamp, flags,
                        m_frameBuffer[0] != 0, m_isVideo != 0, m_param);
}

int RtpDemuxer::OutputFrame(const uint8_t *unit, int bytes, uint32_t timestamp, int flags)
{
    if (timestamp != m_frameTimestamp) {
        // a loss before this unit may have taken the pending frame's end: both carry it
        if (m_frameLength > 0)
            DeliverPending(m_frameFlags | flags);
        m_frameTimestamp = timestamp;
    }
    const bool first = m_frameLength == 0;
    const bool nal = m_codec == 1 || m_codec == 2;
    const uint32_t prefix = !nal ? 0 : first ? 4 : 3;
    const uint64_t needed = (uint64_t)m_frameLength + (uint64_t)bytes + prefix + 1;
    if (needed > RTP_PAYLOAD_MAX_SIZE + 8 || !GrowFrame((uint32_t)needed)) {
        dbg_printf(DBG_WARN, "RtpDemuxer: Failed to malloc buffer\n");
        // the frame lost a unit: what follows of it must not pass as whole
        m_frameFlags |= RTP_PAYLOAD_FLAG_PACKET_LOST;
        return 0;
    }
    if (first) {
        m_frameBuffer[0] = 0;
        m_frameFlags = 0;
    }
    m_frameFlags |= flags;
    if (m_codec == 1) {
        const int t = unit[0] & 0x1f;
        if (t == 5 || t == 7 || t == 8)
            m_frameBuffer[0] = 1;
    } else if (m_codec == 2) {
        const int t = (unit[0] >> 1) & 0x3f;
        if ((t >= 16 && t <= 21) || (t >= 32 && t <= 34))
            m_frameBuffer[0] = 1;
    }
    uint8_t *dst = m_frameBuffer + 1 + m_frameLength;
    if (prefix == 4) {
        static const uint8_t sc[4] = {0, 0, 0, 1};
        memcpy(dst, sc, 4);
    } else if (prefix == 3) {
        static const uint8_t sc[3] = {0, 0, 1};
        memcpy(dst, sc, 3);
    }
    memcpy(dst + prefix, unit, (size_t)bytes);
    m_frameLength += prefix + (uint32_t)bytes;
    if (endsWithTrailer(unit, bytes))
        DeliverPending(m_frameFlags);
    return 0;
}

} // namespace zelrtc
