#include "device_manage_widget.h"
#include "app_globals.h"

#include "add_client_dev_dlg.h"
#include "batch_operation_dlg.h"
#include "dev_info_manager.h"
#include "dev_name_management.h"
#include "dev_name_text.h"
#include "device_kind.h"
#include "edit_client_dev_dlg.h"
#include "log_printf.h"
#include "dkv_dev_info.h"
#include "global.h"
#include "local_config.h"
#include "local_config_records.h"
#include "login_flags.h"
#include "modify_all_ip_dlg.h"
#include "modify_net_info_dlg.h"
#include "module_signal_ctrl.h"
#include "network_adapters.h"
#include "qnvr_web_message_box.h"
#include "stavel.h"
#include "t_db_dev_info.h"
#include "t_dev_response_info.h"
#include "text_encoding.h"
#include "vantora_client_function.h"
#include "universal_list_selector_dialog.h"
#include "vantora_event.h"

#include <QWidget>
#include <QCheckBox>
#include <QCoreApplication>
#include <QCursor>
#include <QDomDocument>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kSortRole = Qt::UserRole;
constexpr int kEntryRole = Qt::UserRole + 1;
constexpr uint32_t kCloudIdMarker = 0x01020304;
constexpr int CMD_GET_IPC_TYPE = 1030;

enum SearchColumn { S_IP, S_TYPE, S_PROTOCOL, S_SN, S_CLOUD, S_DHCP, S_NETCOM, S_TITLE, S_VERSION, S_COUNT };
enum AddedColumn { A_NAME, A_IP, A_SN, A_TYPE, A_PROTOCOL, A_STATE, A_VERSION, A_COUNT };

DeviceManageWidget::ConfirmHook s_confirmHook = nullptr;

DevInfoManager *registry()
{
    VantoraClientFunction *client = g_clientFunction;
    return client ? client->getDevInfoManager() : nullptr;
}

QByteArray model(const __NetSDK_IPC_ENTRYV2 &e) { return fieldBytes(e.szModel); }
bool isOnvifModel(const QByteArray &m) { return m.contains("ONVIF"); }
QString text(const char *field, size_t width) { return QString::fromLatin1(field, int(fieldLength(field, width))); }
template <size_t N> QString text(const char (&f)[N]) { return text(f, N); }

bool isDottedAddress(const QString &s)
{
    in_addr a{};
    return inet_pton(AF_INET, s.toLatin1().constData(), &a) == 1;
}

QVariant nameKey(const QString &name)
{
    if (isDottedAddress(name))
        return QVariant(DeviceManageWidget::addressKey(name));
    return QVariant(name);
}

QStandardItem *cell(const QString &t, const QVariant &key)
{
    auto *item = new QStandardItem(t);
    item->setData(key, kSortRole);
    return item;
}

QString addedTypeLabel(uint32_t kind)
{
    switch (kind) {
    case DEV_KIND_DVS: return QStringLiteral("DVS");
    case DEV_KIND_DECODER: return QStringLiteral("Decoder");
    case DEV_KIND_MULTI_DECODER: return QStringLiteral("Mdecode");
    case DEV_KIND_LAN_NVR: return QStringLiteral("NVR");
    default: return QStringLiteral("IPC");
    }
}

bool isOnvifKind(uint32_t kind) { return kind == DEV_KIND_ONVIF_SEARCHED || kind == DEV_KIND_ONVIF; }

// The records the added-device table shows: LAN records but the channels of recorders
// and multi-lens cameras.
bool shownInAddedTable(const DKV_DEV_INFO *d)
{
    if (!d)
        return false;
    if (d->iChannel != 0 && (d->eDevKind == DEV_KIND_LAN_NVR || isMultiChannelIpcDevice(d)))
        return false;
    return true;
}

QByteArray ownerName() { return localUserName.toUtf8().left(31); }

} // namespace

void DeviceManageWidget::setConfirmHook(ConfirmHook hook) { s_confirmHook = hook; }

// ---- static rules

int DeviceManageWidget::deviceKindOfModel(const QByteArray &m)
{
    if (m.startsWith("DVS"))
        return DEV_KIND_DVS;
    if (m == "LNB-KW418")
        return DEV_KIND_DECODER;
    if (m == "PVGA-ZT671")
        return DEV_KIND_MULTI_DECODER;
    if (m.startsWith("NVR"))
        return DEV_KIND_LAN_NVR;
    if (m == "ONVIF_IPNC")
        return DEV_KIND_ONVIF_SEARCHED;
    return DEV_KIND_LAN_IPC;
}

QString DeviceManageWidget::deviceTypeLabel(const QByteArray &m)
{
    if (m.startsWith("DVS"))
        return QStringLiteral("DVS");
    if (m == "LNB-KW418" || m == "PVGA-ZT671")
        return QStringLiteral("Decoder");
    if (!m.startsWith("NVR"))
        return QStringLiteral("IPC");
    return QStringLiteral("NVR");
}

bool DeviceManageWidget::supportsFullNetcomSwitch(const __NetSDK_IPC_ENTRYV2 &e)
{
    const QByteArray m = model(e);
    if (m == "QXR7-HT280" || m == "LNB-KW418" || m == "PVGA-ZT671" || m == "NVR" || m.contains("NVR-"))
        return false;
    return e.iFullNetcomCap == 255;
}

quint32 DeviceManageWidget::addressKey(const QString &t)
{
    return ntohl(inet_addr(t.toLatin1().constData()));
}

QString DeviceManageWidget::entryTitle(const __NetSDK_IPC_ENTRYV2 &e)
{
    return devname::decodeTitleHex(fieldBytes(e.szTitleHex));
}

// ---- construction

DeviceManageWidget::DeviceManageWidget(QWidget *parent) : QWidget(parent)
{
    buildForm();
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(236, 236, 236));
    setPalette(pal);
    setAutoFillBackground(true);

    m_searchModel = new QStandardItemModel;
    m_addedModel = new QStandardItemModel(this);
    m_searchModel->setHorizontalHeaderLabels({tr("IP"), tr("Device Type"), tr("protocol"), tr("Device SN"),
                                              tr("Cloud ID"), QStringLiteral("DHCP"), tr("Full Netcom"),
                                              tr("Channel Name"), tr("File System Version")});
    m_addedModel->setHorizontalHeaderLabels({tr("Device Names"), tr("IP"), tr("Device SN"), tr("Device Type"),
                                             tr("protocol"), tr("Connect State"), tr("File System Version")});
    m_searchModel->setSortRole(kSortRole);
    m_addedModel->setSortRole(kSortRole);
    for (QTableView *v : {m_searchView, m_addedView}) {
        v->setModel(v == m_searchView ? m_searchModel : m_addedModel);
        v->verticalHeader()->hide();
        v->setSelectionBehavior(QAbstractItemView::SelectRows);
        v->setSelectionMode(QAbstractItemView::SingleSelection);
        v->setEditTriggers(QAbstractItemView::NoEditTriggers);
        v->setMouseTracking(true);
        v->horizontalHeader()->setSectionsClickable(true);
        v->horizontalHeader()->setStretchLastSection(true);
        v->horizontalHeader()->setHighlightSections(false);
    }
    m_searchHeader = m_searchView->horizontalHeader();
    m_addedHeader = m_addedView->horizontalHeader();
    m_searchAllChk = new QCheckBox(m_searchView);
    m_addedAllChk = new QCheckBox(m_addedView);
    connect(m_searchAllChk, &QCheckBox::clicked, this, &DeviceManageWidget::SearchAllChkBoxStateChanged);
    connect(m_addedAllChk, &QCheckBox::clicked, this, &DeviceManageWidget::AddAllChkBoxStateChanged);

    m_hintBox = new QNvrWebMessageBox(this);
    m_hintBox->setTitle(tr("Hint"));
    // its texts carry names and addresses the devices report: never read as markup
    if (QLabel *label = m_hintBox->findChild<QLabel *>(QStringLiteral("m_labelText")))
        label->setTextFormat(Qt::PlainText);
    batchOperationDlg = new BatchOperationDlg(this);
    m_freeIPTimer = new QTimer(this);
    m_freeIPTimer->setSingleShot(true);
    m_searchStartTimer = new QTimer(this);
    m_searchStartTimer->setSingleShot(true);

    connect(m_searchHeader, &QHeaderView::sectionClicked, this, &DeviceManageWidget::onSearchDevTableViewSort);
    connect(m_SearchDevBtn, &QPushButton::clicked, this, &DeviceManageWidget::onSearchDevBtnClicked);
    connect(m_OpenAllNetBtn, &QPushButton::clicked, this, &DeviceManageWidget::onOpenAllNetBtnClicked);
    connect(m_CloseAllNetBtn, &QPushButton::clicked, this, &DeviceManageWidget::onCloseAllNetBtnClicked);
    connect(m_RestoreBtn, &QPushButton::clicked, this, &DeviceManageWidget::onRestoreBtnClicked);
    connect(m_ModifyIPBtn, &QPushButton::clicked, this, &DeviceManageWidget::onModifyIPBtnClicked);
    connect(m_ModifyAllIPBtn, &QPushButton::clicked, this, &DeviceManageWidget::onModifyAllIPBtnClicked);
    connect(m_searchView, &QTableView::clicked, this, &DeviceManageWidget::SearchViewTableItemClicked);
    connect(m_addedHeader, &QHeaderView::sectionClicked, this, &DeviceManageWidget::onAddDevTableViewSort);
    connect(m_DelDevBtn, &QPushButton::clicked, this, &DeviceManageWidget::onDelDevBtnClicked);
    connect(m_BatchUpgradeBtn, &QPushButton::clicked, this, &DeviceManageWidget::onBatchUpgradeBtnClicked);
    connect(m_addedView, &QTableView::clicked, this, &DeviceManageWidget::AddViewTableItemClicked);
    connect(m_CloseDHCPBtn, &QPushButton::clicked, this, &DeviceManageWidget::slotCloseDHCPBtnClicked);
    connect(m_freeIPTimer, &QTimer::timeout, this, &DeviceManageWidget::slotGetFreeIPTimeout);
    connect(m_searchStartTimer, &QTimer::timeout, this, &DeviceManageWidget::slotCheckStartSearchTimeout);
    connect(m_openOnvifBtn, &QCheckBox::clicked, this, &DeviceManageWidget::slotOpenOnvifBtnClicked);
    connectAddingButtons();
    if (VantoraClientFunction *client = g_clientFunction)
        connect(client, &VantoraClientFunction::signalGetFreeIPListResult, this,
                [this](QVector<TLocalIPInfo> list) {
                    QMutexLocker lock(&m_freeIPMutex);
                    m_freeIPs = list;
                }, Qt::DirectConnection);

    reloadAddedDevices();
    m_UpLoadConfigBtn->hide();
    m_ModifyAllIPBtn->hide();
    LocalConfig *config = LocalConfig::instance();
    m_openOnvifBtn->setChecked(config && config->getOpenOnvif());
}

DeviceManageWidget::~DeviceManageWidget()
{
    if (m_searching)
        onSearchDevBtnClicked();
    clearSearchTable();
    m_searchView->setModel(nullptr);
    delete m_searchModel;
    delete m_hintBox;
    delete batchOperationDlg.data();
}

void DeviceManageWidget::buildForm()
{
    setObjectName(QStringLiteral("DeviceManageWidget"));
    resize(1165, 610);
    auto *grid = new QGridLayout(this);
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    auto button = [this](const char *name, const QString &t) {
        auto *b = new QPushButton(t, this);
        b->setObjectName(QLatin1String(name));
        b->setMinimumSize(120, 30);
        b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        return b;
    };
    m_lblSearchTitle = new QLabel(tr("Searched device"), this);
    m_lblSearchTitle->setObjectName(QStringLiteral("m_lblSearchTitle"));
    m_lbSearchDevNum = new QLabel(this);
    m_lbSearchDevNum->setObjectName(QStringLiteral("m_lbSearchDevNum"));
    auto *row0 = new QHBoxLayout;
    row0->addWidget(m_lblSearchTitle);
    row0->addWidget(m_lbSearchDevNum);
    row0->addStretch();
    grid->addLayout(row0, 0, 0);

    m_SearchDevBtn = button("m_SearchDevBtn", tr("Start SearchDev"));
    m_AddDevToClientBtn = button("m_AddDevToClientBtn", tr("Add Device"));
    m_ModifyIPBtn = button("m_ModifyIPBtn", tr("Modify IP"));
    m_CloseDHCPBtn = button("m_CloseDHCPBtn", tr("Close DCHP"));
    m_OpenAllNetBtn = button("m_OpenAllNetBtn", tr("Open Full Netcom"));
    m_CloseAllNetBtn = button("m_CloseAllNetBtn", tr("Close Full Netcom"));
    m_RestoreBtn = button("m_RestoreBtn", tr("Restore Factory"));
    m_OneClickAddBtn = button("m_OneClickAddBtn", tr("One-Click Add"));
    m_openOnvifBtn = new QCheckBox(tr("open onvif search"), this);
    m_openOnvifBtn->setObjectName(QStringLiteral("m_openOnvifBtn"));
    auto *row1 = new QHBoxLayout;
    for (QWidget *w : std::initializer_list<QWidget *>{m_SearchDevBtn, m_AddDevToClientBtn, m_ModifyIPBtn, m_CloseDHCPBtn,
                                                       m_OpenAllNetBtn, m_CloseAllNetBtn, m_RestoreBtn,
                                                       m_OneClickAddBtn, m_openOnvifBtn})
        row1->addWidget(w);
    row1->addStretch();
    grid->addLayout(row1, 1, 0);

    m_searchView = new QTableView(this);
    m_searchView->setObjectName(QStringLiteral("m_SearchDevTableView"));
    grid->addWidget(m_searchView, 2, 0);
    m_lblAddTitle = new QLabel(tr("Added device"), this);
    m_lblAddTitle->setObjectName(QStringLiteral("m_lblAddTitle"));
    grid->addWidget(m_lblAddTitle, 3, 0);

    m_AddDevBtn = button("m_AddDevBtn", tr("Manual Device"));
    m_DelDevBtn = button("m_DelDevBtn", tr("Delete"));
    m_EditDevBtn = button("m_EditDevBtn", tr("Edit"));
    m_BatchUpgradeBtn = button("m_BatchUpgradeBtn", tr("Batch Upgrades"));
    m_ModifyAllIPBtn = button("m_ModifyAllIPBtn", tr("Batch Modify"));
    m_UpLoadConfigBtn = button("m_UpLoadConfigBtn", tr("Upload Configuration"));
    auto *row4 = new QHBoxLayout;
    for (QWidget *w : std::initializer_list<QWidget *>{m_AddDevBtn, m_DelDevBtn, m_EditDevBtn, m_BatchUpgradeBtn,
                                                       m_ModifyAllIPBtn, m_UpLoadConfigBtn})
        row4->addWidget(w);
    row4->addStretch();
    grid->addLayout(row4, 4, 0);
    m_addedView = new QTableView(this);
    m_addedView->setObjectName(QStringLiteral("m_AddDevTableView"));
    grid->addWidget(m_addedView, 5, 0);
}

void DeviceManageWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    static const int searchWidths[] = {150, 100, 80, 250, 100, 80, 100, 150};
    static const int addedWidths[] = {150, 150, 150, 100, 100, 120};
    const int ws = m_searchView->width(), wa = m_addedView->width();
    for (int i = 0; i < 8; ++i)
        m_searchView->setColumnWidth(i, ws * searchWidths[i] / 1600);
    for (int i = 0; i < 6; ++i)
        m_addedView->setColumnWidth(i, wa * addedWidths[i] / 1600);
    placeCheckBoxes();
}

void DeviceManageWidget::placeCheckBoxes()
{
    m_searchAllChk->setGeometry(5, (m_searchHeader->height() - 20) / 2, 20, 20);
    m_addedAllChk->setGeometry(5, (m_addedHeader->height() - 20) / 2, 20, 20);
}

void DeviceManageWidget::hint(const QString &t, bool modal)
{
    m_hintBox->setTitle(tr("Hint"));
    m_hintBox->setText(t);
    m_lastHint = t;
    if (modal)
        m_hintBox->exec();
    else
        m_hintBox->show();
}

void DeviceManageWidget::sendToMainWindow(int type, qint64 payload, qint64 value)
{
    QObject *window = VantoraClientFunction::mainWindow();
    if (!window)
        return;
    VantoraEvent event(type, payload, value);
    QCoreApplication::sendEvent(window, &event);
}

// ---- check marks, selection, sorting

void DeviceManageWidget::SearchAllChkBoxStateChanged()
{
    const Qt::CheckState s = m_searchAllChk->isChecked() ? Qt::Checked : Qt::Unchecked;
    for (int r = 0; r < m_searchModel->rowCount(); ++r)
        if (QStandardItem *i = m_searchModel->item(r, 0))
            i->setCheckState(s);
}

void DeviceManageWidget::AddAllChkBoxStateChanged()
{
    const Qt::CheckState s = m_addedAllChk->isChecked() ? Qt::Checked : Qt::Unchecked;
    for (int r = 0; r < m_addedModel->rowCount(); ++r)
        if (QStandardItem *i = m_addedModel->item(r, 0))
            i->setCheckState(s);
}

static void followClick(QTableView *view, QStandardItemModel *model, QCheckBox *all, const QModelIndex &index)
{
    if (!index.isValid())
        return;
    view->selectRow(index.row());
    if (index.column() != 0)
        return;
    bool every = model->rowCount() > 0;
    for (int r = 0; r < model->rowCount() && every; ++r)
        every = model->item(r, 0) && model->item(r, 0)->checkState() == Qt::Checked;
    all->setChecked(every);
}

void DeviceManageWidget::SearchViewTableItemClicked(const QModelIndex &index)
{
    followClick(m_searchView, m_searchModel, m_searchAllChk, index);
}

void DeviceManageWidget::AddViewTableItemClicked(const QModelIndex &index)
{
    followClick(m_addedView, m_addedModel, m_addedAllChk, index);
}

void DeviceManageWidget::onSearchDevTableViewSort(int section)
{
    int &toggle = section == 0 ? m_searchSortFirst : m_searchSortOther;
    // the toggle is shared by several columns: another column starts ascending
    if (section != 0 && section != m_searchSortedOther)
        toggle = 0;
    if (section != 0)
        m_searchSortedOther = section;
    const Qt::SortOrder order = toggle == 0 ? Qt::AscendingOrder : Qt::DescendingOrder;
    m_searchHeader->setSortIndicatorShown(section == 0);
    m_searchModel->sort(section, order);
    if (section == 0)
        m_searchHeader->setSortIndicator(0, order);
    toggle = toggle == 0 ? 1 : 0;
}

void DeviceManageWidget::onAddDevTableViewSort(int section)
{
    int &toggle = section <= 1 ? m_addedSortFirst : m_addedSortOther;
    int &last = section <= 1 ? m_addedSortedFirst : m_addedSortedOther;
    if (section != last)
        toggle = 0;
    last = section;
    const Qt::SortOrder order = toggle == 0 ? Qt::AscendingOrder : Qt::DescendingOrder;
    m_addedHeader->setSortIndicatorShown(section <= 1);
    m_addedModel->sort(section, order);
    if (section <= 1)
        m_addedHeader->setSortIndicator(section, order);
    toggle = toggle == 0 ? 1 : 0;
}

// ---- the added-device table

void DeviceManageWidget::reloadAddedDevices()
{
    m_addedModel->removeRows(0, m_addedModel->rowCount());
    DevInfoManager *reg = registry();
    if (!reg)
        return;
    QMap<QString, DKV_DEV_INFO *> lan;
    reg->getDevInfoMap(lan, false);
    for (DKV_DEV_INFO *d : qAsConst(lan))
        if (shownInAddedTable(d))
            addDeviceRow(d, 0);
}

int DeviceManageWidget::addDeviceRow(DKV_DEV_INFO *d, int flag)
{
    if (!d)
        return -1;
    const QString name = QString::fromUtf8(fieldBytes(d->szDevName));
    const QString key = QString::fromUtf8(fieldBytes(d->szDevKey));
    const QString devId = QString::fromUtf8(fieldBytes(d->szDevId));
    const QString snKey = devId.contains(QLatin1String("DV_")) ? QString() : devId;
    const bool onvif = isOnvifKind(d->eDevKind);
    QList<QStandardItem *> row;
    QStandardItem *first = cell(name, nameKey(name));
    first->setCheckable(true);
    first->setCheckState(Qt::Unchecked);
    row << first << cell(key, addressKey(key)) << cell(onvif ? QString() : snKey, snKey);
    const QString type = addedTypeLabel(d->eDevKind), proto = onvif ? QStringLiteral("ONVIF") : QStringLiteral("ZEL");
    row << cell(type, type) << cell(proto, proto) << cell(QString(), QString());
    const QString version = QString::fromUtf8(fieldBytes(d->szVersionInfo));
    row << cell(version, version);
    m_addedModel->appendRow(row);
    const int r = m_addedModel->rowCount() - 1;
    updateDeviceStatus(d);
    Q_UNUSED(r)
    m_addedModel->setSortRole(kSortRole);
    m_addedHeader->setSortIndicatorShown(true);
    m_addedSortFirst = m_addedSortOther = 0;
    m_addedModel->sort(0, Qt::AscendingOrder);
    m_addedHeader->setSortIndicator(0, Qt::AscendingOrder);
    m_addedSortFirst = 1;
    m_addedSortedFirst = 0;
    if (flag == 0)
        removeSearchRows(d, 1);
    return 0;
}

void DeviceManageWidget::removeDeviceRows(DKV_DEV_INFO *records, int count)
{
    if (!records)
        return;
    for (int i = 0; i < count; ++i) {
        const QString key = QString::fromUtf8(fieldBytes(records[i].szDevKey));
        for (int r = 0; r < m_addedModel->rowCount(); ++r)
            if (m_addedModel->item(r, A_IP)->text() == key) {
                m_addedModel->removeRow(r);
                break;
            }
    }
}

int DeviceManageWidget::findAddedDevice(const QString &address, const QString &devId, QList<int> *rows) const
{
    rows->clear();
    for (int r = 0; r < m_addedModel->rowCount(); ++r) {
        const QString ip = m_addedModel->item(r, A_IP)->text();
        if (ip.isEmpty() || ip != address)
            continue;
        const QString sn = m_addedModel->item(r, A_SN)->text();
        if (sn == devId && !sn.isEmpty()) {
            rows->clear();
            return r;
        }
        if (!isValidDeviceSerial(sn))
            rows->append(r);
    }
    if (rows->isEmpty() || isValidDeviceSerial(devId))
        return -1;
    return rows->first();
}

static int rowFor(const DeviceManageWidget *page, const DKV_DEV_INFO *d)
{
    QList<int> rows;
    const int r = page->findAddedDevice(QString::fromUtf8(fieldBytes(d->szDevKey)),
                                        QString::fromUtf8(fieldBytes(d->szDevId)), &rows);
    if (r >= 0)
        return r;
    return rows.isEmpty() ? -1 : rows.first();
}

int DeviceManageWidget::updateDeviceStatus(DKV_DEV_INFO *d)
{
    if (!d)
        return -1;
    const int r = rowFor(this, d);
    if (r < 0)
        return 0;
    QString t;
    QColor colour = Qt::black;
    switch (d->iOnlineState) {
    case 1: t = tr("connection succeed"); break;
    case 0: t = tr("Connection failed"); break;
    case 2: t = tr("user or password error"); colour = Qt::red; break;
    default: break;
    }
    QStandardItem *item = m_addedModel->item(r, A_STATE);
    item->setText(t);
    item->setData(t, kSortRole);
    item->setForeground(colour);
    return 0;
}

void DeviceManageWidget::updateDeviceName(DKV_DEV_INFO *d)
{
    if (!d || (d->iChannel != 0 && (isNvrDevice(d) || isMultiChannelIpcDevice(d))))
        return;
    const QString address = d->bAddressEdited ? QString::fromUtf8(fieldBytes(d->szEditedAddress))
                                              : QString::fromUtf8(fieldBytes(d->szDevKey));
    const QString name = QString::fromUtf8(fieldBytes(d->szDevName));
    for (int r = 0; r < m_addedModel->rowCount(); ++r)
        if (m_addedModel->item(r, A_IP)->text() == address) {
            m_addedModel->item(r, A_NAME)->setText(name);
            m_addedModel->item(r, A_NAME)->setData(nameKey(name), kSortRole);
        }
}

int DeviceManageWidget::updateFileSystemVersion(DKV_DEV_INFO *d)
{
    if (!d)
        return -1;
    const int r = rowFor(this, d);
    if (r < 0)
        return 0;
    const QString version = QString::fromUtf8(fieldBytes(d->szVersionInfo));
    if (!m_addedModel->item(r, A_VERSION))
        m_addedModel->setItem(r, A_VERSION, new QStandardItem);
    m_addedModel->item(r, A_VERSION)->setText(version);
    m_addedModel->item(r, A_VERSION)->setData(version, kSortRole);
    m_addedModel->setSortRole(kSortRole);
    if (batchOperationDlg)
        batchOperationDlg->updateDeviceVersion(d);
    return 0;
}

int DeviceManageWidget::onDeviceIdChanged(const char *newDevId, const char *address)
{
    if (!newDevId || !address)
        return -1;
    DevInfoManager *reg = registry();
    const QString addr = QString::fromUtf8(address);
    DKV_DEV_INFO *d = nullptr;
    int row = -1;
    for (int r = 0; r < m_addedModel->rowCount() && reg; ++r)
        if (m_addedModel->item(r, A_IP)->text() == addr && reg->getDevInfo(addr, &d) == 0 && d) {
            row = r;
            break;
        }
    if (row < 0) {
        DevNameManagement::instance()->clearNameCache();
        m_addedModel->setSortRole(kSortRole);
        return 0;
    }
    TDbDevInfo oldRow, newRow;
    DevNameManagement::toDbDeviceRecord(d, &oldRow, &newRow);
    copyText(newRow.szDevId, newDevId);
    // the channels follow only a change the database took, as the device itself does
    if (cms_db_modifyDevice(ownerName().constData(), &oldRow, &newRow, 0) == 0) {
        for (int n = 1; n <= d->iChannelCount; ++n) {
            DKV_DEV_INFO *ch = nullptr;
            if (reg->getDevInfo(QStringLiteral("%1-CH-%2").arg(addr).arg(n), &ch) == 0 && ch)
                copyText(ch->szDevId, newDevId);
        }
        copyText(d->szDevId, newDevId);
        QStandardItem *sn = m_addedModel->item(row, A_SN);
        sn->setData(QString::fromUtf8(newDevId), kSortRole);
        if (!isOnvifKind(d->eDevKind))
            sn->setText(QString::fromUtf8(newDevId));
    }
    DevNameManagement::instance()->clearNameCache();
    m_addedModel->setSortRole(kSortRole);
    return 0;
}

void DeviceManageWidget::copyDeviceRecord(const DKV_DEV_INFO *s, DKV_DEV_INFO *o, TDbDevInfo *row)
{
    if (!s || !o || !row)
        return;
    resetDevInfo(o);
    copyText(o->szDevKey, s->szDevKey);
    copyText(o->szDevId, s->szDevId);
    std::memcpy(o->szDevName, s->szDevName, sizeof o->szDevName);
    copyText(o->devLoginUser, s->devLoginUser);
    copyText(o->devLoginPassword, s->devLoginPassword);
    copyText(o->szGroupName, s->szGroupName);
    o->eDevKind = s->eDevKind;
    o->iChannel = s->iChannel;
    o->iChannelCount = s->iChannelCount;
    o->lLoginHandle = s->lLoginHandle;
    o->feature = s->feature;
    o->comboType = s->comboType;
    o->remind = s->remind;
    o->iCmdPort = s->iCmdPort;
    o->iPort = s->iPort;
    DevNameManagement::toDbDeviceRecord(s, row, nullptr);
}

int DeviceManageWidget::deleteDevice(DKV_DEV_INFO *d)
{
    auto copy = std::make_unique<DKV_DEV_INFO>();
    TDbDevInfo row;
    copyDeviceRecord(d, copy.get(), &row);
    const int rc = cms_db_delDevices(ownerName().constData(), &row, 1);
    if (rc == 0) {
        sendToMainWindow(EVT_DELETE_DEVICES, reinterpret_cast<qint64>(copy.get()), 1);
        m_addedAllChk->setChecked(false);
    }
    return rc;
}

void DeviceManageWidget::onDelDevBtnClicked()
{
    QList<int> checked;
    for (int r = 0; r < m_addedModel->rowCount(); ++r)
        if (m_addedModel->item(r, 0)->checkState() == Qt::Checked)
            checked << r;
    if (checked.isEmpty())
        return;
    std::vector<TDbDevInfo> rows(size_t(checked.size()));
    std::memset(rows.data(), 0, rows.size() * sizeof(TDbDevInfo));
    std::unique_ptr<DKV_DEV_INFO[]> records(new DKV_DEV_INFO[size_t(checked.size())]);
    DevInfoManager *reg = registry();
    int filled = 0;
    for (int r : qAsConst(checked)) {
        const QString address = m_addedModel->item(r, A_IP)->text();
        QString devId = m_addedModel->item(r, A_SN)->text();
        DKV_DEV_INFO *d = nullptr;
        const bool known = reg && reg->getDevInfo(address, &d) == 0 && d;
        if (devId.isEmpty() && known)
            devId = QString::fromUtf8(fieldBytes(d->szDevId));
        // an ONVIF camera reports no serial: it is stored under its address with an empty id
        const bool onvif = known && (d->eDevKind == DEV_KIND_ONVIF_SEARCHED || d->eDevKind == DEV_KIND_ONVIF);
        if (devId.isEmpty() && !onvif)
            continue;   // nothing names the row in the database
        DKV_DEV_INFO &rec = records[size_t(filled)];
        resetDevInfo(&rec);
        copyText(rec.szDevKey, address.toUtf8());
        copyText(rec.szDevId, devId.toUtf8());
        copyText(rows[size_t(filled)].szId, address.toUtf8());
        copyText(rows[size_t(filled)].szDevId, devId.toUtf8());
        ++filled;
    }
    if (filled > 0 && cms_db_delDevices(ownerName().constData(), rows.data(), filled) == 0) {
        sendToMainWindow(EVT_DELETE_DEVICES, reinterpret_cast<qint64>(records.get()), filled);
        removeDeviceRows(records.get(), filled);
        m_addedAllChk->setChecked(false);
    }
    // results of the deleted devices come back while the search is on
    const int count = DVK_Loc_GetSearchCount();
    for (int i = 0; i < count; ++i)
        emit ModuleSignalCtrl::instance()->signalSDKSearchDeviceCallback(i);
}

int DeviceManageWidget::onDeviceTypeResponse(TDevResponseInfo *response)
{
    if (!response)
        return -1;
    if ((response->code & 0xFFFFFF) != CMD_GET_IPC_TYPE) {
        if (batchOperationDlg)
            batchOperationDlg->onDeviceResponse(response);
        return 0;
    }
    DevInfoManager *reg = registry();
    DKV_DEV_INFO *d = nullptr;
    if (!response->data || !reg || reg->getDevInfoByHandle(response->loginHandle, &d) != 0 || !d)
        return -1;
    QDomDocument doc;
    if (!doc.setContent(QByteArray(response->data)) || doc.documentElement().tagName() != QLatin1String("RESPONSE_PARAM"))
        return -1;
    const QDomElement root = doc.documentElement();
    const bool twoLenses = root.hasAttribute(QStringLiteral("Feature"))
                           && (root.attribute(QStringLiteral("Feature")).toULongLong() & 1);
    int ipcType = d->devSubType, devType = d->devType;
    if (root.hasAttribute(QStringLiteral("IPC_Type")))
        ipcType = root.attribute(QStringLiteral("IPC_Type")).toInt();
    if (root.hasAttribute(QStringLiteral("DevType")))
        devType = root.attribute(QStringLiteral("DevType")).toInt();
    d->devSubType = ipcType;
    d->devType = devType;
    if (twoLenses != (d->iChannelCount == 2)) {
        // the re-created record is queued first; the old device goes only once the queue took it
        VantoraClientFunction *client = g_clientFunction;
        auto *array = new DKV_DEV_INFO[1];
        TDbDevInfo row;
        copyDeviceRecord(d, &array[0], &row);
        if (twoLenses) {
            array[0].feature |= DEV_FEATURE_TWO_LENSES;
            array[0].iChannelCount = 2;
        } else {
            array[0].feature &= ~DEV_FEATURE_TWO_LENSES;
            array[0].iChannelCount = 0;
        }
        if (!client || client->saveDevicesAsync(array, 1) != 0) {
            delete[] array;
            return 0;
        }
        const QString key = QString::fromUtf8(fieldBytes(d->szDevKey));
        for (int r = m_addedModel->rowCount() - 1; r >= 0; --r)
            if (m_addedModel->item(r, A_IP)->text() == key)
                m_addedModel->removeRow(r);
        deleteDevice(d);
        addDeviceRow(&array[0], 0);
        sendToMainWindow(EVT_ADD_DEVICES, reinterpret_cast<qint64>(array), 1);   // the window frees it
        return 0;
    }
    if (twoLenses)
        for (int n = 1; n <= d->iChannelCount; ++n) {
            DKV_DEV_INFO *ch = nullptr;
            if (reg->getChannelInfoByDevId(d->szDevId, n, &ch) == 0 && ch) {
                ch->devSubType = ipcType;
                ch->devType = devType;
            }
        }
    return 0;
}

bool DeviceManageWidget::isIpInAddedTable(const char *address) const
{
    const QString a = QString::fromUtf8(address ? address : "");
    for (int r = 0; r < m_addedModel->rowCount(); ++r)
        if (m_addedModel->item(r, A_IP)->text() == a)
            return true;
    return false;
}

bool DeviceManageWidget::isIpInSearchTable(const char *address) const
{
    const QString a = QString::fromUtf8(address ? address : "");
    for (int r = 0; r < m_searchModel->rowCount(); ++r)
        if (m_searchModel->item(r, S_IP)->text() == a)
            return true;
    return false;
}

void DeviceManageWidget::onBatchUpgradeBtnClicked()
{
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QSize s = screen ? screen->size() : QSize(1920, 1080);
    if (s.width() < 2560)
        batchOperationDlg->setFixedSize(s.width() * 3 / 5, s.height() * 3 / 4);
    else
        batchOperationDlg->setFixedSize(1700, 1200);
    batchOperationDlg->prepareShow();
    batchOperationDlg->exec();
}

// ---- the search

void DeviceManageWidget::onSearchDevBtnClicked()
{
    ModuleSignalCtrl *hub = ModuleSignalCtrl::instance();
    if (!m_searching) {
        m_searching = true;
        DVK_Loc_StartSearch();
        connect(hub, &ModuleSignalCtrl::signalSDKSearchDeviceCallback, this,
                &DeviceManageWidget::slotSDKSearchDeviceCallback, Qt::QueuedConnection);
        m_SearchDevBtn->setText(tr("Stop SearchDev"));
        m_OneClickAddBtn->setEnabled(false);
        restartSearch();
        slotGetFreeIPTimeout();
        return;
    }
    m_searching = false;
    disconnect(hub, &ModuleSignalCtrl::signalSDKSearchDeviceCallback, this,
               &DeviceManageWidget::slotSDKSearchDeviceCallback);
    m_freeIPTimer->stop();
    {
        QMutexLocker lock(&m_freeIPMutex);
        m_freeIPs.clear();
    }
    m_SearchDevBtn->setText(tr("Start SearchDev"));
    m_OneClickAddBtn->setEnabled(true);
    endSearchPass();
}

void DeviceManageWidget::endSearchPass()
{
    DVK_Loc_StopSearch();
    m_searchStartTimer->stop();
    m_pendingOnvif.clear();
}

void DeviceManageWidget::startNextPass()
{
    if (m_searching && !m_localIPs.isEmpty())
        slotCheckStartSearchTimeout();
}

void DeviceManageWidget::restartSearch()
{
    clearSearchTable();
    m_lbSearchDevNum->clear();
    m_searchSortFirst = m_searchSortOther = 0;
    getLocalIPInfoList(m_localIPs);
    startNextPass();
    m_searchAllChk->setChecked(false);
    // the SDK announces only new or changed results: the ones it holds are asked for again
    if (m_searching) {
        const int count = DVK_Loc_GetSearchCount();
        for (int i = 0; i < count; ++i)
            emit ModuleSignalCtrl::instance()->signalSDKSearchDeviceCallback(i);
    }
}

void DeviceManageWidget::slotCheckStartSearchTimeout()
{
    if (DVK_Loc_IsSearching()) {
        m_searchStartTimer->start(100);
        return;
    }
    std::vector<QByteArray> copies;
    std::vector<DKV_LOCAL_IP> ips;
    copies.reserve(size_t(m_localIPs.size()));
    for (const TLocalIPInfo &info : qAsConst(m_localIPs))
        copies.push_back(info.ip.toLatin1());
    for (const QByteArray &c : copies)
        ips.push_back(DKV_LOCAL_IP{c.constData(), nullptr});
    m_pendingOnvif.clear();
    LocalConfig *config = LocalConfig::instance();
    const int onvif = config && config->getOpenOnvif() ? 1 : 0;
    const int cross = config && config->getCrossRoute() != 0 ? 50 : 0;
    DVK_Loc_StartSearchOnLocalIPs(ips.data(), int(ips.size()), onvif, cross);
}

void DeviceManageWidget::slotGetFreeIPTimeout()
{
    if (VantoraClientFunction *client = g_clientFunction)
        if (m_searchModel->rowCount() > 0)
            client->requestGetFreeIPList(m_searchModel->rowCount() * 2);
    const auto pending = m_pendingOnvif;
    for (auto it = pending.constBegin(); it != pending.constEnd(); ++it)
        slotSDKSearchDeviceCallback(it.value().first);
    m_freeIPTimer->start(5000);
}

void DeviceManageWidget::slotSDKSearchDeviceCallback(int index)
{
    __NetSDK_IPC_ENTRYV2 e;
    std::memset(&e, 0, sizeof e);
    if (DVK_Loc_GetSearchResult(index, &e) != 0)
        return;
    const QString address = text(e.szIp);
    const QByteArray m = model(e);
    if (DevInfoManager *reg = registry()) {
        QMap<QString, DKV_DEV_INFO *> lan;
        reg->getDevInfoMap(lan, false);
        if (DKV_DEV_INFO *d = lan.value(address)) {
            if (isOnvifModel(m) || fieldBytes(d->szDevId) == fieldBytes(e.szSerial)
                || (isOnvifKind(d->eDevKind) && d->iOnlineState != 0))
                return;   // already in the client's list
        }
    }
    if (updateSearchRow(e, index) >= 0)
        return;
    if (isOnvifModel(m)) {
        // an ONVIF answer waits: the device may still answer the own protocol
        auto it = m_pendingOnvif.find(address);
        if (it == m_pendingOnvif.end()) {
            m_pendingOnvif.insert(address, qMakePair(index, QDateTime::currentDateTime()));
            return;
        }
        if (it.value().second.msecsTo(QDateTime::currentDateTime()) < 5000)
            return;
    }
    m_pendingOnvif.remove(address);
    addSearchRow(e, index);
    m_searchModel->setSortRole(kSortRole);
    const Qt::SortOrder order = m_searchSortOther == 0 ? Qt::AscendingOrder : Qt::DescendingOrder;
    m_searchModel->sort(0, order);
    m_searchHeader->setSortIndicatorShown(true);
    m_searchHeader->setSortIndicator(0, order);
    m_lbSearchDevNum->setText(QString::number(m_searchModel->rowCount()));
}

void DeviceManageWidget::fillSearchCells(int r, const __NetSDK_IPC_ENTRYV2 &e, bool whole)
{
    const QByteArray m = model(e);
    const bool onvif = isOnvifModel(m);
    auto set = [&](int column, const QString &t, const QVariant &key) {
        QStandardItem *item = m_searchModel->item(r, column);
        if (!item) {
            item = new QStandardItem;
            m_searchModel->setItem(r, column, item);
        }
        item->setText(t);
        item->setData(key, kSortRole);
    };
    const QString ip = text(e.szIp);
    set(S_IP, ip, addressKey(ip));
    const QString type = deviceTypeLabel(m);
    if (whole) {
        set(S_TYPE, type, type);
        const QString cloud = e.uCloudIdMarker == kCloudIdMarker ? text(e.szCloudId) : QString();
        set(S_CLOUD, cloud, cloud);
    }
    const QString proto = onvif ? QStringLiteral("ONVIF") : QStringLiteral("ZEL");
    set(S_PROTOCOL, proto, proto);
    const QString serial = text(e.szSerial);
    set(S_SN, onvif ? QString() : serial, serial);
    const QString dhcp = e.iDhcp ? tr("Open") : tr("Close");
    set(S_DHCP, dhcp, dhcp);
    const QString shownType = m_searchModel->item(r, S_TYPE) ? m_searchModel->item(r, S_TYPE)->text() : type;
    const QString netcom = (shownType == QLatin1String("IPC") && e.iFullNetcomCap == 255)
                               ? (e.iFullNetcom ? tr("Open") : tr("Close"))
                               : tr("Not Support");
    set(S_NETCOM, netcom, netcom);
    const QString title = entryTitle(e);
    set(S_TITLE, title, title);
    const QString version = text(e.szFsVersion);
    set(S_VERSION, version, version);
}

int DeviceManageWidget::addSearchRow(const __NetSDK_IPC_ENTRYV2 &e, int index)
{
    auto *copy = new TSearchEntryCopy;
    std::memset(copy, 0, sizeof *copy);
    std::memcpy(&copy->entry, &e, sizeof e);
    copy->index = index;
    QList<QStandardItem *> items;
    for (int c = 0; c < S_COUNT; ++c)
        items << new QStandardItem;
    items[0]->setCheckable(true);
    items[0]->setCheckState(Qt::Unchecked);
    items[0]->setData(QVariant::fromValue(quint64(reinterpret_cast<quintptr>(copy))), kEntryRole);
    m_searchModel->appendRow(items);
    const int r = m_searchModel->rowCount() - 1;
    fillSearchCells(r, e, true);
    return r;
}

TSearchEntryCopy *DeviceManageWidget::entryCopyOf(int r) const
{
    QStandardItem *item = m_searchModel->item(r, 0);
    return item ? reinterpret_cast<TSearchEntryCopy *>(quintptr(item->data(kEntryRole).toULongLong())) : nullptr;
}

int DeviceManageWidget::updateSearchRow(const __NetSDK_IPC_ENTRYV2 &e, int index)
{
    for (int r = 0; r < m_searchModel->rowCount(); ++r) {
        TSearchEntryCopy *copy = entryCopyOf(r);
        if (!copy || copy->index != index)
            continue;
        std::memcpy(&copy->entry, &e, sizeof e);
        fillSearchCells(r, e, false);
        return r;
    }
    return -1;
}

void DeviceManageWidget::freeSearchRow(int r)
{
    delete entryCopyOf(r);
    m_searchModel->removeRow(r);
}

void DeviceManageWidget::removeSearchRows(DKV_DEV_INFO *records, int count)
{
    if (!records)
        return;
    for (int i = 0; i < count; ++i) {
        const QString key = QString::fromUtf8(fieldBytes(records[i].szDevKey));
        const QString devId = QString::fromUtf8(fieldBytes(records[i].szDevId));
        for (int r = 0; r < m_searchModel->rowCount(); ++r) {
            if (m_searchModel->item(r, S_IP)->text() != key)
                continue;
            if (m_searchModel->item(r, S_SN)->text() == devId
                || m_searchModel->item(r, S_PROTOCOL)->text() == QLatin1String("ONVIF") || devId.isEmpty()) {
                freeSearchRow(r);
                break;
            }
        }
    }
    m_lbSearchDevNum->setText(QString::number(m_searchModel->rowCount()));
}

void DeviceManageWidget::clearSearchTable()
{
    for (int r = 0; r < m_searchModel->rowCount(); ++r)
        delete entryCopyOf(r);
    m_searchModel->removeRows(0, m_searchModel->rowCount());
}

QList<QPair<int, TSearchEntryCopy *>> DeviceManageWidget::checkedSearchEntries() const
{
    QList<QPair<int, TSearchEntryCopy *>> out;
    for (int r = 0; r < m_searchModel->rowCount(); ++r)
        if (m_searchModel->item(r, 0)->checkState() == Qt::Checked)
            if (TSearchEntryCopy *copy = entryCopyOf(r))
                out << qMakePair(r, copy);
    return out;
}

// ---- operations on searched devices

void DeviceManageWidget::setDhcp(int on)
{
    const auto checked = checkedSearchEntries();
    if (checked.isEmpty())
        return;
    endSearchPass();
    for (const auto &c : checked) {
        __NetSDK_IPC_ENTRYV2 &e = c.second->entry;
        if (!e.iDhcp || e.iDhcp == on)
            continue;
        const int32_t before = e.iDhcp;
        e.iDhcp = on;
        if (DVK_Loc_ModifyNetParam(c.second->index, &e, e.trailing) == 0) {
            const QString t = on ? tr("Open") : tr("Close");
            m_searchModel->item(c.first, S_DHCP)->setText(t);
            m_searchModel->item(c.first, S_DHCP)->setData(t, kSortRole);
        } else {
            e.iDhcp = before;   // the device refused: the copy keeps what the device has
        }
    }
    startNextPass();
    m_searchModel->setSortRole(kSortRole);
}

void DeviceManageWidget::setFullNetcom(int on)
{
    const auto checked = checkedSearchEntries();
    if (checked.isEmpty())
        return;
    endSearchPass();
    for (const auto &c : checked) {
        __NetSDK_IPC_ENTRYV2 &e = c.second->entry;
        if (!supportsFullNetcomSwitch(e) || (e.iFullNetcom != 0) == (on != 0))
            continue;
        const int32_t before = e.iFullNetcom;
        e.iFullNetcom = on ? 1 : 0;
        if (DVK_Loc_ModifyNetParam(c.second->index, &e, e.trailing) == 0) {
            const QString t = on ? tr("Open") : tr("Close");
            m_searchModel->item(c.first, S_NETCOM)->setText(t);
            m_searchModel->item(c.first, S_NETCOM)->setData(t, kSortRole);
        } else {
            e.iFullNetcom = before;
        }
    }
    startNextPass();
    m_searchModel->setSortRole(kSortRole);
}

void DeviceManageWidget::onModifyIPBtnClicked()
{
    const auto checked = checkedSearchEntries();
    if (checked.isEmpty())
        return;
    endSearchPass();
    if (checked.size() == 1) {
        TSearchEntryCopy *copy = checked.first().second;
        const int row = checked.first().first;
        if (isOnvifModel(model(copy->entry))) {
            QMessageBox::critical(this, tr("Error"), tr("ONVIF devices do not support modifying IP addresses"));
        } else {
            __NetSDK_IPC_ENTRYV2 buffer = copy->entry;
            ModifyNetInfoDlg dlg(this);
            dlg.setSearchInfo(&buffer, copy->index);
            if (dlg.exec() == QDialog::Accepted) {
                copy->entry = buffer;
                const QString ip = QString::fromUtf8(fieldBytes(buffer.szIp));
                m_searchModel->item(row, S_IP)->setText(ip);
                m_searchModel->item(row, S_IP)->setData(addressKey(ip), kSortRole);
            }
        }
    } else {
        QList<TSearchEntryCopy> list;
        for (const auto &c : checked)
            if (!isOnvifModel(model(c.second->entry)))
                list << *c.second;
        if (list.isEmpty())
            QMessageBox::critical(this, tr("Error"), tr("ONVIF devices do not support modifying IP addresses"));
        else
            modifyIPOfEntries(list);
    }
    startNextPass();
}

void DeviceManageWidget::onModifyAllIPBtnClicked()
{
    QList<TSearchEntryCopy> list;
    for (const auto &c : checkedSearchEntries())
        list << *c.second;
    if (!list.isEmpty())
        modifyIPOfEntries(list);
}

void DeviceManageWidget::modifyIPOfEntries(const QList<TSearchEntryCopy> &list)
{
    ModifyAllIPDlg dlg(this);
    connect(&dlg, &ModifyAllIPDlg::signalModifyIPCompleted, this, &DeviceManageWidget::slotModifyIPCompleted);
    dlg.setDevices(list);
    if (dlg.exec() != QDialog::Accepted)
        return;
    applyModifiedEntries(dlg.devices());
    if (dlg.refusedCount() > 0)
        hint(tr("%1 devices refused the new address").arg(dlg.refusedCount()), !s_confirmHook);
}

void DeviceManageWidget::applyModifiedEntries(const QList<TSearchEntryCopy> &list)
{
    for (const TSearchEntryCopy &c : list) {
        const QString serial = QString::fromUtf8(fieldBytes(c.entry.szSerial));
        for (int r = 0; r < m_searchModel->rowCount(); ++r) {
            if (m_searchModel->item(r, S_SN)->text() != serial)
                continue;
            if (TSearchEntryCopy *copy = entryCopyOf(r)) {
                copy->entry = c.entry;   // the SDK index of the row stays
                const QString ip = QString::fromUtf8(fieldBytes(c.entry.szIp));
                m_searchModel->item(r, S_IP)->setText(ip);
                m_searchModel->item(r, S_IP)->setData(addressKey(ip), kSortRole);
            }
            break;
        }
    }
    m_searchModel->setSortRole(kSortRole);
}

void DeviceManageWidget::slotModifyIPCompleted(int finished, int total)
{
    if (finished >= total)
        return;
    QMessageBox box(QMessageBox::NoIcon, tr("Vantora"),
                    tr("Insufficient available IP addresses, some devices have not been modified!"),
                    QMessageBox::Yes, this);
    box.setButtonText(QMessageBox::Yes, tr("Yes"));
    box.exec();
}

void DeviceManageWidget::onRestoreBtnClicked()
{
    QList<QPair<int, TSearchEntryCopy *>> targets;
    const auto checked = checkedSearchEntries();
    if (checked.isEmpty())
        return;
    for (const auto &c : checked)
        if (!isOnvifModel(model(c.second->entry)))
            targets << c;
    if (targets.isEmpty()) {
        QMessageBox::critical(this, tr("Error"), tr("ONVIF devices do not support restoring factory settings"));
        return;
    }
    // nothing goes out before the operator agreed: the devices lose their settings
    const QString question = tr("Restore %1 devices to their factory settings?").arg(targets.size());
    bool agreed = false;
    if (s_confirmHook) {
        agreed = s_confirmHook(question);
    } else {
        m_hintBox->setTitle(tr("Hint"));
        m_hintBox->setText(question);
        m_hintBox->setCancelVisible(true);
        agreed = m_hintBox->exec() == QDialog::Accepted;
    }
    if (!agreed)
        return;
    int ok = 0, failed = 0;
    for (const auto &c : qAsConst(targets))
        (DVK_Loc_RestoreSearchedDevice(c.second->index, &c.second->entry) == 0 ? ok : failed)++;
    if (failed == 0)
        hint(tr("Restore success"), !s_confirmHook);
    else
        hint(tr("Restored %1 devices, %2 failed").arg(ok).arg(failed), !s_confirmHook);
}

void DeviceManageWidget::slotOpenOnvifBtnClicked()
{
    if (LocalConfig *config = LocalConfig::instance()) {
        TPlaySettings s;
        std::memset(&s, 0, sizeof s);
        config->getPlaySettings(&s);
        s.openOnvif = m_openOnvifBtn->isChecked() ? 1 : 0;
        config->setPlaySettings(&s, true);
    }
    if (m_searching) {
        endSearchPass();
        restartSearch();
    }
}

// ---- adding searched devices and the device dialogs

namespace {
DeviceManageWidget::ConfirmHook s_addQuestionHook = nullptr;
DeviceManageWidget::GroupChoiceHook s_groupChoiceHook = nullptr;
constexpr int kMaxDevices = 512;

quint32 hostOrder(const QString &dotted) { return DeviceManageWidget::addressKey(dotted); }
QString dotted(quint32 host)
{
    return QStringLiteral("%1.%2.%3.%4").arg(host >> 24).arg((host >> 16) & 255).arg((host >> 8) & 255).arg(host & 255);
}

struct PlannedAdd {
    int row = -1;
    TSearchEntryCopy *copy = nullptr;
    bool move = false;
    bool clash = false;   // moved because its address is taken
};
} // namespace

void DeviceManageWidget::setAddQuestionHook(ConfirmHook hook) { s_addQuestionHook = hook; }
void DeviceManageWidget::setGroupChoiceHook(GroupChoiceHook hook) { s_groupChoiceHook = hook; }

void DeviceManageWidget::connectAddingButtons()
{
    connect(m_AddDevToClientBtn, &QPushButton::clicked, this, &DeviceManageWidget::onAddDevToClientBtnClicked);
    connect(m_searchView, &QTableView::doubleClicked, this, &DeviceManageWidget::SearchDevTableViewDoubleClicked);
    connect(m_OneClickAddBtn, &QPushButton::clicked, this, &DeviceManageWidget::onOneClickAddBtnClicked);
    connect(m_AddDevBtn, &QPushButton::clicked, this, &DeviceManageWidget::onAddDevBtnClicked);
    connect(m_EditDevBtn, &QPushButton::clicked, this, &DeviceManageWidget::onEditDevBtnClicked);
}

bool DeviceManageWidget::askAddQuestion(const QString &text)
{
    if (s_addQuestionHook)
        return s_addQuestionHook(text);
    QMessageBox box(QMessageBox::NoIcon, tr("Vantora"), text, QMessageBox::NoButton, nullptr,
                    Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box.setTextFormat(Qt::PlainText);
    QPushButton *yes = box.addButton(tr("Yes"), QMessageBox::YesRole);
    box.addButton(tr("No"), QMessageBox::NoRole);
    box.exec();
    return box.clickedButton() == yes;
}

void DeviceManageWidget::onAddDevToClientBtnClicked()
{
    QList<int> rows;
    for (int r = 0; r < m_searchModel->rowCount(); ++r)
        if (m_searchModel->item(r, 0) && m_searchModel->item(r, 0)->checkState() == Qt::Checked)
            rows << r;
    addSearchedDevices(rows);
}

void DeviceManageWidget::SearchDevTableViewDoubleClicked(const QModelIndex &index)
{
    if (index.isValid())
        addSearchedDevices({index.row()});
}

void DeviceManageWidget::onOneClickAddBtnClicked()
{
    clearSearchTable();
    m_lbSearchDevNum->clear();
    m_searchSortFirst = m_searchSortOther = 0;
    DVK_Loc_StartSearch();
    // a running patrol tour would step over the devices while they are added
    emit ModuleSignalCtrl::instance()->signalStopPatrol();
    sendToMainWindow(EVT_ONE_CLICK_ADD, 0, 0);
}

void DeviceManageWidget::removeExistingDevice(const __NetSDK_IPC_ENTRYV2 &e, QString *name, QString *group)
{
    QString outGroup = LocalConfig::instance()->getDefaultGroupName();
    QString outName = text(e.szIp);
    const QString serial = text(e.szSerial);
    int removed = 0;
    for (int r = m_addedModel->rowCount() - 1; r >= 0; --r)
        if (!serial.isEmpty() && m_addedModel->item(r, A_SN)->text() == serial) {
            m_addedModel->removeRow(r);
            ++removed;
        }
    DevInfoManager *reg = registry();
    DKV_DEV_INFO *d = nullptr;
    if (removed > 0 && reg && reg->getDevInfoByDevId(fieldBytes(e.szSerial).constData(), &d) == 0 && d) {
        if (fieldBytes(d->szDevName) != fieldBytes(d->szDevKey))
            outName = QString::fromUtf8(fieldBytes(d->szDevName));
        outGroup = QString::fromUtf8(fieldBytes(d->szGroupName));
        deleteDevice(d);
    }
    if (name)
        *name = outName;
    if (group)
        *group = outGroup;
}

int DeviceManageWidget::readdressSearchedDevice(__NetSDK_IPC_ENTRYV2 *e, int index, const TLocalIPInfo *adapter, int row)
{
    if (!e)
        return -1;
    QString ip, mask, gateway;
    {
        QMutexLocker lock(&m_freeIPMutex);
        if (!m_freeIPs.isEmpty()) {
            const TLocalIPInfo free = m_freeIPs.takeFirst();
            ip = free.ip;
            mask = free.mask;
            gateway = free.gateway;
        }
    }
    if (ip.isEmpty()) {
        if (!adapter)
            return -1;
        const quint32 a = hostOrder(adapter->ip), m = hostOrder(adapter->mask);
        const QString net1 = dotted((a & m) + 1);
        const QString current = text(e->szIp);
        ip = net1.left(net1.lastIndexOf(QLatin1Char('.'))) + current.mid(current.lastIndexOf(QLatin1Char('.')));
        mask = adapter->mask;
        gateway = adapter->gateway;
        // the derived address must be a free host of the adapter's subnet
        const quint32 n = hostOrder(ip);
        const bool reserved = n == a || (!gateway.isEmpty() && n == hostOrder(gateway)) || n == (a & m)
                              || n == ((a & m) | ~m) || (n & m) != (a & m);
        // only a host that surely did not answer counts as free (a socket error does not)
        if (reserved || pingHost(htonl(n)) != 1)
            return -1;
    }
    // an address in use is no move: the device's own one, or one of an added device
    if (ip == text(e->szIp) || isIpInAddedTable(ip.toLatin1().constData()))
        return -1;
    __NetSDK_IPC_ENTRYV2 changed;
    std::memcpy(&changed, e, sizeof changed);
    changed.iDhcp = 0;
    std::memset(changed.szMask, 0, sizeof changed.szMask);
    copyText(changed.szMask, sizeof changed.szMask, mask.toLatin1());
    std::memset(changed.szIp, 0, sizeof changed.szIp);
    copyText(changed.szIp, sizeof changed.szIp, ip.toLatin1());
    const QString gw = !gateway.isEmpty() ? gateway : ip.left(ip.lastIndexOf(QLatin1Char('.')) + 1) + QLatin1Char('1');
    std::memset(changed.szGateway, 0, sizeof changed.szGateway);
    copyText(changed.szGateway, sizeof changed.szGateway, gw.toLatin1());
    endSearchPass();
    const int rc = DVK_Loc_ModifyNetParam(index, &changed, reinterpret_cast<const char *>(&changed) + 3440);
    startNextPass();
    if (rc != 0)
        return -1;   // the entry keeps the address the device still answers on
    std::memcpy(e, &changed, sizeof changed);
    if (row >= 0 && row < m_searchModel->rowCount() && m_searchModel->item(row, S_IP)) {
        m_searchModel->item(row, S_IP)->setText(ip);
        m_searchModel->item(row, S_IP)->setData(addressKey(ip), kSortRole);
    }
    return 0;
}

void DeviceManageWidget::addSearchedDevices(const QList<int> &rowsIn)
{
    const int n = rowsIn.size();
    if (n == 0)
        return;
    const int addedRows = m_addedModel->rowCount();
    if (addedRows >= kMaxDevices) {
        hint(tr("The maximum number of device management has been reached"), false);
        return;
    }
    // group
    QString group = LocalConfig::instance()->getDefaultGroupName();
    QStringList groups;
    if (DevInfoManager *reg = registry())
        reg->getGroupNames(groups, false);
    if (groups.size() == 1) {
        group = groups.first();
    } else if (groups.size() >= 2) {
        if (s_groupChoiceHook) {
            if (!s_groupChoiceHook(groups, &group))
                return;
        } else {
            UniversalListSelectorDialog dlg(nullptr);
            dlg.setTitleAndDescription(tr("Group Choice"), tr("Please select a group:"));
            dlg.setItems(groups);
            if (dlg.exec() != QDialog::Accepted)
                return;
            group = dlg.currentItem();
        }
    }
    QVector<TLocalIPInfo> adapters;
    getLocalIPInfoList(adapters);

    // classification in list order
    QSet<QString> otherSubnet, seen, duplicates;
    for (int r : rowsIn) {
        TSearchEntryCopy *c = entryCopyOf(r);
        if (!c || isOnvifModel(model(c->entry)))
            continue;
        const QString ip = text(c->entry.szIp);
        if (!adapters.isEmpty() && !isOnLocalSubnet(ip, text(c->entry.szMask), adapters))
            otherSubnet.insert(ip);
        if (seen.contains(ip))
            duplicates.insert(text(c->entry.szSerial));
        else
            seen.insert(ip);
    }
    int item10 = 0;
    getLocalConfig(CFG_ITEM_NETWORK_ADAPTION, &item10);
    bool moveOtherSubnet = item10 == 1;
    if (item10 == 0 && !otherSubnet.isEmpty())
        moveOtherSubnet = askAddQuestion(tr("There are different network segment, modify these device's IP?"));

    // plan from the last row up, so removing a search row does not move the rows still to read
    QList<int> rows = rowsIn;
    std::sort(rows.begin(), rows.end());
    QList<PlannedAdd> plan;
    QList<int> alreadyAdded;
    for (int i = rows.size() - 1; i >= 0; --i) {
        const int r = rows[i];
        TSearchEntryCopy *c = entryCopyOf(r);
        if (!c)
            continue;
        const QString ip = text(c->entry.szIp), serial = text(c->entry.szSerial);
        QList<int> dummy;
        if (findAddedDevice(ip, serial, &dummy) >= 0) {
            if (n == 1) {
                freeSearchRow(r);
                hint(tr("The device has been added"), false);
                return;
            }
            alreadyAdded << r;
            continue;
        }
        // the row of its own stored twin does not count as a clash: the twin goes
        bool clash = false;
        for (int a = 0; a < m_addedModel->rowCount(); ++a)
            if (m_addedModel->item(a, A_IP)->text() == ip && m_addedModel->item(a, A_SN)->text() != serial)
                clash = true;
        PlannedAdd p;
        p.row = r;
        p.copy = c;
        p.clash = clash || duplicates.contains(serial);
        p.move = p.clash || (moveOtherSubnet && otherSubnet.contains(ip));
        plan << p;
    }
    for (int r : qAsConst(alreadyAdded))
        freeSearchRow(r);   // rows are descending, so the plan's rows above stay valid
    // a device is moved off an address in use only when the operator agreed
    QStringList clashing;
    for (const PlannedAdd &p : qAsConst(plan))
        if (p.clash)
            clashing << QStringLiteral("%1 (%2)").arg(text(p.copy->entry.szIp), text(p.copy->entry.szSerial));
    if (!clashing.isEmpty()
        && !askAddQuestion(tr("These devices use an address that another device has, move them to free addresses?")
                           + QLatin1Char('\n') + clashing.join(QLatin1Char('\n')))) {
        for (int i = plan.size() - 1; i >= 0; --i)
            if (plan[i].clash)
                plan.removeAt(i);
    }
    // limit and queue before anything is deleted or moved
    QString limitHint;
    const int allowed = kMaxDevices - addedRows;
    if (addedRows + plan.size() >= kMaxDevices) {
        limitHint = tr("Only %1 devices can be added, the maximum device allows %2 devices").arg(allowed).arg(kMaxDevices);
        while (plan.size() > allowed)
            plan.removeLast();
    }
    VantoraClientFunction *client = g_clientFunction;
    if (!client || plan.isEmpty()) {
        hint(limitHint.isEmpty() ? tr("Add device failure") : limitHint + QLatin1Char('\n') + tr("Add device failure"), false);
        return;
    }
    const QString password = LocalConfig::instance()->getDefaultDevicePassword();
    DevInfoManager *reg = registry();
    auto *records = new DKV_DEV_INFO[size_t(plan.size())];
    int count = 0;
    QStringList notMoved;
    for (PlannedAdd &p : plan) {
        __NetSDK_IPC_ENTRYV2 &e = p.copy->entry;
        removeExistingDevice(e, nullptr, nullptr);
        if (p.move) {
            const TLocalIPInfo *adapter = adapters.isEmpty() ? nullptr : &adapters.first();
            if (readdressSearchedDevice(&e, p.copy->index, adapter, p.row) != 0 && p.clash) {
                notMoved << text(e.szIp);
                continue;   // it still answers on an address in use
            }
        }
        const QString ip = text(e.szIp);
        if (!isDottedAddress(ip)) {
            logPrintf(1, "search result with the address \"%s\" not added", ip.toLatin1().left(63).constData());
            continue;
        }
        DKV_DEV_INFO &d = records[count];
        if (reg)
            reg->initDevInfo(&d);
        else
            resetDevInfo(&d);
        const QByteArray m = model(e);
        d.iOrder = 0;
        d.eDevKind = uint32_t(deviceKindOfModel(m));
        if (d.eDevKind == DEV_KIND_LAN_NVR)
            copyText(d.szVersionInfo, sizeof d.szVersionInfo, m.left(127));
        copyText(d.devLoginUser, QByteArray("admin"));
        copyText(d.devLoginPassword, password.toUtf8());
        d.feature = e.u64Feature;
        const bool nvrKind = d.eDevKind == DEV_KIND_LAN_NVR || d.eDevKind == DEV_KIND_CLOUD_NVR;
        // the port the device reports is the one it listens on; the fixed ports are the fallback
        d.iCmdPort = e.iCmdPort != 0 ? e.iCmdPort : (nvrKind ? DEV_NVR_CMD_PORT : DEV_DEFAULT_CMD_PORT);
        if (d.eDevKind == DEV_KIND_ONVIF_SEARCHED)
            d.iPort = e.iOnvifPort;
        if (!nvrKind && d.eDevKind != DEV_KIND_ONVIF_SEARCHED && (e.u64Feature & 1))
            d.iChannelCount = 2;
        copyText(d.szDevKey, ip.toLatin1());
        copyText(d.szDevId, fieldBytes(e.szSerial).left(31));
        copyText(d.szDevName, DevNameManagement::instance()->getSearchDeviceName(&e).toUtf8());
        copyText(d.szGroupName, group.toUtf8());
        ++count;
    }
    QStringList lines;
    if (!limitHint.isEmpty())
        lines << limitHint;
    if (!notMoved.isEmpty())
        lines << tr("These devices could not be moved and were not added: %1").arg(notMoved.join(QStringLiteral(", ")));
    if (count == 0 || client->saveDevicesAsync(records, count) != 0) {
        delete[] records;
        lines << tr("Add device failure");
        hint(lines.join(QLatin1Char('\n')), false);
        return;
    }
    for (int i = 0; i < count; ++i)
        addDeviceRow(&records[i], 1);
    removeSearchRows(records, count);
    sendToMainWindow(EVT_ADD_DEVICES, reinterpret_cast<qint64>(records), count);   // the window frees it
    m_searchAllChk->setChecked(false);
    lines << tr("Add device success");
    hint(lines.join(QLatin1Char('\n')), false);
}

void DeviceManageWidget::onAddDevBtnClicked()
{
    auto *dlg = new AddClientDevDlg(this);
    if (dlg->exec() == QDialog::Accepted)
        hint(tr("Add device success"), false);
    delete dlg;
}

void DeviceManageWidget::onEditDevBtnClicked()
{
    const QModelIndex current = m_addedView->currentIndex();
    DevInfoManager *reg = registry();
    if (!current.isValid() || !reg)
        return;
    const QString address = m_addedModel->item(current.row(), A_IP)->text();
    DKV_DEV_INFO *d = nullptr;
    if (reg->findDevInfo(address, &d, false) != 0 || !d)
        return;
    auto copy = std::make_unique<DKV_DEV_INFO>();
    TDbDevInfo row;
    copyDeviceRecord(d, copy.get(), &row);
    copy->strPlayStatus = d->strPlayStatus;
    copy->iPlayLayout = d->iPlayLayout;
    EditClientDevDlg dlg(this);
    dlg.setDevice(copy.get());
    if (dlg.exec() != QDialog::Accepted)
        return;
    const int r = current.row();
    const QString name = QString::fromUtf8(fieldBytes(copy->szDevName));
    m_addedModel->item(r, A_NAME)->setText(name);
    m_addedModel->item(r, A_NAME)->setData(nameKey(name), kSortRole);
    if (copy->bAddressEdited) {
        const QString ip = QString::fromUtf8(fieldBytes(copy->szEditedAddress));
        m_addedModel->item(r, A_IP)->setText(ip);
        m_addedModel->item(r, A_IP)->setData(addressKey(ip), kSortRole);
    }
    m_addedModel->item(r, A_TYPE)->setText(addedTypeLabel(copy->eDevKind));
    if (m_addedModel->item(r, A_PROTOCOL))
        m_addedModel->item(r, A_PROTOCOL)->setText(isOnvifKind(copy->eDevKind) ? QStringLiteral("ONVIF") : QStringLiteral("ZEL"));
    sendToMainWindow(EVT_MODIFY_DEVICES, reinterpret_cast<qint64>(copy.get()), 1);
}
