#include "cloud_http.h"

#include "curl_cloexec.h"
#include "devkora_core.h"
#include "devkora_settings.h"
#include "json_number.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <curl/curl.h>

#include <cstring>
#include <memory>
#include <mutex>

namespace {

constexpr size_t kMaxReply = 16u * 1024 * 1024;

size_t collect(char *data, size_t size, size_t n, void *user)
{
    auto *out = static_cast<QByteArray *>(user);
    const size_t bytes = size * n;
    if (size_t(out->size()) + bytes > kMaxReply)
        return 0;   // aborts the transfer: replies are capped
    out->append(data, int(bytes));
    return bytes;
}

template <size_t N> QByteArray field(const char (&src)[N])
{
    return QByteArray(src, int(strnlen(src, N)));
}

QByteArray headerSafe(const QByteArray &v)
{
    QByteArray out = v;
    out.replace('\r', ' ').replace('\n', ' ');
    return out;
}

} // namespace

CloudHttp &CloudHttp::instance()
{
    static CloudHttp c;
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    return c;
}

void CloudHttp::setHeader(const DKV_HTTP_HEADER &header)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_header = header;
}

void CloudHttp::setUpgradeHost(const QByteArray &host)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_upgradeHost = host;
}

void CloudHttp::setClientIds(const QByteArray &a, const QByteArray &b)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_clientId1 = a;
    m_clientId2 = b;
}

void CloudHttp::setSession(const QByteArray &access, const QByteArray &refresh,
                           const QByteArray &domain, const QByteArray &backup, int64_t expiry)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_access = access;
    m_refresh = refresh;
    m_domain = domain;
    m_backup = backup;
    m_expiry = expiry;
}

void CloudHttp::clearSession()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_access.fill('\0');
    m_refresh.fill('\0');
    m_access.clear();
    m_refresh.clear();
    m_expiry = 0;
    m_userId.clear();
}

QByteArray CloudHttp::accessToken() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_access;
}

void CloudHttp::setUserInfo(const QByteArray &json)
{
    const QJsonObject o = QJsonDocument::fromJson(json).object();
    QString id;
    for (const char *key : {"userId", "id", "user_id"}) {
        const QJsonValue v = o.value(key);
        if (v.isString())
            id = v.toString();
        else if (int64_t n = 0; v.isDouble() && devkora::jsonInteger(v, 0, INT64_MAX, &n))
            id = QString::number(qint64(n));
        else if (v.isDouble())
            DevkoraCore::log(1, "user information: %s %s refused (not a whole number in range)", key,
                             QByteArray::number(v.toDouble(), 'g', 17).constData());
        if (!id.isEmpty())
            break;
    }
    if (id.isEmpty())
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_userId = id.toUtf8();
}

QByteArray CloudHttp::userId() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_userId;
}

QList<QByteArray> CloudHttp::hosts(int server) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QList<QByteArray> out;
    auto add = [&](const QByteArray &h) {
        if (!h.trimmed().isEmpty())
            out << h.trimmed();
    };
    switch (server) {
    case SERVER_DOMAIN_USER_CENTER:
        add(field(m_header.szUserCenterHost));
        add(field(m_header.szUserCenterBackup));
        break;
    case SERVER_DOMAIN_BUSINESS:
        add(m_domain);
        add(m_backup);
        break;
    case SERVER_DOMAIN_UPGRADE:
        add(m_upgradeHost);
        break;
    default:
        break;
    }
    return out;
}

int CloudHttp::request(int method, int server, const QByteArray &path, const QByteArray &params,
                       QByteArray *reply)
{
    if (method != HTTP_REQUEST_GET && method != HTTP_REQUEST_POST)
        return DVK_ERR_FAILED;
    const QList<QByteArray> list = hosts(server);
    if (list.isEmpty()) {
        DevkoraCore::log(1, "HTTP: no host is set for server kind %d", server);
        return DVK_ERR_INVALID_ADDR;
    }
    const QByteArray scheme = DevkoraSettings::instance().text("http/scheme").toLatin1();
    int rc = DVK_ERR_INVALID_ADDR;
    for (const QByteArray &host : list) {
        QByteArray url = host.contains("://") ? host : scheme + "://" + host;
        while (url.endsWith('/'))
            url.chop(1);
        url += path.startsWith('/') ? path : "/" + path;
        if (method == HTTP_REQUEST_GET && !params.isEmpty())
            url += (url.contains('?') ? "&" : "?") + params;
        const QByteArray type = params.startsWith('{') || params.startsWith('[')
                                    ? "application/json"
                                    : "application/x-www-form-urlencoded";
        rc = perform(method, url, method == HTTP_REQUEST_POST ? params : QByteArray(), type, reply);
        // only a failed connection moves on to the backup host
        if (rc != DVK_ERR_NETWORK)
            break;
    }
    return rc;
}

int CloudHttp::perform(int method, const QByteArray &url, const QByteArray &body,
                       const QByteArray &contentType, QByteArray *reply)
{
    std::unique_ptr<CURL, void (*)(CURL *)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl)
        return DVK_ERR_OUT_OF_MEMORY;
    auto &settings = DevkoraSettings::instance();
    QByteArray response;
    curl_slist *headers = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto add = [&](const char *name, const QByteArray &value) {
            headers = curl_slist_append(headers, (QByteArray(name) + ": " + headerSafe(value)).constData());
        };
        add("X-Platform", field(m_header.szPlatform));
        add("Accept-Language", field(m_header.szLanguage));
        add("X-Os-Name", field(m_header.szOsName));
        add("X-Os-Version", field(m_header.szOsVersion));
        add("X-App-Name", field(m_header.szAppName));
        add("X-App-Version", field(m_header.szAppVersion));
        add("X-Client-Id", field(m_header.szClientId));
        if (!m_clientId1.isEmpty())
            add("X-Run-Id", m_clientId1);
        // secrets go in headers, never in the URL
        if (!m_access.isEmpty())
            add("Authorization", "Bearer " + m_access);
        if (method == HTTP_REQUEST_POST)
            add("Content-Type", contentType);
    }
    std::unique_ptr<curl_slist, void (*)(curl_slist *)> headerList(headers, curl_slist_free_all);
    CURL *c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &response);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    setCurlSocketCloexec(c);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(std::max(100, settings.number("http/timeout_ms"))));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(std::max(100, settings.number("link/connect_timeout_ms"))));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    const QByteArray ca = settings.text("http/ca_file").toLocal8Bit();
    if (!ca.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, ca.constData());
    if (method == HTTP_REQUEST_POST) {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.constData());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, long(body.size()));
    }
    const CURLcode res = curl_easy_perform(c);
    // the path is logged without its query, which may carry account data
    const QByteArray logUrl = url.left(url.indexOf('?') < 0 ? url.size() : url.indexOf('?'));
    if (res != CURLE_OK) {
        DevkoraCore::log(1, "HTTP %s failed: %s", logUrl.constData(), curl_easy_strerror(res));
        switch (res) {
        case CURLE_OPERATION_TIMEDOUT: return DVK_ERR_RSP_TIMEOUT;
        case CURLE_URL_MALFORMAT: case CURLE_UNSUPPORTED_PROTOCOL: return DVK_ERR_INVALID_ADDR;
        case CURLE_OUT_OF_MEMORY: return DVK_ERR_OUT_OF_MEMORY;
        case CURLE_WRITE_ERROR: return DVK_ERR_XML;
        default: return DVK_ERR_NETWORK;
        }
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) {
        DevkoraCore::log(1, "HTTP %s answered status %ld", logUrl.constData(), status);
        return status > 0 ? -int(status) : DVK_ERR_NETWORK;
    }
    *reply = response;
    return 0;
}

int CloudHttp::command(const char *key, int code, const char *kind, const char *body, int channel,
                       unsigned answerType)
{
    if (!key || !*key)
        return DVK_ERR_NOT_FOUND;
    if (hosts(SERVER_DOMAIN_BUSINESS).isEmpty() || accessToken().isEmpty())
        return DVK_ERR_INVALID_SESSION;
    const QByteArray keyText(key);
    // "id-CH-n": the parent id and channel n - 1, unless the caller gave a channel
    QByteArray devId = keyText;
    static const QRegularExpression re("^(.+)-CH-(\\d+)$");
    const auto m = re.match(QString::fromLatin1(keyText));
    if (m.hasMatch()) {
        devId = m.captured(1).toLatin1();
        if (channel < 0)
            channel = m.captured(2).toInt() - 1;
    }
    QJsonObject o;
    o["devId"] = QString::fromLatin1(devId);
    o["key"] = QString::fromLatin1(keyText);
    o["code"] = code;
    o["kind"] = kind;
    o["channel"] = channel;
    if (body)
        o["body"] = QString::fromLatin1(body);
    const QByteArray json = QJsonDocument(o).toJson(QJsonDocument::Compact);
    const QByteArray path = DevkoraSettings::instance().text("cloud/command_path").toLatin1();
    DevkoraCore::instance().cloudQueue().post([this, json, path, keyText, code, answerType] {
        QByteArray reply;
        const int rc = request(HTTP_REQUEST_POST, SERVER_DOMAIN_BUSINESS, path, json, &reply);
        const QJsonObject r = QJsonDocument::fromJson(reply).object();
        int64_t status = 0;
        if (rc != 0 || !devkora::jsonInteger(r.value("code"), INT32_MIN, INT32_MAX, &status) || status != 200) {
            // cloud answers carry no status: a failed exchange is logged, not answered
            DevkoraCore::log(1, "cloud command %d to %s failed (%d)", code, keyText.constData(), rc);
            return;
        }
        const QJsonValue data = r.value("data");
        const QByteArray text = data.isObject() ? data.toObject().value("body").toString().toLatin1()
                                                : data.toString().toLatin1();
        const QByteArray msg = "<DevId>" + keyText + "</DevId>" + text;
        DevkoraCore::instance().cloudAuxSlot.invoke([&](DVK_CloudAUXResponseCallBack cb, void *) {
            cb(answerType ? answerType : unsigned(code), msg.constData(), unsigned(msg.size()), nullptr);
        });
    });
    return 0;
}
