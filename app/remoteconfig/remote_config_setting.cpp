#include "remote_config_setting.h"

#include "app_globals.h"
#include "dev_capability_manager.h"
#include "dev_info_manager.h"
#include "device_kind.h"
#include "dkv_dev_info.h"
#include "error_texts.h"
#include "factory_mode.h"
#include "local_config_records.h"
#include "prompt_waiting_dlg.h"
#include "push_button.h"
#include "remote_cfg_store.h"
#include "skin_utils.h"
#include "stavel.h"
#include "vantora_client_function.h"
#include "zel_wait_widge.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWindow>

#include <vector>

namespace {

int s_dataPlanPromptMs = 10000;

QString skinPath(const char *name)
{
    return appRootDir + QStringLiteral("/Skin/Default/MainWinodw/") + QLatin1String(name);
}

QSize closeButtonSize(int screenWidth)
{
    return screenWidth >= 2560 ? QSize(30, 30) : QSize(15, 15);
}

} // namespace

RemoteConfigSetting::RemoteConfigSetting(QWidget *parent, DKV_DEV_INFO *device, int channel)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_device(device), m_channel(channel)
{
    setObjectName(QStringLiteral("RemoteConfigSetting"));
    // the stored factory-mode bits allow the hardware group
    m_hardwareGroupAllowed = factoryModeStored();
}

RemoteConfigSetting::~RemoteConfigSetting()
{
    if (m_timerId)
        killTimer(m_timerId);
    m_timerId = 0;
    // the waiting page goes last
    for (RemoteCfg_Widget *page : allPages())
        if (page != m_waitPage)
            delete page;
    delete m_waitPage;
    qDeleteAll(m_entries);
    delete m_hiddenGroup;
}

void RemoteConfigSetting::setDataPlanPromptMs(int ms)
{
    s_dataPlanPromptMs = ms;
}

QSize RemoteConfigSetting::sizeForScreen(int screenWidth, int screenHeight)
{
    QSize size = screenWidth >= 2560 ? QSize(1530, 1220) : QSize(screenWidth * 3 / 5, screenHeight * 3 / 4);
    return size.expandedTo(QSize(950, 710));
}

QString RemoteConfigSetting::titleText() const
{
    return m_titleLabel ? m_titleLabel->text() : QString();
}

int RemoteConfigSetting::setDevice(DKV_DEV_INFO *device, int channel)
{
    m_device = device;
    if (isCloudDevice(device) && m_timerId == 0)
        m_timerId = startTimer(1000, Qt::CoarseTimer);
    m_channel = channel;
    m_capability = DevCapabilityManager::instance()->getCapability(device);
    // the store holds this device's answers from now on, never another's
    RemoteCfgStore::instance()->adoptDevice(device);

    if (!m_outerLayout)
        m_outerLayout = new QVBoxLayout;
    if (!m_frameBuilt) {
        buildFrame();
        m_frameBuilt = true;
    }
    if (!m_connected) {
        connect(m_treeView, &QTreeView::clicked, this, &RemoteConfigSetting::onTreeViewTreeClicked);
        connect(m_treeView, &QTreeView::expanded, this, &RemoteConfigSetting::onTreeViewTreeExpanded);
        connect(m_closeButton, &PushButton::clicked, this, &RemoteConfigSetting::onCloseBtnClick);
        m_connected = true;
    }
    if (!m_titleLayoutBuilt) {
        m_titleLayout = new QHBoxLayout;
        m_titleLayout->addStretch();
        m_titleLayout->addWidget(m_titleLabel);
        m_titleLayout->addStretch();
        m_titleLayout->addWidget(m_closeButton);
        m_titleLayout->setSpacing(20);
        m_titleLayout->setContentsMargins(10, 10, 10, 10);
        m_titleLayoutBuilt = true;
    }
    if (!m_leftPaneBuilt) {
        buildLeftPane();
        m_leftPaneBuilt = true;
    }
    buildPages();
    if (!m_treeBuilt) {
        buildTree();
        m_treeBuilt = true;
    }
    if (!m_mainLayout) {
        m_mainLayout = new QHBoxLayout;
        m_mainLayout->addWidget(m_leftPane, 1);
        m_mainLayout->addWidget(m_pageStack, 4);
        m_outerLayout->addLayout(m_titleLayout);
        m_outerLayout->addLayout(m_mainLayout);
        m_outerLayout->setContentsMargins(10, 0, 0, 10);
        setLayout(m_outerLayout);
    }
    return 0;
}

void RemoteConfigSetting::buildFrame()
{
    m_leftPane = new QWidget(this);
    m_treeView = new QTreeView(this);
    m_treeModel = new QStandardItemModel(m_treeView);
    m_pageStack = new QStackedWidget(this);

    m_titleLabel = new QLabel(this);
    m_titleLabel->setObjectName(QStringLiteral("remoteConfigTitle"));
    m_titleLabel->setStyleSheet(QStringLiteral("color: white;"));
    if (m_channel == -1)
        m_titleLabel->setText(tr("Remote Config"));
    else if (m_channel == 0)
        m_titleLabel->setText(tr("Remote Config [Gun-Channel]"));
    else
        m_titleLabel->setText(tr("Remote Config [Ball-Channel]"));

    m_closeButton = new PushButton(this);
    m_closeButton->setImagePath(skinPath("mw_close"));
    m_closeButton->setToolTip(tr("Close"));
    m_closeButton->setFixedSize(closeButtonSize(mainWindowScreenWidth()));
}

void RemoteConfigSetting::buildLeftPane()
{
    m_leftPane->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_leftPane->setMaximumWidth(400);
    m_leftPane->setMinimumWidth(250);
    m_treeView->header()->hide();
    m_treeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_leftInnerLayout = new QHBoxLayout;
    m_leftInnerLayout->setContentsMargins(0, 0, 0, 0);
    m_leftInnerLayout->addWidget(m_treeView);
    m_leftOuterLayout = new QVBoxLayout(m_leftPane);
    m_leftOuterLayout->setContentsMargins(0, 0, 0, 0);
    m_leftOuterLayout->addLayout(m_leftInnerLayout);
}

void RemoteConfigSetting::updateCapability(DKV_DEV_INFO *device, const TDevCapabilityInfo &capability)
{
    if (isOwnDevice(device))
        m_capability = capability;
}

bool RemoteConfigSetting::isOwnDevice(const DKV_DEV_INFO *device) const
{
    if (!device || !m_device)
        return false;
    return device == m_device || (device->lLoginHandle != 0 && device->lLoginHandle == m_device->lLoginHandle);
}

QList<RemoteCfg_Widget *> RemoteConfigSetting::allPages() const
{
    QList<RemoteCfg_Widget *> pages;
    for (RemoteCfg_Widget *p : std::initializer_list<RemoteCfg_Widget *>{
             m_ethernetPage, m_networkStatusPage, m_gb28181Page, m_cloudHostPage, m_mediaStreamPage,
             m_audioEncodePage, m_audioCapturePage, m_mediaInfoPage, m_pictureCapturePage, m_privacyMaskPage,
             m_timeTitlePage, m_videoEncodePage, m_videoCapturePage, m_lightPage, m_humanRegionCrossPage,
             m_faceRecPage, m_licensePlatePage, m_humanDetectionPage, m_humanoidAlarmPage, m_highParabolaPage,
             m_vehiclePage, m_poultryPage, m_livestockPage, m_ioInputPage, m_motionAlarmPage, m_accountPage,
             m_timeSetupPage, m_languagePage, m_logPage, m_maintainPage, m_regularMaintainPage,
             m_deviceInfoPage, m_waitPage, m_audioBoardPage})
        if (p)
            pages << p;
    return pages;
}

QStandardItem *RemoteConfigSetting::treeItem(const QString &group, const QString &page) const
{
    if (!m_treeModel)
        return nullptr;
    for (int i = 0; i < m_treeModel->rowCount(); ++i) {
        QStandardItem *g = m_treeModel->item(i);
        if (g->text() != group)
            continue;
        if (page.isEmpty())
            return g;
        for (int j = 0; j < g->rowCount(); ++j)
            if (g->child(j)->text() == page)
                return g->child(j);
    }
    return nullptr;
}

void RemoteConfigSetting::showPage(RemoteCfg_Widget *page)
{
    if (m_pageStack && page)
        m_pageStack->setCurrentWidget(page);
}

void RemoteConfigSetting::stopPreviews(const RemoteCfg_Widget *except)
{
    const auto stop = [except](auto *page) {
        if (page && page != except)
            page->stopPreview();
    };
    stop(m_videoCapturePage);
    stop(m_videoEncodePage);
    stop(m_privacyMaskPage);
    stop(m_humanRegionCrossPage);
    stop(m_faceRecPage);
    stop(m_licensePlatePage);
    stop(m_highParabolaPage);
    stop(m_vehiclePage);
    stop(m_poultryPage);
    stop(m_livestockPage);
    stop(m_motionAlarmPage);
}

void RemoteConfigSetting::onTreeViewTreeClicked(const QModelIndex &index)
{
    if (m_closed || !m_treeModel)
        return;
    QStandardItem *item = m_treeModel->itemFromIndex(index);
    if (!item)
        return;
    const QVariant data = item->data(kPageEntryRole);
    if (!data.isValid())
        return;   // a group
    auto *entry = reinterpret_cast<TPageEntry *>(data.value<quint64>());
    if (!entry || !entry->page || entry->page == m_currentPage)
        return;
    RemoteCfg_Widget *page = entry->page;
    stopPreviews(page);
    static const QSet<int> kUsesCapability = {100, 101, 105, 108, 111, 201, 252, 253, 254, 255, 256, 257, 258,
                                              259, 260, 300, 302, 304, 306, 307, 504, 506, 700};
    if (kUsesCapability.contains(entry->pageId))
        page->setCapability(&m_capability);
    page->setChannel(m_channel);
    page->requestConfig(m_device);
    if (entry->pageId == PAGE_SYSTEM_MAINTAIN) {
        showPage(page);
    } else if (m_waitPage) {
        m_waitPage->setWaitText(tr("Get System Config Information..."));
        showPage(m_waitPage);
    }
    m_currentPage = page;
}

void RemoteConfigSetting::onTreeViewTreeExpanded(const QModelIndex &index)
{
    if (!m_treeModel)
        return;
    const int rows = m_treeModel->rowCount(index);
    for (int i = 0; i < rows; ++i)
        m_treeView->expand(m_treeModel->index(i, 0, index));
}

void RemoteConfigSetting::closeDialog()
{
    if (m_closed)
        return;
    stopPreviews(nullptr);
    if (m_treeView)
        m_treeView->collapseAll();
    if (m_timerId)
        killTimer(m_timerId);
    m_timerId = 0;
    m_closed = true;
    // the pages' waiting writes end with the dialog: no box after it was closed
    for (RemoteCfg_Widget *page : allPages())
        page->dropPendingWrites();
}

void RemoteConfigSetting::onCloseBtnClick()
{
    closeDialog();
    close();
}

void RemoteConfigSetting::done(int result)
{
    closeDialog();
    QDialog::done(result);
}

void RemoteConfigSetting::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timerId || m_timerId == 0) {
        QDialog::timerEvent(event);
        return;
    }
    if (!m_device || !g_clientFunction || g_clientFunction->isStopping())
        return;
    DevInfoManager *registry = g_clientFunction->getDevInfoManager();
    if (!registry || !registry->isDevInfoValid(m_device) || !isPlayBlockedByDataPlan(m_device))
        return;
    killTimer(m_timerId);
    m_timerId = 0;
    const QString text = dataPlanStateText(m_device->remind, m_device->isBinder, m_device->comboType,
                                           m_device->isLifeFree != 0)
                         + QStringLiteral("\n") + tr("About to exit remote configuration");
    PromptWaiting_Dlg prompt(this);
    prompt.setPromptText(text);
    prompt.startWaiting(nullptr, s_dataPlanPromptMs);
    prompt.exec();
    onCloseBtnClick();
}

void RemoteConfigSetting::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    QPainter painter(this);
    static QPixmap band;
    static QString bandPath;
    const QString path = skinPath("drop_title.png");
    if (bandPath != path) {
        band = QPixmap(path);
        bandPath = path;
    }
    if (!band.isNull())
        painter.drawPixmap(QRect(0, 0, width(), kTitleBandHeight), band);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(239, 239, 239));
    painter.drawRect(QRect(0, kTitleBandHeight, width(), height() - kTitleBandHeight));
}

void RemoteConfigSetting::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    QTimer::singleShot(50, this, [this] {
        if (m_mainLayout && m_leftPane && m_pageStack) {
            m_mainLayout->setStretchFactor(m_leftPane, 1);
            m_mainLayout->setStretchFactor(m_pageStack, 4);
        }
    });
}

void RemoteConfigSetting::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_titleLayout || !m_titleLabel) {
        QDialog::mousePressEvent(event);
        return;
    }
    const int bandBottom = 2 * m_titleLayout->contentsMargins().top() + m_titleLabel->height();
    const int y = event->pos().y();
    if (y > 0 && y < bandBottom) {
        // under Wayland only the compositor may move a window
        if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")) && windowHandle()
            && windowHandle()->startSystemMove())
            return;
        m_dragging = true;
        m_dragOffset = event->globalPos() - pos();
    }
    QDialog::mousePressEvent(event);
}

void RemoteConfigSetting::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging)
        move(event->globalPos() - m_dragOffset);
    const int sw = screenWidthAtCursor();
    setFixedSize(sizeForScreen(sw, screenHeightAtCursor()));
    if (m_closeButton)
        m_closeButton->setFixedSize(closeButtonSize(sw));
    QDialog::mouseMoveEvent(event);
}

void RemoteConfigSetting::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragging = false;
    QDialog::mouseReleaseEvent(event);
}

void RemoteConfigSetting::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->ignore();   // neither closes the dialog nor presses a default button
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}
