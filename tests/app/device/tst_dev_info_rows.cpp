// Device record defaults, stored rows and the conversions between them.

#include "dev_info_convert.h"
#include "dev_info_manager.h"
#include "dkv_dev_info.h"
#include "t_db_dev_info.h"
#include "t_dev_group_info.h"
#include "t_nvr_channel_name.h"
#include "test_support.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstring>
#include <memory>

class TstDevInfoRows : public QObject {
    Q_OBJECT

    static std::unique_ptr<DKV_DEV_INFO> fresh()
    {
        auto d = std::make_unique<DKV_DEV_INFO>();
        resetDevInfo(d.get());
        return d;
    }

    static TDbDevInfo rowOf(const DKV_DEV_INFO &d, DbRowStyle style = DbRowStyle::SaveDevices)
    {
        TDbDevInfo row;
        std::memset(&row, 0xAB, sizeof row);   // conversion must zero what it does not write
        devInfoToDbRow(&d, &row, style);
        return row;
    }

    // Every field the stored row carries comes back.
    static void compareStored(const DKV_DEV_INFO &a, const DKV_DEV_INFO &b)
    {
        QCOMPARE(b.eDevKind, a.eDevKind);
        QCOMPARE(b.iOrder, a.iOrder);
        QCOMPARE(QByteArray(b.szDevKey), QByteArray(a.szDevKey));
        QCOMPARE(QByteArray(b.szDevName), QByteArray(a.szDevName));
        QCOMPARE(QByteArray(b.szDevId), QByteArray(a.szDevId));
        QCOMPARE(QByteArray(b.szGroupName), QByteArray(a.szGroupName));
        QCOMPARE(QByteArray(b.devLoginUser), QByteArray(a.devLoginUser));
        QCOMPARE(QByteArray(b.devLoginPassword), QByteArray(a.devLoginPassword));
        QCOMPARE(b.iPlayLayout, a.iPlayLayout);
        QCOMPARE(b.strPlayStatus, a.strPlayStatus);
        QCOMPARE(b.iCmdPort, a.iCmdPort);
        QCOMPARE(b.iPort, a.iPort);
        QCOMPARE(b.feature & DEV_FEATURE_TWO_LENSES, a.feature & DEV_FEATURE_TWO_LENSES);
    }

private slots:
    void constructedAndResetValues()
    {
        DKV_DEV_INFO d;
        QCOMPARE(int(d.isCorrectPassword), 1);
        QCOMPARE(d.streamSlots[0].dTiming0, -1.0);
        QCOMPARE(d.streamSlots[1].dTiming1, -1.0);
        d.streamSlots[0].iStreamHandle = 77;
        d.streamSlots[0].iPlayPort = 5;
        d.streamSlots[0].streamHeader[100] = 9;
        d.iWakeState = 2;
        d.funcCodes << "1700";
        d.vaServices << "cloud";
        d.bIotPtzDigScale = 1;
        resetDevInfo(&d);
        QCOMPARE(d.iPort, 554);
        QCOMPARE(d.iCmdPort, 8091);
        QCOMPARE(d.NetWorkMode, -1);
        QCOMPARE(d.isTstCard, 1);
        QCOMPARE(d.streamSlots[0].iPlayPort, 0u);
        QCOMPARE(int(d.streamSlots[0].streamHeader[100]), 0);
        QVERIFY(d.funcCodes.isEmpty());
        // constructor-only values and the stream handle survive a reset
        QCOMPARE(d.streamSlots[0].iStreamHandle, int64_t(77));
        QCOMPARE(d.iWakeState, 2);
        QCOMPARE(d.vaServices, QStringList{"cloud"});
        QCOMPARE(int(d.bIotPtzDigScale), 1);
    }

    void roundTrip_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<quint64>("feature");
        QTest::addColumn<int>("cmdPort");
        QTest::addColumn<int>("lens");
        QTest::newRow("LAN camera") << 0 << QByteArray("192.168.1.64") << quint64(0) << 8091 << 1;
        QTest::newRow("LAN recorder") << 1 << QByteArray("192.168.1.90") << quint64(0) << 555 << 1;
        QTest::newRow("cloud camera, two lenses") << 2 << QByteArray("4200001") << quint64(3) << 8091 << 2;
        QTest::newRow("cloud recorder channel") << 3 << QByteArray("4200002-CH-3") << quint64(0) << 555 << 1;
        QTest::newRow("ONVIF typed port") << 8 << QByteArray("10.0.0.8") << quint64(0) << 80 << 1;
    }

    void roundTrip()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, key);
        QFETCH(quint64, feature);
        QFETCH(int, cmdPort);
        QFETCH(int, lens);
        auto a = fresh();
        a->eDevKind = kind;
        a->iOrder = 7;
        copyText(a->szDevKey, key);
        copyText(a->szDevName, QByteArray("Front door \xE5\x89\x8D"));
        copyText(a->szDevId, QByteArray("SN123456789"));
        copyText(a->szGroupName, QByteArray("Yard"));
        copyText(a->devLoginUser, QByteArray("admin"));
        copyText(a->devLoginPassword, QByteArray("p\"w'<d>&"));
        a->iPlayLayout = (2 << 16) | 5;
        a->strPlayStatus = "2:1,0,1-2,1,0-";
        a->iCmdPort = cmdPort;
        a->iPort = 9554;
        a->feature = feature;

        const TDbDevInfo row = rowOf(*a);
        QCOMPARE(row.iLensCount, lens);
        QVERIFY(std::all_of(row.reserved0, row.reserved0 + 4, [](uint8_t b) { return b == 0; }));
        QVERIFY(std::all_of(row.reserved2, row.reserved2 + 16, [](uint8_t b) { return b == 0; }));

        // through the stored bytes, as the database hands them back
        TDbDevInfo back;
        QCOMPARE(TDbDevInfo::fromBytes(row.toBytes(), &back), int(DB_ROW_OK));
        QCOMPARE(back.toBytes(), row.toBytes());
        auto b = std::make_unique<DKV_DEV_INFO>();
        QCOMPARE(dbRowToDevInfo(back, b.get(), "Default group"), int(DB_ROW_OK));
        compareStored(*a, *b);
        QCOMPARE(b->iChannelCount, lens == 2 ? 2 : 0);
    }

    void rowToRecordDefaults_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("rowCmdPort");
        QTest::addColumn<int>("rowPort");
        QTest::addColumn<int>("cmdPort");
        QTest::addColumn<int>("port");
        QTest::newRow("ONVIF by hand keeps 80") << 8 << 80 << 0 << 80 << 554;
        QTest::newRow("ONVIF searched keeps 81") << 4 << 81 << 8000 << 81 << 8000;
        // a row with a port of its own keeps it; one without gets the kind's default
        QTest::newRow("camera without a port gets 8091") << 0 << 0 << -5 << 8091 << 554;
        QTest::newRow("camera keeps 8092") << 0 << 8092 << 0 << 8092 << 554;
        QTest::newRow("recorder without a port gets 555") << 1 << 0 << 554 << 555 << 554;
        QTest::newRow("recorder keeps 18555") << 1 << 18555 << 554 << 18555 << 554;
        QTest::newRow("recorder's unset 8091 gets 555") << 1 << 8091 << 0 << 555 << 554;
        QTest::newRow("cloud recorder's 8091 gets 555") << 3 << 8091 << 1 << 555 << 1;
        QTest::newRow("video server without a port gets 8091") << 5 << -1 << 0 << 8091 << 554;
        QTest::newRow("port beyond 65535 gets the default") << 0 << 70000 << 0 << 8091 << 554;
    }

    void rowToRecordDefaults()
    {
        QFETCH(int, kind);
        QFETCH(int, rowCmdPort);
        QFETCH(int, rowPort);
        TDbDevInfo row;
        std::memset(&row, 0, sizeof row);
        row.iDevKind = kind;
        row.iCmdPort = rowCmdPort;
        row.iPort = rowPort;
        std::strcpy(row.szId, "10.1.1.1");
        auto d = std::make_unique<DKV_DEV_INFO>();
        QCOMPARE(dbRowToDevInfo(row, d.get(), QString::fromUtf8("默认分组")), 0);
        QTEST(d->iCmdPort, "cmdPort");
        QTEST(d->iPort, "port");
        QCOMPARE(QString::fromUtf8(d->szGroupName), QString::fromUtf8("默认分组"));
        QCOMPARE(d->iChannelCount, 0);
        QCOMPARE(d->NetWorkMode, -1);
    }

    void saveAndNameRowsDiffer()
    {
        auto d = fresh();
        d->eDevKind = 1;
        d->iPlayLayout = 16;
        QCOMPARE(rowOf(*d, DbRowStyle::SaveDevices).iLensCount, 1);
        QCOMPARE(rowOf(*d, DbRowStyle::SaveDevices).iPlayLayout, 16);
        QCOMPARE(rowOf(*d, DbRowStyle::NameRecord).iLensCount, 0);
        QCOMPARE(rowOf(*d, DbRowStyle::NameRecord).iPlayLayout, 0);
        d->eDevKind = 0;
        d->feature = DEV_FEATURE_TWO_LENSES;
        QCOMPARE(rowOf(*d, DbRowStyle::NameRecord).iLensCount, 2);
        TDbDevInfo zero;
        std::memset(&zero, 1, sizeof zero);
        devInfoToDbRow(nullptr, &zero);
        QCOMPARE(zero.toBytes(), QByteArray(sizeof zero, '\0'));
    }

    void longTextsAreCutToTheRow()
    {
        auto d = fresh();
        std::memset(d->devLoginPassword, 'x', sizeof d->devLoginPassword - 1);
        std::memset(d->szDevName, 'n', sizeof d->szDevName - 1);
        d->strPlayStatus.assign(2000, '7');
        const TDbDevInfo row = rowOf(*d);
        QCOMPARE(qstrlen(row.szPassword), 31u);
        QCOMPARE(qstrlen(row.szName), 63u);
        QCOMPARE(qstrlen(row.szPlayStatus), 1279u);
    }

    void shortOrCorruptRowsAreRefused()
    {
        auto d = fresh();
        copyText(d->szDevKey, QByteArray("1.2.3.4"));
        const QByteArray good = rowOf(*d).toBytes();
        TDbDevInfo out;
        std::memset(&out, 0x5A, sizeof out);
        const QByteArray before = out.toBytes();
        QString error;
        QCOMPARE(TDbDevInfo::fromBytes(good.left(good.size() - 1), &out, &error), int(DB_ROW_SIZE));
        QVERIFY(!error.isEmpty());
        QCOMPARE(TDbDevInfo::fromBytes(good + 'x', &out), int(DB_ROW_SIZE));
        QCOMPARE(TDbDevInfo::fromBytes(QByteArray(), &out), int(DB_ROW_SIZE));
        QCOMPARE(TDbDevInfo::fromBytes(nullptr, 1648, &out), int(DB_ROW_NULL));

        QByteArray bad = good;
        std::memset(bad.data() + offsetof(TDbDevInfo, szPlayStatus), '9', 1280);
        error.clear();
        QCOMPARE(TDbDevInfo::fromBytes(bad, &out, &error), int(DB_ROW_CORRUPT));
        QVERIFY(error.contains("szPlayStatus"));
        bad = good;
        const int32_t kind = 42;
        bad.replace(int(offsetof(TDbDevInfo, iDevKind)), 4, QByteArray(reinterpret_cast<const char *>(&kind), 4));
        QCOMPARE(TDbDevInfo::fromBytes(bad, &out), int(DB_ROW_CORRUPT));
        QCOMPARE(out.toBytes(), before);   // refused rows write nothing

        // a corrupt row given straight to the conversion leaves a reset record
        TDbDevInfo row;
        std::memcpy(&row, good.constData(), sizeof row);
        std::memset(row.szId, 'k', sizeof row.szId);
        auto r = std::make_unique<DKV_DEV_INFO>();
        QCOMPARE(dbRowToDevInfo(row, r.get(), "g"), int(DB_ROW_CORRUPT));
        QCOMPARE(r->szDevKey[0], '\0');
        QCOMPARE(dbRowToDevInfo(row, nullptr, "g"), int(DB_ROW_NULL));
    }

    void groupAndChannelNameRows()
    {
        TDevGroupInfo g = TDevGroupInfo::make(QString::fromUtf8("车库"));
        g.iGroupValue1 = 1;
        TDevGroupInfo g2;
        QCOMPARE(TDevGroupInfo::fromBytes(g.toBytes(), &g2), 0);
        QCOMPARE(g2.groupName(), QString::fromUtf8("车库"));
        QCOMPARE(g2.iGroupValue1, 1);
        QCOMPARE(TDevGroupInfo::fromBytes(g.toBytes().left(143), &g2), int(DB_ROW_SIZE));
        QByteArray bad = g.toBytes();
        std::memset(bad.data() + 8, 'a', 128);
        QCOMPARE(TDevGroupInfo::fromBytes(bad, &g2), int(DB_ROW_CORRUPT));

        const TNvrChannelName n = TNvrChannelName::make("admin", "SN1", 3, QString::fromUtf8("大门"));
        QCOMPARE(QByteArray(n.szChannelName).toHex(), QByteArray("b4f3c3c5"));   // GBK bytes
        TNvrChannelName n2;
        QCOMPARE(TNvrChannelName::fromBytes(n.toBytes(), &n2), 0);
        QCOMPARE(n2.channelName(), QString::fromUtf8("大门"));
        QCOMPARE(n2.iChannel, 3);
        QCOMPARE(TNvrChannelName::fromBytes(n.toBytes().left(700), &n2), int(DB_ROW_SIZE));

        // a long name is cut on a character boundary, never in the middle of one
        const TNvrChannelName cut = TNvrChannelName::make("o", "d", 1, QString(200, QChar(0x5927)));
        QCOMPARE(qstrlen(cut.szChannelName), 254u);
        QCOMPARE(cut.channelName(), QString(127, QChar(0x5927)));
    }

    void cloudEntries_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<uint>("kind");
        QTest::addColumn<uint>("online");
        QTest::addColumn<int>("channels");
        QTest::addColumn<QByteArray>("states");
        QTest::addColumn<QByteArray>("group");
        QTest::newRow("online, wrong password")
            << QByteArray(R"({"devId":4200001,"devIsOnline":1,"isCorrectPassword":0,"devType":100})")
            << 2u << 2u << 0 << QByteArray() << QByteArray("Default");
        QTest::newRow("offline recorder channels")
            << QByteArray(R"({"devId":4200002,"devIsOnline":0,"devType":201,"devChannelCount":4,"devChannelStates":"1101","groupId":9,"groupName":"Shop"})")
            << 3u << 0u << 4 << QByteArray("0000") << QByteArray("Shop");
        QTest::newRow("online recorder")
            << QByteArray(R"({"devId":"4200003","devIsOnline":1,"isCorrectPassword":true,"devType":200,"devChannelCount":2,"devChannelStates":"12"})")
            << 3u << 1u << 2 << QByteArray("12") << QByteArray("Default");
        QTest::newRow("two-lens camera")
            << QByteArray(R"({"devId":4200004,"devIsOnline":1,"feature":1})")
            << 2u << 1u << 2 << QByteArray("11") << QByteArray("Default");
    }

    void cloudEntries()
    {
        QFETCH(QByteArray, json);
        auto d = std::make_unique<DKV_DEV_INFO>();
        QCOMPARE(cloudEntryToDevInfo(QJsonDocument::fromJson(json).object(), d.get(), "Default"), 0);
        QTEST(d->eDevKind, "kind");
        QTEST(d->iOnlineState, "online");
        QTEST(d->iChannelCount, "channels");
        QTEST(QByteArray::fromStdString(d->strChannelStates), "states");
        QTEST(QByteArray(d->szGroupName), "group");
        QCOMPARE(QByteArray(d->szDevKey), QByteArray(d->szDevId));
        QCOMPARE(QByteArray(d->szDevName), QByteArray(d->szDevKey));   // no name: the key
    }

    void cloudEntryFields()
    {
        const QByteArray json = R"({"devId":4200005,"devSn":"ZX9","seq":12,"isTop":1,"isBinder":1,
            "supportPlatform":6,"devLoginUser":"u","devLoginPassword":"p","feature":10,
            "lastHeartTime":1767225600000,"devSubType":3,"isBindVersion":1,"devType":7,
            "devName":"Gate","vaServices":"a|b"})";
        auto d = std::make_unique<DKV_DEV_INFO>();
        QCOMPARE(cloudEntryToDevInfo(QJsonDocument::fromJson(json).object(), d.get(), "G"), 0);
        QCOMPARE(QByteArray(d->devSn), QByteArray("ZX9"));
        QCOMPARE(d->seq, int64_t(12));
        QCOMPARE(int(d->isTop), 1);
        QCOMPARE(d->isBinder, 1);
        QCOMPARE(d->supportPlatform, 6);
        QCOMPARE(d->feature, uint64_t(10));
        QCOMPARE(d->lastHeartTime, uint64_t(1767225600000ull));
        QCOMPARE(d->devSubType, 3);
        QCOMPARE(int(d->isBindVersion), 1);
        QCOMPARE(d->devType, 7);
        QCOMPARE(QByteArray(d->szDevName), QByteArray("Gate"));
        QCOMPARE(d->vaServices, (QStringList{"a", "b"}));
        QCOMPARE(cloudEntryToDevInfo(QJsonObject(), d.get(), "G"), -2);
    }

    void channelRecordsFromParent()
    {
        auto nvr = fresh();
        nvr->eDevKind = 1;
        copyText(nvr->szDevKey, QByteArray("192.168.1.90"));
        copyText(nvr->szDevId, QByteArray("NVRSN"));
        nvr->iChannelCount = 4;
        nvr->strChannelStates = "12";
        nvr->lLoginHandle = 33;
        const TNvrChannelName stored = TNvrChannelName::make("admin", "NVRSN", 2, QString::fromUtf8("后门"));
        DKV_DEV_INFO ch[4];
        for (int j = 1; j <= 4; ++j)
            fillChannelDevInfo(*nvr, j, j == 2 ? &stored : nullptr, &ch[j - 1]);
        QCOMPARE(ch[0].iOnlineState, 1u);
        QCOMPARE(ch[1].iOnlineState, 2u);
        QCOMPARE(ch[2].iOnlineState, 0u);
        QCOMPARE(ch[3].iOnlineState, 0u);
        QCOMPARE(ch[0].devType, 201);
        QCOMPARE(QByteArray(ch[0].szDevKey), QByteArray("192.168.1.90"));   // LAN: parent address
        QCOMPARE(QByteArray(ch[0].szDevName), QByteArray("CH_01"));
        QCOMPARE(QString::fromUtf8(ch[1].szDevName), QString::fromUtf8("后门"));
        QCOMPARE(ch[3].iChannel, 4u);
        QCOMPARE(ch[3].lLoginHandle, int64_t(33));
        QCOMPARE(ch[3].iCmdPort, 8091);   // channels keep the reset port

        nvr->iOnlineState = 2;
        nvr->eDevKind = 3;
        copyText(nvr->szDevKey, QByteArray("4200002"));
        DKV_DEV_INFO c;
        fillChannelDevInfo(*nvr, 3, &stored, &c);   // stored row is for channel 2
        QCOMPARE(c.iOnlineState, 2u);
        QCOMPARE(QByteArray(c.szDevKey), QByteArray("4200002-CH-3"));
        QCOMPARE(QByteArray(c.szDevName), QByteArray("CH_03"));
    }

    void registryLookups()
    {
        DevInfoManager reg;
        auto lan = fresh();
        copyText(lan->szDevKey, QByteArray("1.1.1.1"));
        copyText(lan->szDevId, QByteArray("SAME"));
        auto cloud = fresh();
        cloud->eDevKind = 2;
        copyText(cloud->szDevKey, QByteArray("1.1.1.1"));
        copyText(cloud->szDevId, QByteArray("SAME"));
        QCOMPARE(reg.addDevInfo("1.1.1.1", lan.get()), 0);
        QCOMPARE(reg.addDevInfo("1.1.1.1", cloud.get()), 0);
        auto dup = fresh();
        QCOMPARE(reg.addDevInfo("1.1.1.1", dup.get()), -2);
        DKV_DEV_INFO *out = nullptr;
        QCOMPARE(reg.getDevInfo("1.1.1.1", &out), 0);
        QCOMPARE(out, lan.get());   // LAN map first
        QCOMPARE(reg.getDevInfoByDevId("SAME", &out), 0);
        QCOMPARE(out, cloud.get()); // cloud map first
        QCOMPARE(reg.getChannelInfoByDevId("SAME", -1, &out), -2);
        QVERIFY(!out);
        QCOMPARE(reg.getChannelInfoByDevId("SAME", 1, &out), -1);
        QVERIFY(reg.isDevInfoValid(lan.get()));
        QCOMPARE(reg.delDevInfo("1.1.1.1"), 0);
        QVERIFY(!reg.isDevInfoValid(lan.get()));
        QCOMPARE(reg.getDevInfo("1.1.1.1", &out), -1);
        QCOMPARE(reg.delDevInfo("missing"), 0);
    }
};

VANTORA_TEST_MAIN_CORE(TstDevInfoRows)
#include "tst_dev_info_rows.moc"
