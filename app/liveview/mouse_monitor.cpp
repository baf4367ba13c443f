#include "mouse_monitor.h"

#include <QWidget>

MouseMonitor *MouseMonitor::instance()
{
    static MouseMonitor *monitor = new MouseMonitor;
    return monitor;
}

void MouseMonitor::startMonitor(QWidget *pane, int idleMs)
{
    if (!pane || idleMs <= 0)
        return;
    if (!m_panes.contains(pane))
        // a pane destroyed while registered must not stay in the table
        connect(pane, &QObject::destroyed, this, [this, pane] { m_panes.remove(pane); });
    m_panes.insert(pane, idleMs);
}

void MouseMonitor::stopMonitor(QWidget *pane, bool)
{
    if (m_panes.remove(pane))
        disconnect(pane, &QObject::destroyed, this, nullptr);
}
