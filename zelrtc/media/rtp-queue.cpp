#include "rtp-queue.h"

#include "re_engine.h"
#include "rtp-payload.h"

#include <stdlib.h>
#include <string.h>

struct rtp_queue *rtp_queue_create(int jitterDelay, int clockRate, rtp_queue_free_h freeh,
                                   void *param)
{
    auto *q = (struct rtp_queue *)calloc(1, sizeof(struct rtp_queue));
    if (!q)
        return nullptr;
    q->probation = 1;
    q->jitterDelay = jitterDelay;
    q->clockRate = clockRate > 0 ? clockRate : 90000;
    q->freeh = freeh;
    q->param = param;
    return q;
}

static void release(struct rtp_queue *q, struct rtp_packet_t *pkt)
{
    if (pkt && q->freeh)
        q->freeh(q->param, pkt);
}

static void clear_side(struct rtp_queue *q)
{
    for (int i = 0; i < q->sideCount; ++i)
        release(q, q->side[i]);
    q->sideCount = 0;
}

static void clear_ring(struct rtp_queue *q)
{
    for (int i = 0; i < q->count; ++i)
        release(q, rtp_queue_at(q, i));
    q->count = 0;
    q->head = 0;
}

void rtp_queue_destroy(struct rtp_queue *q)
{
    if (!q)
        return;
    clear_side(q);
    clear_ring(q);
    free(q->ring);
    free(q);
}

/* Puts pkt at position pos (0 = head), shifting later packets up. */
static int insert_at(struct rtp_queue *q, int pos, struct rtp_packet_t *pkt)
{
    if (q->count == q->capacity) {
        if (q->count >= RTP_QUEUE_MAX_PACKETS)
            return RTP_ERR_QUEUE_FULL;
        const int cap = q->capacity + 250;
        struct rtp_packet_t **ring = (struct rtp_packet_t **)malloc(sizeof(struct rtp_packet_t *) * (size_t)cap);
        if (!ring)
            return RTP_ERR_NOMEM;
        for (int i = 0; i < q->count; ++i)
            ring[i] = rtp_queue_at(q, i);
        free(q->ring);
        q->ring = ring;
        q->capacity = cap;
        q->head = 0;
    }
    for (int i = q->count; i > pos; --i)
        q->ring[(q->head + i) % q->capacity] = q->ring[(q->head + i - 1) % q->capacity];
    q->ring[(q->head + pos) % q->capacity] = pkt;
    ++q->count;
    return 1;
}

static int restart_probation(struct rtp_queue *q, struct rtp_packet_t *pkt)
{
    clear_side(q);
    clear_ring(q);
    const int r = insert_at(q, 0, pkt);
    if (r <= 0)
        return r;
    q->probation = 3;
    q->last = pkt->seq;
    return 1;
}

/* Binary search by distance back from last: older packets first. */
static int insert_ordered(struct rtp_queue *q, struct rtp_packet_t *pkt)
{
    const uint16_t back = (uint16_t)(q->last - pkt->seq);
    int lo = 0, hi = q->count;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        const uint16_t b = (uint16_t)(q->last - rtp_queue_at(q, mid)->seq);
        if (b == back)
            return RTP_ERR_MALFORMED;   // held already
        if (b > back)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < q->count && rtp_queue_at(q, lo)->seq == pkt->seq)
        return RTP_ERR_MALFORMED;
    return insert_at(q, lo, pkt);
}

int rtp_queue_write(struct rtp_queue *q, struct rtp_packet_t *pkt)
{
    if (!q || !pkt)
        return RTP_ERR_INVALID;
    if (q->probation == 1 && q->count == 0) {
        const int r = insert_at(q, 0, pkt);
        if (r <= 0)
            return r;
        q->probation = 0;
        q->last = q->readSeq = pkt->seq;
        return 1;
    }
    if (q->probation) {
        if (q->count > 0 && pkt->seq == (uint16_t)(q->last + 1)) {
            const int r = insert_at(q, q->count, pkt);
            if (r <= 0)
                return r;
            q->last = pkt->seq;
            if (--q->probation == 0)
                q->readSeq = rtp_queue_at(q, 0)->seq;
            return 1;
        }
        return restart_probation(q, pkt);
    }
    const int16_t d = (int16_t)(pkt->seq - q->last);
    if (d >= 1 && d <= 999) {
        const int r = insert_at(q, q->count, pkt);
        if (r <= 0)
            return r;
        q->last = pkt->seq;
        clear_side(q);
        return 1;
    }
    if (d <= 0 && d >= (int16_t)(q->readSeq - q->last)) {
        const int r = insert_ordered(q, pkt);
        if (r <= 0)
            return r;
        clear_side(q);
        return 1;
    }
    if ((uint16_t)(q->readSeq - pkt->seq) <= 299)
        return RTP_ERR_MALFORMED;   // too late
    // a jump: a new sequence must prove itself with four packets in a row
    if (q->sideCount > 0 && pkt->seq == q->sideExpected) {
        if (q->sideCount == 3) {
            for (int i = 0; i < 3; ++i) {
                const int r = insert_at(q, q->count, q->side[i]);
                if (r <= 0) {
                    // the packets not taken are ours to free
                    for (int j = i; j < 3; ++j)
                        release(q, q->side[j]);
                    q->sideCount = 0;
                    return r;
                }
            }
            q->sideCount = 0;
            const int r = insert_at(q, q->count, pkt);
            if (r <= 0)
                return r;
            q->last = pkt->seq;
            return 1;
        }
        q->side[q->sideCount++] = pkt;
        q->sideExpected = (uint16_t)(pkt->seq + 1);
        return 1;
    }
    clear_side(q);
    q->side[0] = pkt;
    q->sideCount = 1;
    q->sideExpected = (uint16_t)(pkt->seq + 1);
    return 1;
}

static struct rtp_packet_t *pop_head(struct rtp_queue *q)
{
    struct rtp_packet_t *pkt = q->ring[q->head];
    q->head = (q->head + 1) % q->capacity;
    --q->count;
    return pkt;
}

struct rtp_packet_t *rtp_queue_read(struct rtp_queue *q)
{
    if (!q || q->probation != 0 || q->count == 0)
        return nullptr;
    struct rtp_packet_t *head = rtp_queue_at(q, 0);
    if (head->seq == q->readSeq) {
        ++q->readSeq;
        return pop_head(q);
    }
    const struct rtp_packet_t *newest = rtp_queue_at(q, q->count - 1);
    int32_t diff = (int32_t)(newest->timestamp - head->timestamp);
    const uint64_t span = diff < 0 ? (uint64_t)(-(int64_t)diff) : (uint64_t)diff;
    if (span * 1000 / (uint64_t)q->clockRate >= (uint64_t)(int64_t)q->jitterDelay ||
        q->count >= 995) {
        dbg_printf(DBG_DEBUG, "Rtp-queue: Dropout seq: %u\n", q->readSeq);
        q->readSeq = (uint16_t)(head->seq + 1);
        return pop_head(q);
    }
    return nullptr;
}

void rtp_queue_drop(struct rtp_queue *q, int count)
{
    while (count-- > 0 && q->count > 0) {
        struct rtp_packet_t *pkt = pop_head(q);
        q->readSeq = (uint16_t)(pkt->seq + 1);
        release(q, pkt);
    }
}

static int nal_type(const struct rtp_packet_t *pkt, int h265)
{
    if (pkt->payloadLength < 1)
        return -1;
    const uint8_t b = ((const uint8_t *)pkt->payload)[0];
    return h265 ? (b >> 1) & 0x3f : b & 0x1f;
}

static int find_type(struct rtp_queue *q, int from, int type, int h265)
{
    for (int i = from; i < q->count; ++i)
        if (nal_type(rtp_queue_at(q, i), h265) == type)
            return i;
    return -1;
}

int rtp_queue_find_keyframe(struct rtp_queue *q, int h265)
{
    if (!q || q->count == 0)
        return -1;
    // parameter sets in order; one with another timestamp starts the frame there
    const int types264[] = {7, 8};
    const int types265[] = {32, 33, 34};
    const int *types = h265 ? types265 : types264;
    const int n = h265 ? 3 : 2;
    const int first = find_type(q, 0, types[0], h265);
    if (first < 0)
        return -1;
    int pos = first;
    for (int k = 1; k < n; ++k) {
        const int next = find_type(q, pos + 1, types[k], h265);
        if (next < 0)
            return -1;
        if (rtp_queue_at(q, next)->timestamp != rtp_queue_at(q, pos)->timestamp)
            return next;
        pos = next;
    }
    const uint32_t ts = rtp_queue_at(q, pos)->timestamp;
    for (int i = pos + 1; i < q->count; ++i) {
        const struct rtp_packet_t *p = rtp_queue_at(q, i);
        if (p->seq != (uint16_t)(rtp_queue_at(q, i - 1)->seq + 1))
            return -1;   // the frame is not whole
        if (p->marker && p->timestamp == ts)
            return first;
    }
    return -1;
}

static int list_one(uint16_t seq, uint8_t *buf, int bytes, int *off,
                    int (*filter)(uint16_t, void *), void *param)
{
    if (*off + 2 > bytes)
        return 0;
    if (!filter || filter(seq, param) == 0) {
        rtp_write_u16(buf + *off, seq);
        *off += 2;
    }
    return 1;
}

int rtp_queue_missing(struct rtp_queue *q, uint8_t *buf, int bytes,
                      int (*filter)(uint16_t seq, void *param), void *param)
{
    if (!q || !buf || q->count < 2)
        return 0;
    int off = 0;
    // numbers between the read position and the head; the span may wrap past 65535
    const uint16_t headSeq = rtp_queue_at(q, 0)->seq;
    if ((int16_t)(headSeq - q->readSeq) > 0)
        for (uint16_t s = q->readSeq; s != headSeq; ++s)
            if (!list_one(s, buf, bytes, &off, filter, param))
                return off;
    for (int i = 1; i < q->count; ++i) {
        const uint16_t a = rtp_queue_at(q, i - 1)->seq, b = rtp_queue_at(q, i)->seq;
        for (uint16_t s = (uint16_t)(a + 1); s != b; ++s)
            if (!list_one(s, buf, bytes, &off, filter, param))
                return off;
    }
    return off;
}

float rtp_queue_stats(struct rtp_queue *q, uint16_t lost)
{
    if (!q)
        return 0.0f;
    // with nothing held, the newest packet is the one read last
    const uint16_t newest =
        q->count ? rtp_queue_at(q, q->count - 1)->seq : (uint16_t)(q->readSeq - 1);
    uint16_t expected = (uint16_t)(newest - q->statsStart);
    if (newest < q->statsStart)
        --expected;
    if (lost < expected)
        return (float)lost / (float)expected;
    return 0.0f;
}

void rtp_queue_reset_stats(struct rtp_queue *q)
{
    if (q)
        q->statsStart = q->readSeq;
}
