#pragma once
// The sender of reliable data over P2P: one message at a time, cut into numbered segments
// of at most 1280 bytes, kept in a buffer slot until acknowledged, and sent again when no
// acknowledgement came in time. Engine thread only.

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace zelrtc {

class RtcConnection;
class P2PConnection;
class P2PTransport;

class DataPack {
public:
    static constexpr uint32_t kMaxPayload = 1280;
    static constexpr uint32_t kHeaderSize = 19;
    static constexpr uint32_t kSlotOverhead = 8 + kHeaderSize;

    DataPack(RtcConnection *connection, P2PConnection *p2p, uint32_t bufferSize);
    virtual ~DataPack();
    DataPack(const DataPack &) = delete;
    DataPack &operator=(const DataPack &) = delete;

    // 0 sent, 16 a message in flight or too big for the buffer, -1 empty input.
    int Input(const uint8_t *data, uint32_t length, P2PTransport *transport);
    void Feedback(const uint8_t *ack, uint32_t length);
    void Retransmit(P2PTransport *transport);
    void UpdateRTT(uint32_t avgRttMs);
    bool IsFinished() const { return pending_.empty(); }
    void Remove(uint16_t seq);
    void TaskHandover();
    bool MaybeRetransmitImmediately(uint64_t ageMs) const;

    uint32_t GetRTT() const { return rtt_ms_; }
    size_t PendingCount() const { return pending_.size(); }
    uint16_t NextSeq() const { return next_seq_; }
    void SetNextSeq(uint16_t seq) { next_seq_ = seq; }   // tests
    // Clock of the send times; the engine clock unless a test sets one.
    static void SetClock(uint64_t (*clock)());

private:
    bool privatePath() const;
    static uint64_t now();

    RtcConnection *connection_;
    P2PConnection *p2p_connection_;
    std::vector<uint8_t> send_buffer_;
    uint16_t next_seq_ = 0;
    uint32_t message_index_ = 0;
    uint32_t buffer_size_;
    uint32_t rtt_ms_ = 10;
    std::map<uint16_t, uint32_t> pending_;
};

} // namespace zelrtc
