// The recording engine against devsim on loopback with the real device SDK, the live
// stream control, the PC recorder and the local database: files and folders, what a
// stop leaves behind, the day index under a test clock, the storage rules with injected
// free figures, an offline device, stream changes and many start-stop cycles. Log lines
// are read through the program log's tap.

#include "app_globals.h"
#include "dev_info_manager.h"
#include "dev_sim.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "local_config.h"
#include "log_printf.h"
#include "login_flags.h"
#include "main_window.h"
#include "os_disk_space.h"
#include "record_schedule_manager.h"
#include "record_scheme.h"
#include "record_test_clock.h"
#include "socket_log_manager.h"
#include "stavel.h"
#include "t_dev_response_info.h"
#include "test_support.h"
#include "vantora_client_function.h"
#include "vantora_event.h"
#include "video_management.h"
#include "virtual_device.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <cstring>
#include <ctime>
#include <memory>
#include <utime.h>

using vantora::test::waitFor;

namespace {

constexpr int64_t kGiB = int64_t(1) << 30;
constexpr int kW = 320, kH = 180;
const char kCamAddress[] = "127.0.0.61";
const char kNvrAddress[] = "127.0.0.62";
const char kOffAddress[] = "127.0.0.63";

DeviceConfig camera(const char *address, const QByteArray &serial)
{
    DeviceConfig d;
    d.name = "Rec Cam";
    d.address = address;
    d.password = "recpw";
    d.serial = serial;
    d.model = "IPC-S2";
    d.main = {kW, kH, 25, 200000, 1};
    d.sub = {192, 108, 15, 100000, 1};
    return d;
}

DevSimConfig simConfig()
{
    DevSimConfig c;
    c.dataDir = DevSim::builtInDataDir();
    c.devices << camera(kCamAddress, "RECCAM01");
    DeviceConfig r = camera(kNvrAddress, "RECNVR01");
    r.name = "Rec NVR";
    r.recorder = true;
    r.channels = 4;
    r.model = "NVR-S4";
    c.devices << r;
    return c;
}

// Plays the main window's part for status events: a record's online status follows
// its login (4 logged in, 3 and 5 lost).
class TestMainWindow : public MainWindow
{
public:
    QList<DKV_DEV_INFO *> records;

protected:
    void customEvent(QEvent *e) override
    {
        auto *ev = static_cast<VantoraEvent *>(e);
        if (int(e->type()) != EVT_DEVICE_STATUS)
            return;
        auto *info = reinterpret_cast<TDevResponseInfo *>(ev->payload);
        for (DKV_DEV_INFO *d : records)
            if (d->lLoginHandle == info->loginHandle) {
                if (info->code == 4)
                    d->iOnlineState = 1;
                else if (info->code == 3 || info->code == 5)
                    d->iOnlineState = 0;
            }
        delete[] info->data;
        delete info;
    }
};

struct Probe {
    QString codecs;   // "video:h264,audio:aac"
    int width = 0, height = 0;
    double duration = -1;
};

Probe ffprobe(const QString &file)
{
    Probe p;
    QProcess proc;
    proc.start("ffprobe", {"-v", "error", "-show_entries", "stream=codec_type,codec_name,width,height:format=duration",
                           "-of", "json", file});
    if (!proc.waitForFinished(20000))
        return p;
    const QJsonObject o = QJsonDocument::fromJson(proc.readAllStandardOutput()).object();
    QStringList codecs;
    for (const QJsonValue &v : o.value("streams").toArray()) {
        const QJsonObject s = v.toObject();
        codecs << s.value("codec_type").toString() + ':' + s.value("codec_name").toString();
        if (s.value("codec_type").toString() == "video") {
            p.width = s.value("width").toInt();
            p.height = s.value("height").toInt();
        }
    }
    p.codecs = codecs.join(',');
    p.duration = o.value("format").toObject().value("duration").toString().toDouble();
    return p;
}

QMutex s_logMutex;      // guards s_logLines
QStringList s_logLines;

void tapLog(const char *line)
{
    QMutexLocker lock(&s_logMutex);
    s_logLines << QString::fromUtf8(line);
}

QStringList threadNames()
{
    QStringList names;
    for (const QString &t : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f("/proc/self/task/" + t + "/comm");
        const QString name = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
        if (name != "Thread (pooled)")   // Qt's pool keeps idle threads a while
            names << name;
    }
    names.sort();
    return names;
}

int threadCount()
{
    return threadNames().size();
}

int recordThreads()
{
    return threadNames().filter(QRegularExpression("^Record")).size();
}

void setAge(const QString &path, int days)
{
    const time_t t = time(nullptr) - time_t(days) * 86400;
    const struct utimbuf times{t, t};
    utime(QFile::encodeName(path).constData(), &times);
}

} // namespace

class TestRecordScheduleEngine : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    DevSim m_sim;
    QWidget m_receiver;
    std::unique_ptr<VantoraClientFunction> m_client;
    TestMainWindow *m_window = nullptr;
    TestRecordClock m_clock;
    DKV_DEV_INFO *m_cam = nullptr;
    DKV_DEV_INFO *m_channel = nullptr;
    int m_baseThreads = 0;
    QStringList m_baseNames;

    RecordScheduleManager *engine() const { return m_client->recordScheduleManager(); }

    bool logged(const QString &text) { return loggedCount(text) > 0; }

    int loggedCount(const QString &text)
    {
        QMutexLocker lock(&s_logMutex);
        int n = 0;
        for (const QString &l : s_logLines)
            n += l.contains(text) ? 1 : 0;
        return n;
    }

    DKV_DEV_INFO *addRecord(uint32_t kind, const char *key, const char *regKey, const char *devId, int channel,
                            int index)
    {
        auto *d = new DKV_DEV_INFO;
        resetDevInfo(d);
        d->eDevKind = kind;
        copyText(d->szDevKey, key);
        copyText(d->szDevId, devId);
        d->iChannel = uint32_t(channel);
        copyText(d->devLoginUser, "admin");
        copyText(d->devLoginPassword, "recpw");
        if (m_client->getDevInfoManager()->addDevInfo(regKey, d) != 0) {
            delete d;
            return nullptr;
        }
        if (index >= 0) {
            d->lLoginHandle = DVK_Loc_Login(m_sim.address(index).toUtf8().constData(), m_sim.port(index), "admin",
                                            "recpw", nullptr, "", -1);
            d->iOnlineState = d->lLoginHandle > 0 ? 1 : 0;
        }
        m_window->records << d;
        return d;
    }

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // A strategy of the devices, on the paths, saved and in the list.
    RecordScheme makeScheme(const QString &name, const QList<DKV_DEV_INFO *> &devices, const QStringList &paths,
                            int audio = 1, int policy = 1, int stream = 0)
    {
        if (!engine()->hasScheme(name))
            engine()->addScheme(name);
        RecordScheme s;
        engine()->getScheme(name, &s);
        s.iRecordAudio = audio;
        s.iSavePolicy = policy;
        s.iStoragePathCount = paths.size();
        std::memset(s.storagePath, 0, sizeof s.storagePath);
        for (int i = 0; i < paths.size(); ++i)
            copyText(s.storagePath[i], sizeof s.storagePath[i], paths[i].toUtf8());
        s.iDevCount = devices.size();
        std::memset(s.devices, 0, sizeof s.devices);
        for (int i = 0; i < devices.size(); ++i) {
            copyText(s.devices[i].szDevId, sizeof s.devices[i].szDevId, devices[i]->szDevId);
            s.devices[i].iDevType = int(devices[i]->eDevKind);
            s.devices[i].iChannel = int(devices[i]->iChannel);
            s.devices[i].iStreamType = stream;
        }
        engine()->updateScheme(&s);
        engine()->saveScheme(&s);
        return s;
    }

    static QStringList filesIn(const QString &folder, const QString &pattern = "*.mp4")
    {
        return filesIn(folder, QStringList{pattern});
    }

    static QStringList filesIn(const QString &folder, const QStringList &patterns)
    {
        QStringList out;
        QDirIterator it(folder, patterns, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            out << it.next();
        out.sort();
        return out;
    }

    // Files of the device below the path, open or closed, that hold at least a fragment.
    static QStringList recorded(const QString &root, const QString &deviceFolder)
    {
        QStringList out;
        for (const QString &f : filesIn(root + "/record/" + deviceFolder, QStringList{"*.mp4", "*.mp4.part"}))
            if (QFileInfo(f).size() > 2000)
                out << f;
        return out;
    }

    bool nothingLeft(DKV_DEV_INFO *d, int stream = 0)
    {
        return engine()->jobCount() == 0 && engine()->contextCount() == 0 && engine()->queueCount() == 0
            && d->streamSlots[stream].llRecordHandle == 0 && !d->streamSlots[stream].bScheduleRecording
            && d->streamSlots[stream].iStreamHandle == 0;
    }

    // makes the running strategy's next storage check due, wakes it and waits for it
    bool checkStorageNow(const RecordScheme &s)
    {
        const int before = loggedCount("disk space, path=") + loggedCount("get disk space failed");
        m_clock.jumpSeconds(11);
        engine()->notifySchemeChanged(&s);
        return waitFor([&] { return loggedCount("disk space, path=") + loggedCount("get disk space failed") > before; },
                       10000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        appRootDir = m_dir.path();
        initLocalConfig(m_dir.path().toStdString());
        LocalConfig::instance()->setIniValue("DEFAULT_CONFIG/StorageRoots", QStringList{path("rootA")});
        qputenv("VANTORA_MOVIRA_NO_HWACCEL", "1");
        QCOMPARE(cms_db_init(m_dir.path().toUtf8().constData(), 0), 0);
        setLogTap(tapLog);
        QString error;
        QVERIFY2(m_sim.start(simConfig(), &error), qPrintable(error));
        m_client = std::make_unique<VantoraClientFunction>(&m_receiver);
        m_window = new TestMainWindow;
        QVERIFY(engine());
        engine()->setClock(&m_clock);
        localUserName = "recorder";
        QCOMPARE(engine()->loadSchemes(), 0);

        m_cam = addRecord(DEV_KIND_LAN_IPC, kCamAddress, kCamAddress, "RECCAM01", 0, 0);
        QVERIFY(m_cam && m_cam->lLoginHandle > 0);
        const QByteArray chKey = QByteArray(kNvrAddress) + "-CH-2";
        m_channel = addRecord(DEV_KIND_LAN_NVR, kNvrAddress, chKey.constData(), "RECNVR01", 2, 1);
        QVERIFY(m_channel && m_channel->lLoginHandle > 0);
        m_baseThreads = threadCount();
        m_baseNames = threadNames();
    }

    void cleanupTestCase()
    {
        m_client.reset();
        setLogTap(nullptr);
        QCoreApplication::sendPostedEvents(m_window);
        delete m_window;
        m_sim.stop();
        osClearFreeDiskBytesOverrides();
        SocketLogManager::instance()->stop();
        cms_db_close();
    }

    void cleanup()
    {
        for (const QString &name : engine()->getSchemeNames())
            engine()->stopRecordSchedule(name);
        m_clock.setNow(QDateTime());
        osClearFreeDiskBytesOverrides();
    }

    // A camera and a recorder channel: files named by their opening time in the day
    // folders; a stop leaves no thread, queue, stream or open file, and every file is
    // whole H.264 at devsim's size with AAC sound, as long as the time recorded.
    void recordsCameraAndRecorderChannel()
    {
        const QString root = path("rootA");
        const RecordScheme s = makeScheme("Main", {m_cam, m_channel}, {root});
        QElapsedTimer since;
        since.start();
        QCOMPARE(engine()->startRecordSchedule("Main"), 0);
        QCOMPARE(engine()->startRecordSchedule("Main"), 0);
        QVERIFY(waitFor([&] { return logged("startRecordSchedule, job is exists, schName=Main"); }));
        QCOMPARE(engine()->jobCount(), 1);
        QVERIFY(engine()->isScheduleRunning(&s));

        const QString day = QDate::currentDate().toString("yyyyMMdd");
        const QString camFolder = QString(kCamAddress), chFolder = QString(kNvrAddress) + "-CH-2";
        QVERIFY(waitFor([&] { return !recorded(root, camFolder).isEmpty() && !recorded(root, chFolder).isEmpty(); },
                        15000));
        const qint64 firstSeen = since.elapsed();
        // open files are not listed as recordings yet
        QVERIFY(!filesIn(root + "/record/" + camFolder, "*.mp4.part").isEmpty());
        QTest::qWait(3000);
        QVERIFY(engine()->stopRecordSchedule("Main") == 0);
        const qint64 total = since.elapsed();
        QVERIFY(nothingLeft(m_cam));
        QVERIFY(nothingLeft(m_channel));
        QVERIFY(!engine()->isScheduleRunning(&s));
        QVERIFY(waitFor([&] { return m_sim.device(0)->liveViewers() == 0 && m_sim.device(1)->liveViewers() == 0; }));
        QVERIFY2(waitFor([&] { return recordThreads() == 0 && threadCount() <= m_baseThreads; }, 5000),
                 qPrintable(threadNames().join(',') + " / " + m_baseNames.join(',')));

        const QRegularExpression name("^\\d{6}-av-0\\.mp4$");
        for (const QString &folder : {camFolder, chFolder}) {
            const QStringList files = filesIn(root + "/record/" + folder);
            QVERIFY2(!files.isEmpty(), qPrintable(folder));
            QVERIFY(filesIn(root + "/record/" + folder, "*.part").isEmpty());
            double sum = 0;
            for (const QString &f : files) {
                QCOMPARE(QFileInfo(f).dir().dirName(), day);
                QVERIFY2(name.match(QFileInfo(f).fileName()).hasMatch(), qPrintable(f));
                const Probe p = ffprobe(f);
                QCOMPARE(p.codecs, QStringLiteral("video:h264,audio:aac"));
                QCOMPARE(p.width, kW);
                QCOMPARE(p.height, kH);
                sum += p.duration;
            }
            // within one GOP (a second) of the time between the first file and the stop
            QVERIFY2(sum >= (total - firstSeen) / 1000.0 - 1.0 && sum <= total / 1000.0 + 0.5,
                     qPrintable(QString("%1: %2 s of %3-%4").arg(folder).arg(sum).arg(total - firstSeen).arg(total)));
            QVERIFY(QFileInfo::exists(root + "/record/" + folder + "/" + day + "/record.idx"));
        }
    }

    // Files a crash left as ".part" are finished when the strategies are loaded: cut back to
    // whole fragments and listed; one with nothing whole stays marked.
    void interruptedFilesFinishedOnLoad()
    {
        const QString root = path("rootCrash");
        makeScheme("Crash", {m_cam}, {root});
        QCOMPARE(engine()->startRecordSchedule("Crash"), 0);
        QVERIFY(waitFor([&] { return !recorded(root, kCamAddress).isEmpty(); }, 15000));
        QTest::qWait(3000);
        engine()->stopRecordSchedule("Crash");
        QVERIFY(nothingLeft(m_cam));
        const QStringList files = filesIn(root);
        QVERIFY(!files.isEmpty());
        QFile src(files.last());
        QVERIFY(src.open(QIODevice::ReadOnly));
        const QByteArray bytes = src.readAll();
        const QString dayFolder = QFileInfo(files.last()).path() + "/";
        auto write = [](const QString &file, const QByteArray &data) {
            QFile f(file);
            return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
        };
        QVERIFY(write(dayFolder + "235900-av-0.mp4.part", bytes.left(bytes.size() * 3 / 4)));
        QVERIFY(write(dayFolder + "235959-av-0.mp4.part", bytes.left(64)));
        QCOMPARE(DVK_SetOption("local/recover_quiet_ms", "0"), 0);   // files written a moment ago
        QCOMPARE(engine()->loadSchemes(), 0);
        QVERIFY(logged(QString("recover record files, path=%1, finished=1").arg(root)));
        const Probe p = ffprobe(dayFolder + "235900-av-0.mp4");
        QCOMPARE(p.codecs, QStringLiteral("video:h264,audio:aac"));
        QVERIFY(p.duration >= 1.0);
        QVERIFY(QFileInfo::exists(dayFolder + "235959-av-0.mp4.part"));
        QVERIFY(engine()->hasScheme("Crash"));
    }

    // Without sound: the names say "vv" and the files have no audio.
    void videoOnlyStrategy()
    {
        const QString root = path("rootVideo");
        makeScheme("Quiet", {m_cam}, {root}, 0);
        QCOMPARE(engine()->startRecordSchedule("Quiet"), 0);
        QVERIFY(waitFor([&] { return !recorded(root, kCamAddress).isEmpty(); }, 15000));
        QTest::qWait(1500);
        engine()->stopRecordSchedule("Quiet");
        QVERIFY(nothingLeft(m_cam));
        for (const QString &f : filesIn(root)) {
            QVERIFY2(QFileInfo(f).fileName().contains("-vv-0"), qPrintable(f));
            QCOMPARE(ffprobe(f).codecs, QStringLiteral("video:h264"));
        }
    }

    // The day index under the test clock: minutes of an earlier run stay, and after
    // midnight the next key frame opens the new day, whose minutes stay out of yesterday.
    void dayIndexAndMidnight()
    {
        const QString root = path("rootIdx");
        const RecordScheme s = makeScheme("Idx", {m_cam}, {root});
        const QDate day(2025, 3, 3), next(2025, 3, 4);
        const QString dayIdx = root + "/record/" + kCamAddress + "/20250303/record.idx";
        const QString nextIdx = root + "/record/" + kCamAddress + "/20250304/record.idx";
        const auto index = [](const QString &file) {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };

        m_clock.setNow(QDateTime(day, QTime(10, 5)));
        QCOMPARE(engine()->startRecordSchedule("Idx"), 0);
        QVERIFY(waitFor([&] { return index(dayIdx).size() == 1440; }, 15000));
        QByteArray want(1440, 'C');
        want[605] = 'A';
        QCOMPARE(index(dayIdx), want);
        engine()->stopRecordSchedule("Idx");

        m_clock.setNow(QDateTime(day, QTime(10, 30)));
        QCOMPARE(engine()->startRecordSchedule("Idx"), 0);
        QVERIFY(waitFor([&] { return index(dayIdx).at(630) == 'A'; }, 15000));
        want[630] = 'A';
        QCOMPARE(index(dayIdx), want);
        engine()->stopRecordSchedule("Idx");

        m_clock.setNow(QDateTime(day, QTime(23, 59, 50)));
        QCOMPARE(engine()->startRecordSchedule("Idx"), 0);
        QVERIFY(waitFor([&] { return index(dayIdx).at(1439) == 'A'; }, 15000));
        m_clock.setNow(QDateTime(next, QTime(0, 0, 5)));
        QVERIFY(waitFor([&] { return index(nextIdx).size() == 1440; }, 15000));
        QTest::qWait(1500);
        engine()->stopRecordSchedule("Idx");
        QByteArray today(1440, 'C');
        today[0] = 'A';
        QCOMPARE(index(nextIdx), today);
        want[1439] = 'A';
        QCOMPARE(index(dayIdx), want);   // no minute of the new day
        QVERIFY(logged("recordSchedule: switch time, schName=Idx"));
        QVERIFY(!recorded(root, QString(kCamAddress)).filter("/20250304/").isEmpty());
        Q_UNUSED(s);
    }

    // Out of schedule the devices stop and nothing is recorded; back in, they record.
    void outOfScheduleStopsDevices()
    {
        const QString root = path("rootSched");
        RecordScheme s = makeScheme("Sched", {m_cam}, {root});
        s.weekSchedule[0].iRangeCount = 1;
        s.weekSchedule[0].ranges[0] = {480, 1080};
        s.weekSchedule[1].iRangeCount = 0;   // Tuesday: never
        engine()->updateScheme(&s);
        m_clock.setNow(QDateTime(QDate(2025, 3, 4), QTime(12, 0)));   // a Tuesday
        QCOMPARE(engine()->startRecordSchedule("Sched"), 0);
        QVERIFY(waitFor([&] { return logged("recordSchedule, current time not in schedule time, schName=Sched"); }));
        QTest::qWait(1500);
        QVERIFY(!engine()->hasContext(m_cam));
        QVERIFY(filesIn(root).isEmpty());
        m_clock.setNow(QDateTime(QDate(2025, 3, 3), QTime(18, 0)));   // Monday, the last minute
        QVERIFY(waitFor([&] { return !recorded(root, kCamAddress).isEmpty(); }, 15000));
        m_clock.setNow(QDateTime(QDate(2025, 3, 3), QTime(18, 1)));
        QVERIFY(waitFor([&] { return !engine()->hasContext(m_cam) && m_cam->streamSlots[0].llRecordHandle == 0; }));
        engine()->stopRecordSchedule("Sched");
        QVERIFY(nothingLeft(m_cam));
    }

    // Paths ordered by free space and saved; a full path moves recording to the next;
    // with the stop policy the last full path stops the strategy, reason 2 on the GUI thread.
    void storagePathsAndStopPolicy()
    {
        const QString p10 = path("p10"), p50 = path("p50"), p20 = path("p20");
        osSetFreeDiskBytesOverride(p10, 10 * kGiB);
        osSetFreeDiskBytesOverride(p50, 50 * kGiB);
        osSetFreeDiskBytesOverride(p20, 20 * kGiB);
        const RecordScheme s = makeScheme("Disk", {m_cam}, {p10, p50, p20}, 1, 1);
        QList<int> reasons;
        bool onGui = true;
        connect(engine(), &RecordScheduleManager::recordScheduleToStop, this, [&](QString name, int reason) {
            onGui = onGui && QThread::currentThread() == thread();
            if (name == "Disk")
                reasons << reason;
        });
        QSignalSpy relayed(m_window, &MainWindow::recordScheduleToStop);
        QCOMPARE(engine()->startRecordSchedule("Disk"), 0);
        QVERIFY(waitFor([&] { return !recorded(p50, kCamAddress).isEmpty(); }, 15000));
        QVERIFY(logged(QString("order disk space, schName=Disk, path1=%1, space1=10, path2=%2, space2=50").arg(p10, p50)));
        std::vector<RecordScheme> rows(256);
        int count = 256;
        QCOMPARE(cms_db_getRecordScheme("recorder", rows.data(), &count), 0);
        QStringList saved;
        for (int i = 0; i < count; ++i)
            if (QByteArray(rows[size_t(i)].schName) == "Disk")
                for (int j = 0; j < rows[size_t(i)].iStoragePathCount; ++j)
                    saved << QString::fromUtf8(rows[size_t(i)].storagePath[j]);
        QCOMPARE(saved, (QStringList{p50, p20, p10}));
        QVERIFY(recorded(p20, kCamAddress).isEmpty() && recorded(p10, kCamAddress).isEmpty());

        osSetFreeDiskBytesOverride(p50, 2 * kGiB);
        QVERIFY(checkStorageNow(s));
        QVERIFY(waitFor([&] { return !recorded(p20, kCamAddress).isEmpty(); }, 15000));
        QVERIFY(logged(QString("disk space, path=%1, space=2").arg(p50)));
        QVERIFY(logged(QString("space full, change path, src=%1, path_index=0, path_count=3").arg(p50)));
        QVERIFY(logged(QString("space full, change path, dest=%1").arg(p20)));

        osSetFreeDiskBytesOverride(p20, 2 * kGiB);
        QVERIFY(checkStorageNow(s));
        QVERIFY(waitFor([&] { return !recorded(p10, kCamAddress).isEmpty(); }, 15000));
        osSetFreeDiskBytesOverride(p10, 2 * kGiB);
        QVERIFY(checkStorageNow(s));
        QVERIFY(waitFor([&] { return !reasons.isEmpty(); }, 15000));
        QCOMPARE(reasons, QList<int>{2});
        QVERIFY(onGui);
        // the main window passes it on under its own signal
        QVERIFY(waitFor([&] { return relayed.size() == 1; }));
        QCOMPARE(relayed[0][0].toString(), QStringLiteral("Disk"));
        QCOMPARE(relayed[0][1].toInt(), 2);
        QVERIFY(logged("space full, record setting full is exit"));
        QVERIFY(waitFor([&] { return engine()->contextCount() == 0 && m_cam->streamSlots[0].llRecordHandle == 0; }));
        QCOMPARE(engine()->jobCount(), 1);   // the page stops it
        engine()->stopRecordSchedule("Disk");
        QVERIFY(nothingLeft(m_cam));
        for (const QString &f : filesIn(p50) + filesIn(p20) + filesIn(p10))
            QVERIFY2(ffprobe(f).duration > 0, qPrintable(f));
        disconnect(engine(), &RecordScheduleManager::recordScheduleToStop, this, nullptr);
    }

    // The delete policy: the oldest day folder of each device of the strategy on each
    // path goes (nothing else), recording goes on from the first path, and reason 1
    // comes when no path keeps 1 GiB.
    void deletePolicy()
    {
        const QString q1 = path("q1"), q2 = path("q2"), outside = path("outside");
        QDir().mkpath(outside);
        QFile(outside + "/keep.mp4").open(QIODevice::WriteOnly);
        const QStringList kept = {q1 + "/record/other/20190101", q1 + "/record/" + kCamAddress + "/20190102.mp4",
                                  q1 + "/record/" + kCamAddress + "/20180101"};
        for (const QString &q : {q1, q2}) {
            const QString dev = q + "/record/" + kCamAddress + "/";
            for (const char *d : {"20200101", "20200102"}) {
                QDir().mkpath(dev + d);
                QFile(dev + d + "/000000-av-0.mp4").open(QIODevice::WriteOnly);
            }
            setAge(dev + "20200101", 30);
            setAge(dev + "20200102", 20);
        }
        QDir().mkpath(kept[0]);
        setAge(kept[0], 40);
        QFile(kept[1]).open(QIODevice::WriteOnly);
        QVERIFY(QFile::link(outside, kept[2]));
        osSetFreeDiskBytesOverride(q1, 2 * kGiB);
        osSetFreeDiskBytesOverride(q2, 2 * kGiB);
        const RecordScheme s = makeScheme("Del", {m_cam}, {q1, q2}, 1, 0);
        QList<int> reasons;
        connect(engine(), &RecordScheduleManager::recordScheduleToStop, this,
                [&](QString name, int reason) { if (name == "Del") reasons << reason; });
        QCOMPARE(engine()->startRecordSchedule("Del"), 0);
        QVERIFY(waitFor([&] { return !recorded(q1, kCamAddress).isEmpty(); }, 15000));
        QVERIFY(checkStorageNow(s));   // q1 full: on to q2
        QVERIFY(waitFor([&] { return !recorded(q2, kCamAddress).isEmpty(); }, 15000));
        const int onQ1 = recorded(q1, kCamAddress).size();
        QVERIFY(checkStorageNow(s));   // q2 full too: delete and go on from q1
        const QString dev1 = q1 + "/record/" + kCamAddress + "/", dev2 = q2 + "/record/" + kCamAddress + "/";
        QVERIFY(waitFor([&] { return !QFileInfo::exists(dev1 + "20200101") && !QFileInfo::exists(dev2 + "20200101"); }));
        // the line follows the removal
        QVERIFY(waitFor([&] { return logged(QString("space full, delete old file, path=%1").arg(dev1)); }));
        QVERIFY(waitFor([&] { return logged(QString("space full, delete old file, path=%1").arg(dev2)); }));
        QVERIFY(QFileInfo::exists(dev1 + "20200102") && QFileInfo::exists(dev2 + "20200102"));
        QVERIFY(QFileInfo::exists(kept[0]) && QFileInfo::exists(kept[1]) && QFileInfo(kept[2]).isSymLink());
        QVERIFY(QFileInfo::exists(outside + "/keep.mp4"));
        QVERIFY(waitFor([&] { return recorded(q1, kCamAddress).size() > onQ1; }, 15000));
        QVERIFY(reasons.isEmpty());

        osSetFreeDiskBytesOverride(q1, 0);
        osSetFreeDiskBytesOverride(q2, 0);
        QVERIFY(checkStorageNow(s));   // q1 full: q2
        QVERIFY(checkStorageNow(s));   // q2 full: delete, and nothing has 1 GiB
        QVERIFY(waitFor([&] { return !reasons.isEmpty(); }, 15000));
        QCOMPARE(reasons, QList<int>{1});
        QVERIFY(logged("space full, exit record."));
        QVERIFY(!QFileInfo::exists(dev1 + "20200102"));   // the next oldest went on the way
        engine()->stopRecordSchedule("Del");
        QVERIFY(nothingLeft(m_cam));
        disconnect(engine(), &RecordScheduleManager::recordScheduleToStop, this, nullptr);
    }

    // A device whose devsim device is down opens no stream and no file and is recorded
    // once it is back; a stream change waits for the next start.
    void offlineDeviceAndStreamChange()
    {
        const quint16 port = vantora::test::freeTcpPort();
        DevSimConfig config;
        config.dataDir = DevSim::builtInDataDir();
        config.devices << camera(kOffAddress, "RECOFF01");
        config.devices[0].port = port;
        auto sim = std::make_unique<DevSim>();
        QString error;
        QVERIFY2(sim->start(config, &error), qPrintable(error));
        auto *d = new DKV_DEV_INFO;
        resetDevInfo(d);
        copyText(d->szDevKey, kOffAddress);
        copyText(d->szDevId, "RECOFF01");
        copyText(d->devLoginUser, "admin");
        copyText(d->devLoginPassword, "recpw");
        QCOMPARE(m_client->getDevInfoManager()->addDevInfo(kOffAddress, d), 0);
        m_window->records << d;
        LoginParam param{};
        param.szAddress = kOffAddress;
        param.iCmdPort = port;
        param.szUser = "admin";
        param.szPassword = "recpw";
        d->lLoginHandle = DVK_Loc_LoginEx(&param);
        QVERIFY(d->lLoginHandle > 0);
        QVERIFY(waitFor([&] { return d->iOnlineState == 1; }, 10000));
        sim->stop();
        QVERIFY(waitFor([&] { return d->iOnlineState == 0; }, 10000));

        const QString root = path("rootOff");
        RecordScheme s = makeScheme("Off", {d}, {root});
        QCOMPARE(engine()->startRecordSchedule("Off"), 0);
        QVERIFY(waitFor([&] { return logged("recordDevThread, dev is offline, status=0, schName=Off"); }));
        QTest::qWait(2000);
        QCOMPARE(d->streamSlots[0].iStreamHandle, int64_t(0));
        QVERIFY(filesIn(root, "*").isEmpty());

        sim = std::make_unique<DevSim>();
        QVERIFY2(sim->start(config, &error), qPrintable(error));
        QVERIFY(waitFor([&] { return !recorded(root, kOffAddress).isEmpty(); }, 20000));
        QVERIFY(logged("recordDevThread, dev is online, status=1, schName=Off"));

        // lost while recording: the stream the device forgot is given up, and a new one
        // opened once it is back
        sim->stop();
        QVERIFY(waitFor([&] { return d->iOnlineState == 0 && d->streamSlots[0].iStreamHandle == 0; }, 10000));
        QVERIFY(waitFor([&] { return d->streamSlots[0].llRecordHandle == 0; }));
        const int before = filesIn(root).size();
        QVERIFY(before > 0);
        sim = std::make_unique<DevSim>();
        QVERIFY2(sim->start(config, &error), qPrintable(error));
        QVERIFY(waitFor([&] { return recorded(root, kOffAddress).size() > before; }, 20000));

        // the sub stream only from the next start on
        s.devices[0].iStreamType = 1;
        engine()->updateScheme(&s);
        engine()->saveScheme(&s);
        engine()->notifySchemeChanged(&s);
        QTest::qWait(2000);
        QCOMPARE(sim->device(0)->servedStreams(), (QList<QPair<int, int>>{{0, 0}}));
        QVERIFY(recorded(root, kOffAddress).filter("-1.mp4").isEmpty());
        engine()->stopRecordSchedule("Off");
        QVERIFY(nothingLeft(d));
        QCOMPARE(engine()->startRecordSchedule("Off"), 0);
        QVERIFY(waitFor([&] { return !recorded(root, kOffAddress).filter("-1.mp4").isEmpty(); }, 15000));
        QCOMPARE(sim->device(0)->servedStreams(), (QList<QPair<int, int>>{{0, 1}}));
        engine()->stopRecordSchedule("Off");
        QVERIFY(nothingLeft(d, 1));
        QVERIFY(filesIn(root, "*.part").isEmpty());
        for (const QString &f : filesIn(root, "*-1.mp4"))
            QCOMPARE(ffprobe(f).width, 192);

        m_window->records.removeOne(d);
        DVK_Loc_Logout(d->lLoginHandle);
        m_client->getVideoManagement()->removeDevice(d);
        sim->stop();
    }

    // Starting and stopping a streaming device's recording 50 times, with stream changes
    // between, never hangs and leaves nothing running; a strategy without a storage path
    // records nothing and says so.
    void manyStartsAndStops()
    {
        const QString root = path("rootCycle");
        RecordScheme s = makeScheme("Cycle", {m_cam}, {root});
        for (int i = 0; i < 50; ++i) {
            if (i % 10 == 5) {
                s.devices[0].iStreamType = 1 - s.devices[0].iStreamType;
                engine()->updateScheme(&s);
            }
            QCOMPARE(engine()->startRecordSchedule("Cycle"), 0);
            if (i % 3 == 1)
                QVERIFY(waitFor([&] { return m_cam->streamSlots[s.devices[0].iStreamType].llRecordHandle != 0; }, 10000));
            else if (i % 3 == 2)
                QVERIFY(waitFor([&] { return engine()->hasContext(m_cam); }));
            QCOMPARE(engine()->stopRecordSchedule("Cycle"), 0);
            QVERIFY2(nothingLeft(m_cam, 0) && nothingLeft(m_cam, 1), qPrintable(QString::number(i)));
        }
        QVERIFY(waitFor([&] { return m_sim.device(0)->liveViewers() == 0; }));
        QVERIFY2(waitFor([&] { return recordThreads() == 0 && threadCount() <= m_baseThreads; }, 5000),
                 qPrintable(threadNames().join(',') + " / " + m_baseNames.join(',')));

        // the window's stops of one device while the strategy keeps starting it again
        QCOMPARE(engine()->startRecordSchedule("Cycle"), 0);
        for (int i = 0; i < 20; ++i) {
            QVERIFY(waitFor([&] { return engine()->hasContext(m_cam); }, 10000));
            QTest::qWait((i * 37) % 200);
            QVERIFY(engine()->stopDeviceRecord(m_cam));
            engine()->notifySchemeChanged(&s);   // its next pass at once
        }
        QVERIFY(logged(QString("stopDeviceRecord, dev=%1-0").arg(kCamAddress)));
        QCOMPARE(engine()->stopRecordSchedule("Cycle"), 0);
        QVERIFY(nothingLeft(m_cam, 0) && nothingLeft(m_cam, 1));

        makeScheme("NoPath", {m_cam}, {});
        QCOMPARE(engine()->startRecordSchedule("NoPath"), 0);
        QVERIFY(waitFor([&] { return logged("recordSchedule, no storage path, nothing recorded, schName=NoPath"); }));
        QTest::qWait(1000);
        QVERIFY(!engine()->hasContext(m_cam));
        QCOMPARE(loggedCount("no storage path, nothing recorded, schName=NoPath"), 1);
        engine()->stopRecordSchedule("NoPath");
        QVERIFY(nothingLeft(m_cam));
    }
};

VANTORA_TEST_MAIN(TestRecordScheduleEngine)
#include "tst_record_schedule_engine.moc"
