#pragma once
// Start with the desktop session: an XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/<name>.desktop, ~/.config/autostart by default).

#include <QString>

QString osAutoStartFilePath(const QString &appName);
// Writes the entry with the executable's path quoted on its Exec line; false when
// the folder or file cannot be written.
bool osEnableAutoStart(const QString &appName, const QString &executablePath);
// Removes the entry; true when none is left.
bool osDisableAutoStart(const QString &appName);
bool osIsAutoStartEnabled(const QString &appName);

// One argument of a desktop entry's Exec line: double-quoted, with '"', '`', '$'
// and '\' escaped, '%' doubled, then written as a desktop-entry string value.
QString osQuoteExecArgument(const QString &argument);
