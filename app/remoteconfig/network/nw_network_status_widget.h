#pragma once
// The "Network Status" page, read-only: the wired and (when the device has one) wireless
// interface and the cloud login from the store's 1026 values, with the cloud ID to copy, a
// way to the cloud host page when the device's cloud access is off, and the QR code of the
// phone app's link, which carries "admin:" + cloud password + "@" + cloud ID scrambled
// (makeAppLinkCode). The link's host, the app's package id and the cloud host suffix are
// DEFAULT_CONFIG settings (AppLinkHost, AppPackageId, CloudHostSuffix); without a host no
// code is drawn. Neither the link nor the password is ever logged. GUI thread only.

#include "network/remote_cfg_network_page.h"

#include <QByteArray>
#include <QString>

class PushButton;
class QGroupBox;
class QLabel;
class RemoteConfigSetting;

class NW_NetWorkStatus_Widget : public RemoteCfgNetworkPage {
    Q_OBJECT

public:
    NW_NetWorkStatus_Widget(DKV_DEV_INFO *device, QWidget *parent);

    // stores the device and sends 1026 on the page's channel; the result is not looked at
    void requestConfig(DKV_DEV_INFO *device) override;

    // Draws the text's QR code (version 2 up, level Q, 8-bit) into the QR label without a
    // quiet zone and shows it; a text that cannot be encoded leaves the label empty.
    void showQRCode(const QString &text);
    // the scrambled user ":" password "@" id into out (AppLinkCode::kMaxCodeChars); its length
    static int encodeAppLinkParam(const char *id, const char *user, const char *password, char *out);

    // The ID as shown and copied: cut before the first occurrence of the suffix when that
    // starts after the first character, else whole.
    static QString shownCloudId(const QString &id, const QString &suffix);
    // the phone app's link for the stored password and ID; empty without a host setting
    static QByteArray appLink(const QByteArray &password, const QByteArray &id);
    static QString cloudHostSuffix();

    // ---- for the dialog and the tests
    int devMType() const { return m_devMType; }
    QLabel *qrLabel() const { return m_qr; }
    QGroupBox *wiredGroup() const { return m_wiredGroup; }
    QGroupBox *wirelessGroup() const { return m_wirelessGroup; }
    QLabel *wiredValue(int row) const { return m_wired[row]; }       // 0 MAC .. 7 MTU
    QLabel *wirelessValue(int row) const { return m_wireless[row]; }  // 0 MAC .. 12 noise
    QLabel *loginStatusLabel() const { return m_status; }
    QLabel *cloudIdLabel() const { return m_cloudId; }
    PushButton *openCloudButton() const { return m_openCloud; }
    PushButton *copyButton() const { return m_copy; }
    // the text the QR label shows now, empty when none was drawn
    QByteArray qrText() const { return m_qrText; }

    static constexpr int kWiredRows = 8;
    static constexpr int kWirelessRows = 13;
    static constexpr int kQrSize = 150;
    // the device model type that wants no QR code
    static constexpr int kNoQrModelType = 101;

public slots:
    void onCopyBtnClicked();
    void onOpenCloudClicked();
    void onShowUI(int devMType);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool refreshesWithoutCapability() const override { return true; }
    void initUI() override;
    void fillFromStore() override;

private:
    void updateQrCode();

    RemoteConfigSetting *m_dialog = nullptr;
    int m_devMType = 100;
    QGroupBox *m_wiredGroup = nullptr;
    QGroupBox *m_wirelessGroup = nullptr;
    QLabel *m_wired[kWiredRows] = {};
    QLabel *m_wireless[kWirelessRows] = {};
    QLabel *m_qr = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_cloudId = nullptr;
    PushButton *m_openCloud = nullptr;
    PushButton *m_copy = nullptr;
    QByteArray m_qrText;
};
