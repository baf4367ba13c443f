// devsim's relay server forwarding frames between two clients, beside a plain loopback
// proxy that copies the same bytes socket to socket: MB/s, frames per second and the
// forwarding thread's CPU time per frame, for 1,200-byte and 64 KiB frames over TCP (TLS
// on and off) and for 1,200-byte frames over the UDP leg (a datagram holds at most 1,500
// bytes, so 64 KiB frames have no UDP form).
//
// Without TLS the relay keeps at least half the plain copy's byte rate; each case prints
// its share, and a miss makes the exit status 1. Both sides run the same three threads
// (sender, forwarder, receiver), so the share holds on a loaded 2-core machine too (77 %
// and more when pinned to two busy cores); the figures themselves swing with the load.
//
//   bench_zelrtc_relay [seconds per case, default 2]

#include "cloud_token.h"
#include "ext_helper.h"
#include "relay_server.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/socket.h>
#include <thread>
#include <time.h>
#include <unistd.h>

using zelrtc::ExtHelper;
using zelrtc::FrameView;

namespace {

const QByteArray kSecret = "bench-secret";
// The two relay ids of one call, as the library makes them (the relay forwards only
// between such a pair): "<user>-<8>-<n>" and "<peer>-<8><fnv1a of user-8>-<n>".
QByteArray pairId(bool caller)
{
    const QByteArray base = "bencher-ABCDEFGH";
    uint32_t h = 2166136261u;
    for (char c : base) {
        h ^= (uint32_t)(int32_t)(signed char)c;
        h *= 16777619u;
    }
    return caller ? base + "-7" : "bencher2-IJKLMNOP" + QByteArray::number(h).left(9) + "-7";
}

double cpuSeconds(clockid_t id)
{
    timespec ts{};
    clock_gettime(id, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

QByteArray frame(int type, const QList<QPair<uint8_t, QByteArray>> &items, const QByteArray &payload)
{
    QByteArray ext;
    for (const auto &i : items)
        ext.append(char(i.first)).append(char(i.second.size())).append(i.second);
    QByteArray out(10 + ext.size() + payload.size(), Qt::Uninitialized);
    uint8_t *b = reinterpret_cast<uint8_t *>(out.data());
    uint32_t pos = 0;
    if (ext.isEmpty())
        ExtHelper::WithoutExtHeader(b, pos, uint8_t(type), uint32_t(payload.size()));
    else if (payload.isEmpty())
        ExtHelper::WithoutPayloadHeader(b, pos, uint8_t(type), uint8_t(ext.size()));
    else
        ExtHelper::FullHeader(b, pos, uint8_t(type), uint8_t(ext.size()), uint32_t(payload.size()));
    ExtHelper::Write(b, pos, reinterpret_cast<const uint8_t *>(ext.constData()), uint32_t(ext.size()));
    ExtHelper::Write(b, pos, reinterpret_cast<const uint8_t *>(payload.constData()),
                     uint32_t(payload.size()));
    out.resize(int(pos));
    return out;
}

// One relay client over a blocking (optionally TLS) socket, used from one thread.
struct Client {
    QSslSocket sock;
    QByteArray id, session, buffer;

    bool open(quint16 port, bool tls, const QString &ca, const QByteArray &relayId)
    {
        id = relayId;
        if (tls) {
            QSslConfiguration c = sock.sslConfiguration();
            c.setCaCertificates(QSslCertificate::fromPath(ca));
            c.setPeerVerifyMode(QSslSocket::VerifyPeer);
            sock.setSslConfiguration(c);
            sock.connectToHostEncrypted("127.0.0.1", port);
            if (!sock.waitForEncrypted(5000))
                return false;
        } else {
            sock.connectToHost("127.0.0.1", port);
            if (!sock.waitForConnected(5000))
                return false;
        }
        sock.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        const QByteArray token =
            CloudToken::make(kSecret, "bench", QDateTime::currentSecsSinceEpoch() + 600);
        send(frame(1, {}, QJsonDocument(QJsonObject{{"id", QString::fromLatin1(id)},
                                                    {"token", QString::fromLatin1(token)},
                                                    {"keyVersion", 0}})
                              .toJson(QJsonDocument::Compact)));
        const QByteArray answer = readFrame();
        session = QJsonDocument::fromJson(answer).object().value("sessionId").toString().toLatin1();
        return !session.isEmpty();
    }
    void send(const QByteArray &f)
    {
        sock.write(f);
        while (sock.bytesToWrite() > 4 * 1024 * 1024)
            sock.waitForBytesWritten(1000);
    }
    void flush()
    {
        while (sock.bytesToWrite() > 0)
            if (!sock.waitForBytesWritten(1000))
                break;
    }
    // The payload of the next frame.
    QByteArray readFrame()
    {
        for (;;) {
            FrameView f;
            if (ExtHelper::ParseStreamFrame(reinterpret_cast<const uint8_t *>(buffer.constData()),
                                            quint64(buffer.size()), f) == ExtHelper::kComplete) {
                const QByteArray p(reinterpret_cast<const char *>(f.payload), int(f.payloadLen));
                buffer.remove(0, int(f.frameSize));
                return p;
            }
            if (!sock.waitForReadyRead(5000))
                return QByteArray();
            buffer += sock.readAll();
        }
    }
};

// The plain-TCP form of a relay client on a blocking POSIX socket: the same client code
// as the proxy case, so the two differ only in what sits between the sockets.
int rawConnect(quint16 port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a)) != 0) {
        close(fd);
        return -1;
    }
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    return fd;
}

bool rawWrite(int fd, const QByteArray &b)
{
    qint64 done = 0;
    while (done < b.size()) {
        const ssize_t w = write(fd, b.constData() + done, size_t(b.size() - done));
        if (w <= 0)
            return false;
        done += w;
    }
    return true;
}

// Logs in on a raw socket; true when the relay accepted.
bool rawLogin(int fd, const QByteArray &id)
{
    const QByteArray token =
        CloudToken::make(kSecret, "bench", QDateTime::currentSecsSinceEpoch() + 600);
    if (!rawWrite(fd, frame(1, {}, QJsonDocument(QJsonObject{{"id", QString::fromLatin1(id)},
                                                             {"token", QString::fromLatin1(token)},
                                                             {"keyVersion", 0}})
                                       .toJson(QJsonDocument::Compact))))
        return false;
    QByteArray buf;
    char chunk[4096];
    for (;;) {
        FrameView f;
        if (ExtHelper::ParseStreamFrame(reinterpret_cast<const uint8_t *>(buf.constData()),
                                        quint64(buf.size()), f) == ExtHelper::kComplete)
            return QByteArray(reinterpret_cast<const char *>(f.payload), int(f.payloadLen))
                .contains("196608");
        const ssize_t n = read(fd, chunk, sizeof(chunk));
        if (n <= 0)
            return false;
        buf.append(chunk, int(n));
    }
}

struct Result {
    double seconds = 0;
    quint64 frames = 0;
    quint64 bytes = 0;
    double cpu = 0;
};

constexpr double kBar = 50.0;   // per cent of the plain copy's byte rate

double rate(const Result &r)
{
    return r.seconds > 0 ? double(r.bytes) / r.seconds : 0.0;
}

// Prints the relay's share of the proxy's byte rate; false when it misses the bar.
bool compare(const Result &relay, const Result &proxy)
{
    const double share = rate(proxy) > 0 ? 100.0 * rate(relay) / rate(proxy) : 0.0;
    std::printf("    relay keeps %.0f%% of the plain copy's byte rate (bar %.0f%%)\n", share, kBar);
    return share >= kBar;
}

void print(const char *what, const Result &r)
{
    const double mbs = r.seconds > 0 ? double(r.bytes) / r.seconds / 1e6 : 0;
    const double fps = r.seconds > 0 ? double(r.frames) / r.seconds : 0;
    const double usPerFrame = r.frames ? r.cpu * 1e6 / double(r.frames) : 0;
    std::printf("%-44s %9.1f MB/s %10.0f frames/s %8.2f us CPU/frame\n", what, mbs, fps,
                usPerFrame);
    std::fflush(stdout);
}

// Sender writes frames of `size` payload bytes for `seconds`; the receiver counts them.
Result tcpThroughRelay(quint16 port, bool tls, const QString &ca, int size, double seconds,
                       clockid_t serverClock)
{
    Result r;
    std::atomic<bool> ready{false}, stop{false};
    std::atomic<quint64> got{0}, gotBytes{0};
    std::thread receiver([&] {
        Client c;
        if (!c.open(port, tls, ca, pairId(false)))
            return;
        ready = true;
        while (!stop.load()) {
            if (!c.sock.waitForReadyRead(200))
                continue;
            c.buffer += c.sock.readAll();
            int off = 0;
            for (;;) {
                FrameView f;
                if (ExtHelper::ParseStreamFrame(reinterpret_cast<const uint8_t *>(c.buffer.constData()) + off,
                                                quint64(c.buffer.size() - off), f) != ExtHelper::kComplete)
                    break;
                off += int(f.frameSize);
                ++got;
                gotBytes += f.payloadLen;
            }
            c.buffer.remove(0, off);
        }
    });
    while (!ready.load())
        QThread::msleep(5);
    Client tx;
    if (!tx.open(port, tls, ca, pairId(true))) {
        stop = true;
        receiver.join();
        return r;
    }
    const QByteArray f = frame(3, {{6, pairId(false)}}, QByteArray(size, 'x'));
    const double cpu0 = cpuSeconds(serverClock);
    const auto t0 = std::chrono::steady_clock::now();
    const auto end = t0 + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end)
        for (int i = 0; i < 16; ++i)
            tx.send(f);
    tx.flush();
    // let the last frames arrive
    quint64 last = 0;
    while (got.load() != last) {
        last = got.load();
        QThread::msleep(200);
    }
    const auto t1 = std::chrono::steady_clock::now();
    r.cpu = cpuSeconds(serverClock) - cpu0;
    stop = true;
    receiver.join();
    r.seconds = std::chrono::duration<double>(t1 - t0).count() - 0.2;
    r.frames = got.load();
    r.bytes = gotBytes.load();
    return r;
}

// Plain TCP through the relay with the raw clients of the proxy case.
Result tcpThroughRelayRaw(quint16 port, int size, double seconds, clockid_t serverClock)
{
    Result r;
    const int rx = rawConnect(port), tx = rawConnect(port);
    if (rx < 0 || tx < 0 || !rawLogin(rx, pairId(false)) || !rawLogin(tx, pairId(true)))
        return r;
    std::atomic<quint64> gotBytes{0};
    std::thread receiver([&] {
        std::vector<char> buf(256 * 1024);
        ssize_t n;
        while ((n = read(rx, buf.data(), buf.size())) > 0)
            gotBytes += quint64(n);
    });
    const QByteArray f = frame(3, {{6, pairId(false)}}, QByteArray(size, 'x'));
    const double cpu0 = cpuSeconds(serverClock);
    const auto t0 = std::chrono::steady_clock::now();
    const auto end = t0 + std::chrono::duration<double>(seconds);
    quint64 sent = 0;
    while (std::chrono::steady_clock::now() < end && rawWrite(tx, f))
        ++sent;
    QElapsedTimer wait;
    wait.start();
    while (gotBytes.load() < sent * quint64(f.size()) && wait.elapsed() < 10000)
        QThread::usleep(500);
    const auto t1 = std::chrono::steady_clock::now();
    r.cpu = cpuSeconds(serverClock) - cpu0;
    shutdown(rx, SHUT_RDWR);
    receiver.join();
    close(rx);
    close(tx);
    r.seconds = std::chrono::duration<double>(t1 - t0).count();
    r.frames = gotBytes.load() / quint64(f.size());
    r.bytes = r.frames * quint64(size);
    return r;
}

// The same frames through a loopback proxy that copies bytes from one socket to another.
Result tcpThroughProxy(int size, double seconds)
{
    Result r;
    const int lrx = socket(AF_INET, SOCK_STREAM, 0), lpx = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    bind(lrx, reinterpret_cast<sockaddr *>(&a), sizeof(a));
    listen(lrx, 1);
    sockaddr_in rxAddr{};
    getsockname(lrx, reinterpret_cast<sockaddr *>(&rxAddr), &len);
    bind(lpx, reinterpret_cast<sockaddr *>(&a), sizeof(a));
    listen(lpx, 1);
    sockaddr_in pxAddr{};
    len = sizeof(pxAddr);
    getsockname(lpx, reinterpret_cast<sockaddr *>(&pxAddr), &len);
    std::atomic<quint64> gotBytes{0};
    std::atomic<bool> stop{false};
    std::thread receiver([&] {
        const int s = accept(lrx, nullptr, nullptr);
        std::vector<char> buf(256 * 1024);
        ssize_t n;
        while ((n = read(s, buf.data(), buf.size())) > 0)
            gotBytes += quint64(n);
        close(s);
    });
    std::atomic<clockid_t> proxyClock{0};
    std::atomic<double> proxyCpuEnd{0};
    std::thread proxy([&] {
        clockid_t cid;
        pthread_getcpuclockid(pthread_self(), &cid);
        proxyClock = cid;
        const int in = accept(lpx, nullptr, nullptr);
        const int out = socket(AF_INET, SOCK_STREAM, 0);
        connect(out, reinterpret_cast<sockaddr *>(&rxAddr), sizeof(rxAddr));
        const int one = 1;
        setsockopt(out, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        std::vector<char> buf(64 * 1024);
        ssize_t n;
        while ((n = read(in, buf.data(), buf.size())) > 0) {
            ssize_t done = 0;
            while (done < n) {
                const ssize_t w = write(out, buf.data() + done, size_t(n - done));
                if (w <= 0)
                    break;
                done += w;
            }
        }
        close(in);
        close(out);
        proxyCpuEnd = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);   // before the thread ends
    });
    // the sender is the relay case's client, low-delay like the library's TCP client
    const int tx = rawConnect(ntohs(pxAddr.sin_port));
    while (!proxyClock.load())
        QThread::msleep(1);
    const QByteArray f = frame(3, {{6, pairId(false)}}, QByteArray(size, 'x'));
    const double cpu0 = cpuSeconds(proxyClock.load());
    const auto t0 = std::chrono::steady_clock::now();
    const auto end = t0 + std::chrono::duration<double>(seconds);
    quint64 sent = 0;
    while (std::chrono::steady_clock::now() < end) {
        ssize_t done = 0;
        while (done < f.size()) {
            const ssize_t w = write(tx, f.constData() + done, size_t(f.size() - done));
            if (w <= 0)
                break;
            done += w;
        }
        ++sent;
    }
    shutdown(tx, SHUT_WR);
    while (gotBytes.load() < sent * quint64(f.size()))
        QThread::usleep(500);
    const auto t1 = std::chrono::steady_clock::now();
    close(tx);
    proxy.join();
    r.cpu = proxyCpuEnd.load() - cpu0;
    receiver.join();
    close(lrx);
    close(lpx);
    (void)stop;
    r.seconds = std::chrono::duration<double>(t1 - t0).count();
    r.frames = sent;
    r.bytes = sent * quint64(size);
    return r;
}

// RTP-sized datagrams over the UDP legs of two clients.
Result udpThroughRelay(quint16 tcpPort, quint16 udpPort, bool tls, const QString &ca, int size,
                       double seconds, clockid_t serverClock)
{
    Result r;
    std::atomic<bool> ready{false}, stop{false};
    std::atomic<quint64> got{0}, gotBytes{0};
    std::thread receiver([&] {
        Client c;
        if (!c.open(tcpPort, tls, ca, pairId(false)))
            return;
        c.send(frame(8, {}, "{\"transport\":\"udp\"}"));
        c.flush();
        const QByteArray answer = c.readFrame();
        if (!answer.contains("524288"))
            std::fprintf(stderr, "transport change not confirmed: %s\n", answer.constData());
        QUdpSocket u;
        u.bind(QHostAddress(QHostAddress::LocalHost), 0);
        u.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4 * 1024 * 1024);
        u.writeDatagram(frame(1, {{2, c.session}}, QByteArray()), QHostAddress::LocalHost, udpPort);
        if (!u.waitForReadyRead(3000)) {
            std::fprintf(stderr, "no UDP login answer\n");
            return;
        }
        u.receiveDatagram();
        ready = true;
        while (!stop.load()) {
            if (!u.waitForReadyRead(200))
                continue;
            while (u.hasPendingDatagrams()) {
                const qint64 n = u.pendingDatagramSize();
                u.receiveDatagram();
                ++got;
                gotBytes += quint64(n > 0 ? n : 0);
            }
        }
    });
    QElapsedTimer wait;
    wait.start();
    while (!ready.load() && wait.elapsed() < 8000)
        QThread::msleep(5);
    if (!ready.load()) {
        stop = true;
        receiver.join();
        return r;
    }
    Client tx;
    if (!tx.open(tcpPort, tls, ca, pairId(true))) {
        stop = true;
        receiver.join();
        return r;
    }
    QUdpSocket u;
    u.bind(QHostAddress(QHostAddress::LocalHost), 0);
    u.writeDatagram(frame(1, {{2, tx.session}}, QByteArray()), QHostAddress::LocalHost, udpPort);
    u.waitForReadyRead(3000);
    u.receiveDatagram();
    const QByteArray f = frame(6, {{2, tx.session}, {6, pairId(false)}, {3, "s"}}, QByteArray(size, 'r'));
    const double cpu0 = cpuSeconds(serverClock);
    const auto t0 = std::chrono::steady_clock::now();
    const auto end = t0 + std::chrono::duration<double>(seconds);
    quint64 sent = 0;
    // paced in bursts so the socket buffers, not the pace, decide the losses
    while (std::chrono::steady_clock::now() < end) {
        for (int i = 0; i < 32; ++i) {
            u.writeDatagram(f, QHostAddress::LocalHost, udpPort);
            ++sent;
        }
        QThread::usleep(200);
    }
    QThread::msleep(300);
    const auto t1 = std::chrono::steady_clock::now();
    r.cpu = cpuSeconds(serverClock) - cpu0;
    stop = true;
    receiver.join();
    r.seconds = std::chrono::duration<double>(t1 - t0).count() - 0.3;
    r.frames = got.load();
    r.bytes = r.frames * quint64(size);
    std::printf("    (UDP: %llu sent, %llu received)\n", (unsigned long long)sent,
                (unsigned long long)r.frames);
    return r;
}

// Datagrams copied from one socket to another by a plain proxy.
Result udpThroughProxy(int size, double seconds)
{
    Result r;
    QUdpSocket rx;
    rx.bind(QHostAddress(QHostAddress::LocalHost), 0);
    rx.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4 * 1024 * 1024);
    const quint16 rxPort = rx.localPort();
    const int px = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(px, reinterpret_cast<sockaddr *>(&a), sizeof(a));
    socklen_t len = sizeof(a);
    getsockname(px, reinterpret_cast<sockaddr *>(&a), &len);
    const quint16 pxPort = ntohs(a.sin_port);
    std::atomic<bool> stop{false};
    std::atomic<clockid_t> proxyClock{0};
    std::thread proxy([&] {
        clockid_t cid;
        pthread_getcpuclockid(pthread_self(), &cid);
        proxyClock = cid;
        timeval tv{0, 200000};
        setsockopt(px, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(rxPort);
        char buf[2048];
        while (!stop.load()) {
            const ssize_t n = recv(px, buf, sizeof(buf), 0);
            if (n > 0)
                sendto(px, buf, size_t(n), 0, reinterpret_cast<sockaddr *>(&to), sizeof(to));
        }
    });
    std::atomic<quint64> got{0};
    std::thread receiver([&] {
        while (!stop.load()) {
            if (!rx.waitForReadyRead(200))
                continue;
            while (rx.hasPendingDatagrams()) {
                rx.receiveDatagram();
                ++got;
            }
        }
    });
    while (!proxyClock.load())
        QThread::msleep(1);
    QUdpSocket tx;
    tx.bind(QHostAddress(QHostAddress::LocalHost), 0);
    const QByteArray f = frame(6, {{2, "0123456789abcdef01234567"}, {6, pairId(false)}, {3, "s"}},
                               QByteArray(size, 'r'));
    const double cpu0 = cpuSeconds(proxyClock.load());
    const auto t0 = std::chrono::steady_clock::now();
    const auto end = t0 + std::chrono::duration<double>(seconds);
    quint64 sent = 0;
    while (std::chrono::steady_clock::now() < end) {
        for (int i = 0; i < 32; ++i) {
            tx.writeDatagram(f, QHostAddress::LocalHost, pxPort);
            ++sent;
        }
        QThread::usleep(200);
    }
    QThread::msleep(300);
    const auto t1 = std::chrono::steady_clock::now();
    r.cpu = cpuSeconds(proxyClock.load()) - cpu0;
    stop = true;
    proxy.join();
    receiver.join();
    close(px);
    r.seconds = std::chrono::duration<double>(t1 - t0).count() - 0.3;
    r.frames = got.load();
    r.bytes = r.frames * quint64(size);
    std::printf("    (UDP: %llu sent, %llu received)\n", (unsigned long long)sent,
                (unsigned long long)r.frames);
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
    QTemporaryDir dir;
    std::printf("relay forwarding on loopback, %.1f s per case\n", seconds);
    int cases = 0, met = 0;
    for (const bool tls : {false, true}) {
        // the relay server on a thread of its own, so its CPU time is that thread's
        QThread serverThread;
        serverThread.start();
        RelayServer *server = nullptr;
        clockid_t serverClock = 0;
        QString error;
        bool ok = false;
        QObject anchor;
        anchor.moveToThread(&serverThread);
        QMetaObject::invokeMethod(&anchor, [&] {
            server = new RelayServer;
            const QJsonObject cloud{
                {"token_secret", QString::fromLatin1(kSecret)},
                {"tls", tls},
                {"tls_dir", dir.filePath("tls")},
                {"relay", QJsonObject{{"nodes", QJsonArray{QJsonObject{{"network", 1}}}}}}};
            ok = server->start(cloud, QHostAddress::LocalHost, &error);
            pthread_getcpuclockid(pthread_self(), &serverClock);
        }, Qt::BlockingQueuedConnection);
        if (!ok) {
            std::fprintf(stderr, "relay server: %s\n", qPrintable(error));
            return 1;
        }
        const quint16 tcpPort = server->tcpPort(0), udpPort = server->udpPort(0);
        const QString ca = server->caFile();
        const char *mode = tls ? "TLS" : "plain TCP";
        for (const int size : {1200, 65536}) {
            char what[96];
            std::snprintf(what, sizeof(what), "relay, %s, %d-byte frames", mode, size);
            const Result relay = tls ? tcpThroughRelay(tcpPort, tls, ca, size, seconds, serverClock)
                                     : tcpThroughRelayRaw(tcpPort, size, seconds, serverClock);
            print(what, relay);
            if (!tls) {
                std::snprintf(what, sizeof(what), "plain proxy, TCP, %d-byte frames", size);
                const Result proxy = tcpThroughProxy(size, seconds);
                print(what, proxy);
                ++cases;
                met += compare(relay, proxy) ? 1 : 0;
            }
        }
        {
            char what[96];
            std::snprintf(what, sizeof(what), "relay, UDP leg (%s link), 1200-byte frames", mode);
            const Result relay = udpThroughRelay(tcpPort, udpPort, tls, ca, 1200, seconds, serverClock);
            print(what, relay);
            if (!tls) {
                const Result proxy = udpThroughProxy(1200, seconds);
                print("plain proxy, UDP, 1200-byte frames", proxy);
                ++cases;
                met += compare(relay, proxy) ? 1 : 0;
            }
        }
        QMetaObject::invokeMethod(&anchor, [&] { delete server; }, Qt::BlockingQueuedConnection);
        serverThread.quit();
        serverThread.wait();
    }
    std::printf("without TLS the relay kept at least %.0f%% of the plain copy's byte rate in %d of "
                "%d cases: bar %s\n", kBar, met, cases, met == cases ? "met" : "missed");
    return met == cases ? 0 : 1;
}
