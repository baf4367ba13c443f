#pragma once
// The "Cloudhost Config" page: the device's login to the cloud host and its time sync with
// it on or off and, with CLOUD_PASSWORD, the cloud password (8 to 16 letters and digits,
// typed twice). Reads the store's P2PConfig (answer 315) and writes 335; after the device
// took the write the dialog has the password copied into the store (storePassword) and
// restarts the network (1027). The store's Enable changes only then too (writeFinished),
// so the status page's phone-app code never carries values the device refused.
// GUI thread only.

#include "network/remote_cfg_network_page.h"

#include <QByteArray>
#include <QString>

#include <string>

class PushButton;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class RemoteConfigSetting;

class NW_Ptz_Widget : public RemoteCfgNetworkPage {
    Q_OBJECT

public:
    NW_Ptz_Widget(DKV_DEV_INFO *device, QWidget *parent);

    // stores the device and reads 315 on the page's channel
    void requestConfig(DKV_DEV_INFO *device) override;

    // 0, or -1 with the reason in the hint label
    int checkPassword(const QString &password, const QString &confirmation);
    // not empty, only A-Z, a-z and 0-9, at least one letter and one digit
    static bool isLettersAndDigits(const QString &text);

    // the 335 body of what the controls hold now (long with the password rows)
    QByteArray p2pBody() const;

    // The router's copy of the Password edit into the store after the device took the
    // write; nothing on a page without the edit.
    void storePassword(std::string *password) const;

    static QString longHint();

    // ---- for the dialog and the tests
    bool showsPasswordRows() const { return m_passwordRows; }
    QLabel *noticeLabel() const { return m_notice; }
    QComboBox *loginBox() const { return m_login; }
    QComboBox *syncTimeBox() const { return m_syncTime; }
    QGroupBox *passwordGroup() const { return m_passwordGroup; }
    QLineEdit *passwordEdit() const { return m_password; }
    QLineEdit *confirmEdit() const { return m_confirm; }
    QLabel *hintLabel() const { return m_hint; }
    PushButton *saveButton() const { return m_saveBtn; }
    QByteArray workingEnable() const { return m_enable; }
    QByteArray workingSyncTime() const { return m_syncTimeValue; }

public slots:
    void onSaveBtnClicked();
    void onClickedComboBoxLoginCloudMng(int index);
    void onClickedComboBoxSyncTime(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void initUI() override;
    void fillFromStore() override;
    void writeFinished(int code, bool ok) override;

private:
    bool noCloudPlatform() const;
    void setPasswordControlsEnabled(bool on);
    void clearPasswords();

    RemoteConfigSetting *m_dialog = nullptr;
    bool m_passwordRows = false;
    QByteArray m_enable;
    QByteArray m_syncTimeValue;
    QByteArray m_sentEnable;   // the Enable of the write waiting for its answer
    QLabel *m_notice = nullptr;
    QComboBox *m_login = nullptr;
    QComboBox *m_syncTime = nullptr;
    QGroupBox *m_passwordGroup = nullptr;
    QLineEdit *m_password = nullptr;
    QLineEdit *m_confirm = nullptr;
    QLabel *m_hint = nullptr;
    PushButton *m_saveBtn = nullptr;
};
