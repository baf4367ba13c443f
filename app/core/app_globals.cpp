#include "app_globals.h"

#include <QCoreApplication>

QString appName = QStringLiteral("Vantora");
QString appRootDir;
int renderMode = 0;
bool frameImageMode = true;

namespace {
QWidget *s_mainWindow = nullptr;
}

QWidget *mainWindowWidget()
{
    return __atomic_load_n(&s_mainWindow, __ATOMIC_ACQUIRE);
}

void setMainWindowWidget(QWidget *window)
{
    __atomic_store_n(&s_mainWindow, window, __ATOMIC_RELEASE);
}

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
