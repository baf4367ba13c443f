#include "onvif_soap.h"

#include "curl_cloexec.h"
#include "devkora.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>

#include <curl/curl.h>

#include <algorithm>

namespace {

struct Collected {
    QByteArray data;
    bool tooLarge = false;
};

size_t collect(char *ptr, size_t size, size_t n, void *user)
{
    auto *c = static_cast<Collected *>(user);
    const size_t bytes = size * n;
    // the answer is capped while it arrives, not after it was held whole
    if (c->data.size() + qint64(bytes) > OnvifSoap::kMaxAnswerBytes) {
        c->tooLarge = true;
        return 0;
    }
    c->data.append(ptr, int(bytes));
    return bytes;
}

bool isNotAuthorized(const OnvifNode &fault)
{
    for (const OnvifNode *v : fault.findAll("Value"))
        if (v->text.contains("NotAuthorized", Qt::CaseInsensitive))
            return true;
    const QString reason = fault.textAt({"Reason", "Text"});
    return reason.contains("not authorized", Qt::CaseInsensitive);
}

} // namespace

OnvifSoap::OnvifSoap(QByteArray user, QByteArray password)
    : m_user(std::move(user)), m_password(std::move(password))
{
}

OnvifSoap::~OnvifSoap()
{
    m_password.fill('\0');
}

QByteArray OnvifSoap::passwordDigest(const QByteArray &nonce, const QByteArray &created,
                                     const QByteArray &password)
{
    return QCryptographicHash::hash(nonce + created + password, QCryptographicHash::Sha1).toBase64();
}

QByteArray OnvifSoap::securityHeader(const QByteArray &user, const QByteArray &password,
                                     const QByteArray &created, const QByteArray &nonce)
{
    return "<wsse:Security s:mustUnderstand=\"1\" "
           "xmlns:wsse=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd\" "
           "xmlns:wsu=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd\">"
           "<wsse:UsernameToken><wsse:Username>" +
           onvif::escape(QString::fromUtf8(user)) +
           "</wsse:Username><wsse:Password Type=\"http://docs.oasis-open.org/wss/2004/01/"
           "oasis-200401-wss-username-token-profile-1.0#PasswordDigest\">" +
           passwordDigest(nonce, created, password) +
           "</wsse:Password><wsse:Nonce EncodingType=\"http://docs.oasis-open.org/wss/2004/01/"
           "oasis-200401-wss-soap-message-security-1.0#Base64Binary\">" +
           nonce.toBase64() + "</wsse:Nonce><wsu:Created>" + created +
           "</wsu:Created></wsse:UsernameToken></wsse:Security>";
}

QByteArray OnvifSoap::envelope(const QByteArray &body, bool authenticate) const
{
    QByteArray header;
    if (authenticate && !m_user.isEmpty()) {
        QByteArray nonce(16, '\0');
        for (char &c : nonce)
            c = char(QRandomGenerator::system()->bounded(256));
        const QByteArray created = QDateTime::fromMSecsSinceEpoch(
                                       QDateTime::currentMSecsSinceEpoch() + m_clockOffsetMs.load(), Qt::UTC)
                                       .toString("yyyy-MM-ddTHH:mm:ss.zzzZ")
                                       .toLatin1();
        header = securityHeader(m_user, m_password, created, nonce);
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
           "xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\" "
           "xmlns:trt=\"http://www.onvif.org/ver10/media/wsdl\" "
           "xmlns:tptz=\"http://www.onvif.org/ver20/ptz/wsdl\" "
           "xmlns:timg=\"http://www.onvif.org/ver20/imaging/wsdl\" "
           "xmlns:tt=\"http://www.onvif.org/ver10/schema\">"
           "<s:Header>" +
           header + "</s:Header><s:Body>" + body + "</s:Body></s:Envelope>";
}

int OnvifSoap::call(const QByteArray &url, const QByteArray &body, bool authenticate, OnvifNode *answerBody,
                    QString *error, int timeoutMs)
{
    CURL *c = curl_easy_init();
    if (!c) {
        *error = "no HTTP client";
        return DVK_ERR_OUT_OF_MEMORY;
    }
    const QByteArray soap = envelope(body, authenticate);
    curl_slist *headers = curl_slist_append(nullptr, "Content-Type: application/soap+xml; charset=utf-8");
    headers = curl_slist_append(headers, "Expect:");
    Collected answer;
    long status = 0;
    CURLcode rc = CURLE_OK;
    for (int attempt = 0; attempt < 2; ++attempt) {
        answer = Collected();
        curl_easy_reset(c);
        curl_easy_setopt(c, CURLOPT_URL, url.constData());
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, soap.constData());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, long(soap.size()));
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &answer);
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        setCurlSocketCloexec(c);
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(std::max(200, timeoutMs)));
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(std::max(200, std::min(timeoutMs, 5000))));
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(kMaxAnswerBytes));
        if (authenticate && m_httpDigest) {
            curl_easy_setopt(c, CURLOPT_HTTPAUTH, long(CURLAUTH_DIGEST));
            curl_easy_setopt(c, CURLOPT_USERNAME, m_user.constData());
            curl_easy_setopt(c, CURLOPT_PASSWORD, m_password.constData());
        }
        rc = curl_easy_perform(c);
        status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        if (rc != CURLE_OK || status != 401 || !authenticate || m_httpDigest)
            break;
        // a 401 with a digest challenge: the device wants HTTP digest besides the token
        struct curl_header *h = nullptr;
        if (curl_easy_header(c, "WWW-Authenticate", 0, CURLH_HEADER, -1, &h) == CURLHE_OK && h &&
            QByteArray(h->value).trimmed().startsWith("Digest")) {
            m_httpDigest = true;
            continue;
        }
        break;
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(c);

    if (answer.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
        *error = QString("answer larger than %1 bytes refused").arg(kMaxAnswerBytes);
        return DVK_ERR_XML;
    }
    if (rc == CURLE_OPERATION_TIMEDOUT) {
        *error = "no answer in time";
        return DVK_ERR_RSP_TIMEOUT;
    }
    if (rc != CURLE_OK) {
        *error = QString::fromLatin1(curl_easy_strerror(rc));
        return DVK_ERR_NETWORK;
    }
    if (status == 401 || status == 403) {
        *error = QString("HTTP %1").arg(status);
        return DVK_ERR_USER_PASSWORD;
    }
    OnvifNode root;
    QString parseError;
    if (!OnvifNode::parse(answer.data, kMaxAnswerBytes, &root, &parseError)) {
        *error = status >= 200 && status < 300 ? parseError : QString("HTTP %1: %2").arg(status).arg(parseError);
        return status >= 500 || (status >= 200 && status < 300) ? DVK_ERR_XML : DVK_ERR_NETWORK;
    }
    const OnvifNode *envelopeNode = root.child("Envelope");
    const OnvifNode *b = envelopeNode ? envelopeNode->child("Body") : nullptr;
    if (!b) {
        *error = "the answer is not a SOAP envelope";
        return DVK_ERR_XML;
    }
    if (const OnvifNode *fault = b->child("Fault")) {
        if (isNotAuthorized(*fault)) {
            *error = "the device refused the credentials (NotAuthorized)";
            return DVK_ERR_USER_PASSWORD;
        }
        const QString reason = fault->textAt({"Reason", "Text"});
        *error = QString("SOAP fault: %1").arg(reason.isEmpty() ? QString("(no reason)") : reason.left(200));
        return DVK_ERR_XML;
    }
    if (status < 200 || status >= 300) {
        *error = QString("HTTP %1").arg(status);
        return DVK_ERR_NETWORK;
    }
    *answerBody = *b;
    return 0;
}
