#pragma once
// The one naming service of the process: keeps the names of devices and recorder
// channels the same in the local database, the device registry, the playback entries,
// the cloud account and, while the name-to-title sync is on, the devices' on-screen
// titles. Each exchange with a device is a DevNameManager operation made, queued and
// dropped here. GUI thread only.

#include "t_db_dev_info.h"
#include "t_nvr_channel_name.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

class DevNameManager;
class QTimer;
struct DKV_DEV_INFO;
struct __NetSDK_IPC_ENTRYV2;

class DevNameManagement : public QObject
{
    Q_OBJECT
public:
    static DevNameManagement *instance();

    static constexpr int kCheckIntervalMs = 30000;

    // The stored name (database row for devices, channel-name record for channels),
    // NUL-terminated in at most size - 1 bytes; empty when none.
    void getLocalName(const DKV_DEV_INFO *record, char *buffer, int size);
    void clearNameCache();
    // Display name of a searched device: its title while the sync is on, else its address.
    QString getSearchDeviceName(const __NetSDK_IPC_ENTRYV2 *entry) const;
    // Both rows receive the record's database row (the name-record form).
    static void toDbDeviceRecord(const DKV_DEV_INFO *record, TDbDevInfo *first, TDbDevInfo *second);

    void renameDevice(DKV_DEV_INFO *record, const QString &name);
    void renameNvrChannel(DKV_DEV_INFO *record, const QString &name);
    // Titles a configuration page has just written (key: login handle, or the cloud
    // device id as a number).
    void setChannelOsdTitle(int deviceKey, const QString &title, int channelIndex);
    void renameChannels(int deviceKey, const QMap<int, QString> &titles);

    void syncAllDevNamesToOsd();
    void syncDevNameToOsd(const char *registryId);
    void cancelDeviceSync(const DKV_DEV_INFO *record);
    // Drops every operation and stops the check timer (at exit).
    void stopAll();
    DevNameManager *createManager();

    // The name cut to the title line limits.
    static QString formatOsdTitle(const QString &name);

    // state read by the main window's tests and this service's own
    bool isOsdSyncEnabled() const { return m_osdSync; }
    bool isCheckTimerActive() const;
    int stopAllCount() const { return m_stopAllCount; }
    int operationCount() const { return m_operations.size(); }
    QList<DevNameManager *> operations() const { return m_operations.values(); }
    QStringList queuedChannels() const { return m_channelQueue.keys(); }

public slots:
    void slotSetDevNameSynDevOSD(bool bEnable);
    void slotCheckAllDevNameSynDevOSDTimeout();
    void slotDevNameOperationFinished(QString requestId);

private:
    DevNameManagement();

    void startOsdSync(DKV_DEV_INFO *record);
    void reloadLocalNames(bool cloud);
    // Queue key and camera id of a multi-lens camera's channel record.
    static void channelQueueKey(const DKV_DEV_INFO *record, QString *key, QString *cameraId);
    void dropOperation(const QString &requestId);

    struct RowCache {
        bool loaded = false;
        int count = 0;
        std::vector<TDbDevInfo> rows;
    };
    using ChannelNames = std::shared_ptr<std::vector<TNvrChannelName>>;

    bool m_osdSync = false;
    QTimer *m_checkTimer;
    QMap<QString, DevNameManager *> m_operations;   // owned
    QMap<QString, DKV_DEV_INFO *> m_channelQueue;
    std::unique_ptr<RowCache> m_lanRows, m_cloudRows;
    QMap<QString, ChannelNames> m_channelNames;     // null: the read failed
    int m_stopAllCount = 0;
};
