// The capability record and the parser of capability texts and algorithm lists, without
// a device: the LAN record carries no login handle, so the algorithm query it makes is
// refused by the SDK and nothing else happens.

#include "app_globals.h"
#include "dev_capability_manager.h"
#include "dkv_dev_info.h"
#include "local_config.h"
#include "test_support.h"

#include <QtTest>

#include <cstring>

namespace {

QByteArray answer(const QByteArray &keys)
{
    return "<RESPONSE_PARAM SystemConfigString=\"" + keys + "\" />";
}

void fill(DKV_DEV_INFO &d, uint32_t kind, const char *key)
{
    d.eDevKind = kind;
    std::strncpy(d.szDevKey, key, sizeof d.szDevKey - 1);
    std::strncpy(d.devLoginPassword, "secret-pw", sizeof d.devLoginPassword - 1);
    std::strncpy(d.devLoginUser, "admin", sizeof d.devLoginUser - 1);
}

bool isDefault(const TDevCapabilityInfo &c)
{
    const TDevCapabilityInfo fresh;
    for (int i = 0; i < kDevCapabilityKeyCount; ++i) {
        const TDevCapabilityKey &k = kDevCapabilityKeys[i];
        if (k.flag ? c.*k.flag != fresh.*k.flag : c.*k.level != fresh.*k.level)
            return false;
    }
    return true;
}

} // namespace

class TestDevCapability : public QObject {
    Q_OBJECT
    vantora::test::TempProgramDir m_dir;
    DevCapabilityManager *m = nullptr;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        appRootDir = m_dir.path();
        initLocalConfig(m_dir.path().toStdString());
        m = DevCapabilityManager::instance();
        QCOMPARE(DevCapabilityManager::instance(), m);
    }

    void freshRecordHasOnlyTheFiveDefaultOnFlags()
    {
        // the table covers every flag once or more, each row's flag starts at its initial value
        const TDevCapabilityInfo c;
        QSet<const void *> seen;
        int on = 0;
        for (int i = 0; i < kDevCapabilityKeyCount; ++i) {
            const TDevCapabilityKey &k = kDevCapabilityKeys[i];
            const void *field = k.flag ? static_cast<const void *>(&(c.*k.flag)) : &(c.*k.level);
            QCOMPARE(k.flag ? uint32_t(c.*k.flag) : c.*k.level, k.initial);
            if (!seen.contains(field) && k.initial)
                ++on;
            seen.insert(field);
        }
        QCOMPARE(seen.size(), 100);
        QCOMPARE(on, 5);
        QVERIFY(c.no_ddns && c.no_adsl && c.no_platform && c.no_record && c.no_log);
        QCOMPARE(c.iPort, 0);
        QVERIFY(!c.pDevice && !c.szDevKey[0]);

        DKV_DEV_INFO unknown;
        fill(unknown, DEV_KIND_CLOUD_IPC, "never-seen");
        QVERIFY(!m->hasCapability(&unknown));
        QVERIFY(isDefault(m->getCapability(&unknown)));
        QVERIFY(isDefault(m->getCapability(nullptr)));
    }

    void parsesCapabilityTexts_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("expect");   // "field=value" of the flags that differ from fresh
        QTest::newRow("substring rule and pair order")
            << answer("iot_ptz_control,no_picture_capture")
            << QStringList{"ptz_control=1"};   // "picture_capture" is set, then cleared
        QTest::newRow("picture capture alone") << answer("picture_capture") << QStringList{"picture_capture=1"};
        QTest::newRow("starlight base then super")
            << answer("SUPER_STARLIGHT_ADD,BASE_STARLIGHT_ADD") << QStringList{"starlight=2"};
        QTest::newRow("starlight base") << answer("BASE_STARLIGHT_ADD") << QStringList{"starlight=1"};
        QTest::newRow("no_ddns clears DDNS") << answer("no_ddns,audio_support")
                                             << QStringList{"no_ddns=0", "audio_support=1"};
        QTest::newRow("semi-auto exposure sets both flags")
            << answer("EXPSOURE_SEMIAUTO_MODE")
            << QStringList{"EXPSOURE_SEMIAUTO_MODE=1", "EXPSOURE_SEMIAUTO_MODE_2=1"};
        QTest::newRow("cloud password sets both flags")
            << answer("CLOUD_PASSWORD") << QStringList{"CLOUD_PASSWORD=1", "CLOUD_PASSWORD_2=1"};
        QTest::newRow("qr code flag is set by its key") << answer("no_qr_code") << QStringList{"no_qr_code=1"};
        QTest::newRow("flags of two answers add up")
            << answer("no_log") + answer("SupportHCM,zh_cn") << QStringList{"no_log=0", "SupportHCM=1", "zh_cn=1"};
        QTest::newRow("other elements are not read")
            << QByteArray("<OTHER SystemConfigString=\"audio_support\"/>") << QStringList{};
        QTest::newRow("nested is not a child of the root")
            << QByteArray("<X>") + answer("audio_support") + "</X>" << QStringList{};
        QTest::newRow("malformed: nothing, also of the good part")
            << answer("audio_support") + "<RESPONSE_PARAM SystemConfigString=\"zh_cn\"" << QStringList{};
        QTest::newRow("no attribute") << QByteArray("<RESPONSE_PARAM/>") << QStringList{};
    }
    void parsesCapabilityTexts()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, expect);
        TDevCapabilityInfo c;
        DKV_DEV_INFO d;
        fill(d, DEV_KIND_LAN_IPC, "lan");
        QCOMPARE(m->parseSystemConfigString(&c, &d, text.constData()), 0);
        QCOMPARE(c.pDevice, &d);
        const TDevCapabilityInfo fresh;
        // every flag that differs from a fresh record, by the names the fields carry
        QStringList got;
        static const char *const names[] = {"ptz_control", "picture_capture", "starlight", "no_ddns",
                                            "audio_support", "EXPSOURE_SEMIAUTO_MODE",
                                            "EXPSOURE_SEMIAUTO_MODE_2", "CLOUD_PASSWORD",
                                            "CLOUD_PASSWORD_2", "no_qr_code", "no_log", "SupportHCM",
                                            "zh_cn"};
        QMap<QString, uint32_t> value{{"ptz_control", c.ptz_control},
                                      {"picture_capture", c.picture_capture},
                                      {"starlight", c.starlight},
                                      {"no_ddns", c.no_ddns},
                                      {"audio_support", c.audio_support},
                                      {"EXPSOURE_SEMIAUTO_MODE", c.EXPSOURE_SEMIAUTO_MODE},
                                      {"EXPSOURE_SEMIAUTO_MODE_2", c.EXPSOURE_SEMIAUTO_MODE_2},
                                      {"CLOUD_PASSWORD", c.CLOUD_PASSWORD},
                                      {"CLOUD_PASSWORD_2", c.CLOUD_PASSWORD_2},
                                      {"no_qr_code", c.no_qr_code},
                                      {"no_log", c.no_log},
                                      {"SupportHCM", c.SupportHCM},
                                      {"zh_cn", c.zh_cn}};
        for (const char *n : names)
            if (value[n] != QMap<QString, uint32_t>{{"no_ddns", 1}, {"no_log", 1}}.value(n, 0))
                got << QString("%1=%2").arg(n).arg(value[n]);
        std::sort(got.begin(), got.end());
        std::sort(expect.begin(), expect.end());
        QCOMPARE(got, expect);
        // and nothing else moved: every flag that differs from fresh is one of those
        QSet<const void *> changed;
        for (int i = 0; i < kDevCapabilityKeyCount; ++i) {
            const TDevCapabilityKey &k = kDevCapabilityKeys[i];
            if (k.flag ? c.*k.flag != fresh.*k.flag : c.*k.level != fresh.*k.level)
                changed.insert(k.flag ? static_cast<const void *>(&(c.*k.flag)) : &(c.*k.level));
        }
        QCOMPARE(changed.size(), expect.size());
    }

    void emptyAnswerChangesNothing()
    {
        TDevCapabilityInfo c;
        c.audio_support = 1;
        DKV_DEV_INFO d;
        fill(d, DEV_KIND_LAN_IPC, "lan");
        QCOMPARE(m->parseSystemConfigString(&c, &d, ""), -1);
        QCOMPARE(m->parseSystemConfigString(&c, &d, nullptr), -1);
        QCOMPARE(m->parseAlgorithmList(&c, &d, ""), -1);
        QVERIFY(!c.pDevice);
        QCOMPARE(c.audio_support, uint8_t(1));

        // nor does it wipe a stored record
        DKV_DEV_INFO cloud;
        fill(cloud, DEV_KIND_CLOUD_IPC, "300001");
        m->updateCapability(&cloud, answer("audio_support").constData());
        QCOMPARE(m->updateCapability(&cloud, "").audio_support, uint8_t(1));
        QCOMPARE(m->getCapability(&cloud).audio_support, uint8_t(1));
    }

    void parsesAlgorithmLists_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("ha");
        auto ls = [](const char *id, const char *install) {
            return QByteArray("<ls><algorithmId>") + id + "</algorithmId><install>" + install + "</install></ls>";
        };
        QTest::newRow("HA installed") << "<Algorithms>" + ls("HA", "1") + "</Algorithms>" << 1;
        QTest::newRow("HA not installed, another is")
            << "<Algorithms>" + ls("HA", "0") + ls("FD", "1") + "</Algorithms>" << 0;
        QTest::newRow("id must be exact") << "<Algorithms>" + ls("HAX", "1") + ls("ha", "1") + "</Algorithms>" << 0;
        QTest::newRow("last install wins")
            << QByteArray("<Algorithms><ls><algorithmId>HA</algorithmId><install>1</install>"
                          "<install>0</install></ls></Algorithms>") << 0;
        QTest::newRow("second list") << "<Algorithms/><Algorithms>" + ls("HA", "1") + "</Algorithms>" << 1;
        QTest::newRow("not under Algorithms") << "<Other>" + ls("HA", "1") + "</Other>" << 0;
        QTest::newRow("malformed") << "<Algorithms>" + ls("HA", "1") << 0;
    }
    void parsesAlgorithmLists()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, ha);
        TDevCapabilityInfo c;
        DKV_DEV_INFO d;
        fill(d, DEV_KIND_LAN_IPC, "lan");
        QCOMPARE(m->parseAlgorithmList(&c, &d, text.constData()), 0);
        QCOMPARE(int(c.HA_installed), ha);
        QCOMPARE(c.pDevice, &d);
    }

    void updatesKeepOneEntryPerCloudKeyAndNoPassword()
    {
        DKV_DEV_INFO d;
        fill(d, DEV_KIND_CLOUD_NVR, "300002-CH-2");
        d.iChannel = 2;
        d.iChannelCount = 4;
        d.feature = 5;
        std::strncpy(d.szDevId, "300002", sizeof d.szDevId - 1);
        const TDevCapabilityInfo first = m->updateCapability(&d, answer("audio_support,no_ddns").constData());
        QCOMPARE(first.audio_support, uint8_t(1));
        const TDevCapabilityInfo second = m->updateCapability(&d, answer("zh_cn").constData());
        const TDevCapabilityInfo stored = m->getCapability(&d);
        for (const TDevCapabilityInfo *c : {&second, &stored}) {
            QCOMPARE(c->audio_support, uint8_t(0));   // the first answer's flags are gone
            QCOMPARE(c->no_ddns, uint8_t(1));
            QCOMPARE(c->zh_cn, uint8_t(1));
            QCOMPARE(QByteArray(c->szDevKey), QByteArray("300002-CH-2"));
            QCOMPARE(QByteArray(c->szDevId), QByteArray("300002"));
            QCOMPARE(QByteArray(c->szUser), QByteArray("admin"));
            QCOMPARE(QByteArray(c->szPassword), QByteArray());
            QCOMPARE(QByteArray(c->szDevName), QByteArray("300002-CH-2"));   // no name: the key
            QCOMPARE(QString::fromUtf8(c->szGroupName), LocalConfig::instance()->getDefaultGroupName());
            QCOMPARE(c->iPort, 554);
            QCOMPARE(c->iCmdPort, 555);
            QCOMPARE(c->iChannel, 2);
            QCOMPARE(c->iChannelCount, 4);
            QCOMPARE(c->feature, uint64_t(5));
        }
        // copies are independent values
        TDevCapabilityInfo copy = stored;
        copy.zh_cn = 0;
        QCOMPARE(m->getCapability(&d).zh_cn, uint8_t(1));
        copy = m->getCapability(&d);
        QCOMPARE(copy.zh_cn, uint8_t(1));
        QCOMPARE(QByteArray(copy.szPassword), QByteArray());

        // a LAN record is keyed by its login handle: another record with the same handle
        // shares the entry, a new handle has none
        DKV_DEV_INFO lan;
        fill(lan, DEV_KIND_LAN_IPC, "10.0.0.5:8091");
        lan.lLoginHandle = 77;
        std::strncpy(lan.szDevName, "Porch", sizeof lan.szDevName - 1);
        const TDevCapabilityInfo l = m->updateCapability(&lan, "<RESPONSE_PARAM");   // malformed
        QVERIFY(isDefault(l));
        QCOMPARE(l.iCmdPort, 8091);
        QCOMPARE(QByteArray(l.szDevName), QByteArray("Porch"));
        DKV_DEV_INFO channel;
        fill(channel, DEV_KIND_LAN_IPC, "other");
        channel.lLoginHandle = 77;
        QVERIFY(m->hasCapability(&channel));
        QCOMPARE(QByteArray(m->getCapability(&channel).szDevName), QByteArray("Porch"));
        lan.lLoginHandle = 78;
        QVERIFY(!m->hasCapability(&lan));
        QVERIFY(isDefault(m->updateCapability(nullptr, answer("zh_cn").constData())));
    }
};

QTEST_MAIN(TestDevCapability)
#include "tst_dev_capability.moc"
