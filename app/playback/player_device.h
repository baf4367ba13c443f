#pragma once
// Per-device playback controller. It carries its own copies of the device record's
// kind, feature, online and data-plan fields, kept in step by the playback registry
// and windows, so the playback side can decide without the record.

#include <QByteArray>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>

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
    QString devName;            // the name the playback lists show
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
    QByteArray videoHeader;     // media headers the replay port was opened with
    QByteArray audioHeader;
    bool soundOn = false;

    void stopSound() { soundOn = false; }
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
    std::string m_dev_sn;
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

    // Channel players, keyed by makeChannelKey.
    void addChannelDevice(int channelIndex, const PlayerDevicePtr &device);
    PlayerDevicePtr getChannelDevice(int channelIndex) const;
    // A camera with several lenses, each shown as a channel.
    bool isMultiChannelIpc() const;

signals:
    void replayRestartRequested();

private:
    QMap<QString, PlayerDevicePtr> m_channels;
};

// Key of channel n (counted from 0) of a device: the id, "-CH-" and n + 1.
QString makeChannelKey(const QString &deviceId, int channelIndex);
