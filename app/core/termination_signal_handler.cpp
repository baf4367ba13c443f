#include "termination_signal_handler.h"

#include "log_printf.h"
#include "module_signal_ctrl.h"

#include <QSocketNotifier>

#include <csignal>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int g_fds[2] = {-1, -1};
// the signals given our handler, with what they had before
std::vector<std::pair<int, struct sigaction>> g_replaced;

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
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction old {};
        ::sigaction(sig, nullptr, &old);
        // A hangup the launcher chose to ignore (nohup) stays ignored, as in any
        // well-behaved program. SIGTERM and SIGINT still close it when ignored: a script's
        // background job starts with SIGINT ignored, and a `kill -INT` is meant for it.
        if (sig == SIGHUP && old.sa_handler == SIG_IGN)
            continue;
        ::sigaction(sig, &sa, nullptr);
        g_replaced.emplace_back(sig, old);
    }
}

TerminationSignalHandler::~TerminationSignalHandler()
{
    for (const auto &replaced : g_replaced)
        ::sigaction(replaced.first, &replaced.second, nullptr);
    g_replaced.clear();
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
