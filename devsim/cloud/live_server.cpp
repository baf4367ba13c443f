#include "live_server.h"

#include "cloud_token.h"
#include "ext_helper.h"
#include "zelrtc.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QUrl>

#include <cstdio>
#include <cstring>

using zelrtc::ExtHelper;
using zelrtc::FrameView;

namespace {

// Live frames carry one RTP packet, a report or a small JSON text; 4 MiB is far above any.
constexpr quint64 kMaxFrame = 4 * 1024 * 1024;
constexpr int kMaxDatagram = 1500;
constexpr int kReadBuffer = 256 * 1024;

enum : uint8_t {
    kLogin = 1, kHeartbeat = 2, kData3 = 3, kMeta = 4, kRtp = 6, kNack = 7, kTransport = 8,
    kEcho = 9, kReport = 12, kFeedback = 13, kData14 = 14, kPublish = 32, kSubscribe = 33,
    kUnpublish = 34, kUnsubscribe = 35, kKeyFrame = 37, kFeature = 38, kData39 = 39
};
enum : uint8_t { kTagSession = 2, kTagStream = 3, kTagName = 11, kTagClock = 12 };

// Codes of the answers and notices (module << 16 | error).
constexpr int kLoginOk = 0x30000, kTokenRefused = 0x30003;
constexpr int kPublishOk = 0x90000, kPublishTaken = 0x90004, kPublishBad = 0x90005;
constexpr int kSubscribeOk = 0xA0000, kSubscribeDenied = 0xA0003, kNoStream = 0xA0004;
constexpr int kTransportOk = 0x80000, kTransportBad = 0x80003;
constexpr int kSubscriberLeft = 0x90030, kStreamEnded = 0xA0030;

QByteArray item(const QByteArray &ext, uint8_t tag, bool *found = nullptr)
{
    int i = 0;
    while (i + 2 <= ext.size()) {
        const int l = (uint8_t)ext[i + 1];
        if (i + 2 + l > ext.size())
            break;
        if ((uint8_t)ext[i] == tag) {
            if (found)
                *found = true;
            return ext.mid(i + 2, l);
        }
        i += 2 + l;
    }
    if (found)
        *found = false;
    return QByteArray();
}

void addItem(QByteArray &ext, uint8_t tag, const QByteArray &value)
{
    ext.append((char)tag);
    ext.append((char)(uint8_t)value.size());
    ext.append(value);
}

void appendItemsExcept(QByteArray &out, const QByteArray &ext, uint8_t skip)
{
    int i = 0;
    while (i + 2 <= ext.size()) {
        const int len = (uint8_t)ext[i + 1];
        if (i + 2 + len > ext.size())
            break;
        if ((uint8_t)ext[i] != skip)
            out.append(ext.constData() + i, 2 + len);
        i += 2 + len;
    }
}

QByteArray frame(int type, const QByteArray &ext, const QByteArray &payload)
{
    QByteArray out(10 + ext.size() + payload.size(), Qt::Uninitialized);
    uint8_t *b = reinterpret_cast<uint8_t *>(out.data());
    uint32_t pos = 0;
    if (!ext.isEmpty() && !payload.isEmpty())
        ExtHelper::FullHeader(b, pos, (uint8_t)type, (uint8_t)ext.size(), (uint32_t)payload.size());
    else if (!ext.isEmpty())
        ExtHelper::WithoutPayloadHeader(b, pos, (uint8_t)type, (uint8_t)ext.size());
    else if (!payload.isEmpty())
        ExtHelper::WithoutExtHeader(b, pos, (uint8_t)type, (uint32_t)payload.size());
    else
        ExtHelper::Header(b, pos, (uint8_t)type);
    if (!ext.isEmpty())
        ExtHelper::Write(b, pos, reinterpret_cast<const uint8_t *>(ext.constData()),
                         (uint32_t)ext.size());
    if (!payload.isEmpty())
        ExtHelper::Write(b, pos, reinterpret_cast<const uint8_t *>(payload.constData()),
                         (uint32_t)payload.size());
    out.resize((int)pos);
    return out;
}

QByteArray json(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QByteArray randomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    for (int i = 0; i < bytes; ++i)
        raw[i] = (char)QRandomGenerator::system()->bounded(256);
    return raw.toHex();
}

QByteArray streamItem(const QByteArray &id)
{
    QByteArray ext;
    addItem(ext, kTagStream, id);
    return ext;
}

class TlsServer : public QTcpServer {
public:
    TlsServer(const CloudTls *tls, QObject *parent) : QTcpServer(parent), m_tls(tls) {}

protected:
    void incomingConnection(qintptr fd) override
    {
        QTcpSocket *s;
        if (m_tls) {
            auto *t = new QSslSocket(this);
            if (!t->setSocketDescriptor(fd)) {
                delete t;
                return;
            }
            t->setLocalCertificate(m_tls->certificate);
            t->setPrivateKey(m_tls->key);
            t->setProtocol(QSsl::TlsV1_2OrLater);
            t->startServerEncryption();
            s = t;
        } else {
            s = new QTcpSocket(this);
            if (!s->setSocketDescriptor(fd)) {
                delete s;
                return;
            }
        }
        addPendingConnection(s);
    }

private:
    const CloudTls *m_tls;
};

} // namespace

struct LiveServer::Client {
    QTcpSocket *socket = nullptr;
    QByteArray in;
    QByteArray id;          // the login id, "<user>_<n>"
    QByteArray sessionId;
    bool loggedIn = false;
    bool udpMode = false;
    bool encryptAsked = false;
    bool silent = false;
    QHostAddress udpAddress;
    quint16 udpPort = 0;
    QSet<QByteArray> published;
    QSet<QByteArray> subscribed;
};

LiveServer::LiveServer(QObject *parent) : QObject(parent) {}

LiveServer::~LiveServer()
{
    stop();
}

quint16 LiveServer::tcpPort() const
{
    return m_server ? m_server->serverPort() : 0;
}

quint16 LiveServer::udpPort() const
{
    return m_udp ? m_udp->localPort() : 0;
}

void LiveServer::log(const QByteArray &line)
{
    m_log << line;
    if (qEnvironmentVariableIsSet("DEVSIM_LIVE_LOG"))
        std::fprintf(stderr, "devsim live: %s\n", line.constData());
}

bool LiveServer::start(const QJsonObject &cloud, const QHostAddress &bind, QString *error)
{
    stop();
    m_bind = bind;
    m_secret = cloud.value("token_secret").toString().toUtf8();
    if (m_secret.isEmpty()) {
        *error = "cloud: token_secret is required";
        return false;
    }
    const QJsonObject live = cloud.value("live").toObject();
    m_tlsOn = live.value("tls").toBool(cloud.value("tls").toBool(true));
    if (m_tlsOn) {
        if (!QSslSocket::supportsSsl()) {
            *error = "cloud: TLS is not available in this Qt";
            return false;
        }
        if (!CloudTls::ensure(cloud.value("tls_dir").toString("devsim-tls"), bind, &m_tls, error))
            return false;
    }
    m_keepaliveMs = live.value("keepalive_ms").toInt(0);
    // clients send a heartbeat every 5 s (15 s on a link that followed a redirect) unless the
    // login answer names another interval
    m_silentLinks.start(live.value("silent_ms").toInt(SilentLinks::limitFor(m_keepaliveMs > 0 ? m_keepaliveMs : 15000)),
                        [this](void *link) {
                            auto *c = static_cast<Client *>(link);
                            if (!m_clients.contains(c))
                                return;
                            log("the link of " + (c->id.isEmpty() ? QByteArray("a client") : c->id) + " sent nothing for "
                                + QByteArray::number(m_silentLinks.limitMs()) + " ms; ended");
                            remove(c);
                        });
    m_httpPort = live.value("http_port").toInt(0);
    m_urlTransport = live.value("url_transport").toString("udp").toUtf8();
    m_server = new TlsServer(m_tlsOn ? &m_tls : nullptr, this);
    if (!m_server->listen(bind, quint16(live.value("port").toInt(0)))) {
        *error = QString("live server: %1").arg(m_server->errorString());
        stop();
        return false;
    }
    connect(m_server, &QTcpServer::newConnection, this, &LiveServer::onNewConnection);
    m_udp = new QUdpSocket(this);
    if (!m_udp->bind(bind, quint16(live.value("udp_port").toInt(0)))) {
        *error = QString("live server UDP: %1").arg(m_udp->errorString());
        stop();
        return false;
    }
    connect(m_udp, &QUdpSocket::readyRead, this, &LiveServer::onDatagrams);
    m_control = new QTcpServer(this);
    if (!m_control->listen(bind, quint16(live.value("control_port").toInt(0)))) {
        *error = QString("live control: %1").arg(m_control->errorString());
        stop();
        return false;
    }
    m_controlPort = m_control->serverPort();
    connect(m_control, &QTcpServer::newConnection, this, &LiveServer::onControl);
    return true;
}

void LiveServer::stop()
{
    m_silentLinks.stop();
    const QVector<Client *> clients = m_clients;
    for (Client *c : clients)
        remove(c);
    m_clients.clear();
    m_bySession.clear();
    m_streams.clear();
    delete m_server;
    m_server = nullptr;
    delete m_udp;
    m_udp = nullptr;
    delete m_control;
    m_control = nullptr;
}

void LiveServer::onNewConnection()
{
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket *s = m_server->nextPendingConnection();
        s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        s->setReadBufferSize(kReadBuffer);
        auto *c = new Client;
        c->socket = s;
        m_clients << c;
        m_silentLinks.heard(c);
        connect(s, &QTcpSocket::readyRead, this, [this, c] { onReadyRead(c); });
        // Queued: a link may end inside one of this server's own calls on the client.
        connect(s, &QTcpSocket::disconnected, this, [this, c] { onDisconnected(c); },
                Qt::QueuedConnection);
    }
}

void LiveServer::onReadyRead(Client *c)
{
    c->in += c->socket->readAll();
    m_silentLinks.heard(c);
    consume(c);
}

void LiveServer::onDisconnected(Client *c)
{
    if (m_clients.contains(c))
        remove(c);
}

void LiveServer::remove(Client *c)
{
    m_silentLinks.forget(c);
    m_clients.removeAll(c);
    for (const QByteArray &id : QSet<QByteArray>(c->published))
        unpublish(c, id, true);
    for (const QByteArray &id : QSet<QByteArray>(c->subscribed))
        unsubscribe(c, id, true);
    if (m_bySession.value(c->sessionId) == c)
        m_bySession.remove(c->sessionId);
    c->socket->disconnect(this);
    c->socket->abort();
    c->socket->deleteLater();
    delete c;
}

// Handles the complete frames held; false when the client is gone.
bool LiveServer::consume(Client *c)
{
    int start = 0;
    bool alive = true;
    while (alive) {
        const uint8_t *d = reinterpret_cast<const uint8_t *>(c->in.constData()) + start;
        FrameView f;
        const ExtHelper::ParseResult r =
            ExtHelper::ParseStreamFrame(d, quint64(c->in.size() - start), f);
        if (r == ExtHelper::kIllegal || f.frameSize > kMaxFrame) {
            log("unreadable or oversized frame from " + c->id + ", closing the link");
            remove(c);
            return false;
        }
        if (r == ExtHelper::kIncomplete)
            break;
        const QByteArray ext = QByteArray::fromRawData(reinterpret_cast<const char *>(f.ext),
                                                       int(f.extLen));
        const QByteArray payload = QByteArray::fromRawData(
            reinterpret_cast<const char *>(f.payload), int(f.payloadLen));
        alive = handleFrame(c, f.type, ext, payload, reinterpret_cast<const char *>(d),
                            int(f.frameSize));
        start += int(f.frameSize);
    }
    if (!alive)
        return false;
    c->in.remove(0, start);
    return true;
}

bool LiveServer::handleFrame(Client *c, int type, const QByteArray &ext, const QByteArray &payload,
                             const char *raw, int rawLen)
{
    if (m_tap)
        m_tapped << Tapped{type, QByteArray(ext.constData(), ext.size()),
                           QByteArray(payload.constData(), payload.size()), false};
    if (m_silent || c->silent)
        return true;
    if (type == kLogin) {
        login(c, payload);
        return m_clients.contains(c);
    }
    if (!c->loggedIn)
        return true;
    const QByteArray id = item(ext, kTagStream);
    if (type == kRtp && item(ext, 10) == QByteArray(1, 1))
        ++m_encryptedRtp;
    switch (type) {
    case kHeartbeat: {
        QByteArray out;
        bool found = false;
        const QByteArray clock = item(ext, kTagClock, &found);
        if (found)
            addItem(out, kTagClock, clock);
        sendTcp(c, kHeartbeat, out, QByteArray());
        break;
    }
    case kPublish:
        publish(c, id, payload);
        break;
    case kSubscribe:
        subscribe(c, id, payload);
        break;
    case kUnpublish:
        unpublish(c, id, true);
        break;
    case kUnsubscribe:
        unsubscribe(c, id, true);
        break;
    case kTransport:
        transport(c, payload);
        break;
    case kRtp: case kNack: case kFeedback: case kReport:
        media(c, type, ext, payload, raw, rawLen);
        break;
    case kData3: case kData14: case kData39:
        data(c, ext, raw, rawLen);
        break;
    case kFeature:
        log("feature of " + c->id + ": " + payload);
        break;
    default:
        break;
    }
    return m_clients.contains(c);
}

void LiveServer::login(Client *c, const QByteArray &payload)
{
    if (m_silentLogin)
        return;
    if (m_badJson) {
        sendTcp(c, kLogin, QByteArray(), "this is not json");
        return;
    }
    if (m_noError) {
        sendTcp(c, kLogin, QByteArray(), json({{"sessionId", "none"}}));
        return;
    }
    if (m_oversize) {
        // a login answer that announces 100 MiB
        QByteArray head(9, 0);
        uint32_t pos = 0;
        ExtHelper::WithoutExtHeader(reinterpret_cast<uint8_t *>(head.data()), pos, kLogin,
                                    100u * 1024 * 1024);
        writeRaw(c, head.left(int(pos)) + QByteArray(64, '{'));
        return;
    }
    if (m_truncated) {
        // half a login answer, then the link ends
        const QByteArray whole = frame(kLogin, QByteArray(), json({{"error", kLoginOk}}));
        writeRaw(c, whole.left(whole.size() / 2));
        c->socket->flush();
        c->socket->disconnectFromHost();
        return;
    }
    const QJsonObject req = QJsonDocument::fromJson(payload).object();
    const QByteArray id = req.value("id").toString().toUtf8();
    const QByteArray token = req.value("token").toString().toUtf8();
    const bool valid = m_refuseLogin == 0 && !id.isEmpty() &&
                       CloudToken::check(m_secret, token, QDateTime::currentSecsSinceEpoch(),
                                         nullptr);
    if (!valid) {
        log("login of " + id + " refused");
        sendTcp(c, kLogin, QByteArray(),
                json({{"error", m_refuseLogin ? m_refuseLogin : kTokenRefused},
                      {"msg", "token is not valid"}}));
        c->socket->flush();
        c->socket->disconnectFromHost();
        return;
    }
    // A re-login that presents its session keeps it.
    QByteArray session = req.value("sessionId").toString().toUtf8();
    if (session.isEmpty() || (m_bySession.contains(session) && m_bySession.value(session) != c &&
                              m_bySession.value(session)->id != id))
        session = randomHex(12);
    if (Client *old = m_bySession.value(session))
        if (old != c)
            old->sessionId.clear();
    c->id = id;
    c->sessionId = session;
    c->loggedIn = true;
    c->encryptAsked = req.value("encryptStream").toInt() == 1;
    m_bySession.insert(session, c);
    QJsonObject answer{{"error", kLoginOk}, {"sessionId", QString::fromLatin1(session)}};
    if (m_keepaliveMs > 0)
        answer.insert("keepalive", m_keepaliveMs);
    if (m_httpPort > 0)
        answer.insert("httpPort", m_httpPort);
    const quint16 udp = m_advertisedUdp && id.startsWith(m_advertisedFor) ? m_advertisedUdp
                                                                           : m_udp->localPort();
    answer.insert("udpTransport", QJsonObject{{"ip", m_bind.toString()}, {"port", int(udp)}});
    sendTcp(c, kLogin, QByteArray(), json(answer));
    log(id + " logged in");
}

QByteArray LiveServer::publishUrl(const Stream &s) const
{
    // A viewer token of its own for the stream; the subscriber logs in with it.
    const QByteArray token = CloudToken::make(m_secret, "viewer-" + s.id,
                                              QDateTime::currentSecsSinceEpoch() + 3600);
    return "zlive://" + m_bind.toString().toLatin1() + ':' + QByteArray::number(tcpPort()) +
           "/live?token=" + QUrl::toPercentEncoding(QString::fromLatin1(token)) +
           "&key=0&streamId=" + QUrl::toPercentEncoding(QString::fromUtf8(s.id)) +
           "&transport=" + m_urlTransport;
}

void LiveServer::publish(Client *c, const QByteArray &id, const QByteArray &payload)
{
    const QJsonObject req = QJsonDocument::fromJson(payload).object();
    const QJsonObject meta = req.value("metadata").toObject();
    if (m_publishBadJson) {
        sendTcp(c, kPublish, streamItem(id), "not json");
        return;
    }
    if (id.isEmpty() || meta.value("streamId").toString().toUtf8() != id ||
        meta.value("direction").toInt() != 1) {
        sendTcp(c, kPublish, streamItem(id),
                json({{"error", kPublishBad}, {"msg", "metadata does not match the stream"}}));
        return;
    }
    auto it = m_streams.find(id);
    if (it != m_streams.end() && it->publisher != c) {
        sendTcp(c, kPublish, streamItem(id),
                json({{"error", kPublishTaken}, {"msg", "stream id is taken"}}));
        return;
    }
    const bool again = it != m_streams.end();
    Stream &s = m_streams[id];
    const bool changed = again && s.metadata != meta;
    s.id = id;
    s.publisher = c;
    s.metadata = meta;
    s.username = req.value("username").toString().toUtf8();
    s.password = req.value("password").toString().toUtf8();
    c->published.insert(id);
    log(c->id + " publishes " + id + (s.username.isEmpty() ? "" : " with credentials"));
    QJsonObject answer{{"error", kPublishOk}, {"msg", "ok"}};
    if (!m_publishNoUrl)
        answer.insert("url", QString::fromLatin1(publishUrl(s)));
    sendTcp(c, kPublish, streamItem(id), json(answer));
    // A republished stream with new metadata is announced to its subscribers.
    if (changed) {
        const QByteArray record = streamRecord(s);
        for (Client *sub : s.subscribers)
            sendTcp(sub, kMeta, QByteArray(), record);
    }
}

void LiveServer::subscribe(Client *c, const QByteArray &id, const QByteArray &payload)
{
    if (m_subscribeBadJson) {
        sendTcp(c, kSubscribe, streamItem(id), "not json");
        return;
    }
    auto it = m_streams.find(id);
    if (it == m_streams.end()) {
        sendTcp(c, kSubscribe, streamItem(id),
                json({{"error", kNoStream}, {"msg", "no such stream"}}));
        return;
    }
    Stream &s = *it;
    if (!s.username.isEmpty()) {
        const QJsonObject req = QJsonDocument::fromJson(payload).object();
        if (req.value("username").toString().toUtf8() != s.username ||
            req.value("password").toString().toUtf8() != s.password) {
            log(c->id + " refused for " + id + ": wrong stream credentials" +
                (payload.isEmpty() ? " (none given)" : ""));
            sendTcp(c, kSubscribe, streamItem(id),
                    json({{"error", kSubscribeDenied}, {"msg", "wrong stream credentials"}}));
            return;
        }
    }
    s.subscribers.insert(c);
    c->subscribed.insert(id);
    log(c->id + " subscribes " + id + (payload.isEmpty() ? " without credentials" : ""));
    sendTcp(c, kSubscribe, streamItem(id),
            json({{"error", kSubscribeOk}, {"msg", "ok"}, {"metadata", s.metadata}}));
    // The new viewer starts at a key frame.
    sendTcp(s.publisher, kKeyFrame, streamItem(id), QByteArray());
}

void LiveServer::unpublish(Client *c, const QByteArray &id, bool tell)
{
    auto it = m_streams.find(id);
    if (it == m_streams.end() || it->publisher != c)
        return;
    c->published.remove(id);
    for (Client *sub : it->subscribers) {
        sub->subscribed.remove(id);
        if (tell)
            sendTcp(sub, kUnsubscribe, streamItem(id),
                    json({{"error", kStreamEnded}, {"msg", "the stream was unpublished"}}));
    }
    m_streams.erase(it);
    log(c->id + " unpublishes " + id);
}

void LiveServer::unsubscribe(Client *c, const QByteArray &id, bool tell)
{
    c->subscribed.remove(id);
    auto it = m_streams.find(id);
    if (it == m_streams.end() || !it->subscribers.remove(c))
        return;
    if (tell)
        sendTcp(it->publisher, kUnpublish, streamItem(id),
                json({{"error", kSubscriberLeft}, {"msg", "a subscriber left"}}));
    log(c->id + " unsubscribes " + id);
}

void LiveServer::transport(Client *c, const QByteArray &payload)
{
    const QString t = QJsonDocument::fromJson(payload).object().value("transport").toString();
    if (t != "tcp" && t != "udp") {
        sendTcp(c, kTransport, QByteArray(),
                json({{"error", kTransportBad}, {"msg", "unknown transport"}}));
        return;
    }
    c->udpMode = t == "udp";
    QJsonObject answer{{"error", kTransportOk}};
    if (c->encryptAsked)
        answer.insert("enableEncryptStream", 1);
    if (t == "udp")
        answer.insert("udpTransport",
                      QJsonObject{{"ip", m_bind.toString()}, {"port", int(m_udp->localPort())}});
    sendTcp(c, kTransport, QByteArray(), json(answer));
    log(c->id + " media on " + t.toLatin1());
}

void LiveServer::data(Client *c, const QByteArray &ext, const char *raw, int rawLen)
{
    const QByteArray id = item(ext, kTagStream);
    const QByteArray bytes(raw, rawLen);
    // A viewer's "keyframe" message names a stream whose publisher should send one.
    if (item(ext, kTagName) == "keyframe") {
        const FrameView f = [&] {
            FrameView v;
            ExtHelper::ParseStreamFrame(reinterpret_cast<const uint8_t *>(raw), quint64(rawLen), v);
            return v;
        }();
        const QByteArray want(reinterpret_cast<const char *>(f.payload), int(f.payloadLen));
        auto it = m_streams.find(want);
        if (it != m_streams.end() && it->subscribers.contains(c))
            sendTcp(it->publisher, kKeyFrame, streamItem(want), QByteArray());
        return;
    }
    QSet<Client *> to;
    for (const Stream &s : m_streams) {
        if (!id.isEmpty() && s.id != id)
            continue;
        if (s.publisher == c)
            to += s.subscribers;
        else if (s.subscribers.contains(c))
            to.insert(s.publisher);
    }
    for (Client *t : to)
        writeRaw(t, bytes);
}

void LiveServer::media(Client *from, int type, const QByteArray &ext, const QByteArray &payload,
                       const char *raw, int rawLen)
{
    const QByteArray id = item(ext, kTagStream);
    auto it = m_streams.find(id);
    if (it == m_streams.end())
        return;
    const bool fromUdp = !raw;
    if (it->publisher == from) {
        for (Client *sub : it->subscribers)
            deliver(sub, type, ext, payload, raw, rawLen, fromUdp);
    } else if (it->subscribers.contains(from) && type != kRtp) {
        deliver(it->publisher, type, ext, payload, raw, rawLen, fromUdp);
    }
}

void LiveServer::deliver(Client *to, int type, const QByteArray &ext, const QByteArray &payload,
                         const char *raw, int rawLen, bool fromUdp)
{
    ++m_framesForwarded;
    const bool udpKind = type == kRtp || type == kNack || type == kFeedback;
    if (udpKind && to->udpMode && !to->udpAddress.isNull() && !m_silentUdp) {
        QByteArray out;
        addItem(out, kTagSession, to->sessionId);
        appendItemsExcept(out, ext, kTagSession);
        if (out.size() <= 255) {
            const QByteArray d = frame(type, out, payload);
            if (d.size() <= kMaxDatagram) {
                m_udp->writeDatagram(d, to->udpAddress, to->udpPort);
                return;
            }
        }
    }
    if (!fromUdp && raw) {
        writeRaw(to, QByteArray::fromRawData(raw, rawLen));
        return;
    }
    QByteArray out;
    appendItemsExcept(out, ext, kTagSession);
    sendTcp(to, type, out, payload);
}

void LiveServer::sendTcp(Client *c, int type, const QByteArray &ext, const QByteArray &payload)
{
    writeRaw(c, frame(type, ext, payload));
}

void LiveServer::writeRaw(Client *c, const QByteArray &bytes)
{
    if (c && c->socket && c->socket->state() == QAbstractSocket::ConnectedState)
        c->socket->write(bytes);
}

void LiveServer::onDatagrams()
{
    if (m_dgram.size() < 65536)
        m_dgram.resize(65536);
    while (m_udp && m_udp->hasPendingDatagrams()) {
        QHostAddress from;
        quint16 port = 0;
        const qint64 got = m_udp->readDatagram(m_dgram.data(), m_dgram.size(), &from, &port);
        if (got <= 0 || m_silentUdp || m_silent)
            continue;
        FrameView f;
        if (ExtHelper::ParseDatagram(reinterpret_cast<const uint8_t *>(m_dgram.constData()),
                                     quint64(got), f) != ExtHelper::kComplete)
            continue;
        const QByteArray ext(reinterpret_cast<const char *>(f.ext), int(f.extLen));
        const QByteArray payload(reinterpret_cast<const char *>(f.payload), int(f.payloadLen));
        Client *c = m_bySession.value(item(ext, kTagSession));
        if (!c || c->sessionId.isEmpty())
            continue;
        if (f.type == kLogin) {
            if (m_udpNoLogin)
                continue;
            m_silentLinks.heard(c);
            c->udpAddress = from;
            c->udpPort = port;
            QByteArray out;
            addItem(out, kTagSession, c->sessionId);
            m_udp->writeDatagram(frame(kLogin, out, QByteArray()), from, port);
            continue;
        }
        // Media only from the endpoint that logged the session in.
        if (from != c->udpAddress || port != c->udpPort)
            continue;
        m_silentLinks.heard(c);
        if (f.type == kEcho && f.payloadLen == 13) {
            QByteArray p = payload;
            if (p.at(12) == 0) {
                p[10] = 0;
                p[11] = 0;
                p[12] = 1;
                QByteArray out;
                addItem(out, kTagSession, c->sessionId);
                m_udp->writeDatagram(frame(kEcho, out, p), from, port);
            }
            continue;
        }
        if (m_tap)
            m_tapped << Tapped{int(f.type), ext, payload, true};
        if (f.type == kRtp && item(ext, 10) == QByteArray(1, 1))
            ++m_encryptedRtp;
        if (f.type == kRtp || f.type == kNack || f.type == kFeedback)
            media(c, f.type, ext, payload, nullptr, 0);
    }
}

LiveServer::Client *LiveServer::findClient(const QByteArray &name) const
{
    for (Client *c : m_clients)
        if (c->loggedIn && (c->id == name || c->id.left(c->id.lastIndexOf('_')) == name))
            return c;
    return nullptr;
}

QByteArray LiveServer::streamRecord(const Stream &s) const
{
    ZELRTC_MediaMetadata m;
    memset(&m, 0, sizeof(m));
    const QJsonObject &o = s.metadata;
    const QJsonObject a = o.value("audio").toObject(), v = o.value("video").toObject();
    m.ssrc = uint32_t(o.value("ssrc").toDouble());
    m.direction = uint8_t(o.value("direction").toInt());
    std::strncpy(m.streamId, s.id.constData(), sizeof(m.streamId) - 1);
    m.streamChannel = int8_t(o.value("streamChannel").toInt());
    m.streamType = uint8_t(o.value("streamType").toInt());
    m.audioCodec = uint32_t(a.value("codec").toDouble());
    m.audioBitrate = uint32_t(a.value("bitrate").toDouble());
    m.audioPt = uint8_t(a.value("pt").toInt());
    m.audioFreq = uint32_t(a.value("freq").toDouble());
    m.audioChannels = uint8_t(a.value("channels").toInt());
    m.audioEnable = int8_t(a.value("enable").toInt());
    m.videoCodec = uint32_t(v.value("codec").toDouble());
    m.videoBitrate = uint32_t(v.value("bitrate").toDouble());
    m.videoPt = uint8_t(v.value("pt").toInt());
    m.videoEnable = int8_t(v.value("enable").toInt());
    return QByteArray(reinterpret_cast<const char *>(&m), int(sizeof(m)));
}

void LiveServer::onControl()
{
    while (m_control && m_control->hasPendingConnections()) {
        QTcpSocket *s = m_control->nextPendingConnection();
        connect(s, &QTcpSocket::readyRead, this, [this, s] {
            while (s->canReadLine())
                s->write(command(s->readLine().trimmed()) + '\n');
        });
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    }
}

QByteArray LiveServer::command(const QByteArray &line)
{
    const QList<QByteArray> w = line.split(' ');
    const QByteArray cmd = w.value(0);
    if (cmd == "drop") {
        const QVector<Client *> clients = m_clients;
        for (Client *c : clients)
            remove(c);
        return "ok";
    }
    if (cmd == "clients") {
        QByteArray out = "ok";
        for (Client *c : m_clients)
            if (c->loggedIn)
                out += ' ' + c->id + (c->udpMode ? ":udp" : ":tcp");
        return out;
    }
    if (cmd == "stats")
        return "ok forwarded " + QByteArray::number(m_framesForwarded) + " encrypted " +
               QByteArray::number(m_encryptedRtp);
    if (cmd == "streams") {
        QByteArray out = "ok";
        for (const Stream &s : m_streams)
            out += ' ' + s.id + ':' + QByteArray::number(s.subscribers.size());
        return out;
    }
    if (cmd == "fault" && w.size() == 3) {
        const bool on = w[2] != "0";
        const QByteArray f = w[1];
        if (f == "silent") m_silent = on;
        else if (f == "silent-login") m_silentLogin = on;
        else if (f == "refuse-login") m_refuseLogin = on ? (w[2] == "1" ? kTokenRefused : w[2].toInt(nullptr, 0)) : 0;
        else if (f == "bad-json") m_badJson = on;
        else if (f == "no-error") m_noError = on;
        else if (f == "oversize") m_oversize = on;
        else if (f == "truncated") m_truncated = on;
        else if (f == "publish-no-url") m_publishNoUrl = on;
        else if (f == "publish-bad-json") m_publishBadJson = on;
        else if (f == "subscribe-bad-json") m_subscribeBadJson = on;
        else if (f == "silent-udp") m_silentUdp = on;
        else if (f == "udp-no-login") m_udpNoLogin = on;
        else return "error no such fault";
        return "ok";
    }
    if (cmd == "udp-advertise" && (w.size() == 2 || w.size() == 3)) {
        bool ok = false;
        const uint port = w[1].toUInt(&ok);
        if (!ok || port > 65535)
            return "error bad port";
        m_advertisedUdp = quint16(port);
        m_advertisedFor = w.value(2);
        return "ok";
    }
    Client *c = findClient(w.value(1));
    if (!c)
        return "error no such client";
    // mute CLIENT 0|1: no answer of any kind to that client
    if (cmd == "mute" && w.size() == 3) {
        c->silent = w[2] == "1";
        return "ok";
    }
    // close CLIENT: that client's link ends
    if (cmd == "close") {
        remove(c);
        return "ok";
    }
    // transport CLIENT tcp|udp: the server's one-byte decision
    if (cmd == "transport" && w.size() == 3) {
        c->udpMode = w[2] == "udp";
        sendTcp(c, kTransport, QByteArray(), QByteArray(1, w[2] == "tcp" ? 1 : 0));
        return "ok";
    }
    // frame CLIENT TYPE STREAM|- TEXT: any frame (answers and notices of a test's own)
    if (cmd == "frame" && w.size() >= 4) {
        const int at = line.indexOf(' ', line.indexOf(' ', line.indexOf(' ', 6) + 1) + 1);
        const QByteArray text = at > 0 ? line.mid(at + 1) : QByteArray();
        sendTcp(c, w[2].toInt(), w[3] == "-" ? QByteArray() : streamItem(w[3]),
                text == "-" ? QByteArray() : text);
        return "ok";
    }
    // announce CLIENT STREAM [SIZE]: the stream's record as a type-4 frame (cut or padded)
    if (cmd == "announce" && w.size() >= 3) {
        auto it = m_streams.find(w[2]);
        if (it == m_streams.end())
            return "error no such stream";
        QByteArray record = streamRecord(*it);
        if (w.size() > 3)
            record = record.leftJustified(w[3].toInt(), '\0', true);
        sendTcp(c, kMeta, QByteArray(), record);
        return "ok";
    }
    // heartbeat CLIENT STAMP: a heartbeat answer carrying that time stamp (tag 12)
    if (cmd == "heartbeat" && w.size() == 3) {
        const quint64 stamp = w[2].toULongLong();
        QByteArray value(8, 0);
        for (int i = 0; i < 8; ++i)
            value[i] = char(stamp >> (56 - 8 * i));
        QByteArray ext;
        addItem(ext, kTagClock, value);
        sendTcp(c, kHeartbeat, ext, QByteArray());
        return "ok";
    }
    // udp CLIENT: the UDP endpoint port and whether media goes there
    if (cmd == "udp")
        return "ok " + QByteArray::number(c->udpPort) + ' ' + (c->udpMode ? "udp" : "tcp");
    return "error unknown command";
}
