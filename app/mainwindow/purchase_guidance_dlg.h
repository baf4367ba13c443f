#pragma once
// The data-plan purchase dialog of a 4G camera: asks the cloud for a purchase QR code
// for the camera's serial number, shows it for the time the cloud gives and offers
// "Retry" when it fails or expires. Closing it after a shown code tells the program that
// the camera's plan may have changed (ModuleSignalCtrl::signalDevice4GPurchased).

#include <QDialog>

namespace Ui {
class PurchaseGuidanceDlg;
}

class QLabel;
class QPushButton;
class QRCodeWidget;

class PurchaseGuidanceDlg : public QDialog
{
    Q_OBJECT
public:
    // The cloud's answer for a device that needs no new code (its plan was bought).
    static constexpr int kPurchasedCode = 30600406;

    explicit PurchaseGuidanceDlg(QWidget *parent = nullptr);
    ~PurchaseGuidanceDlg() override;

    void setDeviceInfo(const QString &devName, const QString &devSN, const QString &devId);

    // Opens the dialog modally over parent for a device (the grid's and the playback
    // window's buy buttons).
    static void run(QWidget *parent, const QString &devName, const QString &devSN, const QString &devId);

    bool isRetry() const { return m_retry; }
    QRCodeWidget *qrCodeWidget() const;
    QPushButton *okButton() const;
    QPushButton *closeButton() const;
    QLabel *errorLabel() const;

public slots:
    void slotQRCodeTimeout();
    void slotCloseBtnClicked();
    void slotGetPurchaseGuidanceQRCodeResult(int code, QString message, QString strH5PurchaseQRCode,
                                             int effectiveDuration);
    void slotOKBtnClicked();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fillLabels();
    void requestCode();
    void firstLayout();

    Ui::PurchaseGuidanceDlg *ui;
    QString m_devName;
    QString m_devSN;
    QString m_devId;
    bool m_retry = false;
    bool m_layoutPending = true;
};
