#include "modify_net_info_dlg.h"

#include "device_manage_widget.h"
#include "ip_change_rules.h"
#include "skin_utils.h"

#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <cstring>

namespace {
const char *kNetInfoIPv4Pattern = "^([01]?\\d\\d?|2[0-4]\\d|25[0-5])\\.([01]?\\d\\d?|2[0-4]\\d|25[0-5])\\."
                           "([01]?\\d\\d?|2[0-4]\\d|25[0-5])\\.([01]?\\d\\d?|2[0-4]\\d|25[0-5])$";
}

ModifyNetInfoDlg::ModifyNetInfoDlg(QWidget *parent) : DropShadowWidget(parent)
{
    setObjectName(QStringLiteral("ModifyNetInfoDlg"));
    setWindowTitle(QStringLiteral("ModifyNetInfoDlg"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setOffset(0, 0);
    shadow->setColor(Qt::black);
    shadow->setBlurRadius(5);
    setGraphicsEffect(shadow);
    setFixedSize(447, 344);

    m_lblTextTitle = new QLabel(tr("Modify IPAddress"), this);
    m_lblTextTitle->setObjectName(QStringLiteral("m_lblTextTitle"));
    m_lblTextTitle->setAlignment(Qt::AlignCenter);
    m_lblTextTitle->setMinimumHeight(27);
    m_btnClose = new QPushButton(this);
    m_btnClose->setObjectName(QStringLiteral("m_btnClose"));
    m_btnClose->setFixedSize(21, 21);
    setButtonSkin(m_btnClose, SkinMainWindow, QStringLiteral("mw_close.png"), QStringLiteral("mw_closeA.png"),
                  QStringLiteral("mw_closeA.png"));
    auto *title = new QHBoxLayout;
    title->addWidget(m_lblTextTitle, 1);
    title->addWidget(m_btnClose);

    auto *grid = new QGridLayout;
    auto edit = [&](int row, const char *name, const QString &label, QLineEdit **out) {
        auto *l = new QLabel(label, this);
        *out = new QLineEdit(this);
        (*out)->setObjectName(QString::fromLatin1(name));
        // every field is a dotted address: DNS servers included
        (*out)->setValidator(new QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(kNetInfoIPv4Pattern)), *out));
        grid->addWidget(l, row, 0);
        grid->addWidget(*out, row, 1);
    };
    edit(0, "m_IPAddrlineEdit", tr("IPAddress"), &m_IPAddrlineEdit);
    edit(1, "m_NetmasklineEdit", tr("Subnet Mask"), &m_NetmasklineEdit);
    edit(2, "m_GatewaylineEdit", tr("Gateway"), &m_GatewaylineEdit);
    edit(3, "m_DNS1lineEdit", tr("DNS1"), &m_DNS1lineEdit);
    edit(4, "m_DNS2lineEdit", tr("DNS2"), &m_DNS2lineEdit);

    m_lblTextInfo = new QLabel(this);
    m_lblTextInfo->setObjectName(QStringLiteral("m_lblTextInfo"));
    m_OKBtn = new QPushButton(tr("OK"), this);
    m_OKBtn->setObjectName(QStringLiteral("m_OKBtn"));
    m_CancelBtn = new QPushButton(tr("Cancel"), this);
    m_CancelBtn->setObjectName(QStringLiteral("m_CancelBtn"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_OKBtn);
    buttons->addWidget(m_CancelBtn);
    buttons->addStretch();

    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(10, 5, 10, 15);
    v->addLayout(title);
    v->addSpacing(10);
    v->addLayout(grid);
    v->addWidget(m_lblTextInfo);
    v->addLayout(buttons);

    setTabOrder(m_IPAddrlineEdit, m_NetmasklineEdit);
    setTabOrder(m_NetmasklineEdit, m_GatewaylineEdit);
    setTabOrder(m_GatewaylineEdit, m_DNS1lineEdit);
    setTabOrder(m_DNS1lineEdit, m_DNS2lineEdit);
    setTabOrder(m_DNS2lineEdit, m_OKBtn);
    setTabOrder(m_OKBtn, m_CancelBtn);
    setTabOrder(m_CancelBtn, m_btnClose);

    connect(m_btnClose, &QPushButton::clicked, this, &ModifyNetInfoDlg::onbtnCloseclicked);
    connect(m_OKBtn, &QPushButton::clicked, this, &ModifyNetInfoDlg::onbtnOkClicked);
    connect(m_CancelBtn, &QPushButton::clicked, this, &ModifyNetInfoDlg::onbtnCancleClicked);
}

void ModifyNetInfoDlg::setSearchInfo(__NetSDK_IPC_ENTRYV2 *entry, int index)
{
    m_entry = entry;
    m_index = index;
    if (!entry)
        return;
    auto text = [](const char *f) { return QString::fromUtf8(f, int(qstrnlen(f, 64))); };
    m_lblTextTitle->setText(tr("Modify IP-") + text(entry->szIp));
    m_IPAddrlineEdit->setText(text(entry->szIp));
    m_NetmasklineEdit->setText(text(entry->szMask));
    m_GatewaylineEdit->setText(text(entry->szGateway));
    m_DNS1lineEdit->setText(text(entry->szDns1));
    m_DNS2lineEdit->setText(text(entry->szDns2));
}

void ModifyNetInfoDlg::onbtnCloseclicked()
{
    m_lblTextInfo->clear();
    reject();
    close();
}

void ModifyNetInfoDlg::onbtnCancleClicked()
{
    m_lblTextInfo->clear();
    reject();
}

QString ModifyNetInfoDlg::check() const
{
    const QString ip = m_IPAddrlineEdit->text(), mask = m_NetmasklineEdit->text(),
                  gw = m_GatewaylineEdit->text(), dns1 = m_DNS1lineEdit->text(), dns2 = m_DNS2lineEdit->text();
    if (ip.isEmpty())
        return tr("The IP address can not be empty");
    if (mask.isEmpty())
        return tr("The Subnet mask can not be empty");
    if (gw.isEmpty())
        return tr("The Gateway can not be empty");
    if (dns1.isEmpty())
        return tr("The DNS1 can not be empty");
    if (dns2.isEmpty())
        return tr("The DNS2 can not be empty");
    if (ip == gw)
        return tr("The IP address is the same as the gateway");
    if (auto *page = qobject_cast<DeviceManageWidget *>(parentWidget())) {
        const QByteArray a = ip.toUtf8();
        if (page->isIpInSearchTable(a.constData()) || page->isIpInAddedTable(a.constData()))
            return tr("The input IP address has been assigned to the device");
    }
    // a text the validator let through half-typed (or set from outside) is matched again
    for (const QString &t : {ip, mask, gw, dns1, dns2})
        if (!ipchange::isIPv4Text(t))
            return tr("Input is not legal");
    if (!ipchange::sameSubnet(ip, gw, mask))
        return tr("IP and Subnet mask is inconsistent,now use old settings!");
    if (!ipchange::hostPartValid(ip, mask))
        return tr("IP address is invalid");
    return QString();
}

void ModifyNetInfoDlg::onbtnOkClicked()
{
    const QString error = check();
    if (!error.isEmpty()) {
        m_lblTextInfo->setText(error);
        return;
    }
    if (!m_entry)
        return;
    __NetSDK_IPC_ENTRYV2 item;
    std::memcpy(&item, m_entry, sizeof item);
    ipchange::setStaticAddress(item, m_IPAddrlineEdit->text(), m_NetmasklineEdit->text(), m_GatewaylineEdit->text());
    ipchange::storeText(item.szDns1, m_DNS1lineEdit->text());
    ipchange::storeText(item.szDns2, m_DNS2lineEdit->text());
    if (DVK_Loc_ModifyNetParam(m_index, &item, item.trailing) != 0) {
        // the device keeps its settings, so the entry keeps them too
        m_lblTextInfo->setText(tr("The device refused the new network settings"));
        return;
    }
    std::memcpy(m_entry, &item, sizeof item);
    close();
    accept();
}

void ModifyNetInfoDlg::paintEvent(QPaintEvent *event)
{
    DropShadowWidget::paintEvent(event);
    QPainter p(this);
    if (!p.isActive())
        return;
    p.fillRect(rect().adjusted(5, 5, -5, -5), QColor(235, 235, 235));
    p.end();
    drawTitleStrip(QStringLiteral("drop_title.png"), 5);
}
