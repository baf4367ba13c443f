#pragma once
// Movira: the playback library. Play ports decode one stream each (video plus optional
// audio) on their own decoder thread and hand every picture and audio block to the
// port's decode callback; a few helpers convert pictures and encode talkback audio.
//
// Conventions of every call:
// - 0 is success; any other result is an error code (MVR_ERR_*). Callers log it.
// - Ports are ints above 0. Port 0 and unknown ports are accepted and do nothing.
// - Input buffers are copied before the call returns.
// - Callbacks run on library threads. Once a call that clears a callback (null) returns,
//   the old callback is not running and will not be called again.
// - The planes handed to the decode callback are the library's own writable copy, not
//   the decoder's reference pictures; they stay valid until the next picture of the same
//   port is delivered or the port is freed (so a paused viewer may redraw from them).

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------------------
// Constants

enum MVR_RESULT : int {
    MVR_OK = 0,
    MVR_ERR_NOT_INIT = -1,        // MVR_Init has not been called
    MVR_ERR_BAD_PORT = -2,        // unknown or freed port
    MVR_ERR_BAD_PARAM = -3,       // null pointer, bad size or length
    MVR_ERR_NO_PORT = -4,         // no free port left
    MVR_ERR_UNSUPPORTED = -5,     // unknown codec name
    MVR_ERR_CODEC = -6,           // the codec could not be opened
    MVR_ERR_NOT_OPEN = -7,        // no stream of that kind is open on the port
    MVR_ERR_TOO_LARGE = -8,       // frame above MVR_MAX_FRAME_BYTES
    MVR_ERR_NO_MEMORY = -9,
    MVR_ERR_FILE = -10,           // a file could not be read or written
    MVR_ERR_ENCODE = -11,         // the encoder refused the input
    MVR_ERR_QUEUE_FULL = -33,     // the decoder queue is full: retry later
};

// Decoding hardware (MVR_SetDecodeMode).
enum DECODE_MODE : int {
    DECODE_MODE_HARDWARE = 1,   // hardware decoding where the machine has it, else event 9
    DECODE_MODE_SOFTWARE = 2,
};

// Decoder threading (MVR_SetDecodeThreadType).
enum DECODE_THREAD_TYPE : int {
    DECODE_THREAD_SINGLE = 1,
    DECODE_THREAD_MULTI = 2,
};

// Buffering of a port (MVR_SetStreamPlayMode).
enum ENUM_STREAM_PLAY_MODE : int {
    STREAM_PLAY_MODE_DELAY = 0,        // smooth: pictures paced by their time stamps
    STREAM_PLAY_MODE_LITTLE_DELAY = 1, // paced, with a short buffer
    STREAM_PLAY_MODE_REAL_TIME = 2,    // each picture delivered as soon as it is decoded
};

// Kind argument of MVR_OpenStream.
enum MVR_STREAM_KIND : int {
    MVR_STREAM_VIDEO = 0,
    MVR_STREAM_AUDIO = 1,
};

// Last argument every caller gives MVR_OpenStream: the port's input queue depth in
// frames (MVR_OpenStream accepts any value from 1; other values select the default).
constexpr int MVR_OPEN_STREAM_DEFAULT = 40;

// Header sizes accepted by MVR_OpenStream; the size tells the two families apart.
constexpr int MVR_VIDEO_HEADER_SIZE = 316;   // VideoMediaHeader
constexpr int MVR_AUDIO_HEADER_SIZE = 56;    // AudioMediaHeader
constexpr int MVR_VIDEO_PARAMS_SIZE = 536;   // the device SDK's TV_VideoParams
constexpr int MVR_AUDIO_PARAMS_SIZE = 276;   // the device SDK's TV_AudioParams

// FRAME_INFO::nType
enum MVR_FRAME_TYPE : unsigned {
    MVR_FRAME_AUDIO = 0,   // 16-bit PCM, little-endian
    MVR_FRAME_VIDEO = 1,
};

// Events of MVR_SetEventCallBack.
enum MVR_EVENT : int {
    EVENT_PLAYER_VIDEO_DECODE_THREAD_ABNORMAL = 9, // video decoder failed or hardware
                                                   // decoding could not start (the port
                                                   // goes on in software)
    EVENT_PLAYER_DECODE_ERROR = 10,                // other decoder failure (value: code)
    EVENT_PLAYER_FRAME_DROPPED = 11,               // undecodable input dropped (value:
                                                   // dropped count, value2: library code)
    EVENT_PLAYER_PICTURES_DAMAGED = 12,            // pictures that did not decode whole
                                                   // (value: count so far, value2: since
                                                   // the last event 12)
};

// Largest single input frame (video or audio) a port accepts.
constexpr int MVR_MAX_FRAME_BYTES = 8 * 1024 * 1024;

// Talkback chunk sizes.
constexpr int MVR_G711_INPUT_BYTES = 2048;   // 16-bit PCM in, 1,024 G.711 bytes out
constexpr int MVR_AAC_INPUT_BYTES = 4096;    // 16-bit PCM per MVR_AACEncode call

// Log levels of the log callback: 0 critical, 1 warning, 2 info, 3-8 debug.
enum MVR_LOG_LEVEL : int {
    MVR_LOG_CRITICAL = 0,
    MVR_LOG_WARNING = 1,
    MVR_LOG_INFO = 2,
    MVR_LOG_DEBUG = 3,
};

// ---------------------------------------------------------------------------------------
// Records (little-endian byte layouts, all unnamed bytes zero)

// One decoded picture or audio block, given to the decode callback.
struct FRAME_INFO {
    int32_t nWidth;        // +0 pixels (0 for audio)
    int32_t nHeight;       // +4
    int32_t nStamp;        // +8 the time stamp given with the input, unchanged
    int32_t nReserved;     // +12
    int32_t nFrameRate;    // +16 frames per second (0 unknown)
    uint32_t nType;        // +20 MVR_FRAME_AUDIO or MVR_FRAME_VIDEO
    int32_t nLinesize[4];  // +24 Y, U (or interleaved UV), V (0 when interleaved), 0
    int32_t nAudioSize;    // +40 bytes of PCM in pData[0] (audio only)
    int32_t nPad;          // +44
    uint8_t *pData[4];     // +48 Y (or PCM), U (or UV), V, unused
};
static_assert(sizeof(FRAME_INFO) == 80, "FRAME_INFO layout");
static_assert(offsetof(FRAME_INFO, nStamp) == 8, "FRAME_INFO layout");
static_assert(offsetof(FRAME_INFO, nFrameRate) == 16, "FRAME_INFO layout");
static_assert(offsetof(FRAME_INFO, nType) == 20, "FRAME_INFO layout");
static_assert(offsetof(FRAME_INFO, nLinesize) == 24, "FRAME_INFO layout");
static_assert(offsetof(FRAME_INFO, nAudioSize) == 40, "FRAME_INFO layout");
static_assert(offsetof(FRAME_INFO, pData) == 48, "FRAME_INFO layout");

// Video open header (316 bytes).
struct VideoMediaHeader {
    int32_t streamIndex;        // +0 ignored by the library
    char codecName[32];         // +4 "H264", "H265"; not terminated when full
    int32_t width;              // +36
    int32_t height;             // +40
    int32_t frameRate;          // +44
    int32_t frameRateX4;        // +48 ignored by the library
    int32_t bitRate;            // +52
    uint8_t config[256];        // +56 codec configuration bytes (parameter sets)
    int32_t configSize;         // +312 valid bytes of config, at most 256
};
static_assert(sizeof(VideoMediaHeader) == 316, "VideoMediaHeader layout");
static_assert(offsetof(VideoMediaHeader, codecName) == 4, "VideoMediaHeader layout");
static_assert(offsetof(VideoMediaHeader, width) == 36, "VideoMediaHeader layout");
static_assert(offsetof(VideoMediaHeader, frameRateX4) == 48, "VideoMediaHeader layout");
static_assert(offsetof(VideoMediaHeader, bitRate) == 52, "VideoMediaHeader layout");
static_assert(offsetof(VideoMediaHeader, config) == 56, "VideoMediaHeader layout");
static_assert(offsetof(VideoMediaHeader, configSize) == 312, "VideoMediaHeader layout");

// Audio open header (56 bytes).
struct AudioMediaHeader {
    int32_t reserved;           // +0 0
    char codecName[32];         // +4 "G711U", "G711A", "AAC", "MP3", "PCM"
    int32_t sampleRate;         // +36
    int32_t bitsPerSample;      // +40
    int32_t channels;           // +44
    int32_t bitRate;            // +48
    int32_t extra;              // +52 passed on from the parameter record, ignored
};
static_assert(sizeof(AudioMediaHeader) == 56, "AudioMediaHeader layout");
static_assert(offsetof(AudioMediaHeader, sampleRate) == 36, "AudioMediaHeader layout");
static_assert(offsetof(AudioMediaHeader, channels) == 44, "AudioMediaHeader layout");
static_assert(offsetof(AudioMediaHeader, extra) == 52, "AudioMediaHeader layout");

// The business library's names of the same two headers.
typedef VideoMediaHeader TVideoMediaHeader;
typedef AudioMediaHeader TAudioMediaHeader;

// ---------------------------------------------------------------------------------------
// Callbacks

// Every decoded picture and audio block of a port; the result is ignored.
typedef int (*MVR_DecCallBack)(int port, FRAME_INFO *frame, void *user);
// Events of a port (MVR_EVENT).
typedef int (*MVR_EventCallBack)(int port, int event, int64_t value, int value2, void *user);
// Every library log line with its level.
typedef void (*MVR_LogCallBack)(int level, const char *text);

// ---------------------------------------------------------------------------------------
// Functions

extern "C" {

// Library lifecycle. MVR_Cleanup stops and frees every port; MVR_Init may follow again.
int MVR_SetLogCallBack(MVR_LogCallBack callback, int level);   // (null, -1) removes it
int MVR_Init();
int MVR_Cleanup();

// Ports.
int MVR_GetPort();                          // > 0 a port, <= 0 an error code
int MVR_Play(int port, void *window);       // window: always 0 (no window)
int MVR_Stop(int port);                     // stops and joins the decoder thread
int MVR_FreePort(int port);                 // stops if needed and releases the port
int MVR_ResetBuffer(int port);              // drops queued input; keeps streams and play

// Opens (or re-opens with new headers) the video or audio stream of a port. header is a
// VideoMediaHeader (316) / AudioMediaHeader (56) or a TV_VideoParams (536) /
// TV_AudioParams (276) block; size tells which. The picture size and codec parameters
// are taken from the bitstream; the header chooses the codec.
int MVR_OpenStream(int port, const void *header, int headerSize, int kind, int queueDepth);

// Decode settings; may be changed on a playing port.
int MVR_SetDecodeMode(int port, int mode);               // DECODE_MODE
int MVR_SetDecodeThreadType(int port, int threadType);   // DECODE_THREAD_TYPE
int MVR_SetStreamPlayMode(int port, int playMode);       // ENUM_STREAM_PLAY_MODE

// Input. frameType is a hint (key frames are found in the bitstream); timeStamp is
// echoed in FRAME_INFO::nStamp. MVR_ERR_QUEUE_FULL asks the caller to retry.
int MVR_InputVideoData(int port, const char *data, int length, int frameType,
                       int timeStamp);
int MVR_InputAudioData(int port, const char *data, int length, int64_t timeStamp);

// Callbacks of a port; null clears (and waits for a call in progress to end).
int MVR_SetDecCallBack(int port, MVR_DecCallBack callback, void *user);
int MVR_SetEventCallBack(int port, MVR_EventCallBack callback, void *user);

// Picture conversion to RGB24 (red first, rows of width * 3 bytes, BT.601 limited range).
// MVR_YUVToRGB24: packed planar 4:2:0 in the order Y, V, U, each plane lineSizes[i] *
// rows bytes (lineSizes: Y, U, V, unused; rows: height for Y, height / 2 for chroma).
int MVR_YUVToRGB24(int width, int height, const int *lineSizes, const char *source,
                   char *destination, int bits = 24);
// MVR_NV12ToRGB24: packed NV12 (Y plane, then interleaved UV, U first).
int MVR_NV12ToRGB24(int width, int height, const char *source, char *destination);

// Talkback encoders. The AAC encoder is keyed by a handle the caller chooses; each call
// takes MVR_AAC_INPUT_BYTES of 16-bit PCM and writes ADTS packets, returning their byte
// count (0 while the encoder is still filling, < 0 an error).
int MVR_InitAACEncode(int sampleRate, int bits, int channels, int handle);
int MVR_AACEncode(char *output, const char *input, int length, int handle);
int MVR_CloseAACEncode(int handle);     // also accepted for a handle never opened
// G.711 mu-law: length bytes of 16-bit PCM in, length / 2 bytes out; returns length / 2.
int MVR_G711Encode(char *output, const char *input, int length);

// Decodes an MP3 file into raw 16-bit little-endian PCM of the given layout.
int MVR_MP3FileToPCMFile(const char *mp3Path, const char *pcmPath, int channels,
                         int bits, int sampleRate);

} // extern "C"
