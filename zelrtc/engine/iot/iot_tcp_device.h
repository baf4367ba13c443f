#pragma once
// The device role of the IoT link: logs in with its serial, writes messages to apps and
// reads messages from them.

#include "iot_connection.h"

namespace zeliot {

class IotTcpDevice : public IotConnection {
public:
    IotTcpDevice(IotPlatform *listener, const std::string &host, uint16_t port,
                 const std::string &token, int keyIndex, uint64_t heartbeatMs, int deviceType)
        : IotConnection(listener, host, port, token, keyIndex, heartbeatMs),
          m_deviceType(deviceType)
    {
    }
    ~IotTcpDevice() override;
    int Login() override;
    int OnTcpSendHeartbeat(uint64_t value) override;
    int OnTcpConnectionPacketReceived(uint16_t type, const uint8_t *ext, uint64_t extLen,
                                      const uint8_t *payload, uint64_t payloadLen) override;
    int WriteToApp(const std::string &userId, const std::string &appGateway, uint8_t flag,
                   const char *data, uint32_t length, const std::string &messageId);

protected:
    const char *ClassName() const override { return "IotTcpDevice"; }

private:
    int OnAppMsg(const uint8_t *ext, uint64_t extLen, const uint8_t *payload, uint64_t len);
    int m_deviceType;
};

} // namespace zeliot
