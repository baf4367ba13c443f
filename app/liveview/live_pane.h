#pragma once
// One cell of the live grid: the live stream of one device or recorder channel with its
// overlays, and the pane's own state machine (start and stop through VideoManagement, a
// once-a-second health check that shows device errors and restarts streams, a 10-s
// retry, the wake-up of sleeping battery cameras). The same behaviour serves both
// renderers: LivePane<OpenglRender> is VideoForm, LivePane<D3DRender> VideoForm_D3D;
// where the two differ the pane class overrides the hooks below.
//
// The health check never runs inside a paint: it runs from the 1-s timer and, queued,
// after each change of state, so no stream is started or stopped while painting; the
// paint shows what the last check decided.

#include "live_pane_actions.h"

#include <QLabel>
#include <QPixmap>
#include <QString>
#include <QTimer>

class ComboRemindWidget;
class DriveAwayManager;
class MainView;
class MainviewDeviceList;
class MainviewVideoWidget;
class QMenu;
class QNvrWebMessageBox;
class RealPlayMenu;
class VideoFormConsole;
class VideoRecordStatus;
class VideoManagement;
struct DKV_DEV_INFO;

// Feature bit of a device that offers its main stream only.
constexpr uint64_t DEV_FEATURE_MAIN_STREAM_ONLY = 1u << 4;

// Result codes of a stream slot that stop the picture.
bool isPaneStoppingResult(int code);

// The pause before a pane's next retry of the same viewing: a LAN device's is fixed; a
// cloud device's doubles with each failed retry up to a bound, since every cloud retry
// opens a peer connection and its relay logins. round 0 is the first retry.
int paneRetryPauseMs(bool cloud, int round);

// What the pane needs outside itself, in one place: tests replace the cloud wake
// request (it goes to the account's cloud).
struct LivePaneServices {
    // The cloud wake request for one device id; -1 with a message on failure.
    static int (*wakeRequest)(const QList<int> &ids, QString *msg);
    // Runs a pane's context menu at a global position (QMenu::exec).
    static void (*runMenu)(QMenu *menu, const QPoint &globalPos);
    // Runs the data-plan purchase dialog for a device (set by the main window, which owns
    // the dialog); without one the buy button does nothing.
    static void (*runPurchaseGuidance)(QWidget *parent, const QString &name, const QString &sn, const QString &id);
    static VideoManagement *videoManagement();
    // The client object exists and is not shutting down.
    static bool clientUsable();
};

template <class Render>
class LivePane : public Render, public LivePaneActions
{
public:
    LivePane(MainviewVideoWidget *grid, int viewIndex);
    ~LivePane() override;

    int playDevice(DKV_DEV_INFO *device, int streamIndex);
    int stopPlay(bool release) override;
    // keepRecording: the device went away, so a manual recording waits for its return
    void suspendOutputs(bool stopStream, bool keepRecording = false);
    int changeStream(int streamIndex);
    int toggleStream();
    bool isRealPlaying() const { return m_realPlaying; }
    int getStreamIndex(int &out) const
    {
        out = m_streamIndex;
        return 0;
    }
    void setStreamIndex(int index) { m_streamIndex = index; }
    int getGroupName(QString &out) const;
    bool needsIdleMonitor() const;
    virtual void showMessage(const QString &text);
    virtual void hideMessage();
    void retryNow();
    void setRemindAllowed(bool patrolRunning);
    void setPlayResult(int code) override;
    void resumeVideo() override;
    void setRealPlaying(bool on);
    void setDevice(DKV_DEV_INFO *device);
    DKV_DEV_INFO *device() const { return this->m_devInfo; }

    bool checkDataPlan();
    int checkPlayState();
    bool startWakeUp();
    // The decisions of the paint, taken outside it (see the file comment).
    void runHealthCheck();

    // Media actions the pane's stop, stream change and button bar use.
    int openSound() override;
    int closeSound() override;
    int openTalk() override;
    int closeTalk() override;
    int toggleManualRecord() override;
    int manualRecord(bool start, bool hint) override;
    // The SDK ended this pane's manual recording (its file failed: code DVK_ERR_DISK_FULL, ...).
    void recordingStopped(int code) override;
    // A manual recording whose device went away: it starts again with the stream.
    bool isRecordAwaitingDevice() const { return m_recordAwaiting; }
    int capture(bool hint) override;
    // The record talkback goes to: the whole device for a recorder channel or a lens of
    // a cloud multi-lens camera (talkChannel takes the channel), else the device itself.
    DKV_DEV_INFO *talkTarget();
    int paneTalkChannel() const override { return m_talkChannel; }
    int paneStreamIndex() const override { return m_streamIndex; }
    bool rendererPlaying() const override { return Render::isRealPlaying(); }
    bool isSoundOn() const override { return m_soundOn; }
    int talkState() const;
    bool isTalking() const override { return talkState() != 0; }
    void setGridTalkState(bool open) override;
    void setTalkState(int state);
    void setSoundState(bool on);
    // The menu's Intercom Close: the grid ends the talk when this pane's device talks.
    void menuTalkClose();

    DKV_DEV_INFO *paneDevice() const override { return this->m_devInfo; }
    MainviewVideoWidget *paneGrid() const override { return m_grid; }

    // Read by tests and the grid.
    VideoFormConsole *console() const { return m_console; }
    VideoRecordStatus *recordStatus() const { return m_recordStatus; }
    ComboRemindWidget *remindWidget() const { return m_remindWidget; }
    QLabel *messageLabel() const { return m_messageLabel; }
    QTimer *retryTimer() const { return m_retryTimer; }
    // failed retries of this viewing so far (the next pause grows with them)
    int retryRound() const { return m_retryRound; }
    QTimer *wakeTimer() const { return m_wakeTimer; }
    QTimer *waitWakeTimer() const { return m_waitWakeTimer; }
    int wakeAttempts() const { return m_wakeAttempts; }
    bool isRendererStopped() const { return this->m_stopped; }
    bool rendererShowsFrames() const { return Render::isRealPlaying(); }
    // The pane's stream delivers frames, drawn or not: what follows the stream (a manual
    // recording waiting for its return, the retries, the wake-up) asks this, since a pane
    // on a hidden page or behind another window draws nothing while its stream goes on.
    bool streamDeliversFrames() const { return Render::isRealPlaying() || Render::isReceivingFrames(); }
    QString logoPath() const { return m_logoPath; }
    virtual bool isLogoHidden() const = 0;

    void setLogo(const QString &path);
    // setLogo with an image of the main window's skin folder.
    void setLogoImage(const QString &name);
    // The grid moved or resized the pane: its overlays follow.
    void relayoutOverlays() { layoutOverlays(); }

    // Pane swap by drag: the playing stream moves to an idle pane without a new stream
    // (-1 without device), and the two drive-away bindings change places.
    int swapStreamWindow(LivePane *other);
    void swapDriveAway(LivePane *other);
    DriveAwayManager *driveAwayManager() const { return m_driveAwayManager; }

    // The context menu: a fresh one per right click, its visibility and ticks set for the
    // pane's device as it is now.
    void createMenu();
    void prepareMenu();
    RealPlayMenu *contextMenu() const { return m_menu; }
    // The 3D-locate command of a drag from press to release in a pane of the given size.
    static QString locateCommand(const QPoint &press, const QPoint &release, const QSize &pane);

    // Menu handlers.
    void onMenuActMainStream();
    void onMenuActSubStream();
    void onMenuActStop();
    void onMenuActStopAllPreview();
    void onMenuActRecordOpen();
    void onMenuActRecordClose();
    void onMenuActSnap();
    void onMenuActTalkOpen();
    void onMenuActVoiceOpen();
    void onMenuActVoiceClose();
    void onMenuActRemote();
    void onMenuSysTime();
    void onMenuChannel();
    void slotOpenDriveAwayTriggered();
    void slotCloseDriveAwayTriggered();
    void slotConsoleDriveAwayBtnClicked();
    void slotUpdateDriveAwayStatus();
    // Remote configuration and the device clock sync come with the pane's media actions.
    int remoteSetting();
    int syncDeviceTime();

protected:
    void timerEvent(QTimerEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

    // The Direct3D console is a window of its own: entering it leaves the pane.
    virtual bool leaveHidesConsole() const { return true; }
    // The Direct3D pane also exchanges its zoom state in a swap.
    virtual void swapZoomWith(LivePane *) {}
    // The live-view page holding the grid, also while the grid is full screen or floating.
    MainView *liveView() const;
    void connectDriveAway();
    void disconnectDriveAway();
    void showDriveAwayLabel();

    // Renderer differences.
    virtual void setLogoShown(bool shown) = 0;
    // The reminder was visible while the renderer runs again.
    virtual void onReminderHiddenWhilePlaying() {}
    // resumeVideo's end: the OpenGL pane also hides its logo label.
    virtual void afterResume() { setLogoShown(false); }
    // Texts in the context of the pane's own class.
    QString paneText(const char *text) const;
    // A stream change on the Direct3D pane also resets its zoom.
    virtual void resetZoom() {}
    virtual void placeMessageLabel();
    // Overlays that live in screen coordinates follow a change of the pane.
    virtual void layoutOverlays();
    // Shows the logo, already scaled for the pane.
    virtual void placeLogo(const QPixmap &scaled) = 0;
    static constexpr int kConsoleHeight = 20;

    // Shows the record badge laid out over the pane's width: a badge first shown after the
    // pane was resized kept the size it had when the pane was first laid out, and cut its
    // text ("Waiting for the device") short.
    void showRecordStatus()
    {
        m_recordStatus->show();
        layoutOverlays();
    }
    // Queues one health check after a change of state.
    void scheduleHealthCheck();
    void onRetryTimer();
    // Stops and starts the stream again on the pane's own account (retry, the picture back
    // after a reminder): a manual recording waits for the new stream instead of ending.
    void restartOwnStream(bool release);
    void onWakeLowPowerTimeOut();
    void onWaitWakeUpTimeOut();
    void onLowPowerDeviceSleep(const QString &devId);
    void onPurchaseClicked();
    void onTalkCloseTimer();

    virtual void emitPurchase(int viewIndex, const QString &name, const QString &sn, const QString &id) = 0;
    virtual void emitCaptured(bool success, const QString &path, int index, bool hint) = 0;
    virtual void emitManualRecord(const QString &path, int index, bool hint) = 0;
    void showHint(const char *text);

    MainviewDeviceList *deviceList() const;
    int slotResult() const;
    void setSlotResult(int code);
    void stopCurrentRecording();
    // Manual recording across an outage: held (file finished, intent kept), resumed into a
    // new file of the same folder once the stream plays again, or ended by the operator.
    void holdManualRecording();
    void resumeManualRecording();
    void endAwaitedRecording(bool notice);
    // the hint for a refused start (null: none) or a stop of the SDK
    static const char *recordFailureText(int code, bool stopped);
    void closeOwnSound();

    int m_talkChannel = 0;
    int m_viewIndex;
    MainviewVideoWidget *m_grid;
    bool m_realPlaying = false;
    int m_streamIndex = 0;
    bool m_soundOn = false;
    bool m_dblClickArmed = true;
    bool m_captureHint = true;
    DriveAwayManager *m_driveAwayManager = nullptr;
    bool m_driveAwayDirty = false;
    VideoFormConsole *m_console = nullptr;
    VideoRecordStatus *m_recordStatus = nullptr;
    QNvrWebMessageBox *m_messageBox = nullptr;
    QLabel *m_driveAwayLabel = nullptr;
    RealPlayMenu *m_menu = nullptr;
    QString m_logoPath;
    QPixmap *m_logoPixmap = nullptr;
    QPixmap m_scaledLogoCache;
    QSize m_scaledLogoFor;   // the pane size the cached logo was scaled for
    ComboRemindWidget *m_remindWidget = nullptr;
    QTimer *m_retryTimer = nullptr;
    QTimer *m_talkCloseTimer = nullptr;
    QLabel *m_messageLabel = nullptr;
    QTimer *m_wakeTimer = nullptr;
    int m_wakeAttempts = 0;
    QTimer *m_waitWakeTimer = nullptr;
    QString m_deviceIdText;   // the bound device's id, as the renderer draws for it
    bool m_checkQueued = false;
    bool m_recordAwaiting = false;   // a manual recording waits for its device to return
    int m_repaintTimer = 0;
    QPoint m_locatePress;   // where a 3D-locate drag began
    bool m_locating = false;
    bool m_retrying = false;   // the retry timer restarts the same viewing
    int m_retryRound = 0;      // failed retries of this viewing
    bool m_deviceAway = false; // the pane stopped its stream because the device went away
    int m_starts = 0;          // stream starts of the pane, so a check knows it started one

    void attachDriveAway(bool attach);
    void finishConstruction();
    // The pane goes away: its device's streams forget it. Nothing else is called, since
    // the grid may be going away around it.
    void releaseStreams();
};
