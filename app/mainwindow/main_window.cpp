#include "main_window.h"

#include "app_globals.h"
#include "daemon_management.h"
#include "data_acquision_ctrl.h"
#include "local_config.h"
#include "log_printf.h"
#include "module_signal_ctrl.h"
#include "vantora_client_function.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent, Qt::FramelessWindowHint | Qt::Window)
{
    setWindowTitle(appName);
    // start-up has set the program directory already; a window made without it uses
    // the folder of the executable
    if (appRootDir.isEmpty()) {
        appRootDir = QCoreApplication::applicationDirPath();
        initLocalConfig(appRootDir.toUtf8().toStdString());
    }

    TPlaySettings play {};
    if (getLocalConfig(CFG_ITEM_PLAY, &play) == 0)
        applyVideoOutputMode(play.videoOutput);
    getLocalConfig(CFG_ITEM_LOGIN, &m_loginSettings);
    getLocalConfig(CFG_ITEM_LIVE_VIEW, &m_liveViewState);

    connect(ModuleSignalCtrl::instance(), &ModuleSignalCtrl::signalCloseApp, this,
            &MainWindow::slotCloseApp);
    // signalDevice4GPurchased, signalDeviceRemoved and signalSetDevNameSynDevOSD are
    // connected here once the window's handlers of them exist.

    // The cloud client, unless the login page has created it already.
    if (!g_clientFunction)
        m_clientFunction = new VantoraClientFunction(this);

    buildFrame();
    // SDK callback threads read the pointer
    __atomic_store_n(&mainWindowInstance, this, __ATOMIC_RELEASE);
    // The window's own start-up brings it up once the event loop runs.
    QTimer::singleShot(0, this, &MainWindow::startUp);
}

MainWindow::~MainWindow()
{
    // no SDK callback may post to a window that is going away
    if (g_clientFunction)
        g_clientFunction->unregisterSdkCallbacks();
    delete m_clientFunction;
    if (mainWindowInstance == this)
        __atomic_store_n(&mainWindowInstance, static_cast<MainWindow *>(nullptr), __ATOMIC_RELEASE);
}

void MainWindow::buildFrame()
{
    setObjectName(QStringLiteral("MainWindow"));
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("m_centralWidget"));
    central->setStyleSheet(QStringLiteral(
        "#m_centralWidget { background: #1f2630; }"
        "#m_titleBar { background: #2b3440; }"
        "#m_lbTitle { color: #e6e9ed; font-weight: bold; padding-left: 8px; }"
        "#m_btnClose { color: #e6e9ed; background: transparent; border: none; }"
        "#m_btnClose:hover { background: #c0392b; }"));
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *titleBar = new QWidget(central);
    titleBar->setObjectName(QStringLiteral("m_titleBar"));
    titleBar->setFixedHeight(32);
    auto *titleLayout = new QHBoxLayout(titleBar);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    m_lbTitle = new QLabel(appName, titleBar);
    m_lbTitle->setObjectName(QStringLiteral("m_lbTitle"));
    auto *close = new QPushButton(QStringLiteral("\u2715"), titleBar);
    close->setObjectName(QStringLiteral("m_btnClose"));
    close->setFixedSize(40, 32);
    close->setToolTip(tr("Close"));
    titleLayout->addWidget(m_lbTitle, 1);
    titleLayout->addWidget(close, 0);
    connect(close, &QPushButton::clicked, this,
            [] { emit ModuleSignalCtrl::instance()->signalCloseApp(false, QString()); });

    layout->addWidget(titleBar);
    layout->addStretch(1);
    setCentralWidget(central);

    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    const QSize size(qMin(1280, avail.width()), qMin(800, avail.height()));
    setMinimumSize(qMin(800, size.width()), qMin(500, size.height()));
    resize(size);
    move(avail.center() - QPoint(size.width() / 2, size.height() / 2));
}

void MainWindow::startUp()
{
    // The login comes first once it exists; until then the frame shows at once.
    show();
    raise();
    activateWindow();
}

void MainWindow::requestUpgradeCheck()
{
    m_bUpgradeChecked = false;
    if (g_clientFunction)
        g_clientFunction->requestCheckUpgradeVersion();
}

void MainWindow::slotCloseApp(bool bRestart, QString upgradeFile)
{
    TSingleton<DaemonManagement>::_instance().stopDaemon();
    m_bClosing = true;
    // Close clean-up.
    DataAcquisionCtrl::instance()->onApplicationExit();
    if (bRestart)
        exitForRestart();
    else
        QCoreApplication::exit(0);
    if (!upgradeFile.isEmpty() && !QProcess::startDetached(upgradeFile, QStringList()))
        logPrintf(1, "the installer %s could not be started", qPrintable(upgradeFile));
}

void MainWindow::onLumexa()
{
    const QString folder = appRootDir + QStringLiteral("/Tool/Lumexia");
    // an argument list, never a command line: the program directory may hold blanks
    QProcess::startDetached(folder + QStringLiteral("/Lumexa"), QStringList(), folder);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (m_bClosing) {
        event->accept();
        return;
    }
    // Closing the window ends the program through the same path as its close button.
    event->ignore();
    emit ModuleSignalCtrl::instance()->signalCloseApp(false, QString());
}

void MainWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && event->pos().y() < 32) {
        m_dragging = true;
        m_dragOffset = event->globalPos() - frameGeometry().topLeft();
    }
    QMainWindow::mousePressEvent(event);
}

void MainWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging && (event->buttons() & Qt::LeftButton))
        move(event->globalPos() - m_dragOffset);
    QMainWindow::mouseMoveEvent(event);
}

void MainWindow::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragging = false;
    QMainWindow::mouseReleaseEvent(event);
}
