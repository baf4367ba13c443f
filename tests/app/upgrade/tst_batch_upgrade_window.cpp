// The batch dialog inside the running main window: devices added and logged in by the
// window, events and answers reaching the dialog through its posted events and the device
// management page, and the version read back after a reboot by the window's own 1012.
#include "test_support.h"

#include "app_globals.h"
#include "batch_operation_dlg.h"
#include "c_device_management.h"
#include "config_store.h"
#include "dev_info_manager.h"
#include "dev_sim.h"
#include "device_kind.h"
#include "device_manage_widget.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "firmware_package.h"
#include "global.h"
#include "local_config.h"
#include "login_flags.h"
#include "main_window.h"
#include "socket_log_manager.h"
#include "stavel.h"
#include "vantora_client_function.h"
#include "vantora_event.h"
#include "virtual_device.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QTimer>

using namespace vantora::test;

namespace {

class UpgradeWindow : public MainWindow
{
protected:
    StartUpLogin runStartUpLogin() override { return LOGIN_AUTOMATIC; }
};

enum { Cam0, Cam1, Nvr };
const char *const kIdentity = "ZEL_CAMW_FS";

} // namespace

class TestBatchUpgradeWindow : public QObject
{
    Q_OBJECT

    TempProgramDir m_dir;
    DevSim m_sim;
    std::unique_ptr<UpgradeWindow> m_window;
    DKV_DEV_INFO *m_dev[3] = {};

    DevInfoManager *registry() const { return g_clientFunction->getDevInfoManager(); }
    DeviceManageWidget *page() const { return m_window->deviceManagementPage()->page(); }
    BatchOperationDlg *dlg() const { return page()->batchOperationDlg; }
    QStandardItemModel *model() const { return dlg()->deviceModel(); }
    int rowOf(int i) const
    {
        for (int r = 0; r < model()->rowCount(); ++r)
            if (model()->item(r, 1)->text() == m_sim.address(i))
                return r;
        return -1;
    }
    QString cell(int i, int column) const
    {
        const int r = rowOf(i);
        return r < 0 ? QString() : model()->item(r, column)->text();
    }
    QString status(int i) const { return cell(i, BatchOperationDlg::ColStatus); }
    QByteArray deviceVersion(int i)
    {
        QByteArray v;
        m_sim.runOnThread([&] { v = m_sim.device(i)->store().firmwareVersion(); });
        return v;
    }
    void check(const QList<int> &devices)
    {
        for (int r = 0; r < model()->rowCount(); ++r)
            model()->item(r, 0)->setCheckState(Qt::Unchecked);
        for (int i : devices)
            model()->item(rowOf(i), 0)->setCheckState(Qt::Checked);
    }
    QString package(const QString &name, const QByteArray &identity, const QByteArray &version,
                    qint64 bytes = 256 * 1024)
    {
        const QString path = m_dir.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        writeFwPackage(path, firmwarePackage(identity, version, bytes));
        return path;
    }
    void fileUpgrade(const QString &path)
    {
        dlg()->findChild<QComboBox *>("m_UpgradeFile")->setEditText(path);
        dlg()->onOneUpgradeBtnClicked();
    }
    // Every status text each device's row was given while done() did not hold, in order,
    // "<gone>" when the row left the table; taken from the model's own signals, so texts
    // that stand only for one pass of the event loop are seen too.
    struct Trail {
        QStringList texts[3];
    };
    int deviceOfAddress(const QString &address) const
    {
        for (int i = 0; i < 3; ++i)
            if (m_sim.address(i) == address)
                return i;
        return -1;
    }
    template <typename F> bool follow(Trail &trail, F done, int ms = 30000)
    {
        auto note = [&](int row) {
            const int i = deviceOfAddress(model()->item(row, BatchOperationDlg::ColIp)->text());
            QStandardItem *status = model()->item(row, BatchOperationDlg::ColStatus);
            if (i >= 0 && status && (trail.texts[i].isEmpty() || trail.texts[i].last() != status->text()))
                trail.texts[i] << status->text();
        };
        for (int r = 0; r < model()->rowCount(); ++r)
            note(r);
        QMetaObject::Connection changed = connect(model(), &QStandardItemModel::itemChanged, this, [&](QStandardItem *item) {
            if (item->column() == BatchOperationDlg::ColStatus)
                note(item->row());
        });
        QMetaObject::Connection inserted = connect(model(), &QStandardItemModel::rowsInserted, this,
                                                   [&](const QModelIndex &, int first, int last) {
            for (int r = first; r <= last; ++r)
                if (model()->item(r, BatchOperationDlg::ColIp))
                    note(r);
        });
        QMetaObject::Connection removed = connect(model(), &QStandardItemModel::rowsAboutToBeRemoved, this,
                                                  [&](const QModelIndex &, int first, int last) {
            for (int r = first; r <= last; ++r) {
                const int i = deviceOfAddress(model()->item(r, BatchOperationDlg::ColIp)->text());
                if (i >= 0)
                    trail.texts[i] << QStringLiteral("<gone>");
            }
        });
        const bool ok = waitFor(done, ms);
        disconnect(changed);
        disconnect(inserted);
        disconnect(removed);
        return ok;
    }
    // the texts of `wanted` appear in this order among the trail's (others in between)
    static bool inOrder(const QStringList &trail, const QStringList &wanted)
    {
        int at = 0;
        for (const QString &t : trail)
            if (at < wanted.size() && t.startsWith(wanted[at]))
                ++at;
        return at == wanted.size();
    }
    bool backWithVersion(int i, const QByteArray &version)
    {
        return rowOf(i) >= 0 && status(i) == "Undetected" && cell(i, BatchOperationDlg::ColVersion) == version;
    }
    void shot(const QString &name)
    {
        const QString dir = qEnvironmentVariable("VANTORA_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        dlg()->grab().save(dir + "/" + name + ".png");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.copySkin());
        appRootDir = m_dir.path();
        initLocalConfig(m_dir.path().toStdString());
        QCOMPARE(cms_db_init(m_dir.path().toUtf8().constData(), 0), 0);
        DevSimConfig c;
        c.dataDir = DevSim::builtInDataDir();
        c.rebootMs = 300;
        const QString net = privateLoopbackNet();
        const char *last[3] = {"9", "100", "10"};
        for (int i = 0; i < 3; ++i) {
            DeviceConfig d;
            d.name = i == Nvr ? "Window NVR" : QString("Window Cam %1").arg(i);
            d.recorder = i == Nvr;
            d.channels = d.recorder ? 4 : 0;
            d.address = net + last[i];
            d.port = d.recorder ? 555 : 8091;
            d.password = "pw" + QByteArray::number(i);
            d.serial = "SIMW" + QByteArray::number(i);
            d.model = d.recorder ? "NVR-W4" : "IPC-W1";
            d.fsIdentify = kIdentity;
            d.fsVersion = "V1.0.0.1";
            d.swVersion = "V1.0.0.1";
            d.upgradeCheckMs = 2200;   // long enough for the countdown to show
            c.devices << d;
        }
        QString error;
        QVERIFY2(m_sim.start(c, &error), qPrintable(error));
        localUserLoggedIn = true;
        cloudAccountLoggedIn = false;
        m_window = std::make_unique<UpgradeWindow>();
        m_window->createPages();
        auto *a = new DKV_DEV_INFO[3];
        for (int i = 0; i < 3; ++i) {
            resetDevInfo(&a[i]);
            copyText(a[i].szDevKey, m_sim.address(i).toUtf8());
            copyText(a[i].szDevId, m_sim.address(i).toUtf8());
            copyText(a[i].szDevName, c.devices[i].name.toUtf8());
            copyText(a[i].szGroupName, "Upgrades");
            copyText(a[i].devLoginUser, "admin");
            copyText(a[i].devLoginPassword, c.devices[i].password);
            a[i].eDevKind = uint32_t(i == Nvr ? DEV_KIND_LAN_NVR : DEV_KIND_LAN_IPC);
            a[i].iPort = c.devices[i].port;
        }
        QCoreApplication::postEvent(m_window.get(), new VantoraEvent(EVT_ADD_DEVICES, reinterpret_cast<qint64>(a), 3));
        QCoreApplication::sendPostedEvents(m_window.get());
        m_window->deviceManagementPage()->reloadAddedDevices();   // as the adding dialogs do
        for (int i = 0; i < 3; ++i) {
            registry()->getDevInfo(m_sim.address(i), &m_dev[i]);
            QVERIFY(m_dev[i]);
        }
        QVERIFY(waitFor([&] {
            for (DKV_DEV_INFO *d : m_dev)
                if (d->iOnlineState != 1 || !d->szVersionInfo[0])
                    return false;
            return true;
        }, 10000));
    }

    void cleanupTestCase()
    {
        if (dlg())
            dlg()->hide();
        m_window.reset();
        delete g_clientFunction;
        g_clientFunction = nullptr;
        m_sim.stop();
        SocketLogManager::instance()->stop();
        cms_db_close();
    }

    void init()
    {
        for (int i = 0; i < 3; ++i)
            m_sim.device(i)->store().clearAnswerFaults();
        // every device logged in again (a test may have rebooted it) with its version read
        QVERIFY(waitFor([&] {
            for (DKV_DEV_INFO *d : m_dev)
                if (d->iOnlineState != 1 || !d->szVersionInfo[0])
                    return false;
            return true;
        }, 15000));
        // open as the page does, but not modally, so the test drives it
        dlg()->hide();
        dlg()->prepareShow();
        if (qstrcmp(QTest::currentTestFunction(), "opensFromTheDevicePage") != 0)
            dlg()->show();
    }

    // "Batch Upgrades" opens the dialog modally on the device list: both cameras and the
    // recorder with their versions and connection state
    void opensFromTheDevicePage()
    {
        auto *button = page()->findChild<QPushButton *>("m_BatchUpgradeBtn");
        QVERIFY(button);
        QStringList rows;
        bool modal = false;
        QSize size;
        QTimer::singleShot(0, [&] {
            modal = QApplication::activeModalWidget() == dlg();
            size = dlg()->size();
            for (int i = 0; i < 3; ++i)
                rows << cell(i, 2) + " " + cell(i, 4) + " " + cell(i, 5);
            shot("batch_window_opened");
            dlg()->onbtnCancleClicked();
        });
        button->click();
        QVERIFY(modal);
        // three fifths by three quarters of a screen narrower than 2560
        const QSize screen = QGuiApplication::primaryScreen()->size();
        QCOMPARE(size, QSize(screen.width() * 3 / 5, screen.height() * 3 / 4));
        QCOMPARE(rows, (QStringList{"IPC V1.0.0.1 connection succeed", "IPC V1.0.0.1 connection succeed",
                                    "NVR NVR-W4 V1.0.0.1 connection succeed"}));
    }

    // File Upgrade to both cameras at once, the recorder left unchecked: each row through
    // the upload, the check countdown and the reboot, back as "Undetected" with the
    // version the window read from the device after its new login
    void fileUpgradeToBothCameras()
    {
        // slow devices, so the 20 ms poll sees the upload under way (about 200 ms each)
        for (int i : {Cam0, Cam1})
            m_sim.device(i)->setUploadPace(50);
        auto fast = qScopeGuard([&] {
            for (int i : {Cam0, Cam1})
                m_sim.device(i)->setUploadPace(0);
        });
        const QString path = package("X_W_V2.1.0.0.bin", kIdentity, "V2.1.0.0", 4 * 1024 * 1024);
        check({Cam0, Cam1});
        fileUpgrade(path);
        Trail trail;
        QVERIFY(follow(trail, [&] { return backWithVersion(Cam0, "V2.1.0.0") && backWithVersion(Cam1, "V2.1.0.0"); }));
        const QString both = trail.texts[Cam0].join(" | ") + " || " + trail.texts[Cam1].join(" | ");
        QVERIFY2(QRegularExpression("Firmware Uploading\\(\\d+%\\)").match(both).hasMatch(), qPrintable(both));
        for (int i : {Cam0, Cam1}) {
            const QString seen = trail.texts[i].join(" | ");
            QVERIFY2(inOrder(trail.texts[i], {"Firmware Uploading", "Upload finish", "Checking file",
                                              "Rebooting devices......", "<gone>", "Undetected"}),
                     qPrintable(seen));
            QCOMPARE(deviceVersion(i), QByteArray("V2.1.0.0"));
        }
        QCOMPARE(status(Nvr), QString("Undetected"));
        QVERIFY(!dlg()->isUpgrading());
        shot("batch_window_upgraded");
    }

    // A version answer that cannot be read after the reboot leaves that row's version
    // column alone; the other camera still shows its new version
    void unreadableVersionAfterReboot_data()
    {
        QTest::addColumn<int>("fault");
        QTest::newRow("malformed") << int(ConfigStore::Fault::Malformed);
        QTest::newRow("cut") << int(ConfigStore::Fault::Cut);
    }
    void unreadableVersionAfterReboot()
    {
        QFETCH(int, fault);
        const QByteArray version = "V2.2.0." + QByteArray::number(fault);
        const QString path = package("X_W_V" + version.mid(1) + ".bin", kIdentity, version);
        m_sim.device(Cam0)->store().setAnswerFault(1012, ConfigStore::Fault(fault), true);
        m_sim.device(Cam0)->store().clearCommandLog();
        check({Cam0, Cam1});
        fileUpgrade(path);
        Trail trail;
        QVERIFY2(follow(trail, [&] { return backWithVersion(Cam1, version) && rowOf(Cam0) >= 0
                                            && status(Cam0) == "Undetected"; }),
                 qPrintable(trail.texts[Cam0].join(" | ")));
        QCOMPARE(deviceVersion(Cam0), version);   // the device did upgrade
        // its version answer was read and dropped: the column keeps what it showed since
        // the upload ended (cleared then, so that no old version stands for the new one)
        QVERIFY(waitFor([&] { return m_sim.device(Cam0)->store().commandLog().size() > 0; }, 5000));
        QTest::qWait(300);
        QVERIFY(cell(Cam0, BatchOperationDlg::ColVersion).isEmpty());
        m_sim.device(Cam0)->store().clearAnswerFaults();
        // a later read puts it right
        DVK_Loc_SendCommand(m_dev[Cam0]->lLoginHandle, 1012, 0, "", -1);
        QVERIFY(waitFor([&] { return cell(Cam0, BatchOperationDlg::ColVersion) == version; }, 5000));
    }

    // File Upgrade to the recorder: no client check, the whole file reaches it, and its
    // refusal (1022, -1) is "The file can not upgrade" with the old version kept
    void recorderRefusesAPackage()
    {
        const QString path = package("X_W_V3.0.0.0.bin", "ZEL_OTHER_FS", "V3.0.0.0");
        check({Nvr});
        fileUpgrade(path);
        QCOMPARE(dlg()->records().size(), 1);
        Trail trail;
        QVERIFY2(follow(trail, [&] { return status(Nvr) == "The file can not upgrade"; }, 15000),
                 qPrintable(trail.texts[Nvr].join(" | ")));
        QVERIFY(inOrder(trail.texts[Nvr], {"Firmware Uploading", "Upload finish", "The file can not upgrade"}));
        QCOMPARE(m_sim.device(Nvr)->lastUpload().received, QFileInfo(path).size());
        QCOMPARE(deviceVersion(Nvr), QByteArray("V1.0.0.1"));
        QCOMPARE(dlg()->checkTimer(), 0);
        QVERIFY(rowOf(Nvr) >= 0);
        QVERIFY(!dlg()->isUpgrading());   // the next operation is not refused as busy
    }

    // The connection breaks halfway through the upload: a failed upload, the row goes and
    // comes back "Undetected", the old firmware stays; the next upgrade goes through
    void connectionLostMidUpload()
    {
        const QByteArray old = deviceVersion(Cam0);
        const QString path = package("X_W_V4.0.0.0.bin", kIdentity, "V4.0.0.0");
        m_sim.device(Cam0)->setFault(VirtualDevice::Fault::DropMidUpload);
        check({Cam0});
        fileUpgrade(path);
        Trail trail;
        QVERIFY(follow(trail, [&] { return trail.texts[Cam0].contains("<gone>") && rowOf(Cam0) >= 0
                                           && status(Cam0) == "Undetected"; }, 15000));
        const QString seen = trail.texts[Cam0].join(" | ");
        QVERIFY2(inOrder(trail.texts[Cam0], {"Firmware Uploading", "Upload failed", "<gone>", "Undetected"}),
                 qPrintable(seen));
        QVERIFY2(!seen.contains("Upload finish") && !seen.contains("Rebooting"), qPrintable(seen));
        QCOMPARE(DVK_Loc_GetUpgradeProgress(m_dev[Cam0]->lLoginHandle), -1);
        QCOMPARE(deviceVersion(Cam0), old);
        QVERIFY(!dlg()->isUpgrading());

        QVERIFY(waitFor([&] { return m_dev[Cam0]->szVersionInfo[0] != 0; }, 5000));
        check({Cam0});
        fileUpgrade(path);
        QVERIFY(follow(trail, [&] { return backWithVersion(Cam0, "V4.0.0.0"); }));
        QCOMPARE(deviceVersion(Cam0), QByteArray("V4.0.0.0"));
    }

    // One of three checked devices cannot take the upload: its row says so, the two
    // cameras are followed to the end
    void oneOfThreeRefused_data()
    {
        QTest::addColumn<bool>("transferRunning");
        QTest::newRow("a transfer already running") << true;
        QTest::newRow("the device refuses the start") << false;
    }
    void oneOfThreeRefused()
    {
        QFETCH(bool, transferRunning);
        const QByteArray version = transferRunning ? "V5.0.0.1" : "V5.0.0.2";
        const QString path = package("X_W_V" + version.mid(1) + ".bin", kIdentity, version);
        const qint64 nvr = m_dev[Nvr]->lLoginHandle;
        if (transferRunning) {
            // a configuration upload whose start the recorder leaves unanswered
            auto startsDropped = [&] {
                int n = 0;
                for (const VirtualDevice::Unanswered &u : m_sim.device(Nvr)->unansweredCommands())
                    n += u.kind == devkora::link::CommandKind::UploadBegin && u.code == DVK_ANS_CONFIG_UPLOAD_RESULT;
                return n;
            };
            const int dropped = startsDropped();
            m_sim.device(Nvr)->setFault(VirtualDevice::Fault::Silent);
            QCOMPARE(DVK_Loc_UploadConfigFile(nvr, QFile::encodeName(path).constData()), 0);
            // the start goes out on the upload's own thread: the fault is lifted below only
            // once the recorder has dropped it, or the recorder would answer it and take the file
            QVERIFY(waitFor([&] { return startsDropped() > dropped; }, 10000));
        } else {
            m_sim.device(Nvr)->setUploadRefusal(-1);
        }
        check({Cam0, Cam1, Nvr});
        fileUpgrade(path);
        if (transferRunning) {
            QCOMPARE(status(Nvr), QString("Upload failed"));
            QCOMPARE(dlg()->records().size(), 2);
            m_sim.device(Nvr)->setFault(VirtualDevice::Fault::None);
        }
        QVERIFY(dlg()->progressTimer() && dlg()->checkTimer());
        Trail trail;
        QVERIFY(follow(trail, [&] { return backWithVersion(Cam0, version) && backWithVersion(Cam1, version); }));
        QVERIFY2(trail.texts[Nvr].contains("Upload failed") || trail.texts[Nvr].contains("Upload failed!"),
                 qPrintable(trail.texts[Nvr].join(" | ")));
        QCOMPARE(deviceVersion(Nvr), QByteArray("V1.0.0.1"));
        if (transferRunning)   // the stalled configuration upload ends by its time-out
            QVERIFY(waitFor([&] { return DVK_Loc_GetUpgradeProgress(nvr) == -1; }, 15000));
    }
};

VANTORA_TEST_MAIN(TestBatchUpgradeWindow)
#include "tst_batch_upgrade_window.moc"
