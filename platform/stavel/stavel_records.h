#pragma once
// Records exchanged with the local database. Each is a fixed-size little-endian block;
// texts are NUL-terminated byte strings whose width includes the terminator. Reserved
// bytes are stored and handed back as they were given.

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

// A device row (LAN or cloud), partitioned by owner. Identity: (owner, szId, szDevId).
struct TDbDevInfo {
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
static_assert(sizeof(TDbDevInfo) == 1648, "TDbDevInfo layout");
static_assert(offsetof(TDbDevInfo, szId) == 8, "TDbDevInfo layout");
static_assert(offsetof(TDbDevInfo, szName) == 40, "TDbDevInfo layout");
static_assert(offsetof(TDbDevInfo, szDevId) == 104, "TDbDevInfo layout");
static_assert(offsetof(TDbDevInfo, szGroupName) == 136, "TDbDevInfo layout");
static_assert(offsetof(TDbDevInfo, iDevKind) == 264, "TDbDevInfo layout");
static_assert(offsetof(TDbDevInfo, szUser) == 268, "TDbDevInfo layout");
static_assert(offsetof(TDbDevInfo, szPassword) == 300, "TDbDevInfo layout");
static_assert(offsetof(TDbDevInfo, iPlayLayout) == 332, "TDbDevInfo layout");
static_assert(offsetof(TDbDevInfo, szPlayStatus) == 340, "TDbDevInfo layout");
static_assert(offsetof(TDbDevInfo, iCmdPort) == 1620, "TDbDevInfo layout");
static_assert(offsetof(TDbDevInfo, iPort) == 1624, "TDbDevInfo layout");
static_assert(offsetof(TDbDevInfo, iLensCount) == 1628, "TDbDevInfo layout");

// A device group, partitioned by owner, keyed by name.
struct TDevGroupInfo {
    int32_t iGroupId;
    int32_t iReserved;
    char szGroupName[128];
    int32_t iGroupValue1;    // all-recording flag
    int32_t iGroupValue2;    // all-playing flag
};
static_assert(sizeof(TDevGroupInfo) == 144, "TDevGroupInfo layout");
static_assert(offsetof(TDevGroupInfo, szGroupName) == 8, "TDevGroupInfo layout");
static_assert(offsetof(TDevGroupInfo, iGroupValue1) == 136, "TDevGroupInfo layout");

// A recorder channel name; the owner is inside the record. Key: (owner, device, channel).
struct TNvrChannelName {
    char szOwner[256];
    char szDevId[256];
    int32_t iChannel;        // 1-based
    char szChannelName[256]; // local 8-bit code page
};
static_assert(sizeof(TNvrChannelName) == 772, "TNvrChannelName layout");
static_assert(offsetof(TNvrChannelName, iChannel) == 512, "TNvrChannelName layout");
static_assert(offsetof(TNvrChannelName, szChannelName) == 516, "TNvrChannelName layout");

// A user row. id 0 asks for a new row.
struct TDbUserInfo {
    int32_t id;
    int32_t reserved0;
    char name[32];
    char password[32];       // kept encrypted at rest
    char reserved1[8];
    int32_t type;            // 0 local, 1 cloud account, 2 QR-code account
    int32_t rememberPassword;
};
static_assert(sizeof(TDbUserInfo) == 88, "TDbUserInfo layout");
static_assert(offsetof(TDbUserInfo, name) == 8, "TDbUserInfo layout");
static_assert(offsetof(TDbUserInfo, password) == 40, "TDbUserInfo layout");
static_assert(offsetof(TDbUserInfo, type) == 80, "TDbUserInfo layout");
static_assert(offsetof(TDbUserInfo, rememberPassword) == 84, "TDbUserInfo layout");

struct RecordSchemeRange {
    int16_t sStartMinute;
    int16_t sEndMinute;
};

struct RecordSchemeDay {
    int32_t iRangeCount;
    RecordSchemeRange ranges[8];
};
static_assert(sizeof(RecordSchemeDay) == 36, "RecordSchemeDay layout");

struct RecordSchemeDevice {
    char szDevId[32];
    int32_t iDevType;
    int32_t iChannel;
    int32_t iStreamType;
};
static_assert(sizeof(RecordSchemeDevice) == 44, "RecordSchemeDevice layout");

// A recording strategy, partitioned by owner, keyed by schName.
struct RecordScheme {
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
    RecordSchemeDay weekSchedule[7];
    RecordSchemeDevice devices[256];
    int32_t iDevCount;
};
static_assert(sizeof(RecordScheme) == 19792, "RecordScheme layout");
static_assert(offsetof(RecordScheme, schName) == 8, "RecordScheme layout");
static_assert(offsetof(RecordScheme, storagePath) == 56, "RecordScheme layout");
static_assert(offsetof(RecordScheme, iStoragePathCount) == 8248, "RecordScheme layout");
static_assert(offsetof(RecordScheme, iReserved2) == 8256, "RecordScheme layout");
static_assert(offsetof(RecordScheme, weekSchedule) == 8272, "RecordScheme layout");
static_assert(offsetof(RecordScheme, devices) == 8524, "RecordScheme layout");
static_assert(offsetof(RecordScheme, iDevCount) == 19788, "RecordScheme layout");

#pragma pack(pop)

// Size of the system configuration block kept per user name; the layer keeps it opaque.
constexpr int CMS_DB_SYSTEM_CONFIG_SIZE = 1344;
