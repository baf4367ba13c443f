// The device layer against devsim on loopback: LAN search and the adapter it runs on,
// production-test searches, LAN devices made from the results, logins, answers and status
// events kept per device, live streams and talk (where the SDK offers them), talk audio
// parameters and the microphone, and MP3 files turned into talk files.

#include "audio_input.h"
#include "av_decode_manager.h"
#include "device_manager.h"
#include "loc_device.h"
#include "media_fixtures.h"
#include "network_manager.h"
#include "test_support.h"

#include <QElapsedTimer>
#include <QFile>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QUdpSocket>

#include <cstring>
#include <memory>

using vantora::test::waitFor;

namespace {

const char kPassword[] = "sim-pass-1";

quint16 freeUdpPort()
{
    QUdpSocket s;
    s.bind(QHostAddress(QHostAddress::LocalHost), quint16(0));
    return s.localPort();
}

QString serialOf(const __NetSDK_IPC_ENTRYV2 &e)
{
    return QString::fromLatin1(e.szSerial);
}

// A LAN device that keeps the SDK's answer to every talk frame it hands over.
class TalkCountingDevice : public LocDevice
{
public:
    using LocDevice::LocDevice;
    QList<QPair<int, int>> results;   // (encoded length, SDK result)
    int sendAudioFrame(const TTalkAudioFrame *frame) override
    {
        const int rc = LocDevice::sendAudioFrame(frame);
        results << qMakePair(int(frame->iLength), rc);
        return rc;
    }
};

} // namespace

class TestDeviceManager : public QObject
{
    Q_OBJECT

    DeviceManager &dm() { return TSingleton<DeviceManager>::_instance(); }

    vantora::test::TempProgramDir m_dir;
    QProcess m_devsim;
    quint16 m_searchPort = 0;
    QMap<QString, __NetSDK_IPC_ENTRYV2> m_entries;   // by serial

    void pointSdkAtDevsim()
    {
        DVK_SetOption("search/address", "127.0.0.1");
        DVK_SetOption("search/port", QByteArray::number(m_searchPort).constData());
        DVK_SetOption("search/duration_ms", "800");
    }

    // Runs one search on the fixed loopback adapter and keeps the entries by serial.
    QMap<QString, __NetSDK_IPC_ENTRYV2> search(ENUM_DEVICE_MODE mode, int expected,
                                                 int settleMs = 0)
    {
        QMap<QString, __NetSDK_IPC_ENTRYV2> found;
        auto c = connect(&dm(), &DeviceManager::signalFoundALocDevice, this,
                         [&found](int, __NetSDK_IPC_ENTRYV2 e) { found.insert(serialOf(e), e); });
        dm().startSearchLocDevice(QStringLiteral("127.0.0.1"), mode);
        waitFor([&] { return found.size() >= expected; }, 8000);
        if (settleMs)
            waitFor([] { return false; }, settleMs);
        dm().stopSearchLocDevice();
        disconnect(c);
        return found;
    }

    std::unique_ptr<LocDevice> loggedInCamera(const char *serial = "OSTCAM000001")
    {
        if (!m_entries.contains(serial))
            return nullptr;
        std::unique_ptr<LocDevice> d(static_cast<LocDevice *>(dm().createLocDevice(m_entries[serial])));
        if (d->login("admin", kPassword) <= 0)
            return nullptr;
        if (!waitFor([&] { return d->isLogined(); }, 5000))
            return nullptr;
        return d;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_searchPort = freeUdpPort();
        QJsonArray devices;
        auto device = [&](const char *name, const char *kind, const char *serial, const char *model) {
            QJsonObject d{{"name", name}, {"kind", kind}, {"port", int(vantora::test::freeTcpPort())},
                          {"user", "admin"}, {"password", kPassword}, {"serial", serial},
                          {"model", model}};
            if (QByteArray(kind) == "recorder")
                d["channels"] = 4;
            devices.append(d);
        };
        device("Camera one", "camera", "OSTCAM000001", "IPC-S2");
        device("Camera two", "camera", "OSTCAM000002", "IPC-S2");
        device("Recorder", "recorder", "OSTNVR000001", "NVR-S4");
        const QJsonObject config{{"bind", "127.0.0.1"}, {"search_port", int(m_searchPort)},
                                 {"devices", devices}};
        const QString path = m_dir.writeFile("devsim.json", QJsonDocument(config).toJson());
        m_devsim.setProcessChannelMode(QProcess::MergedChannels);
        m_devsim.start(vantora::test::executable("devsim"), {"--config", path});
        QVERIFY(m_devsim.waitForStarted(5000));
        QVERIFY(waitFor([&] { return m_devsim.canReadLine() && m_devsim.peek(4096).contains("search answers"); }, 10000));

        // no reachability checks or adapter lists behind the test's back; loopback only
        NetworkManager &net = TSingleton<NetworkManager>::_instance();
        net.setReachabilityHost("127.0.0.1");
        net.setOnlineCheckIntervalTime(-1);
        net.setGetNetworkInfoIntervalTime(-1);

        THttpHeader header;
        header.language = "en";
        header.appVersion = "1.0.13.4";
        dm().init(header, SDK_LOG_WARNING);
        pointSdkAtDevsim();
        m_entries = search(DEVICE_MODE_NORMAL, 3);
        QCOMPARE(m_entries.size(), 3);
    }

    void cleanupTestCase()
    {
        // the manager stops the SDK itself at exit
        if (m_devsim.state() != QProcess::NotRunning) {
            m_devsim.terminate();
            m_devsim.waitForFinished(5000);
        }
    }

    void searchResultsMakeDevices()
    {
        const __NetSDK_IPC_ENTRYV2 cam = m_entries.value("OSTCAM000001");
        QCOMPARE(QByteArray(cam.szIp), QByteArray("127.0.0.1"));
        QCOMPARE(QByteArray(cam.szModel), QByteArray("IPC-S2"));
        std::unique_ptr<Device> camera(dm().createLocDevice(cam));
        QCOMPARE(camera->deviceType(), 0);
        std::unique_ptr<Device> recorder(dm().createLocDevice(m_entries.value("OSTNVR000001")));
        QCOMPARE(recorder->deviceType(), 1);
        __NetSDK_IPC_ENTRYV2 other = cam;
        for (auto [model, type] : {std::pair<const char *, int>{"DVS-04", 5}, {"DEC-RV428", 6},
                                   {"MDEC-RV428", 7}, {"DEC-RV4280", 0}}) {
            std::strncpy(other.szModel, model, sizeof other.szModel);
            std::unique_ptr<Device> d(dm().createLocDevice(other));
            QCOMPARE(d->deviceType(), type);
        }
    }

    void productionTestSearchLeavesOutRecorders()
    {
        const auto found = search(DEVICE_MODE_TEST_1, 2, 1500);
        QVERIFY(found.contains("OSTCAM000001"));
        QVERIFY(found.contains("OSTCAM000002"));
        QVERIFY(!found.contains("OSTNVR000001"));
        // back to the normal search: the recorder is found again
        QVERIFY(search(DEVICE_MODE_NORMAL, 3).contains("OSTNVR000001"));
    }

    void adapterChoice()
    {
        // with a fixed address the search stays on it
        dm().startSearchLocDevice(QStringLiteral("127.0.0.1"), DEVICE_MODE_NORMAL);
        QVERIFY(waitFor([&] { return dm().currentSearchLocalIp() == "127.0.0.1"; }, 5000));
        waitFor([] { return false; }, 6000);
        QCOMPARE(dm().currentSearchLocalIp(), QStringLiteral("127.0.0.1"));
        dm().stopSearchLocDevice();

        // without one: no adapter known yet gives an empty address; then the adapters in
        // turn, each 5 s after the last new device on the previous one
        QElapsedTimer clock;
        clock.start();
        qint64 lastFound = 0;
        auto c = connect(&dm(), &DeviceManager::signalFoundALocDevice, this,
                         [&] { lastFound = clock.elapsed(); });
        dm().startSearchLocDevice(QString(), DEVICE_MODE_NORMAL);
        QVERIFY(waitFor([&] { return clock.elapsed() > 900 && dm().currentSearchLocalIp().isEmpty(); }, 5000));
        dm().slotGetNetworkInfoResult({TLocalIPInfo{"127.0.0.1", "255.0.0.0", "", "lo"},
                                       TLocalIPInfo{"127.0.0.2", "255.0.0.0", "", "lo"}});
        QVERIFY(waitFor([&] { return dm().currentSearchLocalIp() == "127.0.0.2"; }, 12000));
        const qint64 switched = clock.elapsed();
        QVERIFY2(switched - lastFound >= 4800,
                 qPrintable(QString("switched %1 ms after the last device").arg(switched - lastFound)));
        QVERIFY(waitFor([&] { return dm().currentSearchLocalIp() == "127.0.0.1"; }, 12000));
        QVERIFY(clock.elapsed() - switched >= 4800);
        // a shorter adapter list moves an index outside it back to the first adapter
        dm().slotGetNetworkInfoResult({TLocalIPInfo{"127.0.0.3", "255.0.0.0", "", "lo"}});
        dm().stopSearchLocDevice();
        disconnect(c);
        QVERIFY(dm().localIpList().isEmpty());
    }

    void loginAnswersAndStatusPerDevice()
    {
        std::unique_ptr<LocDevice> camera(static_cast<LocDevice *>(dm().createLocDevice(m_entries["OSTCAM000001"])));
        QCOMPARE(camera->login("admin", "wrong"), int(DVK_ERR_USER_PASSWORD));
        QVERIFY(!camera->isLogined());
        const int handle = camera->login("admin", kPassword);
        QVERIFY(handle > 0);
        QVERIFY(waitFor([&] { return camera->isLogined(); }, 5000));
        QVERIFY(camera->isOnline());

        auto other = loggedInCamera("OSTCAM000002");
        QVERIFY(other);
        QSignalSpy mine(camera.get(), &Device::signalAUXResponseCallBack);
        QSignalSpy theirs(other.get(), &Device::signalAUXResponseCallBack);
        QCOMPARE(camera->getConfig(201, -1), 0);
        QVERIFY(waitFor([&] { return mine.count() >= 1; }, 5000));
        QCOMPARE(DVK_ANSWER_CODE(mine.at(0).at(0).toInt()), 201);
        QCOMPARE(DVK_ANSWER_STATUS(mine.at(0).at(0).toInt()), 0);
        QVERIFY(mine.at(0).at(1).toByteArray().contains("<"));
        waitFor([] { return false; }, 300);
        QCOMPARE(theirs.count(), 0);   // another device's answer is not acted on

        // status events of the device's own handle change its link state
        QSignalSpy status(camera.get(), &Device::signalStatusEventCallBack);
        camera->slotStatusEventCallBack(camera->loginHandle(), 2, QByteArray());
        QVERIFY(!camera->isOnline());
        camera->slotStatusEventCallBack(other->loginHandle(), 4, QByteArray());
        QVERIFY(!camera->isOnline());
        camera->slotStatusEventCallBack(camera->loginHandle(), 4, QByteArray());
        QVERIFY(camera->isLogined());
        QCOMPARE(status.count(), 2);

        QCOMPARE(camera->transferFile(1, m_dir.filePath("none.bin"), 0), -1);
        QCOMPARE(camera->sendPtzCommand("<PTZ_PARAM Cmd=\"Stop\" />", -1), 0);
        QCOMPARE(camera->logout(), 0);
        QCOMPARE(camera->loginHandle(), -1);
    }

    void liveStreamSelectors()
    {
        // the selector and URL of each kind of device, also when the SDK refuses the stream
        std::unique_ptr<LocDevice> nvr(static_cast<LocDevice *>(dm().createLocDevice(m_entries["OSTNVR000001"])));
        nvr->startRealPlay(1, 3);
        QCOMPARE(nvr->realPlayParam().iStreamSelector, 0x20103);
        QCOMPARE(nvr->realPlayUrl(), QByteArray("zel://127.0.0.1"));
        __NetSDK_IPC_ENTRYV2 dvs = m_entries["OSTCAM000001"];
        std::strncpy(dvs.szModel, "DVS-04", sizeof dvs.szModel);
        std::unique_ptr<LocDevice> box(static_cast<LocDevice *>(dm().createLocDevice(dvs)));
        box->startRealPlay(0, 2);
        QCOMPARE(box->realPlayUrl(), QByteArray("127.0.0.1"));
        QCOMPARE(box->realPlayParam().iChannel, -1);
        std::unique_ptr<LocDevice> cam(static_cast<LocDevice *>(dm().createLocDevice(m_entries["OSTCAM000001"])));
        QVERIFY(cam->startRealPlay(1, 0) < 0);   // not logged in: a negative result
        QCOMPARE(cam->realPlayUrl(), QByteArray("zel://127.0.0.1"));
        QCOMPARE(cam->realPlayParam().iStreamSelector, 1);
        QCOMPARE(cam->realPlayParam().iChannel, 0);
    }

    void liveStreamFromDevsim()
    {
        auto camera = loggedInCamera();
        QVERIFY(camera);
        camera->setOutVideoFormat(V_DATA_YUV);
        std::atomic<int> frames{0};
        std::atomic<int> width{0};
        std::atomic<int> age{-1};   // ms from the device's send stamp to the frame record
        connect(camera.get(), &Device::signalDecodeAVFrameCallBack, camera.get(),
                [&](QSharedPointer<TDecodeFrameInfo> f) {
                    if (f->frameType == 0)
                        return;
                    width = f->width;
                    age = int32_t(uint32_t(QDateTime::currentMSecsSinceEpoch()) - uint32_t(f->timeStamp));
                    ++frames;
                },
                Qt::DirectConnection);
        const int rc = camera->startRealPlay(0, 0);
        QCOMPARE(rc, 0);
        QVERIFY(camera->streamHandle() > 0);
        QVERIFY(waitFor([&] { return frames >= 10; }, 15000));
        QVERIFY(width > 0);
        // the send stamp survives into the frame record (its low 32 bits)
        QVERIFY2(age >= 0 && age < 5000, qPrintable(QString::number(age)));
        const int port = camera->decodeHandle();
        QVERIFY(TSingleton<AVDecodeManager>::_instance().isDecodePortStarted(port));
        QCOMPARE(camera->stopRealPlay(), 0);
        QCOMPARE(camera->decodeHandle(), -1);
        QVERIFY(!TSingleton<AVDecodeManager>::_instance().isDecodePortStarted(port));
    }

    void talkAudioParameters_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::newRow("AAC 8 kHz mono") << QByteArray("audiotype=1,samplerate=8000,bits=16,channels=1,") << 1 << 8000 << 1;
        QTest::newRow("G.711") << QByteArray("audiotype=0,samplerate=8000,bits=16,channels=1,") << 0 << 8000 << 1;
        QTest::newRow("no comma after the channels") << QByteArray("audiotype=1,samplerate=8000,bits=16,channels=1") << 1 << 8000 << -1;
        QTest::newRow("no audio type") << QByteArray("samplerate=8000,bits=16,channels=1,") << -1 << -1 << -1;
        QTest::newRow("unknown rate refused") << QByteArray("audiotype=0,samplerate=7000,bits=16,channels=1,") << -1 << -1 << -1;
        QTest::newRow("eight channels refused") << QByteArray("audiotype=1,samplerate=8000,bits=16,channels=8,") << -1 << -1 << -1;
        QTest::newRow("24 bits refused") << QByteArray("audiotype=1,samplerate=8000,bits=24,channels=1,") << -1 << -1 << -1;
    }

    void talkAudioParameters()
    {
        QFETCH(QByteArray, answer);
        auto camera = loggedInCamera();
        QVERIFY(camera);
        auto &mic = TSingleton<fundara::AudioInput>::_instance();
        mic.setInputDevice(QAudioDeviceInfo());   // no microphone: the open fails and is logged
        camera->slotStatusEventCallBack(camera->loginHandle(), 6, answer);
        QTEST(camera->audioType(), "type");
        QTEST(camera->audioSampleRate(), "rate");
        QTEST(camera->audioChannels(), "channels");
        camera->stopTalk();
        QCOMPARE(camera->audioType(), -1);
    }

    void microphoneOnlyForMicrophoneTalk()
    {
        auto camera = loggedInCamera();
        QVERIFY(camera);
        auto &mic = TSingleton<fundara::AudioInput>::_instance();
        const QByteArray g711 = "audiotype=0,samplerate=8000,bits=16,channels=1,";

        // microphone talk: captured blocks are encoded for the device
        camera->slotStatusEventCallBack(camera->loginHandle(), 6, g711);
        emit mic.signalReadAudioInputData(QByteArray(1000, '\1'));
        QCOMPARE(camera->pendingTalkBytes(), 1000);
        camera->stopTalk();
        QVERIFY(!mic.isOpen());
        emit mic.signalReadAudioInputData(QByteArray(1000, '\1'));
        QCOMPARE(camera->pendingTalkBytes(), 0);   // disconnected after the talk

        // file talk: the microphone is not connected
        const QString pcm = m_dir.writeFile("talk.pcm", QByteArray(2048 * 4, '\0'));
        const int rc = camera->startTalkWithFile(pcm);
        QSignalSpy thread(camera.get(), &Device::signalTestThreadStatus);
        camera->slotStatusEventCallBack(camera->loginHandle(), 6, g711);
        emit mic.signalReadAudioInputData(QByteArray(1000, '\1'));
        QVERIFY(waitFor([&] { return thread.count() >= 2; }, 5000));
        QCOMPARE(thread.at(0).at(0).toBool(), true);
        QCOMPARE(thread.at(1).at(0).toBool(), false);
        QVERIFY(waitFor([&] { return !camera->isFileTalkRunning(); }, 2000));
        QCOMPARE(camera->pendingTalkBytes(), 0);
        QCOMPARE(camera->audioType(), -1);   // the file thread stopped the talk at the end
        Q_UNUSED(rc)

        QCOMPARE(camera->startTalkWithFile(m_dir.filePath("talk.wav")), -1);
    }

    void talkToDevsim_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("G.711 from a file") << 0;
        QTest::newRow("AAC from the microphone") << 1;
    }

    // devsim answers every talk with G.711; an AAC device is stood in for by the status
    // event such a device sends, on the open talk
    void talkToDevsim()
    {
        QFETCH(int, type);
        auto *camera = new TalkCountingDevice(&dm());
        connect(&dm(), &DeviceManager::signalStatusEventCallBack, camera,
                &LocDevice::slotStatusEventCallBack);
        camera->setSearchEntry(m_entries["OSTCAM000001"], 3);
        std::unique_ptr<LocDevice> owner(camera);
        QVERIFY(camera->login("admin", kPassword) > 0);
        QVERIFY(waitFor([&] { return camera->isLogined(); }, 5000));
        const auto samples = vantora::test::media::makeTone(8000, 1, 440, 1.0);
        const QByteArray tone(reinterpret_cast<const char *>(samples.data()), int(samples.size() * 2));

        if (type == 0) {
            const QString pcm = m_dir.writeFile("tone.pcm", tone);
            const int rc = camera->startTalkWithFile(pcm);
            QCOMPARE(rc, 0);
            QVERIFY(waitFor([&] { return camera->isFileTalkRunning(); }, 5000));
            QVERIFY(waitFor([&] { return !camera->isFileTalkRunning(); }, 10000));
            // 16,000 bytes: seven whole chunks of 2,048, each 1,024 bytes of G.711
            QCOMPARE(camera->results.size(), 7);
            for (const auto &r : camera->results)
                QCOMPARE(r, qMakePair(1024, 0));
        } else {
            auto &mic = TSingleton<fundara::AudioInput>::_instance();
            mic.setInputDevice(QAudioDeviceInfo());
            const int rc = camera->startTalk();
            QCOMPARE(rc, 0);
            QVERIFY(waitFor([&] { return camera->audioType() == 0; }, 5000));
            camera->slotStatusEventCallBack(camera->loginHandle(), 6,
                                            "audiotype=1,samplerate=8000,bits=16,channels=1,");
            QCOMPARE(camera->audioType(), 1);
            for (int at = 0; at < tone.size(); at += 640)   // 40 ms blocks as a microphone gives
                emit mic.signalReadAudioInputData(tone.mid(at, 640));
            QVERIFY(camera->results.size() >= 2);
            for (const auto &r : camera->results) {
                QVERIFY(r.first > 7 && r.first != 1024);
                QCOMPARE(r.second, 0);
            }
            QCOMPARE(camera->stopTalk(), 0);
        }
        QCOMPARE(camera->audioType(), -1);
        QVERIFY(camera->isLogined());
    }

    void mp3FilesBecomeTalkFiles()
    {
        const QString mp3 = m_dir.filePath("song.live.MP3");
        std::string error;
        QVERIFY2(vantora::test::media::writeMp3File(mp3.toStdString(), 44100, 1, 440, 1.0, &error),
                 error.c_str());
        const QString expected = m_dir.filePath("song.pcm");
        QFile::remove(expected);
        QCOMPARE(dm().convertMP3File2PCMFile(mp3, false), expected);
        QFile pcm(expected);
        QVERIFY(pcm.open(QIODevice::ReadOnly));
        QVERIFY(qAbs(pcm.size() - 16000) < 2000);   // one second of 8 kHz 16-bit mono
        pcm.close();

        m_dir.writeFile("song.pcm", "keep");
        QCOMPARE(dm().convertMP3File2PCMFile(mp3, false), expected);
        QCOMPARE(QFileInfo(expected).size(), 4);
        QCOMPARE(dm().convertMP3File2PCMFile(mp3, true), expected);
        QVERIFY(QFileInfo(expected).size() > 4);

        QCOMPARE(dm().convertMP3File2PCMFile("/tmp/a/voice.PCM", false), QString("/tmp/a/voice.PCM"));
        QCOMPARE(dm().convertMP3File2PCMFile("/tmp/a/voice.wav", false), QString());
    }
};

VANTORA_TEST_MAIN_CORE(TestDeviceManager)
#include "tst_device_manager.moc"
