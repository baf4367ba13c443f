// libFuzzer entry for the overlay answer parser (-DVANTORA_FUZZ=ON with clang). Every
// input is parsed as a probe, into one record and into a record per channel; the records
// sit between guard bytes that must stay untouched.
#include "osd_overlay_info.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Guarded {
    unsigned char before[64];
    OsdOverlayInfo info;
    unsigned char after[64];
};

void checkGuards(const Guarded &g)
{
    for (unsigned char c : g.before)
        if (c != 0xA5)
            std::abort();
    for (unsigned char c : g.after)
        if (c != 0xA5)
            std::abort();
    if (!std::memchr(g.info.szTimeFormat, 0, sizeof g.info.szTimeFormat) ||
        !std::memchr(g.info.szTitle, 0, sizeof g.info.szTitle) ||
        !std::memchr(g.info.szDefaultTitle, 0, sizeof g.info.szDefaultTitle))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);   // NUL-terminated copy
    Guarded one;
    std::memset(one.before, 0xA5, sizeof one.before);
    std::memset(one.after, 0xA5, sizeof one.after);
    const int probe = dealOverlayConfigXml(text.c_str(), nullptr);
    if (dealOverlayConfigXml(text.c_str(), &one.info) != probe)
        std::abort();
    checkGuards(one);
    Guarded each[4];
    for (Guarded &g : each) {
        std::memset(g.before, 0xA5, sizeof g.before);
        std::memset(g.after, 0xA5, sizeof g.after);
    }
    dealOverlayConfigXmlEach(text.c_str(), [&](int c) { return c >= 0 && c < 4 ? &each[c].info : nullptr; });
    for (const Guarded &g : each)
        checkGuards(g);
    return 0;
}
