#include "ext_helper.h"

#include <cstring>

namespace zelrtc {

constexpr uint8_t ExtHelper::kMagic[4];

namespace {

constexpr uint8_t kExtBit = 0x02;
constexpr uint8_t kPayloadBit = 0x01;
constexpr unsigned kItemLimit = 254;   // items must end within the first 254 bytes

inline void putMagic(uint8_t *buf)
{
    memcpy(buf, ExtHelper::kMagic, 4);
}

inline void put32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

inline uint32_t get32(const uint8_t *p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

template <typename T> void writeNumber(uint8_t *buf, uint32_t &pos, uint8_t tag, T value)
{
    buf[pos++] = tag;
    buf[pos++] = (uint8_t)sizeof(T);
    for (int i = (int)sizeof(T) - 1; i >= 0; --i)
        buf[pos++] = (uint8_t)((uint64_t)value >> (8 * i));
}

template <typename T> int readNumber(const ExtHelper::ItemMap *items, uint8_t tag, T &value)
{
    if (!items)
        return -1;
    auto it = items->find(tag);
    if (it == items->end() || !it->second.value || it->second.length != sizeof(T))
        return -1;
    uint64_t v = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        v = (v << 8) | it->second.value[i];
    value = (T)v;
    return 0;
}

// Reads the header fields; false while the header is not complete.
bool parseHeader(const uint8_t *data, uint64_t len, FrameView &f)
{
    if (len < 5)
        return false;
    const uint8_t flags = data[4];
    f.type = flags >> 2;
    const bool hasExt = flags & kExtBit;
    const bool hasPayload = flags & kPayloadBit;
    f.headerSize = 5 + (hasExt ? 1 : 0) + (hasPayload ? 4 : 0);
    if (len < f.headerSize)
        return false;
    uint32_t at = 5;
    f.extLen = hasExt ? data[at++] : 0;
    f.payloadLen = hasPayload ? get32(data + at) : 0;
    f.frameSize = (uint64_t)f.headerSize + f.extLen + f.payloadLen;
    return true;
}

} // namespace

void ExtHelper::FullHeader(uint8_t *buf, uint32_t &pos, uint8_t type, uint8_t extLen,
                           uint32_t payloadLen)
{
    putMagic(buf);
    buf[4] = (uint8_t)(type << 2) | kExtBit | kPayloadBit;
    buf[5] = extLen;
    put32(buf + 6, payloadLen);
    pos = 10;
}

void ExtHelper::WithoutExtHeader(uint8_t *buf, uint32_t &pos, uint8_t type, uint32_t payloadLen)
{
    putMagic(buf);
    buf[4] = (uint8_t)(type << 2) | kPayloadBit;
    put32(buf + 5, payloadLen);
    pos = 9;
}

void ExtHelper::WithoutPayloadHeader(uint8_t *buf, uint32_t &pos, uint8_t type, uint8_t extLen)
{
    putMagic(buf);
    buf[4] = (uint8_t)(type << 2) | kExtBit;
    buf[5] = extLen;
    pos = 6;
}

void ExtHelper::Header(uint8_t *buf, uint32_t &pos, uint8_t type)
{
    putMagic(buf);
    buf[4] = (uint8_t)(type << 2);
    pos = 5;
}

void ExtHelper::Write(uint8_t *buf, uint32_t &pos, uint8_t tag, const std::string &value)
{
    Write(buf, pos, tag, reinterpret_cast<const uint8_t *>(value.data()), (uint8_t)value.size());
}

void ExtHelper::Write(uint8_t *buf, uint32_t &pos, uint8_t tag)
{
    buf[pos++] = tag;
    buf[pos++] = 0;
}

void ExtHelper::Write(uint8_t *buf, uint32_t &pos, uint8_t tag, uint8_t value)
{
    writeNumber(buf, pos, tag, value);
}

void ExtHelper::Write(uint8_t *buf, uint32_t &pos, uint8_t tag, uint16_t value)
{
    writeNumber(buf, pos, tag, value);
}

void ExtHelper::Write(uint8_t *buf, uint32_t &pos, uint8_t tag, uint32_t value)
{
    writeNumber(buf, pos, tag, value);
}

void ExtHelper::Write(uint8_t *buf, uint32_t &pos, uint8_t tag, uint64_t value)
{
    writeNumber(buf, pos, tag, value);
}

void ExtHelper::Write(uint8_t *buf, uint32_t &pos, uint8_t tag, const uint8_t *bytes, uint8_t len)
{
    buf[pos++] = tag;
    buf[pos++] = len;
    if (len)
        memcpy(buf + pos, bytes, len);
    pos += len;
}

void ExtHelper::Write(uint8_t *buf, uint32_t &pos, const uint8_t *bytes, uint32_t len)
{
    if (len)
        memcpy(buf + pos, bytes, len);
    pos += len;
}

void ExtHelper::ParseExtHeader(const uint8_t *ext, unsigned len, ItemMap &items)
{
    if (!ext)
        return;
    unsigned off = 0;
    while (off < len) {
        if (off + 2 > len)
            break;
        const uint8_t tag = ext[off];
        const uint8_t l = ext[off + 1];
        const unsigned end = off + 2 + l;
        if (end > kItemLimit || end > len)
            break;
        if (items.find(tag) == items.end()) {
            ExtHeaderItem item;
            item.value = l ? ext + off + 2 : nullptr;
            item.length = l;
            items.emplace(tag, item);
        }
        off = end;
    }
}

int ExtHelper::Read(const ItemMap *items, uint8_t tag, uint8_t &value)
{
    return readNumber(items, tag, value);
}

int ExtHelper::Read(const ItemMap *items, uint8_t tag, uint16_t &value)
{
    return readNumber(items, tag, value);
}

int ExtHelper::Read(const ItemMap *items, uint8_t tag, uint32_t &value)
{
    return readNumber(items, tag, value);
}

int ExtHelper::Read(const ItemMap *items, uint8_t tag, uint64_t &value)
{
    return readNumber(items, tag, value);
}

int ExtHelper::Read(const ItemMap *items, uint8_t tag, std::string &value)
{
    if (!items)
        return -1;
    auto it = items->find(tag);
    if (it == items->end() || !it->second.value || it->second.length == 0)
        return -1;
    value.assign(reinterpret_cast<const char *>(it->second.value), it->second.length);
    return 0;
}

ExtHelper::ParseResult ExtHelper::ParseStreamFrame(const uint8_t *data, uint64_t len,
                                                   FrameView &f)
{
    if (len < 4)
        return kIncomplete;
    if (memcmp(data, kMagic, 4) != 0)
        return kIllegal;
    if (!parseHeader(data, len, f))
        return kIncomplete;
    if (len < f.frameSize)
        return kIncomplete;
    f.ext = f.extLen ? data + f.headerSize : nullptr;
    f.payload = f.payloadLen ? data + f.headerSize + f.extLen : nullptr;
    return kComplete;
}

ExtHelper::ParseResult ExtHelper::ParseDatagram(const uint8_t *data, uint64_t len, FrameView &f)
{
    if (len < 5 || memcmp(data, kMagic, 4) != 0)
        return kIllegal;
    if (!parseHeader(data, len, f))
        return kIllegal;
    const uint8_t flags = data[4];
    if ((flags & kExtBit) && f.extLen == 0)
        return kIllegal;
    if ((flags & kPayloadBit) && f.payloadLen == 0)
        return kIllegal;
    if (f.frameSize != len)
        return kIllegal;
    f.ext = f.extLen ? data + f.headerSize : nullptr;
    f.payload = f.payloadLen ? data + f.headerSize + f.extLen : nullptr;
    return kComplete;
}

} // namespace zelrtc
