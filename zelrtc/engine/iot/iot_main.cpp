#include "iot_main.h"

#include "iot_config.h"
#include "iot_platform.h"
#include "re_engine.h"
#include "rtc_connection_manager.h"
#include "zelrtc_config.h"

namespace zeliot {

namespace {

constexpr uint64_t kHeartbeatMs = 15000;
constexpr int kModule = 1 << 16;

void copyPayload(IotAsynCallParams *p, const char *data, int length)
{
    if (data && length > 0) {
        p->m_payload.assign(data, data + length);
        p->m_hasPayload = true;
    }
}

} // namespace

IotMain *IotMain::Instance()
{
    static IotMain instance;
    return &instance;
}

IotMain::IotMain()
{
    zelrtc::RtcConnectionManager::Instance()->SetExtSignalingCallback(this);
}

IotMain::~IotMain()
{
    dbg_printf(DBG_DEBUG, "IotMain: Destructor ended\n");
}

IotPlatform *IotMain::AsynConnectPlatform(int role, int protocol, int deviceType,
                                          ZELIOT_EventCallback callback, void *user)
{
    if (role != 1 && role != 2) {
        dbg_printf(DBG_ERROR, "IotMain: Unsupported role: %d\n", role);
        return nullptr;
    }
    if (protocol != 1 && protocol != 2) {
        dbg_printf(DBG_ERROR, "IotMain: Unsupported protocol: %d\n", protocol);
        return nullptr;
    }
    if (role == 1 && Config::Instance()->GetDeviceSN().empty()) {
        dbg_printf(DBG_ERROR, "IotMain: Please set deviceSN\n");
        if (callback)
            callback(nullptr, 2, kModule | 0x23, nullptr, 0, user);
        return nullptr;
    }
    {
        // an engine that was cleaned up and started again has forgotten this listener
        std::lock_guard<zelrtc::Mutex> lock(m_lock);
        if (m_closed) {
            m_closed = false;
            zelrtc::RtcConnectionManager::Instance()->SetExtSignalingCallback(this);
        }
    }
    auto *platform =
        new IotPlatform((uint32_t)role, role == 2 ? 2u : (uint32_t)protocol, deviceType, callback, user);
    zelrtc::RtcConnectionManager::Instance()->WakeupIO();
    PushStack(new IotAsynCallParams(1, platform));
    dbg_printf(DBG_INFO, "IotMain: Create signaling connection succeeded\n");
    return platform;
}

int IotMain::AsynClosePlatform(IotPlatform *platform)
{
    PushStack(new IotAsynCallParams(2, platform));
    return 0;
}

int IotMain::AsynRedirectAccess(IotPlatform *platform, const char *accessServer,
                                const char *token, int keyIndex)
{
    if (!accessServer || !token)
        return -1;
    auto *p = new IotAsynCallParams(3, platform);
    p->m_text1 = accessServer;
    p->m_text2 = token;
    p->m_keyIndex = keyIndex;
    return PushStack(p);
}

void IotMain::AsynReconnectImmediately(IotPlatform *platform)
{
    PushStack(new IotAsynCallParams(4, platform));
}

int IotMain::AsynSend(IotPlatform *platform, int kind, const char *serial, const char *gateway,
                      const char *data, int length, const char *messageId, int flag, int feedback)
{
    if (!serial || !gateway)
        return -1;
    auto *p = new IotAsynCallParams(5, platform);
    p->m_kind = kind;
    p->m_text1 = serial;
    p->m_text2 = gateway;
    p->m_messageId = messageId ? messageId : "";
    p->m_flag = (uint8_t)flag;
    p->m_feedback = (uint8_t)feedback;
    copyPayload(p, data, length);
    return PushStack(p);
}

int IotMain::AsynSend(IotPlatform *platform, const char *userId, const char *gateway, int flag,
                      const char *data, int length, const char *messageId)
{
    if (!userId || !gateway)
        return -1;
    auto *p = new IotAsynCallParams(6, platform);
    p->m_text1 = userId;
    p->m_text2 = gateway;
    p->m_messageId = messageId ? messageId : "";
    p->m_flag = (uint8_t)flag;
    copyPayload(p, data, length);
    return PushStack(p);
}

int IotMain::AsynSend(IotPlatform *platform, const char *data, int length, int kind)
{
    if (!data || length <= 0)
        return -1;
    auto *p = new IotAsynCallParams(7, platform);
    p->m_kind = kind;
    copyPayload(p, data, length);
    return PushStack(p);
}

int IotMain::AsynSend(IotPlatform *platform, const char *peerId, const char *gateway,
                      const char *data, int length, const char *messageId, int feedback)
{
    if (!data || length <= 0 || !peerId || !gateway)
        return -1;
    auto *p = new IotAsynCallParams(8, platform);
    p->m_text1 = peerId;
    p->m_text2 = gateway;
    p->m_messageId = messageId ? messageId : "";
    p->m_feedback = (uint8_t)feedback;
    copyPayload(p, data, length);
    return PushStack(p);
}

int IotMain::PushStack(IotAsynCallParams *params)
{
    {
        std::lock_guard<zelrtc::Mutex> lock(m_lock);
        m_queue.push_back(params);
    }
    zelrtc::RtcConnectionManager::Instance()->AsynSend();
    return 0;
}

IotAsynCallParams *IotMain::PopStack()
{
    std::lock_guard<zelrtc::Mutex> lock(m_lock);
    if (m_queue.empty())
        return nullptr;
    IotAsynCallParams *p = m_queue.front();
    m_queue.pop_front();
    return p;
}

void IotMain::OnHandle()
{
    while (IotAsynCallParams *p = PopStack()) {
        AsynCallImpl(p);
        delete p;
    }
}

void IotMain::destroyActive()
{
    if (!m_active)
        return;
    m_active->Close();
    delete m_active;
    m_active = nullptr;
    dbg_printf(DBG_ALERT, "IotMain: Signaling connection destroyed\n");
}

void IotMain::AsynCallImpl(IotAsynCallParams *p)
{
    if (p->m_type == 1) {
        dbg_printf(DBG_INFO, "IotMain: Asyn init signaling connection\n");
        if (!p->m_platform)
            return;
        zelrtc::Config::Instance()->NotifyNatChanged();
        if (m_active) {
            dbg_printf(DBG_ERROR, "IotMain: The signaling connection instance already exists\n");
            p->m_platform->PostEvent(2, kModule | 0x11, nullptr, 0);
            delete p->m_platform;
            return;
        }
        Config *cfg = Config::Instance();
        m_active = p->m_platform;
        m_active->ConnectAccessServer(cfg->GetAccessIP(), (uint16_t)cfg->GetAccessPort(),
                                      cfg->GetToken(), cfg->GetKeyIndex(), kHeartbeatMs);
        return;
    }
    if (!m_active || p->m_platform != m_active)
        return;
    const char *data = p->m_hasPayload ? p->m_payload.data() : nullptr;
    const uint32_t len = (uint32_t)p->m_payload.size();
    switch (p->m_type) {
    case 2:
        dbg_printf(DBG_INFO, "IotMain: Asyn close signaling connection\n");
        destroyActive();
        break;
    case 3: {
        Config *cfg = Config::Instance();
        dbg_printf(DBG_INFO, "IotMain: Redirect access server %s, key index %d\n",
                   p->m_text1.c_str(), p->m_keyIndex);
        if (cfg->SetAccessAddr(p->m_text1) != 0)
            break;
        if (p->m_keyIndex >= 0)
            cfg->SetKeyIndex(p->m_keyIndex);
        if (!p->m_text2.empty())
            cfg->SetToken(p->m_text2);
        m_active->RedirectAccess(cfg->GetAccessIP(), (uint16_t)cfg->GetAccessPort());
        break;
    }
    case 4:
        dbg_printf(DBG_INFO, "IotMain: Reconnect immediately\n");
        m_active->ReconnectImmediately();
        break;
    case 5:
        m_active->Send(p->m_kind, p->m_text1, p->m_text2, data, len, p->m_messageId,
                       (uint8_t)p->m_flag, (uint8_t)p->m_feedback);
        break;
    case 6:
        m_active->Send(p->m_text1, p->m_text2, (uint8_t)p->m_flag, data, len, p->m_messageId);
        break;
    case 7:
        m_active->Send(data, len, p->m_kind);
        break;
    case 8:
        m_active->Send(p->m_text1, p->m_text2, data, len, p->m_messageId, (uint8_t)p->m_feedback);
        break;
    default:
        break;
    }
}

void IotMain::OnEvent(void *, int event, int code, const uint8_t *data, unsigned length)
{
    if (m_active)
        m_active->PostEvent(event, code, data, length);
}

void IotMain::OnClose()
{
    dbg_printf(DBG_INFO, "IotMain: Stop signaling connection and release resources\n");
    destroyActive();
    std::lock_guard<zelrtc::Mutex> lock(m_lock);
    for (IotAsynCallParams *p : m_queue) {
        if (p->m_type == 1)
            delete p->m_platform;   // a platform that never became active
        delete p;
    }
    m_queue.clear();
    m_closed = true;
}

} // namespace zeliot
