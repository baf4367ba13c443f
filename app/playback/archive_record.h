#pragma once
// One stretch of recording of a device on a day, as the time line draws it and the
// playback windows start replay from it. Always handled through ArchiveRecordPtr.

#include <cstdint>
#include <memory>
#include <string>

class ArchiveRecord
{
public:
    ArchiveRecord() = default;

    int64_t duration() const { return m_duration; }
    int64_t startTime() const { return m_startTime; }
    int64_t rangeStart() const { return m_rangeStart; }
    int64_t rangeEnd() const { return m_rangeStart + m_rangeLength; }
    bool contains(int64_t t) const { return m_startTime <= t && t < m_startTime + m_duration; }

    int64_t m_duration = 0;      // ms
    int64_t m_startTime = 0;     // ms since the epoch, local time of the searched day
    uint32_t m_color = 0x0000FF; // 0xRRGGBB; drawn only when both range ends are non-zero
    int64_t m_rangeStart = 0;    // ms since the epoch
    int64_t m_rangeLength = 0;   // ms
    std::string m_filePath;      // a device's path is only ever shown or sent back, never opened here
    std::string m_deviceId;
    std::string m_recordType;    // one character
};

using ArchiveRecordPtr = std::shared_ptr<ArchiveRecord>;
