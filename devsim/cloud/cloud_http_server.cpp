#include "cloud_http_server.h"

#include <QSslSocket>
#include <QTimer>
#include <QUrl>

CloudHttpServer::CloudHttpServer(const QSslCertificate &cert, const QSslKey &key, Handler handler,
                                 QObject *parent)
    : QTcpServer(parent), m_cert(cert), m_key(key), m_handler(std::move(handler))
{
}

QMap<QString, QString> CloudHttpServer::parseForm(const QByteArray &text)
{
    QMap<QString, QString> out;
    for (const QByteArray &pair : text.split('&')) {
        if (pair.isEmpty())
            continue;
        const int eq = pair.indexOf('=');
        QByteArray k = eq < 0 ? pair : pair.left(eq);
        QByteArray v = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        k.replace('+', ' ');
        v.replace('+', ' ');
        out.insert(QString::fromUtf8(QByteArray::fromPercentEncoding(k)),
                   QString::fromUtf8(QByteArray::fromPercentEncoding(v)));
    }
    return out;
}

void CloudHttpServer::incomingConnection(qintptr fd)
{
    auto *s = new QSslSocket(this);
    if (!s->setSocketDescriptor(fd)) {
        delete s;
        return;
    }
    s->setLocalCertificate(m_cert);
    s->setPrivateKey(m_key);
    auto *buffer = new QByteArray;
    connect(s, &QSslSocket::disconnected, s, [s, buffer] {
        delete buffer;
        s->deleteLater();
    });
    connect(s, QOverload<const QList<QSslError> &>::of(&QSslSocket::sslErrors), s,
            [s](const QList<QSslError> &) { s->abort(); });
    connect(s, &QSslSocket::readyRead, s, [this, s, buffer] { serve(s, buffer); });
    // a client that never finishes its request is dropped
    QTimer::singleShot(30000, s, [s] { s->abort(); });
    s->startServerEncryption();
}

void CloudHttpServer::serve(QSslSocket *s, QByteArray *buf)
{
    if (s->property("answered").toBool()) {
        s->readAll();
        return;
    }
    buf->append(s->readAll());
    const int end = buf->indexOf("\r\n\r\n");
    if (end < 0) {
        if (buf->size() > kMaxHead)
            answer(s, {400, R"({"code":400,"msg":"request head too large"})"});
        return;
    }
    if (end > kMaxHead) {
        answer(s, {400, R"({"code":400,"msg":"request head too large"})"});
        return;
    }
    const QList<QByteArray> lines = buf->left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    CloudHttpRequest req;
    if (first.size() != 3 || !first[2].startsWith("HTTP/1.") || !first[1].startsWith('/')) {
        answer(s, {400, R"({"code":400,"msg":"malformed request line"})"});
        return;
    }
    req.method = first[0];
    const int q = first[1].indexOf('?');
    req.path = q < 0 ? first[1] : first[1].left(q);
    req.query = q < 0 ? QByteArray() : first[1].mid(q + 1);
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const int colon = line.indexOf(':');
        if (colon <= 0) {
            answer(s, {400, R"({"code":400,"msg":"malformed header"})"});
            return;
        }
        req.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    if (req.headers.contains("transfer-encoding")) {
        answer(s, {400, R"({"code":400,"msg":"chunked bodies are not taken"})"});
        return;
    }
    qint64 length = 0;
    if (req.headers.contains("content-length")) {
        bool ok = false;
        length = req.headers.value("content-length").toLongLong(&ok);
        if (!ok || length < 0 || length > kMaxBody) {
            answer(s, {400, R"({"code":400,"msg":"bad or too large body length"})"});
            return;
        }
    }
    if (buf->size() - end - 4 < length)
        return;   // the rest of the body is still coming
    req.body = buf->mid(end + 4, int(length));
    answer(s, m_handler(req));
}

void CloudHttpServer::answer(QSslSocket *s, const CloudHttpReply &reply)
{
    s->setProperty("answered", true);
    auto send = [s, reply] {
        const char *reason = reply.status == 200 ? "OK" : reply.status == 302 ? "Found"
                           : reply.status == 400 ? "Bad Request" : reply.status == 401 ? "Unauthorized"
                           : reply.status == 404 ? "Not Found" : "Error";
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reason + "\r\n";
        head += "Content-Type: " + reply.contentType + "\r\n";
        const qint64 length = reply.announcedLength >= 0 ? reply.announcedLength : reply.body.size();
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
        if (!reply.location.isEmpty())
            head += "Location: " + reply.location + "\r\n";
        head += "Connection: close\r\n\r\n";
        s->write(head + reply.body);
        // a stalled reply stays open until the client gives up
        if (!reply.stall)
            s->disconnectFromHost();
    };
    if (reply.delayMs > 0)
        QTimer::singleShot(reply.delayMs, s, send);
    else
        send();
}
