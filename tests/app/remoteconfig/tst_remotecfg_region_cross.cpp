// The humanoid region and cross-boundary page in the dialog against devsim, on a real X
// server: the V1 form with devsim's values and both live previews (one sub stream), a
// polygon and a line drawn with the mouse and saved in grid units with the humanoid
// alarm write after them, the values read back, refused, unanswered and unreadable
// answers, and the basic form's one write of both elements. The region tab with its
// polygon over the picture goes to the screenshot folder.

#include "remotecfg_dialog_fixture.h"

#include "app_globals.h"
#include "config_preview.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "push_button.h"
#include "remote_cfg_commands.h"
#include "smart/al_human_det_region_cross_widget.h"
#include "smart/al_item_widget_factory.h"
#include "test_support.h"
#include "virtual_device.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDomDocument>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTabWidget>

using remotecfg_test::DialogFixture;
using vantora::test::waitFor;
using Fault = ConfigStore::Fault;

namespace {

// the V1 form with every humanoid action; HumanFormDet_V1 adds the other "Humanoid detection"
const QByteArray kV1Keys = "RegionDet_V1,CrossDet_V1,iot_ptz_track,OfflinePushMsg,SUPPORT_IOALARM,SupportHCM,"
                           "HumanFormDet_V1";
const QByteArray kBasicKeys = "RegionDetection,CrossBoundaryDetection";

QSize videoSize(QWidget *view)
{
    if (auto *gl = dynamic_cast<ZEL_VideoView_RmCfg *>(view))
        return gl->previewVideoSize();
    return dynamic_cast<ZEL_VideoView_RmCfg_D3D *>(view)->previewVideoSize();
}

void mouse(QWidget *w, QEvent::Type type, QPoint p, Qt::MouseButton button = Qt::LeftButton)
{
    const Qt::MouseButton b = type == QEvent::MouseMove ? Qt::NoButton : button;
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
    QMouseEvent e(type, p, w->mapToGlobal(p), b, held, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

void click(QWidget *w, QPoint p, Qt::MouseButton button = Qt::LeftButton)
{
    mouse(w, QEvent::MouseMove, p);
    mouse(w, QEvent::MouseButtonPress, p, button);
    mouse(w, QEvent::MouseButtonRelease, p, button);
}

QDomElement element(ConfigStore &store, int code, const QString &name)
{
    QDomDocument doc;
    doc.setContent(store.document(code, -1));
    return doc.documentElement().firstChildElement(name);
}

QString grid(QPoint p, QSize view)
{
    const QPoint g = AL_SmartPage::viewToGrid(p, view);
    return QString("[%1,%2],").arg(g.x()).arg(g.y());
}

} // namespace

class TestRemoteCfgRegionCross : public QObject {
    Q_OBJECT

    DialogFixture f;
    DKV_DEV_INFO *m_v1 = nullptr;
    DKV_DEV_INFO *m_basic = nullptr;

    AL_HumanDetRegionCross_Widget *openPage(DKV_DEV_INFO *camera, int mode = 0)
    {
        renderMode = mode;
        const int since = f.answers().size();
        RemoteConfigSetting *d = f.openDialog(camera);
        if (!f.waitForPage(PAGE_NETWORK_STATUS) || !f.waitForAnswer(CMD_GET_IPC_TYPE, 15000, since))
            return nullptr;
        auto *page = qobject_cast<AL_HumanDetRegionCross_Widget *>(d->registeredPage(PAGE_HUMANOID_REGION_CROSS));
        if (!page || !f.pickPage("Humanoid detection", "Smart Analyze") || !f.waitForPage(page))
            return nullptr;
        if (!waitFor([&] { return page->isPreviewing() && videoSize(page->regionFactory()->previewView()).width() > 0; },
                     20000)) {
            qWarning("no picture in the region preview");
            return nullptr;
        }
        if (camera == m_v1 && !f.waitForAnswer(CMD_GET_HUMAN_ALARM_CONFIG, 15000, since))
            return nullptr;
        f.presenter().boxes.clear();
        return page;
    }

    // ReDrawLine, the clicks, and the points the page will send
    QString drawRegion(AL_ItemWidgetFactory *fa, const QList<QPoint> &points)
    {
        fa->m_redrawButton->click();
        QWidget *view = fa->previewView();
        QString sent;
        for (const QPoint &p : points) {
            click(view, p);
            sent += grid(p, view->size());
        }
        click(view, points.last(), Qt::RightButton);   // closes the polygon
        return sent;
    }

    bool settled(int since)
    {
        return f.waitForCommand(0, CMD_SET_REGION_DETECTION, since)
               && waitFor([&] { return !f.presenter().boxes.isEmpty(); }, 15000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(DialogFixture::onRealDisplay(), "runs on a real X server (xvfb-run)");
        QString error;
        QVERIFY2(f.start({remotecfg_test::camera("Region camera", kV1Keys, 101, 101),
                          remotecfg_test::camera("Basic camera", kBasicKeys)},
                         &error),
                 qPrintable(error));
        m_v1 = f.loginDevice(0);
        m_basic = f.loginDevice(1);
        QVERIFY(m_v1 && m_basic);
    }
    void cleanupTestCase()
    {
        renderMode = 0;
        f.stop();
    }
    void init()
    {
        for (int i : {0, 1}) {
            f.simStore(i).clearAnswerFaults();
            f.simStore(i).restore();
            f.simStore(i).clearCommandLog();
        }
        f.presenter().boxes.clear();
    }

    void showsDevsimsValuesOnBothPreviews_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("opengl") << 0;
        QTest::newRow("d3d") << 1;
    }
    void showsDevsimsValuesOnBothPreviews()
    {
        QFETCH(int, mode);
        AL_HumanDetRegionCross_Widget *page = openPage(m_v1, mode);
        QVERIFY(page);
        // page 252, not the humanoid detection page of the same title
        QCOMPARE(f.dialog()->pageStack()->currentWidget(), page);
        QCOMPARE(page->tabWidget()->count(), 2);
        AL_ItemWidgetFactory *r = page->regionFactory();
        QCOMPARE(r->kind(), int(AL_ItemWidgetFactory::KindRegionV1));
        QCOMPARE(r->m_enableCombo->currentIndex(), 1);
        QCOMPARE(r->m_sensitivityLevelEdit->text(), QString("standard+"));   // DetectionSens 60
        QCOMPARE(r->m_lightAlarmDurationEdit->text(), QString("15 s"));
        QCOMPARE(r->overlay()->m_regionMaxPoints, 8);
        QCOMPARE(page->regionPoints()[2], QPoint(1500, 800));
        QCOMPARE(page->crossLine()[1], QPoint(1400, 450));
        // 1522 at model type 101: push, IO and track rows with their columns
        QCOMPARE(r->m_timeSlotTable->columnCount(), 6);
        QVERIFY(!r->m_alarmPushCheck->isHidden() && r->m_alarmPushCheck->isChecked());
        QVERIFY(r->m_humanoidTrackCheck->isChecked() && r->m_humanoidCenterCheck->isChecked());
        QVERIFY(r->m_redBlueLightCheck->isChecked());
        QCOMPARE(AL_ItemWidgetFactory::slotText(r->slotCell(1, r->m_alarmPushColumn), AL_ItemWidgetFactory::SlotStart),
                 QString("17:00:00"));

        // the cross tab starts its preview and the region's keeps playing: one sub stream
        page->tabWidget()->setCurrentIndex(page->crossTabIndex());
        AL_ItemWidgetFactory *c = page->crossFactory();
        QVERIFY(waitFor([&] { return c->isPreviewing() && videoSize(c->previewView()).width() > 0; }, 20000));
        QVERIFY(r->isPreviewing());
        page->tabWidget()->setCurrentIndex(page->regionTabIndex());
        QVERIFY(r->isPreviewing() && c->isPreviewing());
        QCOMPARE(f.sim().device(0)->servedStreams(), (QList<QPair<int, int>>{{0, 1}}));
    }

    void drawnShapesReachDevsim()
    {
        AL_HumanDetRegionCross_Widget *page = openPage(m_v1);
        QVERIFY(page);
        AL_ItemWidgetFactory *r = page->regionFactory();
        QWidget *view = r->previewView();
        const int w = view->width(), h = view->height();
        const QString region = drawRegion(r, {{w / 5, h / 5}, {w * 4 / 5, h / 6}, {w * 3 / 4, h * 4 / 5},
                                              {w / 4, h * 3 / 4}});
        QVERIFY(!r->overlay()->m_regionEditable);
        QTest::qWait(300);
        f.grab("region_cross_polygon_gl.png");
        // the operator turns tracking and the red-blue light off and the push on
        r->m_humanoidTrackCheck->setChecked(false);
        r->m_redBlueLightCheck->setChecked(false);
        r->m_alarmPushCheck->setChecked(true);

        page->saveButton()->click();
        QVERIFY(f.waitForCommand(0, CMD_SET_HUMAN_ALARM_CONFIG));
        QVERIFY(waitFor([&] { return !f.presenter().boxes.isEmpty(); }, 15000));
        QCOMPARE(f.presenter().boxes.size(), 1);
        QCOMPARE(f.presenter().boxes[0].text, QString("Configuration successe"));
        ConfigStore &sim = f.simStore(0);
        QDomElement rd = element(sim, CMD_GET_REGION_DETECTION, "RegionDetection");
        QCOMPARE(rd.attribute("LineCoordinates"), region);
        QCOMPARE(rd.attribute("LineCoordinatesNum"), QString("4"));
        QCOMPARE(rd.attribute("MaxCoordinateCapability"), QString("8"));
        QCOMPARE(rd.attribute("VideoResolution"), QString("1600*900"));
        QCOMPARE(element(sim, CMD_GET_HUMAN_ALARM_CONFIG, "TrackAlarm").attribute("Enable"), QString("0"));
        QCOMPARE(element(sim, CMD_GET_HUMAN_ALARM_CONFIG, "TrackAlarm").attribute("AlarmStartTime"), QString("08:00:00"));
        QCOMPARE(element(sim, CMD_GET_HUMAN_ALARM_CONFIG, "IoAlarm").attribute("Enable"), QString("0"));
        QCOMPARE(element(sim, CMD_GET_HUMAN_ALARM_CONFIG, "HumanAlarm").attribute("OfflinePush"), QString("1"));
        QCOMPARE(element(sim, CMD_GET_HUMAN_ALARM_CONFIG, "AlarmPushTime").attribute("AlarmStartTime1"),
                 QString("17:00:00"));
        // a write without LightAlarm leaves it
        QCOMPARE(element(sim, CMD_GET_HUMAN_ALARM_CONFIG, "LightAlarm").attribute("duration"), QString("30"));
        // the device took it: the drawing is gone, the page remembers what it sent
        QVERIFY(r->overlay()->m_regionPoints[0].isNull());

        // a line on the cross tab's own preview
        page->tabWidget()->setCurrentIndex(page->crossTabIndex());
        AL_ItemWidgetFactory *c = page->crossFactory();
        QVERIFY(waitFor([&] { return videoSize(c->previewView()).width() > 0; }, 20000));
        QWidget *cv = c->previewView();
        c->m_humanoidTrackCheck->setChecked(false);   // each tab writes its own controls
        c->m_redrawButton->click();
        const QPoint a(cv->width() / 3, cv->height() / 4), b(cv->width() * 2 / 3, cv->height() * 3 / 4);
        click(cv, a);
        click(cv, b);
        f.presenter().boxes.clear();
        const int since = f.commandCount(0, CMD_SET_REGION_DETECTION);
        page->saveButton()->click();
        QVERIFY(settled(since));
        QVERIFY(f.waitForCommand(0, CMD_SET_HUMAN_ALARM_CONFIG, 1));
        QVERIFY(waitFor([&] { return f.presenter().boxes.size() == 1; }, 15000));
        QCOMPARE(f.presenter().boxes[0].text, QString("Configuration successe"));
        const QDomElement cb = element(sim, CMD_GET_REGION_DETECTION, "CrossBoundaryDetection");
        QCOMPARE(cb.attribute("LineCoordinates"), grid(a, cv->size()) + grid(b, cv->size()));
        QCOMPARE(cb.attribute("LineCoordinatesNum"), QString("2"));
        QCOMPARE(cb.attribute("MaxCoordinateCapability"), QString("2"));

        // selected again: both read back
        const int answers = f.answers().size();
        QVERIFY(f.pickPage("Network Status") && f.waitForPage(PAGE_NETWORK_STATUS));
        page->regionFactory()->m_enableCombo->setCurrentIndex(0);
        QVERIFY(f.pickPage("Humanoid detection", "Smart Analyze"));
        QVERIFY(f.waitForAnswer(CMD_GET_REGION_DETECTION, 15000, answers) && f.waitForPage(page));
        QString readBack;
        for (int i = 0; i < 4; ++i)
            readBack += QString("[%1,%2],").arg(page->regionPoints()[i].x()).arg(page->regionPoints()[i].y());
        QCOMPARE(readBack, region);
        QCOMPARE(QString("[%1,%2],").arg(page->crossLine()[1].x()).arg(page->crossLine()[1].y()), grid(b, cv->size()));
        QCOMPARE(page->regionFactory()->m_enableCombo->currentIndex(), 1);
        QVERIFY(f.waitForAnswer(CMD_GET_HUMAN_ALARM_CONFIG, 15000, answers));
        QVERIFY(waitFor([&] { return !page->regionFactory()->m_humanoidTrackCheck->isChecked(); }));
    }

    void failedRegionWriteSendsNoAlarmWrite_data()
    {
        QTest::addColumn<int>("fault");
        QTest::newRow("refused") << int(Fault::Status);
        QTest::newRow("unanswered") << int(Fault::Silent);
    }
    void failedRegionWriteSendsNoAlarmWrite()
    {
        QFETCH(int, fault);
        AL_HumanDetRegionCross_Widget *page = openPage(m_v1);
        QVERIFY(page);
        AL_ItemWidgetFactory *r = page->regionFactory();
        QWidget *view = r->previewView();
        const QString region =
            drawRegion(r, {{20, 20}, {view->width() - 30, 25}, {view->width() / 2, view->height() - 20}});
        const QPoint first = r->overlay()->m_regionPoints[0];
        if (Fault(fault) == Fault::Silent)
            DVK_SetOption("link/command_timeout_ms", "400");
        f.simStore(0).setAnswerFault(CMD_SET_REGION_DETECTION, Fault(fault));
        page->saveButton()->click();
        QVERIFY(settled(0));
        DVK_SetOption("link/command_timeout_ms", "10000");
        QCOMPARE(f.presenter().boxes.size(), 1);
        QCOMPARE(f.presenter().boxes[0].title, QString("Error"));
        QCOMPARE(f.presenter().boxes[0].text, QString("Configuration failure"));
        QTest::qWait(300);
        QCOMPARE(f.commandCount(0, CMD_SET_HUMAN_ALARM_CONFIG), 0);
        QCOMPARE(r->overlay()->m_regionPoints[0], first);
        QCOMPARE(QString("[%1,%2],").arg(page->regionPoints()[0].x()).arg(page->regionPoints()[0].y()),
                 region.left(region.indexOf(']') + 2));
        QCOMPARE(element(f.simStore(0), CMD_GET_REGION_DETECTION, "RegionDetection").attribute("LineCoordinatesNum"),
                 QString("4"));
    }

    void refusedAlarmWriteFails()
    {
        AL_HumanDetRegionCross_Widget *page = openPage(m_v1);
        QVERIFY(page);
        f.simStore(0).setAnswerFault(CMD_SET_HUMAN_ALARM_CONFIG, Fault::Status);
        page->saveButton()->click();
        QVERIFY(f.waitForCommand(0, CMD_SET_HUMAN_ALARM_CONFIG));
        QVERIFY(waitFor([&] { return !f.presenter().boxes.isEmpty(); }, 15000));
        QTest::qWait(200);
        QCOMPARE(f.presenter().boxes.size(), 1);
        QCOMPARE(f.presenter().boxes[0].text, QString("Configuration failure"));
    }

    void unreadableReadsLeaveThePage_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("fault");
        QTest::newRow("1402 malformed") << int(CMD_GET_REGION_DETECTION) << int(Fault::Malformed);
        QTest::newRow("1402 cut") << int(CMD_GET_REGION_DETECTION) << int(Fault::Cut);
        QTest::newRow("1522 malformed") << int(CMD_GET_HUMAN_ALARM_CONFIG) << int(Fault::Malformed);
        QTest::newRow("1522 cut") << int(CMD_GET_HUMAN_ALARM_CONFIG) << int(Fault::Cut);
    }
    void unreadableReadsLeaveThePage()
    {
        QFETCH(int, code);
        QFETCH(int, fault);
        AL_HumanDetRegionCross_Widget *page = openPage(m_v1);
        QVERIFY(page);
        AL_ItemWidgetFactory *r = page->regionFactory();
        f.simStore(0).setAnswerFault(code, Fault(fault));
        const int since = f.answers().size();
        QVERIFY(f.pickPage("Network Status") && f.waitForPage(PAGE_NETWORK_STATUS));
        QVERIFY(f.pickPage("Humanoid detection", "Smart Analyze"));
        QVERIFY(f.waitForAnswer(code, 15000, since));
        QVERIFY(waitFor([&] { return !f.presenter().boxes.isEmpty(); }));
        QCOMPARE(f.presenter().boxes[0].text, QString("The device's answer could not be read"));
        QTest::qWait(300);
        if (code == CMD_GET_REGION_DETECTION)
            QVERIFY(f.dialog()->pageStack()->currentWidget() != page);
        // the unreadable answer wiped nothing: the page shows the last good answers
        QCOMPARE(r->m_lightAlarmDurationSlider->value(), 15);
        QCOMPARE(r->m_enableCombo->currentIndex(), 1);
        QCOMPARE(page->regionPoints()[2], QPoint(1500, 800));
        QVERIFY(r->m_humanoidTrackCheck->isChecked());
        QCOMPARE(AL_ItemWidgetFactory::slotText(r->slotCell(1, r->m_alarmPushColumn), AL_ItemWidgetFactory::SlotStart),
                 QString("17:00:00"));
    }

    void basicFormWritesBothElementsOnce()
    {
        AL_HumanDetRegionCross_Widget *page = openPage(m_basic);
        QVERIFY(page);
        QCOMPARE(page->regionFactory()->kind(), int(AL_ItemWidgetFactory::KindRegion));
        QCOMPARE(page->crossFactory()->kind(), int(AL_ItemWidgetFactory::KindCross));
        QCOMPARE(f.commandCount(1, CMD_GET_HUMAN_ALARM_CONFIG), 0);
        page->crossFactory()->m_alarmDurationSlider->setValue(44);
        page->saveButton()->click();
        QVERIFY(f.waitForCommand(1, CMD_SET_REGION_DETECTION));
        QVERIFY(waitFor([&] { return !f.presenter().boxes.isEmpty(); }, 15000));
        QTest::qWait(300);
        QCOMPARE(f.presenter().boxes[0].text, QString("Configuration successe"));
        QCOMPARE(f.commandCount(1, CMD_SET_REGION_DETECTION), 1);
        QCOMPARE(f.commandCount(1, CMD_SET_HUMAN_ALARM_CONFIG), 0);
        QByteArray body;
        for (const auto &c : f.simStore(1).commandLog())
            if (c.code == CMD_SET_REGION_DETECTION)
                body = c.body;
        QVERIFY(body.contains("<RegionDetection\n") && body.contains("<CrossBoundaryDetection\n"));
        QCOMPARE(element(f.simStore(1), CMD_GET_REGION_DETECTION, "CrossBoundaryDetection").attribute("AlarmTime"),
                 QString("44"));
        QCOMPARE(element(f.simStore(1), CMD_GET_REGION_DETECTION, "RegionDetection").attribute("LineCoordinates"),
                 QString("[100,100],[1500,100],[1500,800],[100,800],"));
    }
};

QTEST_MAIN(TestRemoteCfgRegionCross)
#include "tst_remotecfg_region_cross.moc"
