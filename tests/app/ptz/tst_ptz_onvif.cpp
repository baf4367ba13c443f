// The PTZ panel's command texts on an ONVIF camera (device kind 8) against devsim's ONVIF
// camera over loopback: each form becomes its ONVIF request and moves devsim's state, the
// preset list comes back in the form the panel parses, and the forms ONVIF has none of
// are refused at once.

#include "dev_sim.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "mainview_ptz_widget.h"
#include "onvif_camera.h"
#include "ptz_command.h"
#include "t_dev_response_info.h"
#include "test_support.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QSlider>
#include <QtTest>

#include "ptz_test_support.h"

#include <algorithm>
#include <functional>
#include <memory>

using vantora::test::waitFor;
using Framing = PatternEncoder::Framing;

using namespace ptztest;

namespace {

constexpr const char *kCam = "127.0.0.162";

QByteArrayList entries(const VEC_PTZPRESET &list)
{
    QByteArrayList out;
    for (const PtzPresetEntry &e : list)
        out << QByteArray(e.text);
    return out;
}

} // namespace

class TestPtzOnvif : public QObject
{
    Q_OBJECT

    DevSim m_sim;
    DKV_DEV_INFO m_camera;
    std::unique_ptr<MainviewPTZWidget> m_panel;

    OnvifCamera *cam() const { return m_sim.onvifCamera(0); }
    QByteArrayList requests() const
    {
        QByteArrayList out;
        for (const OnvifCamera::Logged &l : cam()->ptzLog())
            out << l.text;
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
    // the panel's list after a GetPresetList it sent
    QByteArrayList listed()
    {
        takeStatus();
        if (PtzCommand::getPresetList().send(&m_camera) != 0)
            return {"(refused)"};
        bool answered = false;
        waitFor([&] {
            QMutexLocker lock(&statusMutex());
            for (const Status &s : statusList())
                answered |= s.event == DVK_EVENT_PTZ_ANSWER;
            return answered;
        });
        forwardAnswers();
        return answered ? entries(m_panel->presetList()) : QByteArrayList{"(no answer)"};
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(DVK_Init(), 0);
        DVK_SetStatusEventCallBack(&onStatus, nullptr);
        DVK_SetOption("link/keepalive_ms", "1000");
        DVK_SetOption("link/command_timeout_ms", "3000");
        const QByteArray json = QString(R"({ "bind": "127.0.0.1", "devices": [
            { "name": "Mast", "kind": "onvif", "address": "%1", "port": 0, "password": "790581", "audio": false } ] })")
                                    .arg(kCam)
                                    .toUtf8();
        DevSimConfig c;
        QString error;
        QVERIFY2(DevSimConfig::fromJson(json, QString(), &c, &error), qPrintable(error));
        QVERIFY2(m_sim.start(c, &error), qPrintable(error));
        LoginParam p{};
        p.szAddress = kCam;
        p.iCmdPort = cam()->port();
        p.szUser = "admin";
        p.szPassword = "790581";
        p.iOnvif = 1;
        m_camera.eDevKind = DEV_KIND_ONVIF;
        m_camera.iChannel = 0;
        m_camera.lLoginHandle = DVK_Loc_LoginEx(&p);
        QVERIFY(m_camera.lLoginHandle > 0);
        QVERIFY(waitFor([&] {
            QMutexLocker lock(&statusMutex());
            for (const Status &s : statusList())
                if (s.event == DVK_EVENT_LOGGED_IN)
                    return true;
            return false;
        }));
        m_panel = std::make_unique<MainviewPTZWidget>();
        m_panel->setCurrentDeviceSource([this](DKV_DEV_INFO *&d) {
            d = &m_camera;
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
        cam()->clearPtzLog();
        takeStatus();
    }

    // Every move, zoom, focus, stop and reset form of the panel gives one ONVIF request of
    // its own, with the velocity scaled from the panel's speed, and devsim's state follows.
    void panelFormsBecomeOnvifRequests()
    {
        struct Row {
            const char *name;
            PtzCommand command;
            QByteArray request;
            std::function<bool(const Framing &before)> moved;
        };
        const Row rows[] = {
            {"up at 5", PtzCommand::move(PtzCommand::Up, 5), "ContinuousMove PanTilt=0.00,0.50",
             [this](const Framing &b) { return cam()->ptzPosition().tilt == b.tilt + 5 && cam()->ptzMoving(); }},
            {"left down at 10", PtzCommand::move(PtzCommand::LeftDown, 10), "ContinuousMove PanTilt=-1.00,-1.00",
             [this](const Framing &b) {
                 return cam()->ptzPosition().pan == b.pan - 10 && cam()->ptzPosition().tilt == b.tilt - 10;
             }},
            {"right up at 3", PtzCommand::move(PtzCommand::RightUp, 3), "ContinuousMove PanTilt=0.30,0.30",
             [this](const Framing &b) { return cam()->ptzPosition().pan == b.pan + 3; }},
            {"stop", PtzCommand::stop(), "Stop", [this](const Framing &) { return !cam()->ptzMoving(); }},
            {"zoom in", PtzCommand::zoom(true, false), "ContinuousMove Zoom=0.50",
             [this](const Framing &b) { return cam()->ptzPosition().zoom == b.zoom + 1; }},
            {"zoom out", PtzCommand::zoom(false, true), "ContinuousMove Zoom=-0.50",
             [this](const Framing &b) { return cam()->ptzPosition().zoom == b.zoom - 1; }},
            {"focus far", PtzCommand::lens(PtzCommand::FocusFar), "Move Focus=0.50",
             [this](const Framing &) { return cam()->focus() == 1; }},
            {"stop after focus", PtzCommand::stop(), "Stop", [this](const Framing &) { return true; }},
            {"focus near", PtzCommand::lens(PtzCommand::FocusNear), "Move Focus=-0.50",
             [this](const Framing &) { return cam()->focus() == 0; }},
            {"reset", PtzCommand::reset(), "GotoHomePosition",
             [this](const Framing &) { return cam()->ptzPosition() == Framing(); }},
        };
        for (const Row &r : rows) {
            cam()->clearPtzLog();
            const Framing before = cam()->ptzPosition();
            QVERIFY2(r.command.isValid(), r.name);
            QCOMPARE(r.command.send(&m_camera), 0);
            QVERIFY2(waitFor([&] { return !requests().isEmpty() && requests().last() == r.request; }),
                     qPrintable(QString("%1: %2").arg(r.name, QString(requests().join(" | ")))));
            QVERIFY2(waitFor([&] { return r.moved(before); }), r.name);
        }
        // a focus move is stopped on the imaging service as well as the PTZ one
        cam()->clearPtzLog();
        QCOMPARE(PtzCommand::lens(PtzCommand::FocusNear).send(&m_camera), 0);
        QCOMPARE(PtzCommand::stop().send(&m_camera), 0);
        QVERIFY(waitFor([&] { return requests().size() == 3; }));
        QCOMPARE(requests(), (QByteArrayList{"Move Focus=-0.50", "Stop Focus", "Stop"}));
    }

    // Forms ONVIF has none of are refused at once and send nothing: iris, cruise routes,
    // tracks, 3D locate, the watch guard; the panel's list request still lists presets.
    void formsWithoutOnvifRequestAreRefusedAtOnce()
    {
        const PtzCommand refused[] = {PtzCommand::lens(PtzCommand::IrisOpen), PtzCommand::getOrbitList(),
                                      PtzCommand::addOrbit(1, 1, 2, 10), PtzCommand::autoOrbit(1, 1),
                                      PtzCommand::stopOrbit(),           PtzCommand::startLocus(1),
                                      PtzCommand::recordLocus(1),        PtzCommand::getLocusList(),
                                      PtzCommand::getLocateCfg(),        PtzCommand::setLocateCfg(1, 30),
                                      PtzCommand::manualLocate(1, 1, 1, 9, 9, 100, 100),
                                      PtzCommand::getWatchGuard(),       PtzCommand::setWatchGuard("1")};
        QElapsedTimer t;
        t.start();
        for (const PtzCommand &c : refused)
            QVERIFY2(c.send(&m_camera) == DVK_ERR_NOT_SUPPORTED, c.text().constData());
        QVERIFY(t.elapsed() < 100);
        m_panel->requestLists();
        QVERIFY(waitFor([&] { return requests() == QByteArrayList{"GetPresets"}; }));
        QTest::qWait(200);
        QCOMPARE(requests(), QByteArrayList{"GetPresets"});
    }

    // Presets set by name (with "<", "&" and a quote) and by number list back in the
    // panel's own parser, keep their numbers from one list to the next, are called back to
    // their positions and deleted; an overwrite keeps the token and takes the new position.
    void presetsRoundTripWithNames()
    {
        const QString odd = QStringLiteral("a<b&c\"d");
        auto at = [&](int pan) {
            QCOMPARE(PtzCommand::reset().send(&m_camera), 0);
            QCOMPARE(PtzCommand::move(PtzCommand::Right, pan).send(&m_camera), 0);
            QVERIFY(waitFor([&] { return cam()->ptzPosition().pan == pan; }));
        };
        at(2);
        QCOMPARE(PtzCommand::setPreset(QStringLiteral("Gate"), false).send(&m_camera), 0);
        QVERIFY(waitFor([&] { return cam()->presets().size() == 1; }));
        at(4);
        QCOMPARE(PtzCommand::setPreset(odd, false).send(&m_camera), 0);
        QVERIFY(waitFor([&] { return cam()->presets().size() == 2; }));
        at(6);
        QCOMPARE(PtzCommand::setPreset(QStringLiteral("7"), false).send(&m_camera), 0);
        QVERIFY(waitFor([&] { return cam()->presets().size() == 3; }));

        QMap<QString, int> pans;
        for (const OnvifCamera::Preset &p : cam()->presets())
            pans[p.name] = p.position.pan;
        QCOMPARE(pans, (QMap<QString, int>{{"Gate", 2}, {odd, 4}, {"Preset 7", 6}}));

        const QByteArrayList expected{"Gate", odd.toUtf8(), "7"};
        QCOMPARE(listed(), expected);
        QCOMPARE(listed(), expected);

        for (const auto &call : {qMakePair(QString("Gate"), 2), qMakePair(odd, 4), qMakePair(QString("7"), 6)}) {
            QCOMPARE(PtzCommand::reset().send(&m_camera), 0);
            QCOMPARE(PtzCommand::callPreset(call.first).send(&m_camera), 0);
            QVERIFY2(waitFor([&] { return cam()->ptzPosition().pan == call.second; }), qPrintable(call.first));
        }

        QCOMPARE(PtzCommand::clearPreset(odd).send(&m_camera), 0);
        QVERIFY(waitFor([&] { return cam()->presets().size() == 2; }));
        QCOMPARE(listed(), (QByteArrayList{"Gate", "7"}));

        const QByteArray gateToken = cam()->presets().firstKey();
        at(9);
        QCOMPARE(PtzCommand::setPreset(QStringLiteral("Gate"), true).send(&m_camera), 0);
        QVERIFY(waitFor([&] { return cam()->presets().value(gateToken).position.pan == 9; }));
        QCOMPARE(cam()->presets().size(), 2);
        QCOMPARE(PtzCommand::clearPreset(7).send(&m_camera), 0);
        QCOMPARE(PtzCommand::clearPreset(QStringLiteral("Gate")).send(&m_camera), 0);
        QVERIFY(waitFor([&] { return cam()->presets().isEmpty(); }));
        QCOMPARE(listed(), QByteArrayList{});
    }

    // A press of an arrow reaches devsim as its ContinuousMove quickly: the median of ten
    // presses from the press to devsim's arrival, logged.
    void arrowPressReachesTheCameraQuickly()
    {
        auto *right = m_panel->findChild<QPushButton *>("m_btnRight");
        QVERIFY(right);
        QList<qint64> delays;
        for (int i = 0; i < 10; ++i) {
            cam()->clearPtzLog();
            const qint64 pressed = QDateTime::currentMSecsSinceEpoch();
            QTest::mousePress(right, Qt::LeftButton);
            QVERIFY(waitFor([&] { return !cam()->ptzLog().isEmpty(); }));
            delays << cam()->ptzLog().first().atMs - pressed;
            QTest::mouseRelease(right, Qt::LeftButton);
            QVERIFY(waitFor([&] { return cam()->ptzLog().size() == 2; }));
        }
        std::sort(delays.begin(), delays.end());
        const qint64 median = (delays[4] + delays[5]) / 2;
        qInfo("arrow press to devsim's ContinuousMove: median %lld ms of ten (%lld to %lld)",
              static_cast<long long>(median), static_cast<long long>(delays.first()),
              static_cast<long long>(delays.last()));
        QVERIFY2(median < 100, qPrintable(QString::number(median)));
    }
};

QTEST_MAIN(TestPtzOnvif)
#include "tst_ptz_onvif.moc"
