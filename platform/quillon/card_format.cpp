#include "card_format.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#if defined(__x86_64__)
#include <immintrin.h>
#define QUILLON_HAVE_SSE42 1
#endif

namespace quillon {

namespace {

// ---- little-endian fields

void put16(std::vector<uint8_t> &b, uint16_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t> &b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}
void put64(std::vector<uint8_t> &b, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}
void putMagic(std::vector<uint8_t> &b, const char *m)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(m[i]));
}
uint16_t get16(const uint8_t *p)
{
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t get32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint64_t get64(const uint8_t *p)
{
    return uint64_t(get32(p)) | uint64_t(get32(p + 4)) << 32;
}
void set32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
void set64(uint8_t *p, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

void sealCrc(std::vector<uint8_t> &b)
{
    put32(b, crc32c(b.data(), b.size()));
}

// Common frame of the three index files: magic, version, a count at +8 or +12, entries,
// a trailing checksum. Returns the entry count when the whole file checks out.
Decode openTable(const uint8_t *data, size_t size, const char *magic, size_t headerSize,
                 size_t countAt, size_t entrySize, uint32_t maxCount, uint32_t *count,
                 std::string *why)
{
    if (size < headerSize + 4) {
        *why = "too short";
        return Decode::Short;
    }
    if (std::memcmp(data, magic, 4) != 0) {
        *why = "not an index of this kind";
        return Decode::Bad;
    }
    const uint16_t version = get16(data + 4);
    if (version != kVersion) {
        *why = "unknown version " + std::to_string(version);
        return Decode::Bad;
    }
    const uint32_t n = get32(data + countAt);
    // the count decides the size: check it against the cap and the bytes there are
    if (n > maxCount || headerSize + uint64_t(n) * entrySize + 4 != size) {
        *why = "entry count does not match the size";
        return Decode::Bad;
    }
    if (crc32c(data, size - 4) != get32(data + size - 4)) {
        *why = "checksum mismatch";
        return Decode::Bad;
    }
    *count = n;
    return Decode::Ok;
}

// ---- CRC-32C

struct CrcTable {
    uint32_t t[8][256];
    CrcTable()
    {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? (c >> 1) ^ 0x82F63B78u : c >> 1;
            t[0][i] = c;
        }
        for (uint32_t i = 0; i < 256; ++i)
            for (int s = 1; s < 8; ++s)
                t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
    }
};

uint32_t crcSoftware(const uint8_t *p, size_t n, uint32_t c)
{
    static const CrcTable table;
    const auto &t = table.t;
    while (n >= 8) {
        const uint32_t lo = get32(p) ^ c, hi = get32(p + 4);
        c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24]
            ^ t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
        p += 8;
        n -= 8;
    }
    while (n--)
        c = (c >> 8) ^ t[0][(c ^ *p++) & 0xFF];
    return c;
}

// Multiplication modulo the polynomial (bit-reflected), for joining the CRCs of parts.
uint32_t multModP(uint32_t a, uint32_t b)
{
    uint32_t m = 1u << 31, p = 0;
    for (;;) {
        if (a & m) {
            p ^= b;
            if ((a & (m - 1)) == 0)
                break;
        }
        m >>= 1;
        b = (b & 1) ? (b >> 1) ^ 0x82F63B78u : b >> 1;
    }
    return p;
}

// x^(8 * bytes) modulo the polynomial: crc(A + B) = multModP(it, crc(A)) ^ crc(B) for |B| = bytes.
uint32_t shiftFor(size_t bytes)
{
    uint32_t square = 1u << 30;   // x^1
    uint32_t p = 1u << 31;        // x^0
    for (uint64_t n = uint64_t(bytes) * 8; n; n >>= 1) {
        if (n & 1)
            p = multModP(square, p);
        square = multModP(square, square);
    }
    return p;
}

// Multiplication by a fixed x^(8 * bytes) as four byte tables: joins two lane CRCs in a
// few loads where the bitwise product takes a hundred steps.
struct ShiftTable {
    uint32_t t[4][256];
    explicit ShiftTable(size_t bytes)
    {
        const uint32_t shift = shiftFor(bytes);
        for (uint32_t i = 0; i < 256; ++i)
            for (int k = 0; k < 4; ++k)
                t[k][i] = multModP(shift, i << (8 * k));
    }
    uint32_t operator()(uint32_t c) const
    {
        return t[0][c & 0xFF] ^ t[1][(c >> 8) & 0xFF] ^ t[2][(c >> 16) & 0xFF] ^ t[3][c >> 24];
    }
};

#ifdef QUILLON_HAVE_SSE42
// Three interleaved lanes of `lane` bytes each (the instruction's latency is three times its
// issue rate), joined by shifting the register of each lane over the bytes of the next.
template <size_t lane>
__attribute__((target("sse4.2"))) inline uint32_t crcStripes(const uint8_t *&p, size_t &n, uint32_t c,
                                                             const ShiftTable &shift)
{
    while (n >= 3 * lane) {
        uint64_t a = c, b = 0, d = 0;
        for (size_t i = 0; i < lane; i += 8) {
            uint64_t x, y, z;
            std::memcpy(&x, p + i, 8);
            std::memcpy(&y, p + lane + i, 8);
            std::memcpy(&z, p + 2 * lane + i, 8);
            a = _mm_crc32_u64(a, x);
            b = _mm_crc32_u64(b, y);
            d = _mm_crc32_u64(d, z);
        }
        c = shift(shift(uint32_t(a)) ^ uint32_t(b)) ^ uint32_t(d);
        p += 3 * lane;
        n -= 3 * lane;
    }
    return c;
}

// x^e modulo the polynomial, bit-reflected.
uint32_t xPower(uint64_t e)
{
    uint32_t square = 1u << 30, p = 1u << 31;
    for (; e; e >>= 1) {
        if (e & 1)
            p = multModP(square, p);
        square = multModP(square, square);
    }
    return p;
}

// Carry-less folding constants for moving 16 bytes forward by `bytes`: the low half is 64
// bits further from the end than the high half (and the product lands one bit short).
__attribute__((target("sse4.2,pclmul"))) __m128i foldBy(size_t bytes)
{
    return _mm_set_epi64x(int64_t(xPower(8 * bytes - 33)), int64_t(xPower(8 * bytes + 31)));
}

__attribute__((target("sse4.2,pclmul"))) inline __m128i fold(__m128i x, __m128i k, __m128i next)
{
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

#define QUILLON_WIDE __attribute__((target("sse4.2,pclmul,avx2,vpclmulqdq")))

QUILLON_WIDE inline __m256i load(const uint8_t *at)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at));
}

QUILLON_WIDE inline __m256i fold2(__m256i x, __m256i k, __m256i next)
{
    return _mm256_xor_si256(_mm256_xor_si256(_mm256_clmulepi64_epi128(x, k, 0x00), _mm256_clmulepi64_epi128(x, k, 0x11)),
                            next);
}

// Long runs by carry-less multiplication, which runs beside the crc32 instruction's unit:
// eight 16-byte accumulators (in four 32-byte registers) folded forward over 128 bytes at a
// time, then folded into one and handed to the instruction as a 16-byte message with the
// same remainder. n >= 128.
QUILLON_WIDE uint32_t crcFolded(const uint8_t *&p, size_t &n, uint32_t c)
{
    static const __m128i k128x = foldBy(128), k16 = foldBy(16);
    const __m256i k128 = _mm256_broadcastsi128_si256(k128x);
    __m256i x0 = _mm256_xor_si256(load(p), _mm256_zextsi128_si256(_mm_cvtsi32_si128(int32_t(c))));
    __m256i x1 = load(p + 32), x2 = load(p + 64), x3 = load(p + 96);
    p += 128;
    n -= 128;
    for (; n >= 128; p += 128, n -= 128) {
        x0 = fold2(x0, k128, load(p));
        x1 = fold2(x1, k128, load(p + 32));
        x2 = fold2(x2, k128, load(p + 64));
        x3 = fold2(x3, k128, load(p + 96));
    }
    __m128i x = fold(_mm256_castsi256_si128(x0), k16, _mm256_extracti128_si256(x0, 1));
    for (const __m256i y : {x1, x2, x3})
        x = fold(fold(x, k16, _mm256_castsi256_si128(y)), k16, _mm256_extracti128_si256(y, 1));
    for (; n >= 16; p += 16, n -= 16)
        x = fold(x, k16, _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
    uint64_t acc = _mm_crc32_u64(0, uint64_t(_mm_cvtsi128_si64(x)));
    return uint32_t(_mm_crc32_u64(acc, uint64_t(_mm_extract_epi64(x, 1))));
}

// Register in, register out (no pre- or post-inversion).
QUILLON_WIDE uint32_t crcHardwareFolded(const uint8_t *p, size_t n, uint32_t c)
{
    if (n >= 256)
        c = crcFolded(p, n, c);
    uint64_t acc = c;
    for (; n >= 8; p += 8, n -= 8) {
        uint64_t x;
        std::memcpy(&x, p, 8);
        acc = _mm_crc32_u64(acc, x);
    }
    uint32_t c32 = uint32_t(acc);
    while (n--)
        c32 = _mm_crc32_u8(c32, *p++);
    return c32;
}

// Register in, register out (no pre- or post-inversion).
__attribute__((target("sse4.2"))) uint32_t crcHardware(const uint8_t *p, size_t n, uint32_t c)
{
    // long stripes for large payloads, shorter ones so that a frame of a few kilobytes
    // still runs three lanes for all but its last few hundred bytes
    static const ShiftTable shiftLong(8192), shiftMid(2048), shiftShort(256);
    c = crcStripes<8192>(p, n, c, shiftLong);
    c = crcStripes<2048>(p, n, c, shiftMid);
    c = crcStripes<256>(p, n, c, shiftShort);
    uint64_t acc = c;
    for (; n >= 8; p += 8, n -= 8) {
        uint64_t x;
        std::memcpy(&x, p, 8);
        acc = _mm_crc32_u64(acc, x);
    }
    uint32_t c32 = uint32_t(acc);
    while (n--)
        c32 = _mm_crc32_u8(c32, *p++);
    return c32;
}
#endif

} // namespace

bool crcPathAvailable(CrcPath path)
{
#ifdef QUILLON_HAVE_SSE42
    static const bool crc32 = __builtin_cpu_supports("sse4.2");
    static const bool folded = crc32 && __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("avx2")
                               && __builtin_cpu_supports("vpclmulqdq");
    return path == CrcPath::Table || (path == CrcPath::Crc32 && crc32) || (path == CrcPath::Folded && folded);
#else
    return path == CrcPath::Table;
#endif
}

uint32_t crc32cBy(CrcPath path, const void *data, size_t size, uint32_t crc)
{
    const auto *p = static_cast<const uint8_t *>(data);
    const uint32_t c = ~crc;
#ifdef QUILLON_HAVE_SSE42
    if (path == CrcPath::Folded)
        return ~crcHardwareFolded(p, size, c);
    if (path == CrcPath::Crc32)
        return ~crcHardware(p, size, c);
#endif
    return ~crcSoftware(p, size, c);
}

uint32_t crc32c(const void *data, size_t size, uint32_t crc)
{
    static const CrcPath best = crcPathAvailable(CrcPath::Folded) ? CrcPath::Folded
                                : crcPathAvailable(CrcPath::Crc32) ? CrcPath::Crc32
                                                                    : CrcPath::Table;
    return crc32cBy(best, data, size, crc);
}

// ---- root index

std::vector<uint8_t> encodeRoot(const RootIndex &index)
{
    std::vector<uint8_t> b;
    putMagic(b, "QLCI");
    put16(b, index.version);
    put16(b, index.dualLens ? 1 : 0);
    put32(b, uint32_t(index.days.size()));
    put32(b, 0);
    for (const DayEntry &d : index.days) {
        put32(b, d.date);
        put32(b, d.segments);
        put32(b, d.types);
        put32(b, 0);
    }
    sealCrc(b);
    return b;
}

Decode decodeRoot(const uint8_t *data, size_t size, RootIndex *out, std::string *why)
{
    uint32_t n = 0;
    const Decode d = openTable(data, size, "QLCI", 16, 8, 16, kMaxDays, &n, why);
    if (d != Decode::Ok)
        return d;
    RootIndex r;
    r.version = get16(data + 4);
    r.dualLens = get16(data + 6) & 1;
    r.days.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t *e = data + 16 + size_t(i) * 16;
        DayEntry day{get32(e), get32(e + 4), get32(e + 8)};
        // dates name folders: only real, ascending dates are accepted
        if (!validDate(day.date) || (!r.days.empty() && r.days.back().date >= day.date)
            || day.segments > kMaxSegmentsPerDay) {
            *why = "bad day entry";
            return Decode::Bad;
        }
        r.days.push_back(day);
    }
    *out = std::move(r);
    return Decode::Ok;
}

// ---- day index

std::vector<uint8_t> encodeDay(const DayIndex &index)
{
    std::vector<uint8_t> b;
    putMagic(b, "QLDI");
    put16(b, kVersion);
    put16(b, 0);
    put32(b, index.date);
    put32(b, uint32_t(index.segments.size()));
    for (const SegmentEntry &s : index.segments) {
        put64(b, uint64_t(s.start));
        put64(b, uint64_t(s.end));
        put32(b, s.type);
        put32(b, s.fileNo);
        put32(b, s.frames);
        put32(b, s.lenses);
        put64(b, s.bytes);
    }
    sealCrc(b);
    return b;
}

Decode decodeDay(const uint8_t *data, size_t size, DayIndex *out, std::string *why)
{
    uint32_t n = 0;
    const Decode d = openTable(data, size, "QLDI", 16, 12, 40, kMaxSegmentsPerDay, &n, why);
    if (d != Decode::Ok)
        return d;
    DayIndex r;
    r.date = get32(data + 8);
    r.segments.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t *e = data + 16 + size_t(i) * 40;
        SegmentEntry s;
        s.start = int64_t(get64(e));
        s.end = int64_t(get64(e + 8));
        s.type = get32(e + 16);
        s.fileNo = get32(e + 20);
        s.frames = get32(e + 24);
        s.lenses = get32(e + 28);
        s.bytes = get64(e + 32);
        // time_t values travel in 32 bits; the file number names a file
        if (s.end < s.start || s.start < 0 || s.end > INT32_MAX || s.fileNo == 0
            || s.fileNo > 99999999 || s.bytes < kDataHeaderSize) {
            *why = "bad segment entry";
            return Decode::Bad;
        }
        r.segments.push_back(s);
    }
    *out = std::move(r);
    return Decode::Ok;
}

// ---- key table

std::vector<uint8_t> encodeKeys(const std::vector<KeyEntry> &keys)
{
    std::vector<uint8_t> b;
    putMagic(b, "QLKT");
    put16(b, kVersion);
    put16(b, 0);
    put32(b, uint32_t(keys.size()));
    put32(b, 0);
    for (const KeyEntry &k : keys) {
        put64(b, k.offset);
        put64(b, uint64_t(k.second));
        b.push_back(k.lens);
        b.insert(b.end(), 7, 0);
    }
    sealCrc(b);
    return b;
}

Decode decodeKeys(const uint8_t *data, size_t size, std::vector<KeyEntry> *out, std::string *why)
{
    uint32_t n = 0;
    const Decode d = openTable(data, size, "QLKT", 16, 8, 24, kMaxKeyEntries, &n, why);
    if (d != Decode::Ok)
        return d;
    std::vector<KeyEntry> r;
    r.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t *e = data + 16 + size_t(i) * 24;
        KeyEntry k{get64(e), int64_t(get64(e + 8)), e[16]};
        // offsets are seek targets: they must ascend and name a lens that exists
        if (k.lens > 1 || (!r.empty() && r.back().offset >= k.offset) || k.offset < kDataHeaderSize) {
            *why = "bad key entry";
            return Decode::Bad;
        }
        r.push_back(k);
    }
    *out = std::move(r);
    return Decode::Ok;
}

// ---- data file

std::vector<uint8_t> encodeDataHeader(uint32_t date, uint32_t fileNo, int64_t start)
{
    std::vector<uint8_t> b;
    putMagic(b, "QLDF");
    put16(b, kVersion);
    put16(b, 0);
    put32(b, date);
    put32(b, fileNo);
    put64(b, uint64_t(start));
    put32(b, 0);
    put32(b, crc32c(b.data(), b.size()));
    return b;
}

Decode decodeDataHeader(const uint8_t *data, size_t size, std::string *why)
{
    if (size < kDataHeaderSize) {
        *why = "data file too short";
        return Decode::Short;
    }
    if (std::memcmp(data, "QLDF", 4) != 0 || get16(data + 4) != kVersion
        || crc32c(data, 28) != get32(data + 28)) {
        *why = "bad data file header";
        return Decode::Bad;
    }
    return Decode::Ok;
}

void encodeBlockHeader(BlockHeader h, const uint8_t *payload, uint8_t out[kBlockHeaderSize])
{
    std::memset(out, 0, kBlockHeaderSize);
    std::memcpy(out, "QLFB", 4);
    out[4] = h.type;
    out[5] = h.subType;
    out[6] = h.lens;
    set32(out + 8, h.number);
    set32(out + 12, h.length);
    set64(out + 16, h.stamp);
    set64(out + 24, uint64_t(h.second));
    set32(out + 32, crc32c(payload, h.length));
    set32(out + 44, crc32c(out, 44));
}

Decode decodeBlockHeader(const uint8_t *p, size_t size, BlockHeader *h)
{
    if (size < kBlockHeaderSize)
        return Decode::Short;
    // the header checksum comes first: no field is trusted before it holds
    if (std::memcmp(p, "QLFB", 4) != 0 || crc32c(p, 44) != get32(p + 44))
        return Decode::Bad;
    h->type = p[4];
    h->subType = p[5];
    h->lens = p[6];
    h->number = get32(p + 8);
    h->length = get32(p + 12);
    h->stamp = get64(p + 16);
    h->second = int64_t(get64(p + 24));
    h->payloadCrc = get32(p + 32);
    if (h->type < 1 || h->type > 3 || h->lens > 1 || h->length == 0 || h->length > kMaxFrameBytes)
        return Decode::Bad;
    return Decode::Ok;
}

bool payloadMatches(const BlockHeader &h, const uint8_t *payload)
{
    return crc32c(payload, h.length) == h.payloadCrc;
}

bool isKeyFrame(uint8_t type, uint8_t subType)
{
    return (type == 1 && subType == 1) || (type == 2 && (subType == 1 || subType == 2));
}

// ---- names and dates

std::string dayFolder(uint32_t date)
{
    char b[32];
    std::snprintf(b, sizeof b, "%s/%08u", kDataFolder, date);
    return b;
}

std::string dataFileName(uint32_t date, uint32_t fileNo)
{
    char b[48];
    std::snprintf(b, sizeof b, "%s/%08u/%08u.DAT", kDataFolder, date, fileNo);
    return b;
}

std::string keyFileName(uint32_t date, uint32_t fileNo)
{
    char b[48];
    std::snprintf(b, sizeof b, "%s/%08u/%08u.KEY", kDataFolder, date, fileNo);
    return b;
}

std::string dayIndexName(uint32_t date)
{
    return dayFolder(date) + "/" + kDayIndexName;
}

uint32_t localDate(int64_t t)
{
    const time_t tt = time_t(t);
    struct tm tm {};
    localtime_r(&tt, &tm);
    return uint32_t((tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday);
}

int64_t localMidnight(uint32_t date)
{
    struct tm tm {};
    tm.tm_year = int(date / 10000) - 1900;
    tm.tm_mon = int(date / 100 % 100) - 1;
    tm.tm_mday = int(date % 100);
    tm.tm_isdst = -1;
    return int64_t(mktime(&tm));
}

bool validDate(uint32_t date)
{
    const uint32_t y = date / 10000, m = date / 100 % 100, d = date % 100;
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return y >= 1970 && y <= 2099 && m >= 1 && m <= 12 && d >= 1 && int(d) <= days[m - 1];
}

} // namespace quillon
