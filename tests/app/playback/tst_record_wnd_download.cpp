// The device playback window's record download against devsim's camera and recorder on
// loopback (files checked with ffprobe), its failures, stall resume, progress texts and
// cloud cases; snapshots and manual recording of its cells; and the low-power wake.

#include "test_support.h"

#include "app_globals.h"
#include "batch_path_dlg.h"
#include "dev_info_manager.h"
#include "dev_sim.h"
#include "devkora.h"
#include "devkora_impl.h"
#include "devkora_task.h"
#include "dkv_dev_info.h"
#include "frame_buffer.h"
#include "global.h"
#include "local_config.h"
#include "memory_manager.h"
#include "movira.h"
#include "pattern_encoder.h"
#include "player_device.h"
#include "qnvr_web_message_box.h"
#include "record_wnd.h"
#include "time_line.h"
#include "vantora_client_function.h"
#include "video_widget_d3d.h"
#include "video_wnd.h"
#include "virtual_device.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QDirIterator>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>
#include <csignal>
#include <cstring>

using vantora::test::waitFor;

namespace {

QMutex g_logMutex;
QStringList g_log;
long onSdkLog(int, const char *text)
{
    QMutexLocker lock(&g_logMutex);
    g_log << QString::fromUtf8(text ? text : "");
    return 0;
}
QStringList sdkLog(const QString &needle)
{
    QMutexLocker lock(&g_logMutex);
    return g_log.filter(needle);
}

void putText(char *field, size_t size, const QByteArray &text) { qstrncpy(field, text.constData(), uint(size)); }

// Presses OK on every modal box that opens, remembering its text.
struct ModalCatcher {
    QStringList texts;
    QTimer timer;
    ModalCatcher()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            QWidget *w = QApplication::activeModalWidget();
            if (auto *box = qobject_cast<QMessageBox *>(w)) {
                texts << box->text();
                box->done(QMessageBox::Ok);
            } else if (auto *hint = qobject_cast<QNvrWebMessageBox *>(w)) {
                texts << hint->text();
                hint->accept();
            }
        });
        timer.start(20);
    }
};

struct Probe {
    QString video, audio;
    double duration = -1;
    int frames = -1;
    bool firstKey = false;
};

Probe probe(const QString &file)
{
    Probe p;
    QProcess ff;
    ff.start("ffprobe", {"-v", "error", "-count_frames", "-show_entries",
                         "stream=codec_type,codec_name,nb_read_frames:format=duration", "-of", "json", file});
    if (!ff.waitForFinished(60000) || ff.exitCode() != 0)
        return p;
    const QJsonObject o = QJsonDocument::fromJson(ff.readAllStandardOutput()).object();
    for (const QJsonValue &v : o.value("streams").toArray()) {
        const QJsonObject s = v.toObject();
        if (s.value("codec_type").toString() == "video") {
            p.video = s.value("codec_name").toString();
            p.frames = s.value("nb_read_frames").toString().toInt();
        } else if (s.value("codec_type").toString() == "audio") {
            p.audio = s.value("codec_name").toString();
        }
    }
    p.duration = o.value("format").toObject().value("duration").toString().toDouble();
    QProcess key;
    key.start("ffprobe", {"-v", "error", "-select_streams", "v", "-read_intervals", "%+#1", "-show_entries",
                          "frame=key_frame", "-of", "csv=p=0", file});
    if (key.waitForFinished(30000))
        p.firstKey = key.readAllStandardOutput().trimmed().startsWith('1');
    return p;
}

// The burned-in time code (seconds) of the first or last video frame of a file.
bool frameSeconds(const QString &file, bool last, int w, int h, quint32 *seconds)
{
    QStringList args{"-v", "error"};
    if (last)
        args << "-sseof" << "-0.5";
    args << "-i" << file << "-frames:v" << (last ? "100" : "1") << "-f" << "rawvideo" << "-pix_fmt" << "gray" << "-";
    QProcess ff;
    ff.start("ffmpeg", args);
    if (!ff.waitForFinished(60000))
        return false;
    const QByteArray raw = ff.readAllStandardOutput();
    if (raw.size() < w * h)
        return false;
    const int offset = last ? (raw.size() / (w * h) - 1) * w * h : 0;
    return PatternEncoder::readTimeCode(reinterpret_cast<const uint8_t *>(raw.constData()) + offset, w, w, h, seconds);
}

QStringList filesBelow(const QString &dir)
{
    QStringList out;
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    out.sort();
    return out;
}

QDateTime yesterdayAt(int h, int m, int s = 0) { return QDateTime(QDate::currentDate().addDays(-1), QTime(h, m, s)); }

void postDeviceEvent(QObject *w, qint64 handle, int code, const QByteArray &text)
{
    auto *e = new QDevkoraEvent(DEVT_DEVICE_EVENT);
    e->word2 = quint64(handle);
    e->word3 = quint64(code);
    e->text = QString::fromLatin1(text);
    QCoreApplication::postEvent(w, e);
    QCoreApplication::sendPostedEvents(w);
}

QByteArray cloudRecord(const char *id, const QByteArray &xml)
{
    QByteArray r(36, '\0');
    std::memcpy(r.data(), id, std::min<size_t>(std::strlen(id), 31));
    return r + xml;
}

void postCloud(QObject *w, unsigned type, const QByteArray &record)
{
    auto *e = new QDevkoraEvent(DEVT_CLOUD_MESSAGE);
    e->word2 = quint64(record.size());
    e->word3 = type;
    e->text = record;
    QCoreApplication::postEvent(w, e);
    QCoreApplication::sendPostedEvents(w);
}

QByteArray pos(qint64 timestamp) { return "<RESPONSE_PARAM DownloadPos=\"1\" Timestamp=\"" + QByteArray::number(timestamp) + "\"/>"; }

// A 4:2:0 two-plane picture handed to a cell the way the decoder does.
struct Picture {
    int w, h;
    QByteArray y, uv;
    FRAME_INFO info{};
    Picture(int width, int height) : w(width), h(height), y(width * height, char(90)), uv(width * height / 2, char(128))
    {
        info.nWidth = w;
        info.nHeight = h;
        info.nType = MVR_FRAME_VIDEO;
        info.nLinesize[0] = w;
        info.nLinesize[1] = w;
        info.pData[0] = reinterpret_cast<uint8_t *>(y.data());
        info.pData[1] = reinterpret_cast<uint8_t *>(uv.data());
    }
};

} // namespace

class TstRecordWndDownload : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    DevSim m_sim;
    std::unique_ptr<VantoraClientFunction> m_client;
    std::vector<std::unique_ptr<DKV_DEV_INFO>> m_records;
    std::unique_ptr<RecordWnd> m_wnd;
    ModalCatcher *m_modal = nullptr;
    QList<QList<TSavedFileInfo>> m_dialogs;   // what the saved-files dialog listed, per run
    QString m_net;

    VirtualDevice *camera() const { return m_sim.device(0); }
    VirtualDevice *recorder() const { return m_sim.device(1); }
    QString recordDir() const { return m_dir.filePath("rec"); }
    QString pictureDir() const { return m_dir.filePath("pic"); }
    QDateTimeEdit *edit(int i) const { return m_wnd->findChildren<QDateTimeEdit *>().value(i); }

    DKV_DEV_INFO *addRecord(const QString &key, const QByteArray &devKey, const QByteArray &id, uint32_t kind,
                            int channel, int channels, int port, const QByteArray &password)
    {
        auto d = std::make_unique<DKV_DEV_INFO>();
        resetDevInfo(d.get());
        d->eDevKind = kind;
        putText(d->szDevKey, sizeof d->szDevKey, devKey);
        putText(d->szDevId, sizeof d->szDevId, id);
        putText(d->szDevName, sizeof d->szDevName, id);
        putText(d->devLoginUser, sizeof d->devLoginUser, "admin");
        putText(d->devLoginPassword, sizeof d->devLoginPassword, password);
        d->iChannel = uint32_t(channel);
        d->iChannelCount = uint32_t(channels);
        d->iCmdPort = port;
        d->iOnlineState = 1;
        if (m_client->getDevInfoManager()->addDevInfo(key, d.get()) != 0)
            return nullptr;
        m_records.push_back(std::move(d));
        return m_records.back().get();
    }

    PlayerDevicePtr cameraPlayer() const { return Global::instance()->findRecordWndDevice(QStringLiteral("SIMCAM1")); }
    PlayerDevicePtr channelPlayer(int n) const
    {
        return Global::instance()->findRecordWndDevice(QStringLiteral("SIMNVR1-CH-%1").arg(n));
    }

    void setSpan(const QDateTime &start, const QDateTime &end)
    {
        edit(0)->setDateTime(start);
        edit(1)->setDateTime(end);
    }

    // Starts a download of the span and waits until its device call was made.
    bool startAndWait(const PlayerDevicePtr &p, const QDateTime &start, const QDateTime &end)
    {
        setSpan(start, end);
        m_wnd->startDownload(p);
        return waitFor([&] { return !m_wnd->isDownloadPending(); }, 10000);
    }

    // Binds a player to a cell the way a started playback does.
    void bindCell(const PlayerDevicePtr &p, int index)
    {
        VideoWidget_D3D *cell = m_wnd->videoWnd()->cell(index).d3d;
        p->d3dRender = cell;
        p->m_d3d_cell = cell;
        cell->setDevId(p->m_dev_id.toStdString());
        cell->recordPlayVideo();
        cell->setStopped(false);
        m_wnd->bindCellPlayer(p, index);
    }

    void setFormat(int format)
    {
        TStoragePaths paths{};
        putText(paths.backupPath, sizeof paths.backupPath, recordDir().toUtf8());
        putText(paths.snapshotPath, sizeof paths.snapshotPath, pictureDir().toUtf8());
        putText(paths.manualRecordPath, sizeof paths.manualRecordPath, m_dir.filePath("vid").toUtf8());
        paths.pathsReserved = format;
        QVERIFY(Global::instance()->setSystemConfig(&paths));
        QVERIFY(setLocalConfig(CFG_ITEM_PATHS, &paths) == 0);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        appRootDir = m_dir.path();
        initLocalConfig(m_dir.path().toStdString());
        renderMode = 1;   // software cells: frames reach them without a GL context
        m_client = std::make_unique<VantoraClientFunction>(nullptr);
        g_clientFunction = m_client.get();
        DVK_SetLogCallBack(&onSdkLog, 3);
        m_net = vantora::test::privateLoopbackNet();
        DevSimConfig c;
        c.dataDir = DevSim::builtInDataDir();
        for (int i = 0; i < 2; ++i) {
            DeviceConfig d;
            d.name = i ? "Recorder" : "Camera";
            d.recorder = i == 1;
            d.channels = i ? 4 : 0;
            d.address = m_net + QString::number(21 + i);
            d.password = "pw" + QByteArray::number(i);
            d.serial = i ? "SIMNVR1" : "SIMCAM1";
            d.recordDays = 3;
            c.devices << d;
        }
        QString error;
        QVERIFY2(m_sim.start(c, &error), qPrintable(error));
        const QByteArray camAddr = m_sim.address(0).toLatin1(), nvrAddr = m_sim.address(1).toLatin1();
        DKV_DEV_INFO *cam = addRecord(camAddr, camAddr, "SIMCAM1", DEV_KIND_LAN_IPC, 0, 1, m_sim.port(0), "pw0");
        DKV_DEV_INFO *nvr = addRecord(nvrAddr, nvrAddr, "SIMNVR1", DEV_KIND_LAN_NVR, 0, 4, m_sim.port(1), "pw1");
        QVERIFY(cam && nvr);
        for (int ch = 1; ch <= 4; ++ch)
            QVERIFY(addRecord(nvrAddr + "-CH-" + QByteArray::number(ch), nvrAddr, "SIMNVR1", DEV_KIND_LAN_NVR, ch, 4,
                              m_sim.port(1), "pw1"));
        Global::instance()->addDevice(cam);
        Global::instance()->addDevice(nvr);
        // a recorder's channels come with its channel-count answer after the login
        createChannelPlayers(Global::instance()->findRecordWndDevice(QStringLiteral("SIMNVR1")), 4);
        QVERIFY(cameraPlayer() && channelPlayer(1));
        m_wnd = std::make_unique<RecordWnd>();
        m_wnd->resize(1280, 900);
        m_wnd->setPathDialogRunner([this](BatchPathDlg *, int, const QList<TSavedFileInfo> &files) {
            // the run records what the dialog lists instead of blocking
            m_dialogs << files;
        });
        setFormat(0);
        m_modal = new ModalCatcher;
    }

    void cleanupTestCase()
    {
        delete m_modal;
        m_wnd.reset();
        DVK_Loc_LogoutAll();
        m_sim.stop();
        g_clientFunction = nullptr;
        m_client.reset();
    }

    void init()
    {
        m_modal->texts.clear();
        m_dialogs.clear();
        m_wnd->setClock({});
        m_wnd->messageBox()->hide();
        m_wnd->messageBox()->setText(QString());
        QTRY_VERIFY_WITH_TIMEOUT(!m_wnd->m_downloadTask && !m_wnd->isDownloadPending(), 10000);
        QDir(recordDir()).removeRecursively();
        QDir().mkpath(recordDir());
        camera()->setDownloadStall(-1);
        recorder()->setDownloadStall(-1);
    }

    // 60 s of the camera and of the recorder's first channel: files where the Part puts
    // them, whole by ffprobe, the success texts, and the controller's login ended.
    void downloadSixtySeconds_data()
    {
        QTest::addColumn<bool>("recorderChannel");
        QTest::newRow("camera") << false;
        QTest::newRow("recorder channel 1") << true;
    }

    void downloadSixtySeconds()
    {
        QFETCH(bool, recorderChannel);
        const PlayerDevicePtr p = recorderChannel ? channelPlayer(1) : cameraPlayer();
        VirtualDevice *dev = recorderChannel ? recorder() : camera();
        const int before = dev->loggedInCount();
        const QDateTime start = yesterdayAt(10, 0), end = yesterdayAt(10, 1);
        const QString folder = recordDir() + '/' + m_sim.address(recorderChannel ? 1 : 0)
            + (recorderChannel ? "/CH_01/" : "/CH_00/");
        const QString startName = start.toString("yyyyMMddHHmmss");
        if (recorderChannel) {
            // a clip of the same start kept from before is not overwritten
            QVERIFY(QDir().mkpath(folder));
            QFile kept(folder + startName + ".mp4");
            QVERIFY(kept.open(QIODevice::WriteOnly) && kept.write("kept") == 4);
        }
        QVERIFY(startAndWait(p, start, end));
        QVERIFY(m_wnd->m_downloadTask);
        QCOMPARE(dev->loggedInCount(), before + 1);   // a login of its own
        QTRY_COMPARE_WITH_TIMEOUT(m_wnd->downloadProgressLabel(), QStringLiteral("Download finished...100%"), 60000);
        QCOMPARE(m_wnd->messageBox()->text(), QStringLiteral("Download success!"));
        QVERIFY(!m_wnd->m_downloadTask);
        QTRY_COMPARE_WITH_TIMEOUT(dev->loggedInCount(), before, 10000);
        QStringList files = filesBelow(recordDir());
        if (recorderChannel) {
            QCOMPARE(files.size(), 2);
            QVERIFY(files.removeOne(folder + startName + ".mp4"));
            QCOMPARE(QFileInfo(folder + startName + ".mp4").size(), 4);
        }
        QCOMPARE(files.size(), 1);
        QVERIFY2(files[0].startsWith(folder), qPrintable(files[0]));
        // named by the recording time it starts at, which the PC's playback reads as the
        // clip's place on its time line (not by the moment of the download)
        QCOMPARE(QFileInfo(files[0]).fileName(), startName + (recorderChannel ? "(1).mp4" : ".mp4"));
        const Probe pr = probe(files[0]);
        QCOMPARE(pr.video, QStringLiteral("h264"));
        QVERIFY2(!pr.audio.isEmpty(), "no audio stream");
        QVERIFY2(qAbs(pr.duration - 60.0) <= 0.08, qPrintable(QString::number(pr.duration)));
        QVERIFY2(qAbs(pr.frames - 1500) <= 2, qPrintable(QString::number(pr.frames)));
        QVERIFY(m_wnd->lastDownloadFailReason().isEmpty());
        const QString shots = qEnvironmentVariable("VANTORA_SCREENSHOT_DIR");
        if (!shots.isEmpty() && !recorderChannel) {
            m_wnd->show();
            QVERIFY(QDir().mkpath(shots));
            QVERIFY(m_wnd->grab().save(shots + "/record_wnd_download.png"));
        }
    }

    // The device refuses, has nothing, the disk fills, the device goes away.
    void downloadFailures()
    {
        const PlayerDevicePtr p = cameraPlayer();
        camera()->setDownloadRefusal(-14);
        QVERIFY(startAndWait(p, yesterdayAt(10, 0), yesterdayAt(10, 1)));
        QTRY_COMPARE_WITH_TIMEOUT(m_wnd->messageBox()->text(),
                                  QStringLiteral("The maximum number of connections has been reached"), 10000);
        QCOMPARE(m_wnd->lastDownloadFailReason(), QStringLiteral("已达到最大连接数"));
        QVERIFY(!m_wnd->m_downloadTask);

        QTRY_VERIFY_WITH_TIMEOUT(!m_wnd->isDownloadPending(), 5000);
        m_wnd->messageBox()->setText(QString());
        QVERIFY(startAndWait(p, yesterdayAt(6, 35), yesterdayAt(6, 45)));
        QTRY_COMPARE_WITH_TIMEOUT(m_wnd->messageBox()->text(), QStringLiteral("There is no video in this time period."),
                                  10000);
        QVERIFY(filesBelow(recordDir()).isEmpty());
    }

    void downloadFullDiskOrLostDevice_data()
    {
        QTest::addColumn<bool>("fullDisk");
        QTest::newRow("full disk") << true;
        QTest::newRow("device lost") << false;
    }

    void downloadFullDiskOrLostDevice()
    {
        QFETCH(bool, fullDisk);
        const PlayerDevicePtr p = cameraPlayer();
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        if (fullDisk) {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit small = saved;
            small.rlim_cur = 400 * 1024;   // the disk takes 400 KiB of the file
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        }
        QVERIFY(startAndWait(p, yesterdayAt(10, 0), yesterdayAt(10, 10)));
        if (!fullDisk) {
            QTRY_VERIFY_WITH_TIMEOUT(m_wnd->downloadProgressLabel().startsWith("downloading..."), 20000);
            QTest::qWait(300);
            camera()->dropConnections();
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_wnd->messageBox()->text(), QStringLiteral("Download failed, please download again!"),
                                  60000);
        setrlimit(RLIMIT_FSIZE, &saved);
        QVERIFY(!m_wnd->downloadProgressLabel().contains("finished"));
        QVERIFY(!m_wnd->lastDownloadFailReason().isEmpty());
        const QStringList files = filesBelow(recordDir());
        QCOMPARE(files.size(), 1);
        QVERIFY2(files[0].endsWith("-incomplete.mp4"), qPrintable(files[0]));
        QCOMPARE(m_wnd->downloadFile(), files[0]);
        const Probe pr = probe(files[0]);
        QCOMPARE(pr.video, QStringLiteral("h264"));
        QVERIFY(pr.frames > 0);
    }

    // A download that stops moving resumes 10 s before its last position into a new
    // file; stalling again at that point near the day's last recording gives up.
    void stallResumesThenGivesUp()
    {
        const PlayerDevicePtr p = cameraPlayer();
        const QDateTime start = yesterdayAt(11, 0), end = yesterdayAt(11, 0, 30);
        camera()->setDownloadStall(yesterdayAt(11, 0, 25).addMSecs(600).toMSecsSinceEpoch());
        const int logged = camera()->loggedInCount();
        QVERIFY(startAndWait(p, start, end));
        const qint64 handle = m_wnd->m_downloadTask->m_login_handle;
        QTRY_VERIFY_WITH_TIMEOUT(filesBelow(recordDir()).size() == 2, 40000);
        // the same controller goes on, into a new file that starts 10 s before the stall
        QVERIFY(m_wnd->m_downloadTask);
        QCOMPARE(m_wnd->m_downloadTask->m_login_handle, handle);
        const QStringList files = filesBelow(recordDir());
        QCOMPARE(m_wnd->downloadFile(), files[0]);
        QTRY_VERIFY_WITH_TIMEOUT(probe(files[1]).frames > 0, 20000);
        quint32 first = 0, stalledAt = 0;
        QVERIFY(frameSeconds(files[0], true, 640, 360, &stalledAt));
        QVERIFY(frameSeconds(files[1], false, 640, 360, &first));
        QCOMPARE(QDateTime::fromSecsSinceEpoch(stalledAt).time(), QTime(11, 0, 25));
        QCOMPARE(QDateTime::fromSecsSinceEpoch(first).time(), QTime(11, 0, 15));
        // the day's recordings end soon after: stalling again at that point gives up
        auto seg = std::make_shared<ArchiveRecord>();
        seg->m_startTime = start.toMSecsSinceEpoch();
        seg->m_duration = 60000;   // ends 11:01: the stall point lies within its last minute
        m_wnd->timeLine()->setRecords({seg});
        QTRY_VERIFY_WITH_TIMEOUT(!m_wnd->m_downloadTask, 40000);
        QVERIFY2(m_wnd->downloadProgressLabel().startsWith("download is over"),
                 qPrintable(m_wnd->downloadProgressLabel()));
        QVERIFY(m_wnd->downloadProgressLabel().endsWith('%'));
        QCOMPARE(filesBelow(recordDir()).size(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(camera()->loggedInCount(), logged, 10000);
        m_wnd->timeLine()->clearRecords();
    }

    // The span's edges, a second start, and End Download.
    void spanEdges()
    {
        const PlayerDevicePtr p = cameraPlayer();
        struct Case { QDateTime start, end; QString text; };
        const QDateTime day = yesterdayAt(10, 0);
        const Case cases[] = {
            {day, day.addMSecs(900), "Start time can not be greater than the end time."},
            // across the midnight before yesterday: both ends lie in the past at any hour
            {yesterdayAt(23, 50).addDays(-1), yesterdayAt(23, 50).addDays(-1).addSecs(20 * 60),
             "Cross-day download is not currently supported."},
        };
        for (const Case &c : cases) {
            m_wnd->messageBox()->setText(QString());
            setSpan(c.start, c.end);
            m_wnd->startDownload(p);
            QCOMPARE(m_wnd->messageBox()->text(), c.text);
            QVERIFY(!m_wnd->m_downloadTask);
        }
        // future times become ten and five minutes ago, shown in the edits; the window's
        // clock stands at yesterday's mid-afternoon, so a run just after midnight gives the
        // same span (the wall clock's would cross the day and be refused)
        const QDateTime now = yesterdayAt(14, 0);
        m_wnd->setClock([now] { return now; });
        setSpan(now.addSecs(3600), now.addSecs(7200));
        m_wnd->startDownload(p);
        QVERIFY(qAbs(edit(0)->dateTime().secsTo(now.addSecs(-600))) <= 2);
        QVERIFY(qAbs(edit(1)->dateTime().secsTo(now.addSecs(-300))) <= 2);
        QVERIFY(m_wnd->m_downloadTask);
        QVERIFY(waitFor([&] { return !m_wnd->isDownloadPending(); }, 10000));
        // a second start is refused while one runs
        m_wnd->messageBox()->setText(QString());
        m_wnd->startDownload(p);
        QCOMPARE(m_wnd->messageBox()->text(), QStringLiteral("Video is downloading, please wait for the download to finish."));
        // End keeps the file and shows where the download stood
        QTRY_VERIFY_WITH_TIMEOUT(m_wnd->downloadProgressLabel().startsWith("downloading..."), 20000);
        const QString progress = m_wnd->downloadProgressLabel().mid(QString("downloading...").size());
        m_wnd->onBtnEndDownoadClicked(true);
        QVERIFY(!m_wnd->m_downloadTask);
        QTRY_VERIFY_WITH_TIMEOUT(m_wnd->downloadProgressLabel().startsWith("download is over"), 5000);
        QVERIFY(m_wnd->downloadProgressLabel().endsWith('%'));
        Q_UNUSED(progress);
        const QStringList files = filesBelow(recordDir());
        QCOMPARE(files.size(), 1);
        QVERIFY(!files[0].contains("incomplete"));
        QVERIFY(probe(files[0]).frames > 0);
        // whole seconds apart is accepted
        QTRY_VERIFY_WITH_TIMEOUT(!m_wnd->isDownloadPending(), 5000);
        m_wnd->messageBox()->setText(QString());
        setSpan(day, day.addSecs(1));
        m_wnd->startDownload(p);
        QVERIFY(m_wnd->m_downloadTask);
        QVERIFY(m_wnd->messageBox()->text().isEmpty());
    }

    // Progress answers of the running controller for 10:00-10:20 (event copies posted
    // with its handle; devsim holds back its own frames).
    void progressTexts()
    {
        camera()->setDownloadStall(0);
        const PlayerDevicePtr p = cameraPlayer();
        QVERIFY(startAndWait(p, yesterdayAt(10, 0), yesterdayAt(10, 20)));
        QVERIFY(m_wnd->m_downloadTask);
        const qint64 handle = m_wnd->m_downloadTask->m_login_handle;
        const qint64 ten = 10 * 3600 * 1000;
        struct Step { qint64 handle; qint64 timestamp; QString label; };
        const Step steps[] = {
            {handle, ten, "downloading...0.000%"},
            {handle, ten + 10 * 60 * 1000, "downloading...50.000%"},
            {handle + 1000, ten + 15 * 60 * 1000, "downloading...50.000%"},   // another login: nothing
            {handle, ten - 59000, "downloading...0.000%"},
        };
        for (const Step &s : steps) {
            postDeviceEvent(m_wnd.get(), s.handle, 55, pos(s.timestamp));
            QCOMPARE(m_wnd->downloadProgressLabel(), s.label);
        }
        // another login's end changes nothing either
        postDeviceEvent(m_wnd.get(), handle + 1000, 80, QByteArray());
        QVERIFY(m_wnd->m_downloadTask);
        const QString file = m_wnd->downloadFile();
        QVERIFY(QFile::exists(file));
        postDeviceEvent(m_wnd.get(), handle, 55, pos(ten - 61000));
        QVERIFY(!m_wnd->m_downloadTask);
        QCOMPARE(m_wnd->messageBox()->text(), QStringLiteral("There is no video in this time period."));
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(file), 5000);
        QCOMPARE(m_wnd->lastDownloadFailReason(), QStringLiteral("这段时间没有视频"));
    }

    // Cloud downloads, without a cloud media link in this build.
    void cloudDownloads()
    {
        DKV_DEV_INFO *rec = addRecord("CLOUD1", "CLOUD1", "CLOUD1", DEV_KIND_CLOUD_IPC, 0, 1, 0, "");
        QVERIFY(rec);
        Global::instance()->addDevice(rec);
        const PlayerDevicePtr p = Global::instance()->findRecordWndDevice(QStringLiteral("CLOUD1"));
        QVERIFY(p);
        QVERIFY(startAndWait(p, yesterdayAt(10, 0), yesterdayAt(10, 20)));
        // the SDK's refusal code is shown (here -103: no cloud login for the id)
        QTRY_COMPARE_WITH_TIMEOUT(m_modal->texts.size(), 1, 5000);
        QVERIFY2(QRegularExpression(R"(^Failed to download the video file!\[-\d+\]$)").match(m_modal->texts[0]).hasMatch(),
                 qPrintable(m_modal->texts[0]));
        QVERIFY(!m_wnd->m_downloadTask);
        QVERIFY(!m_wnd->lastDownloadFailReason().isEmpty());

        // the state a started cloud download leaves, for 10:00-10:20
        auto task = PlayerDevice::create();
        task->m_dev_id = "CLOUD1";
        task->m_kind = 2;
        m_wnd->adoptCloudDownload(task, yesterdayAt(10, 0).toMSecsSinceEpoch(), yesterdayAt(10, 20).toMSecsSinceEpoch());
        const qint64 ten = 10 * 3600 * 1000;
        postCloud(m_wnd.get(), 8237, cloudRecord("CLOUD1", pos(ten + 5 * 60 * 1000)));
        QCOMPARE(m_wnd->downloadProgressLabel(), QStringLiteral("downloading...25.000%"));
        QVERIFY(m_wnd->cloudDownloadTimer()->isActive());
        postCloud(m_wnd.get(), 8237, cloudRecord("CLOUD2", pos(ten + 10 * 60 * 1000)));
        QCOMPARE(m_wnd->downloadProgressLabel(), QStringLiteral("downloading...25.000%"));
        // an empty span shows nothing moving instead of dividing by it
        m_wnd->adoptCloudDownload(task, yesterdayAt(10, 0).toMSecsSinceEpoch(), yesterdayAt(10, 0).toMSecsSinceEpoch());
        postCloud(m_wnd.get(), 8237, cloudRecord("CLOUD1", pos(ten + 60000)));
        QCOMPARE(m_wnd->downloadProgressLabel(), QStringLiteral("downloading...0.000%"));
        // the watchdog's time-out, fired here at once
        m_modal->texts.clear();
        m_wnd->cloudDownloadTimer()->start(1);
        QTRY_COMPARE_WITH_TIMEOUT(m_modal->texts, QStringList{"Failed to download the video file!"}, 5000);
        QVERIFY(!m_wnd->m_downloadTask);
        Global::instance()->removeRecordWndDevice(p);
    }

    // Snapshot formats and folders; a failing format; synchronous cells; a hostile id.
    void snapshots_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("channel");
        QTest::addColumn<QByteArray>("readAs");   // "" raw bytes, "-" failure
        QTest::newRow("jpg camera") << 0 << false << QByteArray("jpeg");
        QTest::newRow("bmp channel") << 1 << true << QByteArray("bmp");
        QTest::newRow("yuv camera") << 2 << false << QByteArray();
        QTest::newRow("format 3") << 3 << false << QByteArray("-");
    }

    void snapshots()
    {
        QFETCH(int, format);
        QFETCH(bool, channel);
        QFETCH(QByteArray, readAs);
        setFormat(format);
        QDir(pictureDir()).removeRecursively();
        const PlayerDevicePtr p = channel ? channelPlayer(2) : cameraPlayer();
        m_wnd->stopAllReplay();
        bindCell(p, 0);
        m_wnd->selectCell(0, p);
        p->m_play_status = 0;
        p->setCurrentPlayTime(1000);
        m_wnd->onBtnCaptureClicked(false);
        Picture pic(320, 180);
        m_wnd->videoWnd()->cell(0).d3d->inputFrame(&pic.info, 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_dialogs.size(), 1, 5000);
        const TSavedFileInfo r = m_dialogs[0].value(0);
        if (readAs == "-") {
            QCOMPARE(r.failureText, QStringLiteral("Failed to create file directory"));
            QVERIFY(r.filePath.isEmpty());
        } else {
            const QString folder = pictureDir() + '/' + m_sim.address(channel ? 1 : 0) + '/'
                + QDate::currentDate().toString("yyyyMMdd") + (channel ? "/CH_02/" : "/");
            QVERIFY2(r.filePath.startsWith(folder), qPrintable(r.filePath));
            QVERIFY(r.filePath.endsWith(QStringList{".jpg", ".bmp", ".yuv"}[format]));
            if (readAs.isEmpty()) {
                QCOMPARE(QFileInfo(r.filePath).size(), qint64(320 * 180 * 3 / 2));
            } else {
                QImageReader reader(r.filePath);
                QCOMPARE(reader.format(), readAs);
                QCOMPARE(reader.read().size(), QSize(320, 180));
            }
        }
        m_wnd->stopAllReplay();
        setFormat(0);
    }

    void snapshotEdges()
    {
        // a picture folder with "yuv" in its path still gets a JPEG
        const QString yuvRoot = m_dir.filePath("yuv-pictures");
        TStoragePaths paths{};
        putText(paths.backupPath, sizeof paths.backupPath, recordDir().toUtf8());
        putText(paths.snapshotPath, sizeof paths.snapshotPath, yuvRoot.toUtf8());
        putText(paths.manualRecordPath, sizeof paths.manualRecordPath, m_dir.filePath("vid").toUtf8());
        QVERIFY(Global::instance()->setSystemConfig(&paths));
        const PlayerDevicePtr cam = cameraPlayer(), ch = channelPlayer(3);
        m_wnd->stopAllReplay();
        // two cells in synchronous mode: one dialog, after both results. The mode goes on
        // before the cells are bound: switching it on with bound cells seeks them to the
        // shared time, and these hand-bound cells have no records of that day.
        m_wnd->findChild<QCheckBox *>("checkBox_syn")->click();
        for (auto [p, i] : {std::make_pair(cam, 0), std::make_pair(ch, 1)}) {
            bindCell(p, i);
            p->m_play_status = 0;
            p->setCurrentPlayTime(1000);
        }
        m_wnd->onBtnCaptureClicked(false);
        Picture pic(320, 180);
        m_wnd->videoWnd()->cell(0).d3d->inputFrame(&pic.info, 0);
        QTest::qWait(200);
        QCOMPARE(m_dialogs.size(), 0);
        m_wnd->videoWnd()->cell(1).d3d->inputFrame(&pic.info, 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_dialogs.size(), 1, 5000);
        QCOMPARE(m_dialogs[0].size(), 2);
        for (const TSavedFileInfo &r : m_dialogs[0]) {
            QVERIFY(r.filePath.startsWith(yuvRoot));
            QCOMPARE(QImageReader(r.filePath).format(), QByteArray("jpeg"));
        }
        m_wnd->findChild<QCheckBox *>("checkBox_syn")->click();
        m_wnd->stopAllReplay();

        // a cloud id with "/" and ".." stays inside the picture folder
        m_dialogs.clear();
        auto cloud = PlayerDevice::create();
        cloud->m_dev_id = "../../evil/..";
        cloud->m_kind = 2;
        bindCell(cloud, 0);
        m_wnd->selectCell(0, cloud);
        cloud->m_play_status = 0;
        cloud->setCurrentPlayTime(1000);
        m_wnd->onActCapture();   // no menu device: nothing
        m_wnd->onBtnCaptureClicked(false);
        m_wnd->videoWnd()->cell(0).d3d->inputFrame(&pic.info, 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_dialogs.size(), 1, 5000);
        const QString path = m_dialogs[0].value(0).filePath;
        QVERIFY2(QDir::cleanPath(path).startsWith(QDir::cleanPath(yuvRoot) + '/'), qPrintable(path));
        QVERIFY(QFile::exists(path));
        QVERIFY(!QDir(m_dir.filePath("evil")).exists());
        m_wnd->stopAllReplay();
        m_wnd->selectCell(0, nullptr);
        setFormat(0);
    }

    // Manual recording of a cell playing the camera's recording through devsim.
    void manualRecording()
    {
        const PlayerDevicePtr p = cameraPlayer();
        m_wnd->stopAllReplay();
        QVERIFY(p->login() > 0);
        bindCell(p, 0);
        m_wnd->selectCell(0, p);
        QCOMPARE(p->startReplayAt(yesterdayAt(13, 0).toString("yyyyMMddHHmmss").toLatin1().constData()), 0);
        p->m_replay_active = 1;
        p->m_play_status = 0;
        QTRY_VERIFY_WITH_TIMEOUT(p->drawnTime() != 0, 20000);
        // past the decoder's first catch-up, which may restart the device's playback
        QTest::qWait(2000);
        QTRY_VERIFY_WITH_TIMEOUT(p->drawnTime() != 0, 20000);
        // at 1/2X nothing is recorded
        p->m_speed = -2;
        m_wnd->onBtnManualRecordClicked(false);
        QVERIFY(!p->m_manual_recording);
        p->m_speed = 0;
        QDir(m_dir.filePath("vid")).removeRecursively();
        const QStringList pictures = filesBelow(pictureDir());
        m_wnd->onBtnManualRecordClicked(false);
        QVERIFY(p->m_manual_recording);
        QVERIFY(m_wnd->videoWnd()->cell(0).d3d->recordStatus());
        QTRY_VERIFY_WITH_TIMEOUT(m_wnd->manualRecordPreviews().contains(0), 5000);
        QTest::qWait(3000);
        // the preview is no snapshot: no file, no dialog
        QCOMPARE(m_dialogs.size(), 0);
        QCOMPARE(filesBelow(pictureDir()), pictures);
        m_wnd->onBtnManualRecordClicked(false);
        QVERIFY(!p->m_manual_recording);
        QTRY_COMPARE_WITH_TIMEOUT(m_dialogs.size(), 1, 5000);
        const TSavedFileInfo r = m_dialogs[0].value(0);
        QCOMPARE(r.filePath, QString::fromStdString(p->m_record_dir));
        QVERIFY(!r.preview.isNull());
        const QStringList clips = filesBelow(r.filePath).filter(".mp4");
        QVERIFY2(clips.size() == 1, qPrintable(filesBelow(m_dir.path()).join(" ") + " | " + sdkLog("").mid(qMax(0, sdkLog("").size() - 40)).join(" / ")));
        const Probe pr = probe(clips[0]);
        QCOMPARE(pr.video, QStringLiteral("h264"));
        QVERIFY(pr.firstKey);
        quint32 first = 0, last = 0;
        QVERIFY(frameSeconds(clips[0], false, 640, 360, &first));
        QVERIFY(frameSeconds(clips[0], true, 640, 360, &last));
        // the burned-in seconds bound the clip's length (one second of resolution)
        QVERIFY2(pr.duration >= double(last - first) - 0.08 && pr.duration <= double(last - first) + 1.08,
                 qPrintable(QString("%1 %2 %3").arg(pr.duration).arg(first).arg(last)));
        m_wnd->stopAllReplay();
        p->stopReplay();
    }

    // The wake step of a low-power cloud camera, and the releases.
    void wake()
    {
        auto cam = PlayerDevice::create();
        cam->m_dev_id = "LOWPOWER1";
        cam->m_kind = 2;
        cam->m_feature = DEV_FEATURE_BATTERY;
        cam->m_network_mode = 2;
        Global::instance()->addRecordWndDevice(cam, false);
        int runs = 0;
        auto action = [&runs](RecordWnd *, PlayerDevicePtr, QVariant v) { runs += v.toInt(); };
        m_wnd->stopAllReplay();
        bindCell(cam, 2);
        // asleep with 4G online: the action waits for it to come online
        cam->m_online = 0;
        cam->m_online_4g = 1;
        m_wnd->runAfterWake(cam, action, 1);
        QTest::qWait(700);
        QCOMPARE(runs, 0);
        QCOMPARE(cam->m_wake_state, 1);   // the cell's wake-up runs beside the poll
        cam->m_online = 1;
        QTRY_COMPARE_WITH_TIMEOUT(runs, 1, 5000);
        // the wake fails: the reason is kept and the cell binding goes
        cam->m_online = 0;
        m_wnd->runAfterWake(cam, action, 1);
        QTest::qWait(400);
        cam->m_wake_state = 3;
        QTRY_COMPARE_WITH_TIMEOUT(cam->m_status_text, QStringLiteral("设备唤醒失败"), 5000);
        QVERIFY(!m_wnd->cellPlayer(2));
        QCOMPARE(runs, 1);
        // offline with its 4G link off: nothing runs, ever
        cam->m_online_4g = 0;
        m_wnd->runAfterWake(cam, action, 1);
        QTest::qWait(700);
        QCOMPARE(runs, 1);

        // releases: a camera the live view shows stays awake
        DKV_DEV_INFO *shown = addRecord("LOWPOWER2", "LOWPOWER2", "LOWPOWER2", DEV_KIND_CLOUD_IPC, 0, 1, 0, "");
        shown->iPlayLayout = int32_t(2u << 16);
        auto cam2 = PlayerDevice::create();
        cam2->m_dev_id = "LOWPOWER2";
        cam2->m_kind = 2;
        cam2->m_feature = DEV_FEATURE_BATTERY;
        cam2->m_network_mode = 0;
        for (const PlayerDevicePtr &c : {cam, cam2}) {
            c->m_network_mode = 0;
            m_wnd->stopReplay(c);
        }
        QCOMPARE(m_wnd->wokenDevIds(), (QList<std::string>{"LOWPOWER1", "LOWPOWER2"}));
        {
            QMutexLocker lock(&g_logMutex);
            g_log.clear();
        }
        m_wnd->releasePendingWakes();
        QCOMPARE(sdkLog("DVK_ReleaseWakeUp").size(), 1);
        QVERIFY(sdkLog("DVK_ReleaseWakeUp").value(0).contains("LOWPOWER1"));
        QCOMPARE(m_wnd->wokenDevIds().size(), 2);
        m_wnd->releaseWokenDevices();
        QVERIFY(m_wnd->wokenDevIds().isEmpty());
        // using a camera takes it off the list again
        m_wnd->stopReplay(cam);
        m_wnd->runAfterWake(cam, action, 0);
        QVERIFY(m_wnd->wokenDevIds().isEmpty());
        Global::instance()->removeRecordWndDevice(cam);
    }

};

VANTORA_TEST_MAIN(TstRecordWndDownload)
#include "tst_record_wnd_download.moc"
