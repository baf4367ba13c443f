#include "startup_options.h"

StartupOptions StartupOptions::fromArguments(const QStringList &arguments)
{
    StartupOptions options;
    if (arguments.size() < 3)
        return options;
    bool portOk = false;
    bool idOk = false;
    const int port = arguments.at(1).toInt(&portOk, 10);
    const unsigned id = arguments.at(2).toUInt(&idOk, 10);
    if (!portOk || !idOk || port < 1 || port > 65535)
        return options;
    options.port = port;
    options.watchdogId = id;
    return options;
}
