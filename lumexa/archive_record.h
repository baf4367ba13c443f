#pragma once
// One recording segment of the selected day, as the player and its time line show it.

#include <QList>
#include <QSharedPointer>

#include <cstdint>

class ArchiveRecord
{
public:
    int32_t duration = 0;       // seconds
    int32_t startTime = 0;      // time_t
    uint32_t color = 255;       // 0xRRGGBB
    int32_t rangeStart = 0;
    int32_t rangeLength = 0;
    uint32_t recordType = 0;    // bits 0-15 lens 0, 16-31 lens 1
};

typedef QSharedPointer<ArchiveRecord> ArchiveRecordPtr;
