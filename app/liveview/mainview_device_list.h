#pragma once
// The live view's left panel: the search field, the strip that warns when the cloud
// cannot be reached, the device tree and the PTZ panel below it. The tree shows the
// process-wide SimpleDevTreeModel (the playback trees show the same rows): two roots,
// the login-button rows, groups, devices and the channel or lens rows of recorders and
// two-lens cameras. Rows are found through the model's four indexes; every indexed row
// carries a TDevTreeNode that is freed before the row goes. GUI thread only.

#include <QIcon>
#include <QList>
#include <QStyledItemDelegate>
#include <QVector>
#include <QWidget>

class MainView;
class PromptWaiting_Dlg;
class QAction;
class QLineEdit;
class QMenu;
class MainviewPTZWidget;
class QNvrWebMessageBox;
class QStandardItem;
class SimpleDevTreeModel;
struct DKV_DEV_INFO;

namespace Ui { class MainviewDeviceList; }

// Paints the login-button rows as buttons and turns a press on one into a signal.
class LoginButtonDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

signals:
    void sigButtonClicked(const QModelIndex &index);
};

class MainviewDeviceList : public QWidget
{
    Q_OBJECT
public:
    // The state icons, in the skin's order.
    enum StateIcon {
        IcnOnline, IcnOffline, IcnService, IcnGroup, IcnRecord, IcnPlay, IcnPlayRecord, IcnErrPwNvrDev,
        IcnErrPwCamera, IcnNvrDev, Icn4gDormancy, IcnGunBall, IcnGunBallErrPw, Icn4GGunBallDormancy,
        IcnGunOnline, IcnGunOffline, IcnGunPlay, IcnGunRecord, IcnGunPlayRecord, IcnGunErrPw, Icn4GGunDormancy,
        IcnBallOnline, IcnBallOffline, IcnBallPlay, IcnBallRecord, IcnBallPlayRecord, IcnBallErrPw,
        Icn4GBallDormancy, IcnNVRZRTCChannel, StateIconCount
    };
    static const char *stateIconFile(int icon);

    explicit MainviewDeviceList(MainView *parent = nullptr);
    ~MainviewDeviceList() override;

    void initTree();
    // 1 after a cloud login, 0 after a local login.
    void removeLoginButtonItems(int which);
    void showCloudLoginButton();

    // 0 opened in the grid; -1 null, already live or no permission.
    int openDeviceVideo(DKV_DEV_INFO *device);
    int openDeviceInPane(DKV_DEV_INFO *device, int index);
    void playGroupDevices(const QString &groupName);
    void showHint(const QString &text);
    void searchDevices(const QString &text, bool cloud);
    void setTreeEnabled(bool enabled);
    int getMainView(MainView *&view) const;
    SimpleDevTreeModel *treeModel() const { return m_model; }
    QList<QString> getGroupNames(bool cloud) const;
    int channelItemCount(const DKV_DEV_INFO *device) const;
    // Device rows under a group row; 0 when the group has no row.
    int groupDeviceCount(const QString &name, bool cloud) const;

    // ---- recorder channel lists (mainview_device_list_channels.cpp)
    // A LAN answer: 0, or -1 when no device owns the handle.
    int onDivideResponse(int64_t loginHandle, const char *answer, bool takeDeviceNames);
    // A cloud answer (its DevId first): 0, or -1 when the DevId is missing or unknown.
    int onNvrChannelInfoResponse(const QString &answer, bool takeDeviceNames);
    // Protocols, and unless protocolOnly the names, of the channels the answer lists.
    int applyNvrChannelInfo(DKV_DEV_INFO *nvr, const QString &answer, bool takeDeviceNames, bool protocolOnly);

    // ---- rows
    int addGroupItem(const QString &name, int groupId, bool cloud);
    void loadGroupItems(bool cloud);
    int addDeviceItem(DKV_DEV_INFO *device);
    void loadDeviceItems(bool cloud);
    void addChannelItems(DKV_DEV_INFO *device);
    int removeDeviceItem(DKV_DEV_INFO *device);
    int removeGroupItem(const QString &name, bool cloud);
    int updateDeviceName(DKV_DEV_INFO *device);
    int updateDeviceStatus(DKV_DEV_INFO *device);
    int updateChannelStatus(DKV_DEV_INFO *device);
    void sortByCloudOrder(QStandardItem *row);
    void refreshGroupItems(bool cloud);
    // Cameras, lens and recorder channel records in tree order; never a recorder itself,
    // never a device with a wrong password.
    QVector<DKV_DEV_INFO *> getDevicesInTreeOrder() const;
    // From any thread: the row refresh runs later on the GUI thread, and only while the
    // registry still holds the record.
    void requestDeviceStatusUpdate(DKV_DEV_INFO *device);

    // The state icon a row shows (its index), -1 for none.
    int rowIcon(const QStandardItem *row) const;
    QStandardItem *localLoginItem() const { return m_localLoginItem; }
    QStandardItem *cloudLoginItem() const { return m_cloudLoginItem; }
    MainviewPTZWidget *ptzWidget() const { return m_ptz; }
    QNvrWebMessageBox *hintBox() const { return m_hintBox; }
    QString defaultGroupName() const { return m_defaultGroupName; }

    // ---- PTZ area
    // The grid's selected pane: its device (may be null) and whether it shows live video;
    // enables or disables the PTZ panel's controls for it.
    void updatePtzPanel(DKV_DEV_INFO *device, bool isRealPlaying);
    // Asks the device for the lists the PTZ panel shows (only while the panel is shown).
    void requestPtzLists(DKV_DEV_INFO *device);
    // Makes the device's row current; 0, or -1 for a null device, no row or no PTZ right.
    int selectDeviceItem(DKV_DEV_INFO *device);
    DKV_DEV_INFO *ptzDevice() const { return m_ptzDevice; }
    bool isPtzLive() const { return m_ptzLive; }
    int ptzUpdateCount() const { return m_ptzUpdates; }
    bool isPtzShown() const { return m_ptzShown; }
    // Calls the preset on every LAN camera record (device and lens records alike).
    void callPresetOnAllCameras(int preset);
    int lastPresetCalled() const { return m_lastPreset; }
    // The PTZ button's skin and height, the panel's visibility and the login rows' size.
    void refreshPtzArea();
    // ---- edits and group marks (mainview_device_list_edits.cpp)
    // What the context menu sets up before an edit: a "NewGroupName" row under the local
    // root with a line edit over it; a persistent editor over a local group row (its
    // text kept as the old name) or over a device or channel row.
    QStandardItem *beginNewGroupEdit();
    void beginGroupRename(QStandardItem *row);
    void beginDeviceRename(QStandardItem *row);
    // Deletes the group's devices (database, then everywhere through EVT_DELETE_DEVICES)
    // and the group itself; the local default group and a group whose devices could not
    // be deleted stay.
    void deleteGroup(QStandardItem *group);
    // Cloud logout: every cloud group with its devices, from the tree and the database.
    void clearCloudGroups();
    // The all-recording and all-playing marks of one side's group rows into the database.
    void saveGroupMarks(bool cloud);
    void saveAllGroupMarks();
    // The all-playing marks of one side cleared, in the rows and the database.
    void clearGroupPlayMarks(bool cloud);
    void clearAllGroupPlayMarks();
    // Before EVT_DELETE_DEVICES: a group that loses every device loses both marks.
    void clearGroupMarksForRemoval(DKV_DEV_INFO *records, int count);
    int groupMarkSaveCount() const { return m_groupMarkSaves; }   // saveAllGroupMarks calls so far

    // ---- the row menu (mainview_device_list_menu.cpp)
    // The actions in their creation order; the maintenance three exist only in the
    // factory mode (hardware restore) or repair mode (aging reset, function codes) that
    // held when the list was made.
    enum MenuAction {
        ActAddGroup, ActRefreshList, ActGroupPlay, ActGroupClose, ActRecordOpen, ActRecordClose, ActRenameGroup,
        ActDelGroup, ActAscSort, ActDesSort, ActCloudSort, ActDevRename, ActDevDelete, ActRemoteConfig,
        ActSwitchGroups, ActReboot, ActRestoreFactory, ActVideoManage, ActHardwareRestore, ActResetAgingTime,
        ActClearFunctionCode, ActDevAllPlay, ActNvrChannelRename, ActAlarmSound, MenuActionCount
    };
    // Null for an action that does not exist.
    QAction *menuAction(int which) const;
    // The device of the row under the point of the tree's viewport, or of the current
    // row; null for rows without device.
    DKV_DEV_INFO *deviceAt(const QPoint &viewportPos) const;
    DKV_DEV_INFO *currentDevice() const;
    QStandardItem *currentRow() const;
    // The actions the row's menu offers, in order (empty for rows without node record).
    QList<QAction *> menuActionsForRow(QStandardItem *row) const;
    // The same for the row of a device record.
    QList<QAction *> menuActionsFor(DKV_DEV_INFO *device) const;
    QAction *remoteConfigAction() const { return m_actRemoteConfig; }
    QMenu *contextMenu() const { return m_menu; }
    // The split that shows every channel of a recorder at once.
    static int splitForChannelCount(int channels);
    // How long hardware recovery waits for the device's answer (tests shorten it).
    static void setWriteAnswerTimeoutMs(int ms);

public slots:
    // Completions of the in-place edits (connected to the editors' editingFinished).
    void FinishEdit();
    void GroupFinishEdit();
    void DevFinishEdit();
    void NvrChannelFinishEdit();
    // A recording strategy started or stopped: a stop clears every local all-recording mark.
    void updateScheduleRecordMarks(QString schemeName, bool started);
    void on_m_treeDevlist_customContextMenuRequested(const QPoint &pos);
    void onMenuAddGroup();
    void onMenuRefreshList();
    void onMenuAllPlay();
    void onMenuAllRecord();
    void onMenuRenameGroup();
    void onMenuDelGroup();
    void onMenuAscOrder();
    void onMenuDesOrder();
    void onMenuCloudOrder();
    void onMenuDevRename();
    void onMenuDevDel();
    // "Remote configuration" of the current row: asks a camera for its network
    // configuration, whose answer opens the dialog in the main window; a recorder gets
    // its configuration window.
    void onMenuDevRemote();
    void onMenuDevAlarmSound();
    void onMenuDevSwitchGroups();
    void onMenuDevReboot();
    void onMenuDevRestore();
    void onMenuDevVideoManage();
    void onMenuDevHardWareRestore();
    void onMenuDevResetAgingTime();
    void onNVRDevClearFunCodeTriggered();
    void onMenuDevAllPlay();
    void onMenuNvrChannelRename();

signals:
    // A login-button row was pressed: the login of the side not signed in yet.
    void sigLoginAnother();
    // A device's rows are refreshed: the playback registries copy the record first.
    void signalDeviceStatusUpdated(DKV_DEV_INFO *device);
    // Devices were deleted from the list: the device management page drops their rows
    // (at once, while the records are still valid).
    void signalDeviceRowsRemoved(DKV_DEV_INFO *records, int count);

public slots:
    void on_m_btnPTZ_clicked();

private slots:
    void on_m_treeDevlist_clicked(const QModelIndex &index);
    void on_m_treeDevlist_doubleClicked(const QModelIndex &index);
    void SearchEditFilter();

private:
    void createMenuActions();
    void connectEditFinished(QLineEdit *edit, const char *slot);
    void openRowEditor(QStandardItem *row, int maxLength, const char *slot);
    void sortRow(QStandardItem *row, Qt::SortOrder order);
    void storeGroupFlags(QStandardItem *row, bool cloudOwner, bool playing);
    bool confirmAction(const QString &text);
    void showListHint(const QString &text);
    void showWriteResult(bool ok);
    int waitForDeviceAnswer(const DKV_DEV_INFO *device, int code, int timeoutMs);
    DKV_DEV_INFO *deviceOfIndex(const QModelIndex &index) const;
    QStandardItem *newLoginButtonItem(const QString &text, int screenWidth) const;
    QStandardItem *rowOfRecord(const DKV_DEV_INFO *device) const;
    void setRowIcon(QStandardItem *row, int icon) const;
    void setRowColour(QStandardItem *row, bool red) const;
    bool trySelect(QStandardItem *row);
    QStandardItem *ensureRoot(bool cloud);
    void openRowEditor(QStandardItem *row, int limit, void (MainviewDeviceList::*slot)());
    QStandardItem *closeCurrentEditor();
    void finishRename(bool channel);

    Ui::MainviewDeviceList *ui;
    MainviewPTZWidget *m_ptz = nullptr;
    MainView *m_mainView = nullptr;
    bool m_ptzShown = false;
    QString m_oldGroupName;
    QStandardItem *m_localLoginItem = nullptr;
    QStandardItem *m_cloudLoginItem = nullptr;
    QIcon m_icons[StateIconCount];
    QNvrWebMessageBox *m_hintBox = nullptr;
    QString m_defaultGroupName;
    SimpleDevTreeModel *m_model = nullptr;
    QAction *m_actRemoteConfig = nullptr;
    QAction *m_menuActions[MenuActionCount] = {};
    QMenu *m_menu = nullptr;
    PromptWaiting_Dlg *m_waiting = nullptr;

    DKV_DEV_INFO *m_ptzDevice = nullptr;
    bool m_ptzLive = false;
    int m_ptzUpdates = 0;
    int m_lastPreset = -1;
    int m_groupMarkSaves = 0;
};
