#include "qsys_cnf_ethernet_setting.h"

#include "app_globals.h"
#include "c_nvr_config.h"
#include "dkv_dev_info.h"
#include "log_printf.h"
#include "nvr_write_tracker.h"
#include "push_button.h"
#include "qethernet_cloud_pw_set.h"
#include "qnvr_web_message_box.h"
#include "remote_cfg_body_writer.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_sender.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSignalBlocker>

#include <arpa/inet.h>

#include <cstring>

namespace {

const char *const kEthAddressPattern = "^([01]?\\d\\d?|2[0-4]\\d|25[0-5])\\.([01]?\\d\\d?|2[0-4]\\d|25[0-5])\\."
                                       "([01]?\\d\\d?|2[0-4]\\d|25[0-5])\\.([01]?\\d\\d?|2[0-4]\\d|25[0-5])$";
constexpr int kEthMtuMin = 500;
constexpr int kEthMtuMax = 1500;

bool ethLoggedIn(const DKV_DEV_INFO *device)
{
    return device && device->lLoginHandle > 0;
}

} // namespace

QSysCnfEthernetSetting::QSysCnfEthernetSetting(int itemId, QWidget *parent)
    : QWidget(parent), m_pNvrConfig(qobject_cast<CNVRConfig *>(parent)), m_nPageId(itemId)
{
    setObjectName(QStringLiteral("QSysCnfEthernetSetting"));
    setWindowTitle(QStringLiteral("QSysCnfEthernetSetting"));
    resize(526, 599);
    buildForm();
    m_pCloudPwSet = new QEthernetCloudPwSet(this);
    m_lineEditCloudID->setReadOnly(true);
    m_lineEditCloudState->setReadOnly(true);

    connect(m_btnSave, &QPushButton::clicked, this, &QSysCnfEthernetSetting::onSaveBtnClicked);
    connect(m_btnCloudPwSet, &QPushButton::clicked, this, &QSysCnfEthernetSetting::onCloudPwSetBtnClicked);
    connect(m_AutoGetIPChkBox, &QCheckBox::clicked, this, &QSysCnfEthernetSetting::ChkBoxAutoGetIP);
    connect(m_MultipleIPChkBox, &QCheckBox::clicked, this, &QSysCnfEthernetSetting::ChkBoxMultipleIP);
    connect(m_ConflictSelfAdaChkBox, &QCheckBox::clicked, this, &QSysCnfEthernetSetting::ChkBoxConflictSelfAda);
    connect(m_cbxLanMode, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &QSysCnfEthernetSetting::CmbBoxLanModeChanged);
    connect(m_lineEditIPAddress, &QLineEdit::editingFinished, this, &QSysCnfEthernetSetting::FinishIPAddrEdit);
    connect(m_lineEditSubnetMask, &QLineEdit::editingFinished, this, &QSysCnfEthernetSetting::FinishSubnetMaskEdit);
    connect(m_lineEditGateway, &QLineEdit::editingFinished, this, &QSysCnfEthernetSetting::FinishGatewayEdit);

    for (QLineEdit *e : {m_lineEditMacAddress, m_lineEditCloudID, m_lineEditCloudState})
        e->setEnabled(false);
    const QRegularExpression address{QString::fromLatin1(kEthAddressPattern)};
    for (QLineEdit *e : {m_lineEditIPAddress, m_lineEditSubnetMask, m_lineEditGateway, m_lineEditFirstDNS,
                         m_lineEditSecondDNS})
        e->setValidator(new QRegularExpressionValidator(address, e));
    m_btnCloudPwSet->hide();   // the dialog's writer is reached through the slot only
    for (QComboBox *c : {m_cbxLanMode, m_cbxDefaultRoute}) {
        c->addItem(QStringLiteral("LAN1"));
        c->addItem(QStringLiteral("LAN2"));
        c->setCurrentIndex(0);
    }
    m_cbxLanMode->hide();
    m_labelDefaultRoute->hide();
    m_cbxDefaultRoute->hide();
    clearLanPort(&m_ports[0]);
    clearLanPort(&m_ports[1]);
    m_lineEditMTUSet->setMaxLength(4);
    m_lineEditMTUSet->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]+$")), m_lineEditMTUSet));
}

void QSysCnfEthernetSetting::buildForm()
{
    auto *grid = new QGridLayout(this);
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    auto label = [this](const char *name, const QString &text) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    auto edit = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setMinimumWidth(220);
        return e;
    };
    auto box = [this](const char *name) {
        auto *b = new QCheckBox(this);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    auto combo = [this](const char *name) {
        auto *c = new QComboBox(this);
        c->setObjectName(QLatin1String(name));
        return c;
    };

    m_labelMultipleIP = label("m_labelMultipleIP", tr("Multiple IP Address Setting"));
    m_MultipleIPChkBox = box("m_MultipleIPChkBox");
    m_cbxLanMode = combo("m_cbxLanMode");
    auto *row0 = new QHBoxLayout;
    row0->addWidget(m_MultipleIPChkBox);
    row0->addWidget(m_cbxLanMode);
    row0->addStretch();
    grid->addWidget(m_labelMultipleIP, 0, 0);
    grid->addLayout(row0, 0, 1, 1, 2);

    m_labelAutoGetIP = label("m_labelAutoGetIP", tr("DHCP"));
    m_AutoGetIPChkBox = box("m_AutoGetIPChkBox");
    grid->addWidget(m_labelAutoGetIP, 1, 0);
    grid->addWidget(m_AutoGetIPChkBox, 1, 1);
    m_labelConflictSelfAda = label("m_labelConflictSelfAda", tr("ConflictSelf-adaption"));
    m_ConflictSelfAdaChkBox = box("m_ConflictSelfAdaChkBox");
    grid->addWidget(m_labelConflictSelfAda, 2, 0);
    grid->addWidget(m_ConflictSelfAdaChkBox, 2, 1);

    int row = 3;
    auto field = [&](QLabel *l, QLineEdit *e) {
        grid->addWidget(l, row, 0);
        grid->addWidget(e, row, 1);
        ++row;
    };
    m_labelIPAddress = label("m_labelIPAddress", tr("IP Address"));
    m_lineEditIPAddress = edit("m_lineEditIPAddress");
    field(m_labelIPAddress, m_lineEditIPAddress);
    m_labelSubnetMask = label("m_labelSubnetMask", tr("Subnet Mask"));
    m_lineEditSubnetMask = edit("m_lineEditSubnetMask");
    field(m_labelSubnetMask, m_lineEditSubnetMask);
    m_labelGateway = label("m_labelGateway", tr("Gateway"));
    m_lineEditGateway = edit("m_lineEditGateway");
    field(m_labelGateway, m_lineEditGateway);
    m_labelMacAddress = label("m_labelMacAddress", tr("MAC Address"));
    m_lineEditMacAddress = edit("m_lineEditMacAddress");
    field(m_labelMacAddress, m_lineEditMacAddress);
    m_labelFirstDNS = label("m_labelFirstDNS", tr("Primary DNS"));
    m_lineEditFirstDNS = edit("m_lineEditFirstDNS");
    field(m_labelFirstDNS, m_lineEditFirstDNS);
    m_labelSecondDNS = label("m_labelSecondDNS", tr("Secondary DNS"));
    m_lineEditSecondDNS = edit("m_lineEditSecondDNS");
    field(m_labelSecondDNS, m_lineEditSecondDNS);

    m_labelMTUSet = label("m_labelMTUSet", tr("MTU setting"));
    m_lineEditMTUSet = edit("m_lineEditMTUSet");
    m_labelMTUInfo = new QLabel(tr("(600~1500)"), this);
    m_labelMTUInfo->setObjectName(QStringLiteral("m_labelMTUInfo"));
    m_labelMTUInfo->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(m_labelMTUSet, 9, 0);
    grid->addWidget(m_lineEditMTUSet, 9, 1);
    grid->addWidget(m_labelMTUInfo, 9, 2);

    m_labelCloudID = label("m_labelCloudID", tr("Device Cloud ID"));
    m_lineEditCloudID = edit("m_lineEditCloudID");
    m_btnCloudPwSet = new QPushButton(tr("Cloud password settings"), this);
    m_btnCloudPwSet->setObjectName(QStringLiteral("m_btnCloudPwSet"));
    grid->addWidget(m_labelCloudID, 10, 0);
    grid->addWidget(m_lineEditCloudID, 10, 1);
    grid->addWidget(m_btnCloudPwSet, 10, 2);
    m_labelCloudState = label("m_labelCloudState", tr("Cloud State"));
    m_lineEditCloudState = edit("m_lineEditCloudState");
    grid->addWidget(m_labelCloudState, 11, 0);
    grid->addWidget(m_lineEditCloudState, 11, 1);
    m_labelDefaultRoute = label("m_labelDefaultRoute", tr("Default Route"));
    m_cbxDefaultRoute = combo("m_cbxDefaultRoute");
    grid->addWidget(m_labelDefaultRoute, 12, 0);
    grid->addWidget(m_cbxDefaultRoute, 12, 1);

    m_lblTextInfo = new QLabel(this);
    m_lblTextInfo->setObjectName(QStringLiteral("m_lblTextInfo"));
    m_lblTextInfo->setStyleSheet(QStringLiteral("color:red;"));
    grid->addWidget(m_lblTextInfo, 13, 0, 1, 3);
    auto *line = new QFrame(this);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    grid->addWidget(line, 14, 0, 1, 3);
    auto *save = new PushButton(this);
    save->setButtonText(tr("Apply"));
    save->setImagePath(appRootDir + QStringLiteral("/Skin/Default/MainWinodw/") + QStringLiteral("mw_button"));
    save->setFixedSize(100, 32);
    m_btnSave = save;
    m_btnSave->setObjectName(QStringLiteral("m_btnSave"));
    grid->addWidget(m_btnSave, 15, 1);
    grid->setRowStretch(16, 1);
    grid->setColumnStretch(3, 1);

    setTabOrder(m_lineEditIPAddress, m_lineEditSubnetMask);
    setTabOrder(m_lineEditSubnetMask, m_lineEditGateway);
    setTabOrder(m_lineEditGateway, m_lineEditMacAddress);
    setTabOrder(m_lineEditMacAddress, m_lineEditFirstDNS);
    setTabOrder(m_lineEditFirstDNS, m_lineEditSecondDNS);
    setTabOrder(m_lineEditSecondDNS, m_lineEditMTUSet);
    setTabOrder(m_lineEditMTUSet, m_lineEditCloudID);
    setTabOrder(m_lineEditCloudID, m_btnCloudPwSet);
    setTabOrder(m_btnCloudPwSet, m_lineEditCloudState);
    setTabOrder(m_lineEditCloudState, m_cbxDefaultRoute);
    setTabOrder(m_cbxDefaultRoute, m_btnSave);
    setTabOrder(m_btnSave, m_MultipleIPChkBox);
    setTabOrder(m_MultipleIPChkBox, m_cbxLanMode);
    setTabOrder(m_cbxLanMode, m_AutoGetIPChkBox);
    setTabOrder(m_AutoGetIPChkBox, m_ConflictSelfAdaChkBox);
}

void QSysCnfEthernetSetting::refreshPage()
{
}

void QSysCnfEthernetSetting::showMessage(const QString &text)
{
    m_lblTextInfo->setText(text);
}

LanPortRecord &QSysCnfEthernetSetting::shownPort()
{
    return m_ports[m_cbxLanMode->currentIndex() == 1 ? 1 : 0];
}

void QSysCnfEthernetSetting::setAddressEditsEnabled(bool enabled)
{
    for (QWidget *w : std::initializer_list<QWidget *>{m_lineEditIPAddress, m_lineEditSubnetMask, m_lineEditGateway,
                                                      m_lineEditFirstDNS, m_lineEditSecondDNS, m_ConflictSelfAdaChkBox})
        w->setEnabled(enabled);
}

bool QSysCnfEthernetSetting::checkIpText(const QString &text)
{
    static const QRegularExpression address{QString::fromLatin1(kEthAddressPattern)};
    if (address.match(text).hasMatch())
        return true;
    showMessage(tr("Input is not legal"));
    return false;
}

void QSysCnfEthernetSetting::parseLanConfig(const char *xml)
{
    showMessage(QString());
    if (!m_pNvrConfig || !m_pNvrConfig->device() || !xml)
        return;
    LanAnswer a;
    if (!readLanAnswer(xml, &a))
        return;   // not well-formed or none of the three elements: nothing changes
    m_lastAnswer = QByteArray(xml);
    if (a.hasLan) {
        m_ports[0] = a.lan1;
        if (m_cbxLanMode->currentIndex() == 1) {
            // the form shows the first port again: the selector, its label and the DHCP box
            // follow, so an edit lands in the port on show, not in the hidden second one
            const QSignalBlocker quiet(m_cbxLanMode);
            m_cbxLanMode->setCurrentIndex(0);
            m_AutoGetIPChkBox->setEnabled(true);
            m_labelConflictSelfAda->setText(tr("ConflictSelf-adaption") + QStringLiteral("-LAN1"));
        }
        const bool dhcp = a.lan1.dhcp == 1;
        m_AutoGetIPChkBox->setChecked(dhcp);
        setAddressEditsEnabled(!dhcp);
        m_ConflictSelfAdaChkBox->setChecked(a.lan1.conflictSelfAdapt == 1);
        m_lineEditIPAddress->setText(QString::fromUtf8(m_ports[0].ipAddress));
        m_lineEditSubnetMask->setText(QString::fromUtf8(m_ports[0].netmask));
        m_lineEditGateway->setText(QString::fromUtf8(m_ports[0].gateway));
        m_lineEditMacAddress->setText(QString::fromUtf8(m_ports[0].macAddress));
        m_lineEditFirstDNS->setText(a.dns1);
        m_lineEditSecondDNS->setText(a.dns2);
        m_lineEditMTUSet->setText(a.mtuText);
        if (a.login == QLatin1String("1"))
            m_lineEditCloudState->setText(tr("Online"));
        else if (a.login == QLatin1String("0"))
            m_lineEditCloudState->setText(tr("Offline"));
        m_lineEditCloudID->setText(a.cloudId);
    }
    if (a.hasMode) {
        const bool on = a.mode != 0;
        m_MultipleIPChkBox->setChecked(on);
        m_pNvrConfig->setNetworkLanMode(on);
        m_cbxLanMode->setVisible(on);
        m_labelDefaultRoute->setVisible(on);
        m_cbxDefaultRoute->setVisible(on);
        // an index the selector does not have leaves it without a selection
        m_cbxDefaultRoute->setCurrentIndex(a.defaultGateway >= 0 && a.defaultGateway < m_cbxDefaultRoute->count()
                                               ? a.defaultGateway
                                               : -1);
    }
    if (a.hasLan2)
        m_ports[1] = a.lan2;
}

void QSysCnfEthernetSetting::showPort(int index)
{
    const LanPortRecord &p = m_ports[index];
    m_lineEditIPAddress->setText(QString::fromUtf8(p.ipAddress));
    m_lineEditSubnetMask->setText(QString::fromUtf8(p.netmask));
    m_lineEditGateway->setText(QString::fromUtf8(p.gateway));
    m_lineEditMacAddress->setText(QString::fromUtf8(p.macAddress));
    if (p.dhcp == 1)
        m_AutoGetIPChkBox->setChecked(true);
    else if (p.dhcp == 0)
        m_AutoGetIPChkBox->setChecked(false);
    m_ConflictSelfAdaChkBox->setChecked(p.conflictSelfAdapt == 1);
}

void QSysCnfEthernetSetting::CmbBoxLanModeChanged()
{
    if (!m_MultipleIPChkBox->isChecked())
        return;
    const int index = m_cbxLanMode->currentIndex() == 1 ? 1 : 0;
    showPort(index);
    if (index == 1) {
        m_AutoGetIPChkBox->setEnabled(false);   // the second port's DHCP is the recorder's
    } else {
        m_lineEditMTUSet->setText(QString::number(m_ports[0].mtu));
        m_AutoGetIPChkBox->setEnabled(true);
    }
    m_labelConflictSelfAda->setText(tr("ConflictSelf-adaption") + (index == 1 ? QStringLiteral("-LAN2")
                                                                               : QStringLiteral("-LAN1")));
    const bool dhcp = m_AutoGetIPChkBox->isChecked();
    setAddressEditsEnabled(!dhcp);
    m_ports[index].dhcp = dhcp ? 1 : 0;
}

void QSysCnfEthernetSetting::ChkBoxAutoGetIP()
{
    const bool dhcp = m_AutoGetIPChkBox->isChecked();
    setAddressEditsEnabled(!dhcp);
    shownPort().dhcp = dhcp ? 1 : 0;
}

void QSysCnfEthernetSetting::ChkBoxConflictSelfAda()
{
    shownPort().conflictSelfAdapt = m_ConflictSelfAdaChkBox->isChecked() ? 1 : 0;
}

void QSysCnfEthernetSetting::ChkBoxMultipleIP()
{
    // the port selector keeps its index: the form keeps showing the port last selected
    const bool on = m_MultipleIPChkBox->isChecked();
    m_cbxLanMode->setVisible(on);
    m_labelDefaultRoute->setVisible(on);
    m_cbxDefaultRoute->setVisible(on);
}

void QSysCnfEthernetSetting::FinishIPAddrEdit()
{
    if (!m_lineEditIPAddress->text().isEmpty())
        copyLanText(shownPort().ipAddress, sizeof(LanPortRecord::ipAddress), m_lineEditIPAddress->text().toUtf8());
}

void QSysCnfEthernetSetting::FinishSubnetMaskEdit()
{
    if (!m_lineEditSubnetMask->text().isEmpty())
        copyLanText(shownPort().netmask, sizeof(LanPortRecord::netmask), m_lineEditSubnetMask->text().toUtf8());
}

void QSysCnfEthernetSetting::FinishGatewayEdit()
{
    if (!m_lineEditGateway->text().isEmpty())
        copyLanText(shownPort().gateway, sizeof(LanPortRecord::gateway), m_lineEditGateway->text().toUtf8());
}

bool QSysCnfEthernetSetting::testPort(const LanPortRecord &port, const QString &inconsistent, const QString &invalid)
{
    // inet_addr: an empty or broken text is all bits set, as the recorder's own tools read it
    const uint32_t ip = inet_addr(port.ipAddress);
    const uint32_t mask = inet_addr(port.netmask);
    const uint32_t gateway = inet_addr(port.gateway);
    if ((ip & mask) != (gateway & mask)) {
        showMessage(inconsistent);
        return false;
    }
    const uint32_t host = ip & ~mask;
    if (host == 0 || host == ~mask) {
        showMessage(invalid);
        return false;
    }
    return true;
}

QByteArray QSysCnfEthernetSetting::lanBody(int mode) const
{
    const LanPortRecord &lan1 = m_ports[0];
    const LanPortRecord &lan2 = m_ports[1];
    const int login = m_lineEditCloudState->text() == tr("Online") ? 1 : 0;
    // every text is escaped: the MAC and cloud id come from the recorder, the DNS fields are typed
    RemoteCfgBodyWriter w(RemoteCfgBodyWriter::Break::CRLF);
    w.line("<LANConfig")
        .attr("DHCP", lan1.dhcp)
        .attr("IPAddress", QString::fromUtf8(lan1.ipAddress))
        .attr("Netmask", QString::fromUtf8(lan1.netmask))
        .attr("Gateway", QString::fromUtf8(lan1.gateway))
        .attr("MacAddress", QString::fromUtf8(lan1.macAddress))
        .attr("DNS1", m_lineEditFirstDNS->text())
        .attr("DNS2", m_lineEditSecondDNS->text())
        .attr("Login", login)
        .attr("CloundID", m_lineEditCloudID->text())
        .attr("MTU", lan1.mtu)
        .attr("ConflictSelfAda", lan1.conflictSelfAdapt)
        .line("/>")
        .line("<NetworkLanMode")
        .attr("Mode", mode)
        .attr("DefaultGateWayIndex", m_cbxDefaultRoute->currentIndex())
        .line("/>")
        .line("<LAN1Config")
        .attr("DHCP", lan2.dhcp)
        .attr("IPAddress", QString::fromUtf8(lan2.ipAddress))
        .attr("Netmask", QString::fromUtf8(lan2.netmask))
        .attr("Gateway", QString::fromUtf8(lan2.gateway))
        .attr("MacAddress", QString::fromUtf8(lan2.macAddress))
        .attr("ConflictSelfAda", lan2.conflictSelfAdapt)
        .line("/>");
    return w.body();
}

void QSysCnfEthernetSetting::onSaveBtnClicked()
{
    DKV_DEV_INFO *device = m_pNvrConfig ? m_pNvrConfig->device() : nullptr;
    if (!ethLoggedIn(device)) {
        if (m_pNvrConfig) {
            QNvrWebMessageBox *box = m_pNvrConfig->hintBox();
            box->setTitle(tr("Hint"));
            box->setText(tr("Please Login Device First!"));
            box->show();
        }
        return;
    }
    const int mtu = m_lineEditMTUSet->text().toInt();   // empty reads 0
    if (mtu < kEthMtuMin || mtu > kEthMtuMax) {
        showMessage(tr("The setting value is out of scope"));
        return;
    }
    const QString ip = m_lineEditIPAddress->text();
    const QString mask = m_lineEditSubnetMask->text();
    const QString gateway = m_lineEditGateway->text();
    if (ip.isEmpty()) {
        showMessage(tr("The IP address can not be empty"));
        return;
    }
    if (mask.isEmpty()) {
        showMessage(tr("The Subnet mask can not be empty"));
        return;
    }
    if (gateway.isEmpty()) {
        showMessage(tr("The Gateway can not be empty"));
        return;
    }
    if (ip == gateway) {
        showMessage(tr("The IP address is the same as the gateway"));
        return;
    }
    if (!checkIpText(ip) || !checkIpText(mask) || !checkIpText(gateway))
        return;
    if (!m_AutoGetIPChkBox->isChecked()) {
        if (m_lineEditFirstDNS->text().isEmpty()) {
            showMessage(tr("The Primary DNS can not be empty"));
            return;
        }
        if (!checkIpText(m_lineEditFirstDNS->text()))
            return;
        if (m_lineEditSecondDNS->text().isEmpty()) {
            showMessage(tr("The Secondary DNS can not be empty"));
            return;
        }
        if (!checkIpText(m_lineEditSecondDNS->text()))
            return;
    }
    if (!testPort(m_ports[0], tr("LAN1  IP and Subnet mask is inconsistent,now use old settings!"),
                  tr("LAN1 IP address is invalid")))
        return;
    int mode = 0;
    if (m_MultipleIPChkBox->isChecked()) {
        if (!testPort(m_ports[1], tr("LAN2 IP and Subnet mask is inconsistent,now use old settings!"),
                      tr("LAN2 IP address is invalid")))
            return;
        mode = 1;
    }
    if (std::strcmp(m_ports[0].ipAddress, m_ports[1].ipAddress) == 0) {
        showMessage(tr("The LAN1 IP address is the same as LAN2 IP address"));
        return;
    }

    m_ports[0].mtu = mtu;
    const QByteArray body = lanBody(mode);
    logPrintf(0, "SetLanConfig xmlbody=%s", body.constData());
    const int rc = RemoteCfgSender::instance()->setConfig(device, CMD_NVR_SET_ETHERNET, body.constData(), -1);
    // the recorder's acknowledgement decides the text and whether the window learns the mode
    CNVRConfig *window = m_pNvrConfig;
    QPointer<QSysCnfEthernetSetting> self(this);
    window->writeTracker()->track(CMD_NVR_SET_ETHERNET, rc, [self, window, mode](bool ok) {
        QNvrWebMessageBox *box = window->hintBox();
        box->setTitle(tr("Hint"));
        box->setText(ok ? tr("Config Success") : tr("Config Fail"));
        box->show();
        if (ok && self) {
            window->setNetworkLanMode(mode == 1);
            self->showMessage(QString());
        }
    });
}

void QSysCnfEthernetSetting::onCloudPwSetBtnClicked()
{
    DKV_DEV_INFO *device = m_pNvrConfig ? m_pNvrConfig->device() : nullptr;
    if (!ethLoggedIn(device)) {
        if (m_pNvrConfig) {
            QNvrWebMessageBox *box = m_pNvrConfig->hintBox();
            box->setTitle(tr("Hint"));
            box->setText(tr("Please Login Device First!"));
            box->show();
        }
        return;
    }
    RemoteCfgSender::instance()->getConfig(device, CMD_NVR_GET_CLOUD_PASSWORD, nullptr, -1);
    m_pCloudPwSet->setTipText(
        tr("The length is 8-16 characters,\nMust contain numbers, letters (can not use special symbols)"));
    const QRect desktop = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->virtualGeometry()
                                                           : QRect(0, 0, 1920, 1080);
    m_pCloudPwSet->move((desktop.width() - m_pCloudPwSet->width()) / 2,
                        (desktop.height() - m_pCloudPwSet->height()) / 2);
    m_pCloudPwSet->show();
}
