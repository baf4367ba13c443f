#pragma once
// A recording strategy as it is stored in the local database and handed between the
// strategy page and the engine: one fixed block of 19,792 bytes, little-endian, texts
// NUL-terminated UTF-8.

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

struct RecordSchemeRange {
    int16_t sStartMinute;   // minutes since local midnight, both ends included
    int16_t sEndMinute;     // 1440 allowed: a whole day is 0-1440
};

struct RecordSchemeDay {
    int32_t iRangeCount;    // 0-8
    RecordSchemeRange ranges[8];
};

struct RecordSchemeDevice {
    char szDevId[32];       // the record's device id (shared by a recorder's channels)
    int32_t iDevType;       // the record's kind word
    int32_t iChannel;       // 0 for a camera
    int32_t iStreamType;    // 0 main, 1 sub stream
};

struct RecordScheme {
    int32_t iReserved0[2];
    char schName[32];
    int32_t iSchType;           // 0 "Default Strategy", 1 made by the operator
    int32_t iTurnOn;            // 1 while the operator has it started
    int32_t iSavePolicy;        // full storage: 0 delete the oldest days, 1 stop
    int32_t iReserved1;
    char storagePath[32][256];
    int32_t iStoragePathCount;
    int32_t iTimeFile;          // minutes per file
    int32_t iReserved2;         // 3
    int32_t iReserved3;         // 30
    int32_t iRecordAudio;
    int32_t iReserved4;
    RecordSchemeDay weekSchedule[7];   // 0 Monday ... 6 Sunday
    RecordSchemeDevice devices[256];
    int32_t iDevCount;
};

#pragma pack(pop)

constexpr int kRecordSchemeSize = 19792;
constexpr int kRecordSchemeMaxPaths = 32;
constexpr int kRecordSchemeMaxDevices = 256;
constexpr int kRecordSchemeMaxRanges = 8;

static_assert(sizeof(RecordSchemeRange) == 4, "range");
static_assert(sizeof(RecordSchemeDay) == 36, "day");
static_assert(sizeof(RecordSchemeDevice) == 44, "device entry");
static_assert(offsetof(RecordSchemeDevice, iDevType) == 32, "device entry");
static_assert(offsetof(RecordSchemeDevice, iChannel) == 36, "device entry");
static_assert(offsetof(RecordSchemeDevice, iStreamType) == 40, "device entry");
static_assert(sizeof(RecordScheme) == kRecordSchemeSize, "strategy record");
static_assert(offsetof(RecordScheme, schName) == 8, "strategy record");
static_assert(offsetof(RecordScheme, iSchType) == 40, "strategy record");
static_assert(offsetof(RecordScheme, iTurnOn) == 44, "strategy record");
static_assert(offsetof(RecordScheme, iSavePolicy) == 48, "strategy record");
static_assert(offsetof(RecordScheme, iReserved1) == 52, "strategy record");
static_assert(offsetof(RecordScheme, storagePath) == 56, "strategy record");
static_assert(offsetof(RecordScheme, iStoragePathCount) == 8248, "strategy record");
static_assert(offsetof(RecordScheme, iTimeFile) == 8252, "strategy record");
static_assert(offsetof(RecordScheme, iReserved2) == 8256, "strategy record");
static_assert(offsetof(RecordScheme, iReserved3) == 8260, "strategy record");
static_assert(offsetof(RecordScheme, iRecordAudio) == 8264, "strategy record");
static_assert(offsetof(RecordScheme, iReserved4) == 8268, "strategy record");
static_assert(offsetof(RecordScheme, weekSchedule) == 8272, "strategy record");
static_assert(offsetof(RecordScheme, devices) == 8524, "strategy record");
static_assert(offsetof(RecordScheme, iDevCount) == 19788, "strategy record");
