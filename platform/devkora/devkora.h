#pragma once
/*
 * Devkora: the device SDK of the suite (C interface).
 *
 * Conventions (see README.md for the choices made where callers disagree):
 *  - A LAN device is a 64-bit login handle (0 = failure); a cloud device is its key text
 *    ("id" or "id-CH-n"). Stream, file and record handles are 64-bit too, 0 = failure.
 *    Handles of every kind come from one counter: positive, below 2^31, never reused.
 *  - Every other call returns 0 on success and a negative value on failure, never a
 *    positive one; the exceptions (IsSearching, GetSearchCount, GetUpgradeProgress,
 *    GetFileRecordTime) say so below.
 *  - Callbacks come on the library's own threads; buffers handed to them live only for the
 *    call. The library holds none of its locks while it calls back, so callbacks may call
 *    into the library. One slot per callback; registering null unregisters, and once the
 *    registration call returns no call of the old callback is still running or will follow.
 *  - Buffers handed out (HTTP reply, DVK_Loc_ReadFrame data) are freed with DVK_FreeBuffer.
 *    Buffers passed in are copied before the call returns.
 *  - Records are little-endian with the byte offsets given; sizes are checked at compile time.
 */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define DVK_DEFAULT(v) = v
extern "C" {
#else
#define DVK_DEFAULT(v)
#endif

#define DVK_API __attribute__((visibility("default")))

/* ---------------------------------------------------------------- constants */

/* Results (negative). The GUI maps these to texts. */
enum {
    DVK_OK = 0,
    DVK_ERR_FAILED = -1,             /* generic failure, bad argument, unknown handle */
    DVK_ERR_NOT_SUPPORTED = -2,      /* call not available in this build */
    DVK_ERR_PREVIEW_FULL_7 = -7,     /* previews full */
    DVK_ERR_PLAYBACK_FULL = -8,      /* simultaneous playback channels full */
    DVK_ERR_NO_PERMISSION = -12,     /* no remote permission */
    DVK_ERR_CONNECTION_LIMIT = -14,  /* connections / playback channels full */
    DVK_ERR_NO_RECORD = -15,         /* no recording at or after the time */
    DVK_ERR_RECORD_END = -16,        /* end of the day's recordings */
    DVK_ERR_OUT_OF_MEMORY = -100,
    DVK_ERR_INVALID_ADDR = -101,     /* HTTP: invalid address; stream: previews full */
    DVK_ERR_NETWORK = -102,          /* socket / connection refused / connection lost */
    DVK_ERR_NOT_FOUND = -103,        /* device (handle, key) not found */
    DVK_ERR_DEV_LOCKED = -104,
    DVK_ERR_USER_PASSWORD = -105,    /* wrong user or password */
    DVK_ERR_XML = -108,              /* malformed answer (HTTP: server time-out) */
    DVK_ERR_INVALID_SESSION = -117,
    DVK_ERR_RSP_TIMEOUT = -119,      /* response time-out */
    /* recordings to the PC (extensions): why a start was refused or a recording stopped */
    DVK_ERR_DISK_FULL = -130,        /* no room left where the files go (also a quota or size limit) */
    DVK_ERR_NOT_WRITABLE = -131,     /* the folder cannot be written (read-only, no permission) */
    DVK_ERR_WRITE_FAILED = -132      /* any other failure to create or write a file */
};

/* Status events (DVK_StatusEventCallBack). */
enum {
    DVK_EVENT_ONLINE_0 = 0,
    DVK_EVENT_ONLINE = 1,
    DVK_EVENT_OFFLINE = 2,
    DVK_EVENT_CONNECTION_LOST = 3,   /* connection lost or login failed; never a stream end */
    DVK_EVENT_LOGGED_IN = 4,
    DVK_EVENT_CONNECTION_ENDED = 5,
    DVK_EVENT_TALK_OPENED = 6,
    DVK_EVENT_TALK_OPEN_FAILED = 7,
    DVK_EVENT_TALK_CLOSED = 8,
    DVK_EVENT_TALK_CLOSE_FAILED = 9,
    DVK_EVENT_UPLOAD_FINISHED = 14,
    DVK_EVENT_UPLOAD_FAILED = 15,
    DVK_EVENT_CONFIG_DOWNLOAD_FINISHED = 16,
    DVK_EVENT_CONFIG_DOWNLOAD_FAILED = 17,
    DVK_EVENT_PTZ_ANSWER = 21,
    DVK_EVENT_BINARY_RECORD = 23,    /* data = DKV_EVENT_RECORD (168 bytes) */
    DVK_EVENT_STREAM_STATUS = 24,    /* handle = stream handle */
    DVK_EVENT_WRONG_PASSWORD = 31,
    DVK_EVENT_CHANNEL_COUNT = 50,    /* decimal text */
    DVK_EVENT_NVR_CHANNELS = 51,     /* one character per channel */
    DVK_EVENT_DOWNLOAD_PROGRESS = 55,
    DVK_EVENT_STREAM_MESSAGE = 76,   /* handle = stream handle */
    DVK_EVENT_BINARY_RECORD_2 = 79,
    DVK_EVENT_DOWNLOAD_ENDED = 80,
    /* extension: the recording of a live stream stopped because its file failed; handle =
     * stream handle, data = "<code> <reason>" (DVK_ERR_DISK_FULL "disk full", ...) */
    DVK_EVENT_RECORD_STOPPED = 90
};
#define EVENT_NVR_CHANNELS DVK_EVENT_NVR_CHANNELS

/* Answer word: (status << 24) | (code & 0xFFFFFF); status is a signed byte. */
#define DVK_ANSWER_WORD(code, status) \
    ((int)(((uint32_t)(uint8_t)(int8_t)(status) << 24) | ((uint32_t)(code) & 0xFFFFFFu)))
#define DVK_ANSWER_CODE(word) ((int)((uint32_t)(word) & 0xFFFFFFu))
#define DVK_ANSWER_STATUS(word) ((int)(int8_t)(((uint32_t)(word) >> 24) & 0xFFu))

/* Answer-only and outcome codes the library itself emits. */
enum {
    DVK_ANS_CONFIG_UPLOAD_RESULT = 1001,
    DVK_ANS_FIRMWARE_RESULT = 1009,
    DVK_ANS_NVR_FIRMWARE_RESULT = 1022,
    DVK_ANS_RECORD_DAY = 3001,
    DVK_ANS_PLAYBACK_START = 3002,
    DVK_ANS_PLAYBACK_CONTROL = 3010,
    DVK_ANS_DOWNLOAD_RESULT = 3013,
    DVK_ANS_RECORD_MONTH = 3016,
    DVK_ANS_RECORD_SLICES = 3017
};

/* Cloud message types (DVK_CloudAUXResponseCallBack) besides command codes. */
enum {
    DVK_CLOUD_MSG_DEVICE_LIST = 8195,      /* injected by the client, never sent */
    DVK_CLOUD_MSG_STREAM_HEADER = 8196,
    DVK_CLOUD_MSG_PTZ_ANSWER = 8197,
    DVK_CLOUD_MSG_TALK_OPEN = 8198,
    DVK_CLOUD_MSG_TALK_CLOSE = 8199,
    DVK_CLOUD_MSG_ONLINE = 8202,
    DVK_CLOUD_MSG_OFFLINE_1 = 8205,
    DVK_CLOUD_MSG_OFFLINE_2 = 8206,
    DVK_CLOUD_MSG_OFFLINE_3 = 8207,
    DVK_CLOUD_MSG_ONLINE_2 = 8208,
    DVK_CLOUD_MSG_OFFLINE_4 = 8209,
    DVK_CLOUD_MSG_WRONG_PASSWORD = 8215,
    DVK_CLOUD_MSG_MINUTE_MAP = 8217,
    DVK_CLOUD_MSG_PLAYBACK_HEADER = 8218,
    DVK_CLOUD_MSG_PLAYBACK_START = 8227,
    DVK_CLOUD_MSG_RECORD_DAYS = 8229,
    DVK_CLOUD_MSG_PLAYBACK_OTHER = 8235,
    DVK_CLOUD_MSG_DOWNLOAD_FAILED = 8236,
    DVK_CLOUD_MSG_DOWNLOAD_PROGRESS = 8237,
    DVK_CLOUD_MSG_LOGIN_INVALID = 8240,
    DVK_CLOUD_MSG_TIME_SLICES = 8249,
    DVK_CLOUD_MSG_SHARE_PERMISSION = 8261, /* injected by the client, never sent */
    DVK_CLOUD_MSG_TOKEN = 8272,
    DVK_CLOUD_MSG_DEVICE_TOKEN = 8275,
    DVK_CLOUD_MSG_RESTART_VIDEO = 8280,
    /* extension: a cloud recording stopped because its file failed; the record of 8236
     * (key at +0, status at +32, "<code> <reason>" from +36) */
    DVK_CLOUD_MSG_RECORD_STOPPED = 8290
};

/* Data types of the live, replay and cloud data callbacks. */
enum {
    DVK_DATA_VIDEO = 0,
    DVK_DATA_AUDIO = 1,
    DVK_DATA_STREAM_HEADER = 2,     /* always 2; 3 is accepted as a header by callers */
    DVK_DATA_STREAM_HEADER_ALT = 3
};

/* DVK_Loc_PlayBackControl / DVK_PlayBackControl codes. */
enum {
    DVK_PLAY_RESUME = 1,
    DVK_PLAY_PAUSE = 2,
    DVK_PLAY_STOP = 3,
    DVK_PLAY_SPEED = 4,
    DVK_PLAY_SECOND_SPEED = 5,
    DVK_PLAY_SEEK = 6,             /* second argument: "yyyyMMddHHmmss" */
    DVK_PLAY_SINGLE_FRAME = 7
};

/* Record-type mask of the playback and search calls. */
enum {
    DVK_RECORD_ORDINARY = 0x1,
    DVK_RECORD_ALARM = 0x4,
    DVK_RECORD_MOTION = 0x8,
    DVK_RECORD_PLATE = 0x40,
    DVK_RECORD_FACE = 0x80,
    DVK_RECORD_HUMAN = 0x100,
    DVK_RECORD_VEHICLE = 0x200,
    DVK_RECORD_ANIMAL = 0x400,
    DVK_RECORD_THROW = 0x1000,
    DVK_RECORD_ALL = 0x17CD
};

/* Live selector of RealPlayParam for a LAN NVR channel:
 * DVK_NVR_CHANNEL_FLAG | (stream << 8) | 0-based channel. */
#define DVK_NVR_CHANNEL_FLAG 0x20000
#define DVK_LIVE_SELECTOR(channel0, stream) \
    (DVK_NVR_CHANNEL_FLAG | (((stream) & 0xFF) << 8) | ((channel0) & 0xFF))
#define DVK_URL_SCHEME "zel://"

/* Default ports and login. */
#define DVK_DEFAULT_CMD_PORT 8091
#define DVK_DEFAULT_NVR_CMD_PORT 555
#define DVK_DEFAULT_MEDIA_PORT 554
#define DVK_DEFAULT_USER "admin"

/* Search entry markers. */
#define DVK_CLOUD_ID_MARKER 0x01020304u
#define DVK_FULL_NETCOM_SUPPORTED 255

typedef enum ENUM_SDK_LOG_LEVEL {
    SDK_LOG_CRITICAL = 0,
    SDK_LOG_WARNING = 1,
    SDK_LOG_INFO = 2,
    SDK_LOG_DEBUG = 3,
    SDK_LOG_DEBUG4 = 4,
    SDK_LOG_DEBUG5 = 5,
    SDK_LOG_DEBUG6 = 6,
    SDK_LOG_DEBUG7 = 7,
    SDK_LOG_TRACE = 8
} ENUM_SDK_LOG_LEVEL;

typedef enum HTTP_REQUEST_TYPE {
    HTTP_REQUEST_GET = 0,   /* query text */
    HTTP_REQUEST_POST = 1   /* body text */
} HTTP_REQUEST_TYPE;

typedef enum SERVER_DOMAIN_TYPE {
    SERVER_DOMAIN_USER_CENTER = 0,
    SERVER_DOMAIN_BUSINESS = 1,
    SERVER_DOMAIN_UNUSED = 2,
    SERVER_DOMAIN_UPGRADE = 3
} SERVER_DOMAIN_TYPE;

typedef enum ENUM_DEVICE_MODE {
    DEVICE_MODE_TEST_1 = 1,
    DEVICE_MODE_TEST_2 = 2,
    DEVICE_MODE_NORMAL = 3
} ENUM_DEVICE_MODE;

/* Values are the library's own; the value is stored and reported in the log. */
typedef enum DeviceAccessTypes {
    DEVICE_ACCESS_ALL = 0,
    DEVICE_ACCESS_LAN = 1,
    DEVICE_ACCESS_CLOUD = 2
} DeviceAccessTypes;

/* Talkback audio types (event 6 "audiotype"). */
enum { DVK_TALK_G711 = 0, DVK_TALK_AAC = 1 };

/* ---------------------------------------------------------------- records */

#pragma pack(push, 1)

/* Media parameter records of the stream header. Shared with the playback library and
 * the MP4 writer layers, which use the same guard. */
#ifndef VANTORA_TV_PARAMS_DEFINED
#define VANTORA_TV_PARAMS_DEFINED
typedef struct TV_VideoParams {
    char szCodec[256];          /* "H264", "H265"; empty = no video */
    int32_t iWidth;             /* +256 */
    int32_t iHeight;            /* +260 */
    int32_t iReserved;          /* +264 */
    int32_t iFrameRate;         /* +268 */
    int32_t iBitRate;           /* +272 */
    uint8_t byConfig[256];      /* +276 codec configuration bytes */
    int32_t iConfigLen;         /* +532 */
} TV_VideoParams;

typedef struct TV_AudioParams {
    char szCodec[256];          /* "G711U", "AAC"; empty = no audio */
    int32_t iSampleRate;        /* +256 */
    int32_t iBitsPerSample;     /* +260 */
    int32_t iChannels;          /* +264 */
    int32_t iReserved;          /* +268 */
    int32_t iBitRate;           /* +272 */
} TV_AudioParams;
#endif

/* Stream header, data type 2 of the data callbacks; 1,360 bytes. */
typedef struct StreamHeader {
    uint8_t reserved0[32];
    int16_t sHasVideo;          /* +32 */
    int16_t sHasAudio;          /* +34 */
    TV_VideoParams video;       /* +36 */
    TV_AudioParams audio;       /* +572 */
    uint8_t reserved1[512];     /* +848 */
} StreamHeader;
typedef StreamHeader TStreamHeader;

/* LAN search entry, 3,504 bytes. Unlisted bytes are handed back unchanged. */
typedef struct __NetSDK_IPC_ENTRYV2 {
    char szSerial[32];          /* +0 */
    char szModel[2572];         /* +32 */
    int32_t iOnvifPort;         /* +2604 second port of an ONVIF camera */
    uint8_t reserved0[4];       /* +2608 */
    int32_t iCmdPort;           /* +2612 service / login port */
    uint8_t reserved1[4];       /* +2616 */
    uint8_t netReserved[32];    /* +2620 start of the network block */
    int32_t iDhcp;              /* +2652 */
    char szIp[64];              /* +2656 */
    char szMask[64];            /* +2720 */
    char szGateway[64];         /* +2784 */
    char szDns1[64];            /* +2848 */
    char szDns2[64];            /* +2912 */
    int32_t iFullNetcomCap;     /* +2976 255 = supported */
    int32_t iFullNetcom;        /* +2980 */
    uint8_t reserved2[80];      /* +2984 */
    uint32_t uCloudIdMarker;    /* +3064 DVK_CLOUD_ID_MARKER */
    uint8_t reserved3[4];       /* +3068 */
    char szCloudId[32];         /* +3072 */
    char szTitleHex[256];       /* +3104 hex of GBK bytes */
    char szFsVersion[72];       /* +3360 */
    uint64_t u64Feature;        /* +3432 bit 0 two lenses */
    uint8_t trailing[64];       /* +3440 */
} __NetSDK_IPC_ENTRYV2;
typedef __NetSDK_IPC_ENTRYV2 DKV_SEARCH_ENTRY;
#define DVK_SEARCH_ENTRY_SIZE 3504
#define DVK_SEARCH_NET_BLOCK_OFFSET 2620
#define DVK_SEARCH_NET_BLOCK_SIZE 364

/* Client description record of DVK_SetHttpHeader, 448 bytes; texts cut to size - 1. */
typedef struct DKV_HTTP_HEADER {
    char szPlatform[32];        /* +0 */
    char szLanguage[32];        /* +32 */
    char szOsName[32];          /* +64 */
    char szOsVersion[32];       /* +96 */
    char szAppName[32];         /* +128 */
    char szAppVersion[32];      /* +160 */
    char szClientId[64];        /* +192 */
    char szUserCenterHost[64];  /* +256 */
    char szUserCenterBackup[64];/* +320 */
    char reserved[64];          /* +384 */
} DKV_HTTP_HEADER;

/* Local adapter pair of DVK_Loc_StartSearchOnLocalIPs. */
typedef struct DKV_LOCAL_IP {
    const char *szIp;
    const void *reserved;       /* null */
} DKV_LOCAL_IP;

#pragma pack(pop)

/* Natural alignment for the records that carry pointers. */
typedef struct LoginParam {
    const char *szAddress;      /* +0 */
    int32_t iCmdPort;           /* +8 */
    int32_t iReserved;          /* +12 0 */
    const char *szUser;         /* +16 */
    const char *szPassword;     /* +24 */
    int32_t iOnvif;             /* +32 1 for ONVIF kinds */
    uint8_t reserved[12];       /* +36 */
} LoginParam;

typedef struct RealPlayParam {
    int32_t iMediaPort;         /* +0 */
    int32_t iOne;               /* +4 1 */
    int32_t iStreamSelector;    /* +8 0 main / 1 sub, or DVK_LIVE_SELECTOR */
    int32_t iPad0;              /* +12 */
    void *pUser;                /* +16 returned at frame header +16 */
    int32_t iChannel;           /* +24 -1 or lens index */
    int32_t iPad1;              /* +28 */
} RealPlayParam;
typedef RealPlayParam TRealPlayParam;

typedef struct TalkAudioFrame {
    int32_t iLength;            /* +0 encoded byte count */
    uint32_t uTime;             /* +4 ms since the epoch, low 32 bits */
    uint16_t usSeq;             /* +8 */
    uint16_t usPad;             /* +10 */
    uint32_t uSeq;              /* +12 */
    const char *pData;          /* +16 */
} TalkAudioFrame;
typedef TalkAudioFrame TTalkAudioFrame;

/* Frame header of the live data callback (every call, headers included). */
typedef struct DKV_FRAME_HEADER {
    int32_t iFrameType;         /* +0 video: non-zero = key frame */
    int32_t iPad;               /* +4 */
    double dTimeStamp;          /* +8 ms */
    void *pUser;                /* +16 RealPlayParam.pUser */
    uint8_t reserved[8];        /* +24 */
} DKV_FRAME_HEADER;

/* Frame header of the replay data callback. */
typedef struct DKV_REPLAY_FRAME_HEADER {
    int32_t iFrameType;         /* +0 */
    int32_t iPad;               /* +4 */
    double dTimeStamp;          /* +8 ms */
    void *pUser;                /* +16 user word of DVK_SetReplayDataCallBack */
    int32_t iReserved;          /* +24 */
    int32_t iLens;              /* +28 */
} DKV_REPLAY_FRAME_HEADER;

/* Frame header of the cloud stream callback. */
typedef struct DKV_CLOUD_FRAME_HEADER {
    int32_t iFrameType;         /* +0 */
    int32_t iPad;               /* +4 */
    double dTimeStamp;          /* +8 ms */
    int32_t iLens;              /* +16 */
    uint8_t reserved[12];       /* +20 */
} DKV_CLOUD_FRAME_HEADER;

/* Binary record of status events 23 and 79, 168 bytes. */
typedef struct DKV_EVENT_RECORD {
    uint8_t reserved0[28];
    int32_t iReason;            /* +28 48 or 50: capabilities changed */
    uint8_t reserved1[136];
} DKV_EVENT_RECORD;

/* Cloud message 8196, at least 448 bytes. */
typedef struct CloudStreamHeaderMsg {
    char szKey[32];             /* +0 */
    int32_t iResult;            /* +32 0 = success */
    uint8_t reserved0[16];      /* +36 */
    int32_t iMsgType;           /* +52 256, 257 carry audio */
    uint8_t reserved1[20];      /* +56 */
    uint8_t videoHeader[316];   /* +76 VideoMediaHeader */
    uint8_t audioHeader[56];    /* +392 AudioMediaHeader */
} CloudStreamHeaderMsg;

/* Cloud playback / download records (8217, 8227, 8229, 8236, 8237): key, status, data. */
typedef struct DKV_CLOUD_RECORD_MSG {
    char szKey[32];             /* +0 */
    int32_t iStatus;            /* +32 */
    char szData[4];             /* +36 text follows (length given by the callback) */
} DKV_CLOUD_RECORD_MSG;

/* Cloud talkback result, messages 8198 (open) and 8199 (close); the layout is the
 * library's own (README.md). */
typedef struct DKV_CLOUD_TALK_RESULT {
    char szDevId[32];           /* +0 */
    int32_t iResult;            /* +32 0 = success */
    char szAudioType[16];       /* +36 "AAC" or "G711" */
    int32_t iSampleRate;        /* +52 */
    int32_t iBits;              /* +56 */
    int32_t iChannels;          /* +60 */
} DKV_CLOUD_TALK_RESULT;

/* Cloud playback stream header, message 8218. */
typedef struct DKV_CLOUD_PLAYBACK_HEADER {
    char szKey[32];
    uint8_t reserved[1004];     /* +32 */
    StreamHeader header;        /* +1036 */
} DKV_CLOUD_PLAYBACK_HEADER;

/* Cloud talkback result, messages 8198 and 8199. */
typedef struct DKV_TALK_RESULT {
    char szDevId[32];           /* +0 */
    int32_t iResult;            /* +32 0 = success */
    char szAudioType[32];       /* +36 "AAC" or "G711U" */
    int32_t iSampleRate;        /* +68 */
    int32_t iBits;              /* +72 */
    int32_t iChannels;          /* +76 */
} DKV_TALK_RESULT;

#ifdef __cplusplus
static_assert(sizeof(TV_VideoParams) == 536, "TV_VideoParams");
static_assert(sizeof(TV_AudioParams) == 276, "TV_AudioParams");
static_assert(sizeof(StreamHeader) == 1360, "StreamHeader");
static_assert(offsetof(StreamHeader, video) == 36 && offsetof(StreamHeader, audio) == 572,
              "StreamHeader offsets");
static_assert(sizeof(__NetSDK_IPC_ENTRYV2) == 3504, "search entry");
static_assert(offsetof(__NetSDK_IPC_ENTRYV2, iOnvifPort) == 2604, "entry +2604");
static_assert(offsetof(__NetSDK_IPC_ENTRYV2, iCmdPort) == 2612, "entry +2612");
static_assert(offsetof(__NetSDK_IPC_ENTRYV2, iDhcp) == 2652, "entry +2652");
static_assert(offsetof(__NetSDK_IPC_ENTRYV2, szIp) == 2656, "entry +2656");
static_assert(offsetof(__NetSDK_IPC_ENTRYV2, szDns2) == 2912, "entry +2912");
static_assert(offsetof(__NetSDK_IPC_ENTRYV2, iFullNetcomCap) == 2976, "entry +2976");
static_assert(offsetof(__NetSDK_IPC_ENTRYV2, uCloudIdMarker) == 3064, "entry +3064");
static_assert(offsetof(__NetSDK_IPC_ENTRYV2, szCloudId) == 3072, "entry +3072");
static_assert(offsetof(__NetSDK_IPC_ENTRYV2, szTitleHex) == 3104, "entry +3104");
static_assert(offsetof(__NetSDK_IPC_ENTRYV2, szFsVersion) == 3360, "entry +3360");
static_assert(offsetof(__NetSDK_IPC_ENTRYV2, u64Feature) == 3432, "entry +3432");
static_assert(offsetof(__NetSDK_IPC_ENTRYV2, trailing) == 3440, "entry +3440");
static_assert(sizeof(DKV_HTTP_HEADER) == 448, "http header");
static_assert(offsetof(DKV_HTTP_HEADER, szUserCenterHost) == 256, "http header +256");
static_assert(sizeof(LoginParam) == 48, "LoginParam");
static_assert(offsetof(LoginParam, iOnvif) == 32, "LoginParam +32");
static_assert(sizeof(RealPlayParam) == 32 && offsetof(RealPlayParam, pUser) == 16 &&
              offsetof(RealPlayParam, iChannel) == 24, "RealPlayParam");
static_assert(sizeof(TalkAudioFrame) == 24 && offsetof(TalkAudioFrame, pData) == 16,
              "TalkAudioFrame");
static_assert(sizeof(DKV_FRAME_HEADER) == 32 && offsetof(DKV_FRAME_HEADER, pUser) == 16,
              "frame header");
static_assert(sizeof(DKV_REPLAY_FRAME_HEADER) == 32 &&
              offsetof(DKV_REPLAY_FRAME_HEADER, iLens) == 28, "replay frame header");
static_assert(sizeof(DKV_CLOUD_FRAME_HEADER) == 32 &&
              offsetof(DKV_CLOUD_FRAME_HEADER, iLens) == 16, "cloud frame header");
static_assert(sizeof(DKV_EVENT_RECORD) == 168, "event record");
static_assert(sizeof(CloudStreamHeaderMsg) == 448 &&
              offsetof(CloudStreamHeaderMsg, videoHeader) == 76 &&
              offsetof(CloudStreamHeaderMsg, audioHeader) == 392, "cloud stream header");
static_assert(offsetof(DKV_CLOUD_PLAYBACK_HEADER, header) == 1036 &&
              sizeof(DKV_CLOUD_PLAYBACK_HEADER) == 2396, "cloud playback header");
#endif

/* ---------------------------------------------------------------- callbacks */

typedef long (*DVK_LogCallBack)(int level, const char *text);
typedef long (*DVK_StatusEventCallBack)(int64_t handle, int event, const char *data,
                                        void *user);
typedef long (*DVK_SearchCallBack)(int first, int index, const __NetSDK_IPC_ENTRYV2 *entry,
                                   void *user);
typedef long (*DVK_AUXResponseCallBack)(int64_t loginHandle, int answerWord, const char *xml,
                                        void *user);
typedef long (*DVK_CloudAUXResponseCallBack)(unsigned type, const void *data, unsigned length,
                                             void *reserved);
typedef int (*DVK_CloudStreamCallBack)(const char *key, int dataType, const char *data,
                                       unsigned length, const DKV_CLOUD_FRAME_HEADER *header);
typedef int (*DVK_RealDataCallBack)(int64_t streamHandle, int dataType, char *data, int length,
                                    DKV_FRAME_HEADER *header);
typedef int (*DVK_ReplayDataCallBack)(int64_t loginHandle, int dataType, const char *data,
                                      int length, DKV_REPLAY_FRAME_HEADER *header);
/* Writes the base name (at most DVK_RECORD_NAME_SIZE - 1 characters) and returns 0,
 * or returns -1 and the library picks a name. */
#define DVK_RECORD_NAME_SIZE 64
typedef int (*DVK_RecordFileNameCallBack)(int64_t recordHandle, char *name, int nameSize,
                                          void *user);

/* ---------------------------------------------------------------- init, settings */

DVK_API int DVK_Init(void);
DVK_API int DVK_Cleanup(void);
/* Lines of level <= level reach cb; (null, -1) removes it. */
DVK_API int DVK_SetLogCallBack(DVK_LogCallBack cb, int level);
/* header: 448-byte record (DKV_HTTP_HEADER layout); the two texts are unused. */
DVK_API int DVK_SetHttpHeader(const void *header, const char *reserved1, const char *reserved2);
DVK_API int DVK_SetUpgradeHost(const char *host);
DVK_API int DVK_SetClientId(const char *id1, const char *id2);
DVK_API int DVK_SetDeviceAccessType(int type);
DVK_API int DVK_StopAllTasks(void);

DVK_API int DVK_Loc_SetSearchCallBack(DVK_SearchCallBack cb, void *user);
DVK_API int DVK_SetStatusEventCallBack(DVK_StatusEventCallBack cb, void *user);
DVK_API int DVK_SetAUXResponseCallBack(DVK_AUXResponseCallBack cb, void *user);
DVK_API int DVK_SetCloudAUXResponseCallBack(DVK_CloudAUXResponseCallBack cb);
DVK_API int DVK_SetCloudStreamCallBack(DVK_CloudStreamCallBack cb);
DVK_API int DVK_SetReplayDataCallBack(DVK_ReplayDataCallBack cb, void *user);

/* ---------------------------------------------------------------- LAN login */

/* Synchronous: > 0 logged in, 0 refused (the reason also comes as a status event).
 * reserved1 (pointer or 0) and reserved2 (text or null) are ignored; lens: -1 or the lens. */
DVK_API int64_t DVK_Loc_Login(const char *address, int cmdPort, const char *user,
                              const char *password, const void *reserved1,
                              const char *reserved2, int lens);
/* Asynchronous: returns the handle at once (0 only for bad arguments); the outcome comes as
 * status event 4, 31 (wrong password) or 2/3/5. */
DVK_API int64_t DVK_Loc_LoginEx(const LoginParam *param);
DVK_API int DVK_Loc_Logout(int64_t loginHandle);
DVK_API int DVK_Loc_LogoutAll(void);

/* ---------------------------------------------------------------- LAN search */

DVK_API int DVK_Loc_StartSearch(void);
DVK_API int DVK_Loc_StartSearchOnLocalIPs(const DKV_LOCAL_IP *ips, int count, int onvif,
                                          int hopLimit);
DVK_API int DVK_Loc_BatchModifyNetParam(const DKV_LOCAL_IP *ips, int count, int onvif,
                                        int hopLimit);
DVK_API int DVK_Loc_SetSearchLocalIP(const char *localIp, const char *reserved);
DVK_API int DVK_Loc_IsSearching(void);          /* non-zero while a pass runs */
DVK_API int DVK_Loc_StopSearch(void);           /* results stay until the next start */
DVK_API int DVK_Loc_GetSearchCount(void);       /* number of results held */
DVK_API int DVK_Loc_GetSearchResult(int index, __NetSDK_IPC_ENTRYV2 *entry);
DVK_API int DVK_Loc_SetSearchStopFlag(int stop);
DVK_API int DVK_Loc_SetTestSearch(int flag);
DVK_API int DVK_Loc_SetTestSearchEx(int flag);
/* trailing = entry + 3440 (may be null). No login. */
DVK_API int DVK_Loc_ModifyNetParam(int index, const __NetSDK_IPC_ENTRYV2 *entry,
                                   const void *trailing);
DVK_API int DVK_Loc_RestoreSearchedDevice(int index, const __NetSDK_IPC_ENTRYV2 *entry);
DVK_API int DVK_Loc_SetProductionTestMode(int flag, const char *text);

/* ---------------------------------------------------------------- commands, configuration */

/* LAN answers come on the AUX callback; cloud answers on the cloud AUX callback as
 * "<DevId>key</DevId>" + XML. Negative = not handed over, no answer will come. */
DVK_API int DVK_Loc_GetConfig(int64_t loginHandle, int code, int subCode, const char *body,
                              int length, int *reply, int channel);
DVK_API int DVK_GetChannelConfig(const char *key, int code, const char *body, int channel);
DVK_API int DVK_GetConfig(const char *key, int code, const char *body);
DVK_API int DVK_Loc_SetConfig(int64_t loginHandle, int code, int subCode, const char *body,
                              int length, int channel);
DVK_API int DVK_SetChannelConfig(const char *key, int code, const char *body, int channel);
DVK_API int DVK_SetConfig(const char *key, int code, const char *body);
DVK_API int DVK_Loc_SendCommand(int64_t loginHandle, int code, int subCode, const char *body,
                                int channel);
DVK_API int DVK_SendCommand(const char *key, int code, const char *body);
DVK_API int DVK_SendChannelCommand(const char *key, int code, const char *body, int channel);
DVK_API int DVK_Loc_SendData(int64_t loginHandle, int code, int subCode, const char *body,
                             int channel);
DVK_API int DVK_SendData(const char *key, int code, const char *body);
DVK_API int DVK_SendChannelData(const char *key, int code, const char *body, int channel);
DVK_API int DVK_Loc_SendCommandEx(int64_t loginHandle, int code, int subCode, const char *text);
DVK_API int DVK_Loc_RestoreFactory(int64_t loginHandle);
DVK_API int DVK_Loc_Reboot(int64_t loginHandle);

/* ---------------------------------------------------------------- live streams */

DVK_API int64_t DVK_Loc_RealPlayEx(int64_t loginHandle, const char *url, const char *user,
                                   const char *password, DVK_RealDataCallBack cb,
                                   const RealPlayParam *param, const char *reserved);
DVK_API int64_t DVK_Loc_RealPlay(int64_t loginHandle, DVK_RealDataCallBack cb,
                                 const RealPlayParam *param);
DVK_API int DVK_Loc_StopRealPlay(int64_t streamHandle);
DVK_API int DVK_AddWatch(const char *key, int stream, int option, int flag);
DVK_API int DVK_StopWatch(const char *key);
DVK_API int DVK_StopAllWatch(void);
DVK_API int DVK_Loc_MakeKeyFrame(int64_t loginHandle, int stream, int channel);

/* ---------------------------------------------------------------- talkback */

DVK_API int DVK_Loc_StartSpeak(int64_t loginHandle, int reserved);
DVK_API int DVK_StartSpeak(const char *devId, int reserved DVK_DEFAULT(0));
DVK_API int DVK_Loc_StopSpeak(int64_t loginHandle, int reserved);
DVK_API int DVK_StopSpeak(const char *devId, int reserved DVK_DEFAULT(0));
DVK_API int DVK_Loc_InputTalkData(int64_t loginHandle, const TalkAudioFrame *frame);
DVK_API int DVK_InputTalkData(const char *devId, const TalkAudioFrame *frame);

/* ---------------------------------------------------------------- playback, record search */

/* channel1: 0-based channel + 1 (0 for a device); lens: 0-based lens or -1. */
DVK_API int DVK_Loc_PlayBackByTime(int64_t loginHandle, int channel1, const char *time,
                                   int recordMask, int lens);
DVK_API int DVK_PlayBackByTime(const char *key, const char *time, int recordMask, int flag);
/* For DVK_PLAY_SEEK, second is the "yyyyMMddHHmmss" target; otherwise it may be null. */
DVK_API int DVK_Loc_PlayBackControl(int64_t loginHandle, int channel1, int code, int value,
                                    int frameMode, const char *second, int lens);
DVK_API int DVK_PlayBackControl(const char *key, int code, int value, const char *second);
DVK_API int DVK_Loc_SearchRecordFile(int64_t loginHandle, int channel1, const char *day,
                                     int lens);
DVK_API int DVK_Loc_SearchRecordFileSec(int64_t loginHandle, int channel1, const char *day,
                                        int lens);
DVK_API int DVK_SearchRecordFile(const char *key, const char *day);
DVK_API int DVK_SearchRecordFileSec(const char *key, const char *day);
DVK_API int DVK_Loc_SearchRecordByDate(int64_t loginHandle, int channel1, const char *month,
                                       int lens);
DVK_API int DVK_SearchRecordByDate(const char *key, const char *month, int kind);

/* ---------------------------------------------------------------- downloads, files, recording */

DVK_API int DVK_Loc_DownloadByTime(int64_t loginHandle, int channel1, const char *start,
                                   const char *end, const char *path, int lens);
DVK_API int DVK_Loc_StopDownload(int64_t loginHandle, int channel1, int lens);
DVK_API int DVK_DownloadByTime(const char *key, const char *start, const char *end,
                               const char *path);
DVK_API int DVK_StopDownload(const char *key);

DVK_API int64_t DVK_Loc_OpenFile(const char *path, TV_VideoParams *video, TV_AudioParams *audio);
/* 0 = frame read (data freed with DVK_FreeBuffer); negative = end of file or error. */
DVK_API int DVK_Loc_ReadFrame(int64_t fileHandle, int *kind, char **data, int *size,
                              int64_t *timeMs, int64_t *durationMs, int *keyFrame);
DVK_API int DVK_Loc_SeekFile(int64_t fileHandle, int seconds);
DVK_API int DVK_Loc_GetFilePlayPos(int64_t fileHandle);
DVK_API int DVK_Loc_ResetFile(int64_t fileHandle);
DVK_API int DVK_Loc_CloseFile(int64_t fileHandle);
DVK_API int DVK_Loc_GetFileRecordTime(const char *path);   /* seconds, negative on failure */

DVK_API int DVK_Loc_StartRecord(int64_t streamHandle, const char *path, int fileSeconds,
                                int reserved);
DVK_API int DVK_Loc_StopRecord(int64_t streamHandle);
DVK_API int DVK_StartRecord(const char *key, const char *path, int fileSeconds);
DVK_API int DVK_StopRecord(const char *key);
/* The stream the key's recording takes: 0 = its live watch, 1 = its playback (called right
 * after DVK_StartRecord). The recording keeps the stream's sound either way. */
DVK_API int DVK_SetSound(const char *key, int stream);
DVK_API int DVK_Loc_StartPlayBackRecord(int64_t loginHandle, const char *folder,
                                        int fileSeconds);
DVK_API int DVK_Loc_StopPlayBackRecord(int64_t loginHandle);
DVK_API int64_t DVK_Loc_StartRecordFile(const StreamHeader *header, const char *dayFolderGbk,
                                        int fileSeconds, int reserved, int stream,
                                        DVK_RecordFileNameCallBack cb, void *user);
DVK_API int DVK_Loc_InputRecordStream(int64_t recordHandle, const char *data, int length,
                                      int video, int keyFrame, double timeMs);
DVK_API int DVK_Loc_StopRecordFile(int64_t recordHandle);
/* Finishes the files a crash left as "<name>.mp4.part" in record/<device>/<day>/ below the
 * UTF-8 folder: each loses its torn end (what follows its last whole fragment) and is renamed;
 * one with no whole fragment of video is kept and logged (what is touched:
 * DVK_Loc_FinishRecordFilesEx).
 * Number of files finished, negative when the folder cannot be read. */
DVK_API int DVK_Loc_RecoverRecordFiles(const char *folder);
/* The same for the "*.mp4.part" files directly in the UTF-8 folder (a manual recording's day
 * or channel folder). Both leave alone a file a recorder still writes, in this process or
 * another. Number of files finished, negative when the folder cannot be read. */
DVK_API int DVK_Loc_FinishRecordFiles(const char *folder);
/* Asked between files and while a file is read: non-zero ends the pass. */
typedef int (*DVK_StopCallBack)(void *user);
/* DVK_Loc_FinishRecordFilesEx's flag: the day folders record/<device>/<day>/ below the folder
 * (DVK_Loc_RecoverRecordFiles), else the folder itself (DVK_Loc_FinishRecordFiles). */
#define DVK_RECOVER_RECORD_TREE 1
/* Either pass, ended early when stop (may be null) answers non-zero. *laterMs (may be null)
 * is set to the milliseconds after which a file this pass left for having changed within
 * local/recover_quiet_ms may be finished by another pass, -1 when it left none so. Number of
 * files finished, negative when the folder cannot be read. A file is touched only when it
 * is a regular file with one link that no writer locks and that has not changed for the
 * quiet time (a locked file is left without being looked at again). Only a torn end is cut,
 * one no longer than a fragment the file could hold; a stretch that cannot be read with whole
 * fragments after it becomes a free box, and those fragments stay. A file is finished only
 * when what stays opens and plays as a recording (the open's checks, its first frame, within
 * local/open_timeout_ms) and its ".mp4" name (or a free "(n)" form) could be taken, else it
 * stays byte for byte. */
DVK_API int DVK_Loc_FinishRecordFilesEx(const char *folder, int flags, DVK_StopCallBack stop, void *user,
                                        int *laterMs);

/* ---------------------------------------------------------------- PTZ */

/* LAN answers come as status event 21; cloud answers as message 8197. */
DVK_API int DVK_Loc_PtzControlXml(int64_t loginHandle, const char *text);
DVK_API int DVK_PtzControlXml(const char *key, const char *text);
DVK_API int DVK_PtzControlXmlByChannel(const char *key, const char *text, int channel);

/* ---------------------------------------------------------------- transfers */

DVK_API int DVK_Loc_UpgradeFirmware(int64_t loginHandle, const char *path);
DVK_API int DVK_Loc_GetUpgradeProgress(int64_t loginHandle);
DVK_API int DVK_Loc_UploadConfigFile(int64_t loginHandle, const char *path);
DVK_API int DVK_Loc_UploadConfigPack(int64_t loginHandle, const char *path);
DVK_API int DVK_Loc_UploadConfigPackEx(int64_t loginHandle, const char *path, int lock);
DVK_API int DVK_Loc_DownloadConfigFile(int64_t loginHandle, const char *path);
DVK_API int DVK_Loc_UploadAudioFile(int64_t loginHandle, const char *path);
DVK_API int DVK_Loc_UploadFileKind4(int64_t loginHandle, const char *path);
DVK_API int DVK_Loc_UploadFileKind8(int64_t loginHandle, const char *path);
DVK_API int DVK_Loc_UploadFileByType(int64_t loginHandle, int kind, const char *path);

/* ---------------------------------------------------------------- time sync, wake */

DVK_API int DVK_Loc_SetTimeSync(int64_t loginHandle, int enabled, int maxErrorSeconds,
                                int intervalSeconds);
DVK_API int DVK_WakeUpDevice(const char *devId);
DVK_API int DVK_ReleaseWakeUp(const char *devId);

/* ---------------------------------------------------------------- cloud HTTP and session */

/* Synchronous. On success *reply is a NUL-terminated text freed with DVK_FreeBuffer and the
 * result is 0; when *reply stays null the (negative) result is the error. */
DVK_API int DVK_HttpRequest(int method, int server, const char *path, const char *params,
                            char **reply);
DVK_API void DVK_FreeBuffer(void *buffer);
DVK_API int DVK_SetCloudSession(const char *accessToken, const char *refreshToken,
                                const char *domain, const char *backupDomain,
                                const char *reserved, int64_t expiry);
DVK_API int DVK_SetUserInfo(const char *json);
DVK_API int DVK_EncryptPassword(const char *password, char *out1024);
DVK_API int DVK_GetAccessToken(char *out1024);
DVK_API int DVK_GetLoginInfo(char *out256a, char *out256b, char *out256userId);
DVK_API int DVK_Logout(void);
DVK_API int DVK_SetCloudDevList(const char *json);
DVK_API int DVK_DelDevice(const char *id);
DVK_API int DVK_ReportLogin(void);
DVK_API int DVK_GetConnectInfo(const char *devId, char *buffer, int size);

/* ---------------------------------------------------------------- extensions */

/* Overrides one library setting (see README.md: "search/address", "search/port", ...). */
DVK_API int DVK_SetOption(const char *key, const char *value);
/* Copies the current value of a setting (NUL-terminated) into out; its length, or -1 for
 * an unknown key, a null or too small buffer. */
DVK_API int DVK_GetOption(const char *key, char *out, int size);
/* The reason of the last failed call on the calling thread (0 when none). */
DVK_API int DVK_GetLastError(void);

#ifdef __cplusplus
}
#endif
