#pragma once
// The device record of the device list: one per device and one per channel of a
// recorder or of a two-lens camera. The registry owns every record; everyone else
// holds plain pointers and checks them with the registry before use.

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <string>

class QWidget;

// Kind word of a record (eDevKind).
enum eDevKindValue : uint32_t {
    DEV_KIND_LAN_IPC = 0,
    DEV_KIND_LAN_NVR = 1,
    DEV_KIND_CLOUD_IPC = 2,
    DEV_KIND_CLOUD_NVR = 3,
    DEV_KIND_ONVIF_SEARCHED = 4,
    DEV_KIND_DVS = 5,
    DEV_KIND_DECODER = 6,
    DEV_KIND_MULTI_DECODER = 7,
    DEV_KIND_ONVIF = 8,
};

// Feature bits reported by the cloud.
constexpr uint64_t DEV_FEATURE_TWO_LENSES = 1u << 0;
constexpr uint64_t DEV_FEATURE_BATTERY = 1u << 1;
constexpr uint64_t DEV_FEATURE_LOW_POWER_STATE = 1u << 3;

// Login ports the SDK uses per kind.
constexpr int DEV_DEFAULT_CMD_PORT = 8091;
constexpr int DEV_NVR_CMD_PORT = 555;
constexpr int DEV_DEFAULT_MEDIA_PORT = 554;

// One live stream of a record (index 0 main stream, 1 sub stream).
struct TStreamSlot {
    TStreamSlot();

    int64_t iStreamHandle = 0;       // LAN play handle; cloud: nonzero while watched
    QMutex wndMutex;                 // guards lstStreamWnd, bScheduleRecording, timings
    QList<QWidget *> lstStreamWnd;   // video windows bound to this stream
    uint32_t iPlayPort = 0;
    uint8_t bPlaying = 0;
    uint8_t bStartIssued = 0;
    uint8_t bManualRecording = 0;
    uint8_t bScheduleRecording = 0;
    double dTiming0 = -1.0;
    double dTiming1 = -1.0;
    uint8_t bSoundOn = 0;
    uint8_t bSoundSpare = 0;         // cleared together with bSoundOn
    uint8_t streamHeader[1360] = {}; // last stream header of the device
    uint8_t bPortOpen = 0;
    uint64_t llRecordHandle = 0;
    int32_t iRecordState = 0;
    int32_t iStreamError = 0;

    // Clears the fields a record reset clears; handle, windows and timings stay.
    void reset();

    TStreamSlot(const TStreamSlot &) = delete;
    TStreamSlot &operator=(const TStreamSlot &) = delete;
};

struct DKV_DEV_INFO {
    DKV_DEV_INFO();
    ~DKV_DEV_INFO();
    DKV_DEV_INFO(const DKV_DEV_INFO &) = delete;
    DKV_DEV_INFO &operator=(const DKV_DEV_INFO &) = delete;

    uint32_t eDevKind = 0;
    int32_t devType = 0;
    char szDevKey[64] = {};
    uint8_t bAddressEdited = 0;
    char szEditedAddress[64] = {};
    char szDevId[32] = {};
    char devSn[32] = {};
    char devLoginUser[64] = {};
    char devLoginPassword[64] = {};
    uint8_t isCorrectPassword = 1;
    uint8_t isBindVersion = 0;
    int64_t seq = 0;
    uint8_t isTop = 0;
    int64_t groupId = 0;
    char szGroupName[128] = {};
    char szDevName[264] = {};
    char szVersionInfo[288] = {};
    int32_t iOrder = 0;
    int32_t iAddFlag = 0;
    int32_t NetWorkMode = -1;
    int32_t supportPlatform = 0;
    uint32_t FunctionLimt = 0;
    int32_t isTstCard = 1;
    int32_t comboType = 0;
    int32_t remind = 0;
    uint8_t isLifeFree = 0;
    int64_t llComboQueryTime = 0;
    int32_t iPort = DEV_DEFAULT_MEDIA_PORT;
    int32_t iCmdPort = DEV_DEFAULT_CMD_PORT;
    int32_t iChannelCount = 0;
    uint32_t iChannel = 0;
    int32_t iPlayLayout = 0;
    std::string strPlayStatus;
    std::string strChannelStates;
    int64_t lLoginHandle = 0;
    int32_t iLocateStatus = 0;
    int32_t eWatchError = 0;
    uint32_t iOnlineState = 0;
    uint8_t bStatePushed = 0;
    int32_t onlineStatus4g = 0;
    int32_t iWakeState = 0;
    TStreamSlot streamSlots[2];
    uint8_t bStreamOnZel = 0;
    uint8_t bAudioSupport = 0;
    uint32_t audioParams[3] = {};
    int32_t iChannelProtocol = 0;
    char sharePermission[128] = {};
    int32_t isBinder = 0;
    uint64_t lastHeartTime = 0;
    uint64_t feature = 0;
    int32_t devSubType = 0;
    QString strManualRecordPath;
    int64_t llManualRecordStart = 0;
    int32_t eTalkState = 0;
    uint8_t bMultipleIp = 0;
    uint8_t bGb28181Nvr = 0;
    uint8_t bGb28181AlarmInput = 0;
    uint8_t bPtzOrbitLocate = 0;
    uint8_t bIotPtzControl = 0;
    uint8_t bIotPtz232 = 0;
    uint8_t bMaintainRestore = 0;
    uint8_t bAgingDataReset = 0;
    uint8_t bDateFormatV2 = 0;
    uint8_t bRtspAdd = 0;
    uint8_t bIotDriveAway = 0;
    uint8_t bIotPtzDigScale = 0;
    uint8_t bDistributorRestore = 0;
    QStringList funcCodes;
    QStringList vaServices;
    int32_t iSleepState = 0;        // 1 while a low-power camera is dormant
    // the network block of the search entry the record was made from (DHCP flag, address,
    // mask, gateway, DNS...), laid out as the entry's bytes from netReserved on
    uint8_t netBlock[364] = {};
};

// Sets the values every new record starts from (the registry's reset): the
// constructor-only fields, the stream handles, windows and timings stay.
void resetDevInfo(DKV_DEV_INFO *info);

// Login port the SDK uses for a kind: 555 for recorders, the typed port for ONVIF
// cameras, 8091 for every other kind.
int defaultCmdPort(uint32_t kind, int typedPort);
// The login port of an added record or a stored row that brings a port of its own (the
// one its search entry reported, the one it was saved with): kept when it is a real port,
// else defaultCmdPort. A recorder's 8091 is the record's unset default, never a recorder port.
int recordCmdPort(uint32_t kind, int port);

// Copies text into a fixed field, at most width - 1 bytes, always terminated.
void copyText(char *dst, size_t width, const char *src);
void copyText(char *dst, size_t width, const QByteArray &src);
template <size_t N> inline void copyText(char (&dst)[N], const char *src) { copyText(dst, N, src); }
template <size_t N> inline void copyText(char (&dst)[N], const QByteArray &src) { copyText(dst, N, src); }
// Length of a fixed text field, never reading past its width.
size_t fieldLength(const char *field, size_t width);
template <size_t N> inline QByteArray fieldBytes(const char (&field)[N])
{
    return QByteArray(field, static_cast<int>(fieldLength(field, N)));
}

// The three texts of szVersionInfo, from the device's version answer: the file-system
// version, the file-system identity and the device identity.
constexpr size_t kVersionTextSize = 128;
constexpr size_t kFsIdentityOffset = 128;
constexpr size_t kFsIdentitySize = 32;
constexpr size_t kDevIdentityOffset = 160;
constexpr size_t kDevIdentitySize = 128;
static_assert(kDevIdentityOffset + kDevIdentitySize == sizeof(DKV_DEV_INFO::szVersionInfo),
              "the three version texts fill the version field");

static_assert(sizeof(TStreamSlot) == 1432, "stream slot size");
static_assert(offsetof(TStreamSlot, streamHeader) == 50, "stream header offset");
static_assert(offsetof(TStreamSlot, iStreamError) == 1428, "stream error offset");
static_assert(sizeof(DKV_DEV_INFO) == 4672, "device record size");
static_assert(offsetof(DKV_DEV_INFO, streamSlots) == 1208, "stream slots offset");
