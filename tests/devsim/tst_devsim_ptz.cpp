// devsim's PTZ state: cruise routes, tracks and locate settings kept from the command
// texts, the list answers in the sibling-element form the client reads, and the framing of
// the test pattern that follows the position, read back from decoded pictures.

#include "dev_sim.h"
#include "devsim_config.h"
#include "pattern_encoder.h"
#include "ptz_state.h"
#include "virtual_device.h"

#include <QtTest>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

// Encodes a few pictures of a framing and decodes the last one: its marker and time code.
struct Picture {
    QRect marker;
    bool timeCode = false;
    quint32 seconds = 0;
};

bool encodeAndDecode(const PatternEncoder::Framing &framing, qint64 timeMs, Picture *out)
{
    PatternEncoder enc;
    PatternEncoder::Options o;
    o.width = 640;
    o.height = 360;
    o.name = "PTZ";
    o.framing = [framing](qint64) { return framing; };
    QString error;
    if (!enc.open(o, &error))
        return false;
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext *dec = avcodec_alloc_context3(codec);
    AVPacket *pkt = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    bool got = avcodec_open2(dec, codec, nullptr) == 0;
    for (int i = 0; got && i < 3; ++i) {
        QByteArray data;
        bool key = false;
        if (!enc.encode(timeMs + i * 40, i == 0, &data, &key))
            continue;
        pkt->data = reinterpret_cast<uint8_t *>(data.data());
        pkt->size = data.size();
        if (avcodec_send_packet(dec, pkt) < 0)
            got = false;
        while (got && avcodec_receive_frame(dec, frame) == 0) {
            out->marker = PatternEncoder::findMarker(frame->data[0], frame->linesize[0], frame->width, frame->height);
            out->timeCode = PatternEncoder::readTimeCode(frame->data[0], frame->linesize[0], frame->width,
                                                         frame->height, &out->seconds);
        }
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    return got;
}

} // namespace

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

    // A pan shifts the scene against the move, a tilt the same way up and down, a zoom
    // scales it about the picture's centre; the time code stays readable in every framing.
    void framingMovesTheMarker_data()
    {
        QTest::addColumn<int>("pan");
        QTest::addColumn<int>("tilt");
        QTest::addColumn<int>("zoom");
        QTest::newRow("centred") << 0 << 0 << 0;
        QTest::newRow("right") << 5 << 0 << 0;
        QTest::newRow("left") << -7 << 0 << 0;
        QTest::newRow("up") << 0 << 4 << 0;
        QTest::newRow("zoom in") << 0 << 0 << 2;
        QTest::newRow("zoom out") << 0 << 0 << -2;
        QTest::newRow("zoomed pan") << 3 << -2 << 1;
    }
    void framingMovesTheMarker()
    {
        QFETCH(int, pan);
        QFETCH(int, tilt);
        QFETCH(int, zoom);
        const PatternEncoder::Framing f{pan, tilt, zoom};
        Picture p;
        const qint64 t = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)).toMSecsSinceEpoch();
        QVERIFY(encodeAndDecode(f, t, &p));
        const QRect expected = PatternEncoder::markerRect(640, 360, f);
        QVERIFY2(!p.marker.isEmpty(), "no marker in the picture");
        const auto near = [](int a, int b) { return qAbs(a - b) <= 3; };
        QVERIFY2(near(p.marker.left(), expected.left()) && near(p.marker.right(), expected.right()) &&
                     near(p.marker.bottom(), expected.bottom()),
                 qPrintable(QString("found %1,%2 %3x%4, expected %5,%6 %7x%8")
                                .arg(p.marker.x()).arg(p.marker.y()).arg(p.marker.width()).arg(p.marker.height())
                                .arg(expected.x()).arg(expected.y()).arg(expected.width()).arg(expected.height())));
        // the direction the operator sees: the scene moves against a pan, grows on a zoom in
        const int centreX = (expected.left() + expected.right()) / 2;
        QVERIFY(pan > 0 ? centreX < 320 - 10 : pan < 0 ? centreX > 320 + 10 : qAbs(centreX - 320) <= 1);
        if (zoom != 0)
            QVERIFY(zoom > 0 ? expected.width() > 130 : expected.width() < 110);
        QVERIFY(p.timeCode);
        QCOMPARE(p.seconds, quint32(t / 1000));
    }

    // The device keeps every position with its time: the live picture shows the latest,
    // a recording the one of its own time; a factory reset centres the view again.
    void framingFollowsThePositionInTime()
    {
        DeviceConfig d;
        d.name = "PTZ camera";
        VirtualDevice cam(d, DevSim::builtInDataDir(), 0);
        QByteArray answer;
        QCOMPARE(cam.framingAt(-1, cam.deviceNowMs()), PatternEncoder::Framing());
        const qint64 before = cam.deviceNowMs();
        QTest::qWait(5);
        QCOMPARE(cam.applyPtz(0, "<xml><cmd>right</cmd><panspeed>4</panspeed></xml>", &answer), 0);
        QCOMPARE(cam.applyPtz(0, "<xml><cmd>stop</cmd></xml>", &answer), 0);
        QCOMPARE(cam.applyPtz(0, "<xml><cmd>zoomtele</cmd></xml>", &answer), 0);
        const qint64 moved = cam.deviceNowMs();
        QCOMPARE(cam.framingAt(-1, moved), (PatternEncoder::Framing{4, 0, 1}));
        QCOMPARE(cam.framingAt(0, moved), (PatternEncoder::Framing{4, 0, 1}));   // a camera has one head
        QCOMPARE(cam.framingAt(-1, before), PatternEncoder::Framing());
        QTest::qWait(5);
        cam.restore();
        QCOMPARE(cam.framingAt(-1, cam.deviceNowMs()), PatternEncoder::Framing());
        QCOMPARE(cam.framingAt(-1, moved), (PatternEncoder::Framing{4, 0, 1}));
        // the encoder of a stream asks the device
        const PatternEncoder::Options o = cam.videoOptions(-1, 0);
        QVERIFY(o.framing);
        QCOMPARE(o.framing(moved), (PatternEncoder::Framing{4, 0, 1}));
    }
};

QTEST_MAIN(TestDevsimPtz)
#include "tst_devsim_ptz.moc"
