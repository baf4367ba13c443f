#pragma once
// The library's log hub and application-wide notifications.
//
// signalLogOut is emitted once per log line, from whatever thread writes the line;
// receivers on another thread get it queued ("LogLevels" is registered as a meta type).

#include "log_levels.h"
#include "t_singleton.h"

#include <QObject>
#include <QString>

class ModuleSignalManager : public QObject, public TSingleton<ModuleSignalManager>
{
    Q_OBJECT
    friend class TSingleton<ModuleSignalManager>;

public:
    // Formats one printf-style line and sends it through the hub under the key "".
    // `level` is a LogLevels value (plain integers are accepted).
    static void log(int level, const char *format, ...) Q_ATTRIBUTE_FORMAT_PRINTF(2, 3);
    // Sends one ready line through the hub under `key`.
    static void logOut(const QString &key, int level, const QString &text);

signals:
    void signalLogOut(const QString &key, LogLevels level, const QString &text);
    // The application is closing.
    void signalCloseApp(bool close, const QString &reason);

private:
    ModuleSignalManager();
    ~ModuleSignalManager() override = default;
};
