#pragma once
// Applies the operator's decoding choices (hardware acceleration, multithreaded
// decoding, play mode) to a play port each time a stream opens one.

// The playback library calls used here; tests put recorders in their place.
struct PlayPortCalls {
    int (*setDecodeMode)(int port, int mode);
    int (*setDecodeThreadType)(int port, int threadType);
    int (*setStreamPlayMode)(int port, int playMode);
};
PlayPortCalls &playPortCalls();

// Hardware decoding (mode 1) only when the hardware-acceleration setting is 1, else 2.
int applyHwaccelMode(int port);
// Single thread (1) when multithreaded decoding is off (0), else multithreaded (2).
int applyMultiThreadDecode(int port);
// The stored play mode, or 0 (buffered) without reading it when forceDelay is set;
// callers pass isCloudDevice of the stream's device, so cloud streams always buffer.
int applyPlayMode(int port, bool forceDelay);
