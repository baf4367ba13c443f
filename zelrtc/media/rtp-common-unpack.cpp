#include "rtp-payload-internal.h"

/* Raw samples (G.711): each packet is a unit of its own, with no loss tracking. */
static int rtp_decode_rfc2250(void *p, const void *packet, int bytes)
{
    auto *h = (struct rtp_payload_helper_t *)p;
    struct rtp_packet_t pkt;
    if (rtp_packet_deserialize(&pkt, packet, bytes) != 0)
        return RTP_ERR_INVALID;
    if (pkt.payloadLength <= 0)
        return 1;
    const int r = h->handler.packet(h->param, pkt.payload, pkt.payloadLength, pkt.timestamp, 0);
    return r ? r : 1;
}

struct rtp_payload_decode_t *rtp_common_decode(void)
{
    static struct rtp_payload_decode_t dec = {rtp_payload_helper_create,
                                              rtp_payload_helper_destroy, rtp_decode_rfc2250};
    return &dec;
}
