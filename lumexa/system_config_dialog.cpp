#include "system_config_dialog.h"

#include "log_file.h"
#include "program_dir.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTextCodec>
#include <QTimer>
#include <QTranslator>

namespace {

QLabel *label(QWidget *parent, const char *name, int x, int y, int w, int h)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(x, y, w, h);
    return l;
}

QComboBox *combo(QWidget *parent, const char *name, int x, int y, int w, int h)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->setGeometry(x, y, w, h);
    return c;
}

} // namespace

SystemConfigDialog::SystemConfigDialog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("SystemConfigDialog"));
    resize(592, 278);
    m_lb_language = label(this, "m_lb_language", 20, 20, 131, 31);
    m_cmb_language = combo(this, "m_cmb_language", 170, 20, 151, 31);
    m_lb_logLevel = label(this, "m_lb_logLevel", 20, 70, 131, 31);
    m_cmb_logLevel = combo(this, "m_cmb_logLevel", 170, 70, 151, 31);
    m_lb_splitTime = label(this, "m_lb_splitTime", 20, 120, 131, 31);
    m_cmb_splitTime = combo(this, "m_cmb_splitTime", 170, 120, 151, 31);
    m_lb_min = label(this, "m_lb_min", 340, 120, 31, 31);
    m_lb_defExportSaveDir = label(this, "m_lb_defExportSaveDir", 20, 170, 131, 31);
    m_le_defExportSaveDir = new QLineEdit(this);
    m_le_defExportSaveDir->setObjectName(QStringLiteral("m_le_defExportSaveDir"));
    m_le_defExportSaveDir->setGeometry(170, 170, 311, 31);
    m_btn_browse = new QPushButton(this);
    m_btn_browse->setObjectName(QStringLiteral("m_btn_browse"));
    m_btn_browse->setGeometry(500, 170, 71, 31);
    m_btn_save = new QPushButton(this);
    m_btn_save->setObjectName(QStringLiteral("m_btn_save"));
    m_btn_save->setGeometry(20, 230, 81, 31);
    m_lb_tip = label(this, "m_lb_tip", 120, 230, 361, 31);
    RetranslateUi();
    InitDialog();
}

SystemConfigDialog::~SystemConfigDialog()
{
    if (m_translator)
        QCoreApplication::removeTranslator(m_translator);
    if (m_qtTranslator)
        QCoreApplication::removeTranslator(m_qtTranslator);
}

QString SystemConfigDialog::DefaultExportPath() const
{
    return ProgramDir() + QStringLiteral("/Video/Lumexo/");
}

void SystemConfigDialog::RetranslateUi()
{
    setWindowTitle(tr("SystemConfigDialog"));
    m_lb_language->setText(tr("Language"));
    m_lb_logLevel->setText(tr("Log Level"));
    m_lb_splitTime->setText(tr("Split Time"));
    m_lb_min->setText(tr("min"));
    m_lb_defExportSaveDir->setText(tr("Default Export Save Dir"));
    m_btn_browse->setText(tr("Browse"));
    m_btn_save->setText(tr("Save"));
}

void SystemConfigDialog::FillLogLevels()
{
    const int selected = m_cmb_logLevel->currentIndex();
    m_cmb_logLevel->clear();
    m_cmb_logLevel->addItems({tr("None"), tr("Error"), tr("Debug"), tr("All")});
    m_cmb_logLevel->setCurrentIndex(selected);
}

void SystemConfigDialog::InitDialog()
{
    const QString dir = ProgramDir();
    m_settings = new QSettings(dir + QStringLiteral("/LumexoConfig.ini"), QSettings::IniFormat, this);
    QTextCodec *codec = QTextCodec::codecForName("GB2312");
    m_settings->setIniCodec(codec ? codec : QTextCodec::codecForName("UTF-8"));
    SetDefaultConfig();
    if (QFileInfo::exists(dir + QStringLiteral("/LumexoConfig.ini")))
        ReadConfig();
    else
        WriteConfig(m_language, m_logLevel, m_splitFileTime, m_defExportSavePath);

    // the main program's four languages, in its order: 0 Chinese, 1 English, 2 Turkish,
    // 3 Russian; a stored index outside them is taken as Chinese, the default
    m_cmb_language->addItems({QStringLiteral("简体中文"), QStringLiteral("English"), QStringLiteral("Türkçe"),
                              QStringLiteral("русский язык")});
    if (m_language < 0 || m_language >= m_cmb_language->count())
        m_language = 0;
    m_cmb_language->setCurrentIndex(m_language);
    connect(m_cmb_language, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SystemConfigDialog::OnCmbLanguageCurrentIndexChanged);

    m_translator = new QTranslator(this);
    m_qtTranslator = new QTranslator(this);
    InstallCatalogue(m_language);

    m_cmb_logLevel->addItems({tr("None"), tr("Error"), tr("Debug"), tr("All")});
    m_cmb_logLevel->setCurrentIndex(m_logLevel);

    CleanLogDir();

    const QString logFile = dir + QStringLiteral("/Log_Dir/") +
                            QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) +
                            QStringLiteral(".log");
    // Paths are UTF-8 on disk; the writer keeps at most 259 bytes of it.
    LogInit(m_logLevel, logFile.toUtf8().constData());

    m_cmb_splitTime->addItems({"5", "10", "20", "30", "40", "50", "60"});
    const int split = m_cmb_splitTime->findText(QString::number(m_splitFileTime));
    if (split >= 0)
        m_cmb_splitTime->setCurrentIndex(split);

    m_le_defExportSaveDir->setText(m_defExportSavePath);

    connect(m_btn_browse, &QPushButton::clicked, this, &SystemConfigDialog::OnBtnBrowseClicked);
    connect(m_btn_save, &QPushButton::clicked, this, &SystemConfigDialog::OnBtnSaveClicked);
    m_saveTimer = new QTimer(this);
    connect(m_saveTimer, &QTimer::timeout, this, &SystemConfigDialog::On_SaveTimer_Timeout);

    RetranslateUi();
    LogPrint(DEBUG, "SystemConfigDialog:: System setup initialization completed");
}

void SystemConfigDialog::SetDefaultConfig()
{
    m_language = 0;
    m_logLevel = 0;
    m_splitFileTime = 30;
    m_defExportSavePath = DefaultExportPath();
    QDir().mkpath(m_defExportSavePath);
}

int SystemConfigDialog::ReadConfig()
{
    if (!m_settings)
        return -1;
    // A key an older file lacks keeps its default, so it never gives 0-minute splits
    // or an empty export folder.
    m_language = m_settings->value(QStringLiteral("CONFIG/Language"), 0).toInt();
    m_logLevel = m_settings->value(QStringLiteral("CONFIG/LogLevel"), 0).toInt();
    m_splitFileTime = m_settings->value(QStringLiteral("CONFIG/Split_File_Time"), 30).toInt();
    m_defExportSavePath =
        m_settings->value(QStringLiteral("CONFIG/Def_Export_Save_Path"), DefaultExportPath()).toString();
    return 0;
}

int SystemConfigDialog::WriteConfig(int language, int logLevel, int splitFileTime, const QString &path)
{
    if (!m_settings)
        return -1;
    m_settings->setValue(QStringLiteral("CONFIG/Language"), language);
    m_settings->setValue(QStringLiteral("CONFIG/LogLevel"), logLevel);
    m_settings->setValue(QStringLiteral("CONFIG/Split_File_Time"), splitFileTime);
    m_settings->setValue(QStringLiteral("CONFIG/Def_Export_Save_Path"), path);
    // A save is reported only once it is on disk.
    m_settings->sync();
    return m_settings->status() == QSettings::NoError ? 0 : -1;
}

void SystemConfigDialog::CleanLogDir()
{
    const QString path = ProgramDir() + QStringLiteral("/Log_Dir/");
    QDir().mkpath(path);
    const QFileInfo self(ProgramDir() + QStringLiteral("/Log_Dir"));
    // A Log_Dir that is a link could point anywhere: clean only a real folder.
    if (self.isSymLink() || !self.isDir())
        return;
    QDir dir(path);
    // Links are neither followed nor removed: the clean-up stays inside Log_Dir.
    for (const QFileInfo &sub :
         dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks))
        QDir(sub.absoluteFilePath()).removeRecursively();
    QFileInfoList files =
        dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name | QDir::IgnoreCase);
    QFileInfoList logs;
    for (const QFileInfo &f : files) {
        if (f.fileName().endsWith(QStringLiteral(".log"), Qt::CaseSensitive))
            logs << f;
        else
            QFile::remove(f.absoluteFilePath());
    }
    for (int i = 0; i + 2 < logs.size(); ++i)
        QFile::remove(logs[i].absoluteFilePath());
}

void SystemConfigDialog::OnBtnSaveClicked()
{
    const int language = m_cmb_language->currentIndex();
    const int logLevel = m_cmb_logLevel->currentIndex();
    const int split = m_cmb_splitTime->currentText().toInt();
    const QString path = m_le_defExportSaveDir->text();
    if (path.isEmpty()) {
        QMessageBox::information(this, tr("Hint"), tr("The default export save path cannot be empty"),
                                 QMessageBox::Ok);
        return;
    }
    if (!QFileInfo(path).isDir()) {
        QMessageBox::information(this, tr("Hint"), tr("The default export save path does not exist"),
                                 QMessageBox::Ok);
        return;
    }
    const int ret = WriteConfig(language, logLevel, split, path);
    if (ret == -1) {
        m_lb_tip->setText(tr("Save failed"));
        QMessageBox::information(this, tr("Error"), tr("Save failed"), QMessageBox::Ok);
        LogPrint(ERROR, "SystemConfigDialog:: Failed to save system configuration, ret = %d", ret);
        repaint();
        return;
    }
    ReadConfig();
    LogSetLevel(m_logLevel);
    m_lb_tip->setText(tr("Save successed"));
    m_saveTimer->start(1000);
    LogPrint(DEBUG, "SystemConfigDialog:: System configuration saved successfully");
}

void SystemConfigDialog::On_SaveTimer_Timeout()
{
    m_saveTimer->stop();
    close();
}

// The catalogues of a language index (English has none: the sources are English): the
// tool's own and Qt's, which the file choosers and message boxes take their texts from.
void SystemConfigDialog::InstallCatalogue(int language)
{
    static const char *const kCatalogues[] = {":/lumexa_zh.qm", nullptr, ":/lumexa_tr.qm", ":/lumexa_ru.qm"};
    static const char *const kQtCatalogues[] = {"zh", nullptr, "tr", "ru"};
    static const char *const kQtLocales[] = {"zh_CN", nullptr, "tr", "ru"};
    QCoreApplication::removeTranslator(m_translator);
    QCoreApplication::removeTranslator(m_qtTranslator);
    const bool known = language >= 0 && language < 4;
    const char *file = known ? kCatalogues[language] : nullptr;
    if (!file)
        return;
    if (m_translator->load(QString::fromLatin1(file)))
        QCoreApplication::installTranslator(m_translator);
    else
        qWarning("the catalogue %s could not be loaded", file);
    // Qt's catalogue is built in; the system's copy stands in for a build without it
    const QString qt = QStringLiteral(":/qtbase_%1.qm").arg(QLatin1String(kQtCatalogues[language]));
    const QString system = QLibraryInfo::location(QLibraryInfo::TranslationsPath) +
                           QStringLiteral("/qtbase_%1.qm").arg(QLatin1String(kQtLocales[language]));
    if (m_qtTranslator->load(qt) || m_qtTranslator->load(system))
        QCoreApplication::installTranslator(m_qtTranslator);
    else
        qWarning("Qt's catalogue %s could not be loaded", kQtLocales[language]);
}

void SystemConfigDialog::OnCmbLanguageCurrentIndexChanged(int index)
{
    if (index < 0 || index > 3)
        return;
    InstallCatalogue(index);
    RetranslateUi();
    emit LanguageChange(index);
    FillLogLevels();
}

void SystemConfigDialog::OnBtnBrowseClicked()
{
    QFileDialog dialog(this, QString(), m_defExportSavePath, QString());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setViewMode(QFileDialog::List);
    if (dialog.exec() != QDialog::Accepted)
        return;
    for (const QString &p : dialog.selectedFiles()) {
        m_le_defExportSaveDir->setText(p);
        m_le_defExportSaveDir->repaint();
        LogPrint(DEBUG, "SystemConfigDialog:: Select the default export video save directory (%s)",
                 p.toUtf8().constData());
    }
}
