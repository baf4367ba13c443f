#include "rtp-demuxer.h"

#include "rtp-queue.h"

#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

/* A received packet: the parsed view points into the bytes that follow it. */
struct rtp_recv_buffer {
    int capacity;
    int bytes;
    struct rtp_packet_t pkt;
    uint8_t data[1];
};

enum { SEARCH_NONE, SEARCH_H264, SEARCH_H265 };

struct rtp_demuxer {
    int search;
    struct rtp_recv_buffer *spare;
    int maxPacket;
    struct rtp_queue *queue;
    struct rtp_payload *decoder;
    rtp_demuxer_onpacket onpacket;
    void *param;
};

static struct rtp_recv_buffer *buffer_of(struct rtp_packet_t *pkt)
{
    return (struct rtp_recv_buffer *)((char *)pkt - offsetof(struct rtp_recv_buffer, pkt));
}

/* The larger of the freed buffer and the spare stays as the spare. */
static void keep_or_free(struct rtp_demuxer *d, struct rtp_recv_buffer *b)
{
    if (!d->spare) {
        d->spare = b;
    } else if (b->capacity > d->spare->capacity) {
        free(d->spare);
        d->spare = b;
    } else {
        free(b);
    }
}

static void on_free(void *param, struct rtp_packet_t *pkt)
{
    keep_or_free((struct rtp_demuxer *)param, buffer_of(pkt));
}

static int on_unit(void *param, const void *packet, int bytes, uint32_t timestamp, int flags)
{
    auto *d = (struct rtp_demuxer *)param;
    return d->onpacket(d->param, packet, bytes, timestamp, flags);
}

static void *no_alloc(void *, int) { return nullptr; }
static void no_free(void *, void *) {}

struct rtp_demuxer *rtp_demuxer_create(int jitterDelay, int clockRate, int payloadType,
                                       const char *name, rtp_demuxer_onpacket onpacket,
                                       void *param)
{
    if (!onpacket)
        return nullptr;
    auto *d = (struct rtp_demuxer *)calloc(1, sizeof(struct rtp_demuxer));
    if (!d)
        return nullptr;
    d->maxPacket = RTP_PAYLOAD_MAX_SIZE;
    d->onpacket = onpacket;
    d->param = param;
    if (name && strcasecmp(name, "H264") == 0)
        d->search = SEARCH_H264;
    else if (name && strcasecmp(name, "H265") == 0)
        d->search = SEARCH_H265;
    struct rtp_payload_t handler = {no_alloc, no_free, on_unit};
    d->decoder = rtp_payload_decode_create(payloadType, name, &handler, d);
    d->queue = rtp_queue_create(jitterDelay, clockRate, on_free, d);
    if (!d->decoder || !d->queue) {
        rtp_demuxer_destroy(&d);
        return nullptr;
    }
    return d;
}

int rtp_demuxer_destroy(struct rtp_demuxer **demuxer)
{
    if (!demuxer || !*demuxer)
        return 0;
    struct rtp_demuxer *d = *demuxer;
    rtp_queue_destroy(d->queue);
    rtp_payload_decode_destroy(d->decoder);
    free(d->spare);
    free(d);
    *demuxer = nullptr;
    return 0;
}

int rtp_demuxer_input(struct rtp_demuxer *d, const void *data, int bytes,
                      void (*after)(void *param), void *param)
{
    if (!d || !data || bytes < RTP_FIXED_HEADER || bytes > d->maxPacket)
        return RTP_ERR_INVALID;
    const uint8_t pt = ((const uint8_t *)data)[1];
    if (pt >= 192 && pt <= 223)
        return 0;   // RTCP is not ours
    struct rtp_recv_buffer *b = d->spare;
    if (b && b->capacity >= bytes) {
        d->spare = nullptr;
    } else {
        const int cap = bytes + 116 > 1500 ? bytes + 116 : 1500;
        b = (struct rtp_recv_buffer *)malloc(offsetof(struct rtp_recv_buffer, data) + (size_t)cap);
        if (!b)
            return RTP_ERR_NOMEM;
        b->capacity = cap;
    }
    memcpy(b->data, data, (size_t)bytes);
    b->bytes = bytes;
    if (rtp_packet_deserialize(&b->pkt, b->data, bytes) != 0) {
        keep_or_free(d, b);
        return RTP_ERR_NOMEM;
    }
    int r = rtp_queue_write(d->queue, &b->pkt);
    if (r <= 0) {
        keep_or_free(d, b);
        return r;
    }
    struct rtp_packet_t *pkt;
    while ((pkt = rtp_queue_read(d->queue)) != nullptr) {
        struct rtp_recv_buffer *rb = buffer_of(pkt);
        r = rtp_payload_decode_input(d->decoder, rb->data, rb->bytes);
        keep_or_free(d, rb);
        if (r < 0)
            return r;
    }
    if (d->search != SEARCH_NONE) {
        const int pos = rtp_queue_find_keyframe(d->queue, d->search == SEARCH_H265);
        if (pos > 0)
            rtp_queue_drop(d->queue, pos);
        else if (pos == 0)
            d->queue->readSeq = rtp_queue_at(d->queue, 0)->seq;
    }
    if (after)
        after(param);
    return 0;
}

int rtp_demuxer_missing(struct rtp_demuxer *d, uint8_t *buf, int bytes,
                        int (*filter)(uint16_t seq, void *param), void *param)
{
    return d ? rtp_queue_missing(d->queue, buf, bytes, filter, param) : 0;
}

float rtp_demuxer_stats(struct rtp_demuxer *d, uint16_t lost)
{
    return d ? rtp_queue_stats(d->queue, lost) : 0.0f;
}

void rtp_demuxer_reset_stats(struct rtp_demuxer *d)
{
    if (d)
        rtp_queue_reset_stats(d->queue);
}

struct rtp_queue *rtp_demuxer_queue(struct rtp_demuxer *d) { return d ? d->queue : nullptr; }
