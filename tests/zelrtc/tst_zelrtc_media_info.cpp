// Media descriptions in their JSON and text forms, and the jitter statistics.

#include "jitter_calculator.h"
#include "media_metadata.h"
#include "test_support.h"
#include "zelrtc_test_util.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace zelrtc;

namespace {

using Json = std::unique_ptr<cJSON, void (*)(cJSON *)>;
Json parse(const char *text) { return Json(cJSON_Parse(text), cJSON_Delete); }

ZELRTC_MediaMetadata sample()
{
    ZELRTC_MediaMetadata m = {};
    m.audioCodec = 3;
    m.audioBitrate = 64000;
    m.audioFreq = 48000;
    m.audioChannels = 2;
    m.audioPt = 97;
    m.audioEnable = 1;
    m.videoCodec = 1;
    m.videoBitrate = 2000000;
    m.videoPt = 96;
    m.videoEnable = 1;
    m.ssrc = 4000000000u;
    m.direction = 1;
    strcpy(m.streamId, "cam-1");
    m.streamChannel = -3;
    m.streamType = 255;
    return m;
}

const char *kFull = "{\"ssrc\":4000000000,\"direction\":1,\"streamId\":\"cam-1\","
                    "\"streamChannel\":200,\"streamType\":2,\"audio\":{\"codec\":1,"
                    "\"bitrate\":64000,\"pt\":8,\"freq\":8000,\"channels\":1,\"enable\":1},"
                    "\"video\":{\"codec\":2,\"bitrate\":1000000,\"pt\":98,\"enable\":0}}";

class FixedTickMonitor : public RollingJitterMonitor {
public:
    using RollingJitterMonitor::RollingJitterMonitor;
    double tick = 0;

protected:
    double SystemTick() const override { return tick; }
};

} // namespace

class TestZelrtcMediaInfo : public QObject {
    Q_OBJECT
private slots:
    void metadataRoundTrip();
    void metadataRefusesIncompleteObjects_data();
    void metadataRefusesIncompleteObjects();
    void metadataFieldConversions();
    void metadataLists();
    void metadataText();
    void rfc3550Jitter();
    void statisticalWindow();
    void rollingMonitor();
    void quality_data();
    void quality();
    void statistics();
};

void TestZelrtcMediaInfo::metadataRoundTrip()
{
    const ZELRTC_MediaMetadata m = sample();
    cJSON *array = MediaMetadata::MediaMetadataToJson(&m, nullptr);
    QVERIFY(array);
    QCOMPARE(cJSON_GetArraySize(array), 1);
    cJSON *obj = cJSON_GetArrayItem(array, 0);
    QCOMPARE(cJSON_GetObjectItem(obj, "ssrc")->valuedouble, 4000000000.0);
    QCOMPARE(cJSON_GetObjectItem(obj, "streamChannel")->valuedouble, -3.0);
    ZELRTC_MediaMetadata back;
    memset(&back, 0x55, sizeof(back));
    QCOMPARE(MediaMetadata::JsonToMediaMetadata(obj, &back), 0);
    QCOMPARE(memcmp(&back, &m, sizeof(m)), 0);
    // a second record goes into the same array
    QCOMPARE(MediaMetadata::MediaMetadataToJson(&m, array), array);
    QCOMPARE(cJSON_GetArraySize(array), 2);
    cJSON_Delete(array);
}

void TestZelrtcMediaInfo::metadataRefusesIncompleteObjects_data()
{
    QTest::addColumn<QString>("drop");   // member path to remove
    for (const char *k : {"ssrc", "direction", "streamId", "streamChannel", "streamType",
                          "audio", "video", "audio.codec", "audio.bitrate", "audio.pt",
                          "audio.freq", "audio.channels", "audio.enable", "video.codec",
                          "video.bitrate", "video.pt", "video.enable"})
        QTest::newRow(k) << QString(k);
}

void TestZelrtcMediaInfo::metadataRefusesIncompleteObjects()
{
    QFETCH(QString, drop);
    zelrtc_test::LogCapture log;
    Json o = parse(kFull);
    const QStringList path = drop.split('.');
    cJSON *parent = path.size() == 2 ? cJSON_GetObjectItem(o.get(), qPrintable(path[0])) : o.get();
    cJSON_DeleteItemFromObject(parent, qPrintable(path.last()));
    ZELRTC_MediaMetadata out = sample();
    QCOMPARE(MediaMetadata::JsonToMediaMetadata(o.get(), &out), -1);
    const ZELRTC_MediaMetadata before = sample();
    QCOMPARE(memcmp(&out, &before, sizeof(out)), 0);   // untouched
    QCOMPARE(log.count("MediaMetadata: Incorrect media metadata"), 1);
}

void TestZelrtcMediaInfo::metadataFieldConversions()
{
    ZELRTC_MediaMetadata m;
    Json o = parse(kFull);
    QCOMPARE(MediaMetadata::JsonToMediaMetadata(o.get(), &m), 0);
    QCOMPARE(m.ssrc, 4000000000u);
    QCOMPARE((int)m.streamChannel, -56);   // the byte 200
    QCOMPARE(m.audioFreq, 8000u);
    QCOMPARE(m.videoPt, (uint8_t)98);
    cJSON *again = MediaMetadata::MediaMetadataToJson(&m, nullptr);
    QCOMPARE(cJSON_GetObjectItem(cJSON_GetArrayItem(again, 0), "streamChannel")->valuedouble, -56.0);
    cJSON_Delete(again);

    // keys in another letter case; a 40-character id is cut to 35; wrong types read as 0
    Json c = parse("{\"SSRC\":7,\"Direction\":0,\"STREAMID\":\"0123456789012345678901234567890123456789\","
                   "\"streamchannel\":1,\"StreamType\":3,\"Audio\":{\"Codec\":\"x\",\"BITRATE\":1,"
                   "\"PT\":300,\"Freq\":1,\"Channels\":-1,\"Enable\":1},\"VIDEO\":{\"codec\":1,"
                   "\"bitrate\":1e30,\"pt\":1,\"enable\":-1}}");
    QCOMPARE(MediaMetadata::JsonToMediaMetadata(c.get(), &m), 0);
    QCOMPARE(m.ssrc, 7u);
    QCOMPARE(QString(m.streamId), QString("01234567890123456789012345678901234"));
    QCOMPARE(m.audioCodec, 0u);
    QCOMPARE(m.audioPt, (uint8_t)44);   // low 8 bits of 300
    QCOMPARE(m.audioChannels, (uint8_t)255);
    QCOMPARE((int)m.videoEnable, -1);
    Json notText = parse("{\"ssrc\":1,\"direction\":0,\"streamId\":5,\"streamChannel\":1,"
                         "\"streamType\":3,\"audio\":{\"codec\":1,\"bitrate\":1,\"pt\":1,"
                         "\"freq\":1,\"channels\":1,\"enable\":1},\"video\":{\"codec\":1,"
                         "\"bitrate\":1,\"pt\":1,\"enable\":1}}");
    QCOMPARE(MediaMetadata::JsonToMediaMetadata(notText.get(), &m), 0);
    QCOMPARE(QString(m.streamId), QString());
}

void TestZelrtcMediaInfo::metadataLists()
{
    zelrtc_test::LogCapture log;
    const QString msg = QString("{\"meta\":[%1,{},%1]}").arg(kFull);
    Json o = parse(qPrintable(msg));
    int count = -1;
    std::unique_ptr<ZELRTC_MediaMetadata[]> list(MediaMetadata::JsonToMediaMetadataArray(o.get(), count));
    QVERIFY(list);
    QCOMPARE(count, 2);
    QCOMPARE(list[1].ssrc, 4000000000u);
    QCOMPARE(log.count("MediaMetadata: Incorrect media metadata"), 1);
    count = 9;
    Json empty = parse("{\"meta\":[]}");
    QVERIFY(!MediaMetadata::JsonToMediaMetadataArray(empty.get(), count));
    Json notArray = parse("{\"meta\":{}}");
    QVERIFY(!MediaMetadata::JsonToMediaMetadataArray(notArray.get(), count));
    QCOMPARE(count, 9);
    Json allBad = parse("{\"META\":[{}]}");
    std::unique_ptr<ZELRTC_MediaMetadata[]> none(MediaMetadata::JsonToMediaMetadataArray(allBad.get(), count));
    QVERIFY(none);
    QCOMPARE(count, 0);
}

void TestZelrtcMediaInfo::metadataText()
{
    ZELRTC_MediaMetadata m = sample();
    const std::string one = MediaMetadata::MediaMetadataToString(m);
    QCOMPARE(QString::fromStdString(one),
             QString("{\"audio\":{\"codec\":3,\"bitrate\":64000,\"freq\":48000,\"channels\":2,"
                     "\"pt\":97,\"enable\":1},\"video\":{\"codec\":1,\"bitrate\":2000000,"
                     "\"pt\":96,\"enable\":1},\"ssrc\":4000000000,\"direction\":1,"
                     "\"streamId\":\"cam-1\",\"streamChannel\":-3,\"streamType\":255}"));
    // an id with a quote, a backslash and a control byte stays one JSON string
    strcpy(m.streamId, "a\"b\\c\nd");
    ZELRTC_MediaMetadata two[2] = {sample(), m};
    const std::string list = MediaMetadata::MediaMetadataToString(two, 2);
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(list), &err);
    QCOMPARE(err.error, QJsonParseError::NoError);
    QCOMPARE(doc.object()["meta"].toArray().size(), 2);
    QCOMPARE(doc.object()["meta"].toArray()[1].toObject()["streamId"].toString(),
             QString("a\"b\\c\nd"));
    QCOMPARE(doc.object()["meta"].toArray()[1].toObject().size(), 7);
    QCOMPARE(QString::fromStdString(MediaMetadata::MediaMetadataToString(two, 0)),
             QString("{\"meta\":[]}"));
    // and the text reads back as the record
    Json back = parse(list.c_str());
    int count = 0;
    std::unique_ptr<ZELRTC_MediaMetadata[]> recs(MediaMetadata::JsonToMediaMetadataArray(back.get(), count));
    QCOMPARE(count, 2);
    QCOMPARE(memcmp(&recs[1], &m, sizeof(m)), 0);
}

void TestZelrtcMediaInfo::rfc3550Jitter()
{
    JitterCalculatorRFC3550 j;
    j.UpdatePacket(90000, 1000, 10.0);
    QCOMPARE(j.GetJitterMs(), 0.0);
    j.UpdatePacket(90000, 1000 + 3600, 10.04);   // on time
    QVERIFY(std::fabs(j.GetJitterMs()) < 1e-9);
    j.UpdatePacket(90000, 1000 + 7200, 10.10);   // 20 ms late
    QVERIFY(std::fabs(j.GetJitterMs() - 20.0 / 16) < 1e-6);
    j.Reset();
    QCOMPARE(j.GetJitterMs(), 0.0);
    // a step from 4294967290 to 5 is 11 ticks
    JitterCalculatorRFC3550 w;
    w.UpdatePacket(1000, 4294967290.0, 1.0);
    w.UpdatePacket(1000, 5, 1.011);
    QVERIFY(std::fabs(w.GetJitterMs()) < 1e-6);
    w.UpdatePacket(1000, 16, 1.022 + 0.016);   // 16 ms late: 1 ms of jitter
    QVERIFY(std::fabs(w.GetJitterMs() - 1.0) < 1e-6);
}

void TestZelrtcMediaInfo::statisticalWindow()
{
    StatisticalJitterCalculator s(60);
    double sd, mean, range, median;
    s.GetJitterMetrics(sd, mean, range, median);
    QCOMPARE(sd + mean + range + median, 0.0);
    s.UpdatePacket(1.0);
    s.UpdatePacket(1.020);
    s.GetJitterMetrics(sd, mean, range, median);   // one interval: all 0
    QCOMPARE(mean, 0.0);
    s.UpdatePacket(1.060);
    s.GetJitterMetrics(sd, mean, range, median);
    QVERIFY(std::fabs(mean - 30) < 1e-6);
    QVERIFY(std::fabs(sd - 10) < 1e-6);
    QVERIFY(std::fabs(range - 20) < 1e-6);
    QVERIFY(std::fabs(median - 40) < 1e-6);
    QVERIFY(std::fabs(s.CalculateRequiredBufferMs() - 70) < 1e-6);
    StatisticalJitterCalculator w(60);
    for (int i = 0; i < 62; ++i)
        w.UpdatePacket(i * 0.04 - (i == 0 ? 0.5 : 0));   // the odd first interval falls out
    QCOMPARE((int)w.IntervalCount(), 60);
    w.GetJitterMetrics(sd, mean, range, median);
    QVERIFY(std::fabs(mean - 40) < 1e-6);
    QVERIFY(sd < 1e-6);
    QCOMPARE(w.CalculateRequiredBufferMs() >= 40 - 1e-6, true);   // never NaN
    w.Reset();
    QCOMPARE((int)w.IntervalCount(), 0);
    w.UpdatePacket(5.0);
    QCOMPARE((int)w.IntervalCount(), 0);
}

void TestZelrtcMediaInfo::rollingMonitor()
{
    FixedTickMonitor r(30);
    double cur, mean, mx, mn;
    int trend = 7;
    r.GetRollingMetrics(cur, mean, mx, mn, trend);
    QCOMPARE(trend, 0);
    QCOMPARE(cur, 0.0);
    for (int i = 0; i < 9; ++i)
        r.AddSample(i * 5.0, 100 + i);
    QCOMPARE(r.CalculateTrend(), 0.0);   // fewer than 10 samples
    r.AddSample(2, 135);   // only samples from 105 on stay
    QCOMPARE((int)r.SampleCount(), 5);
    r.GetRollingMetrics(cur, mean, mx, mn, trend);
    QCOMPARE(cur, 2.0);
    QCOMPARE(mx, 40.0);
    QCOMPARE(mn, 2.0);
    QCOMPARE(mean, (25.0 + 30 + 35 + 40 + 2) / 5);
    // ten values rising by 2: slope 2, trend 1; by 1: slope 1, trend 0; falling: -1
    struct {
        double step;
        double slope;
        int trend;
    } rows[] = {{2, 2, 1}, {1, 1, 0}, {-1.5, -1.5, -1}};
    for (const auto &row : rows) {
        FixedTickMonitor t(30);
        for (int i = 0; i < 10; ++i)
            t.AddSample(50 + i * row.step, 1000 + i);
        QVERIFY(std::fabs(t.CalculateTrend() - row.slope) < 1e-9);
        t.GetRollingMetrics(cur, mean, mx, mn, trend);
        QCOMPARE(trend, row.trend);
    }
    // a negative time is the system tick; the tick keeps the counter's 32-bit wrap
    FixedTickMonitor n(30);
    n.tick = 4294967290.0;
    n.AddSample(1, -1);
    n.tick = 4294967295.0;
    n.AddSample(2, -1);
    QCOMPARE((int)n.SampleCount(), 2);
    n.Reset();
    QCOMPARE((int)n.SampleCount(), 0);
    RollingJitterMonitor real(30);
    real.AddSample(1, -1);
    QCOMPARE((int)real.SampleCount(), 1);
}

void TestZelrtcMediaInfo::quality_data()
{
    QTest::addColumn<double>("jitter");
    QTest::addColumn<int>("level");
    QTest::addColumn<double>("score");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0.0 << 0 << 100.0 << "Almost no jitter";
    QTest::newRow("10") << 10.0 << 0 << 100.0 << "Almost no jitter";
    QTest::newRow("10.5") << 10.5 << 1 << 80.0 << "Slight jitter";
    QTest::newRow("30") << 30.0 << 1 << 80.0 << "Slight jitter";
    QTest::newRow("50") << 50.0 << 2 << 60.0 << "Moderate jitter";
    QTest::newRow("100") << 100.0 << 3 << 40.0 << "Severe jitter";
    QTest::newRow("150") << 150.0 << 4 << 15.0 << "Extreme jitter";
    QTest::newRow("400") << 400.0 << 4 << 0.0 << "Extreme jitter";
    QTest::newRow("not a number") << std::nan("") << 4 << 20.0 << "Extreme jitter";
}

void TestZelrtcMediaInfo::quality()
{
    QFETCH(double, jitter);
    QFETCH(int, level);
    QFETCH(double, score);
    QFETCH(QString, text);
    JitterQualityAssessor a;
    const auto l = a.AssessJitterQuality(jitter);
    QCOMPARE((int)l, level);
    QCOMPARE(a.CalculateQualityScore(jitter), score);
    QCOMPARE(QString::fromStdString(a.GetQualityDescription(l)), text);
    QCOMPARE(QString::fromStdString(a.GetQualityDescription((JitterQualityAssessor::QualityLevel)9)),
             QString("Unknown quality level"));
}

void TestZelrtcMediaInfo::statistics()
{
    QCOMPARE(CalculatePercentile({1, 2, 3, 4}, 100), 4.0);
    QCOMPARE(CalculatePercentile({4, 3, 2, 1}, 50), 3.0);
    QCOMPARE(CalculatePercentile({4, 3, 2, 1}, 0), 1.0);
    QCOMPARE(CalculatePercentile({}, 50), 0.0);
    QCOMPARE(CalculateStdDev({}), 0.0);
    QCOMPARE(CalculateStdDev({2, 4, 4, 4, 5, 5, 7, 9}), 2.0);
    QCOMPARE(CalculateStdDev({0.1, 0.1, 0.1}), 0.0);   // never NaN from rounding
    const double now = GetTickCount();
    QVERIFY(now > 1.6e9 && now < 4.2e9);
    QVERIFY(now != std::floor(now) || GetTickCount() != now);
}

VANTORA_TEST_MAIN_CORE(TestZelrtcMediaInfo)
#include "tst_zelrtc_media_info.moc"
