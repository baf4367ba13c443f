#pragma once
// One media stream of a LAN session: a live view, a playback by time or a download. The
// link thread queues the device's frames (the frame data stays in the received payload,
// no copy) and the stream's own delivery thread hands them to the caller's callback, to
// the MP4 writer of a download, or to the recording of a live stream, so a slow callback
// delays only its own stream.

#include "devkora.h"
#include "link_messages.h"
#include "mp4_writer.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

class LanSession;

class MediaStream : public std::enable_shared_from_this<MediaStream> {
public:
    enum class Kind { Live, Playback, Download };

    MediaStream(Kind kind, int64_t handle, int64_t loginHandle, std::weak_ptr<LanSession> session);
    ~MediaStream();

    Kind kind() const { return m_kind; }
    int64_t handle() const { return m_handle; }
    int64_t loginHandle() const { return m_login; }
    uint32_t deviceId() const { return m_deviceId; }
    void setDeviceId(uint32_t id) { m_deviceId = id; }
    int channel1() const { return m_channel1; }
    int lens() const { return m_lens; }

    void setLive(DVK_RealDataCallBack cb, void *user) { m_liveCb = cb; m_liveUser = user; }
    void setPlace(int channel1, int lens) { m_channel1 = channel1; m_lens = lens; }
    // what a live stream was opened with: its stream selector and the caller's channel
    void setLiveSource(int selector, int channel) { m_liveSelector = selector; m_liveChannel = channel; }
    // Before start, for a live stream whose frames come from a thread of its own (not a
    // link shared by many streams): a frame pushed while nothing waits in the queue and
    // nothing is being delivered is delivered on the pushing thread, which saves a wake-up
    // of the stream's thread per frame. Order and dropping stay as they are.
    void setDirectDelivery(bool on) { m_direct = on; }
    int liveSelector() const { return m_liveSelector; }
    int liveChannel() const { return m_liveChannel; }
    // playback frame mode: key frames only (fast playback) or every frame
    void setKeyFramesOnly(bool on) { m_keyOnly = on; }
    // the file must not exist; negative when it cannot be created
    int setDownload(const std::string &path, int64_t startMs, int64_t endMs);
    // recording of a live stream into files named here, split every fileSeconds
    int startRecord(const QString &folderOrFile, int fileSeconds);
    void stopRecord();
    bool recording() const;

    void start();
    // once it returns no callback of this stream runs (a call from inside its own callback
    // returns at once, and nothing follows that callback)
    void stop();
    // removes the stream from its session and tells the device to stop sending
    void closeOnDevice();

    // link thread
    void pushHeader(const QByteArray &header);
    void pushFrame(const QByteArray &payload, const devkora::link::LinkMediaFrame &meta, int offset,
                   int size);
    void pushEnd(int status);

    // registry of open streams by handle, for the DVK_ calls
    static void add(const std::shared_ptr<MediaStream> &s);
    static std::shared_ptr<MediaStream> find(int64_t handle);
    static std::shared_ptr<MediaStream> take(int64_t handle);
    // the playback or download of a login at (channel + 1, lens)
    static std::shared_ptr<MediaStream> takePlace(int64_t login, Kind kind, int channel1, int lens);
    static std::shared_ptr<MediaStream> findPlace(int64_t login, Kind kind, int channel1, int lens);
    static std::vector<std::shared_ptr<MediaStream>> takeAll(int64_t login = 0);

private:
    struct Item {
        enum What : uint8_t { Header, Frame, End } what = Frame;
        uint8_t dataType = 0;
        bool key = false;
        uint16_t lens = 0;
        int offset = 0;
        int size = 0;
        int status = 0;
        double timeMs = 0;
        QByteArray bytes;   // the payload that holds the data (shared, not copied)
    };

    void run();
    void deliver(Item &item);
    void deliverDownload(Item &item);
    void finishDownload(int status);
    void recordFrame(const Item &item, const char *data);
    void reportRecordStop(int code);   // event DVK_EVENT_RECORD_STOPPED with the reason
    bool push(Item &&item, bool mayDrop);

    const Kind m_kind;
    const int64_t m_handle;
    const int64_t m_login;
    std::weak_ptr<LanSession> m_session;
    std::atomic<uint32_t> m_deviceId{0};
    int m_channel1 = 0;
    int m_lens = -1;
    int m_liveSelector = 0;
    int m_liveChannel = -1;
    std::atomic<bool> m_keyOnly{false};
    DVK_RealDataCallBack m_liveCb = nullptr;
    void *m_liveUser = nullptr;

    std::mutex m_mutex;   // guards m_queue, m_queuedBytes, m_stopped, m_dropUntilKey
    std::condition_variable m_wake;   // items queued, stop
    std::condition_variable m_room;   // room in the queue again
    std::deque<Item> m_queue;
    int64_t m_queuedBytes = 0;
    bool m_stopped = false;
    bool m_dropUntilKey = false;
    bool m_direct = false;
    bool m_delivering = false;   // a frame is being delivered (by either thread)
    std::mutex m_threadMutex;   // m_thread, m_threadId, m_joining
    std::thread m_thread;
    std::thread::id m_threadId;
    bool m_joining = false;     // a stop is joining the thread
    std::condition_variable m_threadJoined;

    // delivery thread only
    StreamHeader m_header{};
    bool m_hasHeader = false;

    // download (delivery thread after start)
    std::unique_ptr<Mp4Writer> m_download;
    std::string m_downloadPath;
    int64_t m_startMs = 0, m_endMs = 0;
    int m_lastPercent = -1;
    int64_t m_lastFrameMs = 0;
    bool m_done = false;

    // recording of a live stream
    void closeRecordFile();             // m_recordMutex held
    mutable std::mutex m_recordMutex;   // guards the recording values
    std::unique_ptr<Mp4Writer> m_recorder;
    QString m_recordTarget;
    QString m_recordPath;               // the open file's name once whole; written as "<name>.part"
    int m_recordSeconds = 1800;
    int64_t m_recordFileStart = 0;
    bool m_recordOn = false;
};
