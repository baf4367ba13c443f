#include "link_writer.h"

#include <cstring>

namespace devkora::link {

LinkWriter &LinkWriter::u8(uint8_t v)
{
    m_bytes.append(static_cast<char>(v));
    return *this;
}

LinkWriter &LinkWriter::u16(uint16_t v)
{
    char b[2] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    m_bytes.append(b, 2);
    return *this;
}

LinkWriter &LinkWriter::u32(uint32_t v)
{
    char b[4];
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    m_bytes.append(b, 4);
    return *this;
}

LinkWriter &LinkWriter::u64(uint64_t v)
{
    char b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    m_bytes.append(b, 8);
    return *this;
}

LinkWriter &LinkWriter::f64(double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return u64(bits);
}

LinkWriter &LinkWriter::blob(const QByteArray &v)
{
    u32(static_cast<uint32_t>(v.size()));
    m_bytes.append(v);
    return *this;
}

LinkWriter &LinkWriter::optBlob(const QByteArray &v, bool present)
{
    u8(present ? 1 : 0);
    if (present)
        blob(v);
    return *this;
}

LinkWriter &LinkWriter::raw(const char *data, int size)
{
    m_bytes.append(data, size);
    return *this;
}

} // namespace devkora::link
