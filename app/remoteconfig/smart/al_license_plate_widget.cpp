#include "al_license_plate_widget.h"

#include "al_item_widget_factory.h"
#include "config_preview.h"
#include "remote_cfg_body_writer.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_store.h"
#include "t_dev_capability_info.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <QStringList>

#include <algorithm>

namespace license_plate {

QString lineCoordinates(const Area &a)
{
    return QStringLiteral("[%1,%2],[%3,%4]").arg(a.x1).arg(a.y1).arg(a.x2).arg(a.y2);
}

Area areaFromView(QPoint s, QPoint e, QSize view, const Area &remembered)
{
    const int w = view.width(), h = view.height();
    if (w <= 0 || h <= 0)
        return remembered;
    if (s == QPoint(1, 1) && e == QPoint(w - 1, h - 1))
        return {1, 1, AL_SmartPage::kGridWidth - 1, AL_SmartPage::kGridHeight - 1};
    const QPoint gs = AL_SmartPage::viewToGrid(s, view);
    const QPoint ge = AL_SmartPage::viewToGrid(e, view);
    // the device takes the minimum corner first, whichever corner was clicked first
    const Area a{std::min(gs.x(), ge.x()), std::min(gs.y(), ge.y()), std::max(gs.x(), ge.x()),
                 std::max(gs.y(), ge.y())};
    if (a == Area())
        return remembered;   // nothing drawn
    return a;
}

QByteArray body(const SaveValues &v)
{
    RemoteCfgBodyWriter w(RemoteCfgBodyWriter::Break::CRLF);
    w.line("<VehicleAnalysis")
        .attr("Enable", v.enable)
        .attr("VirtualLoopEnable", v.virtualLoopEnable)
        .attr("AnalysisPeriodNum", v.analysisPeriodNum)
        .attr("AnalysisPeriod", v.analysisPeriod)
        .attr("LightAlarmEnable", v.lightAlarmEnable)
        .attr("LightAlarmPeriodNum", v.lightAlarmPeriodNum)
        .attr("LightAlarmPeriod", v.lightAlarmPeriod)
        .attr("AudioAlarmEnable", v.audioAlarmEnable)
        .attr("AudioAlarmPeriodNum", v.audioAlarmPeriodNum)
        .attr("AudioAlarmPeriod", v.audioAlarmPeriod)
        .attr("AlarmTime", v.alarmTime)
        .attr("ShowAlarmLine", v.showAlarmLine ? 1 : 0)
        .attr("VideoResolution", QStringLiteral("1600*900"))
        .attr("MaxCoordinateCapability", 4)   // the device's form; the area has two corners
        .attr("LineCoordinatesNum", 2)
        .attr("LineCoordinates", lineCoordinates(v.area))
        .attr("StrongLightSupprSens", v.strongLightSupprSens)
        .line("/>")
        .line("");   // the closing line ends with CR LF too
    return w.body();
}

} // namespace license_plate

namespace {

int plateInt(const QString &text)
{
    return text.toInt();   // 0 for empty or not a number
}

} // namespace

AL_LicensePlate_Widget::AL_LicensePlate_Widget(DKV_DEV_INFO *device, QWidget *parent)
    : AL_SmartPage(device, parent, AL_ItemWidgetFactory::KindPlate, true)
{
}

bool AL_LicensePlate_Widget::capabilityAllows(const TDevCapabilityInfo &c) const
{
    return c.VehicleAnalysis != 0;
}

int AL_LicensePlate_Widget::readCode() const
{
    return CMD_GET_VEHICLE_ANALYSIS;
}

QString AL_LicensePlate_Widget::groupTitle() const
{
    return tr("License Plate Recognition");
}

QString AL_LicensePlate_Widget::saveText() const
{
    return tr("Save");
}

QString AL_LicensePlate_Widget::defaultText() const
{
    return tr("Default");
}

bool AL_LicensePlate_Widget::controlsReady() const
{
    const AL_ItemWidgetFactory *f = factory();
    return f && f->m_enableCombo && f->m_detectionModeCombo && f->m_lightAlarmCombo && f->m_audioAlarmCombo
           && f->m_alarmDurationSlider && f->m_showWarningLineCheck && f->m_strongLightSlider;
}

void AL_LicensePlate_Widget::onRefreshUI()
{
    buildFrame();
    fillFromStore();
}

void AL_LicensePlate_Widget::fillFromStore()
{
    AL_ItemWidgetFactory *f = factory();
    if (!f)
        return;
    const TVehicleAnalysisSection &s = RemoteCfgStore::instance()->VehicleAnalysis;
    // another count is not this page's rectangle: the last known area stays
    if (plateInt(s.LineCoordinatesNum) == 2)
        parseAreaCoordinates(s.LineCoordinates);
    const struct {
        const QString &num, &text;
        int column;
    } columns[] = {{s.AnalysisPeriodNum, s.AnalysisPeriod, 1},
                   {s.LightAlarmPeriodNum, s.LightAlarmPeriod, 2},
                   {s.AudioAlarmPeriodNum, s.AudioAlarmPeriod, 3}};
    for (const auto &c : columns)
        if (plateInt(c.num) > 0)
            setPeriodColumn(f, c.text, plateInt(c.num), c.column);
    if (!controlsReady())
        return;
    // an index outside the items leaves the combo without a current item
    f->m_enableCombo->setCurrentIndex(plateInt(s.Enable));
    f->m_detectionModeCombo->setCurrentIndex(plateInt(s.VirtualLoopEnable));
    f->m_lightAlarmCombo->setCurrentIndex(plateInt(s.LightAlarmEnable));
    f->m_audioAlarmCombo->setCurrentIndex(plateInt(s.AudioAlarmEnable));
    f->m_alarmDurationSlider->setValue(plateInt(s.AlarmTime));
    f->m_showWarningLineCheck->setChecked(plateInt(s.ShowAlarmLine) != 0);
    const QStringList range = s.StrongLightSupprSensRange.split(QLatin1Char(','));
    if (range.size() > 1)
        f->m_strongLightSlider->setRange(range[0].toInt(), range[1].toInt());
    f->m_strongLightSlider->setValue(plateInt(s.StrongLightSupprSens));
    // a value the slider already had emits nothing: the box follows all the same
    f->onSetStrongLightSupprSensValue(f->m_strongLightSlider->value());
    f->onSetAlarmDurationValue(f->m_alarmDurationSlider->value());
}

void AL_LicensePlate_Widget::parseAreaCoordinates(const QString &text)
{
    m_plateArea = license_plate::Area();
    const QStringList items = text.split(QLatin1Char(','));
    if (items.size() <= 3)
        return;
    // "[x1" "y1]" "[x2" "y2]": the readers drop one bracket each, so "(x,y)" reads too
    m_plateArea.x1 = items[0].mid(1).toInt();
    m_plateArea.y1 = items[1].left(items[1].size() - 1).toInt();
    m_plateArea.x2 = items[2].mid(1).toInt();
    m_plateArea.y2 = items[3].left(items[3].size() - 1).toInt();
}

void AL_LicensePlate_Widget::resetDefaultArea()
{
    m_plateArea = {1, 1, kGridWidth - 1, kGridHeight - 1};
}

void AL_LicensePlate_Widget::resetDefaultShape(int kind)
{
    if (kind == AL_ItemWidgetFactory::KindPlate)
        resetDefaultArea();
}

void AL_LicensePlate_Widget::onDefaultBtnClicked()
{
    AL_ItemWidgetFactory *f = factory();
    if (!controlsReady() || !f->m_alarmDurationEdit)
        return;
    f->m_enableCombo->setCurrentIndex(0);
    f->m_detectionModeCombo->setCurrentIndex(1);
    f->m_lightAlarmCombo->setCurrentIndex(0);
    f->m_audioAlarmCombo->setCurrentIndex(0);
    f->m_alarmDurationSlider->setValue(30);
    f->m_alarmDurationEdit->setText(QStringLiteral("30"));
    f->m_showWarningLineCheck->setChecked(true);
    const QString def = RemoteCfgStore::instance()->VehicleAnalysis.DefStrongLightSupprSens;
    f->m_strongLightSlider->setValue(def.isEmpty() ? 50 : def.toInt());
    if (OverlayEditor *o = f->overlay())
        o->setDefaultPlateArea();
}

bool AL_LicensePlate_Widget::saveValues(license_plate::SaveValues *out) const
{
    const AL_ItemWidgetFactory *f = factory();
    if (!controlsReady() || !f->previewView() || !f->overlay())
        return false;
    const OverlayEditor *o = f->overlay();
    license_plate::SaveValues v;
    v.area = license_plate::areaFromView(o->m_plateAreaStart, o->m_plateAreaEnd, f->previewView()->size(),
                                         m_plateArea);
    v.enable = f->m_enableCombo->currentIndex();
    v.virtualLoopEnable = f->m_detectionModeCombo->currentIndex();
    v.analysisPeriod = f->periodString(1, &v.analysisPeriodNum);
    v.lightAlarmEnable = f->m_lightAlarmCombo->currentIndex();
    v.lightAlarmPeriod = f->periodString(2, &v.lightAlarmPeriodNum);
    v.audioAlarmEnable = f->m_audioAlarmCombo->currentIndex();
    v.audioAlarmPeriod = f->periodString(3, &v.audioAlarmPeriodNum);
    v.alarmTime = f->m_alarmDurationSlider->value();
    v.showAlarmLine = f->m_showWarningLineCheck->isChecked();
    v.strongLightSupprSens = f->m_strongLightSlider->value();
    *out = v;
    return true;
}

void AL_LicensePlate_Widget::onSaveBtnClicked()
{
    license_plate::SaveValues v;
    if (!saveValues(&v))
        return;
    // the next Save without a drawing sends the same area
    parseAreaCoordinates(license_plate::lineCoordinates(v.area));
    sendWrite(CMD_SET_VEHICLE_ANALYSIS, license_plate::body(v));
}

void AL_LicensePlate_Widget::writeFinished(int code, bool ok)
{
    // a refused or unanswered write keeps the drawing for another try (its box is shown)
    if (code != CMD_SET_VEHICLE_ANALYSIS || !ok)
        return;
    if (factory())
        if (OverlayEditor *o = factory()->overlay())
            o->clearPlateArea();
    showMessage(tr("Successe"), tr("Configuration successe"));
}
