#include "md_fill_light_widget.h"

#include "app_globals.h"
#include "push_button.h"
#include "remote_cfg_body_writer.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_sender.h"
#include "remote_cfg_store.h"
#include "t_dev_capability_info.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QVBoxLayout>

namespace {

const char *const kGroupStyle = "QGroupBox::title{color:green;}";
const char *const kTimeFormat = "hh:mm:ss";
// what a default save writes for the values the chosen mode does not carry
constexpr int kDefaultSensitivity = 1;
const char *const kDefaultStart = "00:00:00";
const char *const kDefaultEnd = "23:59:59";
constexpr int kDefaultBrightness = 50;

enum SwitchMode { Auto = 0, Timing = 1, Off = 2, On = 3 };

QSlider *slider(int min, int max, int value, QWidget *parent)
{
    auto *s = new QSlider(Qt::Horizontal, parent);
    s->setRange(min, max);
    s->setPageStep(1);
    s->setValue(value);
    return s;
}

QLineEdit *valueField(int value, QWidget *parent)
{
    auto *f = new QLineEdit(QString::number(value), parent);
    f->setReadOnly(true);
    f->setMaximumWidth(50);
    return f;
}

// a slider with its field (and the two end labels of the sensitivity rows)
QWidget *sliderRow(QWidget *parent, QSlider *s, QLineEdit *field, const QString &left = QString(),
                   const QString &right = QString())
{
    auto *w = new QWidget(parent);
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    if (!left.isEmpty())
        h->addWidget(new QLabel(left, w), 1);
    s->setParent(w);
    h->addWidget(s, 8);
    if (!right.isEmpty())
        h->addWidget(new QLabel(right, w), 1);
    field->setParent(w);
    h->addWidget(field, 1);
    return w;
}

QDateTimeEdit *timeEdit(QWidget *parent)
{
    auto *e = new QDateTimeEdit(parent);
    e->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    e->setTime(QTime(0, 0, 0));
    return e;
}

void setTimeFrom(QDateTimeEdit *edit, const std::string &text)
{
    const QTime t = QTime::fromString(QString::fromStdString(text), QLatin1String(kTimeFormat));
    if (t.isValid())
        edit->setTime(t);
}

QGridLayout *groupGrid(QGroupBox *group)
{
    auto *grid = new QGridLayout(group);
    grid->setContentsMargins(10, 0, 0, 0);
    grid->setSpacing(10);
    grid->setColumnStretch(1, 1);
    return grid;
}

} // namespace

void MD_FillLight_Widget::Row::setShown(bool shown) const
{
    label->setHidden(!shown);
    control->setHidden(!shown);
}

bool MD_FillLight_Widget::Row::shown() const
{
    return label && !label->isHidden();
}

MD_FillLight_Widget::MD_FillLight_Widget(DKV_DEV_INFO *dev, QWidget *parent)
    : RemoteCfg_Widget(dev, parent)
{
}

MD_FillLight_Widget::~MD_FillLight_Widget() = default;

bool MD_FillLight_Widget::iotLight() const
{
    return m_capability && m_capability->iot_light_control;
}

void MD_FillLight_Widget::requestConfig(DKV_DEV_INFO *dev)
{
    RemoteCfg_Widget::requestConfig(dev);
    RemoteCfgSender *sender = RemoteCfgSender::instance();
    sender->getConfig(device, CMD_GET_LIGHT_CONFIG, nullptr, channel);
    if (iotLight())
        sender->sendDataCommand(device, CMD_GET_IOT_LIGHT, 0, nullptr, channel);
}

int MD_FillLight_Widget::setCapability(const TDevCapabilityInfo *capability)
{
    if (!capability)
        return -1;
    if (!m_capability)
        m_capability = std::make_unique<TDevCapabilityInfo>();
    *m_capability = *capability;
    return 0;
}

MD_FillLight_Widget::Row MD_FillLight_Widget::addRow(QGridLayout *grid, int row, const QString &label,
                                                     QWidget *control)
{
    Row r;
    r.label = new QLabel(label, control->parentWidget());
    r.control = control;
    grid->addWidget(r.label, row, 0);
    grid->addWidget(control, row, 1);
    return r;
}

void MD_FillLight_Widget::initUI()
{
    if (m_built)
        return;
    m_built = true;

    m_fillGroup = new QGroupBox(tr("FillLight Set"), this);
    m_fillGroup->setStyleSheet(QLatin1String(kGroupStyle));
    QGridLayout *grid = groupGrid(m_fillGroup);
    m_lightType = new QComboBox(m_fillGroup);
    m_lightCtrl = new QComboBox(m_fillGroup);
    m_brightness = slider(0, 100, kDefaultBrightness, m_fillGroup);
    m_brightness->setPageStep(10);
    m_brightnessField = valueField(kDefaultBrightness, m_fillGroup);
    connect(m_brightness, &QSlider::valueChanged, this, &MD_FillLight_Widget::onSetLightBrightnessValue);
    m_typeRow = addRow(grid, 0, tr("LightType"), m_lightType);
    m_ctrlRow = addRow(grid, 1, tr("LightControl"), m_lightCtrl);
    m_brightnessRow = addRow(grid, 2, tr("LightBrightness"), sliderRow(m_fillGroup, m_brightness, m_brightnessField));

    // the device lists the types it has; without a list, all three
    const char *const types[] = {QT_TR_NOOP("Intelligent dougle light"), QT_TR_NOOP("infrared mode"),
                                 QT_TR_NOOP("White light mode")};
    const QString range = QString::fromStdString(RemoteCfgStore::instance()->LightConfig.LightModeRange);
    if (range.isEmpty()) {
        for (int n = 0; n < 3; ++n)
            m_lightType->addItem(tr(types[n]), n);
    } else {
        for (const QString &piece : range.split(QLatin1Char(','))) {
            const int n = piece.toInt();   // empty or not a number: 0
            if (n >= 0 && n <= 2)
                m_lightType->addItem(tr(types[n]), n);
        }
    }
    m_lightType->setCurrentIndex(m_lightType->count() > 0 ? 0 : -1);
    m_lightCtrl->addItems({tr("Automatic"), tr("Manual")});
    m_lightCtrl->setCurrentIndex(0);
    m_brightness->setValue(kDefaultBrightness);
    onSetLightBrightnessValue(m_brightness->value());

    const TDevCapabilityInfo *c = m_capability.get();
    const bool d = c && c->LightBoard_DoublePWM_IPC;
    const bool s = c && c->LightBoard_SinglePWM_IPC;
    const bool ctrl = c && c->LightBoard_LightCtrl_IPC;
    m_typeRow.setShown(d);
    m_ctrlRow.setShown(ctrl);
    m_brightnessRow.setShown((d || (s && ctrl)) && !(c && c->NoSupportlightLuxAdj));
    if (!m_typeRow.shown() && !m_ctrlRow.shown() && !m_brightnessRow.shown())
        m_fillGroup->hide();

    m_defaultButton = new PushButton(this);
    m_defaultButton->setButtonText(tr("Default parameter"));
    m_saveButton = new PushButton(this);
    m_saveButton->setButtonText(tr("Save"));
    for (PushButton *b : {m_defaultButton, m_saveButton}) {
        b->setImagePath(appRootDir + QStringLiteral("/Skin/Default/MainWinodw/") + QStringLiteral("mw_button"));
        b->setFixedSize(75, 23);
    }
    fitDefaultButton();
    connect(m_saveButton, &QPushButton::clicked, this, &MD_FillLight_Widget::onSaveBtnClicked);
    connect(m_defaultButton, &QPushButton::clicked, this, &MD_FillLight_Widget::onDefaultBtnClicked);

    auto *page = new QVBoxLayout(this);
    page->setSpacing(10);
    page->addWidget(m_fillGroup);
    if (iotLight()) {
        initIotUI();
        page->addWidget(m_iotGroup);
    }
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    buttons->addWidget(m_defaultButton);
    buttons->addWidget(m_saveButton);
    page->addLayout(buttons);
    page->addStretch(1);
}

void MD_FillLight_Widget::initIotUI()
{
    m_iotGroup = new QGroupBox(tr("LightSwitch"), this);
    m_iotGroup->setStyleSheet(QLatin1String(kGroupStyle));
    QGridLayout *grid = groupGrid(m_iotGroup);
    m_lightSwitch = new QComboBox(m_iotGroup);
    m_lightSwitch->addItems({tr("Auto"), tr("Timing"), tr("Off"), tr("On")});
    m_lightSwitch->setCurrentIndex(Auto);
    m_onSens = slider(0, 2, kDefaultSensitivity, m_iotGroup);
    m_offSens = slider(0, 2, kDefaultSensitivity, m_iotGroup);
    m_onSensField = valueField(kDefaultSensitivity, m_iotGroup);
    m_offSensField = valueField(kDefaultSensitivity, m_iotGroup);
    connect(m_onSens, &QSlider::valueChanged, this, &MD_FillLight_Widget::onSetLightOnSensitivityValue);
    connect(m_offSens, &QSlider::valueChanged, this, &MD_FillLight_Widget::onSetLightOffSensitivityValue);
    m_onTime = timeEdit(m_iotGroup);
    m_offTime = timeEdit(m_iotGroup);

    m_switchRow = addRow(grid, 0, tr("Light Switch"), m_lightSwitch);
    m_onSensRow = addRow(grid, 1, tr("Light-on sensitivity"),
                         sliderRow(m_iotGroup, m_onSens, m_onSensField, tr("Turn on early"), tr("Turn on late")));
    m_offSensRow = addRow(grid, 2, tr("Light-off sensitivity"),
                          sliderRow(m_iotGroup, m_offSens, m_offSensField, tr("Turn off late"), tr("Turn off early")));
    m_onTimeRow = addRow(grid, 3, tr("Turn on time"), m_onTime);
    m_offTimeRow = addRow(grid, 4, tr("Turn off time"), m_offTime);
    connect(m_lightSwitch, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MD_FillLight_Widget::onLightSwitchIndexChanged);
    onLightSwitchIndexChanged(Auto);
}

void MD_FillLight_Widget::onSetLightBrightnessValue(int value)
{
    if (m_brightnessField)
        m_brightnessField->setText(QString::number(value));
}

void MD_FillLight_Widget::onSetLightOnSensitivityValue(int value)
{
    if (m_onSensField)
        m_onSensField->setText(QString::number(value));
}

void MD_FillLight_Widget::onSetLightOffSensitivityValue(int value)
{
    if (m_offSensField)
        m_offSensField->setText(QString::number(value));
}

void MD_FillLight_Widget::onLightSwitchIndexChanged(int index)
{
    if (!m_iotGroup)
        return;
    m_onSensRow.setShown(index == Auto);
    m_offSensRow.setShown(index == Auto);
    m_onTimeRow.setShown(index == Timing);
    m_offTimeRow.setShown(index == Timing);
}

void MD_FillLight_Widget::onRefreshUI()
{
    initUI();
    const TLightConfigSection &l = RemoteCfgStore::instance()->LightConfig;
    const int type = m_lightType->findData(l.LightMode);
    if (type >= 0)
        m_lightType->setCurrentIndex(type);
    m_lightCtrl->setCurrentIndex(l.LightCtrl >= 0 && l.LightCtrl <= 1 ? l.LightCtrl : -1);
    m_brightness->setValue(qBound(0, l.LightVal, 100));
}

void MD_FillLight_Widget::onRefreshIotUI()
{
    initUI();
    if (!m_iotGroup)
        return;
    const TIotLightSection &l = RemoteCfgStore::instance()->IotLight;
    m_lightSwitch->setCurrentIndex(l.IotLightMode >= Auto && l.IotLightMode <= On ? l.IotLightMode : -1);
    onLightSwitchIndexChanged(m_lightSwitch->currentIndex());
    m_onSens->setValue(qBound(0, l.IotLightOnSensitivity, 2));
    m_offSens->setValue(qBound(0, l.IotLightOffSensitivity, 2));
    setTimeFrom(m_onTime, l.IotTimingStart);
    setTimeFrom(m_offTime, l.IotTimingEnd);
}

void MD_FillLight_Widget::onDefaultBtnClicked()
{
    if (!m_built)
        return;
    const TIotLightSection &l = RemoteCfgStore::instance()->IotLight;
    if (m_lightType->count() > 0)
        m_lightType->setCurrentIndex(0);
    m_lightCtrl->setCurrentIndex(0);
    m_brightness->setValue(l.DefIotLightVal == -1 ? kDefaultBrightness : qBound(0, l.DefIotLightVal, 100));
    if (!iotLight() || !m_iotGroup)
        return;
    const int mode = l.DefIotLightMode >= Auto && l.DefIotLightMode <= On ? l.DefIotLightMode : Auto;
    m_lightSwitch->setCurrentIndex(mode);
    onLightSwitchIndexChanged(mode);
    m_onSens->setValue(l.DefIotLightOnSensitivity == -1 ? kDefaultSensitivity : qBound(0, l.DefIotLightOnSensitivity, 2));
    m_offSens->setValue(l.DefIotLightOffSensitivity == -1 ? kDefaultSensitivity
                                                          : qBound(0, l.DefIotLightOffSensitivity, 2));
    m_onTime->setTime(QTime::fromString(QLatin1String(kDefaultStart), QLatin1String(kTimeFormat)));
    m_offTime->setTime(QTime::fromString(QLatin1String(kDefaultEnd), QLatin1String(kTimeFormat)));
    m_defaultSave = true;
}

QByteArray MD_FillLight_Widget::lightBody() const
{
    if (!m_built)
        return {};
    RemoteCfgBodyWriter w(RemoteCfgBodyWriter::Break::LF);
    w.line("<LightConfig");
    // a box without a selection is left out: no placeholder reaches the device
    if (m_lightType->currentIndex() >= 0)
        w.attr("LightMode", m_lightType->currentData().toInt());
    if (m_lightCtrl->currentIndex() >= 0)
        w.attr("LightCtrl", m_lightCtrl->currentIndex());
    w.attr("LightVal", m_brightness->value(), ">");
    w.line("</LightConfig>");
    return w.body();
}

QByteArray MD_FillLight_Widget::iotBody() const
{
    if (!m_iotGroup)
        return {};
    // the attributes follow each other without white space, as the devices take them
    RemoteCfgBodyWriter w(RemoteCfgBodyWriter::Break::LF);
    w.line("<IotLightControl");
    const int mode = m_lightSwitch->currentIndex();
    if (mode >= 0) {
        const auto sensitivities = [&](const QString &on, const QString &off) {
            w.joinedAttr("IotLightOnSensitivity", on);
            w.joinedAttr("IotLightOffSensitivity", off);
        };
        const auto times = [&](const QString &start, const QString &end) {
            w.joinedAttr("IotTimingStart", start);
            w.joinedAttr("IotTimingEnd", end);
        };
        const QString one = QString::number(kDefaultSensitivity);
        w.attr("IotLightMode", mode);
        if (mode == Auto) {
            sensitivities(m_onSensField->text(), m_offSensField->text());
            if (m_defaultSave)
                times(QLatin1String(kDefaultStart), QLatin1String(kDefaultEnd));
        } else if (mode == Timing) {
            times(m_onTime->time().toString(QLatin1String(kTimeFormat)),
                  m_offTime->time().toString(QLatin1String(kTimeFormat)));
            if (m_defaultSave)
                sensitivities(one, one);
        } else if (m_defaultSave) {
            sensitivities(one, one);
            times(QLatin1String(kDefaultStart), QLatin1String(kDefaultEnd));
        }
    }
    w.line("/>");
    return w.body();
}

void MD_FillLight_Widget::onSaveBtnClicked()
{
    if (!m_built)
        return;
    const QByteArray light = lightBody();
    if (!m_capability) {
        sendWrite(CMD_SET_LIGHT_CONFIG, light, WriteReport::Quiet);
        return;
    }
    if (!iotLight() || !m_iotGroup) {
        sendWrite(CMD_SET_LIGHT_CONFIG, light);
        return;
    }
    // one box for both writes: a failure of either is the Save's failure
    if (m_writesLeft == 0)
        m_writesOk = true;
    m_writesLeft += 2;
    const QByteArray iot = iotBody();
    sendWrite(CMD_SET_LIGHT_CONFIG, light, WriteReport::Quiet);
    sendDataWrite(CMD_SET_IOT_LIGHT, iot, WriteReport::Quiet);
    m_defaultSave = false;
}

void MD_FillLight_Widget::writeFinished(int code, bool ok)
{
    if (m_writesLeft == 0 || (code != CMD_SET_LIGHT_CONFIG && code != CMD_SET_IOT_LIGHT))
        return;
    m_writesOk = m_writesOk && ok;
    if (--m_writesLeft > 0)
        return;
    if (m_writesOk)
        showMessage(writeSuccessTitle(), writeSuccessText());
    else
        showFailure();
}

void MD_FillLight_Widget::fitDefaultButton()
{
    // "Default parameter" is wider than the button's 75 pixels in most fonts: the button
    // keeps its height and grows to its text instead of cutting it
    const int text = m_defaultButton->fontMetrics().horizontalAdvance(tr("Default parameter")) + 16;
    if (m_defaultButton->width() < text)
        m_defaultButton->setFixedWidth(text);
}

void MD_FillLight_Widget::resizeEvent(QResizeEvent *event)
{
    RemoteCfg_Widget::resizeEvent(event);
    if (!m_saveButton)
        return;
    adjustButtonSize(m_defaultButton);
    adjustButtonSize(m_saveButton);
    fitDefaultButton();
}

QStringList MD_FillLight_Widget::shownRows() const
{
    QStringList rows;
    const auto add = [&](const QGroupBox *group, std::initializer_list<const Row *> list) {
        if (!group || group->isHidden())
            return;
        for (const Row *r : list)
            if (r->shown())
                rows << r->label->text();
    };
    add(m_fillGroup, {&m_typeRow, &m_ctrlRow, &m_brightnessRow});
    add(m_iotGroup, {&m_switchRow, &m_onSensRow, &m_offSensRow, &m_onTimeRow, &m_offTimeRow});
    return rows;
}
