#pragma once
// devsim's relay server: several relay nodes, each a TCP port with a UDP leg beside it and
// a network operator code. Clients log in with a cloud token, exchange heartbeats that
// report their relay peer's presence, and every media and data frame is forwarded to the
// relay id named in its tag 6, over TCP or the peer's UDP leg. A control port on the bind
// address takes line commands from tests (faults, relay changes, statistics). A link that
// sends nothing for three heartbeats ("relay"."silent_ms") is ended.

#include "cloud_tls.h"
#include "silent_links.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QObject>
#include <QVector>

class QTcpServer;
class QTcpSocket;
class QUdpSocket;

class RelayServer : public QObject {
    Q_OBJECT
public:
    explicit RelayServer(QObject *parent = nullptr);
    ~RelayServer() override;

    // cloud: the "cloud" section of devsim's configuration.
    bool start(const QJsonObject &cloud, const QHostAddress &bind, QString *error);
    void stop();

    int nodeCount() const { return m_nodes.size(); }
    quint16 tcpPort(int node) const;
    quint16 udpPort(int node) const;
    int network(int node) const;
    quint16 controlPort() const { return m_controlPort; }
    // The CA file clients trust; empty when the nodes serve plain TCP.
    QString caFile() const { return m_tlsOn ? m_tls.caFile : QString(); }

    // One control command ("drop 1", "fault 0 silent-login 1", ...); the answer line.
    QByteArray command(const QByteArray &line);

private:
    struct Client;
    struct Node;

    void onNewConnection(Node *node);
    void acceptPlain(Node *node, qintptr fd);
    void onReadyRead(Node *node, Client *client);
    void onPlainRead(Node *node, Client *client);
    bool consume(Node *node, Client *client);
    void onDisconnected(Node *node, Client *client);
    void destroy(Client *client);
    void endSilent(Client *client);
    void onDatagrams(Node *node);
    bool handleFrame(Node *node, Client *client, const uint8_t *frame, quint64 size);
    void login(Node *node, Client *client, const QByteArray &payload);
    void heartbeat(Node *node, Client *client, const QByteArray &ext);
    void transport(Node *node, Client *client, const QByteArray &payload);
    void forward(Node *node, Client *from, int type, const QByteArray &ext,
                 const uint8_t *payload, quint64 payloadLen, const uint8_t *raw, quint64 rawLen);
    void sendTcp(Client *client, int type, const QByteArray &ext, const QByteArray &payload);
    void queue(Client *client, const char *data, int size);
    void closeWhenWritten(Client *client);
    void writeOut(Client *client);
    void flushPending();
    void closeNode(Node *node, bool stopListening);
    void onControl();
    QByteArray runCommand(const QByteArray &line);

    bool m_tlsOn = false;
    CloudTls m_tls;
    QByteArray m_secret;
    QHostAddress m_bind;
    int m_keepaliveMs = 0;
    SilentLinks m_silent;
    QVector<Node *> m_nodes;
    QTcpServer *m_control = nullptr;
    quint16 m_controlPort = 0;
    QVector<Client *> m_flush;
    quint64 m_framesForwarded = 0;
    quint64 m_bytesForwarded = 0;
};
