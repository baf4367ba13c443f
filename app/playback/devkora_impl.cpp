#include "devkora_impl.h"

#include "app_globals.h"
#include "../video/audio_player.h"   // fundara has a header of the same name
#include "d3d_render2.h"
#include "dev_capability_manager.h"
#include "device_kind.h"
#include "player_kind.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "t_dev_capability_info.h"
#include "vantora_client_function.h"
#include "global.h"
#include "opengl_render2.h"
#include "play_management.h"
#include "play_pool_calls.h"
#include "play_port_settings.h"
#include "stavel.h"

#include <QDateTime>
#include <QDebug>
#include <QMutexLocker>
#include <QTextCodec>
#include <QThread>

#include <cstring>

namespace {
std::atomic<bool> g_sdkClosed{false};

void defaultSleep(int ms) { QThread::msleep(unsigned(ms)); }
std::atomic<DevkoraImpl::RetrySleep> g_retrySleep{&defaultSleep};
void retrySleep() { g_retrySleep.load()(50); }

// The SDK's entries: nothing reaches the facade once it is closed.
int realDataEntry(int64_t handle, int type, char *data, int length, DKV_FRAME_HEADER *header)
{
    if (g_sdkClosed || !header || !header->pUser)
        return 0;
    return static_cast<DevkoraImpl *>(header->pUser)->RealData_CB(handle, type, data, length, header);
}

int replayDataEntry(int64_t handle, int type, const char *data, int length, DKV_REPLAY_FRAME_HEADER *header)
{
    if (g_sdkClosed || !header || !header->pUser)
        return 0;
    return static_cast<DevkoraImpl *>(header->pUser)->ReplayData_CB(handle, type, data, length, header);
}

// Debug trace of one data call of a traced device.
struct Trace {
    bool on;
    Trace(const PlayerDevice &d, const char *what, int type, long long length) : on(d.m_trace_clicks != 0)
    {
        if (on)
            qDebug("start-%s:%s", "DevkoraImpl",
                   qPrintable(QString::asprintf(what, qPrintable(d.m_dev_id), type, int(length))));
    }
    ~Trace()
    {
        if (on)
            qDebug("end-%s", "DevkoraImpl");
    }
};

bool sameVideo(const VideoMediaHeader &a, const VideoMediaHeader &b)
{
    if (a.streamIndex != b.streamIndex || a.width != b.width || a.height != b.height || a.frameRate != b.frameRate
        || a.frameRateX4 != b.frameRateX4 || a.bitRate != b.bitRate || a.configSize != b.configSize)
        return false;
    if (strncmp(a.codecName, b.codecName, sizeof a.codecName) != 0)
        return false;
    // configuration bytes up to their first zero byte
    for (size_t i = 0; i < sizeof a.config; ++i) {
        if (a.config[i] != b.config[i])
            return false;
        if (a.config[i] == 0)
            break;
    }
    return true;
}

bool sameAudio(const AudioMediaHeader &a, const AudioMediaHeader &b)
{
    return a.reserved == b.reserved && a.sampleRate == b.sampleRate && a.bitsPerSample == b.bitsPerSample
        && a.channels == b.channels && a.bitRate == b.bitRate && a.extra == b.extra
        && strncmp(a.codecName, b.codecName, sizeof a.codecName) == 0;
}

double wholeMs(double ms) { return double(int64_t(ms)); }

bool isLanLoginKind(int kind) { return kind == 0 || kind == 4 || kind == 8; }
bool isCloudKind(int kind) { return kind == 2 || kind == 3; }

QByteArray toLocal8(const char *utf8)
{
    return QString::fromUtf8(utf8 ? utf8 : "").toLocal8Bit();
}

// The device client hands the SDK's status events, LAN answers and cloud messages here.
const bool s_playbackFacadeHooks = [] {
    ClientPartHooks &parts = clientPartHooks();
    parts.deviceEvent = [](int64_t handle, int event, const char *data) {
        DevkoraImpl::instance()->onDeviceEvent(handle, event, data);
    };
    parts.lanResponse = [](int64_t handle, int answerWord, const char *xml) {
        DevkoraImpl::instance()->onLanResponse(handle, answerWord, xml);
    };
    parts.cloudMessage = [](int type, const void *data, int length) {
        DevkoraImpl::instance()->onCloudMessage(type, data, length);
    };
    return true;
}();
} // namespace

std::shared_ptr<DevkoraImpl> DevkoraImpl::instance()
{
    // A function-local static is built exactly once even when SDK and GUI threads race.
    static std::shared_ptr<DevkoraImpl> facade = std::make_shared<DevkoraImpl>();
    return facade;
}

bool DevkoraImpl::sdkClosed() { return g_sdkClosed.load(); }

int DevkoraImpl::init()
{
    g_sdkClosed = false;
    const QByteArray path = Global::instance()->databasePath().toUtf8();
    if (cms_db_init(path.constData(), 0) != 0)
        return -1;
    DVK_SetReplayDataCallBack(replayDataEntry, this);
    Global::instance()->postDevicePlayStatus(1, nullptr, 0, 0);   // the SDK is ready
    return 0;
}

int DevkoraImpl::uninit()
{
    g_sdkClosed = true;
    DVK_SetReplayDataCallBack(nullptr, this);
    std::vector<const PlayerDevice *> players;
    {
        std::lock_guard<std::mutex> lock(m_preparedMutex);
        for (const auto &entry : m_prepared)
            players.push_back(entry.first);
    }
    for (const PlayerDevice *p : players)
        dropPreparedLocalFiles(p);
    return 0;
}

void DevkoraImpl::setRetrySleep(RetrySleep sleep) { g_retrySleep = sleep ? sleep : &defaultSleep; }

int64_t DevkoraImpl::playLogin(const PlayerDevice &device)
{
    // a channel player without a login of its own plays on its parent's
    if (device.m_login_handle == 0 && device.m_parent)
        return device.m_parent->m_login_handle;
    return device.m_login_handle;
}

int DevkoraImpl::lensOf(const PlayerDevice &device)
{
    return (device.m_feature & 0x1) ? device.m_channel_index : -1;
}

int64_t DevkoraImpl::replayKey(int64_t loginHandle, int channel)
{
    // Login handles are small positive numbers; the channel takes the low byte.
    return (loginHandle << 8) | int64_t((channel + 1) & 0xff);
}

void DevkoraImpl::registerLogin(int64_t loginHandle, PlayerDevicePtr device)
{
    if (!device)
        return;
    device->m_login_handle = loginHandle;
    device->sharedLogin = 1;
    QMutexLocker lock(&m_loginMutex);
    m_logins.insert(loginHandle, device);
}

void DevkoraImpl::unregisterLogin(PlayerDevicePtr device)
{
    if (!device)
        return;
    {
        // only its own entry: a local twin carries the handle its record player holds
        QMutexLocker lock(&m_loginMutex);
        auto it = m_logins.find(device->m_login_handle);
        if (it != m_logins.end() && *it == device)
            m_logins.erase(it);
    }
    device->m_login_handle = 0;
    device->sharedLogin = 0;
}

int64_t DevkoraImpl::login(PlayerDevicePtr device)
{
    if (!device)
        return -1;
    int lens = -1;
    if (isLanLoginKind(device->m_kind)) {
        lens = device->isMultiChannelIpcChannel() ? device->m_channel_index : -1;
    } else if (device->m_kind == 1) {
        if (device->m_login_addr[0] == 0)
            return -1;
    } else {
        return -1;
    }
    const int64_t handle = DVK_Loc_Login(device->m_login_addr, device->m_dev_port, device->m_login_user_text,
                                         device->m_login_password_text, nullptr, "", lens);
    if (handle != 0) {
        device->m_login_handle = handle;
        QMutexLocker lock(&m_loginMutex);
        m_logins.insert(handle, device);
    }
    return handle;
}

int DevkoraImpl::logout(PlayerDevicePtr device)
{
    if (!device)
        return -1;
    int rc = -1;
    if (isLanLoginKind(device->m_kind) || device->m_kind == 1)
        rc = DVK_Loc_Logout(device->m_login_handle);
    {
        QMutexLocker lock(&m_loginMutex);
        m_logins.remove(device->m_login_handle);
    }
    device->m_login_handle = 0;
    return rc;
}

int64_t DevkoraImpl::startRealPlay(PlayerDevicePtr device)
{
    if (!device)
        return -1;
    RealPlayParam param{};
    param.iMediaPort = device->m_rtsp_port;
    param.iOne = 1;
    param.pUser = this;
    param.iChannel = -1;
    int64_t handle = 0;
    if (isLanLoginKind(device->m_kind)) {
        device->endNotified = 0;
        param.iStreamSelector = device->m_live_stream;
        handle = DVK_Loc_RealPlay(device->m_login_handle, realDataEntry, &param);
    } else if (device->m_kind == 1) {
        device->endNotified = 0;
        param.iStreamSelector = device->m_channel_index | 0x20000;
        const QByteArray url = QByteArray("zel://") + static_cast<const char *>(device->m_login_addr);
        handle = DVK_Loc_RealPlayEx(device->m_login_handle, url.constData(), device->m_login_user_text,
                                    device->m_login_password_text, realDataEntry, &param, "");
    } else if (device->m_kind == 2) {
        // cloud data find their player by device id
        return DVK_AddWatch(device->m_dev_id.toUtf8().constData(), device->m_live_stream,
                            device->watchOption, 1);
    } else {
        return -1;
    }
    if (handle != 0) {
        device->m_live_active = 1;
        device->streamHandle = handle;
        registerLiveStream(handle, device);
    }
    return handle;
}

void DevkoraImpl::registerLiveStream(int64_t handle, PlayerDevicePtr device)
{
    QByteArray early;
    {
        QMutexLocker lock(&m_streamMutex);
        m_streams.insert(handle, device);
        early = m_earlyHeaders.take(handle);
    }
    if (early.size() == int(sizeof(StreamHeader)))
        RealData_CB(handle, DVK_DATA_STREAM_HEADER, early.constData(), early.size(), nullptr);
}

int DevkoraImpl::stopRealPlay(PlayerDevicePtr device)
{
    if (!device)
        return -1;
    if (device->streamHandle < 0)
        return 0;
    int rc;
    if (isLanLoginKind(device->m_kind) || device->m_kind == 1)
        rc = DVK_Loc_StopRealPlay(device->streamHandle);
    else if (device->m_kind == 2)
        rc = DVK_StopWatch(device->m_dev_id.toUtf8().constData());
    else
        rc = -1;
    if (rc != 0)
        return rc;
    eraseStream(device->streamHandle);
    if (device->livePort >= 0) {
        PlayManagement::instance()->stop(int(device->livePort));
        erasePort(device->livePort);
        device->livePort = -1;
    }
    device->stopSound();
    device->m_live_active = 0;
    device->endNotified = 0;
    device->streamHandle = -1;
    return 0;
}

int DevkoraImpl::recordTypeMask(const uint8_t filter[13])
{
    static const int bits[13] = {0x1, 0x8, 0x4, 0, 0, 0x200, 0x100, 0x40, 0x80, 0x400, 0x1000, 0, 0};
    int mask = 0;
    for (int i = 0; i < 13; ++i)
        if (filter[i])
            mask |= bits[i];
    return mask;
}

int DevkoraImpl::startPlayback(PlayerDevicePtr device, const char *timeText)
{
    if (!device)
        return -1;
    device->endNotified = 0;
    const int mask = recordTypeMask(device->m_type_filter);
    const QByteArray time = toLocal8(timeText);
    const int64_t login = playLogin(*device);
    // Registered before the call: the stream header can come before it returns.
    {
        QMutexLocker lock(&m_streamMutex);
        m_replays.insert(replayKey(login, device->m_channel_index), device);
    }
    device->m_replay_active = 1;
    int rc;
    if (isCloudKind(device->m_kind))
        rc = DVK_PlayBackByTime(device->m_dev_id.toUtf8().constData(), time.constData(), mask, 1);
    else
        rc = DVK_Loc_PlayBackByTime(login, device->m_channel_index + 1, time.constData(), mask, lensOf(*device));
    if (rc != 0) {
        device->m_replay_active = 0;
        QMutexLocker lock(&m_streamMutex);
        if (m_replays.value(replayKey(login, device->m_channel_index)) == device)
            m_replays.remove(replayKey(login, device->m_channel_index));
        return rc;
    }
    device->streamHandle = 0;
    return 0;
}

int DevkoraImpl::stopPlayback(PlayerDevicePtr device)
{
    if (!device)
        return -1;
    if (device->streamHandle < 0)
        return 0;
    const int rc = playControl(device, 7, 0);
    if (rc != 0)
        return rc;
    // replayActive first: a frame waiting out a full decoder queue gives up at once
    device->m_replay_active = 0;
    {
        QMutexLocker lock(&m_streamMutex);
        m_replays.remove(replayKey(playLogin(*device), device->m_channel_index));
    }
    if (device->m_play_port != -1) {
        PlayManagement::instance()->stop(int(device->m_play_port));
        erasePort(device->m_play_port);
        device->m_play_port = -1;
    }
    device->videoHeader = VideoMediaHeader{};
    device->audioHeader = AudioMediaHeader{};
    device->headerFlags = 0;
    device->endNotified = 0;
    return 0;
}

DevkoraImpl::ControlCall DevkoraImpl::mapControl(int code, int64_t value)
{
    switch (code) {
    case 1: return {DVK_PLAY_PAUSE, int(value), 0};
    case 2: return {DVK_PLAY_RESUME, int(value), 0};
    case 3: return {DVK_PLAY_SPEED, int(value), 0};
    case 4: return {DVK_PLAY_SECOND_SPEED, int(value), 0};
    case 5: return {DVK_PLAY_SEEK, 0, value};
    case 6: return {DVK_PLAY_SINGLE_FRAME, int(value), 0};
    case 7: return {DVK_PLAY_STOP, int(value), 0};
    default: return {code, int(value), 0};
    }
}

int DevkoraImpl::playControl(PlayerDevicePtr device, int code, int64_t value)
{
    if (!device)
        return -1;
    if (code == 1 || code == 7)
        device->endNotified = 0;
    if (code == 5 && device->m_speed < 0 && device->m_play_port >= 0)
        PlayManagement::instance()->clearSlowPlayQueue(int(device->m_play_port));
    const ControlCall call = mapControl(code, value);
    // The SDK takes the seek target as local "yyyyMMddHHmmss".
    QByteArray second;
    if (call.sdkCode == DVK_PLAY_SEEK)
        second = QDateTime::fromSecsSinceEpoch(call.second).toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1();
    const char *secondText = second.isEmpty() ? nullptr : second.constData();
    if (isCloudKind(device->m_kind))
        return DVK_PlayBackControl(device->m_dev_id.toUtf8().constData(), call.sdkCode, call.first, secondText);
    const int rc = DVK_Loc_PlayBackControl(playLogin(*device), device->m_channel_index + 1, call.sdkCode, call.first,
                                           device->m_frame_mode, secondText, lensOf(*device));
    // The pool paces slow speeds itself: the device keeps sending at its own pace.
    if (rc == 0 && (code == 3 || code == 4)) {
        device->m_speed = int32_t(value);
        if (device->m_play_port > 0)
            PlayManagement::instance()->setPlaySpeed(int(device->m_play_port), int(value));
    }
    return rc;
}

int DevkoraImpl::queryRecordFiles(PlayerDevicePtr device)
{
    if (!device)
        return -1;
    const QByteArray query = device->recordQuery.toUtf8();
    const int kind = device->m_kind;
    if (kind == 2 || kind == 3) {
        const QString caps = kind == 2 ? device->m_capability_text
                                       : (device->m_parent ? device->m_parent->m_capability_text : QString());
        if (kind == 3 && !device->m_parent)
            return -1;
        const QByteArray id = device->m_dev_id.toUtf8();
        return caps.contains(QLatin1String("replay_support_sec"))
                   ? DVK_SearchRecordFileSec(id.constData(), query.constData())
                   : DVK_SearchRecordFile(id.constData(), query.constData());
    }
    int64_t handle;
    int lens = -1;
    if (kind == 0 && !(device->m_feature & 0x1)) {
        handle = device->m_login_handle;
    } else if (kind == 0 || kind == 1 || kind == 4 || kind == 8) {
        if (!device->m_parent)
            return -1;
        handle = device->m_parent->m_login_handle;
        lens = lensOf(*device);
    } else {
        return -1;
    }
    // The capability records are kept by login handle for LAN devices.
    std::unique_ptr<DKV_DEV_INFO> key(new DKV_DEV_INFO());
    key->eDevKind = 0;
    key->lLoginHandle = handle;
    const TDevCapabilityInfo *caps = DevCapabilityManager::instance()->storedCapability(key.get());
    const bool secondPrecision = caps && caps->second_precision_search;
    return secondPrecision ? DVK_Loc_SearchRecordFileSec(handle, device->m_channel_index + 1, query.constData(), lens)
                           : DVK_Loc_SearchRecordFile(handle, device->m_channel_index + 1, query.constData(), lens);
}

int DevkoraImpl::queryRecordByDate(PlayerDevicePtr device, const char *dateText)
{
    if (!device)
        return -1;
    const QByteArray date(dateText ? dateText : "");
    if (isCloudKind(device->m_kind))
        return DVK_SearchRecordByDate(device->m_dev_id.toUtf8().constData(), date.constData(), device->m_kind);
    if (device->m_kind == 0 && !(device->m_feature & 0x1))
        return DVK_Loc_SearchRecordByDate(device->m_login_handle, device->m_channel_index + 1, date.constData(), -1);
    if (!device->m_parent)
        return -1;
    return DVK_Loc_SearchRecordByDate(device->m_parent->m_login_handle, device->m_channel_index + 1, date.constData(),
                                      lensOf(*device));
}

int DevkoraImpl::requestDiskStatus(PlayerDevicePtr device)
{
    if (!device)
        return -1;
    if (device->m_kind == 3)
        return DVK_SendCommand(device->m_dev_id.toUtf8().constData(), 3500, "");
    if (device->m_kind == 1 && device->m_parent)
        return DVK_Loc_SendCommand(device->m_parent->m_login_handle, 3500, 0, "", lensOf(*device));
    return -1;
}

int DevkoraImpl::sendCommand(PlayerDevicePtr device, int code, const char *body)
{
    if (!device)
        return -1;
    return DVK_Loc_SendCommand(device->m_login_handle, code, 0, body ? body : "", -1);
}

int DevkoraImpl::notifyRecordDataChanged(PlayerDevicePtr device)
{
    if (!device)
        return -1;
    Global::instance()->postPlayStatus(2, device->m_dev_id.toUtf8().constData(), 0, 0, nullptr);
    return 0;
}

int DevkoraImpl::notifyRecordDataChangedWithDate(PlayerDevicePtr device, const char *dateText)
{
    if (!device)
        return -1;
    Global::instance()->postPlayStatus(2, device->m_dev_id.toUtf8().constData(), 1, 0, dateText);
    return 0;
}

int DevkoraImpl::onLanResponse(int64_t loginHandle, int answerWord, const char *xml)
{
    if (!sdkClosed())
        Global::instance()->postLanResponse(loginHandle, answerWord, xml);
    return 0;
}

int DevkoraImpl::onCloudMessage(int type, const void *data, int length)
{
    if (sdkClosed())
        return 0;
    if (type == 8218) {
        ReplayData_CB_Cloud(type, data, length);
        return 0;
    }
    Global::instance()->postCloudMessage(type, data, length);
    return 0;
}

int DevkoraImpl::onDeviceEvent(int64_t loginHandle, int event, const char *text)
{
    if (!sdkClosed())
        Global::instance()->postDeviceEvent(loginHandle, event, text);
    return 0;
}

PlayerDevicePtr DevkoraImpl::getDeviceByHandle(int64_t loginHandle) const
{
    QMutexLocker lock(&m_loginMutex);
    return m_logins.value(loginHandle);
}

int DevkoraImpl::getFileRecordTime(const char *path)
{
    return path ? DVK_Loc_GetFileRecordTime(path) : -1;
}

PlayerDevicePtr DevkoraImpl::deviceByPort(int64_t port) const
{
    QMutexLocker lock(&m_portMutex);
    return m_ports.value(port);
}

void DevkoraImpl::setPortDevice(int64_t port, PlayerDevicePtr device)
{
    QMutexLocker lock(&m_portMutex);
    m_ports.insert(port, device);
}

void DevkoraImpl::erasePort(int64_t port)
{
    QMutexLocker lock(&m_portMutex);
    m_ports.remove(port);
}

PlayerDevicePtr DevkoraImpl::deviceByStream(int64_t handle) const
{
    QMutexLocker lock(&m_streamMutex);
    return m_streams.value(handle);
}

PlayerDevicePtr DevkoraImpl::deviceByReplay(int64_t loginHandle, int channel) const
{
    QMutexLocker lock(&m_streamMutex);
    return m_replays.value(replayKey(loginHandle, channel));
}

void DevkoraImpl::setStreamDevice(int64_t handle, PlayerDevicePtr device)
{
    QMutexLocker lock(&m_streamMutex);
    m_streams.insert(handle, device);
}

void DevkoraImpl::eraseStream(int64_t handle)
{
    QMutexLocker lock(&m_streamMutex);
    m_streams.remove(handle);
}

// ---------------------------------------------------------------- stream callbacks

bool DevkoraImpl::hasRenderer(const PlayerDevice &device)
{
    return renderMode == 1 ? device.d3dRender != nullptr : device.glRender != nullptr;
}

int DevkoraImpl::openPort(const PlayerDevicePtr &device, const StreamHeader &header, bool playback,
                          bool buildHeaders)
{
    if (buildHeaders) {
        PlayManagement::buildVideoHeader(header.video, &device->videoHeader);
        device->headerFlags = 1;
        if (header.sHasAudio) {
            PlayManagement::buildAudioHeader(header.audio, &device->audioHeader);
            device->headerFlags = 257;
            device->setAudioFormat(&device->audioHeader);
        }
    }
    return openPortFromStored(device, playback);
}

int DevkoraImpl::openPortFromStored(const PlayerDevicePtr &device, bool playback)
{
    int64_t &field = playback ? device->m_play_port : device->livePort;
    PlayManagement *pool = PlayManagement::instance();
    const int64_t old = field;
    pool->stop(int(old));
    if (old > 0)
        erasePort(old);
    const AudioMediaHeader *audio = device->headerFlags == 257 ? &device->audioHeader : nullptr;
    int port = pool->getPlayPort(&device->videoHeader, audio);
    if (port <= 0) {
        retrySleep();
        port = pool->getPlayPort(&device->videoHeader, audio);
    }
    if (port <= 0) {
        field = -1;
        return -1;
    }
    if (playback) {
        applyHwaccelMode(port);
        applyMultiThreadDecode(port);
    }
    playPoolCalls().setDecCallBack(port, &DevkoraImpl::DecData_CB, this);
    applyPlayMode(port, isCloudPlayer(device));
    if (pool->play(port, nullptr) != 0) {
        retrySleep();
        if (pool->play(port, nullptr) != 0) {
            field = -1;
            pool->stop(port);
            return -1;
        }
    }
    setPortDevice(port, device);
    field = port;
    if (playback)
        pool->setPlaySpeed(port, device->m_speed);
    return 0;
}

int DevkoraImpl::RealData_CB(int64_t streamHandle, int dataType, const char *data, int length,
                             const DKV_FRAME_HEADER *header)
{
    PlayerDevicePtr device;
    {
        QMutexLocker lock(&m_streamMutex);
        auto it = m_streams.constFind(streamHandle);
        if (it == m_streams.constEnd()) {
            // the start call has not returned the handle yet: keep its header for it
            if (dataType == DVK_DATA_STREAM_HEADER && data && length == int(sizeof(StreamHeader)))
                m_earlyHeaders.insert(streamHandle, QByteArray(data, length));
            return 0;
        }
        device = *it;
    }
    if (!device)
        return -1;
    Trace trace(*device, "RealData_CB: devId=%s, dataType=%d, len=%d", dataType, length);
    const double stamp = header ? wholeMs(header->dTimeStamp) : 0;
    switch (dataType) {
    case DVK_DATA_STREAM_HEADER: {
        if (!data || length < int(sizeof(StreamHeader)))
            return -1;
        StreamHeader h;
        std::memcpy(&h, data, sizeof h);
        return openPort(device, h, false, true);
    }
    case DVK_DATA_VIDEO: {
        if (length <= 0 || !data)
            return -1;
        if (!device->m_live_active)
            return 0;
        if (!hasRenderer(*device))
            return -1;
        device->noteInputTime(stamp);
        for (int tries = 0; tries < 3; ++tries) {
            if (!device->m_live_active || device->livePort < 0)
                return 0;
            if (PlayManagement::instance()->inputVideoData(int(device->livePort), data, length,
                                                           header ? header->iFrameType : 0, stamp) == 0)
                break;
            retrySleep();
        }
        return 0;
    }
    case DVK_DATA_AUDIO:
        if (length <= 0 || !data)
            return -1;
        return MVR_InputAudioData(int(device->livePort), data, length, int64_t(stamp)) == 0 ? 0 : -1;
    default:
        return 0;
    }
}

int DevkoraImpl::ReplayData_CB(int64_t handle, int dataType, const char *data, int length,
                               const DKV_REPLAY_FRAME_HEADER *header)
{
    PlayerDevicePtr device;
    {
        QMutexLocker lock(&m_streamMutex);
        // Recorded playback: the SDK writes channel + 1 at +24 of its header, so two
        // channels on one login find their own players. A file reader passes no header.
        bool found = false;
        if (header && header->iReserved > 0) {
            auto it = m_replays.constFind(replayKey(handle, header->iReserved - 1));
            if (it != m_replays.constEnd()) {
                device = *it;
                found = true;
            }
        }
        if (!found && header) {
            auto it = m_replays.constFind(replayKey(handle, -1));   // a camera: no channel
            if (it != m_replays.constEnd()) {
                device = *it;
                found = true;
            }
        }
        if (!found) {
            auto it = m_streams.constFind(handle);
            if (it == m_streams.constEnd())
                return 0;
            device = *it;
        }
    }
    if (!device)
        return -1;
    Trace trace(*device, "ReplayData_CB: devId=%s, dataType=%d, len=%d", dataType, length);
    if (device->isMultiChannelIpcChannel() && header && header->iLens != device->m_channel_index && !device->m_local_source)
        return 0;   // the other lens's data
    if (!device->m_replay_active)
        return 0;
    const double stamp = header ? wholeMs(header->dTimeStamp) : 0;
    const int frameType = header ? header->iFrameType : 0;
    switch (dataType) {
    case DVK_DATA_VIDEO: {
        if (length <= 0 || !data)
            return -1;
        if (!hasRenderer(*device))
            return -1;
        device->noteInputTime(stamp);
        // A full decoder queue (slow play) holds the device back instead of losing frames.
        int tries = 0, ret = 0;
        while (!g_sdkClosed && device->m_replay_active && device->m_play_port >= 0) {
            ret = PlayManagement::instance()->inputVideoData(int(device->m_play_port), data, length, frameType, stamp);
            ++tries;
            if (ret != MVR_ERR_QUEUE_FULL || tries >= kQueueFullTries)
                break;
            retrySleep();
        }
        if (tries >= kQueueFullTries)
            qDebug("ReplayData_CB: video given up, ret=%d,port=%lld,dwBufSize=%d,frameType=%d,timestamp=%f", ret,
                   static_cast<long long>(device->m_play_port), length, frameType, stamp);
        return 0;
    }
    case DVK_DATA_AUDIO: {
        if (length <= 0 || !data)
            return -1;
        int ret = 0;
        for (int tries = 0; tries < 3 && !g_sdkClosed; ++tries) {
            ret = MVR_InputAudioData(int(device->m_play_port), data, length, int64_t(stamp));
            if (ret == 0)
                return 0;
            retrySleep();
        }
        qDebug("ReplayData_CB:Audio, ret=%d,port=%lld,dwBufSize=%d,isKey=%d,timestamp=%f", ret,
               static_cast<long long>(device->m_play_port), length, 1, stamp);
        return 0;
    }
    case DVK_DATA_STREAM_HEADER:
    case 3: {
        if (!data || length < int(sizeof(StreamHeader)))
            return -1;
        StreamHeader h;
        std::memcpy(&h, data, sizeof h);
        VideoMediaHeader video{};
        PlayManagement::buildVideoHeader(h.video, &video);
        bool unchanged = sameVideo(video, device->videoHeader);
        device->videoHeader = video;
        device->headerFlags = 1;
        if (h.sHasAudio) {
            AudioMediaHeader audio{};
            PlayManagement::buildAudioHeader(h.audio, &audio);
            unchanged = unchanged && sameAudio(audio, device->audioHeader);
            device->audioHeader = audio;
            device->headerFlags = 257;
        }
        // the same stream again (a seek): the port goes on decoding
        if (unchanged && device->m_play_port > 0)
            return 0;
        if (h.sHasAudio)
            device->setAudioFormat(&device->audioHeader);
        return openPortFromStored(device, true);
    }
    default:
        return 0;
    }
}

int DevkoraImpl::CloudStreamData_CB(const char *devId, int dataType, const char *data, unsigned length,
                                    const DKV_CLOUD_FRAME_HEADER *header)
{
    if (g_sdkClosed || !devId)
        return 0;
    const PlayerDevicePtr device = Global::instance()->findRecordWndDevice(devId);
    if (!device)
        return -1;
    Trace trace(*device, "RealData_CB: devId=%s, dataType=%d, len=%d", dataType, length);
    if (device->isMultiChannelIpcChannel() && header && header->iLens != device->m_channel_index)
        return 0;   // the other lens's data
    const double stamp = header ? wholeMs(header->dTimeStamp) : 0;
    switch (dataType) {
    case DVK_DATA_VIDEO:
        if (length == 0 || !data)
            return -1;
        if (!hasRenderer(*device))
            return -1;
        device->noteInputTime(stamp);
        for (int tries = 0; tries < 3; ++tries) {
            if (device->m_play_port < 0)
                return 0;
            if (PlayManagement::instance()->inputVideoData(int(device->m_play_port), data, int(length),
                                                           header ? header->iFrameType : 0, stamp) == 0)
                break;
            retrySleep();
        }
        return 0;
    case DVK_DATA_AUDIO:
        if (length == 0 || !data)
            return -1;
        return MVR_InputAudioData(int(device->m_play_port), data, int(length), int64_t(stamp)) == 0 ? 0 : -1;
    default:
        return 0;
    }
}

int DevkoraImpl::ReplayData_CB_Cloud(int msgType, const void *msg, int length)
{
    if (g_sdkClosed || msgType != 8218 || !msg)
        return 0;
    // A message shorter than its layout is refused: its header would be read past the end.
    if (length < int(sizeof(DKV_CLOUD_PLAYBACK_HEADER)))
        return -1;
    const auto *m = static_cast<const DKV_CLOUD_PLAYBACK_HEADER *>(msg);
    const QString key = QString::fromUtf8(m->szKey, int(strnlen(m->szKey, sizeof m->szKey)));
    const PlayerDevicePtr device = Global::instance()->findRecordWndDevice(key);
    if (!device)
        return -1;
    Trace trace(*device, "ReplayData_CB_Cloud: devId=%s, nMsgType=%d, nDataLen=%d", msgType, length);
    if (!device->m_replay_active)
        return 0;
    StreamHeader h;
    std::memcpy(&h, &m->header, sizeof h);
    return openPort(device, h, true, true);
}

int DevkoraImpl::DecData_CB(int port, FRAME_INFO *frame, void *user)
{
    if (g_sdkClosed || !frame || !user)
        return 0;
    const PlayerDevicePtr device = static_cast<DevkoraImpl *>(user)->deviceByPort(port);
    if (!device)
        return -1;
    if (!device->m_live_active && device->livePort >= 0) {
        DVK_StopWatch(device->m_dev_id.toUtf8().constData());
        return 0;
    }
    if (!device->m_replay_active && device->m_play_port >= 0)
        return 0;
    const int planar = (frame->nLinesize[0] > 0 && frame->nLinesize[1] > 0 && frame->nLinesize[2] == 0) ? 0 : 1;
    if (frame->nType == MVR_FRAME_VIDEO) {
        if (frame->nWidth <= 0 || frame->nHeight <= 0)
            return 0;
        if (renderMode == 1) {
            if (!device->d3dRender)
                return -1;
            device->d3dRender->inputFrame(frame, planar);
        } else {
            if (!device->glRender)
                return -1;
            device->glRender->inputFrame(frame, planar, false);
        }
        device->setCurrentPlayTime(double(frame->nStamp));
        device->m_frame_shown = true;
        return 0;
    }
    if (frame->nType == MVR_FRAME_AUDIO) {
        AudioPlayer::instance()->inputAudioData(device->audioSource, frame);
        return 0;
    }
    return 0;
}
