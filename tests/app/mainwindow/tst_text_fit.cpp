// Every window of the program in one language (VANTORA_TEXT_FIT_LANGUAGE: en, zh, tr or
// ru), reached as an operator reaches it, against devsim's camera and four-channel recorder
// added and logged in by the main window: the six pages and the dialogs their buttons
// open, the main menu's dialogs, the device list's row menus (the remote configuration
// dialog with each of its pages, the recorder window with each of its pages, the channel
// manager), each checked for texts drawn cut off. Every window's picture is kept per
// language in text_fit_shots/<language>/ of the test's build folder. VANTORA_TEXT_FIT_TRACE=1
// logs each window and button on the way.

#include "app_globals.h"
#include "c_device_management.h"
#include "c_nvr_config.h"
#include "dev_info_manager.h"
#include "config_store.h"
#include "dev_sim.h"
#include "virtual_device.h"
#include "device_kind.h"
#include "device_manage_widget.h"
#include "devkora.h"
#include "dkv_dev_info.h"
#include "global.h"
#include "load_language_translators.h"
#include "local_config.h"
#include "local_config_records.h"
#include "login_flags.h"
#include "main_view.h"
#include "main_window.h"
#include "mainview_device_list.h"
#include "module_signal_ctrl.h"
#include "qsys_config_label.h"
#include "remote_config_setting.h"
#include "socket_log_manager.h"
#include "stavel.h"
#include "t_action_widget.h"
#include "t_widget_action.h"
#include "test_support.h"
#include "text_fit_check.h"
#include "tool_page.h"
#include "vantora_client_function.h"
#include "vantora_event.h"
#include "window_metrics.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QRadioButton>
#include <QSettings>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <functional>
#include <memory>

using namespace vantora::test;

namespace {

class FitWindow : public MainWindow
{
public:
    // the start-up's own login dialog
    StartUpLogin startUpLogin() { return MainWindow::runStartUpLogin(); }

protected:
    StartUpLogin runStartUpLogin() override { return LOGIN_AUTOMATIC; }
    void startOneClickAdd() override {}
};

struct Language {
    const char *code;
    int type;
};
const Language kLanguages[] = {
    {"en", LANGUAGE_ENGLISH}, {"zh", LANGUAGE_CHINESE}, {"tr", LANGUAGE_TURKISH}, {"ru", LANGUAGE_RUSSIAN}};

enum { Cam, Nvr };

QString language() { return qEnvironmentVariable("VANTORA_TEXT_FIT_LANGUAGE", "en"); }

QList<QWidget *> shownWindows()
{
    QList<QWidget *> out;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = w->windowType();
        if (w->isVisible() && type != Qt::Popup && type != Qt::ToolTip && type != Qt::Desktop)
            out << w;
    }
    return out;
}

// Object names of buttons a page walk leaves alone: they end the program or the session,
// or start what outlives the click (playing, recording, searching, waiting on a device).
// A file dialog's own buttons too: its parent folder and new folder buttons made folders
// beside the checkout.
bool leftAlone(const QAbstractButton *b)
{
    if (qobject_cast<const QFileDialog *>(b->window()))
        return true;
    static const QStringList words = {"close", "exit", "min", "max", "quit", "logout", "lock", "play", "record",
                                      "stop", "search", "refresh", "snap", "capture", "start", "talk", "voice",
                                      "sound", "full", "split", "screen", "page", "prev", "next", "first", "last",
                                      "default", "save", "apply", "ok", "del", "remove", "reset", "restore",
                                      "reboot", "format", "factory"};
    const QString name = b->objectName().toLower();
    if (name.isEmpty() || name.startsWith("qt_"))
        return true;
    for (const QString &w : words)
        if (name.contains(w))
            return true;
    return false;
}

} // namespace

class TstTextFit : public QObject
{
    Q_OBJECT

    TempProgramDir m_dir;
    DevSim m_sim;
    std::unique_ptr<FitWindow> m_window;
    DKV_DEV_INFO *m_dev[2] = {};
    QString m_lang, m_shots;
    QStringList m_clipped;
    QSet<QString> m_checked;
    QSet<QWidget *> m_handled;
    QHash<QString, std::function<void(QWidget *)>> m_walks;
    int m_depth = 0;

    static QString shownNames()
    {
        QStringList names;
        for (QWidget *w : shownWindows())
            names << windowName(w);
        return names.join(',');
    }

    int networkReads(int device)
    {
        int n = 0;
        m_sim.runOnThread([&] {
            for (const ConfigStore::LoggedCommand &c : m_sim.device(device)->store().commandLog())
                n += c.code == 300;
        });
        return n;
    }

    MainviewDeviceList *deviceList() const { return m_window->mainView()->deviceList(); }

    // lets posted layouts, fits and answers settle
    static void settle(int ms = 60)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QTest::qWait(ms);
    }

    QString uniqueName(const QString &name)
    {
        QString n = name;
        for (int i = 2; m_checked.contains(n); ++i)
            n = name + QStringLiteral("_%1").arg(i);
        m_checked.insert(n);
        return n;
    }

    void check(QWidget *w, const QString &name)
    {
        settle();
        const QString n = uniqueName(name);
        for (const ClippedText &c : clippedTexts(w, n))
            m_clipped << c.describe(m_lang);
        saveWindowShot(w->window(), m_shots, n);
    }

    static QString windowName(QWidget *w)
    {
        return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    }

    static void closeWindow(QWidget *w)
    {
        if (auto *d = qobject_cast<QDialog *>(w))
            d->reject();
        if (w->isVisible())
            w->close();
        if (w->isVisible())
            w->hide();
    }

    // Runs the entry and checks every window that comes up meanwhile or within `waitMs`
    // after, walking its pages where it has a walk; then closes it. Modal windows are
    // handled from inside their own event loop. The number of windows seen.
    int open(const std::function<void()> &entry, int waitMs = 0)
    {
        const QList<QWidget *> before = shownWindows();
        int seen = 0;
        QTimer poll;
        poll.setInterval(25);
        connect(&poll, &QTimer::timeout, this, [&] {
            // a button's drop-down menu: not a window of texts to fit
            if (QWidget *popup = QApplication::activePopupWidget())
                popup->close();
            for (QWidget *w : shownWindows()) {
                if (before.contains(w) || m_handled.contains(w))
                    continue;
                m_handled.insert(w);
                poll.stop();
                ++seen;
                settle(120);
                const QString name = windowName(w);
                if (qEnvironmentVariableIsSet("VANTORA_TEXT_FIT_TRACE"))
                    qDebug() << "window" << name << w->size();
                check(w, name);
                bool walked = false;
                for (auto it = m_walks.cbegin(); it != m_walks.cend(); ++it)
                    if (w->inherits(it.key().toLatin1().constData())) {
                        it.value()(w);
                        walked = true;
                    }
                // the dialogs a dialog's own buttons open, one level down
                if (!walked && m_depth < 2) {
                    ++m_depth;
                    QSet<QAbstractButton *> pressed;
                    pressButtons(w, &pressed);
                    --m_depth;
                }
                closeWindow(w);
                m_handled.remove(w);
                poll.start();
                return;
            }
        });
        poll.start();
        entry();
        if (waitMs > 0)
            waitFor([&] { return seen > 0; }, waitMs);
        settle(30);
        poll.stop();
        return seen;
    }

    // The page, then each tab of its tab bars, each with the buttons it shows pressed.
    void walkPage(QWidget *root, const QString &name)
    {
        QSet<QAbstractButton *> pressed;
        check(root, name);
        pressButtons(root, &pressed);
        // the side menus of settings pages: entering an entry shows its page
        int entry = 0;
        for (QSysConfigLabel *l : root->findChildren<QSysConfigLabel *>()) {
            if (!l->isVisible())
                continue;
            QEvent enter(QEvent::Enter);
            QApplication::sendEvent(l, &enter);
            settle(150);
            check(root, name + QStringLiteral("_entry%1").arg(entry++));
            pressButtons(root, &pressed);
        }
        for (QTabBar *bar : root->findChildren<QTabBar *>()) {
            if (!bar->isVisible())
                continue;
            for (int i = 0; i < bar->count(); ++i) {
                if (!bar->isTabEnabled(i) || !bar->isTabVisible(i))
                    continue;
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
                settle(150);
                check(root, name + QStringLiteral("_tab%1").arg(i));
                pressButtons(root, &pressed);
            }
        }
    }

    // Clicks each button of the widget that a walk may press, checking what opens.
    void pressButtons(QWidget *root, QSet<QAbstractButton *> *pressed)
    {
        QList<QPointer<QAbstractButton>> buttons;
        QSet<QAbstractItemView *> viewsWithCellButton;
        for (QAbstractButton *b : root->findChildren<QAbstractButton *>()) {
            // a button in a table's cells (an edit button per row): the first of each table
            QAbstractItemView *view = nullptr;
            for (QWidget *p = b->parentWidget(); p && p != root && !view; p = p->parentWidget())
                view = qobject_cast<QAbstractItemView *>(p);
            const bool cellButton = view && b->objectName().isEmpty() && !viewsWithCellButton.contains(view);
            if (b->isVisible() && b->isEnabled() && !qobject_cast<QCheckBox *>(b) && !qobject_cast<QRadioButton *>(b)
                && !b->isCheckable() && (cellButton || !leftAlone(b)) && !pressed->contains(b)) {
                if (cellButton)
                    viewsWithCellButton.insert(view);
                buttons << b;
                pressed->insert(b);
            }
        }
        // the one-click add keeps the page busy (its buttons disabled) once its countdown runs
        std::stable_partition(buttons.begin(), buttons.end(), [](const QPointer<QAbstractButton> &b) {
            return !b->objectName().contains("OneClick", Qt::CaseInsensitive);
        });
        for (const QPointer<QAbstractButton> &b : buttons)
            if (b && b->isVisible() && b->isEnabled())
                open([&] {
                    if (qEnvironmentVariableIsSet("VANTORA_TEXT_FIT_TRACE"))
                        qDebug() << "press" << b->objectName();
                    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
                });
    }

    void walkRemoteConfig(QWidget *w)
    {
        auto *d = qobject_cast<RemoteConfigSetting *>(w);
        if (!d)
            return;
        waitFor([&] { return d->currentPage() != nullptr; }, 8000);
        QTreeView *tree = d->treeView();
        tree->expandAll();
        QList<QModelIndex> leaves;
        std::function<void(const QModelIndex &)> collect = [&](const QModelIndex &parent) {
            for (int r = 0; r < tree->model()->rowCount(parent); ++r) {
                const QModelIndex i = tree->model()->index(r, 0, parent);
                if (tree->model()->rowCount(i) == 0)
                    leaves << i;
                collect(i);
            }
        };
        collect(QModelIndex());
        for (const QModelIndex &i : leaves) {
            tree->scrollTo(i);
            const QRect r = tree->visualRect(i);
            RemoteCfg_Widget *was = d->currentPage();
            open([&] { QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, r.center()); });
            waitFor([&] { return d->currentPage() != was; }, 3000);
            settle(250);   // the page's answer
            check(d, "RemoteConfig_" + i.data().toString().simplified().replace(' ', '_'));
            if (QWidget *page = d->pageStack()->currentWidget()) {
                QSet<QAbstractButton *> pressed;
                ++m_depth;
                pressButtons(page, &pressed);
                --m_depth;
            }
        }
    }

    void walkNvrConfig(QWidget *w)
    {
        auto *n = qobject_cast<CNVRConfig *>(w);
        if (!n)
            return;
        for (int group : {0, 4, 7, 12, 15}) {
            QSysConfigLabel *tab = n->groupTab(group);
            if (!tab || !tab->isVisible())
                continue;
            QEvent enter(QEvent::Enter);
            QApplication::sendEvent(tab, &enter);
            settle(100);
            for (int row = 0; row < 6; ++row) {
                QSysConfigLabel *item = n->itemLabel(row);
                if (!item || !item->isVisible())
                    continue;
                QApplication::sendEvent(item, &enter);
                settle(300);   // the page's reads
                check(n, QStringLiteral("NvrConfig_%1_%2").arg(group).arg(row));
                if (QWidget *page = n->pageStack()->currentWidget()) {
                    QSet<QAbstractButton *> pressed;
                    ++m_depth;
                    pressButtons(page, &pressed);
                    --m_depth;
                }
            }
        }
    }

private slots:
    void initTestCase()
    {
        m_lang = language();
        int type = -1;
        for (const Language &l : kLanguages)
            if (m_lang == l.code)
                type = l.type;
        QVERIFY2(type >= 0, "VANTORA_TEXT_FIT_LANGUAGE is one of en, zh, tr, ru");
        m_shots = buildDir() + "/tests/app/mainwindow/text_fit_shots/" + m_lang;
        QDir(m_shots).removeRecursively();

        QVERIFY(m_dir.copySkin());
        for (const QString &f : QDir(binDir()).entryList({"*.qm", "*.qss", "*.css"}, QDir::Files))
            QVERIFY(QFile::copy(binDir() + "/" + f, m_dir.filePath(f)));
        QDir().mkpath(m_dir.filePath("translations"));
        for (const QString &f : QDir(binDir() + "/translations").entryList({"*.qm"}, QDir::Files))
            QFile::copy(binDir() + "/translations/" + f, m_dir.filePath("translations/" + f));
        {
            QSettings ini(m_dir.filePath("vantora.ini"), QSettings::IniFormat);
            ini.setValue("UI_CONFIG/LanguageType", type);
        }
        appRootDir = m_dir.path();
        initLocalConfig(m_dir.path().toStdString());
        setLocalConfigNoSave(CFG_ITEM_LANGUAGE, &type);
        loadLanguageTranslators(0);
        if (type != LANGUAGE_ENGLISH)   // the translation took: a text every window has
            QVERIFY(QCoreApplication::translate("MainWindow", "Live View") != "Live View"
                    || QCoreApplication::translate("ToolPage", "Live View") != "Live View"
                    || !QCoreApplication::instance()->findChildren<QTranslator *>().isEmpty());
        QApplication::setFont(startupFont(1920));
        WindowMetrics::setOverride(QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040));
        QCOMPARE(cms_db_init(m_dir.path().toUtf8().constData(), 0), 0);

        DevSimConfig c;
        c.dataDir = DevSim::builtInDataDir();
        const QString net = privateLoopbackNet();
        for (int i = 0; i < 2; ++i) {
            DeviceConfig d;
            d.name = i == Nvr ? "Hall NVR" : "Gate camera";
            d.recorder = i == Nvr;
            d.channels = d.recorder ? 4 : 0;
            d.address = net + (i == Nvr ? "10" : "9");
            d.port = d.recorder ? 555 : 8091;
            d.password = "pw" + QByteArray::number(i);
            d.serial = "SIMF" + QByteArray::number(i);
            d.model = d.recorder ? "NVR-S4" : "IPC-F1";
            if (d.recorder)   // a GB28181 recorder: its window has the GB28181 page and its dialogs
                d.capabilityKeys = "GB28181_NVR,GB28181_ALARM_INPUT,Multiple_IP";
            c.devices << d;
        }
        QString error;
        QVERIFY2(m_sim.start(c, &error), qPrintable(error));
        localUserLoggedIn = true;
        cloudAccountLoggedIn = false;
        localUserName = "admin";
        m_window = std::make_unique<FitWindow>();
        disconnect(ModuleSignalCtrl::instance(), &ModuleSignalCtrl::signalCloseApp, m_window.get(), nullptr);
        m_window->createPages();
        m_window->resize(1920, 1040);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        auto *a = new DKV_DEV_INFO[2];
        for (int i = 0; i < 2; ++i) {
            resetDevInfo(&a[i]);
            copyText(a[i].szDevKey, m_sim.address(i).toUtf8());
            copyText(a[i].szDevId, m_sim.address(i).toUtf8());
            copyText(a[i].szDevName, c.devices[i].name.toUtf8());
            copyText(a[i].szGroupName, "Building");
            copyText(a[i].devLoginUser, "admin");
            copyText(a[i].devLoginPassword, c.devices[i].password);
            a[i].eDevKind = uint32_t(i == Nvr ? DEV_KIND_LAN_NVR : DEV_KIND_LAN_IPC);
            a[i].iPort = c.devices[i].port;
        }
        QCoreApplication::postEvent(m_window.get(), new VantoraEvent(EVT_ADD_DEVICES, reinterpret_cast<qint64>(a), 2));
        QCoreApplication::sendPostedEvents(m_window.get());
        m_window->deviceManagementPage()->reloadAddedDevices();
        for (int i = 0; i < 2; ++i) {
            g_clientFunction->getDevInfoManager()->getDevInfo(m_sim.address(i), &m_dev[i]);
            QVERIFY(m_dev[i]);
        }
        QVERIFY(waitFor([&] { return m_dev[Cam]->iOnlineState == 1 && m_dev[Nvr]->iOnlineState == 1; }, 15000));
        m_walks.insert("RemoteConfigSetting", [this](QWidget *w) { walkRemoteConfig(w); });
        m_walks.insert("CNVRConfig", [this](QWidget *w) { walkNvrConfig(w); });
        settle(500);
    }

    void cleanupTestCase()
    {
        m_window.reset();
        delete g_clientFunction;
        g_clientFunction = nullptr;
        m_sim.stop();
        SocketLogManager::instance()->stop();
        cms_db_close();
        if (!m_clipped.isEmpty())
            qWarning().noquote() << m_clipped.size() << "clipped texts in" << m_lang << ":\n" + m_clipped.join('\n');
    }

    // The row menus of the camera, the recorder and a recorder channel in the device list.
    void deviceListMenus()
    {
        QTest::mouseClick(m_window->toolPage(MainWindow::PAGE_LIVE_VIEW), Qt::LeftButton);
        settle(200);
        MainviewDeviceList *list = deviceList();
        QVERIFY(waitFor([&] { return m_dev[Cam]->iOnlineState == 1 && m_dev[Nvr]->iOnlineState == 1; }, 15000));
        const int wanted[] = {MainviewDeviceList::ActRemoteConfig, MainviewDeviceList::ActVideoManage,
                              MainviewDeviceList::ActSwitchGroups, MainviewDeviceList::ActNvrChannelRename,
                              MainviewDeviceList::ActAlarmSound};
        for (DKV_DEV_INFO *d : m_dev) {
            list->selectDeviceItem(d);
            const QList<QAction *> offered = list->menuActionsFor(d);
            for (int which : wanted) {
                QAction *a = list->menuAction(which);
                if (!a || !offered.contains(a))
                    continue;
                const bool window = which == MainviewDeviceList::ActRemoteConfig || which == MainviewDeviceList::ActVideoManage;
                const int asked = networkReads(d == m_dev[Cam] ? Cam : Nvr);
                const int seen = open([&] { a->trigger(); }, window ? 10000 : 1500);
                // the windows every run must reach
                if (window)
                    QVERIFY2(seen > 0, qPrintable(QStringLiteral("%1 on %2 (network reads %3 -> %4, online %5)")
                                                      .arg(a->text(), QString::fromUtf8(d->szDevName))
                                                      .arg(asked)
                                                      .arg(networkReads(d == m_dev[Cam] ? Cam : Nvr))
                                                      .arg(d->iOnlineState) + " shown: " + shownNames()));
            }
        }
    }

    // The main menu's items, each with what it opens.
    void mainMenu()
    {
        m_window->buildMainMenu();
        QMenu *menu = m_window->mainMenu();
        for (QAction *a : menu->actions()) {
            if (a->isSeparator() || a == m_window->bootAutomaticAction())
                continue;
            auto *w = qobject_cast<TWidgetAction *>(a);
            // lock screen and change of user end the session; Lumexa is a program of its own
            const QString name = w ? w->actionWidget()->objectName() : a->objectName();
            if (name.contains("lock", Qt::CaseInsensitive) || name.contains("change", Qt::CaseInsensitive)
                || name.contains("lumexa", Qt::CaseInsensitive))
                continue;
            open([&] { a->trigger(); }, 300);
        }
    }

    // Each page from its tile in the page bar, and the dialogs its buttons open.
    void pages()
    {
        for (int id : {MainWindow::PAGE_LIVE_VIEW, MainWindow::PAGE_DEVICE_MANAGE, MainWindow::PAGE_LOCAL_PLAYBACK,
                       MainWindow::PAGE_DEVICE_PLAYBACK, MainWindow::PAGE_RECORD_SCHEDULE,
                       MainWindow::PAGE_SYSTEM_CONFIG}) {
            ToolPage *tile = m_window->toolPage(id);
            QVERIFY(tile);
            QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
            QVERIFY2(waitFor([&] { return m_window->currentPageId() == id; }), qPrintable(QString::number(id)));
            settle(300);
            if (id == MainWindow::PAGE_LIVE_VIEW)
                check(m_window.get(), QStringLiteral("MainWindow_page%1").arg(id));
            else
                walkPage(m_window->page(id), QStringLiteral("MainWindow_page%1").arg(id));
        }
    }

    // The start-up's login dialog, both of its kinds of login.
    void loginDialog()
    {
        m_walks.insert("LoginWidget", [this](QWidget *w) {
            if (auto *cloud = w->findChild<QAbstractButton *>("m_LoginTypeCloudBtn")) {
                QTest::mouseClick(cloud, Qt::LeftButton);
                check(w, "LoginWidget_cloud");
            }
        });
        QVERIFY(open([&] { m_window->startUpLogin(); }, 3000) > 0);
    }

    void nothingIsCut()
    {
        QVERIFY2(m_clipped.isEmpty(), qPrintable(QString::number(m_clipped.size()) + " clipped texts in " + m_lang
                                                  + ":\n" + m_clipped.join('\n')));
    }
};

int main(int argc, char **argv)
{
    vantora::test::prepareTestEnvironment();
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TstTextFit tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_text_fit.moc"
