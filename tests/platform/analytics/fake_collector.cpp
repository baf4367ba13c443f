#include "fake_collector.h"

#include <QJsonDocument>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <csignal>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

FakeCollector::FakeCollector()
{
    // A client that drops the connection during TLS must not end the test.
    ::signal(SIGPIPE, SIG_IGN);
    listenOn(0);
    m_thread = std::thread([this] { run(); });
}

FakeCollector::~FakeCollector()
{
    m_stop = true;
    m_thread.join();
    const int fd = m_fd.exchange(-1);
    if (fd >= 0)
        ::close(fd);
    if (void *ctx = m_tls.exchange(nullptr))
        SSL_CTX_free(static_cast<SSL_CTX *>(ctx));
}

bool FakeCollector::enableTls(const QString &certFile, const QString &keyFile)
{
    SSL_CTX *ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx || SSL_CTX_use_certificate_chain_file(ctx, certFile.toLocal8Bit().constData()) != 1
        || SSL_CTX_use_PrivateKey_file(ctx, keyFile.toLocal8Bit().constData(), SSL_FILETYPE_PEM) != 1) {
        SSL_CTX_free(ctx);
        return false;
    }
    if (void *old = m_tls.exchange(ctx))
        SSL_CTX_free(static_cast<SSL_CTX *>(old));
    return true;
}

bool FakeCollector::listenOn(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return false;
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    m_fd = fd;
    return true;
}

void FakeCollector::setDown(bool down)
{
    if (down) {
        const int fd = m_fd.exchange(-1);
        if (fd >= 0)
            ::close(fd);
    } else if (m_fd.load() < 0) {
        listenOn(m_port);
    }
}

void FakeCollector::setStatus(int status) { m_status = status; }

void FakeCollector::run()
{
    while (!m_stop) {
        const int fd = m_fd.load();
        if (fd < 0) {
            ::usleep(5000);
            continue;
        }
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0)
            continue;
        const int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) {
            serve(client);
            ::close(client);
        }
    }
}

static QByteArray header(const QByteArray &head, const QByteArray &name)
{
    for (const QByteArray &line : head.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name)
            return line.mid(colon + 1).trimmed();
    }
    return QByteArray();
}

void FakeCollector::serve(int client)
{
    timeval tv{2, 0};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    SSL_CTX *ctx = static_cast<SSL_CTX *>(m_tls.load());
    if (!ctx) {
        serveRequest([client](char *buf, int size) { return long(::recv(client, buf, size_t(size), 0)); },
                     [client](const QByteArray &a) { ::send(client, a.constData(), size_t(a.size()), MSG_NOSIGNAL); });
        return;
    }
    SSL *ssl = SSL_new(ctx);
    SSL_set_fd(ssl, client);
    if (SSL_accept(ssl) == 1) {
        ++m_handshakes;
        serveRequest([ssl](char *buf, int size) { return long(SSL_read(ssl, buf, size)); },
                     [ssl](const QByteArray &a) { SSL_write(ssl, a.constData(), a.size()); });
        SSL_shutdown(ssl);
    }
    SSL_free(ssl);
    ERR_clear_error();
}

void FakeCollector::serveRequest(const std::function<long(char *, int)> &read,
                                 const std::function<void(const QByteArray &)> &write)
{
    QByteArray data;
    char buf[65536];
    int headEnd = -1;
    qint64 length = -1;
    for (;;) {
        const long n = read(buf, int(sizeof buf));
        if (n <= 0)
            break;
        data.append(buf, int(n));
        if (headEnd < 0 && (headEnd = data.indexOf("\r\n\r\n")) >= 0)
            length = header(data.left(headEnd), "content-length").toLongLong();
        if (headEnd >= 0 && data.size() - headEnd - 4 >= length)
            break;
    }
    if (headEnd < 0)
        return;
    const QByteArray head = data.left(headEnd);
    Request r;
    r.target = QString::fromLatin1(head.left(head.indexOf('\r')).split(' ').value(1));
    r.encoding = header(head, "content-encoding");
    r.body = gunzip(data.mid(headEnd + 4, int(length)), &r.gzipOk);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests << r;
    }
    write("HTTP/1.1 " + QByteArray::number(m_status.load())
          + " X\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

QByteArray FakeCollector::gunzip(const QByteArray &data, bool *ok)
{
    *ok = false;
    z_stream zs{};
    if (inflateInit2(&zs, 15 + 16) != Z_OK)   // gzip only
        return QByteArray();
    QByteArray out;
    char buf[65536];
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    zs.avail_in = uInt(data.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef *>(buf);
        zs.avail_out = sizeof buf;
        rc = inflate(&zs, Z_NO_FLUSH);
        out.append(buf, int(sizeof buf - zs.avail_out));
    }
    inflateEnd(&zs);
    *ok = rc == Z_STREAM_END;
    return out;
}

QList<FakeCollector::Request> FakeCollector::requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

QList<QJsonObject> FakeCollector::records() const
{
    QList<QJsonObject> out;
    for (const Request &r : requests())
        for (const QJsonValue &v : QJsonDocument::fromJson(r.body).array())
            out << v.toObject();
    return out;
}

QList<QJsonObject> FakeCollector::recordsOf(const QString &event) const
{
    QList<QJsonObject> out;
    for (const QJsonObject &o : records())
        if (o.value(QLatin1String("event")).toString() == event)
            out << o;
    return out;
}

void FakeCollector::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.clear();
}
