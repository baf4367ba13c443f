#include "virtual_device.h"

#include "device_connection.h"
#include "link_encoder.h"
#include "media_source.h"

#include <QDateTime>

#include <algorithm>
#include <QThread>
#include <QDomDocument>
#include <QTcpSocket>
#include <QTextCodec>
#include <QTimer>

VirtualDevice::VirtualDevice(const DeviceConfig &config, const QString &dataDir, int rebootMs,
                             QObject *parent)
    : QObject(parent), m_config(config), m_store(config, dataDir), m_rebootMs(rebootMs)
{
    m_clockOffsetMs = config.clockOffsetMs;
    m_searchCameras = config.searchCameras;
    if (config.recorder) {
        m_nvrChannels.resize(config.channels);
        if (!config.channelCamerasGiven) {
            for (int i = 0; i < config.channels; ++i)
                m_nvrChannels[i] = {"127.0.0." + QByteArray::number(10 + i + 1), "ZEL", config.user, config.password,
                                    {}, {}, {}, 8091, 0, 0};
        }
        for (const DeviceConfig::ChannelCamera &c : config.channelCameras) {
            NvrChannel &n = m_nvrChannels[c.channel - 1];
            n = {c.address, c.protocol, c.user, c.password, {}, {}, {}, c.port, 0, 0};
            // an RTSP camera is reached on its port, at the two mounts devsim's RTSP cameras serve
            if (c.protocol == "RTSP") {
                n.rtspMainPort = n.rtspSubPort = c.port;
                n.rtspMainPath = "main";
                n.rtspSubPath = "sub";
            }
        }
    }
    m_ptzLimits = config.ptzLimits;
    m_net.serial = config.serial;
    m_net.model = config.model;
    m_net.dhcp = config.dhcp ? 1 : 0;
    m_net.ip = "127.0.0.1";
    m_net.mask = "255.0.0.0";
    m_net.gateway = "127.0.0.1";
    m_net.dns1 = "127.0.0.1";
    m_net.dns2 = "";
    m_net.fullNetcomCap = 255;
    m_net.fullNetcom = 0;
    m_net.cloudId = config.cloudId;
    m_net.fsVersion = "V1.0.0.13 build " + config.model;
    m_net.feature = config.twoLens ? 1 : 0;
    m_net.mac = config.mac;
    // the on-screen title goes out as hex of its GBK bytes, as devices send it
    QTextCodec *gbk = QTextCodec::codecForName("GBK");
    m_net.titleHex = (gbk ? gbk->fromUnicode(config.name) : config.name.toUtf8()).toHex().toUpper();
    m_plan.setDays(config.recordDays);
    m_seedNet = m_net;
    m_videoNow[0] = config.main;
    m_videoNow[1] = config.sub;
    connect(&m_server, &QTcpServer::newConnection, this, &VirtualDevice::onNewConnection);
    m_cruiseTimer = new QTimer(this);
    m_cruiseTimer->setInterval(50);
    connect(m_cruiseTimer, &QTimer::timeout, this, &VirtualDevice::stepCruises);
}

VirtualDevice::~VirtualDevice()
{
    // connections leave the device's streams as they go: while the device is still whole
    qDeleteAll(findChildren<DeviceConnection *>(QString(), Qt::FindDirectChildrenOnly));
    m_streams.clear();   // joins the encoder threads
    m_shared.clear();
}

qint64 VirtualDevice::deviceNowMs() const
{
    return QDateTime::currentMSecsSinceEpoch() + m_clockOffsetMs;
}

PatternEncoder::Options VirtualDevice::videoOptions(int channel, int stream) const
{
    DeviceConfig::Video v;
    {
        QMutexLocker lock(&m_mutex);
        v = m_videoNow[stream == 1 ? 1 : 0];
    }
    PatternEncoder::Options o;
    o.width = v.width;
    o.height = v.height;
    o.fps = v.fps;
    o.bitRate = v.bitRate;
    o.keyFrameSeconds = v.keyFrameSeconds;
    o.threads = m_config.encoderThreads;
    o.name = m_config.recorder && channel >= 0 ? QString("%1 CH%2").arg(m_config.name).arg(channel + 1)
                                               : m_config.name;
    // the device outlives its encoders: its streams and connections go before it
    o.framing = [this, channel](qint64 t) { return framingAt(channel, t); };
    return o;
}

std::unique_ptr<MediaSource> VirtualDevice::makeSource(int channel, int stream, QString *error)
{
    MediaSource::Options o;
    o.video = videoOptions(channel, stream);
    o.mode = MediaSource::Mode::Live;
    o.audio = m_config.audio;
    o.clock = [this] { return deviceNowMs(); };
    const bool shared = channel < 0;
    auto source = std::make_unique<MediaSource>(
        o,
        [this, channel, stream, shared](const QByteArray &frame, bool isKey, bool isHeader) {
            QMetaObject::invokeMethod(this, [this, channel, stream, shared, frame, isKey, isHeader] {
                if (shared)
                    fanOutShared(stream, frame, isKey, isHeader);
                else
                    fanOut(qMakePair(channel, stream), frame, isKey, isHeader);
            }, Qt::QueuedConnection);
        },
        nullptr);
    if (!source->start(error))
        return nullptr;
    ++m_liveEncoders;
    return source;
}

int VirtualDevice::subscribeLive(DeviceConnection *c, int channel, int stream, uint32_t streamId, QString *error)
{
    const QPair<int, int> key(channel, stream);
    auto it = m_streams.find(key);
    const bool running = it != m_streams.end();
    if (!running) {
        Live live;
        if (m_config.sharedEncoder) {
            Shared &shared = m_shared[stream];
            if (!shared.source) {
                shared.source = makeSource(-1, stream, error);
                if (!shared.source) {
                    m_shared.erase(stream);
                    return -1;
                }
            } else {
                shared.source->requestKeyFrame();   // the new channel starts at a key frame
            }
            ++shared.channels;
            live.header = shared.header;
        } else {
            live.source = makeSource(channel, stream, error);
            if (!live.source)
                return -1;
        }
        it = m_streams.emplace(key, std::move(live)).first;
        publishServed();
    }
    it->second.viewers.push_back({c, streamId, true});
    // a new viewer starts at a key frame; a fresh encoder begins with one anyway
    if (running)
        requestKeyFrame(channel, stream);
    ++m_liveViewers;
    return 0;
}

std::map<QPair<int, int>, VirtualDevice::Live>::iterator
VirtualDevice::eraseLive(std::map<QPair<int, int>, Live>::iterator it)
{
    const int stream = it->first.second;
    const bool own = bool(it->second.source);
    it = m_streams.erase(it);   // joins its own encoder's thread
    if (own) {
        --m_liveEncoders;
    } else {
        auto shared = m_shared.find(stream);
        if (shared != m_shared.end() && --shared->second.channels <= 0) {
            m_shared.erase(shared);
            --m_liveEncoders;
        }
    }
    return it;
}

bool VirtualDevice::unsubscribeLive(DeviceConnection *c, uint32_t streamId)
{
    for (auto it = m_streams.begin(); it != m_streams.end(); ++it) {
        auto &viewers = it->second.viewers;
        for (int i = 0; i < viewers.size(); ++i) {
            if (viewers[i].connection == c && viewers[i].streamId == streamId) {
                viewers.remove(i);
                --m_liveViewers;
                if (viewers.isEmpty()) {
                    eraseLive(it);   // the last viewer left: the encoder stops
                    publishServed();
                }
                return true;
            }
        }
    }
    return false;
}

void VirtualDevice::unsubscribeAll(DeviceConnection *c)
{
    for (auto it = m_streams.begin(); it != m_streams.end();) {
        auto &viewers = it->second.viewers;
        for (int i = viewers.size() - 1; i >= 0; --i)
            if (viewers[i].connection == c || !viewers[i].connection) {
                viewers.remove(i);
                --m_liveViewers;
            }
        if (viewers.isEmpty())
            it = eraseLive(it);
        else
            ++it;
    }
    publishServed();
}

void VirtualDevice::publishServed()
{
    QList<QPair<int, int>> keys;
    for (const auto &s : m_streams)
        keys << s.first;
    QMutexLocker lock(&m_mutex);
    m_served = keys;
}

QList<QPair<int, int>> VirtualDevice::servedStreams() const
{
    QMutexLocker lock(&m_mutex);
    return m_served;
}

void VirtualDevice::fanOut(QPair<int, int> key, const QByteArray &frame, bool isKey, bool isHeader)
{
    auto it = m_streams.find(key);
    if (it == m_streams.end())
        return;
    Live &live = it->second;
    if (isHeader) {
        live.header = frame;
        return;
    }
    constexpr int kIdOffset = devkora::link::kHeaderSize;   // stream id opens both payloads
    // each viewer gets the frame sealed for its own connection, under its own stream id
    auto writeFor = [](DeviceConnection *c, const QByteArray &f, uint32_t id) { c->sendMedia(f, id); };
    for (Viewer &v : live.viewers) {
        DeviceConnection *c = v.connection;
        if (!c)
            continue;
        if (c->pendingBytes() > 16 * 1024 * 1024) {
            v.waitingForKey = true;   // a viewer that cannot keep up starts again at a key frame
            continue;
        }
        if (v.waitingForKey) {
            if (!isKey || live.header.isEmpty() || frame.size() < kIdOffset + 5 || frame[kIdOffset + 4] != 0)
                continue;   // starts with the header and a key video frame
            writeFor(c, live.header, v.streamId);
            v.waitingForKey = false;
        }
        writeFor(c, frame, v.streamId);
    }
}

void VirtualDevice::fanOutShared(int stream, const QByteArray &frame, bool isKey, bool isHeader)
{
    auto shared = m_shared.find(stream);
    if (shared == m_shared.end())
        return;
    if (isHeader)
        shared->second.header = frame;
    for (auto &s : m_streams)
        if (s.first.second == stream && !s.second.source)
            fanOut(s.first, frame, isKey, isHeader);
}

void VirtualDevice::requestKeyFrame(int channel, int stream)
{
    auto it = m_streams.find(qMakePair(channel, stream));
    if (it == m_streams.end())
        return;
    if (it->second.source) {
        it->second.source->requestKeyFrame();
        return;
    }
    auto shared = m_shared.find(stream);
    if (shared != m_shared.end())
        shared->second.source->requestKeyFrame();
}

void VirtualDevice::countTalk(int bytes)
{
    ++m_talkFrames;
    m_talkBytes += bytes;
}

void VirtualDevice::setUpload(const Upload &u)
{
    QMutexLocker lock(&m_mutex);
    m_upload = u;
}

VirtualDevice::Upload VirtualDevice::lastUpload() const
{
    QMutexLocker lock(&m_mutex);
    return m_upload;
}

bool VirtualDevice::listen(const QHostAddress &address, QString *error)
{
    m_address = address;
    if (!m_server.listen(address, m_config.port ? m_config.port : m_port)) {
        *error = QString("%1: cannot listen on port %2: %3")
                     .arg(m_config.name).arg(m_config.port).arg(m_server.errorString());
        return false;
    }
    m_port = m_server.serverPort();
    QMutexLocker lock(&m_mutex);
    // search answers carry where the device really listens
    m_net.cmdPort = m_port;
    m_net.ip = address.toString().toLatin1();
    m_seedNet.cmdPort = m_net.cmdPort;
    m_seedNet.ip = m_net.ip;
    return true;
}

void VirtualDevice::onNewConnection()
{
    while (QTcpSocket *s = m_server.nextPendingConnection()) {
        auto *c = new DeviceConnection(s, this);
        m_live << c;
        ++m_connections;
    }
}

void VirtualDevice::connectionEnded(DeviceConnection *c)
{
    unsubscribeAll(c);
    if (m_live.removeOne(c))
        --m_connections;
    if (m_loggedInSet.remove(c))
        --m_loggedIn;
}

void VirtualDevice::loggedIn(DeviceConnection *c)
{
    if (!m_loggedInSet.contains(c)) {
        m_loggedInSet.insert(c);
        ++m_loggedIn;
    }
}

QStringList VirtualDevice::loginUsers(const DeviceConnection *except) const
{
    QStringList out;
    for (const DeviceConnection *c : m_loggedInSet)
        if (c != except && !out.contains(QString::fromUtf8(c->loginUser())))
            out << QString::fromUtf8(c->loginUser());
    return out;
}

VirtualDevice::Fault VirtualDevice::takeFault()
{
    const auto f = Fault(m_fault.load());
    if (f == Fault::DropMidUpload)
        return Fault::None;   // waits for an upload
    if (f != Fault::Silent && f != Fault::None)
        m_fault = int(Fault::None);
    return f;
}

bool VirtualDevice::takeUploadFault()
{
    int expected = int(Fault::DropMidUpload);
    return m_fault.compare_exchange_strong(expected, int(Fault::None));
}

PtzState VirtualDevice::ptz(int channel) const
{
    QMutexLocker lock(&m_mutex);
    return m_ptz.value(channel);
}

int VirtualDevice::applyPtz(int channel, const QByteArray &text, QByteArray *answer)
{
    QMutexLocker lock(&m_mutex);
    m_ptzLog.append({channel, text});
    const int key = m_config.recorder ? channel : -1;
    PtzState &state = m_ptz[key];
    state.setLimits(m_ptzLimits);
    // a route's points due before this text are reached first
    stepCruise(key, deviceNowMs());
    const PtzState::Position before = state.position();
    const int status = state.apply(text, answer);
    if (!(state.position() == before))
        notePtzPosition(key, state.position());
    if (status == 0 && PtzState::commandOf(text) == "AutoOrbit") {
        // the head sets off to the route's first point at once
        m_cruises[key] = Cruise{deviceNowMs(), 0};
        stepCruise(key, deviceNowMs());
    }
    if (state.runningOrbit() == 0)
        m_cruises.remove(key);
    const bool running = !m_cruises.isEmpty();
    QMetaObject::invokeMethod(m_cruiseTimer, [t = m_cruiseTimer, running] {
        if (!running)
            t->stop();
        else if (!t->isActive())
            t->start();
    });
    return status;
}

void VirtualDevice::stepCruises()
{
    QMutexLocker lock(&m_mutex);
    const qint64 now = deviceNowMs();
    for (const int key : m_cruises.keys())
        stepCruise(key, now);
    if (m_cruises.isEmpty())
        m_cruiseTimer->stop();
}

void VirtualDevice::stepCruise(int key, qint64 nowMs)
{
    auto it = m_cruises.find(key);
    if (it == m_cruises.end())
        return;
    PtzState &state = m_ptz[key];
    const QVector<PtzState::OrbitPoint> route = state.runningRoute();
    if (state.runningOrbit() == 0 || route.isEmpty()) {
        m_cruises.erase(it);
        return;
    }
    qint64 cycleMs = 0;
    for (const PtzState::OrbitPoint &p : route)
        cycleMs += qMax(1, p.time) * 1000LL;
    // unwatched for long: whole rounds are passed over (the kept history is bounded anyway)
    if (nowMs - it->nextMs > 2 * cycleMs)
        it->nextMs += (nowMs - it->nextMs) / cycleMs * cycleMs - cycleMs;
    const QMap<QByteArray, PtzState::Position> presets = state.presets();
    while (it->nextMs <= nowMs) {
        const PtzState::OrbitPoint &p = route.at(it->index % route.size());
        // a point whose preset is gone keeps the head where it is for its time
        const auto preset = presets.constFind(QByteArray::number(p.preset));
        if (preset != presets.constEnd() && !(*preset == state.position())) {
            state.setPosition(*preset);
            notePtzPosition(key, *preset, it->nextMs);
        }
        it->nextMs += qMax(1, p.time) * 1000LL;
        it->index = (it->index + 1) % route.size();
    }
}

void VirtualDevice::notePtzPosition(int key, const PtzState::Position &position, qint64 atMs)
{
    auto &moves = m_ptzMoves[key];
    const qint64 now = atMs < 0 ? deviceNowMs() : atMs;
    // a clock set back: what was recorded "later" than now is overwritten by new moves
    while (!moves.isEmpty() && moves.last().first > now)
        moves.removeLast();
    moves.append({now, position});
    // bounded: the oldest moves go (their recordings then show the oldest kept framing)
    if (moves.size() > 4096)
        moves.remove(0, moves.size() - 4096);
}

PatternEncoder::Framing VirtualDevice::framingAt(int channel, qint64 deviceMs) const
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_ptzMoves.constFind(m_config.recorder ? channel : -1);
    PatternEncoder::Framing f;
    if (it == m_ptzMoves.constEnd() || it->isEmpty())
        return f;
    // the last move at or before the time
    const auto &moves = *it;
    const auto after = std::upper_bound(moves.begin(), moves.end(), deviceMs,
                                        [](qint64 t, const QPair<qint64, PtzState::Position> &m) { return t < m.first; });
    if (after == moves.begin())
        return f;
    const PtzState::Position &p = (after - 1)->second;
    f.pan = p.pan;
    f.tilt = p.tilt;
    f.zoom = p.zoom;
    return f;
}

void VirtualDevice::setPtzLimits(const PtzState::Limits &limits)
{
    QMutexLocker lock(&m_mutex);
    m_ptzLimits = limits;
}

QList<VirtualDevice::PtzCall> VirtualDevice::ptzLog() const
{
    QMutexLocker lock(&m_mutex);
    return m_ptzLog;
}

void VirtualDevice::clearPtzLog()
{
    QMutexLocker lock(&m_mutex);
    m_ptzLog.clear();
}

void VirtualDevice::noteUnanswered(devkora::link::CommandKind kind, int code)
{
    QMutexLocker lock(&m_mutex);
    if (m_unanswered.size() < 1000)   // a test reads a few; a device left silent keeps no more
        m_unanswered.append({kind, code});
}

QList<VirtualDevice::Unanswered> VirtualDevice::unansweredCommands() const
{
    QMutexLocker lock(&m_mutex);
    return m_unanswered;
}

void VirtualDevice::notePlaybackControl(int code, int value)
{
    QMutexLocker lock(&m_mutex);
    m_playbackLog.append({code, value});
}

QList<VirtualDevice::PlaybackCall> VirtualDevice::playbackLog() const
{
    QMutexLocker lock(&m_mutex);
    return m_playbackLog;
}

void VirtualDevice::clearPlaybackLog()
{
    QMutexLocker lock(&m_mutex);
    m_playbackLog.clear();
}

void VirtualDevice::setClock(qint64 deviceMs)
{
    m_clockOffsetMs = deviceMs - QDateTime::currentMSecsSinceEpoch();
}

void VirtualDevice::restore()
{
    m_store.restore();
    {
        QMutexLocker lock(&m_mutex);
        m_ptz.clear();
        m_cruises.clear();
        for (auto it = m_ptzMoves.begin(); it != m_ptzMoves.end(); ++it)
            notePtzPosition(it.key(), PtzState::Position());
        // the network settings go back to the seed, but the device stays where it listens
        const QByteArray ip = m_net.ip;
        const int32_t port = m_net.cmdPort;
        m_net = m_seedNet;
        m_net.ip = ip;
        m_net.cmdPort = port;
    }
    applyEncodeSettings();   // back to the seeds' values
}

void VirtualDevice::applyEncodeSettings()
{
    QDomDocument doc;
    if (!doc.setContent(m_store.document(501)))
        return;
    bool changed[2] = {false, false};
    const QDomElement encode = doc.documentElement().firstChildElement("Encode");
    for (QDomElement e = encode.firstChildElement("EncodeConfig"); !e.isNull();
         e = e.nextSiblingElement("EncodeConfig")) {
        const int stream = e.attribute("Stream") == "1" ? 0 : e.attribute("Stream") == "2" ? 1 : -1;
        if (stream < 0)
            continue;
        const QStringList size = e.attribute("Resolution").split('x');
        const int w = size.value(0).toInt(), h = size.value(1).toInt();
        const int fps = e.attribute("FrameRate").toInt();
        const int kbps = e.attribute("BitRate").toInt();
        QMutexLocker lock(&m_mutex);
        DeviceConfig::Video &v = m_videoNow[stream];
        DeviceConfig::Video next = v;
        // only what an encoder can take: even sizes up to 4K, 1..60 fps, 16 kbps..50 Mbps
        if (w >= 16 && h >= 16 && w <= 3840 && h <= 2160 && w % 2 == 0 && h % 2 == 0) {
            next.width = w;
            next.height = h;
        }
        if (fps >= 1 && fps <= 60)
            next.fps = fps;
        if (kbps >= 16 && kbps <= 50000)
            next.bitRate = kbps * 1000;
        if (next.width != v.width || next.height != v.height || next.fps != v.fps || next.bitRate != v.bitRate) {
            v = next;
            changed[stream] = true;
        }
    }
    for (auto &s : m_streams) {
        const int stream = s.first.second == 1 ? 1 : 0;
        if (!changed[stream] || !s.second.source)
            continue;
        QString error;
        s.second.source.reset();   // joins the old encoder's thread
        --m_liveEncoders;
        s.second.header.clear();
        s.second.source = makeSource(s.first.first, s.first.second, &error);
        for (Viewer &v : s.second.viewers)
            v.waitingForKey = true;
    }
}

void VirtualDevice::reboot()
{
    const auto live = m_live;
    for (DeviceConnection *c : live)
        c->bye(1);
    m_server.close();
    // back on the same port once "booted"
    QTimer::singleShot(m_rebootMs, this, [this] {
        QString error;
        if (!m_server.listen(m_address, m_port))
            qWarning("devsim: %s did not come back after reboot: %s", qPrintable(m_config.name),
                     qPrintable(m_server.errorString()));
    });
}

void VirtualDevice::dropConnections()
{
    QMetaObject::invokeMethod(this, [this] {
        const auto live = m_live;
        for (DeviceConnection *c : live)
            c->abort();
    }, Qt::BlockingQueuedConnection);
}

void VirtualDevice::sendEvent(int event, const QByteArray &data)
{
    QMetaObject::invokeMethod(this, [this, event, data] {
        for (DeviceConnection *c : qAsConst(m_live))
            if (c->loggedIn())
                c->sendFrame(devkora::link::LinkType::Event, 0,
                             devkora::link::LinkEncoder::encode(devkora::link::LinkEvent{event, true, data}));
    }, Qt::QueuedConnection);
}

devkora::link::LinkSearchAnswer VirtualDevice::searchAnswer(uint32_t passId) const
{
    QMutexLocker lock(&m_mutex);
    auto a = m_net;
    a.passId = passId;
    return a;
}

int VirtualDevice::applyNetParam(const devkora::link::LinkNetParam &p)
{
    QHostAddress moveTo;
    {
        QMutexLocker lock(&m_mutex);
        if (!p.dhcp && p.ip.isEmpty())
            return -1;
        // no test may ever send elsewhere: a device only moves inside loopback
        if (!p.ip.isEmpty() && !QHostAddress(QString::fromLatin1(p.ip)).isInSubnet(QHostAddress("127.0.0.0"), 8))
            return -1;
        if (!p.ip.isEmpty() && p.ip != m_net.ip)
            moveTo = QHostAddress(QString::fromLatin1(p.ip));
    }
    if (!moveTo.isNull() && !moveListener(moveTo))
        return -1;
    QMutexLocker lock(&m_mutex);
    m_net.dhcp = p.dhcp;
    if (!p.ip.isEmpty())
        m_net.ip = p.ip;
    m_net.mask = p.mask;
    m_net.gateway = p.gateway;
    m_net.dns1 = p.dns1;
    m_net.dns2 = p.dns2;
    if (p.fullNetcom >= 0)
        m_net.fullNetcom = p.fullNetcom;
    return 0;
}

bool VirtualDevice::moveListener(const QHostAddress &address)
{
    bool ok = false;
    QMetaObject::invokeMethod(this, [this, address, &ok] {
        // the connections of the old address close; the device listens on the new one
        QTcpServer probe;
        if (!probe.listen(address, m_port))
            return;
        probe.close();
        const auto live = m_live;
        for (DeviceConnection *c : live)
            c->abort();
        m_server.close();
        ok = m_server.listen(address, m_port);
        if (ok)
            m_address = address;
        else
            m_server.listen(m_address, m_port);
    }, QThread::currentThread() == thread() ? Qt::DirectConnection : Qt::BlockingQueuedConnection);
    return ok;
}
