// The PTZ panel's buttons and list requests against devsim's camera and recorder over
// loopback; the answers reach the panel the way the main window hands them on.

#include "dev_sim.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "mainview_ptz_widget.h"
#include "ptz_command.h"
#include "ptz_pages.h"
#include "ptz_state.h"
#include "t_dev_response_info.h"
#include "test_support.h"
#include "virtual_device.h"

#include <QMessageBox>
#include <QMutex>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <QtTest>

#include "ptz_test_support.h"

#include <cstring>
#include <memory>

using vantora::test::waitFor;

using namespace ptztest;

class TestPtzPanel : public QObject
{
    Q_OBJECT

    DevSim m_sim;
    DKV_DEV_INFO m_camera;
    DKV_DEV_INFO m_channel;   // the recorder's third channel (devsim's channel 2)
    DKV_DEV_INFO *m_current = nullptr;
    std::unique_ptr<MainviewPTZWidget> m_panel;

    VirtualDevice *dev(int i) const { return m_sim.device(i); }
    QPushButton *button(const char *name) const { return m_panel->findChild<QPushButton *>(name); }
    int64_t login(int i)
    {
        const QByteArray pw = dev(i)->config().password;
        return DVK_Loc_Login("127.0.0.1", m_sim.port(i), "admin", pw.constData(), nullptr, "", -1);
    }
    QList<QByteArray> texts(int i)
    {
        QList<QByteArray> out;
        for (const VirtualDevice::PtzCall &c : dev(i)->ptzLog())
            out << c.text;
        return out;
    }
    // hands the LAN answers on as the main window does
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

private slots:
    void initTestCase()
    {
        QCOMPARE(DVK_Init(), 0);
        DVK_SetStatusEventCallBack(&onStatus, nullptr);
        DevSimConfig c;
        c.dataDir = DevSim::builtInDataDir();
        for (int i = 0; i < 2; ++i) {
            DeviceConfig d;
            d.name = i ? "Recorder" : "Camera";
            d.recorder = i == 1;
            d.channels = i ? 4 : 0;
            d.password = "pw" + QByteArray::number(i);
            d.serial = "SIMP" + QByteArray::number(i);
            c.devices << d;
        }
        QString error;
        QVERIFY2(m_sim.start(c, &error), qPrintable(error));
        m_camera.eDevKind = DEV_KIND_LAN_IPC;
        m_camera.iChannel = 1;
        m_camera.lLoginHandle = login(0);
        m_channel.eDevKind = DEV_KIND_LAN_NVR;
        m_channel.iChannel = 3;
        m_channel.lLoginHandle = login(1);
        QVERIFY(m_camera.lLoginHandle > 0 && m_channel.lLoginHandle > 0);
        QVERIFY(waitFor([&] {
            int n = 0;
            QMutexLocker lock(&statusMutex());
            for (const Status &s : statusList())
                n += s.event == DVK_EVENT_LOGGED_IN;
            return n == 2;
        }));
        m_panel = std::make_unique<MainviewPTZWidget>();
        m_panel->setCurrentDeviceSource([this](DKV_DEV_INFO *&d) {
            if (!m_current)
                return -2;
            d = m_current;
            return 0;
        });
        m_panel->show();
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
        dev(0)->clearPtzLog();
        dev(1)->clearPtzLog();
        takeStatus();
    }

    // In the device list's narrow panel every tab button shows its whole caption.
    void tabCaptionsFitThePanel()
    {
        // the device list's 230-pixel panel leaves each tab button about 58 pixels
        const QList<QPushButton *> tabs{m_panel->findChild<QPushButton *>("m_btnPreset"),
                                        m_panel->findChild<QPushButton *>("m_btnOrbit"),
                                        m_panel->findChild<QPushButton *>("m_btnCruise"),
                                        m_panel->findChild<QPushButton *>("m_btnAdvanced")};
        for (QPushButton *b : tabs) {
            QVERIFY(b);
            b->setFixedWidth(58);
        }
        QResizeEvent resized(m_panel->size(), m_panel->size());
        QCoreApplication::sendEvent(m_panel.get(), &resized);
        for (QPushButton *b : tabs) {
            const int shown = QFontMetrics(b->font()).horizontalAdvance(b->text());
            QVERIFY2(shown <= b->width() - 4, qPrintable(QString("%1: %2 in %3").arg(b->objectName()).arg(shown).arg(b->width())));
        }
        // alone in the row (a camera without routes) the preset tab gets its full size back
        const int shrunk = QFontInfo(tabs[0]->font()).pixelSize();
        tabs[0]->setFixedWidth(220);
        QVERIFY(QFontInfo(tabs[0]->font()).pixelSize() > shrunk);
        QCOMPARE(QFontInfo(tabs[0]->font()).pixelSize(), QFontInfo(m_panel->font()).pixelSize());
        for (QPushButton *b : tabs) {
            b->setMinimumWidth(0);
            b->setMaximumWidth(QWIDGETSIZE_MAX);
        }
    }

    // The four list requests are answered into the panel's lists.
    void listsFillFromDevice()
    {
        QTest::mousePress(button("m_btnUp"), Qt::LeftButton);   // some state worth listing
        QTest::mouseRelease(button("m_btnUp"), Qt::LeftButton);
        QVERIFY(PtzCommand::setPreset(QStringLiteral("door<1>"), false).send(&m_camera) >= 0);
        QVERIFY(PtzCommand::addOrbit(2, 1, 5, 10).send(&m_camera) >= 0);
        QVERIFY(PtzCommand::addOrbit(2, 1, 6, 20).send(&m_camera) >= 0);
        QVERIFY(PtzCommand::recordLocus(1).send(&m_camera) >= 0);
        QVERIFY(PtzCommand::stopRecordLocus(1).send(&m_camera) >= 0);
        QVERIFY(PtzCommand::setLocateCfg(1, 45).send(&m_camera) >= 0);
        QVERIFY(waitFor([&] { return dev(0)->ptz().locateStatus() == 1; }));
        QVERIFY(dev(0)->ptz().presets().contains("door<1>"));   // stored as typed
        takeStatus();
        m_camera.iLocateStatus = 0;
        m_panel->requestLists();
        QVERIFY(waitFor([&] {
            forwardAnswers();
            return m_panel->presetList().size() == 1 && m_panel->normalLines().size() == 2 &&
                   m_panel->locusLines().size() == 1 && m_panel->locateCfg().status == 1;
        }));
        QCOMPARE(QByteArray(m_panel->presetList()[0].text), QByteArray("door<1>"));
        QCOMPARE(m_panel->normalLines()[1].preset_id, 6);
        QCOMPARE(m_panel->normalLines()[1].time, 20);
        QCOMPARE(m_panel->orbitCfg().normal_line_max, PtzState::kNormalLineMax);
        QCOMPARE(m_panel->locusLineMax(), PtzState::kLocusLineMax);
        QCOMPARE(m_panel->locateCfg().time_now, 45);
        QCOMPARE(m_camera.iLocateStatus, 1);

        // the recorder's answers are not this camera's
        m_panel->showPresetPage();
        QVERIFY(PtzCommand::getPresetList().send(&m_channel) >= 0);
        QTest::qWait(300);
        forwardAnswers();
        QVERIFY(m_panel->presetList().isEmpty());
    }

    // A press sends one move at the slider's speed, the release exactly one stop.
    void upMovesBySliderSpeed()
    {
        auto *slider = m_panel->findChild<QSlider *>("m_sldSpeed");
        for (int speed : {5, 10}) {
            slider->setValue(speed);
            dev(0)->clearPtzLog();
            const PtzState::Position start = dev(0)->ptz().position();
            QTest::mousePress(button("m_btnUp"), Qt::LeftButton);
            QVERIFY(waitFor([&] { return dev(0)->ptz().position().tilt == start.tilt + speed; }));
            slider->setValue(3);   // no new move while held
            QTest::mouseRelease(button("m_btnUp"), Qt::LeftButton);
            QVERIFY(waitFor([&] { return texts(0).size() == 2; }));
            QTest::qWait(200);
            const QList<QByteArray> log = texts(0);
            QCOMPARE(log.size(), 2);
            QVERIFY(log[0].contains("<panspeed>" + QByteArray::number(speed) + "</panspeed>"));
            QVERIFY(log[0].contains("<tiltspeed>" + QByteArray::number(speed) + "</tiltspeed>"));
            QVERIFY(log[1].endsWith("\n<xml><cmd>stop</cmd></xml>"));
            QCOMPARE(dev(0)->ptz().position().pan, start.pan);
        }
    }

    void autoResets()
    {
        QTest::mousePress(button("m_btnRight"), Qt::LeftButton);
        QTest::mouseRelease(button("m_btnRight"), Qt::LeftButton);
        QVERIFY(waitFor([&] { return dev(0)->ptz().position().pan != 0; }));
        QTest::mouseClick(button("m_btnAuto"), Qt::LeftButton);
        QVERIFY(waitFor([&] { return dev(0)->ptz().position() == PtzState::Position(); }));
    }

    // The zoom-in button zooms a camera tele and a LAN recorder channel wide.
    void zoomDirectionByKind()
    {
        const int camZoom = dev(0)->ptz().position().zoom;
        QTest::mousePress(button("m_btnLightAdd"), Qt::LeftButton);
        QTest::mouseRelease(button("m_btnLightAdd"), Qt::LeftButton);
        QVERIFY(waitFor([&] { return dev(0)->ptz().position().zoom == camZoom + 1; }));
        QVERIFY(texts(0).first().contains("<cmd>zoomtele</cmd>"));

        m_current = &m_channel;
        const int chZoom = dev(1)->ptz(2).position().zoom;
        QTest::mousePress(button("m_btnLightAdd"), Qt::LeftButton);
        QTest::mouseRelease(button("m_btnLightAdd"), Qt::LeftButton);
        QVERIFY(waitFor([&] { return dev(1)->ptz(2).position().zoom == chZoom - 1; }));
        QVERIFY(texts(1).first().contains("<cmd>zoomwide</cmd>"));
    }

    // Without a selected playing pane the buttons send nothing; pages still switch.
    void nothingWithoutPane()
    {
        // the stop a previous release sent may still be on its way: let it land first
        QTest::qWait(300);
        dev(0)->clearPtzLog();
        dev(1)->clearPtzLog();
        m_current = nullptr;
        for (const char *b : {"m_btnUp", "m_btnAuto", "m_btnLightAdd", "m_btnFocusAdd", "m_btnRangeSub"}) {
            QTest::mousePress(button(b), Qt::LeftButton);
            QTest::mouseRelease(button(b), Qt::LeftButton);
        }
        QTest::mouseClick(button("m_btnCruise"), Qt::LeftButton);
        QCOMPARE(m_panel->findChild<QStackedWidget *>("m_PTZStackedWidget")->currentWidget(),
                 static_cast<QWidget *>(m_panel->cruiseWidget()));
        QTest::qWait(300);
        QVERIFY(texts(0).isEmpty());
        QVERIFY(texts(1).isEmpty());
    }

    // A sleeping battery camera: the press shows "Tips" and nothing moves.
    void restrictedDeviceShowsTips()
    {
        const PtzState::Position start = dev(0)->ptz().position();
        m_camera.feature |= DEV_FEATURE_LOW_POWER_STATE;
        QString title;
        QTimer::singleShot(100, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                title = box->windowTitle();
                box->accept();
            }
        });
        QTest::mousePress(button("m_btnUp"), Qt::LeftButton);
        QTest::mouseRelease(button("m_btnUp"), Qt::LeftButton);
        m_camera.feature &= ~DEV_FEATURE_LOW_POWER_STATE;
        QCOMPARE(title, QStringLiteral("Tips"));
        QTest::qWait(300);
        QVERIFY(texts(0).isEmpty());
        QCOMPARE(dev(0)->ptz().position(), start);
    }
};

QTEST_MAIN(TestPtzPanel)
#include "tst_ptz_panel.moc"
