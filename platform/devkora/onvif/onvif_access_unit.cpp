#include "onvif_access_unit.h"

#include <utility>

namespace {

// the first macroblock of an H.264 slice (the ue(v) after its header byte); -1 if cut short
int firstMacroblock(const uint8_t *payload, int size)
{
    uint8_t rbsp[8];
    int n = 0, zeros = 0;
    for (int i = 0; i < size && n < int(sizeof rbsp); ++i) {
        if (zeros >= 2 && payload[i] == 3) {
            zeros = 0;
            continue;
        }
        rbsp[n++] = payload[i];
        zeros = payload[i] == 0 ? zeros + 1 : 0;
    }
    const int bits = n * 8;
    auto bit = [&](int at) { return (rbsp[at / 8] >> (7 - at % 8)) & 1; };
    int at = 0, leading = 0;
    while (at < bits && !bit(at)) {
        ++leading;
        ++at;
    }
    if (at >= bits || leading > 30 || at + 1 + leading > bits)
        return -1;
    ++at;
    int value = 0;
    for (int i = 0; i < leading; ++i)
        value = (value << 1) | bit(at++);
    return (1 << leading) - 1 + value;
}

int startCodeLength(const uint8_t *p, int size)
{
    if (size >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1)
        return 4;
    if (size >= 3 && p[0] == 0 && p[1] == 0 && p[2] == 1)
        return 3;
    return 0;
}

} // namespace

void AccessUnitAssembler::noteFullFragment(int size)
{
    if (size > m_fragment) {
        m_fragment = size;
        m_fragmentSeen = 1;
    } else if (size == m_fragment) {
        ++m_fragmentSeen;
    }
}

bool AccessUnitAssembler::lastUnitWhole(const uint8_t *data, int size, int unitsInPacket) const
{
    if (unitsInPacket != 1)
        return true;   // an aggregation packet holds whole units
    // the first fragment of a unit: its start code, the unit's header and a full fragment
    const int header = m_hevc ? 2 : 1;
    return size != m_fragment + startCodeLength(data, size) + header;
}

void AccessUnitAssembler::handOn(Building &b, bool early, std::vector<Unit> *out)
{
    Unit u;
    u.data = std::move(b.data);
    u.pts = b.pts;
    u.key = b.key;
    u.parameterSets = b.parameterSets;
    u.early = early;
    if (!m_hevc) {
        if (b.layout == m_layout) {
            ++m_stable;
        } else {
            m_layout = b.layout;
            m_stable = 1;
        }
    }
    out->push_back(std::move(u));
    b.clear();
}

void AccessUnitAssembler::addUnit(const uint8_t *unit, int size, int64_t pts, std::vector<Unit> *out)
{
    const int sc = startCodeLength(unit, size);
    const int header = m_hevc ? 2 : 1;
    const int type = size > sc ? (m_hevc ? (unit[sc] >> 1) & 0x3F : unit[sc] & 0x1F) : -1;
    const bool slice = m_hevc ? type >= 0 && type <= 31 : type >= 1 && type <= 5;
    if (slice) {
        int firstMb = -1;
        bool first;
        if (m_hevc) {
            first = size <= sc + header || (unit[sc + header] & 0x80);   // first_slice_segment_in_pic_flag
        } else {
            firstMb = firstMacroblock(unit + sc + header, size - sc - header);
            first = firstMb <= 0;
        }
        if (first && (m_picture.hasSlice || m_handedOn)) {
            // a new picture: the last one ends here, the units held since its last slice open this one
            if (!m_handedOn)
                handOn(m_picture, false, out);
            m_handedOn = false;
            m_picture = std::move(m_head);
            m_head.clear();
        } else if (!first && m_handedOn) {
            // more of a picture already handed on: the guess was wrong
            ++m_lateDrops;
            m_earlyOff = true;
            m_head.clear();
            m_place = Place::Dropped;
            m_lastUnitIsSlice = true;
            return;
        } else if (!m_head.data.isEmpty()) {
            // the units held after the last slice were this picture's own (repeated parameter sets)
            m_picture.data.append(m_head.data);
            m_picture.parameterSets |= m_head.parameterSets;
            m_head.clear();
        }
        if (m_picture.data.isEmpty())
            m_picture.pts = pts;
        m_picture.data.append(reinterpret_cast<const char *>(unit), size);
        m_picture.hasSlice = true;
        m_picture.key |= m_hevc ? type >= 16 && type <= 23 : type == 5;
        if (!m_hevc)
            m_picture.layout.push_back(firstMb);
        m_place = Place::Picture;
        m_lastUnitIsSlice = true;
        return;
    }
    m_lastUnitIsSlice = false;
    const bool parameterSet = m_hevc ? type == 33 : type == 7;
    // end of sequence, end of stream, filler (and H.265's suffix SEI) close the picture they follow
    const bool trailing = m_hevc ? type == 36 || type == 37 || type == 38 || type == 40
                                 : type == 10 || type == 11 || type == 12;
    if (m_handedOn && trailing && m_head.data.isEmpty()) {
        m_place = Place::Dropped;   // of a picture already handed on; nothing a decoder needs
        return;
    }
    Building &to = (!m_picture.hasSlice && !m_handedOn) || (trailing && m_head.data.isEmpty() && !m_handedOn)
                       ? m_picture
                       : m_head;
    if (to.data.isEmpty())
        to.pts = pts;
    to.data.append(reinterpret_cast<const char *>(unit), size);
    to.parameterSets |= parameterSet;
    m_place = &to == &m_picture ? Place::Picture : Place::Head;
}

void AccessUnitAssembler::push(const uint8_t *data, int size, int64_t pts, std::vector<Unit> *out)
{
    if (!data || size <= 0)
        return;
    bool whole;
    if (!startCodeLength(data, size)) {
        // a fragment continuing the last unit
        whole = m_fragmentSeen >= 8 && size < m_fragment;
        noteFullFragment(size);
        if (m_place == Place::Picture && m_handedOn) {
            ++m_lateDrops;   // the picture went on without it: the guess was wrong
            m_earlyOff = true;
            m_place = Place::Dropped;
        }
        if (m_place == Place::Dropped) {
            return;
        }
        (m_place == Place::Picture ? m_picture : m_head).data.append(reinterpret_cast<const char *>(data), size);
    } else {
        std::vector<int> starts;
        for (int i = 0; i + 2 < size; ++i) {
            if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
                starts.push_back(i > 0 && data[i - 1] == 0 ? i - 1 : i);
                i += 2;
            }
        }
        for (size_t k = 0; k < starts.size(); ++k) {
            const int end = k + 1 < starts.size() ? starts[k + 1] : size;
            addUnit(data + starts[k], end - starts[k], pts, out);
        }
        whole = lastUnitWhole(data, size, int(starts.size()));
    }
    if (m_picture.data.size() > m_maxBytes || m_head.data.size() > m_maxBytes) {
        ++m_oversized;
        m_picture.clear();
        m_head.clear();
        m_place = Place::Dropped;
        return;
    }
    // handed on at its last slice's end when the slices match the stable layout
    if (!m_hevc && !m_earlyOff && !m_handedOn && m_place == Place::Picture && m_lastUnitIsSlice && whole
        && m_head.data.isEmpty() && m_stable >= 3 && m_fragmentSeen >= 8 && m_picture.layout == m_layout) {
        handOn(m_picture, true, out);
        m_handedOn = true;
    }
}

bool AccessUnitAssembler::finish(Unit *out)
{
    if (m_handedOn || !m_picture.hasSlice)
        return false;
    m_picture.data.append(m_head.data);
    m_head.clear();
    std::vector<Unit> units;
    handOn(m_picture, false, &units);
    *out = std::move(units.front());
    return true;
}

namespace {

// Exp-Golomb reading of an escaped NAL unit's payload; a read past the end fails.
class BitReader
{
public:
    BitReader(const uint8_t *p, int n)
    {
        int zeros = 0;
        for (int i = 0; i < n && m_bytes.size() < 256; ++i) {
            if (zeros >= 2 && p[i] == 3) {
                zeros = 0;
                continue;
            }
            m_bytes.push_back(p[i]);
            zeros = p[i] == 0 ? zeros + 1 : 0;
        }
    }
    bool ok() const { return m_ok; }
    unsigned bit()
    {
        if (m_at >= m_bytes.size() * 8) {
            m_ok = false;
            return 0;
        }
        const unsigned b = (m_bytes[m_at / 8] >> (7 - m_at % 8)) & 1;
        ++m_at;
        return b;
    }
    unsigned bits(int n)
    {
        unsigned v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 1) | bit();
        return v;
    }
    unsigned ue()
    {
        int leading = 0;
        while (m_ok && !bit() && leading < 32)
            ++leading;
        if (leading >= 32) {
            m_ok = false;
            return 0;
        }
        return (1u << leading) - 1 + bits(leading);
    }
    int se()
    {
        const unsigned v = ue();
        return v & 1 ? int((v + 1) / 2) : -int(v / 2);
    }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_at = 0;
    bool m_ok = true;
};

} // namespace

bool h264PictureSize(const uint8_t *data, int size, int *width, int *height)
{
    for (int i = 0; i + 4 < size; ++i) {
        if (!(data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) || (data[i + 3] & 0x1F) != 7)
            continue;
        BitReader r(data + i + 4, size - i - 4);
        const unsigned profile = r.bits(8);
        r.bits(16);   // constraint flags, level
        r.ue();       // sps id
        unsigned chroma = 1;
        if (profile == 100 || profile == 110 || profile == 122 || profile == 244 || profile == 44 || profile == 83
            || profile == 86 || profile == 118 || profile == 128 || profile == 138 || profile == 139 || profile == 134
            || profile == 135) {
            chroma = r.ue();
            if (chroma == 3)
                r.bit();   // separate colour planes
            r.ue();
            r.ue();        // bit depths
            r.bit();
            if (r.bit()) {   // scaling matrices: skipped
                for (int list = 0; list < (chroma != 3 ? 8 : 12) && r.ok(); ++list) {
                    if (!r.bit())
                        continue;
                    int last = 8, next = 8;
                    for (int j = 0; j < (list < 6 ? 16 : 64) && r.ok(); ++j) {
                        if (next != 0)
                            next = (last + r.se() + 256) % 256;
                        last = next == 0 ? last : next;
                    }
                }
            }
        }
        r.ue();   // log2 max frame num
        const unsigned pocType = r.ue();
        if (pocType == 0) {
            r.ue();
        } else if (pocType == 1) {
            r.bit();
            r.se();
            r.se();
            const unsigned cycle = r.ue();
            for (unsigned k = 0; k < cycle && k < 256 && r.ok(); ++k)
                r.se();
        }
        r.ue();   // reference frames
        r.bit();
        const unsigned mbWidth = r.ue() + 1, mapHeight = r.ue() + 1;
        const unsigned frameMbsOnly = r.bit();
        if (!frameMbsOnly)
            r.bit();
        r.bit();
        unsigned cropLeft = 0, cropRight = 0, cropTop = 0, cropBottom = 0;
        if (r.bit()) {
            cropLeft = r.ue();
            cropRight = r.ue();
            cropTop = r.ue();
            cropBottom = r.ue();
        }
        if (!r.ok() || chroma > 3 || mbWidth > 1024 || mapHeight > 1024)
            return false;
        const unsigned unitX = chroma == 1 || chroma == 2 ? 2 : 1;
        const unsigned unitY = (chroma == 1 ? 2 : 1) * (2 - frameMbsOnly);
        const long w = long(mbWidth) * 16 - long(unitX) * (cropLeft + cropRight);
        const long h = long(mapHeight) * 16 * (2 - frameMbsOnly) - long(unitY) * (cropTop + cropBottom);
        if (w <= 0 || h <= 0)
            return false;
        *width = int(w);
        *height = int(h);
        return true;
    }
    return false;
}

