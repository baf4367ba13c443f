#pragma once
// What the command line of the main program carries: the websocket port of the
// watchdog link and the process id of the watchdog that started this copy.

#include <QStringList>

struct StartupOptions
{
    static constexpr int kDefaultPort = 8080;

    int port = kDefaultPort;
    unsigned watchdogId = 0;

    // argv[1] = port (1-65535), argv[2] = watchdog process id, both decimal. Fewer
    // than two arguments, or either one invalid, gives port 8080 and id 0.
    static StartupOptions fromArguments(const QStringList &arguments);
};
