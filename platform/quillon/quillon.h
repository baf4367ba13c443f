#pragma once
// Quillon: the recording-card reader. Opens the recording storage of a camera's card (a
// root folder with "*.ZEL" files, layout in README.md), answers day and month queries
// and delivers the frames of a time range on one thread per read handle.
//
// Conventions:
// - One storage is open at a time; QL_InitStorage on an open storage closes it first.
// - Read handles keep what they read; QL_CloseStorage does not invalidate them.
// - Every call is safe from any thread. Unknown or destroyed handles are ignored.
// - Once QL_DestroyDataPopper returns, its callback is not running and never runs again.

#include <stddef.h>
#include <stdint.h>
#include <time.h>

// Storage status (first value of QL_GetStorageStatus).
enum QL_STORAGE_STATUS {
    QL_STATUS_CLOSED = 0,          // nothing open
    QL_STATUS_READY = 1,
    QL_STATUS_NOT_RECORDING = 2,   // no "*.ZEL" file at the root, or the path is unusable
    QL_STATUS_FORMATTING = 3,      // the card is being formatted
    QL_STATUS_BAD_INDEX = 4,       // the index is damaged or of an unknown version
};

// Status argument of QL_FrameCallBack.
enum QL_FRAME_STATUS {
    QL_FRAME_OK = 0,               // one frame
    QL_FRAME_END = 1,              // the end of the range (frame is null)
    QL_FRAME_DAMAGED = -1,         // the recording is damaged here; delivery stops
};

// iFrameType
enum QL_FRAME_TYPE {
    QL_FRAME_H264 = 1,
    QL_FRAME_H265 = 2,
    QL_FRAME_G711U = 3,
};

// Length of the root path buffer, NUL included.
#define QL_MAX_PATH 260

typedef void *hDataPopper;

typedef struct QL_RecSeg {
    int32_t start;                 // time_t of the first second
    int32_t end;                   // time_t of the last second
    uint32_t type;                 // record-type bits: 0-15 lens 0, 16-31 lens 1
    struct QL_RecSeg *next;
} QL_RecSeg;

typedef struct QL_FrameInfo {
    uint8_t iFrameType;            // +0 QL_FRAME_TYPE
    uint8_t iFrameSubType;         // +1 1 = key frame (H.265 also 2); 0 otherwise
    uint8_t iFrameChnid;           // +2 lens
    uint8_t iReserved;             // +3
    uint32_t iFrameNo;             // +4 per lens and kind, from 0 at the start of a segment
    uint32_t iFrameLen;            // +8
    uint32_t iReserved2;           // +12
    uint64_t llTimeStamp;          // +16 90 kHz
    int32_t iShowTime;             // +24 time_t of the frame
    const uint8_t *pFrameData;     // +28 (32 on 64-bit builds); valid during the callback
} QL_FrameInfo;

#ifdef __cplusplus
static_assert(offsetof(QL_FrameInfo, iFrameNo) == 4, "QL_FrameInfo layout");
static_assert(offsetof(QL_FrameInfo, iFrameLen) == 8, "QL_FrameInfo layout");
static_assert(offsetof(QL_FrameInfo, llTimeStamp) == 16, "QL_FrameInfo layout");
static_assert(offsetof(QL_FrameInfo, iShowTime) == 24, "QL_FrameInfo layout");
static_assert(offsetof(QL_FrameInfo, pFrameData) == (sizeof(void *) == 8 ? 32 : 28),
              "QL_FrameInfo layout");
#endif

// Frames of a read handle, on its delivery thread; answer 0.
typedef int (*QL_FrameCallBack)(hDataPopper handle, const QL_FrameInfo *frame, int status);

#ifdef __cplusplus
extern "C" {
#endif

// path: UTF-8, NUL-terminated within QL_MAX_PATH bytes (else refused with status 2).
int QL_InitStorage(const char *path, int reserved);
int QL_GetStorageStatus(int *status, int *reserved1, int *reserved2, int *reserved3);
int QL_IsDualChannel(void);
void QL_CloseStorage(void);

// Bit k of *monthDays = day k + 1 holds recordings (either lens). 0 on success.
int QL_QueryMonthDays(int year, int month, uint32_t *monthDays);
// The segments of one lens that start on that local day, newest first; free the list
// with QL_FreeRecSegs. recordType -1 = every segment. 0 on success (also when empty).
int QL_QueryDayRecSegs(int lens, int year, int month, int day, int recordType,
                       QL_RecSeg **head, int *count);
void QL_FreeRecSegs(QL_RecSeg *head);

// A read handle over [start, end] of the open storage; delivery begins at the first seek.
// lens -1 = both lenses; null when nothing is open or the arguments are bad.
hDataPopper QL_CreateDataPopper(time_t start, time_t end, int lens, QL_FrameCallBack callback);
// Delivery goes on from the key frame at or before t (of each lens).
int QL_SeekDataPopper(hDataPopper handle, time_t t);
int QL_PauseDataPopper(hDataPopper handle);
int QL_ResumeDataPopper(hDataPopper handle);
// Waits for a running callback; none runs afterwards.
int QL_DestroyDataPopper(hDataPopper handle);

#ifdef __cplusplus
}
#endif
