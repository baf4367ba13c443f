// The humanoid detection, humanoid alarm and thrown-object pages in the dialog against
// devsim on a real X server: devsim's values, a changed schedule (through the slot editor)
// and setting saved and read back on the next selection, four corners clicked on the live
// preview and saved in grid units, refused and unanswered writes, unreadable reads, no
// thrown-object read without its flags, and the three pages reached from the main
// window's device list. The pages as drawn go to the screenshot folder.

#include "remotecfg_dialog_fixture.h"

#include "app_globals.h"
#include "config_preview.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "main_view.h"
#include "main_window.h"
#include "mainview_device_list.h"
#include "push_button.h"
#include "remote_cfg_commands.h"
#include "smart/al_high_parabola_widget.h"
#include "smart/al_human_detection_widget.h"
#include "smart/al_humanoid_alarm_widget.h"
#include "smart/al_item_widget_factory.h"
#include "smart/edit_time_slot_widget.h"
#include "t_dev_capability_info.h"
#include "test_support.h"
#include "vantora_client_function.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDomDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeView>

using remotecfg_test::DialogFixture;
using vantora::test::waitFor;
using Fault = ConfigStore::Fault;

namespace {

const QByteArray kDetectionKeys = "SupportAlgorithmService,HumanFormDet_V1,LightBoard_DoublePWM_IPC,audio_support";
const QByteArray kAlarmKeys = "iot_humanoid_alarm,iot_ptz_track,SUPPORT_IOALARM,audio_support";

QSize videoSize(QWidget *view)
{
    if (auto *gl = dynamic_cast<ZEL_VideoView_RmCfg *>(view))
        return gl->previewVideoSize();
    return dynamic_cast<ZEL_VideoView_RmCfg_D3D *>(view)->previewVideoSize();
}

void mouse(QWidget *w, QEvent::Type type, QPoint p)
{
    const Qt::MouseButton b = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent e(type, p, w->mapToGlobal(p), b, held, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

void click(QWidget *w, QPoint p)
{
    mouse(w, QEvent::MouseMove, p);
    mouse(w, QEvent::MouseButtonPress, p);
    mouse(w, QEvent::MouseButtonRelease, p);
}

QDomElement element(ConfigStore &store, int code, const QString &tag)
{
    QDomDocument doc;
    doc.setContent(store.document(code, -1));
    if (doc.documentElement().tagName() == tag)
        return doc.documentElement();
    return doc.documentElement().firstChildElement(tag);
}

QString shown(QWidget *cell)
{
    if (!AL_ItemWidgetFactory::slotShownSet(cell))
        return QString();
    return AL_ItemWidgetFactory::slotText(cell, AL_ItemWidgetFactory::SlotStart) + "-"
           + AL_ItemWidgetFactory::slotText(cell, AL_ItemWidgetFactory::SlotEnd);
}

QString grid(QPoint p, QSize view)
{
    const QPoint g = AL_SmartPage::viewToGrid(p, view);
    return QString("[%1,%2],").arg(g.x()).arg(g.y());
}

// The operator's way to a slot: a click on the cell's add button, the times typed into
// the editor, OK.
bool editSlot(AL_ItemWidgetFactory *f, int row, int column, QTime start, QTime end)
{
    QWidget *cell = f->slotCell(row, column);
    auto *add = cell ? cell->findChild<QPushButton *>() : nullptr;
    if (!add)
        return false;
    bool done = false;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto *e = qobject_cast<EditTimeSlotWidget *>(QApplication::activeModalWidget());
        if (!e || done)
            return;
        e->startEdit()->setTime(start);
        e->endEdit()->setTime(end);
        done = true;
        e->okButton()->click();
    });
    driver.start(20);
    add->click();
    driver.stop();
    return done && shown(cell) == start.toString("hh:mm:ss") + "-" + end.toString("hh:mm:ss");
}

// the tree item of that page id under "Smart Analyze"
QStandardItem *smartItem(RemoteConfigSetting *d, int pageId)
{
    QStandardItem *group = d->treeItem("Smart Analyze", QString());
    for (int i = 0; group && i < group->rowCount(); ++i) {
        const auto *entry = reinterpret_cast<const TPageEntry *>(
            quintptr(group->child(i)->data(RemoteConfigSetting::kPageEntryRole).value<quint64>()));
        if (entry && entry->pageId == pageId)
            return group->child(i);
    }
    return nullptr;
}

} // namespace

class TestRemoteCfgHumanoidPages : public QObject {
    Q_OBJECT

    DialogFixture f;
    DKV_DEV_INFO *m_detectionCamera = nullptr;
    DKV_DEV_INFO *m_alarmCamera = nullptr;

    int deviceOf(DKV_DEV_INFO *camera) const { return camera == m_detectionCamera ? 0 : 1; }

    bool pick(int pageId)
    {
        QStandardItem *item = f.dialog() ? smartItem(f.dialog(), pageId) : nullptr;
        if (!item)
            return false;
        f.dialog()->treeView()->expandAll();
        f.dialog()->onTreeViewTreeClicked(item->index());
        return true;
    }

    // The page opened on its camera and refreshed from devsim's answer.
    template <class Page>
    Page *openPage(DKV_DEV_INFO *camera, int pageId, int mode = 0)
    {
        renderMode = mode;
        const int since = f.answers().size();
        RemoteConfigSetting *d = f.openDialog(camera);
        if (!f.waitForPage(PAGE_NETWORK_STATUS) || !f.waitForAnswer(CMD_GET_IPC_TYPE, 15000, since))
            return nullptr;
        auto *page = qobject_cast<Page *>(d->registeredPage(pageId));
        if (!page || !pick(pageId) || !f.waitForPage(page))
            return nullptr;
        f.presenter().boxes.clear();
        return page;
    }

    AL_HighParabola_Widget *openParabola(int mode)
    {
        AL_HighParabola_Widget *page = openPage<AL_HighParabola_Widget>(m_detectionCamera, PAGE_HIGH_PARABOLA, mode);
        if (!page || !waitFor([&] { return page->isPreviewing() && videoSize(page->factory()->previewView()).width() > 0; },
                              20000))
            return nullptr;
        return page;
    }

    // away to another page and back; the page's read answered and shown again
    bool reopen(RemoteCfg_Widget *page, int pageId, int readCode)
    {
        const int since = f.answers().size();
        return f.pickPage("Network Status") && f.waitForPage(PAGE_NETWORK_STATUS) && pick(pageId)
               && f.waitForAnswer(readCode, 15000, since) && f.waitForPage(page);
    }

    bool settled(int device, int code, int since)
    {
        return f.waitForCommand(device, code, since) && waitFor([&] { return !f.presenter().boxes.isEmpty(); }, 15000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(DialogFixture::onRealDisplay(), "runs on a real X server (xvfb-run)");
        QString error;
        QVERIFY2(f.start({remotecfg_test::camera("Detection camera", kDetectionKeys),
                          remotecfg_test::camera("Alarm camera", kAlarmKeys)},
                         &error),
                 qPrintable(error));
        m_detectionCamera = f.loginDevice(0);
        m_alarmCamera = f.loginDevice(1);
        QVERIFY(m_detectionCamera && m_alarmCamera);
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

    void detectionReachesDevsim()
    {
        auto *page = openPage<AL_HumanDetection_Widget>(m_detectionCamera, PAGE_HUMANOID_DETECTION);
        QVERIFY(page);
        AL_ItemWidgetFactory *fa = page->factory();
        QCOMPARE(fa->m_enableCombo->currentIndex(), 1);
        QCOMPARE(fa->m_sensitivityLevelEdit->text(), QString("standard+"));   // 70
        QCOMPARE(fa->m_lightAlarmDurationEdit->text(), QString("20 s"));
        QCOMPARE(shown(fa->slotCell(1, 1)), QString("14:00:00-18:00:00"));
        QCOMPARE(shown(fa->slotCell(0, 2)), QString("20:00:00-23:59:59"));
        QCOMPARE(shown(fa->slotCell(1, 3)), QString("15:00:00-17:00:00"));
        QVERIFY(fa->m_alarmPushCheck->isChecked());
        QVERIFY(page->defaultButton()->isHidden());
        QTest::qWait(300);
        f.grab("humanoid_detection_page.png");

        fa->m_lightAlarmDurationSlider->setValue(45);
        QVERIFY(editSlot(fa, 2, 3, QTime(20, 0), QTime(21, 30)));
        page->saveButton()->click();
        QVERIFY(settled(0, CMD_SET_HUMAN_FORM_DETECTION, 0));
        QCOMPARE(f.presenter().boxes[0].text, QString("Configuration successe"));
        QVERIFY(f.simStore(0).commandLog().last().body.startsWith("<SmartConfig><HumanFormDetection\r\n"));
        QCOMPARE(element(f.simStore(0), CMD_GET_HUMAN_FORM_DETECTION, "HumanFormDetection").attribute("Lightduration"),
                 QString("45"));
        const QDomElement push = element(f.simStore(0), CMD_GET_HUMAN_FORM_DETECTION, "HumanDetectAlarmPushTime");
        QCOMPARE(push.attribute("AlarmStartTime2"), QString("20:00:00"));
        QCOMPARE(push.attribute("AlarmEndTime2"), QString("21:30:00"));

        fa->m_lightAlarmDurationSlider->setValue(10);
        QVERIFY(reopen(page, PAGE_HUMANOID_DETECTION, CMD_GET_HUMAN_FORM_DETECTION));
        QCOMPARE(fa->m_lightAlarmDurationSlider->value(), 45);
        QCOMPARE(shown(fa->slotCell(2, 3)), QString("20:00:00-21:30:00"));
    }

    void alarmReachesDevsimOverTheDataChannel()
    {
        auto *page = openPage<AL_HumanoidAlarm_Widget>(m_alarmCamera, PAGE_HUMANOID_ALARM);
        QVERIFY(page);
        AL_ItemWidgetFactory *fa = page->factory();
        // model type 0 without offline push: the humanoid alarm settings show, locked
        QCOMPARE(fa->m_enableCombo->currentIndex(), 1);
        QVERIFY(!fa->m_enableCombo->isEnabled() && !fa->m_lightAlarmCombo->isEnabled());
        QCOMPARE(fa->m_sensitivityLevelEdit->text(), QString("low"));   // 3
        QCOMPARE(fa->m_alarmPushColumn, -1);
        QCOMPARE(shown(fa->slotCell(0, fa->m_trackAlarmColumn)), QString("08:00:00-18:00:00"));
        QVERIFY(!fa->m_redBlueLightCombo->isHidden());
        QTest::qWait(300);
        f.grab("humanoid_alarm_page.png");

        QVERIFY(editSlot(fa, 1, fa->m_trackAlarmColumn, QTime(19, 0), QTime(20, 0)));
        fa->m_redBlueArmingModeCombo->setCurrentIndex(2);
        QVERIFY(editSlot(fa, 0, fa->m_ioAlarmColumn, QTime(1, 0), QTime(2, 0)));
        page->saveButton()->click();
        QVERIFY(settled(1, CMD_SET_HUMAN_ALARM_CONFIG, 0));
        QCOMPARE(f.presenter().boxes[0].text, QString("Configuration successe"));
        const QByteArray sent = f.simStore(1).commandLog().last().body;
        QVERIFY(!sent.contains("<HumanAlarm\n") && !sent.contains("<LightAlarm"));
        ConfigStore &sim = f.simStore(1);
        QCOMPARE(element(sim, CMD_GET_HUMAN_ALARM_CONFIG, "TrackAlarm").attribute("AlarmStartTime1"), QString("19:00:00"));
        QCOMPARE(element(sim, CMD_GET_HUMAN_ALARM_CONFIG, "IoAlarm").attribute("ScheduleMode"), QString("2"));
        QCOMPARE(element(sim, CMD_GET_HUMAN_ALARM_CONFIG, "IoAlarm").attribute("AlarmEndTime0"), QString("02:00:00"));
        QCOMPARE(element(sim, CMD_GET_HUMAN_ALARM_CONFIG, "HumanAlarm").attribute("DetectionSens"), QString("3"));

        fa->m_redBlueArmingModeCombo->setCurrentIndex(0);
        QVERIFY(reopen(page, PAGE_HUMANOID_ALARM, CMD_GET_HUMAN_ALARM_CONFIG));
        QCOMPARE(fa->m_redBlueArmingModeCombo->currentIndex(), 2);
        QCOMPARE(shown(fa->slotCell(1, fa->m_trackAlarmColumn)), QString("19:00:00-20:00:00"));
        QCOMPARE(shown(fa->slotCell(0, fa->m_ioAlarmColumn)), QString("01:00:00-02:00:00"));
    }

    void parabolaCornersReachDevsim_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("opengl") << 0;
        QTest::newRow("d3d") << 1;
    }
    void parabolaCornersReachDevsim()
    {
        QFETCH(int, mode);
        AL_HighParabola_Widget *page = openParabola(mode);
        QVERIFY(page);
        AL_ItemWidgetFactory *fa = page->factory();
        QCOMPARE(fa->m_sensitivityLevelEdit->text(), QString("standard-"));   // 4
        QCOMPARE(page->area().corner[1], QPoint(1200, 0));
        QCOMPARE(fa->overlay()->m_parabolaPointCount, 4);   // devsim asks for 8

        fa->m_redrawButton->click();
        QWidget *view = fa->previewView();
        const int w = view->width(), h = view->height();
        const QList<QPoint> corners{{w / 10, h / 10}, {w * 9 / 10, h / 8}, {w * 5 / 6, h * 9 / 10}, {w / 7, h * 5 / 6}};
        QString expected;
        for (const QPoint &p : corners) {
            click(view, p);
            expected += grid(p, view->size());
        }
        QVERIFY(!fa->overlay()->m_parabolaEditable);
        QTest::qWait(400);
        f.grab(QString("high_parabola_drawn_%1.png").arg(mode ? "d3d" : "gl"));

        page->saveButton()->click();
        QVERIFY(settled(0, CMD_SET_HIGH_PARABOLIC, 0));
        QCOMPARE(f.presenter().boxes[0].text, QString("Configuration successe"));
        const QDomElement sent = element(f.simStore(0), CMD_GET_HIGH_PARABOLIC, "highAltitudeParabolic");
        QCOMPARE(sent.attribute("LineCoordinates"), expected);
        QCOMPARE(sent.attribute("LineCoordinatesNum"), QString("4"));
        QCOMPARE(sent.attribute("MaxCoordinateCapability"), QString("4"));
        QVERIFY(f.simStore(0).commandLog().last().body.startsWith(" <config algorithmId=\"HA\">\n"));
        QVERIFY(fa->overlay()->m_parabolaPoints[0].isNull());   // taken: the drawing goes

        QVERIFY(reopen(page, PAGE_HIGH_PARABOLA, CMD_GET_HIGH_PARABOLIC));
        QString remembered;
        for (const QPoint &c : page->area().corner)
            remembered += QString("[%1,%2],").arg(c.x()).arg(c.y());
        QCOMPARE(remembered, expected);
        // the read carried the algorithm's id
        for (const ConfigStore::LoggedCommand &c : f.simStore(0).commandLog())
            if (c.code == CMD_GET_HIGH_PARABOLIC)
                QCOMPARE(c.body, QByteArray("<REQUEST_PARAM\nalgorithmId=\"HA\"/>"));
    }

    void failedWritesKeepTheControls_data()
    {
        QTest::addColumn<int>("pageId");
        QTest::addColumn<int>("fault");
        for (int id : {int(PAGE_HUMANOID_DETECTION), int(PAGE_HUMANOID_ALARM), int(PAGE_HIGH_PARABOLA)}) {
            QTest::addRow("%d refused", id) << id << int(Fault::Status);
            QTest::addRow("%d unanswered", id) << id << int(Fault::Silent);
        }
    }
    void failedWritesKeepTheControls()
    {
        QFETCH(int, pageId);
        QFETCH(int, fault);
        RemoteCfg_Widget *page = nullptr;
        int device = 0, code = 0;
        QSlider *changed = nullptr;
        OverlayEditor *drawing = nullptr;
        if (pageId == PAGE_HUMANOID_DETECTION) {
            auto *p = openPage<AL_HumanDetection_Widget>(m_detectionCamera, pageId);
            QVERIFY(p);
            page = p;
            changed = p->factory()->m_audioAlarmTimesSlider;
            code = CMD_SET_HUMAN_FORM_DETECTION;
        } else if (pageId == PAGE_HUMANOID_ALARM) {
            auto *p = openPage<AL_HumanoidAlarm_Widget>(m_alarmCamera, pageId);
            QVERIFY(p);
            page = p;
            changed = p->factory()->m_audioAlarmTimesSlider;
            device = 1;
            code = CMD_SET_HUMAN_ALARM_CONFIG;
        } else {
            auto *p = openParabola(0);
            QVERIFY(p);
            page = p;
            changed = p->factory()->m_sensitivitySlider;
            drawing = p->factory()->overlay();
            p->onDefaultBtnClicked();
            code = CMD_SET_HIGH_PARABOLIC;
        }
        changed->setValue(changed->value() == 4 ? 3 : 4);
        const int value = changed->value();
        if (Fault(fault) == Fault::Silent)
            DVK_SetOption("link/command_timeout_ms", "400");
        f.simStore(device).setAnswerFault(code, Fault(fault));
        QMetaObject::invokeMethod(page, "onSaveBtnClicked");
        QVERIFY(settled(device, code, 0));
        DVK_SetOption("link/command_timeout_ms", "10000");
        QCOMPARE(f.presenter().boxes.size(), 1);
        QCOMPARE(f.presenter().boxes[0].title, QString("Error"));
        QCOMPARE(f.presenter().boxes[0].text, QString("Configuration failure"));
        QCOMPARE(changed->value(), value);
        if (drawing)
            QVERIFY(!drawing->m_parabolaPoints[0].isNull());
    }

    void unreadableReadsLeaveThePage_data()
    {
        QTest::addColumn<int>("pageId");
        QTest::addColumn<int>("fault");
        for (int id : {int(PAGE_HUMANOID_DETECTION), int(PAGE_HUMANOID_ALARM), int(PAGE_HIGH_PARABOLA)}) {
            QTest::addRow("%d malformed", id) << id << int(Fault::Malformed);
            QTest::addRow("%d cut", id) << id << int(Fault::Cut);
        }
    }
    void unreadableReadsLeaveThePage()
    {
        QFETCH(int, pageId);
        QFETCH(int, fault);
        RemoteCfg_Widget *page = nullptr;
        int device = 0, code = 0;
        QSlider *changed = nullptr;
        if (pageId == PAGE_HUMANOID_DETECTION) {
            auto *p = openPage<AL_HumanDetection_Widget>(m_detectionCamera, pageId);
            QVERIFY(p);
            page = p;
            changed = p->factory()->m_lightAlarmDurationSlider;
            code = CMD_GET_HUMAN_FORM_DETECTION;
        } else if (pageId == PAGE_HUMANOID_ALARM) {
            auto *p = openPage<AL_HumanoidAlarm_Widget>(m_alarmCamera, pageId);
            QVERIFY(p);
            page = p;
            changed = p->factory()->m_audioAlarmTimesSlider;
            device = 1;
            code = CMD_GET_HUMAN_ALARM_CONFIG;
        } else {
            auto *p = openParabola(0);
            QVERIFY(p);
            page = p;
            changed = p->factory()->m_sensitivitySlider;
            code = CMD_GET_HIGH_PARABOLIC;
        }
        changed->setValue(changed->value() == 4 ? 3 : 4);
        const int value = changed->value();
        f.simStore(device).setAnswerFault(code, Fault(fault));
        const int since = f.answers().size();
        QVERIFY(f.pickPage("Network Status") && f.waitForPage(PAGE_NETWORK_STATUS));
        QVERIFY(pick(pageId));
        QVERIFY(f.waitForAnswer(code, 15000, since));
        QVERIFY(waitFor([&] { return !f.presenter().boxes.isEmpty(); }));
        QCOMPARE(f.presenter().boxes[0].text, QString("The device's answer could not be read"));
        QVERIFY(f.dialog()->pageStack()->currentWidget() != page);
        QCOMPARE(changed->value(), value);
    }

    void noParabolaReadWithoutItsFlags_data()
    {
        QTest::addColumn<bool>("service");
        QTest::addColumn<bool>("installed");
        QTest::newRow("no algorithm service") << false << true;
        QTest::newRow("HA not installed") << true << false;
    }
    void noParabolaReadWithoutItsFlags()
    {
        QFETCH(bool, service);
        QFETCH(bool, installed);
        AL_HighParabola_Widget page(m_detectionCamera, nullptr);
        page.requestConfig(m_detectionCamera);   // no capability copy yet
        TDevCapabilityInfo c;
        c.SupportAlgorithmService = service;
        c.HA_installed = installed;
        page.setCapability(&c);
        page.requestConfig(m_detectionCamera);
        QTest::qWait(500);
        QCOMPARE(f.commandCount(0, CMD_GET_HIGH_PARABOLIC), 0);
        c.SupportAlgorithmService = c.HA_installed = 1;
        page.setCapability(&c);
        page.requestConfig(m_detectionCamera);
        QVERIFY(f.waitForCommand(0, CMD_GET_HIGH_PARABOLIC));
    }

    // The operator's way: the device list's "Remote configuration", then the page under
    // "Smart Analyze" (the two "Humanoid detection" pages told apart by their page id).
    // Last: it hands the SDK's answers to the main window.
    void reachedFromTheDeviceList_data()
    {
        QTest::addColumn<int>("camera");
        QTest::addColumn<int>("pageId");
        QTest::addColumn<QString>("title");
        QTest::newRow("humanoid detection") << 0 << int(PAGE_HUMANOID_DETECTION) << "Humanoid detection";
        QTest::newRow("high altitude parabola") << 0 << int(PAGE_HIGH_PARABOLA) << "High altitude parabola";
        QTest::newRow("humanoid alarm") << 1 << int(PAGE_HUMANOID_ALARM) << "Humanoid detection";
    }
    void reachedFromTheDeviceList()
    {
        QFETCH(int, camera);
        QFETCH(int, pageId);
        QFETCH(QString, title);
        renderMode = 0;
        DKV_DEV_INFO *device = camera == 0 ? m_detectionCamera : m_alarmCamera;
        MainWindow w;
        w.createPages();
        MainviewDeviceList *list = w.mainView()->deviceList();
        listInTree(list, {device});
        list->selectDeviceItem(device);
        DVK_SetAUXResponseCallBack(funClientAUXResponseCallBack, nullptr);
        bool picked = false, shownWithValues = false;
        QString itemText;
        QTimer look;
        connect(&look, &QTimer::timeout, [&] {
            RemoteConfigSetting *d = w.remoteConfigDialog();
            if (!d || !d->isVisible() || !w.isConfigDialogOpen())
                return;
            if (!picked) {
                if (d->pageStack()->currentWidget() != d->registeredPage(PAGE_NETWORK_STATUS))
                    return;
                QStandardItem *item = smartItem(d, pageId);
                if (!item)
                    return;
                itemText = item->text();
                d->treeView()->expandAll();
                d->onTreeViewTreeClicked(item->index());
                picked = true;
                return;
            }
            auto *page = qobject_cast<AL_SmartPage *>(d->pageStack()->currentWidget());
            if (!page || page != d->registeredPage(pageId) || !page->factory())
                return;
            if (pageId == PAGE_HIGH_PARABOLA
                && (!page->isPreviewing() || videoSize(page->factory()->previewView()).width() < 10))
                return;
            shownWithValues = page->factory()->m_enableCombo->currentIndex() == 1;
            QTest::qWait(400);
            const QRect g = d->frameGeometry();
            const QString dir = qEnvironmentVariable("VANTORA_SCREENSHOT_DIR");
            if (!dir.isEmpty())
                d->screen()->grabWindow(0, g.x(), g.y(), g.width(), g.height())
                    .save(QString("%1/page_%2_from_device_list.png").arg(dir).arg(pageId));
            look.stop();
            d->reject();
        });
        look.start(50);
        QTimer::singleShot(40000, &look, [&] {
            if (w.remoteConfigDialog())
                w.remoteConfigDialog()->reject();
        });
        list->remoteConfigAction()->trigger();
        QVERIFY(waitFor([&] { return w.remoteConfigDialog() && !w.isConfigDialogOpen(); }, 45000));
        DVK_SetAUXResponseCallBack(nullptr, nullptr);
        QVERIFY(picked);
        QCOMPARE(itemText, title);
        QVERIFY(shownWithValues);
    }
};

VANTORA_TEST_MAIN(TestRemoteCfgHumanoidPages)
#include "tst_remotecfg_humanoid_pages.moc"
