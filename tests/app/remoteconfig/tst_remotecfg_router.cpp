// The dialog's answer router against devsim, with the stand-in pages recording what the
// router asks of them: another device's answers, answers for pages not open, the factory
// reset and recoveries, the network restart, the media answer, the IPC type, account
// re-reads, failed and unreadable answers, the closed dialog, and no value of one device
// on another's dialog.

#include "remotecfg_dialog_fixture.h"

#include "devkora.h"
#include "dkv_dev_info.h"
#include "network/nw_ethernet_widget.h"
#include "network/nw_meida_widget.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_store.h"
#include "smart/al_human_det_region_cross_widget.h"
#include "system/sy_account_widget.h"
#include "system/sy_system_maintain_widget.h"
#include "system/sy_time_maintain_widget.h"
#include "test_support.h"
#include "vantora_event.h"
#include "zel_wait_widge.h"

#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QStandardItemModel>
#include <QStackedWidget>

using remotecfg_test::DialogFixture;
using vantora::test::waitFor;
using Fault = ConfigStore::Fault;

namespace {


SY_SystemMaintain_Widget *maintainPage(RemoteConfigSetting *d)
{
    return qobject_cast<SY_SystemMaintain_Widget *>(d->registeredPage(PAGE_SYSTEM_MAINTAIN));
}

NW_Ethernet_Widget *ethernetPage(RemoteConfigSetting *d)
{
    return qobject_cast<NW_Ethernet_Widget *>(d->registeredPage(PAGE_ETHERNET));
}

// counts the events of one type that reach an object
class EventCounter : public QObject {
public:
    EventCounter(QObject *target, int type) : m_type(type) { target->installEventFilter(this); }
    int count = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        count += int(e->type()) == m_type;
        return false;
    }

private:
    int m_type;
};

const QByteArray kCameraKeys = "video_mask,RegionDet_V1,iot_ptz_track,p2p_function_config,audio_support";

} // namespace

class TestRemoteCfgRouter : public QObject {
    Q_OBJECT

    DialogFixture f;
    DKV_DEV_INFO *m_camera = nullptr;
    DKV_DEV_INFO *m_second = nullptr;

    RemoteConfigSetting *openCamera()
    {
        RemoteConfigSetting *d = f.openDialog(m_camera);
        if (!f.waitForPage(PAGE_NETWORK_STATUS))
            return nullptr;
        f.presenter().boxes.clear();
        return d;
    }
    bool open(const QString &page, int id)
    {
        return f.pickPage(page) && f.waitForPage(id);
    }

private slots:
    void initTestCase()
    {
        DeviceConfig first = remotecfg_test::camera("First", kCameraKeys);
        first.mac = "02:00:00:00:0a:01";
        DeviceConfig second = remotecfg_test::camera("Second", kCameraKeys, 102);
        second.mac = "02:00:00:00:0b:02";
        QString error;
        QVERIFY2(f.start({first, second}, &error), qPrintable(error));
        m_camera = f.loginDevice(0);
        m_second = f.loginDevice(1);
        QVERIFY(m_camera && m_second);
    }
    void cleanupTestCase() { f.stop(); }
    void init()
    {
        for (int i : {0, 1}) {
            f.simStore(i).clearAnswerFaults();
            f.simStore(i).clearCommandLog();
            // reboots are logged and refused, so the link stays up
            f.simStore(i).setAnswerFault(CMD_REBOOT, Fault::Status, true, -1);
        }
    }

    void devsimAnswersEachBoardKind()
    {
        for (DKV_DEV_INFO *d : {m_camera, m_second}) {
            const int from = f.answers().size();
            QVERIFY(DVK_Loc_SendCommand(d->lLoginHandle, CMD_GET_IPC_TYPE, 0, nullptr, -1) >= 0);
            QVERIFY(f.waitForAnswer(CMD_GET_IPC_TYPE, 5000, from));
            QByteArray text;
            for (const remotecfg_test::Answer &a : f.answers().mid(from))
                if (a.handle == d->lLoginHandle && (a.word & 0xFFFFFF) == CMD_GET_IPC_TYPE)
                    text = a.text;
            QVERIFY2(text.contains(d == m_camera ? "IPC_Type=\"101\"" : "IPC_Type=\"102\""), text.constData());
        }
    }

    void anotherDevicesAnswerChangesNothing()
    {
        RemoteConfigSetting *d = openCamera();
        QVERIFY(d);
        QVERIFY(open("Ethernet Setup", PAGE_ETHERNET));
        const std::string ip = RemoteCfgStore::instance()->LANConfig.IPAddress;
        auto *ethernet = ethernetPage(d);
        const QString shownIp = ethernet->ipEdit()->text();
        QWidget *shown = d->pageStack()->currentWidget();
        f.deliver(m_second, CMD_GET_LAN_CONFIG, 0, "<LANConfig MacAddress=\"02:00:00:00:0b:09\" IPAddress=\"10.9.9.9\" Gateway=\"10.9.9.1\" />");
        f.deliver(m_second, CMD_FACTORY_RESET, 0, QByteArray());
        f.deliver(m_second, CMD_GET_NETWORK_STATUS, 0, "<RESPONSE_PARAM />");
        QCOMPARE(RemoteCfgStore::instance()->LANConfig.IPAddress, ip);
        QCOMPARE(ethernet->ipEdit()->text(), shownIp);
        QCOMPARE(d->pageStack()->currentWidget(), shown);
        QVERIFY(f.presenter().boxes.isEmpty());
    }

    void answerOfAPageNotOpenUpdatesTheStoreOnly()
    {
        RemoteConfigSetting *d = openCamera();
        auto *ethernet = ethernetPage(d);
        f.deliver(m_camera, CMD_GET_LAN_CONFIG, 0, "<LANConfig MacAddress=\"02:00:00:00:0a:09\" IPAddress=\"10.1.2.3\" Gateway=\"10.1.2.1\" />");
        QCOMPARE(RemoteCfgStore::instance()->LANConfig.IPAddress, std::string("10.1.2.3"));
        QVERIFY(!ethernet->isBuilt());   // not refreshed
        QCOMPARE(d->pageStack()->currentWidget(), d->registeredPage(PAGE_NETWORK_STATUS));
        // opening it later reads again
        const int reads = f.commandCount(0, CMD_GET_LAN_CONFIG);
        QVERIFY(open("Ethernet Setup", PAGE_ETHERNET));
        QCOMPARE(f.commandCount(0, CMD_GET_LAN_CONFIG), reads + 1);
        QCOMPARE(ethernet->ipEdit()->text(), QString("127.0.0.1"));
    }

    void factoryReset_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("0") << 0 << "Factory reset succeed";
        QTest::newRow("-1") << -1 << "Factory reset failed(Failed to get the serial number)";
        QTest::newRow("-2") << -2 << "Factory reset failed";
    }
    void factoryReset()
    {
        QFETCH(int, status);
        QFETCH(QString, message);
        RemoteConfigSetting *d = openCamera();
        QVERIFY(f.pickPage("System Maintain"));
        auto *maintain = maintainPage(d);
        QVERIFY(maintain && maintain->resultLabel());   // the fixture's database is in factory mode
        f.deliver(m_camera, CMD_FACTORY_RESET, status, QByteArray());
        QCOMPARE(maintain->resultLabel()->text(), message);
        QCOMPARE(f.presenter().boxes.size(), 1);
        QCOMPARE(f.presenter().boxes[0].title, QString("Hint"));
        QCOMPARE(f.presenter().boxes[0].text, message);
        QVERIFY(f.waitForCommand(0, CMD_REBOOT));   // whatever the status
    }

    void onlyARecoveryTheMaintainPageSentReboots()
    {
        RemoteConfigSetting *d = openCamera();
        QVERIFY(f.pickPage("System Maintain"));
        auto *maintain = maintainPage(d);
        QVERIFY(maintain);
        for (int code : {int(CMD_FULL_RECOVERY), int(CMD_SIMPLE_RECOVERY), 1801})
            f.deliver(m_camera, code, 0, QByteArray());
        QTest::qWait(300);
        QCOMPARE(f.commandCount(0, CMD_REBOOT), 0);
        // sent by the page: its answer reboots, once, and shows the success
        QVERIFY(maintain->sendRecovery(CMD_SIMPLE_RECOVERY) >= 0);
        QVERIFY(f.waitForCommand(0, CMD_REBOOT));
        f.deliver(m_camera, CMD_SIMPLE_RECOVERY, 0, QByteArray());
        QTest::qWait(300);
        QCOMPARE(f.commandCount(0, CMD_REBOOT), 1);
        QCOMPARE(f.presenter().boxes.size(), 1);
        QCOMPARE(f.presenter().boxes[0].text, QString("Configuration successe"));
        f.presenter().boxes.clear();
        // refused, it still reboots, and the failure shows
        f.simStore(0).setAnswerFault(CMD_FULL_RECOVERY, Fault::Status, false, -1);
        QVERIFY(maintain->sendRecovery(CMD_FULL_RECOVERY) >= 0);
        QVERIFY(f.waitForCommand(0, CMD_REBOOT, 1));
        QCOMPARE(f.presenter().boxes.size(), 1);
        QCOMPARE(f.presenter().boxes[0].text, QString("Configuration failure"));
    }

    void lanWriteRestartsTheNetwork()
    {
        RemoteConfigSetting *d = openCamera();
        QVERIFY(open("Ethernet Setup", PAGE_ETHERNET));
        auto *ethernet = ethernetPage(d);
        ethernet->dns2Edit()->setText("127.0.0.53");   // the seed's is empty
        ethernet->onSaveBtnClicked();
        // the answer (325) starts the restart: the waiting page, then 1027's answer brings the page back
        QVERIFY(f.waitForCommand(0, CMD_SET_LAN_CONFIG));
        QVERIFY(f.waitForCommand(0, CMD_RESTART_NETWORK));
        QVERIFY(f.waitForPage(ethernet));
        QCOMPARE(d->waitPage()->waitText(), QString("Restarting the network, please wait..."));
        QVERIFY(f.presenter().boxes.isEmpty());   // the restart is the success
    }

    void refusedLanWriteRestartsNothing()
    {
        RemoteConfigSetting *d = openCamera();
        QVERIFY(open("Ethernet Setup", PAGE_ETHERNET));
        auto *ethernet = ethernetPage(d);
        f.simStore(0).setAnswerFault(CMD_SET_LAN_CONFIG, Fault::Status, false, -1);
        ethernet->dns2Edit()->setText("127.0.0.53");
        ethernet->onSaveBtnClicked();
        QVERIFY(waitFor([&] { return !f.presenter().boxes.isEmpty(); }));
        QCOMPARE(f.presenter().boxes[0].title, QString("Error"));
        QCOMPARE(f.presenter().boxes[0].text, QString("Configuration failure"));
        QTest::qWait(300);
        QCOMPARE(f.commandCount(0, CMD_SET_LAN_CONFIG), 1);
        QCOMPARE(f.commandCount(0, CMD_RESTART_NETWORK), 0);
        QCOMPARE(d->pageStack()->currentWidget(), ethernet);
    }

    void writeAnswersTheTableRoutesNowhereSettleTheirPage()
    {
        RemoteConfigSetting *d = openCamera();
        QVERIFY(f.pickPage("Regular Maintain"));
        QVERIFY(f.waitForAnswer(CMD_GET_MAINTAIN_CONFIG));
        auto *page = qobject_cast<SY_TimeMaintain_Widget *>(d->registeredPage(PAGE_REGULAR_MAINTAIN));
        QVERIFY(page && page->controlsBuilt());
        f.presenter().boxes.clear();
        page->onSaveBtnClicked();
        QCOMPARE(page->pendingWriteCount(), 1);
        QVERIFY(waitFor([&] { return page->pendingWriteCount() == 0; }));
        QCOMPARE(f.presenter().boxes.size(), 1);
        QCOMPARE(f.presenter().boxes[0].text, QString("Configuration successe"));
    }

    void cloudHostPasswordOnlyAfterATakenWrite()
    {
        RemoteConfigSetting *d = openCamera();
        QVERIFY(open("Cloudhost Config", PAGE_CLOUD_HOST));
        auto *host = qobject_cast<NW_Ptz_Widget *>(d->registeredPage(PAGE_CLOUD_HOST));
        QVERIFY(host);
        f.deliver(m_camera, CMD_GET_P2P_CONFIG, 0,
                  "<P2PConfig Enable=\"1\" ID=\"X1\" Passwd=\"s3cret\" Status=\"0\" SyncTime=\"1\" />");
        QCOMPARE(host->passwordEdit()->text(), QString("s3cret"));
        host->passwordEdit()->setText("N3wpass99");
        const int restarts = f.commandCount(0, CMD_RESTART_NETWORK);
        f.deliver(m_camera, CMD_SET_P2P_CONFIG, -1, QByteArray());
        QCOMPARE(RemoteCfgStore::instance()->P2PConfig.Passwd, std::string("s3cret"));
        f.deliver(m_camera, CMD_SET_P2P_CONFIG, 0, QByteArray());
        QCOMPARE(RemoteCfgStore::instance()->P2PConfig.Passwd, std::string("N3wpass99"));
        QVERIFY(f.waitForCommand(0, CMD_RESTART_NETWORK, restarts));
    }

    void mediaAnswerShowsThePrivacyMaskAndPostsOneRefresh()
    {
        RemoteConfigSetting *d = openCamera();
        RemoteCfg_Widget *mask = d->registeredPage(PAGE_PRIVACY_MASK);
        QVERIFY(mask);
        EventCounter refreshes(mask, EVT_PRIVACY_MASK_REFRESH);
        QVERIFY(open("Privacy Mask", PAGE_PRIVACY_MASK));
        QVERIFY(waitFor([&] { return refreshes.count > 0; }));
        QTest::qWait(200);
        QCOMPARE(refreshes.count, 1);
        auto *page = qobject_cast<MD_PrivacyHide_Widget *>(mask);
        QVERIFY(page);
        QVERIFY(page->isPreviewing());
        QCOMPARE(d->mediaRecord().MainStream.Resolution, std::string("640x360"));
        QCOMPARE(page->mediaCopy().Area1Width, 64);
    }

    void ipcTypeReachesEveryPage()
    {
        RemoteConfigSetting *d = openCamera();
        f.deliver(m_camera, CMD_GET_IPC_TYPE, 0, "<RESPONSE_PARAM IPC_Type=\"102\" DevMType=\"3\" />");
        const int ipc = RemoteCfgStore::instance()->IpcType.IPC_Type;
        const int devM = RemoteCfgStore::instance()->IpcType.DevMType;
        auto *capture = qobject_cast<MD_VideoCollect_Widget *>(d->registeredPage(PAGE_VIDEO_CAPTURE));
        QVERIFY(capture);
        QCOMPARE(capture->ipcType(), ipc);
        auto *encode = qobject_cast<MD_VideoCode_Widget *>(d->registeredPage(PAGE_VIDEO_ENCODE));
        QVERIFY(encode);
        QCOMPARE(encode->ipcType(), ipc);
        auto *region = qobject_cast<AL_HumanDetRegionCross_Widget *>(d->registeredPage(PAGE_HUMANOID_REGION_CROSS));
        QVERIFY(region);
        QCOMPARE(region->devMType(), devM);
        QCOMPARE(qobject_cast<NW_NetWorkStatus_Widget *>(d->registeredPage(PAGE_NETWORK_STATUS))->devMType(), devM);
    }

    void accountWriteReadsTheAccountsAgain()
    {
        RemoteConfigSetting *d = f.openDialog(m_camera, 1);
        QVERIFY(f.waitForPage(PAGE_NETWORK_STATUS));
        QVERIFY(open("Account manage ", PAGE_ACCOUNT));
        auto *accounts = qobject_cast<SY_Account_Widget *>(d->registeredPage(PAGE_ACCOUNT));
        QVERIFY(accounts);
        QVERIFY(accounts->tableModel()->rowCount() > 0);   // read as 206, not as 203
        const int reads = f.commandCount(0, CMD_GET_USER_CONFIG);
        f.deliver(m_camera, CMD_SET_USER_CONFIG, 0, QByteArray());
        QVERIFY(f.waitForCommand(0, CMD_GET_USER_CONFIG, reads));
        QCOMPARE(f.simStore(0).commandLog().last().channel, 1);
    }

    void unreadableAnswersKeepTheLastValues_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("status");
        QTest::newRow("malformed") << int(Fault::Malformed) << 0;
        QTest::newRow("cut") << int(Fault::Cut) << 0;
        QTest::newRow("refused") << int(Fault::Status) << -1;
    }
    void unreadableAnswersKeepTheLastValues()
    {
        QFETCH(int, fault);
        QFETCH(int, status);
        RemoteConfigSetting *d = openCamera();
        QVERIFY(open("Ethernet Setup", PAGE_ETHERNET));
        auto *ethernet = ethernetPage(d);
        QCOMPARE(ethernet->macEdit()->text(), QString("02:00:00:00:0a:01"));
        const std::string mac = RemoteCfgStore::instance()->LANConfig.MacAddress;
        QVERIFY(open("Time Setup", PAGE_TIME_SETUP));
        f.presenter().boxes.clear();
        f.simStore(0).setAnswerFault(CMD_GET_LAN_CONFIG, Fault(fault), false, status);
        QVERIFY(f.pickPage("Ethernet Setup"));
        QVERIFY(f.waitForAnswer(CMD_GET_LAN_CONFIG));
        QCOMPARE(f.presenter().boxes.size(), 1);
        QCOMPARE(f.presenter().boxes[0].title, QString("Error"));
        QCOMPARE(f.presenter().boxes[0].text, QString("The device's answer could not be read"));
        QCOMPARE(d->pageStack()->currentWidget(), d->waitPage());
        QCOMPARE(ethernet->macEdit()->text(), QString("02:00:00:00:0a:01"));
        QCOMPARE(RemoteCfgStore::instance()->LANConfig.MacAddress, mac);
    }

    void negativeAlarmAnswerStops()
    {
        RemoteConfigSetting *d = openCamera();
        f.simStore(0).setAnswerFault(CMD_GET_ALARM_CONFIG, Fault::Body, false, 0, "<RecordConfig />");
        QVERIFY(f.pickPage("Motion Alarm"));
        QVERIFY(f.waitForAnswer(CMD_GET_ALARM_CONFIG));
        auto *motion = qobject_cast<AL_MoveDetect_Widget *>(d->registeredPage(PAGE_MOTION_ALARM));
        QVERIFY(motion);
        QVERIFY(!motion->isBuilt());   // not refreshed: no form, no preview
        QVERIFY(!motion->isPreviewing());
        QCOMPARE(d->pageStack()->currentWidget(), d->waitPage());
    }

    void closedDialogOnlyFillsTheStore()
    {
        RemoteConfigSetting *d = openCamera();
        QVERIFY(open("Video Capture", PAGE_VIDEO_CAPTURE));
        auto *capture = qobject_cast<MD_VideoCollect_Widget *>(d->registeredPage(PAGE_VIDEO_CAPTURE));
        QVERIFY(capture);
        const int brightness = capture->controls().brightness->value();
        QVERIFY(f.pickPage("Account manage "));
        QVERIFY(f.waitForPage(PAGE_ACCOUNT));
        const int writes = f.commandCount(0, CMD_SET_MAINTAIN_CONFIG);
        QVERIFY(f.pickPage("System Maintain"));
        auto *maintain = maintainPage(d);
        QVERIFY(maintain && maintain->resultLabel());
        const QString result = maintain->resultLabel()->text();
        // a write waiting for its answer ends with the dialog, without a box
        auto *regular = qobject_cast<SY_TimeMaintain_Widget *>(d->registeredPage(PAGE_REGULAR_MAINTAIN));
        QVERIFY(regular);
        regular->onRefreshUI("<MaintainConfig Enable=\"0\" Day=\"1\" Time=\"01:00:00\" />", CMD_GET_MAINTAIN_CONFIG);
        f.simStore(0).setAnswerFault(CMD_SET_MAINTAIN_CONFIG, Fault::Silent);
        regular->onSaveBtnClicked();
        // it reached devsim before its log is cleared below
        QVERIFY(f.waitForCommand(0, CMD_SET_MAINTAIN_CONFIG, writes));
        QCOMPARE(regular->pendingWriteCount(), 1);
        d->onCloseBtnClick();
        QVERIFY(d->isClosed());
        f.presenter().boxes.clear();
        f.simStore(0).clearCommandLog();
        QWidget *shown = d->pageStack()->currentWidget();

        QByteArray video = f.simStore(0).document(CMD_GET_VIDEO_CONFIG, -1);
        video.replace(QByteArray("Brightness=\"") + QByteArray::number(brightness), "Brightness=\"9");
        f.deliver(m_camera, CMD_GET_VIDEO_CONFIG, 0, video);
        f.deliver(m_camera, CMD_FACTORY_RESET, 0, QByteArray());
        f.deliver(m_camera, CMD_SET_USER_CONFIG, 0, QByteArray());
        f.deliver(m_camera, CMD_SET_MAINTAIN_CONFIG, -1, QByteArray());
        f.deliver(m_camera, CMD_GET_LAN_CONFIG, 0, "<LANConfig MacAddress=\"02:00:00:00:0a:07\" IPAddress=\"10.7.7.7\" Gateway=\"10.7.7.1\" />");
        QTest::qWait(400);
        QCOMPARE(RemoteCfgStore::instance()->LANConfig.IPAddress, std::string("10.7.7.7"));
        QCOMPARE(RemoteCfgStore::instance()->Capture.Brightness, 9);   // the store took it, the page did not
        QCOMPARE(capture->controls().brightness->value(), brightness);
        QVERIFY(!capture->isPreviewing());
        QCOMPARE(maintain->resultLabel()->text(), result);
        QVERIFY(f.presenter().boxes.isEmpty());
        QVERIFY(f.simStore(0).commandLog().isEmpty());
        QCOMPARE(d->pageStack()->currentWidget(), shown);
        QCOMPARE(regular->pendingWriteCount(), 0);
    }

    void noValueOfOneDeviceOnAnother()
    {
        const QStringList pages = {"Network Status", "Ethernet Setup", "Cloudhost Config", "MediaStream Setup",
                                   "Time Setup", "Video Capture", "Privacy Mask", "Audio Capture"};
        RemoteConfigSetting *first = openCamera();
        for (const QString &p : pages.mid(1)) {
            QVERIFY2(f.pickPage(p), qPrintable(p));
            QVERIFY2(f.waitForPage(first->currentPage()), qPrintable(p));
        }
        auto *firstStatus = qobject_cast<NW_NetWorkStatus_Widget *>(first->registeredPage(PAGE_NETWORK_STATUS));
        QVERIFY(firstStatus && firstStatus->isBuilt());
        QCOMPARE(firstStatus->wiredValue(0)->text(), QString("02:00:00:00:0a:01"));
        QCOMPARE(ethernetPage(first)->macEdit()->text(), QString("02:00:00:00:0a:01"));

        // the second camera's answers cannot be read: nothing may stand in for them
        for (int code : std::initializer_list<int>{CMD_GET_NETWORK_STATUS, CMD_GET_LAN_CONFIG, CMD_GET_P2P_CONFIG, CMD_GET_MEDIA_STREAM_CONFIG,
                         CMD_GET_TIME_CONFIG, CMD_GET_VIDEO_CONFIG, CMD_MEDIA_CONFIG_BASE})
            f.simStore(1).setAnswerFault(code, Fault::Malformed, true);
        const int answered = f.answers().size();
        RemoteConfigSetting *second = f.openDialog(m_second);
        QVERIFY(f.waitForAnswer(CMD_GET_NETWORK_STATUS, 5000, answered));
        for (const QString &p : pages.mid(1)) {
            const int before = f.answers().size();
            QVERIFY2(f.pickPage(p), qPrintable(p));
            QVERIFY2(waitFor([&] { return f.answers().size() > before; }), qPrintable(p));
        }
        QTest::qWait(200);
        // neither the wired nor the status page was filled on the second dialog
        QVERIFY(!ethernetPage(second)->isBuilt());
        QVERIFY(!qobject_cast<NW_NetWorkStatus_Widget *>(second->registeredPage(PAGE_NETWORK_STATUS))->isBuilt());
        RemoteCfgStore *store = RemoteCfgStore::instance();
        QVERIFY(store->LANConfig.MacAddress.empty());
        QVERIFY(store->LANConfig.IPAddress.empty());
        auto *media = qobject_cast<NW_Meida_Widget *>(second->registeredPage(PAGE_MEDIA_STREAM));
        QVERIFY(media && !media->isBuilt());
        QVERIFY(store->StreamAccess.VideoPort.empty());
        QVERIFY(second->mediaRecord().MainStream.Resolution.empty());
    }
};

VANTORA_TEST_MAIN(TestRemoteCfgRouter)
#include "tst_remotecfg_router.moc"
