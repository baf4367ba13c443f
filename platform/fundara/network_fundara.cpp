#include "network_fundara.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>

#include <algorithm>
#include <atomic>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

enum class Probe { Answered, NoAnswer, Unavailable };

class Fd
{
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() { if (m_fd >= 0) ::close(m_fd); }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

quint16 icmpChecksum(const unsigned char *data, size_t len)
{
    quint32 sum = 0;
    for (size_t i = 0; i + 1 < len; i += 2)
        sum += (quint32(data[i]) << 8) | data[i + 1];
    if (len & 1)
        sum += quint32(data[len - 1]) << 8;
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return static_cast<quint16>(~sum);
}

void fillSockaddr(const QHostAddress &addr, quint16 port, sockaddr_storage &ss, socklen_t &len)
{
    std::memset(&ss, 0, sizeof ss);
    if (addr.protocol() == QAbstractSocket::IPv6Protocol) {
        auto *s6 = reinterpret_cast<sockaddr_in6 *>(&ss);
        s6->sin6_family = AF_INET6;
        s6->sin6_port = htons(port);
        const Q_IPV6ADDR a = addr.toIPv6Address();
        std::memcpy(&s6->sin6_addr, a.c, 16);
        len = sizeof(sockaddr_in6);
    } else {
        auto *s4 = reinterpret_cast<sockaddr_in *>(&ss);
        s4->sin_family = AF_INET;
        s4->sin_port = htons(port);
        s4->sin_addr.s_addr = htonl(addr.toIPv4Address());
        len = sizeof(sockaddr_in);
    }
}

int remainingMs(const QElapsedTimer &clock, int timeoutMs)
{
    const qint64 left = timeoutMs - clock.elapsed();
    return left > 0 ? static_cast<int>(left) : 0;
}

// One echo request over an unprivileged ICMP datagram socket.
Probe icmpEcho(const QHostAddress &addr, int timeoutMs, quint16 sequence)
{
    const bool v6 = addr.protocol() == QAbstractSocket::IPv6Protocol;
    Fd fd(::socket(v6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC,
                   v6 ? int(IPPROTO_ICMPV6) : int(IPPROTO_ICMP)));
    if (fd.get() < 0)
        return Probe::Unavailable;

    unsigned char packet[24] = {};
    packet[0] = v6 ? 128 : 8;   // echo request
    packet[6] = static_cast<unsigned char>(sequence >> 8);
    packet[7] = static_cast<unsigned char>(sequence);
    std::memcpy(packet + 8, "vantora-online-\0", 16);
    if (!v6) {   // the kernel fills the ICMPv6 checksum and the identifier
        const quint16 sum = icmpChecksum(packet, sizeof packet);
        packet[2] = static_cast<unsigned char>(sum >> 8);
        packet[3] = static_cast<unsigned char>(sum);
    }
    sockaddr_storage ss;
    socklen_t len;
    fillSockaddr(addr, 0, ss, len);
    if (::sendto(fd.get(), packet, sizeof packet, 0, reinterpret_cast<sockaddr *>(&ss), len) < 0)
        return errno == EACCES || errno == EPERM ? Probe::Unavailable : Probe::NoAnswer;

    QElapsedTimer clock;
    clock.start();
    for (;;) {
        pollfd p{fd.get(), POLLIN, 0};
        const int r = ::poll(&p, 1, remainingMs(clock, timeoutMs));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return Probe::NoAnswer;
        unsigned char reply[1500];
        const ssize_t n = ::recv(fd.get(), reply, sizeof reply, 0);
        if (n < 8)
            continue;
        const unsigned char echoReply = v6 ? 129 : 0;
        const quint16 seq = static_cast<quint16>((reply[6] << 8) | reply[7]);
        if (reply[0] == echoReply && seq == sequence)
            return Probe::Answered;
    }
}

// Where ICMP sockets are not allowed: a host that accepts or refuses a TCP connection
// is there.
Probe tcpProbe(const QHostAddress &addr, int timeoutMs)
{
    const bool v6 = addr.protocol() == QAbstractSocket::IPv6Protocol;
    Fd fd(::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0)
        return Probe::Unavailable;
    sockaddr_storage ss;
    socklen_t len;
    fillSockaddr(addr, 80, ss, len);
    if (::connect(fd.get(), reinterpret_cast<sockaddr *>(&ss), len) == 0)
        return Probe::Answered;
    if (errno == ECONNREFUSED)
        return Probe::Answered;
    if (errno != EINPROGRESS)
        return Probe::NoAnswer;
    pollfd p{fd.get(), POLLOUT, 0};
    int r;
    do {
        r = ::poll(&p, 1, timeoutMs);
    } while (r < 0 && errno == EINTR);
    if (r <= 0)
        return Probe::NoAnswer;
    int err = 0;
    socklen_t errLen = sizeof err;
    ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &err, &errLen);
    return err == 0 || err == ECONNREFUSED ? Probe::Answered : Probe::NoAnswer;
}

QString gatewayOf(const QString &interfaceName)
{
    // /proc/net/route: Iface Destination Gateway Flags ... (hex, host byte order)
    QFile f(QStringLiteral("/proc/net/route"));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> c = lines.at(i).simplified().split(' ');
        if (c.size() < 4 || QString::fromLatin1(c.at(0)) != interfaceName || c.at(1) != "00000000")
            continue;
        bool ok = false;
        const quint32 gw = c.at(2).toUInt(&ok, 16);
        if (!ok || gw == 0)
            continue;
        return QHostAddress(ntohl(gw)).toString();
    }
    return QString();
}

} // namespace

QStringList NetworkFundara::getEthernetMacAddr()
{
    QStringList physical, others;
    QList<QNetworkInterface> list = QNetworkInterface::allInterfaces();
    std::sort(list.begin(), list.end(), [](const QNetworkInterface &a, const QNetworkInterface &b) {
        return a.name() < b.name();
    });
    for (const QNetworkInterface &iface : list) {
        if (iface.flags() & QNetworkInterface::IsLoopBack)
            continue;
        if (iface.type() != QNetworkInterface::Ethernet && iface.type() != QNetworkInterface::Wifi)
            continue;
        const QString mac = iface.hardwareAddress().toUpper();
        if (mac.isEmpty() || mac == QLatin1String("00:00:00:00:00:00"))
            continue;
        const bool isPhysical =
            QFileInfo::exists(QStringLiteral("/sys/class/net/%1/device").arg(iface.name()));
        (isPhysical ? physical : others) << mac;
    }
    QStringList all = physical + others;
    all.removeDuplicates();
    return all;
}

bool NetworkFundara::isOnline(const QString &host, int tries, int timeoutMs)
{
    if (host.trimmed().isEmpty() || tries <= 0)
        return false;
    if (timeoutMs <= 0)
        timeoutMs = 1000;
    QHostAddress addr;
    if (!addr.setAddress(host.trimmed())) {
        const QHostInfo info = QHostInfo::fromName(host.trimmed());
        if (info.error() != QHostInfo::NoError || info.addresses().isEmpty())
            return false;
        addr = info.addresses().first();
    }
    static std::atomic<quint16> sequence{1};
    for (int i = 0; i < tries; ++i) {
        Probe p = icmpEcho(addr, timeoutMs, sequence.fetch_add(1));
        if (p == Probe::Unavailable)
            p = tcpProbe(addr, timeoutMs);
        if (p == Probe::Answered)
            return true;
    }
    return false;
}

void NetworkFundara::getNetworkInfo(QVector<TLocalIPInfo> &out)
{
    out.clear();
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        const auto flags = iface.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning) ||
            (flags & QNetworkInterface::IsLoopBack))
            continue;
        const QString gateway = gatewayOf(iface.name());
        for (const QNetworkAddressEntry &e : iface.addressEntries()) {
            if (e.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            TLocalIPInfo info;
            info.ip = e.ip().toString();
            info.mask = e.netmask().toString();
            info.gateway = gateway;
            info.name = iface.humanReadableName();
            out.append(info);
        }
    }
}
