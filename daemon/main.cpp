// VantoraDaemon: the watchdog of the main program.

#include "kdaemon.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <csignal>

static uint numberOption(const QCommandLineParser &parser, const QCommandLineOption &option)
{
    bool ok = false;
    const uint value = parser.value(option).toUInt(&ok);
    return ok ? value : 0;
}

int main(int argc, char *argv[])
{
    // Whoever reads our output may go away first; a write must not end the watchdog.
    std::signal(SIGPIPE, SIG_IGN);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kdaemon"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("kdaemon"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption mainName({QStringLiteral("m"), QStringLiteral("mainProcessName")},
                                      QStringLiteral("Main program name"),
                                      QStringLiteral("mainProcessName"), QStringLiteral("null"));
    const QCommandLineOption restart({QStringLiteral("r"), QStringLiteral("restartMainProcess")},
                                     QStringLiteral("Whether to restart the main program"),
                                     QStringLiteral("isRestartmainProcess"), QStringLiteral("0"));
    const QCommandLineOption port({QStringLiteral("p"), QStringLiteral("webSocketPort")},
                                  QStringLiteral("websocket port(8080)"), QStringLiteral("port"),
                                  QStringLiteral("8080"));
    const QCommandLineOption logPath({QStringLiteral("l"), QStringLiteral("logPath")},
                                     QStringLiteral("log file path"), QStringLiteral("logFile"),
                                     QCoreApplication::applicationDirPath() + QStringLiteral("/Log_Dir/"));
    const QCommandLineOption cacheDays({QStringLiteral("c"), QStringLiteral("logCacheDays")},
                                       QStringLiteral("Days of log files to keep"),
                                       QStringLiteral("days"), QStringLiteral("7"));
    parser.addOptions({mainName, restart, port, logPath, cacheDays});
    parser.process(app);

    Kdaemon daemon(parser.value(mainName), numberOption(parser, restart) != 0,
                   int(quint16(numberOption(parser, port))), parser.value(logPath),
                   int(numberOption(parser, cacheDays)));
    daemon.startMonitoring();
    return app.exec();
}
