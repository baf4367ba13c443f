// The lower half of the batch operation dialog: configuration download and upload,
// restart, reset and time sync, and the remembered path lists.
#include "batch_operation_dlg.h"
#include "ui_batch_operation_dlg.h"

#include "devkora.h"
#include "dkv_dev_info.h"
#include "factory_mode.h"
#include "file_utils.h"
#include "stavel.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardItemModel>
#include <QStorageInfo>
#include <QTimer>

#include <cstdlib>

namespace {

constexpr int kConfigMaxSdkPath = 259;   // the SDK takes a 260-byte buffer
constexpr int kConfigAnswerMarginMs = 2000;

const char *const kKeyUpgradeFile = "BatchOp_UpgradeFile";
const char *const kKeyUpgradePath = "BatchOp_UpgradePath";
const char *const kKeyUploadFile = "BatchOp_UploadConfigFile";
const char *const kKeyDownloadPath = "BatchOP_DownloadConfigPath";

int configSdkTimeoutMs()
{
    char value[32] = {};
    if (DVK_GetOption("link/command_timeout_ms", value, int(sizeof value)) < 0)
        return 10000;
    char *end = nullptr;
    const long v = std::strtol(value, &end, 10);
    return (end != value && v > 0 && v < 3600 * 1000) ? int(v) : 10000;
}

// the address text names a file: it must not climb out of the folder or hide itself
bool safeFileStem(const QString &stem)
{
    if (stem.isEmpty() || stem.startsWith(QLatin1Char('.')))
        return false;
    for (const QChar c : stem)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('-') && c != QLatin1Char('_') &&
            c != QLatin1Char('.'))
            return false;
    return true;
}

// The answer's code and status from its word: a plain negative word (-1005) is a refusal too.
void splitAnswer(qint32 word, int *code, int *status)
{
    const int low = DVK_ANSWER_CODE(word);
    if (word < 0 && low >= 0x800000) {
        *code = -word;
        *status = -1;
    } else {
        *code = low;
        *status = DVK_ANSWER_STATUS(word);
    }
}

} // namespace

// ---- wiring

void BatchOperationDlg::initConfigSection()
{
    connect(ui->m_DownloadFileBtn, &QPushButton::clicked, this, &BatchOperationDlg::onDownloadFileBtnClicked);
    connect(ui->m_DownloadBtn, &QPushButton::clicked, this, &BatchOperationDlg::onDownloadBtnClicked);
    connect(ui->m_UploadFileBtn, &QPushButton::clicked, this, &BatchOperationDlg::onUploadFileBtnClicked);
    connect(ui->m_UploadBtn, &QPushButton::clicked, this, &BatchOperationDlg::onUploadBtnClicked);
    connect(ui->m_cbxFileType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &BatchOperationDlg::onFileTypeComboBoxClicked);
    connect(ui->m_ckbLockParameter, &QCheckBox::clicked, this, &BatchOperationDlg::onckbLockParameterClicked);
    connect(ui->m_btnRestart, &QPushButton::clicked, this, &BatchOperationDlg::OnbtnRestartClicked);
    connect(ui->m_btnReset, &QPushButton::clicked, this, &BatchOperationDlg::OnbtnResetClicked);
    connect(ui->m_btnSynTime, &QPushButton::clicked, this, &BatchOperationDlg::OnbtnSynTimeClicked);
    onFileTypeComboBoxClicked(ui->m_cbxFileType->currentIndex());
    loadUpgradeFileList();
    loadUpgradePathList();
    loadUploadFileList();
    loadDownloadPathList();
}

// ---- remembered path lists

void BatchOperationDlg::loadPathList(const char *key, QComboBox *box)
{
    box->clear();
    std::string text;
    if (cms_db_loadJsonData(key, text) != 0 || text.empty())
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text));
    if (!doc.isObject())
        return;
    const QJsonObject o = doc.object();
    for (const QJsonValue &v : o.value(QStringLiteral("data")).toArray())
        box->addItem(v.toString());
    const int current = o.value(QStringLiteral("default")).toInt(0);
    box->setCurrentIndex(current >= 0 && current < box->count() ? current : (box->count() ? 0 : -1));
}

void BatchOperationDlg::loadUpgradeFileList() { loadPathList(kKeyUpgradeFile, ui->m_UpgradeFile); }
void BatchOperationDlg::loadUpgradePathList() { loadPathList(kKeyUpgradePath, ui->m_UpgradeCatalogCbx); }
void BatchOperationDlg::loadUploadFileList() { loadPathList(kKeyUploadFile, ui->m_UploadFileCbx); }
void BatchOperationDlg::loadDownloadPathList() { loadPathList(kKeyDownloadPath, ui->m_DownloadPathCbx); }

void BatchOperationDlg::savePathLists()
{
    const QList<QPair<const char *, QComboBox *>> lists = {{kKeyUpgradeFile, ui->m_UpgradeFile},
                                                           {kKeyUpgradePath, ui->m_UpgradeCatalogCbx},
                                                           {kKeyUploadFile, ui->m_UploadFileCbx},
                                                           {kKeyDownloadPath, ui->m_DownloadPathCbx}};
    for (const auto &l : lists) {
        QComboBox *box = l.second;
        if (box->count() == 0)
            continue;   // an empty box keeps its old record
        QJsonArray data;
        for (int i = 0; i < box->count(); ++i)
            data.append(box->itemText(i));
        QJsonObject o;
        o.insert(QStringLiteral("data"), data);
        o.insert(QStringLiteral("default"), box->currentIndex());
        if (cms_db_saveJsonData(l.first, QJsonDocument(o).toJson(QJsonDocument::Indented).toStdString()) != 0)
            qWarning("batch dialog: the path list %s was not stored", l.first);
    }
}

// ---- choices

void BatchOperationDlg::onDownloadFileBtnClicked()
{
    const QString current = ui->m_DownloadPathCbx->currentText();
    QFileDialog dialog(this, QString(), current.isEmpty() ? QCoreApplication::applicationDirPath() : current);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setViewMode(QFileDialog::List);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        applyDownloadFolder(dialog.selectedFiles().first());
}

void BatchOperationDlg::applyDownloadFolder(const QString &folder)
{
    if (folder.isEmpty())
        return;
    // the root of a file system is not a place to scatter configuration files
    const QStorageInfo storage(folder);
    if (storage.isValid() && QDir(storage.rootPath()) == QDir(folder)) {
        ui->m_lblErrorTitle->setText(tr("Disable selection of hard disk root directory"));
        return;
    }
    putRecent(ui->m_DownloadPathCbx, folder);
}

void BatchOperationDlg::onUploadFileBtnClicked()
{
    const QString current = ui->m_UploadFileCbx->currentText();
    const QString start = current.isEmpty() ? QCoreApplication::applicationDirPath() : QFileInfo(current).absolutePath();
    QFileDialog dialog(nullptr, tr("Open"), start,
                       ui->m_cbxFileType->currentIndex() == 1 ? tr("File(*.tgz)") : tr("File(*.xml)"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setViewMode(QFileDialog::Detail);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    putRecent(ui->m_UploadFileCbx, dialog.selectedFiles().first());
}

void BatchOperationDlg::onFileTypeComboBoxClicked(int index)
{
    // packages are downloaded but not uploaded outside factory mode
    const bool factory = programFactoryMode();
    const bool uploadRow = index != 1 || factory;
    ui->m_ckbLockParameter->setVisible(index == 1 && factory);
    for (QWidget *w : {static_cast<QWidget *>(ui->m_lblUplodeTitle), static_cast<QWidget *>(ui->m_UploadFileCbx),
                       static_cast<QWidget *>(ui->m_UploadFileBtn), static_cast<QWidget *>(ui->m_UploadBtn)})
        w->setVisible(uploadRow);
}

void BatchOperationDlg::onckbLockParameterClicked()
{
    lockParameter = ui->m_ckbLockParameter->isChecked();
}

// ---- busy checks

bool BatchOperationDlg::refuseConfigWhenBusy()
{
    if (upgrading)
        notice(tr("Upgrading..."));
    else if (configUploading)
        notice(tr("Config file upload..."));
    else if (restarting)
        notice(tr("Device restart..."));
    else if (configDownloading)
        notice(tr("Config file download..."));
    else
        return false;
    return true;
}

// ---- download and upload

QString BatchOperationDlg::configDownloadTarget(const QString &folder, DKV_DEV_INFO *device) const
{
    const QString address = QString::fromUtf8(fieldBytes(device->szDevKey));
    if (!safeFileStem(address))
        return QString();
    const QString ext = ui->m_cbxFileType->currentIndex() == 1 ? QStringLiteral(".tgz") : QStringLiteral(".xml");
    const QString target = QDir(folder).absoluteFilePath(address + ext);
    // the name must stay inside the chosen folder
    if (QFileInfo(target).absolutePath() != QDir(folder).absolutePath())
        return QString();
    return target;
}

void BatchOperationDlg::onDownloadBtnClicked()
{
    const QString folder = ui->m_DownloadPathCbx->currentText();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        notice(tr("The path of the saved directory is abnormal, Please check!"));
        return;
    }
    if (refuseConfigWhenBusy())
        return;
    const QList<DKV_DEV_INFO *> chosen = selectedDevices();
    bool started = false;
    for (DKV_DEV_INFO *d : chosen) {
        const QString target = configDownloadTarget(folder, d);
        const QByteArray local = QFile::encodeName(target);
        if (target.isEmpty() || local.size() > kConfigMaxSdkPath ||
            DVK_Loc_DownloadConfigFile(d->lLoginHandle, local.constData()) != 0) {
            setRowStatus(d->lLoginHandle, tr("Download config file failed"));
            continue;
        }
        setRowStatus(d->lLoginHandle, tr("Config file download..."));
        started = true;
    }
    if (chosen.isEmpty())
        notice(tr("Please select the device for this operation"));
    else if (started)
        configDownloading = true;
}

void BatchOperationDlg::onUploadBtnClicked()
{
    const QString file = ui->m_UploadFileCbx->currentText();
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        notice(tr("The configuration file path is abnormal, Please check!"));
        return;
    }
    if (refuseConfigWhenBusy())
        return;
    const QByteArray local = QFile::encodeName(file);
    const bool package = ui->m_cbxFileType->currentIndex() == 1;
    const QList<DKV_DEV_INFO *> chosen = selectedDevices();
    bool started = false;
    for (DKV_DEV_INFO *d : chosen) {
        int rc = -1;
        if (local.size() <= kConfigMaxSdkPath)
            rc = package ? DVK_Loc_UploadConfigPackEx(d->lLoginHandle, local.constData(), lockParameter ? 1 : 0)
                         : DVK_Loc_UploadConfigFile(d->lLoginHandle, local.constData());
        if (rc != 0) {
            setRowStatus(d->lLoginHandle, tr("Upload config file failed"));
            continue;
        }
        setRowStatus(d->lLoginHandle, tr("Config file upload..."));
        started = true;
    }
    if (chosen.isEmpty())
        notice(tr("Please select the device for this operation"));
    else if (started)
        configUploading = true;
}

// ---- device commands

int BatchOperationDlg::restartCode(const DKV_DEV_INFO *d)
{
    switch (d->eDevKind) {
    case DEV_KIND_LAN_IPC: case DEV_KIND_ONVIF_SEARCHED: case DEV_KIND_ONVIF: return 1007;
    case DEV_KIND_LAN_NVR: return 3010;
    default: return 0;
    }
}

int BatchOperationDlg::resetCode(const DKV_DEV_INFO *d)
{
    if (d->eDevKind == DEV_KIND_LAN_IPC)
        return d->bDistributorRestore ? 1801 : 1096;
    return d->eDevKind == DEV_KIND_LAN_NVR ? 3022 : 0;
}

QByteArray BatchOperationDlg::syncTimeBody(const QDateTime &now, int kind)
{
    const QByteArray zone = kind == DEV_KIND_LAN_NVR ? "1200" : "4800";
    return "<REQUEST_PARAM\r\nTime=\"" + now.toString(QStringLiteral("yyyyMMdd hh:mm:ss")).toLatin1() +
           "\"\r\nTimeZone=\"" + zone + "\"\r\n/>";
}

void BatchOperationDlg::setCommandAnswerTimeoutMs(int ms)
{
    m_commandAnswerMs = ms;
}

void BatchOperationDlg::awaitAnswer(qint64 loginHandle, int code, int failure)
{
    PendingCommand p;
    p.loginHandle = loginHandle;
    p.code = code;
    p.failure = failure;
    p.serial = ++m_commandSerial;
    m_pendingCommands.append(p);
    const int ms = m_commandAnswerMs > 0 ? m_commandAnswerMs : configSdkTimeoutMs() + kConfigAnswerMarginMs;
    const quint64 serial = p.serial;
    QTimer::singleShot(ms, this, [this, serial] {
        for (int i = 0; i < m_pendingCommands.size(); ++i) {
            if (m_pendingCommands[i].serial != serial)
                continue;
            const PendingCommand p = m_pendingCommands.takeAt(i);
            setRowStatus(p.loginHandle, commandFailureText(p.failure));
            if (p.failure != FailSyncTime)
                restartNotHappening(p.loginHandle);
            return;
        }
    });
}

QString BatchOperationDlg::commandFailureText(int failure) const
{
    switch (failure) {
    case FailRestart: return tr("Device restart failed");
    case FailReset: return tr("Device reset failed");
    default: return tr("Synchronization system time failed");
    }
}

void BatchOperationDlg::restartNotHappening(qint64 loginHandle)
{
    m_restartingDevices.remove(loginHandle);
    // another device still on its way to a reboot keeps the lower buttons waiting
    if (m_restartingDevices.isEmpty())
        restarting = false;
}

void BatchOperationDlg::dropPendingCommands(qint64 loginHandle)
{
    for (int i = m_pendingCommands.size() - 1; i >= 0; --i)
        if (m_pendingCommands[i].loginHandle == loginHandle)
            m_pendingCommands.removeAt(i);
}

bool BatchOperationDlg::onCommandAnswer(qint64 loginHandle, qint32 word, const char *body)
{
    int code = 0, status = 0;
    splitAnswer(word, &code, &status);
    for (int i = 0; i < m_pendingCommands.size(); ++i) {
        if (m_pendingCommands[i].loginHandle != loginHandle || m_pendingCommands[i].code != code)
            continue;
        const PendingCommand p = m_pendingCommands.takeAt(i);
        bool ok = status == 0;
        if (ok && code == 1005 && body && *body) {
            // a body that is there must be a readable answer
            QDomDocument doc;
            ok = doc.setContent(QByteArray(body));
        }
        if (!ok) {
            setRowStatus(loginHandle, commandFailureText(p.failure));
            if (p.failure != FailSyncTime)
                restartNotHappening(loginHandle);
        } else if (code == 1005)
            setRowStatus(loginHandle, tr("Successful synchronization time"));
        // a restart or reset that was accepted keeps its progress text until the device goes
        return true;
    }
    return false;
}

void BatchOperationDlg::OnbtnRestartClicked()
{
    restartSelected(false);
}

void BatchOperationDlg::OnbtnResetClicked()
{
    restartSelected(true);
}

// A reset is a restart into the factory values: the same refusals and progress, then the
// device's own restart command after it.
void BatchOperationDlg::restartSelected(bool reset)
{
    if (refuseConfigWhenBusy())
        return;
    const QList<DKV_DEV_INFO *> chosen = selectedDevices();
    for (DKV_DEV_INFO *d : chosen) {
        const int code = reset ? resetCode(d) : restartCode(d);
        if (!code || DVK_Loc_SendCommand(d->lLoginHandle, code, 0, "", -1) != 0) {
            setRowStatus(d->lLoginHandle, reset ? tr("Device reset failed") : tr("Device restart failed"));
            continue;
        }
        setRowStatus(d->lLoginHandle, reset ? tr("Device reset..") : tr("Device restart..."));
        awaitAnswer(d->lLoginHandle, code, reset ? FailReset : FailRestart);
        if (reset)
            DVK_Loc_SendCommand(d->lLoginHandle, code == 3022 ? 3010 : 1007, 0, "", -1);
        m_restartingDevices.insert(d->lLoginHandle);
        restarting = true;
    }
    if (chosen.isEmpty())
        notice(tr("Please select the device for this operation"));
}

void BatchOperationDlg::OnbtnSynTimeClicked()
{
    if (refuseConfigWhenBusy())
        return;
    const QList<DKV_DEV_INFO *> chosen = selectedDevices();
    for (DKV_DEV_INFO *d : chosen) {
        if (!restartCode(d)) {
            setRowStatus(d->lLoginHandle, tr("Synchronization system time failed"));
            continue;
        }
        const QByteArray body = syncTimeBody(QDateTime::currentDateTime(), d->eDevKind);
        if (DVK_Loc_SendCommand(d->lLoginHandle, 1005, 0, body.constData(), -1) != 0) {
            setRowStatus(d->lLoginHandle, tr("Synchronization system time failed"));
            continue;
        }
        // success only once the device has answered
        setRowStatus(d->lLoginHandle, QString());
        awaitAnswer(d->lLoginHandle, 1005, FailSyncTime);
    }
    if (chosen.isEmpty())
        notice(tr("Please select the device for this operation"));
}
