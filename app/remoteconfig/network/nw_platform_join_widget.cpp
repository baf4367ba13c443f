#include "nw_platform_join_widget.h"

#include "local_config.h"
#include "nw_account_page_kit.h"
#include "push_button.h"
#include "remote_cfg_body_writer.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_sender.h"
#include "remote_cfg_store.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegExp>
#include <QRegExpValidator>
#include <QSize>

using namespace nw_account_kit;

namespace {

const char *const kAddressPattern =
    "^([01]?\\d\\d?|2[0-4]\\d|25[0-5])\\.([01]?\\d\\d?|2[0-4]\\d|25[0-5])\\.([01]?\\d\\d?|2[0-4]\\d|25[0-5])\\."
    "([01]?\\d\\d?|2[0-4]\\d|25[0-5])$";
const char *const kPortPattern = "[1-9][0-9]+$";

} // namespace

NW_PlatformJoin_Widget::NW_PlatformJoin_Widget(DKV_DEV_INFO *dev, QWidget *parent) : RemoteCfg_Widget(dev, parent)
{
    m_group = buildFrame(this, tr("Platform Setup"), QSize(450, 200), tr("Save"), &m_grid, &m_saveBtn);
    m_grid->setContentsMargins(20, 0, 100, 0);

    // filled before it is connected, so the page starts on "Disable" with every edit open
    m_loginCombo = enableCombo(m_group);
    m_loginCombo->setFixedWidth(200);
    addRow(m_grid, 0, tr("Login Server"), m_loginCombo);
    connect(m_loginCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &NW_PlatformJoin_Widget::onClickedComboBoxChangeAuth);

    m_serverEdit = lineEdit(m_group, 200, false);
    m_serverEdit->setText(tr("192.168.0.1"));
    m_serverEdit->setValidator(
        new QRegExpValidator(QRegExp(QString::fromLatin1(kAddressPattern), Qt::CaseSensitive), m_serverEdit));
    m_portEdit = lineEdit(m_group, 200, false);
    m_portEdit->setText(tr("10001"));
    m_portEdit->setValidator(
        new QRegExpValidator(QRegExp(QString::fromLatin1(kPortPattern), Qt::CaseSensitive), m_portEdit));
    m_accountEdit = lineEdit(m_group, 200, false);
    m_accountEdit->setText(tr("user"));
    m_passwordEdit = lineEdit(m_group, 200, true);
    LocalConfig *config = LocalConfig::instance();
    m_passwordEdit->setText(config ? config->getDefaultDevicePassword() : QString());
    addRow(m_grid, 1, tr("Server IP"), m_serverEdit);
    // the fixed group leaves this caption less than its width: it wraps instead of being cut
    addRow(m_grid, 2, tr("Server Access Port(1-65535)"), m_portEdit)->setWordWrap(true);
    addRow(m_grid, 3, tr("Server Account"), m_accountEdit);
    addRow(m_grid, 4, tr("Server Password"), m_passwordEdit);
    connect(m_saveBtn, &QPushButton::clicked, this, &NW_PlatformJoin_Widget::onSaveBtnClicked);
}

NW_PlatformJoin_Widget::~NW_PlatformJoin_Widget() = default;

void NW_PlatformJoin_Widget::requestConfig(DKV_DEV_INFO *dev)
{
    if (dev != device)
        m_deviceShown = false;
    device = dev;
    RemoteCfgSender::instance()->getConfig(device, CMD_GET_PLATFORM_CONFIG, nullptr, channel);
}

void NW_PlatformJoin_Widget::onRefreshUI()
{
    const TMarlixConfigSection &stored = RemoteCfgStore::instance()->MarlixConfig;
    const bool on = stored.Enable != "0";
    m_loginCombo->setCurrentIndex(on ? 1 : 0);
    setInputsEnabled(on);
    m_serverEdit->setText(shown(stored.Server));
    m_portEdit->setText(shown(stored.Port));
    m_accountEdit->setText(shown(stored.Username));
    m_passwordEdit->setText(shown(stored.Password));
    m_deviceShown = true;
}

void NW_PlatformJoin_Widget::setInputsEnabled(bool on)
{
    m_serverEdit->setEnabled(on);
    m_portEdit->setEnabled(on);
    m_accountEdit->setEnabled(on);
    m_passwordEdit->setEnabled(on);
}

void NW_PlatformJoin_Widget::onClickedComboBoxChangeAuth(int index)
{
    m_loginCombo->setCurrentIndex(index == 0 ? 0 : 1);
    setInputsEnabled(index != 0);
    m_Enable = index != 0 ? "1" : "0";
}

bool NW_PlatformJoin_Widget::inputComplete() const
{
    // the validators let a half-typed address or port stand; the device gets whole ones only
    QString address = m_serverEdit->text();
    int at = 0;
    if (m_serverEdit->validator()->validate(address, at) != QValidator::Acceptable)
        return false;
    const QString port = m_portEdit->text();
    for (const QChar c : port)
        if (!c.isDigit() || c.unicode() > 0x7F)
            return false;
    bool ok = false;
    const int value = port.toInt(&ok);
    return ok && !port.startsWith(QLatin1Char('0')) && value >= 1 && value <= 65535;
}

QByteArray NW_PlatformJoin_Widget::configBody() const
{
    const TMarlixConfigSection &stored = RemoteCfgStore::instance()->MarlixConfig;
    RemoteCfgBodyWriter w;
    w.line("<PlatformConfig>");
    w.line("<MarlixConfig");
    w.attr("Enable", m_loginCombo->currentIndex() != 0 ? QStringLiteral("1") : QStringLiteral("0"));
    putValue(w, "Server", m_serverEdit, stored.Server);
    putValue(w, "Port", m_portEdit, stored.Port);
    putValue(w, "Username", m_accountEdit, stored.Username);
    putValue(w, "Password", m_passwordEdit, stored.Password);
    w.line("/></PlatformConfig>");
    return w.body();
}

void NW_PlatformJoin_Widget::onSaveBtnClicked()
{
    // a page without a device goes on to the sender's refusal and its failure box
    if (device && !m_deviceShown) {
        showMessage(tr("Error"), tr("The device configuration has not been read yet"));
        return;
    }
    if (device && !inputComplete()) {
        showMessage(tr("Error"), tr("Input data is not legal!"));
        return;
    }
    m_Enable = m_loginCombo->currentIndex() != 0 ? "1" : "0";
    m_Server = kept(m_serverEdit->text());
    m_Port = kept(m_portEdit->text());
    m_Username = kept(m_accountEdit->text());
    m_Password = kept(m_passwordEdit->text());
    sendWrite(CMD_SET_PLATFORM_CONFIG, configBody());
}
