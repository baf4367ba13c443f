// The hardware (1201), fill light (1300) and IoT light (1520) sections of the store: what
// each answer stores, keeps and empties, devsim's documents, and random answers.

#include "config_store.h"
#include "dev_sim.h"
#include "remote_cfg_store.h"
#include "remotecfg_fuzz_body.h"
#include "test_support.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

QString sectionOf(int code)
{
    const RemoteCfgStore *s = RemoteCfgStore::instance();
    if (code == 1201) {
        const THardwareConfigSection &h = s->HardwareConfig;
        return QString::fromStdString(h.AudioInputType + "|" + h.LightSwitch + "|" + h.LightMode + "|" + h.LightVal +
                                      "|" + h.SupportLightMode + "|" + h.HWVersion);
    }
    if (code == 1300) {
        const TLightConfigSection &l = s->LightConfig;
        return QString("%1|%2|%3|%4").arg(l.LightMode).arg(l.LightCtrl).arg(l.LightVal).arg(
            QString::fromStdString(l.LightModeRange));
    }
    const TIotLightSection &l = s->IotLight;
    return QString("%1|%2|%3|%4|%5 def %6|%7|%8|%9")
        .arg(l.IotLightMode)
        .arg(QString::fromStdString(l.IotTimingStart), QString::fromStdString(l.IotTimingEnd))
        .arg(l.IotLightOnSensitivity)
        .arg(l.IotLightOffSensitivity)
        .arg(l.DefIotLightMode)
        .arg(l.DefIotLightOnSensitivity)
        .arg(l.DefIotLightOffSensitivity)
        .arg(l.DefIotLightVal);
}

const char *const kHardware = "<HardwareConfig SupportLightMode=\"0,2\" AudioInputType=\"1\" LightMode=\"3\" "
                              "LightVal=\"80\" LightSwitch=\"0\" HWVersion=\"H2\" />";
const char *const kLight = "<LightConfig LightMode=\"2\" LightCtrl=\"1\" LightVal=\"70\" LightModeRange=\"2,0\" />";
const char *const kIot = "<RESPONSE_PARAM IotLightMode=\"1\" IotTimingStart=\"18:00:00\" IotTimingEnd=\"06:00:00\" "
                         "IotLightOnSensitivity=\"2\" IotLightOffSensitivity=\"0\" DefIotLightMode=\"3\" "
                         "DefIotLightOnSensitivity=\"1\" DefIotLightOffSensitivity=\"2\" DefIotLightVal=\"40\" />";

} // namespace

class TestRemoteCfgLightStore : public QObject {
    Q_OBJECT

private slots:
    // an earlier answer (or none), then the answer: its result and the section after it
    void answers_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("earlier");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("section");

        QTest::newRow("1201 read") << 1201 << QByteArray() << QByteArray(kHardware) << 0 << "1|0|3|80|0,2|H2";
        QTest::newRow("1201 not XML empties the section")
            << 1201 << QByteArray(kHardware) << QByteArray("not xml") << -2 << "|||||";
        QTest::newRow("1201 cut answer empties the section")
            << 1201 << QByteArray(kHardware) << QByteArray(kHardware).left(30) << -2 << "|||||";
        QTest::newRow("1201 other root: 0, empty")
            << 1201 << QByteArray(kHardware) << QByteArray("<LightConfig LightMode=\"1\"/>") << 0 << "|||||";
        QTest::newRow("1201 missing attributes store empty texts")
            << 1201 << QByteArray(kHardware) << QByteArray("<HardwareConfig LightMode=\"255\"/>") << 0 << "||255|||";

        QTest::newRow("1300 read") << 1300 << QByteArray() << QByteArray(kLight) << 0 << "2|1|70|2,0";
        QTest::newRow("1300 without LightMode changes nothing")
            << 1300 << QByteArray(kLight) << QByteArray("<LightConfig LightCtrl=\"0\" LightVal=\"5\"/>") << 0
            << "2|1|70|2,0";
        QTest::newRow("1300 other root") << 1300 << QByteArray(kLight) << QByteArray("<HardwareConfig LightMode=\"1\"/>")
                                         << -1 << "2|1|70|2,0";
        QTest::newRow("1300 not XML") << 1300 << QByteArray(kLight) << QByteArray("<<") << -1 << "2|1|70|2,0";
        QTest::newRow("1300 missing and non-numeric values store 0")
            << 1300 << QByteArray(kLight) << QByteArray("<LightConfig LightMode=\"x\" LightVal=\"99999999999\"/>") << 0
            << "0|0|0|";

        QTest::newRow("1520 read") << 1520 << QByteArray() << QByteArray(kIot) << 0
                                   << "1|18:00:00|06:00:00|2|0 def 3|1|2|40";
        QTest::newRow("1520 other root") << 1520 << QByteArray(kIot) << QByteArray("<IotLightControl IotLightMode=\"2\"/>")
                                         << -1 << "1|18:00:00|06:00:00|2|0 def 3|1|2|40";
        QTest::newRow("1520 mode default without DefIotLightVal")
            << 1520 << QByteArray(kIot)
            << QByteArray("<RESPONSE_PARAM DefIotLightMode=\"2\" DefIotLightOnSensitivity=\"0\" "
                          "DefIotLightOffSensitivity=\"1\"/>")
            << 0 << "1|18:00:00|06:00:00|2|0 def 2|0|1|-1";
        QTest::newRow("1520 DefIotLightVal without DefIotLightMode")
            << 1520 << QByteArray(kIot) << QByteArray("<RESPONSE_PARAM DefIotLightVal=\"70\" DefIotLightOnSensitivity=\"2\"/>")
            << 0 << "1|18:00:00|06:00:00|2|0 def -1|-1|-1|70";
        QTest::newRow("1520 missing DefIotLightOnSensitivity stores 0")
            << 1520 << QByteArray()
            << QByteArray("<RESPONSE_PARAM DefIotLightMode=\"1\" DefIotLightOffSensitivity=\"2\" DefIotLightVal=\"9\"/>")
            << 0 << "0|||0|0 def 1|0|2|9";
        QTest::newRow("1520 without defaults: all four -1, the five new")
            << 1520 << QByteArray(kIot) << QByteArray("<RESPONSE_PARAM IotLightMode=\"3\"/>") << 0
            << "3|||0|0 def -1|-1|-1|-1";
    }

    void answers()
    {
        QFETCH(int, code);
        QFETCH(QByteArray, earlier);
        QFETCH(QByteArray, answer);
        QFETCH(int, result);
        QFETCH(QString, section);
        RemoteCfgStore *store = RemoteCfgStore::instance();
        store->reset();
        if (!earlier.isNull())
            QCOMPARE(store->parseResponse(earlier.constData(), code), 0);
        QCOMPARE(store->parseResponse(answer.constData(), code), result);
        QCOMPARE(sectionOf(code), section);
    }

    void lostAnswerIsNotXml()
    {
        RemoteCfgStore *store = RemoteCfgStore::instance();
        store->reset();
        QCOMPARE(store->parseResponse(kHardware, 1201), 0);
        QCOMPARE(store->parseResponse(nullptr, 1201), -2);
        QCOMPARE(sectionOf(1201), QString("|||||"));
        QCOMPARE(store->parseResponse(nullptr, 1300), -1);
        QCOMPARE(store->parseResponse(nullptr, 1520), -1);
    }

    void devsimDocumentsParse()
    {
        DeviceConfig camera;
        camera.supportLightMode = "0,2,4";
        ConfigStore sim(camera, DevSim::builtInDataDir());
        RemoteCfgStore *store = RemoteCfgStore::instance();
        store->reset();
        for (int code : {1201, 1300, 1520})
            QCOMPARE(store->parseResponse(sim.document(code).constData(), code), 0);
        QCOMPARE(store->HardwareConfig.SupportLightMode, std::string("0,2,4"));
        QVERIFY(!store->HardwareConfig.AudioInputType.empty() && !store->HardwareConfig.LightVal.empty());
        QVERIFY(!store->LightConfig.LightModeRange.empty());
        QVERIFY(store->IotLight.DefIotLightVal >= 0 && !store->IotLight.IotTimingStart.empty());
    }

    // the random-answer case of the parser fuzzer reaches the three parsers
    void randomAnswers()
    {
        const QList<int> codes = RemoteCfgStore::dispatchedCodes();
        for (int code : {1201, 1300, 1520})
            QVERIFY(codes.contains(code));
        QRandomGenerator rng(75);
        const QByteArray seeds[] = {kHardware, kLight, kIot};
        for (int i = 0; i < 600; ++i) {
            QByteArray b = seeds[i % 3];
            for (int k = rng.bounded(1, 6); k > 0; --k)
                b[rng.bounded(b.size())] = char(rng.bounded(1, 256));
            b.truncate(rng.bounded(b.size() + 1));
            fuzzRemoteCfgParsers(reinterpret_cast<const uint8_t *>(b.constData()), size_t(b.size()));
        }
    }
};

VANTORA_TEST_MAIN(TestRemoteCfgLightStore)
#include "tst_remotecfg_light_store.moc"
