#include "nw_adsl_widget.h"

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
#include <QSize>

using namespace nw_account_kit;

NW_ADSL_Widget::NW_ADSL_Widget(DKV_DEV_INFO *dev, QWidget *parent) : RemoteCfg_Widget(dev, parent)
{
    const TAdslConfigSection &stored = RemoteCfgStore::instance()->ADSLConfig;
    m_group = buildFrame(this, tr("ADSL Setup"), QSize(550, 180), tr("Save"), &m_grid, &m_saveBtn);

    m_accountEdit = lineEdit(m_group, 120, false);
    m_accountEdit->setText(shown(stored.Username));
    m_startCombo = enableCombo(m_group);
    m_startCombo->setFixedWidth(120);
    m_passwordEdit = lineEdit(m_group, 120, true);
    m_passwordEdit->setText(shown(stored.Password));
    m_confirmEdit = lineEdit(m_group, 120, true);
    m_confirmEdit->setText(shown(stored.Password));
    addRow(m_grid, 0, tr("User account"), m_accountEdit);
    addRow(m_grid, 1, tr("Start-up ADSL"), m_startCombo);
    connect(m_startCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &NW_ADSL_Widget::onClickedComboBoxStartADSL);
    addRow(m_grid, 2, tr("User password"), m_passwordEdit);
    addRow(m_grid, 3, tr("Confirm the password"), m_confirmEdit);
    m_grid->addWidget(new QLabel(QString(), m_group), 3, 4);
    connect(m_saveBtn, &QPushButton::clicked, this, &NW_ADSL_Widget::onSaveBtnClicked);

    showEnable(stored.Enable);
}

NW_ADSL_Widget::~NW_ADSL_Widget() = default;

void NW_ADSL_Widget::requestConfig(DKV_DEV_INFO *dev)
{
    if (dev != device)
        m_deviceShown = false;
    device = dev;
    RemoteCfgSender::instance()->getConfig(device, CMD_GET_ADSL_CONFIG, nullptr, channel);
}

void NW_ADSL_Widget::showEnable(const std::string &enable)
{
    // only an exact "0" is off; the empty text of no answer shows "Enable"
    const bool on = enable != "0";
    m_startCombo->setCurrentIndex(on ? 1 : 0);   // a change runs the start-up slot too
    setInputsEnabled(on);
}

void NW_ADSL_Widget::onRefreshUI()
{
    const TAdslConfigSection &stored = RemoteCfgStore::instance()->ADSLConfig;
    showEnable(stored.Enable);
    m_accountEdit->setText(shown(stored.Username));
    m_passwordEdit->setText(shown(stored.Password));
    m_confirmEdit->setText(shown(stored.Password));
    m_deviceShown = true;
}

void NW_ADSL_Widget::setInputsEnabled(bool on)
{
    m_accountEdit->setEnabled(on);
    m_passwordEdit->setEnabled(on);
    m_confirmEdit->setEnabled(on);
}

void NW_ADSL_Widget::onClickedComboBoxStartADSL(int index)
{
    m_startCombo->setCurrentIndex(index == 0 ? 0 : 1);
    setInputsEnabled(index != 0);
    m_Enable = index != 0 ? "1" : "0";
}

QByteArray NW_ADSL_Widget::configBody() const
{
    const TAdslConfigSection &stored = RemoteCfgStore::instance()->ADSLConfig;
    RemoteCfgBodyWriter w;
    w.line("<ADSLConfig");
    w.attr("Enable", m_startCombo->currentIndex() != 0 ? QStringLiteral("1") : QStringLiteral("0"));
    putValue(w, "Username", m_accountEdit, stored.Username);
    putValue(w, "Password", m_passwordEdit, stored.Password);
    w.line("/>");
    return w.body();
}

void NW_ADSL_Widget::onSaveBtnClicked()
{
    if (m_confirmEdit->text() != m_passwordEdit->text()) {
        showMessage(tr("Error"), tr("Two cipher inconsistencies"));
        return;
    }
    // a page without a device goes on to the sender's refusal and its failure box
    if (device && !m_deviceShown) {
        showMessage(tr("Error"), tr("The device configuration has not been read yet"));
        return;
    }
    m_Enable = m_startCombo->currentIndex() == 1 ? "1" : "0";
    m_Username = kept(m_accountEdit->text());
    m_Password = kept(m_passwordEdit->text());
    sendWrite(CMD_SET_ADSL_CONFIG, configBody());
}

QString NW_ADSL_Widget::writeSuccessTitle() const
{
    return tr("Success");
}

QString NW_ADSL_Widget::writeSuccessText() const
{
    return tr("Configuration success");
}
