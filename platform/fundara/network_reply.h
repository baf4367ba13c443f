#pragma once
// Writes the body of a download to a file and reports progress and the outcome.
//
// signalDownloadStatus is emitted exactly once: ret 0 (Success) when the whole body is
// in the file, otherwise one of DownloadResult with a readable errorMsg; md5 is the
// lower-case hexadecimal MD5 of the written file (empty on failure) and firstPartData the
// first bytes of the body (up to 1024). signalDownloadProgress follows every arrival of
// data; the total is the announced length, 0 when unknown. The time-out counts from the start and from each
// arrival of data, so a slow but steady transfer is not cut off.
//
// The wrapper owns the QNetworkReply. The owner may delete the wrapper at any time, also
// from a slot connected to signalDownloadStatus or while the transfer runs (the transfer
// is then aborted and no status is emitted). A failed download leaves no partial file.

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QObject>
#include <QString>

class QNetworkReply;
class QTimer;

class NetworkReply : public QObject
{
    Q_OBJECT

public:
    enum DownloadResult {
        Success = 0,
        NetworkError = 1,
        TimeoutError = 2,
        FileError = 3,
        NoReplyError = 4,
    };

    NetworkReply(QNetworkReply *reply, const QString &requestId, int timeout,
                 const QString &filePath, QObject *parent = nullptr);
    ~NetworkReply() override;

    QString requestId() const;
    QString filePath() const;

signals:
    void signalDownloadProgress(const QString &requestId, qint64 bytesReceived, qint64 totalBytes);
    void signalDownloadStatus(const QString &requestId, int ret, const QString &errorMsg,
                              const QString &md5, const QByteArray &firstPartData);

private:
    void onReadyRead();
    void onFinished();
    void onTimeout();
    void finish(int ret, const QString &errorMsg);
    bool writeAvailable();
    void emitProgress();

    QNetworkReply *m_reply = nullptr;
    QString m_requestId;
    QString m_filePath;
    QFile m_file;
    QCryptographicHash m_hash{QCryptographicHash::Md5};
    QByteArray m_firstPart;
    QTimer *m_timer = nullptr;
    qint64 m_received = 0;
    bool m_done = false;
};
