#include "al_humanoid_alarm_widget.h"

#include "al_item_widget_factory.h"
#include "humanoid_time_pairs.h"
#include "push_button.h"
#include "remote_cfg_body_writer.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_sender.h"
#include "remote_cfg_store.h"
#include "t_dev_capability_info.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTableWidget>

namespace humanoid_alarm {

namespace {

const char *const kTimes0[] = {"AlarmStartTime0", "AlarmEndTime0", "AlarmStartTime1", "AlarmEndTime1",
                               "AlarmStartTime2", "AlarmEndTime2", "AlarmStartTime3", "AlarmEndTime3"};
const char *const kTimes[] = {"AlarmStartTime",  "AlarmEndTime",  "AlarmStartTime1", "AlarmEndTime1",
                              "AlarmStartTime2", "AlarmEndTime2", "AlarmStartTime3", "AlarmEndTime3"};

void times(RemoteCfgBodyWriter &w, const QStringList &values, const char *const (&names)[8])
{
    for (int i = 0; i < 8; ++i)
        w.attr(names[i], i < values.size() ? values[i] : QStringLiteral("00:00:00"));
}

} // namespace

QByteArray body(const SaveValues &v)
{
    RemoteCfgBodyWriter w(RemoteCfgBodyWriter::Break::LF);
    w.line("<HumanAlarmConfig>");
    if (v.track == SaveValues::Track::Full) {
        w.line("<TrackAlarm").attr("Enable", v.trackEnable).attr("ScheduleMode", v.trackScheduleMode);
        times(w, v.trackTimes, kTimes);
        w.line("/>");
    } else if (v.track == SaveValues::Track::EnableOnly) {
        w.line("<TrackAlarm").attr("Enable", v.trackEnable).line("/>");
    }
    if (v.human) {
        w.line("<HumanAlarm")
            .attr("Enable", v.enable)
            .attr("DetectionSens", v.detectionSens)
            .attr("OfflinePush", v.offlinePush)
            .attr("AlarmShow", v.alarmShow)
            .line("/>");
        w.line("<LightAlarm")
            .attr("Enable", v.lightEnable)
            .attr("duration", v.lightDuration)
            .attr("ScheduleMode", v.lightScheduleMode);
        times(w, v.lightTimes, kTimes0);
        w.line("/>");
    }
    w.line("<AudioAlarm")
        .attr("Enable", v.audioEnable)
        .attr("AlarmTimes", v.audioTimes)
        .attr("ScheduleMode", v.audioScheduleMode);
    times(w, v.audioTimes8, kTimes0);
    w.line("/>");
    if (v.human) {
        w.line("<AlarmPushTime").attr("ScheduleMode", v.pushScheduleMode);
        times(w, v.pushTimes, kTimes);
        w.line("/>");
    }
    if (v.io) {
        w.line("<IoAlarm").attr("Enable", v.ioEnable).attr("ScheduleMode", v.ioScheduleMode);
        times(w, v.ioTimes, kTimes0);
        w.line("/>");
    }
    w.line("</HumanAlarmConfig>").line("");
    return w.body();
}

} // namespace humanoid_alarm

namespace {

QStringList eightOf(const THumanAlarmPeriods &p)
{
    return {p.AlarmStartTime,  p.AlarmEndTime,  p.AlarmStartTime1, p.AlarmEndTime1,
            p.AlarmStartTime2, p.AlarmEndTime2, p.AlarmStartTime3, p.AlarmEndTime3};
}

QStringList eightOf(const THumanAlarmPeriods0 &p)
{
    return {p.AlarmStartTime0, p.AlarmEndTime0, p.AlarmStartTime1, p.AlarmEndTime1,
            p.AlarmStartTime2, p.AlarmEndTime2, p.AlarmStartTime3, p.AlarmEndTime3};
}

bool shown(const QWidget *w)
{
    return w && !w->isHidden();
}

void setShown(std::initializer_list<QWidget *> widgets, bool on)
{
    for (QWidget *w : widgets)
        if (w)
            w->setVisible(on);
}

} // namespace

AL_HumanoidAlarm_Widget::AL_HumanoidAlarm_Widget(DKV_DEV_INFO *device, QWidget *parent)
    : AL_SmartPage(device, parent, AL_ItemWidgetFactory::KindHumanoidAlarm, false)
{
}

bool AL_HumanoidAlarm_Widget::capabilityAllows(const TDevCapabilityInfo &c) const
{
    return c.iot_humanoid_alarm != 0;
}

int AL_HumanoidAlarm_Widget::sendRead()
{
    return RemoteCfgSender::instance()->sendDataCommand(device, CMD_GET_HUMAN_ALARM_CONFIG, 0, nullptr, channel);
}

int AL_HumanoidAlarm_Widget::readCode() const
{
    return CMD_GET_HUMAN_ALARM_CONFIG;
}

QString AL_HumanoidAlarm_Widget::groupTitle() const
{
    return tr("Humanoid detection");
}

QString AL_HumanoidAlarm_Widget::saveText() const
{
    return tr("Save");
}

QString AL_HumanoidAlarm_Widget::defaultText() const
{
    return tr("Default");
}

int AL_HumanoidAlarm_Widget::setCapability(const TDevCapabilityInfo *capability)
{
    const int r = AL_SmartPage::setCapability(capability);
    applySendLock();
    return r;
}

void AL_HumanoidAlarm_Widget::setDevMType(int type)
{
    AL_SmartPage::setDevMType(type);
    applySendLock();
}

bool AL_HumanoidAlarm_Widget::sendsHumanAlarm() const
{
    return capability() && capability()->OfflinePushMsg && devMType() == 101;
}

void AL_HumanoidAlarm_Widget::onRefreshUI()
{
    if (!controlsBuilt()) {
        buildFrame();
        if (defaultButton())
            defaultButton()->hide();
        AL_ItemWidgetFactory *f = factory();
        if (f) {
            // the lock goes on again whenever row 1 enables the controls
            connect(f->m_enableCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                    &AL_HumanoidAlarm_Widget::applySendLock);
            connect(f->m_lightArmingModeCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                    &AL_HumanoidAlarm_Widget::applySendLock);
            if (capability())
                f->setTrackRowsVisible(capability()->iot_ptz_track != 0);
        }
    }
    fillFromStore();
}

void AL_HumanoidAlarm_Widget::fillFromStore()
{
    AL_ItemWidgetFactory *f = factory();
    if (!f || !f->m_enableCombo || !f->m_timeSlotTable)
        return;
    const THumanAlarmConfigSection &h = RemoteCfgStore::instance()->HumanAlarmConfig;
    f->m_enableCombo->setCurrentIndex(h.HumanAlarm.Enable);
    f->setSensitivityLevel(h.HumanAlarm.DetectionSens);
    f->m_lightAlarmCombo->setCurrentIndex(h.LightAlarm.Enable);
    f->m_lightAlarmDurationSlider->setRange(0, 60);
    f->m_lightAlarmDurationSlider->setValue(h.LightAlarm.duration);
    f->m_lightArmingModeCombo->setCurrentIndex(h.LightAlarm.ScheduleMode);
    humanoid_pairs::fillColumn(f, eightOf(h.LightAlarm), 1);
    f->m_audioAlarmCombo->setCurrentIndex(h.AudioAlarm.Enable);
    f->m_audioAlarmTimesSlider->setRange(0, 10);
    f->m_audioAlarmTimesSlider->setValue(h.AudioAlarm.AlarmTimes);
    f->m_audioArmingModeCombo->setCurrentIndex(h.AudioAlarm.ScheduleMode);
    humanoid_pairs::fillColumn(f, eightOf(h.AudioAlarm), 2);
    f->m_humanoidTrackCombo->setCurrentIndex(h.TrackAlarm.Enable);
    f->m_humanoidTraceCombo->setCurrentIndex(h.HumanAlarm.AlarmShow);
    f->m_alarmPushCombo->setCurrentIndex(h.HumanAlarm.OfflinePush);
    f->m_alarmPushArmingModeCombo->setCurrentIndex(h.AlarmPushTime.ScheduleMode);
    humanoid_pairs::fillColumn(f, eightOf(h.AlarmPushTime), f->m_alarmPushColumn);

    const TDevCapabilityInfo *c = capability();
    const bool io = c && c->SUPPORT_IOALARM;
    setShown({f->m_redBlueArmingModeLabel, f->m_redBlueArmingModeCombo, f->m_redBlueLightLabel,
              f->m_redBlueLightCombo},
             io);
    if (io) {
        f->m_redBlueArmingModeCombo->setCurrentIndex(h.IoAlarm.ScheduleMode);
        f->m_redBlueLightCombo->setCurrentIndex(h.IoAlarm.Enable);
        humanoid_pairs::fillColumn(f, eightOf(h.IoAlarm), f->m_ioAlarmColumn);
    }
    if (c && c->iot_ptz_track) {
        bool allTimes = true;
        for (const QString &t : eightOf(h.TrackAlarm))
            allTimes = allTimes && !t.isEmpty();
        setShown({f->m_trackArmingModeLabel, f->m_trackArmingModeCombo}, allTimes);
        if (f->m_trackAlarmColumn >= 0)
            f->m_timeSlotTable->setColumnHidden(f->m_trackAlarmColumn, !allTimes);
        if (allTimes) {
            f->m_trackArmingModeCombo->setCurrentIndex(h.TrackAlarm.ScheduleMode);
            humanoid_pairs::fillColumn(f, eightOf(h.TrackAlarm), f->m_trackAlarmColumn);
        }
    } else {
        setShown({f->m_humanoidTrackLabel, f->m_humanoidTrackCombo, f->m_trackArmingModeLabel,
                  f->m_trackArmingModeCombo},
                 false);
    }
    applySendLock();
}

void AL_HumanoidAlarm_Widget::applySendLock()
{
    AL_ItemWidgetFactory *f = factory();
    if (!f || !f->m_timeSlotTable)
        return;
    if (sendsHumanAlarm()) {
        // a model type or capability that came later: row 1 and the light mode decide again
        f->onCrossBroundaryEnable_currentindexChanged(f->m_enableCombo->currentIndex());
        if (f->m_enableCombo->currentIndex() != 0)
            f->onLightAlarmArmingModeChanged(f->m_lightArmingModeCombo->currentIndex());
        return;
    }
    // shown as the device has them, but not sent by this device: not editable either
    for (QWidget *w : std::initializer_list<QWidget *>{
             f->m_enableCombo, f->m_sensitivitySlider, f->m_sensitivityLevelEdit, f->m_humanoidTraceCombo,
             f->m_alarmPushCombo, f->m_alarmPushArmingModeCombo, f->m_lightAlarmCombo, f->m_lightAlarmDurationSlider,
             f->m_lightAlarmDurationEdit, f->m_lightArmingModeCombo})
        if (w)
            w->setEnabled(false);
    for (int row = 0; row < AL_ItemWidgetFactory::kSlotRows; ++row)
        if (QWidget *cell = f->slotCell(row, 1))
            cell->setEnabled(false);
}

bool AL_HumanoidAlarm_Widget::saveValues(humanoid_alarm::SaveValues *out) const
{
    const AL_ItemWidgetFactory *f = factory();
    if (!f || !f->m_enableCombo || !f->m_timeSlotTable)
        return false;
    using humanoid_alarm::SaveValues;
    const TDevCapabilityInfo *c = capability();
    const THumanAlarmConfigSection &h = RemoteCfgStore::instance()->HumanAlarmConfig;
    SaveValues v;
    if (c && c->iot_ptz_track) {
        v.track = shown(f->m_trackArmingModeLabel) && shown(f->m_trackArmingModeCombo) ? SaveValues::Track::Full
                                                                                        : SaveValues::Track::EnableOnly;
        v.trackEnable = f->m_humanoidTrackCombo->currentIndex();
        v.trackScheduleMode = f->m_trackArmingModeCombo->currentIndex();
        // a column the table was built without goes back as the device gave it
        v.trackTimes = humanoid_pairs::columnTimes(f, f->m_trackAlarmColumn, eightOf(h.TrackAlarm));
    }
    v.human = sendsHumanAlarm();
    v.enable = f->m_enableCombo->currentIndex();
    v.detectionSens = f->sensitivityValue();
    v.offlinePush = f->m_alarmPushCombo->currentIndex();
    v.alarmShow = f->m_humanoidTraceCombo->currentIndex();
    v.lightEnable = f->m_lightAlarmCombo->currentIndex();
    v.lightDuration = f->m_lightAlarmDurationSlider->value();
    v.lightScheduleMode = f->m_lightArmingModeCombo->currentIndex();
    v.lightTimes = humanoid_pairs::columnTimes(f, 1, eightOf(h.LightAlarm));
    v.audioEnable = f->m_audioAlarmCombo->currentIndex();
    v.audioTimes = f->m_audioAlarmTimesSlider->value();
    v.audioScheduleMode = f->m_audioArmingModeCombo->currentIndex();
    v.audioTimes8 = humanoid_pairs::columnTimes(f, 2, eightOf(h.AudioAlarm));
    v.pushScheduleMode = f->m_alarmPushArmingModeCombo->currentIndex();
    v.pushTimes = humanoid_pairs::columnTimes(f, f->m_alarmPushColumn, eightOf(h.AlarmPushTime));
    v.io = c && c->SUPPORT_IOALARM;
    v.ioEnable = f->m_redBlueLightCombo->currentIndex();
    v.ioScheduleMode = f->m_redBlueArmingModeCombo->currentIndex();
    v.ioTimes = humanoid_pairs::columnTimes(f, f->m_ioAlarmColumn, eightOf(h.IoAlarm));
    *out = v;
    return true;
}

void AL_HumanoidAlarm_Widget::onSaveBtnClicked()
{
    humanoid_alarm::SaveValues v;
    if (!saveValues(&v))
        return;
    sendDataWrite(CMD_SET_HUMAN_ALARM_CONFIG, humanoid_alarm::body(v));   // its answer decides the box
}

void AL_HumanoidAlarm_Widget::onDefaultBtnClicked()
{
    AL_ItemWidgetFactory *f = factory();
    if (!f || !f->m_enableCombo || !f->m_timeSlotTable)
        return;
    const THumanAlarmConfigSection &h = RemoteCfgStore::instance()->HumanAlarmConfig;
    f->m_enableCombo->setCurrentIndex(h.HumanAlarm.Enable);
    f->setSensitivityLevel(h.HumanAlarm.DetectionSens);
    f->m_lightAlarmCombo->setCurrentIndex(h.LightAlarm.Enable);
    f->m_lightAlarmDurationSlider->setValue(h.LightAlarm.duration);
    f->m_lightArmingModeCombo->setCurrentIndex(h.LightAlarm.ScheduleMode);
    f->m_audioAlarmCombo->setCurrentIndex(h.AudioAlarm.Enable);
    f->m_audioAlarmTimesSlider->setValue(h.AudioAlarm.AlarmTimes);
    f->m_audioArmingModeCombo->setCurrentIndex(h.AudioAlarm.ScheduleMode);
    f->m_humanoidTrackCombo->setCurrentIndex(h.TrackAlarm.Enable);
    f->m_humanoidTraceCombo->setCurrentIndex(h.HumanAlarm.AlarmShow);
    f->m_alarmPushCombo->setCurrentIndex(h.HumanAlarm.OfflinePush);
    for (int column : {1, 2, 3})
        if (column < f->m_timeSlotTable->columnCount())
            setPeriodColumnFromLists(f, {QStringLiteral("00:00:00")}, {QStringLiteral("23:59:59")}, 1, column);
    applySendLock();
}
