// The cruise, track and locate pages of the PTZ panel and their editors against devsim's
// camera over loopback, with the device limits each case chooses.

#include "dev_sim.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "mainview_ptz_widget.h"
#include "ptz_cruise_widget.h"
#include "ptz_locate_widget.h"
#include "ptz_orbit_widget.h"
#include "ptz_command.h"
#include "ptz_state.h"
#include "qnvr_web_message_box.h"
#include "t_dev_response_info.h"
#include "test_support.h"
#include "virtual_device.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTableView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QMutex>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>
#include <QtTest>

#include "ptz_test_support.h"

#include <cstring>
#include <functional>
#include <memory>

using vantora::test::waitFor;
using namespace ptztest;


class TestPtzRoutes : public QObject
{
    Q_OBJECT

    DevSim m_sim;
    DKV_DEV_INFO m_camera;
    DKV_DEV_INFO *m_current = nullptr;
    std::unique_ptr<MainviewPTZWidget> m_panel;

    VirtualDevice *cam() const { return m_sim.device(0); }
    PTZCruiseWidget *cruise() const { return m_panel->cruiseWidget(); }
    PTZCruiseEditWidget *cruiseEditor() const { return cruise()->editor(); }
    PTZOrbitWidget *tracks() const { return m_panel->orbitWidget(); }
    PTZOrbitEditWidget *trackEditor() const { return tracks()->editor(); }
    PTZLocateWidget *locate() const { return m_panel->locateWidget(); }
    template <class T> T *child(QWidget *w, const char *name) const { return w->findChild<T *>(name); }
    void click(QWidget *w, const char *name) { QTest::mouseClick(child<QPushButton>(w, name), Qt::LeftButton); }
    QList<QByteArray> texts() const
    {
        QList<QByteArray> out;
        for (const VirtualDevice::PtzCall &c : cam()->ptzLog())
            out << c.text;
        return out;
    }
    QList<QByteArray> sent(const QByteArray &cmd) const
    {
        QList<QByteArray> out;
        for (const QByteArray &t : texts())
            if (t.contains(cmd))
                out << t;
        return out;
    }
    void forwardAnswers()
    {
        for (const Status &s : takeStatus()) {
            QByteArray text = s.text;
            TDevResponseInfo info;
            info.loginHandle = s.handle;
            info.code = s.event;
            info.data = text.data();
            m_panel->handleDeviceResponse(&info, false);
        }
    }
    // sends a command and waits until devsim has taken it
    void device(const PtzCommand &c)
    {
        const int before = cam()->ptzLog().size();
        QCOMPARE(c.send(&m_camera), 0);
        QVERIFY(waitFor([&] { return cam()->ptzLog().size() > before; }));
    }
    // devsim's lists with these limits, answered into the panel
    void listWith(const PtzState::Limits &limits)
    {
        cam()->setPtzLimits(limits);
        takeStatus();
        const int before = cam()->ptzLog().size();
        for (const PtzCommand &c : {PtzCommand::getPresetList(), PtzCommand::getOrbitList(), PtzCommand::getLocusList(),
                                    PtzCommand::getLocateCfg()})
            QCOMPARE(c.send(&m_camera), 0);
        QVERIFY(waitFor([&] { return cam()->ptzLog().size() >= before + 4; }));
        QTest::qWait(150);
        forwardAnswers();
        QCOMPARE(m_panel->orbitCfg().normal_line_max, limits.normalLineMax);
        QCOMPARE(m_panel->locusLineMax(), limits.locusLineMax);
    }
    QStringList tableRows() const
    {
        QStringList out;
        auto *m = child<QTableView>(cruiseEditor(), "m_tbvCruisePreset")->model();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, 0).data().toString() + "/" + m->index(r, 1).data().toString();
        return out;
    }
    void openCruiseEditor()
    {
        m_panel->switchPage(MainviewPTZWidget::PageCruise);
        click(cruise(), "m_btnCruiseEdit");
        QVERIFY(cruiseEditor()->isVisible());
    }
    void chooseRoute(int index) { child<QComboBox>(cruiseEditor(), "m_cbblCruiseRoute")->setCurrentIndex(index); }
    QString editorMessage() const { return cruiseEditor()->messageBox()->isVisible() ? cruiseEditor()->messageBox()->text() : QString(); }
    static QVector<QPair<int, int>> points(const QVector<PtzState::OrbitPoint> &v)
    {
        QVector<QPair<int, int>> out;
        for (const PtzState::OrbitPoint &p : v)
            out << qMakePair(p.preset, p.time);
        return out;
    }
    void clearRoutes()
    {
        for (int family : {1, 2}) {
            const auto routes = cam()->ptz().orbits().value(family);
            for (auto it = routes.constBegin(); it != routes.constEnd(); ++it)
                for (int i = 0; i < it.value().size(); ++i)
                    device(PtzCommand::clearOrbit(it.key(), family, 1));
        }
        QVERIFY(cam()->ptz().orbits().value(1).isEmpty() && cam()->ptz().orbits().value(2).isEmpty());
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(DVK_Init(), 0);
        DVK_SetStatusEventCallBack(&onStatus, nullptr);
        DevSimConfig c;
        c.dataDir = DevSim::builtInDataDir();
        DeviceConfig d;
        d.name = "Route camera";
        d.password = "pw-routes";
        d.serial = "SIMROUTE1";
        c.devices << d;
        QString error;
        QVERIFY2(m_sim.start(c, &error), qPrintable(error));
        m_camera.eDevKind = DEV_KIND_LAN_IPC;
        m_camera.lLoginHandle = DVK_Loc_Login("127.0.0.1", m_sim.port(0), "admin", "pw-routes", nullptr, "", -1);
        QVERIFY(m_camera.lLoginHandle > 0);
        QVERIFY(waitFor([&] {
            QMutexLocker lock(&statusMutex());
            for (const Status &s : statusList())
                if (s.event == DVK_EVENT_LOGGED_IN)
                    return true;
            return false;
        }));
        m_panel = std::make_unique<MainviewPTZWidget>();
        m_panel->setCurrentDeviceSource([this](DKV_DEV_INFO *&dev) {
            if (!m_current)
                return -2;
            dev = m_current;
            return 0;
        });
        m_panel->show();
        for (const char *p : {"2", "3", "5"})
            device(PtzCommand::setPreset(p, false));
    }

    void cleanupTestCase()
    {
        m_panel.reset();
        DVK_Loc_LogoutAll();
        DVK_SetStatusEventCallBack(nullptr, nullptr);
        DVK_Cleanup();
        m_sim.stop();
    }

    void init()
    {
        m_current = &m_camera;
        cam()->setPtzLimits(PtzState::Limits());
        clearRoutes();
        cam()->clearPtzLog();
        takeStatus();
    }

    void cleanup()
    {
        for (QWidget *w : {static_cast<QWidget *>(cruiseEditor()), static_cast<QWidget *>(cruiseEditor()->messageBox()),
                           static_cast<QWidget *>(cruise()->hintBox()), static_cast<QWidget *>(trackEditor()->messageBox()),
                           static_cast<QWidget *>(locate()->messageBox())})
            w->hide();
        if (trackEditor()->isRecording())
            click(trackEditor(), "m_btnRecord");
        trackEditor()->hide();
    }

    // ---- cruise page

    void cruiseRowsRunAndStop()
    {
        PtzState::Limits l;
        l.normalLineMax = 4;
        l.trackLineMax = 2;
        device(PtzCommand::addOrbit(1, 2, 2, 10));
        listWith(l);
        m_panel->switchPage(MainviewPTZWidget::PageCruise);
        QStringList rows;
        for (int r = 0; r < cruise()->model()->rowCount(); ++r)
            rows << cruise()->model()->item(r)->text();
        QCOMPARE(rows, (QStringList{"Cruise route:1", "Cruise route:2", "Cruise route:3", "Cruise route:4",
                                    "Tracking cruise:1", "Tracking cruise:2"}));
        click(cruise(), "m_btnCruiseRun");   // nothing selected
        QCOMPARE(cruise()->hintBox()->text(), QStringLiteral("Please select a cruise route"));
        cruise()->listView()->setCurrentIndex(cruise()->model()->index(4, 0));
        click(cruise(), "m_btnCruiseRun");
        QVERIFY(waitFor([&] { return cam()->ptz().runningOrbit() == 201; }));
        click(cruise(), "m_btnCruiseStop");
        QVERIFY(waitFor([&] { return cam()->ptz().runningOrbit() == 0; }));
    }

    void noRoutes()
    {
        PtzState::Limits l;
        l.normalLineMax = 0;
        l.trackLineMax = 0;
        listWith(l);
        m_panel->switchPage(MainviewPTZWidget::PageCruise);
        QCOMPARE(cruise()->model()->rowCount(), 0);
        openCruiseEditor();
        click(cruiseEditor(), "m_btnAdd");
        QCOMPARE(editorMessage(), QStringLiteral("No patrol route to choose from"));
        QTest::qWait(100);
        QVERIFY(sent("AddOrbit").isEmpty());
    }

    // Add on route 1: the point reaches devsim and comes back in the list answer.
    void addPoint()
    {
        listWith(PtzState::Limits());
        openCruiseEditor();
        auto *presets = child<QComboBox>(cruiseEditor(), "m_cbbAddPreset");
        QCOMPARE(presets->itemText(0), QStringLiteral("Preset:2"));
        child<QLineEdit>(cruiseEditor(), "m_leStayTime")->setText("10");
        click(cruiseEditor(), "m_btnAdd");
        QCOMPARE(tableRows(), QStringList{"2/10"});
        QVERIFY(waitFor([&] { return points(cam()->ptz().orbits().value(1).value(1)) == (QVector<QPair<int, int>>{{2, 10}}); }));
        QVERIFY(waitFor([&] {
            forwardAnswers();
            return m_panel->normalLines().size() == 1 && m_panel->normalLines()[0].preset_id == 2 &&
                   m_panel->normalLines()[0].time == 10;
        }));
    }

    void stayTimeBounds()
    {
        PtzState::Limits l;
        l.timeMin = 5;
        l.timeMax = 30;
        listWith(l);
        openCruiseEditor();
        QCOMPARE(child<QLabel>(cruiseEditor(), "m_lblStayTime")->text(), QStringLiteral("Stay Time(5-30s)"));
        auto *stay = child<QLineEdit>(cruiseEditor(), "m_leStayTime");
        QCOMPARE(stay->text(), QStringLiteral("5"));
        struct Case { const char *typed; bool accepted; };
        int added = 0;
        for (const Case &c : {Case{"5", true}, Case{"30", true}, Case{"4", false}, Case{"31", false}, Case{"", false}}) {
            cruiseEditor()->messageBox()->hide();
            stay->setText(c.typed);
            click(cruiseEditor(), "m_btnAdd");
            added += c.accepted;
            QCOMPARE(editorMessage(), c.accepted ? QString() : QStringLiteral("Please enter a correct stay time"));
            QCOMPARE(tableRows().size(), added);
        }
        QVERIFY(waitFor([&] { return sent("AddOrbit").size() == 2; }));
    }

    void presetMaxReached()
    {
        PtzState::Limits l;
        l.presetMax = 3;
        for (int i = 0; i < 3; ++i)
            device(PtzCommand::addOrbit(1, 1, 2, 10));
        listWith(l);
        openCruiseEditor();
        QCOMPARE(tableRows().size(), 3);
        cam()->clearPtzLog();
        click(cruiseEditor(), "m_btnAdd");
        QCOMPARE(editorMessage(), QStringLiteral("Added preset points to the upper limit"));
        QTest::qWait(200);
        QVERIFY(texts().isEmpty());
    }

    // Delete sends the point's place within its route and removes it from its family only.
    void deleteWithinRoute()
    {
        device(PtzCommand::addOrbit(1, 1, 2, 10));
        device(PtzCommand::addOrbit(2, 1, 5, 20));
        device(PtzCommand::addOrbit(1, 1, 3, 15));
        device(PtzCommand::addOrbit(1, 2, 5, 7));
        listWith(PtzState::Limits());
        openCruiseEditor();
        QCOMPARE(tableRows(), (QStringList{"2/10", "3/15"}));
        auto *table = child<QTableView>(cruiseEditor(), "m_tbvCruisePreset");
        click(cruiseEditor(), "m_btnDelete");
        QCOMPARE(editorMessage(), QStringLiteral("Please select a preset point"));
        table->selectRow(1);
        cam()->clearPtzLog();
        click(cruiseEditor(), "m_btnDelete");
        QVERIFY(waitFor([&] { return !sent("ClearOrbit").isEmpty(); }));
        QVERIFY(sent("ClearOrbit")[0].contains(PtzCommand::clearOrbit(1, 1, 2).text()));
        QVERIFY(waitFor([&] { return points(cam()->ptz().orbits().value(1).value(1)) == (QVector<QPair<int, int>>{{2, 10}}); }));
        QCOMPARE(points(cam()->ptz().orbits().value(1).value(2)), (QVector<QPair<int, int>>{{5, 20}}));
        QCOMPARE(tableRows(), QStringList{"2/10"});
        QCOMPARE(cruiseEditor()->normalPoints().size(), 2);
        QCOMPARE(cruiseEditor()->normalPoints()[1].preset_id, 5);
        QCOMPARE(cruiseEditor()->trackPoints().size(), 1);

        // a tracking point's delete leaves the normal points alone
        chooseRoute(m_panel->orbitCfg().normal_line_max);   // tracking route 1
        QCOMPARE(tableRows(), QStringList{"5/7"});
        table->selectRow(0);
        click(cruiseEditor(), "m_btnDelete");
        QVERIFY(cruiseEditor()->trackPoints().isEmpty());
        QCOMPARE(cruiseEditor()->normalPoints().size(), 2);
        QVERIFY(waitFor([&] { return cam()->ptz().orbits().value(2).isEmpty(); }));
        QCOMPARE(cam()->ptz().orbits().value(1).size(), 2);

        // back on a normal route without points: the entry and the normal range again
        chooseRoute(2);
        QVERIFY(child<QLineEdit>(cruiseEditor(), "m_leStayTime")->isVisibleTo(cruiseEditor()));
        QVERIFY(!child<QComboBox>(cruiseEditor(), "m_cbbStayTime")->isVisibleTo(cruiseEditor()));
        QVERIFY(tableRows().isEmpty());
    }

    // Step 0: no tracking stay times and stay time 0 sent; a token that is no number goes as 0.
    void trackingStepZero()
    {
        PtzState::Limits l;
        l.trackTimeStep = 0;
        listWith(l);
        openCruiseEditor();
        chooseRoute(m_panel->orbitCfg().normal_line_max);
        auto *times = child<QComboBox>(cruiseEditor(), "m_cbbStayTime");
        QVERIFY(times->isVisibleTo(cruiseEditor()));
        QCOMPARE(times->count(), 0);
        QVERIFY(!child<QLineEdit>(cruiseEditor(), "m_leStayTime")->isVisibleTo(cruiseEditor()));
        // the hidden normal entry is what a tracking stay time is checked against
        child<QLineEdit>(cruiseEditor(), "m_leStayTime")->clear();
        click(cruiseEditor(), "m_btnAdd");
        QCOMPARE(editorMessage(), QStringLiteral("Please enter a correct stay time"));
        cruiseEditor()->messageBox()->hide();
        child<QLineEdit>(cruiseEditor(), "m_leStayTime")->setText("1");
        click(cruiseEditor(), "m_btnAdd");
        QVERIFY(waitFor([&] { return !sent("AddOrbit").isEmpty(); }));
        QVERIFY(sent("AddOrbit")[0].contains("<orbit_type>2</orbit_type>"));
        QVERIFY(sent("AddOrbit")[0].contains("<time>0</time>"));

        VEC_PTZPRESET list = presets({"gate"});
        cruiseEditor()->setPresetList(list);
        cruiseEditor()->refreshView();
        cam()->clearPtzLog();
        click(cruiseEditor(), "m_btnAdd");
        QVERIFY(waitFor([&] { return !sent("AddOrbit").isEmpty(); }));
        QVERIFY(sent("AddOrbit")[0].contains("<preset_id>0</preset_id>"));
    }

    // Counts and steps from the device are bounded: a hostile answer builds little and returns.
    void hostileCountsAreBounded()
    {
        VEC_PTZPRESET none;
        m_panel->AnalyzeData("<GetOrbitList time_min=\"1\" time_max=\"2147483647\" track_time_min=\"2147483600\" "
                             "track_time_max=\"2147483647\" tarck_time_step=\"2147483646\" preset_max=\"3\" "
                             "normal_line_max=\"2147483647\" track_line_max=\"2147483647\" />\n",
                             none);
        m_panel->switchPage(MainviewPTZWidget::PageCruise);
        QCOMPARE(cruise()->model()->rowCount(), 2 * 255);
        m_panel->AnalyzeData("<GetOrbitList time_min=\"1\" time_max=\"60\" track_time_min=\"-2147483648\" "
                             "track_time_max=\"2147483647\" tarck_time_step=\"1\" preset_max=\"3\" "
                             "normal_line_max=\"1\" track_line_max=\"1\" />\n",
                             none);
        openCruiseEditor();
        QCOMPARE(child<QComboBox>(cruiseEditor(), "m_cbbStayTime")->count(), kMaxSteppedValues);
        QCOMPARE(steppedValues(2147483600, 2147483647, 2147483646), QList<int>{2147483600});
        QCOMPARE(steppedValues(1, 10, 0), QList<int>());
        QCOMPARE(steppedValues(1, 10, -3), QList<int>());
    }

    // ---- tracks

    void trackRowsAndRun()
    {
        PtzState::Limits l;
        l.locusLineMax = 3;
        cam()->setPtzLimits(l);
        device(PtzCommand::recordLocus(3));
        device(PtzCommand::stopRecordLocus(3));
        listWith(l);
        m_panel->switchPage(MainviewPTZWidget::PageLocus);
        QCOMPARE(tracks()->model()->rowCount(), 3);
        QCOMPARE(tracks()->model()->item(2)->text(), QStringLiteral("Orbit route:3"));
        click(tracks(), "m_btnOrbitRun");
        QCOMPARE(tracks()->hintBox()->text(), QStringLiteral("Please select a orbit route"));
        tracks()->listView()->setCurrentIndex(tracks()->model()->index(2, 0));
        click(tracks(), "m_btnOrbitRun");
        QVERIFY(waitFor([&] { return cam()->ptz().runningLocus() == 3; }));
        click(tracks(), "m_btnOrbitStop");
        QVERIFY(waitFor([&] { return cam()->ptz().runningLocus() == 0; }));
    }

    void recordTrack()
    {
        listWith(PtzState::Limits());
        m_panel->switchPage(MainviewPTZWidget::PageLocus);
        click(tracks(), "m_btnOrbitEdit");
        PTZOrbitEditWidget *ed = trackEditor();
        QVERIFY(ed->isVisible());
        auto *routes = child<QComboBox>(ed, "m_cbbOrbitRoute");
        click(ed, "m_btnRecord");
        QVERIFY(ed->isRecording());
        QVERIFY(!routes->isEnabled());
        QCOMPARE(child<QPushButton>(ed, "m_btnRecord")->text(), QStringLiteral("Stop record"));
        QVERIFY(waitFor([&] { return cam()->ptz().recordingLocus() == 1; }));
        click(ed, "m_btnClose");
        QVERIFY(ed->isVisible());
        QCOMPARE(ed->messageBox()->text(), QStringLiteral("Please finish recording track first"));
        click(ed, "m_btnRecord");
        QVERIFY(!ed->isRecording());
        QVERIFY(routes->isEnabled());
        QVERIFY(waitFor([&] { return cam()->ptz().recordingLocus() == 0 && cam()->ptz().loci().contains(1); }));
        click(ed, "m_btnClose");
        QVERIFY(!ed->isVisible());
    }

    // Only a track with capability bit 0 shows the humanoid box; checking it sets type 2.
    void humanoidTracking()
    {
        PtzState::Limits l;
        l.recordedLocusFlags = 0;
        cam()->setPtzLimits(l);
        device(PtzCommand::recordLocus(1));
        device(PtzCommand::stopRecordLocus(1));
        l.recordedLocusFlags = 1;
        cam()->setPtzLimits(l);
        device(PtzCommand::recordLocus(2));
        device(PtzCommand::stopRecordLocus(2));
        listWith(l);
        m_panel->switchPage(MainviewPTZWidget::PageLocus);
        click(tracks(), "m_btnOrbitEdit");
        PTZOrbitEditWidget *ed = trackEditor();
        auto *box = child<QCheckBox>(ed, "m_ckbTrack");
        QVERIFY(!box->isVisibleTo(ed));
        child<QComboBox>(ed, "m_cbbOrbitRoute")->setCurrentIndex(1);
        QVERIFY(box->isVisibleTo(ed));
        QVERIFY(!box->isChecked());
        cam()->clearPtzLog();
        box->click();
        QVERIFY(waitFor([&] { return cam()->ptz().loci().value(2).type == 2; }));
        QVERIFY(waitFor([&] { return !sent("GetLocusList").isEmpty(); }));
        QCOMPARE(cam()->ptz().loci().value(1).type, 1);

        // the box is the only way to the device: switching to a track whose type differs
        // from the box's state sends that track's type back
        device(PtzCommand::recordLocus(3));
        device(PtzCommand::stopRecordLocus(3));
        listWith(l);
        click(tracks(), "m_btnOrbitEdit");
        QVERIFY(box->isChecked());   // kept from track 2; track 1 cannot track
        cam()->clearPtzLog();
        child<QComboBox>(ed, "m_cbbOrbitRoute")->setCurrentIndex(2);
        QVERIFY(!box->isChecked());
        QVERIFY(waitFor([&] { return !sent("SetLocus").isEmpty(); }));
        QVERIFY(sent("SetLocus")[0].contains(PtzCommand::setLocus(3, 1).text()));
    }

    // ---- locate

    void locateFromDevice()
    {
        PtzState::Limits l;
        l.locateTimeMin = 10;
        l.locateTimeMax = 60;
        l.locateTimeStep = 10;
        device(PtzCommand::setLocateCfg(1, 30));
        listWith(l);
        m_panel->switchPage(MainviewPTZWidget::PageLocate);
        auto *status = child<QComboBox>(locate(), "m_cbbLocateStatus");
        auto *time = child<QComboBox>(locate(), "m_cbbTrackTime");
        QCOMPARE(status->currentText(), QStringLiteral("open"));
        QStringList offered;
        for (int i = 0; i < time->count(); ++i)
            offered << time->itemText(i);
        QCOMPARE(offered, (QStringList{"10", "20", "30", "40", "50", "60"}));
        QCOMPARE(time->currentText(), QStringLiteral("30"));

        // step 0: only the status is taken
        PtzLocateCfg zero{0, 1, 5, 0, 3};
        locate()->setLocateCfg(zero);
        QCOMPARE(status->currentIndex(), 0);
        QCOMPARE(time->count(), 6);
    }

    void locateSave()
    {
        PtzState::Limits l;
        l.locateTimeMin = 10;
        l.locateTimeMax = 60;
        l.locateTimeStep = 10;
        listWith(l);
        m_panel->switchPage(MainviewPTZWidget::PageLocate);
        auto *status = child<QComboBox>(locate(), "m_cbbLocateStatus");
        auto *time = child<QComboBox>(locate(), "m_cbbTrackTime");
        struct Case { int status; const char *time; };
        for (const Case &c : {Case{0, "20"}, Case{1, "40"}}) {
            m_camera.iLocateStatus = 1 - c.status;
            status->setCurrentIndex(c.status);
            time->setCurrentText(c.time);
            takeStatus();
            click(locate(), "m_btnSave");
            QVERIFY(locate()->isSaving());
            QCOMPARE(m_camera.iLocateStatus, 1 - c.status);   // not before the device's answer
            QVERIFY(waitFor([&] { forwardAnswers(); return !locate()->isSaving(); }, 5000));
            QCOMPARE(locate()->messageBox()->text(), QStringLiteral("Successfully saved"));
            QCOMPARE(cam()->ptz().locateStatus(), c.status);
            QCOMPARE(cam()->ptz().locateTime(), QByteArray(c.time).toInt());
            QCOMPARE(m_camera.iLocateStatus, c.status);
        }
        QVERIFY(status->itemText(0) == QStringLiteral("close "));
    }

    // A refused send or a device that never answers is no save: the record keeps its status.
    void locateSaveFails()
    {
        listWith(PtzState::Limits());
        m_panel->switchPage(MainviewPTZWidget::PageLocate);
        auto *status = child<QComboBox>(locate(), "m_cbbLocateStatus");

        DKV_DEV_INFO lens;   // the fixed lens of a two-lens camera: the helper refuses (-2)
        lens.eDevKind = DEV_KIND_LAN_IPC;
        lens.lLoginHandle = m_camera.lLoginHandle;
        lens.feature |= DEV_FEATURE_TWO_LENSES;
        lens.iChannel = 1;
        lens.iChannelCount = 2;
        lens.iLocateStatus = 1;
        m_current = &lens;
        m_panel->switchPage(MainviewPTZWidget::PageLocate);
        status->setCurrentIndex(0);
        click(locate(), "m_btnSave");
        QCOMPARE(locate()->messageBox()->text(), QStringLiteral("Failed to save"));
        QCOMPARE(lens.iLocateStatus, 1);

        m_current = &m_camera;
        m_panel->switchPage(MainviewPTZWidget::PageLocate);
        PtzState::Limits silent;
        silent.answerLocateCfg = false;
        cam()->setPtzLimits(silent);
        m_camera.iLocateStatus = 1;
        locate()->messageBox()->hide();
        locate()->setAnswerTimeout(400);
        status->setCurrentIndex(0);
        click(locate(), "m_btnSave");
        QVERIFY(waitFor([&] { forwardAnswers(); return !locate()->isSaving(); }, 3000));
        QCOMPARE(locate()->messageBox()->text(), QStringLiteral("Failed to save"));
        QCOMPARE(m_camera.iLocateStatus, 1);
        locate()->setAnswerTimeout(5000);
    }
};

QTEST_MAIN(TestPtzRoutes)
#include "tst_ptz_routes.moc"
