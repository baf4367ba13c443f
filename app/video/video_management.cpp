#include "video_management.h"

#include "audio_player.h"
#include "dev_info_manager.h"
#include "device_kind.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "local_config.h"
#include "local_config_records.h"
#include "module_signal_ctrl.h"
#include "t_dev_response_info.h"
#include "log_printf.h"
#include "movira.h"
#include "d3d_render.h"
#include "opengl_render.h"
#include "play_management.h"
#include "play_port_settings.h"
#include "vantora_client_function.h"
#include "vantora_event.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMutexLocker>
#include <QThread>

#include <cstring>

namespace {

constexpr int kCloudMsgVideoType = 256;
constexpr int kCloudMsgAudioVideoType = 257;
constexpr int kCmdGetSystemConfigString = 1020;   // CMD_GET_SYSTEM_CONFIG_STRING
constexpr int kCmdGetCapabilityV2 = 1800;         // CMD_GET_CAPABILITY_V2

VantoraClientFunction *liveClient()
{
    VantoraClientFunction *c = __atomic_load_n(&g_clientFunction, __ATOMIC_ACQUIRE);
    if (!c || c->isStopping())
        return nullptr;
    return c;
}

// The record is usable only while the registry still holds it.
bool isLive(const VantoraClientFunction *c, const DKV_DEV_INFO *device)
{
    DevInfoManager *registry = c ? c->getDevInfoManager() : nullptr;
    return registry && device && registry->isDevInfoValid(device);
}

// A cloud key is the decimal device id, or "<id>-CH-<n>" for a recorder channel: the
// watch handle is the leading digits (a whole-text conversion gives 0 for a channel).
int64_t cloudStreamHandle(const char *key)
{
    int64_t v = 0;
    for (const char *p = key; *p >= '0' && *p <= '9'; ++p)
        v = v * 10 + (*p - '0');
    return v;
}

bool isTwoPlane(const FRAME_INFO *f)
{
    const int y = f->nLinesize[0], u = f->nLinesize[1], v = f->nLinesize[2];
    return (y > 0 && u > 0 && v == 0) || (u > 0 && u > y / 2 + 32);
}

// Per-port settings and play, once a port was taken for the slot.
void startPort(DKV_DEV_INFO *device, TStreamSlot &slot, int port)
{
    slot.iPlayPort = uint32_t(port);
    applyHwaccelMode(port);
    applyMultiThreadDecode(port);
    MVR_SetDecCallBack(port, funDecDataCallBack, device);
    MVR_SetEventCallBack(port, funDecEventCallBack, device);
    applyPlayMode(port, isCloudDevice(device));
    PlayManagement::instance()->play(port, nullptr);
    slot.bPortOpen = 1;
}

// Takes the port a LAN stream header describes; keeps the header's audio description.
int portFromStreamHeader(DKV_DEV_INFO *device, TStreamSlot &slot)
{
    StreamHeader header;
    std::memcpy(&header, slot.streamHeader, sizeof header);
    if (header.sHasAudio) {
        device->audioParams[0] = uint32_t(header.audio.iSampleRate);
        device->audioParams[1] = uint32_t(header.audio.iBitsPerSample);
        device->audioParams[2] = uint32_t(header.audio.iChannels);
        device->bAudioSupport = 1;
    }
    if (slot.iPlayPort > 0)
        PlayManagement::instance()->stop(int(slot.iPlayPort));
    slot.iPlayPort = 0;
    slot.bPortOpen = 0;
    const int port = PlayManagement::instance()->getPlayPortByParams(header.sHasVideo ? &header.video : nullptr,
                                                                     header.sHasAudio ? &header.audio : nullptr);
    if (port <= 0) {
        logPrintf(0, "%s getPlayPort failed portId=%d \n", "funRealDataCallBack", port);
        return -1;
    }
    startPort(device, slot, port);
    return 0;
}

bool onlyRecorder(DKV_DEV_INFO *device, TStreamSlot &slot)
{
    return slot.bScheduleRecording && slot.lstStreamWnd.size() == 1
        && slot.lstStreamWnd.first() == VideoManagement::recorderEntry(device);
}

void stopDeviceStream(DKV_DEV_INFO *device, TStreamSlot &slot)
{
    if (!slot.iStreamHandle)
        return;
    if (isCloudDevice(device)) {
        qDebug() << "DVK_StopWatch" << device->szDevKey;
        DVK_StopWatch(device->szDevKey);
    } else {
        DVK_Loc_StopRealPlay(slot.iStreamHandle);
    }
}

void stopPort(TStreamSlot &slot)
{
    if (slot.iPlayPort > 0) {
        const int port = int(slot.iPlayPort);
        // clearing waits for a running decode call, so none reaches the slot afterwards
        MVR_SetDecCallBack(port, nullptr, nullptr);
        MVR_SetEventCallBack(port, nullptr, nullptr);
        qDebug() << "PlayManagementSingleton.stop" << port;
        PlayManagement::instance()->stopPlay(port);
        PlayManagement::instance()->stop(port);
    }
    slot.iPlayPort = 0;
    slot.bPortOpen = 0;
}

// A cloud recorder channel whose playback controller has no capability text yet asks for
// it; the answers come back through the cloud response callback.
void askChannelCapabilities(DKV_DEV_INFO *device)
{
    if (auto known = clientPartHooks().channelCapabilityKnown)
        if (known(device->szDevKey))
            return;
    const int channel = int(device->iChannel) - 1;
    qDebug("capability query: %s channel %d", device->szDevKey, channel);
    DVK_SendChannelCommand(device->szDevKey, kCmdGetSystemConfigString, "", channel);
    DVK_SendCommand(device->szDevKey, kCmdGetCapabilityV2, "");
}

// The live view's device list shows whether the recorder uses a stream.
void refreshDeviceRow(DKV_DEV_INFO *device)
{
    VantoraClientFunction *c = liveClient();
    VideoManagement *manager = c ? c->getVideoManagement() : nullptr;
    if (!manager)
        return;
    auto refresh = [manager, device] {
        // queued from another thread the record may be gone by now
        if (isLive(liveClient(), device))
            emit manager->signalDeviceRowChanged(device);
    };
    if (QThread::currentThread() == manager->thread())
        refresh();
    else
        QMetaObject::invokeMethod(manager, refresh, Qt::QueuedConnection);
}

// The client makes and drops the stream manager, and hands it the cloud's stream headers.
const bool s_streamManagerHooks = [] {
    ClientPartHooks &parts = clientPartHooks();
    parts.makeVideoManagement = [] { return new VideoManagement; };
    parts.dropVideoManagement = [](VideoManagement *m) { delete m; };
    parts.cloudStreamData = funCloudRealDataCallBack;
    parts.cloudStreamHeader = [](VideoManagement *m, const void *message, int length) {
        m->onCloudStreamHeader(static_cast<const CloudStreamHeaderMsg *>(message), length);
    };
    return true;
}();

} // namespace

VideoManagement::VideoManagement() : m_audioPlayer(new AudioPlayer)
{
    m_audioPlayer->setAudioSourceId(1);
}

VideoManagement::~VideoManagement()
{
    delete m_audioPlayer;
}

int VideoManagement::setTimeSync(DKV_DEV_INFO *device, bool enabled, int maxTimeError, int interval)
{
    if (!device)
        return -1;
    if (device->eDevKind == 2 || device->eDevKind == 3)
        return 0;
    DVK_Loc_SetTimeSync(device->lLoginHandle, enabled ? 1 : 0, maxTimeError, interval);
    return 0;
}

int VideoManagement::removeDevice(DKV_DEV_INFO *device)
{
    if (!device)
        return -1;
    VantoraClientFunction *c = __atomic_load_n(&g_clientFunction, __ATOMIC_ACQUIRE);
    if (c && c->getDevInfoManager()) {
        DKV_DEV_INFO *registered = nullptr;
        const QString key = QString::fromUtf8(device->szDevKey);
        if (c->getDevInfoManager()->getDevInfo(key, &registered) == 0 && registered == device)
            c->getDevInfoManager()->delDevInfo(key);
    }
    // after the registry dropped it, so no strategy starts recording it again; the
    // recorder joins its thread and closes its stream and file
    if (c && c->recordScheduleManager() && clientPartHooks().teeRemoveDevice)
        clientPartHooks().teeRemoveDevice(c->recordScheduleManager(), device);
    for (int stream = 0; stream < 2; ++stream) {
        {
            QMutexLocker lock(&device->streamSlots[stream].wndMutex);
            device->streamSlots[stream].lstStreamWnd.clear();
            device->streamSlots[stream].bScheduleRecording = 0;
        }
        closeSlot(device, stream);
    }
    delete device;
    return 0;
}

int VideoManagement::loginDevice(DKV_DEV_INFO *device)
{
    if (!device)
        return -1;
    if (isCloudDevice(device))
        return 0;
    LoginParam param{};
    param.szAddress = device->szDevKey;
    param.iCmdPort = device->iCmdPort;
    param.szUser = device->devLoginUser;
    param.szPassword = device->devLoginPassword;
    param.iOnvif = (device->eDevKind == 4 || device->eDevKind == 8) ? 1 : 0;
    // The login's own outcome (4, 3 or 31) is posted from the SDK's thread and can be queued
    // before DVK_Loc_LoginEx returns here; the "not logged in yet" record posted after it
    // would then undo it, and the device would stay offline. On the window's thread it is
    // queued first and given its handle once known: the window reads it only after this
    // returns to the event loop.
    QObject *window = VantoraClientFunction::mainWindow();
    TDevResponseInfo *info = nullptr;
    if (window) {
        info = new TDevResponseInfo;
        info->code = 2;
    }
    const bool first = window && window->thread() == QThread::currentThread();
    if (first)
        QCoreApplication::postEvent(window, new VantoraEvent(EVT_DEVICE_STATUS, reinterpret_cast<qint64>(info), 0));
    device->lLoginHandle = DVK_Loc_LoginEx(&param);
    if (info) {
        info->loginHandle = device->lLoginHandle;
        if (!first)
            QCoreApplication::postEvent(window, new VantoraEvent(EVT_DEVICE_STATUS, reinterpret_cast<qint64>(info), 0));
    }
    return 0;
}

int VideoManagement::logoutDevice2(DKV_DEV_INFO *device)
{
    if (!device)
        return -1;
    if (isCloudDevice(device))
        return 0;
    if (device->lLoginHandle > 0) {
        DVK_Loc_Logout(device->lLoginHandle);
        device->lLoginHandle = 0;
    }
    return 0;
}

int VideoManagement::startRecordToFile(DKV_DEV_INFO *device, int stream, const char *path)
{
    if (!device || !path || stream < 0 || stream > 1)
        return -1;
    TStreamSlot &slot = device->streamSlots[stream];
    int r;
    if (isCloudDevice(device)) {
        r = DVK_StartRecord(device->szDevKey, QString::fromUtf8(path).toLocal8Bit().constData(), 1800);
        DVK_SetSound(device->szDevKey, 0);
    } else {
        r = DVK_Loc_StartRecord(slot.iStreamHandle, path, 1800, 6000);
        DVK_Loc_MakeKeyFrame(device->lLoginHandle, stream, int(device->iChannel));
    }
    if (r == 0)
        slot.bManualRecording = 1;
    return r;
}

int VideoManagement::stopRecordToFile(DKV_DEV_INFO *device, int stream)
{
    if (!device || stream < 0 || stream > 1)
        return -1;
    TStreamSlot &slot = device->streamSlots[stream];
    const int r = isCloudDevice(device) ? DVK_StopRecord(device->szDevKey) : DVK_Loc_StopRecord(slot.iStreamHandle);
    slot.bManualRecording = 0;
    emit ModuleSignalCtrl::instance()->signalStopManualRecord();
    return r;
}

void VideoManagement::SetFormat(DKV_DEV_INFO *device)
{
    if (!device)
        return;
    const int rate = int(device->audioParams[0]), bits = int(device->audioParams[1]),
              channels = int(device->audioParams[2]);
    if (rate && bits && channels)
        m_audioPlayer->setFormat(rate, bits, channels);
    else
        logPrintf(0, "SetFormat: invalid audio params samplerate=%d bits=%d channels=%d", rate, bits, channels);
}

void VideoManagement::startAudioPlay()
{
    emit m_audioPlayer->startPlay(1);
}

void VideoManagement::stopAudioPlay()
{
    m_audioPlayer->stopPlay(1);
}

int VideoManagement::openPortFromHeader(DKV_DEV_INFO *device, int stream)
{
    return portFromStreamHeader(device, device->streamSlots[stream]);
}

int VideoManagement::startVideo(DKV_DEV_INFO *device, QWidget *window, int stream)
{
    if (!device || !window || stream < 0 || stream > 1)
        return -1;
    // The cloud keeps one watch per device key, whatever its stream: a second stream of a
    // watched key would be answered by nothing, and its stop would end the running one.
    if (isCloudDevice(device) && device->streamSlots[stream].iStreamHandle == 0
        && device->streamSlots[1 - stream].iStreamHandle != 0)
        stream = 1 - stream;
    TStreamSlot &slot = device->streamSlots[stream];
    if (slot.iStreamHandle == 0) {
        // listed before the stream opens: the header can come before the open call returns,
        // and a slot without windows drops it
        {
            QMutexLocker lock(&slot.wndMutex);
            if (!slot.lstStreamWnd.contains(window))
                slot.lstStreamWnd.append(window);
        }
        slot.bStartIssued = 1;
        if (isCloudDevice(device)) {
            device->eWatchError = DVK_AddWatch(device->szDevKey, stream, 0, 1);
            slot.iStreamHandle = cloudStreamHandle(device->szDevKey);
            qDebug("DVK_AddWatch, devID=%s, stream=%ld, pDevInfo->eWatchError=%d", device->szDevKey,
                   long(slot.iStreamHandle), device->eWatchError);
            if (device->eDevKind == DEV_KIND_CLOUD_NVR)
                askChannelCapabilities(device);
        } else {
            char url[256] = {};
            RealPlayParam param{};
            param.iMediaPort = device->iPort;
            param.iOne = 1;
            param.iStreamSelector = stream;
            param.pUser = device;
            param.iChannel = -1;
            if (device->eDevKind == 1 && device->iChannel > 0) {
                param.iStreamSelector = int(device->iChannel - 1) | (stream << 8) | 0x20000;
                std::snprintf(url, sizeof url, "zel://%s", device->szDevKey);
            } else if (device->eDevKind == 0) {
                std::snprintf(url, sizeof url, "zel://%s", device->szDevKey);
            } else {
                std::snprintf(url, sizeof url, "%s", device->szDevKey);
            }
            if (device->eDevKind != 1 && isMultiChannelIpcDevice(device) && device->iChannel > 0)
                param.iChannel = int(device->iChannel) - 1;
            slot.iStreamHandle = DVK_Loc_RealPlayEx(device->lLoginHandle, url, device->devLoginUser,
                                                    device->devLoginPassword, funRealDataCallBack, &param, "");
            if (VantoraClientFunction *c = liveClient())
                if (c->getDevInfoManager())
                    c->getDevInfoManager()->setStreamHandle(QString::fromUtf8(device->szDevKey), device, stream,
                                                            slot.iStreamHandle);
            qDebug() << "DVK_Loc_RealPlayEx" << device->lLoginHandle << url << device->devLoginUser << stream
                     << slot.iStreamHandle;
        }
    } else if (!slot.bPortOpen && window != recorderEntry(device)) {
        bool haveHeader = false;
        for (uint8_t b : slot.streamHeader)
            if (b) {
                haveHeader = true;
                break;
            }
        // a LAN stream whose header came while only the recorder listened
        if (haveHeader && !isCloudDevice(device) && openPortFromHeader(device, stream) != 0)
            return -1;
    }
    QMutexLocker lock(&slot.wndMutex);
    if (!slot.lstStreamWnd.contains(window))
        slot.lstStreamWnd.append(window);
    return 0;
}

int VideoManagement::windowStream(DKV_DEV_INFO *device, QWidget *window, int fallback)
{
    if (!device || !window)
        return fallback;
    for (int s = 0; s < 2; ++s) {
        QMutexLocker lock(&device->streamSlots[s].wndMutex);
        if (device->streamSlots[s].lstStreamWnd.contains(window))
            return s;
    }
    return fallback;
}

int VideoManagement::stopVideo(DKV_DEV_INFO *device, QWidget *window, int stream, bool releaseWakeUp)
{
    if (!device || stream < 0 || stream > 1)
        return -1;
    if (isCloudDevice(device))
        stream = windowStream(device, window, stream);   // it may have joined the other stream
    TStreamSlot &slot = device->streamSlots[stream];
    const int64_t handleAtEntry = slot.iStreamHandle;
    bool empty = false;
    {
        QMutexLocker lock(&slot.wndMutex);
        qDebug().nospace() << "[stopVideo] ENTER: dev=" << device->szDevKey << " type=" << stream
                           << " widget=" << static_cast<void *>(window) << " lstStreamWnd.size="
                           << slot.lstStreamWnd.size() << " iStreamHandle=" << slot.iStreamHandle;
        slot.lstStreamWnd.removeOne(window);
        empty = slot.lstStreamWnd.isEmpty();
    }
    if (empty) {
        slot.bStartIssued = 0;
        if (slot.iPlayPort > 0)
            slot.iStreamError = 0;
        stopPort(slot);
        if (slot.iStreamHandle != 0) {
            stopDeviceStream(device, slot);
            if (isCloudDevice(device) && releaseWakeUp && isLowPowerDevice(device)) {
                TLiveViewState live{};
                const bool patrol = getLocalConfig(CFG_ITEM_LIVE_VIEW, &live) == 0 && live.patrolRunning != 0;
                if (!patrol && (device->NetWorkMode == 0 || (device->NetWorkMode == 2 && device->onlineStatus4g == 1)))
                    DVK_ReleaseWakeUp(device->szDevId);
            }
            slot.iStreamHandle = 0;
            std::memset(slot.streamHeader, 0, sizeof slot.streamHeader);
        }
        slot.bPortOpen = 0;
    }
    int size;
    {
        QMutexLocker lock(&slot.wndMutex);
        size = slot.lstStreamWnd.size();
    }
    qDebug().nospace() << "[stopVideo] EXIT: lstStreamWnd.size=" << size << " iStreamHandle=" << handleAtEntry
                       << " DVK_Loc_StopRealPlay/DVK_StopWatch called=" << (slot.iStreamHandle == 0 ? 1 : 0);
    return 0;
}

void VideoManagement::closeSlot(DKV_DEV_INFO *device, int stream)
{
    TStreamSlot &slot = device->streamSlots[stream];
    stopPort(slot);
    stopDeviceStream(device, slot);
    slot.iStreamHandle = 0;
    slot.bStartIssued = 0;
    std::memset(slot.streamHeader, 0, sizeof slot.streamHeader);
}

int VideoManagement::switchStream(DKV_DEV_INFO *device, QWidget *window, int stream)
{
    if (!device || !window || stream < 0 || stream > 1)
        return -1;
    const int other = stream == 1 ? 0 : 1;
    bool listened = false;
    {
        QMutexLocker lock(&device->streamSlots[other].wndMutex);
        device->streamSlots[other].lstStreamWnd.removeOne(window);
        listened = !device->streamSlots[other].lstStreamWnd.isEmpty();
    }
    // A LAN stream that another listener still takes (the recorder of a scheduled
    // recording) stays open: a pane changing streams with its layout must not end the
    // recording. A cloud device keeps one watch per key, which the new stream takes over.
    if (!listened || isCloudDevice(device))
        closeSlot(device, other);
    return startVideo(device, window, stream);
}

int VideoManagement::switchAllStream(DKV_DEV_INFO *device, int stream)
{
    if (!device || stream < 0 || stream > 1)
        return -1;
    const int other = stream == 1 ? 0 : 1;
    QList<QWidget *> moved;
    {
        QMutexLocker lock(&device->streamSlots[other].wndMutex);
        moved.swap(device->streamSlots[other].lstStreamWnd);
    }
    closeSlot(device, other);
    int result = 0;
    for (QWidget *w : moved)
        result = startVideo(device, w, stream);
    return result;
}

int VideoManagement::replaceStreamWindow(DKV_DEV_INFO *device, QWidget *oldWindow, QWidget *newWindow, int stream)
{
    if (!device || !oldWindow || !newWindow || stream < 0 || stream > 1)
        return -1;
    TStreamSlot &slot = device->streamSlots[stream];
    QMutexLocker lock(&slot.wndMutex);
    slot.lstStreamWnd.removeOne(oldWindow);
    if (!slot.lstStreamWnd.contains(newWindow))
        slot.lstStreamWnd.append(newWindow);
    return 0;
}

int VideoManagement::startRecordVideo(DKV_DEV_INFO *device, int stream)
{
    // marked before the stream opens: a header that comes at once must find the
    // recorder, or it takes a port nobody shows
    if (device && stream >= 0 && stream <= 1) {
        TStreamSlot &slot = device->streamSlots[stream];
        QMutexLocker lock(&slot.wndMutex);
        slot.bScheduleRecording = 1;
        slot.dTiming0 = slot.dTiming1 = -1.0;
    }
    const int r = startVideo(device, recorderEntry(device), stream);
    if (device)
        refreshDeviceRow(device);
    return r;
}

int VideoManagement::stopRecordVideo(DKV_DEV_INFO *device, int stream)
{
    const int r = stopVideo(device, recorderEntry(device), stream, true);
    if (device && stream >= 0 && stream <= 1) {
        TStreamSlot &slot = device->streamSlots[stream];
        QMutexLocker lock(&slot.wndMutex);
        slot.bScheduleRecording = 0;
        slot.dTiming0 = slot.dTiming1 = -1.0;
    }
    if (device)
        refreshDeviceRow(device);
    return r;
}

int VideoManagement::onCloudStreamHeader(const CloudStreamHeaderMsg *msg, int length)
{
    if (!msg || length < int(sizeof(CloudStreamHeaderMsg))) {
        logPrintf(0, "%s refused a message of %d bytes", "VideoManagement::onCloudStreamHeader", length);
        return -1;
    }
    if (!memchr(msg->szKey, '\0', sizeof msg->szKey)) {
        logPrintf(0, "%s refused a key without its end", "VideoManagement::onCloudStreamHeader");
        return -1;
    }
    VantoraClientFunction *c = liveClient();
    DevInfoManager *registry = c ? c->getDevInfoManager() : nullptr;
    DKV_DEV_INFO *device = nullptr;
    if (!registry || registry->getDevInfo(QString::fromUtf8(msg->szKey), &device) != 0 || !device)
        return -1;
    if (msg->iResult != 0) {
        device->streamSlots[0].iStreamError = msg->iResult;
        device->streamSlots[1].iStreamError = msg->iResult;
        return msg->iResult;
    }
    uint32_t index = 0;
    std::memcpy(&index, msg->videoHeader, sizeof index);
    if (index > 1)
        return -2;
    TStreamSlot &slot = device->streamSlots[index];
    {
        QMutexLocker lock(&slot.wndMutex);
        if (!slot.iStreamHandle || slot.lstStreamWnd.isEmpty())
            return -3;
        if (onlyRecorder(device, slot))
            return 0;
    }
    slot.iStreamError = 0;
    const bool withAudio = msg->iMsgType == kCloudMsgVideoType || msg->iMsgType == kCloudMsgAudioVideoType;
    if (withAudio) {
        int32_t v[3];
        std::memcpy(v, reinterpret_cast<const char *>(msg) + 428, sizeof v);
        device->audioParams[0] = uint32_t(v[0]);
        device->audioParams[1] = uint32_t(v[1]);
        device->audioParams[2] = uint32_t(v[2]);
        device->bAudioSupport = 1;
    }
    if (slot.iPlayPort > 0)
        PlayManagement::instance()->stop(int(slot.iPlayPort));
    slot.iPlayPort = 0;
    slot.bPortOpen = 0;
    const int port = PlayManagement::instance()->getPlayPort(
        reinterpret_cast<const VideoMediaHeader *>(msg->videoHeader),
        withAudio ? reinterpret_cast<const AudioMediaHeader *>(msg->audioHeader) : nullptr);
    if (port < 1)
        return -1;
    startPort(device, slot, port);
    return 0;
}

int funRealDataCallBack(int64_t streamHandle, int dataType, char *data, int length, DKV_FRAME_HEADER *header)
{
    if (!data || !header)
        return -1;
    VantoraClientFunction *c = liveClient();
    auto *device = static_cast<DKV_DEV_INFO *>(header->pUser);
    if (!isLive(c, device))
        return -1;
    int stream = -1;
    for (int i = 0; i < 2; ++i)
        if (device->streamSlots[i].iStreamHandle == streamHandle && streamHandle != 0) {
            stream = i;
            break;
        }
    // The header can come on the stream thread before the open call returned its handle:
    // it belongs to the slot that is opening, and is the only copy the stream sends.
    if (stream < 0 && (dataType == DVK_DATA_STREAM_HEADER || dataType == DVK_DATA_STREAM_HEADER_ALT))
        for (int i = 0; i < 2; ++i)
            if (device->streamSlots[i].bStartIssued && device->streamSlots[i].iStreamHandle == 0) {
                stream = i;
                break;
            }
    if (stream < 0)
        return -2;
    TStreamSlot &slot = device->streamSlots[stream];
    bool recorderOnly = false, teeToRecorder = false;
    {
        QMutexLocker lock(&slot.wndMutex);
        if (slot.lstStreamWnd.isEmpty())
            return -3;
        recorderOnly = onlyRecorder(device, slot);
        teeToRecorder = slot.bScheduleRecording;
    }
    switch (dataType) {
    case DVK_DATA_STREAM_HEADER:
    case DVK_DATA_STREAM_HEADER_ALT:
        if (length < int(sizeof(StreamHeader)))
            return -1;
        std::memcpy(slot.streamHeader, data, sizeof slot.streamHeader);
        if (recorderOnly)
            return 0;
        return portFromStreamHeader(device, slot);
    case DVK_DATA_VIDEO: {
        if (teeToRecorder && c->recordScheduleManager() && clientPartHooks().teeStreamData)
            clientPartHooks().teeStreamData(c->recordScheduleManager(), device, 0, data, length, header);
        if (recorderOnly || !slot.bPortOpen)
            return 0;
        const int r = PlayManagement::instance()->inputVideoData(int(slot.iPlayPort), data, length,
                                                                 header->iFrameType, header->dTimeStamp);
        if (r != 0)
            logPrintf(0, "funRealDataCallBack() MVR_InputVideoData return error code=%d\xef\xbc\x8clPlayPort=%d\n", r,
                      int(slot.iPlayPort));
        return 0;
    }
    case DVK_DATA_AUDIO: {
        if (teeToRecorder && c->recordScheduleManager() && clientPartHooks().teeStreamData)
            clientPartHooks().teeStreamData(c->recordScheduleManager(), device, 1, data, length, header);
        if (!slot.bSoundOn || !slot.bPortOpen)
            return 0;
        const int r = MVR_InputAudioData(int(slot.iPlayPort), data, length, int64_t(header->dTimeStamp));
        if (r != 0)
            logPrintf(0, "funRealDataCallBack() MVR_InputAudioData return error code=%d,lPlayPort=%d,", r,
                      int(slot.iPlayPort));
        return 0;
    }
    default:
        return 0;
    }
}

int funCloudRealDataCallBack(const char *key, int dataType, const char *data, unsigned length,
                             const DKV_CLOUD_FRAME_HEADER *header)
{
    if (!key || !data || !header)
        return -1;
    VantoraClientFunction *c = liveClient();
    DevInfoManager *registry = c ? c->getDevInfoManager() : nullptr;
    DKV_DEV_INFO *device = nullptr;
    if (!registry || registry->getDevInfo(QString::fromUtf8(key), &device) != 0 || !device)
        return -1;
    int stream = -1;
    for (int i = 0; i < 2; ++i)
        if (device->streamSlots[i].iStreamHandle >= 1) {
            stream = i;
            break;
        }
    if (stream < 0)
        return -2;
    TStreamSlot &slot = device->streamSlots[stream];
    {
        QMutexLocker lock(&slot.wndMutex);
        if (slot.lstStreamWnd.isEmpty())
            return -3;
    }
    if (dataType == DVK_DATA_VIDEO) {
        if (!slot.bPortOpen)
            return 0;
        const int r = PlayManagement::instance()->inputVideoData(int(slot.iPlayPort), data, int(length),
                                                                 header->iFrameType, header->dTimeStamp);
        if (r != 0)
            logPrintf(0, "MVR_InputVideoData return error code=%d,lPlayPort=%d\n", r, int(slot.iPlayPort));
    } else if (dataType == DVK_DATA_AUDIO) {
        if (slot.bSoundOn) {
            if (!slot.bPortOpen)
                return 0;
            const int r = MVR_InputAudioData(int(slot.iPlayPort), data, int(length), int64_t(header->dTimeStamp));
            if (r != 0)
                logPrintf(0, "MVR_InputAudioData return error code=%d,", r);
        } else if (device->iChannel == 1 && isMultiChannelIpcDevice(device)) {
            // the second lens plays the camera's sound
            const QByteArray second = QStringLiteral("%1-CH-2").arg(QString::fromUtf8(device->szDevId)).toUtf8();
            if (second != key)
                return funCloudRealDataCallBack(second.constData(), dataType, data, length, header);
        }
    }
    return 0;
}

int funDecDataCallBack(int port, FRAME_INFO *frame, void *user)
{
    VantoraClientFunction *c = liveClient();
    auto *device = static_cast<DKV_DEV_INFO *>(user);
    if (!frame || !device || !isLive(c, device))
        return -1;
    if (frame->nType == MVR_FRAME_AUDIO) {
        if (VideoManagement *vm = c->getVideoManagement())
            vm->audioPlayer()->inputAudioData(1, frame);
        return 0;
    }
    if (frame->nWidth <= 0 || frame->nHeight <= 0)
        return -1;
    TStreamSlot *slot = nullptr;
    for (auto &s : device->streamSlots)
        if (int(s.iPlayPort) == port && port > 0) {
            slot = &s;
            break;
        }
    if (!slot)
        return -1;
    const int planar = isTwoPlane(frame) ? 0 : 1;
    QMutexLocker lock(&slot->wndMutex);
    for (int i = slot->lstStreamWnd.size() - 1; i >= 0; --i) {
        QWidget *entry = slot->lstStreamWnd.at(i);
        if (!entry) {
            qDebug("funDecDataCallBack pWnd is null");
            slot->lstStreamWnd.removeAt(i);
            continue;
        }
        if (entry == VideoManagement::recorderEntry(device))
            continue;
        // Each pane is drawn through its own class, whatever render mode is set now.
        auto *gl = dynamic_cast<OpenglRender *>(entry);
        auto *d3d = gl ? nullptr : dynamic_cast<D3DRender *>(entry);
        if (!gl && !d3d)
            continue;
        if ((gl ? gl->devInfo() : d3d->devInfo()) != device) {
            qDebug("funDecDataCallBack found error device in video form");
            slot->lstStreamWnd.removeAt(i);
            continue;
        }
        if (gl)
            gl->inputFrame(frame, planar);
        else
            d3d->inputFrame(frame, planar);
    }
    return 0;
}

int funDecEventCallBack(int port, int event, int64_t value, int value2, void *user)
{
    VantoraClientFunction *c = liveClient();
    auto *device = static_cast<DKV_DEV_INFO *>(user);
    if (!isLive(c, device))
        return -1;
    bool found = false;
    for (auto &s : device->streamSlots)
        if (int(s.iPlayPort) == port && port > 0)
            found = true;
    if (!found)
        return -1;
    QObject *receiver = VantoraClientFunction::mainWindow();
    if (!receiver)
        return 0;
    auto *info = new TPlayerEventInfo;
    info->port = port;
    info->event = event;
    info->value = value;
    info->value2 = value2;
    info->devInfo = device;
    QCoreApplication::postEvent(receiver, new VantoraEvent(EVT_PLAYER_EVENT, reinterpret_cast<qint64>(info), 0));
    return 0;
}
