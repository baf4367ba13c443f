#pragma once
// Application-wide facts: the version text set at start-up, the platform word size and
// the local 8-bit form of texts handed to C interfaces.

#include "t_singleton.h"

#include <QByteArray>
#include <QMutex>
#include <QString>

class Fundara : public TSingleton<Fundara>
{
    friend class TSingleton<Fundara>;

public:
    // The version text is returned exactly as it was set. Before any call of
    // setAppVersion the suite's build version is returned.
    static void setAppVersion(const QString &version);
    static QString getAppVersion();

    // True on a 64-bit x86 build.
    static bool isWin64();

    // The local 8-bit encoding is UTF-8 on Linux.
    static QByteArray unicode2Ansi(const QString &text);

private:
    Fundara() = default;
    ~Fundara() = default;

    QMutex m_mutex;
    QString m_version;
    bool m_versionSet = false;
};
