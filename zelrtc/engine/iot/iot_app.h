#pragma once
// The app role of the IoT link: logs in with its client and access ids, writes messages
// to devices and reads messages from them.

#include "iot_connection.h"

namespace zeliot {

class IotApp : public IotConnection {
public:
    using IotConnection::IotConnection;
    ~IotApp() override;
    int Login() override;
    int OnTcpSendHeartbeat(uint64_t value) override;
    int OnTcpConnectionPacketReceived(uint16_t type, const uint8_t *ext, uint64_t extLen,
                                      const uint8_t *payload, uint64_t payloadLen) override;
    int WriteToDevice(int kind, const std::string &deviceSerial, const std::string &gateway,
                      const char *data, uint32_t length, const std::string &messageId,
                      uint8_t flag, uint8_t feedback);

protected:
    const char *ClassName() const override { return "IotApp"; }

private:
    int OnDeviceMsg(const uint8_t *ext, uint64_t extLen, const uint8_t *payload, uint64_t len);
};

} // namespace zeliot
