#pragma once

#include "archive_record.h"
#include "download_result_tracker.h"
#include "frame_buffer.h"
#include "player_device.h"
#include "batch_path_dlg.h"

#include <QModelIndex>
#include <QWidget>

#include <QList>
#include <QMap>
#include <QImage>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class CDeviceVideoPlayback;
class DeviceTree;
class BatchPathDlg;
class QAction;
class QComboBox;
class QDateTimeEdit;
class QMenu;
class QNvrWebMessageBox;
class QSpacerItem;
class QVBoxLayout;
class MultipleListWidget;
class MyCalendar;
class QLabel;
class QMouseEvent;
class QPushButton;
class QTimer;
class TimeLine;
class VideoWnd;

// The window that plays recordings kept on the devices.
class RecordWnd : public QWidget
{
    Q_OBJECT
public:
    explicit RecordWnd(QWidget *parent = nullptr);
    ~RecordWnd() override;

    // The wake step's work: runs with the window, the player and its argument.
    using WakeAction = std::function<void(RecordWnd *, PlayerDevicePtr, QVariant)>;

    // ---- called by the page that hosts the window
    void stopAllReplay();
    void releaseWokenDevices();
    // Ends the window's service: no repaint, no download, no device answers.
    void closeWnd();
    void updateOverlayPositions();
    void enableDigitalZoom();
    void disableDigitalZoom();
    void updateDownloadPanel(PlayerDevicePtr device);
    // Stops the device's playback, keeps its cell bound, shows the state in the cell
    // and disables download.
    void onDeviceOffline(PlayerDevicePtr device, int state);
    // (Re)opens a device for playback: login, permission check and record query.
    void openDevice(PlayerDevicePtr device);
    // Stops and forgets a device the registry removed.
    void removeDevice(PlayerDevicePtr device);

    // Private controller of the running download; empty when no download runs.
    PlayerDevicePtr m_downloadTask;
    // Id of the device whose download answers are expected; empty when none.
    std::string m_downloadDevId;
    QString m_downloadProgressText;

    // ---- cells
    PlayerDevicePtr cellPlayer(int index);
    void eraseCellPlayer(int index);
    void bindCellPlayer(const PlayerDevicePtr &player, int index);
    void setCellsFullScreen(bool on);

    // ---- record query and calendar
    void startRecordQuery(PlayerDevicePtr device);
    void applyQuerySettings(PlayerDevicePtr device);
    void startQueryRecordTimer(PlayerDevicePtr device);
    void queryDayRecords(const std::string &devId);
    void queryMonthRecordDays(PlayerDevicePtr device, int year, int month);
    void queryAfterDiskCheck(const std::string &devId);
    std::string takePendingDevice(const std::string &answeringId);
    void changeDeviceDate(PlayerDevicePtr device, const QDate &date);
    void onRecordTypeToggled(int index, bool checked);
    bool applyRecordTypeFilter(PlayerDevicePtr device, int index, bool checked);
    int showDayRecords(PlayerDevicePtr device);
    void onRecordFileAnswer(int result, qint64 loginHandle);
    void onDayRecordAnswer(qint64 loginHandle, const char *xml);
    void onMonthRecordAnswer(PlayerDevicePtr device, const char *xml);
    void onDiskStatusAnswer(PlayerDevicePtr device, const char *xml);
    void onCloudMonthRecordAnswer(const QString &devId, const QString &text);
    void onCloudDiskStatusAnswer(const char *xml);
    static bool hasEngineerCapability(const PlayerDevice *device);
    bool isDownloadSupported(PlayerDevicePtr device);
    void setDownloadEnabled(bool enabled);
    // The player an answer of the login handle's device names by its channel id.
    static PlayerDevicePtr answerChannelPlayer(const PlayerDevicePtr &device, int channelId);

    // ---- device answers forwarded by the event worker
    int onLanResponse(int result, qint64 loginHandle, unsigned answerWord, const char *xml);
    void onCloudMessage(int type, const QByteArray &record, int result, const QString &text, const QString &id);
    void onReplayError(const PlayerDevicePtr &player, int status);
    void onCloudDownloadError(const QByteArray &record);

    // ---- replay control (filled by the replay code)
    void startReplay(int cellIndex, ArchiveRecordPtr record, int64_t start);
    void stopReplay(PlayerDevicePtr player);
    void stopPlayer(const PlayerDevicePtr &player);
    void seekPlayer(PlayerDevicePtr player, int64_t time);
    void applySpeed(PlayerDevicePtr player, int speed);
    void shareNvrSpeed(PlayerDevicePtr player);
    void adoptSpeed(PlayerDevicePtr player);
    void updateSpeedButton();
    QString speedLabel(PlayerDevicePtr player) const;
    void checkPendingSeek(PlayerDevicePtr player);
    void onPlayFinished(const std::string &devId);
    void restartAfterTimeout(PlayerDevicePtr player, QVariant arg);
    void stopCellRecording(PlayerDevicePtr player);

    // ---- download, capture, manual recording and wake (filled by the download code)
    void runAfterWake(PlayerDevicePtr player, WakeAction action, QVariant arg);
    void startDownload(PlayerDevicePtr player);
    void onDownloadPos(const char *text);
    void onDownloadEvent(int64_t handle, int code, const char *text);
    void captureCells();
    void captureOne(PlayerDevicePtr player);
    void showCaptureResults();
    int toggleManualRecord(PlayerDevicePtr player);
    void showRecordResults();
    void releasePendingWakes();

    // ---- the landed play path: binds the player to a cell and plays from time (ms)
    int playInCell(const PlayerDevicePtr &player, int cellIndex, int64_t time);
    // The time line follows the play position of the current device.
    void followPlayTime();
    // The controller of a tree row, the registry adding the device on first use.
    PlayerDevicePtr rowController(const QModelIndex &index);
    // The group menu's rows: true when a menu opens for the row at pos.
    bool groupMenuAllowed(const QPoint &pos, bool *cloudGroup) const;

    // ---- inspection (tests and the page)
    DeviceTree *deviceTree() const { return m_deviceTree; }
    TimeLine *timeLine() const { return m_timeLine; }
    MyCalendar *calendar() const { return m_calendar; }
    VideoWnd *videoWnd() const { return m_videoWnd; }
    MultipleListWidget *speedList() const { return m_speedList; }
    QPushButton *speedButton() const { return m_btnMultiple; }
    PlayerDevicePtr currentDevice() const { return m_curDevice; }
    const std::string &currentDevId() const { return m_curDevId; }
    // The day shown, "yyyyMMdd".
    QString currentDay() const;
    bool isCellsFullScreen() const { return m_isFullScreen; }
    int currentCellIndex() const { return m_curCellIndex; }
    QWidget *leftPanel() const { return m_leftPanel; }
    QNvrWebMessageBox *messageBox() const { return m_msgBox; }
    BatchPathDlg *pathDialog() const { return m_pathDlg; }
    QMenu *groupMenu() const { return m_groupMenu; }
    QAction *cloudOrderAction() const { return m_actCloudOrder; }
    const QList<std::string> &pendingDevices() const { return m_pendingDevices; }
    int pendingQueryTimers() const { return m_queryTimers.size(); }
    PlayerDevicePtr requeryCell(int index) const;
    int removedCount() const { return m_removed; }
    // The last event forwarded by the event worker: its type and handling result.
    int lastEventType() const { return m_lastEventType; }
    qint64 lastEventResult() const { return m_lastEventResult; }
    bool isDigitalZoomEnabled() const { return m_digitalZoom; }
    bool isDownloadEnabled() const { return m_downloadEnabled; }
    int stopAllCount() const { return m_stopAllCount; }
    int releaseWokenCount() const { return m_releaseWokenCount; }
    int overlayUpdateCount() const { return m_overlayUpdates; }
    int offlineCount() const { return m_offlineCount; }
    int openCount() const { return m_openCount; }

public slots:
    void onMenuAscOrder();
    void onMenuDesOrder();
    void onGroupMenu(const QPoint &pos);
    void showUp();
    void onDeviceItemClicked(const QModelIndex &index);
    void onShowMouseMonitorMessage(QString message, bool isStopPlaying);
    void onClearMonitorMessage();
    void onRenderChecked();
    void onRenderCustomContextMenuRequested(const QPoint &pos);
    void onRenderTimeout(int index);
    void onRenderMousePress(QMouseEvent *) {}
    void onRenderFullScreen(bool) {}
    void onRenderMouseDoubleClick();
    void onUpdateSurface();
    void onBtnDeviceFilter(bool) {}
    void onTxtFilterChanged(QString text);
    void onCaptured(char *path, FrameBufferPtr frameData, int viewIndex);
    void onBtnQueryClicked(bool);
    void onTimeLineRecordSelected(ArchiveRecordPtr record, int index, int64_t time);
    void onTimestampOverAllRecord();
    void onBtnPlayClicked(bool checked);
    void onBtnStopClicked(bool);
    void onBtnFrameSkipClicked(bool);
    void onBtnPrevClicked(bool);
    void onBtnNextClicked(bool);
    void onBtnCaptureClicked(bool);
    void onBtnManualRecordClicked(bool);
    void onBtnFullScreenClicked(bool);
    void onBtnVolumeClicked(bool);
    void onVolumeChanged(int value);
    void slotSynchronousCheckBoxClicked(bool checked);
    void onVolumeEnable(bool enable);
    void onUpdatePlayButtons();
    void onCalendarClicked(QDate dt);
    void onCalendarSelectionChanged() {}
    void onCalendarCurrentPageChanged(int year, int month);
    void onCbxSourceIndexChanged(int index);
    void onBtnStartDownloadClicked(bool);
    void onBtnEndDownoadClicked(bool checked);
    void onBtnOpenDownoadClicked();
    void onBtnOrdinaryClicked(bool checked) { onRecordTypeToggled(0, checked); }
    void onBtnMoveClicked(bool checked) { onRecordTypeToggled(1, checked); }
    void onBtnAlarmClicked(bool checked) { onRecordTypeToggled(2, checked); }
    void onBtnOutOfBoundsClicked(bool checked) { onRecordTypeToggled(3, checked); }
    void onBtnAreaClicked(bool checked) { onRecordTypeToggled(4, checked); }
    void onBtnVehicleShapeClicked(bool checked) { onRecordTypeToggled(5, checked); }
    void onBtnHumanShapeClicked(bool checked) { onRecordTypeToggled(6, checked); }
    void onBtnLicensePlateClicked(bool checked) { onRecordTypeToggled(7, checked); }
    void onBtnHumanFaceClicked(bool checked) { onRecordTypeToggled(8, checked); }
    void onBtnAnimalClicked(bool checked) { onRecordTypeToggled(9, checked); }
    void onBtnHighParabolaClicked(bool checked) { onRecordTypeToggled(10, checked); }
    void onBtnPoultryClicked(bool checked) { onRecordTypeToggled(11, checked); }
    void onBtnLivestockClicked(bool checked) { onRecordTypeToggled(12, checked); }

private slots:
    void onActStop();
    void onActCapture();
    void onActFullMode();
    void onActStandardMode();
    void onOpenDirectory();
    void slotMultipleItemClicked(QString name, int speed);
    void slotLowPowerDeviceSleep(QString devId);
    void onStartDownloadTimeout();

signals:
    void MenuAscOrder();
    void MenuDesOrder();
    void devDataChange();
    void devDataChange(PlayerDevicePtr old_dev, PlayerDevicePtr dev);
    void devSNChange(QString oldDevSN, PlayerDevicePtr dev);
    void devStatusChange();
    void devStatusChange(PlayerDevicePtr device);
    void removeDev(PlayerDevicePtr device);
    // Every worker event the window handled: its type and the worker's result.
    void devkoraEvent(int type, qint64 result);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void customEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildForm();
    void buildLeftPanel(int w);
    void buildControls();
    void buildGroupMenu();
    void applyPanelSizes(int screenWidth);
    void showHint(const QString &title, const QString &text);
    void onDownloadOutcome(int status);
    // The cells a calendar or record-type change applies to.
    std::vector<std::pair<int, PlayerDevicePtr>> targetCells();
    // A recorder channel whose recorder answers the disk check first.
    bool needsDiskCheck(const PlayerDevicePtr &device) const;
    void onDiskCount(const PlayerDevicePtr &device, const std::string &answeringId, int count, bool cloud);
    void showRecordsOnTimeLine(const PlayerDevicePtr &device);

    QMenu *m_groupMenu = nullptr;
    QAction *m_actAscOrder = nullptr;
    QAction *m_actDesOrder = nullptr;
    QAction *m_actCloudOrder = nullptr;
    QPushButton *m_btnPlay = nullptr;
    QPushButton *m_btnMultiple = nullptr;
    // Pending record-query timers; a device removed meanwhile is not kept alive by them.
    QMap<int, std::weak_ptr<PlayerDevice>> m_queryTimers;
    int m_timerId = 0;
    MyCalendar *m_calendar = nullptr;
    QWidget *m_leftPanel = nullptr;
    QLabel *m_lblCurrentDevice = nullptr;
    QComboBox *m_cbxSource = nullptr;
    QComboBox *m_cbxRecordType = nullptr;
    QComboBox *m_cbxMediaType = nullptr;
    QComboBox *m_cbxStream = nullptr;
    DeviceTree *m_deviceTree = nullptr;
    TimeLine *m_timeLine = nullptr;
    int m_curCellIndex = 0;
    int64_t m_curPlayTime = 0;
    std::string m_curDevId;
    PlayerDevicePtr m_curDevice;
    PlayerDevicePtr m_menuDevice;
    VideoWnd *m_videoWnd = nullptr;
    QDateTimeEdit *m_dteStart = nullptr;
    QDateTimeEdit *m_dteEnd = nullptr;
    QPushButton *m_btnStartDownload = nullptr;
    QPushButton *m_btnEndDownload = nullptr;
    QPushButton *m_btnOpenDownload = nullptr;
    QLabel *m_lblRecordBackup = nullptr;
    QLabel *m_lblDownloadProgress = nullptr;
    QVBoxLayout *m_rightLayout = nullptr;
    QSpacerItem *m_fullScreenSpacer = nullptr;
    QWidget *m_recordTypeBar = nullptr;
    QNvrWebMessageBox *m_msgBox = nullptr;
    BatchPathDlg *m_pathDlg = nullptr;
    bool m_isFullScreen = false;
    bool m_cloudDownload = false;
    bool m_syncReplay = false;
    std::map<int, PlayerDevicePtr> m_cellPlayers;
    std::map<int, PlayerDevicePtr> m_requeryCells;
    std::mutex m_cellMutex;
    int m_captureExpected = 0;
    QList<TSavedFileInfo> m_captureResults;
    int m_recordExpected = 0;
    QList<TSavedFileInfo> m_recordResults;
    QTimer *m_wakeReleaseTimer = nullptr;
    QList<std::string> m_wokenDevIds;
    QTimer *m_downloadTimer = nullptr;
    bool m_captureForRecord = false;
    QMap<int, QImage> m_manualRecords;
    int m_manualRecordCount = 0;
    QTimer *m_downloadStartTimer = nullptr;
    int64_t m_downloadStartMs = 0;
    int64_t m_downloadEndMs = 0;
    int64_t m_downloadPosMs = 0;
    int64_t m_downloadLastPosMs = 0;
    QString m_downloadFile;
    QString m_downloadResumeTime;
    DownloadResultTracker m_downloadTracker;
    QList<std::string> m_pendingDevices;
    MultipleListWidget *m_speedList = nullptr;

    // Inspection counters and flags of this build.
    int m_removed = 0;
    int m_lastEventType = 0;
    qint64 m_lastEventResult = 0;
    bool m_digitalZoom = false;
    bool m_downloadEnabled = true;
    int m_stopAllCount = 0;
    int m_releaseWokenCount = 0;
    int m_overlayUpdates = 0;
    int m_offlineCount = 0;
    int m_openCount = 0;
};
