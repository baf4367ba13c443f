// Entry of the main program: process-wide values, the single instance, the watchdog,
// the main window and the event loop; on exit code 777 the program starts itself again.

#include "app_globals.h"
#include "daemon_management.h"
#include "data_acquision_ctrl.h"
#include "fundara.h"
#include "heap_stats_log.h"
#include "heap_trim.h"
#include "local_config.h"
#include "log_printf.h"
#include "main_window.h"
#include "mini_dumper.h"
#include "record_recovery.h"
#include "single_application.h"
#include "skin_utils.h"
#include "socket_log_manager.h"
#include "startup_options.h"
#include "termination_signal_handler.h"

#include <QApplication>
#include <QIcon>
#include <QProcess>

#include <memory>

#include <unistd.h>

namespace {

// The path of the running program file as the system reports it.
QByteArray executablePath()
{
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? QByteArray(buf, int(n)) : QByteArray();
}

} // namespace

// The crash-description hook: runs on the crashing thread and only forwards the text.
void onCrashDescription(const QString &description)
{
    DataAcquisionCtrl::instance()->onCrash(description);
}

int main(int argc, char *argv[])
{
    // 0. The allocator's large blocks and arenas, before any thread allocates.
    HeapTrim::fixMmapThreshold();
    HeapTrim::capArenas();

    // 1. Version.
    TSingleton<Fundara>::_instance().setAppVersion(QStringLiteral("1.0.13.4"));

    // 2. Program directory, local configuration and render mode.
    const QByteArray exe = executablePath();
    const int slash = exe.lastIndexOf('/');
    if (slash >= 0) {
        appRootDir = QString::fromUtf8(exe.left(slash));
        initLocalConfig(exe.left(slash).toStdString());
        TPlaySettings play {};
        if (getLocalConfig(CFG_ITEM_PLAY, &play) == 0)
            applyVideoOutputMode(play.videoOutput);
    }
    if (renderMode == 0)
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);

    // 3. Application identity.
    if (slash >= 0) {
        const QString title = LocalConfig::instance()->getAppTitle();
        if (!title.isEmpty())
            appName = title;
    }
    QCoreApplication::setApplicationName(appName);
    QCoreApplication::setOrganizationName(QStringLiteral("marlix"));
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);

    int result = 0;
    QString programFile;
    {
        // 4. Application object: translations and the single instance.
        SingleApplication app(argc, argv);
        TerminationSignalHandler termination;
        HeapStatsLog heapStats;
        HeapTrim::instance();   // its trims while healthy start now, not at the first stream

        // 5. Command line.
        const StartupOptions options = StartupOptions::fromArguments(QCoreApplication::arguments());
        logPrintf(0, "Vantora %s start: pid=%lld port=%d watchdog=%u renderMode=%d frameImageMode=%d "
                     "shareContexts=%d",
                  qPrintable(Fundara::getAppVersion()), QCoreApplication::applicationPid(),
                  options.port, options.watchdogId, renderMode, int(frameImageMode),
                  int(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts)));

        // 6. Watchdog. Its failures (no server, no program) are its own; start-up goes on.
        DaemonManagement &daemon = TSingleton<DaemonManagement>::_instance();
        daemon.init(QStringLiteral("VantoraDaemon"), options.watchdogId, QString(), LogImportant, 7,
                    options.port, QString(), true, 20000);
        daemon.startDaemon();

        // 7. Usage analytics: crash flag, start message to the watchdog, start events.
        DataAcquisionCtrl::instance()->onApplicationStart();

        // 8. Crash hook.
        TSingleton<MiniDumper>::_instance().setCrashDescriptionCallBack(onCrashDescription);

        // 9. Window icon (an empty icon when the file is missing).
        QApplication::setWindowIcon(QIcon(QCoreApplication::applicationDirPath() + "/vantora.ico"));

        // 10. Remembered for a restart.
        programFile = QCoreApplication::applicationFilePath();

        // 11. Font.
        QApplication::setFont(startupFont(primaryScreenWidth()));

        {
            // 12. Main window; it brings itself up.
            MainWindow window;
            // 12a. What a crash, a kill or a power cut left in writing is finished and named
            // for playback on a thread of its own, so that no file in the recording folders
            // holds the start; the SDK logs by now. It ends before the window goes.
            RecordRecovery recovery;
            recovery.start();
            window.requestUpgradeCheck();

            // 13. Event loop.
            result = app.exec();
            logPrintf(0, "Vantora: event loop ended with %d", result);
        } // 14. The main window goes first ...

        // ... and the log sender lets go of its pool thread, which the application
        // object waits for when it is destroyed.
        SocketLogManager::instance()->stop();
    } // ... then the application object (segment released, local server closed).

    // 14. Then the watchdog is stopped (again, when the close slot already did).
    TSingleton<DaemonManagement>::_instance().stopDaemon();

    // 15. Restart.
    if (result == kRestartExitCode)
        QProcess::startDetached(programFile, QStringList());

    // 16.
    return result;
}
