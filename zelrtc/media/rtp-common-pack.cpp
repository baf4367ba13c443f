#include "rtp-payload-internal.h"

/* G.711: raw samples cut at the packet size; every piece keeps the unit's timestamp,
 * so that our receiver joins them again into one unit. */
static int common_input(void *p, const void *data, int bytes, int, uint32_t timestamp)
{
    auto *e = (struct rtp_encode_instance *)p;
    e->pkt.timestamp = timestamp;
    const uint8_t *ptr = (const uint8_t *)data;
    const int room = e->size - RTP_FIXED_HEADER;
    while (bytes > 0) {
        const int n = bytes < room ? bytes : room;
        const int r = rtp_encode_send(e, nullptr, 0, ptr, n, 0);
        if (r)
            return r;
        ptr += n;
        bytes -= n;
    }
    return 0;
}

static void *common_create(int size, uint8_t pt, uint16_t seq, uint32_t ssrc,
                           struct rtp_payload_t *handler, void *param)
{
    return rtp_encode_instance_create(size, pt, seq, ssrc, handler, param);
}

struct rtp_payload_encode_t *rtp_common_encode(void)
{
    static struct rtp_payload_encode_t enc = {common_create, rtp_encode_instance_destroy,
                                              rtp_encode_instance_get_info,
                                              rtp_encode_instance_set_info, common_input};
    return &enc;
}
