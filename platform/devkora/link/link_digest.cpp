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

// The same with four 128-bit lanes per AVX-512 register and four registers, 256 bytes a
// round; the lanes are folded onto each other at the end.
__attribute__((target("avx512f,vpclmulqdq,pclmul"))) inline __m512i fold4(__m512i x, __m512i k, __m512i next)
{
    return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(x, k, 0x00), _mm512_clmulepi64_epi128(x, k, 0x11),
                                     next, 0x96);   // three-way xor
}

__attribute__((target("avx512f,vpclmulqdq,pclmul"))) uint32_t wideClmulCrc(uint32_t crc, const char *p, size_t n)
{
    constexpr auto a2048 = int64_t(foldConstant(2112)), b2048 = int64_t(foldConstant(2048));
    constexpr auto a512 = int64_t(foldConstant(576)), b512 = int64_t(foldConstant(512));
    const __m512i by2048 = _mm512_set_epi64(b2048, a2048, b2048, a2048, b2048, a2048, b2048, a2048);
    const __m512i by512 = _mm512_set_epi64(b512, a512, b512, a512, b512, a512, b512, a512);
#define VANTORA_LOAD64(i) _mm512_loadu_si512(reinterpret_cast<const void *>(p + 64 * (i)))
    __m512i x0 = _mm512_xor_si512(VANTORA_LOAD64(0), _mm512_castsi128_si512(_mm_cvtsi32_si128(int(~crc))));
    __m512i x1 = VANTORA_LOAD64(1), x2 = VANTORA_LOAD64(2), x3 = VANTORA_LOAD64(3);
    p += 256;
    n -= 256;
    for (; n >= 256; p += 256, n -= 256) {
        x0 = fold4(x0, by2048, VANTORA_LOAD64(0));
        x1 = fold4(x1, by2048, VANTORA_LOAD64(1));
        x2 = fold4(x2, by2048, VANTORA_LOAD64(2));
        x3 = fold4(x3, by2048, VANTORA_LOAD64(3));
    }
    x3 = fold4(fold4(fold4(x0, by512, x1), by512, x2), by512, x3);
    for (; n >= 64; p += 64, n -= 64)
        x3 = fold4(x3, by512, VANTORA_LOAD64(0));
#undef VANTORA_LOAD64
    // lane i stands (3 - i) * 128 bits before lane 3
    const __m128i by384 = _mm_set_epi64x(int64_t(foldConstant(384)), int64_t(foldConstant(448)));
    const __m128i by256 = _mm_set_epi64x(int64_t(foldConstant(256)), int64_t(foldConstant(320)));
    const __m128i by128 = _mm_set_epi64x(int64_t(foldConstant(128)), int64_t(foldConstant(192)));
    __m128i r = _mm512_extracti32x4_epi32(x3, 3);
    r = fold(_mm512_extracti32x4_epi32(x3, 0), by384, r);
    r = fold(_mm512_extracti32x4_epi32(x3, 1), by256, r);
    r = fold(_mm512_extracti32x4_epi32(x3, 2), by128, r);
    for (; n >= 16; p += 16, n -= 16)
        r = fold(r, by128, _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
    alignas(16) char last[16];
    _mm_store_si128(reinterpret_cast<__m128i *>(last), r);
    return zlibCrc(zlibCrc(0xFFFFFFFFu, last, sizeof last), p, n);
}

enum class Clmul { None, Narrow, Wide };

Clmul clmulKind()
{
    static const Clmul kind = [] {
        __builtin_cpu_init();   // may run before the library's constructors
        if (!__builtin_cpu_supports("pclmul") || !__builtin_cpu_supports("sse2"))
            return Clmul::None;
        // the AVX-512 check includes the system's saving of the registers
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("vpclmulqdq") ? Clmul::Wide
                                                                                          : Clmul::Narrow;
    }();
    return kind;
}

#endif

} // namespace

uint32_t crc32(uint32_t crc, const char *data, size_t size)
{
#if defined(__x86_64__)
    if (size >= 64) {
        const Clmul kind = clmulKind();
        if (kind == Clmul::Wide && size >= 256)
            return wideClmulCrc(crc, data, size);
        if (kind != Clmul::None)
            return clmulCrc(crc, data, size);
    }
#endif
    return zlibCrc(crc, data, size);
}

} // namespace devkora::link
