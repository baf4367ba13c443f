#pragma once
// The network-loss storage pages: what the device stores while its network link is down,
// snapshots (LinkdownCapture) and recording (LinkdownRecord), saved with the whole
// recording document (720). Not in the dialog's page table: a host creates a page, calls
// requestConfig (700, then 800) and, once the store has parsed the 700 answer,
// onRefreshUI. GUI thread only.

#include "record_trigger_page.h"

class ST_OffNetCapture_Widget : public RecordTriggerPage {
    Q_OBJECT

public:
    ST_OffNetCapture_Widget(DKV_DEV_INFO *device, QWidget *parent);
    ~ST_OffNetCapture_Widget() override;

    void onRefreshUI();

public slots:
    // sends what the page shows, unchecked
    void onSaveBtnClicked();
};

class ST_OffNetVideo_Widget : public RecordTriggerPage {
    Q_OBJECT

public:
    ST_OffNetVideo_Widget(DKV_DEV_INFO *device, QWidget *parent);
    ~ST_OffNetVideo_Widget() override;

    void onRefreshUI();

public slots:
    // while "Enable" is chosen, pre-capture 1 to 5 and record time at most 600; while
    // "Disable" is, a time outside those goes as "1" or "10"
    void onSaveBtnClicked();
};
