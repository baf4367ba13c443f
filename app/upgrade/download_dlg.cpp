#include "download_dlg.h"

#include "app_globals.h"
#include "client_trust.h"
#include "fundara.h"
#include "network_reply.h"
#include "ui_download_dlg.h"
#include "upgrade_dlg.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUuid>

DownloadDlg::DownloadDlg(QWidget *parent)
    : QDialog(parent), ui(new Ui::DownloadDlg), m_requestId(QUuid::createUuid().toString()),
      m_network(new QNetworkAccessManager)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowCloseButtonHint);
    ui->progressBar->setRange(0, 100);
    ui->retryBtn->hide();
    ui->cancelBtn->hide();
    connect(ui->retryBtn, &QPushButton::clicked, this, &DownloadDlg::slotRetryDownloadClicked);
    connect(ui->cancelBtn, &QPushButton::clicked, this, &DownloadDlg::slotCancelDownloadClicked);
}

DownloadDlg::~DownloadDlg()
{
    delete m_reply;
    m_network->deleteLater();
    delete ui;
}

QString DownloadDlg::statusText() const { return ui->errorHintLb->text(); }
QProgressBar *DownloadDlg::progressBar() const { return ui->progressBar; }
QPushButton *DownloadDlg::retryButton() const { return ui->retryBtn; }
QPushButton *DownloadDlg::cancelButton() const { return ui->cancelBtn; }
QLabel *DownloadDlg::errorHintLabel() const { return ui->errorHintLb; }

QString DownloadDlg::installerPath(const QString &folder, const QString &runningVersion, const QString &version,
                                   int versionCode)
{
    QString safe;
    for (QChar c : version)
        if ((c.unicode() < 128 && c.isLetterOrNumber()) || c == QLatin1Char('-') || c == QLatin1Char('_')
            || c == QLatin1Char('.'))
            safe += c;
    if (safe.isEmpty())
        return QString();
    const int cut = runningVersion.indexOf(QLatin1Char('_'));
    const QString running = cut < 0 ? runningVersion : runningVersion.left(cut);
    const QString name = QStringLiteral("vantora-pc-%1_%2_%3").arg(running, safe).arg(versionCode);
    const QString root = QDir(folder).absolutePath();
    const QString path = QDir(root).absoluteFilePath(name);
    // dots alone could still name the folder or its parent
    if (QFileInfo(path).absolutePath() != root || name.contains(QLatin1Char('/')))
        return QString();
    return path;
}

void DownloadDlg::startDownload(TUpgradeInfo info)
{
    m_info = info;
    const QString folder = appRootDir + QStringLiteral("/upgrade_files");
    QDir().mkpath(folder);
    m_filePath = installerPath(folder, Fundara::getAppVersion(), m_info.version, m_info.versionCode);
    slotRetryDownloadClicked();
}

void DownloadDlg::slotRetryDownloadClicked()
{
    ui->retryBtn->hide();
    ui->cancelBtn->hide();
    ui->errorHintLb->clear();
    ui->errorHintLb->setToolTip(QString());
    ui->progressBar->setValue(0);
    // the earlier transfer goes first, so only the new one reports
    delete m_reply;
    m_reply = nullptr;
    if (m_filePath.isEmpty()) {
        slotDownloadFileFailed(tr("Download failed, Please check network"),
                               tr("The offered version cannot name a file"));
        return;
    }
    QNetworkRequest request{QUrl(m_info.downloadUrl)};
    QSslConfiguration ssl = clientSslConfiguration();
    ssl.setProtocol(QSsl::SecureProtocols);
    request.setSslConfiguration(ssl);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    m_reply = new NetworkReply(m_network->get(request), m_requestId, kTimeoutMs, m_filePath, this);
    connect(m_reply, &NetworkReply::signalDownloadStatus, this, &DownloadDlg::slotDownloadStatus);
    connect(m_reply, &NetworkReply::signalDownloadProgress, this, &DownloadDlg::slotMyDownloadProgress);
}

void DownloadDlg::slotCancelDownloadClicked()
{
    accept();
    emit signalDownloadResult(false, QString());
}

void DownloadDlg::slotMyDownloadProgress(QString requestId, qint64 bytesReceived, qint64 totalBytes)
{
    if (requestId != m_requestId)
        return;
    // an unknown total leaves the bar empty
    if (totalBytes <= 0)
        return;
    ui->progressBar->setValue(qBound(0, int(double(bytesReceived) * 100.0 / double(totalBytes)), 100));
}

void DownloadDlg::slotDownloadFileFailed(QString error, QString errorToolTip)
{
    ui->retryBtn->show();
    ui->cancelBtn->show();
    ui->errorHintLb->setText(error);
    ui->errorHintLb->setToolTip(errorToolTip);
}

void DownloadDlg::slotDownloadStatus(QString requestId, int ret, QString errorMsg, QString md5, QByteArray)
{
    if (requestId != m_requestId)
        return;
    // the wrapper is done; it goes after this slot returns
    if (m_reply) {
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    if (ret != 0) {
        slotDownloadFileFailed(tr("Download failed, Please check network"), errorMsg);
        return;
    }
    if (md5.compare(m_info.fileMd5.trimmed(), Qt::CaseInsensitive) != 0 || md5.isEmpty()) {
        // the installer runs as a program: a file that is not the offered one goes
        QFile::remove(m_filePath);
        slotDownloadFileFailed(tr("File corruption"), tr("File corruption"));
        return;
    }
    // the installer is started as a program once this one has ended
    QFile file(m_filePath);
    if (!file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ReadOwner)) {
        slotDownloadFileFailed(tr("Download failed, Please check network"), file.errorString());
        return;
    }
    ui->errorHintLb->setText(tr("Starting installation program, please wait..."));
    QCoreApplication::processEvents();
    emit signalDownloadResult(true, m_filePath);
    accept();
}

void DownloadDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_firstShow)
        return;
    m_firstShow = false;
    placeOnFirstShow(this, 5.0);
}

void DownloadDlg::closeEvent(QCloseEvent *event)
{
    // while a request runs (or after success) nothing closes the dialog but its end
    if (ui->retryBtn->isHidden()) {
        event->ignore();
        return;
    }
    emit signalDownloadResult(false, QString());
    QDialog::closeEvent(event);
}

void DownloadDlg::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        if (!ui->retryBtn->isHidden())
            emit signalDownloadResult(false, QString());
        // the dialog stays: cancel closes it
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
