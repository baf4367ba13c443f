// The card layout's decoders on arbitrary bytes (libFuzzer with -DVANTORA_FUZZ=ON and clang,
// a CTest replay of fuzz_seeds otherwise): the bytes as a root index, a day index, a key
// table and a data file whose blocks are walked as the reader walks them. Whatever a decoder
// accepts must lie within the caps and the bytes given.
#include "card_format.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace quillon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string why;
    RootIndex root;
    if (decodeRoot(data, size, &root, &why) == Decode::Ok && (root.days.size() > kMaxDays || root.days.size() * 16 > size))
        abort();
    DayIndex day;
    if (decodeDay(data, size, &day, &why) == Decode::Ok &&
        (day.segments.size() > kMaxSegmentsPerDay || day.segments.size() * 40 > size))
        abort();
    std::vector<KeyEntry> keys;
    if (decodeKeys(data, size, &keys, &why) == Decode::Ok && (keys.size() > kMaxKeyEntries || keys.size() * 24 > size))
        abort();
    if (decodeDataHeader(data, size, &why) != Decode::Ok)
        return 0;
    size_t at = kDataHeaderSize;
    BlockHeader h;
    while (at <= size && decodeBlockHeader(data + at, size - at, &h) == Decode::Ok) {
        if (h.length == 0 || h.length > kMaxFrameBytes)
            abort();
        if (h.length > size - at - kBlockHeaderSize)
            break;   // cut inside the frame: the reader ends the range here
        (void)payloadMatches(h, data + at + kBlockHeaderSize);
        (void)isKeyFrame(h.type, h.subType);
        at += kBlockHeaderSize + h.length;
    }
    return 0;
}
