#include "rtp-payload-internal.h"

#define FU_START 0x80
#define FU_END 0x40

struct h264_pack_ctx {
    struct rtp_encode_instance *e;
};

static int h264_nalu(void *param, const uint8_t *nalu, int bytes, int last)
{
    auto *e = (struct rtp_encode_instance *)param;
    const int size = e->size;
    const uint8_t type = nalu[0] & 0x1f;
    if (bytes + RTP_FIXED_HEADER <= size)
        return rtp_encode_send(e, nullptr, 0, nalu, bytes, last && type < 6);
    // FU-A: the NAL header moves into the FU indicator and header
    uint8_t fu[2] = {(uint8_t)((nalu[0] & 0xe0) | 28), (uint8_t)(FU_START | type)};
    const uint8_t *p = nalu + 1;
    int remaining = bytes - 1;
    while (remaining > 0) {
        const bool end = remaining + 14 <= size;
        const int n = end ? remaining : size - 14;
        if (end)
            fu[1] |= FU_END;
        const int r = rtp_encode_send(e, fu, 2, p, n, end && last);
        if (r)
            return r;
        fu[1] &= ~FU_START;
        p += n;
        remaining -= n;
    }
    return 0;
}

static void *h264_create(int size, uint8_t pt, uint16_t seq, uint32_t ssrc,
                         struct rtp_payload_t *handler, void *param)
{
    return rtp_encode_instance_create(size, pt, seq, ssrc, handler, param);
}

static int h264_input(void *p, const void *data, int bytes, int tailBytes, uint32_t timestamp)
{
    auto *e = (struct rtp_encode_instance *)p;
    e->pkt.timestamp = timestamp;
    return rtp_h264_annexb_nalu(data, bytes, tailBytes, h264_nalu, e);
}

struct rtp_payload_encode_t *rtp_h264_encode(void)
{
    static struct rtp_payload_encode_t enc = {h264_create, rtp_encode_instance_destroy,
                                              rtp_encode_instance_get_info,
                                              rtp_encode_instance_set_info, h264_input};
    return &enc;
}
