// Our packers against a receiver nobody here wrote, and the other way round: ffmpeg
// decodes what our senders pack (H.264, H.265, AAC as mpeg4-generic, G.711 mu-law and
// A-law) from an SDP over UDP on loopback, frame for frame like the source itself; and
// our receiver rebuilds ffmpeg's own RTP output into the source's access units.

#include "media_fixtures.h"
#include "rtp_demuxer.h"
#include "rtp_muxer.h"
#include "rtp_test_util.h"
#include "rtp_udp_util.h"
#include "test_support.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

using namespace rtp_test;
namespace media = vantora::test::media;

namespace {

// An even port pair (RTP, RTCP) that is free at the time of asking.
uint16_t freePortPair()
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        uint16_t p;
        {
            UdpSocket probe;
            probe.bindLoopback(0);
            p = (uint16_t)(probe.port() & ~1u);
        }
        UdpSocket a, b;
        if (p > 1024 && a.bindLoopback(p) && b.bindLoopback((uint16_t)(p + 1)))
            return p;
    }
    return 0;
}

// Whether someone holds the port: ffmpeg has opened its input.
bool portTaken(uint16_t port)
{
    UdpSocket s;
    return !s.bindLoopback(port) && errno == EADDRINUSE;
}

QStringList md5Column(const QString &path)
{
    QFile f(path);
    QStringList out;
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        out << QString::fromLatin1(line.split(',').last().trimmed());
    }
    return out;
}

bool runFfmpeg(const QStringList &args, QString *log = nullptr, int timeoutMs = 60000)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("ffmpeg", QStringList{"-nostdin", "-hide_banner", "-loglevel", "error", "-y"} + args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    if (log)
        *log = QString::fromLocal8Bit(p.readAll());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void writeFile(const QString &path, const Bytes &data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write((const char *)data.data(), (qint64)data.size());
}

struct Unit {
    Bytes data;
    uint32_t timestamp;
};

// Packets of our sender, kept to be sent once ffmpeg listens.
struct Sent {
    std::vector<Bytes> packets;
    static int onPacket(const uint8_t *d, uint32_t n, uint32_t, uint32_t, void *p,
                        zelrtc::RtpMuxer *, zelrtc::Packet *)
    {
        static_cast<Sent *>(p)->packets.emplace_back(d, d + n);
        return 0;
    }
};

Bytes aacConfig(const Bytes &adts)
{
    // AudioSpecificConfig from the ADTS header: object type, frequency index, channels
    const int profile = (adts[2] >> 6) + 1, freq = (adts[2] >> 2) & 0xf;
    const int ch = ((adts[2] & 1) << 2) | (adts[3] >> 6);
    const uint16_t asc = (uint16_t)(profile << 11 | freq << 7 | ch << 3);
    return {(uint8_t)(asc >> 8), (uint8_t)asc};
}

} // namespace

class TestZelrtcRtpInterop : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void ffmpegDecodesOurPackets_data();
    void ffmpegDecodesOurPackets();
    void ourReceiverRebuildsFfmpegPackets_data();
    void ourReceiverRebuildsFfmpegPackets();

private:
    QTemporaryDir m_dir;
    media::EncodedVideo m_h264, m_h265;
    std::vector<Bytes> m_aac;
    Bytes m_ulaw, m_alaw;
};

void TestZelrtcRtpInterop::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QProcess probe;
    probe.start("ffmpeg", {"-version"});
    if (!probe.waitForFinished(10000) || probe.exitCode() != 0)
        QFAIL("ffmpeg is not installed (scripts/install-deps)");
    media::quietCodecLog();
    media::VideoOptions o;
    o.width = 640;
    o.height = 480;
    o.frames = 30;
    o.gop = 12;
    o.bitRate = 2000000;
    o.detailed = true;   // key frames of tens of kilobytes: many FU packets each
    std::string error;
    m_h264 = media::makeVideo(o, &error);
    QVERIFY2(m_h264.ok(), error.c_str());
    o.codec = "H265";
    m_h265 = media::makeVideo(o, &error);
    QVERIFY2(m_h265.ok(), error.c_str());
    QVERIFY(m_h264.frames[0].size() > 10000 && m_h265.frames[0].size() > 10000);
    const auto tone = media::makeTone(48000, 1, 440, 1.0);
    m_aac = media::makeAacAdts(tone, 48000, 1);
    QVERIFY(m_aac.size() > 20);
    const auto tone8 = media::makeTone(8000, 1, 440, 1.0);
    m_ulaw = media::makeG711u(tone8);
    m_alaw = media::makeG711a(tone8);
    QCOMPARE((int)m_ulaw.size(), 8000);
    QCOMPARE((int)m_alaw.size(), 8000);
}

void TestZelrtcRtpInterop::ffmpegDecodesOurPackets_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("H.264 packetization mode 1") << "H264";
    QTest::newRow("H.265") << "H265";
    QTest::newRow("AAC-hbr") << "mpeg4-generic";
    QTest::newRow("G.711 mu-law") << "PCMU";
    QTest::newRow("G.711 A-law") << "PCMA";
}

void TestZelrtcRtpInterop::ffmpegDecodesOurPackets()
{
    QFETCH(QString, kind);
    const QString tag = kind;
    const QString src = m_dir.filePath(tag + ".src"), sdp = m_dir.filePath(tag + ".sdp");
    const QString ref = m_dir.filePath(tag + ".ref"), got = m_dir.filePath(tag + ".got");
    const uint16_t port = freePortPair();
    QVERIFY(port);

    // the source on disk, its reference checksums, and our packets of it
    Sent sent;
    zelrtc::RtpMuxer muxer(&Sent::onPacket, &sent, 0);
    QStringList srcFormat, decodeOptions;
    QString media;
    int pt = 96;
    Bytes file;
    if (kind == "H264" || kind == "H265") {
        const media::EncodedVideo &v = kind == "H264" ? m_h264 : m_h265;
        QCOMPARE(muxer.Init(pt, kind.toStdString(), 0, 0x1234, 1200), 0);
        for (size_t i = 0; i < v.frames.size(); ++i) {
            file.insert(file.end(), v.frames[i].begin(), v.frames[i].end());
            QCOMPARE(muxer.InputFrame(v.frames[i].data(), (uint32_t)v.frames[i].size(), 0,
                                      (uint32_t)(i * 3600)), 0);
        }
        // an access unit delimiter ends the last picture for the receiver's parser
        const Bytes aud = kind == "H264" ? Bytes{0, 0, 0, 1, 0x09, 0x10}
                                         : Bytes{0, 0, 0, 1, 0x46, 0x01, 0x10};
        QCOMPARE(muxer.InputFrame(aud.data(), (uint32_t)aud.size(), 0,
                                  (uint32_t)(v.frames.size() * 3600)), 0);
        srcFormat = QStringList{"-f", kind == "H264" ? "h264" : "hevc"};
        media = QString("m=video %1 RTP/AVP 96\r\na=rtpmap:96 %2/90000\r\n%3")
                    .arg(port)
                    .arg(kind)
                    .arg(kind == "H264" ? "a=fmtp:96 packetization-mode=1\r\n" : "");
        decodeOptions = QStringList{"-fps_mode", "passthrough"};
    } else if (kind == "mpeg4-generic") {
        pt = 97;
        QCOMPARE(muxer.Init(pt, "mpeg4-generic", 0, 0x1234, 1200), 0);
        for (size_t i = 0; i < m_aac.size(); ++i) {
            const Bytes &a = m_aac[i];
            file.insert(file.end(), a.begin(), a.end());
            // the access unit without its ADTS header
            QCOMPARE(muxer.InputFrame(a.data() + 7, (uint32_t)a.size() - 7, 0,
                                      (uint32_t)(i * 1024)), 0);
        }
        const Bytes asc = aacConfig(m_aac[0]);
        srcFormat = QStringList{"-f", "aac"};
        media = QString("m=audio %1 RTP/AVP 97\r\na=rtpmap:97 mpeg4-generic/48000/1\r\n"
                        "a=fmtp:97 streamtype=5; profile-level-id=15; mode=AAC-hbr; "
                        "config=%2; sizeLength=13; indexLength=3; indexDeltaLength=3\r\n")
                    .arg(port)
                    .arg(QString::fromLatin1(QByteArray((const char *)asc.data(), 2).toHex()));
    } else {
        pt = kind == "PCMU" ? 0 : 8;
        QCOMPARE(muxer.Init(pt, kind.toStdString(), 0, 0x1234, 1200), 0);
        file = kind == "PCMU" ? m_ulaw : m_alaw;
        for (size_t off = 0; off < file.size(); off += 160)
            QCOMPARE(muxer.InputFrame(file.data() + off, 160, 0, (uint32_t)off), 0);
        srcFormat = QStringList{"-f", kind == "PCMU" ? "mulaw" : "alaw", "-ar", "8000", "-ac", "1"};
        media = QString("m=audio %1 RTP/AVP %2\r\na=rtpmap:%2 %3/8000\r\n")
                    .arg(port)
                    .arg(pt)
                    .arg(kind);
        // both sides in blocks of 20 ms, whatever the demuxers' packet sizes
        decodeOptions = QStringList{"-af", "asetnsamples=n=160:p=0"};
    }
    writeFile(src, file);
    QString log;
    QVERIFY2(runFfmpeg(QStringList{"-threads", "1"} + srcFormat + QStringList{"-i", src} +
                           decodeOptions + QStringList{"-f", "framemd5", ref},
                       &log),
             qPrintable(log));
    const QStringList want = md5Column(ref);
    QVERIFY(want.size() > 10);
    if (kind.startsWith("H"))
        QVERIFY(sent.packets.size() > 3 * 30);   // key frames went as FU packets
    const QString session = QString("v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=test\r\n"
                                    "c=IN IP4 127.0.0.1\r\nt=0 0\r\n") + media;
    QFile f(sdp);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(session.toLatin1());
    f.close();

    QProcess rx;
    rx.setProcessChannelMode(QProcess::MergedChannels);
    rx.start("ffmpeg", QStringList{"-nostdin", "-hide_banner", "-loglevel", "error", "-y",
                                   "-threads", "1", "-protocol_whitelist", "file,udp,rtp",
                                   "-i", sdp} +
                           decodeOptions +
                           QStringList{kind.startsWith("H") ? "-frames:v" : "-frames:a",
                                       QString::number(want.size()), "-f", "framemd5", got});
    QVERIFY(rx.waitForStarted());
    QElapsedTimer t;
    t.start();
    while (!portTaken(port) && t.elapsed() < 10000)
        QThread::msleep(10);
    QVERIFY2(portTaken(port), "ffmpeg did not open its RTP port");
    UdpSocket tx;
    for (const Bytes &p : sent.packets) {
        tx.sendTo(port, p.data(), p.size());
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    // ffmpeg ends by itself after as many frames as the source has
    if (!rx.waitForFinished(5000)) {
        rx.terminate();
        rx.waitForFinished(15000);
    }
    const QString rxLog = QString::fromLocal8Bit(rx.readAll());
    const QStringList have = md5Column(got);
    QVERIFY2(have.size() == want.size(),
             qPrintable(QString("%1 frames decoded, %2 in the source; %3")
                            .arg(have.size())
                            .arg(want.size())
                            .arg(rxLog)));
    QCOMPARE(have, want);
}

void TestZelrtcRtpInterop::ourReceiverRebuildsFfmpegPackets_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("H.264") << "H264";
    QTest::newRow("H.265") << "H265";
}

void TestZelrtcRtpInterop::ourReceiverRebuildsFfmpegPackets()
{
    QFETCH(QString, kind);
    const media::EncodedVideo &v = kind == "H264" ? m_h264 : m_h265;
    const QString src = m_dir.filePath(kind + ".es");
    Bytes file;
    for (const auto &f : v.frames)
        file.insert(file.end(), f.begin(), f.end());
    writeFile(src, file);

    UdpSocket rxSock;
    QVERIFY(rxSock.bindLoopback(0));
    const int big = 4 * 1024 * 1024;
    setsockopt(rxSock.fd, SOL_SOCKET, SO_RCVBUF, &big, sizeof(big));
    struct Frames {
        std::vector<Bytes> list;
        std::vector<bool> keys;
        static int onFrame(const uint8_t *d, uint32_t n, uint32_t, int, bool key, bool, void *p)
        {
            auto *self = static_cast<Frames *>(p);
            self->list.emplace_back(d, d + n);
            self->keys.push_back(key);
            return 0;
        }
    } frames;
    zelrtc::RtpDemuxer rx(&Frames::onFrame, nullptr, &frames, 1);
    QCOMPARE(rx.Init(96, kind.toStdString(), 3000), 0);

    QProcess tx;
    tx.setProcessChannelMode(QProcess::MergedChannels);
    tx.start("ffmpeg", {"-nostdin", "-hide_banner", "-loglevel", "error", "-re", "-f",
                        kind == "H264" ? "h264" : "hevc", "-i", src, "-c", "copy", "-f", "rtp",
                        "-payload_type", "96", "-seq", "0",
                        QString("rtp://127.0.0.1:%1?pkt_size=1200").arg(rxSock.port())});
    QVERIFY(tx.waitForStarted());
    uint16_t lastSeq = 0;
    uint32_t lastTs = 0;
    int received = 0;
    std::vector<uint8_t> buf(65536);
    QElapsedTimer t;
    t.start();
    for (;;) {
        pollfd pfd{rxSock.fd, POLLIN, 0};
        if (poll(&pfd, 1, 50) == 1) {
            const ssize_t n = recv(rxSock.fd, buf.data(), buf.size(), 0);
            if (n >= 12) {
                ++received;
                lastSeq = rtp_read_u16(buf.data() + 2);
                lastTs = rtp_read_u32(buf.data() + 4);
                QVERIFY(rx.InputRtpPacket(buf.data(), (uint32_t)n, 0) >= 0);
            }
            continue;
        }
        // the process state moves only through a wait: the loop has no event loop
        if (tx.waitForFinished(0) || tx.state() == QProcess::NotRunning || t.elapsed() > 30000)
            break;
    }
    QVERIFY2(tx.exitCode() == 0, qPrintable(QString::fromLocal8Bit(tx.readAll())));
    QVERIFY(received > (int)v.frames.size());
    // the last picture is complete once a unit of another timestamp arrives
    const Bytes end = rtpPacket((uint16_t)(lastSeq + 1), lastTs + 3600,
                                kind == "H264" ? Bytes{0x09, 0x10} : Bytes{0x46, 0x01, 0x10});
    QCOMPARE(rx.InputRtpPacket(end.data(), (uint32_t)end.size(), 0), 0);

    QCOMPARE(frames.list.size(), v.frames.size());
    for (size_t i = 0; i < v.frames.size(); ++i) {
        // the same NAL units byte for byte; our start codes are 4 bytes first, then 3
        const auto want = splitAnnexB(v.frames[i]);
        const auto have = splitAnnexB(frames.list[i]);
        QVERIFY2(have == want, qPrintable(QString("access unit %1 differs").arg(i)));
        QCOMPARE(frames.list[i][2], (uint8_t)0);
        QCOMPARE(frames.list[i][3], (uint8_t)1);
        QCOMPARE((bool)frames.keys[i], (bool)v.keyFrames[i]);
    }
}

VANTORA_TEST_MAIN_CORE(TestZelrtcRtpInterop)
#include "tst_zelrtc_rtp_interop.moc"
