// The PTZ command texts and the panel's answer parser, with the checks on who answered.

#include "device_kind.h"
#include "dkv_dev_info.h"
#include "mainview_ptz_widget.h"
#include "ptz_command.h"
#include "ptz_pages.h"
#include "t_dev_response_info.h"

#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>

#include <cstring>
#include <memory>

namespace {

QStringList entries(const VEC_PTZPRESET &v)
{
    QStringList out;
    for (const PtzPresetEntry &e : v)
        out << QString::fromUtf8(e.text);
    return out;
}

QString points(const QVector<PtzOrbitPoint> &v)
{
    QStringList out;
    for (const PtzOrbitPoint &p : v)
        out << QStringLiteral("%1,%2,%3").arg(p.orbit_id).arg(p.preset_id).arg(p.time);
    return out.join(QLatin1Char(' '));
}

QString lines(const QVector<PtzLocusLine> &v)
{
    QStringList out;
    for (const PtzLocusLine &l : v)
        out << QStringLiteral("%1,%2,%3").arg(l.locus_id).arg(l.flags).arg(l.locus_type);
    return out.join(QLatin1Char(' '));
}

QByteArray tabs(int n) { return QByteArray(n, '\t'); }

} // namespace

class TestPtzAnswers : public QObject
{
    Q_OBJECT

    std::unique_ptr<DKV_DEV_INFO> m_dev;
    bool m_hasDevice = true;

    std::unique_ptr<MainviewPTZWidget> makePanel()
    {
        auto panel = std::make_unique<MainviewPTZWidget>();
        panel->setCurrentDeviceSource([this](DKV_DEV_INFO *&d) {
            if (!m_hasDevice)
                return -2;
            d = m_dev.get();
            return 0;
        });
        return panel;
    }

private slots:
    void init()
    {
        m_dev = std::make_unique<DKV_DEV_INFO>();
        m_dev->eDevKind = DEV_KIND_CLOUD_IPC;
        m_dev->lLoginHandle = 77;
        std::strcpy(m_dev->szDevKey, "400001");
        std::strcpy(m_dev->szDevId, "400001");
        m_dev->iLocateStatus = 0;
        m_hasDevice = true;
    }

    void commandTexts_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("actualTransport");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<int>("transport");
        const int A = PtzCommand::ControlEx, B = PtzCommand::XmlCmd;
        QTest::newRow("GetPresetList") << PtzCommand::getPresetList().text() << int(PtzCommand::getPresetList().transport())
                                       << QByteArray("<xml>\n<cmd>GetPresetList</cmd>\n</xml>") << A;
        QTest::newRow("GetOrbitList") << PtzCommand::getOrbitList().text() << int(PtzCommand::getOrbitList().transport())
                                      << QByteArray("<xml>\n<cmd>GetOrbitList</cmd>\n</xml>") << A;
        QTest::newRow("GetLocusList") << PtzCommand::getLocusList().text() << int(PtzCommand::getLocusList().transport())
                                      << QByteArray("<xml>\n<cmd>GetLocusList</cmd>\n</xml>") << A;
        QTest::newRow("GetLocateCfg") << PtzCommand::getLocateCfg().text() << int(PtzCommand::getLocateCfg().transport())
                                      << QByteArray("<xml>\n<cmd>GetLocateCfg</cmd>\n</xml>") << A;
        QTest::newRow("left_down") << PtzCommand::move(PtzCommand::LeftDown, 7).text() << int(PtzCommand::move(PtzCommand::LeftDown, 7).transport())
                                   << QByteArray("<xml>\r\n\t<cmd>left_down</cmd>\r\n\t<panspeed>7</panspeed>\r\n\t"
                                                 "<tiltspeed>7</tiltspeed>\r\n</xml>\r\n") << A;
        QTest::newRow("stop") << PtzCommand::stop().text() << int(PtzCommand::stop().transport()) << QByteArray("<xml><cmd>stop</cmd></xml>") << A;
        QTest::newRow("zoom in button") << PtzCommand::zoom(true, false).text() << int(PtzCommand::zoom(true, false).transport())
                                        << "<xml>" + tabs(7) + "<cmd>zoomtele</cmd>" + tabs(7) + "</xml>" << A;
        QTest::newRow("zoom out button") << PtzCommand::zoom(false, true).text() << int(PtzCommand::zoom(false, true).transport())
                                         << "<xml>" + tabs(7) + "   \t<cmd>zoomwide</cmd>" + tabs(8) + "</xml>" << A;
        QTest::newRow("iris") << PtzCommand::lens(PtzCommand::IrisClose).text() << int(PtzCommand::lens(PtzCommand::IrisClose).transport())
                              << "<xml>" + QByteArray(28, ' ') + "<cmd>IrisCloseAutoOff</cmd>" + QByteArray(28, ' ')
                                     + "</xml>" << A;
        QTest::newRow("reset") << PtzCommand::reset().text() << int(PtzCommand::reset().transport()) << QByteArray("<xml><cmd>ptz_reset</cmd></xml>") << A;
        QTest::newRow("setpreset") << PtzCommand::setPreset("door", false).text() << int(PtzCommand::setPreset("door", false).transport())
                                   << QByteArray("<xml><cmd>setpreset</cmd>\n\t\t\t<preset>door</preset>\n\t\t\t<flag>1</flag></xml>") << B;
        QTest::newRow("setpreset overwrite") << PtzCommand::setPreset("3", true).text() << int(PtzCommand::setPreset("3", true).transport())
                                             << "<xml><cmd>setpreset</cmd>\n" + tabs(11) + "<preset>3</preset>\n" + tabs(11)
                                                    + "<flag>1</flag></xml>" << B;
        QTest::newRow("clearpreset number") << PtzCommand::clearPreset(4).text() << int(PtzCommand::clearPreset(4).transport())
                                            << QByteArray("<xml><cmd>clearpreset</cmd>\n\t\t\t<preset>4</preset>\n\t\t\t<flag>1</flag></xml>") << B;
        QTest::newRow("callpreset") << PtzCommand::callPreset(QStringLiteral("gate")).text() << int(PtzCommand::callPreset(QStringLiteral("gate")).transport())
                                    << QByteArray("<xml><cmd>callpreset</cmd>\n\t\t\t<preset>gate</preset>\n\t\t\t<flag>1</flag></xml>") << B;
        QTest::newRow("callpreset console") << PtzCommand::consoleCallPreset("1").text() << int(PtzCommand::consoleCallPreset("1").transport())
                                            << "<xml><cmd>callpreset</cmd>\n" + tabs(7) + "   \t<preset>1</preset>\n" + tabs(8)
                                                   + "<flag>1</flag></xml>" << int(PtzCommand::LanXml);
        QTest::newRow("AddOrbit") << PtzCommand::addOrbit(1, 2, 3, 4).text() << int(PtzCommand::addOrbit(1, 2, 3, 4).transport())
                                  << QByteArray("<xml><cmd>AddOrbit</cmd>\n\t\t\t<orbit_id>1</orbit_id>\n\t\t\t<orbit_type>2</orbit_type>\n\t\t\t"
                                                "<preset_id>3</preset_id>\n\t\t\t<time>4</time>\n\t\t\t</xml>") << B;
        QTest::newRow("ClearOrbit") << PtzCommand::clearOrbit(1, 1, 0).text() << int(PtzCommand::clearOrbit(1, 1, 0).transport())
                                    << QByteArray("<xml><cmd>ClearOrbit</cmd>\n\t\t\t<orbit_id>1</orbit_id>\n\t\t\t<orbit_type>1</orbit_type>\n\t\t\t"
                                                  "<preset_index>0</preset_index>\n\t\t\t</xml>") << B;
        QTest::newRow("AutoOrbit tracking") << PtzCommand::autoOrbit(3, 2).text() << int(PtzCommand::autoOrbit(3, 2).transport())
                                            << QByteArray("<xml><cmd>AutoOrbit</cmd>\n\t\t\t<orbit_id>3</orbit_id>\n\t\t\t<orbit_type>2</orbit_type></xml>") << B;
        QTest::newRow("StopOrbit") << PtzCommand::stopOrbit().text() << int(PtzCommand::stopOrbit().transport()) << QByteArray("<xml><cmd>StopOrbit</cmd></xml>") << B;
        QTest::newRow("StartLocus") << PtzCommand::startLocus(2).text() << int(PtzCommand::startLocus(2).transport())
                                    << QByteArray("<xml><cmd>StartLocus</cmd>\n\t\t\t<locus_id>2</locus_id></xml>") << B;
        QTest::newRow("SetLocus") << PtzCommand::setLocus(2, 1).text() << int(PtzCommand::setLocus(2, 1).transport())
                                  << QByteArray("<xml><cmd>SetLocus</cmd>\n\t\t\t<locus_id>2</locus_id>\n\t\t\t<locus_type>1</locus_type>\n\t\t\t</xml>") << B;
        QTest::newRow("StopRecordLocus") << PtzCommand::stopRecordLocus(5).text() << int(PtzCommand::stopRecordLocus(5).transport())
                                         << QByteArray("<xml><cmd>StopRecordLocus</cmd>\n\t\t\t<locus_id>5</locus_id>\n\t\t\t</xml>") << B;
        QTest::newRow("SetLocateCfg") << PtzCommand::setLocateCfg(1, 30).text() << int(PtzCommand::setLocateCfg(1, 30).transport())
                                      << QByteArray("\t\t\t<xml>\t\t\t\t<SetLocateCfg\t\t\t\t\tstatus=\"1\"\t\t\t\t\ttime_now=\"30\"\t\t\t\t/>\t\t\t</xml>") << B;
        QTest::newRow("ManualLocate") << PtzCommand::manualLocate(1, 2, 3, 4, 5, 6, 7).text() << int(PtzCommand::manualLocate(1, 2, 3, 4, 5, 6, 7).transport())
                                      << QByteArray("\t\t<xml>\t\t<ManualLocate\n\t\tstatus=\"1\"\t\tleft_top_x=\"2\"\t\tleft_top_y=\"3\"\t\t"
                                                    "right_down_x=\"4\"\t\tright_down_y=\"5\"\t\twidth=\"6\"\t\theight=\"7\"\t\t/>\t\t</xml>") << B;
        QTest::newRow("SetWatchGuard") << PtzCommand::setWatchGuard("7").text() << int(PtzCommand::setWatchGuard("7").transport())
                                       << QByteArray("<xml>\n<cmd>SetWatchGuard</cmd>\n<guard>7</guard>\n</xml>") << B;
        QTest::newRow("DeleteWatchGuard") << PtzCommand::deleteWatchGuard().text() << int(PtzCommand::deleteWatchGuard().transport())
                                          << QByteArray("<xml>\n<cmd>DeleteWatchGuard</cmd>\n</xml>") << B;
        // a typed name cannot close its element
        QTest::newRow("escaped name") << PtzCommand::callPreset(QStringLiteral("1</preset><cmd>&")).text() << int(PtzCommand::callPreset(QStringLiteral("1</preset><cmd>&")).transport())
                                      << QByteArray("<xml><cmd>callpreset</cmd>\n\t\t\t<preset>1&lt;/preset&gt;&lt;cmd&gt;&amp;</preset>\n\t\t\t<flag>1</flag></xml>") << B;
    }

    void commandTexts()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, expected);
        QFETCH(int, actualTransport);
        QFETCH(int, transport);
        QCOMPARE(text, expected);
        QCOMPARE(actualTransport, transport);
    }

    // A value that does not fit is refused whole; the escaped form counts.
    void oversizedValueRefused()
    {
        QVERIFY(PtzCommand::setPreset(QString(180, QLatin1Char('a')), false).isValid());
        QVERIFY(!PtzCommand::setPreset(QString(200, QLatin1Char('a')), false).isValid());
        QVERIFY(!PtzCommand::setPreset(QString(60, QLatin1Char('<')), false).isValid());   // 240 bytes escaped
        DKV_DEV_INFO d;
        QCOMPARE(PtzCommand::setPreset(QString(200, QLatin1Char('a')), false).send(&d), -1);
        QCOMPARE(PtzCommand::stop().send(nullptr), -1);
    }

    // Transport B refuses the first lens of a two-lens camera; A still moves it.
    void multiLensCamera()
    {
        DKV_DEV_INFO d;
        d.eDevKind = DEV_KIND_LAN_IPC;
        d.feature |= DEV_FEATURE_TWO_LENSES;
        d.iChannel = 1;
        d.lLoginHandle = 0;   // not logged in: A reaches the SDK, which refuses the handle
        QCOMPARE(PtzCommand::callPreset(1).send(&d), -2);
        QVERIFY(PtzCommand::stop().send(&d) != -2);
    }

    void analyzeData_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("presets");   // after a list "9" was held
        QTest::addColumn<int>("guard");
        QTest::addColumn<QString>("normal");
        QTest::addColumn<QString>("track");
        QTest::addColumn<QString>("locus");

        const QStringList old{QStringLiteral("9")};
        QTest::newRow("three") << QByteArray("<xml>\n3^1^2^3^\n</xml>") << 0 << QStringList{"1", "2", "3"} << 0 << "" << "" << "";
        QTest::newRow("short") << QByteArray("<xml>\n5^1^2^\n</xml>") << 0 << QStringList{"1", "2"} << 0 << "" << "" << "";
        QTest::newRow("empty entry") << QByteArray("<xml>\n2^1^^2^\n</xml>") << 0 << QStringList{"1"} << 0 << "" << "" << "";
        QTest::newRow("zero") << QByteArray("<xml>\n0^\n</xml>") << 0 << QStringList{} << 0 << "" << "" << "";
        QTest::newRow("no caret") << QByteArray("<xml>\n<ret>0</ret>\n</xml>") << -2 << old << 0 << "" << "" << "";
        QTest::newRow("no line feed") << QByteArray("<xml>3^1^2^3^</xml>") << -3 << old << 0 << "" << "" << "";
        QTest::newRow("guard") << QByteArray("<xml>\n<guard>7</guard>\n</xml>") << -2 << old << 7 << "" << "" << "";
        QTest::newRow("count over 255")
            << QByteArray("<xml>\n300^") + QByteArray("a^").repeated(300) + "\n</xml>" << 0
            << QStringList(QVector<QString>(255, "a").toList()) << 0 << "" << "" << "";
        QTest::newRow("normal before header")
            << QByteArray("<normal_line_data line_0=\"1[2:3]\"/>\n<GetOrbitList normal_line_max=\"1\"/>") << 0 << old << 0
            << "" << "" << "";
        QTest::newRow("track 3 normal 1")
            << QByteArray("<GetOrbitList normal_line_max=\"1\" track_line_max=\"3\"/>\n"
                          "<normal_line_data line_0=\"1[1:5]\" line_1=\"2[2:6]\"/>\n"
                          "<track_line_data line_0=\"1[1:1]\" line_1=\"2[2:2]\" line_2=\"3[3:3]\"/>")
            << 0 << old << 0 << "1,1,5" << "1,1,1 2,2,2 3,3,3" << "";
        QTest::newRow("route forms")
            << QByteArray("<GetOrbitList normal_line_max=\"3\" track_line_max=\"0\"/>\n"
                          "<normal_line_data line_0=\"2[5:10,6:20,7:30]\" line_1=\"2[]\" line_2=\"5:10\"/>")
            << 0 << old << 0 << "2,5,10 2,6,20 2,7,30 2,0,0" << "" << "";
        QTest::newRow("line gap")
            << QByteArray("<GetLocusList line_max=\"4\"/>\n<line_data line_0=\"1,0,2\" line_1=\"2,1,1\" line_3=\"4,0,1\"/>")
            << 0 << old << 0 << "" << "" << "1,0,2 2,1,1";
        QTest::newRow("track line fields")
            << QByteArray("<GetLocusList line_max=\"3\"/>\n<line_data line_0=\"1,0\" line_1=\"1,0,2\" line_2=\"1,0,2,3\"/>")
            << 0 << old << 0 << "" << "" << "1,0,2";
    }

    void analyzeData()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, result);
        QFETCH(QStringList, presets);
        QFETCH(int, guard);
        QFETCH(QString, normal);
        QFETCH(QString, track);
        QFETCH(QString, locus);
        auto panel = makePanel();
        VEC_PTZPRESET list(1);
        std::strcpy(list[0].text, "9");
        QCOMPARE(panel->AnalyzeData(answer.constData(), list), result);
        QCOMPARE(entries(list), presets);
        QCOMPARE(panel->presetWidget()->watchPreset(), guard);
        QCOMPARE(points(panel->normalLines()), normal);
        QCOMPARE(points(panel->trackLines()), track);
        QCOMPARE(lines(panel->locusLines()), locus);
        QCOMPARE(panel->AnalyzeData(nullptr, list), -1);
    }

    void locateAnswer()
    {
        auto panel = makePanel();
        VEC_PTZPRESET list;
        panel->AnalyzeData("<GetLocateCfg status=\"1\" time_min=\"5\" time_max=\"720\" time_step=\"x\" time_now=\"30\"/>", list);
        QCOMPARE(panel->locateCfg().status, 1);
        QCOMPARE(panel->locateCfg().time_max, 720);
        QCOMPARE(panel->locateCfg().time_step, 0);
        QCOMPARE(panel->locateCfg().time_now, 30);
        QCOMPARE(m_dev->iLocateStatus, 1);
    }

    // A broken answer of one kind clears that kind only.
    void malformedClearsOwnKind()
    {
        auto panel = makePanel();
        VEC_PTZPRESET list;
        panel->AnalyzeData("<GetOrbitList normal_line_max=\"1\"/>\n<normal_line_data line_0=\"1[1:5]\"/>", list);
        panel->AnalyzeData("<GetLocusList line_max=\"1\"/>\n<line_data line_0=\"1,0,2\"/>", list);
        panel->AnalyzeData("<GetLocateCfg status=\"1\" time_now=\"30\"/>", list);
        QCOMPARE(panel->normalLines().size(), 1);
        panel->AnalyzeData("<GetLocusList line_max=\"1\"><line_data", list);
        QCOMPARE(panel->locusLineMax(), 0);
        QVERIFY(panel->locusLines().isEmpty());
        QCOMPARE(panel->normalLines().size(), 1);
        QCOMPARE(panel->locateCfg().status, 1);
        panel->AnalyzeData("<GetLocateCfg status=\"1\"", list);
        QCOMPARE(panel->locateCfg().status, 0);
        QCOMPARE(panel->orbitCfg().normal_line_max, 1);
    }

    // 70 bytes of two-byte characters: cut to 62 bytes, not inside a character.
    void longEntryCutAtCharacter()
    {
        auto panel = makePanel();
        VEC_PTZPRESET list;
        const QByteArray name = QString(35, QChar(0x00e9)).toUtf8();
        QCOMPARE(name.size(), 70);
        QCOMPARE(panel->AnalyzeData(("<xml>\n1^" + name + "^\n</xml>").constData(), list), 0);
        QCOMPARE(list.size(), 1);
        QCOMPARE(QByteArray(list[0].text), name.left(62));
        QCOMPARE(QString::fromUtf8(list[0].text), QString(31, QChar(0x00e9)));
    }

    void senderChecks()
    {
        auto panel = makePanel();
        m_dev->eDevKind = DEV_KIND_LAN_IPC;
        QByteArray text = "<xml>\n2^1^2^\n</xml>";
        TDevResponseInfo lan;
        lan.code = 21;
        lan.data = text.data();
        lan.loginHandle = 78;
        QVERIFY(!panel->handleDeviceResponse(&lan, false));
        lan.loginHandle = 77;
        lan.code = 20;
        QVERIFY(!panel->handleDeviceResponse(&lan, false));
        lan.code = 21;
        QVERIFY(panel->handleDeviceResponse(&lan, false));
        QCOMPARE(entries(panel->presetList()), (QStringList{"1", "2"}));
        m_hasDevice = false;
        QVERIFY(!panel->handleDeviceResponse(&lan, false));
    }

    void cloudSenderChecks()
    {
        auto panel = makePanel();
        QByteArray other = "<DevId>400009</DevId><GetLocateCfg status=\"1\" time_now=\"30\"/>";
        QByteArray bare = "<GetLocateCfg status=\"1\" time_now=\"30\"/>";
        QByteArray mine = "<DevId>400001</DevId><GetLocateCfg status=\"1\" time_now=\"30\"/>";
        QByteArray otherList = "<DevId>400009</DevId><xml>\n1^x^\n</xml>";
        TDevResponseInfo cloud;
        for (QByteArray *t : {&other, &bare, &otherList}) {
            cloud.data = t->data();
            QVERIFY(!panel->handleDeviceResponse(&cloud, true));
        }
        QCOMPARE(panel->locateCfg().status, 0);
        QCOMPARE(m_dev->iLocateStatus, 0);
        QVERIFY(panel->presetList().isEmpty());
        cloud.data = mine.data();
        QVERIFY(panel->handleDeviceResponse(&cloud, true));
        QCOMPARE(panel->locateCfg().status, 1);
        QCOMPARE(m_dev->iLocateStatus, 1);
    }

    // Page buttons follow the device's capabilities; without a device only pages switch.
    void pageButtonsFollowCapabilities()
    {
        auto panel = makePanel();
        panel->show();
        auto *orbit = panel->findChild<QPushButton *>("m_btnOrbit");
        auto *stack = panel->findChild<QStackedWidget *>("m_PTZStackedWidget");
        QVERIFY(orbit && stack);
        QCOMPARE(stack->count(), 6);
        QCOMPARE(stack->currentIndex(), 1);   // the form's empty page until one is chosen
        m_dev->bPtzOrbitLocate = 1;
        panel->showPresetPage();
        QVERIFY(orbit->isVisible());
        QVERIFY(!panel->presetWidget()->watchButton()->isVisible());
        m_dev->bIotPtzControl = 1;
        panel->showPresetPage();
        QVERIFY(!orbit->isVisible());
        QVERIFY(panel->findChild<QPushButton *>("m_btnCruise")->isHidden());
        QVERIFY(panel->presetWidget()->watchButton()->isVisible());
        m_hasDevice = false;
        panel->switchPage(9);
        QCOMPARE(stack->currentWidget(), panel->presetWidget());
        QTest::mouseClick(panel->findChild<QPushButton *>("m_btnAdvanced"), Qt::LeftButton);
        QCOMPARE(stack->currentWidget(), panel->locateWidget());
        QCOMPARE(panel->locateWidget()->device(), nullptr);
    }

    void childWidgetsEnabled()
    {
        auto panel = makePanel();
        setChildWidgetsEnabled(panel.get(), false);
        QVERIFY(panel->isEnabled());
        QVERIFY(!panel->findChild<QPushButton *>("m_btnUp")->isEnabled());
        QVERIFY(!panel->presetWidget()->watchButton()->isEnabled());
        panel->enableButtons();
        QVERIFY(panel->findChild<QPushButton *>("m_btnLightAdd")->isEnabled());
        QVERIFY(!panel->findChild<QPushButton *>("m_btnFocusAdd")->isEnabled());
    }
};

QTEST_MAIN(TestPtzAnswers)
#include "tst_ptz_answers.moc"
