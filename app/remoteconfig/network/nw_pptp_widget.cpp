#include "nw_pptp_widget.h"

#include "nw_account_page_kit.h"
#include "push_button.h"
#include "remote_cfg_body_writer.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_sender.h"
#include "remote_cfg_store.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QSize>

using namespace nw_account_kit;

NW_PPTP_Widget::NW_PPTP_Widget(DKV_DEV_INFO *dev, QWidget *parent) : RemoteCfg_Widget(dev, parent)
{
    const std::string enable = RemoteCfgStore::instance()->PPTPConfig.Enable;
    m_group = buildFrame(this, tr("PPTP Setup"), QSize(550, 200), tr("Save"), &m_grid, &m_saveBtn);
    m_grid->setContentsMargins(20, 0, 100, 0);

    m_loginCombo = enableCombo(m_group);
    m_loginCombo->setFixedWidth(200);
    m_serverEdit = lineEdit(m_group, 200, false);
    m_accountEdit = lineEdit(m_group, 200, false);
    m_passwordEdit = lineEdit(m_group, 200, true);
    m_mtuEdit = lineEdit(m_group, 200, false);
    m_mtuEdit->setText(QStringLiteral("1460"));
    addRow(m_grid, 0, tr("Login Server"), m_loginCombo);
    addRow(m_grid, 1, tr("Server IP"), m_serverEdit);
    addRow(m_grid, 2, tr("Server Account"), m_accountEdit);
    addRow(m_grid, 3, tr("Server Password"), m_passwordEdit);
    addRow(m_grid, 4, tr("Maximum Transmission Unit"), m_mtuEdit);
    connect(m_saveBtn, &QPushButton::clicked, this, &NW_PPTP_Widget::onSaveBtnClicked);
    connect(m_loginCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &NW_PPTP_Widget::onClickedComboBoxStartServer);

    // only an exact "0" is off; the empty text of no answer shows "Enable"
    if (enable != "0")
        m_loginCombo->setCurrentIndex(1);
    setInputsEnabled(enable != "0");
}

NW_PPTP_Widget::~NW_PPTP_Widget() = default;

void NW_PPTP_Widget::requestConfig(DKV_DEV_INFO *dev)
{
    if (dev != device)
        m_deviceShown = false;
    device = dev;
    RemoteCfgSender::instance()->getConfig(device, CMD_GET_PPTP_CONFIG, nullptr, channel);
}

void NW_PPTP_Widget::onRefreshUI()
{
    const TPptpConfigSection &stored = RemoteCfgStore::instance()->PPTPConfig;
    const bool on = stored.Enable != "0";
    m_loginCombo->setCurrentIndex(on ? 1 : 0);
    setInputsEnabled(on);
    m_serverEdit->setText(shown(stored.Server));
    m_accountEdit->setText(shown(stored.Username));
    m_passwordEdit->setText(shown(stored.Password));
    m_mtuEdit->setText(shown(stored.MTU));
    m_deviceShown = true;
}

void NW_PPTP_Widget::setInputsEnabled(bool on)
{
    m_serverEdit->setEnabled(on);
    m_accountEdit->setEnabled(on);
    m_passwordEdit->setEnabled(on);
    m_mtuEdit->setEnabled(on);
}

void NW_PPTP_Widget::onClickedComboBoxStartServer(int index)
{
    m_loginCombo->setCurrentIndex(index == 0 ? 0 : 1);
    setInputsEnabled(index != 0);
    m_Enable = index != 0 ? "1" : "0";
}

QByteArray NW_PPTP_Widget::configBody() const
{
    const TPptpConfigSection &stored = RemoteCfgStore::instance()->PPTPConfig;
    RemoteCfgBodyWriter w;
    w.line("<PPTPConfig");
    w.attr("Enable", m_loginCombo->currentIndex() != 0 ? QStringLiteral("1") : QStringLiteral("0"));
    putValue(w, "Server", m_serverEdit, stored.Server);
    putValue(w, "Username", m_accountEdit, stored.Username);
    putValue(w, "Password", m_passwordEdit, stored.Password);
    putValue(w, "MTU", m_mtuEdit, stored.MTU);
    w.line("/>");
    return w.body();
}

void NW_PPTP_Widget::onSaveBtnClicked()
{
    // a page without a device goes on to the sender's refusal and its failure box
    if (device && !m_deviceShown) {
        showMessage(tr("Error"), tr("The device configuration has not been read yet"));
        return;
    }
    m_Enable = m_loginCombo->currentIndex() != 0 ? "1" : "0";
    m_Server = kept(m_serverEdit->text());
    m_Username = kept(m_accountEdit->text());
    m_Password = kept(m_passwordEdit->text());
    m_MTU = kept(m_mtuEdit->text());
    // the device takes the write under the code of its read
    sendWrite(CMD_GET_PPTP_CONFIG, configBody());
}
