// The region and cross-boundary rows and the humanoid region and cross-boundary page
// without a device: each kind's rows and time-slot columns, the tabs the capability
// record gives, the fill from 1402 and 1522 answers, Default, the shapes carried into the
// 1600 x 900 grid, and the write bodies byte for byte.

#include "app_globals.h"
#include "config_preview.h"
#include "push_button.h"
#include "remote_cfg_message_presenter.h"
#include "remote_cfg_store.h"
#include "smart/al_human_det_region_cross_widget.h"
#include "smart/al_item_widget_factory.h"
#include "t_dev_capability_info.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimeEdit>

#include <memory>

using namespace region_cross;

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
        if (f == "RegionDetection") c.RegionDetection = 1;
        else if (f == "CrossBoundaryDetection") c.CrossBoundaryDetection = 1;
        else if (f == "RegionDet_V1") c.RegionDet_V1 = 1;
        else if (f == "CrossDet_V1") c.CrossDet_V1 = 1;
        else if (f == "OfflinePushMsg") c.OfflinePushMsg = 1;
        else if (f == "SUPPORT_IOALARM") c.SUPPORT_IOALARM = 1;
        else if (f == "iot_ptz_track") c.iot_ptz_track = 1;
        else if (f == "SupportHCM") c.SupportHCM = 1;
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

int feed(int code, const QByteArray &answer)
{
    return RemoteCfgStore::instance()->parseResponse(answer.constData(), code);
}

const QByteArray kRegions =
    "<SmartConfig>"
    "<RegionDetection Enable=\"1\" DetectionAttr=\"2\" DetectionSens=\"60\" LightAudioAlarmStartTime=\"8:0:0\""
    " LightAudioAlarmEndTime=\"20:30:00\" LightAlarmEnable=\"1\" AudioAlarmEnable=\"0\" AlarmTime=\"12\""
    " ShowAlarmCount=\"1\" ShowAlarmLine=\"0\" MaxCoordinateCapability=\"4\" LineCoordinatesNum=\"4\""
    " LineCoordinates=\"[100,100],[1500,100],[1500,800],[100,800],\" DefDetectionSensRange=\"1,100\""
    " DefLightdurationRange=\"5,40\" DefAudioAlarmTimesRange=\"2,8\" DefDetectionSens=\"0\" DefLightduration=\"0\""
    " DefAudioAlarmTimes=\"3\" Lightduration=\"15\" LightScheduleMode=\"2\" AudioAlarmTimes=\"4\""
    " AudioScheduleMode=\"1\" LightAlarmPeriodNum=\"1\" LightAlarmPeriod=\"[08:00:00-12:00:00],\""
    " AudioAlarmPeriodNum=\"0\" AudioAlarmPeriod=\"\" DefEnable=\"1\" DefLightAlarmEnable=\"1\""
    " DefLightScheduleMode=\"0\" DefAudioAlarmEnable=\"0\" DefAudioScheduleMode=\"1\" />"
    "<CrossBoundaryDetection Enable=\"0\" DetectionAttr=\"1\" DetectionSens=\"9\" LightAudioAlarmStartTime=\"18:00:00\""
    " LightAudioAlarmEndTime=\"06:00:00\" LightAlarmEnable=\"0\" AudioAlarmEnable=\"1\" AlarmTime=\"7\""
    " ShowAlarmCount=\"0\" ShowAlarmLine=\"1\" MaxCoordinateCapability=\"2\" LineCoordinatesNum=\"2\""
    " LineCoordinates=\"[200,450],[1400,450],\" Lightduration=\"20\" LightScheduleMode=\"0\" AudioAlarmTimes=\"2\""
    " AudioScheduleMode=\"2\" LightAlarmPeriodNum=\"0\" AudioAlarmPeriodNum=\"0\" />"
    "</SmartConfig>";

const QByteArray kHumanAlarm =
    "<HumanAlarmConfig>"
    "<HumanAlarm OfflinePush=\"1\" />"
    "<TrackAlarm Enable=\"1\" ScheduleMode=\"2\" AlarmStartTime=\"08:00:00\" AlarmEndTime=\"18:00:00\""
    " AlarmStartTime1=\"00:00:00\" AlarmEndTime1=\"00:00:00\" AlarmStartTime2=\"00:00:00\" AlarmEndTime2=\"00:00:00\""
    " AlarmStartTime3=\"00:00:00\" AlarmEndTime3=\"00:00:00\" CenterMode=\"1\" />"
    "<AlarmPushTime ScheduleMode=\"1\" AlarmStartTime=\"00:00:00\" AlarmEndTime=\"00:00:00\""
    " AlarmStartTime1=\"00:00:00\" AlarmEndTime1=\"00:00:00\" AlarmStartTime2=\"07:00:00\" AlarmEndTime2=\"09:00:00\""
    " AlarmStartTime3=\"00:00:00\" AlarmEndTime3=\"00:00:00\" />"
    "<IoAlarm Enable=\"1\" ScheduleMode=\"2\" AlarmStartTime0=\"20:00:00\" AlarmEndTime0=\"22:00:00\""
    " AlarmStartTime1=\"00:00:00\" AlarmEndTime1=\"00:00:00\" AlarmStartTime2=\"00:00:00\" AlarmEndTime2=\"00:00:00\""
    " AlarmStartTime3=\"00:00:00\" AlarmEndTime3=\"00:00:00\" />"
    "</HumanAlarmConfig>";

const QStringList kAllV1 = {"RegionDet_V1", "CrossDet_V1", "OfflinePushMsg", "SUPPORT_IOALARM", "iot_ptz_track"};

} // namespace

class TestSmartRegionCross : public QObject {
    Q_OBJECT

    Recorder m_boxes;
    std::unique_ptr<AL_HumanDetRegionCross_Widget> m_page;

    // a page built for these flags and model type, filled from the given answers
    AL_HumanDetRegionCross_Widget *page(const QStringList &flags, int devMType = 100,
                                        const QByteArray &regions = kRegions, const QByteArray &human = kHumanAlarm)
    {
        m_page = std::make_unique<AL_HumanDetRegionCross_Widget>(nullptr, nullptr);
        const TDevCapabilityInfo c = caps(flags);
        m_page->setCapability(&c);
        m_page->setDevMType(devMType);
        if (!regions.isEmpty() && feed(1402, regions) != 0)
            qWarning("1402 not taken");
        if (!human.isEmpty() && feed(1522, human) != 0)
            qWarning("1522 not taken");
        m_page->onRefreshUI(0);
        m_page->onRefreshUI(1);
        return m_page.get();
    }

private slots:
    void initTestCase()
    {
        renderMode = 1;   // the software preview: no GL context is needed offscreen
        RemoteCfgMessagePresenter::set(&m_boxes);
    }
    void cleanupTestCase()
    {
        m_page.reset();
        RemoteCfgMessagePresenter::set(nullptr);
        renderMode = 0;
    }
    void init()
    {
        RemoteCfgStore *s = RemoteCfgStore::instance();
        s->RegionDetection = TRegionDetectionSection();
        s->CrossBoundaryDetection = TRegionDetectionSection();
        s->HumanAlarmConfig = THumanAlarmConfigSection();
        m_boxes.texts.clear();
    }
    void cleanup() { m_page.reset(); }

    // ---- the rows of each kind

    void timeSlotColumns_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("flags");   // "none": no capability copy
        QTest::addColumn<int>("devMType");
        QTest::addColumn<QStringList>("optional");   // headers after the first three
        QTest::addColumn<QList<int>>("columns");     // push, IO, track
        const QStringList all = {"OfflinePushMsg", "SUPPORT_IOALARM", "iot_ptz_track"};
        QTest::newRow("5 push at 100") << 5 << QStringList{"OfflinePushMsg"} << 100 << QStringList{}
                                       << QList<int>{-1, -1, -1};
        QTest::newRow("5 all at 101") << 5 << all << 101
                                      << QStringList{"Alarm push peroid", "IO alarm period", "Track alram period"}
                                      << QList<int>{3, 4, 5};
        QTest::newRow("6 track only") << 6 << QStringList{"iot_ptz_track"} << 101
                                      << QStringList{"Track alram period"} << QList<int>{-1, -1, 3};
        QTest::newRow("6 IO and track") << 6 << QStringList{"SUPPORT_IOALARM", "iot_ptz_track"} << 100
                                        << QStringList{"IO alarm period", "Track alram period"}
                                        << QList<int>{-1, 3, 4};
        QTest::newRow("5 no copy") << 5 << QStringList{"none"} << 101 << QStringList{} << QList<int>{-1, -1, -1};
        QTest::newRow("10 without push") << 10 << QStringList{} << 101 << QStringList{"Alarm push peroid"}
                                         << QList<int>{3, -1, -1};
        QTest::newRow("11 all at 100") << 11 << all << 100 << QStringList{"Alarm push peroid"}
                                       << QList<int>{3, -1, -1};
    }
    void timeSlotColumns()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, flags);
        QFETCH(int, devMType);
        QFETCH(QStringList, optional);
        QFETCH(QList<int>, columns);
        AL_ItemWidgetFactory f(kind, nullptr, -1);
        if (flags != QStringList{"none"}) {
            const TDevCapabilityInfo c = caps(flags);
            f.setCapability(&c);
        }
        f.setDevMType(devMType);
        f.createControls();
        f.layoutRows();
        QCOMPARE(headers(f.m_timeSlotTable),
                 QStringList({"Time slot", "Light alarm period", "Audible alarm period"}) + optional);
        QCOMPARE((QList<int>{f.m_alarmPushColumn, f.m_ioAlarmColumn, f.m_trackAlarmColumn}), columns);
        QCOMPARE(f.m_timeSlotTable->rowCount(), 4);
        QCOMPARE(f.m_timeSlotTable->item(3, 0)->text(), QString("4"));
        // a push arming mode without its column changes no cell
        f.m_alarmPushArmingModeCombo->setCurrentIndex(0);
        for (int col = 1; col < f.m_timeSlotTable->columnCount(); ++col)
            QCOMPARE(f.slotCell(0, col)->isEnabled(), col != f.m_alarmPushColumn || f.m_alarmPushColumn < 0);
    }

    void rowsOfEachKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("directions");
        QTest::newRow("0") << 0 << "Region" << 3;
        QTest::newRow("1") << 1 << "CrossBroundary" << 2;
        QTest::newRow("5") << 5 << "Region" << 3;
        QTest::newRow("6") << 6 << "CrossBroundary" << 2;
        QTest::newRow("10") << 10 << "Region" << 3;
        QTest::newRow("11") << 11 << "CrossBroundary" << 2;
    }
    void rowsOfEachKind()
    {
        QFETCH(int, kind);
        QFETCH(QString, caption);
        QFETCH(int, directions);
        AL_ItemWidgetFactory f(kind, nullptr, -1);
        f.createControls();
        f.layoutRows();
        const bool basic = kind <= 1, v1 = kind == 5 || kind == 6;
        QCOMPARE(f.m_enableLabel->text(), caption);
        QCOMPARE(f.m_enableCombo->currentIndex(), -1);
        QCOMPARE(f.m_directionCombo->count(), directions);
        QCOMPARE(f.m_directionCombo->currentText(), QString("Bothway"));
        // basic rows, V1 rows, the V1 humanoid actions and the vehicle form's push check
        QCOMPARE(f.m_alarmStartEdit != nullptr, basic);
        QCOMPARE(f.m_alarmDurationSlider != nullptr, basic);
        QCOMPARE(f.m_timeSlotTable != nullptr, !basic);
        QCOMPARE(f.m_trackArmingModeCombo != nullptr, v1);
        QCOMPARE(f.m_humanoidCenterCheck != nullptr, v1);
        QCOMPARE(f.m_alarmPushCheck != nullptr, !basic);
        QCOMPARE(f.m_alarmPushColumn, basic ? -1 : kind >= 10 ? 3 : -1);
        // slider limits
        for (QSlider *s : {f.m_alarmDurationSlider, f.m_lightAlarmDurationSlider})
            if (s)
                QCOMPARE((QPair<int, int>(s->minimum(), s->maximum())), (QPair<int, int>(1, 60)));
        if (f.m_audioAlarmTimesSlider)
            QCOMPARE((QPair<int, int>(f.m_audioAlarmTimesSlider->minimum(), f.m_audioAlarmTimesSlider->maximum())),
                     (QPair<int, int>(1, 10)));
        if (!basic) {
            QCOMPARE(f.m_lightArmingModeCombo->currentIndex(), 2);
            QCOMPARE(f.m_alarmPushArmingModeCombo->currentIndex(), 2);
        }
        // only kind 1 gives its enable row minimum widths
        QCOMPARE(f.m_enableLabel->minimumWidth(), kind == 1 ? 50 : 0);
        QCOMPARE(f.m_enableCombo->minimumWidth(), kind == 1 ? 80 : 0);
        // the overlay shows its shape, not editable until ReDrawLine
        const OverlayEditor *o = f.overlay();
        QVERIFY(o);
        QCOMPARE(o->m_regionVisible != 0, directions == 3);
        QCOMPARE(o->m_crossLineVisible != 0, directions == 2);
        QVERIFY(!o->m_regionEditable && !o->m_crossLineEditable);
    }

    // ---- tabs and building

    void tabsByCapability_data()
    {
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<QStringList>("tabs");
        QTest::addColumn<int>("regionTab");
        QTest::addColumn<int>("crossTab");
        QTest::addColumn<int>("regionKind");
        QTest::addColumn<int>("crossKind");
        QTest::newRow("basic region only") << QStringList{"RegionDetection"} << QStringList{"Region"} << 0 << -1 << 0 << 1;
        QTest::newRow("V1 cross only") << QStringList{"CrossDet_V1"} << QStringList{"CrossBoundary"} << -1 << 0 << 0 << 6;
        QTest::newRow("both V1") << QStringList{"RegionDet_V1", "CrossDet_V1"} << QStringList{"Region", "CrossBoundary"}
                                 << 0 << 1 << 5 << 6;
        QTest::newRow("V1 region, basic cross") << QStringList{"RegionDet_V1", "CrossBoundaryDetection"}
                                                << QStringList{"Region", "CrossBoundary"} << 0 << 1 << 5 << 1;
    }
    void tabsByCapability()
    {
        QFETCH(QStringList, flags);
        QFETCH(QStringList, tabs);
        QFETCH(int, regionTab);
        QFETCH(int, crossTab);
        QFETCH(int, regionKind);
        QFETCH(int, crossKind);
        AL_HumanDetRegionCross_Widget *p = page(flags);
        QStringList titles;
        for (int i = 0; i < p->tabWidget()->count(); ++i)
            titles << p->tabWidget()->tabText(i);
        QCOMPARE(titles, tabs);
        QCOMPARE(p->regionTabIndex(), regionTab);
        QCOMPARE(p->crossTabIndex(), crossTab);
        // both factories exist whatever the flags
        QCOMPARE(p->regionFactory()->kind(), regionKind);
        QCOMPARE(p->crossFactory()->kind(), crossKind);
        QCOMPARE(p->groupBox()->title(), QString("Humanoid detection"));
    }

    void buildsOnlyWithACapabilityCopy()
    {
        // the 1522 answer the router hands over while another page is open
        AL_HumanDetRegionCross_Widget p(nullptr, nullptr);
        p.onRefreshUI(0);
        p.onRefreshUI(1);
        QVERIFY(!p.controlsBuilt());
        QVERIFY(!p.tabWidget());
        const TDevCapabilityInfo c = caps({"RegionDet_V1", "CrossDet_V1"});
        p.setCapability(&c);
        p.onRefreshUI(0);
        QVERIFY(p.controlsBuilt());
        QCOMPARE(p.regionFactory()->kind(), 5);
        // later records do not rebuild the forms
        AL_ItemWidgetFactory *first = p.regionFactory();
        const TDevCapabilityInfo basic = caps({"RegionDetection"});
        p.setCapability(&basic);
        p.onRefreshUI(0);
        QCOMPARE(p.regionFactory(), first);
        QCOMPARE(p.tabWidget()->count(), 2);
    }

    // ---- the fill

    void pointCount_data()
    {
        QTest::addColumn<QString>("max");
        QTest::addColumn<int>("count");
        QTest::newRow("8") << "8" << 8;
        QTest::newRow("9") << "9" << 3;
        QTest::newRow("2") << "2" << 3;
        QTest::newRow("empty") << "" << 3;
    }
    void pointCount()
    {
        QFETCH(QString, max);
        QFETCH(int, count);
        AL_HumanDetRegionCross_Widget *p =
            page({"RegionDet_V1"}, 100,
                 "<SmartConfig><RegionDetection MaxCoordinateCapability=\"" + max.toLatin1()
                     + "\" LineCoordinatesNum=\"4\" LineCoordinates=\"[100,50],[900,50],[900,800],\" /></SmartConfig>");
        QCOMPARE(p->regionFactory()->overlay()->m_regionMaxPoints, count);
        // three points given with a count of 4: the fourth stays (0,0)
        QCOMPARE((QList<QPoint>{p->regionPoints()[0], p->regionPoints()[1], p->regionPoints()[2], p->regionPoints()[3]}),
                 (QList<QPoint>{{100, 50}, {900, 50}, {900, 800}, {0, 0}}));
    }

    void shapesKeptWithoutTheirCount()
    {
        AL_HumanDetRegionCross_Widget *p = page({"RegionDet_V1", "CrossDet_V1"});
        QCOMPARE(p->crossLine()[1], QPoint(1400, 450));
        feed(1402, "<SmartConfig><RegionDetection LineCoordinatesNum=\"0\" LineCoordinates=\"[1,1],\" />"
                   "<CrossBoundaryDetection LineCoordinatesNum=\"3\" LineCoordinates=\"[1,1],[2,2],[3,3],\" /></SmartConfig>");
        p->onRefreshUI(0);
        p->onRefreshUI(1);
        QCOMPARE(p->regionPoints()[1], QPoint(1500, 100));
        QCOMPARE(p->crossLine()[1], QPoint(1400, 450));
        feed(1402, "<SmartConfig><CrossBoundaryDetection LineCoordinatesNum=\"1\" LineCoordinates=\"[5,5],\" /></SmartConfig>");
        p->onRefreshUI(1);
        QCOMPARE(p->crossLine()[0], QPoint(200, 450));
    }

    void v1FillShowsBothAnswers()
    {
        AL_HumanDetRegionCross_Widget *p = page(kAllV1, 101);
        AL_ItemWidgetFactory *f = p->regionFactory();
        QCOMPARE(f->m_enableCombo->currentIndex(), 1);
        QCOMPARE(f->m_directionCombo->currentIndex(), 2);
        QCOMPARE(f->m_sensitivityLevelEdit->text(), QString("standard+"));
        // the device's ranges, then its values
        QCOMPARE(f->m_lightAlarmDurationSlider->maximum(), 40);
        QCOMPARE(f->m_audioAlarmTimesSlider->minimum(), 2);
        QCOMPARE(f->m_lightAlarmDurationEdit->text(), QString("15 s"));
        QCOMPARE(f->m_audioAlarmTimesSlider->value(), 4);
        QCOMPARE(f->m_audioArmingModeCombo->currentIndex(), 1);
        QVERIFY(f->m_showIdentifyBoxCheck->isChecked() && !f->m_showWarningLineCheck->isChecked());
        QCOMPARE(shown(f->slotCell(0, 1)), QString("08:00:00-12:00:00"));
        // 1522: both V1 tabs show the same humanoid alarm settings
        for (AL_ItemWidgetFactory *t : {p->regionFactory(), p->crossFactory()}) {
            QVERIFY(!t->m_alarmPushCheck->isHidden() && t->m_alarmPushCheck->isChecked());
            QCOMPARE(t->m_alarmPushArmingModeCombo->currentIndex(), 1);
            // a push slot given only in its third pair shows in the first row
            QCOMPARE(shown(t->slotCell(0, t->m_alarmPushColumn)), QString("07:00:00-09:00:00"));
            QCOMPARE(shown(t->slotCell(1, t->m_alarmPushColumn)), QString());
            QCOMPARE(shown(t->slotCell(0, t->m_ioAlarmColumn)), QString("20:00:00-22:00:00"));
            QVERIFY(t->m_redBlueLightCheck->isChecked());
            QCOMPARE(t->m_redBlueArmingModeCombo->currentIndex(), 2);
            QVERIFY(t->m_humanoidTrackCheck->isChecked() && !t->m_trackArmingModeCombo->isHidden());
            QVERIFY(!t->m_timeSlotTable->isColumnHidden(t->m_trackAlarmColumn));
            QCOMPARE(shown(t->slotCell(0, t->m_trackAlarmColumn)), QString("08:00:00-18:00:00"));
            QVERIFY(!t->m_humanoidCenterCheck->isHidden() && t->m_humanoidCenterCheck->isChecked());
        }
    }

    void armingModeOfTheAnswerGovernsItsColumn()
    {
        // "All day arming" is the combo's index from the set-up on: the column follows it anyway
        AL_HumanDetRegionCross_Widget *p = page(kAllV1, 101, kRegions,
                                                "<HumanAlarmConfig><IoAlarm Enable=\"1\" ScheduleMode=\"0\" />"
                                                "<TrackAlarm ScheduleMode=\"2\" /></HumanAlarmConfig>");
        AL_ItemWidgetFactory *f = p->regionFactory();
        QVERIFY(!f->slotCell(0, f->m_ioAlarmColumn)->isEnabled());
        QVERIFY(f->slotCell(0, 1)->isEnabled());   // LightScheduleMode 2
    }

    void humanoidRowsFollowTheAnswer_data()
    {
        QTest::addColumn<QByteArray>("track");
        QTest::addColumn<bool>("trackRow");
        QTest::addColumn<bool>("center");
        QTest::addColumn<bool>("centerOn");
        const QByteArray seven = "Enable=\"1\" ScheduleMode=\"1\" AlarmStartTime=\"08:00:00\" AlarmEndTime=\"18:00:00\""
                                 " AlarmStartTime1=\"00:00:00\" AlarmEndTime1=\"00:00:00\" AlarmStartTime2=\"00:00:00\""
                                 " AlarmEndTime2=\"00:00:00\" AlarmStartTime3=\"00:00:00\"";
        QTest::newRow("seven times, no CenterMode") << seven << false << false << false;
        QTest::newRow("eight times, CenterMode 0") << seven + " AlarmEndTime3=\"00:00:00\" CenterMode=\"0\"" << true
                                                   << true << false;
    }
    void humanoidRowsFollowTheAnswer()
    {
        QFETCH(QByteArray, track);
        QFETCH(bool, trackRow);
        QFETCH(bool, center);
        QFETCH(bool, centerOn);
        AL_HumanDetRegionCross_Widget *p =
            page({"RegionDet_V1", "iot_ptz_track", "OfflinePushMsg"}, 100, kRegions,
                 "<HumanAlarmConfig><TrackAlarm " + track + " /></HumanAlarmConfig>");
        AL_ItemWidgetFactory *f = p->regionFactory();
        QVERIFY(!f->m_humanoidTrackCheck->isHidden());
        QCOMPARE(!f->m_trackArmingModeLabel->isHidden(), trackRow);
        QCOMPARE(!f->m_trackArmingModeCombo->isHidden(), trackRow);
        QCOMPARE(!f->m_timeSlotTable->isColumnHidden(f->m_trackAlarmColumn), trackRow);
        QCOMPARE(!f->m_humanoidCenterCheck->isHidden(), center);
        QCOMPARE(f->m_humanoidCenterCheck->isChecked(), centerOn);
        // push at model type 100 and no IO flag: their rows stay hidden
        QVERIFY(f->m_alarmPushCheck->isHidden() && f->m_alarmPushArmingModeCombo->isHidden());
        QVERIFY(f->m_redBlueLightCheck->isHidden() && f->m_redBlueArmingModeCombo->isHidden());
    }

    void basicFillAndTheTablessFactory()
    {
        // only the region tab: the cross factory has no tab, yet holds the device's values
        AL_HumanDetRegionCross_Widget *p = page({"RegionDetection"});
        AL_ItemWidgetFactory *r = p->regionFactory(), *c = p->crossFactory();
        QCOMPARE(r->m_alarmStartEdit->time(), QTime(8, 0));
        QCOMPARE(r->m_alarmEndEdit->time(), QTime(20, 30));
        QCOMPARE(r->m_alarmDurationEdit->text(), QString("12 s"));
        QVERIFY(c->isHidden());
        QCOMPARE(c->m_enableCombo->currentIndex(), 0);
        QCOMPARE(c->m_directionCombo->currentIndex(), 1);
        QCOMPARE(c->m_alarmDurationSlider->value(), 7);
        const QByteArray body = p->basicBody();
        const int cross = body.indexOf("<CrossBoundaryDetection");
        QVERIFY(cross > 0);
        QVERIFY(body.mid(cross).contains("\nEnable=\"0\"\nDetectionAttr=\"1\"\nDetectionSens=\"9\"\n"
                                         "LightAudioAlarmStartTime=\"18:00:00\""));
        QVERIFY(body.mid(cross).contains("AlarmTime=\"7\""));
    }

    void defaults()
    {
        AL_HumanDetRegionCross_Widget *p = page({"RegionDet_V1", "CrossBoundaryDetection"});
        p->show();
        AL_ItemWidgetFactory *r = p->regionFactory();
        p->onDefaultBtnClicked();
        QCOMPARE(r->m_enableCombo->currentIndex(), 1);   // DefEnable
        QCOMPARE(r->m_sensitivitySlider->value(), 4);     // DefDetectionSens 0: 80
        QCOMPARE(r->m_lightAlarmDurationSlider->value(), 30);
        QCOMPARE(r->m_audioAlarmTimesSlider->value(), 3);
        QCOMPARE(r->m_audioArmingModeCombo->currentIndex(), 1);
        QVERIFY(r->m_showWarningLineCheck->isChecked());
        const OverlayEditor *o = r->overlay();
        QVERIFY(o->m_regionClosed);
        QCOMPARE(o->m_regionPoints[2], QPoint(r->previewView()->width() - 1, r->previewView()->height() - 1));
        // the table and the remembered shape stay
        QCOMPARE(shown(r->slotCell(0, 1)), QString("08:00:00-12:00:00"));
        QCOMPARE(p->regionPoints()[0], QPoint(100, 100));

        p->tabWidget()->setCurrentIndex(p->crossTabIndex());
        AL_ItemWidgetFactory *c = p->crossFactory();
        p->onDefaultBtnClicked();
        QCOMPARE(c->m_alarmStartEdit->time(), QTime(0, 0));
        QCOMPARE(c->m_alarmEndEdit->time(), QTime(23, 59, 59));
        QCOMPARE(c->m_alarmDurationSlider->value(), 30);
        QCOMPARE(c->m_sensitivitySlider->value(), 4);
        QCOMPARE(c->overlay()->m_crossLineStart, QPoint(c->previewView()->width() / 2, 1));
        QCOMPARE(r->m_enableCombo->currentIndex(), 1);   // only the current tab
    }

    void redrawResetsTheRememberedShape()
    {
        AL_HumanDetRegionCross_Widget *p = page({"RegionDet_V1", "CrossDet_V1"});
        p->regionFactory()->m_enableCombo->setCurrentIndex(1);
        p->regionFactory()->m_redrawButton->click();
        QVERIFY(p->regionFactory()->overlay()->m_regionEditable);
        QCOMPARE((QList<QPoint>{p->regionPoints()[0], p->regionPoints()[2], p->regionPoints()[4]}),
                 (QList<QPoint>{{1, 1}, {1599, 899}, {0, 0}}));
        p->crossFactory()->m_enableCombo->setCurrentIndex(1);   // "Forbidden" disables the button
        p->crossFactory()->m_redrawButton->click();
        QCOMPARE(p->crossLine()[0], QPoint(799, 0));
        QCOMPARE(p->crossLine()[1], QPoint(799, 899));
    }

    // ---- the grid

    void regionGeometry_data()
    {
        QTest::addColumn<QList<QPoint>>("drawn");
        QTest::addColumn<QList<QPoint>>("remembered");
        QTest::addColumn<int>("n");
        QTest::addColumn<QSize>("view");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        const QList<QPoint> none;
        QTest::newRow("remembered with a gap") << none << QList<QPoint>{{10, 10}, {0, 0}, {30, 30}} << 4
                                               << QSize(704, 576) << "[10,10],[0,0],[30,30]," << 3;
        QTest::newRow("remembered four") << none << QList<QPoint>{{100, 100}, {1500, 100}, {1500, 800}, {100, 800}}
                                         << 4 << QSize(704, 576) << "[100,100],[1500,100],[1500,800],[100,800],"
                                         << 4;
        QTest::newRow("drawn on 704x576") << QList<QPoint>{{352, 288}} << none << 4 << QSize(704, 576)
                                          << "[800,450]," << 1;
        QTest::newRow("default on 704x576") << QList<QPoint>{{1, 1}, {703, 1}, {703, 575}, {1, 575}} << none << 4
                                            << QSize(704, 576) << "[1,1],[1599,1],[1599,899],[1,899]," << 4;
        QTest::newRow("default on 333x187") << QList<QPoint>{{1, 1}, {332, 1}, {332, 186}, {1, 186}} << none << 8
                                            << QSize(333, 187) << "[1,1],[1599,1],[1599,899],[1,899]," << 4;
        QTest::newRow("default with 3 points") << QList<QPoint>{{1, 1}, {703, 1}, {703, 575}, {1, 575}} << none << 3
                                               << QSize(704, 576) << "[1,1],[1599,1],[1599,899]," << 3;
        QTest::newRow("nothing at all") << none << none << 4 << QSize(704, 576) << "" << 0;
        QTest::newRow("drawn past the view") << QList<QPoint>{{800, 600}} << none << 4 << QSize(704, 576)
                                             << "[1599,899]," << 1;
    }
    void regionGeometry()
    {
        QFETCH(QList<QPoint>, drawn);
        QFETCH(QList<QPoint>, remembered);
        QFETCH(int, n);
        QFETCH(QSize, view);
        QFETCH(QString, text);
        QFETCH(int, count);
        QPoint d[8], s[8];
        for (int i = 0; i < drawn.size(); ++i)
            d[i] = drawn[i];
        for (int i = 0; i < remembered.size(); ++i)
            s[i] = remembered[i];
        const Geometry g = region_cross::regionGeometry(d, n, view, s);
        QCOMPARE(g.text, text);
        QCOMPARE(g.count, count);
    }

    void crossGeometry_data()
    {
        QTest::addColumn<QPoint>("start");
        QTest::addColumn<QPoint>("end");
        QTest::addColumn<QSize>("view");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::newRow("default on 705") << QPoint(352, 1) << QPoint(352, 400) << QSize(705, 400)
                                        << "[799,0],[799,899]," << 2;
        QTest::newRow("drawn") << QPoint(176, 100) << QPoint(528, 300) << QSize(704, 400) << "[400,225],[1200,675],"
                               << 2;
        QTest::newRow("start only") << QPoint(352, 200) << QPoint() << QSize(704, 400) << "[800,450],[0,0]," << 1;
        QTest::newRow("nothing: remembered") << QPoint() << QPoint() << QSize(704, 400) << "[200,450],[1400,450],"
                                             << 2;
    }
    void crossGeometry()
    {
        QFETCH(QPoint, start);
        QFETCH(QPoint, end);
        QFETCH(QSize, view);
        QFETCH(QString, text);
        QFETCH(int, count);
        const QPoint remembered[2] = {{200, 450}, {1400, 450}};
        const Geometry g = region_cross::crossGeometry(start, end, view, remembered);
        QCOMPARE(g.text, text);
        QCOMPARE(g.count, count);
    }

    // ---- the bodies

    void v1BodiesByteForByte()
    {
        AL_HumanDetRegionCross_Widget *p = page(kAllV1, 101);
        QCOMPARE(p->saveKind(), AL_HumanDetRegionCross_Widget::SaveKind::V1Region);
        const QByteArray region = p->regionBodyV1();
        QCOMPARE(region, QByteArray("<SmartConfig>\n<RegionDetection\nEnable=\"1\"\nDetectionAttr=\"2\"\n"
                                    "DetectionSens=\"65\"\nLightAlarmEnable=\"1\"\nLightduration=\"15\"\n"
                                    "LightScheduleMode=\"2\"\nLightAlarmPeriodNum=\"1\"\n"
                                    "LightAlarmPeriod=\"[08:00:00-12:00:00],\"\nAudioAlarmTimes=\"4\"\n"
                                    "AudioScheduleMode=\"1\"\nAudioAlarmPeriodNum=\"0\"\nAudioAlarmPeriod=\"\"\n"
                                    "AudioAlarmEnable=\"0\"\nShowAlarmCount=\"1\"\nShowAlarmLine=\"0\"\n"
                                    "VideoResolution=\"1600*900\"\nMaxCoordinateCapability=\"4\"\n"
                                    "LineCoordinatesNum=\"4\"\n"
                                    "LineCoordinates=\"[100,100],[1500,100],[1500,800],[100,800],\"\n/>\n"
                                    "</SmartConfig>"));
        p->tabWidget()->setCurrentIndex(1);
        QCOMPARE(p->saveKind(), AL_HumanDetRegionCross_Widget::SaveKind::V1Cross);
        const QByteArray cross = p->crossBodyV1();
        QVERIFY(cross.startsWith("<SmartConfig>\n<CrossBoundaryDetection\nEnable=\"0\"\nDetectionAttr=\"1\"\n"
                                 "DetectionSens=\"9\"\n"));
        QVERIFY(cross.endsWith("\nMaxCoordinateCapability=\"2\"\nLineCoordinatesNum=\"2\"\n"
                               "LineCoordinates=\"[200,450],[1400,450],\"\n/>\n</SmartConfig>"));

        QCOMPARE(p->humanAlarmBody(p->regionFactory()),
                 QByteArray("<HumanAlarmConfig>\n<HumanAlarm\nOfflinePush=\"1\"\n/>\n<TrackAlarm\nEnable=\"1\"\n"
                            "CenterMode=\"1\"\nScheduleMode=\"2\"\nAlarmStartTime=\"08:00:00\"\n"
                            "AlarmEndTime=\"18:00:00\"\nAlarmStartTime1=\"00:00:00\"\nAlarmEndTime1=\"00:00:00\"\n"
                            "AlarmStartTime2=\"00:00:00\"\nAlarmEndTime2=\"00:00:00\"\nAlarmStartTime3=\"00:00:00\"\n"
                            "AlarmEndTime3=\"00:00:00\"\n/>\n<AlarmPushTime\nScheduleMode=\"1\"\n"
                            "AlarmStartTime=\"07:00:00\"\nAlarmEndTime=\"09:00:00\"\nAlarmStartTime1=\"00:00:00\"\n"
                            "AlarmEndTime1=\"00:00:00\"\nAlarmStartTime2=\"00:00:00\"\nAlarmEndTime2=\"00:00:00\"\n"
                            "AlarmStartTime3=\"00:00:00\"\nAlarmEndTime3=\"00:00:00\"\n/>\n<IoAlarm\nEnable=\"1\"\n"
                            "ScheduleMode=\"2\"\nAlarmStartTime0=\"20:00:00\"\nAlarmEndTime0=\"22:00:00\"\n"
                            "AlarmStartTime1=\"00:00:00\"\nAlarmEndTime1=\"00:00:00\"\nAlarmStartTime2=\"00:00:00\"\n"
                            "AlarmEndTime2=\"00:00:00\"\nAlarmStartTime3=\"00:00:00\"\nAlarmEndTime3=\"00:00:00\"\n"
                            "/>\n</HumanAlarmConfig>\n"));
    }

    void basicBodyByteForByte()
    {
        AL_HumanDetRegionCross_Widget *p = page({"RegionDetection", "CrossBoundaryDetection"});
        QCOMPARE(p->saveKind(), AL_HumanDetRegionCross_Widget::SaveKind::Basic);
        QCOMPARE(p->basicBody(),
                 QByteArray("<SmartConfig>\n<RegionDetection\nEnable=\"1\"\nDetectionAttr=\"2\"\nDetectionSens=\"65\"\n"
                            "LightAudioAlarmStartTime=\"08:00:00\"\nLightAudioAlarmEndTime=\"20:30:00\"\n"
                            "LightAlarmEnable=\"1\"\nAudioAlarmEnable=\"0\"\nAlarmTime=\"12\"\nShowAlarmCount=\"1\"\n"
                            "ShowAlarmLine=\"0\"\nVideoResolution=\"1600*900\"\nMaxCoordinateCapability=\"4\"\n"
                            "LineCoordinatesNum=\"4\"\nLineCoordinates=\"[100,100],[1500,100],[1500,800],[100,800],\"\n"
                            "/>\n<CrossBoundaryDetection\nEnable=\"0\"\nDetectionAttr=\"1\"\nDetectionSens=\"9\"\n"
                            "LightAudioAlarmStartTime=\"18:00:00\"\nLightAudioAlarmEndTime=\"06:00:00\"\n"
                            "LightAlarmEnable=\"0\"\nAudioAlarmEnable=\"1\"\nAlarmTime=\"7\"\nShowAlarmCount=\"0\"\n"
                            "ShowAlarmLine=\"1\"\nVideoResolution=\"1600*900\"\nMaxCoordinateCapability=\"2\"\n"
                            "LineCoordinatesNum=\"2\"\nLineCoordinates=\"[200,450],[1400,450],\"\n/>\n"
                            "</SmartConfig>"));
    }

    void basicSaveScalesTheLineByItsOwnPreview()
    {
        AL_HumanDetRegionCross_Widget *p = page({"RegionDetection", "CrossBoundaryDetection"});
        p->regionFactory()->previewView()->resize(400, 300);
        p->crossFactory()->previewView()->resize(800, 450);
        OverlayEditor *o = p->crossFactory()->overlay();
        o->m_crossLineStart = QPoint(400, 100);
        o->m_crossLineEnd = QPoint(400, 350);
        const QByteArray body = p->basicBody();
        QVERIFY2(body.contains("LineCoordinates=\"[800,200],[800,700],\""), body.constData());
        QCOMPARE(p->crossLine()[1], QPoint(800, 700));   // remembered before sending
    }

    void humanAlarmBodyCases()
    {
        // no push, track, HCM or IO flag: only the two root lines
        AL_HumanDetRegionCross_Widget *p = page({"RegionDet_V1"});
        QCOMPARE(p->humanAlarmBody(p->regionFactory()), QByteArray("<HumanAlarmConfig>\n</HumanAlarmConfig>\n"));

        // the track row hidden (seven times) without SupportHCM: the short form
        p = page({"RegionDet_V1", "iot_ptz_track"}, 100, kRegions,
                 "<HumanAlarmConfig><TrackAlarm Enable=\"1\" AlarmStartTime=\"08:00:00\" /></HumanAlarmConfig>");
        QCOMPARE(p->humanAlarmBody(p->regionFactory()),
                 QByteArray("<HumanAlarmConfig>\n<TrackAlarm\nEnable=\"1\"\n/>\n</HumanAlarmConfig>\n"));

        // SupportHCM without a track column, and push turned on by a model type 101 that came
        // after the build: the columns the table lacks carry the last answer's periods
        p = page({"RegionDet_V1", "SupportHCM", "OfflinePushMsg"}, 100, kRegions, kHumanAlarm);
        QCOMPARE(p->regionFactory()->m_trackAlarmColumn, -1);
        QCOMPARE(p->regionFactory()->m_alarmPushColumn, -1);
        p->setDevMType(101);
        const QByteArray body = p->humanAlarmBody(p->regionFactory());
        QVERIFY2(body.contains("<TrackAlarm\nEnable=\"1\"\nCenterMode=\"1\"\nScheduleMode=\"2\"\n"
                               "AlarmStartTime=\"08:00:00\"\nAlarmEndTime=\"18:00:00\"\n"),
                 body.constData());
        QVERIFY2(body.contains("<AlarmPushTime\nScheduleMode=\"1\"\nAlarmStartTime=\"00:00:00\"\n"
                               "AlarmEndTime=\"00:00:00\"\nAlarmStartTime1=\"00:00:00\"\nAlarmEndTime1=\"00:00:00\"\n"
                               "AlarmStartTime2=\"07:00:00\"\nAlarmEndTime2=\"09:00:00\"\n"),
                 body.constData());
        QVERIFY(body.contains("<HumanAlarm\nOfflinePush=\"1\"\n/>"));
    }

    void emptyTimesAreNoSlot()
    {
        // an empty or impossible time reads as no slot and never goes back empty
        AL_HumanDetRegionCross_Widget *p =
            page({"RegionDet_V1", "SUPPORT_IOALARM"}, 100, kRegions,
                 "<HumanAlarmConfig><IoAlarm Enable=\"1\" AlarmStartTime0=\"\" AlarmEndTime0=\"\""
                 " AlarmStartTime1=\"25:00:00\" AlarmEndTime1=\"\" AlarmStartTime2=\"01:00:00\" AlarmEndTime2=\"02:00:00\""
                 " AlarmStartTime3=\"00:00:00\" AlarmEndTime3=\"00:00:00\" /></HumanAlarmConfig>");
        AL_ItemWidgetFactory *f = p->regionFactory();
        QCOMPARE(shown(f->slotCell(0, f->m_ioAlarmColumn)), QString("01:00:00-02:00:00"));
        QCOMPARE(shown(f->slotCell(1, f->m_ioAlarmColumn)), QString());
        const QByteArray body = p->humanAlarmBody(f);
        QVERIFY(!body.contains("=\"\""));
        QVERIFY(body.contains("AlarmStartTime0=\"01:00:00\"\nAlarmEndTime0=\"02:00:00\"\nAlarmStartTime1=\"00:00:00\""));
        QCOMPARE(region_cross::slotTime(""), QString("00:00:00"));
        QCOMPARE(region_cross::slotTime("7:5:0"), QString("07:05:00"));
    }

    void refusedSendSendsNoAlarmWrite()
    {
        // no device: the sender refuses 1403 at once; the box shows and nothing follows
        AL_HumanDetRegionCross_Widget *p = page({"RegionDet_V1", "iot_ptz_track"});
        OverlayEditor *o = p->regionFactory()->overlay();
        p->regionFactory()->previewView()->resize(704, 576);
        o->m_regionPoints[0] = QPoint(352, 288);
        p->onSaveBtnClicked();
        QCOMPARE(m_boxes.texts, QStringList{"Configuration failure"});
        QCOMPARE(p->pendingWriteCount(), 0);
        QCOMPARE(o->m_regionPoints[0], QPoint(352, 288));   // the drawing stays
        QCOMPARE(p->regionPoints()[0], QPoint(800, 450));   // the converted points are remembered
    }
};

QTEST_MAIN(TestSmartRegionCross)
#include "tst_smart_region_cross.moc"
