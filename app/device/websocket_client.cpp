#include "websocket_client.h"

#include "client_trust.h"

#include "MessageProto.pb.h"
#include "devkora.h"
#include "log_printf.h"
#include "module_signal_ctrl.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>
#include <QWebSocket>

#include <string>

namespace {

QString now()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}

QString text(const char *field, size_t size)
{
    return QString::fromUtf8(field, int(qstrnlen(field, uint(size))));
}
#define HEADER_TEXT(h, f) text((h).f, sizeof((h).f))

} // namespace

WebSocketClient::WebSocketClient() : QObject(nullptr)
{
    m_socket = new QWebSocket(QString(), QWebSocketProtocol::Version13, nullptr);
    m_socket->setMaxAllowedIncomingMessageSize(kMaxFrameBytes);
    m_socket->setMaxAllowedIncomingFrameSize(kMaxFrameBytes);
    m_heartbeat = new QTimer(this);
    m_heartbeat->setSingleShot(true);
    m_heartbeat->setInterval(m_heartbeatMs);

    connect(m_socket, &QWebSocket::connected, this, &WebSocketClient::slotWebSocketConnected);
    connect(m_socket, &QWebSocket::textMessageReceived, this, &WebSocketClient::slotWebSocketTextMessageReceived);
    connect(m_socket, &QWebSocket::binaryMessageReceived, this,
            &WebSocketClient::slotWebSocketBinaryMessageReceived);
    connect(m_socket, &QWebSocket::disconnected, this, &WebSocketClient::slotWebSocketDisconnected);
    connect(m_socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            &WebSocketClient::slotWebSocketError);
    connect(m_socket, &QWebSocket::sslErrors, this, &WebSocketClient::slotSslErrors);
    connect(m_heartbeat, &QTimer::timeout, this, &WebSocketClient::slotWebSocketHeartBeatTimeout);
}

WebSocketClient::~WebSocketClient()
{
    m_heartbeat->stop();
    if (m_socket) {
        m_socket->disconnect(this);
        if (m_socket->state() != QAbstractSocket::UnconnectedState)
            m_socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
        delete m_socket;
        m_socket = nullptr;
    }
}

void WebSocketClient::setHeartbeatInterval(int ms)
{
    m_heartbeatMs = ms > 0 ? ms : 10000;
    m_heartbeat->setInterval(m_heartbeatMs);
}

QString WebSocketClient::newMessageId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

bool WebSocketClient::Open(const QString &ip, unsigned port, const QString &token, const TClientHttpHeader *header)
{
    close();
    if (!m_socket)
        return false;
    if (header)
        m_header = *header;
    m_loggedIn = false;

    // Always TLS: the server token and the client id travel in the query, as the message
    // server takes them, so only over a verified link.
    QUrl url;
    url.setScheme(QStringLiteral("wss"));
    url.setHost(ip);
    url.setPort(int(port));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("token"), QString::fromLatin1(QUrl::toPercentEncoding(token)));
    query.addQueryItem(QStringLiteral("clientId"),
                       QString::fromLatin1(QUrl::toPercentEncoding(HEADER_TEXT(m_header, szClientId))));
    url.setQuery(query);
    if (!url.isValid() || ip.isEmpty()) {
        logPrintf(1, "WebSocketClient::Open: the server address \"%s\" is not usable", ip.toUtf8().constData());
        return false;
    }
    QUrl shown = url;
    QUrlQuery masked(query);
    masked.removeAllQueryItems(QStringLiteral("token"));
    masked.addQueryItem(QStringLiteral("token"), QStringLiteral("***"));
    shown.setQuery(masked);
    logPrintf(3, "%s WebSocketClient::Open:%s", qPrintable(now()), shown.toString().toUtf8().constData());

    const QSslConfiguration ssl = clientSslConfiguration();
    m_socket->setSslConfiguration(ssl);
    m_socket->open(url);
    return true;
}

void WebSocketClient::close()
{
    m_heartbeat->stop();
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState) {
        sendMsg2Sever(Msg, QJsonObject{{QStringLiteral("biz"), QStringLiteral("vantora_app_logout")},
                                       {QStringLiteral("data"), QJsonObject()}});
        m_socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
    } else if (m_socket && m_socket->state() != QAbstractSocket::UnconnectedState) {
        // still opening: abandon it, so nothing of it is acted on later
        m_socket->abort();
    }
    m_loggedIn = false;
}

bool WebSocketClient::isValid() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

QString WebSocketClient::sendMsg2Sever(int msgType, const QJsonObject &body)
{
    if (!isValid())
        return QString();
    MessageData m;
    const QString id = newMessageId();
    const QByteArray json = QJsonDocument(body).toJson(QJsonDocument::Compact);
    m.set_msgid(id.toStdString());
    m.set_msgtype(MessageData::Type(msgType));
    m.set_msgbody(json.constData(), size_t(json.size()));
    std::string data;
    if (!m.SerializeToString(&data))
        return QString();
    QByteArray shown = json;
    if (body.value(QLatin1String("biz")).toString() == QLatin1String("vantora_app_login")) {
        QJsonObject b = body;
        QJsonObject d = b.value(QLatin1String("data")).toObject();
        d[QStringLiteral("token")] = QStringLiteral("***");
        b[QStringLiteral("data")] = d;
        shown = QJsonDocument(b).toJson(QJsonDocument::Compact);
    }
    logPrintf(3, "%s WebSocketClient::sendMsg2Sever:%s,data.size():%d", qPrintable(now()), shown.constData(),
              int(data.size()));
    m_socket->sendBinaryMessage(QByteArray(data.data(), int(data.size())));
    return id;
}

void WebSocketClient::requestChannelInfo(const QStringList &ids)
{
    if (isValid()) {
        sendMsg2Sever(Msg, QJsonObject{{QStringLiteral("biz"), QStringLiteral("req_get_device_channel_info")},
                                       {QStringLiteral("data"),
                                        QJsonObject{{QStringLiteral("deviceIds"), QJsonArray::fromStringList(ids)}}}});
        return;
    }
    if (m_pendingIds.isEmpty()) {
        m_pendingIds = ids;
        return;
    }
    for (const QString &id : ids)
        if (!m_pendingIds.contains(id))
            m_pendingIds << id;
}

void WebSocketClient::modifyChannelInfo(const TNVR_ChannelInfo &info)
{
    if (isValid())
        sendRename(info);
    else
        m_pendingRenames << info;
}

void WebSocketClient::sendRename(const TNVR_ChannelInfo &info)
{
    const QJsonObject data{{QStringLiteral("deviceId"), info.devId},
                           {QStringLiteral("name"), info.devChName},
                           {QStringLiteral("deviceSn"), info.deviceSn},
                           {QStringLiteral("cloudId"), info.cloudId}};
    const QString id = sendMsg2Sever(Msg, QJsonObject{{QStringLiteral("biz"),
                                                       QStringLiteral("req_modify_device_channel_info")},
                                                      {QStringLiteral("data"), data}});
    if (id.isEmpty())
        emit signalModifyNVRChannelNameResult(info, false, tr("websocket invalid,modify failed"));
    else
        m_renamesInFlight.insert(id, info);
}

void WebSocketClient::slotWebSocketConnected()
{
    char token[1024] = {};
    if (DVK_GetAccessToken(token) < 0 || !token[0]) {
        logPrintf(1, "WebSocketClient: connected without a cloud access token; no login");
        return;
    }
    sendMsg2Sever(Msg, QJsonObject{{QStringLiteral("biz"), QStringLiteral("vantora_app_login")},
                                   {QStringLiteral("data"),
                                    QJsonObject{{QStringLiteral("token"), QString::fromUtf8(token)},
                                                {QStringLiteral("reconn"), m_reconnect}}}});
    m_loggedIn = true;
    const QJsonObject report{{QStringLiteral("deviceName"), HEADER_TEXT(m_header, szOsName)},
                             {QStringLiteral("appVersion"), HEADER_TEXT(m_header, szAppVersion)},
                             {QStringLiteral("appVersionCode"), 23},
                             {QStringLiteral("osVersion"), HEADER_TEXT(m_header, szPlatform)},
                             {QStringLiteral("language"), HEADER_TEXT(m_header, szLanguage)},
                             {QStringLiteral("applicationType"), HEADER_TEXT(m_header, szAppName)}};
    sendMsg2Sever(Msg, QJsonObject{{QStringLiteral("biz"), QStringLiteral("report_client_session")},
                                   {QStringLiteral("data"), report}});
    m_heartbeat->start(m_heartbeatMs);
}

void WebSocketClient::slotWebSocketHeartBeatTimeout()
{
    sendMsg2Sever(Ping, QJsonObject());   // body "{}"; nothing goes out when not connected
    m_heartbeat->start(m_heartbeatMs);
}

void WebSocketClient::slotWebSocketTextMessageReceived(const QString &msg)
{
    handleFrame(msg.toUtf8());
}

void WebSocketClient::slotWebSocketBinaryMessageReceived(const QByteArray &msg)
{
    handleFrame(msg);
}

void WebSocketClient::handleFrame(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    logPrintf(3, "%s WebSocketClient::slotWebSocketTextMessageReceived:%s%s", qPrintable(now()),
              QString::fromUtf8(bytes.left(kTraceFrameBytes)).toUtf8().constData(),
              bytes.size() > kTraceFrameBytes ? "..." : "");

    MessageData m;
    QJsonObject o;
    // a frame that does not parse (invalid UTF-8 included) holds nothing to act on
    if (m.ParseFromArray(bytes.constData(), bytes.size())) {
        const std::string &b = m.msgbody();
        const QByteArray body(b.data(), int(qstrnlen(b.data(), uint(b.size()))));
        o = QJsonDocument::fromJson(body).object();
    }
    const QString biz = o.value(QLatin1String("biz")).toString();
    const QJsonObject data = o.value(QLatin1String("data")).toObject();
    // the push notices change the account's devices: only from a server that proved
    // itself (verified TLS) and accepted this client's login
    const bool trusted = m_loggedIn;

    if (biz == QLatin1String("pc_flow_commodity_purchase_notice")) {
        if (!data.isEmpty() && trusted) {
            const QString sn = data.value(QLatin1String("deviceSn")).toString();
            const QString id = data.value(QLatin1String("deviceId")).toString();
            if (!sn.isEmpty() || !id.isEmpty())
                emit ModuleSignalCtrl::instance()->signalDevice4GPurchased(sn, id);
        }
    } else if (biz == QLatin1String("res_get_device_channel_info")) {
        if (!data.isEmpty()) {
            QList<TNVR_ChannelInfo> list;
            for (const QJsonValue &v : data.value(QLatin1String("deviceChannels")).toArray()) {
                const QJsonObject c = v.toObject();
                TNVR_ChannelInfo info;
                info.devId = c.value(QLatin1String("devId")).toString();
                info.devChName = c.value(QLatin1String("devChName")).toString();
                list << info;
            }
            if (!list.isEmpty())
                emit signalGetNVRChannelNameResult(list);
        }
    } else if (biz == QLatin1String("res_modify_device_channel_info")) {
        const QString id = QString::fromStdString(m.msgid());
        auto it = m_renamesInFlight.find(id);
        if (it != m_renamesInFlight.end()) {
            int code = -1;
            QString text;
            if (!data.isEmpty()) {
                const QJsonValue c = data.value(QLatin1String("code"));
                code = c.isDouble() ? c.toInt() : 0;
                text = data.value(QLatin1String("msg")).toString();
            }
            if (text.isEmpty())
                text = tr("unknown error(%1),modify failed").arg(code);
            const TNVR_ChannelInfo info = it.value();
            m_renamesInFlight.erase(it);
            emit signalModifyNVRChannelNameResult(info, code == 200, text);
        }
    } else if (biz == QLatin1String("device_remove")) {
        if (!data.isEmpty() && trusted)
            emit ModuleSignalCtrl::instance()->signalDeviceRemoved(data.value(QLatin1String("deviceId")).toString(),
                                                                  data.value(QLatin1String("type")).toString());
    }
    if ((biz == QLatin1String("device_remove") || biz == QLatin1String("pc_flow_commodity_purchase_notice"))
        && !trusted)
        logPrintf(1, "WebSocketClient: \"%s\" from a channel that has not signed in ignored", qPrintable(biz));
    flushPending();
}

void WebSocketClient::flushPending()
{
    if (!m_pendingIds.isEmpty() && isValid()) {
        const QStringList ids = m_pendingIds;
        m_pendingIds.clear();
        requestChannelInfo(ids);
    }
    if (!m_pendingRenames.isEmpty()) {
        const QList<TNVR_ChannelInfo> renames = m_pendingRenames;
        m_pendingRenames.clear();
        for (const TNVR_ChannelInfo &r : renames)
            sendRename(r);
    }
}

void WebSocketClient::slotWebSocketDisconnected()
{
    logPrintf(3, "%s WebSocketClient::slotWebSocketDisconnected (%d %s)", qPrintable(now()),
              int(m_socket->closeCode()), m_socket->closeReason().toUtf8().constData());
    close();
    m_reconnect = 1;
}

void WebSocketClient::slotWebSocketError(QAbstractSocket::SocketError error)
{
    // recovery follows from the disconnection and the owner's next check
    logPrintf(2, "WebSocketClient: socket error %d: %s", int(error), m_socket->errorString().toUtf8().constData());
}

void WebSocketClient::slotSslErrors(const QList<QSslError> &errors)
{
    // never ignored: the handshake fails and the socket closes
    for (const QSslError &e : errors)
        logPrintf(1, "WebSocketClient: TLS error, channel closed: %s", e.errorString().toUtf8().constData());
}
