#include "event_uploader.h"

#include <QFile>
#include <QHostAddress>

#include <curl/curl.h>
#include <zlib.h>

#include <mutex>

#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>

namespace sensors_analytics {

namespace {

void globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// A peer that goes away mid-transfer must not end the process with SIGPIPE: the signal
// is held back on this thread for the transfer and a pending one is taken away after.
class SigpipeGuard
{
public:
    SigpipeGuard()
    {
        sigset_t pending;
        sigemptyset(&pending);
        sigpending(&pending);
        m_wasPending = sigismember(&pending, SIGPIPE) == 1;
        sigset_t block;
        sigemptyset(&block);
        sigaddset(&block, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &block, &m_old);
    }
    ~SigpipeGuard()
    {
        if (!m_wasPending) {
            sigset_t pending;
            sigemptyset(&pending);
            sigpending(&pending);
            if (sigismember(&pending, SIGPIPE) == 1) {
                sigset_t only;
                sigemptyset(&only);
                sigaddset(&only, SIGPIPE);
                const timespec none{0, 0};
                sigtimedwait(&only, nullptr, &none);
            }
        }
        pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }

private:
    sigset_t m_old;
    bool m_wasPending = false;
};

// libcurl opens its sockets without close-on-exec: a program started while an upload
// runs would keep the connection open.
curl_socket_t openSocketCloexec(void *, curlsocktype, curl_sockaddr *address)
{
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

size_t discardBody(char *, size_t size, size_t count, void *)
{
    return size * count;
}

} // namespace

EventUploader::EventUploader(const QString &serverUrl)
    : m_url(serverUrl, QUrl::StrictMode)
{
    m_usable = isUrlAllowed(m_url);
}

bool EventUploader::isUrlAllowed(const QUrl &url, QString *reason)
{
    auto refuse = [reason](const QString &why) {
        if (reason)
            *reason = why;
        return false;
    };
    if (!url.isValid() || url.host().isEmpty())
        return refuse(QStringLiteral("no collector host is configured"));
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme == QLatin1String("http") && isLoopbackHost(url.host()))
        return true;
    return refuse(QStringLiteral("the collector must be reached over https"));
}

void EventUploader::setTimeouts(int connectMs, int totalMs)
{
    m_connectMs = qMax(1, connectMs);
    m_totalMs = qMax(m_connectMs, totalMs);
}

QByteArray EventUploader::gzip(const QByteArray &data)
{
    z_stream zs{};
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return QByteArray();
    QByteArray out;
    out.resize(int(deflateBound(&zs, uLong(data.size()))) + 32);
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    const uLong written = zs.total_out;
    deflateEnd(&zs);
    if (rc != Z_STREAM_END)
        return QByteArray();
    out.resize(int(written));
    return out;
}

bool EventUploader::post(const QList<QByteArray> &records, QString *error) const
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    QString reason;
    if (!isUrlAllowed(m_url, &reason))
        return fail(reason);

    QByteArray body("[");
    for (int i = 0; i < records.size(); ++i) {
        if (i)
            body += ',';
        body += records.at(i);
    }
    body += ']';
    const QByteArray packed = gzip(body);
    if (packed.isEmpty())
        return fail(QStringLiteral("compression failed"));

    globalInit();
    CURL *curl = curl_easy_init();
    if (!curl)
        return fail(QStringLiteral("no transfer handle"));
    const QByteArray url = m_url.toEncoded();
    curl_slist *headers = nullptr;
    headers = curl_slist_append(headers, "Content-Type: application/json");
    headers = curl_slist_append(headers, "Content-Encoding: gzip");
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    const QByteArray caFile = QFile::encodeName(m_caFile);
    if (!caFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, openSocketCloexec);
    // A proxy from the environment is never used for the local collector.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(m_connectMs));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(m_totalMs));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, packed.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(packed.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discardBody);
    CURLcode rc;
    {
        SigpipeGuard guard;
        rc = curl_easy_perform(curl);
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK)
        return fail(QString::fromLatin1(curl_easy_strerror(rc)));
    if (status < 200 || status > 299)
        return fail(QStringLiteral("the collector answered %1").arg(status));
    return true;
}

} // namespace sensors_analytics
