// Payload encryption, text helpers, the thread, lock and state machine helpers.

#include "mutex.h"
#include "payload_crypto.h"
#include "string_helper.h"
#include "test_support.h"
#include "thread.h"
#include "zelrtc_config.h"
#include "zelrtc_fsm.h"
#include "zelrtc_test_util.h"

#include <QtTest>
#include <atomic>
#include <thread>

using namespace zelrtc;

namespace {

std::vector<int> g_events;
Fsm g_fsm;
void stateB(unsigned e, void *) { g_events.push_back(100 + (int)e); }
void stateC(unsigned e, void *) { g_events.push_back(200 + (int)e); }
void stateFinal(unsigned, void *) { g_events.push_back(-1); }
void stateA(unsigned e, void *)
{
    g_events.push_back((int)e);
    ZelrtcFsm::Change(&g_fsm, stateB);
    ZelrtcFsm::Change(&g_fsm, stateC);   // the later change wins
}

} // namespace

class TestZelrtcUtil : public QObject {
    Q_OBJECT
private slots:
    void fnv1a();
    void encryptionRoundTrip();
    void shortPayloadTravelsInClear();
    void sessionKeysUseConfiguredConstant();
    void split();
    void replace();
    void parseUrl();
    void stateMachine();
    void threadAndMutex();
};

void TestZelrtcUtil::fnv1a()
{
    QCOMPARE(fnv1a_hash(reinterpret_cast<const uint8_t *>("abc"), 3), 440920331u);
    QCOMPARE(fnv1a_hash(nullptr, 0), 2166136261u);
    // bytes of 128 and above are taken as signed: not the textbook hash
    const uint8_t high[] = {0xE4};
    uint32_t textbook = (2166136261u ^ 0xE4u) * 16777619u;
    QVERIFY(fnv1a_hash(high, 1) != textbook);
    QCOMPARE(fnv1a_hash(high, 1), (2166136261u ^ 0xFFFFFFE4u) * 16777619u);
}

void TestZelrtcUtil::encryptionRoundTrip()
{
    uint32_t key[4];
    MakePeerSessionKey("alice", "bob", key);
    std::vector<uint8_t> packet(12, 0x80);
    for (int i = 0; i < 1188; ++i)
        packet.push_back((uint8_t)(i * 7 + 1));
    packet.back() = 0x42;   // no trailing zero byte
    const std::vector<uint8_t> enc = EncryptRtpPacket(packet.data(), packet.size(), key);
    QVERIFY(std::equal(packet.begin(), packet.begin() + 12, enc.begin()));   // header readable
    QVERIFY(enc != packet);
    QVERIFY(enc.size() <= packet.size());
    const std::vector<uint8_t> dec = DecryptRtpPacket(enc.data(), enc.size(), key);
    QCOMPARE(dec, packet);

    // a 6-byte payload is two words; the receiver's zero fill restores dropped bytes
    std::vector<uint8_t> six(12, 0x80);
    for (uint8_t b : {1, 2, 3, 4, 5, 6})
        six.push_back(b);
    const std::vector<uint8_t> enc6 = EncryptRtpPacket(six.data(), six.size(), key);
    QVERIFY(enc6.size() <= 12 + 8);
    QCOMPARE(DecryptRtpPacket(enc6.data(), enc6.size(), key), six);

    // the other end builds the same key with the ids in the same order
    uint32_t other[4];
    MakePeerSessionKey("alice", "bob", other);
    QVERIFY(std::equal(key, key + 4, other));
}

void TestZelrtcUtil::shortPayloadTravelsInClear()
{
    uint32_t key[4];
    MakeLiveSessionKey("session", 443, key);
    for (int n = 1; n <= 4; ++n) {
        std::vector<uint8_t> packet(12, 0x80);
        for (int i = 0; i < n; ++i)
            packet.push_back((uint8_t)(0x10 + i));
        QCOMPARE(EncryptRtpPacket(packet.data(), packet.size(), key), packet);
    }
    // a header alone, and trailing zero bytes of the payload are not carried
    std::vector<uint8_t> header(12, 0x80);
    QCOMPARE(EncryptRtpPacket(header.data(), header.size(), key), header);
    std::vector<uint8_t> zeros(12, 0x80);
    zeros.push_back(7);
    zeros.push_back(0);
    QCOMPARE(EncryptRtpPacket(zeros.data(), zeros.size(), key).size(), (size_t)13);
    QCOMPARE(bytes_to_blocks(nullptr, 0).size(), (size_t)0);
}

void TestZelrtcUtil::sessionKeysUseConfiguredConstant()
{
    uint32_t a[4], b[4];
    MakeLiveSessionKey("s", 1, a);
    Config::Instance()->SetMediaKeyConstant(1, 2);
    MakeLiveSessionKey("s", 1, b);
    Config::Instance()->ResetForTest();
    QCOMPARE(b[0], 1u);
    QCOMPARE(b[1], 2u);
    QVERIFY(a[0] != 1u);
    QCOMPARE(a[2], b[2]);
    QCOMPARE(a[3], 1u);
}

void TestZelrtcUtil::split()
{
    const struct {
        const char *text, *sep;
        std::vector<std::string> pieces;
    } rows[] = {
        {",,a,,b,", ",", {"a", "b"}},
        {",,,", ",", {}},
        {"a::b", "::", {"a", "b"}},
        {"", ",", {}},
        {"abc", "", {}},
        {"one", ",", {"one"}},
    };
    for (const auto &r : rows)
        QCOMPARE(String::Split(r.text, r.sep), r.pieces);
}

void TestZelrtcUtil::replace()
{
    std::string t = "a-b-c";
    String::Replace(t, "-", "--");
    QCOMPARE(t, std::string("a--b--c"));   // replacements are not searched again
    String::Replace(t, "", "x");
    QCOMPARE(t, std::string("a--b--c"));
    std::string e;
    String::Replace(e, "a", "b");
    QVERIFY(e.empty());
}

void TestZelrtcUtil::parseUrl()
{
    URLInfo info;
    QCOMPARE(String::ParseURL("zrtc://u:p@h:9/live/cam?k=1&k=2&m", info, "://"), 0);
    QCOMPARE(info.user, std::string("u"));
    QCOMPARE(info.password, std::string("p"));
    QCOMPARE(info.host, std::string("h"));
    QCOMPARE(info.port, std::string("9"));
    QCOMPARE(info.path, std::string("/live/cam"));
    QCOMPARE(info.parameters.size(), (size_t)1);
    QCOMPARE(info.parameters["k"], std::string("1"));

    URLInfo plain;
    QCOMPARE(String::ParseURL("zrtc://host", plain, "://"), 0);
    QCOMPARE(plain.host, std::string("host"));
    QCOMPARE(plain.port, std::string("0"));
    QVERIFY(plain.path.empty());
    QVERIFY(plain.parameters.empty());

    URLInfo none;
    QCOMPARE(String::ParseURL("host:1", none, "://"), -1);
    QCOMPARE(String::ParseURL("", none, "://"), -1);
    QCOMPARE(String::ParseURL("host:1", none, ""), 0);
    QCOMPARE(none.port, std::string("1"));
}

void TestZelrtcUtil::stateMachine()
{
    g_events.clear();
    ZelrtcFsm::Initialize(&g_fsm, stateA, stateFinal, nullptr);
    QCOMPARE(ZelrtcFsm::Transit(&g_fsm, 1), 0);
    QVERIFY(ZelrtcFsm::GetCurrent(&g_fsm) == stateC);
    QVERIFY(ZelrtcFsm::GetNext(&g_fsm) == nullptr);
    ZelrtcFsm::Change(&g_fsm, stateFinal);   // from outside: after the next event
    QCOMPARE(ZelrtcFsm::Transit(&g_fsm, 2), 0);
    QCOMPARE(ZelrtcFsm::Transit(&g_fsm, 3), -1);   // the final state refuses events
    QCOMPARE(g_events, (std::vector<int>{1, 202}));
    ZelrtcFsm::Dispose(&g_fsm);
    QCOMPARE(ZelrtcFsm::Transit(&g_fsm, 4), -1);
    QCOMPARE(ZelrtcFsm::Transit(nullptr, 4), -1);
    QVERIFY(ZelrtcFsm::GetCurrent(nullptr) == nullptr);
}

void TestZelrtcUtil::threadAndMutex()
{
    Thread unnamed("", 0);
    QCOMPARE(std::string(unnamed.GetName()), std::string("ZELRTC_THREAD_DEF"));

    // a callback that returns false ends the thread after one call; the flag stays set
    std::atomic<int> calls{0};
    Thread t("engineLoop", 0);
    auto once = [](void *u) {
        ++*static_cast<std::atomic<int> *>(u);
        return false;
    };
    QCOMPARE(t.Start(+once, &calls, false, 0), 1);
    QCOMPARE(t.Start(+once, &calls, false, 0), 0);   // already running
    QTRY_COMPARE(calls.load(), 1);
    QVERIFY(t.IsRunning());
    t.Stop();
    QVERIFY(!t.IsRunning());

    // a refused priority raise is a warning; the thread still runs
    {
        zelrtc_test::LogCapture log;
        std::atomic<int> runs{0};
        Thread high("high", 0);
        QCOMPARE(high.Start(+once, &runs, true, 0), 1);
        QTRY_COMPARE(runs.load(), 1);
        high.Stop();
    }
    // a failed creation gives 0 and leaves nothing running
    Thread::FailNextStart(true);
    Thread failing("fail", 0);
    QCOMPARE(failing.Start(+once, &calls, false, 0), 0);
    QVERIFY(!failing.IsRunning());

    Mutex m;
    m.enter();
    m.enter();
    m.leave();
    m.leave();
    std::atomic<bool> taken{false};
    std::thread other([&] {
        m.enter();
        taken = true;
        m.leave();
    });
    other.join();
    QVERIFY(taken);
}

VANTORA_TEST_MAIN_CORE(TestZelrtcUtil)
#include "tst_zelrtc_util.moc"
