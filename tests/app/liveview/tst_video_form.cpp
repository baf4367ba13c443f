// Live panes against devsim on loopback with the real device SDK, decoder and renderer,
// under Xvfb: a camera that plays, goes offline and comes back; refused devices; slot
// results and the retry; stream changes; the wake-up of a battery camera; the idle
// registration; the button bar. Every case runs once per renderer.

#include "../video/render_fixture.h"

#include "app_globals.h"
#include "combo_remind_widget.h"
#include "dev_info_manager.h"
#include "dev_sim.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "error_texts.h"
#include "local_config.h"
#include "main_view.h"
#include "main_window.h"
#include "mainview_device_list.h"
#include "mainview_video_widget.h"
#include "simple_dev_tree_model.h"
#include "device_kind.h"
#include "mouse_monitor.h"
#include "socket_log_manager.h"
#include "stavel.h"
#include "t_dev_response_info.h"
#include "test_support.h"
#include "vantora_client_function.h"
#include "vantora_event.h"
#include "video_form.h"
#include "video_form_console.h"
#include "video_record_status.h"
#include "video_management.h"
#include "virtual_device.h"
#if __has_include("video_form_d3d.h")
#include "video_form_d3d.h"
#define HAVE_D3D_PANE 1
#endif

#include <QElapsedTimer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardItem>
#include <QTemporaryDir>

#include <memory>

using vantora::test::waitFor;

namespace {

constexpr int kW = 320, kH = 180;

DeviceConfig camera(const QString &name, const QByteArray &serial, quint16 port = 0)
{
    DeviceConfig d;
    d.name = name;
    d.password = "panepw";
    d.serial = serial;
    d.model = "IPC-S2";
    d.main = {kW, kH, 25, 300000};
    d.sub = {192, 108, 15, 100000};
    d.port = port;
    return d;
}

// Keeps the device records' online state as the main window's status handling does.
class StatusWindow : public MainWindow
{
public:
    QList<DKV_DEV_INFO *> records;

protected:
    void customEvent(QEvent *e) override
    {
        if (int(e->type()) != EVT_DEVICE_STATUS)
            return;
        auto *ev = static_cast<VantoraEvent *>(e);
        auto *info = reinterpret_cast<TDevResponseInfo *>(ev->payload);
        for (DKV_DEV_INFO *d : records)
            if (d->lLoginHandle == info->loginHandle) {
                if (info->code == 3 || info->code == 5)
                    d->iOnlineState = 0;
                else if (info->code == 4)
                    d->iOnlineState = 1;
            }
        delete[] info->data;
        delete info;
    }
};

// The cloud wake requests the panes send, with their times.
QList<qint64> g_wakeTimes;
QList<QList<int>> g_wakeIds;
QElapsedTimer g_wakeClock;
int recordWake(const QList<int> &ids, QString *)
{
    g_wakeTimes << g_wakeClock.elapsed();
    g_wakeIds << ids;
    return 200;
}

int windowCount(DKV_DEV_INFO *d, int stream)
{
    QMutexLocker l(&d->streamSlots[stream].wndMutex);
    return d->streamSlots[stream].lstStreamWnd.size();
}

} // namespace

class TestVideoForm : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    DevSim m_sim;          // the camera that stays
    DevSim m_awaySim;      // the camera that goes away and comes back on its port
    DevSimConfig m_awayConfig;
    QWidget m_receiver;
    std::unique_ptr<VantoraClientFunction> m_client;
    StatusWindow *m_window = nullptr;
    std::unique_ptr<MainView> m_view;
    DKV_DEV_INFO *m_cam = nullptr;
    DKV_DEV_INFO *m_awayCam = nullptr;
    int m_records = 0;

    VideoManagement *vm() const { return m_client->getVideoManagement(); }
    MainviewVideoWidget *grid() const { return m_view->videoWidget(); }

    DKV_DEV_INFO *addRecord(int kind, const QByteArray &key)
    {
        DKV_DEV_INFO source;
        resetDevInfo(&source);
        source.eDevKind = uint32_t(kind);
        copyText(source.szDevKey, key.constData());
        copyText(source.szDevId, key.constData());
        copyText(source.szDevName, ("Pane device " + key).constData());
        DKV_DEV_INFO *added = nullptr;
        if (m_client->getDevInfoManager()->addOrUpdateDevInfo(&source, &added) != 0)
            return nullptr;
        return added;
    }

    DKV_DEV_INFO *loginCamera(const QByteArray &key, quint16 port)
    {
        DKV_DEV_INFO *d = addRecord(DEV_KIND_LAN_IPC, key);
        if (!d)
            return nullptr;
        copyText(d->devLoginUser, "admin");
        copyText(d->devLoginPassword, "panepw");
        d->lLoginHandle = DVK_Loc_Login("127.0.0.1", port, "admin", "panepw", nullptr, "", -1);
        d->iOnlineState = d->lLoginHandle > 0 ? 1 : 0;
        d->bAudioSupport = 1;
        d->audioParams[0] = 8000;
        d->audioParams[1] = 16;
        d->audioParams[2] = 1;
        m_window->records << d;
        return d;
    }

    // An offline record that is never logged in: panes bind it and never get a stream.
    DKV_DEV_INFO *idleRecord(int kind = DEV_KIND_LAN_IPC)
    {
        DKV_DEV_INFO *d = addRecord(kind, "9" + QByteArray::number(1000 + ++m_records));
        if (d) {
            d->bAudioSupport = 1;
            d->audioParams[0] = 8000;
            d->audioParams[1] = 16;
            d->audioParams[2] = 1;
        }
        return d;
    }

    static void addModes()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("OpenGL") << 0;
#ifdef HAVE_D3D_PANE
        QTest::newRow("Direct3D") << 1;
#endif
    }

    // The device list shows every record the panes use, so its refresh finds their rows.
    void listRecords(const QVector<DKV_DEV_INFO *> &devices)
    {
        MainviewDeviceList *list = m_view->deviceList();
        for (DKV_DEV_INFO *d : devices) {
            if (!d->szGroupName[0])
                copyText(d->szGroupName, "Pane group");
            list->removeDeviceItem(d);
            list->addGroupItem(QString::fromUtf8(d->szGroupName), 65535, isCloudDevice(d));
            list->addDeviceItem(d);
            list->updateDeviceStatus(d);
        }
    }
    QStandardItem *rowOf(const DKV_DEV_INFO *d) const
    {
        return m_view->deviceList()->treeModel()->findItem(QString::fromUtf8(d->szDevKey), isCloudDevice(d));
    }

    // A pane of the grid, sized, shown and ready to draw.
    template <class P>
    P *makePane(int index)
    {
        auto *pane = new P(grid(), index);
        // two columns of three rows lie inside the grid
        pane->setGeometry((index % 2) * (kW + 4), (index / 2 % 3) * (kH + 4), kW, kH);
        pane->show();
        pane->raise();
        return pane;
    }

    template <class P>
    bool waitReady(P *pane)
    {
        if (!QTest::qWaitForWindowExposed(m_view.get()))
            return false;
        return waitFor([&] { return pane->isVisible(); }, 2000);
    }

    // Plays the camera, retrying while its login finishes in the background.
    template <class P>
    bool playUntilFrames(P *pane, DKV_DEV_INFO *d, int stream, int ms)
    {
        // a login that has just been made may refuse the first stream for a moment
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (pane->playDevice(d, stream) != 0)
                return false;
            if (waitFor([&] { return pane->rendererShowsFrames(); }, ms))
                return true;
            pane->stopPlay(true);
        }
        return false;
    }

    template <class P>
    QString remindTextOf(P *pane)
    {
        return pane->remindWidget()->isHidden() ? QString() : pane->remindWidget()->remindText();
    }

    // The pane's area of the X screen itself, not a render of the widget.
    static QImage screenOf(QWidget *pane)
    {
        const QPoint at = pane->mapToGlobal(QPoint(0, 0));
        return QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), pane->width(), pane->height()).toImage();
    }

    template <class P> void playsCase();
    template <class P> void offlineCase();
    template <class P> void refusedCase(int online, int restored, quint64 feature, int protocol, int code);
    template <class P> void slotResultCase(int code, bool stops);
    template <class P> void platformSixCase();
    template <class P> void cloudRetriesCase();
    template <class P> void streamChangeCase();
    template <class P> void wakeUpCase(bool comesOnline);
    template <class P> void idleCase(bool battery, bool recording, int remind, bool expected);
    template <class P> void consoleCase();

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
        DVK_SetOption("link/reconnect_ms", "300");

        DevSimConfig c;
        c.dataDir = DevSim::builtInDataDir();
        c.devices << camera("Pane Cam", "SIMPANE01");
        QString error;
        QVERIFY2(m_sim.start(c, &error), qPrintable(error));
        m_awayConfig.dataDir = DevSim::builtInDataDir();
        m_awayConfig.devices << camera("Away Cam", "SIMPANE02");
        QVERIFY2(m_awaySim.start(m_awayConfig, &error), qPrintable(error));
        // it comes back on the port it had
        m_awayConfig.devices[0].port = m_awaySim.port(0);

        m_client = std::make_unique<VantoraClientFunction>(&m_receiver);
        m_window = new StatusWindow;
        m_view = std::make_unique<MainView>();
        m_view->resize(1100, 700);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));

        m_cam = loginCamera("127.0.0.1", m_sim.port(0));
        QVERIFY(m_cam && m_cam->lLoginHandle > 0);
        m_awayCam = loginCamera("127.0.0.1:away", m_awaySim.port(0));
        QVERIFY(m_awayCam && m_awayCam->lLoginHandle > 0);
        copyText(m_awayCam->szDevKey, "127.0.0.1");   // the stream goes to the device's own address
        LivePaneServices::wakeRequest = recordWake;
    }

    void cleanupTestCase()
    {
        m_view.reset();
        QCoreApplication::sendPostedEvents(m_window);
        delete m_window;
        m_client.reset();
        m_awaySim.stop();
        m_sim.stop();
        SocketLogManager::instance()->stop();
        cms_db_close();
    }

    void init()
    {
        // each case starts with both panes' devices online and no sound or talk left
        for (DKV_DEV_INFO *d : {m_cam, m_awayCam})
            if (d && d->lLoginHandle > 0) {
                d->iOnlineState = 1;
                d->eTalkState = 0;
            }
        grid()->setSoundOnFlag(false);
        // the main window only receives the device events here: it must not cover the panes
        m_window->hide();
        m_view->raise();
    }

    void plays_data() { addModes(); }
    void plays()
    {
        QFETCH(int, mode);
        renderMode = mode;
        if (mode == 0)
            playsCase<VideoForm>();
#ifdef HAVE_D3D_PANE
        else
            playsCase<VideoForm_D3D>();
#endif
    }

    void offlineWhilePlaying_data() { addModes(); }
    void offlineWhilePlaying()
    {
        QFETCH(int, mode);
        renderMode = mode;
        if (mode == 0)
            offlineCase<VideoForm>();
#ifdef HAVE_D3D_PANE
        else
            offlineCase<VideoForm_D3D>();
#endif
    }

    // Devices that may not be played stay bound and show why.
    void refusedDevicesStayBound_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("online");
        QTest::addColumn<int>("restored");
        QTest::addColumn<quint64>("feature");
        QTest::addColumn<int>("protocol");
        QTest::addColumn<int>("code");
        for (int mode = 0; mode < 2; ++mode) {
#ifndef HAVE_D3D_PANE
            if (mode == 1)
                break;
#endif
            const char *m = mode ? "D3D " : "GL ";
            QTest::newRow(qPrintable(QString(m) + "login refused")) << mode << 2 << 0 << quint64(0) << 0 << -301;
            QTest::newRow(qPrintable(QString(m) + "factory restored")) << mode << 2 << 1 << quint64(0) << 0 << -305;
            QTest::newRow(qPrintable(QString(m) + "asleep")) << mode << 1 << 0 << quint64(8) << 0 << -304;
            QTest::newRow(qPrintable(QString(m) + "remote channel")) << mode << 1 << 0 << quint64(0) << 3 << -306;
            QTest::newRow(qPrintable(QString(m) + "offline")) << mode << 0 << 0 << quint64(0) << 0 << -302;
        }
    }
    void refusedDevicesStayBound()
    {
        QFETCH(int, mode);
        QFETCH(int, online);
        QFETCH(int, restored);
        QFETCH(quint64, feature);
        QFETCH(int, protocol);
        QFETCH(int, code);
        renderMode = mode;
        if (mode == 0)
            refusedCase<VideoForm>(online, restored, feature, protocol, code);
#ifdef HAVE_D3D_PANE
        else
            refusedCase<VideoForm_D3D>(online, restored, feature, protocol, code);
#endif
    }

    void slotResults_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("stops");
        for (int mode = 0; mode < 2; ++mode) {
#ifndef HAVE_D3D_PANE
            if (mode == 1)
                break;
#endif
            for (int code : {-101, -14, -8, -7, -3, -12})
                QTest::newRow(qPrintable(QString("%1 %2").arg(mode ? "D3D" : "GL").arg(code)))
                    << mode << code << (code != -3 && code != -12);
        }
    }
    void slotResults()
    {
        QFETCH(int, mode);
        QFETCH(int, code);
        QFETCH(bool, stops);
        renderMode = mode;
        if (mode == 0)
            slotResultCase<VideoForm>(code, stops);
#ifdef HAVE_D3D_PANE
        else
            slotResultCase<VideoForm_D3D>(code, stops);
#endif
    }

    void platformSixKeepsRetrying_data() { addModes(); }
    void platformSixKeepsRetrying()
    {
        QFETCH(int, mode);
        renderMode = mode;
        if (mode == 0)
            platformSixCase<VideoForm>();
#ifdef HAVE_D3D_PANE
        else
            platformSixCase<VideoForm_D3D>();
#endif
    }

    void cloudRetriesPaced_data() { addModes(); }
    void cloudRetriesPaced()
    {
        QFETCH(int, mode);
        renderMode = mode;
        if (mode == 0)
            cloudRetriesCase<VideoForm>();
#ifdef HAVE_D3D_PANE
        else
            cloudRetriesCase<VideoForm_D3D>();
#endif
    }

    void streamChanges_data() { addModes(); }
    void streamChanges()
    {
        QFETCH(int, mode);
        renderMode = mode;
        if (mode == 0)
            streamChangeCase<VideoForm>();
#ifdef HAVE_D3D_PANE
        else
            streamChangeCase<VideoForm_D3D>();
#endif
    }

    void wakeUp_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("comesOnline");
        QTest::newRow("GL stays asleep") << 0 << false;
        QTest::newRow("GL wakes") << 0 << true;
#ifdef HAVE_D3D_PANE
        QTest::newRow("D3D stays asleep") << 1 << false;
        QTest::newRow("D3D wakes") << 1 << true;
#endif
    }
    void wakeUp()
    {
        QFETCH(int, mode);
        QFETCH(bool, comesOnline);
        renderMode = mode;
        if (mode == 0)
            wakeUpCase<VideoForm>(comesOnline);
#ifdef HAVE_D3D_PANE
        else
            wakeUpCase<VideoForm_D3D>(comesOnline);
#endif
    }

    void idleRegistration_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("battery");
        QTest::addColumn<bool>("recording");
        QTest::addColumn<int>("remind");
        QTest::addColumn<bool>("expected");
        for (int mode = 0; mode < 2; ++mode) {
#ifndef HAVE_D3D_PANE
            if (mode == 1)
                break;
#endif
            const QString m = mode ? "D3D " : "GL ";
            QTest::newRow(qPrintable(m + "battery")) << mode << true << false << 0 << true;
            QTest::newRow(qPrintable(m + "4G")) << mode << false << false << 0 << true;
            QTest::newRow(qPrintable(m + "battery recording")) << mode << true << true << 0 << false;
            QTest::newRow(qPrintable(m + "4G plan blocked")) << mode << false << false << 5 << false;
        }
    }
    void idleRegistration()
    {
        QFETCH(int, mode);
        QFETCH(bool, battery);
        QFETCH(bool, recording);
        QFETCH(int, remind);
        QFETCH(bool, expected);
        renderMode = mode;
        if (mode == 0)
            idleCase<VideoForm>(battery, recording, remind, expected);
#ifdef HAVE_D3D_PANE
        else
            idleCase<VideoForm_D3D>(battery, recording, remind, expected);
#endif
    }

    void buttonBar_data() { addModes(); }
    void buttonBar()
    {
        QFETCH(int, mode);
        renderMode = mode;
        if (mode == 0)
            consoleCase<VideoForm>();
#ifdef HAVE_D3D_PANE
        else
            consoleCase<VideoForm_D3D>();
#endif
    }
};

// First frame within 2 s, the not-yet-playing signal before the playing one, the tree
// row refreshed, and the burned-in time moving on the screen.
template <class P>
void TestVideoForm::playsCase()
{
    listRecords({m_cam});
    std::unique_ptr<P> pane(makePane<P>(0));
    QVERIFY(waitReady(pane.get()));
    QSignalSpy playing(pane.get(), &P::sigIsRealPlaying);
    // the row as it stands when the pane says it starts: refreshed only after the signal
    QStandardItem *row = rowOf(m_cam);
    QVERIFY(row);
    QList<int> rowAtSignal;
    QMetaObject::Connection rowProbe = connect(pane.get(), &P::sigIsRealPlaying, this, [&](QWidget *, bool on) {
        if (!on)
            rowAtSignal << m_view->deviceList()->rowIcon(row);
    });
    // the login is made once: the first case may still wait for its stream
    QVERIFY(waitFor([&] { return m_cam->iOnlineState == 1; }, 3000));
    QElapsedTimer t;
    t.start();
    QVERIFY(playUntilFrames(pane.get(), m_cam, 0, 2000));
    if (t.elapsed() >= 2000) {   // the first stream after the login: time a second start
        QCOMPARE(pane->stopPlay(true), 0);
        playing.clear();
        t.restart();
        QVERIFY(playUntilFrames(pane.get(), m_cam, 0, 2000));
    }
    QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
    QVERIFY(pane->isRealPlaying());
    QCOMPARE(pane->device(), m_cam);
    QVERIFY(playing.size() >= 2);
    // "not playing" when the pane starts (the renderer may repeat it before the first
    // picture), then "playing" once with the first picture
    QString order;
    for (const QList<QVariant> &s : playing) {
        QCOMPARE(s[0].value<QWidget *>(), static_cast<QWidget *>(pane.get()));
        order += s[1].toBool() ? '1' : '0';
    }
    QVERIFY2(QRegularExpression("^0+1$").match(order).hasMatch(), qPrintable(order));
    QVERIFY(pane->isLogoHidden());
    QVERIFY(pane->remindWidget()->isHidden());
    QVERIFY(!rowAtSignal.isEmpty());
    QCOMPARE(rowAtSignal.first(), int(MainviewDeviceList::IcnOnline));
    QCOMPARE(m_view->deviceList()->rowIcon(row), int(MainviewDeviceList::IcnPlay));
    disconnect(rowProbe);

    QTest::qWait(300);
    const QImage first = screenOf(pane.get());
    QTest::qWait(1000);
    const QImage second = screenOf(pane.get());
    if (!qEnvironmentVariableIsEmpty("VANTORA_SCREENSHOT_DIR")) {
        QDir().mkpath(qEnvironmentVariable("VANTORA_SCREENSHOT_DIR"));
        second.save(qEnvironmentVariable("VANTORA_SCREENSHOT_DIR") + QString("/video_form_mode%1.png").arg(renderMode));
    }
    QCOMPARE(first.size(), QSize(kW, kH));
    int changed = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            changed += first.pixel(x, y) != second.pixel(x, y);
    QVERIFY2(changed > 50, qPrintable(QString::number(changed)));
    // not black: the picture is on the screen, not only in the pane
    QVERIFY(colorDistance(QColor(second.pixel(kW / 2, kH / 2)), Qt::black) > 0
            || colorDistance(QColor(second.pixel(kW / 4, kH / 4)), Qt::black) > 0);

    QCOMPARE(pane->stopPlay(true), 0);
    QVERIFY(!pane->isRealPlaying());
    QVERIFY(!pane->device());
    QVERIFY(pane->isRendererStopped());
    QCOMPARE(windowCount(m_cam, 0), 0);
    QCOMPARE(m_view->deviceList()->rowIcon(row), int(MainviewDeviceList::IcnOnline));
    QCOMPARE(pane->stopPlay(true), -1);   // idle
}

// Offline while playing: the picture stops within about a second with the offline
// text, the pane's recording and sound stop; back online, the stream restarts itself.
template <class P>
void TestVideoForm::offlineCase()
{
    listRecords({m_awayCam});
    std::unique_ptr<P> pane(makePane<P>(1));
    QVERIFY(waitReady(pane.get()));
    QVERIFY(waitFor([&] { return m_awayCam->iOnlineState == 1; }, 5000));
    QVERIFY(playUntilFrames(pane.get(), m_awayCam, 0, 3000));
    QCOMPARE(pane->openSound(), 0);
    QVERIFY(pane->isSoundOn());
    QVERIFY(grid()->isSoundOnFlag());
    const QString file = m_dir.filePath(QString("away%1.mp4").arg(renderMode));
    QCOMPARE(vm()->startRecordToFile(m_awayCam, 0, file.toUtf8().constData()), 0);
    QVERIFY(m_awayCam->streamSlots[0].bManualRecording);

    // the connections end first: the simulator is not stopped while it serves a stream
    m_awaySim.device(0)->dropConnections();
    m_awaySim.stop();
    QVERIFY(waitFor([&] { return m_awayCam->iOnlineState == 0; }, 3000));
    QElapsedTimer t;
    t.start();
    QVERIFY(waitFor([&] { return pane->isRendererStopped(); }, 1500));
    QVERIFY2(t.elapsed() <= 1500, qPrintable(QString::number(t.elapsed())));
    QVERIFY(waitFor([&] { return remindTextOf(pane.get()) == deviceErrorText(-302, 0); }, 500));
    QVERIFY(!m_awayCam->streamSlots[0].bManualRecording);
    QVERIFY(!pane->isSoundOn());
    QVERIFY(!grid()->isSoundOnFlag());
    QVERIFY(pane->isRealPlaying());   // still bound
    QCOMPARE(pane->device(), m_awayCam);
    QCOMPARE(m_awayCam->streamSlots[0].iStreamHandle, int64_t(0));

    QString error;
    QVERIFY2(m_awaySim.start(m_awayConfig, &error), qPrintable(error));
    QVERIFY(waitFor([&] { return m_awayCam->iOnlineState == 1; }, 5000));
    QVERIFY(waitFor([&] { return pane->rendererShowsFrames(); }, 5000));
    QVERIFY(pane->remindWidget()->isHidden());
    QVERIFY(!pane->isRendererStopped());
    QCOMPARE(pane->stopPlay(true), 0);
}

template <class P>
void TestVideoForm::refusedCase(int online, int restored, quint64 feature, int protocol, int code)
{
    DKV_DEV_INFO *d = idleRecord();
    QVERIFY(d);
    d->iOnlineState = uint32_t(online);
    d->isBindVersion = uint8_t(restored);
    d->feature = feature;
    d->iChannelProtocol = protocol;
    listRecords({d});
    std::unique_ptr<P> pane(makePane<P>(2));
    QVERIFY(waitReady(pane.get()));
    QCOMPARE(pane->playDevice(d, 0), 0);
    pane->runHealthCheck();
    QVERIFY(pane->isRealPlaying());
    QCOMPARE(pane->device(), d);
    QVERIFY(pane->isRendererStopped());
    QCOMPARE(windowCount(d, 0), 0);   // no stream was asked for
    QCOMPARE(pane->remindWidget()->remindText(), deviceErrorText(code, qint64(d->lastHeartTime)));
    QVERIFY(!pane->remindWidget()->isHidden());
    QVERIFY(!pane->remindWidget()->isPurchaseVisible());
    // the 1-s check keeps it so
    QTest::qWait(1200);
    if (!qEnvironmentVariableIsEmpty("VANTORA_SCREENSHOT_DIR"))
        screenOf(pane.get()).save(qEnvironmentVariable("VANTORA_SCREENSHOT_DIR")
                                  + QString("/video_form_mode%1_%2.png").arg(renderMode).arg(-code));
    QVERIFY(pane->isRendererStopped());
    QCOMPARE(windowCount(d, 0), 0);
    QCOMPARE(pane->stopPlay(true), 0);
}

// Stopping results stop the picture and show their text; the others keep it and the
// retry timer; the retry (10 s, fired early here) plays the stream again.
template <class P>
void TestVideoForm::slotResultCase(int code, bool stops)
{
    listRecords({m_cam});
    std::unique_ptr<P> pane(makePane<P>(3));
    QVERIFY(waitReady(pane.get()));
    QVERIFY(playUntilFrames(pane.get(), m_cam, 0, 3000));
    pane->setPlayResult(code);
    pane->runHealthCheck();
    QCOMPARE(pane->isRendererStopped(), stops);
    QVERIFY(pane->retryTimer()->isActive());
    QCOMPARE(pane->retryTimer()->interval(), 10000);
    if (stops) {
        QCOMPARE(remindTextOf(pane.get()), deviceErrorText(code, 0));
        QVERIFY(m_cam->streamSlots[0].iStreamHandle != 0);   // outputs stop, the stream stays
        pane->retryNow();
        QVERIFY(waitFor([&] { return pane->rendererShowsFrames(); }, 3000));
        QCOMPARE(m_cam->streamSlots[0].iStreamError, 0);
        QVERIFY(!pane->isRendererStopped());
    } else {
        QVERIFY(pane->remindWidget()->isHidden());
        if (code == -12)
            QVERIFY(pane->logoPath().endsWith("No_Authority.png"));
        // the picture goes on; the retry finds frames and leaves the stream alone
        const int64_t handle = m_cam->streamSlots[0].iStreamHandle;
        QVERIFY(waitFor([&] { return pane->rendererShowsFrames(); }, 2000));
        pane->retryNow();
        QTest::qWait(100);
        QCOMPARE(m_cam->streamSlots[0].iStreamHandle, handle);
        m_cam->streamSlots[0].iStreamError = 0;
    }
    QCOMPARE(pane->stopPlay(true), 0);
    QVERIFY(!pane->retryTimer()->isActive());
}

// A cloud device whose watch brings no frame keeps the retry running only with
// supportPlatform 6.
template <class P>
void TestVideoForm::platformSixCase()
{
    for (int platform : {6, 0}) {
        DKV_DEV_INFO *d = idleRecord(DEV_KIND_CLOUD_IPC);
        QVERIFY(d);
        d->iOnlineState = 1;
        d->supportPlatform = platform;
        std::unique_ptr<P> pane(makePane<P>(4));
        QVERIFY(waitReady(pane.get()));
        QCOMPARE(pane->playDevice(d, 0), 0);
        d->eWatchError = 0;   // the watch was accepted; its frames never come
        pane->runHealthCheck();
        QCOMPARE(pane->retryTimer()->isActive(), platform == 6);
        QVERIFY(!pane->isRendererStopped());
        QCOMPARE(pane->stopPlay(true), 0);
    }
}

// A cloud watch that cannot start (here the SDK has no such cloud device: -103) shows its
// error and is tried again, one watch at a time, after 10, 20, 40 and then at most 60 s.
// The device going away stops the stream and the retries and shows it offline; a late
// error of the lost watch does not hold the pane back on its return, and the new viewing
// starts from the shortest pause again.
template <class P>
void TestVideoForm::cloudRetriesCase()
{
    DKV_DEV_INFO *d = idleRecord(DEV_KIND_CLOUD_IPC);
    QVERIFY(d);
    d->iOnlineState = 1;
    d->supportPlatform = 0;
    listRecords({d});
    std::unique_ptr<P> pane(makePane<P>(4));
    QVERIFY(waitReady(pane.get()));
    QCOMPARE(pane->playDevice(d, 0), 0);
    QCOMPARE(d->eWatchError, DVK_ERR_NOT_FOUND);
    pane->runHealthCheck();
    QCOMPARE(remindTextOf(pane.get()), deviceErrorText(DVK_ERR_NOT_FOUND, 0));
    QVERIFY(pane->isRendererStopped());
    QVERIFY(pane->retryTimer()->isActive());
    QCOMPARE(pane->retryTimer()->interval(), 10000);
    for (int pause : {20000, 40000, 60000, 60000}) {
        const int round = pane->retryRound();
        // the health checks between two retries start nothing
        for (int i = 0; i < 3; ++i)
            pane->runHealthCheck();
        QCOMPARE(windowCount(d, 0), 1);
        pane->retryNow();
        QVERIFY(waitFor([&] { return pane->retryRound() == round + 1; }, 1000));
        QCOMPARE(windowCount(d, 0), 1);   // the failed watch was stopped before the next
        pane->runHealthCheck();
        QCOMPARE(pane->retryTimer()->interval(), pause);
    }

    d->iOnlineState = 0;   // the cloud reports it gone
    pane->runHealthCheck();
    QCOMPARE(remindTextOf(pane.get()), deviceErrorText(-302, 0));
    QVERIFY(!pane->retryTimer()->isActive());
    QCOMPARE(windowCount(d, 0), 0);
    QCOMPARE(d->streamSlots[0].iStreamHandle, int64_t(0));
    d->streamSlots[0].iStreamError = -102;   // the lost watch's end, come late
    pane->runHealthCheck();
    QCOMPARE(remindTextOf(pane.get()), deviceErrorText(-302, 0));

    d->iOnlineState = 1;
    pane->runHealthCheck();
    QCOMPARE(windowCount(d, 0), 1);   // started again at once
    QCOMPARE(pane->retryRound(), 0);
    pane->runHealthCheck();
    QCOMPARE(pane->retryTimer()->interval(), 10000);
    QCOMPARE(pane->stopPlay(true), 0);
    QCOMPARE(windowCount(d, 0), 0);
}

template <class P>
void TestVideoForm::streamChangeCase()
{
    listRecords({m_cam});
    std::unique_ptr<P> pane(makePane<P>(5));
    QVERIFY(waitReady(pane.get()));
    QCOMPARE(pane->changeStream(1), -1);   // no device
    QCOMPARE(pane->toggleStream(), -1);
    QVERIFY(playUntilFrames(pane.get(), m_cam, 0, 3000));
    QCOMPARE(pane->changeStream(0), -1);   // the shown one
    m_cam->feature |= DEV_FEATURE_MAIN_STREAM_ONLY;
    QCOMPARE(pane->changeStream(1), -1);
    m_cam->feature &= ~DEV_FEATURE_MAIN_STREAM_ONLY;
    QTest::qWait(400);
    QCOMPARE(windowCount(m_cam, 0), 1);
    QCOMPARE(windowCount(m_cam, 1), 0);
    int stream = -1;
    pane->getStreamIndex(stream);
    QCOMPARE(stream, 0);

    // talk, sound and recording stop with a change, and it switches 300 ms later
    pane->setGridTalkState(true);   // the device accepted a talk
    QCOMPARE(m_cam->eTalkState, 3);
    QCOMPARE(pane->openSound(), 0);
    const QString file = m_dir.filePath(QString("change%1.mp4").arg(renderMode));
    QCOMPARE(vm()->startRecordToFile(m_cam, 0, file.toUtf8().constData()), 0);
    QCOMPARE(pane->changeStream(1), 0);
    QCOMPARE(m_cam->eTalkState, 1);   // closing: the device was asked to end it
    QVERIFY(!pane->isSoundOn());
    QVERIFY(!m_cam->streamSlots[0].bManualRecording);
    QVERIFY(!pane->recordStatus()->isTimeVisible());
    QTest::qWait(150);
    QCOMPARE(windowCount(m_cam, 1), 0);
    QVERIFY(waitFor([&] { return windowCount(m_cam, 1) == 1; }, 400));
    QCOMPARE(windowCount(m_cam, 0), 0);
    QVERIFY(waitFor([&] { return pane->rendererShowsFrames(); }, 3000));

    // toggle switches at once
    QCOMPARE(pane->toggleStream(), 0);
    QCOMPARE(windowCount(m_cam, 0), 1);
    QCOMPARE(windowCount(m_cam, 1), 0);
    pane->getStreamIndex(stream);
    QCOMPARE(stream, 0);
    // stopped while the talk still closes: the device does not stay "closing"
    QCOMPARE(m_cam->eTalkState, 1);
    QCOMPARE(pane->stopPlay(true), 0);
    QCOMPARE(m_cam->eTalkState, 0);

    // no client object: refused, the pane stays as it was
    VantoraClientFunction *client = g_clientFunction;
    g_clientFunction = nullptr;
    const int result = pane->playDevice(m_cam, 0);
    g_clientFunction = client;
    QCOMPARE(result, -1);
    QVERIFY(!pane->device());
    QVERIFY(!pane->isRealPlaying());
    QCOMPARE(windowCount(m_cam, 0), 0);
}

// A sleeping battery camera online by 4G: wake requests at about 10 ms, 6 s and 18 s;
// failure at about 36 s; coming online in between ends the sequence and starts video.
template <class P>
void TestVideoForm::wakeUpCase(bool comesOnline)
{
    DKV_DEV_INFO *d = addRecord(DEV_KIND_CLOUD_IPC, QByteArray::number(700000 + ++m_records));
    QVERIFY(d);
    d->feature = DEV_FEATURE_BATTERY;
    d->NetWorkMode = 0;
    d->iOnlineState = 0;
    d->onlineStatus4g = 1;
    listRecords({d});
    std::unique_ptr<P> pane(makePane<P>(6));
    QVERIFY(waitReady(pane.get()));
    g_wakeTimes.clear();
    g_wakeIds.clear();
    g_wakeClock.start();
    QCOMPARE(pane->playDevice(d, 0), 0);
    QCOMPARE(d->iWakeState, 1);
    QVERIFY(pane->wakeTimer() && pane->wakeTimer()->isActive());
    QVERIFY(waitFor([&] { return g_wakeTimes.size() == 1; }, 500));
    QVERIFY(g_wakeTimes[0] < 300);
    QCOMPARE(g_wakeIds[0], QList<int>{int(QByteArray(d->szDevKey).toInt())});
    QVERIFY(pane->waitWakeTimer()->isActive());

    if (comesOnline) {
        QTest::qWait(1000);
        d->iOnlineState = 1;
        QVERIFY(waitFor([&] { return !pane->wakeTimer()->isActive(); }, 1000));
        QTest::qWait(6500);
        QCOMPARE(g_wakeTimes.size(), 1);   // no more requests
        QVERIFY(pane->isRealPlaying());
        QVERIFY(pane->messageLabel()->isHidden());
        QCOMPARE(windowCount(d, 0), 1);   // the stream is asked for the pane
        QVERIFY(d->streamSlots[0].iStreamHandle != 0);
        QCOMPARE(pane->stopPlay(true), 0);
        return;
    }
    QVERIFY(waitFor([&] { return g_wakeTimes.size() == 2; }, 7000));
    QVERIFY2(qAbs(g_wakeTimes[1] - 6000) < 600, qPrintable(QString::number(g_wakeTimes[1])));
    QVERIFY(waitFor([&] { return g_wakeTimes.size() == 3; }, 13000));
    QVERIFY2(qAbs(g_wakeTimes[2] - 18000) < 800, qPrintable(QString::number(g_wakeTimes[2])));
    QVERIFY(pane->isRealPlaying());
    QVERIFY(waitFor([&] { return !pane->isRealPlaying(); }, 19000));
    const qint64 failedAt = g_wakeClock.elapsed();
    QVERIFY2(qAbs(failedAt - 36000) < 1000, qPrintable(QString::number(failedAt)));
    QCOMPARE(g_wakeTimes.size(), 3);
    QCOMPARE(d->iWakeState, 3);
    QVERIFY(!pane->device());
    QVERIFY(!pane->messageLabel()->isHidden());
    QCOMPARE(pane->messageLabel()->text(), QString("Device wake up failure"));
    // a child of the OpenGL pane; a window over the Direct3D pane, in screen coordinates
    const QRect local(6, pane->height() - 56, pane->width() - 12, 36);
    QCOMPARE(pane->messageLabel()->geometry(),
             renderMode == 0 ? local : QRect(pane->mapToGlobal(local.topLeft()), local.size()));
}

template <class P>
void TestVideoForm::idleCase(bool battery, bool recording, int remind, bool expected)
{
    DKV_DEV_INFO *d = idleRecord(DEV_KIND_CLOUD_IPC);
    QVERIFY(d);
    d->iOnlineState = 1;
    d->onlineStatus4g = 1;
    d->feature = battery ? DEV_FEATURE_BATTERY : 0;
    d->NetWorkMode = battery ? 0 : 2;
    d->remind = remind;
    d->comboType = 2;
    d->streamSlots[0].bManualRecording = recording ? 1 : 0;
    std::unique_ptr<P> pane(makePane<P>(7));
    QVERIFY(waitReady(pane.get()));
    QVERIFY(!MouseMonitor::instance()->isMonitoring(pane.get()));
    QCOMPARE(pane->playDevice(d, 0), 0);
    QCOMPARE(MouseMonitor::instance()->isMonitoring(pane.get()), expected);
    QCOMPARE(pane->needsIdleMonitor(), expected);
    if (expected)
        QCOMPARE(MouseMonitor::instance()->idleTime(pane.get()), 900000);
    d->streamSlots[0].bManualRecording = 0;
    QCOMPARE(pane->stopPlay(true), 0);
    QVERIFY(!MouseMonitor::instance()->isMonitoring(pane.get()));
    QVERIFY(!pane->needsIdleMonitor());
}

// The talk and sound buttons share a 2.5-s guard; a sound or talk elsewhere is only
// ended; close stops the pane.
template <class P>
void TestVideoForm::consoleCase()
{
    DKV_DEV_INFO *a = idleRecord();
    DKV_DEV_INFO *b = m_cam;   // logged in: its talk close goes to the device
    std::unique_ptr<P> paneA(makePane<P>(8));
    std::unique_ptr<P> paneB(makePane<P>(9));
    QVERIFY(waitReady(paneA.get()));
    QCOMPARE(paneA->playDevice(a, 0), 0);
    QCOMPARE(paneB->playDevice(b, 0), 0);
    auto button = [](P *pane, const char *name) { return pane->console()->template findChild<QPushButton *>(name); };
    QVERIFY(button(paneA.get(), "m_btnTalk") && button(paneA.get(), "m_btnVoice"));
    for (const char *name : {"m_btnDriveAway", "m_btnTalk", "m_btnRecord", "m_btnVoice", "m_btnSnap", "m_btnClose"})
        QCOMPARE(button(paneA.get(), name)->size(), QSize(20, 20));

    button(paneA.get(), "m_btnTalk")->click();
    QTest::qWait(1000);
    button(paneA.get(), "m_btnVoice")->click();
    QVERIFY(!paneA->isSoundOn());   // inside the guard
    QTest::qWait(2000);
    button(paneA.get(), "m_btnVoice")->click();
    QVERIFY(paneA->isSoundOn());
    QVERIFY(grid()->isSoundOnFlag());
    QCOMPARE(paneA->closeSound(), 0);

    // B plays sound: A's sound button only closes it
    QCOMPARE(paneB->openSound(), 0);
    QVERIFY(grid()->isSoundOnFlag());
    // A cannot play (its device is offline): suspending it leaves B's sound and the flag
    paneA->resumeVideo();
    paneA->runHealthCheck();
    QVERIFY(paneA->isRendererStopped());
    QVERIFY(grid()->isSoundOnFlag());
    QVERIFY(paneB->isSoundOn());
    QTest::qWait(3000);
    button(paneA.get(), "m_btnVoice")->click();
    QVERIFY(!paneB->isSoundOn());
    QVERIFY(!paneA->isSoundOn());
    QVERIFY(!grid()->isSoundOnFlag());

    // B talks (the grid saw the device accept): A's talk button only stops that talk
    paneB->setGridTalkState(true);
    QVERIFY(grid()->hasTalkingPane());
    QCOMPARE(grid()->talkingDevice(), b);
    QTest::qWait(3000);
    button(paneA.get(), "m_btnTalk")->click();
    QCOMPARE(a->eTalkState, 0);
    QCOMPARE(b->eTalkState, 1);   // closing: the device was asked to end it

    button(paneA.get(), "m_btnClose")->click();
    QVERIFY(!paneA->isRealPlaying());
    QVERIFY(!paneA->device());
    QVERIFY(paneB->isRealPlaying());
    paneB->setGridTalkState(false);
    QCOMPARE(paneB->stopPlay(true), 0);
}

QTEST_MAIN(TestVideoForm)
#include "tst_video_form.moc"
