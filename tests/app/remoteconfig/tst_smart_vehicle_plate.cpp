// The vehicle shape, poultry and livestock pages and the licence-plate page without a
// device: the page kinds, the tabs the capability record gives, the fill from their
// answers (point counts, ranges, the shared push times), Default, the plate rectangle
// carried into the 1600 x 900 grid, and the write bodies byte for byte.

#include "app_globals.h"
#include "config_preview.h"
#include "push_button.h"
#include "remote_cfg_message_presenter.h"
#include "remote_cfg_store.h"
#include "smart/al_item_widget_factory.h"
#include "smart/al_license_plate_widget.h"
#include "smart/al_vehicle_det_region_coss_widget.h"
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
        if (f == "VehicleRegionDet") c.VehicleRegionDet = 1;
        else if (f == "VehicleCrossDet") c.VehicleCrossDet = 1;
        else if (f == "PoultryRegionDet") c.PoultryRegionDet = 1;
        else if (f == "PoultryCrossDet") c.PoultryCrossDet = 1;
        else if (f == "LivestockRegionDet") c.LivestockRegionDet = 1;
        else if (f == "LivestockCrossDet") c.LivestockCrossDet = 1;
        else if (f == "VehicleAnalysis") c.VehicleAnalysis = 1;
        else qFatal("unknown flag %s", qPrintable(f));
    }
    return c;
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

// One kind's answer: the region and cross elements with ranges of their own, and the push
// element (its first slot empty, the third with empty times) unless push is false.
QByteArray answer(const QByteArray &prefix, bool push = true, const QByteArray &regionMax = "6")
{
    const QByteArray region =
        "<" + prefix + "Region Enable=\"1\" DetectionAttr=\"2\" DetectionSens=\"60\" LightAlarmEnable=\"1\""
        " Lightduration=\"20\" LightAlarmPeriod=\"[07:00:00-09:00:00],[17:00:00-19:00:00],\" LightAlarmPeriodNum=\"2\""
        " LightScheduleMode=\"2\" AudioAlarmEnable=\"0\" AudioAlarmTimes=\"3\" AudioAlarmPeriodNum=\"0\""
        " AudioAlarmPeriod=\"\" AudioScheduleMode=\"1\" ShowAlarmCount=\"1\" ShowAlarmLine=\"0\""
        " MaxCoordinateCapability=\"" + regionMax + "\" LineCoordinatesNum=\"4\""
        " LineCoordinates=\"[50,50],[1550,50],[1550,850],[50,850],\" DefEnable=\"1\" DefDetectionSens=\"0\""
        " DefDetectionSensRange=\"1,100\" DefLightAlarmEnable=\"1\" DefLightduration=\"0\""
        " DefLightdurationRange=\"5,60\" DefLightScheduleMode=\"0\" DefAudioAlarmEnable=\"0\""
        " DefAudioAlarmTimes=\"0\" DefAudioAlarmTimesRange=\"1,10\" DefAudioScheduleMode=\"1\" />";
    const QByteArray cross =
        "<" + prefix + "CrossBoundary Enable=\"0\" DetectionAttr=\"1\" DetectionSens=\"9\" LightAlarmEnable=\"0\""
        " Lightduration=\"12\" LightAlarmPeriodNum=\"0\" LightScheduleMode=\"0\" AudioAlarmEnable=\"1\""
        " AudioAlarmTimes=\"2\" AudioAlarmPeriodNum=\"0\" AudioScheduleMode=\"2\" ShowAlarmCount=\"0\""
        " ShowAlarmLine=\"1\" MaxCoordinateCapability=\"2\" LineCoordinatesNum=\"2\""
        " LineCoordinates=\"[0,600],[1599,600],\" DefEnable=\"0\" DefDetectionSens=\"50\""
        " DefDetectionSensRange=\"1,100\" DefLightduration=\"10\" DefLightdurationRange=\"2,20\""
        " DefAudioAlarmTimes=\"1\" DefAudioAlarmTimesRange=\"1,4\" />";
    const QByteArray pushTimes =
        "<" + prefix + "AlarmPushTime OfflinePush=\"1\" ScheduleMode=\"2\" AlarmStartTime=\"00:00:00\""
        " AlarmEndTime=\"00:00:00\" AlarmStartTime1=\"08:00:00\" AlarmEndTime1=\"12:00:00\" AlarmStartTime2=\"\""
        " AlarmEndTime2=\"\" AlarmStartTime3=\"13:00:00\" AlarmEndTime3=\"18:00:00\" />";
    // the push element first, as 1431 sends it
    return "<SmartConfig>" + (push ? pushTimes : QByteArray()) + region + cross + "</SmartConfig>";
}

QByteArray vehicleAnswer(bool push = true, const QByteArray &regionMax = "6")
{
    QByteArray a = answer("Vehicle", push, regionMax);
    return a.replace("VehicleAlarmPushTime", "VehicleShapeAlarmPushTime");
}

const QByteArray kPlate =
    "<VehicleAnalysis Enable=\"1\" VirtualLoopEnable=\"1\" LightAlarmEnable=\"0\" AudioAlarmEnable=\"1\""
    " AlarmTime=\"15\" ShowAlarmLine=\"1\" VideoResolution=\"1600*900\" LineCoordinatesNum=\"2\""
    " LineCoordinates=\"[300,300],[1300,700]\" AnalysisPeriodNum=\"1\" AnalysisPeriod=\"[06:00:00-22:00:00],\""
    " LightAlarmPeriodNum=\"0\" LightAlarmPeriod=\"\" AudioAlarmPeriodNum=\"2\""
    " AudioAlarmPeriod=\"[07:00:00-09:00:00],[17:00:00-19:00:00],\" StrongLightSupprSens=\"90\""
    " StrongLightSupprSensRange=\"10,80\" DefStrongLightSupprSens=\"\" />";

} // namespace

class TestSmartVehiclePlate : public QObject {
    Q_OBJECT

    Recorder m_boxes;
    std::unique_ptr<AL_VehicleDetRegionCoss_Widget> m_vehicle;
    std::unique_ptr<AL_LicensePlate_Widget> m_plate;

    AL_VehicleDetRegionCoss_Widget *vehicle(int pageId, const QStringList &flags, const QByteArray &text)
    {
        m_vehicle = std::make_unique<AL_VehicleDetRegionCoss_Widget>(nullptr, nullptr);
        m_vehicle->setPageKind(pageId);
        m_vehicle->title = "Page title";
        const TDevCapabilityInfo c = caps(flags);
        m_vehicle->setCapability(&c);
        if (!text.isEmpty() && feed(m_vehicle->getCode(), text) != 0)
            qWarning("answer not taken");
        m_vehicle->onRefreshUI(10);
        m_vehicle->onRefreshUI(11);
        m_vehicle->show();   // the previews' overlays read their sizes
        // the software preview at a size the grid divides evenly
        for (AL_ItemWidgetFactory *f : {m_vehicle->regionFactory(), m_vehicle->crossFactory()})
            f->previewView()->setFixedSize(800, 450);
        return m_vehicle.get();
    }

    AL_LicensePlate_Widget *plate(const QByteArray &text = kPlate)
    {
        m_plate = std::make_unique<AL_LicensePlate_Widget>(nullptr, nullptr);
        const TDevCapabilityInfo c = caps({"VehicleAnalysis"});
        m_plate->setCapability(&c);
        if (!text.isEmpty() && feed(1404, text) != 0)
            qWarning("1404 not taken");
        m_plate->onRefreshUI();
        m_plate->show();
        m_plate->factory()->previewView()->setFixedSize(640, 360);
        return m_plate.get();
    }

private slots:
    void initTestCase()
    {
        renderMode = 1;   // the software preview: no GL context is needed offscreen
        RemoteCfgMessagePresenter::set(&m_boxes);
    }
    void cleanupTestCase()
    {
        m_vehicle.reset();
        m_plate.reset();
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
        m_vehicle.reset();
        m_plate.reset();
    }

    // ---- the vehicle, poultry and livestock pages

    void pageKinds_data()
    {
        QTest::addColumn<int>("pageId");
        QTest::addColumn<int>("getCode");
        QTest::addColumn<int>("setCode");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("push");
        QTest::newRow("vehicle") << 258 << 1412 << 1413 << "Vehicle" << "VehicleShapeAlarmPushTime";
        QTest::newRow("poultry") << 259 << 1431 << 1432 << "Poultry" << "PoultryAlarmPushTime";
        QTest::newRow("livestock") << 260 << 1433 << 1434 << "Livestock" << "LivestockAlarmPushTime";
    }
    void pageKinds()
    {
        QFETCH(int, pageId);
        QFETCH(int, getCode);
        QFETCH(int, setCode);
        QFETCH(QString, prefix);
        QFETCH(QString, push);
        QByteArray text = answer(prefix.toLatin1());
        text.replace(prefix.toLatin1() + "AlarmPushTime", push.toLatin1());
        AL_VehicleDetRegionCoss_Widget *p =
            vehicle(pageId, {prefix + "RegionDet", prefix + "CrossDet"}, text);
        QCOMPARE(p->pageId(), pageId);
        QCOMPARE(p->getCode(), getCode);
        QCOMPARE(p->setCode(), setCode);
        // the kind's own sections filled the tabs
        QCOMPARE(p->regionFactory()->m_enableCombo->currentIndex(), 1);
        QCOMPARE(p->crossFactory()->m_audioAlarmCombo->currentIndex(), 1);
        QCOMPARE(p->regionPoints()[1], QPoint(1550, 50));
        QVERIFY(!p->regionFactory()->m_alarmPushCheck->isHidden());
        QVERIFY(p->saveBody().startsWith("<SmartConfig>\n<" + prefix.toLatin1() + "Region\nEnable=\"1\"\n"));
        QVERIFY(p->saveBody().contains("/>\n<" + push.toLatin1() + "\nOfflinePush=\"1\"\n"));
        p->tabWidget()->setCurrentIndex(p->crossTabIndex());
        QVERIFY(p->saveBody().startsWith("<SmartConfig>\n<" + prefix.toLatin1() + "CrossBoundary\nEnable=\"0\"\n"));
        QCOMPARE(p->groupBox()->title(), QString("Page title"));

        // another id leaves the kind as it was
        p->setPageKind(254);
        QCOMPARE(p->setCode(), setCode);
    }

    void tabsByCapability_data()
    {
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<QStringList>("tabs");
        QTest::addColumn<int>("regionIndex");
        QTest::addColumn<int>("crossIndex");
        QTest::newRow("both") << QStringList{"LivestockRegionDet", "LivestockCrossDet"}
                              << QStringList{"Region", "CrossBoundary"} << 0 << 1;
        QTest::newRow("cross only") << QStringList{"LivestockCrossDet"} << QStringList{"CrossBoundary"} << -1 << 0;
        QTest::newRow("region only") << QStringList{"LivestockRegionDet"} << QStringList{"Region"} << 0 << -1;
        // another kind's flag gives this kind no tab
        QTest::newRow("other kind") << QStringList{"VehicleRegionDet"} << QStringList{} << -1 << -1;
    }
    void tabsByCapability()
    {
        QFETCH(QStringList, flags);
        QFETCH(QStringList, tabs);
        QFETCH(int, regionIndex);
        QFETCH(int, crossIndex);
        AL_VehicleDetRegionCoss_Widget *p = vehicle(260, flags, answer("Livestock"));
        QStringList texts;
        for (int i = 0; i < p->tabWidget()->count(); ++i)
            texts << p->tabWidget()->tabText(i);
        QCOMPARE(texts, tabs);
        QCOMPARE(p->regionTabIndex(), regionIndex);
        QCOMPARE(p->crossTabIndex(), crossIndex);
        QVERIFY(p->regionFactory() && p->crossFactory());

        // Save and Default act on the tab on show, and only there
        AL_ItemWidgetFactory *c = p->crossFactory();
        AL_ItemWidgetFactory *r = p->regionFactory();
        r->m_enableCombo->setCurrentIndex(0);
        c->m_enableCombo->setCurrentIndex(1);
        p->onDefaultBtnClicked();
        const QByteArray body = p->saveBody();
        if (crossIndex == 0) {
            QCOMPARE(c->m_enableCombo->currentIndex(), 0);   // DefEnable of the cross element
            QVERIFY(!c->overlay()->m_crossLineStart.isNull());
            QVERIFY(body.startsWith("<SmartConfig>\n<LivestockCrossBoundary\n"));
        } else if (regionIndex == 0) {
            QCOMPARE(r->m_enableCombo->currentIndex(), 1);
            QVERIFY(body.startsWith("<SmartConfig>\n<LivestockRegion\n"));
        } else {
            QVERIFY(body.isEmpty());
            QCOMPARE(c->m_enableCombo->currentIndex(), 1);
            QCOMPARE(r->m_enableCombo->currentIndex(), 0);
            p->onSaveBtnClicked();
            QVERIFY(m_boxes.texts.isEmpty());
        }
    }

    void buildsOnlyWithACapabilityCopy()
    {
        AL_VehicleDetRegionCoss_Widget p(nullptr, nullptr);
        feed(1412, vehicleAnswer());
        p.onRefreshUI(10);
        QVERIFY(!p.controlsBuilt());
        const TDevCapabilityInfo c = caps({"VehicleRegionDet"});
        p.setCapability(&c);
        p.onRefreshUI(7);   // any other item only builds
        QVERIFY(p.controlsBuilt());
        QCOMPARE(p.regionFactory()->m_enableCombo->currentIndex(), -1);
    }

    void pointCount_data()
    {
        QTest::addColumn<QByteArray>("max");
        QTest::addColumn<int>("points");
        QTest::newRow("10") << QByteArray("10") << 3;
        QTest::newRow("2") << QByteArray("2") << 3;
        QTest::newRow("6") << QByteArray("6") << 6;
        QTest::newRow("8") << QByteArray("8") << 8;
    }
    void pointCount()
    {
        QFETCH(QByteArray, max);
        QFETCH(int, points);
        AL_VehicleDetRegionCoss_Widget *p = vehicle(258, {"VehicleRegionDet"}, vehicleAnswer(true, max));
        QCOMPARE(p->regionFactory()->overlay()->m_regionMaxPoints, points);
        QVERIFY(p->saveBody().contains("\nMaxCoordinateCapability=\"" + QByteArray::number(points) + "\"\n"));
    }

    void pushTimesFollowEachAnswer()
    {
        AL_VehicleDetRegionCoss_Widget *p = vehicle(258, {"VehicleRegionDet", "VehicleCrossDet"}, vehicleAnswer());
        for (AL_ItemWidgetFactory *f : {p->regionFactory(), p->crossFactory()}) {
            QCOMPARE(f->m_alarmPushColumn, 3);
            QVERIFY(!f->m_timeSlotTable->isColumnHidden(3));
            QVERIFY(f->m_alarmPushCheck->isChecked());
            QCOMPARE(f->m_alarmPushArmingModeCombo->currentIndex(), 2);
            // the empty and the unreadable slots are dropped, the later ones move up
            QCOMPARE((QStringList{shown(f->slotCell(0, 3)), shown(f->slotCell(1, 3)), shown(f->slotCell(2, 3)),
                                  shown(f->slotCell(3, 3))}),
                     (QStringList{"08:00:00-12:00:00", "13:00:00-18:00:00", "", ""}));
        }
        QVERIFY(p->saveBody().endsWith(
            "/>\n<VehicleShapeAlarmPushTime\nOfflinePush=\"1\"\nScheduleMode=\"2\"\nAlarmStartTime=\"08:00:00\"\n"
            "AlarmEndTime=\"12:00:00\"\nAlarmStartTime1=\"13:00:00\"\nAlarmEndTime1=\"18:00:00\"\n"
            "AlarmStartTime2=\"00:00:00\"\nAlarmEndTime2=\"00:00:00\"\nAlarmStartTime3=\"00:00:00\"\n"
            "AlarmEndTime3=\"00:00:00\"\n/>\n</SmartConfig>"));

        // the next answer has no push element: the controls go, and no push element is written
        QCOMPARE(feed(1412, vehicleAnswer(false)), 0);
        p->onRefreshUI(10);
        p->onRefreshUI(11);
        for (AL_ItemWidgetFactory *f : {p->regionFactory(), p->crossFactory()}) {
            QVERIFY(f->m_alarmPushCheck->isHidden());
            QVERIFY(f->m_alarmPushArmingModeLabel->isHidden());
            QVERIFY(f->m_alarmPushArmingModeCombo->isHidden());
            QVERIFY(f->m_timeSlotTable->isColumnHidden(3));
        }
        QVERIFY(p->saveBody().endsWith("\n/>\n</SmartConfig>"));
        QVERIFY(!p->saveBody().contains("AlarmPushTime"));
    }

    void eachTabTakesItsOwnRanges()
    {
        AL_VehicleDetRegionCoss_Widget *p = vehicle(259, {"PoultryRegionDet", "PoultryCrossDet"}, answer("Poultry"));
        AL_ItemWidgetFactory *r = p->regionFactory(), *c = p->crossFactory();
        QCOMPARE((QList<int>{r->m_lightAlarmDurationSlider->minimum(), r->m_lightAlarmDurationSlider->maximum(),
                             r->m_audioAlarmTimesSlider->maximum()}),
                 (QList<int>{5, 60, 10}));
        QCOMPARE((QList<int>{c->m_lightAlarmDurationSlider->minimum(), c->m_lightAlarmDurationSlider->maximum(),
                             c->m_audioAlarmTimesSlider->maximum()}),
                 (QList<int>{2, 20, 4}));
        QCOMPARE(c->m_lightAlarmDurationSlider->value(), 12);
        QCOMPARE(c->m_audioAlarmTimesSlider->value(), 2);
        QCOMPARE(r->m_sensitivitySlider->value(), 3);   // DetectionSens 60
        QCOMPARE(p->crossLine()[1], QPoint(1599, 600));
        QCOMPARE(shown(r->slotCell(1, 1)), QString("17:00:00-19:00:00"));
    }

    void defaultsOfTheTab()
    {
        AL_VehicleDetRegionCoss_Widget *p = vehicle(258, {"VehicleRegionDet", "VehicleCrossDet"}, vehicleAnswer());
        AL_ItemWidgetFactory *r = p->regionFactory();
        r->m_directionCombo->setCurrentIndex(2);
        p->onDefaultBtnClicked();
        // DefDetectionSens, DefLightduration and DefAudioAlarmTimes of 0: 80, 30 s and 5
        QCOMPARE(r->m_sensitivitySlider->value(), 4);
        QCOMPARE(r->m_lightAlarmDurationSlider->value(), 30);
        QCOMPARE(r->m_lightAlarmDurationEdit->text(), QString("30 s"));
        QCOMPARE(r->m_audioAlarmTimesSlider->value(), 5);
        QCOMPARE(r->m_directionCombo->currentIndex(), 0);
        QCOMPARE(r->m_enableCombo->currentIndex(), 1);
        QCOMPARE(r->m_audioArmingModeCombo->currentIndex(), 1);
        QVERIFY(r->m_showIdentifyBoxCheck->isChecked() && r->m_showWarningLineCheck->isChecked());
        QVERIFY(r->overlay()->m_regionClosed);
        QCOMPARE(r->overlay()->m_regionPoints[2], QPoint(799, 449));
        // the remembered shape and the push times stay
        QCOMPARE(p->regionPoints()[0], QPoint(50, 50));
        QCOMPARE(shown(r->slotCell(0, 3)), QString("08:00:00-12:00:00"));
        // the default full picture goes out as the full grid
        QVERIFY(p->saveBody().contains("\nLineCoordinatesNum=\"4\"\nLineCoordinates=\"[1,1],[1599,1],[1599,899],[1,899],\"\n"));
    }

    void vehicleBodiesByteForByte()
    {
        AL_VehicleDetRegionCoss_Widget *p = vehicle(258, {"VehicleRegionDet", "VehicleCrossDet"}, vehicleAnswer());
        // a triangle drawn on the 800 x 450 preview
        OverlayEditor *o = p->regionFactory()->overlay();
        o->m_regionPoints[0] = QPoint(100, 50);
        o->m_regionPoints[1] = QPoint(700, 60);
        o->m_regionPoints[2] = QPoint(400, 449);
        QCOMPARE(p->saveBody(),
                 QByteArray("<SmartConfig>\n<VehicleRegion\nEnable=\"1\"\nDetectionAttr=\"2\"\nDetectionSens=\"65\"\n"
                            "LightAlarmEnable=\"1\"\nLightduration=\"20\"\nLightScheduleMode=\"2\"\n"
                            "LightAlarmPeriodNum=\"2\"\nLightAlarmPeriod=\"[07:00:00-09:00:00],[17:00:00-19:00:00],\"\n"
                            "AudioAlarmTimes=\"3\"\nAudioScheduleMode=\"1\"\nAudioAlarmPeriodNum=\"0\"\n"
                            "AudioAlarmPeriod=\"\"\nAudioAlarmEnable=\"0\"\nShowAlarmCount=\"1\"\nShowAlarmLine=\"0\"\n"
                            "VideoResolution=\"1600*900\"\nMaxCoordinateCapability=\"6\"\nLineCoordinatesNum=\"3\"\n"
                            "LineCoordinates=\"[200,100],[1400,120],[800,898],\"\n/>\n<VehicleShapeAlarmPushTime\n"
                            "OfflinePush=\"1\"\nScheduleMode=\"2\"\nAlarmStartTime=\"08:00:00\"\n"
                            "AlarmEndTime=\"12:00:00\"\nAlarmStartTime1=\"13:00:00\"\nAlarmEndTime1=\"18:00:00\"\n"
                            "AlarmStartTime2=\"00:00:00\"\nAlarmEndTime2=\"00:00:00\"\nAlarmStartTime3=\"00:00:00\"\n"
                            "AlarmEndTime3=\"00:00:00\"\n/>\n</SmartConfig>"));
        // the converted points are remembered for the next Save without a drawing
        QCOMPARE(p->regionPoints()[2], QPoint(800, 898));

        QCOMPARE(feed(1412, vehicleAnswer(false)), 0);
        p->onRefreshUI(10);
        p->onRefreshUI(11);
        p->tabWidget()->setCurrentIndex(p->crossTabIndex());
        QCOMPARE(p->saveBody(),
                 QByteArray("<SmartConfig>\n<VehicleCrossBoundary\nEnable=\"0\"\nDetectionAttr=\"1\"\n"
                            "DetectionSens=\"9\"\nLightAlarmEnable=\"0\"\nLightduration=\"12\"\nLightScheduleMode=\"0\"\n"
                            "LightAlarmPeriodNum=\"0\"\nLightAlarmPeriod=\"\"\nAudioAlarmTimes=\"2\"\n"
                            "AudioScheduleMode=\"2\"\nAudioAlarmPeriodNum=\"0\"\nAudioAlarmPeriod=\"\"\n"
                            "AudioAlarmEnable=\"1\"\nShowAlarmCount=\"0\"\nShowAlarmLine=\"1\"\n"
                            "VideoResolution=\"1600*900\"\nMaxCoordinateCapability=\"2\"\nLineCoordinatesNum=\"2\"\n"
                            "LineCoordinates=\"[0,600],[1599,600],\"\n/>\n</SmartConfig>"));
        // with the push shown, its element follows the cross element's "/>"
        QCOMPARE(feed(1412, vehicleAnswer(true)), 0);
        p->onRefreshUI(11);
        QVERIFY(p->saveBody().contains("\nLineCoordinates=\"[0,600],[1599,600],\"\n/>\n<VehicleShapeAlarmPushTime\n"));
    }

    void refusedSendKeepsTheDrawing()
    {
        // no device: the sender refuses the write at once
        AL_VehicleDetRegionCoss_Widget *p = vehicle(258, {"VehicleRegionDet"}, vehicleAnswer());
        OverlayEditor *o = p->regionFactory()->overlay();
        o->m_regionPoints[0] = QPoint(400, 225);
        o->m_regionPoints[1] = QPoint(500, 225);
        o->m_regionPoints[2] = QPoint(500, 300);
        p->onSaveBtnClicked();
        QCOMPARE(m_boxes.texts, QStringList{"Configuration failure"});
        QCOMPARE(p->pendingWriteCount(), 0);
        QCOMPARE(o->m_regionPoints[0], QPoint(400, 225));
        QCOMPARE(p->regionPoints()[0], QPoint(800, 450));
    }

    // ---- the licence-plate rows and page

    void plateRows()
    {
        QCOMPARE(plate()->groupBox()->title(), QString("License Plate Recognition"));
        QCOMPARE(m_plate->factory()->kind(), int(AL_ItemWidgetFactory::KindPlate));
        AL_ItemWidgetFactory fa(AL_ItemWidgetFactory::KindPlate, nullptr, -1);
        fa.createControls();
        fa.layoutRows();
        AL_ItemWidgetFactory *f = &fa;
        QCOMPARE((QStringList{f->m_enableLabel->text(), f->m_detectionModeLabel->text(), f->m_lightAlarmLabel->text(),
                              f->m_audioAlarmLabel->text(), f->m_alarmDurationLabel->text(),
                              f->m_strongLightLabel->text()}),
                 (QStringList{"License Plate Recognition", "Detection mode", "LightAlarm", "AudioAlarm",
                              "AlarmDuration", "Strong light suppression"}));
        QCOMPARE(f->m_enableCombo->currentIndex(), -1);
        QCOMPARE(f->m_detectionModeCombo->itemText(1), QString("Coil mode"));
        QCOMPARE(f->m_alarmDurationEdit->text(), QString("1 s"));
        QCOMPARE((QList<int>{f->m_strongLightSlider->minimum(), f->m_strongLightSlider->maximum()}),
                 (QList<int>{1, 100}));
        QCOMPARE(f->m_strongLightEdit->text(), QString("1"));
        QCOMPARE(f->m_timeSlotTable->horizontalHeaderItem(1)->text(), QString("License plate recognition period"));
        QCOMPARE(f->m_timeSlotTable->columnCount(), 4);
        QCOMPARE(f->m_showWarningLineCheck->text(), QString("ShowWarningLine"));
        QVERIFY(!f->m_sensitivitySlider && !f->m_directionCombo && !f->m_showIdentifyBoxCheck);
        QVERIFY(f->overlay()->m_plateAreaVisible && !f->overlay()->m_plateAreaEditable);
        // "Forbidden" disables the rows and the redraw button
        f->m_enableCombo->setCurrentIndex(0);
        QVERIFY(!f->m_strongLightSlider->isEnabled() && !f->m_redrawButton->isEnabled());
        f->m_enableCombo->setCurrentIndex(1);
        QVERIFY(f->m_redrawButton->isEnabled());
    }

    void plateFill()
    {
        AL_LicensePlate_Widget *p = plate();
        AL_ItemWidgetFactory *f = p->factory();
        QCOMPARE(f->m_enableCombo->currentIndex(), 1);
        QCOMPARE(f->m_detectionModeCombo->currentIndex(), 1);
        QCOMPARE(f->m_alarmDurationEdit->text(), QString("15 s"));
        // the range limits the slider; 90 is held at 80
        QCOMPARE((QList<int>{f->m_strongLightSlider->minimum(), f->m_strongLightSlider->maximum(),
                             f->m_strongLightSlider->value()}),
                 (QList<int>{10, 80, 80}));
        QCOMPARE(f->m_strongLightEdit->text(), QString("80"));
        QCOMPARE(p->plateArea(), (license_plate::Area{300, 300, 1300, 700}));
        QCOMPARE(shown(f->slotCell(0, 1)), QString("06:00:00-22:00:00"));
        QCOMPARE(shown(f->slotCell(1, 3)), QString("17:00:00-19:00:00"));
        QCOMPARE(shown(f->slotCell(0, 2)), QString());

        // another count keeps the area; an empty range keeps the slider's
        QCOMPARE(feed(1404, QByteArray(kPlate)
                                .replace("LineCoordinatesNum=\"2\"", "LineCoordinatesNum=\"4\"")
                                .replace("StrongLightSupprSensRange=\"10,80\"", "StrongLightSupprSensRange=\"\"")
                                .replace("Enable=\"1\" Virtual", "Enable=\"5\" Virtual")),
                 0);
        p->onRefreshUI();
        QCOMPARE(p->plateArea(), (license_plate::Area{300, 300, 1300, 700}));
        QCOMPARE(f->m_strongLightSlider->maximum(), 80);
        // an Enable outside 0 and 1 leaves no current item, and Save sends -1
        QCOMPARE(f->m_enableCombo->currentIndex(), -1);
        license_plate::SaveValues v;
        QVERIFY(p->saveValues(&v));
        QVERIFY(license_plate::body(v).startsWith("<VehicleAnalysis\r\nEnable=\"-1\"\r\n"));
    }

    void plateArea_data()
    {
        QTest::addColumn<QString>("step");   // answer, redraw, none
        QTest::addColumn<QPoint>("start");
        QTest::addColumn<QPoint>("end");
        QTest::addColumn<QString>("sent");
        QTest::newRow("default area") << "answer" << QPoint(1, 1) << QPoint(639, 359) << "[1,1],[1599,899]";
        QTest::newRow("right after a refresh") << "answer" << QPoint() << QPoint() << "[300,300],[1300,700]";
        QTest::newRow("after ReDrawLine") << "redraw" << QPoint() << QPoint() << "[1,1],[1599,899]";
        QTest::newRow("no area ever") << "none" << QPoint() << QPoint() << "[0,0],[0,0]";
        QTest::newRow("second corner above and left") << "answer" << QPoint(480, 270) << QPoint(160, 90)
                                                       << "[400,225],[1200,675]";
        QTest::newRow("corner past the view") << "answer" << QPoint(320, 180) << QPoint(700, 400)
                                              << "[800,450],[1599,899]";
    }
    void plateArea()
    {
        QFETCH(QString, step);
        QFETCH(QPoint, start);
        QFETCH(QPoint, end);
        QFETCH(QString, sent);
        AL_LicensePlate_Widget *p =
            plate(step == "none" ? QByteArray(kPlate).replace("LineCoordinatesNum=\"2\"", "LineCoordinatesNum=\"0\"")
                                 : kPlate);
        AL_ItemWidgetFactory *f = p->factory();
        if (step == "redraw") {
            f->m_redrawButton->click();
            QVERIFY(f->overlay()->m_plateAreaEditable);
        }
        f->overlay()->m_plateAreaStart = start;
        f->overlay()->m_plateAreaEnd = end;
        license_plate::SaveValues v;
        QVERIFY(p->saveValues(&v));
        const QByteArray body = license_plate::body(v);
        QVERIFY(body.contains("\r\nMaxCoordinateCapability=\"4\"\r\nLineCoordinatesNum=\"2\"\r\nLineCoordinates=\""
                              + sent.toLatin1() + "\"\r\n"));
        // Save remembers what it sends before the send (here refused: no device)
        p->onSaveBtnClicked();
        QCOMPARE(license_plate::lineCoordinates(p->plateArea()), sent);
        QCOMPARE(m_boxes.texts, QStringList{"Configuration failure"});
        QCOMPARE(f->overlay()->m_plateAreaEnd, end);   // the drawing stays
    }

    void plateDefault()
    {
        AL_LicensePlate_Widget *p = plate();
        AL_ItemWidgetFactory *f = p->factory();
        f->m_detectionModeCombo->setCurrentIndex(0);
        p->onDefaultBtnClicked();
        QCOMPARE((QList<int>{f->m_enableCombo->currentIndex(), f->m_detectionModeCombo->currentIndex(),
                             f->m_lightAlarmCombo->currentIndex(), f->m_audioAlarmCombo->currentIndex(),
                             f->m_alarmDurationSlider->value(), f->m_strongLightSlider->value()}),
                 (QList<int>{0, 1, 0, 0, 30, 50}));   // an empty DefStrongLightSupprSens: 50
        QCOMPARE(f->m_alarmDurationEdit->text(), QString("30"));
        QVERIFY(f->m_showWarningLineCheck->isChecked());
        QCOMPARE(f->overlay()->m_plateAreaEnd, QPoint(639, 359));
        QCOMPARE(f->m_strongLightSlider->maximum(), 80);   // the range stays
        QCOMPARE(shown(f->slotCell(0, 1)), QString("06:00:00-22:00:00"));

        QCOMPARE(feed(1404, QByteArray(kPlate).replace("DefStrongLightSupprSens=\"\"", "DefStrongLightSupprSens=\"40\"")),
                 0);
        p->onDefaultBtnClicked();
        QCOMPARE(f->m_strongLightSlider->value(), 40);
    }

    void plateBodyByteForByte()
    {
        AL_LicensePlate_Widget *p = plate();
        AL_ItemWidgetFactory *f = p->factory();
        // an emptied slot does not count
        AL_ItemWidgetFactory::showSlotEmpty(f->slotCell(0, 3));
        AL_ItemWidgetFactory::setSlotText(f->slotCell(0, 3), AL_ItemWidgetFactory::SlotStart, "00:00:00");
        AL_ItemWidgetFactory::setSlotText(f->slotCell(0, 3), AL_ItemWidgetFactory::SlotEnd, "00:00:00");
        license_plate::SaveValues v;
        QVERIFY(p->saveValues(&v));
        QCOMPARE(license_plate::body(v),
                 QByteArray("<VehicleAnalysis\r\nEnable=\"1\"\r\nVirtualLoopEnable=\"1\"\r\nAnalysisPeriodNum=\"1\"\r\n"
                            "AnalysisPeriod=\"[06:00:00-22:00:00],\"\r\nLightAlarmEnable=\"0\"\r\n"
                            "LightAlarmPeriodNum=\"0\"\r\nLightAlarmPeriod=\"\"\r\nAudioAlarmEnable=\"1\"\r\n"
                            "AudioAlarmPeriodNum=\"1\"\r\nAudioAlarmPeriod=\"[17:00:00-19:00:00],\"\r\n"
                            "AlarmTime=\"15\"\r\nShowAlarmLine=\"1\"\r\nVideoResolution=\"1600*900\"\r\n"
                            "MaxCoordinateCapability=\"4\"\r\nLineCoordinatesNum=\"2\"\r\n"
                            "LineCoordinates=\"[300,300],[1300,700]\"\r\nStrongLightSupprSens=\"80\"\r\n/>\r\n"));
    }
};

QTEST_MAIN(TestSmartVehiclePlate)
#include "tst_smart_vehicle_plate.moc"
