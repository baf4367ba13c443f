#pragma once
// A usage-event collector on 127.0.0.1 for tests: it accepts HTTP posts on its own thread,
// un-gzips each body and keeps it, and can be taken down (the port refuses connections)
// and brought back on the same port.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

class FakeCollector
{
public:
    struct Request {
        QString target;          // path and query
        QByteArray encoding;     // Content-Encoding
        QByteArray body;         // un-gzipped
        bool gzipOk = false;
    };

    FakeCollector();
    ~FakeCollector();

    bool isListening() const { return m_fd.load() >= 0; }
    quint16 port() const { return m_port; }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

    // Serves HTTPS with this certificate and key (PEM files) from now on.
    bool enableTls(const QString &certFile, const QString &keyFile);
    QString httpsUrl() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_port); }
    int handshakes() const { return m_handshakes.load(); }   // completed TLS handshakes

    void setDown(bool down);        // down: the port refuses connections
    void setStatus(int status);     // the answer to every post (200 unless set)

    QList<Request> requests() const;
    // Every record of every post, in arrival order.
    QList<QJsonObject> records() const;
    QList<QJsonObject> recordsOf(const QString &event) const;
    void clear();

    static QByteArray gunzip(const QByteArray &data, bool *ok);

private:
    bool listenOn(quint16 port);
    void run();
    void serve(int client);
    void serveRequest(const std::function<long(char *, int)> &read,
                      const std::function<void(const QByteArray &)> &write);

    std::atomic<int> m_fd{-1};
    std::atomic<void *> m_tls{nullptr};   // SSL_CTX
    std::atomic<int> m_handshakes{0};
    quint16 m_port = 0;
    std::atomic<int> m_status{200};
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    QList<Request> m_requests;
    std::thread m_thread;
};
