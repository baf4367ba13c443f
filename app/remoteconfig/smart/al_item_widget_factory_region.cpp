// The create and set-up steps of the region and cross-boundary family: the basic form
// (kinds 0 and 1), the V1 form with the humanoid alarm actions (5 and 6) and the vehicle
// form (10 and 11). The two members of a form differ only in the enable caption, the
// direction items, the overlay shape and the drawing hint.

#include "al_item_widget_factory.h"

#include "app_globals.h"
#include "config_preview.h"
#include "push_button.h"
#include "t_dev_capability_info.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTime>
#include <QTimeEdit>

namespace {

template <class T>
void ensure(T *&member, QWidget *parent)
{
    if (!member)
        member = new T(parent);
}

void addArmingItems(QComboBox *combo)
{
    combo->addItem(AL_ItemWidgetFactory::tr("All day arming"));
    combo->addItem(AL_ItemWidgetFactory::tr("Night arming"));
    combo->addItem(AL_ItemWidgetFactory::tr("Custom arming"));
}

void addSwitchItems(QComboBox *combo)
{
    combo->addItem(AL_ItemWidgetFactory::tr("Forbidden"));
    combo->addItem(AL_ItemWidgetFactory::tr("Enable"));
}

} // namespace

bool AL_ItemWidgetFactory::isRegionCrossKind() const
{
    switch (m_kind) {
    case KindRegion:
    case KindCross:
    case KindRegionV1:
    case KindCrossV1:
    case KindVehicleRegion:
    case KindVehicleCross:
        return true;
    default:
        return false;
    }
}

bool AL_ItemWidgetFactory::isRegionKind() const
{
    return m_kind == KindRegion || m_kind == KindRegionV1 || m_kind == KindVehicleRegion;
}

bool AL_ItemWidgetFactory::isBasicForm() const
{
    return m_kind == KindRegion || m_kind == KindCross;
}

bool AL_ItemWidgetFactory::isV1Form() const
{
    return m_kind == KindRegionV1 || m_kind == KindCrossV1;
}

void AL_ItemWidgetFactory::createRegionCrossControls()
{
    const bool basic = isBasicForm();
    const bool v1 = isV1Form();
    ensure(m_enableLabel, this);
    ensure(m_enableCombo, this);
    ensure(m_directionLabel, this);
    ensure(m_directionCombo, this);
    ensure(m_sensitivityLabel, this);
    ensure(m_sensitivitySlider, this);
    ensure(m_sensitivityLevelEdit, this);
    if (basic) {
        ensure(m_alarmTimeLabel, this);
        ensure(m_alarmStartEdit, this);
        ensure(m_alarmTimeDash, this);
        ensure(m_alarmEndEdit, this);
    }
    ensure(m_lightAlarmLabel, this);
    ensure(m_lightAlarmCombo, this);
    ensure(m_audioAlarmLabel, this);
    ensure(m_audioAlarmCombo, this);
    if (basic) {
        ensure(m_alarmDurationLabel, this);
        ensure(m_alarmDurationSlider, this);
        ensure(m_alarmDurationEdit, this);
    } else {
        ensure(m_lightAlarmDurationLabel, this);
        ensure(m_lightAlarmDurationSlider, this);
        ensure(m_lightAlarmDurationEdit, this);
        ensure(m_lightArmingModeLabel, this);
        ensure(m_lightArmingModeCombo, this);
        ensure(m_audioAlarmTimesLabel, this);
        ensure(m_audioAlarmTimesSlider, this);
        ensure(m_audioAlarmTimesEdit, this);
        ensure(m_audioArmingModeLabel, this);
        ensure(m_audioArmingModeCombo, this);
        ensure(m_alarmPushArmingModeLabel, this);
        ensure(m_alarmPushArmingModeCombo, this);
        if (v1) {
            ensure(m_redBlueArmingModeLabel, this);
            ensure(m_redBlueArmingModeCombo, this);
            ensure(m_trackArmingModeLabel, this);
            ensure(m_trackArmingModeCombo, this);
        }
        ensure(m_timeSlotTable, this);
    }
    ensure(m_drawingAreaLabel, this);
    createPreview();
    createRedrawButton();
    ensure(m_drawingHintLabel, this);
    ensure(m_showIdentifyBoxCheck, this);
    ensure(m_showWarningLineCheck, this);
    if (!basic)
        ensure(m_alarmPushCheck, this);
    if (v1) {
        ensure(m_humanoidTrackCheck, this);
        ensure(m_humanoidCenterCheck, this);
        ensure(m_redBlueLightCheck, this);
    }
}

void AL_ItemWidgetFactory::setupRegionCrossControls()
{
    const bool region = isRegionKind();
    const bool basic = isBasicForm();
    const bool v1 = isV1Form();
    const auto combo = QOverload<int>::of(&QComboBox::currentIndexChanged);

    m_enableLabel->setText(region ? tr("Region") : tr("CrossBroundary"));
    addSwitchItems(m_enableCombo);
    m_enableCombo->setCurrentIndex(-1);
    connect(m_enableCombo, combo, this, &AL_ItemWidgetFactory::onCrossBroundaryEnable_currentindexChanged);
    if (m_kind == KindCross) {
        m_enableLabel->setMinimumWidth(50);
        m_enableCombo->setMinimumWidth(80);
    }

    m_directionLabel->setText(tr("Direction"));
    m_directionCombo->addItem(tr("Bothway"));
    if (region) {
        m_directionCombo->addItem(tr("Enter"));
        m_directionCombo->addItem(tr("Leave"));
    } else {
        m_directionCombo->addItem(tr("One way"));
    }
    m_directionCombo->setCurrentIndex(0);
    connect(m_directionCombo, combo, this, &AL_ItemWidgetFactory::onDerection_currentindexChanged);

    setupSensitivityRow();

    if (basic) {
        m_alarmTimeLabel->setText(tr("AlarmTime"));
        for (QTimeEdit *e : {m_alarmStartEdit, m_alarmEndEdit}) {
            e->setDisplayFormat(tr("hh:mm:ss"));
            e->setTime(QTime(0, 0, 0));
        }
        m_alarmTimeDash->setText(QStringLiteral("-"));
    }

    m_lightAlarmLabel->setText(tr("LightAlarm"));
    addSwitchItems(m_lightAlarmCombo);
    m_lightAlarmCombo->setCurrentIndex(0);

    if (!basic) {
        m_lightAlarmDurationLabel->setText(tr("Light Alarm Duration"));
        m_lightAlarmDurationSlider->setOrientation(Qt::Horizontal);
        m_lightAlarmDurationSlider->setRange(1, 60);
        m_lightAlarmDurationSlider->setValue(1);
        connect(m_lightAlarmDurationSlider, &QSlider::valueChanged, this,
                &AL_ItemWidgetFactory::onSetLightAlarmDurationValue);
        m_lightAlarmDurationEdit->setText(tr("1 s"));
        m_lightAlarmDurationEdit->setReadOnly(true);

        m_lightArmingModeLabel->setText(tr("LightAlarmArmingMode"));
        addArmingItems(m_lightArmingModeCombo);
        // connected first: the move to "Custom arming" runs the slot once on an empty table
        connect(m_lightArmingModeCombo, combo, this, &AL_ItemWidgetFactory::onLightAlarmArmingModeChanged);
        m_lightArmingModeCombo->setCurrentIndex(CustomArming);
    }

    m_audioAlarmLabel->setText(tr("AudioAlarm"));
    addSwitchItems(m_audioAlarmCombo);
    m_audioAlarmCombo->setCurrentIndex(0);

    if (basic) {
        m_alarmDurationLabel->setText(tr("AlarmDuration"));
        m_alarmDurationSlider->setOrientation(Qt::Horizontal);
        m_alarmDurationSlider->setRange(1, 60);
        m_alarmDurationSlider->setValue(1);
        connect(m_alarmDurationSlider, &QSlider::valueChanged, this, &AL_ItemWidgetFactory::onSetAlarmDurationValue);
        m_alarmDurationEdit->setText(tr("1 s"));
        m_alarmDurationEdit->setReadOnly(true);
    } else {
        m_audioAlarmTimesLabel->setText(tr("AudioAlarmTimes"));
        m_audioAlarmTimesSlider->setOrientation(Qt::Horizontal);
        m_audioAlarmTimesSlider->setRange(1, 10);
        m_audioAlarmTimesSlider->setPageStep(1);
        m_audioAlarmTimesSlider->setValue(1);
        connect(m_audioAlarmTimesSlider, &QSlider::valueChanged, this,
                &AL_ItemWidgetFactory::onSetAudioAlarmTimesValue);
        m_audioAlarmTimesEdit->setText(QStringLiteral("1"));
        m_audioAlarmTimesEdit->setReadOnly(true);

        m_audioArmingModeLabel->setText(tr("AudioAlarmArmingMode"));
        addArmingItems(m_audioArmingModeCombo);
        connect(m_audioArmingModeCombo, combo, this, &AL_ItemWidgetFactory::onAudioAlarmArmingModeChanged);
        m_audioArmingModeCombo->setCurrentIndex(CustomArming);

        m_alarmPushArmingModeLabel->setText(tr("AlarmPushArmingMode"));
        addArmingItems(m_alarmPushArmingModeCombo);
        connect(m_alarmPushArmingModeCombo, combo, this, &AL_ItemWidgetFactory::onAlarmPushArmingModeChanged);
        m_alarmPushArmingModeCombo->setCurrentIndex(CustomArming);
    }

    if (v1) {
        m_redBlueArmingModeLabel->setText(tr("RedBlueLightAlarmArmingMode"));
        addArmingItems(m_redBlueArmingModeCombo);
        m_redBlueArmingModeCombo->setCurrentIndex(AllDayArming);
        connect(m_redBlueArmingModeCombo, combo, this, &AL_ItemWidgetFactory::onRedBlueLightAlarmArmingModeChanged);
        m_trackArmingModeLabel->setText(tr("TrackAlarmArmingMode"));
        addArmingItems(m_trackArmingModeCombo);
        m_trackArmingModeCombo->setCurrentIndex(AllDayArming);
        connect(m_trackArmingModeCombo, combo, this, &AL_ItemWidgetFactory::onTrackAlarmArmingModeChanged);
    }

    // the time-slot table: three fixed columns, then the optional schedules
    if (m_timeSlotTable) {
        QStringList headers{tr("Time slot"), tr("Light alarm period"), tr("Audible alarm period")};
        if (v1) {
            const TDevCapabilityInfo *c = m_capability.get();
            if (c && c->OfflinePushMsg && m_devMType == 101) {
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
        } else {
            m_alarmPushColumn = headers.size();
            headers << tr("Alarm push peroid");
        }
        setupTimeSlotTable(headers);
    }

    m_drawingAreaLabel->setText(tr("DrawLine Region"));
    if (OverlayEditor *o = overlay()) {
        if (region) {
            o->setRegionVisible(1);
            o->setRegionEditable(false);
        } else {
            o->setCrossLineVisible(1);
            o->setCrossLineEditable(false);
        }
    }

    m_redrawButton->setImagePath(appRootDir + QStringLiteral("/Skin/Default/MainWinodw/") + QStringLiteral("mw_button"));
    m_redrawButton->setButtonText(tr("ReDrawLine"));
    connect(m_redrawButton, &QPushButton::clicked, this, &AL_ItemWidgetFactory::onReDrawLineBtnClicked);

    m_drawingHintLabel->setText(
        region ? tr("After clicking \"ReDrawLine\", click the four \ncorners of the target area in the line drawing area")
               : tr("After clicking \"ReDrawLine\", Click the start and end \nof the boundary in the line drawing area"));

    m_showIdentifyBoxCheck->setText(tr("ShowIdentifyBox"));
    m_showWarningLineCheck->setText(tr("ShowWarningLine"));
    if (m_alarmPushCheck)
        m_alarmPushCheck->setText(tr("alarm push"));
    if (v1) {
        m_humanoidTrackCheck->setText(tr("humanoid track"));
        m_humanoidCenterCheck->setText(tr("humanoid center"));
        m_redBlueLightCheck->setText(tr("red and blue lights alarm"));
    }
}
