// A probe preloaded (LD_PRELOAD) into the real built program by the start-up tests.
// It changes nothing in the program: it reports what a user would see and does what a
// user would do, through Qt's public interfaces only.
//
// VANTORA_PROBE_LOG      file that receives one line per event:
//                        "pid=<pid> t=<ms since the application object> <event> ..."
//                        events: start, login, running, showUp, dialog, answered
// VANTORA_PROBE_ANSWER   "yes" or "cancel": the button pressed on a question box
// VANTORA_PROBE_RESTART_MS
//                        once running, after this many ms, call the main window's
//                        slotCloseApp(true, "") as its restart request does (one
//                        process only: the variable is removed for later copies)
// VANTORA_PROBE_CHANGE_USER_MS
//                        likewise, but through the main menu's "Change user" action
// VANTORA_PROBE_ACTION_FILE
//                        a file the test writes while the program runs (every copy
//                        of it watches): "record" presses the live view's
//                        one-click record button unless it is down, "change-user" is
//                        the main menu's "Change user"; the file is removed when read
//
// The start-up login dialog is answered as a user would: its Login button is pressed
// with the name and password the dialog offers (the first run's "admin").

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {
void report(const QString &what);
}

class ProbeReceiver : public QObject
{
    Q_OBJECT
public slots:
    void onShowUp() { report(QStringLiteral("showUp")); }
};

namespace {

QElapsedTimer g_clock;
QByteArray g_logPath;
QByteArray g_answer;
int g_restartMs = -1;
int g_changeUserMs = -1;
QByteArray g_actionPath;
bool g_running = false;
bool g_dialogSeen = false;

void report(const QString &what)
{
    if (g_logPath.isEmpty())
        return;
    const QByteArray line = QStringLiteral("pid=%1 t=%2 %3\n")
                                .arg(QCoreApplication::applicationPid())
                                .arg(g_clock.elapsed())
                                .arg(what)
                                .toUtf8();
    const int fd = ::open(g_logPath.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
        (void)::write(fd, line.constData(), size_t(line.size()));
        ::close(fd);
    }
}

QString oneLine(QString s)
{
    return s.replace('\n', QStringLiteral("\\n"));
}

QWidget *mainWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->inherits("MainWindow"))
            return w;
    return nullptr;
}

// What the test asked for in the action file, done once.
void act()
{
    QWidget *window = mainWindow();
    QFile file(QString::fromLocal8Bit(g_actionPath));
    if (!window || !file.open(QIODevice::ReadOnly))
        return;
    const QByteArray action = file.readAll().trimmed();
    file.remove();
    if (action == "record") {
        QPushButton *button = nullptr;
        for (QPushButton *b : window->findChildren<QPushButton *>(QStringLiteral("m_btnRecord")))
            if (b->isVisible() && b->parentWidget()->inherits("MainViewConsoleForm"))
                button = b;
        report(QStringLiteral("record %1").arg(!button ? "none" : button->isChecked() ? "down" : "pressed"));
        if (button && !button->isChecked())
            button->click();
    } else if (action == "change-user") {
        report(QStringLiteral("change-user"));
        QMetaObject::invokeMethod(window, "onActChangeUser");
    }
}

void poll()
{
    if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
        if (!g_dialogSeen && box->isVisible()) {
            g_dialogSeen = true;
            QStringList buttons;
            for (QAbstractButton *b : box->buttons())
                buttons << b->text();
            report(QStringLiteral("dialog icon=%1 default=%2 title=%3|text=%4|info=%5|buttons=%6")
                       .arg(int(box->icon()))
                       .arg(box->defaultButton() ? box->defaultButton()->text() : QString())
                       .arg(oneLine(box->windowTitle()), oneLine(box->text()),
                            oneLine(box->informativeText()), buttons.join(',')));
            const QMessageBox::StandardButton which =
                g_answer == "yes" ? QMessageBox::Yes : g_answer == "cancel" ? QMessageBox::Cancel
                                                                            : QMessageBox::NoButton;
            if (QAbstractButton *b = which != QMessageBox::NoButton ? box->button(which) : nullptr) {
                QTimer::singleShot(100, b, [b] {
                    report(QStringLiteral("answered %1").arg(b->text()));
                    b->click();
                });
            }
        }
        return;
    }
    g_dialogSeen = false;
    static QWidget *loginAnswered = nullptr;
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && modal->inherits("LoginWidget") && modal->isVisible() && modal != loginAnswered) {
        if (auto *login = modal->findChild<QPushButton *>(QStringLiteral("m_LoginBtn"))) {
            loginAnswered = modal;
            report(QStringLiteral("login"));
            QTimer::singleShot(100, login, [login] { login->click(); });
        }
        return;
    }
    if (g_running && !g_actionPath.isEmpty() && !modal)
        act();
    if (g_running || !qApp->inherits("SingleApplication"))
        return;
    QWidget *mainWindow = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->inherits("MainWindow"))
            mainWindow = w;
    if (!mainWindow || !mainWindow->isVisible())
        return; // still inside the constructor's own dialogs, or not brought up yet
    g_running = true;
    static ProbeReceiver receiver;
    QObject::connect(qApp, SIGNAL(showUp()), &receiver, SLOT(onShowUp()));
    report(QStringLiteral("running window=%1|title=%2")
               .arg(mainWindow->windowTitle(), QCoreApplication::applicationName()));
    if (g_changeUserMs >= 0) {
        QTimer::singleShot(g_changeUserMs, qApp, [] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->inherits("MainWindow")) {
                    report(QStringLiteral("change-user"));
                    QMetaObject::invokeMethod(w, "onActChangeUser");
                    return;
                }
        });
    }
    if (g_restartMs >= 0) {
        QTimer::singleShot(g_restartMs, qApp, [] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->inherits("MainWindow")) {
                    report(QStringLiteral("restart-request"));
                    QMetaObject::invokeMethod(w, "slotCloseApp", Q_ARG(bool, true), Q_ARG(QString, QString()));
                    return;
                }
        });
    }
}

void startProbe()
{
    g_clock.start();
    g_logPath = qgetenv("VANTORA_PROBE_LOG");
    g_answer = qgetenv("VANTORA_PROBE_ANSWER").toLower();
    g_actionPath = qgetenv("VANTORA_PROBE_ACTION_FILE");
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("VANTORA_PROBE_RESTART_MS", &ok);
    g_restartMs = ok ? ms : -1;
    qunsetenv("VANTORA_PROBE_RESTART_MS");
    const int changeMs = qEnvironmentVariableIntValue("VANTORA_PROBE_CHANGE_USER_MS", &ok);
    g_changeUserMs = ok ? changeMs : -1;
    qunsetenv("VANTORA_PROBE_CHANGE_USER_MS");
    report(QStringLiteral("start"));
    // The timer starts with the first event loop that runs: the question box of a
    // second copy, or the program's own loop.
    QMetaObject::invokeMethod(qApp, [] {
        // the programs started beside the main one (watchdog, devsim) have no widgets
        if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
            return;
        auto *timer = new QTimer(qApp);
        QObject::connect(timer, &QTimer::timeout, qApp, &poll);
        timer->start(50);
        poll();
    }, Qt::QueuedConnection);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startProbe)

#include "startup_probe.moc"
