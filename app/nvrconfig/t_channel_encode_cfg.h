#pragma once
// One recorder channel's encode settings as the stream page keeps them, with the two copy
// marks the channel selection dialog sets.

#include <cstdint>

struct TChannelEncodeCfg {
    int32_t nChannel = 0;   // counted from 0, the key of the page's map
    int32_t nLockPara = 0;
    char szMainResolution[16] = {};
    char szMainEncodeFormat[16] = {};
    char szMainBitRateControl[16] = {};
    int32_t nMainInitquant = 0;
    int32_t nMainBitRate = 0;
    int32_t nMainFrameRate = 0;
    char szSubResolution[16] = {};
    char szSubEncodeFormat[16] = {};
    char szSubBitRateControl[16] = {};
    int32_t nSubInitquant = 0;
    int32_t nSubBitRate = 0;
    int32_t nSubFrameRate = 0;
    int32_t nLockCopy = 0;
    int32_t nStreamCopy = 0;
};
