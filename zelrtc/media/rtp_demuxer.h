#pragma once
// The receiver of one media kind of a receiving stream: reorders through the receive
// chain, asks for losses (NACK), acknowledges what arrived (ACK), holds a video stream
// back until its first key frame, and rebuilds frames with start codes and a key flag.

#include "re_engine.h"
#include "rtp-demuxer.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zelrtc {

struct LostSeqInfo {
    uint64_t lastRequestTime = 0;
    uint8_t requestCount = 1;
};

struct CachePacket {
    std::vector<uint8_t> data;
    uint32_t size = 0;
};

class RtpDemuxer {
public:
    typedef int (*FrameCallback)(const uint8_t *data, uint32_t size, uint32_t timestamp,
                                 int flags, bool key, bool isVideo, void *param);
    // type 0 NACK (big-endian u16 list), 1 ACK (6-byte entries)
    typedef int (*FeedbackCallback)(int type, const uint8_t *data, int size, int payloadType,
                                    void *param);

    RtpDemuxer(FrameCallback frameCallback, FeedbackCallback feedbackCallback, void *param,
               uint8_t isVideo);
    virtual ~RtpDemuxer();
    RtpDemuxer(const RtpDemuxer &) = delete;
    RtpDemuxer &operator=(const RtpDemuxer &) = delete;

    int Init(int payloadType, const std::string &encodingName, int jitterDelay);
    int SetADTS(uint32_t sampleRate, uint8_t channels);
    int InputRtpPacket(const uint8_t *packet, uint32_t size, uint8_t retransmitted);
    void UpdateRTT(uint32_t ms);
    void AddLossSeq(uint16_t seq);
    float StatLossRate(float &minRate, float &maxRate);
    void ResetStat();

    uint32_t GetKeyframeSsrc() const { return m_keyframeSsrc; }
    bool WaitingForKeyframe() const { return m_waitingForKeyframe; }
    uint32_t GetRTT() const { return m_rtt; }
    size_t RequestedCount() const { return m_lostInfo.size(); }
    const std::string &GetEncodingName() const { return m_encodingName; }

    // The timer handlers, run by the engine timers.
    void OnLossPacket();
    void CacheTimerHandler();

protected:
    // Engine time in ms.
    virtual uint64_t Now() const { return tmr_jiffies(); }

private:
    static int OnFrame(void *param, const void *unit, int bytes, uint32_t timestamp, int flags);
    static void AfterInput(void *param);
    static int OnStatPacket(uint16_t seq, void *param);
    int HandleUnit(const uint8_t *unit, int bytes, uint32_t timestamp, int flags);
    int OutputFrame(const uint8_t *unit, int bytes, uint32_t timestamp, int flags);
    void DeliverPending(int flags);
    int WaitForKeyframe(const uint8_t *packet, uint32_t size);
    int ReleaseCache(bool onlySsrc, uint32_t ssrc);
    void NackForFirstKeyframe(int count);
    bool AcceptRequest(uint16_t seq, uint64_t now);
    void MakeACK(uint16_t seq);
    bool GrowFrame(uint32_t needed);

    rtp_demuxer *m_chain = nullptr;
    FrameCallback m_frameCallback;
    FeedbackCallback m_feedbackCallback;
    void *m_param;
    std::string m_encodingName;
    uint32_t m_payloadType = 0;
    uint8_t m_isVideo;
    int m_codec = 0;   // 1 H264, 2 H265, 3 mpeg4-generic, exact names
    std::vector<uint8_t> m_adtsBuffer;
    uint8_t m_adtsChannels = 2;
    int m_adtsFrequencyIndex = 3;
    uint64_t m_lastNackTime = 0;
    uint8_t m_nackList[200];
    uint8_t *m_frameBuffer = nullptr;   // byte 0 the key flag, then the frame
    uint32_t m_frameLength = 0;
    uint32_t m_frameCapacity = 0;
    uint32_t m_frameTimestamp = 0;
    int m_frameFlags = 0;
    uint32_t m_rtt = 20;
    std::map<uint16_t, CachePacket> m_startupCache;
    bool m_waitingForKeyframe = true;
    uint32_t m_keyframeSsrc = 0;
    struct tmr m_nackTimer;
    struct tmr m_cacheTimer;
    std::map<uint16_t, LostSeqInfo> m_lostInfo;
    int m_lostInfoExpiry = 5000;
    std::set<uint16_t> m_recoveredSet;
    std::set<uint16_t> m_missingSet;
    std::set<uint16_t> m_ackSet;
    float m_maxLossRate = 0.0f;
    float m_minLossRate = 0.0f;
    uint64_t m_filterNow = 0;
};

} // namespace zelrtc
