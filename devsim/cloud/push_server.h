#pragma once
// The fake cloud's push message server: a websocket server over TLS (the cloud's test CA)
// whose every frame is one MessageData message. It accepts a connection only with a server
// token of the user centre's push-server lookup in the URL query ("token"), expects the
// client's "vantora_app_login" with a live access token of that same user, answers the
// channel-name requests and renames, and pushes the purchase and device-removed notices
// when asked. Lives on the thread that starts it; the test hooks are called there too.
// With a heartbeat, every connection is pinged (websocket ping) each interval, and one that
// sends nothing, its pongs included, for three intervals is ended.

#include "cloud_tls.h"
#include "silent_links.h"

#include <QByteArray>
#include <QHash>
#include <QTimer>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

class QWebSocket;
class QWebSocketServer;
class UserCentre;

class PushServer : public QObject {
    Q_OBJECT
public:
    struct Received {
        int connection = 0;      // 1, 2, ... in the order the connections came
        QByteArray frame;        // the bytes as received
        QByteArray msgId;
        int msgType = -1;
        QString biz;             // empty for a heartbeat
        QJsonObject body;
        qint64 atMs = 0;         // since the server started
    };

    PushServer();
    ~PushServer() override;

    // tls: the certificate served; accounts and tokens come from centre, which must
    // outlive this server. Port 0: any free port.
    bool start(const CloudTls &tls, const QHostAddress &bind, quint16 port, UserCentre *centre, QString *error);
    void stop();
    quint16 port() const;

    QList<Received> received() const { return m_received; }
    QList<Received> received(const QString &biz) const;
    void clearReceived() { m_received.clear(); }
    QList<QByteArray> queries() const { return m_queries; }   // of every connection attempt
    int acceptedCount() const { return m_accepted; }
    int refusedCount() const { return m_refused; }
    int openConnections() const { return m_conns.size(); }

    // The "data" of the rename answers; empty: {"code":200,"msg":"success"}.
    void setRenameAnswer(const QJsonObject &data) { m_renameAnswer = data; }
    QString channelName(const QString &channelId) const { return m_names.value(channelId); }

    // Sent to every signed-in connection; the number of connections reached.
    int sendPurchaseNotice(const QString &deviceSn, const QString &deviceId);
    int sendDeviceRemove(const QString &deviceId, const QString &type);
    int sendMessage(int msgType, const QByteArray &msgId, const QJsonObject &body, bool signedInOnly = true);
    int sendRaw(const QByteArray &frame);   // to every connection, as it stands
    // closes every connection (the client sees the server go away)
    void dropConnections();
    // pings every connection each pingMs and ends one silent past silentMs (0: three pings);
    // pingMs 0 turns both off
    void setHeartbeat(int pingMs, int silentMs = 0);

    static QByteArray encode(const QByteArray &msgId, int msgType, const QByteArray &body);

private:
    struct Conn {
        int number = 0;
        QByteArray userId;
        bool signedIn = false;
    };
    void onNewConnection();
    void onFrame(QWebSocket *ws, const QByteArray &frame);
    void refuse(QWebSocket *ws, const char *why);

    QWebSocketServer *m_server = nullptr;
    UserCentre *m_centre = nullptr;
    QHash<QWebSocket *, Conn> m_conns;
    QTimer *m_ping = nullptr;
    SilentLinks m_silent;
    QList<Received> m_received;
    QList<QByteArray> m_queries;
    QHash<QString, QString> m_names;   // renamed channels
    QJsonObject m_renameAnswer;
    int m_accepted = 0;
    int m_refused = 0;
    int m_counter = 0;
    qint64 m_startedMs = 0;
};
