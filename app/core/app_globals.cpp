#include "app_globals.h"

#include <QCoreApplication>

QString appName = QStringLiteral("Vantora");
QString appRootDir;
int renderMode = 0;
bool frameImageMode = true;

void exitForRestart()
{
    QCoreApplication::exit(kRestartExitCode);
}

void applyVideoOutputMode(int videoOutput)
{
    if (videoOutput == 2) {
        renderMode = 0;
        frameImageMode = true;
    } else {
        renderMode = videoOutput;
        frameImageMode = false;
    }
}

QFont startupFont(int primaryScreenWidth)
{
    QFont font(QStringLiteral("Arial"));
    if (primaryScreenWidth > 2559)
        font.setPointSize(12);
    else
        font.setPixelSize(12);
    return font;
}
