// The DNS cache and the BGP address mapping, alone and as the TCP client uses them,
// with names resolved on this machine and by a fake resolver.

#include "dns_cache.h"
#include "ip_mapping.h"
#include "re_engine.h"
#include "tcp_client.h"
#include "test_support.h"
#include "zelrtc.h"
#include "zelrtc_config.h"
#include "zelrtc_test_util.h"

#include <QtTest>
#include <map>

using namespace zelrtc;

namespace {

std::map<std::string, std::string> g_fakeNames;
bool fakeResolver(const std::string &host, std::string &address)
{
    auto it = g_fakeNames.find(host);
    if (it == g_fakeNames.end())
        return false;
    address = it->second;
    return true;
}

struct Probe : TcpClient {
    struct L : ConnectionImpl {
        std::vector<int> reasons;
        bool OnReconnectThreshold(int r) override
        {
            reasons.push_back(r);
            return true;
        }
    };
    Probe(L *l, const std::string &host, bool mapping)
        : TcpClient(l, host, 9, 5000, 1024), m_mapping(mapping)
    {
    }
    bool UseIpMapping() const override { return m_mapping; }
    void OnTcpConnectionEstablished() override {}
    void OnTcpConnectionClosed() override {}
    int OnTcpSendHeartbeat(uint64_t) override { return 0; }
    void OnTcpConnectionTimeout() override {}
    int OnTcpConnectionPacketReceived(uint16_t, const uint8_t *, uint64_t, const uint8_t *,
                                      uint64_t) override
    {
        return 0;
    }
    bool m_mapping;
};

struct Walk {
    std::vector<std::string> names;
    std::vector<int> last;
};

void walker(const char *domain, const char *ip, int isLast, void *user)
{
    auto *w = static_cast<Walk *>(user);
    w->names.push_back(std::string(domain) + "=" + ip);
    w->last.push_back(isLast);
}

} // namespace

class TestZelrtcDns : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        DnsCache::Instance()->ClearForTest();
        IpMapping::Instance()->ClearForTest();
        Config::Instance()->ResetForTest();
        TcpClient::SetResolver(nullptr);
    }
    void cacheRules();
    void mappingRules();
    void clientUsesCacheAfterSystemLookup();
    void clientWithFakeResolverAndMapping();
};

void TestZelrtcDns::cacheRules()
{
    Walk empty;
    ZELRTC_IterateDNSCache(walker, &empty);
    QVERIFY(empty.names.empty());

    ZELRTC_CacheDomainResolution("relay.example", "10.0.0.1");
    ZELRTC_CacheDomainResolution("relay.example", "10.0.0.2");   // the second wins
    ZELRTC_CacheDomainResolution("b.example", "");               // ignored
    ZELRTC_CacheDomainResolution(nullptr, "1.1.1.1");
    ZELRTC_CacheDomainResolution("a.example", "10.0.0.2");
    std::string ip;
    QVERIFY(DnsCache::Instance()->Verify("relay.example", ip));
    QCOMPARE(ip, std::string("10.0.0.2"));
    QVERIFY(!DnsCache::Instance()->Verify("b.example", ip));

    std::string name;
    QVERIFY(DnsCache::Instance()->Reverse("relay.example", name));
    QCOMPARE(name, std::string("relay.example"));
    QVERIFY(DnsCache::Instance()->Reverse("10.0.0.2", name));
    QCOMPARE(name, std::string("a.example"));   // first in name order
    QVERIFY(!DnsCache::Instance()->Reverse("10.9.9.9", name));

    Walk w;
    ZELRTC_IterateDNSCache(walker, &w);
    QCOMPARE(w.names, (std::vector<std::string>{"a.example=10.0.0.2", "relay.example=10.0.0.2"}));
    QCOMPARE(w.last, (std::vector<int>{0, 1}));
    ZELRTC_IterateDNSCache(nullptr, &w);
}

void TestZelrtcDns::mappingRules()
{
    ZELRTC_CacheBgpMapping("8.8.0.1", "1.0.0.1", nullptr, "3.0.0.1");
    IpMapping *m = IpMapping::Instance();
    QCOMPARE(m->Get("8.8.0.1", 1), std::string("1.0.0.1"));
    QCOMPARE(m->Get("8.8.0.1", 2), std::string());
    QCOMPARE(m->Get("8.8.0.1", 3), std::string("3.0.0.1"));
    QCOMPARE(m->Get("8.8.0.1", 127), std::string("8.8.0.1"));
    QCOMPARE(m->Get("9.9.9.9", 1), std::string());
    ZELRTC_CacheBgpMapping(nullptr, "1.1.1.1", "", "");   // no BGP address: nothing
    QCOMPARE(m->Get("", 1), std::string());
}

void TestZelrtcDns::clientUsesCacheAfterSystemLookup()
{
    zelrtc_test::LogCapture log;
    Probe::L l;
    // localhost resolves on this machine; the cached address then overrides it
    ZELRTC_CacheDomainResolution("localhost", "127.0.0.9");
    Probe cached(&l, "localhost", false);
    QCOMPARE(cached.GetServerIp(), std::string("127.0.0.9"));
    QVERIFY(log.contains("TcpClient: [0] localhost resolves to 127.0.0.1"));

    // an address literal is never looked up in the cache
    ZELRTC_CacheDomainResolution("127.0.0.1", "127.0.0.5");
    Probe literal(&l, "127.0.0.1", false);
    QCOMPARE(literal.GetServerIp(), std::string("127.0.0.1"));

    // a cached name the system cannot resolve still fails the endpoint
    ZELRTC_CacheDomainResolution("relay.invalid", "127.0.0.7");
    Probe failing(&l, "127.0.0.1", false);
    QCOMPARE(failing.SetEndpoint("relay.invalid", 9, false, true, 0), -1);
    QVERIFY(log.contains("TcpClient: [0] Domain resolution failed: relay.invalid"));
    QCOMPARE(l.reasons, (std::vector<int>{6}));
}

void TestZelrtcDns::clientWithFakeResolverAndMapping()
{
    zelrtc_test::LogCapture log;
    TcpClient::SetResolver(fakeResolver);
    g_fakeNames = {{"relay.test", "203.0.113.10"}, {"127.0.0.1", "127.0.0.1"}};
    ZELRTC_CacheBgpMapping("203.0.113.10", "127.0.0.1", "", "");
    Config::Instance()->SetNetworkOperator(1);
    Probe::L l;
    Probe p(&l, "127.0.0.1", true);
    QVERIFY(zelrtc_test::runLoop(
        [&] { p.SetEndpoint("relay.test", 9, false, true, 0); }, [] { return true; }));
    QCOMPARE(p.GetServerIp(), std::string("127.0.0.1"));
    QVERIFY(log.contains("relay.test resolves to 203.0.113.10"));
    QVERIFY(log.contains("203.0.113.10 mapping to 127.0.0.1"));

    // operator 2 has no carrier address: the BGP address stays
    Config::Instance()->SetNetworkOperator(2);
    Probe q(&l, "127.0.0.1", true);
    zelrtc_test::runLoop([&] { q.SetEndpoint("relay.test", 9, false, true, 0); },
                         [] { return true; });
    QCOMPARE(q.GetServerIp(), std::string("203.0.113.10"));

    // mapping off for the client and in the configuration: no mapping
    Config::Instance()->SetNetworkOperator(1);
    Probe r(&l, "127.0.0.1", false);
    zelrtc_test::runLoop([&] { r.SetEndpoint("relay.test", 9, false, true, 0); },
                         [] { return true; });
    QCOMPARE(r.GetServerIp(), std::string("203.0.113.10"));
    Config::Instance()->SetProperty(55, "1");
    Probe s(&l, "127.0.0.1", false);
    zelrtc_test::runLoop([&] { s.SetEndpoint("relay.test", 9, false, true, 0); },
                         [] { return true; });
    QCOMPARE(s.GetServerIp(), std::string("127.0.0.1"));
    TcpClient::SetResolver(nullptr);
}

VANTORA_TEST_MAIN_CORE(TestZelrtcDns)
#include "tst_zelrtc_dns.moc"
