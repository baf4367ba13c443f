// The local configuration store: first-run defaults, migrations of the stored record,
// item access, path limits, factory mode and the ini accessors.

#include "local_config.h"
#include "stavel.h"
#include "test_support.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <cstring>
#include <memory>

using vantora::test::TempProgramDir;

namespace {

const char kFirstRun[] = "--first-run";

TSystemConfig storedRecord(bool *found = nullptr)
{
    TSystemConfig record;
    std::memset(&record, 0, sizeof record);
    const int rc = cms_db_getSystemConfig("admin", &record);
    if (found)
        *found = rc == 0;
    return record;
}

std::string defaultConfigText()
{
    std::string text;
    cms_db_loadJsonData("DefaultConfig", text);
    return text;
}

QJsonObject defaultConfig()
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(defaultConfigText())).object();
}

// A record as a previous run might have stored it: defaults, reserved bytes set.
TSystemConfig previousRecord()
{
    TSystemConfig r;
    std::memset(&r, 0, sizeof r);
    r.timeSyncEnabled = 1;
    r.timeSyncValues = 0x3C00A;
    r.spareValue = 10;
    r.language = 1;
    r.videoOutput = 2;
    r.multiThreadDecode = 1;
    r.hangupState = 1;
    std::memset(r.reserved0, 0x11, sizeof r.reserved0);
    std::memset(r.reserved1, 0x22, sizeof r.reserved1);
    std::memset(r.reserved2, 0x33, sizeof r.reserved2);
    std::memset(r.reserved3, 0x44, sizeof r.reserved3);
    std::memset(r.reserved4, 0x55, sizeof r.reserved4);
    return r;
}

void seed(const QString &dir, const TSystemConfig &record, const char *defaultConfigJson)
{
    cms_db_init((dir + "/Vantora.db").toUtf8().constData(), 1);
    cms_db_saveSystemConfig("admin", &record);
    if (defaultConfigJson)
        cms_db_saveJsonData("DefaultConfig", defaultConfigJson);
}

const char kAllMarkers[] = "{\"OPEN_ONVIF\":false,\"DevNameSyn_OSD\":false,\"SetSynTime\":true}";

// The first of two runs: changes items and saves, then leaves the stored bytes in a file.
int firstRun(const char *dir)
{
    if (initLocalConfig(dir) != 0)
        return 2;
    TStoragePaths paths {};
    std::strcpy(paths.manualRecordPath, "/srv/video");
    std::strcpy(paths.snapshotPath, "/srv/pic");
    paths.pathsReserved = 1;
    TPlaySettings play {};
    getLocalConfig(CFG_ITEM_PLAY, &play);
    play.videoOutput = 0;
    play.playMode = 2;
    play.hangupReminder = 1;
    play.synchronousReplay = 1;
    play.openOnvif = 1;
    const TLiveViewState live { 1, 0, 1 };
    TLoginSettings login { 1, 1, "operator", 0x10 };
    if (setLocalConfigNoSave(CFG_ITEM_PATHS, &paths) != 0 || setLocalConfig(CFG_ITEM_PLAY, &play) != 0
        || setLocalConfigNoSave(CFG_ITEM_LIVE_VIEW, &live) != 0
        || setLocalConfig(CFG_ITEM_LOGIN, &login) != 0)
        return 3;
    const TSystemConfig record = storedRecord();
    QFile out(QString(dir) + "/record.bin");
    if (!out.open(QIODevice::WriteOnly))
        return 4;
    out.write(reinterpret_cast<const char *>(&record), sizeof record);
    return 0;
}

} // namespace

class TestLocalConfig : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TempProgramDir> m_dir;
    LocalConfig *config() { return LocalConfig::instance(); }
    std::string dir() const { return m_dir->path().toStdString(); }
    void writeIni(const QByteArray &text) { m_dir->writeFile("vantora.ini", text); }

private slots:
    void init()
    {
        m_dir = std::make_unique<TempProgramDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(config());
        config()->reset();
    }

    void cleanup()
    {
        cms_db_close();
        m_dir.reset();
    }

    // A first start writes nothing until it has its user: then the record, its markers
    // and the caller's rows are kept together, or none of them.
    void firstRunStoresDefaultsOnce()
    {
        writeIni("[DEFAULT_CONFIG]\nDevNameSyn_OSD=1\n");
        QVERIFY(initLocalConfig(dir()) != 0);
        QVERIFY(!isLocalConfigStored());
        QVERIFY(config()->isFirstStartPending());
        bool found = true;
        storedRecord(&found);
        QVERIFY(!found);
        QVERIFY(defaultConfigText().empty());

        // the caller's part fails: nothing is kept and the first start stays pending
        QCOMPARE(config()->saveFirstStart([] {
            cms_db_saveJsonData("FirstStartRows", "{}");
            return 5;
        }), 5);
        storedRecord(&found);
        QVERIFY(!found);
        std::string rows;
        QVERIFY(cms_db_loadJsonData("FirstStartRows", rows) != 0);
        QVERIFY(config()->isFirstStartPending());

        QCOMPARE(config()->saveFirstStart([] { return int(cms_db_saveJsonData("FirstStartRows", "{}")); }), 0);
        QVERIFY(!config()->isFirstStartPending());
        QVERIFY(!isLocalConfigStored());   // found at start-up, not now
        QCOMPARE(cms_db_loadJsonData("FirstStartRows", rows), 0L);
        const TSystemConfig r = storedRecord(&found);
        QVERIFY(found);
        QCOMPARE(r.videoOutput, 2);
        QCOMPARE(r.multiThreadDecode, 1);
        QCOMPARE(r.spareValue, 10);
        QCOMPARE(r.timeSyncEnabled, 1);
        QCOMPARE(r.timeSyncValues, 0x3C00A);
        QCOMPARE(r.hangupState, 1);
        QCOMPARE(r.devNameSynOsd, 1);
        QCOMPARE(r.language, systemLanguageType());
        // written after init completed the paths, as the first login's save always was
        QCOMPARE(QString(r.manualRecordPath), m_dir->path() + "/video");
        const QJsonObject dc = defaultConfig();
        QCOMPARE(dc.value("OPEN_ONVIF"), QJsonValue(false));
        QCOMPARE(dc.value("DevNameSyn_OSD"), QJsonValue(true));

        TStoragePaths paths;
        QCOMPARE(getLocalConfig(CFG_ITEM_PATHS, &paths), 0);
        QCOMPARE(QString(paths.manualRecordPath), m_dir->path() + "/video");
        QCOMPARE(QString(paths.snapshotPath), m_dir->path() + "/picture");
        QCOMPARE(QString(paths.backupPath), m_dir->path() + "/record");
        TTimeSyncSettings sync;
        QCOMPARE(getLocalConfig(CFG_ITEM_TIME_SYNC, &sync), 0);
        QCOMPARE(int(sync.enabled), 1);
        QCOMPARE(sync.syncInterval, 60);
        QCOMPARE(sync.maxTimeError, 10);
        QVERIFY(!config()->isHangupReminderEnabled());
        QVERIFY(config()->isDevNameSynOsdEnabled());

        // The next start finds the record and has nothing left to migrate.
        config()->reset();
        const long long commits = cms_db_commitCount();
        QCOMPARE(initLocalConfig(dir()), 0);
        QVERIFY(isLocalConfigStored());
        QVERIFY(!config()->isFirstStartPending());
        QCOMPARE(cms_db_commitCount(), commits);
        QVERIFY(config()->isDevNameSynOsdEnabled());
    }

    // The record a first start stores holds the language that start shows: the ini's
    // choice, else the system's; the next start reads it back.
    void firstRecordHoldsTheIniLanguage_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<int>("expected");   // -1: the system's
        QTest::newRow("absent") << QByteArray() << -1;
        QTest::newRow("out of range") << QByteArray("[UI_CONFIG]\nLanguageType=7\n") << -1;
        QTest::newRow("English") << QByteArray("[UI_CONFIG]\nLanguageType=1\n") << 1;
        QTest::newRow("Russian") << QByteArray("[UI_CONFIG]\nLanguageType=3\n") << 3;
        QTest::newRow("factory, English") << QByteArray("[UI_CONFIG]\nFacMode=1\nLanguageType=1\n") << 1;
    }

    void firstRecordHoldsTheIniLanguage()
    {
        QFETCH(QByteArray, ini);
        QFETCH(int, expected);
        const int language = expected < 0 ? systemLanguageType() : expected;
        if (!ini.isEmpty())
            writeIni(ini);
        initLocalConfig(dir());
        QCOMPARE(config()->saveFirstStart({}), 0);   // as the first login dialog does
        QCOMPARE(storedRecord().language, language);
        config()->reset();
        QCOMPARE(initLocalConfig(dir()), 0);
        int value = -1;
        QCOMPARE(getLocalConfig(CFG_ITEM_LANGUAGE, &value), 0);
        QCOMPARE(value, language);
    }

    void timeSyncMigrations_data()
    {
        QTest::addColumn<int>("enabled");
        QTest::addColumn<int>("values");
        QTest::addColumn<bool>("marker");
        QTest::addColumn<int>("cacheEnabled");
        QTest::addColumn<int>("cacheInterval");
        QTest::addColumn<int>("cacheError");
        QTest::addColumn<int>("storedEnabled");
        QTest::addColumn<int>("storedValues");
        const int v30x5 = (30 << 12) | 5;
        QTest::newRow("off 0/0: on in memory only") << 0 << 0 << false << 1 << 60 << 10 << 0 << 0;
        QTest::newRow("off 0/0 with marker") << 0 << 0 << true << 1 << 60 << 10 << 0 << 0;
        QTest::newRow("off, no marker: migrated and saved") << 0 << v30x5 << false << 1 << 60 << 10 << 1 << 0x3C00A;
        QTest::newRow("off with marker: stays off") << 0 << v30x5 << true << 0 << 30 << 5 << 0 << v30x5;
        QTest::newRow("on") << 1 << ((120 << 12) | 20) << false << 1 << 120 << 20 << 1 << ((120 << 12) | 20);
    }

    void timeSyncMigrations()
    {
        QFETCH(int, enabled);
        QFETCH(int, values);
        QFETCH(bool, marker);
        TSystemConfig r = previousRecord();
        r.timeSyncEnabled = enabled;
        r.timeSyncValues = values;
        seed(m_dir->path(), r,
             marker ? "{\"OPEN_ONVIF\":false,\"DevNameSyn_OSD\":false,\"SetSynTime\":false}"
                    : "{\"OPEN_ONVIF\":false,\"DevNameSyn_OSD\":false}");
        QCOMPARE(initLocalConfig(dir()), 0);

        TTimeSyncSettings sync;
        QCOMPARE(getLocalConfig(CFG_ITEM_TIME_SYNC, &sync), 0);
        QTEST(int(sync.enabled), "cacheEnabled");
        QTEST(sync.syncInterval, "cacheInterval");
        QTEST(sync.maxTimeError, "cacheError");
        const TSystemConfig stored = storedRecord();
        QTEST(stored.timeSyncEnabled, "storedEnabled");
        QTEST(stored.timeSyncValues, "storedValues");
        const QJsonObject dc = defaultConfig();
        if (!marker && enabled == 0 && values != 0)
            QCOMPARE(dc.value("SetSynTime"), QJsonValue(true));
        if (!marker && (enabled != 0 || values == 0))
            QVERIFY(!dc.contains("SetSynTime"));
    }

    void storedPlayFlagsSurviveMigration()
    {
        TSystemConfig r = previousRecord();
        r.hangupState = 0;             // never set: reminder on
        r.synchronousReplay = 1;
        r.devNameSynOsd = 1;
        r.pathsReserved = 2;           // picture format
        r.playMode = 1;
        // An older run: OPEN_ONVIF already stored, DevNameSyn_OSD not yet.
        seed(m_dir->path(), r, "{\"OPEN_ONVIF\":true}");
        writeIni("[DEFAULT_CONFIG]\nDevNameSyn_OSD=0\n");
        QCOMPARE(initLocalConfig(dir()), 0);

        QVERIFY(config()->isHangupReminderEnabled());
        QVERIFY(config()->isSynchronousReplayEnabled());
        QVERIFY(config()->getOpenOnvif());
        QVERIFY(!config()->isDevNameSynOsdEnabled());   // seeded from the ini by the migration
        const TSystemConfig stored = storedRecord();
        QCOMPARE(stored.synchronousReplay, 1);
        QCOMPARE(stored.playMode, 1);
        QCOMPARE(stored.hangupState, 2);   // rewritten by the migration's save: reminder on
        QCOMPARE(defaultConfig().value("OPEN_ONVIF"), QJsonValue(true));
        QCOMPARE(defaultConfig().value("DevNameSyn_OSD"), QJsonValue(false));
        TStoragePaths paths;
        QCOMPARE(getLocalConfig(CFG_ITEM_PATHS, &paths), 0);
        QCOMPARE(paths.pathsReserved, 2);

        TPlaySettings play;
        QCOMPARE(getLocalConfig(CFG_ITEM_PLAY, &play), 0);
        play.hangupReminder = 0;
        QCOMPARE(setLocalConfig(CFG_ITEM_PLAY, &play), 0);
        QCOMPARE(storedRecord().hangupState, 1);
        QVERIFY(!config()->isHangupReminderEnabled());
    }

    void defaultConfigThatIsNotAnObjectIsLeftAlone()
    {
        seed(m_dir->path(), previousRecord(), "[1,2]");
        QCOMPARE(initLocalConfig(dir()), 0);
        QCOMPARE(defaultConfigText(), std::string("[1,2]"));
        QJsonValue v;
        QVERIFY(!config()->loadDefaultConfigValue("OPEN_ONVIF", v));
        QVERIFY(!config()->getOpenOnvif());
    }

    void refusedItemsAndPointers()
    {
        seed(m_dir->path(), previousRecord(), kAllMarkers);
        QCOMPARE(initLocalConfig(dir()), 0);
        const TSystemConfig before = storedRecord();
        int value = 1;
        for (int item = CFG_ITEM_HWACCEL; item <= CFG_ITEM_NETWORK_ADAPTION; ++item) {
            int old = -5;
            QCOMPARE(getLocalConfig(item, &old), 0);
            QCOMPARE(setLocalConfig(item, &value), -1);
            int now = -6;
            QCOMPARE(getLocalConfig(item, &now), 0);
            QCOMPARE(now, old);
        }
        for (int item : { 0, 17, -1 }) {
            QCOMPARE(setLocalConfig(item, &value), -1);
            QCOMPARE(getLocalConfig(item, &value), -1);
        }
        QCOMPARE(setLocalConfig(CFG_ITEM_ALL, nullptr), -1);
        QCOMPARE(getLocalConfig(CFG_ITEM_ALL, nullptr), -1);
        QCOMPARE(config()->setPlaySettings(nullptr, true), -1);
        { const TSystemConfig now = storedRecord(); QCOMPARE(std::memcmp(&before, &now, sizeof before), 0); }

        // Without save: the item changes in memory only.
        TPlaySettings play;
        QCOMPARE(getLocalConfig(CFG_ITEM_PLAY, &play), 0);
        play.playMode = 2;
        play.hwaccelMode = 1;
        QCOMPARE(setLocalConfigNoSave(CFG_ITEM_PLAY, &play), 0);
        { const TSystemConfig now = storedRecord(); QCOMPARE(std::memcmp(&before, &now, sizeof before), 0); }
        QCOMPARE(getLocalConfig(CFG_ITEM_PLAY_MODE, &value), 0);
        QCOMPARE(value, 2);
        QCOMPARE(getLocalConfig(CFG_ITEM_HWACCEL, &value), 0);
        QCOMPARE(value, 1);
        // The next saving set writes the whole record, the pending change included.
        QCOMPARE(config()->setBootAutomatic(1, true), 0);
        QCOMPARE(storedRecord().playMode, 2);
        QCOMPARE(storedRecord().bootAutomatic, 1);
    }

    void itemsMapToRecordWords()
    {
        seed(m_dir->path(), previousRecord(), kAllMarkers);
        QCOMPARE(initLocalConfig(dir()), 0);
        const TLiveViewState live { 1, 1, 0 };
        QCOMPARE(setLocalConfig(CFG_ITEM_LIVE_VIEW, &live), 0);
        const TLoginSettings login { 1, 0, "someone", 0x10 };
        QCOMPARE(setLocalConfig(CFG_ITEM_LOGIN, &login), 0);
        const int russian = LANGUAGE_RUSSIAN;
        QCOMPARE(setLocalConfig(CFG_ITEM_LANGUAGE, &russian), 0);
        const TSystemConfig r = storedRecord();
        const auto *bytes = reinterpret_cast<const char *>(&r);
        auto word = [bytes](int offset) {
            int32_t v;
            std::memcpy(&v, bytes + offset, 4);
            return v;
        };
        QCOMPARE(word(8), 1);
        QCOMPARE(word(972), 1);
        QCOMPARE(word(976), 0);
        QCOMPARE(word(0), 1);
        QCOMPARE(word(4), 0);
        QCOMPARE(QByteArray(bytes + 940), QByteArray("someone"));
        QCOMPARE(word(1300), 0x10);
        QCOMPARE(word(984), LANGUAGE_RUSSIAN);
        int value = 0;
        QCOMPARE(getLocalConfig(CFG_ITEM_LANGUAGE, &value), 0);
        QCOMPARE(value, LANGUAGE_RUSSIAN);

        // A name longer than 31 characters is cut, as items 13 and 16 store it.
        const QByteArray longName(40, 'n');
        char name[41] = {};
        std::memcpy(name, longName.constData(), 40);
        QCOMPARE(setLocalConfig(CFG_ITEM_LAST_LOGIN_USER, name), 0);
        char back[32];
        QCOMPARE(getLocalConfig(CFG_ITEM_LAST_LOGIN_USER, back), 0);
        QCOMPARE(QByteArray(back), QByteArray(31, 'n'));
        TLoginSettings got;
        QCOMPARE(getLocalConfig(CFG_ITEM_LOGIN, &got), 0);
        QCOMPARE(QByteArray(got.lastLoginUser), QByteArray(31, 'n'));
        QCOMPARE(got.modeWord, 0x10);
    }

    void pathsAreCutAndCompleted()
    {
        seed(m_dir->path(), previousRecord(), kAllMarkers);
        QCOMPARE(initLocalConfig(dir()), 0);
        TStoragePaths paths;
        std::memset(&paths, 'a', sizeof paths.manualRecordPath);   // 300 bytes, no terminator
        std::memset(paths.snapshotPath, 0, sizeof paths.snapshotPath);
        std::strcpy(paths.backupPath, "/media/backup");
        paths.pathsReserved = 1;
        QCOMPARE(setLocalConfig(CFG_ITEM_PATHS, &paths), 0);
        const TSystemConfig r = storedRecord();
        QCOMPARE(QByteArray(r.manualRecordPath), QByteArray(299, 'a'));
        QCOMPARE(QString(r.snapshotPath), m_dir->path() + "/picture");
        QCOMPARE(QByteArray(r.backupPath), QByteArray("/media/backup"));
        QCOMPARE(r.pathsReserved, 1);
        TStoragePaths back;
        QCOMPARE(getLocalConfig(CFG_ITEM_PATHS, &back), 0);
        QCOMPARE(QString(back.snapshotPath), m_dir->path() + "/picture");

        // Item 1 takes the paths the same way and packs the time sync words.
        TLocalSettings all;
        QCOMPARE(getLocalConfig(CFG_ITEM_ALL, &all), 0);
        std::memset(all.paths.manualRecordPath, 0, sizeof all.paths.manualRecordPath);
        all.timeSync.enabled = 0;
        all.timeSync.syncInterval = 300;
        all.timeSync.maxTimeError = 0x1005;   // only 12 bits are kept
        all.play.spareValue = 11;
        QCOMPARE(setLocalConfig(CFG_ITEM_ALL, &all), 0);
        const TSystemConfig r2 = storedRecord();
        QCOMPARE(QString(r2.manualRecordPath), m_dir->path() + "/video");
        QCOMPARE(r2.timeSyncEnabled, 0);
        QCOMPARE(r2.timeSyncValues, (300 << 12) | 5);
        QCOMPARE(r2.spareValue, 11);
    }

    void factoryMode_data()
    {
        QTest::addColumn<bool>("firstRun");
        QTest::newRow("first run") << true;
        QTest::newRow("stored record") << false;
    }

    void factoryMode()
    {
        QFETCH(bool, firstRun);
        writeIni("[UI_CONFIG]\nFacMode=1\n");
        TSystemConfig r = previousRecord();
        r.bootAutomatic = 1;
        r.modeWord = 0x10;
        r.videoOutput = 1;
        if (!firstRun)
            seed(m_dir->path(), r, kAllMarkers);
        QCOMPARE(initLocalConfig(dir()), 0);
        QVERIFY(isLocalConfigStored());
        const TSystemConfig stored = storedRecord();
        QCOMPARE(stored.modeWord & 0xF, 0xF);
        int mode = 0;
        QCOMPARE(getLocalConfig(CFG_ITEM_MODE_WORD, &mode), 0);
        QCOMPARE(mode & 0xF, 0xF);
        if (firstRun) {
            QCOMPARE(stored.videoOutput, 2);
            QCOMPARE(stored.bootAutomatic, 0);
        } else {
            QCOMPARE(stored.modeWord, 0x1F);
            QCOMPARE(stored.videoOutput, 1);
            QCOMPARE(stored.bootAutomatic, 1);
            QCOMPARE(std::memcmp(stored.reserved3, r.reserved3, sizeof r.reserved3), 0);
        }
    }

    void languageType_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<int>("expected");
        QTest::newRow("absent") << QByteArray() << -1;
        QTest::newRow("7") << QByteArray("[UI_CONFIG]\nLanguageType=7\n") << -1;
        QTest::newRow("-1") << QByteArray("[UI_CONFIG]\nLanguageType=-1\n") << -1;
        QTest::newRow("Russian") << QByteArray("[UI_CONFIG]\nLanguageType=3\n") << 3;
        QTest::newRow("Chinese") << QByteArray("[UI_CONFIG]\nLanguageType=0\n") << 0;
    }

    void languageType()
    {
        QFETCH(QByteArray, ini);
        QFETCH(int, expected);
        QCOMPARE(initLocalConfig(dir()) == 0, false);
        if (!ini.isEmpty())
            writeIni(ini);   // written after init: the ini is read fresh on each access
        QCOMPARE(config()->getLanguageType(), expected < 0 ? systemLanguageType() : expected);
    }

    void iniAccessors()
    {
        QCOMPARE(initLocalConfig(dir()) == 0, false);
        QCOMPARE(config()->getDefaultGroupName(), QObject::tr("Default"));
        writeIni("[UI_CONFIG]\nDefaultGroupName=\xe9\xbb\x98\xe8\xae\xa4\xe5\x88\x86\xe7\xbb\x84\n"
                 "TestMode=2\nLogLevel=5\nAppTitle=Site A\n[DEFAULT_CONFIG]\nCrossRoute=1\n");
        QCOMPARE(config()->getDefaultGroupName(), QString::fromUtf8("\xe9\xbb\x98\xe8\xae\xa4\xe5\x88\x86\xe7\xbb\x84"));
        QCOMPARE(config()->getTestMode(), 2);
        QCOMPARE(config()->getLogLevel(), 5);
        QCOMPARE(config()->getAppTitle(), QString("Site A"));
        QCOMPARE(config()->getCrossRoute(), 1);
        QVERIFY(!config()->getInstallFlag());
        config()->setInstallFlag(true);
        config()->setIgnoreVersion(1013);
        QVERIFY(config()->getInstallFlag());
        QCOMPARE(config()->getIgnoreVersion(), 1013);
        QCOMPARE(config()->getTestMode(), 2);   // writes keep the other keys
        QCOMPARE(LocalConfig::instance()->iniValue("UI_CONFIG/Missing", 42).toInt(), 42);
        QCOMPARE(LocalConfig::instance()->init(std::string()), -1);
        QCOMPARE(QString::fromStdString(config()->rootDir()), m_dir->path());
    }

    void recordReadBackByNextRun()
    {
        TSystemConfig r = previousRecord();
        seed(m_dir->path(), r, kAllMarkers);
        cms_db_close();
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), { kFirstRun, m_dir->path() });
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitCode(), 0);
        QFile dump(m_dir->filePath("record.bin"));
        QVERIFY(dump.open(QIODevice::ReadOnly));
        const QByteArray first = dump.readAll();
        QCOMPARE(first.size(), 1344);

        QCOMPARE(initLocalConfig(dir()), 0);
        const TSystemConfig stored = storedRecord();
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(&stored), sizeof stored), first);
        // Reserved bytes of the earlier record were carried through untouched.
        QCOMPARE(std::memcmp(stored.reserved0, r.reserved0, 4), 0);
        QCOMPARE(std::memcmp(stored.reserved1, r.reserved1, 8), 0);
        QCOMPARE(std::memcmp(stored.reserved2, r.reserved2, 4), 0);
        QCOMPARE(std::memcmp(stored.reserved3, r.reserved3, 312), 0);
        QCOMPARE(std::memcmp(stored.reserved4, r.reserved4, 4), 0);

        TPlaySettings play;
        QCOMPARE(getLocalConfig(CFG_ITEM_PLAY, &play), 0);
        QCOMPARE(play.videoOutput, 0);
        QCOMPARE(play.playMode, 2);
        QVERIFY(config()->isHangupReminderEnabled());
        QVERIFY(config()->isSynchronousReplayEnabled());
        QVERIFY(config()->getOpenOnvif());
        TStoragePaths paths;
        QCOMPARE(getLocalConfig(CFG_ITEM_PATHS, &paths), 0);
        QCOMPARE(QByteArray(paths.manualRecordPath), QByteArray("/srv/video"));
        QCOMPARE(QByteArray(paths.snapshotPath), QByteArray("/srv/pic"));
        QCOMPARE(QString(paths.backupPath), m_dir->path() + "/record");
        QCOMPARE(paths.pathsReserved, 1);
        TLiveViewState live;
        QCOMPARE(getLocalConfig(CFG_ITEM_LIVE_VIEW, &live), 0);
        QCOMPARE(live.fullScreen, 1);
        QCOMPARE(live.displayMode, 1);
        TLoginSettings login;
        QCOMPARE(getLocalConfig(CFG_ITEM_LOGIN, &login), 0);
        QCOMPARE(QByteArray(login.lastLoginUser), QByteArray("operator"));
    }
};

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], kFirstRun) == 0) {
        QCoreApplication app(argc, argv);
        return firstRun(argv[2]);
    }
    vantora::test::prepareTestEnvironment();
    QCoreApplication app(argc, argv);
    TestLocalConfig tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_local_config.moc"
