// Drive-away against a devsim camera over the LAN SDK: the start, the device's own count
// followed by the queries, the stop sent at the end, and a silent device.

#include "app_globals.h"
#include "dev_info_manager.h"
#include "dev_sim.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "drive_away_management.h"
#include "local_config.h"
#include "main_window.h"
#include "socket_log_manager.h"
#include "stavel.h"
#include "test_support.h"
#include "vantora_client_function.h"
#include "virtual_device.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using vantora::test::waitFor;

class TstDriveAwayDevsim : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    DevSim m_sim;
    QWidget m_receiver;
    std::unique_ptr<VantoraClientFunction> m_client;
    std::unique_ptr<MainWindow> m_window;
    DKV_DEV_INFO *m_cam = nullptr;

    QList<ConfigStore::LoggedCommand> sent(int code) const
    {
        QList<ConfigStore::LoggedCommand> out;
        for (const ConfigStore::LoggedCommand &c : m_sim.device(0)->store().commandLog())
            if (c.code == code)
                out << c;
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        appRootDir = vantora::test::builtSkinDir();
        initLocalConfig(m_dir.path().toStdString());
        QCOMPARE(cms_db_init(m_dir.path().toUtf8().constData(), 0), 0);
        DevSimConfig c;
        c.dataDir = DevSim::builtInDataDir();
        DeviceConfig d;
        d.name = "Yard Cam";
        d.password = "yardpw";
        d.serial = "SIMYARD01";
        d.model = "IPC-S2";
        d.address = "127.0.0.166";
        d.capabilityKeys = "iot_drive_away";
        c.devices << d;
        QString error;
        QVERIFY2(m_sim.start(c, &error), qPrintable(error));
        m_client = std::make_unique<VantoraClientFunction>(&m_receiver);
        m_window = std::make_unique<MainWindow>();
        DKV_DEV_INFO source;
        resetDevInfo(&source);
        source.eDevKind = DEV_KIND_LAN_IPC;
        copyText(source.szDevKey, "127.0.0.166");
        copyText(source.szDevId, "SIMYARD01");
        QCOMPARE(m_client->getDevInfoManager()->addOrUpdateDevInfo(&source, &m_cam), 0);
        QVERIFY(m_cam);
        m_cam->lLoginHandle = DVK_Loc_Login("127.0.0.166", m_sim.port(0), "admin", "yardpw", nullptr, "", -1);
        QVERIFY(m_cam->lLoginHandle > 0);
        m_cam->iOnlineState = 1;
        m_cam->bIotDriveAway = 1;
    }
    void cleanupTestCase()
    {
        QCoreApplication::sendPostedEvents(m_window.get());
        DVK_Loc_Logout(m_cam->lLoginHandle);
        m_window.reset();
        m_client.reset();
        m_sim.stop();
        SocketLogManager::instance()->stop();
        cms_db_close();
    }

    void runsTheDevicesTime()
    {
        // a 12-s drive-away: the query at 10 s left meets the device's own count
        ConfigStore &store = m_sim.device(0)->store();
        QCOMPARE(store.handle(ConfigStore::Call::Set, 1528, -1, "<RESPONSE_PARAM IotAlarmTime=\"12\"/>", true).status, 0);
        store.clearCommandLog();
        DriveAwayManager *m = DriveAwayManagement::acquire(m_cam);
        QVERIFY(m);
        m->requestStart();
        QVERIFY(waitFor([&] { return m->isActive(); }, 5000));
        QVERIFY(m->isStartedHere());
        QCOMPARE(m->remaining(), 12);
        QCOMPARE(sent(1528).size(), 1);
        QVERIFY(sent(1528)[0].body.contains("IotAlarmStart=\"1\""));
        QVERIFY(waitFor([&] { return sent(1529).size() == 2; }, 5000));   // the start's query, the one at 10
        QVERIFY(waitFor([&] { return !m->isActive(); }, 15000));
        QCOMPARE(sent(1529).size(), 2);
        QCOMPARE(sent(1528).size(), 2);
        QVERIFY(sent(1528)[1].body.contains("IotAlarmStart=\"0\""));
        DriveAwayManagement::release(m);
        emit m->signalDelectDriveAwayMgrTimeout();
    }

    void silentDeviceStopsAfterFiveSeconds()
    {
        ConfigStore &store = m_sim.device(0)->store();
        store.setAnswerFault(1529, ConfigStore::Fault::Silent, true);
        DriveAwayManager *m = DriveAwayManagement::acquire(m_cam);
        m->requestStart();
        QVERIFY(m->isStartPending() && m->isWatching());
        QElapsedTimer t;
        t.start();
        QVERIFY(waitFor([&] { return !m->isWatching(); }, 8000));
        QVERIFY2(t.elapsed() >= 4900, qPrintable(QString::number(t.elapsed())));
        QVERIFY(!m->isStartPending() && !m->isActive());
        store.clearAnswerFaults();
        // the next start works again
        m->requestStart();
        QVERIFY(waitFor([&] { return m->isActive(); }, 5000));
        m->stop();
        QVERIFY(waitFor([&] { return sent(1528).size() >= 4; }, 3000));
        DriveAwayManagement::release(m);
        emit m->signalDelectDriveAwayMgrTimeout();
    }
};

VANTORA_TEST_MAIN(TstDriveAwayDevsim)
#include "tst_drive_away_devsim.moc"
