#pragma once
// What the IoT access session needs: access server, identities, token and timing.
// Written by ZELIOT_SetProperties before connecting, read on the engine thread.

#include <cstdint>
#include <string>

namespace zeliot {

class Config {
public:
    static Config *Instance();
    ~Config();

    int SetProperty(unsigned id, const char *value);
    int SetAccessAddr(const std::string &text);
    int SetAccessProtocol(const std::string &text);
    int SetClientID(const std::string &text);
    int SetDeviceSN(const std::string &text);
    int SetToken(const std::string &text);
    int SetKeyIndex(const std::string &text);
    int SetSignalingAccessID(const std::string &text);
    int SetReconnectThreshold(const std::string &text);
    int SetFirmwareVersion(const std::string &text);
    int SetCustomHeartbeatInterval(const std::string &text);
    void SetKeyIndex(int index) { m_keyIndex = index; }
    void ClearToken() { m_token.clear(); }

    const std::string &GetAccessIP() const { return m_host; }
    int GetAccessPort() const { return m_port; }
    int GetAccessProtocol() const { return m_protocol; }
    const std::string &GetClientID() const { return m_clientId; }
    const std::string &GetSignalingAccessID() const { return m_accessId; }
    const std::string &GetDeviceSN() const { return m_deviceSN; }
    const std::string &GetFirmwareVersion() const { return m_firmware; }
    const std::string &GetToken() const { return m_token; }
    int GetKeyIndex() const { return m_keyIndex; }
    int GetReconnectThreshold() const { return m_reconnectThreshold; }
    int GetCustomHeartbeatInterval() const { return m_customHeartbeat; }

    void ResetForTest();

private:
    Config() = default;
    std::string m_host;
    int m_port = 0;
    int m_protocol = 2;
    std::string m_clientId;
    std::string m_accessId;
    std::string m_deviceSN;
    std::string m_firmware;
    std::string m_token;
    int m_keyIndex = 0;
    int m_reconnectThreshold = 10000;
    int m_customHeartbeat = 0;
};

} // namespace zeliot
