#include "iot_platform.h"

#include "iot_app.h"
#include "iot_config.h"
#include "iot_tcp_device.h"
#include "re_engine.h"

#include <cstdio>

namespace zeliot {

namespace {
constexpr uint64_t kHeartbeatMs = 15000;
constexpr int kModule = 1 << 16;
}

IotPlatform::IotPlatform(uint32_t role, uint32_t protocol, int deviceType,
                         ZELIOT_EventCallback callback, void *user)
    : m_role(role), m_protocol(protocol), m_deviceType(deviceType), m_callback(callback),
      m_user(user)
{
    dbg_printf(DBG_INFO, "IotPlatform: Constructor started (%p)\n", (void *)this);
}

IotPlatform::~IotPlatform()
{
    m_connection.reset();
    dbg_printf(DBG_INFO, "IotPlatform: Destructor ended (%p)\n", (void *)this);
}

int IotPlatform::ConnectAccessServer(const std::string &host, uint16_t port,
                                     const std::string &token, int keyIndex, uint64_t heartbeatMs)
{
    if (m_connection) {
        dbg_printf(DBG_WARN, "IotPlatform: The signal connector has been created\n");
        return 0;
    }
    if (m_role == 1)
        m_connection.reset(new IotTcpDevice(this, host, port, token, keyIndex, heartbeatMs,
                                            m_deviceType));
    else if (m_role == 2)
        m_connection.reset(new IotApp(this, host, port, token, keyIndex, heartbeatMs));
    else {
        dbg_printf(DBG_ERROR, "IotPlatform: Unsupported client type: %d\n", (int)m_role);
        return -1;
    }
    PostEvent(1, 0, nullptr, 0);
    m_connection->SetDelayBackoffStrategy(1000, (uint64_t)Config::Instance()->GetReconnectThreshold());
    if (m_connection->Connect(true) != 0) {
        Config::Instance()->ClearToken();
        if (m_connection)
            m_connection->Reconnect(true);
    }
    return 0;
}

void IotPlatform::PostEvent(int event, int code, const uint8_t *data, uint32_t length)
{
    if (!m_callback)
        return;
    dbg_printf(DBG_DEBUG, "IotPlatform: Callback event: %d\n", event);
    m_callback(this, event, code, data, length, m_user);
    dbg_printf(DBG_DEBUG, "IotPlatform: Callback event (%d) return\n", event);
}

void IotPlatform::Close()
{
    m_connection.reset();
}

int IotPlatform::Send(int kind, const std::string &serial, const std::string &gateway,
                      const char *data, uint32_t length, const std::string &messageId,
                      uint8_t flag, uint8_t feedback)
{
    if (!m_connection || m_connection->GetState() != zelrtc::TcpClient::Ready)
        return -1;
    // The frame kind follows the call, whatever the platform's role.
    auto *app = dynamic_cast<IotApp *>(m_connection.get());
    if (!app)
        return -1;   // an app message on a device link is refused
    return app->WriteToDevice(kind, serial, gateway, data, length, messageId, flag, feedback);
}

int IotPlatform::Send(const std::string &userId, const std::string &appGateway, uint8_t flag,
                      const char *data, uint32_t length, const std::string &messageId)
{
    if (!m_connection || m_connection->GetState() != zelrtc::TcpClient::Ready)
        return -1;
    auto *dev = dynamic_cast<IotTcpDevice *>(m_connection.get());
    if (!dev)
        return -1;
    return dev->WriteToApp(userId, appGateway, flag, data, length, messageId);
}

int IotPlatform::Send(const char *data, uint32_t length, int reportKind)
{
    if (!m_connection)
        return -1;
    return m_connection->Write(data, length, reportKind);
}

int IotPlatform::Send(const std::string &peerId, const std::string &gateway, const char *data,
                      uint32_t length, const std::string &messageId, uint8_t feedback)
{
    if (!m_connection)
        return -1;
    return m_connection->Write(peerId, gateway, data, length, messageId, feedback);
}

int IotPlatform::RedirectAccess(const std::string &host, uint16_t port)
{
    if (!m_connection)
        return -1;
    Config *cfg = Config::Instance();
    m_connection->UpdateToken(cfg->GetToken(), cfg->GetKeyIndex());
    if (m_connection->SetEndpoint(host, port, true, true, kHeartbeatMs) == 0)
        return 0;
    if (!m_connection->IsConnectRefused())
        cfg->ClearToken();
    m_connection->Reconnect(true);
    return 0;
}

void IotPlatform::ReconnectImmediately()
{
    dbg_printf(DBG_INFO, "IotPlatform: Reconnect immediately!\n");
    if (m_connection)
        m_connection->Reconnect(true);
}

bool IotPlatform::OnReconnectThreshold(int reason)
{
    PostEvent(12, kModule | reason, nullptr, 0);
    dbg_printf(DBG_INFO, "IotPlatform: Reconnect timeout, requesting access server again\n");
    return false;
}

void IotPlatform::OnConnectFailed(const std::string &ip, uint16_t port, int error)
{
    char text[64];
    const int n = snprintf(text, sizeof(text), "%s:%u", ip.c_str(), port);
    const uint32_t len = n < 0 ? 0 : (uint32_t)(n >= (int)sizeof(text) ? sizeof(text) - 1 : n);
    PostEvent(2, kModule | error, reinterpret_cast<const uint8_t *>(text), len);
}

} // namespace zeliot
