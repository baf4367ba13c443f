#pragma once
// Records of the local configuration store: the items handed to getLocalConfig /
// setLocalConfig and the system configuration block kept in the local database.
// All little-endian, packed; texts are NUL-terminated 8-bit arrays.

#include <cstddef>
#include <cstdint>

enum LocalConfigItem {
    CFG_ITEM_ALL = 1,                // TLocalSettings
    CFG_ITEM_PATHS = 2,              // TStoragePaths
    CFG_ITEM_PLAY = 3,               // TPlaySettings
    CFG_ITEM_TIME_SYNC = 4,          // TTimeSyncSettings
    CFG_ITEM_LIVE_VIEW = 5,          // TLiveViewState
    CFG_ITEM_HWACCEL = 6,            // int32
    CFG_ITEM_MULTITHREAD_DECODE = 7, // int32
    CFG_ITEM_NVR_FAST_FRAME = 8,     // int32
    CFG_ITEM_PLAY_MODE = 9,          // int32
    CFG_ITEM_NETWORK_ADAPTION = 10,  // int32
    CFG_ITEM_BOOT_AUTOMATIC = 11,    // int32
    CFG_ITEM_AUTO_LOGIN = 12,        // int32
    CFG_ITEM_LAST_LOGIN_USER = 13,   // char[32]
    CFG_ITEM_MODE_WORD = 14,         // int32
    CFG_ITEM_LANGUAGE = 15,          // int32
    CFG_ITEM_LOGIN = 16,             // TLoginSettings
};

// Language types of the interface.
enum LocalLanguageType {
    LANGUAGE_CHINESE = 0,
    LANGUAGE_ENGLISH = 1,
    LANGUAGE_TURKISH = 2,
    LANGUAGE_RUSSIAN = 3,
};

constexpr int LOCAL_CONFIG_PATH_SIZE = 300;
constexpr int LOCAL_CONFIG_USER_SIZE = 32;
constexpr int SYSTEM_CONFIG_FACTORY_BITS = 0xF;

#pragma pack(push, 1)

struct TStoragePaths {
    char manualRecordPath[LOCAL_CONFIG_PATH_SIZE];
    char snapshotPath[LOCAL_CONFIG_PATH_SIZE];
    char backupPath[LOCAL_CONFIG_PATH_SIZE];
    int32_t pathsReserved;   // picture format of the path settings (0 = ".jpg")
};
static_assert(sizeof(TStoragePaths) == 904, "TStoragePaths layout");

struct TPlaySettings {
    int32_t language;
    int32_t spareValue;
    int32_t hangupReminder;
    int32_t videoOutput;     // 0 OpenGL, 1 Direct3D 9, 2 frame image
    int32_t playMode;        // 0 Delay, 1 A Little Delay, 2 Real Time
    int32_t hwaccelMode;     // 0 Disable, 1 Dxva2
    int32_t multiThreadDecode;
    int32_t nvrFastFrameType; // 0 All Frame, 1 Only I Frame
    int32_t networkAdaption;
    uint8_t devNameSynOsd;
    uint8_t synchronousReplay;
    uint8_t openOnvif;
    uint8_t pad;
};
static_assert(sizeof(TPlaySettings) == 40, "TPlaySettings layout");
static_assert(offsetof(TPlaySettings, devNameSynOsd) == 36, "TPlaySettings layout");

struct TTimeSyncSettings {
    uint8_t enabled;
    uint8_t pad[3];
    int32_t syncInterval;    // seconds
    int32_t maxTimeError;    // seconds
};
static_assert(sizeof(TTimeSyncSettings) == 12, "TTimeSyncSettings layout");

struct TLocalSettings {
    TStoragePaths paths;
    TPlaySettings play;
    TTimeSyncSettings timeSync;
};
static_assert(sizeof(TLocalSettings) == 956, "TLocalSettings layout");
static_assert(offsetof(TLocalSettings, play) == 904, "TLocalSettings layout");
static_assert(offsetof(TLocalSettings, timeSync) == 944, "TLocalSettings layout");

struct TLiveViewState {
    int32_t fullScreen;
    int32_t patrolRunning;
    int32_t displayMode;
};
static_assert(sizeof(TLiveViewState) == 12, "TLiveViewState layout");

struct TLoginSettings {
    int32_t bootAutomatic;
    int32_t autoLogin;
    char lastLoginUser[LOCAL_CONFIG_USER_SIZE];
    int32_t modeWord;
};
static_assert(sizeof(TLoginSettings) == 44, "TLoginSettings layout");

// The system configuration block stored under the user "admin".
struct TSystemConfig {
    int32_t bootAutomatic;
    int32_t autoLogin;
    int32_t fullScreen;
    int32_t pathsReserved;
    char reserved0[4];
    int32_t timeSyncEnabled;
    int32_t timeSyncValues;  // (syncInterval << 12) | (maxTimeError & 0xFFF)
    char reserved1[8];
    char snapshotPath[LOCAL_CONFIG_PATH_SIZE];
    char manualRecordPath[LOCAL_CONFIG_PATH_SIZE];
    char backupPath[LOCAL_CONFIG_PATH_SIZE];
    char reserved2[4];
    char lastLoginUser[LOCAL_CONFIG_USER_SIZE];
    int32_t patrolRunning;
    int32_t displayMode;
    int32_t spareValue;
    int32_t language;
    char reserved3[312];
    int32_t modeWord;        // bits 0-3 factory mode, bit 4 set by the factory-mode dialog
    int32_t hwaccelMode;
    int32_t videoOutput;
    int32_t networkAdaption;
    int32_t multiThreadDecode;
    int32_t playMode;
    int32_t nvrFastFrameType;
    int32_t hangupState;     // 0 never set (reminder on), 1 off, 2 on
    int32_t synchronousReplay;
    int32_t devNameSynOsd;   // bit 0
    char reserved4[4];
};

static_assert(sizeof(TSystemConfig) == 1344, "TSystemConfig layout");
static_assert(offsetof(TSystemConfig, bootAutomatic) == 0, "TSystemConfig layout");
static_assert(offsetof(TSystemConfig, autoLogin) == 4, "TSystemConfig layout");
static_assert(offsetof(TSystemConfig, fullScreen) == 8, "TSystemConfig layout");
static_assert(offsetof(TSystemConfig, pathsReserved) == 12, "TSystemConfig layout");
static_assert(offsetof(TSystemConfig, timeSyncEnabled) == 20, "TSystemConfig layout");
static_assert(offsetof(TSystemConfig, timeSyncValues) == 24, "TSystemConfig layout");
static_assert(offsetof(TSystemConfig, snapshotPath) == 36, "TSystemConfig layout");
static_assert(offsetof(TSystemConfig, manualRecordPath) == 336, "TSystemConfig layout");
static_assert(offsetof(TSystemConfig, backupPath) == 636, "TSystemConfig layout");
static_assert(offsetof(TSystemConfig, lastLoginUser) == 940, "TSystemConfig layout");
static_assert(offsetof(TSystemConfig, patrolRunning) == 972, "TSystemConfig layout");
static_assert(offsetof(TSystemConfig, displayMode) == 976, "TSystemConfig layout");
static_assert(offsetof(TSystemConfig, spareValue) == 980, "TSystemConfig layout");
static_assert(offsetof(TSystemConfig, language) == 984, "TSystemConfig layout");
static_assert(offsetof(TSystemConfig, modeWord) == 1300, "TSystemConfig layout");
static_assert(offsetof(TSystemConfig, hwaccelMode) == 1304, "TSystemConfig layout");
static_assert(offsetof(TSystemConfig, videoOutput) == 1308, "TSystemConfig layout");
static_assert(offsetof(TSystemConfig, networkAdaption) == 1312, "TSystemConfig layout");
static_assert(offsetof(TSystemConfig, multiThreadDecode) == 1316, "TSystemConfig layout");
static_assert(offsetof(TSystemConfig, playMode) == 1320, "TSystemConfig layout");
static_assert(offsetof(TSystemConfig, nvrFastFrameType) == 1324, "TSystemConfig layout");
static_assert(offsetof(TSystemConfig, hangupState) == 1328, "TSystemConfig layout");
static_assert(offsetof(TSystemConfig, synchronousReplay) == 1332, "TSystemConfig layout");
static_assert(offsetof(TSystemConfig, devNameSynOsd) == 1336, "TSystemConfig layout");

#pragma pack(pop)
