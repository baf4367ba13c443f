#pragma once
// The "Humanoid detection" page of a device with the humanoid alarm (256): the alarm on
// or off and its sensitivity, and what a detection sets off: the light and audible alarms,
// the alarm push, the red and blue lights, humanoid tracking and the humanoid trace, each
// with its arming mode and schedule. It reads 1522 and writes 1523 over the data channel.
// No preview. GUI thread only.
//
// The device takes the humanoid alarm switch, sensitivity, trace, push and light alarm only
// from a device model 101 with offline push; elsewhere those controls show the device's
// values but cannot be changed, so a success never stands for edits that were not sent.

#include "al_smart_page.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace humanoid_alarm {

// What one Save sends.
struct SaveValues {
    enum class Track { None, EnableOnly, Full };
    Track track = Track::None;
    int trackEnable = 0, trackScheduleMode = 0;
    QStringList trackTimes;
    bool human = false;   // HumanAlarm, LightAlarm and AlarmPushTime go
    int enable = 0, detectionSens = 0, offlinePush = 0, alarmShow = 0;
    int lightEnable = 0, lightDuration = 0, lightScheduleMode = 0;
    QStringList lightTimes;
    int audioEnable = 0, audioTimes = 0, audioScheduleMode = 0;
    QStringList audioTimes8;
    int pushScheduleMode = 0;
    QStringList pushTimes;
    bool io = false;
    int ioEnable = 0, ioScheduleMode = 0;
    QStringList ioTimes;
};

// The 1523 body: LF after every line, the last included.
QByteArray body(const SaveValues &values);

} // namespace humanoid_alarm

class AL_HumanoidAlarm_Widget : public AL_SmartPage {
    Q_OBJECT

public:
    AL_HumanoidAlarm_Widget(DKV_DEV_INFO *device, QWidget *parent);

    int setCapability(const TDevCapabilityInfo *capability) override;
    // the model type decides what Save sends, so the locked controls follow it
    void setDevMType(int type);

    // builds the frame on the first call, then fills it from the store's 1522 section
    void onRefreshUI();
    void fillFromStore();

    // whether Save sends the humanoid alarm, light alarm and push elements
    bool sendsHumanAlarm() const;
    // What Save would send now; false without the factory.
    bool saveValues(humanoid_alarm::SaveValues *out) const;

public slots:
    void onSaveBtnClicked() override;
    void onDefaultBtnClicked() override;

protected:
    bool capabilityAllows(const TDevCapabilityInfo &capability) const override;
    int sendRead() override;
    int readCode() const override;
    QString groupTitle() const override;
    QString saveText() const override;
    QString defaultText() const override;

private:
    // disables what Save would not send (after every change that enables controls)
    void applySendLock();
};
