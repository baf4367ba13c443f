// The vehicle shape, poultry and livestock pages and the licence-plate page in the dialog
// against devsim, on a real X server: devsim's values with the live previews, a polygon,
// a line and a plate rectangle drawn with the mouse and saved in grid units, the values
// read back, and refused, unanswered and unreadable answers. The vehicle region tab with
// its polygon, the livestock page's single tab and the plate page with its rectangle go
// to the screenshot folder.

#include "remotecfg_dialog_fixture.h"

#include "app_globals.h"
#include "config_preview.h"
#include "devkora.h"
#include "devsim_config.h"
#include "dkv_dev_info.h"
#include "main_view.h"
#include "main_window.h"
#include "mainview_device_list.h"
#include "push_button.h"
#include "remote_cfg_commands.h"
#include "smart/al_item_widget_factory.h"
#include "smart/al_license_plate_widget.h"
#include "smart/al_vehicle_det_region_coss_widget.h"
#include "test_support.h"
#include "vantora_client_function.h"
#include "virtual_device.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDomDocument>
#include <QLineEdit>
#include <QSlider>
#include <QStackedWidget>
#include <QTabWidget>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTimer>
#include <QTreeView>

#include <algorithm>

using remotecfg_test::DialogFixture;
using vantora::test::waitFor;
using Fault = ConfigStore::Fault;

namespace {

// livestock without its region flag: one "CrossBoundary" tab
const QByteArray kKeys = "VehicleRegionDet,VehicleCrossDet,PoultryRegionDet,PoultryCrossDet,LivestockCrossDet,"
                         "VehicleAnalysis";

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
    const QDomElement root = doc.documentElement();
    return root.tagName() == name ? root : root.firstChildElement(name);
}

QString grid(QPoint p, QSize view)
{
    const QPoint g = AL_SmartPage::viewToGrid(p, view);
    return QString("[%1,%2],").arg(g.x()).arg(g.y());
}

QString points(const QPoint *p, int n)
{
    QString s;
    for (int i = 0; i < n; ++i)
        s += QString("[%1,%2],").arg(p[i].x()).arg(p[i].y());
    return s;
}

} // namespace

class TestRemoteCfgVehiclePlate : public QObject {
    Q_OBJECT

    DialogFixture f;
    DKV_DEV_INFO *m_camera = nullptr;
    DKV_DEV_INFO *m_demo = nullptr;   // the demo camera's capability record

    bool openDialog()
    {
        const int since = f.answers().size();
        f.openDialog(m_camera);
        return f.waitForPage(PAGE_NETWORK_STATUS) && f.waitForAnswer(CMD_GET_IPC_TYPE, 15000, since);
    }

    // the page of that tree text, shown with a picture in the preview of its current tab
    template <class Page>
    Page *openPage(int id, const QString &text)
    {
        if (!openDialog())
            return nullptr;
        auto *page = qobject_cast<Page *>(f.dialog()->registeredPage(id));
        if (!page || !f.pickPage(text, "Smart Analyze") || !f.waitForPage(page))
            return nullptr;
        if (!waitFor([&] { return page->isPreviewing() && videoSize(preview(page)).width() > 0; }, 20000)) {
            qWarning("no picture in the preview");
            return nullptr;
        }
        f.presenter().boxes.clear();
        return page;
    }
    static QWidget *preview(AL_VehicleDetRegionCoss_Widget *p)
    {
        const int i = p->tabWidget()->currentIndex();
        return (i == p->regionTabIndex() ? p->regionFactory() : p->crossFactory())->previewView();
    }
    static QWidget *preview(AL_LicensePlate_Widget *p) { return p->factory()->previewView(); }

    bool settled(int code, int since)
    {
        return f.waitForCommand(0, code, since) && waitFor([&] { return !f.presenter().boxes.isEmpty(); }, 15000);
    }

    // away to another page and back: the page's read again
    bool reselect(RemoteCfg_Widget *page, const QString &text, int code)
    {
        const int answers = f.answers().size();
        return f.pickPage("Network Status") && f.waitForPage(PAGE_NETWORK_STATUS)
               && f.pickPage(text, "Smart Analyze") && f.waitForAnswer(code, 15000, answers) && f.waitForPage(page);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(DialogFixture::onRealDisplay(), "runs on a real X server (xvfb-run)");
        QString error;
        DevSimConfig demo;
        QVERIFY2(DevSimConfig::load(vantora::test::sourceDir() + "/devsim/demo.json", &demo, &error), qPrintable(error));
        QVERIFY2(f.start({remotecfg_test::camera("Vehicle camera", kKeys),
                          remotecfg_test::camera("Demo camera", demo.devices[0].capabilityKeys)},
                         &error),
                 qPrintable(error));
        m_camera = f.loginDevice(0);
        m_demo = f.loginDevice(1);
        QVERIFY(m_camera && m_demo);
        renderMode = 0;
    }
    void cleanupTestCase() { f.stop(); }
    void init()
    {
        for (int i : {0, 1}) {
            f.simStore(i).clearAnswerFaults();
            f.simStore(i).restore();
            f.simStore(i).clearCommandLog();
        }
        f.presenter().boxes.clear();
    }

    void vehiclePolygonReachesDevsim()
    {
        auto *page = openPage<AL_VehicleDetRegionCoss_Widget>(PAGE_VEHICLE_DETECTION, "Vehicle shape detection");
        QVERIFY(page);
        QCOMPARE(f.dialog()->pageStack()->currentWidget(), page);
        QCOMPARE(page->tabWidget()->count(), 2);
        AL_ItemWidgetFactory *r = page->regionFactory();
        // devsim's 1412
        QCOMPARE(r->m_enableCombo->currentIndex(), 1);
        QCOMPARE(r->m_directionCombo->currentIndex(), 1);
        QCOMPARE(r->m_lightAlarmDurationEdit->text(), QString("20 s"));
        QCOMPARE(r->overlay()->m_regionMaxPoints, 6);
        QCOMPARE(page->regionPoints()[2], QPoint(1550, 850));
        QVERIFY(!r->m_alarmPushCheck->isHidden() && r->m_alarmPushCheck->isChecked());
        QCOMPARE(AL_ItemWidgetFactory::slotText(r->slotCell(1, 3), AL_ItemWidgetFactory::SlotStart),
                 QString("13:00:00"));

        r->m_redrawButton->click();
        QWidget *view = r->previewView();
        const int w = view->width(), h = view->height();
        const QList<QPoint> clicks{{w / 5, h / 5}, {w * 4 / 5, h / 6}, {w * 3 / 4, h * 4 / 5}, {w / 4, h * 3 / 4}};
        QString drawn;
        for (const QPoint &p : clicks) {
            click(view, p);
            drawn += grid(p, view->size());
        }
        click(view, clicks.last(), Qt::RightButton);   // closes the polygon
        QTest::qWait(300);
        f.grab("vehicle_region_polygon_gl.png");

        page->saveButton()->click();
        QVERIFY(settled(CMD_SET_VEHICLE_REGION, 0));
        QCOMPARE(f.presenter().boxes.size(), 1);
        QCOMPARE(f.presenter().boxes[0].text, QString("Configuration successe"));
        const QDomElement vr = element(f.simStore(0), CMD_GET_VEHICLE_REGION, "VehicleRegion");
        QCOMPARE(vr.attribute("LineCoordinates"), drawn);
        QCOMPARE(vr.attribute("LineCoordinatesNum"), QString("4"));
        QCOMPARE(vr.attribute("MaxCoordinateCapability"), QString("6"));
        QCOMPARE(element(f.simStore(0), CMD_GET_VEHICLE_REGION, "VehicleShapeAlarmPushTime").attribute("AlarmStartTime1"),
                 QString("13:00:00"));
        QVERIFY(r->overlay()->m_regionPoints[0].isNull());   // the device took it: the drawing goes

        r->m_enableCombo->setCurrentIndex(0);
        QVERIFY(reselect(page, "Vehicle shape detection", CMD_GET_VEHICLE_REGION));
        QCOMPARE(points(page->regionPoints(), 4), drawn);
        QCOMPARE(r->m_enableCombo->currentIndex(), 1);
    }

    void poultryShowsItsOwnAnswer()
    {
        auto *page = openPage<AL_VehicleDetRegionCoss_Widget>(PAGE_POULTRY_DETECTION, "Poultry detection");
        QVERIFY(page);
        QCOMPARE(page->getCode(), int(CMD_GET_POULTRY_REGION));
        // 1431 sends its push element first
        QVERIFY(!page->regionFactory()->m_alarmPushCheck->isHidden());
        QCOMPARE(page->regionFactory()->overlay()->m_regionMaxPoints, 8);
        QCOMPARE(page->crossLine()[1], QPoint(800, 899));
        QCOMPARE(page->regionFactory()->m_directionCombo->currentIndex(), 2);
    }

    void livestockLineOnItsOnlyTab()
    {
        auto *page = openPage<AL_VehicleDetRegionCoss_Widget>(PAGE_LIVESTOCK_DETECTION, "Livestock detection");
        QVERIFY(page);
        QCOMPARE(page->tabWidget()->count(), 1);
        QCOMPARE(page->tabWidget()->tabText(0), QString("CrossBoundary"));
        QCOMPARE(page->crossTabIndex(), 0);
        AL_ItemWidgetFactory *c = page->crossFactory();
        QCOMPARE(page->crossLine()[1], QPoint(1500, 800));
        QWidget *view = c->previewView();
        c->m_redrawButton->click();
        const QPoint a(view->width() / 3, view->height() / 4), b(view->width() * 2 / 3, view->height() * 3 / 4);
        click(view, a);
        click(view, b);
        QTest::qWait(300);
        f.grab("livestock_single_tab_gl.png");
        page->saveButton()->click();
        QVERIFY(settled(CMD_SET_LIVESTOCK_REGION, 0));
        QCOMPARE(f.presenter().boxes[0].text, QString("Configuration successe"));
        const QDomElement lc = element(f.simStore(0), CMD_GET_LIVESTOCK_REGION, "LivestockCrossBoundary");
        QCOMPARE(lc.attribute("LineCoordinates"), grid(a, view->size()) + grid(b, view->size()));
        QCOMPARE(lc.attribute("MaxCoordinateCapability"), QString("2"));
        QVERIFY(reselect(page, "Livestock detection", CMD_GET_LIVESTOCK_REGION));
        QCOMPARE(points(page->crossLine(), 2), grid(a, view->size()) + grid(b, view->size()));
    }

    void plateRectangleReachesDevsim()
    {
        auto *page = openPage<AL_LicensePlate_Widget>(PAGE_LICENSE_PLATE, "License Plate Recognition");
        QVERIFY(page);
        AL_ItemWidgetFactory *fa = page->factory();
        QCOMPARE(fa->m_enableCombo->currentIndex(), 1);
        QCOMPARE(fa->m_alarmDurationEdit->text(), QString("15 s"));
        QCOMPARE((QList<int>{fa->m_strongLightSlider->minimum(), fa->m_strongLightSlider->maximum(),
                             fa->m_strongLightSlider->value()}),
                 (QList<int>{10, 80, 35}));
        QCOMPARE(page->plateArea(), (license_plate::Area{300, 300, 1300, 700}));

        fa->m_redrawButton->click();
        QWidget *view = fa->previewView();
        const QPoint first(view->width() * 3 / 4, view->height() * 3 / 4);
        const QPoint second(view->width() / 4, view->height() / 2);   // above and left of the first
        click(view, first);
        mouse(view, QEvent::MouseMove, second);
        click(view, second);
        const OverlayEditor *o = fa->overlay();
        QVERIFY(o->m_plateAreaEnd.x() < o->m_plateAreaStart.x() && o->m_plateAreaEnd.y() < o->m_plateAreaStart.y());
        const QPoint gs = AL_SmartPage::viewToGrid(o->m_plateAreaStart, view->size());
        const QPoint ge = AL_SmartPage::viewToGrid(o->m_plateAreaEnd, view->size());
        const QString sent = QString("[%1,%2],[%3,%4]").arg(ge.x()).arg(ge.y()).arg(gs.x()).arg(gs.y());
        QTest::qWait(300);
        f.grab("plate_area_gl.png");

        page->saveButton()->click();
        QVERIFY(settled(CMD_SET_VEHICLE_ANALYSIS, 0));
        QCOMPARE(f.presenter().boxes[0].text, QString("Configuration successe"));
        const QDomElement va = element(f.simStore(0), CMD_GET_VEHICLE_ANALYSIS, "VehicleAnalysis");
        QCOMPARE(va.attribute("LineCoordinates"), sent);
        QCOMPARE(va.attribute("LineCoordinatesNum"), QString("2"));
        QCOMPARE(va.attribute("StrongLightSupprSens"), QString("35"));
        QVERIFY(o->m_plateAreaStart.isNull());

        fa->m_strongLightSlider->setValue(70);
        QVERIFY(reselect(page, "License Plate Recognition", CMD_GET_VEHICLE_ANALYSIS));
        QCOMPARE(license_plate::lineCoordinates(page->plateArea()), sent);
        QCOMPARE(fa->m_strongLightSlider->value(), 35);
    }

    void failedWritesKeepTheDrawing_data()
    {
        QTest::addColumn<bool>("plate");
        QTest::addColumn<int>("fault");
        QTest::newRow("1413 refused") << false << int(Fault::Status);
        QTest::newRow("1413 unanswered") << false << int(Fault::Silent);
        QTest::newRow("1405 refused") << true << int(Fault::Status);
        QTest::newRow("1405 unanswered") << true << int(Fault::Silent);
    }
    void failedWritesKeepTheDrawing()
    {
        QFETCH(bool, plate);
        QFETCH(int, fault);
        const int code = plate ? CMD_SET_VEHICLE_ANALYSIS : CMD_SET_VEHICLE_REGION;
        AL_SmartPage *page = nullptr;
        AL_ItemWidgetFactory *fa = nullptr;
        if (plate) {
            auto *p = openPage<AL_LicensePlate_Widget>(PAGE_LICENSE_PLATE, "License Plate Recognition");
            QVERIFY(p);
            page = p;
            fa = p->factory();
        } else {
            auto *p = openPage<AL_VehicleDetRegionCoss_Widget>(PAGE_VEHICLE_DETECTION, "Vehicle shape detection");
            QVERIFY(p);
            p->tabWidget()->setCurrentIndex(p->regionTabIndex());
            page = p;
            fa = p->regionFactory();
        }
        QWidget *view = fa->previewView();
        fa->m_redrawButton->click();
        click(view, {40, 40});
        click(view, {view->width() / 2, view->height() / 2});
        if (!plate) {
            click(view, {view->width() / 3, view->height() - 30});
            click(view, {40, view->height() / 2}, Qt::RightButton);
        }
        const OverlayEditor *o = fa->overlay();
        const QPoint kept = plate ? o->m_plateAreaEnd : o->m_regionPoints[1];
        if (Fault(fault) == Fault::Silent)
            DVK_SetOption("link/command_timeout_ms", "400");
        f.simStore(0).setAnswerFault(code, Fault(fault));
        page->saveButton()->click();
        QVERIFY(settled(code, 0));
        DVK_SetOption("link/command_timeout_ms", "10000");
        QCOMPARE(f.presenter().boxes.size(), 1);
        QCOMPARE(f.presenter().boxes[0].title, QString("Error"));
        QCOMPARE(f.presenter().boxes[0].text, QString("Configuration failure"));
        QCOMPARE(plate ? o->m_plateAreaEnd : o->m_regionPoints[1], kept);
    }

    void unreadableReadsLeaveThePage_data()
    {
        QTest::addColumn<bool>("plate");
        QTest::addColumn<int>("fault");
        QTest::newRow("1412 malformed") << false << int(Fault::Malformed);
        QTest::newRow("1412 cut") << false << int(Fault::Cut);
        QTest::newRow("1404 malformed") << true << int(Fault::Malformed);
        QTest::newRow("1404 cut") << true << int(Fault::Cut);
    }
    void unreadableReadsLeaveThePage()
    {
        QFETCH(bool, plate);
        QFETCH(int, fault);
        const int code = plate ? CMD_GET_VEHICLE_ANALYSIS : CMD_GET_VEHICLE_REGION;
        const QString text = plate ? "License Plate Recognition" : "Vehicle shape detection";
        RemoteCfg_Widget *page = nullptr;
        if (plate)
            page = openPage<AL_LicensePlate_Widget>(PAGE_LICENSE_PLATE, text);
        else
            page = openPage<AL_VehicleDetRegionCoss_Widget>(PAGE_VEHICLE_DETECTION, text);
        QVERIFY(page);
        f.simStore(0).setAnswerFault(code, Fault(fault));
        const int since = f.answers().size();
        QVERIFY(f.pickPage("Network Status") && f.waitForPage(PAGE_NETWORK_STATUS));
        QVERIFY(f.pickPage(text, "Smart Analyze"));
        QVERIFY(f.waitForAnswer(code, 15000, since));
        QVERIFY(waitFor([&] { return !f.presenter().boxes.isEmpty(); }));
        QCOMPARE(f.presenter().boxes[0].text, QString("The device's answer could not be read"));
        QTest::qWait(300);
        QVERIFY(f.dialog()->pageStack()->currentWidget() != page);
        // the page still shows the last good answer
        if (plate) {
            auto *p = static_cast<AL_LicensePlate_Widget *>(page);
            QCOMPARE(p->factory()->m_strongLightSlider->maximum(), 80);
            QCOMPARE(p->factory()->m_alarmDurationSlider->value(), 15);
            QCOMPARE(p->plateArea(), (license_plate::Area{300, 300, 1300, 700}));
        } else {
            auto *p = static_cast<AL_VehicleDetRegionCoss_Widget *>(page);
            QCOMPARE(p->regionFactory()->m_lightAlarmDurationSlider->value(), 20);
            QCOMPARE(p->regionPoints()[2], QPoint(1550, 850));
            QVERIFY(!p->regionFactory()->m_alarmPushCheck->isHidden());
        }
    }

    // The operator's way on the demo camera: the device list's "Remote configuration", then
    // the four pages under "Smart Analyze", each with devsim's values and a live picture.
    // Last: it hands the SDK's answers to the main window.
    void reachedFromTheDeviceList()
    {
        MainWindow w;
        w.createPages();
        MainviewDeviceList *list = w.mainView()->deviceList();
        listInTree(list, {m_demo});
        list->selectDeviceItem(m_demo);
        QVERIFY(list->menuActionsFor(m_demo).contains(list->remoteConfigAction()));
        DVK_SetAUXResponseCallBack(funClientAUXResponseCallBack, nullptr);

        const QStringList titles{"Vehicle shape detection", "Poultry detection", "Livestock detection",
                                 "License Plate Recognition"};
        const QList<int> ids{PAGE_VEHICLE_DETECTION, PAGE_POULTRY_DETECTION, PAGE_LIVESTOCK_DETECTION,
                             PAGE_LICENSE_PLATE};
        int step = -1;   // -1: the dialog opens; i: page i asked for
        QStringList seen;
        QTimer look;
        connect(&look, &QTimer::timeout, [&] {
            RemoteConfigSetting *d = w.remoteConfigDialog();
            if (!d || !d->isVisible() || !w.isConfigDialogOpen())
                return;
            const auto pick = [&](int i) {
                if (QStandardItem *item = d->treeItem("Smart Analyze", titles[i]))
                    d->onTreeViewTreeClicked(item->index());
                step = i;
            };
            if (step < 0) {
                if (d->pageStack()->currentWidget() == d->registeredPage(PAGE_NETWORK_STATUS)) {
                    d->treeView()->expandAll();
                    pick(0);
                }
                return;
            }
            if (step >= titles.size())
                return;
            QWidget *current = d->pageStack()->currentWidget();
            if (current != d->registeredPage(ids[step]))
                return;
            QString values;
            if (auto *v = qobject_cast<AL_VehicleDetRegionCoss_Widget *>(current)) {
                if (!v->isPreviewing() || videoSize(preview(v)).width() <= 0)
                    return;
                QStringList tabs;
                for (int i = 0; i < v->tabWidget()->count(); ++i)
                    tabs << v->tabWidget()->tabText(i);
                AL_ItemWidgetFactory *fa = v->tabWidget()->currentIndex() == v->regionTabIndex() ? v->regionFactory()
                                                                                                 : v->crossFactory();
                values = tabs.join('+') + QString(" enable %1 sens %2").arg(fa->m_enableCombo->currentIndex())
                                                                       .arg(fa->m_sensitivityLevelEdit->text());
            } else if (auto *p = qobject_cast<AL_LicensePlate_Widget *>(current)) {
                if (!p->isPreviewing() || videoSize(preview(p)).width() <= 0)
                    return;
                values = QString("strong light %1..%2 at %3")
                             .arg(p->factory()->m_strongLightSlider->minimum())
                             .arg(p->factory()->m_strongLightSlider->maximum())
                             .arg(p->factory()->m_strongLightSlider->value());
            }
            seen << values;
            if (step + 1 < titles.size()) {
                pick(step + 1);
            } else {
                step = titles.size();
                look.stop();
                d->reject();
            }
        });
        look.start(50);
        QTimer::singleShot(60000, &look, [&] {
            if (w.remoteConfigDialog())
                w.remoteConfigDialog()->reject();
        });
        list->remoteConfigAction()->trigger();
        QVERIFY(waitFor([&] { return w.remoteConfigDialog() && !w.isConfigDialogOpen(); }, 65000));
        DVK_SetAUXResponseCallBack(nullptr, nullptr);
        QCOMPARE(seen, (QStringList{"Region+CrossBoundary enable 1 sens standard+", "Region enable 1 sens standard+",
                                    "CrossBoundary enable 1 sens standard+", "strong light 10..80 at 35"}));
    }
};

QTEST_MAIN(TestRemoteCfgVehiclePlate)
#include "tst_remotecfg_vehicle_plate.moc"
