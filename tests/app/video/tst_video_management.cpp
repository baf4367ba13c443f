// Live stream control against devsim on loopback with the real device SDK and playback
// library: panes sharing one device stream, the recorder's slot, window moves between
// the two streams and the cloud stream-header message.

#include "render_fixture.h"

#include "app_globals.h"
#include "audio_player.h"
#include "dev_info_manager.h"
#include "dev_sim.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "onvif_camera.h"
#include "fundara.h"
#include "stavel.h"
#include "local_config.h"
#include "local_config_records.h"
#include "play_management.h"
#include "record_schedule_manager.h"
#include "socket_log_manager.h"
#include "test_support.h"
#include "vantora_client_function.h"
#include "video_management.h"
#include "virtual_device.h"

#include "global.h"
#include "main_view.h"
#include "main_window.h"
#include "mainview_device_list.h"
#include "simple_dev_tree_model.h"
#include "player_device.h"
#include "module_signal_ctrl.h"
#include "t_dev_response_info.h"
#include "vantora_event.h"

#include <QHBoxLayout>
#include <QStandardItem>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

using vantora::test::waitFor;

namespace {

constexpr int kW = 320, kH = 180;

DevSimConfig simConfig()
{
    DevSimConfig c;
    c.dataDir = DevSim::builtInDataDir();
    DeviceConfig d;
    d.name = "Live Cam";
    d.password = "livepw";
    d.serial = "SIMLIVE01";
    d.model = "IPC-S2";
    d.main = {kW, kH, 25, 300000};
    d.sub = {192, 108, 15, 100000};
    c.devices << d;
    DeviceConfig r = d;
    r.name = "Live Rec";
    r.recorder = true;
    r.channels = 4;
    r.serial = "SIMLIVER1";
    r.model = "NVR-S4";
    c.devices << r;
    DeviceConfig o = d;
    o.name = "Live ONVIF";
    o.serial.clear();
    o.onvifCamera = true;
    o.discoveryPort = 0;
    c.devices << o;
    return c;
}

// Keeps what the live stream control posts to the main window.
class TestMainWindow : public MainWindow
{
public:
    struct Seen {
        int type = 0;
        int64_t handle = 0;
        int code = 0;
        int port = 0;
        int event = 0;
        DKV_DEV_INFO *device = nullptr;
    };
    QList<Seen> seen;

protected:
    void customEvent(QEvent *e) override
    {
        auto *ev = static_cast<VantoraEvent *>(e);
        Seen s;
        s.type = int(e->type());
        if (s.type == EVT_DEVICE_STATUS) {
            auto *info = reinterpret_cast<TDevResponseInfo *>(ev->payload);
            s.handle = info->loginHandle;
            s.code = info->code;
            delete[] info->data;
            delete info;
        } else if (s.type == EVT_PLAYER_EVENT) {
            auto *info = reinterpret_cast<TPlayerEventInfo *>(ev->payload);
            s.port = info->port;
            s.event = info->event;
            s.device = info->devInfo;
            delete info;
        } else {
            return;
        }
        seen << s;
    }
};

struct Pane {
    TestRender *render = nullptr;
    std::atomic<int> drawn{0};
};

// Debug lines and device SDK log lines that start with a prefix, while one exists.
class LineCapture
{
public:
    explicit LineCapture(const char *prefix) : m_prefix(prefix)
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&LineCapture::onMessage);
        DVK_SetLogCallBack(&LineCapture::onSdkLog, 8);
    }
    ~LineCapture()
    {
        DVK_SetLogCallBack(nullptr, -1);
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    int count()
    {
        QMutexLocker l(&m_mutex);
        return m_lines.size();
    }
    QStringList lines()
    {
        QMutexLocker l(&m_mutex);
        return m_lines;
    }
    void clear()
    {
        QMutexLocker l(&m_mutex);
        m_lines.clear();
    }

private:
    void add(const QString &line)
    {
        if (!line.startsWith(m_prefix))
            return;
        QMutexLocker l(&m_mutex);
        m_lines << line;
    }
    static void onMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (LineCapture *c = s_current) {
            c->add(text);
            c->m_previous(type, context, text);
        }
    }
    static long onSdkLog(int, const char *text)
    {
        if (LineCapture *c = s_current)
            c->add(QString::fromUtf8(text));
        return 0;
    }

    static inline LineCapture *s_current = nullptr;
    QString m_prefix;
    QtMessageHandler m_previous = nullptr;
    QMutex m_mutex;
    QStringList m_lines;
};

} // namespace

class TestVideoManagement : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    DevSim m_sim;
    QWidget m_receiver;
    std::unique_ptr<VantoraClientFunction> m_client;
    DKV_DEV_INFO *m_cam = nullptr;
    TestMainWindow *m_window = nullptr;

    VideoManagement *vm() const { return m_client->getVideoManagement(); }
    VirtualDevice *simCam() const { return m_sim.device(0); }

    DKV_DEV_INFO *addRecord(int kind, const char *key)
    {
        DKV_DEV_INFO source;
        resetDevInfo(&source);
        source.eDevKind = uint32_t(kind);
        copyText(source.szDevKey, key);
        DKV_DEV_INFO *added = nullptr;
        if (m_client->getDevInfoManager()->addOrUpdateDevInfo(&source, &added) != 0)
            return nullptr;
        return added;
    }

    // Shows n panes bound to the record, ready to draw.
    bool showPanes(QWidget *window, Pane *panes, int n, DKV_DEV_INFO *device)
    {
        auto *layout = new QHBoxLayout(window);
        for (int i = 0; i < n; ++i) {
            panes[i].render = new TestRender(window);
            panes[i].render->setFixedSize(kW, kH);
            panes[i].render->setDevInfo(device);
            std::atomic<int> *drawn = &panes[i].drawn;
            panes[i].render->setDrawnFrameObserver([drawn](int) { ++*drawn; });
            layout->addWidget(panes[i].render);
        }
        window->show();
        if (!QTest::qWaitForWindowExposed(window))
            return false;
        for (int i = 0; i < n; ++i) {
            if (!waitFor([&] { return bool(panes[i].render->m_glReady); }))
                return false;
            panes[i].render->setStopped(false);
        }
        return true;
    }

    int windowCount(DKV_DEV_INFO *d, int stream)
    {
        QMutexLocker l(&d->streamSlots[stream].wndMutex);
        return d->streamSlots[stream].lstStreamWnd.size();
    }

private slots:
    void initTestCase()
    {
        QString why;
        QVERIFY2(canMakeGlContext(&why), qPrintable(why));
        QVERIFY(m_dir.isValid());
        appRootDir = m_dir.path();
        initLocalConfig(m_dir.path().toStdString());
        qputenv("VANTORA_MOVIRA_NO_HWACCEL", "1");
        QCOMPARE(cms_db_init(m_dir.path().toUtf8().constData(), 0), 0);
        QString error;
        QVERIFY2(m_sim.start(simConfig(), &error), qPrintable(error));
        m_client = std::make_unique<VantoraClientFunction>(&m_receiver);
        QCOMPARE(g_clientFunction, m_client.get());
        m_window = new TestMainWindow;

        m_cam = addRecord(DEV_KIND_LAN_IPC, "127.0.0.1");
        QVERIFY(m_cam);
        copyText(m_cam->devLoginUser, "admin");
        copyText(m_cam->devLoginPassword, "livepw");
        m_cam->lLoginHandle = DVK_Loc_Login("127.0.0.1", m_sim.port(0), "admin", "livepw", nullptr, "", -1);
        QVERIFY(m_cam->lLoginHandle > 0);
    }

    void cleanupTestCase()
    {
        QCoreApplication::sendPostedEvents(m_window);
        delete m_window;
        m_client.reset();
        m_sim.stop();
        SocketLogManager::instance()->stop();
        cms_db_close();
    }

    // One device stream for two panes: each picture reaches both, a pane added twice is
    // listed once, the stream outlives the first pane and stops with the second, and the
    // port goes back to the pool idle.
    void twoPanesShareOneStream()
    {
        QWidget window;
        Pane panes[2];
        QVERIFY(showPanes(&window, panes, 2, m_cam));
        TStreamSlot &slot = m_cam->streamSlots[0];

        // the login completes in the background: retry until the stream opens
        QVERIFY(waitFor([&] {
            if (slot.iStreamHandle > 0)
                return true;
            vm()->startVideo(m_cam, panes[0].render, 0);
            if (slot.iStreamHandle <= 0)
                vm()->stopVideo(m_cam, panes[0].render, 0, false);
            return slot.iStreamHandle > 0;
        }, 5000));
        const int64_t handle = slot.iStreamHandle;
        QCOMPARE(vm()->startVideo(m_cam, panes[1].render, 0), 0);
        QCOMPARE(vm()->startVideo(m_cam, panes[0].render, 0), 0);
        QCOMPARE(windowCount(m_cam, 0), 2);
        QCOMPARE(slot.iStreamHandle, handle);
        QVERIFY(waitFor([&] { return simCam()->liveViewers() == 1; }));
        QVERIFY(waitFor([&] { return panes[0].drawn > 3 && panes[1].drawn > 3; }, 5000));
        // the render mode changes while both panes are bound: they are still drawn as what they are
        renderMode = 1;
        const int drawn0 = panes[0].drawn, drawn1 = panes[1].drawn;
        QVERIFY(waitFor([&] { return panes[0].drawn > drawn0 + 3 && panes[1].drawn > drawn1 + 3; }, 5000));
        renderMode = 0;
        const int port = int(slot.iPlayPort);
        QVERIFY(port > 0);
        QVERIFY(slot.bPortOpen);

        QCOMPARE(vm()->stopVideo(m_cam, panes[0].render, 0, false), 0);
        QCOMPARE(slot.iStreamHandle, handle);
        const int before = panes[1].drawn;
        QVERIFY(waitFor([&] { return panes[1].drawn > before + 3; }, 5000));
        QCOMPARE(simCam()->liveViewers(), 1);

        QCOMPARE(vm()->stopVideo(m_cam, panes[1].render, 0, false), 0);
        QCOMPARE(slot.iStreamHandle, int64_t(0));
        QCOMPARE(slot.iPlayPort, 0u);
        QVERIFY(!slot.bPortOpen);
        QVERIFY(!slot.bStartIssued);
        QVERIFY(waitFor([&] { return simCam()->liveViewers() == 0; }));
        QVERIFY(PlayManagement::instance()->isPooled(port));
        QVERIFY(PlayManagement::instance()->isIdle(port));
    }

    // The recorder alone takes no port and gets the frames; a pane joining later opens a
    // port from the stored header and draws. A pane bound to another device is dropped.
    void recorderSlotAndForeignPane()
    {
        QWidget window;
        Pane panes[2];
        DKV_DEV_INFO other;
        QVERIFY(showPanes(&window, panes, 2, m_cam));
        panes[1].render->setDevInfo(&other);
        TStreamSlot &slot = m_cam->streamSlots[0];
        RecordScheduleManager *recorder = m_client->recordScheduleManager();
        QVERIFY(recorder);
        // as a first recording pass does: the tee fills only a queue the recorder opened
        QVERIFY(recorder->openFrameQueue(m_cam, 0));

        QVERIFY(waitFor([&] {
            vm()->startRecordVideo(m_cam, 0);
            if (slot.iStreamHandle <= 0)
                vm()->stopRecordVideo(m_cam, 0);
            return slot.iStreamHandle > 0;
        }, 5000));
        QVERIFY(waitFor([&] { return recorder->queuedFrames(m_cam) > 5; }, 5000));
        QCOMPARE(slot.iPlayPort, 0u);
        QVERIFY(!slot.bPortOpen);
        QVERIFY(recorder->drainFrameQueue(m_cam) > 0);
        // the queue keeps at most one frame past its limit while nobody takes frames
        QVERIFY(waitFor([&] { return recorder->queuedFrames(m_cam) == recorder->maxBuffer() + 1; }, 10000));
        QVERIFY(waitFor([&] { return recorder->lostFrames(m_cam) > 0; }, 5000));

        QCOMPARE(vm()->startVideo(m_cam, panes[0].render, 0), 0);
        QCOMPARE(vm()->startVideo(m_cam, panes[1].render, 0), 0);
        QVERIFY(slot.iPlayPort > 0);
        QVERIFY(waitFor([&] { return panes[0].drawn > 3; }, 5000));
        QCOMPARE(windowCount(m_cam, 0), 2);   // the foreign pane left on the first picture
        QCOMPARE(panes[1].drawn.load(), 0);

        QCOMPARE(vm()->stopVideo(m_cam, panes[0].render, 0, false), 0);
        QVERIFY(slot.iStreamHandle > 0);   // the recorder still listens
        QCOMPARE(vm()->stopRecordVideo(m_cam, 0), 0);
        QCOMPARE(slot.iStreamHandle, int64_t(0));
        QVERIFY(!slot.bScheduleRecording);
        QVERIFY(waitFor([&] { return simCam()->liveViewers() == 0; }));
        recorder->removeDevice(m_cam);
        QCOMPARE(recorder->queuedFrames(m_cam), -1);
    }

    // A pane of a LAN camera switching to the sub stream (as a layout change does) leaves
    // the main stream open while the recorder still listens on it.
    void switchKeepsTheRecordersStream()
    {
        QWidget window;
        Pane panes[1];
        QVERIFY(showPanes(&window, panes, 1, m_cam));
        TStreamSlot &main = m_cam->streamSlots[0];
        QVERIFY(waitFor([&] {
            vm()->startRecordVideo(m_cam, 0);
            if (main.iStreamHandle <= 0)
                vm()->stopRecordVideo(m_cam, 0);
            return main.iStreamHandle > 0;
        }, 5000));
        const int64_t recorded = main.iStreamHandle;
        QCOMPARE(vm()->startVideo(m_cam, panes[0].render, 0), 0);
        QCOMPARE(vm()->switchStream(m_cam, panes[0].render, 1), 0);
        QCOMPARE(main.iStreamHandle, recorded);
        QCOMPARE(windowCount(m_cam, 0), 1);   // the recorder
        QCOMPARE(windowCount(m_cam, 1), 1);
        QVERIFY(waitFor([&] { return simCam()->liveViewers() == 2; }));
        QCOMPARE(vm()->stopVideo(m_cam, panes[0].render, 1, false), 0);
        QCOMPARE(vm()->stopRecordVideo(m_cam, 0), 0);
        QCOMPARE(main.iStreamHandle, int64_t(0));
        QVERIFY(waitFor([&] { return simCam()->liveViewers() == 0; }));
    }

    // Moves between the two streams of a cloud camera (no network: the watch answer is
    // kept, the handle is the key's number): each leaves the emptied slot closed.
    void windowMoves_data()
    {
        QTest::addColumn<QString>("move");
        QTest::addColumn<int>("main");
        QTest::addColumn<int>("sub");
        QTest::newRow("switch one to sub") << "switch" << 1 << 1;
        QTest::newRow("switch all to sub") << "switchAll" << 0 << 2;
        QTest::newRow("replace on main") << "replace" << 2 << 0;
    }
    void windowMoves()
    {
        QFETCH(QString, move);
        QFETCH(int, main);
        QFETCH(int, sub);
        DKV_DEV_INFO *cloud = addRecord(DEV_KIND_CLOUD_IPC, "123");
        QVERIFY(cloud);
        QWidget a, b, c;
        QCOMPARE(vm()->startVideo(cloud, &a, 0), 0);
        QCOMPARE(vm()->startVideo(cloud, &b, 0), 0);
        QCOMPARE(cloud->streamSlots[0].iStreamHandle, int64_t(123));
        if (move == "switch")
            QCOMPARE(vm()->switchStream(cloud, &a, 1), 0);
        else if (move == "switchAll")
            QCOMPARE(vm()->switchAllStream(cloud, 1), 0);
        else
            QCOMPARE(vm()->replaceStreamWindow(cloud, &a, &c, 0), 0);
        QCOMPARE(windowCount(cloud, 0), main);
        QCOMPARE(windowCount(cloud, 1), sub);
        // a switch closes the other slot at once, whatever windows stay there
        const bool mainOpen = move == "replace";
        QCOMPARE(cloud->streamSlots[0].iStreamHandle != 0, mainOpen);
        QCOMPARE(cloud->streamSlots[1].iStreamHandle != 0, sub > 0);
        for (int s = 0; s < 2; ++s)
            for (QWidget *w : {&a, &b, &c})
                vm()->stopVideo(cloud, w, s, false);
        QCOMPARE(cloud->streamSlots[0].iStreamHandle, int64_t(0));
        QCOMPARE(cloud->streamSlots[1].iStreamHandle, int64_t(0));
        QCOMPARE(m_client->getDevInfoManager()->delDevInfo("123"), 0);
        delete cloud;
    }

    // Two panes of one cloud device on different streams: the cloud keeps one watch per
    // key, so the second joins the running stream, and neither stop ends the other's watch.
    void cloudSecondStreamJoins()
    {
        DKV_DEV_INFO *cloud = addRecord(DEV_KIND_CLOUD_NVR, "124");
        QVERIFY(cloud);
        QWidget grid, single;
        QCOMPARE(vm()->startVideo(cloud, &grid, 1), 0);
        QCOMPARE(vm()->startVideo(cloud, &single, 0), 0);
        QCOMPARE(windowCount(cloud, 1), 2);
        QCOMPARE(windowCount(cloud, 0), 0);
        QCOMPARE(cloud->streamSlots[0].iStreamHandle, int64_t(0));
        QCOMPARE(VideoManagement::windowStream(cloud, &single, 0), 1);
        // each stops with the stream it asked for
        QCOMPARE(vm()->stopVideo(cloud, &single, 0, false), 0);
        QCOMPARE(windowCount(cloud, 1), 1);
        QCOMPARE(cloud->streamSlots[1].iStreamHandle, int64_t(124));
        QCOMPARE(vm()->stopVideo(cloud, &grid, 1, false), 0);
        QCOMPARE(cloud->streamSlots[1].iStreamHandle, int64_t(0));
        // alone, a window gets the stream it asks for
        QCOMPARE(vm()->startVideo(cloud, &single, 0), 0);
        QCOMPARE(cloud->streamSlots[0].iStreamHandle, int64_t(124));
        QCOMPARE(vm()->stopVideo(cloud, &single, 0, false), 0);
        QCOMPARE(m_client->getDevInfoManager()->delDevInfo("124"), 0);
        delete cloud;
    }

    // A recorder's channel 3, sub stream: the device is asked for that channel's sub
    // stream and serves it.
    void recorderChannelSubStream()
    {
        // the stream goes where the login is; the key only names the record
        DKV_DEV_INFO *channel = addRecord(DEV_KIND_LAN_NVR, "127.0.0.3");
        QVERIFY(channel);
        channel->iChannel = 3;
        channel->lLoginHandle = DVK_Loc_Login("127.0.0.1", m_sim.port(1), "admin", "livepw", nullptr, "", -1);
        QVERIFY(channel->lLoginHandle > 0);
        QWidget w;
        TStreamSlot &slot = channel->streamSlots[1];
        QVERIFY(waitFor([&] {
            vm()->startVideo(channel, &w, 1);
            if (slot.iStreamHandle <= 0)
                vm()->stopVideo(channel, &w, 1, false);
            return slot.iStreamHandle > 0;
        }, 5000));
        const QList<QPair<int, int>> want{{2, 1}};
        QVERIFY(waitFor([&] { return m_sim.device(1)->servedStreams() == want; }));
        QCOMPARE(vm()->stopVideo(channel, &w, 1, false), 0);
        QVERIFY(waitFor([&] { return m_sim.device(1)->servedStreams().isEmpty(); }));
        DVK_Loc_Logout(channel->lLoginHandle);
        QCOMPARE(m_client->getDevInfoManager()->delDevInfo("127.0.0.3"), 0);
        delete channel;
    }

    // Cloud data from a thread of its own, as the SDK delivers it: the codes of the
    // lookups, and audio of the first lens of a two-lens camera whose sound is off going
    // on to the second lens's record (which answers for itself).
    void cloudDataCallback()
    {
        DKV_DEV_INFO *lens1 = addRecord(DEV_KIND_CLOUD_IPC, "321");
        DKV_DEV_INFO *lens2 = addRecord(DEV_KIND_CLOUD_IPC, "321-CH-2");
        QVERIFY(lens1 && lens2);
        copyText(lens1->szDevId, "321");
        lens1->iChannel = 1;
        lens1->feature |= DEV_FEATURE_TWO_LENSES;
        QWidget w1, w2;
        const char pcm[160] = {};
        DKV_CLOUD_FRAME_HEADER h{};
        auto deliver = [&](const char *key, int type) {
            int r = 99;
            std::thread t([&] { r = funCloudRealDataCallBack(key, type, pcm, sizeof pcm, &h); });
            t.join();
            return r;
        };
        QCOMPARE(deliver("999", DVK_DATA_AUDIO), -1);
        QCOMPARE(deliver("321", DVK_DATA_AUDIO), -2);   // no stream yet
        QCOMPARE(vm()->startVideo(lens1, &w1, 0), 0);
        // lens 2 has no stream: the forwarded audio is refused there
        QCOMPARE(deliver("321", DVK_DATA_AUDIO), -2);
        QCOMPARE(deliver("321", DVK_DATA_VIDEO), 0);    // video stays with lens 1
        QCOMPARE(vm()->startVideo(lens2, &w2, 0), 0);
        QCOMPARE(deliver("321", DVK_DATA_AUDIO), 0);
        QCOMPARE(vm()->stopVideo(lens2, &w2, 0, false), 0);
        lens1->streamSlots[0].bSoundOn = 1;             // its own sound: not forwarded
        QCOMPARE(deliver("321", DVK_DATA_AUDIO), 0);
        QCOMPARE(vm()->stopVideo(lens1, &w1, 0, false), 0);
        QCOMPARE(deliver("321", DVK_DATA_AUDIO), -2);
        for (const char *key : {"321", "321-CH-2"})
            QCOMPARE(m_client->getDevInfoManager()->delDevInfo(key), 0);
        delete lens1;
        delete lens2;
    }

    void nullArguments()
    {
        QWidget w;
        QCOMPARE(vm()->startVideo(nullptr, &w, 0), -1);
        QCOMPARE(vm()->startVideo(m_cam, nullptr, 0), -1);
        QCOMPARE(vm()->startVideo(m_cam, &w, 2), -1);
        QCOMPARE(vm()->stopVideo(nullptr, &w, 0, false), -1);
        QCOMPARE(vm()->switchStream(m_cam, nullptr, 1), -1);
        QCOMPARE(vm()->switchAllStream(nullptr, 1), -1);
        QCOMPARE(vm()->replaceStreamWindow(m_cam, &w, nullptr, 0), -1);
    }

    // The cloud header message: a result code lands in both slots; a short message or one
    // whose key has no end inside its field is refused; a recorder channel key gives the
    // device's number as its handle.
    void cloudStreamHeader()
    {
        DKV_DEV_INFO *channel = addRecord(DEV_KIND_CLOUD_NVR, "123-CH-2");
        QVERIFY(channel);
        QWidget w, w2;
        QCOMPARE(vm()->startVideo(channel, &w, 0), 0);
        QCOMPARE(channel->streamSlots[0].iStreamHandle, int64_t(123));
        LineCapture stops("DVK_StopWatch");
        QCOMPARE(vm()->startVideo(channel, &w2, 0), 0);
        QCOMPARE(vm()->stopVideo(channel, &w2, 0, false), 0);
        QCOMPARE(stops.count(), 0);   // the stream stays for the other window

        CloudStreamHeaderMsg msg{};
        std::strcpy(msg.szKey, "123-CH-2");
        msg.iResult = -5;
        QCOMPARE(vm()->onCloudStreamHeader(&msg, int(sizeof msg)), -5);
        QCOMPARE(channel->streamSlots[0].iStreamError, -5);
        QCOMPARE(channel->streamSlots[1].iStreamError, -5);

        msg.iResult = 0;
        QCOMPARE(vm()->onCloudStreamHeader(&msg, int(sizeof msg) - 1), -1);
        QCOMPARE(vm()->onCloudStreamHeader(nullptr, int(sizeof msg)), -1);
        CloudStreamHeaderMsg unterminated = msg;
        std::memset(unterminated.szKey, '1', sizeof unterminated.szKey);
        QCOMPARE(vm()->onCloudStreamHeader(&unterminated, int(sizeof msg)), -1);
        CloudStreamHeaderMsg unknown = msg;
        std::strcpy(unknown.szKey, "999");
        QCOMPARE(vm()->onCloudStreamHeader(&unknown, int(sizeof msg)), -1);
        uint32_t index = 2;
        std::memcpy(msg.videoHeader, &index, sizeof index);
        QCOMPARE(vm()->onCloudStreamHeader(&msg, int(sizeof msg)), -2);
        index = 1;   // the sub stream has no window
        std::memcpy(msg.videoHeader, &index, sizeof index);
        QCOMPARE(vm()->onCloudStreamHeader(&msg, int(sizeof msg)), -3);

        QCOMPARE(vm()->stopVideo(channel, &w, 0, false), 0);
        QCOMPARE(channel->streamSlots[0].iStreamHandle, int64_t(0));
        QCOMPARE(stops.lines(), QStringList{"DVK_StopWatch 123-CH-2"});
        QCOMPARE(m_client->getDevInfoManager()->delDevInfo("123-CH-2"), 0);
        delete channel;
    }
    // The last window of a low-power cloud camera's stream leaves with the release flag:
    // the wake-up is released only when the patrol is off and the camera is on its own
    // network, or on 4G and online there.
    void releaseWakeUp_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("battery");
        QTest::addColumn<bool>("flag");
        QTest::addColumn<int>("patrol");
        QTest::addColumn<int>("netMode");
        QTest::addColumn<int>("online4g");
        QTest::addColumn<bool>("released");
        QTest::newRow("battery camera, own network") << 2 << true << true << 0 << 0 << 0 << true;
        QTest::newRow("without the flag") << 2 << true << false << 0 << 0 << 0 << false;
        QTest::newRow("patrol running") << 2 << true << true << 1 << 0 << 0 << false;
        QTest::newRow("4G, online") << 2 << true << true << 0 << 2 << 1 << true;
        QTest::newRow("4G, not online") << 2 << true << true << 0 << 2 << 0 << false;
        QTest::newRow("mains powered network mode") << 2 << true << true << 0 << 1 << 1 << false;
        QTest::newRow("no battery") << 2 << false << true << 0 << 0 << 0 << false;
        QTest::newRow("cloud recorder") << 3 << true << true << 0 << 0 << 0 << false;
    }
    void releaseWakeUp()
    {
        QFETCH(int, kind);
        QFETCH(bool, battery);
        QFETCH(bool, flag);
        QFETCH(int, patrol);
        QFETCH(int, netMode);
        QFETCH(int, online4g);
        QFETCH(bool, released);
        DKV_DEV_INFO *d = addRecord(kind, "777");
        QVERIFY(d);
        copyText(d->szDevId, "777");
        d->feature = battery ? DEV_FEATURE_BATTERY : 0;
        d->NetWorkMode = netMode;
        d->onlineStatus4g = online4g;
        TLiveViewState live{};
        live.patrolRunning = patrol;
        QCOMPARE(setLocalConfigNoSave(CFG_ITEM_LIVE_VIEW, &live), 0);
        QWidget a, b;
        QCOMPARE(vm()->startVideo(d, &a, 0), 0);
        QCOMPARE(vm()->startVideo(d, &b, 0), 0);
        LineCapture calls("DVK_ReleaseWakeUp");
        QCOMPARE(vm()->stopVideo(d, &a, 0, flag), 0);   // a window stays: never released
        QCOMPARE(calls.count(), 0);
        QCOMPARE(vm()->stopVideo(d, &b, 0, flag), 0);
        QCOMPARE(calls.count(), released ? 1 : 0);
        live.patrolRunning = 0;
        QCOMPARE(setLocalConfigNoSave(CFG_ITEM_LIVE_VIEW, &live), 0);
        QCOMPARE(m_client->getDevInfoManager()->delDevInfo("777"), 0);
        delete d;
    }

    // A cloud recorder channel asks for its capabilities when its stream opens, unless
    // its playback controller already has them; a camera never does.
    void channelCapabilityQuery()
    {
        LineCapture asked("capability query:");
        QWidget w;
        DKV_DEV_INFO *channel = addRecord(DEV_KIND_CLOUD_NVR, "124-CH-2");
        DKV_DEV_INFO *known = addRecord(DEV_KIND_CLOUD_NVR, "125-CH-3");
        DKV_DEV_INFO *camera = addRecord(DEV_KIND_CLOUD_IPC, "126");
        QVERIFY(channel && known && camera);
        channel->iChannel = 2;
        known->iChannel = 3;
        auto controller = PlayerDevice::create();
        controller->m_dev_id = "125-CH-3";
        controller->m_capability_text = "replay_support_sec,ptz_control";
        Global::instance()->addRecordWndDevice(controller, true);
        for (DKV_DEV_INFO *d : {channel, known, camera}) {
            QCOMPARE(vm()->startVideo(d, &w, 0), 0);
            QCOMPARE(vm()->startVideo(d, &w, 0), 0);   // the open stream asks nothing more
        }
        QCOMPARE(asked.lines(), QStringList{"capability query: 124-CH-2 channel 1"});
        for (DKV_DEV_INFO *d : {channel, known, camera}) {
            QCOMPARE(vm()->stopVideo(d, &w, 0, false), 0);
            QCOMPARE(m_client->getDevInfoManager()->delDevInfo(QString::fromUtf8(d->szDevKey)), 0);
            delete d;
        }
        Global::instance()->removeAllDevices(false);
    }

    // The live view's device row follows the recorder's use of the stream; the channel
    // rows are refreshed with their device's.
    void deviceRowFollowsTheRecorder()
    {
        DKV_DEV_INFO *nvr = addRecord(DEV_KIND_CLOUD_NVR, "555");
        DKV_DEV_INFO *channel = addRecord(DEV_KIND_CLOUD_NVR, "555-CH-1");
        QVERIFY(nvr && channel);
        for (DKV_DEV_INFO *d : {nvr, channel}) {
            copyText(d->szDevId, "555");
            copyText(d->szDevName, d == nvr ? "Yard NVR" : "Gate");
            d->iOnlineState = 1;
        }
        channel->iChannel = 1;
        nvr->iChannelCount = channel->iChannelCount = 1;
        copyText(nvr->szGroupName, "Yard");
        auto *view = new MainView(m_window);
        MainviewDeviceList *list = view->deviceList();
        list->addGroupItem("Yard", 65535, true);
        QCOMPARE(list->addDeviceItem(nvr), 0);
        list->addChannelItems(nvr);
        QStandardItem *row = list->treeModel()->findItem("555", true);
        QStandardItem *channelRow = list->treeModel()->findItem("555-CH-1", true);
        QVERIFY(row && channelRow);
        QCOMPARE(channelRow->parent(), row);
        auto icon = [list](QStandardItem *item) { return list->rowIcon(item); };
        list->updateDeviceStatus(channel);
        QCOMPARE(icon(channelRow), int(MainviewDeviceList::IcnOnline));

        // the recorder's use of the stream shows as recording, in red
        QCOMPARE(vm()->startRecordVideo(channel, 0), 0);
        QCOMPARE(icon(channelRow), int(MainviewDeviceList::IcnRecord));
        QCOMPARE(channelRow->foreground().color(), QColor(Qt::red));
        QWidget w;
        QCOMPARE(vm()->startVideo(channel, &w, 0), 0);
        list->updateDeviceStatus(channel);
        QCOMPARE(icon(channelRow), int(MainviewDeviceList::IcnPlayRecord));
        QCOMPARE(vm()->stopRecordVideo(channel, 0), 0);
        QCOMPARE(icon(channelRow), int(MainviewDeviceList::IcnPlay));   // the pane still shows it
        QCOMPARE(channelRow->foreground().color(), QColor(Qt::black));

        // the recorder going offline takes its channel rows with it
        nvr->iOnlineState = 0;
        list->updateDeviceStatus(nvr);
        QCOMPARE(icon(row), int(MainviewDeviceList::IcnNvrDev));
        QCOMPARE(icon(channelRow), int(MainviewDeviceList::IcnOffline));
        QCOMPARE(channel->iOnlineState, 0u);

        QCOMPARE(vm()->stopVideo(channel, &w, 0, false), 0);
        QCOMPARE(list->removeDeviceItem(nvr), 0);
        QVERIFY(!list->treeModel()->findItem("555-CH-1", true));
        delete view;
        for (const char *key : {"555", "555-CH-1"})
            QCOMPARE(m_client->getDevInfoManager()->delDevInfo(key), 0);
        delete nvr;
        delete channel;
    }

    // A running stream recorded to a file gives an MP4 that starts with a key frame; the
    // stop clears the flag and signals also when the SDK refuses.
    void recordToFile()
    {
        QWidget window;
        Pane panes[1];
        QVERIFY(showPanes(&window, panes, 1, m_cam));
        TStreamSlot &slot = m_cam->streamSlots[0];
        QVERIFY(waitFor([&] {
            vm()->startVideo(m_cam, panes[0].render, 0);
            if (slot.iStreamHandle <= 0)
                vm()->stopVideo(m_cam, panes[0].render, 0, false);
            return slot.iStreamHandle > 0;
        }, 5000));
        QVERIFY(waitFor([&] { return panes[0].drawn > 0; }, 5000));
        const QString path = m_dir.filePath("manual.mp4");
        QCOMPARE(vm()->startRecordToFile(m_cam, 0, path.toUtf8().constData()), 0);
        QVERIFY(slot.bManualRecording);
        QTest::qWait(1500);
        QSignalSpy stopped(ModuleSignalCtrl::instance(), &ModuleSignalCtrl::signalStopManualRecord);
        QCOMPARE(vm()->stopRecordToFile(m_cam, 0), 0);
        QVERIFY(!slot.bManualRecording);
        QCOMPARE(stopped.count(), 1);
        QCOMPARE(vm()->stopVideo(m_cam, panes[0].render, 0, false), 0);

        QProcess probe;
        probe.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries", "packet=flags",
                                "-of", "csv=p=0", path});
        QVERIFY(probe.waitForFinished(20000));
        QCOMPARE(probe.exitCode(), 0);
        const QList<QByteArray> flags = probe.readAllStandardOutput().trimmed().split('\n');
        QVERIFY2(flags.size() > 10, qPrintable(QString::number(flags.size())));
        QVERIFY2(flags.first().startsWith('K'), flags.first().constData());

        // no stream: the SDK refuses, the flag is still cleared and the stop signalled
        slot.bManualRecording = 1;
        QVERIFY(vm()->stopRecordToFile(m_cam, 0) != 0);
        QVERIFY(!slot.bManualRecording);
        QCOMPARE(stopped.count(), 2);
        QCOMPARE(vm()->startRecordToFile(m_cam, 0, nullptr), -1);
    }

    // Without a full audio description the live player keeps its format.
    void setFormatNeedsAllParams()
    {
        AudioPlayer *player = vm()->audioPlayer();
        QCOMPARE(player->audioSourceId(), 1);
        DKV_DEV_INFO d;
        d.audioParams[0] = 8000;
        d.audioParams[1] = 16;
        d.audioParams[2] = 1;
        vm()->SetFormat(&d);
        QCOMPARE(player->format().sampleRate(), 8000);
        QCOMPARE(player->format().channelCount(), 1);
        d.audioParams[0] = 16000;
        d.audioParams[2] = 0;
        vm()->SetFormat(&d);
        QCOMPARE(player->format().sampleRate(), 8000);
    }
    // Hardware decoding asked where none can start: the port decodes in software and
    // event 9 reaches the main window with the port and the record.
    void hardwareDecodingUnavailable()
    {
        TPlaySettings play{};
        QCOMPARE(getLocalConfig(CFG_ITEM_PLAY, &play), 0);
        play.hwaccelMode = 1;
        QCOMPARE(setLocalConfigNoSave(CFG_ITEM_PLAY, &play), 0);
        m_window->seen.clear();
        QWidget window;
        Pane panes[1];
        QVERIFY(showPanes(&window, panes, 1, m_cam));
        TStreamSlot &slot = m_cam->streamSlots[0];
        QVERIFY(waitFor([&] {
            vm()->startVideo(m_cam, panes[0].render, 0);
            if (slot.iStreamHandle <= 0)
                vm()->stopVideo(m_cam, panes[0].render, 0, false);
            return slot.iStreamHandle > 0;
        }, 5000));
        QVERIFY(waitFor([&] { return panes[0].drawn > 0; }, 5000));
        const int port = int(slot.iPlayPort);
        QVERIFY(waitFor([&] {
            QCoreApplication::sendPostedEvents(m_window);
            for (const auto &s : m_window->seen)
                if (s.type == EVT_PLAYER_EVENT && s.event == 9 && s.port == port && s.device == m_cam)
                    return true;
            return false;
        }));
        QCOMPARE(vm()->stopVideo(m_cam, panes[0].render, 0, false), 0);
        play.hwaccelMode = 0;
        QCOMPARE(setLocalConfigNoSave(CFG_ITEM_PLAY, &play), 0);
    }

    // Last, as it frees the camera's record: removed while its stream runs and the
    // recorder listens, the stream stops, the registry forgets the record and no callback
    // reaches it afterwards (sanitizer build).
    void removeWhileStreaming()
    {
        DKV_DEV_INFO *cam = m_cam;
        QWidget window;
        Pane panes[1];
        QVERIFY(showPanes(&window, panes, 1, cam));
        QVERIFY(waitFor([&] {
            vm()->startVideo(cam, panes[0].render, 0);
            if (cam->streamSlots[0].iStreamHandle <= 0)
                vm()->stopVideo(cam, panes[0].render, 0, false);
            return cam->streamSlots[0].iStreamHandle > 0;
        }, 5000));
        QCOMPARE(vm()->startRecordVideo(cam, 0), 0);
        QVERIFY(waitFor([&] { return panes[0].drawn > 3; }, 5000));
        const int port = int(cam->streamSlots[0].iPlayPort);

        m_cam = nullptr;
        QCOMPARE(vm()->removeDevice(cam), 0);
        DKV_DEV_INFO *found = nullptr;
        QCOMPARE(m_client->getDevInfoManager()->getDevInfo("127.0.0.1", &found), -1);
        QVERIFY(waitFor([&] { return simCam()->liveViewers() == 0; }));
        QVERIFY(PlayManagement::instance()->isIdle(port));
        const int drawn = panes[0].drawn;
        QTest::qWait(300);
        QCOMPARE(panes[0].drawn.load(), drawn);
        QCOMPARE(m_client->recordScheduleManager()->queuedFrames(cam), -1);
        QCOMPARE(vm()->removeDevice(nullptr), -1);
    }
    // After the streams: a second login to the simulated camera and its logout share
    // the device with the camera's own session.
    // Sign-in: a cloud camera is left alone; an ONVIF record logs in to devsim's ONVIF camera
    // and the main window gets the login result; sign-out forgets the handle.
    void loginAndLogout()
    {
        DKV_DEV_INFO *cloud = addRecord(DEV_KIND_CLOUD_IPC, "456");
        QVERIFY(cloud);
        cloud->lLoginHandle = 77;
        m_window->seen.clear();
        QCOMPARE(vm()->loginDevice(cloud), 0);
        QCOMPARE(vm()->logoutDevice2(cloud), 0);
        QCOMPARE(cloud->lLoginHandle, int64_t(77));
        QCoreApplication::sendPostedEvents(m_window);
        QVERIFY(m_window->seen.isEmpty());
        QCOMPARE(m_client->getDevInfoManager()->delDevInfo("456"), 0);
        delete cloud;

        DKV_DEV_INFO *onvif = addRecord(DEV_KIND_ONVIF, "127.0.0.1:onvif");
        QVERIFY(onvif);
        copyText(onvif->szDevKey, "127.0.0.1");
        const int onvifPort = m_sim.onvifCamera(0)->port();
        onvif->iCmdPort = onvifPort;
        copyText(onvif->devLoginUser, "admin");
        copyText(onvif->devLoginPassword, "livepw");
        LineCapture logins("ONVIF login ");
        QCOMPARE(vm()->loginDevice(onvif), 0);
        QVERIFY(onvif->lLoginHandle > 0);
        const int64_t handle = onvif->lLoginHandle;
        QCOMPARE(logins.lines(), QStringList{QString("ONVIF login %1 to 127.0.0.1:%2 started (password ***)")
                                                 .arg(handle)
                                                 .arg(onvifPort)});
        QVERIFY(waitFor([&] {
            QCoreApplication::sendPostedEvents(m_window);
            for (const auto &s : m_window->seen)
                if (s.type == EVT_DEVICE_STATUS && s.code == 2 && s.handle == handle)
                    return true;
            return false;
        }));
        QCOMPARE(vm()->logoutDevice2(onvif), 0);
        QCOMPARE(onvif->lLoginHandle, int64_t(0));
        QCOMPARE(m_client->getDevInfoManager()->delDevInfo("127.0.0.1:onvif"), 0);
        delete onvif;
    }

};

QTEST_MAIN(TestVideoManagement)
#include "tst_video_management.moc"
