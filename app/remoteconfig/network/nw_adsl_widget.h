#pragma once
// The "ADSL Setup" page: whether the device dials ADSL and the account it dials with.
// Read with 310 (the same values also come with the network configuration, 300), written
// with 330; the write's answer decides "Success" / "Configuration success" or the failure.
// A Save before the device's values were shown is refused, so an empty account never
// overwrites the device's. GUI thread only.

#include "remote_cfg_widget.h"

#include <string>

class PushButton;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;

class NW_ADSL_Widget : public RemoteCfg_Widget {
    Q_OBJECT

public:
    NW_ADSL_Widget(DKV_DEV_INFO *device, QWidget *parent);
    ~NW_ADSL_Widget() override;

    // stores the device and reads 310 on the page's channel
    void requestConfig(DKV_DEV_INFO *device) override;
    // fills the controls from the store's ADSLConfig (after an answer 310 or 300)
    void onRefreshUI();
    void setInputsEnabled(bool on);
    // the 330 body of what the controls hold now
    QByteArray configBody() const;

    // ---- for the host and the tests
    bool deviceValuesShown() const { return m_deviceShown; }
    QComboBox *startCombo() const { return m_startCombo; }
    QLineEdit *accountEdit() const { return m_accountEdit; }
    QLineEdit *passwordEdit() const { return m_passwordEdit; }
    QLineEdit *confirmEdit() const { return m_confirmEdit; }
    PushButton *saveButton() const { return m_saveBtn; }

public slots:
    void onSaveBtnClicked();
    void onClickedComboBoxStartADSL(int index);

protected:
    QString writeSuccessTitle() const override;
    QString writeSuccessText() const override;

private:
    void showEnable(const std::string &enable);

    QGroupBox *m_group = nullptr;
    QGridLayout *m_grid = nullptr;
    QComboBox *m_startCombo = nullptr;
    QLineEdit *m_accountEdit = nullptr;
    QLineEdit *m_passwordEdit = nullptr;
    QLineEdit *m_confirmEdit = nullptr;
    PushButton *m_saveBtn = nullptr;
    std::string m_Enable, m_Username, m_Password;
    bool m_deviceShown = false;   // the controls hold this device's answer
};
