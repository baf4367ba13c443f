#include "os_icmp_socket.h"

#include <cerrno>
#include <cstring>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

OsIcmpSocket::OsIcmpSocket() = default;

OsIcmpSocket::~OsIcmpSocket()
{
    close();
}

bool OsIcmpSocket::open()
{
    close();
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (m_fd < 0) {
        m_lastError = errno;
        return false;
    }
    return true;
}

int OsIcmpSocket::sendTo(const void *data, size_t size, uint32_t addr)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = addr;
    const ssize_t n = ::sendto(m_fd, data, size, 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
    if (n < 0)
        m_lastError = errno;
    return static_cast<int>(n);
}

int OsIcmpSocket::waitReadable(int timeoutMs)
{
    pollfd p{m_fd, POLLIN, 0};
    int r;
    do {
        r = ::poll(&p, 1, timeoutMs);
    } while (r < 0 && errno == EINTR);
    if (r < 0) {
        m_lastError = errno;
        return -1;
    }
    if (r == 0)
        return 0;
    return (p.revents & POLLIN) ? 1 : -1;
}

int OsIcmpSocket::receiveFrom(void *buffer, size_t size, uint32_t *from)
{
    sockaddr_in src{};
    socklen_t len = sizeof src;
    const ssize_t n = ::recvfrom(m_fd, buffer, size, 0, reinterpret_cast<sockaddr *>(&src), &len);
    if (n < 0) {
        m_lastError = errno;
        return -1;
    }
    if (from)
        *from = src.sin_addr.s_addr;
    return static_cast<int>(n);
}

void OsIcmpSocket::close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

uint16_t osInternetChecksum(const void *data, size_t size)
{
    const auto *p = static_cast<const uint8_t *>(data);
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2) {
        uint16_t word;
        std::memcpy(&word, p + i, 2);
        sum += word;
    }
    if (size & 1) {
        uint16_t word = 0;
        std::memcpy(&word, p + size - 1, 1);
        sum += word;
    }
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}
