#include "access_server.h"

#include "ext_helper.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstdio>

using zelrtc::ExtHelper;
using zelrtc::FrameView;

namespace {

enum : int { kLogin = 1, kHeartbeat = 2, kToDevice = 3, kToApp = 4, kServer = 5, kPeer = 8 };
enum : uint8_t { kTagGateway = 2, kTagSerial = 3, kTagUser = 4, kTagMessageId = 7, kTagFeedback = 8 };
const quint64 kMaxFrame = 1 << 20;
const QByteArray kGateway = "devsim-access";

// The first item of each tag; items beyond the block's end are not read.
QHash<uint8_t, QByteArray> items(const QByteArray &ext)
{
    QHash<uint8_t, QByteArray> out;
    for (int off = 0; off + 2 <= ext.size();) {
        const uint8_t tag = uint8_t(ext[off]), len = uint8_t(ext[off + 1]);
        if (off + 2 + len > ext.size())
            break;
        if (len && !out.contains(tag))
            out.insert(tag, ext.mid(off + 2, len));
        off += 2 + len;
    }
    return out;
}

void item(QByteArray &ext, uint8_t tag, const QByteArray &value)
{
    if (value.isEmpty() || value.size() > 255)
        return;
    ext.append(char(tag)).append(char(value.size())).append(value);
}

QByteArray frame(int type, const QByteArray &ext, const QByteArray &payload)
{
    QByteArray out(10 + ext.size() + payload.size(), Qt::Uninitialized);
    auto *b = reinterpret_cast<uint8_t *>(out.data());
    uint32_t pos = 0;
    if (!ext.isEmpty() && !payload.isEmpty())
        ExtHelper::FullHeader(b, pos, uint8_t(type), uint8_t(ext.size()), uint32_t(payload.size()));
    else if (!ext.isEmpty())
        ExtHelper::WithoutPayloadHeader(b, pos, uint8_t(type), uint8_t(ext.size()));
    else if (!payload.isEmpty())
        ExtHelper::WithoutExtHeader(b, pos, uint8_t(type), uint32_t(payload.size()));
    else
        ExtHelper::Header(b, pos, uint8_t(type));
    if (!ext.isEmpty())
        ExtHelper::Write(b, pos, reinterpret_cast<const uint8_t *>(ext.constData()), uint32_t(ext.size()));
    if (!payload.isEmpty())
        ExtHelper::Write(b, pos, reinterpret_cast<const uint8_t *>(payload.constData()),
                         uint32_t(payload.size()));
    out.resize(int(pos));
    return out;
}

QByteArray json(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

class TlsServer : public QTcpServer {
public:
    TlsServer(const CloudTls *tls, QObject *parent) : QTcpServer(parent), m_tls(tls) {}

protected:
    void incomingConnection(qintptr fd) override
    {
        QTcpSocket *s = m_tls ? new QSslSocket(this) : new QTcpSocket(this);
        if (!s->setSocketDescriptor(fd)) {
            delete s;
            return;
        }
        if (auto *ssl = qobject_cast<QSslSocket *>(s)) {
            ssl->setLocalCertificate(m_tls->certificate);
            ssl->setPrivateKey(m_tls->key);
            ssl->setProtocol(QSsl::TlsV1_2OrLater);
            ssl->startServerEncryption();
        }
        addPendingConnection(s);
    }

private:
    const CloudTls *m_tls;
};

void log(const char *format, const QByteArray &a = QByteArray())
{
    std::fprintf(stderr, "devsim access: ");
    std::fprintf(stderr, format, a.constData());
    std::fprintf(stderr, "\n");
}

} // namespace

struct AccessServer::Client {
    QTcpSocket *socket = nullptr;
    QByteArray in;
    int role = 0;               // 0 until logged in; 1 device, 2 app
    QByteArray serial;          // devices
    QByteArray userId;          // apps: the account
    QByteArray sessionId;       // apps: the peer id the server gave
};

AccessServer::AccessServer(QObject *parent) : QObject(parent) {}

AccessServer::~AccessServer()
{
    stop();
}

bool AccessServer::start(const CloudTls *tls, const QHostAddress &bind, quint16 port,
                         const Checks &checks, const QJsonObject &config, QString *error, int heartbeatMs,
                         int silentMs)
{
    stop();
    m_checks = checks;
    m_heartbeatMs = heartbeatMs > 0 ? heartbeatMs : 15000;
    m_silent.start(silentMs > 0 ? silentMs : SilentLinks::limitFor(m_heartbeatMs), [this](void *link) {
        auto *c = static_cast<Client *>(link);
        if (!m_clients.contains(c))
            return;
        log("a link of %s sent nothing past its heartbeat time; ended", c->serial.isEmpty() ? QByteArray("an app") : c->serial);
        c->socket->abort();
        onGone(c);
    });
    m_config = config;
    m_server = new TlsServer(tls, this);
    if (!m_server->listen(bind, port)) {
        *error = "access server: " + m_server->errorString();
        stop();
        return false;
    }
    connect(m_server, &QTcpServer::newConnection, this, &AccessServer::onNewConnection);
    return true;
}

void AccessServer::stop()
{
    m_silent.stop();
    for (Client *c : m_clients) {
        c->socket->disconnect(this);
        c->socket->abort();
        c->socket->deleteLater();
        delete c;
    }
    m_clients.clear();
    m_devices.clear();
    m_apps.clear();
    delete m_server;
    m_server = nullptr;
}

quint16 AccessServer::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

int AccessServer::loggedInApps() const
{
    return m_apps.size();
}

bool AccessServer::deviceOnline(const QByteArray &serial) const
{
    return m_devices.contains(serial);
}

void AccessServer::onNewConnection()
{
    while (QTcpSocket *s = m_server->nextPendingConnection()) {
        auto *c = new Client;
        c->socket = s;
        m_clients << c;
        m_silent.heard(c);
        connect(s, &QTcpSocket::readyRead, this, [this, c] { onReadyRead(c); });
        connect(s, &QTcpSocket::disconnected, this, [this, c] { onGone(c); });
    }
}

void AccessServer::onGone(Client *c)
{
    if (!m_clients.removeOne(c))
        return;
    m_silent.forget(c);
    if (c->role == 1 && m_devices.value(c->serial) == c) {
        m_devices.remove(c->serial);
        tellPresence(c->serial, false);
    }
    if (c->role == 2)
        m_apps.remove(c->sessionId);
    c->socket->disconnect(this);
    c->socket->deleteLater();
    delete c;
}

void AccessServer::onReadyRead(Client *c)
{
    c->in += c->socket->readAll();
    m_silent.heard(c);
    for (;;) {
        FrameView f;
        const auto r = ExtHelper::ParseStreamFrame(reinterpret_cast<const uint8_t *>(c->in.constData()),
                                                   quint64(c->in.size()), f);
        if (r == ExtHelper::kIllegal || f.frameSize > kMaxFrame) {
            log("unreadable or oversized frame, closing the link");
            c->socket->abort();
            onGone(c);
            return;
        }
        if (r == ExtHelper::kIncomplete)
            return;
        const QByteArray ext(reinterpret_cast<const char *>(f.ext), f.ext ? int(f.extLen) : 0);
        const QByteArray payload(reinterpret_cast<const char *>(f.payload),
                                 f.payload ? int(f.payloadLen) : 0);
        const int type = f.type;
        c->in.remove(0, int(f.frameSize));
        if (!handleFrame(c, type, ext, payload))
            return;
    }
}

bool AccessServer::handleFrame(Client *c, int type, const QByteArray &ext, const QByteArray &payload)
{
    if (type == kLogin) {
        login(c, payload);
        return m_clients.contains(c);
    }
    if (!c->role)
        return true;   // nothing but a login before the login
    switch (type) {
    case kHeartbeat:
        // Answered for apps too: their link has nothing else to hear from a quiet server and
        // counts it lost after one and a half heartbeat intervals of silence.
        send(c, kHeartbeat, {}, {});
        break;
    case kToDevice:
        if (c->role == 2)
            toDevice(c, ext, payload);
        break;
    case kToApp:
        if (c->role == 1)
            toApp(c, ext, payload);
        break;
    case kPeer:
        toPeer(c, ext, payload);
        break;
    default:
        break;   // reports: nothing to do with them here
    }
    return true;
}

void AccessServer::login(Client *c, const QByteArray &payload)
{
    const QJsonObject req = QJsonDocument::fromJson(payload).object();
    const QByteArray token = req.value("token").toString().toUtf8();
    const QByteArray serial = req.value("deviceSN").toString().toUtf8();
    QByteArray userId;
    int role = 0;
    if (!serial.isEmpty()) {
        if (m_checks.deviceToken && m_checks.deviceToken(token, serial))
            role = 1;
    } else if (m_checks.appToken && m_checks.appToken(token, &userId)) {
        role = 2;
    }
    if (!role || c->role) {
        log("a login was refused%s", serial.isEmpty() ? QByteArray() : " for device " + serial);
        send(c, kLogin, {}, json({{"error", 0x10003}}));
        c->socket->flush();
        c->socket->disconnectFromHost();
        return;
    }
    c->role = role;
    QJsonObject answer{{"error", 0x10000}, {"heartbeat", m_heartbeatMs}, {"network", 1}};
    if (!m_config.isEmpty())
        answer["config"] = m_config;
    if (role == 1) {
        c->serial = serial;
        Client *old = m_devices.value(serial);
        m_devices.insert(serial, c);
        // a device that logs in again replaces its link (the old one may end right here:
        // it is no longer the device's, so its end is no loss of the device)
        if (old)
            old->socket->disconnectFromHost();
        log("device %s logged in", serial);
        send(c, kLogin, {}, json(answer));
        tellPresence(serial, true);
        return;
    }
    c->userId = userId;
    c->sessionId = QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    m_apps.insert(c->sessionId, c);
    answer["sessionId"] = QString::fromLatin1(c->sessionId);
    log("app of account %s logged in", userId);
    send(c, kLogin, {}, json(answer));
    // which devices of the account are there now: the app learns every later change
    QJsonArray online;
    for (auto it = m_devices.cbegin(); it != m_devices.cend(); ++it)
        if (allowed(c, it.key()))
            online << QString::fromUtf8(it.key());
    send(c, kServer, {}, json({{"presence", "list"}, {"online", online}}));
}

void AccessServer::tellPresence(const QByteArray &serial, bool online)
{
    const QByteArray notice = json({{"presence", online ? "online" : "offline"}, {"target", QString::fromUtf8(serial)}});
    for (Client *app : qAsConst(m_apps))
        if (allowed(app, serial))
            send(app, kServer, {}, notice);
}

bool AccessServer::allowed(const Client *app, const QByteArray &serial) const
{
    return app && app->role == 2 && m_checks.owns && m_checks.owns(app->userId, serial);
}

void AccessServer::refuse(Client *c, const char *what, const QByteArray &target)
{
    ++m_refused;
    log(what, target);   // serials only: session ids never reach the log
    send(c, kServer, {}, json({{"error", "refused"}, {"target", QString::fromUtf8(target)}}));
}

void AccessServer::toDevice(Client *app, const QByteArray &ext, const QByteArray &payload)
{
    const auto it = items(ext);
    const QByteArray serial = it.value(kTagSerial);
    Client *device = m_devices.value(serial);
    if (!allowed(app, serial) || !device) {
        refuse(app, "a message for device %s was refused", serial);
        return;
    }
    QByteArray out;
    item(out, kTagUser, app->sessionId);
    item(out, kTagGateway, kGateway);
    item(out, kTagMessageId, it.value(kTagMessageId));
    item(out, kTagFeedback, it.value(kTagFeedback));
    ++m_delivered;
    send(device, kToDevice, out, payload);
}

void AccessServer::toApp(Client *device, const QByteArray &ext, const QByteArray &payload)
{
    const auto it = items(ext);
    Client *app = m_apps.value(it.value(kTagUser));
    if (!allowed(app, device->serial)) {
        refuse(device, "a message for an app that is not its account's was refused", QByteArray());
        return;
    }
    QByteArray out;
    item(out, kTagSerial, device->serial);
    item(out, kTagMessageId, it.value(kTagMessageId));
    ++m_delivered;
    send(app, kToApp, out, payload);
}

void AccessServer::toPeer(Client *from, const QByteArray &ext, const QByteArray &payload)
{
    const auto it = items(ext);
    const QByteArray peer = it.value(kTagUser);
    Client *to = from->role == 2 ? m_devices.value(peer) : m_apps.value(peer);
    const bool ok = to && (from->role == 2 ? allowed(from, peer) : allowed(to, from->serial));
    if (!ok) {
        refuse(from, "a peer message for %s was refused", from->role == 2 ? peer : "an app");
        return;
    }
    const QByteArray ownId = from->role == 2 ? from->sessionId : from->serial;
    // An offer is answered by the signalling server first: its receipt and the relay ids.
    const QJsonObject msg = QJsonDocument::fromJson(payload).object();
    if (msg.value("type").toString() == "offer" && !msg.contains("error")) {
        const QJsonObject data{{"receipt", msg.value("receipt")},
                               {"caller_relay_id", msg.value("caller_relay_id")},
                               {"called_relay_id", msg.value("called_relay_id")}};
        QByteArray back;
        item(back, kTagUser, peer);
        item(back, kTagGateway, kGateway);
        send(from, kPeer, back, json({{"error", 0x40000}, {"type", "offer"}, {"data", data}}));
    }
    QByteArray out;
    item(out, kTagUser, ownId);
    item(out, kTagGateway, kGateway);
    item(out, kTagFeedback, it.value(kTagFeedback));
    ++m_delivered;
    send(to, kPeer, out, payload);
}

void AccessServer::send(Client *c, int type, const QByteArray &ext, const QByteArray &payload)
{
    c->socket->write(frame(type, ext, payload));
}
