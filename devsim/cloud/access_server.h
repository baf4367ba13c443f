#pragma once
// devsim's IoT access and signalling server: apps (role 2) and devices (role 1) log in
// with a token over TLS, get a session id, a heartbeat interval and the server
// configuration (relay nodes, NAT test servers), and exchange app, device and peer
// messages routed by device serial and peer id. A message is delivered only between an
// account and a device that devsim's configuration gives it; a message for a device of
// another account, or for an id that is not logged in, is refused with a server message
// to its sender and never delivered elsewhere. An offer passing through is answered with
// the signalling reply (receipt and relay ids) before it goes on to its peer.
// Presence: right after an app's login answer the server tells it which devices of its
// account are logged in ({"presence":"list","online":[serials]}), and later each login and
// loss of one of them ({"presence":"online"|"offline","target":serial}), as server messages.
// A link that sends nothing for three heartbeats (or silentMs) is ended as if it closed.

#include "cloud_tls.h"
#include "silent_links.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QObject>
#include <functional>

class QTcpServer;
class QTcpSocket;

class AccessServer : public QObject {
    Q_OBJECT
public:
    // The account of a live app token (false when it is not one); whether an account may
    // reach a device; whether a device token is valid for its serial.
    struct Checks {
        std::function<bool(const QByteArray &token, QByteArray *userId)> appToken;
        std::function<bool(const QByteArray &userId, const QByteArray &serial)> owns;
        std::function<bool(const QByteArray &token, const QByteArray &serial)> deviceToken;
    };

    explicit AccessServer(QObject *parent = nullptr);
    ~AccessServer() override;

    // tls: the server material, or null for plain TCP; config: the login answer's "config";
    // heartbeatMs: the login answer's "heartbeat" (every heartbeat that arrives is answered);
    // silentMs: how long a link may send nothing (0: three heartbeats)
    bool start(const CloudTls *tls, const QHostAddress &bind, quint16 port, const Checks &checks,
               const QJsonObject &config, QString *error, int heartbeatMs = 15000, int silentMs = 0);
    void stop();
    quint16 port() const;

    // what the tests look at
    int loggedInApps() const;
    bool deviceOnline(const QByteArray &serial) const;
    int refused() const { return m_refused; }
    int delivered() const { return m_delivered; }

private:
    struct Client;

    void onNewConnection();
    void onReadyRead(Client *c);
    void onGone(Client *c);
    bool handleFrame(Client *c, int type, const QByteArray &ext, const QByteArray &payload);
    void login(Client *c, const QByteArray &payload);
    void toDevice(Client *app, const QByteArray &ext, const QByteArray &payload);
    void toApp(Client *device, const QByteArray &ext, const QByteArray &payload);
    void toPeer(Client *from, const QByteArray &ext, const QByteArray &payload);
    void refuse(Client *c, const char *what, const QByteArray &target);
    void tellPresence(const QByteArray &serial, bool online);
    void send(Client *c, int type, const QByteArray &ext, const QByteArray &payload);
    bool allowed(const Client *app, const QByteArray &serial) const;

    QTcpServer *m_server = nullptr;
    Checks m_checks;
    QJsonObject m_config;
    int m_heartbeatMs = 15000;
    SilentLinks m_silent;
    QList<Client *> m_clients;
    QHash<QByteArray, Client *> m_devices;    // by serial
    QHash<QByteArray, Client *> m_apps;       // by session id (their peer id)
    int m_refused = 0;
    int m_delivered = 0;
};
