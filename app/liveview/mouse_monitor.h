#pragma once
// The idle monitor: panes that show a battery or 4G camera register here and are told
// when the operator has not touched mouse or keyboard for their time. This form keeps
// the registrations; the input watch and the idle messages come with the idle monitor.

#include <QHash>
#include <QObject>

class QWidget;

class MouseMonitor : public QObject
{
    Q_OBJECT
public:
    static MouseMonitor *instance();

    void startMonitor(QWidget *pane, int idleMs);
    void stopMonitor(QWidget *pane, bool notify);

    bool isMonitoring(QWidget *pane) const { return m_panes.contains(pane); }
    int idleTime(QWidget *pane) const { return m_panes.value(pane, 0); }

signals:
    void sigShowMessage(QString text);
    void sigClearMessage();

private:
    MouseMonitor() = default;
    QHash<QWidget *, int> m_panes;
};
