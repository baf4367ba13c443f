#pragma once
// The static payload types of RTP/AVP (RFC 3551, types 0-34).

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { RTP_TYPE_UNKNOWN = 0, RTP_TYPE_AUDIO = 1, RTP_TYPE_VIDEO = 2, RTP_TYPE_SYSTEM = 3 };

struct rtp_profile_t {
    int payload;
    int avtype;
    int channels;
    int frequency;
    const char *name;
};

/* The row of a static type, or null for a reserved, unassigned or dynamic one. */
const struct rtp_profile_t *rtp_profile_find(int payload);

/* A random SSRC. */
uint32_t rtp_ssrc(void);
/* Microseconds since 1970-01-01 00:00 UTC. */
uint64_t rtpclock(void);
uint64_t clock2ntp(uint64_t clock);
uint64_t ntp2clock(uint64_t ntp);

#ifdef __cplusplus
}
#endif
