#include "al_human_det_region_cross_widget.h"

#include "al_item_widget_factory.h"
#include "app_globals.h"
#include "config_preview.h"
#include "remote_cfg_body_writer.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_sender.h"
#include "remote_cfg_store.h"
#include "t_dev_capability_info.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <QTime>
#include <QTimeEdit>
#include <QTimerEvent>

namespace region_cross {

namespace {

QString pointText(QPoint p)
{
    return QStringLiteral("[%1,%2],").arg(p.x()).arg(p.y());
}

const QString kNoTime = QStringLiteral("00:00:00");

} // namespace

Geometry regionGeometry(const QPoint *d, int n, QSize view, const QPoint *s)
{
    Geometry g;
    n = qBound(0, n, kRegionPoints);
    const int w = view.width(), h = view.height();
    if (d[0].isNull()) {
        // nothing drawn: the remembered points; a gap is kept only before a set point
        for (int i = 0; i < n; ++i) {
            if (s[i].isNull() && !(i < kRegionPoints - 1 && !s[i + 1].isNull()))
                continue;
            g.text += pointText(s[i]);
            ++g.count;
        }
        return g;
    }
    QPoint p[kRegionPoints];
    for (int i = 0; i < kRegionPoints; ++i)
        p[i] = d[i];
    if (p[0] == QPoint(1, 1) && p[1] == QPoint(w - 1, 1) && p[2] == QPoint(w - 1, h - 1) && p[3] == QPoint(1, h - 1)) {
        // the full picture of Default
        p[0] = QPoint(1, 1);
        p[1] = QPoint(AL_SmartPage::kGridWidth - 1, 1);
        p[2] = QPoint(AL_SmartPage::kGridWidth - 1, AL_SmartPage::kGridHeight - 1);
        p[3] = QPoint(1, AL_SmartPage::kGridHeight - 1);
    } else if (w > 0 && h > 0) {
        for (int i = 0; i < n; ++i)
            if (!p[i].isNull())
                p[i] = AL_SmartPage::viewToGrid(p[i], view);
    }
    for (int i = 0; i < n; ++i) {
        if (p[i].isNull())
            continue;
        g.text += pointText(p[i]);
        ++g.count;
    }
    return g;
}

Geometry crossGeometry(QPoint a, QPoint b, QSize view, const QPoint *remembered)
{
    const int w = view.width(), h = view.height();
    if (a.isNull()) {
        a = remembered[0];
        b = remembered[1];
    } else if (w > 0 && h > 0) {
        if (a == QPoint(w / 2, 1) && b == QPoint(w / 2, h)) {
            // the vertical middle line of Default
            a = QPoint(AL_SmartPage::kGridWidth / 2 - 1, 0);
            b = QPoint(AL_SmartPage::kGridWidth / 2 - 1, AL_SmartPage::kGridHeight - 1);
        } else {
            a = AL_SmartPage::viewToGrid(a, view);
            b = AL_SmartPage::viewToGrid(b, view);
        }
    }
    Geometry g;
    g.text = pointText(a) + pointText(b);
    g.count = (a.isNull() ? 0 : 1) + (b.isNull() ? 0 : 1);
    return g;
}

QByteArray v1Body(bool region, const V1Values &v)
{
    RemoteCfgBodyWriter w;
    w.line("<SmartConfig>")
        .line(region ? "<RegionDetection" : "<CrossBoundaryDetection")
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
        .line("/>")
        .line("</SmartConfig>");
    return w.body();
}

namespace {

void basicElement(RemoteCfgBodyWriter &w, const char *name, const BasicValues &v)
{
    w.line(name)
        .attr("Enable", v.enable)
        .attr("DetectionAttr", v.detectionAttr)
        .attr("DetectionSens", v.detectionSens)
        .attr("LightAudioAlarmStartTime", v.startTime)
        .attr("LightAudioAlarmEndTime", v.endTime)
        .attr("LightAlarmEnable", v.lightAlarmEnable)
        .attr("AudioAlarmEnable", v.audioAlarmEnable)
        .attr("AlarmTime", v.alarmTime)
        .attr("ShowAlarmCount", v.showAlarmCount ? 1 : 0)
        .attr("ShowAlarmLine", v.showAlarmLine ? 1 : 0)
        .attr("VideoResolution", QStringLiteral("1600*900"))
        .attr("MaxCoordinateCapability", v.maxCoordinateCapability)
        .attr("LineCoordinatesNum", v.geometry.count)
        .attr("LineCoordinates", v.geometry.text)
        .line("/>");
}

void times(RemoteCfgBodyWriter &w, const QStringList &t, bool digitZero)
{
    static const char *const kPlain[] = {"AlarmStartTime",  "AlarmEndTime",  "AlarmStartTime1", "AlarmEndTime1",
                                         "AlarmStartTime2", "AlarmEndTime2", "AlarmStartTime3", "AlarmEndTime3"};
    static const char *const kZero[] = {"AlarmStartTime0", "AlarmEndTime0", "AlarmStartTime1", "AlarmEndTime1",
                                        "AlarmStartTime2", "AlarmEndTime2", "AlarmStartTime3", "AlarmEndTime3"};
    for (int i = 0; i < 8; ++i)
        w.attr(digitZero ? kZero[i] : kPlain[i], i < t.size() ? t[i] : kNoTime);
}

} // namespace

QByteArray basicBody(const BasicValues &region, const BasicValues &cross)
{
    RemoteCfgBodyWriter w;
    w.line("<SmartConfig>");
    basicElement(w, "<RegionDetection", region);
    basicElement(w, "<CrossBoundaryDetection", cross);
    w.line("</SmartConfig>");
    return w.body();
}

QByteArray humanAlarmBody(const HumanAlarmValues &v)
{
    RemoteCfgBodyWriter w;
    w.line("<HumanAlarmConfig>");
    if (v.humanAlarm)
        w.line("<HumanAlarm").attr("OfflinePush", v.offlinePush).line("/>");
    if (v.track == HumanAlarmValues::Track::Full) {
        w.line("<TrackAlarm")
            .attr("Enable", v.trackEnable)
            .attr("CenterMode", v.centerMode)
            .attr("ScheduleMode", v.trackScheduleMode);
        times(w, v.trackTimes, false);
        w.line("/>");
    } else if (v.track == HumanAlarmValues::Track::Short) {
        w.line("<TrackAlarm").attr("Enable", v.trackEnable).line("/>");
    }
    if (v.pushTime) {
        w.line("<AlarmPushTime").attr("ScheduleMode", v.pushScheduleMode);
        times(w, v.pushTimes, false);
        w.line("/>");
    }
    if (v.io) {
        w.line("<IoAlarm").attr("Enable", v.ioEnable).attr("ScheduleMode", v.ioScheduleMode);
        times(w, v.ioTimes, true);
        w.line("/>");
    }
    w.line("</HumanAlarmConfig>").line("");
    return w.body();
}

QString slotTime(const QString &text)
{
    const QTime t = QTime::fromString(text.trimmed(), QStringLiteral("h:m:s"));
    return t.isValid() ? t.toString(QStringLiteral("hh:mm:ss")) : kNoTime;
}

void packSlots(const QStringList &eight, QStringList *starts, QStringList *ends)
{
    for (int i = 0; i + 1 < eight.size() && i < 8; i += 2) {
        const QString s = slotTime(eight[i]), e = slotTime(eight[i + 1]);
        if (s == kNoTime && e == kNoTime)
            continue;
        *starts << s;
        *ends << e;
    }
}

} // namespace region_cross

using namespace region_cross;

namespace {

int num(const std::string &text)
{
    return QString::fromStdString(text).toInt();   // 0 for empty or not a number
}

QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

QStringList eight(const THumanAlarmPeriods &p)
{
    return {p.AlarmStartTime,  p.AlarmEndTime,  p.AlarmStartTime1, p.AlarmEndTime1,
            p.AlarmStartTime2, p.AlarmEndTime2, p.AlarmStartTime3, p.AlarmEndTime3};
}

QStringList eight(const THumanAlarmPeriods0 &p)
{
    return {p.AlarmStartTime0, p.AlarmEndTime0, p.AlarmStartTime1, p.AlarmEndTime1,
            p.AlarmStartTime2, p.AlarmEndTime2, p.AlarmStartTime3, p.AlarmEndTime3};
}

QSize viewSize(const AL_ItemWidgetFactory *f)
{
    const QWidget *v = f ? f->previewView() : nullptr;
    return v ? v->size() : QSize();
}

} // namespace

// ---- the two-tab frame

AL_RegionCrossPage::AL_RegionCrossPage(DKV_DEV_INFO *device, QWidget *parent)
    : AL_SmartPage(device, parent, AL_ItemWidgetFactory::KindRegion, false)
{
    m_timer = startTimer(kRepaintMs, Qt::CoarseTimer);
}

AL_RegionCrossPage::~AL_RegionCrossPage()
{
    stopPreview();
}

QWidget *AL_RegionCrossPage::makeContent()
{
    if (m_tabWidget)
        return m_tabWidget;
    m_tabWidget = new QTabWidget(this);
    m_regionFactory = makeFactory(regionKind());
    m_crossFactory = makeFactory(crossKind());
    // a factory without a tab is kept hidden: the basic save reads it all the same
    if (regionTabShown()) {
        m_regionTabIndex = m_tabWidget->insertTab(0, m_regionFactory, tr("Region"));
    } else {
        m_regionFactory->setParent(this);
        m_regionFactory->hide();
    }
    if (crossTabShown()) {
        m_crossTabIndex = m_tabWidget->insertTab(1, m_crossFactory, tr("CrossBoundary"));
    } else {
        m_crossFactory->setParent(this);
        m_crossFactory->hide();
    }
    m_tabWidget->setCurrentIndex(0);
    connect(m_tabWidget, &QTabWidget::currentChanged, this, &AL_RegionCrossPage::onTabwidget_currentChange);
    return m_tabWidget;
}

AL_ItemWidgetFactory *AL_RegionCrossPage::currentFactory() const
{
    if (!m_tabWidget)
        return nullptr;
    const int i = m_tabWidget->currentIndex();
    if (i == m_regionTabIndex && m_regionFactory)
        return m_regionFactory;
    if (i == m_crossTabIndex && m_crossFactory)
        return m_crossFactory;
    return nullptr;
}

void AL_RegionCrossPage::startPreview()
{
    onTabwidget_currentChange(0);
}

void AL_RegionCrossPage::onTabwidget_currentChange(int)
{
    AL_ItemWidgetFactory *f = currentFactory();
    if (!f || !f->previewView() || !device || !capability() || f->isPreviewing())
        return;
    // the tab left behind keeps playing; only stopPreview stops it
    f->startPreview(device, const_cast<TDevCapabilityInfo *>(capability()), kPreviewStream);
}

void AL_RegionCrossPage::stopPreview()
{
    if (!device)
        return;
    for (AL_ItemWidgetFactory *f : {m_regionFactory, m_crossFactory})
        if (f && f->previewView() && f->isPreviewing())
            f->stopPreview(device, kPreviewStream);
}

bool AL_RegionCrossPage::isPreviewing() const
{
    return (m_regionFactory && m_regionFactory->isPreviewing()) || (m_crossFactory && m_crossFactory->isPreviewing());
}

void AL_RegionCrossPage::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer) {
        AL_SmartPage::timerEvent(event);
        return;
    }
    // the Direct3D preview presents every frame itself
    if (renderMode == 1 || !capability())
        return;
    for (AL_ItemWidgetFactory *f : {m_regionFactory, m_crossFactory})
        if (f && f->m_glPreview && f->m_glPreview->isPreviewing())
            f->m_glPreview->update();
}

void AL_RegionCrossPage::resetDefaultShape(int kind)
{
    if (kind == AL_ItemWidgetFactory::KindRegion || kind == AL_ItemWidgetFactory::KindRegionV1
        || kind == AL_ItemWidgetFactory::KindVehicleRegion)
        resetDefaultRegion();
    else if (kind == AL_ItemWidgetFactory::KindCross || kind == AL_ItemWidgetFactory::KindCrossV1
             || kind == AL_ItemWidgetFactory::KindVehicleCross)
        resetDefaultCrossLine();
}

void AL_RegionCrossPage::parseRegionPoints(const QString &text, int count)
{
    for (QPoint &p : m_regionPoints)
        p = QPoint();
    // "[x" "y]" per point: the readers drop one bracket each, so "(x,y)" reads too
    const QStringList items = text.split(QLatin1Char(','));
    int at = 0;
    for (int j = 0; j < count && j < kRegionPoints; ++j) {
        if (at < items.size())
            m_regionPoints[j].setX(items[at++].mid(1).toInt());
        if (at < items.size()) {
            const QString &y = items[at++];
            m_regionPoints[j].setY(y.left(y.size() - 1).toInt());
        }
    }
}

void AL_RegionCrossPage::parseCrossLine(const QString &text)
{
    m_crossLine[0] = m_crossLine[1] = QPoint();
    const QStringList items = text.split(QLatin1Char(','));
    if (items.size() < 4)
        return;
    m_crossLine[0] = QPoint(items[0].mid(1).toInt(), items[1].left(items[1].size() - 1).toInt());
    m_crossLine[1] = QPoint(items[2].mid(1).toInt(), items[3].left(items[3].size() - 1).toInt());
}

void AL_RegionCrossPage::resetDefaultRegion()
{
    for (QPoint &p : m_regionPoints)
        p = QPoint();
    m_regionPoints[0] = QPoint(1, 1);
    m_regionPoints[1] = QPoint(kGridWidth - 1, 1);
    m_regionPoints[2] = QPoint(kGridWidth - 1, kGridHeight - 1);
    m_regionPoints[3] = QPoint(1, kGridHeight - 1);
}

void AL_RegionCrossPage::resetDefaultCrossLine()
{
    m_crossLine[0] = QPoint(kGridWidth / 2 - 1, 0);
    m_crossLine[1] = QPoint(kGridWidth / 2 - 1, kGridHeight - 1);
}

// ---- the humanoid page

AL_HumanDetRegionCross_Widget::AL_HumanDetRegionCross_Widget(DKV_DEV_INFO *device, QWidget *parent)
    : AL_RegionCrossPage(device, parent)
{
}

bool AL_HumanDetRegionCross_Widget::capabilityAllows(const TDevCapabilityInfo &c) const
{
    return c.RegionDetection || c.CrossBoundaryDetection || c.RegionDet_V1 || c.CrossDet_V1;
}

int AL_HumanDetRegionCross_Widget::readCode() const
{
    return CMD_GET_REGION_DETECTION;
}

int AL_HumanDetRegionCross_Widget::sendRead()
{
    const int r = AL_SmartPage::sendRead();
    const TDevCapabilityInfo *c = capability();
    if (c && (c->iot_ptz_track || c->SUPPORT_IOALARM || (c->OfflinePushMsg && devMType() == 101)))
        RemoteCfgSender::instance()->sendDataCommand(device, CMD_GET_HUMAN_ALARM_CONFIG, 0, nullptr, channel);
    return r;
}

QString AL_HumanDetRegionCross_Widget::groupTitle() const
{
    return tr("Humanoid detection");
}

QString AL_HumanDetRegionCross_Widget::saveText() const
{
    return tr("Save");
}

QString AL_HumanDetRegionCross_Widget::defaultText() const
{
    return tr("Default");
}

int AL_HumanDetRegionCross_Widget::regionKind() const
{
    return capability() && capability()->RegionDet_V1 ? AL_ItemWidgetFactory::KindRegionV1
                                                       : AL_ItemWidgetFactory::KindRegion;
}

int AL_HumanDetRegionCross_Widget::crossKind() const
{
    return capability() && capability()->CrossDet_V1 ? AL_ItemWidgetFactory::KindCrossV1
                                                      : AL_ItemWidgetFactory::KindCross;
}

bool AL_HumanDetRegionCross_Widget::regionTabShown() const
{
    return capability() && (capability()->RegionDetection || capability()->RegionDet_V1);
}

bool AL_HumanDetRegionCross_Widget::crossTabShown() const
{
    return capability() && (capability()->CrossBoundaryDetection || capability()->CrossDet_V1);
}

void AL_HumanDetRegionCross_Widget::onRefreshUI(int tab)
{
    // without a capability copy the forms are unknown: build on the first refresh after it
    if (!capability())
        return;
    buildFrame();
    if (tab == 0)
        fillRegionTab();
    else if (tab == 1)
        fillCrossTab();
}

void AL_HumanDetRegionCross_Widget::fillRegionTab()
{
    const TRegionDetectionSection &s = RemoteCfgStore::instance()->RegionDetection;
    if (num(s.LineCoordinatesNum) > 0)
        parseRegionPoints(qs(s.LineCoordinates), num(s.LineCoordinatesNum));
    fillTab(regionFactory(), s, true);
}

void AL_HumanDetRegionCross_Widget::fillCrossTab()
{
    const TRegionDetectionSection &s = RemoteCfgStore::instance()->CrossBoundaryDetection;
    if (num(s.LineCoordinatesNum) == 2)
        parseCrossLine(qs(s.LineCoordinates));
    fillTab(crossFactory(), s, false);
}

void AL_HumanDetRegionCross_Widget::fillTab(AL_ItemWidgetFactory *f, const TRegionDetectionSection &s, bool region)
{
    if (!f || !f->m_enableCombo || !f->m_directionCombo || !f->m_lightAlarmCombo || !f->m_audioAlarmCombo
        || !f->m_showIdentifyBoxCheck || !f->m_showWarningLineCheck)
        return;
    int points = num(s.MaxCoordinateCapability);
    if (points < 3 || points > 8)
        points = 3;
    // the form is the factory's own, so a factory without a tab gets the device's values too
    f->m_enableCombo->setCurrentIndex(num(s.Enable));
    f->m_directionCombo->setCurrentIndex(num(s.DetectionAttr));
    if (f->isV1Form()) {
        const QStringList sens = qs(s.DefDetectionSensRange).split(QLatin1Char(','));
        const QStringList light = qs(s.DefLightdurationRange).split(QLatin1Char(','));
        const QStringList audio = qs(s.DefAudioAlarmTimesRange).split(QLatin1Char(','));
        if (sens.size() > 1 && light.size() > 1 && audio.size() > 1) {
            f->m_lightAlarmDurationSlider->setRange(light[0].toInt(), light[1].toInt());
            f->m_audioAlarmTimesSlider->setRange(audio[0].toInt(), audio[1].toInt());
        }
        f->setSensitivityLevel(num(s.DetectionSens));
        f->m_lightAlarmCombo->setCurrentIndex(num(s.LightAlarmEnable));
        f->m_lightAlarmDurationSlider->setValue(num(s.Lightduration));
        f->m_lightArmingModeCombo->setCurrentIndex(num(s.LightScheduleMode));
        f->m_audioAlarmCombo->setCurrentIndex(num(s.AudioAlarmEnable));
        f->m_audioAlarmTimesSlider->setValue(num(s.AudioAlarmTimes));
        f->m_audioArmingModeCombo->setCurrentIndex(num(s.AudioScheduleMode));
    } else if (f->isBasicForm()) {
        f->setSensitivityLevel(num(s.DetectionSens));
        f->m_alarmStartEdit->setTime(
            QTime::fromString(normalizeTimeText(qs(s.LightAudioAlarmStartTime)), QStringLiteral("hh:mm:ss")));
        f->m_alarmEndEdit->setTime(
            QTime::fromString(normalizeTimeText(qs(s.LightAudioAlarmEndTime)), QStringLiteral("hh:mm:ss")));
        f->m_lightAlarmCombo->setCurrentIndex(num(s.LightAlarmEnable));
        f->m_audioAlarmCombo->setCurrentIndex(num(s.AudioAlarmEnable));
        f->m_alarmDurationSlider->setValue(num(s.AlarmTime));
    } else {
        return;
    }
    f->m_showIdentifyBoxCheck->setChecked(num(s.ShowAlarmCount) != 0);
    f->m_showWarningLineCheck->setChecked(num(s.ShowAlarmLine) != 0);
    if (OverlayEditor *o = f->overlay()) {
        if (region) {
            o->setRegionPointCount(points);
            o->clearRegion();
        } else {
            o->clearCrossLine();
        }
    }
    if (!f->isV1Form())
        return;
    if (num(s.LightAlarmPeriodNum) > 0)
        setPeriodColumn(f, qs(s.LightAlarmPeriod), num(s.LightAlarmPeriodNum), 1);
    if (num(s.AudioAlarmPeriodNum) > 0)
        setPeriodColumn(f, qs(s.AudioAlarmPeriod), num(s.AudioAlarmPeriodNum), 2);
    fillHumanAlarmRows(f);
}

void AL_HumanDetRegionCross_Widget::fillHumanAlarmRows(AL_ItemWidgetFactory *f)
{
    const TDevCapabilityInfo *c = capability();
    const THumanAlarmConfigSection &h = RemoteCfgStore::instance()->HumanAlarmConfig;
    const auto column = [f](const QStringList &times, int col) {
        if (col < 0)
            return;
        QStringList starts, ends;
        packSlots(times, &starts, &ends);
        setPeriodColumnFromLists(f, starts, ends, starts.size(), col);
    };

    const bool push = c && c->OfflinePushMsg && devMType() == 101;
    for (QWidget *w : std::initializer_list<QWidget *>{f->m_alarmPushCheck, f->m_alarmPushArmingModeLabel,
                                                       f->m_alarmPushArmingModeCombo})
        w->setVisible(push);
    if (push) {
        f->m_alarmPushArmingModeCombo->setCurrentIndex(h.AlarmPushTime.ScheduleMode);
        // an unchanged index emits nothing: the column follows the mode all the same
        f->onAlarmPushArmingModeChanged(f->m_alarmPushArmingModeCombo->currentIndex());
        f->m_alarmPushCheck->setChecked(h.HumanAlarm.OfflinePush != 0);
        column(eight(h.AlarmPushTime), f->m_alarmPushColumn);
    }

    const bool io = c && c->SUPPORT_IOALARM;
    for (QWidget *w : std::initializer_list<QWidget *>{f->m_redBlueLightCheck, f->m_redBlueArmingModeLabel,
                                                       f->m_redBlueArmingModeCombo})
        w->setVisible(io);
    if (io) {
        f->m_redBlueArmingModeCombo->setCurrentIndex(h.IoAlarm.ScheduleMode);
        f->onRedBlueLightAlarmArmingModeChanged(f->m_redBlueArmingModeCombo->currentIndex());
        f->m_redBlueLightCheck->setChecked(h.IoAlarm.Enable != 0);
        column(eight(h.IoAlarm), f->m_ioAlarmColumn);
    }

    if (c && c->iot_ptz_track) {
        f->m_humanoidTrackCheck->setVisible(true);
        f->m_humanoidTrackCheck->setChecked(h.TrackAlarm.Enable != 0);
        const QStringList times = eight(h.TrackAlarm);
        bool all = true;
        for (const QString &t : times)
            all = all && !t.isEmpty();
        f->m_trackArmingModeLabel->setVisible(all);
        f->m_trackArmingModeCombo->setVisible(all);
        if (f->m_timeSlotTable && f->m_trackAlarmColumn >= 0)
            f->m_timeSlotTable->setColumnHidden(f->m_trackAlarmColumn, !all);
        if (all) {
            f->m_trackArmingModeCombo->setCurrentIndex(h.TrackAlarm.ScheduleMode);
            f->onTrackAlarmArmingModeChanged(f->m_trackArmingModeCombo->currentIndex());
            column(times, f->m_trackAlarmColumn);
        }
    } else {
        for (QWidget *w : std::initializer_list<QWidget *>{f->m_humanoidTrackCheck, f->m_trackArmingModeLabel,
                                                           f->m_trackArmingModeCombo})
            w->setVisible(false);
    }

    f->m_humanoidCenterCheck->setVisible(h.TrackAlarm.CenterModePresent);
    f->m_humanoidCenterCheck->setChecked(h.TrackAlarm.CenterMode != 0);
}

void AL_HumanDetRegionCross_Widget::onDefaultBtnClicked()
{
    AL_ItemWidgetFactory *f = currentFactory();
    if (!f)
        return;
    const bool region = f == regionFactory();
    const RemoteCfgStore *store = RemoteCfgStore::instance();
    defaultTab(f, region ? store->RegionDetection : store->CrossBoundaryDetection, region);
}

void AL_HumanDetRegionCross_Widget::defaultTab(AL_ItemWidgetFactory *f, const TRegionDetectionSection &s, bool region)
{
    if (!f->m_enableCombo || !f->m_directionCombo || !f->m_lightAlarmCombo || !f->m_audioAlarmCombo
        || !f->m_showIdentifyBoxCheck || !f->m_showWarningLineCheck)
        return;
    const auto orElse = [](int v, int fallback) { return v != 0 ? v : fallback; };
    f->m_directionCombo->setCurrentIndex(0);
    if (f->isV1Form()) {
        f->m_enableCombo->setCurrentIndex(num(s.DefEnable));
        f->setSensitivityLevel(orElse(num(s.DefDetectionSens), 80));
        f->m_lightAlarmDurationSlider->setValue(orElse(num(s.DefLightduration), 30));
        f->m_audioAlarmTimesSlider->setValue(orElse(num(s.DefAudioAlarmTimes), 5));
        f->m_lightAlarmCombo->setCurrentIndex(num(s.DefLightAlarmEnable));
        f->m_lightArmingModeCombo->setCurrentIndex(num(s.DefLightScheduleMode));
        f->m_audioAlarmCombo->setCurrentIndex(num(s.DefAudioAlarmEnable));
        f->m_audioArmingModeCombo->setCurrentIndex(num(s.DefAudioScheduleMode));
    } else {
        f->m_enableCombo->setCurrentIndex(0);
        f->setSensitivityLevel(80);
        f->m_lightAlarmCombo->setCurrentIndex(0);
        f->m_audioAlarmCombo->setCurrentIndex(0);
        if (f->m_alarmStartEdit && f->m_alarmEndEdit && f->m_alarmDurationSlider) {
            f->m_alarmStartEdit->setTime(QTime(0, 0, 0));
            f->m_alarmEndEdit->setTime(QTime(23, 59, 59));
            f->m_alarmDurationSlider->setValue(30);
        }
    }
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

AL_HumanDetRegionCross_Widget::SaveKind AL_HumanDetRegionCross_Widget::saveKind() const
{
    const TDevCapabilityInfo *c = capability();
    const int current = tabWidget() ? tabWidget()->currentIndex() : -1;
    if (c && current == regionTabIndex() && c->RegionDet_V1)
        return SaveKind::V1Region;
    if (c && current == crossTabIndex() && c->CrossDet_V1)
        return SaveKind::V1Cross;
    return SaveKind::Basic;
}

V1Values AL_HumanDetRegionCross_Widget::v1Values(AL_ItemWidgetFactory *f, bool region)
{
    V1Values v;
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
        const QPoint none[kRegionPoints];
        v.geometry = regionGeometry(o ? o->m_regionPoints : none, v.maxCoordinateCapability, viewSize(f),
                                    m_regionPoints);
        parseRegionPoints(v.geometry.text, v.geometry.count);
    } else {
        v.maxCoordinateCapability = 2;
        v.geometry = crossGeometry(o ? o->m_crossLineStart : QPoint(), o ? o->m_crossLineEnd : QPoint(),
                                   viewSize(f), m_crossLine);
        parseCrossLine(v.geometry.text);
    }
    return v;
}

BasicValues AL_HumanDetRegionCross_Widget::basicValues(AL_ItemWidgetFactory *f, bool region)
{
    BasicValues v;
    if (f->isV1Form()) {
        // a V1 tab has none of the basic rows: its element goes back as the last 1402 answer gave it
        const TRegionDetectionSection &s =
            region ? RemoteCfgStore::instance()->RegionDetection : RemoteCfgStore::instance()->CrossBoundaryDetection;
        v.enable = num(s.Enable);
        v.detectionAttr = num(s.DetectionAttr);
        v.detectionSens = num(s.DetectionSens);
        v.startTime = qs(s.LightAudioAlarmStartTime);
        v.endTime = qs(s.LightAudioAlarmEndTime);
        v.lightAlarmEnable = num(s.LightAlarmEnable);
        v.audioAlarmEnable = num(s.AudioAlarmEnable);
        v.alarmTime = num(s.AlarmTime);
        v.showAlarmCount = num(s.ShowAlarmCount) != 0;
        v.showAlarmLine = num(s.ShowAlarmLine) != 0;
        v.maxCoordinateCapability = region ? num(s.MaxCoordinateCapability) : 2;
        v.geometry.text = qs(s.LineCoordinates);
        v.geometry.count = num(s.LineCoordinatesNum);
        return v;
    }
    v.enable = f->m_enableCombo->currentIndex();
    v.detectionAttr = f->m_directionCombo->currentIndex();
    v.detectionSens = f->sensitivityValue();
    v.startTime = f->m_alarmStartEdit->time().toString(QStringLiteral("hh:mm:ss"));
    v.endTime = f->m_alarmEndEdit->time().toString(QStringLiteral("hh:mm:ss"));
    v.lightAlarmEnable = f->m_lightAlarmCombo->currentIndex();
    v.audioAlarmEnable = f->m_audioAlarmCombo->currentIndex();
    v.alarmTime = f->m_alarmDurationSlider->value();
    v.showAlarmCount = f->m_showIdentifyBoxCheck->isChecked();
    v.showAlarmLine = f->m_showWarningLineCheck->isChecked();
    const OverlayEditor *o = f->overlay();
    if (region) {
        v.maxCoordinateCapability = o ? o->m_regionMaxPoints : 0;
        const QPoint none[kRegionPoints];
        v.geometry = regionGeometry(o ? o->m_regionPoints : none, v.maxCoordinateCapability, viewSize(f),
                                    m_regionPoints);
        parseRegionPoints(v.geometry.text, v.geometry.count);
    } else {
        v.maxCoordinateCapability = 2;
        // the line was drawn on the cross tab's preview: its own size converts it
        v.geometry = crossGeometry(o ? o->m_crossLineStart : QPoint(), o ? o->m_crossLineEnd : QPoint(),
                                   viewSize(f), m_crossLine);
        parseCrossLine(v.geometry.text);
    }
    return v;
}

QByteArray AL_HumanDetRegionCross_Widget::regionBodyV1()
{
    return v1Body(true, v1Values(regionFactory(), true));
}

QByteArray AL_HumanDetRegionCross_Widget::crossBodyV1()
{
    return v1Body(false, v1Values(crossFactory(), false));
}

QByteArray AL_HumanDetRegionCross_Widget::basicBody()
{
    const BasicValues r = basicValues(regionFactory(), true);
    const BasicValues c = basicValues(crossFactory(), false);
    return region_cross::basicBody(r, c);
}

QStringList AL_HumanDetRegionCross_Widget::columnTimes(const AL_ItemWidgetFactory *f, int column,
                                                       const QStringList &answer) const
{
    QStringList out;
    if (column < 0 || !f->m_timeSlotTable || column >= f->m_timeSlotTable->columnCount()) {
        // no such column: the device's own periods go back instead of eight empty ones
        for (const QString &t : answer)
            out << slotTime(t);
        return out;
    }
    const QStringList items = f->periodPairs(column, AL_ItemWidgetFactory::kSlotRows).split(QLatin1Char(','));
    for (int i = 0; i < 8; ++i)
        out << (i < items.size() ? slotTime(items[i]) : QStringLiteral("00:00:00"));
    return out;
}

QByteArray AL_HumanDetRegionCross_Widget::humanAlarmBody(const AL_ItemWidgetFactory *f) const
{
    const TDevCapabilityInfo *c = capability();
    const THumanAlarmConfigSection &h = RemoteCfgStore::instance()->HumanAlarmConfig;
    HumanAlarmValues v;
    if (!c || !f)
        return region_cross::humanAlarmBody(v);
    // An action the factory was built without (no column: the model type or a flag came
    // later) goes back as the last 1522 answer gave it, never as empty periods.
    const bool push = c->OfflinePushMsg && devMType() == 101;
    const bool pushBuilt = f->m_alarmPushColumn >= 0;
    v.humanAlarm = push;
    v.offlinePush = pushBuilt ? (f->m_alarmPushCheck && f->m_alarmPushCheck->isChecked() ? 1 : 0)
                              : h.HumanAlarm.OfflinePush;
    if (c->iot_ptz_track || c->SupportHCM) {
        const bool rowShown = f->m_trackArmingModeLabel && f->m_trackArmingModeCombo
                              && !f->m_trackArmingModeLabel->isHidden() && !f->m_trackArmingModeCombo->isHidden();
        const bool trackBuilt = f->m_trackAlarmColumn >= 0;
        v.track = rowShown || c->SupportHCM ? HumanAlarmValues::Track::Full : HumanAlarmValues::Track::Short;
        // without iot_ptz_track the check is hidden and never filled
        v.trackEnable = c->iot_ptz_track ? (f->m_humanoidTrackCheck && f->m_humanoidTrackCheck->isChecked() ? 1 : 0)
                                         : h.TrackAlarm.Enable;
        v.centerMode = f->m_humanoidCenterCheck && f->m_humanoidCenterCheck->isChecked() ? 1 : 0;
        v.trackScheduleMode = trackBuilt && f->m_trackArmingModeCombo ? f->m_trackArmingModeCombo->currentIndex()
                                                                      : h.TrackAlarm.ScheduleMode;
        v.trackTimes = columnTimes(f, f->m_trackAlarmColumn, eight(h.TrackAlarm));
    }
    v.pushTime = push;
    v.pushScheduleMode = pushBuilt && f->m_alarmPushArmingModeCombo ? f->m_alarmPushArmingModeCombo->currentIndex()
                                                                    : h.AlarmPushTime.ScheduleMode;
    v.pushTimes = columnTimes(f, f->m_alarmPushColumn, eight(h.AlarmPushTime));
    v.io = c->SUPPORT_IOALARM;
    const bool ioBuilt = f->m_ioAlarmColumn >= 0;
    v.ioEnable = ioBuilt ? (f->m_redBlueLightCheck && f->m_redBlueLightCheck->isChecked() ? 1 : 0) : h.IoAlarm.Enable;
    v.ioScheduleMode = ioBuilt && f->m_redBlueArmingModeCombo ? f->m_redBlueArmingModeCombo->currentIndex()
                                                              : h.IoAlarm.ScheduleMode;
    v.ioTimes = columnTimes(f, f->m_ioAlarmColumn, eight(h.IoAlarm));
    return region_cross::humanAlarmBody(v);
}

void AL_HumanDetRegionCross_Widget::onSaveBtnClicked()
{
    if (!controlsBuilt() || !regionFactory() || !crossFactory() || m_pending != Pending::None)
        return;
    QByteArray body;
    switch (saveKind()) {
    case SaveKind::V1Region:
        body = regionBodyV1();
        m_pendingHumanAlarm = humanAlarmBody(regionFactory());
        m_pending = Pending::V1Region;
        break;
    case SaveKind::V1Cross:
        body = crossBodyV1();
        m_pendingHumanAlarm = humanAlarmBody(crossFactory());
        m_pending = Pending::V1Cross;
        break;
    case SaveKind::Basic:
        body = basicBody();
        m_pending = Pending::Basic;
        break;
    }
    // one box for the whole Save: the 1403 answer decides whether 1523 follows
    sendWrite(CMD_SET_REGION_DETECTION, body, WriteReport::Quiet);
}

void AL_HumanDetRegionCross_Widget::writeFinished(int code, bool ok)
{
    if (code != CMD_SET_REGION_DETECTION || m_pending == Pending::None)
        return;
    const Pending done = m_pending;
    m_pending = Pending::None;
    if (!ok) {
        // refused, unanswered or not sent: the drawing stays for another try, no 1523
        showFailure();
        return;
    }
    OverlayEditor *region = regionFactory()->overlay();
    OverlayEditor *cross = crossFactory()->overlay();
    switch (done) {
    case Pending::V1Region:
        if (region)
            region->clearRegion();
        sendDataWrite(CMD_SET_HUMAN_ALARM_CONFIG, m_pendingHumanAlarm);   // its answer decides the box
        break;
    case Pending::V1Cross:
        if (cross)
            cross->clearCrossLine();
        sendDataWrite(CMD_SET_HUMAN_ALARM_CONFIG, m_pendingHumanAlarm);
        break;
    case Pending::Basic:
        if (region)
            region->clearRegion();
        if (cross)
            cross->clearCrossLine();
        showMessage(tr("Successe"), tr("Configuration successe"));
        break;
    case Pending::None:
        break;
    }
}
