#pragma once
// The alarm snapshot pages: how the device takes snapshots on an I/O alarm
// (InputAlarmCapture) and on motion detection (MotionDetectCapture): the switch, the
// pre-capture and capture times and the uploads, saved with the whole recording document
// (720). Not in the dialog's page table: a host creates a page, calls requestConfig (700,
// then 800) and, once the store has parsed the 700 answer, onRefreshUI. GUI thread only.

#include "record_trigger_page.h"

// the checks and the save both pages run
class RecordAlarmCapturePage : public RecordTriggerPage {
    Q_OBJECT

protected:
    using RecordTriggerPage::RecordTriggerPage;
    // pre-capture 1 to 5, then capture 1 to 60, then the save sequence
    void saveAlarmCapture();
};

class ST_IOAlarmCapture_Widget : public RecordAlarmCapturePage {
    Q_OBJECT

public:
    ST_IOAlarmCapture_Widget(DKV_DEV_INFO *device, QWidget *parent);
    ~ST_IOAlarmCapture_Widget() override;

    void onRefreshUI();

public slots:
    void onSaveBtnClicked();
};

class ST_MotionAlarmCapture_Widget : public RecordAlarmCapturePage {
    Q_OBJECT

public:
    ST_MotionAlarmCapture_Widget(DKV_DEV_INFO *device, QWidget *parent);
    ~ST_MotionAlarmCapture_Widget() override;

    void onRefreshUI();

public slots:
    void onStoreSetBtnClicked();
};
