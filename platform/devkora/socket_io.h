#pragma once
// Small POSIX socket helpers of the link threads.

#include <QByteArray>

#include <cstdint>

class SocketIo {
public:
    // connected TCP socket or -1; *error = DVK_ERR_NETWORK / DVK_ERR_RSP_TIMEOUT / DVK_ERR_INVALID_ADDR
    static int connectTcp(const char *host, int port, int timeoutMs, int *error);
    // whole buffer or false (peer gone, send time-out)
    static bool sendAll(int fd, const QByteArray &bytes);
    // 1 readable, 0 time-out, -1 error
    static int waitReadable(int fd, int timeoutMs);
    static void closeFd(int fd);
    static int64_t nowMs();   // monotonic
};
