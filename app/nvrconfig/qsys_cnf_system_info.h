#pragma once
// The recorder's system information page (item 13): what the recorder tells about itself
// (the 3000 answer of a LAN recorder, the version answer of a cloud one, handed over as
// 3030), four copy buttons, and the QR code with which the phone app adds the recorder.
// The page keeps nothing besides the texts of its widgets; every answer writes straight
// into them. GUI thread only.

#include <QString>
#include <QWidget>

class CNVRConfig;
class QClipboard;

namespace Ui {
class QSysCnfSystemInfo;
}

class QSysCnfSystemInfo : public QWidget
{
    Q_OBJECT
public:
    QSysCnfSystemInfo(int pageId, QWidget *parent);
    ~QSysCnfSystemInfo() override;

    void refresh();
    void parseSystemInfo(const char *text);
    void parseVersionInfo(const char *text);
    void showAppQrCode(const char *cloudId, const char *password);
    void drawQrCode(const QString &link);
    int pageId() const { return m_nPageId; }

    // The phone app's link for a cloud id and password; empty without the link host
    // setting. Carries a secret: never log it.
    static QByteArray appLink(const QByteArray &cloudId, const QByteArray &password);

private slots:
    void onbtnCloudIdCopyClicked();
    void onBtnSnCopyClicked();
    void onBtnSoftVersionClicked();
    void onBtnTelnetPortClicked();

private:
    void showQrFor(const QByteArray &cloudId);
    void hideQr();

    Ui::QSysCnfSystemInfo *form;
    int m_nPageId;
    CNVRConfig *m_pNvrConfig;
    QClipboard *m_pClipboard;
    bool m_connected = false;
};
