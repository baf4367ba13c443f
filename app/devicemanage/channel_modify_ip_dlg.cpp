#include "channel_modify_ip_dlg.h"

#include "device_kind.h"
#include "dkv_dev_info.h"
#include "ip_change_rules.h"
#include "main_channel_manage_widget.h"
#include "remote_cfg_sender.h"
#include "skin_utils.h"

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

const char *kIPv4Pattern = "^([01]?\\d\\d?|2[0-4]\\d|25[0-5])\\.([01]?\\d\\d?|2[0-4]\\d|25[0-5])\\."
                           "([01]?\\d\\d?|2[0-4]\\d|25[0-5])\\.([01]?\\d\\d?|2[0-4]\\d|25[0-5])$";
const char *kLoginPattern = "^[^\\x{04BB}-\\x{FFFD}]*$";

// The recorder's network block holds the search entry's bytes from its network part on:
// the mask 100 bytes and the gateway 164 bytes in, 64 bytes each.
constexpr int kMaskOffset = 100;
constexpr int kGatewayOffset = 164;
constexpr int kNetTextWidth = 64;

QString netText(const DKV_DEV_INFO *d, int offset)
{
    if (!d)
        return QString();
    const char *p = reinterpret_cast<const char *>(d->netBlock) + offset;
    return QString::fromLatin1(p, int(qstrnlen(p, kNetTextWidth)));
}

// Frame, title row, close button and the two buttons shared by both dialogs.
struct Frame {
    QLabel *title, *tip;
    QPushButton *close, *ok, *cancel;
    QGridLayout *grid;
};

Frame buildFrame(QDialog *dlg, const QString &title, const QString &okText, const QString &cancelText,
                 QWidget *titleExtra = nullptr)
{
    Frame f{};
    dlg->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    f.title = new QLabel(title, dlg);
    f.title->setObjectName(QStringLiteral("m_lblTextTitle"));
    f.title->setMinimumHeight(27);
    f.close = new QPushButton(dlg);
    f.close->setObjectName(QStringLiteral("m_btnClose"));
    f.close->setFixedSize(21, 21);
    setButtonSkin(f.close, SkinMainWindow, QStringLiteral("mw_close.png"), QStringLiteral("mw_closeA.png"),
                  QStringLiteral("mw_closeA.png"));
    auto *titleRow = new QHBoxLayout;
    titleRow->addStretch();
    titleRow->addWidget(f.title);
    if (titleExtra)
        titleRow->addWidget(titleExtra);
    titleRow->addStretch();
    titleRow->addWidget(f.close);
    f.grid = new QGridLayout;
    f.tip = new QLabel(dlg);
    f.tip->setObjectName(QStringLiteral("m_lblTextInfo"));
    f.tip->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
    f.ok = new QPushButton(okText, dlg);
    f.ok->setObjectName(QStringLiteral("m_OKBtn"));
    f.cancel = new QPushButton(cancelText, dlg);
    f.cancel->setObjectName(QStringLiteral("m_CancelBtn"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(f.ok);
    buttons->addWidget(f.cancel);
    buttons->addStretch();
    auto *v = new QVBoxLayout(dlg);
    v->setContentsMargins(10, 5, 10, 15);
    v->addLayout(titleRow);
    v->addSpacing(10);
    v->addLayout(f.grid);
    v->addWidget(f.tip);
    v->addLayout(buttons);
    return f;
}

QLineEdit *addEdit(QDialog *dlg, QGridLayout *grid, int row, const char *labelName, const QString &label,
                   const char *editName, const char *pattern)
{
    auto *l = new QLabel(label, dlg);
    l->setObjectName(QString::fromLatin1(labelName));
    auto *e = new QLineEdit(dlg);
    e->setObjectName(QString::fromLatin1(editName));
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(pattern)), e));
    grid->addWidget(l, row, 0);
    grid->addWidget(e, row, 1);
    return e;
}

void paintFrame(QDialog *dlg)
{
    QPainter p(dlg);
    if (p.isActive())
        p.fillRect(dlg->rect(), QColor(235, 235, 235));
}

} // namespace

QString recorderAddress(const DKV_DEV_INFO *recorder)
{
    return recorder ? QString::fromLatin1(recorder->szDevKey, int(qstrnlen(recorder->szDevKey, sizeof recorder->szDevKey)))
                    : QString();
}
QString recorderNetmask(const DKV_DEV_INFO *recorder) { return netText(recorder, kMaskOffset); }
QString recorderGateway(const DKV_DEV_INFO *recorder) { return netText(recorder, kGatewayOffset); }

// ---- one camera

ChannelModifyIPDlg::ChannelModifyIPDlg(MainChannelManageWidget *window) : DropShadowWidget(window), m_window(window)
{
    setObjectName(QStringLiteral("ChannelModifyIPDlg"));
    setWindowTitle(QStringLiteral("ChannelModifyIPDlg"));
    const Frame f = buildFrame(this, tr("Modify IPAddress"), tr("OK"), tr("Cancel"));
    m_lblTextTitle = f.title;
    m_lblTextInfo = f.tip;
    m_btnClose = f.close;
    m_OKBtn = f.ok;
    m_CancelBtn = f.cancel;
    m_IPAddrlineEdit = addEdit(this, f.grid, 0, "m_lblIPAddr", tr("IPAddress"), "m_IPAddrlineEdit", kIPv4Pattern);
    m_NetmasklineEdit = addEdit(this, f.grid, 1, "m_lblNetmask", tr("Subnet Mask"), "m_NetmasklineEdit", kIPv4Pattern);
    m_GatewaylineEdit = addEdit(this, f.grid, 2, "m_lblGateway", tr("Gateway"), "m_GatewaylineEdit", kIPv4Pattern);
    m_UserNamelineEdit = addEdit(this, f.grid, 3, "m_lblUserName", tr("User Name"), "m_UserNamelineEdit", kLoginPattern);
    m_PassWdlineEdit = addEdit(this, f.grid, 4, "m_lblPassWd", tr("Password"), "m_PassWdlineEdit", kLoginPattern);
    m_UserNamelineEdit->setMaxLength(31);
    m_PassWdlineEdit->setMaxLength(31);
    m_PassWdlineEdit->setEchoMode(QLineEdit::Password);
    m_UserNamelineEdit->setEnabled(false);
    m_PassWdlineEdit->setEnabled(false);
    setFixedSize(420, 330);
    connect(m_btnClose, &QPushButton::clicked, this, &ChannelModifyIPDlg::onbtnCloseclicked);
    connect(m_OKBtn, &QPushButton::clicked, this, &ChannelModifyIPDlg::onbtnOkClicked);
    connect(m_CancelBtn, &QPushButton::clicked, this, &ChannelModifyIPDlg::onbtnCancleClicked);
}

void ChannelModifyIPDlg::setSearchInfo(const TIPCSearchInfo *entry, DKV_DEV_INFO *recorder)
{
    if (!entry || !recorder)
        return;
    m_device = recorder;
    std::memcpy(&m_entry, entry, sizeof m_entry);
    m_currentAddress = QString::fromLatin1(nvrchannel::fieldText(m_entry.address));
    QString title = tr("Modify IP-") + m_currentAddress;
    m_IPAddrlineEdit->setText(m_currentAddress);
    m_NetmasklineEdit->setText(QString::fromUtf8(nvrchannel::fieldText(m_entry.netmask)));
    m_GatewaylineEdit->setText(QString::fromUtf8(nvrchannel::fieldText(m_entry.gateway)));
    m_UserNamelineEdit->setText(QString::fromUtf8(nvrchannel::fieldText(m_entry.userName)));
    m_PassWdlineEdit->setText(QString::fromUtf8(nvrchannel::fieldText(m_entry.password)));
    const bool zel = m_entry.protocol == NVR_PROTO_ZEL, onvif = m_entry.protocol == NVR_PROTO_ONVIF;
    for (QLineEdit *e : {m_IPAddrlineEdit, m_NetmasklineEdit, m_GatewaylineEdit})
        e->setEnabled(zel || onvif);
    m_UserNamelineEdit->setEnabled(onvif);
    m_PassWdlineEdit->setEnabled(onvif);
    if (onvif) {
        m_NetmasklineEdit->setText(recorderNetmask(recorder));
        m_GatewaylineEdit->setText(recorderGateway(recorder));
    } else if (!zel) {
        title += tr("(Not support)");
    }
    m_lblTextTitle->setText(title);
    m_lblTextInfo->clear();
}

QString ChannelModifyIPDlg::check(QByteArray *body) const
{
    const QString ip = m_IPAddrlineEdit->text(), mask = m_NetmasklineEdit->text(), gw = m_GatewaylineEdit->text(),
                  user = m_UserNamelineEdit->text(), password = m_PassWdlineEdit->text();
    if (ip.isEmpty())
        return tr("The IP address can not be empty");
    if (mask.isEmpty())
        return tr("The Subnet mask can not be empty");
    if (gw.isEmpty())
        return tr("The Gateway can not be empty");
    if (ip == gw)
        return tr("The IP address is the same as the gateway");
    if (user.isEmpty())
        return tr("The username cannot be empty");
    if (password.isEmpty())
        return tr("The password cannot be empty");
    for (const QString &t : {ip, mask, gw})
        if (!ipchange::isIPv4Text(t))
            return tr("Input is not legal");
    if (ip == m_currentAddress)
        return tr("Modify the IP failure, please re-enter IP!");
    if (!ipchange::sameSubnet(ip, gw, mask))
        return tr("IP and Subnet mask is inconsistent,now use old settings!");
    if (!ipchange::hostPartValid(ip, mask))
        return tr("IP address is invalid");
    if (m_entry.protocol != NVR_PROTO_ZEL && m_entry.protocol != NVR_PROTO_ONVIF)
        return tr("Not support modify ip");
    QString normalised;
    if (m_window && m_window->isAddressTaken(ip, &normalised) != 0)
        return tr("The IP address is occupied");
    *body = nvrchannel::modifyIPRequest(m_entry, ip, user, password, mask, gw);
    return QString();
}

void ChannelModifyIPDlg::onbtnOkClicked()
{
    QByteArray body;
    const QString error = check(&body);
    if (!error.isEmpty()) {
        m_lblTextInfo->setText(error);
        return;
    }
    const int rc = m_device ? RemoteCfgSender::instance()->setConfig(m_device, CMD_NVR_MODIFY_CHANNEL_IP,
                                                                      body.constData(), -1)
                            : -1;
    if (rc == 0) {
        nvrchannel::copyField(m_entry.address, m_IPAddrlineEdit->text().toLatin1());
        nvrchannel::copyField(m_entry.netmask, m_NetmasklineEdit->text().toLatin1());
        nvrchannel::copyField(m_entry.gateway, m_GatewaylineEdit->text().toLatin1());
        close();
    }
    m_lblTextInfo->clear();
}

void ChannelModifyIPDlg::onbtnCancleClicked()
{
    m_lblTextInfo->clear();
    reject();
}

void ChannelModifyIPDlg::onbtnCloseclicked()
{
    m_lblTextInfo->clear();
    reject();
    close();
}

void ChannelModifyIPDlg::paintEvent(QPaintEvent *event)
{
    DropShadowWidget::paintEvent(event);
    paintFrame(this);
    drawTitleStrip(QStringLiteral("drop_title.png"), 0);
}

// ---- the checked cameras

ChannelModifyAllIPDlg::ChannelModifyAllIPDlg(MainChannelManageWidget *window)
    : DropShadowWidget(window), m_window(window)
{
    setObjectName(QStringLiteral("ChannelModifyAllIPDlg"));
    setWindowTitle(QStringLiteral("ChannelModifyAllIPDlg"));
    // "(Only supports ZEL protocol)" beside the title, the middle part bold and red
    auto *note = new QWidget(this);
    auto *noteRow = new QHBoxLayout(note);
    noteRow->setContentsMargins(0, 0, 0, 0);
    noteRow->setSpacing(0);
    auto *open = new QLabel(QStringLiteral("("), note);
    open->setObjectName(QStringLiteral("label_2"));
    auto *only = new QLabel(tr("Only supports ZEL protocol"), note);
    only->setObjectName(QStringLiteral("label"));
    QFont bold = only->font();
    bold.setWeight(75);
    only->setFont(bold);
    only->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
    auto *closeParen = new QLabel(QStringLiteral(")"), note);
    closeParen->setObjectName(QStringLiteral("label_3"));
    noteRow->addWidget(open);
    noteRow->addWidget(only);
    noteRow->addWidget(closeParen);
    const Frame f = buildFrame(this, tr("Batch Modify IP"), tr("OK"), tr("Quit"), note);
    m_lblTextTitle = f.title;
    m_lblTextInfo = f.tip;
    m_btnClose = f.close;
    m_OKBtn = f.ok;
    m_CancelBtn = f.cancel;
    m_StartIPAddrlineEdit =
        addEdit(this, f.grid, 0, "m_lblStartIPAddr", tr("IPAddress"), "m_StartIPAddrlineEdit", kIPv4Pattern);
    m_NetmasklineEdit = addEdit(this, f.grid, 1, "m_lblNetmask", tr("Subnet Mask"), "m_NetmasklineEdit", kIPv4Pattern);
    m_GatewaylineEdit = addEdit(this, f.grid, 2, "m_lblGateway", tr("Gateway"), "m_GatewaylineEdit", kIPv4Pattern);
    setFixedSize(440, 260);
    connect(m_btnClose, &QPushButton::clicked, this, &ChannelModifyAllIPDlg::onbtnCloseclicked);
    connect(m_OKBtn, &QPushButton::clicked, this, &ChannelModifyAllIPDlg::onbtnOkClicked);
    connect(m_CancelBtn, &QPushButton::clicked, this, &ChannelModifyAllIPDlg::onbtnCancleClicked);
}

void ChannelModifyAllIPDlg::setDevice(DKV_DEV_INFO *recorder)
{
    if (!recorder)
        return;
    m_device = recorder;
    const QString address = recorderAddress(recorder);
    const int dot = address.lastIndexOf(QLatin1Char('.'));
    m_StartIPAddrlineEdit->setText(dot < 0 ? QString() : address.left(dot + 1) + QStringLiteral("11"));
    m_NetmasklineEdit->setText(recorderNetmask(recorder));
    m_GatewaylineEdit->setText(recorderGateway(recorder));
    m_lblTextInfo->clear();
}

QString ChannelModifyAllIPDlg::check() const
{
    const QString ip = m_StartIPAddrlineEdit->text(), mask = m_NetmasklineEdit->text(), gw = m_GatewaylineEdit->text();
    if (ip.isEmpty())
        return tr("The IP address can not be null");
    if (mask.isEmpty())
        return tr("The Subnet mask can not be null");
    if (gw.isEmpty())
        return tr("The Gateway can not be null");
    if (ip == gw)
        return tr("The IP address is the same as the gateway");
    if (!ipchange::sameSubnet(ip, gw, mask))
        return tr("IP and Subnet mask is inconsistent,now use old settings!");
    if (!ipchange::hostPartValid(ip, mask))
        return tr("IP address is invalid");
    for (const QString &t : {ip, mask, gw})
        if (!ipchange::isIPv4Text(t))
            return tr("Input is not legal");
    QString normalised;
    if (m_window && m_window->isAddressTaken(ip, &normalised) != 0)
        return tr("The IP address is occupied");
    return QString();
}

void ChannelModifyAllIPDlg::onbtnOkClicked()
{
    const QString error = check();
    if (!error.isEmpty()) {
        m_lblTextInfo->setText(error);
        return;
    }
    if (m_window)
        m_window->batchModifyIP(m_StartIPAddrlineEdit->text(), m_NetmasklineEdit->text(), m_GatewaylineEdit->text());
    m_lblTextInfo->clear();
    close();
}

void ChannelModifyAllIPDlg::onbtnCancleClicked()
{
    m_lblTextInfo->clear();
    reject();
    close();
}

void ChannelModifyAllIPDlg::onbtnCloseclicked()
{
    m_lblTextInfo->clear();
    reject();
    close();
}

void ChannelModifyAllIPDlg::paintEvent(QPaintEvent *event)
{
    DropShadowWidget::paintEvent(event);
    paintFrame(this);
    drawTitleStrip(QStringLiteral("drop_title.png"), 0);
}
