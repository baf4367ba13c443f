#pragma once
// The TCP link to the IoT access server: keeps the access token, logs in after every
// reconnect and notices when the server rejected its token. The roles add the login and
// message formats.

#include "tcp_client.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zeliot {

class IotPlatform;

// Extension items of a received IoT frame: the first non-empty item of each tag.
struct IotItems {
    const uint8_t *value[256] = {nullptr};
    uint8_t length[256] = {0};
    static bool Parse(const uint8_t *ext, uint64_t extLen, IotItems &items);
    std::string Text(uint8_t tag) const;
    bool Has(uint8_t tag) const { return value[tag] != nullptr; }
    uint8_t Feedback() const;
};

// Builds one message frame: type, extension items, payload; refuses an extension block
// that its one-byte length cannot describe.
class IotFrameBuilder {
public:
    void Text(uint8_t tag, const std::string &v) { m_items.push_back({tag, v}); }
    void Byte(uint8_t tag, uint8_t v) { m_items.push_back({tag, std::string(1, (char)v)}); }
    // The frame in the engine scratch buffer, or null (logged under the class name).
    uint8_t *Build(uint8_t type, const char *data, uint32_t length, uint32_t &size,
                   const char *owner);

private:
    struct Item {
        uint8_t tag;
        std::string value;
    };
    std::vector<Item> m_items;
};

class IotConnection : public zelrtc::TcpClient {
public:
    IotConnection(IotPlatform *listener, const std::string &host, uint16_t port,
                  const std::string &token, int keyIndex, uint64_t heartbeatMs);
    ~IotConnection() override = default;

    int PreConnect() override;
    void OnTcpConnectionEstablished() override;
    void OnTcpConnectionClosed() override;
    void OnTcpConnectionTimeout() override;
    virtual int Login() = 0;
    virtual int Write(const char *data, uint32_t length, int reportKind);
    virtual int Write(const std::string &peerId, const std::string &gateway, const char *data,
                      uint32_t length, const std::string &messageId, uint8_t feedback);

    void UpdateToken(const std::string &token, int keyIndex);
    bool NoDelay() const { return true; }
    void SetTokenRejected() { m_tokenRejected = true; }
    using zelrtc::TcpClient::m_connectRefused;
    void MarkReady()
    {
        SetState(Ready);
        m_handshakeFailures = 0;
        m_connectRefused = false;
    }

protected:
    virtual const char *ClassName() const = 0;
    void Post(int event, int code, const uint8_t *data = nullptr, uint32_t length = 0);
    int OnPeerMessage(const uint8_t *ext, uint64_t extLen, const uint8_t *payload,
                      uint64_t payloadLen);
    void OnServerMessage(const uint8_t *payload, uint64_t payloadLen);
    int OnHandshake(const uint8_t *payload, uint64_t length, bool app);

    IotPlatform *m_listener;
    uint32_t m_tokenMisses = 0;
    std::string m_token;
    int m_keyVersion;
    bool m_tokenRejected = false;
    bool m_tokenUpdated = false;
};

} // namespace zeliot
