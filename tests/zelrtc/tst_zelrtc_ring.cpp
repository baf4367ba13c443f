// The send ring: placement rules of both modes, hand-out order, skipping, release, and
// one producer and one consumer thread moving ten million units through it.

#include "re_engine.h"
#include "ring_buffer.h"
#include "test_support.h"

#include <QtTest>
#include <atomic>
#include <cstring>
#include <thread>

using zelrtc::RingBuffer;

namespace {

int put(RingBuffer &r, uint32_t len, const char *stream = "s", int kind = 1)
{
    std::vector<uint8_t> payload(len, 0xAB);
    return r.Put(payload.data(), len, nullptr, kind, 0, 0, 0, 0, stream, 0);
}

struct Got {
    struct mbuf *mb = nullptr;
    int kind = -1;
    uint8_t flag = 0;
    uint16_t a = 0, b = 0;
    uint32_t ts = 0;
    char stream[36] = {0};
    char data[24] = {0};
    uint8_t slice = 0;
};

int get(RingBuffer &r, Got &g)
{
    g.mb = nullptr;
    return r.Get(&g.mb, &g.kind, &g.flag, &g.a, &g.b, &g.ts, g.stream, g.data, &g.slice);
}

} // namespace

class TestZelrtcRing : public QObject {
    Q_OBJECT
private slots:
    void contiguousFirstUnitLimit();
    void blockModeFull();
    void handOutAfterReaderStayed();
    void fieldsAndThreeParts();
    void skipAndReset();
    void cacheLevelAndRelease();
    void contiguousWrapsAround();
    void producerConsumer_data();
    void producerConsumer();
};

void TestZelrtcRing::contiguousFirstUnitLimit()
{
    RingBuffer r(1, 1000, 0);
    QCOMPARE(put(r, 760), 1);   // 760 + 240 > 999
    QCOMPARE(put(r, 759), 0);
    QCOMPARE(r.Put(nullptr, 5, nullptr, 1, 0, 0, 0, 0, "s", 0), -1);
    const uint8_t b = 1;
    QCOMPARE(r.Put(&b, 0, nullptr, 1, 0, 0, 0, 0, "s", 0), -1);
}

void TestZelrtcRing::blockModeFull()
{
    RingBuffer r(3, 64, 20);
    QCOMPARE(put(r, 10), 0);
    QCOMPARE(put(r, 10), 0);
    QCOMPARE(put(r, 10), 1);
    uint32_t freeBytes = 77;
    QVERIFY(r.IsFull(&freeBytes, 1));
    Got g;
    QCOMPARE(get(r, g), 1);
    QVERIFY(g.mb);
    // the unit just handed out stays untouched until the next Get: the sender may still
    // be reading it
    QCOMPARE(put(r, 10), 1);
    QCOMPARE(get(r, g), 0);
    QCOMPARE(put(r, 10), 0);
    // written blocks had 54 spare bytes, above the threshold: shrunk to fit
    QCOMPARE(r.TotalBytes(), 3u * 136 + 3 * 10);
}

void TestZelrtcRing::handOutAfterReaderStayed()
{
    for (uint32_t blocks : {1u, 4u}) {
        RingBuffer r(blocks, 4096, 1024);
        QCOMPARE(put(r, 8), 0);
        Got g;
        QCOMPARE(get(r, g), 0);   // the only unit: handed out, reader stays
        QVERIFY(g.mb);
        QCOMPARE(r.GetPendingLength(), (uint64_t)0);
        QVERIFY(!r.IsReadPending());
        QCOMPARE(put(r, 16), 0);
        QVERIFY(r.IsReadPending());
        QCOMPARE(get(r, g), 1);   // moves on, hands out nothing
        QVERIFY(!g.mb);
        QCOMPARE(get(r, g), 0);
        QVERIFY(g.mb);
        QCOMPARE(mbuf_get_left(g.mb), (size_t)16);
    }
}

void TestZelrtcRing::fieldsAndThreeParts()
{
    RingBuffer r(1, 8192, 0);
    const std::string longId(40, 'x');
    const uint8_t mainPart[] = {4, 5, 6};
    const uint8_t first[] = {1, 2, 3};
    const uint8_t third[] = {7};
    QCOMPARE(r.PutEx(mainPart, 3, nullptr, 2, 0, first, 3, third, 1, 90000, longId.c_str(), 3), 0);
    QCOMPARE(r.PutEx(nullptr, 0, nullptr, 2, 0, nullptr, 0, nullptr, 0, 0, "s", 0), -1);
    const uint8_t d[] = {9, 9};
    QCOMPARE(r.Put(d, 2, "channel", 5, 3, 0, 0, 0, nullptr, 0), 0);
    Got g;
    get(r, g);
    QVERIFY(g.mb);
    QCOMPARE(QByteArray((const char *)g.mb->buf, (int)g.mb->end), QByteArray("\x01\x02\x03\x04\x05\x06\x07", 7));
    QCOMPARE(g.kind, 2);
    QCOMPARE((int)g.a, 3);
    QCOMPARE((int)g.b, 1);
    QCOMPARE(g.ts, 90000u);
    QCOMPARE((int)g.slice, 3);
    QCOMPARE(std::string(g.stream), std::string(35, 'x'));
    get(r, g);   // the first Get moved on to the data unit
    QVERIFY(g.mb);
    QCOMPARE(g.kind, 5);
    QCOMPARE((int)g.flag, 3);
    QCOMPARE(std::string(g.data), std::string("channel"));
    QCOMPARE(std::string(g.stream), std::string());
}

void TestZelrtcRing::skipAndReset()
{
    for (uint32_t blocks : {1u, 8u}) {
        RingBuffer r(blocks, 8192, 1024);
        put(r, 10, "a");
        put(r, 10, "b");
        const uint8_t d = 1;
        r.Put(&d, 1, "dc", 5, 0, 0, 0, 0, nullptr, 0);
        put(r, 10, "a");   // the newest is skipped too
        r.Skip("a");
        std::vector<std::string> seen;
        Got g;
        for (int i = 0; i < 8; ++i) {
            get(r, g);
            if (g.mb)
                seen.push_back(g.kind == 5 ? std::string("data") : std::string(g.stream));
        }
        QCOMPARE(seen, (std::vector<std::string>{"b", "data"}));

        put(r, 10, "c");
        put(r, 10, "d");
        r.Reset();
        QVERIFY(!r.IsReadPending());
        get(r, g);
        QVERIFY(!g.mb);
        r.Skip([](int kind, void *) { return kind == 1; }, nullptr);
    }
}

void TestZelrtcRing::cacheLevelAndRelease()
{
    RingBuffer r(1, 10000, 0);
    QCOMPARE(r.CurrentCacheLevel(), 0.0f);
    put(r, 880);   // one unit of 1000 bytes with its header
    QCOMPARE(r.CurrentCacheLevel(), 0.1f);
    Got g;
    put(r, 880);
    QCOMPARE(r.CurrentCacheLevel(), 0.2f);
    get(r, g);
    QCOMPARE(r.CurrentCacheLevel(), 0.1f);   // counted from the reader, now at the second
    get(r, g);
    QCOMPARE(r.CurrentCacheLevel(), 0.0f);   // everything handed out
    r.Release();
    QCOMPARE(r.Allocated(), 0u);
    QCOMPARE(r.TotalBytes(), 0u);
    QCOMPARE(put(r, 20), 0);
    QCOMPARE(r.Allocated(), 1u);

    RingBuffer b(4, 100, 1000);
    put(b, 10);
    put(b, 10);
    QCOMPARE(b.CurrentCacheLevel(), 0.5f);
    b.Release();
    QCOMPARE(put(b, 10), 0);
}

void TestZelrtcRing::contiguousWrapsAround()
{
    // Fill, drain part, and keep going: the writer wraps to the start and the reader
    // follows it there, units staying in order.
    RingBuffer r(1, 2000, 0);
    uint32_t next = 0, expect = 0;
    Got g;
    for (int round = 0; round < 200; ++round) {
        while (true) {
            uint32_t v = next;
            const int rc = r.Put(reinterpret_cast<uint8_t *>(&v), sizeof(v), nullptr, 1, 0, 0,
                                 0, 0, "s", 0);
            if (rc == 1)
                break;
            QCOMPARE(rc, 0);
            ++next;
        }
        for (int i = 0; i < 3; ++i) {
            get(r, g);
            if (!g.mb)
                get(r, g);
            if (g.mb) {
                uint32_t v;
                memcpy(&v, g.mb->buf, sizeof(v));
                QCOMPARE(v, expect);
                ++expect;
            }
        }
    }
    QVERIFY(expect > 500);
}

void TestZelrtcRing::producerConsumer_data()
{
    QTest::addColumn<uint32_t>("blocks");
    QTest::addColumn<uint32_t>("size");
    QTest::newRow("contiguous") << 1u << 65536u;
    QTest::newRow("blocks") << 100u << 64u;
}

void TestZelrtcRing::producerConsumer()
{
    QFETCH(uint32_t, blocks);
    QFETCH(uint32_t, size);
    constexpr uint64_t kUnits = 10000000;
    RingBuffer r(blocks, size, 1024);
    std::atomic<bool> failed{false};
    uint64_t received = 0;
    std::thread consumer([&] {
        uint64_t expect = 0;
        Got g;
        while (expect < kUnits && !failed) {
            if (!r.IsReadPending() && r.GetPendingLength() == 0) {
                std::this_thread::yield();
                continue;
            }
            get(r, g);
            if (!g.mb)
                continue;
            uint64_t v;
            if (mbuf_get_left(g.mb) != sizeof(v)) {
                failed = true;
                break;
            }
            // read the payload a little later, as a sender would while the producer goes on
            for (volatile int k = 0; k < 16; k = k + 1) {
            }
            memcpy(&v, g.mb->buf, sizeof(v));
            if (v != expect) {
                failed = true;
                break;
            }
            g.mb->pos = g.mb->end;
            ++expect;
        }
        received = expect;
    });
    for (uint64_t i = 0; i < kUnits && !failed; ++i) {
        uint64_t v = i;
        int rc;
        while ((rc = r.Put(reinterpret_cast<uint8_t *>(&v), sizeof(v), nullptr, 1, 0, 0, 0,
                           (uint32_t)i, "s", 0)) == 1 &&
               !failed)
            std::this_thread::yield();
        if (rc != 0)
            failed = true;
    }
    consumer.join();
    QVERIFY(!failed);
    QCOMPARE(received, kUnits);
}

VANTORA_TEST_MAIN_CORE(TestZelrtcRing)
#include "tst_zelrtc_ring.moc"
