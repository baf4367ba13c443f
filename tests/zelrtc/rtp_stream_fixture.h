#pragma once
// A sending stream for the tests: its senders are attached directly, its channel is a
// function; the stream's own set-up of senders comes with the media stream.

#include "rtp_stream.h"

#include <functional>
#include <string>
#include <vector>

namespace rtp_test {

struct ChannelPacket {
    std::vector<uint8_t> data;
    uint32_t timestamp;
    int retransmit;
    bool encryptMark;
};

class RecordingChannel : public zelrtc::RtpStream::StreamChannel {
public:
    std::vector<ChannelPacket> packets;
    std::function<void(const uint8_t *, int, int)> onPacket;   // data, size, retransmit
    int RtpPacket(const char *, const uint8_t *packet, int size, uint32_t timestamp,
                  int retransmit, bool encryptMark) override
    {
        if (onPacket)
            onPacket(packet, size, retransmit);
        else
            packets.push_back({std::vector<uint8_t>(packet, packet + size), timestamp, retransmit,
                               encryptMark});
        return 0;
    }
    int RtpFeedback(int, const char *, const uint8_t *, int, int) override { return 0; }
};

class SendStream : public zelrtc::RtpStream {
public:
    SendStream(StreamChannel *channel, const char *streamId = "cam-1")
        : RtpStream(nullptr, channel, metadata(streamId), false)
    {
    }
    zelrtc::RtpMuxer *AttachVideo(const std::string &name, uint64_t cache, int pt = 96)
    {
        delete m_videoMuxer;
        m_videoMuxer = new zelrtc::RtpMuxer(&RtpStream::OnRtpPacket, this, cache);
        if (m_videoMuxer->Init(pt, name, 0, 1000, 1200) != 0)
            return nullptr;
        return m_videoMuxer;
    }
    zelrtc::RtpMuxer *AttachAudio(const std::string &name, int pt, uint64_t cache)
    {
        delete m_audioMuxer;
        m_audioMuxer = new zelrtc::RtpMuxer(&RtpStream::OnRtpPacket, this, cache);
        if (m_audioMuxer->Init(pt, name, 0, 1000, 1200) != 0)
            return nullptr;
        return m_audioMuxer;
    }

private:
    static const ZELRTC_MediaMetadata *metadata(const char *id)
    {
        static ZELRTC_MediaMetadata m;
        m = ZELRTC_MediaMetadata();
        snprintf(m.streamId, sizeof(m.streamId), "%s", id);
        m.streamChannel = 1;
        m.streamType = 2;
        m.direction = 1;
        return &m;
    }
};

} // namespace rtp_test
