// The device tree's in-place edits (new group, group rename, device and channel rename),
// whole-group deletion, cloud logout and the group marks, with the real main window
// handling the events they send and the local database behind them, under Xvfb.

#include "../video/render_fixture.h"

#include "app_globals.h"
#include "dev_info_manager.h"
#include "dev_name_management.h"
#include "dev_tree_node_data.h"
#include "device_kind.h"
#include "dkv_dev_info.h"
#include "local_config.h"
#include "login_flags.h"
#include "main_view.h"
#include "main_window.h"
#include "mainview_device_list.h"
#include "qnvr_web_message_box.h"
#include "record_schedule.h"
#include "simple_dev_tree_model.h"
#include "socket_log_manager.h"
#include "stavel.h"
#include "t_db_dev_info.h"
#include "t_dev_group_info.h"
#include "test_support.h"
#include "vantora_client_function.h"
#include "vantora_event.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QLineEdit>
#include <QProcess>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTreeView>

#include <cstring>
#include <memory>

using vantora::test::waitFor;

namespace {

class DeviceWindow : public MainWindow
{
protected:
    StartUpLogin runStartUpLogin() override { return LOGIN_AUTOMATIC; }
};

// Counts the device-list events the window gets, and the records each one carried.
class EventCounter : public QObject
{
public:
    QList<QPair<int, int>> seen;   // type, count
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Type(EVT_MODIFY_DEVICES) || e->type() == QEvent::Type(EVT_DELETE_DEVICES))
            seen << qMakePair(int(e->type()), int(static_cast<VantoraEvent *>(e)->value));
        return false;
    }
};

} // namespace

class TestDeviceListEdits : public QObject
{
    Q_OBJECT

    vantora::test::TempProgramDir m_dir;
    std::unique_ptr<DeviceWindow> m_window;
    EventCounter m_events;
    QString m_default;

    DevInfoManager *registry() const { return g_clientFunction->getDevInfoManager(); }
    MainviewDeviceList *list() const { return m_window->mainView()->deviceList(); }
    SimpleDevTreeModel *model() const { return list()->treeModel(); }
    QTreeView *tree() const { return list()->findChild<QTreeView *>("m_treeDevlist"); }
    QStandardItem *group(const QString &name, bool cloud = false) const
    {
        return (cloud ? model()->m_cloudGroupIndex : model()->m_lanGroupIndex).value(name, nullptr);
    }
    int localRows() const { return model()->m_localRoot->rowCount(); }
    QStringList storedGroups(const char *owner = "admin") const
    {
        TDevGroupInfo rows[64];
        int count = 64;
        QStringList names;
        if (cms_db_loadDeviceGroup(owner, rows, &count) == 0)
            for (int i = 0; i < count; ++i)
                names << rows[i].groupName();
        names.sort();
        return names;
    }
    QMap<QString, QString> storedDevices(const char *owner = "admin") const   // id -> group
    {
        QVector<TDbDevInfo> rows(64);
        int count = rows.size();
        QMap<QString, QString> out;
        if (cms_db_getDevices(owner, rows.data(), &count, 0) == 0)
            for (int i = 0; i < count; ++i)
                out.insert(QString::fromUtf8(rows[i].szId), QString::fromUtf8(rows[i].szGroupName));
        return out;
    }
    bool sql(const QString &statement) const
    {
        QProcess p;
        p.start("sqlite3", {m_dir.filePath("Vantora.db"), statement});
        return p.waitForFinished(10000) && p.exitCode() == 0;
    }
    // A stored LAN or cloud device with its tree row.
    DKV_DEV_INFO *device(const QByteArray &key, const QString &groupName, int kind = DEV_KIND_LAN_IPC, int channels = 0)
    {
        auto *d = new DKV_DEV_INFO;
        resetDevInfo(d);
        d->eDevKind = uint32_t(kind);
        copyText(d->szDevKey, key);
        copyText(d->szDevId, key);
        copyText(d->szDevName, key);
        copyText(d->szGroupName, groupName.toUtf8());
        d->iChannelCount = channels;
        const bool cloud = isCloudDevice(d);
        TDbDevInfo row;
        DevNameManagement::toDbDeviceRecord(d, &row, nullptr);
        const QByteArray owner = (cloud ? cloudAccountName : localUserName).toUtf8();
        if (cms_db_saveDevices(owner.constData(), &row, 1) != 0 || registry()->addDevInfo(QString::fromUtf8(key), d) != 0) {
            delete d;
            return nullptr;
        }
        TDevGroupInfo g = TDevGroupInfo::make(groupName);
        cms_db_saveDeviceGroup(owner.constData(), &g, 1);
        list()->addGroupItem(groupName, 65535, cloud);
        list()->addDeviceItem(d);
        for (int k = 1; k <= channels; ++k) {
            auto *c = new DKV_DEV_INFO;
            resetDevInfo(c);
            c->eDevKind = d->eDevKind;
            copyText(c->szDevKey, key);
            copyText(c->szDevId, key);
            copyText(c->szGroupName, groupName.toUtf8());
            copyText(c->szDevName, "CH" + QByteArray::number(k));
            c->iChannel = uint32_t(k);
            c->iChannelCount = channels;
            registry()->addDevInfo(QStringLiteral("%1-CH-%2").arg(QString::fromUtf8(key)).arg(k), c);
        }
        if (channels > 0)
            list()->addChannelItems(d);
        return d;
    }
    DKV_DEV_INFO *find(const QString &key) const
    {
        DKV_DEV_INFO *d = nullptr;
        registry()->getDevInfo(key, &d);
        return d;
    }
    QString hint() const { return list()->hintBox()->isVisible() ? list()->hintBox()->text() : QString(); }
    // A new group typed into the placeholder row's line edit and committed.
    // The whole screen (the hint box is a window of its own) into the screenshot folder.
    void screenShot(const QString &name) const
    {
        const QString dir = qEnvironmentVariable("VANTORA_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QCoreApplication::processEvents();
        QDir().mkpath(dir);
        QGuiApplication::primaryScreen()->grabWindow(0).save(dir + "/" + name + ".png");
    }
    void typeNewGroup(const QString &text, const QString &shot = QString())
    {
        list()->hintBox()->close();
        QStandardItem *row = list()->beginNewGroupEdit();
        QVERIFY(row);
        auto *edit = qobject_cast<QLineEdit *>(tree()->indexWidget(row->index()));
        QVERIFY(edit);
        QCOMPARE(edit->text(), QString("NewGroupName"));
        QCOMPARE(edit->selectedText(), QString("NewGroupName").left(12));
        if (!shot.isEmpty())
            screenShot(shot);
        edit->setText(text);
        emit edit->editingFinished();
        QCoreApplication::processEvents();
    }
    // A rename typed into a row's persistent editor; the tree takes the focus back as the
    // view does when the editor commits.
    void typeRename(QStandardItem *row, const QString &text, bool groupRow)
    {
        list()->hintBox()->close();
        if (groupRow)
            list()->beginGroupRename(row);
        else
            list()->beginDeviceRename(row);
        auto *edit = qobject_cast<QLineEdit *>(tree()->indexWidget(row->index()));
        QVERIFY(edit);
        edit->setText(text);
        // the call while the editor holds the focus does nothing
        edit->setFocus();
        QCoreApplication::processEvents();
        if (groupRow)
            list()->GroupFinishEdit();
        else
            list()->DevFinishEdit();
        QVERIFY(tree()->indexWidget(row->index()));
        tree()->setFocus();
        QVERIFY(waitFor([&] { return tree()->hasFocus(); }, 2000));
    }

private slots:
    void initTestCase()
    {
        QString why;
        QVERIFY2(canMakeGlContext(&why), qPrintable(why));
        QVERIFY(m_dir.copySkin());
        appRootDir = m_dir.path();
        initLocalConfig(m_dir.path().toStdString());
        QCOMPARE(cms_db_init(m_dir.path().toUtf8().constData(), 0), 0);
        localUserName = "admin";
        cloudAccountName = "cloud@vantora.test";
        localUserLoggedIn = true;
        cloudAccountLoggedIn = true;
        m_default = LocalConfig::instance()->getDefaultGroupName();
        m_window = std::make_unique<DeviceWindow>();
        m_window->createPages();
        m_window->installEventFilter(&m_events);
        m_window->resize(1400, 900);
        m_window->show();
        m_window->mainView()->setGeometry(0, 82, 1400, 800);
        m_window->mainView()->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        list()->addGroupItem(m_default, 65535, false);
        TDevGroupInfo g = TDevGroupInfo::make(m_default);
        cms_db_saveDeviceGroup("admin", &g, 1);
    }
    void cleanupTestCase()
    {
        m_window.reset();
        delete g_clientFunction;
        SocketLogManager::instance()->stop();
        cms_db_close();
    }

    void newGroupNames()
    {
        device("127.0.0.71", "Hall");
        const int rows = localRows();
        const QStringList stored = storedGroups();
        typeNewGroup("Hall", "device_list_new_group");
        QCOMPARE(hint(), QString("The group has been added!"));
        screenShot("device_list_group_exists");
        QCOMPARE(localRows(), rows);
        for (const QString &blank : {QString("   "), QString("NewGroupName"), QString()}) {
            typeNewGroup(blank);
            QCOMPARE(localRows(), rows);
            QVERIFY(!group("NewGroupName"));
            QCOMPARE(storedGroups(), stored);
        }
        typeNewGroup("  Garden ");
        QCOMPARE(localRows(), rows + 1);
        QStandardItem *garden = group("Garden");
        QVERIFY(garden);
        QCOMPARE(garden->text(), QString("Garden"));
        QCOMPARE(SimpleDevTreeModel::nodeData(garden)->kind, int(DEV_TREE_NODE_LAN_GROUP));
        QVERIFY(!garden->isEditable());
        TDevGroupInfo info;
        QVERIFY(registry()->getGroupInfo("Garden", info, false));
        QVERIFY(storedGroups().contains("Garden"));
    }

    void refusedGroupSaveDropsThePlaceholder()
    {
        QVERIFY(sql("CREATE TRIGGER refuse_groups BEFORE INSERT ON device_groups BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
        const int rows = localRows();
        typeNewGroup("Porch");
        QVERIFY(sql("DROP TRIGGER refuse_groups;"));
        QCOMPARE(localRows(), rows);
        QVERIFY(!group("Porch"));
        QCOMPARE(hint(), QString("The group could not be saved!"));
        TDevGroupInfo info;
        QVERIFY(!registry()->getGroupInfo("Porch", info, false));
    }

    void renamesThatChangeNothing()
    {
        QStandardItem *hall = group("Hall");
        QVERIFY(hall);
        const QStringList stored = storedGroups();
        typeRename(hall, "Hall", true);
        list()->GroupFinishEdit();
        QCOMPARE(hall->text(), QString("Hall"));
        typeRename(hall, "", true);
        list()->GroupFinishEdit();
        QCOMPARE(hall->text(), QString("Hall"));
        typeRename(hall, "Garden", true);
        list()->GroupFinishEdit();
        QCOMPARE(hall->text(), QString("Hall"));
        QCOMPARE(hint(), QString("This group already exists!"));
        QCOMPARE(storedGroups(), stored);
        QCOMPARE(group("Hall"), hall);
    }

    void renamingTheDefaultGroupMovesItsDevices()
    {
        device("127.0.0.72", m_default);
        device("127.0.0.73", m_default);
        QStandardItem *row = group(m_default);
        QCOMPARE(row->rowCount(), 2);
        SimpleDevTreeModel::nodeData(row)->allRecording = 1;
        TDevGroupInfo marked = TDevGroupInfo::make(m_default);
        marked.iGroupValue1 = 1;
        registry()->removeGroup(m_default, false);
        registry()->addGroup(marked, false);
        m_events.seen.clear();
        typeRename(row, "Front", true);
        list()->GroupFinishEdit();
        QCOMPARE(m_events.seen, (QList<QPair<int, int>>{{EVT_MODIFY_DEVICES, 2}}));
        QCOMPARE(group("Front"), row);
        QCOMPARE(row->text(), QString("Front"));
        QCOMPARE(row->rowCount(), 2);
        QCOMPARE(QByteArray(find("127.0.0.72")->szGroupName), QByteArray("Front"));
        QCOMPARE(storedDevices().value("127.0.0.73"), QString("Front"));
        TDevGroupInfo front;
        QVERIFY(registry()->getGroupInfo("Front", front, false));
        QCOMPARE(front.iGroupValue1, 1);   // the marks go with the name
        // a new, empty default group row; the database and the registry keep the group
        QStandardItem *fresh = group(m_default);
        QVERIFY(fresh && fresh != row);
        QCOMPARE(fresh->rowCount(), 0);
        QVERIFY(storedGroups().contains(m_default));
        QVERIFY(storedGroups().contains("Front"));
    }

    void deletingTheDefaultGroupKeepsItsRow()
    {
        device("127.0.0.74", m_default);
        QStandardItem *row = group(m_default);
        QCOMPARE(row->rowCount(), 1);
        SimpleDevTreeModel::nodeData(row)->allPlaying = 1;
        m_events.seen.clear();
        list()->deleteGroup(row);
        QCOMPARE(m_events.seen, (QList<QPair<int, int>>{{EVT_DELETE_DEVICES, 1}}));
        QVERIFY(!find("127.0.0.74"));
        QVERIFY(!storedDevices().contains("127.0.0.74"));
        QCOMPARE(group(m_default), row);
        QCOMPARE(row->rowCount(), 0);
        QCOMPARE(SimpleDevTreeModel::nodeData(row)->allPlaying, uint8_t(0));
        QVERIFY(storedGroups().contains(m_default));

        // any other group goes with its devices
        list()->deleteGroup(group("Front"));
        QVERIFY(!group("Front"));
        QVERIFY(!find("127.0.0.72"));
        QVERIFY(!storedGroups().contains("Front"));
        // a group whose devices could not be deleted stays, with them
        device("127.0.0.75", "Shed");
        QVERIFY(sql("CREATE TRIGGER keep_devices BEFORE DELETE ON devices BEGIN SELECT RAISE(ABORT, 'kept'); END;"));
        list()->deleteGroup(group("Shed"));
        QVERIFY(sql("DROP TRIGGER keep_devices;"));
        QVERIFY(group("Shed"));
        QVERIFY(find("127.0.0.75"));
        QVERIFY(storedDevices().contains("127.0.0.75"));
    }

    void cloudLogoutClearsCloudGroups()
    {
        device("880071", "Cloud A", DEV_KIND_CLOUD_IPC);
        device("880072", "Cloud B", DEV_KIND_CLOUD_IPC);
        QCOMPARE(model()->m_cloudGroupIndex.size(), 2);
        list()->clearCloudGroups();
        QVERIFY(model()->m_cloudGroupIndex.isEmpty());
        QVERIFY(model()->m_cloudDeviceIndex.isEmpty());
        QVERIFY(!find("880071") && !find("880072"));
        QVERIFY(storedDevices("cloud@vantora.test").isEmpty());
        QVERIFY(storedGroups("cloud@vantora.test").isEmpty());
    }

    void groupMarks()
    {
        device("127.0.0.76", "Marks");
        device("127.0.0.77", "Marks");
        QStandardItem *marks = group("Marks");
        QStandardItem *hall = group("Hall");
        auto set = [](QStandardItem *row, int recording, int playing) {
            SimpleDevTreeModel::nodeData(row)->allRecording = uint8_t(recording);
            SimpleDevTreeModel::nodeData(row)->allPlaying = uint8_t(playing);
        };
        auto marksOf = [](QStandardItem *row) {
            return qMakePair(int(SimpleDevTreeModel::nodeData(row)->allRecording),
                             int(SimpleDevTreeModel::nodeData(row)->allPlaying));
        };
        // a strategy that starts changes nothing; one that stops clears every recording mark
        set(marks, 1, 1);
        set(hall, 1, 0);
        emit m_window->recordSchedulePage()->scheduleRecordMarksChanged("Any", true);
        QCOMPARE(marksOf(marks), qMakePair(1, 1));
        emit m_window->recordSchedulePage()->scheduleRecordMarksChanged("Any", false);
        QCOMPARE(marksOf(marks), qMakePair(0, 1));
        QCOMPARE(marksOf(hall), qMakePair(0, 0));

        // marks are stored with the group records and read back
        set(marks, 1, 1);
        list()->saveAllGroupMarks();
        TDevGroupInfo rows[64];
        int count = 64;
        QCOMPARE(cms_db_loadDeviceGroup("admin", rows, &count), 0);
        bool found = false;
        for (int i = 0; i < count; ++i)
            if (rows[i].groupName() == "Marks") {
                found = true;
                QCOMPARE(rows[i].iGroupValue1, 1);
                QCOMPARE(rows[i].iGroupValue2, 1);
            }
        QVERIFY(found);

        // removing part of a group keeps its marks; removing all of it clears both
        DKV_DEV_INFO some[1];
        resetDevInfo(&some[0]);
        copyText(some[0].szDevKey, QByteArray("127.0.0.76"));
        copyText(some[0].szDevId, QByteArray("127.0.0.76"));
        list()->clearGroupMarksForRemoval(some, 1);
        QCOMPARE(marksOf(marks), qMakePair(1, 1));
        DKV_DEV_INFO all[2];
        for (int i = 0; i < 2; ++i) {
            resetDevInfo(&all[i]);
            const QByteArray key = i == 0 ? "127.0.0.76" : "127.0.0.77";
            copyText(all[i].szDevKey, key);
            copyText(all[i].szDevId, key);
        }
        VantoraEvent e(EVT_DELETE_DEVICES, reinterpret_cast<qint64>(all), 2);
        QCoreApplication::sendEvent(m_window.get(), &e);
        QCOMPARE(marksOf(marks), qMakePair(0, 0));
        QVERIFY(!find("127.0.0.76"));
        list()->clearGroupMarksForRemoval(nullptr, 1);
    }

    void deviceAndChannelRenames()
    {
        DKV_DEV_INFO *cam = device("127.0.0.78", "Names");
        QStandardItem *row = model()->m_lanDeviceIndex.value("127.0.0.78");
        QVERIFY(row);
        typeRename(row, "Porch cam", false);
        list()->DevFinishEdit();
        QVERIFY(waitFor([&] { return QByteArray(cam->szDevName) == "Porch cam"; }, 5000));
        QCOMPARE(row->text(), QString("Porch cam"));
        // an empty text puts the name back
        typeRename(row, "", false);
        list()->DevFinishEdit();
        QCOMPARE(row->text(), QString("Porch cam"));
        QCOMPARE(row->toolTip(), QString("Porch cam"));

        device("127.0.0.79", "Names", DEV_KIND_LAN_NVR, 2);
        QStandardItem *channel = model()->m_lanDeviceIndex.value("127.0.0.79-CH-2");
        QVERIFY(channel);
        DKV_DEV_INFO *ch = find("127.0.0.79-CH-2");
        typeRename(channel, "", false);
        list()->NvrChannelFinishEdit();
        QCOMPARE(channel->text(), QString("CH2"));
        typeRename(channel, "Gate", false);
        list()->NvrChannelFinishEdit();
        QVERIFY(waitFor([&] { return QByteArray(ch->szDevName) == "Gate"; }, 5000));
    }
};

QTEST_MAIN(TestDeviceListEdits)
#include "tst_device_list_edits.moc"
