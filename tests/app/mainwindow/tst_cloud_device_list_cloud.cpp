// The cloud device list from sign-in on: devsim's fake cloud delivers the account's
// groups and devices, the main window builds records, rows and players from them, and
// the recorder's channel names come over the push channel into the channel rows.

#include "app_globals.h"
#include "dev_info_manager.h"
#include "dev_sim.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "global.h"
#include "local_config.h"
#include "login_flags.h"
#include "login_method.h"
#include "main_view.h"
#include "main_window.h"
#include "mainview_device_list.h"
#include "module_signal_ctrl.h"
#include "player_device.h"
#include "push_server.h"
#include "simple_dev_tree_model.h"
#include "stavel.h"
#include "test_support.h"
#include "user_centre.h"
#include "vantora_client_function.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QtTest>

#include <memory>

using vantora::test::waitFor;

namespace {

const char *kOwner = "lists@vantora.test";
const char *kPassword = "lists-pw";

class ListWindow : public MainWindow
{
protected:
    StartUpLogin runStartUpLogin() override { return LOGIN_AUTOMATIC; }
};

DeviceConfig device(const QString &name, const QByteArray &cloudId, bool recorder, int channels)
{
    DeviceConfig d;
    d.name = name;
    d.cloudId = cloudId;
    d.serial = "SN" + cloudId;
    d.password = "pw";
    d.recorder = recorder;
    d.channels = channels;
    return d;
}

} // namespace

class TestCloudDeviceListCloud : public QObject
{
    Q_OBJECT

    vantora::test::TempProgramDir m_dir;
    UserCentre m_cloud;
    PushServer m_push;
    std::unique_ptr<ListWindow> m_window;

    DKV_DEV_INFO *record(const QString &key) const
    {
        DKV_DEV_INFO *d = nullptr;
        g_clientFunction->getDevInfoManager()->getDevInfo(key, &d);
        return d;
    }
    QStandardItem *item(const QString &text) const
    {
        const QList<QStandardItem *> found = m_window->mainView()->deviceList()->treeModel()->itemModel()->findItems(
            text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.copySkin());
        appRootDir = m_dir.path();
        initLocalConfig(m_dir.path().toStdString());
        QCOMPARE(cms_db_init(m_dir.path().toUtf8().constData(), 0), 0);
        VantoraClientFunction::setPingProgram("false");
        DevSimConfig cfg;
        cfg.dataDir = DevSim::builtInDataDir();
        cfg.devices << device("Yard recorder", "300002", true, 4) << device("Hall camera", "300001", false, 0);
        const QJsonObject uc{
            {"accounts", QJsonArray{QJsonObject{{"user", kOwner}, {"password", kPassword}, {"user_id", "601"},
                                                {"groups", QJsonArray{QJsonObject{{"groupId", 4}, {"groupName", "Yard"}, {"seq", 2}},
                                                                      QJsonObject{{"groupId", 5}, {"groupName", "Hall"}, {"seq", 1}}}}}}},
            {"devices", QJsonObject{{"300002", QJsonObject{{"account", kOwner}, {"group_id", 4}}},
                                    {"300001", QJsonObject{{"account", kOwner}, {"group_id", 5}}}}}};
        cfg.cloud = QJsonObject{{"token_secret", "lists-secret"}, {"tls_dir", m_dir.filePath("tls")}, {"user_centre", uc}};
        QString error;
        QVERIFY2(m_cloud.start(cfg, nullptr, &error), qPrintable(error));
        QVERIFY2(m_push.start(m_cloud.tls(), QHostAddress::LocalHost, 0, &m_cloud, &error), qPrintable(error));
        m_cloud.setPushServer("127.0.0.1", m_push.port());
        for (const char *k : {"CLOUD_HOST/ProductionUserCenter", "CLOUD_HOST/ProductionUpgrade"})
            LocalConfig::instance()->setIniValue(k, m_cloud.url());
        localUserLoggedIn = false;
        cloudAccountLoggedIn = true;
        cloudAccountName = kOwner;
        m_window = std::make_unique<ListWindow>();
        DVK_SetOption("http/ca_file", m_cloud.caFile().toLocal8Bit().constData());
        DVK_SetOption("http/timeout_ms", "5000");
        m_window->createPages();
        emit ModuleSignalCtrl::instance()->signalSetDevNameSynDevOSD(false);
    }
    void cleanupTestCase()
    {
        m_window.reset();
        delete g_clientFunction;
        m_push.stop();
        m_cloud.stop();
        cms_db_close();
    }

    void signInBringsTheLists()
    {
        QString msg;
        QCOMPARE(g_clientFunction->cloudLogin(LOGIN_METHOD_PASSWORD, kOwner, kPassword, &msg), 0);
        // the groups, then the devices, as the window's posted events
        QVERIFY(waitFor([&] { return record("300002") && record("300001"); }, 8000));
        QStandardItem *hall = item("Hall"), *yard = item("Yard");
        QVERIFY(hall && yard);
        QVERIFY(hall->row() < yard->row());
        QCOMPARE(QByteArray(record("300002")->szGroupName), QByteArray("Yard"));
        QCOMPARE(record("300002")->eDevKind, uint32_t(DEV_KIND_CLOUD_NVR));
        QCOMPARE(record("300002")->iChannelCount, 4);
        QVERIFY(item("Yard recorder") && item("Hall camera"));
        QVERIFY(Global::instance()->findRecordWndDevice("300002-CH-4"));

        // the recorder's channel names over the push channel, once it is open and the
        // server's first frame has come
        QVERIFY(waitFor([&] {
            m_push.sendMessage(0, QByteArray(), QJsonObject(), true);
            return item("Yard recorder CH4") != nullptr;
        }, 15000));
        QVERIFY(!m_push.received("req_get_device_channel_info").isEmpty());
        QCOMPARE(QByteArray(record("300002-CH-1")->szDevName), QByteArray("Yard recorder CH1"));
        QCOMPARE(QString::fromStdString(Global::instance()->findRecordWndDevice("300002-CH-1")->getDisplayName()),
                 QString("Yard recorder CH1"));
    }
};

QTEST_MAIN(TestCloudDeviceListCloud)
#include "tst_cloud_device_list_cloud.moc"
