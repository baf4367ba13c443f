#pragma once
// The "Light setting" page: the fill light of the light board ("FillLight Set": type,
// automatic or manual control, brightness; 1300/1301) and, on devices with
// iot_light_control, the IoT light ("LightSwitch": switching mode, sensitivities, on and
// off times; 1520/1521 over the data channel). The controls are built by the first
// refresh with the capability copy of that moment and never rebuilt; the dialog makes a
// new page after a hardware change. GUI thread only.

#include "remote_cfg_widget.h"

#include <QByteArray>
#include <QTime>

#include <memory>

struct TDevCapabilityInfo;
class PushButton;
class QComboBox;
class QDateTimeEdit;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QSlider;

class MD_FillLight_Widget : public RemoteCfg_Widget {
    Q_OBJECT

public:
    MD_FillLight_Widget(DKV_DEV_INFO *device, QWidget *parent);
    ~MD_FillLight_Widget() override;

    void requestConfig(DKV_DEV_INFO *device) override;
    int setCapability(const TDevCapabilityInfo *capability) override;

    // show the LightConfig section (after 1300) and the IoT light section (after 1520)
    void onRefreshUI();
    void onRefreshIotUI();

    // the bodies a Save sends now (the IoT one only once the IoT group exists)
    QByteArray lightBody() const;
    QByteArray iotBody() const;

    bool isBuilt() const { return m_built; }
    bool defaultSave() const { return m_defaultSave; }
    QGroupBox *fillLightGroup() const { return m_fillGroup; }
    QGroupBox *iotGroup() const { return m_iotGroup; }
    QComboBox *lightTypeBox() const { return m_lightType; }
    QComboBox *lightControlBox() const { return m_lightCtrl; }
    QSlider *brightnessSlider() const { return m_brightness; }
    QLineEdit *brightnessField() const { return m_brightnessField; }
    QComboBox *lightSwitchBox() const { return m_lightSwitch; }
    QSlider *onSensitivitySlider() const { return m_onSens; }
    QSlider *offSensitivitySlider() const { return m_offSens; }
    QDateTimeEdit *onTimeEdit() const { return m_onTime; }
    QDateTimeEdit *offTimeEdit() const { return m_offTime; }
    PushButton *saveButton() const { return m_saveButton; }
    PushButton *defaultButton() const { return m_defaultButton; }
    // the rows on show (not hidden), by label text, top to bottom per group
    QStringList shownRows() const;

public slots:
    void onSetLightBrightnessValue(int value);
    void onLightSwitchIndexChanged(int index);
    void onSetLightOnSensitivityValue(int value);
    void onSetLightOffSensitivityValue(int value);
    void onSaveBtnClicked();
    void onDefaultBtnClicked();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void writeFinished(int code, bool ok) override;

private:
    struct Row {
        QLabel *label = nullptr;
        QWidget *control = nullptr;
        void setShown(bool shown) const;
        bool shown() const;
    };

    void initUI();
    void initIotUI();
    Row addRow(QGridLayout *grid, int row, const QString &label, QWidget *control);
    bool iotLight() const;
    void fitDefaultButton();

    bool m_built = false;
    bool m_defaultSave = false;
    std::unique_ptr<TDevCapabilityInfo> m_capability;
    // one box for the two writes of a Save with the IoT light
    int m_writesLeft = 0;
    bool m_writesOk = true;

    QGroupBox *m_fillGroup = nullptr;
    Row m_typeRow, m_ctrlRow, m_brightnessRow;
    QComboBox *m_lightType = nullptr;
    QComboBox *m_lightCtrl = nullptr;
    QSlider *m_brightness = nullptr;
    QLineEdit *m_brightnessField = nullptr;

    QGroupBox *m_iotGroup = nullptr;
    Row m_switchRow, m_onSensRow, m_offSensRow, m_onTimeRow, m_offTimeRow;
    QComboBox *m_lightSwitch = nullptr;
    QSlider *m_onSens = nullptr;
    QSlider *m_offSens = nullptr;
    QLineEdit *m_onSensField = nullptr;
    QLineEdit *m_offSensField = nullptr;
    QDateTimeEdit *m_onTime = nullptr;
    QDateTimeEdit *m_offTime = nullptr;

    PushButton *m_defaultButton = nullptr;
    PushButton *m_saveButton = nullptr;
};
