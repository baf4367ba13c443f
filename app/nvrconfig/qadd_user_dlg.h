#pragma once
// The recorder account dialog, opened from the user page to add (mode 1) or edit (mode 3)
// an account. OK checks the form in a fixed order, sends the account (2530) and, once the
// recorder acknowledges it, hands it to the user page and hides; a refusal, no answer or a
// refused send keeps the dialog open with its inputs. GUI thread only.

#include "drop_shadow_widget.h"
#include "t_nvr_user_info.h"

class CNVRConfig;
class QComboBox;
class QLabel;
class QLineEdit;
class QNvrWebMessageBox;
class QPushButton;
class QSysCnfUserSetting;
struct DKV_DEV_INFO;

class QAddUserDlg : public DropShadowWidget
{
    Q_OBJECT
public:
    QAddUserDlg(QWidget *parent, int mode);

    void setUserInfo(const TNvrUserInfo *record, DKV_DEV_INFO *device);
    void setMode(int mode);
    void setMaxUserCount(int count);

    // The request body of an account write: OperationType 1 in mode 1, 3 otherwise.
    static QByteArray userConfigBody(const TNvrUserInfo &record, int mode);

    int mode() const { return m_mode; }
    int maxUserCount() const { return m_maxUserCount; }
    DKV_DEV_INFO *device() const { return m_device; }
    QLineEdit *userNameEdit() const { return m_lineEditUserName; }
    QLineEdit *passwordEdit() const { return m_lineEditPassword; }
    QLineEdit *confirmEdit() const { return m_lineEditPswConfim; }
    QLineEdit *emailEdit() const { return m_lineEditEmail; }
    QComboBox *usableBox() const { return m_cbxUsable; }
    QLabel *infoLabel() const { return m_lblTextInfo; }
    QNvrWebMessageBox *messageBox() const { return m_messageBox; }
    bool isWaiting() const { return m_waiting; }

public slots:
    void onOKBtnClicked();
    void onCancelBtnClicked();
    void onbtnCloseclicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void clearInputs();
    int checkPassword(const QString &password);
    bool sendUserConfig(const TNvrUserInfo &record);
    void showMessage(const QString &text);
    QSysCnfUserSetting *userPage() const;
    CNVRConfig *nvrWindow() const;

    int m_mode;
    int m_maxUserCount = 16;
    bool m_waiting = false;   // a write is out; a second OK waits for its answer
    int m_opening = 0;        // counts setUserInfo: a late answer leaves a reopened form alone
    DKV_DEV_INFO *m_device = nullptr;
    TNvrUserInfo m_record;
    QLineEdit *m_lineEditUserName, *m_lineEditPassword, *m_lineEditPswConfim, *m_lineEditEmail;
    QComboBox *m_cbxUsable;
    QLabel *m_lblTextInfo;
    QPushButton *m_btnOK, *m_btnCancel, *m_btnClose;
    QNvrWebMessageBox *m_messageBox;
};
