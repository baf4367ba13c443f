// The RTP layer: header parsing, the payload packers and unpackers, the reorder queue
// and the receive chain.

#include "rtp-demuxer.h"
#include "rtp-packet.h"
#include "rtp-payload.h"
#include "rtp-profile.h"
#include "rtp-queue.h"
#include "rtp_test_util.h"
#include "test_support.h"
#include "zelrtc_test_util.h"

#include <QtTest>

using namespace rtp_test;

namespace {

std::vector<Bytes> pack(const char *name, int pt, const Bytes &data, int tailBytes = 0,
                        int *result = nullptr, int size = 1200)
{
    rtp_packet_setsize(size);
    Collector c;
    rtp_payload_t h = c.handler();
    rtp_payload *enc = rtp_payload_encode_create(pt, name, 100, 0xabcdef01, &h, &c);
    if (!enc)
        return {};
    const int r = rtp_payload_encode_input(enc, data.data(), (int)data.size(), tailBytes, 9000);
    if (result)
        *result = r;
    rtp_payload_encode_destroy(enc);
    rtp_packet_setsize(1434);
    return c.packets;
}

bool marker(const Bytes &p) { return (p[1] & 0x80) != 0; }

// Receive-chain packets come back through this free callback.
struct FreeCount {
    int freed = 0;
    static void onFree(void *p, rtp_packet_t *pkt)
    {
        ++static_cast<FreeCount *>(p)->freed;
        delete pkt;
    }
};

rtp_packet_t *qpkt(uint16_t seq, uint32_t ts = 0)
{
    auto *p = new rtp_packet_t();
    p->version = 2;
    p->seq = seq;
    p->timestamp = ts;
    return p;
}

std::vector<uint16_t> drain(rtp_queue *q)
{
    std::vector<uint16_t> out;
    while (rtp_packet_t *p = rtp_queue_read(q)) {
        out.push_back(p->seq);
        delete p;
    }
    return out;
}

} // namespace

class TestZelrtcRtp : public QObject {
    Q_OBJECT
private slots:
    void headerParsing_data();
    void headerParsing();
    void headerSerialisation();
    void h264Packing_data();
    void h264Packing();
    void annexBSplit();
    void h265Packing();
    void aacAndG711Packing();
    void packerAllocFailure();
    void unpacking_data();
    void unpacking();
    void roundTrips();
    void assemblyLimit();
    void payloadChoice();
    void queueWrapAndOrder();
    void queueLateSideListDuplicates();
    void queueJitterWaitAndDropout();
    void queueMissingAndStats();
    void chainKeyFrameSearch();
    void chainInputLimits();
    void profilesAndClocks();
};

void TestZelrtcRtp::headerParsing_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("payloadLength");
    auto qb = [](const Bytes &b) { return QByteArray((const char *)b.data(), (int)b.size()); };
    Bytes plain = rtpPacket(1, 2, {1, 2, 3, 4});
    QTest::newRow("plain") << qb(plain) << 0 << 4;
    QTest::newRow("short") << qb(Bytes(plain.begin(), plain.begin() + 11)) << -1 << 0;
    Bytes v1 = plain;
    v1[0] = 0x40;
    QTest::newRow("version 1") << qb(v1) << -1 << 0;
    Bytes pad = plain;
    pad[0] |= 0x20;
    pad.back() = 3;   // 3 of the 4 payload bytes are padding
    QTest::newRow("padding 3") << qb(pad) << 0 << 1;
    pad.back() = 5;
    QTest::newRow("padding beyond payload") << qb(pad) << -1 << 0;
    Bytes pad0 = plain;
    pad0[0] |= 0x20;
    pad0.back() = 0;
    QTest::newRow("padding count 0") << qb(pad0) << 0 << 4;
    Bytes csrc = rtpPacket(1, 2, {0, 0, 0, 9, 7});
    csrc[0] |= 1;
    QTest::newRow("one csrc") << qb(csrc) << 0 << 1;
    csrc[0] = (uint8_t)((csrc[0] & 0xf0) | 2);
    QTest::newRow("csrc beyond packet") << qb(csrc) << -1 << 0;
    Bytes ext = rtpPacket(1, 2, {0xbe, 0xde, 0, 1, 1, 2, 3, 4, 0x55});
    ext[0] |= 0x10;
    QTest::newRow("extension") << qb(ext) << 0 << 1;
    ext[15] = 2;   // two words announced, one present
    QTest::newRow("extension beyond packet") << qb(ext) << -1 << 0;
}

void TestZelrtcRtp::headerParsing()
{
    QFETCH(QByteArray, packet);
    QFETCH(int, result);
    QFETCH(int, payloadLength);
    rtp_packet_t pkt;
    QCOMPARE(rtp_packet_deserialize(&pkt, packet.constData(), packet.size()), result);
    if (result == 0) {
        QCOMPARE(pkt.payloadLength, payloadLength);
        QCOMPARE(pkt.seq, (uint16_t)1);
        QCOMPARE(pkt.timestamp, 2u);
        QCOMPARE(pkt.ssrc, 0x11223344u);
    }
}

void TestZelrtcRtp::headerSerialisation()
{
    rtp_packet_t t = {};
    t.version = 2;
    t.marker = 1;
    t.payloadType = 97;
    t.seq = 0xfffe;
    t.timestamp = 0x01020304;
    t.ssrc = 7;
    t.csrcCount = 1;
    t.csrc[0] = 0x0a0b0c0d;
    const uint8_t payload[3] = {9, 8, 7};
    t.payload = payload;
    t.payloadLength = 3;
    uint8_t buf[64];
    QCOMPARE(rtp_packet_serialize(&t, buf, sizeof(buf)), 12 + 4 + 3);
    QCOMPARE(buf[0], (uint8_t)0x81);
    QCOMPARE(buf[1], (uint8_t)(0x80 | 97));
    rtp_packet_t back;
    QCOMPARE(rtp_packet_deserialize(&back, buf, 19), 0);
    QCOMPARE(back.seq, (uint16_t)0xfffe);
    QCOMPARE(back.csrc[0], 0x0a0b0c0du);
    QCOMPARE(back.payloadLength, 3);
    QCOMPARE(rtp_packet_serialize(&t, buf, 18), -1);   // no room for the payload
    t.version = 1;
    QCOMPARE(rtp_packet_serialize_header(&t, buf, sizeof(buf)), -1);
    t.version = 2;
    t.extension = 1;
    t.extensionLength = 3;   // not whole words
    QCOMPARE(rtp_packet_serialize_header(&t, buf, sizeof(buf)), -1);
    rtp_packet_setsize(100);
    QCOMPARE(rtp_packet_getsize(), 564);
    rtp_packet_setsize(1434);
}

void TestZelrtcRtp::h264Packing_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QList<int>>("sizes");
    QTest::addColumn<QList<int>>("markers");
    auto qb = [](const Bytes &b) { return QByteArray((const char *)b.data(), (int)b.size()); };
    QTest::newRow("1300-byte IDR at size 1200")
        << qb(annexB({nal(0x65, 1300)})) << QList<int>{1200, 127} << QList<int>{0, 1};
    // the zero of each following four-byte start code stays with the unit before
    QTest::newRow("SPS PPS IDR")
        << qb(annexB({nal(0x67, 20), nal(0x68, 6), nal(0x65, 300)}))
        << QList<int>{33, 19, 312} << QList<int>{0, 0, 1};
    QTest::newRow("frame ending with SEI")
        << qb(annexB({nal(0x41, 100), nal(0x06, 10)})) << QList<int>{113, 22}
        << QList<int>{0, 0};
    QTest::newRow("unit of exactly 1188 bytes")
        << qb(annexB({nal(0x41, 1188)})) << QList<int>{1200} << QList<int>{1};
    QTest::newRow("start codes in a row")
        << qb(Bytes{0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 0x41, 1, 2}) << QList<int>{15}
        << QList<int>{1};
    QTest::newRow("no start code") << qb(nal(0x41, 50)) << QList<int>{} << QList<int>{};
    QTest::newRow("three bytes") << qb(Bytes{0, 0, 1}) << QList<int>{} << QList<int>{};
}

void TestZelrtcRtp::h264Packing()
{
    QFETCH(QByteArray, frame);
    QFETCH(QList<int>, sizes);
    QFETCH(QList<int>, markers);
    Bytes data(frame.begin(), frame.end());
    int r = 99;
    const auto packets = pack("H264", 96, data, 0, &r);
    QCOMPARE(r, 0);
    QCOMPARE((int)packets.size(), sizes.size());
    for (int i = 0; i < sizes.size(); ++i) {
        QCOMPARE((int)packets[i].size(), sizes[i]);
        QCOMPARE((int)marker(packets[i]), markers[i]);
        QCOMPARE(rtp_read_u16(packets[i].data() + 2), (uint16_t)(100 + i));
        QCOMPARE(rtp_read_u32(packets[i].data() + 4), 9000u);
    }
    if (QByteArray(QTest::currentDataTag()) == "1300-byte IDR at size 1200") {
        // FU-A: indicator keeps NRI with type 28, header S then E with type 5
        QCOMPARE(packets[0][12], (uint8_t)(0x60 | 28));
        QCOMPARE(packets[0][13], (uint8_t)(0x80 | 5));
        QCOMPARE(packets[1][13], (uint8_t)(0x40 | 5));
        QCOMPARE(packets[0].size() - 14 + packets[1].size() - 14, (size_t)1299);
    }
}

void TestZelrtcRtp::annexBSplit()
{
    struct Got {
        std::vector<Bytes> units;
        std::vector<int> last;
        static int fn(void *p, const uint8_t *d, int n, int last)
        {
            auto *g = static_cast<Got *>(p);
            g->units.emplace_back(d, d + n);
            g->last.push_back(last);
            return 0;
        }
    };
    // leading garbage ignored; a zero before a four-byte code stays with the unit before
    Bytes data = {7, 7, 0, 0, 1, 0x67, 1, 0, 0, 0, 1, 0x68, 2, 0, 0, 1, 0x65, 3, 0, 0, 1, 9};
    Got g;
    QCOMPARE(rtp_h264_annexb_nalu(data.data(), (int)data.size(), 0, Got::fn, &g), 0);
    QCOMPARE((int)g.units.size(), 4);
    QVERIFY(g.units[0] == (Bytes{0x67, 1, 0}));
    QVERIFY(g.units[1] == (Bytes{0x68, 2}));
    QVERIFY((g.last == std::vector<int>{0, 0, 0, 1}));
    // with a tail of 6 bytes, the start codes inside it stay in the last unit
    Got t;
    QCOMPARE(rtp_h264_annexb_nalu(data.data(), (int)data.size(), 6, Got::fn, &t), 0);
    QCOMPARE((int)t.units.size(), 3);
    QVERIFY(t.units[2] == (Bytes{0x65, 3, 0, 0, 1, 9}));
    QCOMPARE(t.last.back(), 1);
    // one byte more and the third unit would begin inside the tail: it joins the second
    Got t7;
    QCOMPARE(rtp_h264_annexb_nalu(data.data(), (int)data.size(), 7, Got::fn, &t7), 0);
    QCOMPARE((int)t7.units.size(), 2);
    QVERIFY(t7.units[1] == (Bytes{0x68, 2, 0, 0, 1, 0x65, 3, 0, 0, 1, 9}));
    // a non-zero result of the handler stops the split and is returned
    auto stop = [](void *, const uint8_t *, int, int) { return -5; };
    QCOMPARE(rtp_h264_annexb_nalu(data.data(), (int)data.size(), 0, stop, nullptr), -5);
}

void TestZelrtcRtp::h265Packing()
{
    // VPS (32), then a 3000-byte IDR_W_RADL (19): FU with type 49 and 1185 bytes each
    Bytes idr = nal(19 << 1, 3000);
    idr[1] = 0x01;
    Bytes vps = nal(32 << 1, 24);
    vps[1] = 0x01;
    const auto p = pack("H265", 98, annexB({vps, idr}));
    QCOMPARE((int)p.size(), 1 + 3);
    QCOMPARE((int)p[0].size(), 37);
    QVERIFY(!marker(p[0]));
    QCOMPARE((p[1][12] >> 1) & 0x3f, 49);
    QCOMPARE(p[1][13], (uint8_t)0x01);
    QCOMPARE(p[1][14], (uint8_t)(0x80 | 19));
    QCOMPARE((int)p[1].size(), 1200);
    QCOMPARE(p[3][14], (uint8_t)(0x40 | 19));
    QCOMPARE((int)p[3].size(), 15 + 2998 - 2 * 1185);
    QVERIFY(marker(p[3]) && !marker(p[2]));
    // a unit of 2 bytes fails the frame
    int r = 0;
    Bytes withShort = annexB({vps});
    const Bytes rest = annexB({Bytes{0x26, 0x01}, idr}, false);
    withShort.insert(withShort.end(), rest.begin(), rest.end());
    const auto bad = pack("H265", 98, withShort, 0, &r);
    QCOMPARE(r, -1);
    QCOMPARE((int)bad.size(), 1);
}

void TestZelrtcRtp::aacAndG711Packing()
{
    const auto aac = pack("mpeg4-generic", 97, Bytes(2000, 0x21));
    QCOMPARE((int)aac.size(), 2);
    QCOMPARE((int)aac[0].size(), 1200);
    QCOMPARE((int)aac[1].size(), 832);
    for (const Bytes &p : aac) {
        QCOMPARE(rtp_read_u16(p.data() + 12), (uint16_t)16);
        QCOMPARE(rtp_read_u16(p.data() + 14) >> 3, 2000);
        QCOMPARE(rtp_read_u16(p.data() + 14) & 7, 0);
    }
    QVERIFY(!marker(aac[0]) && marker(aac[1]));
    const auto g711 = pack(nullptr, 8, Bytes(2500, 0xd5));
    QCOMPARE((int)g711.size(), 3);
    QCOMPARE((int)g711[0].size(), 1200);
    QCOMPARE((int)g711[2].size(), 12 + 2500 - 2 * 1188);
    for (const Bytes &p : g711) {
        QVERIFY(!marker(p));
        QCOMPARE(p[1] & 0x7f, 8);
    }
}

void TestZelrtcRtp::packerAllocFailure()
{
    rtp_packet_setsize(1200);
    Collector c;
    c.failAllocAfter = 1;
    rtp_payload_t h = c.handler();
    rtp_payload *enc = rtp_payload_encode_create(96, "h264", 10, 1, &h, &c);
    QVERIFY(enc);
    const Bytes frame = annexB({nal(0x65, 3000)});
    QCOMPARE(rtp_payload_encode_input(enc, frame.data(), (int)frame.size(), 0, 0), -12);
    uint16_t seq = 0;
    uint32_t ts = 0, ssrc = 0;
    rtp_payload_encode_getinfo(enc, &seq, &ts, &ssrc);
    QCOMPARE(seq, (uint16_t)11);   // the next unsent packet
    rtp_payload_encode_setinfo(enc, 0);
    rtp_payload_encode_getinfo(enc, &seq, &ts, &ssrc);
    QCOMPARE(ssrc, 1u);
    rtp_payload_encode_destroy(enc);
    rtp_packet_setsize(1434);
}

void TestZelrtcRtp::unpacking_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QList<QByteArray>>("packets");
    QTest::addColumn<QList<int>>("results");
    QTest::addColumn<QList<int>>("unitSizes");
    QTest::addColumn<QList<int>>("unitFlags");
    auto qb = [](const Bytes &b) { return QByteArray((const char *)b.data(), (int)b.size()); };
    Bytes stap = {24, 0, 3, 0x67, 1, 2, 0, 2, 0x68, 5};
    QTest::newRow("STAP-A") << "H264" << QList<QByteArray>{qb(rtpPacket(1, 0, stap))}
                            << QList<int>{1} << QList<int>{3, 2} << QList<int>{0, 0};
    Bytes stapLong = {24, 0, 3, 0x67, 1, 2, 0, 9, 0x68, 5};
    QTest::newRow("STAP-A size past payload")
        << "H264" << QList<QByteArray>{qb(rtpPacket(1, 0, stapLong)), qb(rtpPacket(2, 0, {0x41, 1}))}
        << QList<int>{-22, 1} << QList<int>{3, 2} << QList<int>{0, 0x100};
    Bytes stapOne = {24, 0, 1, 0x67};
    QTest::newRow("STAP-A unit of 1 byte")
        << "H264" << QList<QByteArray>{qb(rtpPacket(1, 0, stapOne))} << QList<int>{-22}
        << QList<int>{} << QList<int>{};
    Bytes stapB = {25, 0, 7, 0, 2, 0x41, 9};
    QTest::newRow("STAP-B") << "H264" << QList<QByteArray>{qb(rtpPacket(1, 0, stapB))}
                            << QList<int>{1} << QList<int>{2} << QList<int>{0};
    // MTAP16: DONB, then size 5 = DOND, 2-byte offset, 2-byte unit
    Bytes mtap16 = {26, 0, 1, 0, 5, 0, 0, 30, 0x41, 1, 0, 4, 1, 0, 60, 0x01};
    QTest::newRow("MTAP16") << "H264" << QList<QByteArray>{qb(rtpPacket(1, 1000, mtap16))}
                            << QList<int>{1} << QList<int>{2, 1} << QList<int>{0, 0};
    Bytes mtap24 = {27, 0, 1, 0, 6, 0, 0, 0, 90, 0x41, 2};
    QTest::newRow("MTAP24") << "H264" << QList<QByteArray>{qb(rtpPacket(1, 1000, mtap24))}
                            << QList<int>{1} << QList<int>{2} << QList<int>{0};
    Bytes mtapSmall = {26, 0, 1, 0, 3, 0, 0, 30, 0x41, 1};
    QTest::newRow("MTAP16 unit size 3")
        << "H264" << QList<QByteArray>{qb(rtpPacket(1, 0, mtapSmall))} << QList<int>{-22}
        << QList<int>{} << QList<int>{};
    QTest::newRow("FU-A continuation without start")
        << "H264"
        << QList<QByteArray>{qb(rtpPacket(1, 0, {0x7c, 0x05, 1, 2})),
                             qb(rtpPacket(2, 0, {0x7c, 0x45, 3})), qb(rtpPacket(3, 0, {0x41}))}
        << QList<int>{0, 0, 1} << QList<int>{1} << QList<int>{0x100};
    QTest::newRow("FU-A loss in the middle")
        << "H264"
        << QList<QByteArray>{qb(rtpPacket(1, 0, {0x7c, 0x85, 1, 2})),
                             qb(rtpPacket(3, 0, {0x7c, 0x45, 3})),
                             qb(rtpPacket(4, 0, {0x7c, 0x85, 4})),
                             qb(rtpPacket(5, 0, {0x7c, 0x45, 5}))}
        << QList<int>{1, 0, 1, 1} << QList<int>{3} << QList<int>{0x100};
    QTest::newRow("FU-A header only")
        << "H264" << QList<QByteArray>{qb(rtpPacket(1, 0, {0x7c}))} << QList<int>{-22}
        << QList<int>{} << QList<int>{};
    QTest::newRow("H.264 types 0 and 31 ignored")
        << "H264" << QList<QByteArray>{qb(rtpPacket(1, 0, {0x00, 1})), qb(rtpPacket(2, 0, {0x1f, 1}))}
        << QList<int>{0, 0} << QList<int>{} << QList<int>{};
    QTest::newRow("empty payload")
        << "H264" << QList<QByteArray>{qb(rtpPacket(1, 0, {}))} << QList<int>{-22}
        << QList<int>{} << QList<int>{};
    Bytes ap = {48 << 1, 1, 0, 3, 0x40, 1, 7, 0, 4, 0x42, 1, 8, 9};
    QTest::newRow("H.265 AP") << "H265" << QList<QByteArray>{qb(rtpPacket(1, 0, ap))}
                              << QList<int>{1} << QList<int>{3, 4} << QList<int>{0, 0};
    Bytes apSmall = {48 << 1, 1, 0, 2, 0x40, 1};
    QTest::newRow("H.265 AP unit of 2 bytes")
        << "H265" << QList<QByteArray>{qb(rtpPacket(1, 0, apSmall))} << QList<int>{-22}
        << QList<int>{} << QList<int>{};
    QTest::newRow("H.265 payload of 2 bytes")
        << "H265" << QList<QByteArray>{qb(rtpPacket(1, 0, {0x02, 0x01}))} << QList<int>{-22}
        << QList<int>{} << QList<int>{};
    QTest::newRow("H.265 FU")
        << "H265"
        << QList<QByteArray>{qb(rtpPacket(1, 0, {49 << 1, 1, 0x80 | 19, 1, 2})),
                             qb(rtpPacket(2, 0, {49 << 1, 1, 0x40 | 19, 3}))}
        << QList<int>{1, 1} << QList<int>{5} << QList<int>{0};
    QTest::newRow("H.265 types 50-63 ignored")
        << "H265" << QList<QByteArray>{qb(rtpPacket(1, 0, {50 << 1, 1, 2}))} << QList<int>{0}
        << QList<int>{} << QList<int>{};
    // AAC: 2 bytes AU-headers-length (16), 2 bytes header (size 3)
    QTest::newRow("AAC one AU")
        << "mpeg4-generic"
        << QList<QByteArray>{qb(rtpPacket(1, 0, {0, 16, 0, 3 << 3, 1, 2, 3}, true))}
        << QList<int>{1} << QList<int>{3} << QList<int>{0};
    QTest::newRow("AAC two AUs")
        << "mpeg4-generic"
        << QList<QByteArray>{qb(rtpPacket(1, 0, {0, 32, 0, 2 << 3, 0, 1 << 3, 1, 2, 3}, true))}
        << QList<int>{1} << QList<int>{2, 1} << QList<int>{0, 0};
    QTest::newRow("AAC headers past payload")
        << "mpeg4-generic" << QList<QByteArray>{qb(rtpPacket(1, 0, {0, 64, 0, 8, 1}, true))}
        << QList<int>{-1} << QList<int>{} << QList<int>{};
    QTest::newRow("AAC headers length 8")
        << "mpeg4-generic" << QList<QByteArray>{qb(rtpPacket(1, 0, {0, 8, 0, 8, 1}, true))}
        << QList<int>{-1} << QList<int>{} << QList<int>{};
    QTest::newRow("AAC lost fragment drops the frame")
        << "mpeg4-generic"
        << QList<QByteArray>{qb(rtpPacket(1, 0, {0, 16, 0, 4 << 3, 1, 2})),
                             qb(rtpPacket(3, 0, {0, 16, 0, 4 << 3, 3, 4}, true)),
                             qb(rtpPacket(4, 10, {0, 16, 0, 1 << 3, 9}, true))}
        << QList<int>{1, 1, 1} << QList<int>{1} << QList<int>{0x100};
    QTest::newRow("G.711") << "PCMU" << QList<QByteArray>{qb(rtpPacket(1, 0, {1, 2}, false, 0)),
                                                          qb(rtpPacket(9, 0, {}, false, 0))}
                           << QList<int>{1, 1} << QList<int>{2} << QList<int>{0};
}

void TestZelrtcRtp::unpacking()
{
    QFETCH(QString, name);
    QFETCH(QList<QByteArray>, packets);
    QFETCH(QList<int>, results);
    QFETCH(QList<int>, unitSizes);
    QFETCH(QList<int>, unitFlags);
    UnitSink sink;
    rtp_payload_t h = sink.handler();
    const int pt = name == "PCMU" ? 0 : 96;
    rtp_payload *dec = rtp_payload_decode_create(pt, name.toLatin1().constData(), &h, &sink);
    QVERIFY(dec);
    for (int i = 0; i < packets.size(); ++i)
        QCOMPARE(rtp_payload_decode_input(dec, packets[i].constData(), packets[i].size()),
                 results[i]);
    rtp_payload_decode_destroy(dec);
    QCOMPARE((int)sink.units.size(), unitSizes.size());
    for (int i = 0; i < unitSizes.size(); ++i) {
        QCOMPARE((int)sink.units[i].data.size(), unitSizes[i]);
        QCOMPARE(sink.units[i].flags, unitFlags[i]);
    }
    if (QByteArray(QTest::currentDataTag()) == "MTAP16") {
        QCOMPARE(sink.units[0].timestamp, 1030u);
        QCOMPARE(sink.units[1].timestamp, 1060u);
    }
    if (QByteArray(QTest::currentDataTag()) == "H.265 FU")
        QVERIFY(sink.units[0].data == (Bytes{19 << 1, 1, 1, 2, 3}));
}

void TestZelrtcRtp::roundTrips()
{
    // every packer's output comes back as the units that went in
    struct Case {
        const char *name;
        int pt;
        Bytes frame;
        std::vector<Bytes> units;
    };
    Bytes vps = nal(32 << 1, 24), idr = nal(19 << 1, 5000);
    vps[1] = idr[1] = 1;
    std::vector<Case> cases = {
        {"H264", 96, {}, {nal(0x67, 20), nal(0x68, 5), nal(0x65, 7000)}},
        {"H265", 98, {}, {vps, idr}},
        {"mpeg4-generic", 97, nal(0x21, 2000), {nal(0x21, 2000)}},
        {"PCMA", 8, nal(0xd5, 1000), {nal(0xd5, 1000)}},
    };
    for (Case &c : cases) {
        const bool video = c.frame.empty();
        const Bytes in = video ? annexB(c.units) : c.frame;
        const auto packets = pack(c.pt < 96 ? nullptr : c.name, c.pt, in);
        UnitSink sink;
        rtp_payload_t h = sink.handler();
        rtp_payload *dec = rtp_payload_decode_create(c.pt, c.name, &h, &sink);
        QVERIFY(dec);
        for (const Bytes &p : packets)
            QVERIFY(rtp_payload_decode_input(dec, p.data(), (int)p.size()) >= 0);
        rtp_payload_decode_destroy(dec);
        QCOMPARE(sink.units.size(), c.units.size());
        for (size_t i = 0; i < c.units.size(); ++i) {
            // a four-byte start code leaves its zero at the end of the unit before
            Bytes want = c.units[i];
            if (video && i + 1 < c.units.size())
                want.push_back(0);
            QVERIFY2(sink.units[i].data == want, c.name);
            QCOMPARE(sink.units[i].timestamp, 9000u);
        }
    }
}

void TestZelrtcRtp::assemblyLimit()
{
    // fragments adding up beyond 10 MiB are refused before they are copied
    UnitSink sink;
    rtp_payload_t h = sink.handler();
    rtp_payload *dec = rtp_payload_decode_create(96, "H264", &h, &sink);
    Bytes body(6 * 1024 * 1024, 0x33);
    body[0] = 0x7c;
    body[1] = 0x85;
    Bytes p1 = rtpPacket(1, 0, body);
    QCOMPARE(rtp_payload_decode_input(dec, p1.data(), (int)p1.size()), 1);
    body[1] = 0x05;
    Bytes p2 = rtpPacket(2, 0, body);
    QCOMPARE(rtp_payload_decode_input(dec, p2.data(), (int)p2.size()), -22);
    rtp_payload_decode_destroy(dec);
    QVERIFY(sink.units.empty());

    UnitSink aacSink;
    rtp_payload_t ah = aacSink.handler();
    rtp_payload *aac = rtp_payload_decode_create(97, "mpeg4-generic", &ah, &aacSink);
    Bytes frag(4 + 8190, 0x11);
    frag[0] = 0;
    frag[1] = 16;
    frag[2] = 0xff;
    frag[3] = 0xf8;   // AU size 8191 in 8190 bytes: every packet is a fragment
    int r = 1;
    uint16_t seq = 1;
    for (; seq < 2000 && r == 1; ++seq) {
        const Bytes p = rtpPacket(seq, 0, frag);
        r = rtp_payload_decode_input(aac, p.data(), (int)p.size());
    }
    QCOMPARE(r, -22);
    QCOMPARE((int)seq - 2, 10 * 1024 * 1024 / 8190);
    rtp_payload_decode_destroy(aac);
}

void TestZelrtcRtp::payloadChoice()
{
    Collector c;
    rtp_payload_t h = c.handler();
    struct {
        int pt;
        const char *name;
        bool ok;
    } rows[] = {{0, nullptr, true},   {8, "anything", true}, {3, nullptr, false},
                {96, "hevc", true},   {96, "H265", true},    {97, "MPEG4-GENERIC", true},
                {96, "VP8", false},   {96, "", false},       {96, nullptr, false}};
    for (const auto &r : rows) {
        rtp_payload *e = rtp_payload_encode_create(r.pt, r.name, 0, 1, &h, &c);
        rtp_payload *d = rtp_payload_decode_create(r.pt, r.name, &h, &c);
        QCOMPARE(e != nullptr, r.ok);
        QCOMPARE(d != nullptr, r.ok);
        rtp_payload_encode_destroy(e);
        rtp_payload_decode_destroy(d);
    }
}

void TestZelrtcRtp::queueWrapAndOrder()
{
    zelrtc_test::LogCapture log;
    FreeCount fc;
    rtp_queue *q = rtp_queue_create(3000, 90000, FreeCount::onFree, &fc);
    std::vector<uint16_t> got;
    for (uint16_t s : {65534, 65535, 0, 1}) {
        QCOMPARE(rtp_queue_write(q, qpkt(s)), 1);
        for (uint16_t r : drain(q))
            got.push_back(r);
    }
    QVERIFY((got == std::vector<uint16_t>{65534, 65535, 0, 1}));
    // out of order within the window is sorted
    for (uint16_t s : {3, 5, 4, 2})
        QCOMPARE(rtp_queue_write(q, qpkt(s)), 1);
    QVERIFY((drain(q) == std::vector<uint16_t>{2, 3, 4, 5}));
    QCOMPARE(log.count("Dropout"), 0);
    rtp_queue_destroy(q);
    QCOMPARE(fc.freed, 0);
}

void TestZelrtcRtp::queueLateSideListDuplicates()
{
    FreeCount fc;
    rtp_queue *q = rtp_queue_create(3000, 90000, FreeCount::onFree, &fc);
    for (uint16_t s = 1000; s < 1010; ++s)
        QCOMPARE(rtp_queue_write(q, qpkt(s)), 1);
    QCOMPARE((int)drain(q).size(), 10);   // readSeq is 1010
    QCOMPARE(rtp_queue_write(q, qpkt(1012)), 1);
    rtp_packet_t *late = qpkt(910);
    QCOMPARE(rtp_queue_write(q, late), -1);   // 100 behind: late, the caller frees it
    delete late;
    rtp_packet_t *dup = qpkt(1012);
    QCOMPARE(rtp_queue_write(q, dup), -1);
    delete dup;
    // 400 behind: a side list that needs four in a row
    QCOMPARE(rtp_queue_write(q, qpkt(610)), 1);
    QCOMPARE(rtp_queue_write(q, qpkt(700)), 1);   // not the next: the list restarts
    QCOMPARE(fc.freed, 1);
    for (uint16_t s = 701; s <= 703; ++s)
        QCOMPARE(rtp_queue_write(q, qpkt(s)), 1);
    QCOMPARE(q->count, 5);
    QCOMPARE(rtp_queue_at(q, 0)->seq, (uint16_t)1012);
    QCOMPARE(rtp_queue_at(q, 1)->seq, (uint16_t)700);
    QCOMPARE(rtp_queue_at(q, 4)->seq, (uint16_t)703);
    QCOMPARE(q->last, (uint16_t)703);
    rtp_queue_destroy(q);
    QCOMPARE(fc.freed, 1 + 5);

    // probation: a restarted queue reads only after three packets in a row
    FreeCount pc;
    rtp_queue *p = rtp_queue_create(3000, 90000, FreeCount::onFree, &pc);
    p->probation = 3;
    QCOMPARE(rtp_queue_write(p, qpkt(50)), 1);
    QCOMPARE(p->probation, 3);   // empty ring in probation: restart with this one
    QCOMPARE(rtp_queue_write(p, qpkt(51)), 1);
    QVERIFY(drain(p).empty());
    QCOMPARE(rtp_queue_write(p, qpkt(60)), 1);   // not consecutive: restart
    QCOMPARE(pc.freed, 2);
    QCOMPARE(rtp_queue_write(p, qpkt(61)), 1);
    QCOMPARE(rtp_queue_write(p, qpkt(62)), 1);
    QCOMPARE(rtp_queue_write(p, qpkt(63)), 1);
    QVERIFY((drain(p) == std::vector<uint16_t>{60, 61, 62, 63}));
    rtp_queue_destroy(p);
}

void TestZelrtcRtp::queueJitterWaitAndDropout()
{
    zelrtc_test::LogCapture log;
    FreeCount fc;
    rtp_queue *q = rtp_queue_create(3000, 90000, FreeCount::onFree, &fc);
    QCOMPARE(rtp_queue_write(q, qpkt(1, 0)), 1);
    QCOMPARE((int)drain(q).size(), 1);
    // 2 and 3 are missing
    QCOMPARE(rtp_queue_write(q, qpkt(4, 1000)), 1);
    QCOMPARE(rtp_queue_write(q, qpkt(5, 1000 + 269999)), 1);
    QVERIFY(drain(q).empty());
    QCOMPARE(rtp_queue_write(q, qpkt(6, 1000 + 270000)), 1);
    QVERIFY((drain(q) == std::vector<uint16_t>{4, 5, 6}));
    QCOMPARE(log.count("Rtp-queue: Dropout seq: 2"), 1);
    QCOMPARE(log.count("Dropout"), 1);
    // 995 held packets end the wait whatever their timestamps
    QCOMPARE(rtp_queue_write(q, qpkt(8, 5)), 1);
    for (uint16_t s = 9; s < 8 + 994; ++s)
        QCOMPARE(rtp_queue_write(q, qpkt(s, 5)), 1);
    QCOMPARE(q->count, 994);
    QVERIFY(rtp_queue_read(q) == nullptr);
    QCOMPARE(rtp_queue_write(q, qpkt(8 + 994, 5)), 1);
    QCOMPARE((int)drain(q).size(), 995);
    QCOMPARE(log.count("Rtp-queue: Dropout seq: 7"), 1);
    rtp_queue_destroy(q);
}

void TestZelrtcRtp::queueMissingAndStats()
{
    FreeCount fc;
    rtp_queue *q = rtp_queue_create(3000, 90000, FreeCount::onFree, &fc);
    QCOMPARE(rtp_queue_write(q, qpkt(65530)), 1);
    drain(q);
    for (uint16_t s : {65533, 2, 3, 6})
        QCOMPARE(rtp_queue_write(q, qpkt(s)), 1);
    uint8_t buf[200];
    int n = rtp_queue_missing(q, buf, sizeof(buf), nullptr, nullptr);
    std::vector<uint16_t> missing;
    for (int i = 0; i < n; i += 2)
        missing.push_back(rtp_read_u16(buf + i));
    // the leading part wraps from 65531 to the head too
    QVERIFY((missing == std::vector<uint16_t>{65531, 65532, 65534, 65535, 0, 1, 4, 5}));
    // a filter that refuses odd numbers, and a buffer of three entries
    auto even = [](uint16_t s, void *) { return (s & 1) ? -1 : 0; };
    n = rtp_queue_missing(q, buf, 6, even, nullptr);
    QCOMPARE(n, 6);
    QCOMPARE(rtp_read_u16(buf), (uint16_t)65532);
    QCOMPARE(rtp_read_u16(buf + 4), (uint16_t)0);
    // loss ratio over the numbers from statsStart (0) to the newest held (6)
    QCOMPARE(rtp_queue_stats(q, 2), 2.0f / 6.0f);
    rtp_queue_reset_stats(q);
    QCOMPARE(q->statsStart, (uint16_t)65531);
    QCOMPARE(rtp_queue_stats(q, 1), 1.0f / 10.0f);
    QCOMPARE(rtp_queue_stats(q, 11), 0.0f);
    rtp_queue_destroy(q);
}

void TestZelrtcRtp::chainKeyFrameSearch()
{
    UnitSink sink;
    rtp_demuxer *d = rtp_demuxer_create(3000, 90000, 96, "h264", UnitSink::onUnit, &sink);
    QVERIFY(d);
    auto in = [&](const Bytes &p) { return rtp_demuxer_input(d, p.data(), (int)p.size(), nullptr, nullptr); };
    QCOMPARE(in(rtpPacket(10, 0, {0x41, 1}, true)), 0);
    QCOMPARE((int)sink.units.size(), 1);
    // 11 is lost; a P slice, then a whole key frame follow
    QCOMPARE(in(rtpPacket(12, 0, {0x41, 2}, true)), 0);
    QCOMPARE(in(rtpPacket(13, 3000, {0x67, 1})), 0);
    QCOMPARE(in(rtpPacket(14, 3000, {0x68, 2})), 0);
    rtp_queue *q = rtp_demuxer_queue(d);
    QCOMPARE(q->count, 3);
    QCOMPARE(in(rtpPacket(15, 3000, {0x65, 3}, true)), 0);
    QCOMPARE(q->count, 3);                            // 12 dropped after this input
    QCOMPARE(q->readSeq, (uint16_t)13);
    QCOMPARE(in(rtpPacket(16, 6000, {0x41, 4})), 0);  // reads the key frame
    QCOMPARE((int)sink.units.size(), 1 + 4);
    QCOMPARE(sink.units[1].data[0], (uint8_t)0x67);
    QCOMPARE(sink.units[1].flags, 0x100);
    rtp_demuxer_destroy(&d);
    QVERIFY(d == nullptr);

    // H.265: a PPS with another timestamp than its SPS starts the frame at the PPS
    UnitSink s5;
    rtp_demuxer *h5 = rtp_demuxer_create(3000, 90000, 98, "H265", UnitSink::onUnit, &s5);
    auto in5 = [&](const Bytes &p) { return rtp_demuxer_input(h5, p.data(), (int)p.size(), nullptr, nullptr); };
    QCOMPARE(in5(rtpPacket(1, 0, {2, 1, 1}, true)), 0);
    QCOMPARE(in5(rtpPacket(3, 9, {32 << 1, 1, 1})), 0);
    QCOMPARE(in5(rtpPacket(4, 9, {33 << 1, 1, 1})), 0);
    QCOMPARE(in5(rtpPacket(5, 10, {34 << 1, 1, 1})), 0);
    QCOMPARE(rtp_demuxer_queue(h5)->readSeq, (uint16_t)5);
    rtp_demuxer_destroy(&h5);
}

void TestZelrtcRtp::chainInputLimits()
{
    UnitSink sink;
    rtp_demuxer *d = rtp_demuxer_create(3000, 8000, 0, "PCMU", UnitSink::onUnit, &sink);
    QVERIFY(d);
    int after = 0;
    auto cb = [](void *p) { ++*static_cast<int *>(p); };
    Bytes small(11, 0x80);
    QCOMPARE(rtp_demuxer_input(d, small.data(), (int)small.size(), cb, &after), -22);
    Bytes huge = rtpPacket(1, 0, Bytes(10 * 1024 * 1024, 1), false, 0);
    QCOMPARE(rtp_demuxer_input(d, huge.data(), (int)huge.size(), cb, &after), -22);
    Bytes rtcp = rtpPacket(1, 0, {1, 2, 3, 4});
    rtcp[1] = 200;   // a sender report
    QCOMPARE(rtp_demuxer_input(d, rtcp.data(), (int)rtcp.size(), cb, &after), 0);
    QVERIFY(sink.units.empty());
    Bytes bad = rtpPacket(1, 0, {1});
    bad[0] = 0x40;
    QCOMPARE(rtp_demuxer_input(d, bad.data(), (int)bad.size(), cb, &after), -12);
    Bytes ok = rtpPacket(1, 0, {1, 2}, false, 0);
    QCOMPARE(rtp_demuxer_input(d, ok.data(), (int)ok.size(), cb, &after), 0);
    QCOMPARE(rtp_demuxer_input(d, ok.data(), (int)ok.size(), cb, &after), -1);   // duplicate
    QCOMPARE(after, 1);
    QCOMPARE((int)sink.units.size(), 1);
    rtp_demuxer_destroy(&d);
    QVERIFY(!rtp_demuxer_create(3000, 8000, 3, nullptr, UnitSink::onUnit, &sink));
}

void TestZelrtcRtp::profilesAndClocks()
{
    QCOMPARE(QString(rtp_profile_find(0)->name), QString("PCMU"));
    QCOMPARE(rtp_profile_find(8)->frequency, 8000);
    QCOMPARE(rtp_profile_find(14)->channels, 2);
    QCOMPARE(rtp_profile_find(14)->frequency, 90000);
    QCOMPARE(rtp_profile_find(33)->avtype, (int)RTP_TYPE_SYSTEM);
    for (int pt : {1, 2, 19, 20, 24, 27, 29, 30, 35, 96, -1})
        QVERIFY2(!rtp_profile_find(pt), qPrintable(QString::number(pt)));
    // NTP: the epoch offset and a half second
    const uint64_t ntp = clock2ntp(1500000);
    QCOMPARE(ntp >> 32, (uint64_t)2208988801u);
    QCOMPARE(ntp & 0xffffffffu, (uint64_t)0x80000000u);
    QCOMPARE(ntp2clock(ntp), (uint64_t)1500000);
    const uint64_t now = rtpclock();
    QVERIFY(now > 1600000000ull * 1000000ull);
    QVERIFY(rtp_ssrc() != rtp_ssrc() || rtp_ssrc() != rtp_ssrc());
}

VANTORA_TEST_MAIN_CORE(TestZelrtcRtp)
#include "tst_zelrtc_rtp.moc"
