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
#include <QElapsedTimer>
#include <QUdpSocket>

#include <functional>
#include <memory>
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
    explicit Pair(bool udp, const QList<QByteArray> &props = {}, const QByteArray &ring = {},
                  const std::function<void(RelayServer &)> &before = {},
                  const QString &aliceProgram = ZELRTC_PEER_PATH)
        : relays(udp), alice("alice", aliceProgram), bob("bob"), broker(alice, bob)
    {
        if (before && relays.ok)
            before(relays.server);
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

bool makeFiles(MediaFiles &f, const char *codec, bool aac, int frames, int gop = 25)
{
    using namespace vantora::test::media;
    VideoOptions o;
    o.codec = codec;
    o.frames = frames;
    o.fps = 25;
    o.gop = gop;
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
        const std::vector<uint8_t> a = makeG711a(makeTone(8000, 1, 437.7, seconds));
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

// Sits between the peers and the relay's UDP leg, one upstream socket per peer, and drops
// RTP datagrams (frame type 6) at random (seeded), in bursts, or all of them for a while.
class LossyForwarder : public QObject {
public:
    explicit LossyForwarder(quint16 relayPort, double loss, int burstEvery, int burstLength)
        : m_relayPort(relayPort), m_loss(loss), m_burstEvery(burstEvery), m_burstLength(burstLength)
    {
        m_listen.bind(QHostAddress(QHostAddress::LocalHost), quint16(0));
        connect(&m_listen, &QUdpSocket::readyRead, this, [this] {
            while (m_listen.hasPendingDatagrams()) {
                QHostAddress from;
                quint16 port = 0;
                QByteArray d(int(m_listen.pendingDatagramSize()), 0);
                d.resize(int(m_listen.readDatagram(d.data(), d.size(), &from, &port)));
                QUdpSocket *&up = m_up[port];
                if (!up) {
                    up = new QUdpSocket(this);
                    up->bind(QHostAddress(QHostAddress::LocalHost), quint16(0));
                    connect(up, &QUdpSocket::readyRead, this, [this, up, port] {
                        while (up->hasPendingDatagrams()) {
                            QByteArray b(int(up->pendingDatagramSize()), 0);
                            b.resize(int(up->readDatagram(b.data(), b.size())));
                            if (!drop(b))
                                m_listen.writeDatagram(b, QHostAddress::LocalHost, port);
                        }
                    });
                }
                if (!drop(d))
                    up->writeDatagram(d, QHostAddress::LocalHost, m_relayPort);
            }
        });
    }
    quint16 port() const { return m_listen.localPort(); }
    // Every RTP datagram for ms, and every retransmission for retransmitMs, starting afterMs
    // after the first RTP datagram: timed from the stream's arrival on the leg, not from the
    // test's commands, so a slow start on a loaded machine cannot shift the cut.
    void blackout(int ms, int retransmitMs, int afterMs)
    {
        m_stream.invalidate();
        m_blackoutMs = ms;
        m_retransmitMs = retransmitMs;
        m_blackoutAfter = afterMs;
    }
    void lossless() { m_loss = 0; m_burstEvery = 0; }
    int rtp = 0, dropped = 0;

private:
    bool drop(const QByteArray &d)
    {
        if (d.size() < 5 || !d.startsWith("$ZEL") || (uint8_t(d[4]) >> 2) != 6)
            return false;
        if (!m_stream.isValid())
            m_stream.start();
        // the first packets pass: a receiver cannot know of a loss before its first packet
        if (++rtp <= 20)
            return false;
        const qint64 cut = m_stream.elapsed() - m_blackoutAfter;
        bool out = m_blackoutMs > 0 && cut >= 0 && cut < m_blackoutMs;
        if (m_retransmitMs > 0 && cut >= 0 && cut < m_retransmitMs && retransmission(d))
            out = true;
        if (m_burstEvery > 0 && rtp % m_burstEvery < m_burstLength)
            out = true;
        if (std::uniform_real_distribution<double>(0, 1)(m_random) < m_loss)
            out = true;
        dropped += out;
        return out;
    }
    // Extension item 4 (retransmission) in the frame's items.
    static bool retransmission(const QByteArray &d)
    {
        const int extLen = d.size() > 5 ? uint8_t(d[5]) : 0;
        int i = (uint8_t(d[4]) & 1) ? 10 : 6;
        const int end = std::min<int>(d.size(), i + extLen);
        while (i + 2 <= end) {
            const int tag = uint8_t(d[i]), len = uint8_t(d[i + 1]);
            if (tag == 4 && len == 1 && i + 2 < end && d[i + 2] == 1)
                return true;
            i += 2 + len;
        }
        return false;
    }
    QUdpSocket m_listen;
    QHash<quint16, QUdpSocket *> m_up;
    quint16 m_relayPort;
    double m_loss;
    int m_burstEvery, m_burstLength;
    std::mt19937 m_random{20261217};
    QElapsedTimer m_stream;
    int m_blackoutMs = 0;
    int m_blackoutAfter = 0;
    int m_retransmitMs = 0;
};

// Relays kind 3 of the receiver to the sender as a key-frame request.
void answerKeyRequests(Pair &pair)
{
    auto broker = pair.bob.onLine;
    pair.bob.onLine = [&pair, broker](const QByteArray &l) {
        if (broker)
            broker(l);
        if (l.startsWith("data 3 "))
            pair.alice.write("keyframe");
    };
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
    void lossIsRecovered();
    void lossBeyondRecoveryAsksForAKeyFrame();
    void hostThreadsUnderThreadSanitizer();
};

void TestZelrtcMedia::streamArrivesWhole_data()
{
    QTest::addColumn<bool>("udp");
    QTest::addColumn<QByteArray>("video");
    QTest::addColumn<QByteArray>("audio");
    QTest::addColumn<bool>("encrypt");
    QTest::newRow("H.264 and G.711 over TCP") << false << QByteArray("H264") << QByteArray("PCMA") << false;
    QTest::newRow("H.264 and G.711 over UDP") << true << QByteArray("H264") << QByteArray("PCMA") << false;
    QTest::newRow("H.265 and AAC over TCP") << false << QByteArray("H265") << QByteArray("AAC") << false;
    QTest::newRow("H.265 and AAC over UDP") << true << QByteArray("H265") << QByteArray("AAC") << false;
    QTest::newRow("H.265 enciphered parameter sets") << true << QByteArray("H265") << QByteArray("PCMA") << true;
}

// A few seconds of stream in CTest; ZELRTC_MEDIA_SECONDS runs it longer by hand.
void TestZelrtcMedia::streamArrivesWhole()
{
    QFETCH(bool, udp);
    QFETCH(QByteArray, video);
    QFETCH(QByteArray, audio);
    QFETCH(bool, encrypt);
    const int seconds = qEnvironmentVariableIntValue("ZELRTC_MEDIA_SECONDS") > 0
                            ? qEnvironmentVariableIntValue("ZELRTC_MEDIA_SECONDS")
                            : 3;
    MediaFiles files;
    files.dir.setAutoRemove(!qEnvironmentVariableIsSet("ZELRTC_TEST_KEEP"));
    QVERIFY(makeFiles(files, video.constData(), audio == "AAC", seconds * 25));
    Pair pair(udp, encrypt ? QList<QByteArray>{"42 1"} : QList<QByteArray>{});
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

// 5 % random loss and bursts between the peers and the relay's UDP leg: NACK and
// retransmission still deliver every frame in order, and the reports show the loss.
void TestZelrtcMedia::lossIsRecovered()
{
    MediaFiles files;
    QVERIFY(makeFiles(files, "H264", false, 75));
    std::unique_ptr<LossyForwarder> fwd;
    Pair pair(true, {"29 1"}, {}, [&](RelayServer &server) {
        fwd.reset(new LossyForwarder(server.udpPort(0), 0.05, 60, 4));
        server.command("udp-advertise 0 " + QByteArray::number(fwd->port()) + " bob-");
    });
    QVERIFY(pair.ok);
    QVERIFY(pair.open("cam H264 PCMA 1000"));
    QCOMPARE(pair.alice.run("stream cam " + files.video.toLocal8Bit() + ' ' +
                            files.audio.toLocal8Bit() + " 25"),
             0);
    // the last frames of a stream have nothing behind them that would show their loss
    QTest::qWait(2300);
    fwd->lossless();
    QVERIFY(pair.alice.waitLine("streamed ", 20000) >= 0);
    const QList<QByteArray> sentVideo = sentCrcs(pair.alice, true);
    const QList<QByteArray> sentAudio = sentCrcs(pair.alice, false);
    QTRY_COMPARE_WITH_TIMEOUT(only(receivedCrcs(pair.bob, "cam"), sentVideo).size(),
                              sentVideo.size(), 10000);
    QCOMPARE(only(receivedCrcs(pair.bob, "cam"), sentVideo), sentVideo);
    QTRY_COMPARE_WITH_TIMEOUT(only(receivedCrcs(pair.bob, "cam"), sentAudio).size(),
                              sentAudio.size(), 5000);
    QCOMPARE(only(receivedCrcs(pair.bob, "cam"), sentAudio), sentAudio);
    QVERIFY2(fwd->dropped >= 8, QByteArray::number(fwd->dropped).constData());
    QVERIFY(pair.bob.find("data 3 cam") < 0);   // nothing was beyond recovery
    // a report of the receiver shows the video loss
    QTest::qWait(2500);
    double most = 0;
    for (const QByteArray &l : pair.bob.lines())
        if (l.startsWith("data 4 cam ")) {
            const QJsonObject o = QJsonDocument::fromJson(l.mid(l.indexOf('{'))).object();
            for (const QJsonValue &e : o.value("loss").toArray())
                if (e.toObject().value("payload").toInt() == 96)
                    most = std::max(most, e.toObject().value("max").toDouble());
        }
    QVERIFY2(most > 0, QByteArray::number(most).constData());
}

// All RTP and its retransmissions lost for a while: the receiver skips what it cannot
// rebuild and passes nothing broken; with no key frame coming, its health check wants one
// (kind 3, at most once per 2 s), the sender answers with a key frame and the stream goes on.
void TestZelrtcMedia::lossBeyondRecoveryAsksForAKeyFrame()
{
    // On a loaded machine the relay's health check can move media to TCP before the receiver
    // gives up on the lost packets, and TCP then recovers them: about one run in twenty.
    if (qEnvironmentVariableIsEmpty("ZELRTC_TIMING_TESTS"))
        QSKIP("timing-dependent: set ZELRTC_TIMING_TESTS=1 to run it");
    MediaFiles files;
    // one key frame per 7 s copy, two copies: the health check's 5 s fall inside one copy
    QVERIFY(makeFiles(files, "H264", false, 175, 250));
    std::unique_ptr<LossyForwarder> fwd;
    Pair pair(true, {"26 1"}, {}, [&](RelayServer &server) {
        fwd.reset(new LossyForwarder(server.udpPort(0), 0, 0, 0));
        server.command("udp-advertise 0 " + QByteArray::number(fwd->port()) + " bob-");
    });
    QVERIFY(pair.ok);
    answerKeyRequests(pair);
    fwd->blackout(1500, 1 << 30, 600);   // no retransmission ever gets through
    QVERIFY(pair.open("cam H264 - 1000"));
    QCOMPARE(pair.bob.run("control cam 4"), 0);   // health timing
    QCOMPARE(pair.alice.run("stream cam " + files.video.toLocal8Bit() + " - 25 0 2"), 0);
    QVERIFY(pair.alice.waitLine("streamed ", 30000) >= 0);
    QTest::qWait(1000);
    int requests = 0;
    for (const QByteArray &l : pair.bob.lines())
        requests += l.startsWith("data 3 cam");
    QVERIFY(requests >= 1);
    QVERIFY2(requests <= 5, QByteArray::number(requests).constData());   // 2 s apart at least
    QVERIFY(pair.alice.find("skipped ") >= 0);   // the sender answered with a key frame
    const QList<QByteArray> sent = sentCrcs(pair.alice, true);
    const QList<QByteArray> got = only(receivedCrcs(pair.bob, "cam"), sent);
    // what arrived is sent frames in their order, and the stream went on after the answer
    int at = 0;
    for (const QByteArray &c : got) {
        const int i = sent.indexOf(c, at);
        QVERIFY(i >= 0);
        at = i + 1;
    }
    QCOMPARE(got.size(), receivedCrcs(pair.bob, "cam").size());
    QVERIFY2(got.size() < sent.size(), QByteArray("dropped " + QByteArray::number(fwd->dropped) + " rtp " + QByteArray::number(fwd->rtp)).constData());
    QVERIFY(!got.isEmpty() && got.last() == sent.last());
}

// Four host threads write media and data into one connection while the engine drains it,
// in a sender built with ThreadSanitizer (halting at the first report); every stream and
// every data unit arrives whole and in order.
void TestZelrtcMedia::hostThreadsUnderThreadSanitizer()
{
#ifndef ZELRTC_TSAN_PEER_PATH
    QSKIP("no ThreadSanitizer build of zelrtc_peer");
#else
    qputenv("TSAN_OPTIONS", "halt_on_error=1 exitcode=66 report_signal_unsafe=0");
    Pair pair(false, {}, "1,262144,0", {}, ZELRTC_TSAN_PEER_PATH);
    qunsetenv("TSAN_OPTIONS");
    QVERIFY(pair.ok);
    for (int t = 0; t < 4; ++t)
        QVERIFY(pair.open("t" + QByteArray::number(t) + " H264 - 1000"));
    const int from = pair.alice.lines().size();
    QCOMPARE(pair.alice.run("threads 4 60 1500", 120000), 0);
    QVERIFY(pair.alice.find("threads-done 240 ", from) >= 0);
    for (int t = 0; t < 4; ++t) {
        const QByteArray id = "t" + QByteArray::number(t);
        QList<QByteArray> sent;
        for (int i = from; i < pair.alice.lines().size(); ++i) {
            const QList<QByteArray> w = pair.alice.lines()[i].split(' ');
            if (w.value(0) == "sent" && w.value(2) == id)
                sent << w.value(4);
        }
        QCOMPARE(sent.size(), 60);
        QTRY_COMPARE_WITH_TIMEOUT(receivedCrcs(pair.bob, id).size(), sent.size(), 15000);
        QCOMPARE(receivedCrcs(pair.bob, id), sent);
        // a thread's last data unit follows its last frame
        const auto data = [&pair, t] {
            QList<QByteArray> out;
            for (const QByteArray &l : pair.bob.lines())
                if (l.startsWith("data 0 d" + QByteArray::number(t) + ' '))
                    out << l.split(' ').value(4);
            return out;
        };
        QList<QByteArray> want;
        for (int i = 9; i < 60; i += 10)
            want << id + '-' + QByteArray::number(i);
        QTRY_COMPARE_WITH_TIMEOUT(data().size(), want.size(), 5000);
        QCOMPARE(data(), want);
    }
    QByteArray errors;
    QCOMPARE(pair.alice.finish(&errors), 0);
    QVERIFY2(!errors.contains("ThreadSanitizer"), errors.constData());
#endif
}

QTEST_GUILESS_MAIN(TestZelrtcMedia)
#include "tst_zelrtc_media.moc"
