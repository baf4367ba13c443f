#include "rtp-payload-internal.h"

#include <strings.h>

struct rtp_payload {
    struct rtp_payload_encode_t *encoder;
    struct rtp_payload_decode_t *decoder;
    void *instance;
};

/* Static types allow only G.711; dynamic ones are chosen by name. */
static bool pick(int payloadType, const char *name, struct rtp_payload_encode_t **enc,
                 struct rtp_payload_decode_t **dec)
{
    if (payloadType < 96 || !name || !*name) {
        if (payloadType != 0 && payloadType != 8)
            return false;
        *enc = rtp_common_encode();
        *dec = rtp_common_decode();
    } else if (strcasecmp(name, "H264") == 0) {
        *enc = rtp_h264_encode();
        *dec = rtp_h264_decode();
    } else if (strcasecmp(name, "H265") == 0 || strcasecmp(name, "HEVC") == 0) {
        *enc = rtp_h265_encode();
        *dec = rtp_h265_decode();
    } else if (strcasecmp(name, "mpeg4-generic") == 0) {
        *enc = rtp_mpeg4_generic_encode();
        *dec = rtp_mpeg4_generic_decode();
    } else {
        return false;
    }
    return true;
}

struct rtp_payload *rtp_payload_encode_create(int payloadType, const char *name, uint16_t seq,
                                              uint32_t ssrc, struct rtp_payload_t *handler,
                                              void *param)
{
    struct rtp_payload_encode_t *enc;
    struct rtp_payload_decode_t *dec;
    if (!handler || !pick(payloadType, name, &enc, &dec))
        return nullptr;
    auto *p = (struct rtp_payload *)calloc(1, sizeof(struct rtp_payload));
    if (!p)
        return nullptr;
    p->encoder = enc;
    p->decoder = dec;
    p->instance = enc->create(rtp_packet_getsize(), (uint8_t)payloadType, seq, ssrc, handler,
                              param);
    if (!p->instance) {
        free(p);
        return nullptr;
    }
    return p;
}

void rtp_payload_encode_destroy(struct rtp_payload *p)
{
    if (!p)
        return;
    p->encoder->destroy(p->instance);
    free(p);
}

void rtp_payload_encode_getinfo(struct rtp_payload *p, uint16_t *seq, uint32_t *timestamp,
                                uint32_t *ssrc)
{
    if (p)
        p->encoder->get_info(p->instance, seq, timestamp, ssrc);
}

void rtp_payload_encode_setinfo(struct rtp_payload *p, uint32_t ssrc)
{
    if (p)
        p->encoder->set_info(p->instance, ssrc);
}

int rtp_payload_encode_input(struct rtp_payload *p, const void *data, int bytes, int tailBytes,
                             uint32_t timestamp)
{
    if (!p || !data || bytes <= 0)
        return RTP_ERR_INVALID;
    return p->encoder->input(p->instance, data, bytes, tailBytes, timestamp);
}

struct rtp_payload *rtp_payload_decode_create(int payloadType, const char *name,
                                              struct rtp_payload_t *handler, void *param)
{
    struct rtp_payload_encode_t *enc;
    struct rtp_payload_decode_t *dec;
    if (!handler || !handler->packet || !pick(payloadType, name, &enc, &dec))
        return nullptr;
    auto *p = (struct rtp_payload *)calloc(1, sizeof(struct rtp_payload));
    if (!p)
        return nullptr;
    p->encoder = enc;
    p->decoder = dec;
    p->instance = dec->create(handler, param);
    if (!p->instance) {
        free(p);
        return nullptr;
    }
    return p;
}

void rtp_payload_decode_destroy(struct rtp_payload *p)
{
    if (!p)
        return;
    p->decoder->destroy(p->instance);
    free(p);
}

int rtp_payload_decode_input(struct rtp_payload *p, const void *packet, int bytes)
{
    if (!p || !packet || bytes <= 0)
        return RTP_ERR_INVALID;
    return p->decoder->input(p->instance, packet, bytes);
}

/* ---- encoder instance ---------------------------------------------------- */

struct rtp_encode_instance *rtp_encode_instance_create(int size, uint8_t pt, uint16_t seq,
                                                       uint32_t ssrc,
                                                       struct rtp_payload_t *handler,
                                                       void *param)
{
    if (!handler || !handler->alloc || !handler->free || !handler->packet)
        return nullptr;
    auto *e = (struct rtp_encode_instance *)calloc(1, sizeof(struct rtp_encode_instance));
    if (!e)
        return nullptr;
    e->pkt.version = RTP_VERSION;
    e->pkt.payloadType = pt & 0x7f;
    e->pkt.seq = seq;
    e->pkt.ssrc = ssrc;
    e->handler = *handler;
    e->param = param;
    e->size = size;
    return e;
}

void rtp_encode_instance_destroy(void *p) { free(p); }

void rtp_encode_instance_get_info(void *p, uint16_t *seq, uint32_t *timestamp, uint32_t *ssrc)
{
    auto *e = (struct rtp_encode_instance *)p;
    if (seq)
        *seq = e->pkt.seq;
    if (timestamp)
        *timestamp = e->pkt.timestamp;
    if (ssrc)
        *ssrc = e->pkt.ssrc;
}

void rtp_encode_instance_set_info(void *p, uint32_t ssrc)
{
    ((struct rtp_encode_instance *)p)->pkt.ssrc = ssrc ? ssrc : 1;
}

int rtp_encode_send(struct rtp_encode_instance *e, const uint8_t *prefix, int prefixBytes,
                    const uint8_t *data, int bytes, int marker)
{
    const int total = RTP_FIXED_HEADER + prefixBytes + bytes;
    auto *buf = (uint8_t *)e->handler.alloc(e->param, total);
    if (!buf)
        return RTP_ERR_NOMEM;
    e->pkt.marker = marker ? 1 : 0;
    e->pkt.payload = nullptr;
    e->pkt.payloadLength = 0;
    const int hdr = rtp_packet_serialize_header(&e->pkt, buf, total);
    if (hdr != RTP_FIXED_HEADER) {
        e->handler.free(e->param, buf);
        return -1;
    }
    if (prefixBytes)
        memcpy(buf + hdr, prefix, (size_t)prefixBytes);
    memcpy(buf + hdr + prefixBytes, data, (size_t)bytes);
    const int r = e->handler.packet(e->param, buf, total, e->pkt.timestamp, 0);
    e->handler.free(e->param, buf);
    ++e->pkt.seq;
    return r;
}

/* ---- buffers and the frame helper ---------------------------------------- */

int rtp_buffer_reserve(struct rtp_buffer *b, int needed, int step, int quarterFrom)
{
    if (needed <= b->capacity)
        return 1;
    const int cap = needed >= quarterFrom ? needed + needed / 4 : needed + step;
    auto *p = (uint8_t *)realloc(b->data, (size_t)cap);
    if (!p)
        return 0;
    b->data = p;
    b->capacity = cap;
    return 1;
}

void *rtp_payload_helper_create(struct rtp_payload_t *handler, void *param)
{
    auto *h = (struct rtp_payload_helper_t *)calloc(1, sizeof(struct rtp_payload_helper_t));
    if (!h)
        return nullptr;
    h->handler = *handler;
    h->param = param;
    h->flags = -1;
    h->maxFrameSize = RTP_PAYLOAD_MAX_SIZE;
    return h;
}

void rtp_payload_helper_destroy(void *p)
{
    auto *h = (struct rtp_payload_helper_t *)p;
    if (!h)
        return;
    free(h->frame.data);
    free(h);
}

int rtp_payload_onframe(struct rtp_payload_helper_t *h)
{
    int r = 0;
    if (h->frame.used > 0) {
        if (h->lost) {
            h->flags |= RTP_PAYLOAD_FLAG_PACKET_LOST;
        } else {
            r = h->handler.packet(h->param, h->frame.data, h->frame.used, h->timestamp,
                                  h->flags);
            h->flags = 0;
        }
    }
    h->frame.used = 0;
    h->lost = 0;
    return r;
}

int rtp_payload_check(struct rtp_payload_helper_t *h, const struct rtp_packet_t *pkt)
{
    if (h->flags == -1) {
        h->flags = 0;
        h->timestamp = pkt->timestamp;
        h->seq = pkt->seq;
        h->lost = 0;
        return 0;
    }
    const int gap = pkt->seq != (uint16_t)(h->seq + 1);
    h->seq = pkt->seq;
    if (gap)
        h->lost = 1;
    if (pkt->timestamp != h->timestamp) {
        // the gap may have taken the end of the pending frame: it is dropped as lost
        rtp_payload_onframe(h);
        h->timestamp = pkt->timestamp;
        h->lost = gap;
    }
    return 0;
}

int rtp_payload_write(struct rtp_payload_helper_t *h, const void *data, int bytes)
{
    if (bytes <= 0)
        return 0;
    const int needed = h->frame.used + bytes;
    if (needed > h->maxFrameSize)
        return RTP_ERR_INVALID;
    if (!rtp_buffer_reserve(&h->frame, needed, 16000, 64004)) {
        h->lost = 1;
        return RTP_ERR_NOMEM;
    }
    memcpy(h->frame.data + h->frame.used, data, (size_t)bytes);
    h->frame.used = needed;
    return 0;
}
