// The usage-event collector kit against a collector on 127.0.0.1.

#include "analytics_kit.h"
#include "event_uploader.h"
#include "fake_collector.h"
#include "staging_store.h"
#include "test_support.h"

#include <QFile>
#include <QProcess>
#include <QJsonDocument>
#include <QSet>

#include <thread>
#include <vector>

using sensors_analytics::AnalyticsKit;
using sensors_analytics::EventUploader;
using sensors_analytics::PropertiesNode;
using sensors_analytics::StagingStore;

class TstAnalyticsKit : public QObject
{
    Q_OBJECT

    std::unique_ptr<vantora::test::TempProgramDir> m_dir;
    std::unique_ptr<FakeCollector> m_collector;

    QString staging() const { return m_dir->filePath("staging_file/sensors_cached_data.json"); }
    QString url() const { return m_collector->baseUrl() + "/sa?project=production"; }
    bool start(int limit = 200)
    {
        QDir().mkpath(m_dir->filePath("staging_file"));
        return AnalyticsKit::init(staging(), url(), "AA:BB:CC:DD:EE:FF_disk", false, limit);
    }
    static PropertiesNode named(const QString &value)
    {
        PropertiesNode p;
        p.setString("name", value);
        return p;
    }
    QStringList stagedEvents() const
    {
        QStringList out;
        for (const StagingStore::Record &r : StagingStore(staging(), 200).read())
            out << QJsonDocument::fromJson(r.line).object().value("event").toString();
        return out;
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<vantora::test::TempProgramDir>();
        m_collector = std::make_unique<FakeCollector>();
        QVERIFY(m_collector->isListening());
        AnalyticsKit::setUploadTimeouts(2000, 5000);
    }
    void cleanup()
    {
        AnalyticsKit::shutdown();
        m_collector.reset();
    }

    void flushPostsOneGzipBatchWithTypesAndSuperProperties()
    {
        QVERIFY(start());
        PropertiesNode super;
        super.setString("uc_version", "1.0.13.4");
        AnalyticsKit::registerSuperProperties(super);
        PropertiesNode p;
        p.setBool("flag", true);
        p.setInt("count", -7);
        p.setLong("big", 9007199254740993LL);   // not representable as a double
        p.setDouble("ratio", 3.0);
        p.setList("names", {"4分屏", "a\"b"});
        p.setString("uc_version", "own");       // the event's own value wins
        QVERIFY(AnalyticsKit::track("UCTest", p));
        AnalyticsKit::login("cloud-user");
        QVERIFY(AnalyticsKit::track("UCLater", PropertiesNode()));
        QVERIFY(AnalyticsKit::flush());

        const QList<FakeCollector::Request> requests = m_collector->requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].target, QString("/sa?project=production"));
        QCOMPARE(requests[0].encoding, QByteArray("gzip"));
        QVERIFY(requests[0].gzipOk);
        const QByteArray body = requests[0].body;
        QVERIFY(body.contains("\"big\":9007199254740993"));
        QVERIFY(body.contains("\"ratio\":3.0"));
        QVERIFY(body.contains("\"count\":-7"));

        const QList<QJsonObject> records = m_collector->records();
        QCOMPARE(records.size(), 2);
        const QJsonObject first = records[0].value("properties").toObject();
        QCOMPARE(records[0].value("event").toString(), QString("UCTest"));
        QCOMPARE(records[0].value("distinct_id").toString(), QString("AA:BB:CC:DD:EE:FF_disk"));
        QVERIFY(!records[0].contains("login_id"));
        QCOMPARE(first.value("flag"), QJsonValue(true));
        QCOMPARE(first.value("names").toArray(), QJsonArray({"4分屏", "a\"b"}));
        QCOMPARE(first.value("uc_version").toString(), QString("own"));
        QCOMPARE(records[1].value("properties").toObject().value("uc_version").toString(),
                 QString("1.0.13.4"));
        QCOMPARE(records[1].value("login_id").toString(), QString("cloud-user"));
        QVERIFY(records[0].value("_track_id").toString() != records[1].value("_track_id").toString());
        QCOMPARE(stagedEvents(), QStringList());
    }

    void stagingLimitDropsTheOldest()
    {
        QVERIFY(start(5));
        for (int i = 0; i < 8; ++i)
            QVERIFY(AnalyticsKit::track(QStringLiteral("E%1").arg(i)));
        QCOMPARE(stagedEvents(), QStringList({"E3", "E4", "E5", "E6", "E7"}));
    }

    void collectorDownKeepsRecordsAcrossRestartAndSendsEachOnce()
    {
        m_collector->setDown(true);
        QVERIFY(start());
        for (int i = 0; i < 3; ++i)
            QVERIFY(AnalyticsKit::track(QStringLiteral("E%1").arg(i)));
        QVERIFY(!AnalyticsKit::flush());
        QCOMPARE(stagedEvents().size(), 3);

        // A new run (or the watchdog) finds them in the file.
        AnalyticsKit::shutdown();
        QVERIFY(start());
        QVERIFY(AnalyticsKit::track("E3"));
        m_collector->setStatus(500);
        m_collector->setDown(false);
        QVERIFY(!AnalyticsKit::flush());          // refused: kept
        QCOMPARE(stagedEvents().size(), 4);
        m_collector->setStatus(200);
        m_collector->clear();
        QVERIFY(AnalyticsKit::flush());
        QVERIFY(AnalyticsKit::flush());           // nothing left: nothing sent again
        QStringList sent;
        for (const QJsonObject &o : m_collector->records())
            sent << o.value("event").toString();
        QCOMPARE(sent, QStringList({"E0", "E1", "E2", "E3"}));
        QCOMPARE(m_collector->requests().size(), 1);
    }

    void concurrentWritersLoseNothing()
    {
        // Threads of the kit and a second store on the same file (as the watchdog's
        // process has) append at once; the file lock keeps every record whole.
        QVERIFY(start(1000));
        std::vector<std::thread> threads;
        for (int t = 0; t < 3; ++t)
            threads.emplace_back([t] {
                for (int i = 0; i < 40; ++i)
                    AnalyticsKit::track(QStringLiteral("T%1_%2").arg(t).arg(i));
            });
        threads.emplace_back([this] {
            StagingStore other(staging(), 1000);
            for (int i = 0; i < 40; ++i)
                other.append(QStringLiteral("other-%1").arg(i),
                             QStringLiteral("{\"_track_id\":\"other-%1\",\"event\":\"O%1\"}").arg(i).toUtf8());
        });
        for (std::thread &t : threads)
            t.join();
        const QStringList events = stagedEvents();
        QCOMPARE(events.size(), 160);
        QCOMPARE(QSet<QString>(events.begin(), events.end()).size(), 160);
    }

    void lineCutByCrashIsSkippedAndDropped()
    {
        QVERIFY(start());
        QVERIFY(AnalyticsKit::track("Before"));
        {
            QFile f(staging());
            QVERIFY(f.open(QIODevice::Append));
            f.write("{\"_track_id\":\"cut\",\"event\":\"Cu");   // no line end: cut short
        }
        QVERIFY(AnalyticsKit::track("After"));
        QCOMPARE(stagedEvents(), QStringList({"Before", "After"}));
        QVERIFY(AnalyticsKit::flush());
        QCOMPARE(m_collector->records().size(), 2);
        QFile f(staging());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll().trimmed(), QByteArray());
    }

    void urlPolicy_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://collector.example.com/sa?project=default" << true;
        QTest::newRow("http loopback") << "http://127.0.0.1:9/sa" << true;
        QTest::newRow("http ::1") << "http://[::1]:9/sa" << true;
        QTest::newRow("http localhost") << "http://localhost:9/sa" << true;
        QTest::newRow("http remote") << "http://collector.example.com/sa" << false;
        QTest::newRow("http lookalike") << "http://127.0.0.1.example.com/sa" << false;
        QTest::newRow("ftp") << "ftp://127.0.0.1/sa" << false;
        QTest::newRow("no host") << "https:///sa?project=production" << false;
        QTest::newRow("empty") << "" << false;
    }
    void urlPolicy()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(EventUploader::isUrlAllowed(QUrl(url)), allowed);
    }

    void refusedUrlKeepsEverythingStaged()
    {
        QDir().mkpath(m_dir->filePath("staging_file"));
        QVERIFY(AnalyticsKit::init(staging(), "", "id"));
        QVERIFY(AnalyticsKit::track("Kept"));
        QVERIFY(!AnalyticsKit::flush());
        QCOMPARE(stagedEvents(), QStringList({"Kept"}));
    }

    void httpsIsVerified_data()
    {
        QTest::addColumn<QString>("san");        // the collector certificate's names
        QTest::addColumn<bool>("trustIt");       // its certificate given as the authority
        QTest::addColumn<bool>("sent");
        QTest::newRow("trusted") << "IP:127.0.0.1" << true << true;
        QTest::newRow("not trusted") << "IP:127.0.0.1" << false << false;
        QTest::newRow("other host") << "DNS:collector.example.com" << true << false;
    }
    void httpsIsVerified()
    {
        QFETCH(QString, san);
        QFETCH(bool, trustIt);
        QFETCH(bool, sent);
        const QString cert = m_dir->filePath("cert.pem"), key = m_dir->filePath("key.pem");
        QProcess openssl;
        openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                                  "-subj", "/CN=vantora-test", "-addext", "subjectAltName=" + san,
                                  "-keyout", key, "-out", cert});
        QVERIFY(openssl.waitForFinished(30000));
        QCOMPARE(openssl.exitCode(), 0);
        QVERIFY(m_collector->enableTls(cert, key));

        QDir().mkpath(m_dir->filePath("staging_file"));
        AnalyticsKit::setCaFile(trustIt ? cert : QString());
        QVERIFY(AnalyticsKit::init(staging(), m_collector->httpsUrl() + "/sa?project=default", "id"));
        QVERIFY(AnalyticsKit::track("Secure"));
        const bool flushed = AnalyticsKit::flush();
        AnalyticsKit::setCaFile(QString());
        QCOMPARE(flushed, sent);
        QCOMPARE(m_collector->requests().size(), sent ? 1 : 0);
        QCOMPARE(stagedEvents(), sent ? QStringList() : QStringList({"Secure"}));
        if (sent) {
            QCOMPARE(m_collector->handshakes(), 1);
            QCOMPARE(m_collector->requests()[0].target, QString("/sa?project=default"));
        }
    }

    void notInitialisedTracksNothing()
    {
        QVERIFY(!AnalyticsKit::track("Lost"));
        QVERIFY(!AnalyticsKit::flush());
    }
};

VANTORA_TEST_MAIN_CORE(TstAnalyticsKit)
#include "tst_analytics_kit.moc"
