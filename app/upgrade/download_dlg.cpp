#include "download_dlg.h"

#include "app_globals.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProgressBar>
#include <QUrl>
#include <QVBoxLayout>

DownloadDlg::DownloadDlg(QWidget *parent)
    : QDialog(parent), m_network(new QNetworkAccessManager(this)), m_status(new QLabel(this)),
      m_progress(new QProgressBar(this))
{
    setWindowTitle(tr("Download"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_status);
    layout->addWidget(m_progress);
    m_progress->setRange(0, 100);
}

DownloadDlg::~DownloadDlg()
{
    if (m_reply)
        m_reply->abort();
    delete m_file;
}

QString DownloadDlg::statusText() const { return m_status->text(); }

QString DownloadDlg::safeFileName(const QString &url)
{
    QString name = QFileInfo(QUrl(url).path()).fileName();
    QString safe;
    for (QChar c : name)
        if (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('.'))
            safe += c;
    while (safe.startsWith(QLatin1Char('.')))
        safe.remove(0, 1);
    return safe.isEmpty() ? QStringLiteral("installer.bin") : safe;
}

void DownloadDlg::startDownload(const TUpgradeInfo &info)
{
    m_info = info;
    const QUrl url(info.downloadUrl);
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))) {
        finish(false, tr("Download failed"));
        return;
    }
    const QString dir = appRootDir + QStringLiteral("/upgrade_files");
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(safeFileName(info.downloadUrl));
    if (!QFileInfo(path).absoluteFilePath().startsWith(QDir(dir).absolutePath() + QLatin1Char('/'))) {
        finish(false, tr("Download failed"));
        return;
    }
    delete m_file;
    m_file = new QFile(path);
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        finish(false, tr("Download failed"));
        return;
    }
    m_status->setText(tr("Downloading..."));
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, [this] {
        if (m_file && m_reply)
            m_file->write(m_reply->readAll());
    });
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 got, qint64 total) {
        if (total > 0)
            m_progress->setValue(int(got * 100 / total));
    });
    connect(m_reply, &QNetworkReply::finished, this, [this] {
        const bool ok = m_reply->error() == QNetworkReply::NoError;
        if (ok && m_file)
            m_file->write(m_reply->readAll());
        m_reply->deleteLater();
        finish(ok, ok ? QString() : tr("Download failed"));
    });
}

void DownloadDlg::finish(bool ok, const QString &message)
{
    QString path;
    if (m_file) {
        path = m_file->fileName();
        m_file->close();
        if (ok) {
            // The installer runs after the program ends: it must be the offered file.
            QFile f(path);
            QCryptographicHash md5(QCryptographicHash::Md5);
            if (!f.open(QIODevice::ReadOnly) || !md5.addData(&f)
                || QString::fromLatin1(md5.result().toHex()).compare(m_info.fileMd5.trimmed(), Qt::CaseInsensitive) != 0) {
                ok = false;
                m_status->setText(tr("The downloaded file is damaged"));
            }
            // the installer is started as a program once this one has ended
            if (ok && !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                        | QFileDevice::ExeOwner)) {
                ok = false;
                m_status->setText(tr("The downloaded file cannot be run"));
            }
        }
        if (!ok)
            QFile::remove(path);
        delete m_file;
        m_file = nullptr;
    }
    if (!message.isEmpty())
        m_status->setText(message);
    if (ok)
        m_status->setText(tr("Download complete"));
    emit signalDownloadResult(ok, ok ? path : QString());
    if (ok)
        accept();
}
