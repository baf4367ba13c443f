#pragma once
// The "Video Capture" page: brightness, contrast, saturation, sharpness, backlight, video
// format, flips and corridor mode of a high-definition board; the IR-cut filter with its
// mode, thresholds, delays, night window and the day and night commands (1046); the
// analog board's own controls; with MEDIA_ADVANCE_CONFIG_SUPPORT the "Advaced config"
// group (exposure, white balance, WDR, IDC, starlight, defog) in a second layout; a live
// preview of the main stream. Shown from the video configuration (501), written with the
// capture write (524) in the form the board needs. GUI thread only.

#include "remote_cfg_widget.h"

#include <QByteArray>
#include <QList>
#include <QVector>

#include <memory>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QSlider;
class QTimeEdit;
class PushButton;

class MD_VideoCollect_Widget : public RemoteCfg_Widget {
    Q_OBJECT

public:
    // the forms of the capture write, by board kind and capability keys
    enum class Form { None, Advanced, Image, Ircut, Analog };

    MD_VideoCollect_Widget(DKV_DEV_INFO *device, QWidget *parent);
    ~MD_VideoCollect_Widget() override;

    void requestConfig(DKV_DEV_INFO *device) override;
    int setCapability(const TDevCapabilityInfo *capability) override;
    void setIpcType(int type) { m_ipcType = type; }
    int ipcType() const { return m_ipcType; }

    void onRefreshUI();
    void initUI(const TDevCapabilityInfo *capability);
    void initAnalogUI();
    void initAdvancedUI(const TDevCapabilityInfo *capability);
    void applyIrcutMode(int mode);
    void updateBoardVisibility(const TDevCapabilityInfo *capability, bool analog);
    void startPreview();
    void stopPreview();

    Form form() const;
    // the text Save sends in the current form (empty for Form::None)
    QByteArray captureBody() const;

    // ---- for tests
    struct Controls {
        QGroupBox *ircutGroup, *captureGroup, *advancedGroup;
        QComboBox *ircutMode, *colorToBlack, *lumaList, *blackToColor, *delay015, *delay115;
        PushButton *dayButton, *nightButton, *defaultButton, *saveButton;
        QTimeEdit *nightStart, *nightEnd;
        QSlider *brightness, *contrast, *saturation, *sharpness, *backlight;
        QLineEdit *brightnessValue, *contrastValue, *saturationValue, *sharpnessValue, *backlightValue;
        QComboBox *tvSystem, *dayNight, *whiteBalance, *switch2A, *binningSkip, *hFlip, *vFlip, *rotation;
        QComboBox *videoProduction, *xOffset, *yOffset;
        QSlider *nBrightness, *nSaturationCb, *nSaturationCr, *nContrast;
        QLineEdit *nBrightnessValue, *nSaturationCbValue, *nSaturationCrValue, *nContrastValue;
        // advanced group
        QSlider *aeStep, *aeTolerance, *dayGain, *nightGain, *awbRGain, *awbBGain, *strenth, *centorX, *centorY,
            *ratio, *defogValue;
        QLineEdit *aeStepValue, *aeToleranceValue, *dayGainValue, *nightGainValue, *awbRGainValue, *awbBGainValue,
            *strenthValue, *centorXValue, *centorYValue, *ratioValue, *defogValueField;
        QComboBox *exposureMode, *shutter, *awbMode, *wdrMode, *ldcEnable, *starlight, *defogMode;
        QCheckBox *semiauto;
        QTimeEdit *drcStart, *drcEnd;
        QLabel *starlightLabel;
    };
    const Controls &controls() const { return m_c; }
    bool isBuilt() const { return m_built; }
    bool isAdvancedLayout() const { return m_advanced; }
    const QVector<int> &modeTable() const { return m_modes; }
    bool lumaListFlag() const { return m_lumaList; }
    // the row's widgets (label, control, value field) are visible
    enum class Grid { Ircut, Image, Analog, Advanced };
    bool rowShown(Grid grid, int row) const;
    int rowOf(Grid grid, QWidget *w) const;
    QWidget *preview() const;   // the view of the layout in use
    bool isPreviewing() const;
    bool previewIsOpenGL() const { return m_gl; }
    int timerRepaints() const { return m_timerRepaints; }

public slots:
    void onClickedComboBoxWorkMode(int index);
    void onClickedComboBoxColorStyleMode(int index);
    void onBtnDayModelClicked();
    void onBtnNightModelClicked();
    void onDefualtParBtnClicked();
    void onSaveBtnClicked();
    void onClickedComboBoxTVSystem(int index);
    void onClickedComboBoxExposureMode(int index);
    void onClickedComboBoxExposureTime(int index);
    void onClickedComboBoxAWBmode(int index);
    void onClickedComboBoxDRmode(int index);
    void onClickedComboBoxLDCenable(int index);
    void onClickedComboBoxDefogMode(int index);
    // the sliders: each value slot writes its value field, each release slot saves
    void onSliderValueChangedBrightness(int value);
    void onSliderReleasedBrightness();
    void onSliderValueChangedConstrast(int value);
    void onSliderReleasedConstrast();
    void onSliderValueChangedSaturation(int value);
    void onSliderReleasedSaturation();
    void onSliderValueChangedSharpness(int value);
    void onSliderReleasedSharpness();
    void onSliderValueChangedBacklight(int value);
    void onSliderReleasedBacklight();
    void onSliderValueChanged_N_Brightness(int value);
    void onSliderReleased_N_Brightness();
    void onSliderValueChanged_N_SaturationCb(int value);
    void onSliderReleased_N_SaturationCb();
    void onSliderValueChanged_N_SaturationCr(int value);
    void onSliderReleased_N_SaturationCr();
    void onSliderValueChanged_N_Contrast(int value);
    void onSliderReleased_N_Contrast();
    void onSliderValueChangedAEStep(int value);
    void onSliderReleasedAEStep();
    void onSliderValueChangedAETolerance(int value);
    void onSliderReleasedAETolerance();
    void onSliderValueChangedDaySystemGain(int value);
    void onSliderReleasedDaySystemGain();
    void onSliderValueChangedNightSystemGain(int value);
    void onSliderReleasedNightSystemGain();
    void onSliderValueChangedAWBRGain(int value);
    void onSliderReleasedNightAWBRGain();
    void onSliderValueChangedAWBBGain(int value);
    void onSliderReleasedNightAWBBGain();
    void onSliderValueChangedStrenthTarget(int value);
    void onSliderReleasedStrenthTarget();
    void onSliderValueChangedCentorX(int value);
    void onSliderReleasedCentorX();
    void onSliderValueChangedCentorY(int value);
    void onSliderReleasedCentorY();
    void onSliderValueChangedRatio(int value);
    void onSliderReleasedRatio();
    void onSliderValueChangedDefogIntensity(int value);
    void onSliderReleasedDefogIntensity();

protected:
    void timerEvent(QTimerEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    QString writeSuccessTitle() const override;
    QString writeSuccessText() const override;

private:
    struct Row {
        QList<QWidget *> widgets;
    };
    void setRowShown(QList<Row> &rows, int row, bool shown);
    void setRowsShown(QList<Row> &rows, std::initializer_list<int> list, bool shown);
    using ValueSlot = void (MD_VideoCollect_Widget::*)(int);
    using ReleaseSlot = void (MD_VideoCollect_Widget::*)();
    QSlider *slider(QWidget *parent, int maximum, const QString &initial, QLineEdit **field, ValueSlot value,
                    ReleaseSlot release);
    void fillShutter(bool hz50);
    void refreshAdvanced();
    void sendDayNight(const char *mode);
    void writeAdvancedBlock(class RemoteCfgBodyWriter &w) const;
    QByteArray defaultBody(Form f) const;
    bool has(uint8_t TDevCapabilityInfo::*key) const;
    int starlightKind() const;

    std::unique_ptr<TDevCapabilityInfo> m_capability;
    int m_ipcType = 101;
    QVector<int> m_modes;
    bool m_lumaList = false;
    bool m_built = false;
    bool m_advanced = false;
    bool m_gl = true;
    int m_timerId = 0;
    int m_timerRepaints = 0;
    Controls m_c{};
    QList<Row> m_ircutRows, m_imageRows, m_analogRows, m_advRows;
    // advanced rows past 16 (-1 when absent)
    int m_starlightRow = -1, m_defogModeRow = -1, m_defogValueRow = -1;
    QGridLayout *m_analogGrid = nullptr;
    QWidget *m_view = nullptr;   // ZEL_VideoView_RmCfg or ZEL_VideoView_RmCfg_D3D
};
