// Day files of the watchdog log: one file per key and day, lines appended whole from
// many threads, old days removed by the cache-day count, foreign files left alone.

#include "log_manager.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <thread>
#include <vector>

class TstLogManager : public QObject
{
    Q_OBJECT

    vantora::test::TempProgramDir m_dir;

    static QStringList readLines(const QString &path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        LogManager::setLogDir(m_dir.filePath(QStringLiteral("Log_Dir")));
    }

    void defaultDirectoryIsBesideTheProgram()
    {
        LogManager::setLogDir(QString());
        QCOMPARE(LogManager::logDir(), QCoreApplication::applicationDirPath() + QStringLiteral("/Log_Dir/"));
        LogManager::setLogDir(m_dir.filePath(QStringLiteral("Log_Dir")));
    }

    void linesGoToTheKeysDayFile()
    {
        const QDate today = QDate::currentDate();
        const QString line = QStringLiteral("2026-01-02 03:04:05.678 [important],first\n");
        QVERIFY(LogManager::printLog(QString(), line));
        QVERIFY(LogManager::printLog(QString(), QStringLiteral("no line feed")));
        QVERIFY(LogManager::printLog(QStringLiteral("Server"), QStringLiteral("sdk line\n")));

        const QString mainFile = LogManager::getLogFilePathByDate(today);
        QCOMPARE(QFileInfo(mainFile).fileName(), today.toString(QStringLiteral("yyyy-MM-dd")) + ".log");
        QCOMPARE(readLines(mainFile), (QStringList{line.trimmed(), QStringLiteral("no line feed")}));
        QCOMPARE(readLines(LogManager::getLogFilePathByDate(today, QStringLiteral("Server"))),
                 QStringList{QStringLiteral("sdk line")});

        // A key from the link cannot point outside the log folder.
        QVERIFY(LogManager::printLog(QStringLiteral("../../evil"), QStringLiteral("x\n")));
        const QString evil = LogManager::getLogFilePathByDate(today, QStringLiteral("../../evil"));
        QCOMPARE(QFileInfo(evil).absolutePath(), QFileInfo(mainFile).absolutePath());
        QVERIFY(QFile::exists(evil));
    }

    void concurrentLinesArriveWholeAndOnce()
    {
        const QString key = QStringLiteral("Concurrent");
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([t, key] {
                for (int i = 0; i < 300; ++i)
                    LogManager::printLog(key, QStringLiteral("thread %1 line %2 %3\n").arg(t).arg(i).arg(QString(40, 'x')));
            });
        for (auto &th : threads)
            th.join();
        const QStringList lines = readLines(LogManager::getLogFilePathByDate(QDate::currentDate(), key));
        QCOMPARE(lines.size(), 8 * 300);
        QCOMPARE(QSet<QString>(lines.begin(), lines.end()).size(), 8 * 300);
    }

    void cacheDaysRemoveOnlyOldDayFiles()
    {
        const QDir dir(LogManager::logDir());
        const QDate today = QDate::currentDate();
        auto dayName = [](const QDate &d, const QString &prefix) {
            return prefix + d.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log");
        };
        const QStringList old{dayName(today.addDays(-3), ""), dayName(today.addDays(-30), "Server_")};
        const QStringList kept{dayName(today.addDays(-2), ""), dayName(today, "Server_"),
                               QStringLiteral("notes.txt"), QStringLiteral("output.log"),
                               QStringLiteral("Server_2020-01-01.txt")};
        for (const QString &name : old + kept) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::Append));
        }
        LogManager::setLogCacheDays(3);   // today and the two days before
        QCOMPARE(LogManager::logCacheDays(), 3);
        for (const QString &name : old)
            QVERIFY2(!dir.exists(name), qPrintable(name));
        for (const QString &name : kept)
            QVERIFY2(dir.exists(name), qPrintable(name));

        LogManager::setLogCacheDays(0);   // keep everything
        QVERIFY(dir.exists(kept.first()));
    }

    void unwritableDirectoryFails()
    {
        // Not even root can create folders below /proc.
        LogManager::setLogDir(QStringLiteral("/proc/nonexistent/Log_Dir"));
        QVERIFY(!LogManager::printLog(QString(), QStringLiteral("lost\n")));
        LogManager::setLogDir(m_dir.filePath(QStringLiteral("Log_Dir")));
    }
};

VANTORA_TEST_MAIN_CORE(TstLogManager)
#include "tst_log_manager.moc"
