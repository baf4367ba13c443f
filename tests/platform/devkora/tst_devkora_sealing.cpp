// The sealed device link across real loopback sockets: a forwarder of the test's own sits
// between the SDK and devsim, records the bytes and changes, replays or drops frames; and
// peers that speak the older link version are refused on both sides.

#include "dev_sim.h"
#include "devkora.h"
#include "devkora_recorder.h"
#include "link_cipher.h"
#include "link_decoder.h"
#include "link_encoder.h"
#include "test_support.h"
#include "virtual_device.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <atomic>
#include <thread>

using namespace devkora::link;
using vantora::test::waitFor;

namespace {

constexpr char kPassword[] = "Link-Pw-0451";

// Forwards every connection to devsim frame by frame on a thread of its own (the SDK's
// synchronous calls block the test's thread), and can change one sealed frame once armed.
class Forwarder : public QObject {
public:
    enum Direction { ToDevice = 0, ToClient = 1 };
    enum class Action { Flip, FlipHeader, Replay, Drop };

    explicit Forwarder(quint16 devicePort) : m_devicePort(devicePort)
    {
        moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(this, [this] {
            m_server = new QTcpServer(this);
            connect(m_server, &QTcpServer::newConnection, this, [this] { accept(); });
            m_server->listen(QHostAddress::LocalHost);
            m_port = m_server->serverPort();
        }, Qt::BlockingQueuedConnection);
    }
    ~Forwarder() override
    {
        QMetaObject::invokeMethod(this, [this] {
            const QObjectList kids = children();
            qDeleteAll(kids);
        }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    quint16 port() const { return m_port; }

    // acts on the (skip + 1)th sealed frame of that type and direction from now on
    void arm(Direction d, LinkType type, Action action, int skip = 0)
    {
        QMutexLocker l(&m_mutex);
        m_armed = true;
        m_fired = false;
        m_dir = d;
        m_type = type;
        m_action = action;
        m_skip = skip;
        m_forwardedOfType = 0;
    }
    bool fired()
    {
        QMutexLocker l(&m_mutex);
        return m_fired;
    }
    // frames of the armed type forwarded unchanged before it acted
    int forwardedBefore()
    {
        QMutexLocker l(&m_mutex);
        return m_forwardedOfType;
    }
    QByteArray captured()
    {
        QMutexLocker l(&m_mutex);
        return m_capture[0] + m_capture[1];
    }
    void clearCapture()
    {
        QMutexLocker l(&m_mutex);
        m_capture[0].clear();
        m_capture[1].clear();
    }

private:
    struct Pipe {
        QTcpSocket *side[2];   // [ToDevice] writes to devsim, [ToClient] to the SDK
        QByteArray pending[2];
        QByteArray last[2];    // the previous frame, for replays
    };

    void accept()
    {
        while (QTcpSocket *client = m_server->nextPendingConnection()) {
            auto *device = new QTcpSocket(this);
            auto pipe = std::make_shared<Pipe>();
            pipe->side[ToDevice] = device;
            pipe->side[ToClient] = client;
            client->setParent(this);
            connect(client, &QTcpSocket::readyRead, this, [this, pipe] { pump(*pipe, ToDevice); });
            connect(device, &QTcpSocket::readyRead, this, [this, pipe] { pump(*pipe, ToClient); });
            connect(client, &QTcpSocket::disconnected, device, &QTcpSocket::disconnectFromHost);
            connect(device, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
            device->connectToHost(QHostAddress::LocalHost, m_devicePort);
        }
    }

    // bytes read on the other side travel in direction d
    void pump(Pipe &p, Direction d)
    {
        QTcpSocket *from = p.side[d == ToDevice ? ToClient : ToDevice];
        QTcpSocket *to = p.side[d];
        const QByteArray bytes = from->readAll();
        QMutexLocker l(&m_mutex);
        m_capture[d] += bytes;
        QByteArray &buf = p.pending[d];
        buf += bytes;
        while (buf.size() >= kHeaderSize) {
            const auto *h = reinterpret_cast<const uint8_t *>(buf.constData());
            const uint32_t len = uint32_t(h[12]) | uint32_t(h[13]) << 8 | uint32_t(h[14]) << 16 | uint32_t(h[15]) << 24;
            if (uint32_t(buf.size() - kHeaderSize) < len)
                break;
            QByteArray frame = buf.left(kHeaderSize + int(len));
            buf.remove(0, frame.size());
            const bool sealed = h[6] & kFlagSealed;
            bool hit = false;
            if (m_armed && m_dir == d && sealed && uint8_t(frame[5]) == uint8_t(m_type)) {
                if (m_skip > 0) {
                    --m_skip;
                    ++m_forwardedOfType;
                } else {
                    hit = true;
                    m_armed = false;
                    m_fired = true;
                }
            }
            if (!hit) {
                to->write(frame);
                p.last[d] = frame;
                continue;
            }
            switch (m_action) {
            case Action::Flip: {
                const int at = kHeaderSize + (int(len) - kSealOverhead) / 2;
                frame[at] = char(frame[at] ^ 0x04);
                to->write(frame);
                break;
            }
            case Action::FlipHeader: frame[9] = char(frame[9] ^ 0x01); to->write(frame); break;   // the sequence
            case Action::Replay: to->write(frame); to->write(frame); break;
            case Action::Drop: break;
            }
        }
    }

    QThread m_thread;
    QTcpServer *m_server = nullptr;
    const quint16 m_devicePort;
    std::atomic<quint16> m_port{0};
    QMutex m_mutex;   // guards the fields below
    bool m_armed = false, m_fired = false;
    Direction m_dir = ToClient;
    LinkType m_type = LinkType::Answer;
    Action m_action = Action::Flip;
    int m_skip = 0;
    int m_forwardedOfType = 0;
    QByteArray m_capture[2];
};

struct LiveCount {
    std::atomic<int> frames{0};   // video and audio calls
};

int onLive(int64_t, int type, char *, int, DKV_FRAME_HEADER *h)
{
    if (type == DVK_DATA_VIDEO || type == DVK_DATA_AUDIO)
        ++static_cast<LiveCount *>(h->pUser)->frames;
    return 0;
}

QMutex g_warningsMutex;
QList<QByteArray> g_warnings;
QtMessageHandler g_previousHandler = nullptr;

void collectWarnings(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    {
        QMutexLocker l(&g_warningsMutex);
        g_warnings << text.toUtf8();
    }
    if (g_previousHandler)
        g_previousHandler(type, context, text);
}

} // namespace

class TestDevkoraSealing : public QObject {
    Q_OBJECT

    DevSim m_sim;
    DevkoraRecorder &rec = DevkoraRecorder::instance();
    std::unique_ptr<Forwarder> m_forwarder;

    int64_t loginThroughForwarder()
    {
        return DVK_Loc_Login("127.0.0.1", m_forwarder->port(), "admin", kPassword, nullptr, "", -1);
    }

    bool answered(int64_t h, int code, int status, int count = 1)
    {
        return waitFor([&] {
            int n = 0;
            for (const Received &a : rec.answersFor(h, code))
                n += DVK_ANSWER_STATUS(a.value) == status;
            return n >= count;
        });
    }

private slots:
    void initTestCase()
    {
        rec.install();
        QCOMPARE(DVK_Init(), 0);
        DVK_SetOption("link/reconnect_ms", "200");
        DVK_SetOption("link/keepalive_ms", "1000");
        DevSimConfig c;
        c.dataDir = DevSim::builtInDataDir();
        DeviceConfig d;
        d.name = "Sealed";
        d.password = kPassword;
        d.serial = "SEAL0001";
        d.model = "IPC-S2";
        d.mac = "02:00:00:00:02:01";
        d.main.width = 320;
        d.main.height = 240;
        c.devices << d;
        QString error;
        QVERIFY2(m_sim.start(c, &error), qPrintable(error));
        m_forwarder = std::make_unique<Forwarder>(m_sim.port(0));
        QVERIFY(m_forwarder->port() > 0);
    }

    void cleanupTestCase()
    {
        DVK_Loc_LogoutAll();
        DVK_SetStatusEventCallBack(nullptr, nullptr);
        DVK_SetAUXResponseCallBack(nullptr, nullptr);
        DVK_SetLogCallBack(nullptr, -1);
        DVK_Cleanup();
        m_forwarder.reset();
        m_sim.stop();
    }

    void init() { rec.clear(); }

    // A SET with a Wi-Fi password and the device's XML answers cross the forwarder sealed.
    void capturedTrafficHoldsNoSecretOrXml()
    {
        m_forwarder->clearCapture();
        const int64_t h = loginThroughForwarder();
        QVERIFY(h > 0);
        const QByteArray secret = "Wifi-Pa55-Secret-7731";
        const QByteArray body = "<NetworkConfig><WIFIConfig Enable=\"1\" SSID=\"Garage\" EncryptType=\"3\" Passwd=\"" +
                                secret + "\" /></NetworkConfig>";
        QCOMPARE(DVK_Loc_SetConfig(h, 320, 0, body.constData(), body.size(), -1), 0);
        QVERIFY(answered(h, 320, 0));
        QCOMPARE(DVK_Loc_GetConfig(h, 300, 0, nullptr, 0, nullptr, -1), 0);
        QVERIFY(answered(h, 300, 0));
        // the texts did travel: the device stored the password and sent it back
        QVERIFY(m_sim.device(0)->store().document(300).contains(secret));
        QVERIFY(rec.answersFor(h, 300).first().data.contains(secret));
        DVK_Loc_Logout(h);
        const QByteArray wire = m_forwarder->captured();
        QVERIFY(wire.size() > body.size());
        for (const QByteArray &text : {secret, QByteArray("Passwd"), QByteArray("WIFIConfig"),
                                       QByteArray("NetworkConfig"), QByteArray("Garage"), QByteArray(kPassword),
                                       QByteArray("SEAL0001")})
            QVERIFY2(!wire.contains(text), text.constData());
    }

    // One changed, repeated or missing frame ends the session (event 3); the command waiting
    // for it fails with -102 and no answer body; the session then logs in again by itself.
    void tamperedFramesEndTheSession_data()
    {
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("action");
        const int toClient = Forwarder::ToClient, toDevice = Forwarder::ToDevice;
        const int answer = int(LinkType::Answer), command = int(LinkType::Command);
        QTest::newRow("answer bit flipped") << toClient << answer << int(Forwarder::Action::Flip);
        QTest::newRow("answer header bit flipped") << toClient << answer << int(Forwarder::Action::FlipHeader);
        QTest::newRow("answer replayed") << toClient << answer << int(Forwarder::Action::Replay);
        QTest::newRow("answer dropped") << toClient << answer << int(Forwarder::Action::Drop);
        QTest::newRow("command bit flipped") << toDevice << command << int(Forwarder::Action::Flip);
        QTest::newRow("command dropped") << toDevice << command << int(Forwarder::Action::Drop);
    }

    void tamperedFramesEndTheSession()
    {
        QFETCH(int, direction);
        QFETCH(int, type);
        QFETCH(int, action);
        const int64_t h = loginThroughForwarder();
        QVERIFY(h > 0);
        QVERIFY(waitFor([&] { return rec.hasEvent(h, DVK_EVENT_LOGGED_IN); }));
        const auto act = Forwarder::Action(action);
        m_forwarder->arm(Forwarder::Direction(direction), LinkType(type), act);
        // two commands: the second one's frame follows the changed one (unless the session
        // has already ended by then, and the second is not handed over at all)
        QCOMPARE(DVK_Loc_GetConfig(h, 501, 0, nullptr, 0, nullptr, -1), 0);
        const int handedOver = 1 + (DVK_Loc_SendCommand(h, 1019, 0, nullptr, -1) == 0);
        QVERIFY(waitFor([&] { return m_forwarder->fired(); }));
        QVERIFY(waitFor([&] { return rec.hasEvent(h, DVK_EVENT_CONNECTION_LOST); }));
        QVERIFY(waitFor([&] { return rec.answersFor(h, 501).size() + rec.answersFor(h, 1019).size() >= handedOver; }));
        QTest::qWait(100);
        QList<Received> answers = rec.answersFor(h, 501) + rec.answersFor(h, 1019);
        QCOMPARE(answers.size(), handedOver);   // each command answered once, a replay adds nothing
        for (const Received &a : answers) {
            const int status = DVK_ANSWER_STATUS(a.value);
            if (act == Forwarder::Action::Replay && DVK_ANSWER_CODE(a.value) == 501) {
                // the genuine answer went through before its copy
                QCOMPARE(status, 0);
                QCOMPARE(a.data, m_sim.device(0)->store().document(501));
                continue;
            }
            QCOMPARE(status, int(DVK_ERR_NETWORK));
            QVERIFY(!a.hasData);
        }
        QVERIFY(!rec.hasEvent(h, DVK_EVENT_CONNECTION_ENDED));   // never taken for a clean end
        bool logged = false;
        for (const QByteArray &line : rec.logs())
            logged |= line.contains("failed authentication") || line.contains("repeats an earlier frame") ||
                      line.contains("follows a missing frame");
        QVERIFY(logged || direction == Forwarder::ToDevice);   // devsim closes on bad client frames

        // the forwarder is quiet again: the session logs in anew and works
        QVERIFY(waitFor([&] { return rec.eventCount(h, DVK_EVENT_LOGGED_IN) == 2; }));
        QCOMPARE(DVK_Loc_SendCommand(h, 1012, 0, nullptr, -1), 0);
        QVERIFY(answered(h, 1012, 0));
        DVK_Loc_Logout(h);
    }

    // A changed media frame ends the session before it reaches the data callback.
    void tamperedMediaFrameNeverReachesTheCallback()
    {
        const int64_t h = loginThroughForwarder();
        QVERIFY(h > 0);
        QVERIFY(waitFor([&] { return rec.hasEvent(h, DVK_EVENT_LOGGED_IN); }));
        LiveCount live;
        RealPlayParam p{};
        p.iOne = 1;
        p.pUser = &live;
        p.iChannel = -1;
        m_forwarder->arm(Forwarder::ToClient, LinkType::MediaFrame, Forwarder::Action::Flip, 20);
        const int64_t sh = DVK_Loc_RealPlay(h, onLive, &p);
        QVERIFY(sh > 0);
        QVERIFY(waitFor([&] { return m_forwarder->fired(); }));
        QVERIFY(waitFor([&] { return rec.hasEvent(h, DVK_EVENT_CONNECTION_LOST); }));
        QTest::qWait(200);
        const int before = m_forwarder->forwardedBefore();
        QCOMPARE(before, 20);
        QVERIFY2(live.frames.load() <= before, qPrintable(QString("%1 > %2").arg(live.frames.load()).arg(before)));
        QVERIFY(live.frames.load() > 0);
        QVERIFY(waitFor([&] { return rec.eventCount(h, DVK_EVENT_LOGGED_IN) == 2; }));
        DVK_Loc_StopRealPlay(sh);
        DVK_Loc_Logout(h);
    }

    // A device that speaks only the older version: the client refuses it, says so in its
    // log and tells it in the device's own version.
    void olderDeviceIsRefused_data()
    {
        QTest::addColumn<int>("headerVersion");
        QTest::addColumn<int>("rangeHigh");
        QTest::newRow("older header") << 1 << 1;
        QTest::newRow("older range") << int(kVersion) << 1;
    }

    void olderDeviceIsRefused()
    {
        QFETCH(int, headerVersion);
        QFETCH(int, rangeHigh);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QTcpSocket *peer = nullptr;
        connect(&server, &QTcpServer::newConnection, [&] {
            peer = server.nextPendingConnection();
            LinkChallenge ch;
            ch.versionMin = 1;
            ch.versionMax = uint8_t(rangeHigh);
            ch.nonce = QByteArray(kNonceSize, 'n');
            ch.model = "OLD-1";
            QByteArray frame = LinkEncoder::frame(LinkType::Challenge, 0, LinkEncoder::encode(ch));
            frame[4] = char(headerVersion);
            peer->write(frame);
        });
        std::atomic<int64_t> handle{-1};
        std::atomic<int> error{0};
        std::thread t([&] {
            const int64_t got = DVK_Loc_Login("127.0.0.1", server.serverPort(), "admin", "x", nullptr, "", -1);
            error = got == 0 ? DVK_GetLastError() : 0;
            handle = got;
        });
        QVERIFY(waitFor([&] { return handle != -1; }, 5000));
        t.join();
        QCOMPARE(handle.load(), int64_t(0));
        QCOMPARE(error.load(), int(DVK_ERR_NOT_SUPPORTED));
        bool logged = false;
        for (const QByteArray &line : rec.logs())
            logged |= line.contains("link version 1..1") && line.contains("refused");
        QVERIFY(logged);
        // the device got an Error it can read: in its own header version
        QVERIFY(peer);
        QVERIFY(waitFor([&] { return peer->bytesAvailable() >= kHeaderSize; }));
        const QByteArray answer = peer->readAll();
        QCOMPARE(int(answer[4]), 1);
        QCOMPARE(int(answer[5]), int(LinkType::Error));
        QVERIFY(!answer.contains("OLD-1") && !answer.contains(QByteArray(kNonceSize, 'n')));
    }

    // A peer that does not know the password cannot pass for the device: a plain "logged
    // in", or one sealed with keys of another password, fails the login.
    void deviceWithoutThePasswordIsRefused_data()
    {
        QTest::addColumn<QByteArray>("sealWith");   // empty: the answer goes in the clear
        QTest::addColumn<QByteArray>("logged");
        QTest::newRow("plain success") << QByteArray() << QByteArray("without sealing its answer");
        QTest::newRow("sealed with another password") << QByteArray("guess") << QByteArray("failed authentication");
    }

    void deviceWithoutThePasswordIsRefused()
    {
        QFETCH(QByteArray, sealWith);
        QFETCH(QByteArray, logged);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QTcpSocket *peer = nullptr;
        LinkDecoder fromClient;
        const QByteArray deviceNonce(kNonceSize, 'd');
        connect(&server, &QTcpServer::newConnection, [&] {
            peer = server.nextPendingConnection();
            LinkChallenge ch;
            ch.nonce = deviceNonce;
            ch.model = "FAKE";
            peer->write(LinkEncoder::frame(LinkType::Challenge, 0, LinkEncoder::encode(ch)));
            connect(peer, &QTcpSocket::readyRead, [&] {
                const QByteArray bytes = peer->readAll();
                fromClient.feed(bytes.constData(), bytes.size());
                LinkFrame f;
                LinkLogin login;
                if (fromClient.next(f) != LinkDecoder::Result::Frame || !LinkDecoder::decode(f.payload, login))
                    return;
                LinkLoginResult ok;
                ok.serial = "FAKE0001";
                const QByteArray payload = LinkEncoder::encode(ok);
                if (sealWith.isEmpty()) {
                    peer->write(LinkEncoder::frame(LinkType::LoginResult, 0, payload));
                } else {
                    LinkCipher c;
                    c.start(LinkCipher::Side::Device, sealWith, deviceNonce, login.clientNonce, login.user);
                    peer->write(c.seal(LinkType::LoginResult, 0, payload));
                }
            });
        });
        std::atomic<int64_t> handle{-1};
        std::atomic<int> error{0};
        std::thread t([&] {
            const int64_t got = DVK_Loc_Login("127.0.0.1", server.serverPort(), "admin", kPassword, nullptr, "", -1);
            error = got == 0 ? DVK_GetLastError() : 0;
            handle = got;
        });
        QVERIFY(waitFor([&] { return handle != -1; }, 5000));
        t.join();
        QCOMPARE(handle.load(), int64_t(0));
        QCOMPARE(error.load(), int(DVK_ERR_XML));
        bool found = false;
        for (const QByteArray &line : rec.logs())
            found |= line.contains(logged);
        QVERIFY(found);
    }

    // A client that speaks only the older version: devsim refuses it, logs why, answers in
    // the client's version and never logs it in.
    void olderClientIsRefusedByTheDevice()
    {
        g_previousHandler = qInstallMessageHandler(collectWarnings);
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, m_sim.port(0));
        QVERIFY(s.waitForConnected(2000));
        QVERIFY(waitFor([&] { return s.bytesAvailable() >= kHeaderSize; }));
        LinkDecoder d;
        const QByteArray challengeBytes = s.readAll();
        d.feed(challengeBytes.constData(), challengeBytes.size());
        LinkFrame f;
        QCOMPARE(d.next(f), LinkDecoder::Result::Frame);
        LinkChallenge ch;
        QVERIFY(LinkDecoder::decode(f.payload, ch));
        QCOMPARE(int(ch.versionMin), int(kVersion));
        QCOMPARE(int(ch.versionMax), int(kVersion));
        LinkLogin login;
        login.user = "admin";
        login.proof = QByteArray(kProofSize, 'p');
        QByteArray old = LinkEncoder::frame(LinkType::Login, 0, LinkEncoder::encode(login));
        old[4] = 1;
        s.write(old);
        QVERIFY(waitFor([&] { return s.state() == QAbstractSocket::UnconnectedState || s.bytesAvailable() >= kHeaderSize; }));
        QVERIFY(waitFor([&] { return s.state() == QAbstractSocket::UnconnectedState; }));
        const QByteArray answer = s.readAll();
        qInstallMessageHandler(g_previousHandler);
        QVERIFY(answer.size() > kHeaderSize);
        QCOMPARE(int(answer[4]), 1);
        QCOMPARE(int(answer[5]), int(LinkType::Error));
        QMutexLocker l(&g_warningsMutex);
        bool logged = false;
        for (const QByteArray &line : g_warnings)
            logged |= line.contains("link version 1") && line.contains("refused");
        QVERIFY(logged);
    }
};

VANTORA_TEST_MAIN_CORE(TestDevkoraSealing)
#include "tst_devkora_sealing.moc"
