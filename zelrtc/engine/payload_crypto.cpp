#include "payload_crypto.h"

#include "zelrtc_config.h"

namespace zelrtc {

namespace {

constexpr uint32_t kDelta = 0x9e3779b9;
constexpr size_t kRtpHeader = 12;

inline uint32_t mx(uint32_t sum, uint32_t y, uint32_t z, uint32_t p, uint32_t e,
                   const uint32_t *k)
{
    return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^
           ((sum ^ y) + (k[(p & 3) ^ e] ^ z));
}

std::vector<uint8_t> transform(const uint8_t *packet, size_t len, const uint32_t key[4],
                               bool encrypt)
{
    if (len <= kRtpHeader)
        return std::vector<uint8_t>(packet, packet + len);
    std::vector<uint32_t> words = bytes_to_blocks(packet + kRtpHeader, len - kRtpHeader);
    if (encrypt)
        xxtea_encrypt(words.data(), (uint32_t)words.size(), key);
    else
        xxtea_decrypt(words.data(), (uint32_t)words.size(), key);
    return blocks_to_bytes(words, packet, kRtpHeader);
}

} // namespace

void xxtea_encrypt(uint32_t *v, uint32_t n, const uint32_t key[4])
{
    if (!v || n < 2)
        return;
    uint32_t rounds = 6 + 52 / n;
    uint32_t sum = 0;
    uint32_t z = v[n - 1];
    do {
        sum += kDelta;
        const uint32_t e = (sum >> 2) & 3;
        uint32_t p;
        for (p = 0; p < n - 1; ++p) {
            const uint32_t y = v[p + 1];
            z = v[p] += mx(sum, y, z, p, e, key);
        }
        const uint32_t y = v[0];
        z = v[n - 1] += mx(sum, y, z, p, e, key);
    } while (--rounds);
}

void xxtea_decrypt(uint32_t *v, uint32_t n, const uint32_t key[4])
{
    if (!v || n < 2)
        return;
    uint32_t rounds = 6 + 52 / n;
    uint32_t sum = rounds * kDelta;
    uint32_t y = v[0];
    do {
        const uint32_t e = (sum >> 2) & 3;
        uint32_t p;
        for (p = n - 1; p > 0; --p) {
            const uint32_t z = v[p - 1];
            y = v[p] -= mx(sum, y, z, p, e, key);
        }
        const uint32_t z = v[n - 1];
        y = v[0] -= mx(sum, y, z, p, e, key);
        sum -= kDelta;
    } while (--rounds);
}

std::vector<uint32_t> bytes_to_blocks(const uint8_t *data, size_t len)
{
    std::vector<uint32_t> words((len + 3) / 4, 0);
    for (size_t i = 0; i < len; ++i)
        words[i / 4] |= (uint32_t)data[i] << (8 * (i % 4));
    return words;
}

std::vector<uint8_t> blocks_to_bytes(const std::vector<uint32_t> &words, const uint8_t *prefix,
                                     size_t prefixLen)
{
    std::vector<uint8_t> out;
    out.reserve(prefixLen + words.size() * 4);
    if (prefix && prefixLen)
        out.insert(out.end(), prefix, prefix + prefixLen);
    for (uint32_t w : words)
        for (int b = 0; b < 4; ++b)
            out.push_back((uint8_t)(w >> (8 * b)));
    // The last word's trailing zero bytes are not carried.
    if (!words.empty()) {
        int drop = 0;
        const uint32_t last = words.back();
        for (int b = 3; b >= 0 && ((last >> (8 * b)) & 0xff) == 0; --b)
            ++drop;
        out.resize(out.size() - drop);
    }
    return out;
}

uint32_t fnv1a_hash(const uint8_t *data, size_t len)
{
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < len; ++i) {
        hash ^= (uint32_t)(int32_t)(int8_t)data[i];
        hash *= 16777619u;
    }
    return hash;
}

void MakePeerSessionKey(const std::string &firstId, const std::string &secondId, uint32_t key[4])
{
    Config::Instance()->GetMediaKeyConstant(key);
    key[2] = fnv1a_hash(reinterpret_cast<const uint8_t *>(firstId.data()), firstId.size());
    key[3] = fnv1a_hash(reinterpret_cast<const uint8_t *>(secondId.data()), secondId.size());
}

void MakeLiveSessionKey(const std::string &sessionText, uint16_t port, uint32_t key[4])
{
    Config::Instance()->GetMediaKeyConstant(key);
    key[2] = fnv1a_hash(reinterpret_cast<const uint8_t *>(sessionText.data()),
                        sessionText.size());
    key[3] = port;
}

std::vector<uint8_t> EncryptRtpPacket(const uint8_t *packet, size_t len, const uint32_t key[4])
{
    return transform(packet, len, key, true);
}

std::vector<uint8_t> DecryptRtpPacket(const uint8_t *packet, size_t len, const uint32_t key[4])
{
    return transform(packet, len, key, false);
}

} // namespace zelrtc
