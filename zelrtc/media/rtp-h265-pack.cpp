#include "rtp-payload-internal.h"

#define FU_START 0x80
#define FU_END 0x40

static int h265_nalu(void *param, const uint8_t *nalu, int bytes, int last)
{
    auto *e = (struct rtp_encode_instance *)param;
    const int size = e->size;
    if (bytes <= 2)
        return -1;   // not even a NAL unit header
    const uint8_t type = (nalu[0] >> 1) & 0x3f;
    if (bytes + RTP_FIXED_HEADER <= size)
        return rtp_encode_send(e, nullptr, 0, nalu, bytes, last && type < 32);
    // FU: payload header of type 49 keeping F and the high layer-id bit, then FU header
    uint8_t fu[3] = {(uint8_t)((nalu[0] & 0x81) | (49 << 1)), nalu[1],
                     (uint8_t)(FU_START | type)};
    const uint8_t *p = nalu + 2;
    int remaining = bytes - 2;
    while (remaining > 0) {
        const bool end = remaining + 15 <= size;
        const int n = end ? remaining : size - 15;
        if (end)
            fu[2] |= FU_END;
        const int r = rtp_encode_send(e, fu, 3, p, n, end && last);
        if (r)
            return r;
        fu[2] &= ~FU_START;
        p += n;
        remaining -= n;
    }
    return 0;
}

static void *h265_create(int size, uint8_t pt, uint16_t seq, uint32_t ssrc,
                         struct rtp_payload_t *handler, void *param)
{
    return rtp_encode_instance_create(size, pt, seq, ssrc, handler, param);
}

static int h265_input(void *p, const void *data, int bytes, int tailBytes, uint32_t timestamp)
{
    auto *e = (struct rtp_encode_instance *)p;
    e->pkt.timestamp = timestamp;
    return rtp_h264_annexb_nalu(data, bytes, tailBytes, h265_nalu, e);
}

struct rtp_payload_encode_t *rtp_h265_encode(void)
{
    static struct rtp_payload_encode_t enc = {h265_create, rtp_encode_instance_destroy,
                                              rtp_encode_instance_get_info,
                                              rtp_encode_instance_set_info, h265_input};
    return &enc;
}
