#pragma once
// A plain UDP socket on loopback for the RTP tests.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace rtp_test {

struct UdpSocket {
    int fd = -1;
    UdpSocket() { fd = socket(AF_INET, SOCK_DGRAM, 0); }
    UdpSocket(const UdpSocket &) = delete;
    UdpSocket &operator=(const UdpSocket &) = delete;
    ~UdpSocket()
    {
        if (fd >= 0)
            close(fd);
    }
    bool bindLoopback(uint16_t port)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return ::bind(fd, (sockaddr *)&a, sizeof(a)) == 0;
    }
    uint16_t port() const
    {
        sockaddr_in a{};
        socklen_t n = sizeof(a);
        getsockname(fd, (sockaddr *)&a, &n);
        return ntohs(a.sin_port);
    }
    void sendTo(uint16_t port, const void *d, size_t n) const
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sendto(fd, d, n, 0, (sockaddr *)&a, sizeof(a));
    }
    // A datagram and its sender's port, or -1 when none waits.
    ssize_t receive(void *buf, size_t cap, uint16_t *fromPort = nullptr) const
    {
        sockaddr_in a{};
        socklen_t n = sizeof(a);
        const ssize_t r = recvfrom(fd, buf, cap, MSG_DONTWAIT, (sockaddr *)&a, &n);
        if (r >= 0 && fromPort)
            *fromPort = ntohs(a.sin_port);
        return r;
    }
};

} // namespace rtp_test
