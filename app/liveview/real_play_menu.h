#pragma once
// The live pane's context menu: a popup owned by the pane, rebuilt on every right click,
// whose items are re-emitted as signals. The pane sets visibility and ticks before it
// runs the popup; the sub-menu items are commands, not toggles.

#include <QMenu>
#include <QObject>
#include <QPointer>

class QAction;
class QWidget;

class RealPlayMenu : public QObject
{
    Q_OBJECT
public:
    // The top items in menu order; the last two exist for LAN devices only.
    enum Item {
        Stream, StopPreview, StopAllPreview, ManualRecord, Capture, Intercom, Sound, DriveAway,
        RemoteSetting, SyncTime, VideoManage, ItemCount
    };
    // The checkable items of the sub-menus.
    enum SubItem {
        MainStream, SubStream, RecordOpen, RecordClose, TalkOpen, TalkClose, SoundOpen, SoundClose,
        DriveAwayOpen, DriveAwayClose, SubItemCount
    };

    RealPlayMenu(QWidget *parent, bool lanDevice);
    ~RealPlayMenu() override;

    QMenu *menu() const { return m_menu; }
    // null for SyncTime and VideoManage of a cloud device
    QAction *action(Item item) const { return m_actions[item]; }
    QAction *subAction(SubItem item) const { return m_sub[item]; }
    // 0 ticks Mainstream, 1 Substream, 2 neither.
    void setStreamChecked(int streamIndex);

signals:
    void signalMainStreamTriggered();
    void signalSubStreamTriggered();
    void signalStopRealPlayTriggered();
    void signalStopAllRealPlayTriggered();
    void signalOpenManualRecordTriggered();
    void signalCloseManualRecordTriggered();
    void signalSnapTriggered();
    void signalOpenTalkTriggered();
    void signalCloseTalkTriggered();
    void signalOpenVoiceTriggered();
    void signalCloseVoiceTriggered();
    void signalOpenDriveAwayTriggered();
    void signalCloseDriveAwayTriggered();
    void signalRemoteConfigTriggered();
    void signalSysTimeTriggered();
    void signalNVRVideoManageTriggered();

private:
    QPointer<QMenu> m_menu;
    QAction *m_actions[ItemCount] = {};
    QAction *m_sub[SubItemCount] = {};
};
