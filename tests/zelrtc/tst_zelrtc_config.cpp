// The transport configuration through its property ids.

#include "re_engine.h"
#include "test_support.h"
#include "zelrtc.h"
#include "zelrtc_config.h"

#include <QtTest>

using zelrtc::Config;

class TestZelrtcConfig : public QObject {
    Q_OBJECT
private slots:
    void init() { Config::Instance()->ResetForTest(); }
    void refusedInput();
    void numbers_data();
    void numbers();
    void sizesAndSwitches();
    void textProperties();
    void relayList();
    void bandwidth();
    void hooks();
};

void TestZelrtcConfig::refusedInput()
{
    QCOMPARE(ZELRTC_SetProperties(57, "1"), -1);
    QCOMPARE(ZELRTC_SetProperties(13, nullptr), -1);
    QCOMPARE(ZELRTC_SetProperties(13, ""), -1);
    QCOMPARE(Config::Instance()->GetSendQueueSize(), 100);
}

// id, text, expected result, then the getter's value
void TestZelrtcConfig::numbers_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("result");
    QTest::addColumn<qlonglong>("value");
    QTest::newRow("13 zero keeps 100") << 13 << "0" << -1 << 100LL;
    QTest::newRow("13 set") << 13 << "  7abc" << 0 << 7LL;
    QTest::newRow("25 zero stored, -1") << 25 << "0" << -1 << 0LL;
    QTest::newRow("50 zero stored, -1") << 50 << "0" << -1 << 0LL;
    QTest::newRow("24 seconds") << 24 << "2" << 0 << 2000LL;
    QTest::newRow("51 seconds") << 51 << "3" << 0 << 3000LL;
    QTest::newRow("41 out of range ignored") << 41 << "200" << 0 << 127LL;
    QTest::newRow("41 set") << 41 << "2" << 0 << 2LL;
    QTest::newRow("5 above 2") << 5 << "3" << -1 << 0LL;
    QTest::newRow("5 set") << 5 << "2" << 0 << 2LL;
    QTest::newRow("9 negative") << 9 << "-5" << -1 << 6000LL;
    QTest::newRow("38 sample size") << 38 << "100" << 0 << 100LL;
}

static qlonglong numberOf(int id)
{
    Config *c = Config::Instance();
    switch (id) {
    case 5: return c->GetP2pNetworkMode();
    case 9: return (qlonglong)c->GetRtcOpenTimeout();
    case 13: return c->GetSendQueueSize();
    case 24: return c->GetRtpFeedbackInterval();
    case 25: return c->GetRtpNackInterval();
    case 38: return c->GetCollisionSampleSize();
    case 41: return c->GetNetworkOperator();
    case 50: return c->GetExplicitBandwidth();
    case 51: return (qlonglong)c->GetNoReadableDataDurationThreshold();
    }
    return -999;
}

void TestZelrtcConfig::numbers()
{
    QFETCH(int, id);
    QFETCH(QString, text);
    QFETCH(int, result);
    QFETCH(qlonglong, value);
    QCOMPARE(ZELRTC_SetProperties((unsigned)id, text.toUtf8().constData()), result);
    QCOMPARE(numberOf(id), value);
}

void TestZelrtcConfig::sizesAndSwitches()
{
    Config *c = Config::Instance();
    QCOMPARE(c->GetTcpRecvBufferSize(), 262144);
    QCOMPARE(ZELRTC_SetProperties(16, "64"), 0);
    QCOMPARE(c->GetTcpRecvBufferSize(), 65536);
    QCOMPARE(ZELRTC_SetProperties(16, "2097152"), -1);   // would overflow
    QCOMPARE(ZELRTC_SetProperties(16, "0"), -1);
    QCOMPARE(ZELRTC_SetProperties(38, "100"), 0);
    QCOMPARE(c->GetCollisionThreshold(), 646);
    QCOMPARE(ZELRTC_SetProperties(39, "700"), -1);
    QCOMPARE(ZELRTC_SetProperties(39, "600"), 0);
    QVERIFY(c->PreferredUdpTransport());
    QCOMPARE(ZELRTC_SetProperties(53, "0"), 0);
    QVERIFY(!c->PreferredUdpTransport());
    QCOMPARE(ZELRTC_SetProperties(55, "1"), 0);
    QVERIFY(c->EnableUseIspIpMapping());
    QCOMPARE(ZELRTC_SetProperties(36, "9"), 0);
    QCOMPARE(c->GetAutoTransportRule(), 2u);
    QCOMPARE(ZELRTC_SetProperties(36, "-1"), -1);
}

void TestZelrtcConfig::textProperties()
{
    Config *c = Config::Instance();
    QCOMPARE(ZELRTC_SetProperties(0, "user-1"), 0);
    QCOMPARE(std::string(c->GetUserId()), std::string("user-1"));
    QCOMPARE(ZELRTC_SetProperties(1, ""), 0);   // empty name selects info
    QCOMPARE(c->GetLogLevel(), 3);
    QCOMPARE(ZELRTC_SetProperties(1, "OFF"), 0);
    QCOMPARE(c->GetLogLevel(), -1);
    QCOMPARE(dbg_get_level(), -1);
    QCOMPARE(ZELRTC_SetProperties(1, "warn"), 0);
    QCOMPARE(c->GetLogLevel(), 2);
    QCOMPARE(ZELRTC_SetProperties(1, "nonsense"), 0);
    QCOMPARE(c->GetLogLevel(), 3);
    QCOMPARE(ZELRTC_SetProperties(2, "/var/log/x"), 0);
    QCOMPARE(c->GetLogPath(), std::string("/var/log/x/zelrtc"));
    QCOMPARE(ZELRTC_SetProperties(2, "/var/log/x/"), 0);
    QCOMPARE(c->GetLogPath(), std::string("/var/log/x/zelrtc"));
    QCOMPARE(ZELRTC_SetProperties(6, "secret"), 0);
    QCOMPARE(ZELRTC_SetProperties(7, "-2"), -1);
    QCOMPARE(ZELRTC_SetProperties(7, "3"), 0);
    QCOMPARE(c->GetRelayAccessKeyIndex(), 3u);
    QCOMPARE(c->SetNatTraversalServer("1.2.3.4:3478"), 0);
    QCOMPARE(c->GetNatTraversalIP(), std::string("1.2.3.4"));
    QCOMPARE((int)c->GetNatTraversalPort(), 3478);
    QCOMPARE(c->SetNatTraversalServer("nocolon"), -1);
    QCOMPARE(c->SetNetworkOperator(0), -1);
    QCOMPARE(c->SetNetworkOperator(3), 0);
}

void TestZelrtcConfig::relayList()
{
    Config *c = Config::Instance();
    QCOMPARE(ZELRTC_SetProperties(4, "a:1,a:1,b"), 0);
    QCOMPARE(c->GetRelayList().size(), (size_t)1);
    QCOMPARE(c->GetRelayList()[0].host, std::string("a"));
    QCOMPARE((int)c->GetRelayList()[0].network, 1);
    QVERIFY(c->AssignedRelayServer());
    QCOMPARE(ZELRTC_SetProperties(4, "x:10:10,y:5:2"), 0);
    QCOMPARE((int)c->GetRelayList()[0].network, 4);
    QCOMPARE((int)c->GetRelayList()[1].network, 2);
    QCOMPARE(ZELRTC_SetProperties(4, "nothing"), -1);
    QVERIFY(c->GetRelayList().empty());
}

void TestZelrtcConfig::bandwidth()
{
    Config *c = Config::Instance();
    QCOMPARE(ZELRTC_SetProperties(30, "500,300"), -1);
    QCOMPARE(ZELRTC_SetProperties(30, "100,8000,0"), 0);
    QCOMPARE(c->GetMinBandwidth(), 100);
    QCOMPARE(c->GetMaxBandwidth(), 8000);
    QCOMPARE(c->GetBaselineBandwidth(), 2500);
    QCOMPARE(ZELRTC_SetProperties(30, "200,900,400"), 0);
    QCOMPARE(c->GetBaselineBandwidth(), 400);
    QCOMPARE(ZELRTC_SetProperties(30, "200"), -1);
    QCOMPARE(ZELRTC_SetProperties(30, ",5"), -1);
}

namespace {
int g_natEvents = 0;
int g_features = 0;
std::string g_queued;
bool g_running = false;
}

void TestZelrtcConfig::hooks()
{
    zelrtc::ConfigEngineHooks h;
    h.engineRunning = [] { return g_running; };
    h.queueRelayList = [](const std::string &t) { g_queued = t; };
    h.natTypeEvent = [](uint32_t) { ++g_natEvents; };
    h.featureChanged = [] { ++g_features; };
    Config *c = Config::Instance();
    c->SetEngineHooks(h);
    g_running = true;
    QCOMPARE(ZELRTC_SetProperties(4, ""), 0);   // queued while the engine runs
    QCOMPARE(ZELRTC_SetProperties(4, "r:1"), 0);
    QCOMPARE(g_queued, std::string("r:1"));
    QVERIFY(c->GetRelayList().empty());
    g_running = false;
    c->SetNatType(5);   // blocked: stored, no event
    c->SetNatType(3);
    c->SetNatType(3);
    QCOMPARE(g_natEvents, 1);
    QCOMPARE(ZELRTC_SetProperties(54, "{\"a\":1}"), 0);
    QCOMPARE(ZELRTC_SetProperties(54, "{\"a\":1}"), 0);
    QCOMPARE(g_features, 1);
    c->SetEngineHooks(zelrtc::ConfigEngineHooks());
}

VANTORA_TEST_MAIN_CORE(TestZelrtcConfig)
#include "tst_zelrtc_config.moc"
