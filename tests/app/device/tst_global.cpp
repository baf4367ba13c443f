// The playback registry: players made from device records, their lookups and window
// signals, renaming, removal, the folders of the path settings and the database's mode.

#include "app_globals.h"
#include "dev_sim.h"
#include "devkora.h"
#include "devkora_impl.h"
#include "devkora_task.h"
#include "dkv_dev_info.h"
#include "global.h"
#include "socket_log_manager.h"
#include "local_video_replay_wnd.h"
#include "player_device.h"
#include "record_wnd.h"
#include "stavel.h"
#include "test_support.h"

#include <QDate>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <sys/stat.h>

#include <cstring>

using vantora::test::TempProgramDir;

namespace {

void fill(DKV_DEV_INFO &r, uint32_t kind, const char *id, const char *name = "Dev")
{
    r.eDevKind = kind;
    qstrncpy(r.szDevId, id, sizeof r.szDevId);
    qstrncpy(r.szDevKey, id, sizeof r.szDevKey);
    qstrncpy(r.szDevName, name, sizeof r.szDevName);
    qstrncpy(r.szGroupName, "Group", sizeof r.szGroupName);
    qstrncpy(r.devLoginUser, "admin", sizeof r.devLoginUser);
    r.iOnlineState = 1;
}

PlayerDevicePtr player(int kind, const QString &id)
{
    auto p = PlayerDevice::create();
    p->m_dev_id = id;
    p->m_kind = kind;
    return p;
}

} // namespace

class TestGlobal : public QObject {
    Q_OBJECT

    TempProgramDir m_dir;
    std::shared_ptr<Global> g;
    RecordWnd *m_record = nullptr;
    LocalVideoReplayWnd *m_local = nullptr;

    void dropAll()
    {
        for (const char *id : {"CAM1", "X1", "NVR1", "C1", "L1", "N2", "N3", "OWN", "CN1", "DUO"}) {
            DKV_DEV_INFO r;
        fill(r, 0, id);
            g->removeDevice(&r);
            g->removeLocalReplayDevice(g->findLocalReplayDevice(id));
            g->removeRecordWndDevice(g->findRecordWndDevice(id));
        }
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<PlayerDevicePtr>();
        appRootDir = m_dir.path();   // the default folders go below it
        g = Global::instance();
        QCOMPARE(g->databasePath(), m_dir.filePath("Vantora.db"));
        m_record = new RecordWnd;
        m_local = new LocalVideoReplayWnd;
        QCOMPARE(g->recordWorker()->receiver(), static_cast<QObject *>(m_record));
        QCOMPARE(g->localWorker()->receiver(), static_cast<QObject *>(m_local));
    }

    void cleanupTestCase()
    {
        dropAll();
        delete m_record;
        delete m_local;
        QVERIFY(!g->recordWorker()->receiver());
        QVERIFY(!g->localWorker()->receiver());
        // the playback window's cells log their GL set-up; the log thread must end before exit
        SocketLogManager::instance()->stop();
    }

    void cleanup() { dropAll(); }

    // Re-adding a registered id stops its playback, gives the device-playback window a
    // new player and refreshes the local twin in place.
    void reAddingReplacesThePlayer()
    {
        DevSimConfig c;
        c.dataDir = DevSim::builtInDataDir();
        DeviceConfig cam;
        cam.name = "Cam";
        cam.password = "pw1";
        cam.serial = "SIMG1000";
        cam.main = {320, 180, 25, 300000};
        cam.sub = {192, 108, 15, 100000};
        c.devices << cam;
        DevSim sim;
        QString error;
        QVERIFY2(sim.start(c, &error), qPrintable(error));
        QCOMPARE(DVK_Init(), 0);
        const int64_t login = DVK_Loc_Login("127.0.0.1", sim.port(0), "admin", "pw1", nullptr, "", -1);
        QVERIFY(login > 0);

        DKV_DEV_INFO r;
        fill(r, DEV_KIND_LAN_IPC, "CAM1", "First");
        r.lLoginHandle = login;
        QSignalSpy recordData(m_record, qOverload<PlayerDevicePtr, PlayerDevicePtr>(&RecordWnd::devDataChange));
        QSignalSpy localData(m_local, qOverload<PlayerDevicePtr, PlayerDevicePtr>(&LocalVideoReplayWnd::devDataChange));
        g->addDevice(&r);
        const PlayerDevicePtr first = g->findRecordWndDevice("CAM1");
        const PlayerDevicePtr twin = g->findLocalReplayDevice("CAM1");
        QVERIFY(first && twin && first != twin);
        QCOMPARE(first->m_dev_name, std::string("First"));
        QCOMPARE(first->sharedLogin, uint8_t(1));
        QVERIFY(twin->m_local_source);
        QCOMPARE(DevkoraImpl::instance()->getDeviceByHandle(login), first);
        QCOMPARE(recordData.count(), 2);   // its own, then the twin's
        QCOMPARE(localData.count(), 1);

        const QByteArray at = (QDate::currentDate().toString("yyyyMMdd") + "013000").toLatin1();
        QCOMPARE(DevkoraImpl::instance()->startPlayback(first, at.constData()), 0);
        QTRY_COMPARE_WITH_TIMEOUT(DevkoraImpl::instance()->playControl(first, 1, 0), 0, 5000);

        qstrncpy(r.szDevName, "Second", sizeof r.szDevName);
        recordData.clear();
        localData.clear();
        g->addDevice(&r);
        const PlayerDevicePtr second = g->findRecordWndDevice("CAM1");
        QVERIFY(second && second != first);
        QCOMPARE(first->m_replay_active, uint8_t(0));
        QVERIFY(DevkoraImpl::instance()->deviceByReplay(login, -1) == nullptr);
        QCOMPARE(g->findLocalReplayDevice("CAM1"), twin);
        QCOMPARE(twin->m_dev_name, std::string("Second"));
        QCOMPARE(m_record->removedCount() > 0, true);
        QCOMPARE(DevkoraImpl::instance()->getDeviceByHandle(login), second);
        // the twin was registered already: its window hears of it with the old one
        QCOMPARE(localData.count(), 1);
        QCOMPARE(localData[0][1].value<PlayerDevicePtr>(), twin);

        g->removeDevice(&r);
        QVERIFY(!g->findRecordWndDevice("CAM1") && !g->findLocalReplayDevice("CAM1"));
        DVK_Loc_LogoutAll();
        DVK_Cleanup();
        sim.stop();
    }

    // An id in both groups: the device-playback lookup finds the cloud player, the local
    // one the LAN player; channel keys are found by both.
    void lookupOrders()
    {
        auto cloud = player(DEV_KIND_CLOUD_IPC, "X1");
        auto lan = player(DEV_KIND_LAN_IPC, "X1");
        g->addRecordWndDevice(lan, false);
        g->addRecordWndDevice(cloud, false);
        auto cloudTwin = player(DEV_KIND_CLOUD_IPC, "X1");
        auto lanTwin = player(DEV_KIND_LAN_IPC, "X1");
        g->addLocalReplayDevice(cloudTwin, false);
        g->addLocalReplayDevice(lanTwin, false);
        QCOMPARE(g->findRecordWndDevice("X1"), cloud);
        QCOMPARE(g->findLocalReplayDevice("X1"), lanTwin);
        QCOMPARE(g->getDeviceMap(true).value("X1"), cloud);
        QCOMPARE(g->getDeviceMap(false).value("X1"), lan);
        g->removeRecordWndDevice(cloud);
        QCOMPARE(g->findRecordWndDevice("X1"), lan);
        g->removeLocalReplayDevice(lanTwin);
        QCOMPARE(g->findLocalReplayDevice("X1"), cloudTwin);

        DKV_DEV_INFO nvr;
        fill(nvr, DEV_KIND_LAN_NVR, "NVR1");
        g->addDevice(&nvr);
        qstrncpy(nvr.sharePermission, "a,b", sizeof nvr.sharePermission);
        g->createChannelDevice(&nvr, 0);
        g->updateChannel(&nvr, 1);   // not there yet: made
        const PlayerDevicePtr p = g->findRecordWndDevice("NVR1");
        const PlayerDevicePtr c1 = g->findRecordWndDevice("NVR1-CH-2");
        QVERIFY(c1);
        QCOMPARE(c1, p->getChannelDevice(1));
        QCOMPARE(c1->m_parent, p);
        QCOMPARE(c1->m_channel_index, 1);
        QCOMPARE(c1->m_share_permission, QString("a,b"));
        const PlayerDevicePtr l1 = g->findLocalReplayDevice("NVR1-CH-2");
        QVERIFY(l1 && l1 != c1);
        QCOMPARE(l1->m_parent, g->findLocalReplayDevice("NVR1"));
        QVERIFY(l1->m_local_source);
        qstrncpy(nvr.sharePermission, "c", sizeof nvr.sharePermission);
        g->updateChannel(&nvr, 1);   // there: only its permission changes
        QCOMPARE(g->findRecordWndDevice("NVR1-CH-2"), c1);
        QCOMPARE(c1->m_share_permission, QString("c"));
        // a camera without lenses gets no channels
        DKV_DEV_INFO cam;
        fill(cam, DEV_KIND_LAN_IPC, "L1");
        g->addDevice(&cam);
        g->createChannelDevice(&cam, 0);
        QVERIFY(!g->findRecordWndDevice("L1-CH-1"));
    }

    void removeAllCloudDevices()
    {
        DKV_DEV_INFO c;
        fill(c, DEV_KIND_CLOUD_IPC, "C1");
        DKV_DEV_INFO l;
        fill(l, DEV_KIND_LAN_IPC, "L1");
        g->addDevice(&c);
        g->addDevice(&l);
        const PlayerDevicePtr cloud = g->findRecordWndDevice("C1");
        QSignalSpy status(m_record, qOverload<PlayerDevicePtr>(&RecordWnd::devStatusChange));
        const int removed = m_record->removedCount();
        g->removeAllDevices(true);
        QVERIFY(g->getDeviceMap(true).isEmpty());
        QVERIFY(!g->findRecordWndDevice("C1"));
        QVERIFY(g->findRecordWndDevice("L1"));
        QVERIFY(g->findLocalReplayDevice("C1"));
        QVERIFY(g->findLocalReplayDevice("L1"));
        QCOMPARE(m_record->removedCount(), removed + 1);
        QCOMPARE(status.count(), 1);
        QCOMPARE(status[0][0].value<PlayerDevicePtr>(), cloud);
    }

    // Adding a cloud recorder or a two-lens camera makes its channel players on both
    // sides, online from the record's channel states; a LAN camera gets none.
    void addingMakesChannelPlayers()
    {
        DKV_DEV_INFO cloud;
        fill(cloud, DEV_KIND_CLOUD_NVR, "CN1");
        cloud.iChannelCount = 3;
        cloud.strChannelStates = "101";
        g->addDevice(&cloud);
        const PlayerDevicePtr p = g->findRecordWndDevice("CN1");
        QVERIFY(p);
        QCOMPARE(p->getChannelDevices().size(), size_t(3));
        QCOMPARE(int(g->findRecordWndDevice("CN1-CH-1")->m_online), 1);
        QCOMPARE(int(g->findRecordWndDevice("CN1-CH-2")->m_online), 0);
        const PlayerDevicePtr twin3 = g->findLocalReplayDevice("CN1-CH-3");
        QVERIFY(twin3 && twin3 != g->findRecordWndDevice("CN1-CH-3"));
        QCOMPARE(twin3->m_parent, g->findLocalReplayDevice("CN1"));
        QVERIFY(twin3->m_local_source);

        DKV_DEV_INFO duo;
        fill(duo, DEV_KIND_LAN_IPC, "DUO");
        duo.feature = 1;
        duo.iChannelCount = 2;
        g->addDevice(&duo);
        QVERIFY(g->findRecordWndDevice("DUO-CH-2"));
        QVERIFY(g->findLocalReplayDevice("DUO-CH-2"));

        DKV_DEV_INFO cam;
        fill(cam, DEV_KIND_LAN_IPC, "CAM1");
        cam.iChannelCount = 2;
        g->addDevice(&cam);
        QVERIFY(g->findRecordWndDevice("CAM1")->getChannelDevices().empty());
    }

    // Renaming a recorder with two channels leaves no old key anywhere; each window
    // hears of both of its players.
    void renameWithChannels()
    {
        DKV_DEV_INFO r;
        fill(r, DEV_KIND_LAN_NVR, "N2");
        g->addDevice(&r);
        g->createChannelDevice(&r, 0);
        g->createChannelDevice(&r, 1);
        QVERIFY(g->findLocalReplayDevice("N2-CH-2"));
        QSignalSpy recordSn(m_record, &RecordWnd::devSNChange);
        QSignalSpy localSn(m_local, &LocalVideoReplayWnd::devSNChange);
        g->renameDeviceId(&r, "N3");
        for (const char *old : {"N2", "N2-CH-1", "N2-CH-2"}) {
            QVERIFY2(!g->findRecordWndDevice(old), old);
            QVERIFY2(!g->findLocalReplayDevice(old), old);
        }
        for (const char *now : {"N3", "N3-CH-1", "N3-CH-2"}) {
            QVERIFY2(g->findRecordWndDevice(now), now);
            QVERIFY2(g->findLocalReplayDevice(now), now);
        }
        const PlayerDevicePtr p = g->findRecordWndDevice("N3");
        QCOMPARE(p->m_dev_sn, std::string("N3"));
        QCOMPARE(QByteArray(p->m_dev_id_text), QByteArray("N3"));
        QCOMPARE(g->findRecordWndDevice("N3-CH-2"), p->getChannelDevice(1));
        QCOMPARE(recordSn.count(), 2);
        QCOMPARE(localSn.count(), 2);
        QCOMPARE(recordSn[0][0].toString(), QString("N2"));
        QSet<PlayerDevice *> players{recordSn[0][1].value<PlayerDevicePtr>().get(),
                                     recordSn[1][1].value<PlayerDevicePtr>().get()};
        QVERIFY(players.contains(p.get()) && players.contains(g->findLocalReplayDevice("N3").get()));
    }

    // Updating copies the record into both players; the twin keeps its plan fields.
    void updateDevice()
    {
        DKV_DEV_INFO r;
        fill(r, DEV_KIND_CLOUD_IPC, "C1");
        g->addDevice(&r);
        qstrncpy(r.szDevName, "Renamed", sizeof r.szDevName);
        r.iOnlineState = 2;
        r.remind = 3;
        r.iChannel = 2;
        QSignalSpy local(m_local, qOverload<PlayerDevicePtr, PlayerDevicePtr>(&LocalVideoReplayWnd::devDataChange));
        g->updateDevice(&r);
        const PlayerDevicePtr p = g->findRecordWndDevice("C1");
        const PlayerDevicePtr l = g->findLocalReplayDevice("C1");
        QCOMPARE(p->m_dev_name, std::string("Renamed"));
        QCOMPARE(l->m_dev_name, std::string("Renamed"));
        QVERIFY(!p->m_password_ok);   // online state 2
        QCOMPARE(p->m_channel_index, 1);
        QCOMPARE(p->remind, 3);
        QCOMPARE(l->remind, 0);
        QCOMPARE(local.count(), 1);
    }

    void folders_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("kept");
        QTest::newRow("no separator") << "pic" << "pic/";
        QTest::newRow("slash") << "pic2/" << "pic2/";
        QTest::newRow("backslash") << "pic3\\" << "pic3\\";
    }
    void folders()
    {
        QFETCH(QString, given);
        QFETCH(QString, kept);
        TStoragePaths paths{};
        const QByteArray picture = m_dir.filePath(given).toUtf8();
        const QByteArray rec = m_dir.filePath("rec").toUtf8();
        const QByteArray video = m_dir.filePath("vid").toUtf8();
        qstrncpy(paths.snapshotPath, picture.constData(), sizeof paths.snapshotPath);
        qstrncpy(paths.backupPath, rec.constData(), sizeof paths.backupPath);
        qstrncpy(paths.manualRecordPath, video.constData(), sizeof paths.manualRecordPath);
        QVERIFY(g->setSystemConfig(&paths));
        QCOMPARE(g->pictureDir(), m_dir.filePath(kept));
        QCOMPARE(g->recordDir(), m_dir.filePath("rec/"));
        QCOMPARE(g->videoDir(), m_dir.filePath("vid/"));
        QVERIFY(QFileInfo(g->pictureDir()).isDir());
    }

    // A picture folder that cannot be made: false, and the later folders are not tried.
    void folderFailureStopsTheRest()
    {
        const QString blocker = m_dir.writeFile("blocker", "x");
        TStoragePaths paths{};
        const QByteArray picture = (blocker + "/pic").toUtf8();
        const QByteArray rec = m_dir.filePath("rec-never").toUtf8();
        qstrncpy(paths.snapshotPath, picture.constData(), sizeof paths.snapshotPath);
        qstrncpy(paths.backupPath, rec.constData(), sizeof paths.backupPath);
        QVERIFY(!g->setSystemConfig(&paths));
        QVERIFY(!QFileInfo::exists(m_dir.filePath("rec-never")));
        QCOMPARE(g->recordDir(), m_dir.filePath("rec-never/"));
    }

    // The database the facade opens stays owner-only, and another program reads it.
    void databaseKeepsOwnerOnlyMode()
    {
        const QString path = m_dir.filePath("Vantora.db");
        g->setDatabasePath(path);
        QCOMPARE(DevkoraImpl::instance()->init(), 0);
        QCOMPARE(cms_db_saveJsonData("probe-key", "{\"a\":1}"), 0L);
        cms_db_close();
        struct stat st {};
        QCOMPARE(::stat(path.toLocal8Bit().constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0600);
        QProcess shell;
        shell.start("sqlite3", {path, "SELECT count(*) FROM json_data;"});
        QVERIFY(shell.waitForFinished(10000));
        QCOMPARE(shell.exitCode(), 0);
        QCOMPARE(shell.readAllStandardOutput().trimmed(), QByteArray("1"));
        DevkoraImpl::instance()->uninit();
    }

    // Exit releases the device-playback players (an own login is logged out) and stops
    // posting; the next playback page resumes it.
    void shutdownReleasesAndStopsPosting()
    {
        auto own = player(DEV_KIND_LAN_IPC, "OWN");
        own->m_login_handle = 4242;   // no such login: the logout is still asked for
        g->addRecordWndDevice(own, false);
        // what the earlier cases posted (the window's facade start among them) arrives first
        QTest::qWait(50);
        QCoreApplication::sendPostedEvents();
        QSignalSpy events(m_record, &RecordWnd::devkoraEvent);
        g->shutdown();
        QCOMPARE(own->m_login_handle, int64_t(0));
        QVERIFY(g->findRecordWndDevice("OWN"));   // the maps keep their entries
        g->postDevicePlayStatus(3, "OWN", 0, 0);
        QTest::qWait(50);
        QCOMPARE(events.count(), 0);
        g->reloadSystemConfig();
        g->postDevicePlayStatus(3, "OWN", 0, 0);
        QTRY_COMPARE(events.count(), 1);
        QCOMPARE(events[0][0].toInt(), int(DEVT_PLAY_STATUS));
        QCOMPARE(events[0][1].toLongLong(), 0LL);   // play status 3 is handled
    }
};

QTEST_MAIN(TestGlobal)
#include "tst_global.moc"
