#include "device_connection.h"

#include "config_package.h"

#include "firmware_check.h"

#include <QDomDocument>

#include "devkora.h"
#include "link_auth.h"
#include "link_encoder.h"
#include "media_source.h"
#include "nvr_time_users.h"
#include "virtual_device.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>

using namespace devkora::link;

DeviceConnection::DeviceConnection(QTcpSocket *socket, VirtualDevice *device)
    : QObject(device), m_socket(socket), m_device(device)
{
    m_socket->setParent(this);
    // read at most this much ahead: a fast sender waits in TCP's window, so a large
    // upload never piles up in the simulator's memory
    m_socket->setReadBufferSize(256 * 1024);
    connect(m_socket, &QTcpSocket::readyRead, this, &DeviceConnection::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, [this] {
        m_cipher.clear();
        m_device->connectionEnded(this);
        deleteLater();
    });
    m_loginTimer.setSingleShot(true);
    connect(&m_loginTimer, &QTimer::timeout, this, [this] { protocolError("login time-out"); });
    m_loginTimer.start(10000);
    if (m_device->config().linkSilentMs > 0) {
        m_silenceTimer.setSingleShot(true);
        connect(&m_silenceTimer, &QTimer::timeout, this, [this] {
            std::fprintf(stderr, "devsim: %s: a link sent nothing for %d ms; ended\n",
                         qPrintable(m_device->config().name), m_device->config().linkSilentMs);
            abort();
        });
        m_silenceTimer.start(m_device->config().linkSilentMs);
    }
    m_nonce = LinkAuth::nonce();
    LinkChallenge ch;
    ch.nonce = m_nonce;
    ch.deviceKind = m_device->config().recorder ? 1 : 0;
    ch.model = m_device->config().model;
    sendFrame(LinkType::Challenge, 0, LinkEncoder::encode(ch));
}

DeviceConnection::~DeviceConnection()
{
    m_sources.clear();   // joins their threads
    m_device->unsubscribeAll(this);
}

void DeviceConnection::sendMedia(const QByteArray &frame, uint32_t streamId)
{
    if (m_closing || !m_loggedIn || m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    constexpr int kIdEnd = kHeaderSize + 4;
    if (frame.size() < kIdEnd)
        return;
    // the source encoded the frame whole; only its type and sequence are taken over
    const auto type = static_cast<LinkType>(uint8_t(frame[5]));
    uint32_t seq = 0;
    for (int i = 0; i < 4; ++i)
        seq |= uint32_t(uint8_t(frame[8 + i])) << (8 * i);
    char id[4];
    for (int i = 0; i < 4; ++i)
        id[i] = char((streamId >> (8 * i)) & 0xFF);
    m_socket->write(m_cipher.seal(type, seq, id, 4, frame.constData() + kIdEnd, frame.size() - kIdEnd));
}

qint64 DeviceConnection::pendingBytes() const
{
    return m_socket->bytesToWrite();
}

void DeviceConnection::sendFrame(LinkType type, uint32_t seq, const QByteArray &payload)
{
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    m_socket->write(m_cipher.active() ? m_cipher.seal(type, seq, payload) : LinkEncoder::frame(type, seq, payload));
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
    LinkFrame frame;
    for (;;) {
        if (m_closing) {
            if (m_socket->isOpen())
                m_socket->readAll();   // drained and dropped
            return;
        }
        // straight from the socket's buffer into the frame in progress
        int room = 0;
        char *to = m_decoder.space(&room);
        const qint64 n = to ? m_socket->read(to, room) : 0;
        if (n > 0) {
            m_decoder.received(int(n));
            if (m_silenceTimer.isActive())
                m_silenceTimer.start();
        }
        const auto r = m_decoder.next(frame);
        if (r == LinkDecoder::Result::NeedMore) {
            if (n <= 0)
                return;
            continue;
        }
        if (r == LinkDecoder::Result::Error) {
            if (const uint8_t v = m_decoder.refusedVersion()) {
                // an older client is told in its own version why, then dropped
                qWarning("devsim: %s: a client speaking link version %d was refused; this device speaks only version %d",
                         qPrintable(m_device->config().name), int(v), int(kVersion));
                m_socket->write(LinkEncoder::versionRefusal(v, "link version " + QByteArray::number(kVersion) + " required"));
                m_closing = true;
                m_socket->disconnectFromHost();
                return;
            }
            protocolError(m_decoder.error());
            return;
        }
        if (m_loggedIn) {
            const LinkCipher::Open opened = m_cipher.open(frame);
            if (opened != LinkCipher::Open::Ok) {
                qWarning("devsim: %s: a client frame %s; closing the connection",
                         qPrintable(m_device->config().name), LinkCipher::describe(opened));
                abort();
                return;
            }
        }
        handle(frame);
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
        break;
    case LinkType::TalkFrame: {
        LinkTalkFrame t;
        if (!LinkDecoder::decode(frame.payload, t)) {
            protocolError("malformed talk frame");
            return;
        }
        if (m_talking)
            m_device->countTalk(t.data.size());
        break;
    }
    case LinkType::UploadData:
        handleUploadData(frame);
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
    // a recorder also takes the accounts of its user list, with their own passwords
    QByteArray password = cfg.password;
    const bool known = login.user == cfg.user ||
                       (cfg.recorder && nvrAccountPassword(m_device->store().document(2510), login.user, &password) &&
                        !password.isEmpty());
    if (!known || !LinkAuth::verify(password, m_nonce + login.clientNonce, login.user, login.proof)) {
        result.status = DVK_ERR_USER_PASSWORD;
        sendFrame(LinkType::LoginResult, frame.sequence, LinkEncoder::encode(result));
        m_closing = true;
        m_socket->disconnectFromHost();
        return;
    }
    if (!m_cipher.start(LinkCipher::Side::Device, password, m_nonce, login.clientNonce, login.user)) {
        protocolError("no session keys");
        return;
    }
    m_nonce.clear();   // one login per nonce
    result.channelCount = uint32_t(cfg.channels);
    result.serial = cfg.serial;
    result.channelStates = cfg.recorder ? m_device->nvrChannelStates() : QByteArray(cfg.channels, '1');
    m_loggedIn = true;
    m_loginUser = login.user;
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
    case VirtualDevice::Fault::DropMidUpload:   // waits for an upload, not for a command
        break;
    case VirtualDevice::Fault::Silent:
        m_device->noteUnanswered(cmd.kind, cmd.code);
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
    default: {
        if (handleMedia(cmd, answer, &reboot))
            break;
        if (cmd.code == 1021 && cmd.kind == CommandKind::Cmd) {
            answer.hasBody = true;
            answer.body = m_device->plan().answerFiles(
                cmd.body, QDateTime::fromMSecsSinceEpoch(m_device->deviceNowMs()).date());
            break;
        }
        static const QMap<CommandKind, ConfigStore::Call> calls = {
            {CommandKind::Get, ConfigStore::Call::Get}, {CommandKind::Set, ConfigStore::Call::Set},
            {CommandKind::Cmd, ConfigStore::Call::Cmd}, {CommandKind::Data, ConfigStore::Call::Data},
            {CommandKind::CmdEx, ConfigStore::Call::CmdEx}};
        // the accounts another connection holds a login with
        QStringList openLogins;
        if (cmd.code == 2530)
            openLogins = m_device->loginUsers(this);
        const ConfigStore::Answer a = m_device->store().handle(calls.value(cmd.kind), cmd.code, cmd.channel,
                                                               cmd.body, cmd.hasBody, openLogins);
        if (a.silent)
            return;   // an injected fault: this command is never answered
        answer.status = a.status;
        answer.hasBody = a.hasBody;
        answer.body = a.body;
        if (m_device->config().recorder && a.status == 0 && !a.injected) {
            if (cmd.code == 2505 && a.hasBody)   // the clock as it runs now
                answer.body = nvrTimeAnswer(a.body, QDateTime::fromMSecsSinceEpoch(m_device->deviceNowMs()));
            else if (cmd.code == 2510 && a.hasBody)
                answer.body = nvrUsersAnswer(a.body, m_device->loginUsers(this));
            else if (cmd.code == 2525 && nvrTimeOfWrite(cmd.body).isValid())
                m_device->setClock(nvrTimeOfWrite(cmd.body).toMSecsSinceEpoch());
        }
        // an injected refusal stands; otherwise a recorder runs its search and IP changes
        if (a.status == 0 || cmd.code == 3802)
            handleNvrNetwork(cmd, answer);
        if (a.syncTime) {
            static const QRegularExpression re("Time\\s*=\\s*\"(\\d{8} \\d{2}:\\d{2}:\\d{2})\"");
            const auto m = re.match(QString::fromLatin1(cmd.body));
            const QDateTime t = m.hasMatch() ? QDateTime::fromString(m.captured(1), "yyyyMMdd hh:mm:ss")
                                             : QDateTime();
            // a sync that carries only the zone (NTP and cloud time) leaves the clock
            const bool zoneOnly = !m.hasMatch() && !cmd.body.contains("Time=") && cmd.body.contains("TimeZone=");
            answer.status = t.isValid() || zoneOnly ? 0 : -1;
            if (t.isValid())
                m_device->setClock(t.toMSecsSinceEpoch());
        }
        if (a.restore)
            m_device->restore();
        if (cmd.code == 523 && a.status == 0 && cmd.kind == CommandKind::Set)
            m_device->applyEncodeSettings();
        reboot = a.reboot;
        break;
    }
    }
    sendFrame(LinkType::Answer, frame.sequence, LinkEncoder::encode(answer));
    if (reboot)
        m_device->reboot();
}

bool DeviceConnection::handleNvrNetwork(const LinkCommand &cmd, LinkAnswer &answer)
{
    if (!m_device->config().recorder)
        return false;
    switch (cmd.code) {
    case 3801: {
        // the cameras answer one by one while the search runs, each as an answer of its own
        const bool remote = QString::fromLatin1(cmd.body).contains(QRegularExpression("ChannelType\\s*=\\s*\"1\""));
        m_searchAnswers = m_device->nvrSearchAnswers(remote);
        if (!m_searchTimer.isActive()) {
            m_searchTimer.setInterval(150);
            connect(&m_searchTimer, &QTimer::timeout, this, &DeviceConnection::sendNextSearchAnswer,
                    Qt::UniqueConnection);
            m_searchTimer.start();
        }
        answer.status = 0;
        answer.hasBody = false;
        answer.body.clear();
        return true;
    }
    case 3803:
        if (answer.status == 0) {
            answer.hasBody = true;
            answer.body = m_device->nvrChannelList();
        }
        return true;
    case 3804:
        answer.status = m_device->nvrAddChannels(cmd.body);
        return true;
    case 3811:
        answer.status = m_device->nvrDeleteChannels(cmd.body);
        return true;
    case 3802:
        m_searchAnswers.clear();
        m_searchTimer.stop();
        answer.status = 0;
        return true;
    case 3809:
        answer.status = 0;
        answer.hasBody = true;
        answer.body = m_device->applyNvrIpChange(cmd.body);
        return true;
    case 3810: {
        QDomDocument doc;
        answer.status = 0;
        answer.hasBody = true;
        if (!doc.setContent("<MESSAGE_BODY>" + cmd.body + "</MESSAGE_BODY>")) {
            answer.status = -1;
            answer.body.clear();
            return true;
        }
        for (QDomElement e = doc.documentElement().firstChildElement("ChannelInfo"); !e.isNull();
             e = e.nextSiblingElement("ChannelInfo")) {
            QDomDocument one;
            one.appendChild(one.importNode(e, true));
            answer.body += m_device->applyNvrIpChange(one.toByteArray(-1));
        }
        return true;
    }
    default:
        return false;
    }
}

void DeviceConnection::sendNextSearchAnswer()
{
    if (m_searchAnswers.isEmpty()) {
        m_searchTimer.stop();
        return;
    }
    LinkAnswer a;
    a.code = 3801;
    a.hasBody = true;
    a.body = m_searchAnswers.takeFirst();
    sendFrame(LinkType::Answer, 0, LinkEncoder::encode(a));
}

namespace {

QString attribute(const QByteArray &body, const char *name)
{
    const QRegularExpression re(QString("\\b%1\\s*=\\s*\"([^\"]*)\"").arg(name));
    const auto m = re.match(QString::fromLatin1(body));
    return m.hasMatch() ? m.captured(1) : QString();
}

qint64 parseTime(const QString &text)
{
    const QDateTime t = QDateTime::fromString(text, "yyyyMMddHHmmss");
    return t.isValid() ? t.toMSecsSinceEpoch() : -1;
}

constexpr qint64 kMaxUpload = 64 * 1024 * 1024;
constexpr int kConfigPackUpload = 1002;   // the begin code of a configuration package
constexpr int kMaxSources = 4;

} // namespace

int DeviceConnection::openSource(int mode, const LinkCommand &cmd, uint32_t *id)
{
    if (m_sources.size() >= size_t(kMaxSources))
        return DVK_ERR_PLAYBACK_FULL;
    const bool download = mode == int(MediaSource::Mode::Download);
    const qint64 start = parseTime(attribute(cmd.body, download ? "StartTime" : "Time"));
    const qint64 end = download ? parseTime(attribute(cmd.body, "EndTime")) : 0;
    if (start < 0 || (download && end <= start))
        return DVK_ERR_FAILED;
    const int channel = qMax(0, attribute(cmd.body, "ChannelId").toInt());
    const QDate today = QDateTime::fromMSecsSinceEpoch(m_device->deviceNowMs()).date();
    const QDateTime first = m_device->plan().nextRecorded(QDateTime::fromMSecsSinceEpoch(start), today);
    if (!first.isValid() || (download && first.toMSecsSinceEpoch() >= end))
        return DVK_ERR_NO_RECORD;
    MediaSource::Options o;
    o.video = m_device->videoOptions(channel, 0);
    o.mode = MediaSource::Mode(mode);
    o.startMs = start;
    o.endMs = end;
    o.lens = qMax(0, attribute(cmd.body, "Lens").toInt());
    o.plan = m_device->plan();
    o.downloadSpeed = m_device->config().downloadSpeed;
    o.audio = m_device->config().audio;
    if (download) {
        const int refusal = m_device->takeDownloadRefusal();
        if (refusal != 0)
            return refusal;
        o.stallAt = m_device->downloadStall();
    }
    VirtualDevice *device = m_device;
    o.clock = [device] { return device->deviceNowMs(); };
    const uint32_t sid = ++m_nextId;
    o.streamId = sid;
    QPointer<DeviceConnection> self(this);
    // what the socket still holds counts toward an unpaced download's backlog
    auto queued = std::make_shared<std::atomic<qint64>>(0);
    auto buffered = std::make_shared<std::atomic<qint64>>(0);
    auto backlog = std::make_shared<std::atomic<qint64>>(0);
    if (download && o.downloadSpeed == 0) {
        o.backlog = backlog;
        std::weak_ptr<std::atomic<qint64>> b = buffered, q = queued, total = backlog;
        connect(m_socket, &QTcpSocket::bytesWritten, this, [this, b, q, total] {
            auto bb = b.lock(), qq = q.lock(), tt = total.lock();
            if (bb && qq && tt) {
                *bb = m_socket->bytesToWrite();
                *tt = qq->load() + bb->load();
            }
        });
    }
    // Frames wait in an outbox and one posted call sends all that are there, in order: a
    // call per frame would cost the connection's thread more than the sending itself.
    struct Outbox {
        std::mutex mutex;
        std::vector<QByteArray> frames;
        bool posted = false;
    };
    auto outbox = std::make_shared<Outbox>();
    auto source = std::make_unique<MediaSource>(
        o,
        [self, sid, queued, buffered, backlog, outbox](const QByteArray &frame, bool, bool) {
            *queued += frame.size();
            *backlog = queued->load() + buffered->load();
            {
                std::lock_guard<std::mutex> lock(outbox->mutex);
                outbox->frames.push_back(frame);
                if (outbox->posted)
                    return;
                outbox->posted = true;
            }
            QMetaObject::invokeMethod(self ? self.data() : nullptr, [self, sid, queued, buffered, backlog, outbox] {
                std::vector<QByteArray> frames;
                {
                    std::lock_guard<std::mutex> lock(outbox->mutex);
                    frames.swap(outbox->frames);
                    outbox->posted = false;
                }
                for (const QByteArray &frame : frames) {
                    *queued -= frame.size();
                    // a stream closed meanwhile sends nothing more
                    if (self && self->m_sources.count(sid))
                        self->sendMedia(frame, sid);
                }
                if (self)
                    *buffered = self->pendingBytes();
                *backlog = queued->load() + buffered->load();
            }, Qt::QueuedConnection);
        },
        [self, sid](int status) {
            QMetaObject::invokeMethod(self ? self.data() : nullptr, [self, sid, status] {
                if (self && self->m_sources.count(sid)) {
                    self->sendFrame(LinkType::MediaEnd, 0, LinkEncoder::encode(LinkMediaEnd{sid, status}));
                    // the source thread has ended by itself; drop it later, not from its own call
                    QMetaObject::invokeMethod(self.data(), [self, sid] {
                        if (self)
                            self->m_sources.erase(sid);
                    }, Qt::QueuedConnection);
                }
            }, Qt::QueuedConnection);
        });
    QString error;
    if (!source->start(&error)) {
        qWarning("devsim: %s", qPrintable(error));
        return DVK_ERR_FAILED;
    }
    m_sources.emplace(sid, std::move(source));
    *id = sid;
    return 0;
}

bool DeviceConnection::handleMedia(const LinkCommand &cmd, LinkAnswer &answer, bool *reboot)
{
    const QDate today = QDateTime::fromMSecsSinceEpoch(m_device->deviceNowMs()).date();
    switch (cmd.kind) {
    case CommandKind::StreamOpen: {
        int stream = cmd.code & 0xFF, channel = 0;
        if (cmd.code & DVK_NVR_CHANNEL_FLAG) {
            stream = (cmd.code >> 8) & 0xFF;
            channel = cmd.code & 0xFF;
        } else if (m_device->config().recorder && cmd.channel >= 0) {
            channel = cmd.channel;
        }
        if (stream > 1 || (m_device->config().recorder && channel >= m_device->config().channels)) {
            answer.status = DVK_ERR_FAILED;
            return true;
        }
        const uint32_t id = ++m_nextId;
        QString error;
        answer.status = m_device->subscribeLive(this, channel, stream, id, &error);
        if (answer.status == 0) {
            answer.hasBody = true;
            answer.body = QByteArray::number(id);
        } else {
            qWarning("devsim: %s", qPrintable(error));
        }
        return true;
    }
    case CommandKind::StreamClose: {
        const uint32_t id = uint32_t(cmd.code);
        const bool found = m_device->unsubscribeLive(this, id) || m_sources.erase(id) > 0;
        answer.status = found ? 0 : DVK_ERR_FAILED;
        return true;
    }
    case CommandKind::KeyFrame:
        m_device->requestKeyFrame(qMax(0, cmd.channel), cmd.code & 1);
        return true;
    case CommandKind::TalkOpen:
        m_talking = true;
        answer.hasBody = true;
        answer.body = "audiotype=0,samplerate=8000,bits=16,channels=1,";
        return true;
    case CommandKind::TalkClose:
        answer.status = m_talking ? 0 : DVK_ERR_FAILED;
        m_talking = false;
        return true;
    case CommandKind::PlaybackOpen:
    case CommandKind::DownloadOpen: {
        uint32_t id = 0;
        answer.status = openSource(int(cmd.kind == CommandKind::DownloadOpen ? MediaSource::Mode::Download
                                                                            : MediaSource::Mode::Playback),
                                   cmd, &id);
        if (answer.status == 0) {
            answer.hasBody = true;
            answer.body = QByteArray::number(id);
        }
        return true;
    }
    case CommandKind::PlaybackControl: {
        const uint32_t id = attribute(cmd.body, "StreamId").toUInt();
        auto it = m_sources.find(id);
        if (it == m_sources.end()) {
            answer.status = DVK_ERR_FAILED;
            return true;
        }
        MediaSource &src = *it->second;
        m_device->notePlaybackControl(cmd.code, int(cmd.subCode));
        switch (cmd.code) {
        case DVK_PLAY_RESUME: src.setPaused(false); break;
        case DVK_PLAY_PAUSE: src.setPaused(true); break;
        case DVK_PLAY_STOP: m_sources.erase(it); break;
        case DVK_PLAY_SPEED: src.setSpeed(cmd.subCode >= 2 ? cmd.subCode : 1.0); break;
        case DVK_PLAY_SECOND_SPEED: src.setSpeed(cmd.subCode >= 2 ? 1.0 / cmd.subCode : 1.0); break;
        case DVK_PLAY_SEEK: {
            const qint64 t = parseTime(attribute(cmd.body, "Time"));
            if (t < 0 || !m_device->plan().nextRecorded(QDateTime::fromMSecsSinceEpoch(t), today).isValid())
                answer.status = DVK_ERR_NO_RECORD;
            else
                src.seek(t);
            break;
        }
        case DVK_PLAY_SINGLE_FRAME: src.setPaused(true); src.step(); break;
        default: answer.status = DVK_ERR_FAILED; break;
        }
        return true;
    }
    case CommandKind::RecordSearch:
        answer.hasBody = true;
        if (cmd.code == DVK_ANS_RECORD_MONTH)
            answer.body = m_device->plan().answerMonth(cmd.body, today,
                                                       m_device->config().recorder ? int(cmd.channel) + 1 : -1);
        else if (cmd.code == DVK_ANS_RECORD_DAY || cmd.code == DVK_ANS_RECORD_SLICES)
            answer.body = m_device->plan().answerDay(cmd.body, cmd.code == DVK_ANS_RECORD_SLICES, today,
                                                     m_device->config().recorder ? int(cmd.channel) + 1 : -1);
        else
            answer.status = DVK_ERR_FAILED;
        return true;
    case CommandKind::UploadBegin: {
        const qint64 size = attribute(cmd.body, "Size").toLongLong();
        if (const int refusal = m_device->takeUploadRefusal()) {
            answer.status = refusal;
            return true;
        }
        if (size <= 0 || size > kMaxUpload) {
            answer.status = DVK_ERR_FAILED;
            return true;
        }
        Transfer t{cmd.code, size, 0, std::make_unique<UploadSpool>(m_device->uploadPace()), cmd.body};
        QString error;
        if (!t.spool->open(size, &error)) {
            qWarning("devsim: no spool file for an upload: %s", qPrintable(error));
            answer.status = DVK_ERR_FAILED;
            return true;
        }
        const uint32_t id = ++m_nextId;
        m_transfers[id] = std::move(t);
        m_device->setUpload(VirtualDevice::Upload{cmd.code, size, 0, {}, 1, cmd.body});
        answer.hasBody = true;
        answer.body = QByteArray::number(id);
        return true;
    }
    case CommandKind::UploadEnd: {
        auto it = m_transfers.find(uint32_t(cmd.code));
        if (it == m_transfers.end()) {
            answer.status = DVK_ERR_FAILED;
            return true;
        }
        Transfer t = std::move(it->second);
        m_transfers.erase(it);
        QByteArray digest;
        const bool stored = t.spool->finish(&digest);
        VirtualDevice::Upload u{t.code, t.size, t.received, digest, 0, t.params};
        if (t.received != t.size || u.digest != cmd.body.trimmed().toLower() || !stored) {
            u.status = -3;   // broken transfer (or a full disk)
        } else if (t.code == DVK_ANS_FIRMWARE_RESULT) {
            // the device holds the file: its check, and then its verdict, come later
            checkFirmwareLater(t.spool->takeFile(), t.received);
            u.status = 0;
        } else if (t.code == DVK_ANS_CONFIG_UPLOAD_RESULT || t.code == kConfigPackUpload) {
            u.status = applyConfigUpload(t.spool->takeFile(), t.code == kConfigPackUpload) ? 0 : -1;
        }
        m_device->setUpload(u);
        answer.status = u.status;
        return true;
    }
    case CommandKind::ConfigDownload: {
        const QByteArray doc = m_device->store().configFile(m_device->config().serial);
        answer.hasBody = true;
        answer.body = attribute(cmd.body, "Kind") == "tgz" ? devsim::packConfigPackage(doc) : doc;
        return true;
    }
    default:
        return false;
    }
}

namespace {
constexpr int kFlashMs = 800;   // from an accepted firmware's verdict to the reboot
}

bool DeviceConnection::applyConfigUpload(std::unique_ptr<QTemporaryFile> file, bool package)
{
    if (!file || !file->open() || file->size() > 16 * 1024 * 1024)
        return false;
    file->seek(0);
    QByteArray doc = file->readAll();
    if (package && !devsim::unpackConfigPackage(QByteArray(doc), &doc))
        return false;
    const bool applied = m_device->store().applyConfigFile(doc);
    if (!applied)
        qInfo("devsim: %s refused a configuration upload", qPrintable(m_device->config().name));
    else
        m_device->applyEncodeSettings();   // the streams run with the file's encoding too
    return applied;
}

void DeviceConnection::checkFirmwareLater(std::unique_ptr<QTemporaryFile> spool, qint64 size)
{
    // shared by the timer's copies of the function; kept for a later upload once checked
    auto held = std::make_shared<std::unique_ptr<QTemporaryFile>>(std::move(spool));
    QPointer<DeviceConnection> self(this);
    QTimer::singleShot(m_device->config().upgradeCheckMs, this, [self, held, size] {
        if (!self)
            return;   // the connection went away: the old firmware stays
        const QTemporaryFile *file = held->get();
        VirtualDevice *device = self->m_device;
        ConfigStore &store = device->store();
        const bool recorder = device->config().recorder;
        // checked as the device would before it flashes anything
        const devsim::FirmwareVerdict v = devsim::checkFirmwarePackage(
            file->fileName(), size, store.fsIdentify(), recorder, store.model() + ' ' + store.firmwareVersion());
        UploadSpool::keepFile(std::move(*held));
        VirtualDevice::Upload u = device->lastUpload();
        u.status = v.accepted ? 0 : -1;
        device->setUpload(u);
        const int code = !v.accepted && recorder ? DVK_ANS_NVR_FIRMWARE_RESULT : DVK_ANS_FIRMWARE_RESULT;
        self->sendFrame(LinkType::Event, 0,
                        LinkEncoder::encode(LinkEvent{code, true, QByteArray::number(u.status)}));
        if (!v.accepted) {
            qInfo("devsim: %s refused a firmware: %s", qPrintable(device->config().name), qPrintable(v.reason));
            return;
        }
        if (!v.version.isEmpty())
            store.setFirmwareVersion(v.version);
        // the device writes the new firmware before it restarts
        QTimer::singleShot(kFlashMs, device, [device] { device->reboot(); });
    });
}

void DeviceConnection::handleUploadData(const LinkFrame &frame)
{
    LinkUploadData d;
    int at = 0, size = 0;
    if (!LinkDecoder::decodeUploadView(frame.payload, d, &at, &size)) {
        protocolError("malformed upload data");
        return;
    }
    auto it = m_transfers.find(d.transferId);
    if (it == m_transfers.end())
        return;   // a transfer that was refused or has ended
    Transfer &t = it->second;
    if (qint64(d.offset) != t.received || t.received + size > t.size) {
        m_transfers.erase(it);   // out of order or too long: the end will be refused
        return;
    }
    t.spool->add(frame.payload, at, size);   // a write that fails refuses the end
    t.received += size;
    if (t.received * 2 >= t.size && m_device->takeUploadFault()) {
        VirtualDevice::Upload u{t.code, t.size, t.received, {}, 1, t.params};
        m_device->setUpload(u);
        abort();   // the connection breaks off midway
    }
}
