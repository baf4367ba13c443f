#pragma once
// The playback registry: for every device of the device list one player for the
// device-playback window and one, its local twin, for the local-playback window, plus
// their channel players; the two event workers; the folders the playback side writes to.

#include "local_config_records.h"
#include "player_device.h"

#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <string>

class DevkoraTask;
struct DKV_DEV_INFO;

class Global : public QObject
{
    Q_OBJECT
public:
    using PlayerMap = QMap<QString, PlayerDevicePtr>;

    static std::shared_ptr<Global> instance();
    ~Global() override;

    // Device list side (GUI thread); a null record does nothing.
    void addDevice(const DKV_DEV_INFO *record);
    void removeDevice(const DKV_DEV_INFO *record);
    void updateDevice(const DKV_DEV_INFO *record);
    void updateChannel(const DKV_DEV_INFO *record, int channelIndex);
    void refreshDeviceChannels(const DKV_DEV_INFO *record);
    void renameDeviceId(const DKV_DEV_INFO *record, const std::string &newId);
    // Releases and forgets the device players of one side; channel and local maps stay.
    void removeAllDevices(bool cloud);
    PlayerMap getDeviceMap(bool cloud) const;

    // Player side. The device-playback lookup tries the cloud maps first, the local one
    // the LAN maps; both find channel keys. Safe from any thread.
    PlayerDevicePtr findRecordWndDevice(const QString &devId) const;
    PlayerDevicePtr findRecordWndDevice(const char *devId) const;
    PlayerDevicePtr findLocalReplayDevice(const QString &devId) const;
    PlayerDevicePtr findLocalReplayDevice(const char *devId) const;
    // A player of an id already registered refreshes the registered one, which stays.
    void addRecordWndDevice(const PlayerDevicePtr &device, bool notify);
    void addLocalReplayDevice(const PlayerDevicePtr &device, bool notify);
    void removeRecordWndDevice(const PlayerDevicePtr &device);
    void removeLocalReplayDevice(const PlayerDevicePtr &device);
    void registerChannelDevices(const PlayerDevicePtr &device);
    void createChannelDevice(const DKV_DEV_INFO *record, int channelIndex);
    void emitRecordWndDevStatusChange(PlayerDevicePtr device);
    void emitLocalReplayDevStatusChange(PlayerDevicePtr device);

    // Folders: the settings' picture, record and video paths, each kept ending in a
    // separator; true when all three folders exist. reloadSystemConfig also resumes the
    // workers after shutdown.
    bool reloadSystemConfig();
    bool setSystemConfig(const TStoragePaths *paths);
    QString appDir() const { return m_appDir; }
    QString pictureDir() const;
    QString recordDir() const;
    QString videoDir() const;
    int pictureFormat() const;

    // The local database: Vantora.db in the program directory unless set.
    QString databasePath() const;
    void setDatabasePath(const QString &path);

    // The playback windows; each becomes the receiver of its event worker.
    void setRecordWnd(QObject *window);
    void setLocalReplayWnd(QObject *window);
    DevkoraTask *recordWorker() const { return m_recordWorker; }
    DevkoraTask *localWorker() const { return m_localWorker; }

    // Posting to the device-playback worker (the first four) and the local-playback one.
    void postDeviceEvent(qint64 loginHandle, int event, const char *text);
    void postLanResponse(qint64 loginHandle, int answerWord, const char *xml);
    void postCloudMessage(int type, const void *data, int length);
    void postDevicePlayStatus(qint64 code, const char *devId, qint64 flag, qint64 value);
    void postPlayStatus(qint64 code, const char *devId, qint64 flag, qint64 value, const char *text);

    // Program exit: the device-playback players are released and the workers stop
    // posting until reloadSystemConfig.
    void shutdown();

signals:
    // Also emitted when no window is registered, for the page containers.
    void signalRecordWndDevStatusChange(PlayerDevicePtr device);
    void signalLocalReplayDevStatusChange(PlayerDevicePtr device);

private:
    Global();

    enum Side { Record = 0, Local = 1 };
    struct Maps {
        PlayerMap devices, channels;
    };
    Maps &maps(Side side, bool cloud) { return m_maps[side][cloud ? 0 : 1]; }
    PlayerDevicePtr find(Side side, const QString &devId) const;
    void addPlayer(Side side, const PlayerDevicePtr &device, bool notify);
    void removePlayer(Side side, const PlayerDevicePtr &device);
    void emitDevDataChange(Side side, const PlayerDevicePtr &device, const PlayerDevicePtr &old);
    void emitDevDataChange(Side side);
    void emitDevStatusChange(Side side);
    void emitDevSnChange(Side side, const QString &oldId, const PlayerDevicePtr &device);
    void callRemoveDevice(Side side, const PlayerDevicePtr &device);
    bool applyFolders();

    // One lock per side, held only around map operations: never across a player's
    // release, a signal or an SDK call.
    mutable QMutex m_mapMutex[2];
    Maps m_maps[2][2];   // [side][cloud, LAN]

    mutable QMutex m_folderMutex;   // folders, path settings, database path
    QString m_appDir, m_pictureDir, m_recordDir, m_videoDir, m_databasePath;
    TStoragePaths m_pathSettings{};

    DevkoraTask *m_recordWorker = nullptr;   // owned
    DevkoraTask *m_localWorker = nullptr;    // owned
    QPointer<QObject> m_recordWnd, m_localReplayWnd;
};
