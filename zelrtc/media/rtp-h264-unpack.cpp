#include "rtp-payload-internal.h"

/* Unit decoder shared by H.264 and H.265 (see rtp-h265-unpack.cpp). */
struct rtp_unit_decoder {
    struct rtp_payload_t handler;
    void *param;
    uint16_t seq;
    struct rtp_buffer unit;
    uint32_t timestamp;
    int flags;   /* -1 before the first packet */
};

void *rtp_unit_decoder_create(struct rtp_payload_t *handler, void *param)
{
    auto *d = (struct rtp_unit_decoder *)calloc(1, sizeof(struct rtp_unit_decoder));
    if (!d)
        return nullptr;
    d->handler = *handler;
    d->param = param;
    d->flags = -1;
    return d;
}

void rtp_unit_decoder_destroy(void *p)
{
    auto *d = (struct rtp_unit_decoder *)p;
    if (!d)
        return;
    free(d->unit.data);
    free(d);
}

/* Sequence bookkeeping: a gap marks the next unit and drops a half-built one. */
void rtp_unit_decoder_track(struct rtp_unit_decoder *d, uint16_t seq)
{
    if (d->flags == -1) {
        d->flags = 0;
    } else if (seq != (uint16_t)(d->seq + 1)) {
        d->flags = RTP_PAYLOAD_FLAG_PACKET_LOST;
        d->unit.used = 0;
    }
    d->seq = seq;
}

int rtp_unit_decoder_deliver(struct rtp_unit_decoder *d, const uint8_t *unit, int bytes,
                             uint32_t timestamp)
{
    const int r = d->handler.packet(d->param, unit, bytes, timestamp, d->flags);
    d->flags = 0;
    return r;
}

/* Appends a fragment's data to the unit being assembled; extra is the room kept beyond
 * the packet's payload for the rebuilt NAL header. */
int rtp_unit_decoder_append(struct rtp_unit_decoder *d, const uint8_t *data, int bytes,
                            int payloadBytes, int extra)
{
    if ((int64_t)d->unit.used + bytes > RTP_PAYLOAD_MAX_SIZE)
        return RTP_ERR_INVALID;
    const int s = d->unit.used + payloadBytes + extra;
    if (s > d->unit.capacity && !rtp_buffer_reserve(&d->unit, s, 128000, 512004)) {
        d->flags = RTP_PAYLOAD_FLAG_PACKET_LOST;
        d->unit.used = 0;
        return RTP_ERR_NOMEM;
    }
    memcpy(d->unit.data + d->unit.used, data, (size_t)bytes);
    d->unit.used += bytes;
    return 0;
}

static int h264_stap(struct rtp_unit_decoder *d, const uint8_t *p, int n, uint32_t ts)
{
    int r = 1;
    while (n > 2) {
        const int size = rtp_read_u16(p);
        if (size < 2 || size > n - 2) {
            d->flags = RTP_PAYLOAD_FLAG_PACKET_LOST;
            return RTP_ERR_INVALID;
        }
        const int cr = rtp_unit_decoder_deliver(d, p + 2, size, ts);
        if (cr)
            return cr;
        p += 2 + size;
        n -= 2 + size;
    }
    return r;
}

static int h264_mtap(struct rtp_unit_decoder *d, const uint8_t *p, int n, uint32_t ts,
                     int offsetBytes)
{
    const int minUnit = 3 + offsetBytes;   // size, DOND and offset before the NAL unit
    const int minSize = 1 + offsetBytes + 1;
    while (n >= minUnit + 1) {
        const int size = rtp_read_u16(p);
        if (size < minSize || size > n - 2) {
            d->flags = RTP_PAYLOAD_FLAG_PACKET_LOST;
            return RTP_ERR_INVALID;
        }
        uint32_t off = offsetBytes == 2 ? rtp_read_u16(p + 3)
                                        : (uint32_t)p[3] << 16 | (uint32_t)p[4] << 8 | p[5];
        const int cr = rtp_unit_decoder_deliver(d, p + minUnit, size - 1 - offsetBytes, ts + off);
        if (cr)
            return cr;
        p += 2 + size;
        n -= 2 + size;
    }
    return 1;
}

static int h264_fu(struct rtp_unit_decoder *d, const uint8_t *p, int n, uint32_t ts, int fub)
{
    const int headers = fub ? 4 : 2;
    if (n < headers)
        return RTP_ERR_INVALID;
    const uint8_t ind = p[0], hdr = p[1];
    if (hdr & 0x80) {
        d->unit.used = 0;
        const uint8_t nal = (uint8_t)((ind & 0xe0) | (hdr & 0x1f));
        const int r = rtp_unit_decoder_append(d, &nal, 1, n, 1);
        if (r)
            return r;
    } else if (d->unit.used == 0) {
        d->flags = RTP_PAYLOAD_FLAG_PACKET_LOST;
        return 0;   // its start was lost
    }
    const int r = rtp_unit_decoder_append(d, p + headers, n - headers, n, 1);
    if (r)
        return r;
    if (hdr & 0x40) {
        const int used = d->unit.used;
        d->unit.used = 0;
        const int cr = rtp_unit_decoder_deliver(d, d->unit.data, used, ts);
        return cr ? cr : 1;
    }
    return 1;
}

static int h264_input(void *p, const void *packet, int bytes)
{
    auto *d = (struct rtp_unit_decoder *)p;
    struct rtp_packet_t pkt;
    if (rtp_packet_deserialize(&pkt, packet, bytes) != 0 || pkt.payloadLength < 1)
        return RTP_ERR_INVALID;
    rtp_unit_decoder_track(d, pkt.seq);
    const uint8_t *pl = (const uint8_t *)pkt.payload;
    const int n = pkt.payloadLength;
    const uint8_t type = pl[0] & 0x1f;
    if ((type >= 1 && type <= 23) || type == 30) {
        const int cr = rtp_unit_decoder_deliver(d, pl, n, pkt.timestamp);
        return cr ? cr : 1;
    }
    switch (type) {
    case 24:
        return h264_stap(d, pl + 1, n - 1, pkt.timestamp);
    case 25:
        if (n < 3)
            return RTP_ERR_INVALID;
        return h264_stap(d, pl + 3, n - 3, pkt.timestamp);
    case 26:
    case 27:
        if (n < 3)
            return RTP_ERR_INVALID;
        return h264_mtap(d, pl + 3, n - 3, pkt.timestamp, type == 26 ? 2 : 3);
    case 28:
    case 29:
        return h264_fu(d, pl, n, pkt.timestamp, type == 29);
    default:
        return 0;   // 0 and 31 are not defined
    }
}

struct rtp_payload_decode_t *rtp_h264_decode(void)
{
    static struct rtp_payload_decode_t dec = {rtp_unit_decoder_create, rtp_unit_decoder_destroy,
                                              h264_input};
    return &dec;
}
