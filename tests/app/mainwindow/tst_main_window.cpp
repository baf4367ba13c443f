// The main window frame, offscreen: the start-up sequence, the page tabs, page
// switching, the remote configuration dialog, the frameless geometry, repair mode and
// the exit path. Screen sizes come from a screen of a chosen size (the offscreen
// platform has one fixed screen).

#include "app_globals.h"
#include "c_device_video_playback.h"
#include "c_local_video_playback.h"
#include "dev_name_management.h"
#include "dkv_dev_info.h"
#include "local_config.h"
#include "login_flags.h"
#include "main_view.h"
#include "mainview_device_list.h"
#include "main_window.h"
#include "mainview_video_widget.h"
#include "mode_tips.h"
#include "module_signal_ctrl.h"
#include "record_schedule.h"
#include "record_wnd.h"
#include "local_video_replay_wnd.h"
#include "remote_config_setting.h"
#include "t_timer.h"
#include "t_timer_manager.h"
#include "test_support.h"
#include "tool_page.h"
#include "vantora_client_function.h"
#include "window_metrics.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>

#include <functional>
#include <stdexcept>
#include <thread>

namespace {

// Watchers still waiting for a dialog; each test's cleanup ends them.
QList<QPointer<QTimer>> g_watchers;

// Runs the action on the first modal dialog that comes up (checked every 20 ms).
void onModal(std::function<void(QWidget *)> action)
{
    auto *timer = new QTimer;
    g_watchers << timer;
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (QWidget *w = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            action(w);
        }
    });
    timer->start(20);
}

void useScreen(int width, int height)
{
    WindowMetrics::setOverride(QRect(0, 0, width, height), QRect(0, 0, width, height - 40));
}

QList<int> tabOrder(MainWindow *w)
{
    auto *layout = w->findChild<QHBoxLayout *>("m_hlayoutToolPage");
    QList<int> ids;
    for (int i = 0; layout && i < layout->count(); ++i)
        if (auto *tab = qobject_cast<ToolPage *>(layout->itemAt(i)->widget()))
            ids << tab->pageId();
    return ids;
}

void sendMouse(QWidget *w, QEvent::Type type, const QPoint &global, Qt::MouseButtons buttons)
{
    const QPoint local = global - w->geometry().topLeft();
    QMouseEvent e(type, local, global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// The start-up login replaced: counts its runs and answers as told.
class StartWindow : public MainWindow
{
public:
    StartUpLogin answer = LOGIN_AUTOMATIC;
    int logins = 0;
    int runModeAtLogin = -1;

protected:
    StartUpLogin runStartUpLogin() override
    {
        ++logins;
        runModeAtLogin = g_runMode;
        if (answer == LOGIN_REJECTED)
            emit ModuleSignalCtrl::instance()->signalCloseApp(false, QString()); // as Cancel does
        return answer;
    }
};

} // namespace

class TstMainWindow : public QObject
{
    Q_OBJECT
    vantora::test::TempProgramDir m_dir;

    void setFacMode(int value)
    {
        QSettings ini(m_dir.filePath("vantora.ini"), QSettings::IniFormat);
        ini.setValue("UI_CONFIG/FacMode", value);
        ini.sync();
        initLocalConfig(m_dir.path().toStdString());
    }
    static int modeWord()
    {
        int word = -1;
        getLocalConfig(CFG_ITEM_MODE_WORD, &word);
        return word;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.copySkin());
        QVERIFY(QFile::copy(vantora::test::binDir() + "/replay.css", m_dir.filePath("replay.css")));
        appRootDir = m_dir.path();
        initLocalConfig(m_dir.path().toStdString());
    }
    void init()
    {
        localUserLoggedIn = true;
        cloudAccountLoggedIn = false;
        g_runMode = 0;   // as at a start
        useScreen(1920, 1080);
    }
    void cleanup()
    {
        MainWindow::setShutdownHook({});
        WindowMetrics::clearOverride();
        for (const QPointer<QTimer> &t : g_watchers)
            delete t.data();
        g_watchers.clear();
    }

    // ---- start-up

    void firstUpgradeAnswerRunsTheSequenceOnce()
    {
        StartWindow w;
        QVERIFY(!w.isStarted() && !w.isVisible() && !w.mainView());
        // the client's answer reaches the window through its signal
        QVERIFY(g_clientFunction);
        emit g_clientFunction->signalCheckUpgradeVersionResult(-1, QString(), TUpgradeInfo());
        QCOMPARE(w.logins, 1);
        QVERIFY(w.isStarted() && w.isVisible() && w.mainView());
        QCOMPARE(w.currentPageId(), 0);
        QVERIFY(w.upgradeRecheckTimerId() != 0);
        QVERIFY(w.loginTimerId() != 0);
        MainView *view = w.mainView();

        TUpgradeInfo offer;
        offer.version = "1.0.14.0";
        offer.downloadUrl = "https://127.0.0.1/installer.run";
        emit g_clientFunction->signalCheckUpgradeVersionResult(0, QString(), offer);
        QCOMPARE(w.logins, 1);            // later answers: no second login
        QCOMPARE(w.mainView(), view);     // nor new pages
        QVERIFY(w.upgradeRecheckTimerId() != 0);
    }

    void rejectedLoginShowsTheWindowWhileTheProgramEnds()
    {
        StartWindow w;
        w.answer = StartWindow::LOGIN_REJECTED;
        QTimer::singleShot(0, &w, [&] { w.slotCheckUpgradeVersionResult(0, QString(), TUpgradeInfo()); });
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(w.isExiting() && w.isClosing());
        QVERIFY(w.isVisible());           // shown while it closes
        QVERIFY(!w.mainView());           // no pages for a rejected login
        QCOMPARE(w.upgradeRecheckTimerId(), 0);
        // nothing runs once the program is exiting
        w.slotCheckUpgradeVersionResult(0, QString(), TUpgradeInfo());
        w.requestUpgradeCheck();
        w.slotCheckUpgradeVersionResult(0, QString(), TUpgradeInfo());
        QCOMPARE(w.logins, 1);
        QCOMPARE(w.upgradeRecheckTimerId(), 0);
    }

    // ---- tabs and pages

    void tabsFollowTheLogins()
    {
        localUserLoggedIn = false;
        cloudAccountLoggedIn = true;
        MainWindow w;
        w.createPages();
        QCOMPARE(tabOrder(&w), (QList<int> {0, 3, 5}));
        QStringList captions;
        for (int id : {0, 3, 5})
            captions << w.toolPage(id)->caption();
        QCOMPARE(captions, (QStringList {"Main View", "Device Video Playback", "Sys.Setting"}));
        // every page exists after any login; only the tabs depend on it
        for (int id = 0; id < MainWindow::PAGE_COUNT; ++id)
            QVERIFY(w.page(id));

        QWidget *pages[MainWindow::PAGE_COUNT];
        for (int id = 0; id < MainWindow::PAGE_COUNT; ++id)
            pages[id] = w.page(id);
        ToolPage *first = w.toolPage(0);
        // a local login joins: the other three tabs stand in place
        localUserLoggedIn = true;
        w.createToolPages(false);
        QCOMPARE(tabOrder(&w), (QList<int> {0, 1, 2, 3, 4, 5}));
        QCOMPARE(w.toolPage(0), first);
        w.createPages();
        for (int id = 0; id < MainWindow::PAGE_COUNT; ++id)
            QCOMPARE(w.page(id), pages[id]); // made once, then only shown or hidden
        QCOMPARE(w.findChildren<MainView *>().size(), 1);
        QCOMPARE(w.findChildren<ToolPage *>().size(), 6);
    }

    void secondLocalLoginFromTheDeviceList()
    {
        localUserLoggedIn = false;
        cloudAccountLoggedIn = true;
        MainWindow w;
        w.createPages();
        onModal([&](QWidget *modal) {
            // the login dialog signs the local user in and accepts
            localUserLoggedIn = true;
            static_cast<QDialog *>(modal)->accept();
        });
        emit w.mainView()->deviceList()->sigLoginAnother();
        QCOMPARE(tabOrder(&w), (QList<int> {0, 1, 2, 3, 4, 5}));
        QCOMPARE(w.recordSchedulePage()->reloadCount(), 1);

        // rejected: nothing changes
        onModal([](QWidget *modal) { static_cast<QDialog *>(modal)->reject(); });
        emit w.mainView()->deviceList()->sigLoginAnother();
        QCOMPARE(w.recordSchedulePage()->reloadCount(), 1);
    }

    void localLoginHasAllTabsAndOnlyTheCurrentPageShows()
    {
        MainWindow w;
        w.initMainWindow();
        QCOMPARE(tabOrder(&w), (QList<int> {0, 1, 2, 3, 4, 5}));
        w.show();
        for (int id = 0; id < MainWindow::PAGE_COUNT; ++id)
            QCOMPARE(w.page(id)->isVisible(), id == 0);
        // a click on a tab posts the page's id to the window
        QTest::mouseClick(w.toolPage(4), Qt::LeftButton);
        QCOMPARE(w.currentPageId(), 0);
        QApplication::sendPostedEvents(&w);
        QCOMPARE(w.currentPageId(), 4);
        for (int id = 0; id < MainWindow::PAGE_COUNT; ++id)
            QCOMPARE(w.page(id)->isVisible(), id == 4);
        // nothing reaches a closing window
        w.shutdown();
        QTest::mouseClick(w.toolPage(1), Qt::LeftButton);
        QApplication::sendPostedEvents(&w);
        QCOMPARE(w.currentPageId(), 4);
    }

    // ---- page switching

    void leavingDevicePlaybackDuringADownloadAsks_data()
    {
        QTest::addColumn<int>("target");
        QTest::addColumn<bool>("answerYes");
        QTest::addColumn<bool>("asks");
        QTest::addColumn<int>("expected");
        QTest::newRow("live view, No") << 0 << false << true << 3;
        QTest::newRow("local playback, No") << 2 << false << true << 3;
        QTest::newRow("live view, Yes") << 0 << true << true << 0;
        QTest::newRow("local playback, Yes") << 2 << true << true << 2;
        QTest::newRow("device management") << 1 << false << false << 1;
        QTest::newRow("strategies") << 4 << false << false << 4;
        QTest::newRow("settings") << 5 << false << false << 5;
    }
    void leavingDevicePlaybackDuringADownloadAsks()
    {
        QFETCH(int, target);
        QFETCH(bool, answerYes);
        QFETCH(bool, asks);
        QFETCH(int, expected);
        MainWindow w;
        w.createPages();
        w.switchPage(3);
        RecordWnd *records = w.devicePlaybackPage()->window();
        records->m_downloadTask = PlayerDevice::create();
        const int devicePlaybackStops = records->stopAllCount();
        const int localStops = w.localPlaybackPage()->window()->stopAllCount();

        bool asked = false;
        QString text;
        onModal([&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            QVERIFY(box);
            asked = true;
            text = box->text();
            box->button(answerYes ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        QCOMPARE(w.switchPage(target), 0);
        if (!asks)
            QTest::qWait(60); // a box would have been answered by now
        QCOMPARE(asked, asks);
        if (asks)
            QCOMPARE(text, QString("Currently downloading, do you want to end the download and jump to the interface?"));
        QCOMPARE(w.currentPageId(), expected);
        // the page left stops its replay; one kept stops nothing
        const bool moved = expected != 3;
        QCOMPARE(records->stopAllCount() - devicePlaybackStops, moved && (target == 0 || target == 2) ? 1 : 0);
        QCOMPARE(w.localPlaybackPage()->window()->stopAllCount() - localStops, moved && target == 0 ? 1 : 0);
        // a stray timer must not answer a later test's box
        QApplication::processEvents();
    }

    void liveViewStoppedForPlaybackIsRestoredOnce()
    {
        MainWindow w;
        w.createPages();
        MainviewVideoWidget *grid = w.mainView()->videoWidget();
        w.switchPage(3);
        w.stopLiveForPlayback(2);
        QVERIFY(w.isLiveViewSuspended());
        QCOMPARE(w.mainView()->stopAllPlayCount(), 1);
        QCOMPARE(w.mainView()->lastStopReason(), 2);
        w.switchPage(2); // other pages keep it suspended
        QVERIFY(w.isLiveViewSuspended());
        QCOMPARE(grid->restoreLocalCount(), 0);
        w.switchPage(0);
        QVERIFY(!w.isLiveViewSuspended());
        QCOMPARE(grid->restoreLocalCount(), 1);
        QCOMPARE(grid->restoreCloudCount(), 1);
        w.switchPage(3);
        w.switchPage(0);
        QCOMPARE(grid->restoreLocalCount(), 1);
    }

    // ---- remote configuration dialog

    void remoteConfigDialogSize_data()
    {
        QTest::addColumn<int>("screenWidth");
        QTest::addColumn<int>("screenHeight");
        QTest::addColumn<QSize>("size");
        QTest::newRow("1920") << 1920 << 1080 << QSize(1152, 810);
        QTest::newRow("2560") << 2560 << 1440 << QSize(1530, 1220);
        QTest::newRow("1280: the minimum") << 1280 << 800 << QSize(950, 710);
    }
    void remoteConfigDialogSize()
    {
        QFETCH(int, screenWidth);
        QFETCH(int, screenHeight);
        QFETCH(QSize, size);
        useScreen(screenWidth, screenHeight);
        MainWindow w;
        w.createPages();
        DKV_DEV_INFO device;
        device.eDevKind = 0;
        QSize seen;
        bool openWhileShown = false;
        onModal([&](QWidget *modal) {
            seen = modal->size();
            openWhileShown = w.isConfigDialogOpen();
            static_cast<QDialog *>(modal)->reject();
        });
        w.openRemoteConfig(&device, 2);
        QCOMPARE(seen, size);
        QVERIFY(openWhileShown);
        // closed: answers stop going to it, the object stays
        QVERIFY(!w.isConfigDialogOpen());
        QVERIFY(w.remoteConfigDialog());
        QCOMPARE(w.remoteConfigDialog()->device(), &device);
        QCOMPARE(w.remoteConfigDialog()->channel(), 2);
        QCOMPARE(w.remoteConfigDialog()->parentWidget(), w.mainView()->videoWidget());
    }

    void secondRemoteConfigReplacesTheFirst()
    {
        MainWindow w;
        w.createPages();
        DKV_DEV_INFO a, b;
        onModal([](QWidget *modal) { static_cast<QDialog *>(modal)->reject(); });
        w.openRemoteConfig(&a, 0);
        QPointer<RemoteConfigSetting> first = w.remoteConfigDialog();
        onModal([](QWidget *modal) { static_cast<QDialog *>(modal)->reject(); });
        w.openRemoteConfig(&b, 0);
        QVERIFY(first.isNull());
        QCOMPARE(w.remoteConfigDialog()->device(), &b);
    }

    void cloudCameraPanesMoveBackAfterTheDialog()
    {
        MainWindow w;
        w.createPages();
        DKV_DEV_INFO camera;
        camera.eDevKind = 2; // cloud camera
        qstrcpy(camera.szDevKey, "CLOUDCAM1");
        qstrcpy(camera.szDevId, "CLOUDCAM1");
        QWidget pane;
        camera.streamSlots[0].iStreamHandle = 1;
        camera.streamSlots[0].lstStreamWnd << &pane;
        // the dialog's preview moved the pane to the sub stream
        onModal([&](QWidget *modal) {
            camera.streamSlots[0].lstStreamWnd.clear();
            camera.streamSlots[0].iStreamHandle = 0;
            camera.streamSlots[1].lstStreamWnd << &pane;
            camera.streamSlots[1].iStreamHandle = 1;
            static_cast<QDialog *>(modal)->reject();
        });
        w.openRemoteConfig(&camera, 0);
        QCOMPARE(camera.streamSlots[0].lstStreamWnd, QList<QWidget *> {&pane});
        QVERIFY(camera.streamSlots[1].lstStreamWnd.isEmpty());
        camera.streamSlots[0].lstStreamWnd.clear();
    }

    // ---- frameless geometry

    void titleButtonsAndBannerFollowTheScreen_data()
    {
        QTest::addColumn<int>("screenWidth");
        QTest::addColumn<int>("side");
        QTest::newRow("1920") << 1920 << 19;
        QTest::newRow("1280: 12 raised to 15") << 1280 << 15;
        QTest::newRow("1600") << 1600 << 16;
        QTest::newRow("2560") << 2560 << 25;
    }
    void titleButtonsAndBannerFollowTheScreen()
    {
        QFETCH(int, screenWidth);
        QFETCH(int, side);
        useScreen(screenWidth, 1080);
        MainWindow w;
        w.layoutPages(true);
        for (const char *name : {"m_btnClose", "m_btnMax", "m_btnMin", "m_btnMenu"})
            QCOMPARE(w.findChild<QPushButton *>(name)->size(), QSize(side, side));
        auto *banner = w.findChild<QLabel *>("m_lbFactorymodetips");
        QCOMPARE(banner->height(), 80 - side);
        QCOMPARE(banner->font().pixelSize(), 20);
    }

    void pagesStandBelowTheTitleBar()
    {
        MainWindow w;
        w.initMainWindow();
        QCOMPARE(w.geometry(), QRect(0, 0, 1920, 1040));
        for (int id = 0; id < MainWindow::PAGE_COUNT; ++id)
            QCOMPARE(w.page(id)->geometry(), QRect(1, 82, 1918, 958));
        w.findChild<QPushButton *>("m_btnMax")->click(); // restore
        QVERIFY(!w.isMaximized());
        for (int id = 0; id < MainWindow::PAGE_COUNT; ++id)
            QCOMPARE(w.page(id)->geometry(), QRect(1, 82, 1176 - 7, 664 - 87));
    }

    void maximiseToggle_data()
    {
        QTest::addColumn<int>("screenWidth");
        QTest::addColumn<int>("screenHeight");
        QTest::addColumn<QRect>("restored");
        QTest::newRow("1920") << 1920 << 1080 << QRect(372, 188, 1176, 664);
        QTest::newRow("2560") << 2560 << 1440 << QRect(640, 233, 1280, 933);
        QTest::newRow("1024: nothing") << 1024 << 768 << QRect();
    }
    void maximiseToggle()
    {
        QFETCH(int, screenWidth);
        QFETCH(int, screenHeight);
        QFETCH(QRect, restored);
        useScreen(screenWidth, screenHeight);
        MainWindow w;
        w.initMainWindow();
        const QRect full(0, 0, screenWidth, screenHeight - 40);
        QCOMPARE(w.geometry(), full);
        QPushButton *max = w.findChild<QPushButton *>("m_btnMax");
        max->click();
        if (restored.isNull()) {
            QVERIFY(w.isMaximized());
            QCOMPARE(w.geometry(), full);
            return;
        }
        QVERIFY(!w.isMaximized());
        QCOMPARE(w.geometry(), restored);
        max->click();
        QVERIFY(w.isMaximized());
        QCOMPARE(w.geometry(), full);
    }

    void dragStartsOnlyOnTheTitleBar_data()
    {
        QTest::addColumn<int>("pressY");
        QTest::addColumn<bool>("maximised");
        QTest::addColumn<bool>("moves");
        QTest::newRow("title bar") << 40 << false << true;
        QTest::newRow("80 px down") << 80 << false << true;
        QTest::newRow("just below the title bar") << 81 << false << false;
        QTest::newRow("maximised") << 40 << true << false;
    }
    void dragStartsOnlyOnTheTitleBar()
    {
        QFETCH(int, pressY);
        QFETCH(bool, maximised);
        QFETCH(bool, moves);
        MainWindow w;
        w.initMainWindow();
        if (!maximised)
            w.findChild<QPushButton *>("m_btnMax")->click();
        const QRect before = w.geometry();
        const QPoint press = before.topLeft() + QPoint(300, pressY);
        sendMouse(&w, QEvent::MouseMove, press, Qt::NoButton);
        sendMouse(&w, QEvent::MouseButtonPress, press, Qt::LeftButton);
        sendMouse(&w, QEvent::MouseMove, press + QPoint(30, 20), Qt::LeftButton);
        sendMouse(&w, QEvent::MouseButtonRelease, press + QPoint(30, 20), Qt::NoButton);
        QCOMPARE(w.geometry(), moves ? before.translated(30, 20) : before);
        QCOMPARE(w.mainView()->overlayUpdateCount(), moves ? 1 : 0);
    }

    void borderRegionsAndCursors_data()
    {
        QTest::addColumn<QPoint>("offset"); // from the window's top-left; size 1176 x 664
        QTest::addColumn<int>("region");
        QTest::addColumn<int>("shape");
        QTest::newRow("top-left") << QPoint(1, 1) << 4 << int(Qt::SizeFDiagCursor);
        QTest::newRow("bottom-right") << QPoint(1174, 662) << 6 << int(Qt::SizeFDiagCursor);
        QTest::newRow("bottom-left") << QPoint(0, 663) << 5 << int(Qt::SizeBDiagCursor);
        QTest::newRow("top-right") << QPoint(1175, 2) << 7 << int(Qt::SizeBDiagCursor);
        QTest::newRow("left") << QPoint(2, 300) << 2 << int(Qt::SizeHorCursor);
        QTest::newRow("right") << QPoint(1173, 300) << 3 << int(Qt::SizeHorCursor);
        QTest::newRow("top") << QPoint(500, 0) << 0 << int(Qt::SizeVerCursor);
        QTest::newRow("bottom") << QPoint(500, 661) << 1 << int(Qt::SizeVerCursor);
        QTest::newRow("inside") << QPoint(500, 3) << 8 << int(Qt::ArrowCursor);
        QTest::newRow("outside the band") << QPoint(3, 300) << 8 << int(Qt::ArrowCursor);
    }
    void borderRegionsAndCursors()
    {
        QFETCH(QPoint, offset);
        QFETCH(int, region);
        QFETCH(int, shape);
        MainWindow w;
        w.initMainWindow();
        w.findChild<QPushButton *>("m_btnMax")->click();
        QCOMPARE(w.size(), QSize(1176, 664));
        w.updateResizeRegion(w.geometry().topLeft() + offset);
        QCOMPARE(w.resizeRegion(), region);
        QCOMPARE(int(w.cursor().shape()), shape);
    }

    void resizeIsBoundedButAlwaysRelaysOut_data()
    {
        // a restored window of 1176 x 800 at (372, 188); the desktop is 1920 x 1040
        QTest::addColumn<QPoint>("grab");   // offset of the press from the top-left
        QTest::addColumn<QPoint>("drag");   // how far the cursor goes
        QTest::addColumn<QRect>("after");
        QTest::newRow("right, wider") << QPoint(1175, 300) << QPoint(200, 0) << QRect(372, 188, 1375, 800);
        QTest::newRow("right, under 1024") << QPoint(1175, 300) << QPoint(-200, 0) << QRect(372, 188, 1176, 800);
        QTest::newRow("right, to the desktop width") << QPoint(1175, 300) << QPoint(745, 0) << QRect(372, 188, 1176, 800);
        QTest::newRow("bottom, under 768") << QPoint(500, 799) << QPoint(0, -50) << QRect(372, 188, 1176, 800);
        QTest::newRow("bottom, to the desktop height") << QPoint(500, 799) << QPoint(0, 201) << QRect(372, 188, 1176, 800);
        QTest::newRow("bottom-right") << QPoint(1175, 799) << QPoint(100, 100) << QRect(372, 188, 1275, 899);
        QTest::newRow("left, wider") << QPoint(1, 300) << QPoint(-100, 0) << QRect(273, 188, 1275, 800);
        QTest::newRow("top-left") << QPoint(1, 1) << QPoint(-50, -50) << QRect(323, 139, 1225, 849);
    }
    void resizeIsBoundedButAlwaysRelaysOut()
    {
        QFETCH(QPoint, grab);
        QFETCH(QPoint, drag);
        QFETCH(QRect, after);
        MainWindow w;
        w.initMainWindow();
        w.findChild<QPushButton *>("m_btnMax")->click();
        w.setGeometry(QRect(372, 188, 1176, 800));
        const QPoint press = w.geometry().topLeft() + grab;
        sendMouse(&w, QEvent::MouseMove, press, Qt::NoButton);
        QVERIFY(w.resizeRegion() != MainWindow::REGION_NONE);
        sendMouse(&w, QEvent::MouseButtonPress, press, Qt::LeftButton);
        const int layouts = w.mainView()->leftPanelRefreshCount();
        sendMouse(&w, QEvent::MouseMove, press + drag, Qt::LeftButton);
        QCOMPARE(w.geometry(), after);
        QVERIFY(w.mainView()->leftPanelRefreshCount() > layouts); // laid out again in any case
        sendMouse(&w, QEvent::MouseButtonRelease, press + drag, Qt::NoButton);
        QCOMPARE(int(w.cursor().shape()), int(Qt::ArrowCursor));
    }

    void fontsOfTwelveAreSetAgainAfterAResize_data()
    {
        QTest::addColumn<int>("screenWidth");
        QTest::addColumn<bool>("points");
        QTest::newRow("1920: pixels") << 1920 << false;
        QTest::newRow("2560: points") << 2560 << true;
    }
    void fontsOfTwelveAreSetAgainAfterAResize()
    {
        QFETCH(int, screenWidth);
        QFETCH(bool, points);
        useScreen(screenWidth, 1440);
        MainWindow w;
        auto *pixels = new QLabel("px", &w);
        auto *pointSized = new QLabel("pt", &w);
        auto *other = new QLabel("14", &w);
        QFont f("DejaVu Sans");
        f.setPixelSize(12);
        pixels->setFont(f);
        f.setPointSize(12);
        pointSized->setFont(f);
        f.setPixelSize(14);
        other->setFont(f);
        QResizeEvent resize(QSize(1300, 800), w.size());
        QApplication::sendEvent(&w, &resize);
        for (QLabel *l : {pixels, pointSized}) {
            QCOMPARE(l->font().pixelSize(), points ? -1 : 12);
            QCOMPARE(l->font().pointSize(), points ? 12 : -1);
        }
        QCOMPARE(other->font().pixelSize(), 14);
        QCOMPARE(QApplication::font().family(), QString("Arial"));
        QCOMPARE(points ? QApplication::font().pointSize() : QApplication::font().pixelSize(), 12);
    }

    // ---- repair mode

    void normalModeShowsNoDialogAndNoBanner()
    {
        setFacMode(0);
        int zero = 0;
        setLocalConfig(CFG_ITEM_MODE_WORD, &zero);
        MainWindow w;
        bool dialog = false;
        onModal([&](QWidget *modal) {
            dialog = true;
            static_cast<QDialog *>(modal)->reject();
        });
        w.showModeBanner();
        QTest::qWait(60);
        QVERIFY(!dialog);
        QCOMPARE(g_runMode, 0);
        QVERIFY(!w.isFactoryMode());
        QVERIFY(w.findChild<QLabel *>("m_lbFactorymodetips")->isHidden());
        QVERIFY(!w.findChild<QPushButton *>("m_btnCloudUser")->isHidden());
    }

    void repairModeAnswers_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("ticks");           // times the box is clicked
        QTest::addColumn<bool>("repair");          // repair mode afterwards
        QTest::addColumn<int>("word");             // stored mode word
        QTest::addColumn<bool>("dialogNextStart");
        QTest::newRow("keep") << "Repair mode" << 0 << true << 0x0F << true;
        QTest::newRow("keep, do not remind") << "Repair mode" << 1 << true << 0x1F << false;
        QTest::newRow("ticked and unticked") << "Repair mode" << 2 << true << 0x0F << true;
        QTest::newRow("normal mode") << "Return to normal mode" << 1 << false << 0 << true;
        QTest::newRow("escape") << QString() << 0 << true << 0x0F << true;
    }
    void repairModeAnswers()
    {
        QFETCH(QString, button);
        QFETCH(int, ticks);
        QFETCH(bool, repair);
        QFETCH(int, word);
        QFETCH(bool, dialogNextStart);
        int zero = 0;
        setLocalConfig(CFG_ITEM_MODE_WORD, &zero);
        setFacMode(1);
        QCOMPARE(modeWord(), 0x0F);
        {
            MainWindow w;
            QString text;
            onModal([&](QWidget *modal) {
                auto *tips = qobject_cast<ModeTips *>(modal);
                QVERIFY(tips);
                text = tips->textLabel()->text();
                for (int i = 0; i < ticks; ++i)
                    tips->checkBox()->click();
                if (button.isEmpty()) {
                    QTest::keyClick(tips, Qt::Key_Escape);
                    return;
                }
                for (QPushButton *b : tips->findChildren<QPushButton *>())
                    if (b->text() == button)
                        b->click();
            });
            w.showModeBanner();
            QVERIFY(text.startsWith("The current mode is repair mode."));
            QCOMPARE(modeWord(), word);
            QCOMPARE(w.isFactoryMode(), repair);
            QCOMPARE(g_runMode, repair ? 2 : 0);
            auto *banner = w.findChild<QLabel *>("m_lbFactorymodetips");
            QCOMPARE(banner->isHidden(), !repair);
            if (repair) {
                QCOMPARE(banner->text(), QString("RepairMode\n1.0.13.4"));
                QCOMPARE(banner->palette().color(QPalette::WindowText), QColor(Qt::red));
            }
            QCOMPARE(w.findChild<QPushButton *>("m_btnCloudUser")->isHidden(), repair);
        }
        // the next start, FacMode still on
        setFacMode(1);
        MainWindow next;
        bool dialog = false;
        onModal([&](QWidget *modal) {
            dialog = true;
            static_cast<QDialog *>(modal)->reject();
        });
        next.showModeBanner();
        QTest::qWait(60);
        QCOMPARE(dialog, dialogNextStart);
        QVERIFY(next.isFactoryMode()); // FacMode sets the bits at every start
        QVERIFY(!next.findChild<QLabel *>("m_lbFactorymodetips")->isHidden());
        setFacMode(0);
        setLocalConfig(CFG_ITEM_MODE_WORD, &zero);
    }

    void repairTipsComeBeforeTheLogin()
    {
        int zero = 0;
        setLocalConfig(CFG_ITEM_MODE_WORD, &zero);
        setFacMode(1);
        StartWindow w;
        int loginsDuringTips = -1;
        onModal([&](QWidget *modal) {
            loginsDuringTips = w.logins;
            static_cast<ModeTips *>(modal)->factoryModeButton()->click();
        });
        w.slotCheckUpgradeVersionResult(0, QString(), TUpgradeInfo());
        QCOMPARE(loginsDuringTips, 0);
        QCOMPARE(w.logins, 1);
        QCOMPARE(w.runModeAtLogin, 2); // the login sees repair mode
        setFacMode(0);
        setLocalConfig(CFG_ITEM_MODE_WORD, &zero);
    }

    // ---- exit

    void closeGivesZeroAndRestartGives777_data()
    {
        QTest::addColumn<bool>("restart");
        QTest::addColumn<int>("code");
        QTest::newRow("close") << false << 0;
        QTest::newRow("change user") << true << 777;
    }
    void closeGivesZeroAndRestartGives777()
    {
        QFETCH(bool, restart);
        QFETCH(int, code);
        MainWindow w;
        w.createPages();
        w.show();
        QTimer::singleShot(0, &w, [&] {
            if (restart)
                emit ModuleSignalCtrl::instance()->signalCloseApp(true, QString());
            else
                w.close();
        });
        QCOMPARE(QCoreApplication::exec(), code);
        QVERIFY(w.isExiting() && w.isClosing());
        QVERIFY(!g_clientFunction);
    }

    void installerStartsAfterTheExit()
    {
        // a path with a blank: started as a program, never through a command line
        const QString marker = m_dir.filePath("installed");
        const QString script = m_dir.writeFile("up grade/install me.sh",
                                               QString("#!/bin/sh\necho done > '%1'\n").arg(marker).toUtf8());
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        MainWindow w;
        QTimer::singleShot(0, &w, [&] { emit ModuleSignalCtrl::instance()->signalCloseApp(false, script); });
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(vantora::test::waitFor([&] { return QFile::exists(marker); }, 5000));
    }

    void shutdownRunsInOrderAndSkipsMissingPages()
    {
        {
            MainWindow bare;
            bare.shutdown();
            QCOMPARE(bare.shutdownLog(), (QStringList {"timers", "video", "sdk", "lan", "registries", "client"}));
            QVERIFY(bare.isClosing());
            QVERIFY(!g_clientFunction);
        }
        MainWindow w;
        w.createPages();
        const int nameStops = DevNameManagement::instance()->stopAllCount();
        QVERIFY(w.nvrChannelListTimer() && w.nvrChannelListTimer()->isActive());
        w.shutdown();
        QCOMPARE(w.shutdownLog(), (QStringList {"timers", "video", "sdk", "localPlayback", "devicePlayback",
                                                "recordSchedule", "liveView", "lan", "registries", "client"}));
        QVERIFY(!w.nvrChannelListTimer()->isActive());
        QVERIFY(!w.isVisible());
        QVERIFY(!w.localPlaybackPage()->window());
        QVERIFY(!w.devicePlaybackPage()->window());
        QCOMPARE(w.recordSchedulePage()->stopAllCount(), 1);
        QCOMPARE(w.mainView()->stopAllPreviewCount(), 1);
        QCOMPARE(DevNameManagement::instance()->stopAllCount(), nameStops + 1);
        QVERIFY(!g_clientFunction);
    }

    void aThrowingStepEndsTheRestButTheExitStands()
    {
        MainWindow w;
        w.createPages();
        MainWindow::setShutdownHook([](const QString &step) {
            if (step == "recordSchedule")
                throw std::runtime_error("stop");
        });
        QTimer::singleShot(0, &w, [&] { w.slotCloseApp(false, QString()); });
        QCOMPARE(QCoreApplication::exec(), 0);
        QCOMPARE(w.shutdownLog().last(), QString("recordSchedule"));
        QCOMPARE(w.recordSchedulePage()->stopAllCount(), 0);
        QCOMPARE(w.mainView()->stopAllPreviewCount(), 0);
        QVERIFY(!w.isClosing());
        QVERIFY(w.isExiting());
    }

    void strategyStopRequestsReachThePageQueued()
    {
        MainWindow w;
        w.createPages();
        std::thread recorder([&] { emit w.recordScheduleToStop("Default Strategy", 2); });
        recorder.join();
        QCOMPARE(w.recordSchedulePage()->stopRequestCount(), 0); // not on the recording thread
        QVERIFY(vantora::test::waitFor([&] { return w.recordSchedulePage()->stopRequestCount() == 1; }));
        QCOMPARE(w.recordSchedulePage()->lastStoppedScheme(), QString("Default Strategy"));
        QCOMPARE(w.recordSchedulePage()->lastStopReason(), 2);
    }

    void nvrChannelListTimerStartsAgainAfterEachRun()
    {
        MainWindow w;
        TTimer *timer = w.nvrChannelListTimer();
        QVERIFY(timer);
        QCOMPARE(timer->interval(), 600000);
        for (int run = 1; run <= 2; ++run) {
            QMetaObject::invokeMethod(&w, "slotGetNVRChannelListTimeout");
            QCOMPARE(w.nvrChannelListRuns(), run);
            QVERIFY(timer->isActive());
        }
    }

    void missingSkinsAndStyleSheetAreSilent()
    {
        vantora::test::TempProgramDir empty;
        const QString saved = appRootDir;
        appRootDir = empty.path();
        {
            MainWindow w;
            w.initMainWindow();
            QVERIFY(w.styleSheet().isEmpty());
            QVERIFY(!w.findChild<QLabel *>("m_lblImage")->pixmap() || w.findChild<QLabel *>("m_lblImage")->pixmap()->isNull());
            w.show();
            QVERIFY(!w.grab().isNull());
        }
        appRootDir = saved;
        MainWindow w;
        w.initMainWindow();
        QVERIFY(w.styleSheet().contains("QScrollBar"));
        QVERIFY(!w.findChild<QLabel *>("m_lblImage")->pixmap()->isNull());
    }

    // Last: the timer thread cannot be started again in this process.
    void noTimerManagerLeavesNoNvrTimer()
    {
        TTimerManager::shutdown();
        MainWindow w;
        QVERIFY(!w.nvrChannelListTimer());
        QMetaObject::invokeMethod(&w, "slotGetNVRChannelListTimeout");
        w.shutdown();
        QCOMPARE(w.shutdownLog().last(), QString("client"));
    }
};

VANTORA_TEST_MAIN(TstMainWindow)
#include "tst_main_window.moc"
