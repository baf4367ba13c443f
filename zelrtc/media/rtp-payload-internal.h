#pragma once
// Shared by the encoders and decoders: the encoder instance, and the frame helper of
// the mpeg4-generic and G.711 decoders.

#include "rtp-payload.h"

#include <stdlib.h>
#include <string.h>

struct rtp_encode_instance {
    struct rtp_packet_t pkt;   /* template: version 2, PT, next seq, timestamp, SSRC */
    struct rtp_payload_t handler;
    void *param;
    int size;                  /* largest packet, header included */
};

struct rtp_encode_instance *rtp_encode_instance_create(int size, uint8_t pt, uint16_t seq,
                                                       uint32_t ssrc,
                                                       struct rtp_payload_t *handler,
                                                       void *param);
void rtp_encode_instance_destroy(void *p);
void rtp_encode_instance_get_info(void *p, uint16_t *seq, uint32_t *timestamp, uint32_t *ssrc);
void rtp_encode_instance_set_info(void *p, uint32_t ssrc);
/* alloc, header and payload parts, packet, free; the sequence number moves on once sent. */
int rtp_encode_send(struct rtp_encode_instance *e, const uint8_t *prefix, int prefixBytes,
                    const uint8_t *data, int bytes, int marker);

/* A growing buffer; false when the growth failed. */
struct rtp_buffer {
    uint8_t *data;
    int used;
    int capacity;
};
int rtp_buffer_reserve(struct rtp_buffer *b, int needed, int step, int quarterFrom);

struct rtp_payload_helper_t {
    struct rtp_payload_t handler;
    void *param;
    int lost;
    uint16_t seq;
    uint32_t timestamp;
    struct rtp_buffer frame;
    int maxFrameSize;
    int flags;   /* -1 before the first packet */
};

void *rtp_payload_helper_create(struct rtp_payload_t *handler, void *param);
void rtp_payload_helper_destroy(void *p);
/* Loss and timestamp bookkeeping of one packet; hands over or drops a pending frame. */
int rtp_payload_check(struct rtp_payload_helper_t *h, const struct rtp_packet_t *pkt);
int rtp_payload_write(struct rtp_payload_helper_t *h, const void *data, int bytes);
int rtp_payload_onframe(struct rtp_payload_helper_t *h);
