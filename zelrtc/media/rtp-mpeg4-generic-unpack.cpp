#include "rtp-payload-internal.h"

/* AAC-hbr: 13-bit AU sizes, index bits ignored. */
static int mpeg4_input(void *p, const void *packet, int bytes)
{
    auto *h = (struct rtp_payload_helper_t *)p;
    struct rtp_packet_t pkt;
    if (rtp_packet_deserialize(&pkt, packet, bytes) != 0 || pkt.payloadLength < 4)
        return RTP_ERR_INVALID;
    rtp_payload_check(h, &pkt);
    const uint8_t *pl = (const uint8_t *)pkt.payload;
    const int n = pkt.payloadLength;
    const int bits = rtp_read_u16(pl);
    const int headerBytes = (bits + 7) / 8;
    if (bits <= 8 || 2 + headerBytes > n) {
        h->lost = 1;
        return RTP_ERR_MALFORMED;
    }
    const int count = bits / 16;
    const uint8_t *data = pl + 2 + headerBytes;
    int avail = n - 2 - headerBytes;
    if (bits <= 24) {
        const int size = rtp_read_u16(pl + 2) >> 3;
        if (size > avail) {
            // a fragment: what is present joins the frame
            const int r = rtp_payload_write(h, data, avail);
            if (r)
                return r;
            // the fragment that ends the access unit completes the frame at once
            if (pkt.marker && h->frame.used == size)
                rtp_payload_onframe(h);
            return 1;
        }
        const int r = rtp_payload_write(h, data, size);
        if (r)
            return r;
        if (pkt.marker) {
            if (h->frame.used != size)
                h->lost = 1;
            rtp_payload_onframe(h);
        }
        return h->lost ? 0 : 1;
    }
    for (int i = 0; i < count; ++i) {
        const int size = rtp_read_u16(pl + 2 + 2 * i) >> 3;
        if (size > avail) {
            const int r = rtp_payload_write(h, data, avail);
            return r ? r : 1;
        }
        const int r = rtp_payload_write(h, data, size);
        if (r)
            return r;
        if (h->frame.used != size)
            h->lost = 1;
        rtp_payload_onframe(h);
        data += size;
        avail -= size;
    }
    return h->lost ? 0 : 1;
}

struct rtp_payload_decode_t *rtp_mpeg4_generic_decode(void)
{
    static struct rtp_payload_decode_t dec = {rtp_payload_helper_create,
                                              rtp_payload_helper_destroy, mpeg4_input};
    return &dec;
}
