#pragma once
// The "MediaStream Setup" page: how clients reach the device's streams and services
// (stream authentication, the media port, RTP over RTSP on TCP, the PTZ control port, the
// web port and, with RTP_PACKET_SIZE_ADD, the RTP packet size), read from the store's
// StreamAccess (answer 600) and written with 620. Default puts the factory values back
// and saves at once. The write's result is its answer: "Configuration successe" for a
// write the device took, after which the dialog restarts the network (1027).
// GUI thread only.

#include "network/remote_cfg_network_page.h"

#include <QByteArray>
#include <QString>

class PushButton;
class QComboBox;
class QGridLayout;
class QLineEdit;

class NW_Meida_Widget : public RemoteCfgNetworkPage {
    Q_OBJECT

public:
    NW_Meida_Widget(DKV_DEV_INFO *device, QWidget *parent);

    // stores the device and reads 600 on the page's channel
    void requestConfig(DKV_DEV_INFO *device) override;

    // Limits the RTP packet size edit to 576..65536 (writing a changed value back), then
    // sends the 620 body of what the controls hold; nothing before the controls exist.
    void saveConfig();
    // the 620 body of what the controls hold now (the packet size as the edit shows it)
    QByteArray mediaBody() const;

    static constexpr int kMinRtpPacketSize = 576;
    static constexpr int kMaxRtpPacketSize = 65536;

    // ---- for the dialog and the tests
    QGridLayout *grid() const { return m_grid; }
    QComboBox *authBox() const { return m_auth; }
    QLineEdit *videoPortEdit() const { return m_videoPort; }
    QComboBox *protocolBox() const { return m_protocol; }
    QLineEdit *ptzPortEdit() const { return m_ptzPort; }
    QLineEdit *webPortEdit() const { return m_webPort; }
    QLineEdit *rtpPacketSizeEdit() const { return m_rtpPacketSize; }   // null without RTP_PACKET_SIZE_ADD
    PushButton *defaultButton() const { return m_defaultBtn; }
    PushButton *saveButton() const { return m_saveBtn; }

public slots:
    void onSaveBtnClicked();
    void onDefaultParameterBtnClicked();
    void onClickedComboBoxChangeAuth(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool refreshesWithoutCapability() const override { return true; }
    void initUI() override;
    void fillFromStore() override;
    // unlike the other network pages, a write the device took has its own box
    QString writeSuccessText() const override { return RemoteCfg_Widget::writeSuccessText(); }

private:
    bool hasRtpPacketSize() const;
    void setPortsEnabled(bool enabled);

    QGridLayout *m_grid = nullptr;
    QComboBox *m_auth = nullptr;
    QLineEdit *m_videoPort = nullptr;
    QComboBox *m_protocol = nullptr;
    QLineEdit *m_ptzPort = nullptr;
    QLineEdit *m_webPort = nullptr;
    QLineEdit *m_rtpPacketSize = nullptr;
    PushButton *m_defaultBtn = nullptr;
    PushButton *m_saveBtn = nullptr;
};
