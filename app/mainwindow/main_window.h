#pragma once
// The main window: the frameless frame of every page. Its own title bar (logo, page
// tabs, mode banner, cloud account button and four square buttons) takes the top 80
// pixels and the six pages stand below it, one shown at a time. It runs the start-up
// sequence after the first upgrade-check answer, switches pages, opens the remote
// configuration dialog and ends the program in order.

#include "devkora.h"
#include "factory_mode.h"
#include "local_config_records.h"
#include "t_4g_combo_info.h"
#include "t_nvr_channel_info.h"
#include "t_upgrade_info.h"

#include <QJsonArray>
#include <QList>
#include <QMainWindow>
#include <QMutex>
#include <QPixmap>
#include <QPoint>
#include <QString>

#include <atomic>
#include <cstddef>
#include <functional>

class CDeviceManagement;
class CDeviceVideoPlayback;
class CLocalVideoPlayback;
class CSystemConfig;
class MainView;
class QDialog;
class QMenu;
class QPushButton;
class QLabel;
class TWidgetAction;
class QDomElement;
class QJsonObject;
class QHBoxLayout;
class RecordSchedule;
class RemoteConfigSetting;
struct TCloudResponseInfo;
struct TDevResponseInfo;
class TTimer;
class ToolPage;
class VantoraClientFunction;
class VantoraEvent;
class MainWindow;
class VantoraEvent;
struct TDevResponseInfo;
struct DKV_DEV_INFO;

namespace Ui { class MainWindowClass; }

// The one main window, null before its constructor runs; target of every
// VantoraEvent that is sent synchronously.
extern MainWindow *mainWindowInstance;
// Start with the system (local configuration item 11).
extern bool g_bootAutomatic;

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    enum PageId {
        PAGE_LIVE_VIEW = 0,
        PAGE_DEVICE_MANAGE = 1,
        PAGE_LOCAL_PLAYBACK = 2,
        PAGE_DEVICE_PLAYBACK = 3,
        PAGE_RECORD_SCHEDULE = 4,
        PAGE_SYSTEM_CONFIG = 5,
        PAGE_COUNT = 6
    };
    // Resize regions of the frameless border.
    enum ResizeRegion {
        REGION_TOP = 0, REGION_BOTTOM, REGION_LEFT, REGION_RIGHT, REGION_TOP_LEFT,
        REGION_BOTTOM_LEFT, REGION_BOTTOM_RIGHT, REGION_TOP_RIGHT, REGION_NONE
    };

    enum StartUpLogin { LOGIN_AUTOMATIC, LOGIN_ACCEPTED, LOGIN_REJECTED };

    explicit MainWindow(QWidget *parent = nullptr);
    // Releases only the window's own members; the pages go with it as its children.
    ~MainWindow() override;

    // Asks for a client upgrade check; its first answer starts the start-up sequence.
    void requestUpgradeCheck();

    void initMainWindow();
    void createPages();
    void createToolPages(bool hideAll);
    void updateToolPageSkins();
    void showCurrentPage();
    void layoutPages(bool usePrimaryScreen);
    int switchPage(int pageId);
    Q_INVOKABLE void stopLiveForPlayback(int reason);
    void openRemoteConfig(DKV_DEV_INFO *device, int channel);
    // Device answers posted by the SDK callbacks; each frees its record and text on every
    // path. 0 handled, -1 dropped.
    int onLanDeviceResponse(TDevResponseInfo *info);
    int onCloudDeviceResponse(TCloudResponseInfo *info);
    // Deletions and edits from the device pages (main_window_device_list.cpp). 0, or -1
    // for a null array or a count below 1; the arrays stay the caller's.
    int deleteDevices(DKV_DEV_INFO *records, int count);
    int modifyDevices(DKV_DEV_INFO *records, int count);
    // Capability tokens of a LAN 1020 answer into the device-level record and its lenses;
    // 0, or -2 when the handle has no record. The same for the 1800 answer.
    int parseSystemConfigString(int64_t loginHandle, const QByteArray &text);
    int parseCapabilityV2(int64_t loginHandle, const QByteArray &text);
    // Fits the live view's PTZ panel anew when it shows the device or one of its lenses.
    void refreshPtzPanelOf(DKV_DEV_INFO *device);
    // Cloud answers 1020, 1800, 1112 and 3902 (text begins with DevId); the caller frees.
    void onCloudSystemConfigString(const char *text);
    void onCloudCapabilityV2(const char *text);
    void onCloudNetworkMode(const char *text);
    void onCloudLowPowerReport(const char *text);
    // 1012: handle >= 1 a LAN login handle, else a cloud answer with its DevId.
    void parseVersionInfo(const char *text, int64_t handle);
    // Texts of cloud pushes 8195 and 8261 kept until the live-view intake takes them.
    QString lastCloudDeviceListText() const { return m_lastCloudDeviceListText; }
    QString lastSharePermissionText() const { return m_lastSharePermissionText; }
    void refreshDataPlanState(DKV_DEV_INFO *device);
    void refreshNetworkState(DKV_DEV_INFO *device);
    void refreshDeviceViews(DKV_DEV_INFO *device);
    void loadLocalSettings();
    void showModeBanner();
    bool isFactoryMode() const;
    void updateResizeRegion(const QPoint &globalPos);
    void shutdown();

    // ---- device data (main_window_devices.cpp)
    // The most records one EVT_ADD_DEVICES may carry.
    static constexpr int kMaxAddedDevices = 4096;
    // Adds or updates each record: registry, tree rows, LAN login and time sync, lens rows.
    // 0; -1 null array, count below 1 or no registry.
    int addDevices(DKV_DEV_INFO *records, int count);
    // One new cloud device (a heap record the call frees once the registry holds its own).
    void addCloudDevice(DKV_DEV_INFO *record, int channelCount);
    int addChannelRows(DKV_DEV_INFO *record);
    int updateChannelStates(DKV_DEV_INFO *record);
    void setDevOnlineStatus(const char *id, int state, bool pushed);
    void setChannelOnlineStatus(const char *id, int state);
    void setNvrOnlineStatus(const char *id, int state);
    // Frees the array.
    void onLowPowerStatus(QJsonArray *array);
    // After a login: every LAN device logs in and gets the PC's time sync; with no LAN
    // device and a local login only, the one-click add runs. autoPlay restores the panes
    // of the last run (the start-up login only).
    void onLoginTimer(bool autoPlay = true);
    // The start-up restore of the live view: the panes, the full screen, patrol and display mode of the last run.
    void onAutoPlayTimer();
    // EVT_DEVICE_STATUS of a LAN device: 0 handled, 254 no record of the handle, 253 a
    // cloud device, 255 no record or registry. The caller frees the record.
    int onDeviceStatusEvent(const TDevResponseInfo *info);
    // EVT_GROUP_RECORD: every device of the group into a chosen strategy, or their
    // strategies stopped.
    bool onGroupRecord(const QString &group, bool start);
    bool isLowPowerStatusReceived() const { return m_lowPowerStatusReceived; }
    QJsonArray lastCloudGroups() const { return m_lastCloudGroups; }

    // ---- cloud device list, groups, share permissions and tokens
    // (main_window_cloud_devices.cpp). A null record parses the kept text.
    int onCloudDeviceList(const TCloudResponseInfo *info);
    // A new heap record from one cloud device object (the caller owns it); null when
    // the object has no usable "devId".
    DKV_DEV_INFO *createCloudDevice(const QJsonObject &object);
    // Appends the serial of a cloud camera whose data plan is due and stamps the query.
    void queueDataPlanQuery(DKV_DEV_INFO *record, QStringList &serials);
    static bool isRemoteNetworkLimited(const QJsonObject &object);
    // A later list against the ids of the cloud playback map. The ids to remove are
    // appended to `removed`: their removal may show a box, so it runs unlocked.
    void updateCloudDevices(const QJsonArray &array, const QStringList &playbackIds, QStringList *removed);
    // An empty array takes the last group array.
    void onCloudGroupList(QJsonArray groups);
    void onCloudSharePermissions(const TCloudResponseInfo *info);
    void saveCloudToken(const TCloudResponseInfo *info);
    void saveIotClientId(const TCloudResponseInfo *info);
    // Removes one cloud device: its stored row, tree rows, playback entry and records.
    void removeDevice(DKV_DEV_INFO *record);
    QStringList vanishedCloudGroups() const { return m_vanishedCloudGroups; }
    // Sees every device-list text handed to the SDK (tests).
    using CloudDevListSink = std::function<void(const QByteArray &json)>;
    static void setCloudDevListSink(CloudDevListSink sink) { s_cloudDevListSink = std::move(sink); }
    bool isAutoPlayRestored() const { return m_autoPlayRestored; }
    int autoPlayTimerId() const { return m_autoPlayTimer; }
    // ---- one-click add and cloud removals (main_window_one_click_add.cpp,
    // main_window_device_list.cpp)
    // A re-addressing candidate: the search result, the index of the record made from it
    // and the SDK's index of the result (which the re-address call needs).
    struct TReaddressEntry {
        __NetSDK_IPC_ENTRYV2 entry;
        int32_t recordIndex;
        int32_t sdkIndex;
    };
    static constexpr int kOneClickPlayDelayMs = 2500;
    static constexpr int kOneClickPatrolDelayMs = 3000;
    // LAN search, group choice, re-address questions and the add; true when devices were
    // added (*count = the results taken).
    bool oneClickAdd(int *count);
    // 1 (records: a new[] array the caller frees), -1 nothing found, -2 no local address.
    int searchResultsToDevices(DKV_DEV_INFO **records, int *count);
    QList<TReaddressEntry> otherSubnetEntries() const { return m_otherSubnetEntries; }
    QList<TReaddressEntry> addressConflictEntries() const { return m_addressConflictEntries; }
    QString oneClickGroupName() const { return m_oneClickGroup; }
    int oneClickPlayTimerId() const { return m_oneClickPlayTimer; }
    int oneClickPatrolTimerId() const { return m_oneClickPatrolTimer; }
    bool isMoreThanNine() const { return m_moreThanNine; }
    // Replaces the re-address question box (tests): the question, the device lines; true = Yes.
    using QuestionHook = std::function<bool(const QString &question, const QString &devices)>;
    static void setReaddressQuestionHook(QuestionHook hook) { s_readdressQuestionHook = std::move(hook); }

    // Holds the device-event mutex (not recursive; a second lock on one thread asserts).
    class DeviceEventLock
    {
    public:
        explicit DeviceEventLock(MainWindow *window);
        ~DeviceEventLock();
        DeviceEventLock(const DeviceEventLock &) = delete;
        DeviceEventLock &operator=(const DeviceEventLock &) = delete;

    private:
        MainWindow *m_window;
    };

    // ---- main menu and user actions (main_window_menu.cpp)
    void buildMainMenu();
    void showNewVersionNotice();
    void clearNewVersionNotice();
    void refreshDataPlanQueries();
    void requestNvrChannelLists(bool cloud);
    QMenu *mainMenu() const { return m_mainMenu; }
    QMenu *cloudUserMenu() const { return m_cloudUserMenu; }
    TWidgetAction *bootAutomaticAction() const { return m_actBootAutomatic; }
    TWidgetAction *aboutAction() const { return m_actAbout; }
    bool isNewVersionPending() const { return m_newVersionPending; }
    TUpgradeInfo pendingUpgradeInfo() const { return m_upgradeInfo; }
    QPushButton *menuButton() const;
    QPushButton *cloudUserButton() const;
    // Runs a modal dialog of the menu; the default execs it. Tests replace it to drive the
    // dialog and return its result.
    using DialogRunner = std::function<int(QDialog *dialog)>;
    static void setDialogRunner(DialogRunner runner) { s_dialogRunner = std::move(runner); }

    // ---- read by other subsystems and by tests
    MainView *mainView() const { return m_mainView; }
    CDeviceManagement *deviceManagementPage() const { return m_deviceManagement; }
    CLocalVideoPlayback *localPlaybackPage() const { return m_localPlayback; }
    CDeviceVideoPlayback *devicePlaybackPage() const { return m_devicePlayback; }
    RecordSchedule *recordSchedulePage() const { return m_recordSchedule; }
    CSystemConfig *systemConfigPage() const { return m_systemConfig; }
    QWidget *page(int pageId) const;
    ToolPage *toolPage(int pageId) const;
    RemoteConfigSetting *remoteConfigDialog() const { return m_remoteConfig; }
    // The remote configuration dialog is open (answers go to it).
    bool isConfigDialogOpen() const { return m_configDialogOpen; }
    int configChannel() const { return m_configChannel; }
    void setConfigChannel(int channel) { m_configChannel = channel; }
    int currentPageId() const { return m_currentPage; }
    bool isMaximized() const { return m_maximized; }
    bool isClosing() const { return m_closing; }
    bool isExiting() const { return m_exiting; }
    bool isStarted() const { return m_started; }
    bool isLiveViewSuspended() const { return m_liveViewSuspended; }
    bool isDevNameSyncOsd() const { return m_devNameSyncOsd; }
    int resizeRegion() const { return m_resizeRegion; }
    TTimer *nvrChannelListTimer() const { return m_nvrChannelListTimer; }
    int nvrChannelListRuns() const { return m_nvrChannelListRuns; }
    int upgradeRecheckTimerId() const { return m_upgradeRecheckTimer; }
    int loginTimerId() const { return m_loginTimer; }
    int dataPlanTimerId() const { return m_dataPlanTimer; }
    const TLoginSettings &loginSettings() const { return m_loginSettings; }
    const TLiveViewState &liveViewState() const { return m_liveViewState; }
    QMutex *deviceEventMutex() { return &m_deviceEventMutex; }

    // The shutdown steps run so far, by name, in order. A hook, when set, runs before
    // each step with its name (tests make a step throw).
    using ShutdownHook = std::function<void(const QString &step)>;
    static void setShutdownHook(ShutdownHook hook) { s_shutdownHook = std::move(hook); }
    QStringList shutdownLog() const { return m_shutdownLog; }

signals:
    void recordScheduleToStop(QString schName, int reason);

public slots:
    // Ends the program: exit code 777 (start again) with bRestartApp, else 0; a
    // non-empty upgradeFile is started as a detached process after the exit.
    void slotCloseApp(bool bRestartApp, QString upgradeFile);
    void slotCheckUpgradeVersionResult(int code, QString msg, TUpgradeInfo upgradeVerInfo);
    // The "Lumexa" item of the main menu: starts the export tool from Tool/Lumexia of the
    // program directory as a detached process.
    void onLumexa();
    // A second login: a cloud login added to a local one or the reverse. Also the device
    // list's login rows.
    void onLoginAnother();
    void onActBootAutomatic();
    void onActLockScreen();
    // Clears the three automatic logins and restarts the program (exit code 777).
    void onActChangeUser();
    void onActModifyPassword();
    void onActAbout();
    // Leaves the cloud account; without a local login this is a change of user.
    void onActLogoutCloud();
    void slotIgnoreUpgrateNewVer(TUpgradeInfo info);
    void slotCancleUpgrateNewVer(TUpgradeInfo info);
    // A data plan was bought: the device's plan is asked for again.
    void slotDevice4GPurchased(QString devSN, QString devID);
    void slotGet4GComboInfoResult(QString devSN, T4GComboInfo comboInfo);
    // Cloud recorder channel names: each entry names the record of its devId. Returns
    // the number of entries.
    int slotGetNVRChannelNameResult(QList<TNVR_ChannelInfo> nvrChannelInfoList);
    // A cloud device left the account (push channel or device list); the second
    // argument is not used.
    void slotDeviceRemoved(QString id, QString type);

private slots:
    void onBtnCloseClicked();
    void onBtnMaxClicked();
    void onBtnMinClicked();
    void onBtnMenuClicked();
    void onBtnCloudUserClicked();

public slots:
    void slotGetNVRChannelListTimeout();

protected:
    // The start-up login: the automatic login, else the modal dialog.
    virtual StartUpLogin runStartUpLogin();
    // After a login without LAN devices: the one-click add (search, add, play).
    virtual void startOneClickAdd();

    void timerEvent(QTimerEvent *event) override;
    // Tab clicks switch pages; every event is dropped once the window is closing. The
    // device events of the SDK threads are handled here as their handlers join.
    void customEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void runStartUpSequence();
    int runDialog(QDialog *dialog);
    // the lens record of a multi-lens camera for the configuration channel (null: none)
    DKV_DEV_INFO *resolveConfigChannel(DKV_DEV_INFO *device) const;
    void routeToRemoteConfig(DKV_DEV_INFO *record, const char *text, int answerWord);
    void showHintBox(const QString &text);
    void onSerialNumberAnswer(DKV_DEV_INFO *device, const QDomElement &root);
    void sendIdentityQueries(DKV_DEV_INFO *device);
    void runShutdownStep(const char *name, const std::function<void()> &step);
    void applySkins();
    void freeEventPayload(int type, VantoraEvent *event);
    bool askReaddress(const QString &question, const QList<TReaddressEntry> &entries);
    void onOneClickPlayTimer();
    void onOneClickPatrolTimer();

    ToolPage *m_toolPages[PAGE_COUNT] = {};
    CDeviceManagement *m_deviceManagement = nullptr;
    CLocalVideoPlayback *m_localPlayback = nullptr;
    CDeviceVideoPlayback *m_devicePlayback = nullptr;
    RecordSchedule *m_recordSchedule = nullptr;
    CSystemConfig *m_systemConfig = nullptr;
    MainView *m_mainView = nullptr;
    RemoteConfigSetting *m_remoteConfig = nullptr;
    bool m_closing = false;
    bool m_mousePressed = false;
    QPoint m_pressOffset;
    int m_resizeRegion = REGION_NONE;
    QMutex m_deviceEventMutex;
    std::atomic<Qt::HANDLE> m_deviceEventOwner{nullptr};
    bool m_lowPowerStatusReceived = false;
    QJsonArray m_lastCloudGroups;
    QString m_lastCloudDeviceListText;
    QString m_lastSharePermissionText;
    QStringList m_vanishedCloudGroups;
    bool m_autoPlayRestored = false;   // set by the auto-play restore of the panes
    int m_osdNameSyncTimer = 0;
    QWidget *m_pages[PAGE_COUNT] = {};
    int m_currentPage = 0;
    bool m_maximized = true;
    bool m_configDialogOpen = false;
    bool m_moreThanNine = false;   // the last one-click add added more than nine devices
    int m_configChannel = -1;
    int m_dataPlanTimer = 0;
    int m_loginTimer = 0;
    int m_autoPlayTimer = 0;
    int m_autoPlayWaits = 0;   // 300-ms waits of the restore for the low-power states
    int m_oneClickPlayTimer = 0;
    int m_oneClickPatrolTimer = 0;
    TTimer *m_nvrChannelListTimer = nullptr;
    int m_nvrChannelListRuns = 0;
    bool m_liveViewSuspended = false;
    Ui::MainWindowClass *ui;
    TLoginSettings m_loginSettings {};
    TLiveViewState m_liveViewState {};
    bool m_started = false;
    bool m_newVersionPending = false;
    int m_upgradeRecheckTimer = 0;
    TUpgradeInfo m_upgradeInfo;
    bool m_exiting = false;
    bool m_devNameSyncOsd = false;
    QPixmap m_titlePixmap;
    QStringList m_shutdownLog;
    QMenu *m_mainMenu = nullptr;
    QMenu *m_cloudUserMenu = nullptr;
    TWidgetAction *m_actBootAutomatic = nullptr;
    TWidgetAction *m_actAbout = nullptr;
    QList<TReaddressEntry> m_otherSubnetEntries;
    QList<TReaddressEntry> m_addressConflictEntries;
    QString m_oneClickGroup;
    bool m_oneClickRunning = false;
    QList<TReaddressEntry> m_takenEntries;   // every result a record was made from

    static DialogRunner s_dialogRunner;
    static ShutdownHook s_shutdownHook;
    static CloudDevListSink s_cloudDevListSink;
    static QuestionHook s_readdressQuestionHook;
};

static_assert(sizeof(MainWindow::TReaddressEntry) == 3512, "re-addressing entry size");
static_assert(offsetof(MainWindow::TReaddressEntry, recordIndex) == DVK_SEARCH_ENTRY_SIZE, "record index offset");
