#pragma once
// The older "FIRMWARE" package header (1,556 bytes) and the identity rules by which a
// package is matched to a device: shared by the program's file checks and the device
// simulator's own check. No Qt; nothing is read past the buffers given.

#include <cstddef>
#include <cstdint>
#include <string>

#define UPGRADE_HEADER_SIZE 1556u
#define UPGRADE_HEADER_MAGIC "FIRMWARE88"   // its first eight characters are compared
#define UPGRADE_HEADER_IDENTITY_OFFSET 296u
// the model prefix of a version text is at most this long; a longer one matches nothing
#define UPGRADE_MODEL_PREFIX_MAX 31u

// CRC-32 (IEEE 802.3, as zlib) of a buffer; 0 for null data.
uint32_t calcCrc32(const unsigned char *data, int length);

// Checks the header at the start of buffer (at least 1,556 bytes) against the package's
// total size: 0 sound, -1 not. Fills the present sections' sizes and a 1,556-byte copy.
int checkUpgradeFileHeader(const unsigned char *buffer, unsigned int totalSize, unsigned int *size1,
                           unsigned int *size2, unsigned int *size3, unsigned char *header);

// Where checkUpgradeFileHeader's lines go; the default prints them on stdout.
using UpgradeHeaderLog = void (*)(const char *line);
void setUpgradeHeaderLog(UpgradeHeaderLog log);

// The identity text with "_LITEOS" before its first '_' (unchanged without one, or when
// the text starts with it).
std::string liteosIdentity(const std::string &identity);
// A text whose last '_' lies after its first becomes the part from its first '_' up to
// its last one (excluded); fewer than two '_': unchanged.
std::string cutIdentityText(const std::string &text);

// The identity list of a "FIRMWARE" header copy (searched only inside the copy) against a
// device: 1 match; 0 identity given but not named; 2 no identity, and the list is empty or
// lacks the model prefix of the version text (the part before its first '-'; an empty
// prefix matches any list, one longer than UPGRADE_MODEL_PREFIX_MAX nothing).
int matchUpgradeIdentity(const unsigned char *headerCopy, const std::string &identity,
                         const std::string &versionText);

// The tag 4 text of a "ZELFMW22" package against a device's identity, after the
// "_LITEOS" and cut rules: 1 match, -7 a text missing, -8 not named. The search stays a
// substring search, so CAM_X1 also matches a list that names only CAM_X12.
int matchNewIdentity(const std::string &tagText, const std::string &identity);
