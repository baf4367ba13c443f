#pragma once
// Live streams of the devices: a record's two stream slots (0 main, 1 sub) each carry
// one device stream and the windows that show it. The first window opens the stream,
// its media description takes a pooled play port, decoded pictures go to every window
// of the slot and the last window to leave closes the stream.

#include <QObject>

#include <cstdint>

struct DKV_DEV_INFO;
struct DKV_FRAME_HEADER;
struct FRAME_INFO;
struct CloudStreamHeaderMsg;
struct DKV_CLOUD_FRAME_HEADER;
class QWidget;
class AudioPlayer;

// Payload of EVT_PLAYER_EVENT; the receiver deletes it.
struct TPlayerEventInfo {
    int32_t port = 0;
    int32_t event = 0;
    int64_t value = 0;
    int32_t value2 = 0;
    int32_t reserved = 0;
    DKV_DEV_INFO *devInfo = nullptr;
};

class VideoManagement : public QObject
{
    Q_OBJECT
public:
    VideoManagement();
    ~VideoManagement() override;

    // Hands LAN time synchronisation to the device: 0 (nothing done) for a cloud
    // device, -1 for a null record, else 0 whatever the device answers.
    int setTimeSync(DKV_DEV_INFO *device, bool enabled, int maxTimeError, int interval);

    // The cloud serves one stream of a device at a time: a window asking a cloud device's
    // other stream while one runs joins the running one (windowStream says which), and its
    // stop finds it there.
    int startVideo(DKV_DEV_INFO *device, QWidget *window, int stream);
    int stopVideo(DKV_DEV_INFO *device, QWidget *window, int stream, bool releaseWakeUp);
    // The slot whose list holds the window, else fallback.
    static int windowStream(DKV_DEV_INFO *device, QWidget *window, int fallback);
    int switchStream(DKV_DEV_INFO *device, QWidget *window, int stream);
    int switchAllStream(DKV_DEV_INFO *device, int stream);
    int replaceStreamWindow(DKV_DEV_INFO *device, QWidget *oldWindow, QWidget *newWindow, int stream);
    // The scheduled recorder binds the record itself as the slot's window.
    int startRecordVideo(DKV_DEV_INFO *device, int stream);
    int stopRecordVideo(DKV_DEV_INFO *device, int stream);

    // Removes a record for good: both slots closed (device stream stopped, callbacks
    // cleared, port pooled), then the registry drops the record and it is freed. With
    // the stops' guarantees no stream or decode callback reaches it afterwards.
    // 0, -1 for a null record.
    int removeDevice(DKV_DEV_INFO *device);

    // LAN sign-in and out; cloud devices need none (0, nothing called).
    int loginDevice(DKV_DEV_INFO *device);
    int logoutDevice2(DKV_DEV_INFO *device);
    // Manual recording of a live stream to a file: the SDK's result.
    int startRecordToFile(DKV_DEV_INFO *device, int stream, const char *path);
    int stopRecordToFile(DKV_DEV_INFO *device, int stream);
    // The live player's format from the record's audio description.
    void SetFormat(DKV_DEV_INFO *device);
    void startAudioPlay();
    void stopAudioPlay();

    // Cloud message 8196 of the given length.
    int onCloudStreamHeader(const CloudStreamHeaderMsg *msg, int length);

    // The window-list entry that stands for the recorder.
    static QWidget *recorderEntry(DKV_DEV_INFO *device) { return reinterpret_cast<QWidget *>(device); }

    AudioPlayer *audioPlayer() const { return m_audioPlayer; }

signals:
    // A live record's use of its streams changed (on the GUI thread, the record checked
    // still live): the live view refreshes its row.
    void signalDeviceRowChanged(DKV_DEV_INFO *device);

private:
    // Closes a slot at once, whatever windows remain: port pooled, device stream stopped.
    void closeSlot(DKV_DEV_INFO *device, int stream);
    // Takes a port for the slot from its stored header (LAN).
    int openPortFromHeader(DKV_DEV_INFO *device, int stream);

    AudioPlayer *m_audioPlayer = nullptr;
};

// The device SDK's and the playback library's callbacks.
int funRealDataCallBack(int64_t streamHandle, int dataType, char *data, int length, DKV_FRAME_HEADER *header);
int funCloudRealDataCallBack(const char *key, int dataType, const char *data, unsigned length,
                             const DKV_CLOUD_FRAME_HEADER *header);
int funDecDataCallBack(int port, FRAME_INFO *frame, void *user);
int funDecEventCallBack(int port, int event, int64_t value, int value2, void *user);
