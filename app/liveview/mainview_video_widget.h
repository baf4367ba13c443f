#pragma once

#include "batch_path_dlg.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QRect>
#include <QSet>
#include <QSize>
#include <QVector>
#include <QWidget>

#include "play_status_memory.h"

#include <memory>

class AudioInput;
class LivePaneActions;
class BatchPathDlg;
class CNVRConfig;
class MainChannelManageWidget;
class PlayStatusSaveThread;
class MainView;
class QDialog;
class QMessageBox;
struct TDevResponseInfo;
class PageTurnManager;
class VideoForm;
class VideoForm_D3D;
struct DKV_DEV_INFO;

// The live-view video grid: 64 panes of the active renderer, created once, of which one
// page is shown at a time in the split layout the operator chose. Pane geometry comes
// only from the layout table (cached per grid size) and the one- and two-pane rules.
class MainviewVideoWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPaneCount = 64;

    explicit MainviewVideoWidget(QWidget *parent = nullptr);
    ~MainviewVideoWidget() override;

    // Page size = split (2 for split 3); the page of the selected slot is shown.
    void setSplitScreen(int split, bool applyStreams);
    void showPage(int split, const QList<int> &items, bool applyStreams);
    // Lays the current split out again; applyStreams is the flag.
    void setFullScreen(bool applyStreams);
    void relayoutPanes();
    int selectPane(int slot);
    int notifyPaneSelected(int slot);
    int getCurrentVideoForm(QWidget *&pane, int &slot) const;
    // point in the parent page's coordinates; 0 when a pane is found, else -1
    int paneAt(QWidget *&pane, int &slot, const QPoint &point) const;
    int splitScreen() const { return m_split; }
    // The live-view page that made the grid (null for a grid of its own).
    MainView *page() const { return m_page; }
    // ---- recorder windows (mainview_video_widget_nvr.cpp)
    // Both are made on first use, kept, sized to the screen under the cursor and run
    // modally; the configuration-dialog-open flag is set while one runs. -1 null record.
    int showNvrChannelManager(DKV_DEV_INFO *device);
    int showNvrConfigWindow(DKV_DEV_INFO *device, int channel, int group);
    // Size by the width of the screen under the cursor, centred on its available area.
    static QRect nvrWindowGeometry(const QSize &screen, const QRect &available, bool channelManager);
    MainChannelManageWidget *channelManager() const { return m_channelManager; }
    CNVRConfig *nvrConfigWindow() const { return m_nvrConfig; }
    bool isChannelManagerVisible() const;
    bool isNvrConfigVisible() const;
    // Recorder answers for the channel manager: LAN by login handle (the text stays the
    // caller's), cloud with the leading DevId element. 0 taken or dropped unread, -1
    // refused (no text, no device id, unknown device), or the manager's own result.
    int onIpcSearchResponse(qint64 handle, const char *text);
    int onNvrChannelListResponse(qint64 handle, const char *text);
    int onNvrChannelModifyIpResponse(qint64 handle, const char *text);
    int onNvrChannelBatchModifyIpResponse(qint64 handle, const char *text);
    int onChannelNameResponse(qint64 handle, const char *text);
    int onCloudIpcSearchResponse(const QString &reply);
    int onCloudNvrChannelListResponse(const QString &reply);
    int onCloudNvrChannelModifyIpResponse(const QString &reply);
    int onCloudNvrChannelBatchModifyIpResponse(const QString &reply);
    int onCloudChannelNameResponse(const QString &reply);
    int splitCount() const { return m_panesPerPage; }
    int lastMultiPaneCount() const { return m_lastMultiCount; }
    int selectedSlot() const { return m_selected; }
    bool isSinglePaneMode() const { return m_singlePane; }
    bool isConfigDialogOpen() const { return m_configDialogOpen; }
    void setConfigDialogOpen(bool open) { m_configDialogOpen = open; }
    int splitToRestore() const { return m_splitToRestore; }
    void setSplitToRestore(int split) { m_splitToRestore = split; }
    void setDragging(bool dragging);
    void setDisplayMode(int mode);
    int displayMode() const { return m_displayMode; }
    // Direct3D only.
    void setLayoutSwitching(bool switching);
    void updateOverlayPositions();
    void setOverlaysOnTop(bool onTop);
    void enableZoomMode();
    void disableZoomMode();

    // The rectangles of a table split for the current size (empty for 1, 2, 3 and
    // unknown values); the table is rebuilt only when the size changed.
    QVector<QRect> layoutRects(int split);
    int layoutTableBuilds() const { return m_tableBuilds; }

    // Kept for callers of the earlier grid: a split change without stream rules.
    void setSplit(int split) { setSplitScreen(split, false); }
    int split() const { return m_split; }
    bool isFullScreenLayout() const { return m_fullScreenLayout; }
    int relayoutCount() const { return m_relayoutCount; }

    bool isPatrolRunning() const { return m_patrolRunning; }
    // Tours the grid through the devices, one screenful per period of the enabled
    // patrol scheme; split 0 or less keeps the current layout.
    void startPatrol(const QVector<DKV_DEV_INFO *> &devices, int split);
    void stopPatrol();
    // One step: the next page's worth of online devices after the patrol position.
    void playNextPatrolGroup(const QVector<DKV_DEV_INFO *> &devices);
    // The next step starts at the beginning of its list.
    void clearPatrolPosition() { m_patrolPosition = nullptr; }
    DKV_DEV_INFO *patrolPosition() const { return m_patrolPosition; }
    QVector<DKV_DEV_INFO *> patrolDevices() const { return m_patrolDevices; }
    bool isPatrolTimerActive() const { return m_patrolTimer != 0; }
    int patrolIntervalMs() const { return m_patrolIntervalMs; }
    static bool isPatrollable(const DKV_DEV_INFO *device);

    PageTurnManager *pageTurnManager() const { return m_pages; }

    // OpenGL only: repaints the panes of the current page.
    void repaintPageWindows();
    // Stops the active panes of the group's devices (every active pane for an empty name)
    // and hides the message of every pane.
    void stopPlayByDevId(const QString &groupName, bool release);
    // ---- recent play status and page memory (mainview_video_widget_memory.cpp)
    void restoreLocalPlayStatus(int reason);
    void restoreCloudPlayStatus();
    void restorePageMemory();
    // Forgets the saved positions (which: bit 1 LAN, bit 2 cloud) of the group (every
    // group for an empty name); mode 2 leaves the database alone.
    void clearPlayStatus(int mode, int which, const QString &groupName);
    void onLoginAnother(int kind);
    // Stores what the panes show now (force: also when nothing changed), on this thread.
    void savePlayStatus(bool force);
    void saveLiveViewFlags();
    void stopTimers();
    // The 1-s save check again after stopTimers (a no-op while it runs).
    void startSaveTimer();
    // The main window holds the live view for device playback: nothing is saved.
    void setLiveSuspended(bool suspended) { m_liveSuspended = suspended; }
    bool isLiveSuspended() const { return m_liveSuspended; }
    // What the save thread works from, taken on this thread; the dirty flags are cleared.
    PlayStatusSnapshot takePlayStatusSnapshot();
    // Worker side of a save: the rows of the job go to the database (any thread).
    static void writePlayStatusJob(const PlayStatusJob &job);
    // The save thread is running (tests wait on it).
    bool isSaveRunning() const;
    void waitForSave();
    bool isPlayStatusDirty() const { return m_playStatusDirty; }
    bool isPageMemoryDirty() const { return m_pageMemoryDirty; }
    int clearPlayStatusCount() const { return m_clearPlayStatus; }
    int restoreLocalCount() const { return m_restoreLocal; }
    int restoreCloudCount() const { return m_restoreCloud; }
    // Manual-record thumbnails by slot; a swap of two panes exchanges theirs.
    void setRecordThumbnail(int slot, const QString &path) { m_recordThumbnails.replace(slot, path); }
    QString recordThumbnail(int slot) const { return m_recordThumbnails.value(slot); }
    // The pane of a slot, of the active renderer.
    QWidget *pane(int index) const;
    VideoForm *videoForm(int index) const;
    VideoForm_D3D *videoFormD3D(int index) const;

    // ---- opening devices (mainview_video_widget_play.cpp)
    // The stream a device opens on in a slot with that many panes per page.
    static int streamForDevice(const DKV_DEV_INFO *device, int panesPerPage, int slot);
    // Shows the device in the first free pane of the page, else in the selected pane; a
    // device already shown only selects its pane. 0, -1 null.
    int openDevice(DKV_DEV_INFO *device);
    bool findDevicePane(const DKV_DEV_INFO *device, int &slot) const;
    int firstFreePane(QWidget *&pane, int &slot) const;
    int locateDevicePane(DKV_DEV_INFO *device);
    // Stops the first active pane of the device (same kind, id and channel). 0, -1 null,
    // -2 not shown.
    int findDeviceWindow(DKV_DEV_INFO *device);
    // The first active pane of the device id opens its video again at once.
    void stopDeviceVideo(const char *deviceId);
    void repaintDevicePane(const char *deviceId);
    // One count per pane over all 64 slots.
    int activePaneCount() const;
    int livePaneCount() const;
    int recordingPaneCount() const;

    bool isSoundOnFlag() const { return m_soundOn; }
    void setSoundOnFlag(bool on) { m_soundOn = on; }
    void closeSoundPane();
    void stopAllTalk();
    bool hasTalkingPane() const;
    DKV_DEV_INFO *talkingDevice() const;
    void stopMicrophone();
    // An opened talk without a microphone: closed again, and the operator is told.
    void talkWithoutMicrophone(LivePaneActions *pane);

    // ---- talkback answers, one-click snapshot and record (mainview_video_widget_media.cpp)
    // A LAN status event 6-9, 24, 76 or 90 of the device (for 24, 76 and 90 the stream's record).
    void onTalkResponse(DKV_DEV_INFO *device, const TDevResponseInfo *event);
    // Cloud message 8290: a cloud manual recording stopped because its file failed.
    void onCloudRecordStopped(const QByteArray &record);
    // Cloud message 8198 (open answer) or 8199 (close answer) with its result record.
    void onCloudTalkResponse(int type, const QByteArray &record);
    // Starts the microphone with the format of a talk-open text; -1 when it has none,
    // kNoMicrophone when this PC has no microphone to record from.
    static constexpr int kNoMicrophone = -2;
    int startTalkAudio(DKV_DEV_INFO *device, const QByteArray &text, int slot);
    void showTalkMessage(const QString &text);
    void captureAllPanes();
    void recordAllPanes(bool start);
    void swapRecordThumbnails(int a, int b);
    void removeRecordThumbnail(int slot);
    AudioInput *audioInput() const { return m_audioInput; }
    QMessageBox *talkMessageBox() const { return m_talkMessageBox; }
    BatchPathDlg *savedFilesNotice() const { return m_savedFiles; }
    QMultiMap<int, QString> recordThumbnails() const { return m_recordThumbnails; }
    bool isOneClickCapturing() const { return m_oneClickCapture; }
    // Shows the saved-file notice modally; tests record it instead of blocking.
    static void (*runSavedFilesNotice)(BatchPathDlg *notice, int kind, const QList<TSavedFileInfo> &files);
    void markPlayStatusChanged()
    {
        ++m_playStatusChanges;
        m_playStatusDirty = true;
    }
    int playStatusChangeCount() const { return m_playStatusChanges; }
    void markPageMemoryChanged()
    {
        ++m_pageMemoryChanges;
        m_pageMemoryDirty = true;
    }
    int pageMemoryChangeCount() const { return m_pageMemoryChanges; }

signals:
    void sig_stop_all_preview();
    void signalUpdatePageInfo(int currentPage, int pageCount);
    // A stream rule asked a pane for a stream (0 main, 1 sub).
    void streamRuleApplied(int slot, int stream);

public slots:
    void onPreviousPage();
    void onNextPage();
    void onSkipPage(int pageNumber);
    void onVideoFormRealPlayingChanged(QWidget *videoForm, bool isRealPlaying);
    void onCaptured(bool success, QString path, int viewIndex, bool hint);
    void onManualRecordFinished(QString path, int viewIndex, bool hint);
    // The idle monitor's countdown on every watched pane; the last message stops them first.
    void onShowMouseMonitorMessage(QString text, bool isStopPlaying);
    void onClearMonitorMessage();
    void slotPurchaseBtnClicked(int viewIndex, QString devName, QString devSN, QString devId);

protected:
    void timerEvent(QTimerEvent *event) override;
    void customEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void createVideoForms();
    void buildLayoutTable();
    void applyLayoutGeometry(int split, const QList<int> &items);
    void showSinglePane(const QList<int> &items, bool applyStreams);
    void showTwoPanes(const QList<int> &items, bool sideBySide, bool applyStreams);
    void showListedPanes(const QList<int> &items, bool applyStreams, int type);
    void showTableLayout(int split, const QList<int> &items, bool applyStreams);
    void visibilityPass(const QList<int> &items, bool applyStreams, int streamRuleSplit);
    bool takeWindowModeChanged();
    void setPaneChecked(int slot, bool checked);
    void setPaneGeometry(int slot, const QRect &r);
    DKV_DEV_INFO *paneDevice(int slot) const;
    bool paneRealPlaying(int slot) const;
    void changePaneStream(int slot, int stream);
    bool paneRecordsByHand(int slot) const;
    void showCaptureNotice();
    void showRecordNotice();
    void showSavedFiles(int kind, const QList<TSavedFileInfo> &files);
    void showPatrolPage();
    void runNvrWindow(QDialog *window, bool channelManager);
    void startSaveIfDirty();
    int restoreChannelEntries(DKV_DEV_INFO *record, bool cloud, QSet<int> &used);
    void restoreRecords(bool cloud);

    int m_panesPerPage = 9;
    int m_split = 9;
    int m_lastMultiCount = 9;
    int m_selected = 0;
    bool m_singlePane = false;
    bool m_configDialogOpen = false;
    MainView *m_page = nullptr;
    VideoForm *m_gl[kPaneCount] = {};
    VideoForm_D3D *m_d3d[kPaneCount] = {};
    bool m_d3dMode = false;
    bool m_soundOn = false;
    int m_splitToRestore = 0;
    AudioInput *m_audioInput = nullptr;
    PageTurnManager *m_pages;
    int m_playStatusChanges = 0;
    int m_pageMemoryChanges = 0;
    int m_saveTimer = 0;
    int m_patrolTimer = 0;
    int m_patrolIntervalMs = 0;
    QVector<DKV_DEV_INFO *> m_patrolDevices;
    DKV_DEV_INFO *m_patrolPosition = nullptr;
    bool m_playStatusDirty = false;
    bool m_pageMemoryDirty = false;
    bool m_liveSuspended = false;
    std::unique_ptr<PlayStatusSaveThread> m_saveThread;
    QSize m_tableSize;
    QMap<int, QVector<QRect>> m_table;
    int m_tableBuilds = 0;
    bool m_patrolRunning = false;
    int m_displayMode = 0;
    bool m_fullScreenLayout = false;
    int m_relayoutCount = 0;
    int m_restoreLocal = 0;
    int m_restoreCloud = 0;
    int m_clearPlayStatus = 0;
    MainChannelManageWidget *m_channelManager = nullptr;
    CNVRConfig *m_nvrConfig = nullptr;
    QMessageBox *m_talkMessageBox = nullptr;
    BatchPathDlg *m_savedFiles = nullptr;
    bool m_oneClickCapture = false;
    QMap<int, QString> m_captureResults;
    QMultiMap<int, QString> m_recordThumbnails;
    QList<TSavedFileInfo> m_pendingRecords;
};
