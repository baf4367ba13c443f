// The batch operation dialog against devsim: two cameras and a recorder logged in through
// the device SDK, their events and answers handed to the dialog as the main window does.
#include "test_support.h"

#include "batch_operation_dlg.h"
#include "check_box_header.h"
#include "dev_info_manager.h"
#include "dev_sim.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "firmware_package.h"
#include "local_config.h"
#include "t_dev_response_info.h"
#include "vantora_client_function.h"
#include "virtual_device.h"

#include <QComboBox>
#include <QLabel>
#include <QMutex>
#include <QPushButton>
#include <QStandardItemModel>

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

const char *const kIdentity = "ZEL_CAMA_FS";

} // namespace

class TestBatchOperationDlg : public QObject
{
    Q_OBJECT

    TempProgramDir m_dir;
    DevSim m_sim;
    QWidget m_receiver;
    std::unique_ptr<VantoraClientFunction> m_client;
    std::unique_ptr<BatchOperationDlg> m_dlg;
    DKV_DEV_INFO m_dev[4];   // camera, camera, recorder; the slow camera of the last test
    qint64 m_now = 0;

    DevInfoManager *reg() const { return m_client->getDevInfoManager(); }
    QStandardItemModel *model() const { return m_dlg->deviceModel(); }
    qint64 handle(int i) const { return m_dev[i].lLoginHandle; }
    QString status(int i) const { return m_dlg->rowStatus(handle(i)); }
    QString address(int i) const { return m_sim.address(i); }
    int rowOf(int i) const
    {
        for (int r = 0; r < model()->rowCount(); ++r)
            if (model()->item(r, 1)->text() == address(i))
                return r;
        return -1;
    }
    void check(const QList<int> &devices)
    {
        for (int r = 0; r < model()->rowCount(); ++r)
            model()->item(r, 0)->setCheckState(Qt::Unchecked);
        for (int i : devices)
            model()->item(rowOf(i), 0)->setCheckState(Qt::Checked);
    }
    // hands the SDK's reports on as the main window does, in their order
    // With stopAt, stops after the upload-finished event of that handle.
    void pump(qint64 stopAt = 0)
    {
        QList<Report> reports;
        {
            QMutexLocker lock(&g_mutex);
            reports.swap(g_reports);
        }
        while (!reports.isEmpty()) {
            const Report r = reports.takeFirst();
            if (qEnvironmentVariableIsSet("TRACE_REPORTS"))
                qWarning("report %d %lld %x", r.answer, (long long)r.handle, unsigned(r.code));
            TDevResponseInfo info;
            info.loginHandle = r.handle;
            info.code = r.code;
            if (r.answer)
                m_dlg->onDeviceResponse(&info);
            else
                m_dlg->onDeviceStateChanged(&info);
            if (stopAt && !r.answer && r.handle == stopAt && r.code == DVK_EVENT_UPLOAD_FINISHED) {
                QMutexLocker lock(&g_mutex);
                g_reports = reports + g_reports;
                return;
            }
        }
    }
    // spins the dialog's timers and the reports until cond() holds
    template <typename F> bool until(F cond, int ms = 15000, qint64 stopAt = 0)
    {
        return waitFor([&] {
            pump(stopAt);
            return cond();
        }, ms);
    }
    QString package(const QString &name, const QByteArray &identity, const QByteArray &version,
                    FwFault fault = FwFault::None)
    {
        const QString path = m_dir.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        FwPackage p = firmwarePackage(identity, version, 256 * 1024);
        p.fault = fault;
        writeFwPackage(path, p);
        return path;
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
    const UpgradeRecord *record(int i) const
    {
        for (const UpgradeRecord &r : m_dlg->records())
            if (r.loginHandle == handle(i))
                return &r;
        return nullptr;
    }
    // every device logged in anew, with the identity its version read would bring back
    void loginAgain()
    {
        DVK_Loc_LogoutAll();
        for (int i = 0; i < 3; ++i) {
            QVERIFY(waitFor([&] {
                login(i);
                return m_dev[i].lLoginHandle > 0;
            }, 20000));
            copyText(m_dev[i].szVersionInfo + kFsIdentityOffset, kFsIdentitySize, kIdentity);
        }
    }
    void fileUpgrade(const QString &path)
    {
        m_dlg->findChild<QComboBox *>("m_UpgradeFile")->setEditText(path);
        m_dlg->onOneUpgradeBtnClicked();
    }
    // a picture of the dialog as it stands, when VANTORA_SCREENSHOT_DIR names a folder
    void shot(const QString &name)
    {
        const QString dir = qEnvironmentVariable("VANTORA_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        m_dlg->show();
        QCoreApplication::processEvents();
        m_dlg->grab().save(dir + "/" + name + ".png");
    }
    QString noticeOf(const std::function<void()> &action)
    {
        QString text;
        answerNextNotice(&text);
        action();
        waitFor([&] { return !text.isEmpty(); }, 3000);
        return text;
    }

private slots:
    void initTestCase()
    {
        initLocalConfig(m_dir.path().toStdString());
        DevSimConfig c;
        c.dataDir = DevSim::builtInDataDir();
        const QString net = privateLoopbackNet();
        const char *last[3] = {"9", "100", "10"};
        for (int i = 0; i < 3; ++i) {
            DeviceConfig d;
            d.name = i == 2 ? "Recorder" : QString("Camera %1").arg(i);
            d.recorder = i == 2;
            d.channels = d.recorder ? 4 : 0;
            d.address = net + last[i];
            d.password = "pw" + QByteArray::number(i);
            d.serial = "SIMB" + QByteArray::number(i);
            d.fsIdentify = kIdentity;
            d.fsVersion = "V1.0.0.1";
            d.swVersion = "V1.0.0.1";
            c.devices << d;
        }
        {
            // a camera slow with its verdict, for the last test only: a quicker one reboots
            // and is back before it has decided
            DeviceConfig d = c.devices[0];
            d.name = "Camera 3";
            d.address = net + "11";
            d.password = "pw3";
            d.serial = "SIMB3";
            d.upgradeCheckMs = 7000;
            c.devices << d;
        }
        QString error;
        QVERIFY2(m_sim.start(c, &error), qPrintable(error));
        m_client = std::make_unique<VantoraClientFunction>(&m_receiver);
        DVK_SetStatusEventCallBack(&onStatus, nullptr);
        DVK_SetAUXResponseCallBack(&onAnswer, nullptr);
        for (int i = 0; i < 3; ++i) {
            DKV_DEV_INFO &d = m_dev[i];
            d.eDevKind = i == 2 ? DEV_KIND_LAN_NVR : DEV_KIND_LAN_IPC;
            copyText(d.szDevKey, address(i).toUtf8());
            copyText(d.szDevName, m_sim.device(i)->config().name.toUtf8());
            copyText(d.szVersionInfo, "V1.0.0.1");
            copyText(d.szVersionInfo + kFsIdentityOffset, kFsIdentitySize, kIdentity);
            login(i);
            QVERIFY(d.lLoginHandle > 0);
            QCOMPARE(reg()->addDevInfo(address(i), &d), 0);
        }
        m_dlg = std::make_unique<BatchOperationDlg>();
        m_dlg->setClock([this] { return m_now; });
    }

    void cleanupTestCase()
    {
        m_dlg.reset();
        DVK_Loc_LogoutAll();
        for (int i = 0; i < 4; ++i)
            reg()->delDevInfo(address(i));
        m_client.reset();
        m_sim.stop();
    }

    void init()
    {
        pump();
        m_dlg->prepareShow();
        m_dlg->setBusy(false, false, false, false);
    }

    void tableListsDevicesAndSorts()
    {
        QCOMPARE(model()->rowCount(), 3);
        const int cam = rowOf(0), nvr = rowOf(2);
        QCOMPARE(model()->item(cam, 2)->text(), QString("IPC"));
        QCOMPARE(model()->item(nvr, 2)->text(), QString("NVR"));
        QCOMPARE(model()->item(cam, 3)->text(), QString("ZEL"));
        QCOMPARE(model()->item(cam, 4)->text(), QString("V1.0.0.1"));
        QCOMPARE(model()->item(cam, 5)->text(), QString("connection succeed"));
        QCOMPARE(model()->item(nvr, 6)->text(), QString("Undetected"));
        QCOMPARE(m_dlg->addDeviceRow(&m_dev[1]), -2);
        QCOMPARE(m_dlg->addDeviceRow(nullptr), -1);
        QCOMPARE(model()->rowCount(), 3);

        // the header box checks every row; a row click sets it once none is unchecked
        CheckBoxHeader *h = m_dlg->checkBoxHeader();
        h->setChecked(true);
        m_dlg->BatchAllChkBoxStateChanged();
        QCOMPARE(m_dlg->selectedDevices().size(), 3);
        model()->item(0, 0)->setCheckState(Qt::Unchecked);
        m_dlg->BatchViewTableItemClicked(model()->index(0, 0));
        QVERIFY(!h->isChecked());
        model()->item(0, 0)->setCheckState(Qt::Checked);
        m_dlg->BatchViewTableItemClicked(model()->index(0, 0));
        QVERIFY(h->isChecked());
        QCOMPARE(m_dlg->addDeviceRow(&m_dev[1]), -2);   // any add clears the header box
        QVERIFY(!h->isChecked());

        auto ips = [&] {
            QStringList out;
            for (int r = 0; r < model()->rowCount(); ++r)
                out << model()->item(r, 1)->text().section('.', 3);
            return out;
        };
        // as text until a version arrives, then by the address's number; clicks alternate
        m_dlg->onDevTableViewSort(1);
        QCOMPARE(ips(), (QStringList{"10", "100", "9"}));
        m_dlg->onDevTableViewSort(1);
        QCOMPARE(ips(), (QStringList{"9", "100", "10"}));
        QCOMPARE(m_dlg->updateDeviceVersion(&m_dev[0]), 0);
        m_dlg->onDevTableViewSort(1);
        QCOMPARE(ips(), (QStringList{"9", "10", "100"}));
        m_dlg->onDevTableViewSort(1);
        QCOMPARE(ips(), (QStringList{"100", "10", "9"}));
        shot("batch_dialog_sorted");
    }

    // the refusals before anything is sent, in the order the operator meets them
    void refusalsAndNotices()
    {
        const QString good = package("pk/X_A_V2.0.0.0.bin", kIdentity, "V2.0.0.0");
        check({});
        QCOMPARE(noticeOf([&] { fileUpgrade(m_dir.filePath("none.bin")); }),
                 QString("The upgrade file path is abnormal, Please check!"));
        QCOMPARE(noticeOf([&] { fileUpgrade(QString(300, 'a')); }),
                 QString("The upgrade file path is abnormal, Please check!"));
        const struct { bool u, cu, cd; const char *text; } busy[] = {
            {true, true, true, "Upgrading..."},
            {false, true, true, "Config file upload..."},
            {false, false, true, "Config file download..."}};
        for (const auto &b : busy) {
            m_dlg->setBusy(b.u, b.cu, b.cd, false);
            QCOMPARE(noticeOf([&] { fileUpgrade(good); }), QString(b.text));
        }
        m_dlg->setBusy(false, false, false, false);
        QCOMPARE(noticeOf([&] { fileUpgrade(good); }), QString("Please select the device for this operation"));
        m_dlg->findChild<QComboBox *>("m_UpgradeCatalogCbx")->setEditText(m_dir.filePath("no-folder"));
        QCOMPARE(noticeOf([&] { m_dlg->onUpgradeBtnClicked(); }),
                 QString("The upgrade directory is abnormal, Please check!"));

        // packages a camera's check refuses: nothing reaches the device
        QFile::resize(package("cut.bin", kIdentity, "V2.0.0.0"), 5);
        const struct { QString path; int code; } bad[] = {
            {package("other.bin", "ZEL_CAMB_FS", "V2.0.0.0"), -8},
            {package("crc.bin", kIdentity, "V2.0.0.0", FwFault::HeaderCrc), -3},
            {package("image.bin", kIdentity, "V2.0.0.0", FwFault::ImageByte), -3},
            {m_dir.filePath("cut.bin"), -3}};
        check({0});
        for (const auto &b : bad) {
            fileUpgrade(b.path);
            QCOMPARE(status(0), QString("Upgrade file match failed(%1), Stop upgrad").arg(b.code));
            QCOMPARE(DVK_Loc_GetUpgradeProgress(handle(0)), -2);
            QVERIFY(!m_dlg->isUpgrading());
        }

        QLabel *error = m_dlg->findChild<QLabel *>("m_lblErrorTitle");
        m_dlg->applyUpgradeFolder(QStringLiteral("/"));
        QCOMPARE(error->text(), QString("Disable selection of hard disk root directory"));
        QDir().mkpath(m_dir.filePath("empty"));
        m_dlg->applyUpgradeFolder(m_dir.filePath("empty"));
        QCOMPARE(error->text(), QString("This directory does not upgrade firmware, please confirm"));
        m_dlg->applyUpgradeFolder(QString());   // cancelled, nothing scanned
        QCOMPARE(error->text(), QString("This directory does not upgrade firmware, please confirm"));
    }

    void versionsByFileName_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("result");
        QTest::newRow("newer") << "/f/X_A_V1.2.10.0.bin" << "/f/X_A_V1.2.3.4.bin" << 1;
        QTest::newRow("older") << "/f/X_A_V1.2.3.4.bin" << "/f/X_A_V1.2.10.0.bin" << -1;
        QTest::newRow("equal") << "/f/X_A_V1.2.3.4.bin" << "/g/X_A_V1.2.3.4.bin" << 0;
        QTest::newRow("other model") << "/f/X_A_V1.bin" << "/f/X_B_V9.bin" << -2;
        QTest::newRow("no parts") << "/f/fw.bin" << "/f/X_A_V1.bin" << -2;
        QTest::newRow("folder with _") << "/fw_new/X_A_V1.2.3.4.bin" << "/fw_new/X_A_V1.2.10.0.bin" << -1;
        QTest::newRow("empty") << "" << "/f/X_A_V1.bin" << -2;
    }
    void versionsByFileName()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, result);
        QCOMPARE(BatchOperationDlg::compareFirmwareVersions(a, b), result);
    }

    void recentListKeepsFive()
    {
        QComboBox box;
        for (const char *t : {"a", "b", "c", "d", "e", "f"})
            BatchOperationDlg::putRecent(&box, t);
        BatchOperationDlg::putRecent(&box, "c");
        QStringList items;
        for (int i = 0; i < box.count(); ++i)
            items << box.itemText(i);
        QCOMPARE(items, (QStringList{"c", "f", "e", "d", "b"}));
        QCOMPARE(box.currentText(), QString("c"));
    }

    // A camera that refuses the file after holding it: its refusal stays on its row while
    // the file-check timer goes on (no countdown over it, no time-out 260 s later).
    void cameraRefusalKeepsItsText()
    {
        // the client takes the package for the camera's, the device does not
        copyText(m_dev[0].szVersionInfo + kFsIdentityOffset, kFsIdentitySize, "ZEL_CAMZ_FS");
        const QString path = package("X_A_V2.2.0.0.bin", "ZEL_CAMZ_FS", "V2.2.0.0");
        check({0});
        fileUpgrade(path);
        QVERIFY(m_dlg->checkTimer());
        QVERIFY2(until([&] { return status(0) == "The file can not upgrade"; }), qPrintable(status(0)));
        QVERIFY(!m_dlg->isUpgrading());
        QVERIFY(m_dlg->checkTimer());
        const qint64 start = m_now;
        for (qint64 later : {1000, 5000, 260000}) {
            m_now = start + later;
            m_dlg->tickFileCheck();
            QCOMPARE(status(0), QString("The file can not upgrade"));
        }
        QTest::qWait(1100);   // a tick of the running timer too
        QCOMPARE(status(0), QString("The file can not upgrade"));
        QCOMPARE(deviceVersion(0), QByteArray("V1.0.0.1"));
        m_now = start;
        copyText(m_dev[0].szVersionInfo, "V1.0.0.1");
        copyText(m_dev[0].szVersionInfo + kFsIdentityOffset, kFsIdentitySize, kIdentity);
    }

    // File Upgrade of one package to both cameras: each row to the reboot, back in the
    // table after its new login, the device on the package's version
    void fileUpgradeToBothCameras()
    {
        const QString path = package("X_A_V2.1.0.0.bin", kIdentity, "V2.1.0.0");
        check({0, 1});
        fileUpgrade(path);
        QVERIFY(m_dlg->isUpgrading());
        QVERIFY(m_dlg->progressTimer() && m_dlg->checkTimer());
        QCOMPARE(m_dlg->records().size(), 2);
        // camera 0 held at its upload end: the countdown on the dialog's clock
        QStringList seen;
        QVERIFY(until([&] {
            seen << status(0);
            return record(0) && record(0)->state == UpgradeCheckingFile;
        }, 15000, handle(0)));
        QVERIFY2(seen.join(',').contains("Firmware Uploading"), qPrintable(seen.join(',')));
        QCOMPARE(status(0), QString("Upload finish"));
        const qint64 tick = record(0)->tick;
        m_now = tick + 259999;
        m_dlg->tickFileCheck();
        QCOMPARE(status(0), QString("Checking file259(s)"));
        shot("batch_dialog_checking");
        m_now = tick + 260000;
        m_dlg->tickFileCheck();
        QCOMPARE(status(0), QString("Checking file timeout, upgrade failed"));
        QCOMPARE(record(0)->state, int(UpgradeCheckTimedOut));
        QVERIFY(m_dev[0].szVersionInfo[0] == 0);   // cleared for the version read back

        QVERIFY(until([&] { return status(1) == "Rebooting devices......" || rowOf(1) < 0; }));
        QVERIFY(until([&] { return rowOf(0) < 0 && rowOf(1) < 0; }, 20000));   // rebooting
        QCOMPARE(deviceVersion(0), QByteArray("V2.1.0.0"));
        QCOMPARE(deviceVersion(1), QByteArray("V2.1.0.0"));
    }

    void batchUpgradeUsesNewestAndSkipsRecorder()
    {
        loginAgain();
        m_dlg->prepareShow();
        package("fw_new/X_A_V1.2.3.4.bin", kIdentity, "V1.2.3.4");
        package("fw_new/X_A_V1.2.10.0.bin", kIdentity, "V1.2.10.0");
        m_dlg->applyUpgradeFolder(m_dir.filePath("fw_new"));
        QCOMPARE(m_dlg->firmwareFileList(), QStringList{m_dir.filePath("fw_new/X_A_V1.2.10.0.bin")});
        check({0, 2});
        m_dlg->onUpgradeBtnClicked();
        QCOMPARE(status(2), QString("NVR does not support batch upgrades"));
        shot("batch_dialog_batch_upgrade");
        QVERIFY2(until([&] { return rowOf(0) < 0; }, 20000), qPrintable(status(0)));
        QCOMPARE(deviceVersion(0), QByteArray("V1.2.10.0"));
        QCOMPARE(deviceVersion(2), QByteArray("V1.0.0.1"));
    }

    void answersAndUnknownHandles()
    {
        const qint64 h = handle(2);
        TDevResponseInfo a;
        a.loginHandle = h;
        for (int word : {-1009, DVK_ANSWER_WORD(1009, -1), DVK_ANSWER_WORD(1009, 1)}) {
            m_dlg->setBusy(true, false, false, false);
            m_dlg->setRowStatus(h, "x");
            a.code = word;
            QCOMPARE(m_dlg->onDeviceResponse(&a), 0);
            QCOMPARE(status(2), QString("The file can not upgrade"));
            QVERIFY(!m_dlg->isUpgrading());
        }
        a.code = DVK_ANSWER_WORD(1022, -1);
        m_dlg->setRowStatus(h, "x");
        QCOMPARE(m_dlg->onDeviceResponse(&a), 0);
        QCOMPARE(status(2), QString("The file can not upgrade"));
        // a row with nothing to report keeps its text and stays polled
        m_dlg->setRowStatus(h, "Firmware Uploading...");
        m_dlg->tickProgress();
        QCOMPARE(status(2), QString("Firmware Uploading..."));
        a.loginHandle = 987654321;
        QCOMPARE(m_dlg->onDeviceResponse(&a), -1);
        TDevResponseInfo ev;
        ev.loginHandle = 987654321;
        ev.code = 2;
        const int rows = model()->rowCount();
        m_dlg->onDeviceStateChanged(&ev);
        QCOMPARE(model()->rowCount(), rows);
        // a status event 2 drops the row, 4 brings it back at the end as "Undetected"
        ev.loginHandle = h;
        m_dlg->onDeviceStateChanged(&ev);
        QCOMPARE(rowOf(2), -1);
        ev.code = 4;
        m_dlg->onDeviceStateChanged(&ev);
        QCOMPARE(rowOf(2), model()->rowCount() - 1);
        QCOMPARE(status(2), QString("Undetected"));
    }

    // Camera 0 reboots and logs in again before the slow camera's verdict: the dialog is
    // busy only until that camera is through, and then takes the next upgrade.
    void busyEndsWhenOneCameraIsBackFirst()
    {
        loginAgain();
        m_dev[3].eDevKind = DEV_KIND_LAN_IPC;
        copyText(m_dev[3].szDevKey, address(3).toUtf8());
        copyText(m_dev[3].szDevName, "Camera 3");
        copyText(m_dev[3].szVersionInfo, "V1.0.0.1");
        copyText(m_dev[3].szVersionInfo + kFsIdentityOffset, kFsIdentitySize, kIdentity);
        login(3);
        QVERIFY(m_dev[3].lLoginHandle > 0);
        QCOMPARE(reg()->addDevInfo(address(3), &m_dev[3]), 0);
        DVK_SetOption("link/reconnect_ms", "300");
        m_dlg->prepareShow();
        const QString path = package("X_A_V3.0.0.0.bin", kIdentity, "V3.0.0.0");
        check({0, 3});
        fileUpgrade(path);
        QVERIFY(m_dlg->isUpgrading());
        QVERIFY2(until([&] { return status(0) == "Undetected"; }, 20000), qPrintable(status(0)));
        QVERIFY2(rowOf(3) >= 0 && status(3) != "Rebooting devices......", qPrintable(status(3)));
        QVERIFY2(m_dlg->isUpgrading(), qPrintable(status(3)));   // camera 3 still checks its file
        QVERIFY(until([&] { return status(3) == "Rebooting devices......" || rowOf(3) < 0; }, 20000));
        QVERIFY(!m_dlg->isUpgrading());
        QCOMPARE(deviceVersion(0), QByteArray("V3.0.0.0"));
        QCOMPARE(deviceVersion(3), QByteArray("V3.0.0.0"));

        // the next File Upgrade is taken, not refused with "Upgrading..."
        copyText(m_dev[0].szVersionInfo + kFsIdentityOffset, kFsIdentitySize, kIdentity);
        QString notice;
        answerNextNotice(&notice, 1000);
        check({0});
        fileUpgrade(path);
        QCOMPARE(notice, QString());
        QVERIFY(m_dlg->isUpgrading());
        QVERIFY(status(0).startsWith("Firmware Uploading"));
        QVERIFY(until([&] { return status(0) == "Rebooting devices......" || rowOf(0) < 0; }, 20000));
        DVK_SetOption("link/reconnect_ms", "3000");
    }
};

VANTORA_TEST_MAIN(TestBatchOperationDlg)
#include "tst_batch_operation_dlg.moc"
