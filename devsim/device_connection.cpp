#include "device_connection.h"

#include "devkora.h"
#include "link_auth.h"
#include "link_encoder.h"
#include "virtual_device.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTcpSocket>

using namespace devkora::link;

DeviceConnection::DeviceConnection(QTcpSocket *socket, VirtualDevice *device)
    : QObject(device), m_socket(socket), m_device(device)
{
    m_socket->setParent(this);
    connect(m_socket, &QTcpSocket::readyRead, this, &DeviceConnection::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, [this] {
        m_device->connectionEnded(this);
        deleteLater();
    });
    m_loginTimer.setSingleShot(true);
    connect(&m_loginTimer, &QTimer::timeout, this, [this] { protocolError("login time-out"); });
    m_loginTimer.start(10000);
    m_nonce = LinkAuth::nonce();
    LinkChallenge ch;
    ch.nonce = m_nonce;
    ch.deviceKind = m_device->config().recorder ? 1 : 0;
    ch.model = m_device->config().model;
    sendFrame(LinkType::Challenge, 0, LinkEncoder::encode(ch));
}

DeviceConnection::~DeviceConnection() = default;

void DeviceConnection::sendFrame(LinkType type, uint32_t seq, const QByteArray &payload)
{
    if (m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->write(LinkEncoder::frame(type, seq, payload));
}

void DeviceConnection::bye(int reason)
{
    LinkBye b{reason, reason == 1 ? "reboot" : "closing"};
    sendFrame(LinkType::Bye, 0, LinkEncoder::encode(b));
    m_closing = true;
    m_socket->disconnectFromHost();
}

void DeviceConnection::abort()
{
    m_closing = true;
    m_socket->abort();
}

void DeviceConnection::protocolError(const QByteArray &why)
{
    if (m_closing)
        return;
    LinkError e{DVK_ERR_XML, why};
    sendFrame(LinkType::Error, 0, LinkEncoder::encode(e));
    m_closing = true;
    m_socket->disconnectFromHost();
}

void DeviceConnection::onReadyRead()
{
    const QByteArray bytes = m_socket->readAll();
    if (m_closing)
        return;
    m_decoder.feed(bytes.constData(), bytes.size());
    LinkFrame frame;
    for (;;) {
        const auto r = m_decoder.next(frame);
        if (r == LinkDecoder::Result::NeedMore)
            return;
        if (r == LinkDecoder::Result::Error) {
            protocolError(m_decoder.error());
            return;
        }
        handle(frame);
        if (m_closing)
            return;
    }
}

void DeviceConnection::handle(const LinkFrame &frame)
{
    if (!m_loggedIn) {
        if (frame.type == LinkType::Login)
            handleLogin(frame);
        else
            protocolError("login expected");
        return;
    }
    switch (frame.type) {
    case LinkType::Command:
        handleCommand(frame);
        break;
    case LinkType::Ping:
        sendFrame(LinkType::Pong, frame.sequence, {});
        break;
    case LinkType::Pong:
    case LinkType::TalkFrame:
        break;
    case LinkType::Bye:
        m_closing = true;
        m_socket->disconnectFromHost();
        break;
    case LinkType::Error:
        m_closing = true;
        m_socket->abort();
        break;
    default:
        protocolError("unexpected frame type");
        break;
    }
}

void DeviceConnection::handleLogin(const LinkFrame &frame)
{
    LinkLogin login;
    if (!LinkDecoder::decode(frame.payload, login)) {
        protocolError("malformed login");
        return;
    }
    m_loginTimer.stop();
    const DeviceConfig &cfg = m_device->config();
    LinkLoginResult result;
    result.deviceKind = cfg.recorder ? 1 : 0;
    result.model = cfg.model;
    if (login.user != cfg.user || !LinkAuth::verify(cfg.password, m_nonce, login.user, login.proof)) {
        result.status = DVK_ERR_USER_PASSWORD;
        sendFrame(LinkType::LoginResult, frame.sequence, LinkEncoder::encode(result));
        m_closing = true;
        m_socket->disconnectFromHost();
        return;
    }
    m_nonce.clear();   // one login per nonce
    result.channelCount = uint32_t(cfg.channels);
    result.serial = cfg.serial;
    result.channelStates = QByteArray(cfg.channels, '1');
    m_loggedIn = true;
    sendFrame(LinkType::LoginResult, frame.sequence, LinkEncoder::encode(result));
    m_device->loggedIn(this);
    if (cfg.recorder) {
        sendFrame(LinkType::Event, 0, LinkEncoder::encode(LinkEvent{DVK_EVENT_CHANNEL_COUNT, true,
                                                                    QByteArray::number(cfg.channels)}));
        sendFrame(LinkType::Event, 0, LinkEncoder::encode(LinkEvent{DVK_EVENT_NVR_CHANNELS, true,
                                                                    result.channelStates}));
    }
}

void DeviceConnection::handleCommand(const LinkFrame &frame)
{
    LinkCommand cmd;
    if (!LinkDecoder::decode(frame.payload, cmd)) {
        protocolError("malformed command");
        return;
    }
    m_device->countCommand();
    LinkAnswer answer;
    answer.code = cmd.code;
    switch (m_device->takeFault()) {
    case VirtualDevice::Fault::None:
        break;
    case VirtualDevice::Fault::Silent:
        return;
    case VirtualDevice::Fault::DropOnCommand:
        abort();
        return;
    case VirtualDevice::Fault::Garbage:
        m_socket->write(QByteArray(64, char(0xAB)));
        m_socket->flush();
        return;
    case VirtualDevice::Fault::Oversize: {
        QByteArray head = LinkEncoder::frame(LinkType::Answer, frame.sequence, {});
        head[12] = char(0xFF); head[13] = char(0xFF); head[14] = char(0xFF); head[15] = char(0x7F);
        m_socket->write(head);
        m_socket->flush();
        return;
    }
    case VirtualDevice::Fault::Truncated: {
        answer.hasBody = true;
        answer.body = QByteArray(200, 'x');
        const QByteArray full = LinkEncoder::frame(LinkType::Answer, frame.sequence, LinkEncoder::encode(answer));
        m_socket->write(full.left(full.size() / 2));
        m_socket->flush();
        m_closing = true;
        m_socket->disconnectFromHost();
        return;
    }
    }

    bool reboot = false;
    switch (cmd.kind) {
    case CommandKind::Ptz: {
        int channel = cmd.channel;
        static const QRegularExpression re("^\\s*<channelid>(-?\\d+)</channelid>");
        const auto m = re.match(QString::fromLatin1(cmd.body));
        if (m.hasMatch())
            channel = m.captured(1).toInt();
        QByteArray text;
        answer.status = m_device->applyPtz(channel, cmd.body, &text);
        if (!text.isEmpty()) {
            answer.hasBody = true;
            answer.body = text;
        }
        break;
    }
    case CommandKind::Reboot:
        reboot = true;
        break;
    case CommandKind::Restore:
        m_device->restore();
        break;
    case CommandKind::TimeGet:
        answer.hasBody = true;
        answer.body = QByteArray::number(QDateTime::currentMSecsSinceEpoch() + m_device->clockOffsetMs());
        break;
    case CommandKind::TimeSet: {
        bool ok = false;
        const qint64 ms = cmd.body.toLongLong(&ok);
        answer.status = ok ? 0 : -1;
        if (ok)
            m_device->setClock(ms);
        break;
    }
    case CommandKind::StreamOpen:
    case CommandKind::StreamClose:
    case CommandKind::KeyFrame:
        answer.status = -2;   // media comes with a later version of this simulator
        break;
    default: {
        static const QMap<CommandKind, ConfigStore::Call> calls = {
            {CommandKind::Get, ConfigStore::Call::Get}, {CommandKind::Set, ConfigStore::Call::Set},
            {CommandKind::Cmd, ConfigStore::Call::Cmd}, {CommandKind::Data, ConfigStore::Call::Data},
            {CommandKind::CmdEx, ConfigStore::Call::CmdEx}};
        const ConfigStore::Answer a =
            m_device->store().handle(calls.value(cmd.kind), cmd.code, cmd.channel, cmd.body, cmd.hasBody);
        answer.status = a.status;
        answer.hasBody = a.hasBody;
        answer.body = a.body;
        if (a.syncTime) {
            static const QRegularExpression re("Time\\s*=\\s*\"(\\d{8} \\d{2}:\\d{2}:\\d{2})\"");
            const auto m = re.match(QString::fromLatin1(cmd.body));
            const QDateTime t = m.hasMatch() ? QDateTime::fromString(m.captured(1), "yyyyMMdd hh:mm:ss")
                                             : QDateTime();
            answer.status = t.isValid() ? 0 : -1;
            if (t.isValid())
                m_device->setClock(t.toMSecsSinceEpoch());
        }
        if (a.restore)
            m_device->restore();
        reboot = a.reboot;
        break;
    }
    }
    sendFrame(LinkType::Answer, frame.sequence, LinkEncoder::encode(answer));
    if (reboot)
        m_device->reboot();
}
