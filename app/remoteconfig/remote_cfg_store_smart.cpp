// The smart-analysis answers into their sections: humanoid region and cross boundary
// (1402), the region sets of the vehicle, poultry and livestock kinds (1412, 1431, 1433),
// face recognition (1407), licence plates (1404), humanoid form detection (1417), objects
// thrown from height (1429) and the humanoid alarm (1522). Each value comes from the
// attribute of its own name.

#include "remote_cfg_store.h"
#include "remote_cfg_xml.h"

#include <iterator>
#include <string>
#include <type_traits>

namespace {

template <class S, class V>
struct Attr {
    const char *name;
    V S::*member;
};
// the attribute is named by the member itself, so the two cannot drift apart
#define ATTR(S, m) Attr<S, decltype(S::m)>{#m, &S::m}

template <class S, class V, size_t N>
void readAll(const QDomElement &e, S *section, const Attr<S, V> (&attrs)[N])
{
    for (const Attr<S, V> &a : attrs) {
        if constexpr (std::is_same_v<V, std::string>)
            section->*a.member = RemoteCfgXml::text(e, a.name);
        else if constexpr (std::is_same_v<V, QString>)
            section->*a.member = RemoteCfgXml::qtext(e, a.name);
        else
            section->*a.member = RemoteCfgXml::toInt(e, a.name);
    }
}

bool is(const QDomElement &e, const char *tag)
{
    return e.tagName() == QLatin1String(tag);
}

using R = TRegionDetectionSection;
const Attr<R, std::string> kRegionDetection[] = {
    ATTR(R, Enable), ATTR(R, DetectionAttr), ATTR(R, DetectionSens), ATTR(R, LightAudioAlarmStartTime),
    ATTR(R, LightAudioAlarmEndTime), ATTR(R, LightAlarmEnable), ATTR(R, AudioAlarmEnable), ATTR(R, AlarmTime),
    ATTR(R, ShowAlarmCount), ATTR(R, ShowAlarmLine), ATTR(R, VideoResolution), ATTR(R, MaxCoordinateCapability),
    ATTR(R, LineCoordinatesNum), ATTR(R, LineCoordinates), ATTR(R, DefDetectionSensRange),
    ATTR(R, DefLightdurationRange), ATTR(R, DefAudioAlarmTimesRange), ATTR(R, DefDetectionSens),
    ATTR(R, DefLightduration), ATTR(R, DefAudioAlarmTimes), ATTR(R, Lightduration), ATTR(R, LightScheduleMode),
    ATTR(R, AudioAlarmTimes), ATTR(R, AudioScheduleMode), ATTR(R, LightAlarmPeriodNum), ATTR(R, LightAlarmPeriod),
    ATTR(R, AudioAlarmPeriodNum), ATTR(R, AudioAlarmPeriod), ATTR(R, DefEnable), ATTR(R, DefLightAlarmEnable),
    ATTR(R, DefLightScheduleMode), ATTR(R, DefAudioAlarmEnable), ATTR(R, DefAudioScheduleMode)};
static_assert(std::size(kRegionDetection) == 33);

using T = TTargetRegionSection;
const Attr<T, std::string> kTargetRegion[] = {
    ATTR(T, Enable), ATTR(T, DetectionAttr), ATTR(T, DetectionSens), ATTR(T, LightAlarmEnable),
    ATTR(T, Lightduration), ATTR(T, LightAlarmPeriod), ATTR(T, LightAlarmPeriodNum), ATTR(T, LightScheduleMode),
    ATTR(T, AudioAlarmEnable), ATTR(T, AudioAlarmTimes), ATTR(T, AudioAlarmPeriodNum), ATTR(T, AudioAlarmPeriod),
    ATTR(T, AudioScheduleMode), ATTR(T, ShowAlarmCount), ATTR(T, ShowAlarmLine), ATTR(T, VideoResolution),
    ATTR(T, MaxCoordinateCapability), ATTR(T, LineCoordinatesNum), ATTR(T, LineCoordinates), ATTR(T, DefEnable),
    ATTR(T, DefDetectionSens), ATTR(T, DefDetectionSensRange), ATTR(T, DefLightAlarmEnable),
    ATTR(T, DefLightduration), ATTR(T, DefLightdurationRange), ATTR(T, DefLightScheduleMode),
    ATTR(T, DefAudioAlarmEnable), ATTR(T, DefAudioAlarmTimes), ATTR(T, DefAudioAlarmTimesRange),
    ATTR(T, DefAudioScheduleMode)};
static_assert(std::size(kTargetRegion) == 30);

using P = TAlarmPushTimeSection;
const Attr<P, QString> kPushTime[] = {
    ATTR(P, OfflinePush), ATTR(P, ScheduleMode), ATTR(P, AlarmStartTime), ATTR(P, AlarmEndTime),
    ATTR(P, AlarmStartTime1), ATTR(P, AlarmEndTime1), ATTR(P, AlarmStartTime2), ATTR(P, AlarmEndTime2),
    ATTR(P, AlarmStartTime3), ATTR(P, AlarmEndTime3)};
static_assert(std::size(kPushTime) == 10);

using F = TFaceRecognitionSection;
const Attr<F, QString> kFace[] = {
    ATTR(F, Enable), ATTR(F, DetectionSens), ATTR(F, DefDetectionSens), ATTR(F, LightAlarmEnable),
    ATTR(F, AudioAlarmEnable), ATTR(F, AlarmTime), ATTR(F, ShowFaceBox), ATTR(F, ShowAlarmLine),
    ATTR(F, VideoResolution), ATTR(F, LineCoordinatesNum), ATTR(F, LineCoordinates), ATTR(F, AnalysisPeriodNum),
    ATTR(F, AnalysisPeriod), ATTR(F, LightAlarmPeriodNum), ATTR(F, LightAlarmPeriod), ATTR(F, AudioAlarmPeriodNum),
    ATTR(F, AudioAlarmPeriod)};
static_assert(std::size(kFace) == 17);

using V = TVehicleAnalysisSection;
const Attr<V, QString> kVehicle[] = {
    ATTR(V, Enable), ATTR(V, VirtualLoopEnable), ATTR(V, LightAlarmEnable), ATTR(V, AudioAlarmEnable),
    ATTR(V, AlarmTime), ATTR(V, ShowAlarmLine), ATTR(V, VideoResolution), ATTR(V, LineCoordinatesNum),
    ATTR(V, LineCoordinates), ATTR(V, AnalysisPeriodNum), ATTR(V, AnalysisPeriod), ATTR(V, LightAlarmPeriodNum),
    ATTR(V, LightAlarmPeriod), ATTR(V, AudioAlarmPeriodNum), ATTR(V, AudioAlarmPeriod),
    ATTR(V, StrongLightSupprSens), ATTR(V, StrongLightSupprSensRange), ATTR(V, DefStrongLightSupprSens)};
static_assert(std::size(kVehicle) == 18);

using H = THumanFormDetectionSection;
const Attr<H, std::string> kHumanForm[] = {
    ATTR(H, Enable), ATTR(H, DefEnable), ATTR(H, ShowAlarmCount), ATTR(H, DetectionSens), ATTR(H, DefDetectionSens),
    ATTR(H, DefDetectionSensRange), ATTR(H, LightAlarmEnable), ATTR(H, DefLightAlarmEnable), ATTR(H, Lightduration),
    ATTR(H, DefLightduration), ATTR(H, DefLightdurationRange), ATTR(H, LightScheduleMode),
    ATTR(H, DefLightScheduleMode), ATTR(H, LightAlarmPeriodNum), ATTR(H, LightAlarmPeriod),
    ATTR(H, AudioAlarmEnable), ATTR(H, DefAudioAlarmEnable), ATTR(H, AudioAlarmTimes), ATTR(H, DefAudioAlarmTimes),
    ATTR(H, DefAudioAlarmTimesRange), ATTR(H, AudioScheduleMode), ATTR(H, DefAudioScheduleMode),
    ATTR(H, AudioAlarmPeriodNum), ATTR(H, AudioAlarmPeriod), ATTR(H, AudioAlarmFileSize)};
static_assert(std::size(kHumanForm) == 25);

using A = THighParabolicSection;
const Attr<A, int> kParabolicInts[] = {ATTR(A, Enable), ATTR(A, DetectionSens), ATTR(A, ShowTrackLine),
                                       ATTR(A, ShowAlarmLine), ATTR(A, MaxCoordinateCapability),
                                       ATTR(A, LineCoordinatesNum)};
const Attr<A, QString> kParabolicTexts[] = {ATTR(A, VideoResolution), ATTR(A, LineCoordinates)};

using P0 = THumanAlarmPeriods0;
const Attr<P0, QString> kPeriods0[] = {
    ATTR(P0, AlarmStartTime0), ATTR(P0, AlarmEndTime0), ATTR(P0, AlarmStartTime1), ATTR(P0, AlarmEndTime1),
    ATTR(P0, AlarmStartTime2), ATTR(P0, AlarmEndTime2), ATTR(P0, AlarmStartTime3), ATTR(P0, AlarmEndTime3)};
using PN = THumanAlarmPeriods;
const Attr<PN, QString> kPeriods[] = {
    ATTR(PN, AlarmStartTime), ATTR(PN, AlarmEndTime), ATTR(PN, AlarmStartTime1), ATTR(PN, AlarmEndTime1),
    ATTR(PN, AlarmStartTime2), ATTR(PN, AlarmEndTime2), ATTR(PN, AlarmStartTime3), ATTR(PN, AlarmEndTime3)};

#undef ATTR

// The sections of one target kind, picked by the answer's code.
struct TargetKind {
    const char *region;
    const char *cross;
    const char *push;
    TTargetRegionSection *regionSection;
    TTargetRegionSection *crossSection;
    TAlarmPushTimeSection *pushSection;
};

TargetKind targetKind(TRemoteCfgSections *s, int code)
{
    switch (code) {
    case 1431:
        return {"PoultryRegion", "PoultryCrossBoundary", "PoultryAlarmPushTime", &s->PoultryRegion,
                &s->PoultryCrossBoundary, &s->PoultryAlarmPushTime};
    case 1433:
        return {"LivestockRegion", "LivestockCrossBoundary", "LivestockAlarmPushTime", &s->LivestockRegion,
                &s->LivestockCrossBoundary, &s->LivestockAlarmPushTime};
    default:
        return {"VehicleRegion", "VehicleCrossBoundary", "VehicleShapeAlarmPushTime", &s->VehicleRegion,
                &s->VehicleCrossBoundary, &s->VehicleShapeAlarmPushTime};
    }
}

// loads the answer and tests its root: 0, or the parser's -1
int loadRoot(const char *answer, const char *root, QDomDocument *doc)
{
    return RemoteCfgXml::load(answer, doc) && RemoteCfgXml::hasRoot(*doc, root) ? 0 : -1;
}

} // namespace

int RemoteCfgStore::dealRegionDetectionXml(const char *answer, int)
{
    QDomDocument doc;
    if (loadRoot(answer, "SmartConfig", &doc) != 0)
        return -1;
    const QDomElement root = doc.documentElement();
    if (root.firstChild().isNull())
        return -2;
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (is(e, "RegionDetection"))
            readAll(e, &RegionDetection, kRegionDetection);
        else if (is(e, "CrossBoundaryDetection"))
            readAll(e, &CrossBoundaryDetection, kRegionDetection);
    }
    return 0;
}

int RemoteCfgStore::dealTargetRegionXml(const char *answer, int code)
{
    if (!answer)
        return -3;
    const TargetKind kind = targetKind(this, code);
    QDomDocument doc;
    if (loadRoot(answer, "SmartConfig", &doc) != 0)
        return -1;
    const QDomElement root = doc.documentElement();
    if (root.firstChild().isNull())
        return -2;
    // emptied once per answer, so the push values do not depend on their element coming
    // last and an answer without it leaves none of an earlier one
    *kind.pushSection = TAlarmPushTimeSection{};
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (is(e, kind.region))
            readAll(e, kind.regionSection, kTargetRegion);
        else if (is(e, kind.cross))
            readAll(e, kind.crossSection, kTargetRegion);
        else if (is(e, kind.push))
            readAll(e, kind.pushSection, kPushTime);
    }
    return 0;
}

int RemoteCfgStore::dealFaceRecognitionXml(const char *answer, int)
{
    QDomDocument doc;
    if (loadRoot(answer, "HumanFaceRecognition", &doc) != 0)
        return -1;
    const QDomElement root = doc.documentElement();
    if (root.hasAttribute(QStringLiteral("Enable")))
        readAll(root, &HumanFaceRecognition, kFace);
    return 0;
}

int RemoteCfgStore::dealVehicleAnalysisXml(const char *answer, int)
{
    QDomDocument doc;
    if (loadRoot(answer, "VehicleAnalysis", &doc) != 0)
        return -1;
    const QDomElement root = doc.documentElement();
    if (root.hasAttribute(QStringLiteral("Enable")))
        readAll(root, &VehicleAnalysis, kVehicle);
    return 0;
}

int RemoteCfgStore::dealHumanFormDetectionXml(const char *answer, int)
{
    QDomDocument doc;
    if (loadRoot(answer, "SmartConfig", &doc) != 0)
        return -1;
    const QDomElement root = doc.documentElement();
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (is(e, "HumanFormDetection")) {
            readAll(e, &HumanFormDetection, kHumanForm);
        } else if (is(e, "HumanDetectAlarmPushTime")) {
            HumanFormDetection.PushTimePresent = true;
            readAll(e, &HumanDetectAlarmPushTime, kPushTime);
        }
    }
    return 0;
}

int RemoteCfgStore::dealHighParabolicXml(const char *answer, int)
{
    QDomDocument doc;
    if (loadRoot(answer, "config", &doc) != 0)
        return -1;
    const QDomElement root = doc.documentElement();
    if (root.attribute(QStringLiteral("algorithmId")).isEmpty())
        return -1;
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (!is(e, "highAltitudeParabolic"))
            continue;
        readAll(e, &highAltitudeParabolic, kParabolicInts);
        readAll(e, &highAltitudeParabolic, kParabolicTexts);
    }
    return 0;
}

int RemoteCfgStore::dealHumanAlarmConfigXml(const char *answer, int)
{
    QDomDocument doc;
    if (loadRoot(answer, "HumanAlarmConfig", &doc) != 0)
        return -1;
    using RemoteCfgXml::toInt;
    THumanAlarmConfigSection &s = HumanAlarmConfig;
    const QDomElement root = doc.documentElement();
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (is(e, "HumanAlarm")) {
            s.HumanAlarm.Enable = toInt(e, "Enable");
            s.HumanAlarm.DetectionSens = toInt(e, "DetectionSens");
            s.HumanAlarm.OfflinePush = toInt(e, "OfflinePush");
            s.HumanAlarm.AlarmShow = toInt(e, "AlarmShow");
        } else if (is(e, "LightAlarm")) {
            s.LightAlarm.Enable = toInt(e, "Enable");
            s.LightAlarm.duration = toInt(e, "duration");
            s.LightAlarm.ScheduleMode = toInt(e, "ScheduleMode");
            readAll<P0>(e, &s.LightAlarm, kPeriods0);
        } else if (is(e, "AudioAlarm")) {
            s.AudioAlarm.Enable = toInt(e, "Enable");
            s.AudioAlarm.AlarmTimes = toInt(e, "AlarmTimes");
            s.AudioAlarm.ScheduleMode = toInt(e, "ScheduleMode");
            readAll<P0>(e, &s.AudioAlarm, kPeriods0);
        } else if (is(e, "TrackAlarm")) {
            s.TrackAlarm.Enable = toInt(e, "Enable");
            s.TrackAlarm.ScheduleMode = toInt(e, "ScheduleMode");
            readAll<PN>(e, &s.TrackAlarm, kPeriods);
            s.TrackAlarm.CenterModePresent = e.hasAttribute(QStringLiteral("CenterMode"));
            s.TrackAlarm.CenterMode = toInt(e, "CenterMode");
        } else if (is(e, "AlarmPushTime")) {
            s.AlarmPushTime.ScheduleMode = toInt(e, "ScheduleMode");
            readAll<PN>(e, &s.AlarmPushTime, kPeriods);
        } else if (is(e, "IoAlarm")) {
            s.IoAlarm.Enable = toInt(e, "Enable");
            s.IoAlarm.ScheduleMode = toInt(e, "ScheduleMode");
            readAll<P0>(e, &s.IoAlarm, kPeriods0);
        }
    }
    return 0;
}
