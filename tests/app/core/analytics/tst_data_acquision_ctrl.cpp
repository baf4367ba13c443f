// Usage analytics of the main program: the crash flag, the "DataAcquisition" messages
// that reach the watchdog over the real link, and the events that reach the collector.

#include "daemon_management.h"
#include "fundara.h"
#include "staging_store.h"
#include "usage_test_fixture.h"
#include "websocket_manager.h"

#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

using namespace usage_test;
using vantora::test::waitFor;

namespace {

DaemonManagement &dm() { return TSingleton<DaemonManagement>::_instance(); }
DataAcquisionCtrl *usage() { return DataAcquisionCtrl::instance(); }

QSet<QString> keysOf(const QJsonObject &o)
{
    const QStringList keys = o.keys();
    return QSet<QString>(keys.begin(), keys.end());
}

} // namespace

class TstDataAcquisionCtrl : public QObject
{
    Q_OBJECT

    Fixture m_fx;
    QTemporaryDir m_linkDir;
    std::unique_ptr<WebSocketManager> m_watchdog;
    QList<QJsonObject> m_messages;   // "DataAcquisition" messages the watchdog got

    // Messages received from `from` on, once at least `count` of them are there.
    // What the link held for a watchdog that had not linked yet goes out with the next
    // message it sends (its heartbeat, every 5 s, at the latest).
    QList<QJsonObject> messagesFrom(int from, int count)
    {
        waitFor([&] { return m_messages.size() >= from + count; }, 12000);
        QTest::qWait(50);   // nothing more is to come
        return m_messages.mid(from);
    }
    QList<QJsonObject> events(const QString &name)
    {
        const QList<QJsonObject> out = m_fx.flushed(name);
        m_fx.collector.clear();
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_fx.setUp(true));
        QVERIFY(m_linkDir.isValid());
        qputenv("VANTORA_ANALYTICS_LINK_DIR", m_linkDir.path().toUtf8());

        // The program's order: the watchdog starts, analytics comes right after, before
        // the watchdog has linked back.
        dm().init("analytics_link_watchdog", 0, m_fx.dir.filePath("Log_Dir/"), LogImportant, 7,
                  vantora::test::freeTcpPort(), QString(), false, 20000);
        dm().startDaemon();
        usage()->onApplicationStart();

        const QString linkFile = m_linkDir.filePath("link");
        QVERIFY(waitFor([&] { return QFile::exists(linkFile); }, 10000));
        QFile link(linkFile);
        QVERIFY(link.open(QIODevice::ReadOnly));
        const QList<QByteArray> parts = link.readAll().split('\n');
        QCOMPARE(parts.size(), 2);
        m_watchdog = std::make_unique<WebSocketManager>(WebSocketManager::ClientMode, 3000, 10000, 1000);
        m_watchdog->setLinkToken(QString::fromLatin1(parts[0]));
        m_watchdog->setServerPort(parts[1].toInt());
        connect(m_watchdog.get(), &WebSocketManager::signalJsonReceived, this, [this](const QJsonObject &o) {
            if (o.value("type").toString() == "DataAcquisition")
                m_messages << o;
        });
        m_watchdog->connectToServer();
        QVERIFY(waitFor([&] { return m_watchdog->isConnected(); }, 10000));
    }
    void cleanupTestCase()
    {
        m_watchdog.reset();
        dm().stopDaemon();
    }

    void startWritesFlagAndSendsStartMessagesAndEvents();
    void loginReports();
    void screenPeriods_data();
    void screenPeriods();
    void speedPeriods_data();
    void speedPeriods();
    void patrolTourReportsThePeriodTwiceFromOneStart();
    void pageTurns();
    void collectorDownKeepsEventsUntilItIsBack();
    void exitThenTwoCrashes();
};

void TstDataAcquisionCtrl::startWritesFlagAndSendsStartMessagesAndEvents()
{
    QFile flag(m_fx.dir.filePath("crash_flag"));
    QCOMPARE(usage()->crashFlagPath(), flag.fileName());
    QVERIFY(flag.open(QIODevice::ReadOnly));
    QCOMPARE(flag.readAll(), QByteArray("0"));

    // Both were sent before the watchdog linked, and arrive in order.
    const QList<QJsonObject> got = messagesFrom(0, 2);
    QCOMPARE(got.size(), 2);
    const QJsonObject first = got[0];
    QCOMPARE(keysOf(first), QSet<QString>({"type", "TestMode", "ServerURL", "DistinctId",
                                           "PatrolCount", "TurnPageCount"}));
    QCOMPARE(first.value("TestMode"), QJsonValue(0));
    QCOMPARE(first.value("ServerURL").toString(), m_fx.collector.baseUrl() + "/sa?project=production");
    QVERIFY(first.value("DistinctId").toString().contains('_'));
    QCOMPARE(first.value("DistinctId").toString(), usage()->distinctId());
    QCOMPARE(first.value("PatrolCount"), QJsonValue(0));
    QCOMPARE(first.value("TurnPageCount"), QJsonValue(0));
    const QJsonObject second = got[1];
    QCOMPARE(keysOf(second), QSet<QString>({"type", "LocalLogin", "Version", "AppStartTime"}));
    QCOMPARE(second.value("LocalLogin"), QJsonValue(-1));
    QCOMPARE(second.value("Version").toString(), Fundara::getAppVersion());
    QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}$")
                .match(second.value("AppStartTime").toString()).hasMatch());

    DataAcquisionCtrl::instance()->flushEvents();
    const QList<QJsonObject> records = m_fx.collector.records();
    QCOMPARE(m_fx.collector.requests().value(0).target, QString("/sa?project=production"));
    QCOMPARE(records.size(), 2);
    // The first run after an installation tracks the installation first.
    QCOMPARE(records[0].value("event").toString(), QString("UCInstall"));
    QCOMPARE(records[0].value("type").toString(), QString("track_installation"));
    QCOMPARE(keysOf(Fixture::props(records[0])), QSet<QString>({"uc_version"}));
    QCOMPARE(records[1].value("event").toString(), QString("UCStart"));
    const QJsonObject p = Fixture::props(records[1]);
    QCOMPARE(keysOf(p), QSet<QString>({"uc_version", "$is_first_time", "$os", "os_bits", "$os_version",
                                       "os_language", "core_num", "cpu_info", "total_memery_size",
                                       "free_memery_size", "gpu_size", "gpu_info", "screen_count",
                                       "screen_resolution", "Render_Type"}));
    QCOMPARE(p.value("uc_version").toString(), Fundara::getAppVersion());
    QCOMPARE(p.value("$is_first_time"), QJsonValue(true));
    QVERIFY(!p.value("$os_version").toString().isEmpty());
    QVERIFY(p.value("os_bits").toInt() == 64 || p.value("os_bits").toInt() == 32);
    QVERIFY(p.value("core_num").toInt() >= 1);
    QCOMPARE(p.value("gpu_info").toArray().size(), p.value("gpu_size").toInt());
    QVERIFY(p.value("screen_count").toInt() >= 1);
    const QJsonArray resolutions = p.value("screen_resolution").toArray();
    QCOMPARE(resolutions.size(), p.value("screen_count").toInt());
    QVERIFY(QRegularExpression("^\\d+x\\d+$").match(resolutions[0].toString()).hasMatch());
    QCOMPARE(p.value("Render_Type"), QJsonValue(renderMode));
    m_fx.collector.clear();
}

void TstDataAcquisionCtrl::loginReports()
{
    struct Step {
        LoginReport report;
        int method;
    };
    auto report = [](bool local, bool success, const QString &reason, const QString &user) {
        LoginReport r;
        r.localLogin = local;
        r.rememberPassword = true;
        r.autoLogin = !local;
        r.success = success;
        r.loginTime = 3;
        r.failReason = reason;
        r.userName = user;
        return r;
    };
    // A failed login before any success counts as none; the next success becomes the
    // first; a login of the other kind afterwards is method 1 (local first, then cloud).
    const QList<Step> steps = {
        {report(false, false, "wrong password", "alice"), 0},
        {report(true, true, "ignored on success", "admin"), 0},
        {report(false, true, QString(), "alice@cloud"), 1},
        {report(true, true, QString(), "admin"), 0},
    };
    const int from = m_messages.size();
    for (const Step &s : steps)
        usage()->onUserLogin(s.report);
    const QList<QJsonObject> sent = messagesFrom(from, 5);
    QCOMPARE(sent.size(), 5);
    QCOMPARE(sent[0], QJsonObject({{"type", "DataAcquisition"}, {"LocalLogin", 0}}));   // no UserName
    QCOMPARE(sent[1], QJsonObject({{"type", "DataAcquisition"}, {"LocalLogin", 1}}));
    QCOMPARE(sent[2], QJsonObject({{"type", "DataAcquisition"}, {"LocalLogin", 0}}));
    QCOMPARE(sent[3], QJsonObject({{"type", "DataAcquisition"}, {"UserName", "alice@cloud"}}));
    QCOMPARE(sent[4], QJsonObject({{"type", "DataAcquisition"}, {"LocalLogin", 1}}));

    const QList<QJsonObject> logins = events("UCLogin");
    QCOMPARE(logins.size(), steps.size());
    for (int i = 0; i < steps.size(); ++i) {
        const QJsonObject p = Fixture::props(logins[i]);
        const LoginReport &r = steps[i].report;
        QCOMPARE(p.value("login_method").toInt(), steps[i].method);
        QCOMPARE(p.value("is_success").toBool(), r.success);
        QCOMPARE(p.value("fail_reason").toString(), r.success ? QString() : r.failReason);
        QCOMPARE(p.value("is_local_login").toBool(), r.localLogin);
        QCOMPARE(p.value("is_remember_pwd").toBool(), true);
        QCOMPARE(p.value("is_auto_login").toBool(), !r.localLogin);
        QCOMPARE(p.value("login_time").toInt(), 3);
    }
    // The kit is logged in with the cloud user name after the successful cloud login only.
    QVERIFY(!logins[0].contains("login_id"));
    QVERIFY(!logins[1].contains("login_id"));
    QCOMPARE(logins[2].value("login_id").toString(), QString("alice@cloud"));
}

void TstDataAcquisionCtrl::screenPeriods_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("lengthMs");
    QTest::addColumn<int>("seconds");   // 0: no event
    QTest::addColumn<QString>("text");
    QTest::newRow("exactly 5 s") << 4 << 5000 << 0 << QString();
    QTest::newRow("5.999 s") << 4 << 5999 << 0 << QString();
    QTest::newRow("6 s") << 4 << 6000 << 6 << "4分屏";
    QTest::newRow("top and bottom") << 2 << 6000 << 6 << "上下2分屏";
    QTest::newRow("left and right") << 3 << 7500 << 7 << "左右2分屏";
    QTest::newRow("nine") << 9 << 60000 << 60 << "9分屏";
}

void TstDataAcquisionCtrl::screenPeriods()
{
    QFETCH(int, mode);
    QFETCH(int, lengthMs);
    QFETCH(int, seconds);
    QFETCH(QString, text);
    usage()->setScreenMode(mode);
    events(QString());   // whatever the earlier period gave
    advance(lengthMs);
    usage()->setScreenMode(1);
    const QList<QJsonObject> got = events("UCRealPlayScreenResult");
    QCOMPARE(got.size(), seconds ? 1 : 0);
    if (seconds) {
        const QJsonObject p = Fixture::props(got[0]);
        QCOMPARE(p.value("preview_duration").toInt(), seconds);
        QCOMPARE(p.value("screen_mode").toString(), text);
        QCOMPARE(p.value("is_patrol").toBool(), false);
    }
}

void TstDataAcquisionCtrl::speedPeriods_data()
{
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("lengthMs");
    QTest::addColumn<int>("seconds");   // 0: no event
    QTest::addColumn<QString>("text");
    QTest::newRow("1,999 ms") << 2 << 1999 << 0 << QString();
    QTest::newRow("2,000 ms") << 2 << 2000 << 2 << "2倍数";
    QTest::newRow("quarter speed") << -4 << 3500 << 3 << "1/4倍数";
    QTest::newRow("32x") << 32 << 10000 << 10 << "32倍数";
}

void TstDataAcquisionCtrl::speedPeriods()
{
    QFETCH(int, speed);
    QFETCH(int, lengthMs);
    QFETCH(int, seconds);
    QFETCH(QString, text);
    usage()->setReplayMultiplier(speed);
    advance(lengthMs);
    usage()->setReplayMultiplier(0);
    advance(10000);
    usage()->setReplayMultiplier(0);   // no period runs: nothing
    const QList<QJsonObject> got = events("UCReplayMultiplierResult");
    QCOMPARE(got.size(), seconds ? 1 : 0);
    if (seconds) {
        const QJsonObject p = Fixture::props(got[0]);
        QCOMPARE(p.value("playback_duration").toInt(), seconds);
        QCOMPARE(p.value("multiplier").toString(), text);
    }
}

void TstDataAcquisionCtrl::patrolTourReportsThePeriodTwiceFromOneStart()
{
    usage()->setScreenMode(4);
    events(QString());
    const int from = m_messages.size();
    advance(7000);
    usage()->setPatrolState(true);
    advance(2000);
    usage()->setPatrolState(true);
    advance(2000);
    usage()->setPatrolState(true);
    advance(2000);
    usage()->setPatrolState(false);

    const QList<QJsonObject> sent = messagesFrom(from, 3);
    QCOMPARE(sent.size(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(sent[i], QJsonObject({{"type", "DataAcquisition"}, {"PatrolCount", i + 1}}));
    const QList<QJsonObject> got = events("UCRealPlayScreenResult");
    QCOMPARE(got.size(), 2);
    QCOMPARE(Fixture::props(got[0]).value("preview_duration").toInt(), 7);
    QCOMPARE(Fixture::props(got[0]).value("is_patrol").toBool(), false);
    QCOMPARE(Fixture::props(got[1]).value("preview_duration").toInt(), 13);
    QCOMPARE(Fixture::props(got[1]).value("is_patrol").toBool(), true);
    QCOMPARE(Fixture::props(got[1]).value("screen_mode").toString(), QString("4分屏"));
}

void TstDataAcquisionCtrl::pageTurns()
{
    const int from = m_messages.size();
    usage()->countTurnPage();
    usage()->countTurnPage();
    const QList<QJsonObject> sent = messagesFrom(from, 2);
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent[0], QJsonObject({{"type", "DataAcquisition"}, {"TurnPageCount", 1}}));
    QCOMPARE(sent[1], QJsonObject({{"type", "DataAcquisition"}, {"TurnPageCount", 2}}));
}

void TstDataAcquisionCtrl::collectorDownKeepsEventsUntilItIsBack()
{
    usage()->setScreenMode(1);
    events(QString());
    m_fx.collector.setDown(true);
    for (int speed : {2, 4, 8}) {
        usage()->setReplayMultiplier(speed);
        advance(3000);
    }
    usage()->setReplayMultiplier(0);
    usage()->flushEvents();
    QCOMPARE(m_fx.collector.requests().size(), 0);
    const QString staging = m_fx.dir.filePath("staging_file/sensors_cached_data.json");
    QCOMPARE(sensors_analytics::StagingStore(staging, 200).count(), 3);

    m_fx.collector.setDown(false);
    usage()->flushEvents();
    usage()->flushEvents();
    QStringList sent;
    QSet<QString> ids;
    for (const QJsonObject &o : m_fx.collector.records()) {
        sent << Fixture::props(o).value("multiplier").toString();
        ids.insert(o.value("_track_id").toString());
    }
    QCOMPARE(sent, QStringList({"2倍数", "4倍数", "8倍数"}));
    QCOMPARE(ids.size(), 3);
    QCOMPARE(sensors_analytics::StagingStore(staging, 200).count(), 0);
    m_fx.collector.clear();
}

void TstDataAcquisionCtrl::exitThenTwoCrashes()
{
    usage()->onApplicationExit();
    QFile flag(m_fx.dir.filePath("crash_flag"));
    QVERIFY(flag.exists());   // a normal exit leaves it

    usage()->onCrash("SIGSEGV at 0x10");
    usage()->onCrash("SIGABRT");
    QVERIFY(!flag.exists());

    // Exit and crash flush by themselves.
    const QList<QJsonObject> crashed = m_fx.collector.recordsOf("UCCrashed");
    QCOMPARE(crashed.size(), 1);
    const QJsonObject c = Fixture::props(crashed[0]);
    QCOMPARE(c.value("$app_crashed_reason").toString(), QString("SIGSEGV at 0x10"));
    QVERIFY(c.contains("$event_duration") && c.contains("app_used_memery") && c.contains("free_memery_size"));
    const QList<QJsonObject> ends = m_fx.collector.recordsOf("UCEnd");
    QCOMPARE(ends.size(), 2);
    QCOMPARE(Fixture::props(ends[0]).value("method").toString(), QString("正常退出"));
    QCOMPARE(Fixture::props(ends[1]).value("method").toString(), QString("程序崩溃"));
    QCOMPARE(Fixture::props(ends[1]).value("patrol_count").toInt(), 3);
    QCOMPARE(Fixture::props(ends[1]).value("turn_page_count").toInt(), 2);
}

VANTORA_TEST_MAIN(TstDataAcquisionCtrl)
#include "tst_data_acquision_ctrl.moc"
