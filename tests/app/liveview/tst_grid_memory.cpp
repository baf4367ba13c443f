// The grid's recent-play memory (save, restore, page memory, the save thread), the
// patrol and the page's drag and drop. Records without a device fill most panes (a pane
// is active as soon as it asks for a stream); the swaps play two devsim cameras on
// loopback.

#include "../video/render_fixture.h"

#include "app_globals.h"
#include "dev_info_convert.h"
#include "dev_info_manager.h"
#include "dev_sim.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "local_config.h"
#include "local_config_records.h"
#include "login_flags.h"
#include "main_view.h"
#include "mainview_video_widget.h"
#include "page_turn_manager.h"
#include "patrol_scheme_manager.h"
#include "socket_log_manager.h"
#include "stavel.h"
#include "test_support.h"
#include "vantora_client_function.h"
#include "video_form.h"
#include "video_form_d3d.h"
#include "virtual_device.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

using vantora::test::waitFor;

namespace {

DeviceConfig camera(const QString &name, const QByteArray &serial, const QString &address)
{
    DeviceConfig d;
    d.name = name;
    d.password = "memorypw";
    d.serial = serial;
    d.model = "IPC-S2";
    d.address = address;
    d.main = {320, 180, 25, 300000};
    d.sub = {192, 108, 15, 100000};
    return d;
}

QString text(const DKV_DEV_INFO *d) { return QString::fromStdString(d->strPlayStatus); }

} // namespace

class TestGridMemory : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    DevSim m_sim;
    QWidget m_receiver;
    std::unique_ptr<VantoraClientFunction> m_client;
    std::unique_ptr<MainView> m_view;
    DKV_DEV_INFO *m_nvr = nullptr;       // "10.9.0.5", four channels
    QList<DKV_DEV_INFO *> m_channels;
    DKV_DEV_INFO *m_cam = nullptr;       // "10.9.0.6"
    DKV_DEV_INFO *m_cloudNvr = nullptr;  // shared with permissions "002"
    DKV_DEV_INFO *m_cloudChannel = nullptr;
    QList<DKV_DEV_INFO *> m_tour;        // patrol cameras A..H
    DKV_DEV_INFO *m_live[2] = {};        // the devsim cameras

    DevInfoManager *reg() { return m_client->getDevInfoManager(); }

    DKV_DEV_INFO *add(int kind, const QByteArray &key, int channel = 0, const QByteArray &devId = QByteArray())
    {
        DKV_DEV_INFO source;
        resetDevInfo(&source);
        source.eDevKind = uint32_t(kind);
        copyText(source.szDevKey, key.constData());
        copyText(source.szDevId, (devId.isEmpty() ? key : devId).constData());
        copyText(source.szDevName, ("Memory " + key).constData());
        DKV_DEV_INFO *added = nullptr;
        if (reg()->addOrUpdateDevInfo(&source, &added) != 0)
            return nullptr;
        added->iChannel = uint32_t(channel);
        added->iOnlineState = 1;
        copyText(added->devLoginUser, "admin");
        return added;
    }

    // The device-level records as rows of the database, so that saves can modify them.
    void storeRows(const QList<DKV_DEV_INFO *> &records)
    {
        for (DKV_DEV_INFO *d : records) {
            TDbDevInfo row;
            devInfoToDbRow(d, &row);
            const QByteArray owner = (d->eDevKind == DEV_KIND_CLOUD_IPC || d->eDevKind == DEV_KIND_CLOUD_NVR
                                          ? cloudAccountName : localUserName).toUtf8();
            QCOMPARE(cms_db_saveDevices(owner.constData(), &row, 1), 0);
        }
    }

    MainviewVideoWidget *grid() { return m_view->videoWidget(); }
    VideoForm *pane(int i) { return grid()->videoForm(i); }

    void stopAll()
    {
        grid()->stopPlayByDevId(QString(), true);
        grid()->setSplitToRestore(0);
    }

    // Waits for the save that the 1-s check starts for the marks set now.
    bool waitForSave()
    {
        const bool done = waitFor([&] { return !grid()->isPlayStatusDirty() && !grid()->isPageMemoryDirty()
                                               && !grid()->isSaveRunning(); }, 3000);
        grid()->waitForSave();
        return done;
    }

    // dev_key -> (state word, text) of the stored rows, read with the sqlite3 shell.
    QMap<QString, QPair<int, QString>> storedRows()
    {
        QMap<QString, QPair<int, QString>> out;
        QProcess p;
        p.start("sqlite3", {QString::fromStdString(cms_db_path()),
                            "SELECT CAST(dev_key AS TEXT), hex(substr(record, 333, 4)), "
                            "hex(substr(record, 341, 64)) FROM devices"});
        if (!p.waitForFinished(10000))
            return out;
        for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> f = line.split('|');
            if (f.size() != 3)
                continue;
            const QByteArray word = QByteArray::fromHex(f[1]);
            int v = 0;
            for (int i = 3; i >= 0; --i)
                v = (v << 8) | uchar(word.at(i));
            const QByteArray status = QByteArray::fromHex(f[2]);
            out.insert(QString::fromUtf8(f[0]), {v, QString::fromLatin1(status.left(status.indexOf('\0')))});
        }
        return out;
    }

    QJsonObject systemConfig()
    {
        std::string json;
        cms_db_loadJsonData("SystemConfig", json);
        return QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
    }

    TLiveViewState flags()
    {
        TLiveViewState s {};
        getLocalConfig(CFG_ITEM_LIVE_VIEW, &s);
        return s;
    }

    template <class P> void swapCase();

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
        localUserName = "admin";
        cloudAccountName = "memory@cloud";

        DevSimConfig c;
        c.dataDir = DevSim::builtInDataDir();
        c.devices << camera("Memory Cam A", "SIMMEM01", "127.0.0.149") << camera("Memory Cam B", "SIMMEM02", "127.0.0.150");
        QString error;
        QVERIFY2(m_sim.start(c, &error), qPrintable(error));
        m_client = std::make_unique<VantoraClientFunction>(&m_receiver);

        m_nvr = add(DEV_KIND_LAN_NVR, "10.9.0.5", 0, "NVRMEM5");
        m_nvr->iChannelCount = 4;
        for (int ch = 1; ch <= 4; ++ch)
            m_channels << add(DEV_KIND_LAN_NVR, "10.9.0.5-CH-" + QByteArray::number(ch), ch, "NVRMEM5");
        m_cam = add(DEV_KIND_LAN_IPC, "10.9.0.6");
        m_cloudNvr = add(DEV_KIND_CLOUD_NVR, "C9100", 0, "C9100");
        m_cloudNvr->iChannelCount = 2;
        copyText(m_cloudNvr->sharePermission, "002");
        m_cloudChannel = add(DEV_KIND_CLOUD_NVR, "C9100-CH-1", 1, "C9100");
        copyText(m_cloudChannel->sharePermission, "002");
        for (char n = 'A'; n <= 'H'; ++n)
            m_tour << add(DEV_KIND_LAN_IPC, QByteArray("10.9.1.") + QByteArray::number(n - 'A' + 1));
        for (int i = 0; i < 2; ++i) {
            m_live[i] = add(DEV_KIND_LAN_IPC, m_sim.address(i).toUtf8());
            copyText(m_live[i]->devLoginPassword, "memorypw");
            m_live[i]->lLoginHandle = DVK_Loc_Login(m_sim.address(i).toUtf8().constData(), m_sim.port(i), "admin",
                                                    "memorypw", nullptr, "", -1);
            QVERIFY(m_live[i]->lLoginHandle > 0);
        }
        storeRows({m_nvr, m_cam, m_cloudNvr, m_live[0], m_live[1]});
        TLiveViewState none {};
        QCOMPARE(setLocalConfig(CFG_ITEM_LIVE_VIEW, &none), 0);

        m_view = std::make_unique<MainView>();
        m_view->resize(1100, 700);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        QTest::qWait(200);
    }

    void cleanupTestCase()
    {
        if (m_view)
            stopAll();
        m_view.reset();
        for (DKV_DEV_INFO *d : m_live)
            if (d && d->lLoginHandle > 0)
                DVK_Loc_Logout(d->lLoginHandle);
        m_client.reset();
        m_sim.stop();
        SocketLogManager::instance()->stop();
        cms_db_close();
    }

    void cleanup()
    {
        grid()->stopPatrol();
        stopAll();
        grid()->setLiveSuspended(false);
        waitForSave();
    }

    // ---- saving ------------------------------------------------------------------

    void saveRecorderAndCamera()
    {
        grid()->setSplitScreen(4, true);
        QCOMPARE(pane(0)->playDevice(m_channels[0], 1), 0);
        QCOMPARE(pane(1)->playDevice(m_channels[2], 1), 0);
        grid()->markPlayStatusChanged();
        QVERIFY(waitForSave());
        QCOMPARE(text(m_nvr), QString("02:1,0,1-3,1,1-"));
        QCOMPARE(m_nvr->iPlayLayout, 4);
        auto rows = storedRows();
        QCOMPARE(rows.value("10.9.0.5"), qMakePair(4, QString("02:1,0,1-3,1,1-")));

        // a new save starts from scratch: the recorder is no longer shown
        stopAll();
        grid()->setSplitScreen(9, true);
        QCOMPARE(pane(5)->playDevice(m_cam, 0), 0);
        grid()->markPlayStatusChanged();
        QVERIFY(waitForSave());
        QCOMPARE(text(m_cam), QString("9"));
        QCOMPARE(m_cam->iPlayLayout, 0x20005);
        QCOMPARE(text(m_nvr), QString());
        QCOMPARE(m_nvr->iPlayLayout, 0);
        rows = storedRows();
        QCOMPARE(rows.value("10.9.0.6"), qMakePair(0x20005, QString("9")));
        QCOMPARE(rows.value("10.9.0.5"), qMakePair(0, QString()));

        // a pane maximised by double click from split 16 keeps 16
        stopAll();
        grid()->setSplitScreen(16, true);
        QCOMPARE(pane(2)->playDevice(m_cam, 1), 0);
        grid()->setSplitToRestore(16);
        grid()->setSplitScreen(1, false);
        grid()->markPlayStatusChanged();
        QVERIFY(waitForSave());
        QCOMPARE(text(m_cam), QString("16"));
        QCOMPARE(m_cam->iPlayLayout, 0x30002);
    }

    void noSaveWhileSuspendedOrPatrolling()
    {
        grid()->setSplitScreen(9, true);
        QCOMPARE(pane(3)->playDevice(m_cam, 1), 0);
        grid()->markPlayStatusChanged();
        QVERIFY(waitForSave());
        QCOMPARE(m_cam->iPlayLayout, 0x30003);

        stopAll();
        QCOMPARE(pane(7)->playDevice(m_cam, 1), 0);
        grid()->setLiveSuspended(true);
        grid()->markPlayStatusChanged();
        grid()->clearPlayStatus(1, 3, QString());
        QTest::qWait(1300);
        QCOMPARE(m_cam->iPlayLayout, 0x30003);
        QCOMPARE(storedRows().value("10.9.0.6").first, 0x30003);
        grid()->setLiveSuspended(false);

        // during a patrol the marks stay set and nothing is written
        grid()->startPatrol({}, 0);
        grid()->markPlayStatusChanged();
        QTest::qWait(1300);
        QVERIFY(grid()->isPlayStatusDirty());
        QCOMPARE(storedRows().value("10.9.0.6").first, 0x30003);
        grid()->stopPatrol();
        QVERIFY(waitForSave());
        QCOMPARE(storedRows().value("10.9.0.6").first, 0x30007);
    }

    // ---- restoring ---------------------------------------------------------------

    void restoreReopensPanes()
    {
        // saved under two splits: the recorder (first in id order) gives its split
        grid()->setSplitScreen(9, true);
        QCOMPARE(pane(0)->playDevice(m_channels[1], 1), 0);
        QCOMPARE(pane(5)->playDevice(m_cam, 0), 0);
        grid()->markPlayStatusChanged();
        QVERIFY(waitForSave());
        m_nvr->iPlayLayout = 4;
        m_cam->strPlayStatus = "16";
        stopAll();
        grid()->setSplitScreen(1, true);
        grid()->restoreLocalPlayStatus(0);
        QCOMPARE(grid()->splitScreen(), 4);
        QVERIFY(pane(5)->isRealPlaying());
        QCOMPARE(pane(5)->device(), m_cam);
        int stream = -1;
        pane(5)->getStreamIndex(stream);
        QCOMPARE(stream, 0);
        QCOMPARE(pane(0)->device(), m_channels[1]);
        pane(0)->getStreamIndex(stream);
        QCOMPARE(stream, 1);
        QCOMPARE(grid()->activePaneCount(), 2);
        // a second restore plays nothing twice into a slot
        grid()->restoreLocalPlayStatus(0);
        QCOMPARE(grid()->activePaneCount(), 2);
    }

    void cloudChannelNeedsPermission()
    {
        m_cloudNvr->strPlayStatus = "01:1,2,1-";
        m_cloudNvr->iPlayLayout = 4;
        grid()->restoreCloudPlayStatus();
        QVERIFY(!pane(2)->isRealPlaying());
        copyText(m_cloudNvr->sharePermission, "001,002");
        copyText(m_cloudChannel->sharePermission, "001,002");
        grid()->restoreCloudPlayStatus();
        QVERIFY(pane(2)->isRealPlaying());
        QCOMPARE(pane(2)->device(), m_cloudChannel);
        copyText(m_cloudNvr->sharePermission, "002");
        copyText(m_cloudChannel->sharePermission, "002");
        m_cloudNvr->strPlayStatus.clear();
        m_cloudNvr->iPlayLayout = 0;
    }

    void malformedTextsEndTheReplay_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<int>("played");
        QTest::newRow("no colon") << "011,0,1-" << 0;
        QTest::newRow("missing comma") << "01:1,0-" << 0;
        QTest::newRow("missing dash") << "01:1,0,1" << 0;
        QTest::newRow("slot 64") << "01:1,64,1-" << 0;
        QTest::newRow("count 9999") << "9999:1,0,1-" << 0;
        QTest::newRow("channel 0") << "01:0,0,1-" << 0;
        QTest::newRow("good entry first") << "02:2,3,1-1,99,1-" << 1;
        QTest::newRow("one slot twice") << "02:2,3,1-1,3,1-" << 1;
    }
    void malformedTextsEndTheReplay()
    {
        QFETCH(QString, saved);
        QFETCH(int, played);
        m_cam->iPlayLayout = 0;
        m_cam->strPlayStatus.clear();
        m_nvr->iPlayLayout = 4;
        m_nvr->strPlayStatus = saved.toStdString();
        grid()->restoreLocalPlayStatus(0);
        QCOMPARE(grid()->activePaneCount(), played);
        if (played)
            QCOMPARE(pane(3)->device(), m_channels[1]);
        m_nvr->strPlayStatus.clear();
        m_nvr->iPlayLayout = 0;
        // a camera's slot beyond the grid is ignored
        stopAll();
        m_cam->iPlayLayout = 0x20000 | 200;
        m_cam->strPlayStatus = "9";
        grid()->restoreLocalPlayStatus(0);
        QCOMPARE(grid()->activePaneCount(), 0);
        m_cam->iPlayLayout = 0;
        m_cam->strPlayStatus.clear();
    }

    void pageMemory()
    {
        QJsonObject login;
        login.insert("LoginConfig", QJsonObject{{"user", "admin"}});
        cms_db_saveJsonData("SystemConfig", QJsonDocument(login).toJson().toStdString());
        grid()->setSplitScreen(4, true);
        QVERIFY(waitForSave());
        grid()->onNextPage();
        QVERIFY(waitFor([&] {
            return systemConfig().value("VideoPageConfig").toObject().value("LastPageIndex").toInt() == 2;
        }, 1800));
        const QJsonObject stored = systemConfig();
        QCOMPARE(stored.value("VideoPageConfig").toObject().value("PageCount").toInt(), 16);
        QCOMPARE(stored.value("LoginConfig").toObject().value("user").toString(), QString("admin"));

        grid()->onSkipPage(1);
        QVERIFY(waitForSave());
        QCOMPARE(grid()->pageTurnManager()->currentPage(), 1);
        QJsonObject edited = systemConfig();
        edited.insert("VideoPageConfig", QJsonObject{{"LastPageIndex", 3}, {"PageCount", 16}});
        cms_db_saveJsonData("SystemConfig", QJsonDocument(edited).toJson().toStdString());
        grid()->restorePageMemory();
        QCOMPARE(grid()->pageTurnManager()->currentPage(), 3);
        QCOMPARE(grid()->pageTurnManager()->currentPageItems(), (QList<int>{8, 9, 10, 11}));
        // a page that does not exist changes nothing
        edited.insert("VideoPageConfig", QJsonObject{{"LastPageIndex", 40}});
        cms_db_saveJsonData("SystemConfig", QJsonDocument(edited).toJson().toStdString());
        grid()->restorePageMemory();
        QCOMPARE(grid()->pageTurnManager()->currentPage(), 3);
        // nor does a page saved in another split (the sixth pane shown alone in split 1)
        grid()->onSkipPage(1);
        QVERIFY(waitForSave());
        edited.insert("VideoPageConfig", QJsonObject{{"LastPageIndex", 6}, {"PageCount", 64}});
        cms_db_saveJsonData("SystemConfig", QJsonDocument(edited).toJson().toStdString());
        grid()->restorePageMemory();
        QCOMPARE(grid()->pageTurnManager()->currentPage(), 1);
        grid()->onSkipPage(1);
    }

    // The save thread works while panes open, close and swap, and a grid destroyed
    // during a save waits for it.
    void saveThreadAndTeardown()
    {
        grid()->setSplitScreen(16, true);
        auto centre = [&](int slot) { return grid()->pos() + grid()->pane(slot)->geometry().center(); };
        for (int round = 0; round < 4; ++round) {
            for (int i = 0; i < 16; ++i)
                pane(i)->playDevice(i % 2 ? m_tour[i % 8] : m_channels[i % 4], i % 2);
            grid()->markPlayStatusChanged();
            QVERIFY(waitFor([&] { return grid()->isSaveRunning() || !grid()->isPlayStatusDirty(); }, 2000));
            for (int i = 0; i < 16; i += 3)
                pane(i)->stopPlay(true);
            // a swap of a playing pane onto an idle one while the next save runs
            grid()->selectPane(1);
            m_view->setDragging(true);
            QCOMPARE(m_view->swapPanesAt(centre(3)), 0);
            QCOMPARE(pane(3)->device(), m_tour[1]);
            QVERIFY(waitFor([&] { return grid()->isSaveRunning() || !grid()->isPlayStatusDirty(); }, 2000));
            QTest::qWait(1050);   // the swap guard
        }
        QVERIFY(waitForSave());

        auto view = std::make_unique<MainView>();
        view->show();
        MainviewVideoWidget *other = view->videoWidget();
        other->setSplitScreen(9, true);
        other->videoForm(4)->playDevice(m_cam, 1);
        other->markPlayStatusChanged();
        QVERIFY(waitFor([&] { return other->isSaveRunning() || !other->isPlayStatusDirty(); }, 2000));
        other->videoForm(4)->stopPlay(true);
        view.reset();   // must wait for the writer
        QCOMPARE(storedRows().value("10.9.0.6").first, 0x30004);
    }

    // Closing stops every pane: the status saved at that moment is what the next start
    // reopens, and the stops after it do not replace it.
    void stopAllPreviewKeepsTheMemory()
    {
        grid()->setSplitScreen(9, true);
        QCOMPARE(pane(4)->playDevice(m_cam, 1), 0);
        m_view->stopAllPreview();
        QCOMPARE(grid()->activePaneCount(), 0);
        QCOMPARE(storedRows().value("10.9.0.6"), qMakePair(0x30004, QString("9")));
        QTest::qWait(1300);
        QCOMPARE(storedRows().value("10.9.0.6"), qMakePair(0x30004, QString("9")));
        grid()->startSaveTimer();
    }

    // ---- patrol ------------------------------------------------------------------

    void patrolSteps()
    {
        PatrolSchemeManager::instance()->setEnableScheme(QString());
        QVector<DKV_DEV_INFO *> list(m_tour.begin(), m_tour.end());
        auto shown = [&] {
            QVector<DKV_DEV_INFO *> out;
            for (int i = 0; i < 4; ++i)
                out << (pane(i)->isRealPlaying() ? pane(i)->device() : nullptr);
            return out;
        };
        grid()->selectPane(0);
        grid()->startPatrol(list, 4);
        QCOMPARE(grid()->patrolIntervalMs(), 20000);   // no scheme enabled
        QCOMPARE(flags().patrolRunning, 1);
        QCOMPARE(shown(), list.mid(0, 4));
        grid()->playNextPatrolGroup(list);
        QCOMPARE(shown(), list.mid(4, 4));
        grid()->playNextPatrolGroup(list);
        QCOMPARE(shown(), list.mid(0, 4));
        QCOMPARE(grid()->patrolPosition(), list[3]);

        // a position missing from a new list starts at its first device
        const QVector<DKV_DEV_INFO *> tail = list.mid(4, 4);
        grid()->playNextPatrolGroup(tail);
        QCOMPARE(shown(), tail);

        // devices after the position all offline: the walk wraps once
        grid()->playNextPatrolGroup(list);   // position H -> A-D
        QCOMPARE(grid()->patrolPosition(), list[3]);
        for (int i = 0; i < 8; ++i)
            list[i]->iOnlineState = (i == 0 || i == 2) ? 1 : 0;
        grid()->playNextPatrolGroup(list);
        QCOMPARE(shown(), (QVector<DKV_DEV_INFO *>{list[0], list[2], nullptr, nullptr}));

        // the same group again restarts nothing; a 4G-online device counts as online
        QSignalSpy restarted(pane(0), &OpenglRender::sigIsRealPlaying);
        grid()->playNextPatrolGroup(list);
        QCOMPARE(restarted.size(), 0);
        QCOMPARE(shown(), (QVector<DKV_DEV_INFO *>{list[0], list[2], nullptr, nullptr}));
        list[6]->onlineStatus4g = 1;
        grid()->playNextPatrolGroup(list);
        QCOMPARE(shown(), (QVector<DKV_DEV_INFO *>{list[0], list[2], list[6], nullptr}));
        list[6]->onlineStatus4g = 0;
        for (DKV_DEV_INFO *d : m_tour)
            d->iOnlineState = 1;

        // stopping keeps the last group and saves the flags
        grid()->stopPatrol();
        QVERIFY(!grid()->isPatrolTimerActive());
        QCOMPARE(flags().patrolRunning, 0);
        QCOMPARE(shown()[2], list[6]);
        QVERIFY(pane(2)->isRealPlaying());
        // a step that arrives after the stop changes nothing
        grid()->playNextPatrolGroup(list);
        QCOMPARE(shown(), (QVector<DKV_DEV_INFO *>{list[0], list[2], list[6], nullptr}));
    }

    void patrolSkipsRecorderRows()
    {
        QVector<DKV_DEV_INFO *> list {m_nvr, nullptr, m_tour[0], m_nvr, m_channels[2], m_cloudChannel};
        grid()->startPatrol(list, 4);
        QCOMPARE(grid()->patrolDevices(), (QVector<DKV_DEV_INFO *>{m_tour[0], m_channels[2]}));
        // the shared channel without live-view permission moved the position, the recorder row never
        QCOMPARE(grid()->patrolPosition(), m_cloudChannel);
        grid()->playNextPatrolGroup({m_tour[1], m_nvr});
        QCOMPARE(grid()->patrolPosition(), m_tour[1]);
        QCOMPARE(grid()->patrolDevices(), (QVector<DKV_DEV_INFO *>{m_tour[1]}));
        grid()->stopPatrol();
    }

    void patrolInterval()
    {
        PatrolScheme yard = PatrolSchemeManager::instance()->addScheme();
        yard.schemeName = "Yard";
        yard.splitScreen = 4;
        yard.intervalTime = 30;
        PatrolSchemeManager::instance()->modifyScheme(yard);
        PatrolSchemeManager::instance()->setEnableScheme(yard.schemeId);
        grid()->startPatrol({m_tour[0]}, 0);
        QCOMPARE(grid()->patrolIntervalMs(), 30000);
        QVERIFY(grid()->isPatrolTimerActive());
        grid()->stopPatrol();
        PatrolSchemeManager::instance()->deleteScheme(yard.schemeId);
        PatrolSchemeManager::instance()->setEnableScheme("0");
    }

    // ---- dropping a device -------------------------------------------------------

    void dropPlaysDevices()
    {
        grid()->setSplitScreen(4, true);
        auto centre = [&](int slot) { return grid()->pos() + grid()->pane(slot)->geometry().center(); };
        int stream = -1;
        QCOMPARE(m_view->dropDevice(m_nvr, centre(0)), -2);
        QCOMPARE(grid()->activePaneCount(), 0);
        QCOMPARE(m_view->dropDevice(m_channels[3], centre(0)), 0);
        QCOMPARE(pane(0)->device(), m_channels[3]);
        QCOMPARE(m_view->dropDevice(nullptr, centre(1)), -1);
        // a two-lens camera plays by its lens rows
        DKV_DEV_INFO *lenses = add(DEV_KIND_LAN_IPC, "10.9.2.1", 0);
        lenses->feature |= 1;
        DKV_DEV_INFO *lens = add(DEV_KIND_LAN_IPC, "10.9.2.1-CH-2", 2, "10.9.2.1");
        lens->feature |= 1;
        QCOMPARE(m_view->dropDevice(lenses, centre(2)), -2);
        QCOMPARE(m_view->dropDevice(lens, centre(2)), 0);
        QCOMPARE(pane(2)->device(), lens);
        pane(2)->stopPlay(true);
        // a LAN camera: main stream at split 4, sub stream at split 9
        QCOMPARE(m_view->dropDevice(m_cam, centre(1)), 0);
        pane(1)->getStreamIndex(stream);
        QCOMPARE(stream, 0);
        // a playing target pane is stopped first and takes the dropped device
        QCOMPARE(m_view->dropDevice(m_tour[0], centre(0)), 0);
        QCOMPARE(pane(0)->device(), m_tour[0]);
        QVERIFY(!m_channels[3]->streamSlots[0].bStartIssued && !m_channels[3]->streamSlots[1].bStartIssued);
        stopAll();
        grid()->setSplitScreen(9, true);
        QCOMPARE(m_view->dropDevice(m_cam, centre(2)), 0);
        pane(2)->getStreamIndex(stream);
        QCOMPARE(stream, 1);
        // a main-stream-only camera always plays its main stream
        m_tour[1]->feature |= 0x10;
        QCOMPARE(m_view->dropDevice(m_tour[1], centre(4)), 0);
        pane(4)->getStreamIndex(stream);
        QCOMPARE(stream, 0);
        m_tour[1]->feature &= ~uint64_t(0x10);
        // offline, or outside every pane: nothing
        m_tour[2]->iOnlineState = 0;
        QCOMPARE(m_view->dropDevice(m_tour[2], centre(5)), -6);
        m_tour[2]->iOnlineState = 1;
        QCOMPARE(m_view->dropDevice(m_tour[2], QPoint(-50, -50)), -5);
    }

    void dropWithoutPermission()
    {
        QString shown;
        QTimer::singleShot(200, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                shown = box->windowTitle() + "|" + box->text();
                box->accept();
            }
        });
        const QPoint at = grid()->pos() + grid()->pane(0)->geometry().center();
        QCOMPARE(m_view->dropDevice(m_cloudChannel, at), -4);
        QCOMPARE(shown, QString("Error|No video preview permission"));
        QCOMPARE(grid()->activePaneCount(), 0);
    }

    // ---- swapping panes ----------------------------------------------------------

    void swaps_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("OpenGL") << 0;
        QTest::newRow("Direct3D") << 1;
    }
    void swaps()
    {
        QFETCH(int, mode);
        renderMode = mode;
        if (mode == 0)
            swapCase<VideoForm>();
        else
            swapCase<VideoForm_D3D>();
        renderMode = 0;
    }
};

template <class P>
void TestGridMemory::swapCase()
{
    MainView view;
    view.resize(1100, 700);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTest::qWait(200);
    MainviewVideoWidget *g = view.videoWidget();
    g->setSplitScreen(4, true);
    P *a = static_cast<P *>(g->pane(0));
    P *b = static_cast<P *>(g->pane(1));
    auto centre = [&](int slot) { return g->pos() + g->pane(slot)->geometry().center(); };
    auto play = [&](P *p, DKV_DEV_INFO *d) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            p->playDevice(d, 0);
            if (waitFor([&] { return p->rendererShowsFrames(); }, 5000))
                return true;
            p->stopPlay(true);
        }
        return false;
    };
    QVERIFY(play(a, m_live[0]));
    const auto served = m_sim.device(0)->servedStreams();

    // release on the same pane, or outside every pane: nothing
    g->selectPane(0);
    view.setDragging(true);
    QCOMPARE(view.swapPanesAt(centre(0)), -3);
    view.setDragging(true);
    QCOMPARE(view.swapPanesAt(QPoint(2, 2)), -2);
    QCOMPARE(a->device(), m_live[0]);

    // playing onto idle, with the mouse: video, sound and talk state move
    m_live[0]->eTalkState = 3;
    g->setRecordThumbnail(0, "/tmp/a.jpg");
    const QPoint from = a->rect().center();
    QTest::mousePress(a, Qt::LeftButton, {}, from);
    QVERIFY(view.isDragging());
    QTest::mouseRelease(a, Qt::LeftButton, {}, a->mapFrom(&view, centre(1)));
    QCOMPARE(b->device(), m_live[0]);
    QVERIFY(b->isRealPlaying());
    QCOMPARE(b->talkState(), 3);
    QCOMPARE(a->device(), nullptr);
    QVERIFY(!a->isRealPlaying());
    QVERIFY(a->logoPath().endsWith("video_logo.png"));
    QVERIFY(m_live[0]->streamSlots[0].lstStreamWnd.contains(b));
    QVERIFY(!m_live[0]->streamSlots[0].lstStreamWnd.contains(a));
    QCOMPARE(g->recordThumbnail(1), QString("/tmp/a.jpg"));
    QCOMPARE(g->recordThumbnail(0), QString());
    QCOMPARE(g->selectedSlot(), 1);
    QVERIFY(waitFor([&] { return b->rendererShowsFrames(); }, 3000));
    m_live[0]->eTalkState = 0;

    // within 1 s of a swap nothing happens
    view.setDragging(true);
    QCOMPARE(view.swapPanesAt(centre(0)), -1);
    QCOMPARE(b->device(), m_live[0]);
    QTest::qWait(1100);
    QVERIFY(view.isSwapReady());

    // playing onto playing: devices and streams change places, no new stream
    QVERIFY(play(a, m_live[1]));
    const auto served1 = m_sim.device(1)->servedStreams();
    g->selectPane(1);
    view.setDragging(true);
    QCOMPARE(view.swapPanesAt(centre(0)), 0);
    QCOMPARE(a->device(), m_live[0]);
    QCOMPARE(b->device(), m_live[1]);
    QVERIFY(m_live[0]->streamSlots[0].lstStreamWnd.contains(a));
    QVERIFY(m_live[1]->streamSlots[0].lstStreamWnd.contains(b));
    QCOMPARE(m_sim.device(0)->servedStreams(), served);
    QCOMPARE(m_sim.device(1)->servedStreams(), served1);
    QVERIFY(waitFor([&] { return a->rendererShowsFrames() && b->rendererShowsFrames(); }, 3000));

    // a selected pane without a device changes nothing
    QTest::qWait(1100);
    P *c = static_cast<P *>(g->pane(2));
    g->selectPane(2);
    view.setDragging(true);
    QCOMPARE(view.swapPanesAt(centre(0)), 0);
    QCOMPARE(a->device(), m_live[0]);
    QCOMPARE(c->device(), nullptr);

    a->stopPlay(true);
    b->stopPlay(true);
}

QTEST_MAIN(TestGridMemory)
#include "tst_grid_memory.moc"
