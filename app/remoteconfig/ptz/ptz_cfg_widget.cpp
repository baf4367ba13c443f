#include "ptz_cfg_widget.h"

#include "app_globals.h"
#include "ptz_page_frame.h"
#include "push_button.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_sender.h"
#include "t_ptz_config_info.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

PTZ_CFG_Widget::PTZ_CFG_Widget(DKV_DEV_INFO *dev, QWidget *parent) : RemoteCfg_Widget(dev, parent)
{
    m_group = new QGroupBox(tr("PTZ Basic"), this);
    m_group->setStyleSheet(QStringLiteral("QGroupBox::title{color:green;}"));

    // the items are the devices' own words: not translated
    auto choice = [this](const QStringList &items) {
        auto *box = new QComboBox(this);
        box->addItems(items);
        return box;
    };
    m_protocol = choice({"PELCO_P", "PELCO_D", "MOLYN_P", "SANTA_P"});
    m_address = new QLineEdit(this);
    m_baudRate = choice({"2400", "4800", "9600", "19200"});
    m_dataBits = choice({"5", "6", "7", "8"});
    m_stopBits = choice({"1", "1.5", "2"});
    m_verify = choice({"NONE", "Odd", "Even"});
    m_flowControl = choice({"NONE", "Hardware Control", "Software Control"});
    m_bootAction = choice({"No Action", "Call Preset 1"});

    auto *form = new QFormLayout;
    form->addRow(tr("PTZ Protocol"), m_protocol);
    form->addRow(tr("Address Port(1-255)"), m_address);
    form->addRow(tr("Baudrate"), m_baudRate);
    form->addRow(tr("Databits"), m_dataBits);
    form->addRow(tr("Stopbits"), m_stopBits);
    form->addRow(tr("Verify"), m_verify);
    form->addRow(tr("Data Control"), m_flowControl);
    form->addRow(tr("Boot action"), m_bootAction);
    auto *groupLayout = new QVBoxLayout;
    groupLayout->addLayout(form);
    m_group->setLayout(groupLayout);

    const PtzPageButtons frame = buildPtzPageFrame(this, m_group, tr("Default"), tr("Save"));
    m_defaultBtn = frame.defaultBtn;
    m_saveBtn = frame.saveBtn;
    connect(m_defaultBtn, &QPushButton::clicked, this, &PTZ_CFG_Widget::onBtnDefaultClicked);
    connect(m_saveBtn, &QPushButton::clicked, this, &PTZ_CFG_Widget::onSaveBtnClicked);
}

PTZ_CFG_Widget::~PTZ_CFG_Widget() = default;

void PTZ_CFG_Widget::requestConfig(DKV_DEV_INFO *dev)
{
    device = dev;
    RemoteCfgSender::instance()->getConfig(device, CMD_GET_PTZ_CONFIG, nullptr, channel);
}

void PTZ_CFG_Widget::onRefreshUI(const TPtzConfigInfo &info)
{
    // exact texts; a value matching no item leaves its control as it was
    auto select = [](QComboBox *box, const QString &text) {
        const int i = box->findText(text);   // exact and case-sensitive
        if (i >= 0)
            box->setCurrentIndex(i);
    };
    select(m_protocol, info.Protocol);
    m_address->setText(info.ComPort);
    select(m_baudRate, info.BaudRate);
    select(m_dataBits, info.DataBits);
    select(m_stopBits, info.StopBits);
    // the answer spells parity and flow control in capitals; the items are mapped by index
    if (info.Verify == QLatin1String("ODD"))
        m_verify->setCurrentIndex(1);
    else if (info.Verify == QLatin1String("EVEN"))
        m_verify->setCurrentIndex(2);
    else if (info.Verify == QLatin1String("NONE"))
        m_verify->setCurrentIndex(0);
    if (info.FlowControl == QLatin1String("HARDWARE"))
        m_flowControl->setCurrentIndex(1);
    else if (info.FlowControl == QLatin1String("SOFTWARE"))
        m_flowControl->setCurrentIndex(2);
    else if (info.FlowControl == QLatin1String("NONE"))
        m_flowControl->setCurrentIndex(0);
    if (info.BootAction == QLatin1String("0"))
        m_bootAction->setCurrentIndex(0);
    else if (info.BootAction == QLatin1String("1"))
        m_bootAction->setCurrentIndex(1);
}

// no write exists for these settings
void PTZ_CFG_Widget::onBtnDefaultClicked() {}
void PTZ_CFG_Widget::onSaveBtnClicked() {}
