#pragma once
// Fixtures of the live session tests: devsim's live server in the test's process, and
// zelrtc_peer processes set up as live clients of it.

#include "live_server.h"
#include "media_fixtures.h"
#include "relay_test_support.h"

#include <QFile>
#include <QJsonArray>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <random>

inline QTemporaryDir &liveTlsDir()
{
    static QTemporaryDir dir;
    return dir;
}

struct Live {
    explicit Live(const QJsonObject &extra = {})
    {
        QJsonObject live{{"http_port", 8088}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            live.insert(it.key(), it.value());
        const QJsonObject cloud{{"token_secret", QString::fromLatin1(kRelaySecret)},
                                {"tls", true},
                                {"tls_dir", liveTlsDir().filePath("tls")},
                                {"live", live}};
        QString error;
        ok = server.start(cloud, QHostAddress::LocalHost, &error);
        if (!ok)
            qWarning("%s", qPrintable(error));
        relayCaFile() = server.caFile().toLocal8Bit();
    }
    QByteArray port() const { return QByteArray::number(server.tcpPort()); }
    QByteArray cmd(const QByteArray &line) { return server.command(line); }
    LiveServer server;
    bool ok = false;
};

// Starts the engine of a peer process for user `user` (no signalling: live sessions need
// none), with the live server's CA trusted.
inline bool liveSetUp(PeerProcess &p, const QByteArray &user, const QList<QByteArray> &props = {})
{
    if (p.run("prop 0 " + user) != 0 || p.run("prop 1 debug") != 0 ||
        p.run("prop 60 " + relayCaFile()) != 0)
        return false;
    for (const QByteArray &prop : props)
        if (p.run("prop " + prop) != 0)
            return false;
    p.run("logs 1");
    return p.run("startup") == 0;
}

// Opens a live session to the server and waits for event 1.
inline bool liveOpen(PeerProcess &p, Live &live, const QByteArray &user, int timeoutMs = 8000)
{
    const int from = p.lines().size();
    return p.run("live 127.0.0.1 " + live.port() + ' ' + relayToken(user) + " 0 0 0") == 0 &&
           p.waitLine("event 1 ", timeoutMs, from) >= 0;
}

// The URL of a "data 8 ID LEN URL" line.
inline QByteArray publishedUrl(const PeerProcess &p, const QByteArray &id)
{
    const int i = p.find("data 8 " + id + ' ');
    return i < 0 ? QByteArray() : p.lines()[i].split(' ').value(4);
}

// "sent KIND N LEN crc:X" lines of a side, by kind group (video 1-3, audio 4).
inline QList<QByteArray> sentCrcs(const PeerProcess &p, bool video, int from = 0)
{
    QList<QByteArray> out;
    for (int i = from; i < p.lines().size(); ++i) {
        const QList<QByteArray> w = p.lines()[i].split(' ');
        if (w.value(0) == "sent" && (w.value(1).toInt() == 4) != video)
            out << w.value(4);
    }
    return out;
}

inline QList<QByteArray> sentKeyCrcs(const PeerProcess &p)
{
    QList<QByteArray> out;
    for (const QByteArray &l : p.lines()) {
        const QList<QByteArray> w = l.split(' ');
        if (w.value(0) == "sent" && w.value(1) == "1")
            out << w.value(4);
    }
    return out;
}

inline QList<QByteArray> receivedCrcs(const PeerProcess &p, const QByteArray &id, int from = 0)
{
    QList<QByteArray> out;
    for (int i = from; i < p.lines().size(); ++i) {
        const QList<QByteArray> w = p.lines()[i].split(' ');
        if (w.value(0) == "data" && w.value(1) == "0" && w.value(2) == id)
            out << w.value(4);
    }
    return out;
}

inline QList<QByteArray> only(const QList<QByteArray> &all, const QList<QByteArray> &members)
{
    QList<QByteArray> out;
    for (const QByteArray &c : all)
        if (members.contains(c))
            out << c;
    return out;
}

inline int countLines(const PeerProcess &p, const QByteArray &prefix, int from = 0)
{
    int n = 0;
    for (int i = from; i < p.lines().size(); ++i)
        n += p.lines()[i].startsWith(prefix);
    return n;
}

struct LiveMedia {
    QTemporaryDir dir;
    QString video, audio;
    int frames = 0;
};

inline bool makeLiveMedia(LiveMedia &f, int frames, int gop = 25, int width = 320,
                          int height = 240, int bitRate = 500000, bool detailed = false)
{
    using namespace vantora::test::media;
    VideoOptions o;
    o.detailed = detailed;
    o.frames = frames;
    o.gop = gop;
    o.width = width;
    o.height = height;
    o.bitRate = bitRate;
    std::string error;
    const EncodedVideo v = makeVideo(o, &error);
    if (!v.ok()) {
        qWarning("%s", error.c_str());
        return false;
    }
    f.frames = (int)v.frames.size();
    f.video = f.dir.filePath("video.h264");
    QFile vf(f.video);
    if (!vf.open(QIODevice::WriteOnly))
        return false;
    for (const auto &fr : v.frames)
        vf.write(reinterpret_cast<const char *>(fr.data()), (qint64)fr.size());
    vf.close();
    f.audio = f.dir.filePath("audio.g711a");
    QFile af(f.audio);
    if (!af.open(QIODevice::WriteOnly))
        return false;
    const std::vector<uint8_t> a = makeG711a(makeTone(8000, 1, 437.7, frames / 25.0));
    af.write(reinterpret_cast<const char *>(a.data()), (qint64)a.size());
    return true;
}

// Sits between the clients and the live server's UDP leg, one upstream socket per client,
// and drops RTP datagrams (frame type 6) at random (seeded) and in bursts.
class LiveLossyForwarder : public QObject {
public:
    LiveLossyForwarder(quint16 serverPort, double loss, int burstEvery, int burstLength)
        : m_serverPort(serverPort), m_loss(loss), m_burstEvery(burstEvery),
          m_burstLength(burstLength)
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
                    up->writeDatagram(d, QHostAddress::LocalHost, m_serverPort);
            }
        });
    }
    quint16 port() const { return m_listen.localPort(); }
    void lossless() { m_loss = 0; m_burstEvery = 0; }
    int rtp = 0, dropped = 0;

private:
    bool drop(const QByteArray &d)
    {
        if (d.size() < 5 || !d.startsWith("$ZEL") || (uint8_t(d[4]) >> 2) != 6)
            return false;
        if (++rtp <= 20)
            return false;
        bool out = m_burstEvery > 0 && rtp % m_burstEvery < m_burstLength;
        if (std::uniform_real_distribution<double>(0, 1)(m_random) < m_loss)
            out = true;
        dropped += out;
        return out;
    }
    QUdpSocket m_listen;
    QHash<quint16, QUdpSocket *> m_up;
    quint16 m_serverPort;
    double m_loss;
    int m_burstEvery, m_burstLength;
    std::mt19937 m_random{20261217};
};

// A TCP forwarder in front of the live server whose reads from the clients a test can
// hold back: a client's send buffers then fill as on a congested path.
class HoldingProxy : public QObject {
public:
    explicit HoldingProxy(quint16 serverPort) : m_serverPort(serverPort)
    {
        m_listen.listen(QHostAddress::LocalHost, 0);
        connect(&m_listen, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *in = m_listen.nextPendingConnection()) {
                auto *out = new QTcpSocket(this);
                in->setParent(this);
                in->setReadBufferSize(16384);
                // a fixed small window: only the client's own buffers take what is held
                in->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 16384);
                m_in << in;
                m_out << out;
                connect(in, &QTcpSocket::readyRead, this, [this, in, out] {
                    if (!m_hold)
                        out->write(in->readAll());
                });
                connect(out, &QTcpSocket::readyRead, this, [in, out] { in->write(out->readAll()); });
                connect(in, &QTcpSocket::disconnected, out, &QTcpSocket::disconnectFromHost);
                connect(out, &QTcpSocket::disconnected, in, &QTcpSocket::disconnectFromHost);
                out->connectToHost(QHostAddress::LocalHost, m_serverPort);
            }
        });
    }
    QByteArray port() const { return QByteArray::number(m_listen.serverPort()); }
    void hold(bool on)
    {
        m_hold = on;
        if (!on)
            for (int i = 0; i < m_in.size(); ++i)
                if (m_in[i]->bytesAvailable())
                    m_out[i]->write(m_in[i]->readAll());
    }

private:
    QTcpServer m_listen;
    QList<QTcpSocket *> m_in, m_out;
    quint16 m_serverPort;
    bool m_hold = false;
};
