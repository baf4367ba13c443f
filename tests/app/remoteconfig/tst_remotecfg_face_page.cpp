// The face recognition page in the dialog against devsim, with both preview families on
// a real X server: devsim's values with the live sub stream, the slot editor from a
// cell, an area drawn with the mouse and saved in grid units, the saved area after
// leaving and coming back, Default and ReDrawLine without a drawing, refused and
// unanswered writes, unreadable reads, and no read without the capability. The page
// and its editor as drawn go to the screenshot folder.

#include "remotecfg_dialog_fixture.h"

#include "app_globals.h"
#include "config_preview.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "push_button.h"
#include "remote_cfg_commands.h"
#include "smart/al_face_rec_widget.h"
#include "smart/al_item_widget_factory.h"
#include "smart/edit_time_slot_widget.h"
#include "smart/my_label.h"
#include "t_dev_capability_info.h"
#include "test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QTimer>

#include <cstdlib>

using remotecfg_test::DialogFixture;
using vantora::test::waitFor;
using Fault = ConfigStore::Fault;

namespace {

const QByteArray kKeys = "FaceAnalysis,audio_support";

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

// devsim's stored face setting
QDomElement simFace(ConfigStore &store)
{
    QDomDocument doc;
    doc.setContent(store.document(CMD_GET_FACE_RECOGNITION, -1));
    return doc.documentElement();
}

QString shown(QWidget *cell)
{
    if (!AL_ItemWidgetFactory::slotShownSet(cell))
        return QString();
    return AL_ItemWidgetFactory::slotText(cell, AL_ItemWidgetFactory::SlotStart) + "-"
           + AL_ItemWidgetFactory::slotText(cell, AL_ItemWidgetFactory::SlotEnd);
}

void saveShot(QWidget *window, const QString &name)
{
    const QString dir = qEnvironmentVariable("VANTORA_SCREENSHOT_DIR");
    if (dir.isEmpty() || !window)
        return;
    QScreen *screen = window->screen();
    const QRect r = window->frameGeometry();
    screen->grabWindow(0, r.x(), r.y(), r.width(), r.height()).save(dir + "/" + name);
}

} // namespace

class TestRemoteCfgFacePage : public QObject {
    Q_OBJECT

    DialogFixture f;
    DKV_DEV_INFO *m_camera = nullptr;

    void families()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("opengl") << 0;
        QTest::newRow("d3d") << 1;
    }

    // The page opened on the camera and showing video.
    AL_FaceRec_Widget *openPage(int mode)
    {
        renderMode = mode;
        RemoteConfigSetting *d = f.openDialog(m_camera);
        if (!f.waitForPage(PAGE_NETWORK_STATUS))
            return nullptr;
        auto *page = qobject_cast<AL_FaceRec_Widget *>(d->registeredPage(PAGE_FACE_RECOGNITION));
        if (!page || !f.pickPage("Face recognition", "Smart Analyze") || !f.waitForPage(page))
            return nullptr;
        if (!waitFor([&] { return page->isPreviewing() && videoSize(page->factory()->previewView()).width() > 0; },
                     20000)) {
            qWarning("no picture in the preview");
            return nullptr;
        }
        f.presenter().boxes.clear();
        return page;
    }

    bool reopen(AL_FaceRec_Widget *page)
    {
        const int since = f.answers().size();
        return f.pickPage("Network Status") && f.waitForPage(PAGE_NETWORK_STATUS) && f.pickPage("Face recognition")
               && f.waitForAnswer(CMD_GET_FACE_RECOGNITION, 15000, since) && f.waitForPage(page);
    }

    // ReDrawLine, then two corners; the area the page will send
    face_rec::Area draw(AL_FaceRec_Widget *page, QPoint first, QPoint second)
    {
        AL_ItemWidgetFactory *fa = page->factory();
        fa->m_redrawButton->click();
        QWidget *view = fa->previewView();
        click(view, first);
        mouse(view, QEvent::MouseMove, second);
        click(view, second);
        OverlayEditor *o = fa->overlay();
        return face_rec::areaFromView(o->m_faceAreaStart, o->m_faceAreaEnd, view->size(), {});
    }

    bool saved(int since)
    {
        return f.waitForCommand(0, CMD_SET_FACE_RECOGNITION, since)
               && waitFor([&] { return !f.presenter().boxes.isEmpty(); }, 15000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(DialogFixture::onRealDisplay(), "runs on a real X server (xvfb-run)");
        QString error;
        QVERIFY2(f.start({remotecfg_test::camera("Face camera", kKeys)}, &error), qPrintable(error));
        m_camera = f.loginDevice(0);
        QVERIFY(m_camera);
    }
    void cleanupTestCase()
    {
        renderMode = 0;
        f.stop();
    }
    void init()
    {
        f.simStore(0).clearAnswerFaults();
        f.simStore(0).restore();
        f.simStore(0).clearCommandLog();
        f.presenter().boxes.clear();
    }

    void showsDevsimsValues_data() { families(); }
    void showsDevsimsValues()
    {
        QFETCH(int, mode);
        AL_FaceRec_Widget *page = openPage(mode);
        QVERIFY(page);
        AL_ItemWidgetFactory *fa = page->factory();
        QCOMPARE(fa->m_enableCombo->currentIndex(), 1);
        QCOMPARE(fa->m_sensitivityLevelEdit->text(), QString("standard+"));   // DetectionSens 60
        QCOMPARE(fa->m_lightAlarmCombo->currentIndex(), 1);
        QCOMPARE(fa->m_alarmDurationEdit->text(), QString("10 s"));
        QCOMPARE(shown(fa->slotCell(0, 1)), QString("00:00:00-12:00:00"));
        QCOMPARE(shown(fa->slotCell(1, 1)), QString("12:00:00-23:59:59"));
        QCOMPARE(shown(fa->slotCell(0, 2)), QString("18:00:00-23:00:00"));
        QCOMPARE(shown(fa->slotCell(0, 3)), QString("08:00:00-20:00:00"));
        QCOMPARE(shown(fa->slotCell(1, 3)), QString());
        QCOMPARE(page->faceArea(), (face_rec::Area{100, 200, 900, 700}));
        QVERIFY(mode == 1 ? fa->m_d3dPreview != nullptr : fa->m_glPreview != nullptr);

        // a click on a slot opens its editor with the slot's times
        QTime start;
        QTimer closer;
        connect(&closer, &QTimer::timeout, [&] {
            if (auto *e = qobject_cast<EditTimeSlotWidget *>(QApplication::activeModalWidget())) {
                if (!waitFor([&] { return e->isVisible(); }, 2000))
                    return;
                start = e->startEdit()->time();
                QTest::qWait(300);
                saveShot(e, QString("time_slot_editor_%1.png").arg(mode ? "d3d" : "gl"));
                e->closeButton()->click();
            }
        });
        closer.start(20);
        emit fa->slotCell(0, 2)->findChild<MyLabel *>()->clicked();
        closer.stop();
        QCOMPARE(start, QTime(18, 0));
        QVERIFY(fa->findChildren<EditTimeSlotWidget *>().isEmpty());
    }

    void drawnAreaReachesDevsim_data() { families(); }
    void drawnAreaReachesDevsim()
    {
        QFETCH(int, mode);
        AL_FaceRec_Widget *page = openPage(mode);
        QVERIFY(page);
        QWidget *view = page->factory()->previewView();
        const face_rec::Area area = draw(page, QPoint(view->width() / 5, view->height() / 5),
                                         QPoint(view->width() * 3 / 5, view->height() * 4 / 5));
        OverlayEditor *o = page->factory()->overlay();
        QVERIFY(!o->m_faceAreaEditable);
        // the editor keeps 16:9: the second corner's height follows its width
        QCOMPARE(std::abs(o->m_faceAreaEnd.y() - o->m_faceAreaStart.y()),
                 std::abs(o->m_faceAreaEnd.x() - o->m_faceAreaStart.x()) * 9 / 16);
        QTest::qWait(300);
        f.grab(QString("face_page_drawn_%1.png").arg(mode ? "d3d" : "gl"));

        page->saveButton()->click();
        QVERIFY(saved(0));
        QCOMPARE(f.presenter().boxes[0].text, QString("Configuration successe"));
        const QString sent = face_rec::lineCoordinates(area);
        QCOMPARE(simFace(f.simStore(0)).attribute("LineCoordinates"), sent);
        QCOMPARE(simFace(f.simStore(0)).attribute("LineCoordinatesNum"), QString("2"));
        QCOMPARE(simFace(f.simStore(0)).attribute("VideoResolution"), QString("1600*900"));
        // the device took it: the drawing is gone from the preview
        QVERIFY(o->m_faceAreaStart.isNull() && o->m_faceAreaEnd.isNull());

        // back on the page: the saved values, and a Save without drawing sends the same area
        QVERIFY(reopen(page));
        QCOMPARE(face_rec::lineCoordinates(page->faceArea()), sent);
        QCOMPARE(page->factory()->m_sensitivityLevelEdit->text(), QString("standard+"));
        f.presenter().boxes.clear();
        const int since = f.commandCount(0, CMD_SET_FACE_RECOGNITION);
        page->saveButton()->click();
        QVERIFY(saved(since));
        const auto log = f.simStore(0).commandLog();
        QVERIFY(log.last().body.contains(("LineCoordinates=\"" + sent + "\"\r\n").toUtf8()));
        QCOMPARE(simFace(f.simStore(0)).attribute("LineCoordinates"), sent);
    }

    void defaultAndRedrawSendTheFullPicture_data() { families(); }
    void defaultAndRedrawSendTheFullPicture()
    {
        QFETCH(int, mode);
        AL_FaceRec_Widget *page = openPage(mode);
        QVERIFY(page);
        page->defaultButton()->click();
        QCOMPARE(page->factory()->m_sensitivityLevelEdit->text(), QString("standard+"));   // DefDetectionSens 50
        page->saveButton()->click();
        QVERIFY(saved(0));
        QCOMPARE(simFace(f.simStore(0)).attribute("LineCoordinates"), QString("[1,1],[1599,899]"));
        QCOMPARE(simFace(f.simStore(0)).attribute("Enable"), QString("0"));

        f.simStore(0).restore();
        f.presenter().boxes.clear();
        page->parseAreaCoordinates("[5,5],[50,50]");
        page->factory()->m_enableCombo->setCurrentIndex(1);   // "Forbidden" disables the button
        page->factory()->m_redrawButton->click();
        const int since = f.commandCount(0, CMD_SET_FACE_RECOGNITION);
        page->saveButton()->click();
        QVERIFY(saved(since));
        QCOMPARE(simFace(f.simStore(0)).attribute("LineCoordinates"), QString("[1,1],[1599,899]"));
    }

    void refusedWriteKeepsTheDrawing()
    {
        AL_FaceRec_Widget *page = openPage(0);
        QVERIFY(page);
        f.simStore(0).setAnswerFault(CMD_SET_FACE_RECOGNITION, Fault::Status);
        draw(page, QPoint(40, 30), QPoint(200, 100));
        OverlayEditor *o = page->factory()->overlay();
        const QPoint start = o->m_faceAreaStart, end = o->m_faceAreaEnd;
        page->factory()->m_enableCombo->setCurrentIndex(0);
        page->saveButton()->click();
        QVERIFY(saved(0));
        QCOMPARE(f.presenter().boxes.size(), 1);
        QCOMPARE(f.presenter().boxes[0].title, QString("Error"));
        QCOMPARE(f.presenter().boxes[0].text, QString("Configuration failure"));
        QCOMPARE(o->m_faceAreaStart, start);
        QCOMPARE(o->m_faceAreaEnd, end);
        QCOMPARE(page->factory()->m_enableCombo->currentIndex(), 0);
        QCOMPARE(simFace(f.simStore(0)).attribute("LineCoordinates"), QString("[100,200],[900,700]"));
    }

    void unansweredWriteFails()
    {
        AL_FaceRec_Widget *page = openPage(0);
        QVERIFY(page);
        DVK_SetOption("link/command_timeout_ms", "400");
        f.simStore(0).setAnswerFault(CMD_SET_FACE_RECOGNITION, Fault::Silent);
        draw(page, QPoint(40, 30), QPoint(200, 100));
        QElapsedTimer t;
        t.start();
        page->saveButton()->click();
        QVERIFY(waitFor([&] { return !f.presenter().boxes.isEmpty(); }, 10000));
        DVK_SetOption("link/command_timeout_ms", "10000");
        // the SDK's time-out answer settles it, never before the SDK gave up
        QVERIFY2(t.elapsed() >= 400, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(f.presenter().boxes.size(), 1);
        QCOMPARE(f.presenter().boxes[0].text, QString("Configuration failure"));
        QVERIFY(!page->factory()->overlay()->m_faceAreaEnd.isNull());
    }

    void unreadableReadsLeaveThePage_data()
    {
        QTest::addColumn<int>("fault");
        QTest::newRow("malformed") << int(Fault::Malformed);
        QTest::newRow("cut") << int(Fault::Cut);
    }
    void unreadableReadsLeaveThePage()
    {
        QFETCH(int, fault);
        AL_FaceRec_Widget *page = openPage(0);
        QVERIFY(page);
        page->factory()->m_alarmDurationSlider->setValue(33);
        f.simStore(0).setAnswerFault(CMD_GET_FACE_RECOGNITION, Fault(fault));
        const int since = f.answers().size();
        QVERIFY(f.pickPage("Network Status") && f.waitForPage(PAGE_NETWORK_STATUS));
        QVERIFY(f.pickPage("Face recognition"));
        QVERIFY(f.waitForAnswer(CMD_GET_FACE_RECOGNITION, 15000, since));
        QVERIFY(waitFor([&] { return !f.presenter().boxes.isEmpty(); }));
        QCOMPARE(f.presenter().boxes[0].text, QString("The device's answer could not be read"));
        QVERIFY(f.dialog()->pageStack()->currentWidget() != page);
        QCOMPARE(page->factory()->m_alarmDurationSlider->value(), 33);
        QCOMPARE(page->faceArea(), (face_rec::Area{100, 200, 900, 700}));
    }

    void readOnlyWithTheCapability()
    {
        AL_FaceRec_Widget page(m_camera, nullptr);
        page.requestConfig(m_camera);   // no capability copy yet
        TDevCapabilityInfo without;
        QCOMPARE(page.setCapability(&without), 0);
        page.requestConfig(m_camera);
        QTest::qWait(500);
        QCOMPARE(f.commandCount(0, CMD_GET_FACE_RECOGNITION), 0);
        TDevCapabilityInfo with;
        with.FaceAnalysis = 1;
        page.setCapability(&with);
        page.setChannel(-1);
        page.requestConfig(m_camera);
        QVERIFY(f.waitForCommand(0, CMD_GET_FACE_RECOGNITION));
    }
};

QTEST_MAIN(TestRemoteCfgFacePage)
#include "tst_remotecfg_face_page.moc"
