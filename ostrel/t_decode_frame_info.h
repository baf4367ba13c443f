#pragma once
// One decoded frame of a device's stream, handed out by shared pointer. The record owns
// its four buffers (from MemoryManager) and frees each non-null one when destroyed. A
// copy gets copies of the buffers, so a copy and its original never free the same one.

#include "ostrel_global.h"

#include <QMetaType>
#include <QSharedPointer>

struct FRAME_INFO;

struct OSTREL_EXPORT TDecodeFrameInfo {
    int width = 0;
    int height = 0;
    int timeStamp = 0;    // FRAME_INFO byte 8
    int reserved = 0;     // FRAME_INFO byte 12
    int frameType = 0;    // FRAME_INFO byte 20: 0 = audio PCM
    int frameRate = 0;    // FRAME_INFO byte 16
    int planar = 1;       // 1 = planes Y, U, V; 0 = NV12
    int outFormat = 1;    // ENUM_V_DATA_FORMAT of the data
    int dataLength = 0;   // bytes held in the buffers
    int lineSize[4] = {0, 0, 0, 0};
    char *data[4] = {nullptr, nullptr, nullptr, nullptr};
    int bufferSize[4] = {0, 0, 0, 0};   // bytes allocated for each buffer

    TDecodeFrameInfo() = default;
    ~TDecodeFrameInfo();
    TDecodeFrameInfo(const TDecodeFrameInfo &other);
    TDecodeFrameInfo &operator=(const TDecodeFrameInfo &other);

    // A buffer of `bytes` bytes from MemoryManager kept in slot i (null on failure).
    char *allocate(int i, int bytes);
    void release();
};

Q_DECLARE_METATYPE(TDecodeFrameInfo)
Q_DECLARE_METATYPE(QSharedPointer<TDecodeFrameInfo>)
