// ONVIF live views against RTSP peers that never finish: a peer that answers with endless
// header lines, one that trickles its session description, one that accepts and stays
// silent, and one that plays for five seconds and then sends only sender reports. Each view
// fails at its deadline with a log line naming it, the login reports the loss (event 3) and
// logs in again (event 4), as after any lost stream. A SOAP answer that trickles fails its
// call at the command time-out. The peers are scripted on loopback.

#include "devkora.h"
#include "devkora_recorder.h"
#include "media_fixtures.h"
#include "onvif_soap_fixture.h"
#include "test_support.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <cstring>

using vantora::test::waitFor;

namespace {

constexpr const char *kPeer = "127.0.0.151";
constexpr int kDeadlineMs = 1500;   // every ONVIF deadline of this test

DevkoraRecorder &rec = DevkoraRecorder::instance();

bool logged(const QByteArray &text)
{
    for (const QByteArray &line : rec.logs())
        if (line.contains(text))
            return true;
    return false;
}

std::atomic<int> g_frames{0};
std::atomic<qint64> g_lastFrameAt{0};

int liveCallback(int64_t, int type, char *, int, DKV_FRAME_HEADER *)
{
    if (type == DVK_DATA_VIDEO) {
        ++g_frames;
        g_lastFrameAt = QDateTime::currentMSecsSinceEpoch();
    }
    return 0;
}

// Annex B access units split into NAL units (start codes dropped).
QList<QByteArray> nalUnits(const std::vector<uint8_t> &au)
{
    QList<QByteArray> out;
    const QByteArray b(reinterpret_cast<const char *>(au.data()), int(au.size()));
    int at = b.indexOf(QByteArray("\x00\x00\x01", 3));
    while (at >= 0) {
        const int start = at + 3;
        int next = b.indexOf(QByteArray("\x00\x00\x01", 3), start);
        int end = next < 0 ? b.size() : next;
        while (end > start && b[end - 1] == 0)
            --end;   // the zero of a four-byte start code
        out << b.mid(start, end - start);
        at = next;
    }
    return out;
}

// An RTSP server that follows a script. StopsAfterFiveSeconds answers OPTIONS, DESCRIBE,
// SETUP and PLAY and sends H.264 over the connection (interleaved) at 10 frames a second for
// five seconds, then only an RTCP sender report every half second: bytes keep coming, frames
// do not. NoFrames sends the reports alone.
class ScriptedRtsp : public QObject {
public:
    enum Script { EndlessHeaders, TrickledDescription, HugeDescription, Silent, NoFrames, StopsAfterFiveSeconds };

    explicit ScriptedRtsp(Script script) : m_script(script)
    {
        vantora::test::media::VideoOptions o;
        o.frames = 50;
        o.fps = 10;
        o.gop = 10;
        o.width = 160;
        o.height = 120;
        const auto video = vantora::test::media::makeVideo(o);
        for (const auto &au : video.frames)
            m_frames << nalUnits(au);
        m_thread.start();
        moveToThread(&m_thread);
    }
    ~ScriptedRtsp()
    {
        QMetaObject::invokeMethod(this, [this] { delete m_server; m_server = nullptr; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    bool ok() const { return m_frames.size() == 50; }

    bool listen(quint16 *port)
    {
        bool ok = false;
        QMetaObject::invokeMethod(this, [&] {
            m_server = new QTcpServer;
            connect(m_server, &QTcpServer::newConnection, this, [this] {
                while (QTcpSocket *s = m_server->nextPendingConnection()) {
                    s->setParent(m_server);
                    connect(s, &QTcpSocket::readyRead, this, [this, s] { read(s); });
                }
            });
            ok = m_server->listen(QHostAddress(QString::fromLatin1(kPeer)), 0);
            *port = m_server->serverPort();
        }, Qt::BlockingQueuedConnection);
        return ok;
    }

    // steady time of the last media packet sent (0 before the stream stopped)
    qint64 stoppedAt() const { return m_stoppedAt; }

private:
    void read(QTcpSocket *s)
    {
        m_buffer += s->readAll();
        for (int end; (end = m_buffer.indexOf("\r\n\r\n")) >= 0;) {
            const QByteArray request = m_buffer.left(end);
            m_buffer.remove(0, end + 4);
            answer(s, request);
        }
    }

    void answer(QTcpSocket *s, const QByteArray &request)
    {
        const QByteArray method = request.left(request.indexOf(' '));
        QByteArray cseq = "0";
        for (const QByteArray &line : request.split('\n'))
            if (line.toLower().startsWith("cseq:"))
                cseq = line.mid(5).trimmed();
        const QByteArray ok = "RTSP/1.0 200 OK\r\nCSeq: " + cseq + "\r\n";
        if (m_script == Silent)
            return;
        if (m_script == EndlessHeaders) {
            s->write(ok);
            every(s, 10, [s, n = 0]() mutable { s->write("X-Filler-" + QByteArray::number(++n) + ": " + QByteArray(60, 'a') + "\r\n"); });
            return;
        }
        if (method == "OPTIONS") {
            s->write(ok + "Public: OPTIONS, DESCRIBE, SETUP, PLAY, TEARDOWN\r\n\r\n");
        } else if (method == "DESCRIBE" && (m_script == TrickledDescription || m_script == HugeDescription)) {
            // a description announced far longer than it comes, sent a line at a time
            const int length = m_script == HugeDescription ? 100 * 1024 * 1024 : 1024 * 1024;
            s->write(ok + "Content-Type: application/sdp\r\nContent-Length: " + QByteArray::number(length) + "\r\n\r\nv=0\r\n");
            every(s, 10, [s] { s->write("a=x-filler:" + QByteArray(50, 'b') + "\r\n"); });
        } else if (method == "DESCRIBE") {
            const QByteArray sdp = "v=0\r\no=- 1 1 IN IP4 " + QByteArray(kPeer) + "\r\ns=scripted\r\nt=0 0\r\n"
                                   "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
                                   "a=fmtp:96 packetization-mode=1\r\na=control:track1\r\n";
            s->write(ok + "Content-Base: rtsp://" + QByteArray(kPeer) + ":" + QByteArray::number(m_server->serverPort()) +
                     "/live/\r\nContent-Type: application/sdp\r\n"
                     "Content-Length: " + QByteArray::number(sdp.size()) + "\r\n\r\n" + sdp);
        } else if (method == "SETUP") {
            s->write(ok + "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\nSession: 4711;timeout=60\r\n\r\n");
        } else if (method == "PLAY") {
            s->write(ok + "Session: 4711\r\nRange: npt=0.000-\r\n\r\n");
            play(s);
        } else {
            s->write(ok + "Session: 4711\r\n\r\n");
        }
    }

    template <typename F>
    void every(QTcpSocket *s, int ms, F f)
    {
        auto *t = new QTimer(s);
        connect(t, &QTimer::timeout, s, f);
        t->start(ms);
    }

    void interleaved(QTcpSocket *s, int channel, const QByteArray &packet)
    {
        QByteArray b(4, 0);
        b[0] = '$';
        b[1] = char(channel);
        b[2] = char(packet.size() >> 8);
        b[3] = char(packet.size());
        s->write(b + packet);
    }

    QByteArray rtpHeader(bool marker, uint32_t stamp)
    {
        QByteArray h(12, 0);
        h[0] = char(0x80);
        h[1] = char((marker ? 0x80 : 0) | 96);
        h[2] = char(m_sequence >> 8);
        h[3] = char(m_sequence);
        ++m_sequence;
        for (int i = 0; i < 4; ++i) {
            h[4 + i] = char(stamp >> (24 - 8 * i));
            h[8 + i] = char(0x12345678u >> (24 - 8 * i));
        }
        return h;
    }

    void sendFrame(QTcpSocket *s, int index)
    {
        const QList<QByteArray> &units = m_frames[index];
        const uint32_t stamp = uint32_t(index) * 9000;
        for (int u = 0; u < units.size(); ++u) {
            const QByteArray &nal = units[u];
            const bool last = u == units.size() - 1;
            if (nal.size() <= 1200) {
                interleaved(s, 0, rtpHeader(last, stamp) + nal);
                continue;
            }
            // FU-A fragments
            for (int at = 1; at < nal.size(); at += 1200) {
                const bool first = at == 1, end = at + 1200 >= nal.size();
                QByteArray fu(2, 0);
                fu[0] = char((nal[0] & 0xE0) | 28);
                fu[1] = char((first ? 0x80 : 0) | (end ? 0x40 : 0) | (nal[0] & 0x1F));
                interleaved(s, 0, rtpHeader(last && end, stamp) + fu + nal.mid(at, 1200));
            }
        }
    }

    void play(QTcpSocket *s)
    {
        const int frames = m_script == NoFrames ? 0 : m_frames.size();
        every(s, 100, [this, s, frames, n = 0]() mutable {
            if (n < frames) {
                sendFrame(s, n++);
                if (n == frames)
                    m_stoppedAt = QDateTime::currentMSecsSinceEpoch();
                return;
            }
            if (n++ % 5)
                return;
            // a sender report (RTCP channel 1) every half second: the session is alive
            QByteArray sr(28, 0);
            sr[0] = char(0x80);
            sr[1] = char(200);
            sr[3] = 6;
            for (int i = 0; i < 4; ++i)
                sr[4 + i] = char(0x12345678u >> (24 - 8 * i));
            interleaved(s, 1, sr);
        });
    }

    const Script m_script;
    QThread m_thread;
    QTcpServer *m_server = nullptr;   // on m_thread
    QByteArray m_buffer;
    QList<QList<QByteArray>> m_frames;
    uint16_t m_sequence = 1;
    std::atomic<qint64> m_stoppedAt{0};
};

} // namespace

class TestDevkoraOnvifDeadlines : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCOMPARE(DVK_Init(), 0);
        rec.install();
        DVK_SetOption("link/keepalive_ms", "300");
        DVK_SetOption("link/reconnect_ms", "300");
        // libavformat's own socket time-out stays out of the way: the deadlines decide
        DVK_SetOption("link/connect_timeout_ms", "20000");
        DVK_SetOption("link/command_timeout_ms", "3000");
        for (const char *key : {"onvif/rtsp_open_timeout_ms", "onvif/first_frame_timeout_ms", "onvif/stall_timeout_ms"})
            DVK_SetOption(key, QByteArray::number(kDeadlineMs).constData());
    }

    void cleanupTestCase() { DVK_Cleanup(); }

    void cleanup()
    {
        if (QTest::currentTestFailed())
            for (const QByteArray &line : rec.logs())
                qWarning("sdk: %s", line.constData());
    }

    void stalledPeersLoseTheView_data()
    {
        QTest::addColumn<int>("script");
        QTest::addColumn<QByteArray>("reason");   // the log line's ending
        QTest::newRow("endless header lines") << int(ScriptedRtsp::EndlessHeaders)
                                              << QByteArray("the camera set up no RTSP session within 1500 ms");
        QTest::newRow("trickled description") << int(ScriptedRtsp::TrickledDescription)
                                              << QByteArray("the camera set up no RTSP session within 1500 ms");
        // 100 MB announced: refused by the allocation cap at once, never waited for
        QTest::newRow("huge description") << int(ScriptedRtsp::HugeDescription)
                                          << QByteArray("Invalid data found when processing input");
        QTest::newRow("accept and silence") << int(ScriptedRtsp::Silent)
                                            << QByteArray("the camera set up no RTSP session within 1500 ms");
        QTest::newRow("no frame after the PLAY") << int(ScriptedRtsp::NoFrames)
                                                 << QByteArray("no frame within 1500 ms of the PLAY");
        QTest::newRow("stops after five seconds") << int(ScriptedRtsp::StopsAfterFiveSeconds)
                                                  << QByteArray("the stream stalled: no frame for 1500 ms");
    }

    // The view ends with its reason in the log, the login reports event 3 within the
    // deadline (plus the time to notice), and logs in again.
    void stalledPeersLoseTheView()
    {
        QFETCH(int, script);
        QFETCH(QByteArray, reason);
        ScriptedRtsp peer{ScriptedRtsp::Script(script)};
        QVERIFY(peer.ok());
        quint16 rtspPort = 0, soapPort = 0;
        QVERIFY(peer.listen(&rtspPort));
        SoapFixture soap;
        soap.set(SoapFixture::Normal, "rtsp://" + QByteArray(kPeer) + ":" + QByteArray::number(rtspPort) + "/live");
        QVERIFY(soap.listen(kPeer, &soapPort));
        rec.clear();
        g_frames = 0;

        LoginParam lp{};
        lp.szAddress = kPeer;
        lp.iCmdPort = soapPort;
        lp.szUser = "admin";
        lp.szPassword = "pw";
        lp.iOnvif = 1;
        const int64_t h = DVK_Loc_LoginEx(&lp);
        QVERIFY(h > 0);
        QVERIFY(waitFor([&] { return rec.hasEvent(h, DVK_EVENT_LOGGED_IN); }, 5000));

        RealPlayParam p{};
        p.iMediaPort = 554;
        p.iOne = 1;
        p.iChannel = -1;
        QElapsedTimer clock;
        clock.start();
        const int64_t s = DVK_Loc_RealPlayEx(h, nullptr, nullptr, nullptr, liveCallback, &p, nullptr);
        QVERIFY(s > 0);
        const bool plays = script == ScriptedRtsp::StopsAfterFiveSeconds;
        QVERIFY(waitFor([&] { return rec.hasEvent(h, DVK_EVENT_CONNECTION_LOST); }, plays ? 12000 : 6000));
        const qint64 lostAfter = clock.elapsed();
        const qint64 lostAt = QDateTime::currentMSecsSinceEpoch();
        QVERIFY2(logged("ONVIF live stream " + QByteArray::number(qint64(s))) && logged("ended: " + reason),
                 reason.constData());
        if (plays) {
            QVERIFY(peer.stoppedAt() > 0);
            QVERIFY2(g_frames >= 40, qPrintable(QString::number(g_frames)));
            const qint64 sinceStall = lostAt - peer.stoppedAt();
            qInfo("lost-stream status %lld ms after the peer's last frame, %lld ms after the view's (deadline %d ms)",
                  static_cast<long long>(sinceStall), static_cast<long long>(lostAt - g_lastFrameAt), kDeadlineMs);
            // twice the deadline would mean a frame held back re-armed it
            QVERIFY2(sinceStall >= kDeadlineMs - 200 && sinceStall < 2 * kDeadlineMs - 100,
                     qPrintable(QString::number(sinceStall)));
        } else {
            qInfo("lost-stream status %lld ms after the view started", static_cast<long long>(lostAfter));
            QCOMPARE(g_frames.load(), 0);
            if (script != ScriptedRtsp::HugeDescription)
                QVERIFY2(lostAfter >= kDeadlineMs - 200, qPrintable(QString::number(lostAfter)));
            QVERIFY2(lostAfter < kDeadlineMs + 4000, qPrintable(QString::number(lostAfter)));
        }
        // retried as any lost stream: the login comes back and a new view can start
        QVERIFY(waitFor([&] { return rec.eventCount(h, DVK_EVENT_LOGGED_IN) == 2; }, 5000));
        QCOMPARE(DVK_Loc_StopRealPlay(s), 0);
        QCOMPARE(DVK_Loc_Logout(h), 0);
    }

    // GetStreamUri's answer keeps coming a little at a time: libcurl's whole-request time-out
    // (link/command_timeout_ms, 3 s here) ends the call and the view is refused with -119.
    void trickledSoapAnswerFailsTheCall()
    {
        SoapFixture soap;
        soap.set(SoapFixture::TrickledStreamUri, "rtsp://" + QByteArray(kPeer) + ":554/live");
        quint16 soapPort = 0;
        QVERIFY(soap.listen(kPeer, &soapPort));
        rec.clear();
        LoginParam lp{};
        lp.szAddress = kPeer;
        lp.iCmdPort = soapPort;
        lp.szUser = "admin";
        lp.szPassword = "pw";
        lp.iOnvif = 1;
        const int64_t h = DVK_Loc_LoginEx(&lp);
        QVERIFY(waitFor([&] { return rec.hasEvent(h, DVK_EVENT_LOGGED_IN); }, 5000));
        RealPlayParam p{};
        p.iMediaPort = 554;
        p.iOne = 1;
        p.iChannel = -1;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(DVK_Loc_RealPlayEx(h, nullptr, nullptr, nullptr, liveCallback, &p, nullptr), int64_t(0));
        const qint64 took = clock.elapsed();
        QCOMPARE(DVK_GetLastError(), int(DVK_ERR_RSP_TIMEOUT));
        QVERIFY(logged("refused (-119): no answer in time"));
        QVERIFY2(took >= 2800 && took < 6000, qPrintable(QString::number(took)));
        QCOMPARE(DVK_Loc_Logout(h), 0);
    }
};

QTEST_GUILESS_MAIN(TestDevkoraOnvifDeadlines)
#include "tst_devkora_onvif_deadlines.moc"
