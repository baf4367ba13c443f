#pragma once
// Receive chain of one payload type: parse, reorder queue, payload decoder; in H.264
// and H.265 mode a complete key frame behind a gap ends the wait for the gap.

#include "rtp-payload.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int (*rtp_demuxer_onpacket)(void *param, const void *unit, int bytes, uint32_t timestamp,
                                    int flags);

struct rtp_demuxer;

struct rtp_demuxer *rtp_demuxer_create(int jitterDelay, int clockRate, int payloadType,
                                       const char *name, rtp_demuxer_onpacket onpacket,
                                       void *param);
int rtp_demuxer_destroy(struct rtp_demuxer **demuxer);
/* 0, or a negative error; `after` runs once the packet went through. */
int rtp_demuxer_input(struct rtp_demuxer *demuxer, const void *data, int bytes,
                      void (*after)(void *param), void *param);
/* Bytes of big-endian missing sequence numbers written. */
int rtp_demuxer_missing(struct rtp_demuxer *demuxer, uint8_t *buf, int bytes,
                        int (*filter)(uint16_t seq, void *param), void *param);
float rtp_demuxer_stats(struct rtp_demuxer *demuxer, uint16_t lost);
void rtp_demuxer_reset_stats(struct rtp_demuxer *demuxer);
/* Test and statistics view of the queue. */
struct rtp_queue *rtp_demuxer_queue(struct rtp_demuxer *demuxer);

#ifdef __cplusplus
}
#endif
