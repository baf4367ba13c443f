#pragma once
// Network settings of one searched device (address, mask, gateway, two DNS servers),
// sent through the LAN search link without a login. GUI thread.

#include "drop_shadow_widget.h"
#include "devkora.h"

class QLabel;
class QLineEdit;
class QPushButton;

class ModifyNetInfoDlg : public DropShadowWidget
{
    Q_OBJECT
public:
    explicit ModifyNetInfoDlg(QWidget *parent = nullptr);

    // The entry buffer stays the caller's and must outlive the dialog's run; it takes
    // the new values only when the device accepted them.
    void setSearchInfo(__NetSDK_IPC_ENTRYV2 *entry, int index);

    QLineEdit *addressEdit() const { return m_IPAddrlineEdit; }
    QLineEdit *maskEdit() const { return m_NetmasklineEdit; }
    QLineEdit *gatewayEdit() const { return m_GatewaylineEdit; }
    QLineEdit *dns1Edit() const { return m_DNS1lineEdit; }
    QLineEdit *dns2Edit() const { return m_DNS2lineEdit; }
    QLabel *tipLabel() const { return m_lblTextInfo; }
    QPushButton *okButton() const { return m_OKBtn; }

public slots:
    void onbtnCloseclicked();
    void onbtnOkClicked();
    void onbtnCancleClicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString check() const;

    __NetSDK_IPC_ENTRYV2 *m_entry = nullptr;
    int m_index = 0;
    QLabel *m_lblTextTitle = nullptr, *m_lblTextInfo = nullptr;
    QPushButton *m_btnClose = nullptr, *m_OKBtn = nullptr, *m_CancelBtn = nullptr;
    QLineEdit *m_IPAddrlineEdit = nullptr, *m_NetmasklineEdit = nullptr, *m_GatewaylineEdit = nullptr,
              *m_DNS1lineEdit = nullptr, *m_DNS2lineEdit = nullptr;
};
