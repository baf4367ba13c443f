#pragma once
// The live-view console strip below the grid: full screen, display mode, stop all,
// patrol, electronic zoom, one-click capture and record, the preset call (repair mode),
// the page buttons with their page list and the layout buttons with the layout chooser.
// It posts the page's split, full-screen and preset events and calls the grid directly
// for patrol, zoom, display mode and stop all. GUI thread only.

#include <QWidget>

class MainView;
class MainviewVideoWidget;
class MultipleListWidget;
class PatrolConfigDlg;
class QComboBox;
class QLabel;
class QPushButton;
class SplitScreenConsoleWidget;

class MainViewConsoleForm : public QWidget
{
    Q_OBJECT
public:
    // The main window's playback pages follow the electronic zoom through this hook
    // (the live view does not link the playback pages).
    using PlaybackZoomHook = void (*)(bool on);
    static void setPlaybackZoomHook(PlaybackZoomHook hook);

    explicit MainViewConsoleForm(QWidget *parent = nullptr);
    ~MainViewConsoleForm() override;

    // Shows the floating-window button only for splits of 9 panes or fewer.
    void updateFloatingWindowButton(int split);
    bool isFloatingButtonShown() const { return m_floatingButtonShown; }
    int floatingButtonSplit() const { return m_floatingSplit; }
    // Fixed button sizes for the main window's screen (factor 1.5 from 2560 px).
    void adjustSizes();
    void updatePatrolToolTips();
    bool eventFilter(QObject *watched, QEvent *event) override;

    bool isPatrolRunning() const { return m_patrolRunning; }
    // Set before on_m_btnPatrol_clicked to force the state the slot leaves.
    void setPatrolRunning(bool running) { m_patrolRunning = running; }
    bool isZoomOn() const { return m_zoomOn; }
    bool isPavedDisplay() const { return m_paved; }
    bool isRecordAllowed() const { return m_recordAllowed; }
    int currentPage() const { return m_currentPage; }
    int pageCount() const { return m_pageCount; }
    int stopClicks() const { return m_stopClicks; }
    MultipleListWidget *pageList() const { return m_pageList; }
    SplitScreenConsoleWidget *layoutChooser() const { return m_chooser; }
    PatrolConfigDlg *patrolDialog() const { return m_patrolDlg; }
    QPushButton *button(const QString &objectName) const;

signals:
    void sigFloatingWindow();
    void sigOneClickCapture();
    void sigOneClickRecord(bool isRecord);
    void sigPreviousPage();
    void sigNextPage();
    void sigSkipPage(int pageNumber);

public slots:
    void on_m_btnStop_clicked();
    void on_m_btnPatrol_clicked();
    void on_m_btnPatrolConfig_clicked();
    void on_m_btnZoom_clicked();
    void on_m_BtnCall_clicked();
    void on_m_btnDisplayMode_clicked();
    void onCheckManualRecordVideoCount();
    void onUpdatePageInfo(int currentPage, int pageCount);
    void slotMultipleItemClicked(QString name, int pageNumber);
    void slotSwitchSplitScreen(int ScreenNumber);

private slots:
    void on_m_btnCapture_clicked();
    void on_m_btnRecord_clicked(bool checked);
    void on_m_btnFloatingWindow_clicked();
    void on_m_btnPreviousPage_clicked();
    void on_m_btnNextPage_clicked();
    void on_m_btn1_clicked();
    void on_m_btn4_clicked();
    void on_m_btn9_clicked();
    void on_m_btn16_clicked();
    void on_m_btnFull_clicked();

private:
    void setupForm();
    void postToPage(int type, int value);
    MainviewVideoWidget *grid() const;
    QPoint popupAnchor(const QPoint &gridPoint) const;
    QString schemeSuffix() const;

    bool m_patrolRunning = false;
    bool m_zoomOn = false;
    QWidget *m_page = nullptr;
    bool m_paved = false;
    bool m_recordAllowed = true;
    int m_pageCount = 0;
    MultipleListWidget *m_pageList = nullptr;
    SplitScreenConsoleWidget *m_chooser = nullptr;
    PatrolConfigDlg *m_patrolDlg = nullptr;

    QPushButton *m_btnFull = nullptr, *m_btnDisplayMode = nullptr, *m_btnStop = nullptr;
    QPushButton *m_btnPatrolConfig = nullptr, *m_btnPatrol = nullptr, *m_btnZoom = nullptr;
    QPushButton *m_btnCapture = nullptr, *m_btnRecord = nullptr, *m_BtnCall = nullptr;
    QPushButton *m_btnPreviousPage = nullptr, *m_btnPageInfo = nullptr, *m_btnNextPage = nullptr;
    QPushButton *m_btnFloatingWindow = nullptr, *m_btn1 = nullptr, *m_btn4 = nullptr;
    QPushButton *m_btn9 = nullptr, *m_btn16 = nullptr, *m_btnMore = nullptr;
    QLabel *m_labPatrol = nullptr, *lb_Preset = nullptr;
    QComboBox *m_CmbPreset = nullptr;
    QWidget *m_widgetPageBackground = nullptr;

    int m_floatingSplit = 9;
    bool m_floatingButtonShown = true;
    int m_currentPage = 1;
    int m_stopClicks = 0;
    QMetaObject::Connection m_recordStopConnection;
    static PlaybackZoomHook s_playbackZoom;
};
