#pragma once
// Per-device playback controller. It carries its own copies of the device record's
// kind, feature, online and data-plan fields, kept in step by the playback registry
// and windows, so the playback side can decide without the record.

#include "movira.h"

#include <QByteArray>
#include <QMetaType>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class OpenglRender2;
class D3DRender2;

class PlayerDevice;
using PlayerDevicePtr = std::shared_ptr<PlayerDevice>;

// A cell of a playback window that shows one device: video, or a status text instead.
class PlaybackCell : public QWidget {
    Q_OBJECT
public:
    explicit PlaybackCell(QWidget *parent = nullptr) : QWidget(parent) {}
    bool statusShown = false;
    QString statusText;
};

class PlayerDevice : public QThread, public std::enable_shared_from_this<PlayerDevice> {
    Q_OBJECT
public:
    explicit PlayerDevice(QObject *parent = nullptr);
    ~PlayerDevice() override;

    QString devId;              // channel players: device id, "-CH-", channel from 1
    char m_dev_id_text[32] = {};
    QString groupName;
    std::string m_login_user;
    std::string m_login_password;
    int64_t seq = 0;
    uint8_t isTop = 0;
    int64_t groupId = 0;
    std::string m_channel_states;   // one state digit per channel player
    int32_t devKind = 0;        // as the record's kind word
    uint64_t feature = 0;       // the cloud's feature bits
    int32_t netWorkMode = -1;   // the device's NetWorkMode
    uint8_t isOnline = 0;
    uint8_t onlineStatus4g = 0;
    int32_t isTstCard = 1;
    int32_t comboType = 0;
    int32_t remind = 0;
    uint8_t isLifeFree = 0;
    int32_t isBinder = 0;
    QString sharePermission;
    int32_t devSubType = 0;
    int32_t channel = -1;
    PlayerDevicePtr parent;     // empty for a device player
    QString capabilityText;     // the device's capability word list (its answer to 1020)
    QString capabilityV2Text;   // its version-2 capability list (its answer to 1800)

    // LAN login and the streams the SDK facade runs for this player.
    char szAddress[64] = {};
    int32_t iCmdPort = 8091;
    int32_t iMediaPort = 554;
    char szUser[40] = {};
    char szPassword[40] = {};
    int64_t loginHandle = 0;
    uint8_t sharedLogin = 0;    // the handle is the device list's: never logged out here
    int64_t streamHandle = -1;  // live handle; 0 while a recording plays; file handle
    int64_t livePort = -1;
    int64_t replayPort = -1;
    uint8_t liveActive = 0;
    uint8_t replayActive = 0;
    uint8_t endNotified = 0;
    int32_t streamIndex = 1;
    int32_t watchOption = 0;
    int32_t speed = 0;          // below 0 slow, 0 normal, above 0 fast
    int32_t frameMode = 0;
    uint8_t recordTypeFilter[13] = {};
    QString recordQuery;
    // Media headers the playback port was opened with; headerFlags 1 video, 257 both.
    int32_t headerFlags = 0;
    VideoMediaHeader videoHeader{};
    AudioMediaHeader audioHeader{};
    AudioMediaHeader m_audio_header{};   // the format sound output was last started with
    int32_t audioSource = 0;    // identity under which the audio player takes our sound
    int32_t m_trace_clicks = 0;   // non-zero: every data callback writes a debug trace
    bool m_local_source = false;  // the player of the local-playback window (PC recordings)
    std::string m_local_file;
    int64_t m_file_handle = 0;
    std::atomic<bool> m_stop{false};
    int32_t m_play_state = 7;
    // The cell renderers showing this device, by render mode; null when none.
    OpenglRender2 *glRender = nullptr;
    D3DRender2 *d3dRender = nullptr;
    bool soundOn = false;

    void stopSound() { soundOn = false; }
    // From each decoded video frame: the decoder's 32-bit stamp, widened again from the
    // last frame handed to the decoder (device times are ms since 1970).
    void noteInputTime(double ms) { m_lastInputMs.store(int64_t(ms)); }
    void setCurrentPlayTime(double ms);
    double currentPlayTime() const { return m_currentPlayTime.load(); }
    void setAudioFormat(const AudioMediaHeader *header);

    // Stops playback of the device (sound and the SDK's playback; local-file players
    // close their file instead).
    void stopReplay();
    void stopLocalReplay();
    // Drops the channel players from the registry, stops live play and playback, frees
    // the cells and logs out an own login.
    void release();
    // Re-keys the channel players under a new device id.
    void changeDeviceId(const std::string &newId);
    // The device refused a playback control: the window restarts playback where it is.
    void replayFromCurrentTime() { emit replayRestartRequested(); }
    // A lens of a two-lens camera, addressed by its channel number.
    bool isMultiChannelIpcChannel() const { return parent && channel >= 0 && (feature & 0x1); }

    // Kept in step with the device record by the playback containers.
    bool liveViewing = false;
    bool recording = false;
    bool dormant = false;
    uint8_t boundVersion = 0;
    bool passwordValid = true;  // cloud devices only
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
    int32_t wakeAttempts = 0;

    // The playback cell that shows this device, per renderer.
    bool boundToCell = false;
    QPointer<PlaybackCell> openglCell;
    QPointer<PlaybackCell> d3dCell;

    // Channel players, in the order they were added, under their devId.
    using ChannelList = std::vector<std::pair<std::string, PlayerDevicePtr>>;
    // Appends the child unless one of its id is listed; the child's parent becomes this.
    void addChannelDevice(const PlayerDevicePtr &child);
    PlayerDevicePtr getChannelDevice(int channelIndex) const;
    ChannelList getChannelDevices() const;
    // A camera with several lenses, each shown as a channel.
    bool isMultiChannelIpc() const;

signals:
    void replayRestartRequested();

private:
    mutable QMutex m_channelMutex;   // the list is read by SDK threads through lookups
    ChannelList m_channels;
    std::atomic<int64_t> m_lastInputMs{0};
    std::atomic<double> m_currentPlayTime{0};
};

Q_DECLARE_METATYPE(PlayerDevicePtr)

// Key of channel n (counted from 0) of a device: the id, "-CH-" and n + 1.
QString makeChannelKey(const QString &deviceId, int channelIndex);
