#include "batch_operation_dlg.h"
#include "ui_batch_operation_dlg.h"

#include "check_box_header.h"
#include "dev_info_manager.h"
#include "device_kind.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "file_utils.h"
#include "firmware_match.h"
#include "local_config.h"
#include "skin_utils.h"
#include "t_dev_response_info.h"
#include "upgrade_file_header.h"
#include "vantora_client_function.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QHostAddress>
#include <QListView>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QStandardItemModel>
#include <QStorageInfo>
#include <QTcpSocket>
#include <QTimerEvent>

#include <chrono>
#include <cstring>

namespace {

constexpr int kMaxSdkPath = 259;   // the SDK takes a 260-byte buffer

DevInfoManager *registry()
{
    return g_clientFunction ? g_clientFunction->getDevInfoManager() : nullptr;
}

DKV_DEV_INFO *deviceByHandle(qint64 handle)
{
    DevInfoManager *reg = registry();
    DKV_DEV_INFO *d = nullptr;
    if (!reg || reg->getDevInfoByHandle(handle, &d) != 0)
        return nullptr;
    return d;
}

QString addressOf(const DKV_DEV_INFO *d)
{
    return QString::fromUtf8(fieldBytes(d->szDevKey));
}

bool isRecorder(const DKV_DEV_INFO *d)
{
    return d->eDevKind == DEV_KIND_LAN_NVR || d->eDevKind == DEV_KIND_CLOUD_NVR;
}

bool isCheckedCamera(const DKV_DEV_INFO *d)
{
    return d->eDevKind == DEV_KIND_LAN_IPC || d->eDevKind == DEV_KIND_CLOUD_IPC;
}

// The devices the table lists: LAN devices but ONVIF ones, a recorder only as a whole.
bool isListed(const DKV_DEV_INFO *d)
{
    if (d->eDevKind == DEV_KIND_ONVIF_SEARCHED || d->eDevKind == DEV_KIND_ONVIF)
        return false;
    return d->eDevKind != DEV_KIND_LAN_NVR || d->iChannel == 0;
}

qint64 steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// "X_A_V1.2.3.4.bin": model part 1, version part 2 ("V" dropped); -2 when not of that form.
bool versionOf(const QString &path, QString *model, int numbers[4])
{
    const QStringList parts = QFileInfo(path).fileName().split(QLatin1Char('_'));
    if (parts.size() < 3 || parts[1].isEmpty() || parts[2].isEmpty())
        return false;
    *model = parts[1];
    const QStringList n = parts[2].mid(1).split(QLatin1Char('.'));
    for (int i = 0; i < 4; ++i)
        numbers[i] = i < n.size() ? n[i].toInt() : 0;
    return true;
}

} // namespace

BatchOperationDlg::BatchOperationDlg(QWidget *parent) : DropShadowWidget(parent), ui(new Ui::BatchOperationDlg)
{
    ui->setupUi(this);
    resize(1006, 702);
    setAttribute(Qt::WA_TranslucentBackground);
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setOffset(0, 0);
    shadow->setColor(Qt::black);
    shadow->setBlurRadius(5);
    setGraphicsEffect(shadow);
    setButtonSkin(ui->m_btnClose, SkinMainWindow, QStringLiteral("mw_close.png"), QStringLiteral("mw_closA.png"),
                  QStringLiteral("mw_closeA.png"), QStringLiteral("mw_closA.png"));

    connect(ui->m_btnClose, &QPushButton::clicked, this, &BatchOperationDlg::onbtnCloseclicked);
    connect(ui->m_CancelBtn, &QPushButton::clicked, this, &BatchOperationDlg::onbtnCancleClicked);
    connect(ui->m_OneUpgradeFileBtn, &QPushButton::clicked, this, &BatchOperationDlg::onOneUpgradeFileBtnClicked);
    connect(ui->m_OneUpgradeBtn, &QPushButton::clicked, this, &BatchOperationDlg::onOneUpgradeBtnClicked);
    connect(ui->m_UpgradeFileBtn, &QPushButton::clicked, this, &BatchOperationDlg::onUpgradeFileBtnClicked);
    connect(ui->m_UpgradeBtn, &QPushButton::clicked, this, &BatchOperationDlg::onUpgradeBtnClicked);
    connect(ui->m_DevTableView, &QTableView::clicked, this, &BatchOperationDlg::BatchViewTableItemClicked);

    sortState = 1;
    initCloud();
    initDeviceTable();
    reloadDeviceTable();

    ui->m_lblExplainTitle->setText(tr("The upgrade takes about 3 minutes.Do not power off during the process.After "
                                      "loading is successful")
                                   + QStringLiteral("\r\n") + tr("check whether the device version is updated"));
    ui->m_ckbLockParameter->setChecked(true);
    ui->m_cbxFileType->addItem(tr("Configuration file"));
    ui->m_cbxFileType->addItem(tr("Configuring compressed files"));
    ui->m_cbxFileType->setCurrentIndex(0);
    QPalette pal = ui->m_lblErrorTitle->palette();
    pal.setColor(QPalette::All, QPalette::WindowText, QColor(255, 0, 0));
    ui->m_lblErrorTitle->setPalette(pal);
    ui->m_cbxFileType->setView(new QListView(ui->m_cbxFileType));
    ui->m_cbxFileType->setStyleSheet(QStringLiteral("QComboBox QAbstractItemView::item {height: 18px;}"));
    for (QComboBox *box : {ui->m_UpgradeFile, ui->m_UpgradeCatalogCbx, ui->m_UploadFileCbx, ui->m_DownloadPathCbx}) {
        box->setView(new QListView(box));
        box->setStyleSheet(QStringLiteral("QComboBox QAbstractItemView::item {height: 20px;}"));
    }
    initConfigSection();
}

BatchOperationDlg::~BatchOperationDlg()
{
    // the check's socket goes with the children, after this part of the dialog
    if (m_reachSocket)
        m_reachSocket->disconnect(this);
    delete ui;
}

void BatchOperationDlg::initDeviceTable()
{
    model = new QStandardItemModel(this);
    QTableView *view = ui->m_DevTableView;
    view->setModel(model);
    view->verticalHeader()->hide();
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setMouseTracking(true);
    header = new CheckBoxHeader(Qt::Horizontal, view);
    header->setHighlightSections(false);
    header->setSectionsClickable(true);
    view->setHorizontalHeader(header);
    connect(header, &CheckBoxHeader::checkStateChanged, this, &BatchOperationDlg::BatchAllChkBoxStateChanged);
    connect(header, &QHeaderView::sectionClicked, this, &BatchOperationDlg::onDevTableViewSort);
    model->setHorizontalHeaderLabels({tr("Device Names"), tr("IP"), tr("Device Type"), tr("protocol"),
                                      tr("File System Version"), tr("Connect State"), tr("Cloud New Version")});
}

void BatchOperationDlg::prepareShow()
{
    reloadDeviceTable();
    progressTimerId = 0;
    checkTimerId = 0;
    upgrading = configUploading = configDownloading = false;
    repaintTable = true;
    LocalConfig *config = LocalConfig::instance();
    m_testHost = config && config->iniValue(QStringLiteral("UI_CONFIG/TestMode"), 0).toInt() != 0;
    checkFirmwareServer();
}

void BatchOperationDlg::reloadDeviceTable()
{
    model->removeRows(0, model->rowCount());
    DevInfoManager *reg = registry();
    if (!reg)
        return;
    QMap<QString, DKV_DEV_INFO *> lan;
    reg->getDevInfoMap(lan, false);
    for (DKV_DEV_INFO *d : qAsConst(lan))
        if (d && d->iOnlineState == 1 && isListed(d))
            addDeviceRow(d);
}

int BatchOperationDlg::addDeviceRow(DKV_DEV_INFO *device)
{
    header->setChecked(false);
    header->repaintCheckBox();
    if (!device)
        return -1;
    const QString address = addressOf(device);
    if (rowOfAddress(address) >= 0)
        return -2;
    auto cell = [](const QString &text, const QVariant &sort) {
        auto *item = new QStandardItem(text);
        if (sort.isValid())
            item->setData(sort, Qt::UserRole);
        return item;
    };
    const QString name = QString::fromUtf8(fieldBytes(device->szDevName));
    QStandardItem *first = cell(name, name);
    first->setCheckable(true);
    first->setCheckState(Qt::Unchecked);
    first->setData(QVariant::fromValue<quint64>(reinterpret_cast<quintptr>(device)), kDeviceRole);
    const QString type = device->eDevKind == DEV_KIND_LAN_NVR ? QStringLiteral("NVR")
                         : isIpcDevice(device)                ? QStringLiteral("IPC")
                                                              : QString();
    const bool onvif = device->eDevKind == DEV_KIND_ONVIF_SEARCHED || device->eDevKind == DEV_KIND_ONVIF;
    const QString protocol = onvif ? QStringLiteral("ONVIF") : QStringLiteral("ZEL");
    const QString version = QString::fromUtf8(QByteArray(device->szVersionInfo,
                                                         int(fieldLength(device->szVersionInfo, kVersionTextSize))));
    const QString state = device->iOnlineState == 1 ? tr("connection succeed")
                          : device->iOnlineState == 0 ? tr("Connection failed") : QString();
    QList<QStandardItem *> row;
    row << first << cell(address, QHostAddress(address).toIPv4Address()) << cell(type, int(device->eDevKind))
        << cell(protocol, protocol) << cell(version, version) << cell(state, {}) << cell(tr("Undetected"), {});
    model->appendRow(row);
    return 0;
}

int BatchOperationDlg::rowOfAddress(const QString &address) const
{
    for (int r = 0; r < model->rowCount(); ++r)
        if (model->item(r, ColIp) && model->item(r, ColIp)->text() == address)
            return r;
    return -1;
}

DKV_DEV_INFO *BatchOperationDlg::deviceOfRow(int row) const
{
    QStandardItem *item = model->item(row, ColName);
    return item ? reinterpret_cast<DKV_DEV_INFO *>(quintptr(item->data(kDeviceRole).toULongLong())) : nullptr;
}

void BatchOperationDlg::setRowStatus(qint64 loginHandle, const QString &text)
{
    for (int r = 0; r < model->rowCount(); ++r) {
        DKV_DEV_INFO *d = deviceOfRow(r);
        if (d && d->lLoginHandle == loginHandle) {
            model->setItem(r, ColStatus, new QStandardItem(text));
            return;
        }
    }
}

QString BatchOperationDlg::rowStatus(qint64 loginHandle) const
{
    for (int r = 0; r < model->rowCount(); ++r) {
        DKV_DEV_INFO *d = deviceOfRow(r);
        if (d && d->lLoginHandle == loginHandle)
            return model->item(r, ColStatus) ? model->item(r, ColStatus)->text() : QString();
    }
    return QString();
}

QList<DKV_DEV_INFO *> BatchOperationDlg::selectedDevices() const
{
    QList<DKV_DEV_INFO *> out;
    for (int r = 0; r < model->rowCount(); ++r)
        if (model->item(r, ColName)->checkState() == Qt::Checked)
            if (DKV_DEV_INFO *d = deviceOfRow(r))
                out << d;
    return out;
}

UpgradeRecord *BatchOperationDlg::firstRecord(qint64 loginHandle, int state)
{
    for (UpgradeRecord &r : upgradeRecords)
        if (r.loginHandle == loginHandle && (state < 0 || r.state == state))
            return &r;
    return nullptr;
}

void BatchOperationDlg::endRecord(qint64 loginHandle)
{
    for (UpgradeRecord &r : upgradeRecords)
        if (r.loginHandle == loginHandle && !r.ended && (r.state == UpgradeUploading || r.state == UpgradeCheckingFile)) {
            r.ended = true;
            return;
        }
}

void BatchOperationDlg::updateUpgrading()
{
    upgrading = false;
    for (const UpgradeRecord &r : qAsConst(upgradeRecords))
        if (!r.ended && (r.state == UpgradeUploading || r.state == UpgradeCheckingFile))
            upgrading = true;
}

void BatchOperationDlg::setClock(std::function<qint64()> clock)
{
    m_clock = std::move(clock);
}

void BatchOperationDlg::setBusy(bool upgrade, bool configUpload, bool configDownload, bool restart)
{
    upgrading = upgrade;
    configUploading = configUpload;
    configDownloading = configDownload;
    restarting = restart;
    m_restartingDevices.clear();
}

// ---- status events and answers

void BatchOperationDlg::onDeviceStateChanged(TDevResponseInfo *event)
{
    if (!event)
        return;
    DKV_DEV_INFO *d = deviceByHandle(event->loginHandle);
    if (!d)
        return;
    switch (event->code) {
    case 2: case 3: case 5: {
        const int r = rowOfAddress(addressOf(d));
        if (r >= 0) {
            model->removeRow(r);
            // a device's own reboot or loss ends only its own upgrade
            endRecord(d->lLoginHandle);
            updateUpgrading();
            configUploading = false;
        }
        restarting = false;
        m_restartingDevices.clear();
        dropPendingCommands(d->lLoginHandle);
        break;
    }
    case 4:
        if (UpgradeRecord *rec = firstRecord(d->lLoginHandle)) {
            // a device back from its reboot (or after its check timed out) has its upgrade
            // behind it: back in state 0, it must not hold the dialog busy for the others
            if (rec->state == UpgradeRebooting || rec->state == UpgradeCheckTimedOut)
                rec->ended = true;
            rec->state = UpgradeUploading;
        }
        if (d->eDevKind != DEV_KIND_CLOUD_IPC && d->eDevKind != DEV_KIND_CLOUD_NVR && isListed(d))
            addDeviceRow(d);
        restarting = false;
        m_restartingDevices.clear();
        break;
    case 14:
        setRowStatus(d->lLoginHandle, tr("Upload finish"));
        if (upgrading) {
            // the version shown next is then the one the new firmware reports
            if (isCheckedCamera(d))
                std::memset(d->szVersionInfo, 0, kVersionTextSize + kFsIdentitySize);
            if (UpgradeRecord *rec = firstRecord(d->lLoginHandle)) {
                rec->state = UpgradeCheckingFile;
                rec->tick = m_clock ? m_clock() : steadyMs();
            }
        } else {
            configUploading = false;
        }
        break;
    case 15:
        setRowStatus(d->lLoginHandle, tr("Upload failed"));
        if (!upgrading) {
            configUploading = false;
        } else {
            endRecord(d->lLoginHandle);
            updateUpgrading();
        }
        break;
    case 16:
        setRowStatus(d->lLoginHandle, tr("Download finish"));
        configDownloading = false;
        break;
    case 17:
        setRowStatus(d->lLoginHandle, tr("Download failed"));
        configDownloading = false;
        break;
    default:
        break;
    }
}

int BatchOperationDlg::onDeviceResponse(TDevResponseInfo *response)
{
    if (!response)
        return -1;
    DKV_DEV_INFO *d = deviceByHandle(response->loginHandle);
    if (!d)
        return -1;
    m_lastAnswers.insert(response->loginHandle, response->code);
    if (onCommandAnswer(response->loginHandle, response->code, response->data))
        return 0;
    const qint32 word = response->code;
    const int low = DVK_ANSWER_CODE(word);
    int code;
    if (word < 0 && low >= 0x800000)
        code = word;   // a plain negative code such as -1009
    else if (quint32(word) >> 24)
        code = -low;   // a status byte: the device refused
    else
        code = word;
    switch (code) {
    case 1001:
        setRowStatus(d->lLoginHandle, tr("Config file upload success"));
        configUploading = false;
        break;
    case -1001:
        setRowStatus(d->lLoginHandle, tr("Config file upload failed"));
        configUploading = false;
        break;
    case 1009:
        if (UpgradeRecord *rec = firstRecord(d->lLoginHandle, UpgradeCheckingFile)) {
            rec->state = UpgradeRebooting;
            rec->tick = 0;
        }
        setRowStatus(d->lLoginHandle, tr("Rebooting devices......"));
        updateUpgrading();
        m_restartingDevices.insert(d->lLoginHandle);
        restarting = true;
        break;
    case -1009:
        setRowStatus(d->lLoginHandle, tr("The file can not upgrade"));
        endRecord(d->lLoginHandle);
        updateUpgrading();
        break;
    case -1022:
        if (isRecorder(d)) {
            if (checkTimerId)
                killTimer(checkTimerId);
            checkTimerId = 0;
            setRowStatus(d->lLoginHandle, tr("The file can not upgrade"));
            // a refused recorder keeps running its old firmware and sends no new version
            // that would end the upgrade: it must not hold the dialog busy
            endRecord(d->lLoginHandle);
            updateUpgrading();
        }
        break;
    default:
        break;
    }
    return 0;
}

int BatchOperationDlg::updateDeviceVersion(DKV_DEV_INFO *device)
{
    if (!device)
        return -1;
    const int r = rowOfAddress(addressOf(device));
    if (r >= 0) {
        const QString version = QString::fromUtf8(
            QByteArray(device->szVersionInfo, int(fieldLength(device->szVersionInfo, kVersionTextSize))));
        if (!model->item(r, ColVersion))
            model->setItem(r, ColVersion, new QStandardItem);
        model->item(r, ColVersion)->setText(version);
        model->item(r, ColVersion)->setData(version, Qt::UserRole);
        if (isRecorder(device)) {
            if (upgrading) {
                upgrading = false;
                return 0;
            }
            if (checkTimerId)
                killTimer(checkTimerId);
            checkTimerId = 0;
        }
    }
    model->setSortRole(Qt::UserRole);
    return 0;
}

// ---- the table

void BatchOperationDlg::BatchAllChkBoxStateChanged()
{
    const Qt::CheckState s = header->isChecked() ? Qt::Checked : Qt::Unchecked;
    for (int r = 0; r < model->rowCount(); ++r)
        model->item(r, ColName)->setCheckState(s);
}

void BatchOperationDlg::BatchViewTableItemClicked(const QModelIndex &IndexSel)
{
    if (!IndexSel.isValid())
        return;
    ui->m_DevTableView->selectRow(IndexSel.row());
    if (IndexSel.column() != ColName)
        return;
    bool all = true;
    for (int r = 0; r < model->rowCount(); ++r)
        if (model->item(r, ColName)->checkState() == Qt::Unchecked)
            all = false;
    header->setChecked(all);
    header->repaintCheckBox();
}

void BatchOperationDlg::onDevTableViewSort(int index)
{
    header->setSortIndicatorShown(true);
    const Qt::SortOrder order = sortState == 1 ? Qt::AscendingOrder : Qt::DescendingOrder;
    model->sort(index, order);
    sortState = sortState == 1 ? 2 : 1;
    header->setSortIndicator(index, order);
}

// ---- window

void BatchOperationDlg::showEvent(QShowEvent *event)
{
    static const double w[ColumnCount] = {2.5, 1.5, 1, 1, 5, 1, 2};
    const int width = ui->m_DevTableView->width();
    for (int c = 0; c < ColumnCount; ++c)
        ui->m_DevTableView->setColumnWidth(c, qMax(int(width * w[c] / 14), int(w[c] * 70)));
    DropShadowWidget::showEvent(event);
}

void BatchOperationDlg::moveEvent(QMoveEvent *event)
{
    DropShadowWidget::moveEvent(event);
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QSize s = screen->size();
    if (s.width() < 2560)
        setFixedSize(s.width() * 3 / 5, s.height() * 3 / 4);
    else
        setFixedSize(1700, 1200);
}

void BatchOperationDlg::paintEvent(QPaintEvent *event)
{
    DropShadowWidget::paintEvent(event);
    {
        QPainter p(this);
        p.fillRect(rect().adjusted(5, 5, -5, -5), QColor(235, 235, 235));
    }
    drawTitleStrip(QStringLiteral("drop_title.png"), 5);
    if (repaintTable) {
        ui->m_DevTableView->viewport()->update();
        repaintTable = false;
    }
}

void BatchOperationDlg::stopTimers()
{
    if (progressTimerId)
        killTimer(progressTimerId);
    if (checkTimerId)
        killTimer(checkTimerId);
    progressTimerId = checkTimerId = 0;
}

void BatchOperationDlg::closeDialog()
{
    stopTimers();
    ui->m_lblErrorTitle->clear();
    savePathLists();
    reject();
}

void BatchOperationDlg::onbtnCloseclicked()
{
    closeDialog();
}

void BatchOperationDlg::onbtnCancleClicked()
{
    closeDialog();
}

void BatchOperationDlg::notice(const QString &text)
{
    QMessageBox::information(this, QString(), text, QMessageBox::Ok);
}

// ---- firmware upgrade

void BatchOperationDlg::putRecent(QComboBox *box, const QString &text)
{
    const int at = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (at == 0)
        return;
    if (at > 0)
        box->removeItem(at);
    box->insertItem(0, text);
    box->setCurrentIndex(0);
    while (box->count() > 5)
        box->removeItem(box->count() - 1);
}

void BatchOperationDlg::onOneUpgradeFileBtnClicked()
{
    const QString current = ui->m_UpgradeFile->currentText();
    const QString start = current.isEmpty() ? QCoreApplication::applicationDirPath() : QFileInfo(current).absolutePath();
    QFileDialog dialog(nullptr, tr("Open"), start, tr("File(*.bin);;File(*.gz);;All Files(*)"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setViewMode(QFileDialog::Detail);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    putRecent(ui->m_UpgradeFile, dialog.selectedFiles().first());
}

bool BatchOperationDlg::refuseWhenBusy()
{
    if (upgrading)
        notice(tr("Upgrading..."));
    else if (configUploading)
        notice(tr("Config file upload..."));
    else if (configDownloading)
        notice(tr("Config file download..."));
    else
        return false;
    return true;
}

void BatchOperationDlg::onOneUpgradeBtnClicked()
{
    resetUpgradeRecords();
    ui->m_lblErrorTitle->clear();
    const QString path = ui->m_UpgradeFile->currentText();
    if (path.isEmpty() || !QFileInfo(path).isFile() || QFile::encodeName(path).size() > kMaxSdkPath) {
        notice(tr("The upgrade file path is abnormal, Please check!"));
        return;
    }
    if (refuseWhenBusy())
        return;
    const QList<DKV_DEV_INFO *> chosen = selectedDevices();
    int accepted = 0;
    for (DKV_DEV_INFO *d : chosen) {
        accepted += upgradeDeviceWithFile(d, path);
    }
    if (chosen.isEmpty())
        notice(tr("Please select the device for this operation"));
    else if (accepted > 0)
        startTracking();
}

int BatchOperationDlg::upgradeDeviceWithFile(DKV_DEV_INFO *device, const QString &path)
{
    const QByteArray local = QFile::encodeName(path);
    if (isCheckedCamera(device)) {
        const int r = checkFirmwareFile(device, local);
        if (r != 1) {
            setRowStatus(device->lLoginHandle, tr("Upgrade file match failed(%1), Stop upgrad").arg(r));
            return 0;
        }
    }
    if (local.size() > kMaxSdkPath || DVK_Loc_UpgradeFirmware(device->lLoginHandle, local.constData()) != 0) {
        setRowStatus(device->lLoginHandle, tr("Upload failed"));
        return 0;
    }
    setRowStatus(device->lLoginHandle, tr("Firmware Uploading..."));
    upgradeRecords.append(UpgradeRecord{UpgradeUploading, 0, device->lLoginHandle});
    return 1;
}

int BatchOperationDlg::checkFirmwareFile(DKV_DEV_INFO *device, const QByteArray &path)
{
    if (!device || path.isEmpty())
        return -1;
    const QString file = QFile::decodeName(path);
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return -2;
    const QByteArray magic = f.read(8);
    f.close();
    if (magic.size() < 8)
        return -3;
    if (magic == "ZELFMW22")
        return checkNewFirmwareFile(this, device, file);
    return IsUpgradeFile(device, file);
}

void BatchOperationDlg::onUpgradeFileBtnClicked()
{
    const QString current = ui->m_UpgradeCatalogCbx->currentText();
    QFileDialog dialog(this, QString(), current.isEmpty() ? QCoreApplication::applicationDirPath() : current);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setViewMode(QFileDialog::List);
    QString folder;
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        folder = dialog.selectedFiles().first();
    applyUpgradeFolder(folder);
}

void BatchOperationDlg::applyUpgradeFolder(const QString &folder)
{
    if (!folder.isEmpty()) {
        firmwareFiles.clear();
        // a whole file system is not scanned, whichever drive it is
        const QStorageInfo storage(folder);
        if (storage.isValid() && QDir(storage.rootPath()) == QDir(folder)) {
            ui->m_lblErrorTitle->setText(tr("Disable selection of hard disk root directory"));
            return;
        }
        scanFirmwareFiles(folder);
        putRecent(ui->m_UpgradeCatalogCbx, folder);
    }
    if (firmwareFiles.isEmpty())
        ui->m_lblErrorTitle->setText(tr("This directory does not upgrade firmware, please confirm"));
    else
        pruneFirmwareFiles();
}

void BatchOperationDlg::pruneFirmwareFiles()
{
    int i = 0;
    while (i < firmwareFiles.size()) {
        bool older = false;
        for (int j = 0; j < firmwareFiles.size(); ++j) {
            if (j != i && compareFirmwareVersions(firmwareFiles[i], firmwareFiles[j]) == -1) {
                older = true;
                break;
            }
        }
        if (older)
            firmwareFiles.removeAt(i);
        else
            ++i;
    }
}

void BatchOperationDlg::scanFirmwareFiles(const QString &folder)
{
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Unsorted);
    for (const QFileInfo &e : entries) {
        if (e.isFile()) {
            qDebug().noquote() << "File :" << e.fileName();
            if (e.fileName().endsWith(QLatin1String(".bin")))
                firmwareFiles << e.filePath();
        } else if (e.isDir() && !e.isSymLink()) {
            scanFirmwareFiles(e.filePath());
        }
    }
}

int BatchOperationDlg::compareFirmwareVersions(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return -2;
    QString modelA, modelB;
    int va[4], vb[4];
    if (!versionOf(a, &modelA, va) || !versionOf(b, &modelB, vb) || modelA != modelB)
        return -2;
    for (int i = 0; i < 4; ++i)
        if (va[i] != vb[i])
            return va[i] > vb[i] ? 1 : -1;
    return 0;
}

void BatchOperationDlg::onUpgradeBtnClicked()
{
    resetUpgradeRecords();
    ui->m_lblErrorTitle->clear();
    const QString folder = ui->m_UpgradeCatalogCbx->currentText();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        notice(tr("The upgrade directory is abnormal, Please check!"));
        return;
    }
    if (refuseWhenBusy())
        return;
    const QList<DKV_DEV_INFO *> chosen = selectedDevices();
    bool accepted = false;
    for (DKV_DEV_INFO *d : chosen) {
        if (isRecorder(d))
            setRowStatus(d->lLoginHandle, tr("NVR does not support batch upgrades"));
        else if (upgradeDeviceWithFiles(d))
            accepted = true;
    }
    if (chosen.isEmpty())
        notice(tr("Please select the device for this operation"));
    else if (accepted)
        startTracking();
}

bool BatchOperationDlg::upgradeDeviceWithFiles(DKV_DEV_INFO *device)
{
    for (const QString &path : qAsConst(firmwareFiles)) {
        const QByteArray local = QFile::encodeName(path);
        const int r = checkFirmwareFile(device, local);
        if (r == 1) {
            if (local.size() > kMaxSdkPath || DVK_Loc_UpgradeFirmware(device->lLoginHandle, local.constData()) != 0) {
                setRowStatus(device->lLoginHandle, tr("Upload failed"));
                return false;
            }
            setRowStatus(device->lLoginHandle, tr("Firmware Uploading..."));
            upgradeRecords.append(UpgradeRecord{UpgradeUploading, 0, device->lLoginHandle});
            return true;
        }
        setRowStatus(device->lLoginHandle, tr("Upgrade file match failed(%1), Stop upgrad").arg(r));
    }
    setRowStatus(device->lLoginHandle, tr("Failure to match firmware files with devices"));
    return false;
}

void BatchOperationDlg::resetUpgradeRecords()
{
    stopTimers();
    upgradeRecords.clear();
}

void BatchOperationDlg::startTracking()
{
    upgrading = true;
    stopTimers();
    progressTimerId = startTimer(20, Qt::CoarseTimer);
    checkTimerId = startTimer(1000, Qt::CoarseTimer);
}

void BatchOperationDlg::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != 0 && event->timerId() == progressTimerId)
        tickProgress();
    else if (event->timerId() != 0 && event->timerId() == checkTimerId)
        tickFileCheck();
}

void BatchOperationDlg::tickProgress()
{
    const QString uploading = tr("Firmware Uploading");
    for (int r = 0; r < model->rowCount(); ++r) {
        QStandardItem *status = model->item(r, ColStatus);
        if (!status || !status->text().contains(uploading))
            continue;
        DKV_DEV_INFO *d = deviceOfRow(r);
        if (!d)
            continue;
        const int p = DVK_Loc_GetUpgradeProgress(d->lLoginHandle);
        if (p == 100)
            status->setText(tr("Upgrading..."));
        else if (p >= 1 && p <= 99)
            status->setText(uploading + QStringLiteral("(") + QString::number(p) + QStringLiteral("%)"));
        else if (p == 0)
            status->setText(uploading);
        else if (p == -1) {
            status->setText(tr("Upload failed!"));
            endRecord(d->lLoginHandle);
            updateUpgrading();
        }
    }
}

void BatchOperationDlg::tickFileCheck()
{
    const qint64 now = m_clock ? m_clock() : steadyMs();
    for (UpgradeRecord &rec : upgradeRecords) {
        // an ended record keeps its text (a refusal is not counted over)
        if (rec.state != UpgradeCheckingFile || rec.ended)
            continue;
        const qint64 elapsed = now - rec.tick;
        if (elapsed < kCheckTimeoutMs) {
            setRowStatus(rec.loginHandle, tr("Checking file") + QString::number(elapsed / 1000) + QStringLiteral("(s)"));
        } else {
            rec.state = UpgradeCheckTimedOut;
            setRowStatus(rec.loginHandle, tr("Checking file timeout, upgrade failed"));
            updateUpgrading();
        }
    }
}

// ---- cloud firmware files

int BatchOperationDlg::cutIdentity(QString &text)
{
    if (text.isEmpty())
        return -1;
    text = QString::fromStdString(cutIdentityText(text.toStdString()));
    return 0;
}

bool BatchOperationDlg::findCloudFirmwareFile(const QString &md5, QString &path)
{
    // the program directory: the one the local configuration lives in
    LocalConfig *config = LocalConfig::instance();
    QString root = config ? QString::fromStdString(config->rootDir()) : QString();
    if (root.isEmpty())
        root = QCoreApplication::applicationDirPath();
    m_cloudFirmwareDir = root + QStringLiteral("/cloudFirmware");
    QDir dir(m_cloudFirmwareDir);
    if (!dir.exists())
        dir.mkpath(QStringLiteral("."));
    // an empty digest would equal the empty digest of an unreadable file
    if (md5.isEmpty())
        return false;
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Unsorted);
    for (const QString &name : names) {
        const QString file = dir.absoluteFilePath(name);
        const QString digest = fileMd5Hex(file);
        if (!digest.isEmpty() && digest.compare(md5, Qt::CaseInsensitive) == 0) {
            path = QFileInfo(file).absoluteFilePath();
            return true;
        }
    }
    return false;
}
