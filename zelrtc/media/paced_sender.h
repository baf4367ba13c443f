#pragma once
// Base of every media stream: the pacer queue that lets outgoing video out at the
// estimated rate on a 5 ms tick, the bandwidth estimate from reported loss and the
// acknowledgement delay trend, and the stream's QoS record.

#include "re_engine.h"

#include <cstdint>
#include <deque>
#include <list>
#include <vector>

#pragma pack(push, 4)
typedef struct ZELRTC_StreamQos {
    uint32_t delayMs;
    uint32_t reserved0;
    double lossPercent;
    double jitterMs;
    uint32_t relayDelayMs;
    uint32_t reserved1;
    double peerLossPercent;
    double peerJitterMs;
    double stallingRate;
    double stallingFreq;
    uint32_t bandwidthKbps;
    uint32_t reserved2;
} ZELRTC_StreamQos;
#pragma pack(pop)

namespace zelrtc {

class RtpMuxer;

struct Packet {
    std::vector<uint8_t> data;
    uint32_t size = 0;
    uint32_t timestamp = 0;
    uint32_t retransmission = 0;
    RtpMuxer *muxer = nullptr;
    uint8_t parameterSet = 0;
};

class PacedSender {
public:
    PacedSender();
    virtual ~PacedSender();
    PacedSender(const PacedSender &) = delete;
    PacedSender &operator=(const PacedSender &) = delete;

    // 0 when the packet's ownership was taken over; otherwise the pacer frees it.
    virtual int PacedSend(Packet *packet) = 0;

    void InitialBandwidth(uint32_t kbps);
    bool IsPacerRunning() const;
    bool PacerQueueFull() const;
    void EnqueuePacket(Packet *packet);   // resent packets go first
    void RemovePacket(uint8_t pt, uint16_t seq, uint32_t wantTimestamp, uint32_t &maxTimestamp);
    void AddDelaySample(uint32_t ms);
    void Release();

    uint32_t GetBandwidth() const { return m_bandwidth; }
    uint32_t GetState() const { return m_state; }
    double GetThreshold() const { return m_threshold; }
    size_t QueueCount() const { return m_queue.size(); }
    ZELRTC_StreamQos &Qos() { return m_qos; }

    // The 5 ms tick; public for the engine timer.
    void TimeoutHandler();
    // One tick's work at the given engine time.
    void SenderHandler(uint64_t now);
    // The delay trend: 0 none, 1 rising, 2 falling.
    int DetectOveruse();
    void BandwidthEstimation();

private:
    struct tmr m_timer;
    uint64_t m_lastSendTime = 0;
    uint64_t m_lastEstimateTime = 0;
    uint32_t m_bandwidth;
    uint32_t m_state = 1;
    double m_threshold = 12.5;
    std::list<Packet *> m_queue;
    ZELRTC_StreamQos m_qos;
    std::deque<uint32_t> m_delayHistory;
    std::deque<int32_t> m_delayGradients;
    const uint32_t m_window = 5;
};

} // namespace zelrtc
