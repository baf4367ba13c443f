#pragma once
// Downloads the client installer of an upgrade offer into "upgrade_files" of the program
// directory, shows the progress and hands the file on only when its MD5 matches the
// offer's. A failure (network, time-out, a wrong digest) keeps the dialog open with the
// reason and "retry" and "cancel"; a file whose digest is wrong is deleted.

#include "t_upgrade_info.h"

#include <QDialog>
#include <QPointer>

class NetworkReply;
class QLabel;
class QNetworkAccessManager;
class QProgressBar;
class QPushButton;

namespace Ui {
class DownloadDlg;
}

class DownloadDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kTimeoutMs = 10000;

    explicit DownloadDlg(QWidget *parent = nullptr);
    ~DownloadDlg() override;

    void startDownload(TUpgradeInfo info);

    // "<upgrade_files>/vantora-pc-<running version up to '_'>_<offer version>_<code>", the
    // offer's version kept to letters, digits, '-', '_' and '.'; empty when nothing is
    // left of it or the path would leave the folder.
    static QString installerPath(const QString &folder, const QString &runningVersion, const QString &version,
                                 int versionCode);

    QString filePath() const { return m_filePath; }
    QString requestId() const { return m_requestId; }
    QString statusText() const;
    QProgressBar *progressBar() const;
    QPushButton *retryButton() const;
    QPushButton *cancelButton() const;
    QLabel *errorHintLabel() const;

signals:
    void signalDownloadResult(bool bSuccess, QString downloadFile);

public slots:
    void slotRetryDownloadClicked();
    void slotCancelDownloadClicked();
    void slotDownloadStatus(QString requestId, int ret, QString errorMsg, QString md5, QByteArray firstPartData);
    void slotMyDownloadProgress(QString requestId, qint64 bytesReceived, qint64 totalBytes);
    void slotDownloadFileFailed(QString error, QString errorToolTip);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    Ui::DownloadDlg *ui;
    TUpgradeInfo m_info;
    QString m_filePath;
    QString m_requestId;
    QNetworkAccessManager *m_network;
    NetworkReply *m_reply = nullptr;
    bool m_firstShow = true;
};
