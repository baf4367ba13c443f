#include "mp4_scan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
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

// What the top-level walk reads at a time: box headers come from it, and small boxes whole.
// A read after a skip (over a fragment's media) is a page; reads that follow each other (boxes
// side by side) double up to the window.
constexpr int64_t kReadWindow = 256 * 1024;
constexpr int64_t kFirstRead = 4096;
// the deadline is asked every this many top-level boxes
constexpr int kBoxesBetweenClockReads = 4096;

uint64_t addSaturated(uint64_t a, uint64_t b) { return a > UINT64_MAX / 4 - std::min(b, UINT64_MAX / 4) ? UINT64_MAX / 4 : a + b; }

// A file read through a window: the top-level walk asks for a box header at a time, and
// reading each with a call of its own cost more than the rest of the check (10 million
// empty boxes: 9 s). Only what is near the boxes is read: a recording's media is skipped.
class WindowReader {
public:
    WindowReader(int fd, int64_t size) : m_fd(fd), m_size(size) {}

    // n bytes at pos (n <= kReadWindow), nullptr when they cannot be read
    const uint8_t *at(int64_t pos, int64_t n)
    {
        const int64_t end = m_start + int64_t(m_buffer.size());
        if (pos < m_start || pos + n > end) {
            const bool next = !m_buffer.empty() && pos >= m_start && pos <= end;
            m_read = next ? std::min(kReadWindow, 2 * m_read) : kFirstRead;
            // from the page the bytes start in: a read of a page touches one
            const int64_t start = pos - pos % kFirstRead;
            const int64_t want = std::min(std::max(m_read, pos + n - start), m_size - start);
            if (want < pos + n - start)
                return nullptr;
            m_buffer.resize(size_t(want));
            if (!readAt(m_fd, start, m_buffer.data(), want))
                return nullptr;
            m_start = start;
        }
        return m_buffer.data() + (pos - m_start);
    }

private:
    int m_fd;
    int64_t m_size;
    int64_t m_start = 0;
    int64_t m_read = kFirstRead;
    std::vector<uint8_t> m_buffer;
};

} // namespace

Mp4Scan scanMp4(const std::string &path, std::chrono::steady_clock::time_point deadline,
                const std::function<bool()> &stop)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return Mp4Scan();
    const Mp4Scan s = scanMp4File(fd, deadline, stop);
    ::close(fd);
    return s;
}

namespace {

// The top-level walk of a file, box by box, to the first box a fragmented recording does not
// hold there (or a bound): what scanMp4File reports, and what a recovery walks on from past
// each stretch it cannot read.
struct BoxWalk {
    BoxWalk(int fd, Mp4Scan &scan, std::chrono::steady_clock::time_point deadline, const std::function<bool()> &stop)
        : fd(fd), s(scan), in(fd, scan.fileSize), deadline(deadline), stop(stop)
    {
    }

    bool expired() const { return (stop && stop()) || std::chrono::steady_clock::now() >= deadline; }

    void run()
    {
        while (pos + 8 <= s.fileSize) {
            // a file of tiny boxes is walked no further than the box check would read it
            if (s.boxes >= kMp4MaxBoxes) {
                s.tooManyBoxes = true;
                break;
            }
            if (++s.boxes % kBoxesBetweenClockReads == 0 && expired()) {
                s.timedOut = true;
                break;
            }
            uint8_t h[16];
            const uint8_t *at = in.at(pos, std::min<int64_t>(16, s.fileSize - pos));
            if (!at)
                break;
            memcpy(h, at, size_t(std::min<int64_t>(16, s.fileSize - pos)));
            uint64_t size = be32(h);
            int64_t header = 8;
            if (size == 1) {
                if (pos + 16 > s.fileSize)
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
                if (expired()) {
                    s.timedOut = true;
                    break;
                }
                const uint8_t *body = nullptr;
                if (len <= kReadWindow) {
                    body = in.at(pos + header, len);
                } else {
                    meta.resize(size_t(len));
                    body = readAt(fd, pos + header, meta.data(), len) ? meta.data() : nullptr;
                }
                if (!body)
                    break;
                if (moov) {
                    track = videoTrackId(body, len);
                    if (!track)
                        break;
                    s.headerEnd = end;
                    s.wholeEnd = end;
                } else {
                    pendingSamples = trackSamples(body, len, track);
                    pendingAt = pos;
                    if (pendingSamples < 0)
                        break;
                }
            } else if (isType(type, "mdat")) {
                if (pendingSamples < 0)
                    break;   // media without its index
                ++s.fragments;
                if (pendingSamples > 0)
                    ++s.videoFragments;
                largestFragment = std::max(largestFragment, end - pendingAt);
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
    }

    int fd;
    Mp4Scan &s;
    WindowReader in;
    std::chrono::steady_clock::time_point deadline;
    const std::function<bool()> &stop;
    bool sawFtyp = false;
    uint32_t track = 0;
    int64_t pendingSamples = -1;   // video samples of a moof waiting for its mdat
    int64_t pendingAt = 0;         // where that moof starts
    int64_t pos = 0;
    int64_t largestFragment = 0;   // bytes of the largest whole fragment, its moof and mdat
    std::vector<uint8_t> meta;
};

} // namespace

Mp4Scan scanMp4File(int fd, std::chrono::steady_clock::time_point deadline, const std::function<bool()> &stop)
{
    Mp4Scan s;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return s;
    s.ok = true;
    s.fileSize = st.st_size;
    BoxWalk(fd, s, deadline, stop).run();
    return s;
}

bool cutMp4ToWhole(const std::string &path, Mp4Scan *out)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (out)
            *out = Mp4Scan();
        return false;
    }
    const Mp4Scan s = scanMp4File(fd);
    if (out)
        *out = s;
    bool cut = s.ok && !s.bounded() && s.videoFragments > 0;
    // what stays must pass the check before anything goes
    if (cut && s.wholeEnd < s.fileSize) {
        std::string why;
        cut = checkMp4Bounds("/proc/self/fd/" + std::to_string(fd), &why, std::chrono::steady_clock::time_point::max(),
                             nullptr, s.wholeEnd)
              && ::ftruncate(fd, off_t(s.wholeEnd)) == 0;
    }
    ::close(fd);
    return cut;
}

namespace {

// The whole fragment that starts at pos, if one does: a moof that parses, for the video track,
// and the mdat right after it, both inside the file.
bool wholeFragmentAt(WindowReader &in, int fd, int64_t pos, int64_t fileSize, uint32_t track,
                     std::vector<uint8_t> &meta)
{
    if (pos + 16 > fileSize)
        return false;
    const uint8_t *h = in.at(pos, 8);
    if (!h || !isType(h + 4, "moof"))
        return false;
    const int64_t size = be32(h);
    if (size < 16 || size - 8 > kMaxMetaBox || pos + size + 8 > fileSize)
        return false;
    const int64_t len = size - 8;
    const uint8_t *body = nullptr;
    if (len <= kReadWindow) {
        body = in.at(pos + 8, len);
    } else {
        meta.resize(size_t(len));
        body = readAt(fd, pos + 8, meta.data(), len) ? meta.data() : nullptr;
    }
    if (!body || trackSamples(body, len, track) < 0)
        return false;
    const int64_t mdatAt = pos + size;
    const uint8_t *m = in.at(mdatAt, std::min<int64_t>(16, fileSize - mdatAt));
    if (!m || !isType(m + 4, "mdat"))
        return false;
    uint64_t mdatSize = be32(m);
    int64_t header = 8;
    if (mdatSize == 1) {
        if (mdatAt + 16 > fileSize)
            return false;
        mdatSize = be64(m + 8);
        header = 16;
    }
    return mdatSize >= uint64_t(header) && mdatSize <= uint64_t(fileSize - mdatAt);
}

} // namespace

Mp4Recovery planMp4Recovery(int fd, std::chrono::steady_clock::time_point deadline, const std::function<bool()> &stop)
{
    Mp4Recovery r;
    Mp4Scan &s = r.scan;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return r;
    s.ok = true;
    s.fileSize = st.st_size;
    BoxWalk walk(fd, s, deadline, stop);
    for (;;) {
        walk.run();
        r.largestFragment = walk.largestFragment;
        r.tornEndBound = mp4TornEndBound(r.largestFragment);
        const int64_t from = s.wholeEnd;
        if (s.bounded() || s.headerEnd == 0)
            break;
        if (s.closed || from >= s.fileSize) {
            r.tailTooLong = s.fileSize - from > r.tornEndBound;
            break;
        }
        // a whole fragment past the stretch, far enough for a free box's header to fit
        // before it and no farther than a fragment the file could hold
        int64_t found = -1;
        if (int(r.gaps.size()) < kMp4MaxGaps) {
            const int64_t last = std::min(s.fileSize - 16, from + r.tornEndBound);
            std::vector<uint8_t> chunk;
            for (int64_t base = from + 8; base <= last && found < 0; base += kReadWindow) {
                if (walk.expired()) {
                    s.timedOut = true;
                    break;
                }
                const int64_t n = std::min(kReadWindow + 8, last + 8 - base);
                chunk.resize(size_t(n));
                if (!readAt(fd, base, chunk.data(), n))
                    break;
                for (const uint8_t *p = chunk.data() + 4; found < 0;) {
                    p = static_cast<const uint8_t *>(memmem(p, size_t(chunk.data() + n - p), "moof", 4));
                    if (!p)
                        break;
                    const int64_t candidate = base + (p - chunk.data()) - 4;
                    if (candidate > last)
                        break;
                    if (wholeFragmentAt(walk.in, fd, candidate, s.fileSize, walk.track, walk.meta))
                        found = candidate;
                    ++p;
                }
            }
            if (s.timedOut)
                break;
        }
        if (found < 0) {
            r.tailTooLong = s.fileSize - from > r.tornEndBound;
            break;
        }
        r.gaps.push_back(Mp4Gap{from, found});
        walk.pos = found;
        walk.pendingSamples = -1;
    }
    return r;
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
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    bool timedOut = false;
    int64_t samples = 0;   // claimed by every track's sample table and fragment run
    // the demuxer's index entries: a track's samples once per edit (each edit may repeat the
    // whole track), fragment runs once
    int64_t indexEntries = 0;
    uint64_t seekWork = 0;   // see droppedRunsWork
    int tracks = 0;
    uint32_t movieTimescale = 0;   // mvhd: edit durations are in it
    struct Edit {
        uint64_t duration;   // in the movie's time scale
        int64_t mediaTime;   // -1: an empty edit
    };
    struct Track {
        uint32_t id = 0;
        bool audio = false;
        int64_t samples = 0;
        int64_t edits = 0;
        // times in the media's time scale, to keep its samples' times inside the track
        uint32_t timescale = 0;
        uint64_t duration = 0;     // of its samples (stts)
        int64_t maxShift = 0;      // largest composition offset either way (ctts)
        int64_t maxEditTime = -1;  // latest media time an edit starts at (elst)
        // the tables the demuxer builds its index from (the last of each kind, as it keeps)
        std::vector<std::pair<uint32_t, uint32_t>> stts;   // count, duration
        std::vector<std::pair<uint32_t, int32_t>> ctts;    // count, offset
        std::vector<uint32_t> keys;                        // stss: sample numbers from 1
        bool hasKeys = false;
        std::vector<Edit> elst;
        // fragments: the decode time their samples end at (tfdt and run durations)
        bool fragmented = false;
        uint64_t fragmentEnd = 0;
        uint64_t nextDecodeTime = 0;    // where a fragment without tfdt starts
        int64_t fragmentShift = 0;      // largest composition offset of a fragment run
        int64_t fragmentSamples = 0;
        int64_t lastMoof = -1;          // offset of the last moof with a run of the track
        // the span that plays: its fragments whose samples all start within kMp4MaxTrackSpan
        // of each other, gaps between them included; the first that would widen it past that
        // (its moof's offset) ends it
        uint64_t spanEnd = 0;
        uint64_t spanFirst = 0, spanLast = 0;   // the earliest and the latest sample start in it
        int64_t cutAt = -1;
        bool goesBack = false;
        // where the samples that play end: the sample tables', or the span's
        uint64_t playEnd() const { return std::max(duration, spanEnd); }
    };
    std::vector<Track> trackList;
    int current = -1;   // the trak being walked
    Track *track() { return current >= 0 ? &trackList[size_t(current)] : nullptr; }
    Track *trackById(uint32_t id)
    {
        for (Track &t : trackList)
            if (t.id == id)
                return &t;
        return nullptr;
    }
    std::vector<std::pair<uint32_t, uint32_t>> trexDurations;   // track id, default duration
    // the traf being walked
    struct Traf {
        uint32_t id = 0;
        bool hasDuration = false;
        uint32_t duration = 0;   // tfhd's default
        bool hasDecodeTime = false;
        uint64_t decodeTime = 0;
        uint64_t runs = 0;        // durations of its runs' samples
        uint64_t lastDuration = 0;   // of its last sample
        uint64_t samples = 0;
        int64_t shift = 0;
    } traf;
    // every traf of a top-level moof: where its moof is, and its decode time, for the mfra
    struct FragmentStart {
        int64_t moof;
        uint32_t track;
        bool hasDecodeTime;
        uint64_t decodeTime;
    };
    std::vector<FragmentStart> starts;   // in file order
    // the mfra the demuxer reads for a recording's length: entries by track, in its order
    struct RandomAccess {
        uint32_t track;
        bool ascending = true;
        uint64_t lastTime = 0;
        int64_t lastMoof = -1;
        uint32_t entries = 0;
    };
    std::vector<RandomAccess> randomAccess;
    bool readingRandomAccess = false;   // inside the mfra the demuxer reads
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

    bool expired()
    {
        if (!timedOut && std::chrono::steady_clock::now() >= deadline)
            timedOut = true;
        return timedOut;
    }

    // every box the walk meets, at any depth; the deadline is asked now and then
    int64_t boxes = 0;
    bool countBox()
    {
        if (++boxes > kMp4MaxBoxes)
            return fail("more than %lld boxes", static_cast<long long>(kMp4MaxBoxes));
        if (boxes % kBoxesBetweenClockReads == 0 && expired())
            return fail("not checked within the deadline (%lld boxes read)", static_cast<long long>(boxes));
        return true;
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
        if (Track *t = track())
            t->samples += int64_t(count);   // at most the file size: checked above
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

    // A track's edit list makes the demuxer rebuild its index: for each edit it adds the
    // samples from the key frame before the edit's media time on, and marks those shown
    // before it or after its end as dropped, all of which carry the edit's start as their
    // time. A seek's search of the index (a halving search that walks forward over dropped
    // entries) steps back over a run of such entries after its target one entry at a time,
    // walking the rest of the run each time: a run of n costs it up to n * n steps. Edits that
    // start past the samples drop every sample after the last key frame, and one after the
    // other they make one run: 2,000 such edits over a 20-s file with one key frame took a
    // seek 47 s. Returns the sum of the squares of the runs, replayed as the demuxer builds
    // them (a sample shown before an edit's start or from its end on is dropped; an edit ends
    // at the first key frame from its end on).
    uint64_t droppedRunsWork(const Track &t) const
    {
        if (t.elst.empty() || t.samples <= 0)
            return 0;
        const size_t n = size_t(t.samples);
        std::vector<int64_t> dts(n);
        std::vector<int32_t> shift(n, 0);
        std::vector<uint8_t> key(n, t.hasKeys ? 0 : 1);
        {
            size_t i = 0;
            int64_t time = 0;
            for (const auto &e : t.stts)
                for (uint32_t k = 0; k < e.first && i < n; ++k, ++i) {
                    dts[i] = time;
                    time = int64_t(std::min<uint64_t>(uint64_t(time) + e.second, uint64_t(INT64_MAX / 4)));
                }
            for (; i < n; ++i)
                dts[i] = time;
            i = 0;
            for (const auto &e : t.ctts)
                for (uint32_t k = 0; k < e.first && i < n; ++k, ++i)
                    shift[i] = e.second;
            for (const uint32_t s : t.keys)
                if (s >= 1 && s <= n)
                    key[s - 1] = 1;
        }
        int64_t dtsShift = 0;   // the demuxer moves every decode time up by the most negative offset
        for (const auto &e : t.ctts)
            dtsShift = std::max<int64_t>(dtsShift, -int64_t(e.second));
        uint64_t work = 0;
        uint64_t run = 0;
        for (const Edit &e : t.elst) {
            if (e.mediaTime < 0)
                continue;   // empty
            const __int128 duration = movieTimescale ? __int128(e.duration) * t.timescale / movieTimescale
                                                     : __int128(e.duration);
            const __int128 start = e.mediaTime;
            const __int128 end = start + duration;
            __int128 search = start - dtsShift;
            if (t.audio)
                search = std::max<__int128>(search - t.timescale, dts[0]);
            // the last key frame at or before the search time, else the first sample
            size_t i = size_t(std::upper_bound(dts.begin(), dts.end(), search,
                                               [](__int128 v, int64_t d) { return v < d; }) - dts.begin());
            i = i > 0 ? i - 1 : 0;
            while (i > 0 && !key[i])
                --i;
            for (; i < n; ++i) {
                const __int128 cts = __int128(dts[i]) + dtsShift + shift[i];
                const __int128 frame = i + 1 < n ? __int128(dts[i + 1] - dts[i]) : duration;
                if (cts < start || cts >= end) {
                    ++run;
                } else {
                    work += run * run;
                    run = 0;
                }
                if (cts + frame >= end && (key[i] || t.audio))
                    break;
            }
        }
        return work + run * run;
    }

    // a track is walked whole: its samples times its edits join the file's index entries
    bool trak(const uint8_t *type, const uint8_t *b, int64_t len, int depth)
    {
        if (current >= 0)
            return fail("a trak inside a trak");
        if (++tracks > kMp4MaxTracks)
            return fail("more than %d tracks", kMp4MaxTracks);
        trackList.emplace_back();
        current = int(trackList.size()) - 1;
        const bool ok = children(type, b, len, depth);
        Track &t = trackList.back();
        current = -1;
        if (!ok)
            return false;
        const unsigned __int128 entries = static_cast<unsigned __int128>(t.samples) * uint64_t(std::max<int64_t>(1, t.edits));
        const unsigned __int128 total = entries + uint64_t(indexEntries);
        if (total > uint64_t(kMp4MaxIndexEntries))
            return fail("trak %d of %lld samples and %lld edits brings the index entries of the tracks to %llu, "
                        "more than %lld", tracks, static_cast<long long>(t.samples), static_cast<long long>(t.edits),
                        static_cast<unsigned long long>(std::min<unsigned __int128>(total, UINT64_MAX)),
                        static_cast<long long>(kMp4MaxIndexEntries));
        indexEntries = int64_t(total);
        // at most the index entries: samples times edits
        seekWork += droppedRunsWork(t);
        if (seekWork > uint64_t(kMp4MaxSeekWork))
            return fail("trak %d's %zu edits leave runs of dropped index entries that cost a seek %llu steps, "
                        "more than %lld", tracks, t.elst.size(), static_cast<unsigned long long>(seekWork),
                        static_cast<long long>(kMp4MaxSeekWork));
        return true;
    }

    // A picture shown, or an edit started, past the end of the samples by more than a second
    // is no recording's: the demuxer would put the play position there, and hand out pictures
    // stamped far outside the file. The end is that of the sample tables, or of the fragments
    // (their decode times and run durations) in a fragmented file. Asked once the whole file
    // was walked.
    bool timesInside()
    {
        for (size_t i = 0; i < trackList.size(); ++i) {
            const Track &t = trackList[i];
            const uint64_t length = t.playEnd();
            if (!t.timescale || !length)
                continue;
            const uint64_t inside = addSaturated(length, t.timescale);
            const int trak = int(i) + 1;
            if (uint64_t(t.maxShift) > inside)
                return fail("ctts shifts a sample by %lld in trak %d of %llu (time scale %u)",
                            static_cast<long long>(t.maxShift), trak, static_cast<unsigned long long>(length),
                            t.timescale);
            if (uint64_t(t.fragmentShift) > inside)
                return fail("trun shifts a sample by %lld in trak %d of %llu from its fragments (time scale %u)",
                            static_cast<long long>(t.fragmentShift), trak, static_cast<unsigned long long>(length),
                            t.timescale);
            if (t.maxEditTime >= 0 && uint64_t(t.maxEditTime) > inside)
                return fail("elst starts at media time %lld in trak %d of %llu%s (time scale %u)",
                            static_cast<long long>(t.maxEditTime), trak, static_cast<unsigned long long>(length),
                            t.fragmented ? " from its fragments" : "", t.timescale);
        }
        return true;
    }

    // Whether the length the demuxer reads with the mfra (each fragment's start from its
    // entry, the end from the last fragment it names) is the file's: for every track it names,
    // its times go up, and its last entry names the last moof with that track's samples,
    // whose own decode time is the entry's within a second.
    bool randomAccessBacked() const
    {
        if (randomAccess.empty())
            return false;
        // a track whose span ends before its last fragment: the demuxer's length from the
        // mfra is not the span's, and opening it so would skip the fragments a play reads
        for (const Track &t : trackList)
            if (t.cutAt >= 0)
                return false;
        for (const RandomAccess &r : randomAccess) {
            const Track *t = nullptr;
            for (const Track &k : trackList)
                if (k.id == r.track)
                    t = &k;
            if (!t || !r.entries || !r.ascending || r.lastMoof < 0 || r.lastMoof != t->lastMoof)
                return false;
            const auto at = std::lower_bound(starts.begin(), starts.end(), r.lastMoof,
                                             [](const FragmentStart &s, int64_t moof) { return s.moof < moof; });
            bool agrees = false;
            for (auto it = at; it != starts.end() && it->moof == r.lastMoof; ++it)
                if (it->track == r.track && it->hasDecodeTime) {
                    const uint64_t a = it->decodeTime, b = r.lastTime;
                    agrees = (a > b ? a - b : b - a) <= std::max<uint64_t>(t->timescale, 1);
                }
            if (!agrees)
                return false;
        }
        return true;
    }

    // a time of a track's samples after its empty edits, which put them later, in microseconds;
    // -1 when it is 0 there or the track has no time scale
    int64_t playedUs(const Track &t, uint64_t time) const
    {
        for (const Edit &e : t.elst)
            if (e.mediaTime < 0 && movieTimescale)
                time = addSaturated(time, uint64_t(__int128(e.duration) * t.timescale / movieTimescale));
        if (!t.timescale || !time)
            return -1;
        return int64_t(std::min<__int128>(__int128(time) * 1000000 / t.timescale, INT64_MAX / 2));
    }

    // where a track's samples that play end, in microseconds; -1 when it does not say
    int64_t endUs(const Track &t) const { return playedUs(t, t.playEnd()); }

    // where the latest sample of a fragmented track's span starts, in microseconds: later by
    // its empty edits, earlier by the media time its first other edit starts at (the
    // demuxer moves the fragments' samples so); 0 without a time scale
    int64_t lastStartUs(const Track &t) const
    {
        if (!t.timescale)
            return 0;
        __int128 time = t.spanLast;
        for (const Edit &e : t.elst)
            if (e.mediaTime < 0 && movieTimescale)
                time += __int128(e.duration) * t.timescale / movieTimescale;
        for (const Edit &e : t.elst)
            if (e.mediaTime >= 0) {
                time -= e.mediaTime;
                break;
            }
        const __int128 us = time * 1000000 / t.timescale;
        return int64_t(std::max<__int128>(std::min<__int128>(us, INT64_MAX / 2), -(INT64_MAX / 2)));
    }

    // the latest end of any track's samples that play, in microseconds; -1 when none says
    int64_t samplesEndUs() const
    {
        int64_t us = -1;
        for (const Track &t : trackList)
            us = std::max(us, endUs(t));
        return us;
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

    // the boxes that give times: not tables, read for the time checks
    void times(const uint8_t *type, const uint8_t *b, int64_t len)
    {
        const auto is = [&](const char *n) { return isType(type, n); };
        Track *t = track();
        if (is("mvhd") && len >= 24 && !t)
            movieTimescale = be32(b + (b[0] == 1 ? 20 : 12));
        else if (is("mdhd") && t && len >= 24)
            t->timescale = be32(b + (b[0] == 1 ? 20 : 12));
        else if (is("tkhd") && t && len >= 24)
            t->id = be32(b + (b[0] == 1 ? 20 : 12));
        else if (is("hdlr") && t && len >= 12)
            t->audio = isType(b + 8, "soun");
        else if (is("trex") && len >= 16)
            trexDurations.emplace_back(be32(b + 4), be32(b + 12));
        else if (is("tfhd") && len >= 8) {
            traf.id = be32(b + 4);
            const uint32_t flags = be32(b) & 0xFFFFFF;
            const int64_t at = 8 + (flags & 0x1 ? 8 : 0) + (flags & 0x2 ? 4 : 0);
            traf.hasDuration = (flags & 0x8) && len >= at + 4;
            if (traf.hasDuration)
                traf.duration = be32(b + at);
        } else if (is("tfdt") && len >= 8) {
            traf.hasDecodeTime = b[0] != 1 || len >= 12;
            traf.decodeTime = b[0] == 1 ? (len >= 12 ? be64(b + 4) : 0) : be32(b + 4);
        }
    }

    // one leaf box; the body is whole in memory
    bool leaf(const uint8_t *type, const uint8_t *b, int64_t len)
    {
        const auto is = [&](const char *n) { return isType(type, n); };
        times(type, b, len);
        Track *t = track();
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
            if (t) {
                t->duration = uint64_t(std::min<unsigned __int128>(duration + t->duration, UINT64_MAX / 2));
                t->stts.clear();
                for (uint32_t i = 0; i < count; ++i)
                    t->stts.emplace_back(be32(b + 8 + 8 * int64_t(i)), be32(b + 12 + 8 * int64_t(i)));
            }
            return true;
        }
        if (is("ctts")) {
            if (!table(type, len, 8, count, 8))
                return false;
            if (t)
                t->ctts.clear();
            // the demuxer takes the offset as signed whatever the version
            for (uint32_t i = 0; t && i < count; ++i) {
                const int32_t offset = int32_t(be32(b + 12 + 8 * int64_t(i)));
                const int64_t shift = offset;
                t->maxShift = std::max(t->maxShift, shift < 0 ? -shift : shift);
                t->ctts.emplace_back(be32(b + 8 + 8 * int64_t(i)), offset);
            }
            return true;
        }
        if (is("stsc"))
            return table(type, len, 8, count, 12);
        if (is("stss")) {
            if (!table(type, len, 8, count, 4))
                return false;
            if (t) {
                t->hasKeys = true;
                t->keys.clear();
                for (uint32_t i = 0; i < count; ++i)
                    t->keys.push_back(be32(b + 8 + 4 * int64_t(i)));
            }
            return true;
        }
        if (is("stco") || is("stps"))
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
            if (!t)
                return true;
            t->edits += count;
            t->elst.clear();
            for (uint32_t i = 0; i < count; ++i) {
                const uint8_t *e = b + 8 + entry * int64_t(i);
                const uint64_t duration = version == 1 ? be64(e) : be32(e);
                const int64_t time = version == 1 ? int64_t(be64(e + 8)) : int32_t(be32(e + 4));
                t->maxEditTime = std::max(t->maxEditTime, time);   // -1: an empty edit
                t->elst.push_back(Edit{duration, time});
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
            const int64_t perSample = 4 * __builtin_popcount(flags & 0xF00);
            if (!table(type, len, at, count, perSample))
                return false;
            // the demuxer looks for where the run's samples go through every fragment index
            // entry above its moof
            if (moofOffset >= 0) {
                const auto above = fragments.offsets.end() -
                                   std::upper_bound(fragments.offsets.begin(), fragments.offsets.end(), moofOffset);
                if (!fragmentWork(type, int64_t(above)))
                    return false;
            }
            // the run's durations and composition offsets, for the track's times
            if (flags & 0x900) {
                const int64_t cts = (flags & 0x100 ? 4 : 0) + (flags & 0x200 ? 4 : 0) + (flags & 0x400 ? 4 : 0);
                for (uint32_t i = 0; i < count; ++i) {
                    const uint8_t *s = b + at + perSample * int64_t(i);
                    if (flags & 0x100) {
                        traf.runs = addSaturated(traf.runs, be32(s));
                        traf.lastDuration = be32(s);
                    }
                    if (flags & 0x800) {
                        const int64_t shift = int32_t(be32(s + cts));
                        traf.shift = std::max(traf.shift, shift < 0 ? -shift : shift);
                    }
                }
            }
            if (!(flags & 0x100)) {
                uint32_t each = traf.hasDuration ? traf.duration : 0;
                if (!traf.hasDuration)
                    for (const auto &d : trexDurations)
                        if (d.first == traf.id)
                            each = d.second;
                traf.runs = addSaturated(traf.runs, uint64_t(each) * count);
                if (count > 0)
                    traf.lastDuration = each;
            }
            traf.samples += count;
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
            RandomAccess r;
            r.track = be32(b + 4);
            r.entries = count;
            for (uint32_t i = 0; i < count; ++i) {
                const uint8_t *e = b + 16 + entry * int64_t(i);
                const uint64_t time = version == 1 ? be64(e) : be32(e);
                const int64_t offset = version == 1 ? int64_t(be64(e + 8)) : int64_t(be32(e + 4));
                if (!fragmentEntry(type, offset))
                    return false;
                if (i > 0 && time < r.lastTime)
                    r.ascending = false;
                r.lastTime = time;
                r.lastMoof = offset;
            }
            if (readingRandomAccess)
                randomAccess.push_back(r);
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
            if (!countBox())
                return false;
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

    // a fragment's track: where its samples end, for the track's length
    bool trafBox(const uint8_t *type, const uint8_t *b, int64_t len, int depth)
    {
        traf = Traf();
        if (!children(type, b, len, depth))
            return false;
        Track *t = trackById(traf.id);
        if (!t)
            return true;   // the demuxer skips a fragment of a track it does not know
        const uint64_t start = traf.hasDecodeTime ? traf.decodeTime : t->nextDecodeTime;
        const uint64_t end = addSaturated(start, traf.runs);
        if (t->cutAt < 0) {
            // A camera that lost its link goes on in the same file later (or, its clock set
            // back, earlier): a gap, whose frames still play. A fragment whose samples would
            // start more than kMp4MaxTrackSpan from the others ends the span there: no
            // recording holds that, and its frames would be stamped far outside the file.
            const uint64_t first = start, last = end - std::min(end - start, traf.lastDuration);
            const uint64_t low = t->fragmented ? std::min(t->spanFirst, first) : first;
            const uint64_t high = t->fragmented ? std::max(t->spanLast, last) : last;
            const uint64_t most = uint64_t(kMp4MaxTrackSpan) * std::max<uint32_t>(t->timescale, 1);
            if (high - low > most) {
                t->cutAt = std::max<int64_t>(moofOffset, 0);
            } else {
                t->goesBack |= t->fragmented && start <= t->spanFirst;
                t->spanFirst = low;
                t->spanLast = high;
                t->spanEnd = std::max(t->spanEnd, end);
            }
        }
        t->fragmented = true;
        t->fragmentSamples += int64_t(traf.samples);
        t->nextDecodeTime = end;
        t->fragmentEnd = std::max(t->fragmentEnd, end);
        t->fragmentShift = std::max(t->fragmentShift, traf.shift);
        if (moofOffset >= 0 && depth == 1) {
            t->lastMoof = moofOffset;
            starts.push_back(FragmentStart{moofOffset, traf.id, traf.hasDecodeTime, traf.decodeTime});
        }
        return true;
    }

    bool box(const uint8_t *type, const uint8_t *b, int64_t len, int depth)
    {
        if (isType(type, "trak"))
            return trak(type, b, len, depth);
        if (isType(type, "traf"))
            return trafBox(type, b, len, depth);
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
        static const char *const containers[] = {"moov", "mdia", "minf", "stbl", "edts", "dinf", "mvex", "mfra"};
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

// Where the demuxer looks for the mfra when it reads a recording's length: the last four
// bytes of the file (an mfro's) give its size from the end, and a box of that size and type
// must start there. -1 when there is none.
int64_t randomAccessAt(WindowReader &in, int64_t fileSize)
{
    if (fileSize < 16)
        return -1;
    const uint8_t *tail = in.at(fileSize - 4, 4);
    if (!tail)
        return -1;
    const uint32_t size = be32(tail);
    if (size < 16 || size > uint64_t(fileSize))
        return -1;
    const int64_t at = fileSize - size;
    const uint8_t *h = in.at(at, 8);
    return h && be32(h) == size && isType(h + 4, "mfra") ? at : -1;
}

} // namespace

bool checkMp4Bounds(const std::string &path, std::string *why, std::chrono::steady_clock::time_point deadline,
                    Mp4Facts *facts, int64_t length)
{
    BoundsCheck c;
    c.deadline = deadline;
    c.trackList.reserve(kMp4MaxTracks + 1);   // a track is walked through a pointer into it
    if (facts)
        *facts = Mp4Facts();
    const auto done = [&](bool ok) {
        if (!ok && why)
            *why = c.why;
        if (facts)
            facts->timedOut = c.timedOut;
        return ok;
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return done(c.fail("cannot be opened: %s", strerror(errno)));
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return done(c.fail("is not a regular file"));
    }
    c.fileSize = length >= 0 && length < st.st_size ? length : st.st_size;
    WindowReader in(fd, c.fileSize);
    int64_t pos = 0;
    bool ok = true;
    std::vector<uint8_t> body;
    const int64_t randomAccess = randomAccessAt(in, c.fileSize);
    bool randomAccessWalked = false;
    // a body in memory: from the window when it fits, else read on its own
    const auto load = [&](int64_t at, int64_t len) -> const uint8_t * {
        if (len <= kReadWindow)
            return in.at(at, len);
        body.resize(size_t(len));
        return readAt(fd, at, body.data(), len) ? body.data() : nullptr;
    };
    while (ok && pos + 8 <= c.fileSize) {
        if (!c.countBox()) {
            ok = false;
            break;
        }
        const uint8_t *h = in.at(pos, std::min<int64_t>(16, c.fileSize - pos));
        if (!h) {
            ok = c.fail("cannot be read at %lld", static_cast<long long>(pos));
            break;
        }
        uint64_t size = be32(h);
        int64_t header = 8;
        if (size == 1) {
            if (pos + 16 > c.fileSize) {
                ok = c.fail("the last box header is cut short");
                break;
            }
            size = be64(h + 8);
            header = 16;
        } else if (size == 0) {
            size = uint64_t(c.fileSize - pos);
        }
        uint8_t type[4];
        memcpy(type, h + 4, 4);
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
            if (c.expired()) {
                ok = c.fail("not checked within the deadline (%lld boxes read)", static_cast<long long>(c.boxes));
                break;
            }
            const uint8_t *b = load(pos + header, len);
            if (!b) {
                ok = c.fail("cannot be read at %lld", static_cast<long long>(pos));
                break;
            }
            c.body = b;
            c.bodyOffset = pos + header;
            c.readingRandomAccess = pos == randomAccess;
            randomAccessWalked |= c.readingRandomAccess;
            ok = c.box(type, b, len, 0);
            c.readingRandomAccess = false;
        }
        pos += int64_t(size);
    }
    // The mfra the demuxer reads may lie anywhere, inside an mdat too: it is held to the same
    // bounds as one between the fragments.
    if (ok && randomAccess >= 0 && !randomAccessWalked) {
        const uint8_t *h = in.at(randomAccess, 8);
        const int64_t len = int64_t(be32(h)) - 8;
        if (len > kMaxCheckedBox) {
            ok = c.fail("mfra of %lld bytes is larger than a recording's", static_cast<long long>(len));
        } else if (const uint8_t *b = load(randomAccess + 8, len)) {
            c.body = b;
            c.bodyOffset = randomAccess + 8;
            c.readingRandomAccess = true;
            static const uint8_t mfra[4] = {'m', 'f', 'r', 'a'};
            ok = c.box(mfra, b, len, 0);
        } else {
            ok = c.fail("cannot be read at %lld", static_cast<long long>(randomAccess));
        }
    }
    ::close(fd);
    if (ok)
        ok = c.timesInside();
    if (ok && c.expired())
        ok = c.fail("not checked within the deadline (%lld boxes read)", static_cast<long long>(c.boxes));
    if (ok && facts) {
        facts->randomAccessBacked = c.randomAccessBacked();
        facts->samplesEndUs = c.samplesEndUs();
        for (const auto &t : c.trackList) {
            facts->fragmented |= t.fragmented;
            facts->tracks.push_back(Mp4TrackSpan{t.id, c.endUs(t), t.cutAt, t.samples + t.fragmentSamples,
                                                 t.fragmented && t.timescale > 0, t.goesBack, c.lastStartUs(t),
                                                 t.timescale ? int64_t(__int128(std::max(t.maxShift, t.fragmentShift)) *
                                                                       1000000 / t.timescale)
                                                             : 0});
        }
    }
    return done(ok);
}
