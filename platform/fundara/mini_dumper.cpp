#include "mini_dumper.h"

#include "fundara.h"

#include <QMutex>
#include <QMutexLocker>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr unsigned kCallbackSeconds = 15;
const int kSignals[] = {SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL};

std::atomic<bool> g_installed{false};
std::atomic<bool> g_crashing{false};
QMutex g_callbackMutex;
MiniDumper::CrashCallBack *g_callback = nullptr;   // replaced under the mutex, never freed

// Room for the handler when the crash is a stack overflow of the installing thread.
alignas(16) char g_altStack[64 * 1024];

const char *signalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGABRT: return "SIGABRT";
    case SIGFPE: return "SIGFPE";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    default: return "signal";
    }
}

void restoreDefaultAndRaise(int sig)
{
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    // Delivered with the default action once the handler returns (the signal is blocked
    // while it runs); a fault re-executes the instruction and ends the same way.
    ::raise(sig);
}

void crashHandler(int sig, siginfo_t *info, void *)
{
    // A crash inside the callback, or on a second thread, ends the process at once.
    if (g_crashing.exchange(true)) {
        restoreDefaultAndRaise(sig);
        return;
    }
    // Not async-signal-safe: the description and the callback need the heap and Qt.
    // The process is lost anyway; this gives the best chance of a report.
    MiniDumper::CrashCallBack callback;
    if (g_callbackMutex.tryLock()) {
        if (g_callback)
            callback = *g_callback;
        g_callbackMutex.unlock();
    }
    if (callback) {
        // A callback stuck on a lock the crashed code held must not keep the process
        // alive: SIGALRM's default action ends it.
        ::signal(SIGALRM, SIG_DFL);
        ::alarm(kCallbackSeconds);
        callback(MiniDumper::buildDescription(sig, info ? info->si_addr : nullptr));
    }
    restoreDefaultAndRaise(sig);
}

void installHandlers()
{
    if (g_installed.exchange(true))
        return;
    stack_t ss;
    std::memset(&ss, 0, sizeof ss);
    ss.ss_sp = g_altStack;
    ss.ss_size = sizeof g_altStack;
    ::sigaltstack(&ss, nullptr);

    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = crashHandler;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int sig : kSignals)
        ::sigaction(sig, &sa, nullptr);
}

} // namespace

MiniDumper::MiniDumper()
{
    installHandlers();
}

void MiniDumper::install()
{
    _instance();
}

void MiniDumper::setCrashDescriptionCallBack(const CrashCallBack &callback)
{
    _instance();
    QMutexLocker lock(&g_callbackMutex);
    // The old function object stays allocated: a crashing thread may still copy it.
    g_callback = new CrashCallBack(callback);
}

QString MiniDumper::buildDescription(int signalNumber, const void *address)
{
    QString text = QStringLiteral("Crash: %1 (signal %2)").arg(QLatin1String(signalName(signalNumber))).arg(signalNumber);
    const bool fault = signalNumber == SIGSEGV || signalNumber == SIGBUS ||
                       signalNumber == SIGFPE || signalNumber == SIGILL;
    if (fault)
        text += QStringLiteral(" at address 0x%1").arg(quintptr(address), 0, 16);
    text += QStringLiteral("\nProcess: %1, thread: %2\nVersion: %3\nBacktrace:\n")
                .arg(::getpid())
                .arg(long(::syscall(SYS_gettid)))
                .arg(Fundara::getAppVersion());
    void *frames[64];
    const int n = ::backtrace(frames, 64);
    char **symbols = ::backtrace_symbols(frames, n);
    for (int i = 0; i < n; ++i) {
        text += QStringLiteral("#%1 ").arg(i);
        text += symbols ? QString::fromLocal8Bit(symbols[i])
                        : QStringLiteral("0x%1").arg(quintptr(frames[i]), 0, 16);
        text += QLatin1Char('\n');
    }
    std::free(symbols);
    return text;
}
