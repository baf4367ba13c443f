#pragma once

#include <QVector>
#include <QWidget>

class AudioInput;
class PageTurnManager;
class QGridLayout;
class QTimer;
struct DKV_DEV_INFO;

// The live-view video grid: 64 panes, of which one page (as many panes as the split
// layout shows) is visible at a time.
class MainviewVideoWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPaneCount = 64;

    explicit MainviewVideoWidget(QWidget *parent = nullptr);

    // Split layouts are square grids: 1, 4, 9, 16, 25, 36, 49, 64 panes.
    void setSplit(int split);
    int split() const { return m_split; }

    // Lays the grid out again for its current split layout.
    void setFullScreen(bool fullScreen);
    bool isFullScreenLayout() const { return m_fullScreen; }
    int relayoutCount() const { return m_relayoutCount; }

    bool isPatrolRunning() const { return m_patrolRunning; }
    // Tours the grid through the devices, one screenful per period of the enabled
    // patrol scheme; split 0 or less keeps the current layout.
    void startPatrol(const QVector<DKV_DEV_INFO *> &devices, int split);
    void stopPatrol();
    QVector<DKV_DEV_INFO *> patrolDevices() const { return m_patrolDevices; }
    // The devices shown by the panes of the current page, in pane order.
    QVector<DKV_DEV_INFO *> shownDevices() const { return m_shown; }
    bool isPatrolTimerActive() const;

    PageTurnManager *pageTurnManager() const { return m_pages; }

    // Repaints the panes of the current page.
    void repaintPageWindows();
    // Reopens the panes of the last run: LAN devices (reason 0 after a login, 1 back
    // from device playback) and cloud devices.
    void restoreLocalPlayStatus(int reason);
    void restoreCloudPlayStatus();
    int restoreLocalCount() const { return m_restoreLocal; }
    int restoreCloudCount() const { return m_restoreCloud; }
    QWidget *pane(int index) const;

    // Live panes (children of the grid) reach each other's sound and talk here.
    bool isSoundOnFlag() const { return m_soundOn; }
    void setSoundOnFlag(bool on) { m_soundOn = on; }
    // The first pane that plays sound closes it; the live audio player stops.
    void closeSoundPane();
    // Every talking pane closes its talkback; the microphone stops.
    void stopAllTalk();
    bool hasTalkingPane() const;
    DKV_DEV_INFO *talkingDevice() const;
    void stopMicrophone();
    // The recent play status is saved again at the next chance.
    void markPlayStatusChanged() { ++m_playStatusChanges; }
    int playStatusChangeCount() const { return m_playStatusChanges; }

private:
    void layoutPanes();
    void showPatrolPage();

    PageTurnManager *m_pages;
    QGridLayout *m_grid;
    QVector<QWidget *> m_panes;
    int m_split = 9;
    bool m_fullScreen = false;
    bool m_patrolRunning = false;
    QVector<DKV_DEV_INFO *> m_patrolDevices;
    QVector<DKV_DEV_INFO *> m_shown;
    int m_patrolOffset = 0;
    QTimer *m_patrolTimer;
    int m_relayoutCount = 0;
    int m_restoreLocal = 0;
    int m_restoreCloud = 0;
    bool m_soundOn = false;
    int m_playStatusChanges = 0;
    AudioInput *m_audioInput = nullptr;   // the talkback microphone, once talk opens it
};
