#include "rtp-payload.h"

#include <string.h>

/* Index of the 01 byte of the next 00 00 01 whose 01 lies in [from, to), or -1. */
static int next_start_code(const uint8_t *p, int from, int to)
{
    for (int i = from; i < to; ++i) {
        if (p[i] > 1) {
            i += 2;   // none of the next two bytes can be the 01 of a code through p[i]
            continue;
        }
        if (p[i] == 1 && i >= 2 && p[i - 1] == 0 && p[i - 2] == 0)
            return i;
    }
    return -1;
}

/* A unit of zero bytes only is the leading zero of a following four-byte start code. */
static bool blank(const uint8_t *p, int n)
{
    for (int i = 0; i < n; ++i)
        if (p[i])
            return false;
    return true;
}

int rtp_h264_annexb_nalu(const void *data, int bytes, int tailBytes, rtp_nalu_handler handler,
                         void *param)
{
    const uint8_t *p = (const uint8_t *)data;
    if (!p || bytes <= 3 || !handler)
        return 0;
    int code = next_start_code(p, 2, bytes);
    if (code < 0)
        return 0;
    // a unit may start at most at `limit`; past it everything is one last unit
    const int limit = (tailBytes > 0 && tailBytes < bytes) ? bytes - tailBytes : bytes;
    const uint8_t *pending = nullptr;
    int pendingBytes = 0;
    int start = code + 1;
    for (;;) {
        int end = bytes;
        int nextStart = -1;
        if (start <= limit) {
            // the 01 of the next code may lie at most at limit - 1
            const int next = next_start_code(p, start + 2, limit < bytes ? limit : bytes);
            if (next >= 0) {
                end = next - 2;
                nextStart = next + 1;
            }
        }
        const int n = end - start;
        if (n > 0 && !blank(p + start, n)) {
            if (pending) {
                const int r = handler(param, pending, pendingBytes, 0);
                if (r)
                    return r;
            }
            pending = p + start;
            pendingBytes = n;
        }
        if (nextStart < 0)
            break;
        start = nextStart;
    }
    return pending ? handler(param, pending, pendingBytes, 1) : 0;
}
