#include "patrol_config_dlg.h"
#include "ui_patrol_config_dlg.h"

#include "dev_info_convert.h"
#include "dev_info_manager.h"
#include "device_kind.h"
#include "dkv_dev_info.h"
#include "record_add_devices_dlg.h"
#include "skin_utils.h"
#include "split_screen_console_widget.h"
#include "vantora_client_function.h"

#include <QApplication>
#include <QDebug>
#include <QGraphicsDropShadowEffect>
#include <QIntValidator>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStandardItemModel>
#include <QTextCodec>
#include <QTimer>
#include <algorithm>

namespace {
const QString kDefaultId = QStringLiteral("0");
const int kIdRole = Qt::UserRole + 1;
const QColor kSelectedFill(230, 240, 250);

DevInfoManager *registry()
{
    return g_clientFunction ? g_clientFunction->getDevInfoManager() : nullptr;
}

// Channel names are kept in the devices' 8-bit code page.
QString localText(const char *bytes)
{
    QTextCodec *gbk = QTextCodec::codecForName("GBK");
    return gbk ? gbk->toUnicode(bytes) : QString::fromLocal8Bit(bytes);
}

QRect squareAt(const QRect &cell, int left)
{
    return QRect(cell.left() + left, cell.top() + (cell.height() - 20) / 2, 20, 20);
}
}

// ---- delegates and header ----------------------------------------------------------

QRect CheckBoxDelegate::boxRect(const QRect &cell)
{
    return squareAt(cell, 5);
}

void CheckBoxDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    const auto *model = qobject_cast<const QStandardItemModel *>(index.model());
    if (!model)
        return QStyledItemDelegate::paint(painter, option, index);
    const QStandardItem *item = model->itemFromIndex(index);
    painter->save();
    if (option.state & QStyle::State_Selected) {
        painter->fillRect(option.rect, kSelectedFill);
        painter->fillRect(QRect(option.rect.left(), option.rect.top(), 3, option.rect.height()), QColor(0, 120, 215));
    }
    int textLeft = 5;
    if (item && item->isCheckable()) {
        QStyleOptionButton box;
        box.rect = boxRect(option.rect);
        box.state = QStyle::State_Enabled | QStyle::State_Active
                    | (item->checkState() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
        QApplication::style()->drawControl(QStyle::CE_CheckBox, &box, painter);
        textLeft = 30;
    }
    painter->setPen(option.palette.color(QPalette::Text));
    painter->drawText(option.rect.adjusted(textLeft, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(Qt::DisplayRole).toString());
    painter->restore();
}

bool CheckBoxDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                   const QModelIndex &index)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *std = qobject_cast<QStandardItemModel *>(model);
        QStandardItem *item = std ? std->itemFromIndex(index) : nullptr;
        if (item && item->isCheckable()
            && boxRect(option.rect).contains(static_cast<QMouseEvent *>(event)->pos())) {
            item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

void RadioButtonDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const
{
    painter->save();
    if (option.state & QStyle::State_Selected)
        painter->fillRect(option.rect, kSelectedFill);
    QStyleOptionButton radio;
    radio.rect = QRect(option.rect.center().x() - 10, option.rect.center().y() - 10, 20, 20);
    radio.state = QStyle::State_Enabled
                  | (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
    QApplication::style()->drawControl(QStyle::CE_RadioButton, &radio, painter);
    painter->restore();
}

bool RadioButtonDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                      const QModelIndex &index)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        emit radioButtonClicked(index.row());
        return true;
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

CheckBoxHeaderView::CheckBoxHeaderView(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
}

void CheckBoxHeaderView::mousePressEvent(QMouseEvent *event)
{
    if (logicalIndexAt(event->pos()) == m_checkSection) {
        m_checked = !m_checked;
        updateSection(m_checkSection);
        emit checkStateChanged(m_checked);
    }
    QHeaderView::mousePressEvent(event);
}

void CheckBoxHeaderView::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    if (logicalIndex != m_checkSection)
        return QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->save();
    QStyleOptionHeader header;
    initStyleOption(&header);
    header.rect = rect;
    header.state = QStyle::State_Enabled | QStyle::State_Raised;
    style()->drawControl(QStyle::CE_HeaderSection, &header, painter);
    QStyleOptionButton box;
    box.rect = squareAt(rect, 5);
    box.state = QStyle::State_Enabled | (m_checked ? QStyle::State_On : QStyle::State_Off);
    style()->drawControl(QStyle::CE_CheckBox, &box, painter);
    const QString text = model() ? model()->headerData(logicalIndex, Qt::Horizontal).toString() : QString();
    painter->drawText(rect.adjusted(30, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    painter->restore();
}

// ---- the dialog --------------------------------------------------------------------

PatrolConfigDlg::PatrolConfigDlg(QWidget *parent) : DropShadowWidget(parent), ui(new Ui::PatrolConfigDlg)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_TranslucentBackground);
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setOffset(0, 0);
    shadow->setColor(Qt::black);
    shadow->setBlurRadius(5);
    setGraphicsEffect(shadow);

    setButtonSkin(ui->m_btnClose, SkinMainWindow, QStringLiteral("mw_close.png"), QStringLiteral("mw_closA.png"),
                  QStringLiteral("mw_closeA.png"));
    setButtonSkin(ui->m_btnAddScheme, SkinMainWindow, QStringLiteral("add.png"), QStringLiteral("addA.png"),
                  QStringLiteral("addA.png"));
    setButtonSkin(ui->m_btnDelScheme, SkinMainWindow, QStringLiteral("del.png"), QStringLiteral("delA.png"),
                  QStringLiteral("delA.png"));

    connect(ui->m_btnClose, &QPushButton::clicked, this, &PatrolConfigDlg::onbtnCloseclicked);
    connect(ui->m_btnAddScheme, &QPushButton::clicked, this, &PatrolConfigDlg::onBtnAddSchemeClicked);
    connect(ui->m_btnDelScheme, &QPushButton::clicked, this, &PatrolConfigDlg::onBtnDelSchemeClicked);
    connect(ui->m_btnAddDevice, &QPushButton::clicked, this, &PatrolConfigDlg::onBtnAddDeviceClicked);
    connect(ui->m_btnDelDevice, &QPushButton::clicked, this, &PatrolConfigDlg::onBtnDelDeviceClicked);
    connect(ui->m_btnSaveScheme, &QPushButton::clicked, this, &PatrolConfigDlg::onBtnSaveSchemeClicked);
    m_splitScreenWidget = new SplitScreenConsoleWidget(this);
    connect(m_splitScreenWidget, &SplitScreenConsoleWidget::signalSwitchSplitScreen, this,
            &PatrolConfigDlg::slotSwitchSplitScreen);
    m_splitScreenWidget->hide();

    qApp->installEventFilter(this);
    ui->m_btnSplitScreen->installEventFilter(this);

    connect(ui->m_cbxFollwCurrentSplit, &QCheckBox::clicked, this, &PatrolConfigDlg::onFollowSplitClicked);
    ui->m_letIntervalTime->setValidator(new QIntValidator(10, 3600, this));

    m_schemeModel = new QStandardItemModel(0, 2, this);
    m_schemeModel->setHorizontalHeaderLabels({tr("Scheme Name"), tr("Enabled Status")});
    ui->m_tableViewScheme->setModel(m_schemeModel);
    m_headerView = new CheckBoxHeaderView(ui->m_tableViewScheme);
    ui->m_tableViewScheme->setHorizontalHeader(m_headerView);
    m_checkDelegate = new CheckBoxDelegate(this);
    m_radioDelegate = new RadioButtonDelegate(this);
    ui->m_tableViewScheme->setItemDelegateForColumn(0, m_checkDelegate);
    ui->m_tableViewScheme->setItemDelegateForColumn(1, m_radioDelegate);
    connect(m_headerView, &CheckBoxHeaderView::checkStateChanged, this, &PatrolConfigDlg::onHeaderCheckStateChanged);
    connect(m_radioDelegate, &RadioButtonDelegate::radioButtonClicked, this, &PatrolConfigDlg::onRadioButtonClicked);
    connect(ui->m_tableViewScheme, &QTableView::clicked, this, &PatrolConfigDlg::onTableRowClicked);
    ui->m_tableViewScheme->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->m_tableViewScheme->setSelectionMode(QAbstractItemView::SingleSelection);
    ui->m_tableViewScheme->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui->m_tableViewScheme->verticalHeader()->hide();
    m_headerView->setStretchLastSection(true);
    ui->m_tableViewScheme->setColumnWidth(0, 190);
    ui->m_tableViewScheme->setColumnWidth(1, 90);

    QTableWidget *grid = ui->m_tableDevice;
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid->setColumnCount(4);

    initSchemeTable();
}

PatrolConfigDlg::~PatrolConfigDlg()
{
    qApp->removeEventFilter(this);
    delete ui;
}

void PatrolConfigDlg::initSchemeTable()
{
    m_schemeModel->removeRows(0, m_schemeModel->rowCount());
    PatrolSchemeManager *schemes = PatrolSchemeManager::instance();
    const QString enabled = schemes->getEnableSchemeId();
    int enabledRow = 0;
    const QList<PatrolScheme> list = schemes->getSchemeList();
    for (int i = 0; i < list.size(); ++i) {
        const PatrolScheme &s = list.at(i);
        auto *name = new QStandardItem(s.schemeName);
        name->setToolTip(s.schemeName);
        name->setCheckable(s.schemeId != kDefaultId);
        if (name->isCheckable())
            name->setCheckState(Qt::Unchecked);
        name->setData(s.schemeId, kIdRole);
        auto *radio = new QStandardItem;
        radio->setCheckable(true);
        radio->setCheckState(s.schemeId == enabled ? Qt::Checked : Qt::Unchecked);
        radio->setTextAlignment(Qt::AlignCenter);
        if (s.schemeId == enabled)
            enabledRow = i;
        m_schemeModel->appendRow({name, radio});
    }
    const PatrolScheme current = schemes->getScheme(enabled);
    ui->m_cbxFollwCurrentSplit->setChecked(current.splitScreen == 0);
    slotSwitchSplitScreen(current.splitScreen);
    const QModelIndex index = m_schemeModel->index(enabledRow, 0);
    ui->m_tableViewScheme->scrollTo(index);
    ui->m_tableViewScheme->setCurrentIndex(index);
    onTableRowClicked(index);
}

void PatrolConfigDlg::onTableRowClicked(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    m_curRow = index.row();
    const QString id = m_schemeModel->item(m_curRow, 0)->data(kIdRole).toString();
    showScheme(PatrolSchemeManager::instance()->getScheme(id));
}

void PatrolConfigDlg::showScheme(const PatrolScheme &scheme)
{
    if (scheme.schemeId == m_curSchemeId)
        return;
    m_curSchemeId = scheme.schemeId;
    ui->m_letSchemeName->setText(scheme.schemeName);
    ui->m_letIntervalTime->setText(QString::number(scheme.intervalTime));
    ui->m_cbxFollwCurrentSplit->setChecked(scheme.splitScreen == 0);
    slotSwitchSplitScreen(scheme.splitScreen);
    const bool editable = scheme.schemeId != kDefaultId;
    for (QWidget *w : {static_cast<QWidget *>(ui->m_btnSplitScreen), static_cast<QWidget *>(ui->m_letSchemeName),
                       static_cast<QWidget *>(ui->m_cbxFollwCurrentSplit), static_cast<QWidget *>(ui->m_btnAddDevice),
                       static_cast<QWidget *>(ui->m_btnDelDevice)})
        w->setEnabled(editable);
    ui->label_4->setText(editable ? tr("Patrol Devices:")
                                  : tr("Patrol Devices:The system preset plan will patrol all devices in rotation"));
    showDevices(scheme);
    QTimer::singleShot(100, this, [this] {
        ui->m_letSchemeName->update();
        ui->m_letIntervalTime->update();
        ui->m_cbxFollwCurrentSplit->update();
    });
}

void PatrolConfigDlg::reloadScheme()
{
    const QString id = m_curSchemeId;
    m_curSchemeId.clear();
    showScheme(PatrolSchemeManager::instance()->getScheme(id));
}

void PatrolConfigDlg::showDevices(const PatrolScheme &scheme)
{
    QTableWidget *grid = ui->m_tableDevice;
    grid->clearContents();
    grid->setRowCount((scheme.devices.size() + 3) / 4);
    DevInfoManager *devices = registry();
    for (int j = 0; j < scheme.devices.size(); ++j) {
        const PatrolDevice &d = scheme.devices.at(j);
        DKV_DEV_INFO *parent = nullptr;
        if (devices) {
            if (d.isCloud)
                devices->getDevInfo(d.id, &parent);
            else
                devices->getChannelInfoByDevId(d.id.toUtf8().constData(), 0, &parent);
        }
        QString text = d.id;
        if (parent) {
            const QString parentName = QString::fromUtf8(parent->szDevName);
            if (!isNvrDevice(parent) && !isMultiChannelIpcDevice(parent)) {
                text = parentName;
            } else {
                DKV_DEV_INFO *channel = nullptr;
                devices->getDevInfo(channelKey(QString::fromUtf8(parent->szDevKey), d.channel), &channel);
                text = channel ? QStringLiteral("%1_%2").arg(parentName, localText(channel->szDevName))
                               : QStringLiteral("%1_CH_%2").arg(parentName).arg(d.channel);
            }
        }
        auto *cell = new QTableWidgetItem(text);
        cell->setToolTip(text);
        cell->setTextAlignment(Qt::AlignCenter);
        cell->setData(Qt::UserRole, j);
        grid->setItem(j / 4, j % 4, cell);
    }
    QTimer::singleShot(100, this, [this] {
        ui->m_tableDevice->viewport()->update();
        ui->label_saveDevTips->update();
    });
}

QList<int> PatrolConfigDlg::getSelectedDeviceIndexes() const
{
    QList<int> out;
    const QTableWidget *grid = ui->m_tableDevice;
    for (const QTableWidgetSelectionRange &r : grid->selectedRanges())
        for (int row = r.topRow(); row <= r.bottomRow(); ++row)
            for (int col = r.leftColumn(); col <= r.rightColumn(); ++col)
                if (const QTableWidgetItem *cell = grid->item(row, col))
                    out.append(cell->data(Qt::UserRole).toInt());
    return out;
}

void PatrolConfigDlg::onbtnCloseclicked()
{
    reject();
}

void PatrolConfigDlg::onHeaderCheckStateChanged(bool checked)
{
    for (int row = 0; row < m_schemeModel->rowCount(); ++row) {
        QStandardItem *item = m_schemeModel->item(row, 0);
        if (item && item->isCheckable())
            item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
}

void PatrolConfigDlg::onRadioButtonClicked(int row)
{
    if (row < 0 || row >= m_schemeModel->rowCount())
        return;
    for (int r = 0; r < m_schemeModel->rowCount(); ++r)
        m_schemeModel->item(r, 1)->setCheckState(r == row ? Qt::Checked : Qt::Unchecked);
    QStandardItem *item = m_schemeModel->item(row, 0);
    PatrolSchemeManager::instance()->setEnableScheme(item->data(kIdRole).toString());
    qDebug() << "Enabled scheme changed to:" << item->text() << "(row:" << row << ")";
}

void PatrolConfigDlg::onBtnAddSchemeClicked()
{
    const PatrolScheme s = PatrolSchemeManager::instance()->addScheme();
    auto *name = new QStandardItem(s.schemeName);
    name->setToolTip(s.schemeName);
    name->setCheckable(true);
    name->setCheckState(Qt::Unchecked);
    name->setData(s.schemeId, kIdRole);
    auto *radio = new QStandardItem;
    radio->setCheckable(true);
    radio->setCheckState(Qt::Unchecked);
    radio->setTextAlignment(Qt::AlignCenter);
    m_schemeModel->appendRow({name, radio});
    const QModelIndex index = m_schemeModel->index(m_schemeModel->rowCount() - 1, 0);
    ui->m_tableViewScheme->scrollTo(index);
    ui->m_tableViewScheme->setCurrentIndex(index);
    onTableRowClicked(index);
}

void PatrolConfigDlg::onBtnDelSchemeClicked()
{
    QList<int> rows;
    QStringList ids;
    for (int row = 0; row < m_schemeModel->rowCount(); ++row) {
        QStandardItem *item = m_schemeModel->item(row, 0);
        if (item->isCheckable() && item->checkState() == Qt::Checked) {
            rows.append(row);
            ids.append(item->data(kIdRole).toString());
        }
    }
    if (rows.isEmpty()) {
        showTips(tr("Please check the scheme you want to delete first"));
        return;
    }
    for (int i = rows.size() - 1; i >= 0; --i) {
        m_schemeModel->removeRow(rows.at(i));
        PatrolSchemeManager::instance()->deleteScheme(ids.at(i));
    }
    if (ids.contains(m_curSchemeId)) {
        const QModelIndex first = m_schemeModel->index(0, 0);
        ui->m_tableViewScheme->setCurrentIndex(first);
        onTableRowClicked(first);
    }
    bool anyEnabled = false;
    for (int row = 0; row < m_schemeModel->rowCount(); ++row)
        anyEnabled = anyEnabled || m_schemeModel->item(row, 1)->checkState() == Qt::Checked;
    if (!anyEnabled && m_schemeModel->rowCount() > 0) {
        m_schemeModel->item(0, 1)->setCheckState(Qt::Checked);
        onRadioButtonClicked(0);
    }
}

void PatrolConfigDlg::onBtnAddDeviceClicked()
{
    recordAddDevicesDlg picker(m_curSchemeId, this);
    const QList<QScreen *> screens = QGuiApplication::screens();
    const int index = screenIndexAt(QCursor::pos());
    QScreen *screen = index >= 0 && index < screens.size() ? screens.at(index) : QGuiApplication::primaryScreen();
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    const int w = screenWidthAtCursor();
    QRect r(QPoint(0, 0), w < 2560 ? QSize(w * 2 / 5, screenHeightAtCursor() / 2) : QSize(1400, 770));
    r.moveCenter(avail.center());
    picker.setGeometry(r);
    if (picker.exec() != QDialog::Accepted)
        return;
    showDevices(PatrolSchemeManager::instance()->getScheme(m_curSchemeId));
    flashDeviceTips();
}

void PatrolConfigDlg::onBtnDelDeviceClicked()
{
    QList<int> positions = getSelectedDeviceIndexes();
    if (positions.isEmpty()) {
        showTips(tr("Please select the device you want to delete first"));
        return;
    }
    PatrolSchemeManager *schemes = PatrolSchemeManager::instance();
    PatrolScheme scheme = schemes->getScheme(m_curSchemeId);
    // highest position first, so the lower positions stay valid
    std::sort(positions.begin(), positions.end(), std::greater<int>());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    for (int p : positions)
        if (p >= 0 && p < scheme.devices.size())
            scheme.devices.removeAt(p);
    schemes->modifyScheme(scheme);
    showDevices(schemes->getScheme(m_curSchemeId));
    flashDeviceTips();
}

void PatrolConfigDlg::flashDeviceTips()
{
    ui->label_saveDevTips->setText(tr("Patrol devices saved successfully"));
    QTimer::singleShot(2000, this, [this] { ui->label_saveDevTips->clear(); });
}

void PatrolConfigDlg::onBtnSaveSchemeClicked()
{
    PatrolSchemeManager *schemes = PatrolSchemeManager::instance();
    PatrolScheme scheme = schemes->getScheme(m_curSchemeId);
    const QString name = ui->m_letSchemeName->text();
    const int interval = ui->m_letIntervalTime->text().toInt();
    if (name.isEmpty()) {
        showTips(tr("Please enter the name of the scheme!"));
        return;
    }
    if (schemes->isSchemeNameUsed(name, m_curSchemeId)) {
        showTips(tr("The scheme name already exists, please check!"));
        return;
    }
    if (interval < 10) {
        showTips(tr("Please enter the patrol interval time (More than 10 seconds)"));
        return;
    }
    scheme.schemeName = name;
    scheme.intervalTime = interval;
    scheme.splitScreen = ui->m_cbxFollwCurrentSplit->isChecked() ? 0 : ui->m_btnSplitScreen->property("data").toInt();
    if (schemes->modifyScheme(scheme) != 0)
        return;
    if (QStandardItem *item = m_schemeModel->item(m_curRow, 0)) {
        item->setText(name);
        item->setToolTip(name);
    }
    showTips(tr("Saved successfully"));
}

void PatrolConfigDlg::slotSwitchSplitScreen(int ScreenNumber)
{
    m_splitScreenWidget->hide();
    static const QList<int> plain{1, 2, 4, 6, 8, 9, 10, 13, 16, 25, 36, 49, 64};
    QString normal, active;
    if (ScreenNumber == 0) {
        normal = QStringLiteral("mvc_more.png");
        active = QStringLiteral("mvc_moreA.png");
    } else if (ScreenNumber == 3) {
        normal = QStringLiteral("mvc_2_lr.png");
        active = QStringLiteral("mvc_2A_lr.png");
    } else if (plain.contains(ScreenNumber)) {
        normal = QStringLiteral("mvc_%1.png").arg(ScreenNumber);
        active = QStringLiteral("mvc_%1A.png").arg(ScreenNumber);
    }
    if (!normal.isEmpty())
        setButtonSkin(ui->m_btnSplitScreen, SkinMainWindow, normal, active, active);
    ui->m_btnSplitScreen->setProperty("data", ScreenNumber);
    ui->m_btnSplitScreen->update();
}

void PatrolConfigDlg::onFollowSplitClicked(bool checked)
{
    ui->m_btnSplitScreen->setEnabled(!checked);
    slotSwitchSplitScreen(checked ? 0 : 9);
}

void PatrolConfigDlg::showTips(const QString &text)
{
    QMessageBox::information(this, tr("Tips"), text, QMessageBox::Ok);
}

bool PatrolConfigDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        const QPoint global = static_cast<QMouseEvent *>(event)->globalPos();
        QPushButton *button = ui->m_btnSplitScreen;
        if (watched == button && button->isEnabled() && !m_splitScreenWidget->isVisible()) {
            const QPoint at = button->mapToGlobal(QPoint(0, 0)) + QPoint(0, button->height() + 5);
            // a tool window of its own (Direct3D) is placed on the screen, a child in its parent
            m_splitScreenWidget->move(m_splitScreenWidget->isWindow()
                                          ? at
                                          : m_splitScreenWidget->parentWidget()->mapFromGlobal(at));
            m_splitScreenWidget->show();
            m_splitScreenWidget->raise();
        } else if (m_splitScreenWidget->isVisible() && watched != button
                   && !QRect(m_splitScreenWidget->mapToGlobal(QPoint(0, 0)), m_splitScreenWidget->size())
                           .contains(global)) {
            m_splitScreenWidget->hide();
        }
    }
    return DropShadowWidget::eventFilter(watched, event);
}

void PatrolConfigDlg::paintEvent(QPaintEvent *event)
{
    DropShadowWidget::paintEvent(event);
    QPainter p(this);
    p.fillRect(rect().adjusted(5, 5, -5, -5), QColor(235, 235, 235));
    const QPixmap title(skinFilePath(SkinMainWindow, QStringLiteral("drop_title.png")));
    if (!title.isNull())
        p.drawPixmap(QRect(5, 5, width() - 10, 27), title);
}

void PatrolConfigDlg::showEvent(QShowEvent *event)
{
    const int quarter = ui->m_tableDevice->width() / 4;
    for (int c = 0; c < 3; ++c)
        ui->m_tableDevice->setColumnWidth(c, quarter);
    DropShadowWidget::showEvent(event);
}
