#include "termination_signal_handler.h"

#include "log_printf.h"
#include "module_signal_ctrl.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int g_fds[2] = {-1, -1};

void onTerminationSignal(int sig)
{
    // Only async-signal-safe work here: hand the number to the GUI thread.
    const unsigned char b = static_cast<unsigned char>(sig);
    if (g_fds[0] >= 0)
        (void)::write(g_fds[0], &b, 1);
}
} // namespace

TerminationSignalHandler::TerminationSignalHandler(QObject *parent) : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_fds) != 0) {
        logPrintf(0, "TerminationSignalHandler: socketpair failed");
        g_fds[0] = g_fds[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(g_fds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignalHandler::onSignal);
    struct sigaction sa {};
    sa.sa_handler = onTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
}

TerminationSignalHandler::~TerminationSignalHandler()
{
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
    delete m_notifier;
    m_notifier = nullptr;
    for (int &fd : g_fds) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void TerminationSignalHandler::onSignal()
{
    unsigned char b = 0;
    bool got = false;
    while (::read(g_fds[1], &b, 1) == 1)
        got = true;
    if (!got)
        return;
    logPrintf(0, "TerminationSignalHandler: signal %d, closing", int(b));
    emit ModuleSignalCtrl::instance()->signalCloseApp(false, QString());
}
