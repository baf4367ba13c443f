// The device registry: its lookups as one table of cases over a small fixture of LAN,
// cloud, recorder and channel records, then its loads from a real local database.

#include "dev_info_convert.h"
#include "dev_info_manager.h"
#include "local_config.h"
#include "login_flags.h"
#include "socket_log_manager.h"
#include "stavel.h"
#include "t_nvr_channel_name.h"
#include "test_support.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Records the test owns: the registry never frees them.
struct Records {
    std::vector<std::unique_ptr<DKV_DEV_INFO>> all;
    DKV_DEV_INFO *make(uint32_t kind, const char *key, const char *devId = "", const char *sn = "")
    {
        all.push_back(std::make_unique<DKV_DEV_INFO>());
        DKV_DEV_INFO *d = all.back().get();
        resetDevInfo(d);
        d->eDevKind = kind;
        copyText(d->szDevKey, key);
        copyText(d->szDevId, devId);
        copyText(d->devSn, sn);
        return d;
    }
};

QString key(const DKV_DEV_INFO *d) { return d ? QString::fromUtf8(fieldBytes(d->szDevKey)) : QString("(null)"); }

TDbDevInfo row(const char *id, const char *devId, int kind, const char *name)
{
    TDbDevInfo r;
    std::memset(&r, 0, sizeof r);
    copyText(r.szId, id);
    copyText(r.szDevId, devId);
    copyText(r.szName, name);
    r.iDevKind = kind;
    copyText(r.szUser, "admin");
    copyText(r.szPassword, "pw");
    return r;
}

} // namespace

class TestDevInfoManager : public QObject {
    Q_OBJECT

private slots:
    // the log's sender runs on the global pool, which the application waits for
    void cleanupTestCase() { SocketLogManager::instance()->stop(); }

    void lookupsFollowTheirOrderAndLevel()
    {
        Records r;
        DevInfoManager m;
        // a key in both maps; a handle in both (LAN login handle, cloud stream slot)
        DKV_DEV_INFO *lanK = r.make(DEV_KIND_LAN_IPC, "K", "ID-LAN", "SN-LAN");
        lanK->lLoginHandle = 77;
        DKV_DEV_INFO *cloudK = r.make(DEV_KIND_CLOUD_IPC, "K", "ID-CLOUD", "SN-CLOUD");
        cloudK->streamSlots[1].iStreamHandle = 77;
        // a recorder and its channels; the channel's stream handle is its own
        DKV_DEV_INFO *nvr = r.make(DEV_KIND_LAN_NVR, "10.0.0.9", "NVR1", "SN-NVR");
        nvr->lLoginHandle = 90;
        nvr->iChannelCount = 2;
        DKV_DEV_INFO *ch1 = r.make(DEV_KIND_LAN_NVR, "10.0.0.9", "NVR1", "SN-NVR");
        ch1->iChannel = 1;
        ch1->lLoginHandle = 90;
        ch1->streamSlots[0].iStreamHandle = 555;
        DKV_DEV_INFO *ch2 = r.make(DEV_KIND_LAN_NVR, "10.0.0.9", "NVR1", "SN-NVR");
        ch2->iChannel = 2;
        ch2->lLoginHandle = 90;
        // a logged-in LAN camera whose idle slots hold 0
        DKV_DEV_INFO *cam = r.make(DEV_KIND_LAN_IPC, "10.0.0.5", "CAM5", "SN5");
        cam->lLoginHandle = 5;
        // two low-power cloud cameras, one of them taken out by its network mode
        DKV_DEV_INFO *battery = r.make(DEV_KIND_CLOUD_IPC, "4321", "4321");
        battery->feature = DEV_FEATURE_BATTERY;
        battery->lLoginHandle = 1;
        DKV_DEV_INFO *mains = r.make(DEV_KIND_CLOUD_IPC, "4322", "4322");
        mains->feature = DEV_FEATURE_BATTERY;
        mains->NetWorkMode = 1;
        mains->lLoginHandle = 2;

        QCOMPARE(m.addDevInfo("K", lanK), 0);
        QCOMPARE(m.addDevInfo("K", cloudK), 0);
        QCOMPARE(m.addDevInfo("10.0.0.9", nvr), 0);
        QCOMPARE(m.addDevInfo(channelKey("10.0.0.9", 1), ch1), 0);
        QCOMPARE(m.addDevInfo(channelKey("10.0.0.9", 2), ch2), 0);
        QCOMPARE(m.addDevInfo("10.0.0.5", cam), 0);
        QCOMPARE(m.addDevInfo("4321", battery), 0);
        QCOMPARE(m.addDevInfo("4322", mains), 0);

        struct Case {
            const char *name;
            int rc;
            DKV_DEV_INFO *out;
            int expectedRc;
            DKV_DEV_INFO *expected;
        };
        std::vector<Case> cases;
        auto add = [&](const char *name, auto call, int expectedRc, DKV_DEV_INFO *expected) {
            DKV_DEV_INFO *out = reinterpret_cast<DKV_DEV_INFO *>(0x1);   // must be overwritten
            const int rc = call(&out);
            cases.push_back({name, rc, out, expectedRc, expected});
        };
        add("key in both maps: LAN first", [&](DKV_DEV_INFO **o) { return m.getDevInfo("K", o); }, 0, lanK);
        add("find on the cloud side", [&](DKV_DEV_INFO **o) { return m.findDevInfo("K", o, true); }, 0, cloudK);
        add("find on the LAN side", [&](DKV_DEV_INFO **o) { return m.findDevInfo("K", o, false); }, 0, lanK);
        add("find of an absent key", [&](DKV_DEV_INFO **o) { return m.findDevInfo("nope", o, false); }, 0, nullptr);
        add("handle in both maps: cloud first", [&](DKV_DEV_INFO **o) { return m.getDevInfoByHandle(77, o); }, 0, cloudK);
        add("channel stream handle: not a device", [&](DKV_DEV_INFO **o) { return m.getDevInfoByHandle(555, o); }, -1, nullptr);
        add("channel stream handle: channel found", [&](DKV_DEV_INFO **o) { return m.getDevOrChannelInfoByHandle(555, o); }, 0, ch1);
        add("recorder login handle: the recorder", [&](DKV_DEV_INFO **o) { return m.getDevInfoByHandle(90, o); }, 0, nvr);
        add("handle 0: a record not logged in, cloud first", [&](DKV_DEV_INFO **o) { return m.getDevInfoByHandle(0, o); }, 0, cloudK);
        add("channel 0 is the device", [&](DKV_DEV_INFO **o) { return m.getChannelInfoByDevId("NVR1", 0, o); }, 0, nvr);
        add("channel 2", [&](DKV_DEV_INFO **o) { return m.getChannelInfoByDevId("NVR1", 2, o); }, 0, ch2);
        add("channel -1", [&](DKV_DEV_INFO **o) { return m.getChannelInfoByDevId("NVR1", -1, o); }, -2, nullptr);
        add("channel of a null id", [&](DKV_DEV_INFO **o) { return m.getChannelInfoByDevId(nullptr, 1, o); }, -2, nullptr);
        add("channel 3 of two", [&](DKV_DEV_INFO **o) { return m.getChannelInfoByDevId("NVR1", 3, o); }, -1, nullptr);
        add("device id: device level only", [&](DKV_DEV_INFO **o) { return m.getDevInfoByDevId("NVR1", o); }, 0, nvr);
        add("device id null", [&](DKV_DEV_INFO **o) { return m.getDevInfoByDevId(nullptr, o); }, -1, nullptr);
        add("serial", [&](DKV_DEV_INFO **o) { return m.getDevInfoBySn("SN-LAN", o); }, 0, lanK);
        add("serial null", [&](DKV_DEV_INFO **o) { return m.getDevInfoBySn(nullptr, o); }, -1, nullptr);
        add("serial prefix is no match", [&](DKV_DEV_INFO **o) { return m.getDevInfoBySn("SN", o); }, -1, nullptr);
        for (const Case &c : cases) {
            QVERIFY2(c.rc == c.expectedRc, qPrintable(QString("%1: result %2").arg(c.name).arg(c.rc)));
            QVERIFY2(c.out == c.expected, qPrintable(QString("%1: got %2").arg(c.name, key(c.out))));
        }

        QCOMPARE(m.getLowPowerDevIds(), QList<int>{4321});

        // stream handles: stored in the registered record of the key, by its kind's map
        QCOMPARE(m.setStreamHandle("10.0.0.5", nullptr, 0, 1234), -1);
        QCOMPARE(m.setStreamHandle("absent", cam, 0, 1234), -2);
        QCOMPARE(m.setStreamHandle("10.0.0.5", cam, 1, 1234), 0);
        DKV_DEV_INFO *found = nullptr;
        QCOMPARE(m.getDevInfoByHandle(1234, &found), 0);
        QCOMPARE(found, cam);

        // handle 0 never matches through an idle slot
        Records r2;
        DevInfoManager loggedIn;
        DKV_DEV_INFO *only = r2.make(DEV_KIND_LAN_IPC, "10.0.0.7");
        only->lLoginHandle = 7;
        loggedIn.addDevInfo("10.0.0.7", only);
        QCOMPARE(loggedIn.getDevInfoByHandle(0, &found), -1);
        QCOMPARE(found, static_cast<DKV_DEV_INFO *>(nullptr));
        QCOMPARE(loggedIn.getDevOrChannelInfoByHandle(0, &found), -1);
    }

    void addDeleteAndValidity()
    {
        Records r;
        DevInfoManager m;
        DKV_DEV_INFO *first = r.make(DEV_KIND_LAN_IPC, "10.0.0.1");
        DKV_DEV_INFO *second = r.make(DEV_KIND_LAN_IPC, "10.0.0.1");
        QCOMPARE(m.addDevInfo("10.0.0.1", nullptr), -1);
        QCOMPARE(m.addDevInfo("10.0.0.1", first), 0);
        // a refused duplicate is not registered: it is not valid and may be freed
        QCOMPARE(m.addDevInfo("10.0.0.1", second), -2);
        QVERIFY(m.isDevInfoValid(first));
        QVERIFY(!m.isDevInfoValid(second));
        QVERIFY(!m.isDevInfoValid(nullptr));

        QMap<QString, DKV_DEV_INFO *> before;
        m.getDevInfoMap(before, false);
        QCOMPARE(m.delDevInfo("absent"), 0);
        QMap<QString, DKV_DEV_INFO *> after;
        m.getDevInfoMap(after, false);
        QCOMPARE(after, before);
        QCOMPARE(m.delDevInfo("10.0.0.1"), 0);
        QVERIFY(!m.isDevInfoValid(first));
        QCOMPARE(m.getDevInfo("10.0.0.1", nullptr), -1);
    }

    void addOrUpdateCopiesOrUpdatesThreeFields()
    {
        Records r;
        DevInfoManager m;
        DKV_DEV_INFO *out = nullptr;
        QCOMPARE(m.addOrUpdateDevInfo(nullptr, &out), -1);
        DKV_DEV_INFO *noKey = r.make(DEV_KIND_LAN_IPC, "");
        QCOMPARE(m.addOrUpdateDevInfo(noKey, &out), -2);

        struct Row {
            uint32_t kind;
            const char *key;
            int cmdPort;
            int expectedCmdPort;
        };
        const Row rows[] = {
            {DEV_KIND_LAN_IPC, "127.0.0.21", 80, 8091},
            {DEV_KIND_LAN_NVR, "127.0.0.22", 80, 555},
            {DEV_KIND_ONVIF, "127.0.0.23", 8899, 8899},
            {DEV_KIND_CLOUD_IPC, "5555", 80, 8091},
        };
        for (const Row &row : rows) {
            DKV_DEV_INFO *src = r.make(row.kind, row.key, "ID", "SN");
            src->iCmdPort = row.cmdPort;
            src->iPort = 9000;
            src->strChannelStates = "12";
            out = nullptr;
            QCOMPARE(m.addOrUpdateDevInfo(src, &out), 0);
            QVERIFY(out && out != src && m.isDevInfoValid(out));
            QCOMPARE(out->iCmdPort, row.expectedCmdPort);
            QCOMPARE(out->iPort, 9000);
            QCOMPARE(fieldBytes(out->szDevName), QByteArray(row.key));   // empty name: the key
            QVERIFY(out->szGroupName[0] != '\0');                           // empty group: the default
            QCOMPARE(out->strChannelStates, std::string("12"));
            r.all.emplace_back(out);   // the test frees what it added
        }

        DKV_DEV_INFO *existing = nullptr;
        QCOMPARE(m.getDevInfo("127.0.0.21", &existing), 0);
        DKV_DEV_INFO *update = r.make(DEV_KIND_LAN_NVR, "127.0.0.21");
        copyText(update->devLoginUser, "operator");
        copyText(update->devLoginPassword, "newpw");
        copyText(update->szDevName, "Renamed");
        copyText(update->szGroupName, "Other");
        update->iPort = 1;
        DKV_DEV_INFO *untouched = reinterpret_cast<DKV_DEV_INFO *>(0x2);
        QCOMPARE(m.addOrUpdateDevInfo(update, &untouched), -3);
        QCOMPARE(untouched, reinterpret_cast<DKV_DEV_INFO *>(0x2));
        QCOMPARE(fieldBytes(existing->devLoginUser), QByteArray("operator"));
        QCOMPARE(fieldBytes(existing->devLoginPassword), QByteArray("newpw"));
        QCOMPARE(fieldBytes(existing->szDevName), QByteArray("Renamed"));
        QVERIFY(fieldBytes(existing->szGroupName) != "Other");
        QCOMPARE(existing->iPort, 9000);
        QCOMPARE(existing->eDevKind, uint32_t(DEV_KIND_LAN_IPC));
    }

    void groupsKeepOneOfEachName()
    {
        DevInfoManager m;
        m.addGroup(TDevGroupInfo::make("Hall"), false);
        TDevGroupInfo again = TDevGroupInfo::make("Hall");
        again.iGroupId = 9;
        m.addGroup(again, false);
        m.addGroup(TDevGroupInfo::make("hall"), false);   // names are case-sensitive
        m.addGroup(TDevGroupInfo::make("Yard"), true);
        QStringList names;
        m.getGroupNames(names, false);
        QCOMPARE(names, QStringList({"Hall", "hall"}));
        TDevGroupInfo g;
        QVERIFY(m.getGroupInfo("Hall", g, false));
        QCOMPARE(g.iGroupId, 0);
        QVERIFY(!m.getGroupInfo("Yard", g, false));
        QVERIFY(m.getGroupInfo("Yard", g, true));
        m.removeGroup("Hall", false);
        QList<TDevGroupInfo> list;
        m.getGroupList(list, false);
        QCOMPARE(list.size(), 1);
        QCOMPARE(list[0].groupName(), QString("hall"));
    }

    // ---- loads from the local database -------------------------------------------------

    void init()
    {
        m_dir = std::make_unique<vantora::test::TempProgramDir>();
        initLocalConfig(m_dir->path().toStdString());
        QCOMPARE(cms_db_init(m_dir->path().toUtf8().constData(), 0), 0);
        localUserName = "operator";
        cloudAccountName = "cloud@example.test";
        cloudUserId = "uid-42";
    }

    void cleanup()
    {
        DevInfoManager::clearStoredDevInfoCache();
        cms_db_close();
        m_dir.reset();
    }

    void emptyGroupTableGetsTheDefaultGroupOnce()
    {
        for (int run = 0; run < 2; ++run) {
            DevInfoManager m;
            m.loadGroups(false);
            QStringList names;
            m.getGroupNames(names, false);
            QCOMPARE(names, QStringList{LocalConfig::instance()->getDefaultGroupName()});
        }
        std::vector<TDevGroupInfo> rows(8);
        int count = 8;
        QCOMPARE(cms_db_loadDeviceGroup("operator", rows.data(), &count), 0);
        QCOMPARE(count, 1);
        count = 8;
        QCOMPARE(cms_db_loadDeviceGroup("cloud@example.test", rows.data(), &count), 0);
        QCOMPARE(count, 0);   // the other side is not touched
    }

    void storedGroupsAndDevicesLoadByOwner()
    {
        TDevGroupInfo groups[2] = {TDevGroupInfo::make("Hall"), TDevGroupInfo::make("Yard")};
        QCOMPARE(cms_db_saveDeviceGroup("operator", groups, 2), 0);
        // the same key twice (another identity): the second row is refused
        TDbDevInfo rows[3] = {row("127.0.0.31", "DV_1", DEV_KIND_LAN_IPC, "First"),
                              row("127.0.0.31", "DV_2", DEV_KIND_LAN_IPC, "Duplicate"),
                              row("127.0.0.32", "DV_3", DEV_KIND_LAN_NVR, "Recorder")};
        QCOMPARE(cms_db_saveDevices("operator", rows, 3), 0);
        TDbDevInfo cloudRow = row("777", "777", DEV_KIND_CLOUD_IPC, "Cloud");
        QCOMPARE(cms_db_saveDevices("cloud@example.test", &cloudRow, 1), 0);

        DevInfoManager m;
        m.loadFromDb(false);
        QStringList names;
        m.getGroupNames(names, false);
        QCOMPARE(names, QStringList({"Hall", "Yard"}));
        QMap<QString, DKV_DEV_INFO *> lan, cloud;
        m.getDevInfoMap(lan, false);
        m.getDevInfoMap(cloud, true);
        QCOMPARE(lan.keys(), QStringList({"127.0.0.31", "127.0.0.32"}));
        QVERIFY(cloud.isEmpty());
        QCOMPARE(fieldBytes(lan.value("127.0.0.31")->szDevName), QByteArray("First"));
        QCOMPARE(lan.value("127.0.0.32")->iCmdPort, 555);
        for (DKV_DEV_INFO *d : lan)
            QVERIFY(m.isDevInfoValid(d));

        m.loadDevices(true);
        m.getDevInfoMap(cloud, true);
        QCOMPARE(cloud.keys(), QStringList{"777"});
        for (auto *map : {&lan, &cloud})
            for (DKV_DEV_INFO *d : *map) {
                m.delDevInfo(key(d));
                delete d;
            }
    }

    void recorderChannelsFromStoredNames()
    {
        // 200 channels, names stored for channels 1..128 except 7
        for (int ch = 1; ch <= NVR_CHANNEL_NAME_CAPACITY; ++ch) {
            if (ch == 7)
                continue;
            const TNvrChannelName n = TNvrChannelName::make("operator", "NVR200", ch, QString("Gate %1").arg(ch));
            QCOMPARE(cms_db_saveNVRChannelName(&n), 0);
        }
        Records r;
        DKV_DEV_INFO *nvr = r.make(DEV_KIND_LAN_NVR, "127.0.0.40", "NVR200", "SN200");
        nvr->iChannelCount = 200;
        nvr->lLoginHandle = 12;
        DevInfoManager m;
        QCOMPARE(m.loadNvrChannels(nvr), 0);
        QMap<QString, DKV_DEV_INFO *> lan;
        m.getDevInfoMap(lan, false);
        QCOMPARE(lan.size(), 200);
        auto name = [&](int ch) { return fieldBytes(lan.value(channelKey("127.0.0.40", ch))->szDevName); };
        QCOMPARE(name(1), QByteArray("Gate 1"));
        QCOMPARE(name(7), QByteArray("CH_07"));
        QCOMPARE(name(128), QByteArray("Gate 128"));
        QCOMPARE(name(129), QByteArray("CH_129"));
        QCOMPARE(name(200), QByteArray("CH_200"));
        DKV_DEV_INFO *ch200 = lan.value(channelKey("127.0.0.40", 200));
        QCOMPARE(ch200->iChannel, 200u);
        QCOMPARE(ch200->lLoginHandle, int64_t(12));
        QCOMPARE(fieldBytes(ch200->szDevKey), QByteArray("127.0.0.40"));   // LAN channels keep the address
        qDeleteAll(lan);
    }

    void recorderChannelStates_data()
    {
        QTest::addColumn<int>("deviceState");
        QTest::addColumn<QByteArray>("states");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("states 12") << 1 << QByteArray("12") << QList<int>{1, 2, 0, 0};
        QTest::newRow("device password error") << 2 << QByteArray("1103") << QList<int>{2, 2, 2, 2};
        QTest::newRow("state 3 and unknown") << 1 << QByteArray("3x1") << QList<int>{3, 0, 1, 0};
    }

    void recorderChannelStates()
    {
        QFETCH(int, deviceState);
        QFETCH(QByteArray, states);
        QFETCH(QList<int>, expected);
        Records r;
        DKV_DEV_INFO *nvr = r.make(DEV_KIND_CLOUD_NVR, "9001", "9001");
        nvr->iChannelCount = 4;
        nvr->iOnlineState = uint32_t(deviceState);
        nvr->strChannelStates = states.toStdString();
        DevInfoManager m;
        QCOMPARE(m.loadNvrChannels(nvr), 0);
        QMap<QString, DKV_DEV_INFO *> cloud;
        m.getDevInfoMap(cloud, true);
        QList<int> got;
        for (int ch = 1; ch <= 4; ++ch) {
            DKV_DEV_INFO *c = cloud.value(channelKey("9001", ch));
            QVERIFY(c);
            QCOMPARE(fieldBytes(c->szDevKey), channelKey("9001", ch).toUtf8());   // cloud channels keyed by channel
            QCOMPARE(c->devType, 201);
            got << int(c->iOnlineState);
        }
        QCOMPARE(got, expected);
        qDeleteAll(cloud);
    }

    void onlyMultiChannelDevicesHaveChannels()
    {
        Records r;
        DevInfoManager m;
        QCOMPARE(m.loadNvrChannels(nullptr), -1);
        DKV_DEV_INFO *cam = r.make(DEV_KIND_LAN_IPC, "127.0.0.50", "CAM");
        cam->iChannelCount = 2;
        QCOMPARE(m.loadNvrChannels(cam), -1);
        cam->feature = DEV_FEATURE_TWO_LENSES;
        QCOMPARE(m.loadNvrChannels(cam), 0);
        QMap<QString, DKV_DEV_INFO *> lan;
        m.getDevInfoMap(lan, false);
        QCOMPARE(lan.keys(), QStringList({"127.0.0.50-CH-1", "127.0.0.50-CH-2"}));
        qDeleteAll(lan);
    }

    void storedPlayStateComesFromTheCache()
    {
        TDbDevInfo stored = row("127.0.0.60", "DV_60", DEV_KIND_LAN_NVR, "Recorder");
        copyText(stored.szPlayStatus, "2:1,0,2-2,1,3-");
        stored.iPlayLayout = 4;
        QCOMPARE(cms_db_saveDevices("operator", &stored, 1), 0);
        Records r;
        DevInfoManager m;
        DKV_DEV_INFO *d = r.make(DEV_KIND_LAN_NVR, "127.0.0.60");
        QCOMPARE(m.loadStoredDevInfo(d), 0);
        QCOMPARE(d->strPlayStatus, std::string("2:1,0,2-2,1,3-"));
        QCOMPARE(d->iPlayLayout, 4);
        QCOMPARE(m.loadStoredDevInfo(r.make(DEV_KIND_LAN_IPC, "127.0.0.61")), -1);

        // later rows are seen only once the cache is dropped
        copyText(stored.szPlayStatus, "1:1,0,2-");
        QCOMPARE(cms_db_saveDevices("operator", &stored, 1), 0);
        QCOMPARE(m.loadStoredDevInfo(d), 0);
        QCOMPARE(d->strPlayStatus, std::string("2:1,0,2-2,1,3-"));
        DevInfoManager::clearStoredDevInfoCache();
        QCOMPARE(m.loadStoredDevInfo(d), 0);
        QCOMPARE(d->strPlayStatus, std::string("1:1,0,2-"));
    }

private:
    std::unique_ptr<vantora::test::TempProgramDir> m_dir;
};

VANTORA_TEST_MAIN(TestDevInfoManager)
#include "tst_dev_info_manager.moc"
