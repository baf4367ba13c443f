#pragma once

#include <QPointer>
#include <QWidget>

class FloatingWindow;
class MainViewConsoleForm;
class MainviewDeviceList;
class MainviewVideoWidget;
class QGridLayout;
class QNvrWebMessageBox;
class QPushButton;
struct DKV_DEV_INFO;

// The live-view page: the device list on the left, the video grid and the console strip
// below it. It wires the console to the grid, handles the split, full-screen and preset
// events, and puts the grid full screen or into a floating window.
class MainView : public QWidget
{
    Q_OBJECT
public:
    explicit MainView(QWidget *parent = nullptr);
    ~MainView() override;

    MainviewVideoWidget *videoWidget() const { return m_videoWidget; }
    MainviewDeviceList *deviceList() const { return m_deviceList; }
    MainViewConsoleForm *consoleForm() const { return m_console; }
    FloatingWindow *floatingWindow() const { return m_floating; }
    QNvrWebMessageBox *hintBox() const { return m_hintBox; }
    QWidget *leftPanel() const { return m_leftPanel; }
    QWidget *consoleStrip() const { return m_consoleStrip; }

    void refreshLeftPanel();
    void stopAllPlay(int reason);
    void stopAllPreview();
    void updateOverlayPositions();
    void updateDeviceWindows(DKV_DEV_INFO *device);
    void copyNvrStateToChannels(DKV_DEV_INFO *device);
    int refreshDeviceItem(DKV_DEV_INFO *device);
    void repaintDeviceWindow(const char *deviceId);
    // event[0] the play port, event[1] the playback library's event code.
    void funcEventCallBack(const int *event);
    void setFullScreen(bool on);
    bool isFullScreen() const { return m_fullScreen; }
    void setDragging(bool dragging) { m_dragging = dragging; }
    bool isDragging() const { return m_dragging; }
    bool isSwapReady() const { return m_swapReady; }
    // A device of the tree dropped at a point of the page; what dropEvent does once it
    // has the tree's current record. 0 played, else the reason it was ignored (< 0).
    int dropDevice(DKV_DEV_INFO *device, const QPoint &point);
    // The pane selected by a press swaps with the pane under the point (page coordinates).
    // 0 swapped, < 0 nothing done.
    int swapPanesAt(const QPoint &point);
    bool isWindowModeChanged() const { return m_windowModeChanged; }
    void setWindowModeChanged(bool changed) { m_windowModeChanged = changed; }
    // The split the console's floating-window button is shown for.
    void updateFloatingWindowButton(int split);

    int stopAllPlayCount() const { return m_stopAllPlayCount; }
    int stopAllPreviewCount() const { return m_stopAllPreviewCount; }
    int lastStopReason() const { return m_lastStopReason; }
    int overlayUpdateCount() const { return m_overlayUpdates; }
    int leftPanelRefreshCount() const { return m_leftPanelRefreshes; }

public slots:
    void doFloatingWindow();
    void doOneClickCapture();
    void doOneClickRecord(bool isRecord);

private slots:
    void on_m_btnLeftShow_clicked();
    void on_stop_all_preview();

protected:
    void customEvent(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    // Devices dropped from the tree, pane swaps by drag (main_view_drop.cpp).
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void stopEveryPane(int reason);
    void returnFromFloating();

    bool m_leftShown = true;
    bool m_fullScreen = false;
    QNvrWebMessageBox *m_hintBox = nullptr;
    QPointer<QWidget> m_host;
    bool m_windowModeChanged = false;
    bool m_dragging = false;
    bool m_swapReady = true;
    MainviewDeviceList *m_deviceList = nullptr;
    MainviewVideoWidget *m_videoWidget = nullptr;
    MainViewConsoleForm *m_console = nullptr;
    FloatingWindow *m_floating = nullptr;
    QWidget *m_leftPanel = nullptr;
    QWidget *m_consoleStrip = nullptr;
    QPushButton *m_btnLeftShow = nullptr;
    QGridLayout *m_videoLayout = nullptr;
    int m_stopAllPlayCount = 0;
    int m_stopAllPreviewCount = 0;
    int m_lastStopReason = 0;
    int m_overlayUpdates = 0;
    int m_leftPanelRefreshes = 0;
};
