// Whole pictures from the RTSP reader's packets (AccessUnitAssembler): packets shaped as
// libavformat's H.264 and H.265 depacketisers give them (a unit per packet, or a start
// fragment with its start code and header, full middle fragments, a shorter last one).

#include "media_fixtures.h"
#include "onvif_access_unit.h"

#include <QtTest>

#include <vector>

namespace media = vantora::test::media;

namespace {

constexpr int kFragment = 1386;   // payload of a full fragment after the FU header

using Packets = std::vector<QByteArray>;

// slice header bits: first_mb_in_slice as ue(v), then filler bits
QByteArray sliceHeader(int firstMb)
{
    const unsigned code = unsigned(firstMb) + 1;
    int length = 0;
    while ((code >> length) > 1)
        ++length;
    std::vector<int> bits(size_t(length), 0);
    for (int i = length; i >= 0; --i)
        bits.push_back((code >> i) & 1);
    while (bits.size() % 8)
        bits.push_back(1);
    QByteArray out;
    for (size_t i = 0; i < bits.size(); i += 8) {
        int b = 0;
        for (size_t j = 0; j < 8; ++j)
            b = (b << 1) | bits[i + j];
        out.append(char(b));
    }
    return out;
}

// One slice of `bytes` payload bytes as packets: whole when it fits, else fragments
void addSlice(Packets &p, bool hevc, bool idr, int firstMb, int bytes)
{
    QByteArray unit("\x00\x00\x00\x01", 4);
    if (hevc) {
        unit.append(char((idr ? 19 : 1) << 1)).append('\x01');
        unit.append(char(firstMb == 0 ? 0x80 : 0x00));
    } else {
        unit.append(char(idr ? 0x65 : 0x41));
        unit.append(sliceHeader(firstMb));
    }
    const int header = 4 + (hevc ? 2 : 1);
    while (unit.size() < header + bytes)
        unit.append('\x55');
    if (unit.size() <= header + kFragment) {
        p.push_back(unit);
        return;
    }
    p.push_back(unit.left(header + kFragment));
    for (int at = header + kFragment; at < unit.size(); at += kFragment)
        p.push_back(unit.mid(at, kFragment));
}

void addUnit(Packets &p, bool hevc, int type)
{
    QByteArray unit("\x00\x00\x00\x01", 4);
    if (hevc)
        unit.append(char(type << 1)).append('\x01');
    else
        unit.append(char(0x60 | type));
    unit.append("\x42\x42\x42", 3);
    p.push_back(unit);
}

struct Picture {
    std::vector<int> layout{0, 4080};
    int lastBytes = 700;   // the last slice's payload beyond its full fragments
    bool key = false;
    bool repeatedSets = false;   // parameter sets again before the second slice
};

Packets picture(bool hevc, const Picture &pic)
{
    Packets p;
    if (pic.key) {
        addUnit(p, hevc, hevc ? 33 : 7);
        addUnit(p, hevc, hevc ? 34 : 8);
    }
    addUnit(p, hevc, hevc ? 39 : 6);   // SEI
    for (size_t i = 0; i < pic.layout.size(); ++i) {
        if (pic.repeatedSets && i == 1) {
            addUnit(p, hevc, hevc ? 33 : 7);
            addUnit(p, hevc, hevc ? 34 : 8);
        }
        const int bytes = i + 1 == pic.layout.size() ? 2 * kFragment + pic.lastBytes : 3 * kFragment + 200;
        addSlice(p, hevc, pic.key, pic.layout[i], bytes);
    }
    return p;
}

int totalSize(const Packets &p)
{
    int n = 0;
    for (const QByteArray &b : p)
        n += b.size();
    return n;
}

// Feeds pictures in turn; for each, the index of the packet (counted from the picture's
// first) at whose push it came out, or -1 when it never did.
struct Fed {
    std::vector<AccessUnitAssembler::Unit> units;
    std::vector<int> outAt;   // per unit: picture index * 1000 + packet index
};

Fed feed(AccessUnitAssembler &a, bool hevc, const std::vector<Picture> &pictures)
{
    Fed f;
    for (size_t n = 0; n < pictures.size(); ++n) {
        const Packets p = picture(hevc, pictures[n]);
        for (size_t i = 0; i < p.size(); ++i) {
            std::vector<AccessUnitAssembler::Unit> out;
            a.push(reinterpret_cast<const uint8_t *>(p[i].constData()), p[i].size(), int64_t(n) * 3600, &out);
            for (auto &u : out) {
                f.units.push_back(std::move(u));
                f.outAt.push_back(int(n) * 1000 + int(i));
            }
        }
    }
    return f;
}

} // namespace

class TestOnvifAccessUnit : public QObject
{
    Q_OBJECT

private slots:
    // A stable slice layout: after a few pictures each comes out at its last fragment, whole
    // and in order; key pictures with their parameter sets repeated between slices stay one.
    void picturesEndAtTheirLastSlice()
    {
        AccessUnitAssembler a(false, 8 << 20);
        std::vector<Picture> pics(8);
        pics[0].key = true;
        pics[5].key = true;
        pics[5].repeatedSets = true;
        const Fed f = feed(a, false, pics);
        QCOMPARE(int(f.units.size()), 8);
        for (int n = 0; n < 8; ++n) {
            const Packets p = picture(false, pics[size_t(n)]);
            QCOMPARE(f.units[size_t(n)].data.size(), totalSize(p));
            QCOMPARE(f.units[size_t(n)].pts, int64_t(n) * 3600);
            QCOMPARE(f.units[size_t(n)].key, pics[size_t(n)].key);
            QCOMPARE(f.units[size_t(n)].parameterSets, pics[size_t(n)].key);
            // early from the fourth picture on (three alike first); before, at the next one's first slice
            const int last = int(p.size()) - 1;
            if (n >= 3)
                QCOMPARE(f.outAt[size_t(n)], n * 1000 + last);
            else
                QVERIFY2(f.outAt[size_t(n)] / 1000 == n + 1, qPrintable(QString::number(f.outAt[size_t(n)])));
            QVERIFY(f.units[size_t(n)].early == (n >= 3));
        }
        QCOMPARE(a.lateDrops(), 0);
    }

    // Where the end cannot be told, the picture waits for the next one: a last fragment of
    // full size, a changed layout, H.265.
    void picturesWaitWhenTheEndIsUnclear_data()
    {
        QTest::addColumn<bool>("hevc");
        QTest::addColumn<int>("lastBytes");
        QTest::addColumn<bool>("newLayout");
        QTest::addColumn<bool>("nextEarly");   // the picture after it goes on early again
        QTest::newRow("full last fragment") << false << kFragment << false << true;
        QTest::newRow("new layout") << false << 700 << true << false;
        QTest::newRow("H.265") << true << 700 << false << false;
    }
    void picturesWaitWhenTheEndIsUnclear()
    {
        QFETCH(bool, hevc);
        QFETCH(int, lastBytes);
        QFETCH(bool, newLayout);
        QFETCH(bool, nextEarly);
        AccessUnitAssembler a(hevc, 8 << 20);
        std::vector<Picture> pics(7);
        pics[5].lastBytes = lastBytes;
        if (newLayout)
            pics[5].layout = {0, 2000, 4080};
        const Fed f = feed(a, hevc, pics);
        QVERIFY(f.units.size() >= 6);
        QCOMPARE(f.units[5].data.size(), totalSize(picture(hevc, pics[5])));
        QCOMPARE(f.outAt[5] / 1000, 6);   // at the next picture's first slice
        QVERIFY(!f.units[5].early);
        QCOMPARE(int(f.units.size()), nextEarly ? 7 : 6);
        AccessUnitAssembler::Unit last;
        QCOMPARE(a.finish(&last), !nextEarly);
        if (!nextEarly)
            QCOMPARE(last.data.size(), totalSize(picture(hevc, pics[6])));
        QVERIFY(!a.finish(&last));
    }

    // A picture handed on early whose slices go on: the rest is dropped and counted, and
    // later pictures wait for the next one.
    void aWrongGuessDropsTheRestAndStopsGuessing()
    {
        AccessUnitAssembler a(false, 8 << 20);
        std::vector<Picture> pics(8);
        pics[5].layout = {0, 4080, 6000};
        const Fed f = feed(a, false, pics);
        QCOMPARE(int(f.units.size()), 7);
        QVERIFY(f.units[5].early);
        // out at the second slice's last fragment, with everything before it
        const Packets p5 = picture(false, pics[5]);
        int before = 0;
        for (int i = 0; i <= f.outAt[5] % 1000; ++i)
            before += p5[size_t(i)].size();
        QCOMPARE(f.outAt[5] / 1000, 5);
        QCOMPARE(f.units[5].data.size(), before);
        QVERIFY(before < totalSize(p5));
        QVERIFY(a.lateDrops() >= 1);
        QVERIFY(!a.earlyEnabled());
        QVERIFY(!f.units[6].early);
        QCOMPARE(f.units[6].data.size(), totalSize(picture(false, pics[6])));
    }

    // The picture size a session description's parameter sets give (cropped sizes, high
    // profile's extra fields); none from bytes without an SPS or cut short.
    void pictureSizeFromParameterSets_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QByteArray>("preset");   // x264's: ultrafast is baseline, medium high profile
        QTest::newRow("1080p (cropped from 1088)") << 1920 << 1080 << QByteArray("ultrafast");
        QTest::newRow("1080p, high profile") << 1920 << 1080 << QByteArray("medium");
        QTest::newRow("640 x 360 (cropped from 368)") << 640 << 360 << QByteArray("ultrafast");
        QTest::newRow("352 x 288, high profile") << 352 << 288 << QByteArray("medium");
    }
    void pictureSizeFromParameterSets()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QByteArray, preset);
        media::VideoOptions o;
        o.preset = preset.constData();
        o.width = width;
        o.height = height;
        o.frames = 1;
        o.globalHeader = true;
        std::string error;
        const media::EncodedVideo v = media::makeVideo(o, &error);
        QVERIFY2(!v.config.empty(), error.c_str());
        int w = 0, h = 0;
        QVERIFY(h264PictureSize(v.config.data(), int(v.config.size()), &w, &h));
        QCOMPARE(w, width);
        QCOMPARE(h, height);
        QVERIFY(!h264PictureSize(v.config.data(), 8, &w, &h));
        const uint8_t noSps[] = {0, 0, 0, 1, 0x68, 0xce, 0x38, 0x80};
        QVERIFY(!h264PictureSize(noSps, int(sizeof noSps), &w, &h));
    }

    // A stream that never ends a picture does not grow without bound.
    void oversizedPicturesAreDropped()
    {
        AccessUnitAssembler a(false, 64 * 1024);
        Packets p;
        addSlice(p, false, true, 0, 200 * 1024);
        std::vector<AccessUnitAssembler::Unit> out;
        for (const QByteArray &b : p)
            a.push(reinterpret_cast<const uint8_t *>(b.constData()), b.size(), 0, &out);
        QVERIFY(out.empty());
        QCOMPARE(a.oversized(), 1);
        AccessUnitAssembler::Unit last;
        QVERIFY(!a.finish(&last));
    }
};

QTEST_GUILESS_MAIN(TestOnvifAccessUnit)
#include "tst_onvif_access_unit.moc"
