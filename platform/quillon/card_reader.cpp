#include "card_reader.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon {

namespace {

std::atomic<size_t> g_readChunk{kDefaultReadChunk};

// Reads a whole small file, refusing anything above cap bytes.
bool readSmallFile(const std::string &path, size_t cap, std::vector<uint8_t> *out)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) <= cap;
    if (ok) {
        out->resize(size_t(st.st_size));
        size_t done = 0;
        while (ok && done < out->size()) {
            const ssize_t n = ::read(fd, out->data() + done, out->size() - done);
            if (n <= 0)
                ok = false;
            else
                done += size_t(n);
        }
    }
    ::close(fd);
    return ok;
}

bool isRegularFile(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A visible regular file named "*.ZEL" (any case) at the root.
bool hasZelFile(const std::string &root)
{
    DIR *dir = ::opendir(root.c_str());
    if (!dir)
        return false;
    bool found = false;
    while (!found) {
        const dirent *e = ::readdir(dir);
        if (!e)
            break;
        const size_t n = std::strlen(e->d_name);
        if (e->d_name[0] == '.' || n < 5 || strcasecmp(e->d_name + n - 4, ".zel") != 0)
            continue;
        found = isRegularFile(root + "/" + e->d_name);
    }
    ::closedir(dir);
    return found;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Storage

std::shared_ptr<const Storage> Storage::open(const std::string &root)
{
    auto s = std::make_shared<Storage>();
    s->m_root = root;
    while (s->m_root.size() > 1 && s->m_root.back() == '/')
        s->m_root.pop_back();
    if (!hasZelFile(s->m_root)) {
        s->m_status = QL_STATUS_NOT_RECORDING;
        s->m_reason = "no *.ZEL file at the root";
        return s;
    }
    if (isRegularFile(s->m_root + "/" + kFormatMarker)) {
        s->m_status = QL_STATUS_FORMATTING;
        s->m_reason = "the card is being formatted";
        return s;
    }
    std::vector<uint8_t> bytes;
    if (!readSmallFile(s->m_root + "/" + kIndexName, kMaxIndexBytes, &bytes)) {
        s->m_status = QL_STATUS_BAD_INDEX;
        s->m_reason = "the index cannot be read";
        return s;
    }
    if (decodeRoot(bytes.data(), bytes.size(), &s->m_index, &s->m_reason) != Decode::Ok) {
        s->m_status = QL_STATUS_BAD_INDEX;
        s->m_index = RootIndex{};
        return s;
    }
    s->m_status = QL_STATUS_READY;
    return s;
}

bool Storage::loadDay(uint32_t date, DayIndex *out) const
{
    if (m_status != QL_STATUS_READY)
        return false;
    const auto it = std::lower_bound(m_index.days.begin(), m_index.days.end(), date,
                                     [](const DayEntry &d, uint32_t v) { return d.date < v; });
    if (it == m_index.days.end() || it->date != date)
        return false;
    std::vector<uint8_t> bytes;
    std::string why;
    DayIndex day;
    if (!readSmallFile(m_root + "/" + dayIndexName(date), kMaxIndexBytes, &bytes)
        || decodeDay(bytes.data(), bytes.size(), &day, &why) != Decode::Ok)
        return false;
    // the day file must be the one the root index announces
    if (day.date != date || day.segments.size() != it->segments)
        return false;
    for (size_t i = 1; i < day.segments.size(); ++i)
        if (day.segments[i].start <= day.segments[i - 1].end)
            return false;
    *out = std::move(day);
    return true;
}

std::vector<Storage::Span> Storage::spans(int64_t start, int64_t end) const
{
    std::vector<Span> out;
    if (m_status != QL_STATUS_READY || end < start)
        return out;
    // a segment belongs to the day of its start, so the day before may reach into the range
    const uint32_t first = localDate(start - 86400), last = localDate(end);
    for (const DayEntry &d : m_index.days) {
        if (d.date < first || d.date > last)
            continue;
        DayIndex day;
        if (!loadDay(d.date, &day))
            continue;
        for (const SegmentEntry &s : day.segments) {
            if (s.end < start || s.start > end)
                continue;
            Span span;
            span.segment = s;
            span.date = d.date;
            span.dataPath = m_root + "/" + dataFileName(d.date, s.fileNo);
            span.keyPath = m_root + "/" + keyFileName(d.date, s.fileNo);
            out.push_back(std::move(span));
        }
    }
    std::sort(out.begin(), out.end(),
              [](const Span &a, const Span &b) { return a.segment.start < b.segment.start; });
    return out;
}

// ---------------------------------------------------------------------------------------
// DataPopper

void setReadChunkBytes(size_t bytes)
{
    g_readChunk = bytes ? bytes : kDefaultReadChunk;
}

DataPopper::DataPopper(std::vector<Storage::Span> spans, int64_t start, int64_t end, int lens,
                       QL_FrameCallBack callback)
    : m_spans(std::move(spans)), m_start(start), m_end(end), m_lens(lens), m_callback(callback),
      m_chunkBytes(g_readChunk)
{
    m_keys.resize(m_spans.size());
}

DataPopper::~DataPopper()
{
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            shutdown();
    }
    closeFile();
}

void DataPopper::start()
{
    m_thread = std::thread([this] { run(); });
}

void DataPopper::seek(int64_t t)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_seekTo = t;
    m_seekPending = true;
    m_wake.notify_all();
}

void DataPopper::pause()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_paused = true;
}

void DataPopper::resume()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_paused = false;
    m_wake.notify_all();
}

void DataPopper::shutdown()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        m_wake.notify_all();
    }
    if (!m_thread.joinable())
        return;
    if (m_thread.get_id() == std::this_thread::get_id()) {
        // called from the callback: the thread ends when it returns and frees the handle
        m_self = shared_from_this();
        m_thread.detach();
        return;
    }
    m_thread.join();
}

void DataPopper::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || m_seekPending || (m_active && !m_paused); });
        if (m_stop)
            break;
        if (m_seekPending) {
            const int64_t t = m_seekTo;
            m_seekPending = false;
            m_pending = Step::None;
            lock.unlock();
            position(t);
            lock.lock();
            m_active = true;
            continue;
        }
        if (m_pending == Step::None) {
            lock.unlock();
            const Step step = next();
            lock.lock();
            m_pending = step;
            // a seek or a pause that came in meanwhile decides what happens to it
            continue;
        }
        const Step step = m_pending;
        m_pending = Step::None;
        if (step != Step::Frame)
            m_active = false;   // ended: wait for a seek
        lock.unlock();
        const int status = step == Step::Frame ? QL_FRAME_OK
                           : step == Step::End ? QL_FRAME_END
                                               : QL_FRAME_DAMAGED;
        m_callback(this, step == Step::Frame ? &m_frame : nullptr, status);
        lock.lock();
    }
    lock.unlock();
    closeFile();
    // a handle destroyed from its own callback goes away here
    std::shared_ptr<DataPopper> keep = std::move(m_self);
}

void DataPopper::position(int64_t t)
{
    closeFile();
    t = std::max(t, m_start);
    m_span = 0;
    while (m_span < m_spans.size() && m_spans[m_span].segment.end < t)
        ++m_span;
    m_offset = kDataHeaderSize;
    m_dropBefore[0] = m_dropBefore[1] = 0;
    m_needKey[0] = m_needKey[1] = true;
    if (m_span >= m_spans.size() || t <= m_spans[m_span].segment.start)
        return;
    // resume at the last key frame at or before t of each lens, from the earlier of the two
    const std::vector<KeyEntry> &k = keys(m_span);
    uint64_t from = UINT64_MAX;
    for (int lens = 0; lens < 2; ++lens) {
        for (const KeyEntry &e : k)
            if (e.lens == lens && e.second <= t)
                m_dropBefore[lens] = e.offset;
        if (m_dropBefore[lens])
            from = std::min(from, m_dropBefore[lens]);
    }
    if (from != UINT64_MAX)
        m_offset = from;
}

const std::vector<KeyEntry> &DataPopper::keys(size_t span)
{
    std::optional<std::vector<KeyEntry>> &slot = m_keys[span];
    if (!slot) {
        std::vector<uint8_t> bytes;
        std::vector<KeyEntry> k;
        std::string why;
        if (readSmallFile(m_spans[span].keyPath, kMaxIndexBytes * 4, &bytes)
            && decodeKeys(bytes.data(), bytes.size(), &k, &why) == Decode::Ok)
            slot = std::move(k);
        else
            slot = scanKeys(span);   // a lost key table costs one pass over the headers
    }
    return *slot;
}

std::vector<KeyEntry> DataPopper::scanKeys(size_t span)
{
    std::vector<KeyEntry> out;
    const int fd = ::open(m_spans[span].dataPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return out;
    uint64_t offset = kDataHeaderSize;
    uint8_t raw[kBlockHeaderSize];
    BlockHeader h;
    while (::pread(fd, raw, sizeof raw, off_t(offset)) == ssize_t(sizeof raw)
           && decodeBlockHeader(raw, sizeof raw, &h) == Decode::Ok) {
        if (isKeyFrame(h.type, h.subType))
            out.push_back(KeyEntry{offset, h.second, h.lens});
        offset += kBlockHeaderSize + h.length;
    }
    ::close(fd);
    return out;
}

bool DataPopper::openFile()
{
    const Storage::Span &s = m_spans[m_span];
    m_fd = ::open(s.dataPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        return false;
    struct stat st {};
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // bytes past the announced size are not the segment's; fewer mean the file was cut
    m_fileSize = std::min(uint64_t(st.st_size), s.segment.bytes);
    uint8_t header[kDataHeaderSize];
    std::string why;
    return m_fileSize >= kDataHeaderSize
           && ::pread(m_fd, header, sizeof header, 0) == ssize_t(sizeof header)
           && decodeDataHeader(header, kDataHeaderSize, &why) == Decode::Ok;
}

void DataPopper::closeFile()
{
    // the read-ahead thread may be inside a read of this descriptor
    if (m_readAhead)
        m_readAhead->stop();
    m_haveChunk = false;
    m_carryLength = 0;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

// The next chunk after the one held; the held one goes back to the read-ahead ring.
bool DataPopper::takeChunk(bool *shortRead)
{
    if (m_chunk.failed || !m_readAhead->next(&m_chunk)) {
        *shortRead = m_chunk.failed ? m_chunk.shortRead : true;
        m_haveChunk = false;
        return false;
    }
    return true;
}

// The bytes [offset, offset + length) of the open file: in place in the chunk the read-ahead
// thread read, or gathered when they run over the chunk's end; null when the file ends first
// (*shortRead) or cannot be read. Offsets only move on, except after a seek, which restarts
// the reading there.
const uint8_t *DataPopper::view(uint64_t offset, size_t length, bool *shortRead)
{
    *shortRead = false;
    if (offset > m_fileSize || length > m_fileSize - offset) {
        *shortRead = true;
        return nullptr;
    }
    const uint64_t end = offset + length;
    uint64_t chunkEnd = m_haveChunk ? m_chunk.offset + m_chunk.length : 0;
    if (m_haveChunk && offset >= m_chunk.offset && end <= chunkEnd)
        return m_chunk.data + (offset - m_chunk.offset);
    const uint64_t carryEnd = m_carryOffset + m_carryLength;
    if (m_carryLength && offset >= m_carryOffset && end <= carryEnd)
        return m_carry.data() + (offset - m_carryOffset);

    // what the held bytes reach back to: the gathered block when it joins the chunk
    const uint64_t heldFrom = m_carryLength && carryEnd >= m_chunk.offset ? m_carryOffset : m_chunk.offset;
    if (!m_haveChunk || offset < heldFrom || offset > chunkEnd) {
        if (!m_readAhead)
            m_readAhead = std::make_unique<ReadAhead>(m_chunkBytes);
        m_readAhead->start(m_fd, offset, m_fileSize);
        m_carryLength = 0;
        m_chunk = ReadAhead::Chunk{};
        m_haveChunk = takeChunk(shortRead);
        if (!m_haveChunk)
            return nullptr;
        chunkEnd = m_chunk.offset + m_chunk.length;
        if (end <= chunkEnd)
            return m_chunk.data;
    }

    // gather into the spare buffer: the tail of the carry, the chunk's bytes, the next chunks
    if (m_spare.size() < length)
        m_spare.resize(std::max(length, m_spare.size() * 2));
    size_t have = 0;
    if (m_carryLength && offset >= m_carryOffset && offset < carryEnd) {
        have = size_t(carryEnd - offset);
        std::memcpy(m_spare.data(), m_carry.data() + (offset - m_carryOffset), have);
    }
    while (have < length) {
        const uint64_t at = offset + have;
        if (at < chunkEnd) {
            const size_t n = size_t(std::min<uint64_t>(length - have, chunkEnd - at));
            std::memcpy(m_spare.data() + have, m_chunk.data + (at - m_chunk.offset), n);
            have += n;
            continue;
        }
        if (!takeChunk(shortRead))
            return nullptr;
        chunkEnd = m_chunk.offset + m_chunk.length;
    }
    std::swap(m_carry, m_spare);
    m_carryOffset = offset;
    m_carryLength = length;
    return m_carry.data();
}

DataPopper::Step DataPopper::next()
{
    for (;;) {
        if (m_span >= m_spans.size())
            return Step::End;
        if (m_fd < 0 && !openFile())
            return Step::Damaged;
        if (m_offset == m_fileSize) {
            if (m_fileSize < m_spans[m_span].segment.bytes)
                return Step::Damaged;   // cut exactly between two blocks
            // this segment is done; the next one follows on without a seek
            closeFile();
            ++m_span;
            m_offset = kDataHeaderSize;
            m_dropBefore[0] = m_dropBefore[1] = 0;
            continue;
        }
        bool shortRead = false;
        BlockHeader h;
        const uint8_t *raw = view(m_offset, kBlockHeaderSize, &shortRead);
        if (!raw || decodeBlockHeader(raw, kBlockHeaderSize, &h) != Decode::Ok)
            return Step::Damaged;   // cut inside a header, or a damaged one
        const uint8_t *payload = view(m_offset + kBlockHeaderSize, h.length, &shortRead);
        if (!payload || !payloadMatches(h, payload))
            return Step::Damaged;   // cut inside the frame, or its bytes changed
        const uint64_t at = m_offset;
        m_offset += kBlockHeaderSize + h.length;
        if (h.second > m_end)
            return Step::End;
        if (m_lens >= 0 && h.lens != m_lens)
            continue;
        if (h.type != QL_FRAME_G711U) {
            const bool key = isKeyFrame(h.type, h.subType);
            if (at < m_dropBefore[h.lens] || (m_needKey[h.lens] && !key))
                continue;
            m_needKey[h.lens] = false;
        }
        m_frame = QL_FrameInfo{};
        m_frame.iFrameType = h.type;
        m_frame.iFrameSubType = h.subType;
        m_frame.iFrameChnid = h.lens;
        m_frame.iFrameNo = h.number;
        m_frame.iFrameLen = h.length;
        m_frame.llTimeStamp = h.stamp;
        m_frame.iShowTime = int32_t(h.second);
        m_frame.pFrameData = payload;
        return Step::Frame;
    }
}

} // namespace quillon
