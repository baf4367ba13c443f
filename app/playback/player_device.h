#pragma once
// Per-device playback controller. It carries its own copies of the device record's
// kind, feature, online and data-plan fields, kept in step by the playback registry
// and windows, so the playback side can decide without the record.

#include "archive_record.h"
#include "movira.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <cstddef>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class OpenglRender2;
class D3DRender2;
class VideoWidget;
class VideoWidget_D3D;

class PlayerDevice;
class RecordFileQuery;
using PlayerDevicePtr = std::shared_ptr<PlayerDevice>;

// The device's address and login texts as one 2,948-byte block, laid out like the SDK's
// device descriptions so that one can be copied in whole.
struct PlayerLoginBlock {
    char m_dev_id_text[32] = {};
    char m_login_user_text[40] = {};
    char m_login_password_text[40] = {};
    int32_t m_rtsp_port = 554;
    int32_t m_dev_port = 8091;
    char m_login_addr[64] = {};
    char m_login_more[2764] = {};   // further address and login texts of the description
};
static_assert(sizeof(PlayerLoginBlock) == 2948, "login block size");
static_assert(offsetof(PlayerLoginBlock, m_login_user_text) == 32 && offsetof(PlayerLoginBlock, m_login_password_text) == 72
                  && offsetof(PlayerLoginBlock, m_rtsp_port) == 112 && offsetof(PlayerLoginBlock, m_dev_port) == 116
                  && offsetof(PlayerLoginBlock, m_login_addr) == 120,
              "login block layout");

// The media description of an open PC recording file, as the file reader returns it.
#pragma pack(push, 1)
struct LocalMediaInfo {
    char devId[32];
    char path[1028];
    uint8_t zero[8];
    uint16_t hasVideo;
    uint16_t hasAudio;
    uint8_t video[536];   // the SDK's TV_VideoParams
    uint8_t audio[276];   // the SDK's TV_AudioParams
};
#pragma pack(pop)
static_assert(sizeof(LocalMediaInfo) == 1884, "LocalMediaInfo");
static_assert(offsetof(LocalMediaInfo, path) == 32 && offsetof(LocalMediaInfo, hasVideo) == 1068
                  && offsetof(LocalMediaInfo, hasAudio) == 1070 && offsetof(LocalMediaInfo, video) == 1072
                  && offsetof(LocalMediaInfo, audio) == 1608,
              "LocalMediaInfo layout");

class PlayerDevice : public QThread, public std::enable_shared_from_this<PlayerDevice>, public PlayerLoginBlock {
    Q_OBJECT
public:
private:
    struct Key {
        explicit Key() = default;
    };

public:
    // Only create() can make the key: a player is always held by a PlayerDevicePtr, so
    // shared_from_this (which every command passes) never throws.
    PlayerDevice(Key, QObject *parent = nullptr);
    ~PlayerDevice() override;
    static PlayerDevicePtr create() { return std::make_shared<PlayerDevice>(Key{}); }

    QString m_dev_id;              // channel players: device id, "-CH-", channel from 1
    QString groupName;
    std::string m_login_user;
    std::string m_login_password;
    int64_t seq = 0;
    uint8_t isTop = 0;
    int64_t groupId = 0;
    std::string m_channel_states;   // one state digit per channel player
    int32_t m_kind = 0;        // as the record's kind word
    uint64_t m_feature = 0;       // the cloud's feature bits
    int32_t m_network_mode = -1;   // the device's NetWorkMode
    uint8_t m_online = 0;
    uint8_t m_online_4g = 0;
    int32_t isTstCard = 1;
    int32_t comboType = 0;
    int32_t remind = 0;
    uint8_t isLifeFree = 0;
    int32_t m_is_owner = 0;
    QString m_share_permission;
    int32_t devSubType = 0;
    int32_t m_channel_index = -1;
    PlayerDevicePtr m_parent;     // empty for a device player
    QString m_capability_text;     // the device's capability word list (its answer to 1020)
    QString capabilityV2Text;   // its version-2 capability list (its answer to 1800)

    // LAN login and the streams the SDK facade runs for this player.
    int64_t m_login_handle = 0;
    uint8_t sharedLogin = 0;    // the handle is the device list's: never logged out here
    int64_t streamHandle = -1;  // live handle; 0 while a recording plays; file handle
    int64_t livePort = -1;
    int64_t m_play_port = -1;
    uint8_t m_live_active = 0;
    uint8_t m_replay_active = 0;
    uint8_t endNotified = 0;
    int32_t m_live_stream = 1;
    int32_t watchOption = 0;
    std::atomic<int32_t> m_speed{0};   // below 0 slow (1/-n), 0 normal, above 0 fast (n times)
    int32_t m_frame_mode = 0;
    uint8_t m_type_filter[13] = {};
    QString recordQuery;
    // Media headers the playback port was opened with; headerFlags 1 video, 257 both.
    int32_t headerFlags = 0;
    VideoMediaHeader videoHeader{};
    AudioMediaHeader audioHeader{};
    AudioMediaHeader m_audio_header{};   // the format sound output was last started with
    int32_t audioSource = 0;    // identity under which the audio player takes our sound
    std::atomic<int32_t> m_trace_clicks{0};   // non-zero: every data callback writes a debug trace
    bool m_local_source = false;  // the player of the local-playback window (PC recordings)
    std::string m_local_file;
    int64_t m_file_handle = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int32_t> m_play_state{7};
    // The cell renderers showing this device, by render mode; null when none.
    OpenglRender2 *glRender = nullptr;
    D3DRender2 *d3dRender = nullptr;
    bool m_sound_on = false;

    void stopSound() { m_sound_on = false; }
    // From each decoded video frame: the decoder's 32-bit stamp, widened again from the
    // last frame handed to the decoder (device times are ms since 1970).
    void noteInputTime(double ms) { m_lastInputMs.store(int64_t(ms)); }
    // From the decode thread for every drawn video frame: a device playback's recording
    // time (possibly cut to 32 bits) or a PC file's ms from its start.
    void setCurrentPlayTime(double ms);
    // The position as ms since the epoch: the frame last drawn, for a PC file the current
    // segment's start plus the file time; before the first frame the first segment's start
    // (or m_day_start).
    double currentPlayTime() const;
    void setAudioFormat(const AudioMediaHeader *header);

    // Stops playback of the device (sound and the SDK's playback; local-file players
    // close their file instead).
    int stopReplay();
    int stopLocalReplay();
    // Drops the channel players from the registry, stops live play and playback, frees
    // the cells and logs out an own login.
    void release();
    // Re-keys the channel players under a new device id.
    void changeDeviceId(const std::string &newId);
    // The device refused a playback control: the window restarts playback where it is.
    void replayFromCurrentTime() { emit replayRestartRequested(); }
    // Restarts device playback at the position reached (or at m_start_time before a frame).
    int restartAtCurrentTime();

    // Kind predicates.
    bool isIpc() const { return !m_parent && isCameraKind(); }
    bool isNvr() const { return !m_parent && (m_kind == 1 || m_kind == 3); }
    bool isOnvif() const { return m_kind == 4 || m_kind == 8; }
    bool isLoggedIn() const { return m_kind == 2 || m_kind == 3 || m_login_handle != 0; }
    bool isCameraKind() const { return m_kind == 0 || m_kind == 2 || m_kind == 4 || m_kind == 8; }
    std::string getDisplayName() const;

    // Device playback through the facade: start at "yyyyMMddHHmmss", the play-control
    // codes 1 pause, 2 resume, 3 speed, 4 second speed, 5 seek, 6 single frame, 7 stop
    // (seek: seconds since the epoch, for a PC file seconds from its start).
    int startReplayAt(const char *time);
    int playControl(int code, int64_t value);
    // The client-side speed: stored and given to the port's pacing (slow speeds included).
    void setSpeed(int speed);

    // The login handle, logging in through the facade when there is none yet.
    int64_t login();
    int64_t startRealPlay();
    int stopRealPlay();
    // Record queries; the answers come back through the workers into the day lists.
    int queryLocalRecords();
    int queryDeviceRecords();
    // A day "yyyyMMdd" empties that day's list first; a month "yyyyMM" (the calendar's
    // mask) leaves every day's segments alone.
    int queryRecordsOfDay(const char *key);
    int requestDiskStatus();
    // The device's record-file search (command 1021), kept for its paging; GUI thread.
    RecordFileQuery &recordFileQuery();

    // PC recording files on the replay thread: 0 or the reader's error. A start position
    // (seconds from the file start, 0 or more) opens the file there and reads the first
    // frames unpaced, as a seek does; while a file plays, the new one takes its place on the
    // same replay thread and decoder port (a seek into another file).
    int startLocalReplay(const char *path, int startSeconds = -1);
    // Segment selection of the current day (m_day_start .. ms since the epoch).
    ArchiveRecordPtr getRecord(int index) const;
    int indexOfRecordAt(int64_t t) const;
    int findRecordIndex(int64_t t) const;
    int64_t selectRecordAt(const QList<ArchiveRecordPtr> &records, int64_t &t);
    ArchiveRecordPtr currentRecord() const;
    int currentRecordIndex() const;
    // Segment index of the current day becomes the current segment; false (nothing
    // changed) for an index outside the day's list.
    bool setCurrentRecord(int index);
    // The shared playback audio output paused or resumed, queued behind the pause or
    // resume that a play control posts.
    void setSoundPaused(bool paused);
    bool nextRecord();
    bool isAboutToFinish() const;
    // The bound cell of the render type in force grabs its next frame for path and hands
    // it to its `captured` signal; false without a cell.
    bool capture(const char *path);
    // The position of the last drawn frame as the decoder gave it; 0 before the first.
    double drawnTime() const { return m_current_time.load(); }

    std::atomic<int32_t> m_play_status{-1};   // kept by the windows: 0 playing, 1 paused, 7 stopped
    // State the playback windows keep on the player.
    std::atomic<bool> m_frame_shown{false};   // a frame was drawn since the last start (set on the decode thread)
    bool m_manual_recording = false;  // a manual recording of the playback runs
    std::string m_record_dir;         // its folder
    bool m_shown_playing = false;     // the play button showed playing since the last pause, stop or start
    int64_t m_seek_tick = 0;          // a pending seek of the device playback window
    int64_t m_seek_tries = 0;
    int64_t m_seek_target = 0;
    int32_t m_play_error = 0;         // -1 after a cloud device refused a playback start
    int32_t m_record_source = 1;      // 0 PC recordings, 1 device recordings
    QString m_status_text;            // why the device's last playback failed
    int32_t m_cell_index = -1;
    QString m_channel_name;
    std::string m_start_time;       // "yyyyMMddHHmmss" device playback last (re)started at
    int64_t m_day_start = 0;        // 00:00 of the queried day, ms since the epoch
    std::atomic<bool> m_finish_noted{false};   // play end posted for the open file (once per file)
    // The day's last file (local playback) or the device's day (device playback) was played
    // to its end and the player waits there, its cell stopped; play and seeks start it
    // again. Cleared when a file opens, a replay starts or the replay stops.
    bool m_day_played_out = false;
    // ---- PC-file replay of the local playback window
    double m_base_time = 0;   // start of the segment last started or sought, ms since the epoch
    double currentFileTime() const { return m_current_time.load(); }   // ms into the open file
    void setCurrentRecord(const ArchiveRecordPtr &record, int index);
    void setChannelName(const QString &name) { m_channel_name = name; }
    // ----
    // A lens of a two-lens camera, addressed by its channel number.
    bool isMultiChannelIpcChannel() const { return m_parent && m_channel_index >= 0 && (m_feature & 0x1); }

    // Kept in step with the device record by the playback containers.
    bool liveViewing = false;
    bool recording = false;
    bool dormant = false;
    uint8_t boundVersion = 0;
    bool m_password_ok = true;  // cleared when the device refuses the password
    int32_t m_channel_protocol = 0;   // recorder channel: 0 ZEL, 1 ONVIF, 2 RTSP, 3 ZRTC
    uint64_t lastHeartTime = 0;

    // What the playback cells read and write.
    std::string m_dev_name;
    std::string m_dev_sn;       // channel players: the parent's id
    bool factoryRestored = false;   // with a refused password: restored to factory settings
    QString reminderText;           // the reminder a cell shows for the device
    // The low-power wake-up: the timer belongs to this player (made on the first wake-up,
    // this object its parent), its timeout connected to the cell that runs the wake-up.
    QTimer *m_wake_timer = nullptr;
    int32_t m_wake_state = 0;       // 1 waking, 2 woken, 3 failed
    // The device playback window's wake poll, owned by this player. Apart from the cell's
    // m_wake_timer: replacing that one would stop the cell's wake requests.
    QTimer *m_wake_poll_timer = nullptr;
    int32_t wakeAttempts = 0;

    // The playback cell that shows this device, per renderer.
    bool boundToCell = false;
    QPointer<VideoWidget> m_gl_cell;        // not owned
    QPointer<VideoWidget_D3D> m_d3d_cell;

    // Channel players, in the order they were added, under their devId.
    using ChannelList = std::vector<std::pair<std::string, PlayerDevicePtr>>;
    // Appends the child unless one of its id is listed; the child's parent becomes this.
    void addChannelDevice(const PlayerDevicePtr &child);
    PlayerDevicePtr getChannelDevice(int channelIndex) const;
    ChannelList getChannelDevices() const;
    // A camera with several lenses, each shown as a channel.
    bool isMultiChannelIpc() const;


    // The day whose segments the time line shows, "yyyyMMdd"; today at construction.
    QString m_day;
    // PC recordings kept by the local search: 1 only "vv" files, 0 only "av", else all;
    // a positive stream filter keeps only files whose number plus 1 equals it.
    int32_t m_media_filter = 2;
    int32_t m_stream_filter = 0;

    // Reading of the open local record file (m_file_handle, taken under fileMutex).
    uint8_t resetPending = 0;
    int32_t frameKeyFlag = 0;
    int32_t frameKind = 0;
    int64_t frameOffset = 0;
    int64_t frameTime = 0;
    LocalMediaInfo m_file_info{};       // the 1,884-byte media description of the open file
    std::mutex fileMutex;           // a read holds it, so a close waits for a running read


    // Segments per day, each list sorted by start. A null day is the current day.
    void addRecord(ArchiveRecordPtr segment, const char *day);
    // the day's whole list at once, in start order (a scan of a day that may be playing)
    void setDayRecords(const QList<ArchiveRecordPtr> &segments, const char *day);
    // into a list in start order, before the first segment whose start is not earlier
    static void insertByStart(QList<ArchiveRecordPtr> &list, ArchiveRecordPtr segment);
    void clearRecords(const char *day);
    QList<ArchiveRecordPtr> getRecords(const char *day) const;
    // Record-day mask of a month "yyyyMM": one '0'/'1' per day.
    void setRecordDayMask(const QString &month, const QString &mask);
    QString getRecordDayMask(const QString &month) const;

    // Digit i of m_channel_states for channel player i: 0 offline, 1 online, 2 password refused.
    void updateChannelStates(bool setPasswordAccepted);
    bool isNvrChannel() const { return (m_kind == 1 || m_kind == 3) && m_parent; }
    // The PC recording folder name: the device id, or id "-CH-" n for a channel player.
    std::string getChannelKey() const;

public slots:
    // Pacing of the decoder port: pause while its queue is full, resume once it drained.
    void slotPausePlay(int port, bool bPausePlay);
    void slotSkipPlay(int port, double timestamp);

signals:
    void replayRestartRequested();

protected:
    void run() override;

private:
    void postPlayEnd();   // once per opened file
    mutable std::mutex m_channel_mutex;   // the list is read by SDK threads through lookups
    ChannelList m_channels;
    std::atomic<int64_t> m_lastInputMs{0};
    std::atomic<double> m_current_time{0};   // last drawn frame (see setCurrentPlayTime)
    std::atomic<bool> m_about_finish_logged{false};
    // Video frames read unpaced after a seek: the decoder's frame threads hold back this
    // many pictures, which paced reading would turn into a visible delay.
    std::atomic<int> m_seek_burst{0};
    static constexpr int kSeekBurstFrames = 8;
    ArchiveRecordPtr m_current_record;      // under m_data_mutex
    int32_t m_current_record_index = -1;
    // The replay thread: waits on m_wake for a change of m_wake_seq, so no wake is lost.
    void wakeReplay();
    bool waitForWake(uint64_t &seen);
    std::mutex m_wait_mutex;
    std::condition_variable m_wake;
    uint64_t m_wake_seq = 0;                // under m_wait_mutex
    // Written and read on the replay thread only.
    bool m_frame_is_video = false;
    int64_t m_frame_duration = 0;
    int64_t m_frame_read_ms = 0;            // monotonic clock
    mutable std::mutex m_data_mutex;   // guards m_records, m_day_masks and the current segment; never held across a facade call
    QMap<QString, QList<ArchiveRecordPtr>> m_records;
    QMap<QString, QString> m_day_masks;
    std::unique_ptr<RecordFileQuery> m_file_query;
};

Q_DECLARE_METATYPE(PlayerDevicePtr)

// Key of channel n (counted from 0) of a device: the id, "-CH-" and n + 1.
QString makeChannelKey(const QString &deviceId, int channelIndex);
