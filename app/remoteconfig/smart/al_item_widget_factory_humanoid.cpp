// The create and set-up steps of the kinds without a drawn shape, humanoid detection (4)
// and the humanoid alarm with its actions (7), and of the thrown-object kind (9), which
// draws a four-corner area and has no schedules.

#include "al_item_widget_factory.h"

#include "app_globals.h"
#include "config_preview.h"
#include "push_button.h"
#include "remote_cfg_store.h"
#include "t_dev_capability_info.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>

namespace {

template <class T>
void ensureMember(T *&member, QWidget *parent)
{
    if (!member)
        member = new T(parent);
}

void addHumanoidArmingItems(QComboBox *combo)
{
    combo->addItem(AL_ItemWidgetFactory::tr("All day arming"));
    combo->addItem(AL_ItemWidgetFactory::tr("Night arming"));
    combo->addItem(AL_ItemWidgetFactory::tr("Custom arming"));
}

void addHumanoidSwitchItems(QComboBox *combo)
{
    combo->addItem(AL_ItemWidgetFactory::tr("Forbidden"));
    combo->addItem(AL_ItemWidgetFactory::tr("Enable"));
}

} // namespace

// ---- the rows kinds 4 and 7 share: enable, sensitivity, light and audio alarms

void AL_ItemWidgetFactory::createAlarmActionRows()
{
    ensureMember(m_enableLabel, this);
    ensureMember(m_enableCombo, this);
    ensureMember(m_sensitivityLabel, this);
    ensureMember(m_sensitivitySlider, this);
    ensureMember(m_sensitivityLevelEdit, this);
    ensureMember(m_lightAlarmLabel, this);
    ensureMember(m_lightAlarmCombo, this);
    ensureMember(m_lightAlarmDurationLabel, this);
    ensureMember(m_lightAlarmDurationSlider, this);
    ensureMember(m_lightAlarmDurationEdit, this);
    ensureMember(m_lightArmingModeLabel, this);
    ensureMember(m_lightArmingModeCombo, this);
    ensureMember(m_audioAlarmLabel, this);
    ensureMember(m_audioAlarmCombo, this);
    ensureMember(m_audioAlarmTimesLabel, this);
    ensureMember(m_audioAlarmTimesSlider, this);
    ensureMember(m_audioAlarmTimesEdit, this);
    ensureMember(m_audioArmingModeLabel, this);
    ensureMember(m_audioArmingModeCombo, this);
}

void AL_ItemWidgetFactory::setupAlarmActionRows(const QString &enableText)
{
    const auto combo = QOverload<int>::of(&QComboBox::currentIndexChanged);
    m_enableLabel->setText(enableText);
    addHumanoidSwitchItems(m_enableCombo);
    m_enableCombo->setCurrentIndex(-1);
    connect(m_enableCombo, combo, this, &AL_ItemWidgetFactory::onCrossBroundaryEnable_currentindexChanged);

    setupSensitivityRow();

    m_lightAlarmLabel->setText(tr("LightAlarm"));
    addHumanoidSwitchItems(m_lightAlarmCombo);
    m_lightAlarmCombo->setCurrentIndex(0);

    m_lightAlarmDurationLabel->setText(tr("Light Alarm Duration"));
    m_lightAlarmDurationSlider->setOrientation(Qt::Horizontal);
    m_lightAlarmDurationSlider->setRange(1, 60);
    m_lightAlarmDurationSlider->setValue(1);
    connect(m_lightAlarmDurationSlider, &QSlider::valueChanged, this,
            &AL_ItemWidgetFactory::onSetLightAlarmDurationValue);
    m_lightAlarmDurationEdit->setText(tr("1 s"));
    m_lightAlarmDurationEdit->setReadOnly(true);

    m_lightArmingModeLabel->setText(tr("LightAlarmArmingMode"));
    addHumanoidArmingItems(m_lightArmingModeCombo);
    connect(m_lightArmingModeCombo, combo, this, &AL_ItemWidgetFactory::onLightAlarmArmingModeChanged);
    m_lightArmingModeCombo->setCurrentIndex(CustomArming);

    m_audioAlarmLabel->setText(tr("AudioAlarm"));
    addHumanoidSwitchItems(m_audioAlarmCombo);
    m_audioAlarmCombo->setCurrentIndex(0);

    m_audioAlarmTimesLabel->setText(tr("AudioAlarmTimes"));
    m_audioAlarmTimesSlider->setOrientation(Qt::Horizontal);
    m_audioAlarmTimesSlider->setRange(1, 10);
    m_audioAlarmTimesSlider->setValue(1);
    m_audioAlarmTimesSlider->setPageStep(1);
    connect(m_audioAlarmTimesSlider, &QSlider::valueChanged, this, &AL_ItemWidgetFactory::onSetAudioAlarmTimesValue);
    m_audioAlarmTimesEdit->setText(QStringLiteral("1"));
    m_audioAlarmTimesEdit->setReadOnly(true);

    m_audioArmingModeLabel->setText(tr("AudioAlarmArmingMode"));
    addHumanoidArmingItems(m_audioArmingModeCombo);
    connect(m_audioArmingModeCombo, combo, this, &AL_ItemWidgetFactory::onAudioAlarmArmingModeChanged);
    m_audioArmingModeCombo->setCurrentIndex(CustomArming);
}

// ---- kind 4: humanoid detection

void AL_ItemWidgetFactory::createHumanDetectionControls()
{
    createAlarmActionRows();
    // the push settings exist only for a device whose answer carried them
    if (RemoteCfgStore::instance()->HumanFormDetection.PushTimePresent) {
        ensureMember(m_alarmPushArmingModeLabel, this);
        ensureMember(m_alarmPushArmingModeCombo, this);
        ensureMember(m_alarmPushCheck, this);
    }
    ensureMember(m_showIdentifyBoxCheck, this);
    ensureMember(m_timeSlotTable, this);
}

void AL_ItemWidgetFactory::setupHumanDetectionControls()
{
    setupAlarmActionRows(tr("Human"));
    const bool push = m_alarmPushArmingModeCombo && m_alarmPushCheck;
    if (m_alarmPushArmingModeLabel && m_alarmPushArmingModeCombo) {
        m_alarmPushArmingModeLabel->setText(tr("AlarmPushArmingMode"));
        addHumanoidArmingItems(m_alarmPushArmingModeCombo);
        m_alarmPushArmingModeCombo->setCurrentIndex(CustomArming);
        connect(m_alarmPushArmingModeCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                &AL_ItemWidgetFactory::onAlarmPushArmingModeChanged);
    }
    m_showIdentifyBoxCheck->setText(tr("ShowIdentifyBox"));
    if (m_alarmPushCheck)
        m_alarmPushCheck->setText(tr("alarm push"));
    QStringList headers{tr("Time slot"), tr("Light alarm period"), tr("Audible alarm period")};
    if (push) {
        headers << tr("Alarm push peroid");
        m_alarmPushColumn = 3;
    }
    setupTimeSlotTable(headers);
}

// ---- kind 7: humanoid alarm

void AL_ItemWidgetFactory::createHumanoidAlarmControls()
{
    createAlarmActionRows();
    ensureMember(m_alarmPushArmingModeLabel, this);
    ensureMember(m_alarmPushArmingModeCombo, this);
    ensureMember(m_redBlueArmingModeLabel, this);
    ensureMember(m_redBlueArmingModeCombo, this);
    ensureMember(m_trackArmingModeLabel, this);
    ensureMember(m_trackArmingModeCombo, this);
    ensureMember(m_timeSlotTable, this);
    ensureMember(m_humanoidTrackLabel, this);
    ensureMember(m_humanoidTrackCombo, this);
    ensureMember(m_humanoidTraceLabel, this);
    ensureMember(m_humanoidTraceCombo, this);
    ensureMember(m_alarmPushLabel, this);
    ensureMember(m_alarmPushCombo, this);
    ensureMember(m_redBlueLightLabel, this);
    ensureMember(m_redBlueLightCombo, this);
}

void AL_ItemWidgetFactory::setupHumanoidAlarmControls()
{
    const auto combo = QOverload<int>::of(&QComboBox::currentIndexChanged);
    setupAlarmActionRows(tr("humanoid alarm"));
    const struct {
        QLabel *label;
        QComboBox *combo;
        const char *text;
        int index;
        void (AL_ItemWidgetFactory::*slot)(int);
    } arming[] = {
        {m_alarmPushArmingModeLabel, m_alarmPushArmingModeCombo, QT_TR_NOOP("AlarmPushArmingMode"), CustomArming,
         &AL_ItemWidgetFactory::onAlarmPushArmingModeChanged},
        {m_redBlueArmingModeLabel, m_redBlueArmingModeCombo, QT_TR_NOOP("RedBlueLightAlarmArmingMode"), AllDayArming,
         &AL_ItemWidgetFactory::onRedBlueLightAlarmArmingModeChanged},
        {m_trackArmingModeLabel, m_trackArmingModeCombo, QT_TR_NOOP("TrackAlarmArmingMode"), AllDayArming,
         &AL_ItemWidgetFactory::onTrackAlarmArmingModeChanged},
    };
    for (const auto &a : arming) {
        a.label->setText(tr(a.text));
        addHumanoidArmingItems(a.combo);
        a.combo->setCurrentIndex(a.index);
        connect(a.combo, combo, this, a.slot);
    }

    const TDevCapabilityInfo *c = capability();
    QStringList headers{tr("Time slot"), tr("Light alarm period"), tr("Audible alarm period")};
    if (c && c->OfflinePushMsg && devMType() == 101) {
        m_alarmPushColumn = headers.size();
        headers << tr("Alarm push peroid");
    }
    if (c && c->SUPPORT_IOALARM) {
        m_ioAlarmColumn = headers.size();
        headers << tr("IO alarm period");
    }
    if (c && c->iot_ptz_track) {
        m_trackAlarmColumn = headers.size();
        headers << tr("Track alram period");
    }
    setupTimeSlotTable(headers);

    const struct {
        QLabel *label;
        QComboBox *combo;
        const char *text;
    } switches[] = {
        {m_humanoidTrackLabel, m_humanoidTrackCombo, QT_TR_NOOP("humanoid track")},
        {m_humanoidTraceLabel, m_humanoidTraceCombo, QT_TR_NOOP("humanoid trace")},
        {m_alarmPushLabel, m_alarmPushCombo, QT_TR_NOOP("alarm push")},
        {m_redBlueLightLabel, m_redBlueLightCombo, QT_TR_NOOP("red and blue lights alarm")},
    };
    for (const auto &s : switches) {
        s.label->setText(tr(s.text));
        s.combo->addItem(tr("forbidden"));
        s.combo->addItem(tr("enable"));
        s.combo->setCurrentIndex(0);
    }
}

// ---- kind 9: objects thrown from height

void AL_ItemWidgetFactory::createParabolaControls()
{
    ensureMember(m_enableLabel, this);
    ensureMember(m_enableCombo, this);
    ensureMember(m_sensitivityLabel, this);
    ensureMember(m_sensitivitySlider, this);
    ensureMember(m_sensitivityLevelEdit, this);
    ensureMember(m_drawingAreaLabel, this);
    createPreview();
    createRedrawButton();
    ensureMember(m_drawingHintLabel, this);
    ensureMember(m_showIdentifyBoxCheck, this);
    ensureMember(m_showWarningLineCheck, this);
}

void AL_ItemWidgetFactory::setupParabolaControls()
{
    m_enableLabel->setText(tr("High altitude parabola"));
    addHumanoidSwitchItems(m_enableCombo);
    m_enableCombo->setCurrentIndex(-1);
    connect(m_enableCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &AL_ItemWidgetFactory::onCrossBroundaryEnable_currentindexChanged);

    setupSensitivityRow();

    m_drawingAreaLabel->setText(tr("DrawLine Region"));
    m_drawingAreaLabel->setAlignment(Qt::AlignCenter);
    if (OverlayEditor *o = overlay()) {
        o->setParabolaAreaVisible(true);
        o->setParabolaAreaEditable(false);
    }
    m_redrawButton->setImagePath(appRootDir + QStringLiteral("/Skin/Default/MainWinodw/") + QStringLiteral("mw_button"));
    m_redrawButton->setButtonText(tr("ReDrawLine"));
    connect(m_redrawButton, &QPushButton::clicked, this, &AL_ItemWidgetFactory::onReDrawLineBtnClicked);
    m_drawingHintLabel->setText(
        tr("After clicking \"ReDrawLine\", click the four \ncorners of the target area in the line drawing area"));
    m_showIdentifyBoxCheck->setText(tr("ShowTrackLine"));
    m_showWarningLineCheck->setText(tr("ShowWarningLine"));
}
