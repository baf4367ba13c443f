#include "channel_login_dlgs.h"

#include "dkv_dev_info.h"
#include "ip_change_rules.h"
#include "local_config.h"
#include "main_channel_manage_widget.h"
#include "skin_utils.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <cstring>

using namespace nvrchannel;

namespace {

const char *kIPv4Pattern = "^([01]?\\d\\d?|2[0-4]\\d|25[0-5])\\.([01]?\\d\\d?|2[0-4]\\d|25[0-5])\\."
                           "([01]?\\d\\d?|2[0-4]\\d|25[0-5])\\.([01]?\\d\\d?|2[0-4]\\d|25[0-5])$";
const char *kLoginPattern = "^[^\\x{04BB}-\\x{FFFD}]*$";

QValidator *ipv4Validator(QObject *parent)
{
    return new QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(kIPv4Pattern)), parent);
}

int number(const QString &text)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok ? n : 0;
}

} // namespace

ChannelLoginForm::ChannelLoginForm(MainChannelManageWidget *window, const QString &title, bool withAddress)
    : DropShadowWidget(window), m_window(window)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    m_lblTextTitle = new QLabel(title, this);
    m_lblTextTitle->setObjectName(QStringLiteral("m_lblTextTitle"));
    m_lblTextTitle->setAlignment(Qt::AlignCenter);
    m_lblTextTitle->setMinimumHeight(27);
    m_btnClose = new QPushButton(this);
    m_btnClose->setObjectName(QStringLiteral("m_btnClose"));
    m_btnClose->setFixedSize(21, 21);
    setButtonSkin(m_btnClose, SkinMainWindow, QStringLiteral("mw_close.png"), QStringLiteral("mw_closeA.png"),
                  QStringLiteral("mw_closeA.png"));
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(m_lblTextTitle, 1);
    titleRow->addWidget(m_btnClose);

    auto *grid = new QGridLayout;
    int row = 0;
    auto add = [&](const char *labelName, const QString &label, const char *editName, QLabel **l, QLineEdit **e) {
        *l = new QLabel(label, this);
        (*l)->setObjectName(QString::fromLatin1(labelName));
        *e = new QLineEdit(this);
        (*e)->setObjectName(QString::fromLatin1(editName));
        grid->addWidget(*l, row, 0);
        grid->addWidget(*e, row, 1);
        ++row;
    };
    QLabel *user = nullptr, *password = nullptr;
    if (withAddress)
        add("m_lblIPAddr", tr("IPAddress"), "m_IPAddrlineEdit", &m_lblIPAddr, &m_IPAddrlineEdit);
    add("m_lblUserName", tr("User Name"), "m_UserNamelineEdit", &user, &m_UserNamelineEdit);
    add("m_lblPassWd", tr("Password"), "m_PassWdlineEdit", &password, &m_PassWdlineEdit);
    auto *protocolLabel = new QLabel(tr("Protocol"), this);
    protocolLabel->setObjectName(QStringLiteral("m_lblProtocol"));
    m_ProtocolCmbBox = new QComboBox(this);
    m_ProtocolCmbBox->setObjectName(QStringLiteral("m_ProtocolCmbBox"));
    grid->addWidget(protocolLabel, row, 0);
    grid->addWidget(m_ProtocolCmbBox, row, 1);
    ++row;
    add("m_lblPort", tr("Port"), "m_PortlineEdit", &m_lblPort, &m_PortlineEdit);
    add("m_lblMainStreamPath", tr("main stream path"), "m_mainStreamPathEdit", &m_lblMainStreamPath,
        &m_mainStreamPathEdit);
    add("m_lblSubStreamPort", tr("sub stream port"), "m_subStreamPortEdit", &m_lblSubStreamPort, &m_subStreamPortEdit);
    add("m_lblSubStreamPath", tr("sub stream path"), "m_subStreamPathEdit", &m_lblSubStreamPath,
        &m_subStreamPathEdit);
    for (QLineEdit *e : {m_UserNamelineEdit, m_PassWdlineEdit}) {
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(kLoginPattern)), e));
        e->setMaxLength(31);
    }
    m_PassWdlineEdit->setEchoMode(QLineEdit::Password);
    m_PortlineEdit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{1,5}")),
                                                                 m_PortlineEdit));

    m_lblTextInfo = new QLabel(this);
    m_lblTextInfo->setObjectName(QStringLiteral("m_lblTextInfo"));
    setWidgetFont(m_lblTextInfo, Qt::red, 12);
    QFont bold = m_lblTextInfo->font();
    bold.setBold(true);
    m_lblTextInfo->setFont(bold);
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
    v->addLayout(titleRow);
    v->addSpacing(8);
    v->addLayout(grid);
    v->addWidget(m_lblTextInfo);
    v->addLayout(buttons);
    setMinimumWidth(400);
}

bool ChannelLoginForm::rtspRowsShown() const { return !m_mainStreamPathEdit->isHidden(); }

void ChannelLoginForm::paintEvent(QPaintEvent *event)
{
    DropShadowWidget::paintEvent(event);
    QPainter p(this);
    if (p.isActive())
        p.fillRect(rect(), QColor(235, 235, 235));
    p.end();
    drawTitleStrip(QStringLiteral("drop_title.png"), 0);
}

void ChannelLoginForm::offerRtsp(bool supported)
{
    const int at = m_ProtocolCmbBox->findData(NVR_PROTO_RTSP);
    if (supported && at < 0)
        m_ProtocolCmbBox->addItem(QStringLiteral("RTSP"), NVR_PROTO_RTSP);
    else if (!supported && at >= 0)
        m_ProtocolCmbBox->removeItem(at);
}

int ChannelLoginForm::currentProtocol() const
{
    const QVariant data = m_ProtocolCmbBox->currentData();
    return data.isValid() ? data.toInt() : -1;
}

bool ChannelLoginForm::applyProtocol()
{
    const int p = currentProtocol();
    if (p != NVR_PROTO_ZEL && p != NVR_PROTO_ONVIF && p != NVR_PROTO_RTSP)
        return false;
    m_PortlineEdit->setText(p == NVR_PROTO_ZEL ? QStringLiteral("8091")
                                               : p == NVR_PROTO_ONVIF ? QStringLiteral("80") : QStringLiteral("554"));
    const bool rtsp = p == NVR_PROTO_RTSP;
    m_lblPort->setText(rtsp ? tr("main stream port") : tr("Port"));
    for (QWidget *w : {static_cast<QWidget *>(m_lblMainStreamPath), static_cast<QWidget *>(m_mainStreamPathEdit),
                       static_cast<QWidget *>(m_lblSubStreamPort), static_cast<QWidget *>(m_subStreamPortEdit),
                       static_cast<QWidget *>(m_lblSubStreamPath), static_cast<QWidget *>(m_subStreamPathEdit)})
        w->setVisible(rtsp);
    if (rtsp) {
        m_subStreamPortEdit->setText(QStringLiteral("554"));
        m_mainStreamPathEdit->setText(QStringLiteral("mpeg4"));
        m_subStreamPathEdit->setText(QStringLiteral("mpeg4cif"));
    }
    m_lblTextInfo->clear();
    return true;
}

int ChannelLoginForm::portNumber() const
{
    const int port = number(m_PortlineEdit->text());
    return port >= 1 && port <= 65535 ? port : 0;
}

QString ChannelLoginForm::checkLoginAndStreams() const
{
    if (m_UserNamelineEdit->text().isEmpty())
        return tr("The username cannot be empty");
    if (m_PassWdlineEdit->text().isEmpty())
        return tr("The password cannot be empty");
    if (m_PortlineEdit->text().isEmpty())
        return tr("The port cannot be empty");
    // a port the recorder cannot use is refused here, not sent
    if (portNumber() == 0)
        return tr("The port must be a number from 1 to 65535");
    if (currentProtocol() == NVR_PROTO_RTSP) {
        if (m_mainStreamPathEdit->text().isEmpty())
            return tr("The main stream path cannot be empty");
        if (m_subStreamPortEdit->text().isEmpty() != m_subStreamPathEdit->text().isEmpty())
            return tr("The sub stream config of rtsp should be all empty or all not empty");
    }
    return QString();
}

// ---- adding

AddChannelDevDlg::AddChannelDevDlg(MainChannelManageWidget *window)
    : ChannelLoginForm(window, tr("Designated DeviceLogin Settings"), true)
{
    setObjectName(QStringLiteral("AddChannelDevDlg"));
    setWindowTitle(QStringLiteral("AddChannelDevDlg"));
    connect(m_btnClose, &QPushButton::clicked, this, &AddChannelDevDlg::onbtnCloseclicked);
    connect(m_OKBtn, &QPushButton::clicked, this, &AddChannelDevDlg::onbtnOkClicked);
    connect(m_CancelBtn, &QPushButton::clicked, this, &AddChannelDevDlg::onbtnCancleClicked);
    connect(m_ProtocolCmbBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &AddChannelDevDlg::ProtocolCmbBoxValueChanged);
    m_ProtocolCmbBox->addItem(QStringLiteral("ZEL"), NVR_PROTO_ZEL);
    m_ProtocolCmbBox->addItem(QStringLiteral("ONVIF"), NVR_PROTO_ONVIF);
    resetFields();
}

void AddChannelDevDlg::ProtocolCmbBoxValueChanged(int)
{
    if (!applyProtocol())
        return;
    m_IPAddrlineEdit->clear();
    if (currentProtocol() == NVR_PROTO_RTSP) {
        m_lblIPAddr->setText(tr("device Address"));
        m_IPAddrlineEdit->setPlaceholderText(tr("set IP address or domain name"));
        m_IPAddrlineEdit->setValidator(nullptr);
    } else {
        m_lblIPAddr->setText(tr("IPAddress"));
        m_IPAddrlineEdit->setPlaceholderText(tr("set IP address"));
        m_IPAddrlineEdit->setValidator(ipv4Validator(m_IPAddrlineEdit));
    }
}

void AddChannelDevDlg::resetFields()
{
    m_IPAddrlineEdit->clear();
    m_UserNamelineEdit->setText(QStringLiteral("admin"));
    m_PassWdlineEdit->setText(LocalConfig::instance() ? LocalConfig::instance()->getDefaultDevicePassword() : QString());
    m_PortlineEdit->setText(QStringLiteral("8091"));
    if (m_ProtocolCmbBox->currentIndex() != 0)
        m_ProtocolCmbBox->setCurrentIndex(0);
    else
        ProtocolCmbBoxValueChanged(0);
}

void AddChannelDevDlg::setChannel(int channel, bool rtspSupported)
{
    m_channel = channel;
    offerRtsp(rtspSupported);
}

void AddChannelDevDlg::onbtnOkClicked()
{
    const QString address = m_IPAddrlineEdit->text();
    QString error;
    if (address.isEmpty())
        error = tr("The IP address can not be empty");
    if (error.isEmpty())
        error = checkLoginAndStreams();
    const int protocol = currentProtocol();
    if (error.isEmpty() && protocol != NVR_PROTO_RTSP && !ipchange::isIPv4Text(address))
        error = tr("IP address is not legal");
    if (!error.isEmpty()) {
        m_lblTextInfo->setText(error);
        return;
    }
    TIPCChannelInfo r;
    std::memset(&r, 0, sizeof r);
    r.channelId = m_channel;
    r.protocol = protocol;
    r.ctrlPort = portNumber();
    if (ipchange::isIPv4Text(address))
        copyField(r.address, address.toLatin1());
    else
        copyField(r.rtspDomain, address.toUtf8());
    copyField(r.userName, m_UserNamelineEdit->text().toUtf8());
    copyField(r.password, m_PassWdlineEdit->text().toUtf8());
    r.rtspMainPort = r.ctrlPort;
    copyField(r.rtspMainPath, m_mainStreamPathEdit->text().toUtf8());
    r.rtspSubPort = number(m_subStreamPortEdit->text());
    copyField(r.rtspSubPath, m_subStreamPathEdit->text().toUtf8());
    if (m_window && m_window->isChannelDeviceAdded(&r)) {
        m_lblTextInfo->setText(tr("The device has already existed"));
        return;
    }
    // a send that failed keeps the input for another try
    if (!m_window || m_window->addChannels(&r, 1) != 0) {
        m_lblTextInfo->setText(tr("The channel could not be sent to the recorder, please try again"));
        return;
    }
    close();
    m_lblTextInfo->clear();
    resetFields();
}

void AddChannelDevDlg::onbtnCancleClicked()
{
    resetFields();
    m_lblTextInfo->clear();
    reject();
}

void AddChannelDevDlg::onbtnCloseclicked()
{
    resetFields();
    m_lblTextInfo->clear();
    reject();
    close();
}

// ---- editing

ChannelEditDevDlg::ChannelEditDevDlg(MainChannelManageWidget *window)
    : ChannelLoginForm(window, tr("Login Setting"), false)
{
    setObjectName(QStringLiteral("ChannelEditDevDlg"));
    setWindowTitle(QStringLiteral("ChannelEditDevDlg"));
    connect(m_btnClose, &QPushButton::clicked, this, &ChannelEditDevDlg::onbtnCloseclicked);
    connect(m_OKBtn, &QPushButton::clicked, this, &ChannelEditDevDlg::onbtnOkClicked);
    connect(m_CancelBtn, &QPushButton::clicked, this, &ChannelEditDevDlg::onbtnCancleClicked);
    connect(m_ProtocolCmbBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ChannelEditDevDlg::ProtocolCmbBoxValueChanged);
    m_ProtocolCmbBox->addItem(QStringLiteral("ZEL"), NVR_PROTO_ZEL);
    m_ProtocolCmbBox->addItem(QStringLiteral("ONVIF"), NVR_PROTO_ONVIF);
    m_ProtocolCmbBox->setCurrentIndex(0);
    m_channel = 0;
}

void ChannelEditDevDlg::ProtocolCmbBoxValueChanged(int) { applyProtocol(); }

void ChannelEditDevDlg::setChannelInfo(const TIPCSearchInfo *entry, DKV_DEV_INFO *recorder, int channel)
{
    if (!entry || !recorder)
        return;
    offerRtsp(recorder->bRtspAdd != 0);
    m_channel = channel;
    m_device = recorder;
    std::memcpy(&m_entry, entry, sizeof m_entry);
    const QByteArray address = fieldText(m_entry.address);
    m_lblTextTitle->setText((address.isEmpty() ? QString::fromUtf8(fieldText(m_entry.rtspDomain))
                                               : QString::fromLatin1(address)) +
                            tr("-Login Set"));
    m_UserNamelineEdit->setText(QString::fromUtf8(fieldText(m_entry.userName)));
    m_PassWdlineEdit->setText(QString::fromUtf8(fieldText(m_entry.password)));
    const int at = m_ProtocolCmbBox->findData(m_entry.protocol);
    const int index = at < 0 ? 0 : at;
    if (m_ProtocolCmbBox->currentIndex() != index)
        m_ProtocolCmbBox->setCurrentIndex(index);
    else
        applyProtocol();
    auto orDefault = [](int value, const char *fallback) {
        return value ? QString::number(value) : QString::fromLatin1(fallback);
    };
    switch (m_entry.protocol) {
    case NVR_PROTO_ZEL: m_PortlineEdit->setText(orDefault(m_entry.zelPort, "8091")); break;
    case NVR_PROTO_ONVIF: m_PortlineEdit->setText(orDefault(m_entry.onvifPort, "80")); break;
    case NVR_PROTO_RTSP: m_PortlineEdit->setText(orDefault(m_entry.rtspMainPort, "554")); break;
    default: m_PortlineEdit->clear();
    }
    if (m_entry.protocol == NVR_PROTO_RTSP) {
        const QByteArray main = fieldText(m_entry.rtspMainPath), sub = fieldText(m_entry.rtspSubPath);
        m_mainStreamPathEdit->setText(main.isEmpty() ? QStringLiteral("mpeg4") : QString::fromUtf8(main));
        m_subStreamPortEdit->setText(orDefault(m_entry.rtspSubPort, "554"));
        m_subStreamPathEdit->setText(sub.isEmpty() ? QStringLiteral("mpeg4cif") : QString::fromUtf8(sub));
    }
    m_lblTextInfo->clear();
}

void ChannelEditDevDlg::onbtnOkClicked()
{
    const QString error = checkLoginAndStreams();
    if (!error.isEmpty()) {
        m_lblTextInfo->setText(error);
        return;
    }
    const int protocol = currentProtocol(), port = portNumber();
    const QByteArray user = m_UserNamelineEdit->text().toUtf8(), password = m_PassWdlineEdit->text().toUtf8();
    if (user == fieldText(m_entry.userName) && password == fieldText(m_entry.password) && port == m_entry.zelPort &&
        protocol == m_entry.protocol)
        return;
    TIPCChannelInfo r;
    std::memset(&r, 0, sizeof r);
    r.channelId = m_channel;
    r.protocol = protocol;
    r.ctrlPort = port;
    copyField(r.address, fieldText(m_entry.address));
    copyField(r.userName, user);
    copyField(r.password, password);
    copyField(r.channelName, QByteArray(m_entry.osdName, int(qstrnlen(m_entry.osdName, sizeof m_entry.osdName))));
    copyField(r.rtspDomain, fieldText(m_entry.rtspDomain));
    r.rtspMainPort = port;
    copyField(r.rtspMainPath, m_mainStreamPathEdit->text().toUtf8());
    r.rtspSubPort = number(m_subStreamPortEdit->text());
    copyField(r.rtspSubPath, m_subStreamPathEdit->text().toUtf8());
    // a send that failed keeps the input for another try, as in the add dialog
    if (!m_window || m_window->addChannels(&r, 1) != 0) {
        m_lblTextInfo->setText(tr("The channel could not be sent to the recorder, please try again"));
        return;
    }
    {
        TIPCModifyIPInfo m;
        std::memset(&m, 0, sizeof m);
        m.protocol = protocol;
        std::memcpy(m.address, m_entry.address, sizeof m.address);
        copyField(m.newAddress, fieldText(m_entry.address));
        std::memcpy(m.netmask, m_entry.netmask, sizeof m.netmask);
        std::memcpy(m.gateway, m_entry.gateway, sizeof m.gateway);
        std::memcpy(m.rtspDomain, m_entry.rtspDomain, sizeof m.rtspDomain);
        copyField(m.userName, user);
        copyField(m.password, password);
        if (protocol == NVR_PROTO_RTSP) {
            m.zelPort = m_entry.zelPort;
            m.onvifPort = m_entry.onvifPort;
            m.rtspMainPort = port;
            copyField(m.rtspMainPath, m_mainStreamPathEdit->text().toUtf8());
            m.rtspSubPort = r.rtspSubPort;
            copyField(m.rtspSubPath, m_subStreamPathEdit->text().toUtf8());
        } else {
            m.rtspMainPort = m_entry.rtspMainPort;
            std::memcpy(m.rtspMainPath, m_entry.rtspMainPath, sizeof m.rtspMainPath);
            m.rtspSubPort = m_entry.rtspSubPort;
            std::memcpy(m.rtspSubPath, m_entry.rtspSubPath, sizeof m.rtspSubPath);
            m.zelPort = protocol == NVR_PROTO_ZEL ? port : m_entry.zelPort;
            m.onvifPort = protocol == NVR_PROTO_ONVIF ? port : m_entry.onvifPort;
        }
        m_window->updateSearchEntry(m);
    }
    close();
    m_lblTextInfo->clear();
}

void ChannelEditDevDlg::onbtnCancleClicked()
{
    m_lblTextInfo->clear();
    reject();
}

void ChannelEditDevDlg::onbtnCloseclicked()
{
    m_lblTextInfo->clear();
    reject();
    close();
}
