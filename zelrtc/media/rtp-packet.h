#pragma once
// The fixed RTP header (RFC 3550): a parsed view into a caller's buffer, and its
// serialisation from a template. Nothing is copied.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RTP_VERSION 2
#define RTP_FIXED_HEADER 12

struct rtp_packet_t {
    unsigned version;
    unsigned padding;
    unsigned extension;
    unsigned csrcCount;
    unsigned marker;
    unsigned payloadType;
    uint16_t seq;
    uint32_t timestamp;
    uint32_t ssrc;
    uint32_t csrc[16];
    const void *extensionData;
    uint16_t extensionLength;   /* bytes, a multiple of 4 */
    uint16_t extensionProfile;
    const void *payload;
    int payloadLength;
};

/* Header bytes written, or -1. */
int rtp_packet_serialize_header(const struct rtp_packet_t *pkt, void *data, int bytes);
/* Header plus payload; total bytes, or -1. */
int rtp_packet_serialize(const struct rtp_packet_t *pkt, void *data, int bytes);
/* 0, or -1 for a malformed packet. */
int rtp_packet_deserialize(struct rtp_packet_t *pkt, const void *data, int bytes);

/* The process-wide packet size (header included) new encoders take: 1434 until set,
 * never below 564. */
void rtp_packet_setsize(int bytes);
int rtp_packet_getsize(void);

static inline uint16_t rtp_read_u16(const uint8_t *p) { return (uint16_t)(p[0] << 8 | p[1]); }
static inline uint32_t rtp_read_u32(const uint8_t *p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}
static inline void rtp_write_u16(uint8_t *p, uint16_t v)
{
    p[0] = (uint8_t)(v >> 8);
    p[1] = (uint8_t)v;
}
static inline void rtp_write_u32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

#ifdef __cplusplus
}
#endif
