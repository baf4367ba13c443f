#pragma once
// The alarm recording pages: how the device records on an I/O alarm (InputAlarmRecord)
// and on motion detection (MotionDetectRecord): the switch, stream, file format, media
// type, pre-record and recording times and the uploads, saved with the whole recording
// document (720). A Save is refused while an arming period of the page's alarm (800)
// meets a scheduled recording period. Not in the dialog's page table: a host creates a
// page, calls requestConfig (700, then 800) and, once the store has parsed the answers,
// onRefreshUI. GUI thread only.

#include "record_trigger_page.h"

#include <QStringList>

// the checks and the save both pages run; the alarm and its message come from the page
class RecordAlarmVideoPage : public RecordTriggerPage {
    Q_OBJECT

protected:
    using RecordTriggerPage::RecordTriggerPage;
    // checks 1 (arming periods against the schedule), 2 and 3, then the save sequence
    void saveAlarmRecord(const std::string &alarmEnable, const QStringList &armingPeriods,
                         const QString &conflictMessage);
};

class ST_IOAlarmVideo_Widget : public RecordAlarmVideoPage {
    Q_OBJECT

public:
    ST_IOAlarmVideo_Widget(DKV_DEV_INFO *device, QWidget *parent);
    ~ST_IOAlarmVideo_Widget() override;

    void onRefreshUI();
    // the scheduled recording page's period rule
    static bool checkTimeConflict(const QString &day, const QString &start, const QString &end,
                                  const QStringList &periods);
    // the message of the schedule check, shown as it stands
    static QString conflictText();

public slots:
    void onSaveBtnClicked();
};

class ST_MotionAlarmVideo_Widget : public RecordAlarmVideoPage {
    Q_OBJECT

public:
    ST_MotionAlarmVideo_Widget(DKV_DEV_INFO *device, QWidget *parent);
    ~ST_MotionAlarmVideo_Widget() override;

    void onRefreshUI();
    static bool checkTimeConflict(const QString &day, const QString &start, const QString &end,
                                  const QStringList &periods);
    static QString conflictText();

public slots:
    void onSaveBtnClicked();
};
