#include "push_server.h"

#include "MessageProto.pb.h"
#include "cloud_token.h"
#include "user_centre.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSslConfiguration>
#include <QUrlQuery>
#include <QUuid>
#include <QWebSocket>
#include <QWebSocketServer>

#include <cstdio>
#include <string>

namespace {
qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }
} // namespace

PushServer::PushServer() = default;

PushServer::~PushServer()
{
    stop();
}

bool PushServer::start(const CloudTls &tls, const QHostAddress &bind, quint16 port, UserCentre *centre,
                       QString *error)
{
    stop();
    m_centre = centre;
    m_server = new QWebSocketServer(QStringLiteral("devsim push"), QWebSocketServer::SecureMode, this);
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setLocalCertificate(tls.certificate);
    ssl.setPrivateKey(tls.key);
    ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server->setSslConfiguration(ssl);
    if (!m_server->listen(bind, port)) {
        if (error)
            *error = QStringLiteral("push server: ") + m_server->errorString();
        delete m_server;
        m_server = nullptr;
        return false;
    }
    m_startedMs = nowMs();
    connect(m_server, &QWebSocketServer::newConnection, this, &PushServer::onNewConnection);
    return true;
}

void PushServer::setHeartbeat(int pingMs, int silentMs)
{
    delete m_ping;
    m_ping = nullptr;
    if (pingMs <= 0) {
        m_silent.start(0, nullptr);
        return;
    }
    m_ping = new QTimer(this);
    connect(m_ping, &QTimer::timeout, this, [this] {
        for (QWebSocket *ws : m_conns.keys())
            ws->ping();
    });
    m_ping->start(pingMs);
    m_silent.start(silentMs > 0 ? silentMs : SilentLinks::limitFor(pingMs), [this](void *link) {
        auto *ws = static_cast<QWebSocket *>(link);
        if (!m_conns.remove(ws))
            return;
        std::fprintf(stderr, "devsim push: a connection sent nothing past its heartbeat time; ended\n");
        ws->disconnect(this);
        ws->abort();
        ws->deleteLater();
    });
    for (QWebSocket *ws : m_conns.keys())
        m_silent.heard(ws);
}

void PushServer::stop()
{
    m_silent.stop();
    const QList<QWebSocket *> sockets = m_conns.keys();
    m_conns.clear();
    for (QWebSocket *ws : sockets) {
        ws->disconnect(this);
        ws->abort();
        ws->deleteLater();
    }
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
}

quint16 PushServer::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

QList<PushServer::Received> PushServer::received(const QString &biz) const
{
    QList<Received> out;
    for (const Received &r : m_received)
        if (r.biz == biz)
            out << r;
    return out;
}

QByteArray PushServer::encode(const QByteArray &msgId, int msgType, const QByteArray &body)
{
    MessageData m;
    m.set_msgid(msgId.constData(), size_t(msgId.size()));
    m.set_msgtype(MessageData::Type(msgType));
    m.set_msgbody(body.constData(), size_t(body.size()));
    const std::string s = m.SerializeAsString();
    return QByteArray(s.data(), int(s.size()));
}

void PushServer::refuse(QWebSocket *ws, const char *why)
{
    ++m_refused;
    m_conns.remove(ws);
    m_silent.forget(ws);
    ws->close(QWebSocketProtocol::CloseCodePolicyViolated, QString::fromLatin1(why));
    ws->deleteLater();
}

void PushServer::onNewConnection()
{
    while (QWebSocket *ws = m_server->nextPendingConnection()) {
        ws->setParent(this);
        ws->setMaxAllowedIncomingMessageSize(1 << 20);
        const QByteArray query = ws->requestUrl().query(QUrl::FullyEncoded).toUtf8();
        m_queries << query;
        const QByteArray token =
            QUrlQuery(ws->requestUrl()).queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded).toUtf8();
        QByteArray userId;
        if (!m_centre || !CloudToken::check(m_centre->pushSecret(), token, QDateTime::currentSecsSinceEpoch(),
                                            &userId)) {
            refuse(ws, "unknown token");
            continue;
        }
        ++m_accepted;
        Conn c;
        c.number = ++m_counter;
        c.userId = userId;
        m_conns.insert(ws, c);
        m_silent.heard(ws);
        connect(ws, &QWebSocket::binaryMessageReceived, this, [this, ws](const QByteArray &f) { onFrame(ws, f); });
        connect(ws, &QWebSocket::textMessageReceived, this,
                [this, ws](const QString &f) { onFrame(ws, f.toUtf8()); });
        connect(ws, &QWebSocket::pong, this, [this, ws] { m_silent.heard(ws); });
        connect(ws, &QWebSocket::disconnected, this, [this, ws] {
            m_silent.forget(ws);
            if (m_conns.remove(ws))
                ws->deleteLater();
        });
    }
}

void PushServer::onFrame(QWebSocket *ws, const QByteArray &frame)
{
    auto it = m_conns.find(ws);
    if (it == m_conns.end())
        return;
    m_silent.heard(ws);
    MessageData m;
    Received r;
    r.connection = it->number;
    r.frame = frame;
    r.atMs = nowMs() - m_startedMs;
    if (m.ParseFromArray(frame.constData(), frame.size())) {
        r.msgId = QByteArray::fromStdString(m.msgid());
        r.msgType = int(m.msgtype());
        r.body = QJsonDocument::fromJson(QByteArray::fromStdString(m.msgbody())).object();
        r.biz = r.body.value("biz").toString();
    }
    m_received << r;
    const QJsonObject data = r.body.value("data").toObject();

    if (r.biz == "vantora_app_login") {
        QByteArray user;
        if (!m_centre || !m_centre->isLiveAccessToken(data.value("token").toString().toUtf8(), &user)
            || user != it->userId) {
            refuse(ws, "login refused");
            return;
        }
        it->signedIn = true;
        return;
    }
    if (!it->signedIn)
        return;
    if (r.biz == "req_get_device_channel_info") {
        QJsonArray channels;
        for (const QJsonValue &v : data.value("deviceIds").toArray()) {
            const QString cloudId = v.toString();
            const int n = m_centre->recorderChannels(it->userId, cloudId);
            const QString name = m_centre->deviceName(cloudId);
            for (int ch = 1; ch <= n; ++ch) {
                const QString id = cloudId + QStringLiteral("-%1").arg(ch);
                channels << QJsonObject{{"devId", id},
                                        {"devChName", m_names.value(id, name + QStringLiteral(" CH%1").arg(ch))}};
            }
        }
        const QJsonObject body{{"biz", "res_get_device_channel_info"},
                               {"data", QJsonObject{{"deviceChannels", channels}}}};
        ws->sendBinaryMessage(encode(QUuid::createUuid().toByteArray(QUuid::WithoutBraces), 1,
                                     QJsonDocument(body).toJson(QJsonDocument::Compact)));
    } else if (r.biz == "req_modify_device_channel_info") {
        const QJsonObject answer =
            m_renameAnswer.isEmpty() ? QJsonObject{{"code", 200}, {"msg", "success"}} : m_renameAnswer;
        if (answer.value("code").toInt() == 200)
            m_names.insert(data.value("deviceId").toString(), data.value("name").toString());
        const QJsonObject body{{"biz", "res_modify_device_channel_info"}, {"data", answer}};
        ws->sendBinaryMessage(encode(r.msgId, 1, QJsonDocument(body).toJson(QJsonDocument::Compact)));
    }
}

int PushServer::sendMessage(int msgType, const QByteArray &msgId, const QJsonObject &body, bool signedInOnly)
{
    const QByteArray frame = encode(msgId.isEmpty() ? QUuid::createUuid().toByteArray(QUuid::WithoutBraces) : msgId,
                                    msgType, QJsonDocument(body).toJson(QJsonDocument::Compact));
    int n = 0;
    for (auto it = m_conns.begin(); it != m_conns.end(); ++it)
        if (!signedInOnly || it->signedIn) {
            it.key()->sendBinaryMessage(frame);
            ++n;
        }
    return n;
}

int PushServer::sendPurchaseNotice(const QString &deviceSn, const QString &deviceId)
{
    return sendMessage(1, QByteArray(),
                       QJsonObject{{"biz", "pc_flow_commodity_purchase_notice"},
                                   {"data", QJsonObject{{"deviceSn", deviceSn}, {"deviceId", deviceId}}}});
}

int PushServer::sendDeviceRemove(const QString &deviceId, const QString &type)
{
    return sendMessage(1, QByteArray(),
                       QJsonObject{{"biz", "device_remove"},
                                   {"data", QJsonObject{{"deviceId", deviceId}, {"type", type}}}});
}

int PushServer::sendRaw(const QByteArray &frame)
{
    for (QWebSocket *ws : m_conns.keys())
        ws->sendBinaryMessage(frame);
    return m_conns.size();
}

void PushServer::dropConnections()
{
    for (QWebSocket *ws : m_conns.keys())
        ws->abort();
}
