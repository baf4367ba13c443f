#pragma once
// The main program's application object. Its constructor installs the translations and
// makes sure one copy of the program runs per user: a second copy wakes the running one
// (which emits showUp) and leaves, or, when the operator agrees, asks the running copy to
// close through its local server (ending it with its child processes when it does not
// close in time) and takes its place.

#include <QApplication>
#include <QString>

class QLocalSocket;

class SingleApplication : public QApplication
{
    Q_OBJECT
public:
    // Returns only when this process holds the instance; otherwise ends the process
    // with exit code 0.
    SingleApplication(int &argc, char **argv);
    ~SingleApplication() override;

    // Ends a process and all its descendants (children first). False when the process
    // list cannot be read. Only processes of this user are ended, never this process.
    static bool killProcessTree(unsigned processId);

    // Names the shared memory segment and the local server: organisation and
    // application name without characters outside [\w\-. ], then the user id.
    static QString instanceKey(const QString &organization, const QString &application);

signals:
    void showUp();

private slots:
    void slotConnectionEstablished();

private:
    struct Private;
    void startLocalServer(const QString &key);
    bool tryCreateSegment();
    bool replaceRunningCopy(const QString &key);
    void readRequest(QLocalSocket *socket);
    [[noreturn]] void endProcess();

    Private *d;
    bool m_closeRequested = false;
};
