// The program log: level mask, the datagram form on 127.0.0.1:3000 (prefix, comma,
// line, line feed), the port VANTORA_LOG_PORT names, cutting of long lines, masking of
// secrets, and stop. The datagrams come to a port of the test's own (other programs on
// the machine log to 3000 at the same time).

#include "log_printf.h"
#include "log_secret_mask.h"
#include "socket_log_manager.h"
#include "test_support.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QUdpSocket>

#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

class TstProgramLog : public QObject
{
    Q_OBJECT
    QUdpSocket m_sock;
    QList<QByteArray> m_got;

    void drain()
    {
        while (m_sock.hasPendingDatagrams()) {
            QByteArray d(int(m_sock.pendingDatagramSize()), 0);
            m_sock.readDatagram(d.data(), d.size());
            m_got.append(d);
        }
    }
    // Waits for a datagram holding `marker`; returns it (empty on time-out).
    QByteArray waitFor(const QByteArray &marker, int ms = 10000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            m_sock.waitForReadyRead(20);
            drain();
            for (const QByteArray &d : qAsConst(m_got))
                if (d.contains(marker))
                    return d;
        }
        return QByteArray();
    }
    bool arrived(const QByteArray &marker) const
    {
        for (const QByteArray &d : m_got)
            if (d.contains(marker))
                return true;
        return false;
    }
    // Lines leave in order through one sender: once `sentinel` is here, every
    // earlier line that was going to be sent is here too.
    void sync(const char *sentinel)
    {
        const uint32_t mask = logLevelMask();
        setLogLevelMask(0);
        logPrintf(0, "%s", sentinel);
        QVERIFY2(!waitFor(sentinel).isEmpty(), sentinel);
        // restore exactly
        if (mask == 0x0FFFFFFFu)
            setLogLevelMask(27);
        else if (mask == 0)
            setLogLevelMask(-1);
        else
            setLogLevelMask(31 - __builtin_clz(mask));
    }

private slots:
    void initTestCase()
    {
        // without the variable the log goes to 3000
        qunsetenv(SocketLogManager::kPortVariable);
        QCOMPARE(SocketLogManager::port(), quint16(3000));
        QVERIFY(m_sock.bind(QHostAddress(QHostAddress::LocalHost), 0));
        SocketLogManager::setPort(m_sock.localPort());
    }

    void portVariable_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("port");
        QTest::newRow("unset") << QByteArray() << 3000;
        QTest::newRow("4000") << QByteArray("4000") << 4000;
        QTest::newRow("spaces") << QByteArray(" 4001 ") << 4001;
        QTest::newRow("65535") << QByteArray("65535") << 65535;
        QTest::newRow("0") << QByteArray("0") << 3000;
        QTest::newRow("-5") << QByteArray("-5") << 3000;
        QTest::newRow("70000") << QByteArray("70000") << 3000;
        QTest::newRow("text") << QByteArray("log") << 3000;
    }
    void portVariable()
    {
        QFETCH(QByteArray, value);
        QTEST(int(SocketLogManager::portFromSetting(value)), "port");
    }

    void maskBeforeFirstSetCoversLevels0To27()
    {
        QCOMPARE(logLevelMask(), 0x0FFFFFFFu);
        for (int level : {0, 5, 27, 28, 31})
            logPrintf(level, "default-mask-%d", level);
        sync("sync-default");
        QVERIFY(arrived("default-mask-0"));
        QVERIFY(arrived("default-mask-5"));
        QVERIFY(arrived("default-mask-27"));
        QVERIFY(!arrived("default-mask-28"));
        QVERIFY(!arrived("default-mask-31"));
    }

    // The send loop lives on a thread of the global pool: it must leave the pool room for
    // other work even when the pool has a single thread (a one-core machine).
    void sendLoopLeavesThePoolRoom()
    {
        logPrintf(0, "pool-room");
        QVERIFY(!waitFor("pool-room").isEmpty());   // the loop runs
        QThreadPool *pool = QThreadPool::globalInstance();
        const int max = pool->maxThreadCount();
        pool->setMaxThreadCount(1);
        auto ran = std::make_shared<std::atomic<bool>>(false);
        pool->start([ran] { *ran = true; });
        QElapsedTimer t;
        t.start();
        while (!*ran && t.elapsed() < 10000)
            QThread::msleep(10);
        pool->setMaxThreadCount(max);
        QVERIFY(*ran);
    }

    void levelMaskTable()
    {
        setLogLevelMask(0); // UI_CONFIG/LogLevel 0
        logPrintf(0, "lv0-on");
        logPrintf(1, "lv1-off");
        setLogLevelMask(3);
        logPrintf(35, "lv35-as-3");
        logPrintf(36, "lv36-as-4");
        setLogLevelMask(-1);
        QCOMPARE(logLevelMask(), 0u);
        logPrintf(0, "silenced-0");
        setLogLevelMask(31);
        QCOMPARE(logLevelMask(), 0xFFFFFFFFu);
        setLogLevelMask(40);
        QCOMPARE(logLevelMask(), 0xFFFFFFFFu);
        logPrintf(31, "lv31-on");
        sync("sync-levels");
        QVERIFY(arrived("lv0-on"));
        QVERIFY(!arrived("lv1-off"));
        QVERIFY(arrived("lv35-as-3"));
        QVERIFY(!arrived("lv36-as-4"));
        QVERIFY(!arrived("silenced-0"));
        QVERIFY(arrived("lv31-on"));
        setLogLevelMask(27);
    }

    void prefixFormat()
    {
        const QDateTime t(QDate(2026, 3, 2), QTime(14, 3, 7, 45));
        QCOMPARE(SocketLogManager::formatPrefix(t), QByteArray("[Vantora]:03-02 14:03:07:045"));
        QCOMPARE(SocketLogManager::formatPrefix(t).size(), SocketLogManager::kPrefixLength);
    }

    void datagramIsPrefixCommaLineLineFeed()
    {
        const QDateTime before = QDateTime::currentDateTime();
        logPrintf(0, "%s", "abc");
        logPrintf(0, "line-with-end\n");
        logPrintf(0, "num %d %s %05.1f", -7, "x", 2.5);
        sync("sync-form");
        QByteArray abc;
        for (const QByteArray &d : qAsConst(m_got))
            if (d.endsWith(",abc\n"))
                abc = d;
        QCOMPARE(abc.size(), 33);
        const QRegularExpression re("^\\[Vantora\\]:(\\d\\d)-(\\d\\d) (\\d\\d):(\\d\\d):(\\d\\d):(\\d\\d\\d),abc\\n$");
        const auto m = re.match(QString::fromLatin1(abc));
        QVERIFY2(m.hasMatch(), abc.constData());
        const QDateTime after = QDateTime::currentDateTime();
        const QDateTime stamp(QDate(before.date().year(), m.captured(1).toInt(), m.captured(2).toInt()),
                              QTime(m.captured(3).toInt(), m.captured(4).toInt(),
                                    m.captured(5).toInt(), m.captured(6).toInt()));
        QVERIFY(stamp >= before.addMSecs(-1) && stamp <= after);
        QVERIFY(waitFor("line-with-end").endsWith(",line-with-end\n\n"));
        QVERIFY(waitFor("num -7").endsWith(",num -7 x 002.5\n"));
    }

    void longLineIsCutAndStillEndsWithLineFeed()
    {
        QByteArray big(20000, 'q');
        for (int i = 0; i < big.size(); i += 1000)
            big[i] = char('A' + (i / 1000) % 26); // position marks
        big.prepend("LONG:");
        logPrintf(0, "%s", big.constData());
        const QByteArray d = waitFor("LONG:");
        QCOMPARE(d.size(), kLogLineSize - 1);
        QVERIFY(d.endsWith('\n'));
        const int room = kLogLineSize - 1 - SocketLogManager::kPrefixLength - 2;
        QCOMPARE(d.mid(SocketLogManager::kPrefixLength + 1, room), big.left(room));
    }

    void encodingErrorSendsFixedText()
    {
        const wchar_t bad[] = {wchar_t(-1), 0};
        logPrintf(0, "%ls", bad);
        QVERIFY(!waitFor(",LOG ERROR: encoding failed,ret=-1\n").isEmpty());
    }

    void secretsAreMaskedInDatagrams()
    {
        logPrintf(0, "login user=%s password=%s token:%s done", "admin", "hunter2", "tk-991");
        const QByteArray d = waitFor("login user=admin");
        QVERIFY2(d.endsWith(",login user=admin password=*** token:*** done\n"), d.constData());
        QVERIFY(!d.contains("hunter2") && !d.contains("tk-991"));
    }

    void maskTable_data()
    {
        QTest::addColumn<QByteArray>("in");
        QTest::addColumn<QByteArray>("out");
        QTest::newRow("plain") << QByteArray("device 3 online, key frame") << QByteArray("device 3 online, key frame");
        QTest::newRow("query") << QByteArray("GET /api?user=a&passWord=s3cret&x=1") << QByteArray("GET /api?user=a&passWord=***&x=1");
        QTest::newRow("json") << QByteArray("{\"userName\":\"bob\",\"password\":\"p\\\"q\",\"accessToken\" : \"eyJ\"}")
                              << QByteArray("{\"userName\":\"bob\",\"password\":\"***\",\"accessToken\" : \"***\"}");
        QTest::newRow("json number") << QByteArray("{\"pwd\":123456}") << QByteArray("{\"pwd\":***}");
        QTest::newRow("xml element") << QByteArray("<REQUEST_PARAM><UserName>admin</UserName><Password>abc 123</Password></REQUEST_PARAM>")
                                     << QByteArray("<REQUEST_PARAM><UserName>admin</UserName><Password>***</Password></REQUEST_PARAM>");
        QTest::newRow("xml attribute") << QByteArray("<REQUEST_PARAM UserName=\"admin\" PassWord=\"x y\"/>")
                                       << QByteArray("<REQUEST_PARAM UserName=\"admin\" PassWord=\"***\"/>");
        QTest::newRow("key names") << QByteArray("appKey=ABCD secret_key: zz aesKey=\"k\"")
                                   << QByteArray("appKey=*** secret_key: *** aesKey=\"***\"");
        QTest::newRow("space after separator") << QByteArray("password= next one") << QByteArray("password= *** one");
        QTest::newRow("word without value") << QByteArray("password changed for admin") << QByteArray("password changed for admin");
        QTest::newRow("at end") << QByteArray("token=") << QByteArray("token=");
        QTest::newRow("unterminated quote") << QByteArray("password=\"abc") << QByteArray("password=\"***");
        QTest::newRow("speech queries") << QByteArray("GET /oauth/2.0/token?grant_type=client_credentials&client_id=AbC123&client_secret=s3 HTTP/1.0")
                                        << QByteArray("GET /oauth/2.0/token?grant_type=client_credentials&client_id=***&client_secret=*** HTTP/1.0");
        QTest::newRow("tok only as its own name") << QByteArray("/text2audio?cuid=VNT&tok=24.abc&tex=hi stock=3 tokyo=1")
                                                  << QByteArray("/text2audio?cuid=VNT&tok=***&tex=hi stock=3 tokyo=1");
    }
    void maskTable()
    {
        QFETCH(QByteArray, in);
        QFETCH(QByteArray, out);
        std::string got;
        maskLogSecrets(in.constData(), got);
        QCOMPARE(QByteArray::fromStdString(got), out);
    }

    void linesFromManyThreadsArriveOnceInOrder()
    {
        m_got.clear();
        const int threads = 4, perThread = 50;
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([t] {
                for (int i = 0; i < perThread; ++i)
                    logPrintf(0, "mt-%d-%03d", t, i);
            });
        for (auto &w : workers)
            w.join();
        sync("sync-threads");
        QVector<int> next(threads, 0);
        int total = 0;
        for (const QByteArray &d : qAsConst(m_got)) {
            const int at = d.indexOf(",mt-");
            if (at < 0)
                continue;
            const int t = d.mid(at + 4, 1).toInt();
            const int i = d.mid(at + 6, 3).toInt();
            QCOMPARE(i, next[t]); // once each, in the order each thread logged them
            ++next[t];
            ++total;
        }
        QCOMPARE(total, threads * perThread);
    }

    // Last: stop is final for the process.
    void stopDropsLaterLines()
    {
        QElapsedTimer t;
        t.start();
        SocketLogManager::instance()->stop();
        QVERIFY(t.elapsed() < 2500);
        logPrintf(0, "after-stop");
        QTest::qWait(300);
        drain();
        QVERIFY(!arrived("after-stop"));
    }
};

VANTORA_TEST_MAIN_CORE(TstProgramLog)
#include "tst_program_log.moc"
