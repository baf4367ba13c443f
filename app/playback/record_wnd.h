#pragma once

#include "archive_record.h"
#include "batch_path_dlg.h"
#include "download_result_tracker.h"
#include "frame_buffer.h"
#include "player_device.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class DeviceTree;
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

    // Stops and forgets a device the registry removed.
    void removeDevice(PlayerDevicePtr device);
    int removedCount() const { return m_removed; }
    // The last event forwarded by the event worker: its type and handling result.
    int lastEventType() const { return m_lastEventType; }
    qint64 lastEventResult() const { return m_lastEventResult; }

    // Private controller of the running download; empty when no download runs.
    PlayerDevicePtr m_downloadTask;
    // Id of the device whose download answers are expected; empty when none.
    std::string m_downloadDevId;
    QString m_downloadProgressText;

    DeviceTree *deviceTree() const { return m_deviceTree; }
    TimeLine *timeLine() const { return m_timeLine; }
    MyCalendar *calendar() const { return m_calendar; }
    VideoWnd *videoWnd() const { return m_videoWnd; }
    MultipleListWidget *speedList() const { return m_speedList; }
    QPushButton *speedButton() const { return m_btnMultiple; }
    PlayerDevicePtr currentDevice() const { return m_curDevice; }
    // The day shown, "yyyyMMdd".
    QString currentDay() const;
    const std::string &currentDevId() const { return m_curDevId; }

    void stopAllReplay();
    void releaseWokenDevices();
    // Ends the window's service: no repaint, no download, no device answers.
    void closeWnd();
    void onBtnEndDownoadClicked(bool checked);
    void updateOverlayPositions();
    void enableDigitalZoom();
    void disableDigitalZoom();
    void updateDownloadPanel(PlayerDevicePtr device);
    // Stops the device's playback, keeps its cell bound, shows the state in the cell
    // and disables download.
    void onDeviceOffline(PlayerDevicePtr device, int state);
    // (Re)opens a device for playback: login, permission check and record query.
    void openDevice(PlayerDevicePtr device);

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
    // The player an answer of the login handle's device names by its channel id.
    static PlayerDevicePtr answerChannelPlayer(const PlayerDevicePtr &device, int channelId);
    const QList<std::string> &pendingDevices() const { return m_pendingDevices; }
    int pendingQueryTimers() const { return m_queryTimers.size(); }

    PlayerDevicePtr cellPlayer(int index);
    void bindCellPlayer(const PlayerDevicePtr &player, int index);
    // The controller of a tree row, the registry adding the device on first use.
    PlayerDevicePtr rowController(const QModelIndex &index);
    void eraseCellPlayer(int index);
    void setCellsFullScreen(bool on);
    bool isCellsFullScreen() const { return m_isFullScreen; }
    int currentCellIndex() const { return m_curCellIndex; }
    QWidget *leftPanel() const { return m_leftPanel; }
    QNvrWebMessageBox *messageBox() const { return m_msgBox; }
    QMenu *groupMenu() const { return m_groupMenu; }
    QAction *cloudOrderAction() const { return m_actCloudOrder; }
    // The group menu's rows: true when a menu opens for the row at pos.
    bool groupMenuAllowed(const QPoint &pos, bool *cloudGroup) const;

    // Device answers forwarded by the event worker.
    int onLanResponse(int result, qint64 loginHandle, unsigned answerWord, const char *xml);
    void onCloudMessage(int type, const QByteArray &record, int result, const QString &text, const QString &id);
    void onReplayError(const PlayerDevicePtr &player, int status);
    void onCloudDownloadError(const QByteArray &record);
    void setDownloadEnabled(bool enabled);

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
    void onRenderFullScreen(bool) {}
    void onBtnDeviceFilter(bool) {}
    void onTxtFilterChanged(QString text);
    void onBtnFullScreenClicked(bool);
    void onCalendarClicked(QDate dt);
    void onCalendarSelectionChanged() {}
    void onCalendarCurrentPageChanged(int year, int month);
    void onCbxSourceIndexChanged(int index);
    void onBtnQueryClicked(bool);
    void onActFullMode();
    void onActStandardMode();
    void onOpenDirectory();
    void onStartDownloadTimeout();
    void slotLowPowerDeviceSleep(QString devId);
    // The record-type buttons: filter index 0 to 12.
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
    // The cells' signals (VideoWnd connects them by name).
    void onRenderChecked();
    void onCaptured(char *path, FrameBufferPtr frameBuf, int viewIndex);
    void onRenderCustomContextMenuRequested(const QPoint &pos);
    void onRenderMousePress(QMouseEvent *) {}
    void onRenderTimeout(int index);
    void onRenderMouseDoubleClick();

signals:
    void MenuAscOrder();
    void MenuDesOrder();
    void removeDev(PlayerDevicePtr device);
    void devDataChange(PlayerDevicePtr device, PlayerDevicePtr old_dev);
    void devDataChange();
    void devSNChange(QString oldDevSN, PlayerDevicePtr device);
    void devStatusChange(PlayerDevicePtr device);
    void devStatusChange();
    void devkoraEvent(int type, qint64 result);

protected:
    void customEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildForm();
    void buildLeftPanel(int w);
    void buildControls();
    void buildGroupMenu();
    void applyPanelSizes(int screenWidth);
    void showHint(const QString &title, const QString &text);
    void stopPlayer(const PlayerDevicePtr &player);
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
    // Pending record-query timers; a device removed meanwhile is not kept alive by them.
    QMap<int, std::weak_ptr<PlayerDevice>> m_queryTimers;
    int m_timerId = 0;
    QWidget *m_leftPanel = nullptr;
    QLabel *m_lblCurrentDevice = nullptr;
    QComboBox *m_cbxSource = nullptr;
    QComboBox *m_cbxRecordType = nullptr;
    QComboBox *m_cbxMediaType = nullptr;
    QComboBox *m_cbxStream = nullptr;
    int m_curCellIndex = 0;
    int64_t m_curPlayTime = 0;
    std::string m_curDevId;
    PlayerDevicePtr m_menuDevice;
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
    bool m_isFullScreen = false;
    bool m_cloudDownload = false;
    bool m_syncReplay = false;
    std::mutex m_cellMutex;
    std::map<int, PlayerDevicePtr> m_cellPlayers;   // cell index -> player; m_cellMutex
    QTimer *m_downloadTimer = nullptr;
    DownloadResultTracker m_downloadTracker;
    QTimer *m_downloadStartTimer = nullptr;
    QList<std::string> m_pendingDevices;   // devices whose disk check is awaited, oldest first
    DeviceTree *m_deviceTree = nullptr;
    MyCalendar *m_calendar = nullptr;
    VideoWnd *m_videoWnd = nullptr;
    TimeLine *m_timeLine = nullptr;
    QPushButton *m_btnMultiple = nullptr;
    MultipleListWidget *m_speedList = nullptr;
    PlayerDevicePtr m_curDevice;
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

    // replay control
public:
    // The wake step's work: runs with the window, the player and its argument.
    using WakeAction = std::function<void(RecordWnd *, PlayerDevicePtr, QVariant)>;

    void startReplay(int cellIndex, ArchiveRecordPtr record, int64_t start);
    void stopReplay(PlayerDevicePtr player);
    void seekPlayer(PlayerDevicePtr player, int64_t time);
    void applySpeed(PlayerDevicePtr player, int speed);
    void shareNvrSpeed(PlayerDevicePtr player);
    void adoptSpeed(PlayerDevicePtr player);
    void updateSpeedButton();
    static QString speedLabel(int speed);
    // True while a seek of the player has not arrived; re-issues or gives it up.
    bool checkPendingSeek(PlayerDevicePtr player);
    void onPlayFinished(const std::string &devId);
    void restartAfterTimeout(PlayerDevicePtr player, QVariant arg);
    int stopCellRecording(PlayerDevicePtr player);
    void removeDeviceById(const QString &devId);
    // The tick source of the seek check (monotonic ms); tests put in their own clock.
    void setTickSource(std::function<int64_t()> source);
    int64_t tickCount() const;
    int64_t currentPlayTime() const { return m_curPlayTime; }
    bool isSyncReplay() const { return m_syncReplay; }
    PlayerDevicePtr requeryCell(int index) const;
    // The selected cell and its device, as a click on the cell makes them.
    void selectCell(int index, PlayerDevicePtr device);

public slots:
    void onBtnPlayClicked(bool checked);
    void onBtnStopClicked(bool);
    void onBtnFrameSkipClicked(bool);
    void onBtnPrevClicked(bool);
    void onBtnNextClicked(bool);
    void onBtnVolumeClicked(bool checked);
    void onVolumeChanged(int value);
    void onVolumeEnable(bool enable);
    void slotSynchronousCheckBoxClicked(bool checked);
    void slotMultipleItemClicked(QString name, int speed);
    void onTimeLineRecordSelected(ArchiveRecordPtr record, int index, int64_t time);
    void onTimestampOverAllRecord();
    void onUpdatePlayButtons();
    void onUpdateSurface();
    void onActStop();

private:
    // In cell order: every bound player in synchronous mode, else the selected device;
    // withSelected adds the selected device in synchronous mode when it is not bound.
    std::vector<PlayerDevicePtr> replayTargets(bool withSelected = false);
    std::vector<std::pair<int, PlayerDevicePtr>> boundPlayers();
    bool playPauseCell(const PlayerDevicePtr &player, bool play);
    // The end of the day's recordings reached by a playing player: its stream is let go, its
    // cell stopped (black) and it stays bound and selected with its segments, the button at
    // "Play"; false when it was not playing there. Play, a segment click or a seek then
    // start it again (replayAgain).
    bool endOfDay(const PlayerDevicePtr &player);
    // The players a device's "playback data has ended" answer is about: the player itself
    // when it plays in a cell, else its channels that play at the end of their day.
    std::vector<PlayerDevicePtr> endedPlayers(const PlayerDevicePtr &player);
    // A player whose day played out, started again in its cell at the time in the segment
    // (the segment's start when the time lies outside it).
    void replayAgain(const PlayerDevicePtr &player, const ArchiveRecordPtr &record, int64_t time);
    bool downloadRunsFor(const PlayerDevicePtr &player) const;
    void connectReplayControls();

    std::map<int, PlayerDevicePtr> m_requeryCells;   // players stopped for a re-query, by cell
    std::function<int64_t()> m_tickSource;
    std::function<QDateTime()> m_clock;
    // end of replay control

    // download, capture and wake
public:
    void runAfterWake(PlayerDevicePtr player, WakeAction action, QVariant arg);
    void startDownload(PlayerDevicePtr player);
    // The local time a download start reads (future times become minutes ago); tests
    // set their own so a run near midnight gives the same spans.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    QDateTime localNow() const { return m_clock ? m_clock() : QDateTime::currentDateTime(); }
    // text: a LAN progress answer, or for a cloud download the whole message record (its
    // XML from byte 36; the caller makes sure the record is that long).
    void onDownloadPos(const char *text);
    void onDownloadEvent(int64_t handle, int code, const char *text);
    void captureCells();
    void captureOne(PlayerDevicePtr player);
    void showCaptureResults();
    int toggleManualRecord(PlayerDevicePtr player);
    void showRecordResults();
    void releasePendingWakes();
    // A download that completed ("100" or the device's finished answer), and one that
    // failed: reason goes to the statistics, text (under title) to the hint box.
    void completeDownload();
    void failDownload(const QString &reason, const QString &title, const QString &text);

    QString downloadFile() const { return m_downloadFile; }
    QString downloadProgressLabel() const;
    QString lastDownloadFailReason() const { return m_lastDownloadFailReason; }
    bool isDownloadPending() const { return m_downloadPending; }
    QTimer *cloudDownloadTimer() const { return m_downloadTimer; }
    BatchPathDlg *pathDialog() const { return m_pathDlg; }
    QList<std::string> wokenDevIds() const { return m_wokenDevIds; }
    QMap<int, QImage> manualRecordPreviews() const { return m_manualRecords; }
    // The dialog's modal run with what it lists (0 snapshots, 1 recordings); tests put in
    // their own.
    using PathDialogRunner = std::function<void(BatchPathDlg *, int, const QList<TSavedFileInfo> &)>;
    void setPathDialogRunner(PathDialogRunner runner) { m_pathDlgRunner = std::move(runner); }
    // The state a started cloud download of task leaves, for the span (ms since the epoch).
    void adoptCloudDownload(PlayerDevicePtr task, int64_t startMs, int64_t endMs);

public slots:
    void onBtnStartDownloadClicked(bool);
    void onBtnOpenDownoadClicked();
    void onBtnCaptureClicked(bool);
    void onActCapture();
    void onBtnManualRecordClicked(bool);

private:
    void connectDownloadControls();
    void endDownload(bool userCancel);
    void continueDownloadStart(PlayerDevicePtr player, PlayerDevicePtr task, QString path, QDateTime start,
                               QDateTime end, quint64 seq);
    void continueStallCheck(PlayerDevicePtr task, quint64 seq);
    void onCloudDownloadTimeout();
    void startCloudWatchdog();
    void stopDeviceDownload(const PlayerDevicePtr &task);
    // Stops a running download of the controller and ends its login; never leaves one behind.
    void dropDownloadTask();
    void logoutController(const PlayerDevicePtr &task);
    // The download folder of a player below the record folder; empty when none can be made.
    QString downloadFolder(const PlayerDevicePtr &player) const;
    QString makeDownloadPath(const PlayerDevicePtr &player, QString *folder, int64_t recordStartMs);
    void keepIncompleteFiles();
    void queueWakeRelease(const PlayerDevicePtr &player);
    void releaseWakes();
    void onWakePoll(PlayerDevicePtr player, WakeAction action, QVariant arg, QTimer *timer);
    std::vector<PlayerDevicePtr> captureTargets();
    static bool isPlayingTarget(const PlayerDevicePtr &player);
    void runPathDialog(int kind, const QList<TSavedFileInfo> &results);

    BatchPathDlg *m_pathDlg = nullptr;
    PathDialogRunner m_pathDlgRunner;
    int m_captureExpected = 0;
    QList<TSavedFileInfo> m_captureResults;
    int m_recordExpected = 0;
    QList<TSavedFileInfo> m_recordResults;
    QTimer *m_wakeReleaseTimer = nullptr;
    QList<std::string> m_wokenDevIds;
    bool m_captureForRecord = false;
    QMap<int, QImage> m_manualRecords;
    int m_manualRecordCount = 0;
    int64_t m_downloadStartMs = 0;
    int64_t m_downloadEndMs = 0;
    int64_t m_downloadPosMs = 0;
    int64_t m_downloadLastPosMs = 0;
    QString m_downloadFile;
    QStringList m_downloadFiles;        // every file of the running download, resumes included
    QString m_downloadResumeTime;
    PlayerDevicePtr m_endingTask;       // stopped, logged out once its pause is over
    bool m_downloadPending = false;     // a pause between SDK calls is awaited
    bool m_downloadOutcomeShown = false;   // the end's own text stands; no "download is over"
    quint64 m_downloadSeq = 0;          // a newer start or end voids an awaited pause
    QString m_lastDownloadFailReason;
    // end of download, capture and wake
};
