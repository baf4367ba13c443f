#pragma once
// The "WiFi Setup" page: a device's wireless client (start-up, ESSID, radio mode, region
// and rate, no encryption, WPA or WEP with its key, DHCP or fixed addresses, the ping
// watchdog), read from the store's WIFIConfig (answer 306) and written whole with 326,
// and beside it the access-point search (1050) whose picked row fills the network name
// and encryption. No dialog row creates it: a host creates it, calls onRefreshUI(306)
// after the store parsed this device's 306 answer and onRefreshUI(1050) after a 1050
// answer. A write's result comes from the device's answer. GUI thread only.

#include "remote_cfg_widget.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <string>

class PushButton;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLayout;
class QLineEdit;
class QModelIndex;
class QStandardItemModel;
class QTableView;

class NW_WiFi_Widget : public RemoteCfg_Widget {
    Q_OBJECT

public:
    NW_WiFi_Widget(DKV_DEV_INFO *device, QWidget *parent, bool showSearch);
    ~NW_WiFi_Widget() override;

    // stores the device, empties the store's access points and reads 306
    void requestConfig(DKV_DEV_INFO *device) override;

    // 1050: the access-point table from the store; any other code: onReloadUI(), and 306
    // also marks this device's configuration as read, which Save needs
    void onRefreshUI(int command);
    void onReloadUI();
    // the eighteen Wi-Fi controls (every row but Start-up wifi)
    void setWifiControlsEnabled(bool enabled);

    // The first check an enabled Save would fail (empty when none, or with Start-up wifi
    // on "Disable", which checks nothing).
    QString checkFailure() const;
    // the 326 body of what the controls and the store hold now (valid once checkFailure passes)
    QByteArray wifiBody() const;
    // 5, 13 or 16 bytes, or 10, 26 or 32 hexadecimal digits
    static bool isValidWepKey(const QString &key);
    // the body as written to the debug log: every KeyValue "***"
    static QByteArray maskedForLog(const QByteArray &body);
    bool configRead() const { return m_configRead; }

    // ---- for the host and the tests
    QComboBox *startBox() const { return m_startWifi; }
    QComboBox *workModeBox() const { return m_workMode; }
    QLineEdit *essidEdit() const { return m_essid; }
    QComboBox *macModeBox() const { return m_macMode; }
    QComboBox *regionBox() const { return m_region; }
    QComboBox *rateBox() const { return m_rate; }
    QComboBox *encryptBox() const { return m_encrypt; }
    QComboBox *keyTypeBox() const { return m_keyType; }
    QComboBox *authModeBox() const { return m_authMode; }
    QLineEdit *keyEdit() const { return m_key; }
    QComboBox *keyIndexBox() const { return m_keyIndex; }
    QComboBox *dhcpBox() const { return m_dhcp; }
    QLineEdit *ipEdit() const { return m_ip; }
    QLineEdit *maskEdit() const { return m_mask; }
    QLineEdit *gatewayEdit() const { return m_gateway; }
    QComboBox *pingBox() const { return m_ping; }
    QLineEdit *pingAddressEdit() const { return m_pingAddress; }
    QComboBox *pingIntervalBox() const { return m_pingInterval; }
    QComboBox *maxTimeoutBox() const { return m_maxTimeout; }
    QList<QWidget *> wifiControls() const;
    QGridLayout *grid() const { return m_grid; }
    PushButton *saveButton() const { return m_saveBtn; }
    QTableView *apTable() const { return m_apView; }
    QStandardItemModel *apModel() const { return m_apModel; }
    PushButton *searchButton() const { return m_searchBtn; }
    QLabel *searchHint() const { return m_searchHint; }
    int sortState(int column) const { return column >= 0 && column < 4 ? m_sortState[column] : 0; }

public slots:
    void onClickedComboBoxStartWiFi(int index);
    void onClickedComboBoxWorkMode(int index);
    void onClickedComboBoxMacMode(int index);
    void onClickedComboBoxChannelRegion(int index);
    void onClickedComboBoxTrafficRate(int index);
    void onClickedComboBoxAuthMode(int index);
    void onClickedComboBoxKeyIndex(int index);
    void onClickedComboBoxStartPingDog(int index);
    void onClickedComboBoxKeyType(int index);
    void onClickedComboBoxEncryptMethod(int index);
    void onClickedComboBoxPingInterval(int index);
    void onClickedComboBoxMaxTimeOutCount(int index);
    void onClickedComboBoxDHCPFunc(int index);
    void onWifiSearchSort(int column);
    void onSearchWifiBtnClicked();
    void onSaveBtnClicked();
    void onTableViewClicked(const QModelIndex &index);

protected:
    QString writeSuccessTitle() const override;
    QString writeSuccessText() const override;

private:
    void buildSearchColumn(QLayout *into, bool showSearch);
    void refillApTable();
    void applyStoredKeyIndex();

    QGroupBox *m_group = nullptr;
    QGridLayout *m_grid = nullptr;
    QComboBox *m_startWifi = nullptr;
    QComboBox *m_workMode = nullptr;
    QLineEdit *m_essid = nullptr;
    QComboBox *m_macMode = nullptr;
    QComboBox *m_region = nullptr;
    QComboBox *m_rate = nullptr;
    QComboBox *m_encrypt = nullptr;
    QComboBox *m_keyType = nullptr;
    QComboBox *m_authMode = nullptr;
    QLineEdit *m_key = nullptr;
    QComboBox *m_keyIndex = nullptr;
    QComboBox *m_dhcp = nullptr;
    QLineEdit *m_ip = nullptr;
    QLineEdit *m_mask = nullptr;
    QLineEdit *m_gateway = nullptr;
    QComboBox *m_ping = nullptr;
    QLineEdit *m_pingAddress = nullptr;
    QComboBox *m_pingInterval = nullptr;
    QComboBox *m_maxTimeout = nullptr;
    PushButton *m_saveBtn = nullptr;

    QTableView *m_apView = nullptr;
    QStandardItemModel *m_apModel = nullptr;
    QLabel *m_searchHint = nullptr;
    PushButton *m_searchBtn = nullptr;
    int m_sortState[4] = {1, 1, 1, 1};

    bool m_configRead = false;   // this device's 306 answer refreshed the page
    std::string m_pickedSsid;    // the picked access point's name as the store holds it
};
