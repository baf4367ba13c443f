// libFuzzer target: the RTP payload decoders and the receive chain on arbitrary packets.
// The first byte picks the format; then packets follow, each after a 2-byte length.

#include "rtp-demuxer.h"
#include "rtp-payload.h"
#include "rtp-queue.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" void dbg_printf(int, const char *, ...) {}

namespace {

struct Sink {
    size_t bytes = 0;
};

int onUnit(void *p, const void *unit, int bytes, uint32_t, int)
{
    if (bytes < 0 || (bytes > 0 && !unit))
        __builtin_trap();
    // touch every byte: a unit outside its buffer shows under the sanitizer
    const auto *u = static_cast<const uint8_t *>(unit);
    size_t sum = 0;
    for (int i = 0; i < bytes; ++i)
        sum += u[i];
    static_cast<Sink *>(p)->bytes += sum & 1;
    return 0;
}

int acceptOdd(uint16_t seq, void *) { return (seq & 1) ? 0 : -1; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static const struct {
        int pt;
        const char *name;
    } kinds[] = {{96, "H264"}, {98, "H265"}, {97, "mpeg4-generic"}, {0, "PCMU"}};
    const auto &k = kinds[data[0] % 4];
    Sink sink;
    rtp_payload_t handler = {nullptr, nullptr, onUnit};
    rtp_payload *dec = rtp_payload_decode_create(k.pt, k.name, &handler, &sink);
    rtp_demuxer *dmx = rtp_demuxer_create(data[0] & 0x80 ? 0 : 3000, 90000, k.pt, k.name, onUnit,
                                          &sink);
    if (!dec || !dmx)
        __builtin_trap();
    size_t off = 1;
    std::vector<uint8_t> packet;
    while (off + 2 <= size) {
        size_t n = (size_t)data[off] << 8 | data[off + 1];
        off += 2;
        if (n > size - off)
            n = size - off;
        packet.assign(data + off, data + off + n);   // exact size: overreads show
        off += n;
        rtp_payload_decode_input(dec, packet.data(), (int)packet.size());
        rtp_demuxer_input(dmx, packet.data(), (int)packet.size(), nullptr, nullptr);
        uint8_t missing[200];
        const int m = rtp_demuxer_missing(dmx, missing, sizeof(missing), acceptOdd, nullptr);
        if (m < 0 || m > (int)sizeof(missing) || (m & 1))
            __builtin_trap();
        const float ratio = rtp_demuxer_stats(dmx, (uint16_t)n);
        if (!(ratio >= 0.0f && ratio <= 1.0f))
            __builtin_trap();
    }
    rtp_payload_decode_destroy(dec);
    rtp_demuxer_destroy(&dmx);
    return 0;
}
