#pragma once
// Carries every ZELIOT_ call from the host's threads to the engine thread and holds the
// one active platform. The engine manager runs its queue after its own.

#include "mutex.h"
#include "signaling_event.h"
#include "zelrtc.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace zeliot {

class IotPlatform;

struct IotAsynCallParams {
    IotAsynCallParams(int type, IotPlatform *platform) : m_type(type), m_platform(platform) {}
    virtual ~IotAsynCallParams() = default;
    int m_type;
    IotPlatform *m_platform;
    // The fields of the send and redirect records (unused ones stay empty).
    int m_kind = 0;
    std::string m_text1, m_text2, m_messageId;
    int m_flag = 0;
    int m_feedback = 0;
    int m_keyIndex = 0;
    std::vector<char> m_payload;
    bool m_hasPayload = false;
};

class IotMain : public zelrtc::SignalingEvent {
public:
    static IotMain *Instance();
    ~IotMain() override;

    IotPlatform *AsynConnectPlatform(int role, int protocol, int deviceType,
                                     ZELIOT_EventCallback callback, void *user);
    int AsynClosePlatform(IotPlatform *platform);
    int AsynRedirectAccess(IotPlatform *platform, const char *accessServer, const char *token,
                           int keyIndex);
    void AsynReconnectImmediately(IotPlatform *platform);
    int AsynSend(IotPlatform *platform, int kind, const char *serial, const char *gateway,
                 const char *data, int length, const char *messageId, int flag, int feedback);
    int AsynSend(IotPlatform *platform, const char *userId, const char *gateway, int flag,
                 const char *data, int length, const char *messageId);
    int AsynSend(IotPlatform *platform, const char *data, int length, int kind);
    int AsynSend(IotPlatform *platform, const char *peerId, const char *gateway, const char *data,
                 int length, const char *messageId, int feedback);

    int PushStack(IotAsynCallParams *params);
    IotAsynCallParams *PopStack();

    void OnClose() override;
    void OnHandle() override;
    void OnEvent(void *handle, int event, int code, const uint8_t *data, unsigned length) override;

    IotPlatform *ActivePlatform() const { return m_active; }

private:
    IotMain();
    void AsynCallImpl(IotAsynCallParams *params);
    void destroyActive();

    std::deque<IotAsynCallParams *> m_queue;
    zelrtc::Mutex m_lock;
    IotPlatform *m_active = nullptr;
    bool m_closed = false;
};

} // namespace zeliot
