#pragma once

#include "drop_shadow_widget.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

class CheckBoxHeader;
class QComboBox;
class QModelIndex;
class QStandardItemModel;
struct DKV_DEV_INFO;
struct TDevResponseInfo;

namespace Ui {
class BatchOperationDlg;
}

enum UpgradeRecordState {
    UpgradeUploading = 0,
    UpgradeCheckingFile = 1,
    UpgradeRebooting = 2,
    UpgradeCheckTimedOut = 3,
};

// One accepted firmware upload, followed until the device reboots.
struct UpgradeRecord {
    int state = UpgradeUploading;
    qint64 tick = 0;          // monotonic ms when the device held the file (state 1)
    qint64 loginHandle = 0;   // the whole 64-bit handle
    bool ended = false;       // the device refused, failed or went away before its reboot
};

// The batch operation dialog of the device management page: one operation applied to
// many LAN devices, each reporting in its row's status column.
class BatchOperationDlg : public DropShadowWidget
{
    Q_OBJECT
public:
    enum Column { ColName, ColIp, ColType, ColProtocol, ColVersion, ColState, ColStatus, ColumnCount };
    static constexpr int kDeviceRole = Qt::UserRole + 1;
    static constexpr int kCheckTimeoutMs = 260000;

    explicit BatchOperationDlg(QWidget *parent = nullptr);
    ~BatchOperationDlg() override;

    // Before every show: the rows are the online LAN devices again, the timers and busy
    // flags (but restarting) start over and the update host follows UI_CONFIG/TestMode.
    void prepareShow();
    void reloadDeviceTable();
    // 0 added, -1 no device, -2 a row with that address exists.
    int addDeviceRow(DKV_DEV_INFO *device);
    // Status events 2-5 and 14-17 of the registry's devices.
    void onDeviceStateChanged(TDevResponseInfo *event);
    // LAN answers other than 1030; -1 for a handle the registry does not know.
    int onDeviceResponse(TDevResponseInfo *response);
    // The device's new file-system version into its row; -1 for no device.
    int updateDeviceVersion(DKV_DEV_INFO *device);

    int upgradeDeviceWithFile(DKV_DEV_INFO *device, const QString &path);
    bool upgradeDeviceWithFiles(DKV_DEV_INFO *device);
    int checkFirmwareFile(DKV_DEV_INFO *device, const QByteArray &path);
    // 1 a newer, -1 a older, 0 equal, -2 not comparable (file names only).
    static int compareFirmwareVersions(const QString &a, const QString &b);
    void scanFirmwareFiles(const QString &folder);
    void resetUpgradeRecords();
    // The folder choice after the folder dialog (empty: cancelled).
    void applyUpgradeFolder(const QString &folder);
    // Drops every file of the list for which a newer one of the same model is there.
    void pruneFirmwareFiles();

    void setRowStatus(qint64 loginHandle, const QString &text);
    QList<DKV_DEV_INFO *> selectedDevices() const;

    // The monotonic clock of the file check, in ms; tests set their own.
    void setClock(std::function<qint64()> clock);

    // The recent-list rule of the path combo boxes: first item, at most five.
    static void putRecent(QComboBox *box, const QString &text);

    // For tests and the device management page.
    QStandardItemModel *deviceModel() const { return model; }
    CheckBoxHeader *checkBoxHeader() const { return header; }
    const QList<UpgradeRecord> &records() const { return upgradeRecords; }
    const QStringList &firmwareFileList() const { return firmwareFiles; }
    bool isUpgrading() const { return upgrading; }
    bool isRestarting() const { return restarting; }
    void setBusy(bool upgrade, bool configUpload, bool configDownload, bool restart);
    int progressTimer() const { return progressTimerId; }
    int checkTimer() const { return checkTimerId; }
    // Runs one tick of a timer as the event loop would.
    void tickProgress();
    void tickFileCheck();
    Ui::BatchOperationDlg *form() const { return ui; }
    QString rowStatus(qint64 loginHandle) const;
    // The last answer word per handle, for the main window's tests.
    QMap<qint64, int> lastAnswers() const { return m_lastAnswers; }
    bool usesTestHost() const { return m_testHost; }

    // A downloaded cloud firmware file by the MD5 of its contents (case ignored): the first
    // file of the cloud firmware folder that has it, symbolic links skipped. An empty MD5
    // finds nothing; path is left alone then.
    bool findCloudFirmwareFile(const QString &md5, QString &path);
    QString cloudFirmwareDir() const { return m_cloudFirmwareDir; }
    // The identity text from its first '_' up to its last '_' (excluded) when it has two;
    // -1 for an empty text, else 0.
    static int cutIdentity(QString &text);

public slots:
    void onbtnCloseclicked();
    void onbtnCancleClicked();
    void onOneUpgradeFileBtnClicked();
    void onOneUpgradeBtnClicked();
    void onUpgradeFileBtnClicked();
    void onUpgradeBtnClicked();
    void onDevTableViewSort(int index);
    void BatchAllChkBoxStateChanged();
    void BatchViewTableItemClicked(const QModelIndex &IndexSel);

protected:
    void timerEvent(QTimerEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void initDeviceTable();
    void notice(const QString &text);
    // The busy checks of the upgrade buttons; false when one refused.
    bool refuseWhenBusy();
    void startTracking();
    void stopTimers();
    int rowOfAddress(const QString &address) const;
    DKV_DEV_INFO *deviceOfRow(int row) const;
    UpgradeRecord *firstRecord(qint64 loginHandle, int state = -1);
    // One device's upgrade is over without a reboot: its record no longer holds the
    // dialog busy.
    void endRecord(qint64 loginHandle);
    // Upgrading stays set while any other device still uploads or checks its file.
    void updateUpgrading();
    void closeDialog();

    Ui::BatchOperationDlg *ui = nullptr;
    QStandardItemModel *model = nullptr;
    CheckBoxHeader *header = nullptr;
    int sortState = 1;
    int progressTimerId = 0;
    int checkTimerId = 0;
    bool upgrading = false;
    bool configUploading = false;
    bool configDownloading = false;
    bool restarting = false;
    bool lockParameter = true;
    bool repaintTable = false;
    QList<UpgradeRecord> upgradeRecords;
    QStringList firmwareFiles;
    std::function<qint64()> m_clock;
    QMap<qint64, int> m_lastAnswers;
    bool m_testHost = false;
    QString m_cloudFirmwareDir;   // application folder + "/cloudFirmware"
};
