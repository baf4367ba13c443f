#pragma once
// The frame of every TCP and UDP message: "$ZEL", a flags byte (type in bits 7-2,
// extension and payload bits), the optional lengths, extension items (tag, length,
// value) and the payload. Numbers are big-endian.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace zelrtc {

enum MessageType : uint8_t {
    kMsgWakeup = 0,
    kMsgHandshake = 1,
    kMsgHeartbeat = 2,
    kMsgUserData = 3,
    kMsgMediaMetadata = 4,
    kMsgMediaControl = 5,
    kMsgRtp = 6,
    kMsgRtpNack = 7,
    kMsgChangeTransport = 8,
    kMsgEcho = 9,
    kMsgRelayChanged = 10,
    kMsgStopP2P = 11,
    kMsgRtpReport = 12,
    kMsgRtpNack2 = 13,
    kMsgUserDataFlag3 = 14,
    kMsgPublish = 32,
    kMsgSubscribe = 33,
    kMsgUnpublish = 34,
    kMsgUnsubscribe = 35,
    kMsgKeyFrameRequest = 37,
    kMsgFeatureUpdate = 38,
    kMsgPriorityData = 39,
    kMsgHolePunch = 49,
    kMsgHolePunchAnswer = 50,
};

enum ExtTag : uint8_t {
    kTagSessionId = 2,
    kTagStreamId = 3,
    kTagRetransmit = 4,
    kTagNackPayloadType = 5,
    kTagRelayId = 6,
    kTagMark = 8,
    kTagDataKind = 9,
    kTagEncrypted = 10,
    kTagPayloadName = 11,
    kTagClock = 12,
    kTagTransaction = 161,
    kTagOtherAddress = 162,
    kTagOtherPort = 163,
    kTagMappedIp = 164,
    kTagMappedPort = 165,
    kTagP2PSessionId = 166,
    kTagRelayLocalId = 167,
};

// A frame cut out of received bytes; pointers are into those bytes.
struct FrameView {
    uint8_t type = 0;
    uint32_t headerSize = 0;
    const uint8_t *ext = nullptr;
    uint32_t extLen = 0;
    const uint8_t *payload = nullptr;
    uint64_t payloadLen = 0;
    uint64_t frameSize = 0;   // header + extension + payload
};

class ExtHelper {
public:
    struct ExtHeaderItem {
        const uint8_t *value = nullptr;
        uint8_t length = 0;
    };
    typedef std::map<uint8_t, ExtHeaderItem> ItemMap;

    static constexpr uint8_t kMagic[4] = {'$', 'Z', 'E', 'L'};

    static void FullHeader(uint8_t *buf, uint32_t &pos, uint8_t type, uint8_t extLen,
                           uint32_t payloadLen);
    static void WithoutExtHeader(uint8_t *buf, uint32_t &pos, uint8_t type, uint32_t payloadLen);
    static void WithoutPayloadHeader(uint8_t *buf, uint32_t &pos, uint8_t type, uint8_t extLen);
    static void Header(uint8_t *buf, uint32_t &pos, uint8_t type);

    static void Write(uint8_t *buf, uint32_t &pos, uint8_t tag, const std::string &value);
    static void Write(uint8_t *buf, uint32_t &pos, uint8_t tag);
    static void Write(uint8_t *buf, uint32_t &pos, uint8_t tag, uint8_t value);
    static void Write(uint8_t *buf, uint32_t &pos, uint8_t tag, uint16_t value);
    static void Write(uint8_t *buf, uint32_t &pos, uint8_t tag, uint32_t value);
    static void Write(uint8_t *buf, uint32_t &pos, uint8_t tag, uint64_t value);
    static void Write(uint8_t *buf, uint32_t &pos, uint8_t tag, const uint8_t *bytes,
                      uint8_t len);
    static void Write(uint8_t *buf, uint32_t &pos, const uint8_t *bytes, uint32_t len);

    static void ParseExtHeader(const uint8_t *ext, unsigned len, ItemMap &items);

    static int Read(const ItemMap *items, uint8_t tag, uint8_t &value);
    static int Read(const ItemMap *items, uint8_t tag, uint16_t &value);
    static int Read(const ItemMap *items, uint8_t tag, uint32_t &value);
    static int Read(const ItemMap *items, uint8_t tag, uint64_t &value);
    static int Read(const ItemMap *items, uint8_t tag, std::string &value);

    enum ParseResult { kIncomplete = 0, kComplete = 1, kIllegal = -1 };
    // Cuts one frame from the start of a TCP byte stream: kIncomplete until the whole
    // frame is held, kIllegal on a wrong magic. The caller caps frame.frameSize.
    static ParseResult ParseStreamFrame(const uint8_t *data, uint64_t len, FrameView &frame);
    // Checks a datagram that must hold exactly one frame, with non-empty announced parts.
    static ParseResult ParseDatagram(const uint8_t *data, uint64_t len, FrameView &frame);
};

} // namespace zelrtc
