#include "al_item_widget_factory.h"

#include "al_smart_page.h"
#include "app_globals.h"
#include "config_preview.h"
#include "edit_time_slot_widget.h"
#include "my_label.h"
#include "push_button.h"
#include "remote_cfg_widget.h"
#include "skin_utils.h"
#include "t_dev_capability_info.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTime>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

const QString kEmptyTime = QStringLiteral("00:00:00");

QWidget *slotWidgetAt(QWidget *cell, int item)
{
    if (!cell || !cell->layout())
        return nullptr;
    QLayoutItem *li = cell->layout()->itemAt(item);
    return li ? li->widget() : nullptr;
}

// a slider with its value edit beside it (9 : 1)
QWidget *sliderRow(QSlider *slider, QLineEdit *edit)
{
    auto *w = new QWidget;
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(slider, 9);
    if (edit) {
        // room for a value such as "60 s", which the 9 : 1 split would cut
        edit->setMinimumWidth(qMax(edit->minimumWidth(), edit->fontMetrics().horizontalAdvance(QStringLiteral("000 s")) + 12));
        row->addWidget(edit, 1);
    }
    return w;
}

} // namespace

AL_ItemWidgetFactory::AL_ItemWidgetFactory(int kind, RemoteCfg_Widget *ownerPage, int channel)
    : QWidget(nullptr), m_ownerPage(ownerPage), m_kind(kind), m_channel(channel)
{
}

AL_ItemWidgetFactory::~AL_ItemWidgetFactory() = default;

void AL_ItemWidgetFactory::setCapability(const TDevCapabilityInfo *capability)
{
    if (!capability)
        return;
    if (!m_capability)
        m_capability = std::make_unique<TDevCapabilityInfo>();
    *m_capability = *capability;
}

void AL_ItemWidgetFactory::setDevMType(int type)
{
    m_devMType = type;
}

void AL_ItemWidgetFactory::createControls()
{
    switch (m_kind) {
    case KindFace:
        createFaceControls();
        setupFaceControls();
        break;
    case KindPlate:
        createPlateControls();
        setupPlateControls();
        break;
    case KindRegion:
    case KindCross:
    case KindRegionV1:
    case KindCrossV1:
    case KindVehicleRegion:
    case KindVehicleCross:
        createRegionCrossControls();
        setupRegionCrossControls();
        break;
    case KindHumanDetection:
        createHumanDetectionControls();
        setupHumanDetectionControls();
        break;
    case KindHumanoidAlarm:
        createHumanoidAlarmControls();
        setupHumanoidAlarmControls();
        break;
    case KindParabola:
        createParabolaControls();
        setupParabolaControls();
        break;
    default:
        // the other kinds get their steps with their pages; 8 is no kind
        break;
    }
}

// ---- kind 2: face recognition

void AL_ItemWidgetFactory::createFaceControls()
{
    if (!m_enableLabel)
        m_enableLabel = new QLabel(this);
    if (!m_enableCombo)
        m_enableCombo = new QComboBox(this);
    if (!m_sensitivityLabel)
        m_sensitivityLabel = new QLabel(this);
    if (!m_sensitivitySlider)
        m_sensitivitySlider = new QSlider(this);
    if (!m_sensitivityLevelEdit)
        m_sensitivityLevelEdit = new QLineEdit(this);
    if (!m_lightAlarmLabel)
        m_lightAlarmLabel = new QLabel(this);
    if (!m_lightAlarmCombo)
        m_lightAlarmCombo = new QComboBox(this);
    if (!m_audioAlarmLabel)
        m_audioAlarmLabel = new QLabel(this);
    if (!m_audioAlarmCombo)
        m_audioAlarmCombo = new QComboBox(this);
    if (!m_alarmDurationLabel)
        m_alarmDurationLabel = new QLabel(this);
    if (!m_alarmDurationSlider)
        m_alarmDurationSlider = new QSlider(this);
    if (!m_alarmDurationEdit)
        m_alarmDurationEdit = new QLineEdit(this);
    if (!m_timeSlotTable)
        m_timeSlotTable = new QTableWidget(this);
    if (!m_drawingAreaLabel)
        m_drawingAreaLabel = new QLabel(this);
    createPreview();
    createRedrawButton();
    if (!m_drawingHintLabel)
        m_drawingHintLabel = new QLabel(this);
    if (!m_showIdentifyBoxCheck)
        m_showIdentifyBoxCheck = new QCheckBox(this);
    if (!m_showWarningLineCheck)
        m_showWarningLineCheck = new QCheckBox(this);
}

void AL_ItemWidgetFactory::setupFaceControls()
{
    m_enableLabel->setText(tr("Face recognition"));
    m_enableCombo->addItem(tr("Forbidden"));
    m_enableCombo->addItem(tr("Enable"));
    m_enableCombo->setCurrentIndex(-1);
    connect(m_enableCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &AL_ItemWidgetFactory::onCrossBroundaryEnable_currentindexChanged);

    setupSensitivityRow();

    m_lightAlarmLabel->setText(tr("LightAlarm"));
    m_lightAlarmCombo->addItem(tr("Forbidden"));
    m_lightAlarmCombo->addItem(tr("Enable"));
    m_lightAlarmCombo->setCurrentIndex(0);
    m_audioAlarmLabel->setText(tr("AudioAlarm"));
    m_audioAlarmCombo->addItem(tr("Forbidden"));
    m_audioAlarmCombo->addItem(tr("Enable"));
    m_audioAlarmCombo->setCurrentIndex(0);

    m_alarmDurationLabel->setText(tr("AlarmDuration"));
    m_alarmDurationSlider->setOrientation(Qt::Horizontal);
    m_alarmDurationSlider->setRange(1, 60);
    m_alarmDurationSlider->setValue(1);
    connect(m_alarmDurationSlider, &QSlider::valueChanged, this, &AL_ItemWidgetFactory::onSetAlarmDurationValue);
    m_alarmDurationEdit->setText(tr("1 s"));
    m_alarmDurationEdit->setReadOnly(true);

    setupTimeSlotTable({tr("Time slot"), tr("Face recognition period"), tr("Light alarm period"),
                        tr("Audible alarm period")});

    m_drawingAreaLabel->setText(tr("DrawLine Region"));
    if (OverlayEditor *o = overlay()) {
        o->setFaceAreaVisible(true);
        o->setFaceAreaEditable(false);
    }

    m_redrawButton->setImagePath(appRootDir + QStringLiteral("/Skin/Default/MainWinodw/") + QStringLiteral("mw_button"));
    m_redrawButton->setButtonText(tr("ReDrawLine"));
    connect(m_redrawButton, &QPushButton::clicked, this, &AL_ItemWidgetFactory::onReDrawLineBtnClicked);

    m_drawingHintLabel->setText(
        tr("After clicking \"ReDrawLine\", click the four \ncorners of the target area in the line drawing area"));
    m_showIdentifyBoxCheck->setText(tr("ShowIdentifyBox"));
    m_showWarningLineCheck->setText(tr("ShowWarningLine"));
}

// ---- shared create steps

void AL_ItemWidgetFactory::createPreview()
{
    if (m_glPreview || m_d3dPreview)
        return;
    if (renderMode == 1)
        m_d3dPreview = new ZEL_VideoView_RmCfg_D3D(this, m_channel);
    else
        m_glPreview = new ZEL_VideoView_RmCfg(this, m_channel);
}

void AL_ItemWidgetFactory::createRedrawButton()
{
    if (!m_redrawButton)
        m_redrawButton = new PushButton(this);
}

QWidget *AL_ItemWidgetFactory::previewView() const
{
    if (renderMode == 1 && m_d3dPreview)
        return m_d3dPreview;
    if (m_glPreview)
        return m_glPreview;
    return m_d3dPreview;
}

OverlayEditor *AL_ItemWidgetFactory::overlay() const
{
    if (QWidget *v = previewView()) {
        if (v == m_glPreview)
            return m_glPreview;
        return m_d3dPreview;
    }
    return nullptr;
}

bool AL_ItemWidgetFactory::isPreviewing() const
{
    QWidget *v = previewView();
    if (!v)
        return false;
    return v == m_glPreview ? m_glPreview->isPreviewing() : m_d3dPreview->isPreviewing();
}

int AL_ItemWidgetFactory::startPreview(DKV_DEV_INFO *device, void *ownerValue, int stream)
{
    QWidget *v = previewView();
    if (!v)
        return -1;
    return v == m_glPreview ? m_glPreview->startPreview(device, ownerValue, stream)
                            : m_d3dPreview->startPreview(device, ownerValue, stream);
}

int AL_ItemWidgetFactory::stopPreview(DKV_DEV_INFO *device, int stream)
{
    QWidget *v = previewView();
    if (!v)
        return -1;
    return v == m_glPreview ? m_glPreview->stopPreview(device, stream) : m_d3dPreview->stopPreview(device, stream);
}

// ---- sensitivity

void AL_ItemWidgetFactory::setupSensitivityRow()
{
    if (m_sensitivityLabel)
        m_sensitivityLabel->setText(tr("Sensitivity"));
    if (m_sensitivitySlider) {
        m_sensitivitySlider->setOrientation(Qt::Horizontal);
        m_sensitivitySlider->setRange(0, 4);
        m_sensitivitySlider->setValue(1);
        m_sensitivitySlider->setTickInterval(1);
        m_sensitivitySlider->setSingleStep(1);
        m_sensitivitySlider->setPageStep(1);
        m_sensitivitySlider->setTickPosition(QSlider::TicksAbove);
        connect(m_sensitivitySlider, &QSlider::valueChanged, this, &AL_ItemWidgetFactory::onSetSensitivityValue);
    }
    if (m_sensitivityLevelEdit) {
        m_sensitivityLevelEdit->setText(sensitivityLevelText(m_sensitivitySlider ? m_sensitivitySlider->value() : 1));
        m_sensitivityLevelEdit->setReadOnly(true);
        // wide enough for the longest level name, which the 9 : 1 row would cut
        int widest = 0;
        for (int p = 0; p <= 4; ++p)
            widest = qMax(widest, m_sensitivityLevelEdit->fontMetrics().horizontalAdvance(sensitivityLevelText(p)));
        m_sensitivityLevelEdit->setMinimumWidth(widest + 12);
    }
}

QString AL_ItemWidgetFactory::sensitivityLevelText(int position) const
{
    switch (position) {
    case 0: return tr("low");
    case 1: return tr("standard-");
    case 2: return tr("standard");
    case 3: return tr("standard+");
    case 4: return tr("high");
    default: return QString();
    }
}

int AL_ItemWidgetFactory::sensitivityPosition(int v)
{
    if (v <= 3)
        return 0;
    if (v <= 9)
        return 1;
    if (v <= 25)
        return 2;
    if (v <= 70)
        return 3;
    return 4;
}

int AL_ItemWidgetFactory::sensitivityValueOf(int position)
{
    static const int kValues[] = {3, 9, 25, 65, 100};
    return position >= 0 && position <= 4 ? kValues[position] : 0;
}

void AL_ItemWidgetFactory::setSensitivityLevel(int deviceValue)
{
    if (m_sensitivitySlider)
        m_sensitivitySlider->setValue(sensitivityPosition(deviceValue));
}

int AL_ItemWidgetFactory::sensitivityValue() const
{
    return m_sensitivitySlider ? sensitivityValueOf(m_sensitivitySlider->value()) : 0;
}

// ---- time-slot table

QWidget *AL_ItemWidgetFactory::makeSlotCell()
{
    auto *cell = new QWidget;
    auto *row = new QHBoxLayout(cell);
    row->setContentsMargins(0, 0, 0, 0);
    auto *start = new MyLabel(cell);
    start->setText(kEmptyTime);
    start->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *dash = new MyLabel(cell);
    dash->setText(QStringLiteral("-"));
    dash->setAlignment(Qt::AlignCenter);
    auto *end = new MyLabel(cell);
    end->setText(kEmptyTime);
    end->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto *add = new QPushButton(cell);
    add->setFixedSize(16, 16);
    setButtonSkin(add, SkinMainWindow, QStringLiteral("add.png"), QStringLiteral("addA.png"),
                  QStringLiteral("addA.png"));
    row->addWidget(start, 1);
    row->addWidget(dash, 0);
    row->addWidget(end, 1);
    row->addWidget(add, 1);
    for (MyLabel *l : {start, dash, end}) {
        l->hide();
        connect(l, &MyLabel::clicked, this, &AL_ItemWidgetFactory::onTimeSoltEditWidgetClicked);
    }
    connect(add, &QPushButton::clicked, this, &AL_ItemWidgetFactory::onTimeSoltEditWidgetClicked);
    return cell;
}

void AL_ItemWidgetFactory::setupTimeSlotTable(const QStringList &headers)
{
    QTableWidget *t = m_timeSlotTable;
    if (!t)
        return;
    t->setColumnCount(headers.size());
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->horizontalHeader()->setHighlightSections(false);
    t->verticalHeader()->setVisible(false);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setStyleSheet(QStringLiteral("selection-background-color:lightblue;"));
    t->setHorizontalHeaderLabels(headers);
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    t->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    t->verticalHeader()->setDefaultSectionSize(21);
    if (m_kind == KindFace || m_kind == KindPlate || m_kind == KindHumanDetection)
        t->verticalHeader()->setStretchLastSection(true);
    t->clearContents();
    t->setRowCount(0);
    t->setRowCount(kSlotRows);
    for (int row = 0; row < kSlotRows; ++row) {
        auto *number = new QTableWidgetItem(QString::number(row + 1));
        number->setTextAlignment(Qt::AlignCenter);
        t->setItem(row, 0, number);
        for (int column = 1; column < headers.size(); ++column)
            t->setCellWidget(row, column, makeSlotCell());
    }
}

QWidget *AL_ItemWidgetFactory::slotCell(int row, int column) const
{
    return m_timeSlotTable ? m_timeSlotTable->cellWidget(row, column) : nullptr;
}

QString AL_ItemWidgetFactory::slotText(QWidget *cell, int item)
{
    if (auto *label = qobject_cast<QLabel *>(slotWidgetAt(cell, item)))
        return label->text();
    return QString();
}

void AL_ItemWidgetFactory::setSlotText(QWidget *cell, int item, const QString &text)
{
    if (auto *label = qobject_cast<QLabel *>(slotWidgetAt(cell, item)))
        label->setText(text);
}

void AL_ItemWidgetFactory::showSlotEmpty(QWidget *cell)
{
    QWidget *w[4];
    for (int i = 0; i < 4; ++i)
        if (!(w[i] = slotWidgetAt(cell, i)))
            return;
    w[SlotAddButton]->show();
    for (int i = 0; i < 3; ++i)
        w[i]->hide();
}

void AL_ItemWidgetFactory::showSlotSet(QWidget *cell)
{
    QWidget *w[4];
    for (int i = 0; i < 4; ++i)
        if (!(w[i] = slotWidgetAt(cell, i)))
            return;
    for (int i = 0; i < 3; ++i)
        w[i]->show();
    w[SlotAddButton]->hide();
}

bool AL_ItemWidgetFactory::slotShownSet(QWidget *cell)
{
    QWidget *add = slotWidgetAt(cell, SlotAddButton);
    return add && add->isHidden();
}

QString AL_ItemWidgetFactory::periodString(int column, int *count) const
{
    if (!m_timeSlotTable)
        return QString();
    int n = 0;
    QString out = QStringLiteral("");
    for (int row = 0; row < kSlotRows; ++row) {
        QWidget *cell = slotCell(row, column);
        if (!slotWidgetAt(cell, SlotStart) || !slotWidgetAt(cell, SlotDash) || !slotWidgetAt(cell, SlotEnd))
            continue;
        const QString s = slotText(cell, SlotStart), m = slotText(cell, SlotDash), e = slotText(cell, SlotEnd);
        if (s == kEmptyTime && e == kEmptyTime)
            continue;
        out += QLatin1Char('[') + s + m + e + QStringLiteral("],");
        ++n;
    }
    if (count)
        *count = n;
    return out;
}

QString AL_ItemWidgetFactory::periodPairs(int column, int rows) const
{
    if (!m_timeSlotTable)
        return QString();
    QString out = QStringLiteral("");
    for (int row = 0; row < rows; ++row) {
        QWidget *cell = slotCell(row, column);
        if (!qobject_cast<QLabel *>(slotWidgetAt(cell, SlotStart)) || !qobject_cast<QLabel *>(slotWidgetAt(cell, SlotEnd)))
            continue;
        out += slotText(cell, SlotStart) + QLatin1Char(',') + slotText(cell, SlotEnd) + QLatin1Char(',');
    }
    return out;
}

void AL_ItemWidgetFactory::setColumnEnabled(int column, bool enabled)
{
    if (!m_timeSlotTable || column < 0)
        return;
    for (int row = 0; row < m_timeSlotTable->rowCount(); ++row)
        if (QWidget *cell = slotCell(row, column))
            cell->setEnabled(enabled);
}

// ---- visibility groups

void AL_ItemWidgetFactory::setAlarmRowsVisible(bool visible)
{
    for (QWidget *w : std::initializer_list<QWidget *>{
             m_lightAlarmLabel, m_lightAlarmCombo, m_lightAlarmDurationLabel, m_lightAlarmDurationSlider,
             m_lightAlarmDurationEdit, m_lightArmingModeLabel, m_lightArmingModeCombo, m_audioAlarmLabel,
             m_audioAlarmCombo, m_audioAlarmTimesLabel, m_audioAlarmTimesSlider, m_audioAlarmTimesEdit,
             m_audioArmingModeLabel, m_audioArmingModeCombo, m_timeSlotTable})
        if (w)
            w->setVisible(visible);
}

void AL_ItemWidgetFactory::setTrackRowsVisible(bool visible)
{
    for (QWidget *w : std::initializer_list<QWidget *>{m_humanoidTrackLabel, m_humanoidTrackCombo,
                                                       m_humanoidTraceLabel, m_humanoidTraceCombo})
        if (w)
            w->setVisible(visible);
}

// ---- slots

void AL_ItemWidgetFactory::onSetSensitivityValue(int)
{
    if (m_sensitivityLevelEdit && m_sensitivitySlider)
        m_sensitivityLevelEdit->setText(sensitivityLevelText(m_sensitivitySlider->value()));
}

void AL_ItemWidgetFactory::onSetAlarmDurationValue(int)
{
    if (m_alarmDurationEdit && m_alarmDurationSlider)
        m_alarmDurationEdit->setText(tr("%1 s").arg(m_alarmDurationSlider->value()));
}

void AL_ItemWidgetFactory::onSetStrongLightSupprSensValue(int)
{
    if (m_strongLightEdit && m_strongLightSlider)
        m_strongLightEdit->setText(QStringLiteral("%1").arg(m_strongLightSlider->value()));
}

void AL_ItemWidgetFactory::onSetLightAlarmDurationValue(int)
{
    if (m_lightAlarmDurationEdit && m_lightAlarmDurationSlider)
        m_lightAlarmDurationEdit->setText(tr("%1 s").arg(m_lightAlarmDurationSlider->value()));
}

void AL_ItemWidgetFactory::onSetAudioAlarmTimesValue(int)
{
    if (m_audioAlarmTimesEdit && m_audioAlarmTimesSlider)
        m_audioAlarmTimesEdit->setText(QStringLiteral("%1").arg(m_audioAlarmTimesSlider->value()));
}

void AL_ItemWidgetFactory::onLightAlarmArmingModeChanged(int index)
{
    setColumnEnabled(1, index == CustomArming);
}

void AL_ItemWidgetFactory::onAudioAlarmArmingModeChanged(int index)
{
    setColumnEnabled(2, index == CustomArming);
}

void AL_ItemWidgetFactory::onAlarmPushArmingModeChanged(int index)
{
    setColumnEnabled(m_alarmPushColumn, index == CustomArming);
}

void AL_ItemWidgetFactory::onRedBlueLightAlarmArmingModeChanged(int index)
{
    setColumnEnabled(m_ioAlarmColumn, index == CustomArming);
}

void AL_ItemWidgetFactory::onTrackAlarmArmingModeChanged(int index)
{
    setColumnEnabled(m_trackAlarmColumn, index == CustomArming);
}

void AL_ItemWidgetFactory::onCrossBroundaryEnable_currentindexChanged(int index)
{
    const bool on = index != 0;
    for (QWidget *w : std::initializer_list<QWidget *>{
             m_directionCombo, m_detectionModeCombo, m_sensitivitySlider, m_sensitivityLevelEdit, m_alarmStartEdit,
             m_alarmEndEdit, m_lightAlarmCombo, m_lightAlarmDurationSlider, m_lightAlarmDurationEdit,
             m_lightArmingModeCombo, m_audioAlarmCombo, m_audioAlarmTimesSlider, m_audioAlarmTimesEdit,
             m_audioArmingModeCombo, m_alarmPushArmingModeCombo, m_redBlueArmingModeCombo, m_trackArmingModeCombo,
             m_alarmDurationSlider, m_alarmDurationEdit, m_strongLightSlider, m_strongLightEdit, m_redrawButton,
             m_timeSlotTable, m_showIdentifyBoxCheck, m_showWarningLineCheck, m_humanoidTrackCheck,
             m_alarmPushCheck, m_redBlueLightCheck, m_humanoidCenterCheck, m_humanoidTrackCombo,
             m_humanoidTraceCombo, m_alarmPushCombo, m_redBlueLightCombo})
        if (w)
            w->setEnabled(on);
}

void AL_ItemWidgetFactory::onDerection_currentindexChanged(int index)
{
    if (m_kind != KindCross && m_kind != KindCrossV1)
        return;
    // index 0 is "Bothway": arrows on both sides of the line
    if (OverlayEditor *o = overlay())
        o->setCrossLineDirection(index);
}

void AL_ItemWidgetFactory::onReDrawLineBtnClicked()
{
    if (!m_ownerPage)
        return;
    OverlayEditor *o = overlay();
    switch (m_kind) {
    case KindRegion:
    case KindRegionV1:
    case KindVehicleRegion:
        if (o) {
            o->setRegionEditable(true);
            o->clearRegion();
        }
        break;
    case KindCross:
    case KindCrossV1:
    case KindVehicleCross:
        if (o) {
            o->setCrossLineEditable(true);
            o->clearCrossLine();
        }
        break;
    case KindFace:
        if (o) {
            o->setFaceAreaEditable(true);
            o->clearFaceArea();
        }
        break;
    case KindPlate:
        if (o) {
            o->setPlateAreaEditable(true);
            o->clearPlateArea();
        }
        break;
    case KindParabola:
        if (o) {
            o->setParabolaAreaEditable(true);
            o->clearParabolaArea();
        }
        break;
    default:
        return;   // 4 and 7 draw nothing
    }
    // a Save without a new drawing sends the full-picture shape
    if (auto *page = qobject_cast<AL_SmartPage *>(m_ownerPage))
        page->resetDefaultShape(m_kind);
}

void AL_ItemWidgetFactory::onTimeSoltEditWidgetClicked()
{
    QObject *s = sender();
    if (!qobject_cast<QPushButton *>(s) && !qobject_cast<MyLabel *>(s))
        return;
    QWidget *cell = static_cast<QWidget *>(s)->parentWidget();
    if (!cell)
        return;
    auto *editor = new EditTimeSlotWidget(cell, this);
    // one dialog per click: it goes when it closes instead of piling up under the factory
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->exec();
}

// ---- layout

void AL_ItemWidgetFactory::layoutRows()
{
    // 1. settings grid
    auto *grid = new QGridLayout;
    grid->setSpacing(10);
    grid->addWidget(new QLabel(this), 0, 0);
    int row = 1;
    const auto pair = [&](QLabel *label, QWidget *control) {
        if (!label || !control)
            return;
        grid->addWidget(label, row, 0);
        grid->addWidget(control, row, 1);
        ++row;
    };
    const auto sliderPair = [&](QLabel *label, QSlider *slider, QLineEdit *edit) {
        if (label && slider)
            pair(label, sliderRow(slider, edit));
    };
    pair(m_enableLabel, m_enableCombo);
    pair(m_directionLabel, m_directionCombo);
    pair(m_detectionModeLabel, m_detectionModeCombo);
    sliderPair(m_sensitivityLabel, m_sensitivitySlider, m_sensitivityLevelEdit);
    if (m_alarmTimeLabel && m_alarmStartEdit && m_alarmEndEdit) {
        auto *w = new QWidget;
        auto *h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(m_alarmStartEdit, 4);
        if (m_alarmTimeDash)
            h->addWidget(m_alarmTimeDash, 1);
        h->addWidget(m_alarmEndEdit, 4);
        pair(m_alarmTimeLabel, w);
    }
    pair(m_lightAlarmLabel, m_lightAlarmCombo);
    sliderPair(m_lightAlarmDurationLabel, m_lightAlarmDurationSlider, m_lightAlarmDurationEdit);
    pair(m_lightArmingModeLabel, m_lightArmingModeCombo);
    pair(m_audioAlarmLabel, m_audioAlarmCombo);
    sliderPair(m_audioAlarmTimesLabel, m_audioAlarmTimesSlider, m_audioAlarmTimesEdit);
    pair(m_audioArmingModeLabel, m_audioArmingModeCombo);
    pair(m_alarmPushArmingModeLabel, m_alarmPushArmingModeCombo);
    pair(m_redBlueArmingModeLabel, m_redBlueArmingModeCombo);
    pair(m_trackArmingModeLabel, m_trackArmingModeCombo);
    sliderPair(m_alarmDurationLabel, m_alarmDurationSlider, m_alarmDurationEdit);
    if (m_strongLightLabel && m_strongLightSlider) {
        QWidget *w = sliderRow(m_strongLightSlider, m_strongLightEdit);
        m_strongLightLabel->setMinimumWidth(50);
        m_strongLightLabel->setMaximumWidth(100);
        w->setMinimumWidth(80);
        w->setMaximumWidth(200);
        pair(m_strongLightLabel, w);
    }

    // 2. left column
    auto *left = new QVBoxLayout;
    left->addLayout(grid);
    left->addStretch(4);

    // 3. preview column
    auto *previewColumn = new QVBoxLayout;
    previewColumn->setSpacing(5);
    if (m_drawingAreaLabel) {
        auto *caption = new QHBoxLayout;
        caption->addStretch(1);
        caption->addWidget(m_drawingAreaLabel);
        caption->addStretch(1);
        previewColumn->addLayout(caption);
    }
    if (QWidget *view = previewView())
        previewColumn->addWidget(view, 8);
    if (m_redrawButton) {
        auto *button = new QHBoxLayout;
        button->addStretch(1);
        button->addWidget(m_redrawButton);
        button->addStretch(1);
        previewColumn->addLayout(button);
        if (m_drawingHintLabel)
            previewColumn->addWidget(m_drawingHintLabel);
        previewColumn->addStretch(3);
    }

    // 4. top row
    auto *top = new QHBoxLayout;
    top->addLayout(left);
    top->addStretch();
    top->addLayout(previewColumn);
    top->addStretch();

    // 5. table grid
    auto *tableGrid = new QGridLayout;
    if (m_timeSlotTable)
        tableGrid->addWidget(m_timeSlotTable, 0, 0, 1, 2);
    else
        tableGrid->addWidget(new QLabel(this), 0, 0, 1, 2);

    // 6. check grid
    auto *checks = new QGridLayout;
    bool placed = false;
    int r = 0;
    if (m_humanoidTrackCheck) {
        checks->addWidget(m_humanoidTrackCheck, 0, 1);
        placed = true;
    }
    if (m_humanoidCenterCheck) {
        checks->addWidget(m_humanoidCenterCheck, 1, 1);
        r = 1;
        placed = true;
    }
    if (m_showIdentifyBoxCheck) {
        checks->addWidget(m_showIdentifyBoxCheck, r + 1, 0);
        r = r + 1;
        placed = true;
    }
    if (m_alarmPushCheck) {
        checks->addWidget(m_alarmPushCheck, r, 1);
        placed = true;
    }
    if (m_showWarningLineCheck) {
        checks->addWidget(m_showWarningLineCheck, r + 1, 0);
        r = r + 1;
        placed = true;
    }
    if (m_redBlueLightCheck) {
        checks->addWidget(m_redBlueLightCheck, r, 1);
        placed = true;
    }
    bool first = true;
    for (const auto &p : {std::make_pair(m_humanoidTrackLabel, m_humanoidTrackCombo),
                          std::make_pair(m_humanoidTraceLabel, m_humanoidTraceCombo),
                          std::make_pair(m_alarmPushLabel, m_alarmPushCombo),
                          std::make_pair(m_redBlueLightLabel, m_redBlueLightCombo)}) {
        if (!p.first || !p.second)
            continue;
        const int at = first ? (r == 0 ? 0 : r + 1) : r + 1;
        checks->addWidget(p.first, at, 0);
        checks->addWidget(p.second, at, 1);
        checks->addWidget(new QLabel(this), at, 2);
        r = at;
        first = false;
        placed = true;
    }

    // 7. check grid columns
    if (m_alarmPushCombo || !m_timeSlotTable) {
        checks->setColumnStretch(0, 1);
        checks->setColumnStretch(1, 2);
        checks->setColumnStretch(2, 2);
    } else {
        checks->setColumnStretch(0, 1);
        checks->setColumnStretch(1, 2);
    }
    checks->setContentsMargins(5, 0, 0, 0);

    // 8. bottom part
    auto *bottom = new QVBoxLayout;
    bottom->addLayout(tableGrid);
    if (placed)
        bottom->addLayout(checks);
    else
        delete checks;

    // 9. the factory's layout
    auto *main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addLayout(bottom);
    main->addStretch();
}

void AL_ItemWidgetFactory::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int p = (width() / 5) * 2;
    if (QWidget *view = previewView())
        view->setFixedSize(p, (p / 4) * 3);
    if (m_redrawButton)
        m_redrawButton->setFixedSize(RemoteCfg_Widget::buttonSizeForScreenWidth(screenWidthAtCursor()));
}
