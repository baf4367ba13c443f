#pragma once

#include "drop_shadow_widget.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class CheckBoxHeader;
class HttpKitClient;
class QComboBox;
class QDateTime;
class QTcpSocket;
class QTimer;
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
    bool ended = false;       // holds the dialog busy no more: refused, failed, gone, or back after it
};

// One cloud firmware offer, copied by value into callbacks and slots.
struct LatestFirmwareVersionInfo {
    int ret = 0;                // 0: an offer with a file; else no offer, see error
    QString error;              // shown for a nonzero ret
    QString reqIdentify;        // the device identity asked for; key in the offer table
    QStringList identifyList;   // every device identity this offer serves
    QString deviceIdentify;     // the offered firmware's identity, the cached file's name
    QString fileUrl;
    QString fileMd5;            // hexadecimal, either case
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

    // ---- cloud firmware
    // The firmware update server of UI_CONFIG/TestMode (CLOUD_HOST/<env>FirmwareUpdate; no
    // scheme means https); an invalid URL when the setting is empty.
    static QUrl firmwareServerUrl();
    // The text of the device's "DeviceIdentify".
    static QString deviceIdentity(const DKV_DEV_INFO *device);
    static LatestFirmwareVersionInfo parseCloudFirmwareReply(const QString &text, const QString &identity);
    // A firmware identity that may name a file of the cache folder.
    static bool isSafeFirmwareName(const QString &name);
    bool canStartCloudOperation();
    void requestCloudFirmwareInfo(const QString &identity, bool upgrade);
    void onCloudFirmwareInfo(const LatestFirmwareVersionInfo &offer, bool upgrade);
    void startFirmwareDownload(const LatestFirmwareVersionInfo &offer, const QString &path);
    void upgradeDevicesFromFile(const LatestFirmwareVersionInfo &offer, const QString &path);
    // One reachability check of the update server now (the buttons follow its result):
    // a TCP connection to its host and port, given up after 3 s; it replaces a check
    // under way.
    void checkFirmwareServer();

    const QMap<QString, LatestFirmwareVersionInfo> &cloudOffers() const { return offers; }
    const QStringList &cloudIdentitiesInFlight() const { return identitiesInFlight; }
    int cloudDoneCount() const { return cloudDone; }
    int cloudDeviceCount() const { return cloudDevices.size(); }
    QTimer *reachabilityTimer() const { return m_reachTimer; }
    HttpKitClient *httpClient() const { return m_http; }

public slots:
    void onCloudCheckBtnClicked();
    void onCloudUpgradeBtnClicked();
    void onDownloadFileProgress(qint64 recv, qint64 total, const LatestFirmwareVersionInfo &offer);
    void onDownloadFileSuccess(const QString &fileName, const LatestFirmwareVersionInfo &offer);
    void onDownloadFileFailed(const QString &error, const LatestFirmwareVersionInfo &offer);
    void onHttpRequestError(const QString &error, const LatestFirmwareVersionInfo &offer);
    void onHttpTimeout(const LatestFirmwareVersionInfo &offer);
    void slotCheckNetworkResult(bool bAccessInternet);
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
    // The identities an offer serves as the table holds it now: a download's copy of the
    // offer misses identities merged into it while the file was on its way.
    QStringList servedIdentities(const LatestFirmwareVersionInfo &offer) const;
    // Every one of the offer's devices reaches a final cloud state with this status.
    void finishOfferDevices(const LatestFirmwareVersionInfo &offer, const QString &status);
    void beginDownload(const LatestFirmwareVersionInfo &offer);
    void initCloud();
    HttpKitClient *http();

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

    // ---- configuration transfer, restart, reset and time sync (batch_operation_config.cpp)
public slots:
    void onDownloadFileBtnClicked();
    void onDownloadBtnClicked();
    void onUploadFileBtnClicked();
    void onUploadBtnClicked();
    void onFileTypeComboBoxClicked(int index);
    void onckbLockParameterClicked();
    void OnbtnRestartClicked();
    void OnbtnResetClicked();
    void OnbtnSynTimeClicked();

public:
    void loadUpgradeFileList();
    void loadUpgradePathList();
    void loadUploadFileList();
    void loadDownloadPathList();
    void savePathLists();
    // The folder choice after the folder dialog (empty: cancelled).
    void applyDownloadFolder(const QString &folder);
    // The four-line body of the time sync; the zone is fixed by the device kind.
    static QByteArray syncTimeBody(const QDateTime &now, int kind);
    // An answer to a restart, reset or time sync this dialog waits for; false otherwise.
    bool onCommandAnswer(qint64 loginHandle, qint32 word, const char *body);
    // Tests shorten the wait for those answers (0: the SDK's time-out plus 2 s).
    void setCommandAnswerTimeoutMs(int ms);
    bool isConfigUploading() const { return configUploading; }
    bool isConfigDownloading() const { return configDownloading; }
    bool isLockParameter() const { return lockParameter; }

private:
    enum CommandFailure { FailRestart, FailReset, FailSyncTime };
    struct PendingCommand {
        qint64 loginHandle = 0;
        int code = 0;
        int failure = FailRestart;
        quint64 serial = 0;
    };
    void initConfigSection();
    void restartSelected(bool reset);
    void loadPathList(const char *key, QComboBox *box);
    // the busy checks of the lower buttons, which a restart blocks too
    bool refuseConfigWhenBusy();
    // empty when the address cannot name a file inside the folder
    QString configDownloadTarget(const QString &folder, DKV_DEV_INFO *device) const;
    static int restartCode(const DKV_DEV_INFO *d);
    static int resetCode(const DKV_DEV_INFO *d);
    void awaitAnswer(qint64 loginHandle, int code, int failure);
    void dropPendingCommands(qint64 loginHandle);
    QString commandFailureText(int failure) const;
    // A restart or reset the device refused or never answered: that device does not
    // reboot, so it no longer holds restarting.
    void restartNotHappening(qint64 loginHandle);
    QList<PendingCommand> m_pendingCommands;
    QSet<qint64> m_restartingDevices;   // devices whose reboot sets restarting
    quint64 m_commandSerial = 0;
    int m_commandAnswerMs = 0;

    // A device of a cloud operation with its identity as it was when the operation began;
    // the record is used only while the registry still holds it.
    struct CloudTarget {
        DKV_DEV_INFO *device = nullptr;
        QString identity;
        bool done = false;   // reached a final cloud state: counted once in cloudDone
    };
    QList<CloudTarget> targetsOf(const QList<DKV_DEV_INFO *> &devices) const;
    bool isLive(const DKV_DEV_INFO *device) const;
    void setStatus(const CloudTarget &target, const QString &text);
    // Counts the device done once; false when it already was.
    bool finishTarget(CloudTarget &target);
    QList<CloudTarget> checkDevices;       // rows a version check reports to
    QList<CloudTarget> cloudDevices;       // devices of the running cloud upgrade
    QStringList identitiesInFlight;        // identities asked and not yet answered
    QStringList startedDownloads;          // firmware identities being downloaded
    QMap<QString, LatestFirmwareVersionInfo> offers;
    int cloudDone = 0;                     // cloudDevices in a final cloud state
    HttpKitClient *m_http = nullptr;
    QTimer *m_reachTimer = nullptr;        // the one chain of reachability checks
    QTcpSocket *m_reachSocket = nullptr;   // the reachability check under way, if any
};
