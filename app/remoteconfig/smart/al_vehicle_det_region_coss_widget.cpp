#include "al_vehicle_det_region_coss_widget.h"

#include "al_item_widget_factory.h"
#include "config_preview.h"
#include "remote_cfg_body_writer.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_page_ids.h"
#include "remote_cfg_store.h"
#include "t_dev_capability_info.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>

namespace vehicle_region {

struct Kind {
    int pageId, getCode, setCode;
    const char *regionElement, *pushElement, *crossElement;
    uint8_t TDevCapabilityInfo::*regionFlag;
    uint8_t TDevCapabilityInfo::*crossFlag;
    TTargetRegionSection RemoteCfgStore::*regionSection;
    TTargetRegionSection RemoteCfgStore::*crossSection;
    TAlarmPushTimeSection RemoteCfgStore::*pushSection;
};

namespace {

const Kind kKinds[] = {
    {PAGE_VEHICLE_DETECTION, CMD_GET_VEHICLE_REGION, CMD_SET_VEHICLE_REGION, "VehicleRegion",
     "VehicleShapeAlarmPushTime", "VehicleCrossBoundary", &TDevCapabilityInfo::VehicleRegionDet,
     &TDevCapabilityInfo::VehicleCrossDet, &RemoteCfgStore::VehicleRegion, &RemoteCfgStore::VehicleCrossBoundary,
     &RemoteCfgStore::VehicleShapeAlarmPushTime},
    {PAGE_POULTRY_DETECTION, CMD_GET_POULTRY_REGION, CMD_SET_POULTRY_REGION, "PoultryRegion", "PoultryAlarmPushTime",
     "PoultryCrossBoundary", &TDevCapabilityInfo::PoultryRegionDet, &TDevCapabilityInfo::PoultryCrossDet,
     &RemoteCfgStore::PoultryRegion, &RemoteCfgStore::PoultryCrossBoundary, &RemoteCfgStore::PoultryAlarmPushTime},
    {PAGE_LIVESTOCK_DETECTION, CMD_GET_LIVESTOCK_REGION, CMD_SET_LIVESTOCK_REGION, "LivestockRegion",
     "LivestockAlarmPushTime", "LivestockCrossBoundary", &TDevCapabilityInfo::LivestockRegionDet,
     &TDevCapabilityInfo::LivestockCrossDet, &RemoteCfgStore::LivestockRegion,
     &RemoteCfgStore::LivestockCrossBoundary, &RemoteCfgStore::LivestockAlarmPushTime},
};

QByteArray opening(const char *element)
{
    return QByteArray("<") + element;
}

} // namespace

const Kind *kindOf(int pageId)
{
    for (const Kind &k : kKinds)
        if (k.pageId == pageId)
            return &k;
    return nullptr;
}

QByteArray body(const char *element, const region_cross::V1Values &v, const char *pushElement,
                const PushValues *push)
{
    static const char *const kTimes[] = {"AlarmStartTime",  "AlarmEndTime",  "AlarmStartTime1", "AlarmEndTime1",
                                         "AlarmStartTime2", "AlarmEndTime2", "AlarmStartTime3", "AlarmEndTime3"};
    RemoteCfgBodyWriter w;
    w.line("<SmartConfig>")
        .line(opening(element).constData())
        .attr("Enable", v.enable)
        .attr("DetectionAttr", v.detectionAttr)
        .attr("DetectionSens", v.detectionSens)
        .attr("LightAlarmEnable", v.lightAlarmEnable)
        .attr("Lightduration", v.lightduration)
        .attr("LightScheduleMode", v.lightScheduleMode)
        .attr("LightAlarmPeriodNum", v.lightAlarmPeriodNum)
        .attr("LightAlarmPeriod", v.lightAlarmPeriod)
        .attr("AudioAlarmTimes", v.audioAlarmTimes)
        .attr("AudioScheduleMode", v.audioScheduleMode)
        .attr("AudioAlarmPeriodNum", v.audioAlarmPeriodNum)
        .attr("AudioAlarmPeriod", v.audioAlarmPeriod)
        .attr("AudioAlarmEnable", v.audioAlarmEnable)
        .attr("ShowAlarmCount", v.showAlarmCount ? 1 : 0)
        .attr("ShowAlarmLine", v.showAlarmLine ? 1 : 0)
        .attr("VideoResolution", QStringLiteral("1600*900"))
        .attr("MaxCoordinateCapability", v.maxCoordinateCapability)
        .attr("LineCoordinatesNum", v.geometry.count)
        .attr("LineCoordinates", v.geometry.text)
        .line("/>");
    if (push && pushElement) {
        w.line(opening(pushElement).constData())
            .attr("OfflinePush", push->offlinePush)
            .attr("ScheduleMode", push->scheduleMode);
        for (int i = 0; i < 8; ++i)
            w.attr(kTimes[i], i < push->times.size() ? push->times[i] : QStringLiteral("00:00:00"));
        w.line("/>");
    }
    w.line("</SmartConfig>");
    return w.body();
}

} // namespace vehicle_region

using vehicle_region::Kind;

namespace {

int vehicleInt(const std::string &text)
{
    return QString::fromStdString(text).toInt();   // 0 for empty or not a number
}

QSize vehicleViewSize(const AL_ItemWidgetFactory *f)
{
    const QWidget *v = f ? f->previewView() : nullptr;
    return v ? v->size() : QSize();
}

} // namespace

AL_VehicleDetRegionCoss_Widget::AL_VehicleDetRegionCoss_Widget(DKV_DEV_INFO *device, QWidget *parent)
    : AL_RegionCrossPage(device, parent), m_kind(vehicle_region::kindOf(PAGE_VEHICLE_DETECTION))
{
}

void AL_VehicleDetRegionCoss_Widget::setPageKind(int id)
{
    if (const Kind *k = vehicle_region::kindOf(id))
        m_kind = k;
}

int AL_VehicleDetRegionCoss_Widget::pageId() const { return m_kind->pageId; }
int AL_VehicleDetRegionCoss_Widget::getCode() const { return m_kind->getCode; }
int AL_VehicleDetRegionCoss_Widget::setCode() const { return m_kind->setCode; }
QString AL_VehicleDetRegionCoss_Widget::regionElement() const { return QString::fromLatin1(m_kind->regionElement); }
QString AL_VehicleDetRegionCoss_Widget::crossElement() const { return QString::fromLatin1(m_kind->crossElement); }
QString AL_VehicleDetRegionCoss_Widget::pushElement() const { return QString::fromLatin1(m_kind->pushElement); }

const TTargetRegionSection &AL_VehicleDetRegionCoss_Widget::regionSection() const
{
    return RemoteCfgStore::instance()->*(m_kind->regionSection);
}

const TTargetRegionSection &AL_VehicleDetRegionCoss_Widget::crossSection() const
{
    return RemoteCfgStore::instance()->*(m_kind->crossSection);
}

const TAlarmPushTimeSection &AL_VehicleDetRegionCoss_Widget::pushSection() const
{
    return RemoteCfgStore::instance()->*(m_kind->pushSection);
}

// the dialog made the page for one of the kind's flags: the read asks for no flag
bool AL_VehicleDetRegionCoss_Widget::capabilityAllows(const TDevCapabilityInfo &) const
{
    return true;
}

int AL_VehicleDetRegionCoss_Widget::readCode() const
{
    return m_kind->getCode;
}

QString AL_VehicleDetRegionCoss_Widget::groupTitle() const
{
    return title;
}

QString AL_VehicleDetRegionCoss_Widget::saveText() const
{
    return tr("Save");
}

QString AL_VehicleDetRegionCoss_Widget::defaultText() const
{
    return tr("Default");
}

int AL_VehicleDetRegionCoss_Widget::regionKind() const
{
    return AL_ItemWidgetFactory::KindVehicleRegion;
}

int AL_VehicleDetRegionCoss_Widget::crossKind() const
{
    return AL_ItemWidgetFactory::KindVehicleCross;
}

bool AL_VehicleDetRegionCoss_Widget::regionTabShown() const
{
    return capability() && capability()->*(m_kind->regionFlag);
}

bool AL_VehicleDetRegionCoss_Widget::crossTabShown() const
{
    return capability() && capability()->*(m_kind->crossFlag);
}

int AL_VehicleDetRegionCoss_Widget::currentItem() const
{
    // a tab counts only while its flag is set: an index of -1 never matches an empty tab bar
    if (!tabWidget() || !capability())
        return 0;
    const int i = tabWidget()->currentIndex();
    if (i >= 0 && i == regionTabIndex() && regionTabShown())
        return 10;
    if (i >= 0 && i == crossTabIndex() && crossTabShown())
        return 11;
    return 0;
}

// ---- fill

void AL_VehicleDetRegionCoss_Widget::onRefreshUI(int item)
{
    // without a capability copy the tabs are unknown: build on the first refresh after it
    if (!capability())
        return;
    buildFrame();
    if (item == 10)
        fillRegionTab();
    else if (item == 11)
        fillCrossTab();
}

void AL_VehicleDetRegionCoss_Widget::fillRegionTab()
{
    const TTargetRegionSection &s = regionSection();
    if (vehicleInt(s.LineCoordinatesNum) > 0)
        parseRegionPoints(QString::fromStdString(s.LineCoordinates), vehicleInt(s.LineCoordinatesNum));
    fillTab(regionFactory(), s, true);
}

void AL_VehicleDetRegionCoss_Widget::fillCrossTab()
{
    const TTargetRegionSection &s = crossSection();
    if (vehicleInt(s.LineCoordinatesNum) == 2)
        parseCrossLine(QString::fromStdString(s.LineCoordinates));
    fillTab(crossFactory(), s, false);
}

void AL_VehicleDetRegionCoss_Widget::fillTab(AL_ItemWidgetFactory *f, const TTargetRegionSection &s, bool region)
{
    if (!f || !f->m_enableCombo || !f->m_directionCombo || !f->m_lightAlarmCombo || !f->m_audioAlarmCombo
        || !f->m_lightAlarmDurationSlider || !f->m_audioAlarmTimesSlider || !f->m_lightArmingModeCombo
        || !f->m_audioArmingModeCombo || !f->m_showIdentifyBoxCheck || !f->m_showWarningLineCheck)
        return;
    f->m_enableCombo->setCurrentIndex(vehicleInt(s.Enable));
    f->m_directionCombo->setCurrentIndex(vehicleInt(s.DetectionAttr));
    // each tab takes the ranges of its own element
    const QStringList sens = QString::fromStdString(s.DefDetectionSensRange).split(QLatin1Char(','));
    const QStringList light = QString::fromStdString(s.DefLightdurationRange).split(QLatin1Char(','));
    const QStringList audio = QString::fromStdString(s.DefAudioAlarmTimesRange).split(QLatin1Char(','));
    if (sens.size() > 1 && light.size() > 1 && audio.size() > 1) {
        f->m_lightAlarmDurationSlider->setRange(light[0].toInt(), light[1].toInt());
        f->m_audioAlarmTimesSlider->setRange(audio[0].toInt(), audio[1].toInt());
    }
    f->setSensitivityLevel(vehicleInt(s.DetectionSens));
    f->m_lightAlarmCombo->setCurrentIndex(vehicleInt(s.LightAlarmEnable));
    f->m_lightAlarmDurationSlider->setValue(vehicleInt(s.Lightduration));
    f->m_lightArmingModeCombo->setCurrentIndex(vehicleInt(s.LightScheduleMode));
    f->m_audioAlarmCombo->setCurrentIndex(vehicleInt(s.AudioAlarmEnable));
    f->m_audioAlarmTimesSlider->setValue(vehicleInt(s.AudioAlarmTimes));
    f->m_audioArmingModeCombo->setCurrentIndex(vehicleInt(s.AudioScheduleMode));
    f->m_showIdentifyBoxCheck->setChecked(vehicleInt(s.ShowAlarmCount) != 0);
    f->m_showWarningLineCheck->setChecked(vehicleInt(s.ShowAlarmLine) != 0);
    if (OverlayEditor *o = f->overlay()) {
        if (region) {
            int points = vehicleInt(s.MaxCoordinateCapability);
            if (points < 3 || points > 8)
                points = 3;
            o->setRegionPointCount(points);
            o->clearRegion();
        } else {
            o->clearCrossLine();
        }
    }
    if (vehicleInt(s.LightAlarmPeriodNum) > 0)
        setPeriodColumn(f, QString::fromStdString(s.LightAlarmPeriod), vehicleInt(s.LightAlarmPeriodNum), 1);
    if (vehicleInt(s.AudioAlarmPeriodNum) > 0)
        setPeriodColumn(f, QString::fromStdString(s.AudioAlarmPeriod), vehicleInt(s.AudioAlarmPeriodNum), 2);
    fillPush(f);
}

void AL_VehicleDetRegionCoss_Widget::fillPush(AL_ItemWidgetFactory *f)
{
    if (!f->m_alarmPushCheck || !f->m_alarmPushArmingModeLabel || !f->m_alarmPushArmingModeCombo)
        return;
    const TAlarmPushTimeSection &p = pushSection();
    // the store empties the section before each answer: an answer without the element hides the push
    const bool push = !p.OfflinePush.isEmpty();
    for (QWidget *w : std::initializer_list<QWidget *>{f->m_alarmPushCheck, f->m_alarmPushArmingModeLabel,
                                                       f->m_alarmPushArmingModeCombo})
        w->setVisible(push);
    if (f->m_timeSlotTable && f->m_alarmPushColumn >= 0)
        f->m_timeSlotTable->setColumnHidden(f->m_alarmPushColumn, !push);
    if (!push)
        return;
    f->m_alarmPushArmingModeCombo->setCurrentIndex(p.ScheduleMode.toInt());
    // an unchanged index emits nothing: the column follows the mode all the same
    f->onAlarmPushArmingModeChanged(f->m_alarmPushArmingModeCombo->currentIndex());
    f->m_alarmPushCheck->setChecked(p.OfflinePush.toInt() != 0);
    QStringList starts, ends;
    region_cross::packSlots({p.AlarmStartTime, p.AlarmEndTime, p.AlarmStartTime1, p.AlarmEndTime1, p.AlarmStartTime2,
                             p.AlarmEndTime2, p.AlarmStartTime3, p.AlarmEndTime3},
                            &starts, &ends);
    setPeriodColumnFromLists(f, starts, ends, starts.size(), f->m_alarmPushColumn);
}

// ---- Default

void AL_VehicleDetRegionCoss_Widget::onDefaultBtnClicked()
{
    switch (currentItem()) {
    case 10:
        defaultTab(regionFactory(), regionSection(), true);
        break;
    case 11:
        defaultTab(crossFactory(), crossSection(), false);
        break;
    default:
        break;
    }
}

void AL_VehicleDetRegionCoss_Widget::defaultTab(AL_ItemWidgetFactory *f, const TTargetRegionSection &s, bool region)
{
    if (!f || !f->m_enableCombo || !f->m_directionCombo || !f->m_lightAlarmCombo || !f->m_audioAlarmCombo
        || !f->m_lightAlarmDurationSlider || !f->m_audioAlarmTimesSlider || !f->m_lightArmingModeCombo
        || !f->m_audioArmingModeCombo || !f->m_showIdentifyBoxCheck || !f->m_showWarningLineCheck)
        return;
    const auto orElse = [](int v, int fallback) { return v != 0 ? v : fallback; };
    f->m_enableCombo->setCurrentIndex(vehicleInt(s.DefEnable));
    f->m_directionCombo->setCurrentIndex(0);
    f->setSensitivityLevel(orElse(vehicleInt(s.DefDetectionSens), 80));
    f->m_lightAlarmDurationSlider->setValue(orElse(vehicleInt(s.DefLightduration), 30));
    f->m_audioAlarmTimesSlider->setValue(orElse(vehicleInt(s.DefAudioAlarmTimes), 5));
    f->m_lightAlarmCombo->setCurrentIndex(vehicleInt(s.DefLightAlarmEnable));
    f->m_lightArmingModeCombo->setCurrentIndex(vehicleInt(s.DefLightScheduleMode));
    f->m_audioAlarmCombo->setCurrentIndex(vehicleInt(s.DefAudioAlarmEnable));
    f->m_audioArmingModeCombo->setCurrentIndex(vehicleInt(s.DefAudioScheduleMode));
    f->m_showIdentifyBoxCheck->setChecked(true);
    f->m_showWarningLineCheck->setChecked(true);
    if (OverlayEditor *o = f->overlay()) {
        if (region) {
            o->setDefaultRegion();
            o->setRegionClosed(true);
        } else {
            o->setDefaultCrossLine();
        }
    }
}

// ---- Save

QByteArray AL_VehicleDetRegionCoss_Widget::tabBody(AL_ItemWidgetFactory *f, bool region)
{
    if (!f || !f->m_enableCombo || !f->m_directionCombo || !f->m_lightAlarmCombo || !f->m_audioAlarmCombo
        || !f->m_lightAlarmDurationSlider || !f->m_audioAlarmTimesSlider || !f->m_lightArmingModeCombo
        || !f->m_audioArmingModeCombo || !f->m_showIdentifyBoxCheck || !f->m_showWarningLineCheck)
        return QByteArray();
    region_cross::V1Values v;
    v.enable = f->m_enableCombo->currentIndex();
    v.detectionAttr = f->m_directionCombo->currentIndex();
    v.detectionSens = f->sensitivityValue();
    v.lightAlarmEnable = f->m_lightAlarmCombo->currentIndex();
    v.lightduration = f->m_lightAlarmDurationSlider->value();
    v.lightScheduleMode = f->m_lightArmingModeCombo->currentIndex();
    v.lightAlarmPeriod = f->periodString(1, &v.lightAlarmPeriodNum);
    v.audioAlarmTimes = f->m_audioAlarmTimesSlider->value();
    v.audioScheduleMode = f->m_audioArmingModeCombo->currentIndex();
    v.audioAlarmPeriod = f->periodString(2, &v.audioAlarmPeriodNum);
    v.audioAlarmEnable = f->m_audioAlarmCombo->currentIndex();
    v.showAlarmCount = f->m_showIdentifyBoxCheck->isChecked();
    v.showAlarmLine = f->m_showWarningLineCheck->isChecked();
    const OverlayEditor *o = f->overlay();
    if (region) {
        v.maxCoordinateCapability = o ? o->m_regionMaxPoints : 0;
        const QPoint none[region_cross::kRegionPoints];
        v.geometry = region_cross::regionGeometry(o ? o->m_regionPoints : none, v.maxCoordinateCapability,
                                                  vehicleViewSize(f), m_regionPoints);
        parseRegionPoints(v.geometry.text, v.geometry.count);
    } else {
        v.maxCoordinateCapability = 2;
        v.geometry = region_cross::crossGeometry(o ? o->m_crossLineStart : QPoint(), o ? o->m_crossLineEnd : QPoint(),
                                                 vehicleViewSize(f), m_crossLine);
        parseCrossLine(v.geometry.text);
    }

    // the push element goes only where the answer carried it (its controls are shown)
    vehicle_region::PushValues push;
    bool withPush = false;
    if (f->m_alarmPushCheck && !f->m_alarmPushCheck->isHidden() && f->m_alarmPushArmingModeCombo
        && f->m_alarmPushColumn >= 0) {
        const QStringList items = f->periodPairs(f->m_alarmPushColumn, AL_ItemWidgetFactory::kSlotRows)
                                      .split(QLatin1Char(','));
        if (items.size() > 7) {
            withPush = true;
            push.offlinePush = f->m_alarmPushCheck->isChecked() ? 1 : 0;
            push.scheduleMode = f->m_alarmPushArmingModeCombo->currentIndex();
            for (int row = 0; row < AL_ItemWidgetFactory::kSlotRows; ++row) {
                // an empty cell is no slot, whatever its labels still hold
                const bool set = AL_ItemWidgetFactory::slotShownSet(f->slotCell(row, f->m_alarmPushColumn));
                push.times << (set ? region_cross::slotTime(items[2 * row]) : QStringLiteral("00:00:00"))
                           << (set ? region_cross::slotTime(items[2 * row + 1]) : QStringLiteral("00:00:00"));
            }
        }
    }
    return vehicle_region::body(region ? m_kind->regionElement : m_kind->crossElement, v, m_kind->pushElement,
                                withPush ? &push : nullptr);
}

QByteArray AL_VehicleDetRegionCoss_Widget::saveBody()
{
    switch (currentItem()) {
    case 10:
        return tabBody(regionFactory(), true);
    case 11:
        return tabBody(crossFactory(), false);
    default:
        return QByteArray();
    }
}

void AL_VehicleDetRegionCoss_Widget::onSaveBtnClicked()
{
    const int item = currentItem();
    const QByteArray body = saveBody();
    if (body.isEmpty())
        return;
    // the dialog's close drops the waiting writes without an answer
    if (pendingWriteCount() == 0)
        m_pendingTabs.clear();
    // queued first: a send refused at once settles inside sendWrite
    m_pendingTabs.append(item == 10);
    sendWrite(m_kind->setCode, body);
}

void AL_VehicleDetRegionCoss_Widget::writeFinished(int code, bool ok)
{
    if (code != m_kind->setCode || m_pendingTabs.isEmpty())
        return;
    const bool region = m_pendingTabs.takeFirst();
    // a refused or unanswered write keeps the drawing for another try (its box is shown)
    if (!ok)
        return;
    AL_ItemWidgetFactory *f = region ? regionFactory() : crossFactory();
    if (OverlayEditor *o = f ? f->overlay() : nullptr) {
        if (region)
            o->clearRegion();
        else
            o->clearCrossLine();
    }
    showMessage(tr("Successe"), tr("Configuration successe"));
}
