#pragma once
// Little-endian field writer for link payloads.

#include <QByteArray>

#include <cstdint>

namespace devkora::link {

class LinkWriter {
public:
    LinkWriter &u8(uint8_t v);
    LinkWriter &u16(uint16_t v);
    LinkWriter &u32(uint32_t v);
    LinkWriter &i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
    LinkWriter &u64(uint64_t v);
    LinkWriter &i64(int64_t v) { return u64(static_cast<uint64_t>(v)); }
    LinkWriter &f64(double v);
    // u32 length then the bytes
    LinkWriter &blob(const QByteArray &v);
    // a flag byte then, when present, the blob: tells null apart from ""
    LinkWriter &optBlob(const QByteArray &v, bool present);
    LinkWriter &raw(const char *data, int size);

    const QByteArray &bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

} // namespace devkora::link
