#pragma once
// The recorder configuration window: five group tabs across the top, up to six item labels
// down the left side, the stack of eleven pages and the routing of the recorder's answers
// to the page that reads them. The grid creates one window and reuses it for every
// recorder. The window sends every read of its pages when the operator moves to an item;
// the pages send their writes themselves and report them through the write tracker.
// GUI thread only.

#include "drop_shadow_widget.h"

#include <QList>
#include <QSize>
#include <QString>

#include <functional>

class NvrWriteTracker;
class QLabel;
class QNvrWebMessageBox;
class QPushButton;
class QStackedWidget;
class QSynCnfMaintainSetting;
class QSysCnfEthernetSetting;
class QSysCnfGB28181Setting;
class QSysCnfGeneralSetting;
class QSysCnfPeripheralSetting;
class QSysCnfPreviewSetting;
class QSysCnfRecordPlan;
class QSysCnfStreamSetting;
class QSysCnfSystemInfo;
class QSysCnfTimeSetting;
class QSysCnfUserSetting;
class QSysConfigLabel;
struct DKV_DEV_INFO;

struct NvrMenuEntry {
    int itemId;
    QString text;   // translated
};

class CNVRConfig : public DropShadowWidget
{
    Q_OBJECT
public:
    explicit CNVRConfig(QWidget *parent = nullptr);
    ~CNVRConfig() override;

    void refreshMenu();
    // Switches to the group and shows its first item; nothing when it is current.
    void selectGroup(int group);
    // Stores the number only: -1 makes the next selectGroup rebuild.
    void setCurrentGroup(int group) { m_currentGroup = group; }
    void setDevice(DKV_DEV_INFO *device, int channel);
    // LAN answers with the device found by login handle and the answer word as received.
    void onDeviceResponse(DKV_DEV_INFO *device, const char *xml, int command);
    // Cloud answers: "<DevId>id</DevId>" and the answer, under their plain code.
    void onCloudResponse(const QString &xml, int command);
    void setNetworkLanMode(bool on);
    void showPage(int itemId);
    void highlightGroup(int group);
    void showGroupItems(int group);
    void highlightItem(int itemId);

    // Filled by the cloud password dialog's reader, read by the system information page.
    QString cloudPassword;

    DKV_DEV_INFO *device() const { return m_device; }
    int channel() const { return m_channel; }
    int currentGroup() const { return m_currentGroup; }
    bool networkLanMode() const { return m_networkLanMode; }
    QNvrWebMessageBox *hintBox() const { return m_hintBox; }
    NvrWriteTracker *writeTracker() const { return m_writes; }
    QPushButton *closeButton() const { return m_btnClose; }
    QStackedWidget *pageStack() const { return m_pages; }
    // the tab of a group (0, 4, 7, 12, 15), null for any other number
    QSysConfigLabel *groupTab(int group) const;
    QSysConfigLabel *itemLabel(int row) const { return row >= 0 && row < 6 ? m_items[row] : nullptr; }
    QList<NvrMenuEntry> entries(int group) const;
    // the page of an item id, null for an id without one
    QWidget *page(int itemId) const;

    QSysCnfGeneralSetting *generalPage() const { return m_general; }
    QSysCnfUserSetting *userPage() const { return m_user; }
    QSysCnfTimeSetting *timePage() const { return m_time; }
    QSysCnfStreamSetting *streamPage() const { return m_stream; }
    QSysCnfPreviewSetting *previewPage() const { return m_preview; }
    QSysCnfEthernetSetting *ethernetPage() const { return m_ethernet; }
    QSysCnfGB28181Setting *gb28181Page() const { return m_gb28181; }
    QSysCnfRecordPlan *recordPlanPage() const { return m_recordPlan; }
    QSysCnfSystemInfo *systemInfoPage() const { return m_systemInfo; }
    QSynCnfMaintainSetting *maintainPage() const { return m_maintain; }
    QSysCnfPeripheralSetting *peripheralPage() const { return m_peripheral; }

    // The first item of a group; for a number that is not a group, the number itself.
    static int firstItemOfGroup(int group);
    // 1280 x 840 on a screen at least 2560 wide, else 3/5 of its width by 3/4 of its height
    static QSize windowSizeForScreen(const QSize &screen);
    // The size of the screen under the cursor; tests put their own screen in its place.
    static void setScreenSizeSource(std::function<QSize()> source);

signals:
    // The close button: the grid clears its mark that a configuration window is open.
    void sigClosed();

public slots:
    void onCloseBtnClicked();

protected:
    void customEvent(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refreshMenu(bool reselect);
    QList<NvrMenuEntry> *entryList(int group);
    static QSize screenSizeAtCursor();

    DKV_DEV_INFO *m_device = nullptr;
    int m_channel = 0;
    int m_currentGroup = -1;
    bool m_networkLanMode = false;

    QLabel *m_title = nullptr;
    QPushButton *m_btnClose = nullptr;
    QNvrWebMessageBox *m_hintBox = nullptr;
    NvrWriteTracker *m_writes = nullptr;
    QSysConfigLabel *m_tabGeneral = nullptr, *m_tabChannel = nullptr, *m_tabNetwork = nullptr,
                    *m_tabSystem = nullptr, *m_tabPeripherals = nullptr;
    QSysConfigLabel *m_items[6] = {};
    QList<NvrMenuEntry> m_group0, m_group4, m_group7, m_group10, m_group12, m_group15;

    QStackedWidget *m_pages = nullptr;
    QSysCnfGeneralSetting *m_general = nullptr;
    QSysCnfUserSetting *m_user = nullptr;
    QSysCnfTimeSetting *m_time = nullptr;
    QSysCnfStreamSetting *m_stream = nullptr;
    QSysCnfPreviewSetting *m_preview = nullptr;
    QSysCnfEthernetSetting *m_ethernet = nullptr;
    QSysCnfGB28181Setting *m_gb28181 = nullptr;
    QSysCnfRecordPlan *m_recordPlan = nullptr;
    QSysCnfSystemInfo *m_systemInfo = nullptr;
    QSynCnfMaintainSetting *m_maintain = nullptr;
    QSysCnfPeripheralSetting *m_peripheral = nullptr;
};
