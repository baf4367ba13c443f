#pragma once
// The "PTZ Basic" page: the serial line of a device's PTZ head (protocol, address, baud
// rate, data and stop bits, parity, flow control) and its start-up action, read from the
// PTZ answer (201) as parsed into the dialog's TPtzConfigInfo. It writes nothing: no write
// exists for these settings, so Default and Save do nothing. No dialog row creates it; a
// host calls onRefreshUI with the record after the 201 answer was parsed. GUI thread only.

#include "remote_cfg_widget.h"

class PushButton;
class QComboBox;
class QGroupBox;
class QLineEdit;
struct TPtzConfigInfo;

class PTZ_CFG_Widget : public RemoteCfg_Widget {
    Q_OBJECT

public:
    PTZ_CFG_Widget(DKV_DEV_INFO *device, QWidget *parent);
    ~PTZ_CFG_Widget() override;

    // stores the device and reads 201 on the page's channel
    void requestConfig(DKV_DEV_INFO *device) override;
    void onRefreshUI(const TPtzConfigInfo &info);

    // ---- for the host and the tests
    QGroupBox *groupBox() const { return m_group; }
    QComboBox *protocolBox() const { return m_protocol; }
    QLineEdit *addressEdit() const { return m_address; }
    QComboBox *baudRateBox() const { return m_baudRate; }
    QComboBox *dataBitsBox() const { return m_dataBits; }
    QComboBox *stopBitsBox() const { return m_stopBits; }
    QComboBox *verifyBox() const { return m_verify; }
    QComboBox *flowControlBox() const { return m_flowControl; }
    QComboBox *bootActionBox() const { return m_bootAction; }
    PushButton *defaultButton() const { return m_defaultBtn; }
    PushButton *saveButton() const { return m_saveBtn; }

public slots:
    void onBtnDefaultClicked();
    void onSaveBtnClicked();

private:
    QGroupBox *m_group = nullptr;
    QComboBox *m_protocol = nullptr;
    QLineEdit *m_address = nullptr;
    QComboBox *m_baudRate = nullptr;
    QComboBox *m_dataBits = nullptr;
    QComboBox *m_stopBits = nullptr;
    QComboBox *m_verify = nullptr;
    QComboBox *m_flowControl = nullptr;
    QComboBox *m_bootAction = nullptr;
    PushButton *m_defaultBtn = nullptr;
    PushButton *m_saveBtn = nullptr;
};
