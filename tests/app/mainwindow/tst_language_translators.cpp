// The language loader: which catalogues are installed for each language, where the
// language comes from (the ini while installing or on a first run, else the stored
// item), that a missing file is skipped, that the choice is kept, and that the record a
// first start stores holds the language it showed.

#include "app_globals.h"
#include "load_language_translators.h"
#include "local_config.h"
#include "stavel.h"
#include "test_support.h"

#include <QSettings>
#include <QTranslator>

class TstLanguageTranslators : public QObject
{
    Q_OBJECT
    vantora::test::TempProgramDir m_dir;

    void removeTranslators()
    {
        for (QTranslator *t : QCoreApplication::instance()->findChildren<QTranslator *>()) {
            QCoreApplication::removeTranslator(t);
            delete t;
        }
    }
    void setIni(bool install, int language)
    {
        QSettings ini(m_dir.filePath("vantora.ini"), QSettings::IniFormat);
        ini.setValue("UI_CONFIG/Install", install);
        ini.setValue("UI_CONFIG/LanguageType", language);
    }
    static QString yes() { return QCoreApplication::translate("SingleApplication", "Yes"); }
    static QString qtYes() { return QCoreApplication::translate("QPlatformTheme", "&Yes"); }

private slots:
    void initTestCase()
    {
        // the program's catalogues and Qt's own, laid out as in the program directory
        const QString bin = vantora::test::binDir();
        QDir().mkpath(m_dir.filePath("translations"));
        for (const QString &f : QDir(bin).entryList({"vantora_*.qm"}))
            QVERIFY(QFile::copy(bin + "/" + f, m_dir.filePath(f)));
        for (const QString &f : QDir(bin + "/translations").entryList({"*.qm"}))
            QVERIFY(QFile::copy(bin + "/translations/" + f, m_dir.filePath("translations/" + f)));
        QVERIFY(QFile::exists(m_dir.filePath("vantora_zh.qm")));
        appRootDir = m_dir.path();
    }
    void cleanup() { removeTranslators(); }

    // First: nothing is stored in the program directory yet.
    void firstRunTakesTheIniLanguageWithoutSavingIt()
    {
        setIni(false, 2);
        initLocalConfig(m_dir.path().toStdString());
        QVERIFY(!isLocalConfigStored());
        const long long commits = cms_db_commitCount();
        loadLanguageTranslators(0);
        QCOMPARE(yes(), QString::fromUtf8("Evet"));
        QCOMPARE(cms_db_commitCount(), commits); // kept in memory, not saved
        int language = -1;
        QCOMPARE(getLocalConfig(CFG_ITEM_LANGUAGE, &language), 0);
        QCOMPARE(language, 2);
    }

    // A first start that ends after the language is loaded (in a client upgrade before any
    // login) stores nothing: the next start is a first start again and comes up in the
    // language shown, not in the system's (Chinese for the C locale).
    void nextStartAfterFirstStartShowsTheSameLanguage_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("program");
        QTest::newRow("English") << 1 << QString("Yes");
        QTest::newRow("Turkish") << 2 << QString::fromUtf8("Evet");
    }
    void nextStartAfterFirstStartShowsTheSameLanguage()
    {
        QFETCH(int, language);
        QFETCH(QString, program);
        vantora::test::TempProgramDir fresh;
        {
            QSettings ini(fresh.filePath("vantora.ini"), QSettings::IniFormat);
            ini.setValue("UI_CONFIG/LanguageType", language);
        }
        for (int start = 0; start < 2; ++start) {
            LocalConfig::instance()->reset(); // a new process
            initLocalConfig(fresh.path().toStdString());
            QVERIFY(!isLocalConfigStored());
            loadLanguageTranslators(0);
            QCOMPARE(yes(), program);
            removeTranslators();
            cms_db_close();
        }
        int stored = -1;
        QCOMPARE(getLocalConfig(CFG_ITEM_LANGUAGE, &stored), 0);
        QCOMPARE(stored, language);
    }

    void installingTakesTheIniLanguage_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("qt");
        QTest::newRow("Chinese") << 0 << QString::fromUtf8("是") << QString::fromUtf8("是(&Y)");
        QTest::newRow("English") << 1 << QString("Yes") << QString("&Yes");
        QTest::newRow("Turkish") << 2 << QString::fromUtf8("Evet") << QString::fromUtf8("&Evet");
        QTest::newRow("Russian") << 3 << QString::fromUtf8("Да") << QString::fromUtf8("&Да");
    }
    void installingTakesTheIniLanguage()
    {
        QFETCH(int, language);
        QFETCH(QString, program);
        QFETCH(QString, qt);
        setIni(true, language);
        initLocalConfig(m_dir.path().toStdString());
        loadLanguageTranslators(0);
        QCOMPARE(yes(), program);
        if (language != 1 && qtYes() == "&Yes")
            QSKIP("Qt's catalogue for this language has no text for the button");
        QCOMPARE(qtYes(), qt);
        // kept as the item (saved at once only once a first start has its rows)
        int stored = -1;
        QCOMPARE(getLocalConfig(CFG_ITEM_LANGUAGE, &stored), 0);
        QCOMPARE(stored, language);
    }

    // widgets that follow the default locale (the playback calendars) name months in
    // Chinese also on a system that is not Chinese
    void chineseBecomesTheDefaultLocale()
    {
        QLocale::setDefault(QLocale::c());
        setIni(true, 0);
        initLocalConfig(m_dir.path().toStdString());
        loadLanguageTranslators(0);
        const QString december = QLocale().monthName(12);
        QLocale::setDefault(QLocale::c());
        QCOMPARE(december, QString::fromUtf8("十二月"));
    }

    void storedLanguageWinsOnceNotInstalling()
    {
        setIni(true, 3);
        initLocalConfig(m_dir.path().toStdString());
        loadLanguageTranslators(0);
        LocalConfig::instance()->saveFirstStart({}); // the first login's rows: Russian is stored
        removeTranslators();
        setIni(false, 0);
        initLocalConfig(m_dir.path().toStdString());
        QVERIFY(isLocalConfigStored());
        loadLanguageTranslators(0);
        QCOMPARE(yes(), QString::fromUtf8("Да"));
    }

    void missingCataloguesAreSkipped()
    {
        vantora::test::TempProgramDir empty;
        const QString savedRoot = appRootDir;
        appRootDir = empty.path();
        setIni(true, 0);
        initLocalConfig(m_dir.path().toStdString());
        loadLanguageTranslators(0);
        QVERIFY(QCoreApplication::instance()->findChildren<QTranslator *>().isEmpty());
        QCOMPARE(yes(), QString("Yes"));
        appRootDir = savedRoot;
    }
};

VANTORA_TEST_MAIN_CORE(TstLanguageTranslators)
#include "tst_language_translators.moc"
