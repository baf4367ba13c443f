#pragma once
// The "GB28181 Setup" page: how a camera registers with a video platform over SIP (its
// own SIP port, the platform's server, the device's SIP user and password, registration
// and heartbeat timing, the stream the platform gets, the alarm channel id). Read from the
// store's GB28181 section (answer 316) and written with 336, both on channel -1 whatever
// channel the dialog was opened for; after the device took the write the dialog restarts
// its network (1027, on the page's channel).
//
// The device's texts are in its 8-bit code page (GBK): the page shows the stored bytes
// decoded from GBK and sends typed texts as GBK; a field that still shows the stored value
// goes back as the device's own bytes. GUI thread only.

#include "network/remote_cfg_network_page.h"

#include <QByteArray>
#include <QString>

class PushButton;
class QCheckBox;
class QComboBox;
class QCtmIPAddressEdit;
class QFormLayout;
class QLineEdit;

class NW_GB28181_Widget : public RemoteCfgNetworkPage {
    Q_OBJECT

public:
    NW_GB28181_Widget(DKV_DEV_INFO *device, QWidget *parent);

    // stores the device and reads 316 on channel -1
    void requestConfig(DKV_DEV_INFO *device) override;

    // The first check the shown values fail, in the order Save runs them; empty when all
    // pass, when Enable is off (nothing is checked then) or before the controls exist.
    QString checkFailure() const;
    // the 336 body of what the controls hold now: the short form while Enable is off
    QByteArray gbBody() const;

    // ---- for the dialog and the tests
    QFormLayout *form() const { return m_form; }
    QCheckBox *enableBox() const { return m_enable; }
    QLineEdit *devPortEdit() const { return m_devPort; }
    QLineEdit *serverIdEdit() const { return m_serverId; }
    QLineEdit *serverNameEdit() const { return m_serverName; }
    QCtmIPAddressEdit *serverIpEdit() const { return m_serverIp; }
    QLineEdit *serverPortEdit() const { return m_serverPort; }
    QLineEdit *devNameEdit() const { return m_devName; }
    QLineEdit *devIdEdit() const { return m_devId; }
    QLineEdit *passwdEdit() const { return m_passwd; }
    QLineEdit *passwdAgainEdit() const { return m_passwdAgain; }
    QLineEdit *expiresEdit() const { return m_expires; }
    QLineEdit *keepAliveEdit() const { return m_keepAlive; }
    QLineEdit *keepAliveNumEdit() const { return m_keepAliveNum; }
    QComboBox *streamIdxBox() const { return m_streamIdx; }
    QLineEdit *alarmIdEdit() const { return m_alarmId; }
    PushButton *saveButton() const { return m_saveBtn; }

public slots:
    void on_28181Enable_stateChanged(int state);
    void on_btnSave_clicked();

protected:
    void initUI() override;
    void fillFromStore() override;

private:
    void createControls();
    void setRowsEnabled(bool enabled);

    QFormLayout *m_form = nullptr;
    QCheckBox *m_enable = nullptr;
    QLineEdit *m_devPort = nullptr;
    QLineEdit *m_serverId = nullptr;
    QLineEdit *m_serverName = nullptr;
    QCtmIPAddressEdit *m_serverIp = nullptr;
    QLineEdit *m_serverPort = nullptr;
    QLineEdit *m_devName = nullptr;
    QLineEdit *m_devId = nullptr;
    QLineEdit *m_passwd = nullptr;
    QLineEdit *m_passwdAgain = nullptr;
    QLineEdit *m_expires = nullptr;
    QLineEdit *m_keepAlive = nullptr;
    QLineEdit *m_keepAliveNum = nullptr;
    QComboBox *m_streamIdx = nullptr;
    QLineEdit *m_alarmId = nullptr;
    PushButton *m_saveBtn = nullptr;
};
