#pragma once
// The framed TCP connection under every long-lived server link: resolves and maps the
// server address, connects with a time-out, cuts received bytes into frames for the
// subclass, runs the heartbeat and receive time-out tick, reconnects with a growing
// delay and can keep unsent data in a retransmission queue. Engine thread only.

#include "engine_socket.h"

#include <cstdint>
#include <deque>
#include <string>

namespace zelrtc {

struct RetransmissionPacket {
    uint8_t *data = nullptr;
    uint8_t *next = nullptr;   // first unsent byte
    uint32_t remaining = 0;
    uint32_t length = 0;
};

class TcpClient {
public:
    enum State { Idle = 0, Connecting = 1, Connected = 2, Ready = 3, Closing = 4 };

    class ConnectionImpl {
    public:
        virtual ~ConnectionImpl() = default;
        // reason 4: the reconnect delay reached its threshold; 6: the server address is
        // not an IP or could not be resolved. True stops the reconnect cycle.
        virtual bool OnReconnectThreshold(int reason) { (void)reason; return false; }
        virtual void OnConnectFailed(const std::string &ip, uint16_t port, int error)
        {
            (void)ip; (void)port; (void)error;
        }
    };

    // Resolves names for the client: false when the name has no address.
    typedef bool (*Resolver)(const std::string &host, std::string &address);

    TcpClient(ConnectionImpl *listener, const std::string &host, uint16_t port,
              uint64_t heartbeatMs, uint64_t receiveBufferSize);
    virtual ~TcpClient();
    TcpClient(const TcpClient &) = delete;
    TcpClient &operator=(const TcpClient &) = delete;

    virtual int PreConnect() { return 0; }
    virtual unsigned GetConnID() const { return 0; }
    virtual bool UseIpMapping() const { return false; }
    virtual void OnTcpConnectionEstablished() = 0;
    virtual void OnTcpConnectionClosed() = 0;
    virtual int OnTcpSendHeartbeat(uint64_t value) = 0;
    virtual void OnTcpConnectionTimeout() = 0;
    virtual int OnTcpConnectionPacketReceived(uint16_t type, const uint8_t *ext, uint64_t extLen,
                                              const uint8_t *payload, uint64_t payloadLen) = 0;

    int Connect(bool noDelay);
    void Reconnect(bool immediately);
    void Close(int notify);
    int SetEndpoint(const std::string &host, uint16_t port, bool noDelay, bool replace,
                    uint64_t heartbeatMs);
    void SetHeartbeatInterval(uint64_t ms);
    void SetDelayBackoffStrategy(uint64_t increment, uint64_t threshold);
    void EnableRestransmit(bool enable) { m_retransmit = enable; }
    // TLS on the link (server certificate and name verified against the configured CA
    // file); takes effect at the next connect.
    void EnableTls(bool enable) { m_tlsEnabled = enable; }
    bool TlsEnabled() const { return m_tlsEnabled; }
    int Send(int type);
    int Send(int type, const uint8_t *data, uint32_t len);
    int Send(const uint8_t *frame, uint64_t len);
    int DoSend(const uint8_t *frame, uint64_t len, uint64_t &unsent);
    int KeepAlive(uint64_t value) { return OnTcpSendHeartbeat(value); }
    bool IsSendBufferFull(uint64_t size);
    int GetLocalAddr(std::string &ip, uint16_t &port) const;
    void Reset();

    State GetState() const { return m_state; }
    const std::string &GetHost() const { return m_host; }
    const std::string &GetServerIp() const { return m_serverIp; }
    uint16_t GetPort() const { return m_port; }
    uint64_t GetHeartbeatInterval() const { return m_heartbeatInterval; }
    uint64_t GetReceiveTimeout() const { return m_receiveTimeout; }
    uint64_t GetReconnectThreshold() const { return m_reconnectThreshold; }
    uint64_t GetCurrentReconnectDelay() const { return m_currentDelay; }
    uint16_t GetHandshakeFailures() const { return m_handshakeFailures; }
    bool IsConnectRefused() const { return m_connectRefused; }
    size_t RetransmissionQueueSize() const { return m_queue.size(); }

    static void SetResolver(Resolver resolver);

protected:
    void SetState(State state);
    void MapBGPToCarrierIP(std::string &ip);
    // The server address in use passed through the mapping (subclasses, after their
    // own fields are set, since the mapping may ask them).
    void MapServerAddress() { MapBGPToCarrierIP(m_serverIp); }
    bool DomainResolv(std::string &host);

    State m_state = Idle;
    bool m_connectRefused = false;
    uint16_t m_handshakeFailures = 0;

private:
    static void EstablishedHandler(void *user);
    static void ReceiveHandler(const uint8_t *data, size_t len, void *user);
    static void ClosedHandler(int err, void *user);
    static void HeartbeatHandler(void *arg);
    static void HandshakeTimeout(void *arg);
    static void ConnectTimeout(void *arg);
    static void ReconnectHandler(void *arg);
    static void RetransmissionHandler(void *arg);

    void onReceive(const uint8_t *data, size_t len);
    void closeSocket();
    void closedSequence();
    void closeWithSequence();
    void resetBuffer();
    void queuePacket(const uint8_t *data, uint64_t len);
    void dropQueue();
    void popQueue();

    ConnectionImpl *m_listener;
    zelrtc_engine_tcp m_sock{};
    struct tmr m_connectTimer, m_handshakeTimer, m_heartbeatTimer, m_reconnectTimer,
        m_retransTimer;
    std::string m_host;
    std::string m_serverIp;
    uint16_t m_port;
    uint64_t m_heartbeatInterval = 0;
    uint64_t m_receiveTimeout = 0;
    uint64_t m_readOffset = 0;
    uint64_t m_capacity;
    uint64_t m_held = 0;
    uint8_t *m_buffer = nullptr;
    uint64_t m_bufferGeneration = 0;
    uint64_t m_lastHeartbeatSent = 0;
    uint64_t m_lastReceived = 0;
    uint64_t m_initialDelay = 1000;
    uint64_t m_delayIncrement = 1000;
    uint64_t m_reconnectThreshold = 10000;
    uint64_t m_currentDelay = 0;
    bool m_noDelay = false;
    bool m_retransmit = false;
    bool m_reconnectEnabled = true;
    bool m_tlsEnabled = false;
    struct tls *m_tls = nullptr;
    std::string m_tlsName;
    std::deque<RetransmissionPacket *> m_queue;
};

} // namespace zelrtc
