#include "real_play_menu.h"

#include <QAction>
#include <QMenu>

RealPlayMenu::RealPlayMenu(QWidget *parent, bool lanDevice) : QObject(parent)
{
    const QString top[ItemCount] = {tr("Stream"), tr("Stop preview"), tr("Stop all preview"), tr("Manual recording"),
                                    tr("Capture"), tr("Intercom"), tr("Sound"), tr("Drive Away"),
                                    tr("Remote Setting"), tr("Sync.time"), tr("Video Manage")};
    const QString open = tr("Open"), close = tr("Close");
    const QString sub[SubItemCount] = {tr("Mainstream"), tr("Substream"), open, close, open, close,
                                       open, close, open, close};

    m_menu = new QMenu(parent);
    const int count = lanDevice ? ItemCount : int(SyncTime);
    for (int i = 0; i < count; ++i)
        m_actions[i] = new QAction(top[i], m_menu);
    for (int i = 0; i < SubItemCount; ++i) {
        m_sub[i] = new QAction(sub[i], m_menu);
        m_sub[i]->setCheckable(true);
        m_sub[i]->setChecked(false);
    }
    // sub-menus: the item they hang under and their first checkable item
    const QPair<Item, SubItem> menus[] = {{Stream, MainStream}, {ManualRecord, RecordOpen}, {Intercom, TalkOpen},
                                          {Sound, SoundOpen}, {DriveAway, DriveAwayOpen}};
    for (const auto &m : menus) {
        auto *subMenu = new QMenu(m_menu);
        subMenu->addAction(m_sub[m.second]);
        subMenu->addAction(m_sub[m.second + 1]);
        m_actions[m.first]->setMenu(subMenu);
    }
    for (int i = 0; i < count; ++i)
        m_menu->addAction(m_actions[i]);

    using Signal = void (RealPlayMenu::*)();
    const Signal subSignals[SubItemCount] = {
        &RealPlayMenu::signalMainStreamTriggered,     &RealPlayMenu::signalSubStreamTriggered,
        &RealPlayMenu::signalOpenManualRecordTriggered, &RealPlayMenu::signalCloseManualRecordTriggered,
        &RealPlayMenu::signalOpenTalkTriggered,       &RealPlayMenu::signalCloseTalkTriggered,
        &RealPlayMenu::signalOpenVoiceTriggered,      &RealPlayMenu::signalCloseVoiceTriggered,
        &RealPlayMenu::signalOpenDriveAwayTriggered,  &RealPlayMenu::signalCloseDriveAwayTriggered};
    for (int i = 0; i < SubItemCount; ++i)
        connect(m_sub[i], &QAction::triggered, this, subSignals[i]);
    const QPair<Item, Signal> plain[] = {{StopPreview, &RealPlayMenu::signalStopRealPlayTriggered},
                                         {StopAllPreview, &RealPlayMenu::signalStopAllRealPlayTriggered},
                                         {Capture, &RealPlayMenu::signalSnapTriggered},
                                         {RemoteSetting, &RealPlayMenu::signalRemoteConfigTriggered},
                                         {SyncTime, &RealPlayMenu::signalSysTimeTriggered},
                                         {VideoManage, &RealPlayMenu::signalNVRVideoManageTriggered}};
    for (const auto &p : plain)
        if (m_actions[p.first])
            connect(m_actions[p.first], &QAction::triggered, this, p.second);
}

RealPlayMenu::~RealPlayMenu()
{
    // the popup's parent is the pane, not this object; the pane may have deleted it first
    delete m_menu.data();
}

void RealPlayMenu::setStreamChecked(int streamIndex)
{
    m_sub[MainStream]->setChecked(streamIndex == 0);
    m_sub[SubStream]->setChecked(streamIndex == 1);
}
