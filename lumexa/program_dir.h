#pragma once
// The tool's program folder: the folder of its own executable, where it keeps its
// settings file, its logs and its default export folder.

#include <QString>

QString ProgramDir();
// Tests point the tool at a fresh folder; an empty path goes back to the executable's.
void SetProgramDir(const QString &path);
