#include "relay_server.h"

#include "cloud_token.h"
#include "ext_helper.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using zelrtc::ExtHelper;
using zelrtc::FrameView;

namespace {

// Relay frames carry media units of a few hundred KiB at most; a larger one is refused
// before anything is buffered for it.
constexpr quint64 kMaxFrame = 4 * 1024 * 1024;
constexpr int kMaxDatagram = 1500;
// Room a plain link reads into per call: many small frames, or a large one in few reads.
constexpr int kReadChunk = 256 * 1024;

enum : uint8_t {
    kLogin = 1, kHeartbeat = 2, kData = 3, kMeta = 4, kControl = 5, kRtp = 6, kNack = 7,
    kTransport = 8, kEcho = 9, kRelayChange = 10, kStopP2P = 11, kReport = 12, kFeedback = 13,
    kData14 = 14
};
enum : uint8_t { kTagSession = 2, kTagRelay = 6, kTagName = 11, kTagClock = 12 };

// The first item of a tag, without copying (a view into ext); found tells it was there.
QByteArray itemView(const char *ext, int len, uint8_t tag, bool *found = nullptr)
{
    int i = 0;
    while (i + 2 <= len) {
        const int l = (uint8_t)ext[i + 1];
        if (i + 2 + l > len)
            break;
        if ((uint8_t)ext[i] == tag) {
            if (found)
                *found = true;
            return QByteArray::fromRawData(ext + i + 2, l);
        }
        i += 2 + l;
    }
    if (found)
        *found = false;
    return QByteArray();
}

QByteArray item(const QByteArray &ext, uint8_t tag)
{
    return QByteArray(itemView(ext.constData(), ext.size(), tag));
}

bool hasItem(const QByteArray &ext, uint8_t tag)
{
    bool found = false;
    itemView(ext.constData(), ext.size(), tag, &found);
    return found;
}

void addItem(QByteArray &ext, uint8_t tag, const QByteArray &value)
{
    ext.append((char)tag);
    ext.append((char)(uint8_t)value.size());
    ext.append(value);
}

// Appends the items of ext but those of one tag, as they stand (a cut-off item ends them).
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

// The FNV-1a hash of the library's relay ids (bytes taken as signed, as the library does).
uint32_t fnv1a(const QByteArray &b)
{
    uint32_t h = 2166136261u;
    for (char c : b) {
        h ^= (uint32_t)(int32_t)(signed char)c;
        h *= 16777619u;
    }
    return h;
}

// Whether a and b are the caller and called relay ids of one call: "<user>-<8>-<n>" and
// "<peer>-<8><hash>-<n>", where the hash is that of "<user>-<8>" cut to 9 digits.
bool callerOf(const QByteArray &caller, const QByteArray &called)
{
    const int ca = caller.lastIndexOf('-'), cb = called.lastIndexOf('-');
    if (ca <= 0 || cb <= 0 || caller.mid(ca) != called.mid(cb))
        return false;
    const QByteArray base = caller.left(ca);
    const QByteArray hash = QByteArray::number(fnv1a(base)).left(9);
    return called.left(cb).endsWith(hash) && called.left(cb).size() > hash.size() + 8;
}

bool isPair(const QByteArray &a, const QByteArray &b)
{
    return callerOf(a, b) || callerOf(b, a);
}

QByteArray jsonBytes(const QJsonObject &o)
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

void log(const char *fmt, const QByteArray &a = QByteArray(), int n = 0)
{
    std::fprintf(stderr, "devsim relay: ");
    std::fprintf(stderr, fmt, a.constData(), n);
    std::fprintf(stderr, "\n");
}

// Hands out TLS sockets (server encryption started) when a certificate is given; plain
// links go to `plain` as bare descriptors.
class NodeServer : public QTcpServer {
public:
    NodeServer(const CloudTls *tls, std::function<void(qintptr)> plain, QObject *parent)
        : QTcpServer(parent), m_tls(tls), m_plain(std::move(plain))
    {
    }

protected:
    void incomingConnection(qintptr fd) override
    {
        if (!m_tls) {
            m_plain(fd);
            return;
        }
        auto *s = new QSslSocket(this);
        if (!s->setSocketDescriptor(fd)) {
            delete s;
            return;
        }
        s->setLocalCertificate(m_tls->certificate);
        s->setPrivateKey(m_tls->key);
        s->setProtocol(QSsl::TlsV1_2OrLater);
        s->startServerEncryption();
        addPendingConnection(s);
    }

private:
    const CloudTls *m_tls;
    std::function<void(qintptr)> m_plain;
};

} // namespace

// A link is a TLS socket, or for plain TCP a non-blocking descriptor read and written
// directly: Qt's socket buffering and write notifications cost more than the forwarding.
struct RelayServer::Client {
    QTcpSocket *socket = nullptr;   // TLS links
    int fd = -1;                    // plain links
    QSocketNotifier *readNotifier = nullptr, *writeNotifier = nullptr;
    // received bytes not yet handled: in[inStart, inEnd)
    QByteArray in;
    int inStart = 0, inEnd = 0;
    QByteArray relayId;
    QByteArray sessionId;
    bool loggedIn = false;
    bool udpMode = false;
    QHostAddress udpAddress;
    quint16 udpPort = 0;
    int echoReplies = 0;
    int heartbeatAnswers = 0;
    // the relay id this client last sent to, and whether it is its call's peer
    QByteArray lastTo;
    bool lastToIsPeer = false;
    // frames for this client gathered while one read is handled, written at its end; on a
    // plain link also what the kernel did not take yet: out[outHead, size)
    QByteArray out;
    int outHead = 0;
    bool queued = false;
    bool closing = false;
};

struct RelayServer::Node {
    int index = 0;
    int network = 0;
    quint16 wantedTcp = 0, wantedUdp = 0;
    bool withUdp = true;
    QTcpServer *server = nullptr;
    QUdpSocket *udp = nullptr;
    QVector<Client *> clients;
    QHash<QByteArray, Client *> byId;
    QHash<QByteArray, Client *> bySession;
    QByteArray dgram;   // room for the largest datagram, read into without asking its size
    // faults a test switches on
    bool silentLogin = false, silentUdp = false, refuseToken = false, badJson = false,
         noError = false, oversize = false;
    // the UDP port announced to clients (a test's forwarder in front of the leg); 0: own
    quint16 advertisedUdp = 0;
    QByteArray advertisedFor;   // relay ids starting with this (all when empty)
    quint16 announcedUdp(const QByteArray &id) const
    {
        return advertisedUdp && id.startsWith(advertisedFor) ? advertisedUdp : udp->localPort();
    }
};

RelayServer::RelayServer(QObject *parent) : QObject(parent) {}

RelayServer::~RelayServer()
{
    stop();
}

quint16 RelayServer::tcpPort(int node) const
{
    const Node *n = m_nodes.value(node);
    return n && n->server ? n->server->serverPort() : 0;
}

quint16 RelayServer::udpPort(int node) const
{
    const Node *n = m_nodes.value(node);
    return n && n->udp ? n->udp->localPort() : 0;
}

int RelayServer::network(int node) const
{
    const Node *n = m_nodes.value(node);
    return n ? n->network : 0;
}

bool RelayServer::start(const QJsonObject &cloud, const QHostAddress &bind, QString *error)
{
    stop();
    m_bind = bind;
    m_secret = cloud.value("token_secret").toString().toUtf8();
    if (m_secret.isEmpty()) {
        *error = "cloud: token_secret is required";
        return false;
    }
    // TLS unless the configuration turns it off; the material is made on the first start.
    m_tlsOn = cloud.value("tls").toBool(true);
    if (m_tlsOn) {
        const QString dir = cloud.value("tls_dir").toString("devsim-tls");
        if (!QSslSocket::supportsSsl()) {
            *error = "cloud: TLS is not available in this Qt";
            return false;
        }
        if (!CloudTls::ensure(dir, bind, &m_tls, error))
            return false;
    }
    const QJsonObject relay = cloud.value("relay").toObject();
    m_keepaliveMs = relay.value("keepalive_ms").toInt(0);
    // clients send a heartbeat every 5 s unless the login answer names another interval
    m_silent.start(relay.value("silent_ms").toInt(SilentLinks::limitFor(m_keepaliveMs > 0 ? m_keepaliveMs : 5000)),
                   [this](void *link) { endSilent(static_cast<Client *>(link)); });
    const QJsonArray nodes = relay.value("nodes").toArray();
    for (int i = 0; i < nodes.size(); ++i) {
        const QJsonObject o = nodes[i].toObject();
        auto *n = new Node;
        n->index = i;
        n->network = o.value("network").toInt(1);
        n->wantedTcp = quint16(o.value("port").toInt(0));
        n->wantedUdp = quint16(o.value("udp_port").toInt(0));
        n->withUdp = o.value("udp").toBool(true);
        m_nodes << n;
        n->server = new NodeServer(m_tlsOn ? &m_tls : nullptr,
                                   [this, n](qintptr fd) { acceptPlain(n, fd); }, this);
        if (!n->server->listen(bind, n->wantedTcp)) {
            *error = QString("relay node %1: %2").arg(i).arg(n->server->errorString());
            stop();
            return false;
        }
        connect(n->server, &QTcpServer::newConnection, this, [this, n] { onNewConnection(n); });
        if (n->withUdp) {
            n->udp = new QUdpSocket(this);
            if (!n->udp->bind(bind, n->wantedUdp)) {
                *error = QString("relay node %1 UDP: %2").arg(i).arg(n->udp->errorString());
                stop();
                return false;
            }
            connect(n->udp, &QUdpSocket::readyRead, this, [this, n] { onDatagrams(n); });
        }
    }
    m_control = new QTcpServer(this);
    if (!m_control->listen(bind, quint16(relay.value("control_port").toInt(0)))) {
        *error = QString("relay control: %1").arg(m_control->errorString());
        stop();
        return false;
    }
    m_controlPort = m_control->serverPort();
    connect(m_control, &QTcpServer::newConnection, this, &RelayServer::onControl);
    return true;
}

void RelayServer::stop()
{
    m_silent.stop();
    for (Node *n : m_nodes) {
        closeNode(n, true);
        delete n;
    }
    m_nodes.clear();
    delete m_control;
    m_control = nullptr;
}

void RelayServer::closeNode(Node *n, bool stopListening)
{
    const QVector<Client *> clients = n->clients;
    n->clients.clear();
    n->byId.clear();
    n->bySession.clear();
    for (Client *c : clients) {
        m_flush.removeAll(c);
        destroy(c);
    }
    if (stopListening) {
        delete n->server;
        n->server = nullptr;
        delete n->udp;
        n->udp = nullptr;
    }
}

void RelayServer::onNewConnection(Node *n)
{
    while (n->server && n->server->hasPendingConnections()) {
        QTcpSocket *s = n->server->nextPendingConnection();
        s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto *c = new Client;
        c->socket = s;
        n->clients << c;
        m_silent.heard(c);
        connect(s, &QTcpSocket::readyRead, this, [this, n, c] { onReadyRead(n, c); });
        connect(s, &QTcpSocket::disconnected, this, [this, n, c] { onDisconnected(n, c); });
    }
}

void RelayServer::acceptPlain(Node *n, qintptr fd)
{
    const int s = int(fd);
    const int flags = fcntl(s, F_GETFL);
    const int one = 1;
    if (flags < 0 || fcntl(s, F_SETFL, flags | O_NONBLOCK) != 0) {
        ::close(s);
        return;
    }
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    auto *c = new Client;
    c->fd = s;
    c->readNotifier = new QSocketNotifier(s, QSocketNotifier::Read, this);
    c->writeNotifier = new QSocketNotifier(s, QSocketNotifier::Write, this);
    c->writeNotifier->setEnabled(false);
    n->clients << c;
    m_silent.heard(c);
    connect(c->readNotifier, &QSocketNotifier::activated, this, [this, n, c] { onPlainRead(n, c); });
    connect(c->writeNotifier, &QSocketNotifier::activated, this, [this, c] { writeOut(c); });
}

void RelayServer::destroy(Client *c)
{
    m_silent.forget(c);
    if (c->socket) {
        c->socket->disconnect(this);
        c->socket->abort();
        c->socket->deleteLater();
    } else {
        // Often called from the read notifier's own signal: it goes once that returns.
        for (QSocketNotifier *sn : {c->readNotifier, c->writeNotifier}) {
            sn->disconnect(this);
            sn->setEnabled(false);
            sn->deleteLater();
        }
        ::close(c->fd);
    }
    delete c;
}

void RelayServer::endSilent(Client *c)
{
    for (Node *n : qAsConst(m_nodes))
        if (n->clients.contains(c)) {
            log("the link of %s sent nothing for %d ms; ended", c->relayId.isEmpty() ? QByteArray("a client") : c->relayId,
                m_silent.limitMs());
            onDisconnected(n, c);
            return;
        }
}

void RelayServer::onDisconnected(Node *n, Client *c)
{
    if (!n->clients.contains(c))
        return;
    m_flush.removeAll(c);
    n->clients.removeAll(c);
    if (n->byId.value(c->relayId) == c)
        n->byId.remove(c->relayId);
    n->bySession.remove(c->sessionId);
    destroy(c);
}

// Makes room for at least `want` more bytes behind what is held, moving the held part to
// the front first.
static void roomFor(QByteArray &in, int &start, int &end, int want)
{
    if (in.size() - end >= want)
        return;
    if (start > 0) {
        std::memmove(in.data(), in.constData() + start, size_t(end - start));
        end -= start;
        start = 0;
    }
    if (in.size() - end < want)
        in.resize(end + want);
}

void RelayServer::onReadyRead(Node *n, Client *c)
{
    const qint64 avail = c->socket->bytesAvailable();
    if (avail <= 0)
        return;
    roomFor(c->in, c->inStart, c->inEnd, int(avail));
    const qint64 got = c->socket->read(c->in.data() + c->inEnd, avail);
    if (got > 0) {
        c->inEnd += int(got);
        m_silent.heard(c);
    }
    if (consume(n, c))
        flushPending();
}

void RelayServer::onPlainRead(Node *n, Client *c)
{
    // Everything the kernel holds, in a few large reads, before anything is forwarded.
    for (int round = 0; round < 4; ++round) {
        roomFor(c->in, c->inStart, c->inEnd, kReadChunk);
        const int room = c->in.size() - c->inEnd;
        const ssize_t got = ::recv(c->fd, c->in.data() + c->inEnd, size_t(room), MSG_DONTWAIT);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (got <= 0) {
            // what the peer sent before it closed still goes out
            if (consume(n, c)) {
                flushPending();
                onDisconnected(n, c);
            }
            return;
        }
        c->inEnd += int(got);
        m_silent.heard(c);
        if (got < room)
            break;
    }
    if (consume(n, c))
        flushPending();
}

// Handles the complete frames held; false when the client is gone.
bool RelayServer::consume(Node *n, Client *c)
{
    for (;;) {
        const uint8_t *data = reinterpret_cast<const uint8_t *>(c->in.constData()) + c->inStart;
        const quint64 left = quint64(c->inEnd - c->inStart);
        FrameView f;
        const ExtHelper::ParseResult r = ExtHelper::ParseStreamFrame(data, left, f);
        if (r == ExtHelper::kIllegal || f.frameSize > kMaxFrame) {
            log("unreadable or oversized frame, closing the link");
            flushPending();
            onDisconnected(n, c);   // frees c
            return false;
        }
        if (r == ExtHelper::kIncomplete)
            break;
        if (!handleFrame(n, c, data, f.frameSize))
            return false;   // the client is gone
        c->inStart += int(f.frameSize);
    }
    if (c->inStart == c->inEnd)
        c->inStart = c->inEnd = 0;
    return true;
}

void RelayServer::queue(Client *to, const char *data, int size)
{
    if (!to->queued) {
        to->queued = true;
        m_flush.append(to);
    }
    to->out.append(data, size);
}

void RelayServer::closeWhenWritten(Client *c)
{
    if (c->socket) {
        flushPending();
        c->socket->disconnectFromHost();
        return;
    }
    c->closing = true;
    if (!c->queued) {
        c->queued = true;
        m_flush.append(c);
    }
}

void RelayServer::writeOut(Client *c)
{
    while (c->outHead < c->out.size()) {
        const ssize_t w = ::send(c->fd, c->out.constData() + c->outHead,
                                 size_t(c->out.size() - c->outHead), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (w > 0) {
            c->outHead += int(w);
            continue;
        }
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // the rest goes when the peer reads; keep the unsent part at the front
            if (c->outHead > c->out.size() / 2) {
                c->out.remove(0, c->outHead);
                c->outHead = 0;
            }
            c->writeNotifier->setEnabled(true);
            return;
        }
        // A broken link: the read side sees it and frees the client.
        ::shutdown(c->fd, SHUT_RDWR);
        break;
    }
    c->out.resize(0);   // keeps the capacity for the next frames
    c->outHead = 0;
    c->writeNotifier->setEnabled(false);
    if (c->closing)
        ::shutdown(c->fd, SHUT_RDWR);   // the read side then frees the client
}

void RelayServer::flushPending()
{
    // One write per destination and read, however many frames the read held.
    const QVector<Client *> clients = m_flush;
    m_flush.clear();
    for (Client *to : clients) {
        to->queued = false;
        if (to->socket) {
            to->socket->write(to->out);
            to->out.resize(0);
        } else if (!to->writeNotifier->isEnabled()) {
            writeOut(to);   // otherwise the write notifier sends it once there is room
        }
    }
}

bool RelayServer::handleFrame(Node *n, Client *c, const uint8_t *raw, quint64 size)
{
    FrameView f;
    ExtHelper::ParseStreamFrame(raw, size, f);
    // A view of the items: forwarded frames are copied only into the peer's socket.
    const QByteArray ext = f.extLen ? QByteArray::fromRawData(reinterpret_cast<const char *>(f.ext),
                                                              int(f.extLen))
                                    : QByteArray();
    if (f.type == kLogin) {
        login(n, c, QByteArray(reinterpret_cast<const char *>(f.payload), int(f.payloadLen)));
        return n->clients.contains(c);
    }
    if (!c->loggedIn)
        return true;
    switch (f.type) {
    case kHeartbeat:
        heartbeat(n, c, ext);
        break;
    case kTransport:
        transport(n, c, QByteArray(reinterpret_cast<const char *>(f.payload), int(f.payloadLen)));
        break;
    case kData: case kMeta: case kControl: case kRtp: case kNack: case kRelayChange:
    case kStopP2P: case kReport: case kFeedback: case kData14:
        forward(n, c, f.type, ext, f.payload, f.payloadLen, raw, size);
        break;
    default:
        break;
    }
    return true;
}

void RelayServer::login(Node *n, Client *c, const QByteArray &payload)
{
    if (n->silentLogin)
        return;
    if (n->badJson) {
        sendTcp(c, kLogin, QByteArray(), "this is not json");
        return;
    }
    if (n->oversize) {
        // a login answer that announces 100 MiB
        QByteArray head(9, 0);
        uint32_t pos = 0;
        ExtHelper::WithoutExtHeader(reinterpret_cast<uint8_t *>(head.data()), pos, kLogin,
                                    100u * 1024 * 1024);
        const QByteArray d = head.left(int(pos)) + QByteArray(64, '{');
        queue(c, d.constData(), d.size());
        return;
    }
    if (n->noError) {
        sendTcp(c, kLogin, QByteArray(), jsonBytes({{"sessionId", "none"}}));
        return;
    }
    const QJsonObject req = QJsonDocument::fromJson(payload).object();
    const QByteArray id = req.value("id").toString().toUtf8();
    const QByteArray token = req.value("token").toString().toUtf8();
    // The caller's token admits both relay ids of its call (the answerer logs in with the
    // token the offer carried).
    const bool valid = !n->refuseToken && !id.isEmpty() &&
                       CloudToken::check(m_secret, token, QDateTime::currentSecsSinceEpoch(),
                                         nullptr);
    if (!valid) {
        log("login of %s refused: token not valid", id);
        sendTcp(c, kLogin, QByteArray(), jsonBytes({{"error", 0x30003}, {"msg", "token is not valid"}}));
        closeWhenWritten(c);   // a refused client logs in again on a new link
        return;
    }
    // A re-login presents its old session; a new one gets a fresh id.
    QByteArray session = req.value("sessionId").toString().toUtf8();
    if (session.isEmpty() || (n->bySession.contains(session) &&
                              n->bySession.value(session)->relayId != id))
        session = randomHex(12);
    if (Client *old = n->byId.value(id)) {
        if (old != c) {
            n->bySession.remove(old->sessionId);
            n->byId.remove(id);
        }
    }
    c->relayId = id;
    c->sessionId = session;
    c->loggedIn = true;
    n->byId.insert(id, c);
    n->bySession.insert(session, c);
    QJsonObject answer{{"error", 0x30000}, {"sessionId", QString::fromLatin1(session)}};
    if (m_keepaliveMs > 0)
        answer.insert("keepalive", m_keepaliveMs);
    if (n->udp)
        answer.insert("udpTransport",
                      QJsonObject{{"ip", m_bind.toString()}, {"port", int(n->announcedUdp(c->relayId))}});
    sendTcp(c, kLogin, QByteArray(), jsonBytes(answer));
    log("%s logged in on node %d", id, n->index);
}

void RelayServer::heartbeat(Node *n, Client *c, const QByteArray &ext)
{
    QByteArray out;
    const bool withPeer = hasItem(ext, kTagRelay);
    const QByteArray peer = item(ext, kTagRelay);
    if (withPeer)
        addItem(out, kTagRelay, peer);
    if (hasItem(ext, kTagClock))
        addItem(out, kTagClock, item(ext, kTagClock));
    QByteArray presence;
    if (withPeer)   // only a client's own relay peer is reported
        presence.append(char(n->byId.contains(peer) && isPair(c->relayId, peer) ? 1 : 0));
    sendTcp(c, kHeartbeat, out, presence);
    ++c->heartbeatAnswers;
}

void RelayServer::transport(Node *n, Client *c, const QByteArray &payload)
{
    const QJsonObject req = QJsonDocument::fromJson(payload).object();
    const QString t = req.value("transport").toString();
    if (t != "tcp" && t != "udp") {
        sendTcp(c, kTransport, QByteArray(), jsonBytes({{"error", 0x80003}, {"msg", "unknown transport"}}));
        return;
    }
    c->udpMode = t == "udp" && n->udp;
    QJsonObject answer{{"error", 0x80000}};
    if (t == "udp" && n->udp)
        answer.insert("udpTransport",
                      QJsonObject{{"ip", m_bind.toString()}, {"port", int(n->announcedUdp(c->relayId))}});
    sendTcp(c, kTransport, QByteArray(), jsonBytes(answer));
    const QJsonObject peer = req.value("peer").toObject();
    Client *p = n->byId.value(peer.value("id").toString().toUtf8());
    if (p && isPair(c->relayId, p->relayId))
        sendTcp(p, kTransport, QByteArray(), QByteArray(1, t == "tcp" ? 1 : 0));
}

void RelayServer::forward(Node *n, Client *from, int type, const QByteArray &ext,
                          const uint8_t *payload, quint64 payloadLen, const uint8_t *raw,
                          quint64 rawLen)
{
    const QByteArray toId = itemView(ext.constData(), ext.size(), kTagRelay);
    // Frames go only to the other relay id of the sender's own call (checked once per
    // destination a client names).
    if (toId != from->lastTo) {
        from->lastTo = QByteArray(toId.constData(), toId.size());
        from->lastToIsPeer = isPair(from->relayId, from->lastTo);
    }
    if (!from->lastToIsPeer)
        return;
    Client *to = n->byId.value(toId);
    if (!to || to == from)
        return;
    const bool media = type == kRtp || type == kNack || type == kFeedback;
    const bool fromUdp = hasItem(ext, kTagSession);
    if (media && to->udpMode && !to->udpAddress.isNull() && n->udp && !n->silentUdp) {
        // Over the peer's UDP leg the frame carries the peer's own session id.
        QByteArray out;
        addItem(out, kTagSession, to->sessionId);
        appendItemsExcept(out, ext, kTagSession);
        if (out.size() <= 255) {
            const QByteArray d = frame(type, out, QByteArray::fromRawData(
                                                      reinterpret_cast<const char *>(payload),
                                                      int(payloadLen)));
            if (d.size() <= kMaxDatagram) {
                n->udp->writeDatagram(d, to->udpAddress, to->udpPort);
                ++m_framesForwarded;
                m_bytesForwarded += quint64(d.size());
                return;
            }
        }
    }
    if (!fromUdp) {
        // The frame needs no rewrite: its bytes go on as they came.
        queue(to, reinterpret_cast<const char *>(raw), int(rawLen));
        m_bytesForwarded += rawLen;
    } else {
        QByteArray out;
        appendItemsExcept(out, ext, kTagSession);
        const QByteArray d = frame(type, out, QByteArray::fromRawData(
                                                  reinterpret_cast<const char *>(payload),
                                                  int(payloadLen)));
        queue(to, d.constData(), d.size());
        m_bytesForwarded += quint64(d.size());
    }
    ++m_framesForwarded;
}

void RelayServer::sendTcp(Client *c, int type, const QByteArray &ext, const QByteArray &payload)
{
    const QByteArray d = frame(type, ext, payload);
    queue(c, d.constData(), d.size());
}

void RelayServer::onDatagrams(Node *n)
{
    if (n->dgram.size() < 65536)
        n->dgram.resize(65536);
    while (n->udp && n->udp->hasPendingDatagrams()) {
        QHostAddress from;
        quint16 port = 0;
        const qint64 got = n->udp->readDatagram(n->dgram.data(), n->dgram.size(), &from, &port);
        if (got <= 0 || n->silentUdp)
            continue;
        const QByteArray d = QByteArray::fromRawData(n->dgram.constData(), int(got));
        FrameView f;
        if (ExtHelper::ParseDatagram(reinterpret_cast<const uint8_t *>(d.constData()),
                                     quint64(d.size()), f) != ExtHelper::kComplete)
            continue;
        // views into the datagram: nothing is copied before it is forwarded
        const QByteArray ext = f.extLen ? QByteArray::fromRawData(
                                              reinterpret_cast<const char *>(f.ext), int(f.extLen))
                                        : QByteArray();
        Client *c = n->bySession.value(itemView(ext.constData(), ext.size(), kTagSession));
        if (!c)
            continue;
        if (f.type == kLogin) {
            m_silent.heard(c);
            c->udpAddress = from;
            c->udpPort = port;
            QByteArray out;
            addItem(out, kTagSession, c->sessionId);
            n->udp->writeDatagram(frame(kLogin, out, QByteArray()), from, port);
            continue;
        }
        // Media only from the endpoint that logged the session in.
        if (from != c->udpAddress || port != c->udpPort)
            continue;
        m_silent.heard(c);
        if (f.type == kEcho && f.payloadLen == 13) {
            QByteArray p(reinterpret_cast<const char *>(f.payload), 13);
            if (p.at(12) == 0) {
                p[10] = 0;
                p[11] = 0;
                p[12] = 1;
                QByteArray out;
                addItem(out, kTagSession, c->sessionId);
                n->udp->writeDatagram(frame(kEcho, out, p), from, port);
            } else {
                ++c->echoReplies;
            }
            continue;
        }
        if (f.type == kRtp || f.type == kNack || f.type == kFeedback)
            forward(n, c, f.type, ext, f.payload, f.payloadLen,
                    reinterpret_cast<const uint8_t *>(d.constData()), quint64(d.size()));
    }
    flushPending();
}

void RelayServer::onControl()
{
    while (m_control && m_control->hasPendingConnections()) {
        QTcpSocket *s = m_control->nextPendingConnection();
        connect(s, &QTcpSocket::readyRead, this, [this, s] {
            while (s->canReadLine()) {
                const QByteArray line = s->readLine().trimmed();
                s->write(command(line) + '\n');
            }
        });
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    }
}

QByteArray RelayServer::command(const QByteArray &line)
{
    const QByteArray answer = runCommand(line);
    flushPending();
    return answer;
}

QByteArray RelayServer::runCommand(const QByteArray &line)
{
    const QList<QByteArray> w = line.split(' ');
    if (w.isEmpty())
        return "error";
    if (w[0] == "stats") {
        struct rusage ru;
        getrusage(RUSAGE_SELF, &ru);
        const qint64 cpuUs = qint64(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000000 +
                             ru.ru_utime.tv_usec + ru.ru_stime.tv_usec;
        return QByteArray("ok ") + QByteArray::number(m_framesForwarded) + ' ' +
               QByteArray::number(m_bytesForwarded) + ' ' + QByteArray::number(cpuUs);
    }
    if (w.size() < 2)
        return "error";
    Node *n = m_nodes.value(w[1].toInt());
    if (!n)
        return "error no such node";
    if (w[0] == "drop") {
        closeNode(n, false);
        return "ok";
    }
    if (w[0] == "stop") {
        closeNode(n, true);
        return "ok";
    }
    if (w[0] == "udp-advertise" && (w.size() == 3 || w.size() == 4)) {
        bool ok = false;
        const uint port = w[2].toUInt(&ok);
        if (!ok || port > 65535)
            return "error bad port";
        n->advertisedUdp = quint16(port);
        n->advertisedFor = w.value(3);
        return "ok";
    }
    if (w[0] == "fault" && w.size() == 4) {
        const bool on = w[3] == "1";
        if (w[2] == "silent-login")
            n->silentLogin = on;
        else if (w[2] == "silent-udp")
            n->silentUdp = on;
        else if (w[2] == "refuse-token")
            n->refuseToken = on;
        else if (w[2] == "bad-json")
            n->badJson = on;
        else if (w[2] == "no-error")
            n->noError = on;
        else if (w[2] == "oversize")
            n->oversize = on;
        else
            return "error no such fault";
        return "ok";
    }
    // relay-change NODE RELAYID JSON: tells that client to move to another relay.
    if (w[0] == "relay-change" && w.size() >= 4) {
        Client *c = n->byId.value(w[2]);
        if (!c)
            return "error no such client";
        const QByteArray json = line.mid(line.indexOf(w[2]) + w[2].size() + 1);
        QByteArray ext;
        addItem(ext, kTagRelay, c->relayId);
        addItem(ext, kTagName, "relay-changed");
        sendTcp(c, kRelayChange, ext, json);
        return "ok";
    }
    // udp NODE RELAYID: that client's UDP leg port, session id and echo replies seen.
    if (w[0] == "udp" && w.size() == 3) {
        Client *c = n->byId.value(w[2]);
        if (!c)
            return "error no such client";
        return QByteArray("ok ") + QByteArray::number(c->udpPort) + ' ' + c->sessionId + ' ' +
               QByteArray::number(c->echoReplies);
    }
    // echo NODE RELAYID [SESSION]: an echo request to that client's UDP leg, with its own
    // session id or the one given.
    if (w[0] == "echo" && w.size() >= 3) {
        Client *c = n->byId.value(w[2]);
        if (!c || !n->udp || c->udpAddress.isNull())
            return "error no UDP leg";
        QByteArray out;
        addItem(out, kTagSession, w.size() > 3 ? w[3] : c->sessionId);
        QByteArray p(13, 0);
        p[0] = 0;
        p[1] = 7;
        n->udp->writeDatagram(frame(kEcho, out, p), c->udpAddress, c->udpPort);
        return "ok";
    }
    // heartbeats NODE RELAYID: the heartbeat answers sent to that client (0 when it is not
    // on the node), so a test can tell when the client has read all of them.
    if (w[0] == "heartbeats" && w.size() == 3) {
        const Client *c = n->byId.value(w[2]);
        return "ok " + QByteArray::number(c ? c->heartbeatAnswers : 0);
    }
    // clients NODE: the logged-in relay ids.
    if (w[0] == "clients") {
        QByteArray out = "ok";
        for (Client *c : n->clients)
            if (c->loggedIn)
                out += ' ' + c->relayId + (c->udpMode ? ":udp" : ":tcp");
        return out;
    }
    return "error unknown command";
}
