// Adapter listing and reachability, on loopback only.

#include "network_fundara.h"
#include "test_support.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

#include <cstring>
#include <unistd.h>
#include <QRegularExpression>

class TstNetworkFundara : public QObject
{
    Q_OBJECT

private slots:
    void loopbackIsOnline()
    {
        QVERIFY(NetworkFundara::isOnline(QStringLiteral("127.0.0.1"), 1, 1000));
        QVERIFY(NetworkFundara::isOnline(QStringLiteral("127.0.0.2"), 3, 1000));   // all of 127/8 is local
    }

    void nothingToReachIsOffline_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("tries");
        QTest::newRow("empty host") << QString() << 3;
        QTest::newRow("blank host") << QStringLiteral("  ") << 3;
        QTest::newRow("no tries") << QStringLiteral("127.0.0.1") << 0;
    }

    void nothingToReachIsOffline()
    {
        QFETCH(QString, host);
        QFETCH(int, tries);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!NetworkFundara::isOnline(host, tries, 500));
        QVERIFY(clock.elapsed() < 5000);
    }

    // In a network namespace of its own the test can allow ICMP sockets (the echo path)
    // and take loopback down (nothing answers), without touching the machine's network.
    void privateNamespace_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("online");
        // A setup step that fails exits with 3: the case cannot be set up here.
        const QString allowPing = QStringLiteral("echo '0 2147483647' > /proc/sys/net/ipv4/ping_group_range || exit 3; ");
        const QString loUp = QStringLiteral("ip link set lo up || exit 3; ");
        QTest::newRow("echo answered") << allowPing + loUp << true;
        QTest::newRow("echo unanswered") << allowPing << false;
        QTest::newRow("connect refused") << loUp << true;
        QTest::newRow("connect unreachable") << QString() << false;
    }

    void privateNamespace()
    {
        QFETCH(QString, setup);
        QFETCH(bool, online);
        const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
        if (::geteuid() != 0 || unshare.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty())
            QSKIP("needs root, unshare and ip for a private network namespace");
        if (QProcess::execute(unshare, {QStringLiteral("-n"), QStringLiteral("true")}) != 0)
            QSKIP("network namespaces are not available here");
        QProcess p;
        p.start(unshare, {QStringLiteral("-n"), QStringLiteral("sh"), QStringLiteral("-c"),
                          setup + QStringLiteral("exec \"$0\" --probe 127.0.0.1"),
                          QCoreApplication::applicationFilePath()});
        QVERIFY(p.waitForFinished(20000));
        if (p.exitCode() == 3)
            QSKIP("the namespace could not be set up");
        QCOMPARE(p.exitCode(), online ? 0 : 1);
    }

    void adaptersAreListedWithoutLoopback()
    {
        QVector<TLocalIPInfo> list(1);   // replaced, not appended to
        list[0].ip = QStringLiteral("stale");
        NetworkFundara::getNetworkInfo(list);
        const QRegularExpression dotted(QStringLiteral("^\\d{1,3}(\\.\\d{1,3}){3}$"));
        for (const TLocalIPInfo &info : list) {
            QVERIFY(info.ip != QLatin1String("stale"));
            QVERIFY2(dotted.match(info.ip).hasMatch(), qPrintable(info.ip));
            QVERIFY2(dotted.match(info.mask).hasMatch(), qPrintable(info.mask));
            QVERIFY(!info.ip.startsWith(QLatin1String("127.")));
            QVERIFY(info.gateway.isEmpty() || dotted.match(info.gateway).hasMatch());
            QVERIFY(!info.name.isEmpty());
        }
    }

    void macAddressesAreWellFormed()
    {
        const QStringList macs = NetworkFundara::getEthernetMacAddr();
        const QRegularExpression form(QStringLiteral("^[0-9A-F]{2}(:[0-9A-F]{2}){5}$"));
        for (const QString &mac : macs) {
            QVERIFY2(form.match(mac).hasMatch(), qPrintable(mac));
            QVERIFY(mac != QLatin1String("00:00:00:00:00:00"));
        }
        QCOMPARE(NetworkFundara::getEthernetMacAddr(), macs);   // stable order
    }
};

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--probe") == 0) {
        QCoreApplication app(argc, argv);
        return NetworkFundara::isOnline(QString::fromLatin1(argv[2]), 2, 300) ? 0 : 1;
    }
    vantora::test::prepareTestEnvironment();
    QCoreApplication app(argc, argv);
    TstNetworkFundara tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_network_fundara.moc"
