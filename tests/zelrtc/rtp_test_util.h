#pragma once
// Helpers of the RTP tests: an encoder that collects its packets, packet builders and
// Annex B splitting for comparisons.

#include "rtp-packet.h"
#include "rtp-payload.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace rtp_test {

using Bytes = std::vector<uint8_t>;

struct Collector {
    std::vector<Bytes> packets;
    Bytes buffer;
    int failAllocAfter = -1;   // alloc fails once this many packets were made

    static void *alloc(void *p, int bytes)
    {
        auto *c = static_cast<Collector *>(p);
        if (c->failAllocAfter >= 0 && (int)c->packets.size() >= c->failAllocAfter)
            return nullptr;
        c->buffer.resize((size_t)bytes);
        return c->buffer.data();
    }
    static void release(void *, void *) {}
    static int packet(void *p, const void *data, int bytes, uint32_t, int)
    {
        auto *c = static_cast<Collector *>(p);
        const auto *d = static_cast<const uint8_t *>(data);
        c->packets.emplace_back(d, d + bytes);
        return 0;
    }
    rtp_payload_t handler() { return {alloc, release, packet}; }
};

struct Unit {
    Bytes data;
    uint32_t timestamp;
    int flags;
};

struct UnitSink {
    std::vector<Unit> units;
    static int onUnit(void *p, const void *data, int bytes, uint32_t ts, int flags)
    {
        auto *s = static_cast<UnitSink *>(p);
        const auto *d = static_cast<const uint8_t *>(data);
        s->units.push_back({Bytes(d, d + bytes), ts, flags});
        return 0;
    }
    rtp_payload_t handler() { return {nullptr, nullptr, onUnit}; }
};

inline Bytes rtpPacket(uint16_t seq, uint32_t ts, const Bytes &payload, bool marker = false,
                       uint8_t pt = 96, uint32_t ssrc = 0x11223344)
{
    Bytes p(12 + payload.size());
    p[0] = 0x80;
    p[1] = (uint8_t)((marker ? 0x80 : 0) | pt);
    rtp_write_u16(p.data() + 2, seq);
    rtp_write_u32(p.data() + 4, ts);
    rtp_write_u32(p.data() + 8, ssrc);
    if (!payload.empty())
        memcpy(p.data() + 12, payload.data(), payload.size());
    return p;
}

inline Bytes nal(uint8_t header, size_t size, uint8_t fill = 0x5a)
{
    Bytes n(size, fill);
    if (size)
        n[0] = header;
    // keep the body free of start codes and emulation: fill never makes 00 00 0x
    for (size_t i = 1; i < size; ++i)
        n[i] = (uint8_t)(fill + i % 7);
    return n;
}

inline Bytes annexB(const std::vector<Bytes> &units, bool fourByte = true)
{
    Bytes out;
    for (const Bytes &u : units) {
        if (fourByte)
            out.push_back(0);
        out.insert(out.end(), {0, 0, 1});
        out.insert(out.end(), u.begin(), u.end());
    }
    return out;
}

// NAL units of Annex B data, without start codes or trailing zero bytes.
inline std::vector<Bytes> splitAnnexB(const Bytes &data)
{
    std::vector<Bytes> units;
    size_t i = 0, start = std::string::npos;
    auto flush = [&](size_t end) {
        if (start == std::string::npos)
            return;
        while (end > start && data[end - 1] == 0)
            --end;
        if (end > start)
            units.emplace_back(data.begin() + (long)start, data.begin() + (long)end);
    };
    while (i + 2 < data.size()) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            flush(i);
            start = i + 3;
            i += 3;
        } else {
            ++i;
        }
    }
    flush(data.size());
    return units;
}

} // namespace rtp_test
