#pragma once
// The setting rows of one smart-analysis function: enable, sensitivity, alarm switches
// and durations, arming modes, the time-slot table of its schedules, check boxes and,
// for the functions that draw a shape, the live preview with its redraw button. One
// factory serves one analysis kind; the page that owns it reads and writes the controls
// by their member names. The factory never talks to the device: its slots only keep the
// controls consistent while the operator edits. GUI thread only.
//
// A control exists only for the kinds that use it and is null otherwise. The create and
// set-up steps of each kind are added with the page that uses the kind; a kind without
// its steps builds nothing.

#include <QString>
#include <QWidget>

#include <memory>

class MyLabel;
class OverlayEditor;
class PushButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;
class QStringList;
class QTableWidget;
class QTimeEdit;
class RemoteCfg_Widget;
class ZEL_VideoView_RmCfg;
class ZEL_VideoView_RmCfg_D3D;
struct DKV_DEV_INFO;
struct TDevCapabilityInfo;

class AL_ItemWidgetFactory : public QWidget {
    Q_OBJECT

public:
    // The analysis kinds (8 is not one).
    enum Kind {
        KindRegion = 0,
        KindCross = 1,
        KindFace = 2,
        KindPlate = 3,
        KindHumanDetection = 4,
        KindRegionV1 = 5,
        KindCrossV1 = 6,
        KindHumanoidAlarm = 7,
        KindParabola = 9,
        KindVehicleRegion = 10,
        KindVehicleCross = 11,
    };
    // The items of every arming-mode combo; "Custom arming" enables its column.
    enum ArmingMode { AllDayArming = 0, NightArming = 1, CustomArming = 2 };
    // Items of a time-slot cell's layout.
    enum SlotItem { SlotStart = 0, SlotDash = 1, SlotEnd = 2, SlotAddButton = 3 };
    static constexpr int kSlotRows = 4;

    AL_ItemWidgetFactory(int kind, RemoteCfg_Widget *ownerPage, int channel);
    ~AL_ItemWidgetFactory() override;

    int kind() const { return m_kind; }
    RemoteCfg_Widget *ownerPage() const { return m_ownerPage; }
    int channel() const { return m_channel; }
    int devMType() const { return m_devMType; }
    const TDevCapabilityInfo *capability() const { return m_capability.get(); }

    // Set before createControls: the set-up steps choose optional columns from them.
    void setCapability(const TDevCapabilityInfo *capability);
    void setDevMType(int type);
    // The kind's create step, then its set-up step; once, right after construction.
    void createControls();
    void layoutRows();

    // The preview of the render switch (the one that exists), or null.
    QWidget *previewView() const;
    // its shape editor (both previews carry the same operations), or null
    OverlayEditor *overlay() const;
    bool isPreviewing() const;
    // the region and cross-boundary family, by form
    bool isRegionCrossKind() const;
    bool isRegionKind() const;   // 0, 5, 10
    bool isBasicForm() const;    // 0, 1
    bool isV1Form() const;       // 5, 6
    int startPreview(DKV_DEV_INFO *device, void *ownerValue, int stream);
    int stopPreview(DKV_DEV_INFO *device, int stream);

    // ---- sensitivity: five slider positions for the device's 1..100
    void setupSensitivityRow();
    QString sensitivityLevelText(int position) const;
    void setSensitivityLevel(int deviceValue);
    int sensitivityValue() const;
    bool hasSensitivitySlider() const { return m_sensitivitySlider != nullptr; }
    static int sensitivityPosition(int deviceValue);
    static int sensitivityValueOf(int position);

    // ---- the time-slot table. Column 0 numbers the slots; each further column is one
    // schedule of four slot cells.
    void setupTimeSlotTable(const QStringList &headers);
    // "[start-end]," per set slot, top row first; *count gets the number of set slots.
    // A null string (count unchanged) without a table.
    QString periodString(int column, int *count) const;
    // "start,end," for each of the first `rows` rows, set or not; null without a table.
    QString periodPairs(int column, int rows) const;
    // the cell widget of (row, column), or null
    QWidget *slotCell(int row, int column) const;
    static QString slotText(QWidget *cell, int item);
    static void setSlotText(QWidget *cell, int item, const QString &text);
    static void showSlotEmpty(QWidget *cell);
    static void showSlotSet(QWidget *cell);
    // whether the cell shows a slot (its labels) rather than its add button
    static bool slotShownSet(QWidget *cell);

    void setAlarmRowsVisible(bool visible);
    void setTrackRowsVisible(bool visible);

    // ---- the controls, by role (null where the kind has none)
    QLabel *m_enableLabel = nullptr;
    QComboBox *m_enableCombo = nullptr;
    QLabel *m_detectionModeLabel = nullptr;
    QComboBox *m_detectionModeCombo = nullptr;
    QLabel *m_directionLabel = nullptr;
    QComboBox *m_directionCombo = nullptr;
    QLabel *m_sensitivityLabel = nullptr;
    QSlider *m_sensitivitySlider = nullptr;
    QLineEdit *m_sensitivityLevelEdit = nullptr;
    QLabel *m_alarmTimeLabel = nullptr;
    QTimeEdit *m_alarmStartEdit = nullptr;
    QLabel *m_alarmTimeDash = nullptr;
    QTimeEdit *m_alarmEndEdit = nullptr;
    QLabel *m_lightAlarmLabel = nullptr;
    QComboBox *m_lightAlarmCombo = nullptr;
    QLabel *m_audioAlarmLabel = nullptr;
    QComboBox *m_audioAlarmCombo = nullptr;
    QLabel *m_alarmDurationLabel = nullptr;
    QSlider *m_alarmDurationSlider = nullptr;
    QLineEdit *m_alarmDurationEdit = nullptr;
    QLabel *m_lightAlarmDurationLabel = nullptr;
    QSlider *m_lightAlarmDurationSlider = nullptr;
    QLineEdit *m_lightAlarmDurationEdit = nullptr;
    QLabel *m_lightArmingModeLabel = nullptr;
    QComboBox *m_lightArmingModeCombo = nullptr;
    QLabel *m_audioAlarmTimesLabel = nullptr;
    QSlider *m_audioAlarmTimesSlider = nullptr;
    QLineEdit *m_audioAlarmTimesEdit = nullptr;
    QLabel *m_audioArmingModeLabel = nullptr;
    QComboBox *m_audioArmingModeCombo = nullptr;
    QLabel *m_alarmPushArmingModeLabel = nullptr;
    QComboBox *m_alarmPushArmingModeCombo = nullptr;
    QLabel *m_strongLightLabel = nullptr;
    QSlider *m_strongLightSlider = nullptr;
    QLineEdit *m_strongLightEdit = nullptr;
    QLabel *m_redBlueArmingModeLabel = nullptr;
    QComboBox *m_redBlueArmingModeCombo = nullptr;
    QLabel *m_trackArmingModeLabel = nullptr;
    QComboBox *m_trackArmingModeCombo = nullptr;
    QTableWidget *m_timeSlotTable = nullptr;
    QLabel *m_drawingAreaLabel = nullptr;
    ZEL_VideoView_RmCfg *m_glPreview = nullptr;
    ZEL_VideoView_RmCfg_D3D *m_d3dPreview = nullptr;
    PushButton *m_redrawButton = nullptr;
    QLabel *m_drawingHintLabel = nullptr;
    QCheckBox *m_showIdentifyBoxCheck = nullptr;
    QCheckBox *m_showWarningLineCheck = nullptr;
    QCheckBox *m_humanoidTrackCheck = nullptr;
    QCheckBox *m_alarmPushCheck = nullptr;
    QCheckBox *m_redBlueLightCheck = nullptr;
    QCheckBox *m_humanoidCenterCheck = nullptr;
    QLabel *m_humanoidTrackLabel = nullptr;
    QComboBox *m_humanoidTrackCombo = nullptr;
    QLabel *m_humanoidTraceLabel = nullptr;
    QComboBox *m_humanoidTraceCombo = nullptr;
    QLabel *m_alarmPushLabel = nullptr;
    QComboBox *m_alarmPushCombo = nullptr;
    QLabel *m_redBlueLightLabel = nullptr;
    QComboBox *m_redBlueLightCombo = nullptr;

    // table columns of the optional schedules, -1 when the table has none
    int m_alarmPushColumn = -1;
    int m_ioAlarmColumn = -1;
    int m_trackAlarmColumn = -1;

public slots:
    void onSetSensitivityValue(int value);
    void onSetAlarmDurationValue(int value);
    void onSetStrongLightSupprSensValue(int value);
    void onSetLightAlarmDurationValue(int value);
    void onSetAudioAlarmTimesValue(int value);
    void onLightAlarmArmingModeChanged(int index);
    void onAudioAlarmArmingModeChanged(int index);
    void onAlarmPushArmingModeChanged(int index);
    void onRedBlueLightAlarmArmingModeChanged(int index);
    void onTrackAlarmArmingModeChanged(int index);
    void onReDrawLineBtnClicked();
    void onDerection_currentindexChanged(int index);
    void onCrossBroundaryEnable_currentindexChanged(int index);
    void onTimeSoltEditWidgetClicked();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // kind 2
    void createFaceControls();
    void setupFaceControls();
    // kind 3: licence plates
    void createPlateControls();
    void setupPlateControls();
    // kinds 0, 1, 5, 6, 10 and 11: the region and cross-boundary family
    void createRegionCrossControls();
    void setupRegionCrossControls();
    // kinds 4 and 7 share the enable, sensitivity, light and audio rows
    void createAlarmActionRows();
    void setupAlarmActionRows(const QString &enableText);
    // kind 4
    void createHumanDetectionControls();
    void setupHumanDetectionControls();
    // kind 7
    void createHumanoidAlarmControls();
    void setupHumanoidAlarmControls();
    // kind 9
    void createParabolaControls();
    void setupParabolaControls();

    // the preview of the render switch, child of the factory, with the factory's channel
    void createPreview();
    void createRedrawButton();
    QWidget *makeSlotCell();
    void setColumnEnabled(int column, bool enabled);

    RemoteCfg_Widget *m_ownerPage = nullptr;
    int m_kind = 0;
    std::unique_ptr<TDevCapabilityInfo> m_capability;
    int m_devMType = 100;
    int m_channel = -1;
};
