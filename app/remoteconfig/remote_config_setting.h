#pragma once
// The modal remote configuration dialog of one device (or one lens of a dual-lens
// camera): a frameless window with its title band, the tree of the pages the device
// allows on the left, the open page on the right. It owns its pages, the capability copy,
// the whole-media record and the waiting page, opens pages from the tree and routes the
// device's answers to them (onDeviceResponse). GUI thread only.
//
// Once closed (close button or data-plan watch) the dialog stays until the main window
// opens the next one; answers still reach the store, but no page is refreshed or shown,
// no preview started, no command sent and no box shown.

#include "remote_cfg_pages.h"
#include "t_dev_capability_info.h"
#include "t_media_config_info.h"
#include "t_ptz_config_info.h"

#include <QDialog>
#include <QIcon>
#include <QMap>
#include <QPoint>
#include <QSize>

struct DKV_DEV_INFO;
class PushButton;
class QHBoxLayout;
class QLabel;
class QModelIndex;
class QStackedWidget;
class QStandardItem;
class QStandardItemModel;
class QTreeView;
class QVBoxLayout;
class ZEL_Wait_Widge;

// What a page item of the tree carries under kPageEntryRole.
struct TPageEntry {
    int pageId;
    RemoteCfg_Widget *page;
};

class RemoteConfigSetting : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kPageEntryRole = Qt::UserRole + 1;
    static constexpr int kTitleBandHeight = 37;

    RemoteConfigSetting(QWidget *parent, DKV_DEV_INFO *device, int channel);
    ~RemoteConfigSetting() override;

    // Builds the dialog for the device and sends the first commands. Always 0.
    int setDevice(DKV_DEV_INFO *device, int channel);
    // A device answer: the record it belongs to, its text without the DevId element (not
    // kept) and the answer word (code in the low 24 bits, signed status in the high byte).
    void onDeviceResponse(DKV_DEV_INFO *device, const char *text, int answerWord);
    // Replaces the capability copy when the record is the dialog's device (same record or
    // same login handle); the pages get the new flags when they are next opened.
    void updateCapability(DKV_DEV_INFO *device, const TDevCapabilityInfo &capability);

    // The dialog's size on a screen of that size: 3/5 by 3/4, 1530 x 1220 from 2560
    // wide, never under 950 x 710.
    static QSize sizeForScreen(int screenWidth, int screenHeight);
    // How long the data-plan prompt stays before the dialog closes (10 s).
    static void setDataPlanPromptMs(int ms);

    // ---- read by the main window and by tests
    DKV_DEV_INFO *device() const { return m_device; }
    int channel() const { return m_channel; }
    const TDevCapabilityInfo &capability() const { return m_capability; }
    bool isHardwareGroupAllowed() const { return m_hardwareGroupAllowed; }
    bool isClosed() const { return m_closed; }
    int dataPlanTimerId() const { return m_timerId; }
    QString titleText() const;
    QTreeView *treeView() const { return m_treeView; }
    QStandardItemModel *treeModel() const { return m_treeModel; }
    QStackedWidget *pageStack() const { return m_pageStack; }
    ZEL_Wait_Widge *waitPage() const { return m_waitPage; }
    PushButton *closeButton() const { return m_closeButton; }
    RemoteCfg_Widget *currentPage() const { return m_currentPage; }
    RemoteCfg_Widget *registeredPage(int pageId) const { return m_pageMap.value(pageId, nullptr); }
    QList<int> registeredPageIds() const { return m_pageMap.keys(); }
    const TMediaConfigInfo &mediaRecord() const { return m_mediaRecord; }
    // The PTZ answer (201), which neither the store nor the router takes: each attribute
    // present replaces its text, and the FunctionConfig entries are appended (a caller that
    // wants the answer's list alone empties it first). Refused or unreadable text changes
    // nothing. Empty when the dialog is created.
    void parsePtzConfig(const char *text);
    // true when parsePtzConfig would take the text (it loads and its root is PTZConfig), so
    // a caller empties the function list only for an answer that refills it
    static bool isPtzConfigAnswer(const char *text);
    const TPtzConfigInfo &ptzConfig() const { return m_ptzConfig; }
    TPtzConfigInfo &ptzConfig() { return m_ptzConfig; }
    int smartEntryCount() const { return m_smartEntryCount; }
    int smartPageCount() const { return m_smartPageCount; }
    // Set by the network status page's open-cloud action after it selected the cloud host
    // page; that page's refresh reads and clears it. False after construction.
    bool isOpenCloud() const { return m_openCloud; }
    void setOpenCloud(bool on) { m_openCloud = on; }
    // the tree item of a page title under a group title; null when absent
    QStandardItem *treeItem(const QString &group, const QString &page) const;

public slots:
    void onTreeViewTreeClicked(const QModelIndex &index);
    void onTreeViewTreeExpanded(const QModelIndex &index);
    void onCloseBtnClick();
    // the audio board page wrote a new hardware configuration: a fresh light page
    void recreateLightPage();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // every way of closing (button, data-plan watch, reject) ends the pages' work
    void done(int result) override;
    void timerEvent(QTimerEvent *event) override;

private:
    bool isOwnDevice(const DKV_DEV_INFO *device) const;
    bool isCurrent(const RemoteCfg_Widget *page) const { return page && page == m_currentPage; }
    void buildFrame();
    void buildLeftPane();
    void buildPages();
    void buildTree();
    void stopPreviews(const RemoteCfg_Widget *except);
    void closeDialog();
    void showPage(RemoteCfg_Widget *page);
    QList<RemoteCfg_Widget *> allPages() const;
    template <class Page> Page *createPage(const QString &title);
    void registerPage(int pageId, RemoteCfg_Widget *page);
    // the router's parts
    bool readable(RemoteCfg_Widget *target, bool ok);
    template <class Page> void restartNetworkCycle(Page *page);

    QWidget *m_leftPane = nullptr;
    QTreeView *m_treeView = nullptr;
    QStandardItemModel *m_treeModel = nullptr;
    QStandardItem *m_lightSettingItem = nullptr;
    QStackedWidget *m_pageStack = nullptr;
    QLabel *m_titleLabel = nullptr;
    PushButton *m_closeButton = nullptr;
    QIcon m_groupIcon;
    QIcon m_pageIcon;
    TDevCapabilityInfo m_capability;
    QMap<int, RemoteCfg_Widget *> m_pageMap;
    DKV_DEV_INFO *m_device = nullptr;
    int m_channel = -1;
    QHBoxLayout *m_titleLayout = nullptr;
    QHBoxLayout *m_mainLayout = nullptr;
    QVBoxLayout *m_outerLayout = nullptr;
    QHBoxLayout *m_leftInnerLayout = nullptr;
    QVBoxLayout *m_leftOuterLayout = nullptr;
    bool m_treeBuilt = false;
    bool m_frameBuilt = false;
    bool m_connected = false;
    bool m_titleLayoutBuilt = false;
    bool m_leftPaneBuilt = false;
    bool m_pagesBuilt = false;

    NW_Ethernet_Widget *m_ethernetPage = nullptr;
    NW_NetWorkStatus_Widget *m_networkStatusPage = nullptr;
    NW_GB28181_Widget *m_gb28181Page = nullptr;
    NW_Ptz_Widget *m_cloudHostPage = nullptr;
    NW_Meida_Widget *m_mediaStreamPage = nullptr;
    MD_AudioCode_Widget *m_audioEncodePage = nullptr;
    MD_AudioCollect_Widget *m_audioCapturePage = nullptr;
    MD_MediaStatus_Widget *m_mediaInfoPage = nullptr;
    MD_PicCapture_Widget *m_pictureCapturePage = nullptr;
    MD_PrivacyHide_Widget *m_privacyMaskPage = nullptr;
    MD_TimeTitle_Widget *m_timeTitlePage = nullptr;
    MD_VideoCode_Widget *m_videoEncodePage = nullptr;
    MD_VideoCollect_Widget *m_videoCapturePage = nullptr;
    MD_FillLight_Widget *m_lightPage = nullptr;
    AL_HumanDetRegionCross_Widget *m_humanRegionCrossPage = nullptr;
    AL_FaceRec_Widget *m_faceRecPage = nullptr;
    AL_LicensePlate_Widget *m_licensePlatePage = nullptr;
    AL_HumanDetection_Widget *m_humanDetectionPage = nullptr;
    AL_HumanoidAlarm_Widget *m_humanoidAlarmPage = nullptr;
    AL_HighParabola_Widget *m_highParabolaPage = nullptr;
    AL_VehicleDetRegionCoss_Widget *m_vehiclePage = nullptr;
    AL_VehicleDetRegionCoss_Widget *m_poultryPage = nullptr;
    AL_VehicleDetRegionCoss_Widget *m_livestockPage = nullptr;
    AL_IOInput_Widget *m_ioInputPage = nullptr;
    AL_MoveDetect_Widget *m_motionAlarmPage = nullptr;
    SY_Account_Widget *m_accountPage = nullptr;
    SY_ClockTime_Widget *m_timeSetupPage = nullptr;
    SY_DevLanguage_Widget *m_languagePage = nullptr;
    SY_Log_Widget *m_logPage = nullptr;
    SY_SystemMaintain_Widget *m_maintainPage = nullptr;
    SY_TimeMaintain_Widget *m_regularMaintainPage = nullptr;
    SY_VersionInfor_Widget *m_deviceInfoPage = nullptr;
    ZEL_Wait_Widge *m_waitPage = nullptr;
    HW_Audio_Board_Input_Widget *m_audioBoardPage = nullptr;

    RemoteCfg_Widget *m_currentPage = nullptr;
    int m_smartEntryCount = 0;
    int m_smartPageCount = 0;
    bool m_dragging = false;
    QPoint m_dragOffset;
    TMediaConfigInfo m_mediaRecord;
    TPtzConfigInfo m_ptzConfig;
    int m_timerId = 0;
    bool m_hardwareGroupAllowed = false;
    bool m_closed = false;
    bool m_openCloud = false;
    QList<TPageEntry *> m_entries;   // owned; the tree items point at them
    QStandardItem *m_hiddenGroup = nullptr;   // a group kept out of the model; owned
};
