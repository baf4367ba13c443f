// The configuration store core (construction values, dispatcher, reset, device
// adoption), its parser kit, the body writer, the whole-media record, and the media
// answer of devsim read and written over the SDK. Ends with a bounded random-input run
// of every parser.

#include "devkora_recorder.h"
#include "remote_cfg_body_writer.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_sender.h"
#include "remote_cfg_store.h"
#include "remote_cfg_xml.h"
#include "remotecfg_fixture.h"
#include "remotecfg_fuzz_body.h"
#include "test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTextCodec>

#include <climits>
#include <functional>
#include <new>

using vantora::test::waitFor;

namespace {

const char kFullMedia[] =
    "<MediaConfig><Video><Encode>"
    "<EncodeConfig Stream=\"1\" Resolution=\"1920x1080\" EncodeFormat=\"H264\" BitRateControl=\"CBR\" Initquant=\"30\" BitRate=\"2048\" FrameRate=\"25\" />"
    "<EncodeConfig Stream=\"2\" Resolution=\"640x360\" EncodeFormat=\"H265\" BitRateControl=\"VBR\" Initquant=\"31\" BitRate=\"512\" FrameRate=\"15\" />"
    "<AdvanceEncodeConfig H265plus=\"1\" H265subplus=\"0\" /></Encode>"
    "<JpegConfig Enable=\"1\" Stream=\"2\" Quality=\"80\" Framerate=\"1\" />"
    "<Mask><MainStream Area1PosX=\"1\" Area1PosY=\"2\" Area1Width=\"3\" Area1Height=\"4\" Area2PosX=\"5\" Area2PosY=\"6\""
    " Area2Width=\"7\" Area2Height=\"8\" Area3PosX=\"9\" Area3PosY=\"10\" Area3Width=\"11\" Area3Height=\"12\""
    " Area4PosX=\"13\" Area4PosY=\"14\" Area4Width=\"15\" Area4Height=\"16\" /></Mask>"
    "<Overlay Enable=\"1\" Transparency=\"2\"><TimeOverlay PosX=\"1\" PosY=\"2\" Format=\"YYYY-MM-DD\" WeekDisplayEn=\"1\" />"
    "<TitleOverlay PosX=\"3\" PosY=\"0\" Title=\"C4E3BAC3\" /></Overlay></Video>"
    "<Audio><Capture Volume=\"80\" /><Encode Enable=\"1\" SampleRate=\"8000\" EncodeType=\"G.711\" BitRate=\"64000\" />"
    "<Play Volume=\"60\" /></Audio></MediaConfig>";

using Field = std::function<QString(const TMediaConfigInfo &)>;

QString s(const std::string &v) { return QString::fromStdString(v); }

const QMap<QString, Field> &fields()
{
    static const QMap<QString, Field> f = {
        {"main.Stream", [](const TMediaConfigInfo &m) { return s(m.MainStream.Stream); }},
        {"main.BitRate", [](const TMediaConfigInfo &m) { return s(m.MainStream.BitRate); }},
        {"sub.Resolution", [](const TMediaConfigInfo &m) { return s(m.SubStream.Resolution); }},
        {"H265plus", [](const TMediaConfigInfo &m) { return s(m.H265plus); }},
        {"JpegQuality", [](const TMediaConfigInfo &m) { return QString::number(m.JpegQuality); }},
        {"JpegEnable", [](const TMediaConfigInfo &m) { return QString::number(m.JpegEnable); }},
        {"Area1PosX", [](const TMediaConfigInfo &m) { return QString::number(m.Area1PosX); }},
        {"Area4Height", [](const TMediaConfigInfo &m) { return QString::number(m.Area4Height); }},
        {"OverlayEnable", [](const TMediaConfigInfo &m) { return QString::number(m.OverlayEnable); }},
        {"OverlayTransparency", [](const TMediaConfigInfo &m) { return QString::number(m.OverlayTransparency); }},
        {"TimeFormat", [](const TMediaConfigInfo &m) { return s(m.TimeFormat); }},
        {"TimePosY", [](const TMediaConfigInfo &m) { return QString::number(m.TimePosY); }},
        {"Title", [](const TMediaConfigInfo &m) { return s(m.Title); }},
        {"CaptureVolume", [](const TMediaConfigInfo &m) { return s(m.CaptureVolume); }},
        {"PlayVolume", [](const TMediaConfigInfo &m) { return s(m.PlayVolume); }},
        {"AudioEncodeType", [](const TMediaConfigInfo &m) { return s(m.AudioEncodeType); }},
    };
    return f;
}

QByteArray nested(int depth)
{
    QByteArray t = "<MediaConfig>";
    for (int i = 1; i < depth; ++i)
        t += "<Video>";
    for (int i = 1; i < depth; ++i)
        t += "</Video>";
    return t + "</MediaConfig>";
}

QList<QByteArray> seedAnswers()
{
    QList<QByteArray> seeds;
    for (const QString &dir : {DevSim::builtInDataDir(), DevSim::builtInDataDir() + "/nvr",
                               vantora::test::sourceDir() + "/tests/fixtures/remoteconfig"}) {
        for (const QFileInfo &fi : QDir(dir).entryInfoList({"*.xml"}, QDir::Files, QDir::Name)) {
            QFile f(fi.filePath());
            if (f.open(QIODevice::ReadOnly))
                seeds << f.readAll();
        }
    }
    return seeds;
}

} // namespace

class TestRemoteCfgStore : public QObject {
    Q_OBJECT

    DevSim m_sim;
    DevkoraRecorder &rec = DevkoraRecorder::instance();
    int64_t m_camera = 0;

private slots:
    // first in the run: the store as constructed
    void constructionValues()
    {
        RemoteCfgStore *store = RemoteCfgStore::instance();
        QCOMPARE(store, RemoteCfgStore::instance());
        QCOMPARE(store->IpcType.IPC_Type, 101);
        QCOMPARE(store->IpcType.DevMType, 100);
        QCOMPARE(store->IotLight.DefIotLightMode, -1);
        QCOMPARE(store->IotLight.DefIotLightOnSensitivity, -1);
        QCOMPARE(store->IotLight.DefIotLightOffSensitivity, -1);
        QCOMPARE(store->IotLight.DefIotLightVal, -1);
        QVERIFY(!store->WIRELESS_NETWORK.present);
        QVERIFY(!store->CLOUD.present);
        QVERIFY(!store->VideoCapability.CapListV2Present);
        QVERIFY(!store->HumanFormDetection.PushTimePresent);
        QVERIFY(store->P2PConfig.Passwd.empty());
        QVERIFY(store->WifiApList.entries.empty());
        QVERIFY(store->RecordConfig.TimeSpanList.isEmpty());
    }

    // integers and flags start at 0 even in memory that held something else
    void recordsStartAtZeroInDirtyMemory()
    {
        alignas(TRemoteCfgSections) unsigned char a[sizeof(TRemoteCfgSections)];
        std::memset(a, 0xAB, sizeof a);
        auto *sections = new (a) TRemoteCfgSections;
        QCOMPARE(sections->IotLight.IotLightMode, 0);
        QCOMPARE(sections->IotLight.IotLightOnSensitivity, 0);
        QVERIFY(!sections->CLOUD.present);
        QVERIFY(!sections->WIRELESS_NETWORK.present);
        QCOMPARE(sections->IpcType.IPC_Type, 101);
        sections->~TRemoteCfgSections();

        alignas(TMediaConfigInfo) unsigned char b[sizeof(TMediaConfigInfo)];
        std::memset(b, 0xAB, sizeof b);
        auto *media = new (b) TMediaConfigInfo;
        const int ints[] = {media->JpegEnable, media->JpegStream, media->JpegQuality, media->JpegFramerate,
                            media->Area1PosX, media->Area2Width, media->Area3Height, media->Area4Height,
                            media->OverlayEnable, media->OverlayTransparency, media->TimePosX, media->TimePosY,
                            media->WeekDisplayEn, media->TitlePosX, media->TitlePosY};
        for (int v : ints)
            QCOMPARE(v, 0);
        QVERIFY(media->Title.empty() && media->MainStream.Stream.empty());
        media->~TMediaConfigInfo();
    }

    void codesWithoutParserChangeNothing()
    {
        RemoteCfgStore *store = RemoteCfgStore::instance();
        store->IpcType.IPC_Type = 7;
        store->P2PConfig.Passwd = "kept";
        store->AlarmConfig.InputAlarmTimeSpans << "1;08:00:00;18:00:00";
        for (int code : {500, 502, 1027})
            QCOMPARE(store->parseResponse(kFullMedia, code), -1);
        QCOMPARE(store->parseResponse(nullptr, 500), -1);
        QCOMPARE(store->IpcType.IPC_Type, 7);
        QCOMPARE(store->P2PConfig.Passwd, std::string("kept"));
        QCOMPARE(store->AlarmConfig.InputAlarmTimeSpans.size(), 1);
        QVERIFY(!RemoteCfgStore::dispatchedCodes().contains(500));
        store->reset();
    }

    void resetWipesSecretsAndRestoresConstruction()
    {
        RemoteCfgStore *store = RemoteCfgStore::instance();
        store->IpcType.IPC_Type = 3;
        store->IpcType.DevMType = 4;
        store->IotLight.DefIotLightVal = 70;
        store->CLOUD.present = true;
        store->WifiApList.entries.push_back(std::make_unique<TWifiApInfo>());
        store->reset();
        QCOMPARE(store->IpcType.IPC_Type, 101);
        QCOMPARE(store->IpcType.DevMType, 100);
        QCOMPARE(store->IotLight.DefIotLightVal, -1);
        QVERIFY(!store->CLOUD.present);
        QVERIFY(store->WifiApList.entries.empty());

        // the secret's own buffer is overwritten before the text is dropped
        TRemoteCfgSections sections;
        sections.P2PConfig.Passwd = "a-long-cloud-password-kept-on-the-heap";
        const char *buffer = sections.P2PConfig.Passwd.data();
        const size_t length = sections.P2PConfig.Passwd.size();
        sections.wipeSecrets();
        QVERIFY(sections.P2PConfig.Passwd.empty());
        QCOMPARE(sections.P2PConfig.Passwd.data(), buffer);   // clear() keeps the capacity
        for (size_t i = 0; i < length; ++i)
            QCOMPARE(int(buffer[i]), 0);
    }

    void adoptDeviceResetsForAnotherDevice()
    {
        RemoteCfgStore *store = RemoteCfgStore::instance();
        auto lan = makeDevice(0, 41);
        store->adoptDevice(lan.get());
        store->IpcType.IPC_Type = 9;
        QVERIFY(!store->adoptDevice(lan.get()));   // the same device keeps its answers
        auto sameAgain = makeDevice(0, 41);       // another record of the same login
        QVERIFY(!store->adoptDevice(sameAgain.get()));
        QCOMPARE(store->IpcType.IPC_Type, 9);

        struct Case {
            const char *name;
            std::unique_ptr<DKV_DEV_INFO> device;
        };
        Case cases[] = {{"other login", makeDevice(0, 42)},
                        {"other channel", makeDevice(1, 42, "", 3)},
                        {"cloud id", makeDevice(2, 0, "A1")},
                        {"other cloud id", makeDevice(2, 0, "A2")},
                        {"back to a LAN device", makeDevice(0, 42)}};
        for (Case &c : cases) {
            store->IpcType.IPC_Type = 9;
            QVERIFY2(store->adoptDevice(c.device.get()), c.name);
            QCOMPARE(store->IpcType.IPC_Type, 101);
        }
        store->reset();
    }

    void parserKit_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("digits then letters") << QByteArray("12abc") << 12;
        QTest::newRow("blanks and minus") << QByteArray("  -7") << -7;
        QTest::newRow("plus") << QByteArray("+5") << 5;
        QTest::newRow("letters") << QByteArray("abc") << 0;
        QTest::newRow("empty") << QByteArray("") << 0;
        QTest::newRow("max") << QByteArray("2147483647") << INT_MAX;
        QTest::newRow("above max") << QByteArray("2147483648") << INT_MAX;
        QTest::newRow("far above max") << QByteArray("99999999999999999999") << INT_MAX;
        QTest::newRow("min") << QByteArray("-2147483648") << INT_MIN;
        QTest::newRow("below min") << QByteArray("-99999999999") << INT_MIN;
    }

    void parserKit()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, value);
        QCOMPARE(RemoteCfgXml::atoiSaturating(text.constData()), value);
        QCOMPARE(RemoteCfgXml::atoiSaturating(QString::fromLatin1(text)), value);
    }

    void parserKitLoading()
    {
        QCOMPARE(RemoteCfgXml::atoiSaturating(static_cast<const char *>(nullptr)), 0);
        QDomDocument doc;
        QVERIFY(!RemoteCfgXml::load(nullptr, &doc));
        QVERIFY(RemoteCfgXml::load(nested(32).constData(), &doc));
        QVERIFY(RemoteCfgXml::hasRoot(doc, "MediaConfig"));
        QVERIFY(!RemoteCfgXml::hasRoot(doc, "mediaconfig"));
        QVERIFY(!RemoteCfgXml::load(nested(33).constData(), &doc));
        // self-closing elements, quoted '>' and comments add no depth
        QCOMPARE(RemoteCfgXml::nestingDepth("<a><b x=\"1>2\"/><c/><!-- <d> --><![CDATA[<e>]]></a>"), 1);
        QCOMPARE(RemoteCfgXml::nestingDepth("<!DOCTYPE a [<!ENTITY x \"y\">]><a>&x;</a>"), -1);
        // not XML: an empty document that fails the root test
        QVERIFY(RemoteCfgXml::load("not xml", &doc));
        QVERIFY(doc.documentElement().isNull());
        // attributes: empty default, Latin-1 bytes as UTF-8, QString::toInt conversions
        QVERIFY(RemoteCfgXml::load("<R a=\"caf\xe9\" n=\"2147483648\" m=\"-12\" />", &doc));
        const QDomElement r = doc.documentElement();
        QCOMPARE(RemoteCfgXml::text(r, "a"), std::string("caf\xc3\xa9"));
        QCOMPARE(RemoteCfgXml::text(r, "missing"), std::string());
        QCOMPARE(RemoteCfgXml::toInt(r, "n"), 0);
        QCOMPARE(RemoteCfgXml::toInt(r, "m"), -12);
        QStringList list;
        for (int i = 0; i < RemoteCfgXml::kMaxListEntries + 5; ++i)
            RemoteCfgXml::appendCapped(list, "x");
        QCOMPARE(list.size(), RemoteCfgXml::kMaxListEntries);
    }

    void bodyWriterEscapesAndKeepsTheLayout()
    {
        // the audio encode body, once plain and once with a hostile value
        auto audio = [](const QString &encodeType) {
            return RemoteCfgBodyWriter()
                .line("<Audio").append(">").line("<Encode")
                .attr("Enable", "1").attr("SampleRate", "8000").attr("EncodeType", encodeType)
                .attr("BitRate", "64000", "/>").line("</Audio>").body();
        };
        QCOMPARE(audio("G.711"), QByteArray("<Audio>\n<Encode\nEnable=\"1\"\nSampleRate=\"8000\"\nEncodeType=\"G.711\"\n"
                                            "BitRate=\"64000\"/>\n</Audio>"));
        const QByteArray hostile = audio("G\"/><x a=\"<&");
        QCOMPARE(hostile, QByteArray("<Audio>\n<Encode\nEnable=\"1\"\nSampleRate=\"8000\"\n"
                                     "EncodeType=\"G&quot;/&gt;&lt;x a=&quot;&lt;&amp;\"\nBitRate=\"64000\"/>\n</Audio>"));
        QDomDocument doc;
        QVERIFY(doc.setContent(hostile));
        QCOMPARE(doc.documentElement().firstChildElement("Encode").attribute("EncodeType"), QString("G\"/><x a=\"<&"));
        QVERIFY(doc.documentElement().firstChildElement("x").isNull());

        // carriage returns, the IoT light form, the leading line feed, hex titles
        QCOMPARE(RemoteCfgBodyWriter(RemoteCfgBodyWriter::Break::CRLF).line("<REQUEST_PARAM").attr("DivideResponse", 2)
                     .line("/>").body(), QByteArray("<REQUEST_PARAM\r\nDivideResponse=\"2\"\r\n/>"));
        QCOMPARE(RemoteCfgBodyWriter().line("<IotLightControl").attr("IotLightMode", 0)
                     .joinedAttr("IotLightOnSensitivity", "1").joinedAttr("IotLightOffSensitivity", 2).line("/>").body(),
                 QByteArray("<IotLightControl\nIotLightMode=\"0\"IotLightOnSensitivity=\"1\"IotLightOffSensitivity=\"2\"\n/>"));
        QCOMPARE(RemoteCfgBodyWriter().line("").line("<Capture").attr("Volume", "5", "/>").body(),
                 QByteArray("\n<Capture\nVolume=\"5\"/>"));
        QCOMPARE(RemoteCfgBodyWriter().line("<TitleOverlay").hexAttr("Title", "C4E3BAC3", " />").body(),
                 QByteArray("<TitleOverlay\nTitle=\"C4E3BAC3\" />"));
        // the GBK form: typed text in GBK, a value kept as Latin-1 characters as its bytes
        QCOMPARE(RemoteCfgBodyWriter(RemoteCfgBodyWriter::Break::CRLF, RemoteCfgBodyWriter::Typed::Gbk)
                     .line("<GB28181").attr("DevName", QString::fromUtf8("大门&")).storedAttr("AlarmID", QString::fromLatin1("\xc7\xb0<"))
                     .body(),
                 QByteArray("<GB28181\r\nDevName=\"\xb4\xf3\xc3\xc5&amp;\"\r\nAlarmID=\"\xc7\xb0&lt;\""));
        QCOMPARE(RemoteCfgBodyWriter().attr("DevName", QString::fromUtf8("大")).body(), QByteArray("DevName=\"\xe5\xa4\xa7\""));
    }

    // a byte the device sent above 0x7F goes back unchanged through the store
    void storedValueGoesBackAsTheDeviceSentIt()
    {
        TMediaConfigInfo media;
        QCOMPARE(RemoteCfgStore::instance()->dealMediaPrivateHideConfigXml(
                     "<MediaConfig><Video><Overlay><TimeOverlay Format=\"d\xe9j\xe0&amp;\" /></Overlay></Video></MediaConfig>",
                     &media), 0);
        QCOMPARE(media.TimeFormat, std::string("d\xc3\xa9j\xc3\xa0&"));
        const QByteArray body = RemoteCfgBodyWriter().line("<TimeOverlay").storedAttr("Format", media.TimeFormat, " />").body();
        QCOMPARE(body, QByteArray("<TimeOverlay\nFormat=\"d\xe9j\xe0&amp;\" />"));
    }

    void mediaRecordEdgeCases_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        auto video = [](const char *inner) { return "<MediaConfig><Video>" + QByteArray(inner) + "</Video></MediaConfig>"; };
        QTest::newRow("Stream with a leading zero") << video("<Encode><EncodeConfig Stream=\"01\" BitRate=\"1\" /></Encode>") << 0 << "main.BitRate" << "2048";
        QTest::newRow("Stream with a leading blank") << video("<Encode><EncodeConfig Stream=\" 1\" BitRate=\"1\" /></Encode>") << 0 << "main.BitRate" << "2048";
        QTest::newRow("no Stream") << video("<Encode><EncodeConfig Resolution=\"1x1\" /></Encode>") << 0 << "sub.Resolution" << "640x360";
        QTest::newRow("Stream 2") << video("<Encode><EncodeConfig Stream=\"2\" Resolution=\"1x1\" /></Encode>") << 0 << "sub.Resolution" << "1x1";
        QTest::newRow("attribute missing stores empty") << video("<Encode><EncodeConfig Stream=\"1\" /></Encode>") << 0 << "main.BitRate" << "";
        QTest::newRow("mask with only a sub stream") << video("<Mask><SubStream Area1PosX=\"99\" /></Mask>") << 0 << "Area1PosX" << "1";
        QTest::newRow("mask main stream") << video("<Mask><MainStream Area4Height=\"77\" /></Mask>") << 0 << "Area4Height" << "77";
        QTest::newRow("quality of letters") << video("<JpegConfig Enable=\"1\" Quality=\"abc\" />") << 0 << "JpegQuality" << "0";
        QTest::newRow("quality missing") << video("<JpegConfig Enable=\"0\" />") << 0 << "JpegQuality" << "0";
        QTest::newRow("quality beyond 32 bits") << video("<JpegConfig Quality=\"4294967297\" />") << 0 << "JpegQuality" << "0";
        QTest::newRow("overlay without time: enable") << video("<Overlay Enable=\"0\" Transparency=\"5\" />") << 0 << "OverlayTransparency" << "5";
        QTest::newRow("overlay without time: time kept") << video("<Overlay Enable=\"0\" Transparency=\"5\" />") << 0 << "TimeFormat" << "YYYY-MM-DD";
        QTest::newRow("answer without audio") << video("<JpegConfig Quality=\"20\" />") << 0 << "PlayVolume" << "60";
        QTest::newRow("hex title unchanged") << video("<Overlay><TitleOverlay Title=\"4142E4B8AD\" /></Overlay>") << 0 << "Title" << "4142E4B8AD";
        QTest::newRow("audio play") << QByteArray("<MediaConfig><Audio><Play Volume=\"7\" /></Audio></MediaConfig>") << 0 << "PlayVolume" << "7";
        QTest::newRow("other case of root") << QByteArray("<mediaconfig><Video/></mediaconfig>") << -1 << "JpegQuality" << "80";
        QTest::newRow("other root") << QByteArray("<Video><JpegConfig Quality=\"1\" /></Video>") << -1 << "JpegQuality" << "80";
        QTest::newRow("not XML") << QByteArray("not xml") << -1 << "JpegQuality" << "80";
        QTest::newRow("cut in the middle") << QByteArray("<MediaConfig><Video><JpegConfig Quality=\"1\" /><Mask>") << -1 << "JpegQuality" << "80";
        QTest::newRow("root without children") << QByteArray("<MediaConfig />") << -2 << "JpegQuality" << "80";
        QTest::newRow("nested too deep") << nested(40) << -1 << "JpegQuality" << "80";
        QTest::newRow("document type") << QByteArray("<!DOCTYPE MediaConfig><MediaConfig><Video><JpegConfig Quality=\"1\" /></Video></MediaConfig>") << -1 << "JpegQuality" << "80";
    }

    void mediaRecordEdgeCases()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, field);
        RemoteCfgStore *store = RemoteCfgStore::instance();
        TMediaConfigInfo media;
        QCOMPARE(store->dealMediaPrivateHideConfigXml(kFullMedia, &media), 0);
        QTEST(store->dealMediaPrivateHideConfigXml(answer.constData(), &media), "result");
        QVERIFY2(fields().contains(field), qPrintable(field));
        QTEST(fields().value(field)(media), "value");
    }

    void mediaRecordRefusals()
    {
        RemoteCfgStore *store = RemoteCfgStore::instance();
        TMediaConfigInfo media;
        QCOMPARE(store->dealMediaPrivateHideConfigXml(kFullMedia, &media), 0);
        // a lost command: no text at all
        QCOMPARE(store->dealMediaPrivateHideConfigXml(nullptr, &media), -1);
        QCOMPARE(store->dealMediaPrivateHideConfigXml(kFullMedia, nullptr), -1);
        // deep nesting is refused before the DOM sees it, however deep
        QCOMPARE(store->dealMediaPrivateHideConfigXml(nested(200000).constData(), &media), -1);
        QCOMPARE(media.JpegQuality, 80);
        // a copy is member-wise
        TMediaConfigInfo copy;
        copy = media;
        QCOMPARE(copy.SubStream.EncodeFormat, std::string("H265"));
        QCOMPARE(copy.Area3Width, 11);
    }

    void devsimMediaAnswerOverTheSdk()
    {
        rec.install();
        QCOMPARE(DVK_Init(), 0);
        QString error;
        QVERIFY2(m_sim.start(cameraAndRecorder(), &error), qPrintable(error));
        m_camera = loginTo(m_sim, 0);
        QVERIFY(m_camera > 0);
        auto device = makeDevice(0, m_camera);
        TMediaConfigInfo media;
        QCOMPARE(readMedia(device.get(), &media), 0);
        const TStreamEncodeInfo *streams[] = {&media.MainStream, &media.SubStream};
        for (const TStreamEncodeInfo *st : streams)
            for (const std::string *v : {&st->Stream, &st->Resolution, &st->EncodeFormat, &st->BitRateControl,
                                         &st->Initquant, &st->BitRate, &st->FrameRate})
                QVERIFY(!v->empty());
        for (const std::string *v : {&media.H265plus, &media.H265subplus, &media.TimeFormat, &media.Title,
                                     &media.CaptureVolume, &media.AudioEnable, &media.AudioSampleRate,
                                     &media.AudioEncodeType, &media.AudioBitRate, &media.PlayVolume})
            QVERIFY(!v->empty());
        for (int v : {media.JpegEnable, media.JpegStream, media.JpegQuality, media.JpegFramerate, media.Area1PosX,
                      media.Area1PosY, media.Area1Width, media.Area1Height, media.Area2PosX, media.Area2PosY,
                      media.Area2Width, media.Area2Height, media.Area3PosX, media.Area3PosY, media.Area3Width,
                      media.Area3Height, media.Area4PosX, media.Area4PosY, media.Area4Width, media.Area4Height,
                      media.OverlayEnable, media.OverlayTransparency, media.TimePosX, media.TimePosY,
                      media.WeekDisplayEn, media.TitlePosX, media.TitlePosY})
            QVERIFY(v != 0);
        QCOMPARE(media.MainStream.Stream, std::string("1"));
        QCOMPARE(media.SubStream.Stream, std::string("2"));
        // an answer cut in the middle is not XML: refused, nothing of it applied
        m_sim.device(0)->store().setAnswerFault(500, ConfigStore::Fault::Cut);
        TMediaConfigInfo untouched;
        QCOMPARE(readMedia(device.get(), &untouched), -1);
        QVERIFY(untouched.MainStream.Stream.empty());
        QCOMPARE(untouched.JpegQuality, 0);
        // the title is the hex of the GBK bytes of the device's name
        const QByteArray gbk = QTextCodec::codecForName("GBK")->fromUnicode(m_sim.device(0)->config().name);
        QCOMPARE(QByteArray::fromStdString(media.Title), gbk.toHex().toUpper());
    }

    // each media write, laid out as its page does, comes back in the next 500 answer
    void devsimMediaWritesComeBack()
    {
        auto device = makeDevice(0, m_camera);
        const QByteArray audio = RemoteCfgBodyWriter().line("<Audio>").line("<Encode").attr("Enable", "0")
                                     .attr("SampleRate", "16000").attr("EncodeType", "G.711A").attr("BitRate", "32000", "/>")
                                     .line("</Audio>").body();
        const QByteArray overlay = RemoteCfgBodyWriter().line("<Overlay").attr("Enable", "0").attr("Transparency", "3")
                                       .line(">").line("<TimeOverlay").attr("PosX", "2").attr("PosY", "3")
                                       .attr("Format", "MM/DD/YYYY").attr("WeekDisplayEn", "0", " />")
                                       .line("<TitleOverlay").attr("PosX", "1").attr("PosY", "2")
                                       .hexAttr("Title", "446F6F72", " />").line("</Overlay>").body();
        const QByteArray jpeg = RemoteCfgBodyWriter().line("<JpegConfig").attr("Enable", "0").attr("Stream", "2")
                                    .attr("Quality", "45").attr("Framerate", "2").line("/>").body();
        const QByteArray volume = RemoteCfgBodyWriter().line("").line("<Capture").attr("Volume", "33", "/>")
                                      .line("<Play").attr("Volume", "44", "/>").body();
        RemoteCfgBodyWriter mask;
        mask.line("<Mask>");
        for (const char *stream : {"<MainStream", "<SubStream"}) {
            mask.line(stream);
            for (int i = 0; i < 16; ++i) {
                static const char *const parts[4] = {"PosX", "PosY", "Width", "Height"};
                const QByteArray name = "Area" + QByteArray::number(i / 4 + 1) + parts[i % 4];
                mask.attr(name.constData(), 100 + i, i == 15 ? "/>" : "");
            }
        }
        mask.line("</Mask>");
        const QList<QPair<int, QByteArray>> writes = {{CMD_SET_AUDIO_ENCODE, audio}, {CMD_SET_OSD_OVERLAY, overlay},
                                                      {CMD_SET_JPEG_CONFIG, jpeg}, {CMD_SET_AUDIO_VOLUME, volume},
                                                      {CMD_SET_PRIVACY_MASK, mask.body()}};
        TMediaConfigInfo before;
        QCOMPARE(readMedia(device.get(), &before), 0);
        QVERIFY(!before.MainStream.BitRate.empty());
        for (const auto &w : writes) {
            rec.clear();
            QCOMPARE(RemoteCfgSender::instance()->setConfig(device.get(), w.first, w.second.constData(), -1), 0);
            QVERIFY(waitFor([&] { return !rec.answersFor(m_camera, w.first).isEmpty(); }));
            QCOMPARE(DVK_ANSWER_STATUS(rec.answersFor(m_camera, w.first).first().value), 0);
        }
        TMediaConfigInfo media;
        QCOMPARE(readMedia(device.get(), &media), 0);
        QCOMPARE(media.AudioEnable, std::string("0"));
        QCOMPARE(media.AudioSampleRate, std::string("16000"));
        QCOMPARE(media.AudioEncodeType, std::string("G.711A"));
        QCOMPARE(media.AudioBitRate, std::string("32000"));
        QCOMPARE(media.OverlayEnable, 0);
        QCOMPARE(media.OverlayTransparency, 3);
        QCOMPARE(media.TimePosX, 2);
        QCOMPARE(media.TimeFormat, std::string("MM/DD/YYYY"));
        QCOMPARE(media.WeekDisplayEn, 0);
        QCOMPARE(media.TitlePosY, 2);
        QCOMPARE(media.Title, std::string("446F6F72"));
        QCOMPARE(media.JpegEnable, 0);
        QCOMPARE(media.JpegStream, 2);
        QCOMPARE(media.JpegQuality, 45);
        QCOMPARE(media.JpegFramerate, 2);
        QCOMPARE(media.CaptureVolume, std::string("33"));
        QCOMPARE(media.PlayVolume, std::string("44"));
        QCOMPARE(media.Area1PosX, 100);
        QCOMPARE(media.Area4Height, 115);
        // the video encoding of 500 was not touched by the audio encoder write
        QCOMPARE(media.MainStream.BitRate, before.MainStream.BitRate);
    }

    // seeded random inputs through every parser: none takes a second, lists stay capped
    void randomAnswersStayBounded()
    {
        const QList<QByteArray> seeds = seedAnswers() << QByteArray(kFullMedia) << nested(31);
        QVERIFY(seeds.size() > 10);
        QRandomGenerator rng(20261217);
        qint64 slowest = 0;
        for (int round = 0; round < 4000; ++round) {
            QByteArray b = seeds[rng.bounded(seeds.size())];
            const int edits = 1 + rng.bounded(6);
            for (int e = 0; e < edits && !b.isEmpty(); ++e) {
                const int at = rng.bounded(b.size());
                switch (rng.bounded(5)) {
                case 0: b[at] = char(rng.bounded(256)); break;
                case 1: b.remove(at, 1 + rng.bounded(8)); break;
                case 2: b.insert(at, char(rng.bounded(256))); break;
                case 3: b.insert(at, b.mid(rng.bounded(b.size()), rng.bounded(64))); break;   // repeat a piece
                default: b.insert(at, QByteArray("<Video>").repeated(1 + rng.bounded(40))); break;
                }
            }
            QElapsedTimer t;
            t.start();
            fuzzRemoteCfgParsers(reinterpret_cast<const uint8_t *>(b.constData()), size_t(b.size()));
            slowest = std::max(slowest, t.elapsed());
            QVERIFY(RemoteCfgStore::instance()->listsWithinCaps());
        }
        QVERIFY2(slowest < 1000, qPrintable(QString::number(slowest)));
    }

    void cleanupTestCase()
    {
        DVK_Loc_LogoutAll();
        DVK_SetStatusEventCallBack(nullptr, nullptr);
        DVK_SetAUXResponseCallBack(nullptr, nullptr);
        DVK_SetLogCallBack(nullptr, -1);
        DVK_Cleanup();
        m_sim.stop();
    }

private:
    int readMedia(DKV_DEV_INFO *device, TMediaConfigInfo *media)
    {
        rec.clear();
        if (RemoteCfgSender::instance()->getConfig(device, CMD_MEDIA_CONFIG_BASE, nullptr, -1) != 0)
            return -100;
        if (!waitFor([&] { return !rec.answersFor(m_camera, 500).isEmpty(); }))
            return -101;
        const Received r = rec.answersFor(m_camera, 500).first();
        return RemoteCfgStore::instance()->dealMediaPrivateHideConfigXml(r.hasData ? r.data.constData() : nullptr, media);
    }
};

VANTORA_TEST_MAIN_CORE(TestRemoteCfgStore)
#include "tst_remotecfg_store.moc"
