// A firmware upload over the real link, checked by the simulated device as a device
// would: a fitting package reboots it into the package's version, anything else is refused
// with -1 and changes nothing. The version seeds answer as before without their keys.

#include "dev_sim.h"
#include "devkora.h"
#include "devkora_recorder.h"
#include "firmware_check.h"
#include "firmware_package.h"
#include "test_support.h"
#include "virtual_device.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include <csignal>

using namespace vantora::test;

static_assert(devsim::kFirmwareVersionTag == kFwVersionTag && devsim::kOldVersionOffset == kOldVersionOffset &&
                  devsim::kOldVersionSize == kOldVersionSize,
              "the package writer and the device agree where the version travels");

namespace {

enum Device { Camera, Recorder, Keyed };

DevSimConfig simConfig()
{
    DevSimConfig c;
    c.dataDir = DevSim::builtInDataDir();
    c.rebootMs = 300;
    DeviceConfig cam;
    cam.name = "Cam";
    cam.password = "pw0";
    cam.serial = "SIMF0001";
    cam.model = "IPC-S2";
    c.devices << cam;
    DeviceConfig nvr = cam;
    nvr.name = "Rec";
    nvr.recorder = true;
    nvr.channels = 1;
    nvr.serial = "SIMF0002";
    nvr.model = "NVR-S4";
    c.devices << nvr;
    DeviceConfig keyed = cam;
    keyed.name = "Keyed";
    keyed.serial = "SIMF0003";
    keyed.fsVersion = "V3.1 build K";
    keyed.fsIdentify = "CAM_K1";
    keyed.deviceIdentify = "K-DEV";
    keyed.swVersion = "V3.1";
    c.devices << keyed;
    return c;
}

qint64 procStatusKb(qint64 pid, const char *field)
{
    QFile f(QString("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(strlen(field))).trimmed().split(' ').first().toLongLong();
    return -1;
}

} // namespace

class TestDevsimFirmware : public QObject
{
    Q_OBJECT

    DevSim m_sim;
    DevkoraRecorder &rec = DevkoraRecorder::instance();
    int m_round = 0;

    int64_t login(int i)
    {
        const QByteArray pw = m_sim.device(i)->config().password;
        const int64_t h = DVK_Loc_Login("127.0.0.1", m_sim.port(i), "admin", pw.constData(), nullptr, "", -1);
        if (h > 0)
            waitFor([&] { return rec.hasEvent(h, DVK_EVENT_LOGGED_IN); });
        return h;
    }

    // the device's version answer as the program reads it: 1012 of a camera, 3000 of a recorder
    QByteArray versionAnswer(int64_t h, int code)
    {
        const int before = rec.answersFor(h, code).size();
        if (DVK_Loc_SendCommand(h, code, 0, nullptr, -1) != 0)
            return {};
        if (!waitFor([&] { return rec.answersFor(h, code).size() > before; }))
            return {};
        return rec.answersFor(h, code).last().data;
    }

private slots:
    void initTestCase()
    {
        rec.install();
        QCOMPARE(DVK_Init(), 0);
        DVK_SetOption("link/command_timeout_ms", "4000");
        QString error;
        QVERIFY2(m_sim.start(simConfig(), &error), qPrintable(error));
    }

    void cleanupTestCase()
    {
        DVK_Loc_LogoutAll();
        DVK_Cleanup();
        m_sim.stop();
    }

    // Without the version keys the answers are the ones devices gave before the keys came.
    void versionSeeds()
    {
        QCOMPARE(m_sim.device(Camera)->store().document(1012),
                 QByteArray("<RESPONSE_PARAM KernelVersion=\"V1.0.0.13\" FileSystemVersion=\"V1.0.0.13 build IPC-S2\" "
                            "FileSystemIdentify=\"IPC-S2-FS\" DeviceIdentify=\"IPC-S2\" />"));
        QCOMPARE(m_sim.device(Recorder)->store().document(1012),
                 QByteArray("<SystemInfo ProductModel=\"NVR-S4\" SoftwareVersion=\"V1.0.0.13\" KernelVersion=\"V1.0.0.13\" "
                            "FileSystemVersion=\"V1.0.0.13 build NVR-S4\" FileSystemIdentify=\"NVR-S4-FS\" "
                            "DeviceIdentify=\"NVR-S4\" />"));
        QCOMPARE(m_sim.device(Recorder)->store().document(3000),
                 QByteArray("<SystemInfo SerialNumber=\"SIMF0002\" SoftwareVersion=\"V1.0.0.13\" HardwareVersion=\"NVR-S4\" "
                            "TelnetPort=\"0\" DeviceName=\"Rec\" ProductModel=\"NVR-S4\" CloudID=\"\" />"));
        QCOMPARE(m_sim.device(Keyed)->store().document(1012),
                 QByteArray("<RESPONSE_PARAM KernelVersion=\"V1.0.0.13\" FileSystemVersion=\"V3.1 build K\" "
                            "FileSystemIdentify=\"CAM_K1\" DeviceIdentify=\"K-DEV\" />"));
        // and from a configuration file
        DevSimConfig c;
        QString error;
        QVERIFY2(DevSimConfig::fromJson(R"({"devices":[{"kind":"recorder","channels":1,"sw_version":"V9 & up"}]})",
                                        ".", &c, &error), qPrintable(error));
        QCOMPARE(c.devices.first().swVersion, QByteArray("V9 & up"));
    }

    void upgrade_data()
    {
        QTest::addColumn<int>("device");
        QTest::addColumn<bool>("old");
        QTest::addColumn<QByteArray>("identities");
        QTest::addColumn<int>("fault");
        QTest::addColumn<bool>("accepted");
        auto fw = [](const char *name, int device, const QByteArray &ids, FwFault f, bool ok) {
            QTest::newRow(name) << device << false << ids << int(f) << ok;
        };
        auto old = [](const char *name, int device, const QByteArray &ids, OldFault f, bool ok) {
            QTest::newRow(name) << device << true << ids << int(f) << ok;
        };
        fw("camera, fitting", Camera, "IPC-S1-FS,IPC-S2-FS", FwFault::None, true);
        fw("camera, another identity", Camera, "IPC-X9-FS", FwFault::None, false);
        fw("camera, broken image crc", Camera, "IPC-S2-FS", FwFault::ImageCrc, false);
        fw("camera, broken header crc", Camera, "IPC-S2-FS", FwFault::HeaderCrc, false);
        fw("camera, cut package", Camera, "IPC-S2-FS", FwFault::CutInImage, false);
        fw("camera, corrupt image byte", Camera, "IPC-S2-FS", FwFault::ImageByte, false);
        // the cut rule: CAM_LITEOS_K1 is searched as _LITEOS, which the LITEOS form of
        // CAM_K1 cut to _LITEOS is
        fw("keyed camera, LITEOS list", Keyed, "CAM_LITEOS_K1", FwFault::None, true);
        old("camera, older package fitting", Camera, "IPC-S2-FS", OldFault::None, true);
        old("camera, older package broken crc", Camera, "IPC-S2-FS", OldFault::Crc, false);
        old("recorder, model named", Recorder, "NVR-S4", OldFault::None, true);
        old("recorder, another model", Recorder, "IPC-S2", OldFault::None, false);
        old("recorder, size error", Recorder, "NVR-S4", OldFault::Size, false);
        QTest::newRow("recorder, not a package") << int(Recorder) << false << QByteArray() << -1 << false;
    }

    void upgrade()
    {
        QFETCH(int, device);
        QFETCH(bool, old);
        QFETCH(QByteArray, identities);
        QFETCH(int, fault);
        QFETCH(bool, accepted);
        const QByteArray version = "V2.0." + QByteArray::number(++m_round);
        TempProgramDir dir;
        const QString path = dir.filePath("fw.bin");
        QString error;
        if (fault < 0) {
            QByteArray junk(300000, '\0');
            for (char &c : junk)
                c = char(QRandomGenerator::global()->bounded(256));
            dir.writeFile("fw.bin", junk);
        } else if (old) {
            OldPackage p;
            p.identities = identities;
            p.version = version;
            p.sections[0] = 200000;
            p.fault = OldFault(fault);
            QVERIFY2(writeOldPackage(path, p, &error), qPrintable(error));
        } else {
            FwPackage p = firmwarePackage(identities, version, 400000);
            p.fault = FwFault(fault);
            QVERIFY2(writeFwPackage(path, p, &error), qPrintable(error));
        }
        const bool recorder = device == Recorder;
        const int code = recorder ? 3000 : 1012;
        const QByteArray attribute = recorder ? "SoftwareVersion=\"" : "FileSystemVersion=\"";
        const int64_t h = login(device);
        QVERIFY(h > 0);
        const QByteArray before = versionAnswer(h, code);
        QVERIFY2(before.contains(attribute), before.constData());
        rec.clear();
        QCOMPARE(DVK_Loc_UpgradeFirmware(h, path.toUtf8().constData()), 0);
        // a recorder refuses a firmware with 1022
        const int verdict = recorder && !accepted ? 1022 : 1009;
        QVERIFY(waitFor([&] { return !rec.answersFor(h, verdict).isEmpty(); }, 10000));
        QVERIFY(rec.hasEvent(h, DVK_EVENT_UPLOAD_FINISHED));   // it held the file first
        QCOMPARE(DVK_ANSWER_STATUS(rec.answersFor(h, verdict).first().value), accepted ? 0 : -1);
        QCOMPARE(m_sim.device(device)->lastUpload().status, accepted ? 0 : -1);
        if (accepted) {
            QVERIFY(waitFor([&] { return rec.hasEvent(h, DVK_EVENT_CONNECTION_ENDED); }));
            QVERIFY(waitFor([&] { return rec.eventCount(h, DVK_EVENT_LOGGED_IN) >= 1; }, 10000));
            const QByteArray after = versionAnswer(h, code);
            const QByteArray expected = attribute + version + (recorder ? "\"" : QByteArray());
            QVERIFY2(after.contains(expected), after.constData());
            if (recorder)
                QVERIFY(m_sim.device(device)->store().document(1012).contains(expected));
        } else {
            QTest::qWait(3 * 300);   // longer than a reboot
            QVERIFY(!rec.hasEvent(h, DVK_EVENT_CONNECTION_ENDED));
            QCOMPARE(versionAnswer(h, code), before);
        }
        DVK_Loc_Logout(h);
    }

    // A connection that breaks off midway leaves the device as it was.
    void droppedUploadKeepsVersion()
    {
        TempProgramDir dir;
        const QString path = dir.filePath("fw.bin");
        QVERIFY(writeFwPackage(path, firmwarePackage("IPC-S2-FS", "V7.7.7", 2 * 1024 * 1024)));
        const int64_t h = login(Camera);
        QVERIFY(h > 0);
        const QByteArray before = versionAnswer(h, 1012);
        rec.clear();
        m_sim.device(Camera)->setFault(VirtualDevice::Fault::DropMidUpload);
        QCOMPARE(DVK_Loc_UpgradeFirmware(h, path.toUtf8().constData()), 0);
        QVERIFY(waitFor([&] { return rec.hasEvent(h, DVK_EVENT_UPLOAD_FAILED); }, 10000));
        QVERIFY(m_sim.device(Camera)->lastUpload().status != 0);
        QVERIFY(waitFor([&] { return rec.hasEvent(h, DVK_EVENT_LOGGED_IN); }, 10000));
        const QByteArray after = versionAnswer(h, 1012);
        QCOMPARE(after, before);
        QVERIFY(!after.contains("V7.7.7"));
        DVK_Loc_Logout(h);
    }

    // A checked firmware's spool file takes the device's next upload: a smaller
    // configuration file after a larger firmware is applied as it was sent, without the
    // firmware's tail.
    void spoolFileTakesNextUpload()
    {
        TempProgramDir dir;
        const QString config = dir.filePath("127.0.0.1.xml");
        const QString fw = dir.filePath("fw.bin");
        QVERIFY(writeFwPackage(fw, firmwarePackage("IPC-X9-FS", "V0", 1024 * 1024)));
        const int64_t h = login(Camera);
        QVERIFY(h > 0);
        rec.clear();
        QCOMPARE(DVK_Loc_DownloadConfigFile(h, config.toUtf8().constData()), 0);
        QVERIFY(waitFor([&] { return rec.hasEvent(h, DVK_EVENT_CONFIG_DOWNLOAD_FINISHED); }));
        QCOMPARE(DVK_Loc_UpgradeFirmware(h, fw.toUtf8().constData()), 0);
        QVERIFY(waitFor([&] { return !rec.answersFor(h, 1009).isEmpty(); }, 10000));
        QCOMPARE(DVK_ANSWER_STATUS(rec.answersFor(h, 1009).first().value), -1);
        QCOMPARE(DVK_Loc_UploadConfigFile(h, config.toUtf8().constData()), 0);
        QVERIFY(waitFor([&] { return !rec.answersFor(h, 1001).isEmpty(); }, 10000));
        QCOMPARE(DVK_ANSWER_STATUS(rec.answersFor(h, 1001).first().value), 0);
        DVK_Loc_Logout(h);
    }

    // The simulator program takes a 32 MiB firmware without holding it: its peak resident
    // memory grows by a few MiB at most.
    void largeUploadIsSpooled()
    {
        TempProgramDir dir;
        const quint16 port = freeTcpPort();
        QJsonObject cam{{"name", "Big"}, {"kind", "camera"}, {"port", port}, {"password", "pw"}, {"model", "IPC-S2"}};
        QJsonObject config{{"bind", "127.0.0.1"}, {"reboot_ms", 300},
                           {"data_dir", DevSim::builtInDataDir()}, {"devices", QJsonArray{cam}}};
        const QString configPath = dir.writeFile("devsim.json", QJsonDocument(config).toJson());
        const QString path = dir.filePath("big.bin");
        QVERIFY(writeFwPackage(path, firmwarePackage("IPC-S2-FS", "V32.0", 32 * 1024 * 1024, 4)));
        const QString small = dir.filePath("small.bin");
        QVERIFY(writeFwPackage(small, firmwarePackage("IPC-X9-FS", "V0", 1024 * 1024)));

        QProcess sim;
        sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        sim.start(QStringLiteral(DEVSIM_PATH), {"--config", configPath});
        QVERIFY(sim.waitForStarted());
        const qint64 pid = sim.processId();
        int64_t h = 0;
        QVERIFY(waitFor([&] {
            h = DVK_Loc_Login("127.0.0.1", port, "admin", "pw", nullptr, "", -1);
            return h > 0;
        }, 10000));
        QVERIFY(waitFor([&] { return rec.hasEvent(h, DVK_EVENT_LOGGED_IN); }));
        // one refused upload first, so the transfer paths have run once
        rec.clear();
        QCOMPARE(DVK_Loc_UpgradeFirmware(h, small.toUtf8().constData()), 0);
        QVERIFY(waitFor([&] { return !rec.answersFor(h, 1009).isEmpty(); }, 10000));
        QCOMPARE(DVK_ANSWER_STATUS(rec.answersFor(h, 1009).first().value), -1);

        QFile clear(QString("/proc/%1/clear_refs").arg(pid));
        QVERIFY(clear.open(QIODevice::WriteOnly));
        clear.write("5");   // the peak starts again from the resident size now
        clear.close();
        const qint64 baseKb = procStatusKb(pid, "VmRSS:");
        QVERIFY(baseKb > 0);
        rec.clear();
        QCOMPARE(DVK_Loc_UpgradeFirmware(h, path.toUtf8().constData()), 0);
        QVERIFY(waitFor([&] { return !rec.answersFor(h, 1009).isEmpty(); }, 60000));
        QCOMPARE(DVK_ANSWER_STATUS(rec.answersFor(h, 1009).first().value), 0);
        const qint64 peakKb = procStatusKb(pid, "VmHWM:");
        qInfo("devsim resident %lld KiB before, peak %lld KiB during a 32 MiB upload", baseKb, peakKb);
        QVERIFY2(peakKb - baseKb < 4 * 1024, qPrintable(QString("grew by %1 KiB").arg(peakKb - baseKb)));
        DVK_Loc_Logout(h);
        ::kill(pid_t(pid), SIGTERM);
        QVERIFY(sim.waitForFinished(10000));
    }
};

VANTORA_TEST_MAIN_CORE(TestDevsimFirmware)
#include "tst_devsim_firmware.moc"
