#include "nw_gb28181_widget.h"

#include "app_globals.h"
#include "push_button.h"
#include "qctm_ip_address_edit.h"
#include "remote_cfg_body_writer.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_sender.h"
#include "remote_cfg_store.h"
#include "remote_cfg_xml.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace {

const char *const kGbIpv4Pattern = "^([01]?\\d\\d?|2[0-4]\\d|25[0-5])\\.([01]?\\d\\d?|2[0-4]\\d|25[0-5])\\."
                                   "([01]?\\d\\d?|2[0-4]\\d|25[0-5])\\.([01]?\\d\\d?|2[0-4]\\d|25[0-5])$";

// the platform's registration and device ids are 20-digit GB/T 28181 codes
constexpr int kSipIdLength = 20;
constexpr int kGbEditWidth = 200;

// the device's bytes (kept as Latin-1 characters) in its code page
QString shownText(const QString &stored)
{
    return RemoteCfgBodyWriter::fromGbk(stored.toLatin1());
}

bool inRange(const QString &text, int low, int high)
{
    const int v = RemoteCfgXml::atoiSaturating(text);
    return v >= low && v <= high;
}

// the field as typed, or the device's own bytes when it still shows the stored value
void gbEditAttr(RemoteCfgBodyWriter &w, const char *name, const QString &shown, const QString &stored)
{
    if (shown == shownText(stored))
        w.storedAttr(name, stored);
    else
        w.attr(name, shown);
}

} // namespace

NW_GB28181_Widget::NW_GB28181_Widget(DKV_DEV_INFO *dev, QWidget *parent) : RemoteCfgNetworkPage(dev, parent)
{
}

void NW_GB28181_Widget::requestConfig(DKV_DEV_INFO *dev)
{
    RemoteCfg_Widget::requestConfig(dev);
    // the platform settings belong to the whole device
    RemoteCfgSender::instance()->getConfig(device, CMD_GET_GB28181_CONFIG, nullptr, -1);
}

void NW_GB28181_Widget::createControls()
{
    m_enable = new QCheckBox(tr("Enable"), this);
    const QRegularExpression digits(QStringLiteral("[0-9]+$"));
    auto edit = [&](int maxLength, bool numeric, bool password = false) {
        auto *e = new QLineEdit(this);
        e->setMaxLength(maxLength);
        if (numeric)
            e->setValidator(new QRegularExpressionValidator(digits, e));
        e->setEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
        return e;
    };
    m_devPort = edit(5, true);
    m_serverId = edit(20, true);
    m_serverName = edit(127, true);
    m_serverIp = new QCtmIPAddressEdit(this);
    m_serverPort = edit(5, true);
    m_devName = edit(32, false);
    m_devId = edit(20, true);
    m_passwd = edit(31, false, true);
    m_passwdAgain = edit(31, false, true);
    m_expires = edit(6, true);
    m_keepAlive = edit(4, true);
    m_keepAliveNum = edit(3, true);
    m_streamIdx = new QComboBox(this);
    m_streamIdx->addItems({tr("main stream"), tr("sub stream")});
    m_alarmId = edit(32, true);

    m_saveBtn = new PushButton(this);
    m_saveBtn->setButtonText(tr("Save"));
    m_saveBtn->setImagePath(appRootDir + QStringLiteral("/Skin/Default/MainWinodw/") + QStringLiteral("mw_button"));
    m_saveBtn->setFixedSize(75, 23);

    connect(m_enable, &QCheckBox::stateChanged, this, &NW_GB28181_Widget::on_28181Enable_stateChanged);
    connect(m_saveBtn, &QPushButton::clicked, this, &NW_GB28181_Widget::on_btnSave_clicked);
}

void NW_GB28181_Widget::initUI()
{
    createControls();
    auto *group = new QGroupBox(tr("GB28181 Setup"), this);
    group->setStyleSheet(QStringLiteral("QGroupBox::title{color:green;}"));
    m_form = new QFormLayout(group);
    m_form->setContentsMargins(10, 10, 50, 10);
    m_form->setSpacing(10);
    const std::pair<QString, QWidget *> rows[] = {
        {tr("28181Enable"), m_enable},           {tr("Local Port"), m_devPort},
        {tr("Server ID"), m_serverId},           {tr("Server Domain"), m_serverName},
        {tr("Server IP"), m_serverIp},           {tr("Server Port"), m_serverPort},
        {tr("User Name"), m_devName},            {tr("ID"), m_devId},
        {tr("Password"), m_passwd},              {tr("Password Again"), m_passwdAgain},
        {tr("Registration Period"), m_expires},  {tr("Heartbeat Cycle"), m_keepAlive},
        {tr("Max Heartbeat Times"), m_keepAliveNum}, {tr("Code Stream Index"), m_streamIdx},
        {tr("Alarm ID"), m_alarmId}};
    for (const auto &row : rows) {
        // wide enough for the 20-digit ids without scrolling
        if (row.second != m_enable)
            row.second->setMinimumWidth(kGbEditWidth);
        m_form->addRow(new QLabel(row.first, group), row.second);
    }

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_saveBtn);
    buttons->addStretch();
    auto *page = new QGridLayout(this);
    page->setSpacing(5);
    page->addWidget(group, 0, 0);
    page->addLayout(buttons, 1, 0);
    page->setRowStretch(2, 1);
    page->setColumnStretch(1, 1);

    m_enable->setChecked(true);
    on_28181Enable_stateChanged(Qt::Checked);
}

void NW_GB28181_Widget::fillFromStore()
{
    const TGb28181Section &gb = RemoteCfgStore::instance()->GB28181;
    const bool on = RemoteCfgXml::atoiSaturating(gb.Enable) != 0;
    m_enable->setChecked(on);
    on_28181Enable_stateChanged(on ? Qt::Checked : Qt::Unchecked);   // also when it did not change
    m_devPort->setText(shownText(gb.DevPort));
    m_serverId->setText(shownText(gb.ServerID));
    m_serverName->setText(shownText(gb.ServerName));
    m_serverPort->setText(shownText(gb.ServerPort));
    m_devName->setText(shownText(gb.DevName));
    m_devId->setText(shownText(gb.DevID));
    m_expires->setText(shownText(gb.Expires));
    m_keepAlive->setText(shownText(gb.KeepAlive));
    m_keepAliveNum->setText(shownText(gb.KeepAliveNum));
    m_alarmId->setText(shownText(gb.AlarmID));
    m_passwd->setText(shownText(gb.Passwd));
    m_passwdAgain->setText(shownText(gb.Passwd));
    m_serverIp->setText(gb.ServerIP);   // ignored unless a dotted address of four numbers
    // an index the box does not have leaves it without a selection
    const int index = RemoteCfgXml::atoiSaturating(gb.StreamIdx);
    m_streamIdx->setCurrentIndex(index >= 0 && index < m_streamIdx->count() ? index : -1);
}

void NW_GB28181_Widget::setRowsEnabled(bool on)
{
    for (QWidget *w : std::initializer_list<QWidget *>{m_devPort, m_serverId, m_serverName, m_serverIp, m_serverPort,
                                                       m_devName, m_devId, m_passwd, m_passwdAgain, m_expires,
                                                       m_keepAlive, m_keepAliveNum, m_streamIdx, m_alarmId})
        if (w)
            w->setEnabled(on);
}

void NW_GB28181_Widget::on_28181Enable_stateChanged(int state)
{
    setRowsEnabled(state == Qt::Checked);
}

QString NW_GB28181_Widget::checkFailure() const
{
    if (!isBuilt() || !m_enable->isChecked())
        return QString();
    static const QRegularExpression ipv4(QString::fromLatin1(kGbIpv4Pattern));
    if (!inRange(m_devPort->text(), 1025, 65535))
        return tr("Please enter a valid:Local SIP port");
    if (m_serverId->text().size() != kSipIdLength)
        return tr("Please enter a valid:SIP Server ID");
    if (m_serverName->text().isEmpty())
        return tr("Please enter a valid:SIP Server Domain");
    if (!ipv4.match(m_serverIp->text()).hasMatch())
        return tr("Please enter a valid:SIP Server IP Address");
    if (!inRange(m_serverPort->text(), 1, 65535))
        return tr("Please enter a valid:SIP Server port");
    if (m_devId->text().size() != kSipIdLength)
        return tr("Please enter a valid:SIP User Auth ID");
    if (m_passwd->text().isEmpty())
        return tr("Please enter a valid:SIP User Auth Password");
    if (m_passwd->text() != m_passwdAgain->text())
        return tr("Please enter a valid:Two passwords are different");
    if (!inRange(m_expires->text(), 100, 100000))
        return tr("Please enter a valid:Regist Expires Date");
    if (!inRange(m_keepAlive->text(), 5, 3600))
        return tr("Please enter a valid:Heart beating cycle");
    if (!inRange(m_keepAliveNum->text(), 3, 255))
        return tr("Please enter a valid:Max heartbeat timeout times");
    return QString();
}

QByteArray NW_GB28181_Widget::gbBody() const
{
    if (!isBuilt())
        return {};
    RemoteCfgBodyWriter w(RemoteCfgBodyWriter::Break::CRLF, RemoteCfgBodyWriter::Typed::Gbk);
    w.line("<GB28181");
    if (!m_enable->isChecked()) {
        w.attr("Enable", 0);
    } else {
        const TGb28181Section &gb = RemoteCfgStore::instance()->GB28181;
        w.attr("Enable", 1);
        gbEditAttr(w, "DevPort", m_devPort->text(), gb.DevPort);
        gbEditAttr(w, "ServerID", m_serverId->text(), gb.ServerID);
        gbEditAttr(w, "ServerName", m_serverName->text(), gb.ServerName);
        gbEditAttr(w, "ServerIP", m_serverIp->text(), gb.ServerIP);
        gbEditAttr(w, "ServerPort", m_serverPort->text(), gb.ServerPort);
        gbEditAttr(w, "DevName", m_devName->text(), gb.DevName);
        gbEditAttr(w, "DevID", m_devId->text(), gb.DevID);
        gbEditAttr(w, "Passwd", m_passwd->text(), gb.Passwd);
        gbEditAttr(w, "Expires", m_expires->text(), gb.Expires);
        gbEditAttr(w, "KeepAlive", m_keepAlive->text(), gb.KeepAlive);
        gbEditAttr(w, "KeepAliveNum", m_keepAliveNum->text(), gb.KeepAliveNum);
        w.attr("StreamIdx", m_streamIdx->currentIndex());   // -1 without a selection
        gbEditAttr(w, "AlarmID", m_alarmId->text(), gb.AlarmID);
    }
    w.line("");
    w.line("/>");
    return w.body();
}

void NW_GB28181_Widget::on_btnSave_clicked()
{
    if (!hasCapability() || !isBuilt())
        return;
    const QString failure = checkFailure();
    if (!failure.isEmpty()) {
        showCheckFailure(failure);
        return;
    }
    // the write goes to the whole device; the restart after it keeps the page's channel
    const int pageChannel = channel;
    channel = -1;
    sendWrite(CMD_SET_GB28181_CONFIG, gbBody());   // settled by the device's answer
    channel = pageChannel;
}
