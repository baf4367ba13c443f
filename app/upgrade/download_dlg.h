#pragma once

#include "t_upgrade_info.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QProgressBar;
class QFile;

// Downloads the client installer of an upgrade offer into "upgrade_files" of the program
// directory. The file is kept only when its MD5 digest matches the offer; otherwise it
// is deleted and the download reported as failed.
class DownloadDlg : public QDialog
{
    Q_OBJECT
public:
    explicit DownloadDlg(QWidget *parent = nullptr);
    ~DownloadDlg() override;

    void startDownload(const TUpgradeInfo &info);
    QString statusText() const;

    // The file name the installer is saved under: the last part of the URL's path with
    // only letters, digits, '-', '_' and '.', never starting with '.'.
    static QString safeFileName(const QString &url);

signals:
    void signalDownloadResult(bool bSuccess, QString downloadFile);

private:
    void finish(bool ok, const QString &message);

    QNetworkAccessManager *m_network;
    QPointer<QNetworkReply> m_reply;
    QFile *m_file = nullptr;
    TUpgradeInfo m_info;
    QLabel *m_status;
    QProgressBar *m_progress;
};
