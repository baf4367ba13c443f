#include "cloud_media.h"

#include "cloud_control.h"
#include "devkora_core.h"
#include "devkora_settings.h"
#include "event_queue.h"
#include "mp4_writer.h"
#include "record_storage.h"
#include "zelrtc.h"
#include "devkora.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

DevkoraCore &core()
{
    return DevkoraCore::instance();
}

// "id-CH-n": the parent id and channel n - 1; a plain id is channel 0
void parseKey(const QByteArray &key, QByteArray *id, int *channel)
{
    const int at = key.indexOf("-CH-");
    *id = at < 0 ? key : key.left(at);
    *channel = 0;
    if (at >= 0) {
        bool ok = false;
        const int n = key.mid(at + 4).toInt(&ok);
        *channel = ok && n > 0 ? n - 1 : -1;
    }
}

void engineLog(int level, const char *line, int length, void *)
{
    QByteArray l(line, length > 0 ? length : 0);
    while (l.endsWith('\n'))
        l.chop(1);
    DevkoraCore::log(level <= 1 ? 1 : 3, "zelrtc: %s", l.constData());
}

} // namespace

// One frame delivery thread per watch: a slow callback delays only its own stream.
struct CloudMedia::Watch {
    QByteArray key, mapKey, serial, streamId;
    bool playback = false;
    bool download = false;
    std::condition_variable liveCv;     // with flight
    int channel = 0, stream = 0, seq = 0;
    std::atomic<bool> live{false};      // the 8196 header has returned
    std::atomic<bool> stopped{false};
    EventQueue delivery{"dvk-cloud-stream"};
    std::mutex flight;                  // guards inFlight, header, the end of a download
    std::condition_variable idle;
    int inFlight = 0;
    StreamHeader header{};              // from the device's answer, before live
    bool hasHeader = false;

    // download (delivery thread; closed by the stopping caller once nothing runs)
    std::unique_ptr<Mp4Writer> file;
    std::string path;
    int64_t startMs = 0, endMs = 0, lastFrameMs = 0;
    int lastPercent = -1;
    bool done = false;
    bool fileMade = false;
    int64_t endLastMs = INT64_MIN;      // the device's last video frame, once it ended
    int endStatus = 0;

    // recording of the watch or playback (DVK_StartRecord)
    std::mutex recordMutex;             // guards the values below
    std::unique_ptr<Mp4Writer> recorder;
    QString recordPath;                 // the open file's name once whole; written as "<name>.part"
    QString recordTarget;
    int recordSeconds = 1800;
    int64_t recordFileStart = 0;
    bool recordOn = false;
    bool recordAudio = false;           // the open file has an audio track
};

struct CloudMedia::Conn {
    QByteArray serial;
    ZELRTC_Handle handle = nullptr;
    bool usable = false;   // requests may go
    bool up = false;       // the connection reported itself open
    bool relayReady = false;
    bool viaP2p = false;
    bool udp = false;
    QList<QByteArray> pending;   // requests waiting for the connection
};

CloudMedia &CloudMedia::instance()
{
    static CloudMedia m;
    return m;
}

void CloudMedia::setToken(const QByteArray &token, const QByteArray &userId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_token = token;
    m_userId = userId;
}

void CloudMedia::setDevices(const QSet<QByteArray> &ids)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_devices = ids;
    ensureStarted(lock);
}

static void iotCallback(ZELIOT_Handle, int event, int code, const uint8_t *data, uint32_t length, void *user)
{
    static_cast<CloudMedia *>(user)->onIot(event, code, data, length);
}
static void connEvent(ZELRTC_Handle h, int event, int code, const uint8_t *, unsigned, void *user)
{
    static_cast<CloudMedia *>(user)->onConnEvent(h, event, code);
}
static void connData(ZELRTC_Handle h, const char *streamId, int kind, const uint8_t *data, unsigned length,
                     void *user)
{
    static_cast<CloudMedia *>(user)->onData(h, streamId, kind, data, length);
}
static void signalCallback(ZELRTC_Handle, uint8_t type, const char *json, unsigned length, const char *peerId,
                           const char *, void *user)
{
    static_cast<CloudMedia *>(user)->onSignal(type, json, length, peerId);
}
static ZELRTC_Handle refuseIncoming(const char *, const char *, int, void *)
{
    return nullptr;   // the app only calls
}

bool CloudMedia::ensureStarted(std::unique_lock<std::mutex> &)
{
    if (m_started)
        return true;
    auto &s = DevkoraSettings::instance();
    const QString host = s.text("cloud/access_host");
    const int port = s.number("cloud/access_port");
    if (host.isEmpty() || port <= 0 || m_token.isEmpty() || m_devices.isEmpty())
        return false;
    if (s.number("cloud/p2p") == 0)
        ZELRTC_SetProperties(5, "2");
    const QByteArray ca = s.text("cloud/ca_file").toLocal8Bit();
    if (!ca.isEmpty())
        ZELRTC_SetProperties(60, ca.constData());
    ZELRTC_SetProperties(1, "warn");
    // a provisional peer id; the access login's session id replaces it
    const QByteArray ownId = "app-" + (m_userId.isEmpty() ? QByteArray("devkora") : m_userId);
    ZELRTC_SetProperties(0, ownId.constData());
    if (ZELRTC_Startup(nullptr, engineLog, nullptr, 0, 0) != 0 ||
        ZELRTC_Init(refuseIncoming, signalCallback, nullptr, nullptr, this) != 0) {
        DevkoraCore::log(1, "cloud media: the transport engine did not start");
        ZELRTC_Cleanup();
        return false;
    }
    const QByteArray access = host.toLatin1() + ':' + QByteArray::number(port);
    ZELIOT_SetProperties(0, access.constData());
    ZELIOT_SetProperties(2, m_userId.isEmpty() ? "devkora" : m_userId.constData());
    ZELIOT_SetProperties(4, m_token.constData());
    ZELIOT_SetProperties(6, "devkora");
    m_loginState = 0;
    m_iot = ZELIOT_Connect(2, 2, 0, iotCallback, this);
    if (!m_iot) {
        ZELRTC_Cleanup();
        return false;
    }
    m_started = true;
    DevkoraCore::log(2, "cloud media: logging in to the access server %s", access.constData());
    return true;
}

void CloudMedia::shutdown()
{
    stopAllWatches();
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_started)
        return;
    std::map<QByteArray, std::shared_ptr<Conn>> conns;
    conns.swap(m_conns);
    m_talks.clear();
    void *iot = m_iot;
    m_iot = nullptr;
    m_started = false;
    m_loginState = 0;
    m_present.clear();
    m_takenOffline.clear();
    lock.unlock();
    for (auto &c : conns)
        if (c.second->handle)
            ZELRTC_DisconnectPeer(c.second->handle);
    if (iot)
        ZELIOT_Close(iot);
    ZELRTC_Cleanup();
    DevkoraCore::log(2, "cloud media: ended");
}

void CloudMedia::onIot(int event, int code, const uint8_t *data, uint32_t length)
{
    if (event == 4 || event == 5 || event == 0) {
        std::vector<QByteArray> gone;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (event == 4)
                m_loginState = 1;
            else if (event == 5 || (event == 0 && code == 0x10017))
                m_loginState = -1;
            else if (m_loginState == 1)
                m_loginState = 2;   // closed: the engine logs in again by itself
            if (event != 4)
                presenceLost(&gone);
            m_loginChanged.notify_all();
        }
        if (event != 4)
            DevkoraCore::log(1, "cloud media: access login failed or closed (%x)", unsigned(code));
        // without the access server no device of the account can be reached
        postPresence(gone, false);
        return;
    }
    if (event == 10 && data) {
        // a device's answer to a control request
        const auto *m = reinterpret_cast<const ZELIOT_DeviceMessage *>(data);
        const QByteArray payload(reinterpret_cast<const char *>(m->payload), m->payload ? int(m->length) : 0);
        CloudControl::Message a;
        if (!CloudControl::decode(payload, &a) || !a.answer)
            return;
        const QByteArray serial(m->deviceSN ? m->deviceSN : "");
        if (a.value("Op").startsWith("talk-")) {
            talkAnswer(serial, a.values);
            return;
        }
        if (a.value("Op").startsWith("search-")) {
            searchAnswer(a.values);
            return;
        }
        const QString op = a.value("Op");
        const bool playback = op == "playback" || op == "playback-end";
        const bool download = op == "download" || op == "download-end";
        if (op != "watch" && !playback && !download)
            return;   // control answers carry nothing more
        std::shared_ptr<Watch> w;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_watches.find((playback ? "pb:" : download ? "dl:" : "") + a.value("Key").toUtf8());
            if (it != m_watches.end() && it->second->seq == a.number("Seq", -1) && it->second->serial == serial)
                w = it->second;
        }
        if (!w)
            return;
        const int status = a.number("Status", -114);
        if (op == "download-end" && status == DVK_ERR_RECORD_END)
            downloadEnded(w, a.value("Last").toLongLong());
        else if (op == "playback-end" || op == "download-end" || status != 0)
            failWatch(w, status);
        else if (download)
            downloadHeader(w, QByteArray::fromBase64(a.value("Header").toLatin1()));
        else if (playback)
            playbackHeader(w, QByteArray::fromBase64(a.value("Header").toLatin1()));
        else
            headerFor(w, a.values);
        return;
    }
    if (event == 11 && data) {
        const QJsonObject o = QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char *>(data), int(length))).object();
        if (o.contains("presence")) {
            presenceNotice(o);
            return;
        }
        // the access server refused a message: its device is not logged in (or not ours)
        const QByteArray target = o.value("target").toString().toUtf8();
        std::vector<std::shared_ptr<Watch>> failed;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (auto &w : m_watches)
                if (w.second->serial == target && !w.second->live)
                    failed.push_back(w.second);
        }
        for (auto &w : failed)
            failWatch(w, DVK_ERR_NOT_FOUND);
        return;
    }
    if (event == 16 && data) {
        // signalling from a device or the server's reply to an offer
        const auto *m = reinterpret_cast<const ZELIOT_PeerMessage *>(data);
        const QByteArray payload(reinterpret_cast<const char *>(m->payload), m->payload ? int(m->length) : 0);
        const QString type = QJsonDocument::fromJson(payload).object().value("type").toString();
        if (type == "offer")
            ZELRTC_ParseOffer(nullptr, payload.constData(), payload.size(), m->gateway ? m->gateway : "gw", 0);
        else if (type == "answer")
            ZELRTC_ParseAnswer(nullptr, payload.constData(), payload.size());
        else if (type == "candidate")
            ZELRTC_ParseCandidates(nullptr, payload.constData(), payload.size());
        else if (type == "TURN")
            ZELRTC_ParseTURN(nullptr, payload.constData(), payload.size(), 0);
    }
}

void CloudMedia::onSignal(uint8_t, const char *json, unsigned length, const char *peerId)
{
    void *iot;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        iot = m_iot;
    }
    if (iot && peerId)
        ZELIOT_PeerSend(iot, peerId, "", json, int(length), nullptr, 0);
}

void CloudMedia::sendRequest(const QByteArray &serial, const QByteArray &text)
{
    void *iot;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        iot = m_iot;
    }
    if (iot)
        ZELIOT_AppSend(iot, 3, serial.constData(), "", text.constData(), text.size(), nullptr, 0, 0);
}

int CloudMedia::readyFor(const QByteArray &id, std::unique_lock<std::mutex> &lock)
{
    if (!m_devices.contains(id))
        return DVK_ERR_NOT_FOUND;
    if (!ensureStarted(lock))
        return -109;   // no access server, or not signed in
    // only the first login is waited for: a link that logs in again after a loss says
    // "not now" at once instead of holding the caller (the GUI thread) for seconds
    if (!m_loginChanged.wait_for(lock, std::chrono::seconds(5), [this] { return m_loginState != 0; }) ||
        m_loginState != 1)
        return -109;
    return 0;
}

// A device counts as there while the access server says it is logged in. The first list
// after the app's login is taken as it is; after that each device that leaves is reported
// offline (8205, its id as text), and each one reported offline here is reported online
// again (8202) once the server lists it: the state of the others stays with the cloud's
// device list (a battery camera that sleeps keeps its link).
void CloudMedia::presenceNotice(const QJsonObject &o)
{
    const QString kind = o.value("presence").toString();
    std::vector<QByteArray> gone, back;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        QSet<QByteArray> now = m_present;
        if (kind == "list") {
            now.clear();
            for (const QJsonValue &v : o.value("online").toArray())
                now.insert(v.toString().toUtf8());
        } else if (kind == "online") {
            now.insert(o.value("target").toString().toUtf8());
        } else if (kind == "offline") {
            now.remove(o.value("target").toString().toUtf8());
        } else {
            return;
        }
        for (const QByteArray &id : qAsConst(m_present))
            if (!now.contains(id) && m_devices.contains(id)) {
                gone.push_back(id);
                m_takenOffline.insert(id);
            }
        for (const QByteArray &id : qAsConst(now))
            if (m_takenOffline.remove(id) && m_devices.contains(id))
                back.push_back(id);
        m_present = now;
    }
    postPresence(gone, false);
    postPresence(back, true);
}

// m_mutex held: the access link is gone, and with it every device it listed
void CloudMedia::presenceLost(std::vector<QByteArray> *gone)
{
    for (const QByteArray &id : qAsConst(m_present))
        if (m_devices.contains(id)) {
            gone->push_back(id);
            m_takenOffline.insert(id);
        }
    m_present.clear();
}

void CloudMedia::postPresence(const std::vector<QByteArray> &ids, bool online)
{
    for (const QByteArray &id : ids) {
        DevkoraCore::log(2, "cloud media: device %s %s", id.constData(), online ? "is back" : "went away");
        // the bare id, with its end, as the cloud's push messages carry it
        core().postCloud(online ? DVK_CLOUD_MSG_ONLINE : DVK_CLOUD_MSG_OFFLINE_1, id + '\0');
    }
}

bool CloudMedia::connFor(const QByteArray &id, const QByteArray &request, std::unique_lock<std::mutex> &lock)
{
    std::shared_ptr<Conn> &c = m_conns[id];
    if (!c) {
        c = std::make_shared<Conn>();
        c->serial = id;
        c->pending << request;
        ZELRTC_ConnectOptions o{};
        o.networkMode = DevkoraSettings::instance().number("cloud/p2p") == 0 ? 2 : 0;
        // the relay list comes with the access login's configuration
        c->handle = ZELRTC_ConnectPeer(id.constData(), "gw", connEvent, connData, "", m_token.constData(), 0, this,
                                       nullptr, 0, &o, nullptr);
        if (!c->handle) {
            m_conns.erase(id);
            return false;
        }
        DevkoraCore::log(2, "cloud media: connecting to device %s", id.constData());
        return true;
    }
    if (!c->usable) {
        c->pending << request;
        return true;
    }
    lock.unlock();
    sendRequest(id, request);
    lock.lock();
    return true;
}

int CloudMedia::search(const QByteArray &key, const QByteArray &when, int kind)
{
    QByteArray id;
    int channel = 0;
    parseKey(key, &id, &channel);
    const bool month = kind == SearchMonth;
    const QDate date = QDate::fromString(QString::fromLatin1(when), month ? "yyyyMM" : "yyyyMMdd");
    if (key.isEmpty() || key.size() > 31 || channel < 0 || !date.isValid())
        return DVK_ERR_FAILED;
    std::unique_lock<std::mutex> lock(m_mutex);
    if (const int rc = readyFor(id, lock))
        return rc;
    const int seq = ++m_seq;
    m_searches[seq] = key;
    CloudControl::Message req;
    req.values = {{"Op", month ? "search-month" : "search-day"}, {"Seq", QString::number(seq)},
                  {"Key", QString::fromUtf8(key)}, {"Channel", QString::number(channel)},
                  {"When", QString::fromLatin1(when)}, {"Sec", kind == SearchDaySeconds ? "1" : "0"}};
    lock.unlock();
    sendRequest(id, CloudControl::encode(req));
    return 0;
}

void CloudMedia::searchAnswer(const QMap<QString, QString> &a)
{
    QByteArray key;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_searches.find(a.value("Seq").toInt());
        if (it == m_searches.end())
            return;   // not asked, or answered already
        key = it->second;
        m_searches.erase(it);
    }
    const int status = a.value("Status").toInt();
    const bool month = a.value("Op") == "search-month";
    const bool seconds = a.value("Sec") == "1";
    QByteArray text = month ? a.value("When").toLatin1() + ':' + a.value("Mask").toLatin1()
                            : (seconds ? a.value("Slices") : a.value("Map")).toLatin1();
    // key at +0, status at +32, the text from +36 (slices from +296)
    const int at = seconds && !month ? 296 : 36;
    QByteArray rec(at + text.size(), '\0');
    std::memcpy(rec.data(), key.constData(), size_t(qMin(key.size(), 31)));
    std::memcpy(rec.data() + 32, &status, 4);
    std::memcpy(rec.data() + at, text.constData(), size_t(text.size()));
    core().postCloud(month ? 8229 : seconds ? 8249 : 8217, rec);
}

int CloudMedia::wake(const QByteArray &id, bool awake)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (const int rc = readyFor(id, lock))
        return rc;
    CloudControl::Message req;
    req.values = {{"Op", awake ? "wake" : "sleep"}, {"Seq", QString::number(++m_seq)}, {"Key", QString::fromUtf8(id)}};
    lock.unlock();
    sendRequest(id, CloudControl::encode(req));
    return 0;
}

int CloudMedia::startSpeak(const QByteArray &id)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (const int rc = readyFor(id, lock))
        return rc;
    const int seq = ++m_seq;
    m_talks[id] = seq;
    CloudControl::Message req;
    req.values = {{"Op", "talk-open"}, {"Seq", QString::number(seq)}, {"Key", QString::fromUtf8(id)}};
    if (!connFor(id, CloudControl::encode(req), lock)) {
        m_talks.erase(id);
        return DVK_ERR_NETWORK;
    }
    return 0;
}

int CloudMedia::stopSpeak(const QByteArray &id)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_talks.count(id))
        return DVK_ERR_NOT_FOUND;   // no talk of that device is open
    m_talks.erase(id);
    CloudControl::Message req;
    req.values = {{"Op", "talk-close"}, {"Seq", QString::number(++m_seq)}, {"Key", QString::fromUtf8(id)}};
    if (m_conns.count(id) && m_conns[id]->usable) {
        lock.unlock();
        sendRequest(id, CloudControl::encode(req));
        lock.lock();
    }
    closeConnIfIdle(id, lock);
    return 0;
}

int CloudMedia::inputTalk(const QByteArray &id, const uint8_t *data, int length, uint32_t seq, uint32_t timeMs)
{
    ZELRTC_Handle h = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_conns.find(id);
        if (!m_talks.count(id) || it == m_conns.end() || !it->second->usable)
            return DVK_ERR_NOT_FOUND;
        h = it->second->handle;
    }
    // the caller reuses its buffer: the packet is copied here, behind its number and time
    QByteArray packet(8 + length, Qt::Uninitialized);
    std::memcpy(packet.data(), &seq, 4);
    std::memcpy(packet.data() + 4, &timeMs, 4);
    std::memcpy(packet.data() + 8, data, size_t(length));
    return ZELRTC_SendData(h, reinterpret_cast<const uint8_t *>(packet.constData()), packet.size(), 0,
                           CloudControl::kTalkStream) == 0
               ? 0
               : DVK_ERR_NETWORK;
}

void CloudMedia::talkAnswer(const QByteArray &serial, const QMap<QString, QString> &a)
{
    const bool open = a.value("Op") == "talk-open";
    const int status = a.value("Status").toInt();
    if (open && status != 0) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_talks.erase(serial);
    }
    // 8198 / 8199: key, result, audio type text, sample rate, bits, channels (README.md)
    DKV_CLOUD_TALK_RESULT r;
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.szDevId, sizeof r.szDevId, "%s", serial.constData());
    r.iResult = status;
    std::snprintf(r.szAudioType, sizeof r.szAudioType, "%s", a.value("AudioType").toLatin1().constData());
    r.iSampleRate = a.value("SampleRate").toInt();
    r.iBits = a.value("Bits").toInt();
    r.iChannels = a.value("Channels").toInt();
    core().postCloud(open ? 8198 : 8199, QByteArray(reinterpret_cast<const char *>(&r), sizeof r));
}

int CloudMedia::addWatch(const QByteArray &key, int stream)
{
    return startStream(key, false, stream, QByteArray());
}

int CloudMedia::playBack(const QByteArray &key, const QByteArray &when)
{
    if (!QDateTime::fromString(QString::fromLatin1(when), "yyyyMMddHHmmss").isValid())
        return DVK_ERR_FAILED;
    stopWatch("pb:" + key);   // a new playback of the key replaces the running one
    return startStream(key, true, 0, when);
}

int CloudMedia::playBackControl(const QByteArray &key, int code, int value, const QByteArray &when)
{
    if (code == 3)
        return stopWatch("pb:" + key);
    if (code < 1 || code > 7 || (code == 6 && !QDateTime::fromString(QString::fromLatin1(when),
                                                                    "yyyyMMddHHmmss").isValid()))
        return DVK_ERR_FAILED;
    std::unique_lock<std::mutex> lock(m_mutex);
    auto it = m_watches.find("pb:" + key);
    if (it == m_watches.end())
        return DVK_ERR_NOT_FOUND;
    CloudControl::Message req;
    req.values = {{"Op", "playback-control"}, {"Seq", QString::number(++m_seq)}, {"Key", QString::fromUtf8(key)},
                  {"Channel", QString::number(it->second->channel)}, {"Code", QString::number(code)},
                  {"Value", QString::number(value)}, {"When", QString::fromLatin1(when)}};
    const QByteArray serial = it->second->serial;
    lock.unlock();
    sendRequest(serial, CloudControl::encode(req));
    return 0;
}

int CloudMedia::startStream(const QByteArray &key, bool playback, int stream, const QByteArray &when)
{
    QByteArray id;
    int channel = 0;
    parseKey(key, &id, &channel);
    if (key.isEmpty() || key.size() > 31 || channel < 0 || stream < 0 || stream > 1)
        return DVK_ERR_FAILED;
    const QByteArray mapKey = playback ? "pb:" + key : key;
    std::unique_lock<std::mutex> lock(m_mutex);
    if (const int rc = readyFor(id, lock))
        return rc;
    if (m_watches.count(mapKey))
        return 0;   // already running
    auto w = std::make_shared<Watch>();
    w->key = key;
    w->mapKey = mapKey;
    w->playback = playback;
    w->serial = id;
    w->channel = channel;
    w->stream = stream;
    w->seq = ++m_seq;
    w->streamId = playback ? CloudControl::playbackStreamId(channel) : CloudControl::liveStreamId(channel, stream);
    w->delivery.start();
    m_watches[mapKey] = w;
    CloudControl::Message req;
    req.values = {{"Op", playback ? "playback" : "watch"}, {"Seq", QString::number(w->seq)},
                  {"Key", QString::fromUtf8(key)}, {"Channel", QString::number(channel)},
                  {"Stream", QString::number(stream)}};
    if (playback)
        req.values["When"] = QString::fromLatin1(when);
    const QByteArray text = CloudControl::encode(req);
    if (!connFor(id, text, lock)) {
        m_watches.erase(mapKey);
        lock.unlock();
        retire(w, true);
        return DVK_ERR_NETWORK;
    }
    return 0;
}

void CloudMedia::onConnEvent(void *handle, int event, int code)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    std::shared_ptr<Conn> c;
    for (auto &e : m_conns)
        if (e.second->handle == handle)
            c = e.second;
    if (!c)
        return;
    if (event == 1 || event == 8) {
        // A connection that opened on the direct path waits for its relay login as well
        // (or 3 s): the device announces its streams through the relay, and an announcement
        // made before this side is logged in there is lost.
        if (event == 1)
            c->up = true;
        else
            c->relayReady = true;
        if (!c->up || c->usable)
            return;
        if (c->viaP2p && !c->relayReady) {
            std::weak_ptr<Conn> weak = c;
            std::thread([this, weak] {
                std::this_thread::sleep_for(std::chrono::seconds(3));
                if (auto conn = weak.lock())
                    openRequests(conn);
            }).detach();
            return;
        }
        lock.unlock();
        openRequests(c);
        return;
    }
    if (event == 11 || event == 4)
        c->viaP2p = true;
    else if (event == 12)
        c->viaP2p = false;
    else if (event == 13)
        c->udp = false;
    else if (event == 14)
        c->udp = true;
    if (event != 2 && event != 3 && event != 6)
        return;
    // the connection is gone: its watches end with an error header
    std::vector<std::shared_ptr<Watch>> ended;
    for (auto &w : m_watches)
        if (w.second->serial == c->serial)
            ended.push_back(w.second);
    m_conns.erase(c->serial);
    lock.unlock();
    DevkoraCore::log(1, "cloud media: the connection to device %s ended (event %d, %x)", c->serial.constData(),
                     event, unsigned(code));
    for (auto &w : ended)
        failWatch(w, event == 2 ? DVK_ERR_RSP_TIMEOUT : DVK_ERR_NETWORK);
    if (event != 3)
        ZELRTC_DisconnectPeer(handle);
}

namespace {

void put32(uint8_t *at, int32_t v)
{
    std::memcpy(at, &v, 4);
}

// VideoMediaHeader (316 bytes) and AudioMediaHeader (56) of message 8196, the records the
// caller opens its decoder with: from the device's stream header, else from the answer's
// size and rate alone
void fillMediaHeaders(CloudStreamHeaderMsg &m, int streamIndex, const StreamHeader *sh,
                      const QMap<QString, QString> &a)
{
    uint8_t *v = m.videoHeader;
    put32(v, streamIndex);
    const int fps = sh ? sh->video.iFrameRate : a.value("Fps").toInt();
    std::snprintf(reinterpret_cast<char *>(v + 4), 32, "%s", sh && sh->video.szCodec[0] ? sh->video.szCodec : "H264");
    put32(v + 36, sh ? sh->video.iWidth : a.value("Width").toInt());
    put32(v + 40, sh ? sh->video.iHeight : a.value("Height").toInt());
    put32(v + 44, fps);
    put32(v + 48, fps * 4);
    if (sh) {
        put32(v + 52, sh->video.iBitRate);
        const int n = qBound(0, sh->video.iConfigLen, 256);
        std::memcpy(v + 56, sh->video.byConfig, size_t(n));
        put32(v + 312, n);
    }
    uint8_t *au = m.audioHeader;
    const bool audio = sh ? sh->audio.szCodec[0] != 0 : a.value("AudioRate").toInt() > 0;
    if (!audio)
        return;
    std::snprintf(reinterpret_cast<char *>(au + 4), 32, "%s", sh ? sh->audio.szCodec : "G711U");
    put32(au + 36, sh ? sh->audio.iSampleRate : a.value("AudioRate").toInt());       // +428 of the message
    put32(au + 40, sh ? sh->audio.iBitsPerSample : a.value("AudioBits").toInt());    // +432
    put32(au + 44, sh ? sh->audio.iChannels : a.value("AudioChannels").toInt());     // +436
    if (sh) {
        put32(au + 48, sh->audio.iBitRate);
        put32(au + 52, sh->audio.iReserved);
    }
}

bool readStreamHeader(const QByteArray &b, StreamHeader *h)
{
    if (b.size() != int(sizeof(StreamHeader)))
        return false;
    std::memcpy(h, b.constData(), sizeof *h);
    h->video.szCodec[sizeof h->video.szCodec - 1] = 0;
    h->audio.szCodec[sizeof h->audio.szCodec - 1] = 0;
    return true;
}

QByteArray recordMessage(const QByteArray &key, int status, const QByteArray &text)
{
    // key at +0 (at most 31 characters), status at +32, the text from +36
    QByteArray rec(36 + text.size(), '\0');
    std::memcpy(rec.data(), key.constData(), size_t(qMin(key.size(), 31)));
    std::memcpy(rec.data() + 32, &status, 4);
    std::memcpy(rec.data() + 36, text.constData(), size_t(text.size()));
    return rec;
}

} // namespace

void CloudMedia::openRequests(const std::shared_ptr<Conn> &c)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    auto it = m_conns.find(c->serial);
    if (it == m_conns.end() || it->second != c || c->usable)
        return;
    c->usable = true;
    const QList<QByteArray> pending = c->pending;
    c->pending.clear();
    const QByteArray serial = c->serial;
    lock.unlock();
    for (const QByteArray &t : pending)
        sendRequest(serial, t);
}

void CloudMedia::headerFor(const std::shared_ptr<Watch> &w, const QMap<QString, QString> &a)
{
    StreamHeader sh;
    const bool known = readStreamHeader(QByteArray::fromBase64(a.value("Header").toLatin1()), &sh);
    CloudStreamHeaderMsg h;
    std::memset(&h, 0, sizeof h);
    std::snprintf(h.szKey, sizeof h.szKey, "%s", w->key.constData());
    h.iResult = 0;
    h.iMsgType = 257;   // video with audio
    fillMediaHeaders(h, w->stream, known ? &sh : nullptr, a);
    if (known) {
        std::lock_guard<std::mutex> lock(w->flight);
        w->header = sh;
        w->hasHeader = true;
    }
    const QByteArray data(reinterpret_cast<const char *>(&h), sizeof h);
    // frames start only once the header callback has returned
    core().cloudQueue().post([w, data] {
        if (w->stopped)
            return;
        core().cloudAuxSlot.invoke([&](DVK_CloudAUXResponseCallBack cb, void *) {
            cb(8196, data.constData(), unsigned(data.size()), nullptr);
        });
        std::lock_guard<std::mutex> lock(w->flight);
        w->live = true;
        w->liveCv.notify_all();
    });
}

void CloudMedia::playbackHeader(const std::shared_ptr<Watch> &w, const QByteArray &header)
{
    QByteArray start(36, '\0');
    std::memcpy(start.data(), w->key.constData(), size_t(qMin(w->key.size(), 31)));
    DKV_CLOUD_PLAYBACK_HEADER h;
    std::memset(&h, 0, sizeof h);
    std::snprintf(h.szKey, sizeof h.szKey, "%s", w->key.constData());
    std::memcpy(&h.header, header.constData(), size_t(qMin(header.size(), int(sizeof h.header))));
    {
        std::lock_guard<std::mutex> lock(w->flight);
        w->hasHeader = readStreamHeader(header, &w->header);
    }
    const QByteArray data(reinterpret_cast<const char *>(&h), sizeof h);
    // 8227 with 0, then 8218; frames once both returned
    core().cloudQueue().post([w, start, data] {
        if (w->stopped)
            return;
        core().cloudAuxSlot.invoke([&](DVK_CloudAUXResponseCallBack cb, void *) {
            cb(8227, start.constData(), unsigned(start.size()), nullptr);
            cb(8218, data.constData(), unsigned(data.size()), nullptr);
        });
        std::lock_guard<std::mutex> lock(w->flight);
        w->live = true;
        w->liveCv.notify_all();
    });
}

void CloudMedia::failWatch(const std::shared_ptr<Watch> &w, int code)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_watches.find(w->mapKey);
        if (it == m_watches.end() || it->second != w)
            return;
        m_watches.erase(it);
    }
    w->stopped = true;
    if (w->download) {
        // 8236: -10 nothing recorded in the span, -8 the device's connections are full,
        // other statuses as given; the file keeps what was written
        const int status = code == DVK_ERR_NO_RECORD ? -10 : code == DVK_ERR_CONNECTION_LIMIT ? -8 : code;
        const bool wrote = closeFiles(w);
        if (!wrote && code == DVK_ERR_NO_RECORD)
            QFile::remove(QString::fromStdString(w->path));
        core().postCloud(8236, recordMessage(w->key, status,
                                             code == DVK_ERR_NO_RECORD ? "no record" : "download failed"));
    } else if (w->playback) {
        // 8227: key, status at +32 (-16 the end of the day's recordings, -15 none at the time)
        QByteArray rec(36, '\0');
        std::memcpy(rec.data(), w->key.constData(), size_t(qMin(w->key.size(), 31)));
        std::memcpy(rec.data() + 32, &code, 4);
        core().postCloud(8227, rec);
    } else {
        CloudStreamHeaderMsg h;
        std::memset(&h, 0, sizeof h);
        std::snprintf(h.szKey, sizeof h.szKey, "%s", w->key.constData());
        h.iResult = code;
        core().postCloud(8196, QByteArray(reinterpret_cast<const char *>(&h), sizeof h));
    }
    DevkoraCore::log(1, "cloud media: the watch of %s ended with %d", w->key.constData(), code);
    std::unique_lock<std::mutex> lock(m_mutex);
    closeConnIfIdle(w->serial, lock);
    lock.unlock();
    retire(w, false);
}

void CloudMedia::onData(void *handle, const char *streamId, int kind, const uint8_t *data, unsigned length)
{
    if (kind == 3 && streamId) {
        // the receiving stream waits for a key frame (its first, or after a loss): ask for one
        QByteArray serial;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (auto &c : m_conns)
                if (c.second->handle == handle)
                    serial = c.first;
        }
        CloudControl::Message req;
        req.values = {{"Op", "keyframe"}, {"StreamId", QString::fromLatin1(streamId)}};
        if (!serial.isEmpty())
            sendRequest(serial, CloudControl::encode(req));
        return;
    }
    if (kind != 0 || !streamId)
        return;
    CloudControl::FramePrefix p;
    if (!CloudControl::readPrefix(data, length, &p))
        return;
    std::shared_ptr<Watch> w;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto &e : m_watches)
            if (e.second->streamId == streamId && m_conns.count(e.second->serial) &&
                m_conns[e.second->serial]->handle == handle)
                w = e.second;
    }
    if (!w || w->stopped)
        return;   // after its stop: dropped
    const QByteArray frame(reinterpret_cast<const char *>(data) + sizeof p, int(length - sizeof p));
    w->delivery.post([w, p, frame] {
        {
            // frames that overtook the answer wait until its header callback returned
            std::unique_lock<std::mutex> lock(w->flight);
            w->liveCv.wait_for(lock, std::chrono::seconds(10), [&] { return w->live || w->stopped; });
            if (w->stopped || !w->live)
                return;
            ++w->inFlight;
        }
        DKV_CLOUD_FRAME_HEADER h;
        std::memset(&h, 0, sizeof h);
        h.iFrameType = p.dataType == 0 && p.keyFrame ? 1 : 0;
        h.dTimeStamp = p.timeMs;
        h.iLens = p.lens;
        if (w->download) {
            CloudMedia::instance().writeDownload(w, p, frame);
        } else {
            core().cloudStreamSlot.invoke([&](DVK_CloudStreamCallBack cb, void *) {
                cb(w->key.constData(), p.dataType, frame.constData(), unsigned(frame.size()), &h);
            });
            CloudMedia::instance().recordFrame(w, p, frame);
        }
        std::lock_guard<std::mutex> lock(w->flight);
        --w->inFlight;
        w->idle.notify_all();
    });
}

// Ends a watch's delivery: nothing of it runs after this returns, unless called from its
// own delivery thread, which it then leaves at once (the thread ends later).
void CloudMedia::retire(const std::shared_ptr<Watch> &w, bool wait)
{
    {
        std::unique_lock<std::mutex> lock(w->flight);
        w->stopped = true;
        w->liveCv.notify_all();
        if (wait && !w->delivery.onQueueThread())
            w->idle.wait(lock, [&] { return w->inFlight == 0; });
    }
    closeFiles(w);
    // the thread is joined off the caller's thread and off its own
    std::thread([w] { w->delivery.stop(); }).detach();
}

// Closes the recording's open file (under the record lock); a kept one takes its listed name,
// whole now.
static void finishRecordFile(CloudMedia::Watch &w, bool keep = true)
{
    if (!w.recorder)
        return;
    w.recorder->close();
    const QString part = QString::fromStdString(w.recorder->path());
    w.recorder.reset();
    if (!keep)
        QFile::remove(part);
    else if (!QFile::rename(part, w.recordPath))
        DevkoraCore::log(1, "cloud media: cannot name %s", w.recordPath.toUtf8().constData());
    w.recordPath.clear();
}

// Finishes the recording and the download file of a watch; true when the download holds
// video. Safe from any thread: every write holds the record lock.
bool CloudMedia::closeFiles(const std::shared_ptr<Watch> &w)
{
    std::lock_guard<std::mutex> lock(w->recordMutex);
    w->recordOn = false;
    finishRecordFile(*w);
    bool wrote = false;
    if (w->file) {
        wrote = w->file->durationMs() > 0 || w->file->wholeFragments() > 0;
        w->file->close();
        w->file.reset();
    }
    return wrote;
}

void CloudMedia::closeConnIfIdle(const QByteArray &serial, std::unique_lock<std::mutex> &lock)
{
    for (auto &w : m_watches)
        if (w.second->serial == serial)
            return;
    if (m_talks.count(serial))
        return;
    auto it = m_conns.find(serial);
    if (it == m_conns.end())
        return;
    ZELRTC_Handle h = it->second->handle;
    m_conns.erase(it);
    lock.unlock();
    if (h)
        ZELRTC_DisconnectPeer(h);
    lock.lock();
}

int CloudMedia::stopWatch(const QByteArray &key)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    auto it = m_watches.find(key);
    if (it == m_watches.end())
        return 0;
    std::shared_ptr<Watch> w = it->second;
    m_watches.erase(it);
    CloudControl::Message req;
    req.values = {{"Op", w->download ? "download-stop" : w->playback ? "playback-stop" : "unwatch"},
                  {"Seq", QString::number(++m_seq)},
                  {"Key", QString::fromUtf8(w->key)},
                  {"Channel", QString::number(w->channel)}, {"Stream", QString::number(w->stream)}};
    const bool usable = m_conns.count(w->serial) && m_conns[w->serial]->usable;
    lock.unlock();
    retire(w, true);
    if (usable)
        sendRequest(w->serial, CloudControl::encode(req));
    lock.lock();
    closeConnIfIdle(w->serial, lock);
    return 0;
}

void CloudMedia::stopAllWatches()
{
    std::vector<QByteArray> keys;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto &w : m_watches)
            keys.push_back(w.first);
    }
    for (const QByteArray &k : keys)
        stopWatch(k);
}

int CloudMedia::connectInfo(const QByteArray &id, char *out, int size)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_conns.find(id);
    if (!out || size <= 0 || it == m_conns.end() || !it->second->usable)
        return DVK_ERR_NOT_FOUND;
    const QByteArray json = QJsonDocument(QJsonObject{{"connect_type", it->second->viaP2p ? "p2p" : "relay"},
                                                      {"relay_connect_way", it->second->udp ? "udp" : "tcp"}})
                                .toJson(QJsonDocument::Compact);
    if (json.size() >= size)
        return DVK_ERR_FAILED;
    std::memcpy(out, json.constData(), size_t(json.size()) + 1);
    return 0;
}


/* ---------------------------------------------------------------- downloads */

int CloudMedia::download(const QByteArray &key, const QByteArray &start, const QByteArray &end, const QString &path)
{
    const QDateTime from = QDateTime::fromString(QString::fromLatin1(start), "yyyyMMddHHmmss");
    const QDateTime until = QDateTime::fromString(QString::fromLatin1(end), "yyyyMMddHHmmss");
    QByteArray id;
    int channel = 0;
    parseKey(key, &id, &channel);
    if (!from.isValid() || !until.isValid() || until <= from || path.isEmpty() || key.isEmpty() || key.size() > 31 ||
        channel < 0)
        return DVK_ERR_FAILED;
    stopWatch("dl:" + key);   // a new download of the key replaces the running one
    std::unique_lock<std::mutex> lock(m_mutex);
    if (const int rc = readyFor(id, lock))
        return rc;
    auto w = std::make_shared<Watch>();
    // created now, so that a bad path or an existing file fails the call; it is made again
    // with the media the device announces before anything is written
    w->file = std::make_unique<Mp4Writer>();
    TV_VideoParams v{};
    std::strcpy(v.szCodec, "H264");
    TV_AudioParams au{};
    w->path = path.toStdString();
    if (w->file->open(w->path, v, au) < 0)
        return DVK_ERR_FAILED;
    w->key = key;
    w->mapKey = "dl:" + key;
    w->download = true;
    w->serial = id;
    w->channel = channel;
    w->seq = ++m_seq;
    w->startMs = from.toMSecsSinceEpoch();
    w->endMs = until.toMSecsSinceEpoch();
    w->streamId = CloudControl::downloadStreamId(channel);
    w->delivery.start();
    m_watches[w->mapKey] = w;
    CloudControl::Message req;
    req.values = {{"Op", "download"}, {"Seq", QString::number(w->seq)}, {"Key", QString::fromUtf8(key)},
                  {"Channel", QString::number(channel)}, {"When", QString::fromLatin1(start)},
                  {"End", QString::fromLatin1(end)}};
    if (!connFor(id, CloudControl::encode(req), lock)) {
        m_watches.erase(w->mapKey);
        lock.unlock();
        retire(w, true);
        QFile::remove(path);
        return DVK_ERR_NETWORK;
    }
    return 0;
}

int CloudMedia::stopDownload(const QByteArray &key)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_watches.count("dl:" + key))
            return DVK_ERR_NOT_FOUND;
    }
    return stopWatch("dl:" + key);   // the file keeps what was written
}

void CloudMedia::downloadHeader(const std::shared_ptr<Watch> &w, const QByteArray &header)
{
    std::lock_guard<std::mutex> lock(w->flight);
    w->hasHeader = readStreamHeader(header, &w->header);
    w->live = true;   // frames may be written from now on
    w->liveCv.notify_all();
}

// The device sent its last frame: the download is finished once that frame is written
// (media and answers travel apart), or a moment later when it never comes.
void CloudMedia::downloadEnded(const std::shared_ptr<Watch> &w, qint64 lastVideoMs)
{
    {
        std::lock_guard<std::mutex> lock(w->flight);
        w->endLastMs = lastVideoMs;
        w->endStatus = DVK_ERR_RECORD_END;
        w->live = true;
        w->liveCv.notify_all();
    }
    auto finishIfDone = [w](bool force) {
        {
            std::lock_guard<std::mutex> lock(w->flight);
            if (w->stopped || (!force && w->lastFrameMs < w->endLastMs))
                return;
            ++w->inFlight;
        }
        CloudMedia::instance().finishDownload(w, DVK_ERR_RECORD_END);
        std::lock_guard<std::mutex> lock(w->flight);
        --w->inFlight;
        w->idle.notify_all();
    };
    w->delivery.post([finishIfDone] { finishIfDone(false); });
    std::weak_ptr<Watch> weak = w;
    std::thread([weak, finishIfDone] {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        if (auto w = weak.lock())
            w->delivery.post([finishIfDone] { finishIfDone(true); });
    }).detach();
}

// delivery thread
void CloudMedia::writeDownload(const std::shared_ptr<Watch> &w, const CloudControl::FramePrefix &p,
                               const QByteArray &frame)
{
    int rc = Mp4Writer::ErrOpen;
    const int64_t t = int64_t(p.timeMs);
    {
        std::lock_guard<std::mutex> lock(w->recordMutex);
        if (w->done || !w->file)
            return;
        if (!w->fileMade && w->hasHeader) {
            // made again with the media the device announced (nothing is written yet)
            w->file->close();
            ::remove(w->path.c_str());
            if (w->file->open(w->path, w->header.video, w->header.audio) < 0)
                w->file.reset();
        }
        w->fileMade = true;
        const auto *data = reinterpret_cast<const uint8_t *>(frame.constData());
        if (w->file)
            rc = p.dataType == 0 ? w->file->writeVideo(data, frame.size(), t, p.keyFrame != 0)
                                 : w->file->writeAudio(data, frame.size(), t);
    }
    if (rc == Mp4Writer::ErrNoParameterSets)
        return;   // the file waits for a key frame that carries its parameter sets
    if (rc < 0) {
        DevkoraCore::log(1, "cloud media: writing the download of %s failed (%d)", w->key.constData(), rc);
        finishDownload(w, DVK_ERR_FAILED);
        return;
    }
    if (p.dataType != 0)
        return;
    int64_t endLast;
    {
        std::lock_guard<std::mutex> lock(w->flight);
        w->lastFrameMs = t;
        endLast = w->endLastMs;
    }
    const int64_t span = std::max<int64_t>(1, w->endMs - w->startMs);
    const int percent = int(std::max<int64_t>(0, std::min<int64_t>(99, (t - w->startMs) * 100 / span)));
    if (percent != w->lastPercent) {
        w->lastPercent = percent;
        const int64_t midnight = QDateTime::fromMSecsSinceEpoch(w->startMs).date().startOfDay().toMSecsSinceEpoch();
        core().postCloud(8237, recordMessage(w->key, 0, "<RESPONSE_PARAM DownloadPos=\"" + QByteArray::number(percent) +
                                                            "\" Timestamp=\"" + QByteArray::number(qint64(t - midnight)) +
                                                            "\"/>"));
    }
    if (endLast != INT64_MIN && t >= endLast)
        finishDownload(w, DVK_ERR_RECORD_END);
}

// delivery thread: 8237 with 100 at the end of the span, 8236 when writing failed
void CloudMedia::finishDownload(const std::shared_ptr<Watch> &w, int status)
{
    {
        std::lock_guard<std::mutex> lock(w->recordMutex);
        if (w->done)
            return;
        w->done = true;
    }
    int64_t last;
    {
        std::lock_guard<std::mutex> lock(w->flight);
        last = w->lastFrameMs;
    }
    bool closedWell = true;
    {
        std::lock_guard<std::mutex> lock(w->recordMutex);
        if (w->file)
            closedWell = w->file->close() == 0 && !w->file->failed();
        w->file.reset();
    }
    if (status == DVK_ERR_RECORD_END && !closedWell)
        status = DVK_ERR_FAILED;
    if (status == DVK_ERR_RECORD_END) {
        const int64_t midnight = QDateTime::fromMSecsSinceEpoch(w->startMs).date().startOfDay().toMSecsSinceEpoch();
        core().postCloud(8237, recordMessage(w->key, 0, "<RESPONSE_PARAM DownloadPos=\"100\" Timestamp=\"" +
                                                            QByteArray::number(qint64(last - midnight)) + "\"/>"));
    } else {
        core().postCloud(8236, recordMessage(w->key, status, "write failed"));
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    auto it = m_watches.find(w->mapKey);
    if (it == m_watches.end() || it->second != w)
        return;
    m_watches.erase(it);
    const bool usable = m_conns.count(w->serial) && m_conns[w->serial]->usable;
    lock.unlock();
    if (status != DVK_ERR_RECORD_END && usable) {
        // the device stops sending what can no longer be written
        CloudControl::Message req;
        req.values = {{"Op", "download-stop"}, {"Seq", QString::number(w->seq)}, {"Key", QString::fromUtf8(w->key)},
                      {"Channel", QString::number(w->channel)}};
        sendRequest(w->serial, CloudControl::encode(req));
    }
    DevkoraCore::log(2, "cloud media: the download of %s ended with %d", w->key.constData(), status);
    retire(w, false);
    lock.lock();
    closeConnIfIdle(w->serial, lock);
}

/* ---------------------------------------------------------------- recording */

// The key's playback and its live watch (either may be null)
void CloudMedia::streamsOf(const QByteArray &key, std::shared_ptr<Watch> *playback, std::shared_ptr<Watch> *live)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto pb = m_watches.find("pb:" + key), lv = m_watches.find(key);
    *playback = pb == m_watches.end() ? nullptr : pb->second;
    *live = lv == m_watches.end() ? nullptr : lv->second;
}

static bool recording(const std::shared_ptr<CloudMedia::Watch> &w);

// A recording starts on the key's playback when one runs (the playback window records
// what it plays), else on its live watch; one of them that records already leaves the
// start to the other. DVK_SetSound then picks the stream for good.
int CloudMedia::startRecord(const QByteArray &key, const QString &target, int fileSeconds)
{
    std::shared_ptr<Watch> pb, live;
    streamsOf(key, &pb, &live);
    std::shared_ptr<Watch> w = pb && !(live && recording(pb)) ? pb : live;
    if (!w)
        return DVK_ERR_NOT_FOUND;
    {
        std::lock_guard<std::mutex> lock(w->recordMutex);
        if (w->recordOn || w->stopped)
            return DVK_ERR_FAILED;
        const bool file = target.endsWith(".mp4", Qt::CaseInsensitive);
        const QString folder = file ? QFileInfo(target).absolutePath() : target;
        const QByteArray what = "cloud media: recording of " + key + " refused";
        if (const int rc = RecordStorage::checkFolder(folder, what.constData()))
            return rc;
        w->recordTarget = target;
        w->recordSeconds = fileSeconds > 0 ? fileSeconds : 1800;
        w->recordOn = true;
        w->recorder.reset();
    }
    // a file starts at a key frame: ask for one
    CloudControl::Message req;
    req.values = {{"Op", "keyframe"}, {"StreamId", QString::fromLatin1(w->streamId)}};
    sendRequest(w->serial, CloudControl::encode(req));
    return 0;
}

int CloudMedia::stopRecord(const QByteArray &key)
{
    for (const QByteArray &k : {"pb:" + key, key}) {
        std::shared_ptr<Watch> w;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_watches.find(k);
            if (it != m_watches.end())
                w = it->second;
        }
        if (!w)
            continue;
        std::lock_guard<std::mutex> lock(w->recordMutex);
        if (!w->recordOn)
            continue;
        w->recordOn = false;
        finishRecordFile(*w);
        return 0;
    }
    return DVK_ERR_NOT_FOUND;
}

static bool recording(const std::shared_ptr<CloudMedia::Watch> &w)
{
    if (!w)
        return false;
    std::lock_guard<std::mutex> lock(w->recordMutex);
    return w->recordOn;
}

// The stream a recording of the key takes: 0 its live watch, 1 its playback. The call
// that follows a record start moves that recording to the stream named when it began on
// the other one (the live pane and the playback window each record their own stream of a
// device). Either keeps the sound its stream carries.
int CloudMedia::setSound(const QByteArray &key, int stream)
{
    std::shared_ptr<Watch> pb, live;
    streamsOf(key, &pb, &live);
    const std::shared_ptr<Watch> to = stream == 1 ? pb : live, from = stream == 1 ? live : pb;
    if (!recording(to) && !recording(from))
        return DVK_ERR_NOT_FOUND;
    if (!to || recording(to) || !from)
        return 0;   // the recording stays where it runs
    QString target;
    int seconds = 0;
    {
        std::lock_guard<std::mutex> lock(from->recordMutex);
        if (!from->recordOn)
            return 0;
        target = from->recordTarget;
        seconds = from->recordSeconds;
        from->recordOn = false;
        // begun on the other stream in the moment since the start: not this recording
        finishRecordFile(*from, false);
    }
    bool moved = false;
    {
        std::lock_guard<std::mutex> lock(to->recordMutex);
        if (!to->recordOn && !to->stopped) {
            to->recordTarget = target;
            to->recordSeconds = seconds;
            to->recordOn = true;
            to->recorder.reset();
            moved = true;
        }
    }
    const std::shared_ptr<Watch> on = moved ? to : from;
    if (!moved) {
        // the named stream ended meanwhile: the recording goes on where it began
        std::lock_guard<std::mutex> lock(from->recordMutex);
        from->recordOn = !from->stopped;
    }
    CloudControl::Message req;
    req.values = {{"Op", "keyframe"}, {"StreamId", QString::fromLatin1(on->streamId)}};
    sendRequest(on->serial, CloudControl::encode(req));
    return moved ? 0 : DVK_ERR_FAILED;
}

// delivery thread: the frame into the recording, into "yyyyMMddHHmmss.mp4" files split
// every recordSeconds at a key frame
void CloudMedia::recordFrame(const std::shared_ptr<Watch> &w, const CloudControl::FramePrefix &p,
                             const QByteArray &frame)
{
    std::lock_guard<std::mutex> lock(w->recordMutex);
    if (!w->recordOn || !w->hasHeader)
        return;
    const int64_t t = int64_t(p.timeMs);
    const bool video = p.dataType == 0;
    if (video && p.keyFrame &&
        (!w->recorder || t - w->recordFileStart >= int64_t(w->recordSeconds) * 1000 || t < w->recordFileStart)) {
        const bool next = w->recorder != nullptr;
        finishRecordFile(*w);
        QString path = w->recordTarget;
        const auto taken = [](const QString &p) { return QFileInfo::exists(p) || QFileInfo::exists(p + ".part"); };
        if (!path.endsWith(".mp4", Qt::CaseInsensitive) || next) {
            const QString folder = path.endsWith(".mp4", Qt::CaseInsensitive) ? QFileInfo(path).absolutePath() : path;
            const QString name = QDateTime::fromMSecsSinceEpoch(t).toString("yyyyMMddHHmmss");
            path = QDir(folder).filePath(name + ".mp4");
            for (int n = 1; taken(path) && n < 100; ++n)
                path = QDir(folder).filePath(name + QString("(%1).mp4").arg(n));
        }
        // the sound track is the stream's, as the LAN recordings keep it
        w->recordAudio = w->header.audio.szCodec[0] != 0;
        w->recorder = std::make_unique<Mp4Writer>();
        // written under "<name>.part" until it is closed whole, so local playback skips it
        errno = 0;
        const int opened = w->recorder->open((path + ".part").toStdString(), w->header.video, w->header.audio);
        if (opened < 0) {
            const int error = errno;
            const int code = opened == Mp4Writer::ErrCodec ? DVK_ERR_WRITE_FAILED : RecordStorage::codeOf(error);
            DevkoraCore::log(1, "cloud media: cannot create the recording file %s of %s (%s); recording stopped",
                             path.toUtf8().constData(), w->key.constData(),
                             opened == Mp4Writer::ErrCodec ? "unknown codec" : strerror(error));
            w->recorder.reset();
            w->recordOn = false;
            core().postCloud(DVK_CLOUD_MSG_RECORD_STOPPED, recordMessage(w->key, code, RecordStorage::stopText(code)));
            return;
        }
        w->recordPath = path;
        w->recordFileStart = t;
    }
    if (!w->recorder || (!video && !w->recordAudio))
        return;
    const auto *data = reinterpret_cast<const uint8_t *>(frame.constData());
    const int rc = video ? w->recorder->writeVideo(data, frame.size(), t, p.keyFrame != 0)
                         : w->recorder->writeAudio(data, frame.size(), t);
    if (rc < 0 && rc != Mp4Writer::ErrNoParameterSets) {
        // a full disk: the file keeps what was written and the recording ends
        const int error = w->recorder->lastError();
        const int code = error ? RecordStorage::codeOf(error) : DVK_ERR_WRITE_FAILED;
        DevkoraCore::log(1, "cloud media: writing the recording %s of %s failed (%s); recording stopped",
                         w->recorder->path().c_str(), w->key.constData(),
                         error ? strerror(error) : "the writer refused the frame");
        finishRecordFile(*w);
        w->recordOn = false;
        core().postCloud(DVK_CLOUD_MSG_RECORD_STOPPED, recordMessage(w->key, code, RecordStorage::stopText(code)));
    }
}
