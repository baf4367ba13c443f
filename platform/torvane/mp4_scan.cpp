#include "mp4_scan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace {

// moov and moof are read whole; ours are a few KiB, a larger one is not ours
constexpr int64_t kMaxMetaBox = 16 * 1024 * 1024;

uint32_t be32(const uint8_t *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint64_t be64(const uint8_t *p) { return uint64_t(be32(p)) << 32 | be32(p + 4); }

bool isType(const uint8_t *t, const char *name) { return memcmp(t, name, 4) == 0; }

// The child boxes of a buffer; stops at the first child that does not fit.
template <typename F>
bool eachChild(const uint8_t *p, int64_t n, F &&f)
{
    int64_t pos = 0;
    while (pos + 8 <= n) {
        uint64_t size = be32(p + pos);
        int64_t header = 8;
        if (size == 1) {
            if (pos + 16 > n)
                return false;
            size = be64(p + pos + 8);
            header = 16;
        } else if (size == 0) {
            size = uint64_t(n - pos);
        }
        if (size < uint64_t(header) || size > uint64_t(n - pos))
            return false;
        if (!f(p + pos + 4, p + pos + header, int64_t(size) - header))
            return false;
        pos += int64_t(size);
    }
    return pos == n;
}

// track id of the video track, 0 when none
uint32_t videoTrackId(const uint8_t *moov, int64_t n)
{
    uint32_t found = 0;
    eachChild(moov, n, [&](const uint8_t *type, const uint8_t *body, int64_t len) {
        if (!isType(type, "trak"))
            return true;
        uint32_t id = 0;
        bool video = false;
        eachChild(body, len, [&](const uint8_t *t, const uint8_t *b, int64_t l) {
            if (isType(t, "tkhd") && l >= 4) {
                const int64_t at = b[0] == 1 ? 20 : 12;
                if (l >= at + 4)
                    id = be32(b + at);
            } else if (isType(t, "mdia")) {
                eachChild(b, l, [&](const uint8_t *t2, const uint8_t *b2, int64_t l2) {
                    if (isType(t2, "hdlr") && l2 >= 12 && isType(b2 + 8, "vide"))
                        video = true;
                    return true;
                });
            }
            return true;
        });
        if (video && id && !found)
            found = id;
        return true;
    });
    return found;
}

// samples of the given track in a moof, with the total of their sizes when stated; -1 when
// the moof does not parse
int64_t trackSamples(const uint8_t *moof, int64_t n, uint32_t track)
{
    int64_t samples = 0;
    const bool parsed = eachChild(moof, n, [&](const uint8_t *type, const uint8_t *body, int64_t len) {
        if (!isType(type, "traf"))
            return true;
        uint32_t id = 0;
        int64_t count = 0;
        const bool ok = eachChild(body, len, [&](const uint8_t *t, const uint8_t *b, int64_t l) {
            if (isType(t, "tfhd")) {
                if (l < 8)
                    return false;
                id = be32(b + 4);
            } else if (isType(t, "trun")) {
                if (l < 8)
                    return false;
                count += be32(b + 4);
            }
            return true;
        });
        if (!ok)
            return false;
        if (id == track)
            samples += count;
        return true;
    });
    return parsed ? samples : -1;
}

bool readAt(int fd, int64_t pos, void *buf, int64_t n)
{
    auto *p = static_cast<uint8_t *>(buf);
    while (n > 0) {
        const ssize_t r = ::pread(fd, p, size_t(n), off_t(pos));
        if (r <= 0)
            return false;
        p += r;
        pos += r;
        n -= r;
    }
    return true;
}

bool printable(const uint8_t *t)
{
    for (int i = 0; i < 4; ++i)
        if (t[i] < 0x20 || t[i] > 0x7E)
            return false;
    return true;
}

} // namespace

Mp4Scan scanMp4(const std::string &path)
{
    Mp4Scan s;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return s;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        ::close(fd);
        return s;
    }
    s.ok = true;
    s.fileSize = st.st_size;
    bool sawFtyp = false;
    uint32_t track = 0;
    int64_t pendingSamples = -1;   // video samples of a moof waiting for its mdat
    int64_t pos = 0;
    std::vector<uint8_t> meta;
    while (pos + 8 <= s.fileSize) {
        uint8_t h[16];
        if (!readAt(fd, pos, h, 8))
            break;
        uint64_t size = be32(h);
        int64_t header = 8;
        if (size == 1) {
            if (pos + 16 > s.fileSize || !readAt(fd, pos + 8, h + 8, 8))
                break;
            size = be64(h + 8);
            header = 16;
        }
        const uint8_t *type = h + 4;
        // a size of 0 (to the end) is never written by a fragmenting muxer: not whole
        if (size < uint64_t(header) || size > uint64_t(s.fileSize - pos) || !printable(type))
            break;
        const int64_t end = pos + int64_t(size);
        if (!sawFtyp) {
            if (!isType(type, "ftyp"))
                break;
            sawFtyp = true;
        } else if (isType(type, "moov") || isType(type, "moof")) {
            const bool moov = isType(type, "moov");
            if (moov == (s.headerEnd != 0) || pendingSamples >= 0)
                break;   // a second moov, a moof before the moov, or a moof without its mdat
            const int64_t len = int64_t(size) - header;
            if (len > kMaxMetaBox)
                break;
            meta.resize(size_t(len));
            if (!readAt(fd, pos + header, meta.data(), len))
                break;
            if (moov) {
                track = videoTrackId(meta.data(), len);
                if (!track)
                    break;
                s.headerEnd = end;
                s.wholeEnd = end;
            } else {
                pendingSamples = trackSamples(meta.data(), len, track);
                if (pendingSamples < 0)
                    break;
            }
        } else if (isType(type, "mdat")) {
            if (pendingSamples < 0)
                break;   // media without its index
            ++s.fragments;
            if (pendingSamples > 0)
                ++s.videoFragments;
            pendingSamples = -1;
            s.wholeEnd = end;
        } else if (isType(type, "mfra")) {
            if (s.headerEnd == 0 || pendingSamples >= 0)
                break;
            s.closed = true;
            s.wholeEnd = end;
        } else if (s.headerEnd == 0 || pendingSamples >= 0) {
            if (!isType(type, "free") && !isType(type, "skip") && !isType(type, "uuid"))
                break;
        } else if (!isType(type, "free") && !isType(type, "skip") && !isType(type, "styp") &&
                   !isType(type, "sidx") && !isType(type, "uuid")) {
            break;   // not a box a fragmented file holds between fragments: a foreign tail
        }
        pos = end;
    }
    ::close(fd);
    return s;
}

bool cutMp4ToWhole(const std::string &path, Mp4Scan *out)
{
    const Mp4Scan s = scanMp4(path);
    if (out)
        *out = s;
    if (!s.ok || s.videoFragments == 0)
        return false;
    if (s.wholeEnd == s.fileSize)
        return true;
    return ::truncate(path.c_str(), off_t(s.wholeEnd)) == 0;
}
