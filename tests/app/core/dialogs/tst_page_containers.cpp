#include "test_support.h"

#include "app_globals.h"
#include "batch_operation_dlg.h"
#include "c_device_management.h"
#include "c_device_video_playback.h"
#include "c_local_video_playback.h"
#include "device_manage_widget.h"
#include "device_kind.h"
#include "dkv_dev_info.h"
#include "global.h"
#include "local_config.h"
#include "local_video_replay_wnd.h"
#include "record_wnd.h"
#include "simple_dev_tree_model.h"
#include "socket_log_manager.h"
#include "t_dev_response_info.h"
#include "video_widget.h"

#include <QSignalSpy>
#include <QStandardItemModel>

#include <cstring>

namespace {
PlayerDevicePtr makePlayer(const QString &id, int kind)
{
    auto p = PlayerDevice::create();
    p->m_dev_id = id;
    p->m_kind = kind;
    return p;
}
} // namespace

class TestPageContainers : public QObject
{
    Q_OBJECT
    vantora::test::TempProgramDir m_dir;

private slots:
    void initTestCase()
    {
        appRootDir = m_dir.path();
        initLocalConfig(m_dir.path().toStdString());
        qRegisterMetaType<PlayerDevicePtr>("PlayerDevicePtr");
    }
    void cleanup()
    {
        Global::instance()->removeAllDevices(true);
        Global::instance()->removeAllDevices(false);
    }

    void forwardersSafeWithoutWindow()
    {
        CDeviceVideoPlayback device;
        device.closeReplayWnd();
        QVERIFY(!device.window());
        QVERIFY(!device.isDownloading());
        device.stopAllReplay();
        device.closeReplayWnd();
        device.endDownload();
        device.sortDeviceTree(true);
        device.updateOverlayPositions();
        device.enableDigitalZoom();
        device.disableDigitalZoom();
        device.updateDownloadPanel(PlayerDevicePtr());
        DKV_DEV_INFO rec;
        QCOMPARE(device.refreshDevice(&rec), -1);
        device.onDataPlanChanged(&rec);
        device.updateDeviceFeatures(&rec);

        CLocalVideoPlayback local;
        local.closeReplayWnd();
        local.stopAllReplay();
        local.updateOverlayPositions();
        local.enableDigitalZoom();
        QCOMPARE(local.refreshDevice(&rec), -1);

        CDeviceManagement manage;
        QCOMPARE(manage.updateDeviceStatus(nullptr), 0);
        QCOMPARE(manage.onDeviceTypeResponse(nullptr), 0);
        manage.removeDeviceRows(nullptr, 3);
        TDevResponseInfo ev;
        manage.onBatchDeviceStateChanged(&ev);   // no batch dialog open
    }

    void closeStopsAndForgets()
    {
        CDeviceVideoPlayback page;
        RecordWnd *wnd = page.window();
        QVERIFY(wnd);
        wnd->m_downloadTask = makePlayer("123", 2);
        wnd->m_downloadProgressText = "downloading";
        QVERIFY(page.isDownloading());
        page.endDownload();
        QVERIFY(wnd->m_downloadProgressText.isEmpty());
        QVERIFY(!wnd->m_downloadTask);
        page.stopAllReplay();
        QCOMPARE(wnd->stopAllCount(), 1);
        QCOMPARE(wnd->releaseWokenCount(), 1);
        page.closeReplayWnd();
        QVERIFY(!page.window());
        QVERIFY(!page.isDownloading());
    }

    void refreshDeviceCopiesState()
    {
        CDeviceVideoPlayback page;
        QSignalSpy redraw(Global::instance().get(), &Global::signalRecordWndDevStatusChange);
        auto cloud = makePlayer("5551", 2);
        Global::instance()->addRecordWndDevice(cloud, true);

        DKV_DEV_INFO rec;
        std::strcpy(rec.szDevId, "5551");
        rec.eDevKind = 2;
        rec.streamSlots[1].bScheduleRecording = 1;
        rec.streamSlots[0].bPlaying = 1;
        rec.iSleepState = 1;
        rec.isBindVersion = 1;
        rec.iOnlineState = 2;
        rec.isCorrectPassword = 1;
        QCOMPARE(page.refreshDevice(&rec), 0);
        QVERIFY(cloud->recording && cloud->liveViewing && cloud->dormant);
        QCOMPARE(cloud->boundVersion, uint8_t(1));
        QVERIFY(!cloud->m_password_ok);   // online state 2
        QCOMPARE(redraw.count(), 1);

        // a LAN player never has its password flag touched
        auto lan = makePlayer("NVR9", 1);
        lan->m_password_ok = false;
        Global::instance()->addRecordWndDevice(lan, false);
        DKV_DEV_INFO lanRec;
        std::strcpy(lanRec.szDevId, "NVR9");
        lanRec.eDevKind = 1;
        QCOMPARE(page.refreshDevice(&lanRec), 0);
        QVERIFY(!lan->m_password_ok);

        // a channel whose parent is there but the channel is not: -1, nothing changes
        lanRec.iChannel = 3;
        lanRec.streamSlots[0].bPlaying = 1;
        QCOMPARE(page.refreshDevice(&lanRec), -1);
        QVERIFY(!lan->liveViewing);
        QCOMPARE(redraw.count(), 2);
        auto ch3 = makePlayer(makeChannelKey("NVR9", 2), 1);
        lan->addChannelDevice(ch3);
        QCOMPARE(page.refreshDevice(&lanRec), 0);
        QVERIFY(ch3->liveViewing);
        QVERIFY(!lan->liveViewing);
    }

    // After the cloud list changed the page applies the cloud sort to its window's tree:
    // rows go back in reverse sorted order (here rows without records, by text).
    void pageSortsTheCloudGroupsOfItsTree()
    {
        CDeviceVideoPlayback page;
        SimpleDevTreeModel &model = SimpleDevTreeModel::_instance();
        auto *group = new QStandardItem("sort-test-group");
        model.itemModel()->appendRow(group);
        model.m_cloudGroupIndex.insert("sort-test-group", group);
        group->appendRow(new QStandardItem("a"));
        group->appendRow(new QStandardItem("c"));
        group->appendRow(new QStandardItem("b"));
        page.sortDeviceTree(true);
        QStringList order;
        for (int r = 0; r < group->rowCount(); ++r)
            order << group->child(r)->text();
        model.m_cloudGroupIndex.remove("sort-test-group");
        model.itemModel()->removeRow(group->row());
        QCOMPARE(order, (QStringList{"c", "b", "a"}));
    }

    void dataPlanStopsPlaybackOnce()
    {
        renderMode = 0;
        CDeviceVideoPlayback page;
        auto player = makePlayer("777", 2);
        player->m_is_owner = 1;   // an owned cloud camera may play back: no permission box
        VideoWidget cell;
        cell.setStopped(false);   // streaming
        player->m_gl_cell = &cell;
        player->boundToCell = true;
        player->m_cell_index = 0;   // bound to the first cell
        Global::instance()->addRecordWndDevice(player, true);
        DKV_DEV_INFO rec;
        std::strcpy(rec.szDevKey, "777");
        // find a blocked data plan: the first remind/comboType pair that blocks
        int remind = -1, combo = -1;
        for (int r = 0; r < 4 && remind < 0; ++r)
            for (int c = 0; c < 4 && remind < 0; ++c)
                if (isDataPlanBlocked(r, c)) { remind = r; combo = c; }
        QVERIFY(remind >= 0);
        rec.remind = remind;
        rec.comboType = combo;
        page.onDataPlanChanged(&rec);
        QCOMPARE(page.window()->offlineCount(), 1);
        QVERIFY(!cell.isPlaying());
        QCOMPARE(player->remind, remind);
        page.onDataPlanChanged(&rec);   // the cell stopped already: nothing more
        QCOMPARE(page.window()->offlineCount(), 1);

        rec.remind = 0;
        rec.comboType = 0;
        if (!isDataPlanBlocked(0, 0)) {
            page.onDataPlanChanged(&rec);
            QCOMPARE(page.window()->openCount(), 1);
            QVERIFY(cell.isPlaying());
        }
    }

    void featuresReachChannelsOfMultiLensCamera()
    {
        CDeviceVideoPlayback page;
        auto cam = makePlayer("888", 2);
        cam->m_feature = 0x1;
        auto ch0 = makePlayer(makeChannelKey("888", 0), 2);
        cam->addChannelDevice(ch0);
        Global::instance()->addRecordWndDevice(cam, true);
        DKV_DEV_INFO rec;
        std::strcpy(rec.szDevKey, "888");
        rec.eDevKind = 2;
        rec.feature = 0x1 | 0x8;
        rec.lastHeartTime = 1234;
        page.updateDeviceFeatures(&rec);
        QCOMPARE(cam->m_feature, uint64_t(0x9));
        QCOMPARE(ch0->m_feature, uint64_t(0x9));
        QCOMPARE(ch0->lastHeartTime, uint64_t(1234));
    }

    void localRefreshCopiesOnlyStreams()
    {
        CLocalVideoPlayback page;
        QSignalSpy redraw(Global::instance().get(), &Global::signalLocalReplayDevStatusChange);
        auto p = makePlayer("192.168.0.9", 0);
        Global::instance()->addLocalReplayDevice(p, false);
        DKV_DEV_INFO rec;
        std::strcpy(rec.szDevId, "192.168.0.9");
        rec.streamSlots[0].bManualRecording = 1;
        rec.iSleepState = 1;
        QCOMPARE(page.refreshDevice(&rec), 0);
        QVERIFY(p->recording);
        QVERIFY(!p->dormant);
        QCOMPARE(redraw.count(), 1);
    }

    void batchDialogGetsDeviceEvents()
    {
        CDeviceManagement manage;
        auto *dlg = new BatchOperationDlg(manage.page());
        manage.page()->batchOperationDlg = dlg;
        // the events of a device the registry does not know change nothing
        DKV_DEV_INFO rec;
        copyText(rec.szDevKey, "127.0.0.11");
        rec.lLoginHandle = 11;
        QCOMPARE(dlg->addDeviceRow(&rec), 0);
        TDevResponseInfo offline;
        offline.loginHandle = 11;
        offline.code = 2;
        manage.onBatchDeviceStateChanged(&offline);
        QCOMPARE(dlg->deviceModel()->rowCount(), 1);
        manage.resize(640, 480);
        manage.updateLayout();
        QCOMPARE(manage.page()->geometry(), QRect(0, 0, 640, 480));
    }

    // the playback windows start the log thread; the application waits for it at exit
    void cleanupTestCase() { SocketLogManager::instance()->stop(); }
};

VANTORA_TEST_MAIN(TestPageContainers)
#include "tst_page_containers.moc"
