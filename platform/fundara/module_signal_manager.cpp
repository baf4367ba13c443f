#include "module_signal_manager.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdarg>

ModuleSignalManager::ModuleSignalManager()
{
    qRegisterMetaType<LogLevels>("LogLevels");
    // Whichever thread logs first creates the hub; keep it with the application.
    if (QCoreApplication *app = QCoreApplication::instance())
        if (thread() != app->thread())
            moveToThread(app->thread());
}

void ModuleSignalManager::log(int level, const char *format, ...)
{
    if (!format)
        return;
    va_list args;
    va_start(args, format);
    const QString text = QString::vasprintf(format, args);
    va_end(args);
    logOut(QString(), level, text);
}

void ModuleSignalManager::logOut(const QString &key, int level, const QString &text)
{
    emit _instance().signalLogOut(key, static_cast<LogLevels>(level), text);
}
