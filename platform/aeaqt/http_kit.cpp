#include "http_kit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrlQuery>

struct HttpKitClient::Request {
    enum Kind { Get, Download } kind = Get;
    QNetworkReply *reply = nullptr;
    QTimer *timer = nullptr;
    int timeoutMs = 0;
    qint64 limit = 0;
    qint64 received = 0;
    int resends = 0;          // sent again after Qt failed it unanswered (sendReply)
    QByteArray body;          // a GET's body; a download's first bytes of a refused reply
    QString path;             // download target
    QFile part;               // download written here first
    BodyFn onBody;
    FailureFn onFailure;
    TimeoutFn onTimeout;
    ProgressFn onProgress;
    SuccessFn onSuccess;
};

namespace {

QByteArray statusText(QNetworkReply *reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    QByteArray text = "HTTP " + QByteArray::number(status);
    if (!reason.isEmpty())
        text += ' ' + reason;
    return text;
}

bool isSuccessStatus(QNetworkReply *reply)
{
    const QVariant v = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = v.toInt();
    return v.isValid() && status >= 200 && status < 300;
}

} // namespace

HttpKitClient::HttpKitClient(QObject *parent) : QObject(parent), m_manager(new QNetworkAccessManager(this)) {}

HttpKitClient::~HttpKitClient()
{
    abortAll();
}

QSslConfiguration HttpKitClient::sslConfiguration() const
{
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    // the default CA list is empty while Qt loads the system roots on demand: replacing it
    // must bring the system store along, or only the extra certificates would be trusted
    if (!m_extraCa.isEmpty())
        ssl.setCaCertificates(QSslConfiguration::systemCaCertificates() + m_extraCa);
    return ssl;
}

void HttpKitClient::setExtraCaCertificates(const QList<QSslCertificate> &certificates)
{
    m_extraCa = certificates;
}

QUrl HttpKitClient::withQuery(const QUrl &url, const QueryItems &items)
{
    // QUrlQuery leaves '+', '&' and '=' of a value as they are; encode each value whole
    QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
    for (const auto &item : items) {
        if (!query.isEmpty())
            query += '&';
        query += QUrl::toPercentEncoding(item.first) + '=' + QUrl::toPercentEncoding(item.second);
    }
    QUrl out(url);
    out.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return out;
}

quint64 HttpKitClient::get(const QUrl &url, const QueryItems &items, int timeoutMs, BodyFn onBody,
                           FailureFn onFailure, TimeoutFn onTimeout)
{
    auto r = std::make_unique<Request>();
    r->kind = Request::Get;
    r->timeoutMs = timeoutMs;
    r->limit = m_replyLimit;
    r->onBody = std::move(onBody);
    r->onFailure = std::move(onFailure);
    r->onTimeout = std::move(onTimeout);
    return start(withQuery(url, items), std::move(r));
}

quint64 HttpKitClient::download(const QUrl &url, const QString &path, int timeoutMs, ProgressFn onProgress,
                                SuccessFn onSuccess, FailureFn onFailure, TimeoutFn onTimeout)
{
    auto r = std::make_unique<Request>();
    r->kind = Request::Download;
    r->timeoutMs = timeoutMs;
    r->limit = m_downloadLimit;
    r->path = path;
    r->onProgress = std::move(onProgress);
    r->onSuccess = std::move(onSuccess);
    r->onFailure = std::move(onFailure);
    r->onTimeout = std::move(onTimeout);
    return start(url, std::move(r));
}

quint64 HttpKitClient::start(const QUrl &url, std::unique_ptr<Request> request)
{
    const quint64 id = m_nextId++;
    Request *r = request.release();
    m_requests.insert(id, r);
    const QString scheme = url.scheme().toLower();
    QByteArray early;
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        early = "Not an http or https address: " + url.toDisplayString().toUtf8();
    if (early.isEmpty() && r->kind == Request::Download) {
        const QString target = r->path;
        QDir().mkpath(QFileInfo(target).absolutePath());
        r->part.setFileName(target + QStringLiteral(".part"));
        if (target.isEmpty() || !r->part.open(QIODevice::WriteOnly | QIODevice::Truncate))
            early = "Cannot write " + target.toUtf8() + ": " + r->part.errorString().toUtf8();
    }
    if (!early.isEmpty()) {
        QTimer::singleShot(0, this, [this, id, early] { fail(id, early); });
        return id;
    }

    QNetworkRequest req(url);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    req.setSslConfiguration(sslConfiguration());
    r->timer = new QTimer(this);
    r->timer->setSingleShot(true);
    connect(r->timer, &QTimer::timeout, this, [this, id] { onTimeout(id); });
    sendReply(id, *r, req);
    armTimer(*r);
    return id;
}

void HttpKitClient::sendReply(quint64 id, Request &r, const QNetworkRequest &req)
{
    r.reply = m_manager->get(req);
    connect(r.reply, &QNetworkReply::readyRead, this, [this, id] { onReadyRead(id); });
    connect(r.reply, &QNetworkReply::finished, this, [this, id] { onFinished(id); });
    connect(r.reply, &QNetworkReply::metaDataChanged, this, [this, id] { onMetaData(id); });
}

bool HttpKitClient::resendUnanswered(quint64 id, Request &r)
{
    // When one connection to a host is closed under a reply, Qt ends every request still
    // queued for that host with the same "connection closed", though none of them was sent.
    // Such a request got no status and no byte; a GET may be sent again, and the time-out
    // keeps counting from before, so a peer that truly closes unanswered still ends.
    QNetworkReply *reply = r.reply;
    if (reply->error() != QNetworkReply::RemoteHostClosedError ||
        reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() || r.received > 0 ||
        !r.body.isEmpty() || r.resends >= kMaxResends)
        return false;
    ++r.resends;
    const QNetworkRequest req = reply->request();
    reply->disconnect(this);
    reply->deleteLater();
    r.reply = nullptr;
    sendReply(id, r, req);
    return true;
}

void HttpKitClient::armTimer(Request &r)
{
    if (r.timer && r.timeoutMs > 0)
        r.timer->start(r.timeoutMs);
}

bool HttpKitClient::writeAvailable(Request &r)
{
    const QByteArray chunk = r.reply->readAll();
    if (chunk.isEmpty())
        return true;
    if (!isSuccessStatus(r.reply)) {
        // a refused reply's text is kept short: it only explains the status
        if (r.body.size() < 512)
            r.body += chunk.left(512 - r.body.size());
        return true;
    }
    r.received += chunk.size();
    if (r.received > r.limit)
        return false;
    if (r.kind == Request::Get) {
        r.body += chunk;
        return true;
    }
    return r.part.write(chunk) == chunk.size();
}

void HttpKitClient::onReadyRead(quint64 id)
{
    Request *r = m_requests.value(id);
    if (!r)
        return;
    armTimer(*r);
    const qint64 before = r->received;
    if (!writeAvailable(*r)) {
        if (r->received > r->limit)
            fail(id, "The reply is larger than " + QByteArray::number(r->limit) + " bytes");
        else
            fail(id, "Cannot write " + r->part.fileName().toUtf8() + ": " + r->part.errorString().toUtf8());
        return;
    }
    if (r->kind == Request::Download && r->received != before && r->onProgress) {
        const qint64 total = r->reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        ProgressFn progress = r->onProgress;   // the callback may end the request or the client
        progress(r->received, total > 0 ? total : 0);
    }
}

void HttpKitClient::onMetaData(quint64 id)
{
    Request *r = m_requests.value(id);
    if (!r || !isSuccessStatus(r->reply))
        return;
    // refused before any of the body comes, whether it would come or not
    const qint64 announced = r->reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    if (announced > r->limit)
        fail(id, (r->kind == Request::Download ? "The file is larger than " : "The reply is larger than ") +
                     QByteArray::number(r->limit) + " bytes");
}

void HttpKitClient::onFinished(quint64 id)
{
    Request *r = m_requests.value(id);
    if (!r)
        return;
    if (!writeAvailable(*r)) {
        fail(id, r->received > r->limit ? "The reply is larger than " + QByteArray::number(r->limit) + " bytes"
                                        : "Cannot write " + r->part.fileName().toUtf8());
        return;
    }
    if (resendUnanswered(id, *r))
        return;
    QNetworkReply *reply = r->reply;
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() && !isSuccessStatus(reply)) {
        fail(id, statusText(reply));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        fail(id, reply->errorString().toUtf8());
        return;
    }
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    if (announced.isValid() && announced.toLongLong() != r->received) {
        fail(id, "The transfer was cut short: " + QByteArray::number(r->received) + " of " +
                     QByteArray::number(announced.toLongLong()) + " bytes");
        return;
    }
    std::unique_ptr<Request> done(m_requests.take(id));
    if (done->kind == Request::Get) {
        BodyFn cb = std::move(done->onBody);
        const QByteArray body = std::move(done->body);
        release(done, false);
        if (cb)
            cb(body);
        return;
    }
    const QString path = done->path;
    bool ok = done->part.flush();
    done->part.close();
    QByteArray error;
    if (ok) {
        QFile::remove(path);
        ok = done->part.rename(path);
    }
    if (!ok) {
        error = "Cannot write " + path.toUtf8() + ": " + done->part.errorString().toUtf8();
        done->part.remove();
    }
    SuccessFn success = std::move(done->onSuccess);
    FailureFn failure = std::move(done->onFailure);
    release(done, false);
    if (ok) {
        if (success)
            success(path);
    } else if (failure) {
        failure(error);
    }
}

void HttpKitClient::onTimeout(quint64 id)
{
    std::unique_ptr<Request> r(m_requests.take(id));
    if (!r)
        return;
    TimeoutFn cb = std::move(r->onTimeout);
    release(r, true);
    if (cb)
        cb();
}

void HttpKitClient::fail(quint64 id, const QByteArray &error)
{
    std::unique_ptr<Request> r(m_requests.take(id));
    if (!r)
        return;
    FailureFn cb = std::move(r->onFailure);
    release(r, true);
    if (cb)
        cb(error);
}

void HttpKitClient::release(std::unique_ptr<Request> &r, bool abortReply)
{
    if (r->timer) {
        r->timer->stop();
        r->timer->deleteLater();
        r->timer = nullptr;
    }
    if (r->reply) {
        r->reply->disconnect(this);
        if (abortReply)
            r->reply->abort();
        r->reply->deleteLater();
        r->reply = nullptr;
    }
    if (r->part.isOpen()) {
        r->part.close();
        r->part.remove();
    }
    r.reset();
}

void HttpKitClient::abortAll()
{
    const QList<quint64> ids = m_requests.keys();
    for (quint64 id : ids) {
        std::unique_ptr<Request> r(m_requests.take(id));
        if (r)
            release(r, true);
    }
}
