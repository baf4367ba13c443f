#pragma once
// An RTSP server on loopback that follows a script, for the ONVIF view's tests and benchmark:
// peers that never finish a step, that redirect without end or that describe hundreds of
// sections. It counts connections and
// SETUPs, and runs on a thread of its own, since the SDK's calls block the caller's thread.

#include "media_fixtures.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <atomic>

namespace scripted_rtsp {

// Annex B access units split into NAL units (start codes dropped).
inline QList<QByteArray> nalUnits(const std::vector<uint8_t> &au)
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

} // namespace scripted_rtsp

// StopsAfterFiveSeconds answers OPTIONS, DESCRIBE, SETUP and PLAY and sends H.264 over the
// connection (interleaved) at 10 frames a second for five seconds, then only an RTCP sender
// report every half second: bytes keep coming, frames do not. NoFrames sends the reports
// alone. EndlessHeaders sends a header line every 10 ms, FloodedHeaders as fast as the
// connection takes them. Redirect answers every request with a 302 to its own address,
// RedirectAway with one to the next address (127.0.0.N+1).
// Plays streams without end at 25 frames a second, its description listing setSections()
// sections (the last sound, the others video).
class ScriptedRtsp : public QObject {
public:
    enum Script {
        EndlessHeaders,
        TrickledDescription,
        HugeDescription,
        Silent,
        NoFrames,
        StopsAfterFiveSeconds,
        FloodedHeaders,
        Redirect,
        RedirectAway,
        Plays
    };

    ScriptedRtsp(Script script, const char *address) : m_script(script), m_address(address)
    {
        vantora::test::media::VideoOptions o;
        o.frames = 50;
        o.fps = 10;
        o.gop = 10;
        o.width = 160;
        o.height = 120;
        const auto video = vantora::test::media::makeVideo(o);
        for (const auto &au : video.frames)
            m_frames << scripted_rtsp::nalUnits(au);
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
    // sections of the description of Plays (2: a video and a sound section)
    void setSections(int n) { m_sections = n; }
    // the script of the next requests; dropConnections() ends every connection
    void setScript(Script script) { m_script = script; }
    void dropConnections()
    {
        QMetaObject::invokeMethod(this, [this] {
            for (QTcpSocket *s : m_server->findChildren<QTcpSocket *>())
                s->abort();
        }, Qt::BlockingQueuedConnection);
    }

    bool listen(quint16 *port)
    {
        bool ok = false;
        QMetaObject::invokeMethod(this, [&] {
            m_server = new QTcpServer;
            connect(m_server, &QTcpServer::newConnection, this, [this] {
                while (QTcpSocket *s = m_server->nextPendingConnection()) {
                    ++m_connections;
                    s->setParent(m_server);
                    connect(s, &QTcpSocket::readyRead, this, [this, s] { read(s); });
                    connect(s, &QTcpSocket::disconnected, this, [this, s] {
                        m_buffers.remove(s);
                        s->deleteLater();
                    });
                }
            });
            ok = m_server->listen(QHostAddress(QString::fromLatin1(m_address)), 0);
            *port = m_server->serverPort();
        }, Qt::BlockingQueuedConnection);
        return ok;
    }

    // steady time of the last media packet sent (0 before the stream stopped)
    qint64 stoppedAt() const { return m_stoppedAt; }
    int connections() const { return m_connections; }
    int setups() const { return m_setups; }

private:
    void read(QTcpSocket *s)
    {
        QByteArray &buffer = m_buffers[s];
        buffer += s->readAll();
        for (int end; (end = buffer.indexOf("\r\n\r\n")) >= 0;) {
            const QByteArray request = buffer.left(end);
            buffer.remove(0, end + 4);
            answer(s, request);
            if (!m_buffers.contains(s))
                return;
        }
    }

    QByteArray base() const { return "rtsp://" + QByteArray(m_address) + ":" + QByteArray::number(m_server->serverPort()); }

    void answer(QTcpSocket *s, const QByteArray &request)
    {
        const QByteArray method = request.left(request.indexOf(' '));
        QByteArray cseq = "0";
        for (const QByteArray &line : request.split('\n'))
            if (line.toLower().startsWith("cseq:"))
                cseq = line.mid(5).trimmed();
        const QByteArray ok = "RTSP/1.0 200 OK\r\nCSeq: " + cseq + "\r\n";
        const Script script = m_script;
        if (script == Silent)
            return;
        if (script == Redirect || script == RedirectAway) {
            QByteArray to = base();
            if (script == RedirectAway) {
                const QHostAddress next(QHostAddress(QString::fromLatin1(m_address)).toIPv4Address() + 1);
                to = "rtsp://" + next.toString().toLatin1() + ":" + QByteArray::number(m_server->serverPort());
            }
            s->write("RTSP/1.0 302 Found\r\nCSeq: " + cseq + "\r\nLocation: " + to + "/live\r\n\r\n");
            return;
        }
        if (script == EndlessHeaders) {
            s->write(ok);
            every(s, 10, [s, n = 0]() mutable { s->write("X-Filler-" + QByteArray::number(++n) + ": " + QByteArray(60, 'a') + "\r\n"); });
            return;
        }
        if (script == FloodedHeaders) {
            s->write(ok);
            QByteArray lines;
            for (int i = 0; i < 1000; ++i)
                lines += "X-Filler: " + QByteArray(54, 'a') + "\r\n";
            // another batch whenever the connection has taken most of the last
            connect(s, &QTcpSocket::bytesWritten, s, [s, lines] {
                if (s->bytesToWrite() < lines.size())
                    s->write(lines);
            });
            s->write(lines);
            return;
        }
        if (method == "OPTIONS") {
            s->write(ok + "Public: OPTIONS, DESCRIBE, SETUP, PLAY, TEARDOWN\r\n\r\n");
        } else if (method == "DESCRIBE" && (script == TrickledDescription || script == HugeDescription)) {
            // a description announced far longer than it comes, sent a line at a time
            const int length = script == HugeDescription ? 100 * 1024 * 1024 : 1024 * 1024;
            s->write(ok + "Content-Type: application/sdp\r\nContent-Length: " + QByteArray::number(length) + "\r\n\r\nv=0\r\n");
            every(s, 10, [s] { s->write("a=x-filler:" + QByteArray(50, 'b') + "\r\n"); });
        } else if (method == "DESCRIBE") {
            QByteArray sdp = "v=0\r\no=- 1 1 IN IP4 " + QByteArray(m_address) + "\r\ns=scripted\r\nt=0 0\r\n";
            const bool many = script == Plays;
            const int sections = many ? m_sections : 1;
            for (int i = 0; i < sections; ++i) {
                if (i > 0 && i == sections - 1)
                    sdp += "m=audio 0 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";
                else
                    sdp += "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=fmtp:96 packetization-mode=1\r\n";
                sdp += "a=control:track" + QByteArray::number(i + 1) + "\r\n";
            }
            s->write(ok + "Content-Base: " + base() + "/live/\r\nContent-Type: application/sdp\r\n"
                     "Content-Length: " + QByteArray::number(sdp.size()) + "\r\n\r\n" + sdp);
        } else if (method == "SETUP") {
            const int channel = 2 * m_setups++;
            if (request.contains("track" + QByteArray::number(m_sections) + " "))
                m_soundChannel = channel;
            s->write(ok + "Transport: RTP/AVP/TCP;unicast;interleaved=" + QByteArray::number(channel) + "-" +
                     QByteArray::number(channel + 1) + "\r\nSession: 4711;timeout=60\r\n\r\n");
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

    QByteArray rtpHeader(bool marker, uint32_t stamp, int type = 96)
    {
        uint16_t &sequence = type == 96 ? m_sequence : m_soundSequence;
        const uint32_t ssrc = type == 96 ? 0x12345678u : 0x2345678Au;
        QByteArray h(12, 0);
        h[0] = char(0x80);
        h[1] = char((marker ? 0x80 : 0) | type);
        h[2] = char(sequence >> 8);
        h[3] = char(sequence);
        ++sequence;
        for (int i = 0; i < 4; ++i) {
            h[4 + i] = char(stamp >> (24 - 8 * i));
            h[8 + i] = char(ssrc >> (24 - 8 * i));
        }
        return h;
    }

    void sendFrame(QTcpSocket *s, int index, uint32_t stamp)
    {
        const QList<QByteArray> &units = m_frames[index];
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
        if (m_script == Plays) {
            every(s, 40, [this, s, n = 0]() mutable {
                sendFrame(s, n % m_frames.size(), uint32_t(n) * 3600);
                // 40 ms of G.711 silence on the sound section's channel
                interleaved(s, m_soundChannel, rtpHeader(false, uint32_t(n) * 320, 0) + QByteArray(320, char(0xFF)));
                ++n;
            });
            return;
        }
        const int frames = m_script == NoFrames ? 0 : m_frames.size();
        every(s, 100, [this, s, frames, n = 0]() mutable {
            if (n < frames) {
                sendFrame(s, n, uint32_t(n) * 9000);
                if (++n == frames)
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

    std::atomic<Script> m_script;
    const char *const m_address;
    QThread m_thread;
    QTcpServer *m_server = nullptr;   // on m_thread
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<QList<QByteArray>> m_frames;
    uint16_t m_sequence = 1;
    uint16_t m_soundSequence = 1;
    int m_soundChannel = 2;   // of the sound section's SETUP
    int m_sections = 2;
    std::atomic<qint64> m_stoppedAt{0};
    std::atomic<int> m_connections{0};
    std::atomic<int> m_setups{0};
};
