// The device link codec: round trips, the stream decoder on split and joined input, bad
// input (bad magic, oversized and truncated frames, random mutations), and the sealing of
// frames after the login; the upload check against zlib's own CRC-32.

#include "link_auth.h"
#include "link_cipher.h"
#include "link_decoder.h"
#include "link_digest.h"
#include "link_encoder.h"
#include "link_fuzz_body.h"
#include "test_support.h"

#include <QRandomGenerator>

#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <zlib.h>

using namespace devkora::link;

namespace {

// The two ends of one login, keyed from the same password and nonces.
struct Pair {
    LinkCipher client, device;
    QByteArray deviceNonce = LinkAuth::nonce(), clientNonce = LinkAuth::nonce();
    Pair(const QByteArray &devicePassword = "secret")
    {
        QVERIFY(client.start(LinkCipher::Side::Client, "secret", deviceNonce, clientNonce, "admin"));
        QVERIFY(device.start(LinkCipher::Side::Device, devicePassword, deviceNonce, clientNonce, "admin"));
    }
};

// The README's construction done here with OpenSSL alone: the 64 session-key bytes, and a
// whole sealed frame under one of them.
QByteArray readmeKeys(const QByteArray &password, const QByteArray &salt, const QByteArray &user)
{
    QByteArray info("devkora-link-v2 session keys", 29);   // with its NUL
    info += user;
    QByteArray out(64, Qt::Uninitialized);
    size_t len = size_t(out.size());
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr);
    const bool ok = ctx && EVP_PKEY_derive_init(ctx) == 1 && EVP_PKEY_CTX_set_hkdf_md(ctx, EVP_sha256()) == 1 &&
                    EVP_PKEY_CTX_set1_hkdf_salt(ctx, reinterpret_cast<const unsigned char *>(salt.constData()), salt.size()) == 1 &&
                    EVP_PKEY_CTX_set1_hkdf_key(ctx, reinterpret_cast<const unsigned char *>(password.constData()), password.size()) == 1 &&
                    EVP_PKEY_CTX_add1_hkdf_info(ctx, reinterpret_cast<const unsigned char *>(info.constData()), info.size()) == 1 &&
                    EVP_PKEY_derive(ctx, reinterpret_cast<unsigned char *>(out.data()), &len) == 1;
    EVP_PKEY_CTX_free(ctx);
    return ok ? out : QByteArray();
}

QByteArray readmeSeal(const QByteArray &key, uint64_t counter, LinkType type, uint32_t sequence, const QByteArray &plain)
{
    char head[kHeaderSize];
    LinkEncoder::header(head, type, kFlagSealed, sequence, uint32_t(plain.size() + kSealOverhead));
    QByteArray counterBytes(8, Qt::Uninitialized);
    for (int i = 0; i < 8; ++i)
        counterBytes[i] = char((counter >> (8 * i)) & 0xFF);
    const QByteArray iv = QByteArray(4, '\0') + counterBytes;
    QByteArray cipherText(plain.size(), Qt::Uninitialized);
    unsigned char tag[16];
    int len = 0;
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                       reinterpret_cast<const unsigned char *>(iv.constData()));
    EVP_EncryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char *>(head), kHeaderSize);
    if (!plain.isEmpty())
        EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char *>(cipherText.data()), &len,
                          reinterpret_cast<const unsigned char *>(plain.constData()), plain.size());
    EVP_EncryptFinal_ex(ctx, tag, &len);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, tag);
    EVP_CIPHER_CTX_free(ctx);
    return QByteArray(head, kHeaderSize) + cipherText + counterBytes + QByteArray(reinterpret_cast<char *>(tag), 16);
}

LinkFrame decodeOne(const QByteArray &bytes, LinkDecoder::Result *result = nullptr)
{
    LinkDecoder d;
    d.feed(bytes.constData(), bytes.size());
    LinkFrame f;
    const LinkDecoder::Result r = d.next(f);
    if (result)
        *result = r;
    return f;
}

} // namespace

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

    void sealedFramesOpenOnTheOtherSideOnly()
    {
        Pair p;
        const QByteArray body = "<WIFIConfig Passwd=\"Wifi-Pa55\" />";
        const QByteArray sealed = p.client.seal(LinkType::Command, 5, body);
        QCOMPARE(sealed.size(), kHeaderSize + body.size() + kSealOverhead);
        QVERIFY(!sealed.contains("Wifi-Pa55") && !sealed.contains("<WIFI"));
        LinkDecoder::Result r;
        LinkFrame f = decodeOne(sealed, &r);
        QCOMPARE(r, LinkDecoder::Result::Frame);
        QCOMPARE(f.type, LinkType::Command);
        QCOMPARE(f.sequence, 5u);
        QVERIFY(f.flags & kFlagSealed);
        LinkFrame wrongWay = f;
        QCOMPARE(p.client.open(wrongWay), LinkCipher::Open::Failed);   // each direction has its own key
        QCOMPARE(p.device.open(f), LinkCipher::Open::Ok);
        QCOMPARE(f.payload, body);

        // device to client, many frames in order, an empty one and one in two pieces
        for (int i = 0; i < 3; ++i) {
            LinkFrame g = decodeOne(p.device.seal(LinkType::Answer, uint32_t(i), QByteArray::number(i)));
            QCOMPARE(p.client.open(g), LinkCipher::Open::Ok);
            QCOMPARE(g.payload, QByteArray::number(i));
        }
        LinkFrame empty = decodeOne(p.device.seal(LinkType::Pong, 9, QByteArray()));
        QCOMPARE(p.client.open(empty), LinkCipher::Open::Ok);
        QVERIFY(empty.payload.isEmpty());
        LinkFrame joined = decodeOne(p.device.seal(LinkType::MediaFrame, 0, "head", 4, "-tail", 5));
        QCOMPARE(p.client.open(joined), LinkCipher::Open::Ok);
        QCOMPARE(joined.payload, QByteArray("head-tail"));

        // the largest payload still passes the decoder once sealed; one byte more is not sealed
        const QByteArray big(int(kMaxPayload), 'm');
        LinkFrame largest = decodeOne(p.device.seal(LinkType::MediaFrame, 0, big), &r);
        QCOMPARE(r, LinkDecoder::Result::Frame);
        QCOMPARE(p.client.open(largest), LinkCipher::Open::Ok);
        QCOMPARE(largest.payload.size(), big.size());
        QVERIFY(p.device.seal(LinkType::MediaFrame, 0, big + "x").isEmpty());

        // a cleared cipher seals nothing and opens nothing
        p.device.clear();
        QVERIFY(p.device.seal(LinkType::Answer, 1, "x").isEmpty());
        LinkFrame late = decodeOne(p.client.seal(LinkType::Ping, 1, QByteArray()));
        QCOMPARE(p.device.open(late), LinkCipher::Open::NotSealed);
    }

    // Whichever implementation seals (see LinkCipher::implementation), the bytes on the wire
    // are the README's, computed here with OpenSSL alone, and frames made that way open.
    void sealingIsTheReadmeConstruction()
    {
        qInfo("sealing with %s", LinkCipher::implementation());
        Pair p;
        const QByteArray keys = readmeKeys("secret", p.deviceNonce + p.clientNonce, "admin");
        QCOMPARE(keys.size(), 64);
        const QByteArray toDevice = keys.left(32), toClient = keys.mid(32);
        QByteArray chunk(65536, Qt::Uninitialized);
        for (int i = 0; i < chunk.size(); ++i)
            chunk[i] = char(i * 7 + 3);
        const QByteArray head("0123456789ab");
        // an empty payload, a short one, an upload chunk in two pieces (its fields, then the bytes)
        QCOMPARE(p.client.seal(LinkType::Ping, 1, QByteArray()), readmeSeal(toDevice, 0, LinkType::Ping, 1, {}));
        QCOMPARE(p.client.seal(LinkType::Command, 2, "<x/>"), readmeSeal(toDevice, 1, LinkType::Command, 2, "<x/>"));
        QByteArray reused;
        for (uint64_t counter = 2; counter < 5; ++counter) {
            QVERIFY(p.client.sealInto(reused, LinkType::UploadData, 0, head.constData(), head.size(), chunk.constData(),
                                      chunk.size() - int(counter)));
            QCOMPARE(reused, readmeSeal(toDevice, counter, LinkType::UploadData, 0, head + chunk.left(chunk.size() - int(counter))));
        }
        // the other way, opened by the client, and not once a bit of the tag changes
        const QByteArray answer = readmeSeal(toClient, 0, LinkType::Answer, 7, chunk);
        LinkFrame f = decodeOne(answer);
        QCOMPARE(p.client.open(f), LinkCipher::Open::Ok);
        QCOMPARE(f.payload, chunk);
        QByteArray forged = readmeSeal(toClient, 1, LinkType::Answer, 8, "ok");
        forged[forged.size() - 1] = char(forged[forged.size() - 1] ^ 1);
        LinkFrame g = decodeOne(forged);
        QCOMPARE(p.client.open(g), LinkCipher::Open::Failed);
        QVERIFY(g.payload.isEmpty());
    }

    // what a peer in the middle may do to the device's frames, and what the client makes of it
    void tamperedFramesDoNotOpen_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("expected");
        QTest::newRow("payload bit") << "payload" << int(LinkCipher::Open::Failed);
        QTest::newRow("sequence bit") << "sequence" << int(LinkCipher::Open::Failed);
        QTest::newRow("spare flag bit") << "flags" << int(LinkCipher::Open::Failed);
        QTest::newRow("other type") << "type" << int(LinkCipher::Open::Failed);
        QTest::newRow("tag bit") << "tag" << int(LinkCipher::Open::Failed);
        QTest::newRow("counter rewritten") << "counter" << int(LinkCipher::Open::Skipped);
        QTest::newRow("replayed") << "replay" << int(LinkCipher::Open::Repeated);
        QTest::newRow("one dropped") << "drop" << int(LinkCipher::Open::Skipped);
        QTest::newRow("replay with the next counter") << "replay-recounted" << int(LinkCipher::Open::Failed);
        QTest::newRow("sent in the clear") << "plain" << int(LinkCipher::Open::NotSealed);
        QTest::newRow("cut below the seal") << "short" << int(LinkCipher::Open::Short);
        QTest::newRow("other password") << "password" << int(LinkCipher::Open::Failed);
    }

    void tamperedFramesDoNotOpen()
    {
        QFETCH(QString, change);
        QFETCH(int, expected);
        Pair p(change == "password" ? "secreT" : "secret");
        const QByteArray body = "<RESPONSE_PARAM Status=\"0\" />";
        const QByteArray first = p.device.seal(LinkType::Answer, 7, body);
        QByteArray next = p.device.seal(LinkType::Answer, 8, body);
        if (change != "replay" && change != "drop" && change != "replay-recounted") {
            LinkFrame ok = decodeOne(first);
            QCOMPARE(p.client.open(ok), change == "password" ? LinkCipher::Open::Failed : LinkCipher::Open::Ok);
            if (change == "password")
                return;
        }
        QByteArray bytes = next;
        const int trailer = bytes.size() - kSealOverhead;
        if (change == "payload") {
            bytes[kHeaderSize + 3] = char(bytes[kHeaderSize + 3] ^ 0x01);
        } else if (change == "sequence") {
            bytes[8] = char(bytes[8] ^ 0x80);
        } else if (change == "flags") {
            bytes[7] = char(bytes[7] ^ 0x40);
        } else if (change == "type") {
            bytes[5] = char(LinkType::Event);
        } else if (change == "tag") {
            bytes[bytes.size() - 1] = char(bytes[bytes.size() - 1] ^ 0x10);
        } else if (change == "counter") {
            bytes[trailer] = char(bytes[trailer] + 5);
        } else if (change == "replay") {
            LinkFrame once = decodeOne(first);
            QCOMPARE(p.client.open(once), LinkCipher::Open::Ok);
            bytes = first;
        } else if (change == "drop") {
            // first never arrives
        } else if (change == "replay-recounted") {
            LinkFrame once = decodeOne(first);
            QCOMPARE(p.client.open(once), LinkCipher::Open::Ok);
            bytes = first;
            bytes[trailer] = 1;   // the counter the client expects now: the tag still gives it away
        } else if (change == "plain") {
            bytes = LinkEncoder::frame(LinkType::Answer, 8, LinkEncoder::encode(LinkAnswer{1012, 0, true, body}));
        } else if (change == "short") {
            bytes = LinkEncoder::frame(LinkType::Answer, 8, QByteArray(kSealOverhead - 1, 'x'));
            bytes[6] = char(kFlagSealed);
        }
        LinkDecoder::Result r;
        LinkFrame f = decodeOne(bytes, &r);
        QCOMPARE(r, LinkDecoder::Result::Frame);
        QCOMPARE(int(p.client.open(f)), expected);
        if (expected == int(LinkCipher::Open::Failed))
            QVERIFY(f.payload.isEmpty());   // nothing of a forged frame is left to read
    }

    // Random changes to a sealed stream: whatever still opens is exactly what was sealed,
    // in order; a change never yields a different payload.
    void mutatedSealedStreamsNeverOpenAltered()
    {
        const QByteArray dn = LinkAuth::nonce(), cn = LinkAuth::nonce();
        LinkCipher sender;
        QVERIFY(sender.start(LinkCipher::Side::Device, "pw", dn, cn, "admin"));
        const QList<QByteArray> payloads = {"<RESPONSE_PARAM A=\"1\" />", QByteArray(300, 'm'), "tail"};
        QByteArray stream;
        for (int i = 0; i < payloads.size(); ++i)
            stream += sender.seal(LinkType::Answer, uint32_t(10 + i), payloads[i]);
        QRandomGenerator rng(99);
        int rejected = 0;
        for (int round = 0; round < 3000; ++round) {
            QByteArray b = stream;
            const int at = rng.bounded(b.size());
            switch (rng.bounded(3)) {
            case 0: b[at] = char(b[at] ^ (1 << rng.bounded(8))); break;
            case 1: b.remove(at, 1 + rng.bounded(8)); break;
            default: b.insert(at, char(rng.bounded(256))); break;
            }
            LinkCipher receiver;
            QVERIFY(receiver.start(LinkCipher::Side::Client, "pw", dn, cn, "admin"));
            LinkDecoder d;
            d.feed(b.constData(), b.size());
            LinkFrame f;
            int opened = 0;
            while (d.next(f) == LinkDecoder::Result::Frame) {
                if (receiver.open(f) != LinkCipher::Open::Ok)
                    break;
                QVERIFY(opened < payloads.size());
                QCOMPARE(f.payload, payloads[opened]);
                QCOMPARE(f.sequence, uint32_t(10 + opened));
                ++opened;
            }
            rejected += opened < payloads.size();
        }
        QCOMPARE(rejected, 3000);   // every change was caught somewhere in the stream
    }

    // An older peer's header is refused with its version, and gets an Error it can read.
    void olderVersionIsRecognised()
    {
        QByteArray old = LinkEncoder::frame(LinkType::Challenge, 0, LinkEncoder::encode(LinkChallenge{}));
        old[4] = 1;
        LinkDecoder::Result r;
        LinkDecoder d;
        d.feed(old.constData(), old.size());
        LinkFrame f;
        QCOMPARE(d.next(f), LinkDecoder::Result::Error);
        QCOMPARE(int(d.refusedVersion()), 1);
        QVERIFY(d.error().contains("version 1"));
        LinkDecoder garbage;
        garbage.feed("XXXXXXXXXXXXXXXXXXXX", 20);
        QCOMPARE(garbage.next(f), LinkDecoder::Result::Error);
        QCOMPARE(int(garbage.refusedVersion()), 0);

        const QByteArray refusal = LinkEncoder::versionRefusal(1, "link version 2 required");
        QCOMPARE(int(refusal[4]), 1);
        QByteArray asCurrent = refusal;
        asCurrent[4] = char(kVersion);
        f = decodeOne(asCurrent, &r);
        QCOMPARE(r, LinkDecoder::Result::Frame);
        QCOMPARE(f.type, LinkType::Error);
        LinkError e;
        QVERIFY(LinkDecoder::decode(f.payload, e));
        QCOMPARE(e.message, QByteArray("link version 2 required"));
    }

    // The folded CRC must give zlib's value for every length around its 16-, 64- and 256-byte
    // steps (the AVX-512 form from 256 bytes where it runs), from any start value and
    // alignment, whole or added in pieces.
    void uploadCheckIsZlibsCrc()
    {
        QRandomGenerator rng(99);
        QByteArray bytes(3 * 65536 + 64, Qt::Uninitialized);
        for (char &c : bytes)
            c = char(rng.bounded(256));
        const auto zlib = [&](uLong start, int at, int n) {
            return uint32_t(crc32_z(start, reinterpret_cast<const Bytef *>(bytes.constData() + at), z_size_t(n)));
        };
        for (const int n : {0, 1, 15, 16, 17, 63, 64, 65, 79, 80, 127, 128, 129, 200, 255, 256, 257, 271, 319, 320,
                             511, 512, 513, 1000, 65536, 65536 + 13, 3 * 65536}) {
            for (const int at : {0, 1, 7, 13}) {
                for (const uint32_t start : {0u, 1u, 0xFFFFFFFFu, 0x89ABCDEFu})
                    QCOMPARE(crc32(start, bytes.constData() + at, size_t(n)), zlib(start, at, n));
            }
        }
        // in the pieces of an upload (the last one short) and in odd pieces
        for (const int piece : {65536, 4093, 1}) {
            const int total = piece == 1 ? 300 : 3 * 65536 + 61;
            TransferDigest d;
            for (int off = 0; off < total; off += piece)
                d.add(bytes.constData() + off, qMin(piece, total - off));
            QCOMPARE(d.hex(), QByteArray::number(qulonglong(zlib(0, 0, total)), 16).rightJustified(8, '0'));
        }
        QCOMPARE(TransferDigest::of("123456789"), QByteArray("cbf43926"));   // the CRC-32 check value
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
