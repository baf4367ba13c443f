#pragma once
// What a media stream may ask of the session that owns it (a peer connection or a live
// session). The defaults let an owner implement only what it needs.

#include <cstdint>

namespace zelrtc {

class ConnectionContext {
public:
    explicit ConnectionContext(uint32_t connId = 0) : m_connId(connId) {}
    virtual ~ConnectionContext() = default;
    virtual bool EnableRtpCache() { return true; }
    virtual void NotifyReceiveData(const uint8_t *data, uint64_t len, int kind,
                                   const char *streamId)
    {
        (void)data; (void)len; (void)kind; (void)streamId;
    }
    virtual void FeedbackConnectionState() {}
    virtual void FeedbackQoS() {}
    virtual bool EnableBandwidthEstimation() { return true; }

    uint32_t GetContextConnID() const { return m_connId; }

protected:
    uint32_t m_connId;
};

// A path that hands received RTP to its owner.
class RtpFeed {
public:
    virtual ~RtpFeed() = default;
    // -1 when the stream id names no media stream.
    virtual int HandleRtpPacket(const char *streamId, const uint8_t *packet, int length,
                                uint8_t retransmit, uint8_t fromCache) = 0;
};

} // namespace zelrtc
