#include "rtp-profile.h"

#include <errno.h>
#include <stdlib.h>
#include <sys/random.h>
#include <time.h>

uint32_t rtp_ssrc(void)
{
    uint32_t v = 0;
    ssize_t n;
    do {
        n = getrandom(&v, sizeof(v), 0);
    } while (n < 0 && errno == EINTR);
    if (n == (ssize_t)sizeof(v))
        return v;
    return (uint32_t)rand();   // the random source is unavailable
}

uint64_t rtpclock(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return (uint64_t)ts.tv_sec * 1000000u + (uint64_t)ts.tv_nsec / 1000u;
}

uint64_t clock2ntp(uint64_t clock)
{
    const uint64_t sec = clock / 1000000u + 2208988800u;
    const uint64_t frac = ((clock % 1000000u) << 32) / 1000000u;
    return sec << 32 | frac;
}

uint64_t ntp2clock(uint64_t ntp)
{
    const uint64_t sec = (ntp >> 32) - 2208988800u;
    const uint64_t usec = ((ntp & 0xffffffffu) * 1000000u) >> 32;
    return sec * 1000000u + usec;
}
