// devsim's PTZ state: cruise routes, tracks and locate settings kept from the command
// texts, and the list answers in the sibling-element form the client reads.

#include "devsim_config.h"
#include "ptz_state.h"

#include <QtTest>

class TestDevsimPtz : public QObject
{
    Q_OBJECT

    static int run(PtzState &s, const QByteArray &text, QByteArray *answer = nullptr)
    {
        QByteArray dummy;
        return s.apply(text, answer ? answer : &dummy);
    }
    static QByteArray orbit(const char *cmd, int id, int type, const char *tail)
    {
        return QByteArray("<xml><cmd>") + cmd + "</cmd>\n\t\t\t<orbit_id>" + QByteArray::number(id) +
               "</orbit_id>\n\t\t\t<orbit_type>" + QByteArray::number(type) + "</orbit_type>" + tail + "</xml>";
    }

private slots:
    void cruiseRoutes()
    {
        PtzState s;
        QCOMPARE(run(s, orbit("AddOrbit", 2, 1, "\n\t\t\t<preset_id>5</preset_id>\n\t\t\t<time>10</time>\n\t\t\t")), 0);
        QCOMPARE(run(s, orbit("AddOrbit", 2, 1, "\n\t\t\t<preset_id>6</preset_id>\n\t\t\t<time>20</time>\n\t\t\t")), 0);
        QCOMPARE(run(s, orbit("AddOrbit", 1, 2, "\n\t\t\t<preset_id>7</preset_id>\n\t\t\t<time>30</time>\n\t\t\t")), 0);
        QCOMPARE(run(s, orbit("AddOrbit", 9, 1, "\n\t\t\t<preset_id>7</preset_id>\n\t\t\t<time>30</time>\n\t\t\t")), -1);
        QByteArray answer;
        run(s, "<xml>\n<cmd>GetOrbitList</cmd>\n</xml>", &answer);
        QVERIFY(!answer.contains("<xml>"));
        QVERIFY(answer.contains("<normal_line_data line_0=\"2[5:10,6:20]\" />"));
        QVERIFY(answer.contains("<track_line_data line_0=\"1[7:30]\" />"));
        QCOMPARE(run(s, orbit("ClearOrbit", 2, 1, "\n\t\t\t<preset_index>0</preset_index>\n\t\t\t")), -1);
        QCOMPARE(run(s, orbit("ClearOrbit", 2, 1, "\n\t\t\t<preset_index>1</preset_index>\n\t\t\t")), 0);
        QCOMPARE(s.orbits()[1][2].size(), 1);
        QCOMPARE(s.orbits()[1][2][0].preset, 6);
        QCOMPARE(run(s, "<xml><cmd>AutoOrbit</cmd>\n\t\t\t<orbit_id>1</orbit_id>\n\t\t\t<orbit_type>2</orbit_type></xml>"), 0);
        QCOMPARE(s.runningOrbit(), 201);
        QCOMPARE(run(s, "<xml><cmd>StopOrbit</cmd></xml>"), 0);
        QCOMPARE(s.runningOrbit(), 0);
    }

    void tracksAndLocate()
    {
        PtzState s;
        QCOMPARE(run(s, "<xml><cmd>StartLocus</cmd>\n\t\t\t<locus_id>1</locus_id></xml>"), -1);   // none recorded
        QCOMPARE(run(s, "<xml><cmd>RecordLocus</cmd>\n\t\t\t<locus_id>1</locus_id>\n\t\t\t</xml>"), 0);
        QCOMPARE(run(s, "<xml><cmd>StopRecordLocus</cmd>\n\t\t\t<locus_id>1</locus_id>\n\t\t\t</xml>"), 0);
        QCOMPARE(run(s, "<xml><cmd>SetLocus</cmd>\n\t\t\t<locus_id>1</locus_id>\n\t\t\t<locus_type>2</locus_type>\n\t\t\t</xml>"), 0);
        QCOMPARE(run(s, "<xml><cmd>StartLocus</cmd>\n\t\t\t<locus_id>1</locus_id></xml>"), 0);
        QCOMPARE(s.runningLocus(), 1);
        QByteArray answer;
        run(s, "<xml>\n<cmd>GetLocusList</cmd>\n</xml>", &answer);
        QVERIFY(answer.contains("<line_data line_0=\"1,1,2\" />"));
        QCOMPARE(run(s, "\t\t\t<xml>\t\t\t\t<SetLocateCfg\t\t\t\t\tstatus=\"1\"\t\t\t\t\ttime_now=\"60\"\t\t\t\t/>\t\t\t</xml>"), 0);
        QCOMPARE(run(s, "\t\t<xml>\t\t<ManualLocate\n\t\tstatus=\"1\"\t\tleft_top_x=\"2\"\t\tleft_top_y=\"3\"\t\tright_down_x=\"4\"\t\t"
                        "right_down_y=\"5\"\t\twidth=\"6\"\t\theight=\"7\"\t\t/>\t\t</xml>"), 0);
        QCOMPARE(s.lastManualLocate().rightDownY, 5);
        QCOMPARE(s.lastManualLocate().height, 7);
        run(s, "<xml>\n<cmd>GetLocateCfg</cmd>\n</xml>", &answer);
        QVERIFY(answer.startsWith("<GetLocateCfg status=\"1\""));
        QVERIFY(answer.contains("time_now=\"60\""));
    }

    // an escaped name is stored as typed
    void escapedPresetName()
    {
        PtzState s;
        QCOMPARE(run(s, "<xml><cmd>setpreset</cmd>\n\t\t\t<preset>1&lt;/preset&gt; &amp;</preset>\n\t\t\t<flag>1</flag></xml>"), 0);
        QVERIFY(s.presets().contains("1</preset> &"));
    }

    // A device's "ptz" limits reach its lists; the rest keep their defaults.
    void limitsFromConfiguration()
    {
        DevSimConfig c;
        QString error;
        QVERIFY2(DevSimConfig::fromJson(R"({"devices": [{"name": "C", "kind": "camera",
                 "ptz": {"normal_line_max": 2, "track_line_max": 0, "locate_time_step": 0}}]})",
                                        QString(), &c, &error),
                 qPrintable(error));
        const PtzState::Limits &l = c.devices[0].ptzLimits;
        QCOMPARE(l.normalLineMax, 2);
        QCOMPARE(l.trackLineMax, 0);
        QCOMPARE(l.locateTimeStep, 0);
        QCOMPARE(l.presetMax, PtzState::kPresetMax);
        PtzState s;
        s.setLimits(l);
        QByteArray answer;
        run(s, "<xml>\n<cmd>GetOrbitList</cmd>\n</xml>", &answer);
        QVERIFY(answer.contains("normal_line_max=\"2\" track_line_max=\"0\""));
        run(s, "<xml>\n<cmd>GetLocateCfg</cmd>\n</xml>", &answer);
        QVERIFY(answer.contains("time_step=\"0\""));
    }
};

QTEST_MAIN(TestDevsimPtz)
#include "tst_devsim_ptz.moc"
