// libFuzzer target: the frame decoders and the extension reader on arbitrary bytes.

#include "ext_helper.h"

#include <cstddef>
#include <cstdint>
#include <string>

using zelrtc::ExtHelper;
using zelrtc::FrameView;

static void readAll(const uint8_t *ext, uint32_t len)
{
    ExtHelper::ItemMap items;
    ExtHelper::ParseExtHeader(ext, len, items);
    for (const auto &item : items) {
        uint8_t u8;
        uint16_t u16;
        uint32_t u32;
        uint64_t u64;
        std::string s;
        ExtHelper::Read(&items, item.first, u8);
        ExtHelper::Read(&items, item.first, u16);
        ExtHelper::Read(&items, item.first, u32);
        ExtHelper::Read(&items, item.first, u64);
        ExtHelper::Read(&items, item.first, s);
        // values must lie inside the block they were parsed from
        if (item.second.value &&
            (item.second.value < ext || item.second.value + item.second.length > ext + len))
            __builtin_trap();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FrameView f;
    if (ExtHelper::ParseDatagram(data, size, f) == ExtHelper::kComplete) {
        if (f.frameSize != size)
            __builtin_trap();
        readAll(f.ext, f.extLen);
    }
    // the same bytes as a TCP stream: cut frames one after the other
    size_t off = 0;
    while (off < size) {
        FrameView s;
        const auto r = ExtHelper::ParseStreamFrame(data + off, size - off, s);
        if (r != ExtHelper::kComplete)
            break;
        if (s.frameSize == 0 || s.frameSize > size - off)
            __builtin_trap();
        readAll(s.ext, s.extLen);
        off += s.frameSize;
    }
    return 0;
}
