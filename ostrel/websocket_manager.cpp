#include "websocket_manager.h"

#include <QDateTime>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

Q_LOGGING_CATEGORY(lcWebSocketLink, "vantora.link")

namespace {

// A refused socket that never completes its close handshake is freed anyway.
constexpr int kCloseGraceMs = 3000;

bool sameSecret(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (int i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return diff == 0;
}

void closeAndRelease(QObject *owner, QWebSocket *socket, QWebSocketProtocol::CloseCode code,
                     const QString &reason)
{
    // a child of the manager: freed with it when no event loop runs the deleteLater
    socket->setParent(owner);
    QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(kCloseGraceMs, socket, &QObject::deleteLater);
    socket->close(code, reason);
}

} // namespace

WebSocketManager::WebSocketManager(ConnectionMode mode, int heartbeatIntervalMs,
                                   int heartbeatTimeoutMs, int monitorIntervalMs, QObject *parent)
    : QObject(parent)
    , m_mode(mode)
    , m_heartbeatInterval(heartbeatIntervalMs)
    , m_monitorInterval(monitorIntervalMs)
    , m_heartbeatTimeout(heartbeatTimeoutMs)
{
    if (m_mode == ClientMode) {
        m_socket = new QWebSocket(QString(), QWebSocketProtocol::Version13);
        setupSocketConnections();
    } else {
        m_server = new QWebSocketServer(QStringLiteral("WebSocket Server"),
                                        QWebSocketServer::NonSecureMode, this);
        connect(m_server, &QWebSocketServer::newConnection, this,
                &WebSocketManager::slotNewConnection);
        m_linkToken = createLinkToken();
    }
    setupHeartbeat();
    setupMonitor();
    setupMessageCache();
}

WebSocketManager::~WebSocketManager()
{
    if (m_socket) {
        // No event loop may follow: free the socket now instead of scheduling it.
        QObject::disconnect(m_socket, nullptr, this, nullptr);
        m_socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
        delete m_socket;
        m_socket = nullptr;
    }
    disconnect();
    m_messageCache.clear();
}

QString WebSocketManager::createLinkToken()
{
    quint32 words[8];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(words), sizeof(words)).toHex());
}

void WebSocketManager::setLinkToken(const QString &token) { m_linkToken = token; }
QString WebSocketManager::linkToken() const { return m_linkToken; }

void WebSocketManager::setupSocketConnections()
{
    if (!m_socket)
        return;
    connect(m_socket, &QWebSocket::connected, this, &WebSocketManager::slotSocketConnected);
    connect(m_socket, &QWebSocket::disconnected, this, &WebSocketManager::slotSocketDisconnected);
    connect(m_socket, &QWebSocket::textMessageReceived, this,
            &WebSocketManager::slotTextMessageReceived);
    connect(m_socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            &WebSocketManager::slotError);
}

void WebSocketManager::setupHeartbeat()
{
    m_heartbeatTimer = new QTimer(this);
    m_heartbeatTimer->setInterval(m_heartbeatInterval);
    connect(m_heartbeatTimer, &QTimer::timeout, this, &WebSocketManager::slotHeartbeatTimeout);
}

void WebSocketManager::setupMonitor()
{
    m_monitorTimer = new QTimer(this);
    m_monitorTimer->setInterval(m_monitorInterval);
    connect(m_monitorTimer, &QTimer::timeout, this, &WebSocketManager::slotMonitorTimeout);
    m_monitorTimer->start();
    m_lastReceiveTime.start();
}

void WebSocketManager::setupMessageCache()
{
    m_cacheTimer = new QTimer(this);
    m_cacheTimer->setInterval(kCacheIntervalMs);
    connect(m_cacheTimer, &QTimer::timeout, this, &WebSocketManager::flushMessageCache);
    m_messageCache.clear();
}

bool WebSocketManager::listenOn(quint16 port)
{
    // Loopback only: the link is between processes of this machine.
    return m_server->listen(QHostAddress::LocalHost, port);
}

bool WebSocketManager::startServer(quint16 port)
{
    if (m_mode == ClientMode) {
        emit signalErrorOccurred(QStringLiteral("Cannot start server in client mode"));
        return false;
    }
    if (listenOn(port)) {
        m_port = port;
        m_status = QStringLiteral("Server listening on port %1").arg(port);
        log(m_status);
        emit signalStatusChanged(m_status);
        return true;
    }
    const QString error = QStringLiteral("Failed to start server: %1").arg(m_server->errorString());
    log(error);
    emit signalErrorOccurred(error);
    return false;
}

bool WebSocketManager::startServerWithAutoPort(quint16 startPort, quint16 endPort)
{
    if (m_mode == ClientMode) {
        emit signalErrorOccurred(QStringLiteral("Cannot start server in client mode"));
        return false;
    }
    // int, so that an end port of 65535 ends the loop instead of wrapping.
    for (int p = startPort; p <= int(endPort); ++p) {
        if (listenOn(quint16(p))) {
            m_port = quint16(p);
            m_status = QStringLiteral("Server listening on port %1").arg(p);
            if (p != startPort)
                log(QStringLiteral("端口 %1 被占用，自动切换到端口 %2").arg(startPort).arg(p));
            log(m_status);
            emit signalStatusChanged(m_status);
            return true;
        }
        log(QStringLiteral("端口 %1 被占用，尝试下一个端口").arg(p));
    }
    const QString error =
        QStringLiteral("无法在端口范围 %1-%2 内启动服务器").arg(startPort).arg(endPort);
    log(error);
    emit signalErrorOccurred(error);
    return false;
}

void WebSocketManager::setServerPort(int port) { m_port = quint16(port & 0xFFFF); }

bool WebSocketManager::connectToServer(const QString &url)
{
    if (m_mode == ServerMode) {
        emit signalErrorOccurred(QStringLiteral("Cannot connect to server in server mode"));
        return false;
    }
    // The server listens on 127.0.0.1 only; "localhost" may resolve to ::1 first, where
    // another program could be listening and would be handed the link token.
    QUrl target(url.isEmpty() ? QStringLiteral("ws://127.0.0.1:%1").arg(m_port) : url);
    if (!m_linkToken.isEmpty() && (target.path().isEmpty() || target.path() == QLatin1String("/")))
        target.setPath(QLatin1Char('/') + m_linkToken);
    if (!m_socket) {
        m_socket = new QWebSocket(QString(), QWebSocketProtocol::Version13);
        setupSocketConnections();
    }
    log(QStringLiteral("Connecting to %1").arg(maskedUrl(target.toString())));
    m_socket->open(target);
    return true;
}

void WebSocketManager::disconnect()
{
    m_heartbeatTimer->stop();
    m_monitorTimer->stop();
    if (m_server)
        m_server->close();
    if (m_socket) {
        QWebSocket *socket = m_socket;
        m_socket = nullptr;
        QObject::disconnect(socket, nullptr, this, nullptr);
        closeAndRelease(this, socket, QWebSocketProtocol::CloseCodeNormal, QString());
    }
    m_connected = false;
    emit signalDisconnected();
    log(QStringLiteral("Disconnected"));
}

bool WebSocketManager::clientPresentsToken(const QWebSocket *client) const
{
    if (m_linkToken.isEmpty())
        return false;
    const QByteArray path = client->requestUrl().path().toUtf8();
    return sameSecret(path, QByteArray("/") + m_linkToken.toUtf8());
}

QString WebSocketManager::maskedUrl(const QString &url) const
{
    if (m_linkToken.isEmpty())
        return url;
    QString masked = url;
    return masked.replace(m_linkToken, QStringLiteral("***"));
}

void WebSocketManager::slotNewConnection()
{
    if (!m_server || !m_server->hasPendingConnections())
        return;
    while (QWebSocket *client = m_server->nextPendingConnection()) {
        const QString peer = QStringLiteral("%1:%2")
                                 .arg(client->peerAddress().toString())
                                 .arg(client->peerPort());
        // Check the secret before anything else: a client without it never displaces the
        // accepted one.
        if (!clientPresentsToken(client)) {
            log(QStringLiteral("Client from %1 refused: missing or wrong link token").arg(peer));
            closeAndRelease(this, client, QWebSocketProtocol::CloseCodePolicyViolated,
                            QStringLiteral("Unauthorized"));
            continue;
        }
        if (m_socket && m_connected) {
            // Even a client with the secret never displaces the accepted one: it may try
            // again once the current client has gone.
            log(QStringLiteral("Client from %1 refused: a client is already connected").arg(peer));
            closeAndRelease(this, client, QWebSocketProtocol::CloseCodePolicyViolated,
                            QStringLiteral("Busy"));
            continue;
        }
        if (m_socket) {
            // The earlier client has gone; its socket is let go now.
            QWebSocket *old = m_socket;
            m_socket = nullptr;
            closeAndRelease(this, old, QWebSocketProtocol::CloseCodeNormal, QString());
        }
        m_socket = client;
        setupSocketConnections();
        m_connected = true;
        m_status = QStringLiteral("Client connected from %1").arg(peer);
        log(m_status);
        emit signalConnected();
        emit signalStatusChanged(m_status);
        m_heartbeatTimer->start();
    }
}

void WebSocketManager::slotSocketConnected()
{
    if (sender() && sender() != m_socket)
        return;
    m_connected = true;
    m_status = QStringLiteral("Connected to %1").arg(m_socket->peerAddress().toString());
    log(m_status);
    emit signalConnected();
    emit signalStatusChanged(m_status);
    m_heartbeatTimer->start();
    m_monitorTimer->start();
    m_messageCache.clear();
    m_droppedMessages = 0;
    log(QStringLiteral("Message cache cleared on connection"));
}

void WebSocketManager::slotSocketDisconnected()
{
    if (sender() != m_socket) {
        log(QStringLiteral("Earlier client disconnected"));
        return;
    }
    m_connected = false;
    log(QStringLiteral("Socket disconnected"));
    emit signalDisconnected();
    emit signalStatusChanged(QStringLiteral("Disconnected"));
    m_heartbeatTimer->stop();
    if (m_cacheTimer->isActive())
        m_cacheTimer->stop();
    if (!m_messageCache.isEmpty()) {
        log(QStringLiteral("Cleared %1 unsent messages from cache due to disconnection")
                .arg(m_messageCache.size()));
        m_messageCache.clear();
    }
    m_droppedMessages = 0;
    if (m_mode == ServerMode)
        log(QStringLiteral("Waiting for new connection..."));
}

void WebSocketManager::slotTextMessageReceived(const QString &message)
{
    if (sender() != m_socket)
        return;   // only the accepted client has a say
    log(QStringLiteral("Received: %1").arg(message));
    m_lastReceiveTime.start();

    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(message.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        emit signalMessageReceived(message);
        return;
    }
    const QJsonObject object = doc.object();
    if (object.value(QLatin1String("type")).toString() == QLatin1String("heartbeat")) {
        log(QStringLiteral("Heartbeat received"));
        return;
    }
    emit signalJsonReceived(object);
}

void WebSocketManager::slotError(QAbstractSocket::SocketError error)
{
    const QString text = QStringLiteral("Socket error: %1").arg(int(error));
    log(text);
    emit signalErrorOccurred(text);
}

void WebSocketManager::slotHeartbeatTimeout()
{
    if (m_connected && m_socket)
        sendHeartbeat();
}

void WebSocketManager::sendHeartbeat()
{
    QJsonObject heartbeat;
    heartbeat.insert(QStringLiteral("type"), QStringLiteral("heartbeat"));
    heartbeat.insert(QStringLiteral("timestamp"),
                     QDateTime::currentDateTime().toString(Qt::ISODate));
    heartbeat.insert(QStringLiteral("mode"),
                     m_mode == ServerMode ? QStringLiteral("server") : QStringLiteral("client"));
    sendJson(heartbeat);
}

void WebSocketManager::slotMonitorTimeout()
{
    checkConnectionStatus();
}

void WebSocketManager::checkConnectionStatus()
{
    log(QStringLiteral("check heartbeat received"));
    const qint64 elapsed = m_lastReceiveTime.elapsed();
    log(QStringLiteral("%1 %2").arg(elapsed).arg(m_heartbeatTimeout));
    if (elapsed <= m_heartbeatTimeout)
        return;
    log(QStringLiteral("Connection lost - no heartbeat received"));
    emit signalHeartbeatStop();
    m_lastReceiveTime.start();
    if (m_mode == ClientMode) {
        log(QStringLiteral("Attempting to reconnect..."));
        QTimer::singleShot(kReconnectDelayMs, this, [this] { connectToServer(QString()); });
    }
}

void WebSocketManager::sendMessage(const QString &message)
{
    // A cache filled while no peer was there is written out before it refuses anything.
    if (m_socket && m_connected && m_messageCache.size() >= kMaxCachedMessages)
        flushMessageCache();
    if (m_messageCache.size() >= kMaxCachedMessages) {
        if (m_droppedMessages++ % 1000 == 0)
            log(QStringLiteral("Message cache full (%1 messages), message dropped")
                    .arg(m_messageCache.size()));
        return;
    }
    m_messageCache.append(message);
    if (m_socket && m_connected) {
        if (m_messageCache.size() >= kFlushThreshold)
            flushMessageCache();
        if (!m_cacheTimer->isActive())
            m_cacheTimer->start();
    } else {
        log(QStringLiteral("Message not sent (not connected): %1").arg(message));
    }
}

void WebSocketManager::sendJson(const QJsonObject &message)
{
    sendMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

void WebSocketManager::flushMessageCache()
{
    if (m_messageCache.isEmpty()) {
        if (m_cacheTimer->isActive())
            m_cacheTimer->stop();
        return;
    }
    const int n = m_messageCache.size();
    const QStringList batch = std::move(m_messageCache);
    m_messageCache.clear();
    for (const QString &message : batch)
        sendMessageImmediately(message);
    m_droppedMessages = 0;
    log(QStringLiteral("Flushed message cache, sent %1 messages").arg(n));
}

void WebSocketManager::sendMessageImmediately(const QString &message)
{
    if (m_socket && m_connected)
        m_socket->sendTextMessage(message);
}

bool WebSocketManager::isConnected() const { return m_connected; }
WebSocketManager::ConnectionMode WebSocketManager::getMode() const { return m_mode; }
quint16 WebSocketManager::getCurrentPort() const { return m_port; }

void WebSocketManager::log(const QString &message) const
{
    qCDebug(lcWebSocketLink).noquote()
        << QStringLiteral("[%1] %2: %3")
               .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                    m_mode == ServerMode ? QStringLiteral("SERVER") : QStringLiteral("CLIENT"),
                    message);
}
