// The recording engine's parts that need no device: strategies in the local database
// and in the engine's list, the default storage roots, the weekly schedule, the folder
// tree and day index, and the tee's frame queue driven with synthetic frames.

#include "devkora.h"
#include "dkv_dev_info.h"
#include "local_config.h"
#include "login_flags.h"
#include "os_disk_space.h"
#include "record_folders.h"
#include "record_schedule_manager.h"
#include "record_scheme.h"
#include "socket_log_manager.h"
#include "stavel.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <cstring>
#include <ctime>
#include <utime.h>
#include <functional>
#include <memory>

namespace {

constexpr int64_t kGiB = int64_t(1) << 30;

QByteArray bytesOf(const RecordScheme &s)
{
    return QByteArray(reinterpret_cast<const char *>(&s), int(sizeof s));
}

QString sqlite(const QString &db, const QString &sql)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {db, sql});
    if (!p.waitForFinished(10000))
        return QStringLiteral("<no sqlite3>");
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

int32_t intAt(const RecordScheme &s, int offset)
{
    int32_t v = 0;
    std::memcpy(&v, reinterpret_cast<const char *>(&s) + offset, sizeof v);
    return v;
}

DKV_FRAME_HEADER frameHeader(bool key, double t)
{
    DKV_FRAME_HEADER h{};
    h.iFrameType = key ? 1 : 0;
    h.dTimeStamp = t;
    return h;
}

} // namespace

class TestRecordScheme : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QStringList m_roots;
    std::unique_ptr<RecordScheduleManager> m_engine;

    void setRoots(const QList<int64_t> &gib)
    {
        osClearFreeDiskBytesOverrides();
        QStringList roots;
        for (int i = 0; i < gib.size(); ++i) {
            const QString root = m_dir.filePath(QStringLiteral("root%1").arg(i));
            if (gib[i] != -2)   // -2: the folder is missing
                QDir().mkpath(root);
            else
                QDir(root).removeRecursively();
            if (gib[i] >= 0)
                osSetFreeDiskBytesOverride(root, gib[i] * kGiB);
            else
                osSetFreeDiskBytesOverride(root, -1);
            roots << root;
        }
        m_roots = roots;
        LocalConfig::instance()->setIniValue(QStringLiteral("DEFAULT_CONFIG/StorageRoots"), roots);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        initLocalConfig(m_dir.path().toStdString());
        QCOMPARE(cms_db_init(m_dir.path().toUtf8().constData(), 0), 0);
        m_engine = std::make_unique<RecordScheduleManager>();
        QCOMPARE(RecordScheduleManager::instance(), m_engine.get());
    }

    void cleanupTestCase()
    {
        m_engine.reset();
        QCOMPARE(RecordScheduleManager::instance(), nullptr);
        osClearFreeDiskBytesOverrides();
        SocketLogManager::instance()->stop();
        cms_db_close();
    }

    // A user without strategies gets one "Default Strategy", saved: the shell finds it
    // under his name, and a reload gives back the very bytes. Another user gets his own.
    void defaultStrategyIsCreatedAndSaved()
    {
        setRoots({10, 20, 30});
        localUserName = QStringLiteral("alice");
        QCOMPARE(m_engine->loadSchemes(), 0);
        QCOMPARE(m_engine->getSchemeNames(), QStringList{"Default Strategy"});
        RecordScheme s;
        QCOMPARE(m_engine->getScheme("Default Strategy", &s), 0);
        QCOMPARE(s.iSchType, 0);
        QCOMPARE(s.iTurnOn, 0);
        QCOMPARE(s.iSavePolicy, 0);
        QCOMPARE(s.iTimeFile, 10);
        QCOMPARE(s.iRecordAudio, 1);
        QCOMPARE(s.iDevCount, 0);
        QCOMPARE(intAt(s, 8256), 3);
        QCOMPARE(intAt(s, 8260), 30);
        for (const RecordSchemeDay &d : s.weekSchedule) {
            QCOMPARE(d.iRangeCount, 1);
            int32_t range = 0;
            std::memcpy(&range, &d.ranges[0], sizeof range);
            QCOMPARE(range, 0x05A00000);
        }
        QCOMPARE(s.iStoragePathCount, 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(QString::fromUtf8(s.storagePath[i]), QDir(m_roots[i]).absolutePath());
        const QByteArray first = bytesOf(s);

        const QString db = QString::fromStdString(cms_db_path());
        QCOMPARE(sqlite(db, "SELECT cast(name AS TEXT), length(record) FROM record_schemes WHERE CAST(owner AS TEXT) = 'alice';"),
                 QStringLiteral("Default Strategy|19792"));

        QCOMPARE(m_engine->loadSchemes(), 0);
        QCOMPARE(m_engine->getSchemeNames().size(), 1);
        QCOMPARE(m_engine->getScheme("Default Strategy", &s), 0);
        QCOMPARE(bytesOf(s), first);

        localUserName = QStringLiteral("bob");
        QCOMPARE(m_engine->loadSchemes(), 0);
        QCOMPARE(m_engine->getSchemeNames(), QStringList{"Default Strategy"});
        QCOMPARE(sqlite(db, "SELECT count(*) FROM record_schemes;"), QStringLiteral("2"));
    }

    // The default paths: the first three storage roots, each unless it is missing or has
    // under 5 GiB free; a figure that cannot be read keeps the root.
    void defaultRoots_data()
    {
        QTest::addColumn<QList<int64_t>>("gib");   // -1 unreadable, -2 missing folder
        QTest::addColumn<QList<int>>("taken");
        QTest::newRow("4 GiB refused, 5 taken") << QList<int64_t>{4, 5} << QList<int>{1};
        QTest::newRow("unreadable kept") << QList<int64_t>{-1, 9} << QList<int>{0, 1};
        QTest::newRow("at most three, in order") << QList<int64_t>{7, 50, 6, 90} << QList<int>{0, 1, 2};
        QTest::newRow("a refused root brings in no fourth") << QList<int64_t>{4, 8, 8, 8} << QList<int>{1, 2};
        QTest::newRow("missing folder skipped") << QList<int64_t>{-2, 8} << QList<int>{1};
        QTest::newRow("none qualifies") << QList<int64_t>{0, 4} << QList<int>{};
    }

    void defaultRoots()
    {
        QFETCH(QList<int64_t>, gib);
        QFETCH(QList<int>, taken);
        setRoots(gib);
        RecordScheme s;
        std::memset(&s, 0x5A, sizeof s);
        QCOMPARE(m_engine->initDefaultScheme(&s), 0);
        QCOMPARE(s.iSchType, 1);
        QCOMPARE(s.schName[0], '\0');
        QStringList got;
        for (int i = 0; i < s.iStoragePathCount; ++i)
            got << QString::fromUtf8(s.storagePath[i]);
        QStringList want;
        for (int i : taken)
            want << QDir(m_roots[i]).absolutePath();
        QCOMPARE(got, want);
        QVERIFY(s.storagePath[s.iStoragePathCount][0] == '\0');
        QCOMPARE(m_engine->initDefaultScheme(nullptr), -1);
    }

    // A fresh program directory: the list is the "Vantora" folder under the user's videos
    // folder, made at once (never "/", also for root); a mount point's root chosen becomes
    // its "Vantora" folder, a plain folder stays as it is, each joins once; a folder leaves
    // the list, and with none left the default comes back. No videos folder that can be
    // made: the program directory's record folder.
    void storageList()
    {
        LocalConfig *config = LocalConfig::instance();
        config->setIniValue(QStringLiteral("DEFAULT_CONFIG/StorageRoots"), QVariant());
        const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
        QVERIFY(!videos.isEmpty());
        const QString mine = QDir::cleanPath(videos + "/Vantora");
        QDir(mine).removeRecursively();
        QCOMPARE(config->getStorageRoots(), QStringList{mine});
        QVERIFY(QFileInfo(mine).isDir() && QFileInfo(mine).isWritable());
        QVERIFY(!config->getStorageRoots().contains("/"));

        // "/" and the root of the volume that holds the program directory are mount points
        QCOMPARE(LocalConfig::storageFolderFor("/"), QStringLiteral("/Vantora"));
        const QString volume = QStorageInfo(m_dir.path()).rootPath();
        QCOMPARE(LocalConfig::storageFolderFor(volume), QDir::cleanPath(volume + "/Vantora"));
        QCOMPARE(LocalConfig::storageFolderFor(m_dir.filePath("plain") + "/"), m_dir.filePath("plain"));
        QCOMPARE(LocalConfig::storageFolderFor(" "), QString());

        const QString chosen = m_dir.filePath("chosen");
        QCOMPARE(config->addStorageRoot(chosen), chosen);
        QCOMPARE(config->addStorageRoot(chosen + "/"), chosen);
        QVERIFY(QFileInfo(chosen).isDir());
        QCOMPARE(config->getStorageRoots(), (QStringList{mine, chosen}));
        // a folder that cannot be made joins nothing
        const QString file = m_dir.filePath("a-file");
        QVERIFY(QFile(file).open(QIODevice::WriteOnly));
        QCOMPARE(config->addStorageRoot(file + "/sub"), QString());
        QCOMPARE(config->getStorageRoots(), (QStringList{mine, chosen}));

        QVERIFY(config->removeStorageRoot(mine));
        QVERIFY(!config->removeStorageRoot(mine));
        QCOMPARE(config->getStorageRoots(), QStringList{chosen});
        QVERIFY(config->removeStorageRoot(chosen));
        QCOMPARE(config->getStorageRoots(), QStringList{mine});

        // a videos folder that cannot be made
        const QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
        const QString blocked = m_dir.filePath("videos-blocked");
        QVERIFY(QFile(blocked).open(QIODevice::WriteOnly));
        QFile dirs(xdg + "/user-dirs.dirs");
        QByteArray before;
        QVERIFY(dirs.open(QIODevice::ReadWrite));
        before = dirs.readAll();
        dirs.resize(0);
        dirs.write("XDG_VIDEOS_DIR=\"" + blocked.toUtf8() + "\"\n");
        dirs.close();
        const QStringList fallback = config->getStorageRoots();
        QVERIFY(dirs.open(QIODevice::WriteOnly | QIODevice::Truncate));
        dirs.write(before);
        dirs.close();
        QCOMPARE(fallback, QStringList{QDir::cleanPath(m_dir.path() + "/record")});
    }

    // The list operations and their results; the database is written only by add, save,
    // delete and the default.
    void listOperations()
    {
        setRoots({8});
        localUserName = QStringLiteral("carol");
        QCOMPARE(m_engine->loadSchemes(), 0);
        QCOMPARE(m_engine->addScheme("Night"), 0);
        QCOMPARE(m_engine->addScheme("Yard"), 0);
        QCOMPARE(m_engine->getSchemeNames(), (QStringList{"Default Strategy", "Night", "Yard"}));

        RecordScheme night;
        QCOMPARE(m_engine->getScheme("Night", &night), 0);
        QCOMPARE(night.iSchType, 1);
        QCOMPARE(night.iStoragePathCount, 1);

        DKV_DEV_INFO cam;
        cam.eDevKind = DEV_KIND_LAN_IPC;
        copyText(cam.szDevId, "SER1");
        DKV_DEV_INFO cloudTwin;   // same id and channel, another kind
        cloudTwin.eDevKind = DEV_KIND_CLOUD_IPC;
        copyText(cloudTwin.szDevId, "SER1");
        DKV_DEV_INFO lens2;
        lens2.eDevKind = DEV_KIND_LAN_IPC;
        copyText(lens2.szDevId, "SER1");
        lens2.iChannel = 2;

        night.iDevCount = 1;
        copyText(night.devices[0].szDevId, sizeof night.devices[0].szDevId, "SER1");
        night.devices[0].iDevType = DEV_KIND_LAN_IPC;
        night.iRecordAudio = 0;

        RecordScheme buffer;
        std::memset(&buffer, 0xAB, sizeof buffer);
        const QByteArray untouched = bytesOf(buffer);
        RecordScheme stranger = night;
        copyText(stranger.schName, sizeof stranger.schName, "Nobody");

        QStringList names;
        QList<RecordScheme *> copies;
        struct Row {
            const char *what;
            std::function<QString()> run;
            QString want;
        };
        const QList<Row> rows = {
            {"getScheme unknown", [&] { return QString::number(m_engine->getScheme("Nobody", &buffer)); }, "-2"},
            {"getScheme unknown keeps the buffer", [&] { return QString::number(bytesOf(buffer) == untouched); }, "1"},
            {"getScheme null buffer", [&] { return QString::number(m_engine->getScheme("Night", nullptr)); }, "-1"},
            {"updateScheme null", [&] { return QString::number(m_engine->updateScheme(nullptr)); }, "-1"},
            {"updateScheme unknown", [&] { return QString::number(m_engine->updateScheme(&stranger)); }, "-2"},
            {"hasScheme unknown", [&] { return QString::number(m_engine->hasScheme("Nobody")); }, "0"},
            {"hasScheme by whole name", [&] { return QString::number(m_engine->hasScheme("Nigh")); }, "0"},
            {"deleteScheme unknown", [&] { return QString::number(m_engine->deleteScheme("Nobody")); }, "-1"},
            {"names unchanged", [&] { return m_engine->getSchemeNames().join(','); }, "Default Strategy,Night,Yard"},
            {"device not yet listed", [&] { return QString::number(m_engine->getSchemeNamesWithDevice(&cam, names)); }, "0"},
            {"updateScheme known", [&] { return QString::number(m_engine->updateScheme(&night)); }, "0"},
            {"device found by id, kind and channel",
             [&] {
                 names.clear();
                 m_engine->getSchemeNamesWithDevice(&cam, names);
                 return names.join(',');
             },
             "Night"},
            {"kind mismatch not reported", [&] { return QString::number(m_engine->getSchemesWithDevice(&cloudTwin, copies)); }, "0"},
            {"channel mismatch not reported", [&] { return QString::number(m_engine->getSchemesWithDevice(&lens2, copies)); }, "0"},
            {"copies of the strategies with the device",
             [&] {
                 const bool found = m_engine->getSchemesWithDevice(&cam, copies);
                 return QStringLiteral("%1 %2 %3").arg(found).arg(copies.size()).arg(copies.value(0) ? copies[0]->iRecordAudio : -9);
             },
             "1 1 0"},
            {"update is not saved", [&] {
                 m_engine->loadSchemes();
                 RecordScheme s;
                 m_engine->getScheme("Night", &s);
                 return QString::number(s.iDevCount);
             }, "0"},
            {"save writes, list stays", [&] {
                 m_engine->saveScheme(&night);
                 RecordScheme s;
                 m_engine->getScheme("Night", &s);
                 const int inList = s.iDevCount;
                 m_engine->loadSchemes();
                 m_engine->getScheme("Night", &s);
                 return QStringLiteral("%1 %2").arg(inList).arg(s.iDevCount);
             }, "0 1"},
            {"deleteScheme known", [&] { return QString::number(m_engine->deleteScheme("Yard")); }, "0"},
            {"deleted from the database", [&] {
                 m_engine->loadSchemes();
                 return m_engine->getSchemeNames().join(',');
             }, "Default Strategy,Night"},
        };
        for (const Row &r : rows)
            QVERIFY2(r.run() == r.want, qPrintable(QStringLiteral("%1: got %2, want %3").arg(r.what, r.run(), r.want)));

        // the caller's list is replaced by deep copies
        QList<RecordScheme *> list{new RecordScheme};
        QCOMPARE(m_engine->getSchemeList(list), 0);
        QCOMPARE(list.size(), 2);
        copyText(list[1]->schName, sizeof list[1]->schName, "Changed");
        QVERIFY(m_engine->hasScheme("Night"));
        qDeleteAll(list);
        qDeleteAll(copies);
    }

    // The schedule: a range holds both its ends; day 0 is Monday, 6 Sunday.
    void schedule_data()
    {
        QTest::addColumn<int>("day");       // weekSchedule index given the range
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<bool>("in");
        const QDate monday(2025, 3, 3), sunday(2025, 3, 9);
        QTest::newRow("end minute in") << 0 << 600 << 605 << QDateTime(monday, QTime(10, 5, 59)) << true;
        QTest::newRow("next minute out") << 0 << 600 << 605 << QDateTime(monday, QTime(10, 6)) << false;
        QTest::newRow("start minute in") << 0 << 600 << 605 << QDateTime(monday, QTime(10, 0)) << true;
        QTest::newRow("480-1080 from 08:00") << 0 << 480 << 1080 << QDateTime(monday, QTime(8, 0)) << true;
        QTest::newRow("480-1080 through 18:00") << 0 << 480 << 1080 << QDateTime(monday, QTime(18, 0, 30)) << true;
        QTest::newRow("480-1080 not 18:01") << 0 << 480 << 1080 << QDateTime(monday, QTime(18, 1)) << false;
        QTest::newRow("480-1080 not 07:59") << 0 << 480 << 1080 << QDateTime(monday, QTime(7, 59)) << false;
        QTest::newRow("Sunday is day 6") << 6 << 0 << 1440 << QDateTime(sunday, QTime(12, 0)) << true;
        QTest::newRow("Sunday is not day 0") << 0 << 0 << 1440 << QDateTime(sunday, QTime(12, 0)) << false;
        QTest::newRow("whole day to 23:59") << 0 << 0 << 1440 << QDateTime(monday, QTime(23, 59, 59)) << true;
        QTest::newRow("day without ranges") << 1 << 0 << 1440 << QDateTime(monday, QTime(12, 0)) << false;
    }

    void schedule()
    {
        QFETCH(int, day);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(QDateTime, now);
        QFETCH(bool, in);
        RecordScheme s;
        std::memset(&s, 0, sizeof s);
        s.weekSchedule[day].iRangeCount = 2;
        s.weekSchedule[day].ranges[0] = {int16_t(start), int16_t(end)};
        s.weekSchedule[day].ranges[1] = {1500, 1500};   // never holds a minute
        QCOMPARE(isInSchedule(s, now), in);
    }

    // Folder names: the registry id as stored, "-CH-n" for recorder channels and lenses
    // only, nothing outside the device folder from a hostile id.
    void folderNames()
    {
        DKV_DEV_INFO channel;
        channel.eDevKind = DEV_KIND_LAN_NVR;
        channel.iChannel = 3;
        copyText(channel.szDevKey, "X");
        QCOMPARE(recordDayFolder("E:\\", &channel, QDate(2025, 1, 31)), QStringLiteral("E:\\record/X-CH-3/20250131/"));
        DKV_DEV_INFO cam;
        copyText(cam.szDevKey, "10.0.0.5");
        QCOMPARE(recordDayFolder("/data", &cam, QDate(2025, 1, 31)), QStringLiteral("/data/record/10.0.0.5/20250131/"));
        DKV_DEV_INFO lens;
        lens.feature = DEV_FEATURE_TWO_LENSES;
        lens.iChannel = 2;
        copyText(lens.szDevKey, "10.0.0.6");
        QCOMPARE(recordDeviceFolderName(&lens), QStringLiteral("10.0.0.6-CH-2"));
        DKV_DEV_INFO hostile;
        copyText(hostile.szDevKey, "../../etc");
        const QString name = recordDeviceFolderName(&hostile);
        QVERIFY(!name.contains('/') && !name.startsWith('.'));
        QCOMPARE(recordDeviceFolderName(nullptr), QString());
    }

    // The index a day folder starts from, and what an update leaves in the file.
    void dayIndexFile_data()
    {
        QTest::addColumn<QByteArray>("existing");   // "-" for no file
        QTest::addColumn<QByteArray>("startsWith");
        QTest::newRow("no file") << QByteArray("-") << QByteArray();
        QTest::newRow("short file filled with C") << QByteArray("AAC") << QByteArray("AAC");
        QTest::newRow("cut by a NUL") << QByteArray("AA\0AA", 5) << QByteArray("AA");
        QTest::newRow("other letters kept") << QByteArray("AxZ") << QByteArray("AxZ");
        QTest::newRow("2,000 bytes") << QByteArray(2000, 'Z') << QByteArray(1440, 'Z');
    }

    void dayIndexFile()
    {
        QFETCH(QByteArray, existing);
        QFETCH(QByteArray, startsWith);
        const QString folder = m_dir.filePath(QString("idx-%1/").arg(QTest::currentDataTag()));
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        const QString file = folder + "record.idx";
        if (existing != "-") {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(existing);
        }
        QByteArray index = loadRecordIndex(folder);
        QCOMPARE(index.size(), 1440);
        QVERIFY(index.startsWith(startsWith));
        QCOMPARE(index.mid(startsWith.size()), QByteArray(1440 - startsWith.size(), 'C'));
        index[605] = 'A';
        QVERIFY(writeRecordIndex(folder, index));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray written = f.readAll();
        QCOMPARE(written.left(1440), index);
        if (existing.size() > 1440)
            QCOMPARE(written.mid(1440), existing.mid(1440));   // the last 560 bytes stay
        else
            QCOMPARE(written.size(), 1440);
        QCOMPARE(minuteOfDay(QDateTime(QDate(2025, 1, 1), QTime(10, 5, 30))), 605);
        QCOMPARE(minuteOfDay(QDateTime()), 0);
    }

    // The oldest day folder goes, and only a real yyyyMMdd folder below the device folder:
    // a file, other folders and a link to elsewhere stay, with what the link points at;
    // a device or record folder that is itself a link leads nowhere.
    void oldestDayFolderRemoval()
    {
        const QString store = m_dir.filePath("rm");
        const QString dev = store + "/record/cam/";
        const QString outside = m_dir.filePath("rm-outside/");
        QVERIFY(QDir().mkpath(outside + "20000101"));
        QFile(outside + "keep.mp4").open(QIODevice::WriteOnly);
        const auto makeDir = [&](const QString &name, int ageDays) {
            QDir().mkpath(dev + name);
            QFile f(dev + name + "/a.mp4");
            f.open(QIODevice::WriteOnly);
            f.close();
            const time_t t = time(nullptr) - time_t(ageDays) * 86400;
            const struct utimbuf times{t, t};
            QCOMPARE(utime(QFile::encodeName(dev + name).constData(), &times), 0);
        };
        makeDir("notes", 40);
        makeDir("20240102", 10);
        makeDir("20240101", 20);
        makeDir("99999999", 30);   // eight digits, not a date
        QFile beside(dev + "20230101");
        QVERIFY(beside.open(QIODevice::WriteOnly));
        beside.close();
        QVERIFY(QFile::link(outside, dev + "20200101"));
        QVERIFY(QFile::link(outside, store + "/record/linked"));

        QString removed;
        QCOMPARE(removeOldestDayFolder(store, "cam", &removed), 1);
        QCOMPARE(removed, QFileInfo(dev + "20240101").absoluteFilePath());
        QVERIFY(!QFileInfo::exists(dev + "20240101"));
        for (const char *stays : {"notes", "20240102", "99999999", "20230101", "20200101"})
            QVERIFY2(QFileInfo(dev + stays).exists() || QFileInfo(dev + stays).isSymLink(), stays);
        QCOMPARE(removeOldestDayFolder(store, "cam", &removed), 1);   // then 20240102
        QCOMPARE(removeOldestDayFolder(store, "cam", &removed), 0);
        QCOMPARE(removeOldestDayFolder(store, "linked", &removed), 0);
        QCOMPARE(removeOldestDayFolder(store, "..", &removed), 0);
        QVERIFY(QFileInfo::exists(outside + "keep.mp4") && QFileInfo::exists(outside + "20000101"));
        QCOMPARE(removeOldestDayFolder(m_dir.filePath("none"), "cam", &removed), 0);
    }

    // The tee with synthetic frames, step by step: the queue's limit, the drop until the
    // next key frame, audio only with a free buffer, the buffers kept, and a writer that
    // finds more than the limit writes everything.
    void teeAndQueue()
    {
        DKV_DEV_INFO dev;
        copyText(dev.szDevKey, "tee");
        RecordScheduleManager *e = m_engine.get();
        const QByteArray payload(1000, 'v');
        double t = 0;
        const auto video = [&](bool key) {
            const DKV_FRAME_HEADER h = frameHeader(key, t += 40);
            e->inputStreamData(&dev, 0, payload.constData(), payload.size(), &h);
        };
        const auto audio = [&] {
            const DKV_FRAME_HEADER h = frameHeader(false, t);
            e->inputStreamData(&dev, 1, payload.constData(), 160, &h);
        };
        const auto fill = [&](int count) {
            video(true);
            for (int i = 1; i < count; ++i)
                video(false);
        };
        int written = 0;
        int keyFree = 0, otherFree = 0;

        video(true);
        QCOMPARE(e->queuedFrames(&dev), -1);   // no queue: nothing is kept
        QVERIFY(e->openFrameQueue(&dev, 0));
        QVERIFY(!e->openFrameQueue(&dev, 0));

        struct Step {
            const char *what;
            std::function<void()> act;
            int queued;
            int lost;
        };
        const QList<Step> steps = {
            {"76 frames queued", [&] { fill(76); }, 76, 0},
            {"a key frame beyond the limit is dropped", [&] { video(true); }, 76, 1},
            {"after a drop audio is dropped", [&] { audio(); }, 76, 1},
            {"after a drop other video is dropped", [&] { video(false); }, 76, 1},
            {"a writer finding 76 writes them all", [&] { written = e->drainFrameQueue(&dev); }, 0, 2},
            {"buffers kept: 4 key, 26 other at most", [&] { e->freeBuffers(&dev, &keyFree, &otherFree); }, 0, 2},
            {"still only a key frame is taken", [&] { video(false); audio(); }, 0, 2},
            {"the key frame is taken and resets the count", [&] { video(true); }, 1, 0},
            {"the tee keeps going", [&] { video(false); audio(); }, 3, 0},
            // while the writer holds a batch the tee fills the queue again; the buffers it
            // then returns let audio in beyond the limit, once they are used up it is lost
            {"refill while the writer writes",
             [&] { e->drainFrameQueue(&dev, [&] { fill(76); }); }, 76, 0},
            {"audio beyond the limit with a free buffer", [&] { audio(); }, 77, 0},
            {"audio beyond the limit without one",
             [&] {
                 for (int i = 0; i < 40; ++i)
                     audio();
             },
             78, 1},
        };
        for (const Step &s : steps) {
            s.act();
            QVERIFY2(e->queuedFrames(&dev) == s.queued,
                     qPrintable(QStringLiteral("%1: queued %2").arg(s.what).arg(e->queuedFrames(&dev))));
            QVERIFY2(e->lostFrames(&dev) == s.lost,
                     qPrintable(QStringLiteral("%1: lost %2").arg(s.what).arg(e->lostFrames(&dev))));
        }
        QCOMPARE(written, 76);
        QCOMPARE(keyFree, 1);      // the one key buffer, and 26 of the 75 others
        QCOMPARE(otherFree, 26);
        QCOMPARE(e->drainFrameQueue(&dev), 78);
        for (int i = 0; i < 6; ++i)
            video(true);
        QCOMPARE(e->drainFrameQueue(&dev), 6);
        e->freeBuffers(&dev, &keyFree, &otherFree);
        QCOMPARE(keyFree, 4);
        QCOMPARE(otherFree, 26);
        e->removeDevice(&dev);
        QCOMPARE(e->queuedFrames(&dev), -1);
        video(true);   // a removed queue takes nothing
        QCOMPARE(e->queuedFrames(&dev), -1);
    }
};

VANTORA_TEST_MAIN_CORE(TestRecordScheme)
#include "tst_record_scheme.moc"
