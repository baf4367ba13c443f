#include "link_reader.h"

#include <cstring>

namespace devkora::link {

bool LinkReader::need(int n)
{
    if (m_failed || n < 0 || remaining() < n) {
        m_failed = true;
        return false;
    }
    return true;
}

uint8_t LinkReader::u8()
{
    if (!need(1))
        return 0;
    return static_cast<uint8_t>(m_bytes[m_pos++]);
}

uint16_t LinkReader::u16()
{
    if (!need(2))
        return 0;
    const auto *p = reinterpret_cast<const uint8_t *>(m_bytes.constData() + m_pos);
    m_pos += 2;
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t LinkReader::u32()
{
    if (!need(4))
        return 0;
    const auto *p = reinterpret_cast<const uint8_t *>(m_bytes.constData() + m_pos);
    m_pos += 4;
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

uint64_t LinkReader::u64()
{
    const uint64_t lo = u32();
    const uint64_t hi = u32();
    return lo | (hi << 32);
}

double LinkReader::f64()
{
    const uint64_t bits = u64();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

QByteArray LinkReader::blob()
{
    const uint32_t n = u32();
    if (n > static_cast<uint32_t>(remaining())) {
        m_failed = true;
        return {};
    }
    return raw(static_cast<int>(n));
}

QByteArray LinkReader::optBlob(bool *present)
{
    const uint8_t flag = u8();
    if (flag > 1)
        m_failed = true;
    *present = ok() && flag == 1;
    return *present ? blob() : QByteArray();
}

QByteArray LinkReader::raw(int size)
{
    if (!need(size))
        return {};
    QByteArray out = m_bytes.mid(m_pos, size);
    m_pos += size;
    return out;
}

QByteArray LinkReader::rest()
{
    return raw(remaining());
}

} // namespace devkora::link
