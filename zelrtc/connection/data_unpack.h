#pragma once
// The receiver of reliable data over P2P: puts one message at a time together from its
// segments, drops duplicates, acknowledges with bitmaps and hands the whole message to the
// peer connection. Engine thread only.

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

namespace zelrtc {

class RtcConnection;
class P2PTransport;

class DataUnPack {
public:
    // maxTotal: the largest message taken (the peer's send buffer holds no more).
    DataUnPack(RtcConnection *connection, uint32_t maxTotal);
    virtual ~DataUnPack();
    DataUnPack(const DataUnPack &) = delete;
    DataUnPack &operator=(const DataUnPack &) = delete;

    int Input(const uint8_t *data, uint32_t length, P2PTransport *transport);
    void MakeACK(uint32_t messageIndex, P2PTransport *transport);
    uint8_t *AllocBuffer(uint32_t size);
    void ClearBuffer();

    uint32_t ExpectedIndex() const { return expected_index_; }
    size_t ReceivedCount() const { return received_.size(); }
    uint32_t Dropped() const { return dropped_; }
    // The acknowledgement MakeACK builds for the segments received so far (tests).
    std::vector<uint8_t> BuildACK(uint32_t messageIndex) const;

private:
    void resetMessage();

    RtcConnection *connection_;
    uint32_t capacity_ = 0;
    std::vector<uint8_t> recv_buffer_;
    uint32_t expected_index_ = 0;
    std::set<uint16_t> received_;
    uint32_t max_total_;
    // What the first segment of the message said; later ones must agree.
    uint32_t total_ = 0;
    uint16_t count_ = 0;
    uint64_t bytes_ = 0;
    uint32_t dropped_ = 0;
};

} // namespace zelrtc
