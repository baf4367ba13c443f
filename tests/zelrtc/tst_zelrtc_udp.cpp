// The framed UDP connection on loopback: frames with and without connection id, the
// strict datagram checks, the wake-up frame, and moving the destination.

#include "ext_helper.h"
#include "re_engine.h"
#include "test_support.h"
#include "udp_connection.h"
#include "zelrtc_test_util.h"

#include <QtTest>
#include <arpa/inet.h>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using zelrtc::UdpConnection;
using zelrtc_test::LogCapture;
using zelrtc_test::runLoop;

namespace {

class Peer : public UdpConnection {
public:
    explicit Peer(const std::string &id) : UdpConnection(id) {}
    struct Msg {
        int type;
        std::string ext;
        std::string payload;
    };
    std::vector<Msg> got;
    void HandleMessage(const struct sa *from, uint16_t type, const uint8_t *ext, uint64_t extLen,
                       const uint8_t *payload, uint64_t payloadLen) override
    {
        got.push_back({type, std::string(reinterpret_cast<const char *>(ext), extLen),
                       std::string(reinterpret_cast<const char *>(payload), payloadLen)});
        UdpConnection::HandleMessage(from, type, ext, extLen, payload, payloadLen);
    }
};

struct RawSocket {
    int fd;
    uint16_t port = 0;
    RawSocket()
    {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        struct sockaddr_in a;
        memset(&a, 0, sizeof(a));
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a));
        socklen_t len = sizeof(a);
        getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
        port = ntohs(a.sin_port);
        struct timeval tv = {2, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    }
    ~RawSocket() { close(fd); }
    void sendTo(uint16_t to, const QByteArray &bytes)
    {
        struct sockaddr_in a;
        memset(&a, 0, sizeof(a));
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(to);
        sendto(fd, bytes.constData(), (size_t)bytes.size(), 0, reinterpret_cast<sockaddr *>(&a),
               sizeof(a));
    }
    QByteArray receive()
    {
        char buf[2048];
        const ssize_t n = recv(fd, buf, sizeof(buf), 0);
        return n > 0 ? QByteArray(buf, (int)n) : QByteArray();
    }
};

// The descriptor bound to that loopback UDP port, or -1.
int udpDescriptorOn(uint16_t port)
{
    for (int fd = 3; fd < 1024; ++fd) {
        struct sockaddr_in a;
        socklen_t len = sizeof(a);
        int type = 0;
        socklen_t typeLen = sizeof(type);
        if (getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0 && a.sin_family == AF_INET
            && ntohs(a.sin_port) == port && getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLen) == 0
            && type == SOCK_DGRAM)
            return fd;
    }
    return -1;
}

} // namespace

class TestZelrtcUdp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        libre_init();
        mem_set_pool(2097152, 4096);
    }
    void exchange();
    void illegalDatagramsAndWakeup();
    void connectMovesOnlyTheDestination();
};

void TestZelrtcUdp::exchange()
{
    Peer a("ab");
    Peer b("");
    QCOMPARE(b.Connect("127.0.0.1", 0, "", 0), 0);
    std::string bip;
    uint16_t bport = 0;
    QCOMPARE(b.GetLocalAddr(bip, bport), 0);
    QCOMPARE(a.Connect("127.0.0.1", 0, "127.0.0.1", bport), 0);
    // libre's socket closes on exec: a program started meanwhile does not keep it
    const int fd = udpDescriptorOn(bport);
    QVERIFY(fd >= 0);
    QVERIFY(fcntl(fd, F_GETFD) & FD_CLOEXEC);
    QCOMPARE(a.GetHost(), std::string("127.0.0.1"));
    QCOMPARE(a.GetPort(), bport);
    const uint8_t data[] = {1, 2, 3};
    QVERIFY(runLoop(
        [&] {
            QCOMPARE(a.Send(1, nullptr), 0);
            QCOMPARE(a.Send(3, data, 3, nullptr), 0);
        },
        [&] { return b.got.size() >= 2; }));
    QCOMPARE(b.got[0].type, 1);
    QCOMPARE(b.got[0].ext, std::string("\x02\x02" "ab", 4));
    QCOMPARE(b.got[1].payload, std::string("\x01\x02\x03", 3));

    // the answer without id goes back to the sender's address
    std::string aip;
    uint16_t aport = 0;
    a.GetLocalAddr(aip, aport);
    struct sa to;
    sa_set_str(&to, "127.0.0.1", aport);
    QVERIFY(runLoop([&] { QCOMPARE(b.Send(4, data, 2, &to), 0); },
                    [&] { return !a.got.empty(); }));
    QCOMPARE(a.got[0].type, 4);
    QVERIFY(a.got[0].ext.empty());
    QCOMPARE(a.got[0].payload, std::string("\x01\x02", 2));
}

void TestZelrtcUdp::illegalDatagramsAndWakeup()
{
    LogCapture log;
    Peer p("ab");
    QCOMPARE(p.Connect("127.0.0.1", 0, "", 0), 0);
    std::string ip;
    uint16_t port = 0;
    p.GetLocalAddr(ip, port);
    RawSocket raw;

    // A frame of type 1 without payload from an id of two characters is 10 bytes.
    p.SetEndpoint("127.0.0.1", raw.port);
    runLoop([&] { p.Send(1, nullptr); }, [] { return true; });
    QCOMPARE(raw.receive(), QByteArray("$ZEL\x06\x04\x02\x02" "ab", 10));

    const QByteArray bad[] = {
        QByteArray("$ZEL", 4),                              // too small
        QByteArray::fromHex("245a454c0600"),                // extension of length 0
        QByteArray::fromHex("245a454c0d0000000161ff"),      // one byte too long
        QByteArray::fromHex("2458454c00"),                  // wrong magic
    };
    QVERIFY(runLoop(
        [&] {
            for (const QByteArray &d : bad)
                raw.sendTo(port, d);
            raw.sendTo(port, QByteArray("$ZEL\x00", 5));   // wake-up
        },
        [&] { return p.got.size() >= 1; }));
    QCOMPARE(p.got.size(), (size_t)1);
    QCOMPARE(p.got[0].type, 0);
    QCOMPARE(log.count("Illegal packet received, packet too small"), 1);
    QCOMPARE(log.count("UdpConnection: [0] Illegal packet received"), 4);   // 3 + the small one
    QVERIFY(log.contains("UdpConnection: Received UDP wakeup packet"));
}

void TestZelrtcUdp::connectMovesOnlyTheDestination()
{
    Peer p("");
    QCOMPARE(p.Connect("127.0.0.1", 0, "127.0.0.1", 1111), 0);
    std::string ip;
    uint16_t before = 0, after = 0;
    p.GetLocalAddr(ip, before);
    QCOMPARE(p.Connect("127.0.0.1", 0, "127.0.0.1", 2222), 0);
    p.GetLocalAddr(ip, after);
    QCOMPARE(after, before);
    QCOMPARE(p.GetPort(), (uint16_t)2222);
    // a datagram above 1500 bytes is refused
    std::vector<uint8_t> big(1500, 1);
    QCOMPARE(p.Send(3, big.data(), (uint32_t)big.size(), nullptr), -1);
    p.Close();
    QVERIFY(!p.IsOpen());
    QCOMPARE(p.Send(1, nullptr), -1);
}

VANTORA_TEST_MAIN_CORE(TestZelrtcUdp)
#include "tst_zelrtc_udp.moc"
