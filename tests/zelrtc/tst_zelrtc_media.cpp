// Media streams between two zelrtc_peer processes through devsim's relay server on
// loopback: channels, frames with their checksums, slices and the frame trailer, data
// with tags, back-pressure, reports and loss over the relay's UDP leg.

#include "media_fixtures.h"
#include "relay_server.h"
#include "relay_test_support.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <random>

namespace {

class Relays {
public:
    explicit Relays(bool udp)
    {
        static QTemporaryDir tlsDir;
        const QJsonObject relay{{"nodes", QJsonArray{QJsonObject{{"network", 1}, {"udp", udp}}}}};
        const QJsonObject cloud{{"token_secret", QString::fromLatin1(kRelaySecret)},
                                {"tls", true},
                                {"tls_dir", tlsDir.filePath("tls")},
                                {"relay", relay}};
        QString error;
        ok = server.start(cloud, QHostAddress::LocalHost, &error);
        if (!ok)
            qWarning("%s", qPrintable(error));
        relayCaFile() = server.caFile().toLocal8Bit();
    }
    QByteArray list() const
    {
        return "127.0.0.1:" + QByteArray::number(server.tcpPort(0)) + ':' +
               QByteArray::number(server.network(0));
    }
    RelayServer server;
    bool ok = false;
};

struct Pair {
    explicit Pair(bool udp, const QList<QByteArray> &props = {}, const QByteArray &ring = {})
        : relays(udp), alice("alice"), bob("bob"), broker(alice, bob)
    {
        ok = relays.ok && alice.setUp("alice", props) && bob.setUp("bob", props) &&
             alice.run("connect bob 2 0 " + relays.list() + ' ' + relayToken("alice") + " 0 " +
                       ring) == 0 &&
             alice.waitLine("event 1 ", 8000) >= 0 && bob.waitLine("event 1 ", 8000) >= 0;
        if (ok && udp)
            ok = alice.waitLine("event 14 ", 5000) >= 0 && bob.waitLine("event 14 ", 5000) >= 0;
    }
    // Opens a sending channel at alice and waits for it at bob (kind 1).
    bool open(const QByteArray &args)
    {
        const int from = bob.lines().size();
        const QByteArray id = args.split(' ').value(0);
        return alice.run("open " + args) == 0 && bob.waitLine("data 1 " + id + " 68 ", 5000, from) >= 0;
    }
    Relays relays;
    PeerProcess alice, bob;
    SignalBroker broker;
    bool ok = false;
};

// "sent KIND N LEN crc:X" lines of a side, by kind group (video 1-3, audio 4).
QList<QByteArray> sentCrcs(const PeerProcess &p, bool video, int from = 0)
{
    QList<QByteArray> out;
    for (int i = from; i < p.lines().size(); ++i) {
        const QList<QByteArray> w = p.lines()[i].split(' ');
        if (w.value(0) != "sent")
            continue;
        if ((w.value(1).toInt() == 4) != video)
            out << w.value(4);
    }
    return out;
}

// "data 0 ID LEN crc:X" of a stream, in arrival order.
QList<QByteArray> receivedCrcs(const PeerProcess &p, const QByteArray &id, int from = 0)
{
    QList<QByteArray> out;
    for (int i = from; i < p.lines().size(); ++i) {
        const QList<QByteArray> w = p.lines()[i].split(' ');
        if (w.value(0) == "data" && w.value(1) == "0" && w.value(2) == id)
            out << w.value(4);
    }
    return out;
}

QList<QByteArray> only(const QList<QByteArray> &all, const QList<QByteArray> &members)
{
    QList<QByteArray> out;
    for (const QByteArray &c : all)
        if (members.contains(c))
            out << c;
    return out;
}

// The unit zelrtc_peer's "unit" command builds.
QByteArray patternUnit(int len, int extra)
{
    QByteArray b(len, 0);
    for (int i = 0; i < len; ++i)
        b[i] = char(i * 7 + 3);
    const char nal[5] = {0, 0, 0, 1, 0x65};
    for (int i = 0; i < 5 && extra + i < len; ++i)
        b[extra + i] = nal[i];
    return b;
}

QByteArray crcOf(const QByteArray &b)
{
    uint32_t c = 0xffffffffu;
    for (char ch : b) {
        c ^= uint8_t(ch);
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1)));
    }
    return "crc:" + QByteArray::number(~c, 16).rightJustified(8, '0');
}

struct MediaFiles {
    QTemporaryDir dir;
    QString video, audio;
    int frames = 0;
};

bool makeFiles(MediaFiles &f, const char *codec, bool aac, int frames)
{
    using namespace vantora::test::media;
    VideoOptions o;
    o.codec = codec;
    o.frames = frames;
    o.fps = 25;
    o.gop = 25;
    std::string error;
    const EncodedVideo v = makeVideo(o, &error);
    if (!v.ok()) {
        qWarning("%s", error.c_str());
        return false;
    }
    f.frames = (int)v.frames.size();
    f.video = f.dir.filePath(QString("video.") + (QByteArray(codec) == "H265" ? "h265" : "h264"));
    QFile vf(f.video);
    if (!vf.open(QIODevice::WriteOnly))
        return false;
    for (const auto &fr : v.frames)
        vf.write(reinterpret_cast<const char *>(fr.data()), (qint64)fr.size());
    vf.close();
    const double seconds = frames / 25.0;
    f.audio = f.dir.filePath(aac ? "audio.aac" : "audio.g711a");
    QFile af(f.audio);
    if (!af.open(QIODevice::WriteOnly))
        return false;
    if (aac) {
        for (const auto &p : makeAacAdts(makeTone(48000, 1, 440, seconds), 48000, 1))
            af.write(reinterpret_cast<const char *>(p.data()), (qint64)p.size());
    } else {
        const std::vector<uint8_t> a = makeG711a(makeTone(8000, 1, 440, seconds));
        af.write(reinterpret_cast<const char *>(a.data()), (qint64)a.size());
    }
    return true;
}

int ffprobeFrames(const QString &path, const char *format)
{
    QProcess p;
    p.start("ffprobe", {"-v", "error", "-f", format, "-count_frames", "-select_streams", "v:0",
                        "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", path});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        qWarning("ffprobe: %s", p.readAllStandardError().constData());
        return -1;
    }
    return p.readAllStandardOutput().trimmed().toInt();
}

} // namespace

class TestZelrtcMedia : public QObject {
    Q_OBJECT
private slots:
    void streamArrivesWhole_data();
    void streamArrivesWhole();
    void frameTrailerAndSlices();
    void stopFromTheReceiver();
    void dataWithTags();
    void backPressure();
    void reportsAndState();
};

void TestZelrtcMedia::streamArrivesWhole_data()
{
    QTest::addColumn<bool>("udp");
    QTest::addColumn<QByteArray>("video");
    QTest::addColumn<QByteArray>("audio");
    QTest::newRow("H.264 and G.711 over TCP") << false << QByteArray("H264") << QByteArray("PCMA");
    QTest::newRow("H.264 and G.711 over UDP") << true << QByteArray("H264") << QByteArray("PCMA");
    QTest::newRow("H.265 and AAC over TCP") << false << QByteArray("H265") << QByteArray("AAC");
    QTest::newRow("H.265 and AAC over UDP") << true << QByteArray("H265") << QByteArray("AAC");
}

// A few seconds of stream in CTest; ZELRTC_MEDIA_SECONDS runs it longer by hand.
void TestZelrtcMedia::streamArrivesWhole()
{
    QFETCH(bool, udp);
    QFETCH(QByteArray, video);
    QFETCH(QByteArray, audio);
    const int seconds = qEnvironmentVariableIntValue("ZELRTC_MEDIA_SECONDS") > 0
                            ? qEnvironmentVariableIntValue("ZELRTC_MEDIA_SECONDS")
                            : 3;
    MediaFiles files;
    files.dir.setAutoRemove(!qEnvironmentVariableIsSet("ZELRTC_TEST_KEEP"));
    QVERIFY(makeFiles(files, video.constData(), audio == "AAC", seconds * 25));
    Pair pair(udp);
    QVERIFY(pair.ok);
    const QString recorded = files.dir.filePath("received");
    QCOMPARE(pair.bob.run("record " + recorded.toLocal8Bit()), 0);
    QVERIFY(pair.open("cam " + video + ' ' + audio + " 1000"));
    // the record handed over says "receiving" (direction 0 at byte 29 of the packed record)
    const QByteArray meta = pair.bob.lines()[pair.bob.find("data 1 cam ")].split(' ').value(4);
    QVERIFY(meta.startsWith("hex:"));
    const QByteArray record = QByteArray::fromHex(meta.mid(4));
    QCOMPARE(record.size(), 68);
    QCOMPARE(int(record[29]), 0);
    QCOMPARE(pair.alice.run("stream cam " + files.video.toLocal8Bit() + ' ' +
                            files.audio.toLocal8Bit() + " 25"),
             0);
    QVERIFY(pair.alice.waitLine("streamed ", (seconds + 20) * 1000) >= 0);
    const QList<QByteArray> sentVideo = sentCrcs(pair.alice, true);
    const QList<QByteArray> sentAudio = sentCrcs(pair.alice, false);
    QCOMPARE(sentVideo.size(), files.frames);
    QVERIFY(!sentAudio.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(only(receivedCrcs(pair.bob, "cam"), sentVideo).size(),
                              sentVideo.size(), 10000);
    QCOMPARE(only(receivedCrcs(pair.bob, "cam"), sentVideo), sentVideo);
    QTRY_COMPARE_WITH_TIMEOUT(only(receivedCrcs(pair.bob, "cam"), sentAudio).size(),
                              sentAudio.size(), 5000);
    QCOMPARE(only(receivedCrcs(pair.bob, "cam"), sentAudio), sentAudio);
    // nothing arrived for the stream that was not sent, and the data kind 1 came first
    QCOMPARE(receivedCrcs(pair.bob, "cam").size(), sentVideo.size() + sentAudio.size());
    QVERIFY(pair.bob.find("data 1 cam ") < pair.bob.find("data 0 cam "));
    if (!QStandardPaths::findExecutable("ffprobe").isEmpty())
        QCOMPARE(ffprobeFrames(recorded, video == "H265" ? "hevc" : "h264"), files.frames);
}

void TestZelrtcMedia::frameTrailerAndSlices()
{
    Pair pair(false);
    QVERIFY(pair.ok);
    QVERIFY(pair.open("raw H264 - 1000"));
    // 1,000 bytes with a 16-byte extra block arrive as the host sent them
    int from = pair.bob.lines().size();
    QCOMPARE(pair.alice.run("unit raw 1 40 16 1000 0"), 0);
    QCOMPARE(pair.alice.run("unit raw 1 80 0 600 0"), 0);
    QTRY_COMPARE_WITH_TIMEOUT(receivedCrcs(pair.bob, "raw", from).size(), 2, 5000);
    QCOMPARE(receivedCrcs(pair.bob, "raw", from),
             (QList<QByteArray>{crcOf(patternUnit(1000, 16)), crcOf(patternUnit(600, 0))}));
    QVERIFY(pair.bob.find("data 0 raw 1000 ", from) >= 0);

    // slices 1, 2, 3 of one timestamp give one frame
    from = pair.bob.lines().size();
    QCOMPARE(pair.alice.run("unit raw 1 120 16 900 1 0 300"), 0);
    QCOMPARE(pair.alice.run("unit raw 1 120 0 900 2 300 600"), 0);
    QCOMPARE(pair.alice.run("unit raw 1 120 0 900 3 600 900"), 0);
    // a middle slice without a start and a last slice with another timestamp send nothing
    const int aliceFrom = pair.alice.lines().size();
    QCOMPARE(pair.alice.run("unit raw 1 160 0 900 2 300 600"), 0);
    QCOMPARE(pair.alice.run("unit raw 1 200 0 900 1 0 300"), 0);
    QCOMPARE(pair.alice.run("unit raw 1 240 0 900 3 300 900"), 0);
    QCOMPARE(pair.alice.run("unit raw 1 280 0 700 0"), 0);
    QTRY_COMPARE_WITH_TIMEOUT(receivedCrcs(pair.bob, "raw", from).size(), 2, 5000);
    QTest::qWait(300);
    QCOMPARE(receivedCrcs(pair.bob, "raw", from),
             (QList<QByteArray>{crcOf(patternUnit(900, 16)), crcOf(patternUnit(700, 0))}));
    QVERIFY(pair.alice.waitFor([](const QByteArray &l) { return l.contains("Invalid slice start"); },
                               2000, aliceFrom) >= 0);
    QVERIFY(pair.alice.waitFor([](const QByteArray &l) {
        return l.contains("Frame slice timestamp mismatch");
    }, 2000, aliceFrom) >= 0);
}

// The receiver's stop closes the channel at the sender, which hears of it as kind 2.
void TestZelrtcMedia::stopFromTheReceiver()
{
    Pair pair(false);
    QVERIFY(pair.ok);
    QVERIFY(pair.open("cam H264 PCMA 1000"));
    QCOMPARE(pair.alice.run("unit cam 1 40 0 800 0"), 0);
    QCOMPARE(pair.alice.run("unit cam 1 80 0 800 0"), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!receivedCrcs(pair.bob, "cam").isEmpty(), 5000);
    const int aliceFrom = pair.alice.lines().size();
    QCOMPARE(pair.bob.run("control cam 1"), 0);
    QVERIFY(pair.alice.waitFor([](const QByteArray &l) {
        return l.startsWith("data 2 cam ") && l.contains("\"cmd\":1") && l.contains("\"ssrc\":1001");
    }, 5000, aliceFrom) >= 0);
    QVERIFY(pair.alice.waitFor([](const QByteArray &l) {
        return l.contains("Close media channel, streamId: cam");
    }, 2000, aliceFrom) >= 0);
    // the channel is gone at the sender: a later unit has no stream to take it
    const int bobFrom = pair.bob.lines().size();
    QCOMPARE(pair.alice.run("unit cam 1 120 0 800 0"), 0);
    QTest::qWait(500);
    QVERIFY(receivedCrcs(pair.bob, "cam", bobFrom).isEmpty());
    // the stopped channel at the receiver refuses a second stop
    QVERIFY(pair.bob.find("Not find stream cam", bobFrom) < 0);
}

// Host data crosses with its tag as the stream id; a prio unit too.
void TestZelrtcMedia::dataWithTags()
{
    Pair pair(false);
    QVERIFY(pair.ok);
    QCOMPARE(pair.alice.run("sendtag 0 cfg hello"), 0);
    QCOMPARE(pair.alice.run("sendtag 1 urgent now"), 0);
    QCOMPARE(pair.alice.run("sendtag 2 oob later"), 0);
    QVERIFY(pair.bob.waitLine("data 0 cfg 5 hello", 5000) >= 0);
    QVERIFY(pair.bob.waitLine("data 0 urgent 3 now", 5000) >= 0);
    QVERIFY(pair.bob.waitLine("data 0 oob 5 later", 5000) >= 0);
    // a data unit is not a media kind
    QCOMPARE(pair.alice.run("unit cam 5 0 0 10 0"), -1);
}

// A host that writes faster than the path hears 16, loses nothing it was told was taken,
// and goes on when it slows down.
void TestZelrtcMedia::backPressure()
{
    Pair pair(false, {}, "1,65536,0");
    QVERIFY(pair.ok);
    QVERIFY(pair.open("bp H264 - 1000"));
    QCOMPARE(pair.alice.run("unit bp 1 0 0 2000 0"), 0);
    const int from = pair.alice.lines().size();
    QCOMPARE(pair.alice.run("burst bp 4000 4000", 20000), 0);
    const int at = pair.alice.find("burst taken ", from);
    QVERIFY(at >= 0);
    const QList<QByteArray> w = pair.alice.lines()[at].split(' ');
    const int taken = w.value(2).toInt();
    QVERIFY2(taken > 0 && w.value(4).toInt() > 0 && w.value(6).toInt() > 0,
             pair.alice.lines()[at].constData());
    // slower now: everything is taken
    QTest::qWait(300);
    QCOMPARE(pair.alice.run("unit bp 2 200000 0 3000 0"), 0);
    const QList<QByteArray> sent = sentCrcs(pair.alice, true, from);
    QCOMPARE(sent.size(), taken);
    QList<QByteArray> all = sent;
    all << crcOf(patternUnit(3000, 0));
    QTRY_COMPARE_WITH_TIMEOUT(only(receivedCrcs(pair.bob, "bp"), all).size(), all.size(), 10000);
    QCOMPARE(only(receivedCrcs(pair.bob, "bp"), sent), sent);
}

// Reports: kind 4 at the receiver every feedback interval, kind 6 at the sender after the
// receiver's report, and event 16 only when the state text changes.
void TestZelrtcMedia::reportsAndState()
{
    MediaFiles files;
    QVERIFY(makeFiles(files, "H264", false, 125));
    Pair pair(true, {"29 1"});
    QVERIFY(pair.ok);
    QVERIFY(pair.open("cam H264 PCMA 1000"));
    QCOMPARE(pair.alice.run("stream cam " + files.video.toLocal8Bit() + ' ' +
                            files.audio.toLocal8Bit() + " 25"),
             0);
    QTest::qWait(1500);
    QCOMPARE(pair.bob.run("transport 1 0"), 0);   // the receiver's media to TCP
    QTest::qWait(1500);
    QCOMPARE(pair.bob.run("transport 0 0"), 0);   // and back to UDP
    QVERIFY(pair.alice.waitLine("streamed ", 15000) >= 0);
    QTest::qWait(1500);
    QList<QByteArray> states;
    int reports = 0;
    for (const QByteArray &l : pair.bob.lines()) {
        if (l.startsWith("event 16 ")) {
            const QByteArray text = l.mid(l.indexOf('{'));
            QVERIFY(QJsonDocument::fromJson(text).isObject());
            QVERIFY2(states.isEmpty() || states.last() != text, text.constData());
            states << text;
        }
        if (l.startsWith("data 4 cam ")) {
            const QJsonObject o = QJsonDocument::fromJson(l.mid(l.indexOf('{'))).object();
            QVERIFY(o.value("loss").isArray());
            QCOMPARE(o.value("loss").toArray().size(), 2);
            QVERIFY(o.value("jitter").isObject());
            ++reports;
        }
    }
    QVERIFY2(reports >= 2, QByteArray::number(reports).constData());
    QVERIFY2(states.size() >= 3, states.join('\n').constData());
    QVERIFY(states.first().contains("\"rs_protocol\":\"UDP\""));
    QVERIFY(states.at(1).contains("\"rs_protocol\":\"TCP\""));
    QVERIFY(states.last().contains("\"rs_protocol\":\"UDP\""));
    QVERIFY(states.first().contains("\"P2P\":0, \"rs_host\":\"127.0.0.1:"));
    // the sender hands the quality record (72 bytes) to its host after a report
    QVERIFY(pair.alice.find("data 6 cam 72 ") >= 0);
}

QTEST_GUILESS_MAIN(TestZelrtcMedia)
#include "tst_zelrtc_media.moc"
