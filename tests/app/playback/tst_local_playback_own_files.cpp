// The local playback window lists and plays what the program itself wrote of devsim's
// devices in this test: a scheduled recording of a camera (the recording engine), a
// download of the same camera (into the record path as the device playback window names
// it) and a manual recording of a recorder's first channel (into the video path as the live
// view names it). The LAN devices' registry ids are their addresses, their player ids their
// serials, as after a one-click add.

#include "app_globals.h"
#include "dev_info_manager.h"
#include "dev_sim.h"
#include "dev_tree_node_data.h"
#include "device_tree.h"
#include "devkora.h"
#include "devkora_impl.h"
#include "devkora_task.h"
#include "dkv_dev_info.h"
#include "file_utils.h"
#include "global.h"
#include "local_config.h"
#include "local_config_records.h"
#include "local_video_replay_wnd.h"
#include "login_flags.h"
#include "main_window.h"
#include "movira.h"
#include "my_calendar.h"
#include "record_schedule_manager.h"
#include "record_scheme.h"
#include "simple_dev_tree_model.h"
#include "socket_log_manager.h"
#include "stavel.h"
#include "t_dev_response_info.h"
#include "test_support.h"
#include "time_line.h"
#include "vantora_client_function.h"
#include "vantora_event.h"
#include "video_management.h"
#include "video_wnd.h"

#include <QDirIterator>
#include <QLoggingCategory>
#include <QStandardItemModel>

#include <cstring>

using namespace vantora::test;

namespace {

const QByteArray kCamSerial = "OWNCAM01", kNvrSerial = "OWNNVR01";

// Status events of the SDK only: the records' online state follows their logins.
class TestMainWindow : public MainWindow
{
protected:
    void customEvent(QEvent *e) override
    {
        auto *ev = static_cast<VantoraEvent *>(e);
        if (int(e->type()) != EVT_DEVICE_STATUS)
            return;
        auto *info = reinterpret_cast<TDevResponseInfo *>(ev->payload);
        delete[] info->data;
        delete info;
    }
};

QStringList filesBelow(const QString &folder)
{
    QStringList out;
    QDirIterator it(folder, {"*.mp4"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    out.sort();
    return out;
}

} // namespace

class TstLocalPlaybackOwnFiles : public QObject
{
    Q_OBJECT

    TempProgramDir m_dir;
    DevSim m_sim;
    QString m_net;
    QWidget m_receiver;
    std::unique_ptr<VantoraClientFunction> m_client;
    TestMainWindow *m_window = nullptr;
    DKV_DEV_INFO *m_cam = nullptr, *m_nvr = nullptr, *m_ch1 = nullptr;
    std::vector<DevTreeNodeData *> m_nodes;
    QStandardItem *m_camItem = nullptr, *m_ch1Item = nullptr;

    QStandardItem *item(int kind, const QString &text, DKV_DEV_INFO *device = nullptr)
    {
        auto *it = new QStandardItem(text);
        DevTreeNodeData *n = SimpleDevTreeModel::newNodeData(kind, 0, text, device);
        m_nodes.push_back(n);
        it->setData(qint64(reinterpret_cast<intptr_t>(n)), DEV_TREE_NODE_ROLE);
        return it;
    }

    DKV_DEV_INFO *addRecord(uint32_t kind, const QString &address, const QString &regKey, const QByteArray &serial,
                            int channel, int count)
    {
        auto *d = new DKV_DEV_INFO;
        resetDevInfo(d);
        d->eDevKind = kind;
        copyText(d->szDevKey, address.toLatin1());
        copyText(d->szDevId, serial);
        copyText(d->szDevName, serial);
        d->iChannel = uint32_t(channel);
        d->iChannelCount = uint32_t(count);
        copyText(d->devLoginUser, "admin");
        copyText(d->devLoginPassword, "ownpw");
        if (m_client->getDevInfoManager()->addDevInfo(regKey, d) != 0) {
            delete d;
            return nullptr;
        }
        return d;
    }

    int64_t login(const DKV_DEV_INFO *d)
    {
        return DVK_Loc_Login(d->szDevKey, d->iCmdPort, "admin", "ownpw", nullptr, "", -1);
    }

    // Opens the tree row on today's date and waits for its segments.
    QList<ArchiveRecordPtr> open(LocalVideoReplayWnd &w, QStandardItem *row)
    {
        w.calendar()->setSelectedDate(QDate::currentDate());
        w.onDeviceItemClicked(w.deviceTree()->proxy()->mapFromSource(row->index()));
        waitFor([&] { return w.deviceTree()->isEnabled() && !w.timeLine()->records().empty(); }, 10000);
        QList<ArchiveRecordPtr> out;
        for (const ArchiveRecordPtr &r : w.timeLine()->records())
            out << r;
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_dir.copySkin());
        appRootDir = m_dir.path();
        QVERIFY(initLocalConfig(m_dir.path().toStdString()) >= 0);
        QLoggingCategory::setFilterRules("default.debug=false");
        qputenv("VANTORA_MOVIRA_NO_HWACCEL", "1");
        QCOMPARE(cms_db_init(m_dir.path().toUtf8().constData(), 0), 0);
        LocalConfig::instance()->setIniValue("DEFAULT_CONFIG/StorageRoots", QStringList{m_dir.filePath("storage")});
        TStoragePaths paths{};
        qstrncpy(paths.manualRecordPath, m_dir.filePath("video").toUtf8().constData(), sizeof paths.manualRecordPath);
        qstrncpy(paths.snapshotPath, m_dir.filePath("picture").toUtf8().constData(), sizeof paths.snapshotPath);
        qstrncpy(paths.backupPath, m_dir.filePath("record").toUtf8().constData(), sizeof paths.backupPath);
        QCOMPARE(LocalConfig::instance()->setStoragePaths(&paths, true), 0);
        Global::instance()->setSystemConfig(&paths);
        renderMode = 0;

        m_net = privateLoopbackNet();
        DevSimConfig c;
        c.dataDir = DevSim::builtInDataDir();
        DeviceConfig cam;
        cam.name = "Own camera";
        cam.address = m_net + "71";
        cam.port = 8091;
        cam.password = "ownpw";
        cam.serial = kCamSerial;
        cam.model = "IPC-S2";
        cam.main = {320, 180, 25, 200000, 1};
        cam.sub = {192, 108, 15, 100000, 1};
        DeviceConfig nvr = cam;
        nvr.name = "Own recorder";
        nvr.address = m_net + "72";
        nvr.port = 18555;
        nvr.recorder = true;
        nvr.channels = 4;
        nvr.serial = kNvrSerial;
        nvr.model = "NVR-S4";
        c.devices << cam << nvr;
        QString error;
        QVERIFY2(m_sim.start(c, &error), qPrintable(error));

        QCOMPARE(DVK_Init(), 0);
        QCOMPARE(MVR_Init(), 0);
        QCOMPARE(DevkoraImpl::instance()->init(), 0);
        m_client = std::make_unique<VantoraClientFunction>(&m_receiver);
        m_window = new TestMainWindow;
        localUserName = "owner";
        QCOMPARE(RecordScheduleManager::instance()->loadSchemes(), 0);

        m_cam = addRecord(DEV_KIND_LAN_IPC, m_net + "71", m_net + "71", kCamSerial, 0, 1);
        m_nvr = addRecord(DEV_KIND_LAN_NVR, m_net + "72", m_net + "72", kNvrSerial, 0, 4);
        m_ch1 = addRecord(DEV_KIND_LAN_NVR, m_net + "72", m_net + "72-CH-1", kNvrSerial, 1, 4);
        QVERIFY(m_cam && m_nvr && m_ch1);
        m_cam->iCmdPort = 8091;
        m_nvr->iCmdPort = m_ch1->iCmdPort = 18555;
        for (DKV_DEV_INFO *d : {m_cam, m_nvr, m_ch1}) {
            d->lLoginHandle = login(d);
            QVERIFY(d->lLoginHandle > 0);
            d->iOnlineState = 1;
        }

        // the device tree of both playback windows
        SimpleDevTreeModel &model = SimpleDevTreeModel::_instance();
        QStandardItem *cloud = item(DEV_TREE_NODE_CLOUD_ROOT, "Cloud");
        QStandardItem *lan = item(DEV_TREE_NODE_LOCAL_ROOT, "Local");
        QStandardItem *group = item(DEV_TREE_NODE_LAN_GROUP, "Group");
        lan->appendRow(group);
        m_camItem = item(DEV_TREE_NODE_LAN_DEVICE, kCamSerial, m_cam);
        group->appendRow(m_camItem);
        QStandardItem *nvrItem = item(DEV_TREE_NODE_LAN_DEVICE, kNvrSerial, m_nvr);
        group->appendRow(nvrItem);
        m_ch1Item = item(DEV_TREE_NODE_LAN_DEVICE, "CH1", m_ch1);
        nvrItem->appendRow(m_ch1Item);
        model.itemModel()->appendRow(cloud);
        model.itemModel()->appendRow(lan);
        model.m_localRoot = lan;
        model.m_cloudRoot = cloud;
        Global::instance()->addDevice(m_cam);
        Global::instance()->addDevice(m_nvr);
        createChannelPlayers(Global::instance()->findRecordWndDevice(QString::fromLatin1(kNvrSerial)), 4);
    }

    void cleanupTestCase()
    {
        if (RecordScheduleManager *engine = RecordScheduleManager::instance())
            for (const QString &name : engine->getSchemeNames())
                engine->stopRecordSchedule(name);
        SimpleDevTreeModel &model = SimpleDevTreeModel::_instance();
        model.m_lanGroupIndex.clear();
        model.m_localRoot = model.m_cloudRoot = nullptr;
        model.itemModel()->clear();
        for (DevTreeNodeData *n : m_nodes)
            delete n;
        for (DKV_DEV_INFO *d : {m_cam, m_nvr, m_ch1})
            if (d && d->lLoginHandle > 0)
                DVK_Loc_Logout(d->lLoginHandle);
        m_client.reset();
        QCoreApplication::sendPostedEvents(m_window);
        delete m_window;
        DevkoraImpl::instance()->uninit();
        MVR_Cleanup();
        m_sim.stop();
        SocketLogManager::instance()->stop();
        cms_db_close();
    }

    void listsAndPlaysWhatTheProgramWrote()
    {
        // a span of a few seconds that cannot cross midnight: wait for the new day if close
        const QTime now = QTime::currentTime();
        if (now > QTime(23, 59, 0))
            QTest::qWait(now.msecsTo(QTime(23, 59, 59, 999)) + 1500);
        RecordScheduleManager *engine = RecordScheduleManager::instance();

        // scheduled: a strategy of the camera on the storage folder
        engine->addScheme("Own");
        RecordScheme s;
        QCOMPARE(engine->getScheme("Own", &s), 0);
        s.iStoragePathCount = 1;
        std::memset(s.storagePath, 0, sizeof s.storagePath);
        copyText(s.storagePath[0], sizeof s.storagePath[0], m_dir.filePath("storage").toUtf8());
        s.iDevCount = 1;
        std::memset(s.devices, 0, sizeof s.devices);
        copyText(s.devices[0].szDevId, sizeof s.devices[0].szDevId, m_cam->szDevId);
        s.devices[0].iDevType = int(m_cam->eDevKind);
        engine->updateScheme(&s);
        engine->saveScheme(&s);
        QCOMPARE(engine->startRecordSchedule("Own"), 0);

        // manual: the first channel's live stream recorded into its folder in the video path
        RealPlayParam p{};
        p.iMediaPort = 554;
        p.iOne = 1;
        p.iStreamSelector = DVK_LIVE_SELECTOR(0, 0);
        p.iChannel = -1;
        const int64_t live = DVK_Loc_RealPlay(m_ch1->lLoginHandle, [](int64_t, int, char *, int, DKV_FRAME_HEADER *) { return 0; }, &p);
        QVERIFY(live > 0);
        m_ch1->streamSlots[0].iStreamHandle = live;
        const QString manualDir = buildManualRecordDir(m_ch1);
        QCOMPARE(manualDir, m_dir.filePath("video") + "/" + m_net + "72/" + QDate::currentDate().toString("yyyyMMdd")
                                + "/CH_01/");
        VideoManagement *video = m_client->getVideoManagement();
        QVERIFY(ensureDirExists(manualDir.toUtf8().constData()));
        QCOMPARE(video->startRecordToFile(m_ch1, 0, manualDir.toUtf8().constData()), 0);

        // download: five seconds of the camera's card into the record path
        const QString downloadDir = downloadFolderOf(Global::instance()->recordDir(), m_net + "71", -1);
        QCOMPARE(downloadDir, m_dir.filePath("record") + "/" + m_net + "71/CH_00/");
        QVERIFY(QDir().mkpath(downloadDir));
        // yesterday at 01:00 the card holds a recording whatever the hour now
        const QDateTime from(QDate::currentDate().addDays(-1), QTime(1, 0, 0));
        const QString downloadFile = downloadDir + QDateTime::currentDateTime().toString("yyyyMMddHHmmss") + ".mp4";
        QCOMPARE(DVK_Loc_DownloadByTime(m_cam->lLoginHandle, 0, from.toString("yyyyMMddHHmmss").toLatin1().constData(),
                                        from.addSecs(5).toString("yyyyMMddHHmmss").toLatin1().constData(),
                                        downloadFile.toUtf8().constData(), -1),
                 0);

        QTest::qWait(5000);
        // a manual recording in writing is no whole file yet
        QVERIFY(filesBelow(manualDir).isEmpty());
        QCOMPARE(QDir(manualDir).entryList({"*.mp4.part"}, QDir::Files).size(), 1);
        QCOMPARE(video->stopRecordToFile(m_ch1, 0), 0);
        DVK_Loc_StopRealPlay(live);
        m_ch1->streamSlots[0].iStreamHandle = 0;
        QCOMPARE(engine->stopRecordSchedule("Own"), 0);
        QVERIFY(waitFor([&] { return DVK_Loc_GetFileRecordTime(downloadFile.toUtf8().constData()) >= 3; }, 20000));
        DVK_Loc_StopDownload(m_cam->lLoginHandle, 0, -1);

        const QStringList scheduled = filesBelow(m_dir.filePath("storage"));
        const QStringList manual = filesBelow(manualDir);
        QVERIFY2(scheduled.size() == 1 && manual.size() == 1, qPrintable((scheduled + manual).join(',')));
        // beside them a file copied in that the reader refuses (eight tracks whose edit lists
        // expand to 22 million index entries): not listed, so never opened
        const QString crafted = downloadDir + QDate::currentDate().toString("yyyyMMdd") + "000001.mp4";
        QVERIFY(QFile::copy(QStringLiteral(VANTORA_CRAFTED_RECORDING), crafted));

        LocalVideoReplayWnd w;
        w.resize(1200, 800);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // the camera: its scheduled recording and its download, each playing in the cell
        QList<ArchiveRecordPtr> segs = open(w, m_camItem);
        QStringList paths;
        for (const ArchiveRecordPtr &r : segs)
            paths << QString::fromStdString(r->m_filePath);
        paths.sort();
        QCOMPARE(paths, (QStringList{downloadFile, scheduled.first()}));
        for (const ArchiveRecordPtr &r : segs) {
            QVERIFY2(r->m_duration >= 3000, r->m_filePath.c_str());
            QCOMPARE(QDateTime::fromMSecsSinceEpoch(r->m_startTime).date(), QDate::currentDate());
        }
        QVERIFY(waitFor([&] { auto c = w.cellPlayer(0); return c && c->m_play_status == 0 && c->currentFileTime() > 500; },
                        10000));
        // the calendar marks today for the camera
        QTRY_VERIFY_WITH_TIMEOUT(w.calendar()->recordMonth() == QDate::currentDate().toString("yyyyMM").toStdString(),
                                 5000);
        QCOMPARE(w.calendar()->recordDayFlags().at(size_t(QDate::currentDate().day() - 1)), '1');
        // the recorder's first channel: its manual recording
        segs = open(w, m_ch1Item);
        QCOMPARE(segs.size(), 1);
        QCOMPARE(QString::fromStdString(segs.first()->m_filePath), manual.first());
        QVERIFY(waitFor([&] {
            auto c = w.currentDevice();
            return c && c->m_play_status == 0 && c->currentFileTime() > 500;
        }, 10000));
        w.stopAllReplay();
        w.closeWnd();
    }
};

VANTORA_TEST_MAIN(TstLocalPlaybackOwnFiles)
#include "tst_local_playback_own_files.moc"
