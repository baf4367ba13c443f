#include "rtp-packet.h"

#include <string.h>

static int s_packetSize = 1434;

void rtp_packet_setsize(int bytes) { s_packetSize = bytes > 564 ? bytes : 564; }
int rtp_packet_getsize(void) { return s_packetSize; }

int rtp_packet_serialize_header(const struct rtp_packet_t *pkt, void *data, int bytes)
{
    if (!pkt || !data || pkt->version != RTP_VERSION || (pkt->extensionLength % 4) != 0 ||
        pkt->csrcCount > 15)
        return -1;
    const int hdr = RTP_FIXED_HEADER + 4 * (int)pkt->csrcCount +
                    (pkt->extension ? 4 + pkt->extensionLength : 0);
    if (bytes < hdr)
        return -1;
    uint8_t *p = (uint8_t *)data;
    p[0] = (uint8_t)(0x80 | (pkt->padding & 1) << 5 | (pkt->extension & 1) << 4 | pkt->csrcCount);
    p[1] = (uint8_t)((pkt->marker & 1) << 7 | (pkt->payloadType & 0x7f));
    rtp_write_u16(p + 2, pkt->seq);
    rtp_write_u32(p + 4, pkt->timestamp);
    rtp_write_u32(p + 8, pkt->ssrc);
    p += RTP_FIXED_HEADER;
    for (unsigned i = 0; i < pkt->csrcCount; ++i, p += 4)
        rtp_write_u32(p, pkt->csrc[i]);
    if (pkt->extension) {
        rtp_write_u16(p, pkt->extensionProfile);
        rtp_write_u16(p + 2, (uint16_t)(pkt->extensionLength / 4));
        if (pkt->extensionLength)
            memcpy(p + 4, pkt->extensionData, pkt->extensionLength);
    }
    return hdr;
}

int rtp_packet_serialize(const struct rtp_packet_t *pkt, void *data, int bytes)
{
    const int hdr = rtp_packet_serialize_header(pkt, data, bytes);
    if (hdr < RTP_FIXED_HEADER || pkt->payloadLength < 0 || hdr + pkt->payloadLength > bytes)
        return -1;
    if (pkt->payloadLength)
        memcpy((uint8_t *)data + hdr, pkt->payload, (size_t)pkt->payloadLength);
    return hdr + pkt->payloadLength;
}

int rtp_packet_deserialize(struct rtp_packet_t *pkt, const void *data, int bytes)
{
    if (!pkt || !data)
        return -1;
    memset(pkt, 0, sizeof(*pkt));
    const uint8_t *p = (const uint8_t *)data;
    if (bytes < RTP_FIXED_HEADER)
        return -1;
    pkt->version = p[0] >> 6;
    pkt->padding = (p[0] >> 5) & 1;
    pkt->extension = (p[0] >> 4) & 1;
    pkt->csrcCount = p[0] & 0x0f;
    pkt->marker = p[1] >> 7;
    pkt->payloadType = p[1] & 0x7f;
    if (pkt->version != RTP_VERSION ||
        bytes < RTP_FIXED_HEADER + 4 * (int)pkt->csrcCount + (pkt->extension ? 4 : 0) +
                    (pkt->padding ? 1 : 0))
        return -1;
    pkt->seq = rtp_read_u16(p + 2);
    pkt->timestamp = rtp_read_u32(p + 4);
    pkt->ssrc = rtp_read_u32(p + 8);
    int off = RTP_FIXED_HEADER;
    for (unsigned i = 0; i < pkt->csrcCount; ++i, off += 4)
        pkt->csrc[i] = rtp_read_u32(p + off);
    if (pkt->extension) {
        const int extBytes = rtp_read_u16(p + off + 2) * 4;
        if (off + 4 + extBytes > bytes)
            return -1;
        pkt->extensionProfile = rtp_read_u16(p + off);
        pkt->extensionLength = (uint16_t)extBytes;
        pkt->extensionData = p + off + 4;
        off += 4 + extBytes;
    }
    int len = bytes - off;
    if (pkt->padding) {
        const int pad = p[bytes - 1];
        if (pad > len)
            return -1;
        len -= pad;
    }
    pkt->payload = p + off;
    pkt->payloadLength = len;
    return 0;
}
