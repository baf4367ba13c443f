#pragma once
// Integers read from JSON a peer sent: a number is taken only when it is whole and in
// range, so no out-of-range double is ever converted (undefined behaviour) or wrapped.

#include <QJsonValue>

#include <cmath>
#include <cstdint>

namespace devkora {

// true with *out for a whole number (or a decimal text) within [min, max]; numbers are
// taken up to 2^53, past which a double no longer holds every integer
inline bool jsonInteger(const QJsonValue &v, int64_t min, int64_t max, int64_t *out)
{
    if (v.isString()) {
        bool ok = false;
        const qlonglong n = v.toString().toLongLong(&ok);
        if (!ok || n < min || n > max)
            return false;
        *out = n;
        return true;
    }
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    constexpr double kExact = 9007199254740992.0;   // 2^53
    if (!std::isfinite(d) || std::floor(d) != d || d > kExact || d < -kExact)
        return false;
    const int64_t n = int64_t(d);
    if (n < min || n > max)
        return false;
    *out = n;
    return true;
}

} // namespace devkora
