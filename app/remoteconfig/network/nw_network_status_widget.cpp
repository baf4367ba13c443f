#include "nw_network_status_widget.h"

#include "app_globals.h"
#include "app_link_code.h"
#include "dev_capability_manager.h"
#include "local_config.h"
#include "push_button.h"
#include "remote_cfg_body_writer.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_page_ids.h"
#include "remote_cfg_sender.h"
#include "remote_cfg_store.h"
#include "remote_config_setting.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QStackedWidget>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

#include <qrencode.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

const char *const kStatusGroupStyle = "QGroupBox::title{color:green;}";

QString shown(const std::string &stored)
{
    return QString::fromStdString(stored);
}

// "1", " 1" or "+1" read as an integer, as atoi does; anything else is not
bool readsAsOne(const std::string &s)
{
    return std::atoi(s.c_str()) == 1;
}

} // namespace

NW_NetWorkStatus_Widget::NW_NetWorkStatus_Widget(DKV_DEV_INFO *dev, QWidget *parent)
    : RemoteCfgNetworkPage(dev, parent), m_dialog(qobject_cast<RemoteConfigSetting *>(parent))
{
}

void NW_NetWorkStatus_Widget::requestConfig(DKV_DEV_INFO *dev)
{
    RemoteCfg_Widget::requestConfig(dev);
    RemoteCfgSender::instance()->sendCommand(device, CMD_GET_NETWORK_STATUS, 0, "", channel);
}

void NW_NetWorkStatus_Widget::onShowUI(int type)
{
    m_devMType = type;
}

QString NW_NetWorkStatus_Widget::cloudHostSuffix()
{
    return LocalConfig::instance()->iniValue(QStringLiteral("DEFAULT_CONFIG/CloudHostSuffix")).toString();
}

QString NW_NetWorkStatus_Widget::shownCloudId(const QString &id, const QString &suffix)
{
    if (suffix.isEmpty())
        return id;
    const int at = id.indexOf(suffix, 0, Qt::CaseSensitive);
    return at > 0 ? id.left(at) : id;
}

int NW_NetWorkStatus_Widget::encodeAppLinkParam(const char *id, const char *user, const char *password, char *out)
{
    return makeAppLinkCode(id, user, password, out);
}

QByteArray NW_NetWorkStatus_Widget::appLink(const QByteArray &password, const QByteArray &id)
{
    LocalConfig *config = LocalConfig::instance();
    const QByteArray host = config->iniValue(QStringLiteral("DEFAULT_CONFIG/AppLinkHost")).toString().toUtf8();
    const QByteArray package = config->iniValue(QStringLiteral("DEFAULT_CONFIG/AppPackageId")).toString().toUtf8();
    if (host.isEmpty())
        return {};
    char param[AppLinkCode::kMaxCodeChars];
    const int n = encodeAppLinkParam(id.constData(), "admin", password.constData(), param);
    if (n < 0)
        return {};
    return "https://" + host + "/client/goappurl.php?pkgname=" + package + "&g_f=991653&q.php?s="
           + QByteArray(param, n);
}

void NW_NetWorkStatus_Widget::initUI()
{
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(5, 5, 5, 5);
    // the groups and the code grow and shrink with each answer; a minimum of the page's own
    // keeps that from resizing the dialog's other pages (a drawn mask would move off its place)
    setMinimumSize(1, 1);
    const QString style = QString::fromLatin1(kStatusGroupStyle);
    auto valueGrid = [](QGroupBox *group, const QStringList &captions, QLabel **values) {
        auto *grid = new QGridLayout(group);
        grid->setVerticalSpacing(10);
        for (int i = 0; i < captions.size(); ++i) {
            grid->addWidget(new QLabel(captions[i], group), i, 0);
            values[i] = new QLabel(group);
            values[i]->setTextInteractionFlags(Qt::TextSelectableByMouse);
            grid->addWidget(values[i], i, 1);
        }
        return grid;
    };

    m_wiredGroup = new QGroupBox(tr("Wired Net"), this);
    m_wiredGroup->setStyleSheet(style);
    QGridLayout *wired = valueGrid(m_wiredGroup,
                                   {tr("MAC Address"), tr("IP Type"), tr("IP Address"), tr("Gateway"), tr("Net Mask"),
                                    tr("DNS1"), tr("DNS2"), tr("MTU")},
                                   m_wired);
    m_qr = new QLabel(m_wiredGroup);
    m_qr->setFixedSize(kQrSize, kQrSize);
    wired->addWidget(m_qr, 0, 2, 7, 2, Qt::AlignCenter);
    page->addWidget(m_wiredGroup);

    m_wirelessGroup = new QGroupBox(tr("Wireless Net"), this);
    m_wirelessGroup->setStyleSheet(style);
    valueGrid(m_wirelessGroup,
              {tr("MAC Address"), tr("IP Address"), tr("Gateway"), tr("Net Mask"), tr("ESSID"), tr("Connection Mode"),
               tr("Bit Rate"), tr("Frequency"), tr("Access Point"), tr("Encryption Type"), tr("Connection Quality"),
               tr("Signal Intensity"), tr("Signal Noise")},
              m_wireless);
    m_wirelessGroup->hide();
    page->addWidget(m_wirelessGroup);
    page->addSpacing(20);

    auto *cloud = new QGroupBox(tr("Cloud Login Status"), this);
    cloud->setStyleSheet(style);
    auto *grid = new QGridLayout(cloud);
    auto button = [&](const QString &text) {
        auto *b = new PushButton(cloud);
        b->setButtonText(text);
        b->setImagePath(appRootDir + QStringLiteral("/Skin/Default/MainWinodw/") + QStringLiteral("mw_button"));
        b->setFixedSize(75, 23);
        return b;
    };
    m_status = new QLabel(QStringLiteral("0"), cloud);
    m_openCloud = button(tr("Enable"));
    m_openCloud->hide();
    m_cloudId = new QLabel(cloud);
    m_cloudId->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_copy = button(tr("Copy"));
    grid->addWidget(new QLabel(tr("Login Status"), cloud), 0, 0);
    grid->addWidget(m_status, 0, 1);
    grid->addWidget(m_openCloud, 0, 2);
    grid->addWidget(new QLabel(cloud), 0, 3);
    grid->addWidget(new QLabel(tr("Device Cloud ID"), cloud), 1, 0);
    grid->addWidget(m_cloudId, 1, 1);
    grid->addWidget(m_copy, 1, 2);
    grid->addWidget(new QLabel(cloud), 1, 3);
    connect(m_openCloud, &QPushButton::clicked, this, &NW_NetWorkStatus_Widget::onOpenCloudClicked);
    connect(m_copy, &QPushButton::clicked, this, &NW_NetWorkStatus_Widget::onCopyBtnClicked);
    page->addWidget(cloud);

    page->addWidget(new QWidget(this));
    page->addSpacing(20);
    page->addStretch();
    adjustButtonSize(m_openCloud);
    adjustButtonSize(m_copy);
}

void NW_NetWorkStatus_Widget::updateQrCode()
{
    DevCapabilityManager *caps = DevCapabilityManager::instance();
    if (!device || !caps->hasCapability(device))
        return;
    const TDevCapabilityInfo record = caps->getCapability(device);
    if (record.no_qr_code)
        return;
    const RemoteCfgStore *store = RemoteCfgStore::instance();
    const std::string &id = store->CLOUD.ID;
    const std::string &password = store->P2PConfig.Passwd;
    const bool wanted = !id.empty() && (!record.CLOUD_PASSWORD || !password.empty());
    if (!wanted || m_devMType == kNoQrModelType) {
        m_qr->hide();
        return;
    }
    m_qr->show();
    // the device's own bytes: the phone app compares them with what the device holds
    const QByteArray link = appLink(RemoteCfgBodyWriter::deviceBytes(password), RemoteCfgBodyWriter::deviceBytes(id));
    showQRCode(QString::fromUtf8(link));
}

void NW_NetWorkStatus_Widget::showQRCode(const QString &text)
{
    if (!m_qr)
        return;
    const QByteArray bytes = text.toUtf8();
    const std::unique_ptr<QRcode, void (*)(QRcode *)> code(
        bytes.isEmpty() ? nullptr : QRcode_encodeString(bytes.constData(), 2, QR_ECLEVEL_Q, QR_MODE_8, 1),
        QRcode_free);
    const int w = m_qr->width(), h = m_qr->height();
    if (!code) {
        // nothing to encode, or too long for any version: an empty area, no stale code
        m_qr->setPixmap(QPixmap());
        m_qrText.clear();
        m_qr->show();
        return;
    }
    const int n = std::max(1, code->width);
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        const qreal mw = qreal(w) / n, mh = qreal(h) / n;
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
                if (code->data[r * code->width + c] & 1)
                    p.drawRect(QRectF(c * mw, r * mh, mw, mh));
    }
    m_qr->setPixmap(QPixmap::fromImage(image));
    m_qrText = bytes;
    m_qr->show();
}

void NW_NetWorkStatus_Widget::fillFromStore()
{
    const RemoteCfgStore *store = RemoteCfgStore::instance();
    const TLanConfigSection &lan = store->LANConfig;
    const TCloudStatusSection &cloud = store->CLOUD;

    updateQrCode();

    // the status answer's IPType sits in the DHCP field
    const QString ipType = lan.DHCP == "STATIC" ? tr("Static IP") : shown(lan.DHCP);
    const QString wired[kWiredRows] = {shown(lan.MacAddress), ipType,         shown(lan.IPAddress), shown(lan.Gateway),
                                       shown(lan.Netmask),    shown(lan.DNS1), shown(lan.DNS2),      shown(lan.MTU)};
    for (int i = 0; i < kWiredRows; ++i)
        m_wired[i]->setText(wired[i]);

    const bool online = readsAsOne(cloud.LoginStatus);
    m_status->setText(online ? tr("Online") : tr("Offline"));
    m_cloudId->setText(shownCloudId(shown(cloud.ID), cloudHostSuffix()));
    m_copy->setVisible(!cloud.ID.empty());

    if ((cloud.present || online) && m_dialog && m_dialog->registeredPage(PAGE_CLOUD_HOST))
        m_openCloud->setVisible(std::atoi(store->P2PConfig.Enable.c_str()) == 0);

    const TWirelessNetworkSection &wl = store->WIRELESS_NETWORK;
    if (wl.present) {
        m_wirelessGroup->show();
        const QString values[kWirelessRows] = {
            shown(wl.MacAddress), shown(wl.IPAddress),  shown(wl.Gateway),           shown(wl.Netmask),
            shown(wl.ESSID),      shown(wl.OperationMode), shown(wl.Bitrate),       shown(wl.Frequency),
            shown(wl.AccessPoint), shown(wl.EncrptType), shown(wl.LinkQuality),
            shown(wl.SignalLevel) + QStringLiteral(" dB"), shown(wl.Noise) + QStringLiteral(" dB")};
        for (int i = 0; i < kWirelessRows; ++i)
            m_wireless[i]->setText(values[i]);
    }
}

void NW_NetWorkStatus_Widget::onCopyBtnClicked()
{
    const QString id = shown(RemoteCfgStore::instance()->CLOUD.ID);
    if (id.isEmpty())
        return;
    QApplication::clipboard()->setText(shownCloudId(id, cloudHostSuffix()));
    showMessage(QString(), tr("Cloud ID has been copied to clipboard."));
}

void NW_NetWorkStatus_Widget::onOpenCloudClicked()
{
    if (!m_dialog)
        return;
    RemoteCfg_Widget *cloudPage = m_dialog->registeredPage(PAGE_CLOUD_HOST);
    QStandardItemModel *model = m_dialog->treeModel();
    if (!cloudPage || !model || !m_dialog->pageStack() || !m_dialog->treeView())
        return;
    const int position = m_dialog->pageStack()->indexOf(cloudPage);
    QStandardItem *group = model->item(0);
    if (!group || !group->hasChildren() || position < 0 || position >= group->rowCount())
        return;
    QStandardItem *item = group->child(position);
    // the tree lists pages by id, the stack by creation: take the row that holds the page
    const auto holds = [&](QStandardItem *it) {
        const auto *entry = reinterpret_cast<const TPageEntry *>(
            quintptr(it->data(RemoteConfigSetting::kPageEntryRole).toULongLong()));
        return entry && entry->page == cloudPage;
    };
    if (!item || !holds(item)) {
        item = nullptr;
        for (int r = 0; r < group->rowCount() && !item; ++r)
            if (group->child(r) && holds(group->child(r)))
                item = group->child(r);
        if (!item)
            return;
    }
    const QModelIndex index = item->index();
    m_dialog->treeView()->setCurrentIndex(index);
    emit m_dialog->treeView()->clicked(index);
    m_dialog->setOpenCloud(true);
}

void NW_NetWorkStatus_Widget::resizeEvent(QResizeEvent *event)
{
    RemoteCfgNetworkPage::resizeEvent(event);
    if (m_openCloud)
        adjustButtonSize(m_openCloud);
    if (m_copy)
        adjustButtonSize(m_copy);
}
