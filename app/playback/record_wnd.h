#pragma once

#include "archive_record.h"
#include "download_result_tracker.h"
#include "frame_buffer.h"
#include "player_device.h"

#include <QImage>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <map>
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
    // Selects a device for playback: its segments of the shown day go to the time line and
    // its recording days of the shown month to the calendar once the device answers.
    void selectDevice(PlayerDevicePtr device);
    // Copies the current device's segments and month mask into the time line and calendar.
    void refreshRecordView();

    void stopAllReplay();
    void releaseWokenDevices();
    void closeWnd();
    void onBtnEndDownoadClicked(bool checked);
    void updateOverlayPositions();
    void enableDigitalZoom();
    void disableDigitalZoom();
    void updateDownloadPanel(PlayerDevicePtr device);
    // Stops the device's playback, keeps its cell bound, shows the state in the cell
    // and disables download.
    void onDeviceOffline(PlayerDevicePtr device, int state);
    // Opens the device for playback again.
    void openDevice(PlayerDevicePtr device);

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
    void onDeviceItemClicked(const QModelIndex &index) { onDeviceTreeClicked(index); }
    void onShowMouseMonitorMessage(QString message, bool isStopPlaying);
    void onClearMonitorMessage();
    void onRenderFullScreen(bool) {}
    void onBtnDeviceFilter(bool) {}
    void onTxtFilterChanged(QString text);
    void onBtnFullScreenClicked(bool);
    void onCalendarSelectionChanged() {}
    void onActFullMode();
    void onActStandardMode();
    void onOpenDirectory();
    void onStartDownloadTimeout() {}
    void slotLowPowerDeviceSleep(QString) {}
    // The record-type buttons; the record query fills their filters.
    void onBtnOrdinaryClicked(bool) {}
    void onBtnMoveClicked(bool) {}
    void onBtnAlarmClicked(bool) {}
    void onBtnOutOfBoundsClicked(bool) {}
    void onBtnAreaClicked(bool) {}
    void onBtnVehicleShapeClicked(bool) {}
    void onBtnHumanShapeClicked(bool) {}
    void onBtnLicensePlateClicked(bool) {}
    void onBtnHumanFaceClicked(bool) {}
    void onBtnAnimalClicked(bool) {}
    void onBtnHighParabolaClicked(bool) {}
    void onBtnPoultryClicked(bool) {}
    void onBtnLivestockClicked(bool) {}
    // The cells' signals (VideoWnd connects them by name).
    void onRenderChecked();
    void onCaptured(char *path, FrameBufferPtr frameBuf, int viewIndex);
    void onRenderCustomContextMenuRequested(const QPoint &pos);
    void onRenderMousePress(QMouseEvent *event);
    void onRenderTimeout(int index);
    void onRenderMouseDoubleClick();
    void onDeviceTreeClicked(const QModelIndex &index);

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
    void queryDay(const PlayerDevicePtr &device);

    QMenu *m_groupMenu = nullptr;
    QAction *m_actAscOrder = nullptr;
    QAction *m_actDesOrder = nullptr;
    QAction *m_actCloudOrder = nullptr;
    QPushButton *m_btnPlay = nullptr;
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
    DeviceTree *m_deviceTree = nullptr;
    MyCalendar *m_calendar = nullptr;
    VideoWnd *m_videoWnd = nullptr;
    TimeLine *m_timeLine = nullptr;
    QPushButton *m_btnMultiple = nullptr;
    QLabel *m_dayLabel = nullptr;
    MultipleListWidget *m_speedList = nullptr;
    PlayerDevicePtr m_curDevice;
    int m_renderChecked = 0;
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
    void runAfterWake(PlayerDevicePtr player, WakeAction action, QVariant arg);
    int toggleManualRecord(PlayerDevicePtr player);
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
    bool downloadRunsFor(const PlayerDevicePtr &player) const;
    void connectReplayControls();

    std::map<int, PlayerDevicePtr> m_requeryCells;   // players stopped for a re-query, by cell
    QList<std::string> m_wokenDevIds;
    QTimer *m_wakeReleaseTimer = nullptr;
    QMap<int, QImage> m_manualRecords;
    int m_manualRecordCount = 0;
    std::function<int64_t()> m_tickSource;
    // end of replay control
};
