#pragma once
// The playback side's gateway to the device SDK: logins, live play inside the playback
// windows, playback of device recordings, its control, record searches and commands.
// Its registries lead every SDK handle and decoder port back to the player it belongs to.

#include "devkora.h"
#include "player_device.h"

#include <QMap>
#include <QMutex>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class DevkoraImpl
{
public:
    static std::shared_ptr<DevkoraImpl> instance();

    int init();
    int uninit();
    static bool sdkClosed();

    void registerLogin(int64_t loginHandle, PlayerDevicePtr device);
    void unregisterLogin(PlayerDevicePtr device);
    int64_t login(PlayerDevicePtr device);
    int logout(PlayerDevicePtr device);

    int64_t startRealPlay(PlayerDevicePtr device);
    int stopRealPlay(PlayerDevicePtr device);
    int startPlayback(PlayerDevicePtr device, const char *timeText);
    int stopPlayback(PlayerDevicePtr device);
    // value of code 5 (seek): the target, seconds since the epoch.
    int playControl(PlayerDevicePtr device, int code, int64_t value);
    int queryRecordFiles(PlayerDevicePtr device);
    int queryRecordByDate(PlayerDevicePtr device, const char *dateText);
    int requestDiskStatus(PlayerDevicePtr device);
    int sendCommand(PlayerDevicePtr device, int code, const char *body);

    // Notifications of the local-playback window: the recordings of a device changed.
    int notifyRecordDataChanged(PlayerDevicePtr device);
    int notifyRecordDataChangedWithDate(PlayerDevicePtr device, const char *dateText);

    // Forwarders, called on SDK threads; nothing is forwarded once the SDK is closed.
    int onLanResponse(int64_t loginHandle, int answerWord, const char *xml);
    int onCloudMessage(int type, const void *data, int length);
    int onDeviceEvent(int64_t loginHandle, int event, const char *text);

    PlayerDevicePtr getDeviceByHandle(int64_t loginHandle) const;
    int getFileRecordTime(const char *path);

    // Local record files (the local-playback twin): open, read one frame on the replay
    // thread, seek to seconds from the file start, the position, close. A read holds the
    // player's file lock, so a close waits for a running read and a later read finds no file.
    // A start position (seconds, 0 or more) is sought before the replay thread can read the
    // file; a file that replaces an open one leaves nothing of the old one in the port.
    int openLocalFile(PlayerDevicePtr device, const char *path, int startSeconds = -1);
    int readLocalFileFrame(PlayerDevicePtr device);
    // The replay thread's form: it never holds a shared pointer to its own player.
    int readLocalFileFrame(PlayerDevice &device);
    int seekLocalFile(PlayerDevicePtr device, int position);
    int getLocalFilePlayPos(PlayerDevicePtr device);
    int closeLocalFile(PlayerDevicePtr device);
    // Files opened ahead on a worker thread for a player (the segments beside the one it
    // plays, and the one it left): openLocalFile takes one instead of opening the file
    // itself, so a seek into a neighbouring file, back into the file left, or the step to
    // the next one does not wait for the open. Files prepared before and not named again
    // are closed; drop closes all of a player's.
    void prepareLocalFiles(const PlayerDevice *device, const std::vector<std::string> &paths);
    void dropPreparedLocalFiles(const PlayerDevice *device);

    // Where the header and frames of local files go: ReplayData_CB unless set (empty resets).
    using LocalFrameSink = std::function<int(int64_t handle, int dataType, const char *data, int length,
                                             DKV_REPLAY_FRAME_HEADER *header)>;
    void setLocalFrameSink(LocalFrameSink sink) { m_localFrameSink = std::move(sink); }

    int reloadDevList() { return 0; }
    int reloadDevGroups() { return 0; }
    int reloadRecordConfig() { return 0; }

    // Registry access for the stream callbacks.
    PlayerDevicePtr deviceByPort(int64_t port) const;
    void setPortDevice(int64_t port, PlayerDevicePtr device);
    void erasePort(int64_t port);
    PlayerDevicePtr deviceByStream(int64_t handle) const;
    // A recording plays under (login handle, channel): two channels of one recorder at once.
    PlayerDevicePtr deviceByReplay(int64_t loginHandle, int channel) const;
    void setStreamDevice(int64_t handle, PlayerDevicePtr device);
    // A live stream's handle is known: a header that came before is applied now.
    void registerLiveStream(int64_t handle, PlayerDevicePtr device);
    void eraseStream(int64_t handle);

    // Stream callbacks. The LAN live and replay entries given to the SDK call the first
    // two; the local record-file reader calls ReplayData_CB with its file handle and no
    // header. Results: 0 handled or ignored, -1 no device, renderer, frame or port.
    int RealData_CB(int64_t streamHandle, int dataType, const char *data, int length,
                    const DKV_FRAME_HEADER *header);
    int ReplayData_CB(int64_t handle, int dataType, const char *data, int length,
                      const DKV_REPLAY_FRAME_HEADER *header);
    static int CloudStreamData_CB(const char *devId, int dataType, const char *data, unsigned length,
                                  const DKV_CLOUD_FRAME_HEADER *header);
    int ReplayData_CB_Cloud(int msgType, const void *msg, int length);
    static int DecData_CB(int port, FRAME_INFO *frame, void *user);

    // The sleep of the callbacks' retries (tests count instead of waiting).
    using RetrySleep = void (*)(int ms);
    static void setRetrySleep(RetrySleep sleep);
    static constexpr int kQueueFullTries = 300;

    // Record-type mask of a playback start, from the thirteen filter entries.
    static int recordTypeMask(const uint8_t filter[13]);
    struct ControlCall { int sdkCode; int first; int64_t second; };
    static ControlCall mapControl(int code, int64_t value);

    DevkoraImpl() = default;

private:
    // Opens the decoder port of a stream header into livePort (live) or replayPort.
    int openPort(const PlayerDevicePtr &device, const StreamHeader &header, bool playback, bool buildHeaders);
    int openPortFromStored(const PlayerDevicePtr &device, bool playback);
    static bool hasRenderer(const PlayerDevice &device);
    static int64_t playLogin(const PlayerDevice &device);
    static int64_t replayKey(int64_t loginHandle, int channel);
    static int lensOf(const PlayerDevice &device);
    int feedLocal(int64_t handle, int dataType, const char *data, int length, DKV_REPLAY_FRAME_HEADER *header);

    LocalFrameSink m_localFrameSink;   // set before files are read (tests)

    struct PreparedFile;
    using PreparedFilePtr = std::shared_ptr<PreparedFile>;
    // A prepared file of the path, taken out of the player's list (null when none).
    PreparedFilePtr takePreparedFile(const PlayerDevice *device, const std::string &path);
    // The file a player leaves for another, kept open among its prepared files.
    bool keepPlayedFile(const PlayerDevice *device, const std::string &path, int64_t handle, const LocalMediaInfo &info);
    static void abandon(const PreparedFilePtr &file);
    std::mutex m_preparedMutex;   // guards m_prepared
    std::map<const PlayerDevice *, std::map<std::string, PreparedFilePtr>> m_prepared;

    // Each registry has its own lock, held only around the map, never across an SDK call.
    mutable QMutex m_streamMutex, m_portMutex, m_loginMutex;
    QMap<int64_t, PlayerDevicePtr> m_ports, m_logins, m_streams;
    QMap<int64_t, PlayerDevicePtr> m_replays;   // keyed by replayKey
    // Live headers that came before their start call returned the stream's handle.
    QMap<int64_t, QByteArray> m_earlyHeaders;   // m_streamMutex
};
