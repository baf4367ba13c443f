// The start-up of real copies of the built program, seen from outside through the
// program log on 127.0.0.1:3000: the command-line table and the render mode chosen
// from the stored play settings.

#include "local_config.h"
#include "program_copy.h"

#include <QRegularExpression>
#include <QUdpSocket>

class TstStartupProcess : public QObject
{
    Q_OBJECT
    QUdpSocket m_sock;
    QList<QByteArray> m_got;

    // The start line that the process `pid` logged.
    QByteArray startLine(qint64 pid, int ms = 15000)
    {
        const QByteArray marker = " start: pid=" + QByteArray::number(pid) + " ";
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            for (const QByteArray &d : qAsConst(m_got))
                if (d.contains(marker))
                    return d;
            m_sock.waitForReadyRead(50);
            while (m_sock.hasPendingDatagrams()) {
                QByteArray d(int(m_sock.pendingDatagramSize()), 0);
                m_sock.readDatagram(d.data(), d.size());
                m_got << d;
            }
        }
        return QByteArray();
    }
    static int field(const QByteArray &line, const char *name)
    {
        const auto m = QRegularExpression(QStringLiteral(" %1=(\\d+)").arg(name)).match(QString::fromLatin1(line));
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }

private slots:
    void initTestCase()
    {
        // a log port of our own, handed to the copies: other programs on this machine log
        // to the default one
        QVERIFY(m_sock.bind(QHostAddress(QHostAddress::LocalHost), 0));
        qputenv("VANTORA_LOG_PORT", QByteArray::number(m_sock.localPort()));
    }

    void commandLineTable_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("id");
        QTest::newRow("no arguments") << QStringList{} << 8080 << 0;
        QTest::newRow("9000 1234") << QStringList{"9000", "1234"} << 9000 << 1234;
        QTest::newRow("0 1234") << QStringList{"0", "1234"} << 8080 << 0;
        QTest::newRow("70000 1234") << QStringList{"70000", "1234"} << 8080 << 0;
        QTest::newRow("9000 x") << QStringList{"9000", "x"} << 8080 << 0;
        QTest::newRow("one argument") << QStringList{"9000"} << 8080 << 0;
    }
    void commandLineTable()
    {
        QFETCH(QStringList, args);
        QFETCH(int, port);
        QFETCH(int, id);
        ProgramCopy copy;
        QVERIFY(copy.isValid());
        QProcess *p = copy.start(args);
        const QByteArray line = startLine(p->processId());
        QVERIFY2(!line.isEmpty(), p->readAll().constData());
        QVERIFY(line.startsWith("[Vantora]:"));
        QCOMPARE(field(line, "port"), port);
        QCOMPARE(field(line, "watchdog"), id);
    }

    void renderModeFromVideoOutput_data()
    {
        QTest::addColumn<int>("videoOutput");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("frameImage");
        QTest::addColumn<int>("shared");
        QTest::newRow("2 frame image") << 2 << 0 << 1 << 1;
        QTest::newRow("0 OpenGL") << 0 << 0 << 0 << 1;
        QTest::newRow("1 Direct3D 9") << 1 << 1 << 0 << 0;
    }
    void renderModeFromVideoOutput()
    {
        QFETCH(int, videoOutput);
        QFETCH(int, mode);
        QFETCH(int, frameImage);
        QFETCH(int, shared);
        ProgramCopy copy;
        QVERIFY(copy.isValid());
        // store the play setting in the copy's own database, as the settings page does
        QVERIFY(LocalConfig::instance()->init(copy.dir().toStdString()) >= -1);
        TPlaySettings play {};
        QCOMPARE(getLocalConfig(CFG_ITEM_PLAY, &play), 0);
        play.videoOutput = videoOutput;
        QCOMPARE(setLocalConfig(CFG_ITEM_PLAY, &play), 0);

        QProcess *p = copy.start({});
        const QByteArray line = startLine(p->processId());
        QVERIFY2(!line.isEmpty(), p->readAll().constData());
        QCOMPARE(field(line, "renderMode"), mode);
        QCOMPARE(field(line, "frameImageMode"), frameImage);
        QCOMPARE(field(line, "shareContexts"), shared);
    }
};

VANTORA_TEST_MAIN_CORE(TstStartupProcess)
#include "tst_startup_process.moc"
