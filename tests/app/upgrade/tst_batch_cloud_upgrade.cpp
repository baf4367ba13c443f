// The batch dialog's cloud buttons against devsim's cameras and its fake cloud's firmware
// update server: the version check per identity, the offer table, one verified download
// per offered firmware uploaded to every device it serves, the cache, each way a reply or
// a download can fail, and the reachability that keeps the buttons enabled.
#include "test_support.h"

#include "batch_operation_dlg.h"
#include "dev_info_manager.h"
#include "dev_sim.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "firmware_package.h"
#include "http_kit.h"
#include "local_config.h"
#include "module_signal_ctrl.h"
#include "t_dev_response_info.h"
#include "user_centre.h"
#include "vantora_client_function.h"
#include "virtual_device.h"

#include <QDir>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTcpServer>
#include <QTimer>

#include <cstring>

using namespace vantora::test;

namespace {

struct Report {
    bool answer;
    qint64 handle;
    int code;
};
QMutex g_mutex;
QList<Report> g_reports;

long onStatus(int64_t handle, int event, const char *, void *)
{
    QMutexLocker lock(&g_mutex);
    g_reports << Report{false, handle, event};
    return 0;
}

long onAnswer(int64_t handle, int word, const char *, void *)
{
    QMutexLocker lock(&g_mutex);
    g_reports << Report{true, handle, word};
    return 0;
}

const char *const kFsIdentity = "ZEL_CAMA_FS";
constexpr int kCameras = 3;

} // namespace

class TestBatchCloudUpgrade : public QObject
{
    Q_OBJECT

    TempProgramDir m_dir;
    DevSim m_sim;
    UserCentre m_cloud;
    QWidget m_receiver;
    std::unique_ptr<VantoraClientFunction> m_client;
    std::unique_ptr<BatchOperationDlg> m_dlg;
    DKV_DEV_INFO m_dev[kCameras];
    QByteArray m_package;   // a package the cameras accept, version V2.0.0.0

    DevInfoManager *reg() const { return m_client->getDevInfoManager(); }
    qint64 handle(int i) const { return m_dev[i].lLoginHandle; }
    QString status(int i) const { return m_dlg->rowStatus(handle(i)); }
    QString address(int i) const { return m_sim.address(i); }
    QString cache(const QString &name = QString()) const { return m_dir.filePath("cloudFirmware/" + name); }
    int requests(const QByteArray &path) const { return m_cloud.requestCount(path); }

    void setIdentity(int i, const QByteArray &identity)
    {
        std::memset(m_dev[i].szVersionInfo + kDevIdentityOffset, 0, kDevIdentitySize);
        copyText(m_dev[i].szVersionInfo + kDevIdentityOffset, kDevIdentitySize, identity);
    }
    void check(const QList<int> &devices)
    {
        QStandardItemModel *model = m_dlg->deviceModel();
        for (int r = 0; r < model->rowCount(); ++r) {
            auto *d = reinterpret_cast<DKV_DEV_INFO *>(
                quintptr(model->item(r, 0)->data(BatchOperationDlg::kDeviceRole).toULongLong()));
            bool on = false;
            for (int i : devices)
                on = on || d == &m_dev[i];
            model->item(r, 0)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        }
    }
    void pump()
    {
        QList<Report> reports;
        {
            QMutexLocker lock(&g_mutex);
            reports.swap(g_reports);
        }
        for (const Report &r : reports) {
            TDevResponseInfo info;
            info.loginHandle = r.handle;
            info.code = r.code;
            if (r.answer)
                m_dlg->onDeviceResponse(&info);
            else
                m_dlg->onDeviceStateChanged(&info);
        }
    }
    template <typename F> bool until(F cond, int ms = 15000)
    {
        return waitFor([&] {
            pump();
            return cond();
        }, ms);
    }
    QByteArray deviceVersion(int i)
    {
        QByteArray v;
        m_sim.runOnThread([&] { v = m_sim.device(i)->store().firmwareVersion(); });
        return v;
    }
    void login(int i)
    {
        DKV_DEV_INFO &d = m_dev[i];
        const QByteArray pw = m_sim.device(i)->config().password;
        d.lLoginHandle = DVK_Loc_Login(qPrintable(address(i)), m_sim.port(i), "admin", pw.constData(), nullptr, "", -1);
        d.iOnlineState = d.lLoginHandle > 0 ? 1 : 0;
    }
    // every camera logged in (again, after a reboot) and listed
    bool relogin()
    {
        DVK_Loc_LogoutAll();
        for (int i = 0; i < kCameras; ++i)
            if (!waitFor([&] {
                    login(i);
                    return handle(i) > 0;
                }, 30000))
                return false;
        pump();
        m_dlg->prepareShow();
        return m_dlg->deviceModel()->rowCount() == kCameras;
    }
    void offer(const QString &identity, const QString &firmware, const QString &file, int ret = 0,
               const QString &error = QString(), bool update = true)
    {
        UserCentre::FirmwareOffer o;
        o.ret = ret;
        o.error = error;
        o.update = update;
        o.deviceIdentify = firmware;
        o.file = file;
        m_cloud.setFirmwareOffer(identity, o);
    }
    QString noticeOf(const std::function<void()> &action)
    {
        QString text;
        answerNextNotice(&text);
        action();
        waitFor([&] { return !text.isEmpty(); }, 3000);
        return text;
    }
    // a cloud operation is accepted: the last one left no device unfinished
    bool idle() const { return m_dlg->cloudDoneCount() >= m_dlg->cloudDeviceCount(); }
    QStringList cacheFiles() const
    {
        return QDir(cache()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    void shot(const QString &name)
    {
        const QString dir = qEnvironmentVariable("VANTORA_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        QCoreApplication::processEvents();
        m_dlg->grab().save(dir + "/" + name + ".png");
    }

    // The fake cloud closes each connection once it has answered (and any after 30 s): a
    // request must not go out on a connection of an earlier one, or it meets that close
    // ("Connection closed") instead of the answer or time-out the test is after.
    void freshConnections()
    {
        if (HttpKitClient *c = m_dlg->httpClient())
            if (auto *nam = c->findChild<QNetworkAccessManager *>())
                nam->clearConnectionCache();
    }

private slots:
    void initTestCase()
    {
        initLocalConfig(m_dir.path().toStdString());
        DevSimConfig c;
        c.dataDir = DevSim::builtInDataDir();
        const QString net = privateLoopbackNet();
        for (int i = 0; i < kCameras; ++i) {
            DeviceConfig d;
            d.name = QString("Camera %1").arg(i);
            d.address = net + QString::number(20 + i);
            d.password = "pw" + QByteArray::number(i);
            d.serial = "SIMC" + QByteArray::number(i);
            d.fsIdentify = kFsIdentity;
            d.fsVersion = "V1.0.0.1";
            d.swVersion = "V1.0.0.1";
            c.devices << d;
        }
        QString error;
        QVERIFY2(m_sim.start(c, &error), qPrintable(error));
        DevSimConfig cloud;
        cloud.cloud = QJsonObject{{"token_secret", "s"}, {"tls_dir", m_dir.filePath("tls")}};
        QVERIFY2(m_cloud.start(cloud, nullptr, &error), qPrintable(error));
        // the client's one trust: the SDK's CA file, as run-demo hands it over
        QVERIFY(DVK_SetOption("http/ca_file", qPrintable(m_cloud.caFile())) >= 0);
        LocalConfig *config = LocalConfig::instance();
        config->setIniValue("CLOUD_HOST/ProductionFirmwareUpdate", m_cloud.url());
        config->setIniValue("DEFAULT_CONFIG/FirmwareCheckTimeoutMs", 1500);
        config->setIniValue("DEFAULT_CONFIG/FirmwareDownloadTimeoutMs", 1500);

        m_package = fwPackageBytes(firmwarePackage(kFsIdentity, "V2.0.0.0", 64 * 1024));
        m_cloud.setFirmwareFile("good.bin", {m_package, UserCentre::FileFault::None});

        m_client = std::make_unique<VantoraClientFunction>(&m_receiver);
        DVK_SetStatusEventCallBack(&onStatus, nullptr);
        DVK_SetAUXResponseCallBack(&onAnswer, nullptr);
        for (int i = 0; i < kCameras; ++i) {
            DKV_DEV_INFO &d = m_dev[i];
            d.eDevKind = DEV_KIND_LAN_IPC;
            copyText(d.szDevKey, address(i).toUtf8());
            copyText(d.szDevName, m_sim.device(i)->config().name.toUtf8());
            copyText(d.szVersionInfo, "V1.0.0.1");
            copyText(d.szVersionInfo + kFsIdentityOffset, kFsIdentitySize, kFsIdentity);
            login(i);
            QVERIFY(d.lLoginHandle > 0);
            QCOMPARE(reg()->addDevInfo(address(i), &d), 0);
        }
        m_dlg = std::make_unique<BatchOperationDlg>();
        m_dlg->prepareShow();
    }

    void cleanupTestCase()
    {
        m_dlg.reset();
        DVK_Loc_LogoutAll();
        for (int i = 0; i < kCameras; ++i)
            reg()->delDevInfo(address(i));
        m_client.reset();
        m_cloud.stop();
        m_sim.stop();
    }

    void init()
    {
        pump();
        m_dlg->setBusy(false, false, false, false);
        m_cloud.clearCanned();
        m_cloud.clearRequests();
        freshConnections();
    }

    void replies_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("ret");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<QString>("url");
        const QString param = "<root><ret>0</ret><error></error><update><param req_identify=\"A\" "
                              "device_identify=\"%1\" file_url=\"%2\" %3/></update></root>";
        const QString md5 = "file_md5=\"ABCDEF\"";
        QTest::newRow("offer, url decoded") << param.arg("A-V2", "https://h/f?a=1&amp;b=2", md5) << 0 << ""
                                            << "A-V2" << "https://h/f?a=1&b=2";
        QTest::newRow("ret 0, no update") << "<root><ret>0</ret><error>ok</error></root>" << -1 << "Latest Version"
                                          << "" << "";
        QTest::newRow("server error") << "<root><ret>7</ret><error>No such model</error></root>" << 7
                                      << "No such model" << "" << "";
        QTest::newRow("not XML") << "Service Unavailable" << -1 << "Data parsing error" << "" << "";
        QTest::newRow("cut") << param.arg("A-V2", "u", md5).left(60) << -1 << "Data parsing error" << "" << "";
        QTest::newRow("no md5") << param.arg("A-V2", "https://h/f", "") << -1 << "Data parsing error" << "" << "";
        QTest::newRow("no url") << param.arg("A-V2", "", md5) << -1 << "Data parsing error" << "" << "";
        QTest::newRow("identity leaves the folder") << param.arg("../x", "https://h/f", md5) << -1
                                                    << "Data parsing error" << "" << "";
        QTest::newRow("hidden identity") << param.arg(".x", "https://h/f", md5) << -1 << "Data parsing error"
                                         << "" << "";
        QTest::newRow("identity with a slash") << param.arg("a/b", "https://h/f", md5) << -1
                                               << "Data parsing error" << "" << "";
    }
    void replies()
    {
        QFETCH(QString, reply);
        QFETCH(int, ret);
        QFETCH(QString, error);
        QFETCH(QString, firmware);
        QFETCH(QString, url);
        const LatestFirmwareVersionInfo o = BatchOperationDlg::parseCloudFirmwareReply(reply, "A");
        QCOMPARE(o.ret, ret);
        QCOMPARE(o.error, error);
        QCOMPARE(o.deviceIdentify, firmware);
        QCOMPARE(o.fileUrl, url);
        QCOMPARE(o.identifyList, QStringList{"A"});
        if (ret != 0)
            QVERIFY(o.fileMd5.isEmpty());
    }

    // The buttons follow the dialog's own check of the update server, never the shared
    // network check's results (other pages' hosts, fallbacks to other servers).
    void reachabilityKeepsOneChain()
    {
        auto *check = m_dlg->findChild<QPushButton *>("m_CloudCheckBtn");
        auto *upgrade = m_dlg->findChild<QPushButton *>("m_CloudUpgradeBtn");
        auto enabled = [&] { return check->isEnabled() && upgrade->isEnabled() && check->toolTip().isEmpty(); };
        auto disabled = [&] {
            return !check->isEnabled() && !upgrade->isEnabled() &&
                   check->toolTip() == "No Internet connection, cannot be used" &&
                   upgrade->toolTip() == "No Internet connection, cannot be used";
        };
        LocalConfig *config = LocalConfig::instance();
        // a host without a scheme is https; an explicit http one stays
        config->setIniValue("CLOUD_HOST/ProductionFirmwareUpdate", "fw.example.test");
        QCOMPARE(BatchOperationDlg::firmwareServerUrl(), QUrl("https://fw.example.test"));
        config->setIniValue("CLOUD_HOST/ProductionFirmwareUpdate", "http://fw.example.test:80");
        QCOMPARE(BatchOperationDlg::firmwareServerUrl().port(), 80);

        // a port of loopback where nothing listens: the update server is down
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const QString down = QString("https://127.0.0.1:%1").arg(probe.serverPort());
        probe.close();
        const struct { QString value; bool up; } servers[] = {
            {m_cloud.url(), true}, {"", false}, {m_cloud.url(), true}, {down, false}};
        for (const auto &server : servers) {
            config->setIniValue("CLOUD_HOST/ProductionFirmwareUpdate", server.value);
            m_dlg->checkFirmwareServer();
            if (server.value.isEmpty())
                QVERIFY(disabled());   // at once, without a check
            QVERIFY2(waitFor([&] { return server.up ? enabled() : disabled(); }, 5000), qPrintable(server.value));
            // whatever the shared check reports, for its own host
            emit ModuleSignalCtrl::instance()->signalPingUserCenterDomainResult(!server.up);
            QTest::qWait(50);
            QVERIFY2(server.up ? enabled() : disabled(), qPrintable(server.value));
        }
        // hidden: a result schedules nothing
        QVERIFY(!m_dlg->reachabilityTimer()->isActive());

        // visible: checks asked again and again, and others' results, make one chain of
        // checks, one 5 s after each result
        config->setIniValue("CLOUD_HOST/ProductionFirmwareUpdate", m_cloud.url());
        m_dlg->show();
        QSignalSpy fired(m_dlg->reachabilityTimer(), &QTimer::timeout);
        for (int i = 0; i < 6; ++i) {
            m_dlg->checkFirmwareServer();
            emit ModuleSignalCtrl::instance()->signalPingUserCenterDomainResult(i % 2 == 0);
        }
        QVERIFY(waitFor([&] { return m_dlg->reachabilityTimer()->isActive(); }, 5000));
        QTest::qWait(11000);
        QVERIFY2(fired.count() >= 1 && fired.count() <= 2, qPrintable(QString::number(fired.count())));
        QVERIFY(enabled());
        m_dlg->hide();
        QTest::qWait(50);
        m_dlg->checkFirmwareServer();
        QVERIFY(waitFor(enabled, 5000));
        m_dlg->reachabilityTimer()->stop();
    }

    // three cameras, two identities answered with one firmware: two requests, one stored
    // offer serving both, one download uploaded to all three (digest given in upper case)
    void checkThenUpgradeWithOneDownload()
    {
        setIdentity(0, "IPC-S2");
        setIdentity(1, "IPC-S2");
        setIdentity(2, "IPC-S2B");
        UserCentre::FirmwareOffer o;
        o.deviceIdentify = "IPC-S2-V2.0.0.0";
        o.fileUrl = m_cloud.firmwareUrl("good.bin");
        o.fileMd5 = QString::fromLatin1(UserCentre::md5Hex(m_package)).toUpper();
        m_cloud.setFirmwareOffer("IPC-S2", o);
        m_cloud.setFirmwareOffer("IPC-S2B", o);
        m_dlg->show();
        check({0, 1, 2});
        m_dlg->onCloudCheckBtnClicked();
        QVERIFY(until([&] { return m_dlg->cloudIdentitiesInFlight().isEmpty(); }));
        QCOMPARE(requests("/update/firmware"), 2);
        for (int i = 0; i < kCameras; ++i)
            QCOMPARE(status(i), QString("IPC-S2-V2.0.0.0"));
        QCOMPARE(m_dlg->cloudOffers().size(), 1);
        QCOMPARE(m_dlg->cloudOffers().first().identifyList.size(), 2);
        shot("batch_cloud_checked");

        m_dlg->onCloudUpgradeBtnClicked();
        QCOMPARE(requests("/update/firmware"), 2);   // the stored offer serves
        QCOMPARE(status(0), QString("Cloud firmware download"));
        QVERIFY2(until([&] { return m_dlg->records().size() == kCameras; }), qPrintable(status(2)));
        QCOMPARE(requests("/firmware/good.bin"), 1);
        QCOMPARE(cacheFiles(), QStringList{"IPC-S2-V2.0.0.0.bin"});
        QVERIFY(idle());
        QVERIFY(until([&] {
            for (int i = 0; i < kCameras; ++i)
                if (deviceVersion(i) != "V2.0.0.0")
                    return false;
            return true;
        }, 30000));

        // again, the package cached: uploaded at once, nothing asked or fetched
        QVERIFY(relogin());
        for (int i = 0; i < kCameras; ++i)
            copyText(m_dev[i].szVersionInfo + kFsIdentityOffset, kFsIdentitySize, kFsIdentity);
        setIdentity(0, "IPC-S2");
        setIdentity(1, "IPC-S2");
        setIdentity(2, "IPC-S2B");
        m_cloud.clearRequests();
        check({0, 1, 2});
        m_dlg->onCloudUpgradeBtnClicked();
        QCOMPARE(m_dlg->records().size(), kCameras);
        for (int i = 0; i < kCameras; ++i)
            QVERIFY2(status(i).startsWith("Firmware Uploading"), qPrintable(status(i)));
        QCOMPARE(m_cloud.requests().size(), 0);
        QVERIFY(until([&] { return m_dlg->deviceModel()->rowCount() == 0; }, 30000));   // rebooting
        QVERIFY(relogin());
        for (int i = 0; i < kCameras; ++i)
            copyText(m_dev[i].szVersionInfo + kFsIdentityOffset, kFsIdentitySize, kFsIdentity);
        m_dlg->hide();
    }

    // each failure ends the devices it serves, leaves no file and keeps the old firmware,
    // and the next operation is accepted
    void failures_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("result");
        QTest::newRow("wrong md5") << int(UserCentre::FileFault::WrongMd5) << "MD5 verification failed";
        QTest::newRow("404") << int(UserCentre::FileFault::NotFound) << "Download File Failed";
        QTest::newRow("cut") << int(UserCentre::FileFault::Cut) << "Download File Failed";
        QTest::newRow("https to http") << int(UserCentre::FileFault::PlainRedirect) << "Download File Failed";
        QTest::newRow("stall") << int(UserCentre::FileFault::Stall) << "Download File Time Out";
    }
    void failures()
    {
        QFETCH(int, fault);
        QFETCH(QString, result);
        const QString tag = QTest::currentDataTag();
        const QString identity = "FAULT-" + QString(tag).replace(' ', '-');
        const QString file = identity + ".bin";
        // 4,000 bytes: a stall after a quarter shows 25%
        const bool stall = fault == int(UserCentre::FileFault::Stall);
        // a package of its own, so no cached file has its digest
        const QByteArray bytes = fwPackageBytes(firmwarePackage(kFsIdentity, identity.toUtf8(), 16 * 1024));
        m_cloud.setFirmwareFile(file, {stall ? QByteArray(4000, 'x') : bytes, UserCentre::FileFault(fault)});
        offer(identity, identity + "-V2", file);
        const QByteArray before = deviceVersion(0);
        setIdentity(0, identity.toUtf8());
        setIdentity(1, identity.toUtf8());
        check({0, 1});
        m_dlg->setRowStatus(handle(0), "");
        m_dlg->setRowStatus(handle(1), "");
        QVERIFY(idle());
        m_dlg->onCloudUpgradeBtnClicked();
        if (stall) {
            QStringList seen;
            QVERIFY2(until([&] {
                if (seen.isEmpty() || seen.last() != status(0))
                    seen << status(0);
                return status(0) == "Cloud firmware download(25%)";
            }, 5000), qPrintable(seen.join(" | ")));
            QCOMPARE(status(1), QString("Cloud firmware download(25%)"));
            LatestFirmwareVersionInfo o = m_dlg->cloudOffers().value(identity);
            m_dlg->onDownloadFileProgress(1000, -1, o);   // a total the server did not give
            QCOMPARE(status(0), QString("Cloud firmware download"));
        }
        QVERIFY2(until([&] { return status(0) == result && status(1) == result; }, 8000), qPrintable(status(0)));
        QVERIFY(idle());
        QCOMPARE(requests(("/firmware/" + file).toUtf8()), 1);
        QVERIFY2(!cacheFiles().join(',').contains(identity), qPrintable(cacheFiles().join(',')));
        QTest::qWait(300);
        pump();
        QVERIFY(m_dlg->records().isEmpty());
        QCOMPARE(deviceVersion(0), before);
    }

    // answers without firmware end the upgrade with their text; no answer at all with the
    // shortened time-out, the operation then accepted again
    void answersWithoutFirmware()
    {
        offer("NOFW-LATEST", "", "", 0, "", false);
        offer("NOFW-ERROR", "", "", 5, "Device not registered", false);
        setIdentity(0, "NOFW-LATEST");
        setIdentity(1, "NOFW-ERROR");
        check({0, 1});
        m_dlg->onCloudUpgradeBtnClicked();
        QVERIFY(until([&] { return idle(); }, 5000));
        QCOMPARE(status(0), QString("Latest Version"));
        QCOMPARE(status(1), QString("Device not registered"));

        m_cloud.setCanned("/update/firmware", {200, "<root><ret>0</ret></root>", 20000, 0, true});
        freshConnections();
        setIdentity(2, "NOFW-SILENT");
        check({2});
        m_dlg->onCloudUpgradeBtnClicked();
        QVERIFY(!idle());
        QCOMPARE(noticeOf([&] { m_dlg->onCloudCheckBtnClicked(); }), QString("Cloud firmware upgrade in progress"));
        QVERIFY(until([&] { return idle(); }, 5000));
        QCOMPARE(status(2), QString("Query Timeout"));
        check({});
        QCOMPARE(noticeOf([&] { m_dlg->onCloudUpgradeBtnClicked(); }),
                 QString("Please select the device for this operation"));
    }

    // an offered identity that would leave the cache folder writes nothing anywhere
    void identityOutsideTheCacheFolder()
    {
        offer("ESCAPE", "../x", "good.bin");
        setIdentity(0, "ESCAPE");
        check({0});
        m_dlg->onCloudUpgradeBtnClicked();
        QVERIFY(until([&] { return idle(); }, 5000));
        QCOMPARE(status(0), QString("Data parsing error"));
        QVERIFY(!QFile::exists(m_dir.filePath("x.bin")) && !QFile::exists(m_dir.filePath("x.bin.part")));
        QCOMPARE(requests("/firmware/good.bin"), 0);

        // a direct call with such a path is refused the same way
        LatestFirmwareVersionInfo o;
        o.deviceIdentify = "../y";
        o.fileUrl = m_cloud.firmwareUrl("good.bin");
        m_dlg->startFirmwareDownload(o, cache("../y.bin"));
        QTest::qWait(500);
        QVERIFY(!QFile::exists(m_dir.filePath("y.bin")));
    }
};

VANTORA_TEST_MAIN(TestBatchCloudUpgrade)
#include "tst_batch_cloud_upgrade.moc"
