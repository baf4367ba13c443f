// The main window's part of the remote configuration: the network configuration answer
// opens the dialog (for a multi-lens camera, for the lens of the configuration channel),
// LAN and cloud answers reach the open dialog, and a cloud answer without its DevId never.

#include "remotecfg_dialog_fixture.h"

#include "dev_info_manager.h"
#include "dkv_dev_info.h"
#include "main_view.h"
#include "main_window.h"
#include "mainview_device_list.h"
#include <QLabel>
#include <QTreeView>
#include <QStandardItem>
#include "simple_dev_tree_model.h"
#include "device_kind.h"
#include "remote_cfg_commands.h"
#include "remote_cfg_store.h"
#include "t_cloud_response_info.h"
#include "t_dev_response_info.h"
#include "test_support.h"
#include "vantora_client_function.h"
#include "vantora_event.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTimer>
#include <QTreeWidget>

#include <cstring>
#include <functional>

using remotecfg_test::DialogFixture;
using vantora::test::waitFor;


namespace {

char *heapText(const QByteArray &text)
{
    char *p = new char[size_t(text.size()) + 1];
    std::memcpy(p, text.constData(), size_t(text.size()) + 1);
    return p;
}

TDevResponseInfo *lanAnswer(int64_t handle, int code, const QByteArray &text)
{
    auto *info = new TDevResponseInfo;
    info->loginHandle = handle;
    info->code = code;
    info->data = heapText(text);
    return info;
}

TCloudResponseInfo *cloudAnswer(int code, const QByteArray &text)
{
    auto *info = new TCloudResponseInfo;
    info->type = code;
    info->data = text.isNull() ? nullptr : heapText(text);
    return info;
}

// runs `during` once the dialog the main window opened is shown, then closes it
void whileOpen(MainWindow &w, const std::function<void(RemoteConfigSetting *)> &during)
{
    auto *t = new QTimer;
    QObject::connect(t, &QTimer::timeout, [t, &w, during] {
        RemoteConfigSetting *d = w.remoteConfigDialog();
        if (!d || !d->isVisible())
            return;
        t->stop();
        t->deleteLater();
        during(d);
        d->onCloseBtnClick();
    });
    t->start(20);
}

const QByteArray kNetworkConfig = "<NetworkConfig><LANConfig MacAddress=\"02:00:00:00:0c:01\" IPAddress=\"10.3.3.3\" "
                                  "Gateway=\"10.3.3.1\" /></NetworkConfig>";

// the wired address the network status page shows, empty before its first refresh
QString shownAddress(const NW_NetWorkStatus_Widget *page)
{
    return page->isBuilt() ? page->wiredValue(2)->text() : QString();
}

} // namespace

class TestRemoteCfgMainWindow : public QObject {
    Q_OBJECT

    DialogFixture f;

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(f.start({}, &error), qPrintable(error));
    }
    void cleanupTestCase() { f.stop(); }

    void lensOfTheConfigurationChannel()
    {
        MainWindow w;
        w.createPages();
        DKV_DEV_INFO *camera = f.addRecord(0, "");
        camera->feature |= DEV_FEATURE_TWO_LENSES;
        DKV_DEV_INFO *lenses[2] = {};
        for (int i = 0; i < 2; ++i) {
            DKV_DEV_INFO source;
            resetDevInfo(&source);
            copyText(source.szDevKey, QByteArray(camera->szDevKey) + "-CH-" + QByteArray::number(i + 1));
            copyText(source.szDevId, source.szDevKey);
            source.iChannel = uint32_t(i + 1);
            QCOMPARE(g_clientFunction->getDevInfoManager()->addOrUpdateDevInfo(&source, &lenses[i]), 0);
            lenses[i]->lLoginHandle = camera->lLoginHandle;
            lenses[i]->iChannel = uint32_t(i + 1);
        }
        VantoraEvent channel(EVT_SET_CONFIG_CHANNEL, 1, 0);
        QCoreApplication::sendEvent(&w, &channel);
        DKV_DEV_INFO *opened = nullptr;
        QString title;
        whileOpen(w, [&](RemoteConfigSetting *d) {
            opened = d->device();
            title = d->titleText();
        });
        QCOMPARE(w.onLanDeviceResponse(lanAnswer(camera->lLoginHandle, CMD_GET_NETWORK_CONFIG, kNetworkConfig)), 0);
        QCOMPARE(opened, lenses[1]);
        QCOMPARE(title, QString("Remote Config [Ball-Channel]"));
        // the opening answer is kept for that lens
        QCOMPARE(RemoteCfgStore::instance()->LANConfig.IPAddress, std::string("10.3.3.3"));
        w.setConfigChannel(-1);
    }

    void lanAnswersOfTheLensOnly()
    {
        MainWindow w;
        w.createPages();
        DKV_DEV_INFO *camera = f.addRecord(0, "");
        DKV_DEV_INFO *other = f.addRecord(0, "");
        camera->feature |= DEV_FEATURE_TWO_LENSES;
        for (int i = 0; i < 2; ++i) {
            DKV_DEV_INFO source;
            resetDevInfo(&source);
            copyText(source.szDevKey, QByteArray(camera->szDevKey) + "-CH-" + QByteArray::number(i + 1));
            copyText(source.szDevId, source.szDevKey);
            source.iChannel = uint32_t(i + 1);
            DKV_DEV_INFO *lens = nullptr;
            QCOMPARE(g_clientFunction->getDevInfoManager()->addOrUpdateDevInfo(&source, &lens), 0);
            lens->lLoginHandle = camera->lLoginHandle;
            lens->iChannel = uint32_t(i + 1);
        }
        w.setConfigChannel(1);
        const QByteArray status = "<RESPONSE_PARAM><WIRE_NETWORK IPAddress=\"10.5.5.5\" MacAddress=\"m\" />"
                                  "</RESPONSE_PARAM>";
        QString afterOther, shown;
        QByteArray device;
        whileOpen(w, [&](RemoteConfigSetting *d) {
            device = d->device()->szDevKey;
            auto *page = qobject_cast<NW_NetWorkStatus_Widget *>(d->registeredPage(PAGE_NETWORK_STATUS));
            QVERIFY(page);
            w.onLanDeviceResponse(lanAnswer(other->lLoginHandle, CMD_GET_NETWORK_STATUS, status));
            afterOther = shownAddress(page);
            w.onLanDeviceResponse(lanAnswer(camera->lLoginHandle, CMD_GET_NETWORK_STATUS, status));
            shown = shownAddress(page);
        });
        QCOMPARE(w.onLanDeviceResponse(lanAnswer(camera->lLoginHandle, CMD_GET_NETWORK_CONFIG, kNetworkConfig)), 0);
        QCOMPARE(device, QByteArray(camera->szDevKey) + "-CH-2");
        QVERIFY(afterOther != "10.5.5.5");
        QCOMPARE(shown, QString("10.5.5.5"));
        // closed: a late answer goes nowhere and is still freed
        QCOMPARE(w.onLanDeviceResponse(lanAnswer(camera->lLoginHandle, CMD_GET_NETWORK_STATUS, status)), 0);
        w.setConfigChannel(-1);
    }

    void deviceRowMenu()
    {
        MainWindow w;
        w.createPages();
        w.resize(1280, 800);
        w.show();
        MainviewDeviceList *list = w.mainView()->deviceList();
        DKV_DEV_INFO *camera = f.addRecord(0, "");
        DKV_DEV_INFO *recorder = f.addRecord(1, "");
        DKV_DEV_INFO *onvif = f.addRecord(8, "");
        listInTree(list, {camera, recorder, onvif});
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const auto menuOf = [&](DKV_DEV_INFO *d) {
            QStringList texts;
            QTimer::singleShot(100, [&] {
                if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                    for (QAction *a : menu->actions())
                        texts << a->text();
                    menu->close();
                }
            });
            auto *tree = list->findChild<QTreeView *>("m_treeDevlist");
            QStandardItem *item = list->treeModel()->m_lanDeviceIndex.value(QString::fromUtf8(d->szDevKey));
            const QRect row = item ? tree->visualRect(item->index()) : QRect();
            QContextMenuEvent e(QContextMenuEvent::Mouse, row.center(), tree->viewport()->mapToGlobal(row.center()));
            QApplication::sendEvent(tree->viewport(), &e);
            QTest::qWait(200);
            return texts;
        };
        QVERIFY(menuOf(camera).contains("Remote configuration"));
        QCOMPARE(list->currentDevice(), camera);
        // a recorder's configuration is its own window; ONVIF cameras have none here
        QVERIFY(menuOf(recorder).contains("Remote configuration"));
        QVERIFY(!menuOf(onvif).contains("Remote configuration"));
        QVERIFY(menuOf(onvif).contains("Rename device"));
    }

    void answersReachTheOpenDialogOnly()
    {
        MainWindow w;
        w.createPages();
        DKV_DEV_INFO *cloud = f.addRecord(2, "", "CLOUDMW1");
        DKV_DEV_INFO *other = f.addRecord(2, "", "CLOUDMW2");
        const QByteArray status = "<RESPONSE_PARAM><WIRE_NETWORK IPAddress=\"10.4.4.4\" MacAddress=\"m\" />"
                                  "</RESPONSE_PARAM>";
        QString shown, afterOther, afterNoId;
        whileOpen(w, [&](RemoteConfigSetting *d) {
            auto *page = qobject_cast<NW_NetWorkStatus_Widget *>(d->registeredPage(PAGE_NETWORK_STATUS));
            QVERIFY(page);
            w.onCloudDeviceResponse(cloudAnswer(CMD_GET_NETWORK_STATUS, "<DevId>CLOUDMW2</DevId>" + status));
            afterOther = shownAddress(page);
            w.onCloudDeviceResponse(cloudAnswer(CMD_GET_NETWORK_STATUS, status));   // no DevId
            w.onCloudDeviceResponse(cloudAnswer(CMD_GET_NETWORK_STATUS, QByteArray()));
            afterNoId = shownAddress(page);
            w.onCloudDeviceResponse(cloudAnswer(CMD_GET_NETWORK_STATUS, "<DevId>CLOUDMW1</DevId>" + status));
            shown = shownAddress(page);
        });
        QCOMPARE(w.onCloudDeviceResponse(
                     cloudAnswer(CMD_GET_NETWORK_CONFIG, "<DevId>CLOUDMW1</DevId>" + kNetworkConfig)), 0);
        QVERIFY(afterOther != "10.4.4.4");
        QVERIFY(afterNoId != "10.4.4.4");
        QCOMPARE(shown, QString("10.4.4.4"));
        // closed: the main window no longer hands answers to it
        QVERIFY(!w.isConfigDialogOpen());
        Q_UNUSED(other);
    }
};

VANTORA_TEST_MAIN(TestRemoteCfgMainWindow)
#include "tst_remotecfg_main_window.moc"
