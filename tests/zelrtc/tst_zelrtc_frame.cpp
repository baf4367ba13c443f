// The frame format: header writers, extension items, the extension parser and the two
// frame recognisers (TCP stream and UDP datagram).

#include "ext_helper.h"
#include "test_support.h"

#include <QtTest>
#include <vector>

using zelrtc::ExtHelper;
using zelrtc::FrameView;

namespace {

QByteArray bytes(const uint8_t *p, uint32_t n)
{
    return QByteArray(reinterpret_cast<const char *>(p), (int)n);
}

QByteArray hex(const char *h)
{
    return QByteArray::fromHex(h);
}

} // namespace

class TestZelrtcFrame : public QObject {
    Q_OBJECT
private slots:
    void encode_data();
    void encode();
    void decodeTable_data();
    void decodeTable();
    void extensionParsing();
    void readers();
    void streamFrames();
};

// Each row builds a frame with the writers and compares the bytes on the wire.
void TestZelrtcFrame::encode_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("expected");
    // magic "$ZEL" = 245a454c
    QTest::newRow("type 0, no parts") << 0 << hex("245a454c00");
    QTest::newRow("type 2 header only") << 1 << hex("245a454c08");
    QTest::newRow("type 70 loses high bits") << 2 << hex("245a454c18");
    QTest::newRow("payload only") << 3 << hex("245a454c0d00000003616263");
    QTest::newRow("ext only, empty item") << 4 << hex("245a454c1a02a200");
    QTest::newRow("full: u8 u16 u32 u64 str + payload")
        << 5
        << hex("245a454c1b1b00000002" "040101" "a1020001" "090402030000"
               "05080000000000000001" "03027331" "0102");
    QTest::newRow("raw bytes item") << 6 << hex("245a454c1e050b03010203");
}

void TestZelrtcFrame::encode()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, expected);
    uint8_t buf[128] = {0};
    uint32_t pos = 0;
    switch (kind) {
    case 0:
        ExtHelper::Header(buf, pos, 0);
        break;
    case 1:
        ExtHelper::Header(buf, pos, 2);
        break;
    case 2:
        ExtHelper::Header(buf, pos, 70);   // 70 & 63 = 6
        break;
    case 3: {
        ExtHelper::WithoutExtHeader(buf, pos, 3, 3);
        const uint8_t p[] = {'a', 'b', 'c'};
        ExtHelper::Write(buf, pos, p, 3);
        break;
    }
    case 4:
        ExtHelper::WithoutPayloadHeader(buf, pos, 6, 2);
        ExtHelper::Write(buf, pos, (uint8_t)162);
        break;
    case 5: {
        ExtHelper::FullHeader(buf, pos, 6, 27, 2);
        ExtHelper::Write(buf, pos, (uint8_t)4, (uint8_t)1);
        ExtHelper::Write(buf, pos, (uint8_t)161, (uint16_t)0x0001);
        ExtHelper::Write(buf, pos, (uint8_t)9, (uint32_t)0x02030000u);
        ExtHelper::Write(buf, pos, (uint8_t)5, (uint64_t)1);
        ExtHelper::Write(buf, pos, (uint8_t)3, std::string("s1"));
        const uint8_t p[] = {1, 2};
        ExtHelper::Write(buf, pos, p, 2);
        break;
    }
    case 6: {
        ExtHelper::WithoutPayloadHeader(buf, pos, 7, 5);
        const uint8_t raw[] = {1, 2, 3};
        ExtHelper::Write(buf, pos, (uint8_t)11, raw, (uint8_t)3);
        break;
    }
    }
    QCOMPARE(bytes(buf, pos), expected);
}

// Datagrams: a frame must fill the datagram exactly, with non-empty announced parts.
void TestZelrtcFrame::decodeTable_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<int>("result");   // 1 complete, -1 illegal
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("extLen");
    QTest::addColumn<int>("payloadLen");
    QTest::newRow("wake-up 5 bytes") << hex("245a454c00") << 1 << 0 << 0 << 0;
    QTest::newRow("short") << hex("245a454c") << -1 << 0 << 0 << 0;
    QTest::newRow("bad magic") << hex("245a454d00") << -1 << 0 << 0 << 0;
    QTest::newRow("payload only") << hex("245a454c0d0000000161") << 1 << 3 << 0 << 1;
    QTest::newRow("one byte too long") << hex("245a454c0d000000016162") << -1 << 0 << 0 << 0;
    QTest::newRow("one byte short") << hex("245a454c0d00000002ff") << -1 << 0 << 0 << 0;
    QTest::newRow("ext flag, length 0") << hex("245a454c0600") << -1 << 0 << 0 << 0;
    QTest::newRow("payload flag, length 0") << hex("245a454c0500000000") << -1 << 0 << 0 << 0;
    QTest::newRow("ext only") << hex("245a454c06020200") << 1 << 1 << 2 << 0;
    QTest::newRow("both") << hex("245a454c070200000001" "0200" "ff") << 1 << 1 << 2 << 1;
    QTest::newRow("both, ext 0") << hex("245a454c070000000001ff") << -1 << 0 << 0 << 0;
}

void TestZelrtcFrame::decodeTable()
{
    QFETCH(QByteArray, datagram);
    QFETCH(int, result);
    FrameView f;
    const auto *d = reinterpret_cast<const uint8_t *>(datagram.constData());
    QCOMPARE((int)ExtHelper::ParseDatagram(d, (uint64_t)datagram.size(), f), result);
    if (result == 1) {
        QFETCH(int, type);
        QFETCH(int, extLen);
        QFETCH(int, payloadLen);
        QCOMPARE((int)f.type, type);
        QCOMPARE((int)f.extLen, extLen);
        QCOMPARE((int)f.payloadLen, payloadLen);
        QCOMPARE(f.ext == nullptr, extLen == 0);
        QCOMPARE(f.payload == nullptr, payloadLen == 0);
    }
}

void TestZelrtcFrame::extensionParsing()
{
    // Two items with the same tag: the first wins.
    {
        const uint8_t ext[] = {3, 1, 'a', 3, 1, 'b', 4, 0};
        ExtHelper::ItemMap items;
        ExtHelper::ParseExtHeader(ext, sizeof(ext), items);
        std::string s;
        QCOMPARE(ExtHelper::Read(&items, 3, s), 0);
        QCOMPARE(s, std::string("a"));
        QVERIFY(items.count(4));
        QVERIFY(items[4].value == nullptr);
    }
    // An item that ends exactly at offset 254 is read; one ending at 255 stops parsing.
    for (int last : {254, 255}) {
        std::vector<uint8_t> ext(255, 0);
        ext[0] = 1;
        ext[1] = 0;   // empty item at 0-1
        const int itemStart = 2;
        const int valueLen = last - itemStart - 2;
        ext[itemStart] = 7;
        ext[itemStart + 1] = (uint8_t)valueLen;
        ExtHelper::ItemMap items;
        ExtHelper::ParseExtHeader(ext.data(), (unsigned)ext.size(), items);
        QVERIFY(items.count(1));
        QCOMPARE((bool)items.count(7), last == 254);
    }
    // An item running past the end of the block ends parsing; earlier ones stay.
    {
        const uint8_t ext[] = {3, 1, 'a', 5, 9, 1};
        ExtHelper::ItemMap items;
        ExtHelper::ParseExtHeader(ext, sizeof(ext), items);
        QCOMPARE((int)items.size(), 1);
    }
}

void TestZelrtcFrame::readers()
{
    uint8_t ext[64];
    uint32_t pos = 0;
    ExtHelper::Write(ext, pos, (uint8_t)1, (uint8_t)7);
    ExtHelper::Write(ext, pos, (uint8_t)2, (uint16_t)0xBEEF);
    ExtHelper::Write(ext, pos, (uint8_t)3, (uint32_t)0xA1B2C3D4u);
    ExtHelper::Write(ext, pos, (uint8_t)4, (uint64_t)0x0102030405060708ull);
    ExtHelper::Write(ext, pos, (uint8_t)5);
    ExtHelper::Write(ext, pos, (uint8_t)6, std::string("id"));
    ExtHelper::ItemMap items;
    ExtHelper::ParseExtHeader(ext, pos, items);

    uint8_t u8 = 0;
    uint16_t u16 = 0;
    uint32_t u32 = 0;
    uint64_t u64 = 0;
    std::string s = "keep";
    QCOMPARE(ExtHelper::Read(&items, 1, u8), 0);
    QCOMPARE(u8, (uint8_t)7);
    QCOMPARE(ExtHelper::Read(&items, 2, u16), 0);
    QCOMPARE(u16, (uint16_t)0xBEEF);
    QCOMPARE(ExtHelper::Read(&items, 3, u32), 0);
    QCOMPARE(u32, 0xA1B2C3D4u);
    QCOMPARE(ExtHelper::Read(&items, 4, u64), 0);
    QCOMPARE(u64, 0x0102030405060708ull);
    // wrong widths, empty items and missing tags give -1 and leave the output alone
    u16 = 1;
    QCOMPARE(ExtHelper::Read(&items, 3, u16), -1);
    QCOMPARE(u16, (uint16_t)1);
    QCOMPARE(ExtHelper::Read(&items, 5, s), -1);
    QCOMPARE(s, std::string("keep"));
    QCOMPARE(ExtHelper::Read(&items, 99, u8), -1);
    QCOMPARE(ExtHelper::Read(nullptr, 1, u8), -1);
    QCOMPARE(ExtHelper::Read(&items, 6, s), 0);
    QCOMPARE(s, std::string("id"));
}

void TestZelrtcFrame::streamFrames()
{
    // On TCP, announced-but-empty parts are accepted and frames wait for their bytes.
    const QByteArray f1 = hex("245a454c070000000000");
    FrameView f;
    QCOMPARE((int)ExtHelper::ParseStreamFrame(reinterpret_cast<const uint8_t *>(f1.data()),
                                              (uint64_t)f1.size(), f),
             1);
    QCOMPARE((int)f.frameSize, 10);
    QVERIFY(!f.ext && !f.payload);
    const QByteArray f2 = hex("245a454c0d00000004616263");
    QCOMPARE((int)ExtHelper::ParseStreamFrame(reinterpret_cast<const uint8_t *>(f2.data()),
                                              (uint64_t)f2.size(), f),
             0);
    QCOMPARE((int)f.frameSize, 13);   // known from the header already
    const QByteArray bad = hex("2458454c00");
    QCOMPARE((int)ExtHelper::ParseStreamFrame(reinterpret_cast<const uint8_t *>(bad.data()),
                                              (uint64_t)bad.size(), f),
             -1);
}

VANTORA_TEST_MAIN_CORE(TestZelrtcFrame)
#include "tst_zelrtc_frame.moc"
