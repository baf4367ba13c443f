#pragma once
// A QR code drawn from a text, for a phone to scan: the login dialog's code and the data
// plan's purchase code. Every state but "valid" fades the code and shows a picture and a
// message; a valid code expires after the valid time and says so through a signal.

#include <QPixmap>
#include <QString>
#include <QWidget>

class QTimer;

class QRCodeWidget : public QWidget
{
    Q_OBJECT
public:
    enum State {
        StateNone = 0,        // no code (other login mode)
        StateLoading = 1,
        StateValid = 2,       // starts the expiry timer
        StateScanned = 3,
        StateScannedToo = 4,  // as 3
        StateLogining = 5,
        StateLoadFailed = 6,
        StateExpired = 7,
        StateCancelled = 8,
        StateLoginFailed = 9,
    };

    explicit QRCodeWidget(QWidget *parent = nullptr);

    void setQRCodeText(const QString &text);
    void setValidTime(int milliseconds);
    void setStatus(int state);

    QString text() const { return m_text; }
    int status() const { return m_status; }
    int validTime() const { return m_validTime; }
    bool isExpiryRunning() const;
    // The text drawn as the code: the stored text, or the state number when it is empty.
    QString encodedText() const;

signals:
    void signalQRCodeTimeout();

public slots:
    void slotQRCodeValidTimeout();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    int m_status = StateNone;
    int m_validTime = 120000;
    QTimer *m_expiry = nullptr;
    QPixmap m_okPixmap;
    QPixmap m_failedPixmap;
};
