#pragma once
// Bounds-checked little-endian field reader for link payloads. A read past the end
// sets the failed flag and yields zero values; callers check ok() once at the end.

#include <QByteArray>

#include <cstdint>

namespace devkora::link {

class LinkReader {
public:
    explicit LinkReader(const QByteArray &bytes) : m_bytes(bytes) {}

    uint8_t u8();
    uint16_t u16();
    uint32_t u32();
    int32_t i32() { return static_cast<int32_t>(u32()); }
    uint64_t u64();
    int64_t i64() { return static_cast<int64_t>(u64()); }
    double f64();
    QByteArray blob();
    // the flag byte of LinkWriter::optBlob; present tells null apart from ""
    QByteArray optBlob(bool *present);
    QByteArray raw(int size);
    QByteArray rest();

    bool ok() const { return !m_failed; }
    int remaining() const { return m_bytes.size() - m_pos; }

private:
    bool need(int n);

    const QByteArray &m_bytes;
    int m_pos = 0;
    bool m_failed = false;
};

} // namespace devkora::link
