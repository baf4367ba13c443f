#include "upgrade_file_header.h"

#include "fmw_header.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

void printLine(const char *line) { fputs(line, stdout); }

std::atomic<UpgradeHeaderLog> g_headerLog{printLine};

void headerLog(const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

void headerLog(const char *format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    g_headerLog.load()(line);
}

} // namespace

uint32_t calcCrc32(const unsigned char *data, int length) { return fmw_crc32(data, length); }

void setUpgradeHeaderLog(UpgradeHeaderLog log) { g_headerLog = log ? log : printLine; }

int checkUpgradeFileHeader(const unsigned char *buffer, unsigned int totalSize, unsigned int *size1,
                           unsigned int *size2, unsigned int *size3, unsigned char *header)
{
    unsigned int dummy[3];
    unsigned int *sizes[3] = {size1 ? size1 : &dummy[0], size2 ? size2 : &dummy[1], size3 ? size3 : &dummy[2]};
    for (unsigned int *s : sizes)
        *s = 0;
    if (!buffer)
        return -1;
    unsigned char copy[UPGRADE_HEADER_SIZE];
    memcpy(copy, buffer, UPGRADE_HEADER_SIZE);
    if (header)
        memcpy(header, buffer, UPGRADE_HEADER_SIZE);
    const uint32_t stored = fmw_le32(copy + 8);
    memset(copy + 8, 0, 4);
    if (calcCrc32(copy, int(UPGRADE_HEADER_SIZE)) != stored) {
        headerLog("crc error\n");
        return -1;
    }
    const uint32_t fileSize = fmw_le32(copy + 12);
    if (fileSize != totalSize)
        headerLog("size error(header->file_size = %d, total_size = %d\n", int(fileSize), int(totalSize));
    if (memcmp(copy, UPGRADE_HEADER_MAGIC, 8) != 0) {
        headerLog("magic number error\n");
        return -1;
    }
    static const unsigned kSizeAt[3] = {24, 292, 564};
    const uint32_t flags = fmw_le32(copy + 16);
    // summed wide, so section sizes cannot wrap around to the file size
    uint64_t sum = UPGRADE_HEADER_SIZE;
    for (int i = 0; i < 3; ++i)
        if (flags & (1u << i)) {
            *sizes[i] = fmw_le32(copy + kSizeAt[i]);
            sum += *sizes[i];
        }
    if (sum != fileSize) {
        headerLog("size error\n");
        return -1;
    }
    return 0;
}

std::string liteosIdentity(const std::string &identity)
{
    const size_t at = identity.find('_');
    if (at == std::string::npos || at == 0)
        return identity;
    std::string out = identity;
    out.insert(at, "_LITEOS");
    return out;
}

std::string cutIdentityText(const std::string &text)
{
    const size_t first = text.find('_');
    const size_t last = text.rfind('_');
    if (first == std::string::npos || last <= first)
        return text;
    return text.substr(first, last - first);
}

int matchUpgradeIdentity(const unsigned char *headerCopy, const std::string &identity,
                         const std::string &versionText)
{
    // the list ends at its NUL or at the end of the copy, whichever comes first
    const char *list = reinterpret_cast<const char *>(headerCopy + UPGRADE_HEADER_IDENTITY_OFFSET);
    const std::string names(list, strnlen(list, UPGRADE_HEADER_SIZE - UPGRADE_HEADER_IDENTITY_OFFSET));
    if (!identity.empty()) {
        const std::string second = liteosIdentity(identity);
        return names.find(identity) != std::string::npos || names.find(second) != std::string::npos ? 1 : 0;
    }
    if (names.empty())
        return 2;
    const size_t dash = versionText.find('-');
    const std::string prefix = dash == std::string::npos ? std::string() : versionText.substr(0, dash);
    if (prefix.size() > UPGRADE_MODEL_PREFIX_MAX)
        return 2;
    return names.find(prefix) != std::string::npos ? 1 : 2;
}

int matchNewIdentity(const std::string &tagText, const std::string &identity)
{
    if (tagText.empty() || identity.empty())
        return -7;
    const std::string third = liteosIdentity(identity);
    const std::string names = cutIdentityText(tagText);
    if (names.find(cutIdentityText(identity)) != std::string::npos ||
        names.find(cutIdentityText(third)) != std::string::npos)
        return 1;
    return -8;
}
