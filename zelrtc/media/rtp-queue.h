#pragma once
// Receive-side reorder queue: holds packets in sequence order, waits a jitter delay for a
// gap, lists missing numbers, finds a complete key frame behind a gap, counts loss.

#include "rtp-packet.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*rtp_queue_free_h)(void *param, struct rtp_packet_t *pkt);

struct rtp_queue {
    struct rtp_packet_t **ring;
    int capacity;
    int count;
    int head;
    int probation;
    uint16_t last;
    uint16_t readSeq;
    struct rtp_packet_t *side[3];
    int sideCount;
    uint16_t sideExpected;
    int jitterDelay;
    int clockRate;
    rtp_queue_free_h freeh;
    void *param;
    uint16_t statsStart;
};

#define RTP_QUEUE_MAX_PACKETS 10000

struct rtp_queue *rtp_queue_create(int jitterDelay, int clockRate, rtp_queue_free_h freeh,
                                   void *param);
/* Returns every held packet through the free callback. */
void rtp_queue_destroy(struct rtp_queue *q);
/* 1 accepted (the queue owns it now); otherwise the caller keeps and frees it. */
int rtp_queue_write(struct rtp_queue *q, struct rtp_packet_t *pkt);
/* The next packet to decode (the caller owns it), or null. */
struct rtp_packet_t *rtp_queue_read(struct rtp_queue *q);
/* Position of the first packet of a complete key frame, or -1. */
int rtp_queue_find_keyframe(struct rtp_queue *q, int h265);
/* Frees `count` packets from the head. */
void rtp_queue_drop(struct rtp_queue *q, int count);
/* Big-endian u16 numbers of missing packets; filter(seq, param) 0 lists it. */
int rtp_queue_missing(struct rtp_queue *q, uint8_t *buf, int bytes,
                      int (*filter)(uint16_t seq, void *param), void *param);
float rtp_queue_stats(struct rtp_queue *q, uint16_t lost);
void rtp_queue_reset_stats(struct rtp_queue *q);

static inline struct rtp_packet_t *rtp_queue_at(const struct rtp_queue *q, int i)
{
    return q->ring[(q->head + i) % q->capacity];
}

#ifdef __cplusplus
}
#endif
