// The humanoid detection, humanoid alarm and thrown-object pages without a device: the rows
// and columns the answer and the capability record give, the fill from 1417, 1522 and 1429
// answers, what Save would send for them, and the write bodies byte for byte.

#include "app_globals.h"
#include "config_preview.h"
#include "push_button.h"
#include "remote_cfg_message_presenter.h"
#include "remote_cfg_store.h"
#include "smart/al_high_parabola_widget.h"
#include "smart/al_human_detection_widget.h"
#include "smart/al_humanoid_alarm_widget.h"
#include "smart/al_item_widget_factory.h"
#include "smart/humanoid_time_pairs.h"
#include "t_dev_capability_info.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTableWidget>
#include <QResizeEvent>
#include <QTest>

#include <memory>

namespace {

class Recorder : public RemoteCfgMessagePresenter {
public:
    QStringList texts;
    void information(QWidget *, const QString &, const QString &text) override { texts << text; }
};

TDevCapabilityInfo caps(const QStringList &flags)
{
    TDevCapabilityInfo c;
    for (const QString &f : flags) {
        if (f == "HumanFormDet_V1") c.HumanFormDet_V1 = 1;
        else if (f == "LightBoard_DoublePWM_IPC") c.LightBoard_DoublePWM_IPC = 1;
        else if (f == "iot_humanoid_alarm") c.iot_humanoid_alarm = 1;
        else if (f == "OfflinePushMsg") c.OfflinePushMsg = 1;
        else if (f == "SUPPORT_IOALARM") c.SUPPORT_IOALARM = 1;
        else if (f == "iot_ptz_track") c.iot_ptz_track = 1;
        else if (f == "SupportAlgorithmService") c.SupportAlgorithmService = 1;
        else if (f == "HA") c.HA_installed = 1;
        else qFatal("unknown flag %s", qPrintable(f));
    }
    return c;
}

QStringList headers(QTableWidget *t)
{
    QStringList h;
    for (int i = 0; t && i < t->columnCount(); ++i)
        h << t->horizontalHeaderItem(i)->text();
    return h;
}

QString shown(QWidget *cell)
{
    if (!AL_ItemWidgetFactory::slotShownSet(cell))
        return QString();
    return AL_ItemWidgetFactory::slotText(cell, AL_ItemWidgetFactory::SlotStart) + "-"
           + AL_ItemWidgetFactory::slotText(cell, AL_ItemWidgetFactory::SlotEnd);
}

// the column's four rows as shown, "" for an empty one
QStringList column(AL_ItemWidgetFactory *f, int c)
{
    QStringList out;
    for (int r = 0; r < 4; ++r)
        out << shown(f->slotCell(r, c));
    return out;
}

int feed(int code, const QByteArray &answer)
{
    return RemoteCfgStore::instance()->parseResponse(answer.constData(), code);
}

// the element names of a body, in order
QStringList elements(const QByteArray &body)
{
    QStringList out;
    for (const QByteArray &line : body.split('\n'))
        if (line.startsWith('<') && !line.startsWith("</"))
            out << QString::fromLatin1(line.mid(1)).trimmed().remove('>');
    return out;
}

const QByteArray kDetection =
    "<SmartConfig><HumanFormDetection Enable=\"1\" DefEnable=\"0\" ShowAlarmCount=\"1\" DetectionSens=\"50\""
    " DefDetectionSens=\"80\" LightAlarmEnable=\"1\" DefLightAlarmEnable=\"0\" Lightduration=\"20\""
    " DefLightduration=\"10\" DefLightdurationRange=\"5,60\" LightScheduleMode=\"2\" DefLightScheduleMode=\"0\""
    " LightAlarmPeriodNum=\"2\" LightAlarmPeriod=\"[08:00:00-12:00:00],[14:00:00-18:00:00],\" AudioAlarmEnable=\"0\""
    " DefAudioAlarmEnable=\"1\" AudioAlarmTimes=\"3\" DefAudioAlarmTimes=\"2\" DefAudioAlarmTimesRange=\"1,10\""
    " AudioScheduleMode=\"2\" DefAudioScheduleMode=\"1\" AudioAlarmPeriodNum=\"1\""
    " AudioAlarmPeriod=\"[20:00:00-23:59:59],\" />%PUSH%</SmartConfig>";

QByteArray detection(const QByteArray &push = {}, const QByteArray &from = {}, const QByteArray &to = {})
{
    QByteArray a = kDetection;
    a.replace("%PUSH%", push);
    if (!from.isEmpty())
        a.replace(from, to);
    return a;
}

QByteArray pushElement(const QByteArray &pairs)
{
    return "<HumanDetectAlarmPushTime OfflinePush=\"1\" ScheduleMode=\"2\" " + pairs + " />";
}

const QByteArray kAlarm =
    "<HumanAlarmConfig>"
    "<HumanAlarm Enable=\"1\" DetectionSens=\"50\" OfflinePush=\"1\" AlarmShow=\"1\" />"
    "<LightAlarm Enable=\"1\" duration=\"30\" ScheduleMode=\"2\" AlarmStartTime0=\"00:00:00\" AlarmEndTime0=\"00:00:00\""
    " AlarmStartTime1=\"00:00:00\" AlarmEndTime1=\"00:00:00\" AlarmStartTime2=\"18:00:00\" AlarmEndTime2=\"23:00:00\""
    " AlarmStartTime3=\"00:00:00\" AlarmEndTime3=\"00:00:00\" />"
    "<AudioAlarm Enable=\"0\" AlarmTimes=\"2\" ScheduleMode=\"1\" AlarmStartTime0=\"20:00:00\" AlarmEndTime0=\"22:00:00\" />"
    "<TrackAlarm Enable=\"1\" ScheduleMode=\"2\" AlarmStartTime=\"08:00:00\" AlarmEndTime=\"18:00:00\""
    " AlarmStartTime1=\"00:00:00\" AlarmEndTime1=\"00:00:00\" AlarmStartTime2=\"00:00:00\" AlarmEndTime2=\"00:00:00\""
    " AlarmStartTime3=\"00:00:00\" AlarmEndTime3=\"00:00:00\" />"
    "<AlarmPushTime ScheduleMode=\"2\" AlarmStartTime=\"07:00:00\" AlarmEndTime=\"09:00:00\" AlarmStartTime1=\"\""
    " AlarmEndTime1=\"17:00:00\" AlarmStartTime2=\"25:00:00\" AlarmEndTime2=\"26:00:00\" AlarmStartTime3=\"19:00:00\""
    " AlarmEndTime3=\"20:00:00\" />"
    "<IoAlarm Enable=\"1\" ScheduleMode=\"2\" AlarmStartTime0=\"01:00:00\" AlarmEndTime0=\"02:00:00\" />"
    "</HumanAlarmConfig>";

QByteArray alarm(const QByteArray &from = {}, const QByteArray &to = {})
{
    QByteArray a = kAlarm;
    if (!from.isEmpty())
        a.replace(from, to);
    return a;
}

QByteArray parabola(int max, const QByteArray &coordinates, int num)
{
    return "<config algorithmId=\"HA\"><highAltitudeParabolic Enable=\"1\" DetectionSens=\"50\" ShowTrackLine=\"0\""
           " ShowAlarmLine=\"1\" MaxCoordinateCapability=\""
           + QByteArray::number(max) + "\" LineCoordinatesNum=\"" + QByteArray::number(num)
           + "\" VideoResolution=\"1600*900\" LineCoordinates=\"" + coordinates + "\" /></config>";
}

} // namespace

class TestSmartHumanoidPages : public QObject {
    Q_OBJECT

    Recorder m_boxes;
    std::unique_ptr<AL_HumanDetection_Widget> m_detection;
    std::unique_ptr<AL_HumanoidAlarm_Widget> m_alarm;
    std::unique_ptr<AL_HighParabola_Widget> m_parabola;

    AL_HumanDetection_Widget *detectionPage(const QStringList &flags, const QByteArray &answer)
    {
        m_detection = std::make_unique<AL_HumanDetection_Widget>(nullptr, nullptr);
        const TDevCapabilityInfo c = caps(flags);
        m_detection->setCapability(&c);
        if (feed(1417, answer) < 0)
            return nullptr;
        m_detection->onRefreshUI();
        return m_detection.get();
    }

    AL_HumanoidAlarm_Widget *alarmPage(const QStringList &flags, int devMType, const QByteArray &answer)
    {
        m_alarm = std::make_unique<AL_HumanoidAlarm_Widget>(nullptr, nullptr);
        const TDevCapabilityInfo c = caps(flags);
        m_alarm->setCapability(&c);
        m_alarm->setDevMType(devMType);
        if (feed(1522, answer) < 0)
            return nullptr;
        m_alarm->onRefreshUI();
        return m_alarm.get();
    }

    AL_HighParabola_Widget *parabolaPage(const QByteArray &answer)
    {
        m_parabola = std::make_unique<AL_HighParabola_Widget>(nullptr, nullptr);
        const TDevCapabilityInfo c = caps({"SupportAlgorithmService", "HA"});
        m_parabola->setCapability(&c);
        if (feed(1429, answer) < 0)
            return nullptr;
        m_parabola->onRefreshUI();
        // the size the preview's shape rules see, as a shown preview has it
        QWidget *view = m_parabola->factory()->previewView();
        view->resize(640, 360);
        QResizeEvent resized(QSize(640, 360), QSize());
        QCoreApplication::sendEvent(view, &resized);
        return m_parabola.get();
    }

    QByteArray detectionBody()
    {
        human_detection::SaveValues v;
        return m_detection->saveValues(&v) ? human_detection::body(v) : QByteArray();
    }

    QByteArray alarmBody()
    {
        humanoid_alarm::SaveValues v;
        return m_alarm->saveValues(&v) ? humanoid_alarm::body(v) : QByteArray();
    }

    high_parabola::SaveValues parabolaSave()
    {
        high_parabola::SaveValues v;
        m_parabola->saveValues(&v);
        return v;
    }

private slots:
    void initTestCase()
    {
        renderMode = 1;   // the software preview: no GL context is needed offscreen
        RemoteCfgMessagePresenter::set(&m_boxes);
    }
    void cleanupTestCase()
    {
        m_detection.reset();
        m_alarm.reset();
        m_parabola.reset();
        RemoteCfgMessagePresenter::set(nullptr);
        renderMode = 0;
    }
    void init()
    {
        RemoteCfgStore::instance()->reset();
        m_boxes.texts.clear();
    }
    void cleanup()
    {
        m_detection.reset();
        m_alarm.reset();
        m_parabola.reset();
    }

    // ---- humanoid detection

    void detectionCases_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("lightBoard");
        QTest::addColumn<QStringList>("tableHeaders");   // empty: not checked
        QTest::addColumn<QStringList>("cells");          // "column:row1|row2|row3|row4"
        QTest::addColumn<QStringList>("sent");           // lines the body holds
        QTest::addColumn<QStringList>("notSent");

        const QStringList three{"Time slot", "Light alarm period", "Audible alarm period"};
        QTest::newRow("no push element on the first refresh")
            << detection() << true << three << QStringList{"1:08:00:00-12:00:00|14:00:00-18:00:00||"}
            << QStringList{"<HumanFormDetection", "LightAlarmPeriod=\"[08:00:00-12:00:00],[14:00:00-18:00:00],\""}
            << QStringList{"<SmartConfig>", "HumanDetectAlarmPushTime"};
        QTest::newRow("no ShowAlarmCount hides the check and still sends it")
            << detection({}, " ShowAlarmCount=\"1\"", "") << true << three << QStringList{}
            << QStringList{"ShowAlarmCount=\"0\""} << QStringList{};
        QTest::newRow("LightAlarmPeriodNum 0 leaves its column")
            << detection({}, "LightAlarmPeriodNum=\"2\"", "LightAlarmPeriodNum=\"0\"") << true << three
            << QStringList{"1:|||", "2:20:00:00-23:59:59|||"}
            << QStringList{"LightAlarmPeriodNum=\"0\"", "LightAlarmPeriod=\"\""} << QStringList{};
        QTest::newRow("five items with a count of 5 fill four rows")
            << detection({}, "LightAlarmPeriodNum=\"2\" LightAlarmPeriod=\"[08:00:00-12:00:00],[14:00:00-18:00:00],\"",
                         "LightAlarmPeriodNum=\"5\" LightAlarmPeriod=\"[01:00:00-02:00:00],[03:00:00-04:00:00],"
                         "[05:00:00-06:00:00],[07:00:00-08:00:00],[09:00:00-10:00:00],\"")
            << true << three
            << QStringList{"1:01:00:00-02:00:00|03:00:00-04:00:00|05:00:00-06:00:00|07:00:00-08:00:00"}
            << QStringList{"LightAlarmPeriodNum=\"4\""} << QStringList{"09:00:00"};
        QTest::newRow("push pairs with only the second set")
            << detection(pushElement("AlarmStartTime=\"00:00:00\" AlarmEndTime=\"00:00:00\" AlarmStartTime1=\"15:00:00\""
                                     " AlarmEndTime1=\"17:00:00\" AlarmStartTime2=\"00:00:00\" AlarmEndTime2=\"00:00:00\""))
            << true << (QStringList(three) << "Alarm push peroid") << QStringList{"3:15:00:00-17:00:00|||"}
            << QStringList{"<SmartConfig><HumanFormDetection", "<HumanDetectAlarmPushTime", "OfflinePush=\"1\"",
                           "AlarmStartTime=\"15:00:00\"", "AlarmEndTime=\"17:00:00\"", "AlarmStartTime1=\"00:00:00\"",
                           "AlarmEndTime3=\"00:00:00\"", "</SmartConfig>"}
            << QStringList{};
        // a time that is empty or no time is no slot (the third pair), never midnight
        QTest::newRow("empty and invalid push times are no slot")
            << detection(pushElement("AlarmStartTime=\"\" AlarmEndTime=\"10:00:00\" AlarmStartTime1=\"25:61:00\""
                                     " AlarmEndTime1=\"x\" AlarmStartTime2=\"12:00:00\" AlarmEndTime2=\"13:00:00\""))
            << true << QStringList{} << QStringList{"3:12:00:00-13:00:00|||"}
            << QStringList{"AlarmStartTime=\"12:00:00\"", "AlarmEndTime=\"13:00:00\""} << QStringList{};
        QTest::newRow("without the light board the rows are hidden but sent")
            << detection() << false << three << QStringList{}
            << QStringList{"LightAlarmEnable=\"1\"", "Lightduration=\"20\"", "LightScheduleMode=\"2\"",
                           "AudioAlarmTimes=\"3\"", "AudioAlarmPeriodNum=\"1\""}
            << QStringList{};
        QTest::newRow("a range of 1 to 20 shows 15 repetitions")
            << detection({}, "AudioAlarmTimes=\"3\" DefAudioAlarmTimes=\"2\" DefAudioAlarmTimesRange=\"1,10\"",
                         "AudioAlarmTimes=\"15\" DefAudioAlarmTimes=\"2\" DefAudioAlarmTimesRange=\"1,20\"")
            << true << QStringList{} << QStringList{} << QStringList{"AudioAlarmTimes=\"15\""} << QStringList{};
    }
    void detectionCases()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, lightBoard);
        QFETCH(QStringList, tableHeaders);
        QFETCH(QStringList, cells);
        QFETCH(QStringList, sent);
        QFETCH(QStringList, notSent);
        QStringList flags{"HumanFormDet_V1"};
        if (lightBoard)
            flags << "LightBoard_DoublePWM_IPC";
        AL_HumanDetection_Widget *p = detectionPage(flags, answer);
        QVERIFY(p);
        AL_ItemWidgetFactory *f = p->factory();
        const bool push = answer.contains("HumanDetectAlarmPushTime");
        QCOMPARE(f->m_alarmPushCheck != nullptr, push);
        QCOMPARE(f->m_alarmPushArmingModeCombo != nullptr, push);
        QCOMPARE(f->m_alarmPushColumn, push ? 3 : -1);
        QVERIFY(p->defaultButton()->isHidden());
        QCOMPARE(f->m_showIdentifyBoxCheck->isHidden(), !answer.contains("ShowAlarmCount"));
        QCOMPARE(f->m_timeSlotTable->isHidden(), !lightBoard);
        QCOMPARE(f->m_lightAlarmCombo->isHidden(), !lightBoard);
        QCOMPARE(f->m_audioAlarmTimesSlider->isHidden(), !lightBoard);
        if (!tableHeaders.isEmpty())
            QCOMPARE(headers(f->m_timeSlotTable), tableHeaders);
        for (const QString &c : cells) {
            const int col = c.section(':', 0, 0).toInt();
            QCOMPARE(column(f, col).join('|'), c.section(':', 1));
        }
        if (answer.contains("AudioAlarmTimes=\"15\""))
            QCOMPARE(f->m_audioAlarmTimesEdit->text(), QString("15"));
        const QByteArray body = detectionBody();
        QVERIFY(!body.isEmpty());
        for (const QString &s : sent)
            QVERIFY2(body.contains(s.toUtf8()), qPrintable(s + " in\n" + body));
        for (const QString &s : notSent)
            QVERIFY2(!body.contains(s.toUtf8()), qPrintable(s + " in\n" + body));
    }

    void detectionCountZeroKeepsWhatTheColumnShowed()
    {
        AL_HumanDetection_Widget *p = detectionPage({"HumanFormDet_V1", "LightBoard_DoublePWM_IPC"}, detection());
        QVERIFY(p);
        QCOMPARE(column(p->factory(), 1).join('|'), QString("08:00:00-12:00:00|14:00:00-18:00:00||"));
        feed(1417, detection({}, "LightAlarmPeriodNum=\"2\"", "LightAlarmPeriodNum=\"0\""));
        p->onRefreshUI();
        QCOMPARE(column(p->factory(), 1).join('|'), QString("08:00:00-12:00:00|14:00:00-18:00:00||"));
    }

    void detectionSensitivityAndDefault()
    {
        AL_HumanDetection_Widget *p = detectionPage({"HumanFormDet_V1"}, detection({}, " ShowAlarmCount=\"1\"", ""));
        QVERIFY(p);
        AL_ItemWidgetFactory *f = p->factory();
        QCOMPARE(f->m_sensitivityLevelEdit->text(), QString("standard+"));   // 50
        QCOMPARE(f->sensitivityValue(), 65);
        QCOMPARE(f->m_lightAlarmDurationSlider->minimum(), 5);
        p->onDefaultBtnClicked();
        QCOMPARE(f->m_sensitivityLevelEdit->text(), QString("high"));   // DefDetectionSens 80
        QCOMPARE(f->m_audioAlarmCombo->currentIndex(), 1);
        QCOMPARE(f->m_lightAlarmDurationEdit->text(), QString("10 s"));
        QCOMPARE(column(f, 1).join('|'), QString("00:00:00-23:59:59|||"));
        QCOMPARE(column(f, 2).join('|'), QString("00:00:00-23:59:59|||"));
        QVERIFY(detectionBody().contains("ShowAlarmCount=\"1\""));   // Default checked the hidden box
        // "Night arming" disables the light column's cells, "Custom arming" enables them
        f->m_enableCombo->setCurrentIndex(1);   // Default's "Forbidden" disabled the table
        f->m_lightArmingModeCombo->setCurrentIndex(1);
        QVERIFY(!f->slotCell(0, 1)->isEnabled());
        f->m_lightArmingModeCombo->setCurrentIndex(2);
        QVERIFY(f->slotCell(0, 1)->isEnabled());
    }

    void detectionPushOnlyForTheDeviceThatSentIt()
    {
        // built with this device's push element: a store reset for another device drops it
        AL_HumanDetection_Widget *p =
            detectionPage({"HumanFormDet_V1"}, detection(pushElement("AlarmStartTime=\"09:00:00\" AlarmEndTime=\"11:00:00\"")));
        QVERIFY(p);
        QVERIFY(detectionBody().startsWith("<SmartConfig>"));
        RemoteCfgStore::instance()->reset();
        feed(1417, detection());
        p->onRefreshUI();
        QVERIFY(detectionBody().startsWith("<HumanFormDetection\r\n"));
        // a page built after the reset has no push controls at all
        p = detectionPage({"HumanFormDet_V1"}, detection());
        QVERIFY(!p->factory()->m_alarmPushCheck);
        QCOMPARE(p->factory()->m_timeSlotTable->columnCount(), 3);
    }

    void detectionBodiesByteForByte()
    {
        human_detection::SaveValues v;
        v.enable = 1;
        v.showAlarmCount = 0;
        v.detectionSens = 65;
        v.lightAlarmEnable = 1;
        v.lightduration = 20;
        v.lightScheduleMode = 2;
        v.lightAlarmPeriodNum = 1;
        v.lightAlarmPeriod = "[08:00:00-12:00:00],";
        v.audioAlarmEnable = 0;
        v.audioAlarmTimes = 3;
        v.audioScheduleMode = 1;
        v.audioAlarmPeriodNum = 0;
        const QByteArray element = "<HumanFormDetection\r\nEnable=\"1\"\r\nShowAlarmCount=\"0\"\r\nDetectionSens=\"65\"\r\n"
                                   "LightAlarmEnable=\"1\"\r\nLightduration=\"20\"\r\nLightScheduleMode=\"2\"\r\n"
                                   "LightAlarmPeriodNum=\"1\"\r\nLightAlarmPeriod=\"[08:00:00-12:00:00],\"\r\n"
                                   "AudioAlarmEnable=\"0\"\r\nAudioAlarmTimes=\"3\"\r\nAudioScheduleMode=\"1\"\r\n"
                                   "AudioAlarmPeriodNum=\"0\"\r\nAudioAlarmPeriod=\"\"\r\n/>\r\n";
        QCOMPARE(human_detection::body(v), element);
        v.push = true;
        v.offlinePush = 1;
        v.pushScheduleMode = 2;
        v.pushTimes = QStringList{"15:00:00", "17:00:00", "00:00:00", "00:00:00",
                                  "00:00:00", "00:00:00", "00:00:00", "00:00:00"};
        QCOMPARE(human_detection::body(v),
                 "<SmartConfig>" + element
                     + "<HumanDetectAlarmPushTime\r\nOfflinePush=\"1\"\r\nScheduleMode=\"2\"\r\n"
                       "AlarmStartTime=\"15:00:00\"\r\nAlarmEndTime=\"17:00:00\"\r\nAlarmStartTime1=\"00:00:00\"\r\n"
                       "AlarmEndTime1=\"00:00:00\"\r\nAlarmStartTime2=\"00:00:00\"\r\nAlarmEndTime2=\"00:00:00\"\r\n"
                       "AlarmStartTime3=\"00:00:00\"\r\nAlarmEndTime3=\"00:00:00\"\r\n/>\r\n</SmartConfig>");
    }

    // ---- humanoid alarm

    void alarmCases_data()
    {
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<int>("devMType");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("tableHeaders");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<QStringList>("bodyElements");
        QTest::addColumn<QStringList>("sent");

        const QStringList three{"Time slot", "Light alarm period", "Audible alarm period"};
        QTest::newRow("no offline push")
            << QStringList{"iot_humanoid_alarm", "SUPPORT_IOALARM", "iot_ptz_track"} << 101 << alarm()
            << (QStringList(three) << "IO alarm period" << "Track alram period") << true
            << QStringList{"HumanAlarmConfig", "TrackAlarm", "AudioAlarm", "IoAlarm"} << QStringList{};
        QTest::newRow("model type other than 101")
            << QStringList{"iot_humanoid_alarm", "OfflinePushMsg"} << 100 << alarm() << three << true
            << QStringList{"HumanAlarmConfig", "AudioAlarm"} << QStringList{};
        QTest::newRow("offline push at 101, no IO and no track")
            << QStringList{"iot_humanoid_alarm", "OfflinePushMsg"} << 101 << alarm()
            << (QStringList(three) << "Alarm push peroid") << false
            << QStringList{"HumanAlarmConfig", "HumanAlarm", "LightAlarm", "AudioAlarm", "AlarmPushTime"}
            << QStringList{"DetectionSens=\"65\"", "OfflinePush=\"1\"", "AlarmShow=\"1\"", "duration=\"30\""};
        QTest::newRow("track without AlarmEndTime2 sends Enable only")
            << QStringList{"iot_humanoid_alarm", "iot_ptz_track"} << 101
            << alarm(" AlarmStartTime2=\"00:00:00\" AlarmEndTime2=\"00:00:00\" AlarmStartTime3=\"00:00:00\" AlarmEndTime3=\"00:00:00\" />"
                     "<AlarmPushTime",
                     " AlarmStartTime2=\"00:00:00\" AlarmStartTime3=\"00:00:00\" AlarmEndTime3=\"00:00:00\" />"
                     "<AlarmPushTime")
            << (QStringList(three) << "Track alram period") << true << QStringList{"HumanAlarmConfig", "TrackAlarm", "AudioAlarm"}
            << QStringList{"<TrackAlarm\nEnable=\"1\"\n/>\n"};
        QTest::newRow("only the third light pair set")
            << QStringList{"iot_humanoid_alarm", "OfflinePushMsg"} << 101 << alarm() << QStringList{} << false
            << QStringList{}
            << QStringList{"<LightAlarm\nEnable=\"1\"\nduration=\"30\"\nScheduleMode=\"2\"\nAlarmStartTime0=\"18:00:00\"\n"
                           "AlarmEndTime0=\"23:00:00\"\nAlarmStartTime1=\"00:00:00\"\nAlarmEndTime1=\"00:00:00\"\n"
                           "AlarmStartTime2=\"00:00:00\"\nAlarmEndTime2=\"00:00:00\"\nAlarmStartTime3=\"00:00:00\"\n"
                           "AlarmEndTime3=\"00:00:00\"\n/>"};
        // an empty or broken time (pairs 2 and 3) is no slot: 07-09 and 19-20 fill rows 1 and 2
        QTest::newRow("empty and invalid times are no slot")
            << QStringList{"iot_humanoid_alarm", "OfflinePushMsg"} << 101 << alarm() << QStringList{} << false
            << QStringList{}
            << QStringList{"<AlarmPushTime\nScheduleMode=\"2\"\nAlarmStartTime=\"07:00:00\"\nAlarmEndTime=\"09:00:00\"\n"
                           "AlarmStartTime1=\"19:00:00\"\nAlarmEndTime1=\"20:00:00\"\nAlarmStartTime2=\"00:00:00\""};
        QTest::newRow("sensitivity 0 goes back as 3")
            << QStringList{"iot_humanoid_alarm", "OfflinePushMsg"} << 101
            << alarm("DetectionSens=\"50\"", "DetectionSens=\"0\"") << QStringList{} << false << QStringList{}
            << QStringList{"DetectionSens=\"3\""};
        QTest::newRow("schedule mode 3 goes back as -1")
            << QStringList{"iot_humanoid_alarm"} << 101 << alarm("ScheduleMode=\"1\"", "ScheduleMode=\"3\"")
            << QStringList{} << true << QStringList{} << QStringList{"<AudioAlarm\nEnable=\"0\"\nAlarmTimes=\"2\"\nScheduleMode=\"-1\""};
    }
    void alarmCases()
    {
        QFETCH(QStringList, flags);
        QFETCH(int, devMType);
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, tableHeaders);
        QFETCH(bool, locked);
        QFETCH(QStringList, bodyElements);
        QFETCH(QStringList, sent);
        AL_HumanoidAlarm_Widget *p = alarmPage(flags, devMType, answer);
        QVERIFY(p);
        AL_ItemWidgetFactory *f = p->factory();
        QVERIFY(p->defaultButton()->isHidden());
        if (!tableHeaders.isEmpty())
            QCOMPARE(headers(f->m_timeSlotTable), tableHeaders);
        QCOMPARE(f->m_alarmPushColumn >= 0, flags.contains("OfflinePushMsg") && devMType == 101);
        // what Save leaves out cannot be edited, and shows the device's values
        for (QWidget *w : std::initializer_list<QWidget *>{f->m_enableCombo, f->m_sensitivitySlider,
                                                           f->m_humanoidTraceCombo, f->m_alarmPushCombo,
                                                           f->m_lightAlarmCombo, f->m_lightAlarmDurationSlider,
                                                           f->m_lightArmingModeCombo, f->slotCell(0, 1)})
            QCOMPARE(w->isEnabled(), !locked);
        QCOMPARE(f->m_enableCombo->currentIndex(), 1);
        QCOMPARE(f->m_lightAlarmDurationEdit->text(), QString("30 s"));
        QCOMPARE(shown(f->slotCell(0, 1)), QString("18:00:00-23:00:00"));
        // the things the device takes from every model stay editable
        QVERIFY(f->m_audioAlarmCombo->isEnabled() && f->m_humanoidTrackCombo->isEnabled());
        QVERIFY(f->m_redBlueLightCombo->isEnabled() && f->m_audioArmingModeCombo->isEnabled());

        const bool track = flags.contains("iot_ptz_track");
        const bool fullTrack = track && answer.contains("AlarmEndTime2=\"00:00:00\" AlarmStartTime3");
        QCOMPARE(f->m_humanoidTrackCombo->isHidden(), !track);
        QCOMPARE(f->m_trackArmingModeCombo->isHidden(), !fullTrack);
        if (f->m_trackAlarmColumn >= 0)
            QCOMPARE(f->m_timeSlotTable->isColumnHidden(f->m_trackAlarmColumn), !fullTrack);
        QCOMPARE(f->m_redBlueLightCombo->isHidden(), !flags.contains("SUPPORT_IOALARM"));

        const QByteArray body = alarmBody();
        QVERIFY(body.endsWith("</HumanAlarmConfig>\n"));
        if (!bodyElements.isEmpty())
            QCOMPARE(elements(body), bodyElements);
        for (const QString &s : sent)
            QVERIFY2(body.contains(s.toUtf8()), qPrintable(s + " in\n" + body));
    }

    void alarmSensitivityAndSliders()
    {
        AL_HumanoidAlarm_Widget *p = alarmPage({"iot_humanoid_alarm", "OfflinePushMsg"}, 101, alarm());
        QVERIFY(p);
        AL_ItemWidgetFactory *f = p->factory();
        QCOMPARE(f->m_sensitivityLevelEdit->text(), QString("standard+"));   // 50
        QVERIFY(alarmBody().contains("DetectionSens=\"65\""));
        // the fill lowered both minimums to 0
        f->m_lightAlarmDurationSlider->setValue(0);
        f->m_audioAlarmTimesSlider->setValue(0);
        QVERIFY(alarmBody().contains("duration=\"0\""));
        QVERIFY(alarmBody().contains("AlarmTimes=\"0\""));
    }

    void forbiddenDisablesYetSaveSends()
    {
        AL_HumanoidAlarm_Widget *p =
            alarmPage({"iot_humanoid_alarm", "OfflinePushMsg", "SUPPORT_IOALARM", "iot_ptz_track"}, 101, alarm());
        QVERIFY(p);
        AL_ItemWidgetFactory *f = p->factory();
        f->m_enableCombo->setCurrentIndex(0);
        for (QWidget *w : std::initializer_list<QWidget *>{
                 f->m_sensitivitySlider, f->m_lightAlarmCombo, f->m_lightAlarmDurationSlider, f->m_audioAlarmCombo,
                 f->m_audioAlarmTimesSlider, f->m_audioArmingModeCombo, f->m_alarmPushArmingModeCombo,
                 f->m_redBlueArmingModeCombo, f->m_trackArmingModeCombo, f->m_timeSlotTable, f->m_humanoidTrackCombo,
                 f->m_humanoidTraceCombo, f->m_alarmPushCombo, f->m_redBlueLightCombo})
            QVERIFY(!w->isEnabled());
        QVERIFY(f->m_enableCombo->isEnabled());
        const QByteArray body = alarmBody();
        for (const char *s : {"<HumanAlarm\nEnable=\"0\"\nDetectionSens=\"65\"\nOfflinePush=\"1\"\nAlarmShow=\"1\"",
                              "<IoAlarm\nEnable=\"1\"\nScheduleMode=\"2\"\nAlarmStartTime0=\"01:00:00\"",
                              "<TrackAlarm\nEnable=\"1\"\nScheduleMode=\"2\"\nAlarmStartTime=\"08:00:00\""})
            QVERIFY2(body.contains(s), body.constData());
        // "Enable" again: on a model that sends everything, everything is editable again
        f->m_enableCombo->setCurrentIndex(1);
        QVERIFY(f->m_lightAlarmCombo->isEnabled() && f->m_humanoidTraceCombo->isEnabled());
    }

    void missingColumnSendsTheAnswersTimes()
    {
        // built at model type 100 (no push column); 1030 then says 101: AlarmPushTime goes
        // with the times and mode of the last answer, not zeros
        AL_HumanoidAlarm_Widget *p = alarmPage({"iot_humanoid_alarm", "OfflinePushMsg"}, 100, alarm());
        QVERIFY(p);
        QCOMPARE(p->factory()->m_alarmPushColumn, -1);
        QVERIFY(!p->factory()->m_lightAlarmCombo->isEnabled());
        p->setDevMType(101);
        const QByteArray body = alarmBody();
        QVERIFY2(body.contains("<AlarmPushTime\nScheduleMode=\"2\"\nAlarmStartTime=\"07:00:00\"\nAlarmEndTime=\"09:00:00\"\n"
                               "AlarmStartTime1=\"00:00:00\"\nAlarmEndTime1=\"17:00:00\"\nAlarmStartTime2=\"00:00:00\"\n"
                               "AlarmEndTime2=\"00:00:00\"\nAlarmStartTime3=\"19:00:00\"\nAlarmEndTime3=\"20:00:00\"\n/>"),
                 body.constData());
    }

    void alarmDefaultReturnsToTheAnswer()
    {
        AL_HumanoidAlarm_Widget *p = alarmPage({"iot_humanoid_alarm", "OfflinePushMsg"}, 101, alarm());
        QVERIFY(p);
        AL_ItemWidgetFactory *f = p->factory();
        f->m_lightAlarmDurationSlider->setValue(5);
        f->m_humanoidTraceCombo->setCurrentIndex(0);
        p->onDefaultBtnClicked();
        QCOMPARE(f->m_lightAlarmDurationSlider->value(), 30);
        QCOMPARE(f->m_humanoidTraceCombo->currentIndex(), 1);
        for (int c : {1, 2, 3})
            QCOMPARE(column(f, c).join('|'), QString("00:00:00-23:59:59|||"));
    }

    void alarmBodiesByteForByte()
    {
        humanoid_alarm::SaveValues v;
        v.audioEnable = 1;
        v.audioTimes = 2;
        v.audioScheduleMode = 2;
        v.audioTimes8 = QStringList{"20:00:00", "22:00:00", "00:00:00", "00:00:00",
                                    "00:00:00", "00:00:00", "00:00:00", "00:00:00"};
        const QByteArray audio = "<AudioAlarm\nEnable=\"1\"\nAlarmTimes=\"2\"\nScheduleMode=\"2\"\nAlarmStartTime0=\"20:00:00\"\n"
                                 "AlarmEndTime0=\"22:00:00\"\nAlarmStartTime1=\"00:00:00\"\nAlarmEndTime1=\"00:00:00\"\n"
                                 "AlarmStartTime2=\"00:00:00\"\nAlarmEndTime2=\"00:00:00\"\nAlarmStartTime3=\"00:00:00\"\n"
                                 "AlarmEndTime3=\"00:00:00\"\n/>\n";
        QCOMPARE(humanoid_alarm::body(v), "<HumanAlarmConfig>\n" + audio + "</HumanAlarmConfig>\n");

        const QStringList zeros{"00:00:00", "00:00:00", "00:00:00", "00:00:00",
                                "00:00:00", "00:00:00", "00:00:00", "00:00:00"};
        v.track = humanoid_alarm::SaveValues::Track::EnableOnly;
        v.trackEnable = 1;
        v.human = true;
        v.enable = 1;
        v.detectionSens = 65;
        v.offlinePush = 0;
        v.alarmShow = 1;
        v.lightEnable = 1;
        v.lightDuration = 30;
        v.lightScheduleMode = 0;
        v.lightTimes = zeros;
        v.pushScheduleMode = 1;
        v.pushTimes = zeros;
        v.io = true;
        v.ioEnable = 0;
        v.ioScheduleMode = 2;
        v.ioTimes = zeros;
        const QByteArray z0 = "AlarmStartTime0=\"00:00:00\"\nAlarmEndTime0=\"00:00:00\"\nAlarmStartTime1=\"00:00:00\"\n"
                              "AlarmEndTime1=\"00:00:00\"\nAlarmStartTime2=\"00:00:00\"\nAlarmEndTime2=\"00:00:00\"\n"
                              "AlarmStartTime3=\"00:00:00\"\nAlarmEndTime3=\"00:00:00\"\n";
        const QByteArray z = "AlarmStartTime=\"00:00:00\"\nAlarmEndTime=\"00:00:00\"\nAlarmStartTime1=\"00:00:00\"\n"
                             "AlarmEndTime1=\"00:00:00\"\nAlarmStartTime2=\"00:00:00\"\nAlarmEndTime2=\"00:00:00\"\n"
                             "AlarmStartTime3=\"00:00:00\"\nAlarmEndTime3=\"00:00:00\"\n";
        QCOMPARE(humanoid_alarm::body(v),
                 "<HumanAlarmConfig>\n<TrackAlarm\nEnable=\"1\"\n/>\n"
                 "<HumanAlarm\nEnable=\"1\"\nDetectionSens=\"65\"\nOfflinePush=\"0\"\nAlarmShow=\"1\"\n/>\n"
                 "<LightAlarm\nEnable=\"1\"\nduration=\"30\"\nScheduleMode=\"0\"\n"
                     + z0 + "/>\n" + audio + "<AlarmPushTime\nScheduleMode=\"1\"\n" + z
                     + "/>\n<IoAlarm\nEnable=\"0\"\nScheduleMode=\"2\"\n" + z0 + "/>\n</HumanAlarmConfig>\n");
        v.track = humanoid_alarm::SaveValues::Track::Full;
        v.trackScheduleMode = 2;
        v.trackTimes = zeros;
        QVERIFY(humanoid_alarm::body(v).startsWith("<HumanAlarmConfig>\n<TrackAlarm\nEnable=\"1\"\nScheduleMode=\"2\"\n" + z
                                                   + "/>\n<HumanAlarm\n"));
    }

    // ---- thrown objects

    void parabolaCases_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("action");   // "", "default", "redraw", "draw", "remember"
        QTest::addColumn<QString>("coordinates");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("max");

        const QByteArray four = parabola(4, "[100,100],[1500,100],[1500,800],[100,800]", 4);
        QTest::newRow("save right after a refresh")
            << four << "" << "[100,100],[1500,100],[1500,800],[100,800]," << 4 << 4;
        QTest::newRow("default") << four << "default" << "[1,1],[1599,1],[1599,899],[1,899]," << 4 << 4;
        QTest::newRow("redraw without a click") << four << "redraw" << "[1,1],[1599,1],[1599,899],[1,899]," << 4 << 4;
        QTest::newRow("two corners drawn") << four << "draw" << "[800,225],[1597,897]," << 2 << 4;
        QTest::newRow("remembered corners with gaps") << four << "remember" << "[100,100],[0,0],[1500,800]," << 3 << 4;
        QTest::newRow("no corners") << parabola(0, "[100,100],[1500,100]", 2) << "" << "" << 0 << 0;
        QTest::newRow("more corners than the area holds")
            << parabola(6, "[10,10],[20,10],[20,20],[10,20],[5,5],[6,6]", 6) << ""
            << "[10,10],[20,10],[20,20],[10,20]," << 4 << 4;
    }
    void parabolaCases()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, action);
        QFETCH(QString, coordinates);
        QFETCH(int, count);
        QFETCH(int, max);
        AL_HighParabola_Widget *p = parabolaPage(answer);
        QVERIFY(p);
        AL_ItemWidgetFactory *f = p->factory();
        OverlayEditor *o = f->overlay();
        QCOMPARE(o->m_parabolaPointCount, max);
        if (action == "default") {
            p->onDefaultBtnClicked();
        } else if (action == "redraw") {
            f->m_redrawButton->click();
            QVERIFY(o->m_parabolaEditable);
        } else if (action == "draw") {
            o->m_parabolaPoints[0] = QPoint(320, 90);
            o->m_parabolaPoints[1] = QPoint(639, 359);
        } else if (action == "remember") {
            p->parseAreaCoordinates("[100,100],[0,0],[1500,800],[0,0]", 4);
        }
        const high_parabola::SaveValues v = parabolaSave();
        QCOMPARE(v.lineCoordinates, coordinates);
        QCOMPARE(v.lineCoordinatesNum, count);
        QCOMPARE(v.maxCoordinateCapability, max);
        // what goes is what a Save without a new drawing sends next
        p->onSaveBtnClicked();   // no device: refused at once, the drawing stays
        QCOMPARE(m_boxes.texts, QStringList{"Configuration failure"});
        QCOMPARE(high_parabola::coordinateText({}, QSize(640, 360), max, p->area(), nullptr), coordinates);
    }

    void parabolaFillAndDefault()
    {
        AL_HighParabola_Widget *p = parabolaPage(parabola(4, "[100,50],[900,50],", 2));
        QVERIFY(p);
        AL_ItemWidgetFactory *f = p->factory();
        QCOMPARE(p->area().corner[0], QPoint(100, 50));
        QCOMPARE(p->area().corner[1], QPoint(900, 50));
        QCOMPARE(p->area().corner[2], QPoint());
        QCOMPARE(f->m_sensitivityLevelEdit->text(), QString("standard+"));
        QVERIFY(!f->m_showIdentifyBoxCheck->isChecked() && f->m_showWarningLineCheck->isChecked());
        QCOMPARE(f->m_showIdentifyBoxCheck->text(), QString("ShowTrackLine"));
        QVERIFY(!p->defaultButton()->isHidden());
        QVERIFY(f->overlay()->m_parabolaVisible && !f->overlay()->m_parabolaEditable);
        QCOMPARE(parabolaSave().detectionSens, 65);
        p->onDefaultBtnClicked();
        QCOMPARE(f->m_enableCombo->currentIndex(), 1);
        QCOMPARE(parabolaSave().detectionSens, 100);
        QVERIFY(f->m_showIdentifyBoxCheck->isChecked());
        // a refill clears what was drawn
        feed(1429, parabola(4, "[1,2],[3,4],[5,6],[7,8]", 4));
        p->onRefreshUI();
        QVERIFY(f->overlay()->m_parabolaPoints[0].isNull());
        QCOMPARE(p->area().corner[3], QPoint(7, 8));
    }

    void parabolaBodiesByteForByte()
    {
        QCOMPARE(high_parabola::requestBody(), QByteArray("<REQUEST_PARAM\nalgorithmId=\"HA\"/>"));
        high_parabola::SaveValues v;
        v.enable = 1;
        v.detectionSens = 65;
        v.showTrackLine = 0;
        v.showAlarmLine = 1;
        v.maxCoordinateCapability = 4;
        v.lineCoordinatesNum = 2;
        v.lineCoordinates = "[1,1],[1599,1],";
        QCOMPARE(high_parabola::body(v),
                 QByteArray(" <config algorithmId=\"HA\">\n<highAltitudeParabolic\nEnable=\"1\"\nDetectionSens=\"65\"\n"
                            "ShowTrackLine=\"0\"\nShowAlarmLine=\"1\"\nVideoResolution=\"1600*900\"\n"
                            "MaxCoordinateCapability=\"4\"\nLineCoordinatesNum=\"2\"\nLineCoordinates=\"[1,1],[1599,1],\"\n"
                            "/>\n</config>"));
    }

    void withoutACapabilityCopyTheRowsStayShown()
    {
        AL_HumanDetection_Widget d(nullptr, nullptr);
        d.onRefreshUI();
        QVERIFY(!d.factory()->m_lightAlarmCombo->isHidden() && !d.factory()->m_timeSlotTable->isHidden());
        AL_HumanoidAlarm_Widget a(nullptr, nullptr);
        a.onRefreshUI();
        QVERIFY(!a.factory()->m_humanoidTraceCombo->isHidden());
    }
};

QTEST_MAIN(TestSmartHumanoidPages)
#include "tst_smart_humanoid_pages.moc"
