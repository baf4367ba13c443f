#pragma once
// The scheduled recording page: whether and what the device records on its weekly
// schedule (main or sub stream, or snapshots with their interval and uploads), the file
// format and media type, and the weekly periods (the store's schedule list, edited in
// place). The ScheduleRecord section of the recording configuration (700) is saved with
// the whole document (720); periods colliding with a listed one or, while motion alarms
// are armed (800), with the motion arming schedule are refused. Not in the dialog's page
// table: a host creates it, calls setCapability, requestConfig and, once the store has
// parsed the 700 answer, onRefreshUI. GUI thread only.

#include "record_cfg_page.h"

#include <QString>
#include <QStringList>

#include <memory>

struct TDevCapabilityInfo;
class PushButton;
class QComboBox;
class QDateTimeEdit;
class QGridLayout;
class QGroupBox;
class QHeaderView;
class QLineEdit;
class QModelIndex;
class QStandardItemModel;
class QTableView;

class ST_TimeVideo_Widget : public RecordCfgPage {
    Q_OBJECT

public:
    static constexpr int kMaxPeriods = 24;

    ST_TimeVideo_Widget(DKV_DEV_INFO *device, QWidget *parent);
    ~ST_TimeVideo_Widget() override;

    // keeps a copy of the record; with audio the media combo offers "Video And Audio"
    // (once); -1 for a null record
    int setCapability(const TDevCapabilityInfo *capability) override;

    // fills the controls from the store's ScheduleRecord texts and the period table
    void onRefreshUI();
    // the table from the store's schedule list, row i for entry i
    void refreshTimeTable();

    // True when the period (day code "0".."7", times "hh:mm:ss", compared to the minute)
    // starts before it ends and meets none of the listed periods of its day or of day "7"
    // (every listed one for day "7"). Ends are inclusive, so touching periods meet, and a
    // period that encloses a listed one meets it too. The alarm recording pages use it.
    static bool checkTimeConflict(const QString &day, const QString &start, const QString &end,
                                  const QStringList &periods);

    // the message texts, shown as they stand (not translated)
    static QString tooManyPeriodsText();
    static QString conflictText();
    static QString motionConflictText();
    static QString noSelectionText();

    // ---- for hosts and tests
    QComboBox *enableBox() const { return m_enable; }
    QComboBox *streamBox() const { return m_stream; }
    QComboBox *formatBox() const { return m_format; }
    QComboBox *mediaTypeBox() const { return m_mediaType; }
    QLineEdit *intervalEdit() const { return m_interval; }
    QComboBox *ftpBox() const { return m_ftp; }
    QComboBox *emailBox() const { return m_email; }
    QComboBox *dayBox() const { return m_day; }
    QDateTimeEdit *fromEdit() const { return m_from; }
    QDateTimeEdit *toEdit() const { return m_to; }
    PushButton *addButton() const { return m_addBtn; }
    PushButton *deleteButton() const { return m_deleteBtn; }
    PushButton *saveButton() const { return m_saveBtn; }
    QTableView *periodTable() const { return m_table; }
    QStandardItemModel *periodModel() const { return m_model; }
    const TDevCapabilityInfo *capability() const { return m_capability.get(); }

public slots:
    void onClickedComboBoxEnable(int index);
    void onClickedComboBoxTimeRecordEnable(int index);
    void onAddTimeBtnClicked();
    void onDeleteTimeBtnClicked();
    void onTableViewClicked(const QModelIndex &index);
    void onSaveBtnClicked();

private:
    void setDependentsEnabled(bool enabled);
    void setSnapshotRowsEnabled(bool enabled);
    // true when motion alarms are armed and the page is on "Enable"
    bool motionCheckApplies() const;

    QGroupBox *m_group = nullptr;
    QGridLayout *m_grid = nullptr;
    QComboBox *m_enable = nullptr;
    QComboBox *m_stream = nullptr;
    QComboBox *m_format = nullptr;
    QComboBox *m_mediaType = nullptr;
    QLineEdit *m_interval = nullptr;
    QComboBox *m_ftp = nullptr;
    QComboBox *m_email = nullptr;
    QComboBox *m_day = nullptr;
    QDateTimeEdit *m_from = nullptr;
    QDateTimeEdit *m_to = nullptr;
    PushButton *m_addBtn = nullptr;
    PushButton *m_deleteBtn = nullptr;
    PushButton *m_saveBtn = nullptr;
    QTableView *m_table = nullptr;
    QStandardItemModel *m_model = nullptr;
    QHeaderView *m_header = nullptr;
    std::unique_ptr<TDevCapabilityInfo> m_capability;
    // the enable index the last refresh chose: a Save with it unchanged keeps LocalStore
    int m_refreshedEnable = -1;
    // the interval text the last refresh showed: unchanged, it goes back as stored
    QString m_refreshedInterval;
};
