#pragma once
// devsim's cloud live server: clients log in with a cloud token over TLS, publish streams
// and subscribe to them by stream id (with the publisher's user name and password when it
// set them), and every RTP packet, feedback and report of a stream is forwarded between
// its publisher and its subscribers, over TCP or a client's UDP leg. A test drives faults,
// transport decisions and notices through `command` (or the control port). A link that
// sends nothing for three heartbeats ("live"."silent_ms") is ended.

#include "cloud_tls.h"
#include "silent_links.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QVector>

class QTcpServer;
class QTcpSocket;
class QUdpSocket;

class LiveServer : public QObject {
    Q_OBJECT
public:
    explicit LiveServer(QObject *parent = nullptr);
    ~LiveServer() override;

    // cloud: the "cloud" section of devsim's configuration (its "live" member and the
    // shared token secret and TLS material).
    bool start(const QJsonObject &cloud, const QHostAddress &bind, QString *error);
    void stop();

    quint16 tcpPort() const;
    quint16 udpPort() const;
    quint16 controlPort() const { return m_controlPort; }
    QString caFile() const { return m_tlsOn ? m_tls.caFile : QString(); }

    // One control command ("drop", "fault silent 1", "clients", ...); the answer line.
    QByteArray command(const QByteArray &line);
    // Every line the server logged (tests look for secrets in them).
    const QList<QByteArray> &logLines() const { return m_log; }
    quint64 framesForwarded() const { return m_framesForwarded; }
    // Records every frame received from now on (type, extension items, payload).
    struct Tapped {
        int type;
        QByteArray ext, payload;
        bool udp;
    };
    void setTap(bool on) { m_tap = on; }
    QList<Tapped> &tapped() { return m_tapped; }

private:
    struct Client;
    struct Stream {
        QByteArray id;
        Client *publisher = nullptr;
        QJsonObject metadata;
        QByteArray username, password;
        QSet<Client *> subscribers;
    };

    void onNewConnection();
    void onReadyRead(Client *c);
    void onDisconnected(Client *c);
    void remove(Client *c);
    bool consume(Client *c);
    bool handleFrame(Client *c, int type, const QByteArray &ext, const QByteArray &payload,
                     const char *raw, int rawLen);
    void login(Client *c, const QByteArray &payload);
    void publish(Client *c, const QByteArray &id, const QByteArray &payload);
    void subscribe(Client *c, const QByteArray &id, const QByteArray &payload);
    void unpublish(Client *c, const QByteArray &id, bool tell);
    void unsubscribe(Client *c, const QByteArray &id, bool tell);
    void transport(Client *c, const QByteArray &payload);
    void data(Client *c, const QByteArray &ext, const char *raw, int rawLen);
    void media(Client *from, int type, const QByteArray &ext, const QByteArray &payload,
               const char *raw, int rawLen);
    void deliver(Client *to, int type, const QByteArray &ext, const QByteArray &payload,
                 const char *raw, int rawLen, bool fromUdp);
    void sendTcp(Client *c, int type, const QByteArray &ext, const QByteArray &payload);
    void writeRaw(Client *c, const QByteArray &bytes);
    void onDatagrams();
    void onControl();
    Client *findClient(const QByteArray &name) const;
    QByteArray streamRecord(const Stream &s) const;
    QByteArray publishUrl(const Stream &s) const;
    void log(const QByteArray &line);

    bool m_tlsOn = true;
    CloudTls m_tls;
    QByteArray m_secret;
    QHostAddress m_bind;
    int m_keepaliveMs = 0;
    SilentLinks m_silentLinks;
    int m_httpPort = 0;
    QByteArray m_urlTransport = "udp";
    QTcpServer *m_server = nullptr;
    QUdpSocket *m_udp = nullptr;
    QTcpServer *m_control = nullptr;
    quint16 m_controlPort = 0;
    quint16 m_advertisedUdp = 0;
    QByteArray m_advertisedFor;
    QVector<Client *> m_clients;
    QHash<QByteArray, Client *> m_bySession;
    QHash<QByteArray, Stream> m_streams;
    QList<QByteArray> m_log;
    QByteArray m_dgram;
    quint64 m_framesForwarded = 0;
    quint64 m_encryptedRtp = 0;
    bool m_tap = false;
    QList<Tapped> m_tapped;
    // faults a test switches on
    bool m_silent = false, m_silentLogin = false, m_badJson = false, m_noError = false,
         m_oversize = false, m_truncated = false, m_publishNoUrl = false,
         m_publishBadJson = false, m_subscribeBadJson = false, m_silentUdp = false,
         m_udpNoLogin = false;
    int m_refuseLogin = 0;   // error code of refused logins; 0: none refused
};
