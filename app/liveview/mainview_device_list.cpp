#include "mainview_device_list.h"
#include "ui_mainview_device_list.h"

#include "app_globals.h"
#include "dev_cmd_helper.h"
#include "dev_info_manager.h"
#include "devkora.h"
#include "error_texts.h"
#include "factory_mode.h"
#include "live_pane_actions.h"
#include "log_printf.h"
#include "dev_name_management.h"
#include "device_kind.h"
#include "dkv_dev_info.h"
#include "local_config.h"
#include "login_flags.h"
#include "main_view.h"
#include "mainview_ptz_widget.h"
#include "mainview_video_widget.h"
#include "module_signal_ctrl.h"
#include "qnvr_web_message_box.h"
#include "simple_dev_tree_model.h"
#include "skin_utils.h"
#include "t_dev_group_info.h"
#include "vantora_client_function.h"
#include "video_form.h"
#include "video_form_d3d.h"
#include "video_management.h"

#include <QHeaderView>
#include <QMessageBox>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QPainter>
#include <QPointer>
#include <QStandardItemModel>
#include <QTextCodec>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <cstring>

namespace {

const char *const kIconFiles[MainviewDeviceList::StateIconCount] = {
    "icnOnline.png", "icnOffline.png", "icnService.png", "icnGroup.png", "icnRecord.png", "icnPlay.png",
    "icnPlayRecord.png", "icnErrPwNvrDev.png", "icnErrPwCamera.png", "icnNvrDev.png", "icn4gDormancy.png",
    "icnGunBall.png", "icnGunBallErrPw.png", "icn4GGunBallDormancy.png", "icnGunOnline.png", "icnGunOffline.png",
    "icnGunPlay.png", "icnGunRecord.png", "icnGunPlayRecord.png", "icnGunErrPw.png", "icn4GGunDormancy.png",
    "icnBallOnline.png", "icnBallOffline.png", "icnBallPlay.png", "icnBallRecord.png", "icnBallPlayRecord.png",
    "icnBallErrPw.png", "icn4GBallDormancy.png", "icnNVRZRTCChannel.png",
};

const QString kLoginButton = QStringLiteral("LoginButton");
constexpr int kNodeRole = DEV_TREE_NODE_ROLE;   // Qt::UserRole + 1

// Icons of one row family, by state.
struct Family {
    int online, offline, live, recording, liveRecording, wrongPassword, blocked;
};
constexpr Family kPlain = {MainviewDeviceList::IcnOnline, MainviewDeviceList::IcnOffline, MainviewDeviceList::IcnPlay,
                           MainviewDeviceList::IcnRecord, MainviewDeviceList::IcnPlayRecord,
                           MainviewDeviceList::IcnErrPwCamera, MainviewDeviceList::Icn4gDormancy};
constexpr Family kGun = {MainviewDeviceList::IcnGunOnline, MainviewDeviceList::IcnGunOffline,
                         MainviewDeviceList::IcnGunPlay, MainviewDeviceList::IcnGunRecord,
                         MainviewDeviceList::IcnGunPlayRecord, MainviewDeviceList::IcnGunErrPw,
                         MainviewDeviceList::Icn4GGunDormancy};
constexpr Family kBall = {MainviewDeviceList::IcnBallOnline, MainviewDeviceList::IcnBallOffline,
                          MainviewDeviceList::IcnBallPlay, MainviewDeviceList::IcnBallRecord,
                          MainviewDeviceList::IcnBallPlayRecord, MainviewDeviceList::IcnBallErrPw,
                          MainviewDeviceList::Icn4GBallDormancy};

DevInfoManager *registry()
{
    VantoraClientFunction *client = g_clientFunction;
    return client ? client->getDevInfoManager() : nullptr;
}

QString recordKey(const DKV_DEV_INFO *d) { return QString::fromUtf8(fieldBytes(d->szDevKey)); }
QString channelKey(const DKV_DEV_INFO *d, int channel)
{
    return QStringLiteral("%1-CH-%2").arg(recordKey(d)).arg(channel);
}

// Channel names are kept in the devices' 8-bit code page, device names in UTF-8.
QString gbkText(const QByteArray &bytes)
{
    static QTextCodec *const codec = QTextCodec::codecForName("GBK");
    return codec ? codec->toUnicode(bytes) : QString::fromLatin1(bytes);
}
QString deviceNameText(const DKV_DEV_INFO *d) { return QString::fromUtf8(fieldBytes(d->szDevName)); }
QString channelNameText(const DKV_DEV_INFO *d) { return gbkText(fieldBytes(d->szDevName)); }

bool isContainer(const DKV_DEV_INFO *d)
{
    return (isNvrDevice(d) || isMultiChannelIpcDevice(d)) && d->iChannel == 0;
}
bool isLens(const DKV_DEV_INFO *d) { return isMultiChannelIpcDevice(d) && d->iChannel >= 1; }

const Family &familyOf(const DKV_DEV_INFO *d)
{
    if (isLens(d))
        return d->iChannel == 1 ? kGun : kBall;
    return kPlain;
}
// The family of channel k of a container.
const Family &channelFamily(const DKV_DEV_INFO *container, int k)
{
    if (isMultiChannelIpcDevice(container))
        return k == 1 ? kGun : kBall;
    return kPlain;
}

bool isBlocked4G(const DKV_DEV_INFO *d)
{
    return isCloudDevice(d) && (d->NetWorkMode == 2 || d->onlineStatus4g == 1)
        && (d->devSubType == 3 || d->devSubType == 6) && isDataPlanBlocked(d->remind, d->comboType);
}

// A slot is live while a pane shows it: its live flag, or a display window (not the
// recorder's entry) in its window list.
bool slotLive(TStreamSlot &slot, DKV_DEV_INFO *d)
{
    if (slot.bPlaying)
        return true;
    for (QWidget *w : qAsConst(slot.lstStreamWnd))
        if (w != VideoManagement::recorderEntry(d))
            return true;
    return false;
}

struct StreamState {
    bool bound = false, live = false, recording = false;
};
StreamState streamState(DKV_DEV_INFO *d)
{
    StreamState s;
    for (TStreamSlot &slot : d->streamSlots) {
        // the window lists and the scheduled mark are written by other threads under the lock
        QMutexLocker lock(&slot.wndMutex);
        s.bound = s.bound || !slot.lstStreamWnd.isEmpty();
        s.live = s.live || slotLive(slot, d);
        s.recording = s.recording || slot.bManualRecording || slot.bScheduleRecording;
    }
    return s;
}

bool isLive(DKV_DEV_INFO *d)
{
    for (TStreamSlot &slot : d->streamSlots) {
        QMutexLocker lock(&slot.wndMutex);
        if (slotLive(slot, d))
            return true;
    }
    return false;
}

TDevTreeNode *node(const QStandardItem *row) { return SimpleDevTreeModel::nodeData(row); }

void attachNode(QStandardItem *row, TDevTreeNode *n) { row->setData(qint64(reinterpret_cast<quintptr>(n)), kNodeRole); }

TDevTreeNode *recordNode(int kind, const DKV_DEV_INFO *d)
{
    TDevTreeNode *n = SimpleDevTreeModel::newNodeData(kind, 0, QString(), const_cast<DKV_DEV_INFO *>(d));
    copyText(n->text, fieldBytes(d->szDevName));
    return n;
}

// The index key a device or channel row was entered under.
constexpr int kKeyRole = DEV_TREE_NODE_ROLE + 101;
// The state icon a row shows, by its index.
constexpr int kIconRole = DEV_TREE_NODE_ROLE + 100;

// Frees the node of every row under the row and of the row, and drops the index entries
// that point at them, so that no entry outlives its row (the records may be gone already:
// the keys are the rows' own).
void forgetSubtree(QStandardItem *row, QHash<QString, QStandardItem *> &index)
{
    for (int i = 0; i < row->rowCount(); ++i)
        if (QStandardItem *child = row->child(i))
            forgetSubtree(child, index);
    const QString key = row->data(kKeyRole).toString();
    if (!key.isEmpty() && index.value(key, nullptr) == row)
        index.remove(key);
    SimpleDevTreeModel::freeItemData(row);
}

} // namespace

// ---- LoginButtonDelegate

namespace {

// The row's size, widened where the bold caption needs more room than the fixed size gives
// (fonts differ in width between systems).
QSize loginButtonSize(const QFont &font, const QModelIndex &index)
{
    QSize size = index.data(Qt::SizeHintRole).toSize();
    QFont bold = font;
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    int widest = 0;
    for (const QString &line : index.data(Qt::DisplayRole).toString().split(QLatin1Char('\n')))
        widest = qMax(widest, metrics.horizontalAdvance(line));
    // the frame's and the text's margins: 4 + 4 on each side
    size.setWidth(qMax(size.width(), widest + 18));
    return size;
}

} // namespace

void LoginButtonDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (index.data(Qt::UserRole).toString() != kLoginButton) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QRect button = option.rect;
    button.setSize(loginButtonSize(painter->font(), index));
    button.adjust(4, 4, -4, -4);
    const bool hover = option.state & QStyle::State_MouseOver;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->fillRect(button, hover ? QColor(229, 241, 251) : QColor(242, 242, 242));
    painter->setPen(QPen(hover ? QColor(0, 120, 215) : QColor(172, 172, 172), 1, Qt::SolidLine, Qt::SquareCap,
                         Qt::MiterJoin));
    painter->drawRect(button);
    const QStringList parts = index.data(Qt::DisplayRole).toString().split(QLatin1Char('\n'));
    const QRect text = button.adjusted(4, 4, -4, -4);
    QFont bold = painter->font();
    bold.setBold(true);
    painter->setFont(bold);
    const int h = painter->fontMetrics().height();
    const int cy = text.center().y();
    painter->setPen(QColor(26, 160, 55));
    painter->drawText(QRect(text.x(), cy - h, text.width(), h), Qt::AlignHCenter | Qt::AlignTop, parts.value(0));
    painter->setPen(QColor(29, 29, 29));
    painter->drawText(QRect(text.x(), cy, text.width(), h), Qt::AlignHCenter | Qt::AlignTop, parts.value(1));
    painter->restore();
}

QSize LoginButtonDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (index.data(Qt::UserRole).toString() == kLoginButton && index.data(Qt::SizeHintRole).isValid())
        return loginButtonSize(option.font, index);
    const QVariant v = index.data(Qt::SizeHintRole);
    return v.isValid() ? v.toSize() : QStyledItemDelegate::sizeHint(option, index);
}

bool LoginButtonDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                      const QModelIndex &index)
{
    if (event->type() == QEvent::MouseButtonPress && index.data(Qt::UserRole).toString() == kLoginButton) {
        emit sigButtonClicked(index);
        return true;
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// ---- MainviewDeviceList

const char *MainviewDeviceList::stateIconFile(int icon)
{
    return icon >= 0 && icon < StateIconCount ? kIconFiles[icon] : "";
}

MainviewDeviceList::MainviewDeviceList(MainView *parent)
    : QWidget(parent), ui(new Ui::MainviewDeviceList), m_mainView(parent),
      m_model(&SimpleDevTreeModel::_instance())
{
    ui->setupUi(this);
    if (LocalConfig *config = LocalConfig::instance())
        m_defaultGroupName = config->getDefaultGroupName();

    QPalette pal = palette();
    pal.setColor(QPalette::All, QPalette::Window, QColor(236, 236, 236));
    setPalette(pal);
    setAutoFillBackground(true);

    ui->m_btnSearch->hide();
    setSearchEditStyle(ui->m_ledtSearch, tr("Search devices in the list"));
    ui->m_treeDevlist->header()->setSectionResizeMode(QHeaderView::Stretch);
    ui->m_treeDevlist->header()->setStretchLastSection(false);

    const QString dir = appRootDir + QStringLiteral("/Skin/Default/MainWinodw/");
    for (int i = 0; i < StateIconCount; ++i)
        m_icons[i].addFile(dir + QLatin1String(kIconFiles[i]), QSize(), QIcon::Normal, QIcon::Off);

    connect(ui->m_ledtSearch, &QLineEdit::textChanged, this, &MainviewDeviceList::SearchEditFilter);
    connect(ui->m_ledtSearch, &QLineEdit::editingFinished, this, &MainviewDeviceList::SearchEditFilter);

    m_ptz = new MainviewPTZWidget(this);
    m_ptz->setCurrentDeviceSource([this](DKV_DEV_INFO *&device) {
        MainView *view = nullptr;
        if (getMainView(view) != 0 || !view || !view->videoWidget())
            return -1;
        QWidget *pane = nullptr;
        int slot = -1;
        view->videoWidget()->getCurrentVideoForm(pane, slot);
        if (auto *gl = qobject_cast<VideoForm *>(pane)) {
            if (gl->isChecked() && gl->isRealPlaying() && gl->device()) {
                device = gl->device();
                return 0;
            }
        } else if (auto *d3d = qobject_cast<VideoForm_D3D *>(pane)) {
            if (d3d->isChecked() && d3d->isRealPlaying() && d3d->device()) {
                device = d3d->device();
                return 0;
            }
        }
        return -2;
    });
    ui->gridLayout_PTZ->addWidget(m_ptz);
    m_ptz->hide();
    m_hintBox = new QNvrWebMessageBox(this);

    initTree();
    createMenuActions();

    ui->widget_networkStatus->hide();
    ui->widget_networkStatus->setStyleSheet(QStringLiteral("QWidget{background:#fecfb1;}"));
    ui->label_tipsIcon->setScaledContents(true);
    ui->label_tipsIcon->setPixmap(
        QPixmap(dir + QStringLiteral("repair_mode_tips.png")).scaled(20, 20, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    connect(ModuleSignalCtrl::instance(), &ModuleSignalCtrl::signalPingUserCenterDomainResult, this,
            [this](bool reachable) { ui->widget_networkStatus->setVisible(!reachable); });
}

MainviewDeviceList::~MainviewDeviceList()
{
    // the rows belong to the shared model and stay; the view must not paint them with
    // this panel's delegate any more
    ui->m_treeDevlist->setModel(nullptr);
    delete m_ptz;
    delete m_hintBox;
    delete ui;
}

QStandardItem *MainviewDeviceList::ensureRoot(bool cloud)
{
    QStandardItem *&root = cloud ? m_model->m_cloudRoot : m_model->m_localRoot;
    // the roots stay for the life of the model: a second panel (a new live view) takes them over
    if (root && root->model() == m_model->itemModel())
        return root;
    const QString text = cloud ? tr("Cloud Device") : tr("Local Device");
    root = new QStandardItem(m_icons[IcnService], text);
    root->setEditable(false);
    attachNode(root, SimpleDevTreeModel::newNodeData(cloud ? DEV_TREE_NODE_CLOUD_ROOT : DEV_TREE_NODE_LOCAL_ROOT, 0,
                                                     text, nullptr));
    m_model->itemModel()->appendRow(root);
    return root;
}

QStandardItem *MainviewDeviceList::newLoginButtonItem(const QString &text, int screenWidth) const
{
    auto *item = new QStandardItem(text);
    item->setEditable(false);
    item->setData(kLoginButton, Qt::UserRole);
    item->setData(screenWidth < 2560 ? QSize(160, 52) : QSize(320, 104), Qt::SizeHintRole);
    return item;
}

void MainviewDeviceList::initTree()
{
    QTreeView *tree = ui->m_treeDevlist;
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    tree->setHeaderHidden(true);
    m_model->itemModel()->setHorizontalHeaderLabels({tr("Device List")});
    tree->setModel(m_model->itemModel());
    tree->setDragDropMode(QAbstractItemView::DragOnly);
    auto *delegate = new LoginButtonDelegate(tree);
    tree->setItemDelegate(delegate);
    connect(delegate, &LoginButtonDelegate::sigButtonClicked, this, [this] { emit sigLoginAnother(); });

    QStandardItem *local = ensureRoot(false);
    tree->expand(local->index());
    QStandardItem *cloud = ensureRoot(true);
    tree->expand(cloud->index());

    // login rows a former panel left under the roots are taken over, not doubled
    auto adopt = [](QStandardItem *root) -> QStandardItem * {
        for (int i = 0; i < root->rowCount(); ++i)
            if (root->child(i) && root->child(i)->data(Qt::UserRole).toString() == kLoginButton)
                return root->child(i);
        return nullptr;
    };
    m_localLoginItem = adopt(local);
    m_cloudLoginItem = adopt(cloud);

    const int width = primaryScreenWidth();
    if (localUserLoggedIn) {
        loadGroupItems(false);
        loadDeviceItems(false);
    } else if (!m_localLoginItem) {
        m_localLoginItem = newLoginButtonItem(tr("login local account\nmanage local devices"), width);
        local->appendRow(m_localLoginItem);
    }
    if (cloudAccountLoggedIn) {
        loadGroupItems(true);
        loadDeviceItems(true);
    } else if (g_runMode != 2 && !m_cloudLoginItem) {
        m_cloudLoginItem = newLoginButtonItem(tr("login cloud account\nmanage cloud devices"), width);
        cloud->appendRow(m_cloudLoginItem);
    }
    emit m_model->signalAddGroup(local);
    emit m_model->signalAddGroup(cloud);
}

void MainviewDeviceList::removeLoginButtonItems(int which)
{
    emit m_model->signalDisableProxyModel(true);
    if (which == 1 && m_cloudLoginItem) {
        m_model->m_cloudRoot->removeRow(m_cloudLoginItem->row());
        m_cloudLoginItem = nullptr;
        emit m_model->signalDisableProxyModel(false);
        return;
    }
    if (m_localLoginItem) {
        m_model->m_localRoot->removeRow(m_localLoginItem->row());
        m_localLoginItem = nullptr;
        loadGroupItems(false);
        loadDeviceItems(false);
    }
    emit m_model->signalDisableProxyModel(false);
}

void MainviewDeviceList::showCloudLoginButton()
{
    clearCloudGroups();
    QStandardItem *root = ensureRoot(true);
    if (m_cloudLoginItem) {
        root->removeRow(m_cloudLoginItem->row());
        m_cloudLoginItem = nullptr;
    }
    m_cloudLoginItem = newLoginButtonItem(tr("login cloud account\nmanage cloud devices"), mainWindowScreenWidth());
    root->appendRow(m_cloudLoginItem);
}

// ---- rows

void MainviewDeviceList::setRowIcon(QStandardItem *row, int icon) const
{
    row->setIcon(m_icons[icon]);
    row->setData(icon, kIconRole);
}

int MainviewDeviceList::rowIcon(const QStandardItem *row) const
{
    const QVariant v = row ? row->data(kIconRole) : QVariant();
    return v.isValid() ? v.toInt() : -1;
}

void MainviewDeviceList::setRowColour(QStandardItem *row, bool red) const
{
    row->setForeground(QBrush(red ? Qt::red : Qt::black));
}

int MainviewDeviceList::addGroupItem(const QString &name, int groupId, bool cloud)
{
    if (name.isEmpty())
        return -1;
    auto &index = cloud ? m_model->m_cloudGroupIndex : m_model->m_lanGroupIndex;
    if (QStandardItem *row = index.value(name, nullptr)) {
        if (cloud) {
            if (TDevTreeNode *n = node(row))
                n->order = groupId;
            emit m_model->signalAddGroup(row);
        }
        return -2;
    }
    auto *row = new QStandardItem(m_icons[IcnGroup], name);
    row->setData(IcnGroup, kIconRole);
    row->setEditable(false);
    attachNode(row, SimpleDevTreeModel::newNodeData(cloud ? DEV_TREE_NODE_CLOUD_GROUP : DEV_TREE_NODE_LAN_GROUP,
                                                    groupId, name, nullptr));
    ensureRoot(cloud)->appendRow(row);
    index.insert(name, row);
    emit m_model->signalAddGroup(row);
    if (DevInfoManager *devices = registry()) {
        devices->addGroup(TDevGroupInfo::make(name), cloud);
    }
    return 0;
}

void MainviewDeviceList::loadGroupItems(bool cloud)
{
    DevInfoManager *devices = registry();
    if (!devices)
        return;
    QList<TDevGroupInfo> groups;
    devices->getGroupList(groups, cloud);
    auto &index = cloud ? m_model->m_cloudGroupIndex : m_model->m_lanGroupIndex;
    for (const TDevGroupInfo &g : qAsConst(groups)) {
        const QString name = QString::fromUtf8(fieldBytes(g.szGroupName));
        addGroupItem(name, 65535, cloud);
        if (TDevTreeNode *n = node(index.value(name, nullptr))) {
            n->allRecording = g.iGroupValue1 != 0;
            n->allPlaying = g.iGroupValue2 != 0;
        }
    }
}

int MainviewDeviceList::addDeviceItem(DKV_DEV_INFO *device)
{
    if (!device)
        return -1;
    const bool cloud = isCloudDevice(device);
    QStandardItem *group = (cloud ? m_model->m_cloudGroupIndex : m_model->m_lanGroupIndex)
                               .value(QString::fromUtf8(fieldBytes(device->szGroupName)), nullptr);
    if (!group)
        return -2;
    auto &index = cloud ? m_model->m_cloudDeviceIndex : m_model->m_lanDeviceIndex;
    const QString key = recordKey(device);
    if (index.contains(key))
        return 0;
    int icon = IcnOffline;
    if (isContainer(device))
        icon = isMultiChannelIpcDevice(device) ? IcnGunBall : IcnNvrDev;
    else if (isLens(device))
        icon = device->iChannel == 1 ? IcnGunOffline : IcnBallOffline;
    const QString name = deviceNameText(device);
    auto *row = new QStandardItem(name);
    setRowIcon(row, icon);
    row->setToolTip(name);
    row->setEditable(false);
    attachNode(row, recordNode(cloud ? DEV_TREE_NODE_CLOUD_DEVICE : DEV_TREE_NODE_LAN_DEVICE, device));
    row->setData(key, kKeyRole);
    group->appendRow(row);
    index.insert(key, row);
    ui->m_treeDevlist->expand(group->index());
    return 0;
}

void MainviewDeviceList::loadDeviceItems(bool cloud)
{
    if (DevInfoManager *devices = registry()) {
        QMap<QString, DKV_DEV_INFO *> map;
        devices->getDevInfoMap(map, cloud);
        for (DKV_DEV_INFO *d : qAsConst(map))
            addDeviceItem(d);
    }
    DevNameManagement::instance();
}

void MainviewDeviceList::addChannelItems(DKV_DEV_INFO *device)
{
    if (!device || device->iChannelCount < 1)
        return;
    const bool cloud = isCloudDevice(device);
    auto &index = cloud ? m_model->m_cloudDeviceIndex : m_model->m_lanDeviceIndex;
    QStandardItem *parent = index.value(recordKey(device), nullptr);
    DevInfoManager *devices = registry();
    if (!parent || !devices)
        return;
    const bool lenses = isMultiChannelIpcDevice(device);
    for (int k = 1; k <= device->iChannelCount; ++k) {
        const QString key = channelKey(device, k);
        DKV_DEV_INFO *channel = nullptr;
        if (devices->getDevInfo(key, &channel) != 0 || !channel)
            continue;
        const QString name = channelNameText(channel);
        auto *row = new QStandardItem(name);
        setRowIcon(row, lenses ? (k == 1 ? IcnGunOffline : IcnBallOffline) : IcnOffline);
        row->setToolTip(name);
        row->setEditable(false);
        attachNode(row, recordNode(cloud ? DEV_TREE_NODE_CLOUD_DEVICE : DEV_TREE_NODE_LAN_DEVICE, channel));
        row->setData(key, kKeyRole);
        parent->appendRow(row);
        // an older row of the same key (a former channel list) loses its entry only
        index.insert(key, row);
    }
    if (lenses)
        ui->m_treeDevlist->expand(parent->index());
}

int MainviewDeviceList::removeDeviceItem(DKV_DEV_INFO *device)
{
    if (!device)
        return -1;
    const bool cloud = isCloudDevice(device);
    QStandardItem *group = (cloud ? m_model->m_cloudGroupIndex : m_model->m_lanGroupIndex)
                               .value(QString::fromUtf8(fieldBytes(device->szGroupName)), nullptr);
    if (!group)
        return -2;
    if (group->rowCount() == 0)
        return -3;
    auto &index = cloud ? m_model->m_cloudDeviceIndex : m_model->m_lanDeviceIndex;
    QStandardItem *row = index.value(recordKey(device), nullptr);
    if (!row)
        return -3;
    // channel rows first, then the row itself; every entry pointing into the subtree goes,
    // also those of channels beyond a channel count that shrank since
    forgetSubtree(row, index);
    // the row's own parent: the record's group name may no longer name it
    QStandardItem *parent = row->parent() ? row->parent() : group;
    parent->removeRow(row->row());
    return 0;
}

int MainviewDeviceList::removeGroupItem(const QString &name, bool cloud)
{
    if (name.isEmpty())
        return -1;
    auto &groups = cloud ? m_model->m_cloudGroupIndex : m_model->m_lanGroupIndex;
    QStandardItem *row = groups.value(name, nullptr);
    if (!row)
        return -2;
    // rows still under the group lose their nodes and entries with it
    forgetSubtree(row, cloud ? m_model->m_cloudDeviceIndex : m_model->m_lanDeviceIndex);
    groups.remove(name);
    QStandardItem *root = row->parent() ? row->parent() : m_model->itemModel()->invisibleRootItem();
    root->removeRow(row->row());
    m_model->itemModel()->submit();
    if (DevInfoManager *devices = registry())
        devices->removeGroup(name, cloud);
    return 0;
}

int MainviewDeviceList::updateDeviceName(DKV_DEV_INFO *device)
{
    if (!device)
        return -1;
    const bool cloud = isCloudDevice(device);
    const QString key = cloud || device->iChannel < 1 ? recordKey(device) : channelKey(device, int(device->iChannel));
    QStandardItem *row = (cloud ? m_model->m_cloudDeviceIndex : m_model->m_lanDeviceIndex).value(key, nullptr);
    if (!row)
        return -3;
    if (TDevTreeNode *n = node(row))
        copyText(n->text, fieldBytes(device->szDevName));
    const QString name = device->iChannel < 1 ? deviceNameText(device) : channelNameText(device);
    row->setText(name);
    row->setToolTip(name);
    return 0;
}

QStandardItem *MainviewDeviceList::rowOfRecord(const DKV_DEV_INFO *device) const
{
    const bool cloud = isCloudDevice(device);
    const auto &index = cloud ? m_model->m_cloudDeviceIndex : m_model->m_lanDeviceIndex;
    if (isIpcDevice(device) && !(device->feature & DEV_FEATURE_TWO_LENSES))
        return index.value(recordKey(device), nullptr);
    if (!isNvrDevice(device) && !isMultiChannelIpcDevice(device))
        return nullptr;
    if (cloud || device->iChannel == 0)
        return index.value(recordKey(device), nullptr);
    return index.value(channelKey(device, int(device->iChannel)), nullptr);
}

int MainviewDeviceList::updateDeviceStatus(DKV_DEV_INFO *device)
{
    // the playback registries take the record first (the main window relays it)
    if (device)
        emit signalDeviceStatusUpdated(device);
    if (!device)
        return -1;
    QStandardItem *row = rowOfRecord(device);
    if (!row)
        return -2;
    const bool container = isContainer(device);
    const Family &family = familyOf(device);
    const bool blocked = isBlocked4G(device);
    if (device->iOnlineState == 2) {
        if (container)
            setRowIcon(row, isMultiChannelIpcDevice(device) ? IcnGunBallErrPw : IcnErrPwNvrDev);
        else
            setRowIcon(row, family.wrongPassword);
        setRowColour(row, false);
    } else if (device->iOnlineState == 1 || (isLowPowerDevice(device) && device->onlineStatus4g == 1)) {
        if (container) {
            if (blocked) {
                setRowIcon(row, Icn4GGunBallDormancy);
            } else {
                setRowIcon(row, isMultiChannelIpcDevice(device) ? IcnGunBall : IcnNvrDev);
                setRowColour(row, false);
            }
        } else if (device->iChannelProtocol == 3) {
            setRowIcon(row, IcnNVRZRTCChannel);
            setRowColour(row, false);
        } else {
            const StreamState s = streamState(device);
            bool red = false;
            int icon = family.online;
            if (blocked)
                icon = family.blocked;
            else if (s.bound && s.live && s.recording)
                icon = family.liveRecording, red = true;
            else if (s.bound && s.live)
                icon = family.live;
            else if (s.bound && s.recording)
                icon = family.recording, red = true;
            setRowIcon(row, icon);
            setRowColour(row, red);
        }
    } else if (device->iOnlineState == 0) {
        if (container) {
            const bool cloud = isCloudDevice(device);
            const auto &index = cloud ? m_model->m_cloudDeviceIndex : m_model->m_lanDeviceIndex;
            device->strChannelStates.assign(size_t(std::max(0, device->iChannelCount)), '0');
            for (int k = 1; k <= device->iChannelCount; ++k) {
                QStandardItem *channelRow = index.value(channelKey(device, k), nullptr);
                if (!channelRow)
                    continue;
                setRowIcon(channelRow, channelFamily(device, k).offline);
                setRowColour(channelRow, false);
                if (TDevTreeNode *n = node(channelRow))
                    if (n->device)
                        n->device->iOnlineState = 0;
            }
            setRowIcon(row, isMultiChannelIpcDevice(device) ? IcnGunBall : IcnNvrDev);
        } else {
            setRowIcon(row, family.offline);
        }
        setRowColour(row, false);
    }
    return 0;
}

int MainviewDeviceList::updateChannelStatus(DKV_DEV_INFO *device)
{
    if (!isNvrDevice(device) && !isMultiChannelIpcDevice(device))
        return -1;
    if (device->iChannel > 0)
        return -2;
    DevInfoManager *devices = registry();
    const auto &index = isCloudDevice(device) ? m_model->m_cloudDeviceIndex : m_model->m_lanDeviceIndex;
    const bool blocked = isBlocked4G(device);
    for (int k = 1; k <= device->iChannelCount; ++k) {
        const QString key = channelKey(device, k);
        DKV_DEV_INFO *channel = nullptr;
        if (!devices || devices->getDevInfo(key, &channel) != 0 || !channel)
            continue;
        QStandardItem *row = index.value(key, nullptr);
        if (!row)
            return -2;
        const Family &family = channelFamily(device, k);
        bool red = false;
        int icon = family.online;
        if (device->iOnlineState == 2) {
            icon = family.wrongPassword;
        } else if (channel->iOnlineState != 1 && channel->onlineStatus4g != 1) {
            icon = family.offline;
        } else if (channel->iChannelProtocol == 3) {
            icon = IcnNVRZRTCChannel;
        } else {
            const StreamState s = streamState(channel);
            if (blocked)
                icon = family.blocked;
            else if (s.bound && s.live && s.recording)
                icon = family.liveRecording, red = true;
            else if (s.bound && s.live)
                icon = family.live;
            else if (s.bound && s.recording)
                icon = family.recording, red = true;
        }
        setRowIcon(row, icon);
        setRowColour(row, red);
    }
    return 0;
}

void MainviewDeviceList::sortByCloudOrder(QStandardItem *row)
{
    if (!row)
        return;
    QList<QStandardItem *> rows;
    while (row->rowCount() > 0)
        rows << row->takeRow(0).value(0);
    auto less = [](QStandardItem *a, QStandardItem *b) {
        const TDevTreeNode *na = node(a), *nb = node(b);
        const DKV_DEV_INFO *da = na ? na->device : nullptr, *db = nb ? nb->device : nullptr;
        if (da && db) {
            if ((da->isTop != 0) != (db->isTop != 0))
                return db->isTop != 0;
            if (da->seq != db->seq)
                return da->seq > db->seq;
        }
        return a->text() < b->text();
    };
    std::stable_sort(rows.begin(), rows.end(), less);
    for (QStandardItem *r : qAsConst(rows)) {
        row->insertRow(0, r);
        const TDevTreeNode *n = node(r);
        if (n && n->device && isMultiChannelIpcDevice(n->device))
            ui->m_treeDevlist->expand(r->index());
    }
}

void MainviewDeviceList::refreshGroupItems(bool cloud)
{
    for (QStandardItem *row : qAsConst(cloud ? m_model->m_cloudGroupIndex : m_model->m_lanGroupIndex))
        sortByCloudOrder(row);
}

QVector<DKV_DEV_INFO *> MainviewDeviceList::getDevicesInTreeOrder() const
{
    QVector<DKV_DEV_INFO *> out;
    std::function<void(const QStandardItem *)> walk = [&](const QStandardItem *parent) {
        for (int i = 0; i < parent->rowCount(); ++i) {
            const QStandardItem *row = parent->child(i);
            if (!row)
                continue;
            if (row->hasChildren()) {
                walk(row);
                continue;
            }
            const TDevTreeNode *n = node(row);
            if (!n || (n->kind != DEV_TREE_NODE_CLOUD_DEVICE && n->kind != DEV_TREE_NODE_LAN_DEVICE) || !n->device)
                continue;
            DKV_DEV_INFO *d = n->device;
            if (d->iOnlineState == 2 || (isNvrDevice(d) && d->iChannel == 0))
                continue;
            out << d;
        }
    };
    walk(m_model->itemModel()->invisibleRootItem());
    return out;
}

void MainviewDeviceList::requestDeviceStatusUpdate(DKV_DEV_INFO *device)
{
    QPointer<MainviewDeviceList> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, device] {
            DevInfoManager *devices = registry();
            if (self && devices && devices->isDevInfoValid(device))
                self->updateDeviceStatus(device);
        },
        Qt::QueuedConnection);
}

// ---- search

void MainviewDeviceList::SearchEditFilter()
{
    const QString text = ui->m_ledtSearch->text();
    if (text.isEmpty())
        return;
    searchDevices(text, true);
    searchDevices(text, false);
}

bool MainviewDeviceList::trySelect(QStandardItem *row)
{
    QTreeView *tree = ui->m_treeDevlist;
    const QModelIndex index = row->index();
    tree->setCurrentIndex(index);
    tree->expand(index);
    tree->scrollTo(index, QAbstractItemView::PositionAtTop);
    return true;
}

void MainviewDeviceList::searchDevices(const QString &text, bool cloud)
{
    const auto &groups = cloud ? m_model->m_cloudGroupIndex : m_model->m_lanGroupIndex;
    for (QStandardItem *group : groups) {
        bool found = false;
        for (int i = 0; i < group->rowCount() && !found; ++i) {
            QStandardItem *row = group->child(i);
            const TDevTreeNode *n = node(row);
            if (!n)
                continue;
            if (QString::fromUtf8(n->text).contains(text)) {
                found = trySelect(row);
                break;
            }
            for (int j = 0; j < row->rowCount() && !found; ++j) {
                QStandardItem *channel = row->child(j);
                const TDevTreeNode *c = node(channel);
                if (c && gbkText(QByteArray(c->text)).contains(text))
                    found = trySelect(channel);
            }
        }
    }
}

// ---- clicks and opening video

void MainviewDeviceList::on_m_btnPTZ_clicked()
{
    if (m_ptzShown) {
        m_ptzShown = false;
        refreshPtzArea();
        return;
    }
    if (!m_mainView)
        return;
    QWidget *pane = nullptr;
    int slot = -1;
    if (m_mainView->videoWidget()->getCurrentVideoForm(pane, slot) != 0 || !pane)
        return;
    bool live = false;
    if (auto *d3d = qobject_cast<VideoForm_D3D *>(pane))
        live = d3d->isRealPlaying();
    else if (auto *gl = qobject_cast<VideoForm *>(pane))
        live = gl->isRealPlaying();
    auto *actions = dynamic_cast<LivePaneActions *>(pane);
    DKV_DEV_INFO *device = actions ? actions->paneDevice() : nullptr;
    if (!live || !device)
        return;
    if (isCloudDevice(device) && !hasSharePermission(device, QStringLiteral("005")) && device->isBinder != 1) {
        QMessageBox::information(this, tr("Error"), tr("No PTZ control permission"), QMessageBox::Ok);
        return;
    }
    m_ptzShown = true;
    requestPtzLists(device);
    m_ptz->showPresetPage();
    m_ptz->switchPage(MainviewPTZWidget::PagePreset);
    refreshPtzArea();
}

void MainviewDeviceList::refreshPtzArea()
{
    const QString image = m_ptzShown ? QStringLiteral("dl_btnDown.png") : QStringLiteral("dl_btnUp.png");
    setButtonSkin(ui->m_btnPTZ, SkinPtz, image, image, image);
    m_ptz->setVisible(m_ptzShown);
    const bool wide = mainWindowScreenWidth() >= 2560;
    for (QStandardItem *row : {m_localLoginItem, m_cloudLoginItem})
        if (row)
            row->setData(wide ? QSize(320, 104) : QSize(160, 52), Qt::SizeHintRole);
    ui->m_btnPTZ->setFixedHeight(wide ? 68 : 34);
}

void MainviewDeviceList::requestPtzLists(DKV_DEV_INFO *device)
{
    if (!m_ptzShown || !device)
        return;
    DevCmdHelper helper;
    helper.ptzControlEx(device, "<xml>\n<cmd>GetPresetList</cmd>\n</xml>");
    if (!device->bPtzOrbitLocate)
        return;
    QVector<const char *> commands;
    if (!device->bIotPtzControl)
        commands << "<xml>\n<cmd>GetLocusList</cmd>\n</xml>" << "<xml>\n<cmd>GetOrbitList</cmd>\n</xml>";
    commands << "<xml>\n<cmd>GetLocateCfg</cmd>\n</xml>";
    for (const char *cmd : qAsConst(commands)) {
        const int rc = helper.ptzControlEx(device, cmd);
        if (rc != 0)
            logPrintf(0, "ptzControlEx return error code=%d,", rc);
    }
}

void MainviewDeviceList::updatePtzPanel(DKV_DEV_INFO *device, bool isRealPlaying)
{
    m_ptzDevice = device;
    m_ptzLive = isRealPlaying;
    ++m_ptzUpdates;
    if (!m_ptz)
        return;
    m_ptz->showPresetPage();
    bool enabled = false;
    bool digital = false;
    if (device && isRealPlaying) {
        enabled = true;
        const bool owned = device->isBinder == 1;
        const bool permitted = !isCloudDevice(device) || hasSharePermission(device, QStringLiteral("005"));
        if (!isNvrDevice(device)) {
            digital = device->bIotPtzDigScale != 0;
            const bool firstLens = isMultiChannelIpcDevice(device) && device->iChannel == 1;
            enabled = (device->bIotPtzControl || device->bIotPtz232 || device->bPtzOrbitLocate) && !firstLens;
            if (!permitted && !owned) {
                enabled = false;
                digital = false;
            }
        }
        if (enabled && !permitted)
            enabled = owned;
    }
    setChildWidgetsEnabled(m_ptz, enabled);
    if (!enabled && digital)
        m_ptz->enableButtons();
}

int MainviewDeviceList::selectDeviceItem(DKV_DEV_INFO *device)
{
    if (!device) {
        ui->m_treeDevlist->clearSelection();
        setChildWidgetsEnabled(m_ptz, false);
        return -1;
    }
    // the rows are indexed by record key; a LAN recorder channel by "<key>-CH-<n>"
    const bool cloud = isCloudDevice(device);
    const QString key = !cloud && device->iChannel >= 1 && device->iChannelCount >= 2
                            ? channelKey(device, int(device->iChannel))
                            : recordKey(device);
    QStandardItem *row = m_model->findItem(key, cloud);
    if (!row)
        return -1;
    ui->m_treeDevlist->setCurrentIndex(row->index());
    if (canOperateDevice(device, nullptr, true)
        && (!cloud || hasSharePermission(device, QStringLiteral("005")) || device->isBinder == 1)) {
        requestPtzLists(device);
        return 0;
    }
    setChildWidgetsEnabled(m_ptz, false);
    return -1;
}

void MainviewDeviceList::callPresetOnAllCameras(int preset)
{
    m_lastPreset = preset;
    // the preset goes into the text only as a number, so nothing from outside shapes it
    if (preset < 1 || preset > 255)
        return;
    DevInfoManager *devices = registry();
    if (!devices)
        return;
    QMap<QString, DKV_DEV_INFO *> records;
    devices->getDevInfoMap(records, false);
    for (DKV_DEV_INFO *d : qAsConst(records)) {
        if (!d || !isIpcDevice(d))
            continue;
        char text[256] = {};
        std::snprintf(text, sizeof text,
                      "<xml><cmd>callpreset</cmd>\n\t\t\t\t\t\t\t   \t<preset>%d</preset>\n"
                      "\t\t\t\t\t\t\t\t<flag>1</flag></xml>",
                      preset);
        DVK_Loc_PtzControlXml(d->lLoginHandle, text);
    }
}

void MainviewDeviceList::on_m_treeDevlist_clicked(const QModelIndex &index)
{
    const TDevTreeNode *n = node(m_model->itemModel()->itemFromIndex(index));
    if (!n || (n->kind != DEV_TREE_NODE_CLOUD_DEVICE && n->kind != DEV_TREE_NODE_LAN_DEVICE) || !m_mainView)
        return;
    m_mainView->videoWidget()->locateDevicePane(n->device);
}

void MainviewDeviceList::on_m_treeDevlist_doubleClicked(const QModelIndex &index)
{
    const TDevTreeNode *n = node(m_model->itemModel()->itemFromIndex(index));
    if (!n || (n->kind != DEV_TREE_NODE_CLOUD_DEVICE && n->kind != DEV_TREE_NODE_LAN_DEVICE) || !n->device)
        return;
    DKV_DEV_INFO *d = n->device;
    if ((!isNvrDevice(d) && !isMultiChannelIpcDevice(d)) || d->iChannel != 0)
        openDeviceVideo(d);
}

int MainviewDeviceList::openDeviceVideo(DKV_DEV_INFO *device)
{
    if (!device || isLive(device))
        return -1;
    if (isCloudDevice(device) && !hasSharePermission(device, QStringLiteral("001")) && device->isBinder != 1) {
        QMessageBox::information(this, tr("Error"), tr("No video preview permission"), QMessageBox::Ok);
        return -1;
    }
    if (m_mainView)
        m_mainView->videoWidget()->openDevice(device);
    return 0;
}

int MainviewDeviceList::openDeviceInPane(DKV_DEV_INFO *device, int index)
{
    if (m_mainView) {
        MainviewVideoWidget *grid = m_mainView->videoWidget();
        if (renderMode == 1) {
            if (VideoForm_D3D *p = grid->videoFormD3D(index))
                if (p->isRealPlaying())
                    p->stopPlay(true);
        } else if (VideoForm *p = grid->videoForm(index)) {
            if (p->isRealPlaying())
                p->stopPlay(true);
        }
    }
    openDeviceVideo(device);
    return 0;
}

void MainviewDeviceList::playGroupDevices(const QString &groupName)
{
    QStandardItem *group = m_model->m_lanGroupIndex.value(groupName, nullptr);
    TDevTreeNode *groupNode = node(group);
    if (!groupNode || !m_mainView)
        return;
    DevInfoManager *devices = registry();
    const int limit = m_mainView->videoWidget()->splitCount();
    auto online = [](const DKV_DEV_INFO *d) { return d->iOnlineState == 1 || d->onlineStatus4g == 1; };
    int i = 0;
    for (int r = 0; r < group->rowCount() && i < limit; ++r) {
        const TDevTreeNode *n = node(group->child(r));
        if (!n || !n->device)
            continue;
        DKV_DEV_INFO *d = n->device;
        if (!isNvrDevice(d) && !isMultiChannelIpcDevice(d)) {
            if (online(d))
                openDeviceInPane(d, i++);
            continue;
        }
        for (int k = 1; k <= d->iChannelCount && devices; ++k) {
            DKV_DEV_INFO *channel = nullptr;
            if (devices->getDevInfo(channelKey(d, k), &channel) != 0 || !channel)
                continue;
            if (i >= limit)
                break;
            if (online(channel))
                openDeviceInPane(channel, i++);
        }
    }
    groupNode->allPlaying = 1;
}

void MainviewDeviceList::showHint(const QString &text)
{
    if (!m_hintBox)
        return;
    m_hintBox->close();
    m_hintBox->setTitle(tr("Hint"));
    m_hintBox->setText(text);
    m_hintBox->show();
}

void MainviewDeviceList::setTreeEnabled(bool enabled) { ui->m_treeDevlist->setEnabled(enabled); }

int MainviewDeviceList::getMainView(MainView *&view) const
{
    view = m_mainView;
    return 0;
}

QList<QString> MainviewDeviceList::getGroupNames(bool cloud) const
{
    return (cloud ? m_model->m_cloudGroupIndex : m_model->m_lanGroupIndex).keys();
}

int MainviewDeviceList::channelItemCount(const DKV_DEV_INFO *device) const
{
    if (!device)
        return 0;
    const QStandardItem *row = (isCloudDevice(device) ? m_model->m_cloudDeviceIndex : m_model->m_lanDeviceIndex)
                                   .value(recordKey(device), nullptr);
    return row ? row->rowCount() : 0;
}


DKV_DEV_INFO *MainviewDeviceList::deviceOfIndex(const QModelIndex &index) const
{
    const TDevTreeNode *n = node(m_model->itemModel()->itemFromIndex(index));
    if (!n || (n->kind != DEV_TREE_NODE_CLOUD_DEVICE && n->kind != DEV_TREE_NODE_LAN_DEVICE) || !n->device)
        return nullptr;
    // a row can outlive its record by a moment: only a registered record is handed out
    DevInfoManager *devices = registry();
    return devices && devices->isDevInfoValid(n->device) ? n->device : nullptr;
}
