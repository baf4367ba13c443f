// The alarm (800), smart-analysis (1402, 1404, 1407, 1412, 1417, 1429, 1431, 1433, 1522)
// and record (700) sections of the configuration store: one table of answers per family
// over a known earlier answer, the schedule cap, and devsim's documents of these codes
// read from a camera over the SDK, whole, malformed and cut.

#include "devkora_recorder.h"
#include "remote_cfg_sender.h"
#include "remote_cfg_store.h"
#include "remote_cfg_xml.h"
#include "remotecfg_fixture.h"
#include "remotecfg_fuzz_body.h"
#include "test_support.h"

#include <QFile>
#include <QRegularExpression>
#include <QTime>

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>

using vantora::test::waitFor;

namespace {

using Field = std::function<QString(const RemoteCfgStore &)>;

QString s(const std::string &v) { return QString::fromStdString(v); }
QString n(int v) { return QString::number(v); }
QString b(bool v) { return v ? "true" : "false"; }

// the store values the tables look at, by a short name
const QMap<QString, Field> &fields()
{
#define F(name, expr) {name, [](const RemoteCfgStore &st) { return expr; }}
    static const QMap<QString, Field> f = {
        // 800
        F("in.PortIndex", s(st.AlarmConfig.InputAlarm.PortIndex)),
        F("in.ChannelType", s(st.AlarmConfig.InputAlarm.ChannelType)),
        F("in.TriggerType", s(st.AlarmConfig.InputAlarm.TriggerType)),
        F("in.Enable", s(st.AlarmConfig.InputAlarm.Enable)),
        F("in.spans", st.AlarmConfig.InputAlarmTimeSpans.join('|')),
        F("in.out.Enable", s(st.AlarmConfig.InputAlarm.AlarmOutputAction.Enable)),
        F("in.out.Duration", s(st.AlarmConfig.InputAlarm.AlarmOutputAction.Duration)),
        F("in.ptz.ActionType", s(st.AlarmConfig.InputAlarm.PTZAction.ActionType)),
        F("in.preset.Duration", s(st.AlarmConfig.InputAlarm.PresetPosition.Duration)),
        F("in.preset.PositionIndex", s(st.AlarmConfig.InputAlarm.PresetPosition.PositionIndex)),
        F("md.Enable", s(st.AlarmConfig.MotionDetectAlarm.Enable)),
        F("md.BlockCount", s(st.AlarmConfig.MotionDetectAlarm.BlockCount)),
        F("md.NightEndTime", s(st.AlarmConfig.MotionDetectAlarm.NightEndTime)),
        F("md.spans", st.AlarmConfig.MotionDetectTimeSpans.join('|')),
        F("md.out.TriggerType", s(st.AlarmConfig.MotionDetectAlarm.AlarmOutputAction.TriggerType)),
        F("md.ptz.Enable", s(st.AlarmConfig.MotionDetectAlarm.PTZAction.Enable)),
        F("md.walk.WalkCount", s(st.AlarmConfig.MotionDetectAlarm.PositionWalk.WalkCount)),
        F("md.walk.PositionIndex", s(st.AlarmConfig.MotionDetectAlarm.PositionWalk.PositionIndex)),
        // 1402 and the three kinds
        F("rd.Enable", s(st.RegionDetection.Enable)),
        F("rd.DetectionSens", s(st.RegionDetection.DetectionSens)),
        F("rd.LineCoordinatesNum", s(st.RegionDetection.LineCoordinatesNum)),
        F("rd.LineCoordinates", s(st.RegionDetection.LineCoordinates)),
        F("rd.DefAudioScheduleMode", s(st.RegionDetection.DefAudioScheduleMode)),
        F("cb.Enable", s(st.CrossBoundaryDetection.Enable)),
        F("cb.DetectionSens", s(st.CrossBoundaryDetection.DetectionSens)),
        F("vr.Enable", s(st.VehicleRegion.Enable)),
        F("vr.DefAudioScheduleMode", s(st.VehicleRegion.DefAudioScheduleMode)),
        F("vc.Enable", s(st.VehicleCrossBoundary.Enable)),
        F("vp.OfflinePush", st.VehicleShapeAlarmPushTime.OfflinePush),
        F("vp.AlarmEndTime3", st.VehicleShapeAlarmPushTime.AlarmEndTime3),
        F("pr.Enable", s(st.PoultryRegion.Enable)),
        F("pc.Enable", s(st.PoultryCrossBoundary.Enable)),
        F("pp.OfflinePush", st.PoultryAlarmPushTime.OfflinePush),
        F("pp.AlarmEndTime3", st.PoultryAlarmPushTime.AlarmEndTime3),
        F("lr.Enable", s(st.LivestockRegion.Enable)),
        F("lc.Enable", s(st.LivestockCrossBoundary.Enable)),
        F("lp.OfflinePush", st.LivestockAlarmPushTime.OfflinePush),
        // 1407, 1404, 1417, 1429
        F("face.Enable", st.HumanFaceRecognition.Enable),
        F("face.DefDetectionSens", st.HumanFaceRecognition.DefDetectionSens),
        F("face.AudioAlarmPeriod", st.HumanFaceRecognition.AudioAlarmPeriod),
        F("veh.Enable", st.VehicleAnalysis.Enable),
        F("veh.StrongLightSupprSensRange", st.VehicleAnalysis.StrongLightSupprSensRange),
        F("veh.DefStrongLightSupprSens", st.VehicleAnalysis.DefStrongLightSupprSens),
        F("form.Enable", s(st.HumanFormDetection.Enable)),
        F("form.AudioAlarmFileSize", s(st.HumanFormDetection.AudioAlarmFileSize)),
        F("form.pushPresent", b(st.HumanFormDetection.PushTimePresent)),
        F("form.push.OfflinePush", st.HumanDetectAlarmPushTime.OfflinePush),
        F("form.push.AlarmEndTime3", st.HumanDetectAlarmPushTime.AlarmEndTime3),
        F("ha.Enable", n(st.highAltitudeParabolic.Enable)),
        F("ha.DetectionSens", n(st.highAltitudeParabolic.DetectionSens)),
        F("ha.LineCoordinatesNum", n(st.highAltitudeParabolic.LineCoordinatesNum)),
        F("ha.LineCoordinates", st.highAltitudeParabolic.LineCoordinates),
        // 1522
        F("hum.Enable", n(st.HumanAlarmConfig.HumanAlarm.Enable)),
        F("hum.AlarmShow", n(st.HumanAlarmConfig.HumanAlarm.AlarmShow)),
        F("light.duration", n(st.HumanAlarmConfig.LightAlarm.duration)),
        F("light.AlarmStartTime0", st.HumanAlarmConfig.LightAlarm.AlarmStartTime0),
        F("audio.AlarmTimes", n(st.HumanAlarmConfig.AudioAlarm.AlarmTimes)),
        F("track.Enable", n(st.HumanAlarmConfig.TrackAlarm.Enable)),
        F("track.AlarmStartTime", st.HumanAlarmConfig.TrackAlarm.AlarmStartTime),
        F("track.CenterMode", n(st.HumanAlarmConfig.TrackAlarm.CenterMode)),
        F("track.CenterModePresent", b(st.HumanAlarmConfig.TrackAlarm.CenterModePresent)),
        F("push.ScheduleMode", n(st.HumanAlarmConfig.AlarmPushTime.ScheduleMode)),
        F("push.AlarmEndTime3", st.HumanAlarmConfig.AlarmPushTime.AlarmEndTime3),
        F("io.Enable", n(st.HumanAlarmConfig.IoAlarm.Enable)),
        F("io.AlarmEndTime0", st.HumanAlarmConfig.IoAlarm.AlarmEndTime0),
        // 700
        F("common.LocalEnable", s(st.RecordConfig.Common.LocalEnable)),
        F("common.RecordFileSize", s(st.RecordConfig.Common.RecordFileSize)),
        F("sched.MediaType", s(st.RecordConfig.ScheduleRecord.MediaType)),
        F("sched.EmailUpload", s(st.RecordConfig.ScheduleRecord.EmailUpload)),
        F("sched.Day", s(st.RecordConfig.ScheduleRecord.Day)),
        F("sched.spans", st.RecordConfig.TimeSpanList.join('|')),
        F("mdr.MediaType", s(st.RecordConfig.MotionDetectRecord.MediaType)),
        F("mdr.RecordTime", s(st.RecordConfig.MotionDetectRecord.RecordTime)),
        F("mdc.TotalTakeTime", s(st.RecordConfig.MotionDetectCapture.TotalTakeTime)),
        F("iar.RecordTime", s(st.RecordConfig.InputAlarmRecord.RecordTime)),
        F("iac.EmailUpload", s(st.RecordConfig.InputAlarmCapture.EmailUpload)),
        F("ldr.RecordTime", s(st.RecordConfig.LinkdownRecord.RecordTime)),
        F("ldc.PreTakeTime", s(st.RecordConfig.LinkdownCapture.PreTakeTime)),
    };
#undef F
    return f;
}

QStringList snapshot(const RemoteCfgStore &st)
{
    QStringList out;
    for (auto it = fields().cbegin(); it != fields().cend(); ++it)
        out << it.key() + "=" + it.value()(st);
    return out;
}

// The earlier answers every table row starts from.
const char kAlarm[] =
    "<AlarmConfig><InputAlarm>"
    "<AlarmChannel PortIndex=\"1\" ChannelType=\"alarmin1\" TriggerType=\"HIGH-LOW\" Enable=\"1\">"
    "<EnableTimeList><Workday Day=\"1\"><TimeSpan StartTime=\"08:00:00\" EndTime=\"12:00:00\" />"
    "<TimeSpan StartTime=\"13:00:00\" EndTime=\"18:00:00\" /></Workday></EnableTimeList>"
    "<AlarmAction><AlarmOutputAction Enable=\"1\" PortIndex=\"1\" ChannelType=\"alarmoutput1\" TriggerType=\"HIGH\" Duration=\"10\" />"
    "<PTZAction Enable=\"0\" ActionType=\"preset\"><PresetPosition Interval=\"5\" Duration=\"30\">"
    "<PTZPosition PositionIndex=\"2\" /></PresetPosition></PTZAction></AlarmAction>"
    "</AlarmChannel></InputAlarm>"
    "<MotionDetectAlarm Enable=\"1\" BlockCount=\"1048588\" BlockConfig=\"11\" Sensitivity=\"60\" AlarmThreshold=\"50\""
    " DayNightSwitch=\"1\" NightSensitivity=\"80\" NightAlarmThreshold=\"40\" NightStartTime=\"19:00:00\" NightEndTime=\"06:00:00\">"
    "<EnableTimeList><Workday Day=\"0\"><TimeSpan StartTime=\"00:00:00\" EndTime=\"23:59:59\" /></Workday></EnableTimeList>"
    "<AlarmAction><AlarmOutputAction Enable=\"0\" TriggerType=\"LOW\" Duration=\"20\" />"
    "<PTZAction Enable=\"0\" ActionType=\"walk\"><PositionWalk Interval=\"10\" WalkCount=\"2\">"
    "<PTZPosition PositionIndex=\"1\" /><PTZPosition PositionIndex=\"3\" /></PositionWalk></PTZAction></AlarmAction>"
    "</MotionDetectAlarm></AlarmConfig>";

const char kRegions[] =
    "<SmartConfig><RegionDetection Enable=\"1\" DetectionSens=\"60\" LineCoordinatesNum=\"4\""
    " LineCoordinates=\"(1,1),(1599,1),(1599,899),(1,899)\" DefAudioScheduleMode=\"0\" />"
    "<CrossBoundaryDetection Enable=\"1\" DetectionSens=\"55\" /></SmartConfig>";

QByteArray push(const char *element, const char *offline)
{
    return QByteArray("<") + element + " OfflinePush=\"" + offline +
           "\" ScheduleMode=\"2\" AlarmStartTime=\"08:00:00\" AlarmEndTime=\"12:00:00\" AlarmEndTime3=\"23:00:00\" />";
}

const QByteArray kVehicle = "<SmartConfig><VehicleRegion Enable=\"1\" DefAudioScheduleMode=\"1\" />"
                            "<VehicleCrossBoundary Enable=\"1\" />" + push("VehicleShapeAlarmPushTime", "1") +
                            "</SmartConfig>";
const QByteArray kPoultry = "<SmartConfig><PoultryRegion Enable=\"1\" /><PoultryCrossBoundary Enable=\"1\" />" +
                            push("PoultryAlarmPushTime", "1") + "</SmartConfig>";
const QByteArray kLivestock = "<SmartConfig><LivestockRegion Enable=\"1\" /><LivestockCrossBoundary Enable=\"1\" />" +
                              push("LivestockAlarmPushTime", "1") + "</SmartConfig>";

const char kFace[] = "<HumanFaceRecognition Enable=\"1\" DefDetectionSens=\"50\" AudioAlarmPeriod=\"[08:00:00-20:00:00]\" />";
const char kVehicleAnalysis[] =
    "<VehicleAnalysis Enable=\"1\" StrongLightSupprSensRange=\"0,7\" DefStrongLightSupprSens=\"4\" />";
const char kHumanForm[] = "<SmartConfig><HumanFormDetection Enable=\"1\" AudioAlarmFileSize=\"16384\" />"
                          "<HumanDetectAlarmPushTime OfflinePush=\"1\" AlarmEndTime3=\"23:00:00\" /></SmartConfig>";
const char kParabolic[] = "<config algorithmId=\"HA\"><highAltitudeParabolic Enable=\"1\" DetectionSens=\"4\""
                          " LineCoordinatesNum=\"4\" LineCoordinates=\"(400,0),(1200,0),(1200,899),(400,899)\" /></config>";
const char kHumanAlarm[] =
    "<HumanAlarmConfig><HumanAlarm Enable=\"1\" DetectionSens=\"3\" OfflinePush=\"1\" AlarmShow=\"1\" />"
    "<LightAlarm Enable=\"1\" duration=\"30\" ScheduleMode=\"2\" AlarmStartTime0=\"18:00:00\" />"
    "<AudioAlarm Enable=\"1\" AlarmTimes=\"2\" />"
    "<TrackAlarm Enable=\"1\" ScheduleMode=\"2\" AlarmStartTime=\"08:00:00\" CenterMode=\"1\" />"
    "<AlarmPushTime ScheduleMode=\"2\" AlarmEndTime3=\"23:00:00\" />"
    "<IoAlarm Enable=\"1\" AlarmEndTime0=\"06:00:00\" /></HumanAlarmConfig>";

const char kRecord[] =
    "<RecordConfig><Common LocalEnable=\"1\" StorageSequence=\"0\" RecordFileSize=\"512\" />"
    "<ScheduleRecord Stream=\"1\" FileFormat=\"mp4\" MediaType=\"video\" EmailUpload=\"0\"><EnableTimeList>"
    "<Workday Day=\"3\"><TimeSpan StartTime=\"09:00:00\" EndTime=\"17:00:00\" /></Workday></EnableTimeList></ScheduleRecord>"
    "<MotionDetectRecord MediaType=\"video\" PreRecordTime=\"5\" RecordTime=\"30\" />"
    "<MotionDetectCapture PreTakeTime=\"1\" TotalTakeTime=\"3\" />"
    "<InputAlarmRecord MediaType=\"video\" PreRecordTime=\"10\" RecordTime=\"60\" />"
    "<InputAlarmCapture PreTakeTime=\"2\" TotalTakeTime=\"5\" EmailUpload=\"1\" />"
    "<LinkdownRecord FileFormat=\"mp4\" MediaType=\"video\" RecordTime=\"120\" />"
    "<LinkdownCapture PreTakeTime=\"0\" TotalTakeTime=\"4\" /></RecordConfig>";

// every section filled from the answers above
void fillStore()
{
    RemoteCfgStore *st = RemoteCfgStore::instance();
    st->reset();
    const QList<QPair<int, QByteArray>> base = {
        {800, kAlarm}, {1402, kRegions}, {1412, kVehicle}, {1431, kPoultry}, {1433, kLivestock}, {1407, kFace},
        {1404, kVehicleAnalysis}, {1417, kHumanForm}, {1429, kParabolic}, {1522, kHumanAlarm}, {700, kRecord}};
    for (const auto &a : base)
        QCOMPARE(st->parseResponse(a.second.constData(), a.first), 0);
}

// rows: code, answer (a null array: no text at all), result, then "field=value" checks;
// fields a row does not name keep the earlier answer's values
struct Row {
    const char *name;
    int code;
    QByteArray answer;
    int result;
    QStringList checks;
};

void addRows(const QList<Row> &rows)
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("checks");
    for (const Row &r : rows)
        QTest::newRow(r.name) << r.code << r.answer << r.result << r.checks;
}

void runRow()
{
    QFETCH(int, code);
    QFETCH(QByteArray, answer);
    QFETCH(QStringList, checks);
    fillStore();
    RemoteCfgStore *st = RemoteCfgStore::instance();
    QStringList expected = snapshot(*st);
    for (const QString &c : checks) {
        const QString name = c.section('=', 0, 0);
        QVERIFY2(fields().contains(name), qPrintable(name));
        for (QString &e : expected)
            if (e.startsWith(name + "="))
                e = c;
    }
    QTEST(st->parseResponse(answer.isNull() ? nullptr : answer.constData(), code), "result");
    const QStringList got = snapshot(*st);
    for (int i = 0; i < got.size(); ++i)
        QCOMPARE(got[i], expected[i]);
}

const int kCodes[] = {800, 700, 1402, 1412, 1431, 1433, 1407, 1404, 1417, 1429, 1522};

// prefixes of the fields an answer of the code fills
QStringList prefixesOf(int code)
{
    switch (code) {
    case 800: return {"in.", "md."};
    case 700: return {"common.", "sched.", "mdr.", "mdc.", "iar.", "iac.", "ldr.", "ldc."};
    case 1402: return {"rd.", "cb."};
    case 1412: return {"vr.", "vc.", "vp."};
    case 1431: return {"pr.", "pc.", "pp."};
    case 1433: return {"lr.", "lc.", "lp."};
    case 1407: return {"face."};
    case 1404: return {"veh."};
    case 1417: return {"form."};
    case 1429: return {"ha."};
    case 1522: return {"hum.", "light.", "audio.", "track.", "push.", "io."};
    }
    return {};
}

bool owns(const QStringList &prefixes, const QString &field)
{
    return std::any_of(prefixes.cbegin(), prefixes.cend(), [&](const QString &p) { return field.startsWith(p); });
}

QByteArray schedule(int spans)
{
    QByteArray list = "<EnableTimeList><Workday Day=\"1\">";
    for (int i = 0; i < spans; ++i)
        list += "<TimeSpan StartTime=\"" + QTime(0, 0).addSecs(i * 60).toString("hh:mm:ss").toLatin1() +
                "\" EndTime=\"23:59:59\" />";
    return list + "</Workday></EnableTimeList>";
}

} // namespace

class TestRemoteCfgAlarmSections : public QObject {
    Q_OBJECT

    DevSim m_sim;
    DevkoraRecorder &rec = DevkoraRecorder::instance();
    int64_t m_camera = 0;

private slots:
    void alarmAnswers_data()
    {
        const QByteArray channel = "<AlarmChannel PortIndex=\"2\" ChannelType=\"alarmin2\" TriggerType=\"LOW-HIGH\" Enable=\"0\">";
        auto input = [&](const QByteArray &inner) {
            return "<AlarmConfig><InputAlarm>" + channel + inner + "</AlarmChannel></InputAlarm></AlarmConfig>";
        };
        const QByteArray preset3 = "<AlarmAction><PTZAction Enable=\"1\" ActionType=\"preset\"><PresetPosition Interval=\"7\">"
                                   "<PTZPosition PositionIndex=\"4\" /><PTZPosition PositionIndex=\"5\" />"
                                   "<PTZPosition PositionIndex=\"6\" /></PresetPosition></PTZAction></AlarmAction>";
        const QByteArray span = "<EnableTimeList><Workday Day=\"2\"><TimeSpan StartTime=\"01:00:00\" EndTime=\"02:00:00\" />"
                                "</Workday></EnableTimeList>";
        const QByteArray motionOnly = "<AlarmConfig><MotionDetectAlarm Enable=\"0\" BlockCount=\"262148\">" + span +
                                      "</MotionDetectAlarm></AlarmConfig>";
        addRows({
            {"root AlarmConfig1 as AlarmConfig", 800,
             "<AlarmConfig1><InputAlarm>" + channel + "</AlarmChannel></InputAlarm></AlarmConfig1>", 0,
             {"in.PortIndex=2", "in.ChannelType=alarmin2", "in.TriggerType=LOW-HIGH", "in.Enable=0"}},
            {"AlarmChannel without ChannelType kept whole", 800,
             "<AlarmConfig><InputAlarm><AlarmChannel PortIndex=\"9\" Enable=\"0\">" + span + preset3 +
                 "</AlarmChannel></InputAlarm></AlarmConfig>", 0, {}},
            {"AlarmChannel without PortIndex kept whole", 800,
             "<AlarmConfig><InputAlarm><AlarmChannel ChannelType=\"x\" Enable=\"0\">" + span +
                 "</AlarmChannel></InputAlarm></AlarmConfig>", 0, {}},
            {"empty EnableTimeList empties the list", 800, input("<EnableTimeList />"), 0,
             {"in.PortIndex=2", "in.ChannelType=alarmin2", "in.TriggerType=LOW-HIGH", "in.Enable=0", "in.spans="}},
            {"Workday without Day", 800,
             input("<EnableTimeList><Workday><TimeSpan StartTime=\"08:00:00\" EndTime=\"09:00:00\" /></Workday></EnableTimeList>"), 0,
             {"in.PortIndex=2", "in.ChannelType=alarmin2", "in.TriggerType=LOW-HIGH", "in.Enable=0",
              "in.spans=;08:00:00;09:00:00"}},
            {"TimeSpan without StartTime", 800,
             input("<EnableTimeList><Workday Day=\"4\"><TimeSpan EndTime=\"09:00:00\" /></Workday></EnableTimeList>"), 0,
             {"in.PortIndex=2", "in.ChannelType=alarmin2", "in.TriggerType=LOW-HIGH", "in.Enable=0", "in.spans=4;;09:00:00"}},
            {"the later of two full AlarmChannel stays", 800,
             "<AlarmConfig><InputAlarm>" + channel + span +
                 "<AlarmAction><AlarmOutputAction Enable=\"0\" Duration=\"1\" /></AlarmAction></AlarmChannel>"
                 "<AlarmChannel PortIndex=\"3\" ChannelType=\"alarmin3\" TriggerType=\"HIGH-LOW\" Enable=\"1\">"
                 "<EnableTimeList><Workday Day=\"5\"><TimeSpan StartTime=\"03:00:00\" EndTime=\"04:00:00\" /></Workday></EnableTimeList>"
                 "<AlarmAction><AlarmOutputAction Enable=\"1\" Duration=\"3\" /></AlarmAction></AlarmChannel>"
                 "</InputAlarm></AlarmConfig>", 0,
             {"in.PortIndex=3", "in.ChannelType=alarmin3", "in.TriggerType=HIGH-LOW", "in.Enable=1",
              "in.spans=5;03:00:00;04:00:00", "in.out.Enable=1", "in.out.Duration=3"}},
            {"three PTZPosition keep the third", 800, input(preset3), 0,
             {"in.PortIndex=2", "in.ChannelType=alarmin2", "in.TriggerType=LOW-HIGH", "in.Enable=0",
              "in.ptz.ActionType=preset", "in.preset.Duration=", "in.preset.PositionIndex=6"}},
            {"only motion leaves the input group; its spans stay in its list", 800, motionOnly, 0,
             {"md.Enable=0", "md.BlockCount=262148", "md.NightEndTime=", "md.spans=2;01:00:00;02:00:00"}},
            {"only input leaves motion", 800, input(span), 0,
             {"in.PortIndex=2", "in.ChannelType=alarmin2", "in.TriggerType=LOW-HIGH", "in.Enable=0",
              "in.spans=2;01:00:00;02:00:00"}},
            {"motion walk keeps the last position", 800,
             "<AlarmConfig><MotionDetectAlarm Enable=\"1\"><AlarmAction><AlarmOutputAction TriggerType=\"HIGH\" />"
             "<PTZAction Enable=\"1\"><PositionWalk WalkCount=\"5\"><PTZPosition PositionIndex=\"8\" />"
             "<PTZPosition PositionIndex=\"9\" /></PositionWalk></PTZAction></AlarmAction></MotionDetectAlarm></AlarmConfig>", 0,
             {"md.BlockCount=", "md.NightEndTime=", "md.out.TriggerType=HIGH", "md.ptz.Enable=1", "md.walk.WalkCount=5",
              "md.walk.PositionIndex=9"}},
            {"a Latin-1 byte kept as its UTF-8 form", 800,
             "<AlarmConfig><InputAlarm><AlarmChannel PortIndex=\"1\" ChannelType=\"caf\xe9\" /></InputAlarm></AlarmConfig>", 0,
             {"in.PortIndex=1", QString::fromUtf8("in.ChannelType=caf\xc3\xa9"), "in.TriggerType=", "in.Enable="}},
            {"other children only", 800, "<AlarmConfig><InputAlarms /></AlarmConfig>", 0, {}},
            {"other root", 800, "<AlarmConfig2><InputAlarm>" + channel + "</AlarmChannel></InputAlarm></AlarmConfig2>", -1, {}},
            {"root in lower case", 800, "<alarmconfig><InputAlarm>" + channel + "</AlarmChannel></InputAlarm></alarmconfig>", -1, {}},
            {"cut answer", 800, input(span).left(120), -1, {}},
            {"not XML", 800, "AlarmConfig", -1, {}},
            {"empty text", 800, "", -1, {}},
            {"no text", 800, QByteArray(), -1, {}},
            {"root without children", 800, "<AlarmConfig />", -2, {}},
        });
    }
    void alarmAnswers() { runRow(); }

    void regionAnswers_data()
    {
        const QByteArray vr = "<VehicleRegion Enable=\"0\" />";
        const QByteArray vp = push("VehicleShapeAlarmPushTime", "0");
        const QStringList newVehicle = {"vr.Enable=0", "vr.DefAudioScheduleMode=", "vp.OfflinePush=0",
                                        "vp.AlarmEndTime3=23:00:00"};
        addRows({
            {"1402: only CrossBoundaryDetection leaves RegionDetection", 1402,
             "<SmartConfig><CrossBoundaryDetection Enable=\"0\" /></SmartConfig>", 0,
             {"cb.Enable=0", "cb.DetectionSens="}},
            {"1402: LineCoordinates as sent", 1402,
             "<SmartConfig><RegionDetection Enable=\"1\" LineCoordinatesNum=\"5\" LineCoordinates=\"(1,2),(3,4)\" /></SmartConfig>", 0,
             {"rd.DetectionSens=", "rd.LineCoordinatesNum=5", "rd.LineCoordinates=(1,2),(3,4)", "rd.DefAudioScheduleMode="}},
            {"1402: the later element stays", 1402,
             "<SmartConfig><RegionDetection Enable=\"0\" /><RegionDetection DetectionSens=\"9\" /></SmartConfig>", 0,
             {"rd.Enable=", "rd.DetectionSens=9", "rd.LineCoordinatesNum=", "rd.LineCoordinates=", "rd.DefAudioScheduleMode="}},
            {"1402: empty SmartConfig", 1402, "<SmartConfig></SmartConfig>", -2, {}},
            {"1402: other root", 1402, "<RegionDetection Enable=\"0\" />", -1, {}},
            {"1402: no text", 1402, QByteArray(), -1, {}},
            {"1431 carrying VehicleRegion empties only the poultry push", 1431, "<SmartConfig>" + vr + "</SmartConfig>", 0,
             {"pp.OfflinePush=", "pp.AlarmEndTime3="}},
            {"1412 push before region keeps the push", 1412, "<SmartConfig>" + vp + vr + "</SmartConfig>", 0, newVehicle},
            {"1412 region before push keeps the push", 1412, "<SmartConfig>" + vr + vp + "</SmartConfig>", 0, newVehicle},
            {"1412 push before a comment keeps the push", 1412, "<SmartConfig>" + vr + vp + "<!-- end --></SmartConfig>", 0,
             newVehicle},
            {"1412 without push empties it", 1412, "<SmartConfig><VehicleCrossBoundary Enable=\"0\" /></SmartConfig>", 0,
             {"vc.Enable=0", "vp.OfflinePush=", "vp.AlarmEndTime3="}},
            {"1412 with another kind's push", 1412, "<SmartConfig>" + push("PoultryAlarmPushTime", "0") + "</SmartConfig>", 0,
             {"vp.OfflinePush=", "vp.AlarmEndTime3="}},
            {"1433 fills the livestock set", 1433,
             "<SmartConfig><LivestockCrossBoundary Enable=\"0\" />" + push("LivestockAlarmPushTime", "0") + "</SmartConfig>", 0,
             {"lc.Enable=0", "lp.OfflinePush=0"}},
            {"1412 empty SmartConfig leaves the push", 1412, "<SmartConfig/>", -2, {}},
            {"1412 no text", 1412, QByteArray(), -3, {}},
            {"1412 empty text", 1412, "", -1, {}},
            {"1431 other root", 1431, "<PoultryRegion Enable=\"0\" />", -1, {}},
            {"1433 cut answer", 1433, kLivestock.left(60), -1, {}},
        });
    }
    void regionAnswers() { runRow(); }

    void smartAnswers_data()
    {
        addRows({
            {"1407 without Enable changes nothing", 1407, "<HumanFaceRecognition DefDetectionSens=\"70\" />", 0, {}},
            {"1407 DefDetectionSens 70", 1407, "<HumanFaceRecognition Enable=\"0\" DefDetectionSens=\"70\" />", 0,
             {"face.Enable=0", "face.DefDetectionSens=70", "face.AudioAlarmPeriod="}},
            {"1407 a Latin-1 byte as its character", 1407, "<HumanFaceRecognition Enable=\"1\" AudioAlarmPeriod=\"\xe9\" />", 0,
             {"face.DefDetectionSens=", QString("face.AudioAlarmPeriod=") + QChar(0xe9)}},
            {"1407 other root", 1407, "<VehicleAnalysis Enable=\"0\" />", -1, {}},
            {"1404 without Enable changes nothing", 1404, "<VehicleAnalysis DefStrongLightSupprSens=\"1\" />", 0, {}},
            {"1404 stored", 1404, "<VehicleAnalysis Enable=\"0\" StrongLightSupprSensRange=\"1,5\" />", 0,
             {"veh.Enable=0", "veh.StrongLightSupprSensRange=1,5", "veh.DefStrongLightSupprSens="}},
            {"1404 cut", 1404, QByteArray(kVehicleAnalysis).left(30), -1, {}},
            {"1417 without push leaves flag and values", 1417,
             "<SmartConfig><HumanFormDetection Enable=\"0\" /></SmartConfig>", 0,
             {"form.Enable=0", "form.AudioAlarmFileSize="}},
            {"1417 push alone", 1417, "<SmartConfig><HumanDetectAlarmPushTime OfflinePush=\"0\" /></SmartConfig>", 0,
             {"form.push.OfflinePush=0", "form.push.AlarmEndTime3="}},
            {"1417 empty SmartConfig changes nothing", 1417, "<SmartConfig />", 0, {}},
            {"1417 other root", 1417, "<HumanFormDetection Enable=\"0\" />", -1, {}},
            {"1429 empty algorithmId", 1429, "<config algorithmId=\"\"><highAltitudeParabolic Enable=\"0\" /></config>", -1, {}},
            {"1429 no algorithmId", 1429, "<config><highAltitudeParabolic Enable=\"0\" /></config>", -1, {}},
            {"1429 any algorithmId", 1429, "<config algorithmId=\"X\"><highAltitudeParabolic Enable=\"0\" DetectionSens=\"7\" /></config>",
             0, {"ha.Enable=0", "ha.DetectionSens=7", "ha.LineCoordinatesNum=0", "ha.LineCoordinates="}},
            {"1429 letters and trailing letters give 0", 1429,
             "<config algorithmId=\"HA\"><highAltitudeParabolic Enable=\"on\" DetectionSens=\"12abc\" LineCoordinatesNum=\"-3\" /></config>",
             0, {"ha.Enable=0", "ha.DetectionSens=0", "ha.LineCoordinatesNum=-3", "ha.LineCoordinates="}},
            {"1429 the later element stays", 1429,
             "<config algorithmId=\"HA\"><highAltitudeParabolic Enable=\"0\" /><highAltitudeParabolic DetectionSens=\"2\" /></config>",
             0, {"ha.Enable=0", "ha.DetectionSens=2", "ha.LineCoordinatesNum=0", "ha.LineCoordinates="}},
            {"1429 other root", 1429, "<Config algorithmId=\"HA\" />", -1, {}},
        });
    }
    void smartAnswers() { runRow(); }

    void humanAlarmAnswers_data()
    {
        addRows({
            {"TrackAlarm with AlarmStartTime0 only", 1522,
             "<HumanAlarmConfig><TrackAlarm Enable=\"1\" AlarmStartTime0=\"08:00:00\" CenterMode=\"1\" /></HumanAlarmConfig>", 0,
             {"track.AlarmStartTime="}},
            {"LightAlarm Duration for duration", 1522,
             "<HumanAlarmConfig><LightAlarm Enable=\"1\" Duration=\"30\" AlarmStartTime0=\"18:00:00\" /></HumanAlarmConfig>", 0,
             {"light.duration=0"}},
            {"CenterMode absent", 1522, "<HumanAlarmConfig><TrackAlarm Enable=\"1\" /></HumanAlarmConfig>", 0,
             {"track.AlarmStartTime=", "track.CenterMode=0", "track.CenterModePresent=false"}},
            {"CenterMode absent then present", 1522,
             "<HumanAlarmConfig><TrackAlarm Enable=\"0\" /><TrackAlarm Enable=\"1\" CenterMode=\"3\" /></HumanAlarmConfig>", 0,
             {"track.AlarmStartTime=", "track.CenterMode=3"}},
            {"CenterMode present then absent", 1522,
             "<HumanAlarmConfig><TrackAlarm CenterMode=\"3\" /><TrackAlarm Enable=\"1\" /></HumanAlarmConfig>", 0,
             {"track.AlarmStartTime=", "track.CenterMode=0", "track.CenterModePresent=false"}},
            {"only AlarmPushTime", 1522, "<HumanAlarmConfig><AlarmPushTime ScheduleMode=\"1\" /></HumanAlarmConfig>", 0,
             {"push.ScheduleMode=1", "push.AlarmEndTime3="}},
            {"HumanAlarm and IoAlarm", 1522,
             "<HumanAlarmConfig><IoAlarm Enable=\"x\" /><HumanAlarm Enable=\"0\" /><AudioAlarm AlarmTimes=\"5\" /></HumanAlarmConfig>",
             0, {"hum.Enable=0", "hum.AlarmShow=0", "io.Enable=0", "io.AlarmEndTime0=", "audio.AlarmTimes=5"}},
            {"no children changes nothing", 1522, "<HumanAlarmConfig />", 0, {}},
            {"comment only changes nothing", 1522, "<HumanAlarmConfig><!-- --></HumanAlarmConfig>", 0, {}},
            {"other root", 1522, "<HumanAlarm Enable=\"0\" />", -1, {}},
            {"not XML", 1522, "<HumanAlarmConfig><HumanAlarm Enable=\"0\"", -1, {}},
        });
    }
    void humanAlarmAnswers() { runRow(); }

    void recordAnswers_data()
    {
        auto rec = [](const QByteArray &inner) { return "<RecordConfig>" + inner + "</RecordConfig>"; };
        const QByteArray sched = "<ScheduleRecord FileFormat=\"avi\" MediaType=\"audio\">";
        addRows({
            {"two Workday give three entries and Day 2", 700,
             rec(sched + "<EnableTimeList><Workday Day=\"1\"><TimeSpan StartTime=\"01:00:00\" EndTime=\"02:00:00\" />"
                 "<TimeSpan StartTime=\"03:00:00\" EndTime=\"04:00:00\" /></Workday>"
                 "<Workday Day=\"2\"><TimeSpan StartTime=\"05:00:00\" EndTime=\"06:00:00\" /></Workday></EnableTimeList>"
                 "</ScheduleRecord>"), 0,
             {"sched.MediaType=audio", "sched.EmailUpload=", "sched.Day=2",
              "sched.spans=1;01:00:00;02:00:00|1;03:00:00;04:00:00|2;05:00:00;06:00:00"}},
            {"TimeSpan without StartTime", 700,
             rec(sched + "<EnableTimeList><Workday Day=\"1\"><TimeSpan EndTime=\"02:00:00\" /></Workday></EnableTimeList>"
                 "</ScheduleRecord>"), 0,
             {"sched.MediaType=audio", "sched.EmailUpload=", "sched.Day=1", "sched.spans=1;;02:00:00"}},
            {"Workday without Day", 700,
             rec(sched + "<EnableTimeList><Workday><TimeSpan StartTime=\"01:00:00\" EndTime=\"02:00:00\" /></Workday>"
                 "</EnableTimeList></ScheduleRecord>"), 0,
             {"sched.MediaType=audio", "sched.EmailUpload=", "sched.Day=", "sched.spans=;01:00:00;02:00:00"}},
            {"ScheduleRecord without MediaType skipped with its list", 700,
             rec("<ScheduleRecord FileFormat=\"avi\"><EnableTimeList /></ScheduleRecord>"), 0, {}},
            {"ScheduleRecord without EnableTimeList keeps the list", 700, rec(sched + "</ScheduleRecord>"), 0,
             {"sched.MediaType=audio", "sched.EmailUpload="}},
            {"EnableTimeList without Workday empties the list", 700, rec(sched + "<EnableTimeList /></ScheduleRecord>"), 0,
             {"sched.MediaType=audio", "sched.EmailUpload=", "sched.spans="}},
            {"a second EnableTimeList replaces the first", 700,
             rec(sched + "<EnableTimeList><Workday Day=\"1\"><TimeSpan StartTime=\"a\" EndTime=\"b\" /></Workday></EnableTimeList>"
                 "<EnableTimeList><Workday Day=\"6\"><TimeSpan StartTime=\"c\" EndTime=\"d\" /></Workday></EnableTimeList>"
                 "</ScheduleRecord>"), 0,
             {"sched.MediaType=audio", "sched.EmailUpload=", "sched.Day=6", "sched.spans=6;c;d"}},
            {"MotionDetectRecord without MediaType stored; InputAlarmRecord skipped", 700,
             rec("<MotionDetectRecord RecordTime=\"9\" PreRecordTime=\"1\" /><InputAlarmRecord RecordTime=\"9\" PreRecordTime=\"1\" />"), 0,
             {"mdr.MediaType=", "mdr.RecordTime=9"}},
            {"LinkdownCapture without TotalTakeTime skipped, the rest stored", 700,
             rec("<LinkdownCapture PreTakeTime=\"7\" /><LinkdownRecord FileFormat=\"ts\" MediaType=\"v\" RecordTime=\"8\" />"
                 "<MotionDetectCapture PreTakeTime=\"1\" TotalTakeTime=\"9\" /><InputAlarmCapture PreTakeTime=\"1\" TotalTakeTime=\"1\" />"), 0,
             {"ldr.RecordTime=8", "mdc.TotalTakeTime=9", "iac.EmailUpload="}},
            {"only Common leaves the rest", 700, rec("<Common LocalEnable=\"0\" StorageSequence=\"1\" />"), 0,
             {"common.LocalEnable=0", "common.RecordFileSize="}},
            {"Common without StorageSequence skipped", 700, rec("<Common LocalEnable=\"0\" />"), 0, {}},
            {"the later of two sub-sections stays", 700,
             rec("<LinkdownRecord FileFormat=\"a\" MediaType=\"b\" RecordTime=\"1\" /><LinkdownRecord FileFormat=\"a\" MediaType=\"b\" />"),
             0, {"ldr.RecordTime="}},
            {"empty RecordConfig", 700, "<RecordConfig/>", -2, {}},
            {"other root", 700, "<RecordConfig1><Common LocalEnable=\"0\" StorageSequence=\"1\" /></RecordConfig1>", -1, {}},
            {"cut answer", 700, QByteArray(kRecord).left(200), -1, {}},
        });
    }
    void recordAnswers() { runRow(); }

    // the push flag: false in a fresh store, set by the first answer with the element,
    // kept by later answers without it
    void pushFlagStaysSetOnceSeen()
    {
        RemoteCfgStore *st = RemoteCfgStore::instance();
        st->reset();
        QVERIFY(!st->HumanFormDetection.PushTimePresent);
        QCOMPARE(st->parseResponse("<SmartConfig><HumanFormDetection Enable=\"1\" /></SmartConfig>", 1417), 0);
        QVERIFY(!st->HumanFormDetection.PushTimePresent);
        QCOMPARE(st->parseResponse(kHumanForm, 1417), 0);
        QVERIFY(st->HumanFormDetection.PushTimePresent);
        for (const char *later : {"<SmartConfig><HumanFormDetection Enable=\"0\" /></SmartConfig>", "<SmartConfig />", "x"})
            st->parseResponse(later, 1417);
        QVERIFY(st->HumanFormDetection.PushTimePresent);
        QCOMPARE(st->HumanDetectAlarmPushTime.AlarmEndTime3, QString("23:00:00"));
    }

    // integers and flags that no answer has set read 0 and false, never what the memory held
    void unsetValuesStartAtZero()
    {
        alignas(TRemoteCfgSections) unsigned char raw[sizeof(TRemoteCfgSections)];
        std::memset(raw, 0x5A, sizeof raw);
        auto *sec = new (raw) TRemoteCfgSections;
        const THumanAlarmConfigSection &h = sec->HumanAlarmConfig;
        for (int v : {h.HumanAlarm.Enable, h.HumanAlarm.DetectionSens, h.HumanAlarm.OfflinePush, h.HumanAlarm.AlarmShow,
                      h.LightAlarm.Enable, h.LightAlarm.duration, h.LightAlarm.ScheduleMode, h.AudioAlarm.Enable,
                      h.AudioAlarm.AlarmTimes, h.AudioAlarm.ScheduleMode, h.TrackAlarm.Enable, h.TrackAlarm.ScheduleMode,
                      h.TrackAlarm.CenterMode, h.AlarmPushTime.ScheduleMode, h.IoAlarm.Enable, h.IoAlarm.ScheduleMode})
            QCOMPARE(v, 0);
        QVERIFY(!h.TrackAlarm.CenterModePresent);
        const THighParabolicSection &a = sec->highAltitudeParabolic;
        for (int v : {a.Enable, a.DetectionSens, a.ShowTrackLine, a.ShowAlarmLine, a.MaxCoordinateCapability,
                      a.LineCoordinatesNum})
            QCOMPARE(v, 0);
        QVERIFY(!sec->HumanFormDetection.PushTimePresent);
        QVERIFY(h.TrackAlarm.AlarmStartTime.isEmpty() && a.LineCoordinates.isEmpty());
        sec->~TRemoteCfgSections();
    }

    // 300 spans keep the first 256 in every schedule, and the drop is logged
    void schedulesKeepAtMost256Spans()
    {
        RemoteCfgStore *st = RemoteCfgStore::instance();
        st->reset();
        const QByteArray list = schedule(300);
        const QByteArray alarm = "<AlarmConfig><InputAlarm><AlarmChannel PortIndex=\"1\" ChannelType=\"a\">" + list +
                                 "</AlarmChannel></InputAlarm><MotionDetectAlarm>" + list + "</MotionDetectAlarm></AlarmConfig>";
        const QByteArray record = "<RecordConfig><ScheduleRecord FileFormat=\"mp4\" MediaType=\"v\">" + list +
                                  "</ScheduleRecord></RecordConfig>";
        QCOMPARE(RemoteCfgXml::kMaxListEntries, 256);
        const QRegularExpression dropped("44 schedule entries beyond 256 dropped");
        for (int i = 0; i < 3; ++i)
            QTest::ignoreMessage(QtWarningMsg, dropped);
        QCOMPARE(st->parseResponse(alarm.constData(), 800), 0);
        QCOMPARE(st->parseResponse(record.constData(), 700), 0);
        for (const QStringList *l : {&st->AlarmConfig.InputAlarmTimeSpans, &st->AlarmConfig.MotionDetectTimeSpans,
                                     &st->RecordConfig.TimeSpanList}) {
            QCOMPARE(l->size(), 256);
            QCOMPARE(l->first(), QString("1;00:00:00;23:59:59"));
            QCOMPARE(l->last(), QString("1;04:15:00;23:59:59"));
        }
        QVERIFY(st->listsWithinCaps());
        // exactly at the cap nothing is dropped (a warning would fail the test)
        QCOMPARE(st->parseResponse(("<RecordConfig><ScheduleRecord FileFormat=\"mp4\" MediaType=\"v\">" + schedule(256) +
                                    "</ScheduleRecord></RecordConfig>").constData(), 700), 0);
        QCOMPARE(st->RecordConfig.TimeSpanList.size(), 256);
        st->reset();
    }

    void devsimDocumentsOverTheSdk_data()
    {
        QTest::addColumn<int>("code");
        for (int code : kCodes)
            QTest::newRow(QByteArray::number(code)) << code;
    }

    // devsim's document of every code, read from the camera over the SDK, fills its
    // section and no other; a malformed and a cut answer of each leave the store as it was
    void devsimDocumentsOverTheSdk()
    {
        QFETCH(int, code);
        const QStringList sections = prefixesOf(code);
        if (m_camera <= 0) {
            rec.install();
            QCOMPARE(DVK_Init(), 0);
            QString error;
            QVERIFY2(m_sim.start(cameraAndRecorder(), &error), qPrintable(error));
            m_camera = loginTo(m_sim, 0);
            QVERIFY(m_camera > 0);
        }
        auto device = makeDevice(0, m_camera);
        RemoteCfgStore *st = RemoteCfgStore::instance();
        st->reset();
        const QStringList fresh = snapshot(*st);
        QCOMPARE(read(device.get(), code), 0);
        const QStringList whole = snapshot(*st);
        for (int i = 0; i < whole.size(); ++i) {
            const QString name = whole[i].section('=', 0, 0);
            if (owns(sections, name))
                QVERIFY2(whole[i] != fresh[i], qPrintable(whole[i]));
            else
                QCOMPARE(whole[i], fresh[i]);
        }
        if (code == 800)
            QCOMPARE(st->AlarmConfig.InputAlarmTimeSpans.size(), 4);
        if (code == 700)
            QCOMPARE(st->RecordConfig.TimeSpanList.size(), 4);

        for (ConfigStore::Fault fault : {ConfigStore::Fault::Malformed, ConfigStore::Fault::Cut}) {
            m_sim.device(0)->store().setAnswerFault(code, fault);
            QCOMPARE(read(device.get(), code), -1);
            QCOMPARE(snapshot(*st), whole);
        }
        st->reset();
    }

    // the shared fuzz body hands its input to every new parser: fed devsim's document of a
    // code, it fills that code's sections
    void fuzzBodyReachesEveryNewParser()
    {
        RemoteCfgStore *st = RemoteCfgStore::instance();
        for (int code : kCodes) {
            QVERIFY(RemoteCfgStore::dispatchedCodes().contains(code));
            QFile f(DevSim::builtInDataDir() + QString("/%1.xml").arg(code));
            QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
            const QByteArray doc = f.readAll();
            st->reset();
            const QStringList fresh = snapshot(*st);
            fuzzRemoteCfgParsers(reinterpret_cast<const uint8_t *>(doc.constData()), size_t(doc.size()));
            const QStringList filled = snapshot(*st);
            for (int i = 0; i < filled.size(); ++i)
                if (owns(prefixesOf(code), filled[i]))
                    QVERIFY2(filled[i] != fresh[i], qPrintable(filled[i]));
        }
        st->reset();
    }

    void cleanupTestCase()
    {
        DVK_Loc_LogoutAll();
        DVK_SetStatusEventCallBack(nullptr, nullptr);
        DVK_SetAUXResponseCallBack(nullptr, nullptr);
        DVK_SetLogCallBack(nullptr, -1);
        DVK_Cleanup();
        m_sim.stop();
    }

private:
    // the page's read of the code, its answer handed to the store as the router does
    int read(DKV_DEV_INFO *device, int code)
    {
        rec.clear();
        RemoteCfgSender *sender = RemoteCfgSender::instance();
        const int sent = code == 1522 ? sender->sendDataCommand(device, code, 0, nullptr, -1)
                                      : sender->getConfig(device, code, nullptr, -1);
        if (sent != 0)
            return -100;
        if (!waitFor([&] { return !rec.answersFor(m_camera, code).isEmpty(); }))
            return -101;
        const Received r = rec.answersFor(m_camera, code).first();
        if (DVK_ANSWER_STATUS(r.value) != 0)
            return -102;
        return RemoteCfgStore::instance()->parseResponse(r.hasData ? r.data.constData() : nullptr, code);
    }
};

VANTORA_TEST_MAIN_CORE(TestRemoteCfgAlarmSections)
#include "tst_remotecfg_alarm_sections.moc"
