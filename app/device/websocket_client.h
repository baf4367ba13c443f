#pragma once
// The client's end of the cloud push channel: one websocket (TLS, verified) to a cloud
// message server carrying one MessageData message per frame. It announces the client,
// asks for and changes recorder channel names, keeps the link alive and hands the two
// push notices to the signal hub. It never reconnects by itself: its owner re-opens it.
// GUI thread only.

#include "t_client_http_header.h"
#include "t_nvr_channel_info.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSslError>
#include <QString>
#include <QStringList>

class QTimer;
class QWebSocket;

class WebSocketClient : public QObject {
    Q_OBJECT
public:
    enum MsgType { Ping = 0, Msg = 1 };
    // a received frame above this closes the socket
    static constexpr int kMaxFrameBytes = 1 << 20;
    // what of a received frame goes into a trace line
    static constexpr int kTraceFrameBytes = 512;

    WebSocketClient();
    ~WebSocketClient() override;

    bool Open(const QString &ip, unsigned port, const QString &token, const TClientHttpHeader *header);
    void close();
    bool isValid() const;
    void requestChannelInfo(const QStringList &ids);
    void modifyChannelInfo(const TNVR_ChannelInfo &info);
    QString sendMsg2Sever(int msgType, const QJsonObject &body);

    // true once the current connection completed its TLS handshake and sent its login:
    // only then are push notices acted on
    bool isLoggedIn() const { return m_loggedIn; }
    int reconnectFlag() const { return m_reconnect; }
    int heartbeatInterval() const { return m_heartbeatMs; }
    void setHeartbeatInterval(int ms);   // tests shorten the 10 s
    QStringList pendingChannelIds() const { return m_pendingIds; }
    int pendingRenameCount() const { return m_pendingRenames.size(); }
    int renamesInFlight() const { return m_renamesInFlight.size(); }

    // the message id a sent frame would carry: a fresh UUID, lower-case, no braces
    static QString newMessageId();

signals:
    void signalGetNVRChannelNameResult(QList<TNVR_ChannelInfo> nvrChannelInfoList);
    void signalModifyNVRChannelNameResult(TNVR_ChannelInfo nvrChannelInfoList, bool bSuccess, QString msg);

private slots:
    void slotWebSocketConnected();
    void slotWebSocketTextMessageReceived(const QString &msg);
    void slotWebSocketBinaryMessageReceived(const QByteArray &msg);
    void slotWebSocketHeartBeatTimeout();
    void slotWebSocketDisconnected();
    void slotWebSocketError(QAbstractSocket::SocketError error);
    void slotSslErrors(const QList<QSslError> &errors);

private:
    void handleFrame(const QByteArray &bytes);
    void sendRename(const TNVR_ChannelInfo &info);
    void flushPending();

    QTimer *m_heartbeat = nullptr;
    QWebSocket *m_socket = nullptr;
    int m_reconnect = 0;
    TClientHttpHeader m_header{};
    QStringList m_pendingIds;
    QList<TNVR_ChannelInfo> m_pendingRenames;
    QMap<QString, TNVR_ChannelInfo> m_renamesInFlight;

    int m_heartbeatMs = 10000;
    bool m_loggedIn = false;
};
