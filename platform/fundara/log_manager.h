#pragma once
// Day files of the watchdog's log.
//
// Lines of the key "" go to "<dir>/yyyy-MM-dd.log", lines of any other key to
// "<dir>/<key>_yyyy-MM-dd.log" (the key reduced to letters, digits, '-', '_' and '.').
// The directory is the program directory + "/Log_Dir/" unless setLogDir names another.
// All operations are thread-safe.

#include "t_singleton.h"

#include <QDate>
#include <QMutex>
#include <QString>

class LogManager : public TSingleton<LogManager>
{
    friend class TSingleton<LogManager>;

public:
    // Appends `line` to the key's file of the current day (a line feed is added when the
    // line does not end with one). Returns false when the file cannot be written.
    static bool printLog(const QString &logKey, const QString &line);
    // Keeps files of the last `days` days (today included) and removes older ones of this
    // manager's naming; 0 or less keeps everything.
    static void setLogCacheDays(int days);
    static int logCacheDays();
    // Path of the day's file of `logKey` (by default the key "").
    static QString getLogFilePathByDate(const QDate &day, const QString &logKey = QString());
    static void setLogDir(const QString &dir);
    static QString logDir();

private:
    LogManager() = default;
    ~LogManager() = default;

    QString pathFor(const QDate &day, const QString &logKey) const;
    void removeOldFiles();

    mutable QMutex m_mutex;
    QString m_dir;
    int m_cacheDays = 0;
    QDate m_lastCleanup;
};
