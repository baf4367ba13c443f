#include "link_digest.h"

#include <zlib.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace devkora::link {

namespace {

uint32_t zlibCrc(uint32_t crc, const char *data, size_t size)
{
    return uint32_t(crc32_z(crc, reinterpret_cast<const Bytef *>(data), z_size_t(size)));
}

#if defined(__x86_64__)

// The stream is folded 16 bytes at a time: a 128-bit block A followed by d more bits is,
// modulo the CRC polynomial P, A_hi * (x^(d+64) mod P) + A_lo * (x^d mod P) at the place d
// bits on, so four running blocks fold onto the next 64 bytes, then onto each other, and
// the last 16 bytes and the tail go through zlib. The bytes hold the polynomial bit-
// reflected, and the carry-less product of two reflected 64-bit values comes out one bit
// short of 128, so each constant is reflect64(x^(d-1) mod P).

// x^n mod P, P = x^32 + 0x04C11DB7 in normal bit order
constexpr uint32_t xPowMod(int n)
{
    uint32_t r = 1;
    for (int i = 0; i < n; ++i)
        r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
    return r;
}

constexpr uint64_t foldConstant(int distance)
{
    const uint32_t v = xPowMod(distance - 1);
    uint64_t r = 0;
    for (int i = 0; i < 32; ++i)
        if ((v >> i) & 1)
            r |= uint64_t(1) << (63 - i);
    return r;
}

__attribute__((target("pclmul,sse2"))) inline __m128i fold(__m128i x, __m128i k, __m128i next)
{
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

__attribute__((target("pclmul,sse2"))) uint32_t clmulCrc(uint32_t crc, const char *p, size_t n)
{
    // low half: the constant for the block's first 8 bytes, which stand 64 bits further off
    const __m128i by512 = _mm_set_epi64x(int64_t(foldConstant(512)), int64_t(foldConstant(576)));
    const __m128i by128 = _mm_set_epi64x(int64_t(foldConstant(128)), int64_t(foldConstant(192)));
    auto load = [&p](int i) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p) + i); };
    // zlib's register starts inverted; xored into the first bytes it folds with them
    __m128i x0 = _mm_xor_si128(load(0), _mm_cvtsi32_si128(int(~crc)));
    __m128i x1 = load(1), x2 = load(2), x3 = load(3);
    p += 64;
    n -= 64;
    for (; n >= 64; p += 64, n -= 64) {
        x0 = fold(x0, by512, load(0));
        x1 = fold(x1, by512, load(1));
        x2 = fold(x2, by512, load(2));
        x3 = fold(x3, by512, load(3));
    }
    x3 = fold(fold(fold(x0, by128, x1), by128, x2), by128, x3);
    for (; n >= 16; p += 16, n -= 16)
        x3 = fold(x3, by128, load(0));
    alignas(16) char last[16];
    _mm_store_si128(reinterpret_cast<__m128i *>(last), x3);
    // zlib from a zero register (its start value 0xFFFFFFFF inverted), then the tail
    return zlibCrc(zlibCrc(0xFFFFFFFFu, last, sizeof last), p, n);
}

bool hasClmul()
{
    static const bool has = [] {
        __builtin_cpu_init();   // may run before the library's constructors
        return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
    }();
    return has;
}

#endif

} // namespace

uint32_t crc32(uint32_t crc, const char *data, size_t size)
{
#if defined(__x86_64__)
    if (size >= 64 && hasClmul())
        return clmulCrc(crc, data, size);
#endif
    return zlibCrc(crc, data, size);
}

} // namespace devkora::link
