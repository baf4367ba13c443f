#pragma once
// The HTTP kit: GET requests and file downloads on QNetworkAccessManager, each ending in
// exactly one outcome delivered on the client's thread (the GUI thread) through the
// callbacks given with the request.
//
// - A GET ends in one of: body, failure text, time-out. A download ends in one of:
//   success (the file's path), failure text, time-out; progress callbacks come before it.
// - The time-out counts from the start and again from each arrival of data, so a stalled
//   transfer ends while a slow, steady one does not (0 or less: none). A time-out aborts
//   the transfer.
// - A non-2xx status is a failure ("HTTP 404 Not Found"); so is a body shorter than its
//   Content-Length, a connection that broke, or a body above the request's size cap.
// - TLS peers are verified against the system store plus the extra CA certificates the
//   owner sets (the program passes the same trust the device SDK gets).
// - Downloads follow redirects except from https to http (NoLessSafeRedirectPolicy) and are
//   written to "<path>.part", renamed to the path only once the whole body is in it; any
//   failure removes the part file, so no cut file ever stands under the final name.
// - Deleting the client or calling abortAll() ends every request without an outcome.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

class HttpKitClient : public QObject
{
    Q_OBJECT

public:
    using QueryItems = QList<QPair<QString, QString>>;
    using BodyFn = std::function<void(const QByteArray &body)>;
    using FailureFn = std::function<void(const QByteArray &error)>;
    using TimeoutFn = std::function<void()>;
    using ProgressFn = std::function<void(qint64 received, qint64 total)>;
    using SuccessFn = std::function<void(const QString &path)>;

    static constexpr qint64 kDefaultReplyLimit = 512 * 1024;          // a version reply
    static constexpr qint64 kDefaultDownloadLimit = 64 * 1024 * 1024; // the SDK's transfer cap

    explicit HttpKitClient(QObject *parent = nullptr);
    ~HttpKitClient() override;

    void setExtraCaCertificates(const QList<QSslCertificate> &certificates);
    // What every request verifies against: the system roots, plus the extra certificates.
    QSslConfiguration sslConfiguration() const;
    void setReplyLimit(qint64 bytes) { m_replyLimit = bytes; }
    void setDownloadLimit(qint64 bytes) { m_downloadLimit = bytes; }

    // The URL with the items appended in their order, each value percent-encoded as a
    // query value ('&', '=', '+', '#' and spaces included).
    static QUrl withQuery(const QUrl &url, const QueryItems &items);

    // Return a request id (> 0). A URL that is not http or https, or a file that cannot be
    // made, fails from the event loop, still exactly once and never inside the call.
    quint64 get(const QUrl &url, const QueryItems &items, int timeoutMs, BodyFn onBody,
                FailureFn onFailure, TimeoutFn onTimeout);
    quint64 download(const QUrl &url, const QString &path, int timeoutMs, ProgressFn onProgress,
                     SuccessFn onSuccess, FailureFn onFailure, TimeoutFn onTimeout);

    void abortAll();
    int pendingCount() const { return int(m_requests.size()); }

private:
    struct Request;
    static constexpr int kMaxResends = 2;
    quint64 start(const QUrl &url, std::unique_ptr<Request> request);
    void sendReply(quint64 id, Request &r, const QNetworkRequest &req);
    bool resendUnanswered(quint64 id, Request &r);
    void fail(quint64 id, const QByteArray &error);
    void onReadyRead(quint64 id);
    void onMetaData(quint64 id);
    void onFinished(quint64 id);
    void onTimeout(quint64 id);
    void armTimer(Request &r);
    bool writeAvailable(Request &r);
    void release(std::unique_ptr<Request> &r, bool abortReply);

    QNetworkAccessManager *m_manager = nullptr;
    QList<QSslCertificate> m_extraCa;
    qint64 m_replyLimit = kDefaultReplyLimit;
    qint64 m_downloadLimit = kDefaultDownloadLimit;
    quint64 m_nextId = 1;
    QHash<quint64, Request *> m_requests;   // owned
};
