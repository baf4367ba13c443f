#pragma once
// The whole-file check of an upload: CRC-32 (zlib's, as in zip and PNG) of every byte in
// order, as 8 lower-case hex digits. Every frame is already authenticated by the sealed
// link (AES-GCM with a counter), so this only has to catch a piece lost, doubled or put at
// the wrong offset between file and file; a cryptographic digest cost a device about eight
// times as much processor for nothing more.

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace devkora::link {

// zlib's crc32 (same start value, same result), folded with carry-less multiplication where
// the processor has it (AVX-512 registers where it has VPCLMULQDQ): zlib's table code took a
// seventh of an upload's processor time.
uint32_t crc32(uint32_t crc, const char *data, size_t size);

class TransferDigest {
public:
    void add(const char *data, qint64 size) { m_crc = crc32(m_crc, data, size_t(size)); }
    void add(const QByteArray &bytes) { add(bytes.constData(), bytes.size()); }
    QByteArray hex() const { return QByteArray::number(qulonglong(m_crc), 16).rightJustified(8, '0'); }

    static QByteArray of(const QByteArray &bytes)
    {
        TransferDigest d;
        d.add(bytes);
        return d.hex();
    }

private:
    uint32_t m_crc = 0;
};

} // namespace devkora::link
