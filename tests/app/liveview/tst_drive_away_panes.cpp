// Drive-away in the panes of both renderers: two panes of one camera share one manager,
// a start from one shows the banner in both (its pixels in the label's image), and the
// manager outlives the first pane's stop, goes 10 s after the second's and lets go of
// the panes when its device record is dropped. The grid relays the idle monitor's
// messages to the panes it watches.

#include "app_globals.h"
#include "dkv_dev_info.h"
#include "drive_away_management.h"
#include "local_config.h"
#include "main_view.h"
#include "mainview_video_widget.h"
#include "module_signal_ctrl.h"
#include "mouse_monitor.h"
#include "socket_log_manager.h"
#include "test_support.h"
#include "video_form.h"
#include "video_form_d3d.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

QList<QByteArray> g_bodies;
int recordData(const char *, int code, const char *body)
{
    g_bodies << QByteArray::number(code) + ":" + (body ? QByteArray(body) : QByteArray());
    return 0;
}
int recordChannel(const char *, int, const char *, int) { return 0; }
int recordLocal(int64_t, int, int, const char *, int) { return 0; }

template <class P>
class Probe : public P
{
public:
    using P::P;
    void attach(bool on) { this->attachDriveAway(on); }
    QLabel *banner() const { return this->m_driveAwayLabel; }
};

int opaquePixels(const QLabel *label)
{
    const QImage image = label->pixmap() ? label->pixmap()->toImage() : QImage();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qAlpha(image.pixel(x, y)) > 200 ? 1 : 0;
    return n;
}

} // namespace

class TstDriveAwayPanes : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    template <class P> void sharedCase();

private slots:
    void initTestCase()
    {
        appRootDir = vantora::test::builtSkinDir();
        initLocalConfig(m_dir.path().toStdString());
        DriveAwayManager::Transport::sendData = recordData;
        DriveAwayManager::Transport::sendChannelData = recordChannel;
        DriveAwayManager::Transport::locSendData = recordLocal;
    }
    void cleanupTestCase() { SocketLogManager::instance()->stop(); }

    void sharedOpenGL() { sharedCase<VideoForm>(); }
    void sharedDirect3D() { sharedCase<VideoForm_D3D>(); }

    // The panes the monitor's messages are for are those that need watching when the
    // message comes: a battery camera's pane that began recording after it registered
    // keeps playing (and recording) through the last message.
    void idleMessagesReachWatchedPanes()
    {
        QWidget host;
        host.resize(1000, 700);
        auto *view = new MainView(&host);
        view->resize(1000, 700);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        MainviewVideoWidget *grid = view->videoWidget();
        auto *watched = qobject_cast<VideoForm *>(grid->pane(0));
        auto *other = qobject_cast<VideoForm *>(grid->pane(1));
        auto *recording = qobject_cast<VideoForm *>(grid->pane(2));
        QVERIFY(watched && other && recording);
        DKV_DEV_INFO cams[2];
        for (int i = 0; i < 2; ++i) {
            resetDevInfo(&cams[i]);
            cams[i].eDevKind = DEV_KIND_CLOUD_IPC;
            copyText(cams[i].szDevKey, "77000" + QByteArray::number(i));
            cams[i].iOnlineState = 1;
            cams[i].feature = DEV_FEATURE_BATTERY;
        }
        MouseMonitor *mm = MouseMonitor::instance();
        // bound as a start binds them (no client here to open a stream)
        for (auto [pane, cam] : {std::pair<VideoForm *, DKV_DEV_INFO *>{watched, &cams[0]}, {recording, &cams[1]}}) {
            pane->setDevice(cam);
            pane->setRealPlaying(true);
            QVERIFY(mm->isMonitoring(pane));
        }
        cams[1].streamSlots[0].bManualRecording = 1;   // the operator records on it afterwards
        QVERIFY(!recording->needsIdleMonitor());
        QVERIFY(mm->isMonitoring(recording));

        emit mm->sigShowMessage("left 15", false);
        QCOMPARE(watched->messageLabel()->text(), QString("left 15"));
        QVERIFY(!watched->messageLabel()->isHidden());
        QVERIFY(other->messageLabel()->isHidden());
        QVERIFY(recording->messageLabel()->isHidden());
        emit mm->sigClearMessage();
        QVERIFY(watched->messageLabel()->isHidden());
        // the last message stops the pane first and stays on it; the recording pane plays on
        emit mm->sigShowMessage("stopped", true);
        QCOMPARE(watched->messageLabel()->text(), QString("stopped"));
        QVERIFY(!watched->messageLabel()->isHidden());
        QVERIFY(!watched->device());
        QVERIFY(!mm->isMonitoring(watched));
        QCOMPARE(recording->device(), &cams[1]);
        QVERIFY(recording->isRealPlaying());
        QVERIFY(cams[1].streamSlots[0].bManualRecording);
        QVERIFY(recording->messageLabel()->isHidden());
        cams[1].streamSlots[0].bManualRecording = 0;
        recording->setRealPlaying(false);
        recording->setDevice(nullptr);
        QVERIFY(!mm->isFilterInstalled());
    }
};

template <class P>
void TstDriveAwayPanes::sharedCase()
{
    QWidget host;
    host.resize(1000, 700);
    auto *view = new MainView(&host);
    view->resize(1000, 700);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    MainviewVideoWidget *grid = view->videoWidget();
    auto d = std::make_unique<DKV_DEV_INFO>();
    d->eDevKind = DEV_KIND_CLOUD_IPC;
    copyText(d->szDevKey, "760001");
    copyText(d->szDevId, "760001");
    d->iOnlineState = 1;
    d->bIotDriveAway = 1;

    auto *a = new Probe<P>(grid, 70);
    auto *b = new Probe<P>(grid, 71);
    a->setGeometry(0, 0, 400, 240);
    b->setGeometry(420, 0, 400, 240);
    a->show();
    b->show();
    QVERIFY(QTest::qWaitForWindowExposed(b));
    for (auto *p : {a, b}) {
        p->setDevice(d.get());
        p->attach(true);
    }
    QVERIFY(a->driveAwayManager());
    QCOMPARE(a->driveAwayManager(), b->driveAwayManager());
    DriveAwayManager *m = a->driveAwayManager();
    QCOMPARE(m->users(), 2);
    QVERIFY(m->isRefreshPending());   // the silent query of the first bound pane
    emit ModuleSignalCtrl::instance()->signalCloundDeviceAUXResponse(
        1529, "<DevId>760001</DevId><RESPONSE_PARAM IotRemainTime=\"0\" IotAlarmTime=\"30\" />");
    QVERIFY(!m->isActive());
    QVERIFY(a->banner()->isHidden());   // no run, no banner (window)

    // the operator starts from the first pane: both show the banner
    g_bodies.clear();
    a->slotOpenDriveAwayTriggered();
    emit ModuleSignalCtrl::instance()->signalCloundDeviceAUXResponse(
        1529, "<DevId>760001</DevId><RESPONSE_PARAM IotRemainTime=\"0\" IotAlarmTime=\"30\" />");
    QVERIFY(m->isActive());
    QCOMPARE(g_bodies.last(), QByteArray("1528:<IotDriveAway IotAlarmStart=\"1\"/>"));
    for (auto *p : {a, b}) {
        QVERIFY(QTest::qWaitFor([&] { return opaquePixels(p->banner()) > 100; }, 3000));
        QVERIFY(p->banner()->isVisible());
    }
    const QString dir = qEnvironmentVariable("VANTORA_SCREENSHOT_DIR");
    if (!dir.isEmpty() && QDir().mkpath(dir))
        b->banner()->pixmap()->save(dir + QString("/drive_away_pane_%1.png").arg(std::is_same<P, VideoForm>::value ? "gl" : "d3d"));

    // the first pane lets go: the manager stays for the second, which still shows it
    a->attach(false);
    QCOMPARE(b->driveAwayManager(), m);
    QVERIFY(!m->deleteTimer()->isActive());
    // the second lets go while the camera still drives away: no deletion yet
    b->attach(false);
    QVERIFY(!m->deleteTimer()->isActive());
    // it comes back within the 10 s and the run is still there
    b->attach(true);
    QCOMPARE(b->driveAwayManager(), m);
    b->slotConsoleDriveAwayBtnClicked();   // the bar's button stops a running drive-away
    QVERIFY(!m->isActive());
    QCOMPARE(g_bodies.last(), QByteArray("1528:<IotDriveAway IotAlarmStart=\"0\"/>"));
    QVERIFY(QTest::qWaitFor([&] { return b->banner()->isHidden(); }, 1000));
    b->attach(false);
    QVERIFY(m->deleteTimer()->isActive());
    b->attach(true);
    QVERIFY(!m->deleteTimer()->isActive());

    // the record goes: its manager first, and the pane no longer holds it
    QPointer<DriveAwayManager> watch(m);
    DriveAwayManagement::dropDevice(d.get());
    QVERIFY(watch.isNull());
    QCOMPARE(b->driveAwayManager(), nullptr);
    b->setDevice(nullptr);
    a->setDevice(nullptr);
    d.reset();
    QTest::qWait(50);
    delete a;
    delete b;
    QCOMPARE(DriveAwayManagement::instance()->count(), 0);
}

VANTORA_TEST_MAIN(TstDriveAwayPanes)
#include "tst_drive_away_panes.moc"
