#include "app_link_code.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace AppLinkCode {

const char kAlphabet[65] = "K7mQa2Xv9LpR0tWcYh4JfN8sUeB1gZk5DiVo3HxMnT6bAqPyCw-Ej_SrFlGdzuIO";

unsigned char maskByte(int position)
{
    // truncation toward zero, then the low eight bits of the two's complement value
    const auto k = static_cast<int32_t>(kMaskScale * std::sin(position * kMaskStep));
    return static_cast<unsigned char>(static_cast<uint32_t>(k) & 0xFFu);
}

} // namespace AppLinkCode

int makeAppLinkCode(const char *cloudId, const char *user, const char *password, char *out)
{
    using namespace AppLinkCode;
    if (!out)
        return -1;
    std::string plain = user ? user : "";
    plain += ':';
    plain += password ? password : "";
    plain += '@';
    plain += cloudId ? cloudId : "";
    if (plain.size() > size_t(kMaxPlainBytes))
        plain.resize(kMaxPlainBytes);

    int32_t sum = 0;
    char *p = out + 6;
    for (size_t i = 0; i < plain.size(); ++i) {
        const unsigned b = static_cast<unsigned char>(plain[i]);
        sum += int32_t(b);
        const unsigned mixed = (b - unsigned(i % kOffsetBlock)) & 0xFFu;
        const unsigned c = maskByte(int(i)) ^ mixed;
        *p++ = kAlphabet[(unsigned(sum) & 15u) | ((c >> 2) & 48u)];
        *p++ = kAlphabet[c & 63u];
    }
    *p = '\0';
    for (int g = 0; g < 6; ++g)
        out[g] = kAlphabet[(uint32_t(sum) >> (6 * g)) & 63u];
    return int(p - out);
}
