// The device SDK against devsim over real loopback sockets: logins, configuration
// commands and their answer words, many commands in flight, dropped connections, bad
// frames, PTZ, reboot and time sync.

#include "dev_sim.h"
#include "devkora.h"
#include "devkora_recorder.h"
#include "lan_session.h"
#include "link_encoder.h"
#include "test_support.h"
#include "virtual_device.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

using vantora::test::waitFor;

namespace {

DevSimConfig simConfig(int cameras, int recorders)
{
    DevSimConfig c;
    c.dataDir = DevSim::builtInDataDir();
    c.rebootMs = 300;
    for (int i = 0; i < cameras + recorders; ++i) {
        DeviceConfig d;
        d.name = QString("Device %1").arg(i + 1);
        d.recorder = i >= cameras;
        d.channels = d.recorder ? 4 : 0;
        d.password = "pw" + QByteArray::number(i);
        d.serial = "SIMT" + QByteArray::number(1000 + i);
        d.model = d.recorder ? "NVR-S4" : "IPC-S2";
        d.mac = "02:00:00:00:01:0" + QByteArray::number(i);
        c.devices << d;
    }
    return c;
}

} // namespace

class TestDevkoraLan : public QObject {
    Q_OBJECT

    DevSim m_sim;
    DevkoraRecorder &rec = DevkoraRecorder::instance();

    int64_t login(int i)
    {
        const QByteArray pw = m_sim.device(i)->config().password;
        return DVK_Loc_Login("127.0.0.1", m_sim.port(i), "admin", pw.constData(), nullptr, "", -1);
    }

private slots:
    void initTestCase()
    {
        DVK_Cleanup();   // harmless before any init
        rec.install();
        QCOMPARE(DVK_Init(), 0);
        DVK_SetOption("link/reconnect_ms", "200");
        DVK_SetOption("link/command_timeout_ms", "2000");
        DVK_SetOption("link/keepalive_ms", "1000");
        QString error;
        QVERIFY2(m_sim.start(simConfig(3, 1), &error), qPrintable(error));
    }

    void cleanupTestCase()
    {
        DVK_Loc_LogoutAll();
        DVK_SetStatusEventCallBack(nullptr, nullptr);
        DVK_SetAUXResponseCallBack(nullptr, nullptr);
        DVK_SetLogCallBack(nullptr, -1);
        DVK_Cleanup();
        m_sim.stop();
    }

    void init() { rec.clear(); }

    void loginGivesAHandleAndEvent4()
    {
        const int64_t h = login(0);
        QVERIFY(h > 0 && h < (int64_t(1) << 31));
        QVERIFY(waitFor([&] { return rec.hasEvent(h, DVK_EVENT_LOGGED_IN); }));
        const int64_t h2 = login(0);
        QVERIFY(h2 > h);   // never reused
        QCOMPARE(DVK_Loc_Logout(h), 0);
        QCOMPARE(DVK_Loc_Logout(h2), 0);
        QVERIFY(DVK_Loc_Logout(h) < 0);   // already gone
        QVERIFY(DVK_Loc_GetConfig(h, 1012, 0, nullptr, 0, nullptr, -1) < 0);
    }

    // no LAN handle takes the number of a cloud device id in use
    void handlesAvoidCloudIds()
    {
        const int64_t h = login(0);
        QVERIFY(h > 0);
        DVK_Loc_Logout(h);
        QByteArray list = "[";
        for (int64_t id = h + 1; id <= h + 40; ++id)
            list += (id > h + 1 ? "," : "") + QByteArray("{\"devId\":\"") + QByteArray::number(qint64(id)) + "\"}";
        list += "]";
        QCOMPARE(DVK_SetCloudDevList(list.constData()), 0);
        const int64_t next = login(0);
        QVERIFY2(next > h + 40, qPrintable(QString::number(next)));
        DVK_Loc_Logout(next);
        DVK_SetCloudDevList("[]");
    }

    // only lines at or below the registered level reach the log callback
    void logLevelFilters()
    {
        DVK_SetLogCallBack(nullptr, -1);
        rec.clear();
        DVK_Loc_Login("127.0.0.1", m_sim.port(0), "admin", "wrong", nullptr, "", -1);
        QVERIFY(rec.logs().isEmpty());
        // level 1: failures yes, informational lines (level 2) no
        struct L {
            static long cb(int level, const char *text)
            {
                QMutexLocker lock(&mutex());
                lines() << qMakePair(level, QByteArray(text));
                return 0;
            }
            static QMutex &mutex() { static QMutex m; return m; }
            static QList<QPair<int, QByteArray>> &lines() { static QList<QPair<int, QByteArray>> l; return l; }
        };
        DVK_SetLogCallBack(&L::cb, 1);
        const int64_t h = login(0);
        DVK_Loc_Logout(h);
        DVK_Loc_Login("127.0.0.1", m_sim.port(0), "admin", "Zq9-secret", nullptr, "", -1);
        DVK_SetLogCallBack(nullptr, -1);
        QMutexLocker lock(&L::mutex());
        QVERIFY(!L::lines().isEmpty());
        for (const auto &line : L::lines()) {
            QVERIFY(line.first <= 1);
            QVERIFY(!line.second.contains("Zq9-secret") && !line.second.contains("pw0"));   // no password in the log
        }
        lock.unlock();
        rec.install();
    }

    void loginFailures()
    {
        // synchronous login: 0 and the reason
        QCOMPARE(DVK_Loc_Login("127.0.0.1", m_sim.port(0), "admin", "wrong", nullptr, nullptr, -1), int64_t(0));
        QCOMPARE(DVK_GetLastError(), int(DVK_ERR_USER_PASSWORD));
        QCOMPARE(DVK_Loc_Login("127.0.0.1", m_sim.port(0), "guest", "pw0", nullptr, "", -1), int64_t(0));
        QCOMPARE(DVK_GetLastError(), int(DVK_ERR_USER_PASSWORD));
        const quint16 closed = vantora::test::freeTcpPort();
        QCOMPARE(DVK_Loc_Login("127.0.0.1", closed, "admin", "x", nullptr, "", -1), int64_t(0));
        QCOMPARE(DVK_GetLastError(), int(DVK_ERR_NETWORK));
        QCOMPARE(DVK_Loc_Login(nullptr, 1, "admin", "x", nullptr, "", -1), int64_t(0));

        // LoginEx: the handle at once, the outcome as a status event
        LoginParam wrong{};
        wrong.szAddress = "127.0.0.1";
        wrong.iCmdPort = m_sim.port(1);
        wrong.szUser = "admin";
        wrong.szPassword = "nope";
        const int64_t hw = DVK_Loc_LoginEx(&wrong);
        QVERIFY(hw > 0);
        QVERIFY(waitFor([&] { return rec.hasEvent(hw, DVK_EVENT_WRONG_PASSWORD); }));
        QVERIFY(!rec.hasEvent(hw, DVK_EVENT_LOGGED_IN));

        LoginParam down = wrong;
        down.iCmdPort = closed;
        const int64_t hd = DVK_Loc_LoginEx(&down);
        QVERIFY(hd > 0);
        QVERIFY(waitFor([&] { return rec.hasEvent(hd, DVK_EVENT_CONNECTION_LOST); }));
        QTest::qWait(700);   // retries do not repeat the event
        QCOMPARE(rec.eventCount(hd, DVK_EVENT_CONNECTION_LOST), 1);
        QVERIFY(DVK_Loc_SendCommand(hd, 1012, 0, "", -1) < 0);   // not connected: not handed over
        DVK_Loc_Logout(hw);
        DVK_Loc_Logout(hd);

        LoginParam good = wrong;
        good.szPassword = "pw1";
        const int64_t hg = DVK_Loc_LoginEx(&good);
        QVERIFY(waitFor([&] { return rec.hasEvent(hg, DVK_EVENT_LOGGED_IN); }));
        DVK_Loc_Logout(hg);
    }

    void getReturnsTheDocumentAndSetChangesIt()
    {
        const int64_t h = login(0);
        QVERIFY(h > 0);
        int reply = 7;
        QCOMPARE(DVK_Loc_GetConfig(h, 501, 0, nullptr, 0, &reply, -1), 0);
        QCOMPARE(reply, 0);
        QVERIFY(waitFor([&] { return !rec.answersFor(h, 501).isEmpty(); }));
        Received a = rec.answersFor(h, 501).first();
        QCOMPARE(DVK_ANSWER_STATUS(a.value), 0);
        QCOMPARE(a.value, 501);
        QCOMPARE(a.data, m_sim.device(0)->store().document(501));
        // the main stream's encoding as the device runs it
        const QByteArray kbps = QByteArray::number(m_sim.device(0)->config().main.bitRate / 1000);
        QVERIFY(a.data.contains("BitRate=\"" + kbps + "\""));

        const char *body = "<Video>\n<EncodeConfig\nStream=\"0\"\nBitRate=\"4096\"\n/></Video>";
        QCOMPARE(DVK_Loc_SetConfig(h, 523, 0, body, int(strlen(body)), -1), 0);
        QVERIFY(waitFor([&] { return !rec.answersFor(h, 523).isEmpty(); }));
        QCOMPARE(rec.answersFor(h, 523).first().value, 523);
        rec.clear();
        QCOMPARE(DVK_Loc_GetConfig(h, 501, 0, nullptr, 0, nullptr, -1), 0);
        QVERIFY(waitFor([&] { return !rec.answersFor(h, 501).isEmpty(); }));
        const QByteArray doc = rec.answersFor(h, 501).first().data;
        QVERIFY2(doc.contains("BitRate=\"4096\""), doc.constData());
        const QByteArray subKbps = QByteArray::number(m_sim.device(0)->config().sub.bitRate / 1000);
        QVERIFY(doc.contains("BitRate=\"" + subKbps + "\""));   // the sub stream kept its value
        DVK_Loc_Logout(h);
    }

    // (code, call, body) -> answer word with the command code in the low 24 bits and the
    // device's status in the high byte
    void answerWords_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("call");   // 0 get, 1 set, 2 cmd, 3 data, 4 cmdex
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contains");
        QTest::newRow("1012 cmd version") << 1012 << 2 << QByteArray() << 0 << QByteArray("KernelVersion");
        QTest::newRow("1019 serial") << 1019 << 2 << QByteArray("") << 0 << QByteArray("SIMT1000");
        QTest::newRow("207 without body") << 207 << 0 << QByteArray() << 0 << QByteArray("MaxUptimeConfig");
        QTest::newRow("207 with body") << 207 << 0 << QByteArray("<REQUEST_PARAM\r\nMaxUptimeConfig=\"3\"\r\n/>") << 0 << QByteArray("MaxUptimeConfig");
        QTest::newRow("unknown code") << 4321 << 0 << QByteArray() << -2 << QByteArray();
        QTest::newRow("set without body") << 223 << 1 << QByteArray() << -1 << QByteArray();
        QTest::newRow("set with bad XML") << 223 << 1 << QByteArray("<User") << -1 << QByteArray();
        QTest::newRow("1205 data write") << 1205 << 3 << QByteArray("<REQUEST_PARAM\r\nMaxUptimeConfig=\"5\"\r\n/>") << 0 << QByteArray();
        QTest::newRow("1201 LAN read") << 1201 << 4 << QByteArray("") << 0 << QByteArray("<HardwareConfig");
    }

    void answerWords()
    {
        QFETCH(int, code);
        QFETCH(int, call);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QByteArray, contains);
        const int64_t h = login(0);
        QVERIFY(h > 0);
        const char *b = body.isNull() ? nullptr : body.constData();
        int rc = -99;
        switch (call) {
        case 0: rc = DVK_Loc_GetConfig(h, code, 0, b, body.size(), nullptr, -1); break;
        case 1: rc = DVK_Loc_SetConfig(h, code, 0, b, body.size(), -1); break;
        case 2: rc = DVK_Loc_SendCommand(h, code, 0, b, -1); break;
        case 3: rc = DVK_Loc_SendData(h, code, 0, b, -1); break;
        case 4: rc = DVK_Loc_SendCommandEx(h, code, 0, b); break;
        }
        QCOMPARE(rc, 0);
        QVERIFY(waitFor([&] { return !rec.answersFor(h, code).isEmpty(); }));
        QTest::qWait(50);
        const QList<Received> got = rec.answersFor(h, code);
        QCOMPARE(got.size(), 1);
        QCOMPARE(DVK_ANSWER_CODE(got[0].value), code);
        QCOMPARE(DVK_ANSWER_STATUS(got[0].value), status);
        QCOMPARE(uint32_t(got[0].value), (uint32_t(uint8_t(int8_t(status))) << 24) | uint32_t(code));
        if (!contains.isEmpty())
            QVERIFY2(got[0].data.contains(contains), got[0].data.constData());
        DVK_Loc_Logout(h);
    }

    void answerWordMacro()
    {
        QCOMPARE(uint32_t(DVK_ANSWER_WORD(1206, -1)), 0xFF0004B6u);
        QCOMPARE(DVK_ANSWER_STATUS(DVK_ANSWER_WORD(1206, -128)), -128);
        QCOMPARE(DVK_ANSWER_CODE(DVK_ANSWER_WORD(3013, -16)), 3013);
        QCOMPARE(DVK_ANSWER_STATUS(DVK_ANSWER_WORD(3013, -16)), -16);
    }

    void recorderReportsChannels()
    {
        const int64_t h = login(3);
        QVERIFY(h > 0);
        QVERIFY(waitFor([&] { return rec.hasEvent(h, DVK_EVENT_NVR_CHANNELS); }));
        for (const Received &r : rec.events()) {
            if (r.handle == h && r.value == DVK_EVENT_CHANNEL_COUNT)
                QCOMPARE(r.data, QByteArray("4"));
            if (r.handle == h && r.value == DVK_EVENT_NVR_CHANNELS)
                QCOMPARE(r.data, QByteArray("1111"));
        }
        // per-channel documents: a write on channel 2 leaves channel 1 alone
        const char *osd = "<Video><OSD Title=\"Gate\" /></Video>";
        QCOMPARE(DVK_Loc_SetConfig(h, 2555, 0, osd, 0, 2), 0);
        QVERIFY(waitFor([&] { return !rec.answersFor(h, 2555).isEmpty(); }));
        QCOMPARE(DVK_Loc_SetConfig(h, 2550, 0, "", 0, 2), 0);   // a read over the set call
        QCOMPARE(DVK_Loc_GetConfig(h, 2550, 0, nullptr, 0, nullptr, 1), 0);
        QVERIFY(waitFor([&] { return rec.answersFor(h, 2550).size() == 2; }));
        const QList<Received> a = rec.answersFor(h, 2550);
        QVERIFY(a[0].data.contains("Title=\"Gate\""));
        QVERIFY(!a[1].data.contains("Title=\"Gate\""));
        QCOMPARE(DVK_Loc_GetConfig(h, 3803, 0, "", 0, nullptr, -1), 0);
        QVERIFY(waitFor([&] { return !rec.answersFor(h, 3803).isEmpty(); }));
        QCOMPARE(rec.answersFor(h, 3803).first().data.count("<ChannelInfo "), 4);
        DVK_Loc_Logout(h);
    }

    // 4 devices, 100 commands in flight from 4 caller threads: each answered exactly once,
    // on the SDK's thread
    void manyCommandsInFlight()
    {
        int64_t handles[4];
        for (int i = 0; i < 4; ++i) {
            handles[i] = login(i);
            QVERIFY(handles[i] > 0);
        }
        rec.clear();
        std::atomic<int> refused{0};
        QList<Qt::HANDLE> callers;
        QMutex callersMutex;
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                {
                    QMutexLocker l(&callersMutex);
                    callers << QThread::currentThreadId();
                }
                for (int n = 0; n < 25; ++n) {
                    // distinct codes per device so every answer can be told apart
                    const int code = 1012 + (n % 2) * 7;   // 1012 or 1019
                    if (DVK_Loc_SendCommand(handles[(t + n) % 4], code, 0, nullptr, -1) != 0)
                        ++refused;
                }
            });
        }
        for (auto &th : threads)
            th.join();
        QCOMPARE(refused.load(), 0);
        QVERIFY(waitFor([&] { return rec.answers().size() >= 100; }, 10000));
        QTest::qWait(200);
        const QList<Received> answers = rec.answers();
        QCOMPARE(answers.size(), 100);
        QMap<int64_t, int> perDevice;
        for (const Received &a : answers) {
            QCOMPARE(DVK_ANSWER_STATUS(a.value), 0);
            QVERIFY(!callers.contains(a.thread));
            QVERIFY(a.thread != QThread::currentThreadId());
            ++perDevice[a.handle];
        }
        for (int i = 0; i < 4; ++i)
            QCOMPARE(perDevice.value(handles[i]), 25);
        int commands = 0;
        for (int i = 0; i < 4; ++i)
            DVK_Loc_Logout(handles[i]);
        for (int i = 0; i < 4; ++i)
            commands += m_sim.device(i)->commandCount();
        QVERIFY(commands >= 100);
    }

    void droppedConnectionFailsThePendingCommand()
    {
        const int64_t h = login(1);
        QVERIFY(h > 0);
        QVERIFY(waitFor([&] { return rec.hasEvent(h, DVK_EVENT_LOGGED_IN); }));
        rec.clear();
        m_sim.device(1)->setFault(VirtualDevice::Fault::DropOnCommand);
        QCOMPARE(DVK_Loc_SendCommand(h, 1012, 0, nullptr, -1), 0);
        QVERIFY(waitFor([&] { return !rec.answersFor(h, 1012).isEmpty(); }));
        QCOMPARE(DVK_ANSWER_STATUS(rec.answersFor(h, 1012).first().value), int(DVK_ERR_NETWORK));
        QVERIFY(!rec.answersFor(h, 1012).first().hasData);
        QVERIFY(waitFor([&] { return rec.hasEvent(h, DVK_EVENT_CONNECTION_LOST); }));
        // the session logs in again by itself, and commands work on the same handle
        QVERIFY(waitFor([&] { return rec.hasEvent(h, DVK_EVENT_LOGGED_IN); }));
        QCOMPARE(DVK_Loc_SendCommand(h, 1012, 0, nullptr, -1), 0);
        QVERIFY(waitFor([&] { return rec.answersFor(h, 1012).size() == 2; }));
        QCOMPARE(DVK_ANSWER_STATUS(rec.answersFor(h, 1012).last().value), 0);
        QCOMPARE(rec.answersFor(h, 1012).size(), 2);
        DVK_Loc_Logout(h);
        const int64_t h2 = login(1);   // and a new login works
        QVERIFY(h2 > 0);
        DVK_Loc_Logout(h2);
    }

    void silentDeviceTimesOut()
    {
        const int64_t h = login(2);
        QVERIFY(h > 0);
        m_sim.device(2)->setFault(VirtualDevice::Fault::Silent);
        QCOMPARE(DVK_Loc_SendCommand(h, 1019, 0, nullptr, -1), 0);
        QVERIFY(waitFor([&] { return !rec.answersFor(h, 1019).isEmpty(); }, 6000));
        QCOMPARE(DVK_ANSWER_STATUS(rec.answersFor(h, 1019).first().value), int(DVK_ERR_RSP_TIMEOUT));
        m_sim.device(2)->setFault(VirtualDevice::Fault::None);
        DVK_Loc_Logout(h);
    }

    void badFramesCloseTheConnection_data()
    {
        QTest::addColumn<int>("fault");
        QTest::newRow("garbage") << int(VirtualDevice::Fault::Garbage);
        QTest::newRow("oversized") << int(VirtualDevice::Fault::Oversize);
        QTest::newRow("truncated") << int(VirtualDevice::Fault::Truncated);
    }

    void badFramesCloseTheConnection()
    {
        QFETCH(int, fault);
        const int64_t h = login(2);
        QVERIFY(h > 0);
        QVERIFY(waitFor([&] { return rec.hasEvent(h, DVK_EVENT_LOGGED_IN); }));
        m_sim.device(2)->setFault(VirtualDevice::Fault(fault));
        QCOMPARE(DVK_Loc_SendCommand(h, 1012, 0, nullptr, -1), 0);
        QVERIFY(waitFor([&] { return rec.hasEvent(h, DVK_EVENT_CONNECTION_LOST); }));
        QVERIFY(waitFor([&] { return !rec.answersFor(h, 1012).isEmpty(); }));
        QCOMPARE(DVK_ANSWER_STATUS(rec.answersFor(h, 1012).first().value), int(DVK_ERR_NETWORK));
        // every ending says why, a frame cut off by the peer's close included
        QVERIFY(waitFor([&] {
            for (const QByteArray &l : rec.logs())
                if (l.contains("malformed") || l.contains("truncated") || l.contains("inside a frame"))
                    return true;
            return false;
        }, 2000));
        QVERIFY(waitFor([&] { return rec.eventCount(h, DVK_EVENT_LOGGED_IN) == 2; }));
        DVK_Loc_Logout(h);
    }

    // Logout right after the connection was lost, while the link thread goes to sleep for
    // the reconnect pause: the hook slows the step between the thread's check of the closed
    // flag and its wait, where a wake-up given without the thread's mutex was lost and the
    // logout waited out the whole pause.
    void logoutRightAfterALostConnectionIsQuick()
    {
        DVK_SetOption("link/reconnect_ms", "3000");
        static std::atomic<int> sleeps{0};
        LanSession::setSleepHook([] {
            ++sleeps;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        });
        qint64 worst = 0;
        for (int run = 0; run < 50; ++run) {
            const int64_t h = login(0);
            QVERIFY(h > 0);
            const int before = sleeps;
            m_sim.device(0)->dropConnections();
            QVERIFY(waitFor([&] { return sleeps > before; }, 5000));
            QElapsedTimer t;
            t.start();
            QCOMPARE(DVK_Loc_Logout(h), 0);
            worst = std::max(worst, t.elapsed());
        }
        LanSession::setSleepHook(nullptr);
        DVK_SetOption("link/reconnect_ms", "200");
        QVERIFY2(worst < 100, qPrintable(QString("slowest logout %1 ms").arg(worst)));
    }

    // Cloud ids must be positive whole numbers in range: anything else is refused with a
    // log line, and no truncated value of it is kept as an id that login handles avoid.
    void cloudDeviceListRefusesBadIds_data()
    {
        QTest::addColumn<QByteArray>("id");
        QTest::newRow("huge") << QByteArray("1e300");
        QTest::newRow("past 2^53") << QByteArray("18014398509481984");
        QTest::newRow("negative") << QByteArray("-5");
        QTest::newRow("fraction") << QByteArray("NEXT.5");
        QTest::newRow("text past 64 bits") << QByteArray("\"99999999999999999999\"");
        QTest::newRow("not a number") << QByteArray("true");
    }
    void cloudDeviceListRefusesBadIds()
    {
        QFETCH(QByteArray, id);
        const int64_t h = login(0);
        QVERIFY(h > 0);
        DVK_Loc_Logout(h);
        id.replace("NEXT", QByteArray::number(qint64(h + 1)));
        rec.clear();
        QCOMPARE(DVK_SetCloudDevList(("[{\"devId\":" + id + "}]").constData()), 0);
        bool logged = false;
        for (const QByteArray &l : rec.logs())
            logged |= l.contains("cloud device list") && l.contains("refused");
        QVERIFY2(logged, id.constData());
        // nothing was taken: the next login takes the very next number
        const int64_t next = login(0);
        QCOMPARE(next, h + 1);
        DVK_Loc_Logout(next);
        // a good id next to a bad one is still taken
        QCOMPARE(DVK_SetCloudDevList(("[{\"devId\":" + id + "},{\"devId\":" + QByteArray::number(qint64(next + 1)) +
                                      "}]").constData()), 0);
        const int64_t after = login(0);
        QCOMPARE(after, next + 2);
        DVK_Loc_Logout(after);
        DVK_SetCloudDevList("[]");
    }

    // a peer that is no device at all: garbage instead of a challenge, or a challenge that
    // claims a huge payload
    void garbagePeerFailsTheLogin_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("error");
        QTest::newRow("text") << QByteArray("HTTP/1.1 400 Bad Request\r\n\r\n") << int(DVK_ERR_XML);
        QByteArray huge = devkora::link::LinkEncoder::frame(devkora::link::LinkType::Challenge, 0, {});
        huge[15] = char(0x7F);
        QTest::newRow("oversized") << huge << int(DVK_ERR_XML);
        QTest::newRow("short challenge")
            << devkora::link::LinkEncoder::frame(devkora::link::LinkType::Challenge, 0, "\x01\x01") << int(DVK_ERR_XML);
        QTest::newRow("silence") << QByteArray() << int(DVK_ERR_RSP_TIMEOUT);
    }

    void garbagePeerFailsTheLogin()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, error);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QList<QTcpSocket *> peers;
        connect(&server, &QTcpServer::newConnection, [&] {
            QTcpSocket *s = server.nextPendingConnection();
            peers << s;
            if (!bytes.isEmpty())
                s->write(bytes);
        });
        DVK_SetOption("link/connect_timeout_ms", "800");
        int64_t handle = -1;
        std::thread t([&] {
            handle = DVK_Loc_Login("127.0.0.1", server.serverPort(), "admin", "x", nullptr, "", -1);
            error = handle == 0 ? DVK_GetLastError() : 0;
        });
        QVERIFY(waitFor([&] { return handle != -1; }, 5000));
        t.join();
        DVK_SetOption("link/connect_timeout_ms", "3000");
        QCOMPARE(handle, int64_t(0));
        QTEST(error, "error");
    }

    // status changes the device reports on its own reach the status callback in order;
    // a binary record shorter than its 168 bytes is dropped
    void deviceStatusChangesArrive()
    {
        const int64_t h = login(3);
        QVERIFY(waitFor([&] { return rec.hasEvent(h, DVK_EVENT_NVR_CHANNELS); }));
        rec.clear();
        DKV_EVENT_RECORD record;
        std::memset(&record, 0, sizeof record);
        record.iReason = 48;
        m_sim.device(3)->sendEvent(DVK_EVENT_BINARY_RECORD, QByteArray(10, '\0'));
        m_sim.device(3)->sendEvent(DVK_EVENT_NVR_CHANNELS, "1201");
        m_sim.device(3)->sendEvent(DVK_EVENT_BINARY_RECORD,
                                   QByteArray(reinterpret_cast<const char *>(&record), sizeof record));
        QVERIFY(waitFor([&] { return rec.events().size() == 2; }));
        QTest::qWait(100);
        const QList<Received> ev = rec.events();
        QCOMPARE(ev.size(), 2);
        QCOMPARE(ev[0].value, int(DVK_EVENT_NVR_CHANNELS));
        QCOMPARE(ev[0].data, QByteArray("1201"));
        QCOMPARE(ev[1].value, int(DVK_EVENT_BINARY_RECORD));
        QVERIFY(ev[1].hasData);
        DVK_Loc_Logout(h);
    }

    void ptzCommandsChangeTheDevice()
    {
        const int64_t h = login(0);
        QVERIFY(h > 0);
        const char *right = "<xml>\r\n\t<cmd>right</cmd>\r\n\t<panspeed>5</panspeed>\r\n\t<tiltspeed>5</tiltspeed>\r\n</xml>\r\n";
        const char *up = "<xml>\r\n\t<cmd>up</cmd>\r\n\t<panspeed>3</panspeed>\r\n\t<tiltspeed>3</tiltspeed>\r\n</xml>\r\n";
        QVERIFY(DVK_Loc_PtzControlXml(h, right) >= 0);
        QVERIFY(DVK_Loc_PtzControlXml(h, up) >= 0);
        QVERIFY(DVK_Loc_PtzControlXml(h, "<xml><cmd>stop</cmd></xml>") >= 0);
        QVERIFY(waitFor([&] {
            const auto p = m_sim.device(0)->ptz().position();
            return p.pan == 5 && p.tilt == 3 && m_sim.device(0)->ptz().moving().isEmpty();
        }));
        QVERIFY(DVK_Loc_PtzControlXml(h, "<xml><cmd>setpreset</cmd>\n\t\t\t<preset>7</preset>\n\t\t\t<flag>1</flag></xml>") >= 0);
        QVERIFY(DVK_Loc_PtzControlXml(h, "<xml><cmd>ptz_reset</cmd></xml>") >= 0);
        QVERIFY(waitFor([&] { return m_sim.device(0)->ptz().position() == PtzState::Position(); }));
        QVERIFY(DVK_Loc_PtzControlXml(h, "<xml><cmd>callpreset</cmd>\n\t\t\t\t\t\t\t   \t<preset>7</preset>\n\t\t\t\t\t\t\t\t<flag>1</flag></xml>") >= 0);
        QVERIFY(waitFor([&] { return m_sim.device(0)->ptz().position().pan == 5; }));
        QVERIFY(m_sim.device(0)->ptz().presets().contains("7"));

        // list answers come back as status event 21, never on the AUX callback
        QVERIFY(DVK_Loc_PtzControlXml(h, "<channelid>-1</channelid>\n<xml>\n<cmd>GetPresetList</cmd>\n</xml>") >= 0);
        QVERIFY(waitFor([&] { return rec.hasEvent(h, DVK_EVENT_PTZ_ANSWER); }));
        QByteArray text;
        for (const Received &r : rec.events())
            if (r.handle == h && r.value == DVK_EVENT_PTZ_ANSWER)
                text = r.data;
        QCOMPARE(text, QByteArray("<xml>\n1^7^\n</xml>"));
        QVERIFY(rec.answers().isEmpty());
        QVERIFY(DVK_Loc_PtzControlXml(h, nullptr) < 0);
        DVK_Loc_Logout(h);
    }

    void recorderChannelsHaveTheirOwnPtz()
    {
        const int64_t h = login(3);
        QVERIFY(h > 0);
        QVERIFY(DVK_Loc_PtzControlXml(h, "<channelid>2</channelid>\n<xml>\r\n\t<cmd>left</cmd>\r\n\t<panspeed>4</panspeed>\r\n\t<tiltspeed>4</tiltspeed>\r\n</xml>\r\n") >= 0);
        QVERIFY(waitFor([&] { return m_sim.device(3)->ptz(2).position().pan == -4; }));
        QCOMPARE(m_sim.device(3)->ptz(1).position().pan, 0);
        DVK_Loc_Logout(h);
    }

    void rebootEndsAndRestoresTheSession()
    {
        const int64_t h = login(1);
        QVERIFY(h > 0);
        QVERIFY(waitFor([&] { return rec.hasEvent(h, DVK_EVENT_LOGGED_IN); }));
        QCOMPARE(DVK_Loc_Reboot(h), 0);
        QVERIFY(waitFor([&] { return rec.hasEvent(h, DVK_EVENT_CONNECTION_ENDED); }));
        QVERIFY(waitFor([&] { return rec.eventCount(h, DVK_EVENT_LOGGED_IN) == 2; }, 8000));
        QVERIFY(rec.answers().isEmpty());   // the reboot itself has no AUX answer
        DVK_Loc_Logout(h);
    }

    void timeSyncKeepsTheDeviceClockClose()
    {
        const int64_t h = login(2);
        QVERIFY(h > 0);
        m_sim.device(2)->setClock(QDateTime::currentMSecsSinceEpoch() - 3600 * 1000);
        QCOMPARE(DVK_Loc_SetTimeSync(h, 1, 5, 1), 0);
        QVERIFY(waitFor([&] { return std::llabs(m_sim.device(2)->clockOffsetMs()) < 5000; }));
        // within the error nothing is set
        m_sim.device(2)->setClock(QDateTime::currentMSecsSinceEpoch() + 2000);
        QTest::qWait(1500);
        QVERIFY(m_sim.device(2)->clockOffsetMs() > 1000);
        QCOMPARE(DVK_Loc_SetTimeSync(h, 0, 5, 1), 0);
        QVERIFY(DVK_Loc_SetTimeSync(987654, 1, 5, 1) < 0);
        // a one-off clock set through command 1005
        QCOMPARE(DVK_Loc_SendCommand(h, 1005, 0, "<REQUEST_PARAM\r\nTime=\"20260101 08:00:00\"\r\nTimeZone=\"1200\"\n/>", -1), 0);
        QVERIFY(waitFor([&] { return !rec.answersFor(h, 1005).isEmpty(); }));
        QCOMPARE(DVK_ANSWER_STATUS(rec.answersFor(h, 1005).first().value), 0);
        QVERIFY(m_sim.device(2)->clockOffsetMs() < -1000);
        DVK_Loc_Logout(h);
    }

    void factoryRestoreBringsBackTheSeeds()
    {
        const int64_t h = login(0);
        QVERIFY(h > 0);
        QCOMPARE(DVK_Loc_SetConfig(h, 1301, 0, "<LightConfig Mode=\"2\" />", 0, -1), 0);
        QVERIFY(waitFor([&] { return m_sim.device(0)->store().document(1300).contains("Mode=\"2\""); }));
        QCOMPARE(DVK_Loc_RestoreFactory(h), 0);
        QVERIFY(waitFor([&] { return m_sim.device(0)->store().document(1300).contains("Mode=\"0\""); }));
        DVK_Loc_Logout(h);
    }

    // after logout, and after a callback was set to null, nothing more arrives
    void noCallbackAfterLogoutOrUnregister()
    {
        const int64_t h = login(0);
        QVERIFY(h > 0);
        for (int i = 0; i < 20; ++i)
            DVK_Loc_SendCommand(h, 1012, 0, nullptr, -1);
        DVK_Loc_Logout(h);
        const int seen = rec.answersFor(h, 1012).size();
        QTest::qWait(300);
        QCOMPARE(rec.answersFor(h, 1012).size(), seen);

        const int64_t h2 = login(0);
        DVK_SetAUXResponseCallBack(nullptr, nullptr);
        DVK_Loc_SendCommand(h2, 1012, 0, nullptr, -1);
        QTest::qWait(300);
        QVERIFY(rec.answersFor(h2, 1012).isEmpty());
        rec.install();
        DVK_Loc_Logout(h2);
    }

    void laterCallsFailCleanly()
    {
        QCOMPARE(DVK_Loc_RealPlay(1, nullptr, nullptr), int64_t(0));
        QVERIFY(DVK_Loc_InputRecordStream(0, "x", 1, 1, 1, 0) < 0);
        DVK_Loc_StopRecordFile(0);
        char *data = nullptr;
        int kind = 0, size = 0, key = 0;
        int64_t t1 = 0, t2 = 0;
        QVERIFY(DVK_Loc_ReadFrame(0, &kind, &data, &size, &t1, &t2, &key) < 0);
        QVERIFY(DVK_Loc_UpgradeFirmware(1, "/nonexistent") < 0);
        QVERIFY(DVK_StartSpeak("123") < 0);
        QVERIFY(DVK_StopSpeak("123", 0) < 0);
    }
};

VANTORA_TEST_MAIN_CORE(TestDevkoraLan)
#include "tst_devkora_lan.moc"
