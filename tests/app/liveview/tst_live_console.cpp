// The live-view console (sizes, splits, pages and their popups, stop all, display mode,
// one-click record and capture, the repair-mode preset call), the layout chooser and the
// device list's PTZ area against a devsim camera on loopback, under Xvfb.

#include "../video/render_fixture.h"

#include "app_globals.h"
#include "dev_info_manager.h"
#include "dev_sim.h"
#include "device_kind.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "drive_away_management.h"
#include "local_config.h"
#include "local_config_records.h"
#include "login_flags.h"
#include "main_view.h"
#include "main_view_console_form.h"
#include "mainview_device_list.h"
#include "mainview_ptz_widget.h"
#include "mainview_video_widget.h"
#include "module_signal_ctrl.h"
#include "multiple_list_widget.h"
#include "page_turn_manager.h"
#include "simple_dev_tree_model.h"
#include "skin_utils.h"
#include "socket_log_manager.h"
#include "split_screen_console_widget.h"
#include "stavel.h"
#include "test_support.h"
#include "vantora_client_function.h"
#include "vantora_event.h"
#include "video_management.h"
#include "video_form.h"
#include "virtual_device.h"

#include "patrol_scheme_manager.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <memory>

using vantora::test::waitFor;

namespace {

void resetModel()
{
    SimpleDevTreeModel &m = SimpleDevTreeModel::_instance();
    m.freeIndexedItems();
    for (QStandardItem *root : {m.m_localRoot, m.m_cloudRoot})
        SimpleDevTreeModel::freeItemData(root);
    m.itemModel()->clear();
    m.m_localRoot = m.m_cloudRoot = nullptr;
}

// Answers the next modal message box and hands back its text.
void answerNextBox(QString *text)
{
    QTimer::singleShot(200, [text] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            *text = box->text();
            box->accept();
        }
    });
}

void press(QWidget *w, const QPoint &pos = QPoint(2, 2)) { QTest::mousePress(w, Qt::LeftButton, {}, pos); }

} // namespace

class TestLiveConsole : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    DevSim m_sim;
    QWidget m_receiver;
    std::unique_ptr<VantoraClientFunction> m_client;
    std::unique_ptr<MainView> m_view;
    QList<DKV_DEV_INFO *> m_records;
    int64_t m_login = 0;

    DevInfoManager *registry() const { return m_client->getDevInfoManager(); }
    MainviewDeviceList *list() const { return m_view->deviceList(); }
    MainviewVideoWidget *grid() const { return m_view->videoWidget(); }
    MainViewConsoleForm *console() const { return m_view->consoleForm(); }
    QPushButton *btn(const char *name) const { return console()->button(QLatin1String(name)); }
    VirtualDevice *cam() const { return m_sim.device(0); }
    double factor() const { return mainWindowScreenWidth() < 2560 ? 1.0 : 1.5; }

    void makeView()
    {
        m_view.reset();
        resetModel();
        localUserLoggedIn = true;
        cloudAccountLoggedIn = false;
        m_view = std::make_unique<MainView>();
        // room for the wide screen's left panel and console
        m_view->resize(1800, 1000);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        m_view->refreshLeftPanel();
        QTest::qWait(30);   // the strip's new height lays the grid out again
    }
    // A record in the registry and the tree; channels get "<key>-CH-<n>" records.
    DKV_DEV_INFO *listed(int kind, const QByteArray &key, int channels = 0, uint64_t feature = 0)
    {
        auto *d = new DKV_DEV_INFO;
        resetDevInfo(d);
        d->eDevKind = uint32_t(kind);
        copyText(d->szDevKey, key);
        copyText(d->szDevId, key);
        copyText(d->szDevName, key);
        copyText(d->szGroupName, "Yard");
        d->iChannelCount = channels;
        d->feature = feature;
        d->iOnlineState = 1;
        d->isBinder = 1;
        d->lLoginHandle = m_login;
        registry()->addDevInfo(QString::fromUtf8(key), d);
        m_records << d;
        for (int k = 1; k <= channels; ++k) {
            auto *c = new DKV_DEV_INFO;
            resetDevInfo(c);
            c->eDevKind = d->eDevKind;
            const QByteArray ck = key + "-CH-" + QByteArray::number(k);
            copyText(c->szDevKey, isCloudDevice(d) ? ck : key);
            copyText(c->szDevId, key);
            copyText(c->szGroupName, "Yard");
            c->iChannel = uint32_t(k);
            c->iChannelCount = channels;
            c->feature = feature;
            c->iOnlineState = 1;
            c->isBinder = 1;
            c->lLoginHandle = m_login;
            registry()->addDevInfo(QString::fromUtf8(ck), c);
            m_records << c;
        }
        list()->addGroupItem(QStringLiteral("Yard"), 65535, isCloudDevice(d));
        list()->addDeviceItem(d);
        list()->addChannelItems(d);
        return d;
    }
    DKV_DEV_INFO *channelOf(DKV_DEV_INFO *d, int k) const
    {
        DKV_DEV_INFO *c = nullptr;
        registry()->getDevInfo(QStringLiteral("%1-CH-%2").arg(QString::fromUtf8(d->szDevKey)).arg(k), &c);
        return c;
    }
    // The devsim camera playing in pane 0, selected.
    DKV_DEV_INFO *playingCamera()
    {
        DKV_DEV_INFO *d = listed(DEV_KIND_LAN_IPC, "127.0.0.1");
        copyText(d->devLoginUser, "admin");
        copyText(d->devLoginPassword, "consolepw");
        list()->openDeviceVideo(d);
        grid()->selectPane(0);
        return d;
    }
    QList<QByteArray> ptzTexts() const
    {
        QList<QByteArray> out;
        for (const VirtualDevice::PtzCall &c : cam()->ptzLog())
            out << c.text;
        return out;
    }
    void stopAllPanes()
    {
        for (int i = 0; i < MainviewVideoWidget::kPaneCount; ++i)
            if (VideoForm *p = grid()->videoForm(i))
                if (p->isRealPlaying())
                    p->stopPlay(true);
    }

private slots:
    void initTestCase()
    {
        QString why;
        QVERIFY2(canMakeGlContext(&why), qPrintable(why));
        QVERIFY(m_dir.isValid());
        appRootDir = vantora::test::builtSkinDir();
        initLocalConfig(m_dir.path().toStdString());
        qputenv("VANTORA_MOVIRA_NO_HWACCEL", "1");
        QCOMPARE(cms_db_init(m_dir.path().toUtf8().constData(), 0), 0);
        DevSimConfig c;
        c.dataDir = DevSim::builtInDataDir();
        DeviceConfig cam;
        cam.name = "Console Cam";
        cam.password = "consolepw";
        cam.serial = "SIMCONS01";
        cam.model = "IPC-S2";
        cam.main = {320, 180, 15, 200000};
        cam.sub = {192, 108, 15, 100000};
        c.devices << cam;
        QString error;
        QVERIFY2(m_sim.start(c, &error), qPrintable(error));
        m_client = std::make_unique<VantoraClientFunction>(&m_receiver);
        m_login = DVK_Loc_Login("127.0.0.1", m_sim.port(0), "admin", "consolepw", nullptr, "", -1);
        QVERIFY(m_login > 0);
    }
    void init() { makeView(); }
    void cleanup()
    {
        if (m_view)
            stopAllPanes();
        m_view.reset();
        resetModel();
        // cloud records too: a freed record left in the cloud map is read by the next save
        for (bool cloud : {false, true}) {
            QMap<QString, DKV_DEV_INFO *> all;
            registry()->getDevInfoMap(all, cloud);
            for (auto it = all.cbegin(); it != all.cend(); ++it)
                if (m_records.contains(it.value()))
                    registry()->delDevInfo(it.key());
        }
        // as the program frees a record: its drive-away controller goes with it
        for (DKV_DEV_INFO *d : qAsConst(m_records))
            DriveAwayManagement::dropDevice(d);
        qDeleteAll(m_records);
        m_records.clear();
        cam()->clearPtzLog();
    }
    void cleanupTestCase()
    {
        DVK_Loc_Logout(m_login);
        m_client.reset();
        m_sim.stop();
        SocketLogManager::instance()->stop();
        cms_db_close();
    }

    // --- console ---------------------------------------------------------------------
    void sizesFollowTheScreen()
    {
        const double f = factor();
        console()->adjustSizes();
        QCOMPARE(btn("m_btnStop")->size(), QSize(int(32 * f), int(32 * f)));
        QCOMPARE(btn("m_btnMore")->size(), QSize(int(32 * f), int(32 * f)));
        QCOMPARE(btn("m_btnPreviousPage")->size(), QSize(int(32 * f), int(28 * f)));
        QCOMPARE(btn("m_btnNextPage")->size(), QSize(int(32 * f), int(28 * f)));
        QCOMPARE(btn("m_btnPageInfo")->size(), QSize(int(44 * f), int(28 * f)));
        QCOMPARE(btn("m_BtnCall")->size(), QSize(int(64 * f), int(32 * f)));
        QCOMPARE(console()->findChild<QComboBox *>("m_CmbPreset")->size(), QSize(int(64 * f), int(32 * f)));
        // OpenGL: no electronic zoom
        QVERIFY(btn("m_btnZoom")->isHidden());

        SplitScreenConsoleWidget *chooser = console()->layoutChooser();
        QCOMPARE(chooser->size(), QSize(318, 98));
        press(btn("m_btnMore"));
        QVERIFY(chooser->isVisible());
        const QSize shown = f == 1.0 ? QSize(320, 100) : QSize(480, 150);
        QCOMPARE(QSize(chooser->popupWidth(), chooser->popupHeight()), shown);
        QVERIFY(waitFor([&] { return chooser->size() == shown; }, 1000));
        QCOMPARE(chooser->button("m_btn64")->size(), QSize(int(32 * f), int(32 * f)));
        // bottom-right corner 5 px inside the grid's
        const QPoint corner = grid()->mapTo(m_view.get(), QPoint(grid()->width(), grid()->height()));
        QCOMPARE(chooser->geometry().bottomRight() + QPoint(1, 1), corner - QPoint(5, 5));

        for (int split : {10, 16, 9, 4}) {
            console()->updateFloatingWindowButton(split);
            QCOMPARE(btn("m_btnFloatingWindow")->isHidden(), split >= 10);
        }
    }

    void presetControlsOnlyInRepairMode()
    {
        for (int word : {0, 0x10, 0x1, 0x8}) {
            QCOMPARE(setLocalConfig(CFG_ITEM_MODE_WORD, &word), 0);
            makeView();
            const bool repair = (word & 0xF) != 0;
            QCOMPARE(btn("m_BtnCall")->isHidden(), !repair);
            QCOMPARE(console()->findChild<QComboBox *>("m_CmbPreset")->isHidden(), !repair);
            QCOMPARE(console()->findChild<QLabel *>("lb_Preset")->isHidden(), !repair);
        }
        auto *box = console()->findChild<QComboBox *>("m_CmbPreset");
        QCOMPARE(box->count(), 255);
        QCOMPARE(box->itemText(0), QString("1"));
        QCOMPARE(box->itemText(254), QString("255"));
        box->setCurrentIndex(41);
        btn("m_BtnCall")->click();
        QVERIFY(waitFor([&] { return list()->lastPresetCalled() == 42; }, 1000));
        int off = 0;
        setLocalConfig(CFG_ITEM_MODE_WORD, &off);
    }

    void splitButtonsAndChooser()
    {
        const struct { const char *name; int split; } buttons[] = {{"m_btn1", 1}, {"m_btn4", 4}, {"m_btn9", 9}, {"m_btn16", 16}};
        for (const auto &b : buttons) {
            btn(b.name)->click();
            QVERIFY2(waitFor([&] { return grid()->splitScreen() == b.split; }, 1000), b.name);
        }
        // two-pane layouts start paved; paved stays paved
        QVERIFY(!console()->isPavedDisplay());
        console()->slotSwitchSplitScreen(3);
        QVERIFY(console()->isPavedDisplay());
        QVERIFY(waitFor([&] { return grid()->splitScreen() == 3; }, 1000));
        console()->slotSwitchSplitScreen(2);
        QVERIFY(console()->isPavedDisplay());
        console()->slotSwitchSplitScreen(6);
        QVERIFY(waitFor([&] { return grid()->splitScreen() == 6; }, 1000));
        QVERIFY(console()->isPavedDisplay());

        SplitScreenConsoleWidget *chooser = console()->layoutChooser();
        QSignalSpy sent(chooser, &SplitScreenConsoleWidget::signalSwitchSplitScreen);
        QPushButton *lr = chooser->button("m_btn2LR");
        emit lr->clicked(false);
        QCOMPARE(sent.size(), 0);
        emit lr->released();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.at(0).at(0).toInt(), 3);
        const struct { const char *name; int value; } values[] = {
            {"m_btn1", 1}, {"m_btn2", 2}, {"m_btn4", 4}, {"m_btn6", 6}, {"m_btn8", 8}, {"m_btn9", 9}, {"m_btn10", 10},
            {"m_btn13", 13}, {"m_btn16", 16}, {"m_btn25", 25}, {"m_btn36", 36}, {"m_btn49", 49}, {"m_btn64", 64}};
        for (const auto &v : values) {
            emit chooser->button(QLatin1String(v.name))->released();
            QCOMPARE(sent.last().at(0).toInt(), v.value);
        }
        // the chooser's value reaches the grid through the console
        QVERIFY(waitFor([&] { return grid()->splitScreen() == 64; }, 1000));
    }

    void popupsOpenAndClose()
    {
        SplitScreenConsoleWidget *chooser = console()->layoutChooser();
        press(btn("m_btnMore"));
        QVERIFY(chooser->isVisible());
        press(btn("m_btnMore"));
        QTest::qWait(20);
        QVERIFY(chooser->isVisible());
        press(chooser, QPoint(3, 3));   // inside
        QVERIFY(chooser->isVisible());
        press(btn("m_btnStop"));
        QVERIFY(!chooser->isVisible());
        // a choice hides it
        press(btn("m_btnMore"));
        emit chooser->button("m_btn9")->released();
        QVERIFY(!chooser->isVisible());

        MultipleListWidget *pages = console()->pageList();
        press(btn("m_btnPageInfo"));
        QVERIFY(pages->isVisible());
        press(btn("m_btnPageInfo"));
        QVERIFY(pages->isVisible());
        press(btn("m_btnFull"));
        QVERIFY(!pages->isVisible());
    }

    void pagesLabelListAndPatrol()
    {
        grid()->setSplitScreen(16, false);
        grid()->onNextPage();
        QCOMPARE(btn("m_btnPageInfo")->text(), QString("2/4"));
        MultipleListWidget *pages = console()->pageList();
        QCOMPARE(pages->itemCount(), 4);
        QCOMPARE(pages->list()->item(0)->text(), QString("1"));
        QCOMPARE(pages->list()->item(3)->text(), QString("4"));
        press(btn("m_btnPageInfo"));
        QVERIFY(pages->isVisible());
        QListWidgetItem *third = pages->list()->item(2);
        QTest::mouseClick(pages->list()->viewport(), Qt::LeftButton, {},
                          pages->list()->visualItemRect(third).center());
        QVERIFY(!pages->isVisible());
        QCOMPARE(grid()->pageTurnManager()->currentPage(), 3);
        QCOMPARE(btn("m_btnPageInfo")->text(), QString("3/4"));
        btn("m_btnPreviousPage")->click();
        QCOMPARE(grid()->pageTurnManager()->currentPage(), 2);

        // patrol: page area and scheme button locked, label shown; stop all ends it
        auto *area = console()->findChild<QWidget *>("m_widgetPageBackground");
        console()->on_m_btnPatrol_clicked();
        QVERIFY(console()->isPatrolRunning());
        QVERIFY(grid()->isPatrolRunning());
        QVERIFY(!area->isEnabled());
        QVERIFY(!btn("m_btnPageInfo")->isEnabled());
        QVERIFY(!btn("m_btnPatrolConfig")->isEnabled());
        QVERIFY(btn("m_btnPatrol")->toolTip().startsWith("Stop Patrol\nCurrent scheme:"));
        // the disabled label opens no list
        press(btn("m_btnPageInfo"));
        QVERIFY(!pages->isVisible());
        const int cleared = grid()->clearPlayStatusCount();
        console()->on_m_btnStop_clicked();
        QVERIFY(!console()->isPatrolRunning());
        QVERIFY(!grid()->isPatrolRunning());
        QVERIFY(area->isEnabled());
        QVERIFY(btn("m_btnPatrol")->toolTip().startsWith("Start Patrol\nCurrent scheme:"));
        // enabling a scheme renames both tooltips
        PatrolSchemeManager *schemes = PatrolSchemeManager::instance();
        PatrolScheme night = schemes->addScheme();
        night.schemeName = "Night tour";
        schemes->modifyScheme(night);
        schemes->setEnableScheme(night.schemeId);
        QCOMPARE(btn("m_btnPatrol")->toolTip(), QString("Start Patrol\nCurrent scheme:Night tour"));
        QCOMPARE(btn("m_btnPatrolConfig")->toolTip(), QString("Configure the patrol scheme\nCurrent scheme:Night tour"));
        schemes->deleteScheme(night.schemeId);
        schemes->setEnableScheme("0");
        // nothing played: no saved position is cleared
        QCOMPARE(grid()->clearPlayStatusCount(), cleared);
    }

    void displayModeToggles()
    {
        QCOMPARE(btn("m_btnDisplayMode")->toolTip(), QString("Custom display"));
        btn("m_btnDisplayMode")->click();
        QCOMPARE(btn("m_btnDisplayMode")->toolTip(), QString("Paved display"));
        QVERIFY(btn("m_btnDisplayMode")->styleSheet().contains("mvc_fill.png"));
        QCOMPARE(grid()->displayMode(), 1);
        QCOMPARE(grid()->videoForm(5)->displayMode(), 4);
        btn("m_btnDisplayMode")->click();
        QCOMPARE(btn("m_btnDisplayMode")->toolTip(), QString("Custom display"));
        QVERIFY(btn("m_btnDisplayMode")->styleSheet().contains("mvc_custom.png"));
        QCOMPARE(grid()->videoForm(5)->displayMode(), 3);
    }

    void captureLabel()
    {
        QSignalSpy captured(console(), &MainViewConsoleForm::sigOneClickCapture);
        auto *label = console()->findChild<QLabel *>("m_labPatrol");
        btn("m_btnCapture")->click();
        QCOMPARE(captured.size(), 1);
        QVERIFY(label->isVisible());
        QCOMPARE(label->text(), QString("The snap has been executed"));
        QVERIFY(waitFor([&] { return !label->isVisible(); }, 3000));
        QCOMPARE(label->text(), QString("Patroling..."));
    }

    // --- against devsim ----------------------------------------------------------------
    void oneClickRecordAndStopAll()
    {
        QSignalSpy record(console(), &MainViewConsoleForm::sigOneClickRecord);
        QPushButton *rec = btn("m_btnRecord");
        // no live pane: unchecked again, no message, no signal
        rec->click();
        QVERIFY(!rec->isChecked());
        QCOMPARE(record.size(), 0);

        DKV_DEV_INFO *d = playingCamera();
        QVERIFY(waitFor([&] { return grid()->livePaneCount() == 1; }, 5000));
        rec->click();
        QVERIFY(rec->isChecked());
        QCOMPARE(record.size(), 1);
        QCOMPARE(record.at(0).at(0).toBool(), true);
        QCOMPARE(rec->toolTip(), QString("One click stop recording"));
        QString shown;
        answerNextBox(&shown);
        rec->click();
        QCOMPARE(shown, QString("The recording time is too short. Please stop after 10 seconds"));
        QVERIFY(rec->isChecked());
        QCOMPARE(record.size(), 1);
        // the last manual recording ends elsewhere (the pane records now)
        QVERIFY(d->streamSlots[0].bManualRecording || d->streamSlots[1].bManualRecording);
        for (int slot = 0; slot < 2; ++slot)
            if (d->streamSlots[slot].bManualRecording)
                g_clientFunction->getVideoManagement()->stopRecordToFile(d, slot);
        QVERIFY(!rec->isChecked());
        QCOMPARE(rec->toolTip(), QString("One click start recording"));

        // stop all while a pane plays: panes stop, saved positions and group marks cleared
        QStandardItem *group = list()->treeModel()->m_lanGroupIndex.value("Yard");
        SimpleDevTreeModel::nodeData(group)->allPlaying = 1;
        const int cleared = grid()->clearPlayStatusCount();
        btn("m_btnStop")->click();
        QCOMPARE(grid()->activePaneCount(), 0);
        QCOMPARE(grid()->clearPlayStatusCount(), cleared + 1);
        QCOMPARE(int(SimpleDevTreeModel::nodeData(group)->allPlaying), 0);
        Q_UNUSED(d);
    }

    void ptzButtonAndLists_data()
    {
        QTest::addColumn<bool>("locate");
        QTest::addColumn<bool>("iot");
        QTest::addColumn<QList<QByteArray>>("expected");
        const QByteArray p = "<channelid>-1</channelid>\n";
        const QByteArray preset = p + "<xml>\n<cmd>GetPresetList</cmd>\n</xml>";
        const QByteArray locus = p + "<xml>\n<cmd>GetLocusList</cmd>\n</xml>";
        const QByteArray orbit = p + "<xml>\n<cmd>GetOrbitList</cmd>\n</xml>";
        const QByteArray cfg = p + "<xml>\n<cmd>GetLocateCfg</cmd>\n</xml>";
        QTest::newRow("no locate") << false << false << QList<QByteArray>{preset};
        QTest::newRow("locate, iot") << true << true << QList<QByteArray>{preset, cfg};
        QTest::newRow("locate, no iot") << true << false << QList<QByteArray>{preset, locus, orbit, cfg};
    }
    void ptzButtonAndLists()
    {
        QFETCH(bool, locate);
        QFETCH(bool, iot);
        QFETCH(QList<QByteArray>, expected);
        QPushButton *ptzButton = list()->findChild<QPushButton *>("m_btnPTZ");
        const QString skinBefore = ptzButton->styleSheet();
        // no live pane selected: nothing
        list()->on_m_btnPTZ_clicked();
        QVERIFY(!list()->isPtzShown());
        QCOMPARE(ptzButton->styleSheet(), skinBefore);

        DKV_DEV_INFO *d = playingCamera();
        d->bPtzOrbitLocate = locate;
        d->bIotPtzControl = iot;
        // once the pane shows frames: its first frames ask for the lists again by themselves
        QVERIFY(waitFor([&] { return grid()->videoForm(0)->rendererShowsFrames(); }, 8000));
        list()->on_m_btnPTZ_clicked();
        QVERIFY(list()->isPtzShown());
        QVERIFY(list()->ptzWidget()->isVisible());
        QVERIFY(ptzButton->styleSheet().contains("dl_btnDown.png"));
        QCOMPARE(list()->ptzWidget()->currentPage(), int(MainviewPTZWidget::PagePreset));
        QVERIFY(waitFor([&] { return ptzTexts().size() >= expected.size(); }, 3000));
        QTest::qWait(100);
        QCOMPARE(ptzTexts(), expected);
        list()->on_m_btnPTZ_clicked();
        QVERIFY(!list()->isPtzShown());
        QVERIFY(!list()->ptzWidget()->isVisible());
        QVERIFY(ptzButton->styleSheet().contains("dl_btnUp.png"));
    }

    void ptzControlsFollowTheDevice()
    {
        MainviewPTZWidget *ptz = list()->ptzWidget();
        auto anyEnabled = [&] {
            for (QWidget *w : ptz->findChildren<QWidget *>())
                if (w->isEnabled())
                    return true;
            return false;
        };
        auto enabledCount = [&] {
            int n = 0;
            for (QWidget *w : ptz->findChildren<QWidget *>())
                n += w->isEnabled();
            return n;
        };
        DKV_DEV_INFO *cam = listed(DEV_KIND_LAN_IPC, "10.2.0.1");
        cam->bIotPtzControl = 1;
        list()->updatePtzPanel(cam, true);
        QVERIFY(anyEnabled());
        list()->updatePtzPanel(cam, false);
        QVERIFY(!anyEnabled());

        DKV_DEV_INFO *twin = listed(DEV_KIND_LAN_IPC, "10.2.0.2", 2, DEV_FEATURE_TWO_LENSES);
        channelOf(twin, 1)->bPtzOrbitLocate = 1;
        channelOf(twin, 2)->bPtzOrbitLocate = 1;
        list()->updatePtzPanel(channelOf(twin, 1), true);
        QVERIFY(!anyEnabled());
        list()->updatePtzPanel(channelOf(twin, 2), true);
        QVERIFY(anyEnabled());

        DKV_DEV_INFO *digital = listed(DEV_KIND_LAN_IPC, "10.2.0.3");
        digital->bIotPtzDigScale = 1;
        list()->updatePtzPanel(digital, true);
        // the zoom-only camera: every control off but the three the panel turns back on
        QCOMPARE(enabledCount(), 3);
        for (QWidget *w : ptz->findChildren<QWidget *>())
            if (w->isEnabled())
                QVERIFY(qobject_cast<QPushButton *>(w));

        // a shared cloud camera without PTZ right
        DKV_DEV_INFO *shared = listed(DEV_KIND_CLOUD_IPC, "9300");
        shared->isBinder = 0;
        shared->bIotPtzControl = 1;
        shared->bIotPtzDigScale = 1;
        copyText(shared->sharePermission, "001,003");
        list()->updatePtzPanel(shared, true);
        QCOMPARE(enabledCount(), 0);
        copyText(shared->sharePermission, "001,005");
        list()->updatePtzPanel(shared, true);
        QVERIFY(anyEnabled());
    }

    // A layout change that switches the selected pane's stream (main in split 4, sub in 9)
    // starts the PTZ panel's preset page empty again once the new stream shows: the lists
    // are asked for again then, so the preset list follows the pane without a click on it.
    void ptzListsFollowTheSelectedPaneAcrossLayouts()
    {
        DKV_DEV_INFO *d = playingCamera();
        VideoForm *pane = grid()->videoForm(0);
        QVERIFY(waitFor([&] { return pane->rendererShowsFrames(); }, 8000));
        list()->on_m_btnPTZ_clicked();
        QVERIFY(list()->isPtzShown());
        const QByteArray presets = "<channelid>-1</channelid>\n<xml>\n<cmd>GetPresetList</cmd>\n</xml>";
        QVERIFY(waitFor([&] { return ptzTexts().contains(presets); }, 3000));
        for (const int split : {4, 9}) {
            cam()->clearPtzLog();
            QCoreApplication::postEvent(m_view.get(), new VantoraEvent(EVT_SET_SPLIT_SCREEN, split, 0));
            int stream = -1;
            QVERIFY(waitFor([&] {
                pane->getStreamIndex(stream);
                return stream == (split == 4 ? 0 : 1);
            }, 3000));
            QVERIFY2(waitFor([&] { return ptzTexts().contains(presets); }, 8000),
                     qPrintable(QString("split %1: the preset list was not asked for again").arg(split)));
            QCOMPARE(list()->ptzDevice(), d);
            QVERIFY(list()->isPtzLive());
        }
    }

    // A pane recording by hand keeps its stream, and so its recording, through a layout
    // whose rule would switch it (the main stream in split 4); once the recording has
    // ended, the rule switches it again.
    void layoutChangeKeepsManualRecording()
    {
        DKV_DEV_INFO *d = playingCamera();
        VideoForm *pane = grid()->videoForm(0);
        QVERIFY(waitFor([&] { return pane->rendererShowsFrames(); }, 8000));
        int stream = -1;
        pane->getStreamIndex(stream);
        QCOMPARE(stream, 1);
        QCOMPARE(pane->manualRecord(true, false), 0);
        QVERIFY(d->streamSlots[1].bManualRecording);
        auto split = [&](int value) {
            VantoraEvent e(EVT_SET_SPLIT_SCREEN, value, 0);
            QCoreApplication::sendEvent(m_view.get(), &e);
            QCOMPARE(grid()->splitScreen(), value);
        };
        split(4);
        pane->getStreamIndex(stream);
        QCOMPARE(stream, 1);
        QVERIFY(d->streamSlots[1].bManualRecording);
        // ended elsewhere (the pane's own stop asks for ten seconds first)
        QCOMPARE(g_clientFunction->getVideoManagement()->stopRecordToFile(d, 1), 0);
        QVERIFY(!d->streamSlots[1].bManualRecording);
        split(9);
        split(4);
        pane->getStreamIndex(stream);
        QCOMPARE(stream, 0);
    }

    void ptzPermissionMessage()
    {
        DKV_DEV_INFO *d = playingCamera();
        // the pane's record made a shared cloud camera without "005"
        d->eDevKind = DEV_KIND_CLOUD_IPC;
        d->isBinder = 0;
        copyText(d->sharePermission, "001");
        QString shown;
        answerNextBox(&shown);
        list()->on_m_btnPTZ_clicked();
        QCOMPARE(shown, QString("No PTZ control permission"));
        QVERIFY(!list()->isPtzShown());
        d->eDevKind = DEV_KIND_LAN_IPC;
        d->isBinder = 1;
    }

    void loginRowsAndButtonFollowTheScreen()
    {
        m_view.reset();
        resetModel();
        localUserLoggedIn = false;
        cloudAccountLoggedIn = false;
        m_view = std::make_unique<MainView>();
        list()->refreshPtzArea();
        const bool wide = mainWindowScreenWidth() >= 2560;
        for (QStandardItem *row : {list()->localLoginItem(), list()->cloudLoginItem()}) {
            QVERIFY(row);
            QCOMPARE(row->data(Qt::SizeHintRole).toSize(), wide ? QSize(320, 104) : QSize(160, 52));
        }
        QCOMPARE(list()->findChild<QPushButton *>("m_btnPTZ")->height(), wide ? 68 : 34);
    }

    void selectDeviceItemFindsRows()
    {
        auto *tree = list()->findChild<QTreeView *>("m_treeDevlist");
        DKV_DEV_INFO *nvr = listed(DEV_KIND_LAN_NVR, "10.3.0.1", 4);
        QCOMPARE(list()->selectDeviceItem(channelOf(nvr, 3)), 0);
        QCOMPARE(tree->currentIndex(), list()->treeModel()->findItem("10.3.0.1-CH-3", false)->index());
        QCOMPARE(list()->selectDeviceItem(nvr), 0);
        QCOMPARE(tree->currentIndex(), list()->treeModel()->findItem("10.3.0.1", false)->index());

        auto *ghost = new DKV_DEV_INFO;
        resetDevInfo(ghost);
        ghost->eDevKind = DEV_KIND_LAN_IPC;
        copyText(ghost->szDevKey, "10.3.0.9");
        copyText(ghost->szDevId, "10.3.0.9");
        m_records << ghost;
        tree->clearSelection();
        QCOMPARE(list()->selectDeviceItem(ghost), -1);
        QVERIFY(tree->selectionModel()->selectedIndexes().isEmpty());
        QCOMPARE(list()->selectDeviceItem(nullptr), -1);
    }

    void presetCallReachesEveryLanCamera()
    {
        // three camera records (a camera, a two-lens camera's device and lens records
        // share the login) and a recorder on the same login: only the cameras are called
        listed(DEV_KIND_LAN_IPC, "10.4.0.1");
        listed(DEV_KIND_LAN_IPC, "10.4.0.2", 1, DEV_FEATURE_TWO_LENSES);
        listed(DEV_KIND_LAN_NVR, "10.4.0.3", 2);
        // preset 7 stored at the start, then the camera turned away from it
        QCOMPARE(DVK_Loc_PtzControlXml(m_login, "<xml><cmd>setpreset</cmd><preset>7</preset></xml>"), 0);
        QCOMPARE(DVK_Loc_PtzControlXml(m_login, "<xml><cmd>right</cmd><panspeed>3</panspeed></xml>"), 0);
        QVERIFY(waitFor([&] { return cam()->ptz().position().pan == 3; }, 3000));
        cam()->clearPtzLog();
        list()->callPresetOnAllCameras(7);
        const QByteArray text = "<xml><cmd>callpreset</cmd>\n\t\t\t\t\t\t\t   \t<preset>7</preset>\n"
                                "\t\t\t\t\t\t\t\t<flag>1</flag></xml>";
        QVERIFY(waitFor([&] { return ptzTexts().size() >= 3; }, 3000));
        QTest::qWait(200);
        QCOMPARE(ptzTexts(), (QList<QByteArray>{text, text, text}));
        QVERIFY(waitFor([&] { return cam()->ptz().position().pan == 0; }, 3000));
        // out of range: nothing is sent
        cam()->clearPtzLog();
        list()->callPresetOnAllCameras(0);
        list()->callPresetOnAllCameras(256);
        QTest::qWait(200);
        QVERIFY(ptzTexts().isEmpty());
    }
};

QTEST_MAIN(TestLiveConsole)
#include "tst_live_console.moc"
