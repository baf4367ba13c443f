#include "play_port_settings.h"

#include "local_config.h"
#include "local_config_records.h"
#include "movira.h"

#include <cstdint>

PlayPortCalls &playPortCalls()
{
    static PlayPortCalls calls{&MVR_SetDecodeMode, &MVR_SetDecodeThreadType, &MVR_SetStreamPlayMode};
    return calls;
}

int applyHwaccelMode(int port)
{
    int32_t hwaccel = 0;   // stays 0 when the store leaves it unwritten
    getLocalConfig(CFG_ITEM_HWACCEL, &hwaccel);
    return playPortCalls().setDecodeMode(port, hwaccel == 1 ? DECODE_MODE_HARDWARE : DECODE_MODE_SOFTWARE);
}

int applyMultiThreadDecode(int port)
{
    int32_t multiThread = 1;
    getLocalConfig(CFG_ITEM_MULTITHREAD_DECODE, &multiThread);
    return playPortCalls().setDecodeThreadType(port, multiThread == 0 ? DECODE_THREAD_SINGLE
                                                                      : DECODE_THREAD_MULTI);
}

int applyPlayMode(int port, bool forceDelay)
{
    if (forceDelay)
        return playPortCalls().setStreamPlayMode(port, STREAM_PLAY_MODE_DELAY);
    int32_t playMode = 1;
    getLocalConfig(CFG_ITEM_PLAY_MODE, &playMode);
    return playPortCalls().setStreamPlayMode(port, playMode);
}
