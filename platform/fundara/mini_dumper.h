#pragma once
// Crash reporting: handlers for SIGSEGV, SIGABRT, SIGFPE, SIGBUS and SIGILL build a short
// description (signal, fault address, thread, version, backtrace), call the registered
// callback once on the crashing thread, then let the process end by the same signal.
// A callback that has not returned after 15 seconds is cut short by SIGALRM.

#include "t_singleton.h"

#include <QString>

#include <functional>

class MiniDumper : public TSingleton<MiniDumper>
{
    friend class TSingleton<MiniDumper>;

public:
    using CrashCallBack = std::function<void(const QString &)>;

    // Installs the handlers (once per process) and registers the callback; an empty
    // callback keeps the handlers and only lets the process end by the signal.
    static void setCrashDescriptionCallBack(const CrashCallBack &callback);

    // Installs the handlers without a callback; safe to call repeatedly.
    static void install();

    // Builds the description the handlers pass to the callback (used by the handler and
    // by tests); `address` is the fault address, shown for the fault signals
    // (SIGSEGV, SIGBUS, SIGFPE, SIGILL) only.
    static QString buildDescription(int signalNumber, const void *address);

private:
    MiniDumper();
    ~MiniDumper() = default;
};
