#pragma once
// One media stream of a peer connection or live session. This part holds the send-side
// path of its RTP senders: packets go to the pacer or straight to the stream channel,
// and into the sender's retransmission cache.

#include "paced_sender.h"
#include "rtp_muxer.h"
#include "zelrtc.h"

#include <cstdint>

namespace zelrtc {

class ConnectionContext;

class RtpStream : public PacedSender {
public:
    // The outlet of a stream, implemented by the owning connection or session.
    class StreamChannel {
    public:
        virtual int RtpPacket(const char *streamId, const uint8_t *packet, int size,
                              uint32_t timestamp, int retransmit, bool encryptMark) = 0;
        virtual int RtpFeedback(int type, const char *streamId, const uint8_t *data, int size,
                                int payloadType) = 0;

    protected:
        ~StreamChannel() = default;
    };

    RtpStream(ConnectionContext *context, StreamChannel *channel,
              const ZELRTC_MediaMetadata *metadata, bool retain);
    ~RtpStream() override;

    StreamChannel *GetStreamChannel() const { return m_channel; }
    const ZELRTC_MediaMetadata *GetMediaMetadata() const { return &m_metadata; }
    uint32_t GetLastSentVideoTimestamp() const { return m_lastSentVideoTimestamp; }

    // The senders' packet callback.
    static int OnRtpPacket(const uint8_t *data, uint32_t size, uint32_t timestamp,
                           uint32_t retransmission, void *param, RtpMuxer *muxer,
                           Packet *packet);
    int PacedSend(Packet *packet) override;

protected:
    // The owning connection's id for log lines; 0 until the stream knows its owner.
    virtual uint32_t ConnectionId() const { return 0; }

    ConnectionContext *m_context;
    StreamChannel *m_channel;
    RtpMuxer *m_videoMuxer = nullptr;
    RtpMuxer *m_audioMuxer = nullptr;
    ZELRTC_MediaMetadata m_metadata;
    bool m_retain;
    uint32_t m_lastSentVideoTimestamp = 0;
};

} // namespace zelrtc
