// The create and set-up steps of kind 3, the licence-plate rows: recognition on or off,
// real-time or coil detection, the light and audio alarms, the alarm duration, the
// strong-light suppression, three schedules and the recognition area over the preview.

#include "al_item_widget_factory.h"

#include "app_globals.h"
#include "config_preview.h"
#include "push_button.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>

namespace {

template <class T>
void ensurePlateControl(T *&member, QWidget *parent)
{
    if (!member)
        member = new T(parent);
}

} // namespace

void AL_ItemWidgetFactory::createPlateControls()
{
    ensurePlateControl(m_enableLabel, this);
    ensurePlateControl(m_enableCombo, this);
    ensurePlateControl(m_detectionModeLabel, this);
    ensurePlateControl(m_detectionModeCombo, this);
    ensurePlateControl(m_lightAlarmLabel, this);
    ensurePlateControl(m_lightAlarmCombo, this);
    ensurePlateControl(m_audioAlarmLabel, this);
    ensurePlateControl(m_audioAlarmCombo, this);
    ensurePlateControl(m_alarmDurationLabel, this);
    ensurePlateControl(m_alarmDurationSlider, this);
    ensurePlateControl(m_alarmDurationEdit, this);
    ensurePlateControl(m_strongLightLabel, this);
    ensurePlateControl(m_strongLightSlider, this);
    ensurePlateControl(m_strongLightEdit, this);
    ensurePlateControl(m_timeSlotTable, this);
    ensurePlateControl(m_drawingAreaLabel, this);
    createPreview();
    createRedrawButton();
    ensurePlateControl(m_drawingHintLabel, this);
    ensurePlateControl(m_showWarningLineCheck, this);
}

void AL_ItemWidgetFactory::setupPlateControls()
{
    m_enableLabel->setText(tr("License Plate Recognition"));
    m_enableCombo->addItem(tr("Forbidden"));
    m_enableCombo->addItem(tr("Enable"));
    m_enableCombo->setCurrentIndex(-1);
    connect(m_enableCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &AL_ItemWidgetFactory::onCrossBroundaryEnable_currentindexChanged);

    m_detectionModeLabel->setText(tr("Detection mode"));
    m_detectionModeCombo->addItem(tr("Real-time mode"));
    m_detectionModeCombo->addItem(tr("Coil mode"));
    m_detectionModeCombo->setCurrentIndex(0);

    m_lightAlarmLabel->setText(tr("LightAlarm"));
    m_lightAlarmCombo->addItem(tr("Forbidden"));
    m_lightAlarmCombo->addItem(tr("Enable"));
    m_lightAlarmCombo->setCurrentIndex(0);
    m_audioAlarmLabel->setText(tr("AudioAlarm"));
    m_audioAlarmCombo->addItem(tr("Forbidden"));
    m_audioAlarmCombo->addItem(tr("Enable"));
    m_audioAlarmCombo->setCurrentIndex(0);

    // range and value before the connection: the box gets its first text below
    m_alarmDurationLabel->setText(tr("AlarmDuration"));
    m_alarmDurationSlider->setOrientation(Qt::Horizontal);
    m_alarmDurationSlider->setRange(1, 60);
    m_alarmDurationSlider->setValue(1);
    connect(m_alarmDurationSlider, &QSlider::valueChanged, this, &AL_ItemWidgetFactory::onSetAlarmDurationValue);
    m_alarmDurationEdit->setText(tr("1 s"));
    m_alarmDurationEdit->setReadOnly(true);

    m_strongLightLabel->setText(tr("Strong light suppression"));
    m_strongLightLabel->setToolTip(m_strongLightLabel->text());   // the caption is held to 100 pixels
    m_strongLightSlider->setOrientation(Qt::Horizontal);
    m_strongLightSlider->setRange(1, 100);
    m_strongLightSlider->setValue(1);
    connect(m_strongLightSlider, &QSlider::valueChanged, this,
            &AL_ItemWidgetFactory::onSetStrongLightSupprSensValue);
    m_strongLightEdit->setText(QStringLiteral("1"));
    m_strongLightEdit->setReadOnly(true);

    setupTimeSlotTable({tr("Time slot"), tr("License plate recognition period"), tr("Light alarm period"),
                        tr("Audible alarm period")});

    m_drawingAreaLabel->setText(tr("DrawLine Region"));
    if (OverlayEditor *o = overlay()) {
        // drawn, but only the redraw button makes it editable
        o->setPlateAreaVisible(true);
        o->setPlateAreaEditable(false);
    }

    m_redrawButton->setImagePath(appRootDir + QStringLiteral("/Skin/Default/MainWinodw/") + QStringLiteral("mw_button"));
    m_redrawButton->setButtonText(tr("ReDrawLine"));
    connect(m_redrawButton, &QPushButton::clicked, this, &AL_ItemWidgetFactory::onReDrawLineBtnClicked);

    m_drawingHintLabel->setText(
        tr("After clicking \"ReDrawLine\", click the four \ncorners of the target area in the line drawing area"));
    m_showWarningLineCheck->setText(tr("ShowWarningLine"));
}
