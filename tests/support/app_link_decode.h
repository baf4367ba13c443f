#pragma once
// The phone side's reading of a link code (makeAppLinkCode): the plain text back, or a
// null array when the code does not hold together (wrong length, a foreign symbol, a sum
// that does not match). Tests that draw the phone app's QR code read their links with it.

#include "app_link_code.h"

#include <QByteArray>

#include <cstdint>
#include <cstring>

namespace vantora::test {

inline QByteArray decodeLinkCode(const QByteArray &code)
{
    using namespace AppLinkCode;
    const auto index = [](char ch) {
        const char *at = static_cast<const char *>(std::memchr(kAlphabet, ch, 64));
        return at ? int(at - kAlphabet) : -1;
    };
    if (code.size() < 6 || (code.size() - 6) % 2 != 0)
        return {};
    uint32_t sum = 0;
    for (int g = 0; g < 6; ++g) {
        const int v = index(code[g]);
        if (v < 0)
            return {};
        sum |= uint32_t(v) << (6 * g);
    }
    QByteArray plain;
    uint32_t running = 0;
    for (int i = 0; 6 + 2 * i < code.size(); ++i) {
        const int hi = index(code[6 + 2 * i]), lo = index(code[7 + 2 * i]);
        if (hi < 0 || lo < 0)
            return {};
        const unsigned c = ((unsigned(hi) & 48u) << 2) | unsigned(lo);
        const unsigned b = ((c ^ maskByte(i)) + unsigned(i % kOffsetBlock)) & 0xFFu;
        running += b;
        if ((running & 15u) != (unsigned(hi) & 15u))
            return {};
        plain += char(b);
    }
    return running == sum ? plain : QByteArray();
}

} // namespace vantora::test
