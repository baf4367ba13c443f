#pragma once
// The sender of one media kind of a sending stream: packs media units into RTP, keeps
// what it sent for retransmission, resends on NACK and measures the ACK lag.

#include "paced_sender.h"
#include "rtp-payload.h"

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

namespace zelrtc {

class RtpStream;

class RtpMuxer {
public:
    typedef int (*PacketCallback)(const uint8_t *data, uint32_t size, uint32_t timestamp,
                                  uint32_t retransmission, void *param, RtpMuxer *muxer,
                                  Packet *packet);

    RtpMuxer(PacketCallback packetCallback, void *param, uint64_t cacheCapacity);
    ~RtpMuxer();
    RtpMuxer(const RtpMuxer &) = delete;
    RtpMuxer &operator=(const RtpMuxer &) = delete;

    int Init(int payloadType, const std::string &encodingName, uint16_t firstSeq, uint32_t ssrc,
             int maxPacketSize);
    void IncSSRC(uint32_t &ssrc);
    bool Is_VPS_SPS_PPS(const uint8_t *packet, uint32_t size, uint8_t &first) const;
    int InputFrame(const uint8_t *data, uint32_t size, uint32_t tailBytes, uint32_t timestamp);
    // type 0 NACK: packets resent; type 1 ACK: lag in timestamp units or -1; other 0.
    int HandleRtpFeedback(int type, const std::vector<uint16_t> &seqs, uint32_t nowTimestamp);
    int CacheRtpPacket(const uint8_t *data, uint32_t size, uint32_t timestamp,
                       uint32_t retransmission, RtpMuxer *muxer, uint8_t parameterSet,
                       Packet *packet);

    uint8_t GetPayloadType() const { return m_payloadType; }
    uint8_t GetCodec() const { return m_codec; }
    size_t CacheCount() const { return m_cache.size(); }
    bool IsCached(uint16_t seq) const { return m_cache.count(seq) != 0; }
    uint32_t GetLastAckedTimestamp() const { return m_lastAckedTimestamp; }
    // Whether the pacer queue takes part in this muxer's feedback.
    bool PacerTakesPart() const;

    uint8_t *AllocRtpBuffer(int bytes);
    int OutputRtpPacket(const uint8_t *data, int bytes, uint32_t timestamp);

private:
    static void *RtpAlloc(void *param, int bytes);
    static void RtpFree(void *param, void *packet);
    static int RtpPacket(void *param, const void *packet, int bytes, uint32_t timestamp,
                         int flags);

    rtp_payload *m_encoder = nullptr;
    PacketCallback m_packetCallback;
    void *m_param;
    uint8_t m_payloadType = 0;
    uint8_t m_codec = 0;
    std::vector<uint8_t> m_sendBuffer;
    std::map<uint16_t, Packet *> m_cache;
    std::list<uint16_t> m_cacheOrder;
    uint64_t m_cacheCapacity;
    uint32_t m_lastAckedTimestamp = 0;
};

} // namespace zelrtc
