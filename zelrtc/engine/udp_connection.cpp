#include "udp_connection.h"

#include "ext_helper.h"
#include "zelrtc_config.h"

#include <cstring>
#include <netinet/in.h>

namespace zelrtc {

UdpConnection::UdpConnection(const std::string &connectionId) : m_connectionId(connectionId)
{
    m_sock.family = AF_INET;
}

UdpConnection::~UdpConnection()
{
    zelrtc_engine_udp_close(&m_sock);
    dbg_printf(DBG_DEBUG, "UdpConnection: [%u] Destructor ended\n", 0u);
}

int UdpConnection::Connect(const std::string &localHost, uint16_t localPort,
                           const std::string &remoteHost, uint16_t remotePort)
{
    dbg_printf(DBG_INFO, "UdpConnection: [%u] UDP listen %s:%u, connect to %s:%u\n", GetConnID(),
               localHost.c_str(), localPort, remoteHost.c_str(), remotePort);
    if (m_sock.sock)
        return zelrtc_engine_udp_set_endpoint(&m_sock, remoteHost.c_str(), remotePort);
    m_sock.family = AF_INET;
    m_sock.recvh = ReceiveHandler;
    m_sock.user = this;
    Config *cfg = Config::Instance();
    const int err = zelrtc_engine_udp_connect(
        &m_sock, localHost.c_str(), localPort, remoteHost.empty() ? nullptr : remoteHost.c_str(),
        remotePort, cfg->GetUdpSocketSndBufSize(), cfg->GetUdpSocketRcvBufSize());
    if (err == 0)
        return 0;
    dbg_printf(DBG_ERROR, "UdpConnection: [%u] UDP listen %s:%u failed\n", GetConnID(),
               localHost.c_str(), localPort);
    Close();
    return err;
}

void UdpConnection::Close()
{
    zelrtc_engine_udp_close(&m_sock);
}

int UdpConnection::SetEndpoint(const std::string &host, uint16_t port)
{
    return zelrtc_engine_udp_set_endpoint(&m_sock, host.c_str(), port);
}

int UdpConnection::Send(int type, const struct sa *to)
{
    const bool withId = !m_connectionId.empty();
    const uint32_t extLen = withId ? 2 + (uint32_t)m_connectionId.size() : 0;
    uint8_t *buf = static_cast<uint8_t *>(mem_get_pool(6 + extLen));
    if (!buf)
        return -1;
    uint32_t pos = 0;
    if (withId) {
        ExtHelper::WithoutPayloadHeader(buf, pos, (uint8_t)type, (uint8_t)extLen);
        ExtHelper::Write(buf, pos, kTagSessionId, m_connectionId);
    } else {
        ExtHelper::Header(buf, pos, (uint8_t)type);
    }
    return Send(buf, pos, to);
}

int UdpConnection::Send(int type, const uint8_t *data, uint32_t len, const struct sa *to)
{
    const bool withId = !m_connectionId.empty();
    const uint32_t extLen = withId ? 2 + (uint32_t)m_connectionId.size() : 0;
    uint8_t *buf = static_cast<uint8_t *>(mem_get_pool(10 + extLen + len));
    if (!buf)
        return -1;
    uint32_t pos = 0;
    if (withId) {
        ExtHelper::FullHeader(buf, pos, (uint8_t)type, (uint8_t)extLen, len);
        ExtHelper::Write(buf, pos, kTagSessionId, m_connectionId);
    } else {
        ExtHelper::WithoutExtHeader(buf, pos, (uint8_t)type, len);
    }
    ExtHelper::Write(buf, pos, data, len);
    return Send(buf, pos, to);
}

int UdpConnection::Send(const uint8_t *frame, uint32_t len, const struct sa *to)
{
    return zelrtc_engine_udp_send(&m_sock, to, frame, len);
}

std::string UdpConnection::GetHost() const
{
    char buf[64] = {0};
    if (!sa_isset(&m_sock.remote, SA_ADDR))
        return std::string();
    sa_ntop(&m_sock.remote, buf, sizeof(buf));
    return buf;
}

uint16_t UdpConnection::GetPort() const
{
    return sa_isset(&m_sock.remote, SA_PORT) ? sa_port(&m_sock.remote) : 0;
}

int UdpConnection::GetLocalAddr(std::string &ip, uint16_t &port) const
{
    struct sa local;
    if (zelrtc_engine_udp_local_addr(&m_sock, &local) != 0)
        return -1;
    char buf[64] = {0};
    sa_ntop(&local, buf, sizeof(buf));
    ip = buf;
    port = sa_port(&local);
    return 0;
}

void UdpConnection::ReceiveHandler(const struct sa *src, const uint8_t *data, size_t len,
                                   void *user)
{
    auto *self = static_cast<UdpConnection *>(user);
    if (len < 5) {
        dbg_printf(DBG_ERROR, "UdpConnection: [%u] Illegal packet received, packet too small\n",
                   self->GetConnID());
        return;
    }
    FrameView f;
    if (ExtHelper::ParseDatagram(data, len, f) != ExtHelper::kComplete) {
        dbg_printf(DBG_ERROR, "UdpConnection: [%u] Illegal packet received\n", self->GetConnID());
        return;
    }
    self->HandleMessage(src, f.type, f.ext, f.extLen, f.payload, f.payloadLen);
}

void UdpConnection::HandleMessage(const struct sa *from, uint16_t type, const uint8_t *,
                                  uint64_t, const uint8_t *, uint64_t)
{
    if (type != 0 || !from)
        return;
    char buf[64] = {0};
    sa_ntop(from, buf, sizeof(buf));
    if (strcmp(buf, "127.0.0.1") == 0)
        dbg_printf(DBG_ALERT, "UdpConnection: Received UDP wakeup packet\n");
}

} // namespace zelrtc
