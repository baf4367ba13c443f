#pragma once
// The listener the engine manager tells about signalling events and lets run its own
// queue on the engine thread (the IoT client).

#include <cstdint>

namespace zelrtc {

class SignalingEvent {
public:
    virtual ~SignalingEvent() = default;
    virtual void OnClose() = 0;
    virtual void OnHandle() = 0;
    virtual void OnEvent(void *handle, int event, int code, const uint8_t *data,
                         unsigned length) = 0;
};

} // namespace zelrtc
