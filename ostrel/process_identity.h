#pragma once
// Which process runs which executable file. A process is only ever ended when it belongs
// to this user and runs the very file expected: a process id found by name, or one that
// was stored earlier and may have been reused since, is checked here first.

#include "ostrel_global.h"

#include <QString>

class OSTREL_EXPORT ProcessIdentity
{
public:
    // True when `pid` is a live (not zombie) process of this user whose executable is the
    // same file (device and inode) as `executablePath`.
    static bool isSameExecutable(qint64 pid, const QString &executablePath);
    // The first live process of this user that runs `executablePath`; 0 when none.
    static qint64 findProcessByExecutable(const QString &executablePath);
    // Ends `pid` (SIGKILL: like a forced termination it gives the process no say) only when
    // isSameExecutable holds. Returns 1 when the signal was sent, 0 otherwise; `error`
    // receives the system error number (ESRCH or EPERM when the check failed).
    static int terminateIfSameExecutable(qint64 pid, const QString &executablePath, int *error);
};
