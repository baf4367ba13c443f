// Manual recording folders, free space, file stems, digests and time formats.

#include "app_globals.h"
#include "dkv_dev_info.h"
#include "file_utils.h"
#include "local_config.h"
#include "test_support.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>

#include <cstring>
#include <memory>

namespace {

std::unique_ptr<DKV_DEV_INFO> device(uint32_t kind, const char *key, uint32_t channel = 0)
{
    auto d = std::make_unique<DKV_DEV_INFO>();
    resetDevInfo(d.get());
    d->eDevKind = kind;
    copyText(d->szDevKey, key);
    d->iChannel = channel;
    d->iOnlineState = 1;
    return d;
}

void setManualRecordPath(const QByteArray &path)
{
    TStoragePaths paths;
    std::memset(&paths, 0, sizeof paths);
    LocalConfig::instance()->getStoragePaths(&paths);
    std::memset(paths.manualRecordPath, 0, sizeof paths.manualRecordPath);
    std::memcpy(paths.manualRecordPath, path.constData(), size_t(path.size()));
    LocalConfig::instance()->setStoragePaths(&paths, false);
}

} // namespace

class TstFileUtils : public QObject {
    Q_OBJECT
    vantora::test::TempProgramDir m_dir;
    QString m_day;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        appRootDir = m_dir.path();
        LocalConfig::instance()->init(m_dir.path().toStdString());
        m_day = QDate::currentDate().toString("yyyyMMdd");
    }

    void durations_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "00:00";
        QTest::newRow("59") << 59 << "00:59";
        QTest::newRow("61") << 61 << "01:01";
        QTest::newRow("3599") << 3599 << "59:59";
        QTest::newRow("3600") << 3600 << "01:00:00";
        QTest::newRow("3661") << 3661 << "01:01:01";
        QTest::newRow("360000") << 360000 << "100:00:00";
    }

    void durations()
    {
        QFETCH(int, seconds);
        QTEST(formatDuration(seconds), "text");
    }

    void buildDate_data()
    {
        QTest::addColumn<QByteArray>("compiler");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("5 March 2026") << QByteArray("Mar  5 2026") << QByteArray("2026-03-05");
        QTest::newRow("31 December") << QByteArray("Dec 31 2025") << QByteArray("2025-12-31");
        QTest::newRow("January") << QByteArray("Jan 10 2027") << QByteArray("2027-01-10");
        QTest::newRow("unknown month") << QByteArray("Foo 10 2027") << QByteArray("Foo 10 2027");
    }

    void buildDate()
    {
        QFETCH(QByteArray, compiler);
        char buffer[32];
        std::memset(buffer, 'x', sizeof buffer);
        formatBuildDateFrom(compiler.constData(), buffer, sizeof buffer);
        QTEST(QByteArray(buffer), "text");
    }

    void buildDateOfThisProgram()
    {
        char buffer[16] = {};
        formatBuildDate(buffer, sizeof buffer);
        const QDate built = QDate::fromString(QString::fromLatin1(buffer), "yyyy-MM-dd");
        QVERIFY2(built.isValid(), buffer);
        // the library and this test may be compiled on either side of a midnight
        const QDate testBuilt = QLocale::c().toDate(QString(__DATE__).simplified(), "MMM d yyyy");
        QVERIFY2(qAbs(built.daysTo(testBuilt)) <= 1, buffer);
        char tiny[5];
        std::memset(tiny, 'x', sizeof tiny);
        formatBuildDate(tiny, sizeof tiny);   // cut, never past the buffer
        QCOMPARE(QByteArray(tiny), QByteArray(buffer).left(4));
        formatBuildDate(nullptr, 16);
        formatBuildDate(tiny, 0);
    }

    void manualRecordFolders()
    {
        setManualRecordPath("/data/rec");
        auto cam = device(0, "192.168.1.64");
        QCOMPARE(buildManualRecordDir(cam.get()), "/data/rec/192.168.1.64/" + m_day + "/");
        auto ch = device(3, "4200002-CH-3", 3);
        QCOMPARE(buildManualRecordDir(ch.get()), "/data/rec/4200002/" + m_day + "/CH_03/");
        auto nvr = device(1, "192.168.1.90");
        QCOMPARE(buildManualRecordDir(nvr.get()), "/data/rec/192.168.1.90/" + m_day + "/CH_00/");
        auto lens = device(2, "4200004-CH-2", 2);
        lens->feature = DEV_FEATURE_TWO_LENSES;
        QCOMPARE(buildManualRecordDir(lens.get()), "/data/rec/4200004/" + m_day + "/CH_02/");
        QVERIFY(buildManualRecordDir(nullptr).isEmpty());

        setManualRecordPath("/data/rec/");
        QCOMPARE(buildManualRecordDir(cam.get()), "/data/rec/192.168.1.64/" + m_day + "/");
        setManualRecordPath("");   // the configuration's own default folder
        QCOMPARE(buildManualRecordDir(cam.get()), m_dir.path() + "/video/192.168.1.64/" + m_day + "/");
    }

    void outsideIdsStayInsideTheFolder()
    {
        setManualRecordPath("/data/rec");
        auto evil = device(2, "../../etc");
        const QString dir = buildManualRecordDir(evil.get());
        QCOMPARE(dir, "/data/rec/_._.._etc/" + m_day + "/");
        QCOMPARE(QDir::cleanPath(dir).left(10), QString("/data/rec/"));
        auto slash = device(0, "a/b\\c d");
        QCOMPARE(buildManualRecordDir(slash.get()), "/data/rec/a_b_c_d/" + m_day + "/");
        auto empty = device(0, "");
        QVERIFY(buildManualRecordDir(empty.get()).isEmpty());
    }

    void dataPlanGate_data()
    {
        QTest::addColumn<uint>("online");
        QTest::addColumn<int>("netMode");
        QTest::addColumn<int>("tst");
        QTest::addColumn<int>("combo");
        QTest::addColumn<int>("remind");
        QTest::addColumn<bool>("refused");
        QTest::newRow("offline, remind 1") << 0u << -1 << 1 << 0 << 1 << true;
        QTest::newRow("4G, combo 1") << 1u << 2 << 1 << 1 << 0 << true;
        QTest::newRow("online on LAN") << 1u << -1 << 1 << 1 << 1 << false;
        QTest::newRow("test card 2") << 0u << 2 << 2 << 1 << 1 << false;
        QTest::newRow("remind 3") << 0u << 2 << 1 << 0 << 3 << false;
    }

    void dataPlanGate()
    {
        QFETCH(uint, online);
        QFETCH(int, netMode);
        QFETCH(int, tst);
        QFETCH(int, combo);
        QFETCH(int, remind);
        QFETCH(bool, refused);
        setManualRecordPath("/data/rec");
        auto d = device(0, "10.0.0.2");   // the gate reads no kind
        d->iOnlineState = online;
        d->NetWorkMode = netMode;
        d->isTstCard = tst;
        d->comboType = combo;
        d->remind = remind;
        QCOMPARE(buildManualRecordDir(d.get()).isEmpty(), refused);
    }

    void foldersAndSpace()
    {
        const QString nested = m_dir.filePath("a/b/c");
        QVERIFY(ensureDirExists(nested.toUtf8().constData()));
        QVERIFY(QDir(nested).exists());
        QVERIFY(ensureDirExists(nested.toUtf8().constData()));
        QVERIFY(!ensureDirExists(nullptr));
        const QString file = m_dir.writeFile("blocker", "x");
        QVERIFY(!ensureDirExists((file + "/sub").toUtf8().constData()));

        uint64_t gb = 12345;
        QVERIFY(getDiskFreeSpaceGB(m_dir.path(), &gb));
        const QStorageInfo info(m_dir.path());
        QCOMPARE(gb, uint64_t(info.bytesFree()) >> 30);
        gb = 777;
        QVERIFY(!getDiskFreeSpaceGB(m_dir.filePath("missing/folder"), &gb));
        QVERIFY(!getDiskFreeSpaceGB(QString(), &gb));
        QCOMPARE(gb, uint64_t(777));
    }

    void stems_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("match");
        QTest::newRow("a.b matches a.b.avi") << "a.b.mp4" << QStringList{"x.mp4", "a.b.avi"} << true;
        QTest::newRow("a.b not a.mp4") << "a.b.mp4" << QStringList{"a.mp4"} << false;
        QTest::newRow("no dot never") << "abc" << QStringList{"abc", "abc."} << false;
        QTest::newRow("entry without dot") << "abc.mp4" << QStringList{"abc"} << false;
        QTest::newRow("case-sensitive") << "Abc.mp4" << QStringList{"abc.mp4"} << false;
        QTest::newRow("empty list") << "abc.mp4" << QStringList{} << false;
        QTest::newRow("empty stem") << ".mp4" << QStringList{".avi"} << false;
    }

    void stems()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, names);
        QTEST(matchesFileStem(file, names), "match");
    }

    void md5()
    {
        QByteArray big(8192 * 3 + 17, '\0');
        for (int i = 0; i < big.size(); ++i)
            big[i] = char(i * 31);
        const QString path = m_dir.writeFile("fw.bin", big);
        QCOMPARE(fileMd5Hex(path), QString::fromLatin1(QCryptographicHash::hash(big, QCryptographicHash::Md5).toHex()));
        QCOMPARE(fileMd5Hex(m_dir.writeFile("empty.bin", {})), QString("d41d8cd98f00b204e9800998ecf8427e"));
        QVERIFY(fileMd5Hex(m_dir.filePath("none.bin")).isEmpty());
        QVERIFY(fileMd5Hex(m_dir.path()).isEmpty());   // a folder cannot be read
    }
};

VANTORA_TEST_MAIN_CORE(TstFileUtils)
#include "tst_file_utils.moc"
