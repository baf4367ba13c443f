#pragma once
// One media stream of a peer connection or live session. A sending stream owns up to two
// RTP senders (video, audio), gathers sliced units, wraps each unit with the frame trailer
// and packs it; its packets leave through the stream channel, directly or through the
// pacer. A receiving stream owns up to two receivers, follows SSRC changes, holds video
// back until a key frame, restores the host's byte order and measures loss, frame spacing,
// stalls and jitter for its reports and health check. Engine thread only.

#include "jitter_calculator.h"
#include "paced_sender.h"
#include "re_engine.h"
#include "rtp_demuxer.h"
#include "rtp_muxer.h"
#include "zelrtc.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace zelrtc {

class ConnectionContext;

extern const char *const audio_encodec_dict[4];
extern const char *const video_encodec_dict[3];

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

    struct frameContext {
        uint32_t timestamp;
        uint8_t stalled;
    };

    RtpStream(ConnectionContext *context, StreamChannel *channel,
              const ZELRTC_MediaMetadata *metadata, bool retain);
    ~RtpStream() override;

    StreamChannel *GetStreamChannel() const { return m_channel; }
    const ZELRTC_MediaMetadata *GetMediaMetadata() const { return &m_metadata; }
    uint32_t GetLastSentVideoTimestamp() const { return m_lastSentVideoTimestamp; }
    void SetMediaMetadata(const ZELRTC_MediaMetadata *record);
    int CompareMetadata(const ZELRTC_MediaMetadata *record, bool &onlyAudio) const;

    int Start(bool resetVideo, bool resetAudio);
    void Stop();
    int CloseMuxer(int i);
    int CloseDemuxer(int i);
    static const char *GetAudioEncodingName(uint32_t codec);
    static const char *GetVideoEncodingName(uint32_t codec);
    bool IsPushingStream() const { return m_metadata.direction == 1 && m_state == 0; }
    bool IsPullingStream() const { return m_metadata.direction == 0 && m_state == 0; }
    bool IsRetain() const { return m_retain; }
    uint32_t GetStreamState() const { return m_state; }
    bool IsStopped() const { return m_state == 1; }

    int PrepareEncodeMediaPacket(int kind, const uint8_t *data, uint32_t size, uint16_t extraLen,
                                 uint16_t tailLen, uint32_t timestamp, uint8_t slice);
    void DecodeRtpPacket(const uint8_t *packet, uint64_t size, uint8_t retransmitted);
    void ParseRtpFeedback(int type, const uint8_t *data, uint32_t size, uint8_t payloadType);
    int MediaControl(uint8_t command);
    void RequestKeyframe(uint64_t now);
    void AddLossSeq(uint16_t seq, uint8_t payloadType);

    // Statistics, reports and health
    int StatLossRate(std::string &text);
    void ParseReport(const std::string &text, bool direct);
    void UpdateRTT(uint32_t rtt, uint32_t sample);
    int CheckStreamHealth();
    void ResetDemuxerStat();
    void ResetDemuxerTiming() { m_firstVideoPacketTime = 0; }
    int ResetStreamStat();
    void ResetStreamTimer();
    void VideoRtpJitterAnalyzer(uint32_t timestamp);
    void VideoRtpJitterReset();
    void VideoSmoothnessAnalyzer(uint32_t timestamp);

    // Read-outs for reports and tests.
    double MeanInterval() const { return m_meanInterval; }
    double StdInterval() const { return m_stdInterval; }
    uint64_t StallTime() const { return m_stallTime; }
    int StallCount() const { return m_stallCount; }
    uint32_t GetErrorCount() const { return m_errorCount; }
    RtpMuxer *VideoMuxer() const { return m_videoMuxer; }
    RtpMuxer *AudioMuxer() const { return m_audioMuxer; }
    RtpDemuxer *VideoDemuxer() const { return m_videoDemuxer; }
    RtpDemuxer *AudioDemuxer() const { return m_audioDemuxer; }

    // The senders' packet callback.
    static int OnRtpPacket(const uint8_t *data, uint32_t size, uint32_t timestamp,
                           uint32_t retransmission, void *param, RtpMuxer *muxer,
                           Packet *packet);
    int PacedSend(Packet *packet) override;

protected:
    uint32_t ConnectionId() const;
    // Engine time in ms; tests drive it.
    virtual uint64_t Now() const { return tmr_jiffies(); }
    // Creates a receiver; tests may give one with their own clock.
    virtual RtpDemuxer *NewDemuxer(uint8_t isVideo);

    static int OnFrame(const uint8_t *data, uint32_t size, uint32_t timestamp, int flags,
                       bool key, bool isVideo, void *param);
    static int OnRtpFeedback(int type, const uint8_t *data, int size, int payloadType,
                             void *param);
    int CreateMuxer(bool resetVideo, bool resetAudio);
    int CreateDemuxer(bool resetVideo, bool resetAudio);
    int EncodeMediaPacket(int kind, const uint8_t *data, uint32_t size, uint16_t extraLen,
                          uint16_t tailLen, uint32_t timestamp);
    int HandleFrame(const uint8_t *data, uint32_t size, uint32_t timestamp, int flags, bool key,
                    bool isVideo);
    void SendNack(const uint8_t *data, int size, int payloadType);
    void notify(const uint8_t *data, uint64_t len, int kind);
    void clearStatistics();
    void initialBandwidth();

    ConnectionContext *m_context;
    StreamChannel *m_channel;
    RtpMuxer *m_videoMuxer = nullptr;
    RtpMuxer *m_audioMuxer = nullptr;
    RtpDemuxer *m_videoDemuxer = nullptr;
    RtpDemuxer *m_audioDemuxer = nullptr;
    ZELRTC_MediaMetadata m_metadata;
    uint32_t m_state = 1;
    bool m_retain;
    uint32_t m_errorCount = 0;
    uint64_t m_keyWaitStart = 0;
    uint64_t m_firstVideoPacketTime = 0;
    uint64_t m_lastDataTime = 0;
    uint64_t m_lastKeyRequestTime = 0;
    uint64_t m_firstPacketWaitStart = 0;
    uint32_t m_lastSentVideoTimestamp = 0;
    uint64_t m_fpsLogTime = 0;
    uint32_t m_fpsCount = 0;
    uint8_t m_feedbackBuffer[1024];
    std::vector<uint8_t> m_workBuffer;
    bool m_gotKeyframe = false;
    bool m_healthTiming = false;
    std::vector<uint8_t> m_sliceBuffer;
    bool m_sliceActive = false;

    // statistics
    uint32_t m_rtt = 0, m_maxRtt = 0, m_minRtt = 0;
    std::deque<uint64_t> m_frameIntervals;
    const uint64_t m_window = 50;
    uint64_t m_intervalSum = 0;
    uint64_t m_lastFrameTime = 0;
    uint32_t m_maxInterval = 0, m_minInterval = 0;
    double m_meanInterval = 0, m_stdInterval = 0;
    uint64_t m_playStart = 0, m_playAccum = 0, m_stallTime = 0;
    double m_stallingRate = 0;
    std::deque<frameContext> m_frames;
    int m_stallCount = 0;
    JitterCalculatorRFC3550 m_rfc3550Jitter;
    StatisticalJitterCalculator m_statJitter{60};
    RollingJitterMonitor m_rollingJitter{30};
    uint16_t m_lastJitterSeq = 0;
};

} // namespace zelrtc
