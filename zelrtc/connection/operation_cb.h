#pragma once
// One outstanding UDP request of the NAT test or of a P2P transport, with its timer.

#include "re_engine.h"

#include <cstdint>
#include <string>

namespace zelrtc {

struct OperationCB {
    typedef void (*Handler)(OperationCB *request);

    enum State : uint8_t { kWaiting = 0, kAnswered = 1, kFinished = 2, kFollowUp = 3, kSendFailed = 4 };

    uint16_t id = 0;
    void *owner = nullptr;
    struct tmr th;
    Handler handler = nullptr;
    uint8_t state = kWaiting;
    std::string wanAddress;
    uint16_t wanPort = 0;
    std::string targetAddress;
    uint16_t targetPort = 0;
    uint8_t extraTag = 0;   // 162 or 163: the answer is asked from another address or port
    int server = 0;         // NAT test: the server the request went to

    OperationCB() { tmr_init(&th); }
    ~OperationCB() { tmr_cancel(&th); }
    OperationCB(const OperationCB &) = delete;
    OperationCB &operator=(const OperationCB &) = delete;
};

} // namespace zelrtc
