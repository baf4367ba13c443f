#include "program_dir.h"

#include <QCoreApplication>

static QString s_programDir;

QString ProgramDir()
{
    return s_programDir.isEmpty() ? QCoreApplication::applicationDirPath() : s_programDir;
}

void SetProgramDir(const QString &path)
{
    s_programDir = path;
}
