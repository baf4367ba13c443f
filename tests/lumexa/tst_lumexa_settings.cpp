// The settings dialog and LumexoConfig.ini: first start, reading back, old files,
// saving with its refusals and failures, the log folder clean-up, and Qt's own dialogs in
// the chosen language.

#include "log_file.h"
#include "lumexa_fixture.h"
#include "system_config_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>

#include <memory>

#include <unistd.h>

using namespace lumexatest;

namespace {

QSettings ini(const QString &dir)
{
    return QSettings(dir + "/LumexoConfig.ini", QSettings::IniFormat);
}

void writeIni(const QString &dir, const QMap<QString, QVariant> &values)
{
    QSettings s(dir + "/LumexoConfig.ini", QSettings::IniFormat);
    for (auto it = values.begin(); it != values.end(); ++it)
        s.setValue("CONFIG/" + it.key(), it.value());
    s.sync();
}

bool run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Runs `probe` on the next modal dialog of class T that shows, then closes it.
template <typename T, typename F> void onNextDialog(F probe)
{
    QTimer::singleShot(20, [probe] {
        auto *d = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!d)
            return onNextDialog<T>(probe);
        probe(d);
        d->reject();
    });
}

} // namespace

class TestLumexaSettings : public QObject {
    Q_OBJECT

private slots:
    void firstStartWritesDefaults()
    {
        vantora::test::TempProgramDir dir;
        SetProgramDir(dir.path());
        SystemConfigDialog d;
        QSettings s(dir.path() + "/LumexoConfig.ini", QSettings::IniFormat);
        QCOMPARE(s.value("CONFIG/Language").toInt(), 0);
        QCOMPARE(s.value("CONFIG/LogLevel").toInt(), 0);
        QCOMPARE(s.value("CONFIG/Split_File_Time").toInt(), 30);
        QCOMPARE(s.value("CONFIG/Def_Export_Save_Path").toString(), dir.path() + "/Video/Lumexo/");
        QCOMPARE(s.childGroups(), QStringList{"CONFIG"});
        QVERIFY(QFileInfo(dir.path() + "/Video/Lumexo").isDir());
        // the Chinese catalogue is installed for language 0
        QCOMPARE(QCoreApplication::translate("SystemConfigDialog", "Save"), QString::fromUtf8("保存"));
        QCOMPARE(d.windowTitle(), QString::fromUtf8("系统配置"));
        // threshold 0: the day's log file is never made
        QVERIFY(QDir(dir.path() + "/Log_Dir").entryList(QDir::Files).isEmpty());
        LogPrint(ERROR, "dropped");
        QVERIFY(QDir(dir.path() + "/Log_Dir").entryList(QDir::Files).isEmpty());
    }

    void languagesOfTheMainProgram_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QString>("save");
        QTest::newRow("Chinese") << 0 << 0 << QString::fromUtf8("保存");
        QTest::newRow("English") << 1 << 1 << QString("Save");
        QTest::newRow("Turkish") << 2 << 2 << QString("Kaydet");
        QTest::newRow("Russian") << 3 << 3 << QString::fromUtf8("Сохранить");
        QTest::newRow("unknown index") << 7 << 0 << QString::fromUtf8("保存");
    }
    void languagesOfTheMainProgram()
    {
        QFETCH(int, stored);
        QFETCH(int, shown);
        QFETCH(QString, save);
        vantora::test::TempProgramDir dir;
        SetProgramDir(dir.path());
        writeIni(dir.path(), {{"Language", stored}});
        SystemConfigDialog d;
        auto *box = d.findChild<QComboBox *>("m_cmb_language");
        QCOMPARE(box->count(), 4);
        QCOMPARE(box->currentIndex(), shown);
        QCOMPARE(QCoreApplication::translate("SystemConfigDialog", "Save"), save);
        // switched live: the new catalogue replaces the old one, English removes it
        QSignalSpy changes(&d, &SystemConfigDialog::LanguageChange);
        box->setCurrentIndex(shown == 3 ? 2 : 3);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(QCoreApplication::translate("SystemConfigDialog", "Save"),
                 shown == 3 ? QString("Kaydet") : QString::fromUtf8("Сохранить"));
        box->setCurrentIndex(1);
        QCOMPARE(QCoreApplication::translate("SystemConfigDialog", "Save"), QString("Save"));
    }

    void qtDialogsInTheChosenLanguage_data()
    {
        // the folder chooser's title, "Look in" and cancel button; a message box's OK
        QTest::addColumn<int>("language");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("Chinese") << 0 << QString::fromUtf8("查找目录|查找范围：|取消|确定").split('|');
        QTest::newRow("English") << 1 << QString("Find Directory|Look in:|Cancel|OK").split('|');
        QTest::newRow("Turkish") << 2 << QString::fromUtf8("Dizin Bul|Arama konumu:|İptal|Tamam").split('|');
        QTest::newRow("Russian") << 3 << QString::fromUtf8("Найти каталог|Перейти к:|Отмена|OK").split('|');
    }
    void qtDialogsInTheChosenLanguage()
    {
        QFETCH(int, language);
        QFETCH(QStringList, texts);
        vantora::test::TempProgramDir dir;
        SetProgramDir(dir.path());
        writeIni(dir.path(), {{"Language", language == 1 ? 0 : 1}});
        SystemConfigDialog d;
        // chosen in the dialog, as the operator does
        d.findChild<QComboBox *>("m_cmb_language")->setCurrentIndex(language);
        QStringList seen;
        onNextDialog<QFileDialog>([&seen](QFileDialog *f) {
            auto *buttons = f->findChild<QDialogButtonBox *>("buttonBox");
            seen << f->windowTitle() << f->findChild<QLabel *>("lookInLabel")->text()
                 << buttons->button(QDialogButtonBox::Cancel)->text();
        });
        d.findChild<QPushButton *>("m_btn_browse")->click();
        // an empty export folder is refused with a message box
        d.findChild<QLineEdit *>("m_le_defExportSaveDir")->clear();
        onNextDialog<QMessageBox>([&seen](QMessageBox *box) { seen << box->button(QMessageBox::Ok)->text(); });
        d.findChild<QPushButton *>("m_btn_save")->click();
        QCOMPARE(seen, texts);
    }

    void fileReadBack_data()
    {
        QTest::addColumn<QVariantMap>("file");
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("logLevel");
        QTest::addColumn<int>("split");
        QTest::addColumn<QString>("splitBox");
        QTest::addColumn<bool>("defaultPath");
        QTest::newRow("all four") << QVariantMap{{"Language", 1}, {"LogLevel", 2}, {"Split_File_Time", 10},
                                                 {"Def_Export_Save_Path", "/tmp"}}
                                  << 1 << 2 << 10 << "10" << false;
        // an older file without the split or the folder keeps their defaults, never 0 or empty
        QTest::newRow("old file") << QVariantMap{{"Language", 1}} << 1 << 0 << 30 << "30" << true;
        // a value the box does not offer: the export uses it, the box shows its first item
        QTest::newRow("split 15") << QVariantMap{{"Language", 1}, {"Split_File_Time", 15}} << 1 << 0 << 15 << "5"
                                  << true;
    }

    void fileReadBack()
    {
        QFETCH(QVariantMap, file);
        vantora::test::TempProgramDir dir;
        SetProgramDir(dir.path());
        writeIni(dir.path(), file);
        SystemConfigDialog d;
        QFETCH(int, language);
        QFETCH(int, logLevel);
        QFETCH(int, split);
        QFETCH(QString, splitBox);
        QFETCH(bool, defaultPath);
        QCOMPARE(d.m_language, language);
        QCOMPARE(d.m_logLevel, logLevel);
        QCOMPARE(LogLevel(), logLevel);
        QCOMPARE(d.m_splitFileTime, split);
        QCOMPARE(d.findChild<QComboBox *>("m_cmb_splitTime")->currentText(), splitBox);
        QCOMPARE(d.findChild<QComboBox *>("m_cmb_language")->currentIndex(), language);
        QCOMPARE(d.m_defExportSavePath, defaultPath ? dir.path() + "/Video/Lumexo/" : QString("/tmp"));
        // nothing is written back on reading
        QCOMPARE(ini(dir.path()).allKeys().size(), file.size());
        LogSetLevel(0);
    }

    void saveAppliesAndCloses()
    {
        vantora::test::TempProgramDir dir;
        SetProgramDir(dir.path());
        writeIni(dir.path(), {{"Language", 1}});
        SystemConfigDialog d;
        d.show();
        const QString folder = dir.path() + "/out";
        QVERIFY(QDir().mkpath(folder));
        d.findChild<QComboBox *>("m_cmb_logLevel")->setCurrentIndex(2);
        d.findChild<QComboBox *>("m_cmb_splitTime")->setCurrentText("60");
        d.findChild<QLineEdit *>("m_le_defExportSaveDir")->setText(folder);
        BoxWatcher boxes;
        QElapsedTimer t;
        t.start();
        d.findChild<QPushButton *>("m_btn_save")->click();
        QVERIFY(boxes.seen.isEmpty());
        QCOMPARE(d.findChild<QLabel *>("m_lb_tip")->text(), QString("Save successed"));
        QSettings s(dir.path() + "/LumexoConfig.ini", QSettings::IniFormat);
        QCOMPARE(s.value("CONFIG/Language").toInt(), 1);
        QCOMPARE(s.value("CONFIG/LogLevel").toInt(), 2);
        QCOMPARE(s.value("CONFIG/Split_File_Time").toInt(), 60);
        QCOMPARE(s.value("CONFIG/Def_Export_Save_Path").toString(), folder);
        QCOMPARE(d.m_splitFileTime, 60);
        QCOMPARE(d.m_defExportSavePath, folder);
        QCOMPARE(LogLevel(), 2);   // applied at once
        LogPrint(DEBUG, "after save");
        QCOMPARE(QDir(dir.path() + "/Log_Dir").entryList(QDir::Files).size(), 1);
        QTest::qWait(700);
        QVERIFY(d.isVisible());
        QVERIFY(vantora::test::waitFor([&] { return !d.isVisible(); }, 2000));
        QVERIFY(t.elapsed() >= 950);
        LogInit(0, "");
    }

    void saveRefused_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << "" << "The default export save path cannot be empty";
        QTest::newRow("missing") << "/nonexistent/lumexa/out" << "The default export save path does not exist";
    }

    void saveRefused()
    {
        QFETCH(QString, folder);
        QFETCH(QString, message);
        vantora::test::TempProgramDir dir;
        SetProgramDir(dir.path());
        writeIni(dir.path(), {{"Language", 1}, {"Split_File_Time", 20}});
        SystemConfigDialog d;
        d.show();
        d.findChild<QComboBox *>("m_cmb_splitTime")->setCurrentText("50");
        d.findChild<QLineEdit *>("m_le_defExportSaveDir")->setText(folder);
        BoxWatcher boxes;
        d.findChild<QPushButton *>("m_btn_save")->click();
        QCOMPARE(boxes.seen, QStringList{"Hint|" + message});
        QCOMPARE(ini(dir.path()).value("CONFIG/Split_File_Time").toInt(), 20);
        QCOMPARE(d.m_splitFileTime, 20);
        QVERIFY(d.findChild<QLabel *>("m_lb_tip")->text().isEmpty());
        QTest::qWait(1200);
        QVERIFY(d.isVisible());
    }

    void readOnlyFolderSaveFails()
    {
        vantora::test::TempProgramDir dir;
        SetProgramDir(dir.path());
        writeIni(dir.path(), {{"Language", 1}});
        SystemConfigDialog d;
        d.show();
        d.findChild<QComboBox *>("m_cmb_splitTime")->setCurrentText("40");
        // a read-only folder: a read-only bind mount for root (who passes permission bits)
        bool mounted = false;
        if (geteuid() == 0) {
            mounted = run("mount", {"--bind", dir.path(), dir.path()}) &&
                      run("mount", {"-o", "remount,bind,ro", dir.path()});
            if (!mounted)
                QSKIP("a read-only bind mount cannot be made here");
        } else {
            QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
        }
        struct Undo {
            QString path;
            bool mounted;
            ~Undo()
            {
                if (mounted)
                    run("umount", {path});
                QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            }
        } undo{dir.path(), mounted};
        BoxWatcher boxes;
        d.findChild<QPushButton *>("m_btn_save")->click();
        QCOMPARE(boxes.seen, QStringList{"Error|Save failed"});
        QCOMPARE(d.findChild<QLabel *>("m_lb_tip")->text(), QString("Save failed"));
        QCOMPARE(d.m_splitFileTime, 30);   // the record keeps what is on disk
        QTest::qWait(1200);
        QVERIFY(d.isVisible());
    }

    void logFolderCleanUp()
    {
        vantora::test::TempProgramDir dir, outside;
        const QString logs = dir.path() + "/Log_Dir/";
        for (const char *name : {"2024-01-01.log", "2024-01-02.log", "2024-01-03.log", "notes.txt", "OLD.LOG",
                                 ".hidden", "sub/inner.log", "sub/deeper/x.log"})
            dir.writeFile(QString("Log_Dir/") + name, "x");
        outside.writeFile("keep/precious.txt", "mine");
        outside.writeFile("precious.log", "mine");
        // links out of Log_Dir are neither followed nor cleaned through
        QVERIFY(QFile::link(outside.path() + "/keep", logs + "linked_dir"));
        QVERIFY(QFile::link(outside.path() + "/precious.log", logs + "0000-linked.log"));
        SetProgramDir(dir.path());
        writeIni(dir.path(), {{"Language", 1}});
        SystemConfigDialog d;
        QStringList left = QDir(logs).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot |
                                                QDir::System, QDir::Name);
        QCOMPARE(left, (QStringList{"0000-linked.log", "2024-01-02.log", "2024-01-03.log", "linked_dir"}));
        QVERIFY(QFile::exists(outside.path() + "/keep/precious.txt"));
        QVERIFY(QFile::exists(outside.path() + "/precious.log"));
    }

    void logFolderThatIsALinkIsLeftAlone()
    {
        vantora::test::TempProgramDir dir, outside;
        for (const char *name : {"a.txt", "1.log", "2.log", "3.log", "sub/x"})
            outside.writeFile(name, "mine");
        QVERIFY(QFile::link(outside.path(), dir.path() + "/Log_Dir"));
        SetProgramDir(dir.path());
        writeIni(dir.path(), {{"Language", 1}});
        SystemConfigDialog d;
        QCOMPARE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 5);
    }
};

VANTORA_TEST_MAIN(TestLumexaSettings)
#include "tst_lumexa_settings.moc"
