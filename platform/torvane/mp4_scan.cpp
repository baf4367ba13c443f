#include "mp4_scan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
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
                // a run whose per-sample fields do not fit in the box is not one we wrote
                const uint32_t flags = be32(b) & 0xFFFFFF;
                const int64_t fields = 8 + (flags & 0x1 ? 4 : 0) + (flags & 0x4 ? 4 : 0);
                const int64_t perSample = 4 * __builtin_popcount(flags & 0xF00);
                if (fields > l || int64_t(be32(b + 4)) * perSample > l - fields)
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

namespace {

// moov, moof and mfra are read whole to be checked; a larger one is not a recording's
constexpr int64_t kMaxCheckedBox = 64 * 1024 * 1024;

// The demuxer's fragment index: one entry per distinct offset of a moof or of a segment
// index reference, kept sorted in one array, each entry holding a record per track. A new
// offset is inserted with a move of every entry above it, and a fragment run's samples are
// placed by a scan of the entries above its moof; both are counted here in the order the
// demuxer meets them (file order: it reads every top-level box of a seekable fragmented file
// while it opens it).
struct FragmentIndex {
    std::vector<int64_t> offsets;   // sorted, as the demuxer's
    int64_t work = 0;               // entries moved by insertions and passed over by scans

    // entries above the offset once it is in; whether it was new
    bool insert(int64_t offset, int64_t *above)
    {
        const auto at = std::lower_bound(offsets.begin(), offsets.end(), offset);
        const bool added = at == offsets.end() || *at != offset;
        const auto it = added ? offsets.insert(at, offset) : at;
        *above = int64_t(offsets.end() - it) - 1;
        return added;
    }
};

struct BoundsCheck {
    int64_t fileSize = 0;
    int64_t samples = 0;   // claimed by every track's sample table and fragment run
    // the demuxer's index entries: a track's samples once per edit (each edit may repeat the
    // whole track), fragment runs once
    int64_t indexEntries = 0;
    int tracks = 0;
    struct Track {
        int64_t samples = 0;
        int64_t edits = 0;
        // times in the media's time scale, to keep its samples' times inside the track
        uint32_t timescale = 0;
        uint64_t duration = 0;     // of its samples (stts)
        int64_t maxShift = 0;      // largest composition offset either way (ctts)
        int64_t maxEditTime = -1;  // latest media time an edit starts at (elst)
    };
    Track *track = nullptr;   // the trak being walked
    FragmentIndex fragments;
    int64_t moofOffset = -1;  // file offset of the moof being walked
    int trackDefaults = 0;    // trex boxes
    // the top-level box body in memory and its file offset, to place nested boxes in the file
    const uint8_t *body = nullptr;
    int64_t bodyOffset = 0;
    std::string why;

    int64_t fileOffset(const uint8_t *p) const { return bodyOffset + (p - body); }

    bool fail(const char *format, ...) __attribute__((format(printf, 2, 3)))
    {
        char text[200];
        va_list args;
        va_start(args, format);
        vsnprintf(text, sizeof text, format, args);
        va_end(args);
        why = text;
        return false;
    }

    static std::string name(const uint8_t *t)
    {
        std::string n(reinterpret_cast<const char *>(t), 4);
        for (char &c : n)
            if (c < 0x20 || c > 0x7E)
                c = '?';
        return n;
    }

    // count entries of entrySize bytes from byte at of the box body
    bool table(const uint8_t *type, int64_t len, int64_t at, uint64_t count, int64_t entrySize)
    {
        if (at > len || (entrySize > 0 && count > uint64_t((len - at) / entrySize)))
            return fail("%s claims %llu entries in %lld bytes", name(type).c_str(),
                        static_cast<unsigned long long>(count), static_cast<long long>(len));
        return true;
    }

    bool addSamples(const uint8_t *type, uint64_t count)
    {
        samples += int64_t(std::min<uint64_t>(count, uint64_t(INT64_MAX / 2)));
        if (samples > fileSize)
            return fail("%s brings the samples claimed to %lld in a file of %lld bytes", name(type).c_str(),
                        static_cast<long long>(samples), static_cast<long long>(fileSize));
        if (track)
            track->samples += int64_t(count);   // at most the file size: checked above
        else
            return addIndexEntries(type, int64_t(count));
        return true;
    }

    bool addIndexEntries(const uint8_t *type, int64_t count)
    {
        indexEntries += count;
        if (indexEntries > kMp4MaxIndexEntries)
            return fail("%s brings the index entries of the tracks to %lld, more than %lld", name(type).c_str(),
                        static_cast<long long>(indexEntries), static_cast<long long>(kMp4MaxIndexEntries));
        return true;
    }

    // One offset of the demuxer's fragment index: a new one costs a record per track (at least
    // one: a moof before the moov still gets its entry) and moves the entries above it.
    bool fragmentEntry(const uint8_t *type, int64_t offset)
    {
        int64_t above;
        if (!fragments.insert(offset, &above))
            return true;
        if (!addIndexEntries(type, std::max(1, tracks)))
            return false;
        return fragmentWork(type, above);
    }

    bool fragmentWork(const uint8_t *type, int64_t entries)
    {
        fragments.work += entries;
        if (fragments.work > kMp4MaxFragmentIndexWork)
            return fail("%s brings the fragment index entries moved or passed over to %lld, more than %lld",
                        name(type).c_str(), static_cast<long long>(fragments.work),
                        static_cast<long long>(kMp4MaxFragmentIndexWork));
        return true;
    }

    // a track is walked whole: its samples times its edits join the file's index entries
    bool trak(const uint8_t *type, const uint8_t *b, int64_t len, int depth)
    {
        if (track)
            return fail("a trak inside a trak");
        if (++tracks > kMp4MaxTracks)
            return fail("more than %d tracks", kMp4MaxTracks);
        Track t;
        track = &t;
        const bool ok = children(type, b, len, depth);
        track = nullptr;
        if (!ok)
            return false;
        // A picture shown, or an edit started, past the end of the samples by more than a
        // second is no recording's: the demuxer would put the play position there.
        if (t.timescale && t.duration) {
            const uint64_t inside = t.duration + t.timescale;
            if (uint64_t(t.maxShift) > inside)
                return fail("ctts shifts a sample by %lld in trak %d of %llu (time scale %u)",
                            static_cast<long long>(t.maxShift), tracks, static_cast<unsigned long long>(t.duration),
                            t.timescale);
            if (t.maxEditTime >= 0 && uint64_t(t.maxEditTime) > inside)
                return fail("elst starts at media time %lld in trak %d of %llu (time scale %u)",
                            static_cast<long long>(t.maxEditTime), tracks,
                            static_cast<unsigned long long>(t.duration), t.timescale);
        }
        const unsigned __int128 entries = static_cast<unsigned __int128>(t.samples) * uint64_t(std::max<int64_t>(1, t.edits));
        const unsigned __int128 total = entries + uint64_t(indexEntries);
        if (total > uint64_t(kMp4MaxIndexEntries))
            return fail("trak %d of %lld samples and %lld edits brings the index entries of the tracks to %llu, "
                        "more than %lld", tracks, static_cast<long long>(t.samples), static_cast<long long>(t.edits),
                        static_cast<unsigned long long>(std::min<unsigned __int128>(total, UINT64_MAX)),
                        static_cast<long long>(kMp4MaxIndexEntries));
        indexEntries = int64_t(total);
        return true;
    }

    static bool isTable(const uint8_t *type)
    {
        static const char *const tables[] = {"stts", "ctts", "stsc", "stsz", "stz2", "stco", "co64", "stss", "stps",
                                             "elst", "sbgp", "trun", "tfra", "sidx", "stsd", "dref", "saiz", "saio"};
        for (const char *t : tables)
            if (isType(type, t))
                return true;
        return false;
    }

    // whether n bytes are exactly a run of boxes with printable types
    static bool boxList(const uint8_t *p, int64_t n)
    {
        return n >= 8 && eachChild(p, n, [](const uint8_t *type, const uint8_t *, int64_t) { return printable(type); });
    }

    // one leaf box; the body is whole in memory
    bool leaf(const uint8_t *type, const uint8_t *b, int64_t len)
    {
        const auto is = [&](const char *n) { return isType(type, n); };
        if (is("mdhd") && track && len >= 24)
            track->timescale = be32(b + (b[0] == 1 ? 20 : 12));
        if (!isTable(type))
            return true;
        if (len < 8)
            return fail("%s of %lld bytes is too short", name(type).c_str(), static_cast<long long>(len));
        const uint8_t version = b[0];
        const uint32_t flags = be32(b) & 0xFFFFFF;
        const uint32_t count = be32(b + 4);
        if (is("stts")) {
            if (!table(type, len, 8, count, 8))
                return false;
            uint64_t total = 0;
            unsigned __int128 duration = 0;   // 2^32 entries of less than 2^64 each
            for (uint32_t i = 0; i < count; ++i) {
                const uint64_t n = be32(b + 8 + 8 * int64_t(i));
                total += n;
                duration += n * be32(b + 12 + 8 * int64_t(i));
            }
            if (total > uint64_t(fileSize))
                return fail("stts times %llu samples in a file of %lld bytes", static_cast<unsigned long long>(total),
                            static_cast<long long>(fileSize));
            if (track)
                track->duration = uint64_t(std::min<unsigned __int128>(duration + track->duration, UINT64_MAX / 2));
            return true;
        }
        if (is("ctts")) {
            if (!table(type, len, 8, count, 8))
                return false;
            // the demuxer takes the offset as signed whatever the version
            for (uint32_t i = 0; track && i < count; ++i) {
                const int64_t shift = int32_t(be32(b + 12 + 8 * int64_t(i)));
                track->maxShift = std::max(track->maxShift, shift < 0 ? -shift : shift);
            }
            return true;
        }
        if (is("stsc"))
            return table(type, len, 8, count, 12);
        if (is("stco") || is("stss") || is("stps"))
            return table(type, len, 8, count, 4);
        if (is("co64"))
            return table(type, len, 8, count, 8);
        if (is("stsd"))
            return table(type, len, 8, count, 8);
        if (is("dref"))
            return table(type, len, 8, count, 12);
        if (is("elst")) {
            const int64_t entry = version == 1 ? 20 : 12;
            if (!table(type, len, 8, count, entry))
                return false;
            if (!track)
                return true;
            track->edits += count;
            for (uint32_t i = 0; i < count; ++i) {
                const uint8_t *e = b + 8 + entry * int64_t(i);
                const int64_t time = version == 1 ? int64_t(be64(e + 8)) : int32_t(be32(e + 4));
                track->maxEditTime = std::max(track->maxEditTime, time);   // -1: an empty edit
            }
            return true;
        }
        if (is("stsz")) {
            if (len < 12)
                return fail("stsz of %lld bytes is too short", static_cast<long long>(len));
            const uint32_t size = count;   // the constant size comes first here
            const uint32_t samples = be32(b + 8);
            if (size == 0 && !table(type, len, 12, samples, 4))
                return false;
            if (size != 0 && uint64_t(samples) * size > uint64_t(fileSize))
                return fail("stsz claims %u samples of %u bytes in a file of %lld bytes", samples, size,
                            static_cast<long long>(fileSize));
            return addSamples(type, samples);
        }
        if (is("stz2")) {
            if (len < 12)
                return fail("stz2 of %lld bytes is too short", static_cast<long long>(len));
            const uint32_t samples = be32(b + 8);
            const int bits = b[7];
            if (bits != 4 && bits != 8 && bits != 16)
                return fail("stz2 has a field size of %d bits", bits);
            if (uint64_t(samples) * bits > uint64_t(len - 12) * 8)
                return fail("stz2 claims %u entries in %lld bytes", samples, static_cast<long long>(len));
            return addSamples(type, samples);
        }
        if (is("sbgp")) {
            const int64_t at = version == 1 ? 12 : 8;
            if (len < at + 4)
                return fail("sbgp of %lld bytes is too short", static_cast<long long>(len));
            return table(type, len, at + 4, be32(b + at), 8);
        }
        if (is("trun")) {
            const int64_t at = 8 + (flags & 0x1 ? 4 : 0) + (flags & 0x4 ? 4 : 0);
            if (!table(type, len, at, count, 4 * __builtin_popcount(flags & 0xF00)))
                return false;
            // the demuxer looks for where the run's samples go through every fragment index
            // entry above its moof
            if (moofOffset >= 0) {
                const auto above = fragments.offsets.end() -
                                   std::upper_bound(fragments.offsets.begin(), fragments.offsets.end(), moofOffset);
                if (!fragmentWork(type, int64_t(above)))
                    return false;
            }
            return addSamples(type, count);
        }
        if (is("tfra")) {
            if (len < 16)
                return fail("tfra of %lld bytes is too short", static_cast<long long>(len));
            const uint32_t sizes = be32(b + 8);
            const int64_t entry = (version == 1 ? 16 : 8) + ((sizes >> 4) & 3) + ((sizes >> 2) & 3) + (sizes & 3) + 3;
            if (!table(type, len, 16, be32(b + 12), entry))
                return false;
            // A recording's length is read with the mfra (use_mfra_for): the demuxer then puts
            // every entry's moof offset into its fragment index as it meets it, so they are
            // placed like the segment index's references (ours name the moofs again: free).
            const uint32_t count = be32(b + 12);
            for (uint32_t i = 0; i < count; ++i) {
                const uint8_t *e = b + 16 + entry * int64_t(i);
                const int64_t offset = version == 1 ? int64_t(be64(e + 8)) : int64_t(be32(e + 4));
                if (!fragmentEntry(type, offset))
                    return false;
            }
            return true;
        }
        if (is("sidx")) {
            const int64_t at = version == 0 ? 20 : 28;
            if (len < at + 4)
                return fail("sidx of %lld bytes is too short", static_cast<long long>(len));
            const uint32_t refs = uint32_t(b[at + 2]) << 8 | b[at + 3];
            if (!table(type, len, at + 4, refs, 12))
                return false;
            // Every reference is an entry of the fragment index at the offset it names: from
            // the end of the box, moved by the first offset (signed when 64 bits, as the
            // demuxer reads it), then by each reference's size.
            uint64_t offset = uint64_t(fileOffset(b + len)) +
                              (version == 0 ? uint64_t(be32(b + 16)) : be64(b + 20));
            for (uint32_t i = 0; i < refs; ++i) {
                if (!fragmentEntry(type, int64_t(offset)))
                    return false;
                offset += be32(b + at + 4 + 12 * int64_t(i)) & 0x7FFFFFFF;
            }
            return true;
        }
        if (is("saiz")) {
            const int64_t at = flags & 1 ? 12 : 4;
            if (len < at + 5)
                return fail("saiz of %lld bytes is too short", static_cast<long long>(len));
            return b[at] != 0 || table(type, len, at + 5, be32(b + at + 1), 1);
        }
        // saio
        const int64_t at = flags & 1 ? 12 : 4;
        if (len < at + 4)
            return fail("saio of %lld bytes is too short", static_cast<long long>(len));
        return table(type, len, at + 4, be32(b + at), version == 0 ? 4 : 8);
    }

    // the children of a box body, each inside it; containers are walked down
    bool children(const uint8_t *parent, const uint8_t *p, int64_t n, int depth)
    {
        if (depth > 16)
            return fail("boxes nested deeper than 16 levels");
        int64_t pos = 0;
        while (pos + 8 <= n) {
            uint64_t size = be32(p + pos);
            int64_t header = 8;
            if (size == 1) {
                if (pos + 16 > n)
                    return fail("a box in %s is cut short", name(parent).c_str());
                size = be64(p + pos + 8);
                header = 16;
            } else if (size == 0) {
                size = uint64_t(n - pos);
            }
            const uint8_t *type = p + pos + 4;
            if (size < uint64_t(header) || size > uint64_t(n - pos))
                return fail("%s of %llu bytes does not fit in its %s (%lld bytes left)", name(type).c_str(),
                            static_cast<unsigned long long>(size), name(parent).c_str(),
                            static_cast<long long>(n - pos));
            if (!box(type, p + pos + header, int64_t(size) - header, depth + 1))
                return false;
            pos += int64_t(size);
        }
        return true;
    }

    bool box(const uint8_t *type, const uint8_t *b, int64_t len, int depth)
    {
        if (isType(type, "trak"))
            return trak(type, b, len, depth);
        // the demuxer looks a fragment's track defaults up among all of them for each traf
        if (isType(type, "trex") && ++trackDefaults > kMp4MaxTracks)
            return fail("more than %d trex", kMp4MaxTracks);
        if (isType(type, "moof")) {
            // its entry is where the demuxer takes the box to start (8 bytes before its body),
            // placed before its runs are read
            const int64_t at = fileOffset(b) - 8;
            if (!fragmentEntry(type, at))
                return false;
            const int64_t outer = moofOffset;
            moofOffset = at;
            const bool ok = children(type, b, len, depth);
            moofOffset = outer;
            return ok;
        }
        static const char *const containers[] = {"moov", "mdia", "minf", "stbl", "edts", "dinf",
                                                 "mvex", "traf", "mfra"};
        for (const char *c : containers)
            if (isType(type, c))
                return children(type, b, len, depth);
        if (!leaf(type, b, len))
            return false;
        if (isType(type, "stsd") || isType(type, "dref"))
            return children(type, b + 8, len - 8, depth);
        // a visual sample entry holds its decoder configuration after 78 bytes of fields
        static const char *const visual[] = {"avc1", "avc3", "hvc1", "hev1", "encv"};
        for (const char *v : visual)
            if (isType(type, v))
                return len < 78 ? fail("%s of %lld bytes is too short", name(type).c_str(), static_cast<long long>(len))
                                : children(type, b + 78, len - 78, depth);
        // tables were checked above; free space is never read
        if (isTable(type) || isType(type, "free") || isType(type, "skip"))
            return true;
        // The demuxer takes the tables it knows wherever its parsing descends (a trak's udta
        // or tref, a sample entry's extensions) for the track it is in: whatever body parses
        // as boxes, after a full box's header or a sample entry's fields, is walked as such.
        for (const int64_t at : {0, 4, 8, 28, 44, 64})
            if (len > at && boxList(b + at, len - at))
                return children(type, b + at, len - at, depth);
        return true;
    }
};

} // namespace

bool checkMp4Bounds(const std::string &path, std::string *why)
{
    BoundsCheck c;
    const auto done = [&](bool ok) {
        if (!ok && why)
            *why = c.why;
        return ok;
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return done(c.fail("cannot be opened: %s", strerror(errno)));
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return done(c.fail("is not a regular file"));
    }
    c.fileSize = st.st_size;
    int64_t pos = 0;
    bool ok = true;
    std::vector<uint8_t> body;
    while (ok && pos + 8 <= c.fileSize) {
        uint8_t h[16];
        if (!readAt(fd, pos, h, 8)) {
            ok = c.fail("cannot be read at %lld", static_cast<long long>(pos));
            break;
        }
        uint64_t size = be32(h);
        int64_t header = 8;
        if (size == 1) {
            if (pos + 16 > c.fileSize || !readAt(fd, pos + 8, h + 8, 8)) {
                ok = c.fail("the last box header is cut short");
                break;
            }
            size = be64(h + 8);
            header = 16;
        } else if (size == 0) {
            size = uint64_t(c.fileSize - pos);
        }
        const uint8_t *type = h + 4;
        if (size < uint64_t(header)) {
            ok = c.fail("a box of %llu bytes at %lld", static_cast<unsigned long long>(size), static_cast<long long>(pos));
            break;
        }
        if (size > uint64_t(c.fileSize - pos)) {
            // a recording cut short inside its media data still plays up to the cut
            if (isType(type, "mdat"))
                break;
            ok = c.fail("%s of %llu bytes at %lld runs past the end of the file (%lld bytes)",
                        BoundsCheck::name(type).c_str(), static_cast<unsigned long long>(size),
                        static_cast<long long>(pos), static_cast<long long>(c.fileSize));
            break;
        }
        const int64_t len = int64_t(size) - header;
        if (isType(type, "moov") || isType(type, "moof") || isType(type, "mfra") || isType(type, "sidx")) {
            if (len > kMaxCheckedBox) {
                ok = c.fail("%s of %lld bytes is larger than a recording's", BoundsCheck::name(type).c_str(),
                            static_cast<long long>(len));
                break;
            }
            body.resize(size_t(len));
            if (!readAt(fd, pos + header, body.data(), len)) {
                ok = c.fail("cannot be read at %lld", static_cast<long long>(pos));
                break;
            }
            c.body = body.data();
            c.bodyOffset = pos + header;
            ok = c.box(type, body.data(), len, 0);
        }
        pos += int64_t(size);
    }
    ::close(fd);
    return done(ok);
}
