#pragma once
// The "Humanoid detection" page of a device that detects human forms (255): detection on
// or off and its sensitivity, the light and audible alarms a detection raises with their
// arming modes and schedules, whether the device boxes a detected person, and, for a
// device whose answer carries them, the alarm push switch with its own schedule. It reads
// 1417 and writes 1416. No preview. GUI thread only.

#include "al_smart_page.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace human_detection {

// What one Save sends.
struct SaveValues {
    int enable = 0;
    int showAlarmCount = 0;
    int detectionSens = 0;
    int lightAlarmEnable = 0;
    int lightduration = 0;
    int lightScheduleMode = 0;
    int lightAlarmPeriodNum = 0;
    QString lightAlarmPeriod;
    int audioAlarmEnable = 0;
    int audioAlarmTimes = 0;
    int audioScheduleMode = 0;
    int audioAlarmPeriodNum = 0;
    QString audioAlarmPeriod;
    bool push = false;   // the HumanDetectAlarmPushTime element goes too
    int offlinePush = 0;
    int pushScheduleMode = 0;
    QStringList pushTimes;   // start 1, end 1, ... end 4
};

// The 1416 body, CR LF after every line: the detection element alone, or both elements
// inside SmartConfig when the push element goes too.
QByteArray body(const SaveValues &values);

} // namespace human_detection

class AL_HumanDetection_Widget : public AL_SmartPage {
    Q_OBJECT

public:
    AL_HumanDetection_Widget(DKV_DEV_INFO *device, QWidget *parent);

    // builds the frame on the first call, then fills it from the store's 1417 section
    void onRefreshUI();
    void fillFromStore();

    // What Save would send now; false while a control it needs is missing.
    bool saveValues(human_detection::SaveValues *out) const;

public slots:
    void onSaveBtnClicked() override;
    void onDefaultBtnClicked() override;

protected:
    bool capabilityAllows(const TDevCapabilityInfo &capability) const override;
    int readCode() const override;
    QString groupTitle() const override;
    QString saveText() const override;
    QString defaultText() const override;
};
