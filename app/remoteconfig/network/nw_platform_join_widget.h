#pragma once
// The "Platform Setup" page: whether the device logs in to a management platform, the
// platform's address and port, and the account and password it logs in with. Read with
// 650, written with 670; the write's answer decides "Successe" / "Configuration successe"
// or the failure. The built-in first values (address, port, account and the default
// device password setting) are never sent: a Save before the device's values were shown is
// refused, and so is an address or port that is not complete. GUI thread only.

#include "remote_cfg_widget.h"

#include <string>

class PushButton;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLineEdit;

class NW_PlatformJoin_Widget : public RemoteCfg_Widget {
    Q_OBJECT

public:
    NW_PlatformJoin_Widget(DKV_DEV_INFO *device, QWidget *parent);
    ~NW_PlatformJoin_Widget() override;

    // stores the device and reads 650 on the page's channel
    void requestConfig(DKV_DEV_INFO *device) override;
    // fills the controls from the store's MarlixConfig (after an answer 650)
    void onRefreshUI();
    void setInputsEnabled(bool on);
    // the 670 body of what the controls hold now
    QByteArray configBody() const;
    // true when the address is four parts of 0-255 and the port a number 1-65535
    bool inputComplete() const;

    // ---- for the host and the tests
    bool deviceValuesShown() const { return m_deviceShown; }
    QComboBox *loginCombo() const { return m_loginCombo; }
    QLineEdit *serverEdit() const { return m_serverEdit; }
    QLineEdit *portEdit() const { return m_portEdit; }
    QLineEdit *accountEdit() const { return m_accountEdit; }
    QLineEdit *passwordEdit() const { return m_passwordEdit; }
    PushButton *saveButton() const { return m_saveBtn; }

public slots:
    void onSaveBtnClicked();
    void onClickedComboBoxChangeAuth(int index);

private:
    QGroupBox *m_group = nullptr;
    QGridLayout *m_grid = nullptr;
    QComboBox *m_loginCombo = nullptr;
    QLineEdit *m_serverEdit = nullptr;
    QLineEdit *m_portEdit = nullptr;
    QLineEdit *m_accountEdit = nullptr;
    QLineEdit *m_passwordEdit = nullptr;
    PushButton *m_saveBtn = nullptr;
    std::string m_Enable, m_Server, m_Port, m_Username, m_Password;
    bool m_deviceShown = false;   // the controls hold this device's answer
};
