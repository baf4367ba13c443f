#pragma once
// A small HTTPS/1.1 server for devsim's cloud: one request per connection (answered with
// "Connection: close"), request line and headers capped at 16 KiB, bodies at 1 MiB, and
// a 400 for anything it cannot read. The handler runs on the thread the server lives on.

#include <QByteArray>
#include <QMap>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>

#include <functional>

struct CloudHttpRequest {
    QByteArray method;                 // "GET", "POST"
    QByteArray path;                   // without the query
    QByteArray query;                  // raw text after '?'
    QMap<QByteArray, QByteArray> headers;   // names in lower case
    QByteArray body;
};

struct CloudHttpReply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    int delayMs = 0;                   // answer this late (tests)
    QByteArray location;               // a Location header (redirects)
    qint64 announcedLength = -1;       // Content-Length when not the body's (a cut body)
    bool stall = false;                // after the body, keep the connection open and silent
};

class CloudHttpServer : public QTcpServer {
    Q_OBJECT
public:
    using Handler = std::function<CloudHttpReply(const CloudHttpRequest &)>;
    static constexpr int kMaxHead = 16 * 1024;
    static constexpr int kMaxBody = 1024 * 1024;

    CloudHttpServer(const QSslCertificate &cert, const QSslKey &key, Handler handler,
                    QObject *parent = nullptr);

    // Splits "a=1&b=%26" into decoded pairs ('+' is a space, as forms encode it).
    static QMap<QString, QString> parseForm(const QByteArray &text);

protected:
    void incomingConnection(qintptr fd) override;

private:
    void serve(class QSslSocket *socket, QByteArray *buffer);
    void answer(QSslSocket *socket, const CloudHttpReply &reply);

    QSslCertificate m_cert;
    QSslKey m_key;
    Handler m_handler;
};
