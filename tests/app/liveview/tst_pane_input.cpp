// Mouse input, overlays, zoom, swaps and the context menu of the live panes, under Xvfb,
// with a devsim camera on loopback for the locate command and the playing panes.

#include "../video/render_fixture.h"

#include "app_globals.h"
#include "dev_info_manager.h"
#include "dev_sim.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "drive_away_management.h"
#include "local_config.h"
#include "main_view.h"
#include "main_view_console_form.h"
#include "main_window.h"
#include "mainview_ptz_widget.h"
#include "mainview_video_widget.h"
#include "ptz_locate_widget.h"
#include "real_play_menu.h"
#include "socket_log_manager.h"
#include "stavel.h"
#include "qnvr_web_message_box.h"
#include "t_dev_response_info.h"
#include "test_support.h"
#include "vantora_client_function.h"
#include "vantora_event.h"
#include "video_form.h"
#include "video_form_console.h"
#include "video_form_d3d.h"
#include "video_management.h"
#include "video_record_status.h"
#include "virtual_device.h"

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>

#include <memory>

using vantora::test::waitFor;

namespace {

// The menus the panes ran, with their visible items; the test may pick one to trigger.
QList<QStringList> g_menus;
QString g_pick;
void recordMenu(QMenu *menu, const QPoint &)
{
    QStringList shown;
    for (QAction *a : menu->actions())
        if (a->isVisible())
            shown << a->text();
    g_menus << shown;
    for (QAction *a : menu->actions())
        if (a->text() == g_pick)
            a->trigger();
}

QStringList visibleItems(RealPlayMenu *m)
{
    QStringList out;
    for (QAction *a : m->menu()->actions())
        if (a->isVisible())
            out << a->text();
    return out;
}

QStringList g_debug;
QtMessageHandler g_previous = nullptr;
void tapDebug(QtMsgType type, const QMessageLogContext &ctx, const QString &msg)
{
    if (msg.contains(QLatin1String("on Menu")))
        g_debug << msg;
    if (g_previous)
        g_previous(type, ctx, msg);
}

class FakeDriveAway : public DriveAwayManager
{
public:
    bool active = false;
    int starts = 0, stops = 0;
    void paint(QPainter *, const QSize &) override {}
    bool isActive() const override { return active; }
    void requestStart() override { ++starts; }
    void stop() override { ++stops; }
};

// A pane whose drive-away binding the test sets.
template <class P>
class Probe : public P
{
public:
    using P::P;
    void bindDriveAway(DriveAwayManager *m)
    {
        this->m_driveAwayManager = m;
        this->connectDriveAway();
    }
    bool driveAwayDirty() const { return this->m_driveAwayDirty; }
    void clearDirty() { this->m_driveAwayDirty = false; }
    QLabel *driveAwayLabel() const { return this->m_driveAwayLabel; }
    // Direct3D panes only
    void setZoom(double scale, const QRectF &rect)
    {
        QMutexLocker l(&this->m_zoomLock);
        this->m_zoomScale = scale;
        this->m_zoomSourceRect = rect;
    }
};

void sendMouse(QWidget *w, QEvent::Type type, Qt::MouseButton button, const QPoint &at)
{
    QMouseEvent e(type, at, w->mapToGlobal(at), button, type == QEvent::MouseButtonRelease ? Qt::NoButton : button,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

} // namespace

class TestPaneInput : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    DevSim m_sim;
    QWidget m_receiver;
    std::unique_ptr<VantoraClientFunction> m_client;
    std::unique_ptr<MainWindow> m_window;
    DKV_DEV_INFO *m_cam = nullptr;
    int m_records = 0;

    DKV_DEV_INFO *addRecord(int kind)
    {
        DKV_DEV_INFO source;
        resetDevInfo(&source);
        source.eDevKind = uint32_t(kind);
        const QByteArray key = "7" + QByteArray::number(1000 + ++m_records);
        copyText(source.szDevKey, key.constData());
        copyText(source.szDevId, key.constData());
        DKV_DEV_INFO *added = nullptr;
        if (m_client->getDevInfoManager()->addOrUpdateDevInfo(&source, &added) != 0)
            return nullptr;
        return added;
    }

    std::unique_ptr<MainView> makeView()
    {
        auto view = std::make_unique<MainView>();
        view->resize(1100, 700);
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get()))
            return nullptr;
        QTest::qWait(150);   // the grid's re-layout after its show
        return view;
    }

    template <class P>
    bool playUntilFrames(P *pane, DKV_DEV_INFO *d)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (pane->playDevice(d, 0) != 0)
                return false;
            if (waitFor([&] { return pane->rendererShowsFrames(); }, 10000))
                return true;
            pane->stopPlay(true);
        }
        return false;
    }

    template <class P> void overlayCase(const QSize &size);
    template <class P> void enterCase();
    template <class P> void swapCase();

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
        DeviceConfig d;
        d.name = "Input Cam";
        d.password = "inputpw";
        d.serial = "SIMINPUT1";
        d.model = "IPC-S2";
        d.address = "127.0.0.31";
        d.main = {320, 180, 25, 300000};
        d.sub = {192, 108, 15, 100000};
        c.devices << d;
        QString error;
        QVERIFY2(m_sim.start(c, &error), qPrintable(error));
        m_client = std::make_unique<VantoraClientFunction>(&m_receiver);
        m_window = std::make_unique<MainWindow>();
        m_cam = addRecord(DEV_KIND_LAN_IPC);
        QVERIFY(m_cam);
        copyText(m_cam->szDevKey, "127.0.0.31");
        copyText(m_cam->devLoginUser, "admin");
        copyText(m_cam->devLoginPassword, "inputpw");
        m_cam->lLoginHandle = DVK_Loc_Login("127.0.0.31", m_sim.port(0), "admin", "inputpw", nullptr, "", -1);
        QVERIFY(m_cam->lLoginHandle > 0);
        m_cam->iOnlineState = 1;
        LivePaneServices::runMenu = recordMenu;
        g_previous = qInstallMessageHandler(tapDebug);
    }

    void cleanupTestCase()
    {
        qInstallMessageHandler(g_previous);
        QCoreApplication::sendPostedEvents(m_window.get());
        DVK_Loc_Logout(m_cam->lLoginHandle);
        m_window.reset();
        m_client.reset();
        m_sim.stop();
        SocketLogManager::instance()->stop();
        cms_db_close();
    }

    void init()
    {
        g_menus.clear();
        g_pick.clear();
        g_debug.clear();
        g_engineerStatus = 1;
        renderMode = 0;
    }

    // --- context menu --------------------------------------------------------------------
    void menuItems_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QStringList>("items");
        const QString all[] = {"Stream", "Stop preview", "Stop all preview", "Manual recording", "Capture"};
        const QStringList head(std::begin(all), std::end(all));
        QTest::newRow("cloud camera") << int(DEV_KIND_CLOUD_IPC) << "owner"
                                      << head + QStringList{"Intercom", "Sound", "Remote Setting"};
        QTest::newRow("LAN camera") << int(DEV_KIND_LAN_IPC) << ""
                                    << head + QStringList{"Intercom", "Sound", "Remote Setting", "Sync.time"};
        QTest::newRow("LAN recorder channel")
            << int(DEV_KIND_LAN_NVR) << "" << head + QStringList{"Intercom", "Sound", "Sync.time", "Video Manage"};
        QTest::newRow("ONVIF camera") << int(DEV_KIND_ONVIF) << "" << head + QStringList{"Sound", "Sync.time"};
        QTest::newRow("shared cloud camera without 003")
            << int(DEV_KIND_CLOUD_IPC) << "shared" << head + QStringList{"Intercom", "Sound"};
        QTest::newRow("shared cloud camera with 003")
            << int(DEV_KIND_CLOUD_IPC) << "shared003" << head + QStringList{"Intercom", "Sound", "Remote Setting"};
        QTest::newRow("cloud account no engineer")
            << int(DEV_KIND_CLOUD_IPC) << "noengineer" << head + QStringList{"Intercom", "Sound"};
        QTest::newRow("plan blocks playing") << int(DEV_KIND_CLOUD_IPC) << "blocked" << head + QStringList{"Intercom", "Sound"};
        QTest::newRow("drive-away camera")
            << int(DEV_KIND_LAN_IPC) << "driveaway"
            << head + QStringList{"Intercom", "Sound", "Drive Away", "Remote Setting", "Sync.time"};
    }
    void menuItems()
    {
        QFETCH(int, kind);
        QFETCH(QString, setup);
        QFETCH(QStringList, items);
        MainviewVideoWidget grid;
        VideoForm *pane = grid.videoForm(0);
        DKV_DEV_INFO *d = addRecord(kind);
        QVERIFY(d);
        d->isBinder = setup.startsWith("shared") ? 0 : 1;
        if (setup == "shared003")
            copyText(d->sharePermission, "001,003");
        if (setup == "noengineer")
            g_engineerStatus = 0;
        if (setup == "blocked") {
            d->devSubType = 3;
            d->isTstCard = 1;
            d->comboType = 1;
            d->NetWorkMode = 2;
        }
        if (setup == "driveaway")
            d->bIotDriveAway = 1;
        pane->setDevice(d);
        pane->createMenu();
        pane->prepareMenu();
        QCOMPARE(visibleItems(pane->contextMenu()), items);
        if (kind == DEV_KIND_CLOUD_IPC)
            QCOMPARE(pane->contextMenu()->menu()->actions().size(), 9);
        else
            QCOMPARE(pane->contextMenu()->menu()->actions().size(), 11);
        pane->setDevice(nullptr);
    }

    // Ticks as the pane's state is before each show; Mainstream on the main stream only
    // writes its line.
    void menuTicks()
    {
        MainviewVideoWidget grid;
        VideoForm *pane = grid.videoForm(0);
        pane->createMenu();
        pane->prepareMenu();
        RealPlayMenu *m = pane->contextMenu();
        for (int i = 0; i < RealPlayMenu::SubItemCount; ++i)
            QVERIFY2(!m->subAction(RealPlayMenu::SubItem(i))->isChecked(), "no device: nothing ticked");

        DKV_DEV_INFO *d = addRecord(DEV_KIND_LAN_IPC);
        d->bIotDriveAway = 1;
        d->eTalkState = 3;
        d->streamSlots[1].bManualRecording = 1;
        FakeDriveAway manager;
        manager.active = true;
        auto *probe = new Probe<VideoForm>(&grid, 70);
        probe->setDevice(d);
        probe->setStreamIndex(1);
        probe->setSoundState(true);
        probe->bindDriveAway(&manager);
        probe->createMenu();
        probe->prepareMenu();
        m = probe->contextMenu();
        using S = RealPlayMenu;
        QCOMPARE(m->subAction(S::MainStream)->isChecked(), false);
        QCOMPARE(m->subAction(S::SubStream)->isChecked(), true);
        for (S::SubItem open : {S::RecordOpen, S::TalkOpen, S::SoundOpen, S::DriveAwayOpen})
            QVERIFY(m->subAction(open)->isChecked());
        for (S::SubItem close : {S::RecordClose, S::TalkClose, S::SoundClose, S::DriveAwayClose})
            QVERIFY(!m->subAction(close)->isChecked());
        // a new menu on the next click describes the state then
        d->eTalkState = 0;
        probe->setStreamIndex(0);
        probe->createMenu();
        probe->prepareMenu();
        QCOMPARE(probe->contextMenu()->subAction(S::TalkOpen)->isChecked(), false);
        QCOMPARE(probe->contextMenu()->subAction(S::MainStream)->isChecked(), true);

        // Mainstream while the main stream shows: the line, no switch
        g_debug.clear();
        emit probe->contextMenu()->signalMainStreamTriggered();
        QCOMPARE(g_debug, QStringList{"70 on Menu onStream"});
        int stream = -1;
        probe->getStreamIndex(stream);
        QCOMPARE(stream, 0);
        // the drive-away items reach the bound manager
        emit probe->contextMenu()->signalOpenDriveAwayTriggered();
        emit probe->contextMenu()->signalCloseDriveAwayTriggered();
        QCOMPARE(manager.starts, 1);
        QCOMPARE(manager.stops, 1);
        probe->bindDriveAway(nullptr);
        probe->setSoundState(false);
        probe->setDevice(nullptr);
        delete probe;
    }

    // Intercom / Close on a talking pane while another pane sounds: the sound ends and so
    // does the talk.
    void intercomCloseWithSoundOn()
    {
        MainviewVideoWidget grid;
        VideoForm *talking = grid.videoForm(0);
        VideoForm *sounding = grid.videoForm(1);
        DKV_DEV_INFO *other = addRecord(DEV_KIND_LAN_IPC);
        for (DKV_DEV_INFO *d : {m_cam, other}) {
            d->bAudioSupport = 1;
            d->audioParams[0] = 8000;
            d->audioParams[1] = 16;
            d->audioParams[2] = 1;
        }
        talking->setDevice(m_cam);
        talking->setTalkState(3);
        sounding->setDevice(other);
        sounding->setSoundState(true);
        other->streamSlots[0].bSoundOn = 1;
        QVERIFY(grid.isSoundOnFlag());
        talking->createMenu();
        emit talking->contextMenu()->signalCloseTalkTriggered();
        QVERIFY(!grid.isSoundOnFlag());
        QVERIFY(!sounding->isSoundOn());
        QCOMPARE(m_cam->eTalkState, 1);   // the talk is closing
        talking->setTalkState(0);
        talking->setDevice(nullptr);
        sounding->setDevice(nullptr);
    }

    // Right click: the menu runs unless the page is full screen; Stop preview and Stop all
    // preview through the menu.
    void rightClickAndStops()
    {
        auto view = makeView();
        QVERIFY(view);
        MainviewVideoWidget *grid = view->videoWidget();
        grid->setSplitScreen(4, false);
        VideoForm *pane = grid->videoForm(1);
        QVERIFY(playUntilFrames(pane, m_cam));
        pane->showMessage("a message");

        // a drawn region: the renderer's right press finishes it
        pane->setRegionVisible(1);
        pane->setDefaultRegion();
        view->setFullScreen(true);
        QTest::qWait(100);
        sendMouse(pane, QEvent::MouseButtonPress, Qt::RightButton, QPoint(20, 20));
        QVERIFY(g_menus.isEmpty());
        QCOMPARE(pane->contextMenu(), nullptr);
        QVERIFY2(!pane->m_regionFinished, "the renderer's press handler ran");
        view->setFullScreen(false);
        QTest::qWait(100);
        sendMouse(pane, QEvent::MouseButtonPress, Qt::RightButton, QPoint(20, 20));
        QCOMPARE(g_menus.size(), 1);
        QVERIFY(pane->m_regionFinished);
        pane->setRegionVisible(0);
        g_menus.clear();

        g_pick = "Stop all preview";
        const int stops = view->consoleForm()->stopClicks();
        sendMouse(pane, QEvent::MouseButtonPress, Qt::RightButton, QPoint(20, 20));
        QCOMPARE(g_menus.size(), 1);
        QCOMPARE(view->consoleForm()->stopClicks(), stops + 1);

        g_pick = "Stop preview";
        sendMouse(pane, QEvent::MouseButtonPress, Qt::RightButton, QPoint(20, 20));
        QCOMPARE(g_menus.size(), 2);
        QVERIFY(!pane->isRealPlaying());
        QCOMPARE(pane->device(), nullptr);
        QVERIFY(pane->messageLabel()->isHidden());
        QVERIFY(waitFor([&] { return m_cam->streamSlots[0].iStreamHandle <= 0; }, 15000));
    }

    // --- double click ----------------------------------------------------------------------
    void doubleClickTogglesSplit()
    {
        auto view = makeView();
        QVERIFY(view);
        MainviewVideoWidget *grid = view->videoWidget();
        grid->setSplitScreen(4, false);
        VideoForm *pane = grid->videoForm(2);
        // the first press of a double click selects the pane
        sendMouse(pane, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(10, 10));
        QVERIFY(view->isDragging());
        // released on the pane itself: the drag ends without a swap
        sendMouse(pane, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(10, 10));
        QCOMPARE(grid->selectedSlot(), 2);
        QVERIFY(!view->isDragging());
        sendMouse(pane, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(10, 10));
        QVERIFY(view->isDragging());
        // The pane re-arms on a one-second timer of the event loop. Only the posted split
        // events are delivered between the two double clicks, so the second one comes
        // within the second however long a loaded machine takes to spin the loop.
        sendMouse(pane, QEvent::MouseButtonDblClick, Qt::LeftButton, QPoint(10, 10));
        QVERIFY(!view->isDragging());
        QCoreApplication::sendPostedEvents(view.get());
        QCOMPARE(grid->splitScreen(), 1);
        QCOMPARE(grid->splitToRestore(), 4);
        QVERIFY(pane->isVisible());
        // within the second: ignored
        sendMouse(pane, QEvent::MouseButtonDblClick, Qt::LeftButton, QPoint(10, 10));
        QCoreApplication::sendPostedEvents(view.get());
        QCOMPARE(grid->splitScreen(), 1);
        QCOMPARE(grid->splitToRestore(), 4);
        QTest::qWait(100);
        QCOMPARE(grid->splitScreen(), 1);
        QCOMPARE(grid->splitToRestore(), 4);
        QTest::qWait(1000);
        sendMouse(pane, QEvent::MouseButtonDblClick, Qt::LeftButton, QPoint(10, 10));
        QTRY_COMPARE(grid->splitScreen(), 4);
        QCOMPARE(grid->splitToRestore(), 0);
        // in full screen it only leaves full screen
        QTest::qWait(1100);
        view->setFullScreen(true);
        QVERIFY(view->isFullScreen());
        sendMouse(pane, QEvent::MouseButtonDblClick, Qt::LeftButton, QPoint(10, 10));
        QTRY_VERIFY(!view->isFullScreen());
        QCOMPARE(grid->splitScreen(), 4);
        QCOMPARE(grid->splitToRestore(), 0);
    }

    // --- 3D locate ---------------------------------------------------------------------------
    void locateCommand_data()
    {
        QTest::addColumn<QPoint>("press");
        QTest::addColumn<QPoint>("release");
        QTest::addColumn<QList<int>>("values");   // status, left, top, right, bottom
        QTest::newRow("upwards") << QPoint(100, 80) << QPoint(40, 20) << QList<int>{2, 40, 20, 100, 80};
        QTest::newRow("downwards") << QPoint(40, 20) << QPoint(100, 80) << QList<int>{1, 40, 20, 100, 80};
        QTest::newRow("past the right border") << QPoint(600, 20) << QPoint(900, 80) << QList<int>{1, 600, 20, 640, 80};
        QTest::newRow("past the top left") << QPoint(100, 80) << QPoint(-30, -9) << QList<int>{2, 0, 0, 100, 80};
    }
    void locateCommand()
    {
        QFETCH(QPoint, press);
        QFETCH(QPoint, release);
        QFETCH(QList<int>, values);
        const QString text = VideoForm::locateCommand(press, release, QSize(640, 360));
        const QString want = QStringLiteral("\t\t<xml>\t\t<ManualLocate\n\t\tstatus=\"%1\"\t\tleft_top_x=\"%2\"\t\t"
                                            "left_top_y=\"%3\"\t\tright_down_x=\"%4\"\t\tright_down_y=\"%5\"\t\t"
                                            "width=\"640\"\t\theight=\"360\"\t\t/>\t\t</xml>")
                                 .arg(values[0]).arg(values[1]).arg(values[2]).arg(values[3]).arg(values[4]);
        QCOMPARE(text, want);
        QVERIFY(text.size() <= 255);
    }

    // A drag with 3D locate on reaches the camera; without it nothing is sent.
    void locateReachesDevice()
    {
        auto view = makeView();
        QVERIFY(view);
        auto *pane = new VideoForm(view->videoWidget(), 71);
        pane->setGeometry(0, 0, 640, 360);
        pane->show();
        pane->raise();
        pane->setDevice(m_cam);
        VirtualDevice *dev = m_sim.device(0);
        dev->clearPtzLog();
        auto drag = [&](QPoint from, QPoint to) {
            sendMouse(pane, QEvent::MouseButtonPress, Qt::LeftButton, from);
            QMouseEvent move(QEvent::MouseMove, to, pane->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(pane, &move);
            sendMouse(pane, QEvent::MouseButtonRelease, Qt::LeftButton, to);
        };
        drag(QPoint(100, 80), QPoint(40, 20));
        QTest::qWait(300);
        QVERIFY2(dev->ptzLog().isEmpty(), "locate off: nothing sent");
        m_cam->iLocateStatus = 1;
        drag(QPoint(100, 80), QPoint(40, 20));
        QVERIFY(waitFor([&] { return !dev->ptzLog().isEmpty(); }, 15000));
        const QByteArray text = dev->ptzLog().first().text;
        QVERIFY2(text.contains("<ManualLocate") && text.contains("status=\"2\"") && text.contains("left_top_x=\"40\"")
                     && text.contains("right_down_y=\"80\"") && text.contains("width=\"640\"")
                     && text.contains("height=\"360\""),
                 text.constData());
        m_cam->iLocateStatus = 0;
        pane->setDevice(nullptr);
        delete pane;
    }

    // The locate page's save decides the drag: "close " stops it, "open" sends the rectangle.
    void locatePageSaveDrivesTheDrag()
    {
        auto view = makeView();
        QVERIFY(view);
        MainviewPTZWidget panel;
        panel.setCurrentDeviceSource([this](DKV_DEV_INFO *&d) {
            d = m_cam;
            return 0;
        });
        // the device's PTZ answers reach the panel as the main window hands them on
        struct Tap : QObject {
            MainviewPTZWidget *panel;
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (int(e->type()) == EVT_DEVICE_STATUS)
                    panel->handleDeviceResponse(reinterpret_cast<TDevResponseInfo *>(static_cast<VantoraEvent *>(e)->payload), false);
                return false;
            }
        } tap;
        tap.panel = &panel;
        m_window->installEventFilter(&tap);
        panel.switchPage(MainviewPTZWidget::PageLocate);
        PTZLocateWidget *page = panel.locateWidget();
        auto *status = page->findChild<QComboBox *>("m_cbbLocateStatus");
        auto *time = page->findChild<QComboBox *>("m_cbbTrackTime");
        auto *pane = new VideoForm(view->videoWidget(), 72);
        pane->setGeometry(0, 0, 640, 360);
        pane->show();
        pane->raise();
        pane->setDevice(m_cam);
        VirtualDevice *dev = m_sim.device(0);
        auto drag = [&](QPoint from, QPoint to) {
            sendMouse(pane, QEvent::MouseButtonPress, Qt::LeftButton, from);
            QMouseEvent move(QEvent::MouseMove, to, pane->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(pane, &move);
            sendMouse(pane, QEvent::MouseButtonRelease, Qt::LeftButton, to);
        };
        auto save = [&](int index, int trackTime) {
            page->setLocateCfg(PtzLocateCfg{1 - index, 10, 60, 10, 30});
            status->setCurrentIndex(index);
            time->setCurrentText(QString::number(trackTime));
            QTest::mouseClick(page->findChild<QPushButton *>("m_btnSave"), Qt::LeftButton);
            return waitFor([&] { return !page->isSaving(); }, 6000)
                   && page->messageBox()->text() == QStringLiteral("Successfully saved");
        };
        m_cam->iLocateStatus = 1;
        QVERIFY(save(0, 20));
        QCOMPARE(dev->ptz().locateStatus(), 0);
        QCOMPARE(m_cam->iLocateStatus, 0);
        dev->clearPtzLog();
        drag(QPoint(40, 20), QPoint(100, 80));
        QTest::qWait(300);
        QVERIFY2(dev->ptzLog().isEmpty(), "locate closed: nothing sent");

        QVERIFY(save(1, 40));
        QCOMPARE(dev->ptz().locateStatus(), 1);
        QCOMPARE(dev->ptz().locateTime(), 40);
        QCOMPARE(m_cam->iLocateStatus, 1);
        drag(QPoint(50, 30), QPoint(120, 90));   // a rectangle no earlier case sent
        QVERIFY(waitFor([&] { return dev->ptz().lastManualLocate().rightDownX == 120; }, 15000));
        const PtzState::Rect r = dev->ptz().lastManualLocate();
        QCOMPARE((QList<int>{r.status, r.leftTopX, r.leftTopY, r.rightDownX, r.rightDownY, r.width, r.height}),
                 (QList<int>{1, 50, 30, 120, 90, 640, 360}));
        m_window->removeEventFilter(&tap);
        m_cam->iLocateStatus = 0;
        pane->setDevice(nullptr);
        delete pane;
    }

    // --- overlays ------------------------------------------------------------------------------
    void overlays_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QSize>("size");
        for (int mode : {0, 1})
            for (QSize s : {QSize(400, 300), QSize(640, 200)})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2x%3").arg(mode ? "Direct3D" : "OpenGL").arg(s.width()).arg(s.height())))
                    << mode << s;
    }
    void overlays()
    {
        QFETCH(int, mode);
        QFETCH(QSize, size);
        renderMode = mode;
        if (mode == 0)
            overlayCase<VideoForm>(size);
        else
            overlayCase<VideoForm_D3D>(size);
    }

    void consoleOnEnter_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("OpenGL") << 0;
        QTest::newRow("Direct3D") << 1;
    }
    void consoleOnEnter()
    {
        QFETCH(int, mode);
        renderMode = mode;
        if (mode == 0)
            enterCase<VideoForm>();
        else
            enterCase<VideoForm_D3D>();
    }

    // --- Direct3D zoom -------------------------------------------------------------------------
    void direct3DZoom()
    {
        renderMode = 1;
        auto view = makeView();
        QVERIFY(view);
        MainviewVideoWidget *grid = view->videoWidget();
        grid->setSplitScreen(4, false);
        VideoForm_D3D *pane = grid->videoFormD3D(0);
        QVERIFY(playUntilFrames(pane, m_cam));
        const QPoint mid(pane->width() / 2, pane->height() / 2);
        auto wheel = [&](QPoint at, int delta) {
            QWheelEvent e(QPointF(at), QPointF(pane->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(pane, &e);
        };
        wheel(mid, 120);
        QCOMPARE(pane->zoomScale(), 1.0);   // zoom mode off: the wheel does nothing
        grid->enableZoomMode();
        for (int i = 0; i < grid->kPaneCount; ++i)
            QVERIFY(grid->videoFormD3D(i)->isZoomEnabled());
        QCOMPARE(pane->cursor().shape(), Qt::CrossCursor);
        for (int i = 0; i < 9; ++i)
            wheel(mid, 120);
        QVERIFY(qAbs(pane->zoomScale() - 1.9) < 1e-6);
        const QRectF at19 = pane->zoomRect();
        QVERIFY(at19.width() < 320 * 0.2 && at19.width() > 0);   // 9 steps of a tenth, half each side
        wheel(mid, 120);
        QVERIFY(qAbs(pane->zoomScale() - 1.9) < 1e-6);
        QCOMPARE(pane->zoomRect(), at19);
        wheel(mid, 0);
        QCOMPARE(pane->zoomRect(), at19);
        for (int i = 0; i < 9; ++i)
            wheel(mid, -120);
        QCOMPARE(pane->zoomScale(), 1.0);
        QCOMPARE(pane->zoomRect(), QRectF(0, 0, 320, 180));
        // a step at the left edge keeps the left border
        wheel(QPoint(0, mid.y()), 120);
        QCOMPARE(pane->zoomRect().left(), 0.0);
        QVERIFY(pane->zoomRect().right() < 320);
        // a wheel step over the button bar window zooms the pane it belongs to
        const double before = pane->zoomScale();
        QWheelEvent overBar(QPointF(5, 5), QPointF(pane->console()->mapToGlobal(QPoint(5, 5))), QPoint(), QPoint(0, 120),
                            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(pane->console(), &overBar);
        QVERIFY(pane->zoomScale() > before + 0.05);
        grid->disableZoomMode();
        QCOMPARE(pane->cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(pane->zoomScale(), 1.0);
        QCOMPARE(pane->zoomRect(), QRectF(0, 0, 320, 180));
        pane->stopPlay(true);
        renderMode = 0;
    }

    // A covered Direct3D pane keeps its overlay windows hidden and looks again every
    // 100 ms; uncovered they show, and they follow the page when it moves.
    void direct3DOverlayWindows()
    {
        renderMode = 1;
        auto view = makeView();
        QVERIFY(view);
        MainviewVideoWidget *grid = view->videoWidget();
        grid->setSplitScreen(4, false);
        VideoForm_D3D *pane = grid->videoFormD3D(0);
        DKV_DEV_INFO *d = addRecord(DEV_KIND_LAN_IPC);
        pane->setDevice(d);
        d->eTalkState = 3;   // the badge has something to show
        QWidget cover;
        cover.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
        cover.setGeometry(QRect(pane->mapToGlobal(QPoint(0, 0)), pane->size()).adjusted(-5, -5, 5, 5));
        cover.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cover));
        pane->hide();
        pane->show();
        QTest::qWait(350);
        QVERIFY(pane->recordStatus()->isHidden());
        QVERIFY(pane->checkShownTimer()->isActive());
        QCOMPARE(pane->checkShownTimer()->interval(), 100);
        cover.hide();
        QVERIFY(waitFor([&] { return pane->recordStatus()->isVisible(); }, 15000));
        QVERIFY(!pane->checkShownTimer()->isActive());
        QCOMPARE(pane->recordStatus()->pos(), pane->mapToGlobal(QPoint(0, 3)));
        // the page moves: the overlay windows follow on request
        view->move(view->pos() + QPoint(37, 23));
        QVERIFY(waitFor([&] { return pane->mapToGlobal(QPoint(0, 3)) != pane->recordStatus()->pos(); }, 15000));
        grid->updateOverlayPositions();
        QCOMPARE(pane->recordStatus()->pos(), pane->mapToGlobal(QPoint(0, 3)));
        // on top while a floating window holds the grid
        grid->setOverlaysOnTop(true);
        QVERIFY(pane->recordStatus()->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(pane->recordStatus()->isVisible());
        grid->setOverlaysOnTop(false);
        QVERIFY(!(pane->recordStatus()->windowFlags() & Qt::WindowStaysOnTopHint));
        d->eTalkState = 0;
        pane->setDevice(nullptr);
        renderMode = 0;
    }

    // --- swaps -------------------------------------------------------------------------------
    void swaps_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("OpenGL") << 0;
        QTest::newRow("Direct3D") << 1;
    }
    void swaps()
    {
        QFETCH(int, mode);
        renderMode = mode;
        if (mode == 0)
            swapCase<VideoForm>();
        else
            swapCase<VideoForm_D3D>();
        renderMode = 0;
    }
};

template <class P>
void TestPaneInput::overlayCase(const QSize &size)
{
    auto view = makeView();
    QVERIFY(view);
    auto *pane = new Probe<P>(view->videoWidget(), 72);
    pane->setGeometry(QRect(QPoint(0, 0), size));
    pane->show();
    pane->raise();
    pane->showMessage("note");
    QTest::qWait(50);   // the Direct3D windows follow a resize 1 ms later
    const int w = size.width(), h = size.height();
    const QPoint o = renderMode == 1 ? pane->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0);
    QCOMPARE(pane->console()->geometry(), QRect(o + QPoint(0, h - 20), QSize(w, 20)));
    QCOMPARE(pane->recordStatus()->geometry(), QRect(o + QPoint(0, 3), QSize(w, 20)));
    QCOMPARE(pane->messageLabel()->geometry(), QRect(o + QPoint(6, h - 56), QSize(w - 12, 36)));
    // the banner: above the button bar on OpenGL, over the whole pane as a Direct3D window
    QCOMPARE(pane->driveAwayLabel()->geometry(), QRect(o, QSize(w, renderMode == 1 ? h : h - 20)));
    QVERIFY(pane->driveAwayDirty());
    // the logo: a third of the side that limits it, centred
    QPixmap logo(pane->logoPath());
    QVERIFY(!logo.isNull());
    const bool wider = double(w) / h > double(logo.width()) / logo.height();
    QRect logoRect;
    if constexpr (std::is_same<P, VideoForm>::value) {
        logoRect = QRect(pane->logoLabel()->geometry().topLeft(), pane->logoLabel()->pixmap()->size());
        QCOMPARE(pane->logoLabel()->geometry(), QRect((w - w / 3) / 2, (h - h / 3) / 2, w / 3, h / 3));
        logoRect.translate((w / 3 - logoRect.width()) / 2, (h / 3 - logoRect.height()) / 2);
    } else {
        logoRect = pane->logoRect();
    }
    if (wider)
        QCOMPARE(logoRect.height(), h / 3);
    else
        QCOMPARE(logoRect.width(), w / 3);
    QVERIFY(qAbs(logoRect.center().x() - w / 2) <= 2 && qAbs(logoRect.center().y() - h / 2) <= 2);
    delete pane;
}

template <class P>
void TestPaneInput::enterCase()
{
    auto view = makeView();
    QVERIFY(view);
    MainviewVideoWidget *grid = view->videoWidget();
    grid->setSplitScreen(4, false);
    P *idle = static_cast<P *>(grid->pane(1));
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(idle, &enter);
    QVERIFY2(idle->console()->isHidden(), "an idle pane shows no console");

    P *pane = static_cast<P *>(grid->pane(0));
    QVERIFY(playUntilFrames(pane, m_cam));
    QApplication::sendEvent(pane, &enter);
    QVERIFY(pane->console()->isVisible());
    if (renderMode == 1) {
        // onto the console window, which lies over the pane: it stays
        QCursor::setPos(pane->console()->mapToGlobal(QPoint(5, 5)));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(pane, &leave);
        QVERIFY(pane->console()->isVisible());
        QCursor::setPos(view->mapToGlobal(QPoint(-20, -20)));
    }
    QCursor::setPos(QPoint(0, 0));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(pane, &leave);
    QVERIFY(pane->console()->isHidden());
    // a device error keeps it away
    m_cam->eWatchError = -8;
    QApplication::sendEvent(pane, &enter);
    QVERIFY(pane->console()->isHidden());
    m_cam->eWatchError = 0;
    pane->stopPlay(true);
}

template <class P>
void TestPaneInput::swapCase()
{
    auto view = makeView();
    QVERIFY(view);
    MainviewVideoWidget *grid = view->videoWidget();
    grid->setSplitScreen(4, false);
    P *from = static_cast<P *>(grid->pane(0));
    P *to = static_cast<P *>(grid->pane(1));
    QCOMPARE(from->swapStreamWindow(to), -1);   // no device
    QVERIFY(playUntilFrames(from, m_cam));
    const int64_t handle = m_cam->streamSlots[0].iStreamHandle;
    const auto served = m_sim.device(0)->servedStreams();
    const int connections = m_sim.device(0)->connectionCount();
    QCOMPARE(from->swapStreamWindow(to), 0);
    // the page carries the rest of the pane state across
    to->setDevice(m_cam);
    to->setStreamIndex(0);
    to->setRealPlaying(true);
    from->setDevice(nullptr);
    QVERIFY(!from->isRealPlaying());
    QVERIFY(from->isRendererStopped());
    QVERIFY(!to->rendererShowsFrames());
    QVERIFY(waitFor([&] { return to->rendererShowsFrames(); }, 15000));
    QCOMPARE(m_cam->streamSlots[0].iStreamHandle, handle);
    QCOMPARE(m_sim.device(0)->servedStreams(), served);
    QCOMPARE(m_sim.device(0)->connectionCount(), connections);

    // drive-away bindings change places; each pane redraws for its new manager
    auto *a = new Probe<P>(grid, 73);
    auto *b = new Probe<P>(grid, 74);
    FakeDriveAway ma;
    a->bindDriveAway(&ma);
    a->swapDriveAway(b);
    QCOMPARE(a->driveAwayManager(), nullptr);
    QCOMPARE(b->driveAwayManager(), static_cast<DriveAwayManager *>(&ma));
    QVERIFY(b->driveAwayDirty());
    b->clearDirty();
    a->clearDirty();
    emit ma.signalUpdateDriveAwayStatus();
    QVERIFY(b->driveAwayDirty());
    QVERIFY(!a->driveAwayDirty());
    if constexpr (std::is_same<P, VideoForm_D3D>::value) {
        // the Direct3D twin also exchanges the zoom state
        a->setZoom(1.5, QRectF(10, 10, 100, 50));
        a->swapDriveAway(b);
        QCOMPARE(b->zoomScale(), 1.5);
        QCOMPARE(b->zoomRect(), QRectF(10, 10, 100, 50));
        QCOMPARE(a->zoomScale(), 1.0);
        QCOMPARE(a->driveAwayManager(), static_cast<DriveAwayManager *>(&ma));
        a->swapDriveAway(b);
    }
    b->bindDriveAway(nullptr);
    delete a;
    delete b;
    to->stopPlay(true);
    QVERIFY(waitFor([&] { return m_cam->streamSlots[0].iStreamHandle <= 0; }, 15000));
}

QTEST_MAIN(TestPaneInput)
#include "tst_pane_input.moc"
