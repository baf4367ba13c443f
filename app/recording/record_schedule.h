#pragma once
// The page of the local recording strategies (page 4 of the main window): the strategy
// tree, the devices and week of the strategy on display, and the start and stop of
// strategies. The engine (RecordScheduleManager) keeps every strategy; the page edits a
// working copy and hands the engine copies only. Everything here runs on the GUI thread.

#include "record_scheme.h"

#include <QIcon>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QPair>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <functional>

struct DKV_DEV_INFO;
class QLabel;
class QPushButton;
class QRadioButton;
class QStandardItem;
class QStandardItemModel;
class QTableWidget;
class QTableWidgetItem;
class QTreeView;
class RecordScheduleManager;
class TimeRangeCtrl;

// The page's form: its widgets by their object names.
struct RecordScheduleForm {
    QWidget *widget = nullptr;
    QPushButton *m_btnAddSchedule = nullptr;
    QPushButton *m_btnDelSchedule = nullptr;
    QTreeView *m_treeRecordSchedule = nullptr;
    QLabel *m_lblSchDevice = nullptr;
    QPushButton *m_btnAddDevices = nullptr;
    QPushButton *m_btnDelDevices = nullptr;
    QTableWidget *m_tableDevice = nullptr;
    QLabel *m_lblSchTime = nullptr;
    QWidget *m_tableTime = nullptr;
    QPushButton *m_btnAdvance = nullptr;
    QPushButton *m_btnSave = nullptr;
    QPushButton *m_btnOn = nullptr;
};

class RecordSchedule : public QWidget
{
    Q_OBJECT
public:
    // Devices one strategy takes at most from a group or the start-all fill.
    static constexpr int kGroupSchemeLimit = 20;

    explicit RecordSchedule(QWidget *parent = nullptr);
    ~RecordSchedule() override;

    // ---- the page
    void reloadSchemeTree();
    int showScheme(const RecordScheme *scheme);
    int loadScheme(const QString &name);
    void removeSchemeEntries(RecordScheme *scheme, const QList<RecordSchemeDevice> &entries);
    void stopSchedule(const RecordScheme *scheme);
    QStandardItem *appendSchemeItem(const QString &name);
    void fillDefaultScheme(RecordScheme *scheme);
    QList<QTableWidgetItem *> selectedDeviceItems() const;
    int entriesOfItems(const QList<QTableWidgetItem *> &items);

    // ---- services for the main window
    QList<DKV_DEV_INFO *> getGroupDevices(const QString &group) const;
    int countGroupDevicesInOtherSchemes(const QString &group, const QString &chosen) const;
    bool removeGroupDevicesFromOtherSchemes(const QString &group, const QString &chosen);
    bool selectScheme(const QString &name);
    void removeAllSchemeDevices();
    QPair<int, int> addGroupDevicesToScheme(const QString &group, QPair<int, int> &result);
    void stopGroupSchemes(const QString &group);
    void stopAllSchedules();

    // ---- what the page shows, for the window that hosts it and for tests
    const RecordScheduleForm *form() const { return ui; }
    const RecordScheme &currentScheme() const { return m_scheme; }
    QString currentSchemeName() const { return m_schemeName; }
    TimeRangeCtrl *dayEditor(int day) const { return day >= 0 && day < 7 ? m_timeCtrls[day] : nullptr; }
    QRadioButton *presetButton(const QString &objectName) const;
    QPushButton *timeSaveButton() const { return m_btnSaveTime; }
    bool isSchemeRunningOnPage(const QString &name) const { return m_runningSchemes.value(name.toUtf8(), false); }
    bool allStarted() const { return m_allStarted != 0; }
    bool restartPending() const { return m_restartPending != 0; }
    // How often the main window's calls arrived (its tests check the wiring with them).
    int stopAllCount() const { return m_stopAllCount; }
    int reloadCount() const { return m_reloadCount; }
    int stopRequestCount() const { return m_stopRequests; }
    QString lastStoppedScheme() const { return m_lastStopped; }
    int lastStopReason() const { return m_lastReason; }
    // The text the device table shows for an entry.
    static QString entryText(const RecordSchemeDevice &entry);

    // Tests: the three dialogs of the page are replaced by these (true: accepted). Each gets
    // the working copy the page would hand its dialog; the advanced settings one also the
    // dialog's changed flag.
    using NameAsker = std::function<bool(QString *name)>;
    using DevicePicker = std::function<bool(RecordScheme *scheme)>;
    using AdvancedEditor = std::function<bool(RecordScheme *scheme, bool *changed)>;
    void setDialogsForTests(NameAsker names, DevicePicker devices, AdvancedEditor advanced);
    // Tests: the question boxes answer with this (true: "OK"); null restores the real box.
    using QuestionAnswer = std::function<bool(const QString &text)>;
    static void setQuestionAnswer(QuestionAnswer answer);

signals:
    void delDevice(DKV_DEV_INFO *dev);
    // A strategy started or stopped by the operator or a group operation: the device list
    // updates its scheduled-recording marks.
    void scheduleRecordMarksChanged(QString schName, bool started);

public slots:
    void on_m_treeRecordSchedule_clicked(const QModelIndex &index);
    void onCustomContextMenuRequested(const QPoint &pos);
    void onStartAllSchedule();
    void onStopAllSchedule();
    void on_m_btnAddSchedule_clicked();
    void on_m_btnDelSchedule_clicked();
    void on_m_btnAddDevices_clicked();
    void on_m_btnDelDevices_clicked();
    void on_m_btnAdvance_clicked();
    void on_m_btnSave_clicked();
    void on_m_btnOn_clicked();
    void onBtnEveryDayClicked(bool checked);
    void onBtnWorkDayClicked(bool checked);
    void onBtnCustomClicked(bool checked);
    void onBtnSaveTimeClicked(bool checked);
    void onTimeRangeChanged(int day);
    void onRecordScheduleToStop(QString schName, int reason);
    void onDelDevice(DKV_DEV_INFO *dev);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitStrategyButtons(int panelWidth);
    int m_strategyButtonPoints = 12;

    void buildForm();
    RecordScheduleManager *engine() const;
    bool &running(const QString &name);
    void showDayRanges(int day, const RecordSchemeDay &stored);
    void writeBackWakeSave(const RecordScheme *scheme);
    void writeBackSave(const RecordScheme *scheme);
    void setOnText(const QString &text);
    bool isOnDisplay(const RecordScheme *scheme) const;
    void setEditorsEnabled(bool enabled);
    bool askQuestion(const QString &text);

    RecordScheduleForm *ui = nullptr;
    QPixmap m_titlePixmap;
    QStandardItemModel *m_schemeModel = nullptr;
    QStandardItem *m_rootItem = nullptr;
    QString m_schemeName;
    QIcon m_schemeIcon;
    TimeRangeCtrl *m_timeCtrls[7] = {};
    RecordScheme m_scheme;
    QList<RecordSchemeDevice> m_removeEntries;
    uint8_t m_restartPending = 0;
    QMap<QByteArray, bool> m_runningSchemes;
    int m_allStarted = 0;

    QPushButton *m_btnSaveTime = nullptr;
    int m_stopAllCount = 0;
    int m_reloadCount = 0;
    int m_stopRequests = 0;
    QString m_lastStopped;
    int m_lastReason = 0;
    NameAsker m_askName;
    DevicePicker m_pickDevices;
    AdvancedEditor m_editAdvanced;
};
