// The device link codec: round trips, the stream decoder on split and joined input, and
// bad input (bad magic, oversized and truncated frames, random mutations).

#include "link_auth.h"
#include "link_decoder.h"
#include "link_encoder.h"
#include "link_fuzz_body.h"
#include "test_support.h"

#include <QRandomGenerator>

using namespace devkora::link;

class TestLinkCodec : public QObject {
    Q_OBJECT

private:
    static QByteArray sampleStream()
    {
        LinkCommand cmd;
        cmd.kind = CommandKind::Set;
        cmd.code = 523;
        cmd.channel = 2;
        cmd.hasBody = true;
        cmd.body = "<Video>\n<EncodeConfig\nBitRate=\"2048\"\n/></Video>";
        LinkAnswer ans;
        ans.code = 1206;
        ans.status = -1;
        LinkSearchAnswer sa;
        sa.serial = "SIM0001";
        sa.model = "NVR-8004";
        sa.ip = "127.0.0.1";
        sa.feature = 1;
        QByteArray s = LinkEncoder::frame(LinkType::Command, 7, LinkEncoder::encode(cmd));
        s += LinkEncoder::frame(LinkType::Answer, 7, LinkEncoder::encode(ans));
        s += LinkEncoder::frame(LinkType::Ping, 8, {});
        s += LinkEncoder::frame(LinkType::SearchAnswer, 9, LinkEncoder::encode(sa));
        return s;
    }

private slots:
    void roundTripsSplitAtEveryByte()
    {
        const QByteArray stream = sampleStream();
        for (int split = 1; split < stream.size(); split += 3) {
            LinkDecoder d;
            QList<LinkFrame> frames;
            for (int pos = 0; pos < stream.size(); pos += split) {
                d.feed(stream.constData() + pos, std::min(split, int(stream.size()) - pos));
                LinkFrame f;
                while (d.next(f) == LinkDecoder::Result::Frame)
                    frames << f;
            }
            QCOMPARE(frames.size(), 4);
            QCOMPARE(d.buffered(), 0);
            QCOMPARE(frames[0].type, LinkType::Command);
            QCOMPARE(frames[0].sequence, 7u);
            LinkCommand cmd;
            QVERIFY(LinkDecoder::decode(frames[0].payload, cmd));
            QCOMPARE(cmd.kind, CommandKind::Set);
            QCOMPARE(cmd.code, 523);
            QCOMPARE(cmd.channel, 2);
            QVERIFY(cmd.hasBody);
            QVERIFY(cmd.body.startsWith("<Video>"));
            LinkAnswer ans;
            QVERIFY(LinkDecoder::decode(frames[1].payload, ans));
            QCOMPARE(ans.status, -1);
            QVERIFY(!ans.hasBody);
            LinkSearchAnswer sa;
            QVERIFY(LinkDecoder::decode(frames[3].payload, sa));
            QCOMPARE(sa.model, QByteArray("NVR-8004"));
            QCOMPARE(sa.feature, 1ull);
        }
    }

    void nullAndEmptyBodiesStayApart()
    {
        LinkCommand a;
        a.hasBody = true;   // "" body
        LinkCommand b;      // null body
        LinkCommand ra, rb;
        QVERIFY(LinkDecoder::decode(LinkEncoder::encode(a), ra));
        QVERIFY(LinkDecoder::decode(LinkEncoder::encode(b), rb));
        QVERIFY(ra.hasBody && ra.body.isEmpty());
        QVERIFY(!rb.hasBody);
    }

    void badHeadersPutTheDecoderInError_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QByteArray good = LinkEncoder::frame(LinkType::Ping, 1, {});
        QByteArray magic = good;
        magic[0] = 'X';
        QByteArray version = good;
        version[4] = char(kVersion + 1);
        QByteArray older = good;
        older[4] = char(kVersion - 1);
        QByteArray type = good;
        type[5] = char(200);
        QByteArray huge = good;
        huge[12] = 1; huge[13] = 0; huge[14] = 0x40; huge[15] = 0;   // 4 MiB + 1
        QTest::newRow("magic") << magic;
        QTest::newRow("version") << version;
        QTest::newRow("older version") << older;
        QTest::newRow("unknown type") << type;
        QTest::newRow("oversized") << huge;
    }

    void badHeadersPutTheDecoderInError()
    {
        QFETCH(QByteArray, bytes);
        LinkDecoder d;
        d.feed(bytes.constData(), bytes.size());
        LinkFrame f;
        QCOMPARE(d.next(f), LinkDecoder::Result::Error);
        QVERIFY(d.failed());
        // stays failed: later good bytes are not trusted
        const QByteArray good = LinkEncoder::frame(LinkType::Ping, 1, {});
        d.feed(good.constData(), good.size());
        QCOMPARE(d.next(f), LinkDecoder::Result::Error);
    }

    void largestFrameIsAcceptedAndOneMoreIsNot()
    {
        const QByteArray payload(int(kMaxPayload), 'x');
        const QByteArray frame = LinkEncoder::frame(LinkType::Event, 1, payload);
        LinkDecoder d;
        d.feed(frame.constData(), frame.size());
        LinkFrame f;
        QCOMPARE(d.next(f), LinkDecoder::Result::Frame);
        QCOMPARE(f.payload.size(), int(kMaxPayload));
    }

    void truncatedPayloadsAreRefused()
    {
        LinkSearchAnswer sa;
        sa.serial = "S";
        sa.model = "IPC";
        const QByteArray full = LinkEncoder::encode(sa);
        for (int n = 0; n < full.size(); ++n) {
            LinkSearchAnswer out;
            QVERIFY2(!LinkDecoder::decode(full.left(n), out), qPrintable(QString::number(n)));
        }
        // a blob length beyond the payload
        LinkAnswer ans;
        ans.hasBody = true;
        ans.body = "abc";
        QByteArray p = LinkEncoder::encode(ans);
        p[9] = char(0xFF);
        LinkAnswer out;
        QVERIFY(!LinkDecoder::decode(p, out));
        // a datagram whose length field disagrees with its size
        QByteArray dg = LinkEncoder::frame(LinkType::SearchQuery, 1, LinkEncoder::encode(LinkSearchQuery{}));
        LinkFrame f;
        QVERIFY(LinkDecoder::decodeDatagram(dg, f));
        QVERIFY(!LinkDecoder::decodeDatagram(dg.left(dg.size() - 1), f));
        QVERIFY(!LinkDecoder::decodeDatagram(dg + "x", f));
    }

    // The hot-path frame: built in one buffer, read without copying its data, and a data
    // length beyond the payload refused.
    void mediaFrameView()
    {
        const QByteArray data(5000, 'v');
        const QByteArray whole = LinkEncoder::mediaFrame(7, 0, true, 1, 1234.5, 40, data.constData(), data.size());
        LinkDecoder dec;
        dec.feed(whole.constData(), whole.size());
        LinkFrame f;
        QCOMPARE(dec.next(f), LinkDecoder::Result::Frame);
        QCOMPARE(f.type, LinkType::MediaFrame);
        LinkMediaFrame m;
        const char *view = nullptr;
        int size = 0;
        QVERIFY(LinkDecoder::decodeFrameView(f.payload, m, &view, &size));
        QCOMPARE(m.streamId, 7u);
        QVERIFY(m.keyFrame && m.lens == 1 && m.timeMs == 1234.5 && m.durationMs == 40);
        QCOMPARE(QByteArray(view, size), data);
        QVERIFY(view >= f.payload.constData() && view + size <= f.payload.constData() + f.payload.size());
        LinkMediaFrame copy;
        QVERIFY(LinkDecoder::decode(f.payload, copy));   // the same bytes as the copying parser reads
        QCOMPARE(copy.data, data);
        QVERIFY(!LinkDecoder::decodeFrameView(f.payload.left(f.payload.size() - 1), m, &view, &size));
        QVERIFY(!LinkDecoder::decodeFrameView(f.payload.left(10), m, &view, &size));
        QByteArray badType = f.payload;
        badType[4] = 2;   // neither video nor audio
        QVERIFY(!LinkDecoder::decodeFrameView(badType, m, &view, &size));

        LinkMediaEnd end;
        QVERIFY(LinkDecoder::decode(LinkEncoder::encode(LinkMediaEnd{9, -16}), end));
        QVERIFY(end.streamId == 9 && end.status == -16);
        LinkUploadData up;
        QVERIFY(LinkDecoder::decode(LinkEncoder::encode(LinkUploadData{3, 65536, "abc"}), up));
        QVERIFY(up.transferId == 3 && up.offset == 65536 && up.data == "abc");
        QVERIFY(!LinkDecoder::decode(LinkEncoder::encode(LinkUploadData{3, 0, "abc"}).left(10), up));
        // a command kind past the last one is refused
        LinkCommand c;
        c.kind = CommandKind::RecordSearch;
        QByteArray cp = LinkEncoder::encode(c);
        QVERIFY(LinkDecoder::decode(cp, c));
        cp[0] = char(kLastCommandKind + 1);
        QVERIFY(!LinkDecoder::decode(cp, c));
    }

    void proofDependsOnPasswordNonceAndUser()
    {
        const QByteArray n1 = LinkAuth::nonce(), n2 = LinkAuth::nonce();
        QCOMPARE(n1.size(), kNonceSize);
        QVERIFY(n1 != n2);
        const QByteArray p = LinkAuth::proof("secret", n1, "admin");
        QCOMPARE(p.size(), kProofSize);
        QVERIFY(LinkAuth::verify("secret", n1, "admin", p));
        QVERIFY(!LinkAuth::verify("secreT", n1, "admin", p));
        QVERIFY(!LinkAuth::verify("secret", n2, "admin", p));
        QVERIFY(!LinkAuth::verify("secret", n1, "admin2", p));
        QVERIFY(!LinkAuth::verify("secret", n1, "admin", p.left(31)));
    }

    // Random mutations of a valid stream: the decoder never crashes or reads out of
    // bounds (run under the sanitizer build), whatever it makes of them.
    void mutatedStreamsNeverCrash()
    {
        const QByteArray base = sampleStream();
        QRandomGenerator rng(1234);
        for (int round = 0; round < 20000; ++round) {
            QByteArray b = base;
            const int edits = 1 + rng.bounded(8);
            for (int e = 0; e < edits; ++e) {
                const int at = rng.bounded(b.size());
                switch (rng.bounded(3)) {
                case 0: b[at] = char(rng.bounded(256)); break;
                case 1: b.remove(at, 1 + rng.bounded(8)); break;
                default: b.insert(at, char(rng.bounded(256))); break;
                }
                if (b.isEmpty())
                    b = "x";
            }
            fuzzLinkDecoder(reinterpret_cast<const uint8_t *>(b.constData()), size_t(b.size()));
        }
        QVERIFY(true);
    }
};

VANTORA_TEST_MAIN_CORE(TestLinkCodec)
#include "tst_link_codec.moc"
