// devsim: its configuration file, the configuration documents (read and write codes,
// merging of writes, per-channel documents, seeds) and the devsim program itself.

#include "config_store.h"
#include "dev_sim.h"
#include "devkora.h"
#include "devsim_config.h"
#include "pattern_encoder.h"
#include "record_plan.h"
#include "test_support.h"
#include "virtual_device.h"

#include <QDomDocument>
#include <QProcess>

#include <functional>

using vantora::test::waitFor;

class TestDevsim : public QObject {
    Q_OBJECT

    static DeviceConfig camera()
    {
        DeviceConfig d;
        d.name = "Cam";
        d.serial = "S1";
        d.model = "IPC-S2";
        d.mac = "02:00:00:00:00:01";
        return d;
    }

private slots:
    void configErrors_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("error");
        QTest::newRow("not an object") << QByteArray("[1]") << "not a JSON object";
        QTest::newRow("LAN bind") << QByteArray("{\"bind\":\"192.168.1.2\"}") << "not a loopback";
        QTest::newRow("bad kind") << QByteArray("{\"devices\":[{\"kind\":\"toaster\"}]}") << "kind";
        QTest::newRow("bad port") << QByteArray("{\"devices\":[{\"port\":70000}]}") << "bad port";
        QTest::newRow("no channels") << QByteArray("{\"devices\":[{\"kind\":\"recorder\",\"channels\":0}]}") << "channels";
        QTest::newRow("tiny picture") << QByteArray("{\"devices\":[{\"video\":{\"main\":{\"width\":10}}}]}") << "main video";
        QTest::newRow("bad sub rate") << QByteArray("{\"devices\":[{\"video\":{\"sub\":{\"fps\":0}}}]}") << "sub video";
        QTest::newRow("no key frames") << QByteArray("{\"devices\":[{\"video\":{\"main\":{\"key_frame_s\":0}}}]}") << "main video";
        QTest::newRow("device address off loopback") << QByteArray("{\"devices\":[{\"address\":\"10.0.0.5\"}]}") << "not an IPv4 loopback";
        QTest::newRow("device address not an address") << QByteArray("{\"devices\":[{\"address\":\"camera\"}]}") << "not an IPv4 loopback";
    }

    void configErrors()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, error);
        DevSimConfig c;
        QString e;
        QVERIFY(!DevSimConfig::fromJson(json, "/tmp", &c, &e));
        QVERIFY2(e.contains(error), qPrintable(e));
        QVERIFY(!DevSimConfig::load("/nonexistent/demo.json", &c, &e));
        QVERIFY(e.contains("cannot read"));
    }

    void videoSettings()
    {
        DevSimConfig c;
        QString e;
        QVERIFY2(DevSimConfig::fromJson("{\"devices\":[{\"video\":{\"main\":{\"width\":1920,\"height\":1080,\"key_frame_s\":4},"
                                        "\"threads\":2},\"record_days\":3,\"download_speed\":4}]}",
                                        "/tmp", &c, &e), qPrintable(e));
        const DeviceConfig &d = c.devices[0];
        QCOMPARE(d.main.width, 1920);
        QCOMPARE(d.main.height, 1080);
        QCOMPARE(d.main.fps, 25);     // unchanged default
        QCOMPARE(d.main.keyFrameSeconds, 4);
        QCOMPARE(d.sub.keyFrameSeconds, 1);
        QCOMPARE(d.sub.width, 320);
        QCOMPARE(d.encoderThreads, 2);
        QCOMPARE(d.recordDays, 3);
        QCOMPARE(d.downloadSpeed, 4);
    }

    // The synthetic recordings answer every search from one plan.
    void recordPlan()
    {
        RecordPlan plan;
        plan.setDays(3);
        const QDate today(2026, 12, 16);
        QVERIFY(plan.hasDay(today, today) && plan.hasDay(today.addDays(-2), today));
        QVERIFY(!plan.hasDay(today.addDays(-3), today) && !plan.hasDay(today.addDays(1), today));
        const QByteArray map = plan.minuteMap(today, today);
        QCOMPARE(map.size(), 1440);
        QCOMPARE(map.count('B'), 30);
        QCOMPARE(map.count('C'), 30);
        QCOMPARE(map.count('D'), 10);
        QCOMPARE(plan.minuteMap(today.addDays(-5), today), QByteArray(1440, 'C'));
        QVERIFY(plan.slices(today, today).endsWith("121000-240000-A"));
        QCOMPARE(plan.monthMask(2026, 12, today), QByteArray(13, '0') + "111" + QByteArray(15, '0'));
        QCOMPARE(plan.monthMask(2026, 11, today), QByteArray(30, '0'));
        char type = 0;
        // a time in the gap moves to the next recording; the day's end has none
        QCOMPARE(plan.nextRecorded(QDateTime(today, QTime(6, 40)), today, &type), QDateTime(today, QTime(7, 0)));
        QCOMPARE(type, 'A');
        QCOMPARE(plan.nextRecorded(QDateTime(today, QTime(6, 10)), today, &type), QDateTime(today, QTime(6, 10)));
        QCOMPARE(type, 'B');
        QVERIFY(!plan.nextRecorded(QDateTime(today.addDays(-4), QTime(1, 0)), today).isValid());
        // the file list: 30-minute files, 20 a page, an empty page at the end
        const QByteArray q = "<REQUEST_PARAM\nStartTime=\"20261216 00:00:00\"\nEndTime=\"20261216 23:59:59\"\nPage=\"%1\"\n/>";
        const QByteArray first = plan.answerFiles(QByteArray(q).replace("%1", "0"), today);
        QVERIFY(first.contains("FileCount=\"48\""));
        QCOMPARE(first.count("<File "), 20);
        QCOMPARE(plan.answerFiles(QByteArray(q).replace("%1", "2"), today).count("<File "), 8);
        QCOMPARE(plan.answerFiles(QByteArray(q).replace("%1", "3"), today).count("<File "), 0);
        QVERIFY(plan.answerDay("<REQUEST_PARAM ChannelId=\"2\" Time=\"20261216\" />", false, today)
                    .contains("ChannelId=\"2\""));
    }

    void timeCodeNeedsBlackAndWhite()
    {
        QByteArray grey(640 * 64, char(128));
        quint32 s = 0;
        QVERIFY(!PatternEncoder::readTimeCode(reinterpret_cast<const uint8_t *>(grey.constData()), 640, 640, 64, &s));
        QVERIFY(!PatternEncoder::readTimeCode(reinterpret_cast<const uint8_t *>(grey.constData()), 16, 16, 4, &s));
        QCOMPARE(int(PatternEncoder::linearToUlaw(0)), 0xFF);
    }

    void demoConfigHasTwoCamerasAndAFourChannelRecorder()
    {
        DevSimConfig c;
        QString e;
        QVERIFY2(DevSimConfig::load(vantora::test::sourceDir() + "/devsim/demo.json", &c, &e), qPrintable(e));
        QCOMPARE(c.devices.size(), 4);
        QCOMPARE(int(std::count_if(c.devices.begin(), c.devices.end(),
                                   [](const DeviceConfig &d) { return !d.recorder && !d.onvifCamera; })), 2);
        // the ONVIF camera on an address of its own, its services above 1024 for a normal user
        QVERIFY(c.devices[3].onvifCamera);
        QCOMPARE(c.devices[3].address, QString("127.0.0.14"));
        QVERIFY(c.devices[3].port > 1024 && c.devices[3].rtspPort > 1024);
        QCOMPARE(c.devices[2].channels, 4);
        // each demo device has its own address; cameras on their usual command port
        QCOMPARE(c.devices[0].address, QString("127.0.0.11"));
        QCOMPARE(c.devices[1].address, QString("127.0.0.12"));
        QCOMPARE(c.devices[2].address, QString("127.0.0.13"));
        QCOMPARE(int(c.devices[0].port), 8091);
        // the demo camera's wired page has the all-net and MTU rows, the second camera's not
        for (const QByteArray key : {"ALL_NET_CONNECT", "NETWORK_MTU_ADD"}) {
            QVERIFY(c.devices[0].capabilityKeys.split(',').contains(key));
            QVERIFY(!c.devices[1].capabilityKeys.split(',').contains(key));
        }
        QVERIFY(c.devices[2].port > 1024);
        QCOMPARE(c.dataDir, vantora::test::sourceDir() + "/devsim/data");
        // the demo camera takes the V1 humanoid forms at model type 0, the second the basic ones
        QVERIFY(c.devices[0].capabilityKeys.contains(",RegionDet_V1,CrossDet_V1,"));
        QCOMPARE(c.devices[0].devMType, 0);
        QVERIFY(c.devices[1].capabilityKeys.endsWith(",RegionDetection,CrossBoundaryDetection"));
        // the demo camera lists the humanoid detection page, the second the humanoid alarm page
        QVERIFY(c.devices[0].capabilityKeys.split(',').contains("HumanFormDet_V1"));
        for (const QByteArray key : {"iot_humanoid_alarm", "iot_ptz_track", "SUPPORT_IOALARM"})
            QVERIFY(c.devices[1].capabilityKeys.split(',').contains(key));
        QVERIFY(!c.devices[0].capabilityKeys.split(',').contains("iot_humanoid_alarm"));
        // the demo camera is logged in to the cloud host with a password, its ID ending in the
        // demo's cloud host suffix; the second camera wants no phone-app code
        for (const QByteArray key : {"p2p_function_config", "CLOUD_PASSWORD"})
            QVERIFY(c.devices[0].capabilityKeys.split(',').contains(key));
        QCOMPARE(c.devices[0].cloudLoginStatus, QByteArray("1"));
        QVERIFY(c.devices[0].cloudHostId.endsWith(".p2p.vantora.test"));
        QVERIFY(!c.devices[0].cloudHostPassword.isEmpty());
        QVERIFY(c.devices[1].capabilityKeys.split(',').contains("no_qr_code"));
        QCOMPARE(c.devices[1].cloudLoginStatus, QByteArray("0"));
    }

    void deviceModelTypeReachesItsAnswer()
    {
        DevSimConfig c;
        QString e;
        QVERIFY2(DevSimConfig::fromJson("{\"devices\":[{\"dev_m_type\":101},{}]}", "/tmp", &c, &e), qPrintable(e));
        QCOMPARE(c.devices[0].devMType, 101);
        QCOMPARE(c.devices[1].devMType, 0);
        for (int i : {0, 1}) {
            ConfigStore store(c.devices[i], DevSim::builtInDataDir());
            QDomDocument doc;
            QVERIFY(doc.setContent(store.document(1030)));
            QCOMPARE(doc.documentElement().attribute("DevMType"), QString::number(i == 0 ? 101 : 0));
        }
    }

    void writeCodesMapToTheirReads_data()
    {
        QTest::addColumn<int>("write");
        QTest::addColumn<int>("read");
        for (auto p : std::initializer_list<std::pair<int, int>>{
                 {222, 202}, {223, 203}, {227, 205}, {228, 206}, {325, 305}, {336, 316}, {314, 314},
                 {620, 600}, {720, 700}, {822, 800}, {826, 800}, {523, 501}, {524, 501}, {522, 500}, {525, 500}, {526, 500}, {527, 500}, {529, 500}, {528, -1}, {521, -1},
                 {1301, 1300}, {1416, 1417}, {1528, 1529}, {1521, 1520}, {2555, 2550}, {2565, 2560},
                 {3025, 3020}, {3503, 3502}, {2525, 2505}, {1205, 207}, {1200, 1201}, {1012, -1}, {501, -1}})
            QTest::newRow(qPrintable(QString::number(p.first))) << p.first << p.second;
    }

    void writeCodesMapToTheirReads()
    {
        QFETCH(int, write);
        QTEST(ConfigStore::readCodeOf(write), "read");
    }

    void writesMergeIntoTheDocument()
    {
        ConfigStore store(camera(), DevSim::builtInDataDir());
        QVERIFY(store.document(305).contains("MacAddress=\"02:00:00:00:00:01\""));   // placeholder filled
        auto a = store.handle(ConfigStore::Call::Set, 325, -1,
                              "<LANConfig\nIPAddress=\"127.0.0.9\"\nMTU=\"1400\"\n/>", true);
        QCOMPARE(a.status, 0);
        QDomDocument doc;
        QVERIFY(doc.setContent(store.document(305)));
        const QDomElement lan = doc.documentElement();
        QCOMPARE(lan.attribute("IPAddress"), QString("127.0.0.9"));
        QCOMPARE(lan.attribute("MTU"), QString("1400"));
        QCOMPARE(lan.attribute("Netmask"), QString("255.0.0.0"));   // untouched attributes stay
        // a sub-element write finds its element inside the read document
        a = store.handle(ConfigStore::Call::Set, 320, -1, "<LANConfig DHCP=\"1\" />", true);
        QVERIFY(store.document(300).contains("DHCP=\"1\""));
        QVERIFY(store.document(300).contains("<P2PConfig"));
        // one device: the network document and the wired read show the same settings
        QDomDocument net;
        QVERIFY(net.setContent(store.document(300)));
        const QDomElement wired = net.documentElement().firstChildElement("LANConfig");
        QCOMPARE(wired.attribute("IPAddress"), QString("127.0.0.9"));
        QCOMPARE(wired.attribute("MTU"), QString("1400"));
        QVERIFY(doc.setContent(store.document(305)));
        QCOMPARE(doc.documentElement().attribute("DHCP"), QString("1"));
        // a REQUEST_PARAM write sets attributes of the answer element
        store.handle(ConfigStore::Call::Data, 1205, -1, "<REQUEST_PARAM\r\nMaxUptimeConfig=\"9\"\r\n/>", true);
        QVERIFY(store.document(207).contains("MaxUptimeConfig=\"9\""));
        // restore brings back the seeds
        store.restore();
        QVERIFY(store.document(305).contains("IPAddress=\"127.0.0.1\""));
    }

    // A fresh device is one device: every section two documents serve reads the same in both
    // (the network document and the reads of its parts; the streams of media and video).
    void seedsAreOneDevice()
    {
        DeviceConfig d = camera();
        d.cloudHostId = "SIMCAM.p2p.test";
        d.cloudHostPassword = "Pw2026";
        ConfigStore store(d, DevSim::builtInDataDir());
        const auto attributes = [](const QDomElement &e) {
            QMap<QString, QString> out;
            const QDomNamedNodeMap a = e.attributes();
            for (int i = 0; i < a.count(); ++i)
                out.insert(a.item(i).toAttr().name(), a.item(i).toAttr().value());
            return out;
        };
        // the attributes both have agree
        const auto agree = [&](const QDomElement &a, const QDomElement &b) {
            const QMap<QString, QString> x = attributes(a), y = attributes(b);
            for (auto it = x.constBegin(); it != x.constEnd(); ++it)
                if (y.contains(it.key()) && y.value(it.key()) != it.value())
                    return it.key() + ": " + it.value() + " / " + y.value(it.key());
            return QString();
        };
        QDomDocument net;
        QVERIFY(net.setContent(store.document(300)));
        for (const auto &[tag, code] : {std::make_pair("LANConfig", 305), std::make_pair("WIFIConfig", 306),
                                        std::make_pair("ADSLConfig", 310), std::make_pair("DDNSConfig", 311),
                                        std::make_pair("PPTPConfig", 314), std::make_pair("P2PConfig", 315)}) {
            QDomDocument part;
            QVERIFY(part.setContent(store.document(code)));
            const QString differs = agree(net.documentElement().firstChildElement(tag), part.documentElement());
            QVERIFY2(differs.isEmpty(), qPrintable(QString("%1 in 300 and %2: %3").arg(tag).arg(code).arg(differs)));
        }
        QDomDocument media, video;
        QVERIFY(media.setContent(store.document(500)));
        QVERIFY(video.setContent(store.document(501)));
        const auto streams = [](const QDomDocument &doc) {
            QMap<QString, QDomElement> out;
            const QDomElement encode = doc.documentElement().elementsByTagName("Encode").at(0).toElement();
            for (QDomElement e = encode.firstChildElement("EncodeConfig"); !e.isNull(); e = e.nextSiblingElement("EncodeConfig"))
                out.insert(e.attribute("Stream"), e);
            return out;
        };
        const auto m = streams(media), v = streams(video);
        QCOMPARE(m.keys(), (QStringList{"1", "2"}));
        QCOMPARE(v.keys(), (QStringList{"1", "2"}));
        for (const QString &s : {QString("1"), QString("2")})
            QVERIFY2(agree(m[s], v[s]).isEmpty(), qPrintable("stream " + s + ": " + agree(m[s], v[s])));
        // the streams the encoders run with
        QCOMPARE(m["1"].attribute("Resolution"), QString("%1x%2").arg(d.main.width).arg(d.main.height));
        QCOMPARE(m["2"].attribute("Resolution"), QString("%1x%2").arg(d.sub.width).arg(d.sub.height));
    }

    // A write that is not UTF-8 is read as GBK, and its document keeps GBK from then on;
    // the GB28181 answer carries '&' bare in its values, as cameras print it.
    void gbkWritesAreKeptInGbk()
    {
        ConfigStore store(camera(), DevSim::builtInDataDir());
        const QByteArray gateGbk = QByteArray::fromHex("b4f3c3c5");   // "大门"
        auto a = store.handle(ConfigStore::Call::Set, 336, -1,
                              "<GB28181\r\nEnable=\"1\"\r\nDevName=\"" + gateGbk + "&amp;1\"\r\n\r\n/>", true);
        QCOMPARE(a.status, 0);
        a = store.handle(ConfigStore::Call::Set, 336, -1, "<GB28181 KeepAlive=\"30\" />", true);
        QCOMPARE(a.status, 0);
        a = store.handle(ConfigStore::Call::Get, 316, -1, QByteArray(), false);
        QCOMPARE(a.status, 0);
        QVERIFY(a.body.contains("DevName=\"" + gateGbk + "&1\""));
        QVERIFY(a.body.contains("KeepAlive=\"30\""));
        QVERIFY(a.body.contains("DevPort=\"5060\""));   // the seed's other values stay
        QVERIFY(!a.body.contains(QString::fromUtf8("大门").toUtf8()));
        // a UTF-8 write stays UTF-8
        a = store.handle(ConfigStore::Call::Set, 325, -1, QString::fromUtf8("<LANConfig MTU=\"大\" />").toUtf8(), true);
        QCOMPARE(a.status, 0);
        QVERIFY(store.document(305).contains(QString::fromUtf8("MTU=\"大\"").toUtf8()));
    }

    // A written weekly schedule replaces the document's whole list, whatever element holds it
    // (the input alarm's channel, the motion group, the record schedule); the rest merges.
    void writtenScheduleReplacesTheList_data()
    {
        QTest::addColumn<int>("write");
        QTest::addColumn<int>("read");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("holder");
        QTest::newRow("826") << 826 << 800
                             << QByteArray("<InputAlarm>\n<AlarmChannel\nEnable=\"0\" >\n<EnableTimeList>\n<Workday\n"
                                           "Day=\"4\" >\n<TimeSpan\nStartTime=\"01:00:00\"\nEndTime=\"02:00:00\" />\n"
                                           "</Workday>\n</EnableTimeList>\n</AlarmChannel>\n</InputAlarm>")
                             << "AlarmChannel";
        QTest::newRow("822") << 822 << 800
                             << QByteArray("<MotionDetectAlarm Enable=\"0\">\n<EnableTimeList>\n<Workday Day=\"4\">\n"
                                           "<TimeSpan StartTime=\"01:00:00\"\nEndTime=\"02:00:00\"/>\n</Workday>\n"
                                           "</EnableTimeList>\n</MotionDetectAlarm>")
                             << "MotionDetectAlarm";
        QTest::newRow("720") << 720 << 700
                             << QByteArray("<ScheduleRecord><EnableTimeList><Workday Day=\"4\"><TimeSpan "
                                           "StartTime=\"01:00:00\" EndTime=\"02:00:00\" /></Workday>"
                                           "</EnableTimeList></ScheduleRecord>")
                             << "ScheduleRecord";
    }
    void writtenScheduleReplacesTheList()
    {
        QFETCH(int, write);
        QFETCH(int, read);
        QFETCH(QByteArray, body);
        QFETCH(QString, holder);
        ConfigStore store(camera(), DevSim::builtInDataDir());
        QCOMPARE(store.handle(ConfigStore::Call::Set, write, -1, body, true).status, 0);
        QDomDocument doc;
        QVERIFY(doc.setContent(store.document(read)));
        const QDomElement e = doc.documentElement().elementsByTagName(holder).item(0).toElement();
        QVERIFY(!e.isNull());
        QCOMPARE(e.attribute("Enable", "x"), QString(write == 720 ? "x" : "0"));
        const QDomNodeList lists = e.elementsByTagName("EnableTimeList");
        QCOMPARE(lists.size(), 1);
        const QDomNodeList days = lists.item(0).toElement().elementsByTagName("Workday");
        QCOMPARE(days.size(), 1);
        QCOMPARE(days.item(0).toElement().attribute("Day"), QString("4"));
        const QDomNodeList spans = lists.item(0).toElement().elementsByTagName("TimeSpan");
        QCOMPARE(spans.size(), 1);
        QCOMPARE(spans.item(0).toElement().attribute("EndTime"), QString("02:00:00"));
        // the elements beside the list merge as before
        if (write != 720)
            QVERIFY(!e.elementsByTagName("AlarmOutputAction").isEmpty());
        // an empty list empties the schedule
        QByteArray empty = body;
        const int from = empty.indexOf("<EnableTimeList>") + 16, to = empty.indexOf("</EnableTimeList>");
        empty.remove(from, to - from);
        QCOMPARE(store.handle(ConfigStore::Call::Set, write, -1, empty, true).status, 0);
        QVERIFY(doc.setContent(store.document(read)));
        const QDomElement after = doc.documentElement().elementsByTagName(holder).item(0).toElement();
        QCOMPARE(after.elementsByTagName("TimeSpan").size(), 0);
    }

    // the wired address of 300, 305 and 1026 is the one the device listens on
    void wiredAddressIsTheDevicesOwn()
    {
        DeviceConfig own = camera();
        own.address = "127.0.0.11";
        for (const auto &[device, address] : {std::make_pair(own, QString("127.0.0.11")),
                                              std::make_pair(camera(), QString("127.0.0.1"))}) {
            ConfigStore store(device, DevSim::builtInDataDir());
            for (const auto &[code, element] : {std::make_pair(305, "LANConfig"), std::make_pair(300, "LANConfig"),
                                                std::make_pair(1026, "WIRE_NETWORK")}) {
                QDomDocument doc;
                QVERIFY(doc.setContent(store.document(code)));
                const QDomElement e = doc.documentElement().tagName() == element
                                          ? doc.documentElement()
                                          : doc.documentElement().firstChildElement(element);
                QVERIFY2(!e.isNull(), element);
                QCOMPARE(e.attribute("IPAddress"), address);
            }
        }
    }

    // The network status reports the wired settings in effect, however they were changed:
    // an Ethernet save, a write of the whole network document, a configuration upload.
    void networkStatusFollowsTheWiredSettings()
    {
        using Change = std::function<bool(ConfigStore &)>;
        const QList<QPair<const char *, Change>> changes = {
            {"Ethernet save", [](ConfigStore &s) {
                 return s.handle(ConfigStore::Call::Set, 325, -1,
                                 "<LANConfig\nDHCP=\"1\"\nDNS1=\"127.0.0.53\"\nDNS2=\"127.0.0.54\"\nMTU=\"1400\"\n/>", true)
                            .status == 0;
             }},
            {"network document", [](ConfigStore &s) {
                 return s.handle(ConfigStore::Call::Set, 320, -1,
                                 "<LANConfig DHCP=\"1\" DNS1=\"127.0.0.53\" DNS2=\"127.0.0.54\" MTU=\"1400\" />", true)
                            .status == 0;
             }},
            {"configuration upload", [](ConfigStore &s) {
                 QByteArray file = s.configFile("S1");
                 const QByteArray lan = "<LANConfig DHCP=\"0\" IPAddress=\"127.0.0.1\" Netmask=\"255.0.0.0\" Gateway=\"127.0.0.1\" "
                                        "MacAddress=\"02:00:00:00:00:01\" DNS1=\"127.0.0.1\" DNS2=\"\" MTU=\"1500\"";
                 if (!file.contains(lan))
                     return false;
                 file.replace(lan, "<LANConfig DHCP=\"1\" IPAddress=\"127.0.0.1\" Netmask=\"255.0.0.0\" Gateway=\"127.0.0.1\" "
                                   "MacAddress=\"02:00:00:00:00:01\" DNS1=\"127.0.0.53\" DNS2=\"127.0.0.54\" MTU=\"1400\"");
                 return s.applyConfigFile(file);
             }}};
        for (const auto &[how, change] : changes) {
            ConfigStore store(camera(), DevSim::builtInDataDir());
            QVERIFY2(change(store), how);
            QDomDocument doc;
            QVERIFY(doc.setContent(store.handle(ConfigStore::Call::Cmd, 1026, -1, "", true).body));
            const QDomElement wire = doc.documentElement().firstChildElement("WIRE_NETWORK");
            for (const auto &[name, value] : {std::make_pair("MTU", "1400"), std::make_pair("Dns1", "127.0.0.53"),
                                              std::make_pair("Dns2", "127.0.0.54"), std::make_pair("IPType", "1"),
                                              std::make_pair("IPAddress", "127.0.0.1"),
                                              std::make_pair("MacAddress", "02:00:00:00:00:01")})
                QVERIFY2(wire.attribute(name) == value,
                         qPrintable(QString("%1: %2 is \"%3\"").arg(how, name, wire.attribute(name))));
            // the rest of the status stays
            QVERIFY(!doc.documentElement().firstChildElement("CLOUD").isNull());
        }
    }

    // every system read of the configuration dialog has a document, and its write lands there
    void systemReadsAnswerAndTakeTheirWrites()
    {
        ConfigStore store(camera(), DevSim::builtInDataDir());
        for (auto r : std::initializer_list<std::pair<int, const char *>>{
                 {202, "TimeConfig"}, {203, "UserConfig"}, {204, "SystemLogConfig"}, {205, "MiscConfig"},
                 {206, "MaintainConfig"}}) {
            const auto a = store.handle(ConfigStore::Call::Get, r.first, -1, {}, false);
            QCOMPARE(a.status, 0);
            QDomDocument doc;
            QVERIFY2(doc.setContent(a.body), r.second);
            QCOMPARE(doc.documentElement().tagName(), QString(r.second));
        }
        QCOMPARE(store.handle(ConfigStore::Call::Set, 224, -1, "<SystemLogConfig\r\nMaxDay=\"7\"\r\n/>", true).status, 0);
        QVERIFY(store.document(204).contains("MaxDay=\"7\""));
        QVERIFY(store.document(204).contains("StorePolicy=\"OVERWRITE\""));
        QCOMPARE(store.handle(ConfigStore::Call::Set, 227, -1, "<MiscConfig\r\nLanguage=\"zh_cn\"\r\n/>", true).status, 0);
        QVERIFY(store.document(205).contains("Language=\"zh_cn\""));
        QCOMPARE(store.handle(ConfigStore::Call::Set, 228, -1,
                              "<MaintainConfig\r\nEnable=\"0\"\r\nDay=\"3\"\r\nTime=\"04:30:00\"\r\n/>", true).status, 0);
        QVERIFY(store.document(206).contains("Time=\"04:30:00\""));
    }

    // a drive-away started with 1528 counts down from IotAlarmTime, read back by 1529
    void driveAwayRunsItsTime()
    {
        ConfigStore store(camera(), DevSim::builtInDataDir());
        auto remain = [&] {
            QDomDocument doc;
            doc.setContent(store.handle(ConfigStore::Call::Data, 1529, -1, {}, false).body);
            return doc.documentElement().attribute("IotRemainTime").toInt();
        };
        QCOMPARE(remain(), 0);
        QVERIFY(store.document(1529).contains("IotAlarmTime=\"30\""));
        QCOMPARE(store.handle(ConfigStore::Call::Data, 1528, -1, "<IotDriveAway IotAlarmStart=\"1\"/>", true).status, 0);
        QCOMPARE(remain(), 30);
        QTest::qWait(1100);
        QCOMPARE(remain(), 29);
        store.handle(ConfigStore::Call::Data, 1528, -1, "<IotDriveAway IotAlarmStart=\"0\"/>", true);
        QCOMPARE(remain(), 0);
    }

    void commandsWithoutDocuments()
    {
        ConfigStore store(camera(), DevSim::builtInDataDir());
        QCOMPARE(store.handle(ConfigStore::Call::Cmd, 1027, -1, "", true).status, 0);   // action
        QVERIFY(store.handle(ConfigStore::Call::Cmd, 1007, -1, "", true).reboot);
        QVERIFY(store.handle(ConfigStore::Call::Cmd, 1096, -1, "", true).restore);
        QCOMPARE(store.handle(ConfigStore::Call::Get, 999, -1, {}, false).status, -2);
        QCOMPARE(store.handle(ConfigStore::Call::Set, 620, -1, "not xml", true).status, -1);
        // a write to a code without a seed creates its document
        QCOMPARE(store.handle(ConfigStore::Call::Set, 1403, -1, "<RegionDetection Enable=\"1\" />", true).status, 0);
        QVERIFY(store.document(1402).contains("Enable=\"1\""));
    }

    // the media writes land in the whole-media document; one with elements side by side
    // (capture and play volume) merges each into its own element
    void mediaWritesMergeEachElement()
    {
        ConfigStore store(camera(), DevSim::builtInDataDir());
        QVERIFY(store.document(500).startsWith("<MediaConfig>"));
        QVERIFY(!store.document(500).contains("${"));
        QCOMPARE(store.handle(ConfigStore::Call::Set, 527, -1, "\n<Capture\nVolume=\"33\"/>\n<Play\nVolume=\"44\"/>", true).status, 0);
        QCOMPARE(store.handle(ConfigStore::Call::Set, 522, -1, "<Audio>\n<Encode\nEnable=\"0\"\nBitRate=\"32000\"/>\n</Audio>", true).status, 0);
        QDomDocument doc;
        QVERIFY(doc.setContent(store.document(500)));
        const QDomElement audio = doc.documentElement().firstChildElement("Audio");
        QCOMPARE(audio.firstChildElement("Capture").attribute("Volume"), QString("33"));
        QCOMPARE(audio.firstChildElement("Play").attribute("Volume"), QString("44"));
        QCOMPARE(audio.firstChildElement("Encode").attribute("BitRate"), QString("32000"));
        QCOMPARE(audio.firstChildElement("Encode").attribute("SampleRate"), QString("8000"));
        // the video encoder is not the audio one
        const QDomElement enc = doc.documentElement().firstChildElement("Video").firstChildElement("Encode");
        QCOMPARE(enc.firstChildElement("EncodeConfig").attribute("BitRate"), QString::number(camera().main.bitRate / 1000));
        QVERIFY(!store.document(501).contains("Volume"));
    }

    void answerFaultsPerCodeAndTheLog()
    {
        ConfigStore store(camera(), DevSim::builtInDataDir());
        const QByteArray before = store.document(500);
        // a refusing status leaves the document as it was; one-shot faults go after one use
        store.setAnswerFault(526, ConfigStore::Fault::Status, false, -3);
        QCOMPARE(store.handle(ConfigStore::Call::Set, 526, -1, "<JpegConfig\nQuality=\"21\"\n/>", true).status, -3);
        QCOMPARE(store.document(500), before);
        QCOMPARE(store.handle(ConfigStore::Call::Set, 526, -1, "<JpegConfig\nQuality=\"21\"\n/>", true).status, 0);
        QVERIFY(store.document(500).contains("Quality=\"21\""));
        // lasting faults stay until cleared
        store.setAnswerFault(305, ConfigStore::Fault::Silent, true);
        QVERIFY(store.handle(ConfigStore::Call::Get, 305, -1, {}, false).silent);
        QVERIFY(store.handle(ConfigStore::Call::Get, 305, -1, {}, false).silent);
        store.clearAnswerFaults();
        QVERIFY(!store.handle(ConfigStore::Call::Get, 305, -1, {}, false).silent);
        // malformed, cut and given bodies
        store.setAnswerFault(305, ConfigStore::Fault::Malformed);
        QDomDocument doc;
        QVERIFY(!doc.setContent(store.handle(ConfigStore::Call::Get, 305, -1, {}, false).body));
        store.setAnswerFault(305, ConfigStore::Fault::Cut);
        const QByteArray cut = store.handle(ConfigStore::Call::Get, 305, -1, {}, false).body;
        QCOMPARE(cut, store.document(305).left(store.document(305).size() / 2));
        store.setAnswerFault(305, ConfigStore::Fault::Body, false, 0, "<LANConfig DHCP=\"7\" />");
        QCOMPARE(store.handle(ConfigStore::Call::Get, 305, -1, {}, false).body, QByteArray("<LANConfig DHCP=\"7\" />"));
        // the log keeps code, call, channel and the body as it came, null and empty apart
        store.clearCommandLog();
        store.handle(ConfigStore::Call::Cmd, 1027, 3, "", true);
        store.handle(ConfigStore::Call::Get, 1030, -1, {}, false);
        const auto log = store.commandLog();
        QCOMPARE(log.size(), 2);
        QCOMPARE(log[0].code, 1027);
        QCOMPARE(log[0].call, ConfigStore::Call::Cmd);
        QCOMPARE(log[0].channel, 3);
        QVERIFY(log[0].hasBody && log[0].body.isEmpty());
        QVERIFY(!log[1].hasBody);
        QVERIFY(log[1].timeMs >= log[0].timeMs);
    }

    void recorderAccountWritesActByOperationType()
    {
        DeviceConfig nvr = camera();
        nvr.recorder = true;
        ConfigStore store(nvr, DevSim::builtInDataDir());
        auto account = [](int op, const QByteArray &name, const QByteArray &email) {
            return "<UserConfig>\r\n<Account\r\nOperationType=\"" + QByteArray::number(op) + "\"\r\nUsername=\"" +
                   name + "\"\r\nPassword=\"Abcd1234\"\r\nStatus=\"1\"\r\nLoginStat=\"2\"\r\nEmail=\"" + email +
                   "\"\r\nLocalAuthority=\"000000000\"\r\nRemoteAuthority=\"000000000\"\r\n/>\r\n</UserConfig>";
        };
        auto emailOf = [&](const QString &name) -> QString {
            QDomDocument doc;
            if (!doc.setContent(store.document(2510)))
                return "<unreadable>";
            for (QDomElement e = doc.documentElement().firstChildElement("Account"); !e.isNull();
                 e = e.nextSiblingElement("Account"))
                if (e.attribute("Username") == name)
                    return e.attribute("Email");
            return "<none>";
        };
        struct Step {
            const char *what;
            int op;
            QByteArray name, email;
            QStringList openLogins;
            int status;
            const char *user;      // checked afterwards
            const char *emailAfter;
        };
        const Step steps[] = {
            {"add", 1, "op&amp;&quot;q", "a@b.c", {}, 0, "op&\"q", "a@b.c"},
            {"add of a taken name", 1, "op&amp;&quot;q", "x@y.z", {}, 1, "op&\"q", "a@b.c"},
            {"replace", 3, "op&amp;&quot;q", "new@b.c", {}, 0, "op&\"q", "new@b.c"},
            {"replace of an unknown name", 3, "nobody", "n@b.c", {}, 2, "nobody", "<none>"},
            {"remove of a login held elsewhere", 2, "admin", "", {"admin"}, 3, "admin", ""},
            {"remove", 2, "op&amp;&quot;q", "", {"admin"}, 0, "op&\"q", "<none>"},
            {"remove of an unknown name", 2, "nobody", "", {}, 2, "nobody", "<none>"},
            {"unknown operation", 7, "guest", "", {}, -1, "guest", "guest@vantora.test"},
        };
        for (const Step &s : steps) {
            // names go out escaped; "user" is the name as read back
            const auto a = store.handle(ConfigStore::Call::Set, 2530, -1, account(s.op, s.name, s.email), true,
                                        s.openLogins);
            QVERIFY2(a.status == s.status, s.what);
            QVERIFY2(emailOf(QString::fromUtf8(s.user)) == QString::fromUtf8(s.emailAfter), s.what);
        }
        // the untouched accounts and the list's own attributes stay
        QVERIFY(store.document(2510).contains("MaxUserNum=\"16\""));
        QCOMPARE(emailOf("guest"), QString("guest@vantora.test"));
        QVERIFY(!store.document(2510).contains("OperationType"));
    }

    void recorderDocumentsArePerChannel()
    {
        DeviceConfig nvr = camera();
        nvr.recorder = true;
        nvr.channels = 4;
        ConfigStore store(nvr, DevSim::builtInDataDir());
        QVERIFY(store.document(3500).contains("DiskNum=\"1\""));   // the recorder's own seed
        store.handle(ConfigStore::Call::Set, 2555, 1, "<Video><OSD Title=\"Door\" /></Video>", true);
        // the channel also comes from a ChannelId in the body
        auto a = store.handle(ConfigStore::Call::Set, 2550, -1, "<REQUEST_PARAM\r\nChannelId=\"1\"\r\n/>", true);
        QVERIFY(a.hasBody);
        QVERIFY(a.body.contains("Door"));
        QVERIFY(!store.document(2550, 0).contains("Door"));
        QCOMPARE(store.document(3803).count("<ChannelInfo "), 4);
    }

    // a camera's one overlay shows in both media reads; titles are GBK hex
    void cameraOverlayIsOneForBothReads()
    {
        DeviceConfig cam = camera();
        cam.name = QString::fromUtf8("\xe5\xa4\xa7\xe9\x97\xa8 Gate");   // "大门 Gate"
        ConfigStore store(cam, DevSim::builtInDataDir());
        QVERIFY(store.document(501).contains("Title=\"B4F3C3C520476174" "65\""));
        QCOMPARE(store.title(), cam.name);
        const QByteArray write = "<Overlay\nEnable=\"1\"\nTransparency=\"2\"\nChanID=\"\"\n>"
                                 "\n<TimeOverlay\nPosX=\"1\"\nPosY=\"1\"\nFormat=\"YYYY-MM-DD hh:mm:ss\"\nWeekDisplayEn=\"1\" />"
                                 "\n<TitleOverlay\nPosX=\"3\"\nPosY=\"3\"\nTitle=\"4142\" />\n</Overlay>";
        QCOMPARE(store.handle(ConfigStore::Call::Set, 525, -1, write, true).status, 0);
        for (int code : {500, 501})
            QVERIFY2(store.document(code).contains("Title=\"4142\""), qPrintable(QString::number(code)));
        QDomDocument doc;
        QVERIFY(doc.setContent(store.document(501)));
        QCOMPARE(doc.documentElement().tagName(), QString("Video"));
        QVERIFY(!doc.documentElement().hasAttribute("ChannelId"));
        QCOMPARE(doc.documentElement().firstChildElement("Overlay").attribute("Transparency"), QString("2"));
        QVERIFY(doc.documentElement().firstChildElement("EncodeConfig").hasAttribute("BitRate"));   // media values stay
        store.setTitle("Yard");
        QCOMPARE(store.title(), QString("Yard"));
        QVERIFY(store.document(501).contains(QByteArray("Yard").toHex().toUpper()));
    }

    // recorder titles per channel: the request's ChannelId ("0xff" included) picks the
    // channel; a write names its channels, with or without the leading count line
    void recorderTitlesPerChannel()
    {
        DeviceConfig nvr = camera();
        nvr.recorder = true;
        nvr.channels = 4;
        ConfigStore store(nvr, DevSim::builtInDataDir());
        auto read = [&](const QByteArray &id) {
            return store.handle(ConfigStore::Call::Get, 2550, -1, "<REQUEST_PARAM\r\nChannelId=\"" + id + "\"\r\n/>", true);
        };
        QVERIFY(read("2").body.contains("ChannelId=\"2\""));
        QCOMPARE(store.title(2), QString("CH3"));
        QVERIFY(read("0xff").body.contains("ChannelId=\"255\""));
        auto overlay = [](int ch, const QByteArray &title) {
            return "\r\n<Overlay\r\nChannelId=\"" + QByteArray::number(ch) + "\"\r\nEnable=\"1\"\r\nTransparency=\"0\"\r\n>"
                   "\r\n<TimeOverlay\r\nPosX=\"1\"\r\nPosY=\"1\"\r\nFormat=\"x\"\r\n/>"
                   "\r\n<TitleOverlay\r\nPosX=\"3\"\r\nPosY=\"3\"\r\nOsdTitle=\"" + title.toHex() + "\"\r\n/>\r\n</Overlay>";
        };
        QCOMPARE(store.handle(ConfigStore::Call::Set, 2555, -1, overlay(1, "Door"), true).status, 0);
        QCOMPARE(store.title(1), QString("Door"));
        const QByteArray two = "ChannelCount=2" + overlay(0, "East") + "\r\n" + overlay(3, "West") + "\r\n";
        QCOMPARE(store.handle(ConfigStore::Call::Set, 2555, -1, two, true).status, 0);
        QCOMPARE(store.title(0), QString("East"));
        QCOMPARE(store.title(3), QString("West"));
        QCOMPARE(store.title(1), QString("Door"));
        QCOMPARE(store.title(2), QString("CH3"));
        QCOMPARE(store.handle(ConfigStore::Call::Set, 2555, -1, "ChannelCount=1\r\n<Overlay ChannelId=\"x\" />", true).status, -1);
        store.setTitle("Gate", 2);
        QVERIFY(read("2").body.contains(QByteArray("Gate").toHex().toUpper()));
    }

    // with "channel_cameras" a channel is online when a devsim camera takes its login, or
    // holds an RTSP camera, as its 3803 entry tells
    void recorderChannelStatesFollowItsCameras()
    {
        DevSimConfig c;
        c.dataDir = DevSim::builtInDataDir();
        DeviceConfig cam = camera();
        cam.address = "127.0.97.21";
        cam.password = "campw";
        DeviceConfig nvr = camera();
        nvr.serial = "NVR1";
        nvr.recorder = true;
        nvr.channels = 4;
        nvr.address = "127.0.97.22";
        nvr.channelCamerasGiven = true;
        auto channel = [](int n, const QByteArray &address, const QByteArray &protocol, const QByteArray &password) {
            DeviceConfig::ChannelCamera ch;
            ch.channel = n;
            ch.address = address;
            ch.protocol = protocol;
            ch.password = password;
            return ch;
        };
        nvr.channelCameras = {channel(1, "127.0.97.21", "ZEL", "campw"), channel(2, "127.0.97.23", "RTSP", "x"),
                              channel(3, "127.0.97.24", "ZEL", "campw"), channel(4, "127.0.97.21", "ZEL", "wrong")};
        c.devices << cam << nvr;
        DevSim sim;
        QString e;
        QVERIFY2(sim.start(c, &e), qPrintable(e));
        QCOMPARE(sim.device(1)->nvrChannelStates(), QByteArray("1100"));
        const QByteArray list = sim.device(1)->nvrChannelList();
        QVERIFY(list.contains("IpAddr=\"127.0.97.24\" Protocol=\"ZEL\" ChannnelName=\"434833\" Status=\"5\""));
        // the RTSP channel is online in the list as in the states, with the camera's stream port
        QVERIFY(list.contains("IpAddr=\"127.0.97.23\" Protocol=\"RTSP\" ChannnelName=\"434832\" Status=\"2\""));
        QVERIFY(list.contains("RtspMainResPort=\"8091\" RtspMainResPath=\"main\" RtspSubResPort=\"8091\" RtspSubResPath=\"sub\""));
        sim.stop();
    }

    // the program: devsim --config FILE on loopback, reachable through the SDK, ended by SIGTERM
    void programServesItsDevices()
    {
        vantora::test::TempProgramDir dir;
        const quint16 port = vantora::test::freeTcpPort();
        const QString cfg = dir.writeFile("sim.json",
            QString("{\"data_dir\":\"%1\",\"devices\":[{\"name\":\"P\",\"port\":%2,\"password\":\"pp\"}]}")
                .arg(DevSim::builtInDataDir()).arg(port).toUtf8());
        QProcess sim;
        sim.start(vantora::test::executable("devsim"), {"--config", cfg});
        QVERIFY(sim.waitForStarted());
        DVK_Init();
        int64_t h = 0;
        QVERIFY(waitFor([&] { return (h = DVK_Loc_Login("127.0.0.1", port, "admin", "pp", nullptr, "", -1)) > 0; }, 5000));
        DVK_Loc_Logout(h);
        DVK_Cleanup();
        sim.terminate();
        QVERIFY(sim.waitForFinished(5000));
        QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
        QCOMPARE(sim.exitCode(), 0);

        QProcess bad;
        bad.start(vantora::test::executable("devsim"), {"--config", dir.filePath("missing.json")});
        QVERIFY(bad.waitForFinished(5000));
        QCOMPARE(bad.exitCode(), 1);
        QVERIFY(bad.readAllStandardError().contains("cannot read"));
    }
};

VANTORA_TEST_MAIN_CORE(TestDevsim)
#include "tst_devsim.moc"
