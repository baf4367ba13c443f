// A manual recording that the program's end cut short, as an operator meets it: scripts/run-demo
// on a private Xvfb, in a network namespace of the test's own, with the watchdog beside the
// program. The first local login's one-click add plays five panes, the toolbar's record button
// records them all, and some twelve seconds later the program is killed (SIGKILL). While it is
// down one of the cut files (the recorder's first channel) also loses the second half of its
// last fragment, as a power cut leaves a file. The watchdog starts the program again; every
// cut file then has its listed name, keeps what was recorded up to a few seconds before the
// kill (the torn one up to the fragment before its tear, to the byte), and local playback
// lists the torn one for today and plays it. The files changed moments before the watchdog's
// start, so the start's pass leaves them for 30 s and finishes them later in the same run.
// Screenshots: tests/screenshots/killed_*.png in the build tree.

#include "test_support.h"
#include "xvfb_screen.h"

#include <QDate>
#include <QDirIterator>

#include <csignal>

using namespace xvfb_screen;

namespace {

// The five panes of the one-click add in the 3 x 3 grid on a 1920 x 1080 screen.
QList<QRect> demoPanes()
{
    QList<QRect> panes;
    for (int i = 0; i < 5; ++i)
        panes << QRect(300 + (i % 3) * 558, 160 + (i / 3) * 318, 440, 200);
    return panes;
}

double ffprobeSeconds(const QString &file)
{
    return run("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file}).trimmed().toDouble();
}

// The start and end of the last moof and mdat pair that lies whole in the file; false when
// there is none.
bool lastWholeFragment(const QByteArray &bytes, qint64 *moof, qint64 *mdatStart, qint64 *mdatEnd)
{
    bool found = false;
    qint64 pos = 0, pendingMoof = -1;
    while (pos + 8 <= bytes.size()) {
        const auto *p = reinterpret_cast<const uchar *>(bytes.constData() + pos);
        qint64 size = qint64(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
        if (size == 1 && pos + 16 <= bytes.size()) {
            size = 0;
            for (int i = 8; i < 16; ++i)
                size = size << 8 | p[i];
        }
        const QByteArray type = bytes.mid(int(pos + 4), 4);
        if (size < 8 || pos + size > bytes.size())
            break;
        if (type == "moof") {
            pendingMoof = pos;
        } else if (type == "mdat" && pendingMoof >= 0) {
            *moof = pendingMoof;
            *mdatStart = pos;
            *mdatEnd = pos + size;
            found = true;
            pendingMoof = -1;
        }
        pos += size;
    }
    return found;
}

} // namespace

class TstKilledRecording : public QObject
{
    Q_OBJECT

    vantora::test::TempProgramDir m_tree;
    QString m_bin, m_display, m_shots;
    QProcess m_xvfb;

    QImage screen() { return readXwd(m_tree.filePath("fb/Xvfb_screen0")); }

    // Processes started from the tree's program file of that name.
    QList<pid_t> programs(const QString &name)
    {
        QList<pid_t> out;
        const QString exe = QFileInfo(m_bin + "/" + name).canonicalFilePath();
        for (const QString &e : QDir("/proc").entryList(QDir::Dirs)) {
            bool number = false;
            const int pid = e.toInt(&number);
            if (number && QFile::symLinkTarget("/proc/" + e + "/exe") == exe)
                out << pid_t(pid);
        }
        return out;
    }

    // scripts/run-demo on the test's tree, in the test's own network namespace
    void startDemo(QProcess &demo)
    {
        const QProcessEnvironment env = displayEnvironment(m_display, m_tree.path());
        demo.setProcessEnvironment(env);
        demo.setWorkingDirectory(vantora::test::sourceDir());
        demo.setProcessChannelMode(QProcess::MergedChannels);
        demo.setStandardOutputFile(m_tree.filePath("demo.log"));
        demo.start("bash", {vantora::test::sourceDir() + "/scripts/run-demo", m_tree.path()});
        QVERIFY(demo.waitForStarted(5000));
    }

    // The login dialog, then its Login button (the first run's "admin" and its remembered
    // password fill it).
    void logIn()
    {
        QRect dialog;
        QVERIFY2(vantora::test::waitFor([&] { return !(dialog = findWindowOfSize(m_display, QSize(532, 352))).isNull(); },
                                        60000),
                 "no login dialog");
        QRect both;
        QVERIFY(vantora::test::waitFor([&] {
            const QRect now = findWindowOfSize(m_display, QSize(532, 352));
            if (!now.isNull())
                dialog = now;
            const QRect row(dialog.x(), dialog.y() + 230, dialog.width(), 70);
            both = QRect();
            const QImage s = screen();
            for (int y = row.top(); y <= row.bottom(); ++y)
                for (int x = row.left(); x <= row.right(); ++x)
                    if (s.valid(x, y) && near(s.pixel(x, y), qRgb(0x21, 0xb0, 0x3e), 16))
                        both |= QRect(x, y, 1, 1);
            return both.width() > 150;
        }, 20000));
        QVERIFY(click(m_display, QPoint(both.left() + 30, both.center().y())));
    }

    // Moving pictures (two screens a second apart differ) in every rectangle.
    bool moving(const QList<QRect> &rects, int timeoutMs, const QString &shot)
    {
        QImage first, second;
        const bool ok = vantora::test::waitFor([&] {
            first = screen();
            QTest::qWait(1000);
            second = screen();
            for (const QRect &r : rects)
                if (blackShare(second, r) > 0.3 || changed(first, second, r) < 100)
                    return false;
            return true;
        }, timeoutMs);
        second.save(m_shots + "/" + shot);
        return ok;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tree.isValid());
        m_bin = m_tree.filePath("bin");
        for (const char *d : {"bin", "fb", "tmp", "home"})
            QVERIFY(QDir().mkpath(m_tree.filePath(d)));
        const QString copied = vantora::test::copyBuiltProgram(m_bin, {"Vantora", "VantoraDaemon", "devsim"});
        QVERIFY2(copied.isEmpty(), qPrintable(copied));
        m_shots = vantora::test::buildDir() + "/tests/screenshots";
        QDir().mkpath(m_shots);
        // a namespace of our own needs unshare and ip; the test fails, never skips, without them
        QVERIFY2(qEnvironmentVariableIsSet("VANTORA_BENCH_NETNS"),
                 "the test is not in a network namespace of its own (are unshare and ip installed?)");
        m_display = startXvfb(m_xvfb, m_tree.filePath("fb"));
        QVERIFY2(!m_display.isEmpty(), "Xvfb is not installed or named no display");
    }

    void cleanupTestCase()
    {
        // whatever check failed, nothing started from the tree outlives the test
        for (const QString &name : {QString("Vantora"), QString("VantoraDaemon"), QString("devsim")})
            for (pid_t pid : programs(name)) {
                ::kill(pid, SIGCONT);
                ::kill(pid, SIGKILL);
            }
        if (QTest::currentTestFailed()) {
            QFile log(m_tree.filePath("demo.log"));
            if (log.open(QIODevice::ReadOnly))
                qInfo().noquote() << QString::fromUtf8(log.readAll().right(4000));
        }
        m_xvfb.terminate();
        m_xvfb.waitForFinished(5000);
    }

    void killedWhileRecordingThenStartedAgain()
    {
        // "today" must stay one day from the recording to the playback
        const QTime now = QTime::currentTime();
        if (now > QTime(23, 57))
            QTest::qWait(now.msecsTo(QTime(23, 59, 59, 999)) + 5000);
        const QString today = QDate::currentDate().toString("yyyyMMdd");
        const QString video = m_bin + "/video";

        QProcess demo;
        startDemo(demo);
        logIn();
        QVERIFY2(moving(demoPanes(), 60000, "killed_first_start.png"), qPrintable(m_shots + "/killed_first_start.png"));

        // every pane records by hand: the toolbar's record button
        QVERIFY(click(m_display, QPoint(512, 1058)));
        QStringList parts;
        const auto inWriting = [&] {
            parts.clear();
            QDirIterator it(video, {"*.mp4.part"}, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                parts << it.next();
            return parts.size() == 5;
        };
        QVERIFY2(vantora::test::waitFor(inWriting, 15000), qPrintable(parts.join(',')));
        screen().save(m_shots + "/killed_recording.png");
        QTest::qWait(12000);

        // the watchdog is held while the program dies and the power cut tears a file
        const QList<pid_t> watchdogs = programs("VantoraDaemon");
        const QList<pid_t> killed = programs("Vantora");
        QCOMPARE(watchdogs.size(), 1);
        QCOMPARE(killed.size(), 1);
        QCOMPARE(::kill(watchdogs.first(), SIGSTOP), 0);
        QCOMPARE(::kill(killed.first(), SIGKILL), 0);
        const QDateTime killedAt = QDateTime::currentDateTime();
        QVERIFY(vantora::test::waitFor([&] { return programs("Vantora").isEmpty(); }, 10000));
        QVERIFY2(inWriting(), qPrintable(parts.join(',')));   // none finished on the way down

        const QString torn = [&] {
            for (const QString &p : parts)
                if (p.contains("/127.0.0.13/" + today + "/CH_01/"))
                    return p;
            return QString();
        }();
        QVERIFY2(!torn.isEmpty(), qPrintable(parts.join(',')));
        qint64 tornEnd = 0;
        {
            QFile f(torn);
            QVERIFY(f.open(QIODevice::ReadWrite));
            qint64 moof = 0, mdat = 0, mdatEnd = 0;
            QVERIFY(lastWholeFragment(f.readAll(), &moof, &mdat, &mdatEnd));
            QVERIFY(f.resize(mdat + (mdatEnd - mdat) / 2));
            tornEnd = moof;
        }
        QCOMPARE(::kill(watchdogs.first(), SIGCONT), 0);

        // the watchdog's start
        QVERIFY2(vantora::test::waitFor([&] { return !programs("Vantora").isEmpty(); }, 20000),
                 "the watchdog did not start the program again");
        logIn();
        QVERIFY2(moving(demoPanes().mid(2, 1), 60000, "killed_started_again.png"),
                 qPrintable(m_shots + "/killed_started_again.png"));
        // the files changed moments before the start: they are finished once they have been
        // quiet for 30 s, by the pass of this run, without another start
        const auto allFinished = [&] {
            for (const QString &part : qAsConst(parts))
                if (QFile::exists(part) || !QFile::exists(part.chopped(5)))
                    return false;
            return true;
        };
        QVERIFY2(vantora::test::waitFor(allFinished, 60000), "not finished within 60 s of the start");
        for (const QString &part : qAsConst(parts)) {
            const QString mp4 = part.chopped(5);
            QVERIFY2(!QFile::exists(part) && QFile::exists(mp4), qPrintable(part + " was not finished"));
            const QDateTime start = QDateTime::fromString(QFileInfo(mp4).fileName().left(14), "yyyyMMddHHmmss");
            QVERIFY2(start.isValid(), qPrintable(mp4));
            const double recorded = start.msecsTo(killedAt) / 1000.0;
            const double seconds = ffprobeSeconds(mp4);
            qInfo("%s: %.2f s of the %.2f s recorded until the kill%s", qPrintable(mp4.mid(video.size() + 1)), seconds,
                  recorded, part == torn ? " (torn)" : "");
            if (part == torn) {
                // up to the fragment the tear fell into
                QCOMPARE(QFileInfo(mp4).size(), tornEnd);
                QVERIFY2(seconds > recorded - 5 && seconds < recorded, qPrintable(QString("%1 of %2 s").arg(seconds).arg(recorded)));
            } else {
                QVERIFY2(seconds > recorded - 4 && seconds < recorded + 1,
                         qPrintable(QString("%1: %2 of %3 s").arg(mp4).arg(seconds).arg(recorded)));
            }
        }

        // local playback: the recorder's first channel lists today's torn recording and plays it
        QVERIFY(click(m_display, QPoint(609, 40)));
        QTest::qWait(2000);
        QVERIFY(click(m_display, QPoint(125, 419)));
        QVERIFY2(moving({QRect(260, 110, 760, 380)}, 20000, "killed_local_playback.png"),
                 qPrintable(m_shots + "/killed_local_playback.png"));

        // the main window's close button; run-demo ends with the program and devsim
        QVERIFY(click(m_display, QPoint(1903, 14)));
        QVERIFY2(demo.waitForFinished(30000), "the program did not end through its close button");
    }
};

VANTORA_TEST_MAIN_CORE_OWN_NETNS(TstKilledRecording)
#include "tst_killed_recording.moc"
