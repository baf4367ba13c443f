// Adapter listing and reachability, on loopback only.

#include "network_fundara.h"
#include "test_support.h"

#include <QElapsedTimer>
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

VANTORA_TEST_MAIN_CORE(TstNetworkFundara)
#include "tst_network_fundara.moc"
