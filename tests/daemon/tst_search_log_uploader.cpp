// Log search and extraction over day files written as the log manager names them.

#include "log_manager.h"
#include "search_log_uploader.h"
#include "test_support.h"

#include <QDir>
#include <QSignalSpy>

namespace {

QStringList g_log;
void captureLog(QtMsgType, const QMessageLogContext &, const QString &msg) { g_log << msg; }

const QString kStamp = QStringLiteral("yyyy-MM-dd hh:mm:ss");

} // namespace

class TestSearchLogUploader : public QObject
{
    Q_OBJECT

    std::unique_ptr<vantora::test::TempProgramDir> m_dir;
    QString m_work;

    void appendLine(const QDateTime &t, const QString &text)
    {
        QFile f(LogManager::getLogFilePathByDate(t.date()));
        QVERIFY(f.open(QIODevice::Append));
        f.write((t.toString(kStamp) + ".000 [important]," + text + "\n").toUtf8());
    }
    void appendRaw(const QDate &day, const QString &line)
    {
        QFile f(LogManager::getLogFilePathByDate(day));
        QVERIFY(f.open(QIODevice::Append));
        f.write((line + "\n").toUtf8());
    }
    QStringList output() const
    {
        QFile f(m_work + "/output.log");
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n');
    }
    // One search; returns the reported result.
    int search(int seconds)
    {
        SearchLogUploader uploader;
        QSignalSpy finished(&uploader, &SearchLogUploader::uploadFinished);
        uploader.searchLogs(LogManager::logDir(), seconds);
        return finished.isEmpty() ? -1 : finished.at(0).at(0).toInt();
    }

private slots:
    void initTestCase() { qInstallMessageHandler(captureLog); }
    void init()
    {
        m_dir = std::make_unique<vantora::test::TempProgramDir>();
        LogManager::setLogDir(m_dir->filePath("Log_Dir"));
        QDir().mkpath(m_dir->filePath("Log_Dir"));
        m_work = m_dir->filePath("work");
        QDir().mkpath(m_work);
        QDir::setCurrent(m_work);
        g_log.clear();
    }

    void lineTimes_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("expected");
        QTest::newRow("dash") << "2024-05-01 10:00:00.123 [info],x" << "2024-05-01 10:00:00";
        QTest::newRow("slash") << "[Vantora] 2024/05/01 10:00:00 started" << "2024-05-01 10:00:00";
        QTest::newRow("iso") << "{\"timestamp\":\"2024-05-01T10:00:00\"}" << "2024-05-01 10:00:00";
        QTest::newRow("impossible date, then a slash one") << "2024-13-45 10:00:00 at 2024/05/02 11:00:00"
                                                           << "2024-05-02 11:00:00";
        QTest::newRow("none") << "    at frame 3" << "";
        QTest::newRow("date only") << "2024-05-01 nothing" << "";
    }
    void lineTimes()
    {
        QFETCH(QString, line);
        QFETCH(QString, expected);
        const QDateTime t = SearchLogUploader::parseLineTime(line);
        QCOMPARE(t.isValid() ? t.toString(kStamp) : QString(), expected);
    }

    // Lines every 10 s over the last three hours (in the files of the days they belong
    // to), searched with windows from minutes to more than all of them: the jump and
    // boundary searches must find exactly the lines a full scan would. No line lies within
    // 5 s of the threshold, whatever the search's own "now".
    void searchFindsExactlyTheWindow_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::newRow("3 min") << 180;
        QTest::newRow("61 min") << 3660;
        QTest::newRow("2 h 59 min") << 10740;
        QTest::newRow("all and more") << 20000;
    }
    void searchFindsExactlyTheWindow()
    {
        QFETCH(int, seconds);
        const QDateTime now = QDateTime::currentDateTime();
        QStringList expected;
        for (int age = 3 * 3600 + 5; age > 0; age -= 10) {
            const QDateTime t = now.addSecs(-age);
            appendLine(t, QString::number(age));
            if (age < seconds)
                expected << t.toString(kStamp) + ".000 [important]," + QString::number(age);
        }
        QCOMPARE(search(seconds), int(SearchLogUploader::UploadSuccess));
        const QStringList out = output();
        QCOMPARE(out.size(), expected.size());
        QCOMPARE(out, expected);
    }

    void earlierDaysComeFirstAndTheWalkStops()
    {
        const QDate today = QDate::currentDate();
        const QDateTime now = QDateTime::currentDateTime();
        // Three days back: never reached, since the day before holds an older first line.
        appendRaw(today.addDays(-3), QDateTime(today.addDays(-3), QTime(12, 0)).toString(kStamp) + " far");
        appendRaw(today.addDays(-2), QDateTime(today.addDays(-2), QTime(6, 0)).toString(kStamp) + " old");
        appendRaw(today.addDays(-2), QDateTime(today.addDays(-2), QTime(20, 0)).toString(kStamp) + " kept 1");
        appendRaw(today.addDays(-2), "  continued");
        appendRaw(today.addDays(-1), QDateTime(today.addDays(-1), QTime(1, 0)).toString(kStamp) + " kept 2");
        appendRaw(today, now.addSecs(-5).toString(kStamp) + " kept 3");
        const QDateTime threshold(today.addDays(-2), QTime(19, 0));
        QCOMPARE(search(int(threshold.secsTo(now))), int(SearchLogUploader::UploadSuccess));
        const QStringList out = output();
        QCOMPARE(out.size(), 4);
        QVERIFY(out[0].endsWith(" kept 1"));
        QCOMPARE(out[1], QStringLiteral("  continued"));
        QVERIFY(out[2].endsWith(" kept 2"));
        QVERIFY(out[3].endsWith(" kept 3"));
        const QString farPath = LogManager::getLogFilePathByDate(today.addDays(-3));
        for (const QString &l : qAsConst(g_log))
            QVERIFY2(!l.contains(farPath), qPrintable(l));
    }

    void linesWithoutTimeKeptOnlyAfterAKeptLine()
    {
        const QDateTime now = QDateTime::currentDateTime();
        const QDate day = now.date();
        // Stamps decide, not the file a line is in: these may reach into yesterday.
        const QDateTime old = now.addSecs(-3000);
        appendRaw(day, old.toString(kStamp) + " too old");
        appendRaw(day, "orphan continuation");
        appendRaw(day, "");
        appendRaw(day, now.addSecs(-10).toString(kStamp) + " fresh");
        appendRaw(day, "   stack frame");
        appendRaw(day, "   ");
        appendRaw(day, now.addSecs(-5).toString(kStamp) + " fresher");
        QCOMPARE(search(60), int(SearchLogUploader::UploadSuccess));
        const QStringList out = output();
        QCOMPARE(out.size(), 3);
        QVERIFY(out[0].endsWith(" fresh"));
        QCOMPARE(out[1], QStringLiteral("   stack frame"));
        QVERIFY(out[2].endsWith(" fresher"));
    }

    void nothingInTheWindowLeavesOutputAlone()
    {
        QFile earlier(m_work + "/output.log");
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("from before");
        earlier.close();
        const QDateTime now = QDateTime::currentDateTime();
        appendRaw(now.date().addDays(-1), QDateTime(now.date().addDays(-1), QTime(1, 0)).toString(kStamp) + " old");

        SearchLogUploader uploader;
        QSignalSpy finished(&uploader, &SearchLogUploader::uploadFinished);
        uploader.searchLogs(QString(), 60);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), int(SearchLogUploader::UploadNotFound));
        QCOMPARE(finished.at(0).at(1).toString(), QStringLiteral("NOTFOUND"));
        QCOMPARE(output(), QStringList{"from before"});

        // No file on any day at all: the same, after at most 29 earlier days.
        QDir(LogManager::logDir()).removeRecursively();
        QCOMPARE(search(3600 * 24 * 40), int(SearchLogUploader::UploadNotFound));
        int earlierDays = 0;
        for (const QString &l : qAsConst(g_log))
            earlierDays += l.contains("Process the log files of the previous day:");
        QCOMPARE(earlierDays, 1 + 29);   // the first search stopped after yesterday
    }

    void unwritableOutputIsReported()
    {
        appendRaw(QDate::currentDate(), QDateTime::currentDateTime().toString(kStamp) + " now");
        QDir().mkpath(m_work + "/output.log");   // a folder where the file should go
        QCOMPARE(search(60), int(SearchLogUploader::UploadWriteFailed));
    }
};

VANTORA_TEST_MAIN_CORE(TestSearchLogUploader)
#include "tst_search_log_uploader.moc"
