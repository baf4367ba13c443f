// The network manager's worker: free-address scans (gateway choice, direction, own
// address, count), requests answered in order and once, no lock held while a scan
// waits on the network, the two periodic checks, and closing during a scan. The
// reachability probe is replaced, so nothing leaves the machine.

#include "network_manager.h"
#include "test_support.h"

#include <QMutex>
#include <QSet>

#include <condition_variable>
#include <future>
#include <mutex>

using vantora::test::waitFor;

namespace {

struct Result {
    QString id;
    QStringList addresses;
    QStringList gateways;
};

// Probe answers: addresses listed as reachable answer; with `hold` set the probe waits
// until it is released.
struct FakeNetwork {
    std::mutex mutex;
    std::condition_variable wake;
    QSet<QString> reachable;
    QList<QPair<QString, int>> asked;   // host, tries
    bool hold = false;
    int waiting = 0;

    bool probe(const QString &host, int tries, int)
    {
        std::unique_lock<std::mutex> l(mutex);
        asked << qMakePair(host, tries);
        ++waiting;
        wake.wait(l, [this] { return !hold; });
        --waiting;
        return reachable.contains(host);
    }
    void setReachable(const QSet<QString> &hosts)
    {
        std::lock_guard<std::mutex> l(mutex);
        reachable = hosts;
        asked.clear();
    }
    void release()
    {
        {
            std::lock_guard<std::mutex> l(mutex);
            hold = false;
        }
        wake.notify_all();
    }
    int waitingNow()
    {
        std::lock_guard<std::mutex> l(mutex);
        return waiting;
    }
};

} // namespace

class TestNetworkManager : public QObject
{
    Q_OBJECT

    NetworkManager &net() { return TSingleton<NetworkManager>::_instance(); }
    FakeNetwork m_fake;
    QList<Result> m_results;
    int m_onlineChecks = 0;
    bool m_lastOnline = false;
    int m_adapterLists = 0;

    static TRequestFreeIPBody request(const QString &id, const QString &ip, int direction, int count,
                                      const QString &gateway = QString())
    {
        TRequestFreeIPBody r;
        r.requestId = id;
        r.ipInfo = TLocalIPInfo{ip, "255.255.255.0", gateway, "eth"};
        r.direction = direction;
        r.count = count;
        return r;
    }

    Result answer(const TRequestFreeIPBody &r)
    {
        const int before = m_results.size();
        net().getFreeIPAddr(r);
        if (!waitFor([&] { return m_results.size() > before; }, 10000))
            return Result{"(none)", {}, {}};
        return m_results.last();
    }

private slots:
    void initTestCase()
    {
        net().setOnlineCheckIntervalTime(-1);
        net().setGetNetworkInfoIntervalTime(-1);
        net().setReachabilityHost("127.0.0.1");
        net().setProbe([this](const QString &h, int t, int ms) { return m_fake.probe(h, t, ms); });
        connect(&net(), &NetworkManager::signalGetFreeIPAddrResult, this,
                [this](QString id, QVector<TLocalIPInfo> list) {
                    Result r{id, {}, {}};
                    for (const TLocalIPInfo &i : list) {
                        r.addresses << i.ip;
                        r.gateways << i.gateway;
                        QCOMPARE(i.mask, QStringLiteral("255.255.255.0"));
                        QVERIFY(i.name.isEmpty());
                    }
                    m_results << r;
                });
        connect(&net(), &NetworkManager::signalCheckOnlineResult, this, [this](bool online) {
            ++m_onlineChecks;
            m_lastOnline = online;
        });
        connect(&net(), &NetworkManager::signalGetNetworkInfoResult, this, [this] { ++m_adapterLists; });
    }

    void scans_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("gateway");
        QTest::addColumn<QStringList>("reachable");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("expectedGateway");
        QTest::newRow("upward, first host is the gateway")
            << "192.168.5.10" << 1 << 3 << "" << QStringList{"192.168.5.12"}
            << QStringList{"192.168.5.11", "192.168.5.13", "192.168.5.14"} << "192.168.5.1";
        QTest::newRow("upward only above the own address")
            << "192.168.5.250" << 1 << 10 << "" << QStringList{}
            << QStringList{"192.168.5.251", "192.168.5.252", "192.168.5.253", "192.168.5.254"}
            << "192.168.5.1";
        QTest::newRow("upward from below the gateway skips it")
            << "192.168.5.1" << 1 << 2 << "192.168.5.3" << QStringList{}
            << QStringList{"192.168.5.2", "192.168.5.4"} << "192.168.5.3";
        QTest::newRow("downward skips the given gateway")
            << "192.168.5.10" << 0 << 2 << "192.168.5.254" << QStringList{}
            << QStringList{"192.168.5.253", "192.168.5.252"} << "192.168.5.254";
        QTest::newRow("count 0 ends at the first free address")
            << "10.0.0.5" << 1 << 0 << "" << QStringList{"10.0.0.6"}
            << QStringList{"10.0.0.7"} << "10.0.0.1";
        QTest::newRow("count 1") << "10.0.0.5" << 0 << 1 << "" << QStringList{}
                                 << QStringList{"10.0.0.254"} << "10.0.0.1";
        QTest::newRow("bad address") << "10.0.0.300" << 1 << 1 << "" << QStringList{}
                                     << QStringList{} << "";
    }

    void scans()
    {
        QFETCH(QString, ip);
        QFETCH(int, direction);
        QFETCH(int, count);
        QFETCH(QString, gateway);
        QFETCH(QStringList, reachable);
        QFETCH(QStringList, expected);
        QFETCH(QString, expectedGateway);
        m_fake.setReachable(QSet<QString>(reachable.begin(), reachable.end()));
        const Result r = answer(request("scan", ip, direction, count, gateway));
        QCOMPARE(r.id, QStringLiteral("scan"));
        QCOMPARE(r.addresses, expected);
        for (const QString &g : r.gateways)
            QCOMPARE(g, expectedGateway);
        std::lock_guard<std::mutex> l(m_fake.mutex);
        for (const auto &a : m_fake.asked)
            QCOMPARE(a.second, 3);   // three tries per address
    }

    void downwardNeverOffersTheHostAfterTheGateway()
    {
        m_fake.setReachable({});
        const Result r = answer(request("all", "192.168.7.100", 0, 1000));
        QCOMPARE(r.addresses.size(), 251);   // .254 down to .3, without the own .100
        QCOMPARE(r.addresses.first(), QStringLiteral("192.168.7.254"));
        QCOMPARE(r.addresses.last(), QStringLiteral("192.168.7.3"));
        QVERIFY(!r.addresses.contains("192.168.7.100"));
        QVERIFY(!r.addresses.contains("192.168.7.2"));
        QVERIFY(!r.addresses.contains("192.168.7.1"));
    }

    void queuedRequestsInOrderWithoutHoldingTheQueue()
    {
        m_results.clear();
        {
            std::lock_guard<std::mutex> l(m_fake.mutex);
            m_fake.hold = true;
        }
        net().getFreeIPAddr(request("first", "172.16.0.10", 1, 1));
        QVERIFY(waitFor([&] { return m_fake.waitingNow() == 1; }, 5000));
        // the worker waits on the network; asking for more must not wait for it
        auto more = std::async(std::launch::async, [this] {
            net().getFreeIPAddr(request("second", "172.16.0.20", 1, 1));
            net().getFreeIPAddr(request("third", "172.16.0.30", 0, 1));
        });
        QVERIFY(more.wait_for(std::chrono::seconds(5)) == std::future_status::ready);
        QVERIFY(m_results.isEmpty());
        m_fake.release();
        QVERIFY(waitFor([&] { return m_results.size() >= 3; }, 10000));
        waitFor([] { return false; }, 300);
        QCOMPARE(m_results.size(), 3);
        QCOMPARE(m_results[0].id, QStringLiteral("first"));
        QCOMPARE(m_results[1].id, QStringLiteral("second"));
        QCOMPARE(m_results[2].id, QStringLiteral("third"));
        QCOMPARE(m_results[0].addresses, QStringList{"172.16.0.11"});
        QCOMPARE(m_results[2].addresses, QStringList{"172.16.0.254"});
    }

    void periodicChecks()
    {
        m_fake.setReachable({"127.0.0.1"});
        waitFor([] { return false; }, 500);
        QCOMPARE(m_onlineChecks, 0);    // negative periods never trigger
        QCOMPARE(m_adapterLists, 0);
        QVERIFY(net().isOnline());
        {
            std::lock_guard<std::mutex> l(m_fake.mutex);
            QCOMPARE(m_fake.asked.value(0), qMakePair(QStringLiteral("127.0.0.1"), 1));
        }
        net().setOnlineCheckIntervalTime(200);
        net().setGetNetworkInfoIntervalTime(200);
        QVERIFY(waitFor([&] { return m_onlineChecks >= 2 && m_adapterLists >= 2; }, 5000));
        QVERIFY(m_lastOnline);
        {
            std::lock_guard<std::mutex> l(m_fake.mutex);
            QVERIFY(m_fake.asked.contains(qMakePair(QStringLiteral("127.0.0.1"), 3)));
        }
        net().setOnlineCheckIntervalTime(-1);
        net().setGetNetworkInfoIntervalTime(-1);
    }

    // last: the manager does not start again once closed
    void closingDuringAScanEmitsNothing()
    {
        m_results.clear();
        m_fake.setReachable({});
        {
            std::lock_guard<std::mutex> l(m_fake.mutex);
            m_fake.hold = true;
        }
        net().getFreeIPAddr(request("closing", "172.17.0.10", 1, 5));
        QVERIFY(waitFor([&] { return m_fake.waitingNow() == 1; }, 5000));
        auto closing = std::async(std::launch::async, [this] { net().slotCloseApp(); });
        QVERIFY(waitFor([&] { return net().isStopped(); }, 2000));
        m_fake.release();
        QVERIFY(closing.wait_for(std::chrono::seconds(10)) == std::future_status::ready);
        QVERIFY(net().isFinished());
        waitFor([] { return false; }, 300);
        QVERIFY(m_results.isEmpty());
    }
};

VANTORA_TEST_MAIN_CORE(TestNetworkManager)
#include "tst_network_manager.moc"
