#pragma once
// Media payload encryption: XXTEA over little-endian 32-bit words, and the FNV-1a hash
// from which session keys are made. The 12-byte RTP header stays readable.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zelrtc {

void xxtea_encrypt(uint32_t *v, uint32_t n, const uint32_t key[4]);
void xxtea_decrypt(uint32_t *v, uint32_t n, const uint32_t key[4]);
std::vector<uint32_t> bytes_to_blocks(const uint8_t *data, size_t len);
std::vector<uint8_t> blocks_to_bytes(const std::vector<uint32_t> &words, const uint8_t *prefix,
                                     size_t prefixLen);
uint32_t fnv1a_hash(const uint8_t *data, size_t len);

// Session keys: words 0 and 1 are the configured media key constant (shared by every
// peer); words 2 and 3 come from the session.
void MakePeerSessionKey(const std::string &firstId, const std::string &secondId,
                        uint32_t key[4]);
void MakeLiveSessionKey(const std::string &sessionText, uint16_t port, uint32_t key[4]);

// Whole RTP packets: the payload after the 12-byte header is replaced by its encrypted
// (or decrypted) form. Packets of 12 bytes or less are returned unchanged.
std::vector<uint8_t> EncryptRtpPacket(const uint8_t *packet, size_t len, const uint32_t key[4]);
std::vector<uint8_t> DecryptRtpPacket(const uint8_t *packet, size_t len, const uint32_t key[4]);

} // namespace zelrtc
