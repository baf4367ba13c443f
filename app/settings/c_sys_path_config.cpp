#include "c_sys_path_config.h"
#include "ui_c_sys_path_config.h"

#include "local_config.h"
#include "qnvr_web_message_box.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QUrl>

#include <cstring>

CSysPathConfig::CSysPathConfig(QWidget *parent) : QWidget(parent), ui(new Ui::CSysPathConfig)
{
    ui->setupUi(this);
    connect(ui->m_ManualRecordBtn, &QPushButton::clicked, this, &CSysPathConfig::OnManualRecrodBtnClicked);
    connect(ui->m_ScreenShotBtn, &QPushButton::clicked, this, &CSysPathConfig::OnScreenShotBtnClicked);
    connect(ui->m_RecordBackupBtn, &QPushButton::clicked, this, &CSysPathConfig::OnRecordBackupBtnClicked);
    connect(ui->m_OpenManualRecordBtn, &QPushButton::clicked, this, &CSysPathConfig::OnOpenManualRecrodBtnClicked);
    connect(ui->m_OpenScreenShotBtn, &QPushButton::clicked, this, &CSysPathConfig::OnOpenScreenShotBtnClicked);
    connect(ui->m_OpenRecordBackupBtn, &QPushButton::clicked, this, &CSysPathConfig::OnOpenRecordBackupBtnClicked);
    connect(ui->m_SaveBtn, &QPushButton::clicked, this, &CSysPathConfig::OnSaveBtnClicked);
    ui->m_ManualRecordlineEdit->setEnabled(false);
    ui->m_ScreenShotlineEdit->setEnabled(false);
    ui->m_RecordBackuplineEdit->setEnabled(false);
    m_msgBox = new QNvrWebMessageBox(this);
    m_chooser = [](QWidget *parentWidget, const QString &start) {
        QFileDialog dlg(parentWidget, QString(), QString(), QString());
        dlg.setAcceptMode(QFileDialog::AcceptOpen);
        dlg.setFileMode(QFileDialog::Directory);
        dlg.setOption(QFileDialog::ShowDirsOnly, true);
        dlg.setViewMode(QFileDialog::List);
        dlg.setDirectory(start);
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
            return QString();
        return dlg.selectedFiles().first();
    };
}

CSysPathConfig::~CSysPathConfig()
{
    delete m_msgBox;
    delete ui;
}

QLineEdit *CSysPathConfig::pathEdit(int row) const
{
    QLineEdit *edits[] = {ui->m_ManualRecordlineEdit, ui->m_ScreenShotlineEdit, ui->m_RecordBackuplineEdit};
    return row >= 0 && row < 3 ? edits[row] : nullptr;
}

QPushButton *CSysPathConfig::openButton(int row) const
{
    QPushButton *buttons[] = {ui->m_OpenManualRecordBtn, ui->m_OpenScreenShotBtn, ui->m_OpenRecordBackupBtn};
    return row >= 0 && row < 3 ? buttons[row] : nullptr;
}

void CSysPathConfig::showPath(int row, const QString &path)
{
    pathEdit(row)->setText(path);
    pathEdit(row)->setCursorPosition(1);
    openButton(row)->setEnabled(!path.isEmpty() && QDir().exists(path));
}

void CSysPathConfig::loadPaths(const TStoragePaths *paths)
{
    if (!paths)
        return;
    auto field = [](const char *p) { return QString::fromUtf8(p, int(strnlen(p, LOCAL_CONFIG_PATH_SIZE))); };
    showPath(0, field(paths->manualRecordPath));
    showPath(1, field(paths->snapshotPath));
    showPath(2, field(paths->backupPath));
}

void CSysPathConfig::choose(int row)
{
    const QString chosen = m_chooser ? m_chooser(this, pathEdit(row)->text()) : QString();
    if (chosen.isEmpty())
        return;
    showPath(row, chosen);
}

void CSysPathConfig::open(int row)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(pathEdit(row)->text()));
}

void CSysPathConfig::OnManualRecrodBtnClicked() { choose(0); }
void CSysPathConfig::OnScreenShotBtnClicked() { choose(1); }
void CSysPathConfig::OnRecordBackupBtnClicked() { choose(2); }
void CSysPathConfig::OnOpenManualRecrodBtnClicked() { open(0); }
void CSysPathConfig::OnOpenScreenShotBtnClicked() { open(1); }
void CSysPathConfig::OnOpenRecordBackupBtnClicked() { open(2); }

void CSysPathConfig::OnSaveBtnClicked()
{
    m_msgBox->setTitle(tr("Hint"));
    QByteArray texts[3];
    for (int row = 0; row < 3; ++row) {
        const QString t = pathEdit(row)->text();
        if (t.isEmpty()) {
            m_msgBox->setText(tr("The path address can not be empty"));
            m_msgBox->show();
            return;
        }
        texts[row] = t.toUtf8();
        // A path that does not fit its 300-byte field is refused, never cut.
        if (texts[row].size() > LOCAL_CONFIG_PATH_SIZE - 1) {
            m_msgBox->setText(tr("The path is too long"));
            m_msgBox->show();
            return;
        }
    }
    TStoragePaths paths;
    std::memset(&paths, 0, sizeof paths);
    std::memcpy(paths.manualRecordPath, texts[0].constData(), size_t(texts[0].size()));
    std::memcpy(paths.snapshotPath, texts[1].constData(), size_t(texts[1].size()));
    std::memcpy(paths.backupPath, texts[2].constData(), size_t(texts[2].size()));
    const int rc = setLocalConfig(CFG_ITEM_PATHS, &paths);
    m_msgBox->setText(rc != 0 ? tr("Save failure") : tr("Save successfully"));
    m_msgBox->show();
}
