#include "udp_debug_log.h"

#include "local_config.h"
#include "log_secret_mask.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <string>

uint16_t udpDebugLogPort()
{
    bool ok = false;
    const int port = LocalConfig::instance()->iniValue(QStringLiteral("DEFAULT_CONFIG/DebugLogPort"), 3000).toInt(&ok);
    return (ok && port > 0 && port < 65536) ? uint16_t(port) : uint16_t(3000);
}

QByteArray udpDebugDatagram(const QDateTime &time, const char *message)
{
    std::string masked;
    maskLogSecrets(message ? message : "", masked);
    if (masked.size() > size_t(kUdpDebugMessageMax))
        masked.resize(kUdpDebugMessageMax);
    const QDate d = time.date();
    const QTime t = time.time();
    char line[kUdpDebugDatagramMax + 1];
    const int n = std::snprintf(line, sizeof line, "[Vantora]:%02d-%02d %02d:%02d:%02d,%s\n", d.month(), d.day(),
                                t.hour(), t.minute(), t.second(), masked.c_str());
    if (n < 0)
        return QByteArray();
    return QByteArray(line, std::min(n, kUdpDebugDatagramMax));
}

void udpDebugLog(int, const char *format, ...)
{
    if (!format)
        return;
    char message[kUdpDebugMessageMax + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    const QByteArray datagram = udpDebugDatagram(QDateTime::currentDateTime(), message);
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(udpDebugLogPort());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(fd, datagram.constData(), size_t(datagram.size()), MSG_DONTWAIT, reinterpret_cast<sockaddr *>(&to),
             sizeof to);
    ::close(fd);
}
