#pragma once
// IP changes of cameras on a recorder's network, sent through the recorder: one camera
// (command 3809, sent here) or the checked cameras numbered from a start address (the
// channel manager numbers them and sends 3810). Children of the channel manager, shown
// non-modally and refilled at each opening. GUI thread.

#include "drop_shadow_widget.h"
#include "nvr_channel_commands.h"

class MainChannelManageWidget;
class QLabel;
class QLineEdit;
class QPushButton;
struct DKV_DEV_INFO;

// The recorder's own address, subnet mask and gateway texts.
QString recorderAddress(const DKV_DEV_INFO *recorder);
QString recorderNetmask(const DKV_DEV_INFO *recorder);
QString recorderGateway(const DKV_DEV_INFO *recorder);

class ChannelModifyIPDlg : public DropShadowWidget
{
    Q_OBJECT
public:
    explicit ChannelModifyIPDlg(MainChannelManageWidget *window);

    void setSearchInfo(const TIPCSearchInfo *entry, DKV_DEV_INFO *recorder);
    const TIPCSearchInfo &entry() const { return m_entry; }

    QLabel *titleLabel() const { return m_lblTextTitle; }
    QLineEdit *addressEdit() const { return m_IPAddrlineEdit; }
    QLineEdit *maskEdit() const { return m_NetmasklineEdit; }
    QLineEdit *gatewayEdit() const { return m_GatewaylineEdit; }
    QLineEdit *userEdit() const { return m_UserNamelineEdit; }
    QLineEdit *passwordEdit() const { return m_PassWdlineEdit; }
    QLabel *tipLabel() const { return m_lblTextInfo; }
    QPushButton *okButton() const { return m_OKBtn; }

public slots:
    void onbtnCloseclicked();
    void onbtnOkClicked();
    void onbtnCancleClicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString check(QByteArray *body) const;

    MainChannelManageWidget *m_window;
    DKV_DEV_INFO *m_device = nullptr;
    TIPCSearchInfo m_entry{};
    QString m_currentAddress;
    QLabel *m_lblTextTitle = nullptr, *m_lblTextInfo = nullptr;
    QPushButton *m_btnClose = nullptr, *m_OKBtn = nullptr, *m_CancelBtn = nullptr;
    QLineEdit *m_IPAddrlineEdit = nullptr, *m_NetmasklineEdit = nullptr, *m_GatewaylineEdit = nullptr,
              *m_UserNamelineEdit = nullptr, *m_PassWdlineEdit = nullptr;
};

class ChannelModifyAllIPDlg : public DropShadowWidget
{
    Q_OBJECT
public:
    explicit ChannelModifyAllIPDlg(MainChannelManageWidget *window);

    void setDevice(DKV_DEV_INFO *recorder);

    QLineEdit *startEdit() const { return m_StartIPAddrlineEdit; }
    QLineEdit *maskEdit() const { return m_NetmasklineEdit; }
    QLineEdit *gatewayEdit() const { return m_GatewaylineEdit; }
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

    MainChannelManageWidget *m_window;
    DKV_DEV_INFO *m_device = nullptr;
    QLabel *m_lblTextTitle = nullptr, *m_lblTextInfo = nullptr;
    QPushButton *m_btnClose = nullptr, *m_OKBtn = nullptr, *m_CancelBtn = nullptr;
    QLineEdit *m_StartIPAddrlineEdit = nullptr, *m_NetmasklineEdit = nullptr, *m_GatewaylineEdit = nullptr;
};
