// Device-kind tests, error texts and the operability checks.

#include "dev_info_manager.h"
#include "device_kind.h"
#include "dkv_dev_info.h"
#include "error_texts.h"
#include "player_device.h"
#include "player_kind.h"
#include "test_support.h"
#include "vantora_client_function.h"

#include <QDateTime>

#include <cstring>
#include <memory>
#include <vector>

namespace {

std::unique_ptr<DKV_DEV_INFO> record(uint32_t kind, uint64_t feature = 0, int netMode = -1)
{
    auto d = std::make_unique<DKV_DEV_INFO>();
    resetDevInfo(d.get());
    d->eDevKind = kind;
    d->feature = feature;
    d->NetWorkMode = netMode;
    return d;
}

// A client with a registry, as the main window makes it; removed at the end.
struct ClientScope {
    VantoraClientFunction client{nullptr};
    std::vector<std::unique_ptr<DKV_DEV_INFO>> owned;
    ClientScope() { g_clientFunction = &client; }
    ~ClientScope() { g_clientFunction = nullptr; }
    DKV_DEV_INFO *add(std::unique_ptr<DKV_DEV_INFO> d, const QString &key)
    {
        client.getDevInfoManager()->addDevInfo(key, d.get());
        owned.push_back(std::move(d));
        return owned.back().get();
    }
};

} // namespace

class TstDeviceKind : public QObject {
    Q_OBJECT
private slots:
    void kinds_data()
    {
        QTest::addColumn<uint>("kind");
        QTest::addColumn<bool>("cloud");
        QTest::addColumn<bool>("nvr");
        QTest::addColumn<bool>("ipc");
        QTest::addColumn<bool>("onvif");
        QTest::newRow("0 LAN camera") << 0u << false << false << true << false;
        QTest::newRow("1 LAN recorder") << 1u << false << true << false << false;
        QTest::newRow("2 cloud camera") << 2u << true << false << true << false;
        QTest::newRow("3 cloud recorder") << 3u << true << true << false << false;
        QTest::newRow("4 ONVIF searched") << 4u << false << false << true << true;
        QTest::newRow("5 video server") << 5u << false << false << false << false;
        QTest::newRow("6 decoder") << 6u << false << false << false << false;
        QTest::newRow("7 multi decoder") << 7u << false << false << false << false;
        QTest::newRow("8 ONVIF by hand") << 8u << false << false << true << true;
        QTest::newRow("9 out of range") << 9u << false << false << false << false;
        QTest::newRow("max out of range") << 0xFFFFFFFFu << false << false << false << false;
    }

    void kinds()
    {
        QFETCH(uint, kind);
        QFETCH(bool, cloud);
        QFETCH(bool, nvr);
        QFETCH(bool, ipc);
        auto d = record(kind, DEV_FEATURE_TWO_LENSES);
        QCOMPARE(isCloudDevice(d.get()), cloud);
        QCOMPARE(isNvrDevice(d.get()), nvr);
        QCOMPARE(isIpcDevice(d.get()), ipc);
        QTEST(isOnvifDevice(d.get()), "onvif");
        QCOMPARE(isMultiChannelIpcDevice(d.get()), ipc);

        auto p = PlayerDevice::create();
        p->m_kind = static_cast<int32_t>(kind);
        p->m_feature = DEV_FEATURE_TWO_LENSES;
        QCOMPARE(isCloudPlayerDevice(p.get()), cloud);
        QCOMPARE(isCloudPlayer(p), cloud);
        QCOMPARE(isNvrPlayer(p), nvr);
        QCOMPARE(isMultiChannelIpcPlayer(p), ipc);
        QCOMPARE(p.use_count(), 1L);   // by-value forms give their copy back
    }

    void nullAnswersFalse()
    {
        QVERIFY(!isCloudDevice(nullptr) && !isNvrDevice(nullptr) && !isIpcDevice(nullptr));
        QVERIFY(!isOnvifDevice(nullptr) && !isMultiChannelIpcDevice(nullptr) && !is4GDevice(nullptr));
        QVERIFY(!isLowPowerDevice(nullptr) && !isWakeableLowPowerDevice(nullptr));
        QVERIFY(!hasDriveAwayCapability(nullptr) && !isPlayBlockedByDataPlan(nullptr));
        QVERIFY(!hasSharePermission(nullptr, "001") && !isDeviceOnline(nullptr, true));
        QVERIFY(!isCloudPlayerDevice(nullptr) && !isCloudPlayer({}) && !isNvrPlayer({}));
        QVERIFY(!is4GPlayer({}) && !isLowPowerPlayer({}) && !isPlayBlockedByDataPlanPlayer({}));
        QVERIFY(!hasSharePermissionPlayer({}, "001") && !isPlayerOnline({}));
        int w = -9;
        QVERIFY(!getLastPlayPosition(nullptr, &w, &w));
    }

    void lowPowerAnd4G_data()
    {
        QTest::addColumn<uint>("kind");
        QTest::addColumn<quint64>("feature");
        QTest::addColumn<int>("netMode");
        QTest::addColumn<int>("online4g");
        QTest::addColumn<uint>("online");
        QTest::addColumn<bool>("lowPower");
        QTest::addColumn<bool>("wakeable");
        QTest::addColumn<bool>("is4g");
        QTest::newRow("battery camera asleep") << 2u << quint64(2) << -1 << 1 << 0u << true << true << false;
        QTest::newRow("battery camera on mains mode 1") << 2u << quint64(2) << 1 << 1 << 0u << false << false << false;
        QTest::newRow("battery camera 4G") << 2u << quint64(2) << 2 << 1 << 0u << true << true << true;
        QTest::newRow("battery camera online") << 2u << quint64(2) << -1 << 1 << 1u << true << false << false;
        QTest::newRow("battery camera, 4G link down") << 2u << quint64(2) << -1 << 0 << 0u << true << false << false;
        QTest::newRow("4G camera, no battery") << 2u << quint64(0) << 2 << 0 << 0u << false << false << true;
        QTest::newRow("LAN camera with bits") << 0u << quint64(2) << 2 << 1 << 0u << false << false << false;
        QTest::newRow("cloud recorder with bits") << 3u << quint64(2) << 2 << 1 << 0u << false << false << false;
    }

    void lowPowerAnd4G()
    {
        QFETCH(uint, kind);
        QFETCH(quint64, feature);
        QFETCH(int, netMode);
        QFETCH(int, online4g);
        QFETCH(uint, online);
        auto d = record(kind, feature, netMode);
        d->onlineStatus4g = online4g;
        d->iOnlineState = online;
        QTEST(isLowPowerDevice(d.get()), "lowPower");
        QTEST(isWakeableLowPowerDevice(d.get()), "wakeable");
        QTEST(is4GDevice(d.get()), "is4g");
        auto p = PlayerDevice::create();
        p->m_kind = static_cast<int32_t>(kind);
        p->m_feature = feature;
        p->m_network_mode = netMode;
        QTEST(isLowPowerPlayer(p), "lowPower");
        QTEST(is4GPlayer(p), "is4g");
        // without a parent lookup the online test reads the 4G status of a battery camera
        QCOMPARE(isDeviceOnline(d.get(), false), online == 1 || (isLowPowerDevice(d.get()) && online4g == 1));
    }

    void serials_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<bool>("valid");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("DV_ identity") << "DV_20260501101010123" << false;
        QTest::newRow("DV then letter") << "DVX123" << true;
        QTest::newRow("dv_ lower case") << "dv_123" << true;
        QTest::newRow("Dv_ mixed case") << "Dv_123" << true;
        QTest::newRow("eight F") << "FFFFFFFF" << false;
        QTest::newRow("nine F") << "FFFFFFFFF" << false;
        QTest::newRow("seven F") << "FFFFFFF" << true;
        QTest::newRow("eight f then more") << "ffffffff12" << false;
        QTest::newRow("mixed-case F") << "FfFFFFFF" << true;
        QTest::newRow("zeros") << "00000000" << false;
        QTest::newRow("real") << "ZX1234567890" << true;
    }

    void serials()
    {
        QFETCH(QString, serial);
        QTEST(isValidDeviceSerial(serial), "valid");
    }

    void dataPlanPairs_data()
    {
        QTest::addColumn<int>("remind");
        QTest::addColumn<int>("combo");
        QTest::addColumn<bool>("blocked");
        for (int r : {-1, 0, 3, 4, 6})
            QTest::addRow("remind %d", r) << r << 0 << false;
        for (int r : {1, 2, 5})
            QTest::addRow("remind %d blocks", r) << r << 0 << true;
        QTest::newRow("combo 1") << 0 << 1 << true;
        QTest::newRow("combo 2") << 0 << 2 << false;
    }

    void dataPlanPairs()
    {
        QFETCH(int, remind);
        QFETCH(int, combo);
        QTEST(isDataPlanBlocked(remind, combo), "blocked");
    }

    void dataPlanRule_data()
    {
        QTest::addColumn<uint>("kind");
        QTest::addColumn<int>("subType");
        QTest::addColumn<int>("tst");
        QTest::addColumn<int>("combo");
        QTest::addColumn<int>("remind");
        QTest::addColumn<int>("netMode");
        QTest::addColumn<int>("online4g");
        QTest::addColumn<uint>("online");
        QTest::addColumn<bool>("blocked");
        QTest::addColumn<bool>("playerBlocked");
        QTest::newRow("offline, remind 1") << 2u << 3 << 1 << 0 << 1 << -1 << 0 << 0u << true << true;
        QTest::newRow("online on LAN, remind 1") << 2u << 3 << 1 << 0 << 1 << -1 << 0 << 1u << false << false;
        QTest::newRow("online on 4G, remind 5") << 3u << 6 << 1 << 0 << 5 << 2 << 0 << 1u << true << true;
        QTest::newRow("not a test card") << 2u << 3 << 0 << 0 << 1 << 2 << 0 << 0u << false << false;
        QTest::newRow("remind 3 only warns") << 2u << 3 << 1 << 0 << 3 << 2 << 0 << 0u << false << false;
        QTest::newRow("combo 1 on 4G") << 2u << 3 << 1 << 1 << 0 << 2 << 0 << 1u << true << true;
        QTest::newRow("combo 1 via 4G status") << 2u << 6 << 1 << 1 << 0 << -1 << 1 << 1u << true << true;
        QTest::newRow("combo 1 on LAN") << 2u << 3 << 1 << 1 << 0 << -1 << 0 << 0u << false << false;
        QTest::newRow("sub type 1: record unblocked, player blocked") << 2u << 1 << 1 << 0 << 1 << -1 << 0 << 0u << false << true;
        QTest::newRow("LAN kind never") << 0u << 3 << 1 << 1 << 1 << 2 << 1 << 0u << false << false;
    }

    void dataPlanRule()
    {
        QFETCH(uint, kind);
        QFETCH(int, subType);
        QFETCH(int, tst);
        QFETCH(int, combo);
        QFETCH(int, remind);
        QFETCH(int, netMode);
        QFETCH(int, online4g);
        QFETCH(uint, online);
        auto d = record(kind, 0, netMode);
        d->devSubType = subType;
        d->isTstCard = tst;
        d->comboType = combo;
        d->remind = remind;
        d->onlineStatus4g = online4g;
        d->iOnlineState = online;
        QTEST(isPlayBlockedByDataPlan(d.get()), "blocked");
        auto p = PlayerDevice::create();
        p->m_kind = static_cast<int32_t>(kind);
        p->devSubType = subType;
        p->isTstCard = tst;
        p->comboType = combo;
        p->remind = remind;
        p->m_network_mode = netMode;
        p->m_online_4g = static_cast<uint8_t>(online4g);
        p->m_online = static_cast<uint8_t>(online);
        QTEST(isPlayBlockedByDataPlanPlayer(p), "playerBlocked");
    }

    void sharePermissions_data()
    {
        QTest::addColumn<uint>("kind");
        QTest::addColumn<int>("binder");
        QTest::addColumn<QByteArray>("perms");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("LAN device always") << 0u << 0 << QByteArray() << "001" << true;
        QTest::newRow("owner always") << 2u << 1 << QByteArray() << "005" << true;
        QTest::newRow("shared with code") << 2u << 0 << QByteArray("001,002") << "002" << true;
        QTest::newRow("shared without code") << 3u << 0 << QByteArray("001,002") << "004" << false;
        QTest::newRow("shared, nothing") << 2u << 0 << QByteArray() << "001" << false;
    }

    void sharePermissions()
    {
        QFETCH(uint, kind);
        QFETCH(int, binder);
        QFETCH(QByteArray, perms);
        QFETCH(QString, code);
        auto d = record(kind);
        d->isBinder = binder;
        copyText(d->sharePermission, perms);
        QTEST(hasSharePermission(d.get(), code), "allowed");
        auto p = PlayerDevice::create();
        p->m_kind = static_cast<int32_t>(kind);
        p->m_is_owner = binder;
        p->m_share_permission = QString::fromLatin1(perms);
        QTEST(hasSharePermissionPlayer(p, code), "allowed");
    }

    void unterminatedPermissionsAreNotOverread()
    {
        auto d = record(2);
        std::memset(d->sharePermission, '7', sizeof d->sharePermission);
        d->isBinder = 0;
        QVERIFY(!hasSharePermission(d.get(), "001"));
        QVERIFY(hasSharePermission(d.get(), "777"));
    }

    void onlineThroughTheRegistry()
    {
        auto lanNvr = record(1);
        copyText(lanNvr->szDevKey, QByteArray("192.168.1.90"));
        copyText(lanNvr->szDevId, QByteArray("NVRSN"));
        lanNvr->iOnlineState = 1;
        auto channel = record(1);
        copyText(channel->szDevKey, QByteArray("192.168.1.90"));
        copyText(channel->szDevId, QByteArray("NVRSN"));
        channel->iChannel = 2;
        channel->iOnlineState = 0;

        // no client yet: nothing can be looked up
        QVERIFY(!isDeviceOnline(channel.get(), true));
        QVERIFY(!findDeviceInfo("NVRSN", false));

        ClientScope scope;
        DKV_DEV_INFO *parent = scope.add(std::move(lanNvr), "192.168.1.90");
        DKV_DEV_INFO *ch = scope.add(std::move(channel), "192.168.1.90-CH-2");
        QVERIFY(isDeviceOnline(ch, true));
        QVERIFY(!isDeviceOnline(ch, false));   // only its own state counts

        QCOMPARE(findDeviceInfo("NVRSN", false), parent);
        QCOMPARE(findDeviceInfo("NVRSN-CH-2", false), ch);
        QCOMPARE(findDeviceInfo("192.168.1.90-CH-2", true), ch);
        QVERIFY(!findDeviceInfo("NVRSN-CH-9", false));
        QVERIFY(!findDeviceInfo("", true));

        auto p = PlayerDevice::create();
        p->m_kind = 1;
        p->m_dev_id = "NVRSN-CH-2";
        QVERIFY(isPlayerOnline(p));
        QCOMPARE(p.use_count(), 1L);
        parent->iOnlineState = 0;
        QVERIFY(!isPlayerOnline(p));
        p->m_dev_id = "UNKNOWN";
        QVERIFY(!isPlayerOnline(p));

        // a lens of a two-lens camera asks its parent even without the recorder flag
        auto cam = record(2, DEV_FEATURE_TWO_LENSES);
        copyText(cam->szDevKey, QByteArray("4200004"));
        cam->iOnlineState = 1;
        scope.add(std::move(cam), "4200004");
        auto lens = record(2, DEV_FEATURE_TWO_LENSES);
        copyText(lens->szDevKey, QByteArray("4200004"));
        lens->iChannel = 1;
        QVERIFY(isDeviceOnline(lens.get(), false));
    }

    void channelKeys()
    {
        QCOMPARE(deviceIdFromChannelKey("4200002-CH-3"), QString("4200002"));
        QCOMPARE(deviceIdFromChannelKey("4200002"), QString("4200002"));
        QCOMPARE(deviceIdFromChannelKey("123456789012345678901234-CH-1"), QString("12345678901234567890"));
        QCOMPARE(deviceIdFromChannelKey(nullptr), QString());
        QCOMPARE(makeChannelKey("4200002", 0), QString("4200002-CH-1"));
    }

    void lastPlayPosition_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("stream");
        QTest::newRow("main stream in pane 5") << ((2 << 16) | 5) << true << 5 << 0;
        QTest::newRow("sub stream in pane 12") << ((3 << 16) | 12) << true << 12 << 1;
        QTest::newRow("state 0") << 7 << false << 7 << -1;
        QTest::newRow("state 1") << ((1 << 16) | 9) << false << 9 << -1;
        QTest::newRow("negative high word") << int(0xFFFF0003u) << false << 3 << -1;
    }

    void lastPlayPosition()
    {
        QFETCH(int, layout);
        auto d = record(0);
        d->iPlayLayout = layout;
        int window = -1, stream = -1;
        QTEST(getLastPlayPosition(d.get(), &window, &stream), "result");
        QTEST(window, "window");
        QTEST(stream, "stream");
    }

    void deviceErrors_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("-306") << -306 << "Remote networking channel, viewable only on the video recorder";
        QTest::newRow("-305") << -305 << "The device has been restored from the factory. Please rebind it using the mobile client";
        QTest::newRow("-303") << -303 << "Device busy, unable login";
        QTest::newRow("-302") << -302 << "Device Offline";
        QTest::newRow("-301") << -301 << "User or password error";
        QTest::newRow("-300") << -300 << "Preview failed, unknown reasons";
        QTest::newRow("-119") << -119 << "Response timeout";
        QTest::newRow("-114") << -114 << "Unknown error please play again";
        QTest::newRow("-113") << -113 << "The UPNP device authentication fails";
        QTest::newRow("-112") << -112 << "The UPNP device fails to be connected";
        QTest::newRow("-111") << -111 << "The P2P device authentication fails";
        QTest::newRow("-109") << -109 << "Failed to log in to the P2P server";
        QTest::newRow("-108") << -108 << "XML data error";
        QTest::newRow("-104") << -104 << "Device locked";
        QTest::newRow("-103") << -103 << "This device was not found";
        QTest::newRow("-102") << -102 << "Network exception";
        for (int c : {-101, -14, -8, -7})
            QTest::addRow("%d", c) << c << "The current number of previews is full";
        QTest::newRow("-110") << -110 << "Other errors[-110]";
        QTest::newRow("0") << 0 << "Other errors[0]";
    }

    void deviceErrors()
    {
        QFETCH(int, code);
        QTEST(deviceErrorText(code, 0), "text");
    }

    void lowPowerTextCarriesLocalTime()
    {
        const QDateTime t(QDate(2026, 5, 1), QTime(8, 30, 15));
        QCOMPARE(deviceErrorText(-304, t.toMSecsSinceEpoch()),
                 QString("The camera has entered a low power state at 2026-05-01 08:30:15, and cannot be operated temporarily. Please wait for charging"));
    }

    void dataPlanTexts_data()
    {
        QTest::addColumn<int>("remind");
        QTest::addColumn<int>("owner");
        QTest::addColumn<int>("combo");
        QTest::addColumn<bool>("lifeFree");
        QTest::addColumn<QString>("text");
        QTest::newRow("life free wins") << 1 << 1 << 1 << true << "Not activated for computer data plan";
        QTest::newRow("combo 1") << 1 << 1 << 1 << false << "The current package does not support vantora client usage";
        QTest::newRow("remind 1 owner") << 1 << 1 << 0 << false << "The traffic package is not activated. Activate the traffic package first";
        QTest::newRow("remind 2 shared") << 2 << 0 << 0 << false << "The device is not activated. Contact the administrator to activate the device";
        QTest::newRow("remind 3") << 3 << 0 << 0 << false << "Insufficient remaining data of package (less than 300M)";
        QTest::newRow("remind 4") << 4 << 0 << 0 << false << "Less than 7 days left in package (less than 7 days)";
        QTest::newRow("remind 5") << 5 << 0 << 0 << false << "No in use data plan, please recharge before use";
        QTest::newRow("remind 6") << 6 << 0 << 0 << false << QString();
        QTest::newRow("remind 0") << 0 << 1 << 0 << false << QString();
    }

    void dataPlanTexts()
    {
        QFETCH(int, remind);
        QFETCH(int, owner);
        QFETCH(int, combo);
        QFETCH(bool, lifeFree);
        QTEST(dataPlanStateText(remind, owner, combo, lifeFree), "text");
    }

    void cloudErrors_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("append");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("text");
        QTest::newRow("10040001") << 10040001 << true << "srv" << "Parameter verification exception, please try again later";
        QTest::newRow("10040111") << 10040111 << false << "" << "Login has expired,please login again";
        QTest::newRow("10040112") << 10040112 << false << "" << "Long time unused, please login again";
        QTest::newRow("10040113") << 10040113 << false << "" << "Your password has been changed. To confirm account security,please login again";
        QTest::newRow("30000611") << 30000611 << false << "" << "Account cancelled, please reapply";
        QTest::newRow("10040301") << 10040301 << false << "" << "Service unavailable, please try again later";
        QTest::newRow("10042913") << 10042913 << false << "" << "Access is too frequent, please try again later";
        QTest::newRow("10040401") << 10040401 << false << "" << "Wrong request, please try again later";
        QTest::newRow("10040501") << 10040501 << false << "" << "Method not allowed, please try again later";
        QTest::newRow("10040601") << 10040601 << false << "" << "Request cannot be accepted, please try again later";
        QTest::newRow("10050097") << 10050097 << false << "" << "Status has changed,please login again";
        QTest::newRow("10050099") << 10050099 << false << "" << "Server error,please try again later";
        QTest::newRow("30100203") << 30100203 << false << "" << "Account or password error, please try again";
        QTest::newRow("30100233") << 30100233 << false << "" << "Account or password error, please try again";
        QTest::newRow("30100205") << 30100205 << false << "" << "Account locked, please try again later";
        QTest::newRow("30100206") << 30100206 << false << "" << "Account frozen, please handle through mobile app";
        QTest::newRow("30100207") << 30100207 << false << "" << "Too many incorrect account or password attempts, please try again another day";
        QTest::newRow("-122") << -122 << true << "" << "ipc_err_user_not_find";
        QTest::newRow("-105") << -105 << true << "" << "ipc_err_user_password";
        QTest::newRow("-100") << -100 << true << "" << "ipc_err_outoff_memory";
        QTest::newRow("code 0 appended") << 0 << true << "" << "ipc_err_unkown";
        QTest::newRow("unlisted bare") << 12345 << false << "" << "ipc_err_unkown";
        QTest::newRow("unlisted with code") << 12345 << true << "" << "ipc_err_unkown(12345)";
        QTest::newRow("unlisted, server text") << 12345 << true << "Quota <b>" << "Quota <b>";
        QTest::newRow("30100208 not in range") << 30100208 << true << "" << "ipc_err_unkown(30100208)";
    }

    void cloudErrors()
    {
        QFETCH(int, code);
        QFETCH(bool, append);
        QFETCH(QString, server);
        QTEST(cloudErrorText(code, append, server), "text");
    }

    void stoppedMaintenanceLink()
    {
        const QString saved = clientDownloadPageUrl();
        setClientDownloadPageUrl("https://example.test/dl?a=1&b=\"2\"");
        const QString text = cloudErrorText(-228, true, "ignored");
        QCOMPARE(text, QString("The version has stopped maintenance. Please go to "
                               "<a href=\"https://example.test/dl?a=1&amp;b=&quot;2&quot;\">the official website</a>"
                               " to download the latest version"));
        setClientDownloadPageUrl(saved);
        QVERIFY(cloudErrorText(-228, false, {}).contains("href=\"" + saved + "\""));
    }

    void operability_data()
    {
        QTest::addColumn<uint>("online");
        QTest::addColumn<int>("bindVersion");
        QTest::addColumn<quint64>("feature");
        QTest::addColumn<int>("protocol");
        QTest::addColumn<int>("remind");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("reason");
        // every row is a data-plan device that would also be blocked by its plan
        QTest::newRow("password refused beats data plan") << 2u << 0 << quint64(0) << 0 << 1 << false << "User or password error";
        QTest::newRow("factory reset") << 2u << 1 << quint64(0) << 0 << 1 << false << "The device has been restored from the factory. Please rebind it using the mobile client";
        QTest::newRow("offline") << 0u << 0 << quint64(0) << 0 << 1 << false << "Device Offline";
        QTest::newRow("low-power state") << 1u << 0 << quint64(8) << 3 << 1 << false << "The camera has entered a low power state at " + QDateTime::fromMSecsSinceEpoch(1000).toString("yyyy-MM-dd hh:mm:ss") + ", and cannot be operated temporarily. Please wait for charging";
        QTest::newRow("remote networking channel") << 1u << 0 << quint64(0) << 3 << 1 << false << "Remote networking channel, viewable only on the video recorder";
        QTest::newRow("data plan") << 1u << 0 << quint64(0) << 0 << 5 << false << "No in use data plan, please recharge before use";
        QTest::newRow("fine") << 1u << 0 << quint64(0) << 0 << 3 << true << "untouched";
    }

    void operability()
    {
        QFETCH(uint, online);
        QFETCH(int, bindVersion);
        QFETCH(quint64, feature);
        QFETCH(int, protocol);
        QFETCH(int, remind);
        auto d = record(3, feature, 2);
        d->devSubType = 6;
        d->iOnlineState = online;
        d->isBindVersion = static_cast<uint8_t>(bindVersion);
        d->iChannelProtocol = protocol;
        d->remind = remind;
        d->lastHeartTime = 1000;
        QString reason = "untouched";
        QTEST(canOperateDevice(d.get(), &reason, false), "ok");
        QTEST(reason, "reason");
        QCOMPARE(canOperateDevice(d.get(), nullptr, false), reason == "untouched");
    }

    void operatePlayer()
    {
        QString reason;
        QVERIFY(!canOperateDevice(nullptr, &reason, true));
        QCOMPARE(reason, QString("invalid device"));
        reason = "x";
        QVERIFY(!canOperatePlayer({}, &reason));
        QCOMPARE(reason, QString("x"));   // an empty pointer writes nothing

        ClientScope scope;
        auto cam = record(2);
        copyText(cam->szDevKey, QByteArray("4200001"));
        cam->iOnlineState = 1;
        scope.add(std::move(cam), "4200001");
        auto p = PlayerDevice::create();
        p->m_kind = 2;
        p->m_dev_id = "4200001";
        QVERIFY(canOperatePlayer(p, &reason));
        p->m_dev_id = "4200009";
        QVERIFY(!canOperatePlayer(p, &reason));
        QCOMPARE(reason, QString("invalid device"));
        QCOMPARE(p.use_count(), 1L);
    }

    void restrictions_data()
    {
        QTest::addColumn<uint>("limit");
        QTest::addColumn<quint64>("feature");
        QTest::addColumn<QString>("drive");
        QTest::addColumn<QString>("ptz");
        QTest::addColumn<QString>("talk");
        QTest::newRow("none") << 0u << quint64(0) << QString() << QString() << QString();
        QTest::newRow("limit 2") << 2u << quint64(0) << "Device restriction driving function" << QString() << "Device restriction intercom function";
        QTest::newRow("limit 4") << 4u << quint64(0) << QString() << "Device restriction ptz function" << QString();
        QTest::newRow("battery, limit 6") << 6u << quint64(2)
            << "The camera battery is low and driving is disabled. Please charge it and try again"
            << "The camera battery is low and ptz is disabled. Please charge it and try again"
            << "The camera battery is low and intercom is disabled. Please charge it and try again";
    }

    void restrictions()
    {
        QFETCH(uint, limit);
        QFETCH(quint64, feature);
        auto d = record(2, feature);
        d->FunctionLimt = limit;
        QTEST(driveAwayRestrictionText(d.get()), "drive");
        QTEST(ptzRestrictionText(d.get()), "ptz");
        QTEST(talkRestrictionText(d.get()), "talk");
    }

    void lowPowerStateRestrictsEverything()
    {
        auto d = record(2, DEV_FEATURE_LOW_POWER_STATE | DEV_FEATURE_BATTERY);
        d->FunctionLimt = 6;
        const QString expected = deviceErrorText(-304, 0);
        QCOMPARE(driveAwayRestrictionText(d.get()), expected);
        QCOMPARE(ptzRestrictionText(d.get()), expected);
        QCOMPARE(talkRestrictionText(d.get()), expected);
        QVERIFY(driveAwayRestrictionText(nullptr).isEmpty());
        QVERIFY(!hasDriveAwayCapability(d.get()));
        d->bIotDriveAway = 1;
        QVERIFY(hasDriveAwayCapability(d.get()));
    }
};

VANTORA_TEST_MAIN_CORE(TstDeviceKind)
#include "tst_device_kind.moc"
