// The live view's device tree on a registry the test fills: roots and login rows, group,
// device and channel rows with their index entries, the state icons, cloud order and tree
// order, search, and opening video in the grid (a devsim camera and recorder on loopback
// for the video), under Xvfb.

#include "../video/render_fixture.h"

#include "app_globals.h"
#include "dev_info_manager.h"
#include "dev_sim.h"
#include "device_kind.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "live_pane.h"
#include "local_config.h"
#include "login_flags.h"
#include "main_view.h"
#include "main_window.h"
#include "mainview_device_list.h"
#include "mainview_video_widget.h"
#include "simple_dev_tree_model.h"
#include "skin_utils.h"
#include "socket_log_manager.h"
#include "stavel.h"
#include "test_support.h"
#include "vantora_client_function.h"
#include "video_form.h"
#include "video_management.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTimer>
#include <QTreeView>

#include <memory>

using vantora::test::waitFor;

namespace {

using Icon = MainviewDeviceList::StateIcon;

QByteArray gbk(const QString &text) { return QTextCodec::codecForName("GBK")->fromUnicode(text); }

// The shared model emptied, roots and all, as at program start.
void resetModel()
{
    SimpleDevTreeModel &m = SimpleDevTreeModel::_instance();
    m.freeIndexedItems();
    for (QStandardItem *root : {m.m_localRoot, m.m_cloudRoot})
        SimpleDevTreeModel::freeItemData(root);
    m.itemModel()->clear();
    m.m_localRoot = m.m_cloudRoot = nullptr;
}

} // namespace

class TestMainviewDeviceList : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    DevSim m_sim;
    QWidget m_receiver;
    std::unique_ptr<VantoraClientFunction> m_client;
    std::unique_ptr<MainView> m_view;
    QList<DKV_DEV_INFO *> m_records;

    DevInfoManager *registry() const { return m_client->getDevInfoManager(); }
    MainviewDeviceList *list() const { return m_view->deviceList(); }
    SimpleDevTreeModel *model() const { return list()->treeModel(); }
    QTreeView *tree() const { return list()->findChild<QTreeView *>("m_treeDevlist"); }

    void makeView(bool local, bool cloud, int runMode = 0)
    {
        m_view.reset();
        resetModel();
        localUserLoggedIn = local;
        cloudAccountLoggedIn = cloud;
        g_runMode = runMode;
        m_view = std::make_unique<MainView>();
        m_view->resize(1100, 700);
    }

    // A record in the registry under its key; channels get "<key>-CH-<n>" records.
    DKV_DEV_INFO *record(int kind, const QByteArray &key, const QString &name, const QByteArray &group,
                         int channels = 0, uint64_t feature = 0)
    {
        auto *d = new DKV_DEV_INFO;
        resetDevInfo(d);
        d->eDevKind = uint32_t(kind);
        copyText(d->szDevKey, key);
        copyText(d->szDevId, key);
        copyText(d->szDevName, name.toUtf8());
        copyText(d->szGroupName, group);
        d->iChannelCount = channels;
        d->feature = feature;
        d->iOnlineState = 1;
        d->isBinder = 1;
        if (registry()->addDevInfo(QString::fromUtf8(key), d) != 0) {
            delete d;
            return nullptr;
        }
        m_records << d;
        for (int k = 1; k <= channels; ++k) {
            auto *c = new DKV_DEV_INFO;
            resetDevInfo(c);
            c->eDevKind = d->eDevKind;
            // LAN channel records carry the device's key, cloud ones their own
            const QByteArray ck = key + "-CH-" + QByteArray::number(k);
            copyText(c->szDevKey, isCloudDevice(d) ? ck : key);
            copyText(c->szDevId, key);
            copyText(c->szGroupName, group);
            copyText(c->szDevName, gbk(QString::fromUtf8("通道%1").arg(k)));
            c->iChannel = uint32_t(k);
            c->iChannelCount = channels;
            c->feature = feature;
            c->iOnlineState = 1;
            c->isBinder = 1;
            registry()->addDevInfo(QString::fromUtf8(ck), c);
            m_records << c;
        }
        return d;
    }
    DKV_DEV_INFO *channelOf(DKV_DEV_INFO *d, int k) const
    {
        DKV_DEV_INFO *c = nullptr;
        registry()->getDevInfo(QStringLiteral("%1-CH-%2").arg(QString::fromUtf8(d->szDevKey)).arg(k), &c);
        return c;
    }
    // The group row, the device row and the channel rows of a record.
    DKV_DEV_INFO *listed(int kind, const QByteArray &key, const QString &name, const QByteArray &group,
                         int channels = 0, uint64_t feature = 0)
    {
        DKV_DEV_INFO *d = record(kind, key, name, group, channels, feature);
        list()->addGroupItem(QString::fromUtf8(group), 65535, isCloudDevice(d));
        list()->addDeviceItem(d);
        list()->addChannelItems(d);
        return d;
    }
    QStandardItem *row(const QString &key, bool cloud) const { return model()->findItem(key, cloud); }
    QStandardItem *rowOf(const DKV_DEV_INFO *d) const
    {
        const QString key = QString::fromUtf8(d->szDevKey);
        if (!isCloudDevice(d) && d->iChannel > 0)
            return row(QStringLiteral("%1-CH-%2").arg(key).arg(d->iChannel), false);
        return row(key, isCloudDevice(d));
    }
    int icon(const DKV_DEV_INFO *d) const { return list()->rowIcon(rowOf(d)); }
    QColor colour(const DKV_DEV_INFO *d) const { return rowOf(d)->foreground().color(); }

    void doubleClick(QStandardItem *item)
    {
        QMetaObject::invokeMethod(list(), "on_m_treeDevlist_doubleClicked", Q_ARG(QModelIndex, item->index()));
    }
    int activePanes() const
    {
        int n = 0;
        for (int i = 0; i < MainviewVideoWidget::kPaneCount; ++i)
            if (VideoForm *p = m_view->videoWidget()->videoForm(i))
                n += p->isRealPlaying();
        return n;
    }
    void stopAllPanes()
    {
        for (int i = 0; i < MainviewVideoWidget::kPaneCount; ++i)
            if (VideoForm *p = m_view->videoWidget()->videoForm(i))
                if (p->isRealPlaying())
                    p->stopPlay(true);
    }

private slots:
    void initTestCase()
    {
        QString why;
        QVERIFY2(canMakeGlContext(&why), qPrintable(why));
        QVERIFY(m_dir.isValid());
        appRootDir = vantora::test::builtSkinDir();
        initLocalConfig(m_dir.path().toStdString());
        qputenv("VANTORA_MOVIRA_NO_HWACCEL", "1");
        QCOMPARE(cms_db_init(m_dir.path().toUtf8().constData(), 0), 0);
        DevSimConfig c;
        c.dataDir = DevSim::builtInDataDir();
        DeviceConfig cam;
        cam.name = "Tree Cam";
        cam.password = "treepw";
        cam.serial = "SIMTREE01";
        cam.model = "IPC-S2";
        cam.main = {320, 180, 15, 200000};
        cam.sub = {192, 108, 15, 100000};
        c.devices << cam;
        QString error;
        QVERIFY2(m_sim.start(c, &error), qPrintable(error));
        m_client = std::make_unique<VantoraClientFunction>(&m_receiver);
    }

    void cleanup()
    {
        if (m_view)
            stopAllPanes();
        m_view.reset();
        resetModel();
        for (DKV_DEV_INFO *d : qAsConst(m_records)) {
            QMap<QString, DKV_DEV_INFO *> all;
            for (bool cloud : {false, true}) {
                registry()->getDevInfoMap(all, cloud);
                for (auto it = all.cbegin(); it != all.cend(); ++it)
                    if (it.value() == d)
                        registry()->delDevInfo(it.key());
            }
        }
        qDeleteAll(m_records);
        m_records.clear();
        for (bool cloud : {false, true}) {
            QStringList groups;
            registry()->getGroupNames(groups, cloud);
            for (const QString &g : groups)
                registry()->removeGroup(g, cloud);
        }
    }

    void cleanupTestCase()
    {
        m_client.reset();
        m_sim.stop();
        SocketLogManager::instance()->stop();
        cms_db_close();
    }

    // --- set-up ------------------------------------------------------------------------
    void rootsAndLoginRows()
    {
        makeView(false, false);
        SimpleDevTreeModel *m = model();
        QCOMPARE(m->itemModel()->rowCount(), 2);
        QCOMPARE(m->m_localRoot->text(), QString("Local Device"));
        QCOMPARE(m->m_cloudRoot->text(), QString("Cloud Device"));
        QCOMPARE(SimpleDevTreeModel::nodeData(m->m_localRoot)->kind, int(DEV_TREE_NODE_LOCAL_ROOT));
        QCOMPARE(SimpleDevTreeModel::nodeData(m->m_cloudRoot)->kind, int(DEV_TREE_NODE_CLOUD_ROOT));
        QStandardItem *localLogin = list()->localLoginItem();
        QStandardItem *cloudLogin = list()->cloudLoginItem();
        QVERIFY(localLogin && cloudLogin);
        QCOMPARE(localLogin->parent(), m->m_localRoot);
        QCOMPARE(cloudLogin->parent(), m->m_cloudRoot);
        QCOMPARE(localLogin->data(Qt::UserRole).toString(), QString("LoginButton"));
        QCOMPARE(localLogin->text(), QString("login local account\nmanage local devices"));
        const QSize size = primaryScreenWidth() < 2560 ? QSize(160, 52) : QSize(320, 104);
        QCOMPARE(localLogin->data(Qt::SizeHintRole).toSize(), size);
        QCOMPARE(cloudLogin->data(Qt::SizeHintRole).toSize(), size);
        // the row is at least that size and wide enough for its bold caption
        for (QStandardItem *login : {localLogin, cloudLogin}) {
            QStyleOptionViewItem option;
            option.initFrom(tree());
            const QSize shown = tree()->itemDelegate()->sizeHint(option, login->index());
            QFont bold = option.font;
            bold.setBold(true);
            int widest = 0;
            for (const QString &line : login->text().split('\n'))
                widest = qMax(widest, QFontMetrics(bold).horizontalAdvance(line));
            QVERIFY2(shown.width() >= qMax(size.width(), widest + 16), qPrintable(login->text()));
            QCOMPARE(shown.height(), size.height());
        }

        // the registry's local groups and devices come with the local login only
        DKV_DEV_INFO *cam = record(DEV_KIND_LAN_IPC, "10.0.0.5", "Gate", "Yard");
        registry()->addGroup(TDevGroupInfo::make("Yard"), false);
        QSignalSpy disable(m, &SimpleDevTreeModel::signalDisableProxyModel);
        list()->removeLoginButtonItems(1);
        QVERIFY(!list()->cloudLoginItem());
        QCOMPARE(m->m_cloudRoot->rowCount(), 0);
        QVERIFY(list()->localLoginItem());
        QVERIFY(!rowOf(cam));
        QCOMPARE(disable.size(), 2);
        list()->removeLoginButtonItems(0);
        QVERIFY(!list()->localLoginItem());
        QVERIFY(rowOf(cam));
        QCOMPARE(rowOf(cam)->parent(), row("Yard", false));
        QCOMPARE(m->m_localRoot->rowCount(), 1);

        // repair mode: no cloud login row; a signed-in side has none either
        makeView(true, false, 2);
        QVERIFY(!list()->cloudLoginItem());
        QVERIFY(!list()->localLoginItem());
        QCOMPARE(model()->m_cloudRoot->rowCount(), 0);
        g_runMode = 0;
    }

    void loginRowPress()
    {
        makeView(false, false);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        QSignalSpy login(list(), &MainviewDeviceList::sigLoginAnother);
        const QModelIndex index = list()->localLoginItem()->index();
        tree()->setCurrentIndex(model()->m_cloudRoot->index());
        const QRect r = tree()->visualRect(index);
        QVERIFY(r.isValid());
        QTest::mousePress(tree()->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseRelease(tree()->viewport(), Qt::LeftButton, {}, r.center());
        QCOMPARE(login.size(), 1);
        QCOMPARE(tree()->currentIndex(), model()->m_cloudRoot->index());
        QVERIFY(!tree()->isPersistentEditorOpen(index));
        // a press on an ordinary row is an ordinary press
        const QRect rootRect = tree()->visualRect(model()->m_localRoot->index());
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, rootRect.center());
        QCOMPARE(login.size(), 1);
        QCOMPARE(tree()->currentIndex(), model()->m_localRoot->index());
    }

    // --- rows ---------------------------------------------------------------------------
    void rowsAndIndexes()
    {
        makeView(true, true);
        QCOMPARE(list()->addGroupItem(QString(), 1, false), -1);
        QCOMPARE(list()->addGroupItem("Yard", 7, false), 0);
        QCOMPARE(list()->addGroupItem("Yard", 8, false), -2);
        QCOMPARE(list()->addGroupItem("Shared", 3, true), 0);
        QCOMPARE(list()->addGroupItem("Shared", 9, true), -2);
        QCOMPARE(SimpleDevTreeModel::nodeData(row("Shared", true))->order, 9);   // a cloud group takes the new id
        QCOMPARE(SimpleDevTreeModel::nodeData(row("Yard", false))->order, 7);
        TDevGroupInfo g;
        QVERIFY(registry()->getGroupInfo("Yard", g, false));

        DKV_DEV_INFO *cam = record(DEV_KIND_LAN_IPC, "10.0.0.5", "Gate", "Yard");
        QCOMPARE(list()->addDeviceItem(cam), 0);
        QCOMPARE(list()->addDeviceItem(cam), 0);
        QCOMPARE(row("Yard", false)->rowCount(), 1);
        QCOMPARE(icon(cam), int(Icon::IcnOffline));   // until its state is applied
        DKV_DEV_INFO *lost = record(DEV_KIND_LAN_IPC, "10.0.0.6", "Lost", "Nowhere");
        QCOMPARE(list()->addDeviceItem(lost), -2);
        QVERIFY(!rowOf(lost));
        QCOMPARE(list()->addDeviceItem(nullptr), -1);

        // a recorder and a two-lens camera with their channel rows, names decoded from GBK
        DKV_DEV_INFO *nvr = listed(DEV_KIND_LAN_NVR, "10.0.0.9", QString::fromUtf8("录像机"), "Yard", 4);
        QCOMPARE(rowOf(nvr)->text(), QString::fromUtf8("录像机"));
        QCOMPARE(icon(nvr), int(Icon::IcnNvrDev));
        QCOMPARE(rowOf(nvr)->rowCount(), 4);
        QCOMPARE(list()->channelItemCount(nvr), 4);
        QCOMPARE(row("10.0.0.9-CH-3", false)->text(), QString::fromUtf8("通道3"));
        QCOMPARE(row("10.0.0.9-CH-3", false)->toolTip(), QString::fromUtf8("通道3"));
        QCOMPARE(icon(channelOf(nvr, 2)), int(Icon::IcnOffline));
        DKV_DEV_INFO *twin = listed(DEV_KIND_CLOUD_IPC, "7001", "Twin", "Shared", 2, DEV_FEATURE_TWO_LENSES);
        QCOMPARE(icon(twin), int(Icon::IcnGunBall));
        QCOMPARE(icon(channelOf(twin, 1)), int(Icon::IcnGunOffline));
        QCOMPARE(icon(channelOf(twin, 2)), int(Icon::IcnBallOffline));
        QVERIFY(tree()->isExpanded(rowOf(twin)->index()));
        QVERIFY(!tree()->isExpanded(rowOf(nvr)->index()));

        // a renamed channel keeps showing its GBK name right
        copyText(channelOf(nvr, 3)->szDevName, gbk(QString::fromUtf8("大门")));
        QCOMPARE(list()->updateDeviceName(channelOf(nvr, 3)), 0);
        QCOMPARE(row("10.0.0.9-CH-3", false)->text(), QString::fromUtf8("大门"));

        // removing a recorder takes its channel rows and their entries
        QCOMPARE(list()->removeDeviceItem(nvr), 0);
        for (int k = 1; k <= 4; ++k)
            QVERIFY(!row(QStringLiteral("10.0.0.9-CH-%1").arg(k), false));
        QVERIFY(!rowOf(nvr));
        QCOMPARE(list()->updateDeviceStatus(channelOf(nvr, 1)), -2);
        QCOMPARE(list()->removeDeviceItem(nvr), -3);
        // the row goes from the group it sits in, even after the record changed group
        copyText(cam->szGroupName, "Shared");
        list()->addGroupItem("Shared", 1, false);
        QCOMPARE(list()->removeDeviceItem(cam), -3);   // the new group is empty
        list()->addDeviceItem(record(DEV_KIND_LAN_IPC, "10.0.0.7", "Other", "Shared"));
        QCOMPARE(list()->removeDeviceItem(cam), 0);
        QCOMPARE(row("Yard", false)->rowCount(), 0);

        // a group removed while it still holds rows leaves no entry behind: a later status
        // update is refused instead of touching a freed row
        QCOMPARE(list()->removeGroupItem("Shared", true), 0);
        QVERIFY(!row("7001", true));
        QVERIFY(!row("7001-CH-1", true));
        QVERIFY(!row("Shared", true));
        QVERIFY(!registry()->getGroupInfo("Shared", g, true));
        QCOMPARE(list()->updateDeviceStatus(twin), -2);
        QCOMPARE(list()->updateDeviceStatus(channelOf(twin, 2)), -2);
        QCOMPARE(list()->removeGroupItem("Shared", true), -2);
        QCOMPARE(list()->removeGroupItem(QString(), true), -1);
        QCOMPARE(list()->getGroupNames(false).size(), 2);
    }

    // --- icons --------------------------------------------------------------------------
    void icons_data()
    {
        QTest::addColumn<int>("family");     // 0 plain, 1 lens 1, 2 other lens, 3 NVR, 4 two-lens container, 5 NVR channel
        QTest::addColumn<int>("online");
        QTest::addColumn<int>("state");      // 0 idle, 1 live, 2 recording, 3 both
        QTest::addColumn<bool>("blocked");   // cloud 4G camera whose plan is blocked
        QTest::addColumn<int>("protocol");
        QTest::addColumn<int>("icon");
        QTest::addColumn<bool>("red");
        QTest::newRow("plain online") << 0 << 1 << 0 << false << 0 << int(Icon::IcnOnline) << false;
        QTest::newRow("plain offline") << 0 << 0 << 1 << false << 0 << int(Icon::IcnOffline) << false;
        QTest::newRow("plain live") << 0 << 1 << 1 << false << 0 << int(Icon::IcnPlay) << false;
        QTest::newRow("plain recording") << 0 << 1 << 2 << false << 0 << int(Icon::IcnRecord) << true;
        QTest::newRow("plain live recording") << 0 << 1 << 3 << false << 0 << int(Icon::IcnPlayRecord) << true;
        QTest::newRow("plain wrong password") << 0 << 2 << 1 << false << 0 << int(Icon::IcnErrPwCamera) << false;
        QTest::newRow("plain blocked bound") << 0 << 1 << 1 << true << 0 << int(Icon::Icn4gDormancy) << false;
        QTest::newRow("plain blocked idle") << 0 << 1 << 0 << true << 0 << int(Icon::Icn4gDormancy) << false;
        QTest::newRow("lens 1 live") << 1 << 1 << 1 << false << 0 << int(Icon::IcnGunPlay) << false;
        QTest::newRow("lens 1 blocked") << 1 << 1 << 1 << true << 0 << int(Icon::Icn4GGunDormancy) << false;
        QTest::newRow("lens 1 offline") << 1 << 0 << 0 << false << 0 << int(Icon::IcnGunOffline) << false;
        QTest::newRow("lens 2 recording") << 2 << 1 << 2 << false << 0 << int(Icon::IcnBallRecord) << true;
        QTest::newRow("lens 2 blocked bound") << 2 << 1 << 1 << true << 0 << int(Icon::Icn4GBallDormancy) << false;
        QTest::newRow("lens 2 blocked idle") << 2 << 1 << 0 << true << 0 << int(Icon::Icn4GBallDormancy) << false;
        QTest::newRow("lens 2 wrong password") << 2 << 2 << 0 << false << 0 << int(Icon::IcnBallErrPw) << false;
        QTest::newRow("NVR online") << 3 << 1 << 0 << false << 0 << int(Icon::IcnNvrDev) << false;
        QTest::newRow("NVR wrong password") << 3 << 2 << 0 << false << 0 << int(Icon::IcnErrPwNvrDev) << false;
        QTest::newRow("two-lens online") << 4 << 1 << 0 << false << 0 << int(Icon::IcnGunBall) << false;
        QTest::newRow("two-lens wrong password") << 4 << 2 << 0 << false << 0 << int(Icon::IcnGunBallErrPw) << false;
        QTest::newRow("container blocked") << 4 << 1 << 0 << true << 0 << int(Icon::Icn4GGunBallDormancy) << false;
        QTest::newRow("ZRTC channel") << 5 << 1 << 1 << false << 3 << int(Icon::IcnNVRZRTCChannel) << false;
        QTest::newRow("NVR channel live") << 5 << 1 << 1 << false << 0 << int(Icon::IcnPlay) << false;
    }
    void icons()
    {
        QFETCH(int, family);
        QFETCH(int, online);
        QFETCH(int, state);
        QFETCH(bool, blocked);
        QFETCH(int, protocol);
        QFETCH(int, icon);
        QFETCH(bool, red);
        makeView(true, true);
        DKV_DEV_INFO *target = nullptr;
        if (family == 0) {
            target = listed(DEV_KIND_CLOUD_IPC, "8001", "Cam", "G");
        } else if (family == 1 || family == 2 || family == 4) {
            DKV_DEV_INFO *twin = listed(DEV_KIND_CLOUD_IPC, "8002", "Twin", "G", 2, DEV_FEATURE_TWO_LENSES);
            target = family == 4 ? twin : channelOf(twin, family);
        } else {
            DKV_DEV_INFO *nvr = listed(DEV_KIND_CLOUD_NVR, "8003", "NVR", "G", 2);
            target = family == 3 ? nvr : channelOf(nvr, 1);
        }
        QVERIFY(target);
        target->iOnlineState = uint32_t(online);
        target->iChannelProtocol = protocol;
        if (blocked) {
            target->NetWorkMode = 2;
            target->devSubType = 3;
            target->remind = 1;
        }
        QWidget window;
        if (state & 1)
            target->streamSlots[1].lstStreamWnd << &window;
        if (state & 2) {
            target->streamSlots[0].bManualRecording = 1;
            target->streamSlots[0].lstStreamWnd << VideoManagement::recorderEntry(target);
        }
        QCOMPARE(list()->updateDeviceStatus(target), 0);
        QCOMPARE(this->icon(target), icon);
        if (!(family == 4 && blocked))   // a blocked container keeps its colour
            QCOMPARE(colour(target), red ? QColor(Qt::red) : QColor(Qt::black));
        target->streamSlots[0].lstStreamWnd.clear();
        target->streamSlots[1].lstStreamWnd.clear();
    }

    void recorderStates()
    {
        makeView(true, true);
        DKV_DEV_INFO *nvr = listed(DEV_KIND_LAN_NVR, "10.0.0.9", "NVR", "Yard", 4);
        nvr->iOnlineState = 2;
        QCOMPARE(list()->updateDeviceStatus(nvr), 0);
        QCOMPARE(icon(nvr), int(Icon::IcnErrPwNvrDev));
        channelOf(nvr, 2)->iOnlineState = 0;
        channelOf(nvr, 3)->iChannelProtocol = 3;
        QCOMPARE(list()->updateChannelStatus(nvr), 0);
        for (int k = 1; k <= 4; ++k)
            QCOMPARE(icon(channelOf(nvr, k)), int(Icon::IcnErrPwCamera));
        QCOMPARE(list()->updateChannelStatus(channelOf(nvr, 1)), -2);
        QCOMPARE(list()->updateChannelStatus(record(DEV_KIND_LAN_IPC, "10.0.0.2", "Cam", "Yard")), -1);

        nvr->iOnlineState = 1;
        QCOMPARE(list()->updateChannelStatus(nvr), 0);
        QCOMPARE(icon(channelOf(nvr, 1)), int(Icon::IcnOnline));
        QCOMPARE(icon(channelOf(nvr, 2)), int(Icon::IcnOffline));
        QCOMPARE(icon(channelOf(nvr, 3)), int(Icon::IcnNVRZRTCChannel));

        // offline: every channel with it, and the channel-state text all '0'
        nvr->strChannelStates = "1011";
        nvr->iOnlineState = 0;
        QCOMPARE(list()->updateDeviceStatus(nvr), 0);
        QCOMPARE(nvr->strChannelStates, std::string("0000"));
        QCOMPARE(icon(nvr), int(Icon::IcnNvrDev));
        for (int k = 1; k <= 4; ++k) {
            QCOMPARE(icon(channelOf(nvr, k)), int(Icon::IcnOffline));
            QCOMPARE(channelOf(nvr, k)->iOnlineState, 0u);
        }
        // other states leave the row as it is
        nvr->iOnlineState = 3;
        QCOMPARE(list()->updateDeviceStatus(nvr), 0);
        QCOMPARE(icon(nvr), int(Icon::IcnNvrDev));
        QCOMPARE(list()->updateDeviceStatus(nullptr), -1);
    }

    // --- order --------------------------------------------------------------------------
    void order()
    {
        makeView(true, true);
        DKV_DEV_INFO *pinned = listed(DEV_KIND_CLOUD_IPC, "9001", "A", "Cloud");
        DKV_DEV_INFO *one = listed(DEV_KIND_CLOUD_IPC, "9002", "B", "Cloud");
        DKV_DEV_INFO *three = listed(DEV_KIND_CLOUD_IPC, "9003", "C", "Cloud");
        pinned->isTop = 1;
        pinned->seq = 5;
        one->seq = 1;
        three->seq = 3;
        // given in another order than the result
        list()->removeDeviceItem(pinned);
        list()->addDeviceItem(pinned);
        list()->refreshGroupItems(true);
        QStandardItem *g = row("Cloud", true);
        QCOMPARE(g->child(0), rowOf(pinned));
        QCOMPARE(g->child(1), rowOf(one));
        QCOMPARE(g->child(2), rowOf(three));

        // tree order: cameras, lens records and recorder channels; never a recorder, never a
        // wrong password
        resetModel();
        makeView(true, false);
        DKV_DEV_INFO *cam = listed(DEV_KIND_LAN_IPC, "10.0.0.1", "Cam", "Yard");
        DKV_DEV_INFO *nvr = listed(DEV_KIND_LAN_NVR, "10.0.0.2", "NVR", "Yard", 2);
        DKV_DEV_INFO *bad = listed(DEV_KIND_LAN_IPC, "10.0.0.3", "Bad", "Yard");
        bad->iOnlineState = 2;
        DKV_DEV_INFO *bare = listed(DEV_KIND_LAN_NVR, "10.0.0.4", "Bare NVR", "Yard");
        DKV_DEV_INFO *twin = listed(DEV_KIND_LAN_IPC, "10.0.0.5", "Twin", "Hall", 2, DEV_FEATURE_TWO_LENSES);
        const QVector<DKV_DEV_INFO *> expected{cam, channelOf(nvr, 1), channelOf(nvr, 2), channelOf(twin, 1),
                                               channelOf(twin, 2)};
        QCOMPARE(list()->getDevicesInTreeOrder(), expected);
        Q_UNUSED(bare);
    }

    // --- search -------------------------------------------------------------------------
    void search()
    {
        makeView(true, false);
        listed(DEV_KIND_LAN_IPC, "10.0.0.1", "Front door", "A");
        listed(DEV_KIND_LAN_IPC, "10.0.0.2", "Back door", "A");
        listed(DEV_KIND_LAN_IPC, "10.0.0.3", "Side door", "B");
        DKV_DEV_INFO *nvr = listed(DEV_KIND_LAN_NVR, "10.0.0.9", "NVR", "C", 2);
        auto *edit = list()->findChild<QLineEdit *>("m_ledtSearch");
        tree()->setCurrentIndex(row("A", false)->index());
        QMetaObject::invokeMethod(list(), "SearchEditFilter");   // empty text
        QCOMPARE(tree()->currentIndex(), row("A", false)->index());

        // each group moves the current row once, to its first match: the group walked last wins
        const QList<QString> walk = list()->getGroupNames(false);
        const QStandardItem *expected = walk.indexOf("A") > walk.indexOf("B") ? row("10.0.0.1", false)
                                                                              : row("10.0.0.3", false);
        edit->setText("door");
        QCOMPARE(tree()->currentIndex(), expected->index());

        // channel names match after the GBK decoding
        edit->setText(QString::fromUtf8("通道2"));
        QCOMPARE(tree()->currentIndex(), row("10.0.0.9-CH-2", false)->index());
        QVERIFY(tree()->isExpanded(rowOf(nvr)->index()) || tree()->isExpanded(row("10.0.0.9-CH-2", false)->index()));
    }

    // --- opening ------------------------------------------------------------------------
    void doubleClicksThatOpenNothing()
    {
        makeView(false, false);
        DKV_DEV_INFO *nvr = listed(DEV_KIND_LAN_NVR, "10.0.0.9", "NVR", "Yard", 2);
        DKV_DEV_INFO *twin = listed(DEV_KIND_LAN_IPC, "10.0.0.5", "Twin", "Yard", 2, DEV_FEATURE_TWO_LENSES);
        QSignalSpy opened(m_view->videoWidget(), &MainviewVideoWidget::streamRuleApplied);
        for (QStandardItem *item : {rowOf(nvr), rowOf(twin), row("Yard", false), model()->m_localRoot,
                                    list()->localLoginItem()})
            doubleClick(item);
        QCOMPARE(opened.size(), 0);

        // a device already live in a slot: nothing, no message
        DKV_DEV_INFO *cam = listed(DEV_KIND_LAN_IPC, "10.0.0.6", "Cam", "Yard");
        QWidget window;
        cam->streamSlots[1].lstStreamWnd << &window;
        QCOMPARE(list()->openDeviceVideo(cam), -1);
        cam->streamSlots[1].lstStreamWnd.clear();
        QCOMPARE(opened.size(), 0);
        QCOMPARE(list()->openDeviceVideo(nullptr), -1);

        // a shared cloud camera without live permission
        DKV_DEV_INFO *shared = listed(DEV_KIND_CLOUD_IPC, "9100", "Shared", "Friends");
        shared->isBinder = 0;
        copyText(shared->sharePermission, "003,004");
        QString shown;
        QTimer::singleShot(200, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                shown = box->text();
                box->accept();
            }
        });
        QCOMPARE(list()->openDeviceVideo(shared), -1);
        QCOMPARE(shown, QString("No video preview permission"));
        QCOMPARE(opened.size(), 0);
    }

    void opensDevsimCameraAndGroups()
    {
        makeView(true, false);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        DKV_DEV_INFO *cam = listed(DEV_KIND_LAN_IPC, "127.0.0.1", "Tree Cam", "Yard");
        copyText(cam->devLoginUser, "admin");
        copyText(cam->devLoginPassword, "treepw");
        cam->lLoginHandle = DVK_Loc_Login("127.0.0.1", m_sim.port(0), "admin", "treepw", nullptr, "", -1);
        QVERIFY(cam->lLoginHandle > 0);
        QVERIFY(waitFor([&] { return true; }, 200));
        doubleClick(rowOf(cam));
        VideoForm *pane = m_view->videoWidget()->videoForm(0);
        QVERIFY(pane->isRealPlaying());
        QCOMPARE(pane->device(), cam);
        QVERIFY(waitFor([&] { return pane->OpenglRender::isRealPlaying(); }, 5000));
        QVERIFY(waitFor([&] { return icon(cam) == int(Icon::IcnPlay); }, 2000));
        pane->stopPlay(true);

        // a page's worth in row order, recorder channels in channel order, offline skipped
        m_view->videoWidget()->setSplitScreen(4, false);
        DKV_DEV_INFO *off = listed(DEV_KIND_LAN_IPC, "10.1.0.1", "Off", "Hall");
        off->iOnlineState = 0;
        DKV_DEV_INFO *a = listed(DEV_KIND_LAN_IPC, "10.1.0.2", "A", "Hall");
        DKV_DEV_INFO *nvr = listed(DEV_KIND_LAN_NVR, "10.1.0.3", "NVR", "Hall", 4);
        channelOf(nvr, 2)->iOnlineState = 0;
        QSignalSpy opened(m_view->videoWidget(), &MainviewVideoWidget::streamRuleApplied);
        list()->playGroupDevices("Hall");
        QCOMPARE(opened.size(), 4);
        const QVector<DKV_DEV_INFO *> expected{a, channelOf(nvr, 1), channelOf(nvr, 3), channelOf(nvr, 4)};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(m_view->videoWidget()->videoForm(i)->device(), expected[i]);
        QCOMPARE(int(SimpleDevTreeModel::nodeData(row("Hall", false))->allPlaying), 1);
        list()->playGroupDevices("Nowhere");
        QCOMPARE(opened.size(), 4);
        DVK_Loc_Logout(cam->lLoginHandle);
    }

    // --- picture ------------------------------------------------------------------------
    void screenshot()
    {
        makeView(true, true);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        DKV_DEV_INFO *a = listed(DEV_KIND_LAN_IPC, "10.2.0.1", "Front door", "Yard");
        DKV_DEV_INFO *b = listed(DEV_KIND_LAN_IPC, "10.2.0.2", "Garage", "Yard");
        DKV_DEV_INFO *nvr = listed(DEV_KIND_LAN_NVR, "10.2.0.3", "Recorder", "Yard", 4);
        channelOf(nvr, 4)->iOnlineState = 0;
        for (int k = 1; k <= 4; ++k) {   // names the screen's fonts can draw
            copyText(channelOf(nvr, k)->szDevName, QByteArray("Channel ") + QByteArray::number(k));
            list()->updateDeviceName(channelOf(nvr, k));
        }
        b->iOnlineState = 0;
        QWidget window;
        a->streamSlots[0].lstStreamWnd << &window;
        for (DKV_DEV_INFO *d : {a, b, nvr})
            list()->updateDeviceStatus(d);
        list()->updateChannelStatus(nvr);
        tree()->expandAll();
        QTest::qWait(200);
        const QImage shot = list()->grab().toImage();
        a->streamSlots[0].lstStreamWnd.clear();
        QVERIFY(!shot.isNull());
        // the icons are drawn: the recorder's green is on the picture
        const QRect iconRect = tree()->visualRect(rowOf(nvr)->index());
        QVERIFY(iconRect.isValid());
        if (!qEnvironmentVariableIsEmpty("VANTORA_SCREENSHOT_DIR")) {
            QDir().mkpath(qEnvironmentVariable("VANTORA_SCREENSHOT_DIR"));
            shot.save(qEnvironmentVariable("VANTORA_SCREENSHOT_DIR") + "/mainview_device_list.png");
        }
        const QImage treeShot = tree()->viewport()->grab(QRect(iconRect.x(), iconRect.y(), 24, iconRect.height())).toImage();
        int green = 0;
        for (int y = 0; y < treeShot.height(); ++y)
            for (int x = 0; x < treeShot.width(); ++x) {
                const QColor c(treeShot.pixel(x, y));
                green += c.green() > 120 && c.red() < 100 && c.blue() < 120;
            }
        QVERIFY2(green > 10, qPrintable(QString::number(green)));
    }
};

QTEST_MAIN(TestMainviewDeviceList)
#include "tst_mainview_device_list.moc"
