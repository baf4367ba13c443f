#pragma once
// The "Audio board input" page of the "Hardware setup" group: how a camera's audio input
// and light board are wired. A plain board shows four rows and writes a HardwareConfig
// element; an IoT board (HWCFG_INFO_IOT) shows the light board type alone, from the
// types the device lists, and writes an IOT_HardwareConfig element. The form follows the
// capability copy at every refresh. A hardware change can change what the device
// announces, so after every save the page asks for its capabilities again and tells the
// dialog to make its light page anew. GUI thread only.

#include "remote_cfg_widget.h"

#include <QByteArray>

#include <memory>

struct TDevCapabilityInfo;
class PushButton;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;

class HW_Audio_Board_Input_Widget : public RemoteCfg_Widget {
    Q_OBJECT

public:
    enum Form { IotForm = 0, PlainForm = 1 };

    HW_Audio_Board_Input_Widget(DKV_DEV_INFO *device, QWidget *parent);
    ~HW_Audio_Board_Input_Widget() override;

    void requestConfig(DKV_DEV_INFO *device) override;
    int setCapability(const TDevCapabilityInfo *capability) override;

    // shows the store's hardware configuration (after a 1201 answer)
    void onRefreshUI();

    // the body a Save sends now
    QByteArray saveBody() const;

    int form() const { return m_form; }
    bool isBuilt() const { return m_built; }
    QComboBox *lightTypeBox() const { return m_lightType; }
    QComboBox *audioInputBox() const { return m_audioInput; }
    QComboBox *openingControlBox() const { return m_lightSwitch; }
    QLineEdit *brightnessField() const { return m_brightness; }
    PushButton *saveButton() const { return m_saveButton; }
    QGridLayout *rowGrid() const { return m_grid; }

public slots:
    void onSaveBtnClicked();

signals:
    // a new hardware configuration was written (or tried)
    void signalRefreshAudioBoard();

protected:
    void writeFinished(int code, bool ok) override;

private:
    void initUI();
    void layRows();

    int m_form = PlainForm;
    bool m_built = false;
    std::unique_ptr<TDevCapabilityInfo> m_capability;

    QGroupBox *m_group = nullptr;
    QGridLayout *m_grid = nullptr;
    QLabel *m_lightTypeLabel = nullptr;
    QLabel *m_audioInputLabel = nullptr;
    QLabel *m_lightSwitchLabel = nullptr;
    QLabel *m_brightnessLabel = nullptr;
    QLabel *m_filler = nullptr;
    QComboBox *m_lightType = nullptr;
    QComboBox *m_audioInput = nullptr;
    QComboBox *m_lightSwitch = nullptr;
    QLineEdit *m_brightness = nullptr;
    PushButton *m_saveButton = nullptr;
};
