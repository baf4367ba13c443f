#pragma once
// An ICMP echo socket for ping. On Linux it is the unprivileged ICMP datagram socket
// (allowed by net.ipv4.ping_group_range): datagrams carry no IP header, the sender
// comes with the datagram, and the kernel sets the identifier. Virtual so that a
// test can stand in for the network.

#include <cstddef>
#include <cstdint>

class OsIcmpSocket {
public:
    OsIcmpSocket();
    virtual ~OsIcmpSocket();
    OsIcmpSocket(const OsIcmpSocket &) = delete;
    OsIcmpSocket &operator=(const OsIcmpSocket &) = delete;

    // False when the socket cannot be opened (errno kept in lastError()).
    virtual bool open();
    // Bytes sent, or -1.
    virtual int sendTo(const void *data, size_t size, uint32_t addrNetworkOrder);
    // 1 readable, 0 timed out, -1 error.
    virtual int waitReadable(int timeoutMs);
    // Bytes received (the ICMP message, no IP header), or -1; the sender in
    // network byte order.
    virtual int receiveFrom(void *buffer, size_t size, uint32_t *fromNetworkOrder);
    virtual void close();

    int lastError() const { return m_lastError; }

protected:
    int m_fd = -1;
    int m_lastError = 0;
};

// RFC 1071 Internet checksum of the bytes, in the byte order of the message.
uint16_t osInternetChecksum(const void *data, size_t size);
