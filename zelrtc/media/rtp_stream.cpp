#include "rtp_stream.h"

#include "connection_context.h"
#include "rtp-payload.h"
#include "zelrtc_config.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace zelrtc {

const char *const audio_encodec_dict[4] = {"", "PCMA", "PCMU", "mpeg4-generic"};
const char *const video_encodec_dict[3] = {"", "H264", "H265"};

namespace {

constexpr uint64_t kKeyRequestMs = 2000;
constexpr size_t kMaxFrames = 125;
constexpr uint32_t kSliceHeader = 8;

uint32_t readU32(const uint8_t *p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

uint16_t readU16(const uint8_t *p)
{
    return (uint16_t)(p[0] << 8 | p[1]);
}

void writeU16(uint8_t *p, uint16_t v)
{
    p[0] = (uint8_t)(v >> 8);
    p[1] = (uint8_t)v;
}

void writeU32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

// A report value taken only when it is a finite number in a sane range.
bool numberIn(const cJSON *item, double lo, double hi, double &out)
{
    if (!cJSON_IsNumber(item) || !std::isfinite(item->valuedouble))
        return false;
    if (item->valuedouble < lo || item->valuedouble > hi)
        return false;
    out = item->valuedouble;
    return true;
}

} // namespace

RtpStream::RtpStream(ConnectionContext *context, StreamChannel *channel,
                     const ZELRTC_MediaMetadata *metadata, bool retain)
    : m_context(context), m_channel(channel), m_retain(retain)
{
    memset(&m_metadata, 0, sizeof(m_metadata));
    if (metadata)
        m_metadata = *metadata;
    m_metadata.streamId[sizeof(m_metadata.streamId) - 1] = 0;
    memset(m_feedbackBuffer, 0, sizeof(m_feedbackBuffer));
    m_keyWaitStart = tmr_jiffies();
    dbg_printf(DBG_INFO, "RtpStream: [%u] Creating media streamId: %s\n", ConnectionId(),
               m_metadata.streamId);
}

RtpStream::~RtpStream()
{
    delete m_videoMuxer;
    delete m_audioMuxer;
    delete m_videoDemuxer;
    delete m_audioDemuxer;
    Release();
    dbg_printf(DBG_INFO, "RtpStream: [%u] Destructor ended streamId: %s\n", ConnectionId(),
               m_metadata.streamId);
}

uint32_t RtpStream::ConnectionId() const
{
    return m_context ? m_context->GetContextConnID() : 0;
}

void RtpStream::notify(const uint8_t *data, uint64_t len, int kind)
{
    if (m_context)
        m_context->NotifyReceiveData(data, len, kind, m_metadata.streamId);
}

// ---- description ---------------------------------------------------------------------

const char *RtpStream::GetAudioEncodingName(uint32_t codec)
{
    return codec >= 1 && codec <= 3 ? audio_encodec_dict[codec] : "";
}

const char *RtpStream::GetVideoEncodingName(uint32_t codec)
{
    return codec >= 1 && codec <= 2 ? video_encodec_dict[codec] : "";
}

void RtpStream::initialBandwidth()
{
    if (!m_context || !m_context->EnableBandwidthEstimation())
        return;
    const uint32_t base = (uint32_t)std::max(0, Config::Instance()->GetBaselineBandwidth());
    // by value: the record is packed, and std::max would bind a reference to a member
    // that may lie unaligned
    const uint32_t bitrate = m_metadata.videoBitrate;
    InitialBandwidth((uint32_t)(1.25 * std::max(bitrate, base)));
}

void RtpStream::SetMediaMetadata(const ZELRTC_MediaMetadata *record)
{
    if (!record)
        return;
    m_metadata = *record;
    m_metadata.streamId[sizeof(m_metadata.streamId) - 1] = 0;
    if (m_videoMuxer || m_audioMuxer)
        initialBandwidth();
}

int RtpStream::CompareMetadata(const ZELRTC_MediaMetadata *r, bool &onlyAudio) const
{
    if (!r)
        return -1;
    const ZELRTC_MediaMetadata &m = m_metadata;
    if (strncmp(m.streamId, r->streamId, sizeof(m.streamId)) != 0 ||
        m.streamChannel != r->streamChannel || m.streamType != r->streamType ||
        m.videoEnable != r->videoEnable || m.videoCodec != r->videoCodec ||
        m.videoPt != r->videoPt)
        return 1;
    if (m.audioEnable != r->audioEnable || m.audioCodec != r->audioCodec ||
        m.audioPt != r->audioPt || m.audioFreq != r->audioFreq ||
        m.audioChannels != r->audioChannels) {
        onlyAudio = true;
        dbg_printf(DBG_WARN, "RtpStream: [%u] Only the audio encoding parameters are different\n",
                   ConnectionId());
        return 0;
    }
    if (m.audioBitrate != r->audioBitrate || m.videoBitrate != r->videoBitrate ||
        m.ssrc != r->ssrc || m.direction != r->direction) {
        onlyAudio = false;
        return 1;
    }
    onlyAudio = false;
    return 0;
}

// ---- senders and receivers -------------------------------------------------------------

int RtpStream::Start(bool resetVideo, bool resetAudio)
{
    const int rc = m_metadata.direction == 1 ? CreateMuxer(resetVideo, resetAudio)
                                             : CreateDemuxer(resetVideo, resetAudio);
    if (rc != 0)
        return -1;
    m_state = 0;
    return 0;
}

void RtpStream::Stop()
{
    delete m_videoMuxer;
    delete m_audioMuxer;
    delete m_videoDemuxer;
    delete m_audioDemuxer;
    m_videoMuxer = m_audioMuxer = nullptr;
    m_videoDemuxer = m_audioDemuxer = nullptr;
    Release();
    m_state = 1;
}

int RtpStream::CloseMuxer(int i)
{
    RtpMuxer *&m = i == 0 ? m_videoMuxer : m_audioMuxer;
    if ((i != 0 && i != 1) || !m)
        return -1;
    delete m;
    m = nullptr;
    return 0;
}

int RtpStream::CloseDemuxer(int i)
{
    RtpDemuxer *&d = i == 0 ? m_videoDemuxer : m_audioDemuxer;
    if ((i != 0 && i != 1) || !d)
        return -1;
    delete d;
    d = nullptr;
    return 0;
}

int RtpStream::CreateMuxer(bool resetVideo, bool resetAudio)
{
    const uint32_t id = ConnectionId();
    if (m_metadata.direction != 1) {
        dbg_printf(DBG_WARN, "RtpStream: [%u] Stream direction: %d, streamId: %s\n", id,
                   m_metadata.direction, m_metadata.streamId);
        return -1;
    }
    if (resetVideo)
        CloseMuxer(0);
    if (resetAudio)
        CloseMuxer(1);
    Config *cfg = Config::Instance();
    const bool keep = m_context ? m_context->EnableRtpCache() : true;
    uint32_t ssrc = m_metadata.ssrc;
    bool created = false;
    if (m_metadata.audioEnable && !m_audioMuxer) {
        m_audioMuxer = new RtpMuxer(&RtpStream::OnRtpPacket, this,
                                    keep ? (uint64_t)cfg->GetAudioRtpCachePackets() : 0);
        if (m_audioMuxer->Init(m_metadata.audioPt, GetAudioEncodingName(m_metadata.audioCodec), 0,
                               m_metadata.ssrc, cfg->GetMaxsizePerRtpPacket()) != 0) {
            dbg_printf(DBG_ERROR,
                       "RtpStream: [%u] Failed to create audio muxer, codec:%d, payload:%d, "
                       "streamId:%s\n",
                       id, m_metadata.audioCodec, m_metadata.audioPt, m_metadata.streamId);
            CloseMuxer(1);
            return -1;
        }
        dbg_printf(DBG_INFO,
                   "RtpStream: [%u] Created audio muxer, codec:%d, payload:%d, ssrc:%u, "
                   "streamId:%s\n",
                   id, m_metadata.audioCodec, m_metadata.audioPt, m_metadata.ssrc,
                   m_metadata.streamId);
        m_audioMuxer->IncSSRC(ssrc);
        created = true;
    }
    if (m_metadata.videoEnable && !m_videoMuxer) {
        m_videoMuxer = new RtpMuxer(&RtpStream::OnRtpPacket, this,
                                    keep ? (uint64_t)cfg->GetVideoRtpCachePackets() : 0);
        if (m_videoMuxer->Init(m_metadata.videoPt, GetVideoEncodingName(m_metadata.videoCodec), 0,
                               m_metadata.ssrc, cfg->GetMaxsizePerRtpPacket()) != 0) {
            dbg_printf(DBG_ERROR,
                       "RtpStream: [%u] Failed to create video muxer, codec:%d, payload:%d, "
                       "streamId:%s\n",
                       id, m_metadata.videoCodec, m_metadata.videoPt, m_metadata.streamId);
            CloseMuxer(0);
            return -1;
        }
        dbg_printf(DBG_INFO,
                   "RtpStream: [%u] Created video muxer, codec:%d, payload:%d, ssrc:%u, "
                   "streamId:%s\n",
                   id, m_metadata.videoCodec, m_metadata.videoPt, m_metadata.ssrc,
                   m_metadata.streamId);
        m_videoMuxer->IncSSRC(ssrc);
        created = true;
    }
    if (created)
        m_metadata.ssrc = ssrc;
    initialBandwidth();
    return 0;
}

RtpDemuxer *RtpStream::NewDemuxer(uint8_t isVideo)
{
    return new RtpDemuxer(&RtpStream::OnFrame, &RtpStream::OnRtpFeedback, this, isVideo);
}

int RtpStream::CreateDemuxer(bool resetVideo, bool resetAudio)
{
    const uint32_t id = ConnectionId();
    if (m_metadata.direction != 0) {
        dbg_printf(DBG_WARN, "RtpStream: [%u] Stream direction: %d, streamId: %s\n", id,
                   m_metadata.direction, m_metadata.streamId);
        return -1;
    }
    if (resetVideo)
        CloseDemuxer(0);
    if (resetAudio)
        CloseDemuxer(1);
    const int delay = Config::Instance()->GetRtpDemuxerJitterBufferDelay();
    if (m_metadata.audioEnable && !m_audioDemuxer) {
        m_audioDemuxer = NewDemuxer(0);
        int rc = m_audioDemuxer->Init(m_metadata.audioPt,
                                      GetAudioEncodingName(m_metadata.audioCodec), delay);
        if (rc == 0 && m_metadata.audioCodec == 3)
            rc = m_audioDemuxer->SetADTS(m_metadata.audioFreq, m_metadata.audioChannels);
        if (rc != 0) {
            dbg_printf(DBG_ERROR,
                       "RtpStream: [%u] Failed to create audio demuxer, codec:%d, payload:%d, "
                       "streamId:%s\n",
                       id, m_metadata.audioCodec, m_metadata.audioPt, m_metadata.streamId);
            CloseDemuxer(1);
            return -1;
        }
        dbg_printf(DBG_INFO,
                   "RtpStream: [%u] Created audio demuxer, codec:%d, payload:%d, streamId:%s\n",
                   id, m_metadata.audioCodec, m_metadata.audioPt, m_metadata.streamId);
    }
    if (m_metadata.videoEnable && !m_videoDemuxer) {
        m_videoDemuxer = NewDemuxer(1);
        if (m_videoDemuxer->Init(m_metadata.videoPt, GetVideoEncodingName(m_metadata.videoCodec),
                                 delay) != 0) {
            dbg_printf(DBG_ERROR,
                       "RtpStream: [%u] Failed to create video demuxer, codec:%d, payload:%d, "
                       "streamId:%s\n",
                       id, m_metadata.videoCodec, m_metadata.videoPt, m_metadata.streamId);
            CloseDemuxer(0);
            return -1;
        }
        dbg_printf(DBG_INFO,
                   "RtpStream: [%u] Created video demuxer, codec:%d, payload:%d, streamId:%s\n",
                   id, m_metadata.videoCodec, m_metadata.videoPt, m_metadata.streamId);
    }
    return 0;
}

// ---- sending -------------------------------------------------------------------------------

int RtpStream::PrepareEncodeMediaPacket(int kind, const uint8_t *data, uint32_t size,
                                        uint16_t extraLen, uint16_t tailLen, uint32_t timestamp,
                                        uint8_t slice)
{
    const uint32_t id = ConnectionId();
    if (slice == 0)
        return EncodeMediaPacket(kind, data, size, extraLen, tailLen, timestamp);
    if (slice > 3)
        return -1;
    if (slice == 1 && !m_sliceActive) {
        m_sliceBuffer.assign(kSliceHeader, 0);
        writeU32(&m_sliceBuffer[4], timestamp);
        m_sliceActive = true;
    } else if (!m_sliceActive) {
        dbg_printf(DBG_WARN, "RtpStream: [%u] Invalid slice start, streamId: %s\n", id,
                   m_metadata.streamId);
        return -1;
    } else if (readU32(&m_sliceBuffer[4]) != timestamp) {
        dbg_printf(DBG_WARN, "RtpStream: [%u] Frame slice timestamp mismatch, streamId: %s\n",
                   id, m_metadata.streamId);
        m_sliceBuffer.clear();
        m_sliceActive = false;
        return -1;
    }
    if (extraLen)
        writeU16(&m_sliceBuffer[0], extraLen);
    if (tailLen)
        writeU16(&m_sliceBuffer[2], tailLen);
    if (data && size) {
        try {
            m_sliceBuffer.insert(m_sliceBuffer.end(), data, data + size);
        } catch (const std::bad_alloc &) {
            dbg_printf(DBG_WARN, "RtpStream: [%u] realloc(%u bytes) failed, streamId: %s\n", id,
                       (unsigned)(m_sliceBuffer.size() + size), m_metadata.streamId);
            m_sliceBuffer.clear();
            m_sliceActive = false;
            return -1;
        }
    }
    if (slice != 3)
        return 0;
    std::vector<uint8_t> unit;
    unit.swap(m_sliceBuffer);
    m_sliceActive = false;
    return EncodeMediaPacket(kind, unit.data() + kSliceHeader,
                             (uint32_t)(unit.size() - kSliceHeader), readU16(&unit[0]),
                             readU16(&unit[2]), readU32(&unit[4]));
}

int RtpStream::EncodeMediaPacket(int kind, const uint8_t *data, uint32_t size, uint16_t extraLen,
                                 uint16_t tailLen, uint32_t timestamp)
{
    RtpMuxer *muxer = nullptr;
    if (kind == 4)
        muxer = m_audioMuxer;
    else if (kind >= 1 && kind <= 3)
        muxer = m_videoMuxer;
    if (!muxer)
        return -1;
    if (kind != 4) {
        const uint64_t now = Now();
        if (m_fpsLogTime == 0)
            m_fpsLogTime = now;
        if (now - m_fpsLogTime > 1000) {
            dbg_printf(DBG_DEBUG,
                       "RtpStream: [%u] streamId: %s channelId: %d streamType: %u fps: %.2f\n",
                       ConnectionId(), m_metadata.streamId, m_metadata.streamChannel,
                       m_metadata.streamType, m_fpsCount * 1000.0 / (double)(now - m_fpsLogTime));
            m_fpsLogTime = now;
            m_fpsCount = 0;
        } else {
            ++m_fpsCount;
        }
    }
    if (!data || size == 0 || size < extraLen)
        return -1;
    // Wire order: media data, extra block, 00 00 01, extraLen (big-endian).
    m_workBuffer.resize((size_t)size + 5);
    uint8_t *w = m_workBuffer.data();
    memcpy(w, data + extraLen, size - extraLen);
    memcpy(w + (size - extraLen), data, extraLen);
    w[size] = 0;
    w[size + 1] = 0;
    w[size + 2] = 1;
    writeU16(w + size + 3, extraLen);
    return muxer->InputFrame(w, size + 5, (uint32_t)tailLen + extraLen + 5, timestamp);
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

// ---- receiving ---------------------------------------------------------------------------

void RtpStream::DecodeRtpPacket(const uint8_t *packet, uint64_t size, uint8_t retransmitted)
{
    if (!packet || size <= RTP_FIXED_HEADER)
        return;
    const uint32_t id = ConnectionId();
    const uint8_t pt = packet[1] & 0x7f;
    const uint16_t seq = readU16(packet + 2);
    const uint32_t pts = readU32(packet + 4);
    const uint32_t ssrc = readU32(packet + 8);
    const unsigned mark = packet[1] >> 7;
    const uint64_t now = Now();
    const bool videoPacket = m_videoDemuxer && pt == m_metadata.videoPt;
    if (videoPacket) {
        if (ssrc < m_metadata.ssrc && ssrc != 0) {
            dbg_printf(DBG_WARN,
                       "RtpStream: [%u] streamId: %s SSRC: %u, recv video rtp seq: %u length: %u "
                       "mark: %u, discard!\n",
                       id, m_metadata.streamId, ssrc, seq, (unsigned)size, mark);
            return;
        }
        if (ssrc > m_metadata.ssrc) {
            dbg_printf(DBG_INFO, "RtpStream: [%u] streamId: %s SSRC changed: %u\n", id,
                       m_metadata.streamId, ssrc);
            m_metadata.ssrc = ssrc;
            const uint32_t held = m_videoDemuxer->GetKeyframeSsrc();
            if (held != 0 && held != ssrc) {
                CloseDemuxer(0);
                CreateDemuxer(false, false);
            }
            uint32_t host = ssrc;
            notify(reinterpret_cast<const uint8_t *>(&host), sizeof(host), 5);
            if (m_firstVideoPacketTime)
                notify(nullptr, 0, 7);
        }
        if (m_firstVideoPacketTime == 0) {
            m_firstVideoPacketTime = m_lastDataTime = now;
            m_firstPacketWaitStart = 0;
            dbg_printf(DBG_INFO,
                       "RtpStream: [%u] streamId: %s SSRC: %u, the first video rtp packet "
                       "received. seq: %u length: %u mark: %u\n",
                       id, m_metadata.streamId, ssrc, seq, (unsigned)size, mark);
            notify(nullptr, 0, 7);
        }
    }
    if (m_audioDemuxer && pt == m_metadata.audioPt) {
        dbg_printf(DBG_TRACE,
                   "RtpStream: [%u] streamId: %s SSRC: %u, recv audio rtp seq: %u pts: %u "
                   "length: %u mark: %u\n",
                   id, m_metadata.streamId, ssrc, seq, pts, (unsigned)size, mark);
        m_audioDemuxer->InputRtpPacket(packet, (uint32_t)size, retransmitted);
        return;
    }
    if (!m_videoDemuxer)
        return;
    dbg_printf(DBG_TRACE,
               "RtpStream: [%u] streamId: %s SSRC: %u, recv video rtp seq: %u pts: %u length: %u "
               "mark: %u\n",
               id, m_metadata.streamId, ssrc, seq, pts, (unsigned)size, mark);
    if (!retransmitted && (seq == 0 || seq > m_lastJitterSeq ||
                           (uint16_t)(seq - m_lastJitterSeq) <= 299)) {
        VideoRtpJitterAnalyzer(pts);
        m_lastJitterSeq = seq;
    }
    // The receiver may be replaced inside its own callbacks (SSRC change): keep no pointer.
    if (m_videoDemuxer->InputRtpPacket(packet, (uint32_t)size, retransmitted) == 100)
        RequestKeyframe(now);
}

int RtpStream::OnFrame(const uint8_t *data, uint32_t size, uint32_t timestamp, int flags,
                       bool key, bool isVideo, void *param)
{
    auto *self = static_cast<RtpStream *>(param);
    return self ? self->HandleFrame(data, size, timestamp, flags, key, isVideo) : -1;
}

int RtpStream::HandleFrame(const uint8_t *data, uint32_t size, uint32_t timestamp, int flags,
                           bool key, bool isVideo)
{
    if (!data || size == 0)
        return 0;
    const uint32_t id = ConnectionId();
    const uint64_t now = Now();
    if (isVideo && m_metadata.videoEnable) {
        if (!m_gotKeyframe) {
            if (!key) {
                dbg_printf(DBG_TRACE,
                           "RtpStream: [%u] Waiting for key-frame, ignore the current P frame, "
                           "streamId: %s\n",
                           id, m_metadata.streamId);
                if (m_lastDataTime == 0)
                    RequestKeyframe(now);
                m_lastDataTime = now;
                return 0;
            }
            m_gotKeyframe = true;
            m_errorCount = 0;
            dbg_printf(DBG_WARN, "RtpStream: [%u] Received first key-frame, streamId: %s\n", id,
                       m_metadata.streamId);
        } else if (!key && (flags & RTP_PAYLOAD_FLAG_PACKET_LOST)) {
            m_gotKeyframe = false;
            dbg_printf(DBG_WARN,
                       "RtpStream: [%u] Some packets lost before the packet, streamId: %s\n", id,
                       m_metadata.streamId);
            ++m_errorCount;
            m_keyWaitStart = now;
            RequestKeyframe(now);
            return 0;
        }
    }
    if (key && m_state == 0 && m_playStart == 0)
        m_playStart = now;
    bool delivered = false;
    if (size >= 5) {
        const uint16_t extraLen = readU16(data + size - 2);
        if ((uint64_t)extraLen + 5 <= size) {
            const uint32_t media = size - 5 - extraLen;
            m_workBuffer.resize(size - 5);
            memcpy(m_workBuffer.data(), data + media, extraLen);
            memcpy(m_workBuffer.data() + extraLen, data, media);
            notify(m_workBuffer.data(), size - 5, 0);
            delivered = true;
        }
    }
    if (delivered && (isVideo || !m_videoDemuxer)) {
        m_lastDataTime = now;
        if (isVideo)
            VideoSmoothnessAnalyzer(timestamp);
    }
    if (key && m_context)
        m_context->FeedbackConnectionState();
    return 0;
}

void RtpStream::RequestKeyframe(uint64_t now)
{
    if (now - m_lastKeyRequestTime > kKeyRequestMs || m_lastKeyRequestTime == 0) {
        m_lastKeyRequestTime = now;
        notify(nullptr, 0, 3);
    }
}

void RtpStream::AddLossSeq(uint16_t seq, uint8_t payloadType)
{
    if (m_audioDemuxer && payloadType == m_metadata.audioPt)
        m_audioDemuxer->AddLossSeq(seq);
    else if (m_videoDemuxer && payloadType == m_metadata.videoPt)
        m_videoDemuxer->AddLossSeq(seq);
}

// ---- feedback ------------------------------------------------------------------------------

int RtpStream::OnRtpFeedback(int type, const uint8_t *data, int size, int payloadType,
                             void *param)
{
    auto *self = static_cast<RtpStream *>(param);
    if (!self || !data || size <= 0 || !self->m_channel)
        return -1;
    if (type == 0)
        self->SendNack(data, size, payloadType);
    else if (type == 1)
        self->m_channel->RtpFeedback(1, self->m_metadata.streamId, data, size, payloadType);
    return 0;
}

void RtpStream::SendNack(const uint8_t *data, int size, int payloadType)
{
    const uint32_t id = ConnectionId();
    const int count = size / 2;
    dbg_printf(DBG_TRACE, "RtpStream: [%u] streamId: %s retransmision packets: %d\n", id,
               m_metadata.streamId, count);
    if (count <= 0)
        return;
    const bool stat = Config::Instance()->EnableStatRtpLossrate();
    int pos = 0;
    uint16_t base = 0;
    uint32_t mask = 0;
    bool full = false;
    for (int i = 0; i < count && !full; ++i) {
        const uint16_t n = readU16(data + 2 * i);
        if (stat)
            AddLossSeq(n, (uint8_t)payloadType);
        dbg_printf(DBG_TRACE, "RtpStream: [%u] streamId: %s, nack seq: %u, pt: %u\n", id,
                   m_metadata.streamId, n, (unsigned)payloadType);
        if (i == 0) {
            base = n;
            mask = 0;
            continue;
        }
        const uint16_t d = (uint16_t)(n - base);
        if (d >= 1 && d <= 32) {
            mask |= 1u << (d - 1);
            continue;
        }
        if (pos + 6 > (int)sizeof(m_feedbackBuffer)) {
            full = true;
            break;
        }
        writeU16(m_feedbackBuffer + pos, base);
        writeU32(m_feedbackBuffer + pos + 2, mask);
        pos += 6;
        base = n;
        mask = 0;
    }
    if (!full && pos + 6 <= (int)sizeof(m_feedbackBuffer)) {
        writeU16(m_feedbackBuffer + pos, base);
        writeU32(m_feedbackBuffer + pos + 2, mask);
        pos += 6;
    }
    if (pos > 0)
        m_channel->RtpFeedback(0, m_metadata.streamId, m_feedbackBuffer, pos, payloadType);
}

void RtpStream::ParseRtpFeedback(int type, const uint8_t *data, uint32_t size,
                                 uint8_t payloadType)
{
    if (!data || size < 6)
        return;
    std::vector<uint16_t> seqs;
    for (uint32_t off = 0; off + 6 <= size; off += 6) {
        const uint16_t base = readU16(data + off);
        const uint32_t mask = readU32(data + off + 2);
        seqs.push_back(base);
        for (int i = 0; i < 32; ++i)
            if (mask & (1u << i))
                seqs.push_back((uint16_t)(base + i + 1));
    }
    RtpMuxer *muxer = nullptr;
    if (m_audioMuxer && m_audioMuxer->GetPayloadType() == payloadType)
        muxer = m_audioMuxer;
    else if (m_videoMuxer && m_videoMuxer->GetPayloadType() == payloadType)
        muxer = m_videoMuxer;
    if (!muxer)
        return;
    if (type == 1 && muxer == m_videoMuxer) {
        const uint32_t nowTs = m_metadata.streamType == 255 ? 0 : m_lastSentVideoTimestamp;
        const int r = muxer->HandleRtpFeedback(1, seqs, nowTs);
        if (r >= 0 && m_metadata.streamType != 255) {
            const int timebase = Config::Instance()->GetRtpTimebase();
            uint64_t ms = (uint64_t)r;
            if (timebase > 1000)
                ms = ms * 1000 / (uint64_t)timebase;
            AddDelaySample((uint32_t)(ms + m_rtt / 2));
        }
        return;
    }
    muxer->HandleRtpFeedback(type, seqs, 0);
}

// ---- media control -------------------------------------------------------------------------

int RtpStream::MediaControl(uint8_t command)
{
    dbg_printf(DBG_INFO, "RtpStream: [%u] Media control: %u, streamId: %s\n", ConnectionId(),
               command, m_metadata.streamId);
    const uint64_t now = Now();
    switch (command) {
    case 0: {
        m_gotKeyframe = false;
        clearStatistics();
        m_keyWaitStart = m_firstPacketWaitStart = now;
        const int rc = m_metadata.direction == 1 ? CreateMuxer(true, true)
                                                 : CreateDemuxer(true, true);
        if (rc == 0)
            m_state = 0;
        return rc;
    }
    case 1:
        Stop();
        return 0;
    case 2:
        m_state = 2;
        if (m_playStart) {
            m_playAccum += now - m_playStart;
            m_playStart = 0;
        }
        return 0;
    case 3:
        return ResetStreamStat();
    case 4:
        ResetStreamTimer();
        return 0;
    default:
        return -1;
    }
}

void RtpStream::clearStatistics()
{
    m_errorCount = 0;
    m_keyWaitStart = m_firstVideoPacketTime = m_lastDataTime = m_lastKeyRequestTime = 0;
    m_firstPacketWaitStart = 0;
    m_fpsLogTime = 0;
    m_fpsCount = 0;
    m_rtt = m_maxRtt = m_minRtt = 0;
    m_frameIntervals.clear();
    m_intervalSum = 0;
    m_lastFrameTime = 0;
    m_maxInterval = m_minInterval = 0;
    m_meanInterval = m_stdInterval = 0;
    m_playStart = m_playAccum = m_stallTime = 0;
    m_stallingRate = 0;
    m_frames.clear();
    m_stallCount = 0;
    VideoRtpJitterReset();
}

int RtpStream::ResetStreamStat()
{
    if (m_state != 2)
        return -1;
    m_state = 0;
    const uint64_t now = Now();
    if (m_firstVideoPacketTime)
        m_firstVideoPacketTime = m_lastDataTime = now;
    m_errorCount = 0;
    m_lastKeyRequestTime = 0;
    m_frameIntervals.clear();
    m_intervalSum = 0;
    m_lastFrameTime = 0;
    m_meanInterval = m_stdInterval = 0;
    m_playStart = 0;
    VideoRtpJitterReset();
    return 0;
}

void RtpStream::ResetStreamTimer()
{
    const uint64_t now = Now();
    if (m_firstVideoPacketTime == 0)
        m_firstPacketWaitStart = m_keyWaitStart = now;
    m_lastDataTime = now;
    m_healthTiming = true;
}

// ---- statistics ----------------------------------------------------------------------------

void RtpStream::UpdateRTT(uint32_t rtt, uint32_t sample)
{
    if (m_videoDemuxer)
        m_videoDemuxer->UpdateRTT(rtt);
    if (m_audioDemuxer)
        m_audioDemuxer->UpdateRTT(rtt);
    if (sample > m_maxRtt)
        m_maxRtt = sample;
    if (m_minRtt == 0 || sample < m_minRtt)
        m_minRtt = sample;
    m_rtt = rtt;
}

void RtpStream::ResetDemuxerStat()
{
    if (m_videoDemuxer)
        m_videoDemuxer->ResetStat();
    if (m_audioDemuxer)
        m_audioDemuxer->ResetStat();
}

int RtpStream::StatLossRate(std::string &text)
{
    if (m_state == 2)
        return -1;
    char piece[256];
    std::string loss;
    RtpDemuxer *const list[2] = {m_videoDemuxer, m_audioDemuxer};
    for (int type = 0; type < 2; ++type) {
        RtpDemuxer *d = list[type];
        if (!d || m_firstVideoPacketTime == 0)
            continue;
        float mn = 0, mx = 0;
        const float avg = d->StatLossRate(mn, mx);
        const unsigned pt = type == 0 ? m_metadata.videoPt : m_metadata.audioPt;
        snprintf(piece, sizeof(piece),
                 "{\"type\":%d,\"payload\":%u,\"avg\":%.2f,\"min\":%.2f,\"max\":%.2f}", type, pt,
                 avg * 100.0, mn * 100.0, mx * 100.0);
        if (!loss.empty())
            loss += ",";
        loss += piece;
    }
    if (loss.empty())
        return -1;
    text += "{\"loss\":[";
    text += loss;
    snprintf(piece, sizeof(piece), "],\"RTT\":{\"avg\":%u,\"min\":%u,\"max\":%u}", m_rtt,
             m_minRtt, m_maxRtt);
    text += piece;
    const double freq =
        (m_stallCount < 1 || m_frames.empty()) ? 0.0 : m_stallCount * 100.0 / m_frames.size();
    snprintf(piece, sizeof(piece),
             ",\"fps\":{\"avg\":%.0f,\"min\":%u,\"max\":%u,\"std\":%.2f,\"stallingRate\":%.2f,"
             "\"stallingFreq\":%.2f}",
             m_meanInterval, m_minInterval, m_maxInterval, m_stdInterval, m_stallingRate, freq);
    text += piece;
    double stdv = 0, mean = 0, range = 0, median = 0;
    m_statJitter.GetJitterMetrics(stdv, mean, range, median);
    double cur = 0, rmean = 0, rmax = 0, rmin = 0;
    int trend = 0;
    m_rollingJitter.GetRollingMetrics(cur, rmean, rmax, rmin, trend);
    snprintf(piece, sizeof(piece),
             ",\"jitter\":{\"cur\":%.2f,\"std\":%.2f,\"avg\":%.2f,\"min\":%.2f,\"max\":%.2f,"
             "\"trend\":%d}}",
             cur, stdv, mean, rmin, rmax, trend);
    text += piece;
    return 0;
}

void RtpStream::ParseReport(const std::string &text, bool direct)
{
    dbg_printf(DBG_DEBUG, "RtpStream: [%u] Recv report: %s, streamId: %s\n", ConnectionId(),
               text.c_str(), m_metadata.streamId);
    if (!m_videoMuxer)
        return;
    cJSON *o = cJSON_ParseWithLength(text.data(), text.size());
    if (!o)
        return;
    if (!cJSON_IsObject(o)) {
        cJSON_Delete(o);
        return;
    }
    ZELRTC_StreamQos &q = Qos();
    double v = 0;
    const cJSON *loss = cJSON_GetObjectItem(o, "loss");
    if (cJSON_IsArray(loss)) {
        const int n = cJSON_GetArraySize(loss);
        for (int i = 0; i < n; ++i) {
            const cJSON *e = cJSON_GetArrayItem(loss, i);
            double pt = -1;
            if (!numberIn(cJSON_GetObjectItem(e, "payload"), 0, 127, pt) ||
                (uint8_t)pt != m_videoMuxer->GetPayloadType())
                continue;
            if (numberIn(cJSON_GetObjectItem(e, "avg"), 0, 100, v))
                (direct ? q.lossPercent : q.peerLossPercent) = v;
            break;
        }
    }
    const cJSON *fps = cJSON_GetObjectItem(o, "fps");
    if (cJSON_IsObject(fps)) {
        if (numberIn(cJSON_GetObjectItem(fps, "stallingRate"), 0, 100, v))
            q.stallingRate = v;
        if (numberIn(cJSON_GetObjectItem(fps, "stallingFreq"), 0, 100, v))
            q.stallingFreq = v;
    }
    const cJSON *jitter = cJSON_GetObjectItem(o, "jitter");
    if (cJSON_IsObject(jitter) && numberIn(cJSON_GetObjectItem(jitter, "cur"), 0, 1e6, v))
        (direct ? q.jitterMs : q.peerJitterMs) = v;
    if (!direct) {
        const cJSON *relay = cJSON_GetObjectItem(o, "relay");
        if (cJSON_IsObject(relay)) {
            if (numberIn(cJSON_GetObjectItem(relay, "loss"), 0, 100, v))
                q.lossPercent = v;
            if (numberIn(cJSON_GetObjectItem(relay, "jitter"), 0, 1e6, v))
                q.jitterMs = v;
            double delay = 0;
            if (m_metadata.streamType != 255 &&
                numberIn(cJSON_GetObjectItem(relay, "delay"), 0, 4294967295.0, delay)) {
                const int timebase = Config::Instance()->GetRtpTimebase();
                if (timebase > 1000)
                    delay = delay * 1000.0 / timebase;
                const cJSON *rtt = cJSON_GetObjectItem(o, "RTT");
                double avg = 0;
                if (cJSON_IsObject(rtt) &&
                    numberIn(cJSON_GetObjectItem(rtt, "avg"), 0, 4294967295.0, avg))
                    delay += (double)((uint64_t)avg / 2);
                q.relayDelayMs = (uint32_t)std::min(delay, 4294967295.0);
            }
        }
    }
    cJSON_Delete(o);
    if (!Config::Instance()->DisableQosFeedback() && m_context)
        m_context->FeedbackQoS();
}

int RtpStream::CheckStreamHealth()
{
    if (m_metadata.direction != 0 || m_state != 0 || !m_healthTiming)
        return 0;
    const uint32_t id = ConnectionId();
    const uint64_t now = Now();
    if (!m_gotKeyframe && now - m_keyWaitStart >= 3000) {
        RequestKeyframe(now);
        m_keyWaitStart = now;
    }
    bool healthy = true;
    if (m_firstVideoPacketTime) {
        if (!(m_lastDataTime == 0 || (now - m_lastDataTime <= 5000 && m_errorCount < 2))) {
            healthy = false;
            dbg_printf(DBG_WARN,
                       "RtpStream: [%u] RTP unpack over time: %llu, RTP error: %u, streamId: %s\n",
                       id, (unsigned long long)(now - m_lastDataTime), m_errorCount,
                       m_metadata.streamId);
            if (now - m_lastDataTime > 5000)
                m_lastDataTime = now;
        }
    } else if (m_firstPacketWaitStart != 0 && now - m_firstPacketWaitStart > 4000 &&
               m_videoDemuxer) {
        healthy = false;
        dbg_printf(DBG_WARN,
                   "RtpStream: [%u] The first video rtp packet has not arrived yet, streamId: %s\n",
                   id, m_metadata.streamId);
        m_firstPacketWaitStart = 0;
    }
    m_errorCount = 0;
    if (healthy)
        return 0;
    RequestKeyframe(now);
    return -1;
}

void RtpStream::VideoSmoothnessAnalyzer(uint32_t timestamp)
{
    const uint64_t now = Now();
    m_frames.push_back({timestamp, 0});
    if (m_lastFrameTime == 0) {
        m_lastFrameTime = now;
        return;
    }
    const uint64_t gap = now - m_lastFrameTime;
    m_lastFrameTime = now;
    m_frameIntervals.push_back(gap);
    m_intervalSum += gap;
    if (gap > m_maxInterval)
        m_maxInterval = (uint32_t)gap;
    if (m_minInterval == 0 || gap < m_minInterval)
        m_minInterval = (uint32_t)gap;
    if (m_frameIntervals.size() > m_window) {
        m_intervalSum -= m_frameIntervals.front();
        m_frameIntervals.pop_front();
    }
    const double n = (double)m_frameIntervals.size();
    m_meanInterval = m_intervalSum / n;
    double sq = 0;
    for (uint64_t g : m_frameIntervals)
        sq += ((double)g - m_meanInterval) * ((double)g - m_meanInterval);
    m_stdInterval = std::sqrt(sq / n);
    const uint64_t m = (uint64_t)m_meanInterval;
    const uint64_t sens = (uint64_t)std::max(0, Config::Instance()->GetStallingSensitivity());
    bool stalled = false;
    if (gap > m && gap >= std::max(3 * m, sens)) {
        m_stallTime += gap - m;
        stalled = true;
    } else if (gap > sens) {
        stalled = true;
    }
    if (stalled) {
        m_frames.back().stalled = 1;
        ++m_stallCount;
    }
    const uint64_t play = now + m_playAccum - m_playStart;
    if (play != 0 && m_playStart != 0)
        m_stallingRate = std::min(100.0, m_stallTime * 100.0 / (double)play);
    const uint32_t span = Config::Instance()->GetRtpTimebase() == 1000 ? 5000 : 450000;
    while (!m_frames.empty() &&
           ((uint32_t)(m_frames.back().timestamp - m_frames.front().timestamp) > span ||
            m_frames.size() > kMaxFrames)) {
        if (m_frames.front().stalled)
            --m_stallCount;
        m_frames.pop_front();
    }
}

void RtpStream::VideoRtpJitterAnalyzer(uint32_t timestamp)
{
    const double arrival = GetTickCount();
    const int clock = Config::Instance()->GetRtpTimebase() == 1000 ? 1000 : 90000;
    m_rfc3550Jitter.UpdatePacket(clock, timestamp, arrival);
    m_statJitter.UpdatePacket(arrival);
    m_rollingJitter.AddSample(m_rfc3550Jitter.GetJitterMs(), -1);
}

void RtpStream::VideoRtpJitterReset()
{
    m_rfc3550Jitter.Reset();
    m_statJitter.Reset();
    m_rollingJitter.Reset();
    m_lastJitterSeq = 0;
}

} // namespace zelrtc
