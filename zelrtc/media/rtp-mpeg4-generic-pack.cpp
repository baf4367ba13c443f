#include "rtp-payload-internal.h"

/* One access unit per call; AU-headers-length 16 bits, one header of 13-bit size and
 * 3-bit index 0, repeated on every fragment. */
static int mpeg4_input(void *p, const void *data, int bytes, int, uint32_t timestamp)
{
    auto *e = (struct rtp_encode_instance *)p;
    e->pkt.timestamp = timestamp;
    const uint16_t au = (uint16_t)((bytes % 8192) << 3);
    const uint8_t header[4] = {0x00, 0x10, (uint8_t)(au >> 8), (uint8_t)au};
    const uint8_t *ptr = (const uint8_t *)data;
    int remaining = bytes;
    const int room = e->size - 16;
    while (remaining > 0) {
        const int n = remaining < room ? remaining : room;
        const int r = rtp_encode_send(e, header, 4, ptr, n, n == remaining);
        if (r)
            return r;
        ptr += n;
        remaining -= n;
    }
    return 0;
}

static void *mpeg4_create(int size, uint8_t pt, uint16_t seq, uint32_t ssrc,
                          struct rtp_payload_t *handler, void *param)
{
    return rtp_encode_instance_create(size, pt, seq, ssrc, handler, param);
}

struct rtp_payload_encode_t *rtp_mpeg4_generic_encode(void)
{
    static struct rtp_payload_encode_t enc = {mpeg4_create, rtp_encode_instance_destroy,
                                              rtp_encode_instance_get_info,
                                              rtp_encode_instance_set_info, mpeg4_input};
    return &enc;
}
