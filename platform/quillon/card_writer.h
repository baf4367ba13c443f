#pragma once
// Writes a recording card in the layout of README.md: segments of frames of one or two
// lenses, then the day indexes and the root index. Used by devsim's card program and by
// the tests' fixture cards. One owner thread.

#include "card_format.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace quillon {

class CardWriter {
public:
    struct Frame {
        uint8_t type = 0;         // 1 H.264, 2 H.265, 3 G.711 mu-law
        uint8_t subType = 0;      // 1 key frame
        uint8_t lens = 0;
        uint64_t stamp = 0;       // 90 kHz
        int64_t second = 0;       // time_t
        const uint8_t *data = nullptr;
        uint32_t size = 0;
    };
    struct Written {
        uint32_t number = 0;      // frame number given to the frame
        uint64_t offset = 0;      // of its block in the data file
    };

    CardWriter() = default;
    ~CardWriter();
    CardWriter(const CardWriter &) = delete;
    CardWriter &operator=(const CardWriter &) = delete;

    // root: created when missing; it must be empty (nothing of the caller is overwritten).
    bool create(const std::string &root, bool dualLens, std::string *error);
    // A segment belongs to the local day of its start; segments of a day are written in
    // ascending time order.
    bool beginSegment(int64_t start, uint32_t typeWord, std::string *error);
    bool writeFrame(const Frame &frame, Written *written, std::string *error);
    bool endSegment(int64_t end, std::string *error);
    // Writes the day indexes and the root index last, so a card cut short has no index.
    bool finish(std::string *error);

    // Relative path of the data file of the open (or last) segment.
    const std::string &currentDataFile() const { return m_dataName; }
    const std::string &root() const { return m_root; }

private:
    bool writeFile(const std::string &relative, const std::vector<uint8_t> &bytes, std::string *error);

    std::string m_root;
    bool m_dualLens = false;
    std::map<uint32_t, DayIndex> m_days;
    FILE *m_data = nullptr;
    std::string m_dataName;
    SegmentEntry m_segment;
    uint32_t m_segmentDate = 0;
    uint64_t m_offset = 0;
    std::vector<KeyEntry> m_keys;
    uint32_t m_numbers[2][2] = {};   // [lens][audio]
    std::vector<char> m_buffer;
};

} // namespace quillon
