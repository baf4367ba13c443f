#pragma once

#include <QDialog>
#include <QMap>
#include <QStringList>

struct DKV_DEV_INFO;
struct TDevResponseInfo;

// The batch firmware and configuration operation dialog: its rows are the online
// devices the operation can run on.
class BatchOperationDlg : public QDialog
{
    Q_OBJECT
public:
    explicit BatchOperationDlg(QWidget *parent = nullptr);

    // Device events 2, 3 and 5 (offline, removed) drop the device's row; 4 (online)
    // adds it again.
    void onDeviceStateChanged(TDevResponseInfo *event);
    void addDeviceRow(qint64 loginHandle);
    QList<qint64> rows() const { return m_rows; }

    // Before every show: the rows are the online LAN devices again, the counters start
    // over and the update host follows UI_CONFIG/TestMode.
    void prepareShow();
    // Answers of the batch operations (1001, 1009, 1022) and the restart, reset and
    // time-sync results (1005, 1007, 3010, 1096, 1801, 3022); the latest per device is kept.
    void onDeviceResponse(TDevResponseInfo *response);
    // A device's new file-system version ends its pending upgrade wait.
    void updateDeviceVersion(DKV_DEV_INFO *device);

    int prepareCount() const { return m_prepareCount; }
    bool usesTestHost() const { return m_testHost; }
    QMap<qint64, int> lastAnswers() const { return m_lastAnswers; }
    QMap<qint64, QString> versions() const { return m_versions; }
    QList<qint64> pendingUpgrades() const { return m_pendingUpgrades; }
    void setPendingUpgrade(qint64 loginHandle) { m_pendingUpgrades << loginHandle; }

    // A downloaded cloud firmware file by the MD5 of its contents (case ignored): the first
    // file of the cloud firmware folder that has it, symbolic links skipped. An empty MD5
    // finds nothing; path is left alone then.
    bool findCloudFirmwareFile(const QString &md5, QString &path);
    QString cloudFirmwareDir() const { return m_cloudFirmwareDir; }
    // The identity text from its first '_' up to its last '_' (excluded) when it has two;
    // -1 for an empty text, else 0.
    static int cutIdentity(QString &text);

private:
    QList<qint64> m_rows;
    int m_prepareCount = 0;
    bool m_testHost = false;
    QMap<qint64, int> m_lastAnswers;     // login handle -> answer word
    QMap<qint64, QString> m_versions;    // login handle -> file-system version
    QList<qint64> m_pendingUpgrades;
    QString m_cloudFirmwareDir;   // application folder + "/cloudFirmware"
};
