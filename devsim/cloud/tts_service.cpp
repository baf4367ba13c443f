#include "tts_service.h"

#include "cloud_http_server.h"
#include "cloud_token.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QMetaObject>
#include <QMutexLocker>
#include <QThread>
#include <QUrl>

#include <cmath>

namespace {

QByteArray json(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// Query values decoded once, as a form decodes them ('+' is a blank).
QMap<QByteArray, QByteArray> queryOf(const QByteArray &query)
{
    QMap<QByteArray, QByteArray> out;
    for (const QByteArray &pair : query.split('&')) {
        const int eq = pair.indexOf('=');
        QByteArray name = eq < 0 ? pair : pair.left(eq);
        QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        value.replace('+', ' ');
        out.insert(name, QByteArray::fromPercentEncoding(value));
    }
    return out;
}

} // namespace

TtsService::TtsService() = default;

TtsService::~TtsService() { stop(); }

bool TtsService::start(const QJsonObject &cloud, const QString &bind, QString *error)
{
    stop();
    const QJsonObject tts = cloud.value("tts").toObject();
    m_secret = cloud.value("token_secret").toString().toUtf8();
    m_apiKey = tts.value("api_key").toString().toUtf8();
    m_secretKey = tts.value("secret_key").toString().toUtf8();
    m_lifetime = qMax(1, tts.value("token_lifetime_s").toInt(2592000));
    if (m_secret.isEmpty() || m_apiKey.isEmpty() || m_secretKey.isEmpty()) {
        *error = "the speech service needs the cloud's token_secret and its api_key and secret_key";
        return false;
    }
    if (!CloudTls::ensure(cloud.value("tls_dir").toString("devsim-tls"), QHostAddress(bind), &m_tls, error))
        return false;
    m_thread = new QThread;
    m_thread->setObjectName("devsim-tts");
    m_thread->start();
    bool started = false;
    auto *anchor = new QObject;
    anchor->moveToThread(m_thread);
    QMetaObject::invokeMethod(anchor, [&] {
        m_server = new CloudHttpServer(m_tls.certificate, m_tls.key,
                                       [this](const CloudHttpRequest &r) { return handle(r); });
        started = m_server->listen(QHostAddress(bind), quint16(tts.value("port").toInt(0)));
        if (!started) {
            *error = "speech service: " + m_server->errorString();
            delete m_server;
            m_server = nullptr;
        } else {
            m_port = m_server->serverPort();
        }
    }, Qt::BlockingQueuedConnection);
    delete anchor;
    if (!started) {
        stop();
        return false;
    }
    return true;
}

void TtsService::stop()
{
    if (!m_thread)
        return;
    if (m_server) {
        CloudHttpServer *server = m_server;
        QMetaObject::invokeMethod(server, [server] { delete server; }, Qt::BlockingQueuedConnection);
        m_server = nullptr;
    }
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_port = 0;
}

QList<TtsService::Seen> TtsService::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_seen;
}

void TtsService::clearRequests()
{
    QMutexLocker lock(&m_mutex);
    m_seen.clear();
}

void TtsService::setCanned(const QByteArray &path, const Canned &canned)
{
    QMutexLocker lock(&m_mutex);
    m_canned.insert(path, canned);
}

QByteArray TtsService::toneFor(const QString &text)
{
    // a 440 Hz tone of 0.1 s per character, between 0.5 and 5 s
    const int samples = qBound(4000, int(text.size()) * 800, 40000);
    QByteArray pcm(samples * 2, '\0');
    for (int i = 0; i < samples; ++i) {
        const qint16 v = qint16(8000.0 * std::sin(2.0 * M_PI * 440.0 * i / 8000.0));
        pcm[2 * i] = char(v & 0xff);
        pcm[2 * i + 1] = char((v >> 8) & 0xff);
    }
    return pcm;
}

CloudHttpReply TtsService::handle(const CloudHttpRequest &r)
{
    Seen seen;
    seen.method = r.method;
    seen.path = r.path;
    seen.query = r.query;
    seen.headers = r.headers;
    CloudHttpReply reply;
    {
        QMutexLocker lock(&m_mutex);
        auto it = m_canned.find(r.path);
        if (it != m_canned.end()) {
            reply.status = it->status;
            reply.body = it->body;
            reply.contentType = it->contentType;
            if (it->once)
                m_canned.erase(it);
            m_seen << seen;
            return reply;
        }
    }
    const QMap<QByteArray, QByteArray> q = queryOf(r.query);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (r.method != "GET") {
        reply.status = 404;
        reply.body = json({{"error", "not_found"}});
    } else if (r.path == "/oauth/2.0/token") {
        if (q.value("grant_type") != "client_credentials") {
            reply.status = 400;
            reply.body = json({{"error", "unsupported_grant_type"}, {"code", "3301"}});
        } else if (q.value("client_id") != m_apiKey || q.value("client_secret") != m_secretKey) {
            reply.status = 200;   // the service answers a refusal in its body
            reply.body = json({{"error", "invalid_client"}, {"error_description", "unknown client id or secret"},
                               {"code", "3302"}});
        } else {
            const QByteArray token = CloudToken::make(m_secret, "tts", now + m_lifetime);
            reply.body = json({{"access_token", QString::fromLatin1(token)},
                               {"scope", "public audio_tts_post brain_all_scope"},
                               {"expires_in", double(m_lifetime)}});
        }
    } else if (r.path == "/text2audio") {
        QByteArray subject;
        const bool tokenOk = CloudToken::check(m_secret, q.value("tok"), now, &subject)
                             && subject == "tts";
        seen.tokenAccepted = tokenOk;
        // the text is encoded twice by the client: the form decoding above undid one
        const QString text = QString::fromUtf8(QByteArray::fromPercentEncoding(QByteArray(q.value("tex")).replace('+', ' ')));
        if (!tokenOk) {
            reply.body = json({{"err_no", 502}, {"err_msg", "access token invalid or no access"}});
        } else if (text.isEmpty()) {
            reply.body = json({{"err_no", 501}, {"err_msg", "text missing"}});
        } else {
            reply.body = toneFor(text);
            reply.contentType = q.value("aue") == "3" ? "audio/mp3" : q.value("aue") == "6" ? "audio/wav" : "audio/basic;codec=pcm;rate=8000;channel=1";
        }
    } else {
        reply.status = 404;
        reply.body = json({{"error", "not_found"}});
    }
    QMutexLocker lock(&m_mutex);
    m_seen << seen;
    return reply;
}
