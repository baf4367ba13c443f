#include "c_nvr_config.h"

#include "app_globals.h"
#include "dev_info_manager.h"
#include "device_kind.h"
#include "dkv_dev_info.h"
#include "nvr_write_tracker.h"
#include "qethernet_cloud_pw_set.h"
#include "qnvr_web_message_box.h"
#include "qsyn_cnf_maintain_setting.h"
#include "qsys_cnf_ethernet_setting.h"
#include "qsys_cnf_gb28181_setting.h"
#include "qsys_cnf_general_setting.h"
#include "qsys_cnf_peripheral_setting.h"
#include "qsys_cnf_preview_setting.h"
#include "qsys_cnf_record_plan.h"
#include "qsys_cnf_stream_setting.h"
#include "qsys_cnf_system_info.h"
#include "qsys_cnf_time_setting.h"
#include "qsys_cnf_user_setting.h"
#include "qsys_config_label.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_sender.h"
#include "skin_utils.h"
#include "text_encoding.h"
#include "vantora_client_function.h"
#include "vantora_event.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSet>
#include <QStackedWidget>
#include <QThread>
#include <QVBoxLayout>

namespace {

const QColor kSelected(236, 108, 0);
const QColor kUnselected(28, 169, 54);
constexpr int kPauseMs = 50;   // the recorder takes two requests in a row only so far apart
const char kCloudVersionBody[] = "<REQUEST_PARAM ChannelId=\"\"/>";

// the codes a cloud answer may carry into the window: the pages' reads and the
// acknowledgements of their writes
bool takenFromCloud(int code)
{
    static const QSet<int> codes = {501,  2005, 2015, 2500, 2505, 2510, 2515, 2550, 2560, 2561, 3000, 3020, 3030, 3500,
                                    3502, 2025, 2035, 2520, 2525, 2530, 2535, 2555, 2565, 3022, 3025, 3501, 3503};
    return codes.contains(code);
}

std::function<QSize()> &screenSource()
{
    static std::function<QSize()> source;
    return source;
}

} // namespace

CNVRConfig::CNVRConfig(QWidget *parent)
    : DropShadowWidget(parent)
{
    setObjectName(QStringLiteral("CNVRConfig"));
    m_title = new QLabel(tr("Remote Config"), this);
    m_title->setObjectName(QStringLiteral("m_labelTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_hintBox = new QNvrWebMessageBox(this);
    m_writes = new NvrWriteTracker(this);
    m_btnClose = new QPushButton(this);
    m_btnClose->setObjectName(QStringLiteral("m_btnClose"));
    setButtonSkin(m_btnClose, SkinMainWindow, QStringLiteral("mw_close.png"), QStringLiteral("mw_closeA.png"),
                  QStringLiteral("mw_closeA.png"));
    connect(m_btnClose, &QPushButton::clicked, this, &CNVRConfig::onCloseBtnClicked);

    auto tab = [this](int index, const QString &text) {
        auto *l = new QSysConfigLabel(index, text, QString(), QString(), this);
        l->setObjectName(QStringLiteral("groupTab%1").arg(index));
        return l;
    };
    m_tabGeneral = tab(0, tr("General"));
    m_tabChannel = tab(4, tr("Channel"));
    m_tabNetwork = tab(7, tr("Network"));
    m_tabSystem = tab(12, tr("System"));
    m_tabPeripherals = tab(15, tr("Peripherals"));
    for (int i = 0; i < 6; ++i) {
        m_items[i] = new QSysConfigLabel(1, QString(), QString(), QString(), this);
        m_items[i]->setObjectName(QStringLiteral("itemLabel%1").arg(i));
    }

    m_group0 = {{1, tr("General")}, {2, tr("User")}, {3, tr("Time")}};
    m_group4 = {{5, tr("Stream Config")}, {6, tr("Preview Config")}};
    m_group7 = {{8, tr("Network Config")}};
    m_group10 = {{11, tr("Record Config")}};
    m_group12 = {{13, tr("Information")}, {14, tr("Maintain")}};
    m_group15 = {{16, tr("Disk Browse")}};

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("m_pageStack"));
    m_general = new QSysCnfGeneralSetting(1, this);
    m_user = new QSysCnfUserSetting(2, this);
    m_time = new QSysCnfTimeSetting(3, this);
    m_stream = new QSysCnfStreamSetting(5, this);
    m_preview = new QSysCnfPreviewSetting(6, this);
    m_ethernet = new QSysCnfEthernetSetting(8, this);
    m_gb28181 = new QSysCnfGB28181Setting(9, this);
    m_recordPlan = new QSysCnfRecordPlan(11, this);
    m_systemInfo = new QSysCnfSystemInfo(13, this);
    m_maintain = new QSynCnfMaintainSetting(14, this);
    m_peripheral = new QSysCnfPeripheralSetting(16, this);
    for (QWidget *p : std::initializer_list<QWidget *>{m_general, m_user, m_time, m_stream, m_preview, m_ethernet,
                                                       m_gb28181, m_recordPlan, m_systemInfo, m_maintain, m_peripheral})
        m_pages->addWidget(p);   // the stack becomes their parent; each keeps the window it was made for

    auto *topRow = new QHBoxLayout;
    topRow->setSpacing(20);
    topRow->addStretch();
    topRow->addWidget(m_title);
    topRow->addStretch();
    topRow->addWidget(m_btnClose);

    auto *tabRow = new QHBoxLayout;
    tabRow->setSpacing(0);
    tabRow->addStretch();
    for (QSysConfigLabel *t : {m_tabGeneral, m_tabChannel, m_tabNetwork, m_tabSystem, m_tabPeripherals})
        tabRow->addWidget(t);
    tabRow->addStretch();

    auto *outer = new QWidget(this);
    outer->setObjectName(QStringLiteral("outerWidget"));
    outer->setStyleSheet(QStringLiteral("QWidget#outerWidget { border: 1px solid black; }"));
    auto *outerRow = new QHBoxLayout(outer);
    outerRow->setContentsMargins(20, 20, 20, 20);
    outerRow->setSpacing(0);
    auto *itemColumn = new QVBoxLayout;
    itemColumn->setContentsMargins(0, 25, 0, 0);
    itemColumn->setSpacing(0);
    for (QSysConfigLabel *l : m_items)
        itemColumn->addWidget(l);
    itemColumn->addStretch();
    outerRow->addLayout(itemColumn);
    auto *inner = new QWidget(outer);
    inner->setObjectName(QStringLiteral("innerWidget"));
    inner->setStyleSheet(QStringLiteral("QWidget#innerWidget { border-left: 1px solid black; }"));
    auto *innerLayout = new QVBoxLayout(inner);
    innerLayout->setContentsMargins(0, 0, 0, 0);
    innerLayout->addWidget(m_pages);
    outerRow->addWidget(inner, 1);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(15, 15, 15, 15);
    body->setSpacing(0);
    body->addLayout(tabRow);
    body->addWidget(outer, 1);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(5, 5, 5, 5);
    column->addLayout(topRow, 1);
    column->addLayout(body, 15);
}

CNVRConfig::~CNVRConfig()
{
    delete m_hintBox;
    m_hintBox = nullptr;
}

QSysConfigLabel *CNVRConfig::groupTab(int group) const
{
    switch (group) {
    case 0: return m_tabGeneral;
    case 4: return m_tabChannel;
    case 7: return m_tabNetwork;
    case 12: return m_tabSystem;
    case 15: return m_tabPeripherals;
    default: return nullptr;
    }
}

QList<NvrMenuEntry> *CNVRConfig::entryList(int group)
{
    switch (group) {
    case 0: return &m_group0;
    case 4: return &m_group4;
    case 7: return &m_group7;
    case 10: return &m_group10;
    case 12: return &m_group12;
    case 15: return &m_group15;
    default: return nullptr;
    }
}

QList<NvrMenuEntry> CNVRConfig::entries(int group) const
{
    const QList<NvrMenuEntry> *list = const_cast<CNVRConfig *>(this)->entryList(group);
    return list ? *list : QList<NvrMenuEntry>();
}

QWidget *CNVRConfig::page(int itemId) const
{
    switch (itemId) {
    case 1: return m_general;
    case 2: return m_user;
    case 3: return m_time;
    case 5: return m_stream;
    case 6: return m_preview;
    case 8: return m_ethernet;
    case 9: return m_gb28181;
    case 11: return m_recordPlan;
    case 13: return m_systemInfo;
    case 14: return m_maintain;
    case 16: return m_peripheral;
    default: return nullptr;
    }
}

int CNVRConfig::firstItemOfGroup(int group)
{
    switch (group) {
    case 0: return 1;
    case 4: return 5;
    case 7: return 8;
    case 10: return 11;
    case 12: return 13;
    case 15: return 16;
    default: return group;
    }
}

QSize CNVRConfig::windowSizeForScreen(const QSize &screen)
{
    if (screen.width() >= 2560)
        return QSize(1280, 840);
    return QSize(screen.width() * 3 / 5, screen.height() * 3 / 4);
}

void CNVRConfig::setScreenSizeSource(std::function<QSize()> source)
{
    screenSource() = std::move(source);
}

QSize CNVRConfig::screenSizeAtCursor()
{
    if (screenSource())
        return screenSource()();
    return QSize(screenWidthAtCursor(), screenHeightAtCursor());
}

void CNVRConfig::refreshMenu()
{
    refreshMenu(true);
}

void CNVRConfig::refreshMenu(bool reselect)
{
    const int closeSide = screenSizeAtCursor().width() >= 2560 ? 25 : 20;
    m_btnClose->setFixedSize(closeSide, closeSide);
    const bool cloud = isCloudDevice(m_device);
    for (QSysConfigLabel *t : {m_tabGeneral, m_tabNetwork}) {
        t->setLabelSize(0, 0, 120, 50);
        t->setVisible(!cloud);
    }
    for (QSysConfigLabel *t : {m_tabChannel, m_tabSystem, m_tabPeripherals})
        t->setLabelSize(0, 0, 120, 50);
    for (QSysConfigLabel *l : m_items)
        l->setLabelSize(0, 0, 120, 50);

    // A resize only lays the menu out again: re-selecting there would throw the group
    // the window was opened on (Network from the channel manager) back to the first one
    // as soon as the window is shown at its size.
    if (reselect) {
        const int group = cloud ? 4 : 0;
        if (m_currentGroup != group) {
            m_currentGroup = group;
            highlightGroup(group);
            showGroupItems(group);
            highlightItem(firstItemOfGroup(group));
            showPage(firstItemOfGroup(group));
        }
    }

    m_general->refreshPage();
    m_user->refresh();
    m_time->refresh();
    m_stream->refresh();
    m_preview->refreshPage();
    m_ethernet->refreshPage();
    m_gb28181->refreshPage();
    m_recordPlan->refreshPage();
    m_systemInfo->refresh();
    m_maintain->refreshPage();
    m_peripheral->refreshPage();
}

void CNVRConfig::selectGroup(int group)
{
    if (group == m_currentGroup)
        return;
    m_currentGroup = group;
    highlightGroup(group);
    showGroupItems(group);
    const int first = firstItemOfGroup(group);
    highlightItem(first);
    showPage(first);
}

void CNVRConfig::setDevice(DKV_DEV_INFO *device, int channel)
{
    if (device != m_device) {
        m_writes->dropAll();   // another recorder's answers settle none of these
        m_general->resetPage();   // nor do its general values reach the new one
        m_peripheral->stopPolling();
    }
    m_device = device;
    m_channel = channel;
    if (!device)
        return;
    refreshMenu();
    if (device->bGb28181Nvr) {
        bool listed = false;
        for (const NvrMenuEntry &e : qAsConst(m_group7))
            listed = listed || e.itemId == 9;
        if (!listed)
            m_group7.append({9, tr("GB28181")});
    } else {
        for (int i = m_group7.size() - 1; i >= 0; --i)
            if (m_group7[i].itemId == 9)
                m_group7.removeAt(i);
    }
    m_gb28181->setMultipleIp(device->bMultipleIp != 0);
    m_time->setDateFormats(device->bDateFormatV2 != 0);
}

void CNVRConfig::setNetworkLanMode(bool on)
{
    m_networkLanMode = on;
    m_gb28181->setNetworkLanMode(on);
}

void CNVRConfig::showPage(int itemId)
{
    RemoteCfgSender *sender = RemoteCfgSender::instance();
    DKV_DEV_INFO *d = m_device;
    auto get = [&](int code) {
        if (d)
            sender->getConfig(d, code, nullptr, -1);
    };
    auto command = [&](int code, const char *body) {
        if (d)
            sender->sendCommand(d, code, 0, body, -1);
    };
    switch (itemId) {
    case 1:
        get(CMD_NVR_GET_GENERAL);
        break;
    case 2:
        get(CMD_NVR_GET_USERS);
        m_user->setButtonsEnabled(true);
        break;
    case 3:
        get(CMD_NVR_GET_TIME);
        break;
    case 5:
        m_stream->setDevice(d, m_channel);
        break;
    case 6:
        m_preview->setDevice(d, m_channel);
        break;
    case 8:
        get(CMD_NVR_GET_ETHERNET);
        break;
    case 9:
        m_gb28181->clearPage();
        get(CMD_NVR_GET_GB28181);
        m_gb28181->setDevice(d);
        break;
    case 11:
        get(CMD_NVR_GET_RECORD_CONFIG);
        break;
    case 13:
        if (d) {
            cloudPassword.clear();
            get(CMD_NVR_GET_CLOUD_PASSWORD);
            QThread::msleep(kPauseMs);
            if (isCloudDevice(d))
                command(CMD_GET_VERSION_INFO, kCloudVersionBody);
            else
                command(CMD_GET_SYSTEM_INFO, "");
        }
        break;
    case 14:
        command(CMD_NVR_GET_MAINTAIN, "");
        m_maintain->refreshPage();
        break;
    case 16:
        if (d) {
            command(CMD_GET_DISK_STATUS, "");
            QThread::msleep(kPauseMs);
            get(CMD_GET_STORAGE_POLICY);
        }
        m_peripheral->setDevice(d);
        break;
    default:
        return;
    }
    m_pages->setCurrentWidget(page(itemId));
}

void CNVRConfig::highlightGroup(int group)
{
    for (QSysConfigLabel *t : {m_tabGeneral, m_tabChannel, m_tabNetwork, m_tabSystem, m_tabPeripherals}) {
        const bool selected = t->getIndex() == group;
        t->setTextColor(selected ? kSelected : kUnselected);
        if (selected)
            t->setEdgeLines(true, true, true, false);
        else
            t->setEdgeLines(false, false, false, true);
    }
}

void CNVRConfig::showGroupItems(int group)
{
    const QList<NvrMenuEntry> list = entries(group);
    for (int i = 0; i < 6; ++i) {
        if (i < list.size()) {
            m_items[i]->show();
            m_items[i]->setText(list[i].text);
            m_items[i]->setIndex(list[i].itemId);
        } else {
            m_items[i]->hide();
        }
    }
}

void CNVRConfig::highlightItem(int itemId)
{
    const QList<NvrMenuEntry> list = entries(m_currentGroup);
    for (int i = 0; i < list.size() && i < 6; ++i) {
        const bool selected = list[i].itemId == itemId;
        m_items[i]->setTextColor(selected ? kSelected : kUnselected);
        if (selected)
            m_items[i]->setEdgeLines(true, true, false, true);
        else
            m_items[i]->setEdgeLines(false, false, true, false);
    }
}

void CNVRConfig::onCloseBtnClicked()
{
    m_writes->dropAll();
    m_peripheral->stopPolling();
    emit sigClosed();   // the grid clears its mark that a configuration window is open
    reject();
}

void CNVRConfig::customEvent(QEvent *event)
{
    auto *e = dynamic_cast<VantoraEvent *>(event);
    if (!e)
        return;
    const int index = int(e->payload);
    if (int(event->type()) == EVT_CONFIG_MENU_GROUP) {
        selectGroup(index);
    } else if (int(event->type()) == EVT_CONFIG_MENU_ITEM && index != m_currentGroup) {
        // every entry into an item label asks again, also for the page on show
        highlightItem(index);
        showPage(index);
    }
}

void CNVRConfig::mouseMoveEvent(QMouseEvent *event)
{
    DropShadowWidget::mouseMoveEvent(event);
    // dragged onto another screen, the window takes that screen's size
    setFixedSize(windowSizeForScreen(screenSizeAtCursor()));
}

void CNVRConfig::paintEvent(QPaintEvent *event)
{
    DropShadowWidget::paintEvent(event);
    QPainter painter(this);
    painter.drawPixmap(0, 0, width(), 27, QPixmap(skinFilePath(SkinMainWindow, QStringLiteral("drop_title.png"))));
}

void CNVRConfig::resizeEvent(QResizeEvent *event)
{
    DropShadowWidget::resizeEvent(event);
    refreshMenu(false);
}

void CNVRConfig::onDeviceResponse(DKV_DEV_INFO *device, const char *xml, int command)
{
    // only the window's own recorder, by record (decision: a sender is checked first)
    if (!m_device || device != m_device)
        return;
    const int code = command & 0xFFFFFF;
    const int status = int(int8_t(uint32_t(command) >> 24));
    // a write's answer belongs to the page that waits for it, whatever else reads the code
    m_writes->deliver(code, status);
    // a refused read (status in the high byte) matches no code below
    if (!xml)
        return;
    switch (command) {
    case 2500: m_general->parseGeneralConfig(xml); break;
    case 2510: m_user->parseUsers(xml); break;
    case 2505: m_time->parseTimeConfig(xml); break;
    case 2560: m_stream->parseEncode(xml); break;
    case 2561: m_stream->parseEncodeCaps(xml); break;
    case 501:
    case 2550: m_preview->parseOsdConfig(xml); break;
    case 2005: m_ethernet->parseLanConfig(xml); break;
    case 2515:
        if (QEthernetCloudPwSet *dialog = m_ethernet->cloudPasswordDialog())
            dialog->parseCloudConfig(xml);
        break;
    case 2015:
        m_gb28181->parseGB28181Config(xml);
        m_gb28181->refreshPage();
        break;
    case 3000: m_systemInfo->parseSystemInfo(xml); break;
    case CMD_NVR_CLOUD_VERSION_INFO: m_systemInfo->parseVersionInfo(xml); break;
    case 3020: m_maintain->parseMaintainConfig(xml); break;
    case 3500: m_peripheral->parseDiskList(xml); break;
    case 3502: m_peripheral->parseStoragePolicy(xml); break;
    default: break;
    }
}

void CNVRConfig::onCloudResponse(const QString &xml, int command)
{
    if (!takenFromCloud(command))
        return;
    const int end = xml.indexOf(QLatin1String("</DevId>"));
    if (end < 0)
        return;
    const QString id = parseDevIdTag(xml.left(end + 8));
    if (id.isEmpty())
        return;
    DKV_DEV_INFO *device = nullptr;
    if (g_clientFunction && g_clientFunction->getDevInfoManager())
        g_clientFunction->getDevInfoManager()->getDevInfo(id, &device);
    // the answer must name the window's recorder itself
    if (!device || !m_device || id != QString::fromUtf8(fieldBytes(m_device->szDevKey)))
        return;
    const QByteArray rest = xml.mid(end + 8).toUtf8();
    onDeviceResponse(device, rest.constData(), command);
}
