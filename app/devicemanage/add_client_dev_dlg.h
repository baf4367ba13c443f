#pragma once
// Adds one LAN device by hand: checks the input, refuses an address already
// registered, queues the record for the database, shows it on the page and hands it
// to the main window, which logs it in. GUI thread.

#include "client_dev_form.h"

class AddClientDevDlg : public ClientDevDialogBase
{
    Q_OBJECT
public:
    explicit AddClientDevDlg(QWidget *parent = nullptr);

    // 0 handed over; -1 refused (the dialog stays, or closed as a duplicate).
    int addDevice();

    QLineEdit *nameEdit() const { return m_DevNamelineEdit; }
    QLineEdit *ipEdit() const { return m_IPlineEdit; }
    QLineEdit *portEdit() const { return m_VideoPortlineEdit; }
    QComboBox *devTypeCombo() const { return m_DevTypeCmbBox; }
    QComboBox *protocolCombo() const { return m_ProtocolCmbBox; }
    QComboBox *channelTypeCombo() const { return m_ChannelTypeCmbBox; }
    QComboBox *groupCombo() const { return m_GroupCmbBox; }
    QLineEdit *userEdit() const { return m_UserNamelineEdit; }
    QLineEdit *passwordEdit() const { return m_PassWdlineEdit; }
    QPushButton *okButton() const { return m_OKBtn; }

public slots:
    void onbtnCloseclicked();
    void onbtnOkClicked();
    void onbtnCancleClicked();
    void onCbxChannelTypeCurrentIndexChanged(int index);
    void slotProtocolCmbBoxCurIndexChanged(int idx);

private:
    void initForm();

    QLabel *m_lblDevName, *m_lblIP, *m_lblVideoPort, *m_lblDevType, *m_lblProtocol, *m_lblChannelType,
        *m_lblGroup, *m_lblUserName, *m_lblPassword;
    QLineEdit *m_DevNamelineEdit, *m_IPlineEdit, *m_VideoPortlineEdit, *m_UserNamelineEdit, *m_PassWdlineEdit;
    QComboBox *m_DevTypeCmbBox, *m_ProtocolCmbBox, *m_ChannelTypeCmbBox;
};
