#include "sy_system_maintain_widget.h"

#include "app_globals.h"
#include "device_kind.h"
#include "dkv_dev_info.h"
#include "factory_mode.h"
#include "push_button.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_message_presenter.h"
#include "remote_cfg_sender.h"
#include "remote_cfg_xml.h"

#include <QDomDocument>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace {

bool isRecoveryCode(int code)
{
    return code == CMD_FULL_RECOVERY || code == CMD_SIMPLE_RECOVERY || code == CMD_DISTRIBUTOR_SIMPLE_RECOVERY;
}

} // namespace

SY_SystemMaintain_Widget::SY_SystemMaintain_Widget(DKV_DEV_INFO *dev, QWidget *parent) : RemoteCfg_Widget(dev, parent)
{
    initUI();
}

SY_SystemMaintain_Widget::~SY_SystemMaintain_Widget() = default;

void SY_SystemMaintain_Widget::initUI()
{
    const QString skin = appRootDir + QStringLiteral("/Skin/Default/MainWinodw/") + QStringLiteral("mw_button");
    auto makeButton = [&](const QString &text) {
        auto *b = new PushButton(this);
        b->setButtonText(text);
        b->setImagePath(skin);
        b->setFixedSize(100, 23);
        return b;
    };
    const bool distributor = device && device->bDistributorRestore;
    const bool cloud = isCloudDevice(device);
    // the rows of this dialog's life: decided by the stored bits of this moment
    const bool factory = factoryModeStored();

    auto *group = new QGroupBox(tr("SystemMaintain"), this);
    group->setStyleSheet(QStringLiteral("QGroupBox::title{color:green;}"));
    auto *grid = new QGridLayout(group);
    grid->setSpacing(6);
    grid->setContentsMargins(0, 10, 0, 0);

    m_simpleBtn = makeButton(tr("SimpleRecovery"));
    m_simpleText = new QLabel(distributor ? tr("Simply restore device parameters(Retain the binding relationship, "
                                               "save Ethernet and password config)")
                                          : tr("Simply restore device parameters(save Ethernet and password config)"),
                              group);
    grid->addWidget(m_simpleBtn, 0, 0);
    grid->addWidget(m_simpleText, 0, 1);
    connect(m_simpleBtn, &QPushButton::clicked, this, &SY_SystemMaintain_Widget::onSimpleRecoveryBtnClicked);

    if (!cloud) {
        m_fullBtn = makeButton(tr("FullRecovery"));
        grid->addWidget(m_fullBtn, 1, 0);
        grid->addWidget(new QLabel(tr("Completely restore device parameters to factory settings"), group), 1, 1);
        connect(m_fullBtn, &QPushButton::clicked, this, &SY_SystemMaintain_Widget::onFullRecoveryBtnClicked);
    }
    int last = 2;
    if (factory) {
        auto *row = new QHBoxLayout;
        m_hardwareBtn = makeButton(tr("HWDefRecovery"));
        m_resultLabel = new QLabel(tr("Hardware default values recovery"), group);
        auto *warning = new QLabel(tr("(Do not operate without professional)"), group);
        QFont font = warning->font();
        font.setPointSize(16);
        warning->setFont(font);
        warning->setStyleSheet(QStringLiteral("color:red;"));
        row->addWidget(m_hardwareBtn);
        row->addWidget(m_resultLabel);
        row->addWidget(warning);
        row->addStretch();
        grid->addLayout(row, 2, 0, 1, 2);
        connect(m_hardwareBtn, &QPushButton::clicked, this,
                &SY_SystemMaintain_Widget::onHardwareDefaultsRecoveryBtnClicked);
        last = 3;
    }
    m_rebootBtn = makeButton(tr("Reboot"));
    grid->addWidget(m_rebootBtn, last, 0);
    connect(m_rebootBtn, &QPushButton::clicked, this, &SY_SystemMaintain_Widget::onRebootBtnClicked);

    auto *outer = new QVBoxLayout(this);
    outer->addWidget(group);
    outer->addStretch();
}

bool SY_SystemMaintain_Widget::maintainRestore() const
{
    return m_capability && m_capability->support_maintian_restore;
}

void SY_SystemMaintain_Widget::requestConfig(DKV_DEV_INFO *dev)
{
    device = dev;
    if (programFactoryMode() && maintainRestore())
        RemoteCfgSender::instance()->sendCommand(device, CMD_GET_FUNC_CODE, 0, "", channel);
}

int SY_SystemMaintain_Widget::setCapability(const TDevCapabilityInfo *capability)
{
    if (!capability)
        return -1;
    if (!m_capability)
        m_capability = std::make_unique<TDevCapabilityInfo>();
    *m_capability = *capability;
    if (m_hardwareBtn && programFactoryMode() && maintainRestore()) {
        m_hardwareBtn->setButtonText(tr("Factory hardware restored"));
        sizeButtons();   // the new text may need a wider button
    }
    return 0;
}

void SY_SystemMaintain_Widget::onRefreshUI(const char *xml, int cmd)
{
    QDomDocument doc;
    if (cmd != CMD_GET_FUNC_CODE || !RemoteCfgXml::load(xml, &doc) || !RemoteCfgXml::hasRoot(doc, "RESPONSE_PARAM"))
        return;   // the codes in force stay
    const QString codes = doc.documentElement().attribute(QStringLiteral("FuncCode"));
    if (!codes.isEmpty())
        m_functionCodes = codes.split(QLatin1Char(','));   // empty parts kept
}

void SY_SystemMaintain_Widget::setResultText(const QString &text)
{
    if (m_resultLabel)
        m_resultLabel->setText(text);
}

void SY_SystemMaintain_Widget::resizeEvent(QResizeEvent *event)
{
    RemoteCfg_Widget::resizeEvent(event);
    sizeButtons();
}

void SY_SystemMaintain_Widget::sizeButtons()
{
    for (PushButton *b : {m_simpleBtn, m_fullBtn, m_hardwareBtn, m_rebootBtn}) {
        if (!b)
            continue;
        adjustButtonSize(b);
        // the height of the page buttons, but never narrower than the text
        const int textWidth = b->fontMetrics().horizontalAdvance(b->text()) + 16;
        if (b->width() < textWidth)
            b->setFixedWidth(textWidth);
    }
}

bool SY_SystemMaintain_Widget::confirm(const QString &text)
{
    return RemoteCfgMessagePresenter::current()->question(this, tr("Hint"), text);
}

int SY_SystemMaintain_Widget::sendRecovery(int code)
{
    // reported from its answer here (success) or by the dialog (refusal), never twice
    const int result = sendCommandWrite(code, 0, QByteArray(""), WriteReport::Quiet);
    if (result >= 0)
        m_sentRecoveries.insert(code);
    else
        showFailure();
    return result;
}

bool SY_SystemMaintain_Widget::takeSentRecovery(int code)
{
    return m_sentRecoveries.remove(code);
}

void SY_SystemMaintain_Widget::onSimpleRecoveryBtnClicked()
{
    if (!confirm(tr("Restore the device parameters to their defaults? The device reboots afterwards.")))
        return;
    sendRecovery(device && device->bDistributorRestore ? CMD_DISTRIBUTOR_SIMPLE_RECOVERY : CMD_SIMPLE_RECOVERY);
}

void SY_SystemMaintain_Widget::onFullRecoveryBtnClicked()
{
    if (!confirm(tr("Restore all device parameters to factory settings? The device reboots afterwards.")))
        return;
    sendRecovery(CMD_FULL_RECOVERY);
}

void SY_SystemMaintain_Widget::onRebootBtnClicked()
{
    RemoteCfgSender::instance()->sendCommand(device, CMD_REBOOT, 0, "", channel);
}

void SY_SystemMaintain_Widget::onHardwareDefaultsRecoveryBtnClicked()
{
    const bool face = m_functionCodes.contains(QStringLiteral("4"));
    const bool plate = m_functionCodes.contains(QStringLiteral("5"));
    if (programFactoryMode() && maintainRestore() && !face && !plate) {
        // the factory reset travels on the LAN link only: a cloud device would never answer
        if (isCloudDevice(device)) {
            showMessage(tr("Hint"), tr("The hardware default recovery is available for LAN devices only"));
            return;
        }
        if (!confirm(tr("Restore the hardware default values? The device reboots afterwards.")))
            return;
        setResultText(tr("Reseting..."));
        sendLanWrite(CMD_FACTORY_RESET, QByteArray(""), WriteReport::Quiet);
        return;   // the dialog reports the answer and reboots
    }
    QString question = tr("Restore the hardware default values? The device reboots afterwards.");
    if (face || plate) {
        const QString text = face && plate ? tr("dev contain humanface and licesplate funcode, please confirm")
                             : face        ? tr("dev contain humanface funcode, please confirm")
                                           : tr("dev contain licesplate funcode, please confirm");
        setResultText(text);
        question = text;
    }
    if (!confirm(question))
        return;
    RemoteCfgSender::instance()->sendCommand(device, CMD_FULL_RECOVERY, 0, "", channel);
    // the reboot follows the device's taking of the hardware restore
    sendCommandWrite(CMD_RESTORE_HARDWARE_PARAM, 0, QByteArray(""), WriteReport::Quiet);
}

void SY_SystemMaintain_Widget::writeFinished(int code, bool ok)
{
    if (code == CMD_RESTORE_HARDWARE_PARAM) {
        if (ok)
            onRebootBtnClicked();
        else
            setResultText(tr("Configuration failure"));
        return;
    }
    if (code == CMD_FACTORY_RESET) {
        // a refusal gets the dialog's text right after this; no answer keeps this one
        if (!ok)
            setResultText(tr("Factory reset failed"));
        return;
    }
    if (!isRecoveryCode(code) || !m_sentRecoveries.contains(code))
        return;
    if (ok) {
        // after the dialog has sent the reboot: the box must not hold it back
        QTimer::singleShot(0, this, [this] { showMessage(tr("Successe"), tr("Configuration successe")); });
        return;
    }
    // A refusal: the dialog takes the recovery right after this call and shows the
    // failure. Still remembered once the event loop comes back: no answer came.
    QTimer::singleShot(0, this, [this, code] { reportUnansweredRecovery(code); });
}

void SY_SystemMaintain_Widget::reportUnansweredRecovery(int code)
{
    if (!m_sentRecoveries.remove(code))
        return;
    setResultText(tr("Configuration failure"));
    showFailure();
}
