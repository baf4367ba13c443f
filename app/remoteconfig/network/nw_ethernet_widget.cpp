#include "nw_ethernet_widget.h"

#include "app_globals.h"
#include "push_button.h"
#include "remote_cfg_body_writer.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_sender.h"
#include "remote_cfg_store.h"
#include "remote_cfg_xml.h"
#include "t_dev_capability_info.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <arpa/inet.h>

#include <climits>
#include <string>

namespace {

const char *const kIpv4Pattern = "^([01]?\\d\\d?|2[0-4]\\d|25[0-5])\\.([01]?\\d\\d?|2[0-4]\\d|25[0-5])\\."
                                 "([01]?\\d\\d?|2[0-4]\\d|25[0-5])\\.([01]?\\d\\d?|2[0-4]\\d|25[0-5])$";
constexpr int kEditWidth = 200;
constexpr int kMtuMin = 576;
constexpr int kMtuMax = 1500;

bool isHexDigit(QChar c)
{
    const ushort u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

// One "%u" of sscanf: blanks, a sign, digits; false when no digit was read. A negative
// number or one beyond 32 bits ends far outside 0-255, as the unsigned conversion does.
bool readUnsigned(const QByteArray &s, int *pos, qint64 *value)
{
    int i = *pos;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    const int digits = i;
    qint64 v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        v = std::min<qint64>(v * 10 + (s[i] - '0'), qint64(UINT_MAX));
        ++i;
    }
    if (i == digits)
        return false;
    *value = (negative && v != 0) ? qint64(UINT_MAX) : v;
    *pos = i;
    return true;
}

// the edit's text as typed, or the device's own bytes when it still shows the stored value
void editAttr(RemoteCfgBodyWriter &w, const char *name, const QLineEdit *edit, const std::string &stored)
{
    if (edit->text() == QString::fromStdString(stored))
        w.storedAttr(name, stored);
    else
        w.attr(name, edit->text());
}

} // namespace

NW_Ethernet_Widget::NW_Ethernet_Widget(DKV_DEV_INFO *dev, QWidget *parent) : RemoteCfgNetworkPage(dev, parent)
{
}

void NW_Ethernet_Widget::requestConfig(DKV_DEV_INFO *dev)
{
    RemoteCfg_Widget::requestConfig(dev);
    RemoteCfgSender::instance()->getConfig(device, CMD_GET_LAN_CONFIG, nullptr, channel);
}

bool NW_Ethernet_Widget::hasAllNet() const
{
    return capability() && capability()->ALL_NET_CONNECT;
}

bool NW_Ethernet_Widget::hasMtu() const
{
    return capability() && capability()->NETWORK_MTU_ADD;
}

void NW_Ethernet_Widget::initUI()
{
    auto *group = new QGroupBox(tr("Ethernet Setup"), this);
    group->setStyleSheet(QStringLiteral("QGroupBox::title{color:green;}"));
    m_grid = new QGridLayout(group);
    m_grid->setContentsMargins(20, 0, 100, 0);

    const QRegularExpression ipv4(QString::fromLatin1(kIpv4Pattern));
    auto addressEdit = [&](int maxLength) {
        auto *e = new QLineEdit(group);
        e->setEchoMode(QLineEdit::Normal);
        if (maxLength > 0)
            e->setMaxLength(maxLength);
        e->setFixedWidth(kEditWidth);
        e->setValidator(new QRegularExpressionValidator(ipv4, e));
        return e;
    };
    auto onOffBox = [&] {
        auto *b = new QComboBox(group);
        b->addItems({QWidget::tr("Disable"), QWidget::tr("Enable")});
        b->setFixedWidth(kEditWidth);
        return b;
    };
    int row = 0;
    auto addRow = [&](const QString &label, QWidget *control) {
        m_grid->addWidget(new QLabel(label, group), row, 0);
        m_grid->addWidget(control, row, 1);
        m_grid->addWidget(new QLabel(group), row, 2);
        ++row;
    };

    m_mac = new QLineEdit(group);
    m_mac->setEchoMode(QLineEdit::Normal);
    m_mac->setMaxLength(31);
    m_mac->setFixedWidth(kEditWidth);
    addRow(tr("MAC Address"), m_mac);
    if (hasAllNet()) {
        m_allNet = onOffBox();
        connect(m_allNet, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                &NW_Ethernet_Widget::onClickedComboBoxAllNet);
        addRow(tr("ALL NET Connect"), m_allNet);
    }
    m_dhcp = onOffBox();
    connect(m_dhcp, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &NW_Ethernet_Widget::onClickedComboBoxStartDHCP);
    addRow(tr("DHCP Function"), m_dhcp);
    m_ip = addressEdit(31);
    addRow(tr("IP Address"), m_ip);
    m_gateway = addressEdit(0);
    addRow(tr("Gateway"), m_gateway);
    m_mask = addressEdit(0);
    addRow(tr("Net Mask"), m_mask);
    m_dns1 = addressEdit(0);
    addRow(tr("DNS1"), m_dns1);
    m_dns2 = addressEdit(0);
    addRow(tr("DNS2"), m_dns2);
    if (hasMtu()) {
        m_mtu = new QLineEdit(group);
        m_mtu->setFixedWidth(kEditWidth);
        m_mtu->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[1-9][0-9]+$")), m_mtu));
        addRow(tr("MTU"), m_mtu);
    }

    m_saveBtn = new PushButton(this);
    m_saveBtn->setButtonText(tr("Save"));
    m_saveBtn->setImagePath(appRootDir + QStringLiteral("/Skin/Default/MainWinodw/") + QStringLiteral("mw_button"));
    m_saveBtn->setFixedSize(75, 23);
    connect(m_saveBtn, &QPushButton::clicked, this, &NW_Ethernet_Widget::onSaveBtnClicked);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_saveBtn);
    buttons->addStretch();

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(5, 5, 5, 5);
    page->addWidget(group);
    page->addLayout(buttons);
    page->addWidget(new QWidget(this));
    page->addSpacing(20);
    page->addStretch();
    adjustButtonSize(m_saveBtn);
}

void NW_Ethernet_Widget::fillFromStore()
{
    const TLanConfigSection &lan = RemoteCfgStore::instance()->LANConfig;
    const bool dhcpOff = lan.DHCP == "0";
    m_dhcp->setCurrentIndex(dhcpOff ? 0 : 1);
    setAddressEditsEnabled(dhcpOff);   // also when the index did not change
    if (m_allNet)
        m_allNet->setCurrentIndex(lan.AllNetConnectEnable == "0" ? 0 : 1);
    m_mac->setText(QString::fromStdString(lan.MacAddress));
    m_ip->setText(QString::fromStdString(lan.IPAddress));
    m_mask->setText(QString::fromStdString(lan.Netmask));
    m_gateway->setText(QString::fromStdString(lan.Gateway));
    m_dns1->setText(QString::fromStdString(lan.DNS1));
    m_dns2->setText(QString::fromStdString(lan.DNS2));
    if (m_mtu)
        m_mtu->setText(QString::fromStdString(lan.MTU));
}

void NW_Ethernet_Widget::setAddressEditsEnabled(bool on)
{
    for (QLineEdit *e : {m_ip, m_mask, m_gateway, m_dns1, m_dns2})
        if (e)
            e->setEnabled(on);
}

void NW_Ethernet_Widget::onClickedComboBoxStartDHCP(int index)
{
    if (!m_dhcp)
        return;
    const bool off = index == 0;
    m_dhcp->setCurrentIndex(off ? 0 : 1);
    setAddressEditsEnabled(off);
}

void NW_Ethernet_Widget::onClickedComboBoxAllNet(int index)
{
    if (!hasAllNet() || !m_allNet)
        return;
    m_allNet->setCurrentIndex(index == 0 ? 0 : 1);
}

bool NW_Ethernet_Widget::checkMac(const QString &text)
{
    if (text.size() != 17)
        return false;
    for (int i = 0; i < text.size(); ++i) {
        const bool colon = i % 3 == 2;
        if (colon ? text.at(i) != QLatin1Char(':') : !isHexDigit(text.at(i)))
            return false;
    }
    return true;
}

bool NW_Ethernet_Widget::checkIpAddress(const QString &text, bool allowZeroLast)
{
    if (text.isNull() || text.size() > 15 || text.size() < 7)
        return false;
    const QByteArray s = text.toUtf8();
    qint64 n[4] = {0, 0, 0, 0};
    int pos = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (pos >= s.size() || s[pos] != '.')
                break;
            ++pos;
        }
        if (!readUnsigned(s, &pos, &n[i]))
            break;
    }
    const auto byte = [](qint64 v) { return v >= 0 && v <= 255; };
    return n[0] >= 1 && n[0] <= 255 && byte(n[1]) && byte(n[2]) && byte(n[3]) && (allowZeroLast || n[3] != 0);
}

bool NW_Ethernet_Widget::isSubnetMismatch(const QString &ip, const QString &gateway, const QString &mask)
{
    const in_addr_t a = inet_addr(ip.toLatin1().constData());
    const in_addr_t g = inet_addr(gateway.toLatin1().constData());
    const in_addr_t m = inet_addr(mask.toLatin1().constData());
    return (a & m) != (g & m);
}

QString NW_Ethernet_Widget::checkFailure() const
{
    if (!isBuilt())
        return QString();
    // disabled edits are checked too: they go out as they are
    if (!checkMac(m_mac->text()))
        return tr("Illegal mac address");
    if (!checkIpAddress(m_ip->text(), false))
        return tr("Illegal IP address");
    if (!checkIpAddress(m_mask->text(), true))
        return tr("Illegal subnet mask");
    if (!checkIpAddress(m_gateway->text(), false))
        return tr("Illegal gateway address");
    if (isSubnetMismatch(m_ip->text(), m_gateway->text(), m_mask->text()))
        return tr("IP, Gateway and Subnet mask is inconsistent");
    if (!checkIpAddress(m_dns1->text(), false))
        return tr("Illegal dns1");
    if (!checkIpAddress(m_dns2->text(), false))
        return tr("Illegal dns2");
    if (m_mtu) {
        const int mtu = RemoteCfgXml::atoiSaturating(m_mtu->text());
        if (mtu < kMtuMin || mtu > kMtuMax)
            return tr("MTU can only be between 576 and 1500");
    }
    return QString();
}

QByteArray NW_Ethernet_Widget::lanBody() const
{
    if (!isBuilt())
        return {};
    const TLanConfigSection &lan = RemoteCfgStore::instance()->LANConfig;
    RemoteCfgBodyWriter w(RemoteCfgBodyWriter::Break::LF);
    w.line("<LANConfig");
    editAttr(w, "MacAddress", m_mac, lan.MacAddress);
    // the combo boxes are the working values: "1" for any item but "Disable"
    w.attr("DHCP", m_dhcp->currentIndex() != 0 ? 1 : 0);
    if (m_allNet)
        w.attr("AllNetConnectEnable", m_allNet->currentIndex() != 0 ? 1 : 0);
    if (m_mtu)
        editAttr(w, "MTU", m_mtu, lan.MTU);   // as typed, not normalised
    editAttr(w, "IPAddress", m_ip, lan.IPAddress);
    editAttr(w, "Netmask", m_mask, lan.Netmask);
    editAttr(w, "Gateway", m_gateway, lan.Gateway);
    editAttr(w, "DNS1", m_dns1, lan.DNS1);
    editAttr(w, "DNS2", m_dns2, lan.DNS2);
    w.line("/>");
    return w.body();
}

void NW_Ethernet_Widget::onSaveBtnClicked()
{
    if (!hasCapability() || !isBuilt())
        return;
    const QString failure = checkFailure();
    if (!failure.isEmpty()) {
        showCheckFailure(failure);
        return;
    }
    sendWrite(CMD_SET_LAN_CONFIG, lanBody());   // settled by the device's answer
}

void NW_Ethernet_Widget::resizeEvent(QResizeEvent *event)
{
    RemoteCfgNetworkPage::resizeEvent(event);
    if (m_saveBtn)
        adjustButtonSize(m_saveBtn);
}
