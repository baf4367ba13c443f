// The LAN device list across a restart: records saved through the real database and loaded
// by a fresh registry keep the ports they were reached on (a recorder on 18555, a camera on
// 8092), and both log in to devsim on loopback after the reload; rows saved without a port
// load with the kind's default.

#include "app_globals.h"
#include "dev_info_convert.h"
#include "dev_info_manager.h"
#include "dev_sim.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "local_config.h"
#include "login_flags.h"
#include "stavel.h"
#include "t_db_dev_info.h"
#include "test_support.h"

#include <cstring>
#include <memory>

namespace {

std::unique_ptr<DKV_DEV_INFO> record(uint32_t kind, const QByteArray &address, int cmdPort, const QByteArray &name)
{
    auto d = std::make_unique<DKV_DEV_INFO>();
    resetDevInfo(d.get());
    d->eDevKind = kind;
    copyText(d->szDevKey, address);
    copyText(d->szDevId, address);
    copyText(d->szDevName, name);
    copyText(d->devLoginUser, QByteArray("admin"));
    copyText(d->devLoginPassword, QByteArray("restart-pw"));
    d->iCmdPort = cmdPort;
    return d;
}

} // namespace

class TstDeviceRegistryRestart : public QObject
{
    Q_OBJECT
    vantora::test::TempProgramDir m_dir;
    DevSim m_sim;
    QString m_net;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        appRootDir = m_dir.path();
        initLocalConfig(m_dir.path().toStdString());
        QCOMPARE(cms_db_init(m_dir.path().toUtf8().constData(), 0), 0);
        localUserName = QStringLiteral("admin");
        m_net = vantora::test::privateLoopbackNet();
        DevSimConfig c;
        c.dataDir = DevSim::builtInDataDir();
        DeviceConfig nvr;
        nvr.name = "Recorder";
        nvr.recorder = true;
        nvr.channels = 4;
        nvr.address = m_net + "13";
        nvr.port = 18555;
        nvr.password = "restart-pw";
        nvr.serial = "SIMRST0001";
        nvr.model = "NVR-S4";
        DeviceConfig cam;
        cam.name = "Camera";
        cam.address = m_net + "11";
        cam.port = 8092;
        cam.password = "restart-pw";
        cam.serial = "SIMRST0002";
        cam.model = "IPC-S2";
        c.devices << nvr << cam;
        QString error;
        QVERIFY2(m_sim.start(c, &error), qPrintable(error));
        QCOMPARE(DVK_Init(), 0);
    }

    void cleanupTestCase()
    {
        DVK_Cleanup();
        m_sim.stop();
        cms_db_close();
    }

    void portsSurviveTheReload()
    {
        // as the one-click add saves them: the records with the ports the search reported,
        // and a row of each kind that was saved without a port
        std::unique_ptr<DKV_DEV_INFO> saved[] = {
            record(DEV_KIND_LAN_NVR, (m_net + "13").toLatin1(), 18555, "Recorder"),
            record(DEV_KIND_LAN_IPC, (m_net + "11").toLatin1(), 8092, "Camera"),
            record(DEV_KIND_LAN_NVR, "127.0.0.200", 0, "Unported recorder"),
            record(DEV_KIND_LAN_IPC, "127.0.0.201", 0, "Unported camera"),
        };
        TDbDevInfo rows[4];
        for (int i = 0; i < 4; ++i) {
            saved[i]->iOrder = i + 1;
            devInfoToDbRow(saved[i].get(), &rows[i]);
        }
        QCOMPARE(cms_db_saveDevices("admin", rows, 4, 0), 0);

        // the next start: a fresh registry reads the database
        DevInfoManager registry;
        registry.loadFromDb(false);
        QMap<QString, DKV_DEV_INFO *> lan;
        registry.getDevInfoMap(lan, false);
        QCOMPARE(lan.size(), 4);
        DKV_DEV_INFO *nvr = lan.value(m_net + "13");
        DKV_DEV_INFO *cam = lan.value(m_net + "11");
        QVERIFY(nvr && cam);
        QCOMPARE(nvr->iCmdPort, 18555);
        QCOMPARE(cam->iCmdPort, 8092);
        QCOMPARE(lan.value("127.0.0.200")->iCmdPort, 555);
        QCOMPARE(lan.value("127.0.0.201")->iCmdPort, 8091);

        for (DKV_DEV_INFO *d : {nvr, cam}) {
            const int64_t handle = DVK_Loc_Login(d->szDevKey, d->iCmdPort, d->devLoginUser, d->devLoginPassword,
                                                 nullptr, "", -1);
            QVERIFY2(handle > 0, d->szDevKey);
            DVK_Loc_Logout(handle);
        }
        for (DKV_DEV_INFO *d : lan)
            delete d;
    }
};

VANTORA_TEST_MAIN_CORE(TstDeviceRegistryRestart)
#include "tst_device_registry_restart.moc"
