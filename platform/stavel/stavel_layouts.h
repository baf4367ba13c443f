#pragma once
// The layer's own view of the records it stores. The records themselves belong to their
// callers (the device registry, the login dialog, the recording schedules), which pass
// them by pointer; these mirrors give the layer the offsets of the fields it reads as
// keys and of the secrets it seals. Each is a fixed-size little-endian block; texts are
// NUL-terminated byte strings whose width includes the terminator.

#include <cstddef>
#include <cstdint>

#include "stavel.h"

#pragma pack(push, 1)

// A device row (LAN or cloud), partitioned by owner. Identity: (owner, szId, szDevId).
struct StavelDevRow {
    int32_t iOrder;
    int32_t iReserved0;
    char szId[32];           // registry id: IPv4 address (LAN) or decimal cloud id
    char szName[64];
    char szDevId[32];
    char szGroupName[128];
    int32_t iDevKind;
    char szUser[32];
    char szPassword[32];     // kept encrypted at rest
    int32_t iPlayLayout;
    int32_t iReserved1;
    char szPlayStatus[1280];
    int32_t iCmdPort;
    int32_t iPort;
    int32_t iLensCount;
    char reserved2[16];
};
static_assert(sizeof(StavelDevRow) == 1648, "StavelDevRow layout");
static_assert(offsetof(StavelDevRow, szId) == 8, "StavelDevRow layout");
static_assert(offsetof(StavelDevRow, szName) == 40, "StavelDevRow layout");
static_assert(offsetof(StavelDevRow, szDevId) == 104, "StavelDevRow layout");
static_assert(offsetof(StavelDevRow, szGroupName) == 136, "StavelDevRow layout");
static_assert(offsetof(StavelDevRow, iDevKind) == 264, "StavelDevRow layout");
static_assert(offsetof(StavelDevRow, szUser) == 268, "StavelDevRow layout");
static_assert(offsetof(StavelDevRow, szPassword) == 300, "StavelDevRow layout");
static_assert(offsetof(StavelDevRow, iPlayLayout) == 332, "StavelDevRow layout");
static_assert(offsetof(StavelDevRow, szPlayStatus) == 340, "StavelDevRow layout");
static_assert(offsetof(StavelDevRow, iCmdPort) == 1620, "StavelDevRow layout");
static_assert(offsetof(StavelDevRow, iPort) == 1624, "StavelDevRow layout");
static_assert(offsetof(StavelDevRow, iLensCount) == 1628, "StavelDevRow layout");

// A device group, partitioned by owner, keyed by name.
struct StavelGroupRow {
    int32_t iGroupId;
    int32_t iReserved;
    char szGroupName[128];
    int32_t iGroupValue1;    // all-recording flag
    int32_t iGroupValue2;    // all-playing flag
};
static_assert(sizeof(StavelGroupRow) == 144, "StavelGroupRow layout");
static_assert(offsetof(StavelGroupRow, szGroupName) == 8, "StavelGroupRow layout");
static_assert(offsetof(StavelGroupRow, iGroupValue1) == 136, "StavelGroupRow layout");

// A recorder channel name; the owner is inside the record. Key: (owner, device, channel).
struct StavelChannelNameRow {
    char szOwner[256];
    char szDevId[256];
    int32_t iChannel;        // 1-based
    char szChannelName[256]; // local 8-bit code page
};
static_assert(sizeof(StavelChannelNameRow) == 772, "StavelChannelNameRow layout");
static_assert(offsetof(StavelChannelNameRow, iChannel) == 512, "StavelChannelNameRow layout");
static_assert(offsetof(StavelChannelNameRow, szChannelName) == 516, "StavelChannelNameRow layout");

// A user row. id 0 asks for a new row.
struct StavelUserRow {
    int32_t id;
    int32_t reserved0;
    char name[32];
    char password[32];       // kept encrypted at rest
    char reserved1[8];
    int32_t type;            // 0 local, 1 cloud account, 2 QR-code account
    int32_t rememberPassword;
};
static_assert(sizeof(StavelUserRow) == 88, "StavelUserRow layout");
static_assert(offsetof(StavelUserRow, name) == 8, "StavelUserRow layout");
static_assert(offsetof(StavelUserRow, password) == 40, "StavelUserRow layout");
static_assert(offsetof(StavelUserRow, type) == 80, "StavelUserRow layout");
static_assert(offsetof(StavelUserRow, rememberPassword) == 84, "StavelUserRow layout");

struct StavelSchemeRange {
    int16_t sStartMinute;
    int16_t sEndMinute;
};

struct StavelSchemeDay {
    int32_t iRangeCount;
    StavelSchemeRange ranges[8];
};
static_assert(sizeof(StavelSchemeDay) == 36, "StavelSchemeDay layout");

struct StavelSchemeDevice {
    char szDevId[32];
    int32_t iDevType;
    int32_t iChannel;
    int32_t iStreamType;
};
static_assert(sizeof(StavelSchemeDevice) == 44, "StavelSchemeDevice layout");

// A recording strategy, partitioned by owner, keyed by schName.
struct StavelSchemeRow {
    int32_t iReserved0[2];
    char schName[32];
    int32_t iSchType;
    int32_t iTurnOn;
    int32_t iSavePolicy;
    int32_t iReserved1;
    char storagePath[32][256];
    int32_t iStoragePathCount;
    int32_t iTimeFile;
    int32_t iReserved2;
    int32_t iReserved3;
    int32_t iRecordAudio;
    int32_t iReserved4;
    StavelSchemeDay weekSchedule[7];
    StavelSchemeDevice devices[256];
    int32_t iDevCount;
};
static_assert(sizeof(StavelSchemeRow) == 19792, "StavelSchemeRow layout");
static_assert(offsetof(StavelSchemeRow, schName) == 8, "StavelSchemeRow layout");
static_assert(offsetof(StavelSchemeRow, storagePath) == 56, "StavelSchemeRow layout");
static_assert(offsetof(StavelSchemeRow, iStoragePathCount) == 8248, "StavelSchemeRow layout");
static_assert(offsetof(StavelSchemeRow, iReserved2) == 8256, "StavelSchemeRow layout");
static_assert(offsetof(StavelSchemeRow, weekSchedule) == 8272, "StavelSchemeRow layout");
static_assert(offsetof(StavelSchemeRow, devices) == 8524, "StavelSchemeRow layout");
static_assert(offsetof(StavelSchemeRow, iDevCount) == 19788, "StavelSchemeRow layout");

#pragma pack(pop)

static_assert(sizeof(StavelDevRow) == CMS_DB_DEV_INFO_SIZE, "device row");
static_assert(sizeof(StavelGroupRow) == CMS_DB_GROUP_INFO_SIZE, "group row");
static_assert(sizeof(StavelChannelNameRow) == CMS_DB_NVR_CHANNEL_NAME_SIZE, "channel name row");
static_assert(sizeof(StavelUserRow) == CMS_DB_USER_INFO_SIZE, "user row");
static_assert(sizeof(StavelSchemeRow) == CMS_DB_RECORD_SCHEME_SIZE, "recording strategy");

// The callers' records, seen through the mirrors.
inline StavelDevRow *toLayout(TDbDevInfo *p) { return reinterpret_cast<StavelDevRow *>(p); }
inline const StavelDevRow *toLayout(const TDbDevInfo *p) { return reinterpret_cast<const StavelDevRow *>(p); }
inline StavelGroupRow *toLayout(TDevGroupInfo *p) { return reinterpret_cast<StavelGroupRow *>(p); }
inline StavelChannelNameRow *toLayout(TNvrChannelName *p) { return reinterpret_cast<StavelChannelNameRow *>(p); }
inline const StavelChannelNameRow *toLayout(const TNvrChannelName *p) { return reinterpret_cast<const StavelChannelNameRow *>(p); }
inline StavelUserRow *toLayout(TDbUserInfo *p) { return reinterpret_cast<StavelUserRow *>(p); }
inline StavelSchemeRow *toLayout(RecordScheme *p) { return reinterpret_cast<StavelSchemeRow *>(p); }
inline const StavelSchemeRow *toLayout(const RecordScheme *p) { return reinterpret_cast<const StavelSchemeRow *>(p); }

// And back, for the layer's own tests and tools.
inline TDbDevInfo *toRecord(StavelDevRow *p) { return reinterpret_cast<TDbDevInfo *>(p); }
inline const TDbDevInfo *toRecord(const StavelDevRow *p) { return reinterpret_cast<const TDbDevInfo *>(p); }
inline TDevGroupInfo *toRecord(StavelGroupRow *p) { return reinterpret_cast<TDevGroupInfo *>(p); }
inline TNvrChannelName *toRecord(StavelChannelNameRow *p) { return reinterpret_cast<TNvrChannelName *>(p); }
inline const TNvrChannelName *toRecord(const StavelChannelNameRow *p) { return reinterpret_cast<const TNvrChannelName *>(p); }
inline TDbUserInfo *toRecord(StavelUserRow *p) { return reinterpret_cast<TDbUserInfo *>(p); }
inline RecordScheme *toRecord(StavelSchemeRow *p) { return reinterpret_cast<RecordScheme *>(p); }
inline const RecordScheme *toRecord(const StavelSchemeRow *p) { return reinterpret_cast<const RecordScheme *>(p); }
