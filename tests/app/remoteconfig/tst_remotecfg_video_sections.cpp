// The video answers of the store: device type (1030), capabilities (1031) and the video
// configuration (501), each a table of its edge cases, and devsim's seeds of the three.

#include "config_store.h"
#include "dev_sim.h"
#include "remote_cfg_store.h"
#include "remotecfg_fuzz_body.h"

#include <QRandomGenerator>
#include <QtTest>

class TestRemoteCfgVideoSections : public QObject {
    Q_OBJECT

    RemoteCfgStore *s = RemoteCfgStore::instance();

private slots:
    void init() { s->reset(); }

    void deviceType()
    {
        QCOMPARE(s->IpcType.IPC_Type, 101);
        QCOMPARE(s->IpcType.DevMType, 100);
        struct Case {
            const char *text;
            int result, ipc, devM;
            const char *ip;
        };
        const Case cases[] = {
            {"<RESPONSE_PARAM IPC_Type=\"102\" DevMType=\"3\" DefaultIP=\"10.0.0.5\" />", 0, 102, 3, "10.0.0.5"},
            {"<RESPONSE_PARAM IPC_Type=\"104\" />", 0, 104, 0, ""},                // DevMType missing: 0
            {"<RESPONSE_PARAM DevMType=\"9\" />", -2, 104, 0, ""},                 // no IPC_Type: unchanged
            {"<response_param IPC_Type=\"1\" DevMType=\"1\" />", -1, 104, 0, ""},  // root case-sensitive
            {"not xml", -1, 104, 0, ""},
            {"<RESPONSE_PARAM IPC_Type=\"1.5\" DevMType=\"-7\" />", 0, 0, -7, ""},  // fraction 0, negative kept
        };
        for (const Case &c : cases) {
            QCOMPARE(s->parseResponse(c.text, 1030), c.result);
            QCOMPARE(s->IpcType.IPC_Type, c.ipc);
            QCOMPARE(s->IpcType.DevMType, c.devM);
            QCOMPARE(QByteArray(s->IpcType.DefaultIP.c_str()), QByteArray(c.ip));
        }
    }

    void capabilities()
    {
        const TVideoCapabilitySection &c = s->VideoCapability;
        struct Case {
            const char *text;
            int result;
            bool flag;
            const char *video, *v2, *audio;
        };
        const Case cases[] = {
            {"<RESPONSE_PARAM><VideoCap CapList=\"a\" CapListV2=\"b\"/><AudioCap CapList=\"g\"/></RESPONSE_PARAM>", 0,
             true, "a", "b", "g"},
            // the second form stays once sent
            {"<RESPONSE_PARAM><VideoCap CapList=\"c\"/></RESPONSE_PARAM>", 0, true, "c", "b", "g"},
            // only audio: only the audio list changes
            {"<RESPONSE_PARAM><AudioCap CapList=\"h\"/></RESPONSE_PARAM>", 0, true, "c", "b", "h"},
            {"<RESPONSE_PARAM Code=\"1031\" />", -2, true, "c", "b", "h"},
            {"<Video><VideoCap CapList=\"x\"/></Video>", -1, true, "c", "b", "h"},
            {"<RESPONSE_PARAM><VideoCap/><Other CapList=\"z\"/></RESPONSE_PARAM>", 0, true, "", "b", "h"},
        };
        for (const Case &k : cases) {
            QCOMPARE(s->parseResponse(k.text, 1031), k.result);
            QCOMPARE(c.CapListV2Present, k.flag);
            QCOMPARE(QByteArray(c.VideoCapList.c_str()), QByteArray(k.video));
            QCOMPARE(QByteArray(c.CapListV2.c_str()), QByteArray(k.v2));
            QCOMPARE(QByteArray(c.AudioCapList.c_str()), QByteArray(k.audio));
        }
        QCOMPARE(s->IpcType.IPC_Type, 101);   // nothing outside its section
    }

    void videoConfig()
    {
        const TCaptureSection &cap = s->Capture;
        const TEncodeConfigSection &enc = s->EncodeConfig;
        // an image form, a video-format form, streams, the advanced children
        QCOMPARE(s->parseResponse("<Video><Capture BackLight=\"2\" DayNight=\"1\" Brightness=\"-12\" Contrast=\"1.5\" "
                                  "IrcutLumaList=\"1,2\"/><Encode><EncodeConfig Stream=\"1\" Resolution=\"1280x720\" "
                                  "BitRate=\"2048\"/><EncodeConfig Stream=\"2\" Resolution=\"320x180\"/>"
                                  "<EncodeConfig Stream=\"3\" Resolution=\"9x9\"/><AdvanceEncodeConfig WDRMode=\"2\" "
                                  "IvpAdvanceIsp=\"1\"/></Encode><AdvacedMediaConfig><LDCConfig enable=\"1\" "
                                  "ratio=\"5\"/><DefogConfig DefogValue=\"7\"/></AdvacedMediaConfig></Video>",
                                  501),
                 0);
        QCOMPARE(cap.BackLight, 2);
        QCOMPARE(cap.Brightness, -12);   // a negative whole number is kept
        QCOMPARE(cap.Contrast, 0);       // a fraction stores 0
        QCOMPARE(cap.IrcutLumaList, std::string("1,2"));
        QCOMPARE(enc.MainStream.Resolution, std::string("1280x720"));
        QCOMPARE(enc.MainStream.Stream, std::string("1"));
        QCOMPARE(enc.SubStream.Resolution, std::string("320x180"));   // Stream 3 changed nothing
        QCOMPARE(enc.AdvanceEncodeConfig.WDRMode, std::string("2"));
        QCOMPARE(cap.LDCConfig.enable, 1);
        QCOMPARE(cap.DefogConfig.DefogValue, 7);

        struct Case {
            const char *text;
            int result;
            int backLight;          // image values keep theirs unless the image form came
            const char *videoFormat;
            int defog;
        };
        const Case cases[] = {
            // BackLight without DayNight, no VideoFormat: nothing; LDC reset by every answer
            {"<Video><Capture BackLight=\"5\"/></Video>", 0, 2, "", 7},
            // both forms on one element: the image form wins, the video-format group stays reset
            {"<Video><Capture BackLight=\"4\" DayNight=\"0\" VideoFormat=\"PAL\" SaturationCb=\"3\"/></Video>", 0, 4, "", 7},
            {"<Video><Capture VideoFormat=\"NTSC\" SaturationCb=\"3\"/></Video>", 0, 4, "NTSC", 7},
            // a rejected answer still resets the video-format group and LDC
            {"<MediaConfig><Capture VideoFormat=\"PAL\" SaturationCb=\"1\"/></MediaConfig>", -1, 4, "", 7},
            {"<Video/>", -2, 4, "", 7},
            // only the exact element name is read
            {"<Video><AdvancedMediaConfig><DefogConfig DefogValue=\"9\"/></AdvancedMediaConfig>"
             "<advacedMediaConfig><DefogConfig DefogValue=\"9\"/></advacedMediaConfig></Video>", 0, 4, "", 7},
            {"<Video><AdvacedMediaConfig><DefogConfig DefogValue=\"9\"/></AdvacedMediaConfig></Video>", 0, 4, "", 9},
        };
        for (const Case &k : cases) {
            s->Capture.LDCConfig.ratio = 77;
            QCOMPARE(s->parseResponse(k.text, 501), k.result);
            QCOMPARE(cap.BackLight, k.backLight);
            QCOMPARE(QByteArray(cap.VideoFormat.VideoFormat.c_str()), QByteArray(k.videoFormat));
            QCOMPARE(cap.LDCConfig.ratio, 0);
            QCOMPARE(cap.DefogConfig.DefogValue, k.defog);
        }
        QCOMPARE(enc.MainStream.BitRate, std::string("2048"));   // answers without Encode keep it
    }

    void devsimSeedsParse()
    {
        DeviceConfig camera;
        camera.ipcType = 102;
        ConfigStore sim(camera, DevSim::builtInDataDir());
        QCOMPARE(s->parseResponse(sim.document(1030).constData(), 1030), 0);
        QCOMPARE(s->IpcType.IPC_Type, 102);
        QCOMPARE(s->parseResponse(sim.document(1031).constData(), 1031), 0);
        QVERIFY(s->VideoCapability.CapListV2Present);
        QVERIFY(QByteArray(s->VideoCapability.VideoCapList.c_str()).startsWith("640x360,H264,0,800,"));
        QVERIFY(QByteArray(s->VideoCapability.CapListV2.c_str()).contains("320x180,H264,1,200,"));
        QVERIFY(!s->VideoCapability.AudioCapList.empty());
        QCOMPARE(s->parseResponse(sim.document(501).constData(), 501), 0);
        QCOMPARE(s->EncodeConfig.MainStream.Resolution, std::string("640x360"));
        QCOMPARE(s->EncodeConfig.SubStream.FrameRate, std::string("15"));
        QCOMPARE(s->EncodeConfig.AdvanceEncodeConfig.WDRMode, std::string("2"));
        QCOMPARE(s->Capture.TNF, 50);
        QCOMPARE(s->Capture.DoubleLight.WeightCoefficient, 50);
    }

    void fuzzCoversTheVideoCodes()
    {
        QVERIFY(RemoteCfgStore::dispatchedCodes().contains(1030));
        QVERIFY(RemoteCfgStore::dispatchedCodes().contains(1031));
        QVERIFY(RemoteCfgStore::dispatchedCodes().contains(501));
        QByteArray seed = "<Video><Capture BackLight=\"1\" DayNight=\"1\"/><Encode><EncodeConfig Stream=\"1\"/>"
                          "</Encode></Video><RESPONSE_PARAM IPC_Type=\"1\"><VideoCap CapList=\"a\"/></RESPONSE_PARAM>";
        QRandomGenerator rng(73);
        for (int i = 0; i < 2000; ++i) {
            QByteArray t = seed;
            for (int k = 0; k < 4; ++k)
                t[int(rng.bounded(t.size()))] = char(rng.bounded(256));
            fuzzRemoteCfgParsers(reinterpret_cast<const uint8_t *>(t.constData()), size_t(t.size()));
        }
    }
};

QTEST_GUILESS_MAIN(TestRemoteCfgVideoSections)
#include "tst_remotecfg_video_sections.moc"
