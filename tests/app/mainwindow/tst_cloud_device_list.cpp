// The cloud account's lists in the main window (device list, groups, share permissions,
// token, channel names of the push channel) and the recorder channel answers of the
// device list. Cloud texts come as posted records through the window's own answer
// path; the LAN recorder is a devsim device on loopback.

#include "app_globals.h"
#include "dev_info_manager.h"
#include "dev_sim.h"
#include "device_kind.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "global.h"
#include "local_config.h"
#include "login_flags.h"
#include "main_view.h"
#include "main_window.h"
#include "mainview_device_list.h"
#include "module_signal_ctrl.h"
#include "player_device.h"
#include "simple_dev_tree_model.h"
#include "stavel.h"
#include "t_cloud_response_info.h"
#include "t_db_dev_info.h"
#include "t_dev_response_info.h"
#include "t_nvr_channel_name.h"
#include "test_support.h"
#include "vantora_client_function.h"
#include "vantora_event.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QTimer>
#include <QProcess>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTextCodec>
#include <QtTest>

#include <cstring>
#include <memory>

using vantora::test::waitFor;

namespace {

class ListWindow : public MainWindow
{
protected:
    StartUpLogin runStartUpLogin() override { return LOGIN_AUTOMATIC; }
};

char *heapText(const QByteArray &text)
{
    char *p = new char[size_t(text.size()) + 1];
    std::memcpy(p, text.constData(), size_t(text.size()) + 1);
    return p;
}

QByteArray gbk(const QString &s) { return QTextCodec::codecForName("GBK")->fromUnicode(s); }

QJsonObject camera(qint64 id, const QString &name = QString())
{
    QJsonObject o{{"devId", id}, {"devSn", QString("SNC%1").arg(id)}, {"devType", 100}, {"devIsOnline", 1},
                  {"isCorrectPassword", 1}, {"groupId", 0}, {"devLoginUser", "admin"}, {"devLoginPassword", "pw"}};
    if (!name.isEmpty())
        o["devName"] = name;
    return o;
}

QJsonObject recorder(qint64 id, int online, const QString &states, const QString &group)
{
    return QJsonObject{{"devId", id}, {"devSn", QString("SNN%1").arg(id)}, {"devType", 200}, {"devName", "Yard NVR"},
                       {"devIsOnline", online}, {"isCorrectPassword", 1}, {"groupId", 7}, {"groupName", group},
                       {"devChannelCount", states.size()}, {"devChannelStates", states}};
}

QJsonObject twinLens(qint64 id)
{
    QJsonObject o = camera(id, "Twin");
    o["feature"] = 1.0;
    o["isCorrectPassword"] = 0;
    return o;
}

QStringList rowTexts(QStandardItem *parent)
{
    QStringList out;
    for (int i = 0; parent && i < parent->rowCount(); ++i)
        out << parent->child(i)->text();
    return out;
}

} // namespace

class TestCloudDeviceList : public QObject
{
    Q_OBJECT

    vantora::test::TempProgramDir m_dir;
    DevSim m_sim;
    std::unique_ptr<ListWindow> m_window;
    QList<QByteArray> m_sentLists;

    DevInfoManager *registry() const { return g_clientFunction->getDevInfoManager(); }
    MainviewDeviceList *tree() const { return m_window->mainView()->deviceList(); }
    DKV_DEV_INFO *record(const QString &key) const
    {
        DKV_DEV_INFO *d = nullptr;
        registry()->getDevInfo(key, &d);
        return d;
    }
    QStandardItem *item(const QString &text) const
    {
        const QList<QStandardItem *> found =
            tree()->treeModel()->itemModel()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    void postCloud(int code, const QByteArray &text)
    {
        auto *info = new TCloudResponseInfo;
        info->type = code;
        info->data = heapText(text);
        QCoreApplication::postEvent(m_window.get(),
                                    new VantoraEvent(EVT_CLOUD_DEVICE_RESPONSE, reinterpret_cast<qint64>(info), 0));
        QCoreApplication::sendPostedEvents(m_window.get());
    }
    void postList(const QJsonArray &a) { postCloud(8195, QJsonDocument(a).toJson(QJsonDocument::Compact)); }
    void postGroups(const QJsonArray &a)
    {
        QCoreApplication::postEvent(m_window.get(), new VantoraEvent(EVT_CLOUD_GROUP_LIST,
                                                                     reinterpret_cast<qint64>(new QJsonArray(a)), 1));
        QCoreApplication::sendPostedEvents(m_window.get());
    }
    void postLan(int64_t handle, const QByteArray &text)
    {
        auto *info = new TDevResponseInfo;
        info->loginHandle = handle;
        info->code = 3803;
        info->data = heapText(text);
        QCoreApplication::postEvent(m_window.get(),
                                    new VantoraEvent(EVT_LAN_DEVICE_RESPONSE, reinterpret_cast<qint64>(info), 0));
        QCoreApplication::sendPostedEvents(m_window.get());
    }
    void setNameSync(bool on) { emit ModuleSignalCtrl::instance()->signalSetDevNameSynDevOSD(on); }
    int storedCloudRows() const
    {
        std::vector<TDbDevInfo> rows(64);
        int count = 64;
        return cms_db_getDevices(cloudAccountName.toUtf8().constData(), rows.data(), &count, 0) == 0 ? count : -1;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.copySkin());
        appRootDir = m_dir.path();
        initLocalConfig(m_dir.path().toStdString());
        QCOMPARE(cms_db_init(m_dir.path().toUtf8().constData(), 0), 0);
        DevSimConfig c;
        c.dataDir = DevSim::builtInDataDir();
        DeviceConfig nvr;
        nvr.name = "List NVR";
        nvr.password = "nvrpw";
        nvr.serial = "SIMLST01";
        nvr.model = "NVR-L4";
        nvr.recorder = true;
        nvr.channels = 4;
        nvr.address = "127.0.142.1";
        nvr.port = 555;
        c.devices << nvr;
        QString error;
        QVERIFY2(m_sim.start(c, &error), qPrintable(error));
        localUserLoggedIn = true;
        cloudAccountLoggedIn = true;
        localUserName = "admin";
        cloudAccountName = "cloud@list.test";
        cloudUserId = "8800-key";
        LocalConfig::instance()->setIniValue("CLOUD_HOST/ProductionUserCenter", "https://user.list.test");
        MainWindow::setCloudDevListSink([this](const QByteArray &json) { m_sentLists << json; });
        // the pages come with the start-up sequence (firstList)
        m_window = std::make_unique<ListWindow>();
        setNameSync(false);
    }
    void cleanupTestCase()
    {
        MainWindow::setCloudDevListSink({});
        m_window.reset();
        delete g_clientFunction;
        m_sim.stop();
        cms_db_close();
    }

    // Kept texts wait for the page; the first list builds records, rows and players.
    void firstList()
    {
        QVERIFY(Global::instance()->getDeviceMap(true).isEmpty());
        QJsonObject limited = camera(1301, "Limited");
        limited["limitServices"] = QJsonArray{"other", "remote_network"};
        QJsonObject huge = recorder(1501, 1, QString(300, QLatin1Char('1')), "Yard");
        huge["devName"] = "Huge NVR";
        const QJsonArray list{camera(1021), recorder(1101, 0, "1101", "Yard"), twinLens(1201), limited,
                              QJsonObject{{"devId", "1401"}}, QJsonObject{{"devId", -5}}, huge};
        // before the live-view page the texts wait; the start-up takes them
        QVERIFY(!m_window->mainView());
        postList(list);
        postGroups(QJsonArray{QJsonObject{{"groupName", "Yard"}, {"seq", 3}}});
        QCOMPARE(m_window->lastCloudDeviceListText().toUtf8(), QJsonDocument(list).toJson(QJsonDocument::Compact));
        QVERIFY(!record("1021"));
        QVERIFY(m_sentLists.isEmpty());
        m_window->slotCheckUpgradeVersionResult(0, QString(), TUpgradeInfo());
        QVERIFY(m_window->mainView());
        QVERIFY(m_window->lastCloudDeviceListText().isEmpty());
        QVERIFY(item("Yard"));

        DKV_DEV_INFO *cam = record("1021");
        QVERIFY(cam);
        QCOMPARE(QByteArray(cam->szDevId), QByteArray("1021"));
        QCOMPARE(QByteArray(cam->szDevName), QByteArray("1021"));
        QCOMPARE(cam->eDevKind, uint32_t(DEV_KIND_CLOUD_IPC));
        QCOMPARE(QString::fromUtf8(cam->szGroupName), LocalConfig::instance()->getDefaultGroupName());

        DKV_DEV_INFO *nvr = record("1101");
        QVERIFY(nvr);
        QCOMPARE(nvr->eDevKind, uint32_t(DEV_KIND_CLOUD_NVR));
        QCOMPARE(nvr->iChannelCount, 4);
        QCOMPARE(QByteArray(nvr->strChannelStates.c_str()), QByteArray("0000"));
        QCOMPARE(tree()->channelItemCount(nvr), 4);

        DKV_DEV_INFO *twin = record("1201");
        QVERIFY(twin);
        QCOMPARE(twin->iOnlineState, 2u);
        QCOMPARE(twin->iChannelCount, 2);
        QCOMPARE(QByteArray(twin->strChannelStates.c_str()), QByteArray("22"));
        QCOMPARE(tree()->channelItemCount(twin), 2);
        QVERIFY(record("1201-CH-1") && record("1201-CH-2"));

        // a channel count above 256 is refused: the recorder comes without channels
        QVERIFY(record("1501"));
        QCOMPARE(record("1501")->iChannelCount, 0);
        QCOMPARE(tree()->channelItemCount(record("1501")), 0);
        QVERIFY(!record("1501-CH-1"));

        // refused: the remote-network limit, a text id, a negative id
        QVERIFY(!record("1301"));
        QVERIFY(!record("1401"));

        // the SDK gets the whole array, compact
        QCOMPARE(m_sentLists.size(), 1);
        QCOMPARE(m_sentLists.last(), QJsonDocument(list).toJson(QJsonDocument::Compact));
        for (const char *id : {"1021", "1101", "1201"}) {
            QVERIFY2(Global::instance()->findRecordWndDevice(id), id);
            QVERIFY2(tree()->updateDeviceName(record(id)) == 0, id);
        }
        QVERIFY(!Global::instance()->findRecordWndDevice("1301"));
        QCOMPARE(tree()->groupDeviceCount("Yard", true), 2);
        // unstored devices are written once
        QVERIFY(waitFor([&] { return storedCloudRows() == 4; }));
    }

    void sharePermissions()
    {
        const QString longText(200, QLatin1Char('p'));
        const QJsonArray shares{
            QJsonObject{{"devId", 1101}, {"sharePermission", longText}, {"devTypeId", 200},
                        {"devChannelCount", 4}, {"channelPermissions", "101"}},
            QJsonObject{{"devId", 1201}, {"sharePermission", "view"}, {"devTypeId", 100}},
            QJsonObject{{"devId", 9999}, {"sharePermission", "nobody"}}};
        QCOMPARE(m_window->autoPlayTimerId(), 0);
        postCloud(8261, QJsonDocument(shares).toJson(QJsonDocument::Compact));
        QCOMPARE(QByteArray(record("1101")->sharePermission), QString(127, QLatin1Char('p')).toUtf8());
        QCOMPARE(QByteArray(record("1101-CH-1")->sharePermission).size(), 127);
        QCOMPARE(QByteArray(record("1101-CH-2")->sharePermission), QByteArray());
        QCOMPARE(QByteArray(record("1101-CH-3")->sharePermission).size(), 127);
        // beyond the per-channel text nothing is set
        QCOMPARE(QByteArray(record("1101-CH-4")->sharePermission), QByteArray());
        QCOMPARE(QByteArray(record("1201-CH-1")->sharePermission), QByteArray("view"));
        QCOMPARE(QByteArray(record("1201-CH-2")->sharePermission), QByteArray("view"));
        QCOMPARE(QString::fromStdString(
                     Global::instance()->findRecordWndDevice("1201")->m_share_permission.toStdString()),
                 QString("view"));
        // the pane restore starts once
        const int timer = m_window->autoPlayTimerId();
        QVERIFY(timer != 0);
        // a cloud login's panes wait for the low-power answer
        if (!m_window->isLowPowerStatusReceived()) {
            QTest::qWait(400);
            QVERIFY(!m_window->isAutoPlayRestored());
            QCoreApplication::postEvent(m_window.get(), new VantoraEvent(EVT_LOW_POWER_STATUS, 0, 0));
        }
        QVERIFY(waitFor([&] { return m_window->isAutoPlayRestored(); }));
        postCloud(8261, QJsonDocument(shares).toJson(QJsonDocument::Compact));
        QCOMPARE(m_window->autoPlayTimerId(), 0);
    }

    void channelNamesFromTheCloud()
    {
        const QString name = QString::fromUtf8("Gate \xe9\x80\x9a\xe9\x81\x93");
        QList<TNVR_ChannelInfo> entries;
        TNVR_ChannelInfo a;
        a.devId = "1101-CH-2";
        a.devChName = name;
        TNVR_ChannelInfo b;
        b.devId = "7777-CH-1";
        b.devChName = "nobody";
        TNVR_ChannelInfo c;
        c.devId = "1101-3";   // the push channel's short form
        c.devChName = "Back door";
        entries << a << b << c;
        QCOMPARE(m_window->slotGetNVRChannelNameResult(entries), 3);
        QCOMPARE(QByteArray(record("1101-CH-2")->szDevName), gbk(name));
        QVERIFY(item(name));
        QCOMPARE(QString::fromStdString(Global::instance()->findRecordWndDevice("1101-CH-2")->getDisplayName()), name);
        QCOMPARE(QByteArray(record("1101-CH-3")->szDevName), QByteArray("Back door"));
        // the recorder keeps its own name
        QCOMPARE(QByteArray(record("1101")->szDevName), QByteArray("Yard NVR"));
        QCOMPARE(Global::instance()->findRecordWndDevice("1101")->m_dev_name, std::string("Yard NVR"));
    }

    // A cloud answer takes protocols only; unknown ids change nothing.
    void cloudChannelAnswer()
    {
        DKV_DEV_INFO *ch1 = record("1101-CH-1");
        const QByteArray before = QByteArray(ch1->szDevName);
        postCloud(3803, "<DevId>1101</DevId><ChannelInfo ChannelId=\"1\" Protocol=\"ZRTC\" ChannnelName=\"4142\" />");
        QCOMPARE(ch1->iChannelProtocol, 3);
        QCOMPARE(Global::instance()->findRecordWndDevice("1101-CH-1")->m_channel_protocol, 3);
        QCOMPARE(QByteArray(ch1->szDevName), before);
        MainviewDeviceList *list = tree();
        QCOMPARE(list->onNvrChannelInfoResponse("<DevId>4242</DevId><ChannelInfo ChannelId=\"1\" Protocol=\"RTSP\" />", true), -1);
        QCOMPARE(list->onNvrChannelInfoResponse("<ChannelInfo ChannelId=\"1\" Protocol=\"RTSP\" />", true), -1);
        QCOMPARE(ch1->iChannelProtocol, 3);
    }

    // Groups in (seq, name) order; a vanished group goes with the next device list,
    // and not while a device row is still under it.
    void groups()
    {
        postGroups(QJsonArray{QJsonObject{{"groupName", "B"}, {"seq", 2}}, QJsonObject{{"groupName", "C"}, {"seq", 1}},
                              QJsonObject{{"groupName", "A"}, {"seq", 1}}, QJsonObject{{"groupName", "Yard"}, {"seq", 3}}});
        QStandardItem *a = item("A"), *b = item("B"), *c = item("C");
        QVERIFY(a && b && c);
        QCOMPARE(a->parent(), b->parent());
        QVERIFY(a->row() < c->row() && c->row() < b->row());
        QVERIFY(m_window->vanishedCloudGroups().isEmpty());

        // B and Yard vanish; Yard still holds the recorder
        postGroups(QJsonArray{QJsonObject{{"groupName", "A"}, {"seq", 1}}, QJsonObject{{"groupName", "C"}, {"seq", 1}}});
        QCOMPARE(m_window->vanishedCloudGroups().size(), 2);
        QVERIFY(item("B"));
        postList(QJsonArray{camera(1021), recorder(1101, 0, "0000", "Yard"), twinLens(1201)});
        QVERIFY(!item("B"));
        QVERIFY(item("Yard"));
        QCOMPARE(tree()->groupDeviceCount("Yard", true), 1);
        QCOMPARE(m_window->vanishedCloudGroups(), QStringList{"Yard"});
    }

    void laterLists()
    {
        QVERIFY(!Global::instance()->getDeviceMap(true).isEmpty());
        // name sync on: the local name stays; off: the cloud name is taken
        setNameSync(true);
        postList(QJsonArray{camera(1021, "Cloud name"), recorder(1101, 0, "0000", "Yard"), twinLens(1201)});
        QCOMPARE(QByteArray(record("1021")->szDevName), QByteArray("1021"));
        setNameSync(false);
        postList(QJsonArray{camera(1021, "Cloud name"), recorder(1101, 0, "0000", "Yard"), twinLens(1201)});
        QCOMPARE(QByteArray(record("1021")->szDevName), QByteArray("Cloud name"));
        QVERIFY(item("Cloud name"));

        // a state a push set stays; the channel states of an online recorder are applied
        postCloud(8205, "1021");
        QCOMPARE(record("1021")->iOnlineState, 0u);
        postList(QJsonArray{camera(1021, "Cloud name"), recorder(1101, 1, "1020", "Yard"), twinLens(1201)});
        QCOMPARE(record("1021")->iOnlineState, 0u);
        QCOMPARE(record("1101")->iOnlineState, 1u);
        QCOMPARE(record("1101-CH-1")->iOnlineState, 1u);
        QCOMPARE(record("1101-CH-2")->iOnlineState, 0u);
        QCOMPARE(record("1101-CH-3")->iOnlineState, 2u);

        // moved into a group that has no row yet; the emptied vanished group goes now
        QJsonObject movedNvr = recorder(1101, 1, "1111", "Garage");
        movedNvr["groupId"] = 9;
        postList(QJsonArray{camera(1021, "Cloud name"), movedNvr, twinLens(1201)});
        QCOMPARE(QByteArray(record("1101")->szGroupName), QByteArray("Garage"));
        QCOMPARE(tree()->groupDeviceCount("Garage", true), 1);
        QCOMPARE(tree()->channelItemCount(record("1101")), 4);
        QCOMPARE(QByteArray(record("1101-CH-4")->szGroupName), QByteArray("Garage"));
        postList(QJsonArray{camera(1021, "Cloud name"), movedNvr, twinLens(1201)});
        QVERIFY(!item("Yard"));

        // a list that is no array changes nothing
        const int sent = m_sentLists.size();
        postCloud(8195, "{\"devId\":1021}");
        postCloud(8195, "not json");
        QVERIFY(record("1021") && record("1101") && record("1201"));
        QCOMPARE(m_sentLists.size(), sent);

        // a device missing from the list, and one now limited, leave everywhere
        QJsonObject limitedCam = camera(1021, "Cloud name");
        limitedCam["limitServices"] = QJsonArray{"remote_network"};
        // the lens in use brings a hint; the idle camera goes silently
        record("1201-CH-1")->streamSlots[0].bStartIssued = 1;
        QStringList boxes;
        QTimer closer;
        connect(&closer, &QTimer::timeout, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                boxes << box->text();
                box->done(QMessageBox::Ok);
            }
        });
        closer.start(20);
        postList(QJsonArray{limitedCam, movedNvr});
        closer.stop();
        QCOMPARE(boxes, QStringList{"Device[Twin] has been deleted"});
        for (const char *id : {"1021", "1201", "1201-CH-1", "1201-CH-2"}) {
            QVERIFY2(!record(id), id);
            QVERIFY2(!Global::instance()->findRecordWndDevice(QString(id).left(4)), id);
        }
        QVERIFY(!item("Twin") && !item("Cloud name"));
        QVERIFY(record("1101"));
        QVERIFY(waitFor([&] { return storedCloudRows() == 1; }));
    }

    void cloudToken()
    {
        const std::string key = g_clientFunction->authDomainKey();
        QVERIFY(!key.empty());
        const QByteArray token = "tok-8275-secret-value";
        postCloud(8275, token);
        std::string json;
        QCOMPARE(cms_db_loadJsonData(key, json), 0L);
        QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(json)).object().value("token").toString(),
                 QString::fromLatin1(token));
        // the shell reads the file as it lies on disk
        const QString path = QString::fromStdString(cms_db_path());
        QVERIFY2(path.endsWith("Vantora.db"), qPrintable(path));
        cms_db_close();
        QProcess sqlite;
        sqlite.start("sqlite3", {path, ".dump"});
        QVERIFY(sqlite.waitForFinished(10000));
        const QByteArray dump = sqlite.readAllStandardOutput();
        QCOMPARE(cms_db_init(m_dir.path().toUtf8().constData(), 0), 0);
        QVERIFY2(dump.contains("json_data"), sqlite.readAllStandardError().constData());
        QVERIFY(!dump.contains(token));
    }

    void dataPlanQueries()
    {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        struct Case { const char *what; uint32_t kind; int subType; int mode; uint32_t online; int remind; qint64 agoMs; const char *sn; bool queried; };
        const Case cases[] = {
            {"remind 3 at 100 s", DEV_KIND_CLOUD_IPC, 6, 2, 1, 3, 100000, "SN6A", false},
            {"remind 3 at 120 s", DEV_KIND_CLOUD_IPC, 6, 2, 1, 3, 120500, "SN6B", true},
            {"offline at 60 s", DEV_KIND_CLOUD_IPC, 3, 0, 0, 0, 60500, "SN3A", true},
            {"offline at 30 s", DEV_KIND_CLOUD_IPC, 3, 0, 0, 0, 30000, "SN3B", false},
            {"remind 1 at 60 s", DEV_KIND_CLOUD_IPC, 3, 2, 1, 1, 60500, "SN3C", true},
            {"remind 2 at 60 s", DEV_KIND_CLOUD_IPC, 3, 2, 1, 2, 60500, "SN3D", true},
            {"remind 5 at 60 s", DEV_KIND_CLOUD_IPC, 3, 2, 1, 5, 60500, "SN3E", true},
            {"remind 0 at 60 s", DEV_KIND_CLOUD_IPC, 3, 2, 1, 0, 60500, "SN3F", false},
            {"remind 0 at an hour", DEV_KIND_CLOUD_IPC, 3, 2, 1, 0, 3600500, "SN3G", true},
            {"remind 4 at an hour", DEV_KIND_CLOUD_IPC, 3, 2, 1, 4, 3600500, "SN3H", true},
            {"remind 7 never", DEV_KIND_CLOUD_IPC, 3, 2, 1, 7, 99000000, "SN3I", false},
            {"never queried", DEV_KIND_CLOUD_IPC, 6, 0, 1, 7, -1, "SN6C", true},
            {"online, mode 0, queried", DEV_KIND_CLOUD_IPC, 6, 0, 1, 1, 99000000, "SN6D", false},
            {"sub type 4", DEV_KIND_CLOUD_IPC, 4, 2, 0, 1, -1, "SN4A", false},
            {"cloud recorder", DEV_KIND_CLOUD_NVR, 3, 2, 0, 1, -1, "SNN1", false},
            {"LAN camera", DEV_KIND_LAN_IPC, 3, 2, 0, 1, -1, "SNL1", false},
            {"invalid serial", DEV_KIND_CLOUD_IPC, 3, 2, 0, 1, -1, "FFFFFFFF01", false},
            {"empty serial", DEV_KIND_CLOUD_IPC, 3, 2, 0, 1, -1, "", false},
        };
        for (const Case &c : cases) {
            DKV_DEV_INFO d;
            resetDevInfo(&d);
            d.eDevKind = c.kind;
            d.devSubType = c.subType;
            d.NetWorkMode = c.mode;
            d.iOnlineState = c.online;
            d.remind = c.remind;
            d.llComboQueryTime = c.agoMs < 0 ? 0 : now - c.agoMs;
            copyText(d.devSn, c.sn);
            QStringList serials;
            m_window->queueDataPlanQuery(&d, serials);
            QVERIFY2(serials.contains(c.sn) == c.queried, c.what);
            if (c.queried)
                QVERIFY2(d.llComboQueryTime >= now, c.what);
            else
                QVERIFY2(serials.isEmpty(), c.what);
        }
    }

    // LAN answers: names from the device with name sync, else stored or CH_nn; the
    // ZRTC icon while online; unknown handles and malformed XML change nothing.
    void lanChannelAnswers()
    {
        auto *a = new DKV_DEV_INFO[1];
        resetDevInfo(&a[0]);
        copyText(a[0].szDevKey, "127.0.142.1");
        copyText(a[0].szDevId, "127.0.142.1");
        copyText(a[0].szDevName, "LAN NVR");
        copyText(a[0].szGroupName, "Recorders");
        copyText(a[0].devLoginUser, "admin");
        copyText(a[0].devLoginPassword, "nvrpw");
        a[0].eDevKind = DEV_KIND_LAN_NVR;
        a[0].iCmdPort = 555;
        QCoreApplication::postEvent(m_window.get(), new VantoraEvent(EVT_ADD_DEVICES, reinterpret_cast<qint64>(a), 1));
        QCoreApplication::sendPostedEvents(m_window.get());
        DKV_DEV_INFO *nvr = record("127.0.142.1");
        QVERIFY(nvr);
        // devsim's own answer to the login's channel-list query names CH1..CH4
        setNameSync(true);
        QVERIFY(waitFor([&] { return record("127.0.142.1-CH-4") && item("CH4"); }, 10000));
        QCOMPARE(QByteArray(record("127.0.142.1-CH-1")->szDevName), QByteArray("CH1"));
        const int64_t h = nvr->lLoginHandle;
        QVERIFY(h > 0);

        TNvrChannelName stored = TNvrChannelName::make("admin", "127.0.142.1", 2, QString::fromUtf8("Stored \xe4\xb8\x80"));
        QCOMPARE(cms_db_saveNVRChannelName(&stored), 0);
        const QString gbkName = QString::fromUtf8("\xe5\x89\x8d\xe9\x97\xa8");   // two GBK characters
        const QByteArray hex = gbk(gbkName).toHex().toUpper();
        const QByteArray answer = "<ChannelInfo ChannelId=\"1\" IpAddr=\"127.0.0.11\" Protocol=\"ZRTC\" ChannnelName=\"" + hex
                                  + "\" Status=\"1\" />\n<ChannelInfo ChannelId=\"2\" Protocol=\"ONVIF\" ChannnelName=\"414\" />"
                                  "\n<Other ChannelId=\"3\" Protocol=\"ZRTC\" />"
                                  "\n<ChannelInfo ChannelId=\"3\" Protocol=\"RTSP\" ChannnelName=\"zz\" />"
                                  "\n<ChannelInfo ChannelId=\"4\" Protocol=\"FOO\" ChannnelName=\""
                                  + QByteArray(600, 'A') + "\" />";
        for (int ch = 1; ch <= 4; ++ch)
            record(QString("127.0.142.1-CH-%1").arg(ch))->iOnlineState = 1;
        postLan(h, answer);
        QCOMPARE(QByteArray(record("127.0.142.1-CH-1")->szDevName), gbk(gbkName));
        QVERIFY(item(gbkName));
        QCOMPARE(record("127.0.142.1-CH-1")->iChannelProtocol, 3);
        QCOMPARE(tree()->rowIcon(item(gbkName)), int(MainviewDeviceList::IcnNVRZRTCChannel));
        // an odd hex text gives no name: the stored one; a non-hex one: CH_03
        QCOMPARE(QByteArray(record("127.0.142.1-CH-2")->szDevName), gbk(QString::fromUtf8("Stored \xe4\xb8\x80")));
        QCOMPARE(record("127.0.142.1-CH-2")->iChannelProtocol, 1);
        QVERIFY(tree()->rowIcon(item(QString::fromUtf8("Stored \xe4\xb8\x80"))) != int(MainviewDeviceList::IcnNVRZRTCChannel));
        QCOMPARE(QByteArray(record("127.0.142.1-CH-3")->szDevName), QByteArray("CH_03"));
        QCOMPARE(record("127.0.142.1-CH-3")->iChannelProtocol, 2);
        QCOMPARE(QByteArray(record("127.0.142.1-CH-4")->szDevName), QByteArray(254, char(0xAA)));
        QCOMPARE(record("127.0.142.1-CH-4")->iChannelProtocol, 0);
        // only ZRTC has its icon: RTSP and an unknown text do not
        QVERIFY(tree()->rowIcon(item("CH_03")) != int(MainviewDeviceList::IcnNVRZRTCChannel));
        const QString longName = QTextCodec::codecForName("GBK")->toUnicode(QByteArray(254, char(0xAA)));
        QVERIFY(item(longName));
        QVERIFY(tree()->rowIcon(item(longName)) != int(MainviewDeviceList::IcnNVRZRTCChannel));
        QVERIFY(Global::instance()->findRecordWndDevice("127.0.142.1-CH-1"));

        // name sync off: the stored name, or CH_nn, even when the device sends one
        setNameSync(false);
        postLan(h, "<ChannelInfo ChannelId=\"1\" Protocol=\"ZRTC\" ChannnelName=\"" + hex + "\" />"
                   "<ChannelInfo ChannelId=\"2\" Protocol=\"ZEL\" ChannnelName=\"4142\" />");
        QCOMPARE(QByteArray(record("127.0.142.1-CH-1")->szDevName), QByteArray("CH_01"));
        QCOMPARE(QByteArray(record("127.0.142.1-CH-2")->szDevName), gbk(QString::fromUtf8("Stored \xe4\xb8\x80")));
        // offline channel: no ZRTC icon
        record("127.0.142.1-CH-1")->iOnlineState = 0;
        postLan(h, "<ChannelInfo ChannelId=\"1\" Protocol=\"ZRTC\" />");
        QVERIFY(tree()->rowIcon(item("CH_01")) != int(MainviewDeviceList::IcnNVRZRTCChannel));

        // unknown handle, malformed XML
        QCOMPARE(tree()->onDivideResponse(987654321, "<ChannelInfo ChannelId=\"1\" Protocol=\"RTSP\" />", true), -1);
        QCOMPARE(tree()->onDivideResponse(h, "<ChannelInfo ChannelId=\"1\" Protocol=\"RTSP\"", true), 0);
        QCOMPARE(record("127.0.142.1-CH-1")->iChannelProtocol, 3);
        QCOMPARE(QByteArray(record("127.0.142.1-CH-1")->szDevName), QByteArray("CH_01"));
        DVK_Loc_Logout(h);
    }
};

QTEST_MAIN(TestCloudDeviceList)
#include "tst_cloud_device_list.moc"
