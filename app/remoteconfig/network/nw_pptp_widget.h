#pragma once
// The "PPTP Setup" page: whether the device logs in to a PPTP server, the server, account,
// password and MTU. Read and written with the same code, 314 (the values also come with
// the network configuration, 300); the write's answer decides "Successe" / "Configuration
// successe" or the failure. A Save before the device's values were shown is refused, so
// empty edits never overwrite the device's settings. GUI thread only.

#include "remote_cfg_widget.h"

#include <string>

class PushButton;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLineEdit;

class NW_PPTP_Widget : public RemoteCfg_Widget {
    Q_OBJECT

public:
    NW_PPTP_Widget(DKV_DEV_INFO *device, QWidget *parent);
    ~NW_PPTP_Widget() override;

    // stores the device and reads 314 on the page's channel
    void requestConfig(DKV_DEV_INFO *device) override;
    // fills the controls from the store's PPTPConfig (after an answer 314 or 300)
    void onRefreshUI();
    void setInputsEnabled(bool on);
    // the 314 body of what the controls hold now
    QByteArray configBody() const;

    // ---- for the host and the tests
    bool deviceValuesShown() const { return m_deviceShown; }
    QComboBox *loginCombo() const { return m_loginCombo; }
    QLineEdit *serverEdit() const { return m_serverEdit; }
    QLineEdit *accountEdit() const { return m_accountEdit; }
    QLineEdit *passwordEdit() const { return m_passwordEdit; }
    QLineEdit *mtuEdit() const { return m_mtuEdit; }
    PushButton *saveButton() const { return m_saveBtn; }

public slots:
    void onSaveBtnClicked();
    void onClickedComboBoxStartServer(int index);

private:
    QGroupBox *m_group = nullptr;
    QGridLayout *m_grid = nullptr;
    QComboBox *m_loginCombo = nullptr;
    QLineEdit *m_serverEdit = nullptr;
    QLineEdit *m_accountEdit = nullptr;
    QLineEdit *m_passwordEdit = nullptr;
    QLineEdit *m_mtuEdit = nullptr;
    PushButton *m_saveBtn = nullptr;
    std::string m_Enable, m_Server, m_Username, m_Password, m_MTU;
    bool m_deviceShown = false;   // the controls hold this device's answer
};
