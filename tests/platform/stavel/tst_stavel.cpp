// The local database layer: records come back byte for byte, secrets never reach the
// file in clear, a broken file is kept aside, and concurrent callers lose nothing.

#include "stavel.h"
#include "stavel_layouts.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <vector>

using vantora::test::TempProgramDir;

// The callers own the record types; here they are the layer's mirrors.
struct TDbDevInfo : StavelDevRow {};
struct TDevGroupInfo : StavelGroupRow {};
struct TNvrChannelName : StavelChannelNameRow {};
struct TDbUserInfo : StavelUserRow {};
struct RecordScheme : StavelSchemeRow {};
static_assert(sizeof(TDbDevInfo) == CMS_DB_DEV_INFO_SIZE, "device row");
static_assert(sizeof(RecordScheme) == CMS_DB_RECORD_SCHEME_SIZE, "recording strategy");


namespace {

template <typename T> T randomRecord(quint32 seed)
{
    T record;
    QRandomGenerator gen(seed);
    auto *bytes = reinterpret_cast<quint32 *>(&record);
    static_assert(sizeof(T) % 4 == 0, "whole words");
    for (size_t i = 0; i < sizeof(T) / 4; ++i)
        bytes[i] = gen.generate();
    return record;
}

TDbDevInfo device(const char *id, const char *devId, const char *name, const char *password)
{
    TDbDevInfo row;
    std::memset(&row, 0, sizeof row);
    std::strncpy(row.szId, id, sizeof row.szId - 1);
    std::strncpy(row.szDevId, devId, sizeof row.szDevId - 1);
    std::strncpy(row.szName, name, sizeof row.szName - 1);
    std::strncpy(row.szUser, "admin", sizeof row.szUser - 1);
    std::strncpy(row.szPassword, password, sizeof row.szPassword - 1);
    row.iCmdPort = 8091;
    row.iPort = 554;
    return row;
}

std::vector<TDbDevInfo> loadDevices(const char *owner, int *result = nullptr)
{
    std::vector<TDbDevInfo> rows(1024);
    int count = int(rows.size());
    const int rc = cms_db_getDevices(owner, rows.data(), &count, 0);
    if (result)
        *result = rc;
    rows.resize(rc == 0 ? size_t(count) : 0);
    return rows;
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const char kChildWrite[] = "--write-for-restart";

// The first run of the restart test: stores one record of each kind and exits.
int childWrite(const char *dir)
{
    if (cms_db_init((std::string(dir) + "/Vantora.db").c_str(), 1) != 0)
        return 2;
    const auto config = randomRecord<std::array<char, CMS_DB_SYSTEM_CONFIG_SIZE>>(7);
    const TDbDevInfo row = device("192.168.1.20", "DV_1", "Hall", "pw-restart");
    RecordScheme scheme = randomRecord<RecordScheme>(9);
    std::strcpy(scheme.schName, "Night");
    if (cms_db_saveSystemConfig("admin", config.data()) != 0
        || cms_db_saveDevices("alice", &row, 1, 0) != 0
        || cms_db_saveRecordScheme("alice", &scheme, 1) != 0
        || cms_db_saveJsonData("PatrolScheme", "{\"Description\": \"PatrolScheme\"}") != 0)
        return 3;
    return 0;   // no close: the next run must cope with what an exit leaves
}

} // namespace

class TestStavel : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TempProgramDir> m_dir;
    std::string dbPath() const { return m_dir->filePath("Vantora.db").toStdString(); }

private slots:
    void init()
    {
        m_dir = std::make_unique<TempProgramDir>();
        QVERIFY(m_dir->isValid());
        QCOMPARE(cms_db_init(dbPath().c_str(), 1), 0);
    }

    void cleanup()
    {
        cms_db_close();
        m_dir.reset();
    }

    void callsBeforeOpenFail()
    {
        cms_db_close();
        char block[CMS_DB_SYSTEM_CONFIG_SIZE] = {};
        QCOMPARE(cms_db_getSystemConfig("admin", block), int(CMS_DB_NOT_OPEN));
        std::string json = "x";
        QVERIFY(cms_db_loadJsonData("DefaultConfig", json) != 0);
        QVERIFY(json.empty());
        QCOMPARE(cms_db_saveViotClientId("abc"), int(CMS_DB_NOT_OPEN));
    }

    void pathSpellingsNameOneFile()
    {
        const QString dir = m_dir->path();
        const std::string expected = QFileInfo(m_dir->filePath("Vantora.db")).canonicalFilePath().toStdString();
        for (const QString &given : { dir + "\\vantora.db", dir + "/VANTORA.DB", dir, dir + "/" }) {
            QCOMPARE(cms_db_init(given.toUtf8().constData(), 0), 0);
            QCOMPARE(cms_db_path(), expected);
        }
        QVERIFY(!QFile::exists(m_dir->filePath("vantora.db")));
    }

    void systemConfigAndJsonRoundTrip()
    {
        const auto block = randomRecord<std::array<char, CMS_DB_SYSTEM_CONFIG_SIZE>>(1);
        std::array<char, CMS_DB_SYSTEM_CONFIG_SIZE> back {};
        QCOMPARE(cms_db_getSystemConfig("admin", back.data()), int(CMS_DB_NOT_FOUND));
        QVERIFY(std::all_of(back.begin(), back.end(), [](char c) { return c == 0; }));
        QCOMPARE(cms_db_saveSystemConfig("admin", block.data()), 0);
        QCOMPARE(cms_db_getSystemConfig("admin", back.data()), 0);
        QCOMPARE(back, block);

        std::string json;
        QVERIFY(cms_db_loadJsonData("BatchOP_DownloadConfigPath", json) != 0);
        QCOMPARE(cms_db_saveJsonData("BatchOP_DownloadConfigPath", "{\"data\":[\"/a\"],\"default\":0}"), 0L);
        QCOMPARE(cms_db_saveJsonData("Empty", ""), 0L);
        QCOMPARE(cms_db_loadJsonData("BatchOP_DownloadConfigPath", json), 0L);
        QCOMPARE(json, std::string("{\"data\":[\"/a\"],\"default\":0}"));
        QVERIFY(cms_db_loadJsonData("BatchOp_DownloadConfigPath", json) != 0);   // spelling is the key
        QCOMPARE(cms_db_loadJsonData("Empty", json), 0L);
        QVERIFY(json.empty());
        // Keys are bound values: a quote in a key is just a byte of the key.
        QCOMPARE(cms_db_saveJsonData("x'); DROP TABLE json_data; --", "1"), 0L);
        QCOMPARE(cms_db_loadJsonData("BatchOP_DownloadConfigPath", json), 0L);
    }

    void deviceRowsByOwnerAndIdentity()
    {
        TDbDevInfo a = randomRecord<TDbDevInfo>(2);   // every byte set, reserved ones too
        std::strcpy(a.szId, "192.168.1.10");
        std::strcpy(a.szDevId, "DV_10");
        const TDbDevInfo b = device("192.168.1.11", "DV_11", "Yard", "pw2");
        const TDbDevInfo batch[] = { a, b };
        QCOMPARE(cms_db_saveDevices("alice", batch, 2, 0), 0);
        const TDbDevInfo other = device("192.168.1.10", "DV_10", "Bob's", "pw3");
        QCOMPARE(cms_db_saveDevices("bob", &other, 1, 0), 0);

        auto rows = loadDevices("alice");
        QCOMPARE(rows.size(), size_t(2));
        QCOMPARE(std::memcmp(&rows[0], &a, sizeof a), 0);
        QCOMPARE(std::memcmp(&rows[1], &b, sizeof b), 0);
        QCOMPARE(loadDevices("bob").size(), size_t(1));
        QCOMPARE(loadDevices("carol").size(), size_t(0));

        // Saving the same identity again updates in place and keeps the load order.
        TDbDevInfo a2 = a;
        std::strcpy(a2.szName, "Renamed");
        QCOMPARE(cms_db_saveDevices("alice", &a2, 1, 0), 0);
        rows = loadDevices("alice");
        QCOMPARE(rows.size(), size_t(2));
        QCOMPARE(QByteArray(rows[0].szName), QByteArray("Renamed"));

        // Modify matches the old row's identity, even when the new row changes it.
        TDbDevInfo newId = b;
        std::strcpy(newId.szDevId, "DV_99");
        QCOMPARE(cms_db_modifyDevice("alice", &b, &newId, 0), 0);
        TDbDevInfo newAddress = newId;
        std::strcpy(newAddress.szId, "10.0.0.5");
        std::strcpy(newAddress.szPassword, "changed");
        QCOMPARE(cms_db_modifyDevice("alice", &newId, &newAddress, 0), 0);
        QCOMPARE(cms_db_modifyDevice("alice", &b, &newAddress, 0), int(CMS_DB_NOT_FOUND));
        rows = loadDevices("alice");
        QCOMPARE(rows.size(), size_t(2));
        QCOMPARE(std::memcmp(&rows[1], &newAddress, sizeof newAddress), 0);
        // Another owner's row of the same identity is untouched.
        QCOMPARE(std::memcmp(&loadDevices("bob")[0], &other, sizeof other), 0);

        // Capacity bounds the read.
        std::vector<TDbDevInfo> one(1);
        int count = 1;
        QCOMPARE(cms_db_getDevices("alice", one.data(), &count, 0), 0);
        QCOMPARE(count, 1);

        QCOMPARE(cms_db_delDevices("alice", &newAddress, 1), 0);
        rows = loadDevices("alice");
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(QByteArray(rows[0].szDevId), QByteArray("DV_10"));
        QCOMPARE(cms_db_saveDevices("alice", nullptr, 1, 0), int(CMS_DB_BAD_ARGUMENT));
    }

    void groupsChannelNamesUsersSchemes()
    {
        // Groups: a new one gets an id, a save by the same name updates it.
        TDevGroupInfo g {};
        std::strcpy(g.szGroupName, "Default");
        QCOMPARE(cms_db_saveDeviceGroup("alice", &g, 1), 0);
        QVERIFY(g.iGroupId > 0);
        TDevGroupInfo marks = g;
        marks.iGroupId = 0;
        marks.iGroupValue1 = 1;
        QCOMPARE(cms_db_saveDeviceGroup("alice", &marks, 1), 0);
        QCOMPARE(marks.iGroupId, g.iGroupId);
        TDevGroupInfo cloud {};
        cloud.iGroupId = 4711;   // a cloud group keeps the id it came with
        std::strcpy(cloud.szGroupName, "Default");
        QCOMPARE(cms_db_saveDeviceGroup("cloud@x", &cloud, 1), 0);
        QCOMPARE(cloud.iGroupId, 4711);
        TDevGroupInfo groups[4] {};
        int count = 4;
        QCOMPARE(cms_db_loadDeviceGroup("alice", groups, &count), 0);
        QCOMPARE(count, 1);
        QCOMPARE(std::memcmp(&groups[0], &marks, sizeof marks), 0);
        QCOMPARE(cms_db_removeDeviceGroup("alice", "Default"), 0);
        count = 4;
        QCOMPARE(cms_db_loadDeviceGroup("alice", groups, &count), 0);
        QCOMPARE(count, 0);
        count = 4;
        QCOMPARE(cms_db_loadDeviceGroup("cloud@x", groups, &count), 0);
        QCOMPARE(count, 1);

        // Channel names: channel n at index n - 1, gaps zeroed.
        for (int ch : { 3, 1 }) {
            TNvrChannelName rec {};
            std::strcpy(rec.szOwner, "alice");
            std::strcpy(rec.szDevId, "NVR_1");
            rec.iChannel = ch;
            std::snprintf(rec.szChannelName, sizeof rec.szChannelName, "\xc3\xc5 %d", ch);
            QCOMPARE(cms_db_saveNVRChannelName(&rec), 0);
        }
        std::vector<TNvrChannelName> names(128);
        std::memset(names.data(), 0x55, names.size() * sizeof names[0]);
        count = 128;
        QCOMPARE(cms_db_getNVRChannelName("alice", "NVR_1", names.data(), &count), 0);
        QCOMPARE(count, 3);
        QCOMPARE(names[0].iChannel, 1);
        QCOMPARE(names[1].iChannel, 0);
        QCOMPARE(names[2].iChannel, 3);
        QCOMPARE(QByteArray(names[2].szChannelName), QByteArray("\xc3\xc5 3"));
        count = 128;
        QCOMPARE(cms_db_getNVRChannelName("bob", "NVR_1", names.data(), &count), 0);
        QCOMPARE(count, 0);

        // Users: id 0 creates, another id updates; reserved bytes come back.
        TDbUserInfo admin {};
        std::strcpy(admin.name, "admin");
        std::strcpy(admin.password, "s3cret");
        std::memset(admin.reserved1, 0x7e, sizeof admin.reserved1);
        QCOMPARE(cms_db_saveUser(&admin, 1), 0);
        QVERIFY(admin.id > 0);
        TDbUserInfo cloudUser {};
        std::strcpy(cloudUser.name, "admin");
        std::strcpy(cloudUser.password, "cloudpw");
        cloudUser.type = 1;
        QCOMPARE(cms_db_saveUser(&cloudUser, 1), 0);
        QVERIFY(cloudUser.id != admin.id);
        std::strcpy(admin.password, "n3w");
        QCOMPARE(cms_db_saveUser(&admin, 1), 0);
        TDbUserInfo users[8];
        count = 8;
        QCOMPARE(cms_db_loadUser(users, &count), 0);
        QCOMPARE(count, 2);
        QCOMPARE(std::memcmp(&users[0], &admin, sizeof admin), 0);
        QCOMPARE(cms_db_checkUser("admin", "n3w"), 0);
        QCOMPARE(cms_db_checkUser("admin", "s3cret"), int(CMS_DB_MISMATCH));
        QVERIFY(cms_db_checkUser("admin", "cloudpw") != 0);   // only local rows log in locally
        QVERIFY(cms_db_checkUser("nobody", "") != 0);
        // by name and type, only that type's row goes
        QCOMPARE(cms_db_delUser("admin", 1), 0);
        count = 8;
        QCOMPARE(cms_db_loadUser(users, &count), 0);
        QCOMPARE(count, 1);
        QCOMPARE(users[0].type, 0);
        QCOMPARE(cms_db_saveUser(&cloudUser, 1), 0);
        cms_db_delUser("admin");
        count = 8;
        QCOMPARE(cms_db_loadUser(users, &count), 0);
        QCOMPARE(count, 0);

        // Strategies: stored whole, keyed by name per owner, in save order.
        RecordScheme night = randomRecord<RecordScheme>(5);
        std::strcpy(night.schName, "Night");
        night.iReserved2 = 3;
        night.iReserved3 = 30;
        RecordScheme def = randomRecord<RecordScheme>(6);
        std::strcpy(def.schName, "Default Strategy");
        QCOMPARE(cms_db_saveRecordScheme("alice", &night, 1), 0);
        QCOMPARE(cms_db_saveRecordScheme("alice", &def, 1), 0);
        night.iTurnOn = 1;
        QCOMPARE(cms_db_saveRecordScheme("alice", &night, 1), 0);
        std::vector<RecordScheme> schemes(256);
        count = 256;
        QCOMPARE(cms_db_getRecordScheme("alice", schemes.data(), &count), 0);
        QCOMPARE(count, 2);
        QCOMPARE(std::memcmp(&schemes[0], &night, sizeof night), 0);
        QCOMPARE(std::memcmp(&schemes[1], &def, sizeof def), 0);
        QCOMPARE(cms_db_delRecordScheme("alice", &night, 1), 0);
        count = 256;
        QCOMPARE(cms_db_getRecordScheme("alice", schemes.data(), &count), 0);
        QCOMPARE(count, 1);

        // Client id.
        char token[64] = "x", clientId[64] = "x";
        QCOMPARE(cms_db_loadViotTokenInfo(token, clientId, 64, 64), int(CMS_DB_NOT_FOUND));
        QCOMPARE(clientId[0], '\0');
        QCOMPARE(cms_db_saveViotClientId("0f8fad5bd9cb469fa16570867728950e"), 0);
        QCOMPARE(cms_db_loadViotTokenInfo(token, clientId, 64, 64), 0);
        QCOMPARE(QByteArray(clientId), QByteArray("0f8fad5bd9cb469fa16570867728950e"));
    }

    void secretsAreNotStoredInClear()
    {
        const char devicePassword[] = "Cam-Passw0rd-7731";
        const char userPassword[] = "User-Passw0rd-4410";
        const char token[] = "eyTokenValue-88231907";
        const TDbDevInfo row = device("192.168.1.30", "DV_30", "Gate", devicePassword);
        QCOMPARE(cms_db_saveDevices("alice", &row, 1, 0), 0);
        TDbUserInfo user {};
        std::strcpy(user.name, "admin");
        std::strcpy(user.password, userPassword);
        QCOMPARE(cms_db_saveUser(&user, 1), 0);
        const std::string json = std::string("{\n    \"LoginConfig\": {\"ScanCodeUser\": {\"AccessToken\": \"")
            + token + "\", \"AutoLogin\": true}}\n}\n";
        QCOMPARE(cms_db_saveJsonData("SystemConfig", json), 0L);
        QCOMPARE(cms_db_saveJsonData("PatrolScheme", "{\"Description\": \"PatrolScheme\"}"), 0L);

        // Read back in clear, text byte for byte.
        std::string back;
        QCOMPARE(cms_db_loadJsonData("SystemConfig", back), 0L);
        QCOMPARE(back, json);
        QCOMPARE(QByteArray(loadDevices("alice")[0].szPassword), QByteArray(devicePassword));

        cms_db_close();
        QByteArray onDisk = fileBytes(m_dir->filePath("Vantora.db"))
            + fileBytes(m_dir->filePath("Vantora.db-wal"));
        QVERIFY(onDisk.size() > 0);
        QVERIFY(!onDisk.contains(devicePassword));
        QVERIFY(!onDisk.contains(userPassword));
        QVERIFY(!onDisk.contains(token));
        QVERIFY(onDisk.contains("PatrolScheme"));   // texts without secrets stay readable

        // Owner-only files.
        for (const char *name : { "Vantora.db", "Vantora.key" }) {
            struct stat st;
            QCOMPARE(::stat(m_dir->filePath(name).toUtf8().constData(), &st), 0);
            QCOMPARE(int(st.st_mode & 0777), 0600);
        }

        // Without the key the secrets read as empty; everything else survives.
        QVERIFY(QFile::remove(m_dir->filePath("Vantora.key")));
        QCOMPARE(cms_db_init(dbPath().c_str(), 1), 0);
        const auto rows = loadDevices("alice");
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(rows[0].szPassword[0], '\0');
        QCOMPARE(QByteArray(rows[0].szName), QByteArray("Gate"));
        QVERIFY(cms_db_loadJsonData("SystemConfig", back) != 0);
        QVERIFY(back.empty());
    }

    void notADatabaseIsKeptAside_data()
    {
        QTest::addColumn<bool>("truncate");
        QTest::newRow("garbage") << false;
        QTest::newRow("truncated") << true;
    }

    void notADatabaseIsKeptAside()
    {
        QFETCH(bool, truncate);
        const QString file = m_dir->filePath("Vantora.db");
        QByteArray broken;
        if (truncate) {
            std::vector<TDbDevInfo> rows;
            for (int i = 0; i < 300; ++i)
                rows.push_back(device(qPrintable(QString("10.1.%1.%2").arg(i / 250).arg(i % 250)),
                                      qPrintable(QString("DV_%1").arg(i)), "n", "p"));
            QCOMPARE(cms_db_saveDevices("alice", rows.data(), int(rows.size()), 0), 0);
            cms_db_close();
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.size() > 64 * 1024);
            QVERIFY(f.resize(f.size() / 2));
            f.close();
        } else {
            cms_db_close();
            broken = QByteArray(5000, '\0');
            QRandomGenerator gen(3);
            for (char &c : broken)
                c = char(gen.generate());
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(broken);
        }
        broken = fileBytes(file);

        QCOMPARE(cms_db_init(file.toUtf8().constData(), 1), 0);
        const QString error = QString::fromStdString(cms_db_lastError());
        QVERIFY2(error.contains("not a database") && error.contains("kept as"), qPrintable(error));

        const QStringList aside = QDir(m_dir->path()).entryList({ "Vantora.db.broken-*" }, QDir::Files);
        QVERIFY2(!aside.filter(QRegularExpression("broken-[0-9-]+$")).isEmpty(), qPrintable(aside.join(',')));
        QCOMPARE(fileBytes(m_dir->filePath(aside.filter(QRegularExpression("broken-[0-9-]+$")).first())),
                 broken);
        // A fresh database in its place, working.
        QCOMPARE(loadDevices("alice").size(), size_t(0));
        const TDbDevInfo row = device("1.2.3.4", "DV_1", "n", "p");
        QCOMPARE(cms_db_saveDevices("alice", &row, 1, 0), 0);
        QCOMPARE(loadDevices("alice").size(), size_t(1));
    }

    void survivesRestartAndOpensInTheShell()
    {
        cms_db_close();
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), { kChildWrite, m_dir->path() });
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitCode(), 0);

        QCOMPARE(cms_db_init(dbPath().c_str(), 1), 0);
        const auto config = randomRecord<std::array<char, CMS_DB_SYSTEM_CONFIG_SIZE>>(7);
        std::array<char, CMS_DB_SYSTEM_CONFIG_SIZE> back {};
        QCOMPARE(cms_db_getSystemConfig("admin", back.data()), 0);
        QCOMPARE(back, config);
        const auto rows = loadDevices("alice");
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(QByteArray(rows[0].szPassword), QByteArray("pw-restart"));
        RecordScheme expected = randomRecord<RecordScheme>(9);
        std::strcpy(expected.schName, "Night");
        std::vector<RecordScheme> schemes(4);
        int count = 4;
        QCOMPARE(cms_db_getRecordScheme("alice", schemes.data(), &count), 0);
        QCOMPARE(count, 1);
        QCOMPARE(std::memcmp(&schemes[0], &expected, sizeof expected), 0);

        QProcess shell;
        shell.start("sqlite3", { m_dir->filePath("Vantora.db"), ".tables" });
        QVERIFY(shell.waitForFinished(30000));
        QCOMPARE(shell.exitCode(), 0);
        const QString tables = QString::fromUtf8(shell.readAllStandardOutput());
        for (const char *t : { "devices", "device_groups", "json_data", "nvr_channel_names",
                               "record_schemes", "schema_version", "system_config", "users",
                               "viot_client" })
            QVERIFY2(tables.contains(t), qPrintable(tables));
        shell.start("sqlite3", { m_dir->filePath("Vantora.db"), "SELECT max(version) FROM schema_version" });
        QVERIFY(shell.waitForFinished(30000));
        QCOMPARE(shell.readAllStandardOutput().trimmed(), QByteArray("1"));
    }

    void manyRowsAreOneTransaction()
    {
        std::vector<TDbDevInfo> rows;
        for (int i = 0; i < 500; ++i)
            rows.push_back(device(qPrintable(QString("10.0.%1.%2").arg(i / 200).arg(i % 200)),
                                  qPrintable(QString("DV_%1").arg(i)), "n", "p"));
        const long long before = cms_db_commitCount();
        QCOMPARE(cms_db_saveDevices("alice", rows.data(), int(rows.size()), 0), 0);
        QCOMPARE(cms_db_commitCount() - before, 1LL);
        QCOMPARE(loadDevices("alice").size(), rows.size());
    }

    // The first start's rows (configuration, user, JSON) are kept together or not at all:
    // when work says no, when one part fails though work goes on, and never with another
    // thread's call mixed in.
    void transactionKeepsAllOrNothing_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("workResult");
        QTest::addColumn<int>("expected");
        QTest::newRow("all parts succeed") << "admin" << 0 << 0;
        QTest::newRow("work gives up") << "admin" << 7 << 7;
        QTest::newRow("a part fails, work ignores it") << "boom" << 0 << int(CMS_DB_FAILED);
    }
    void transactionKeepsAllOrNothing()
    {
        QFETCH(QString, user);
        QFETCH(int, workResult);
        QFETCH(int, expected);
        // a user row named "boom" is refused by the file itself, as a full disk would
        QProcess shell;
        shell.start("sqlite3", { m_dir->filePath("Vantora.db"),
                                 "CREATE TRIGGER refuse BEFORE INSERT ON users WHEN CAST(NEW.name AS TEXT) = 'boom' "
                                 "BEGIN SELECT RAISE(ABORT, 'refused'); END;" });
        QVERIFY(shell.waitForFinished(30000) && shell.exitCode() == 0);

        std::future<long> other;
        const long long before = cms_db_commitCount();
        const int rc = cms_db_transaction([&] {
            char block[CMS_DB_SYSTEM_CONFIG_SIZE] = {};
            block[0] = 1;
            cms_db_saveSystemConfig("admin", block);
            TDbUserInfo row;
            std::memset(&row, 0, sizeof row);
            std::strncpy(row.name, qPrintable(user), sizeof row.name - 1);
            std::strncpy(row.password, "790581", sizeof row.password - 1);
            cms_db_saveUser(&row, 1);
            cms_db_saveJsonData("DefaultConfig", "{\"OPEN_ONVIF\":false}");
            // a nested transaction is part of this one
            cms_db_transaction([] { return int(cms_db_saveJsonData("Nested", "{}")); });
            other = std::async(std::launch::async, [] { return cms_db_saveJsonData("Other", "{}"); });
            // another thread's call waits for the whole to end
            if (other.wait_for(std::chrono::milliseconds(200)) != std::future_status::timeout)
                return -100;
            return workResult;
        });
        QCOMPARE(rc, expected);
        QCOMPARE(other.get(), 0L);   // kept on its own, whatever became of the transaction

        char block[CMS_DB_SYSTEM_CONFIG_SIZE] = {};
        std::string json;
        TDbUserInfo rows[4];
        int count = 4;
        QCOMPARE(cms_db_loadUser(rows, &count), 0);
        const bool kept = expected == 0;
        QCOMPARE(cms_db_getSystemConfig("admin", block) == 0, kept);
        QCOMPARE(count, kept ? 1 : 0);
        QCOMPARE(cms_db_loadJsonData("DefaultConfig", json) == 0, kept);
        QCOMPARE(cms_db_loadJsonData("Nested", json) == 0, kept);
        QCOMPARE(cms_db_loadJsonData("Other", json), 0L);
        QCOMPARE(cms_db_commitCount() - before, kept ? 2LL : 1LL);
        if (kept)
            QCOMPARE(cms_db_checkUser("admin", "790581"), 0);
    }

    void eightThreadsLoseNothing()
    {
        constexpr int kThreads = 8;
        constexpr int kRowsPerThread = 60;
        std::atomic<int> failures { 0 };
        std::vector<std::future<void>> workers;
        for (int t = 0; t < kThreads; ++t) {
            workers.push_back(std::async(std::launch::async, [t, &failures] {
                for (int i = 0; i < kRowsPerThread; ++i) {
                    const TDbDevInfo row = device(qPrintable(QString("10.%1.0.%2").arg(t).arg(i)),
                                                  qPrintable(QString("DV_%1_%2").arg(t).arg(i)),
                                                  "cam", "pw");
                    if (cms_db_saveDevices(t % 2 ? "alice" : "bob", &row, 1, 0) != 0)
                        ++failures;
                    int rc = 0;
                    const auto rows = loadDevices(t % 2 ? "alice" : "bob", &rc);
                    if (rc != 0 || rows.empty())
                        ++failures;
                    if (i % 10 == 0)   // a re-open from another thread is harmless too
                        cms_db_init(cms_db_path().c_str(), 0);
                }
            }));
        }
        for (auto &w : workers)
            QVERIFY2(w.wait_for(std::chrono::seconds(120)) == std::future_status::ready, "deadlock");
        QCOMPARE(failures.load(), 0);
        QCOMPARE(loadDevices("alice").size() + loadDevices("bob").size(),
                 size_t(kThreads * kRowsPerThread));
    }
};

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], kChildWrite) == 0)
        return childWrite(argv[2]);
    vantora::test::prepareTestEnvironment();
    QCoreApplication app(argc, argv);
    TestStavel tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_stavel.moc"
