#pragma once
// Services shared by the library's own sources.

// Every library line goes to the log callback set with MVR_SetLogCallBack.
void moviraLog(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Releases every talkback encoder (MVR_Cleanup).
void moviraCloseAllAacEncoders();

// Threads of one multithreaded decoder. Frame threads add one picture of latency each,
// so live ports keep few; VANTORA_MOVIRA_THREADS overrides the count.
int moviraDecoderThreads();

struct AVCodecContext;
// How a port's video decoder uses its threads (before avcodec_open2): `threads` slice threads
// and the low-delay flag, never frame threads, so each picture comes out with its input.
void moviraSetDecoderThreads(AVCodecContext *ctx, int threads);
