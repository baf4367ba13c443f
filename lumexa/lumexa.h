#pragma once
// The export tool's main window: finds and loads a recording card, marks its recorded
// days, plays a chosen day and exports a time range of one lens to MP4 files.

#include "archive_record.h"

#include <QDate>
#include <QMainWindow>
#include <QMap>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <vector>

struct QL_RecSeg;
class HelpDialog;
class QMessageBox;
class QSocketNotifier;
class QThread;
class SystemConfigDialog;
class VideoExporThreadWorkFunc;
class VideoWnd;

namespace Ui {
class LumexaClass;
}

class Lumexa;

// Process-wide values of the tool, written on the GUI thread.
extern Lumexa *g_pMainWindow;
extern int g_curChannel;          // 0 gun lens, 1 ball lens
extern bool g_isDualChannel;      // the loaded card holds a two-lens camera
extern bool g_autoLoadPending;    // the first non-empty scan loads by itself

// One mounted volume as the scan sees it.
struct VolumeInfo {
    QString rootPath;
    QString fileSystem;
    bool valid = true;
    bool ready = true;
    bool readOnly = false;
};

class Lumexa : public QMainWindow
{
    Q_OBJECT
public:
    explicit Lumexa(QWidget *parent = nullptr);
    ~Lumexa() override;

    // The volumes that may be recording cards: writable FAT volumes, in list order.
    static QStringList FatDrives(const QList<VolumeInfo> &volumes);
    static QByteArray MonthDaysToString(uint32_t monthDays);
    static uint32_t SegmentColor(uint32_t recordType, int lens);

    void StartLoadStorage(const QString &path);
    void QueryRecentRecordMonth();
    // The same search, counting back from the month of today.
    void QueryRecentRecordMonthFrom(const QDate &today);
    void SetRecords(QL_RecSeg *pRecSegHead, int recSegCount, const QDate &date);
    void UpdateExportProgress(long now);
    void StopExport();
    void PlaceWindow();
    void RelayoutWidgets();
    // Stops the export and the player, closes the storage and releases the playback
    // library; every way of closing runs it once.
    void Shutdown();

    Ui::LumexaClass *form() const { return ui; }
    SystemConfigDialog *systemConfigDialog() const { return m_pSystemConfigDialog; }
    HelpDialog *helpDialog() const { return m_pHelpDialog; }
    VideoWnd *videoWnd() const { return m_pVideoWnd; }
    QMessageBox *messageBox() const { return m_pMessageBox; }
    QString videoFilePath() const { return m_strVideoFilePath; }
    bool isExporting() const { return m_isExporting; }
    bool isClip() const { return m_isClip; }
    const std::vector<ArchiveRecordPtr> &records() const { return m_records; }
    QMap<QString, QString> &monthDaysCache() { return m_monthDaysCache; }
    QTimer *driveTimer() { return &m_driveTimer; }

signals:
    void sig_StartExpor(QString strPath, long tStartSeekTime, long tEndSeekTime, long splitTime);
    void sig_StopExpor();
    void sig_ExporSeek(long time);
    void sig_updateFatDrives(QStringList drives);

public slots:
    void On_m_btn_help_Clicked();
    void On_m_btn_systemConfig_Clicked();
    void On_m_btn_minimize_Clicked();
    void On_m_btn_maximize_Clicked();
    void On_m_btn_close_Clicked();
    void On_m_btn_VideoFilePath_Clicked();
    void On_m_btn_startLoading_Clicked();
    void On_m_btn_SwitchGunChannel_Clicked();
    void On_m_btn_SwitchBallChannel_Clicked();
    void OnCalendarCurrentPageChanged(int year, int month);
    void OnCalendarClicked(const QDate &date);
    void OnPkgStorageLibInitEnd(bool ok, QString path);
    void On_m_btn_ExportSavePath_Clicked();
    void On_m_btn_Clip_Clicked();
    void On_m_btn_StartExport_Clicked();
    void OnRefreshUI();
    void OnPlayError();
    void OnClipSelectTime(long time1, long time2);
    void OnLanguageChange(int language);
    void OnUpdateFatDrives(QStringList drives);

protected:
    void customEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

public:
    // The frame's resize regions (left, right, top, bottom, top-left, bottom-left,
    // top-right, bottom-right) and which of them a press took.
    const QRect *edgeRects() const { return m_edgeRects; }
    const bool *edgeFlags() const { return m_edgeFlags; }
    bool isDragging() const { return m_isDragging; }
    bool isMaximizedState() const { return m_isMaximized; }

private:
    void UpdateEdgeRects();
    void ResizeByEdge(const QPoint &pos);

    void ScanFatDrives();
    void OnMountsChanged();
    void WatchMounts();
    void ShowSharedBox(const QString &title, const QString &text, bool modal);
    void ApplyTexts();
    void CancelClip(const char *logLine);
    void SetExportControlsEnabled(bool enabled);
    bool AskYesNo(const QString &text);
    QString SkinPath(const QString &picture) const;
    static int Unit();

    Ui::LumexaClass *ui = nullptr;
    SystemConfigDialog *m_pSystemConfigDialog = nullptr;
    HelpDialog *m_pHelpDialog = nullptr;
    bool m_isMaximized = false;
    bool m_isDragging = false;
    QPoint m_dragPressGlobalPos;
    QPoint m_dragWindowPos;
    QPoint m_pressPos;
    QRect m_edgeRects[8];
    bool m_edgeFlags[8] = {false, false, false, false, false, false, false, false};
    VideoWnd *m_pVideoWnd = nullptr;
    QString m_strVideoFilePath;
    QMessageBox *m_pMessageBox = nullptr;
    QMap<QString, QString> m_monthDaysCache;
    QThread *m_pExportThread = nullptr;
    VideoExporThreadWorkFunc *m_pExportWorker = nullptr;
    bool m_isExporting = false;
    int m_exportStartTime = 0;
    int m_exportEndTime = 0;
    QRect m_normalGeometry;
    bool m_isClip = false;
    bool m_dayQueryBusy = false;
    bool m_monthQueryBusy = false;
    bool m_exportClickBusy = false;
    std::vector<ArchiveRecordPtr> m_records;
    QString m_strLoadPath;
    QTimer m_driveTimer;

    bool m_storageOpen = false;   // the reader holds a storage, loaded or not
    QStringList m_chosenFolders;  // folders picked in the chooser: kept through volume rescans
    bool m_closeConfirmed = false;
    bool m_shutDown = false;
    QSocketNotifier *m_mountNotifier = nullptr;
    int m_mountsFd = -1;
    int m_mountCount = 0;
};
