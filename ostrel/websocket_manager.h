#pragma once
// One text-message link between two local processes over a websocket: a server that
// serves one client at a time, or a client of such a server. Adds heartbeats, a loss
// monitor, reconnection (client) and an outgoing cache that is written in batches.

#include "ostrel_global.h"

#include <QAbstractSocket>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

class QTimer;
class QWebSocket;
class QWebSocketServer;

class OSTREL_EXPORT WebSocketManager : public QObject
{
    Q_OBJECT

public:
    enum ConnectionMode { ServerMode = 0, ClientMode = 1 };
    Q_ENUM(ConnectionMode)

    // Messages kept at most while no peer is connected; later ones are dropped so that a
    // peer that never comes cannot make the cache grow without end.
    static constexpr int kMaxCachedMessages = 2000;
    static constexpr int kFlushThreshold = 100;
    static constexpr int kCacheIntervalMs = 100;
    static constexpr int kReconnectDelayMs = 5000;

    WebSocketManager(ConnectionMode mode, int heartbeatIntervalMs, int heartbeatTimeoutMs,
                     int monitorIntervalMs, QObject *parent = nullptr);
    ~WebSocketManager() override;

    bool startServer(quint16 port);
    bool startServerWithAutoPort(quint16 startPort, quint16 endPort);
    void setServerPort(int port);
    bool connectToServer(const QString &url = QString());
    void disconnect();

    void sendMessage(const QString &message);
    void sendJson(const QJsonObject &message);

    bool isConnected() const;
    ConnectionMode getMode() const;
    quint16 getCurrentPort() const;

    // The per-run secret of the link. A server accepts only a client whose request path is
    // "/<token>"; a client puts the token there when it connects. Empty on a client means
    // none is presented; a server always has one (a random one unless set).
    void setLinkToken(const QString &token);
    QString linkToken() const;
    static QString createLinkToken();

signals:
    void signalConnected();
    void signalDisconnected();
    void signalMessageReceived(const QString &message);
    void signalJsonReceived(const QJsonObject &json);
    void signalStatusChanged(const QString &status);
    void signalErrorOccurred(const QString &error);
    void signalHeartbeatStop();

private slots:
    void slotNewConnection();
    void slotSocketConnected();
    void slotSocketDisconnected();
    void slotTextMessageReceived(const QString &message);
    void slotError(QAbstractSocket::SocketError error);
    void slotHeartbeatTimeout();
    void slotMonitorTimeout();

private:
    void setupSocketConnections();
    void setupHeartbeat();
    void setupMonitor();
    void setupMessageCache();
    void sendHeartbeat();
    void checkConnectionStatus();
    void flushMessageCache();
    void sendMessageImmediately(const QString &message);
    void log(const QString &message) const;
    bool listenOn(quint16 port);
    bool clientPresentsToken(const QWebSocket *client) const;
    QString maskedUrl(const QString &url) const;

    ConnectionMode m_mode;
    QWebSocketServer *m_server = nullptr;
    QWebSocket *m_socket = nullptr;
    QTimer *m_heartbeatTimer = nullptr;
    QTimer *m_monitorTimer = nullptr;
    QElapsedTimer m_lastReceiveTime;   // monotonic: a clock change must not fake a loss
    int m_heartbeatInterval;
    int m_monitorInterval;
    int m_heartbeatTimeout;
    bool m_connected = false;
    QString m_status;
    quint16 m_port = 8080;
    QStringList m_messageCache;
    QTimer *m_cacheTimer = nullptr;
    QString m_linkToken;
    int m_droppedMessages = 0;
};
