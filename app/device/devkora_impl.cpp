#include "devkora_impl.h"

#include "dev_capability_manager.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "t_dev_capability_info.h"
#include "global.h"
#include "play_management.h"
#include "stavel.h"

#include <QDateTime>
#include <QMutexLocker>
#include <QTextCodec>

namespace {
std::atomic<bool> g_sdkClosed{false};

// Frame entries handed to the SDK; decoding of their data is done by the stream callbacks.
int realDataEntry(int64_t, int, char *, int, DKV_FRAME_HEADER *) { return 0; }
int replayDataEntry(int64_t, int, const char *, int, DKV_REPLAY_FRAME_HEADER *) { return 0; }

bool isLanLoginKind(int kind) { return kind == 0 || kind == 4 || kind == 8; }
bool isCloudKind(int kind) { return kind == 2 || kind == 3; }

QByteArray toLocal8(const char *utf8)
{
    return QString::fromUtf8(utf8 ? utf8 : "").toLocal8Bit();
}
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
    return 0;
}

int DevkoraImpl::lensOf(const PlayerDevice &device)
{
    return (device.feature & 0x1) ? device.channel : -1;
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
    device->loginHandle = loginHandle;
    device->sharedLogin = 1;
    QMutexLocker lock(&m_loginMutex);
    m_logins.insert(loginHandle, device);
}

void DevkoraImpl::unregisterLogin(PlayerDevicePtr device)
{
    if (!device)
        return;
    {
        QMutexLocker lock(&m_loginMutex);
        m_logins.remove(device->loginHandle);
    }
    device->loginHandle = 0;
    device->sharedLogin = 0;
}

int64_t DevkoraImpl::login(PlayerDevicePtr device)
{
    if (!device)
        return -1;
    int lens = -1;
    if (isLanLoginKind(device->devKind)) {
        lens = device->isMultiChannelIpcChannel() ? device->channel : -1;
    } else if (device->devKind == 1) {
        if (device->szAddress[0] == 0)
            return -1;
    } else {
        return -1;
    }
    const int64_t handle = DVK_Loc_Login(device->szAddress, device->iCmdPort, device->szUser,
                                         device->szPassword, nullptr, "", lens);
    if (handle != 0) {
        device->loginHandle = handle;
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
    if (isLanLoginKind(device->devKind) || device->devKind == 1)
        rc = DVK_Loc_Logout(device->loginHandle);
    {
        QMutexLocker lock(&m_loginMutex);
        m_logins.remove(device->loginHandle);
    }
    device->loginHandle = 0;
    return rc;
}

int64_t DevkoraImpl::startRealPlay(PlayerDevicePtr device)
{
    if (!device)
        return -1;
    RealPlayParam param{};
    param.iMediaPort = device->iMediaPort;
    param.iOne = 1;
    param.pUser = this;
    param.iChannel = -1;
    int64_t handle = 0;
    if (isLanLoginKind(device->devKind)) {
        device->endNotified = 0;
        param.iStreamSelector = device->streamIndex;
        handle = DVK_Loc_RealPlay(device->loginHandle, realDataEntry, &param);
    } else if (device->devKind == 1) {
        device->endNotified = 0;
        param.iStreamSelector = device->channel | 0x20000;
        const QByteArray url = QByteArray("zel://") + device->szAddress;
        handle = DVK_Loc_RealPlayEx(device->loginHandle, url.constData(), device->szUser,
                                    device->szPassword, realDataEntry, &param, "");
    } else if (device->devKind == 2) {
        // cloud data find their player by device id
        return DVK_AddWatch(device->devId.toUtf8().constData(), device->streamIndex,
                            device->watchOption, 1);
    } else {
        return -1;
    }
    if (handle != 0) {
        device->liveActive = 1;
        device->streamHandle = handle;
        setStreamDevice(handle, device);
    }
    return handle;
}

int DevkoraImpl::stopRealPlay(PlayerDevicePtr device)
{
    if (!device)
        return -1;
    if (device->streamHandle < 0)
        return 0;
    int rc;
    if (isLanLoginKind(device->devKind) || device->devKind == 1)
        rc = DVK_Loc_StopRealPlay(device->streamHandle);
    else if (device->devKind == 2)
        rc = DVK_StopWatch(device->devId.toUtf8().constData());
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
    device->liveActive = 0;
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
    const int mask = recordTypeMask(device->recordTypeFilter);
    const QByteArray time = toLocal8(timeText);
    int rc;
    if (isCloudKind(device->devKind))
        rc = DVK_PlayBackByTime(device->devId.toUtf8().constData(), time.constData(), mask, 1);
    else
        rc = DVK_Loc_PlayBackByTime(device->loginHandle, device->channel + 1, time.constData(),
                                    mask, lensOf(*device));
    if (rc != 0)
        return rc;
    {
        QMutexLocker lock(&m_streamMutex);
        m_replays.insert(replayKey(device->loginHandle, device->channel), device);
    }
    device->replayActive = 1;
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
    {
        QMutexLocker lock(&m_streamMutex);
        m_replays.remove(replayKey(device->loginHandle, device->channel));
    }
    if (device->replayPort != -1) {
        PlayManagement::instance()->stop(int(device->replayPort));
        erasePort(device->replayPort);
        device->replayPort = -1;
    }
    device->videoHeader.fill('\0');
    device->audioHeader.fill('\0');
    device->replayActive = 0;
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
    if (code == 5 && device->speed < 0 && device->replayPort >= 0)
        PlayManagement::instance()->clearSlowPlayQueue(int(device->replayPort));
    const ControlCall call = mapControl(code, value);
    // The SDK takes the seek target as local "yyyyMMddHHmmss".
    QByteArray second;
    if (call.sdkCode == DVK_PLAY_SEEK)
        second = QDateTime::fromSecsSinceEpoch(call.second).toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1();
    const char *secondText = second.isEmpty() ? nullptr : second.constData();
    if (isCloudKind(device->devKind))
        return DVK_PlayBackControl(device->devId.toUtf8().constData(), call.sdkCode, call.first, secondText);
    return DVK_Loc_PlayBackControl(device->loginHandle, device->channel + 1, call.sdkCode, call.first,
                                   device->frameMode, secondText, lensOf(*device));
}

int DevkoraImpl::queryRecordFiles(PlayerDevicePtr device)
{
    if (!device)
        return -1;
    const QByteArray query = device->recordQuery.toUtf8();
    const int kind = device->devKind;
    if (kind == 2 || kind == 3) {
        const QString caps = kind == 2 ? device->capabilityText
                                       : (device->parent ? device->parent->capabilityText : QString());
        if (kind == 3 && !device->parent)
            return -1;
        const QByteArray id = device->devId.toUtf8();
        return caps.contains(QLatin1String("replay_support_sec"))
                   ? DVK_SearchRecordFileSec(id.constData(), query.constData())
                   : DVK_SearchRecordFile(id.constData(), query.constData());
    }
    int64_t handle;
    int lens = -1;
    if (kind == 0 && !(device->feature & 0x1)) {
        handle = device->loginHandle;
    } else if (kind == 0 || kind == 1 || kind == 4 || kind == 8) {
        if (!device->parent)
            return -1;
        handle = device->parent->loginHandle;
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
    return secondPrecision ? DVK_Loc_SearchRecordFileSec(handle, device->channel + 1, query.constData(), lens)
                           : DVK_Loc_SearchRecordFile(handle, device->channel + 1, query.constData(), lens);
}

int DevkoraImpl::queryRecordByDate(PlayerDevicePtr device, const char *dateText)
{
    if (!device)
        return -1;
    const QByteArray date(dateText ? dateText : "");
    if (isCloudKind(device->devKind))
        return DVK_SearchRecordByDate(device->devId.toUtf8().constData(), date.constData(), device->devKind);
    if (device->devKind == 0 && !(device->feature & 0x1))
        return DVK_Loc_SearchRecordByDate(device->loginHandle, device->channel + 1, date.constData(), -1);
    if (!device->parent)
        return -1;
    return DVK_Loc_SearchRecordByDate(device->parent->loginHandle, device->channel + 1, date.constData(),
                                      lensOf(*device));
}

int DevkoraImpl::requestDiskStatus(PlayerDevicePtr device)
{
    if (!device)
        return -1;
    if (device->devKind == 3)
        return DVK_SendCommand(device->devId.toUtf8().constData(), 3500, "");
    if (device->devKind == 1 && device->parent)
        return DVK_Loc_SendCommand(device->parent->loginHandle, 3500, 0, "", lensOf(*device));
    return -1;
}

int DevkoraImpl::sendCommand(PlayerDevicePtr device, int code, const char *body)
{
    if (!device)
        return -1;
    return DVK_Loc_SendCommand(device->loginHandle, code, 0, body ? body : "", -1);
}

int DevkoraImpl::notifyRecordDataChanged(PlayerDevicePtr device)
{
    if (!device)
        return -1;
    Global::instance()->postPlayStatus(2, device->devId.toUtf8().constData(), 0, 0, nullptr);
    return 0;
}

int DevkoraImpl::notifyRecordDataChangedWithDate(PlayerDevicePtr device, const char *dateText)
{
    if (!device)
        return -1;
    Global::instance()->postPlayStatus(2, device->devId.toUtf8().constData(), 1, 0, dateText);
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
    if (type == 8218)
        return 0;   // cloud playback stream headers are taken by the stream callbacks
    Global::instance()->postCloudMessage(type, data, length);
    return 0;
}

int DevkoraImpl::onDeviceEvent(int64_t loginHandle, int event, const char *text)
{
    if (!sdkClosed())
        Global::instance()->postDeviceEvent(loginHandle, event, text);
    return 0;
}

int DevkoraImpl::ReplayData_CB(int64_t, int, const char *, int, DKV_REPLAY_FRAME_HEADER *)
{
    return 0;   // placeholder until the replay stream callback decodes (like replayDataEntry)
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
