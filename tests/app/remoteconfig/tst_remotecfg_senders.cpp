// The configuration senders across the real socket: LAN operations reach devsim with the
// code, call, channel and body of their row and their answers come back on the answer
// word; cloud operations post the business server's command with kind, code, channel
// and body; refusals send nothing.

#include "devkora_recorder.h"
#include "local_business_server.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_sender.h"
#include "remotecfg_fixture.h"
#include "test_support.h"

#include <QJsonObject>

using vantora::test::waitFor;
using Call = ConfigStore::Call;

Q_DECLARE_METATYPE(Call)

namespace {

enum Op { Get, Set, Cmd, Data, Lan };

int send(Op op, DKV_DEV_INFO *d, int code, int subCode, const char *body, int channel)
{
    RemoteCfgSender *s = RemoteCfgSender::instance();
    switch (op) {
    case Get: return s->getConfig(d, code, body, channel);
    case Set: return s->setConfig(d, code, body, channel);
    case Cmd: return s->sendCommand(d, code, subCode, body, channel);
    case Data: return s->sendDataCommand(d, code, subCode, body, channel);
    case Lan: return s->sendLanCommand(d, code, subCode, body);
    }
    return -99;
}

// body cases: no body (null), the empty text, a text
const char *bodyOf(const QByteArray &row) { return row == "<null>" ? nullptr : row.constData(); }

} // namespace

class TestRemoteCfgSenders : public QObject {
    Q_OBJECT

    DevSim m_sim;
    LocalBusinessServer m_cloud;
    DevkoraRecorder &rec = DevkoraRecorder::instance();
    int64_t m_camera = 0;
    int64_t m_recorder = 0;

    ConfigStore &simStore(int i) { return m_sim.device(i)->store(); }

private slots:
    void initTestCase()
    {
        rec.install();
        QCOMPARE(DVK_Init(), 0);
        DVK_SetOption("link/command_timeout_ms", "2000");
        DVK_SetOption("http/scheme", "http");
        QString error;
        QVERIFY2(m_sim.start(cameraAndRecorder(), &error), qPrintable(error));
        m_camera = loginTo(m_sim, 0);
        m_recorder = loginTo(m_sim, 1);
        QVERIFY(m_camera > 0 && m_recorder > 0);
        DVK_SetCloudSession("tok", "ref", m_cloud.base().constData(), "", "", 0);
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

    void init()
    {
        rec.clear();
        m_cloud.clear();
        for (int i = 0; i < 2; ++i) {
            simStore(i).clearCommandLog();
            simStore(i).clearAnswerFaults();
        }
    }

    void lanOperationsReachTheDevice_data()
    {
        QTest::addColumn<int>("op");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("channel");
        QTest::addColumn<Call>("call");
        QTest::addColumn<int>("seenChannel");
        QTest::newRow("get, no body") << int(Get) << 305 << QByteArray("<null>") << 2 << Call::Get << 2;
        QTest::newRow("get, request param") << int(Get) << 305 << QByteArray("<REQUEST_PARAM\r\nChannelId=\"1\"\r\n/>")
                                            << -1 << Call::Get << -1;
        QTest::newRow("set") << int(Set) << 325 << QByteArray("<LANConfig\nMTU=\"1400\"\n/>") << 0 << Call::Set << 0;
        QTest::newRow("cmd, no body") << int(Cmd) << 1030 << QByteArray("<null>") << -1 << Call::Cmd << -1;
        QTest::newRow("cmd, empty text") << int(Cmd) << 1027 << QByteArray("") << 3 << Call::Cmd << 3;
        QTest::newRow("data") << int(Data) << 1205 << QByteArray("<REQUEST_PARAM\r\nMaxUptimeConfig=\"9\"\r\n/>") << 1 << Call::Data << 1;
        QTest::newRow("lan") << int(Lan) << 1019 << QByteArray("<null>") << 7 << Call::CmdEx << -1;
    }

    void lanOperationsReachTheDevice()
    {
        QFETCH(int, op);
        QFETCH(int, code);
        QFETCH(QByteArray, body);
        QFETCH(int, channel);
        auto device = makeDevice(0, m_camera);
        QCOMPARE(send(Op(op), device.get(), code, 0, bodyOf(body), channel), 0);
        QVERIFY(waitFor([&] { return !rec.answersFor(m_camera, code).isEmpty(); }));
        const auto log = simStore(0).commandLog();
        QCOMPARE(log.size(), 1);
        QCOMPARE(log[0].code, code);
        QTEST(log[0].call, "call");
        QTEST(log[0].channel, "seenChannel");
        QCOMPARE(log[0].hasBody, bodyOf(body) != nullptr);
        QCOMPARE(log[0].body, bodyOf(body) ? body : QByteArray());
        QCOMPARE(log[0].body.size(), bodyOf(body) ? body.size() : 0);
        const int word = rec.answersFor(m_camera, code).first().value;
        QCOMPARE(remoteCfgAnswerCode(word), code);
        QCOMPARE(remoteCfgAnswerStatus(word), 0);
    }

    // the device's status byte comes back signed: 0xFF is -1, 0x80 is -128
    void answerStatusIsTheSignedHighByte_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<uint>("highByte");
        QTest::newRow("-1") << -1 << 0xFFu;
        QTest::newRow("-128") << -128 << 0x80u;
        QTest::newRow("0") << 0 << 0u;
    }

    void answerStatusIsTheSignedHighByte()
    {
        QFETCH(int, status);
        QFETCH(uint, highByte);
        simStore(0).setAnswerFault(CMD_FACTORY_RESET, ConfigStore::Fault::Status, false, status);
        auto device = makeDevice(0, m_camera);
        QCOMPARE(RemoteCfgSender::instance()->sendLanCommand(device.get(), CMD_FACTORY_RESET, 0, ""), 0);
        QVERIFY(waitFor([&] { return !rec.answersFor(m_camera, CMD_FACTORY_RESET).isEmpty(); }));
        const int word = rec.answersFor(m_camera, CMD_FACTORY_RESET).first().value;
        QCOMPARE(uint(word) >> 24, highByte);
        QCOMPARE(remoteCfgAnswerCode(word), 1206);
        QCOMPARE(remoteCfgAnswerStatus(word), status);
    }

    void cloudOperationsPostTheirCommand_data()
    {
        QTest::addColumn<uint>("kind");
        QTest::addColumn<int>("op");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("postedKind");
        QTest::addColumn<int>("postedChannel");
        // get and set carry the channel for a recorder only
        QTest::newRow("camera get") << 2u << int(Get) << QByteArray("<null>") << "get" << -1;
        QTest::newRow("recorder get") << 3u << int(Get) << QByteArray("<null>") << "get" << 1;
        QTest::newRow("camera set") << 2u << int(Set) << QByteArray("<JpegConfig\nQuality=\"50\"\n/>") << "set" << -1;
        QTest::newRow("recorder set") << 3u << int(Set) << QByteArray("<JpegConfig\nQuality=\"50\"\n/>") << "set" << 1;
        // commands and data carry neither sub-code nor channel
        QTest::newRow("recorder cmd") << 3u << int(Cmd) << QByteArray("") << "cmd" << -1;
        QTest::newRow("camera data") << 2u << int(Data) << QByteArray("<REQUEST_PARAM />") << "data" << -1;
    }

    void cloudOperationsPostTheirCommand()
    {
        QFETCH(uint, kind);
        QFETCH(int, op);
        QFETCH(QByteArray, body);
        auto device = makeDevice(kind, 0, "778899");
        QCOMPARE(send(Op(op), device.get(), 526, 5, bodyOf(body), 1), 0);
        QVERIFY(waitFor([&] { return !m_cloud.posted().isEmpty(); }));
        const QJsonObject posted = m_cloud.posted().first();
        QCOMPARE(posted.value("devId").toString(), QString("778899"));
        QCOMPARE(posted.value("code").toInt(), 526);
        QTEST(posted.value("kind").toString(), "postedKind");
        QTEST(posted.value("channel").toInt(), "postedChannel");
        QCOMPARE(posted.contains("body"), bodyOf(body) != nullptr);
        QCOMPARE(posted.value("body").toString().toLatin1(), bodyOf(body) ? body : QByteArray());
        QCOMPARE(posted.size(), bodyOf(body) ? 6 : 5);   // no sub-code field
    }

    void refusalsSendNothing()
    {
        auto cloud = makeDevice(2, 0, "778899");
        // the LAN-only call has no cloud twin: 0, and nothing posted
        QCOMPARE(RemoteCfgSender::instance()->sendLanCommand(cloud.get(), 1201, 0, nullptr), 0);
        for (int op = Get; op <= Lan; ++op)
            QCOMPARE(send(Op(op), nullptr, 305, 0, nullptr, -1), -1);
        QCOMPARE(RemoteCfgSender::instance()->requestNvrChannelList(nullptr), -1);
        // a marker command after the refusals: everything before it would have arrived first
        auto camera = makeDevice(0, m_camera);
        QCOMPARE(RemoteCfgSender::instance()->getConfig(camera.get(), 1019, nullptr, -1), 0);
        QVERIFY(waitFor([&] { return !rec.answersFor(m_camera, 1019).isEmpty(); }));
        QCOMPARE(RemoteCfgSender::instance()->getConfig(cloud.get(), 1019, nullptr, -1), 0);
        QVERIFY(waitFor([&] { return !m_cloud.posted().isEmpty(); }));
        QCOMPARE(simStore(0).commandLog().size(), 1);
        QCOMPARE(simStore(1).commandLog().size(), 0);
        QCOMPARE(m_cloud.posted().size(), 1);
        QCOMPARE(m_cloud.posted().first().value("code").toInt(), 1019);
    }

    void recorderChannelList()
    {
        // LAN recorder: the empty text, not null, and channel -1
        auto lan = makeDevice(1, m_recorder);
        QCOMPARE(RemoteCfgSender::instance()->requestNvrChannelList(lan.get()), 0);
        QVERIFY(waitFor([&] { return !rec.answersFor(m_recorder, 3803).isEmpty(); }));
        auto log = simStore(1).commandLog();
        QCOMPARE(log.size(), 1);
        QCOMPARE(log[0].call, Call::Get);
        QVERIFY(log[0].hasBody);
        QCOMPARE(log[0].body, QByteArray());
        QCOMPARE(log[0].channel, -1);
        QVERIFY(rec.answersFor(m_recorder, 3803).first().data.contains("<ChannelInfo "));
        // cloud recorder: the body asking for the answer in parts
        auto cloud = makeDevice(3, 0, "NVR55");
        QCOMPARE(RemoteCfgSender::instance()->requestNvrChannelList(cloud.get()), 0);
        QVERIFY(waitFor([&] { return !m_cloud.posted().isEmpty(); }));
        const QJsonObject posted = m_cloud.posted().first();
        QCOMPARE(posted.value("kind").toString(), QString("get"));
        QCOMPARE(posted.value("code").toInt(), 3803);
        QCOMPARE(posted.value("channel").toInt(), -1);
        QCOMPARE(posted.value("body").toString(), QString("<REQUEST_PARAM\r\nDivideResponse=\"2\"\r\n/>"));
        QCOMPARE(posted.value("body").toString().size(), 38);
        // not a connected recorder record: -1, nothing sent
        simStore(1).clearCommandLog();
        m_cloud.clear();
        auto channelRecord = makeDevice(1, m_recorder, "", 2);
        auto camera = makeDevice(0, m_camera);
        auto cloudCamera = makeDevice(2, 0, "778899");
        auto offline = makeDevice(1, m_recorder, "", 0, 0);
        for (DKV_DEV_INFO *d : {channelRecord.get(), camera.get(), cloudCamera.get(), offline.get()})
            QCOMPARE(RemoteCfgSender::instance()->requestNvrChannelList(d), -1);
        QTest::qWait(200);
        QCOMPARE(simStore(1).commandLog().size(), 0);
        QCOMPARE(simStore(0).commandLog().size(), 0);
        QCOMPARE(m_cloud.posted().size(), 0);
    }

    void instanceIsOneObject()
    {
        QCOMPARE(RemoteCfgSender::instance(), RemoteCfgSender::instance());
    }
};

VANTORA_TEST_MAIN_CORE(TestRemoteCfgSenders)
#include "tst_remotecfg_senders.moc"
