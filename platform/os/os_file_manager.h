#pragma once
// Shows a file or folder in the desktop's file manager. Programs are started with
// an argument list, never through a shell.

#include <QString>

struct OsShellResult {
    bool ok = false;
    int errorCode = 0;   // 2 no launcher found, 5 refused, 87 bad argument
};

// A file is shown selected in its folder when the file manager offers that
// (org.freedesktop.FileManager1 through gdbus); otherwise its folder opens with
// xdg-open. A folder opens with xdg-open.
OsShellResult osShowInFileManager(const QString &path);

// Opens a folder with the desktop's default handler.
bool osOpenFolder(const QString &folder);
