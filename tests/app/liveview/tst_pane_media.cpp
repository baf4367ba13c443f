// The panes' media actions and the grid's side of them, under Xvfb against devsim on
// loopback with the real main window routing the device events: snapshots and their
// folders, manual and one-click recording, talkback with the microphone fed by the
// test, sound across panes, the device clock sync and the remote configuration.

#include "null_sound_home.h"

#include "../../platform/torvane/ffprobe_info.h"

#include "app_globals.h"
#include "audio_input.h"
#include "batch_operation_dlg.h"
#include "batch_path_dlg.h"
#include "c_device_management.h"
#include "dev_info_manager.h"
#include "dev_sim.h"
#include "device_manage_widget.h"
#include "device_kind.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "local_config.h"
#include "login_flags.h"
#include "local_config_records.h"
#include "main_view.h"
#include "main_window.h"
#include "mainview_device_list.h"
#include "mainview_video_widget.h"
#include "pane_media_paths.h"
#include "qnvr_web_message_box.h"
#include "remote_config_setting.h"
#include "simple_dev_tree_model.h"
#include "socket_log_manager.h"
#include "stavel.h"
#include "t_dev_response_info.h"
#include "test_support.h"
#include "vantora_client_function.h"
#include "vantora_event.h"
#include "video_form.h"
#include "video_record_status.h"
#include "virtual_device.h"

#include "../video/render_fixture.h"

#include <QAudioDeviceInfo>
#include <QBuffer>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardItem>
#include <QStandardItemModel>

#include <cstring>
#include <functional>
#include <memory>

using vantora::test::waitFor;

namespace {

constexpr int kW = 320, kH = 180;

struct Notice {
    int kind;
    QList<TSavedFileInfo> files;
};
QList<Notice> g_notices;
void recordNotice(BatchPathDlg *, int kind, const QList<TSavedFileInfo> &files) { g_notices << Notice{kind, files}; }

QString describe(const QList<Notice> &notices)
{
    QStringList out;
    for (const Notice &n : notices)
        for (const TSavedFileInfo &f : n.files)
            out << QString("%1:%2:%3:%4").arg(n.kind).arg(f.viewIndex).arg(f.filePath, f.failureText);
    return out.join(' ');
}

QList<QPointer<QTimer>> g_watchers;

// Runs the action on the first modal dialog of that class that comes up.
template <class W>
void onModal(std::function<void(W *)> action)
{
    auto *timer = new QTimer;
    g_watchers << timer;
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (auto *w = qobject_cast<W *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            action(w);
        }
    });
    timer->start(20);
}

// Title and text of the next modal message box, which is closed.
struct SeenBox {
    QString title, text;
};
std::shared_ptr<SeenBox> catchMessageBox()
{
    auto seen = std::make_shared<SeenBox>();
    onModal<QMessageBox>([seen](QMessageBox *box) {
        seen->title = box->windowTitle();
        seen->text = box->text();
        box->done(0);
    });
    return seen;
}

class DeviceWindow : public MainWindow
{
protected:
    StartUpLogin runStartUpLogin() override { return LOGIN_AUTOMATIC; }
};

QList<int> g_aacInits;   // sample rate of every AAC encoder start
int recordAacInit(int rate, int bits, int channels, int handle)
{
    g_aacInits << rate;
    return defaultTalkCalls().initAACEncode(rate, bits, channels, handle);
}

QByteArray cloudTalkRecord(const char *id, int result, const char *type, int rate)
{
    DKV_CLOUD_TALK_RESULT r;
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.szDevId, sizeof r.szDevId, "%s", id);
    r.iResult = result;
    std::snprintf(r.szAudioType, sizeof r.szAudioType, "%s", type);
    r.iSampleRate = rate;
    r.iBits = 16;
    r.iChannels = 1;
    return QByteArray(reinterpret_cast<const char *>(&r), sizeof r);
}

} // namespace

class TestPaneMedia : public QObject
{
    Q_OBJECT

    vantora::test::TempProgramDir m_dir;
    DevSim m_sim;
    DevSimConfig m_simConfig;   // kept to start the simulator again after an outage
    std::unique_ptr<DeviceWindow> m_window;
    DKV_DEV_INFO *m_cams[4] = {};
    int m_records = 0;

    DevInfoManager *registry() const { return g_clientFunction->getDevInfoManager(); }
    MainView *view() const { return m_window->mainView(); }
    MainviewVideoWidget *grid() const { return view()->videoWidget(); }
    VideoForm *pane(int slot) const { return grid()->videoForm(slot); }
    QString pictureDir() const { return m_dir.path() + "/picture"; }

    DKV_DEV_INFO *record(int kind, const QByteArray &key)
    {
        DKV_DEV_INFO source;
        resetDevInfo(&source);
        source.eDevKind = uint32_t(kind);
        copyText(source.szDevKey, key);
        copyText(source.szDevId, key);
        copyText(source.szDevName, "Media " + key);
        copyText(source.szGroupName, "Media");
        DKV_DEV_INFO *added = nullptr;
        return registry()->addOrUpdateDevInfo(&source, &added) == 0 ? added : nullptr;
    }
    // An offline record with audio that a pane binds without a stream.
    DKV_DEV_INFO *idle(int kind = DEV_KIND_LAN_IPC, const QByteArray &key = QByteArray())
    {
        DKV_DEV_INFO *d = record(kind, key.isEmpty() ? "9.46.0." + QByteArray::number(++m_records) : key);
        if (d) {
            d->bAudioSupport = 1;
            d->audioParams[0] = 8000;
            d->audioParams[1] = 16;
            d->audioParams[2] = 1;
        }
        return d;
    }
    bool play(int slot, DKV_DEV_INFO *d)
    {
        VideoForm *p = pane(slot);
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (p->playDevice(d, 0) != 0)
                return false;
            if (waitFor([&] { return p->rendererShowsFrames(); }, 8000))
                return true;
            p->stopPlay(true);
        }
        return false;
    }
    // Panes played one after the other all show frames again: on a loaded machine the
    // first one's picture can stall while the next one starts.
    bool allShowFrames(std::initializer_list<int> panes)
    {
        return waitFor([&] {
            for (int slot : panes)
                if (!pane(slot)->rendererShowsFrames())
                    return false;
            return true;
        }, 8000);
    }
    void stopAll()
    {
        for (int i = 0; i < MainviewVideoWidget::kPaneCount; ++i)
            if (pane(i) && pane(i)->device())
                pane(i)->stopPlay(true);
    }
    void setPictureFolder(const QString &folder, int format = 0)
    {
        TStoragePaths paths;
        LocalConfig::instance()->getStoragePaths(&paths);
        std::memset(paths.snapshotPath, 0, sizeof paths.snapshotPath);
        copyText(paths.snapshotPath, folder.toUtf8());
        paths.pathsReserved = format;
        QCOMPARE(LocalConfig::instance()->setStoragePaths(&paths, false), 0);
    }
    void postStatus(int64_t handle, int code, const QByteArray &text)
    {
        auto *info = new TDevResponseInfo;
        info->loginHandle = handle;
        info->code = code;
        if (!text.isEmpty()) {
            info->data = new char[size_t(text.size()) + 1];
            std::memcpy(info->data, text.constData(), size_t(text.size()) + 1);
        }
        QCoreApplication::postEvent(m_window.get(), new VantoraEvent(EVT_DEVICE_STATUS, reinterpret_cast<qint64>(info), 0));
        QCoreApplication::sendPostedEvents(m_window.get());
    }
    static QString hintText(VideoForm *p)
    {
        return p->findChild<QNvrWebMessageBox *>()->isVisible() ? p->findChild<QNvrWebMessageBox *>()->text() : QString();
    }
    static void hideHint(VideoForm *p) { p->findChild<QNvrWebMessageBox *>()->hide(); }

private slots:
    void initTestCase()
    {
        QString why;
        QVERIFY2(canMakeGlContext(&why), qPrintable(why));
        QVERIFY(m_dir.copySkin());
        appRootDir = m_dir.path();
        initLocalConfig(m_dir.path().toStdString());
        qputenv("VANTORA_MOVIRA_NO_HWACCEL", "1");
        QCOMPARE(cms_db_init(m_dir.path().toUtf8().constData(), 0), 0);
        DevSimConfig c;
        c.dataDir = DevSim::builtInDataDir();
        for (int i = 0; i < 4; ++i) {
            DeviceConfig cam;
            cam.name = QString("Media Cam %1").arg(i);
            cam.password = "mediapw";
            cam.serial = "SIMMEDIA0" + QByteArray::number(i);
            cam.model = "IPC-S2";
            cam.address = QString("127.0.46.%1").arg(i + 1);
            cam.port = 8091;
            cam.main = {kW, kH, 15, 200000};
            cam.sub = {192, 108, 15, 100000};
            if (i == 3)
                cam.clockOffsetMs = 3600 * 1000;   // an hour off
            c.devices << cam;
        }
        QString error;
        m_simConfig = c;
        QVERIFY2(m_sim.start(c, &error), qPrintable(error));

        localUserLoggedIn = true;
        cloudAccountLoggedIn = false;
        m_window = std::make_unique<DeviceWindow>();
        m_window->createPages();
        QVERIFY(view());
        m_window->resize(1400, 900);
        m_window->show();
        view()->setGeometry(0, 82, 1400, 800);
        view()->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        MainviewVideoWidget::runSavedFilesNotice = recordNotice;
        setPictureFolder(QString());

        for (int i = 0; i < 4; ++i) {
            const QByteArray address = "127.0.46." + QByteArray::number(i + 1);
            DKV_DEV_INFO *d = record(DEV_KIND_LAN_IPC, address);
            QVERIFY(d);
            copyText(d->devLoginUser, "admin");
            copyText(d->devLoginPassword, "mediapw");
            d->lLoginHandle = DVK_Loc_Login(address.constData(), 8091, "admin", "mediapw", nullptr, "", -1);
            QVERIFY(d->lLoginHandle > 0);
            m_cams[i] = d;
            view()->deviceList()->addGroupItem("Media", 65535, false);
            view()->deviceList()->addDeviceItem(d);
        }
        // the capability answer (1020) tells the window the cameras have audio
        for (DKV_DEV_INFO *d : m_cams) {
            QVERIFY(waitFor([&] { return d->iOnlineState == 1; }, 10000));
            QCOMPARE(DVK_Loc_SendCommand(d->lLoginHandle, 1020, 0, nullptr, -1), 0);
            QVERIFY(waitFor([&] { return d->bAudioSupport == 1; }, 5000));
        }
        grid()->setSplitScreen(4, false);
    }
    void init()
    {
        g_notices.clear();
        setPictureFolder(QString());
        grid()->setSplitScreen(4, false);
        grid()->setConfigDialogOpen(false);
    }
    void cleanup()
    {
        if (!m_window)
            return;
        stopAll();
        for (const QPointer<QTimer> &t : g_watchers)
            delete t.data();
        g_watchers.clear();
        for (int i = 0; i < MainviewVideoWidget::kPaneCount; ++i)
            if (pane(i))
                hideHint(pane(i));
    }
    void cleanupTestCase()
    {
        if (!m_window)
            return;
        stopAll();
        m_window.reset();
        delete g_clientFunction;
        m_sim.stop();
        SocketLogManager::instance()->stop();
        cms_db_close();
    }

    // --- folders, names and the talk text ------------------------------------------
    void snapshotFolders_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<int>("channel");
        QTest::addColumn<QString>("expected");   // %1 = the day; empty: refused
        QTest::newRow("camera") << "/p/pic" << int(DEV_KIND_LAN_IPC) << QByteArray("10.0.0.5") << 0
                                << "/p/pic/10.0.0.5/%1/";
        QTest::newRow("slash end") << "/p/pic/" << int(DEV_KIND_LAN_IPC) << QByteArray("cam") << 0 << "/p/pic/cam/%1/";
        QTest::newRow("backslash end") << "D:\\pic\\" << int(DEV_KIND_CLOUD_IPC) << QByteArray("5120") << 0
                                       << "D:\\pic\\5120/%1/";
        QTest::newRow("recorder channel 3") << "/p" << int(DEV_KIND_LAN_NVR) << QByteArray("NVR7-CH-3") << 3
                                            << "/p/NVR7/%1/CH_03/";
        QTest::newRow("climbing id") << "/p" << int(DEV_KIND_LAN_IPC) << QByteArray("../x") << 0 << "/p/_._x/%1/";
        QTest::newRow("too long") << "/" + QString(1023, 'a') << int(DEV_KIND_LAN_IPC) << QByteArray("cam") << 0
                                  << QString();
        QTest::newRow("no usable id") << "/p" << int(DEV_KIND_LAN_IPC) << QByteArray() << 0 << QString();
    }
    void snapshotFolders()
    {
        QFETCH(QString, base);
        QFETCH(int, kind);
        QFETCH(QByteArray, key);
        QFETCH(int, channel);
        QFETCH(QString, expected);
        DKV_DEV_INFO d;
        resetDevInfo(&d);
        d.eDevKind = uint32_t(kind);
        copyText(d.szDevKey, key);
        d.iChannel = uint32_t(channel);
        const QDate day(2024, 5, 6);
        QCOMPARE(pane_media::snapshotFolder(base, &d, day), expected.isEmpty() ? QString() : expected.arg("20240506"));
    }
    void snapshotNames()
    {
        const QDateTime at(QDate(2024, 5, 6), QTime(7, 8, 9, 45));
        QCOMPARE(pane_media::snapshotFileName(2, at, 0), QString("Capture3_2024050607080945.jpg"));
        QCOMPARE(pane_media::snapshotFileName(0, at, 1), QString("Capture1_2024050607080945.bmp"));
        QCOMPARE(pane_media::snapshotFileName(9, at, 2), QString("Capture10_2024050607080945.yuv"));
        QCOMPARE(pane_media::snapshotFileName(0, at, 7), QString("Capture1_2024050607080945.jpg"));
    }

    void talkText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QList<int>>("values");
        QTest::newRow("devsim") << QByteArray("audiotype=0,samplerate=8000,bits=16,channels=1,") << true
                                << QList<int>{0, 8000, 16, 1};
        QTest::newRow("any separator") << QByteArray("audiotype:1,samplerate 16000,bits#16,channels=2,") << true
                                       << QList<int>{1, 16000, 16, 2};
        QTest::newRow("no comma after channels") << QByteArray("audiotype=1,samplerate=8000,bits=16,channels=1")
                                                 << false << QList<int>{};
        QTest::newRow("other order") << QByteArray("samplerate=8000,audiotype=1,bits=16,channels=1,") << false
                                     << QList<int>{};
        QTest::newRow("key missing") << QByteArray("audiotype=1,samplerate=8000,channels=1,") << false << QList<int>{};
        QTest::newRow("too large") << QByteArray("audiotype=1,samplerate=99999999999,bits=16,channels=1,") << false
                                   << QList<int>{};
        QTest::newRow("not a number") << QByteArray("audiotype=1,samplerate=-8000,bits=16,channels=1,") << false
                                      << QList<int>{};
        QTest::newRow("empty value") << QByteArray("audiotype=,samplerate=8000,bits=16,channels=1,") << false
                                     << QList<int>{};
    }
    void talkText()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, ok);
        QFETCH(QList<int>, values);
        pane_media::TalkAudioFormat f;
        QCOMPARE(pane_media::parseTalkAudioText(text, &f), ok);
        if (ok)
            QCOMPARE((QList<int>{f.audioType, f.sampleRate, f.bits, f.channels}), values);
        // a text the parser refuses starts no microphone
        AudioInput *mic = grid()->audioInput();
        mic->stopAudio();
        QCOMPARE(grid()->startTalkAudio(m_cams[0], text, 3), ok ? 0 : -1);
        QCOMPARE(mic->audioInput() != nullptr, ok);
        mic->stopAudio();
    }

    // --- snapshots -------------------------------------------------------------------
    void snapshotOfPlayingPane()
    {
        QVERIFY(play(0, m_cams[0]));
        QCOMPARE(pane(0)->capture(true), 1);
        QVERIFY(waitFor([] { return !g_notices.isEmpty(); }, 5000));
        QCOMPARE(g_notices.size(), 1);
        QCOMPARE(g_notices[0].kind, 0);
        QCOMPARE(g_notices[0].files.size(), 1);
        const QString path = g_notices[0].files[0].filePath;
        const QString folder = pictureDir() + "/127.0.46.1/" + QDate::currentDate().toString("yyyyMMdd") + "/";
        QVERIFY2(path.startsWith(folder + "Capture1_") && path.endsWith(".jpg"),
                 qPrintable(path + " " + g_notices[0].files[0].failureText));
        QImage shot(path, "JPEG");
        QCOMPARE(shot.size(), QSize(kW, kH));
        quint32 seconds = 0;
        QByteArray luma(kW * kH, '\0');
        for (int r = 0; r < kH; ++r)
            for (int col = 0; col < kW; ++col)
                luma[r * kW + col] = char(qGray(shot.pixel(col, r)));
        QVERIFY2(PatternEncoder::readTimeCode(reinterpret_cast<const uint8_t *>(luma.constData()), kW, kW, kH, &seconds),
                 "no time code in the snapshot");
        QVERIFY(qAbs(qint64(seconds) - QDateTime::currentSecsSinceEpoch()) <= 2);
    }
    void snapshotRefusals()
    {
        // a folder below a file cannot be made
        const QString file = m_dir.writeFile("plain-file", "x");
        setPictureFolder(file);
        DKV_DEV_INFO *d = idle();
        pane(1)->setDevice(d);
        QCOMPARE(pane(1)->capture(true), -1);
        QCOMPARE(hintText(pane(1)), QString("Failed to create file directory"));
        hideHint(pane(1));

        // an id that climbs stays inside the picture folder
        setPictureFolder(QString());
        // (on a pane no later case plays: the request waits for a frame)
        DKV_DEV_INFO *climbing = idle(DEV_KIND_LAN_IPC, "../x");
        pane(7)->setDevice(climbing);
        QCOMPARE(pane(7)->capture(true), 1);
        pane(7)->setDevice(nullptr);
        QVERIFY(QFileInfo(pictureDir() + "/_._x/" + QDate::currentDate().toString("yyyyMMdd")).isDir());
        QVERIFY(!QFileInfo(m_dir.path() + "/x").exists());
        // a recorder's channel 3 goes below the recorder's id
        DKV_DEV_INFO *channel = idle(DEV_KIND_LAN_NVR, "NVR4601-CH-3");
        channel->iChannel = 3;
        pane(7)->setDevice(channel);
        QCOMPARE(pane(7)->capture(true), 1);
        QVERIFY(QFileInfo(pictureDir() + "/NVR4601/" + QDate::currentDate().toString("yyyyMMdd") + "/CH_03").isDir());
        pane(7)->setDevice(nullptr);

        // a blocked data plan refuses without a word
        DKV_DEV_INFO *blocked = idle(DEV_KIND_CLOUD_IPC);
        blocked->devSubType = 3;
        blocked->isTstCard = 1;
        blocked->comboType = 1;
        blocked->NetWorkMode = 2;
        pane(1)->setDevice(blocked);
        QCOMPARE(pane(1)->capture(true), -1);
        QCOMPARE(hintText(pane(1)), QString());
        pane(1)->setDevice(nullptr);
    }

    // --- manual recording ------------------------------------------------------------
    void manualRecording()
    {
        QVERIFY(play(0, m_cams[0]));
        QSignalSpy finished(pane(0), &VideoForm::sigManualRecord);
        QCOMPARE(pane(0)->toggleManualRecord(), 0);
        QVERIFY(m_cams[0]->streamSlots[0].bManualRecording);
        // the silent snapshot becomes the recording's thumbnail, with no notice of its own
        QVERIFY(waitFor([&] { return grid()->recordThumbnails().contains(0); }, 5000));
        QVERIFY(g_notices.isEmpty());
        QStandardItem *row = view()->deviceList()->treeModel()->findItem("127.0.46.1", false);
        QVERIFY(row);
        QCOMPARE(row->foreground().color(), QColor(Qt::red));

        QTest::qWait(9000);
        auto box = catchMessageBox();
        QCOMPARE(pane(0)->toggleManualRecord(), -1);
        QCOMPARE(box->title, QString("Error"));
        QCOMPARE(box->text, QString("The recording time is too short. Please stop after 10 seconds"));
        QVERIFY(m_cams[0]->streamSlots[0].bManualRecording);

        QTest::qWait(2000);
        QCOMPARE(pane(0)->toggleManualRecord(), 0);
        QCOMPARE(finished.size(), 1);
        const QString folder = finished[0][0].toString();
        QCOMPARE(folder, m_cams[0]->strManualRecordPath);
        QVERIFY(folder.contains("/127.0.46.1/"));
        QVERIFY(!m_cams[0]->streamSlots[0].bManualRecording);
        QVERIFY(row->foreground().color() != QColor(Qt::red));
        // one notice for the recording; its thumbnail is gone
        QVERIFY(waitFor([] { return !g_notices.isEmpty(); }, 3000));
        QCOMPARE(g_notices[0].kind, 1);
        QCOMPARE(g_notices[0].files[0].filePath, folder);
        QVERIFY(!g_notices[0].files[0].preview.isNull());
        QVERIFY(!grid()->recordThumbnails().contains(0));

        QStringList mp4;
        QDirIterator it(folder, {"*.mp4"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            mp4 << it.next();
        QCOMPARE(mp4.size(), 1);
        QProcess probe;
        probe.start("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", mp4[0]});
        QVERIFY(probe.waitForFinished(20000));
        const double seconds = probe.readAllStandardOutput().trimmed().toDouble();
        QVERIFY2(seconds > 9.5 && seconds < 13.0, qPrintable(QString::number(seconds)));
    }

    // --- talkback --------------------------------------------------------------------
    void talkback()
    {
        QVERIFY(play(0, m_cams[0]));
        QBuffer feed;
        feed.open(QIODevice::ReadWrite);
        AudioInput *mic = grid()->audioInput();
        mic->setCaptureSource(&feed, [&] { return feed.bytesAvailable(); });
        VirtualDevice *cam = m_sim.device(0);
        const int before = cam->talkFrames();

        QCOMPARE(pane(0)->openTalk(), 0);
        QCOMPARE(m_cams[0]->eTalkState, 2);
        // devsim's answer (event 6) goes through the main window to the grid
        QVERIFY(waitFor([&] { return m_cams[0]->eTalkState == 3; }, 5000));
        QVERIFY(mic->audioInput());
        QCOMPARE(mic->encoderHandle(), 0);
        QCOMPARE(mic->format().sampleRate(), 8000);
        QCOMPARE(mic->format().sampleSize(), 16);
        QCOMPARE(mic->format().channelCount(), 1);
        QVERIFY(grid()->hasTalkingPane());
        QCOMPARE(grid()->talkingDevice(), m_cams[0]);

        const qint64 at = feed.pos();
        feed.write(QByteArray(2048 * 4, '\x10'));   // three whole chunks in 640-byte reads
        feed.seek(at);
        for (int i = 0; i < 12 && feed.bytesAvailable() > 0; ++i)
            mic->readMore();
        QVERIFY(waitFor([&] { return cam->talkFrames() >= before + 3; }, 5000));

        // the close holds the closing state until devsim's answer (event 8) ends it
        mic->stopAudio();
        QCOMPARE(pane(0)->closeTalk(), 0);
        QCOMPARE(m_cams[0]->eTalkState, 1);
        QCOMPARE(pane(0)->openTalk(), 0);   // closing: nothing starts
        QCOMPARE(m_cams[0]->eTalkState, 1);
        QVERIFY(waitFor([&] { return m_cams[0]->eTalkState == 0; }, 2000));
        mic->setCaptureSource(nullptr, {});
    }
    // A PC without a microphone: the camera takes the talk, but nothing could be sent, so
    // the talk closes again and the operator reads why.
    void talkWithoutMicrophoneClosesAndSaysSo()
    {
        QVERIFY(play(0, m_cams[0]));
        AudioInput *mic = grid()->audioInput();
        mic->setInputDevice(QAudioDeviceInfo());
        QCOMPARE(pane(0)->openTalk(), 0);
        QVERIFY(waitFor([&] { return grid()->talkMessageBox() && grid()->talkMessageBox()->isVisible(); }, 5000));
        QCOMPARE(grid()->talkMessageBox()->text(), QString("Failed to open the talkback!\nNo microphone is available"));
        QVERIFY(m_cams[0]->eTalkState == 1 || m_cams[0]->eTalkState == 0);
        QVERIFY(waitFor([&] { return m_cams[0]->eTalkState == 0; }, 4000));
        QVERIFY(!grid()->hasTalkingPane());
        grid()->talkMessageBox()->hide();
        mic->setInputDevice(QAudioDeviceInfo::defaultInputDevice());
    }
    void talkClosingLastsThreeSeconds()
    {
        // a pane beyond the last multi-pane count gets no close answer: its timer ends it
        DKV_DEV_INFO *cam = m_cams[1];
        pane(5)->setDevice(cam);
        cam->eTalkState = 3;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(pane(5)->closeTalk(), 0);
        QCOMPARE(cam->eTalkState, 1);
        QTest::qWait(1500);
        QCOMPARE(pane(5)->openTalk(), 0);
        QCOMPARE(cam->eTalkState, 1);
        QVERIFY(waitFor([&] { return cam->eTalkState == 0; }, 3000));
        QVERIFY2(clock.elapsed() >= 2900, qPrintable(QString::number(clock.elapsed())));
        pane(5)->setDevice(nullptr);
    }

    void talkRefusals_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("blocked plan") << "plan" << -1 << QString() << QString();
        QTest::newRow("restriction") << "restricted" << -2 << "Tips" << "Device restriction intercom function";
        QTest::newRow("shared without 004") << "shared" << -1 << "Error" << "No intercom permission";
        QTest::newRow("no audio parameters") << "silent" << -1 << "Hint" << "The device does not support intercom!";
        QTest::newRow("SDK refusal") << "refused" << int(DVK_ERR_NOT_FOUND) << "Hint" << "Enable talkback failure!";
    }
    void talkRefusals()
    {
        QFETCH(QString, kind);
        QFETCH(int, result);
        QFETCH(QString, title);
        QFETCH(QString, text);
        DKV_DEV_INFO *d = idle(kind == "plan" || kind == "shared" ? DEV_KIND_CLOUD_IPC : DEV_KIND_LAN_IPC);
        if (kind == "plan") {
            d->devSubType = 3;
            d->isTstCard = 1;
            d->comboType = 1;
            d->NetWorkMode = 2;
        } else if (kind == "restricted") {
            d->FunctionLimt = 2;
        } else if (kind == "shared") {
            copyText(d->sharePermission, "001,003");
            d->isBinder = 0;
        } else if (kind == "silent") {
            d->audioParams[1] = 0;
        } else {
            d->lLoginHandle = 987654;   // no such login
        }
        pane(1)->setDevice(d);
        auto box = catchMessageBox();
        QCOMPARE(pane(1)->openTalk(), result);
        QCOMPARE(d->eTalkState, 0);
        if (title == "Hint") {
            QCOMPARE(hintText(pane(1)), text);
        } else {
            QCOMPARE(box->title, title);
            QCOMPARE(box->text, text);
        }
        if (title.isEmpty())
            QCOMPARE(hintText(pane(1)), QString());
        pane(1)->setDevice(nullptr);
    }

    void talkAnswers()
    {
        // cloud answers select the encoder by the audio type text
        TalkCalls saved = talkCalls();
        talkCalls().initAACEncode = recordAacInit;
        DKV_DEV_INFO *cloud = idle(DEV_KIND_CLOUD_IPC, "CLOUD4601");
        cloud->isBinder = 1;
        pane(2)->setDevice(cloud);
        g_aacInits.clear();
        grid()->onCloudTalkResponse(DVK_CLOUD_MSG_TALK_OPEN, cloudTalkRecord("CLOUD4601", 0, "AAC", 16000));
        QCOMPARE(cloud->eTalkState, 3);
        QCOMPARE(g_aacInits, QList<int>{16000});
        QCOMPARE(grid()->audioInput()->encoderHandle(), 2);
        grid()->onCloudTalkResponse(DVK_CLOUD_MSG_TALK_OPEN, cloudTalkRecord("CLOUD4601", 0, "G711", 8000));
        QCOMPARE(g_aacInits.size(), 1);
        grid()->onCloudTalkResponse(DVK_CLOUD_MSG_TALK_CLOSE, cloudTalkRecord("CLOUD4601", 0, "", 0));
        QCOMPARE(cloud->eTalkState, 0);
        cloud->eTalkState = 2;
        grid()->onCloudTalkResponse(DVK_CLOUD_MSG_TALK_OPEN, cloudTalkRecord("CLOUD4601", 5, "", 0));
        QCOMPARE(cloud->eTalkState, 0);
        QVERIFY(grid()->talkMessageBox() && grid()->talkMessageBox()->isVisible());
        QCOMPARE(grid()->talkMessageBox()->text(), QString("Failed to open the talkback!"));
        grid()->talkMessageBox()->hide();
        grid()->audioInput()->stopAudio();
        talkCalls() = saved;
        pane(2)->setDevice(nullptr);

        // a LAN close reaches only the panes below the last multi-pane count
        QCOMPARE(grid()->lastMultiPaneCount(), 4);
        DKV_DEV_INFO *cam = m_cams[1];
        pane(5)->setDevice(cam);
        cam->eTalkState = 1;
        postStatus(cam->lLoginHandle, DVK_EVENT_TALK_CLOSED, QByteArray());
        QCOMPARE(cam->eTalkState, 1);
        pane(5)->setDevice(nullptr);
        pane(1)->setDevice(cam);
        postStatus(cam->lLoginHandle, DVK_EVENT_TALK_CLOSED, QByteArray());
        QCOMPARE(cam->eTalkState, 0);
        // a refused open resets the waiting pane and says so
        cam->eTalkState = 2;
        postStatus(cam->lLoginHandle, DVK_EVENT_TALK_OPEN_FAILED, QByteArray());
        QCOMPARE(cam->eTalkState, 0);
        QCOMPARE(grid()->talkMessageBox()->text(), QString("Failed to open the talkback!"));
        grid()->talkMessageBox()->hide();
        pane(1)->setDevice(nullptr);

        // a stream message with Msg_flag -12 shows the no-permission picture
        QVERIFY(play(0, m_cams[0]));
        const int64_t stream = m_cams[0]->streamSlots[0].iStreamHandle;
        QVERIFY(stream != 0);
        postStatus(stream, 76, "<MESSAGE><MESSAGE_HEADER Msg_flag=\"-12\" /></MESSAGE>");
        QCOMPARE(m_cams[0]->streamSlots[0].iStreamError, -12);
        QVERIFY(pane(0)->logoPath().endsWith("No_Authority.png"));
    }

    // --- sound -----------------------------------------------------------------------
    void soundAcrossPanes()
    {
        DKV_DEV_INFO *a = idle(), *b = idle(), *mute = idle();
        mute->bAudioSupport = 0;
        pane(0)->setDevice(a);
        pane(1)->setDevice(b);
        QCOMPARE(pane(0)->openSound(), 0);
        QVERIFY(pane(0)->isSoundOn() && grid()->isSoundOnFlag());
        QCOMPARE(pane(1)->openSound(), 0);
        QVERIFY(!pane(0)->isSoundOn());
        QVERIFY(!a->streamSlots[0].bSoundOn);
        QVERIFY(pane(1)->isSoundOn() && grid()->isSoundOnFlag());
        pane(1)->closeSound();
        pane(2)->setDevice(mute);
        QCOMPARE(pane(2)->openSound(), 0);
        QVERIFY(!pane(2)->isSoundOn());
        QCOMPARE(hintText(pane(2)), QString("The device does not support audio!"));
        for (int i = 0; i < 3; ++i)
            pane(i)->setDevice(nullptr);
    }

    // --- one-click snapshot and recording --------------------------------------------
    void oneClickCapture()
    {
        grid()->setSplitScreen(9, false);
        for (int i = 0; i < 3; ++i)
            QVERIFY(play(i, m_cams[i]));
        QVERIFY(play(5, m_cams[3]));
        grid()->setSplitScreen(4, false);   // slot 5 is on the next page now
        QVERIFY(pane(5)->isHidden() && pane(5)->rendererShowsFrames());
        QVERIFY(allShowFrames({0, 1, 2}));
        grid()->captureAllPanes();
        QTest::qWait(1000);
        QVERIFY2(g_notices.isEmpty(), qPrintable(describe(g_notices)));
        QVERIFY(waitFor([] { return !g_notices.isEmpty(); }, 2000));
        QCOMPARE(g_notices.size(), 1);
        QCOMPARE(g_notices[0].kind, 0);
        QList<int> order;
        for (const TSavedFileInfo &f : g_notices[0].files) {
            order << f.viewIndex;
            QVERIFY(QFileInfo::exists(f.filePath));
        }
        QCOMPARE(order, (QList<int>{0, 1, 2}));

        // none succeeds: no notice
        g_notices.clear();
        setPictureFolder(m_dir.writeFile("plain-file-2", "x"));
        grid()->captureAllPanes();
        QTest::qWait(2000);
        QVERIFY(g_notices.isEmpty());
    }
    void oneClickRecord()
    {
        for (int i = 0; i < 2; ++i)
            QVERIFY(play(i, m_cams[i + 1]));
        QVERIFY(allShowFrames({0, 1}));
        grid()->recordAllPanes(true);
        QVERIFY(m_cams[1]->streamSlots[0].bManualRecording && m_cams[2]->streamSlots[0].bManualRecording);
        QVERIFY(waitFor([&] { return grid()->recordThumbnails().size() == 2; }, 5000));
        const QStringList thumbnails = grid()->recordThumbnails().values();
        QTest::qWait(10500);
        grid()->recordAllPanes(false);
        QVERIFY(!m_cams[1]->streamSlots[0].bManualRecording);
        QVERIFY2(g_notices.isEmpty(), qPrintable(describe(g_notices)));
        QVERIFY(waitFor([] { return !g_notices.isEmpty(); }, 3000));
        QCOMPARE(g_notices.size(), 1);
        QCOMPARE(g_notices[0].kind, 1);
        QCOMPARE(g_notices[0].files.size(), 2);
        for (const QString &t : thumbnails)
            QVERIFY2(!QFileInfo::exists(t), qPrintable(t));
        QVERIFY(grid()->recordThumbnails().isEmpty());
    }

    // --- clock and remote configuration ----------------------------------------------
    void clockSync()
    {
        VirtualDevice *cam = m_sim.device(3);
        QVERIFY(qAbs(cam->clockOffsetMs()) > 3000 * 1000);
        cam->store().clearCommandLog();
        pane(0)->setDevice(m_cams[3]);
        pane(0)->onMenuSysTime();
        QVERIFY(waitFor([&] { return qAbs(cam->clockOffsetMs()) < 2000; }, 5000));
        QByteArray body;
        for (const auto &c : cam->store().commandLog())
            if (c.code == 1005)
                body = c.body;
        QVERIFY2(body.contains("TimeZone=\"1200\""), body.constData());
        pane(0)->setDevice(nullptr);
    }
    void remoteSetting()
    {
        VirtualDevice *cam = m_sim.device(0);
        pane(0)->setDevice(m_cams[0]);
        grid()->setConfigDialogOpen(true);
        cam->store().clearCommandLog();
        pane(0)->onMenuActRemote();
        QTest::qWait(500);
        QVERIFY(cam->store().commandLog().isEmpty());

        grid()->setConfigDialogOpen(false);
        m_window->setConfigChannel(7);
        bool opened = false;
        onModal<RemoteConfigSetting>([&](RemoteConfigSetting *dlg) {
            opened = true;
            dlg->reject();
        });
        pane(0)->onMenuActRemote();
        QCOMPARE(m_window->configChannel(), -1);   // the 1024 event came first
        QVERIFY(waitFor([&] { return opened; }, 8000));
        bool asked = false;
        for (const auto &c : cam->store().commandLog())
            asked = asked || c.code == 300;
        QVERIFY(asked);
        pane(0)->setDevice(nullptr);
    }

    // A recording file that fails ends the pane's recording with the reason in its hint.
    void recordingStoppedBySdk()
    {
        QVERIFY(play(0, m_cams[0]));
        QCOMPARE(pane(0)->toggleManualRecord(), 0);
        const int64_t stream = m_cams[0]->streamSlots[0].iStreamHandle;
        QVERIFY(stream > 0);
        postStatus(stream + 1000, DVK_EVENT_RECORD_STOPPED, "-130 disk full");   // another stream's
        QVERIFY(m_cams[0]->streamSlots[0].bManualRecording);
        postStatus(stream, DVK_EVENT_RECORD_STOPPED, "-130 disk full");
        QVERIFY(!m_cams[0]->streamSlots[0].bManualRecording);
        QCOMPARE(hintText(pane(0)), QString("The recording stopped: disk full"));
        QVERIFY(!pane(0)->recordStatus()->isTimeVisible());
        QVERIFY(pane(0)->recordStatus()->isHidden());
        DVK_Loc_StopRecord(stream);   // the event was the test's: the SDK still records
    }

    // A camera restarted from the batch dialog while the device page hides the live view:
    // its pane, recording by hand, goes on into a new file as soon as the stream is back,
    // not when the live view is shown again; both files read whole by ffprobe.
    void manualRecordingAcrossARestartWhileHidden()
    {
        DKV_DEV_INFO *cam = m_cams[2];
        QVERIFY(play(0, cam));
        QElapsedTimer since;
        since.start();
        QCOMPARE(pane(0)->toggleManualRecord(), 0);
        const QString folder = cam->strManualRecordPath;
        // a file in writing is "<name>.mp4.part" until it is closed whole
        auto files = [&](const QString &suffix) {
            QStringList out;
            QDirIterator it(folder, {"*" + suffix}, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                out << it.next();
            out.sort();
            return out;
        };
        const QStringList earlier = files(".mp4");   // the earlier tests' files of this camera
        QVERIFY(waitFor([&] { return files(".mp4.part").size() == 1; }, 5000));
        QTest::qWait(2500);

        auto back = qScopeGuard([&] { m_window->switchPage(MainWindow::PAGE_LIVE_VIEW); });
        m_window->switchPage(MainWindow::PAGE_DEVICE_MANAGE);
        QVERIFY(!view()->isVisible() && !pane(0)->isVisible());
        DeviceManageWidget *page = m_window->deviceManagementPage()->page();
        bool restarted = false;
        onModal<BatchOperationDlg>([&](BatchOperationDlg *dlg) {
            QStandardItemModel *model = dlg->deviceModel();
            for (int r = 0; r < model->rowCount(); ++r)
                model->item(r, 0)->setCheckState(model->item(r, BatchOperationDlg::ColIp)->text() == "127.0.46.3"
                                                     ? Qt::Checked : Qt::Unchecked);
            dlg->findChild<QPushButton *>("m_btnRestart")->click();
            restarted = dlg->isRestarting();
            dlg->onbtnCancleClicked();
        });
        page->findChild<QPushButton *>("m_BatchUpgradeBtn")->click();
        QVERIFY(restarted);

        // watched all along: the first file closed, the device back, its stream opened again,
        // the second file begun
        QElapsedTimer clock;
        clock.start();
        qint64 closedAt = -1, onlineAt = -1, reopenedAt = -1, secondAt = -1;
        bool wentAway = false;
        waitFor([&] {
            const qint64 now = clock.elapsed();
            if (closedAt < 0 && files(".mp4.part").isEmpty())
                closedAt = now;
            wentAway = wentAway || cam->iOnlineState != 1;
            if (wentAway && onlineAt < 0 && cam->iOnlineState == 1)
                onlineAt = now;
            if (onlineAt >= 0 && reopenedAt < 0 && !pane(0)->isRendererStopped())
                reopenedAt = now;
            if (closedAt >= 0 && secondAt < 0 && !files(".mp4.part").isEmpty())
                secondAt = now;
            return secondAt >= 0;
        }, 30000);
        const QString times = QString("closed %1 online %2 reopened %3 second file %4 ms")
                                  .arg(closedAt).arg(onlineAt).arg(reopenedAt).arg(secondAt);
        qInfo("restart while hidden: %s", qPrintable(times));
        QVERIFY2(closedAt >= 0 && onlineAt >= 0 && reopenedAt >= 0, qPrintable(times));
        QVERIFY2(secondAt >= 0, qPrintable(times + ": no file while the live view is hidden"));
        QVERIFY2(secondAt - reopenedAt < 5000, qPrintable(times));
        QVERIFY(!view()->isVisible());
        QVERIFY(cam->streamSlots[0].bManualRecording);
        QVERIFY(!pane(0)->isRecordAwaitingDevice());
        QTest::qWait(2500);

        back.dismiss();
        m_window->switchPage(MainWindow::PAGE_LIVE_VIEW);
        QTest::qWait(int(qMax<qint64>(0, 10500 - since.elapsed())));   // past the shortest recording
        QCOMPARE(pane(0)->toggleManualRecord(), 0);
        QStringList whole = files(".mp4");
        for (const QString &f : earlier)
            whole.removeAll(f);
        QCOMPARE(whole.size(), 2);
        for (const QString &f : whole) {
            const ProbeInfo info = ffprobe(f);
            QVERIFY2(info.ok && info.videoCodec == "h264", qPrintable(f));
            QVERIFY2(info.videoFrames > 20 && info.durationS > 1.5,
                     qPrintable(QString("%1: %2 frames, %3 s").arg(f).arg(info.videoFrames).arg(info.durationS)));
        }
    }

    // Two panes recording by hand through a device outage (last: it stops the simulator):
    // the one left alone records again into a second file once the picture is back, the
    // first file whole; the one stopped while its device is away ends with its first file.
    void manualRecordingAcrossAnOutage()
    {
        QDir(pane_media::recordBaseFolder()).removeRecursively();   // the earlier tests' files
        QVERIFY(play(0, m_cams[0]));
        QVERIFY(play(1, m_cams[1]));
        QVERIFY(allShowFrames({0, 1}));
        QElapsedTimer since;
        since.start();
        QCOMPARE(pane(0)->toggleManualRecord(), 0);
        QCOMPARE(pane(1)->toggleManualRecord(), 0);
        // a file in writing is "<name>.mp4.part" until it is closed whole
        auto mp4s = [](const QString &folder) {
            QStringList out;
            QDirIterator it(folder, {"*.mp4", "*.mp4.part"}, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                out << it.next();
            out.sort();
            return out;
        };
        const QString kept = m_cams[0]->strManualRecordPath, stopped = m_cams[1]->strManualRecordPath;
        QVERIFY(kept != stopped);
        QTest::qWait(4000);
        VideoRecordStatus *badge = pane(0)->recordStatus();
        QVERIFY(badge->isTimerRunning() && !badge->isWaiting());

        m_sim.stop();
        QElapsedTimer away;
        away.start();
        QVERIFY(waitFor([&] { return pane(0)->isRecordAwaitingDevice() && pane(1)->isRecordAwaitingDevice(); }, 15000));
        QVERIFY(badge->isWaiting());
        QVERIFY(badge->isVisible());
        QCOMPARE(badge->timeText(), QString("Waiting for the device"));
        QVERIFY(!m_cams[0]->streamSlots[0].bManualRecording);
        QCOMPARE(mp4s(kept).size(), 1);
        const QString first = mp4s(kept).first();
        const qint64 firstSize = QFileInfo(first).size();

        // the operator stops the other one while its device is away
        QTest::qWait(int(qMax<qint64>(0, 10500 - since.elapsed())));
        QSignalSpy finished(pane(1), &VideoForm::sigManualRecord);
        QCOMPARE(pane(1)->toggleManualRecord(), 0);
        QVERIFY(!pane(1)->isRecordAwaitingDevice());
        QVERIFY(pane(1)->recordStatus()->isHidden());
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished[0][0].toString(), stopped);

        QTest::qWait(int(qMax<qint64>(0, 6000 - away.elapsed())));
        QString error;
        QVERIFY2(m_sim.start(m_simConfig, &error), qPrintable(error));
        QVERIFY2(waitFor([&] { return mp4s(kept).size() == 2; }, 30000),
                 qPrintable(QString("awaiting %1 recording %2 frames %3 stopped %4 online %5")
                                .arg(pane(0)->isRecordAwaitingDevice()).arg(m_cams[0]->streamSlots[0].bManualRecording)
                                .arg(pane(0)->rendererShowsFrames()).arg(pane(0)->isRendererStopped())
                                .arg(m_cams[0]->iOnlineState)));
        QVERIFY(m_cams[0]->streamSlots[0].bManualRecording);
        QVERIFY(!pane(0)->isRecordAwaitingDevice());
        QVERIFY(!badge->isWaiting());
        QVERIFY(badge->isTimerRunning());
        const QString second = mp4s(kept).last();
        QVERIFY(second != first);
        QCOMPARE(QFileInfo(second).absolutePath(), QFileInfo(first).absolutePath());
        const qint64 at = QFileInfo(second).size();
        QVERIFY(waitFor([&] { return QFileInfo(second).size() > at; }, 8000));   // it grows
        QCOMPARE(QFileInfo(first).size(), firstSize);
        const ProbeInfo whole = ffprobe(first);   // the file of the lost stream, read by ffprobe
        QVERIFY(whole.ok);
        QCOMPARE(whole.videoCodec, QString("h264"));
        QVERIFY2(whole.videoFrames > 25 && whole.durationS > 2.0,
                 qPrintable(QString("%1 frames, %2 s").arg(whole.videoFrames).arg(whole.durationS)));

        // the pane stopped during the outage plays again without a second file
        QVERIFY(waitFor([&] { return pane(1)->rendererShowsFrames(); }, 20000));
        QTest::qWait(2000);
        QCOMPARE(mp4s(stopped).size(), 1);
        QVERIFY(!m_cams[1]->streamSlots[0].bManualRecording);
        QCOMPARE(pane(0)->toggleManualRecord(), 0);
        QVERIFY(!m_cams[0]->streamSlots[0].bManualRecording);
    }
};

// The null sound device as the sound tests have it; the OpenGL integration is loaded
// before the plugin folders are narrowed to the ALSA backend.
int main(int argc, char **argv)
{
    vantora::test::prepareTestEnvironment();
    useNullSoundDevice();
    QApplication app(argc, argv);
    QString why;
    canMakeGlContext(&why);
    // the ALSA backend alone for sound, the usual plugins for pictures and OpenGL
    static QTemporaryDir plugins(QDir::tempPath() + "/vantora-media-plugins-XXXXXX");
    const QString qtPlugins = QLibraryInfo::location(QLibraryInfo::PluginsPath);
    QDir(plugins.path()).mkpath("audio");
    QFile::link(qtPlugins + "/audio/libqtaudio_alsa.so", plugins.path() + "/audio/libqtaudio_alsa.so");
    for (const char *folder : {"imageformats", "xcbglintegrations", "platforms", "platforminputcontexts"})
        QFile::link(qtPlugins + "/" + folder, plugins.path() + "/" + folder);
    QCoreApplication::setLibraryPaths({plugins.path()});
    TestPaneMedia tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_pane_media.moc"
