#include "hw_audio_board_input_widget.h"

#include "app_globals.h"
#include "device_kind.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "push_button.h"
#include "remote_cfg_body_writer.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_sender.h"
#include "remote_cfg_store.h"
#include "t_dev_capability_info.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

constexpr int kLightModeNone = 255;   // the device's "no light board"

QString fromStore(const std::string &text)
{
    return QString::fromStdString(text);
}

// the entry at the decimal index of the text; none for a text that is not an index of it
void selectIndex(QComboBox *box, const QString &text)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    box->setCurrentIndex(ok && n >= 0 && n < box->count() ? n : -1);
}

bool included(const QWidget *control, const QWidget *page)
{
    return control->isEnabledTo(page) && !control->isHidden();
}

} // namespace

HW_Audio_Board_Input_Widget::HW_Audio_Board_Input_Widget(DKV_DEV_INFO *dev, QWidget *parent)
    : RemoteCfg_Widget(dev, parent)
{
}

HW_Audio_Board_Input_Widget::~HW_Audio_Board_Input_Widget() = default;

void HW_Audio_Board_Input_Widget::requestConfig(DKV_DEV_INFO *dev)
{
    RemoteCfg_Widget::requestConfig(dev);
    RemoteCfgSender::instance()->sendLanCommand(device, CMD_GET_HARDWARE_CONFIG, 0, nullptr);
}

int HW_Audio_Board_Input_Widget::setCapability(const TDevCapabilityInfo *capability)
{
    if (!capability)
        return -1;
    if (!m_capability)
        m_capability = std::make_unique<TDevCapabilityInfo>();
    *m_capability = *capability;
    return 0;
}

void HW_Audio_Board_Input_Widget::initUI()
{
    if (!m_capability)
        return;
    if (!m_group) {
        m_group = new QGroupBox(tr("Audio Board Input"), this);
        m_group->setStyleSheet(QStringLiteral("QGroupBox::title{color:green;}"));
        m_group->setFixedSize(550, 260);
        m_grid = new QGridLayout(m_group);
        m_grid->setContentsMargins(20, 0, 100, 0);
        m_lightTypeLabel = new QLabel(tr("Light board type"), m_group);
        m_audioInputLabel = new QLabel(tr("Audio input type"), m_group);
        m_lightSwitchLabel = new QLabel(tr("Light board opening control"), m_group);
        m_brightnessLabel = new QLabel(tr("Light board brightness"), m_group);
        m_filler = new QLabel(m_group);
        m_lightType = new QComboBox(m_group);
        m_audioInput = new QComboBox(m_group);
        m_lightSwitch = new QComboBox(m_group);
        m_brightness = new QLineEdit(m_group);

        m_saveButton = new PushButton(this);
        m_saveButton->setButtonText(tr("Save"));
        m_saveButton->setImagePath(appRootDir + QStringLiteral("/Skin/Default/MainWinodw/") + QStringLiteral("mw_button"));
        m_saveButton->setFixedSize(75, 23);
        connect(m_saveButton, &QPushButton::clicked, this, &HW_Audio_Board_Input_Widget::onSaveBtnClicked);

        auto *page = new QVBoxLayout(this);
        page->setContentsMargins(5, 5, 5, 5);
        page->addWidget(m_group);
        page->addWidget(m_saveButton);
        page->addWidget(new QWidget(this), 1);
        page->addSpacing(20);
    }

    for (QWidget *w : std::initializer_list<QWidget *>{m_lightTypeLabel, m_lightType, m_audioInputLabel, m_audioInput,
                                                       m_lightSwitchLabel, m_lightSwitch, m_brightnessLabel,
                                                       m_brightness})
        w->hide();

    m_lightType->clear();
    if (m_form == IotForm) {
        const char *const listB[] = {
            QT_TR_NOOP("Normal infraredlight and pwm whitelight"), QT_TR_NOOP("Normal infraredlight"),
            QT_TR_NOOP("PWM white light board"), QT_TR_NOOP("PWM Infrared Light Board"),
            QT_TR_NOOP("PWM infrared and white light board")};
        const QStringList pieces =
            fromStore(RemoteCfgStore::instance()->HardwareConfig.SupportLightMode).split(QLatin1Char(','));
        for (const QString &piece : pieces) {
            const int n = piece.toInt();   // empty or not a number: 0
            if (n >= 0 && n <= 4)
                m_lightType->addItem(tr(listB[n]), n);
        }
    } else {
        m_audioInput->clear();
        m_audioInput->addItems({tr("Mic"), tr("Line-In"), tr("Dual Mic")});
        m_lightSwitch->clear();
        m_lightSwitch->addItems({tr("Low level"), tr("High level")});
        m_lightType->addItems({tr("Passive infrared light board"), tr("KZR Warm Light Board"),
                               tr("KZR white light board"), tr("KZR Infrared Light Board"),
                               tr("KZR infrared warm light board"), tr("KZR infrared white light board"),
                               tr("No light board")});
        if (!m_brightness->validator())
            m_brightness->setValidator(new QIntValidator(0, 100, m_brightness));
    }
    layRows();
    m_built = true;
}

void HW_Audio_Board_Input_Widget::layRows()
{
    while (m_grid->count() > 0)
        delete m_grid->takeAt(0);   // the item only: the widgets stay in the group
    struct Row {
        QLabel *label;
        QWidget *control;
    };
    QList<Row> rows{{m_lightTypeLabel, m_lightType}};
    if (m_form == PlainForm)
        rows << Row{m_audioInputLabel, m_audioInput} << Row{m_lightSwitchLabel, m_lightSwitch}
             << Row{m_brightnessLabel, m_brightness};
    for (int i = 0; i < rows.size(); ++i) {
        m_grid->addWidget(rows[i].label, i, 0);
        m_grid->addWidget(rows[i].control, i, 1);
        rows[i].label->show();
        rows[i].control->show();
    }
    m_grid->addWidget(m_filler, 0, 2, qMax(1, rows.size()), 1);
    m_grid->setColumnStretch(2, 1);
}

void HW_Audio_Board_Input_Widget::onRefreshUI()
{
    if (!m_capability)
        return;
    const int form = m_capability->HWCFG_INFO_IOT ? IotForm : PlainForm;
    const bool rebuild = !m_built || form != m_form;
    m_form = form;
    if (rebuild)
        initUI();

    const THardwareConfigSection &h = RemoteCfgStore::instance()->HardwareConfig;
    const QString audioInput = fromStore(h.AudioInputType);
    const QString lightSwitch = fromStore(h.LightSwitch);
    const QString lightVal = fromStore(h.LightVal);
    const QString lightMode = fromStore(h.LightMode);

    if (m_form == IotForm) {
        bool ok = false;
        const int mode = lightMode.toInt(&ok);
        m_lightType->setCurrentIndex(ok ? m_lightType->findData(mode) : -1);
    } else {
        selectIndex(m_audioInput, audioInput);
        selectIndex(m_lightSwitch, lightSwitch);
        if (lightMode.toInt() == kLightModeNone && !lightMode.isEmpty())
            m_lightType->setCurrentIndex(m_lightType->count() - 1);
        else
            selectIndex(m_lightType, lightMode);
        m_brightness->setText(lightVal);
    }
    // a value the device did not give cannot be saved back
    if (audioInput.isEmpty())
        m_audioInput->setEnabled(false);
    if (lightSwitch.isEmpty())
        m_lightSwitch->setEnabled(false);
    if (lightMode.isEmpty())
        m_lightType->setEnabled(false);
    if (lightVal.isEmpty())
        m_brightness->setEnabled(false);
}

QByteArray HW_Audio_Board_Input_Widget::saveBody() const
{
    RemoteCfgBodyWriter w(RemoteCfgBodyWriter::Break::CRLF);
    w.line(m_form == IotForm ? "<IOT_HardwareConfig" : "<HardwareConfig");
    if (m_built) {
        // a box without a selection is left out: no placeholder reaches the device
        if (included(m_audioInput, this) && m_audioInput->currentIndex() >= 0)
            w.attr("AudioInMode", m_audioInput->currentIndex());
        if (included(m_lightSwitch, this) && m_lightSwitch->currentIndex() >= 0)
            w.attr("LightSwitch", m_lightSwitch->currentIndex());
        if (included(m_lightType, this) && m_lightType->currentIndex() >= 0)
            w.attr("LightMode", m_form == IotForm ? m_lightType->currentData().toInt() : m_lightType->currentIndex());
        if (included(m_brightness, this) && !m_brightness->text().isEmpty())
            w.attr("LightVal", m_brightness->text());
    }
    w.line("/>");
    return w.body();
}

void HW_Audio_Board_Input_Widget::onSaveBtnClicked()
{
    if (!device)
        return;
    sendLanWrite(CMD_SET_HARDWARE_CONFIG, saveBody());
}

void HW_Audio_Board_Input_Widget::writeFinished(int code, bool)
{
    if (code != CMD_SET_HARDWARE_CONFIG || !m_capability || !m_capability->pDevice)
        return;
    // after the box, whatever the result: the board may announce other capabilities now
    DKV_DEV_INFO *record = m_capability->pDevice;
    emit signalRefreshAudioBoard();
    // the capability reads exist on the LAN connection only
    if (isCloudDevice(record) || record->lLoginHandle == 0)
        return;
    DVK_Loc_SendCommand(record->lLoginHandle, CMD_GET_SYSTEM_CONFIG_STRING, 0, nullptr, -1);
    DVK_Loc_SendCommand(record->lLoginHandle, CMD_GET_CAPABILITY_V2, 0, nullptr, -1);
}
