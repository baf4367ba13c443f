#include "rtp-payload-internal.h"

/* The unit decoder of rtp-h264-unpack.cpp. */
struct rtp_unit_decoder {
    struct rtp_payload_t handler;
    void *param;
    uint16_t seq;
    struct rtp_buffer unit;
    uint32_t timestamp;
    int flags;
};
void *rtp_unit_decoder_create(struct rtp_payload_t *handler, void *param);
void rtp_unit_decoder_destroy(void *p);
void rtp_unit_decoder_track(struct rtp_unit_decoder *d, uint16_t seq);
int rtp_unit_decoder_deliver(struct rtp_unit_decoder *d, const uint8_t *unit, int bytes,
                             uint32_t timestamp);
int rtp_unit_decoder_append(struct rtp_unit_decoder *d, const uint8_t *data, int bytes,
                            int payloadBytes, int extra);

static int h265_ap(struct rtp_unit_decoder *d, const uint8_t *p, int n, uint32_t ts)
{
    while (n > 2) {
        const int size = rtp_read_u16(p);
        if (size < 3 || size > n - 2) {
            d->flags = RTP_PAYLOAD_FLAG_PACKET_LOST;
            return RTP_ERR_INVALID;
        }
        const int cr = rtp_unit_decoder_deliver(d, p + 2, size, ts);
        if (cr)
            return cr;
        p += 2 + size;
        n -= 2 + size;
    }
    return 1;
}

static int h265_fu(struct rtp_unit_decoder *d, const uint8_t *p, int n, uint32_t ts)
{
    const uint8_t hdr = p[2];
    if (hdr & 0x80) {
        d->unit.used = 0;
        const uint8_t nal[2] = {(uint8_t)(((hdr & 0x3f) << 1) | (p[0] & 0x81)), p[1]};
        const int r = rtp_unit_decoder_append(d, nal, 2, n, 2);
        if (r)
            return r;
    } else if (d->unit.used == 0) {
        d->flags = RTP_PAYLOAD_FLAG_PACKET_LOST;
        return 0;
    }
    const int r = rtp_unit_decoder_append(d, p + 3, n - 3, n, 2);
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

static int h265_input(void *p, const void *packet, int bytes)
{
    auto *d = (struct rtp_unit_decoder *)p;
    struct rtp_packet_t pkt;
    if (rtp_packet_deserialize(&pkt, packet, bytes) != 0 || pkt.payloadLength < 3)
        return RTP_ERR_INVALID;
    rtp_unit_decoder_track(d, pkt.seq);
    const uint8_t *pl = (const uint8_t *)pkt.payload;
    const int n = pkt.payloadLength;
    const uint8_t type = (pl[0] >> 1) & 0x3f;
    if (type <= 47) {
        const int cr = rtp_unit_decoder_deliver(d, pl, n, pkt.timestamp);
        return cr ? cr : 1;
    }
    if (type == 48)
        return h265_ap(d, pl + 2, n - 2, pkt.timestamp);
    if (type == 49)
        return h265_fu(d, pl, n, pkt.timestamp);
    return 0;
}

struct rtp_payload_decode_t *rtp_h265_decode(void)
{
    static struct rtp_payload_decode_t dec = {rtp_unit_decoder_create, rtp_unit_decoder_destroy,
                                              h265_input};
    return &dec;
}
