#pragma once
// The "DDNS Setup" page: whether the device runs its dynamic DNS client, the service type
// from the device's own type list, server, domain, update interval and account. Read with
// 311 (the same values also come with the network configuration, 300), written with 331;
// the write's answer decides "success" / "Configuration success" or the failure. The page
// shows the device's stored server and domain, a type choice changes only the server edit,
// and a Save before the device's values were shown is refused, so the placeholder domain
// "test" never reaches a device. GUI thread only.

#include "remote_cfg_widget.h"

#include <QString>

#include <string>

class PushButton;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLineEdit;

class NW_DDNS_Widget : public RemoteCfg_Widget {
    Q_OBJECT

public:
    // the update-time items: minutes shown and read, seconds sent
    static constexpr int kIntervalItems = 8;
    static const int kIntervalMinutes[kIntervalItems];

    NW_DDNS_Widget(DKV_DEV_INFO *device, QWidget *parent);
    ~NW_DDNS_Widget() override;

    // stores the device and reads 311 on the page's channel
    void requestConfig(DKV_DEV_INFO *device) override;
    // fills the controls from the store's DDNSConfig (after an answer 311 or 300)
    void onRefreshUI();
    // every control but the start-up choice
    void setInputsEnabled(bool on);
    // the 331 body of what the controls hold now
    QByteArray configBody() const;

    // ---- for the host and the tests
    bool deviceValuesShown() const { return m_deviceShown; }
    QComboBox *startCombo() const { return m_startCombo; }
    QComboBox *typeCombo() const { return m_typeCombo; }
    QLineEdit *serverEdit() const { return m_serverEdit; }
    QLineEdit *domainEdit() const { return m_domainEdit; }
    QComboBox *intervalCombo() const { return m_intervalCombo; }
    QLineEdit *accountEdit() const { return m_accountEdit; }
    QLineEdit *passwordEdit() const { return m_passwordEdit; }
    QLineEdit *confirmEdit() const { return m_confirmEdit; }
    PushButton *saveButton() const { return m_saveBtn; }

public slots:
    void onSaveBtnClicked();
    void onClickedComboBoxStartDDNS(int index);
    void onClickedComboBoxChangeDDNS(int index);

protected:
    QString writeSuccessTitle() const override;
    QString writeSuccessText() const override;

private:
    void readTypeList(const std::string &list);
    void readInterval(const std::string &seconds);
    void showServer(const std::string &stored);

    QGroupBox *m_group = nullptr;
    QGridLayout *m_grid = nullptr;
    QComboBox *m_startCombo = nullptr;
    QComboBox *m_typeCombo = nullptr;
    QLineEdit *m_serverEdit = nullptr;
    QLineEdit *m_domainEdit = nullptr;
    QComboBox *m_intervalCombo = nullptr;
    QLineEdit *m_accountEdit = nullptr;
    QLineEdit *m_passwordEdit = nullptr;
    QLineEdit *m_confirmEdit = nullptr;
    PushButton *m_saveBtn = nullptr;
    QString m_firstTypeName, m_secondTypeName, m_firstTypeServer, m_secondTypeServer;
    std::string m_Enable, m_Server, m_Domain, m_Username, m_Password, m_FreshInterval, m_DdnsTypeList;
    bool m_deviceShown = false;   // the controls hold this device's answer
};
