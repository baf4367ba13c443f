#include "al_human_detection_widget.h"

#include "al_item_widget_factory.h"
#include "humanoid_time_pairs.h"
#include "push_button.h"
#include "remote_cfg_body_writer.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_store.h"
#include "t_dev_capability_info.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSlider>
#include <QTableWidget>

namespace human_detection {

QByteArray body(const SaveValues &v)
{
    RemoteCfgBodyWriter w(RemoteCfgBodyWriter::Break::CRLF);
    w.line("<HumanFormDetection")
        .attr("Enable", v.enable)
        .attr("ShowAlarmCount", v.showAlarmCount)
        .attr("DetectionSens", v.detectionSens)
        .attr("LightAlarmEnable", v.lightAlarmEnable)
        .attr("Lightduration", v.lightduration)
        .attr("LightScheduleMode", v.lightScheduleMode)
        .attr("LightAlarmPeriodNum", v.lightAlarmPeriodNum)
        .attr("LightAlarmPeriod", v.lightAlarmPeriod)
        .attr("AudioAlarmEnable", v.audioAlarmEnable)
        .attr("AudioAlarmTimes", v.audioAlarmTimes)
        .attr("AudioScheduleMode", v.audioScheduleMode)
        .attr("AudioAlarmPeriodNum", v.audioAlarmPeriodNum)
        .attr("AudioAlarmPeriod", v.audioAlarmPeriod)
        .line("/>")
        .line("");   // the last line ends with CR LF too
    if (!v.push)
        return w.body();

    static const char *const kTimes[] = {"AlarmStartTime",  "AlarmEndTime",  "AlarmStartTime1", "AlarmEndTime1",
                                         "AlarmStartTime2", "AlarmEndTime2", "AlarmStartTime3", "AlarmEndTime3"};
    RemoteCfgBodyWriter p(RemoteCfgBodyWriter::Break::CRLF);
    p.line("<HumanDetectAlarmPushTime").attr("OfflinePush", v.offlinePush).attr("ScheduleMode", v.pushScheduleMode);
    for (int i = 0; i < 8; ++i)
        p.attr(kTimes[i], i < v.pushTimes.size() ? v.pushTimes[i] : QStringLiteral("00:00:00"));
    p.line("/>").line("");
    return "<SmartConfig>" + w.body() + p.body() + "</SmartConfig>";
}

} // namespace human_detection

namespace {

int num(const std::string &text)
{
    return QString::fromStdString(text).toInt();   // 0 for empty or not a number
}

int num(const QString &text)
{
    return text.toInt();
}

// "min,max": the slider's range when both parts are there
void setRangeFrom(QSlider *slider, const std::string &range)
{
    const QStringList parts = QString::fromStdString(range).split(QLatin1Char(','));
    if (parts.size() >= 2)
        slider->setRange(parts[0].toInt(), parts[1].toInt());
}

} // namespace

AL_HumanDetection_Widget::AL_HumanDetection_Widget(DKV_DEV_INFO *device, QWidget *parent)
    : AL_SmartPage(device, parent, AL_ItemWidgetFactory::KindHumanDetection, false)
{
}

bool AL_HumanDetection_Widget::capabilityAllows(const TDevCapabilityInfo &c) const
{
    return c.HumanFormDet_V1 != 0;
}

int AL_HumanDetection_Widget::readCode() const
{
    return CMD_GET_HUMAN_FORM_DETECTION;
}

QString AL_HumanDetection_Widget::groupTitle() const
{
    return tr("Humanoid detection");
}

QString AL_HumanDetection_Widget::saveText() const
{
    return tr("Save");
}

QString AL_HumanDetection_Widget::defaultText() const
{
    return tr("Default");
}

void AL_HumanDetection_Widget::onRefreshUI()
{
    if (!controlsBuilt()) {
        buildFrame();
        if (defaultButton())
            defaultButton()->hide();
        if (factory() && capability())
            factory()->setAlarmRowsVisible(capability()->LightBoard_DoublePWM_IPC != 0);
    }
    fillFromStore();
}

void AL_HumanDetection_Widget::fillFromStore()
{
    AL_ItemWidgetFactory *f = factory();
    if (!f || !f->m_enableCombo || !f->m_lightAlarmCombo || !f->m_lightAlarmDurationSlider
        || !f->m_lightArmingModeCombo || !f->m_audioAlarmCombo || !f->m_audioAlarmTimesSlider
        || !f->m_audioArmingModeCombo || !f->m_showIdentifyBoxCheck || !f->m_timeSlotTable)
        return;
    const RemoteCfgStore *store = RemoteCfgStore::instance();
    const THumanFormDetectionSection &s = store->HumanFormDetection;
    f->m_enableCombo->setCurrentIndex(num(s.Enable));
    f->setSensitivityLevel(num(s.DetectionSens));
    f->m_lightAlarmCombo->setCurrentIndex(num(s.LightAlarmEnable));
    setRangeFrom(f->m_lightAlarmDurationSlider, s.DefLightdurationRange);
    f->m_lightAlarmDurationSlider->setValue(num(s.Lightduration));
    f->m_lightArmingModeCombo->setCurrentIndex(num(s.LightScheduleMode));
    f->m_audioAlarmCombo->setCurrentIndex(num(s.AudioAlarmEnable));
    setRangeFrom(f->m_audioAlarmTimesSlider, s.DefAudioAlarmTimesRange);
    f->m_audioAlarmTimesSlider->setValue(num(s.AudioAlarmTimes));
    f->m_audioArmingModeCombo->setCurrentIndex(num(s.AudioScheduleMode));

    // the check exists for every device; it shows only when the device reports the box
    const bool boxReported = !s.ShowAlarmCount.empty();
    f->m_showIdentifyBoxCheck->setVisible(boxReported);
    if (boxReported)
        f->m_showIdentifyBoxCheck->setChecked(num(s.ShowAlarmCount) != 0);
    f->m_timeSlotTable->setColumnWidth(1, boxReported ? 180 : 230);
    f->m_timeSlotTable->setColumnWidth(2, boxReported ? 180 : 230);

    if (num(s.LightAlarmPeriodNum) > 0)
        setPeriodColumn(f, QString::fromStdString(s.LightAlarmPeriod), num(s.LightAlarmPeriodNum), 1);
    if (num(s.AudioAlarmPeriodNum) > 0)
        setPeriodColumn(f, QString::fromStdString(s.AudioAlarmPeriod), num(s.AudioAlarmPeriodNum), 2);

    if (s.PushTimePresent && f->m_alarmPushArmingModeCombo && f->m_alarmPushCheck) {
        const TAlarmPushTimeSection &p = store->HumanDetectAlarmPushTime;
        f->m_alarmPushCheck->setChecked(num(p.OfflinePush) != 0);
        f->m_alarmPushArmingModeCombo->setCurrentIndex(num(p.ScheduleMode));
        humanoid_pairs::fillColumn(f,
                                   {p.AlarmStartTime, p.AlarmEndTime, p.AlarmStartTime1, p.AlarmEndTime1,
                                    p.AlarmStartTime2, p.AlarmEndTime2, p.AlarmStartTime3, p.AlarmEndTime3},
                                   f->m_alarmPushColumn);
    }
}

bool AL_HumanDetection_Widget::saveValues(human_detection::SaveValues *out) const
{
    const AL_ItemWidgetFactory *f = factory();
    if (!f || !f->m_enableCombo || !f->hasSensitivitySlider() || !f->m_lightAlarmCombo
        || !f->m_lightAlarmDurationSlider || !f->m_lightArmingModeCombo || !f->m_audioAlarmCombo
        || !f->m_audioAlarmTimesSlider || !f->m_audioArmingModeCombo)
        return false;
    human_detection::SaveValues v;
    v.enable = f->m_enableCombo->currentIndex();
    v.showAlarmCount = f->m_showIdentifyBoxCheck && f->m_showIdentifyBoxCheck->isChecked() ? 1 : 0;
    v.detectionSens = f->sensitivityValue();
    v.lightAlarmEnable = f->m_lightAlarmCombo->currentIndex();
    v.lightduration = f->m_lightAlarmDurationSlider->value();
    v.lightScheduleMode = f->m_lightArmingModeCombo->currentIndex();
    v.lightAlarmPeriod = f->periodString(1, &v.lightAlarmPeriodNum);
    v.audioAlarmEnable = f->m_audioAlarmCombo->currentIndex();
    v.audioAlarmTimes = f->m_audioAlarmTimesSlider->value();
    v.audioScheduleMode = f->m_audioArmingModeCombo->currentIndex();
    v.audioAlarmPeriod = f->periodString(2, &v.audioAlarmPeriodNum);
    // the push element only while this device's answers carried it (the store forgets
    // it with another device)
    v.push = RemoteCfgStore::instance()->HumanFormDetection.PushTimePresent && f->m_alarmPushArmingModeCombo
             && f->m_alarmPushCheck;
    if (v.push) {
        v.offlinePush = f->m_alarmPushCheck->isChecked() ? 1 : 0;
        v.pushScheduleMode = f->m_alarmPushArmingModeCombo->currentIndex();
        v.pushTimes = humanoid_pairs::columnTimes(f, f->m_alarmPushColumn, {});
    }
    *out = v;
    return true;
}

void AL_HumanDetection_Widget::onSaveBtnClicked()
{
    human_detection::SaveValues v;
    if (!saveValues(&v))
        return;
    sendWrite(CMD_SET_HUMAN_FORM_DETECTION, human_detection::body(v));   // its answer decides the box
}

void AL_HumanDetection_Widget::onDefaultBtnClicked()
{
    AL_ItemWidgetFactory *f = factory();
    if (!f || !f->m_enableCombo || !f->m_lightAlarmCombo || !f->m_lightAlarmDurationSlider
        || !f->m_lightArmingModeCombo || !f->m_audioAlarmCombo || !f->m_audioAlarmTimesSlider
        || !f->m_audioArmingModeCombo)
        return;
    const THumanFormDetectionSection &s = RemoteCfgStore::instance()->HumanFormDetection;
    f->m_enableCombo->setCurrentIndex(num(s.DefEnable));
    if (f->m_showIdentifyBoxCheck)
        f->m_showIdentifyBoxCheck->setChecked(true);
    f->setSensitivityLevel(num(s.DefDetectionSens));
    f->m_lightAlarmCombo->setCurrentIndex(num(s.DefLightAlarmEnable));
    f->m_lightAlarmDurationSlider->setValue(num(s.DefLightduration));
    f->m_lightArmingModeCombo->setCurrentIndex(num(s.DefLightScheduleMode));
    f->m_audioAlarmCombo->setCurrentIndex(num(s.DefAudioAlarmEnable));
    f->m_audioAlarmTimesSlider->setValue(num(s.DefAudioAlarmTimes));
    f->m_audioArmingModeCombo->setCurrentIndex(num(s.DefAudioScheduleMode));
    for (int column : {1, 2}) {
        setPeriodColumnFromLists(f, {QStringLiteral("00:00:00")}, {QStringLiteral("23:59:59")}, 1, column);
    }
}
