#pragma once
// Per-device playback controller. It carries its own copies of the device record's
// kind, feature, online and data-plan fields, kept in step by the playback registry
// and windows, so the playback side can decide without the record.

#include "archive_record.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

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

    // The playback cell that shows this device, per renderer.
    bool boundToCell = false;
    QPointer<PlaybackCell> openglCell;
    QPointer<PlaybackCell> d3dCell;

    // Channel players, keyed by makeChannelKey.
    void addChannelDevice(int channelIndex, const PlayerDevicePtr &device);
    PlayerDevicePtr getChannelDevice(int channelIndex) const;
    // A camera with several lenses, each shown as a channel.
    bool isMultiChannelIpc() const;

    // Identity and login copied from the device record (channel players from their parent).
    char szDevId[32] = {};
    QString devName;
    QString devSn;
    QString groupName;
    QString loginUser;
    QString loginPassword;
    uint8_t isBindVersion = 0;
    uint8_t passwordAccepted = 1;   // cleared when the device reports a password error
    QString channelStates;          // one character per channel: '0' offline, '1' online, '2' password error
    QString capabilityV2Text;       // the device's second capability list (its answer to 1800)

    // The day whose segments the time line shows, "yyyyMMdd"; today at construction.
    QString currentDay;
    // PC recordings kept by the local search: 1 only "vv" files, 0 only "av", else all;
    // a positive stream filter keeps only files whose number plus 1 equals it.
    int32_t mediaFilter = 2;
    int32_t streamFilter = 0;

    // Local record file (the local-playback twin).
    uint8_t localSource = 0;
    QString localFilePath;
    int64_t fileHandle = 0;         // 0 when no file is open; taken under fileMutex
    std::atomic<uint8_t> replayStop{0};
    std::atomic<int32_t> playState{7};
    uint8_t resetPending = 0;
    int32_t frameKeyFlag = 0;
    int32_t frameKind = 0;
    int64_t frameOffset = 0;
    int64_t frameTime = 0;
    QByteArray localFileInfo;       // the 1,884-byte media description of the open file
    std::mutex fileMutex;           // a read holds it, so a close waits for a running read

    void setLocalFileInfo(const char *info);

    // Segments per day, each list sorted by start. A null day is the current day.
    void addRecord(ArchiveRecordPtr segment, const char *day);
    void clearRecords(const char *day);
    QList<ArchiveRecordPtr> getRecords(const char *day) const;
    // Record-day mask of a month "yyyyMM": one '0'/'1' per day.
    void setRecordDayMask(const QString &month, const QString &mask);
    QString getRecordDayMask(const QString &month) const;

    // The channel players in key order; the child keeps its own id as key.
    void addChannelDevice(PlayerDevicePtr child);
    QList<QPair<QString, PlayerDevicePtr>> getChannelDevices() const;
    // Digit i of channelStates for channel player i: 0 offline, 1 online, 2 password refused.
    void updateChannelStates(bool setPasswordAccepted);
    bool isNvrChannel() const { return (devKind == 1 || devKind == 3) && parent; }
    // The PC recording folder name: the device id, or id "-CH-" n for a channel player.
    std::string getChannelKey() const;

signals:
    void replayRestartRequested();

private:
    QMap<QString, PlayerDevicePtr> m_channels;
    mutable QMutex m_recordMutex;   // guards m_records and m_dayMasks
    QMap<QString, QList<ArchiveRecordPtr>> m_records;
    QMap<QString, QString> m_dayMasks;
};

// Key of channel n (counted from 0) of a device: the id, "-CH-" and n + 1.
QString makeChannelKey(const QString &deviceId, int channelIndex);
