#pragma once
// Torvane: the MP4 writer. One file at a time through the TV_ calls (the export tool);
// the device SDK uses Mp4Writer (mp4_writer.h) directly for several files at once.

#include <stdint.h>

#pragma pack(push, 1)
/* Media parameter records, shared with the device SDK and the playback library. */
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
#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(TV_VideoParams) == 536, "TV_VideoParams layout");
static_assert(sizeof(TV_AudioParams) == 276, "TV_AudioParams layout");
extern "C" {
#endif

/* Opens path (UTF-8, must not exist yet) for writing; negative = cannot be created.
 * A file that is already open is finished first. */
int TV_CreateMp4File(const char *path, TV_VideoParams video, TV_AudioParams audio);
/* 1 = written (or held back: video before the first key frame, audio before the first
 * video frame); any other value is a failed write. */
int TV_WriteMp4Frame(const char *data, int length, int video, int64_t timeMs, int keyFrame);
/* Finishes the open file; does nothing when none is open. */
void TV_CloseMp4File(void);
/* The same with its result: 0 when the file was finished whole (or none was open),
 * negative when a write or the trailer failed, so the file must not be taken as complete. */
int TV_CloseMp4FileResult(void);

#ifdef __cplusplus
}
#endif
