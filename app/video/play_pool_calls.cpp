#include "play_pool_calls.h"

#include "movira.h"

#include <chrono>

namespace {
int64_t monotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

const PlayPoolCalls kDefaultCalls{&MVR_GetPort,        &MVR_OpenStream,       &MVR_ResetBuffer,
                                  &MVR_Play,           &MVR_Stop,             &MVR_FreePort,
                                  &MVR_InputVideoData, &MVR_SetDecCallBack,   &MVR_SetEventCallBack,
                                  &monotonicMs};
} // namespace

const PlayPoolCalls &defaultPlayPoolCalls()
{
    return kDefaultCalls;
}

PlayPoolCalls &playPoolCalls()
{
    static PlayPoolCalls calls = kDefaultCalls;
    return calls;
}
