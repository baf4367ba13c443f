#pragma once
// The settings dialog and the owner of the settings file LumexoConfig.ini beside the
// program: language, log level, split minutes and the default export folder.

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSettings;
class QTimer;
class QTranslator;

class SystemConfigDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SystemConfigDialog(QWidget *parent = nullptr);
    ~SystemConfigDialog() override;

    int ReadConfig();
    int WriteConfig(int language, int logLevel, int splitFileTime, const QString &path);
    void SetDefaultConfig();
    void CleanLogDir();

    // The settings record, read by the main window.
    int m_language = 0;          // 0 Simplified Chinese, 1 English
    int m_logLevel = 0;          // 0 None .. 3 All
    int m_splitFileTime = 30;    // minutes
    QString m_defExportSavePath;

signals:
    void LanguageChange(int language);

public slots:
    void OnCmbLanguageCurrentIndexChanged(int index);
    void OnBtnBrowseClicked();
    void OnBtnSaveClicked();
    void On_SaveTimer_Timeout();

private:
    void InitDialog();
    void RetranslateUi();
    void InstallCatalogue(int language);
    void FillLogLevels();
    QString DefaultExportPath() const;

    QSettings *m_settings = nullptr;
    QTranslator *m_translator = nullptr;   // the catalogue of the chosen language
    QTranslator *m_qtTranslator = nullptr;   // Qt's own (file and message dialogs) in it
    QTimer *m_saveTimer = nullptr;

    QLabel *m_lb_language = nullptr;
    QComboBox *m_cmb_language = nullptr;
    QLabel *m_lb_logLevel = nullptr;
    QComboBox *m_cmb_logLevel = nullptr;
    QLabel *m_lb_splitTime = nullptr;
    QComboBox *m_cmb_splitTime = nullptr;
    QLabel *m_lb_min = nullptr;
    QLabel *m_lb_defExportSaveDir = nullptr;
    QLineEdit *m_le_defExportSaveDir = nullptr;
    QPushButton *m_btn_browse = nullptr;
    QPushButton *m_btn_save = nullptr;
    QLabel *m_lb_tip = nullptr;
};
