#pragma once
// Start with the desktop session and showing saved files in the file manager.

#include <QString>

void enableAutoStart();
void disableAutoStart();
// Shows a file selected in its folder, or opens a folder; tells the operator why
// not in a message box.
void openInExplorer(const QString &path);
// Opens the folder of the path (the path itself when it is a folder).
bool openWithDesktopServices(const QString &path);

// The path as the shell functions take it: trimmed and without surrounding double
// quotes. False with the message text when it is empty or nothing exists there.
bool normalizeShellPath(const QString &path, QString *normalized, QString *errorText);
