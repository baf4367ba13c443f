#pragma once
// Changes name, address, protocol, port, group and login of one LAN device and writes
// the change to the local database. It edits only the copy the page hands it; the page
// passes the copy to the main window on Accepted. GUI thread.

#include "client_dev_form.h"

struct DKV_DEV_INFO;

class EditClientDevDlg : public ClientDevDialogBase
{
    Q_OBJECT
public:
    explicit EditClientDevDlg(QWidget *parent = nullptr);

    // Remembers the record (not owned) and fills the form; call before exec().
    void setDevice(DKV_DEV_INFO *device);

    QLineEdit *nameEdit() const { return m_DevNamelineEdit; }
    QLineEdit *ipEdit() const { return m_IPlineEdit; }
    QLineEdit *portEdit() const { return m_VideoPortlineEdit; }
    QComboBox *protocolCombo() const { return m_ProtocolCmbBox; }
    QComboBox *groupCombo() const { return m_GroupCmbBox; }
    QLineEdit *userEdit() const { return m_UserNamelineEdit; }
    QLineEdit *passwordEdit() const { return m_PassWdlineEdit; }
    QLabel *protocolLabel() const { return m_lblProtocol; }
    QLabel *portLabel() const { return m_lblVideoPort; }
    QPushButton *okButton() const { return m_OKBtn; }

public slots:
    void onbtnCloseclicked();
    void onbtnOkClicked();
    void onbtnCancleClicked();
    void slotProtocolCmbBoxCurIndexChanged(int idx);

private:
    DKV_DEV_INFO *m_device = nullptr;
    QLabel *m_lblDevName, *m_lblIP, *m_lblProtocol, *m_lblVideoPort, *m_lblGroup, *m_lblUserName, *m_lblPassword;
    QLineEdit *m_DevNamelineEdit, *m_IPlineEdit, *m_VideoPortlineEdit, *m_UserNamelineEdit, *m_PassWdlineEdit;
    QComboBox *m_ProtocolCmbBox;
};
