#pragma once
// Payload formats on top of the RTP header: H.264 (RFC 6184), H.265 (RFC 7798), AAC as
// mpeg4-generic (RFC 3640, AAC-hbr) and G.711. Encoders turn one media unit into packets
// through the user's handler; decoders turn packets back into units.
//
// Results: 0 success (a decoder: packet ignored), 1 a decoder processed the packet,
// negative errors as below.

#include "rtp-packet.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    RTP_ERR_MALFORMED = -1,   /* malformed, duplicate or late */
    RTP_ERR_QUEUE_FULL = -7,
    RTP_ERR_NOMEM = -12,
    RTP_ERR_INVALID = -22,
};

#define RTP_PAYLOAD_FLAG_PACKET_LOST 0x100
/* Largest unit or frame a decoder assembles, and largest packet the demuxer takes. */
#define RTP_PAYLOAD_MAX_SIZE (10 * 1024 * 1024)

struct rtp_payload_t {
    void *(*alloc)(void *param, int bytes);
    void (*free)(void *param, void *packet);
    /* An encoder's packet, or a decoder's unit; non-zero stops and is returned. */
    int (*packet)(void *param, const void *packet, int bytes, uint32_t timestamp, int flags);
};

struct rtp_payload_encode_t {
    void *(*create)(int size, uint8_t pt, uint16_t seq, uint32_t ssrc,
                    struct rtp_payload_t *handler, void *param);
    void (*destroy)(void *packer);
    void (*get_info)(void *packer, uint16_t *seq, uint32_t *timestamp, uint32_t *ssrc);
    void (*set_info)(void *packer, uint32_t ssrc);
    int (*input)(void *packer, const void *data, int bytes, int tailBytes, uint32_t timestamp);
};

struct rtp_payload_decode_t {
    void *(*create)(struct rtp_payload_t *handler, void *param);
    void (*destroy)(void *unpacker);
    int (*input)(void *unpacker, const void *packet, int bytes);
};

struct rtp_payload_encode_t *rtp_h264_encode(void);
struct rtp_payload_decode_t *rtp_h264_decode(void);
struct rtp_payload_encode_t *rtp_h265_encode(void);
struct rtp_payload_decode_t *rtp_h265_decode(void);
struct rtp_payload_encode_t *rtp_mpeg4_generic_encode(void);
struct rtp_payload_decode_t *rtp_mpeg4_generic_decode(void);
struct rtp_payload_encode_t *rtp_common_encode(void);
struct rtp_payload_decode_t *rtp_common_decode(void);

/* Splits Annex B data at its start codes; handler(param, nalu, bytes, last). With
 * 0 < tailBytes < bytes, no unit starts within the last tailBytes bytes. */
typedef int (*rtp_nalu_handler)(void *param, const uint8_t *nalu, int bytes, int last);
int rtp_h264_annexb_nalu(const void *data, int bytes, int tailBytes, rtp_nalu_handler handler,
                         void *param);

struct rtp_payload;
struct rtp_payload *rtp_payload_encode_create(int payloadType, const char *name, uint16_t seq,
                                              uint32_t ssrc, struct rtp_payload_t *handler,
                                              void *param);
void rtp_payload_encode_destroy(struct rtp_payload *p);
void rtp_payload_encode_getinfo(struct rtp_payload *p, uint16_t *seq, uint32_t *timestamp,
                                uint32_t *ssrc);
void rtp_payload_encode_setinfo(struct rtp_payload *p, uint32_t ssrc);
int rtp_payload_encode_input(struct rtp_payload *p, const void *data, int bytes, int tailBytes,
                             uint32_t timestamp);

struct rtp_payload *rtp_payload_decode_create(int payloadType, const char *name,
                                              struct rtp_payload_t *handler, void *param);
void rtp_payload_decode_destroy(struct rtp_payload *p);
int rtp_payload_decode_input(struct rtp_payload *p, const void *packet, int bytes);

#ifdef __cplusplus
}
#endif
