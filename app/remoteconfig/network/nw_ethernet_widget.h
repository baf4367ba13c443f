#pragma once
// The "Ethernet Setup" page: the device's wired LAN settings (MAC address, DHCP, IPv4
// address, net mask, gateway, two DNS servers and, where the device has them, the
// all-net-connect switch and the MTU), read from the store's LANConfig (answer 305),
// checked and written with 325; after the device took the write the dialog restarts its
// network (1027). GUI thread only.

#include "network/remote_cfg_network_page.h"

#include <QByteArray>
#include <QString>

class PushButton;
class QComboBox;
class QGridLayout;
class QLineEdit;

class NW_Ethernet_Widget : public RemoteCfgNetworkPage {
    Q_OBJECT

public:
    NW_Ethernet_Widget(DKV_DEV_INFO *device, QWidget *parent);

    // stores the device and reads 305 on the page's channel
    void requestConfig(DKV_DEV_INFO *device) override;

    // Six groups of two hexadecimal digits joined by five ':' ("00:11:22:33:44:55").
    static bool checkMac(const QString &text);
    // 7 to 15 characters whose leading dotted numbers (unread ones count as 0) are 1-255,
    // 0-255, 0-255 and 0-255, the last not 0 unless allowed.
    static bool checkIpAddress(const QString &text, bool allowZeroLast);
    // (ip AND mask) differs from (gateway AND mask), each converted with inet_addr, so an
    // empty or unreadable text is all bits set
    static bool isSubnetMismatch(const QString &ip, const QString &gateway, const QString &mask);

    // The first check the shown values fail, in the order Save runs them; empty when all
    // pass (or before the controls exist).
    QString checkFailure() const;
    // the 325 body of what the controls hold now
    QByteArray lanBody() const;

    // ---- for the dialog and the tests
    QGridLayout *grid() const { return m_grid; }
    QLineEdit *macEdit() const { return m_mac; }
    QComboBox *allNetBox() const { return m_allNet; }   // null without ALL_NET_CONNECT
    QComboBox *dhcpBox() const { return m_dhcp; }
    QLineEdit *ipEdit() const { return m_ip; }
    QLineEdit *gatewayEdit() const { return m_gateway; }
    QLineEdit *maskEdit() const { return m_mask; }
    QLineEdit *dns1Edit() const { return m_dns1; }
    QLineEdit *dns2Edit() const { return m_dns2; }
    QLineEdit *mtuEdit() const { return m_mtu; }         // null without NETWORK_MTU_ADD
    PushButton *saveButton() const { return m_saveBtn; }

public slots:
    void onSaveBtnClicked();
    void onClickedComboBoxStartDHCP(int index);
    void onClickedComboBoxAllNet(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void initUI() override;
    void fillFromStore() override;

private:
    bool hasAllNet() const;
    bool hasMtu() const;
    void setAddressEditsEnabled(bool enabled);

    QGridLayout *m_grid = nullptr;
    QLineEdit *m_mac = nullptr;
    QComboBox *m_allNet = nullptr;
    QComboBox *m_dhcp = nullptr;
    QLineEdit *m_ip = nullptr;
    QLineEdit *m_gateway = nullptr;
    QLineEdit *m_mask = nullptr;
    QLineEdit *m_dns1 = nullptr;
    QLineEdit *m_dns2 = nullptr;
    QLineEdit *m_mtu = nullptr;
    PushButton *m_saveBtn = nullptr;
};
