#pragma once
// Queries about the machine and its processes.

#include "t_singleton.h"

#include <QString>
#include <QStringList>

class SystemFundara : public TSingleton<SystemFundara>
{
    friend class TSingleton<SystemFundara>;

public:
    static QString getSystemName();          // e.g. "Debian GNU/Linux 12 (bookworm)"
    static QString getSystemVer();           // e.g. "12"; empty when unknown
    static QString getCoreName();            // CPU model name
    static int getSystemArchitecture();      // 64 or 32 (bits)
    static int getCoreNumber();              // logical processors online
    // Memory figures in MiB.
    static int getTotalMemerySize();
    static int getFreeMemerySize();          // memory available to programs
    static int getCurrentProcessMemory();    // resident set of this process
    // Fills `out` with one text per graphics adapter; returns their number.
    static int getGPUInfo(QStringList &out);
    // Serial of the disk holding `drive` (a path; "/" when empty or missing), else the
    // machine id; empty when neither is known.
    static QString getHardDiskId(const QString &drive);
    // Process id of a running (not zombie) process of this user whose executable file
    // name is `executable`; 0 when none. Names longer than 15 characters work.
    static qint64 isProcessRunning(const QString &executable);
    // Full path of the executable of process `pid` of this user; empty when unknown.
    static QString getProcessFilePath(qint64 pid);
    // No counterpart on Linux: ending another user's process needs root.
    static void elevateProcessPrivilege();

private:
    SystemFundara() = default;
    ~SystemFundara() = default;
};
