// Usage analytics in test mode 2: the collector's test project and the kit's console log;
// and the texts and addresses the events are built from.

#include "usage_test_fixture.h"

#include <QFile>

#include <cstdio>
#include <unistd.h>

using namespace usage_test;

class TstDataAcquisionTestMode : public QObject
{
    Q_OBJECT

    Fixture m_fx;

private slots:
    void testModeUsesTheTestProjectAndTheConsoleLog()
    {
        QVERIFY(m_fx.setUp(false));
        LocalConfig::instance()->setIniValue("UI_CONFIG/TestMode", 2);

        // The console log goes to standard error: catch it in a file.
        const QString logFile = m_fx.dir.filePath("stderr.txt");
        std::fflush(stderr);
        const int saved = ::dup(2);
        FILE *capture = std::fopen(logFile.toLocal8Bit().constData(), "w");
        QVERIFY(capture);
        ::dup2(::fileno(capture), 2);
        DataAcquisionCtrl::instance()->onApplicationStart();
        std::fflush(stderr);
        ::dup2(saved, 2);
        ::close(saved);
        std::fclose(capture);

        QCOMPARE(DataAcquisionCtrl::instance()->serverUrl(),
                 m_fx.collector.baseUrl() + "/sa?project=default");
        QFile log(logFile);
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().contains("[analytics] staged {"));
        QCOMPARE(m_fx.flushed("UCStart").size(), 1);
        QCOMPARE(m_fx.collector.requests().value(0).target, QString("/sa?project=default"));
        QVERIFY(m_fx.collector.recordsOf("UCInstall").isEmpty());   // not a first run
    }

    void serverUrl_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("testMode");
        QTest::addColumn<QString>("url");
        QTest::newRow("production") << "sa.example.com" << 0 << "https://sa.example.com/sa?project=production";
        QTest::newRow("test 1") << "sa.example.com:8443" << 1 << "https://sa.example.com:8443/sa?project=default";
        QTest::newRow("own scheme") << "http://127.0.0.1:9/" << 0 << "http://127.0.0.1:9/sa?project=production";
        QTest::newRow("no host") << "" << 0 << QString();
        QTest::newRow("blank host") << "  " << 2 << QString();
    }
    void serverUrl()
    {
        QFETCH(QString, host);
        QFETCH(int, testMode);
        QFETCH(QString, url);
        QCOMPARE(DataAcquisionCtrl::serverUrlFor(host, testMode), url);
    }

    void texts()
    {
        QCOMPARE(DataAcquisionCtrl::screenModeText(1), QString("1分屏"));
        QCOMPARE(DataAcquisionCtrl::screenModeText(2), QString("上下2分屏"));
        QCOMPARE(DataAcquisionCtrl::screenModeText(3), QString("左右2分屏"));
        QCOMPARE(DataAcquisionCtrl::screenModeText(64), QString("64分屏"));
        QCOMPARE(DataAcquisionCtrl::multiplierText(1), QString("1倍数"));
        QCOMPARE(DataAcquisionCtrl::multiplierText(-8), QString("1/8倍数"));
        QCOMPARE(DataAcquisionCtrl::multiplierText(-2), QString("1/2倍数"));
    }
};

VANTORA_TEST_MAIN(TstDataAcquisionTestMode)
#include "tst_data_acquision_test_mode.moc"
