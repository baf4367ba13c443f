#pragma once
// The card layout (README.md): the byte forms of the root index, the day indexes, the key
// tables and the frame blocks, with the one encoder and decoder that the writer and the
// reader share. Every decoder checks sizes, counts and checksums before it trusts them.

#include <cstdint>
#include <string>
#include <vector>

namespace quillon {

constexpr uint16_t kVersion = 1;

constexpr char kIndexName[] = "INDEX.ZEL";       // root index: version, lenses, days
constexpr char kFormatMarker[] = "FORMAT.ZEL";   // present while the card is formatted
constexpr char kDataFolder[] = "DATA";            // DATA/yyyymmdd/...
constexpr char kDayIndexName[] = "DAY.IDX";

// Caps on what a card may claim; larger values are damage, not data.
constexpr uint32_t kMaxDays = 100000;
constexpr uint32_t kMaxSegmentsPerDay = 100000;
constexpr uint32_t kMaxKeyEntries = 10000000;
constexpr uint32_t kMaxFrameBytes = 8u * 1024 * 1024;
constexpr uint32_t kMaxIndexBytes = 64u * 1024 * 1024;

// CRC-32C (Castagnoli), by the fastest way the processor has.
uint32_t crc32c(const void *data, size_t size, uint32_t crc = 0);
// The ways, for the tests: tables; the SSE 4.2 crc32 instruction in three lanes; carry-less
// multiplication (VPCLMULQDQ) for long runs, the instruction for the rest.
enum class CrcPath { Table, Crc32, Folded };
bool crcPathAvailable(CrcPath path);
uint32_t crc32cBy(CrcPath path, const void *data, size_t size, uint32_t crc = 0);

struct DayEntry {
    uint32_t date = 0;        // yyyymmdd, local time
    uint32_t segments = 0;
    uint32_t types = 0;       // union of the day's type words
};

struct RootIndex {
    uint16_t version = kVersion;
    bool dualLens = false;
    std::vector<DayEntry> days;   // ascending dates
};

struct SegmentEntry {
    int64_t start = 0;
    int64_t end = 0;
    uint32_t type = 0;
    uint32_t fileNo = 0;      // DATA/yyyymmdd/<fileNo, 8 digits>.DAT and .KEY
    uint32_t frames = 0;
    uint32_t lenses = 0;     // bit n: the segment holds frames of lens n
    uint64_t bytes = 0;      // size of the data file (finds a file cut between two blocks)
};

struct DayIndex {
    uint32_t date = 0;
    std::vector<SegmentEntry> segments;   // ascending start
};

struct KeyEntry {
    uint64_t offset = 0;      // of the key frame's block in the data file
    int64_t second = 0;
    uint8_t lens = 0;
};

// One frame block: a 48-byte header (with its own checksum) and the payload.
struct BlockHeader {
    uint8_t type = 0;
    uint8_t subType = 0;
    uint8_t lens = 0;
    uint32_t number = 0;
    uint32_t length = 0;
    uint64_t stamp = 0;       // 90 kHz
    int64_t second = 0;
    uint32_t payloadCrc = 0;
};
constexpr size_t kBlockHeaderSize = 48;
constexpr size_t kDataHeaderSize = 32;

enum class Decode { Ok, Short, Bad };

std::vector<uint8_t> encodeRoot(const RootIndex &index);
Decode decodeRoot(const uint8_t *data, size_t size, RootIndex *out, std::string *why);

std::vector<uint8_t> encodeDay(const DayIndex &index);
Decode decodeDay(const uint8_t *data, size_t size, DayIndex *out, std::string *why);

std::vector<uint8_t> encodeKeys(const std::vector<KeyEntry> &keys);
Decode decodeKeys(const uint8_t *data, size_t size, std::vector<KeyEntry> *out, std::string *why);

std::vector<uint8_t> encodeDataHeader(uint32_t date, uint32_t fileNo, int64_t start);
Decode decodeDataHeader(const uint8_t *data, size_t size, std::string *why);

// Writes header bytes for a payload (payloadCrc is computed here).
void encodeBlockHeader(BlockHeader header, const uint8_t *payload, uint8_t out[kBlockHeaderSize]);
// Short: fewer than kBlockHeaderSize bytes. Bad: magic, checksum or a size out of range.
Decode decodeBlockHeader(const uint8_t *data, size_t size, BlockHeader *out);
bool payloadMatches(const BlockHeader &header, const uint8_t *payload);

bool isKeyFrame(uint8_t type, uint8_t subType);

// Paths below the root.
std::string dayFolder(uint32_t date);                     // "DATA/20261217"
std::string dataFileName(uint32_t date, uint32_t fileNo);  // "DATA/20261217/00000001.DAT"
std::string keyFileName(uint32_t date, uint32_t fileNo);   // "DATA/20261217/00000001.KEY"
std::string dayIndexName(uint32_t date);                   // "DATA/20261217/DAY.IDX"

// Local-time date of a time_t as yyyymmdd, and the time_t of a date's midnight.
uint32_t localDate(int64_t t);
int64_t localMidnight(uint32_t date);
bool validDate(uint32_t date);

} // namespace quillon
