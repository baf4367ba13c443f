#include "nw_ddns_widget.h"

#include "nw_account_page_kit.h"
#include "push_button.h"
#include "remote_cfg_body_writer.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_sender.h"
#include "remote_cfg_store.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSize>
#include <QStringList>

using namespace nw_account_kit;

const int NW_DDNS_Widget::kIntervalMinutes[kIntervalItems] = {1, 10, 20, 30, 40, 50, 60, 120};

namespace {

const char *const kIntervalTexts[NW_DDNS_Widget::kIntervalItems] = {
    QT_TRANSLATE_NOOP("QWidget", "1 minutes"),  QT_TRANSLATE_NOOP("QWidget", "10 minutes"),
    QT_TRANSLATE_NOOP("QWidget", "20 minutes"), QT_TRANSLATE_NOOP("QWidget", "30 minutes"),
    QT_TRANSLATE_NOOP("QWidget", "40 minutes"), QT_TRANSLATE_NOOP("QWidget", "50 minutes"),
    QT_TRANSLATE_NOOP("QWidget", "60 minutes"), QT_TRANSLATE_NOOP("QWidget", "120 minutes"),
};

} // namespace

NW_DDNS_Widget::NW_DDNS_Widget(DKV_DEV_INFO *dev, QWidget *parent) : RemoteCfg_Widget(dev, parent)
{
    const TDdnsConfigSection &stored = RemoteCfgStore::instance()->DDNSConfig;
    m_group = buildFrame(this, tr("DDNS Setup"), QSize(550, 300), tr("Save"), &m_grid, &m_saveBtn);
    m_grid->setContentsMargins(20, 0, 100, 0);

    m_startCombo = enableCombo(m_group);
    m_startCombo->setCurrentIndex(stored.Enable == "0" ? 0 : 1);
    m_typeCombo = new QComboBox(m_group);
    m_serverEdit = lineEdit(m_group, 200, false);
    m_domainEdit = lineEdit(m_group, 200, false);
    m_intervalCombo = new QComboBox(m_group);
    for (const char *text : kIntervalTexts)
        m_intervalCombo->addItem(QCoreApplication::translate("QWidget", text));
    m_accountEdit = lineEdit(m_group, 200, false);
    m_passwordEdit = lineEdit(m_group, 200, true);
    m_confirmEdit = lineEdit(m_group, 200, true);
    for (QWidget *combo : {static_cast<QWidget *>(m_startCombo), static_cast<QWidget *>(m_typeCombo),
                           static_cast<QWidget *>(m_intervalCombo)})
        combo->setFixedWidth(200);

    readTypeList(stored.DdnsTypeList);
    // the device's own server and domain when the store holds them (the first type's
    // server and the placeholder "test" otherwise: Save is refused until an answer)
    m_serverEdit->setText(m_firstTypeServer);
    showServer(stored.Server);
    m_domainEdit->setText(stored.Domain.empty() ? QStringLiteral("test") : shown(stored.Domain));
    readInterval(stored.FreshInterval);
    m_accountEdit->setText(shown(stored.Username));
    m_passwordEdit->setText(shown(stored.Password));
    m_confirmEdit->setText(shown(stored.Password));

    addRow(m_grid, 0, tr("Start-up DDNS"), m_startCombo);
    addRow(m_grid, 1, tr("DDNS"), m_typeCombo);
    addRow(m_grid, 2, tr("DDNS server"), m_serverEdit);
    addRow(m_grid, 3, tr("DDNS domain name"), m_domainEdit);
    addRow(m_grid, 4, tr("Update time"), m_intervalCombo);
    addRow(m_grid, 5, tr("User account"), m_accountEdit);
    addRow(m_grid, 6, tr("User password"), m_passwordEdit);
    addRow(m_grid, 7, tr("Confirm password"), m_confirmEdit);
    m_grid->addWidget(new QLabel(QString(), m_group), 7, 4);

    // connected once every combo holds its items and selection: no slot runs while building
    connect(m_startCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &NW_DDNS_Widget::onClickedComboBoxStartDDNS);
    connect(m_typeCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &NW_DDNS_Widget::onClickedComboBoxChangeDDNS);
    connect(m_saveBtn, &QPushButton::clicked, this, &NW_DDNS_Widget::onSaveBtnClicked);

    setInputsEnabled(stored.Enable != "0");
}

NW_DDNS_Widget::~NW_DDNS_Widget() = default;

void NW_DDNS_Widget::requestConfig(DKV_DEV_INFO *dev)
{
    if (dev != device)
        m_deviceShown = false;
    device = dev;
    RemoteCfgSender::instance()->getConfig(device, CMD_GET_DDNS_CONFIG, nullptr, channel);
}

void NW_DDNS_Widget::readTypeList(const std::string &list)
{
    // "name,f2,f3,server;...": the first two entries of four fields or more, empty parts kept
    const QStringList entries = shown(list).split(QLatin1Char(';'));
    QString *names[2] = {&m_firstTypeName, &m_secondTypeName};
    QString *servers[2] = {&m_firstTypeServer, &m_secondTypeServer};
    // a type list is no choice of the operator: filling it changes nothing else
    const QSignalBlocker quiet(m_typeCombo);
    for (int i = 0; i < 2 && i < entries.size(); ++i) {
        const QStringList fields = entries[i].split(QLatin1Char(','));
        if (fields.size() <= 3)
            continue;
        *names[i] = fields[0];
        *servers[i] = fields[3];
        m_typeCombo->addItem(fields[0]);
    }
}

void NW_DDNS_Widget::readInterval(const std::string &seconds)
{
    bool ok = false;
    int value = shown(seconds).toInt(&ok);
    if (!ok)
        value = 0;   // not a number
    const int minutes = value / 60;
    for (int i = 0; i < kIntervalItems; ++i) {
        if (kIntervalMinutes[i] == minutes) {
            m_intervalCombo->setCurrentIndex(i);
            return;
        }
    }
}

void NW_DDNS_Widget::showServer(const std::string &stored)
{
    if (stored.empty())
        return;
    m_serverEdit->setText(shown(stored));
    // the type whose server the device uses
    const QSignalBlocker quiet(m_typeCombo);
    if (!m_secondTypeName.isEmpty() && m_secondTypeServer == shown(stored))
        m_typeCombo->setCurrentIndex(m_typeCombo->findText(m_secondTypeName));
    else if (!m_firstTypeName.isEmpty() && m_firstTypeServer == shown(stored))
        m_typeCombo->setCurrentIndex(m_typeCombo->findText(m_firstTypeName));
}

void NW_DDNS_Widget::onRefreshUI()
{
    const TDdnsConfigSection &stored = RemoteCfgStore::instance()->DDNSConfig;
    const bool on = stored.Enable != "0";
    m_startCombo->setCurrentIndex(on ? 1 : 0);
    setInputsEnabled(on);

    // emptied first, so a second refresh lists each name once
    {
        const QSignalBlocker quiet(m_typeCombo);
        m_typeCombo->clear();
    }
    m_firstTypeName.clear();
    m_secondTypeName.clear();
    m_firstTypeServer.clear();
    m_secondTypeServer.clear();
    readTypeList(stored.DdnsTypeList);
    m_serverEdit->setText(stored.Server.empty() ? m_firstTypeServer : shown(stored.Server));
    showServer(stored.Server);
    m_domainEdit->setText(shown(stored.Domain));
    readInterval(stored.FreshInterval);
    m_accountEdit->setText(shown(stored.Username));
    m_passwordEdit->setText(shown(stored.Password));
    m_confirmEdit->setText(shown(stored.Password));
    m_deviceShown = true;
}

void NW_DDNS_Widget::setInputsEnabled(bool on)
{
    for (QWidget *w : {static_cast<QWidget *>(m_typeCombo), static_cast<QWidget *>(m_serverEdit),
                       static_cast<QWidget *>(m_domainEdit), static_cast<QWidget *>(m_intervalCombo),
                       static_cast<QWidget *>(m_accountEdit), static_cast<QWidget *>(m_passwordEdit),
                       static_cast<QWidget *>(m_confirmEdit)})
        w->setEnabled(on);
}

void NW_DDNS_Widget::onClickedComboBoxStartDDNS(int index)
{
    setInputsEnabled(index != 0);
}

void NW_DDNS_Widget::onClickedComboBoxChangeDDNS(int index)
{
    // a type names its server; the start-up choice stays the operator's
    const QString name = m_typeCombo->itemText(index);
    if (!m_firstTypeName.isEmpty() && name == m_firstTypeName)
        m_serverEdit->setText(m_firstTypeServer);
    else if (!m_secondTypeName.isEmpty() && name == m_secondTypeName)
        m_serverEdit->setText(m_secondTypeServer);
}

QByteArray NW_DDNS_Widget::configBody() const
{
    const TDdnsConfigSection &stored = RemoteCfgStore::instance()->DDNSConfig;
    RemoteCfgBodyWriter w;
    w.line("<DDNSConfig");
    w.attr("Enable", m_startCombo->currentIndex() != 0 ? QStringLiteral("1") : QStringLiteral("0"));
    putValue(w, "Server", m_serverEdit, stored.Server);
    putValue(w, "Domain", m_domainEdit, stored.Domain);
    putValue(w, "Username", m_accountEdit, stored.Username);
    putValue(w, "Password", m_passwordEdit, stored.Password);
    const int item = m_intervalCombo->currentIndex();
    w.attr("FreshInterval", item >= 0 && item < kIntervalItems ? kIntervalMinutes[item] * 60 : 60);
    w.storedAttr("DdnsTypeList", stored.DdnsTypeList);
    w.line("/>");
    return w.body();
}

void NW_DDNS_Widget::onSaveBtnClicked()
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
    const TDdnsConfigSection &stored = RemoteCfgStore::instance()->DDNSConfig;
    m_Enable = m_startCombo->currentIndex() != 0 ? "1" : "0";
    m_Server = kept(m_serverEdit->text());
    m_Domain = kept(m_domainEdit->text());
    m_Username = kept(m_accountEdit->text());
    m_Password = kept(m_passwordEdit->text());
    m_DdnsTypeList = stored.DdnsTypeList;
    const int item = m_intervalCombo->currentIndex();
    m_FreshInterval = std::to_string((item >= 0 && item < kIntervalItems ? kIntervalMinutes[item] : 1) * 60);
    sendWrite(CMD_SET_DDNS_CONFIG, configBody());
}

QString NW_DDNS_Widget::writeSuccessTitle() const
{
    return tr("success");
}

QString NW_DDNS_Widget::writeSuccessText() const
{
    return tr("Configuration success");
}
