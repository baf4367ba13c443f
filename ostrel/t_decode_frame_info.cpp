#include "t_decode_frame_info.h"

#include "memory_manager.h"

#include <cstring>

TDecodeFrameInfo::~TDecodeFrameInfo()
{
    release();
}

TDecodeFrameInfo::TDecodeFrameInfo(const TDecodeFrameInfo &other)
{
    *this = other;
}

TDecodeFrameInfo &TDecodeFrameInfo::operator=(const TDecodeFrameInfo &other)
{
    if (this == &other)
        return *this;
    release();
    width = other.width;
    height = other.height;
    timeStamp = other.timeStamp;
    reserved = other.reserved;
    frameType = other.frameType;
    frameRate = other.frameRate;
    planar = other.planar;
    outFormat = other.outFormat;
    dataLength = other.dataLength;
    for (int i = 0; i < 4; ++i) {
        lineSize[i] = other.lineSize[i];
        if (other.data[i] && other.bufferSize[i] > 0 && allocate(i, other.bufferSize[i]))
            std::memcpy(data[i], other.data[i], size_t(other.bufferSize[i]));
    }
    return *this;
}

char *TDecodeFrameInfo::allocate(int i, int bytes)
{
    if (i < 0 || i > 3)
        return nullptr;
    MemoryManager::free(data[i]);
    data[i] = static_cast<char *>(MemoryManager::malloc(bytes));
    bufferSize[i] = data[i] ? bytes : 0;
    return data[i];
}

void TDecodeFrameInfo::release()
{
    for (int i = 0; i < 4; ++i) {
        if (data[i])
            MemoryManager::free(data[i]);
        data[i] = nullptr;
        bufferSize[i] = 0;
    }
}
