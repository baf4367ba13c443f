#pragma once
// The framed UDP socket: one frame per datagram, an optional connection id carried as
// tag 2 on every frame it builds, and strict checks of every datagram received.
// Engine thread only.

#include "engine_socket.h"

#include <cstdint>
#include <string>

namespace zelrtc {

class UdpConnection {
public:
    explicit UdpConnection(const std::string &connectionId);
    virtual ~UdpConnection();
    UdpConnection(const UdpConnection &) = delete;
    UdpConnection &operator=(const UdpConnection &) = delete;

    virtual int Connect(const std::string &localHost, uint16_t localPort,
                        const std::string &remoteHost, uint16_t remotePort);
    virtual void Close();
    virtual void HandleMessage(const struct sa *from, uint16_t type, const uint8_t *ext,
                               uint64_t extLen, const uint8_t *payload, uint64_t payloadLen);
    virtual unsigned GetConnID() const { return 0; }

    int SetEndpoint(const std::string &host, uint16_t port);
    int Send(int type, const struct sa *to);
    int Send(int type, const uint8_t *data, uint32_t len, const struct sa *to);
    int Send(const uint8_t *frame, uint32_t len, const struct sa *to);
    std::string GetHost() const;
    uint16_t GetPort() const;
    int GetLocalAddr(std::string &ip, uint16_t &port) const;
    bool IsOpen() const { return m_sock.sock != nullptr; }
    const std::string &GetConnectionId() const { return m_connectionId; }

private:
    static void ReceiveHandler(const struct sa *src, const uint8_t *data, size_t len, void *user);

    zelrtc_engine_udp m_sock{};
    std::string m_connectionId;
};

} // namespace zelrtc
