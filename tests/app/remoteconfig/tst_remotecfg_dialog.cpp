// The configuration dialog's frame and page tree: the trees the device kinds and
// capabilities give, the commands of the set-up, tree clicks, titles, sizes, keys,
// dragging, the data-plan watch, capability updates and the light page made anew.

#include "remotecfg_dialog_fixture.h"

#include "dkv_dev_info.h"
#include "push_button.h"
#include "prompt_waiting_dlg.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_sender.h"
#include "remote_cfg_store.h"
#include "stavel.h"
#include "test_support.h"
#include "zel_wait_widge.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QScreen>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QStandardItemModel>
#include <QTreeView>

using remotecfg_test::DialogFixture;
using vantora::test::waitFor;

namespace {

// "Group: page, page" per top-level row
QStringList treeOf(RemoteConfigSetting *d)
{
    QStringList rows;
    QStandardItemModel *m = d->treeModel();
    for (int i = 0; i < m->rowCount(); ++i) {
        QStringList pages;
        for (int j = 0; j < m->item(i)->rowCount(); ++j)
            pages << m->item(i)->child(j)->text();
        rows << m->item(i)->text() + ": " + pages.join(", ");
    }
    return rows;
}

const char *const kSystem = "System Setup: Account manage , Time Setup, Devices Language, Log Setup, System Maintain, "
                            "Regular Maintain, Device Info";

} // namespace

class TestRemoteCfgDialog : public QObject {
    Q_OBJECT

    DialogFixture f;
    DKV_DEV_INFO *m_camera = nullptr;

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(f.start({remotecfg_test::camera("Plain", "")}, &error), qPrintable(error));
        m_camera = f.loginDevice(0);
        QVERIFY(m_camera);
    }
    void cleanupTestCase() { f.stop(); }
    void init()
    {
        f.setFactoryMode(true);
        f.simStore(0).clearCommandLog();
    }

    void trees_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("keys");
        QTest::addColumn<bool>("factory");
        QTest::addColumn<QStringList>("tree");
        const QString media = "Media Setup: Video Capture, Time and Title, Video Encode, Media Info";
        QTest::newRow("LAN camera without optional keys")
            << 0 << QByteArray() << true
            << QStringList{"Network Setup: Network Status, Ethernet Setup, MediaStream Setup", media,
                           "Smart Analyze: Motion Alarm", kSystem};
        QTest::newRow("cloud camera")
            << 2 << QByteArray("p2p_function_config,audio_support,HWCFG_INFO_IPC") << true
            << QStringList{"Network Setup: Network Status, Ethernet Setup",
                           "Media Setup: Video Capture, Time and Title, Video Encode, Audio Capture, Media Info",
                           "Smart Analyze: Motion Alarm",
                           "System Setup: Account manage , Time Setup, System Maintain, Regular Maintain, Device Info"};
        QTest::newRow("humanoid alarm instead of motion")
            << 0 << QByteArray("iot_humanoid_alarm") << true
            << QStringList{"Network Setup: Network Status, Ethernet Setup, MediaStream Setup", media,
                           "Smart Analyze: Humanoid detection", kSystem};
        QTest::newRow("hardware keys, factory bits clear")
            << 0 << QByteArray("HWCFG_INFO_IPC,gpio_input") << false
            << QStringList{"Network Setup: Network Status, Ethernet Setup, MediaStream Setup", media,
                           "Smart Analyze: IO Input Alarm, Motion Alarm", kSystem};
        QTest::newRow("hardware keys, factory bits set, no log")
            << 0 << QByteArray("HWCFG_INFO_IOT,no_log") << true
            << QStringList{"Network Setup: Network Status, Ethernet Setup, MediaStream Setup", media,
                           "Smart Analyze: Motion Alarm",
                           "System Setup: Account manage , Time Setup, Devices Language, System Maintain, "
                           "Regular Maintain, Device Info",
                           "Hardware setup: Audio board input"};
        QTest::newRow("every optional page")
            << 0
            << QByteArray("p2p_function_config,SUPPORT_GB28181,gpio_input,RegionDetection,FaceAnalysis,"
                          "VehicleAnalysis,HumanFormDet_V1,iot_humanoid_alarm,VehicleCrossDet,PoultryRegionDet,"
                          "LivestockCrossDet,picture_capture,audio_support,LightBoard_SinglePWM_IPC,video_mask")
            << false
            << QStringList{"Network Setup: Network Status, Ethernet Setup, Cloudhost Config, MediaStream Setup, "
                           "GB28181 Setup",
                           "Media Setup: Video Capture, Time and Title, Video Encode, Picture Capture, Audio Capture, "
                           "Audio Encode, Light setting, Privacy Mask, Media Info",
                           "Smart Analyze: IO Input Alarm, Humanoid detection, Face recognition, "
                           "License Plate Recognition, Humanoid detection, Humanoid detection, "
                           "Vehicle shape detection, Poultry detection, Livestock detection",
                           kSystem};
    }
    void trees()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, keys);
        QFETCH(bool, factory);
        QFETCH(QStringList, tree);
        f.setFactoryMode(factory);
        DKV_DEV_INFO *d = f.addRecord(uint32_t(kind), keys, kind == 2 ? "CLOUDTREE1" : "");
        QVERIFY(d);
        RemoteConfigSetting *dialog = f.openDialog(d);
        QCOMPARE(treeOf(dialog), tree);
        QCOMPARE(dialog->isHardwareGroupAllowed(), factory);
        // items with one text are told apart by their entries
        QSet<RemoteCfg_Widget *> pages;
        QStandardItemModel *m = dialog->treeModel();
        for (int i = 0; i < m->rowCount(); ++i)
            for (int j = 0; j < m->item(i)->rowCount(); ++j) {
                auto *e = reinterpret_cast<TPageEntry *>(
                    m->item(i)->child(j)->data(RemoteConfigSetting::kPageEntryRole).value<quint64>());
                QVERIFY(e && e->page == dialog->registeredPage(e->pageId));
                pages << e->page;
            }
        // the audio board's page is registered for LAN devices, shown only in its group
        const bool boardHidden = dialog->registeredPage(PAGE_AUDIO_BOARD_INPUT)
                                 && !dialog->treeItem("Hardware setup", QString());
        QCOMPARE(pages.size() + (boardHidden ? 1 : 0), dialog->registeredPageIds().size());
    }

    void cloudDeviceNeverGetsTheAudioBoard()
    {
        // its reads and writes go over the LAN only: on a cloud device it would never answer
        DKV_DEV_INFO *d = f.addRecord(2, "HWCFG_INFO_IPC,HWCFG_INFO_IOT", "CLOUDHW1");
        RemoteConfigSetting *dialog = f.openDialog(d);
        QVERIFY(dialog->isHardwareGroupAllowed());
        QVERIFY(!dialog->registeredPage(PAGE_AUDIO_BOARD_INPUT));
        QVERIFY(!dialog->treeItem("Hardware setup", QString()));
    }

    void databaseFailureAllowsNoHardwareGroup()
    {
        DKV_DEV_INFO *d = f.addRecord(0, "HWCFG_INFO_IPC");
        const std::string path = cms_db_path();
        cms_db_close();   // the read returns non-zero
        RemoteConfigSetting *dialog = f.openDialog(d);
        QVERIFY(!dialog->isHardwareGroupAllowed());
        QVERIFY(!dialog->treeItem("Hardware setup", QString()));
        QCOMPARE(cms_db_init(path.c_str(), 0), 0);
    }

    void setUpReadsAndShowsTheNetworkStatus()
    {
        f.simStore(0).clearCommandLog();
        RemoteConfigSetting *dialog = f.openDialog(m_camera);
        // 315 is read whether or not the page is offered (this camera has no cloud host)
        QVERIFY(!dialog->registeredPage(PAGE_CLOUD_HOST));
        QVERIFY(f.waitForCommand(0, CMD_GET_P2P_CONFIG));
        QVERIFY(f.waitForCommand(0, CMD_GET_IPC_TYPE));
        QVERIFY(f.waitForCommand(0, CMD_GET_NETWORK_STATUS));
        QCOMPARE(dialog->currentPage(), dialog->registeredPage(PAGE_NETWORK_STATUS));
        QVERIFY(f.waitForPage(PAGE_NETWORK_STATUS));
        auto *status = qobject_cast<NW_NetWorkStatus_Widget *>(dialog->registeredPage(PAGE_NETWORK_STATUS));
        QVERIFY(status);
        QCOMPARE(status->wiredValue(2)->text(), QString("127.0.0.1"));
        QVERIFY(waitFor([&] { return status->devMType() == RemoteCfgStore::instance()->IpcType.DevMType; }));
    }

    void clicks()
    {
        RemoteConfigSetting *dialog = f.openDialog(m_camera);
        QVERIFY(f.waitForPage(PAGE_NETWORK_STATUS));
        RemoteCfg_Widget *status = dialog->registeredPage(PAGE_NETWORK_STATUS);
        const int asked = f.commandCount(0, CMD_GET_NETWORK_STATUS);
        // a group, and the page that is open, do nothing
        dialog->onTreeViewTreeClicked(dialog->treeItem("Network Setup", QString())->index());
        dialog->onTreeViewTreeClicked(dialog->treeItem("Network Setup", "Network Status")->index());
        QCOMPARE(dialog->currentPage(), status);
        QTest::qWait(200);
        QCOMPARE(f.commandCount(0, CMD_GET_NETWORK_STATUS), asked);
        QCOMPARE(dialog->pageStack()->currentWidget(), status);

        // "System Maintain" shows at once
        QVERIFY(f.pickPage("System Maintain"));
        QCOMPARE(dialog->pageStack()->currentWidget(), dialog->registeredPage(PAGE_SYSTEM_MAINTAIN));

        // another page: the waiting page until its answer comes
        const int reads = f.commandCount(0, CMD_GET_LAN_CONFIG);
        QVERIFY(f.pickPage("Ethernet Setup"));
        QCOMPARE(dialog->pageStack()->currentWidget(), dialog->waitPage());
        QCOMPARE(dialog->waitPage()->waitText(), QString("Get System Config Information..."));
        auto *ethernet = qobject_cast<NW_Ethernet_Widget *>(dialog->registeredPage(PAGE_ETHERNET));
        QVERIFY(ethernet);
        QVERIFY(ethernet->hasCapability());   // given before its read
        QCOMPARE(ethernet->channel, -1);
        QVERIFY(f.waitForCommand(0, CMD_GET_LAN_CONFIG, reads));
        QVERIFY(f.waitForPage(ethernet));

        // leaving a page with a preview stops it
        QVERIFY(f.pickPage("Video Capture"));
        QVERIFY(f.waitForPage(PAGE_VIDEO_CAPTURE));
        auto *capture = qobject_cast<MD_VideoCollect_Widget *>(dialog->registeredPage(PAGE_VIDEO_CAPTURE));
        QVERIFY(capture);
        QVERIFY(capture->isPreviewing());
        QVERIFY(f.pickPage("Time and Title"));
        QVERIFY(!capture->isPreviewing());
    }

    void titles_data()
    {
        QTest::addColumn<int>("channel");
        QTest::addColumn<QString>("title");
        QTest::newRow("-1") << -1 << "Remote Config";
        QTest::newRow("0") << 0 << "Remote Config [Gun-Channel]";
        QTest::newRow("1") << 1 << "Remote Config [Ball-Channel]";
    }
    void titles()
    {
        QFETCH(int, channel);
        QFETCH(QString, title);
        RemoteConfigSetting *dialog = f.openDialog(f.addRecord(0, ""), channel);
        QCOMPARE(dialog->titleText(), title);
        QCOMPARE(dialog->closeButton()->toolTip(), QString("Close"));
    }

    void sizes_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QSize>("size");
        QTest::newRow("1920 x 1080") << QSize(1920, 1080) << QSize(1152, 810);
        QTest::newRow("1280 x 800: the minimum") << QSize(1280, 800) << QSize(950, 710);
        QTest::newRow("2560 wide") << QSize(2560, 1440) << QSize(1530, 1220);
        QTest::newRow("2559 wide") << QSize(2559, 1600) << QSize(1535, 1200);
    }
    void sizes()
    {
        QFETCH(QSize, screen);
        QFETCH(QSize, size);
        QCOMPARE(RemoteConfigSetting::sizeForScreen(screen.width(), screen.height()), size);
    }

    void mouseMoveKeepsTheSizeRule()
    {
        RemoteConfigSetting *dialog = f.openDialog(f.addRecord(0, ""));
        const QRect s = QGuiApplication::screenAt(QCursor::pos()) ? QGuiApplication::screenAt(QCursor::pos())->geometry()
                                                                  : QGuiApplication::primaryScreen()->geometry();
        dialog->resize(400, 300);
        QMouseEvent move(QEvent::MouseMove, QPoint(300, 300), dialog->mapToGlobal(QPoint(300, 300)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(dialog, &move);
        QCOMPARE(dialog->size(), RemoteConfigSetting::sizeForScreen(s.width(), s.height()));
    }

    void keysDoNotClose()
    {
        RemoteConfigSetting *dialog = f.openDialog(f.addRecord(0, ""));
        for (int key : {int(Qt::Key_Escape), int(Qt::Key_Return), int(Qt::Key_Enter)}) {
            QTest::keyClick(dialog, Qt::Key(key));
            QVERIFY(dialog->isVisible());
            QVERIFY(!dialog->isClosed());
        }
    }

    void draggingByTheBand()
    {
        RemoteConfigSetting *dialog = f.openDialog(f.addRecord(0, ""));
        const auto drag = [&](QPoint from, QPoint by) {
            const QPoint start = dialog->pos();
            QMouseEvent press(QEvent::MouseButtonPress, from, dialog->mapToGlobal(from), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(dialog, &press);
            const QPoint to = from + by;
            QMouseEvent move(QEvent::MouseMove, to, dialog->mapToGlobal(from) + by, Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(dialog, &move);
            QMouseEvent release(QEvent::MouseButtonRelease, to, dialog->mapToGlobal(from) + by, Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(dialog, &release);
            return dialog->pos() - start;
        };
        QCOMPARE(drag(QPoint(200, 10), QPoint(40, 25)), QPoint(40, 25));
        // below the band, and at its very top edge: no drag
        QCOMPARE(drag(QPoint(200, 120), QPoint(40, 25)), QPoint(0, 0));
        QCOMPARE(drag(QPoint(200, 0), QPoint(40, 25)), QPoint(0, 0));
    }

    void dataPlanWatchRunsForCloudDevicesOnly()
    {
        RemoteConfigSetting *lan = f.openDialog(m_camera);
        QCOMPARE(lan->dataPlanTimerId(), 0);
        DKV_DEV_INFO *cloud = f.addRecord(2, "", "CLOUDWATCH1");
        RemoteConfigSetting *dialog = f.openDialog(cloud);
        const int id = dialog->dataPlanTimerId();
        QVERIFY(id != 0);
        dialog->setDevice(cloud, -1);
        QCOMPARE(dialog->dataPlanTimerId(), id);
        dialog->onCloseBtnClick();
        QCOMPARE(dialog->dataPlanTimerId(), 0);
        QVERIFY(dialog->isClosed());
    }

    void blockedDataPlanClosesAfterThePrompt()
    {
        DKV_DEV_INFO *cloud = f.addRecord(2, "", "CLOUD4G1");
        cloud->devSubType = 3;   // a 4G camera whose plan ran out
        cloud->isTstCard = 1;
        cloud->comboType = 1;
        cloud->NetWorkMode = 2;
        RemoteConfigSetting::setDataPlanPromptMs(600);
        RemoteConfigSetting *dialog = f.openDialog(cloud);
        QString prompt;
        QElapsedTimer clock;
        clock.start();
        // the prompt runs its own loop: look at it from a timer
        QTimer look;
        connect(&look, &QTimer::timeout, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *p = qobject_cast<PromptWaiting_Dlg *>(w); p && p->isVisible())
                    prompt = p->promptText();
        });
        look.start(50);
        QVERIFY(waitFor([&] { return dialog->isClosed(); }, 8000));
        QVERIFY(clock.elapsed() >= 1000 + 600 - 100);   // first tick, then the prompt's time
        QVERIFY(prompt.endsWith("About to exit remote configuration"));
        QVERIFY(!dialog->isVisible());
        RemoteConfigSetting::setDataPlanPromptMs(10000);
    }

    void capabilityUpdatesByLoginHandle()
    {
        DKV_DEV_INFO *d = f.addRecord(0, "");
        RemoteConfigSetting *dialog = f.openDialog(d);
        TDevCapabilityInfo caps;
        caps.video_mask = 1;
        DKV_DEV_INFO stranger;
        stranger.lLoginHandle = d->lLoginHandle + 1;
        dialog->updateCapability(&stranger, caps);
        QCOMPARE(int(dialog->capability().video_mask), 0);
        DKV_DEV_INFO sameLogin;   // another record, same login
        sameLogin.lLoginHandle = d->lLoginHandle;
        dialog->updateCapability(&sameLogin, caps);
        QCOMPARE(int(dialog->capability().video_mask), 1);
        // the table was made once: no page joins
        QVERIFY(!dialog->registeredPage(PAGE_PRIVACY_MASK));
    }

    void lightPageMadeAnewAfterTheAudioBoard()
    {
        DKV_DEV_INFO *d = f.addRecord(0, "HWCFG_INFO_IPC,LightBoard_DoublePWM_IPC");
        RemoteConfigSetting *dialog = f.openDialog(d);
        QPointer<RemoteCfg_Widget> old = dialog->registeredPage(PAGE_LIGHT_SETTING);
        QVERIFY(old);
        QVERIFY(f.pickPage("Audio board input", "Hardware setup"));
        auto *board = qobject_cast<HW_Audio_Board_Input_Widget *>(dialog->registeredPage(PAGE_AUDIO_BOARD_INPUT));
        QVERIFY(board);
        emit board->signalRefreshAudioBoard();
        QVERIFY(old.isNull());
        RemoteCfg_Widget *fresh = dialog->registeredPage(PAGE_LIGHT_SETTING);
        QVERIFY(fresh);
        QCOMPARE(dialog->pageStack()->indexOf(fresh) >= 0, true);
        QVERIFY(f.pickPage("Light setting"));
        QCOMPARE(dialog->currentPage(), fresh);
        QVERIFY(qobject_cast<MD_FillLight_Widget *>(fresh));
    }
};

VANTORA_TEST_MAIN(TestRemoteCfgDialog)
#include "tst_remotecfg_dialog.moc"
