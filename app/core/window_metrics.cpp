#include "window_metrics.h"

#include "skin_utils.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace {
QRect g_screen;
QRect g_available;
bool overridden() { return !g_screen.isEmpty(); }
} // namespace

namespace WindowMetrics {

int primaryScreenWidth() { return overridden() ? g_screen.width() : ::primaryScreenWidth(); }
int mainWindowScreenWidth() { return overridden() ? g_screen.width() : ::mainWindowScreenWidth(); }
int screenWidthAtCursor() { return overridden() ? g_screen.width() : ::screenWidthAtCursor(); }
int screenHeightAtCursor() { return overridden() ? g_screen.height() : ::screenHeightAtCursor(); }

QRect availableGeometryAtCursor()
{
    if (overridden())
        return g_available;
    const QPoint cursor = QCursor::pos();
    for (QScreen *s : QGuiApplication::screens())
        if (s->geometry().contains(cursor))
            return s->availableGeometry();
    QScreen *s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect();
}

QRect primaryAvailableGeometry()
{
    if (overridden())
        return g_available;
    QScreen *s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect();
}

void setOverride(const QRect &screen, const QRect &available)
{
    g_screen = screen;
    g_available = available;
}

void clearOverride()
{
    g_screen = QRect();
    g_available = QRect();
}

} // namespace WindowMetrics
