#include "card_writer.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace quillon {

namespace {

std::string sysError(const std::string &what)
{
    return what + ": " + std::strerror(errno);
}

} // namespace

CardWriter::~CardWriter()
{
    if (m_data)
        std::fclose(m_data);
}

bool CardWriter::create(const std::string &root, bool dualLens, std::string *error)
{
    std::error_code ec;
    if (fs::exists(root, ec) && !fs::is_empty(root, ec)) {
        *error = root + " is not empty";
        return false;
    }
    fs::create_directories(fs::path(root) / kDataFolder, ec);
    if (ec) {
        *error = root + ": " + ec.message();
        return false;
    }
    m_root = root;
    m_dualLens = dualLens;
    m_days.clear();
    m_buffer.resize(1 << 20);
    return true;
}

bool CardWriter::beginSegment(int64_t start, uint32_t typeWord, std::string *error)
{
    if (m_root.empty() || m_data) {
        *error = "no card open, or a segment is still open";
        return false;
    }
    const uint32_t date = localDate(start);
    DayIndex &day = m_days[date];
    day.date = date;
    if (!day.segments.empty() && day.segments.back().end >= start) {
        *error = "segments must not overlap";
        return false;
    }
    std::error_code ec;
    fs::create_directories(fs::path(m_root) / dayFolder(date), ec);
    m_segment = SegmentEntry{};
    m_segment.start = start;
    m_segment.end = start;
    m_segment.type = typeWord;
    m_segment.fileNo = uint32_t(day.segments.size() + 1);
    m_segmentDate = date;
    m_dataName = dataFileName(date, m_segment.fileNo);
    const std::string path = (fs::path(m_root) / m_dataName).string();
    m_data = std::fopen(path.c_str(), "wbe");
    if (!m_data) {
        *error = sysError(path);
        return false;
    }
    std::setvbuf(m_data, m_buffer.data(), _IOFBF, m_buffer.size());
    const std::vector<uint8_t> header = encodeDataHeader(date, m_segment.fileNo, start);
    if (std::fwrite(header.data(), 1, header.size(), m_data) != header.size()) {
        *error = sysError(path);
        return false;
    }
    m_offset = header.size();
    m_keys.clear();
    std::memset(m_numbers, 0, sizeof m_numbers);
    return true;
}

bool CardWriter::writeFrame(const Frame &f, Written *written, std::string *error)
{
    if (!m_data) {
        *error = "no segment open";
        return false;
    }
    if (f.type < 1 || f.type > 3 || f.lens > 1 || f.size == 0 || f.size > kMaxFrameBytes || !f.data) {
        *error = "frame out of range";
        return false;
    }
    if (f.second < m_segment.start) {
        *error = "frame before its segment";
        return false;
    }
    BlockHeader h;
    h.type = f.type;
    h.subType = f.subType;
    h.lens = f.lens;
    h.number = m_numbers[f.lens][f.type == 3 ? 1 : 0]++;
    h.length = f.size;
    h.stamp = f.stamp;
    h.second = f.second;
    uint8_t header[kBlockHeaderSize];
    encodeBlockHeader(h, f.data, header);
    if (isKeyFrame(f.type, f.subType))
        m_keys.push_back(KeyEntry{m_offset, f.second, f.lens});
    if (written) {
        written->number = h.number;
        written->offset = m_offset;
    }
    if (std::fwrite(header, 1, sizeof header, m_data) != sizeof header
        || std::fwrite(f.data, 1, f.size, m_data) != f.size) {
        *error = sysError(m_dataName);
        return false;
    }
    m_offset += sizeof header + f.size;
    ++m_segment.frames;
    m_segment.lenses |= 1u << f.lens;
    m_segment.end = std::max(m_segment.end, f.second);
    return true;
}

bool CardWriter::endSegment(int64_t end, std::string *error)
{
    if (!m_data) {
        *error = "no segment open";
        return false;
    }
    const bool closed = std::fclose(m_data) == 0;
    m_data = nullptr;
    if (!closed) {
        *error = sysError(m_dataName);
        return false;
    }
    m_segment.end = std::max(m_segment.end, end);
    m_segment.bytes = m_offset;
    if (!writeFile(keyFileName(m_segmentDate, m_segment.fileNo), encodeKeys(m_keys), error))
        return false;
    m_days[m_segmentDate].segments.push_back(m_segment);
    return true;
}

bool CardWriter::finish(std::string *error)
{
    if (m_data && !endSegment(m_segment.end, error))
        return false;
    RootIndex root;
    root.dualLens = m_dualLens;
    for (const auto &[date, day] : m_days) {
        if (day.segments.empty())
            continue;
        if (!writeFile(dayIndexName(date), encodeDay(day), error))
            return false;
        DayEntry e;
        e.date = date;
        e.segments = uint32_t(day.segments.size());
        for (const SegmentEntry &s : day.segments)
            e.types |= s.type;
        root.days.push_back(e);
    }
    return writeFile(kIndexName, encodeRoot(root), error);
}

bool CardWriter::writeFile(const std::string &relative, const std::vector<uint8_t> &bytes,
                           std::string *error)
{
    const std::string path = (fs::path(m_root) / relative).string();
    FILE *f = std::fopen(path.c_str(), "wbe");
    if (!f) {
        *error = sysError(path);
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !ok) {
        *error = sysError(path);
        return false;
    }
    return true;
}

} // namespace quillon
