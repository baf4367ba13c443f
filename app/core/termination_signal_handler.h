#pragma once
// SIGTERM, SIGINT and SIGHUP (session end, `kill`, Ctrl+C) end the program through
// the same path as closing the main window: the hub's signalCloseApp, so the
// single-instance segment is released and the watchdog stopped on the way out.
// A SIGHUP found ignored at start (nohup) stays ignored.

#include <QObject>

class QSocketNotifier;

class TerminationSignalHandler : public QObject
{
    Q_OBJECT
public:
    // Installs the handlers; call once, on the GUI thread, after the instance is held.
    explicit TerminationSignalHandler(QObject *parent = nullptr);
    ~TerminationSignalHandler() override;

private:
    void onSignal();

    QSocketNotifier *m_notifier = nullptr;
};
