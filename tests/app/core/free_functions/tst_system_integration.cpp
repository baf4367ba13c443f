// Autostart entries and the path checks of the file manager helpers.

#include "os_autostart.h"
#include "system_integration.h"
#include "test_support.h"

#include <QFile>
#include <QStandardPaths>

class TstSystemIntegration : public QObject {
    Q_OBJECT
    vantora::test::TempProgramDir m_dir;

private slots:
    void initTestCase()
    {
        // every autostart file goes into the temporary folder
        qputenv("XDG_CONFIG_HOME", m_dir.filePath("config").toUtf8());
        QVERIFY(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                    .startsWith(m_dir.path()));
    }

    void autoStartOnAndOff()
    {
        const QString file = m_dir.filePath("config/autostart/Vantora.desktop");
        disableAutoStart();   // nothing there: changes nothing
        QVERIFY(!QFile::exists(file));
        enableAutoStart();
        QVERIFY(QFile::exists(file));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        QVERIFY(text.startsWith("[Desktop Entry]\n"));
        QVERIFY(text.contains("\nType=Application\n"));
        QVERIFY(text.contains("\nExec=\"" + QCoreApplication::applicationFilePath() + "\"\n"));
        disableAutoStart();
        QVERIFY(!QFile::exists(file));
    }

    void execLineQuoting_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("exec");
        QTest::newRow("spaces") << "/opt/My Apps/Vantora" << "\"/opt/My Apps/Vantora\"";
        QTest::newRow("shell characters") << "/opt/a$b`c\"d" << "\"/opt/a\\\\$b\\\\`c\\\\\"d\"";
        QTest::newRow("backslash") << "/opt/a\\b" << "\"/opt/a\\\\\\\\b\"";
        QTest::newRow("percent") << "/opt/100%/v" << "\"/opt/100%%/v\"";
        QTest::newRow("newline") << "/opt/a\nb" << "\"/opt/a\\nb\"";
    }

    void execLineQuoting()
    {
        QFETCH(QString, path);
        QTEST(osQuoteExecArgument(path), "exec");
    }

    void entryForPathWithSpaces()
    {
        const QString exe = "/opt/Vantora Suite/bin/Vantora";
        QVERIFY(osEnableAutoStart("VantoraSpaced", exe));
        QVERIFY(osIsAutoStartEnabled("VantoraSpaced"));
        QFile f(osAutoStartFilePath("VantoraSpaced"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().contains("\nExec=\"/opt/Vantora Suite/bin/Vantora\"\n"));
        QVERIFY(osDisableAutoStart("VantoraSpaced"));
        QVERIFY(!osIsAutoStartEnabled("VantoraSpaced"));
        QVERIFY(osDisableAutoStart("VantoraSpaced"));
    }

    void unwritableFolderReportsFailure()
    {
        qputenv("XDG_CONFIG_HOME", m_dir.writeFile("plainfile", "x").toUtf8());
        QVERIFY(!osEnableAutoStart("Vantora", "/opt/v"));
        qputenv("XDG_CONFIG_HOME", m_dir.filePath("config").toUtf8());
    }

    void shellPaths()
    {
        const QString file = m_dir.writeFile("saved/clip 1.mp4", "data");
        QString normalized, error;
        QVERIFY(normalizeShellPath("  \"" + file + "\"  ", &normalized, &error));
        QCOMPARE(normalized, file);
        QVERIFY(normalizeShellPath(m_dir.filePath("saved"), &normalized, &error));
        QVERIFY(!normalizeShellPath("", &normalized, &error));
        QCOMPARE(error, QString("Path is empty"));
        QFile::remove(file);
        QVERIFY(!normalizeShellPath(file, &normalized, &error));
        QCOMPARE(error, "Path does not exist:" + file);
    }

    void quotedPathOpensLikeTheBarePath()
    {
        // a stand-in file manager launcher records its arguments
        const QString log = m_dir.filePath("open.log");
        const QString tool = m_dir.writeFile("bin/xdg-open",
            ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log + "'; done\n").toUtf8());
        QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", m_dir.filePath("bin").toLocal8Bit());
        const QString file = m_dir.writeFile("clips/front door.mp4", "x");
        openInExplorer("  \"" + file + "\" ");
        openInExplorer(file);
        qputenv("PATH", oldPath);
        QVERIFY(vantora::test::waitFor([&] {
            QFile f(log);
            return f.open(QIODevice::ReadOnly) && f.readAll().count('\n') == 2;
        }));
        QFile f(log);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString folder = m_dir.filePath("clips");
        QCOMPARE(QString::fromUtf8(f.readAll()), folder + "\n" + folder + "\n");
    }
};

VANTORA_TEST_MAIN(TstSystemIntegration)
#include "tst_system_integration.moc"
