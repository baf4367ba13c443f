#pragma once

#include "archive_record.h"
#include "frame_buffer.h"
#include "player_device.h"

#include <QDate>
#include <QModelIndex>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <map>
#include <mutex>
#include <string>

class DeviceTree;
class MultipleListWidget;
class MyCalendar;
class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QMouseEvent;
class QNvrWebMessageBox;
class QPushButton;
class QSlider;
class QDevkoraEvent;
class TimeLine;
class VideoWnd;

// The window that plays the recordings this PC made: a device tree, the month calendar
// of recording days, four cells, the control bar and the day's time line. Every replay is
// a PC file played on the player's own thread; lookups run on the local-playback worker.
class LocalVideoReplayWnd : public QWidget
{
    Q_OBJECT
public:
    explicit LocalVideoReplayWnd(QWidget *parent = nullptr);
    ~LocalVideoReplayWnd() override;

    // Page and registry operations.
    void closeWnd();
    void stopAllReplay();
    void removeDevice(PlayerDevicePtr device);
    void updateOverlayPositions();
    void enableDigitalZoom();
    void disableDigitalZoom();

    PlayerDevicePtr cellPlayer(int cell);
    void bindCellPlayer(int cell, PlayerDevicePtr device);
    void eraseCellPlayer(int cell);
    void queryRecords();
    void refreshRecordDays(int year, int month);
    void handlePlayStatus(const QDevkoraEvent &event);
    void onDayRecordsLoaded(const char *devId);
    // Reads the shown device's day and its month's marks again (recordings finished or
    // named meanwhile); the answer lists them and never starts, stops or moves a replay.
    void refreshShownDay();
    void onRecordDaysLoaded(const char *devId, const char *date);

    void startReplay(int cell, ArchiveRecordPtr record, int64_t startMs);
    void stopReplay(PlayerDevicePtr device);
    void onReplayFinished(const char *devId);
    static QString speedText(int speed);
    void updateSpeedButton();
    void setFullScreen(bool on);
    void captureCell(PlayerDevicePtr device);

    // For the page containers and tests.
    DeviceTree *deviceTree() const { return m_deviceTree; }
    TimeLine *timeLine() const { return m_timeLine; }
    MyCalendar *calendar() const { return m_calendar; }
    VideoWnd *videoWnd() const { return m_videoWnd; }
    VideoWnd *fullScreenWnd() const { return m_fullScreenWnd; }
    MultipleListWidget *speedList() const { return m_speedList; }
    QPushButton *speedButton() const { return m_btnMultiple; }
    QNvrWebMessageBox *messageBox() const { return m_msgBox; }
    QMenu *groupMenu() const { return m_groupMenu; }
    QLabel *currentDeviceLabel() const { return m_lblCurrentDevice; }
    PlayerDevicePtr currentDevice() const { return m_curDevice; }
    PlayerDevicePtr treeDevice() const { return m_treeDevice; }
    int currentCellIndex() const { return m_curCellIndex; }
    int64_t currentPlayTime() const { return m_curPlayTime; }
    bool isFullScreenShown() const { return m_isFullScreen; }
    bool isDigitalZoomEnabled() const { return m_digitalZoom; }
    int stopAllCount() const { return m_stopAllCount; }
    // The context menu of the cell at index, as a right click builds it (the caller owns
    // it); null when the cell has no player. Its player becomes the menu's device.
    QMenu *cellMenu(int index);
    int cellMenusShown() const { return m_cellMenusShown; }

public slots:
    void onMenuAscOrder();
    void onMenuDesOrder();
    void onGroupMenu(QPoint pos);
    void showUp();
    void onDeviceItemClicked(QModelIndex index);

    // The cells' signals (VideoWnd connects them by name).
    void onRenderChecked();
    void onCaptured(char *path, FrameBufferPtr frameData, int viewIndex);
    void onRenderCustomContextMenuRequested(const QPoint &pos);
    void onRenderMousePress(QMouseEvent *e);
    void onRenderTimeout(int index);
    void onRenderMouseDoubleClick();

private slots:
    void onTxtFilterChanged(QString text);
    void onBtnQueryClicked(bool checked);
    void onCalendarClicked(QDate dt);
    void onCalendarSelectionChanged();
    void onCalendarCurrentPageChanged(int year, int month);

    void onUpdateSurface();
    void releaseRepaints();
    void onTimeLineRecordSelected(ArchiveRecordPtr record, int index, int64_t time);
    void onBtnPlayClicked(bool checked);
    void onBtnStopClicked(bool checked);
    void onBtnFrameSkipClicked(bool checked);
    void onBtnPrevClicked(bool checked);
    void onBtnNextClicked(bool checked);
    void onBtnFullScreenClicked(bool checked);
    void onBtnVolumeClicked(bool checked);
    void onVolumeChanged(int value);
    void onVolumeEnable(bool enable);
    void onUpdatePlayButtons();
    void slotMultipleItemClicked(QString name, int speed);

    void onBtnCaptureClicked(bool checked);
    void onActCapture();
    void onActFullMode();
    void onActStandardMode();
    void onOpenDirectory();

signals:
    void MenuAscOrder();
    void MenuDesOrder();
    void devDataChange();
    void devDataChange(PlayerDevicePtr old_dev, PlayerDevicePtr dev);
    void devSNChange(QString oldDevSN, PlayerDevicePtr dev);
    void devStatusChange();
    void devStatusChange(PlayerDevicePtr dev);
    void removeDev(PlayerDevicePtr dev);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void customEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildForm();
    void applySizes(int screenWidth);
    void showHint(const QString &title, const QString &text);
    // The player's cell for the render type in force, and setting it (the decoder draws
    // into the same cell).
    QWidget *playerCell(const PlayerDevicePtr &device) const;
    // A cell of the grid on screen waits for its first picture after a seek (OpenGL).
    bool seekPictureAwaited() const;
    // While it waits, the top-level window's repaint is held back (it would compose the old
    // picture once more, tens of ms in software OpenGL, before the new one could be drawn),
    // and given when the picture comes or the cell's wait ends.
    void holdRepaintsForSeek();
    void connectSeekHold(VideoWnd *grid);
    void setPlayerCell(const PlayerDevicePtr &device, QWidget *cell);
    QString deviceLabel(const PlayerDevicePtr &device, bool channelsOfCameras) const;
    void setLabel(const QString &text);
    QPushButton *button(const char *name) const;
    void restartAfterTimeout(int index);
    void seekInFile(const PlayerDevicePtr &device, const ArchiveRecordPtr &record, int64_t time);
    // A seek into another segment of a playing or paused player: the player's replay thread
    // and decoder port go on with the new file, opened at the time; false when it cannot be
    // opened there (the caller then stops and starts the replay).
    bool switchFile(const PlayerDevicePtr &device, const ArchiveRecordPtr &record, int64_t time);

    QMenu *m_groupMenu = nullptr;
    QAction *m_actAscOrder = nullptr;
    QAction *m_actDesOrder = nullptr;
    int m_expandTimerId = 0;
    int m_timerId = 0;
    MyCalendar *m_calendar = nullptr;
    QLabel *m_lblCurrentDevice = nullptr;
    QWidget *m_leftPanel = nullptr;
    QComboBox *m_cbxSource = nullptr;
    QComboBox *m_cbxRecordType = nullptr;
    QComboBox *m_cbxMediaType = nullptr;
    QComboBox *m_cbxStream = nullptr;
    DeviceTree *m_deviceTree = nullptr;
    TimeLine *m_timeLine = nullptr;
    int m_curCellIndex = 0;
    int64_t m_curPlayTime = 0;
    std::string m_curDevId;
    PlayerDevicePtr m_curDevice;
    PlayerDevicePtr m_treeDevice;
    PlayerDevicePtr m_menuDevice;
    VideoWnd *m_videoWnd = nullptr;
    QNvrWebMessageBox *m_msgBox = nullptr;
    VideoWnd *m_fullScreenWnd = nullptr;
    QPointer<QWidget> m_heldWindow;   // the top-level window whose repaint a seek holds
    bool m_repaintHeld = false;       // a repaint of m_heldWindow was held back
    bool m_isFullScreen = false;
    std::map<int, PlayerDevicePtr> m_cellPlayers;
    std::mutex m_cellMutex;
    QPushButton *m_btnMultiple = nullptr;
    MultipleListWidget *m_speedList = nullptr;

    QPushButton *m_btnQuery = nullptr;
    QSlider *m_sldVolume = nullptr;
    bool m_digitalZoom = false;
    int m_stopAllCount = 0;
    int m_cellMenusShown = 0;
    QSet<QString> m_dayRefreshes;   // devices whose day lookup under way is a refresh
};
