#pragma once
// The object behind a ZELIOT_ handle: the host's role, callback and user, and the one
// connection to the access server, whose happenings it turns into host events.

#include "tcp_client.h"
#include "zelrtc.h"

#include <memory>
#include <string>

namespace zeliot {

class IotConnection;

class IotPlatform : public zelrtc::TcpClient::ConnectionImpl {
public:
    IotPlatform(uint32_t role, uint32_t protocol, int deviceType, ZELIOT_EventCallback callback,
                void *user);
    ~IotPlatform() override;

    int ConnectAccessServer(const std::string &host, uint16_t port, const std::string &token,
                            int keyIndex, uint64_t heartbeatMs);
    void PostEvent(int event, int code, const uint8_t *data, uint32_t length);
    void Close();
    int Send(int kind, const std::string &deviceSerial, const std::string &deviceGateway,
             const char *data, uint32_t length, const std::string &messageId, uint8_t flag,
             uint8_t feedback);
    int Send(const std::string &userId, const std::string &appGateway, uint8_t flag,
             const char *data, uint32_t length, const std::string &messageId);
    int Send(const char *data, uint32_t length, int reportKind);
    int Send(const std::string &peerId, const std::string &gateway, const char *data,
             uint32_t length, const std::string &messageId, uint8_t feedback);
    int RedirectAccess(const std::string &host, uint16_t port);
    void ReconnectImmediately();

    bool OnReconnectThreshold(int reason) override;
    void OnConnectFailed(const std::string &ip, uint16_t port, int error) override;

    uint32_t GetRole() const { return m_role; }
    uint32_t GetProtocol() const { return m_protocol; }
    int GetDeviceType() const { return m_deviceType; }
    IotConnection *GetConnection() const { return m_connection.get(); }

private:
    uint32_t m_role;
    uint32_t m_protocol;
    int m_deviceType;
    ZELIOT_EventCallback m_callback;
    void *m_user;
    std::unique_ptr<IotConnection> m_connection;
};

} // namespace zeliot
