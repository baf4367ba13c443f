// Placeholder entry points: every call reports MVR_ERR_NOT_INIT until the decoder
// implementation lands.
#include "movira.h"

int MVR_SetLogCallBack(MVR_LogCallBack callback, int level) { return MVR_ERR_NOT_INIT; }
int MVR_Init() { return MVR_ERR_NOT_INIT; }
int MVR_Cleanup() { return MVR_ERR_NOT_INIT; }
int MVR_GetPort() { return MVR_ERR_NOT_INIT; }
int MVR_Play(int port, void *window) { return MVR_ERR_NOT_INIT; }
int MVR_Stop(int port) { return MVR_ERR_NOT_INIT; }
int MVR_FreePort(int port) { return MVR_ERR_NOT_INIT; }
int MVR_ResetBuffer(int port) { return MVR_ERR_NOT_INIT; }
int MVR_OpenStream(int port, const void *header, int headerSize, int kind, int queueDepth) { return MVR_ERR_NOT_INIT; }
int MVR_SetDecodeMode(int port, int mode) { return MVR_ERR_NOT_INIT; }
int MVR_SetDecodeThreadType(int port, int threadType) { return MVR_ERR_NOT_INIT; }
int MVR_SetStreamPlayMode(int port, int playMode) { return MVR_ERR_NOT_INIT; }
int MVR_InputVideoData(int port, const char *data, int length, int frameType, int timeStamp) { return MVR_ERR_NOT_INIT; }
int MVR_InputAudioData(int port, const char *data, int length, int64_t timeStamp) { return MVR_ERR_NOT_INIT; }
int MVR_SetDecCallBack(int port, MVR_DecCallBack callback, void *user) { return MVR_ERR_NOT_INIT; }
int MVR_SetEventCallBack(int port, MVR_EventCallBack callback, void *user) { return MVR_ERR_NOT_INIT; }
int MVR_YUVToRGB24(int width, int height, const int *lineSizes, const char *source, char *destination, int bits) { return MVR_ERR_NOT_INIT; }
int MVR_NV12ToRGB24(int width, int height, const char *source, char *destination) { return MVR_ERR_NOT_INIT; }
int MVR_InitAACEncode(int sampleRate, int bits, int channels, int handle) { return MVR_ERR_NOT_INIT; }
int MVR_AACEncode(char *output, const char *input, int length, int handle) { return MVR_ERR_NOT_INIT; }
int MVR_CloseAACEncode(int handle) { return MVR_ERR_NOT_INIT; }
int MVR_G711Encode(char *output, const char *input, int length) { return MVR_ERR_NOT_INIT; }
int MVR_MP3FileToPCMFile(const char *mp3Path, const char *pcmPath, int channels, int bits, int sampleRate) { return MVR_ERR_NOT_INIT; }
