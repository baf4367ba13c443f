#pragma once
// The playback registry: the player devices of the two playback windows and the local
// folders they write to.

#include "player_device.h"

#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class DevkoraTask;

class Global : public QObject
{
    Q_OBJECT
public:
    static std::shared_ptr<Global> instance();
    ~Global() override;

    // Manual recording, snapshot and playback backup folders (300 bytes each) and one
    // word. Each non-empty path is kept ending in a separator and its folder created.
    void setSystemConfig(const char *manualRecordPath, const char *snapshotPath,
                         const char *backupPath, int word);
    void reloadSystemConfig();
    QString manualRecordDir() const;
    QString snapshotDir() const;
    QString backupDir() const;

    // Player devices of the device-recording window (cloud first when found) and of the
    // PC-recording window (LAN first).
    void addRecordWndDevice(const PlayerDevicePtr &device, bool cloud);
    void addLocalReplayDevice(const PlayerDevicePtr &device, bool cloud);
    void removeAllDevices();
    PlayerDevicePtr findRecordWndDevice(const QString &devId) const;
    PlayerDevicePtr findLocalReplayDevice(const QString &devId) const;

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

    // Program exit: the workers stop posting until reloadSystemConfig.
    void shutdown();

    // The channel players of a device player join the record registry; its local twin gets
    // its own channel players with the same state, which join the local registry.
    void registerChannelDevices(PlayerDevicePtr device);

    void emitRecordWndDevStatusChange(PlayerDevicePtr device);
    void emitLocalReplayDevStatusChange(PlayerDevicePtr device);

signals:
    void signalRecordWndDevStatusChange(PlayerDevicePtr device);
    void signalLocalReplayDevStatusChange(PlayerDevicePtr device);

private:
    Global();

    mutable QMutex m_mutex;   // guards the four maps and the folders
    QMap<QString, PlayerDevicePtr> m_recordCloud, m_recordLan, m_localCloud, m_localLan;
    QString m_dirs[3];
    QString m_databasePath;
    DevkoraTask *m_recordWorker = nullptr;   // owned
    DevkoraTask *m_localWorker = nullptr;    // owned
    QPointer<QObject> m_recordWnd, m_localReplayWnd;
};
