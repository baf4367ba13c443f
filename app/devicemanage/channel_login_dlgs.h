#pragma once
// Putting a camera on a free channel of a recorder (AddChannelDevDlg) and changing the
// login, protocol, port and RTSP stream settings of an occupied one (ChannelEditDevDlg).
// Both hand a TIPCChannelInfo to the channel manager, which sends it as 3804; neither
// talks to the device itself. Children of the channel manager, shown non-modally.

#include "drop_shadow_widget.h"
#include "nvr_channel_commands.h"

class MainChannelManageWidget;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
struct DKV_DEV_INFO;

// The form both dialogs share.
class ChannelLoginForm : public DropShadowWidget
{
    Q_OBJECT
public:
    QLabel *tipLabel() const { return m_lblTextInfo; }
    QLabel *portLabel() const { return m_lblPort; }
    QLineEdit *userEdit() const { return m_UserNamelineEdit; }
    QLineEdit *passwordEdit() const { return m_PassWdlineEdit; }
    QLineEdit *portEdit() const { return m_PortlineEdit; }
    QLineEdit *mainPathEdit() const { return m_mainStreamPathEdit; }
    QLineEdit *subPortEdit() const { return m_subStreamPortEdit; }
    QLineEdit *subPathEdit() const { return m_subStreamPathEdit; }
    QComboBox *protocolBox() const { return m_ProtocolCmbBox; }
    bool rtspRowsShown() const;

protected:
    ChannelLoginForm(MainChannelManageWidget *window, const QString &title, bool withAddress);
    void paintEvent(QPaintEvent *event) override;
    // Adds or removes the "RTSP" item by the recorder's RTSP-add flag.
    void offerRtsp(bool supported);
    // The protocol rule: default port, RTSP rows and their defaults; false for an item
    // that is none of ZEL, ONVIF and RTSP.
    bool applyProtocol();
    int currentProtocol() const;
    // The checks shared by both OKs after the address: login, port, RTSP streams.
    QString checkLoginAndStreams() const;
    // The port, 1 to 65535, or 0 when it is out of range.
    int portNumber() const;

    MainChannelManageWidget *m_window;
    QLabel *m_lblTextTitle = nullptr, *m_lblTextInfo = nullptr, *m_lblIPAddr = nullptr, *m_lblPort = nullptr;
    QLabel *m_lblMainStreamPath = nullptr, *m_lblSubStreamPort = nullptr, *m_lblSubStreamPath = nullptr;
    QPushButton *m_btnClose = nullptr, *m_OKBtn = nullptr, *m_CancelBtn = nullptr;
    QLineEdit *m_IPAddrlineEdit = nullptr, *m_UserNamelineEdit = nullptr, *m_PassWdlineEdit = nullptr,
              *m_PortlineEdit = nullptr, *m_mainStreamPathEdit = nullptr, *m_subStreamPortEdit = nullptr,
              *m_subStreamPathEdit = nullptr;
    QComboBox *m_ProtocolCmbBox = nullptr;
};

class AddChannelDevDlg : public ChannelLoginForm
{
    Q_OBJECT
public:
    explicit AddChannelDevDlg(MainChannelManageWidget *window);

    void setChannel(int channel, bool rtspSupported);
    int channel() const { return m_channel; }
    QLineEdit *addressEdit() const { return m_IPAddrlineEdit; }
    QLabel *addressLabel() const { return m_lblIPAddr; }

public slots:
    void ProtocolCmbBoxValueChanged(int index);
    void onbtnCloseclicked();
    void onbtnOkClicked();
    void onbtnCancleClicked();

private:
    void resetFields();

    int m_channel = 0;
};

class ChannelEditDevDlg : public ChannelLoginForm
{
    Q_OBJECT
public:
    explicit ChannelEditDevDlg(MainChannelManageWidget *window);

    void setChannelInfo(const TIPCSearchInfo *entry, DKV_DEV_INFO *recorder, int channel);
    QLabel *titleLabel() const { return m_lblTextTitle; }

public slots:
    void onbtnCloseclicked();
    void onbtnOkClicked();
    void onbtnCancleClicked();
    void ProtocolCmbBoxValueChanged(int index);

private:
    DKV_DEV_INFO *m_device = nullptr;
    TIPCSearchInfo m_entry{};
    int m_channel = 0;
};
