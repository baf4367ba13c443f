#include "network_reply.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

namespace {
constexpr int kFirstPartSize = 1024;
}

NetworkReply::NetworkReply(QNetworkReply *reply, const QString &requestId, int timeout,
                           const QString &filePath, QObject *parent)
    : QObject(parent)
    , m_reply(reply)
    , m_requestId(requestId)
    , m_filePath(filePath)
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(timeout > 0 ? timeout : 10000);
    connect(m_timer, &QTimer::timeout, this, &NetworkReply::onTimeout);

    if (!m_reply) {
        QMetaObject::invokeMethod(this, [this] { finish(NoReplyError, QStringLiteral("No network reply")); },
                                  Qt::QueuedConnection);
        return;
    }
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    m_file.setFileName(m_filePath);
    if (m_filePath.isEmpty() || !m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        const QString reason = QStringLiteral("Cannot open %1 for writing: %2")
                                   .arg(m_filePath, m_file.errorString());
        m_reply->abort();
        QMetaObject::invokeMethod(this, [this, reason] { finish(FileError, reason); },
                                  Qt::QueuedConnection);
        return;
    }
    connect(m_reply, &QNetworkReply::readyRead, this, &NetworkReply::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &NetworkReply::onFinished);
    m_timer->start();
    if (m_reply->isFinished())   // finished before it was handed to us
        QMetaObject::invokeMethod(this, &NetworkReply::onFinished, Qt::QueuedConnection);
}

NetworkReply::~NetworkReply()
{
    if (m_reply) {
        m_reply->disconnect(this);
        if (!m_reply->isFinished())
            m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    if (!m_done && m_file.isOpen()) {
        // Deleted while running: an unfinished file is of no use to anyone.
        m_file.close();
        m_file.remove();
    }
}

QString NetworkReply::requestId() const
{
    return m_requestId;
}

QString NetworkReply::filePath() const
{
    return m_filePath;
}

bool NetworkReply::writeAvailable()
{
    const QByteArray chunk = m_reply->readAll();
    if (chunk.isEmpty())
        return true;
    m_timer->start();
    if (m_firstPart.size() < kFirstPartSize)
        m_firstPart += chunk.left(kFirstPartSize - m_firstPart.size());
    m_received += chunk.size();
    m_hash.addData(chunk);
    return m_file.write(chunk) == chunk.size();
}

void NetworkReply::onReadyRead()
{
    if (m_done)
        return;
    const qint64 before = m_received;
    if (!writeAvailable()) {
        const QString reason = QStringLiteral("Cannot write %1: %2").arg(m_filePath, m_file.errorString());
        m_reply->disconnect(this);
        m_reply->abort();
        finish(FileError, reason);
        return;
    }
    if (m_received != before)
        emitProgress();   // the receiver may delete this object: nothing after it
}

void NetworkReply::emitProgress()
{
    // QNetworkReply::downloadProgress is rate-limited; report every arrival instead.
    const qint64 total = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    emit signalDownloadProgress(m_requestId, m_received, total > 0 ? total : 0);
}

void NetworkReply::onFinished()
{
    if (m_done)
        return;
    if (m_reply->error() != QNetworkReply::NoError) {
        finish(NetworkError, m_reply->errorString());
        return;
    }
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 300) {   // an unfollowed redirect's body is not the file either
        finish(NetworkError, QStringLiteral("HTTP status %1").arg(status));
        return;
    }
    const qint64 before = m_received;
    if (!writeAvailable() || !m_file.flush()) {
        finish(FileError, QStringLiteral("Cannot write %1: %2").arg(m_filePath, m_file.errorString()));
        return;
    }
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() != m_received &&
        m_reply->rawHeader("Content-Encoding").isEmpty()) {
        finish(NetworkError, QStringLiteral("Incomplete download: %1 of %2 bytes")
                                 .arg(m_received).arg(length.toLongLong()));
        return;
    }
    if (m_received != before) {
        QPointer<NetworkReply> self(this);
        emitProgress();
        if (!self)
            return;
    }
    finish(Success, QString());
}

void NetworkReply::onTimeout()
{
    if (m_done)
        return;
    if (m_reply) {
        m_reply->disconnect(this);   // abort emits finished synchronously
        m_reply->abort();
    }
    finish(TimeoutError, QStringLiteral("Download timed out"));
}

void NetworkReply::finish(int ret, const QString &errorMsg)
{
    if (m_done)
        return;
    m_done = true;
    m_timer->stop();
    QString md5;
    const bool opened = m_file.isOpen();
    if (opened)
        m_file.close();
    if (ret == Success)
        md5 = QString::fromLatin1(m_hash.result().toHex());
    else if (opened)
        m_file.remove();   // a partial file must not pass for the download
    // The receiver may delete this object; nothing is touched after the emission.
    emit signalDownloadStatus(m_requestId, ret, errorMsg, md5, m_firstPart);
}
