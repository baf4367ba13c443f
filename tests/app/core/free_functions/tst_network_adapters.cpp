// Adapter listing, subnet tests, the free-address searches and ping.

#include "dkv_dev_info.h"
#include "network_adapters.h"
#include "os_icmp_socket.h"
#include "test_support.h"

#include <QProcess>
#include <QStandardPaths>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <deque>
#include <memory>

namespace {

uint32_t addr(const char *dotted) { return inet_addr(dotted); }
QString text(uint32_t networkOrder)
{
    in_addr a{};
    a.s_addr = networkOrder;
    return QString::fromLatin1(inet_ntoa(a));
}

// Records every address pinged; the listed addresses are free (no answer).
struct FakePing {
    QStringList pinged;
    QSet<QString> freeAddresses;
    int operator()(uint32_t a)
    {
        pinged << text(a);
        return freeAddresses.contains(text(a)) ? 1 : 0;
    }
};

// A socket that plays back scripted replies: each try either times out or
// delivers a datagram from a sender.
class ScriptedSocket : public OsIcmpSocket {
public:
    struct Reply { bool timeout; uint32_t from; QByteArray data; };
    bool openOk = true;
    int sendResult = 12;
    int waitResult = 1;
    std::deque<Reply> replies;
    QList<QByteArray> sent;
    int closes = 0;
    const Reply *current = nullptr;

    bool open() override { return openOk; }
    int sendTo(const void *data, size_t size, uint32_t) override
    {
        sent << QByteArray(static_cast<const char *>(data), int(size));
        return sendResult;
    }
    int waitReadable(int) override
    {
        if (waitResult != 1)
            return waitResult;
        if (replies.empty() || replies.front().timeout) {
            if (!replies.empty())
                replies.pop_front();
            return 0;
        }
        return 1;
    }
    int receiveFrom(void *buffer, size_t size, uint32_t *from) override
    {
        const Reply r = replies.front();
        replies.pop_front();
        *from = r.from;
        const int n = qMin(int(size), r.data.size());
        memcpy(buffer, r.data.constData(), size_t(n));
        return n;
    }
    void close() override { ++closes; }
};

QByteArray echoReply()
{
    const char bytes[12] = {0, 0, 0, 0, 0, 1, 0, 1, 'a', 'b', 'c', 'd'};
    return QByteArray(bytes, 12);
}

} // namespace

class TstNetworkAdapters : public QObject {
    Q_OBJECT
private slots:
    void adapterFilter()
    {
        auto adapter = [](const char *name, bool up, QVector<OsAdapterAddress> ips, bool lo = false) {
            OsAdapter a;
            a.name = name;
            a.operational = up;
            a.loopback = lo;
            a.ipv4 = ips;
            return a;
        };
        const uint32_t ip1 = 0xC0A8010A;   // 192.168.1.10
        const QVector<OsAdapter> list{
            adapter("enp3s0", true, {{ip1, 24}, {0x0A000005, 8}}),
            adapter("myVpNlink", true, {{0x0A080001, 16}}),
            adapter("docker0", true, {{0xAC110001, 16}}),
            adapter("veth12ab", true, {{0xAC110002, 16}}),
            adapter("virbr0", true, {{0xC0A87A01, 24}}),
            adapter("br-5f3c", true, {{0xAC120001, 16}}),
            adapter("tun0", true, {{0x0A090001, 24}}),
            adapter("tap1", true, {{0x0A0A0001, 24}}),
            adapter("wg0", true, {{0x0A0B0001, 24}}),
            adapter("lo", true, {{0x7F000001, 8}}, true),
            adapter("wlp2s0", false, {{0xC0A80205, 24}}),
            adapter("wlo1", true, {{0xC0A80305, 23}}),
        };
        QVector<TLocalIPInfo> out{{"stale", "", "", ""}};
        localIPInfoFromAdapters(list, out);
        QCOMPARE(out.size(), 3);
        QCOMPARE(out[0].ip, QString("192.168.1.10"));
        QCOMPARE(out[0].mask, QString("255.255.255.0"));
        QCOMPARE(out[1].mask, QString("255.0.0.0"));
        QCOMPARE(out[2].ip, QString("192.168.3.5"));
        QCOMPARE(out[2].mask, QString("255.255.254.0"));
        QVERIFY(out[0].gateway.isEmpty() && out[0].name.isEmpty());

        OsAdapter described = adapter("eth1", true, {{ip1, 24}});
        described.description = "Hyper-V Virtual Ethernet";
        localIPInfoFromAdapters({described}, out);
        QVERIFY(out.isEmpty());
    }

    void subnetAndConflict()
    {
        const QVector<TLocalIPInfo> adapters{{"192.168.1.10", "255.255.255.0", "", ""},
                                             {"10.0.0.5", "255.0.0.0", "", ""}};
        QVERIFY(isOnLocalSubnet("192.168.1.200", "255.255.255.0", adapters));
        QVERIFY(isOnLocalSubnet("10.0.200.1", "255.255.0.0", adapters));
        QVERIFY(!isOnLocalSubnet("10.200.1.1", "255.255.0.0", adapters));   // each side its own mask
        QVERIFY(!isOnLocalSubnet("192.168.2.1", "255.255.255.0", adapters));
        QVERIFY(!isOnLocalSubnet("not an ip", "255.255.255.0", adapters));

        DKV_DEV_INFO records[2];
        copyText(records[0].szDevKey, QByteArray("192.168.1.64"));
        copyText(records[0].szDevId, QByteArray("SN-A"));
        copyText(records[1].szDevKey, QByteArray("192.168.1.65"));
        copyText(records[1].szDevId, QByteArray("SN-B"));
        QVERIFY(hasAddressConflict("192.168.1.64", "SN-X", records, 2));
        QVERIFY(!hasAddressConflict("192.168.1.64", "SN-A", records, 2));   // the same device
        QVERIFY(!hasAddressConflict("192.168.1.65", "SN-X", records, 1));   // beyond count
        QVERIFY(!hasAddressConflict("", "SN-X", records, 2));
        QVERIFY(!hasAddressConflict("192.168.1.64", "", records, 2));
        QVERIFY(!hasAddressConflict("192.168.1.64", "SN-X", nullptr, 2));
    }

    void scanOverAdapters()
    {
        FakePing ping;
        ping.freeAddresses = {"192.168.1.200", "192.168.1.3", "10.1.2.254"};
        const QVector<TLocalIPInfo> adapters{{"192.168.1.10", "255.255.255.0", "", "eth0"}};
        QVector<TLocalIPInfo> out;
        QCOMPARE(findFreeIPAddressesOn(adapters, 253, out, nullptr, std::ref(ping)), 2);
        QCOMPARE(ping.pinged.size(), 252);   // .254 .. .2 without .10
        QCOMPARE(ping.pinged.first(), QString("192.168.1.254"));
        QCOMPARE(ping.pinged.last(), QString("192.168.1.2"));
        QVERIFY(!ping.pinged.contains("192.168.1.10"));
        QVERIFY(!ping.pinged.contains("192.168.1.1"));
        QVERIFY(!ping.pinged.contains("192.168.1.255"));
        for (int i = 1; i < ping.pinged.size(); ++i)
            QVERIFY(inet_addr(qPrintable(ping.pinged[i])) != inet_addr(qPrintable(ping.pinged[i - 1])));
        QCOMPARE(out[0].ip, QString("192.168.1.200"));
        QCOMPARE(out[1].ip, QString("192.168.1.3"));
        for (const TLocalIPInfo &r : out) {
            QCOMPARE(r.gateway, QString("192.168.1.1"));
            QCOMPARE(r.mask, QString("255.255.255.0"));
            QCOMPARE(r.name, QString("eth0"));
        }
    }

    void scanStopsAtCountAndFlag()
    {
        FakePing ping;
        for (int i = 2; i < 255; ++i)
            ping.freeAddresses.insert(QString("192.168.1.%1").arg(i));
        const QVector<TLocalIPInfo> adapters{{"192.168.1.10", "255.255.255.0", "", ""},
                                             {"10.0.0.1", "255.255.255.0", "", ""}};
        QVector<TLocalIPInfo> out;
        QCOMPARE(findFreeIPAddressesOn(adapters, 3, out, nullptr, std::ref(ping)), 3);
        QCOMPARE(ping.pinged.size(), 3);

        std::atomic_uchar stop{0};
        FakePing counting;
        int calls = 0;
        auto stopAfterFive = [&](uint32_t a) {
            if (++calls == 5)
                stop = 1;
            return counting(a);
        };
        out.clear();
        QCOMPARE(findFreeIPAddressesOn(adapters, 253, out, &stop, stopAfterFive), 0);
        QCOMPARE(calls, 5);   // tested before every address, never the second adapter
    }

    void scanFromStart()
    {
        FakePing ping;
        ping.freeAddresses = {"192.168.1.100", "192.168.1.150", "192.168.1.120"};
        QVector<TLocalIPInfo> out;
        QCOMPARE(findFreeIPsFrom("192.168.1.100", "255.255.255.0", "", 10, out, std::ref(ping)), 3);
        QCOMPARE(ping.pinged.first(), QString("192.168.1.100"));
        QCOMPARE(ping.pinged.last(), QString("192.168.1.254"));
        QCOMPARE(ping.pinged.size(), 155);
        QCOMPARE(out[0].gateway, QString("192.168.1.1"));
        QCOMPARE(out[1].ip, QString("192.168.1.120"));

        FakePing gw;
        gw.freeAddresses = ping.freeAddresses;
        out.clear();
        QCOMPARE(findFreeIPsFrom("192.168.1.100", "255.255.255.0", "192.168.1.120", 2, out, std::ref(gw)), 2);
        QVERIFY(!gw.pinged.contains("192.168.1.120"));
        QCOMPARE(out[1].ip, QString("192.168.1.150"));
        QCOMPARE(out[1].gateway, QString("192.168.1.120"));
        QCOMPARE(gw.pinged.last(), QString("192.168.1.150"));   // stops at the count

        // a start at the network address may test network + 1 only when a gateway is given
        FakePing low;
        out.clear();
        findFreeIPsFrom("192.168.1.0", "255.255.255.0", "192.168.1.254", 5, out, std::ref(low));
        QCOMPARE(low.pinged.first(), QString("192.168.1.1"));
        QCOMPARE(low.pinged.last(), QString("192.168.1.253"));

        FakePing bad;
        QCOMPARE(findFreeIPsFrom("garbage", "255.255.255.0", "", 5, out, std::ref(bad)), out.size());
        QVERIFY(bad.pinged.isEmpty());
    }

    void pingReplies()
    {
        const uint32_t target = addr("192.0.2.7");
        const uint32_t other = addr("192.0.2.99");
        {
            ScriptedSocket s;
            s.replies = {{false, other, echoReply()}, {false, other, echoReply()}, {false, other, echoReply()}};
            QCOMPARE(pingHost(target, s), 1);   // replies from another host never count
            QCOMPARE(s.sent.size(), 3);
        }
        {
            ScriptedSocket s;
            s.replies = {{true, 0, {}}, {true, 0, {}}, {false, target, echoReply()}};
            QCOMPARE(pingHost(target, s), 0);   // answered only the third request
            QCOMPARE(s.sent.size(), 3);
            for (int i = 0; i < 3; ++i) {
                const QByteArray &req = s.sent[i];
                QCOMPARE(req.size(), 12);
                QCOMPARE(int(uint8_t(req[0])), 8);
                QCOMPARE(int(uint8_t(req[7])), i);   // sequence = try
                QCOMPARE(osInternetChecksum(req.constData(), 12), uint16_t(0));
            }
        }
        {
            ScriptedSocket s;
            QByteArray notEcho = echoReply();
            notEcho[0] = 3;   // destination unreachable from the target itself
            s.replies = {{false, target, notEcho}, {false, target, echoReply().left(7)}, {true, 0, {}}};
            QCOMPARE(pingHost(target, s), 1);
        }
        ScriptedSocket refused;
        refused.openOk = false;
        QCOMPARE(pingHost(target, refused), -1);
        ScriptedSocket shortSend;
        shortSend.sendResult = 11;
        QCOMPARE(pingHost(target, shortSend), -1);
        ScriptedSocket waitError;
        waitError.waitResult = -1;
        QCOMPARE(pingHost(target, waitError), -1);
        ScriptedSocket empty;
        empty.replies = {{false, target, QByteArray()}};
        QCOMPARE(pingHost(target, empty), -1);
        QVERIFY(empty.closes >= 1);
    }

    void pingLoopback()
    {
        const uint32_t lo = htonl(INADDR_LOOPBACK);
        OsIcmpSocket probe;
        if (probe.open()) {
            probe.close();
            QCOMPARE(pingHost(lo), 0);
            return;
        }
        QCOMPARE(pingHost(lo), -1);   // refused socket: a clear error, no scan
        if (qEnvironmentVariableIsSet("VANTORA_PING_NETNS"))
            QFAIL("ICMP datagram socket refused inside the test namespace");
        // run this test again in a network namespace of its own, where ping is allowed
        const QString unshare = QStandardPaths::findExecutable("unshare");
        const QString ip = QStandardPaths::findExecutable("ip", {"/usr/sbin", "/sbin", "/usr/bin", "/bin"});
        if (unshare.isEmpty() || ip.isEmpty())
            QSKIP("ICMP datagram sockets are not allowed here and unshare/ip are missing");
        if (QProcess::execute(unshare, {"--net", "true"}) != 0)
            QSKIP("ICMP datagram sockets are not allowed here and no network namespace can be made");
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VANTORA_PING_NETNS", "1");
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(unshare, {"--net", "--", "sh", "-c",
                          "\"$1\" link set lo up && echo '0 2147483647' > /proc/sys/net/ipv4/ping_group_range"
                          " && exec \"$0\" pingLoopback",
                          QCoreApplication::applicationFilePath(), ip});
        QVERIFY(p.waitForFinished(30000));
        const QByteArray output = p.readAll();
        QVERIFY2(p.exitCode() == 0, output.constData());
        QVERIFY2(output.contains("PASS   : TstNetworkAdapters::pingLoopback()"), output.constData());
    }
};

VANTORA_TEST_MAIN_CORE(TstNetworkAdapters)
#include "tst_network_adapters.moc"
