#include "text_to_speech_client.h"

#include "client_trust.h"
#include "local_config.h"
#include "log_printf.h"
#include "log_secret_mask.h"

#include <QSaveFile>
#include <QSslCertificate>

#include <json/json.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int msLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// Session cookies by host: a cookie goes back only to the host that set it.
std::mutex &cookieMutex()
{
    static std::mutex m;
    return m;
}
std::map<std::string, std::string> &cookieJar()
{
    static std::map<std::string, std::string> jar;
    return jar;
}

void logMasked(int level, const std::string &line)
{
    std::string masked;
    maskLogSecrets(line.c_str(), masked);
    logPrintf(level, "TextToSpeechClient: %s", masked.c_str());
}

bool startsWithNoCase(const char *s, size_t n, const char *prefix)
{
    const size_t p = std::strlen(prefix);
    if (n < p)
        return false;
    for (size_t i = 0; i < p; ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// The value of the first header of that name in a header block (status line first).
bool headerValue(const char *head, size_t n, const char *name, std::string *value)
{
    size_t pos = 0;
    while (pos < n) {
        const char *lineEnd = static_cast<const char *>(std::memchr(head + pos, '\n', n - pos));
        const size_t end = lineEnd ? size_t(lineEnd - head) : n;
        const size_t nameLen = std::strlen(name);
        if (pos > 0 && end - pos > nameLen && startsWithNoCase(head + pos, end - pos, name) && head[pos + nameLen] == ':') {
            size_t v = pos + nameLen + 1;
            size_t e = end;
            while (v < e && (head[v] == ' ' || head[v] == '\t'))
                ++v;
            while (e > v && (head[e - 1] == '\r' || head[e - 1] == ' ' || head[e - 1] == '\t'))
                --e;
            value->assign(head + v, e - v);
            return true;
        }
        pos = end + 1;
    }
    return false;
}

const char *findBlankLine(const char *s, size_t n)
{
    for (size_t i = 0; i + 4 <= n; ++i)
        if (s[i] == '\r' && s[i + 1] == '\n' && s[i + 2] == '\r' && s[i + 3] == '\n')
            return s + i;
    return nullptr;
}

bool isIpLiteral(const char *host)
{
    unsigned char buf[16];
    return inet_pton(AF_INET, host, buf) == 1 || inet_pton(AF_INET6, host, buf) == 1;
}

struct SslFree {
    void operator()(SSL *s) const { SSL_free(s); }
    void operator()(SSL_CTX *c) const { SSL_CTX_free(c); }
};

// The client's one trust: system roots plus the SDK's CA file.
bool addClientTrust(SSL_CTX *ctx)
{
    if (SSL_CTX_set_default_verify_paths(ctx) != 1)
        return false;
    X509_STORE *store = SSL_CTX_get_cert_store(ctx);
    for (const QSslCertificate &c : clientExtraCaCertificates()) {
        const QByteArray pem = c.toPem();
        BIO *bio = BIO_new_mem_buf(pem.constData(), pem.size());
        X509 *x = bio ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr;
        if (x) {
            X509_STORE_add_cert(store, x);   // a duplicate of a system root is harmless
            X509_free(x);
        }
        BIO_free(bio);
    }
    ERR_clear_error();
    return true;
}

// Waits for the TLS session to want no more, within the deadline.
bool waitSsl(int fd, SSL *ssl, int ret, Clock::time_point deadline)
{
    const int e = SSL_get_error(ssl, ret);
    if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE)
        return false;
    pollfd p{fd, short(e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0};
    const int left = msLeft(deadline);
    return left > 0 && poll(&p, 1, left) > 0;
}

bool writeFile(const std::string &path, const char *data, size_t size)
{
    QSaveFile f(QString::fromStdString(path));
    return f.open(QIODevice::WriteOnly) && f.write(data, qint64(size)) == qint64(size) && f.commit();
}

std::string cutTo(const char *s, size_t max)
{
    return std::string(s, strnlen(s, max));
}

void copyField(char *dst, size_t size, const std::string &src)
{
    const size_t n = std::min(size - 1, src.size());
    std::memcpy(dst, src.data(), n);
    dst[n] = '\0';
}

} // namespace

TtsSettings TtsSettings::fromConfig()
{
    TtsSettings s;
    LocalConfig *c = LocalConfig::instance();
    if (!c)
        return s;
    auto text = [c](const char *key) {
        return c->iniValue(QStringLiteral("TTS/%1").arg(QLatin1String(key)), QString()).toString().toStdString();
    };
    s.tokenHost = text("TokenHost");
    s.speechHost = text("SpeechHost");
    s.tokenPort = c->iniValue(QStringLiteral("TTS/TokenPort"), 443).toInt();
    s.speechPort = c->iniValue(QStringLiteral("TTS/SpeechPort"), 443).toInt();
    s.apiKey = text("ApiKey");
    s.secretKey = text("SecretKey");
    s.product = text("Product");
    s.cuid = text("Cuid");
    return s;
}

TextToSpeechClient::TextToSpeechClient() : m_settings(TtsSettings::fromConfig()) {}

TextToSpeechClient::TextToSpeechClient(const TtsSettings &settings) : m_settings(settings) {}

std::string TextToSpeechClient::buildRequest(const std::string &target, const std::string &host) const
{
    std::string r = "GET " + target + " HTTP/1.0\r\n";
    r += "Accept-Language: zh-cn\r\n";
    r += "Accept: */*;\r\n";
    r += "Content-Type: application/x-www-form-urlencoded; charset=UTF-8\r\n";
    r += "User-Agent: " + m_settings.product + "\r\n";
    r += "Host: " + host + "\r\n";
    r += "Connection: close\r\n";
    r += "Cookie: " + cookieFor(host) + "\r\n";
    r += "\r\n";
    return r;
}

int TextToSpeechClient::textToAudio(const char *outputBase, const char *text, int per, int spd, int pit, int vol,
                                    int aue)
{
    if (!outputBase || !*outputBase || !text || !*text || per < 0 || spd < 0 || spd > 9 || pit < 0 || pit > 9
        || vol < 0 || vol > 9 || aue < 3 || aue > 6)
        return -1;
    if (!m_settings.usable()) {
        logPrintf(1, "TextToSpeechClient: the TTS settings (hosts and keys) are not set");
        return -1;
    }
    char token[512] = {};   // room beyond the classic 100 bytes: a cut token fails every request
    const int t = requestTtsToken(m_settings.apiKey.c_str(), m_settings.secretKey.c_str(), "audio_tts_post", token,
                                  sizeof(token));
    if (t != 0)
        return t;
    TtsRequest request;
    copyField(request.apiKey, sizeof(request.apiKey), m_settings.apiKey);
    copyField(request.secretKey, sizeof(request.secretKey), m_settings.secretKey);
    copyField(request.text, sizeof(request.text), cutUtf8(text, sizeof(request.text) - 1));
    copyField(request.cuid, sizeof(request.cuid), m_settings.cuid);
    request.spd = spd;
    request.pit = pit;
    request.vol = vol;
    request.per = per;
    request.aue = aue;
    copyField(request.extension, sizeof(request.extension), aue == 3 ? "mp3" : aue == 6 ? "wav" : "pcm");
    return requestTextToAudio(&request, token, outputBase);
}

int TextToSpeechClient::requestTtsToken(const char *apiKey, const char *secretKey, const char *scope, char *token,
                                        size_t tokenSize)
{
    if (!apiKey || !secretKey || !scope || !token || tokenSize == 0)
        return -1;
    token[0] = '\0';
    const std::string target = std::string("/oauth/2.0/token?grant_type=client_credentials&client_id=") + apiKey
                               + "&client_secret=" + secretKey;
    const std::string request = buildRequest(target, m_settings.tokenHost);
    logMasked(2, "token request GET " + target);
    std::vector<char> reply(kReplyBytes);
    size_t length = reply.size();
    const int r = httpsRequest(m_settings.tokenHost.c_str(), m_settings.tokenPort, request.data(), request.size(),
                               reply.data(), &length, kTimeoutMs);
    if (r != 0) {
        logPrintf(1, "TextToSpeechClient: token request failed (%d)", r);
        return -99;
    }
    if (length == 0)
        return -98;
    const char *blank = findBlankLine(reply.data(), length);
    const std::string body = blank ? std::string(blank + 4, static_cast<const char *>(reply.data() + length)) : std::string();
    Json::Value root;
    std::string errors;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(body.data(), body.data() + body.size(), &root, &errors) || !root.isObject()) {
        logPrintf(1, "TextToSpeechClient: the token reply is no JSON object");
        return -1;
    }
    const std::string scopes = root.isMember("scope") && root["scope"].isString()
                                   ? root["scope"].asString().substr(0, 1023) : std::string();
    if (scopes.find(scope) != std::string::npos && root["access_token"].isString()
        && !root["access_token"].asString().empty()) {
        copyField(token, tokenSize, root["access_token"].asString());
        return 0;
    }
    // a refusal carries its code; a reply with neither a token nor a code is no answer at all
    if (root.isMember("code")) {
        const Json::Value &c = root["code"];
        const std::string text = (c.isString() ? c.asString() : c.isNumeric() ? std::to_string(c.asInt64()) : std::string())
                                     .substr(0, 9);
        const long code = std::strtol(text.c_str(), nullptr, 10);
        if (code != 0) {
            logPrintf(1, "TextToSpeechClient: the token request was refused, code %ld", code);
            return int(code);
        }
    }
    logPrintf(1, "TextToSpeechClient: the token reply has no usable access_token or code");
    return -1;
}

int TextToSpeechClient::requestTextToAudio(const TtsRequest *request, const char *token, const char *outputBase)
{
    if (!request || !token || !outputBase)
        return -1;
    char numbers[128];
    std::snprintf(numbers, sizeof(numbers), "&per=%d&spd=%d&pit=%d&vol=%d&aue=%d", request->per, request->spd,
                  request->pit, request->vol, request->aue);
    const std::string target = "/text2audio?ctp=1&lan=zh&cuid=" + urlEncode(cutTo(request->cuid, sizeof(request->cuid)))
                               + "&tok=" + token + "&tex="
                               + urlEncode(urlEncode(cutTo(request->text, sizeof(request->text)))) + numbers;
    const std::string httpRequestText = buildRequest(target, m_settings.speechHost);
    logMasked(2, "synthesis request GET " + target);
    std::vector<char> reply(kReplyBytes);
    size_t length = reply.size();
    const int r = httpsRequest(m_settings.speechHost.c_str(), m_settings.speechPort, httpRequestText.data(),
                               httpRequestText.size(), reply.data(), &length, kTimeoutMs);
    if (r != 0) {
        logPrintf(1, "TextToSpeechClient: synthesis request failed (%d)", r);
        return -99;
    }
    const std::string base = outputBase;
    if (isAudioReply(reply.data(), length) == 0) {
        const char *blank = findBlankLine(reply.data(), length);
        const char *body = blank ? blank + 4 : reply.data() + length;
        const std::string path = (base + "." + cutTo(request->extension, sizeof(request->extension))).substr(0, 1023);
        return writeFile(path, body, size_t(reply.data() + length - body)) ? 0 : -1;
    }
    const std::string path = (base + ".txt").substr(0, 1023);
    return writeFile(path, reply.data(), length) ? -2 : -1;
}

int TextToSpeechClient::httpsRequest(const char *host, int port, const char *request, size_t requestLength,
                                     char *reply, size_t *length, int timeoutMs)
{
    return transfer(true, host, port, request, requestLength, reply, length, timeoutMs);
}

int TextToSpeechClient::httpRequest(const char *host, int port, const char *request, size_t requestLength,
                                    char *reply, size_t *length, int timeoutMs)
{
    return transfer(false, host, port, request, requestLength, reply, length, timeoutMs);
}

int TextToSpeechClient::transfer(bool tls, const char *host, int port, const char *request, size_t requestLength,
                                 char *reply, size_t *length, int timeoutMs)
{
    if (!reply || !length || *length == 0)
        return 11;
    const size_t capacity = std::min(*length, kReplyBytes);
    *length = 0;
    if (!host || !*host || !request)
        return 1;
    std::memset(reply, 0, capacity);

    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(host, std::to_string(port).c_str(), &hints, &found) != 0 || !found)
        return 1;
    sockaddr_in address;
    std::memcpy(&address, found->ai_addr, sizeof(address));
    freeaddrinfo(found);

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return 3;
    std::unique_ptr<SSL_CTX, SslFree> ctx;
    std::unique_ptr<SSL, SslFree> ssl;
    size_t received = 0;
    auto finish = [&](int result) {
        if (ssl && result == 0)
            SSL_shutdown(ssl.get());
        ssl.reset();
        ctx.reset();
        ::close(fd);
        *length = received;
        return result;
    };
    if (!tls) {
        const int size = 0x200000;
        if (setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size)) != 0)
            return finish(4);
    }
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
        if (errno != EINPROGRESS)
            return finish(5);
        bool writable = false;
        for (int wait = 0; wait < 2 && !writable; ++wait) {
            pollfd p{fd, POLLOUT, 0};
            writable = poll(&p, 1, kConnectWaitMs) > 0;
        }
        int soError = 0;
        socklen_t len = sizeof(soError);
        if (!writable || getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0 || soError != 0)
            return finish(5);
    }

    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    if (tls) {
        ctx.reset(SSL_CTX_new(TLS_client_method()));
        if (!ctx)
            return finish(16);
        SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION);
        SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr);
        if (!addClientTrust(ctx.get()))
            return finish(16);
        ssl.reset(SSL_new(ctx.get()));
        if (!ssl || SSL_set_fd(ssl.get(), fd) != 1)
            return finish(17);
        // the certificate must name the host: a DNS name, or the address for an IP literal
        X509_VERIFY_PARAM *param = SSL_get0_param(ssl.get());
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        if (isIpLiteral(host)) {
            if (X509_VERIFY_PARAM_set1_ip_asc(param, host) != 1)
                return finish(17);
        } else if (SSL_set_tlsext_host_name(ssl.get(), host) != 1 || SSL_set1_host(ssl.get(), host) != 1) {
            return finish(17);
        }
        for (;;) {
            const int r = SSL_connect(ssl.get());
            if (r == 1)
                break;
            if (!waitSsl(fd, ssl.get(), r, deadline)) {
                const long verify = SSL_get_verify_result(ssl.get());
                logPrintf(1, "TextToSpeechClient: TLS handshake with %s failed (%s)", host,
                          verify != X509_V_OK ? X509_verify_cert_error_string(verify) : "no handshake in time");
                ERR_clear_error();
                ssl.reset();   // no close notify on a session that never started
                return finish(18);
            }
        }
        size_t sent = 0;
        while (sent < requestLength) {
            const int r = SSL_write(ssl.get(), request + sent, int(requestLength - sent));
            if (r > 0)
                sent += size_t(r);
            else if (!waitSsl(fd, ssl.get(), r, deadline))
                return finish(19);
        }
    } else {
        size_t sent = 0;
        while (sent < requestLength) {
            const ssize_t r = ::send(fd, request + sent, requestLength - sent, MSG_NOSIGNAL);
            if (r > 0) {
                sent += size_t(r);
                continue;
            }
            pollfd p{fd, POLLOUT, 0};
            if ((r < 0 && errno != EAGAIN && errno != EWOULDBLOCK) || msLeft(deadline) == 0
                || poll(&p, 1, msLeft(deadline)) <= 0)
                return finish(6);
        }
    }

    // the reply: a fresh deadline, headers looked at once they are whole
    deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int result = -1;
    bool closed = false, timedOut = false, headersDone = false;
    size_t headerEnd = 0;
    long long contentLength = -1;
    for (;;) {
        if (received == capacity) {
            logPrintf(1, "TextToSpeechClient: the reply of %s is larger than %zu bytes, refused", host, capacity);
            received = 0;
            return finish(ReplyTooLarge);
        }
        ssize_t n = 0;
        bool wouldBlock = false;
        if (tls) {
            const int r = SSL_read(ssl.get(), reply + received, int(capacity - received));
            if (r > 0) {
                n = r;
            } else {
                const int e = SSL_get_error(ssl.get(), r);
                if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE)
                    wouldBlock = true;
                else if (e == SSL_ERROR_ZERO_RETURN)
                    closed = true;
                else if (e == SSL_ERROR_SYSCALL && ERR_peek_error() == 0)
                    closed = true;   // the peer closed the connection without a close notify
                else {
                    ERR_clear_error();
                    result = 20;
                    break;
                }
            }
        } else {
            n = ::recv(fd, reply + received, capacity - received, 0);
            if (n == 0)
                closed = true;
            else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                wouldBlock = true;
            else if (n < 0) {
                result = 8;
                break;
            }
        }
        if (closed)
            break;
        if (wouldBlock) {
            const int left = msLeft(deadline);
            if (left == 0) {
                timedOut = true;
                break;
            }
            pollfd p{fd, POLLIN, 0};
            poll(&p, 1, tls ? left : std::min(left, kConnectWaitMs));
            continue;
        }
        received += size_t(n);
        if (!headersDone) {
            const char *blank = findBlankLine(reply, received);
            if (!blank)
                continue;
            headersDone = true;
            headerEnd = size_t(blank - reply) + 4;
            // the status comes from the status line, not from anywhere in the reply
            std::string status;
            if (startsWithNoCase(reply, headerEnd, "HTTP/")) {
                const char *sp = static_cast<const char *>(std::memchr(reply, ' ', headerEnd));
                if (sp) {
                    const char *e = sp + 1;
                    while (e < reply + headerEnd && *e != '\r' && size_t(e - sp - 1) < 15)
                        ++e;
                    status.assign(sp + 1, e);
                }
            }
            if (std::atoi(status.c_str()) != 200) {
                char text[64];
                std::snprintf(text, sizeof(text), "Http status error, Status Code:%s", status.c_str());
                std::memset(reply, 0, capacity);
                received = std::strlen(text);
                std::memcpy(reply, text, received);
                return finish(14);
            }
            std::string cookie;
            if (headerValue(reply, headerEnd, "Set-Cookie", &cookie)) {
                std::lock_guard<std::mutex> lock(cookieMutex());
                cookieJar()[host] = cookie.substr(0, 1023);
            }
            std::string lengthText;
            if (headerValue(reply, headerEnd, "Content-Length", &lengthText)) {
                char *end = nullptr;
                const long long v = std::strtoll(lengthText.c_str(), &end, 10);
                if (end == lengthText.c_str() || v < 0) {
                    result = -1;
                    break;
                }
                if (v > (long long)(capacity - headerEnd)) {
                    logPrintf(1, "TextToSpeechClient: a reply body of %lld bytes from %s is refused", v, host);
                    received = 0;
                    return finish(ReplyTooLarge);
                }
                contentLength = v;
            }
        }
        if (contentLength >= 0 && received - headerEnd >= size_t(contentLength)) {
            received = headerEnd + size_t(contentLength);   // what follows is no part of the reply
            result = 0;
            break;
        }
    }
    if (result == -1 && closed && headersDone && contentLength < 0)
        result = 0;   // no Content-Length: the reply ends with the connection
    else if (result == -1 && timedOut)
        result = 7;
    if (result != 0 && result != 14)
        logPrintf(1, "TextToSpeechClient: reading the reply of %s ended with %d after %zu bytes", host, result, received);
    return finish(result);
}

std::string TextToSpeechClient::urlEncode(const std::string &bytes)
{
    std::string out;
    out.reserve(bytes.size() * 3);
    for (unsigned char c : bytes) {
        if (std::isalnum(c) && c < 0x80)
            out += char(c);
        else if (c == '-' || c == '_' || c == '.' || c == '~')
            out += char(c);
        else if (c == ' ')
            out += '+';
        else {
            out += '%';
            out += hexDigitChar(c >> 4);
            out += hexDigitChar(c & 15);
        }
    }
    return out;
}

std::string TextToSpeechClient::urlDecode(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+')
            out += ' ';
        else if (text[i] == '%' && i + 2 < text.size() + 0 && std::isxdigit(static_cast<unsigned char>(text[i + 1]))
                 && std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += char(hexDigitValue(text[i + 1]) * 16 + hexDigitValue(text[i + 2]));
            i += 2;
        } else
            out += text[i];
    }
    return out;
}

int TextToSpeechClient::hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return 0;
}

char TextToSpeechClient::hexDigitChar(int value)
{
    return value < 10 ? char('0' + value) : char('A' + value - 10);
}

std::u16string TextToSpeechClient::ansiToWide(const std::string &ansi)
{
    const QString s = QString::fromUtf8(ansi.data(), int(ansi.size()));
    return std::u16string(reinterpret_cast<const char16_t *>(s.utf16()), size_t(s.size()));
}

std::string TextToSpeechClient::wideToAnsi(const std::u16string &wide)
{
    return wideToUtf8(wide);
}

std::string TextToSpeechClient::wideToUtf8(const std::u16string &wide)
{
    return QString::fromUtf16(wide.data(), int(wide.size())).toStdString();
}

std::string TextToSpeechClient::cutUtf8(const std::string &text, size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    size_t n = maxBytes;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;   // text[n] is the first byte left out: never split its character
    return text.substr(0, n);
}

int TextToSpeechClient::extractHttpBody(const char *reply, size_t replyLength, char *destination, size_t *length)
{
    if (!reply || !destination || !length)
        return -1;
    const char *blank = findBlankLine(reply, replyLength);
    if (!blank)
        return -2;
    *length = size_t(reply + replyLength - (blank + 4));
    std::memcpy(destination, blank + 4, *length);
    return 0;
}

int TextToSpeechClient::isAudioReply(const char *reply, size_t replyLength)
{
    if (!reply)
        return -1;
    const char *blank = findBlankLine(reply, replyLength);
    const size_t head = blank ? size_t(blank - reply) + 2 : replyLength;
    std::string type;
    if (!headerValue(reply, head, "Content-Type", &type))
        return 1;
    return startsWithNoCase(type.data(), type.size(), "audio/") ? 0 : 1;
}

std::string TextToSpeechClient::cookieFor(const std::string &host)
{
    std::lock_guard<std::mutex> lock(cookieMutex());
    const auto it = cookieJar().find(host);
    return it == cookieJar().end() ? std::string() : it->second;
}

void TextToSpeechClient::clearCookies()
{
    std::lock_guard<std::mutex> lock(cookieMutex());
    cookieJar().clear();
}
