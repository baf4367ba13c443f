#pragma once
// Debug datagrams of the playback event worker: one UDP datagram per message to
// 127.0.0.1 on DEFAULT_CONFIG/DebugLogPort (default 3000), as
// "[Vantora]:MM-dd hh:mm:ss," message "\n". Secret values are masked; nothing is
// reported when the send fails (nothing need listen).

#include <QDateTime>
#include <QByteArray>

#include <cstdint>

constexpr int kUdpDebugMessageMax = 2119;   // characters of the formatted message
constexpr int kUdpDebugDatagramMax = 2139;  // bytes of the datagram

// level is not used.
void udpDebugLog(int level, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// The datagram for a message at a local time (masked and cut as sent).
QByteArray udpDebugDatagram(const QDateTime &time, const char *message);
// The port the datagrams go to.
uint16_t udpDebugLogPort();
