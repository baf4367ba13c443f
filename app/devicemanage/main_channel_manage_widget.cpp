#include "main_channel_manage_widget.h"

#include "channel_login_dlgs.h"
#include "channel_modify_ip_dlg.h"
#include "edit_channel_name_dlg.h"
#include "device_kind.h"
#include "dkv_dev_info.h"
#include "log_printf.h"
#include "remote_cfg_sender.h"
#include "skin_utils.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QHostAddress>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QTextCodec>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <cstring>

using namespace nvrchannel;

namespace {

constexpr int kSearchMs = 10000;
constexpr int kSearchFinishedMs = 3000;
constexpr int kChannelListMs = 3000;

// The last number of an address: the leading digits after its last "." (none: 0).
qint64 lastNumber(const QString &address)
{
    const QString tail = address.mid(address.lastIndexOf(QLatin1Char('.')) + 1);
    int n = 0;
    while (n < tail.size() && tail.at(n).isDigit())
        ++n;
    return n == 0 ? 0 : tail.left(qMin(n, 12)).toLongLong();
}

QString addressPrefix(const QString &address) { return address.left(address.lastIndexOf(QLatin1Char('.')) + 1); }

} // namespace

MainChannelManageWidget::MainChannelManageWidget(QWidget *parent) : DropShadowWidget(parent), m_parent(parent)
{
    setObjectName(QStringLiteral("MainChannelManageWidget"));
    setWindowTitle(QStringLiteral("MainChannelManageWidget"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    resize(1100, 760);

    m_lblTextTitle = new QLabel(tr("Video Management"), this);
    m_lblTextTitle->setObjectName(QStringLiteral("m_lblTextTitle"));
    m_lblTextTitle->setAlignment(Qt::AlignCenter);
    m_lblTextTitle->setMinimumHeight(27);
    m_btnClose = new QPushButton(this);
    m_btnClose->setObjectName(QStringLiteral("m_btnClose"));
    m_btnClose->setFixedSize(23, 23);
    setButtonSkin(m_btnClose, SkinMainWindow, QStringLiteral("mw_close.png"), QStringLiteral("mw_closeA.png"),
                  QStringLiteral("mw_closeA.png"));
    m_lblSearchTitle = new QLabel(tr("Searched device"), this);
    m_lblSearchTitle->setObjectName(QStringLiteral("m_lblSearchTitle"));
    m_lblAddTitle = new QLabel(tr("Added device"), this);
    m_lblAddTitle->setObjectName(QStringLiteral("m_lblAddTitle"));

    m_SearchDevTableView = new QTableView(this);
    m_SearchDevTableView->setObjectName(QStringLiteral("m_SearchDevTableView"));
    m_AddDevTableWidget = new QTableWidget(this);
    m_AddDevTableWidget->setObjectName(QStringLiteral("m_AddDevTableWidget"));

    auto button = [this](QPushButton *&b, const char *name, const QString &text) {
        b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setMinimumHeight(35);
    };
    button(m_SearchDevBtn, "m_SearchDevBtn", tr("Local Search Dev"));
    button(m_remoteSearchDevBtn, "m_remoteSearchDevBtn", tr("Remote Search Dev"));
    button(m_ModifyIPBtn, "m_ModifyIPBtn", tr("Modify IP"));
    button(m_ModifyAllIPBtn, "m_ModifyAllIPBtn", tr("Batch Modify"));
    button(m_AddDevBtn, "m_AddDevBtn", tr("Add Device"));
    button(m_AddAllDevBtn, "m_AddAllDevBtn", tr("Add All"));
    button(m_DelDevBtn, "m_DelDevBtn", tr("Delete"));
    button(m_EditDevBtn, "m_EditDevBtn", tr("Edit"));
    button(m_NVRNetBtn, "m_NVRNetBtn", tr("NVR Network Set"));
    button(m_EditChannelBtn, "m_EditChannelBtn", tr("Modify the Channel"));

    auto *grid = new QGridLayout(this);
    grid->setSpacing(6);
    grid->setContentsMargins(10, 2, 10, 10);
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(m_lblTextTitle, 1);
    titleRow->addWidget(m_btnClose);
    grid->addLayout(titleRow, 0, 0, 1, 2);
    grid->addWidget(m_lblSearchTitle, 1, 0, 1, 2);
    grid->addWidget(m_SearchDevTableView, 2, 0);
    auto *searchButtons = new QVBoxLayout;
    for (QPushButton *b : {m_SearchDevBtn, m_remoteSearchDevBtn, m_ModifyIPBtn, m_ModifyAllIPBtn, m_AddDevBtn,
                           m_AddAllDevBtn})
        searchButtons->addWidget(b);
    searchButtons->addStretch();
    grid->addLayout(searchButtons, 2, 1);
    grid->addWidget(m_lblAddTitle, 3, 0, 1, 2);
    grid->addWidget(m_AddDevTableWidget, 4, 0);
    auto *channelButtons = new QVBoxLayout;
    for (QPushButton *b : {m_DelDevBtn, m_EditDevBtn, m_NVRNetBtn, m_EditChannelBtn})
        channelButtons->addWidget(b);
    channelButtons->addStretch();
    grid->addLayout(channelButtons, 4, 1);

    // the search table
    m_model = new QStandardItemModel(0, 4, this);
    m_model->setHorizontalHeaderLabels({tr("Device Address/Cloud ID"), tr("Protocol"), tr("Channel Names"),
                                        tr("File System Version")});
    m_SearchDevTableView->setModel(m_model);
    m_SearchDevTableView->verticalHeader()->hide();
    m_SearchDevTableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_SearchDevTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_SearchDevTableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_SearchDevTableView->setMouseTracking(true);
    m_searchHeader = m_SearchDevTableView->horizontalHeader();
    m_searchHeader->setSectionsClickable(true);

    // the channel table
    m_AddDevTableWidget->setColumnCount(6);
    const QStringList channelHeaders{tr("CH."), tr("Device Address/Cloud ID"), tr("Protocol"), tr("Channel Names"),
                                     tr("State"), tr("Delete")};
    for (int c = 0; c < channelHeaders.size(); ++c) {
        auto *item = new QTableWidgetItem(channelHeaders.at(c));
        item->setBackground(QColor(235, 235, 235));
        m_AddDevTableWidget->setHorizontalHeaderItem(c, item);
    }
    m_AddDevTableWidget->verticalHeader()->hide();
    m_AddDevTableWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_AddDevTableWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_AddDevTableWidget->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_AddDevTableWidget->setMouseTracking(true);

    m_searchHeaderBox = new QCheckBox(m_searchHeader);
    m_channelHeaderBox = new QCheckBox(m_AddDevTableWidget->horizontalHeader());

    m_searchTimer = new QTimer(this);
    m_searchFinishedTimer = new QTimer(this);
    m_channelListTimer = new QTimer(this);

    m_modifyIPDlg = new ChannelModifyIPDlg(this);
    m_modifyAllIPDlg = new ChannelModifyAllIPDlg(this);
    m_addChannelDlg = new AddChannelDevDlg(this);
    m_editChannelDlg = new ChannelEditDevDlg(this);
    m_channelNameDlg = new EditChannelNameDlg(this);

    connect(m_btnClose, &QPushButton::clicked, this, &MainChannelManageWidget::onbtnCloseclicked);
    connect(m_searchHeader, &QHeaderView::sectionClicked, this, &MainChannelManageWidget::onSearchDevTableViewSort);
    connect(m_searchHeaderBox, &QCheckBox::stateChanged, this,
            &MainChannelManageWidget::SearchViewHeaderCheckBoxStateChanged);
    connect(m_SearchDevTableView, &QTableView::clicked, this, &MainChannelManageWidget::SearchViewTableItemClicked);
    connect(m_SearchDevTableView, &QTableView::doubleClicked, this,
            &MainChannelManageWidget::onSearchDevTableViewDoubleClicked);
    connect(m_channelHeaderBox, &QCheckBox::stateChanged, this,
            &MainChannelManageWidget::AddWidgetHeaderCheckBoxStateChanged);
    connect(m_AddDevTableWidget, &QTableWidget::itemClicked, this, &MainChannelManageWidget::AddWidgetTableItemClicked);
    connect(m_AddDevTableWidget, &QTableWidget::doubleClicked, this,
            &MainChannelManageWidget::onAddDevTableWidgetDoubleClicked);
    connect(m_searchTimer, &QTimer::timeout, this, &MainChannelManageWidget::OnDevSearchTimer);
    connect(m_searchFinishedTimer, &QTimer::timeout, this, &MainChannelManageWidget::OnCheckDevSearchRecvFinshTimer);
    connect(m_channelListTimer, &QTimer::timeout, this, &MainChannelManageWidget::OnGetNVRListTimer);
    connect(m_SearchDevBtn, &QPushButton::clicked, this, &MainChannelManageWidget::onSearchDevBtnClicked);
    connect(m_remoteSearchDevBtn, &QPushButton::clicked, this, &MainChannelManageWidget::slotRemoteSearchDevBtnClicked);
    connect(m_ModifyIPBtn, &QPushButton::clicked, this, &MainChannelManageWidget::onModifyIPBtnClicked);
    connect(m_ModifyAllIPBtn, &QPushButton::clicked, this, &MainChannelManageWidget::onModifyAllIPBtnClicked);
    connect(m_AddDevBtn, &QPushButton::clicked, this, &MainChannelManageWidget::onAddDevBtnClicked);
    connect(m_AddAllDevBtn, &QPushButton::clicked, this, &MainChannelManageWidget::onAddAllDevBtnClicked);
    connect(m_DelDevBtn, &QPushButton::clicked, this, &MainChannelManageWidget::onDelDevBtnClicked);
    connect(m_EditDevBtn, &QPushButton::clicked, this, &MainChannelManageWidget::onEditDevBtnClicked);
    connect(m_NVRNetBtn, &QPushButton::clicked, this, &MainChannelManageWidget::onNVRNetBtnClicked);
    connect(m_EditChannelBtn, &QPushButton::clicked, this, &MainChannelManageWidget::onEditChannelBtnClicked);
}

MainChannelManageWidget::~MainChannelManageWidget()
{
    clearCameraList();
}

int MainChannelManageWidget::setDevice(DKV_DEV_INFO *device)
{
    m_device = device;
    m_NVRNetBtn->setVisible(device && !isCloudDevice(device));
    return 0;
}

bool MainChannelManageWidget::fromMyRecorder(const DKV_DEV_INFO *recorder) const
{
    if (!recorder || !m_device)
        return false;
    if (recorder == m_device)
        return true;
    if (isCloudDevice(m_device))
        return isCloudDevice(recorder) && std::strncmp(recorder->szDevId, m_device->szDevId, sizeof m_device->szDevId) == 0;
    return m_device->lLoginHandle > 0 && recorder->lLoginHandle == m_device->lLoginHandle;
}

QString MainChannelManageWidget::localText(const char *bytes) const
{
    static QTextCodec *gbk = QTextCodec::codecForName("GBK");
    return gbk ? gbk->toUnicode(bytes) : QString::fromLatin1(bytes);
}

void MainChannelManageWidget::hint(const QString &text)
{
    QMessageBox::information(this, tr("Hint"), text, QMessageBox::Ok);
}

QList<QWidget *> MainChannelManageWidget::searchControls() const
{
    return {m_SearchDevTableView, m_SearchDevBtn, m_ModifyIPBtn, m_ModifyAllIPBtn, m_AddDevBtn,
            m_AddAllDevBtn, m_DelDevBtn, m_AddDevTableWidget, m_remoteSearchDevBtn};
}

bool MainChannelManageWidget::isSearching() const
{
    return m_searchTimer->isActive() || m_searchFinishedTimer->isActive();
}

// ---- search

void MainChannelManageWidget::clearCameraList()
{
    qDeleteAll(m_cameras);
    m_cameras.clear();
}

void MainChannelManageWidget::startDeviceSearch(uint8_t kind)
{
    m_model->removeRows(0, m_model->rowCount());
    clearCameraList();
    m_sortFirst = 1;
    m_sortOthers = 1;
    sendSearchCommand(kind);
    m_searchFinishedTimer->stop();
    m_searchTimer->start(kSearchMs);
    setSearchControlsEnabled(false);
}

void MainChannelManageWidget::sendSearchCommand(uint8_t kind)
{
    m_received = 0;
    if (!m_device)
        return;
    const QByteArray body = searchRequest(kind == 0);
    RemoteCfgSender::instance()->getConfig(m_device, CMD_NVR_START_SEARCH, body.constData(), -1);
}

void MainChannelManageWidget::setSearchControlsEnabled(bool on)
{
    for (QWidget *w : searchControls())
        w->setEnabled(on);
}

void MainChannelManageWidget::OnDevSearchTimer()
{
    m_searchTimer->stop();
    m_searchFinishedTimer->start(kSearchFinishedMs);
}

void MainChannelManageWidget::OnCheckDevSearchRecvFinshTimer()
{
    if (m_received < m_cameras.size()) {
        m_received = m_cameras.size();
        return;
    }
    m_searchFinishedTimer->stop();
    fillSearchTable();
    if (m_device) {
        RemoteCfgSender::instance()->getConfig(m_device, CMD_NVR_STOP_SEARCH, nullptr, -1);
        m_searchTimer->stop();
        m_searchFinishedTimer->stop();
    }
    setSearchControlsEnabled(true);
}

int MainChannelManageWidget::onRemoteSearchResult(DKV_DEV_INFO *recorder, const char *text)
{
    if (!text)
        return -1;
    if (!fromMyRecorder(recorder))
        return -2;
    auto entry = std::make_unique<TIPCSearchInfo>();
    if (!readSearchAnswer(QByteArray(text), entry.get()))
        return 0;
    for (TIPCSearchInfo *old : qAsConst(m_cameras)) {
        if (std::strncmp(old->address, entry->address, sizeof old->address) != 0)
            continue;
        if (entry->protocol == NVR_PROTO_ONVIF)
            return 0;   // a listed camera is never replaced by its ONVIF answer
        if (entry->protocol == NVR_PROTO_ZEL) {
            old->protocol = NVR_PROTO_ZEL;
            old->zelPort = entry->zelPort;
            std::memcpy(old->serial, entry->serial, sizeof old->serial);
            std::memcpy(old->password, entry->password, sizeof old->password);
            std::memcpy(old->macAddress, entry->macAddress, sizeof old->macAddress);
            std::memcpy(old->netmask, entry->netmask, sizeof old->netmask);
            std::memcpy(old->gateway, entry->gateway, sizeof old->gateway);
            std::memcpy(old->dns1, entry->dns1, sizeof old->dns1);
            std::memcpy(old->dns2, entry->dns2, sizeof old->dns2);
            std::memcpy(old->osdName, entry->osdName, sizeof old->osdName);
            std::memcpy(old->version, entry->version, sizeof old->version);
            old->devSubType = entry->devSubType;
            old->feature = entry->feature;
            updateSearchRow(*old);
            return 0;
        }
        // ZRTC: the next entry may still take it
    }
    entry->state = 0;
    m_cameras.append(entry.release());
    return 0;
}

void MainChannelManageWidget::updateSearchRow(const TIPCSearchInfo &entry)
{
    const QString address = QString::fromLatin1(fieldText(entry.address));
    for (int row = 0; row < m_model->rowCount(); ++row) {
        QStandardItem *first = m_model->item(row, 0);
        if (!first || first->text() != address)
            continue;
        auto set = [&](int column, const QString &text) {
            if (QStandardItem *item = m_model->item(row, column)) {
                item->setText(text);
                item->setData(text, Qt::UserRole);
            }
        };
        set(1, QStringLiteral("ZEL"));
        set(2, localText(entry.osdName));
        set(3, QString::fromUtf8(fieldText(entry.version)));
        return;
    }
}

bool MainChannelManageWidget::isAddressInChannelTable(const QString &address) const
{
    for (int row = 0; row < m_AddDevTableWidget->rowCount(); ++row)
        if (QTableWidgetItem *item = m_AddDevTableWidget->item(row, 1))
            if (item->text() == address)
                return true;
    return false;
}

void MainChannelManageWidget::fillSearchTable()
{
    for (TIPCSearchInfo *entry : qAsConst(m_cameras)) {
        const QString address = QString::fromLatin1(fieldText(entry->address));
        if (isAddressInChannelTable(address))
            continue;
        QList<QStandardItem *> row;
        auto *first = new QStandardItem(address);
        first->setCheckable(true);
        first->setCheckState(Qt::Unchecked);
        first->setData(QHostAddress(address).toIPv4Address(), Qt::UserRole);
        row << first;
        for (const QString &text : {QString::fromLatin1(protocolWord(entry->protocol)), localText(entry->osdName),
                                    QString::fromUtf8(fieldText(entry->version))}) {
            auto *item = new QStandardItem(text);
            item->setData(text, Qt::UserRole);
            row << item;
        }
        for (QStandardItem *item : row)
            item->setTextAlignment(Qt::AlignCenter);
        entry->searchRow = m_model->rowCount();
        m_model->appendRow(row);
    }
    m_model->setSortRole(Qt::UserRole);
    m_searchHeader->setSortIndicatorShown(true);
    const Qt::SortOrder order = m_sortFirst == 1 ? Qt::AscendingOrder : Qt::DescendingOrder;
    m_model->sort(0, order);
    m_sortFirst = m_sortFirst == 1 ? 2 : 1;
    m_searchHeader->setSortIndicator(0, order);
}

void MainChannelManageWidget::onSearchDevTableViewSort(int column)
{
    int &state = column == 0 ? m_sortFirst : m_sortOthers;
    const Qt::SortOrder order = state == 1 ? Qt::AscendingOrder : Qt::DescendingOrder;
    state = state == 1 ? 2 : 1;
    m_searchHeader->setSortIndicatorShown(column == 0);
    m_model->sort(column, order);
    if (column == 0)
        m_searchHeader->setSortIndicator(0, order);
}

void MainChannelManageWidget::SearchViewHeaderCheckBoxStateChanged(int state)
{
    for (int row = 0; row < m_model->rowCount(); ++row)
        if (QStandardItem *item = m_model->item(row, 0))
            item->setCheckState(Qt::CheckState(state));
}

void MainChannelManageWidget::SearchViewTableItemClicked(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    m_SearchDevTableView->selectRow(index.row());
    if (index.column() != 0)
        return;
    bool all = m_model->rowCount() > 0;
    for (int row = 0; row < m_model->rowCount() && all; ++row)
        all = m_model->item(row, 0) && m_model->item(row, 0)->checkState() == Qt::Checked;
    if (all) {
        m_searchHeaderBox->setChecked(true);
    } else {
        const bool blocked = m_searchHeaderBox->blockSignals(true);
        m_searchHeaderBox->setChecked(false);
        m_searchHeaderBox->blockSignals(blocked);
    }
}

// ---- IP changes

void MainChannelManageWidget::onModifyIPBtnClicked()
{
    const QModelIndexList rows = m_SearchDevTableView->selectionModel()
                                     ? m_SearchDevTableView->selectionModel()->selectedRows()
                                     : QModelIndexList();
    if (rows.isEmpty())
        return;
    const QStandardItem *first = m_model->item(rows.first().row(), 0);
    const QByteArray address = first ? first->text().toLatin1() : QByteArray();
    TIPCSearchInfo *entry = nullptr;
    for (TIPCSearchInfo *e : qAsConst(m_cameras))
        if (fieldText(e->address) == address) {
            entry = e;
            break;
        }
    if (!entry) {
        hint(tr("Please select the device you want to operate"));
        return;
    }
    if (entry->protocol == NVR_PROTO_ZRTC) {
        hint(tr("Remote networking channel access devices do not support Modify IP"));
        return;
    }
    m_modifyIPDlg->setSearchInfo(entry, m_device);
    m_modifyIPDlg->show();
}

void MainChannelManageWidget::onModifyAllIPBtnClicked()
{
    int checked = 0, zrtc = 0;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        QStandardItem *first = m_model->item(row, 0);
        if (!first || first->checkState() != Qt::Checked)
            continue;
        ++checked;
        if (m_model->item(row, 1) && m_model->item(row, 1)->text() == QLatin1String("ZRTC"))
            ++zrtc;
    }
    if (checked == 0) {
        hint(tr("Please check the devices that require operation"));
        return;
    }
    if (checked == zrtc) {
        hint(tr("Remote networking channel access devices do not support Modify IP"));
        return;
    }
    m_modifyAllIPDlg->show();
    m_modifyAllIPDlg->setDevice(m_device);
}

int MainChannelManageWidget::batchModifyIP(const QString &start, const QString &netmask, const QString &gateway,
                                           int *fitting)
{
    if (start.isEmpty() || netmask.isEmpty() || gateway.isEmpty())
        return -1;
    // numbers stay below the broadcast address of the start address's subnet
    const quint32 ip = QHostAddress(start).toIPv4Address(), mask = QHostAddress(netmask).toIPv4Address();
    const qint64 broadcast = qint64(ip | ~mask) & 0xFFFFFFFFLL;
    const QString prefix = addressPrefix(start);
    qint64 number = lastNumber(start);
    const qint64 limit = qMin<qint64>(broadcast - (ip & 0xFFFFFF00u), 255);   // last number of broadcast
    QVector<TIPCModifyIPInfo> records;
    int wanted = 0;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        QStandardItem *first = m_model->item(row, 0);
        if (!first || first->checkState() != Qt::Checked)
            continue;
        const QByteArray address = first->text().toLatin1();
        const TIPCSearchInfo *entry = nullptr;
        for (const TIPCSearchInfo *e : qAsConst(m_cameras))
            if (fieldText(e->address) == address) {
                entry = e;
                break;
            }
        if (!entry)
            continue;
        ++wanted;
        // skip numbers another row or channel already uses
        QString normalised;
        while (number < limit && isAddressTaken(prefix + QString::number(number), &normalised) != 0)
            ++number;
        if (number >= limit)
            continue;
        TIPCModifyIPInfo r = modifyInfoFrom(*entry);
        copyField(r.netmask, netmask.toUtf8());
        copyField(r.gateway, gateway.toUtf8());
        copyField(r.newAddress, (prefix + QString::number(number)).toLatin1());
        records << r;
        ++number;
    }
    if (fitting)
        *fitting = records.size();
    if (wanted == 0)
        return -1;
    const int rc = records.isEmpty() ? -1 : NVRChannelBatchModifyIP(records);
    if (records.size() < wanted) {
        // the rest would have got numbers past the broadcast address (.256 and on)
        logPrintf(1, "NVRChannelBatchModifyIP: %d of %d cameras fit below the broadcast address of %s",
                  records.size(), wanted, qPrintable(start));
        hint(tr("Only %1 of the %2 checked devices got a new address: the subnet has no more free addresses "
                "after %3").arg(records.size()).arg(wanted).arg(start));
        return -2;
    }
    return rc;
}

int MainChannelManageWidget::NVRChannelBatchModifyIP(const QVector<TIPCModifyIPInfo> &records)
{
    const QByteArray body = batchModifyIPRequest(records);
    const QByteArray logged = blankPasswords(body);
    qDebug("NVRChannelBatchModifyIP:%s", logged.constData());
    logPrintf(2, "NVRChannelBatchModifyIP is xmlbody=%s", logged.constData());
    const int rc = m_device ? RemoteCfgSender::instance()->setConfig(m_device, CMD_NVR_BATCH_MODIFY_IP,
                                                                      body.constData(), -1)
                            : -1;
    QThread::msleep(100);
    return rc;
}

int MainChannelManageWidget::isAddressTaken(const QString &address, QString *out) const
{
    const qint64 last = lastNumber(address);
    if (last > 255)
        return -2;
    const QString normalised = addressPrefix(address) + QString::number(last);
    for (int row = 0; row < m_model->rowCount(); ++row)
        if (m_model->item(row, 0) && m_model->item(row, 0)->text() == normalised)
            return -1;
    if (isAddressInChannelTable(normalised))
        return -1;
    if (out)
        *out = normalised;
    return 0;
}

void MainChannelManageWidget::updateSearchEntry(const TIPCModifyIPInfo &r)
{
    const QString old = QString::fromLatin1(fieldText(r.address));
    const QString now = QString::fromLatin1(fieldText(r.newAddress));
    for (int row = 0; row < m_model->rowCount(); ++row) {
        QStandardItem *first = m_model->item(row, 0);
        if (first && first->text() == old) {
            first->setText(now);
            first->setData(QHostAddress(now).toIPv4Address(), Qt::UserRole);
            break;
        }
    }
    for (TIPCSearchInfo *e : qAsConst(m_cameras)) {
        if (fieldText(e->address) != fieldText(r.address))
            continue;
        copyField(e->address, fieldText(r.newAddress));
        std::memcpy(e->netmask, r.netmask, sizeof e->netmask);
        std::memcpy(e->gateway, r.gateway, sizeof e->gateway);
        std::memcpy(e->userName, r.userName, sizeof e->userName);
        std::memcpy(e->password, r.password, sizeof e->password);
        e->protocol = r.protocol;
        if (r.protocol == NVR_PROTO_RTSP) {
            e->rtspSubPort = r.rtspSubPort;
            e->rtspMainPort = r.rtspMainPort;
            std::memcpy(e->rtspSubPath, r.rtspSubPath, sizeof e->rtspSubPath);
            std::memcpy(e->rtspMainPath, r.rtspMainPath, sizeof e->rtspMainPath);
        } else {
            e->rtspSubPort = 0;
            e->rtspMainPort = 0;
            std::memset(e->rtspSubPath, 0, sizeof e->rtspSubPath);
            std::memset(e->rtspMainPath, 0, sizeof e->rtspMainPath);
            if (r.protocol == NVR_PROTO_ONVIF)
                e->onvifPort = r.onvifPort;
            else if (r.protocol == NVR_PROTO_ZEL)
                e->zelPort = r.zelPort;
        }
        break;
    }
}

void MainChannelManageWidget::applyIpChange(const IpChangeAnswer &answer)
{
    if (!answer.changed)
        return;
    for (const TIPCSearchInfo *e : qAsConst(m_cameras)) {
        if (QString::fromLatin1(fieldText(e->address)) != answer.oldAddress)
            continue;
        TIPCModifyIPInfo r = modifyInfoFrom(*e);
        copyField(r.newAddress, answer.newAddress.toLatin1());
        copyField(r.netmask, answer.netmask.toUtf8());
        copyField(r.gateway, answer.gateway.toUtf8());
        updateSearchEntry(r);
        return;
    }
}

int MainChannelManageWidget::onChannelModifyIPResult(DKV_DEV_INFO *recorder, const char *text)
{
    if (!text || !recorder)
        return -1;
    if (!fromMyRecorder(recorder))
        return -2;
    IpChangeAnswer answer;
    if (!readIpChangeAnswer(QByteArray(text), &answer))
        return -1;
    applyIpChange(answer);
    return 0;
}

int MainChannelManageWidget::onBatchModifyIPResult(DKV_DEV_INFO *recorder, const char *text)
{
    if (!text)
        return -1;
    if (!fromMyRecorder(recorder))
        return -2;
    for (const IpChangeAnswer &answer : readBatchIpChangeAnswer(QByteArray(text)))
        applyIpChange(answer);
    return 0;
}

// ---- channels

bool MainChannelManageWidget::isChannelDeviceAdded(const TIPCChannelInfo *r) const
{
    if (!r)
        return false;
    const QString address = QString::fromLatin1(fieldText(r->address));
    const QString domain = QString::fromUtf8(fieldText(r->rtspDomain));
    for (int row = 0; row < m_AddDevTableWidget->rowCount(); ++row) {
        QTableWidgetItem *protocol = m_AddDevTableWidget->item(row, 2);
        if (!protocol)
            continue;
        const int code = protocolCode(protocol->text());
        if (code < 0 || code != r->protocol)
            continue;
        QTableWidgetItem *cell = m_AddDevTableWidget->item(row, 1);
        if (!cell)
            continue;
        if ((!address.isEmpty() && address == cell->text()) || (!domain.isEmpty() && domain == cell->text()))
            return true;
    }
    return false;
}

int MainChannelManageWidget::addChannels(const TIPCChannelInfo *records, int count)
{
    if (!records || count <= 0 || !m_device)
        return -1;
    const QByteArray body = addChannelsRequest(records, count);
    return RemoteCfgSender::instance()->setConfig(m_device, CMD_NVR_ADD_CHANNEL, body.constData(), -1);
}

void MainChannelManageWidget::onSearchDevBtnClicked() { startDeviceSearch(1); }
void MainChannelManageWidget::slotRemoteSearchDevBtnClicked() { startDeviceSearch(0); }

void MainChannelManageWidget::onbtnCloseclicked()
{
    m_channelListTimer->stop();
    clearChannelTable();
    emit signalClosed();
    reject();
}

// ---- look

void MainChannelManageWidget::placeHeaderBoxes()
{
    for (QCheckBox *box : {m_searchHeaderBox, m_channelHeaderBox}) {
        auto *header = qobject_cast<QHeaderView *>(box->parentWidget());
        if (header)
            box->setGeometry(5, (header->height() - 20) / 2, 20, 20);
    }
}

void MainChannelManageWidget::resizeEvent(QResizeEvent *event)
{
    DropShadowWidget::resizeEvent(event);
    const int channelWidth = m_AddDevTableWidget->width();
    const int channelParts[] = {70, 140, 60, 300, 110, 50};
    for (int c = 0; c < 6; ++c)
        m_AddDevTableWidget->setColumnWidth(c, channelWidth * channelParts[c] / 730);
    const int searchWidth = m_SearchDevTableView->width();
    const int searchParts[] = {160, 60, 310, 200};
    for (int c = 0; c < 4; ++c)
        m_SearchDevTableView->setColumnWidth(c, searchWidth * searchParts[c] / 730);
    placeHeaderBoxes();
}

void MainChannelManageWidget::paintEvent(QPaintEvent *event)
{
    DropShadowWidget::paintEvent(event);
    drawTitleStrip(QStringLiteral("drop_title.png"), 0);
}
