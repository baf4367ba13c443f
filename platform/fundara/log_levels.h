#pragma once
// Levels of the library's log hub. Other values (for example 5) may travel too; readers
// treat them as unknown.

#include <QMetaType>

enum LogLevels : int {
    LogDebug = 0,
    LogInfo = 1,
    LogWarning = 2,
    LogError = 3,
    LogImportant = 4,
};

Q_DECLARE_METATYPE(LogLevels)
