#include "cloud_device.h"

#include "cloud_control.h"
#include "link_decoder.h"
#include "link_frame.h"
#include "link_messages.h"
#include "media_source.h"
#include "record_plan.h"
#include "zelrtc.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <thread>
#include <cstring>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace devkora::link;

namespace {

int g_signalFd[2] = {-1, -1};
void onSignal(int)
{
    const char c = 1;
    (void)!write(g_signalFd[1], &c, 1);
}

class CloudDevice : public QObject {
public:
    explicit CloudDevice(const CloudDeviceOptions &o) : m_o(o), m_awake(!o.lowPower) {}
    ~CloudDevice() override { stopAll(); }

    bool start();
    void stopAll();

    // engine thread: everything is copied and handed to the main thread
    static void onIot(ZELIOT_Handle, int event, int code, const uint8_t *data, uint32_t length, void *user);
    static ZELRTC_Handle onIncoming(const char *peerId, const char *, int, void *user);
    static void onSignal(ZELRTC_Handle, uint8_t type, const char *json, unsigned length, const char *peerId,
                         const char *peerRouting, void *user);
    static void onEvent(ZELRTC_Handle handle, int event, int code, const uint8_t *, unsigned, void *user);
    static void onData(ZELRTC_Handle, const char *streamId, int kind, const uint8_t *data, unsigned length,
                       void *user);

private:
    struct Watch {
        QByteArray peer;
        QByteArray streamId;
        QByteArray header;   // the latest stream header (live: for a second request)
        std::unique_ptr<MediaSource> source;
    };

    void onAppMessage(const QByteArray &userId, const QByteArray &gateway, const QByteArray &payload);
    void onPeerMessage(const QByteArray &peer, const QByteArray &gateway, const QByteArray &payload);
    void answer(const QByteArray &userId, const QByteArray &gateway, CloudControl::Message m, int status);
    int startWatch(const QByteArray &userId, const QByteArray &gateway, int channel, int stream,
                   const CloudControl::Message &a);
    int startPlayback(const QByteArray &userId, const QByteArray &gateway, const CloudControl::Message &req,
                      CloudControl::Message a, bool download);
    bool openChannel(ZELRTC_Handle h, const QByteArray &id, int channel, int stream);
    // reliable: playback and downloads wait while the send ring is full, live drops
    MediaSource::Sink sender(ZELRTC_Handle h, const QByteArray &id, std::function<void(const QByteArray &)> onHeader,
                             bool reliable, std::shared_ptr<std::atomic<qint64>> lastVideoMs = nullptr);
    void stopWatch(const QByteArray &peer, const QByteArray &streamId);
    void peerGone(ZELRTC_Handle handle);
    ZELRTC_Handle connectionOf(const QByteArray &peer);
    void log(const char *fmt, const QByteArray &a = QByteArray());

    CloudDeviceOptions m_o;
    ZELIOT_Handle m_iot = nullptr;
    bool m_awake;
    std::mutex m_peersMutex;   // guards m_peers (written on the engine thread)
    std::map<QByteArray, ZELRTC_Handle> m_peers;
    std::mutex m_sendMutex;    // one producer at a time on a connection's send ring
    std::map<QByteArray, Watch> m_watches;   // by peer + '/' + stream id
    std::mutex m_talkMutex;    // guards the talk counters (written on the engine thread)
    bool m_talking = false;
    quint64 m_talkFrames = 0;
    bool m_talkInOrder = true;
    uint32_t m_lastTalkSeq = 0;
};

void CloudDevice::onData(ZELRTC_Handle, const char *streamId, int kind, const uint8_t *data, unsigned length,
                         void *user)
{
    auto *self = static_cast<CloudDevice *>(user);
    // the direct path carries reliable data without its tag: untagged data is talk too
    if (kind != 0 || (streamId && *streamId && std::strcmp(streamId, CloudControl::kTalkStream) != 0) ||
        length < 8)
        return;
    uint32_t seq = 0;
    std::memcpy(&seq, data, 4);
    std::lock_guard<std::mutex> lock(self->m_talkMutex);
    if (!self->m_talking)
        return;
    if (self->m_talkFrames && seq != self->m_lastTalkSeq + 1)
        self->m_talkInOrder = false;
    self->m_lastTalkSeq = seq;
    ++self->m_talkFrames;
}

void CloudDevice::log(const char *fmt, const QByteArray &a)
{
    std::fprintf(stderr, "devsim cloud device %s: ", m_o.device.cloudId.constData());
    std::fprintf(stderr, fmt, a.constData());
    std::fprintf(stderr, "\n");
}

bool CloudDevice::start()
{
    const QByteArray serial = m_o.device.cloudId;
    ZELRTC_SetProperties(0, serial.constData());
    ZELRTC_SetProperties(1, "warn");
    if (!m_o.p2p)
        ZELRTC_SetProperties(5, "2");
    if (m_o.caFile.isEmpty())
        ZELRTC_SetProperties(61, "*");
    else
        ZELRTC_SetProperties(60, m_o.caFile.toLocal8Bit().constData());
    if (ZELRTC_Startup(nullptr, nullptr, nullptr, 0, 0) != 0 ||
        ZELRTC_Init(&CloudDevice::onIncoming, &CloudDevice::onSignal, nullptr, nullptr, this) != 0) {
        log("the transport did not start");
        return false;
    }
    const QByteArray access = m_o.accessHost.toLatin1() + ':' + QByteArray::number(m_o.accessPort);
    ZELIOT_SetProperties(0, access.constData());
    ZELIOT_SetProperties(3, serial.constData());
    ZELIOT_SetProperties(4, m_o.token.constData());
    ZELIOT_SetProperties(8, "devsim-1.0");
    m_iot = ZELIOT_Connect(1, 2, m_o.device.recorder ? 2 : 1, &CloudDevice::onIot, this);
    return m_iot != nullptr;
}

void CloudDevice::stopAll()
{
    for (auto &w : m_watches)
        w.second.source->stop();
    m_watches.clear();
    if (m_iot)
        ZELIOT_Close(m_iot);
    m_iot = nullptr;
    ZELRTC_Cleanup();
}

void CloudDevice::onIot(ZELIOT_Handle, int event, int code, const uint8_t *data, uint32_t length, void *user)
{
    auto *self = static_cast<CloudDevice *>(user);
    if (event == 9 && data) {
        const auto *m = reinterpret_cast<const ZELIOT_AppMessage *>(data);
        const QByteArray userId(m->userId ? m->userId : ""), gw(m->appGateway ? m->appGateway : "");
        const QByteArray payload(reinterpret_cast<const char *>(m->payload), m->payload ? int(m->length) : 0);
        QMetaObject::invokeMethod(self, [self, userId, gw, payload] { self->onAppMessage(userId, gw, payload); },
                                  Qt::QueuedConnection);
    } else if (event == 16 && data) {
        const auto *m = reinterpret_cast<const ZELIOT_PeerMessage *>(data);
        const QByteArray peer(m->peerId ? m->peerId : ""), gw(m->gateway ? m->gateway : "");
        const QByteArray payload(reinterpret_cast<const char *>(m->payload), m->payload ? int(m->length) : 0);
        QMetaObject::invokeMethod(self, [self, peer, gw, payload] { self->onPeerMessage(peer, gw, payload); },
                                  Qt::QueuedConnection);
    } else if (event == 4) {
        std::printf("cloud device %s online\n", self->m_o.device.cloudId.constData());
        std::fflush(stdout);
    } else if (event == 5) {
        self->log("access login refused (%s)", QByteArray::number(code, 16));
    }
    (void)length;
}

ZELRTC_Handle CloudDevice::onIncoming(const char *peerId, const char *, int, void *user)
{
    auto *self = static_cast<CloudDevice *>(user);
    ZELRTC_Handle h = ZELRTC_AnswerPeer(&CloudDevice::onEvent, &CloudDevice::onData, self, nullptr, 0, nullptr);
    if (h) {
        std::lock_guard<std::mutex> lock(self->m_peersMutex);
        self->m_peers[QByteArray(peerId ? peerId : "")] = h;
    }
    return h;
}

void CloudDevice::onSignal(ZELRTC_Handle, uint8_t, const char *json, unsigned length, const char *peerId,
                           const char *peerRouting, void *user)
{
    auto *self = static_cast<CloudDevice *>(user);
    if (self->m_iot && peerId)
        ZELIOT_PeerSend(self->m_iot, peerId, peerRouting ? peerRouting : "", json, int(length), nullptr, 0);
}

void CloudDevice::onEvent(ZELRTC_Handle handle, int event, int, const uint8_t *, unsigned, void *user)
{
    auto *self = static_cast<CloudDevice *>(user);
    if (event == 3 || event == 15)
        QMetaObject::invokeMethod(self, [self, handle] { self->peerGone(handle); }, Qt::QueuedConnection);
}

void CloudDevice::peerGone(ZELRTC_Handle handle)
{
    QByteArray peer;
    {
        std::lock_guard<std::mutex> lock(m_peersMutex);
        for (auto it = m_peers.begin(); it != m_peers.end(); ++it)
            if (it->second == handle) {
                peer = it->first;
                m_peers.erase(it);
                break;
            }
    }
    if (peer.isEmpty())
        return;
    for (auto it = m_watches.begin(); it != m_watches.end();) {
        if (it->second.peer == peer) {
            it->second.source->stop();
            it = m_watches.erase(it);
        } else {
            ++it;
        }
    }
}

ZELRTC_Handle CloudDevice::connectionOf(const QByteArray &peer)
{
    std::lock_guard<std::mutex> lock(m_peersMutex);
    auto it = m_peers.find(peer);
    return it == m_peers.end() ? nullptr : it->second;
}

void CloudDevice::onPeerMessage(const QByteArray &peer, const QByteArray &gateway, const QByteArray &payload)
{
    const QJsonObject o = QJsonDocument::fromJson(payload).object();
    const QString type = o.value("type").toString();
    const QByteArray gw = gateway.isEmpty() ? QByteArray("gw") : gateway;
    if (type == "offer")
        ZELRTC_ParseOffer(nullptr, payload.constData(), payload.size(), gw.constData(), 0);
    else if (type == "answer")
        ZELRTC_ParseAnswer(nullptr, payload.constData(), payload.size());
    else if (type == "candidate")
        ZELRTC_ParseCandidates(nullptr, payload.constData(), payload.size());
    else if (type == "TURN")
        ZELRTC_ParseTURN(nullptr, payload.constData(), payload.size(), 0);
    (void)peer;
}

void CloudDevice::answer(const QByteArray &userId, const QByteArray &gateway, CloudControl::Message m, int status)
{
    m.answer = true;
    m.values["Status"] = QString::number(status);
    const QByteArray text = CloudControl::encode(m);
    ZELIOT_DeviceSend(m_iot, userId.constData(), gateway.constData(), 0, text.constData(), text.size(), nullptr);
}

void CloudDevice::onAppMessage(const QByteArray &userId, const QByteArray &gateway, const QByteArray &payload)
{
    CloudControl::Message req;
    if (!CloudControl::decode(payload, &req) || req.answer) {
        log("an unreadable control request was dropped");
        return;
    }
    CloudControl::Message a;
    a.values["Op"] = req.value("Op");
    a.values["Seq"] = req.value("Seq");
    a.values["Key"] = req.value("Key");
    const QString op = req.value("Op");
    if (op == "wake") {
        m_awake = true;
        answer(userId, gateway, a, 0);
        return;
    }
    if (op == "sleep") {
        m_awake = !m_o.lowPower;
        answer(userId, gateway, a, 0);
        return;
    }
    if (op == "keyframe") {
        auto it = m_watches.find(userId + '/' + req.value("StreamId").toLatin1());
        if (it != m_watches.end())
            it->second.source->requestKeyFrame();
        return;   // no answer: the stream itself shows it
    }
    if (!m_awake) {
        answer(userId, gateway, a, -304);   // asleep: media only after a wake
        return;
    }
    if (op == "talk-open" || op == "talk-close") {
        std::lock_guard<std::mutex> lock(m_talkMutex);
        if (op == "talk-open") {
            m_talking = true;
            m_talkFrames = 0;
            m_talkInOrder = true;
            a.values["AudioType"] = "G711";
            a.values["SampleRate"] = "8000";
            a.values["Bits"] = "16";
            a.values["Channels"] = "1";
        } else {
            m_talking = false;
            // the tests read what arrived from the output
            std::printf("cloud device %s talk frames %llu in order %d\n", m_o.device.cloudId.constData(),
                        (unsigned long long)m_talkFrames, m_talkInOrder ? 1 : 0);
            std::fflush(stdout);
        }
        answer(userId, gateway, a, 0);
        return;
    }
    if (op == "search-day" || op == "search-month") {
        RecordPlan plan;
        plan.setDays(m_o.device.recordDays);
        const QDate today = QDateTime::fromMSecsSinceEpoch(QDateTime::currentMSecsSinceEpoch() +
                                                           m_o.device.clockOffsetMs).date();
        const QString when = req.value("When");
        a.values["When"] = when;
        a.values["Sec"] = req.value("Sec");
        if (op == "search-month") {
            const QDate m = QDate::fromString(when, "yyyyMM");
            if (!m.isValid()) {
                answer(userId, gateway, a, -1);
                return;
            }
            a.values["Mask"] = QString::fromLatin1(plan.monthMask(m.year(), m.month(), today));
        } else {
            const QDate d = QDate::fromString(when, "yyyyMMdd");
            if (!d.isValid()) {
                answer(userId, gateway, a, -1);
                return;
            }
            if (req.value("Sec") == "1")
                a.values["Slices"] = QString::fromLatin1(plan.slices(d, today));
            else
                a.values["Map"] = QString::fromLatin1(plan.minuteMap(d, today));
        }
        answer(userId, gateway, a, 0);
        return;
    }
    if (op == "watch") {
        const int channel = req.number("Channel"), stream = req.number("Stream");
        const bool badChannel = m_o.device.recorder ? channel < 0 || channel >= m_o.device.channels : channel != 0;
        if (badChannel || stream < 0 || stream > 1) {
            answer(userId, gateway, a, -103);
            return;
        }
        const DeviceConfig::Video &v = stream == 1 ? m_o.device.sub : m_o.device.main;
        a.values["StreamId"] = QString::fromLatin1(CloudControl::liveStreamId(channel, stream));
        a.values["Stream"] = QString::number(stream);
        a.values["Width"] = QString::number(v.width);
        a.values["Height"] = QString::number(v.height);
        a.values["Fps"] = QString::number(v.fps);
        a.values["AudioRate"] = "8000";
        a.values["AudioBits"] = "16";
        a.values["AudioChannels"] = "1";
        const int rc = startWatch(userId, gateway, channel, stream, a);
        if (rc != 0)
            answer(userId, gateway, a, rc);   // on success the answer follows the stream header
    } else if (op == "playback" || op == "download") {
        const int rc = startPlayback(userId, gateway, req, a, op == "download");
        if (rc != 0)
            answer(userId, gateway, a, rc);   // on success the answer follows the stream header
    } else if (op == "playback-control") {
        auto it = m_watches.find(userId + '/' + CloudControl::playbackStreamId(req.number("Channel")));
        if (it == m_watches.end()) {
            answer(userId, gateway, a, -1);
            return;
        }
        MediaSource &src = *it->second.source;
        const int code = req.number("Code"), value = req.number("Value");
        switch (code) {
        case 1: src.setPaused(false); break;
        case 2: src.setPaused(true); break;
        case 4: src.setSpeed(value >= 2 ? double(value) : 1.0); break;
        case 5: src.setSpeed(value >= 2 ? 1.0 / value : 1.0); break;
        case 6: {
            const QDateTime t = QDateTime::fromString(req.value("When"), "yyyyMMddHHmmss");
            if (!t.isValid()) {
                answer(userId, gateway, a, -1);
                return;
            }
            src.seek(t.toMSecsSinceEpoch());
            break;
        }
        case 7: src.step(); break;
        default: answer(userId, gateway, a, -1); return;
        }
        answer(userId, gateway, a, 0);
    } else if (op == "playback-stop") {
        stopWatch(userId, CloudControl::playbackStreamId(req.number("Channel")));
        answer(userId, gateway, a, 0);
    } else if (op == "download-stop") {
        stopWatch(userId, CloudControl::downloadStreamId(req.number("Channel")));
        answer(userId, gateway, a, 0);
    } else if (op == "unwatch") {
        stopWatch(userId, CloudControl::liveStreamId(req.number("Channel"), req.number("Stream")));
        answer(userId, gateway, a, 0);
    } else {
        answer(userId, gateway, a, -2);   // not served by this device
    }
}

int CloudDevice::startWatch(const QByteArray &userId, const QByteArray &gateway, int channel, int stream,
                            const CloudControl::Message &a)
{
    ZELRTC_Handle h = connectionOf(userId);
    if (!h)
        return -102;   // no peer connection from that app
    const QByteArray id = CloudControl::liveStreamId(channel, stream);
    const QByteArray key = userId + '/' + id;
    auto running = m_watches.find(key);
    if (running != m_watches.end() && !running->second.header.isEmpty()) {
        CloudControl::Message m = a;
        m.values["Header"] = QString::fromLatin1(running->second.header.toBase64());
        answer(userId, gateway, m, 0);
        running->second.source->requestKeyFrame();
        return 0;
    }
    if (running != m_watches.end())
        return 0;   // its answer follows the header
    if (!openChannel(h, id, channel, stream))
        return -102;

    MediaSource::Options o;
    const DeviceConfig::Video &v = stream == 1 ? m_o.device.sub : m_o.device.main;
    o.video.width = v.width;
    o.video.height = v.height;
    o.video.fps = v.fps;
    o.video.bitRate = v.bitRate;
    o.video.keyFrameSeconds = v.keyFrameSeconds;
    o.video.name = m_o.device.recorder ? QString("%1 CH%2").arg(m_o.device.name).arg(channel + 1) : m_o.device.name;
    o.mode = MediaSource::Mode::Live;
    o.audio = m_o.device.audio;
    o.lens = 0;
    const qint64 offset = m_o.device.clockOffsetMs;
    o.clock = [offset] { return QDateTime::currentMSecsSinceEpoch() + offset; };
    // the answer carries the stream header (the parameter sets the caller's decoder opens with)
    auto onHeader = [this, userId, gateway, a, key](const QByteArray &header) {
        QMetaObject::invokeMethod(this, [this, userId, gateway, a, key, header] {
            auto it = m_watches.find(key);
            if (it == m_watches.end())
                return;
            const bool first = it->second.header.isEmpty();
            it->second.header = header;
            if (!first)
                return;
            CloudControl::Message m = a;
            m.values["Header"] = QString::fromLatin1(header.toBase64());
            answer(userId, gateway, m, 0);
        }, Qt::QueuedConnection);
    };
    auto source = std::make_unique<MediaSource>(o, sender(h, id, onHeader, false), nullptr);
    QString error;
    if (!source->start(&error)) {
        log("the encoder did not start: %s", error.toUtf8());
        ZELRTC_CloseMediaChannel(h, id.constData());
        return -300;
    }
    Watch w;
    w.peer = userId;
    w.streamId = id;
    w.source = std::move(source);
    m_watches[key] = std::move(w);
    return 0;
}

bool CloudDevice::openChannel(ZELRTC_Handle h, const QByteArray &id, int channel, int stream)
{
    ZELRTC_MediaMetadata md{};
    std::snprintf(md.streamId, sizeof(md.streamId), "%s", id.constData());
    md.direction = ZELRTC_RTP_SEND;
    md.ssrc = 1000 + uint32_t(qHash(id) % 100000);
    md.streamChannel = int8_t(channel);
    md.streamType = uint8_t(stream);
    md.videoEnable = 1;
    md.videoCodec = 1;
    md.videoPt = 96;
    // the sender paces at this rate (with some headroom): the stream's own rate, in kbit/s
    const DeviceConfig::Video &v = stream == 1 ? m_o.device.sub : m_o.device.main;
    md.videoBitrate = uint32_t(qMax(2000, v.bitRate / 1000));
    md.audioEnable = 1;
    md.audioCodec = 2;   // G.711 u-law
    md.audioPt = 0;
    md.audioFreq = 8000;
    md.audioChannels = 1;
    md.audioBitrate = 64;
    return ZELRTC_OpenMediaChannel(h, &md, 1, nullptr, nullptr) == 0;
}

// Frames go out behind the 16-byte block; playback and downloads wait while the send ring
// is full (nothing is thinned), live frames that find it full are dropped.
MediaSource::Sink CloudDevice::sender(ZELRTC_Handle h, const QByteArray &id,
                                      std::function<void(const QByteArray &)> onHeader, bool reliable,
                                      std::shared_ptr<std::atomic<qint64>> lastVideoMs)
{
    return [this, h, id, onHeader, reliable, lastVideoMs](const QByteArray &frame, bool, bool isHeader) {
        if (frame.size() < kHeaderSize)
            return;
        const QByteArray payload = QByteArray::fromRawData(frame.constData() + kHeaderSize, frame.size() - kHeaderSize);
        if (isHeader) {
            LinkMediaHeader mh;
            if (onHeader && LinkDecoder::decode(payload, mh))
                onHeader(mh.header);
            return;
        }
        LinkMediaFrame f;
        const char *data = nullptr;
        int size = 0;
        if (!LinkDecoder::decodeFrameView(payload, f, &data, &size))
            return;
        QByteArray unit(int(sizeof(CloudControl::FramePrefix)) + size, Qt::Uninitialized);
        CloudControl::FramePrefix p{};
        p.dataType = f.dataType;
        p.keyFrame = f.keyFrame;
        p.lens = f.lens;
        p.timeMs = f.timeMs;
        std::memcpy(unit.data(), &p, sizeof(p));
        std::memcpy(unit.data() + sizeof(p), data, size_t(size));
        const int kind = f.dataType == 1 ? 4 : f.keyFrame ? 1 : 2;
        for (int tries = 0; tries < 500; ++tries) {
            int rc;
            {
                std::lock_guard<std::mutex> lock(m_sendMutex);
                rc = ZELRTC_SendMediaPacket(h, id.constData(), reinterpret_cast<const uint8_t *>(unit.constData()),
                                            unit.size(), uint16_t(sizeof(p)), 0, kind, uint32_t(qint64(f.timeMs)), 0);
            }
            // 0 sent; a channel still being opened refuses for a moment; a full ring holds
            // back playback but drops live frames
            if (rc == 0 && lastVideoMs && f.dataType == 0)
                lastVideoMs->store(qint64(f.timeMs));
            if (rc == 0 || (rc == 16 && !reliable) || (!reliable && tries >= 50))
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
}

int CloudDevice::startPlayback(const QByteArray &userId, const QByteArray &gateway, const CloudControl::Message &req,
                               CloudControl::Message a, bool download)
{
    ZELRTC_Handle h = connectionOf(userId);
    if (!h)
        return -102;
    const int channel = req.number("Channel");
    if (m_o.device.recorder ? channel < 0 || channel >= m_o.device.channels : channel != 0)
        return -103;
    const QDateTime at = QDateTime::fromString(req.value("When"), "yyyyMMddHHmmss");
    const QDateTime until = QDateTime::fromString(req.value("End"), "yyyyMMddHHmmss");
    if (!at.isValid() || (download && (!until.isValid() || until <= at)))
        return -1;
    RecordPlan plan;
    plan.setDays(m_o.device.recordDays);
    const qint64 offset = m_o.device.clockOffsetMs;
    const QDate today = QDateTime::fromMSecsSinceEpoch(QDateTime::currentMSecsSinceEpoch() + offset).date();
    const QDateTime first = plan.nextRecorded(at, today);
    if (!first.isValid() || (download && first >= until))
        return -15;   // nothing recorded at or after that time (in the span)
    const QByteArray id = download ? CloudControl::downloadStreamId(channel) : CloudControl::playbackStreamId(channel);
    stopWatch(userId, id);   // a new playback replaces the running one
    if (!openChannel(h, id, channel, 0))
        return -102;
    MediaSource::Options o;
    o.video.width = m_o.device.main.width;
    o.video.height = m_o.device.main.height;
    o.video.fps = m_o.device.main.fps;
    o.video.bitRate = m_o.device.main.bitRate;
    o.video.keyFrameSeconds = m_o.device.main.keyFrameSeconds;
    o.video.name = m_o.device.recorder ? QString("%1 CH%2").arg(m_o.device.name).arg(channel + 1) : m_o.device.name;
    o.mode = download ? MediaSource::Mode::Download : MediaSource::Mode::Playback;
    o.startMs = at.toMSecsSinceEpoch();
    o.endMs = download ? until.toMSecsSinceEpoch() : 0;
    o.downloadSpeed = m_o.device.downloadSpeed;
    o.audio = m_o.device.audio;
    o.plan = plan;
    o.clock = [offset] { return QDateTime::currentMSecsSinceEpoch() + offset; };
    // the answer carries the first stream header; the end comes as an answer of its own
    auto answered = std::make_shared<std::atomic<bool>>(false);
    auto onHeader = [this, userId, gateway, a, answered](const QByteArray &header) {
        if (answered->exchange(true))
            return;
        QMetaObject::invokeMethod(this, [this, userId, gateway, a, header] {
            CloudControl::Message m = a;
            m.values["Header"] = QString::fromLatin1(header.toBase64());
            answer(userId, gateway, m, 0);
        }, Qt::QueuedConnection);
    };
    // the end names the last video frame sent, so that the receiver knows when it has all
    auto lastVideoMs = std::make_shared<std::atomic<qint64>>(-1);
    auto onEnd = [this, userId, gateway, a, download, lastVideoMs](int status) {
        QMetaObject::invokeMethod(this, [this, userId, gateway, a, status, download, lastVideoMs] {
            CloudControl::Message m = a;
            m.values["Op"] = download ? "download-end" : "playback-end";
            m.values["Last"] = QString::number(lastVideoMs->load());
            answer(userId, gateway, m, status);
        }, Qt::QueuedConnection);
    };
    auto source = std::make_unique<MediaSource>(o, sender(h, id, onHeader, true, lastVideoMs), onEnd);
    QString error;
    if (!source->start(&error)) {
        ZELRTC_CloseMediaChannel(h, id.constData());
        return -300;
    }
    Watch w;
    w.peer = userId;
    w.streamId = id;
    w.source = std::move(source);
    m_watches[userId + '/' + id] = std::move(w);
    return 0;
}

void CloudDevice::stopWatch(const QByteArray &peer, const QByteArray &streamId)
{
    auto it = m_watches.find(peer + '/' + streamId);
    if (it == m_watches.end())
        return;
    it->second.source->stop();
    m_watches.erase(it);
    if (ZELRTC_Handle h = connectionOf(peer))
        ZELRTC_CloseMediaChannel(h, streamId.constData());
}

} // namespace

int runCloudDevice(const CloudDeviceOptions &options)
{
    // the device ends with the devsim that started it, however that one ends
    const pid_t parent = getppid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent)
        return 0;
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalFd);
    CloudDevice device(options);
    if (!device.start())
        return 1;
    QSocketNotifier notifier(g_signalFd[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, qApp, &QCoreApplication::quit);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    const int rc = QCoreApplication::exec();
    device.stopAll();
    return rc;
}
