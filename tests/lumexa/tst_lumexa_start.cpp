// The program itself, started the way the main program's menu starts it: detached, from
// its folder Tool/Lumexia, with an argument list. It writes its settings there.

#include "lumexa_fixture.h"

#include <QSettings>

#include <signal.h>

class TestLumexaStart : public QObject {
    Q_OBJECT

    vantora::test::TempProgramDir m_dir;
    QString m_tool;

    qint64 start()
    {
        qint64 pid = 0;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // the copied program finds the reader and the playback library of the build
        env.insert("LD_LIBRARY_PATH", vantora::test::binDir());
        p.setProcessEnvironment(env);
        p.setProgram(m_tool + "/Lumexa");
        p.setArguments({});
        p.setWorkingDirectory(m_tool);
        return p.startDetached(&pid) ? pid : 0;
    }

    static void stop(qint64 pid)
    {
        ::kill(pid_t(pid), SIGKILL);
        QTest::qWait(300);
    }

private slots:
    void initTestCase()
    {
        m_tool = m_dir.path() + "/Tool/Lumexia";
        QVERIFY(QDir().mkpath(m_tool + "/Skin/Lumexo"));
        const QString built = vantora::test::binDir() + "/Tool/Lumexia";
        QVERIFY(QFile::copy(built + "/Lumexa", m_tool + "/Lumexa"));
        for (const QString &f : QDir(built + "/Skin/Lumexo").entryList(QDir::Files))
            QVERIFY(QFile::copy(built + "/Skin/Lumexo/" + f, m_tool + "/Skin/Lumexo/" + f));
        QVERIFY(QFile::exists(m_tool + "/Skin/Lumexo/Export.ico"));
    }

    void firstStartThenReadBack()
    {
        const QString ini = m_tool + "/LumexoConfig.ini";
        qint64 pid = start();
        QVERIFY(pid > 0);
        // ends the program whatever way the test leaves
        struct Guard {
            qint64 &pid;
            ~Guard() { if (pid > 0) ::kill(pid_t(pid), SIGKILL); }
        } guard{pid};
        QVERIFY(vantora::test::waitFor([&] { return QFile::exists(ini); }, 15000));
        QTest::qWait(300);
        {
            QSettings s(ini, QSettings::IniFormat);
            QCOMPARE(s.value("CONFIG/Language").toInt(), 0);
            QCOMPARE(s.value("CONFIG/LogLevel").toInt(), 0);
            QCOMPARE(s.value("CONFIG/Split_File_Time").toInt(), 30);
            QCOMPARE(s.value("CONFIG/Def_Export_Save_Path").toString(), m_tool + "/Video/Lumexo/");
        }
        QVERIFY(QFileInfo(m_tool + "/Video/Lumexo").isDir());
        QVERIFY(QFileInfo(m_tool + "/Log_Dir").isDir());
        QVERIFY(QDir(m_tool + "/Log_Dir").entryList(QDir::Files).isEmpty());
        stop(pid);

        // the second start reads the file back: with Debug the day's log begins
        {
            QSettings s(ini, QSettings::IniFormat);
            s.setValue("CONFIG/LogLevel", 2);
            s.sync();
        }
        pid = start();
        QVERIFY(pid > 0);
        QString log;
        QVERIFY(vantora::test::waitFor([&] {
            const QStringList files = QDir(m_tool + "/Log_Dir").entryList(QDir::Files);
            if (files.isEmpty())
                return false;
            QFile f(m_tool + "/Log_Dir/" + files.first());
            f.open(QIODevice::ReadOnly);
            log = QString::fromUtf8(f.readAll());
            return log.contains("HelpDialog:: Help interface initialization completed");
        }, 15000));
        stop(pid);
        pid = 0;
        QCOMPARE(QDir(m_tool + "/Log_Dir").entryList(QDir::Files),
                 QStringList{QDate::currentDate().toString("yyyy-MM-dd") + ".log"});
        QVERIFY(log.contains("SystemConfigDialog:: System setup initialization completed"));
        QVERIFY(!log.contains("[ALLLOG]"));
    }
};

VANTORA_TEST_MAIN_CORE(TestLumexaStart)
#include "tst_lumexa_start.moc"
